// The cut list of the Advanced mode in the main window: templates queued by clicks on the template list's Cut
// cells, the rows as they are painted, one row cut from its cut icon, and the whole list cut from the cut-all
// icon, through the stand-in Data API and a real queue of the private scheduler whose device is the virtual
// cutter.
#include "mainwindow/WindowMain.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "cutting/CutQueue.h"
#include "data/App.h"
#include "data/AppRows.h"
#include "data/Module1.h"
#include "platform/Text.h"
#include "service/TemplateData.h"
#include "service/windows/TemplatePreviews.h"
#include "support/QtPrint.h"
#include "support/RecordingUi.h"
#include "support/windows/OfflineWindow.h"
#include "support/windows/SampleVehicleWindow.h"
#include "support/TestEnv.h"
#include "templates/ListColumns.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;

namespace {

// One column of every row of a list, top to bottom.
QStringList column(Listbox& l, int column = CutListColumn::Path) {
    QStringList out;
    for (int row = 0; row < l.RowCount(); ++row)
        out << l.CellValueAt(row, column);
    return out;
}

class CutQueueWindow : public SampleVehicleWindow {
protected:
    void SetUp() override {
        SampleVehicleWindow::SetUp();
        CU::Header.clear();
        CU::Footer.clear();
    }

    // The window in the Advanced mode with the sample Ford F-150 chosen in the vehicle popups.
    WindowMain& open() {
        WindowMain& w = chooseFordF150();
        EXPECT_EQ(Module1::currentValue.mid(0, 4), QStringList({"Tint", "2019", "Ford", "FF150"}));
        EXPECT_EQ(column(w.ListboxTemplates(), TemplateListColumn::Path), (QStringList{kSlider, kWindshield}));
        w.ShowAdvancedSimple("Simple"); // the word of the mode being left
        EXPECT_EQ(Module1::Advanced, 1);
        return w;
    }

    // The path and template text of each cut record the service stored, in order.
    QStringList recorded() {
        QStringList out;
        for (const auto& r : cutRecords())
            out << QString::fromStdString(r.fieldData.value("Path", "") + " / " + r.fieldData.value("Template", ""));
        return out;
    }
};

TEST_F(CutQueueWindow, QueuedTemplatesAreCutOneAfterAnotherFromTheCutAllIcon) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();
    WindowMain& w = open();
    Listbox& templates = w.ListboxTemplates();
    Listbox& list = w.ListboxCutQ();

    // Three clicks on Cut cells queue three rows: the same template may stand twice.
    clickCell(templates, 1, TemplateListColumn::Cut);
    clickCell(templates, 0, TemplateListColumn::Cut);
    clickCell(templates, 1, TemplateListColumn::Cut);
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(column(list, CutListColumn::Path), (QStringList{kWindshield, kSlider, kWindshield}));
    EXPECT_EQ(column(list, CutListColumn::Length), (QStringList{"58.0", "52.0", "58.0"}));
    EXPECT_EQ(column(list, CutListColumn::Width), (QStringList{"6.0", "18.0", "6.0"}));
    EXPECT_EQ(column(list, CutListColumn::CutFlag), (QStringList{"0", "0", "0"}));
    EXPECT_TRUE(list.CellValueAt(1, CutListColumn::Preview).startsWith("iVBOR"));
    EXPECT_TRUE(w.CanvasCutList().isVisible());
    EXPECT_TRUE(w.CanvasDeleteAll().isVisible());
    EXPECT_EQ(cutter.cutter().jobCount(), 0) << "queuing cuts nothing";
    TestEnv::renderToPng(&w, "WindowMain_cut_queue_queued");

    testUi().defaultAnswer = Ui::Answer::Action;
    QTest::mouseClick(&w.CanvasCutList(), Qt::LeftButton, {}, QPoint(15, 15));

