// The program that the install script starts: after a failed install ("--rore-fail") it tells the user the update
// was not installed, keeps the script's log in the data folder and names it, and removes what the install left in
// the temporary folder; after a good one ("--rore-success") it only removes the note, the script having removed its
// folders. Only the updater's own folders go, removed without following a link; the note and the log are read only
// as small plain files. Each start is the program's whole start against the stand-in, as the script makes it, or
// the step that reports the outcome.
#include "app/AppStartup.h"
#include "data/RORA.h"
#include "dialogs/WindowEULA.h"
#include "mainwindow/WindowMain.h"
#include "updater/InstallOutcome.h"
#include "updater/UpdateInitiater.h"

#include "updater/UpdaterFixture.h"

#include <QDialog>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace UpdaterTest;

namespace {

class InstallOutcome : public UpdaterFixture {
protected:
    void SetUp() override {
        UpdaterFixture::SetUp();
        Rore::UpdateInitiater::setPollSecondsForTests("0.05");
        Rore::UpdateInitiater::Hold = std::chrono::milliseconds(200);
        testUi().modalHandler = [](QDialog& d) {
            if (auto* eula = qobject_cast<WindowEULA*>(&d))
                eula->PushButtonEULA_accept().Press();
            return int(QDialog::Accepted);
        };
    }
    // What the temporary folder holds.
    static QStringList temporaryItems() {
        return QDir(tmpDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // The questions asked whose message is that of a failed install.
    static std::vector<Ui::Question> toldNotInstalled() {
        std::vector<Ui::Question> told;
        for (const Ui::Question& q : testUi().questions) {
            if (q.message == "The update was not installed")
                told.push_back(q);
        }
        return told;
    }
    // An install's leftovers as a failed script leaves them, and its note.
    Rore::PendingInstall leftovers(const QString& log) {
        Rore::PendingInstall install{Rore::GetTemporaryFolder(), Rore::GetTemporaryFolder(), "5.1"};
        writeFile(install.scriptFolder + "/rore_updater.sh", "#!/bin/bash\n");
        writeFile(install.scriptFolder + "/rore_updater.log", log.toUtf8());
        makeProgramFolder(install.downloadFolder + "/decompressed/Sorbane", "new");
        EXPECT_TRUE(Rore::NotePendingInstall(install));
        return install;
    }
    // Told once that the update was not installed, naming no log.
    static void expectToldWithoutLog(const QString& version = "The new version") {
        const std::vector<Ui::Question> told = toldNotInstalled();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].explanation, version + " could not be put in place of this one, so the program you had "
                                                 "before was started again, unchanged. Help > Check for New Version "
                                                 "offers the update again.");
    }
    static QString elsewhere() { return sandbox() + "/elsewhere"; }
    static void removeLeftovers(const Rore::PendingInstall& install) {
        Rore::DeleteRecursive(install.scriptFolder);
        Rore::DeleteRecursive(install.downloadFolder);
    }
    static bool isLink(const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    static bool makeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }
    // A character device like /dev/zero (root only).
    static bool makeZeroDevice(const QString& path) {
        return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    }
    // A valid note that names an install's folders, padded with blanks to a size.
    static QByteArray noteText(const Rore::PendingInstall& install, qsizetype size = 0) {
        QByteArray text = R"({"ScriptFolder": ")" + install.scriptFolder.toUtf8() + R"(", "DownloadFolder": ")" +
                          install.downloadFolder.toUtf8() + R"(", "Version": ")" + install.version.toUtf8() + "\"}";
        if (text.size() < size)
            text.insert(1, QByteArray(size - text.size(), ' '));
        return text;
    }
};

} // namespace

