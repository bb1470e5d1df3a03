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

using namespace UpdaterTest;

namespace {

struct ScriptRun {
    int exitCode = -1;
    QString output;
};

// scripts/install with the test build as its build folder; HOME and the XDG folders are the test's own.
ScriptRun install(const QStringList& args, const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test programs lie in <build>/tests, so the build folder is found beside them when CTest passes none.
    QString build = qEnvironmentVariable("SORBANE_BINARY_DIR");
    if (build.isEmpty())
        build = QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath();
    env.insert("SORBANE_BUILD_DIR", build);
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.remove("XDG_BIN_HOME");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(TestEnv::sourceDir() + "/scripts/install", args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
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
    // No half-made install folder is left beside it.
    EXPECT_EQ(QDir(home + "/.local/share/sorbane").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"Sorbane"}));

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

    const ScriptRun removed = install({"--remove"}, home);
    EXPECT_EQ(removed.exitCode, 0) << removed.output.toStdString();
    for (const QString& gone :
         {data + "/sorbane", data + "/applications/sorbane.desktop", data + "/icons/hicolor/256x256/apps/sorbane.png",
          data + "/icons/hicolor/scalable/apps/sorbane.svg", home + "/.local/bin/sorbane"})
        EXPECT_FALSE(QFileInfo::exists(gone) || QFileInfo(gone).isSymLink()) << gone.toStdString();
    EXPECT_EQ(readFile(data + "/com.sorbane.desktop/sorbane.json"), "{}");

    // A folder of that name that is no install (no marker) is refused, not deleted.
    writeFile(data + "/sorbane/Sorbane/keep.txt", "mine");
    const ScriptRun refused = install({"--remove"}, home);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.output.contains("is not a Sorbane install")) << refused.output.toStdString();
    EXPECT_EQ(readFile(data + "/sorbane/Sorbane/keep.txt"), "mine");
}
