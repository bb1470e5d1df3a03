// The program as a process against the stand-in: Ctrl-C or SIGTERM while start-up waits (on the vehicle download,
// or in a start-up message box), or while it imports a long vehicle list, ends it promptly and in order.
#include "platform/Settings.h"
#include "support/FakeServiceFixture.h"
#include "support/TestEnv.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct SignalCase {
    const char* name;
    int signal;
    bool messageBox; // the vehicle list is refused, so start-up waits in the import's message box
};
void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

// The program as a process of the test's own, against the stand-in.
class ProgramProcess : public FakeServiceFixture {
protected:
    void TearDown() override {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
        FakeServiceFixture::TearDown();
    }

    void startProgram() {
        const Settings& s = Settings::get();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SORBANE_SETTINGS"), TestEnv::tempDir() + QStringLiteral("/no-settings.json"));
        env.insert(QStringLiteral("SORBANE_FILE_SERVER_URL"), s.fileServerUrl);
        env.insert(QStringLiteral("SORBANE_FILE_SERVER_USER"), s.fileServerUser);
        env.insert(QStringLiteral("SORBANE_FILE_SERVER_PASSWORD"), s.fileServerPassword);
        env.insert(QStringLiteral("SORBANE_DATA_API_URL"), s.dataApiUrl);
        env.insert(QStringLiteral("SORBANE_UPDATE_HOST_URL"), s.updateHostUrl);
        env.insert(QStringLiteral("SORBANE_VENDOR_LIST_URL"), s.vendorListUrl);
        env.insert(QStringLiteral("SORBANE_CA_FILE"), s.caFile);
        // This test is about signals; leak reports of a process cut short would only blur its exit code.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        env.insert(extraEnvironment_);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral(SORBANE_EXECUTABLE), {});
        ASSERT_TRUE(process_.waitForStarted(10000))
            << process_.program().toStdString() << ": " << process_.errorString().toStdString();
    }

