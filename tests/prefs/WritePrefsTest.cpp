// Writing the preferences file: its exact form, every member's rules, the legacy file, failures that must
// leave the previous file as it was, and a write killed part-way.
#include "PrefsTestUtil.h"
#include "data/App.h"
#include "data/Module1.h"
#include "support/QtPrint.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "prefs/Preferences.h"
#include "support/RecordingUi.h"
#include "support/WithoutFileOverride.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using namespace PrefsTest;

namespace {

// Checks what UTL_WritePrefs leaves on disk. The tests set the module globals, the current cutter
// and the Scale table, write, and look at the raw bytes or the parsed JSON, so the result does not
// depend on the reading code. Failures are provoked with folders and permissions, and the previous
// file, the folder's entries and the messages are compared afterwards. The last test starts this
// executable again as a child process; KilledWriter, registered before any test runs, does the
// child's write there and kills the process at the chosen stage.
const QString kWriteError = "Error writing prefences to file:  ";

// Fills in the name and the two USB numbers only. Which form the port takes is decided by
// CutterUtilities::CUPS, which each test sets itself.
std::shared_ptr<Cutter> usbCutter(const QString& name, qint64 vendor, qint64 product) {
    auto c = std::make_shared<Cutter>(QString(), QString());
    c->DeviceName = name;
    c->VendorID = vendor;
    c->ProductID = product;
    return c;
}

std::shared_ptr<Cutter> cupsCutter(const QString& name, const QString& queue) {
    auto c = std::make_shared<Cutter>(QString(), QString());
    c->DeviceName = name;
    c->QueName = queue;
    return c;
}

// Hidden and system entries are included, so a temporary file with a leading dot or a broken link
// shows up as well.
QStringList folderEntries() {
    return QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

using WriteFixture = Fixture;

} // namespace

TEST_F(WriteFixture, WritesEveryMemberInOrderAsOneCompactLine) {
    CutterUtilities::mycutter = usbCutter("Graphtec CE7000-60", 1111, 82);
    CutterUtilities::CUPS = false;
    Module1::Eula = "Accepted";
    // Late in the evening, so that a conversion to another time zone could show as a different
    // day.
    Module1::UpgradeCheck = QDateTime(QDate(2024, 3, 5), QTime(23, 30));
    Module1::CalibrationCheck = QDateTime(QDate(2024, 3, 1), QTime(8, 0));
    App::Astage = "2";
    ScaleTable::addRow("tint/a.plt", ".25", ".10");
    ScaleTable::addRow("tint/b.plt", "-.05", "");

    Module1::UTL_WritePrefs();

    // Compares the raw bytes, which makes the member order, the missing spaces and the missing
    // line end part of the check. The unset filter date appears as an empty text.
    EXPECT_EQ(readBytes(prefsFile()),
              R"({"PREF_CutterSelection":"Graphtec CE7000-60","PREF_CutterPort":"1111|82","PREF_Advanced":"Simple",)"
              R"("EulaAccepted":"Accepted","UpgradeCheck":"2024-03-05","FilterCheck":"","CalibrationCheck":)"
              R"("2024-03-01","AllowedStage":"2","Scaling":{"tint/a.plt":{"X":".25","Y":".10"},"tint/b.plt":)"
              R"({"X":"-.05","Y":""}}})");
    EXPECT_EQ(Module1::setting, "Simple");
    // The write also fills the list in memory from the table's two rows.
    ASSERT_EQ(Module1::ScaledPaths.size(), 2u);
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join('|').toStdString();
}

TEST_F(WriteFixture, PortTakesTheFormOfHowTheCutterIsReached) {
    struct Case {
        const char* name;
        std::shared_ptr<Cutter> cutter;
        bool cups;
        const char* selection; // nullptr: no member
        const char* port;
    };
    // Without a cutter the selection is absent but the port is still written, as an empty text. A
    // queue name is not escaped: "a|b" simply gives "CUPS|a|b".
    const std::vector<Case> cases{
        {"no cutter", nullptr, true, nullptr, ""},
        {"USB ids in decimal", usbCutter("Roland GS-24", 1851, 7), false, "Roland GS-24", "1851|7"},
        {"the module flag decides, not the cutter's own", usbCutter("Roland GS-24", 1851, 7), false, "Roland GS-24",
         "1851|7"},
        {"CUPS queue", cupsCutter("Summa D60", "Summa_D60"), true, "Summa D60", "CUPS|Summa_D60"},
        {"CUPS without a queue name", cupsCutter("Summa D60", ""), true, "Summa D60", "CUPS|"},
        {"a queue name holding |", cupsCutter("Summa D60", "a|b"), true, "Summa D60", "CUPS|a|b"},
        {"a cutter without a name", usbCutter("", 1, 2), false, "", "1|2"},
    };
    // Index 2 is the row about the module flag, so that row has to stay third. Its cutter claims
    // CUPS while the module flag is false, and the port must still be "1851|7".
    cases[2].cutter->CUPS = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutterUtilities::mycutter = c.cutter;
        CutterUtilities::CUPS = c.cups;
        Module1::UTL_WritePrefs();
        const Json j = fileJson();
        if (c.selection)
            EXPECT_EQ(j.value("PREF_CutterSelection", "<missing>"), c.selection);
        else
            EXPECT_FALSE(j.contains("PREF_CutterSelection"));
        EXPECT_EQ(j.value("PREF_CutterPort", "<missing>"), c.port);
    }
}

