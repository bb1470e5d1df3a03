// The main window's scale corrections: the popups (switched off when the window opens), their guard, the
// markers, saving and deleting a template's scale through table Scale and the preferences, the Save and Reset
// buttons, the mode switch with its previews, a stored scale across a restart, and a scaled cut end to end.
#include "mainwindow/WindowMain.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "cutting/CutRecord.h"
#include "data/App.h"
#include "data/Module1.h"
#include "data/RORA.h"
#include "fakeservice/routes/DataApi.h"
#include "platform/Json.h"
#include "prefs/PrefsTestUtil.h"
#include "prefs/Preferences.h"
#include "scaling/ScaleStore.h"
#include "service/HTTP.h"
#include "support/FakeServiceFixture.h"
#include "support/windows/OfflineWindow.h"
#include "support/QtPrint.h"
#include "support/RecordingUi.h"
#include "support/ScaleTable.h"
#include "support/TestEnv.h"
#include "support/VirtualCutterQueue.h"
#include "templates/ListColumns.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using ScaleTable::listed;

using PrefsTest::fileJson;

// Row indexes of the scale steps in every scale popup.
constexpr int kPlus25 = 5, kPlus10 = 8, kNone = 10, kMinus10 = 12;

// A preview text as the template service sends it: a PNG in Base64 between its markers. The picture is the
// colour with a white outline well inside its edges.
QString previewText(const QColor& colour, QSize size = {400, 200}) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QPainter p(&picture);
    p.setPen(QPen(Qt::white, 4));
    p.drawRoundedRect(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2), 20, 20);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return "<B64>" + QString::fromLatin1(png.toBase64()) + "</B64>";
}

QStringList templateRow(const QString& path, const QString& description, const QString& x = {}, const QString& y = {}) {
    return {path, " ", "58.0", "6.0", previewText(Qt::darkBlue), "Cut", description, x, y};
}

// The width and length correction cells of a template row.
QStringList scaleCells(Listbox& templates, int row) {
    return {templates.CellValueAt(row, TemplateListColumn::ScaleX),
            templates.CellValueAt(row, TemplateListColumn::ScaleY)};
}

class ScalingWindow : public OfflineWindowFixture {
protected:
    // The window as it opens for a user, with a vehicle chosen and its template list filled.
    WindowMain& open() {
        WindowMain& w = windowWithTemplates(rows, 32);
        Module1::currentValue = {"Tint", "2019", "Ford", "FF150", "", ""}; // after the window's start, which clears it
        return w;
    }

    std::vector<QStringList> rows = {templateRow("FF150_T_Windshield", "Windshield Strip"),
                                     templateRow("FF150_T_Rear", "Rear Window"),
                                     templateRow("FF150_T_RearSlider", "Rear Slider")};

    static QString cell(Listbox& l, int row, int column) { return l.CellValueAt(row, column); }
    static QStringList markersShown(WindowMain& w) {
        QStringList shown;
        for (Control* c : std::initializer_list<Control*>{&w.LabelScaling(), &w.RectangleScale1(), &w.RectangleScale2(),
                                                          &w.SimpleRectangleScale3(), &w.SimpleRectangleScale4(),
                                                          &w.AdvancedRectangleScale3(), &w.AdvancedRectangleScale4()})
            if (c->Visible())
                shown << c->Name();
        return shown;
    }
};

} // namespace

TEST_F(ScalingWindow, OpensWithTheScaleControlsSwitchedOffOnBothPages) {
    WindowMain& w = open();
    const QStringList steps = {".50",  ".45",  ".40",  ".35",  ".30",  ".25",  ".20",  ".15",  ".10",  ".05", "",
                               "-.05", "-.10", "-.15", "-.20", "-.25", "-.30", "-.35", "-.40", "-.45", "-.50"};
    for (PopupMenu* p : {&w.SimplePopupMenuScaleX(), &w.SimplePopupMenuScaleY(), &w.AdvancedPopupMenuScaleX(),
                         &w.AdvancedPopupMenuScaleY()}) {
        SCOPED_TRACE(p->Name().toStdString());
        QStringList offered;
        for (int i = 0; i < p->RowCount(); ++i)
            offered << p->RowValueAt(i);
        EXPECT_EQ(offered, steps);
        EXPECT_EQ(p->SelectedRowIndex(), -1);
        EXPECT_FALSE(p->Visible());
        EXPECT_FALSE(p->Enabled());
    }
    for (Label* l : {&w.SimpleLabelPreviewLength(), &w.SimpleLabelPreviewWidth(), &w.AdvancedLabelPreviewLength(),
                     &w.AdvancedLabelPreviewWidth()})
        EXPECT_FALSE(l->Visible()) << l->Name().toStdString();
    for (PushButton* b :
         {&w.SimpleSaveScaling(), &w.SimpleResetScaling(), &w.AdvancedSaveScaling(), &w.AdvancedResetScaling()})
        EXPECT_FALSE(b->Visible()) << b->Name().toStdString();
    EXPECT_TRUE(markersShown(w).isEmpty());
    EXPECT_TRUE(Module1::buildPointer.isEmpty());
    w.ShowAdvancedSimple("Simple");
    EXPECT_FALSE(w.AdvancedPopupMenuScaleX().isVisible());
    EXPECT_FALSE(w.AdvancedLabelPreviewLength().isVisible());
}

