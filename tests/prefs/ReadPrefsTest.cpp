// Reading the preferences file: which file, what each key does, and damaged files of every kind, none of which
// may stop the start or lose the values that are still sound.
#include "platform/Seams.h"
#include "PrefsTestUtil.h"
#include "data/App.h"
#include "data/Module1.h"
#include "support/QtPrint.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "prefs/Preferences.h"
#include "support/FakeCutterTransport.h"
#include "support/FakeWindowHost.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"
#include "support/WithoutFileOverride.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace PrefsTest;

namespace {

// Checks how the stored preferences become program state: the mode, the EULA answer, the check
// dates, the stage, the scales and the current cutter. A typical test puts known values into the
// module globals, writes bytes to the file, calls UTL_ReadPrefs and compares the globals, the
// Scale table and the messages recorded by the test UI. That state is global, so loops over cases
// set it again and empty the table in each round where leftovers would matter. Damaged content is
// read as far as it is sound and without a message, while a file that cannot be read gives one
// message.
const QString kReadError = "Error reading prefences to file:  ";

// Stored dates carry no time of day and come back as the start of the day, so comparisons need
// exactly that moment. startOfDay also copes with days on which the clock change skips midnight.
QDateTime midnight(int y, int m, int d) {
    return QDate(y, m, d).startOfDay();
}

// Adds a fake USB cutter to the shared fixture. A read that opens a stored USB cutter raises the
// fake's connects counter, which the cutter tests compare.
class ReadFixture : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        usb_ = installFakeUsbCutter();
    }
    // Writes the file and reads it as the main window's start does.
    void read(const QByteArray& text) {
        writeBytes(prefsFile(), text);
        Module1::UTL_ReadPrefs();
    }
    std::shared_ptr<FakeUsbCutter> usb_;
};

// A state that no file of the tests holds, to see what a read leaves alone.
void setKnownState() {
    // Neither this word nor the mode number 7 is something a read of the mode produces, which is
    // Simple with 0 or Advanced with 1. An unwanted write therefore shows.
    Module1::setting = "Before";
    Module1::Advanced = 7;
    Module1::Eula = "Before";
    // Three different days, so that a date landing in the wrong field is noticed.
    Module1::UpgradeCheck = midnight(2020, 1, 1);
    Module1::FilterCheck = midnight(2020, 1, 2);
    Module1::CalibrationCheck = midnight(2020, 1, 3);
    App::Astage = "Before";
}

// The stage is left out because a read without an AllowedStage member still sets it to "3".
// Callers that care about the stage check it separately.
void expectKnownStateUntouched() {
    EXPECT_EQ(Module1::setting, "Before");
    EXPECT_EQ(Module1::Advanced, 7);
    EXPECT_EQ(Module1::Eula, "Before");
    EXPECT_EQ(Module1::UpgradeCheck, midnight(2020, 1, 1));
    EXPECT_EQ(Module1::FilterCheck, midnight(2020, 1, 2));
    EXPECT_EQ(Module1::CalibrationCheck, midnight(2020, 1, 3));
}

} // namespace

TEST_F(ReadFixture, WithoutAFileOnlyTheStageChanges) {
    ScaleTable::addRow("kept.plt", ".1", "");
    setKnownState();
    Module1::UTL_ReadPrefs();
    expectKnownStateUntouched();
    EXPECT_EQ(App::Astage, "3");
    EXPECT_EQ(CutterUtilities::mycutter, nullptr);
    EXPECT_TRUE(Module1::ScaledPaths.empty());
    // Rows are given as path=X/Y, so this one has an empty Y. The row survives because there is no
    // stored Scaling object to replace the table with.
    EXPECT_EQ(ScaleTable::rows(), QStringList{"kept.plt=.1/"});
    EXPECT_TRUE(testUi().messages.isEmpty());
    // A missing file still counts as a completed read.
    EXPECT_TRUE(Preferences::wereRead());
    EXPECT_FALSE(QFileInfo::exists(prefsFile())); // reading creates nothing
}

