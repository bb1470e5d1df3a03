// The updater's blocking client: how every request is prepared, credentials from the address (secure connections
// only), authentication, time-outs measured from the last progress, redirects taken for the answer.
#include "updater/HTTPSSocket.h"

#include "ScriptedServer.h"
#include "UpdaterTestUtil.h"
#include "platform/Exceptions.h"
#include "support/FakeServiceFixture.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace UpdaterTest;

namespace {

QByteArray headerOf(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

int countOf(const QByteArray& head, const QByteArray& name) {
    int n = 0;
    for (const QByteArray& line : head.split('\n'))
        n += line.startsWith(name + ":") ? 1 : 0;
    return n;
}

class SecureSocketTest : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        // Basic, for the account someone / p@ss:w.
        service().addRoute("GET", "/guarded/basic", [](const FakeService::Request& r) {
            if (FakeService::Server::checkBasic(r, "someone", "p@ss:w"))
                return FakeService::Response::text("welcome");
            return FakeService::Response::unauthorized("Guarded");
        });
        // Digest (MD5, qop=auth), for the same account.
        service().addRoute("GET", "/guarded/digest", [](const FakeService::Request& r) {
            const std::string auth = r.header("Authorization");
            if (digestValid(QByteArray::fromStdString(auth), "GET"))
                return FakeService::Response::text("digest welcome");
            FakeService::Response challenge = FakeService::Response::text("no", 401);
            challenge.headers.push_back(
                {"WWW-Authenticate", R"(Digest realm="Guarded", qop="auth", nonce="n0nce42", opaque="0pq")"});
            return challenge;
        });
        service().addRoute("GET", "/moved", [](const FakeService::Request&) {
            FakeService::Response r = FakeService::Response::text("moved away", 302);
            r.headers.push_back({"Location", "/elsewhere"});
            return r;
        });
        service().addRoute("GET", "/plain",
                           [](const FakeService::Request&) { return FakeService::Response::text("plain"); });
    }
    QString url(const QString& path) const {
        return str(const_cast<SecureSocketTest*>(this)->service().baseUrl()) + path;
    }
    QString urlWith(const QString& credentials, const QString& path) const {
        return url(path).replace("https://", "https://" + credentials + "@");
    }

    static bool digestValid(const QByteArray& field, const QByteArray& method) {
        if (!field.startsWith("Digest "))
            return false;
        QHash<QByteArray, QByteArray> p;
        static const QRegularExpression rx(R"rx((\w+)=(?:"([^"]*)"|([^,\s]*)))rx");
        auto it = rx.globalMatch(QString::fromLatin1(field.mid(7)));
        while (it.hasNext()) {
            const auto m = it.next();
            p.insert(m.captured(1).toLatin1(), (m.captured(2).isNull() ? m.captured(3) : m.captured(2)).toLatin1());
        }
        const auto md5 = [](const QByteArray& t) {
            return QCryptographicHash::hash(t, QCryptographicHash::Md5).toHex();
        };
        const QByteArray ha1 = md5("someone:Guarded:p@ss:w");
        const QByteArray ha2 = md5(method + ":" + p.value("uri"));
        const QByteArray expected =
            md5(ha1 + ":n0nce42:" + p.value("nc") + ":" + p.value("cnonce") + ":" + p.value("qop") + ":" + ha2);
        return p.value("username") == "someone" && p.value("opaque") == "0pq" && p.value("uri") == "/guarded/digest" &&
               p.value("response") == expected;
    }
};

} // namespace

TEST(HTTPSSocket, ThePreparationChoosesTheConnectionAndTakesCredentialsOutOfTheAddress) {
    struct Case {
        const char* url;
        bool force;
        bool secure;
        int port;
        const char* after;
        const char* user;
        const char* password;
    } cases[] = {
        {"https://host/p", false, true, 443, "https://host/p", "", ""},
        {"HTTPS://host/p", false, true, 443, "HTTPS://host/p", "", ""},
        {"  https://host/p", false, true, 443, "  https://host/p", "", ""},
        {"http://host/p", false, false, 80, "http://host/p", "", ""},
        {"ftp://host/p", false, false, 80, "ftp://host/p", "", ""},
        {"host/p", false, false, 80, "host/p", "", ""},
        {"http://host/p", true, true, 443, "http://host/p", "", ""},
        {"https://name:pass@host/p", false, true, 443, "https://host/p", "name", "pass"},
        {"https://name:p%40ss%3Aw@host:8443/p", false, true, 443, "https://host:8443/p", "name", "p@ss:w"},
        {"http://na%20me:@host/p", false, false, 80, "http://host/p", "na me", ""},
        // Not recognised: the address stays as it is and there are no credentials.
        {"https://name@host/p", false, true, 443, "https://name@host/p", "", ""},
        {"https://:pass@host/p", false, true, 443, "https://:pass@host/p", "", ""},
        {"https://na@me:pass@host/p", false, true, 443, "https://na@me:pass@host/p", "", ""},
        {"https://name:pa ss@host/p", false, true, 443, "https://name:pa ss@host/p", "", ""},
        {"https://name:pa/ss@host/p", false, true, 443, "https://name:pa/ss@host/p", "", ""},
    };
    for (const Case& c : cases) {
        Rore::HTTPSSocket s;
        s.ForceSecure = c.force;
        s.Username = "left";
        s.Password = "over";
        QString url = QString::fromUtf8(c.url);
        s.SetSecure(url);
        EXPECT_EQ(s.Secure(), c.secure) << c.url;
        EXPECT_EQ(s.Port(), c.port) << c.url;
        EXPECT_EQ(url, QString::fromUtf8(c.after)) << c.url;
        EXPECT_EQ(s.Username, QString::fromUtf8(c.user)) << c.url;
        EXPECT_EQ(s.Password, QString::fromUtf8(c.password)) << c.url;
        EXPECT_EQ(s.RequestHeader("Cache-Control"), "private, no-cache, max-age=0");
        EXPECT_EQ(s.RequestHeader("Pragma"), "no-cache");
    }
}

