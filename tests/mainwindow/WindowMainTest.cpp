// The main window: built from its form (every control by name, class, page, place, locks and bound events), its
// settings and resizing, its toolbar, banners and daily timer, and the drawing seam it installs.
#include "mainwindow/WindowMain.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "data/App.h"
#include "data/Module1.h"
#include "app/AppStartup.h"
#include "dialogs/MainMenuBar.h"
#include "dialogs/WindowAbout.h"
#include "dialogs/WindowCalibration.h"
#include "nesting/NestState.h"
#include "geometry/WindowSeam.h"
#include "platform/Seams.h"
#include "platform/widgets/PopupMenu.h"
#include "platform/Settings.h"
#include "refresh/Refresh.h"
#include "support/FocusedControl.h"
#include "support/QtPrint.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"
#include "templates/PLTUtilities.h"
#include "updater/UpdateChecker.h"

#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr unsigned L = Lock::Left, T = Lock::Top, R = Lock::Right, B = Lock::Bottom;

// The form as the window's layout gives it: creation order, class, page of SimpleAdvancedPagePanel (0: on the
// window), place at the design size of 1330 x 700, locks, shown once the window has opened (its opening hides the
// scale popups and their captions, shown in the form), and the events bound, in order.
struct Expected {
    const char* name;
    const char* kind;
    int page;
    QRect place;
    unsigned locks;
    bool visible;
    QStringList events;
};

const QStringList kIcon = {"Paint", "MouseDown", "MouseUp"};

