// The nesting panel on its own, with a stand-in for the main window: its form, its opening, the scroll bars and
// rulers, the film width and zoom, the library list (painting, click, double-click, row drag, filter), the drag
// picture and the picture scaler.
#include "nesting/windows/WindowNest.h"

#include "data/Module1.h"
#include "geometry/GeometryTestUtil.h"
#include "geometry/Object2D.h"
#include "geometry/TemplateGroup.h"
#include "nesting/NestState.h"
#include "platform/Seams.h"
#include "platform/widgets/PagePanel.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"
#include "templates/PLTUtilities.h"
#include "templates/TemplateLibrary.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

constexpr unsigned L = Lock::Left, T = Lock::Top, R = Lock::Right, B = Lock::Bottom;

std::string s(const QString& q) {
    return q.toStdString();
}

struct StandInWindow : WindowNestHost {
    QString make = "Ford", model = "F-150";
    int bannerRepaints = 0;
    QStringList keys;
    QString selectedMake() override { return make; }
    QString selectedModel() override { return model; }
    void footerBannerChanged() override { ++bannerRepaints; }
    bool nestKeyDown(const QString& key) override {
        keys << key;
        return true;
    }
    int refreshes = 0;
    void refreshWindow() override { ++refreshes; }
};

// A square outline of the given size at (x, y) as the library's plotter data write it.
QString squarePlt(qint64 x, qint64 y, qint64 size) {
    return QString("PU%1,%2;PD%3,%2;PD%3,%4;PD%1,%4;PD%1,%2;").arg(x).arg(y).arg(x + size).arg(y + size);
}

LBdataRef libraryRow(const QString& description, const QString& plt) {
    auto row = std::make_shared<LBdata>();
    row->Path = "tint/FF150/" + description;
    row->Description = description;
    row->DispLength = "20";
    row->DispWidth = "10";
    row->PLT = plt;
    if (!plt.isEmpty())
        row->Pic2DPreview = PLTUtilities::ReadPLTData(plt, true)->CreatePicPreview();
    PLTUtilities::LBD.append(row);
    return row;
}

class WindowNestTest : public ::testing::Test {
protected:
    void SetUp() override {
        Module1::currentValue = QStringList(6, QString());
        panel = std::make_unique<WindowNest>(&window);
        panel->resize(1330, 700);
        panel->show();
    }
    void TearDown() override { panel.reset(); }

    // The list filled as the main window fills it: every library row, sorted.
    Listbox& filledList() {
        Listbox& list = panel->NestListboxTemplates();
        panel->TextFieldFind_TextChange(panel->TextFieldFind());
        return list;
    }
    int rowOf(const QString& description) {
        Listbox& list = panel->NestListboxTemplates();
        for (int r = 0; r < list.RowCount(); ++r)
            if (list.CellValueAt(r, 6) == description)
                return r;
        ADD_FAILURE() << "no row " << s(description);
        return -1;
    }

    StandInWindow window;
    std::unique_ptr<WindowNest> panel;
};

// --- The form ---

struct ExpectedControl {
    const char* name;
    const char* kind;
    QRect place;
    unsigned locks;
    bool visible;
    bool enabled;
    QStringList events;
};