TEST(HTTPSSocket, EveryRequestSendsTheNoCacheHeadersOnceBesideTheUsersOwn) {
    ScriptedServer server;
    server.script = {{0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}};
    Rore::HTTPSSocket s;
    s.SetRequestHeader("X-Client", "sorbane");
    s.SetRequestHeader("Pragma", "stale");
    EXPECT_EQ(s.Get(server.url("/a"), 5), "ok");
    EXPECT_EQ(s.Get(server.url("/b?x=1"), 5), "ok");
    ASSERT_EQ(server.heads.size(), 2);
    EXPECT_TRUE(server.heads[1].startsWith("GET /b?x=1 HTTP/1.1"));
    for (const QByteArray& head : server.heads) {
        EXPECT_EQ(countOf(head, "Cache-Control"), 1);
        EXPECT_EQ(countOf(head, "Pragma"), 1);
        EXPECT_EQ(headerOf(head, "Cache-Control"), "private, no-cache, max-age=0");
        EXPECT_EQ(headerOf(head, "Pragma"), "no-cache");
        EXPECT_EQ(headerOf(head, "X-Client"), "sorbane");
    }
    EXPECT_EQ(s.ErrorCode(), 0);
    EXPECT_EQ(s.HTTPStatusCode(), 200);
}

TEST_F(SecureSocketTest, CredentialsFromTheAddressAnswerBasicAndDigestOverTls) {
    Rore::HTTPSSocket s;
    EXPECT_EQ(s.Get(urlWith("someone:p%40ss%3Aw", "/guarded/basic"), 5), "welcome");
    EXPECT_EQ(s.HTTPStatusCode(), 200);
    EXPECT_EQ(s.Get(urlWith("someone:p%40ss%3Aw", "/guarded/digest"), 5), "digest welcome");
    EXPECT_EQ(s.HTTPStatusCode(), 200);
    // Asked once: a wrong password ends with the server's 401.
    EXPECT_NE(s.Get(urlWith("someone:wrong", "/guarded/basic"), 5), "welcome");
    EXPECT_EQ(s.HTTPStatusCode(), 401);
    EXPECT_EQ(service().requestsTo("/guarded/basic").size(), 4u);
    // Nothing of the address's credentials reaches the request line.
    for (const auto& r : service().requests())
        EXPECT_EQ(r.target.find("someone"), std::string::npos);
}

TEST_F(SecureSocketTest, TheHandlerAnswersFirstAndNoRequestInheritsAnEarliersCredentials) {
    Rore::HTTPSSocket s;
    int asked = 0;
    QString realm;
    s.AuthenticationRequired = [&](Rore::HTTPSSocket&, const QString& r, const Rore::InternetHeaders& headers,
                                   QString& name, QString& password) {
        ++asked;
        realm = r;
        EXPECT_FALSE(headers.isEmpty());
        name = "someone";
        password = "p@ss:w";
        return true;
    };
    EXPECT_EQ(s.Get(urlWith("other:wrong", "/guarded/basic"), 5), "welcome");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(realm, "Guarded");

    // No handler, no credentials in the address: the 401 is the answer, even after a request that had some.
    s.AuthenticationRequired = nullptr;
    s.Get(urlWith("someone:p%40ss%3Aw", "/guarded/basic"), 5);
    ASSERT_EQ(s.HTTPStatusCode(), 200);
    s.Get(url("/guarded/basic"), 5);
    EXPECT_EQ(s.HTTPStatusCode(), 401);
    EXPECT_TRUE(s.Username.isEmpty());
    // A post is prepared like every other request.
    s.SetPostContent("x=1", "application/x-www-form-urlencoded");
    s.Get(urlWith("someone:p%40ss%3Aw", "/plain"), 5);
    s.Post(url("/guarded/basic"), 5);
    const auto posts = service().requestsTo("/guarded/basic");
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back().method, "POST");
    EXPECT_FALSE(posts.back().hasHeader("Authorization"));
    EXPECT_EQ(posts.back().body, "x=1");

    // A handler that declines, with nothing in the address: the 401 stands.
    s.AuthenticationRequired = [](Rore::HTTPSSocket&, const QString&, const Rore::InternetHeaders&, QString&,
                                  QString&) { return false; };
    s.Get(url("/guarded/basic"), 5);
    EXPECT_EQ(s.HTTPStatusCode(), 401);
}