// A popup's new value goes into its axis's cell of the selected row, as long as a vehicle is chosen, the guard
// does not name the popup, and exactly one list has a selected row (the Simple popups write template rows only).
TEST_F(ScalingWindow, APopupChangeWritesItsCellOfTheSelectedRow) {
    WindowMain& w = open();
    Listbox& templates = w.ListboxTemplates();
    Listbox& queue = w.ListboxCutQ();
    w.ShowAdvancedSimple("Simple");
    w.AddTemplatetoCutQ(1);

    templates.setSelectedRowIndex(0);
    w.AdvancedPopupMenuScaleX().setSelectedRowIndex(kPlus25);
    EXPECT_EQ(scaleCells(templates, 0), (QStringList{".25", ""}));
    EXPECT_EQ(cell(queue, 0, CutListColumn::ScaleX), "") << "the queue is untouched";

    templates.setSelectedRowIndex(-1);
    queue.setSelectedRowIndex(0);
    w.AdvancedPopupMenuScaleY().setSelectedRowIndex(kMinus10);
    EXPECT_EQ(cell(queue, 0, CutListColumn::ScaleY), "-.10");
    EXPECT_EQ(cell(queue, 0, CutListColumn::ScaleX), "");
    EXPECT_EQ(cell(queue, 0, CutListColumn::Description), "Rear Window");

    templates.setSelectedRowIndex(2); // both lists: no target
    w.AdvancedPopupMenuScaleY().setSelectedRowIndex(kPlus10);
    EXPECT_EQ(scaleCells(templates, 2), (QStringList{"", ""}));
    EXPECT_EQ(cell(queue, 0, CutListColumn::ScaleY), "-.10");

    queue.setSelectedRowIndex(-1);
    Module1::buildPointer = "AdvancedPopupMenuScaleX"; // code resetting that popup
    w.AdvancedPopupMenuScaleX().setSelectedRowIndex(kPlus10);
    w.AdvancedPopupMenuScaleY().setSelectedRowIndex(kMinus10);
    EXPECT_EQ(scaleCells(templates, 2), (QStringList{"", "-.10"}));
    Module1::buildPointer.clear();

    Module1::currentValue[3].clear(); // no vehicle model chosen
    w.AdvancedPopupMenuScaleX().setSelectedRowIndex(kMinus10);
    EXPECT_EQ(scaleCells(templates, 2), (QStringList{"", "-.10"}));
    Module1::currentValue[3] = "FF150";

    // The Simple popups write the template row only, even with a queued row selected as well.
    w.ShowAdvancedSimple("Advanced");
    queue.setSelectedRowIndex(0);
    templates.setSelectedRowIndex(1);
    w.SimplePopupMenuScaleX().setSelectedRowIndex(kPlus10);
    w.SimplePopupMenuScaleY().setSelectedRowIndex(kMinus10);
    EXPECT_EQ(scaleCells(templates, 1), (QStringList{".10", "-.10"}));
    EXPECT_EQ(cell(queue, 0, CutListColumn::ScaleY), "-.10");
    EXPECT_EQ(cell(queue, 0, CutListColumn::ScaleX), "");
}

TEST_F(ScalingWindow, ChoosingNoCorrectionOnBothPopupsClearsTheScaleDisplay) {
    WindowMain& w = open();
    Listbox& templates = w.ListboxTemplates();
    templates.setSelectedRowIndex(0);
    w.SimplePopupMenuScaleY().setSelectedRowIndex(kPlus10);
    w.EnableScaling();
    ASSERT_FALSE(markersShown(w).isEmpty());

    w.SimplePopupMenuScaleY().setSelectedRowIndex(kNone); // the empty row
    EXPECT_EQ(scaleCells(templates, 0), (QStringList{"", ""}));
    EXPECT_TRUE(markersShown(w).isEmpty());
    EXPECT_EQ(w.SimplePopupMenuScaleY().SelectedRowIndex(), -1) << "reset by the clearing";

    // Nothing selected, but a current template: no cell is written, the display is cleared.
    templates.setSelectedRowIndex(-1);
    Module1::currentPath = "FF150_T_Rear";
    w.SimplePopupMenuScaleX().setSelectedRowIndex(kPlus10);
    for (int row = 0; row < templates.RowCount(); ++row)
        EXPECT_EQ(scaleCells(templates, row), (QStringList{"", ""}));
}

