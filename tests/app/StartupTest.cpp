/*
 * Runs the program's start, close, menu and update-check code inside the test process and checks
 * what it leaves in shared state. The start-up cases run against a stopped service, while the
 * others call single handlers directly. Nearly everything passes through globals in App, Module1
 * and CutterUtilities, so a test puts its settings, files or doubles there before the call and
 * reads the same globals afterwards. Messages and questions are collected by testUi() instead of
 * being shown. Two doubles stand for the update checker and the installer: one ends a check within
 * the call, and both note the order in which closing releases them.
 */
#include "app/AppStartup.h"
#include "data/Module1.h"
#include "data/RORA.h"

#include "support/QtPrint.h"
#include "cutter/CutterUtilities.h"
#include "dialogs/MainMenuBar.h"
#include "dialogs/WindowAbout.h"
#include "platform/widgets/Controls.h"
#include "mainwindow/WindowMain.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "prefs/Preferences.h"
#include "refresh/Refresh.h"
#include "service/HTTP.h"
#include "support/FakeServiceFixture.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"
#include "updater/windows/RoreUpdateWindow.h"
#include "updater/AppUpdate.h"
#include "updater/UpdateChecker.h"
#include "updater/UpdateInitiater.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QSemaphore>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The maker's servers are down: the stand-in is started for its settings, then stopped.
class StartupTest : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        service().stop();
    }
};

// Only joins the two names when called: neither the folder nor the file is created by asking for
// the path.
QString dbFile() {
    return QDir(RORA::AppSupport()).filePath(App::dn());
}

// Not owned: it points to a vector local to the running test, which must set it back to null
// before that vector goes. RecordingInitiater writes through it without a check, so it may be
// released only while a list is set.
std::vector<std::string>* g_events = nullptr;

// The folder must exist already. A failed assertion here leaves only this helper, not the calling
// test. The file is closed on return, so the code under test reads the complete bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class RecordingInitiater : public Rore::UpdateInitiater {
public:
    // Looks at the other globals at the moment of release, which is how the order of closing
    // becomes visible. No database object counts as closed, the same as one that is not connected.
    ~RecordingInitiater() override {
        g_events->push_back(std::string("installer released; db ") +
                            (App::db && App::db->IsConnected() ? "open" : "closed") + "; checker " +
                            (Module1::updater ? "held" : "released"));
    }
};

class RecordingChecker : public Rore::UpdateChecker {
public:
    // NotChecked as the outcome means a check that starts and never ends; any other value is
    // reported as the end of the check.
    RecordingChecker(ResultType outcome = NotChecked)
        : Rore::UpdateChecker(TestEnv::tempDir(), "Rore_Preferences"), outcome_(outcome) {}
    // Checkers are also used in tests that keep no event list, hence the null check.
    ~RecordingChecker() override {
        if (g_events)
            g_events->push_back(std::string("checker released; installer ") +
                                (App::UpdateInitiater ? "held" : "released"));
    }
    // The outcome is set before complete(), so whoever is told of the end finds the result in
    // place. All of it happens within this call: a test can look at the consequences on the next
    // line, without an event loop.
    void ExecuteAsync() override {
        ++starts;
        setResult(Fetching);
        if (outcome_ != NotChecked) {
            setResult(outcome_);
            complete();
        }
    }
    int starts = 0;

private:
    ResultType outcome_;
};

} // namespace

TEST_F(StartupTest, FirstStartWithTheServiceDownOpensTheMainWindowOffline) {
    // Makes sure this is a first start: a folder left by an earlier case would hide a failure to
    // create it.
    ASSERT_FALSE(QFileInfo::exists(RORA::AppSupport()));
    EXPECT_TRUE(App::Start());

    EXPECT_FALSE(App::quitRequested);
    EXPECT_TRUE(QFileInfo(dbFile()).isFile());
    EXPECT_FALSE(Module1::IsOnline);
    // Six entries, all empty: the list has its full length even though nothing was downloaded.
    EXPECT_EQ(Module1::currentValue, QStringList(6, QString()));
    ASSERT_TRUE(WindowMain::exists());
    EXPECT_TRUE(WindowMain::instance()->isVisible());
    EXPECT_TRUE(WindowMain::instance()->windowTitle().isEmpty());
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("|").toStdString();

    // What the Open event leaves for the rest of the program.
    EXPECT_NE(HTTP::URLAuth, nullptr);
    EXPECT_NE(HTTP::URLConnect, nullptr);
    EXPECT_EQ(App::mPrefFolder, RORA::AppSupport());
    ASSERT_NE(Module1::updater, nullptr);
    EXPECT_EQ(Module1::updater->PreferencesFile(), QDir(RORA::AppSupport()).filePath("Rore_Preferences"));
    EXPECT_TRUE(Module1::updater->DefaultUseTransparency);
    EXPECT_TRUE(static_cast<bool>(Module1::updater->ExecuteAsyncComplete));
    EXPECT_TRUE(CutterUtilities::localsettings);
    ASSERT_NE(Module1::SendAccess, nullptr);
    // One free permit: start-up made the semaphore and is not holding it.
    EXPECT_EQ(Module1::SendAccess->available(), 1);

    TestEnv::renderToPng(WindowMain::instance(), "app_main_window_at_start");
}

