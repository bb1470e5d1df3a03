// The stand-in of the maker's servers, driven by Qt's own HTTP client the way the program drives it: TLS checked
// against the test CA, Basic authentication, the request record and failure injection.
#include "support/FakeServiceFixture.h"
#include "support/TestEnv.h"

#include "platform/Settings.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct Reply {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays 0 when no status line arrived, as after a dropped connection or a failed handshake.
    int status = 0;
    QByteArray body;
    QByteArray wwwAuthenticate;
    bool timedOut = false;
};

// The defaults make a GET without an account that accepts the test CA; a case changes only the
// fields it is about.
struct Fetch {
    QByteArray method = "GET";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Read from Settings each time a Fetch is made, so it is the value in force at that moment.
    QString caFile = Settings::get().caFile; // empty: only the system's CAs
    // 0 sets no limit on the request; the guard in fetch() still ends the wait.
    int transferTimeoutMs = 0;
};

// Blocks its caller but runs an event loop meanwhile, so a timer set up by a case still fires
// during the wait; the hold case depends on this. The manager is local, so no open connection or
// remembered login passes from one fetch to the next.
Reply fetch(const QString& url, const Fetch& f = {}) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!f.caFile.isEmpty()) {
        // The test CA is added to the default ones and does not replace them.
        auto cas = tls.caCertificates();
        cas += QSslCertificate::fromPath(f.caFile);
        tls.setCaCertificates(cas);
    }
    request.setSslConfiguration(tls);
    for (const auto& [name, value] : f.headers)
        request.setRawHeader(name, value);
    if (f.transferTimeoutMs > 0)
        request.setTransferTimeout(f.transferTimeoutMs);
    QNetworkReply* reply = manager.sendCustomRequest(request, f.method, f.body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer guard; // a hung exchange fails the test instead of hanging it
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    guard.start(20000);
    // If the reply had finished already, quit() would have come before the loop ran and had no
    // effect, and exec() would then wait for the guard.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    Reply r;
    r.timedOut = timedOut;
    r.error = reply->error();
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.wwwAuthenticate = reply->rawHeader("WWW-Authenticate");
    // Ends an exchange that the guard gave up on. It comes after the reads because abort() closes
    // the reply and sets an error of its own, which would hide the first one.
    reply->abort();
    delete reply;
    return r;
}

// The user and password joined by a colon, in Base64: "u" and "p" give "Basic dTpw". The user must
// hold no colon, since the first one ends the name.
QByteArray basic(const QString& user, const QString& password) {
    return "Basic " + (user + u':' + password).toUtf8().toBase64();
}

QByteArray accountHeader() {
    return basic(Settings::get().fileServerUser, Settings::get().fileServerPassword);
}

// A request carrying the file-server account.
Fetch withAccount() {
    Fetch f;
    f.headers = {{"Authorization", accountHeader()}};
    return f;
}

// Creates missing parent folders and replaces an existing file. A failed ASSERT leaves only this
// helper: the case is marked as failed but goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A server on the test's own data folder.
class FakeServiceTest : public FakeServiceFixture {
protected:
    FakeService::Options options() const override {
        FakeService::Options o;
        // Must stay the same folder as served(), where the cases put their files.
        o.dataFolder = (TestEnv::tempDir() + QStringLiteral("/served")).toStdString();
        return o;
    }
    QString served() const { return TestEnv::tempDir() + QStringLiteral("/served"); }
    QString url(const QString& path) const { return Settings::get().fileServerUrl + path; }
};

TEST_F(FakeServiceTest, SettingsPointAtTheService) {
    const Settings& s = Settings::get();
    EXPECT_TRUE(s.fileServerUrl.startsWith(QStringLiteral("https://127.0.0.1:")));
    // Paths are appended with their own leading slash, so one at the end here would be doubled.
    EXPECT_FALSE(s.fileServerUrl.endsWith(u'/'));
    EXPECT_EQ(s.dataApiUrl, s.fileServerUrl);
    EXPECT_EQ(s.updateHostUrl, s.fileServerUrl);
    EXPECT_EQ(s.vendorListUrl, s.fileServerUrl);
    EXPECT_EQ(s.fileServerUser.size(), 10);
    EXPECT_EQ(s.fileServerPassword.size(), 32);
    EXPECT_FALSE(s.dataApiUser.isEmpty());
    EXPECT_TRUE(QFile::exists(s.caFile));
}