TEST_F(ScalingWindow, ClearingResetsTheCurrentModesPopupsUnderTheGuard) {
    WindowMain& w = open();
    Listbox& templates = w.ListboxTemplates();
    w.SimplePopupMenuScaleY().setSelectedRowIndex(kPlus10);
    w.AdvancedPopupMenuScaleX().setSelectedRowIndex(kPlus25);
    Module1::buildPointer = "someone else's";

    w.ClearScaling(); // no selected row in either list: nothing changes
    EXPECT_EQ(w.SimplePopupMenuScaleY().SelectedRowIndex(), kPlus10);
    EXPECT_EQ(Module1::buildPointer, "someone else's");

    Module1::buildPointer.clear();
    templates.setSelectedRowIndex(0);
    templates.setCellValueAt(0, TemplateListColumn::ScaleY, ".10");
    w.EnableScaling();
    w.ClearScaling();
    EXPECT_EQ(w.SimplePopupMenuScaleX().SelectedRowIndex(), -1);
    EXPECT_EQ(w.SimplePopupMenuScaleY().SelectedRowIndex(), -1);
    EXPECT_EQ(scaleCells(templates, 0), (QStringList{"", ".10"})) << "the guarded change left the row alone";
    EXPECT_TRUE(Module1::buildPointer.isEmpty());
    EXPECT_EQ(w.AdvancedPopupMenuScaleX().SelectedRowIndex(), kPlus25) << "the other mode's popups are kept";
    EXPECT_TRUE(markersShown(w).isEmpty());

    // The other page's markers are left as they are.
    w.AdvancedRectangleScale3().setVisible(true);
    w.ClearScaling();
    EXPECT_EQ(markersShown(w), QStringList{"AdvancedRectangleScale3"});
}

TEST_F(ScalingWindow, MarkersShowAndResetFollowsTheStoredScale) {
    WindowMain& w = open();
    Listbox& templates = w.ListboxTemplates();
    w.EnableScaling(); // no selected row: the markers all the same, no Reset
    EXPECT_EQ(markersShown(w), (QStringList{"LabelScaling", "RectangleScale1", "RectangleScale2",
                                            "SimpleRectangleScale3", "SimpleRectangleScale4"}));
    EXPECT_FALSE(w.SimpleResetScaling().Visible());

    Module1::ScaledPaths = {Scale{0, "", "ff150_t_rear", "", ".10", ""}}; // width only, other letter case
    templates.setSelectedRowIndex(0);
    w.EnableScaling();
    EXPECT_FALSE(w.SimpleResetScaling().Visible());
    templates.setSelectedRowIndex(1);
    w.EnableScaling();
    EXPECT_TRUE(w.SimpleResetScaling().Visible());

    w.ShowAdvancedSimple("Simple");
    w.AddTemplatetoCutQ(1);
    w.ListboxCutQ().setSelectedRowIndex(0);
    w.EnableScaling();
    EXPECT_TRUE(w.AdvancedResetScaling().Visible());
    EXPECT_TRUE(w.AdvancedRectangleScale4().Visible());
}

TEST_F(ScalingWindow, IsScaledLooksAtTheSelectedRowThenAtThePopups) {
    WindowMain& w = open();
    Listbox& templates = w.ListboxTemplates();
    Listbox& queue = w.ListboxCutQ();
    EXPECT_FALSE(w.IsScaled());
    w.SimplePopupMenuScaleX().setSelectedRowIndex(kNone);
    EXPECT_FALSE(w.IsScaled()) << "the empty row is no correction";
    w.SimplePopupMenuScaleX().setSelectedRowIndex(kPlus10);
    EXPECT_TRUE(w.IsScaled());
    w.SimplePopupMenuScaleX().setSelectedRowIndex(-1);

    templates.setCellValueAt(0, TemplateListColumn::ScaleY, ".05");
    templates.setSelectedRowIndex(0);
    EXPECT_TRUE(w.IsScaled());
    templates.setSelectedRowIndex(1);
    EXPECT_FALSE(w.IsScaled());

    w.ShowAdvancedSimple("Simple");
    w.AddTemplatetoCutQ(2);
    queue.setCellValueAt(0, CutListColumn::ScaleY, ".05");
    queue.setSelectedRowIndex(0);
    EXPECT_FALSE(w.IsScaled()) << "a selected template row hides the queue";
    templates.setSelectedRowIndex(-1);
    EXPECT_TRUE(w.IsScaled());
}