    // One confirmation per row, naming the vehicle of the window and the row.
    QStringList asked;
    for (const Ui::Question& q : testUi().questions) {
        EXPECT_EQ(q.message, "Ford  F-150 SuperCrew");
        asked << q.explanation;
    }
    EXPECT_EQ(asked, (QStringList{"Press Continue to cut: Windshield Strip", "Press Continue to cut: Rear Slider",
                                  "Press Continue to cut: Windshield Strip"}));
    // The cutter gets the three jobs in the list's order, each the template's own plotter data.
    const QString windshield = sampleFF150PlotterData(kWindshield);
    const QString slider = sampleFF150PlotterData(kSlider);
    ASSERT_TRUE(windshield.startsWith("IN;PU0,0;PD58928,0;")) << windshield.toStdString();
    ASSERT_TRUE(slider.startsWith("IN;PU51308,0;")) << slider.toStdString();
    EXPECT_EQ(cutter.nextCut("cutqueue-1-windshield"), (windshield + u'\n').toUtf8());
    EXPECT_EQ(cutter.nextCut("cutqueue-2-slider"), (slider + u'\n').toUtf8());
    EXPECT_EQ(cutter.nextCut("cutqueue-3-windshield"), (windshield + u'\n').toUtf8());
    EXPECT_EQ(cutter.cutter().jobCount(), 3);
    EXPECT_EQ(recorded(), (QStringList{kWindshield + " / Windshield Strip", kSlider + " / Rear Slider",
                                       kWindshield + " / Windshield Strip"}));
    EXPECT_TRUE(service().state<FakeService::DataApiState>().openSessions().empty());
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join('|').toStdString();

    // Every row is cut; the window is tidied.
    EXPECT_EQ(column(list, CutListColumn::CutFlag), (QStringList{"1", "1", "1"}));
    EXPECT_EQ(list.SelectedRowIndex(), -1);
    EXPECT_FALSE(w.LabelTemplateDescription().Visible());
    EXPECT_EQ(w.LabelTemplateDescription().Text(), "");
    EXPECT_TRUE(w.LabelPreview().Visible());
    EXPECT_TRUE(Module1::previewimage.isNull());
    TestEnv::renderToPng(&w, "WindowMain_cut_queue_all_cut");

    // A second run over the cut list asks first; "Recut" offers every row again, here cancelled at the first.
    testUi().questions.clear();
    testUi().answers = {Ui::Answer::Action, Ui::Answer::Cancel};
    QTest::mouseClick(&w.CanvasCutList(), Qt::LeftButton, {}, QPoint(15, 15));
    ASSERT_EQ(testUi().questions.size(), 2u);
    EXPECT_EQ(testUi().questions[0].message, "Recut List?");
    EXPECT_EQ(testUi().questions[1].explanation, "Press Continue to cut: Windshield Strip");
    EXPECT_EQ(column(list, CutListColumn::CutFlag), (QStringList{"0", "0", "0"}));
    EXPECT_EQ(list.SelectedRowIndex(), 0) << "the run stays on the row it stopped at";
    EXPECT_EQ(w.LabelTemplateDescription().Text(), "Windshield Strip");
    TestEnv::renderToPng(&w, "WindowMain_cut_queue_stopped_at_first_row");
    EXPECT_EQ(cutter.cutter().jobCount(), 3);
}

TEST_F(CutQueueWindow, ARowsCutIconCutsItAtOnceAndTheNextClickSaysItIsCut) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();
    WindowMain& w = open();
    Listbox& templates = w.ListboxTemplates();
    Listbox& list = w.ListboxCutQ();
    w.AddTemplatetoCutQ(1);
    w.AddTemplatetoCutQ(0);
    clickCell(templates, 0, TemplateListColumn::Name); // the template list is the one in use
    ASSERT_EQ(Module1::listboxselected, "ListboxTemplates");

    clickCell(list, 1, CutListColumn::Cut);

    EXPECT_EQ(cutter.nextCut("cutqueue-single-slider"), (sampleFF150PlotterData(kSlider) + u'\n').toUtf8());
    EXPECT_EQ(recorded(), QStringList{kSlider + " / Rear Slider"});
    EXPECT_TRUE(testUi().questions.empty()) << "a single row is cut without a question";
    EXPECT_EQ(column(list, CutListColumn::CutFlag), (QStringList{"0", "1"}));
    EXPECT_EQ(Module1::listboxselected, "LIstboxCutQ");
    EXPECT_TRUE(Module1::currentPath.isEmpty());
    EXPECT_EQ(CU::tlength, 0);
    EXPECT_EQ(templates.SelectedRowIndex(), -1);
    EXPECT_EQ(w.LabelTemplateDescription().Text(), "Rear Slider");

    clickCell(list, 1, CutListColumn::Cut);
    EXPECT_EQ(testUi().messages, QStringList{"This has already been cut"});
    EXPECT_EQ(recorded().size(), 1);

    // The run passes the cut row over and cuts the other.
    testUi().defaultAnswer = Ui::Answer::Action;
    w.CanvasCutList_MouseUp(w.CanvasCutList(), 0, 0);
    EXPECT_EQ(cutter.nextCut("cutqueue-single-then-run"), (sampleFF150PlotterData(kWindshield) + u'\n').toUtf8());
    EXPECT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(column(list, CutListColumn::CutFlag), (QStringList{"1", "1"}));
}