TEST_F(WriteFixture, ModeWordFollowsTheModeNumber) {
    struct Case {
        int advanced;
        const char* before;
        const char* written;
    };
    // 0 gives Simple and 1 gives Advanced, whatever the word was before. Another number, such as
    // 2, keeps the previous word, even an empty one.
    for (const Case& c : {Case{0, "Advanced", "Simple"}, Case{1, "Simple", "Advanced"}, Case{1, "", "Advanced"},
                          Case{2, "Advanced", "Advanced"}, Case{2, "", ""}}) {
        SCOPED_TRACE(std::to_string(c.advanced) + " " + c.before);
        Module1::Advanced = c.advanced;
        Module1::setting = c.before;
        Module1::UTL_WritePrefs();
        EXPECT_EQ(fileJson().value("PREF_Advanced", "<missing>"), c.written);
        EXPECT_EQ(Module1::setting, c.written);
    }
}

TEST_F(WriteFixture, StageIsStoredOnlyWhenItIsNotTheDefault) {
    struct Case {
        const char* stage;
        const char* written; // nullptr: no member
    };
    // "3" is the stage that a read assumes when the member is missing, so leaving it out loses
    // nothing. An empty stage is left out as well.
    for (const Case& c : {Case{"3", nullptr}, Case{"", nullptr}, Case{"2", "2"}, Case{"beta", "beta"}}) {
        SCOPED_TRACE(c.stage);
        App::Astage = c.stage;
        Module1::UTL_WritePrefs();
        const Json j = fileJson();
        if (c.written)
            EXPECT_EQ(j.value("AllowedStage", "<missing>"), c.written);
        else
            EXPECT_FALSE(j.contains("AllowedStage"));
    }
}

TEST_F(WriteFixture, UnsetDatesAreEmptyTexts) {
    Module1::UTL_WritePrefs();
    const Json j = fileJson();
    // The members are present with empty texts; a missing one would give "<missing>" here.
    for (const char* key : {"UpgradeCheck", "FilterCheck", "CalibrationCheck"})
        EXPECT_EQ(j.value(key, "<missing>"), "") << key;
    EXPECT_EQ(j.value("EulaAccepted", "<missing>"), "");
}

TEST_F(WriteFixture, ScalesComeFromTheTableNotFromTheListInMemory) {
    // This entry exists only in memory. The write goes by the empty table, so no Scaling member
    // appears and the list is emptied too.
    Module1::ScaledPaths.push_back(Scale{0, {}, "gone.plt", {}, ".5", ".5"});
    Module1::UTL_WritePrefs();
    EXPECT_FALSE(fileJson().contains("Scaling"));
    EXPECT_TRUE(Module1::ScaledPaths.empty());

    // A row with the path "Nil" is left out of the file, while an empty X in a real row is kept.
    ScaleTable::addRow("Nil", ".1", ".1");
    ScaleTable::addRow("kept.plt", "", ".45");
    Module1::UTL_WritePrefs();
    EXPECT_EQ(fileJson()["Scaling"].dump(), R"({"kept.plt":{"X":"","Y":".45"}})");
}

TEST_F(WriteFixture, TheLegacyFileGoesOnlyOnceTheNewFileIsInPlace) {
    writeBytes(legacyFile(), R"({"EulaAccepted":"Accepted"})");
    // The current file holds an outdated empty answer, so finding "Accepted" later proves that it
    // was replaced and not merely left there.
    writeBytes(prefsFile(), R"({"EulaAccepted":""})");
    Module1::Eula = "Accepted";
    Module1::UTL_WritePrefs();
    EXPECT_FALSE(QFileInfo::exists(legacyFile()));
    EXPECT_EQ(fileJson().value("EulaAccepted", "<missing>"), "Accepted");

    // A write that fails keeps the legacy file, which still holds the user's settings.
    writeBytes(legacyFile(), R"({"EulaAccepted":"Accepted"})");
    // A folder in the file's place makes the next write fail.
    ASSERT_TRUE(QFile::remove(prefsFile()));
    ASSERT_TRUE(QDir().mkdir(prefsFile()));
    Module1::UTL_WritePrefs();
    EXPECT_EQ(readBytes(legacyFile()), R"({"EulaAccepted":"Accepted"})");
    ASSERT_FALSE(testUi().messages.isEmpty());
    EXPECT_TRUE(testUi().messages.back().startsWith(kWriteError)) << testUi().messages.back().toStdString();
}

