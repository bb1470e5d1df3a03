// Nesting mode in the main window against the stand-in service: the Nest icon building the one panel and
// switching it on and off, the vehicle's library in the panel's list, templates placed by double-click and rows
// dragged onto the canvas, deleting the selection, and the whole road rendered.
#include "mainwindow/WindowMain.h"

#include "data/Module1.h"
#include "geometry/GeometryTestUtil.h"
#include "geometry/Object2D.h"
#include "nesting/NestState.h"
#include "nesting/windows/LibraryList.h"
#include "platform/Seams.h"
#include "support/EventLoop.h"
#include "support/PlayedDrop.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"
#include "support/windows/SampleVehicleWindow.h"

#include <QApplication>
#include <QMimeData>
#include <QPaintEvent>
#include <QTest>
#include <algorithm>
#include <cmath>

namespace {

std::string s(const QString& q) {
    return q.toStdString();
}

class NestingMode : public SampleVehicleWindow {
protected:
    static void clickNestIcon(WindowMain& w) {
        QTest::mouseClick(&w.CanvasNestButton(), Qt::LeftButton, {}, QPoint(20, 20));
    }
    static Listbox& library(WindowMain& w) { return *w.NestingPanel->ListBoxNest(); }
    static int libraryRow(WindowMain& w, const QString& path) {
        Listbox& list = library(w);
        for (int r = 0; r < list.RowCount(); ++r)
            if (list.CellValueAt(r, 0) == path)
                return r;
        ADD_FAILURE() << "no library row " << s(path);
        return -1;
    }
    static QPoint rowCentre(Listbox& list, int row) { return list.visualRect(list.model()->index(row, 1)).center(); }
    int libraryRequests() { return int(service().requestsTo("/Update50/plt/.*").size()); }
    // The Honda Civic of 2019 (its library: two doors and a rear window) chosen, and the nest on.
    WindowMain& civicInTheNest() {
        App::db->ExecuteSQL("INSERT INTO Vehicle (ModelID, Model, Type, Make, Year_Start, Year_Stop) "
                            "VALUES ('HC2016', 'Civic 4 Door Sedan, LX', 'Tint', 'Honda', '2016', '2021')");
        WindowMain& w = chooseVehicle("Tint", "2019", "Honda", "Civic 4 Door Sedan, LX");
        clickNestIcon(w);
        return w;
    }
    // The descriptions a list shows, in order.
    static std::string descriptions(Listbox& list) {
        QStringList rows;
        for (int r = 0; r < list.RowCount(); ++r)
            rows << list.CellValueAt(r, 6);
        return s(rows.join("|"));
    }
};

TEST_F(NestingMode, TheNestIconBuildsOnePanelOverTheWindowAndSwitchesItOnAndOff) {
    WindowMain& w = chooseFordF150();
    EXPECT_FALSE(w.NestingPanel);
    clickNestIcon(w);
    EXPECT_EQ(s(PLTUtilities::nsetting), "on");
    EXPECT_TRUE(PLTUtilities::Nesting);
    ASSERT_TRUE(w.NestingPanel);
    QPointer<WindowNest> panel = w.NestingPanel;
    // The panel covers the nest page; the film-length field and its caption stand above it.
    EXPECT_EQ(panel->geometry(), w.NestPanel().page(0)->rect());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(w.FilmLengthTextField().isVisible());
    EXPECT_EQ(w.surface()->childAt(w.FilmLengthTextField().geometry().center()), &w.FilmLengthTextField());
    // Switching on with an empty list loads the vehicle's library into it, with previews, once.
    Listbox& list = library(w);
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(s(list.CellValueAt(0, 6)), "Rear Slider");
    EXPECT_EQ(s(list.CellValueAt(1, 6)), "Windshield Strip");
    EXPECT_TRUE(list.RowTagAt(0).value<std::shared_ptr<PicturePreview>>());
    EXPECT_EQ(libraryRequests(), 1);
    EXPECT_EQ(PLTUtilities::DrawingScale, 100.0);
    // Loading the vehicle again lists its library once, not once more below the rows there.
    w.SelectVehicle();
    EXPECT_EQ(libraryRequests(), 2);
    EXPECT_EQ(list.RowCount(), 2);

    clickNestIcon(w);
    EXPECT_EQ(s(PLTUtilities::nsetting), "off");
    EXPECT_FALSE(PLTUtilities::Nesting);
    EXPECT_FALSE(w.NestPanel().isVisible());
    EXPECT_FALSE(w.FilmLengthTextField().isVisible());
    EXPECT_EQ(w.ListboxTemplates().RowCount(), 2) << "the template list kept its rows";

    // The third click reuses the panel and its rows: nothing is built or fetched again.
    clickNestIcon(w);
    EXPECT_EQ(s(PLTUtilities::nsetting), "on");
    EXPECT_EQ(w.NestingPanel, panel);
    EXPECT_EQ(libraryRequests(), 2);
    EXPECT_EQ(w.NestPanel().page(0)->findChildren<WindowNest*>().size(), 1);
    // Any state but "off" switches off, the empty one included.
    EXPECT_EQ(s(w.ShowNesting("")), "off");
    EXPECT_EQ(s(w.ShowNesting("on")), "off");
    EXPECT_EQ(s(w.ShowNesting("off")), "on");
}

TEST_F(NestingMode, SwitchingOffAndOnKeepsTheNestFilmAndScrollPositions) {
    WindowMain& w = chooseFordF150();
    clickNestIcon(w);
    Listbox& list = library(w);
    list.setSelectedRowIndex(libraryRow(w, kWindshield));
    w.NestingPanel->NestListboxTemplates_DoubleClick(list);
    w.NestingPanel->TextFieldWidth().setText("120");
    ScrollBar& bar = w.NestingPanel->VerticalScrollBar();
    ASSERT_TRUE(bar.isEnabled()) << "a film 120 inches wide is more than the canvas shows";
    bar.setValue(30);
    const RefArray<TemplateRef> placed = PLTUtilities::PLTO;

    clickNestIcon(w);
    clickNestIcon(w);
    EXPECT_EQ(PLTUtilities::PLTO.size(), placed.size());
    EXPECT_EQ(PLTUtilities::PLTO[0], placed[0]);
    EXPECT_EQ(PLTUtilities::WidthBoundary, 120 * 1016 - 508);
    EXPECT_EQ(PLTUtilities::LengthBoundary, 58928);
    EXPECT_EQ(bar.Value(), 30);
    EXPECT_EQ(PLTUtilities::mYScroll, -30);
}

// The user's road to a library whose filter found nothing: with the nest on, another make and then the model again;
// the nest off (the template list, emptied by the make, fetches its templates and previews again) and on. The rows
// the panel shows are the rows its filter narrows: "door" keeps the two doors, and clearing the field brings every
// row back. A plain switch off and on afterwards fetches nothing.
TEST_F(NestingMode, AfterAVehicleChangeAndTheNestOffAndOnTheFilterWorksOnTheRowsShown) {
    WindowMain& w = civicInTheNest();
    Listbox& list = library(w);
    TextField& find = w.NestingPanel->TextFieldFind();
    const std::string civic = "Front Door Left|Front Door Right|Rear Window";
    ASSERT_EQ(descriptions(list), civic);

    PopupPick::pick(w.PopupMenuMake(), "Ford");
    PopupPick::pick(w.PopupMenuMake(), "Honda");
    PopupPick::pick(w.PopupMenuModelYrBodyStyle(), "Civic 4 Door Sedan, LX");
    ASSERT_EQ(descriptions(list), civic);
    const int previews = int(service().requestsTo("/Update50/preview/.*").size());
    const int libraries = libraryRequests();

    clickNestIcon(w);
    EXPECT_EQ(w.ListboxTemplates().RowCount(), 3);
    EXPECT_EQ(int(service().requestsTo("/Update50/preview/.*").size()), previews + 1);
    clickNestIcon(w);
    EXPECT_EQ(descriptions(list), civic);
    EXPECT_EQ(libraryRequests(), libraries + 1) << "the library emptied by the re-selection is loaded again, once";

    QTest::mouseClick(&find, Qt::LeftButton, {}, find.rect().center());
    QTest::keyClicks(&find, "door");
    EXPECT_EQ(descriptions(list), "Front Door Left|Front Door Right");
    TestEnv::renderToPng(&w, "WindowMain_nesting_filter_after_vehicle_change");
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&find, Qt::Key_Backspace);
    EXPECT_TRUE(find.Text().isEmpty());
    EXPECT_EQ(descriptions(list), civic);
    EXPECT_TRUE(testUi().messages.isEmpty()) << s(testUi().messages.join("|"));