TEST_F(InstallOutcome, AFailedInstallIsToldAtTheNextStartWithItsLogKeptAndItsLeftoversGone) {
    // A real install whose script refuses the new program (put in its place once the script was written) and
    // starts the old one with "--rore-fail".
    const QString download = Rore::GetTemporaryFolder();
    const QString replacement = download + "/decompressed/Sorbane";
    makeProgramFolder(replacement, "new");
    Seams::active().installScriptWritten = [&](const QString&) {
        writeFile(replacement + "/sorbane", programForMachine(183) + "\ntouch PWNED\n", kExecutable);
    };
    auto installer = std::make_shared<Rore::UpdateInitiater>();
    installer->ReplacementAppFolder = replacement;
    installer->ReplacementExecutableName = "sorbane";
    installer->DownloadFolder = download;
    installer->ReplacementVersion = "5.1";
    Rore::StartUpdate(installer);
    installer.reset();
    App::UpdateInitiater.reset(); // the program quits
    ASSERT_TRUE(waitFor([] { return !readFile(startedFile()).isEmpty(); }, 15000));
    EXPECT_EQ(readFile(startedFile()), "old --rore-fail");
    EXPECT_TRUE(QFileInfo::exists(Rore::PendingInstallFile()));
    Seams::active().installScriptWritten = {};

    // The program the script started.
    ASSERT_TRUE(App::Start({"sorbane", "--rore-fail"}));
    ASSERT_TRUE(WindowMain::exists());
    const std::vector<Ui::Question> told = toldNotInstalled();
    ASSERT_EQ(told.size(), 1u);
    const QString kept = RORA::AppSupport() + "/rore_updater.log";
    EXPECT_EQ(told[0].explanation,
              "Version 5.1 could not be put in place of this one, so the program you had before was started again, "
              "unchanged. The installer's log, which tells what went wrong, is kept in " +
                  kept + ". Help > Check for New Version offers the update again.");
    EXPECT_EQ(told[0].actionCaption, "OK");
    EXPECT_TRUE(told[0].cancelCaption.isEmpty());
    EXPECT_TRUE(readFile(kept).contains("The new program sorbane cannot run on this computer"))
        << readFile(kept).toStdString();
    // The unpacked copy, the download's folder, the script's folder and the note are gone; the program is as it was.
    EXPECT_EQ(temporaryItems(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(Rore::PendingInstallFile()));
    EXPECT_EQ(readFile(appFolder() + "/lib/libsorbane.so"), "library old");
}

TEST_F(InstallOutcome, AGoodInstallsStartLeavesTheFoldersToTheScriptAndTellsNothing) {
    // The script removes its folders itself once it has started the new program: only the note goes here.
    const Rore::PendingInstall install = leftovers("STARTING UPDATE OF sorbane\n");
    const QStringList before = temporaryItems();
    ASSERT_TRUE(App::Start({"sorbane", "--rore-success", "5.0_64-bit"}));
    EXPECT_TRUE(toldNotInstalled().empty());
    EXPECT_EQ(temporaryItems(), before);
    EXPECT_TRUE(QFileInfo::exists(install.downloadFolder + "/decompressed/Sorbane/sorbane"));
    EXPECT_FALSE(QFileInfo::exists(Rore::PendingInstallFile()));
    EXPECT_FALSE(QFileInfo::exists(Rore::KeptInstallLogFile()));
}

TEST_F(InstallOutcome, AStartOfItsOwnLeavesANotedInstallAlone) {
    const Rore::PendingInstall install = leftovers("log");
    ASSERT_TRUE(App::Start({"sorbane"}));
    EXPECT_TRUE(toldNotInstalled().empty());
    EXPECT_TRUE(QFileInfo::exists(install.scriptFolder + "/rore_updater.log"));
    EXPECT_TRUE(QFileInfo::exists(install.downloadFolder + "/decompressed/Sorbane/sorbane"));
    EXPECT_TRUE(QFileInfo::exists(Rore::PendingInstallFile()));
}

TEST_F(InstallOutcome, ANoteRemovesOnlyTheUpdatersOwnFoldersAsTheyLieOnDisk) {
    // Each case makes a folder holding keep.txt and gives what the note names for it. Only a folder that, resolved,
    // lies right in the temporary folder under a name the updater gives, and is no link, goes.
    struct Case {
        const char* name;
        std::function<QString(const QString& target)> noted; // makes what is needed; the note's path
        QString target;                                      // the folder that holds keep.txt
        bool removed;
    };
    const QString own = Rore::GetTemporaryFolder();
    ASSERT_TRUE(QDir().mkpath(elsewhere()));
    const std::vector<Case> cases{
        {"the updater's own folder", [](const QString& t) { return t; }, own, true},
        {"one of its folders reached through a link to the temporary folder",
         [](const QString& t) {
             EXPECT_TRUE(QFile::link(tmpDir(), elsewhere() + "/temporary"));
             return elsewhere() + "/temporary/" + QFileInfo(t).fileName();
         },
         tmpDir() + "/rore-thrulk", true},
        {"a folder named like the updater's elsewhere", [](const QString& t) { return t; },
         elsewhere() + "/rore-aaaaaa", false},
        {"a link in the path that leads elsewhere",
         [](const QString&) {
             EXPECT_TRUE(QDir().mkpath(elsewhere() + "/sub"));
             EXPECT_TRUE(QFile::link(elsewhere() + "/sub", tmpDir() + "/rore-link"));
             return tmpDir() + "/rore-link/../rore-bbbbbb";
         },
         elsewhere() + "/rore-bbbbbb", false},
        {"a '..' out of the temporary folder",
         [](const QString&) { return tmpDir() + "/../sandbox/elsewhere/rore-cccccc"; }, elsewhere() + "/rore-cccccc",
         false},
        {"a link named like the updater's folders",
         [](const QString& t) {
             EXPECT_TRUE(QFile::link(t, tmpDir() + "/rore-lnklnk"));
             return tmpDir() + "/rore-lnklnk";
         },
         elsewhere() + "/linked", false},
        {"a name the updater does not give", [](const QString& t) { return t; }, tmpDir() + "/keepme", false},
        {"the temporary folder itself", [](const QString&) { return tmpDir(); }, tmpDir() + "/rore-inside", false},
        {"a relative path", [](const QString& t) { return QFileInfo(t).fileName(); }, tmpDir() + "/rore-relatv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.target + "/keep.txt", "keep");
        const QString noted = c.noted(c.target);
        testUi().questions.clear();
        ASSERT_TRUE(Rore::NotePendingInstall({noted, noted, "5.1"}));
        Rore::ReportInstallOutcome({"sorbane", "--rore-fail"});
        if (c.removed)
            EXPECT_FALSE(QFileInfo::exists(c.target));
        else
            EXPECT_EQ(readFile(c.target + "/keep.txt"), "keep");
        EXPECT_TRUE(QFileInfo::exists(appFolder() + "/sorbane"));
        EXPECT_FALSE(QFileInfo::exists(Rore::PendingInstallFile()));
        expectToldWithoutLog("Version 5.1");
    }
    // Links are left as they are, never what they lead to.
    EXPECT_TRUE(isLink(tmpDir() + "/rore-link"));
    EXPECT_TRUE(isLink(tmpDir() + "/rore-lnklnk"));
    // Without a note at all the user is told the same, without a version.
    testUi().questions.clear();
    Rore::ReportInstallOutcome({"sorbane", "--rore-fail"});
    expectToldWithoutLog();
}

TEST_F(InstallOutcome, AFolderOfAnotherUserIsLeftWithItsContents) {
    // In a shared temporary folder anybody can make a folder of the updater's name. As root the download's folder is
    // handed to "nobody"; otherwise the program is told it runs as another user, so that neither folder is its own.
    const Rore::PendingInstall install = leftovers("log");
    const bool root = ::geteuid() == 0;
    if (root) {
        OrdinaryUser other(install.downloadFolder);
    } else {
        Seams::active().updaterUserId = [] { return static_cast<unsigned int>(::geteuid()) + 1; };
    }
    Rore::ReportInstallOutcome({"sorbane", "--rore-fail"});
    EXPECT_EQ(readFile(install.downloadFolder + "/decompressed/Sorbane/tag"), "new");
    EXPECT_EQ(QFileInfo::exists(install.scriptFolder), !root);
    EXPECT_EQ(QFileInfo::exists(Rore::KeptInstallLogFile()), root);
    EXPECT_FALSE(QFileInfo::exists(Rore::PendingInstallFile()));
    EXPECT_TRUE(testUi().logLines.join('\n').contains("it belongs to another user"))
        << testUi().logLines.join(u'\n').toStdString();
}

TEST_F(InstallOutcome, ARemovalNeverFollowsAFolderSwappedForALink) {
    // While the removal is inside a folder, that folder is moved away and a link to a folder elsewhere put in its
    // place: nothing elsewhere goes, at whatever depth the swap happens.
    for (const QString& swapped : {QString("/decompressed/Sorbane"), QString("/decompressed/Sorbane/lib"), QString()}) {
        SCOPED_TRACE(swapped.toStdString());
        const Rore::PendingInstall install = leftovers("log");
        const QString outside = elsewhere() + "/outside";
        writeFile(outside + "/keep.txt", "keep");
        writeFile(outside + "/lib/libsorbane.so", "keep");
        const QString target = install.downloadFolder + swapped;
        bool swappedOnce = false;
        Seams::active().updaterFolderEntered = [&](const QString& folder) {
            if (swappedOnce || folder != target)
                return;
            swappedOnce = true;
            ASSERT_TRUE(QDir().rename(target, target + "-moved"));
            ASSERT_TRUE(QFile::link(outside, target));
        };
        Rore::ReportInstallOutcome({"sorbane", "--rore-fail"});
        Seams::active().updaterFolderEntered = {};
        EXPECT_TRUE(swappedOnce);
        EXPECT_EQ(readFile(outside + "/keep.txt"), "keep");
        EXPECT_EQ(readFile(outside + "/lib/libsorbane.so"), "keep");
        // What was moved away was emptied all the same: the walk held on to it.
        EXPECT_TRUE(
            QDir(target + "-moved").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        EXPECT_FALSE(QFileInfo::exists(install.scriptFolder));
    }
}

TEST_F(InstallOutcome, AMountInTheUpdatersFoldersIsLeftWithItsContentsAndLogged) {
    // Inside the download's folder a folder from elsewhere is bound (the same filesystem: only the mount tells it);
    // the script's folder is itself a filesystem in memory. Neither mount loses anything, the rest goes, and the log
    // says what was left and why.
    PrivateMounts mounts;
    if (!mounts.available()) {
        GTEST_SKIP() << "mounts cannot be made here (" << mounts.why().toStdString()
                     << "); the test runs where it may mount, as root";
    }
    const Rore::PendingInstall install = leftovers("log");
    const QString bound = install.downloadFolder + "/decompressed/Sorbane/lib";
    writeFile(elsewhere() + "/library/keep.so", "keep");
    if (!mounts.bind(elsewhere() + "/library", bound)) {
        GTEST_SKIP() << mounts.why().toStdString();
    }
    ASSERT_TRUE(mounts.memory(install.scriptFolder)) << mounts.why().toStdString();
    writeFile(install.scriptFolder + "/rore_updater.log", "in memory");
    Rore::ReportInstallOutcome({"sorbane", "--rore-fail"});

    EXPECT_EQ(readFile(elsewhere() + "/library/keep.so"), "keep");
    EXPECT_EQ(readFile(install.scriptFolder + "/rore_updater.log"), "in memory");
    EXPECT_FALSE(QFileInfo::exists(install.downloadFolder + "/decompressed/Sorbane/sorbane"));
    EXPECT_FALSE(QFileInfo::exists(install.downloadFolder + "/decompressed/Sorbane/tag"));
    EXPECT_TRUE(QFileInfo(bound).isDir());
    const QString log = testUi().logLines.join('\n');
    EXPECT_TRUE(log.contains(bound + " is left as it is, with everything in it: it lies on another filesystem"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("The install's note names " + install.scriptFolder +
                             ", which is no folder of the updater's (another filesystem is mounted on it)"))
        << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Rore::KeptInstallLogFile()));
    expectToldWithoutLog("Version 5.1");
}

TEST_F(InstallOutcome, ANoteThatIsNoSmallPlainFileIsNotReadAndIsRemoved) {
    // Each case puts something at the note's place; the install's folders are left alone, the user is told without
    // a version, and the start is never held up.
    struct Case {
        const char* name;
        std::function<bool(const QString& note, const Rore::PendingInstall&)> make; // false: cannot be set up here
        bool read;
    };
    const std::vector<Case> cases{
        {"a link to a note elsewhere",
         [](const QString& note, const Rore::PendingInstall& i) {
             writeFile(elsewhere() + "/note.json", noteText(i));
             return QFile::link(elsewhere() + "/note.json", note);
         },
         false},
        {"a link to /dev/zero", [](const QString& note, const auto&) { return QFile::link("/dev/zero", note); }, false},
        {"a pipe", [](const QString& note, const auto&) { return makeFifo(note); }, false},
        {"a device", [](const QString& note, const auto&) { return makeZeroDevice(note); }, false},
        {"a folder", [](const QString& note, const auto&) { return QDir().mkpath(note + "/inside"); }, false},
        {"larger than the bound",
         [](const QString& note, const Rore::PendingInstall& i) {
             writeFile(note, noteText(i, Rore::kMaxInstallNoteBytes + 1));
             return true;
         },
         false},
        {"no JSON",
         [](const QString& note, const auto&) {
             writeFile(note, "ScriptFolder=/tmp");
             return true;
         },
         false},
        {"a JSON array",
         [](const QString& note, const auto&) {
             writeFile(note, "[1, 2]");
             return true;
         },
         false},
        {"exactly as large as the bound",
         [](const QString& note, const Rore::PendingInstall& i) {
             writeFile(note, noteText(i, Rore::kMaxInstallNoteBytes));
             return true;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rore::PendingInstall install = leftovers("log");
        const QString note = Rore::PendingInstallFile();
        QFile::remove(note);
        if (!c.make(note, install)) {
            std::cout << "[ SKIPPED  ] " << c.name << ": cannot be made here" << std::endl;
            removeLeftovers(install);
            continue;
        }
        testUi().questions.clear();
        testUi().logLines.clear();
        Rore::ReportInstallOutcome({"sorbane", "--rore-fail"});
        EXPECT_EQ(QFileInfo::exists(install.downloadFolder), !c.read);
        EXPECT_EQ(QFileInfo::exists(install.scriptFolder + "/rore_updater.log"), !c.read);
        if (c.read) {
            EXPECT_EQ(toldNotInstalled().size(), 1u);
        } else {
            expectToldWithoutLog();
            EXPECT_TRUE(testUi().logLines.join('\n').contains("The note of the last install cannot be read"));
        }
        // Removed, a link as itself; a folder cannot be.
        EXPECT_EQ(QFileInfo::exists(note) || isLink(note), c.name == std::string("a folder"));
        QDir(note).removeRecursively();
        removeLeftovers(install);
    }
    EXPECT_EQ(readFile(elsewhere() + "/note.json").left(1), "{");
}

TEST_F(InstallOutcome, TheNotedVersionIsNamedOnlyWhenItIsAVersionText) {
    struct Case {
        QString version;
        QString told;
    };
    const std::vector<Case> cases{
        {"1.2.3", "Version 1.2.3"},
        {"5.1b4", "Version 5.1b4"},
        {QString(10000, '1'), "The new version"},
        {"5.1\nThe update is fine", "The new version"},
        {"", "The new version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.left(40).toStdString());
        testUi().questions.clear();
        ASSERT_TRUE(Rore::NotePendingInstall({"", "", c.version}));
        Rore::ReportInstallOutcome({"sorbane", "--rore-fail"});
        expectToldWithoutLog(c.told);
    }
}

TEST_F(InstallOutcome, ALogThatIsNoSmallPlainFileIsNotKept) {
    // Each case puts something at the log's place in the script's folder. It is not copied, not named, nothing
    // it leads to is touched, and the install's folders go all the same.
    struct Case {
        const char* name;
        std::function<bool(const QString& log)> make;
        bool kept;
        QString why; // logged when it is not kept
    };
    const std::vector<Case> cases{
        {"a link to a private file",
         [](const QString& log) {
             writeFile(elsewhere() + "/private.txt", "secret");
             return QFile::link(elsewhere() + "/private.txt", log);
         },
         false, "it is a link"},
        // A plain file, but another name of a file elsewhere: copying it would copy that file.
        {"a hard link to a private file",
         [](const QString& log) {
             writeFile(elsewhere() + "/linked.txt", "secret");
             return ::link(QFile::encodeName(elsewhere() + "/linked.txt").constData(),
                           QFile::encodeName(log).constData()) == 0;
         },
         false, "it is a hard link (one file under 2 names)"},
        {"a pipe", [](const QString& log) { return makeFifo(log); }, false, "it is no plain file"},
        {"a device", [](const QString& log) { return makeZeroDevice(log); }, false, "it is no plain file"},
        {"a folder", [](const QString& log) { return QDir().mkpath(log + "/inside"); }, false, "it is a folder"},
        {"larger than the bound",
         [](const QString& log) {
             writeFile(log, QByteArray(Rore::kMaxInstallLogBytes + 1, 'x'));
             return true;
         },
         false, "it is larger than 262144 bytes"},
        {"exactly as large as the bound",
         [](const QString& log) {
             writeFile(log, QByteArray(Rore::kMaxInstallLogBytes, 'x'));
             return true;
         },
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rore::PendingInstall install = leftovers("log");
        const QString log = install.scriptFolder + "/rore_updater.log";
        QFile::remove(log);
        if (!c.make(log)) {
            std::cout << "[ SKIPPED  ] " << c.name << ": cannot be made here" << std::endl;
            removeLeftovers(install);
            continue;
        }
        QFile::remove(Rore::KeptInstallLogFile());
        testUi().questions.clear();
        testUi().logLines.clear();
        Rore::ReportInstallOutcome({"sorbane", "--rore-fail"});
        EXPECT_FALSE(QFileInfo::exists(install.scriptFolder));
        EXPECT_FALSE(QFileInfo::exists(install.downloadFolder));
        if (c.kept) {
            EXPECT_EQ(readFile(Rore::KeptInstallLogFile()).size(), Rore::kMaxInstallLogBytes);
            ASSERT_EQ(toldNotInstalled().size(), 1u);
            EXPECT_TRUE(toldNotInstalled()[0].explanation.contains(Rore::KeptInstallLogFile()));
        } else {
            EXPECT_FALSE(QFileInfo::exists(Rore::KeptInstallLogFile()));
            expectToldWithoutLog("Version 5.1");
            EXPECT_TRUE(testUi().logLines.join('\n').contains("The install's log " + log + " is not kept: " + c.why))
                << testUi().logLines.join('\n').toStdString();
        }
    }
    EXPECT_EQ(readFile(elsewhere() + "/private.txt"), "secret");
    EXPECT_EQ(readFile(elsewhere() + "/linked.txt"), "secret");
}

TEST_F(InstallOutcome, TheNoteAndTheKeptLogAreNeverWrittenThroughALink) {
    writeFile(elsewhere() + "/note-target", "note target");
    writeFile(elsewhere() + "/log-target", "log target");
    ASSERT_TRUE(QDir().mkpath(RORA::AppSupport()));
    ASSERT_TRUE(QFile::link(elsewhere() + "/note-target", Rore::PendingInstallFile()));
    ASSERT_TRUE(QFile::link(elsewhere() + "/log-target", Rore::KeptInstallLogFile()));
    const Rore::PendingInstall install = leftovers("what went wrong\n");
    EXPECT_FALSE(isLink(Rore::PendingInstallFile()));
    EXPECT_EQ(readFile(elsewhere() + "/note-target"), "note target");

    Rore::ReportInstallOutcome({"sorbane", "--rore-fail"});
    EXPECT_FALSE(isLink(Rore::KeptInstallLogFile()));
    EXPECT_EQ(readFile(Rore::KeptInstallLogFile()), "what went wrong\n");
    EXPECT_EQ(readFile(elsewhere() + "/log-target"), "log target");
    EXPECT_EQ(QFileInfo(Rore::KeptInstallLogFile()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    // Nothing half-written is left beside them.
    EXPECT_EQ(QDir(RORA::AppSupport()).entryList({"rore_updater.log*", "Rore_PendingInstall*"}, QDir::AllEntries),
              QStringList{"rore_updater.log"});
}
