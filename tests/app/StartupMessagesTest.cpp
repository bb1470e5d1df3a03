// What the user reads when the start meets a fault: one box per fault, the cause in words, no library text and
// no database prefix on a download that never reached the database. Each start runs as a user starts the
// program, against the stand-in, with the licence accepted.
#include "app/AppStartup.h"
#include "data/App.h"
#include "data/Module1.h"
#include "data/RORA.h"
#include "dialogs/WindowEULA.h"
#include "mainwindow/WindowMain.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/Seams.h"
#include "platform/Ui.h"
#include "support/FakeServiceFixture.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"
#include "support/WithoutFileOverride.h"
#include "support/windows/ShowingUi.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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

// A settings file other users can read: its passwords are not used, so the file server refuses the account. The
// user hears the real cause once, before that refusal: the file, the passwords, and the command that mends it.
struct SettingsFileCase {
    const char* name;
    const char* folder;              // under the test's folder, which holds "home" (HOME) and "config"
    QFileDevice::Permissions others; // beside the owner's read and write
    bool passwords;                  // the file holds the accounts' passwords
    bool notice;                     // the start tells why they were not used
    const char* word = nullptr;      // the file as the command shows it ("%1": the path); nullptr: any quoting
};

void PrintTo(const SettingsFileCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsFileAtStart : public StartupMessages, public ::testing::WithParamInterface<SettingsFileCase> {
protected:
    // The stand-in's addresses, accounts and CA in a settings file of the given permissions, read as at start.
    static QString writeSettings(const SettingsFileCase& c) {
        const Settings& now = Settings::get();
        QJsonObject json{{"fileServerUrl", now.fileServerUrl},
                         {"fileServerUser", now.fileServerUser},
                         {"dataApiUrl", now.dataApiUrl},
                         {"dataApiUser", now.dataApiUser},
                         {"updateHostUrl", now.updateHostUrl},
                         {"vendorListUrl", now.vendorListUrl},
                         {"caFile", now.caFile}};
        if (c.passwords) {
            json.insert("fileServerPassword", now.fileServerPassword);
            json.insert("dataApiPassword", now.dataApiPassword);
        }
        const QString path = TestEnv::tempDir() + "/" + c.folder + "/settings.json";
        writeFile(path, QJsonDocument(json).toJson());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | c.others);
        qputenv("SORBANE_SETTINGS", path.toUtf8());
        Settings::reload();
        return path;
    }
    // What a shell makes of the word: the command the user copies must name the file itself.
    static QString asTheShellReadsIt(const QString& word) {
        const ProcessResult r = runProcess("/bin/sh", {"-c", "printf '%s' " + word});
        return QString::fromUtf8(r.out);
    }
};

TEST_P(SettingsFileAtStart, TellsOnceWhyItsPasswordsWereNotUsed) {
    const SettingsFileCase& c = GetParam();
    const QString path = writeSettings(c);

    ASSERT_TRUE(App::Start());

    if (!c.notice) {
        EXPECT_TRUE(testUi().questions.empty()) << testUi().questions.front().explanation.toStdString();
        if (c.passwords) {
            EXPECT_TRUE(testUi().messages.isEmpty()) << joined().toStdString();
        }
        return;
    }
    ASSERT_EQ(testUi().questions.size(), 1u);
    const Ui::Question& q = testUi().questions.front();
    EXPECT_EQ(q.message, "The passwords in the settings file were not used");
    EXPECT_EQ(q.icon, Ui::Question::Icon::Caution);
    const QString command = "\n\nchmod 600 ";
    const qsizetype at = q.explanation.indexOf(command);
    ASSERT_GE(at, 0) << q.explanation.toStdString();
    EXPECT_EQ(q.explanation.left(at),
              "Other users can read the settings file " + path +
                  ", so the program did not use the passwords in it (fileServerPassword, dataApiPassword), and the "
                  "servers may refuse the account. Make the file readable by you alone with this command, then start "
                  "the program again:");
    const QString word = q.explanation.mid(at + command.size());
    EXPECT_EQ(asTheShellReadsIt(word), path) << word.toStdString();
    if (c.word) {
        EXPECT_EQ(word, QString::fromUtf8(c.word).arg(path));
    }
    // The refusal that follows is still told, after the cause.
    EXPECT_EQ(testUi().messages,
              QStringList{"Vehicles.mer could not be downloaded: the file server refused the account (HTTP 401)."});
}

INSTANTIATE_TEST_SUITE_P(
    Start, SettingsFileAtStart,
    ::testing::Values(
        SettingsFileCase{"ReadableByAll", "config/sorbane", QFile::ReadOther, true, true, "%1"},
        SettingsFileCase{"ReadableByTheGroup", "config/sorbane", QFile::ReadGroup, true, true, "%1"},
        // Under the home folder the command is short enough for one line of the box.
        SettingsFileCase{"InTheHomeFolder", "home/.config/sorbane", QFile::ReadOther, true, true,
                         "~/.config/sorbane/settings.json"},
        // The command stays one word for the shell whatever the folder's name.
        SettingsFileCase{"InAFolderWithABlankAndAQuote", "config/my sorbane's", QFile::ReadOther, true, true},
        SettingsFileCase{"TheOwnersAlone", "config/sorbane", {}, true, false},
        // Nothing was kept from use, so nothing is told (the account is refused as without settings).
        SettingsFileCase{"ReadableByAllWithoutPasswords", "config/sorbane", QFile::ReadOther, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The notice as the user reads it: the program's own message box with one button, its command on a line of its own
// (rendered to screenshots/settings-passwords-not-used.png).
TEST_F(SettingsFileAtStart, TheNoticeIsTheProgramsOwnMessageBox) {
    ShowingUi shown;
    shown.picture = QStringLiteral("settings-passwords-not-used");
    Seams::active().ui = &shown;
    writeSettings({"InTheHomeFolder", "home/.config/sorbane", QFile::ReadOther, true, true});

    App::tellPasswordsNotUsed();

    EXPECT_EQ(shown.buttons, QStringList{"OK"});
    EXPECT_TRUE(shown.text.endsWith("\n\nchmod 600 ~/.config/sorbane/settings.json")) << shown.text.toStdString();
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