const std::vector<Expected>& form() {
    static const std::vector<Expected> rows = {
        {"LabelUpdate2", "Label", 0, {300, 88, 44, 20}, L | T, true, {}},
        {"CanvasCutListActivate", "Canvas", 0, {302, 42, 40, 40}, L | T, true, kIcon},
        {"ListboxTemplates",
         "Listbox",
         0,
         {408, 116, 439, 542},
         L | T | B,
         true,
         {"CellBackgroundPaint", "CellClick", "CellTextPaint", "CompareRows"}},
        {"LabelTemplateList", "Label", 0, {408, 42, 135, 26}, L | T, true, {}},
        {"LabelTemlateName", "Label", 0, {408, 88, 90, 21}, L | T, true, {}},
        {"LabelLength", "Label", 0, {712, 88, 42, 21}, L | T, true, {}},
        {"LabelCutterSelected", "Label", 0, {521, 0, 449, 19}, L | T, false, {"Open"}},
        {"LabelPreview", "Label", 0, {887, 42, 80, 26}, L | T, false, {}},
        {"LabelWidth", "Label", 0, {764, 88, 36, 21}, L | T, true, {}},
        {"LabelCut", "Label", 0, {803, 88, 30, 21}, L | T, true, {}},
        {"TimerTemplatePicker_S", "Timer", 0, {}, L | T, false, {"Action"}},
        // Made visible by the form, hidden by the start until a template is taken up.
        {"LabelTemplateDescription", "Label", 0, {897, 65, 408, 22}, L | T, false, {}},
        {"LabelScaling", "Label", 0, {1080, 79, 80, 20}, L | T, false, {}},
        {"SimpleAdvancedPagePanel", "PagePanel", 0, {880, 100, 430, 600}, L | T | B, true, {}},
        {"AdvancedPopupMenuScaleX", "PopupMenu", 2, {1099, 282, 56, 20}, L | T, false, {"Change", "Open"}},
        {"AdvancedLabelPreviewWidth", "Label", 2, {1045, 280, 52, 21}, L | T, false, {}},
        {"AdvancedRectangleScale4", "Rectangle", 2, {931, 274, 36, 6}, L | T, false, {}},
        {"AdvancedRectangleScale3", "Rectangle", 2, {931, 252, 7, 28}, L | T, false, {}},
        {"AdvancedLabelPreviewLength", "Label", 2, {880, 164, 52, 21}, L | T, false, {}},
        {"AdvancedPopupMenuScaleY", "PopupMenu", 2, {881, 191, 56, 21}, L | T, false, {"Change", "Open"}},
        {"AdvancedResetScaling", "PushButton", 2, {889, 284, 80, 20}, L | T, false, {"Action"}},
        {"AdvancedCanvasPreview", "Canvas", 2, {940, 101, 370, 170}, L | T, true, {"Paint"}},
        {"SimplePopupMenuScaleY", "PopupMenu", 1, {881, 276, 56, 21}, L | T, false, {"Change", "Open", "MouseDown"}},
        {"SimpleResetScaling", "PushButton", 1, {883, 540, 80, 20}, L | T, false, {"Action"}},
        {"SimpleRectangleScale4", "Rectangle", 1, {924, 532, 36, 6}, L | T, false, {}},
        {"SimpleRectangleScale3", "Rectangle", 1, {924, 510, 7, 28}, L | T, false, {}},
        {"SimplePopupMenuScaleX", "PopupMenu", 1, {1103, 540, 56, 21}, L | T, false, {"Change", "Open", "MouseDown"}},
        {"SimpleLabelPreviewWidth", "Label", 1, {1043, 540, 52, 21}, L | T, false, {}},
        {"SimpleLabelPreviewLength", "Label", 1, {880, 247, 52, 21}, L | T, false, {}},
        {"ListboxCutQ",
         "Listbox",
         2,
         {880, 365, 419, 306},
         L | T | B,
         true,
         {"CellBackgroundPaint", "CellClick", "CellTextPaint", "Open"}},
        {"LabelWidth1", "Label", 2, {1178, 339, 36, 21}, L | T, true, {}},
        {"LabelLength1", "Label", 2, {1131, 339, 42, 21}, L | T, true, {}},
        {"LabelTemlateName1", "Label", 2, {882, 339, 90, 21}, L | T, true, {}},
        {"LabelTemplateList1", "Label", 2, {889, 306, 65, 24}, L | T, true, {}},
        {"Line1", "Line", 2, {}, 0, true, {}},
        {"CanvasDeleteAll", "Canvas", 2, {1220, 314, 30, 30}, L | T, false, kIcon},
        {"CanvasCutList", "Canvas", 2, {1257, 314, 30, 30}, L | T, false, kIcon},
        {"SimpleCanvasPreview", "Canvas", 1, {940, 100, 370, 430}, L | T, true, {"Paint"}},
        {"SimpleSaveScaling", "PushButton", 1, {972, 540, 80, 20}, L | T, false, {"Action"}},
        {"AdvancedSaveScaling", "PushButton", 2, {976, 283, 80, 20}, L | T, false, {"Action"}},
        {"RectangleScale1", "Rectangle", 0, {1290, 92, 30, 6}, L | T, false, {}},
        {"RectangleScale2", "Rectangle", 0, {1313, 92, 7, 28}, L | T, false, {}},
        {"LineVertical", "Line", 0, {}, 0, true, {}},
        {"LineVertical1", "Line", 0, {}, 0, true, {}},
        {"CanvasLogoBanner", "Canvas", 0, {20, 601, 348, 57}, L | B, true, {"Paint"}},
        {"CanvasFooterBanner", "Canvas", 0, {0, 678, 1330, 22}, L | R | B, true, {"Paint"}},
        {"NestPanel", "PagePanel", 0, {0, 0, 1330, 680}, L | T | R | B, false, {"Open"}},
        {"LabelNest", "Label", 0, {228, 88, 28, 20}, L | T, true, {}},
        {"CanvasNestButton", "Canvas", 0, {222, 42, 40, 40}, L | T, true, kIcon},
        {"LabelUpdate1", "Label", 0, {137, 86, 50, 20}, L | T, true, {}},
        {"CanvasCalibrate", "Canvas", 0, {142, 42, 40, 40}, L | T, true, kIcon},
        {"LabelUpdate", "Label", 0, {60, 86, 44, 20}, L | T, true, {}},
        {"CanvasUpdate", "Canvas", 0, {62, 42, 40, 40}, L | T, true, kIcon},
        {"CanvasBanner", "Canvas", 0, {0, 0, 1330, 20}, L | T | R, true, {"Paint"}},
        {"PopupMenutype", "PopupMenu", 0, {90, 167, 258, 20}, L | T, true, {"Change", "MouseDown"}},
        {"PopupMenuYear", "PopupMenu", 0, {90, 196, 258, 20}, L | T, true, {"Change", "LostFocus"}},
        {"PopupMenuMake", "PopupMenu", 0, {90, 225, 258, 20}, L | T, true, {"Change"}},
        {"PopupMenuModelYrBodyStyle", "PopupMenu", 0, {90, 255, 258, 20}, L | T, true, {"Change"}},
        {"LabelMake", "Label", 0, {25, 225, 40, 20}, L | T, true, {}},
        {"LabelType", "Label", 0, {25, 167, 40, 20}, L | T, true, {}},
        {"LabelYear", "Label", 0, {25, 196, 40, 20}, L | T, true, {}},
        {"LabelModelYrBodyStyle", "Label", 0, {25, 255, 45, 20}, L | T, true, {}},
        {"FilmLengthTextField", "TextField", 0, {116, 306, 50, 22}, L | T, false, {"TextChange", "Open"}},
        {"FilmLengthLabel", "Label", 0, {116, 283, 50, 16}, L | T, false, {}},
        {"LabelSelectVehicle", "Label", 0, {20, 126, 135, 26}, L | T, true, {}},
    };
    return rows;
}