// Saving stores the current mode's popups for the selected template in table Scale, the list and the
// preferences, and shows them in the template rows of that path.
TEST_F(ScalingWindow, SavingStoresTheScaleEverywhere) {
    WindowMain& w = open();
    Listbox& templates = w.ListboxTemplates();
    templates.setSelectedRowIndex(1);
    w.SimplePopupMenuScaleX().setSelectedRowIndex(kPlus10);
    w.SimpleSaveScaling().setVisible(true);
    w.AdvancedSaveScaling().setVisible(true);

    w.SimpleSaveScaling().Action(w.SimpleSaveScaling());

    EXPECT_EQ(listed(), QStringList{"FF150_T_Rear=.10/"});
    EXPECT_EQ(scaleCells(templates, 1), (QStringList{".10", ""}));
    EXPECT_EQ(ScaleTable::rows(), QStringList{"FF150_T_Rear=.10/"});
    EXPECT_EQ(fileJson()["Scaling"], Json::parse(R"({"FF150_T_Rear":{"X":".10","Y":""}})"));
    EXPECT_FALSE(w.SimpleSaveScaling().Visible());
    EXPECT_FALSE(w.AdvancedSaveScaling().Visible());
    EXPECT_TRUE(w.SimpleResetScaling().Visible());
    EXPECT_FALSE(w.AdvancedResetScaling().Visible());

    // New values replace the stored ones.
    w.SimplePopupMenuScaleY().setSelectedRowIndex(kMinus10);
    w.SaveScale();
    EXPECT_EQ(ScaleTable::rows(), QStringList{"FF150_T_Rear=.10/-.10"});
    EXPECT_EQ(listed(), QStringList{"FF150_T_Rear=.10/-.10"});
    EXPECT_EQ(fileJson()["Scaling"], Json::parse(R"({"FF150_T_Rear":{"X":".10","Y":"-.10"}})"));
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join('|').toStdString();
}

TEST_F(ScalingWindow, SavingNoCorrectionRemovesAStoredScaleAndStoresNothingNew) {
    ScaleTable::addRow("FF150_T_Rear", ".10", ".25"); // both corrections
    ScaleTable::addRow("FF150_T_RearSlider", ".05", "");
    WindowMain& w = open();
    Listbox& templates = w.ListboxTemplates();
    Module1::UTL_WritePrefs(); // the list from the table
    templates.setCellValueAt(1, TemplateListColumn::ScaleX, ".10");

    templates.setSelectedRowIndex(1);
    w.SaveScale(); // both popups empty
    EXPECT_EQ(ScaleTable::rows(), QStringList{"FF150_T_RearSlider=.05/"});
    EXPECT_EQ(listed(), QStringList{"FF150_T_RearSlider=.05/"});
    EXPECT_EQ(fileJson()["Scaling"], Json::parse(R"({"FF150_T_RearSlider":{"X":".05","Y":""}})"));
    EXPECT_EQ(scaleCells(templates, 1), (QStringList{"", ""}));
    EXPECT_FALSE(w.SimpleResetScaling().Visible());

    templates.setSelectedRowIndex(0); // no stored scale, no values: nothing is stored
    w.SaveScale();
    EXPECT_EQ(ScaleTable::rows(), QStringList{"FF150_T_RearSlider=.05/"});
    EXPECT_EQ(listed(), QStringList{"FF150_T_RearSlider=.05/"});
    EXPECT_FALSE(w.SimpleResetScaling().Visible());
}