TEST_F(WindowNestTest, FormBuildsItsEighteenControlsInOrderWithPlacesLocksAndHandlers) {
    const QStringList icon = {"Paint", "MouseDown", "MouseUp"};
    const std::vector<ExpectedControl> expected = {
        {"VerticalScrollBar",
         "ScrollBar",
         {1314, 20, 15, 662},
         T | R | B,
         false,
         false,
         {"ValueChanged", "MouseWheel"}},
        {"CanvasRulerLength", "Canvasbase", {410, 0, 920, 20}, L | T | R, false, true, {"Paint", "MouseDown"}},
        {"CanvasRulerWidth",
         "Canvasbase",
         {390, 20, 20, 1360},
         L | T,
         true,
         true,
         {"Paint", "MouseDrag", "MouseWheel", "MouseDown"}},
        {"HorizontalScrollBar", "ScrollBar", {411, 684, 905, 15}, L | R | B, false, false, {"ValueChanged"}},
        {"NestListboxTemplates",
         "Listbox",
         {20, 392, 358, 300},
         L | T | B,
         true,
         true,
         {"CellBackgroundPaint", "CellClick", "CellTextPaint", "DoubleClick", "DragRow", "Change", "CompareRows",
          "Open"}},
        {"NestLabelTemplateName", "Label", {30, 365, 91, 21}, L | T, true, true, {}},
        {"ZoomSlider", "Slider", {30, 290, 103, 25}, L | T, false, true, {"ValueChanged"}},
        {"TextFieldZoom", "TextField", {65, 282, 23, 20}, L | T, false, true, {"TextChange"}},
        {"TextFieldWidth", "TextField", {186, 306, 50, 22}, L | T, true, true, {"TextChange", "Open"}},
        {"NestLabelFilmWidth", "Label", {186, 283, 50, 16}, L | T, true, true, {}},
        {"CanvasNest", "DragCanvas", {410, 20, 905, 665}, L | T | R | B, true, true, {}},
        {"CanvasCutNest", "Canvas", {336, 298, 30, 30}, L | T, true, true, icon},
        {"CanvasClearCanvas", "Canvas", {296, 298, 30, 30}, L | T, true, true, icon},
        {"TextFieldFind", "TextField", {186, 337, 183, 22}, L | T, true, true, {"TextChange"}},
        {"NestLabelLength", "Label", {208, 365, 45, 20}, L | T, true, true, {}},
        {"NestLabelPreview", "Label", {308, 365, 70, 21}, L | T, true, true, {}},
        {"NestLabelWidth", "Label", {265, 365, 40, 20}, L | T, true, true, {}},
        {"NestLabelFilter", "Label", {145, 339, 40, 20}, L | T, true, true, {}},
    };
    const std::vector<Control*>& controls = panel->Controls();
    ASSERT_EQ(controls.size(), expected.size());
    int handlers = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedControl& e = expected[i];
        Control& c = *controls[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(s(c.Name()), e.name);
        EXPECT_EQ(s(c.ClassName()), e.kind);
        EXPECT_EQ(c.Bounds(), e.place);
        EXPECT_EQ(c.Locks(), e.locks);
        EXPECT_EQ(c.Visible(), e.visible);
        EXPECT_EQ(c.Enabled(), e.enabled);
        EXPECT_EQ(c.BoundEvents(), e.events);
        handlers += int(c.BoundEvents().size());
    }
    EXPECT_EQ(handlers, 28);

    // The stored values the handlers start from; none of them raised a handler while the form was built.
    EXPECT_EQ(panel->VerticalScrollBar().PageStep(), 10);
    EXPECT_EQ(panel->HorizontalScrollBar().PageStep(), 20);
    EXPECT_EQ(panel->VerticalScrollBar().MaximumValue(), 100);
    EXPECT_EQ(panel->ZoomSlider().MinimumValue(), 1);
    EXPECT_EQ(panel->ZoomSlider().MaximumValue(), 10);
    EXPECT_EQ(s(panel->TextFieldZoom().Text()), "1");
    EXPECT_EQ(s(panel->TextFieldWidth().Text()), "60");
    EXPECT_EQ(panel->NestListboxTemplates().DefaultRowHeight(), 65);
    EXPECT_TRUE(panel->NestListboxTemplates().AllowRowDragging());
    EXPECT_FALSE(panel->NestListboxTemplates().AllowRowReordering());
    EXPECT_EQ(panel->NestListboxTemplates().ColumnCount(), 0) << "the filter's handler ran while building";
    EXPECT_FALSE(panel->NestListboxTemplates().focusPolicy() & Qt::TabFocus) << "Tab never reaches the list";
    EXPECT_EQ(panel->CanvasCutNest().focusPolicy(), Qt::NoFocus);
    EXPECT_NE(panel->CanvasNest().focusPolicy(), Qt::NoFocus);
    // Two calls of an accessor give the same control, the labels outside the class table included.
    EXPECT_EQ(&panel->NestLabelPreview(), &panel->NestLabelPreview());
    EXPECT_EQ(s(panel->NestLabelTemplateName().Text()), "Template name");
}

TEST_F(WindowNestTest, EmbeddedInAShorterPageTheFrameFollowsTheLockedEdges) {
    PagePanel page;
    page.setPanelCount(1);
    page.resize(1330, 680);
    page.show();
    panel->EmbedWithinPanel(page, 0, 0, 0, 1330, 680);
    WindowNest* p = panel.release(); // the page owns it now
    EXPECT_EQ(p->HorizontalScrollBar().Bounds(), QRect(411, 664, 905, 15));
    EXPECT_EQ(p->VerticalScrollBar().Bounds(), QRect(1314, 20, 15, 642));
    EXPECT_EQ(p->CanvasRulerWidth().Bounds(), QRect(390, 20, 20, 1360));
    EXPECT_EQ(p->CanvasNest().Bounds(), QRect(410, 20, 905, 645));
    page.resize(1530, 680);
    EXPECT_EQ(p->CanvasRulerLength().Bounds(), QRect(410, 0, 1120, 20));
    EXPECT_EQ(p->VerticalScrollBar().Bounds(), QRect(1514, 20, 15, 642));
    EXPECT_EQ(p->CanvasRulerWidth().Bounds(), QRect(390, 20, 20, 1360));
    EXPECT_EQ(p->CanvasCutNest().Bounds(), QRect(336, 298, 30, 30));
}

TEST_F(WindowNestTest, OpeningSetsUpTheSharedEmptyGroupScaleZoomAndFilmWidth) {
    ASSERT_TRUE(PLTUtilities::EmptyTemplate);
    EXPECT_EQ(PLTUtilities::EmptyTemplate->Width, 0);
    ASSERT_TRUE(PLTUtilities::EmptyTemplateGroup);
    EXPECT_TRUE(PLTUtilities::EmptyTemplateGroup->Templates.empty());
    EXPECT_EQ(panel->CanvasNest().mMoved, PLTUtilities::EmptyTemplateGroup);
    EXPECT_EQ(PLTUtilities::DrawingScale, 100.0);
    EXPECT_EQ(PLTUtilities::Zoom, 1);
    EXPECT_EQ(PLTUtilities::WidthBoundary, 60 * 1016 - 508);
    // The panel takes no key itself.
    EXPECT_FALSE(panel->Event_KeyDown(QString(QChar(8))));
    EXPECT_FALSE(panel->Event_KeyDown("a"));
}

