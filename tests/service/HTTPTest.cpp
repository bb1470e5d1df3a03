// The service client against the stand-in of the maker's servers over TLS: request paths and headers as the
// servers see them, the failure texts, and where the accounts may go.
#include "service/HTTP.h"

#include "support/FakeServiceFixture.h"
#include "support/HostileInput.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "platform/Json.h"
#include "platform/Settings.h"

#include "fakeservice/routes/DataApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using FakeService::Request;
using FakeService::Response;

namespace {

using namespace std::chrono_literals;

// The slashes at both ends matter: server, folder and file name are joined as they are, giving
// /Update50/sprt/x.mer for x.mer.
const QString kSprt = QStringLiteral("/Update50/sprt/");

// Counts the headers instead of fetching one, because a second Authorization line would go
// unnoticed in a plain look-up. Header names are compared without regard to letter case, as HTTP
// defines them.
int authorizationCount(const Request& r) {
    int n = 0;
    for (const auto& h : r.headers) {
        if (QString::fromStdString(h.first).compare(u"Authorization", Qt::CaseInsensitive) == 0)
            ++n;
    }
    return n;
}

// The value expected for HTTP Basic: "user:password" as UTF-8 in Base64, so "u:p" gives "Basic
// dTpw".
QString basicOf(const QString& account) {
    return QStringLiteral("Basic ") + QString::fromLatin1(account.toUtf8().toBase64());
}

QString header(const Request& r, const char* name) {
    return QString::fromStdString(r.header(name));
}

// A loopback port that refuses connections for as long as the object lives: the socket is bound but never
// listens, so no server started meanwhile (by a parallel test) can take the port.
class RefusingPort {
public:
    // sin_port stays 0, which lets the system choose a free port, and getsockname then reads back
    // which one it was. A failure is recorded with ADD_FAILURE because ASSERT_ macros return from
    // the function and cannot be used in a constructor.
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "cannot bind a loopback socket";
        // The port is held in network byte order in the address and has to be turned round before
        // it can go into a URL.
        port_ = ntohs(a.sin_port);
    }
    ~RefusingPort() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The object owns its descriptor. A copy would close it a second time and give up the port
    // while the other object still counts on it.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    QString url() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// The fake server delivers files from served(), and the connection objects are created anew before
// each test. A test may therefore reset them or change the settings without spoiling the next
// one's connections.
class HTTPTest : public FakeServiceFixture {
protected:
    FakeService::Options options() const override {
        FakeService::Options o;
        o.dataFolder = served().toStdString();
        return o;
    }
    void SetUp() override {
        FakeServiceFixture::SetUp();
        HTTP::CreateConnections();
    }

    static QString served() { return TestEnv::tempDir() + QStringLiteral("/served"); }
    // Writes a file where the fake server will find it under the same path, creating the folders
    // on the way and replacing an earlier file of that name. The path starts with a slash. A
    // failed ASSERT leaves this helper but not the test that called it.
    static void serve(const QString& path, const QByteArray& bytes) {
        const QString file = served() + path;
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Read from the settings at each call, so it follows a test that changes them.
    QString base() const { return Settings::get().fileServerUrl; }
    QString fileAccount() const { return basicOf(HTTP::UserID() + u':' + HTTP::UserPW()); }
    std::vector<Request> requests() { return service().requests(); }
};

// ---- file-server downloads ----

TEST_F(HTTPTest, DownloadSendsTheAccountOnceToTheJoinedPath) {
    serve(kSprt + QStringLiteral("cuttersettings_v2.json"), "{\"Graphtec\":{}}");

    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("cuttersettings_v2.json"), base(), kSprt), u"{\"Graphtec\":{}}");

    const auto reqs = requests();
    // The count is asserted, not just expected, because the next lines index into the list and
    // would read past its end if nothing had arrived.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/Update50/sprt/cuttersettings_v2.json");
    EXPECT_EQ(authorizationCount(reqs[0]), 1);
    EXPECT_EQ(header(reqs[0], "Authorization"), fileAccount());
}

// The text mixes Latin, punctuation and Japanese characters that take two or three bytes each in
// UTF-8, so decoding byte by byte would show.
TEST_F(HTTPTest, ReplyIsReadAsUtf8) {
    serve(QStringLiteral("/Client/t.json"), QStringLiteral("Türkis – 日本").toUtf8());
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("t.json"), base(), QStringLiteral("/Client/")),
              QStringLiteral("Türkis – 日本"));
}

