// One QApplication (offscreen) for the whole run; every test gets its own temporary HOME and XDG folders,
// fresh settings, fresh module state and a recording UI seam.
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "platform/widgets/Application.h"
#include "platform/ModuleState.h"
#include "platform/Seams.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {
std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<RecordingUi> g_ui;

// The process's environment as the run began: every test ends with it again, so a variable one test sets (TMPDIR,
// a setting's override) never reaches the next when a whole program runs in one process.
QProcessEnvironment& startEnvironment() {
    static QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    return environment;
}

void restoreStartEnvironment() {
    const QProcessEnvironment now = QProcessEnvironment::systemEnvironment();
    const QProcessEnvironment& start = startEnvironment();
    for (const QString& name : now.keys()) {
        if (!start.contains(name))
            qunsetenv(name.toLocal8Bit().constData());
    }
    for (const QString& name : start.keys()) {
        if (now.value(name) != start.value(name) || !now.contains(name))
            qputenv(name.toLocal8Bit().constData(), start.value(name).toLocal8Bit());
    }
}

// The application's loop run once and ended. A test that ended every event loop (the program's quit:
// QCoreApplication::exit) leaves Qt refusing to run any loop until the application's own loop has run and
// returned, which the tests never start: every later wait (a download, a modal window) would end at once. Events
// the test left queued run here too, an exit among them, so the loop runs until our own exit has come.
void recoverFromExit() {
    bool ours = false;
    QTimer::singleShot(0, [&ours] {
        ours = true;
        QCoreApplication::exit(0);
    });
    while (!ours)
        QCoreApplication::exec();
}

// Every folder in a test's folder given back to its owner to write, links never followed: a test may leave one it
// made read-only (to see a refusal), and for a user who is not root that would keep the test's folder from going.
void makeRemovable(const QString& folder) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(folder);
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(native.constData(), st.st_mode | S_IRWXU);
    for (const QString& name :
         QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        makeRemovable(folder + u'/' + name);
}

class PerTestEnvironment : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        g_dir = std::make_unique<QTemporaryDir>();
        const QString root = g_dir->path();
        for (const char* sub : {"home", "data", "config", "cache"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        qputenv("HOME", (root + "/home").toUtf8());
        qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
        qputenv("XDG_CACHE_HOME", (root + "/cache").toUtf8());
        qunsetenv("SORBANE_SETTINGS");
        Settings::reload();
        g_ui = std::make_unique<RecordingUi>();
        Seams::reset();
        Seams::active().ui = g_ui.get();
        ModuleState::resetAll();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        ModuleState::resetAll();
        Seams::reset();
        g_ui.reset();
        makeRemovable(g_dir->path());
        g_dir.reset();
        restoreStartEnvironment();
        recoverFromExit();
    }
};
} // namespace

RecordingUi& testUi() {
    return *g_ui;
}

namespace TestEnv {
QString tempDir() {
    return g_dir ? g_dir->path() : QDir::tempPath();
}
QString sourceDir() {
    const QString fromEnv = qEnvironmentVariable("SORBANE_TEST_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(SORBANE_SOURCE_DIR) : fromEnv;
}
QString screenshotPath(const QString& name) {
    QString binary = qEnvironmentVariable("SORBANE_BINARY_DIR");
    if (binary.isEmpty())
        binary = QDir::currentPath();
    const QString dir = binary + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + u'/' + name + QStringLiteral(".png");
}
QString writeScript(const QString& name, const QString& body) {
    const QString path = tempDir() + u'/' + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QStringLiteral("#!/bin/sh\n").toUtf8() + body.toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}
QString renderToPng(QWidget* widget, const QString& name) {
    const QString path = name.contains(u'/') ? name : screenshotPath(name);
    widget->grab().save(path, "PNG");
    return path;
}
} // namespace TestEnv

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Without a runtime folder Qt makes one in the temporary folder, and leaves it there: the process has one of its
    // own (private, as Qt wants it), gone when it ends. Made only when none is given, so that a child the tests start
    // from this program (and may kill) uses its parent's.
    std::unique_ptr<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sorbane-runtime-XXXXXX"));
        if (runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    GuardedApplication app(argc, argv);
    startEnvironment();
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestEnvironment);
    return RUN_ALL_TESTS();
}