// --- Scroll bars ---

TEST_F(WindowNestTest, ScrollBarsMoveTheOffsetsByDifferencesOnly) {
    ScrollBar& v = panel->VerticalScrollBar();
    v.setMaximum(500);
    v.setValue(120);
    EXPECT_EQ(PLTUtilities::mYScroll, -120);
    EXPECT_EQ(panel->CanvasNest().mVerticalScrollBarLast, 120);
    EXPECT_EQ(panel->CanvasRulerWidth().mVerticalScrollBarLast, 120);
    v.setValue(45);
    EXPECT_EQ(PLTUtilities::mYScroll, -45);
    // The wheel over the bar moves its value as far as over the nest (the desktop's lines of the bar's step a
    // notch); the change scrolls.
    const int notch = QApplication::wheelScrollLines() * v.LineStep();
    ASSERT_GT(v.LineStep(), 1);
    EXPECT_TRUE(panel->VerticalScrollBar_MouseWheel(v, 0, 0, 7, 3));
    EXPECT_EQ(v.Value(), 45 + 3 * notch);
    EXPECT_EQ(PLTUtilities::mYScroll, -(45 + 3 * notch));
    EXPECT_TRUE(panel->VerticalScrollBar_MouseWheel(v, 0, 0, 0, -100));
    EXPECT_EQ(v.Value(), 0);
    // An offset reset elsewhere is the base of the next difference.
    v.setValue(50);
    PLTUtilities::mYScroll = 0;
    v.setValue(0);
    EXPECT_EQ(PLTUtilities::mYScroll, 50);

    ScrollBar& h = panel->HorizontalScrollBar();
    h.setMaximum(300);
    h.setValue(80);
    EXPECT_EQ(PLTUtilities::mXScroll, -80);
    EXPECT_EQ(panel->CanvasRulerLength().mHorizontalScrollBarLast, 80);
    h.setValue(0);
    EXPECT_EQ(PLTUtilities::mXScroll, 0);
}

TEST_F(WindowNestTest, ABarTheCanvasHidesGoesBackToZeroWithItsOffset) {
    // A nest wider than the canvas shows the vertical bar; scrolled down, then the nest shrinks again.
    PLTUtilities::FilmWidthText("120", false);
    panel->NestChanged();
    ScrollBar& v = panel->VerticalScrollBar();
    ASSERT_TRUE(v.isVisibleTo(panel.get()));
    ASSERT_TRUE(v.isEnabled());
    EXPECT_EQ(v.MaximumValue(), 120 * 1016 / 100 - 5 - 665 + 25);
    v.setValue(200);
    EXPECT_EQ(PLTUtilities::mYScroll, -200);
    PLTUtilities::FilmWidthText("30", false);
    panel->NestChanged();
    EXPECT_FALSE(v.isVisibleTo(panel.get()));
    EXPECT_EQ(v.Value(), 0);
    EXPECT_EQ(PLTUtilities::mYScroll, 0);
    // Shown again, the bar starts from where the nest is: its first movement scrolls by that much only.
    PLTUtilities::FilmWidthText("120", false);
    panel->NestChanged();
    v.setValue(10);
    EXPECT_EQ(PLTUtilities::mYScroll, -10);
}

// The wheel over the nest of a 120-inch film moves the bar, the nest and the width ruler by the desktop's step a
// notch, and a touchpad's pixels by those pixels.
TEST_F(WindowNestTest, TheWheelOverTheNestMovesTheBarAndTheRulerByTheDesktopsStep) {
    PLTUtilities::PLTO.append(templateOf({square(1000, 1000, 2000)}));
    PLTUtilities::FilmWidthText("120", false);
    panel->NestChanged();
    ScrollBar& v = panel->VerticalScrollBar();
    DragCanvas& canvas = panel->CanvasNest();
    ASSERT_TRUE(v.isEnabled());
    EXPECT_EQ(v.LineStep(), canvas.height() / 20);
    const int notch = QApplication::wheelScrollLines() * v.LineStep();
    const auto turn = [&](QPoint pixels, int eighths) {
        QWheelEvent e(QPointF(100, 100), canvas.mapToGlobal(QPointF(100, 100)), pixels, QPoint(0, eighths),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&canvas, &e);
    };
    turn({}, -120);
    EXPECT_EQ(v.Value(), notch);
    EXPECT_EQ(PLTUtilities::mYScroll, -notch);
    EXPECT_EQ(panel->CanvasRulerWidth().mVerticalScrollBarLast, notch); // the ruler follows the bar
    turn({}, -60);
    EXPECT_EQ(v.Value(), notch + notch / 2);
    turn({0, -7}, -12);
    EXPECT_EQ(v.Value(), notch + notch / 2 + 7);
    EXPECT_EQ(PLTUtilities::mYScroll, -v.Value());
    EXPECT_EQ(panel->CanvasRulerWidth().mVerticalScrollBarLast, v.Value());
    // The whole film is crossed in a few notches, and the bar stops at its end.
    for (int i = 0; i < 10; ++i)
        turn({}, -120);
    EXPECT_EQ(v.Value(), v.MaximumValue());
    EXPECT_EQ(PLTUtilities::mYScroll, -v.MaximumValue());
}