    // Nothing emptied in between: the next switch off and on keeps both lists and fetches nothing.
    const int requests = int(service().requests().size());
    clickNestIcon(w);
    clickNestIcon(w);
    EXPECT_EQ(int(service().requests().size()), requests);
    QTest::keyClicks(&find, "rear");
    EXPECT_EQ(descriptions(list), "Rear Window");
}

// Choosing a model with the nest on lists its library once: whatever the filter held, the list ends with every row
// in the order of descriptions, none selected, at its top, and the filter empty, after one sort of those rows (its
// comparisons counted by their debug-log lines, against one fill of a list of the same library on its own).
TEST_F(NestingMode, ChoosingAModelWithTheNestOnSortsItsLibraryOnce) {
    WindowMain& w = civicInTheNest();
    Listbox& list = library(w);
    TextField& find = w.NestingPanel->TextFieldFind();
    const auto comparisons = [] {
        return std::count_if(testUi().logLines.begin(), testUi().logLines.end(),
                             [](const QString& l) { return l.startsWith(QStringLiteral("cvr1: ")); });
    };
    const std::string civic = "Front Door Left|Front Door Right|Rear Window";
    ASSERT_EQ(descriptions(list), civic);

    for (const QString& filter : {QString(), QStringLiteral("door")}) {
        SCOPED_TRACE(s(filter));
        find.setText(filter);
        list.setSelectedRowIndex(list.RowCount() - 1);
        testUi().logLines.clear();
        w.SelectVehicle(); // the model taken away and chosen again: its library loaded anew
        EXPECT_EQ(descriptions(list), civic);
        EXPECT_EQ(list.SelectedRowIndex(), -1);
        EXPECT_EQ(list.ScrollPosition(), 0);
        EXPECT_TRUE(find.Text().isEmpty());
        const auto chosen = comparisons();

        Listbox alone;
        alone.CompareRows = TemplateLists::CompareRows;
        testUi().logLines.clear();
        PLTUtilities::LBFind(alone, QString(), 1);
        ASSERT_EQ(alone.RowCount(), 3);
        EXPECT_GT(comparisons(), 0);
        EXPECT_EQ(chosen, comparisons()) << "the library was sorted more than once";
    }
    EXPECT_TRUE(testUi().messages.isEmpty()) << s(testUi().messages.join("|"));
}