// The bytes form is the text's UTF-8 exactly: a byte-order mark at the start goes as the text drops it (a later
// one stays), bytes that are no UTF-8 are mended as the text mends them.
TEST_F(HTTPTest, Utf8FormIsTheBytesOfTheText) {
    // Beyond good text there are one and two byte-order marks, stray bytes, an overlong form, a
    // surrogate written as UTF-8 and a character outside the basic plane. The last body is a list
    // that merely mentions "not found" and so has to stay a document in both forms.
    const QByteArray bodies[] = {
        QStringLiteral("Türkis – 日本").toUtf8(),
        "\xEF\xBB\xBF[\"a\"]",
        "\xEF\xBB\xBF\xEF\xBB\xBF[]",
        "[\"a\xFF\xC3\"]",
        // An overlong form and a code point beyond Unicode.
        "[\"\xC0\xAF\xF4\x90\x80\x80\"]",
        "\xEF\xBB\xBF\xED\xA0\x80 not found",
        "ModelID\r\"not found \xF0\x9F\x98\x80\"\r",
    };
    for (const QByteArray& body : bodies) {
        serve(QStringLiteral("/Client/t.json"), body);
        const QString text = HTTP::HTTP_Get(QStringLiteral("t.json"), base(), QStringLiteral("/Client/"));
        const QByteArray bytes = HTTP::HTTP_Get_utf8(QStringLiteral("t.json"), base(), QStringLiteral("/Client/"));
        // The two forms are compared with each other and not with fixed bytes, so this checks that
        // they agree on mending and on the "not found" rule. What the text itself should be is
        // checked in the other tests.
        EXPECT_EQ(bytes, text.toUtf8()) << body.toHex().toStdString();
    }
    // The error words come back as bytes too, so callers of the bytes form can test for the same
    // answers.
    EXPECT_EQ(HTTP::HTTP_Get_utf8(QStringLiteral("none.json"), base(), QStringLiteral("/Client/")), "error.NotFound");
}

// One canned reply and the text both download forms have to make of it. The name becomes part of
// the test's name, where GoogleTest accepts letters and digits and wants no duplicates.
struct ReplyCase {
    const char* name;
    int status;
    const char* body;
    const char* result;
};
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class HTTPReplies : public HTTPTest, public ::testing::WithParamInterface<ReplyCase> {};

// "not found" in an error page (an error status, or a body that is no JSON and no list) is "error.NotFound";
// other bodies come back as they are, whatever their status.
TEST_P(HTTPReplies, BodyDecides) {
    const ReplyCase& c = GetParam();
    // failWith makes the server answer this path with the given status and body, so no file has to
    // be served.
    service().failWith("/Update50/sprt/x.mer", c.status, c.body);
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("x.mer"), base(), kSprt).toStdString(), c.result);
    EXPECT_EQ(HTTP::HTTP_Get_utf8(QStringLiteral("x.mer"), base(), kSprt).toStdString(), c.result);
}

// The cases come in near pairs. The same kind of list is a document with status 200 and
// "error.NotFound" with 404, and a JSON body mentioning "not found" changes in the same way. An
// HTML page with line breaks and a quoted word must not pass for a list, and an error status
// without those words leaves the body as it is.
INSTANTIATE_TEST_SUITE_P(
    Statuses, HTTPReplies,
    ::testing::Values(
        ReplyCase{"NotFoundIn200", 200, "line 1\nthe Model was NoT FoUnD here", "error.NotFound"},
        ReplyCase{"NotFoundIn404", 404, "<h1>Not Found</h1>", "error.NotFound"},
        ReplyCase{"Plain404", 404, "gone", "gone"},
        ReplyCase{"ServerError", 500, "Internal Server Error: disk", "Internal Server Error: disk"},
        ReplyCase{"EmptyBody", 200, "", ""},
        // Documents are documents whatever their values say; error pages are not.
        ReplyCase{"ListNamingNotFound", 200, "ModelID,Model\r\"NF1\",\"Not Found Edition\"\r",
                  "ModelID,Model\r\"NF1\",\"Not Found Edition\"\r"},
        ReplyCase{"JsonNamingNotFound", 200, "[{\"Path\":\"a\",\"Note\":\"not found on 2019 cars\"}]",
                  "[{\"Path\":\"a\",\"Note\":\"not found on 2019 cars\"}]"},
        ReplyCase{"JsonErrorIn404", 404, "{\"error\":\"not found\"}", "error.NotFound"},
        ReplyCase{"HtmlPageIn200", 200, "<html><body><h1>404 Not Found</h1></body></html>", "error.NotFound"},
        ReplyCase{"HtmlWithLineBreaksIn200", 200, "<html>\r\n\"x\" was not found</html>", "error.NotFound"},
        ReplyCase{"ListIn404", 404, "ModelID\r\"not found\"\r", "error.NotFound"}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing is scripted here: this is the server's own answer for a file it does not have, taken
// through the same rule as the canned replies.
TEST_F(HTTPTest, MissingFileIsNotFound) {
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("nothing.json"), base(), kSprt), u"error.NotFound");
}

TEST_F(HTTPTest, TransportFailuresAreNetworkErrors) {
    // The time limit has to be well below the 10 seconds the slow route waits, so that the client
    // gives up and not the server.
    HTTP::RequestTimeout = 300ms;
    service().delay("/slow/.*", 10s);
    service().dropConnection("/drop/.*");
    serve(QStringLiteral("/ok/a.txt"), "fine");

    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("a.txt"), base(), QStringLiteral("/slow/")), u"error.Network");
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("a.txt"), base(), QStringLiteral("/drop/")), u"error.Network");
    // A refused connection is a different failure from a dropped one, where the server had
    // accepted the connection first.
    const RefusingPort refusing;
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("a.txt"), refusing.url(), QStringLiteral("/ok/")), u"error.Network");
    // Empty parts join to an empty address, which has to end as an ordinary error result.
    EXPECT_EQ(HTTP::HTTP_Get(QString(), QString(), QString()), u"error.Network");
    // The parts join to a local file address. It counts as a failed request, so a server setting
    // cannot turn a download into reading a file from the disk.
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("a.txt"), QStringLiteral("file://"), QStringLiteral("/etc/")),
              u"error.Network");
    // The connection object is still good afterwards.
    HTTP::RequestTimeout = 30s;
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("a.txt"), base(), QStringLiteral("/ok/")), u"fine");
}