    // Waits (without an event loop of ours: the stand-in runs in its own threads) until the path was asked for.
    bool waitForRequest(const std::string& path, std::chrono::milliseconds limit) {
        QDeadlineTimer deadline(limit);
        while (!deadline.hasExpired()) {
            if (!service().requestsTo(path).empty())
                return true;
            if (process_.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        return false;
    }

    QProcess process_;
    QProcessEnvironment extraEnvironment_;
};

class StartupSignals : public ProgramProcess, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(StartupSignals, EndTheProgramWhileStartUpWaits) {
    const SignalCase& c = GetParam();
    if (c.messageBox)
        service().failWith("/Update50/sprt/Vehicles.mer", 200, "this is not a vehicle list");
    else
        service().delay("/Update50/sprt/Vehicles.mer", 60s);

    startProgram();
    ASSERT_TRUE(waitForRequest("/Update50/sprt/Vehicles.mer", 30s)) << process_.readAll().toStdString();
    if (c.messageBox) {
        // The import's message box is up and holds the start-up: the next download, which would follow the
        // refused list at once, does not come. (Another process: nothing tells when the box is up, so a short
        // while stands for it; the check after the end below catches a late download too.)
        EXPECT_FALSE(waitForRequest("/Update50/sprt/calibration.mer", 300ms));
    }
    ASSERT_EQ(::kill(pid_t(process_.processId()), c.signal), 0);

    ASSERT_TRUE(process_.waitForFinished(10000)) << "still running after the signal";
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0) << process_.readAll().toStdString();
    // Start-up stopped where it was: no further download, and the database file it made is there.
    EXPECT_TRUE(service().requestsTo("/Update50/sprt/calibration.mer").empty());
    EXPECT_TRUE(QDir(TestEnv::tempDir() + QStringLiteral("/data")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() >
                0);
}

INSTANTIATE_TEST_SUITE_P(Signals, StartupSignals,
                         ::testing::Values(SignalCase{"TermDuringDownload", SIGTERM, false},
                                           SignalCase{"InterruptDuringDownload", SIGINT, false},
                                           SignalCase{"TermInMessageBox", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramProcess, TermDuringALongImportEndsWithinTwoSecondsAndStoresNothing) {
    std::string list = "ModelID, Model, Type, Make, Year_Start, Year_Stop";
    for (int i = 0; i < 200000; ++i)
        list += "\r\"M" + std::to_string(i) + "\",\"Model " + std::to_string(i % 977) +
                "\",\"Tint\",\"Kia\",\"2001\",\"2020\"";
    service().failWith("/Update50/sprt/Vehicles.mer", 200, list + "\r");
    startProgram();
    ASSERT_TRUE(waitForRequest("/Update50/sprt/Vehicles.mer", 30s)) << process_.readAll().toStdString();

    // The import's transaction has begun once the database has its rollback journal (the tables were made before
    // the download was asked for).
    const QString data = TestEnv::tempDir() + QStringLiteral("/data");
    const auto journal = [&] {
        QDirIterator it(data, {QStringLiteral("*-journal")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    };
    QDeadlineTimer deadline(60s);
    while (journal().isEmpty() && process_.state() != QProcess::NotRunning && !deadline.hasExpired())
        QThread::msleep(2);
    const QString journalFile = journal();
    ASSERT_FALSE(journalFile.isEmpty()) << "the import never began: " << process_.readAll().toStdString();

    ASSERT_EQ(::kill(pid_t(process_.processId()), SIGTERM), 0);
    ASSERT_TRUE(process_.waitForFinished(2000)) << "still running 2 s after the signal";
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0) << process_.readAll().toStdString();
    EXPECT_TRUE(service().requestsTo("/Update50/sprt/calibration.mer").empty());

    // Rolled back: the table is as it was (empty on this first start), and no journal is left to replay.
    QString database = journalFile;
    database.chop(int(std::strlen("-journal")));
    EXPECT_FALSE(QFile::exists(journalFile));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("after"));
        db.setDatabaseName(database);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Vehicle")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("after"));
}

// A syslog daemon that reads nothing: its queue is filled to the last datagram, so a program's first line still gets
// in and every later send blocks for good.
class StuckLogDaemon {
public:
    explicit StuckLogDaemon(const QString& path) {
        const QByteArray name = path.toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::size_t(name.size()) >= sizeof(address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        const auto* const where = reinterpret_cast<const sockaddr*>(&address);
        daemon_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        filler_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (daemon_ < 0 || filler_ < 0 || ::bind(daemon_, where, sizeof(address)) != 0 ||
            ::connect(filler_, where, sizeof(address)) != 0)
            return;
        int sent = 0;
        while (sent < 100000 && ::send(filler_, "filler", 6, 0) == 6)
            ++sent;
        char one[16];
        full_ = errno == EAGAIN && sent > 1 && ::recv(daemon_, one, sizeof(one), 0) == 6;
    }
    ~StuckLogDaemon() {
        for (const int fd : {daemon_, filler_})
            if (fd >= 0)
                ::close(fd);
    }
    StuckLogDaemon(const StuckLogDaemon&) = delete;
    StuckLogDaemon& operator=(const StuckLogDaemon&) = delete;

    bool full() const { return full_; }

    // What the daemon holds, in order; reading it lets the blocked sender go on.
    std::vector<std::string> drain() {
        std::vector<std::string> got;
        char datagram[4096];
        for (ssize_t n; (n = ::recv(daemon_, datagram, sizeof(datagram), MSG_DONTWAIT)) >= 0;)
            got.emplace_back(datagram, std::size_t(n));
        return got;
    }

private:
    int daemon_ = -1;
    int filler_ = -1;
    bool full_ = false;
};

// The system log takes nothing while the program waits in its start-up: a termination still ends it, though the
// log's writer is stuck inside a send and its queue is not written.
TEST_F(ProgramProcess, TermEndsTheProgramThoughItsSystemLogTakesNothing) {
    const QString socketPath = TestEnv::tempDir() + QStringLiteral("/log");
    StuckLogDaemon log(socketPath);
    ASSERT_TRUE(log.full());
    extraEnvironment_.insert(QStringLiteral("SORBANE_SYSTEM_LOG_SOCKET"), socketPath);
    // Two secrets in a settings file others may read: the program logs that it ignores each of them, so its log
    // has a line that gets in and one that waits on the daemon.
    const QString settingsFile = TestEnv::tempDir() + QStringLiteral("/no-settings.json");
    {
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"fileServerPassword": "unused", "dataApiPassword": "unused"})");
        file.close();
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther));
    }
    // The environment gives both passwords, so the start has no notice of unused ones to show before its download.
    extraEnvironment_.insert(QStringLiteral("SORBANE_DATA_API_PASSWORD"), Settings::get().dataApiPassword);
    service().delay("/Update50/sprt/Vehicles.mer", 60s);

    startProgram();
    ASSERT_TRUE(waitForRequest("/Update50/sprt/Vehicles.mer", 30s)) << process_.readAll().toStdString();
    ASSERT_EQ(::kill(pid_t(process_.processId()), SIGTERM), 0);

    // Not a speed check: before, the program waited on the log for ever.
    ASSERT_TRUE(process_.waitForFinished(10000)) << "still running after the signal";
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0) << process_.readAll().toStdString();
    // The program's first line reached the socket the setting names, so its second waited there.
    const std::vector<std::string> held = log.drain();
    const auto first = std::find_if(held.begin(), held.end(),
                                    [](const std::string& d) { return d.find("Ignoring ") != std::string::npos; });
    ASSERT_NE(first, held.end());
    EXPECT_NE(first->find("fileServerPassword"), std::string::npos) << *first;
}

} // namespace