// Without a selected row there is no template: nothing is stored (no row with an empty path) and nothing is
// deleted (the empty path would match every stored scale).
TEST_F(ScalingWindow, AnEmptyPathNeitherStoresNorDeletes) {
    ScaleTable::addRow("FF150_T_Rear", ".10", "");
    ScaleTable::addRow("FF150_T_RearSlider", "", ".05");
    WindowMain& w = open();
    Module1::UTL_WritePrefs();
    const QByteArray before = PrefsTest::readBytes(PrefsTest::prefsFile());

    w.SimplePopupMenuScaleX().setSelectedRowIndex(kPlus10);
    w.SaveScale();
    w.SimplePopupMenuScaleX().setSelectedRowIndex(-1);
    w.SaveScale();
    w.DeleteScale("");
    w.SimpleResetScaling().Action(w.SimpleResetScaling());
    w.AdvancedResetScaling().Action(w.AdvancedResetScaling());

    EXPECT_EQ(ScaleTable::rows(), (QStringList{"FF150_T_Rear=.10/", "FF150_T_RearSlider=/.05"}));
    EXPECT_EQ(listed(), (QStringList{"FF150_T_Rear=.10/", "FF150_T_RearSlider=/.05"}));
    EXPECT_EQ(PrefsTest::readBytes(PrefsTest::prefsFile()), before);
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST_F(ScalingWindow, DeletingRemovesThatTemplatesScaleOnly) {
    ScaleTable::addRow("FF150_T_Rear", ".10", "-.05");
    ScaleTable::addRow("FF150_T_RearSlider", ".05", "");
    WindowMain& w = open();
    Listbox& templates = w.ListboxTemplates();
    Listbox& queue = w.ListboxCutQ();
    Module1::UTL_WritePrefs();
    templates.setCellValueAt(1, TemplateListColumn::ScaleX, ".10");
    templates.setCellValueAt(1, TemplateListColumn::ScaleY, "-.05");
    templates.setCellValueAt(2, TemplateListColumn::ScaleX, ".05");
    w.ShowAdvancedSimple("Simple");
    w.AddTemplatetoCutQ(1);
    w.AddTemplatetoCutQ(2);
    queue.setSelectedRowIndex(1);
    templates.setSelectedRowIndex(-1);
    w.AdvancedPopupMenuScaleX().setSelectedRowIndex(kPlus10); // writes queue row 1
    queue.setSelectedRowIndex(0);
    w.AdvancedPopupMenuScaleY().setSelectedRowIndex(kMinus10); // writes queue row 0
    w.AdvancedSaveScaling().setVisible(true);
    w.AdvancedResetScaling().setVisible(true);

    w.DeleteScale("FF150_T_Rear");

    EXPECT_EQ(ScaleTable::rows(), QStringList{"FF150_T_RearSlider=.05/"});
    EXPECT_EQ(listed(), QStringList{"FF150_T_RearSlider=.05/"});
    EXPECT_EQ(fileJson()["Scaling"], Json::parse(R"({"FF150_T_RearSlider":{"X":".05","Y":""}})"));
    EXPECT_EQ(w.AdvancedPopupMenuScaleX().SelectedRowIndex(), -1);
    EXPECT_EQ(w.AdvancedPopupMenuScaleY().SelectedRowIndex(), -1);
    EXPECT_FALSE(w.AdvancedSaveScaling().Visible());
    EXPECT_FALSE(w.AdvancedResetScaling().Visible());
    EXPECT_EQ(scaleCells(templates, 1), (QStringList{"", ""}));
    EXPECT_EQ(scaleCells(templates, 2), (QStringList{".05", ""}));
    EXPECT_EQ(cell(queue, 0, CutListColumn::ScaleY), "");
    EXPECT_EQ(cell(queue, 0, CutListColumn::ScaleX), "");
    EXPECT_EQ(cell(queue, 1, CutListColumn::ScaleX), ".10") << "another template's queued row";
    EXPECT_TRUE(testUi().logLines.isEmpty());

    // A path the list does not hold: logged, popups and buttons left alone.
    w.AdvancedPopupMenuScaleX().setSelectedRowIndex(kPlus25);
    w.DeleteScale("FF150_T_Rear");
    EXPECT_EQ(testUi().logLines, QStringList{"Delete unsuccessful"});
    EXPECT_EQ(w.AdvancedPopupMenuScaleX().SelectedRowIndex(), kPlus25);
}

// A table that refuses the delete: the window says why, once, in the database's words.
TEST_F(ScalingWindow, AFailedDeleteIsShownOnce) {
    ScaleTable::addRow("FF150_T_Rear", ".10", "-.05");
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("CREATE TRIGGER keep BEFORE DELETE ON Scale BEGIN SELECT RAISE(ABORT, 'kept'); END");
    WindowMain& w = open();
    w.DeleteScale("FF150_T_Rear");
    EXPECT_EQ(testUi().messages, QStringList{"Databae Error: kept"});
    EXPECT_EQ(ScaleTable::rows(), QStringList{"FF150_T_Rear=.10/-.05"});
}

TEST_F(ScalingWindow, ResetButtonsDeleteTheSelectedTemplatesScale) {
    ScaleTable::addRow("FF150_T_Windshield", ".10", "");
    ScaleTable::addRow("FF150_T_Rear", ".10", "");
    ScaleTable::addRow("FF150_T_RearSlider", ".10", "");
    WindowMain& w = open();
    Listbox& templates = w.ListboxTemplates();
    Listbox& queue = w.ListboxCutQ();
    Module1::UTL_WritePrefs();
    w.ShowAdvancedSimple("Simple");
    w.AddTemplatetoCutQ(2);
    PushButton& reset = w.AdvancedResetScaling();
    const auto markersUp = [&] {
        w.LabelScaling().setVisible(true);
        reset.setVisible(true);
    };

    // Both lists selected: the template row's path; the display is not cleared.
    templates.setSelectedRowIndex(0);
    queue.setSelectedRowIndex(0);
    markersUp();
    reset.Action(reset);
    EXPECT_EQ(listed(), (QStringList{"FF150_T_Rear=.10/", "FF150_T_RearSlider=.10/"}));
    EXPECT_TRUE(w.LabelScaling().Visible());
    EXPECT_FALSE(reset.Visible());

    // Only the queued row.
    templates.setSelectedRowIndex(-1);
    markersUp();
    reset.Action(reset);
    EXPECT_EQ(listed(), QStringList{"FF150_T_Rear=.10/"});
    EXPECT_TRUE(w.LabelScaling().Visible());

    // Only a template row: the display is cleared.
    queue.setSelectedRowIndex(-1);
    templates.setSelectedRowIndex(1);
    markersUp();
    reset.Action(reset);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(w.LabelScaling().Visible());
    EXPECT_TRUE(ScaleTable::rows().isEmpty());
    EXPECT_FALSE(fileJson().contains("Scaling")) << "no stored scale left";

    // A popup still holding a value after the delete offers Save again.
    w.AdvancedPopupMenuScaleY().setSelectedRowIndex(kMinus10);
    queue.setSelectedRowIndex(0);
    reset.Action(reset);
    EXPECT_TRUE(w.AdvancedSaveScaling().Visible());
    EXPECT_FALSE(reset.Visible());

    // Simple Reset without a template row does nothing; with one it deletes and clears.
    ScaleTable::addRow("FF150_T_Rear", "", ".25");
    Module1::UTL_WritePrefs();
    w.ShowAdvancedSimple("Advanced");
    templates.setSelectedRowIndex(-1);
    w.SimpleResetScaling().Action(w.SimpleResetScaling());
    EXPECT_EQ(listed(), QStringList{"FF150_T_Rear=/.25"});
    templates.setSelectedRowIndex(1);
    markersUp();
    w.SimpleResetScaling().Action(w.SimpleResetScaling());
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(w.LabelScaling().Visible());
}

TEST_F(ScalingWindow, ModeSwitchGoesByTheWordOfTheModeBeingLeft) {
    WindowMain& w = open();
    struct Case {
        QString word;
        int advanced;
    };
    for (const Case& c : {Case{"Advanced", 0}, Case{"Simple", 1}, Case{"", 1}, Case{"other", 1}, Case{"advanced", 0},
                          Case{"Simple", 1}, Case{"Simple", 1}}) {
        SCOPED_TRACE(c.word.toStdString());
        w.ShowAdvancedSimple(c.word);
        EXPECT_EQ(Module1::Advanced, c.advanced);
        EXPECT_EQ(Module1::setting, c.advanced ? "Advanced" : "Simple");
        EXPECT_EQ(w.SimpleAdvancedPagePanel().SelectedPanelIndex(), c.advanced);
        EXPECT_EQ(w.LabelCut().Visible(), c.advanced == 0);
    }
}

// The switch shows the selected row's preview on the new page; a popup of the new mode that holds a value keeps
// the scale display.
TEST_F(ScalingWindow, ModeSwitchShowsThePreviewOfTheSelectedRow) {
    rows[0][TemplateListColumn::Preview] = previewText(Qt::red, {100, 50});
    rows[1][TemplateListColumn::Preview] = previewText(Qt::green, {800, 600});
    WindowMain& w = open();
    Listbox& templates = w.ListboxTemplates();
    Listbox& queue = w.ListboxCutQ();
    const auto previewAt = [](Canvas& c, QPoint p) { return c.grab().toImage().pixelColor(p); };

    templates.setSelectedRowIndex(0);
    w.ShowAdvancedSimple("Simple"); // to Advanced: 100 x 50 at its natural size, at (135, 60)
    EXPECT_EQ(previewAt(w.AdvancedCanvasPreview(), {137, 62}), QColor(Qt::red));
    EXPECT_TRUE(Module1::previewimage.isNull());

    w.AddTemplatetoCutQ(1);
    templates.setSelectedRowIndex(-1);
    queue.setSelectedRowIndex(0);
    w.ShowAdvancedSimple("Simple"); // the queued row's: 800 x 600 drawn 226 x 170 at (72, 0)
    EXPECT_EQ(previewAt(w.AdvancedCanvasPreview(), {75, 3}), QColor(Qt::green));

    w.ShowAdvancedSimple("Advanced"); // to Simple with only a queued row: no preview asked for
    EXPECT_TRUE(Module1::previewimage.isNull());

    templates.setSelectedRowIndex(1);
    w.EnableScaling();
    w.SimplePopupMenuScaleX().setSelectedRowIndex(kPlus25);
    w.LabelScaling().setVisible(true);
    w.ShowAdvancedSimple("Advanced");
    EXPECT_TRUE(w.LabelScaling().Visible()) << "a value in the new mode's popup keeps the display";
    w.SimplePopupMenuScaleX().setSelectedRowIndex(-1);
    w.ShowAdvancedSimple("Advanced");
    EXPECT_FALSE(w.LabelScaling().Visible());
}

TEST_F(ScalingWindow, StoredModeOpensTheWindowOnItsPage) {
    PrefsTest::writeBytes(PrefsTest::prefsFile(), R"({"PREF_Advanced":"Advanced"})");
    WindowMain& w = open();
    EXPECT_EQ(Module1::Advanced, 1);
    EXPECT_EQ(w.SimpleAdvancedPagePanel().SelectedPanelIndex(), 1);
    EXPECT_FALSE(w.LabelCut().Visible());
}

// A scale saved in one run is there in the next: in the preferences, in table Scale and in memory. The
// preferences win when the two differ at start-up; they bring back a database made anew, and a database out of
// reach at start-up does not lose them either.
TEST_F(ScalingWindow, AStoredScaleSurvivesARestart) {
    const auto restart = [this]() -> WindowMain& {
        delete WindowMain::instance();
        App::db.reset();
        Module1::ScaledPaths.clear();
        return open();
    };
    {
        WindowMain& w = open();
        w.ListboxTemplates().setSelectedRowIndex(1);
        w.SimplePopupMenuScaleX().setSelectedRowIndex(kMinus10);
        w.SimplePopupMenuScaleY().setSelectedRowIndex(kPlus25);
        w.SimpleSaveScaling().Action(w.SimpleSaveScaling());
        Module1::UTL_WritePrefs(); // as at quit
    }
    restart();
    EXPECT_EQ(listed(), QStringList{"FF150_T_Rear=-.10/.25"});
    EXPECT_EQ(ScaleTable::rows(), QStringList{"FF150_T_Rear=-.10/.25"});

    // The table made anew: the preferences bring the scale back.
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("DELETE FROM Scale");
    restart();
    EXPECT_EQ(ScaleTable::rows(), QStringList{"FF150_T_Rear=-.10/.25"});

    // A table that differs from the preferences: the preferences win.
    ScaleTable::addRow("FF150_T_Windshield", ".05", "");
    restart();
    EXPECT_EQ(ScaleTable::rows(), QStringList{"FF150_T_Rear=-.10/.25"});

    // The database out of reach for a whole run: every preferences write keeps the scale.
    App::db.reset();
    const QString dbFile = QDir(RORA::AppSupport()).filePath(App::dn());
    ASSERT_TRUE(QFile::rename(dbFile, dbFile + ".away"));
    restart();
    Module1::UTL_WritePrefs();
    EXPECT_EQ(fileJson()["Scaling"], Json::parse(R"({"FF150_T_Rear":{"X":"-.10","Y":".25"}})"));
    EXPECT_EQ(listed(), QStringList{"FF150_T_Rear=-.10/.25"});
}

namespace {

// The Simple page's cut of a scaled template, through the stand-in Data API and a real queue of the private
// scheduler whose device is the virtual cutter.
class ScaledCut : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        ASSERT_TRUE(App::dbCheck());
        App::db.reset();
        HTTP::CreateConnections();
    }

    VirtualCutterQueue cutter;
};

} // namespace

