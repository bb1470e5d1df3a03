// The install a user makes without root (scripts/install over the build's install rules) is a program folder the
// updater may replace, that runs from where it lies, with a desktop entry; removing it removes only what it made.
#include "updater/Rore.h"

#include "UpdaterTestUtil.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <algorithm>

using namespace UpdaterTest;

namespace {

struct ScriptRun {
    int exitCode = -1;
    QString output;
};

// What differs from the test's own environment for one run of the script.
struct ScriptEnv {
    QString build;   // the build folder it installs from; empty: the test build
    QString path;    // PATH; empty: the test's own
    QString binHome; // XDG_BIN_HOME; empty: unset (~/.local/bin)
};

// The test build: the test programs lie in <build>/tests, so it is found beside them when CTest passes none.
QString testBuild() {
    const QString build = qEnvironmentVariable("SORBANE_BINARY_DIR");
    return build.isEmpty() ? QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath() : build;
}

// scripts/install with the test build as its build folder; HOME and the XDG folders are the test's own.
ScriptRun install(const QStringList& args, const QString& home, const ScriptEnv& given = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SORBANE_BUILD_DIR", given.build.isEmpty() ? testBuild() : given.build);
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.remove("SORBANE_SETTINGS");
    env.remove("SORBANE_APP_ID");
    if (given.binHome.isEmpty())
        env.remove("XDG_BIN_HOME");
    else
        env.insert("XDG_BIN_HOME", given.binHome);
    if (!given.path.isEmpty())
        env.insert("PATH", given.path);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(TestEnv::sourceDir() + "/scripts/install", args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// A build folder whose install is a one-line program and the marker: what the script does around the install
// without copying the test build's program for every case.
QString standInBuild() {
    const QString dir = TestEnv::tempDir() + "/stand-in-build";
    writeFile(dir + "/src/sorbane", "#!/bin/sh\necho stand-in\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    writeFile(dir + "/cmake_install.cmake", "file(INSTALL DESTINATION \"${CMAKE_INSTALL_PREFIX}\" TYPE PROGRAM FILES "
                                            "\"${CMAKE_CURRENT_LIST_DIR}/src/sorbane\")\n"
                                            "file(WRITE \"${CMAKE_INSTALL_PREFIX}/.sorbane-app\" \"\")\n");
    return dir;
}

// What a shell started with the given HOME and PATH finds for "sorbane" after running the line first.
QString commandFoundAfter(const QString& line, const QString& home, const QString& path) {
    QProcess sh;
    QProcessEnvironment env;
    env.insert("HOME", home);
    env.insert("PATH", path);
    sh.setProcessEnvironment(env);
    sh.start("/bin/sh", {"-c", line + "\ncommand -v sorbane"});
    sh.waitForFinished(30000);
    return QString::fromUtf8(sh.readAllStandardOutput()).trimmed();
}

// The program folder's own shared libraries as the dynamic loader finds them for the installed program.
QStringList layersFoundFor(const QString& program) {
    QProcess ldd;
    ldd.start("ldd", {program});
    ldd.waitForFinished(30000);
    QStringList found;
    for (const QString& line : QString::fromUtf8(ldd.readAllStandardOutput()).split('\n')) {
        if (line.contains("libsorbane_"))
            found << line.trimmed();
    }
    return found;
}

} // namespace

TEST(Install, MakesAProgramFolderTheUpdaterMayReplace) {
    // A blank and a quote in the home folder stay part of the one path everywhere.
    const QString home = TestEnv::tempDir() + "/home of \"O'Neil\"";
    const ScriptRun run = install({"--no-build"}, home);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();

    const QString app = home + "/.local/share/sorbane/Sorbane";
    EXPECT_TRUE(QFileInfo(app + "/sorbane").isExecutable());
    EXPECT_TRUE(QFileInfo(app + "/" + Rore::kAppFolderMarker).isFile());
    EXPECT_TRUE(Rore::IsReplaceableAppFolder(app));
    // No half-made install folder is left beside it, only the list of the folders the install made.
    EXPECT_EQ(QDir(home + "/.local/share/sorbane").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({".sorbane-made-folders", "Sorbane"}));

    // The program's libraries come from its own folder, not from the build tree.
    const QStringList layers = layersFoundFor(app + "/sorbane");
    EXPECT_EQ(layers.size(), 6) << layers.join('\n').toStdString();
    for (const QString& line : layers)
        EXPECT_TRUE(line.contains("=> " + app + "/lib/")) << line.toStdString();

    // The desktop entry quotes the path: a quote inside it is \" and that backslash is doubled in the value.
    const QString desktop = QString::fromUtf8(readFile(home + "/.local/share/applications/sorbane.desktop"));
    const QString quotedApp = QString(app).replace("\"", "\\\\\"");
    EXPECT_TRUE(desktop.contains("\nExec=\"" + quotedApp + "/sorbane\"\n")) << desktop.toStdString();
    EXPECT_TRUE(desktop.contains("\nIcon=sorbane\n"));
}

TEST(Install, RemovingTakesOnlyWhatTheInstallMade) {
    const QString home = TestEnv::tempDir() + "/home";
    ASSERT_EQ(install({"--no-build"}, home).exitCode, 0);
    const QString data = home + "/.local/share";
    writeFile(data + "/com.sorbane.desktop/sorbane.json", "{}"); // the user's data stays
    ASSERT_TRUE(QFileInfo(home + "/.local/bin/sorbane").isSymLink());

    writeFile(home + "/.config/sorbane/settings.json", "{}");
    const ScriptRun removed = install({"--remove"}, home);
    EXPECT_EQ(removed.exitCode, 0) << removed.output.toStdString();
    // It names what it keeps, so the user knows what to delete to start afresh.
    EXPECT_TRUE(removed.output.contains("the data folder (database, preferences, licence answer): " + data +
                                        "/com.sorbane.desktop\n"))
        << removed.output.toStdString();
    EXPECT_TRUE(removed.output.contains("the settings file: " + home + "/.config/sorbane/settings.json\n"))
        << removed.output.toStdString();
    for (const QString& gone :
         {data + "/sorbane", data + "/applications/sorbane.desktop", data + "/icons/hicolor/256x256/apps/sorbane.png",
          data + "/icons/hicolor/scalable/apps/sorbane.svg", home + "/.local/bin/sorbane"})
        EXPECT_FALSE(QFileInfo::exists(gone) || QFileInfo(gone).isSymLink()) << gone.toStdString();
    EXPECT_EQ(readFile(data + "/com.sorbane.desktop/sorbane.json"), "{}");
    EXPECT_EQ(readFile(home + "/.config/sorbane/settings.json"), "{}");

    // A folder of that name that is no install (no marker) is refused, not deleted.
    writeFile(data + "/sorbane/Sorbane/keep.txt", "mine");
    const ScriptRun refused = install({"--remove"}, home);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.output.contains("is not a Sorbane install")) << refused.output.toStdString();
    EXPECT_EQ(readFile(data + "/sorbane/Sorbane/keep.txt"), "mine");
}

TEST(Install, SaysHowToReachTheCommandWhenItsFolderIsNotOnPath) {
    // The login profiles of a Debian user (it adds ~/.local/bin when the folder exists at login) and of root.
    const QByteArray debianProfile = "if [ -d \"$HOME/.local/bin\" ] ; then\n    PATH=\"$HOME/.local/bin:$PATH\"\nfi\n";
    const QByteArray rootProfile = "if [ \"$BASH\" ]; then\n  if [ -f ~/.bashrc ]; then\n    . ~/.bashrc\n  fi\nfi\n";
    const QString systemPath = qEnvironmentVariable("PATH");
    struct Case {
        const char* name;
        QByteArray profile;     // ~/.profile; empty: none
        QByteArray bashProfile; // ~/.bash_profile, which a login bash reads instead; empty: none
        bool onPath;            // the command's folder on the PATH the script gets
        const char* binHome;    // XDG_BIN_HOME inside the test's folder; empty: ~/.local/bin
        QStringList says;       // what the output holds
    };
    const Case cases[] = {
        {"folder on PATH", debianProfile, "", true, "", {"or with the command sorbane\n"}},
        {"Debian user before the next login",
         debianProfile,
         "",
         false,
         "",
         {"Note: ~/.local/bin is not on PATH in this shell",
          "Log out and log in again: your ~/.profile puts ~/.local/bin on PATH at login",
          "\n    export PATH=\"$HOME/.local/bin:$PATH\"\n"}},
        {"root, whose profile never adds it",
         rootProfile,
         "",
         false,
         "",
         {"~/.profile does not add it.\n", "Add this line to ~/.profile and log in again",
          "\n    export PATH=\"$HOME/.local/bin:$PATH\"\n"}},
        {"a login bash reads ~/.bash_profile, which does not add it",
         debianProfile,
         rootProfile,
         false,
         "",
         {"~/.bash_profile does not add it.\n", "Add this line to ~/.bash_profile"}},
        {"own folder outside the home folder, with characters the shell reads",
         debianProfile,
         "",
         false,
         "bin of \"$USER`x`\\",
         {"does not add it.\n", "Add this line"}},
    };
    const QString build = standInBuild();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = TestEnv::tempDir() + "/home" + QString::number(++n);
        if (!c.profile.isEmpty())
            writeFile(home + "/.profile", c.profile);
        if (!c.bashProfile.isEmpty())
            writeFile(home + "/.bash_profile", c.bashProfile);
        const QString binHome = *c.binHome ? TestEnv::tempDir() + "/" + QString::fromUtf8(c.binHome) : QString();
        const QString binFolder = binHome.isEmpty() ? home + "/.local/bin" : binHome;
        const QString path = c.onPath ? binFolder + ":" + systemPath : systemPath;

        const ScriptRun run = install({"--no-build"}, home, {.build = build, .path = path, .binHome = binHome});
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        for (const QString& part : c.says)
            EXPECT_TRUE(run.output.contains(part)) << part.toStdString() << "\nin:\n" << run.output.toStdString();
        EXPECT_EQ(run.output.contains("is not on PATH"), !c.onPath) << run.output.toStdString();
        if (c.onPath)
            continue;

        // The line it prints puts the folder on PATH for a shell that runs it: "sorbane" is then the new link. (The
        // shell starts from the system's folders alone, so a Sorbane the developer installed stays out of it.)
        const QStringList lines = run.output.split('\n');
        const auto line =
            std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("    export PATH="); });
        ASSERT_NE(line, lines.end()) << run.output.toStdString();
        EXPECT_EQ(commandFoundAfter(line->trimmed(), home, "/usr/bin:/bin"), binFolder + "/sorbane");
        EXPECT_EQ(commandFoundAfter(":", home, "/usr/bin:/bin"), ""); // and without it, the shell finds none
    }
}