// A reply over its download's limit is refused before it is held whole, and the user is told which download it
// was; a reply of exactly the limit is the document.
TEST_F(HTTPTest, AReplyOverItsLimitIsRefusedWithAMessageOneAtTheLimitIsRead) {
    // The limit carries the name used in the message and the number of bytes. It is inclusive:
    // 1000 bytes are read and 1001 are refused.
    const HTTP::ReplyLimit limit{"The test list", 1000};
    serve(kSprt + QStringLiteral("at.mer"), QByteArray(1000, 'a'));
    serve(kSprt + QStringLiteral("over.mer"), QByteArray(1001, 'a'));
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("at.mer"), base(), kSprt, limit), QString(1000, u'a'));
    EXPECT_EQ(testUi().messages, QStringList());

    // The result is a value of its own and not "error.Network", so a caller can tell that the user
    // has already been given a message.
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("over.mer"), base(), kSprt, limit), HTTP::kTooLarge);
    EXPECT_EQ(testUi().messages,
              QStringList{"The test list from the server is larger than 1000 bytes and was not used."});
    EXPECT_EQ(HTTP::HTTP_Get_utf8(QStringLiteral("over.mer"), base(), kSprt, limit), HTTP::kTooLarge.toUtf8());
    // The bytes form reports its refusal too, which makes two messages for two refused downloads.
    EXPECT_EQ(testUi().messages.size(), 2);
    // Limits of whole megabytes are written in MB, while the small one above is given in bytes.
    EXPECT_EQ(HTTP::tooLargeMessage(HTTP::ReplyLimits::VehicleList),
              "The vehicle list from the server is larger than 32 MB and was not used.");
    // The connection serves the next request as before.
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("at.mer"), base(), kSprt, limit), QString(1000, u'a'));
}

// The connection's two ways of telling a failed request: SendSync throws, TrySendSync answers nothing, and both
// tell a reply over its limit from any other failure. The same failures, the same verdicts.
TEST_F(HTTPTest, SendSyncThrowsWhereTrySendSyncAnswersNothing) {
    serve(kSprt + QStringLiteral("over.mer"), QByteArray(1001, 'a'));
    serve(kSprt + QStringLiteral("ok.mer"), "fine");
    // The connector is driven directly here, without HTTP_Get around it, so the test has to set
    // the account header itself.
    HTTP::URLConnector& c = *HTTP::URLConnect;
    c.RequestHeader(QStringLiteral("Authorization"), fileAccount());
    const RefusingPort refusing;
    // A target that must fail, and whether the failure is the size limit. The others are a refused
    // connection, a local file and a path with a dot segment.
    struct Case {
        QString url;
        bool tooLarge;
    };
    for (const Case& k :
         {Case{base() + kSprt + QStringLiteral("over.mer"), true}, Case{refusing.url() + QStringLiteral("/x"), false},
          Case{QStringLiteral("file:///etc/passwd"), false}, Case{base() + QStringLiteral("/a/../b"), false}}) {
        SCOPED_TRACE(k.url.toStdString());
        // Starts as the opposite of the expected value, so the check below passes only if
        // TrySendSync writes the flag in both cases.
        bool tooLarge = !k.tooLarge;
        EXPECT_FALSE(c.TrySendSync(QStringLiteral("GET"), k.url, 5s, 1000, &tooLarge));
        EXPECT_EQ(tooLarge, k.tooLarge);
        EXPECT_FALSE(c.TrySendSyncText(QStringLiteral("GET"), k.url, 5s, 1000));
        // The status is 0 after each failure, the oversized reply included, although a server did
        // answer there. A caller cannot mistake an earlier status for this request's.
        EXPECT_EQ(c.HTTPStatusCode(), 0);
        try {
            // Reaching the line after this call is itself a failure. An oversized reply has to
            // arrive as ReplyTooLargeException and the rest as NetworkException with a text to
            // show.
            c.SendSync(QStringLiteral("GET"), k.url, 5s, 1000);
            ADD_FAILURE() << "no exception";
        } catch (const ReplyTooLargeException&) {
            EXPECT_TRUE(k.tooLarge);
        } catch (const NetworkException& e) {
            EXPECT_FALSE(k.tooLarge);
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    // The same connector succeeds straight after the failures, through both calls, and the status
    // is then that of the reply.
    EXPECT_EQ(c.TrySendSyncText(QStringLiteral("GET"), base() + kSprt + QStringLiteral("ok.mer"), 5s),
              std::optional<QString>(QStringLiteral("fine")));
    EXPECT_EQ(c.SendSync(QStringLiteral("GET"), base() + kSprt + QStringLiteral("ok.mer"), 5s), "fine");
    EXPECT_EQ(c.HTTPStatusCode(), 200);
}

// A reply cut short (its Content-Length says more than arrived before the close) is no document.
TEST_F(HTTPTest, TruncatedReplyIsANetworkError) {
    // The reply announces 570 bytes and is cut after 204. Passing on what arrived would give the
    // caller a vehicle list that merely looks short.
    serve(kSprt + QStringLiteral("Vehicles.mer"), QByteArray(570, 'v'));
    service().truncateBody("/Update50/sprt/Vehicles.mer", 204);
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("Vehicles.mer"), base(), kSprt), u"error.Network");
    // One request means the cut reply is not fetched a second time behind the caller's back.
    EXPECT_EQ(requests().size(), 1u);
    // Cut at the very end of the body, the reply is whole.
    service().clearFailures();
    // A cut at 570 removes nothing. It shows that the missing bytes are the reason for the error
    // above and not the closed connection.
    service().truncateBody("/Update50/sprt/Vehicles.mer", 570);
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("Vehicles.mer"), base(), kSprt), QString(570, u'v'));
}