TEST_F(StartupTest, LocalVehiclesDoNotMakeTheProgramOnlineWithoutTheService) {
    ASSERT_TRUE(App::dbCheck());
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("INSERT INTO Vehicle (ModelID) VALUES (?)", {"M1"});
    // Gives up the test's own connection, so that Start has to open the database itself and finds
    // the row already stored.
    App::db.reset();

    EXPECT_TRUE(App::Start());
    EXPECT_FALSE(Module1::IsOnline);
    EXPECT_TRUE(WindowMain::exists());
    ASSERT_TRUE(App::dbconnect());
    // The row put in before the start is still there, so a start without the service does not
    // empty the table.
    EXPECT_EQ(App::db->SelectSQL("SELECT count(*) FROM Vehicle").ColumnAtText(0), "1");
}

// Start returns true here as well; the failure shows in quitRequested and in the single message,
// not in the return value.
TEST_F(StartupTest, NoDataFolderIsReportedAndTheProgramQuitsWithoutOpeningTheMainWindow) {
    Settings s = Settings::get();
    s.appIdentifier = "";
    Settings::set(s);

    EXPECT_TRUE(App::Start());
    EXPECT_TRUE(App::quitRequested);
    EXPECT_FALSE(WindowMain::exists());
    ASSERT_EQ(testUi().messages.size(), 1);
    EXPECT_TRUE(testUi().messages[0].startsWith("NilObjectException\n\n"));
    // The Open event ended at the failing step.
    EXPECT_EQ(Module1::currentValue, QStringList(6, QString()));
    // Set before the failing step, unlike the updater and SendAccess below, which would have
    // followed it and so stay null.
    EXPECT_NE(HTTP::URLConnect, nullptr);
    EXPECT_EQ(Module1::updater, nullptr);
    EXPECT_EQ(Module1::SendAccess, nullptr);
}

TEST_F(StartupTest, StoredPreferencesAreReadAsTheMainWindowOpensAndWrittenAtQuit) {
    // writeFile does not make folders, and on a fresh start this one does not exist yet.
    ASSERT_TRUE(QDir().mkpath(RORA::AppSupport()));
    const QString prefs = QDir(RORA::AppSupport()).filePath(App::Appname() + ".json");
    writeFile(prefs, R"({"PREF_CutterSelection":"Summa D60","PREF_CutterPort":"CUPS|Summa_D60",)"
                     R"("PREF_Advanced":"Advanced","EulaAccepted":"Accepted"})");

    EXPECT_TRUE(App::Start());
    ASSERT_TRUE(WindowMain::exists());
    EXPECT_EQ(WindowMain::BannerText(), "Plotter Selected: Summa D60");
    EXPECT_TRUE(CutterUtilities::CUPS);
    EXPECT_EQ(Module1::setting, "Advanced");
    EXPECT_EQ(Module1::Eula, "Accepted");
    EXPECT_EQ(App::Astage, "3");
    TestEnv::renderToPng(WindowMain::instance(), "app_main_window_with_stored_cutter");

    // A value that differs from the file shows that closing writes the current state and not the
    // text it once read.
    Module1::Eula = "Declined"; // changed during the run
    App::Event_Close();
    QFile f(prefs);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared as exact text, so key order and spacing count. The last three keys were not in the
    // stored file and are written with empty values.
    EXPECT_EQ(f.readAll(), R"({"PREF_CutterSelection":"Summa D60","PREF_CutterPort":"CUPS|Summa_D60",)"
                           R"("PREF_Advanced":"Advanced","EulaAccepted":"Declined","UpgradeCheck":"",)"
                           R"("FilterCheck":"","CalibrationCheck":""})");
}

// Had closing written its state, the text would differ even with the same Eula value, since a
// written file holds all seven keys. dbCheck comes first because the folder must be there for
// writeFile.
TEST(AppEvents, CloseBeforeThePreferencesWereReadLeavesTheFileAlone) {
    ASSERT_TRUE(App::dbCheck());
    const QString prefs = QDir(RORA::AppSupport()).filePath(App::Appname() + ".json");
    writeFile(prefs, R"({"EulaAccepted":"Accepted"})");
    App::Event_Close();
    QFile f(prefs);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), R"({"EulaAccepted":"Accepted"})");
}