// The zoom slider and the canvas's zoom step both size the bars for the new zoom at once.
TEST_F(WindowNestTest, AZoomChangeSizesTheScrollBarsForTheNewZoom) {
    PLTUtilities::FilmWidthText("72", false);
    panel->NestChanged();
    ScrollBar& v = panel->VerticalScrollBar();
    ASSERT_EQ(v.MaximumValue(), 726 - 665 + 25);
    panel->ZoomSlider().setValue(2);
    EXPECT_EQ(v.MaximumValue(), 1452 - 665 + 25);
    panel->CanvasNest().AdjustZoom(-1);
    ASSERT_EQ(PLTUtilities::Zoom, 3);
    EXPECT_EQ(v.MaximumValue(), 2179 - 665 + 25);
    // Back at zoom 1, back to the first range.
    panel->ZoomSlider().setValue(1);
    EXPECT_EQ(v.MaximumValue(), 726 - 665 + 25);
}

// --- Rulers ---

std::vector<int> rowsOf(const RulerMarks& m, int length) {
    std::vector<int> out;
    for (const RulerMark& mark : m.marks)
        if (mark.length == length)
            out.push_back(mark.at);
    return out;
}

TEST(WidthRuler, MarksSixtyInchesAtZoomOne) {
    const RulerMarks m = WidthRulerMarks(60 * 1016 - 508, 60, 0.01, 20, 1360);
    EXPECT_EQ(m.bandEnd, 605);
    EXPECT_EQ(rowsOf(m, 17), std::vector<int>({116, 238, 360, 482, 604}));
    const std::vector<int> inches = rowsOf(m, 10);
    ASSERT_EQ(inches.size(), 60u);
    EXPECT_EQ(inches.front(), 5);
    EXPECT_EQ(inches[1], 15);
    EXPECT_EQ(inches.back(), 604);
    const std::vector<int> halves = rowsOf(m, 5);
    ASSERT_EQ(halves.size(), 119u); // the first, at -5, lies outside
    EXPECT_EQ(halves.front(), 0);
    EXPECT_EQ(halves[1], 5);
    EXPECT_EQ(halves.back(), 599);
    EXPECT_TRUE(rowsOf(m, 2).empty());
    EXPECT_TRUE(rowsOf(m, 1).empty());
}

TEST(WidthRuler, FinerMarksComeWithTheZoomAndNoWidthDrawsNothing) {
    struct Case {
        const char* what;
        qint64 boundary;
        int inches;
        double f;
        int bandEnd;
        std::size_t feet, quarters, eighths;
    };
    const Case cases[] = {
        {"11 inches: one foot mark, past the film", 11 * 1016 - 508, 11, 0.01, 107, 1, 0, 0},
        {"zoom 2: quarter marks (those above row 0 left out)", 24 * 1016 - 508, 24, 0.02, 478, 2, 89, 0},
        {"zoom 3: eighth marks too", 24 * 1016 - 508, 24, 0.03, 717, 2, 89, 161},
        {"no width: no band, no marks", -508, 0, 0.01, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RulerMarks m = WidthRulerMarks(c.boundary, c.inches, c.f, 20, 1360);
        EXPECT_EQ(m.bandEnd, c.bandEnd);
        EXPECT_EQ(rowsOf(m, 17).size(), c.feet);
        EXPECT_EQ(rowsOf(m, 2).size(), c.quarters);
        EXPECT_EQ(rowsOf(m, 1).size(), c.eighths);
        if (c.inches == 0) {
            EXPECT_TRUE(m.marks.empty());
        }
    }
    EXPECT_EQ(rowsOf(WidthRulerMarks(11 * 1016 - 508, 11, 0.01, 20, 1360), 17), std::vector<int>({116}));
}

TEST(LengthRuler, AnyFilmLengthDrawsAtMostTheRulersLengthOfMarks) {
    // Sixty inches at the canvas's own scale: a mark every inch from x 0, none past the film.
    const RulerMarks m = LengthRulerMarks(60960, 0.01, 20, 920);
    EXPECT_EQ(m.bandEnd, 609);
    const std::vector<int> inches = rowsOf(m, 10);
    ASSERT_EQ(inches.size(), 61u);
    EXPECT_EQ(inches[0], 0);
    EXPECT_EQ(inches[1], 10);
    EXPECT_EQ(inches[60], 609);
    EXPECT_EQ(rowsOf(m, 17), std::vector<int>({0, 121, 243, 365, 487, 609}));
    // A film of a hundred miles stops at the ruler's end.
    const RulerMarks far = LengthRulerMarks(1016.0 * 12 * 5280 * 100, 0.03, 20, 920);
    EXPECT_EQ(far.bandEnd, 919);
    EXPECT_LT(far.marks.size(), 920u * 5);
    for (const RulerMark& mark : far.marks)
        EXPECT_LT(mark.at, 920);
    EXPECT_TRUE(LengthRulerMarks(-5, 0.01, 20, 920).marks.empty());
}

TEST_F(WindowNestTest, WidthRulerPaintsTheBandMarksAndCaptionAndScrollsWithTheNest) {
    Canvasbase& ruler = panel->CanvasRulerWidth();
    const QImage shot = ruler.grab().toImage();
    // Row 5 (+ the ruler's top): an inch mark, white over its 10 right-hand pixels, black band left of it.
    EXPECT_EQ(shot.pixelColor(19, 5), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(10, 5), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(9, 5), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(2, 300), QColor(Qt::black));
    // Past the band's end the ruler is transparent: the panel shows through.
    EXPECT_EQ(shot.pixelColor(2, 650), QColor(Qt::white));
    TestEnv::renderToPng(&ruler, "nest-width-ruler");

    // Scrolled by 100 pixels the marks move up with the nest.
    panel->VerticalScrollBar().setMaximum(500);
    panel->VerticalScrollBar().setValue(100);
    const QImage scrolled = ruler.grab().toImage();
    EXPECT_EQ(scrolled.pixelColor(2, 506), QColor(Qt::white));
    EXPECT_EQ(scrolled.pixelColor(2, 504), QColor(Qt::black));
    EXPECT_TRUE(panel->CanvasRulerWidth_MouseDown(ruler, 3, 7));
    EXPECT_EQ(ruler.mOldX, 3);
    EXPECT_EQ(ruler.mOldY, 7);
    EXPECT_FALSE(panel->CanvasRulerWidth_MouseWheel(ruler, 0, 0, 0, 3));
}

// --- Film width and zoom ---

TEST_F(WindowNestTest, FilmWidthIsCappedAtOneHundredTwentyWholeInches) {
    struct Case {
        const char* typed;
        const char* shown;
        qint64 inches;
    };
    const Case cases[] = {{"121", "120", 120}, {"120", "120", 120}, {"120.5", "120", 120}, {"7.9", "7.9", 7},
                          {"", "", 0},         {"abc", "abc", 0},   {"-3", "-3", -3},      {"60", "60", 60}};
    TextField& width = panel->TextFieldWidth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        width.setText(c.typed);
        EXPECT_EQ(s(width.Text()), c.shown);
        EXPECT_EQ(PLTUtilities::WidthBoundary, c.inches * 1016 - 508);
    }
}