// The file is there and the server is running, so clearing caFile leaves the certificate check as
// the one thing that can fail.
TEST_F(HTTPTest, UntrustedServerIsANetworkError) {
    serve(QStringLiteral("/ok/a.txt"), "fine");
    Settings s = Settings::get();
    s.caFile.clear();
    Settings::set(s);
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("a.txt"), base(), QStringLiteral("/ok/")), u"error.Network");
}

// Both connection objects are null here. Each call has to notice that before using them and answer
// with its usual error text, and no request goes out.
TEST_F(HTTPTest, NoConnectionObjectIsANetworkError) {
    serve(QStringLiteral("/ok/a.txt"), "fine");
    HTTP::URLConnect.reset();
    HTTP::URLAuth.reset();
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("a.txt"), base(), QStringLiteral("/ok/")), u"error.Network");
    EXPECT_EQ(HTTP::HTTP_Token_Get(Settings::get().dataApiUrl,
                                   QStringLiteral("/fmi/data/vLatest/databases/"
                                                  "TemplateData/sessions"),
                                   HTTP::DataApiAccount()),
              u"error.Network");
    EXPECT_TRUE(requests().empty());
}

TEST_F(HTTPTest, ChallengeIsAnsweredWithTheAccountOnce) {
    // Counts the calls so that the route can refuse the first request even though its account is
    // right. Later requests are judged by the account they carry.
    int calls = 0;
    service().addRoute("GET", "/Update50/sprt/challenge.mer", [&](const Request& r) {
        // The first request is challenged whatever it carries, as a server that lost its session would.
        if (calls++ == 0 || !FakeService::Server::checkBasic(r, service().options().user, service().options().password))
            return Response::unauthorized("Other Realm");
        return Response::text("vehicles");
    });

    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("challenge.mer"), base(), kSprt), u"vehicles");
    const auto reqs = requests();
    // The first request already carries the account, and the second answers the challenge.
    ASSERT_EQ(reqs.size(), 2u);
    for (const auto& r : reqs) {
        // The answer has to replace the header already set. Adding to it would send two
        // Authorization lines in the second request.
        EXPECT_EQ(authorizationCount(r), 1);
        EXPECT_EQ(header(r, "Authorization"), fileAccount());
    }
}

// The route refuses every request. Without a bound on the answers, the client would go on sending
// the account for as long as the server asked for it.
TEST_F(HTTPTest, RefusedAccountIsNotSentAgainAndAgain) {
    service().addRoute("GET", "/Update50/sprt/never.mer", [](const Request&) { return Response::unauthorized("R"); });
    const QString result = HTTP::HTTP_Get(QStringLiteral("never.mer"), base(), kSprt);
    // The second refusal is handed over as its page text, because a 401 body follows the same rule
    // as other error pages without "not found".
    EXPECT_TRUE(result.contains(u"Unauthorized")) << result.toStdString();
    EXPECT_EQ(requests().size(), 2u); // answered once, then the second refusal is the result
}

// A download from a host other than the file server does go out, but without the account, and a
// challenge from there is not answered either. The Data API calls are stricter and send nothing to
// a host that is not configured.
TEST_F(HTTPTest, AccountNeverGoesToAnotherHost) {
    auto other = std::make_unique<FakeService::Server>();
    other->start();
    other->addRoute("GET", "/.*", [](const Request&) { return Response::unauthorized("Files"); });
    const QString otherBase = QString::fromStdString(other->baseUrl());

    HTTP::HTTP_Get(QStringLiteral("Vehicles.mer"), otherBase, kSprt);

    const auto reqs = other->requests();
    ASSERT_EQ(reqs.size(), 1u); // the challenge is declined
    EXPECT_EQ(authorizationCount(reqs[0]), 0);
}

TEST_F(HTTPTest, RedirectsWithTheAccountStayOnTheFileServer) {
    auto other = std::make_unique<FakeService::Server>();
    other->start();
    const std::string otherBase = other->baseUrl();
    serve(QStringLiteral("/moved/here.json"), "arrived");
    // This redirect leaves for another host and the next one stays on the same server, so the
    // destination is what tells the two apart.
    service().addRoute("GET", "/away/.*", [&](const Request&) {
        Response r = Response::text("moved", 302);
        r.headers.emplace_back("Location", otherBase + "/here.json");
        return r;
    });
    service().addRoute("GET", "/near/.*", [](const Request&) {
        Response r = Response::text("moved", 302);
        r.headers.emplace_back("Location", "/moved/here.json");
        return r;
    });

    // The refused redirect gives "error.Network" and not the text "moved" from the 302 reply,
    // which could otherwise be taken for the file. The other server must not have been contacted
    // at all.
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("here.json"), base(), QStringLiteral("/away/")), u"error.Network");
    EXPECT_TRUE(other->requests().empty());

    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("here.json"), base(), QStringLiteral("/near/")), u"arrived");
}

