// What the user reads when the start meets a fault: one box per fault, the cause in words, no library text and
// no database prefix on a download that never reached the database. Each start runs as a user starts the
// program, against the stand-in, with the licence accepted.
#include "app/AppStartup.h"
#include "data/App.h"
#include "data/Module1.h"
#include "data/RORA.h"
#include "dialogs/WindowEULA.h"
#include "mainwindow/WindowMain.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "support/FakeServiceFixture.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"
#include "support/WithoutFileOverride.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

class StartupMessages : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        testUi().modalHandler = [](QDialog& d) {
            if (auto* eula = qobject_cast<WindowEULA*>(&d))
                eula->PushButtonEULA_accept().Press();
            return int(QDialog::Accepted);
        };
    }

    static QString folder() { return RORA::AppSupport(); }
    static QString prefsFile() { return QDir(folder()).filePath(App::Appname() + ".json"); }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QString readOnlyFolderMessage() {
        return "The data folder " + QDir::toNativeSeparators(folder()) +
               " cannot be written to, so the program cannot keep its tables and preferences there.";
    }
    // No box carries a library's own text or the database prefix for something that is no database error.
    static void expectReadable(const QStringList& messages) {
        for (const QString& m : messages) {
            EXPECT_FALSE(m.contains("json.exception")) << m.toStdString();
            EXPECT_FALSE(m.contains("parse error")) << m.toStdString();
        }
    }
    static QString joined() { return testUi().messages.join(" | "); }
};

TEST_F(StartupMessages, AWrongFileServerPasswordIsOneBoxThatSaysTheAccountWasRefused) {
    Settings s = Settings::get();
    s.fileServerPassword = "wrong";
    Settings::set(s);

    ASSERT_TRUE(App::Start());

    ASSERT_TRUE(WindowMain::exists());
    EXPECT_EQ(testUi().messages,
              QStringList{"Vehicles.mer could not be downloaded: the file server refused the account (HTTP 401)."});
    // The same refusal of the later downloads is kept for the log; none of the pages reached an import.
    const QString log = testUi().logLines.join('\n');
    EXPECT_TRUE(
        log.contains("calibration.mer could not be downloaded: the file server refused the account (HTTP 401)."))
        << log.toStdString();
    EXPECT_TRUE(
        log.contains("cuttersettings_v2.json could not be downloaded: the file server refused the account (HTTP 401)."))
        << log.toStdString();
    EXPECT_EQ(testUi().modalWindows.count("WindowEULA"), 1);
}

TEST_F(StartupMessages, AServerThatAnswersEveryDownloadWithAnErrorIsOneBox) {
    service().failWith("/Update50/sprt/.*", 502, "<html><body>Bad Gateway</body></html>");

    ASSERT_TRUE(App::Start());

    EXPECT_EQ(testUi().messages, QStringList{"Vehicles.mer could not be downloaded: the file server answered with an "
                                             "error (HTTP 502) instead of the file."});
    // The cutter settings' status is named too, not what an import would make of the page.
    EXPECT_TRUE(testUi().logLines.join('\n').contains(
        "cuttersettings_v2.json could not be downloaded: the file server answered with an error (HTTP 502)"));
}

TEST_F(StartupMessages, ACutterSettingsReplyThatIsNoTableIsSaidInWordsAndTheDetailIsLogged) {
    service().failWith("/Update50/sprt/cuttersettings_v2.json", 200, "401 Unauthorized");

    ASSERT_TRUE(App::Start());

    EXPECT_EQ(testUi().messages, QStringList{"The cutter settings could not be imported: the text is not a cutter "
                                             "table (it is not JSON)."});
    EXPECT_TRUE(testUi().logLines.join('\n').contains("[json.exception.parse_error.101]"));
}

// Faults of the data folder and of the preferences' place: each is told once, the cause in words, and nothing
// the user had is written over.
struct StorageFault {
    const char* name;
    std::function<void()> before; // run as the program's earlier runs left things
    std::function<void()> after;  // gives the test back its folder
    std::function<QStringList()> messages;
};

class StorageFaults : public StartupMessages, public ::testing::WithParamInterface<StorageFault> {};