TEST(HTTPSSocket, CredentialsFromTheAddressNeverGoOverAPlainConnection) {
    ScriptedServer server;
    server.script = {
        {0, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n"}};
    Rore::HTTPSSocket s;
    s.Get(server.urlWithCredentials("someone:secret", "/a"), 5);
    EXPECT_EQ(s.HTTPStatusCode(), 401);
    ASSERT_EQ(server.heads.size(), 1); // not asked again with the credentials
    EXPECT_FALSE(server.heads[0].contains("Authorization"));
    EXPECT_EQ(s.Username, "someone"); // taken out of the address all the same
}

TEST(HTTPSSocket, AHandlersErrorReachesTheCallerOfTheRequest) {
    ScriptedServer server;
    server.script = {
        {0, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n"}};
    Rore::HTTPSSocket s;
    s.AuthenticationRequired = [](Rore::HTTPSSocket&, const QString&, const Rore::InternetHeaders&, QString&,
                                  QString&) -> bool { throw IOException("no keychain"); };
    EXPECT_THROW(s.Get(server.url("/a"), 5), IOException);
    EXPECT_EQ(s.HTTPStatusCode(), 401);
}

TEST(HTTPSSocket, TheTimeOutCountsFromTheLastProgress) {
    ScriptedServer silent;
    silent.script = {{3000, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}};
    Rore::HTTPSSocket s;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(s.Get(silent.url("/a"), 1), "");
    EXPECT_EQ(s.ErrorCode(), Rore::HTTPSSocket::kErrorTimedOut);
    EXPECT_EQ(s.HTTPStatusCode(), 0);
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_LT(t.elapsed(), 2500);

    // Slow but steady: 4 pieces 350 ms apart take longer than the time-out and still arrive whole.
    ScriptedServer slow;
    slow.script = {{0, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n"}};
    for (char c : QByteArray("abcd"))
        slow.script.push_back({350, QByteArray(1, c)});
    t.restart();
    EXPECT_EQ(s.Get(slow.url("/b"), 1), "abcd");
    EXPECT_EQ(s.ErrorCode(), 0);
    EXPECT_GE(t.elapsed(), 1000);
}

TEST_F(SecureSocketTest, ARedirectIsTheAnswerAndForceSecureKeepsTheAddress) {
    Rore::HTTPSSocket s;
    EXPECT_EQ(s.Get(url("/moved"), 5), "moved away");
    EXPECT_EQ(s.HTTPStatusCode(), 302);
    EXPECT_TRUE(service().requestsTo("/elsewhere").empty());

    // An http address with ForceSecure goes over TLS to the address's own port.
    s.ForceSecure = true;
    EXPECT_EQ(s.Get(url("/plain").replace("https://", "http://"), 5), "plain");
    EXPECT_TRUE(s.Secure());
}

TEST(HTTPSSocket, FailuresNameNoAddressAndEmptyTheAnswer) {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    Rore::HTTPSSocket s;
    const QString url = QStringLiteral("https://someone:secret@127.0.0.1:%1/x").arg(port);
    EXPECT_EQ(s.Get(url, 5), "");
    EXPECT_GT(s.ErrorCode(), 0);
    EXPECT_EQ(s.HTTPStatusCode(), 0);
    EXPECT_FALSE(s.ErrorMessage().isEmpty());
    EXPECT_FALSE(s.ErrorMessage().contains("secret"));
    EXPECT_FALSE(s.ErrorMessage().contains("127.0.0.1"));
}

TEST(HTTPSSocket, EventDrivenFormsReportTheirEnd) {
    ScriptedServer server;
    server.script = {{0, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Kind: page\r\n\r\nhello"}};
    Rore::HTTPSSocket s;
    QByteArray page;
    int status = 0;
    s.PageReceived = [&](Rore::HTTPSSocket&, const QString& url, int st, const Rore::InternetHeaders& headers,
                         const QByteArray& content) {
        EXPECT_TRUE(url.endsWith("/page"));
        EXPECT_FALSE(headers.isEmpty());
        status = st;
        page = content;
    };
    s.Get(server.url("/page"));
    EXPECT_TRUE(waitFor([&] { return status != 0; }));
    EXPECT_EQ(page, "hello");

    const QString file = TestEnv::tempDir() + "/page.txt";
    QString written;
    s.DownloadComplete = [&](Rore::HTTPSSocket&, const QString&, int, const Rore::InternetHeaders&, const QString& f) {
        written = f;
    };
    s.Get(server.url("/page"), file);
    EXPECT_TRUE(waitFor([&] { return !written.isEmpty(); }));
    EXPECT_EQ(readFile(file), "hello");

    int error = 0;
    s.Error = [&](Rore::HTTPSSocket&, int code) { error = code; };
    s.Get(QStringLiteral("http://127.0.0.1:1/none"));
    EXPECT_TRUE(waitFor([&] { return error != 0; }));
}