TEST_F(ScaledCut, TheCutterGetsTheScalePrefixOfTheSimplePopups) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();

    WindowMain& w = *WindowMain::instance();
    Module1::currentValue = {"Tint", "2019", "Ford", "FF150", "", ""};
    Listbox& templates = w.ListboxTemplates();
    templates.setColumnCount(TemplateListColumn::Count);
    templates.AddRow(templateRow("FF150_T_Windshield", "Windshield Strip"));
    templates.CellClick(templates, 0, TemplateListColumn::Name, 5, 5); // takes the template up
    // The popups are switched off in the window; code still sets them as a user would have.
    w.SimplePopupMenuScaleX().setSelectedRowIndex(kMinus10); // width 6.0: 5.9 / 6 = 0.983
    w.SimplePopupMenuScaleY().setSelectedRowIndex(kPlus25);  // length 58.0: 58.25 / 58 = 1.004
    EXPECT_EQ(scaleCells(templates, 0), (QStringList{"-.10", ".25"}));

    templates.CellClick(templates, 0, TemplateListColumn::Cut, 5, 5);

    const QString hpgl = sampleFF150PlotterData("FF150_T_Windshield");
    ASSERT_TRUE(hpgl.startsWith("IN;")) << hpgl.toStdString();
    EXPECT_EQ(cutter.nextCut(QStringLiteral("window-scaled-cut")),
              (QStringLiteral("IN;IP,0,0SC0,1.004,0,0.983,2;") + hpgl.mid(3) + u'\n').toUtf8());
    const auto records = service().state<FakeService::DataApiState>().records("CutREST");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fieldData["Scale_X"], "-.10");
    EXPECT_EQ(records[0].fieldData["Scale_Y"], ".25");
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join('|').toStdString();
}

