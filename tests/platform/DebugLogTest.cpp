// The debug log on the console's seam (which the program's seam uses too): standard error hears it only when
// asked, by the environment variable or by Qt's logging rules.
#include "platform/Ui.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QLoggingCategory>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// What the process writes to its standard error while `act` runs.
template <typename Act> QByteArray stderrOf(Act act) {
    const QString path = TestEnv::tempDir() + QStringLiteral("/stderr.txt");
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(QFile::encodeName(path).constData(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    EXPECT_GE(saved, 0);
    EXPECT_GE(file, 0);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    act();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DebugLog : public ::testing::Test {
protected:
    void TearDown() override {
        qunsetenv(Ui::kDebugStderrVariable);
        QLoggingCategory::setFilterRules(QString());
    }
};

struct StderrCase {
    const char* variable; // nullptr: not set
    const char* rules;    // Qt's logging rules
    bool onStderr;
};

TEST_F(DebugLog, ReachesStandardErrorOnlyWhenAskedFor) {
    const StderrCase cases[] = {
        {nullptr, "", false},
        {"", "", false},
        {"0", "", false},
        {"1", "", true},
        {"yes", "", true},
        {nullptr, "sorbane.debuglog.debug=true", true},
        {nullptr, "*.debug=true", true},
        {nullptr, "sorbane.debuglog.info=true", false},
        {"0", "sorbane.debuglog.debug=false", false},
        {"1", "sorbane.debuglog.debug=false", true},
    };
    for (const StderrCase& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " / " + c.rules);
        if (c.variable)
            qputenv(Ui::kDebugStderrVariable, c.variable);
        else
            qunsetenv(Ui::kDebugStderrVariable);
        QLoggingCategory::setFilterRules(QString::fromLatin1(c.rules));
        EXPECT_EQ(Ui::debugLogOnStderr(), c.onStderr);
        const QByteArray said =
            stderrOf([] { Ui::consoleSeam().debugLog(QStringLiteral("cvr1: 'Hood' cvr2: 'Door'")); });
        EXPECT_EQ(said, c.onStderr ? QByteArray("cvr1: 'Hood' cvr2: 'Door'\n") : QByteArray());
    }
}

// Text from outside neither splits a line on standard error nor reaches the terminal as control sequences: it is
// written in the system log's escaped form.
TEST_F(DebugLog, StandardErrorGetsTheLineEscaped) {
    qputenv(Ui::kDebugStderrVariable, "1");
    const QByteArray said = stderrOf([] {
        Ui::consoleSeam().debugLog(QString::fromUtf8("Tür\nFORGED\x1b[2J\\", 16) + QChar(0) + QStringLiteral("x"));
    });
    EXPECT_EQ(said, QByteArray("Tür\\x0aFORGED\\x1b[2J\\\\\\x00x\n"));
}

// Messages for the user are no debug log: without windows they still go to standard error.
TEST_F(DebugLog, MessagesWithoutWindowsStillGoToStandardError) {
    const QByteArray said = stderrOf([] { Ui::consoleSeam().messageBox(QStringLiteral("No Plotter Selected!")); });
    EXPECT_EQ(said, "No Plotter Selected!\n");
}

// The tests' own seam hears every line whatever standard error gets.
TEST_F(DebugLog, TheSeamInUseHearsEveryLine) {
    Ui::debugLog(QStringLiteral("one"));
    Ui::debugLogWithPath(QStringLiteral("two"));
    ASSERT_EQ(testUi().logLines.size(), 2);
    EXPECT_EQ(testUi().logLines[0], "one");
    EXPECT_TRUE(testUi().logLines[1].endsWith(": two"));
}

} // namespace
