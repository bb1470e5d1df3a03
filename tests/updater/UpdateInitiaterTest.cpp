// The installer and its Linux script, run for real on a sandbox program folder.
#include "updater/UpdateInitiater.h"

#include "UpdaterFixture.h"
#include "platform/Process.h"
#include "updater/InstallOutcome.h"
#include "updater/ProgramFormat.h"

#include <QDirIterator>

using namespace UpdaterTest;
using Rore::UpdateInitiater;

namespace {

class InstallerTest : public UpdaterFixture {
protected:
    void SetUp() override {
        UpdaterFixture::SetUp();
        UpdateInitiater::setPollSecondsForTests("0.05");
        UpdateInitiater::Hold = std::chrono::milliseconds(200);
        replacement = tmpDir() + "/download/decompressed/Sorbane";
        makeProgramFolder(replacement, "new");
    }
    void TearDown() override {
        qputenv("PATH", originalPath);
        UpdaterFixture::TearDown();
    }
    // The script an armed installer would write (the installer is disarmed, so it installs nothing itself).
    QString scriptFor(const QString& scriptFolder, const QString& pidFile) {
        auto i = armed();
        const QString text = i->LinuxScript(scriptFolder, pidFile);
        i->Cancel();
        return text;
    }
    std::shared_ptr<UpdateInitiater> armed() {
        auto i = std::make_shared<UpdateInitiater>();
        i->ReplacementAppFolder = replacement;
        i->ReplacementExecutableName = "sorbane";
        i->DownloadFolder = tmpDir() + "/download";
        return i;
    }
    // What the started program noted: "<tag> <arguments>".
    QString waitForStart() {
        waitFor([&] { return !readFile(startedFile()).isEmpty(); }, 15000);
        return QString::fromUtf8(readFile(startedFile()));
    }
    // The entries of the folder that holds the program folder.
    static QStringList holderEntries() {
        return QDir(sandbox() + "/apps")
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    static QStringList scriptFolders() {
        QStringList folders;
        for (const QString& n : QDir(tmpDir()).entryList({"rore-*"}, QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (QFileInfo::exists(tmpDir() + "/" + n + "/rore_updater.sh"))
                folders << tmpDir() + "/" + n;
        }
        return folders;
    }
    // A command of the same name before the system's in PATH, failing when an argument matches pattern.
    void failCommand(const QString& command, const QString& pattern) {
        const QString bin = tmpDir() + "/fakebin";
        QDir(bin).removeRecursively(); // one failing command at a time
        writeFile(bin + "/" + command,
                  ("#!/bin/bash\nfor a in \"$@\"; do case \"$a\" in " + pattern +
                   ") exit 1;; esac; done\nexec /usr/bin/" + command + " \"$@\"\n")
                      .toUtf8(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (bin + ":").toUtf8() + originalPath);
    }

    QString replacement;
    QByteArray originalPath = qgetenv("PATH");
};

} // namespace

TEST(InstallerScriptPieces, QuoteEveryValueAsOneWord) {
    EXPECT_EQ(UpdateInitiater::ShellQuote("it's"), "'it'\\''s'");
    EXPECT_EQ(UpdateInitiater::ShellQuote(""), "''");
    EXPECT_EQ(UpdateInitiater::ShellQuote("a b"), "'a b'");
    EXPECT_EQ(UpdateInitiater::ShellPathQuote("/Applications/"), "'/Applications'");
    EXPECT_EQ(UpdateInitiater::ShellPathQuote("/"), "''");
    EXPECT_EQ(UpdateInitiater::ArrayToShellScript({}, "N"), "");
    EXPECT_EQ(UpdateInitiater::ArrayToShellScript({"a b", "c'd"}, "N"), "N[0]='a b'\nN[1]='c'\\''d'\n");
    EXPECT_EQ(UpdateInitiater::GetAppVersionForScript(), Rore::AppVersionString() + "_64-bit");

    // Whatever a quoted text holds, the shell gives it back unchanged.
    for (const QString& text :
         {QString("$(touch x)"), QString("a'b\"c`d`"), QString("\\n; rm -rf /"), QString("é\nz")}) {
        const ProcessResult r = runProcess("/bin/bash", {"-c", "printf '%s' " + UpdateInitiater::ShellQuote(text)});
        EXPECT_EQ(QString::fromUtf8(r.out), text);
    }
}

TEST(InstallerScriptPieces, TheManifestListsTheOtherNames) {
    const QString f = TestEnv::tempDir() + "/m";
    writeFile(f + "/.DS_Store", "");
    writeFile(f + "/lib/x", "");
    writeFile(f + "/Sorbane", "");
    EXPECT_EQ(UpdateInitiater::GetManifest(f, "Sorbane"), QStringList({"lib"}));
    EXPECT_EQ(UpdateInitiater::GetManifest(f + "/none", "Sorbane"), QStringList());
}

TEST(InstallerScriptPieces, TheTemplateIsFilledInOnePass) {
    const QString filled = UpdateInitiater::FillTemplate("A=@@A@@ B=@@B@@ A2=@@A@@ U=@@UB@@ U2=@@UB@@ X=@@UNKNOWN@@",
                                                         {{"A", "'@@B@@'"}, {"B", "'b'"}, {"UB", "2"}}, {"UB"});
    EXPECT_EQ(filled, "A='@@B@@' B='b' A2='@@B@@' U=2 U2=@@UB@@ X=@@UNKNOWN@@");
}

TEST_F(InstallerTest, TheScriptIsBashWithEveryValueQuoted) {
    const QString script = scriptFor(tmpDir() + "/script/", tmpDir() + "/pid");
    EXPECT_TRUE(script.startsWith("#!/bin/bash\n"));
    EXPECT_FALSE(script.contains('\r'));
    EXPECT_FALSE(script.contains("@@"));
    EXPECT_TRUE(script.contains("\nAPP_NAME='sorbane'\n"));
    EXPECT_TRUE(script.contains("\nAPP_PARENT=" + UpdateInitiater::ShellQuote(appFolder()) + "\n"));
    EXPECT_TRUE(script.contains("\nNEW_APP_PARENT=" + UpdateInitiater::ShellQuote(replacement) + "\n"));
    EXPECT_TRUE(script.contains("\nTEMP_FOLDER_PATH=" + UpdateInitiater::ShellQuote(tmpDir() + "/script") + "\n"));
    EXPECT_TRUE(
        script.contains("\nNEW_APP_OTHER_UB=2\nNEW_APP_OTHER_NAME[0]='.sorbane-app'\nNEW_APP_OTHER_NAME[1]='lib'"
                        "\nNEW_APP_OTHER_NAME[2]='tag'\n"));
    // The kind of program the script starts: the running program's.
    const Rore::ElfIdentity ours = *Rore::RunningProgramIdentity();
    EXPECT_TRUE(script.contains(QString("\nELF_CLASS=%1\nELF_BYTE_ORDER=%2\nELF_MACHINE=%3\n")
                                    .arg(ours.elfClass)
                                    .arg(ours.byteOrder)
                                    .arg(ours.machine)));
    EXPECT_TRUE(script.contains("\nAPP_VERSION='" + Rore::AppVersionString() + "_64-bit'\n"));
    EXPECT_TRUE(script.contains("\nDOWNLOAD_FOLDER=" + UpdateInitiater::ShellQuote(tmpDir() + "/download") + "\n"));
    const ProcessResult syntax = runProcess("/bin/bash", {"-n"}, script.toUtf8());
    EXPECT_EQ(syntax.exitCode, 0) << syntax.err.toStdString();

    // A download folder that does not hold the replacement is never removed.
    auto other = armed();
    other->DownloadFolder = sandbox();
    EXPECT_TRUE(other->LinuxScript(tmpDir() + "/script", tmpDir() + "/pid").contains("\nDOWNLOAD_FOLDER=''\n"));
    other->DownloadFolder = "/";
    EXPECT_TRUE(other->LinuxScript(tmpDir() + "/script", tmpDir() + "/pid").contains("\nDOWNLOAD_FOLDER=''\n"));
    other->Cancel();
}

TEST_F(InstallerTest, ReleasingTheInstallerSwapsTheFolderAndStartsTheNewProgram) {
    Rore::StartUpdate(armed());
    App::UpdateInitiater.reset(); // as the program's close does
    EXPECT_EQ(waitForStart(), "new --rore-success " + Rore::AppVersionString() + "_64-bit");
    EXPECT_TRUE(waitFor([&] { return holderEntries() == QStringList({"Sorbane"}) && scriptFolders().isEmpty(); }))
        << holderEntries().join(", ").toStdString();
    EXPECT_EQ(readFile(appFolder() + "/lib/libsorbane.so"), "library new");
    EXPECT_TRUE(QFileInfo(appFolder() + "/sorbane").isExecutable());
    EXPECT_TRUE(QFileInfo::exists(appFolder() + "/" + Rore::kAppFolderMarker));
    EXPECT_TRUE(testUi().messages.isEmpty());
    // The PID file went with the install step, the download and its unpacked copy with the script.
    EXPECT_TRUE(QDir(tmpDir()).entryList({"rore-pid-*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(tmpDir() + "/download"); }));
}

TEST_F(InstallerTest, NamesFromThePackageNeverRunAsCommands) {
    writeFile(replacement + "/$(touch PWNED)", "x");
    writeFile(replacement + "/a'b; touch PWNED2 #", "y");
    writeFile(replacement + "/`touch PWNED3`", "z");
    Rore::StartUpdate(armed());
    App::UpdateInitiater.reset();
    EXPECT_TRUE(waitForStart().startsWith("new --rore-success"));
    EXPECT_TRUE(waitFor([&] { return scriptFolders().isEmpty(); }));
    EXPECT_EQ(readFile(appFolder() + "/a'b; touch PWNED2 #"), "y");
    QDirIterator it(TestEnv::tempDir(), {"PWNED*"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/PWNED"));
}

TEST_F(InstallerTest, AFailedStepKeepsOrRestoresTheOldProgramAndStartsIt) {
    const struct {
        const char* command;
        const char* failsOn;
        const char* logged;
    } cases[] = {
        {"cp", "*decompressed*", "Could not copy the new application"},
        {"mv", "*rore-old*", "Could not rename old application to "},
        {"mv", "*rore-new*", "Attempting to restore old application and launch it"},
    };
    for (const auto& c : cases) {
        QFile::remove(startedFile());
        for (const QString& f : scriptFolders())
            Rore::DeleteRecursive(f);
        failCommand(c.command, c.failsOn);
        Rore::StartUpdate(armed());
        App::UpdateInitiater.reset();
        EXPECT_EQ(waitForStart(), "old --rore-fail") << c.failsOn;
        EXPECT_EQ(readFile(appFolder() + "/lib/libsorbane.so"), "library old");
        EXPECT_TRUE(waitFor([&] { return holderEntries() == QStringList({"Sorbane"}); }))
            << holderEntries().join(", ").toStdString();
        ASSERT_EQ(scriptFolders().size(), 1) << c.failsOn; // kept, with its log
        EXPECT_TRUE(readFile(scriptFolders()[0] + "/rore_updater.log").contains(c.logged)) << c.failsOn;
        EXPECT_TRUE(QFileInfo::exists(replacement + "/sorbane")) << c.failsOn; // and the download with it
    }
}

TEST_F(InstallerTest, APartOfTheNewProgramMissingFromTheCopyIsNotInstalled) {
    // Taken away after the script was written (its list of names holds it), before the script copies the folder.
    Seams::active().installScriptWritten = [&](const QString& script) {
        EXPECT_TRUE(readFile(script).contains("NEW_APP_OTHER_NAME[1]='lib'"));
        QDir(replacement + "/lib").removeRecursively();
    };
    Rore::StartUpdate(armed());
    App::UpdateInitiater.reset();
    EXPECT_EQ(waitForStart(), "old --rore-fail");
    EXPECT_EQ(readFile(appFolder() + "/lib/libsorbane.so"), "library old");
    EXPECT_TRUE(waitFor([&] { return holderEntries() == QStringList({"Sorbane"}); }));
    ASSERT_EQ(scriptFolders().size(), 1); // kept, with its log
    EXPECT_TRUE(
        readFile(scriptFolders()[0] + "/rore_updater.log").contains("The copy of the new application lacks lib"));
}

TEST_F(InstallerTest, AProgramThatNeverQuitsIsNotReplaced) {
    const QString scriptFolder = tmpDir() + "/script";
    QDir().mkpath(scriptFolder);
    const QString pid = tmpDir() + "/pid";
    writeFile(pid, "");
    const QString script = scriptFor(scriptFolder, pid);
    const ProcessResult r = runProcess("/bin/bash", {"-s"}, script.toUtf8(), 10000);
    EXPECT_EQ(r.exitCode, 1);
    const QByteArray log = readFile(scriptFolder + "/rore_updater.log");
    EXPECT_EQ(log.count("Checking to see if"), 10);
    EXPECT_TRUE(log.contains(("Checking to see if " + pid + " exists, 10").toUtf8()));
    EXPECT_TRUE(log.contains("ERROR: Could not update app, it never quit"));
    EXPECT_EQ(readFile(appFolder() + "/lib/libsorbane.so"), "library old");
    // The script has ended; only its give-up step starts a program, and it never got there.
    EXPECT_TRUE(readFile(startedFile()).isEmpty());
}

TEST_F(InstallerTest, AFolderMadeReadOnlyAfterReadyToInstallRestartsTheOldProgramWithRoreFail) {
    // The script as the installer writes it, run as an ordinary user (permission bits bind root no more than a
    // read-only folder does), while the folder that holds the program cannot be written.
    const QString scriptFolder = tmpDir() + "/rore-script";
    QDir().mkpath(scriptFolder);
    const QString script = scriptFolder + "/rore_updater.sh";
    writeFile(script, scriptFor(scriptFolder, tmpDir() + "/no.pid").toUtf8(), kExecutable);
    OrdinaryUser sandboxUser(sandbox());
    OrdinaryUser tmpUser(tmpDir());
    const QString holder = sandbox() + "/apps";
    const QFile::Permissions writable = QFile::permissions(holder);
    QFile::setPermissions(holder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::ExeOther);
    const ProcessResult r =
        ::geteuid() == 0
            ? runProcess("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/bash", script},
                         {}, 20000)
            : runProcess("/bin/bash", {script}, {}, 20000);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(waitForStart(), "old --rore-fail");
    QFile::setPermissions(holder, writable);
    // Nothing was put beside the old folder, which is as it was.
    EXPECT_EQ(holderEntries(), QStringList({"Sorbane"}));
    EXPECT_EQ(readFile(appFolder() + "/lib/libsorbane.so"), "library old");
    const QByteArray log = readFile(scriptFolder + "/rore_updater.log");
    EXPECT_TRUE(log.contains("Could not copy the new application")) << log.toStdString();
    EXPECT_TRUE(log.contains("Starting the old application")) << log.toStdString();
    // The unpacked copy and the script's folder stay, for the restarted program to clear.
    EXPECT_TRUE(QFileInfo::exists(replacement + "/sorbane"));
    EXPECT_TRUE(QFileInfo::exists(script));
}

TEST_F(InstallerTest, TheScriptStartsNoProgramOfAnotherKindAndHandsNoneToAShell) {
    const std::optional<Rore::ElfIdentity>& ours = Rore::RunningProgramIdentity();
    ASSERT_TRUE(ours.has_value());
    const int other = ours->machine == 183 ? 62 : 183;
    // Put in the program's place after the program checked it and wrote the script: an ELF program of another
    // processor (whose second line a shell would run) and a text without "#!" (which a shell would run whole).
    for (const QByteArray& swapped : {programForMachine(other) + "\ntouch PWNED\n", QByteArray("touch PWNED2\n")}) {
        QFile::remove(startedFile());
        for (const QString& f : scriptFolders())
            Rore::DeleteRecursive(f);
        makeProgramFolder(replacement, "new");
        Seams::active().installScriptWritten = [&](const QString&) {
            writeFile(replacement + "/sorbane", swapped, kExecutable);
        };
        Rore::StartUpdate(armed());
        App::UpdateInitiater.reset();
        EXPECT_EQ(waitForStart(), "old --rore-fail");
        EXPECT_TRUE(waitFor([&] { return holderEntries() == QStringList({"Sorbane"}); }))
            << holderEntries().join(", ").toStdString();
        EXPECT_EQ(readFile(appFolder() + "/lib/libsorbane.so"), "library old");
        ASSERT_EQ(scriptFolders().size(), 1);
        EXPECT_TRUE(readFile(scriptFolders()[0] + "/rore_updater.log")
                        .contains("The new program sorbane cannot run on this computer"));
    }
    QDirIterator it(TestEnv::tempDir(), {"PWNED*"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/PWNED"));
}

TEST_F(InstallerTest, ACancelledOrEmptyInstallerInstallsNothing) {
    {
        auto i = armed();
        i->Cancel();
    }
    Rore::StartUpdate(armed());
    Rore::CancelUpdate();
    EXPECT_EQ(App::UpdateInitiater, nullptr);
    Rore::CancelUpdate(); // nothing pending: nothing happens
    {
        auto gone = armed();
        gone->ReplacementAppFolder = tmpDir() + "/no/such/folder";
    }
    { UpdateInitiater empty; }
    // A script is written before it is started, in the release itself: with no script folder none runs.
    EXPECT_TRUE(scriptFolders().isEmpty());
    EXPECT_TRUE(readFile(startedFile()).isEmpty());
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST_F(InstallerTest, AReplacementThatIsNotAProgramFolderIsRefusedWithAMessage) {
    const struct {
        const char* exe;
        std::function<void()> damage;
    } cases[] = {
        {"../sorbane", [] {}},
        {"sorbane;reboot", [] {}},
        {"", [] {}},
        {"missing", [] {}},
        {"sorbane", [&] { writeFile(replacement + "/sorbane", "#!/bin/sh\n"); }},
        {"sorbane", [&] { QFile::remove(replacement + "/" + Rore::kAppFolderMarker); }},
    };
    for (const auto& c : cases) {
        testUi().messages.clear();
        c.damage();
        {
            auto i = armed();
            i->ReplacementExecutableName = QString::fromUtf8(c.exe);
        }
        ASSERT_EQ(testUi().messages.size(), 1) << c.exe;
        EXPECT_TRUE(testUi().messages[0].startsWith("Could not complete update - ")) << c.exe;
    }
    EXPECT_TRUE(scriptFolders().isEmpty());
    EXPECT_TRUE(QDir(tmpDir()).entryList({"rore-pid-*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(readFile(startedFile()).isEmpty());
}

// --- The macOS and Windows runners: their scripts and how they would be started (never on Linux) ---

namespace {

// The value of each variable that the script's assignments (every line before the first blank line after them)
// give bash.
QStringList assigned(const QString& script, const QStringList& names) {
    const qsizetype end = script.indexOf("\nreadonly ");
    QString probe = script.left(end < 0 ? script.size() : end) + "\n";
    for (const QString& n : names)
        probe += "printf '%s\\0' \"$" + n + "\"\n";
    const ProcessResult r = runProcess("/bin/bash", {"-s"}, probe.toUtf8());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList values = QString::fromUtf8(r.out).split(QChar(0));
    values.removeLast();
    return values;
}

} // namespace

TEST_F(InstallerTest, TheMacScriptMovesTheBundleWithEveryValueQuoted) {
    auto i = armed();
    const QString script = i->MacScript(tmpDir() + "/script/", tmpDir() + "/pid");
    i->Cancel();
    EXPECT_TRUE(script.startsWith("#!/bin/bash\n"));
    EXPECT_FALSE(script.contains('\r'));
    EXPECT_FALSE(script.contains("@@"));
    EXPECT_TRUE(script.contains("/usr/bin/logger -t \"Rore Update Script\""));
    EXPECT_TRUE(script.contains("/usr/bin/sed -E 's/\\.[aA][pP]{2}//'"));
    EXPECT_TRUE(script.contains("open \"$APP_PATH\" --args --rore-success \"$APP_VERSION\""));
    EXPECT_TRUE(script.contains("open \"$APP_PATH\" --args --rore-fail"));
    const ProcessResult syntax = runProcess("/bin/bash", {"-n"}, script.toUtf8());
    EXPECT_EQ(syntax.exitCode, 0) << syntax.err.toStdString();
    EXPECT_EQ(assigned(script, {"APP_NAME", "APP_PARENT", "APP_VERSION", "NEW_APP_NAME", "NEW_APP_PARENT",
                                "TEMP_FOLDER_PATH", "PID_FILE", "DOWNLOAD_FOLDER"}),
              QStringList({"Sorbane", sandbox() + "/apps", Rore::AppVersionString() + "_64-bit", "Sorbane",
                           tmpDir() + "/download/decompressed", tmpDir() + "/script", tmpDir() + "/pid",
                           tmpDir() + "/download"}));
}

TEST_F(InstallerTest, HostileNamesReachEveryScriptAsTheyAre) {
    // The running program and the replacement in folders whose names a shell or cmd would read as commands.
    const QString evil = "It's $(touch PWNED) `touch PWNED2` \"q\" ; & | %PATH% !x! ^ @@PID_FILE_PATH@@\n2";
    const QString app = sandbox() + "/" + evil + "/Sorbane.app";
    makeProgramFolder(app, "old");
    Seams::active().updaterExecutableFile = [app] { return app + "/sorbane"; };
    replacement = tmpDir() + "/download/decompressed/" + evil;
    makeProgramFolder(replacement, "new");
    auto i = armed();
    const QString mac = i->MacScript(tmpDir() + "/script", tmpDir() + "/pid");
    const QString linux = i->LinuxScript(tmpDir() + "/script", tmpDir() + "/pid");
    i->Cancel();
    EXPECT_EQ(assigned(mac, {"APP_NAME", "APP_PARENT", "NEW_APP_NAME", "NEW_APP_PARENT", "PID_FILE"}),
              QStringList({"Sorbane.app", sandbox() + "/" + evil, evil, tmpDir() + "/download/decompressed",
                           tmpDir() + "/pid"}));
    const QString linuxAssignments = linux.left(linux.indexOf("\nset -u\n"));
    EXPECT_EQ(assigned(linuxAssignments, {"APP_PARENT", "NEW_APP_PARENT", "PID_FILE"}),
              QStringList({app, replacement, tmpDir() + "/pid"}));
    QDirIterator it(TestEnv::tempDir(), {"PWNED*"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext());

    // A batch file cannot hold a double quote or a line break: the install stops with a message instead.
    auto windows = armed();
    EXPECT_THROW(windows->WindowsScript(tmpDir() + "/script", tmpDir() + "/pid"), RuntimeException);
    windows->Cancel();
    EXPECT_THROW(UpdateInitiater::BatchQuote("a\"b"), RuntimeException);
    EXPECT_THROW(UpdateInitiater::BatchQuote("a\r\nb"), RuntimeException);
}

TEST_F(InstallerTest, TheWindowsScriptListsEveryOtherFileInItsBlock) {
    // Names that mean something to cmd, one that looks like the block's end, one that looks like a placeholder.
    for (const QString& name :
         {QString("a & b"), QString("100% ^done!"), QString("REM END PSEUDO-ARRAY"), QString("@@NEW_APP_NAME@@")})
        writeFile(replacement + "/" + name, "x");
    auto i = armed();
    i->ReplacementExecutableName = "sorbane";
    const QString script = i->WindowsScript(tmpDir() + "/script", tmpDir() + "/pid");
    i->Cancel();
    EXPECT_TRUE(script.startsWith("@echo off\r\n"));
    EXPECT_EQ(script.count("\r\n"), script.count('\n')); // CR LF throughout
    EXPECT_FALSE(script.contains("REM BEGIN PSEUDO-ARRAY"));
    EXPECT_TRUE(script.contains("\r\nset \"APP_NAME=sorbane\"\r\n"));
    EXPECT_TRUE(script.contains("\r\nset \"NEW_APP_NAME=sorbane\"\r\n"));
    EXPECT_TRUE(script.contains("\r\nset \"NEW_APP_PARENT=" + replacement + "\"\r\n"));
    EXPECT_TRUE(script.contains("\r\nset \"DECOMPRESSED_FOLDER=" + tmpDir() + "/download/decompressed\"\r\n"));
    EXPECT_TRUE(script.contains("\r\nset \"DOWNLOAD_FOLDER=" + tmpDir() + "/download\"\r\n"));
    EXPECT_TRUE(script.contains("\r\nset \"APP_VERSION=" + Rore::AppVersionString() + "_64-bit\"\r\n"));
    // One copy of the block per other item, in the folder's order, each with its name and its name without
    // blanks; percent signs doubled for the batch file.
    const QStringList others = UpdateInitiater::GetManifest(replacement, "sorbane");
    ASSERT_EQ(others.size(), 7) << others.join(", ").toStdString();
    qsizetype at = 0;
    for (const QString& name : others) {
        const QString quoted = QString(name).replace("%", "%%");
        const QString line = "set \"OTHER_NAME_%OTHER_COUNT%=" + quoted +
                             "\"\r\nset \"OTHER_LABEL_%OTHER_COUNT%=" + QString(quoted).replace(' ', '_') + "\"\r\n";
        const qsizetype found = script.indexOf(line, at);
        EXPECT_GT(found, at) << name.toStdString();
        at = std::max(at, found);
    }
    EXPECT_EQ(script.count("set /a OTHER_COUNT+=1"), others.size());
    // Every placeholder filled; the one name that looks like a placeholder stays as it is.
    EXPECT_EQ(script.count("@@"), 4);

    // Nothing but the program: the block goes whole.
    const QString alone = tmpDir() + "/alone/Sorbane";
    writeFile(alone + "/sorbane", "x");
    writeFile(alone + "/.DS_Store", "");
    auto single = armed();
    single->ReplacementAppFolder = alone;
    const QString bare = single->WindowsScript(tmpDir() + "/script", tmpDir() + "/pid");
    single->Cancel();
    EXPECT_FALSE(bare.contains("OTHER_NAME_%OTHER_COUNT%"));
    EXPECT_FALSE(bare.contains("PSEUDO-ARRAY"));
    EXPECT_TRUE(bare.contains("set OTHER_COUNT=0\r\n\r\nsetlocal EnableDelayedExpansion\r\n"));
}

TEST(InstallerScriptPieces, EachScriptIsStartedWithAnArgumentVector) {
    using P = UpdateInitiater::ScriptPlatform;
    const QString script = "/tmp/rore-x/it's a script.sh";
    for (const P p : {P::Linux, P::Mac}) {
        const UpdateInitiater::Command c = UpdateInitiater::ScriptCommand(p, script);
        EXPECT_EQ(c.program, "/usr/bin/nohup");
        EXPECT_EQ(c.arguments, QStringList({script}));
        EXPECT_EQ(UpdateInitiater::ScriptFileName(p), "rore_updater.sh");
    }
    const UpdateInitiater::Command w = UpdateInitiater::ScriptCommand(P::Windows, "C:\\Temp\\rore x\\rore_updater.bat");
    EXPECT_EQ(w.program, "cmd.exe");
    EXPECT_EQ(w.arguments, QStringList({"/d", "/c", "C:\\Temp\\rore x\\rore_updater.bat"}));
    EXPECT_EQ(UpdateInitiater::ScriptFileName(P::Windows), "rore_updater.bat");
}