// The route below turns the usual answer round: a request with an account succeeds and one without
// is refused, so an account sent by mistake shows in the result.
TEST_F(HTTPTest, NoauthDownloadCarriesNoCredentials) {
    serve(kSprt + QStringLiteral("Vehicles.mer"), "v");
    // Under a prefix of its own: the stand-in's vendor list group takes "/usb/api/" itself.
    service().addRoute("GET", "/guarded/usb/api/usbif.json", [](const Request& r) {
        return r.hasHeader("Authorization") ? Response::text("leaked") : Response::unauthorized("Vendors");
    });

    // An ordinary download comes first so that the shared connection has just used the account. A
    // header left over from it would show up in the next request.
    ASSERT_EQ(HTTP::HTTP_Get(QStringLiteral("Vehicles.mer"), base(), kSprt), u"v");
    service().clearRequests();
    const QString result = QString::fromUtf8(HTTP::HTTP_Get_noauth(
        QStringLiteral("usbif.json"), base() + QStringLiteral("/guarded"), QStringLiteral("/usb/api/")));

    EXPECT_TRUE(result.contains(u"Unauthorized")) << result.toStdString();
    const auto reqs = requests();
    // A single request shows that the challenge was declined. Answering it would have made a
    // second one carrying the account.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/guarded/usb/api/usbif.json");
    EXPECT_EQ(authorizationCount(reqs[0]), 0);
    // And the next authenticated download has its account again.
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("Vehicles.mer"), base(), kSprt), u"v");
}

// The targets are compared as the server received them. A slash inside a name becomes %2F, so
// "us/er" remains one folder, and "%" becomes %25 once; encoding the finished address again would
// give %2525.
TEST_F(HTTPTest, EncodedSegmentsArriveAsSent) {
    service().addRoute("GET", "/Client/.*", [](const Request&) { return Response::text("x"); });
    HTTP::HTTP_Get(HTTP::PathSegment(QStringLiteral("a b?c#d/e%.json")), base(),
                   QStringLiteral("/Client/") + HTTP::PathSegment(QStringLiteral("us/er")) + u'/');
    // Letters, digits, hyphen, dot, underscore and tilde pass unchanged, which is why this name
    // can be given without PathSegment.
    HTTP::HTTP_Get(QStringLiteral("AB-12_x.~y.json"), base(), QStringLiteral("/Client/"));
    const auto reqs = requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target, "/Client/us%2Fer/a%20b%3Fc%23d%2Fe%25.json");
    EXPECT_EQ(reqs[1].target, "/Client/AB-12_x.~y.json");
}

TEST_F(HTTPTest, DotSegmentsAreNotSent) {
    // The file really exists one folder up, so resolving the ".." would deliver it. The address
    // has to be refused before sending, which the empty request list shows.
    serve(QStringLiteral("/Update50/secret.txt"), "secret");
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral(".."), base(), kSprt), u"error.Network");
    EXPECT_EQ(HTTP::HTTP_Get(QStringLiteral("secret.txt"), base(), QStringLiteral("/Update50/sprt/../")),
              u"error.Network");
    EXPECT_TRUE(requests().empty());
}

TEST(HTTPPathSegment, EscapesAllButUnreserved) {
    EXPECT_EQ(HTTP::PathSegment(QStringLiteral("AB123")), u"AB123");
    EXPECT_EQ(HTTP::PathSegment(QStringLiteral("sorban_tst")), u"sorban_tst");
    EXPECT_EQ(HTTP::PathSegment(QStringLiteral("a/b?c#d e%")), u"a%2Fb%3Fc%23d%20e%25");
    // Escaping works on the UTF-8 bytes and not on characters: é is the two bytes C3 A9 and gives
    // two escapes.
    EXPECT_EQ(HTTP::PathSegment(QStringLiteral("é")), u"%C3%A9");
}

// ---- Data API ----

const QString kSessions = QStringLiteral("/fmi/data/vLatest/databases/TemplateData/sessions");
// Ends at the layout with a slash, because HTTP_POST_Send adds "records" itself. The find path
// below is complete and used as it stands.
const QString kCutLayout = QStringLiteral("/fmi/data/vLatest/databases/TemplateData/layouts/CutREST/");
const QString kFind = QStringLiteral("/fmi/data/vLatest/databases/TemplateData/layouts/RestTemplatePLT/_find");

// Adds the fake Data API's state, with its open sessions and stored records, to the download
// fixture. login() opens a real session there, so its request is the first in the list unless a
// test clears it.
class DataApiTest : public HTTPTest {
protected:
    FakeService::DataApiState& api() { return service().state<FakeService::DataApiState>(); }
    QString apiBase() const { return Settings::get().dataApiUrl; }
    QString login() { return HTTP::HTTP_Token_Get(apiBase(), kSessions, HTTP::DataApiAccount()); }
};

TEST_F(DataApiTest, LoginPostsTheAccountAndAnswersTheToken) {
    const QString token = login();
    ASSERT_EQ(api().openSessions().size(), 1u);
    // The fake server keeps the tokens it has issued, so the result is compared with the one open
    // session and not with a fixed text.
    EXPECT_EQ(token.toStdString(), *api().openSessions().begin());

    const auto reqs = requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, kSessions.toStdString());
    EXPECT_EQ(header(reqs[0], "Content-Type"), u"application/json");
    EXPECT_EQ(authorizationCount(reqs[0]), 1);
    EXPECT_EQ(header(reqs[0], "Authorization"), basicOf(HTTP::DataApiAccount()));
    // The account travels in the header alone, and the body of the login stays empty.
    EXPECT_TRUE(reqs[0].body.empty());
}