TEST_F(WindowNestTest, ZoomSliderAndFieldKeepEachOtherAndTheZoomInStep) {
    panel->ZoomSlider().setValue(3);
    EXPECT_EQ(s(panel->TextFieldZoom().Text()), "3");
    EXPECT_EQ(PLTUtilities::Zoom, 3);
    panel->TextFieldZoom().setText("2.7");
    EXPECT_EQ(panel->ZoomSlider().Value(), 2);
    EXPECT_EQ(PLTUtilities::Zoom, 2);
    // Out of the slider's range: it keeps to its own.
    panel->TextFieldZoom().setText("40");
    EXPECT_EQ(panel->ZoomSlider().Value(), 10);
    EXPECT_EQ(s(panel->TextFieldZoom().Text()), "10");
}

// --- The library list ---

// The list's bar shows whenever its rows do not fit (four and a half of 65 pixels at the panel's height, fewer
// with the panel embedded 20 pixels lower), and the last row can then be scrolled into view whole.
TEST_F(WindowNestTest, TheLibrarysLastRowCanBeReachedWheneverTheRowsDoNotFit) {
    for (const int height : {700, 680}) {
        panel->resize(1330, height);
        Listbox& list = panel->NestListboxTemplates();
        for (const int rows : {4, 5, 6}) {
            SCOPED_TRACE(std::to_string(height) + " " + std::to_string(rows));
            PLTUtilities::LBD.clear();
            for (int i = 0; i < rows; ++i)
                libraryRow(QString("Part %1").arg(i), squarePlt(0, 0, 1000));
            filledList();
            ASSERT_EQ(list.RowCount(), rows);
            ASSERT_EQ(list.height(), height - 400); // locked to the panel's bottom edge
            const bool fits = rows * 65 <= list.height();
            // The view lays its rows and bars out as it would once the events of the change have run.
            list.doItemsLayout();
            EXPECT_TRUE(QTest::qWaitFor([&] { return list.verticalScrollBar()->isVisible() == !fits; }));
            const QRect visible = list.viewport()->rect();
            list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
            const QRect last = list.visualRect(list.model()->index(rows - 1, 1));
            EXPECT_TRUE(visible.contains(last)) << "last row at " << last.top() << ".." << last.bottom();
        }
    }
}

TEST_F(WindowNestTest, FilterListsMatchingDescriptionsIgnoringCaseSortedByTheListRule) {
    libraryRow("Rear Window", squarePlt(0, 0, 1000));
    libraryRow("DOOR Left", squarePlt(0, 0, 1000));
    libraryRow("Door Kit", squarePlt(0, 0, 1000));
    libraryRow("2 Front Door", squarePlt(0, 0, 1000));
    libraryRow("10 Rear Door", squarePlt(0, 0, 1000));
    TextField& find = panel->TextFieldFind();
    find.setText("door");
    Listbox& list = panel->NestListboxTemplates();
    QStringList order;
    for (int r = 0; r < list.RowCount(); ++r)
        order << list.CellValueAt(r, 6);
    EXPECT_EQ(s(order.join(" | ")), "Door Kit | 2 Front Door | 10 Rear Door | DOOR Left");
    find.setText("");
    EXPECT_EQ(list.RowCount(), 5);
    // Sorting by any column orders the rows by description.
    int result = 0;
    EXPECT_TRUE(panel->NestListboxTemplates_CompareRows(list, rowOf("Rear Window"), rowOf("Door Kit"), 2, result));
    EXPECT_EQ(result, 1);
}