// Where a control stands once the window is dw wider and dh taller: a locked edge keeps its distance. A control
// on a page follows the page panel, which grows only in height.
QRect placeAfterResize(const Expected& e, int dw, int dh) {
    QRect r = e.place;
    if (e.page != 0)
        dw = 0;
    if (e.locks & R) {
        if (e.locks & L)
            r.setWidth(r.width() + dw);
        else
            r.translate(dw, 0);
    }
    if (e.locks & B) {
        if (e.locks & T)
            r.setHeight(r.height() + dh);
        else
            r.translate(0, dh);
    }
    return r;
}

class WindowMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A small vehicle table, so the window opens as it does for a user.
        ASSERT_TRUE(App::dbCheck());
        ASSERT_TRUE(App::dbconnect());
        App::db->ExecuteSQL("INSERT INTO Vehicle (ModelID, Model, Type, Make, Year_Start, Year_Stop) "
                            "VALUES ('HC2016', 'Civic 4 Door Sedan, LX', 'Tint', 'Honda', '2019', '2021')");
        Module1::currentValue = QStringList(6, QString());
        testUi().messages.clear();
    }

    static WindowMain& window() { return *WindowMain::instance(); }
    template <class T> static T& named(const char* name) { return window().ControlNamed<T>(name); }

    // The leftmost column of a banner where its white text begins.
    static int textStart(Canvas& banner) {
        const QImage shot = banner.grab().toImage();
        for (int x = 0; x < shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y)
                if (shot.pixelColor(x, y).lightness() > 200)
                    return x;
        return -1;
    }
};

TEST_F(WindowMainTest, IsBuiltFromItsFormInOrderAndFindsEachControlByNameAndClass) {
    WindowMain& w = window();
    ASSERT_EQ(w.Controls().size(), form().size());
    for (size_t i = 0; i < form().size(); ++i) {
        const Expected& e = form()[i];
        SCOPED_TRACE(e.name);
        Control* c = w.Controls()[i];
        EXPECT_EQ(c->Name(), e.name);
        EXPECT_EQ(c->ClassName(), e.kind);
        EXPECT_EQ(c->BoundEvents(), e.events);
        QWidget* widget = c->widget();
        if (!widget)
            continue;
        const QWidget* expectedParent = e.page == 0 ? w.surface() : w.SimpleAdvancedPagePanel().page(e.page - 1);
        EXPECT_EQ(widget->parentWidget(), expectedParent);
        EXPECT_EQ(c->Visible(), e.visible);
        if (!e.place.isNull()) {
            EXPECT_EQ(c->Bounds(), e.place);
            EXPECT_EQ(c->Locks(), e.locks);
        }
    }
    // Accessors find their control by their own name, the misspelt ones included.
    EXPECT_EQ(&w.LabelTemlateName(), w.FindControl("LabelTemlateName"));
    EXPECT_EQ(&w.LabelTemlateName1(), w.FindControl("LabelTemlateName1"));
    EXPECT_EQ(&w.PopupMenutype(), w.FindControl("PopupMenutype"));
    EXPECT_EQ(&w.ListboxCutQ(), &w.ListboxCutQ());
    EXPECT_EQ(&w, &window());
}