// A wrong account and a reply that lacks its token both give "No Token Acquired". The server was
// reached and answered readably, which keeps this apart from "error.Network".
TEST_F(DataApiTest, LoginWithoutATokenInTheReply) {
    EXPECT_EQ(HTTP::HTTP_Token_Get(apiBase(), kSessions, QStringLiteral("nobody:wrong")), u"No Token Acquired");
    api().setOmitToken(true);
    EXPECT_EQ(login(), u"No Token Acquired");
}

// What a login reply offers as its token goes into header lines of later requests: only a plain token counts.
TEST_F(DataApiTest, OnlyAPlainTextTokenIsATokenAtAll) {
    // The refused values are other JSON types, an empty text and texts with a line break, a space,
    // a quote or a letter outside ASCII. The last reply uses the punctuation allowed in a bearer
    // token and has to come through unchanged.
    const std::pair<const char*, const char*> replies[] = {
        {R"({"response":{"token":null}})", "No Token Acquired"},
        {R"({"response":{"token":42}})", "No Token Acquired"},
        {R"({"response":{"token":["t"]}})", "No Token Acquired"},
        {R"({"response":{"token":""}})", "No Token Acquired"},
        {R"({"response":{"token":"abc\r\nX-Injected: 1"}})", "No Token Acquired"},
        {R"({"response":{"token":"a b"}})", "No Token Acquired"},
        {R"({"response":{"token":"t\u00f6ken"}})", "No Token Acquired"},
        {R"({"response":{"token":"a\"b"}})", "No Token Acquired"},
        {R"({"response":{"token":"9fA3-b2._~+/c=="}})", "9fA3-b2._~+/c=="},
    };
    for (const auto& [reply, result] : replies) {
        const int id = service().failWith(".*/sessions", 200, reply);
        EXPECT_EQ(login().toStdString(), result) << reply;
        // The canned reply is taken away again, so that the next round meets its own reply and not
        // this one.
        service().removeFailure(id);
    }
    // JSON nested too deeply cannot be read at all, so it counts as a network error and not as a
    // reply without a token.
    const int id =
        service().failWith(".*/sessions", 200, "{\"response\":" + HostileInput::deepJson().toStdString() + "}");
    EXPECT_EQ(login(), u"error.Network");
    service().removeFailure(id);
}

// Whatever a caller passes, no value can end a header line and start one of its own.
TEST_F(DataApiTest, AHeaderValueWithALineBreakIsNotSent) {
    const QString token = QStringLiteral("abc\r\nX-Injected: 1");
    EXPECT_EQ(HTTP::HTTP_POST_Send(QStringLiteral("{}"), apiBase(), kCutLayout, token), u"error.Network");
    // A lone line feed is refused like the full CR and LF pair. Both calls stop before sending, so
    // the server sees no request.
    EXPECT_EQ(HTTP::HTTP_POST_Find(QStringLiteral("{}"), apiBase(), kFind, QStringLiteral("a\nb")), u"error.Network");
    EXPECT_TRUE(requests().empty());
}

TEST_F(DataApiTest, UnreadableLoginRepliesAreNetworkErrors) {
    // None of these bodies holds a "response" object: an HTML page, an object without it, one
    // where it is a text, an array and an empty body. They count as no usable answer, unlike a
    // response that just has no token.
    const char* bodies[] = {"<html><body>502 Bad Gateway</body></html>", "{\"messages\":[]}",
                            "{\"response\":\"token\"}", "[1]", ""};
    for (const char* body : bodies) {
        const int id = service().failWith(".*/sessions", 502, body);
        EXPECT_EQ(login(), u"error.Network") << body;
        service().removeFailure(id);
    }
}

TEST_F(DataApiTest, LongAccountStaysOneHeaderLine) {
    // The account has 122 bytes, which makes 164 Base64 characters. Encoders that follow MIME
    // break lines after 76, and such a break would end the header line early.
    const QString account = QStringLiteral("u:") + QString(120, u'p');
    HTTP::HTTP_Token_Get(apiBase(), kSessions, account);
    const auto reqs = requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(header(reqs[0], "Authorization"), basicOf(account));
}

TEST_F(DataApiTest, RecordCreationPostsTheBodyWithTheToken) {
    const QString token = login();
    // Removes the login from the record, so that the first request below is the one that creates
    // the record.
    service().clearRequests();
    const QString body = QStringLiteral("{\n    \"fieldData\":\n    {\n        \"Path\":\"Türen/Front\"\n    },\n"
                                        "    \"script\":\"UploadCutData\"\n}\n");

    const QString reply = HTTP::HTTP_POST_Send(body, apiBase(), kCutLayout, token);

    EXPECT_TRUE(reply.contains(u"\"recordId\"")) << reply.toStdString();
    const auto reqs = requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/fmi/data/vLatest/databases/TemplateData/layouts/CutREST/records");
    EXPECT_EQ(authorizationCount(reqs[0]), 1);
    EXPECT_EQ(header(reqs[0], "Authorization"), QStringLiteral("Bearer ") + token);
    EXPECT_EQ(header(reqs[0], "Content-Type"), u"application/json");
    // The body arrives byte for byte, with its line breaks and the ü as UTF-8; the client does not
    // parse and rewrite it.
    EXPECT_EQ(QString::fromStdString(reqs[0].body), body);
    // The fake server has understood the request as well: one record on that layout, with its
    // field and the script to run.
    const auto records = api().records("CutREST");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fieldData["Path"], "Türen/Front");
    EXPECT_EQ(records[0].script, "UploadCutData");
}