TEST_F(ReadFixture, TheLegacyFileIsReadWhileItExistsAndIsKept) {
    writeBytes(legacyFile(), R"({"EulaAccepted":"Legacy"})");
    // Both files now exist with different answers, so the result tells which one was used: the old
    // name wins.
    read(R"({"EulaAccepted":"Current"})");
    EXPECT_EQ(Module1::Eula, "Legacy");
    EXPECT_TRUE(QFileInfo::exists(legacyFile()));
    EXPECT_TRUE(QFileInfo::exists(prefsFile()));

    // A folder under the old name is no file and hides nothing.
    ASSERT_TRUE(QFile::remove(legacyFile()));
    // Something exists under the old name again, but it is a folder. A plain test for existence
    // would pick it and miss the current file.
    ASSERT_TRUE(QDir().mkdir(legacyFile()));
    Module1::UTL_ReadPrefs();
    EXPECT_EQ(Module1::Eula, "Current");
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST_F(ReadFixture, EachKeySetsItsStateAndAnEmptyValueHasItsOwnMeaning) {
    struct Case {
        const char* text;
        std::function<void()> check;
    };
    // Each check runs after setKnownState, so a "Before" or a 2020 date in it means that the key
    // was ignored. Empty texts differ by key: an empty mode gives Simple, an empty EULA answer is
    // stored as empty, an empty date leaves the old date and an empty stage gives "3".
    const std::vector<Case> cases{
        {R"({"PREF_Advanced":"Advanced"})",
         [] {
             EXPECT_EQ(Module1::Advanced, 1);
             EXPECT_EQ(Module1::setting, "Advanced");
         }},
        {R"({"PREF_Advanced":"advanced"})", [] { EXPECT_EQ(Module1::Advanced, 1); }},
        {R"({"PREF_Advanced":"Simple"})",
         [] {
             EXPECT_EQ(Module1::Advanced, 0);
             EXPECT_EQ(Module1::setting, "Simple");
         }},
        {R"({"PREF_Advanced":""})",
         [] {
             EXPECT_EQ(Module1::Advanced, 0);
             EXPECT_EQ(Module1::setting, "Simple");
         }},
        {R"({"PREF_Advanced":"Expert"})", [] { EXPECT_EQ(Module1::setting, "Simple"); }},
        {R"({"EulaAccepted":"Declined"})", [] { EXPECT_EQ(Module1::Eula, "Declined"); }},
        {R"({"EulaAccepted":""})", [] { EXPECT_EQ(Module1::Eula, ""); }},
        {R"({"UpgradeCheck":"2024-03-05","FilterCheck":"2024-01-31","CalibrationCheck":"2023-12-24"})",
         [] {
             EXPECT_EQ(Module1::UpgradeCheck, midnight(2024, 3, 5));
             EXPECT_EQ(Module1::FilterCheck, midnight(2024, 1, 31));
             EXPECT_EQ(Module1::CalibrationCheck, midnight(2023, 12, 24));
         }},
        {R"({"UpgradeCheck":"","FilterCheck":"","CalibrationCheck":""})",
         [] { EXPECT_EQ(Module1::UpgradeCheck, midnight(2020, 1, 1)); }},
        {R"({"UpgradeCheck":"2024-06-15","FilterCheck":"2024-06-16","CalibrationCheck":"2031-01-01"})",
         [] {
             // The fixture's clock stands at noon on 15 June 2024. Midnight of that day has passed
             // and is accepted, while the 16th still lies ahead and is dropped.
             EXPECT_EQ(Module1::UpgradeCheck, midnight(2024, 6, 15)) << "today counts";
             EXPECT_EQ(Module1::FilterCheck, midnight(2020, 1, 2)) << "a date from the future is ignored";
             EXPECT_EQ(Module1::CalibrationCheck, midnight(2020, 1, 3));
         }},
        {R"({"AllowedStage":"1"})", [] { EXPECT_EQ(App::Astage, "1"); }},
        {R"({"AllowedStage":"beta"})", [] { EXPECT_EQ(App::Astage, "beta"); }},
        {R"({"AllowedStage":""})", [] { EXPECT_EQ(App::Astage, "3"); }},
        {R"({"eulaaccepted":"Accepted"})", [] { EXPECT_EQ(Module1::Eula, "Accepted"); }},
        // A key counts only as a member of the object, not as words in a value or in a nested name.
        {R"({"Note":"PREF_Advanced EulaAccepted UpgradeCheck AllowedStage Scaling"})",
         [] {
             expectKnownStateUntouched();
             EXPECT_EQ(App::Astage, "3");
             EXPECT_EQ(ScaleTable::rows(), QStringList{"before.plt=.5/.5"});
         }},
        {R"({"Scaling":{"EulaAccepted":{"X":".1","Y":""}}})",
         [] {
             // Here EulaAccepted is the path of a scale, so it becomes a row in the table and
             // leaves the EULA answer alone.
             EXPECT_EQ(Module1::Eula, "Before");
             EXPECT_EQ(ScaleTable::rows(), QStringList{"EulaAccepted=.1/"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Added again in each round, because the table is emptied at the end of the loop. It shows
        // whether a read replaced the table or left it.
        ScaleTable::addRow("before.plt", ".5", ".5");
        setKnownState();
        read(c.text);
        c.check();
        EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join('|').toStdString();
        ASSERT_TRUE(App::dbconnect());
        App::db->ExecuteSQL("DELETE FROM Scale");
    }
}

TEST_F(ReadFixture, StoredScalesReplaceTheTableAndFillTheList) {
    ScaleTable::addRow("old.plt", ".5", ".5");
    // p1 and P1 differ only in letter case, and p2 has no Y. The table gets three rows, with p2's
    // missing Y as an empty text.
    read(R"({"Scaling":{"p1":{"X":".25","Y":".10"},"p2":{"X":"-.05"},"P1":{"X":".50","Y":""}}})");
    // The table's key is exact; the list holds a path once, letter case ignored.
    EXPECT_EQ(ScaleTable::rows(), (QStringList{"p1=.25/.10", "p2=-.05/", "P1=.50/"}));
    // P1 is taken as the path p1 that is already listed, and the first one stays: X is ".25" and
    // not ".50".
    ASSERT_EQ(Module1::ScaledPaths.size(), 2u);
    EXPECT_EQ(Module1::ScaledPaths[0].Path, "p1");
    EXPECT_EQ(Module1::ScaledPaths[0].X, ".25");
    EXPECT_EQ(Module1::ScaledPaths[0].Y, ".10");
    EXPECT_EQ(Module1::ScaledPaths[1].Path, "p2");
    EXPECT_EQ(Module1::ScaledPaths[1].Y, "");

    // An empty object is a sound value and clears the table and the list, unlike a missing Scaling
    // member, which leaves the table as it is.
    read(R"({"Scaling":{}})");
    EXPECT_TRUE(ScaleTable::rows().isEmpty());
    EXPECT_TRUE(Module1::ScaledPaths.empty());
}

TEST_F(ReadFixture, TheStoredCutterBecomesTheCurrentOne) {
    struct Case {
        const char* port;
        bool cups;
        const char* queue;
        qint64 vendor;
        qint64 product;
        int usbConnects;
    };
    // The part before the first bar decides. CUPS in either letter case makes the second part a
    // queue name; otherwise the two parts are the vendor and product numbers. A third part is
    // ignored, so "1111|82|9" still gives 1111 and 82.
    for (const Case& c :
         {Case{"1111|82", false, "", 1111, 82, 1}, Case{"CUPS|Summa_D60", true, "Summa_D60", 0, 0, 0},
          Case{"cups|Summa_D60", true, "Summa_D60", 0, 0, 0}, Case{"CUPS|Summa_D60|extra", true, "Summa_D60", 0, 0, 0},
          Case{"CUPS|", true, "", 0, 0, 0}, Case{"1111|82|9", false, "", 1111, 82, 1}}) {
        SCOPED_TRACE(c.port);
        const auto previous = std::make_shared<Cutter>(QString(), QString());
        CutterUtilities::mycutter = previous;
        // Starts as the opposite of the expected value, so the read has to set the flag in each
        // case.
        CutterUtilities::CUPS = !c.cups;
        // The counter runs on over all rounds, so only the difference belongs to this one.
        const int connectsBefore = usb_->connects;
        read(QByteArray(R"({"PREF_CutterSelection":"My Cutter","PREF_CutterPort":")") + c.port + R"("})");
        ASSERT_NE(CutterUtilities::mycutter, nullptr);
        EXPECT_NE(CutterUtilities::mycutter, previous);
        EXPECT_EQ(CutterUtilities::mycutter->DeviceName, "My Cutter");
        EXPECT_EQ(CutterUtilities::CUPS, c.cups);
        EXPECT_EQ(CutterUtilities::mycutter->QueName, c.queue);
        EXPECT_EQ(CutterUtilities::mycutter->VendorID, c.vendor);
        EXPECT_EQ(CutterUtilities::mycutter->ProductID, c.product);
        EXPECT_EQ(usb_->connects - connectsBefore, c.usbConnects) << "a USB cutter is opened at once, a queue never";
    }
}

TEST_F(ReadFixture, WithoutANameAndAPortTheCurrentCutterStays) {
    // Each text lacks something the cutter needs: a name, a port, the bar between the two numbers,
    // or a port that is a text at all.
    for (const char* text :
         {R"({"PREF_CutterSelection":"","PREF_CutterPort":"1111|82"})", R"({"PREF_CutterPort":"1111|82"})",
          R"({"PREF_CutterSelection":"My Cutter"})", R"({"PREF_CutterSelection":"My Cutter","PREF_CutterPort":""})",
          R"({"PREF_CutterSelection":"My Cutter","PREF_CutterPort":"1111"})",
          R"({"PREF_CutterSelection":"My Cutter","PREF_CutterPort":["CUPS","Q"]})"}) {
        SCOPED_TRACE(text);
        const auto previous = std::make_shared<Cutter>(QString(), QString());
        CutterUtilities::mycutter = previous;
        // A port of "1111|82" taken as a USB cutter would turn this flag off, so a half-applied
        // selection shows here even if the cutter object stays.
        CutterUtilities::CUPS = true;
        read(text);
        EXPECT_EQ(CutterUtilities::mycutter, previous);
        EXPECT_TRUE(CutterUtilities::CUPS);
    }
    EXPECT_EQ(usb_->connects, 0);
}

TEST_F(ReadFixture, TheModeGoesThroughTheMainWindowsSwitch) {
    QStringList leaving;
    FakeWindowHost window;
    window.modeSwitch = [&](const QString& word) {
        leaving << word + " from " + Module1::setting;
        Module1::Advanced = word == "Advanced" ? 0 : 1;
    };
    read(R"({"PREF_Advanced":"Advanced"})");
    read(R"({"PREF_Advanced":"Something"})");
    EXPECT_EQ(leaving, (QStringList{"Simple from Advanced", "Advanced from Simple"}));
}

TEST_F(ReadFixture, DamagedFilesGiveWhatIsSoundOfThemAndNeverStopTheStart) {
    // 7919 is odd, so each run of 256 steps yields each byte value once; the 4096 bytes hold all
    // of them sixteen times, zero bytes included.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919) % 256));
    struct Case {
        const char* name;
        QByteArray text;
        std::function<void()> check; // besides: no message, nothing raised, the file left as it was
    };
    // Members that are complete before the damage count, and the one that is cut or unsound is
    // dropped on its own. A cut Scaling object is dropped as a whole, because a partial one would
    // delete scales from the table. The deep nesting follows a sound member, which must survive
    // 200000 open brackets.
    const std::vector<Case> cases{
        {"empty", "",
         [] {
             expectKnownStateUntouched();
             EXPECT_EQ(App::Astage, "3");
         }},
        {"white space only", " \r\n\t\n", [] { expectKnownStateUntouched(); }},
        {"truncated in a value", R"({"EulaAccepted":"Accepted","AllowedStage":"2","PREF_Advanced":"Adv)",
         [] {
             EXPECT_EQ(Module1::Eula, "Accepted");
             EXPECT_EQ(App::Astage, "2");
             EXPECT_EQ(Module1::setting, "Before");
         }},
        {"truncated after a name", R"({"EulaAccepted":"Accepted","PREF_Advanced")",
         [] { EXPECT_EQ(Module1::Eula, "Accepted"); }},
        {"truncated inside the scales", R"({"EulaAccepted":"Accepted","Scaling":{"p1":{"X":".25","Y":""},"p2":{"X")",
         [] {
             EXPECT_EQ(Module1::Eula, "Accepted");
             EXPECT_EQ(ScaleTable::rows(), QStringList{"before.plt=.5/.5"})
                 << "half the scales must not replace the table";
         }},
        {"values of the wrong type",
         R"({"PREF_Advanced":["Advanced"],"EulaAccepted":null,"AllowedStage":2,"UpgradeCheck":true,)"
         R"("FilterCheck":"2024-02-30","CalibrationCheck":"yesterday","Scaling":"No Scaling Saved",)"
         R"("PREF_CutterSelection":{"a":1},"PREF_CutterPort":"1|2"})",
         [] {
             // A number is taken as its text where a text is expected, so a stage of 2 becomes
             // "2". Null, true, arrays and objects are ignored, and so is a date that does not
             // exist, such as 30 February.
             expectKnownStateUntouched();
             EXPECT_EQ(App::Astage, "2");
             EXPECT_EQ(CutterUtilities::mycutter, nullptr);
             EXPECT_EQ(ScaleTable::rows(), QStringList{"before.plt=.5/.5"});
         }},
        {"scale entries of the wrong type", R"({"Scaling":{"p1":".25","p2":{"X":0.25,"Y":[1]},"p3":{"X":".1"}}})",
         [] {
             // Bad entries do not spoil the object around them. p1 is no object and is skipped, p2
             // keeps the number as "0.25" and gets an empty Y for the array, and the old row is
             // replaced.
             EXPECT_EQ(ScaleTable::rows(), (QStringList{"p2=0.25/", "p3=.1/"}));
         }},
        {"not JSON", "PREF_Advanced=Advanced\nEulaAccepted=Accepted\n", [] { expectKnownStateUntouched(); }},
        {"an array", R"(["EulaAccepted","Accepted","PREF_Advanced","Advanced"])", [] { expectKnownStateUntouched(); }},
        {"a bare text", R"("EulaAccepted")", [] { expectKnownStateUntouched(); }},
        {"binary", binary, [] { expectKnownStateUntouched(); }},
        {"bytes that are not UTF-8 in a value", "{\"AllowedStage\":\"2\",\"EulaAccepted\":\"Acc\xff\xfe\"}",
         [] {
             // Only the member with the broken bytes is lost; the stage before it is kept.
             EXPECT_EQ(App::Astage, "2");
             EXPECT_EQ(Module1::Eula, "Before");
         }},
        {"a byte-order mark", "\xEF\xBB\xBF{\"EulaAccepted\":\"Accepted\"}",
         [] { EXPECT_EQ(Module1::Eula, "Accepted"); }},
        {"text after the object", R"({"EulaAccepted":"Accepted"} and more)",
         [] { EXPECT_EQ(Module1::Eula, "Accepted"); }},
        {"nested far too deep", R"({"EulaAccepted":"Accepted","x":)" + QByteArray(200000, '['),
         [] { EXPECT_EQ(Module1::Eula, "Accepted"); }},
        {"a repeated member", R"({"EulaAccepted":"Declined","EulaAccepted":"Accepted"})",
         [] { EXPECT_EQ(Module1::Eula, "Accepted"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScaleTable::addRow("before.plt", ".5", ".5");
        setKnownState();
        // The case with values of the wrong type expects no cutter at all, so none may be left
        // from elsewhere.
        CutterUtilities::mycutter.reset();
        EXPECT_NO_THROW(read(c.text));
        c.check();
        EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join('|').toStdString();
        EXPECT_EQ(readBytes(prefsFile()), c.text) << "reading changes no file";
        ASSERT_TRUE(App::dbconnect());
        App::db->ExecuteSQL("DELETE FROM Scale");
    }
}

TEST_F(ReadFixture, ADamagedFileIsLoggedWithWhatWasKept) {
    read(R"({"EulaAccepted":"Accepted","PREF_Advanced":"Adv)");
    // Damage raises no message box, so the log line is the only trace of it.
    ASSERT_FALSE(testUi().logLines.isEmpty());
    EXPECT_TRUE(testUi().logLines.join('\n').contains("is damaged")) << testUi().logLines.join('\n').toStdString();
}

TEST_F(ReadFixture, AFileThatCannotBeReadIsReportedAndReadAsEmpty) {
    const auto removeEntry = [] { QFile::remove(prefsFile()); }; // a link goes, never what it points to
    struct Case {
        const char* name;
        std::function<void()> make;
        std::function<void()> clear;
    };
    // A plain read would hang on two of these: opening a pipe waits for a writer, and /dev/zero
    // has no end. A test that stops here means that one of them was opened and read like an
    // ordinary file.
    const std::vector<Case> cases{
        {"a folder in the file's place", [] { ASSERT_TRUE(QDir().mkpath(prefsFile() + "/inside")); },
         [] { QDir(prefsFile()).removeRecursively(); }},
        {"a pipe in the file's place", [] { ASSERT_EQ(::mkfifo(QFile::encodeName(prefsFile()).constData(), 0600), 0); },
         removeEntry},
        {"a link to a device that never ends", [] { ASSERT_TRUE(QFile::link("/dev/zero", prefsFile())); }, removeEntry},
        {"a file without read permission",
         [] {
             // The content is sound, so the EULA answer would change if the file were read in
             // spite of its permissions.
             writeBytes(prefsFile(), R"({"EulaAccepted":"Accepted"})");
             QFile::setPermissions(prefsFile(), QFile::WriteOwner);
         },
         [] {
             QFile::setPermissions(prefsFile(), QFile::ReadOwner | QFile::WriteOwner);
             QFile::remove(prefsFile());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must give exactly one message, so those of the round before have to go.
        testUi().messages.clear();
        c.make();
        setKnownState();
        {
            // Permission bits do not bind root. The guard's block covers the read alone, so making
            // and clearing the obstacle happen outside it.
            WithoutFileOverride asAnOrdinaryUser;
            EXPECT_NO_THROW(Module1::UTL_ReadPrefs());
        }
        c.clear();
        ASSERT_EQ(testUi().messages.size(), 1) << testUi().messages.join('|').toStdString();
        EXPECT_TRUE(testUi().messages[0].startsWith(kReadError)) << testUi().messages[0].toStdString();
        // Longer than the fixed text, so a reason has to follow it.
        EXPECT_GT(testUi().messages[0].size(), kReadError.size());
        expectKnownStateUntouched();
        EXPECT_EQ(App::Astage, "3");
    }
}

TEST_F(ReadFixture, AReadOnlyFolderIsReadAsUsual) {
    writeBytes(prefsFile(), R"({"EulaAccepted":"Accepted"})");
    // Entering a folder needs the execute bit, so that stays. Without the write bit, a read that
    // created a lock or temporary file here would fail.
    QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner);
    {
        WithoutFileOverride asAnOrdinaryUser;
        Module1::UTL_ReadPrefs();
    }
    // Given back before the checks; without the write bit nothing in the folder could be removed
    // afterwards.
    QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(Module1::Eula, "Accepted");
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST_F(ReadFixture, AnOversizedFileIsNotRead) {
    QFile f(prefsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts with a complete member. If the file were read and treated as damaged, the EULA answer
    // would become "Accepted" instead of staying "Before".
    f.write(R"({"EulaAccepted":"Accepted","x":")");
    ASSERT_TRUE(f.resize(Preferences::kMaxFileSize + 1)); // sparse
    f.close();
    setKnownState();
    Module1::UTL_ReadPrefs();
    expectKnownStateUntouched();
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST_F(ReadFixture, WhatIsWrittenIsReadBackTheSame) {
    CutterUtilities::mycutter = std::make_shared<Cutter>(QString(), QString());
    // Quotes, backslashes, umlauts and Chinese characters in the names have to survive both the
    // JSON escaping and the UTF-8 encoding.
    CutterUtilities::mycutter->DeviceName = QString::fromUtf8("Schneideplotter \"Ü\" – 北");
    CutterUtilities::mycutter->QueName = QString::fromUtf8("Plotter_北");
    CutterUtilities::CUPS = true;
    Module1::Advanced = 1;
    Module1::Eula = "Accepted";
    Module1::UpgradeCheck = QDateTime(QDate(2024, 6, 14), QTime(17, 45));
    // One second after midnight: the time must be cut off without moving the day.
    Module1::FilterCheck = QDateTime(QDate(2024, 6, 1), QTime(0, 0, 1));
    App::Astage = "1";
    ScaleTable::addRow(QString::fromUtf8("tint/Škoda/Octavia \\ \"5\".plt"), ".25", "");
    Module1::UTL_WritePrefs();
    const QByteArray written = readBytes(prefsFile());
    EXPECT_TRUE(written.startsWith('{') && written.endsWith('}')) << "no byte-order mark, no line end";

    // Everything set above is cleared, so what the checks find can only come from the file.
    CutterUtilities::mycutter.reset();
    CutterUtilities::CUPS = false;
    Module1::Advanced = 0;
    Module1::setting.clear();
    Module1::Eula.clear();
    Module1::UpgradeCheck.reset();
    Module1::FilterCheck.reset();
    App::Astage.clear();
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("DELETE FROM Scale");

    Module1::UTL_ReadPrefs();
    ASSERT_NE(CutterUtilities::mycutter, nullptr);
    EXPECT_EQ(CutterUtilities::mycutter->DeviceName, QString::fromUtf8("Schneideplotter \"Ü\" – 北"));
    EXPECT_EQ(CutterUtilities::mycutter->QueName, QString::fromUtf8("Plotter_北"));
    EXPECT_TRUE(CutterUtilities::CUPS);
    EXPECT_EQ(Module1::Advanced, 1);
    EXPECT_EQ(Module1::setting, "Advanced");
    EXPECT_EQ(Module1::Eula, "Accepted");
    EXPECT_EQ(Module1::UpgradeCheck, midnight(2024, 6, 14)) << "dates come back as midnight of the day";
    EXPECT_EQ(Module1::FilterCheck, midnight(2024, 6, 1));
    // This date was not set before the write. Its empty text must come back as no date and not as
    // some default day.
    EXPECT_FALSE(Module1::CalibrationCheck.has_value());
    EXPECT_EQ(App::Astage, "1");
    EXPECT_EQ(ScaleTable::rows(), QStringList{QString::fromUtf8("tint/Škoda/Octavia \\ \"5\".plt=.25/")});
    Module1::UTL_WritePrefs();
    EXPECT_EQ(readBytes(prefsFile()), written) << "a second round gives the same file";
}

TEST_F(ReadFixture, FilesLaidOutByOtherJsonWritersReadTheSame) {
    for (const char* name : {"python-indent.json", "jq-sorted.json", "node-tabs-crlf.json"}) {
        SCOPED_TRACE(name);
        // The three samples hold the same settings in different layouts, with different indents,
        // line ends and member orders, so one set of expectations serves them all.
        QFile sample(TestEnv::sourceDir() + "/tests/prefs/files/" + name);
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
        CutterUtilities::mycutter.reset();
        Module1::Advanced = 0;
        Module1::UpgradeCheck.reset();
        read(sample.readAll());
        ASSERT_NE(CutterUtilities::mycutter, nullptr);
        EXPECT_EQ(CutterUtilities::mycutter->DeviceName, QString::fromUtf8("Graphtec CE7000-60 (Übersee)"));
        EXPECT_EQ(CutterUtilities::mycutter->QueName, "Graphtec_CE7000");
        EXPECT_TRUE(CutterUtilities::CUPS);
        EXPECT_EQ(Module1::Advanced, 1);
        EXPECT_EQ(Module1::Eula, "Accepted");
        EXPECT_EQ(Module1::UpgradeCheck, midnight(2024, 5, 30));
        EXPECT_EQ(Module1::FilterCheck, midnight(2024, 5, 1));
        EXPECT_EQ(App::Astage, "2");
        QStringList rows = ScaleTable::rows();
        rows.sort(); // member order carries no meaning
        EXPECT_EQ(rows, (QStringList{"shield/BMW/X5/hood/1.plt=/.05", "tint/Audi/A4/2019/rear window.plt=.25/-.10"}));
        EXPECT_TRUE(testUi().messages.isEmpty());
        // Damage is noted in the log, so an empty log shows that these layouts were read as sound
        // JSON and not salvaged.
        EXPECT_TRUE(testUi().logLines.isEmpty()) << testUi().logLines.join('\n').toStdString();
    }
}
