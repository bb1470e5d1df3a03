#include "updater/HTTPSocketAsync.h"

#include "ScriptedServer.h"
#include "UpdaterTestUtil.h"
#include "fakeservice/routes/UpdateHost.h"
#include "service/URLConnection.h"
#include "support/EventLoop.h"
#include "support/FakeServiceFixture.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "platform/Busy.h"
#include "platform/widgets/Controls.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>
#include <optional>

using namespace UpdaterTest;
using FakeService::UpdateHostFile;
using FakeService::UpdateHostState;

namespace {

struct Answer {
    QString url;
    int status = 0;
    Rore::EncodedText content;
    QString file;
    QString error;
};

class SocketTest : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        base = str(service().baseUrl()) + "/upgrade/sorbane/v1/";
        socket = std::make_unique<Rore::HTTPSocketAsync>();
        socket->ContentReceived = [this](Rore::HTTPSocketAsync&, const QString& url, int status,
                                         const Rore::EncodedText& content) {
            answers.push_back({url, status, content, {}, {}});
        };
        socket->FileReceived = [this](Rore::HTTPSocketAsync&, const QString& url, int status, const QString& file) {
            answers.push_back({url, status, {}, file, {}});
        };
        socket->Error = [this](Rore::HTTPSocketAsync&, const RuntimeException& e) {
            answers.push_back({{}, 0, {}, {}, e.message()});
        };
    }
    void TearDown() override {
        socket.reset();
        Rore::HTTPSocketAsync::RequestTimeout = std::chrono::seconds(60);
        FakeServiceFixture::TearDown();
    }
    UpdateHostState& host() { return service().state<UpdateHostState>(); }
    const Answer& waitForAnswer() {
        EXPECT_TRUE(waitFor([&] { return !answers.empty(); }));
        if (answers.empty())
            answers.push_back({});
        return answers.back();
    }

    QString base;
    std::unique_ptr<Rore::HTTPSocketAsync> socket;
    std::vector<Answer> answers;
};

} // namespace

TEST_F(SocketTest, EveryRequestCarriesTheNoCacheHeadersAndNothingSetBefore) {
    host().addNotes("a.html", "<p>notes</p>");
    socket->RequestHeader("X-Stale", "1");
    socket->Get(base + "notes/a.html", false);
    const Answer& a = waitForAnswer();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.content.bytes, "<p>notes</p>");
    EXPECT_EQ(a.url, base + "notes/a.html");
    const auto reqs = service().requestsTo("/upgrade/sorbane/v1/notes/a.html");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].header("Cache-Control"), "private, no-cache, max-age=0");
    EXPECT_EQ(reqs[0].header("Pragma"), "no-cache");
    EXPECT_FALSE(reqs[0].hasHeader("X-Stale"));
    EXPECT_FALSE(reqs[0].hasHeader("Authorization"));
}

TEST_F(SocketTest, ARedirectIsReportedNotFollowedUnlessAllowed) {
    host().addNotes("final.html", "final");
    host().setAnswer("notes", "moved.html",
                     UpdateHostFile{"", "text/plain", 302, base.toStdString() + "notes/final.html"});

    socket->Get(base + "notes/moved.html", false);
    const Answer refused = waitForAnswer();
    EXPECT_EQ(refused.status, 302);
    EXPECT_TRUE(refused.content.bytes.isEmpty());
    EXPECT_EQ(refused.url, base + "notes/final.html");
    EXPECT_EQ(host().served("notes", "final.html"), 0);

    answers.clear();
    socket->Get(base + "notes/moved.html", true);
    const Answer followed = waitForAnswer();
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.content.bytes, "final");
    EXPECT_EQ(followed.url, base + "notes/final.html");
}