TEST_F(CutQueueWindow, AQueueThatRefusesAJobStopsTheRunAndNamesTheRow) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();
    ASSERT_TRUE(cutter.queue().reject()) << cutter.queue().error().toStdString();
    WindowMain& w = open();
    Listbox& list = w.ListboxCutQ();
    w.AddTemplatetoCutQ(0);
    w.AddTemplatetoCutQ(1);
    testUi().defaultAnswer = Ui::Answer::Action;

    w.CanvasCutList_MouseUp(w.CanvasCutList(), 0, 0);

    // The send warning names the cutter, the run's message the row; the later row is left for the next run.
    ASSERT_EQ(testUi().questions.size(), 2u);
    EXPECT_EQ(testUi().questions[1].message, "There was an error sending to the  Virtual Cutter (CUPS)");
    EXPECT_EQ(testUi().messages, QStringList{Cutting::runStoppedMessage("Rear Slider")});
    EXPECT_EQ(column(list, CutListColumn::CutFlag), (QStringList{"0", "0"}));
    EXPECT_EQ(recorded(), QStringList{kSlider + " / Rear Slider"});
    EXPECT_EQ(cutter.cutter().jobCount(), 0);
    EXPECT_EQ(list.SelectedRowIndex(), 0);
}

// The window without a service: the rows as they are painted and the remove and delete-all icons.
class CutQueuePainting : public OfflineWindowFixture {
protected:
    WindowMain& open() {
        WindowMain& w = windowWithTemplates({{"T/Hood", " ", "60", "40", "", "Cut", "Hood", "", ""},
                                             {"T/Door", " ", "31.96", "0.5", "", "Cut", "Front Door Left", "-.10", ""},
                                             {"T/Roof", " ", "48", "20", "", "Cut", "Roof", "", ""},
                                             {"T/Long", " ", "12", "3", "", "Cut",
                                              "Rear Quarter Window Left, With Defroster Lines (Full Cover)", "", ""}});
        Listbox& templates = w.ListboxTemplates();
        w.ShowAdvancedSimple("Simple");
        for (int row = 0; row < templates.RowCount(); ++row)
            w.AddTemplatetoCutQ(row);
        return w;
    }

    // How many pixels of a cell's area have this colour (within a small tolerance for smoothing).
    static int pixels(const QImage& shot, const QRect& area, const QColor& colour, int tolerance = 24) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) <= tolerance &&
                    std::abs(c.green() - colour.green()) <= tolerance &&
                    std::abs(c.blue() - colour.blue()) <= tolerance)
                    ++n;
            }
        return n;
    }
    // Pixels that are neither white nor the selection grey: what is drawn in a cell.
    static int drawn(const QImage& shot, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c != QColor(Qt::white) && c != QColor(201, 201, 201))
                    ++n;
            }
        return n;
    }
    static QRect cell(Listbox& l, int row, int column) { return l.visualRect(l.model()->index(row, column)); }
};