TEST(AppEvents, UnhandledExceptionShowsClassNameEmptyLineAndStackAndIsNotHandled) {
    // A real throw, caught by the base class: the handler receives only a std::exception reference
    // and must still find the name of the thrown class.
    const auto thrower = [] { throw OutOfBoundsException("index 7"); };
    try {
        thrower();
    } catch (const std::exception& e) {
        EXPECT_FALSE(App::Event_UnhandledException(e));
    }
    ASSERT_EQ(testUi().messages.size(), 1);
    const QStringList lines = testUi().messages[0].split('\n');
    // Stops the test here if lines are missing, as the indexes 0 to 2 below would otherwise run
    // past the end.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "OutOfBoundsException");
    EXPECT_EQ(lines[1], "");
    EXPECT_FALSE(lines[2].isEmpty());
}

TEST(AppEvents, CloseClosesTheDatabaseThenReleasesInstallerThenChecker) {
    std::vector<std::string> events;
    g_events = &events;
    ASSERT_TRUE(App::dbCheck());
    ASSERT_TRUE(App::dbconnect());
    // The globals are the only owners of both doubles. A local copy would put off the destructor,
    // and the event would come too late or not at all.
    App::UpdateInitiater = std::make_shared<RecordingInitiater>();
    Module1::updater = std::make_shared<RecordingChecker>();

    App::Event_Close();
    // Cleared before the vector goes out of scope, so a checker released later writes nothing into
    // it.
    g_events = nullptr;

    EXPECT_EQ(events, (std::vector<std::string>{"installer released; db closed; checker held",
                                                "checker released; installer released"}));
    // Closing disconnects the database but keeps the object, so App::db can still be dereferenced
    // here.
    EXPECT_FALSE(App::db->IsConnected());
    EXPECT_TRUE(App::quitRequested);
}

TEST(AppEvents, CloseWithoutDatabaseOrInstallerStillReleasesTheChecker) {
    Module1::updater = std::make_shared<Rore::UpdateChecker>(TestEnv::tempDir(), "Rore_Preferences");
    App::Event_Close();
    EXPECT_EQ(Module1::updater, nullptr);
    EXPECT_TRUE(App::quitRequested);
}

TEST(UpdateCheck, TheMenuMarksTheCheckAndConfiguresTheChecker) {
    // Made without an outcome, so the check stays at Fetching and the state in the middle of a
    // check can be examined. The local pointer keeps the checker readable through its own type.
    auto checker = std::make_shared<RecordingChecker>();
    Module1::updater = checker;
    App::_EarlyStartup();

    MainMenuBar::instance().action("UpgradeMenu")->trigger();

    EXPECT_EQ(checker->starts, 1);
    EXPECT_TRUE(App::upgMenu); // the check has not ended yet
    EXPECT_EQ(App::Astage, "3");
    EXPECT_EQ(checker->AllowedStage, 3);
    EXPECT_EQ(checker->AllowedInteraction, 136u);
    EXPECT_TRUE(checker->HonorIgnored);
    EXPECT_TRUE(checker->AllowRedirection);
    EXPECT_FALSE(checker->Allow32bitTo64bitUpdates);
    EXPECT_EQ(checker->UpdateURL, Settings::get().manifestUrl());
    EXPECT_TRUE(checker->UpdateURL.endsWith("/upgrade/sorbane/v1/UpdateInformation.json"));
    // The stamp is set when the check begins: this one never ends and is stamped all the same.
    ASSERT_TRUE(Module1::UpgradeCheck.has_value());
    EXPECT_TRUE(testUi().questions.empty());
}

TEST(UpdateCheck, NoUpdateIsReportedOnceAndOnlyForAMenuCheck) {
    auto checker = std::make_shared<RecordingChecker>(Rore::UpdateChecker::NoUpdates);
    // Start would set this callback; here the test does it, or the end of the check would reach
    // nobody.
    checker->ExecuteAsyncComplete = &App::Checker_ExecuteAsyncComplete;
    Module1::updater = checker;
    App::Astage = "1";

    App::CheckUpgrade(false); // as the main window's start does
    EXPECT_TRUE(testUi().questions.empty());
    // The text "1" in Astage arrives as the number 1 in the checker.
    EXPECT_EQ(checker->AllowedStage, 1);

    EXPECT_TRUE(App::_UpgradeMenu_Action());
    ASSERT_EQ(testUi().questions.size(), 1u);
    const Ui::Question& q = testUi().questions[0];
    EXPECT_EQ(q.message, "Up To Date");
    EXPECT_EQ(q.explanation, App::ThisAppName() + " " + App::Version() +
                                 " is the latest version available--you have version " + App::Version());
    EXPECT_EQ(q.actionCaption, "Continue");
    EXPECT_TRUE(q.cancelCaption.isEmpty());
    // The mark is taken back once the answer is shown. If it stayed, the quiet check below would
    // raise a second question.
    EXPECT_FALSE(App::upgMenu);

    App::CheckUpgrade(false);
    EXPECT_EQ(testUi().questions.size(), 1u);
}