TEST_F(WriteFixture, AFailedWriteIsReportedAndLeavesThePreviousFileAsItWas) {
    const QByteArray old = R"({"PREF_CutterPort":"","EulaAccepted":"Accepted"})";
    // One way to make a write fail. The obstacle is built first, the write runs twice against it,
    // and only then is it cleared.
    struct Case {
        const char* name;
        std::function<void()> obstruct; // run before the write
        std::function<void()> clear;    // run after it
        bool oldFileStays;
        QString message; // empty: the write error with its reason
    };
    const std::vector<Case> cases{
        {"a folder in the file's place",
         [] {
             ASSERT_TRUE(QDir().mkpath(prefsFile()));
             writeBytes(prefsFile() + "/inside", "x");
         },
         [] { ASSERT_TRUE(QDir(prefsFile()).removeRecursively()); }, false, QString()},
        {"a read-only folder",
         [&] {
             writeBytes(prefsFile(), old);
             QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner);
         },
         [] { QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }, true,
         "The data folder " + QDir::toNativeSeparators(folder()) +
             " cannot be written to, so the program cannot keep its tables and preferences there."},
    };
    // Differs from the answer in the old file, so a write that got through would change the bytes.
    Module1::Eula = "Declined";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testUi().messages.clear();
        c.obstruct();
        // Taken once the obstacle is in place, so any difference afterwards comes from the write
        // itself.
        const QStringList before = folderEntries();
        {
            // Root could write to the read-only folder regardless of its mode. The block ends
            // before the obstacle is cleared.
            WithoutFileOverride asAnOrdinaryUser;
            Module1::UTL_WritePrefs();
        }
        ASSERT_EQ(testUi().messages.size(), 1) << testUi().messages.join('|').toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(testUi().messages[0].startsWith(kWriteError)) << testUi().messages[0].toStdString();
            EXPECT_GT(testUi().messages[0].size(), kWriteError.size()); // the reason follows
        } else {
            EXPECT_EQ(testUi().messages[0], c.message);
        }
        EXPECT_EQ(folderEntries(), before); // no temporary file left behind
        if (c.oldFileStays) {
            EXPECT_EQ(readBytes(prefsFile()), old);
        }
        // The same fault again is only logged: one box for it.
        {
            WithoutFileOverride asAnOrdinaryUser;
            Module1::UTL_WritePrefs();
        }
        // Still the one message of the first attempt, although the write has failed twice.
        EXPECT_EQ(testUi().messages.size(), 1) << testUi().messages.join('|').toStdString();
        c.clear();
        // A write that succeeds again makes the next fault worth telling.
        Module1::UTL_WritePrefs();
        // Removes what the successful write created, so the next case can put its own file or
        // folder there.
        QFile::remove(prefsFile());
    }
}