// The Advanced page: a queued row that carries a correction is cut with the prefix of the Advanced popups, by its
// own cut icon and in a run through the list; a queued row without one goes as it is.
TEST_F(ScaledCut, AQueuedScaledRowGetsTheScalePrefixOfTheAdvancedPopups) {
    SKIP_WITHOUT_CUPS();
    ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();

    WindowMain& w = *WindowMain::instance();
    Module1::currentValue = {"Tint", "2019", "Ford", "FF150", "", ""};
    Listbox& templates = w.ListboxTemplates();
    Listbox& queue = w.ListboxCutQ();
    templates.setColumnCount(TemplateListColumn::Count);
    templates.AddRow(templateRow("FF150_T_Windshield", "Windshield Strip", "-.10", ".25"));
    QStringList slider = templateRow("FF150_T_RearSlider", "Rear Slider");
    slider[TemplateListColumn::Length] = "52.0";
    slider[TemplateListColumn::Width] = "18.0";
    templates.AddRow(slider);
    w.ShowAdvancedSimple("Simple");
    w.AddTemplatetoCutQ(0);
    w.AddTemplatetoCutQ(1);
    ASSERT_EQ(queue.CellValueAt(0, CutListColumn::ScaleX), "-.10");
    ASSERT_EQ(queue.CellValueAt(0, CutListColumn::ScaleY), ".25");
    // The popups are switched off in the window; code still sets them as a user would have.
    w.AdvancedPopupMenuScaleX().setSelectedRowIndex(kMinus10); // width 6.0: 5.9 / 6 = 0.983
    w.AdvancedPopupMenuScaleY().setSelectedRowIndex(kPlus25);  // length 58.0: 58.25 / 58 = 1.004
    const QString windshield = sampleFF150PlotterData("FF150_T_Windshield");
    const QString rearSlider = sampleFF150PlotterData("FF150_T_RearSlider");
    ASSERT_TRUE(windshield.startsWith("IN;") && rearSlider.startsWith("IN;"));
    const QByteArray scaledWindshield =
        (QStringLiteral("IN;IP,0,0SC0,1.004,0,0.983,2;") + windshield.mid(3) + u'\n').toUtf8();

    testUi().defaultAnswer = Ui::Answer::Action; // every row's confirmation
    w.CanvasCutList_MouseUp(w.CanvasCutList(), 0, 0);
    EXPECT_EQ(cutter.nextCut(QStringLiteral("queue-scaled-cut")), scaledWindshield);
    EXPECT_EQ(cutter.nextCut(QStringLiteral("queue-unscaled-cut")), (rearSlider + u'\n').toUtf8());

    // The scaled row once more from its own cut icon.
    queue.setCellValueAt(0, CutListColumn::CutFlag, "0");
    queue.CellClick(queue, 0, CutListColumn::Cut, 5, 5);
    EXPECT_EQ(cutter.nextCut(QStringLiteral("queue-scaled-single-cut")), scaledWindshield);
    EXPECT_EQ(cutter.jobCount(), 3);
    const auto records = service().state<FakeService::DataApiState>().records("CutREST");
    ASSERT_EQ(records.size(), 3u);
    for (const auto& r : records) {
        EXPECT_EQ(r.fieldData.at("Scale_X"), "-.10");
        EXPECT_EQ(r.fieldData.at("Scale_Y"), ".25");
    }
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join('|').toStdString();
}

