/*
 * Exercises the About window through the program's own entry points: it is built on demand by
 * instance() or by the FileAbout command, and its controls, texts, picture and menu bar are then
 * compared with fixed values. The picture comes through a replaceable function in Seams, so a test
 * that needs a certain logo sets it before the window is built. Closing leaves the deletion
 * pending, so a test that expects a fresh window calls settle() before the next instance(). Dates
 * depend on the process's time zone, which the TimeZone guard changes and puts back.
 */
#include "dialogs/WindowAbout.h"

#include "app/AppStartup.h"
#include "data/App.h"
#include "dialogs/MainMenuBar.h"
#include "dialogs/Pictures.h"
#include "platform/Seams.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/Controls.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QFileInfo>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// A logo of our own for the test: a band of one colour, so its place in the picture shows.
QImage testLogo() {
    // At a device pixel ratio of 2, 1040 by 170 pixels measure 520 by 85 in window units, which is
    // the size the form gives Canvas1.
    QImage logo(1040, 170, QImage::Format_ARGB32);
    logo.fill(QColor(20, 90, 160));
    logo.setDevicePixelRatio(2);
    return logo;
}

// The window is deleted on close; let the deletion happen.
void settle() {
    // processEvents() alone may leave deferred deletions waiting, so they are sent by type first;
    // the null receiver covers every object that has one pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Sets TZ for the test's process, and back when done.
class TimeZone {
public:
    // The old value is saved in the initialisers, before the body overwrites it. tzset() makes the
    // C library read TZ again, without which local times could still follow the earlier zone.
    // Guards may overlap in one scope: the later one is destroyed first and puts back the zone of
    // the earlier one.
    explicit TimeZone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), before_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZone() {
        if (had_)
            qputenv("TZ", before_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Kept apart from before_ because qgetenv() returns an empty array both for an unset variable
    // and for one set to nothing, and the destructor must tell the two apart.
    bool had_;
    QByteArray before_;
};

TEST(WindowAbout, IsBuiltFromItsForm) {
    // Set before instance(), since the picture is asked for while the window is being built.
    Seams::active().picture = [](const QString&) { return testLogo(); };
    WindowAbout* about = WindowAbout::instance();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->Title(), "About");
    EXPECT_EQ(about->Width(), 560);
    EXPECT_EQ(about->Height(), 236);
    EXPECT_EQ(about->Type(), 8);
    EXPECT_EQ(about->TitleButtons(), std::vector<Window::TitleButton>{Window::TitleButton::Close});

    const struct {
        const char* name;
        const char* kind;
        QRect place;
        int tabIndex;
    } controls[] = {
        {"LabelVersion", "Label", {357, 146, 183, 20}, 0},
        {"Canvas1", "Canvas", {20, 20, 520, 85}, 2},
        {"LabelCopyrightNotice", "Label", {20, 174, 194, 42}, 3},
        {"LabelAppName", "Label", {20, 146, 282, 25}, 4},
        {"LabelBuildDate", "Label", {357, 163, 183, 20}, 6},
        {"LabelInternalUseNotice", "Label", {226, 183, 282, 25}, 7},
    };
    ASSERT_EQ(about->Controls().size(), std::size(controls));
    // Controls are compared by position, so their order is checked along with their names. The
    // size assertion above keeps the index in range.
    for (size_t i = 0; i < std::size(controls); ++i) {
        SCOPED_TRACE(controls[i].name);
        Control* c = about->Controls()[i];
        EXPECT_EQ(c->Name(), controls[i].name);
        EXPECT_EQ(c->ClassName(), controls[i].kind);
        EXPECT_EQ(c->Bounds(), controls[i].place);
        EXPECT_EQ(c->TabIndex(), controls[i].tabIndex);
        EXPECT_TRUE(c->Transparent());
        EXPECT_EQ(c->widget()->parentWidget(), about->surface());
    }

    // The texts known at run time replace the form's placeholders; the notice keeps its own.
    EXPECT_EQ(about->LabelVersion().Text(),
              WindowAbout::VersionText(App::StageCode, App::MajorVersion, App::MinorVersion, App::BugVersion,
                                       App::NonReleaseVersion));
    EXPECT_EQ(about->LabelAppName().Text(), WindowAbout::AppNameText(QFileInfo(App::ExecutableFile()).fileName()));
    EXPECT_EQ(about->LabelBuildDate().Text(), App::BuildDateTime().date().toString("yyyy-MM-dd"));
    // One carriage return means the notice is broken into exactly two lines.
    EXPECT_EQ(about->LabelCopyrightNotice().Text().count('\r'), 1);
    EXPECT_EQ(about->LabelVersion().TextAlignment(), 3);
    EXPECT_EQ(about->LabelBuildDate().TextAlignment(), 3);
    EXPECT_TRUE(about->LabelAppName().font().bold());
    EXPECT_FALSE(about->LabelVersion().font().bold());

    // The internal-use notice is never seen, though its form makes it visible.
    about->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    // A child of a hidden window reports itself invisible whatever its own state, so this is read
    // only once the window is exposed, with LabelVersion as the counter-check.
    EXPECT_FALSE(about->LabelInternalUseNotice().isVisible());
    EXPECT_TRUE(about->LabelVersion().isVisible());
    // Equal cache keys show that the canvas holds the very picture Pictures supplies; a separately
    // made one with the same pixels would have another key.
    EXPECT_EQ(about->Canvas1().Backdrop().cacheKey(), Pictures::WindowAboutLogo().cacheKey());
    // Not resizeable: shown, its size is fixed.
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_EQ(about->surface()->size(), QSize(560, 236));

    // The grab is in device pixels while the form counts in logical units, so each sample point is
    // multiplied by the ratio: at 2, (30, 30) is read at (60, 60).
    const QImage shot = about->surface()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    // The logo's band runs across the top, 20 from the edges; nothing of it below 105.
    EXPECT_EQ(shot.pixelColor(QPoint(30, 30) * dpr), QColor(20, 90, 160));
    // Canvas1 covers x 20 to 539 and y 20 to 104, so this point lies just inside its far corner,
    // while x 10 and y 110 in the next two checks fall outside it.
    EXPECT_EQ(shot.pixelColor(QPoint(530, 100) * dpr), QColor(20, 90, 160));
    EXPECT_NE(shot.pixelColor(QPoint(10, 30) * dpr), QColor(20, 90, 160));
    EXPECT_NE(shot.pixelColor(QPoint(300, 110) * dpr), QColor(20, 90, 160));
}

TEST(WindowAbout, LooksRightWithTheProgramsLogo) {
    App::_ApplicationAddMenuHandlers();
    MainMenuBar::instance().action("FileAbout")->trigger();
    // exists() is asked before instance(), because instance() would build a window itself and so
    // hide a command that had done nothing.
    ASSERT_TRUE(WindowAbout::exists());
    WindowAbout* about = WindowAbout::instance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    EXPECT_FALSE(about->Canvas1().Backdrop().isNull());
    EXPECT_EQ(about->Canvas1().Backdrop().deviceIndependentSize().toSize(), QSize(520, 85));
    TestEnv::renderToPng(about, "about-window");
}

TEST(WindowAbout, WithoutALogoTheBandStaysEmptyAndTheLabelsKeepTheirPlaces) {
    int asked = 0;
    Seams::active().picture = [&asked](const QString&) {
        ++asked;
        return QImage();
    };
    WindowAbout* about = WindowAbout::instance();
    about->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    // Building asks once and showing does not ask again, even though the answer was a null
    // picture.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(about->Canvas1().Backdrop().isNull());
    EXPECT_EQ(about->LabelAppName().Bounds(), QRect(20, 146, 282, 25));
    EXPECT_EQ(about->LabelVersion().Bounds(), QRect(357, 146, 183, 20));
    // The picture is sought again by the next window.
    about->Close();
    // The closed window has to be gone first, or instance() could hand it back instead of building
    // the next one.
    settle();
    WindowAbout::instance();
    EXPECT_EQ(asked, 2);
    TestEnv::renderToPng(WindowAbout::instance(), "about-window-without-logo");
}

// Stages 0, 1 and 2 put a word before the version, while 3 and the values outside the range, 4 and
// -1, give the bare form. The leading space is part of the text in each case.
TEST(WindowAbout, VersionTextNamesTheStage) {
    const struct {
        int stage;
        const char* text;
    } cases[] = {
        {3, " Version: 2.0.5 (17)"},        {2, " Beta: Version: 2.0.5 (17)"},
        {1, " Alpha: Version: 2.0.5 (17)"}, {0, " Development: Version: 2.0.5 (17)"},
        {4, " Version: 2.0.5 (17)"},        {-1, " Version: 2.0.5 (17)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowAbout::VersionText(c.stage, 2, 0, 5, 17), c.text) << c.stage;
    // Plain digits: no grouping, no leading zeros, and the non-release number even when it is 0.
    EXPECT_EQ(WindowAbout::VersionText(3, 12345, 0, 7, 0), " Version: 12345.0.7 (0)");
}

// All occurrences of ".debug" go first, then all of ".exe", wherever they stand and only in lower
// case. "a.debugb.exec" becomes "ab.exec" and then "abc". "Sorbane.de.exebug" has no ".debug" at
// first; taking out ".exe" creates one, which stays because that pass is over.
TEST(WindowAbout, AppNameLosesDebugThenExe) {
    const struct {
        const char* file;
        const char* name;
    } cases[] = {
        {"Sorbane.debug", "Sorbane"},
        {"Sorbane.exe", "Sorbane"},
        {"Sorbane", "Sorbane"},
        {"My Sorbane.app", "My Sorbane.app"},
        {"sorbane.DEBUG", "sorbane.DEBUG"},
        {"Sorbane.debug.exe.exe", "Sorbane"},
        {"Sorbane.de.exebug", "Sorbane.debug"},
        {"a.debugb.exec", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowAbout::AppNameText(c.file), c.name) << c.file;
}

TEST(WindowAbout, BuildDateIsTheCalendarDateWhereTheWindowIsShown) {
    // 2024-03-10 22:30 UTC: already the 11th nine hours east of UTC, still the 10th eight hours west.
    const qint64 lateInTheDay = QDateTime(QDate(2024, 3, 10), QTime(22, 30), QTimeZone::utc()).toSecsSinceEpoch();
    {
        // In a POSIX TZ string the sign counts westward, so "JST-9" is nine hours ahead of UTC and
        // "PST8" eight behind: 22:30 UTC reads 07:30 on the 11th here and 14:30 on the 10th there.
        // Neither string names a summer time, so no clock change can shift the result.
        TimeZone east("JST-9");
        EXPECT_EQ(WindowAbout::BuildDateText(QDateTime::fromSecsSinceEpoch(lateInTheDay, Qt::LocalTime)), "2024-03-11");
    }
    {
        TimeZone west("PST8");
        EXPECT_EQ(WindowAbout::BuildDateText(QDateTime::fromSecsSinceEpoch(lateInTheDay, Qt::LocalTime)), "2024-03-10");
    }
    // The year is padded to four digits, and a time given in UTC keeps its own date.
    EXPECT_EQ(WindowAbout::BuildDateText(QDateTime(QDate(987, 1, 2), QTime(3, 4), QTimeZone::utc())), "0987-01-02");
}

TEST(WindowAbout, AClickAnywhereInItClosesIt) {
    const char* targets[] = {"surface", "LabelAppName", "Canvas1", "LabelCopyrightNotice", "LabelBuildDate"};
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        WindowAbout* about = WindowAbout::instance();
        about->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
        // The pointer turns null when the window is deleted, so it can be tested after the click,
        // when a plain pointer would dangle.
        QPointer<WindowAbout> watched = about;
        QWidget* where = QString(target) == "surface" ? about->surface() : about->FindControl(target)->widget();
        // The point (300, 130) lies between the canvas, which ends at 105, and the labels, which
        // start at 146, so the click lands on the bare surface. For a control, the centre is in
        // its own coordinates.
        const QPoint at = QString(target) == "surface" ? QPoint(300, 130) : where->rect().center();
        QTest::mousePress(where, Qt::LeftButton, {}, at);
        EXPECT_TRUE(watched && watched->isVisible()); // the press alone closes nothing
        QTest::mouseRelease(where, Qt::LeftButton, {}, at);
        settle();
        EXPECT_TRUE(watched.isNull());
        EXPECT_FALSE(WindowAbout::exists());
    }
}

TEST(WindowAbout, TheAboutCommandShowsTheOneWindowAndBuildsItAnewAfterItClosed) {
    App::_ApplicationAddMenuHandlers();
    // The date text is computed when the window is built, so the zone must be in force before the
    // command runs.
    TimeZone zone("UTC0");
    MainMenuBar::instance().action("FileAbout")->trigger();
    ASSERT_TRUE(WindowAbout::exists());
    QPointer<WindowAbout> first = WindowAbout::instance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    // Watches the label separately, to show that it is deleted along with its window.
    QPointer<Label> firstDate = &first->LabelBuildDate();
    EXPECT_EQ(firstDate->Text(),
              WindowAbout::BuildDateText(QDateTime::fromSecsSinceEpoch(App::BuildInstant, QTimeZone::utc())));

    // Chosen again from the About window's own menu bar: the same window, shown again.
    first->FileAbout()->trigger();
    EXPECT_EQ(WindowAbout::instance(), first.data());
    EXPECT_TRUE(first->isVisible());

    // Closed by its close button, the next command builds a new window and computes its texts again.
    first->Close();
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(firstDate.isNull());
    // "LINT-14" is fourteen hours ahead of UTC, the same offset as the 14 * 3600 seconds used for
    // the expected text. A date kept from the first window could differ from it, depending on the
    // hour of the build.
    TimeZone farEast("LINT-14");
    MainMenuBar::instance().action("FileAbout")->trigger();
    ASSERT_TRUE(WindowAbout::exists());
    WindowAbout* second = WindowAbout::instance();
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->LabelBuildDate().Text(),
              WindowAbout::BuildDateText(QDateTime::fromSecsSinceEpoch(App::BuildInstant, QTimeZone(14 * 3600))));
    EXPECT_FALSE(second->LabelInternalUseNotice().isVisible());
}

TEST(WindowAbout, ShowsTheSharedMenuBar) {
    MainMenuBar& bar = MainMenuBar::instance();
    WindowAbout* about = WindowAbout::instance();
    ASSERT_NE(about->MenuBar(), nullptr);
    QStringList menus;
    for (QAction* a : about->MenuBar()->actions())
        menus << a->objectName();
    EXPECT_EQ(menus, bar.menuNames());
    // Every accessor finds the bar's own item, so the About window shows the same actions as the main window.
    const std::pair<const char*, QAction* (MenuBarItems::*)() const> items[] = {
        {"HelpMenu", &MenuBarItems::HelpMenu},
        {"ContactDistributor", &MenuBarItems::ContactDistributor},
        {"UpgradeMenu", &MenuBarItems::UpgradeMenu},
        {"UtilitiesMenu", &MenuBarItems::UtilitiesMenu},
        {"SetupCutterMenu", &MenuBarItems::SetupCutterMenu},
        {"EditMenu", &MenuBarItems::EditMenu},
        {"EditSelectAll", &MenuBarItems::EditSelectAll},
        {"EditSeparator2", &MenuBarItems::EditSeparator2},
        {"EditClear", &MenuBarItems::EditClear},
        {"EditPaste", &MenuBarItems::EditPaste},
        {"EditCopy", &MenuBarItems::EditCopy},
        {"EditCut", &MenuBarItems::EditCut},
        {"EditSeparator1", &MenuBarItems::EditSeparator1},
        {"EditUndo", &MenuBarItems::EditUndo},
        {"FileMenu", &MenuBarItems::FileMenu},
        {"FileAbout", &MenuBarItems::FileAbout},
        {"FileQuit", &MenuBarItems::FileQuit},
    };
    for (const auto& [name, accessor] : items)
        EXPECT_EQ((about->*accessor)(), bar.action(name)) << name;
}

} // namespace
