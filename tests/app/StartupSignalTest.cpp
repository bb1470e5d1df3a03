// The program as a process against the stand-in: Ctrl-C or SIGTERM while start-up waits (on the vehicle download,
// or in a start-up message box), or while it imports a long vehicle list, ends it promptly and in order.
#include "platform/Settings.h"
#include "support/FakeServiceFixture.h"
#include "support/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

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

} // namespace