TEST(Install, RemovingTakesAwayTheFoldersItMadeOnceTheyAreEmpty) {
    const ScriptEnv env{.build = standInBuild(), .path = qEnvironmentVariable("PATH"), .binHome = {}};
    const auto gone = [](const QString& path) { return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink(); };

    // A home folder with nothing in it: the install makes every folder, removing takes away every empty one.
    // The desktop's menu cache and the user's data folder appear meanwhile, as when the program has run.
    const QString home = TestEnv::tempDir() + "/bare-home";
    QDir().mkpath(home);
    ASSERT_EQ(install({"--no-build"}, home, env).exitCode, 0);
    const QString data = home + "/.local/share";
    writeFile(data + "/applications/mimeinfo.cache", "[MIME Cache]\n");
    writeFile(data + "/com.sorbane.desktop/sorbane.json", "{}");
    const ScriptRun removed = install({"--remove"}, home, env);
    ASSERT_EQ(removed.exitCode, 0) << removed.output.toStdString();
    for (const QString& folder : {home + "/.local/bin", data + "/applications", data + "/icons", data + "/sorbane"})
        EXPECT_TRUE(gone(folder)) << folder.toStdString() << "\n" << removed.output.toStdString();
    // The folders that hold the user's data stay, and it says so.
    EXPECT_EQ(readFile(data + "/com.sorbane.desktop/sorbane.json"), "{}");
    EXPECT_TRUE(removed.output.contains("Kept the folders the install made that now hold other files:\n  " + data +
                                        "\n  " + home + "/.local\n"))
        << removed.output.toStdString();

    // Folders that were there before the install stay, empty or not; a second install adds to what the first made.
    const QString used = TestEnv::tempDir() + "/used-home";
    QDir().mkpath(used + "/.local/bin");
    QDir().mkpath(used + "/.local/share/icons/hicolor");
    ASSERT_EQ(install({"--no-build"}, used, env).exitCode, 0);
    ASSERT_EQ(install({"--no-build"}, used, env).exitCode, 0);
    const ScriptRun again = install({"--remove"}, used, env);
    ASSERT_EQ(again.exitCode, 0) << again.output.toStdString();
    EXPECT_TRUE(QFileInfo(used + "/.local/bin").isDir());
    EXPECT_TRUE(QFileInfo(used + "/.local/share/icons/hicolor").isDir());
    EXPECT_TRUE(gone(used + "/.local/share/icons/hicolor/scalable"));
    EXPECT_TRUE(gone(used + "/.local/share/applications"));
    EXPECT_TRUE(gone(used + "/.local/share/sorbane"));
    EXPECT_FALSE(again.output.contains("Kept the folders")) << again.output.toStdString();
}

TEST(Install, AThrowawayCopyGetsNoPathAdvice) {
    const QString home = TestEnv::tempDir() + "/home";
    const ScriptRun run = install({"--no-build", "--no-path-advice"}, home,
                                  {.build = standInBuild(), .path = qEnvironmentVariable("PATH"), .binHome = {}});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("PATH")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("Run it as " + home + "/.local/bin/sorbane\n")) << run.output.toStdString();
    EXPECT_NE(install({"--remove", "--no-build"}, home).exitCode, 0); // removing takes no other option
}