TEST_F(WriteFixture, AMissingDataFolderIsReportedAndNotCreated) {
    // With the whole folder gone, the write must not quietly create a new one and go on with empty
    // tables.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    Module1::UTL_WritePrefs();
    ASSERT_FALSE(testUi().messages.isEmpty());
    EXPECT_EQ(testUi().messages.back(), "The data folder " + QDir::toNativeSeparators(folder()) +
                                            " cannot be written to, so the program cannot keep its tables and "
                                            "preferences there.");
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(WriteFixture, ALinkInTheFilesPlaceIsFollowed) {
    const QString target = QDir(folder()).filePath("elsewhere.json");
    writeBytes(target, "{}");
    ASSERT_TRUE(QFile::link(target, prefsFile()));
    Module1::Eula = "Accepted";
    Module1::UTL_WritePrefs();
    // Replacing the file by renaming a new one over this path would turn the link into an ordinary
    // file. The link must stay and its target must get the content.
    EXPECT_TRUE(QFileInfo(prefsFile()).isSymLink());
    EXPECT_EQ(fileJson(target).value("EulaAccepted", "<missing>"), "Accepted");
}

// --- A write killed part-way ---------------------------------------------------------------------------------
//
// The test runs its own executable again as a child that writes the preferences and kills itself at a chosen
// point of the write (SIGKILL: no clean-up of any kind runs). The child's part runs before any test does.

namespace {

// Only the parent test below sets this variable, and only for its child. In a normal run it is
// empty and the environment does nothing.
const char* const kKillAt = "SORBANE_PREFS_KILL_AT";

// Sends messages and log lines to the error stream, which the parent forwards, so the child's
// trouble appears in the test output. Questions get Cancel and dialogs return 0 at once, so the
// child does not wait for a user.
class StderrUi : public Ui::Seam {
    void messageBox(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    Ui::Answer ask(const Ui::Question&) override { return Ui::Answer::Cancel; }
    int runModal(QDialog&) override { return 0; }
    void debugLog(const QString& line) override { std::fprintf(stderr, "log: %s\n", qPrintable(line)); }
};

// Google Test sets up its environments before the first test, so in the child the write and the
// kill happen here and the test named in the filter is not reached.
class KilledWriter : public ::testing::Environment {
public:
    void SetUp() override {
        const QByteArray stage = qgetenv(kKillAt);
        if (stage.isEmpty())
            return;
        // Static, because the seam keeps a pointer to it after this block of setup has begun using
        // it.
        static StderrUi ui;
        Seams::active().ui = &ui;
        Settings::reload();
        // The parent wrote "Declined" and Simple, so the answer and the mode tell the two files
        // apart.
        Module1::Eula = "Accepted";
        Module1::Advanced = 1;
        int pieces = 0;
        Seams::active().prefsWriteObserver = [&](SafeFile::Stage s) {
            // The counter goes up only in the "piece" run and only for finished pieces, because &&
            // stops before it otherwise. The kill comes right after the second piece, with the new
            // content still incomplete.
            const bool now = (stage == "piece" && s == SafeFile::Stage::PieceWritten && ++pieces == 2) ||
                             (stage == "written" && s == SafeFile::Stage::AllWritten) ||
                             (stage == "replaced" && s == SafeFile::Stage::Replaced);
            if (now)
                std::raise(SIGKILL);
        };
        Module1::UTL_WritePrefs();
        // Ends the process before any test can start; otherwise the child would run the parent's
        // test and start children of its own. The parent sees a normal exit and reports that the
        // kill did not happen.
        std::_Exit(0); // the write ran to its end without being killed
    }
};
// Google Test takes ownership of the object, so nothing here deletes it. The variable exists only
// so that the registration runs during static initialisation, before main.
[[maybe_unused]] ::testing::Environment* const g_killedWriter = ::testing::AddGlobalTestEnvironment(new KilledWriter);

} // namespace

TEST_F(WriteFixture, AWriteKilledPartWayLeavesTheOldFileOrTheNewOneNeverAMix) {
    // Enough stored scales that the file takes several pieces.
    QStringList paths;
    for (int i = 0; i < 120; ++i)
        paths << QString("tint/Vehicle %1/a template with a rather long descriptive path: rear quarter window %1.plt")
                     .arg(i);
    ScaleTable::addRows(paths, ".25", "-.10");
    App::db.reset();
    Module1::Eula = "Declined";
    Module1::UTL_WritePrefs();
    const QByteArray old = readBytes(prefsFile());
    // More than 12288 bytes: with pieces of up to 4096 bytes that makes at least four, so the kill
    // after the second one falls well inside the write.
    ASSERT_GT(old.size(), 3 * 4096);

    struct Case {
        const char* stage;
        bool replaced;
    };
    // "replaced" has to come last, because it puts the new file in place and the two before it
    // compare with the old bytes.
    for (const Case& c : {Case{"piece", false}, Case{"written", false}, Case{"replaced", true}}) {
        SCOPED_TRACE(c.stage);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kKillAt, c.stage);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The filter must match this test's name. If it selects no test, Google Test skips the
        // environments too, and the child would end without writing.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=WriteFixture.AWriteKilledPartWayLeavesTheOldFileOrTheNewOneNeverAMix"});
        ASSERT_TRUE(child.waitForFinished(60000));
        // Death by a signal counts as a crash exit, while the child's own _Exit(0) counts as a
        // normal one.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child was not killed";

        const QByteArray now = readBytes(prefsFile());
        if (!c.replaced) {
            EXPECT_EQ(now, old);
        } else {
            const Json j = fileJson();
            EXPECT_EQ(j.value("EulaAccepted", "<missing>"), "Accepted");
            EXPECT_EQ(j.value("PREF_Advanced", "<missing>"), "Advanced");
            EXPECT_EQ(j["Scaling"].size(), 120u);
        }
        // What the next start reads is whole: all of the old settings or all of the new.
        Module1::Eula.clear();
        Module1::UTL_ReadPrefs();
        EXPECT_EQ(Module1::Eula, c.replaced ? "Accepted" : "Declined");
        // Both files were written from the same table, so 120 scales are expected whichever of
        // them is read.
        EXPECT_EQ(Module1::ScaledPaths.size(), 120u);
        EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join('|').toStdString();
    }
}