// Whatever empties the library empties the list that shows it, so the list never shows the templates of a model
// other than the chosen one: another model chosen with the nest off is the one listed when the nest comes on, and
// a model whose library cannot be fetched leaves the list empty rather than showing the one before.
TEST_F(NestingMode, TheLibraryListNeverShowsAnotherModelsTemplates) {
    // The stand-in has templates for the banner and none for the van.
    App::db->ExecuteSQL("INSERT INTO Vehicle (ModelID, Model, Type, Make, Year_Start, Year_Stop) VALUES "
                        "('TV001', 'Banner', 'Tint', 'Ford', '2015', '2020'), "
                        "('FE01', 'E Series Van', 'Tint', 'Ford', '2015', '2020')");
    WindowMain& w = chooseFordF150();
    clickNestIcon(w);
    Listbox& list = library(w);
    ASSERT_EQ(descriptions(list), "Rear Slider|Windshield Strip");

    clickNestIcon(w);
    PopupPick::pick(w.PopupMenuModelYrBodyStyle(), "Banner");
    ASSERT_EQ(w.ListboxTemplates().RowCount(), 1);
    clickNestIcon(w);
    EXPECT_EQ(descriptions(list), "Banner 6 in");
    w.NestingPanel->TextFieldFind().setText("BANNER");
    EXPECT_EQ(descriptions(list), "Banner 6 in");

    PopupPick::pick(w.PopupMenuModelYrBodyStyle(), "E Series Van");
    EXPECT_EQ(testUi().messages, QStringList{"Unable to connect to Template Library"});
    EXPECT_EQ(descriptions(list), "");
    PopupPick::pick(w.PopupMenuModelYrBodyStyle(), "F-150 SuperCrew");
    EXPECT_EQ(descriptions(list), "Rear Slider|Windshield Strip");
    EXPECT_TRUE(w.NestingPanel->TextFieldFind().Text().isEmpty());
}

// The footer names the template under the pointer while nesting and the template taken up otherwise: a switch
// repaints all of it that shows, so that no part of it (the strip the nest panel uncovers, a corner another window
// uncovered) is drawn from the other text while the rest still shows the old one.
TEST_F(NestingMode, SwitchingRepaintsTheWholeFooter) {
    WindowMain& w = chooseFordF150();
    Canvas& footer = w.CanvasFooterBanner();
    ASSERT_TRUE(footer.isVisible());
    struct WholePaints : QObject {
        int count = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            const auto* canvas = static_cast<QWidget*>(o);
            if (e->type() == QEvent::Paint &&
                canvas->visibleRegion().subtracted(static_cast<QPaintEvent*>(e)->region()).isEmpty())
                ++count;
            return false;
        }
    } paints;
    footer.installEventFilter(&paints);
    const auto switchNest = [&] {
        EventLoop::settle();
        paints.count = 0;
        clickNestIcon(w);
        EventLoop::settle();
        return paints.count;
    };

    EXPECT_GE(switchNest(), 1) << "on";
    Module1::BottomBannerText = QStringLiteral("Rear Slider  Path: FF150_T_RearSlider");
    EXPECT_GE(switchNest(), 1) << "off";
}

