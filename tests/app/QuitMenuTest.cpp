// File > Quit in the running program: the main window's menu item ends the event loop the way the program's own
// quit does, and the shut-down that follows (wired as main.cpp wires it) writes the preferences.
#include "app/AppStartup.h"
#include "data/Module1.h"
#include "data/RORA.h"
#include "dialogs/MainMenuBar.h"
#include "mainwindow/WindowMain.h"
#include "support/FakeServiceFixture.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The maker's servers are down: the program starts offline, at once.
class QuitMenu : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        service().stop();
        ASSERT_TRUE(QDir().mkpath(RORA::AppSupport()));
        prefs = QDir(RORA::AppSupport()).filePath(App::Appname() + ".json");
        QFile f(prefs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"PREF_CutterSelection":"Summa D60","PREF_CutterPort":"CUPS|Summa_D60",)"
                R"("PREF_Advanced":"Advanced","EulaAccepted":"Accepted"})");
    }
    QString prefs;
};

TEST_F(QuitMenu, FileQuitOfTheMainWindowShutsDownInOrderAndWritesThePreferences) {
    ASSERT_TRUE(App::Start());
    ASSERT_TRUE(WindowMain::exists());
    WindowMain& w = *WindowMain::instance();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Module1::Advanced = 0; // Simple mode chosen during the run: the write at the end keeps it

    // As main.cpp: the shut-down runs as the event loop ends.
    QObject wiring;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &wiring, [] { App::RunReported(&App::Event_Close); });
    QMenuBar& bar = *w.MenuBar();
    QMenu& file = *MainMenuBar::instance().menu(QStringLiteral("FileMenu"));
    QAction* quit = MainMenuBar::instance().action(QStringLiteral("FileQuit"));
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.actionGeometry(file.menuAction()).center());
        if (!QTest::qWaitForWindowExposed(&file)) {
            ADD_FAILURE() << "the File menu did not open";
            QCoreApplication::exit(-2);
            return;
        }
        QTest::mouseClick(&file, Qt::LeftButton, {}, file.actionGeometry(quit).center());
    });
    QTimer limit;
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    limit.start(60000);

    EXPECT_EQ(QCoreApplication::exec(), 0);

    EXPECT_TRUE(App::quitRequested);
    EXPECT_TRUE(WindowMain::exists()) << "the windows are not closed ahead of the shut-down";
    EXPECT_EQ(Module1::updater, nullptr) << "the update checker was released";
    QFile f(prefs);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), R"({"PREF_CutterSelection":"Summa D60","PREF_CutterPort":"CUPS|Summa_D60",)"
                                         R"("PREF_Advanced":"Simple","EulaAccepted":"Accepted","UpgradeCheck":"",)"
                                         R"("FilterCheck":"","CalibrationCheck":""})");
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("|").toStdString();
}

} // namespace