TEST_F(SocketTest, RedirectsToPlainHttpOrWithoutEndAreRefused) {
    FakeService::Options plainOptions;
    plainOptions.tls = false;
    FakeService::Server plain(plainOptions);
    plain.start();
    host().setAnswer("notes", "down.html",
                     UpdateHostFile{"", "text/plain", 302, plain.baseUrl() + "/upgrade/sorbane/v1/notes/x.html"});
    socket->Get(base + "notes/down.html", true);
    EXPECT_EQ(waitForAnswer().error,
              "Redirect refused: the server sent the request on to an address the updater does not follow.");
    EXPECT_TRUE(plain.requests().empty());

    answers.clear();
    host().setAnswer("notes", "loop.html",
                     UpdateHostFile{"", "text/plain", 302, base.toStdString() + "notes/loop.html"});
    socket->Get(base + "notes/loop.html", true);
    const Answer& loop = waitForAnswer();
    EXPECT_EQ(loop.error, "Too many redirects: the server kept sending the request elsewhere.") << loop.status;
}

TEST_F(SocketTest, ARedirectLoopIsNamedAsSuch) {
    // Two addresses sending the request to each other, and one sending it to itself by a relative address.
    host().setAnswer("notes", "ping.html",
                     UpdateHostFile{"", "text/plain", 302, base.toStdString() + "notes/pong.html"});
    host().setAnswer("notes", "pong.html",
                     UpdateHostFile{"", "text/plain", 301, base.toStdString() + "notes/ping.html"});
    host().setAnswer("notes", "self.html", UpdateHostFile{"", "text/plain", 307, "self.html"});
    for (const char* start : {"notes/ping.html", "notes/self.html"}) {
        answers.clear();
        socket->Get(base + start, true);
        const Answer& a = waitForAnswer();
        EXPECT_TRUE(a.error.startsWith("Too many redirects")) << start;
    }
    // A package download too.
    answers.clear();
    socket->Get(base + "notes/ping.html", QDir(TestEnv::tempDir()).filePath("p.zip"), true);
    EXPECT_TRUE(waitForAnswer().error.startsWith("Too many redirects"));
}

TEST_F(SocketTest, CredentialsInTheAddressAreNeverReportedBack) {
    host().addNotes("c.html", "c");
    const QString withCredentials = QString(base).replace("https://", "https://someone:secret@");
    socket->Get(withCredentials + "notes/c.html", false);
    EXPECT_EQ(socket->RequestedURL(), base + "notes/c.html");
    const Answer& a = waitForAnswer();
    EXPECT_EQ(a.status, 200); // the same address: not taken for a redirect
    EXPECT_EQ(a.url, base + "notes/c.html");
}

TEST_F(SocketTest, ContentIsLabelledUtf8OnlyWhenItIs) {
    host().addNotes("utf8.html", "caf\xc3\xa9", "text/html");
    host().addNotes("latin.html", "caf\xe9", "text/html");
    host().addNotes("named.html", "caf\xe9", "text/html; charset=ISO-8859-1");
    socket->Get(base + "notes/utf8.html", false);
    EXPECT_EQ(waitForAnswer().content.encoding, "UTF-8");
    EXPECT_EQ(answers.back().content.toString(), QString::fromUtf8("café"));
    answers.clear();
    socket->Get(base + "notes/latin.html", false);
    EXPECT_EQ(waitForAnswer().content.encoding, "");
    answers.clear();
    socket->Get(base + "notes/named.html", false);
    EXPECT_EQ(waitForAnswer().content.encoding, "ISO-8859-1");
    EXPECT_EQ(answers.back().content.toString(), QString::fromUtf8("café"));
}

TEST_F(SocketTest, StatusesOtherThanSuccessArriveAsContent) {
    socket->Get(base + "notes/none.html", false);
    const Answer& a = waitForAnswer();
    EXPECT_EQ(a.status, 404);
    EXPECT_TRUE(a.error.isEmpty());
    EXPECT_EQ(socket->HTTPStatusCode(), 404);
}