TEST_P(StorageFaults, AreOneBoxAtStartUp) {
    const StorageFault& c = GetParam();
    c.before();
    {
        WithoutFileOverride asAnOrdinaryUser;
        App::Start();
    }
    const QStringList expected = c.messages();
    c.after();
    EXPECT_EQ(testUi().messages, expected) << joined().toStdString();
    expectReadable(testUi().messages);
}

const QByteArray kStoredPrefs = R"({"EulaAccepted":"Accepted","PREF_CutterSelection":"Mine"})";

void makeReadOnly(const QString& path) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
}
void makeWritable(const QString& path) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(
    Start, StorageFaults,
    ::testing::Values(
        StorageFault{"ReadOnlyDataFolderOfAnEarlierRun",
                     [] {
                         ASSERT_TRUE(App::dbCheck());
                         App::db.reset();
                         QFile f(QDir(RORA::AppSupport()).filePath(App::Appname() + ".json"));
                         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                         f.write(kStoredPrefs);
                         f.close();
                         makeReadOnly(RORA::AppSupport());
                     },
                     [] { makeWritable(RORA::AppSupport()); },
                     [] {
                         return QStringList{"The data folder " + QDir::toNativeSeparators(RORA::AppSupport()) +
                                            " cannot be written to, so the program cannot keep its tables and "
                                            "preferences there."};
                     }},
        StorageFault{"ReadOnlyEmptyDataFolder",
                     [] {
                         ASSERT_TRUE(QDir().mkpath(RORA::AppSupport()));
                         makeReadOnly(RORA::AppSupport());
                     },
                     [] { makeWritable(RORA::AppSupport()); },
                     [] {
                         return QStringList{"Error: The data folder " + QDir::toNativeSeparators(RORA::AppSupport()) +
                                            " cannot be written to, so the program cannot keep its tables and "
                                            "preferences there. " +
                                            QFileInfo(App::ExecutableFile()).fileName() + " will QUIT."};
                     }},
        StorageFault{"AFolderInThePreferencesPlace",
                     [] { ASSERT_TRUE(QDir().mkpath(QDir(RORA::AppSupport()).filePath(App::Appname() + ".json"))); },
                     [] {},
                     [] {
                         return QStringList{
                             "Error reading prefences to file:  " +
                             QDir::toNativeSeparators(QDir(RORA::AppSupport()).filePath(App::Appname() + ".json")) +
                             " is a folder, not a file"};
                     }},
        StorageFault{"AnUnreadablePreferencesFile",
                     [] {
                         const QString file = QDir(RORA::AppSupport()).filePath(App::Appname() + ".json");
                         ASSERT_TRUE(QDir().mkpath(RORA::AppSupport()));
                         QFile f(file);
                         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                         f.write(kStoredPrefs);
                         f.close();
                         QFile::setPermissions(file, QFile::WriteOwner);
                     },
                     [] {
                         // The user's file is kept as it was, for the day its permissions are mended.
                         const QString file = QDir(RORA::AppSupport()).filePath(App::Appname() + ".json");
                         QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
                         QFile f(file);
                         ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                         EXPECT_EQ(f.readAll(), kStoredPrefs);
                     },
                     [] { return QStringList{"Error reading prefences to file:  Permission denied"}; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Outside the start every message is shown: a user who clicks again wants to hear again.
TEST(OneBoxPerFault, HoldsOnlyWhileTheScopeLives) {
    {
        Ui::OneBoxPerFault scope;
        Ui::MsgBoxOnce("a", "first a");
        Ui::MsgBoxOnce("a", "second a");
        Ui::MsgBoxOnce("b", "first b");
        {
            Ui::OneBoxPerFault inner; // nested scopes share the faults told
            Ui::MsgBoxOnce("b", "second b");
        }
        Ui::MsgBoxOnce("b", "third b");
    }
    Ui::MsgBoxOnce("a", "a after the start");
    Ui::MsgBoxOnce("a", "a once more");
    EXPECT_EQ(testUi().messages, QStringList({"first a", "first b", "a after the start", "a once more"}));
    EXPECT_EQ(testUi().logLines.size(), 3);
}

} // namespace