TEST(UpdateCheck, StampsWithTheClockTheScheduleReads) {
    const QDateTime start(QDate(2024, 5, 1), QTime(9, 0));
    QDateTime now = start;
    // The clock reads the local variable by reference, so assigning to now moves the program's
    // time without waiting.
    Seams::active().clock = [&now] { return now; };
    Module1::updater = std::make_shared<RecordingChecker>(Rore::UpdateChecker::NoUpdates);
    App::CheckUpgrade(false);
    EXPECT_EQ(Module1::UpgradeCheck, start);

    // The schedule goes on with its refreshes until a day has passed by the same clock, then asks for a check.
    Module1::FilterCheck = start;
    // With the three stamps equal, the schedule's choice depends only on how far now has moved
    // from start.
    Module1::CalibrationCheck = start;
    int passes = 0;
    const Refresh::Steps steps{[] { return QByteArrayLiteral("error"); }, [](const QByteArray&) {},
                               [] { return QString(); }, [&passes] { ++passes; }};
    // 23 hours is within the day, so the last step runs and passes becomes 1, although the first
    // step answers "error". At 25 hours the day is over: the call still returns true but asks for
    // a check instead, and passes stays 1.
    now = start.addSecs(23 * 3600);
    EXPECT_TRUE(Refresh::runSchedule(Clock::now(), steps));
    EXPECT_EQ(passes, 1);
    now = start.addSecs(25 * 3600);
    EXPECT_TRUE(Refresh::runSchedule(Clock::now(), steps));
    EXPECT_EQ(passes, 1);
}

TEST(AppBuild, BuildInstantIsTakenByTheBuildAndShownInLocalTime) {
    // The build takes the instant again whenever any source of the program changed: it is not older than the
    // newest of them (a reproducible build fixes it instead), and not in the future.
    EXPECT_LE(App::BuildInstant, QDateTime::currentSecsSinceEpoch());
    if (qEnvironmentVariableIsEmpty("SOURCE_DATE_EPOCH")) {
        qint64 newest = 0;
        QDirIterator it(TestEnv::sourceDir() + "/src", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            newest = std::max(newest, it.nextFileInfo().lastModified().toSecsSinceEpoch());
        EXPECT_GE(App::BuildInstant, newest);
    }
    const QDateTime shown = App::BuildDateTime();
    // Only the presentation is local. The seconds since the epoch must equal BuildInstant, so the
    // time zone moves the displayed hour and not the instant.
    EXPECT_EQ(shown.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(shown.toSecsSinceEpoch(), App::BuildInstant);
}

TEST(AppMenus, AboutShowsTheAboutWindowWithVersionAndBuildDate) {
    App::_EarlyStartup();
    MainMenuBar::instance().action("FileAbout")->trigger();
    ASSERT_TRUE(WindowAbout::exists());
    WindowAbout* about = WindowAbout::instance();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->Title(), "About");
    EXPECT_EQ(about->LabelBuildDate().Text(), App::BuildDateTime().toString("yyyy-MM-dd"));
    EXPECT_EQ(about->LabelVersion().Text(),
              WindowAbout::VersionText(App::StageCode, App::MajorVersion, App::MinorVersion, App::BugVersion,
                                       App::NonReleaseVersion));
}

// An exception that left the handler would end the test at trigger(); reaching the assertions is
// part of the proof.
TEST(AppMenus, AHandlerFailureIsReportedAndDoesNotEscapeTheMenu) {
    App::_EarlyStartup();
    // Without an update checker the check has nothing to configure.
    MainMenuBar::instance().action("UpgradeMenu")->trigger();
    ASSERT_EQ(testUi().messages.size(), 1);
    EXPECT_TRUE(testUi().messages[0].startsWith("NilObjectException\n\n"));
}

TEST(SharedState, CloseWindowsLeavesNoUpdateWindowOpen) {
    // The first call has no update window to close and must cope with that. Either no window or a
    // hidden one is accepted afterwards.
    Module1::CloseWindows();
    EXPECT_FALSE(RoreUpdateWindow::exists() && RoreUpdateWindow::instance()->isVisible());
    RoreUpdateWindow::instance()->show();
    Module1::CloseWindows();
    // No event loop runs in the test, so a deletion put off with deleteLater would stay queued and
    // the window would still exist. This delivers those deletions at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(RoreUpdateWindow::exists());
}