TEST_F(FakeServiceTest, ValidAccountGetsTheFileBytesOverVerifiedTls) {
    QByteArray bytes("IN;PU0,0;PD400,0;PU;\r\n");
    // The CR LF above, this NUL and two bytes that are not valid UTF-8 would be changed or cut by
    // any handling as text.
    bytes.append('\0').append("\xff\xfe tail");
    writeFile(served() + QStringLiteral("/Update50/sprt/cuttersettings_v2.json"), bytes);

    const Reply r = fetch(url(QStringLiteral("/Update50/sprt/cuttersettings_v2.json")), withAccount());
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.error, QNetworkReply::NoError);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, bytes);
}

TEST_F(FakeServiceTest, MissingOrWrongAccountGets401WithABasicChallenge) {
    writeFile(served() + QStringLiteral("/Update50/sprt/a.txt"), "secret");
    const QString u = url(QStringLiteral("/Update50/sprt/a.txt"));
    const Settings& s = Settings::get();
    // In turn: no header, the right user with a wrong password, a wrong user with the right
    // password, and another scheme.
    for (const QByteArray& auth : {QByteArray(), basic(s.fileServerUser, QStringLiteral("wrong")),
                                   basic(QStringLiteral("someone"), s.fileServerPassword), QByteArray("Bearer x")}) {
        Fetch f;
        if (!auth.isEmpty())
            f.headers = {{"Authorization", auth}};
        const Reply r = fetch(u, f);
        EXPECT_EQ(r.status, 401) << auth.toStdString();
        EXPECT_EQ(r.error, QNetworkReply::AuthenticationRequiredError);
        EXPECT_TRUE(r.wwwAuthenticate.startsWith("Basic realm=")) << r.wwwAuthenticate.toStdString();
        EXPECT_FALSE(r.body.contains("secret"));
        // "not found" marks the 404 body, so a refused account must not look like a missing file.
        EXPECT_FALSE(r.body.toLower().contains("not found"));
    }
}

TEST_F(FakeServiceTest, MissingFileGets404WhoseBodySaysNotFound) {
    // Makes "/Update50/tmplt/" a folder that exists, so the 404 is shown for a folder too and not
    // just for a missing name.
    QDir().mkpath(served() + QStringLiteral("/Update50/tmplt"));
    writeFile(served() + QStringLiteral("/../outside.txt"), "outside");
    for (const char* path : {"/Update50/tmplt/none.json", "/Update50/tmplt/", "/Update50/tmplt/../../outside.txt",
                             "/Update50/tmplt/%2e%2e/%2e%2e/outside.txt", "/"}) {
        const Reply r = fetch(url(QString::fromLatin1(path)), withAccount());
        EXPECT_EQ(r.status, 404) << path;
        EXPECT_TRUE(r.body.toLower().contains("not found")) << path;
        EXPECT_FALSE(r.body.contains("outside")) << path;
    }
}

TEST_F(FakeServiceTest, ClientWithoutTheTestCaRefusesTheServer) {
    writeFile(served() + QStringLiteral("/f.txt"), "x");
    const QString u = url(QStringLiteral("/f.txt"));

    // A CA that did not sign the server's certificate, and no extra CA at all.
    const auto other = FakeService::makeCertificates((TestEnv::tempDir() + QStringLiteral("/otherca")).toStdString());
    for (const QString& ca : {QString::fromStdString(other.caFile), QString()}) {
        // The account is valid, so only the certificate can make the exchange fail.
        Fetch f = withAccount();
        f.caFile = ca;
        const Reply r = fetch(u, f);
        EXPECT_EQ(r.error, QNetworkReply::SslHandshakeFailedError) << ca.toStdString();
        EXPECT_TRUE(r.body.isEmpty());
    }
    EXPECT_TRUE(service().requests().empty()); // nothing got past the handshake
}

