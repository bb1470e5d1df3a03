// scripts/cupsd-private, the private scheduler of the tests, the demo and the benchmarks: "start" returns only once
// the scheduler accepts an administration request, so the lpadmin its caller runs next is never refused; a
// scheduler that never accepts is stopped and its log folder named.
#include "support/TestEnv.h"

#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program with the given folders put first on PATH and the environment's additions.
Outcome runWith(const QString& program, const QStringList& args, const QStringList& pathFirst = {},
                const QStringList& extraEnv = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("CUPS_SERVER");
    env.remove("SORBANE_CUPSD_WAIT");
    if (!pathFirst.isEmpty())
        env.insert("PATH", pathFirst.join(u':') + u':' + env.value("PATH"));
    for (const QString& assignment : extraEnv)
        env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, QStringLiteral("did not end within 120 s")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

QString script() {
    return TestEnv::sourceDir() + QStringLiteral("/scripts/cupsd-private");
}

QString realCupsd() {
    return QStandardPaths::findExecutable(QStringLiteral("cupsd"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// A folder holding only a program named cupsd with the given shell body, to put first on PATH.
QString fakeCupsdFolder(const QString& name, const QString& body) {
    const QString folder = TestEnv::tempDir() + u'/' + name;
    QDir().mkpath(folder);
    TestEnv::writeScript(name + QStringLiteral("/cupsd"), body);
    return folder;
}

// True while the process runs (a zombie counts as ended).
bool alive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && line.mid(end + 2, 1) != "Z";
}

// The scheduler's address from start's "CUPS_SERVER=..." line (the test's folders need no shell quoting).
QString serverFrom(const QString& out) {
    const QString line = out.trimmed();
    if (!line.startsWith(QStringLiteral("CUPS_SERVER=")) || line.contains(u'\n'))
        return {};
    return line.mid(int(sizeof("CUPS_SERVER=") - 1));
}

class CupsdPrivate : public ::testing::Test {
protected:
    void SetUp() override {
        if (realCupsd().isEmpty())
            GTEST_SKIP() << "cupsd is not installed";
    }
    // Stops every scheduler a case started, so none outlives it.
    void TearDown() override {
        for (const QString& dir : started_)
            runWith(script(), {QStringLiteral("stop"), dir});
    }
    QString newFolder() {
        const QString dir = TestEnv::tempDir() + QStringLiteral("/cups-%1").arg(started_.size());
        QDir().mkpath(dir);
        started_ << dir;
        return dir;
    }
    QStringList started_;
};

// An administration request sent the moment start returns is accepted: by the scheduler as it comes, several
// times over, and by one that opens its socket a second late (as on a loaded machine, where "lpstat -r" had said
// yes before it listened and lpadmin was refused with "Unable to connect to server").
TEST_F(CupsdPrivate, AcceptsAnAdministrationRequestAsSoonAsStartReturns) {
    const QString late = fakeCupsdFolder(QStringLiteral("late"), "sleep 1\nexec '" + realCupsd() + "' \"$@\"\n");
    const std::vector<QStringList> starts = {{}, {}, {late}};
    for (size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(starts[i].isEmpty() ? "cupsd as installed, start " + std::to_string(i + 1)
                                         : std::string("cupsd one second late"));
        const QString dir = newFolder();
        const Outcome started = runWith(script(), {QStringLiteral("start"), dir}, starts[i]);
        ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
        const QString server = serverFrom(started.out);
        ASSERT_FALSE(server.isEmpty()) << started.out.toStdString();

        const Outcome added = runWith(Settings::get().lpadminPath,
                                      {QStringLiteral("-p"), QStringLiteral("Q"), QStringLiteral("-E"),
                                       QStringLiteral("-v"), QStringLiteral("socket://127.0.0.1:9")},
                                      {}, {QStringLiteral("CUPS_SERVER=") + server});
        EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();

        QFile pidFile(dir + QStringLiteral("/cupsd.pid"));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        pidFile.close();
        EXPECT_EQ(runWith(script(), {QStringLiteral("stop"), dir}).exitCode, 0);
        EXPECT_FALSE(alive(pid));
    }
}

// "lpadmin" runs the request against the scheduler of the folder; with none running there it fails and says why.
TEST_F(CupsdPrivate, LpadminRunsTheRequestAgainstTheFoldersScheduler) {
    const QString dir = newFolder();
    const Outcome started = runWith(script(), {QStringLiteral("start"), dir});
    ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
    const Outcome added =
        runWith(script(), {QStringLiteral("lpadmin"), dir, QStringLiteral("-p"), QStringLiteral("Queue1"),
                           QStringLiteral("-v"), QStringLiteral("file:///dev/null")});
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_TRUE(added.out.isEmpty()) << added.out.toStdString();
    const Outcome listed = runWith(QStringLiteral("lpstat"), {QStringLiteral("-v")}, {},
                                   {QStringLiteral("CUPS_SERVER=") + serverFrom(started.out)});
    EXPECT_TRUE(listed.out.contains(QStringLiteral("Queue1"))) << listed.out.toStdString() << listed.err.toStdString();

    ASSERT_EQ(runWith(script(), {QStringLiteral("stop"), dir}).exitCode, 0);
    const Outcome refused =
        runWith(script(), {QStringLiteral("lpadmin"), dir, QStringLiteral("-x"), QStringLiteral("Queue1")}, {},
                {QStringLiteral("SORBANE_CUPSD_WAIT=1")});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_FALSE(refused.err.isEmpty());
}

// A scheduler that never accepts is given up after SORBANE_CUPSD_WAIT seconds, one that ends at start at once;
// either way start prints nothing for eval, names the log folder, passes on what cupsd said, and leaves no
// process behind.
struct NeverReady {
    const char* name;
    const char* body; // the fake cupsd; it writes its process id to the file named by $PID_FILE
    const char* said; // what start says on standard error
};

void PrintTo(const NeverReady& c, std::ostream* os) {
    *os << c.name;
}

class CupsdPrivateNeverReady : public CupsdPrivate, public ::testing::WithParamInterface<NeverReady> {};

TEST_P(CupsdPrivateNeverReady, StopsItAndSaysWhereItsLogIs) {
    const NeverReady& c = GetParam();
    const QString pidFile = TestEnv::tempDir() + QStringLiteral("/fake.pid");
    const QString fake = fakeCupsdFolder(QStringLiteral("fake"),
                                         QStringLiteral("echo $$ >'%1'\n").arg(pidFile) + QString::fromUtf8(c.body));
    const QString dir = newFolder();

    const Outcome started =
        runWith(script(), {QStringLiteral("start"), dir}, {fake}, {QStringLiteral("SORBANE_CUPSD_WAIT=1")});

    EXPECT_EQ(started.exitCode, 1);
    EXPECT_TRUE(started.out.isEmpty()) << started.out.toStdString();
    EXPECT_TRUE(started.err.contains(QString::fromUtf8(c.said))) << started.err.toStdString();
    EXPECT_TRUE(started.err.contains(dir + QStringLiteral("/log"))) << started.err.toStdString();
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    EXPECT_FALSE(alive(pid.readAll().trimmed().toLongLong()));
}

INSTANTIATE_TEST_SUITE_P(Start, CupsdPrivateNeverReady,
                         ::testing::Values(NeverReady{"NeverListens", "exec sleep 600\n", "did not accept lpadmin"},
                                           NeverReady{"EndsAtOnce", "echo 'cupsd: no such directive' >&2\nexit 1\n",
                                                      "cupsd: no such directive"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