TEST_F(SocketTest, ASecondGetAbandonsTheFirst) {
    host().addNotes("slow.html", "slow");
    host().addNotes("fast.html", "fast");
    const int held = service().hold("/upgrade/sorbane/v1/notes/slow.html");
    socket->Get(base + "notes/slow.html", false);
    socket->Get(base + "notes/fast.html", false);
    EXPECT_EQ(waitForAnswer().content.bytes, "fast");
    // The first page, answered only now, is heard of no more.
    service().release(held);
    EventLoop::quiet();
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(SocketTest, SlowServersTimeOutAndHostileSizesAreRefused) {
    host().addNotes("slow.html", "slow");
    service().delay("/upgrade/sorbane/v1/notes/slow.html", std::chrono::milliseconds(3000));
    Rore::HTTPSocketAsync::RequestTimeout = std::chrono::milliseconds(300);
    socket->Get(base + "notes/slow.html", false);
    EXPECT_EQ(waitForAnswer().error, "The server did not answer within 0.3 seconds.");

    answers.clear();
    Rore::HTTPSocketAsync::RequestTimeout = std::chrono::seconds(60);
    host().addNotes("big.html", std::string(300000, 'x'));
    socket->MaxContentBytes = 100000;
    socket->Get(base + "notes/big.html", false);
    EXPECT_EQ(waitForAnswer().error, "The answer is larger than the 100000 bytes the updater accepts.");
}

TEST_F(SocketTest, DownloadsIntoAFileAndReportsProgress) {
    std::string bytes(500000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    host().addPackage("p.zip", bytes);
    qint64 lastProgress = 0;
    socket->ReceivingProgressed = [&](Rore::HTTPSocketAsync&, qint64 received, qint64) { lastProgress = received; };
    const QString file = QDir(TestEnv::tempDir()).filePath("p.zip");
    socket->Get(base + "packages/p.zip", file, true);
    const Answer& a = waitForAnswer();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.file, file);
    EXPECT_EQ(readFile(file), QByteArray::fromStdString(bytes));
    EXPECT_EQ(lastProgress, qint64(bytes.size()));

    answers.clear();
    socket->MaxFileBytes = 1000;
    socket->Get(base + "packages/p.zip", file, true);
    EXPECT_EQ(waitForAnswer().error, "The answer is larger than the 1000 bytes the updater accepts.");
}

TEST_F(SocketTest, ADownloadIsBoundedWhetherOrNotItAnnouncesItsLength) {
    const QString file = QDir(TestEnv::tempDir()).filePath("big.zip");
    socket->MaxFileBytes = 2 * 1024 * 1024;
    // No length: the body runs until the server closes; it is stopped once it passes the limit.
    ScriptedServer endless;
    endless.script.push_back({0, "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n\r\n"});
    for (int i = 0; i < 48; ++i)
        endless.script.push_back({0, QByteArray(128 * 1024, 'z')});
    socket->Get(endless.url("/big.zip"), file, true);
    EXPECT_EQ(waitForAnswer().error, "The answer is larger than the 2 MB the updater accepts.");
    EXPECT_LE(QFileInfo(file).size(), 2 * 1024 * 1024 + 128 * 1024);

    // A length over the limit: refused before the body is taken.
    answers.clear();
    ScriptedServer announcing;
    announcing.script = {{0, "HTTP/1.1 200 OK\r\nContent-Length: 3000000\r\n\r\n"}, {0, QByteArray(1000, 'a')}};
    announcing.closeAtEnd = false;
    socket->Get(announcing.url("/big.zip"), file, true);
    EXPECT_EQ(waitForAnswer().error, "The answer is larger than the 2 MB the updater accepts.");
    EXPECT_EQ(QFileInfo(file).size(), 0);
}

TEST_F(SocketTest, AServerThatNeverLeavesInterimRepliesIsNamed) {
    ScriptedServer interim;
    interim.script = {{0, "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"},
                      {20, "HTTP/1.1 102 Processing\r\n\r\n"},
                      {20, "HTTP/1.1 103 Early Hints\r\n\r\n"}};
    socket->Get(interim.url("/UpdateInformation.json"), false);
    const Answer& a = waitForAnswer();
    EXPECT_TRUE(a.error.startsWith("The server never gave a final answer: it sent only interim replies"))
        << a.error.toStdString();
    // The detail is in the log, not in the message.
    EXPECT_FALSE(a.error.contains("Error")) << a.error.toStdString();
    EXPECT_TRUE(testUi().logLines.join("\n").contains(interim.url("/UpdateInformation.json")));
}

TEST_F(SocketTest, ADownloadFailsOnSilenceNotOnItsLength) {
    // The limit stands at 400 ms here for its 60 s. A package that keeps arriving, a piece every 150 ms, takes
    // four times the limit and arrives whole; the same pieces as a page kept in memory must come within it.
    Rore::HTTPSocketAsync::RequestTimeout = std::chrono::milliseconds(400);
    ScriptedServer steady;
    const QByteArray body = steady.paceBody(12, 150, "Content-Type: application/zip\r\n");
    const QString file = QDir(TestEnv::tempDir()).filePath("steady.zip");
    socket->Get(steady.url("/steady.zip"), file, true);
    const Answer& a = waitForAnswer();
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(readFile(file), body);

    answers.clear();
    socket->Get(steady.url("/notes.html"), false);
    EXPECT_EQ(waitForAnswer().error, "The server did not answer within 0.4 seconds.");

    // A package that stops coming for longer than the limit fails, however much of it came before.
    answers.clear();
    ScriptedServer stalling;
    stalling.paceBody(2, 2000);
    socket->Get(stalling.url("/stalling.zip"), file, true);
    EXPECT_EQ(waitForAnswer().error, "The server stopped sending for 0.4 seconds.");
}

TEST_F(SocketTest, APageHasOneDeadlineAcrossItsRedirectsAndADownloadItsLowestRate) {
    // A host that answers each request with a redirect after 150 ms, four times before the answer: each request
    // is answered within the limit (400 ms here for its 60 s), the whole chain is not.
    Rore::HTTPSocketAsync::RequestTimeout = std::chrono::milliseconds(400);
    service().delay("/upgrade/sorbane/v1/(notes|packages)/hop.*", std::chrono::milliseconds(150));
    const auto chain = [&](const std::string& kind, const std::string& last) {
        for (int i = 1; i <= 4; ++i)
            host().setAnswer(
                kind, "hop" + std::to_string(i),
                UpdateHostFile{"", "text/plain", 302,
                               base.toStdString() + kind + "/" + (i < 4 ? "hop" + std::to_string(i + 1) : last)});
        return base + QString::fromStdString(kind) + "/hop1";
    };
    host().addNotes("final.html", "final");
    socket->Get(chain("notes", "final.html"), true);
    const QString error = waitForAnswer().error;
    EXPECT_TRUE(error.startsWith("The server did not answer within 0.4 seconds")) << error.toStdString();
    EXPECT_EQ(host().served("notes", "final.html"), 0);

    // What the user reads names the limit and the redirects taken within it.
    const int held = service().hold("/upgrade/sorbane/v1/notes/held.html");
    host().setAnswer("notes", "once", UpdateHostFile{"", "text/plain", 302, base.toStdString() + "notes/held.html"});
    host().setAnswer("notes", "twice", UpdateHostFile{"", "text/plain", 302, base.toStdString() + "notes/once"});
    const std::pair<const char*, const char*> told[] = {
        {"once", "The server did not answer within 0.4 seconds (it sent the request elsewhere once in that time)."},
        {"twice", "The server did not answer within 0.4 seconds (it sent the request elsewhere 2 times in that time)."},
    };
    for (const auto& [start, text] : told) {
        answers.clear();
        socket->Get(base + "notes/" + start, true);
        EXPECT_EQ(waitForAnswer().error, text);
    }
    service().release(held);

    // A download's time limit is one of silence, each request's own: the same host's package arrives whole.
    Rore::HTTPSocketAsync::RequestTimeout = std::chrono::milliseconds(1000);
    const std::string package(20000, 'p');
    host().addPackage("final.zip", package);
    const QString file = QDir(TestEnv::tempDir()).filePath("p.zip");
    answers.clear();
    socket->Get(chain("packages", "final.zip"), file, true);
    const Answer& a = waitForAnswer();
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(readFile(file), QByteArray::fromStdString(package));

    // Its lowest rate runs from its request on across the redirects: at 100 bytes in 300 ms, the same host, which
    // brings no byte of the package in its first 600 ms, is stopped.
    socket->RateWindow = std::chrono::milliseconds(300);
    socket->MinWindowBytes = 100;
    answers.clear();
    socket->Get(chain("packages", "final.zip"), file, true);
    EXPECT_EQ(waitForAnswer().error, "The server sends too slowly: less than 100 bytes came in 0.3 seconds.");
    EXPECT_EQ(host().served("packages", "final.zip"), 1);
}

TEST_F(SocketTest, ADownloadThatDripsIsStoppedAtItsLowestRate) {
    // The lowest rate stands at 100 bytes in 400 ms here for its 4 KB in 30 seconds, the time limit at 1.5 s for
    // its 60 s.
    Rore::HTTPSocketAsync::RequestTimeout = std::chrono::milliseconds(1500);
    socket->RateWindow = std::chrono::milliseconds(400);
    socket->MinWindowBytes = 100;
    const QString file = QDir(TestEnv::tempDir()).filePath("p.zip");
    // Eight times the lowest rate arrives whole, however long it takes.
    ScriptedServer steady;
    const QByteArray body = steady.paceBody(24, 50);
    socket->Get(steady.url("/steady.zip"), file, true);
    const Answer& a = waitForAnswer();
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(readFile(file), body);

    // A byte every 50 ms keeps the connection from ever falling silent, but brings 8 bytes in a window: stopped.
    answers.clear();
    ScriptedServer dripping;
    dripping.script.push_back({0, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"});
    for (int i = 0; i < 1000; ++i)
        dripping.script.push_back({50, "z"});
    QElapsedTimer clock;
    clock.start();
    socket->Get(dripping.url("/dripping.zip"), file, true);
    EXPECT_EQ(waitForAnswer().error, "The server sends too slowly: less than 100 bytes came in 0.4 seconds.");
    EXPECT_LT(clock.elapsed(), 10000); // not at the end of its 50 seconds
    EXPECT_TRUE(testUi().logLines.join("\n").contains(dripping.url("/dripping.zip")));

    // Answers kept in memory have their own time limit, which they must come within whole.
    answers.clear();
    socket->Get(dripping.url("/notes.html"), false);
    EXPECT_EQ(waitForAnswer().error, "The server did not answer within 1.5 seconds.");
}

TEST_F(SocketTest, AnAnswerCutShortIsAnError) {
    host().addPackage("p.zip", std::string(100000, 'p'));
    host().addNotes("n.html", std::string(5000, 'n'));
    service().truncateBody("/upgrade/sorbane/v1/(packages|notes)/.*", 1000);
    socket->Get(base + "packages/p.zip", QDir(TestEnv::tempDir()).filePath("p.zip"), true);
    EXPECT_FALSE(waitForAnswer().error.isEmpty());
    answers.clear();
    socket->Get(base + "notes/n.html", true);
    EXPECT_FALSE(waitForAnswer().error.isEmpty());
}

TEST_F(SocketTest, OnlyHttpAddressesAreRequested) {
    EXPECT_THROW(socket->Get("file:///etc/passwd", false), NetworkException);
    EXPECT_THROW(socket->Get("ftp://127.0.0.1/x", true), NetworkException);
    EXPECT_THROW(socket->Get("not an address", true), NetworkException);
    EXPECT_THROW(socket->Get(base + "packages/p.zip", TestEnv::tempDir() + "/no/such/folder/p.zip", true), IOException);
}

TEST_F(SocketTest, AnOwnerMayDropTheSocketInsideItsHandler) {
    host().addNotes("a.html", "a");
    bool called = false;
    socket->ContentReceived = [&](Rore::HTTPSocketAsync&, const QString&, int, const Rore::EncodedText&) {
        called = true;
        socket.reset();
    };
    socket->Get(base + "notes/a.html", false);
    EXPECT_TRUE(waitFor([&] { return called; }));
    EventLoop::quiet(); // what the dropped socket left behind is delivered without touching it
    EXPECT_EQ(socket, nullptr);
}

TEST_F(SocketTest, ConnectionFailuresArriveAsErrors) {
    const QString address = base + "notes/a.html";
    service().stop();
    socket->Get(address, false);
    EXPECT_EQ(waitForAnswer().error, "The server refused the connection.");
}

TEST_F(SocketTest, GetSyncFollowsRedirectsAndWaits) {
    host().addNotes("final.html", "final");
    host().setAnswer("notes", "moved.html",
                     UpdateHostFile{"", "text/plain", 302, base.toStdString() + "notes/final.html"});
    const Rore::EncodedText content = socket->GetSync(base + "notes/moved.html", 5);
    EXPECT_EQ(content.bytes, "final");
    EXPECT_EQ(socket->HTTPStatusCode(), 200);
    EXPECT_TRUE(socket->AllowRedirection());
    EXPECT_TRUE(answers.empty()); // no events for a waited-for request
    service().stop();
    EXPECT_THROW(socket->GetSync(base + "notes/final.html", 5), NetworkException);
}

TEST_F(SocketTest, ATimerDueWhileGetSyncWaitsRunsAfterIt) {
    host().addNotes("slow.html", "slow");
    QStringList log;
    Timer timer;
    timer.Action = [&](Timer&) { log << "timer"; };
    timer.setPeriod(5);
    timer.setRunMode(1);
    // The page is answered once a plain timer, due after the kit's, has fired: the kit's came due in the wait.
    std::promise<void> due;
    std::future<void> dueSeen = due.get_future();
    QTimer::singleShot(20, [&due] { due.set_value(); });
    service().whenRequested("/upgrade/sorbane/v1/notes/slow.html",
                            [&dueSeen](const FakeService::Request&) { dueSeen.wait_for(std::chrono::seconds(30)); });

    log << QString::fromUtf8(socket->GetSync(base + "notes/slow.html", 5).bytes);
    QCoreApplication::processEvents();

    EXPECT_EQ(log, QStringList({"slow", "timer"}));
}

TEST_F(SocketTest, CredentialsInTheAddressGoOnlyOverTlsAndOnlyWithTheirOwnRequest) {
    // Over plain http the server's challenge is not answered with them.
    ScriptedServer plain;
    plain.script = {
        {0, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n"}};
    socket->Get(plain.urlWithCredentials("someone:secret", "/notes"), false);
    EXPECT_EQ(waitForAnswer().status, 401);
    for (const QByteArray& head : plain.heads)
        EXPECT_FALSE(head.contains("Authorization")) << head.toStdString();

    // Over TLS they answer the challenge of their own request, and a later request without them sends none.
    service().addRoute("GET", "/guarded/basic", [](const FakeService::Request& r) {
        if (FakeService::Server::checkBasic(r, "someone", "secret"))
            return FakeService::Response::text("welcome");
        return FakeService::Response::unauthorized("Guarded");
    });
    const QString guarded = str(service().baseUrl()) + "/guarded/basic";
    answers.clear();
    socket->Get(QString(guarded).replace("https://", "https://someone:secret@"), false);
    EXPECT_EQ(waitForAnswer().status, 200);
    answers.clear();
    socket->Get(guarded, false);
    EXPECT_EQ(waitForAnswer().status, 401);
    const auto requests = service().requestsTo("/guarded/basic");
    ASSERT_FALSE(requests.empty());
    EXPECT_FALSE(requests.back().hasHeader("Authorization"));
}

TEST_F(SocketTest, FailuresCarryTheirNumberAndNoAddress) {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    std::optional<int> number;
    QString message;
    socket->Error = [&](Rore::HTTPSocketAsync&, const RuntimeException& e) {
        number = e.ErrorNumber();
        message = e.message();
    };
    socket->Get(QStringLiteral("https://someone:secret@127.0.0.1:%1/x").arg(port), false);
    ASSERT_TRUE(waitFor([&] { return number.has_value(); }));
    EXPECT_NE(*number, 0);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(message.contains("secret"));
    EXPECT_FALSE(message.contains("127.0.0.1"));
}