TEST_F(WindowNestTest, PreviewCellFitsThePreviewCentredAndTheSelectedRowIsFilledGrey) {
    const LBdataRef wide = libraryRow("Wide", "PU0,0;PD2000,0;PD2000,1000;PD0,1000;PD0,0;");
    const LBdataRef tall = libraryRow("Tall", "PU0,0;PD500,0;PD500,2000;PD0,2000;PD0,0;");
    Listbox& list = filledList();
    QImage cell(60, 65, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::white);
    {
        QPainter p(&cell);
        Graphics g(p, 60, 65);
        EXPECT_TRUE(panel->NestListboxTemplates_CellBackgroundPaint(list, g, rowOf("Wide"), 5));
    }
    // 2000 x 1050 (the height with 5 % added) scaled by 0.03 to 60 x 31, centred down the 65-pixel cell.
    EXPECT_DOUBLE_EQ(wide->Pic2DPreview->Scale, 0.03);
    EXPECT_EQ(wide->Pic2DPreview->X, 0);
    EXPECT_EQ(wide->Pic2DPreview->Y, 17);
    {
        QPainter p(&cell);
        Graphics g(p, 60, 65);
        panel->NestListboxTemplates_CellBackgroundPaint(list, g, rowOf("Tall"), 5);
    }
    EXPECT_DOUBLE_EQ(tall->Pic2DPreview->Scale, 65.0 / 2100.0);
    EXPECT_EQ(tall->Pic2DPreview->Y, 0);
    EXPECT_EQ(tall->Pic2DPreview->X, 22);

    list.setSelectedRowIndex(rowOf("Tall"));
    QImage other(210, 65, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::white);
    {
        QPainter p(&other);
        Graphics g(p, 210, 65);
        EXPECT_TRUE(panel->NestListboxTemplates_CellBackgroundPaint(list, g, rowOf("Tall"), 1));
    }
    EXPECT_EQ(other.pixelColor(100, 30), QColor(201, 201, 201));
    // Below the last row nothing is filled; an empty list leaves the background to the list.
    QImage below(210, 65, QImage::Format_ARGB32_Premultiplied);
    below.fill(Qt::white);
    QPainter p(&below);
    Graphics g(p, 210, 65);
    EXPECT_TRUE(panel->NestListboxTemplates_CellBackgroundPaint(list, g, 7, 1));
    EXPECT_EQ(below.pixelColor(100, 30), QColor(Qt::white));
    list.RemoveAllRows();
    EXPECT_FALSE(panel->NestListboxTemplates_CellBackgroundPaint(list, g, 0, 1));
}

// The first row of ink a description leaves in its 210 x 65 cell.
int firstInkRow(WindowNest& panel, Listbox& list, int row) {
    QImage cell(210, 65, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::white);
    QPainter p(&cell);
    p.setFont(list.font());
    p.setPen(Qt::black);
    Graphics g(p, 210, 65);
    EXPECT_FALSE(panel.NestListboxTemplates_CellTextPaint(list, g, row, 1, 0, 0));
    p.end();
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (cell.pixelColor(x, y).lightness() < 128)
                return y;
    return -1;
}

TEST_F(WindowNestTest, DescriptionsOverTwentyEightCharactersStartAtTheTopOfTheirRow) {
    libraryRow(QString(28, 'A'), squarePlt(0, 0, 100));
    libraryRow(QString(29, 'B'), squarePlt(0, 0, 100));
    // 28 letters outside the basic plane: 56 UTF-16 units, still one line in the middle.
    QString wide;
    for (int i = 0; i < 28; ++i)
        wide += QString::fromUcs4(U"\U0001D400");
    libraryRow(wide, squarePlt(0, 0, 100));
    Listbox& list = filledList();
    const int middle = firstInkRow(*panel, list, rowOf(QString(28, 'A')));
    const int top = firstInkRow(*panel, list, rowOf(QString(29, 'B')));
    EXPECT_GT(middle, 20);
    EXPECT_LT(top, middle - 10);
    EXPECT_GT(firstInkRow(*panel, list, rowOf(wide)), top + 10);
}

TEST_F(WindowNestTest, AClickMakesTheRowsTemplateTheCurrentOne) {
    libraryRow("Hood", squarePlt(0, 0, 100));
    libraryRow("Roof", squarePlt(0, 0, 100));
    Listbox& list = filledList();
    EXPECT_FALSE(panel->NestListboxTemplates_CellClick(list, rowOf("Roof"), 3, 0, 0));
    EXPECT_EQ(s(Module1::currentPath), "tint/FF150/Roof");
    EXPECT_EQ(list.SelectedRowIndex(), rowOf("Roof"));
    // The row of the current path again: nothing changes, the selection made meanwhile included.
    list.setSelectedRowIndex(rowOf("Hood"));
    panel->NestListboxTemplates_CellClick(list, rowOf("Roof"), 1, 0, 0);
    EXPECT_EQ(list.SelectedRowIndex(), rowOf("Hood"));
}