TEST_F(DataApiTest, FindAnswersTheReplyBodyEvenForAnErrorStatus) {
    api().addRecord("RestTemplatePLT", {{"Path", "AB123/Hood"}, {"CodeBuffer", "IN;PU0,0;PD10,0;"}});
    const QString token = login();

    const QString found =
        HTTP::HTTP_POST_Find(QStringLiteral("{\"query\":[{\"Path\":\"=AB123/Hood\"}]}"), apiBase(), kFind, token);
    // The reply is handed over as raw JSON text, and reading the records out of it is left to the
    // caller.
    const auto json = JsonUtil::parse(found);
    ASSERT_TRUE(json) << found.toStdString();
    EXPECT_EQ((*json)["response"]["data"][0]["fieldData"]["CodeBuffer"], "IN;PU0,0;PD10,0;");
    EXPECT_EQ(requests().back().target, kFind.toStdString());

    // No match and a stale token are reported by codes inside the body, 401 and 952. The body
    // therefore has to come back whatever the HTTP status, or the caller could not tell the two
    // apart.
    const QString none =
        HTTP::HTTP_POST_Find(QStringLiteral("{\"query\":[{\"Path\":\"=nothing\"}]}"), apiBase(), kFind, token);
    EXPECT_TRUE(none.contains(u"\"401\"")) << none.toStdString();
    const QString stale = HTTP::HTTP_POST_Find(QStringLiteral("{\"query\":[{\"Path\":\"=x\"}]}"), apiBase(), kFind,
                                               QStringLiteral("stale"));
    EXPECT_TRUE(stale.contains(u"\"952\"")) << stale.toStdString();
}

// The token is needed twice, as the last part of the path to name the session and in the header as
// authorization. The session must be gone on the server afterwards, not just missing from the
// reply.
TEST_F(DataApiTest, LogoutDeletesTheSessionOfItsToken) {
    const QString token = login();
    service().clearRequests();

    const QString reply = HTTP::HTTP_Token_Delete(apiBase(), kSessions, token);

    EXPECT_TRUE(reply.contains(u"\"0\"")) << reply.toStdString();
    EXPECT_TRUE(api().openSessions().empty());
    const auto reqs = requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "DELETE");
    EXPECT_EQ(QString::fromStdString(reqs[0].target), kSessions + u'/' + token);
    EXPECT_EQ(authorizationCount(reqs[0]), 1);
    EXPECT_EQ(header(reqs[0], "Authorization"), QStringLiteral("Bearer ") + token);
}

// No login is needed, since just the address counts. Unescaped, the slash would add a path segment
// and the question mark would start a query, so the logout would name another session.
TEST_F(DataApiTest, TokenIsOneEncodedSegmentOfTheLogout) {
    HTTP::HTTP_Token_Delete(apiBase(), kSessions, QStringLiteral("a/b?c"));
    const auto reqs = requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(QString::fromStdString(reqs[0].target), kSessions + QStringLiteral("/a%2Fb%3Fc"));
}

TEST_F(DataApiTest, RequestsAfterADownloadCarryOnlyTheirOwnAuthorization) {
    serve(kSprt + QStringLiteral("Vehicles.mer"), "v");
    const QString token = login();
    // The download comes after the login on purpose: the file server's account is then the last
    // one used before the three requests that must carry the token.
    ASSERT_EQ(HTTP::HTTP_Get(QStringLiteral("Vehicles.mer"), base(), kSprt), u"v");
    api().addRecord("RestTemplatePLT", {{"Path", "p"}});
    service().clearRequests();

    HTTP::HTTP_POST_Send(QStringLiteral("{\"fieldData\":{}}"), apiBase(), kCutLayout, token);
    HTTP::HTTP_POST_Find(QStringLiteral("{\"query\":[{\"Path\":\"=p\"}]}"), apiBase(), kFind, token);
    HTTP::HTTP_Token_Delete(apiBase(), kSessions, token);

    const auto reqs = requests();
    ASSERT_EQ(reqs.size(), 3u);
    for (const auto& r : reqs) {
        // One header is required as well as the right value, because a leftover Basic line next to
        // the Bearer line would otherwise pass.
        EXPECT_EQ(authorizationCount(r), 1) << r.target;
        EXPECT_EQ(header(r, "Authorization"), QStringLiteral("Bearer ") + token) << r.target;
    }
}