TEST_F(WindowMainTest, HasItsSettingsAndTheSharedMenuBar) {
    WindowMain& w = window();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Width(), 1330);
    EXPECT_EQ(w.Height(), 700);
    EXPECT_EQ(w.Title(), QString());
    EXPECT_EQ(w.Type(), 0);
    EXPECT_TRUE(w.DeleteOnClose());
    ASSERT_NE(w.MenuBar(), nullptr);
    EXPECT_EQ(w.MenuBar()->actions().size(), 4);
    EXPECT_EQ(w.FileAbout(), MainMenuBar::instance().action("FileAbout"));
    EXPECT_EQ(w.SetupCutterMenu(), MainMenuBar::instance().action("SetupCutterMenu"));
    // The content area's limits; the menu bar comes on top of them.
    const int bar = w.height() - w.Height();
    EXPECT_EQ(w.minimumWidth(), 1330);
    EXPECT_EQ(w.minimumHeight(), 600 + bar);
    EXPECT_EQ(w.maximumWidth(), 2000);
    EXPECT_EQ(w.maximumHeight(), 1200 + bar);
    // Opened: white background, the daily timer running, the film types offered.
    EXPECT_EQ(w.StoredProperty("HasBackgroundColor"), QVariant(true));
    EXPECT_EQ(w.TimerTemplatePicker_S().Period(), 86400000);
    EXPECT_EQ(w.TimerTemplatePicker_S().RunMode(), 2);
    EXPECT_TRUE(w.TimerTemplatePicker_S().IsRunning());
    EXPECT_EQ(w.PopupMenutype().RowCount(), 3);
    EXPECT_EQ(w.PopupMenutype().SelectedRowIndex(), -1);
    EXPECT_EQ(w.PopupMenuYear().RowValueAt(0), "2021");
    EXPECT_EQ(w.PopupMenuYear().RowCount(), 3);
    // The scale popups got their steps from their own Open handlers.
    EXPECT_EQ(w.SimplePopupMenuScaleX().RowCount(), 21);
    EXPECT_EQ(w.AdvancedPopupMenuScaleY().RowValueAt(10), QString());
    EXPECT_EQ(w.ListboxCutQ().ColumnCount(), 11);
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("; ").toStdString();
}

TEST_F(WindowMainTest, TheApplicationsCommandsRunFromItsMenusAndAboutShowsTheSameMenus) {
    App::_ApplicationAddMenuHandlers();
    WindowMain& w = window();
    w.FileAbout()->trigger();
    ASSERT_TRUE(WindowAbout::exists());
    WindowAbout* about = WindowAbout::instance();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->MenuBar()->actions(), w.MenuBar()->actions());
    // Setup Plotter, chosen in the About window, runs the plotter setup with its dialog.
    about->SetupCutterMenu()->trigger();
    EXPECT_TRUE(testUi().modalWindows.contains("CustomDialogs")) << testUi().modalWindows.join(' ').toStdString();
    about->Close();
}