// Both pages with a template row that carries a correction (written by the popups, as code still can), as the
// user sees them: the scale controls switched off. Then once more with the controls shown, to look at where
// they sit.
TEST_F(ScalingWindow, RendersBothPagesWithAScaledRow) {
    rows[1][TemplateListColumn::Preview] = previewText(Qt::darkBlue, {600, 260});
    WindowMain& w = open();
    Listbox& templates = w.ListboxTemplates();
    templates.setSelectedRowIndex(1);
    w.SimplePopupMenuScaleX().setSelectedRowIndex(kMinus10);
    w.SimplePopupMenuScaleY().setSelectedRowIndex(kPlus25);
    EXPECT_EQ(scaleCells(templates, 1), (QStringList{"-.10", ".25"}));
    w.ShowPreview(templates.CellValueAt(1, TemplateListColumn::Preview));
    w.LabelTemplateDescription().setText("Rear Window");
    TestEnv::renderToPng(&w, "WindowMain_scaling_simple");

    w.ShowAdvancedSimple("Simple");
    w.AddTemplatetoCutQ(0);
    w.AddTemplatetoCutQ(1);
    EXPECT_EQ(cell(w.ListboxCutQ(), 1, CutListColumn::ScaleX), "-.10");
    EXPECT_EQ(cell(w.ListboxCutQ(), 1, CutListColumn::ScaleY), ".25");
    TestEnv::renderToPng(&w, "WindowMain_scaling_advanced");

    for (PopupMenu* p : {&w.AdvancedPopupMenuScaleX(), &w.AdvancedPopupMenuScaleY()}) {
        p->setVisible(true);
        p->setEnabled(true);
    }
    w.AdvancedLabelPreviewLength().setVisible(true);
    w.AdvancedLabelPreviewWidth().setVisible(true);
    w.AdvancedPopupMenuScaleX().setSelectedRowIndex(kMinus10);
    w.AdvancedSaveScaling().setVisible(true);
    w.EnableScaling();
    TestEnv::renderToPng(&w, "WindowMain_scaling_advanced_controls_shown");
    w.ShowAdvancedSimple("Advanced");
    for (PopupMenu* p : {&w.SimplePopupMenuScaleX(), &w.SimplePopupMenuScaleY()}) {
        p->setVisible(true);
        p->setEnabled(true);
    }
    w.SimpleLabelPreviewLength().setVisible(true);
    w.SimpleLabelPreviewWidth().setVisible(true);
    w.SimpleSaveScaling().setVisible(true);
    w.EnableScaling();
    TestEnv::renderToPng(&w, "WindowMain_scaling_simple_controls_shown");
}