TEST_F(FakeServiceTest, RecordsEveryRequest) {
    writeFile(served() + QStringLiteral("/f.txt"), "x");
    Fetch probe;
    probe.headers = {{"X-Probe", "first"}};
    fetch(url(QStringLiteral("/f.txt?a=1&b=two%20words")), probe);
    service().addRoute("POST", "/echo/(\\w+)", [](const FakeService::Request& r) {
        // Capture 1 is the first group of the pattern: "abc" for /echo/abc.
        return FakeService::Response::json("{\"got\":\"" + r.captures.at(1) + "\"}", 201);
    });
    Fetch post;
    post.method = "POST";
    post.body = "{\"k\": 1}";
    post.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer t0k"}};
    const Reply posted = fetch(url(QStringLiteral("/echo/abc")), post);
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body, "{\"got\":\"abc\"}");

    const auto all = service().requests();
    // The GET without an account is recorded like the POST.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].method, "GET");
    EXPECT_EQ(all[0].path, "/f.txt");
    EXPECT_EQ(all[0].query, "a=1&b=two%20words");
    // query keeps the text as it was sent, while param() decodes it: "two%20words" becomes "two
    // words".
    EXPECT_EQ(all[0].param("b"), "two words");
    // Sent as X-Probe and found as x-probe: the lookup ignores letter case.
    EXPECT_EQ(all[0].header("x-probe"), "first");
    EXPECT_FALSE(all[0].hasHeader("Authorization"));
    EXPECT_EQ(all[1].method, "POST");
    EXPECT_EQ(all[1].path, "/echo/abc");
    EXPECT_EQ(all[1].body, "{\"k\": 1}");
    EXPECT_EQ(all[1].header("Authorization"), "Bearer t0k");
    EXPECT_EQ(all[1].header("Content-Type"), "application/json");
    EXPECT_EQ(service().requestsTo("/echo/.*").size(), 1u);
    service().clearRequests();
    EXPECT_TRUE(service().requests().empty());
}

TEST_F(FakeServiceTest, RoutesComeBeforeTheFileServerInTheOrderAdded) {
    // Paths no route group takes: the groups' routes come first.
    service().addRoute("GET", "/open/api/.*", [](const FakeService::Request&) {
        return FakeService::Response::json("[]"); // no account needed here
    });
    // "*" takes any method, which is why the DELETE below arrives here. Added first, this wider
    // pattern would also take /open/api/list.json and answer "later".
    service().addRoute("*", "/open/.*",
                       [](const FakeService::Request&) { return FakeService::Response::text("later"); });
    EXPECT_EQ(fetch(url(QStringLiteral("/open/api/list.json"))).body, "[]");
    Fetch del;
    del.method = "DELETE";
    EXPECT_EQ(fetch(url(QStringLiteral("/open/other")), del).body, "later");
    // No added route matches, so the request falls through to the file server, which wants an
    // account.
    EXPECT_EQ(fetch(url(QStringLiteral("/elsewhere.json"))).status, 401);
}

TEST_F(FakeServiceTest, InjectedStatusAndBodyReplaceTheAnswer) {
    writeFile(served() + QStringLiteral("/a.json"), "real");
    writeFile(served() + QStringLiteral("/b.json"), "real");
    // The path is a regular expression, hence the escaped dot. The returned id is what
    // removeFailure() needs.
    const int id = service().failWith("/a\\.json", 503, "busy");
    Reply r = fetch(url(QStringLiteral("/a.json")), withAccount());
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, "busy");
    EXPECT_EQ(fetch(url(QStringLiteral("/b.json")), withAccount()).body, "real");
    service().removeFailure(id);
    EXPECT_EQ(fetch(url(QStringLiteral("/a.json")), withAccount()).body, "real");

    // Global and counted: the next request only.
    FakeService::Failure once;
    once.status = 500;
    once.body = "Internal";
    // Used up by the first request it meets, so of the two fetches below the second gets the file
    // again.
    once.times = 1;
    service().injectFailure(once);
    EXPECT_EQ(fetch(url(QStringLiteral("/b.json")), withAccount()).status, 500);
    EXPECT_EQ(fetch(url(QStringLiteral("/b.json")), withAccount()).body, "real");
    // Three fetches before the counted failure (a, b, a) and two after it (b, b).
    EXPECT_EQ(service().requests().size(), 5u); // failed requests are recorded too
}