TEST_F(WindowNestTest, DoubleClickPlacesTheRowsTemplatesSelectedOnTopAndFitsTheFilm) {
    libraryRow("Hood", squarePlt(3000, 2000, 5080) + squarePlt(4000, 3000, 500));
    libraryRow("Empty", "");
    Listbox& list = filledList();
    list.setSelectedRowIndex(rowOf("Hood"));
    panel->NestListboxTemplates_DoubleClick(list);
    panel->NestListboxTemplates_DoubleClick(list);
    // The inner outline joins the outer one: one template per click, at the coordinates of its data.
    ASSERT_EQ(PLTUtilities::PLTO.size(), 2u);
    for (const TemplateRef& t : PLTUtilities::PLTO) {
        EXPECT_EQ(t->Left, 3000);
        EXPECT_EQ(t->Top, 2000);
        EXPECT_EQ(s(t->Path), "tint/FF150/Hood");
        EXPECT_EQ(s(t->Description), "Ford F-150 Hood");
    }
    // Only the newest is selected (the overlap marks put the selected first).
    int selected = 0;
    for (const TemplateRef& t : PLTUtilities::PLTO)
        selected += t->Selected ? 1 : 0;
    EXPECT_EQ(selected, 1);
    // The film reaches to the nest's right edge, 8,080 units, as the film-length field shows it: 8.0 inches.
    EXPECT_EQ(PLTUtilities::LengthBoundary, 8128);
    EXPECT_TRUE(panel->CanvasNest().hasFocus() || !panel->isActiveWindow());

    // A row without plotter data says so and places nothing.
    list.setSelectedRowIndex(rowOf("Empty"));
    panel->NestListboxTemplates_DoubleClick(list);
    EXPECT_EQ(testUi().messages, QStringList({"No Template Data is available"}));
    EXPECT_EQ(PLTUtilities::PLTO.size(), 2u);
}

// The same row placed twice lies twice on the same film: both copies are marked, the Cut button turns red, and the
// cut asks before it cuts.
TEST_F(WindowNestTest, TwoCopiesOfOneRowOnTopOfEachOtherOverlap) {
    libraryRow("Hood", squarePlt(3000, 2000, 5080) + squarePlt(4000, 3000, 500));
    Listbox& list = filledList();
    list.setSelectedRowIndex(rowOf("Hood"));
    panel->NestListboxTemplates_DoubleClick(list);
    EXPECT_FALSE(panel->cutButtonColourOverlapped());
    panel->NestListboxTemplates_DoubleClick(list);

    ASSERT_EQ(PLTUtilities::PLTO.size(), 2u);
    for (const TemplateRef& t : PLTUtilities::PLTO)
        EXPECT_TRUE(t->Overlapped);
    EXPECT_TRUE(panel->cutButtonColourOverlapped());
    TestEnv::renderToPng(panel.get(), QStringLiteral("nest_two_copies_overlapping"));

    testUi().answers.push_back(Ui::Answer::Cancel);
    EXPECT_EQ(panel->cutNest(), Nesting::NestCutResult::Cancelled);
    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].message, u"Overlapped Templates!");
}

TEST_F(WindowNestTest, DoubleClickEndsAnOpenEditFirst) {
    libraryRow("Roof", squarePlt(0, 0, 1000));
    Listbox& list = filledList();
    list.setSelectedRowIndex(0);
    panel->NestListboxTemplates_DoubleClick(list);
    ASSERT_EQ(PLTUtilities::PLTO.size(), 1u);
    PLTUtilities::EditTemplate(PLTUtilities::PLTO[0]);
    PLTUtilities::PLTO.clear();
    ASSERT_FALSE(PLTUtilities::PLTOC.empty());
    list.setSelectedRowIndex(-1);
    panel->NestListboxTemplates_DoubleClick(list); // no row: only the edit ends
    EXPECT_TRUE(PLTUtilities::PLTOC.empty());
    ASSERT_EQ(PLTUtilities::PLTO.size(), 1u);
    list.setSelectedRowIndex(0);
    panel->NestListboxTemplates_DoubleClick(list);
    ASSERT_EQ(PLTUtilities::PLTO.size(), 2u);
    EXPECT_FALSE(PLTUtilities::PLTO[1]->Selected && PLTUtilities::PLTO[0]->Selected);
}

// What a drag hands to the window system, caught by the drag seam.
struct CaughtDrag {
    int drags = 0;
    QString text;
    bool picture = false;
    QList<QUrl> urls;
    QImage dragPicture;
};

TEST_F(WindowNestTest, ARowDragCarriesThePictureAndPathWithDescriptionAndNoFile) {
    libraryRow("Hood", squarePlt(1000, 1000, 3000));
    libraryRow("Empty", "");
    Listbox& list = filledList();
    CaughtDrag caught;
    Seams::active().drag = [&caught](QObject*, const QMimeData& data, const QImage& picture) {
        ++caught.drags;
        caught.text = data.text();
        caught.picture = data.hasImage();
        caught.urls = data.urls();
        caught.dragPicture = picture;
    };
    DragItem offered;
    // No row selected: no drag.
    EXPECT_FALSE(panel->NestListboxTemplates_DragRow(list, offered, 0));
    EXPECT_EQ(caught.drags, 0);

    list.setSelectedRowIndex(rowOf("Hood"));
    EXPECT_FALSE(panel->NestListboxTemplates_DragRow(list, offered, 0));
    ASSERT_EQ(caught.drags, 1);
    EXPECT_EQ(s(PLTUtilities::DropData), s(squarePlt(1000, 1000, 3000)));
    EXPECT_EQ(s(caught.text), "tint/FF150/Hood|Ford F-150 Hood");
    EXPECT_TRUE(caught.picture);
    EXPECT_TRUE(caught.urls.isEmpty());
    EXPECT_EQ(caught.dragPicture.size(), QSize(30, 30));

    // A row without plotter data: the drop data are emptied and the drag carries no picture.
    list.setSelectedRowIndex(rowOf("Empty"));
    panel->NestListboxTemplates_DragRow(list, offered, 0);
    EXPECT_TRUE(PLTUtilities::DropData.isEmpty());
    EXPECT_FALSE(caught.picture);
}