TEST_F(NestingMode, DeleteRemovesTheSelectionAndTheLastTemplateResetsTheView) {
    WindowMain& w = chooseFordF150();
    clickNestIcon(w);
    const auto place = [](qint64 x, bool selected) {
        auto t = templateOf({square(x, 1000, 2000)});
        t->Selected = selected;
        t->Draw(PLTUtilities::DrawingScale);
        PLTUtilities::PLTO.append(t);
        return t;
    };
    const TemplateRef a = place(0, false), b = place(3000, true), c = place(200000, false);
    PLTUtilities::CheckLength(202000);
    const double length = PLTUtilities::LengthBoundary;
    PLTUtilities::Zoom = 2;
    w.NestingPanel->NestChanged();
    w.NestingPanel->HorizontalScrollBar().setValue(40);
    Module1::BottomBannerText = "Hood  Path: p/Hood";

    // The selected template goes, the others keep their order; the banner is emptied.
    w.DeleteSelected();
    ASSERT_EQ(PLTUtilities::PLTO.size(), 2u);
    EXPECT_EQ(PLTUtilities::PLTO[0], a);
    EXPECT_EQ(PLTUtilities::PLTO[1], c);
    EXPECT_TRUE(Module1::BottomBannerText.isEmpty());
    EXPECT_EQ(PLTUtilities::LengthBoundary, length) << "the film keeps its length while templates remain";
    EXPECT_EQ(PLTUtilities::Zoom, 2);

    // In edit mode only pieces go, and nothing is reset even when they all go.
    PLTUtilities::PLTOC.append(templateOf({square(0, 0, 100)}));
    PLTUtilities::PLTOC[0]->Selected = true;
    w.DeleteSelected();
    EXPECT_TRUE(PLTUtilities::PLTOC.empty());
    EXPECT_EQ(PLTUtilities::PLTO.size(), 2u);
    EXPECT_EQ(PLTUtilities::Zoom, 2);

    // The Delete key with everything selected: the last templates go and the view starts afresh.
    for (const TemplateRef& t : PLTUtilities::PLTO)
        t->Selected = true;
    w.ClearFocus();
    QTest::keyClick(w.surface(), Qt::Key_Backspace);
    EXPECT_TRUE(PLTUtilities::PLTO.empty());
    EXPECT_EQ(PLTUtilities::Zoom, 1);
    EXPECT_EQ(PLTUtilities::LengthBoundary, 60960);
    EXPECT_EQ(s(w.FilmLengthTextField().Text()), "60.0");
    EXPECT_EQ(w.NestingPanel->HorizontalScrollBar().Value(), 0);
    EXPECT_EQ(w.NestingPanel->VerticalScrollBar().Value(), 0);
    EXPECT_EQ(PLTUtilities::mXScroll, 0);
    EXPECT_EQ(PLTUtilities::mYScroll, 0);
}

// A drag that the window system would run, played here as the drop of the dragged data onto a point of a
// widget: enter, move and drop events, as Qt delivers them to the widget under the pointer.
struct DropOnto {
    QPointer<QWidget> target;
    QPoint at;
    int drags = 0;
    bool accepted = false;
    QString text;
    bool picture = false;
    bool file = false;

    void operator()(QObject*, const QMimeData& data, const QImage&) {
        ++drags;
        text = data.text();
        picture = data.hasImage();
        file = data.hasUrls();
        accepted = playDrop(target, at, data);
    }
};