TEST_F(FakeServiceTest, DroppedConnectionGetsNoReply) {
    writeFile(served() + QStringLiteral("/a.json"), "real");
    service().dropConnection("/a\\.json");
    const Reply r = fetch(url(QStringLiteral("/a.json")), withAccount());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.isEmpty());
    // Only a lower bound, so the case also holds if Qt sends the request again over a new
    // connection.
    EXPECT_GE(service().requests().size(), 1u);
}

// The raw bytes on the wire: the whole length announced, part of the body sent, then the close.
TEST_F(FakeServiceTest, TruncatedBodyAnnouncesTheWholeLengthAndCloses) {
    writeFile(served() + QStringLiteral("/a.json"), QByteArray(570, 'x'));
    // This one is for the fetch through Qt at the end. The plain server below needs its own, and
    // has no TLS so that the socket can read the bytes as they are.
    service().truncateBody("/a\\.json", 204);
    FakeService::Options o;
    o.tls = false;
    o.dataFolder = served().toStdString();
    FakeService::Server plain(o);
    plain.start();
    plain.truncateBody("/a\\.json", 204);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(plain.port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("GET /a.json HTTP/1.1\r\nHost: x\r\nAuthorization: " + accountHeader() + "\r\n\r\n");
    QByteArray wire;
    // Ends when the server closes or after 5 s without data.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        wire += socket.readAll();
    // Bytes that came in together with the close are still buffered when the loop sees the socket
    // disconnected.
    wire += socket.readAll();
    const qsizetype bodyStart = wire.indexOf("\r\n\r\n") + 4;
    // A missing blank line gives -1 + 4 = 3, so anything above 3 means that the end of the headers
    // was found.
    ASSERT_GT(bodyStart, 3) << wire.toStdString();
    EXPECT_TRUE(wire.left(bodyStart).contains("Content-Length: 570")) << wire.left(bodyStart).toStdString();
    EXPECT_EQ(wire.size() - bodyStart, 204);
    // Qt's client sees the early close too.
    EXPECT_EQ(fetch(url(QStringLiteral("/a.json")), withAccount()).error, QNetworkReply::RemoteHostClosedError);
}

TEST_F(FakeServiceTest, DelayOutlastsTheClientAndStopCutsItShort) {
    writeFile(served() + QStringLiteral("/a.json"), "real");
    service().delay("/a\\.json", std::chrono::minutes(5));
    Fetch f = withAccount();
    f.transferTimeoutMs = 300;
    const Reply r = fetch(url(QStringLiteral("/a.json")), f);
    // The error Qt gives when the transfer timeout ends a request.
    EXPECT_EQ(r.error, QNetworkReply::OperationCanceledError);
    // The server's thread is still inside the delay; stopping must not wait for it.
    const auto before = std::chrono::steady_clock::now();
    service().stop();
    // Far below the delay of 5 minutes, so a stop() that waited it out would fail, yet wide enough
    // for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

TEST_F(FakeServiceTest, DelayWithoutStatusStillAnswers) {
    writeFile(served() + QStringLiteral("/a.json"), "real");
    // A delay alone only postpones the answer; the file is still served.
    service().delay("/a\\.json", std::chrono::milliseconds(50));
    EXPECT_EQ(fetch(url(QStringLiteral("/a.json")), withAccount()).body, "real");
}

TEST_F(FakeServiceTest, AHeldRequestIsAnsweredOnceReleasedAndStopCutsAHoldShort) {
    writeFile(served() + QStringLiteral("/a.json"), "real");
    const int held = service().hold("/a\\.json");
    // Let go from inside the client's wait, once the server has the request.
    QTimer poll;
    // Runs in the event loop inside fetch(). Releasing only after the request is on record makes
    // sure that it was really held first.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!service().requestsTo("/a\\.json").empty()) {
            poll.stop();
            service().release(held);
        }
    });
    poll.start(1);
    EXPECT_EQ(fetch(url(QStringLiteral("/a.json")), withAccount()).body, "real");
    EXPECT_EQ(fetch(url(QStringLiteral("/a.json")), withAccount()).body, "real"); // released for good

    writeFile(served() + QStringLiteral("/b.json"), "real");
    // Never released: here stop() has to end the hold.
    service().hold("/b\\.json");
    Fetch f = withAccount();
    f.transferTimeoutMs = 300;
    EXPECT_EQ(fetch(url(QStringLiteral("/b.json")), f).error, QNetworkReply::OperationCanceledError);
    const auto before = std::chrono::steady_clock::now();
    service().stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