TEST_F(CutQueuePainting, RowsAreBlackRedWhenScaledGreyWhenCutAndTheSelectedRowIsGreyAcross) {
    WindowMain& w = open();
    Listbox& list = w.ListboxCutQ();
    ASSERT_EQ(list.RowCount(), 4);
    EXPECT_EQ(list.CellValueAt(1, CutListColumn::Length), "32.0");
    EXPECT_EQ(list.CellValueAt(1, CutListColumn::Width), ".5");
    EXPECT_EQ(list.CellValueAt(1, CutListColumn::ScaleX), "-.10");
    list.setCellValueAt(2, CutListColumn::CutFlag, "1");
    list.setSelectedRowIndex(3);
    TestEnv::renderToPng(&w, "WindowMain_cut_queue_rows");
    const QImage shot = list.viewport()->grab().toImage();
    const QColor red(0xCE, 0x16, 0x20), grey(0xB3, 0xB3, 0xB3), selected(201, 201, 201);

    // Length figures: black, red for the scaled row, grey for the cut one.
    EXPECT_GT(pixels(shot, cell(list, 0, CutListColumn::Length), Qt::black, 60), 5);
    EXPECT_EQ(pixels(shot, cell(list, 0, CutListColumn::Length), red, 40), 0);
    EXPECT_GT(pixels(shot, cell(list, 1, CutListColumn::Length), red, 40), 5);
    EXPECT_GT(pixels(shot, cell(list, 1, CutListColumn::Name), red, 40), 5) << "the description too";
    EXPECT_GT(pixels(shot, cell(list, 2, CutListColumn::Length), grey, 12), 5);
    EXPECT_EQ(pixels(shot, cell(list, 2, CutListColumn::Length), Qt::black, 60), 0);

    // Icons: both in a row waiting to be cut, only the remove icon once cut.
    EXPECT_GT(drawn(shot, cell(list, 0, CutListColumn::Cut)), 50);
    EXPECT_GT(drawn(shot, cell(list, 0, CutListColumn::Remove)), 50);
    EXPECT_EQ(drawn(shot, cell(list, 2, CutListColumn::Cut)), 0);
    EXPECT_GT(drawn(shot, cell(list, 2, CutListColumn::Remove)), 50);

    // The selected row is grey in every cell, the spacer and the icon cells' corners included.
    const QRect spacer = cell(list, 3, 5);
    EXPECT_EQ(pixels(shot, spacer, selected, 0), spacer.width() * spacer.height());
    EXPECT_EQ(shot.pixelColor(cell(list, 3, CutListColumn::Cut).topLeft() + QPoint(1, 1)), selected);
    EXPECT_EQ(shot.pixelColor(cell(list, 0, CutListColumn::Cut).topLeft() + QPoint(1, 1)), QColor(Qt::white));

    // A description of more than 40 characters starts at the top and takes two lines; a short one stands
    // centred on one.
    const auto inkRows = [&](const QRect& area) {
        QList<int> rows;
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (drawn(shot, QRect(area.left(), y, area.width(), 1)) > 0)
                rows << y - area.top();
        return rows;
    };
    const QList<int> shortText = inkRows(cell(list, 0, CutListColumn::Name));
    const QList<int> longText = inkRows(cell(list, 3, CutListColumn::Name));
    ASSERT_FALSE(shortText.isEmpty());
    ASSERT_FALSE(longText.isEmpty());
    EXPECT_LT(longText.first(), 4);
    EXPECT_GT(longText.last() - longText.first(), 2 * (shortText.last() - shortText.first()));
    EXPECT_NEAR((shortText.first() + shortText.last()) / 2.0, 16, 4);
}

TEST_F(CutQueuePainting, RemovingTheLastRowHidesTheIconsDeletingAllLeavesThemShown) {
    WindowMain& w = open();
    Listbox& list = w.ListboxCutQ();
    w.ListboxCutQ_CellClick(list, 1, CutListColumn::Remove, 0, 0);
    EXPECT_EQ(column(list), (QStringList{"T/Hood", "T/Roof", "T/Long"}));
    EXPECT_TRUE(w.CanvasCutList().Visible());

    QTest::mouseClick(&w.CanvasDeleteAll(), Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_TRUE(w.CanvasCutList().Visible());
    EXPECT_TRUE(w.CanvasDeleteAll().Visible());
    EXPECT_TRUE(Module1::previewimage.isNull());
    EXPECT_TRUE(testUi().questions.empty()) << "deleting all asks nothing";
    // The cut-all icon over an empty list does nothing.
    QTest::mouseClick(&w.CanvasCutList(), Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_TRUE(testUi().questions.empty());
    EXPECT_TRUE(testUi().messages.isEmpty());

    w.AddTemplatetoCutQ(0);
    w.ListboxCutQ_CellClick(list, 0, CutListColumn::Remove, 0, 0);
    EXPECT_FALSE(w.CanvasCutList().Visible());
    EXPECT_FALSE(w.CanvasDeleteAll().Visible());
}

// Rows keep their key when the user drags them, so a run cuts in the order the list shows.
TEST_F(CutQueuePainting, TheRunFollowsTheOrderTheUserDraggedTheRowsInto) {
    WindowMain& w = open();
    Listbox& list = w.ListboxCutQ();
    while (list.RowCount() > 2)
        list.RemoveRowAt(list.RowCount() - 1);
    // Drag the second row onto the upper half of the first, as the user does.
    const std::unique_ptr<QMimeData> data(list.rowMimeData(1));
    const QPoint at = list.visualRect(list.model()->index(0, 1)).topLeft() + QPoint(5, 3);
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &enter);
    QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &drop);
    ASSERT_EQ(column(list), (QStringList{"T/Door", "T/Hood"}));

    CU::mycutter.reset(); // the run stops at its first row without a cutter: that row is the dragged one
    w.CanvasCutList_MouseUp(w.CanvasCutList(), 0, 0);
    EXPECT_EQ(testUi().messages, QStringList{"No Plotter Selected!"});
    EXPECT_EQ(list.SelectedRowIndex(), 0);
    EXPECT_EQ(w.LabelTemplateDescription().Text(), "Front Door Left");
}

} // namespace