// --- Pictures ---

TEST_F(WindowNestTest, DragPictureDrawsTheRowAtTheDrawingScaleWhateverTheScaleArgument) {
    libraryRow("Hood", squarePlt(0, 0, 2000));
    libraryRow("No strokes", "IN;SP1;");
    libraryRow("Empty", "");
    Listbox& list = filledList();
    const QImage a = panel->PopulateDragPicture(list, rowOf("Hood"), 100);
    const QImage b = panel->PopulateDragPicture(list, rowOf("Hood"), 7);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.size(), QSize(20, 20));
    EXPECT_EQ(a, b);
    EXPECT_TRUE(panel->PopulateDragPicture(list, rowOf("Empty"), 100).isNull());
    EXPECT_TRUE(panel->PopulateDragPicture(list, rowOf("No strokes"), 100).isNull());
}

// A source whose red value is its column and green value its row.
QImage gradient(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x, y, 7, 255));
    return img;
}

TEST(ScalePicture, EveryPixelAveragesFourSamplesPlacedByTheRatio) {
    struct Case {
        const char* what;
        int sourceWidth, targetWidth;
        std::vector<std::pair<int, int>> columns; // the two source columns of each target column
    };
    const Case cases[] = {
        {"own size", 4, 4, {{0, 0}, {0, 1}, {1, 2}, {2, 3}}},
        {"half", 8, 4, {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
        {"a quarter",
         40,
         10,
         {{0, 1}, {3, 5}, {7, 9}, {11, 13}, {15, 17}, {19, 21}, {23, 25}, {27, 29}, {31, 33}, {35, 37}}},
        {"twice", 3, 6, {{0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage out = WindowNest::ScalePicture(gradient(c.sourceWidth, 1), c.targetWidth, 1);
        ASSERT_EQ(out.size(), QSize(c.targetWidth, 1));
        for (int k = 0; k < c.targetWidth; ++k) {
            const auto [x0, x1] = c.columns[std::size_t(k)];
            const QRgb px = out.pixel(k, 0);
            EXPECT_EQ(qRed(px), (2 * x0 + 2 * x1) / 4) << k;
            EXPECT_EQ(qBlue(px), 7);
            EXPECT_EQ(qAlpha(px), 255) << "opaque";
        }
    }
    // Rows alike: at its own size target row j reads rows j - 1 and j.
    const QImage rows = WindowNest::ScalePicture(gradient(1, 4), 1, 4);
    EXPECT_EQ(qGreen(rows.pixel(0, 0)), 0);
    EXPECT_EQ(qGreen(rows.pixel(0, 3)), (2 * 2 + 2 * 3) / 4);
}

TEST(ScalePicture, TruncatedMeansNoPictureForNothingAndNoReadPastTheSource) {
    QImage four(2, 2, QImage::Format_ARGB32);
    four.setPixel(0, 0, qRgba(255, 0, 0, 10));
    four.setPixel(1, 0, qRgba(255, 0, 0, 10));
    four.setPixel(0, 1, qRgba(255, 0, 0, 10));
    four.setPixel(1, 1, qRgba(254, 0, 0, 10));
    EXPECT_EQ(qRed(WindowNest::ScalePicture(four, 1, 1).pixel(0, 0)), 254);
    // The source's alpha is not read: nearly and wholly transparent pixels give opaque ones that show their colour.
    EXPECT_EQ(qAlpha(WindowNest::ScalePicture(four, 1, 1).pixel(0, 0)), 255);
    four.fill(qRgba(0, 0, 200, 0));
    const QImage clear = WindowNest::ScalePicture(four, 3, 3);
    EXPECT_EQ(clear.pixel(2, 2), qRgb(0, 0, 200));
    QImage drawn(1, 1, QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    QPainter(&drawn).drawImage(0, 0, WindowNest::ScalePicture(four, 1, 1));
    EXPECT_EQ(drawn.pixel(0, 0), qRgb(0, 0, 200)) << "drawn over white, the scaled colour covers it";
    EXPECT_TRUE(WindowNest::ScalePicture(QImage(), 10, 10).isNull());
    EXPECT_TRUE(WindowNest::ScalePicture(four, 0, 10).isNull());
    EXPECT_TRUE(WindowNest::ScalePicture(four, 10, -1).isNull());
    // Twenty-five times the source: the last column's second sample would lie past the source's edge.
    const QImage wide = WindowNest::ScalePicture(gradient(2, 2), 50, 50);
    ASSERT_EQ(wide.size(), QSize(50, 50));
    EXPECT_EQ(qRed(wide.pixel(49, 49)), 1);
}

} // namespace