TEST_F(FakeServiceTest, WhenRequestedRunsBeforeTheAnswer) {
    writeFile(served() + QStringLiteral("/a.json"), "real");
    std::vector<std::string> seen;
    service().whenRequested("/a\\.json", [&](const FakeService::Request& r) {
        seen.push_back(r.path);
        // The reply is not made yet: the file changed now is what the client gets.
        writeFile(served() + QStringLiteral("/a.json"), "changed");
    });
    EXPECT_EQ(fetch(url(QStringLiteral("/a.json")), withAccount()).body, "changed");
    // Read after fetch() has returned, when the callback is over; one entry means that it ran once
    // for the request.
    EXPECT_EQ(seen, std::vector<std::string>{"/a.json"});
}

TEST_F(FakeServiceTest, RouteThatThrowsAnswers500) {
    // The return type must be written out: a lambda that only throws would be deduced as returning
    // void.
    service().addRoute("GET", "/boom", [](const FakeService::Request&) -> FakeService::Response {
        throw std::runtime_error("broken route");
    });
    const Reply r = fetch(url(QStringLiteral("/boom")));
    EXPECT_EQ(r.status, 500);
    EXPECT_TRUE(r.body.contains("broken route"));
}

TEST(FakeServiceSamples, DefaultDataFolderIsTheSampleTree) {
    FakeService::Server server;
    server.start();
    // Taken back from the server, so the check is on the default it really uses.
    const std::string base = server.options().dataFolder;
    for (const char* sub : {"/Update50/sprt", "/Update50/tmplt", "/Update50/plt", "/Client"})
        EXPECT_TRUE(QDir(QString::fromStdString(base + sub)).exists()) << sub;
    server.stop();
    server.stop(); // twice is fine
}

TEST(FakeServicePlain, PlainHttpModeServesToo) {
    FakeService::Options o;
    o.tls = false;
    o.dataFolder = TestEnv::tempDir().toStdString();
    writeFile(TestEnv::tempDir() + QStringLiteral("/p.txt"), "plain");
    FakeService::Server server(o);
    server.start();
    EXPECT_TRUE(server.caFile().empty());
    const QString u = QString::fromStdString(server.baseUrl()) + QStringLiteral("/p.txt");
    EXPECT_TRUE(u.startsWith(QStringLiteral("http://")));
    Fetch f;
    // The account comes from the options given to this server and not from Settings, as the
    // fixture has no part here.
    f.headers = {{"Authorization", basic(QString::fromStdString(o.user), QString::fromStdString(o.password))}};
    EXPECT_EQ(fetch(u, f).body, "plain");
    server.dropConnection(".*");
    // Sent without an account: the connection is dropped before a 401 could be answered.
    EXPECT_EQ(fetch(u).error, QNetworkReply::RemoteHostClosedError);
}

} // namespace