TEST_F(WindowMainTest, ControlsKeepToTheirLockedEdgesWhenTheWindowIsResized) {
    WindowMain& w = window();
    for (const QSize size : {QSize(1800, 1000), QSize(2000, 1200), QSize(1330, 600), QSize(1330, 700)}) {
        w.setWidth(size.width());
        w.setHeight(size.height());
        EXPECT_EQ(w.Width(), size.width());
        EXPECT_EQ(w.Height(), size.height());
        for (const Expected& e : form()) {
            if (e.place.isNull())
                continue;
            SCOPED_TRACE(std::string(e.name) + " at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            EXPECT_EQ(w.FindControl(e.name)->Bounds(), placeAfterResize(e, size.width() - 1330, size.height() - 700));
        }
    }
    // The window keeps to its limits.
    w.resize(4000, 4000);
    EXPECT_EQ(w.Width(), 2000);
    EXPECT_EQ(w.Height(), 1200);
    w.resize(100, 100);
    EXPECT_EQ(w.Width(), 1330);
    EXPECT_EQ(w.Height(), 600);
}

TEST_F(WindowMainTest, DividersKeepTheirEndsAndTheWindowCutsThemOff) {
    WindowMain& w = window();
    for (const char* name : {"LineVertical", "LineVertical1"}) {
        auto& line = named<Line>(name);
        EXPECT_EQ(line.Y1(), 29);
        EXPECT_EQ(line.Y2(), 1170);
        EXPECT_EQ(line.Thickness(), 1);
    }
    EXPECT_EQ(named<Line>("LineVertical").X1(), 388);
    EXPECT_EQ(named<Line>("LineVertical1").X1(), 867);
    EXPECT_EQ(named<Line>("Line1").X1(), 880);
    EXPECT_EQ(named<Line>("Line1").X2(), 1304);
    EXPECT_EQ(named<Line>("Line1").Y1(), 306);
    w.setHeight(1000);
    EXPECT_EQ(named<Line>("LineVertical").Y2(), 1170);
}

TEST_F(WindowMainTest, OnlyThePageOfTheModeShowsAndTheNestPanelCoversWhatCameBeforeIt) {
    WindowMain& w = window();
    // The Simple page first: the cut list's heading is not seen, the large preview is.
    EXPECT_EQ(w.SimpleAdvancedPagePanel().SelectedPanelIndex(), 0);
    EXPECT_FALSE(w.LabelWidth1().isVisible());
    EXPECT_TRUE(w.SimpleCanvasPreview().isVisible());
    w.ShowAdvancedSimple("Simple");
    EXPECT_EQ(Module1::setting, "Advanced");
    EXPECT_EQ(Module1::Advanced, 1);
    EXPECT_TRUE(w.LabelWidth1().isVisible());
    EXPECT_TRUE(w.ListboxCutQ().isVisible());
    EXPECT_FALSE(w.CanvasDeleteAll().isVisible()); // shown once the cut list has rows
    EXPECT_FALSE(w.SimpleCanvasPreview().isVisible());
    EXPECT_FALSE(w.LabelCut().isVisible());
    w.ShowAdvancedSimple("Advanced");
    EXPECT_EQ(Module1::setting, "Simple");
    EXPECT_EQ(w.SimpleAdvancedPagePanel().SelectedPanelIndex(), 0);
    EXPECT_TRUE(w.LabelCut().isVisible());

    w.NestPanel().setVisible(true);
    QWidget* s = w.surface();
    const auto topAt = [s](const QPoint& p) {
        QWidget* hit = s->childAt(p);
        while (hit && hit->parentWidget() != s)
            hit = hit->parentWidget();
        return hit;
    };
    EXPECT_EQ(topAt({500, 300}), &w.NestPanel());  // over the template list
    EXPECT_EQ(topAt({1000, 300}), &w.NestPanel()); // over the preview pages
    EXPECT_EQ(topAt({82, 62}), &w.CanvasUpdate()); // the toolbar stays above it
    EXPECT_EQ(topAt({242, 62}), &w.CanvasNestButton());
    EXPECT_EQ(topAt({200, 177}), &w.PopupMenutype()); // and the vehicle chooser
    EXPECT_EQ(topAt({600, 10}), &w.CanvasBanner());
    EXPECT_EQ(topAt({600, 690}), &w.CanvasFooterBanner()); // the footer's lower part lies below it
    // The Cut List icon and its caption come first in the form: nesting covers them, and with them the switch to
    // the cut list, whose page and heading lie under the panel too.
    EXPECT_EQ(topAt(w.CanvasCutListActivate().geometry().center()), &w.NestPanel());

    // Stacking is the order of the window's children, the last in front: what was made before the panel lies
    // under it, what was made after it stays in front (the toolbar's other icons with their captions, the
    // chooser with all four captions, the film length).
    const QObjectList order = s->children();
    const auto place = [&order](const char* name) {
        for (int i = 0; i < order.size(); ++i)
            if (order[i]->objectName() == QLatin1String(name))
                return i;
        ADD_FAILURE() << "no control " << name;
        return -1;
    };
    const int panel = place("NestPanel");
    for (const char* under : {"LabelUpdate2", "CanvasCutListActivate", "ListboxTemplates", "SimpleAdvancedPagePanel",
                              "LineVertical", "LineVertical1", "CanvasLogoBanner", "CanvasFooterBanner"})
        EXPECT_LT(place(under), panel) << under;
    for (const char* over :
         {"LabelNest", "CanvasNestButton", "LabelUpdate1", "CanvasCalibrate", "LabelUpdate", "CanvasUpdate",
          "CanvasBanner", "PopupMenutype", "PopupMenuYear", "PopupMenuMake", "PopupMenuModelYrBodyStyle", "LabelMake",
          "LabelType", "LabelYear", "LabelModelYrBodyStyle", "FilmLengthTextField", "FilmLengthLabel"})
        EXPECT_GT(place(over), panel) << over;
}

TEST_F(WindowMainTest, FilmLengthFieldStartsHiddenReadOnlyAtSixtyAndFollowsTheNest) {
    WindowMain& w = window();
    TextField& field = w.FilmLengthTextField();
    EXPECT_FALSE(field.Visible());
    EXPECT_FALSE(w.FilmLengthLabel().Visible());
    EXPECT_TRUE(field.isReadOnly());
    EXPECT_EQ(field.Text(), "60");
    // Its Open handler read the text into the film length.
    EXPECT_EQ(PLTUtilities::LengthBoundary, 60 * 1016);
    // The nest code writes the film length through the window's field, in inches rounded up to a tenth.
    PLTUtilities::CheckLength(60961);
    EXPECT_EQ(field.Text(), "60.1");
    EXPECT_DOUBLE_EQ(PLTUtilities::LengthBoundary, 60.1 * 1016);
}

TEST_F(WindowMainTest, InstallsTheDrawingSeamForItsOwnDensityAndRemovesItWhenGone) {
    WindowMain& w = window();
    const QImage picture = PLTUtilities::BlankPicture(30, 20);
    EXPECT_EQ(picture.devicePixelRatio(), w.devicePixelRatioF());
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(30, 20));
    delete &w;
    EXPECT_FALSE(WindowMain::exists());
    PLTUtilities::CheckLength(1016 * 12);
    EXPECT_EQ(PLTUtilities::FilmLengthText(), "12.0");
}