TEST_F(DataApiTest, ChallengeFromTheDataApiGetsNoFileServerAccount) {
    auto other = std::make_unique<FakeService::Server>();
    other->start();
    other->addRoute("POST", ".*", [](const Request&) { return Response::unauthorized("FileMaker"); });
    Settings s = Settings::get();
    // The other server has to be the configured Data API host here. Requests to a host that is not
    // configured are not sent, and its challenge would not be reached.
    s.dataApiUrl = QString::fromStdString(other->baseUrl());
    Settings::set(s);

    HTTP::HTTP_POST_Find(QStringLiteral("{}"), apiBase(), kFind, QStringLiteral("tok"));
    HTTP::HTTP_POST_Send(QStringLiteral("{}"), apiBase(), kCutLayout, QStringLiteral("tok"));

    const auto reqs = other->requests();
    // Two calls made two requests, so neither challenge was answered, neither with the file
    // server's account nor by repeating the token.
    ASSERT_EQ(reqs.size(), 2u);
    for (const auto& r : reqs)
        EXPECT_EQ(header(r, "Authorization"), u"Bearer tok");
}

// The settings still name the fixture's server, so the other one is a host nobody configured. All
// four operations refuse before sending, because each of them would hand over an account or a
// token.
TEST_F(DataApiTest, RequestsForAnotherHostAreNotSent) {
    auto other = std::make_unique<FakeService::Server>();
    other->start();
    const QString otherBase = QString::fromStdString(other->baseUrl());

    EXPECT_EQ(HTTP::HTTP_Token_Get(otherBase, kSessions, HTTP::DataApiAccount()), u"error.Network");
    EXPECT_EQ(HTTP::HTTP_POST_Send(QStringLiteral("{}"), otherBase, kCutLayout, QStringLiteral("t")), u"error.Network");
    EXPECT_EQ(HTTP::HTTP_POST_Find(QStringLiteral("{}"), otherBase, kFind, QStringLiteral("t")), u"error.Network");
    EXPECT_EQ(HTTP::HTTP_Token_Delete(otherBase, kSessions, QStringLiteral("t")), u"error.Network");
    EXPECT_TRUE(other->requests().empty());
}

// A server may have acted on a request whose connection then dropped: nothing is sent a second time.
TEST_F(DataApiTest, EveryOperationSendsOneRequestWhenTheConnectionDrops) {
    serve(kSprt + QStringLiteral("Vehicles.mer"), "v");
    const QString token = login();
    service().clearRequests();
    // Set after the login, which needs a working connection to get a token for the operations
    // below.
    service().dropConnection(".*");
    // The operations are kept as functions, so that each runs inside the loop with its own fresh
    // request count.
    const std::vector<std::pair<const char*, std::function<QString()>>> operations = {
        {"download", [&] { return HTTP::HTTP_Get(QStringLiteral("Vehicles.mer"), base(), kSprt); }},
        {"vendor list",
         [&] { return QString::fromUtf8(HTTP::HTTP_Get_noauth(QStringLiteral("usbif.json"), base(), "/usb/api/")); }},
        {"login", [&] { return login(); }},
        {"record", [&] { return HTTP::HTTP_POST_Send(QStringLiteral("{}"), apiBase(), kCutLayout, token); }},
        {"find", [&] { return HTTP::HTTP_POST_Find(QStringLiteral("{}"), apiBase(), kFind, token); }},
        {"logout", [&] { return HTTP::HTTP_Token_Delete(apiBase(), kSessions, token); }},
    };
    for (const auto& [name, operation] : operations) {
        EXPECT_EQ(operation(), u"error.Network") << name;
        // Exactly one request shows both that the operation reached the server and that it was not
        // repeated after the drop.
        EXPECT_EQ(requests().size(), 1u) << name;
        service().clearRequests();
    }
    // The dropped record request has left nothing stored. A hidden repeat that got through would
    // have shown up here.
    EXPECT_TRUE(api().records("CutREST").empty());
}

TEST_F(DataApiTest, TruncatedFindReplyIsANetworkError) {
    // The long field makes the reply far bigger than the 100 bytes let through, so the cut falls
    // inside the body and the JSON is left incomplete.
    api().addRecord("RestTemplatePLT", {{"Path", "AB123/Hood"}, {"CodeBuffer", std::string(3000, 'P')}});
    const QString token = login();
    service().truncateBody(".*/_find", 100);
    EXPECT_EQ(HTTP::HTTP_POST_Find(QStringLiteral("{\"query\":[{\"Path\":\"=AB123/Hood\"}]}"), apiBase(), kFind, token),
              u"error.Network");
}

TEST_F(DataApiTest, DeadOrSilentServerIsANetworkErrorNotAHang) {
    // The session is opened before the delay is set, so the record, find and logout calls below
    // fail by their time limit and not for want of a token.
    const QString token = login();
    HTTP::RequestTimeout = 300ms;
    service().delay("/fmi/.*", 10s);
    EXPECT_EQ(login(), u"error.Network");
    EXPECT_EQ(HTTP::HTTP_POST_Send(QStringLiteral("{}"), apiBase(), kCutLayout, token), u"error.Network");
    EXPECT_EQ(HTTP::HTTP_POST_Find(QStringLiteral("{}"), apiBase(), kFind, token), u"error.Network");
    EXPECT_EQ(HTTP::HTTP_Token_Delete(apiBase(), kSessions, token), u"error.Network");

    const RefusingPort refusing;
    Settings s = Settings::get();
    // The address is changed in the settings and not just passed to the call. The login then
    // passes the check for the configured host and really meets the refused connection.
    s.dataApiUrl = refusing.url();
    Settings::set(s);
    EXPECT_EQ(HTTP::HTTP_Token_Get(apiBase(), kSessions, HTTP::DataApiAccount()), u"error.Network");
}

} // namespace