// From the vehicle through the popups to the nest: two rows dragged onto the canvas, two placed by
// double-click, overlapping at the origin their plotter data give.
TEST_F(NestingMode, ChosenVehiclesLibraryGoesOntoTheNestByDragAndByDoubleClick) {
    WindowMain& w = chooseFordF150();
    clickNestIcon(w);
    WindowNest& panel = *w.NestingPanel;
    Listbox& list = library(w);
    ASSERT_EQ(list.RowCount(), 2);

    auto drop = std::make_shared<DropOnto>();
    drop->target = &panel.CanvasNest();
    Seams::active().drag = [drop](QObject* source, const QMimeData& data, const QImage& picture) {
        (*drop)(source, data, picture);
    };
    // A row taken up with the mouse and pulled out of the list starts the drag.
    for (const QString& path : {kSlider, kWindshield}) {
        const QPoint from = rowCentre(list, libraryRow(w, path));
        drop->at = QPoint(150 + 300 * drop->drags, 20);
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(list.viewport(), from + QPoint(0, 30));
        QTest::mouseMove(list.viewport(), from + QPoint(0, 60));
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, from + QPoint(0, 60));
    }
    ASSERT_EQ(drop->drags, 2);
    EXPECT_EQ(s(drop->text), "FF150_T_Windshield|Ford F-150 SuperCrew Windshield Strip");
    EXPECT_TRUE(drop->picture);
    EXPECT_FALSE(drop->file);
    EXPECT_TRUE(drop->accepted) << "the canvas takes the row's drag";
    EXPECT_TRUE(PLTUtilities::DropData.startsWith("IN;PU0,0;PD58928,0;"));
    // Each drop placed its row at the drop point (drawing scale 100, no scroll): the slider's corner at
    // (15000, 2000), the windshield's at (45000, 2000), the last drop alone selected.
    ASSERT_EQ(PLTUtilities::PLTO.size(), 2u);
    for (const TemplateRef& t : PLTUtilities::PLTO) {
        const bool windshield = t->Path == kWindshield;
        EXPECT_EQ(t->Left, windshield ? 45000 : 15000) << s(t->Path);
        EXPECT_EQ(t->Top, 2000) << s(t->Path);
        EXPECT_EQ(t->Selected, windshield) << s(t->Path);
    }
    const std::size_t dropped = PLTUtilities::PLTO.size();

    // Double-clicks on the rows: each template where its plotter data put it, the newest alone selected.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rowCentre(list, libraryRow(w, kWindshield)));
    ASSERT_EQ(PLTUtilities::PLTO.size(), dropped + 1);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rowCentre(list, libraryRow(w, kSlider)));
    ASSERT_EQ(PLTUtilities::PLTO.size(), dropped + 2);
    // The double-clicked ones: the windshield at its data's origin, the slider the one selected template.
    TemplateRef windshield, slider;
    qint64 rightEdge = 0;
    for (const TemplateRef& t : PLTUtilities::PLTO) {
        if (t->Path == kWindshield && t->Left == 0 && t->Top == 0) {
            EXPECT_FALSE(windshield) << "one windshield at the origin";
            windshield = t;
        }
        if (t->Selected) {
            EXPECT_FALSE(slider) << "one selected template";
            slider = t;
        }
        rightEdge = std::max(rightEdge, t->Left + t->Width);
    }
    ASSERT_TRUE(windshield && slider);
    EXPECT_EQ(s(slider->Path), s(kSlider));
    EXPECT_EQ(windshield->Left, 0);
    EXPECT_EQ(windshield->Top, 0);
    EXPECT_EQ(windshield->Width, 58928);
    EXPECT_EQ(s(windshield->Description), "Ford F-150 SuperCrew Windshield Strip");
    EXPECT_FALSE(windshield->Selected);
    EXPECT_EQ(slider->Left, 0);
    EXPECT_EQ(slider->Height, 18288);
    EXPECT_EQ(s(slider->Description), "Ford F-150 SuperCrew Rear Slider");
    EXPECT_TRUE(slider->Overlapped);
    EXPECT_TRUE(windshield->Overlapped);
    // The film reaches to the nest's right edge (the dropped windshield's), shown in inches rounded up to a
    // tenth. The double-clicks left the text as the drop set it, so the length is the right edge itself or
    // the text's.
    const double inches = std::ceil(double(rightEdge) / 1016.0 * 10.0) / 10.0;
    EXPECT_GE(PLTUtilities::LengthBoundary, double(rightEdge));
    EXPECT_LE(PLTUtilities::LengthBoundary, inches * 1016.0);
    EXPECT_EQ(s(w.FilmLengthTextField().Text()), s(QString::number(inches, 'f', 1)));
    EXPECT_GE(inches, 58.0);
    EXPECT_TRUE(testUi().messages.isEmpty()) << s(testUi().messages.join("|"));

    // A small nest as the user sees it: the library with its previews, the width ruler, the red overlap.
    panel.TextFieldWidth().setText("24");
    TestEnv::renderToPng(&w, "WindowMain_nesting_library");
}

} // namespace