TEST_F(WindowMainTest, CutListIconSwitchesTheModeAndStoresIt) {
    WindowMain& w = window();
    Canvas& icon = w.CanvasCutListActivate();
    const auto iconColour = [&icon] { return icon.grab().toImage().pixelColor(20, 4); };
    const QColor simple = iconColour();
    EXPECT_EQ(Module1::setting, QString()); // no preferences yet: the Simple look

    QTest::mouseClick(&icon, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(Module1::setting, "Advanced");
    EXPECT_EQ(w.SimpleAdvancedPagePanel().SelectedPanelIndex(), 1);
    EXPECT_NE(iconColour(), simple); // the blue face
    QTest::mouseClick(&icon, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(Module1::setting, "Simple");
    EXPECT_EQ(w.SimpleAdvancedPagePanel().SelectedPanelIndex(), 0);
    EXPECT_EQ(iconColour(), simple);
}

TEST_F(WindowMainTest, NestIconSwitchesNestingOnAndOff) {
    WindowMain& w = window();
    Canvas& icon = w.CanvasNestButton();
    const QColor off = icon.grab().toImage().pixelColor(20, 4);
    // A press on the icon released elsewhere is a click all the same.
    QTest::mousePress(&icon, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(&icon, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(PLTUtilities::nsetting, "on");
    EXPECT_TRUE(PLTUtilities::Nesting);
    EXPECT_TRUE(w.NestPanel().Visible());
    EXPECT_TRUE(w.FilmLengthTextField().Visible());
    EXPECT_NE(icon.grab().toImage().pixelColor(20, 4), off);
    TestEnv::renderToPng(&w, "WindowMain_nesting_on");

    QTest::mouseClick(&icon, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(PLTUtilities::nsetting, "off");
    EXPECT_FALSE(PLTUtilities::Nesting);
    EXPECT_FALSE(w.NestPanel().Visible());
    EXPECT_FALSE(w.FilmLengthLabel().Visible());
    EXPECT_EQ(icon.grab().toImage().pixelColor(20, 4), off);
}

TEST_F(WindowMainTest, CalibrateIconShowsTheOneCalibrationWindow) {
    WindowMain& w = window();
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("INSERT INTO Calibration (Width, Length, CodeBuffer) VALUES ('24', '3', 'SU47'), "
                        "('15', '3', 'SU47')");
    EXPECT_FALSE(WindowCalibration::exists());

    QTest::mouseClick(&w.CanvasCalibrate(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(WindowCalibration::exists());
    WindowCalibration* calibration = WindowCalibration::instance();
    EXPECT_TRUE(calibration->isVisible());
    EXPECT_FALSE(calibration->isModal());
    calibration->PopupMenuWidth().setSelectedRowIndex(1);

    QTest::mouseClick(&w.CanvasCalibrate(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(WindowCalibration::instance(), calibration);
    EXPECT_EQ(calibration->PopupMenuWidth().SelectedRowValue(), "24");
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST_F(WindowMainTest, UpdateIconWithTheServerUnreachableSaysSoAndKeepsTheTable) {
    Settings s = Settings::get();
    s.fileServerUrl = "https://127.0.0.1:9"; // nothing listens there
    Settings::set(s);
    WindowMain& w = window();
    QTest::mouseClick(&w.CanvasUpdate(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(testUi().messages,
              QStringList({QStringLiteral("Could not connect to server.\rYou must be online to update.")}));
    EXPECT_FALSE(Module1::Updating);
    ASSERT_TRUE(App::dbconnect());
    EXPECT_EQ(App::db->SelectSQL("SELECT COUNT(*) FROM Vehicle").ColumnAt(0).toInt(), 1);
}

TEST_F(WindowMainTest, BannersNameThePlotterAndTheTemplateAndKeepToTheRightEdge) {
    WindowMain& w = window();
    EXPECT_EQ(WindowMain::BannerText(), "Plotter Selected: ");
    auto cutter = std::make_shared<Cutter>(QString(), QString());
    cutter->DeviceName = "Graphtec_CE7000 (USB)";
    CutterUtilities::mycutter = cutter;
    EXPECT_EQ(WindowMain::BannerText(), "Plotter Selected: Graphtec_CE7000 (USB)");

    Module1::currentPath = "tint/HC2016/Front Doors";
    Module1::BottomBannerText = "Hood, placed";
    EXPECT_EQ(WindowMain::FooterText(), "tint/HC2016/Front Doors");
    PLTUtilities::Nesting = true;
    EXPECT_EQ(WindowMain::FooterText(), "Hood, placed");
    PLTUtilities::Nesting = false;

    const int top = textStart(w.CanvasBanner());
    const int footer = textStart(w.CanvasFooterBanner());
    ASSERT_GT(top, 0);
    ASSERT_GT(footer, 0);
    w.setWidth(1730);
    EXPECT_EQ(textStart(w.CanvasBanner()), top + 400);
    EXPECT_EQ(textStart(w.CanvasFooterBanner()), footer + 400);
    // The text ends inside the strip.
    const QImage shot = w.CanvasBanner().grab().toImage();
    bool whiteAtRightEdge = false;
    for (int y = 0; y < shot.height(); ++y)
        whiteAtRightEdge |= shot.pixelColor(shot.width() - 1, y).lightness() > 200;
    EXPECT_FALSE(whiteAtRightEdge);
    // One blue from the strip's top to its bottom.
    for (int y = 0; y < shot.height(); ++y)
        EXPECT_EQ(shot.pixelColor(0, y), QColor(0, 111, 188)) << "row " << y;
}

class CountingChecker : public Rore::UpdateChecker {
public:
    using UpdateChecker::UpdateChecker;
    int started = 0;
    void ExecuteAsync() override { ++started; }
};

TEST_F(WindowMainTest, DailyTimerRunsTheScheduleAndStartsTheUpdateCheck) {
    WindowMain& w = window();
    auto checker = std::make_shared<CountingChecker>(TestEnv::tempDir(), "Rore_Preferences");
    checker->UpdateURL = "https://127.0.0.1:9/upgrade/sorbane/v1/UpdateInformation.json";
    Module1::updater = checker;
    const QDateTime tick(QDate(2024, 5, 2), QTime(9, 30));
    Seams::active().clock = [tick] { return tick; };
    Module1::UpgradeCheck = tick.addDays(-2); // due: the schedule answers at once

    w.TimerTemplatePicker_S().Action(w.TimerTemplatePicker_S());
    EXPECT_EQ(checker->started, 1);
    EXPECT_EQ(Module1::UpgradeCheck, tick);

    // A checker nobody configured yet is configured first instead of refusing the check.
    checker->UpdateURL.clear();
    Module1::UpgradeCheck = tick.addDays(-2);
    w.TimerTemplatePicker_S().Action(w.TimerTemplatePicker_S());
    EXPECT_EQ(checker->started, 2);
    EXPECT_FALSE(checker->UpdateURL.isEmpty());
}

TEST_F(WindowMainTest, PreviewIsShrunkToFitCentredAndHandedOverOnce) {
    WindowMain& w = window();
    QImage picture(740, 215, QImage::Format_RGB32);
    picture.fill(Qt::red);
    Module1::previewimage = picture;
    const QImage shot = w.SimpleCanvasPreview().grab().toImage();
    EXPECT_TRUE(Module1::previewimage.isNull());
    // Drawn at 370 x 107 with its corner at (0, 161).
    EXPECT_EQ(shot.pixelColor(5, 165), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(365, 265), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(5, 158), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(5, 270), QColor(Qt::red));
    // The window system repainting the canvas keeps the picture; code asking for a paint without a new
    // picture blanks it.
    EXPECT_EQ(w.SimpleCanvasPreview().grab().toImage().pixelColor(5, 165), QColor(Qt::red));
    w.SimpleCanvasPreview().Invalidate();
    EXPECT_NE(w.SimpleCanvasPreview().grab().toImage().pixelColor(5, 165), QColor(Qt::red));
    EXPECT_NE(w.SimpleCanvasPreview().grab().toImage().pixelColor(5, 165), QColor(Qt::red));
}

TEST_F(WindowMainTest, TemplateRowGoesToTheCutListWithItsScaleCellsCrossed) {
    WindowMain& w = window();
    Listbox& templates = w.ListboxTemplates();
    templates.setColumnCount(9);
    templates.AddRow(QStringList{"tint/HC2016/Hood", " ", "60.0", "40.0", "<B64></B64>", "Cut", "Hood", "-.10", ""});
    w.ShowAdvancedSimple("Simple");
    w.AddTemplatetoCutQ(0);
    Listbox& cut = w.ListboxCutQ();
    ASSERT_EQ(cut.RowCount(), 1);
    EXPECT_EQ(cut.CellValueAt(0, 0), "tint/HC2016/Hood");
    EXPECT_EQ(cut.CellValueAt(0, 2), "60.0");
    EXPECT_EQ(cut.CellValueAt(0, 6), "Hood");
    EXPECT_EQ(cut.CellValueAt(0, 9), "0");
    EXPECT_EQ(cut.CellValueAt(0, 11), "-.10");
    EXPECT_EQ(cut.CellValueAt(0, 10), "");
    EXPECT_TRUE(w.CanvasDeleteAll().Visible());
    EXPECT_TRUE(w.CanvasCutList().Visible());
    TestEnv::renderToPng(&w, "WindowMain_advanced_with_cut_list");
    // Its remove icon takes the last row away and hides both buttons.
    w.ListboxCutQ_CellClick(cut, 0, 7, 0, 0);
    EXPECT_EQ(cut.RowCount(), 0);
    EXPECT_FALSE(w.CanvasDeleteAll().Visible());
    EXPECT_FALSE(w.CanvasCutList().Visible());
}

TEST_F(WindowMainTest, ClearingTheNestAsksFirst) {
    testUi().answers = {Ui::Answer::Cancel, Ui::Answer::Action};
    EXPECT_FALSE(window().ClearNesting());
    EXPECT_TRUE(window().ClearNesting());
    ASSERT_EQ(testUi().questions.size(), 2u);
    EXPECT_EQ(testUi().questions[0].message, "Clear Nest Templates?");
    EXPECT_EQ(testUi().questions[0].explanation, "Changing film types will clear nesting templates  ");
    EXPECT_EQ(testUi().questions[0].actionCaption, "Clear");
}

TEST_F(WindowMainTest, ActivatingTheWindowLeavesNoControlWithTheFocus) {
    WindowMain& w = window();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.PopupMenuYear().setFocus();
    ASSERT_TRUE(w.PopupMenuYear().hasFocus());
    w.Event_Activate();
    EXPECT_FALSE(w.PopupMenuYear().hasFocus());
    w.PopupMenuYear().setFocus();
    QTest::mouseClick(w.surface(), Qt::LeftButton, {}, QPoint(600, 40)); // a press on the window itself
    EXPECT_FALSE(w.PopupMenuYear().hasFocus());
}

// Qt gives a window activated without a focus widget its first control that takes Tab (the "Cut List" caption
// above the icon took it), after the window's Activate handler has cleared the focus.
TEST_F(WindowMainTest, OnceShownAndActiveTheWindowLeavesNoControlWithTheFocus) {
    WindowMain& w = window();
    for (Control* c : w.Controls())
        EXPECT_TRUE(!dynamic_cast<Label*>(c) || c->widget()->focusPolicy() == Qt::NoFocus) << c->Name().toStdString();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(focusedControl(), "");

    // The year popup focused, another window in front, then this one active again.
    w.PopupMenuYear().setFocus();
    ASSERT_EQ(focusedControl(), "PopupMenuYear");
    ASSERT_TRUE(activateAnotherWindowAndBack(w));
    EXPECT_EQ(focusedControl(), "");
}

// The window at its design size and larger, on both pages, for a look.
TEST_F(WindowMainTest, Renders) {
    WindowMain& w = window();
    auto cutter = std::make_shared<Cutter>(QString(), QString());
    cutter->DeviceName = "Graphtec_CE7000 (USB)";
    CutterUtilities::mycutter = cutter;
    Module1::currentPath = "tint/HC2016/Front Doors";
    TestEnv::renderToPng(&w, "WindowMain_simple_1330x700");
    w.ShowAdvancedSimple("Simple");
    TestEnv::renderToPng(&w, "WindowMain_advanced_1330x700");
    w.setWidth(1800);
    w.setHeight(1000);
    EXPECT_EQ(w.CanvasFooterBanner().Bounds(), QRect(0, 978, 1800, 22));
    EXPECT_EQ(w.CanvasLogoBanner().Bounds(), QRect(20, 901, 348, 57));
    EXPECT_EQ(w.ListboxCutQ().Bounds(), QRect(880, 365, 419, 606));
    TestEnv::renderToPng(&w, "WindowMain_advanced_1800x1000");
    w.ShowAdvancedSimple("Advanced");
    TestEnv::renderToPng(&w, "WindowMain_simple_1800x1000");
}

} // namespace
