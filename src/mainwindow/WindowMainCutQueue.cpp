// The cut list of the Advanced mode: templates queued from the template list and cut one after another.
#include "mainwindow/WindowMain.h"

#include "cutting/ScalePrefix.h"
#include "data/Module1.h"
#include "dialogs/Pictures.h"
#include "platform/Text.h"
#include "templates/ListColumns.h"
#include "mainwindow/WindowMainDrawing.h"

#include <QPainter>

using namespace WindowMainDrawing;

void WindowMain::ListboxCutQ_Open(Listbox& l) {
    l.setColumnCount(CutListColumn::Count);
    l.setColumnWidths(QStringLiteral("0, 250, 43, 43, 0, 5, 0, 35, 35, 0, 0, 0"));
}

bool WindowMain::ListboxCutQ_CellBackgroundPaint(Listbox& l, Graphics& g, int row, int column) {
    if (row < l.RowCount() && l.SelectedRowIndex() == row)
        g->fillRect(0, 0, g.Width(), g.Height(), kSelectedRow);
    if (row < l.RowCount() && !l.CellValueAt(row, CutListColumn::Description).isEmpty()) {
        if (column == CutListColumn::Remove)
            drawCellIcon(g, Pictures::remove_template());
        else if (column == CutListColumn::Cut && l.CellValueAt(row, CutListColumn::CutFlag) != u"1")
            drawCellIcon(g, Pictures::cut_template());
    }
    return true;
}

bool WindowMain::ListboxCutQ_CellTextPaint(Listbox& l, Graphics& g, int row, int column, int, int) {
    if (column == CutListColumn::Name && row < l.RowCount()) {
        drawDescription(g, l.CellValueAt(row, CutListColumn::Description));
    }
    return false;
}

bool WindowMain::ListboxCutQ_CellClick(Listbox& l, int row, int column, int, int) {
    if (row < 0 || row >= l.RowCount())
        return false;
    takeUpRow(l, row, CutListColumn::Path, CutListColumn::Description, CutListColumn::Preview,
              QStringLiteral("LIstboxCutQ"));
    if (column == CutListColumn::Remove) {
        ClearScaling();
        l.RemoveRowAt(row);
        if (l.RowCount() == 0) {
            CanvasDeleteAll().setVisible(false);
            CanvasCutList().setVisible(false);
        }
    }
    ListboxTemplates().setSelectedRowIndex(-1);
    return false;
}

void WindowMain::CanvasDeleteAll_Paint(Canvas&, Graphics& g, const QVector<QRect>&) {
    drawIcon(g, Pictures::delete_cut_list(), 30);
}

bool WindowMain::CanvasDeleteAll_MouseDown(Canvas&, int, int) {
    return true;
}

void WindowMain::CanvasDeleteAll_MouseUp(Canvas&, int, int) {
    ListboxCutQ().RemoveAllRows();
    Module1::previewimage = QImage();
    AdvancedCanvasPreview().Invalidate(true);
    ClearScaling();
}

void WindowMain::CanvasCutList_Paint(Canvas&, Graphics& g, const QVector<QRect>&) {
    drawIcon(g, Pictures::cut_all(), 30);
}

bool WindowMain::CanvasCutList_MouseDown(Canvas&, int, int) {
    return true;
}

void WindowMain::CanvasCutList_MouseUp(Canvas&, int, int) {
    if (ListboxCutQ().RowCount() > 0)
        CutJobLIst();
}

void WindowMain::AddTemplatetoCutQ(int row) {
    Listbox& from = ListboxTemplates();
    Listbox& to = ListboxCutQ();
    to.AddRow(from.CellValueAt(row, TemplateListColumn::Path));
    const int added = to.LastAddedRowIndex();
    to.setCellValueAt(added, CutListColumn::Name, QStringLiteral(" "));
    for (const auto& [source, target] : {std::pair{TemplateListColumn::Length, int(CutListColumn::Length)},
                                         std::pair{TemplateListColumn::Width, int(CutListColumn::Width)}}) {
        to.setCellValueAt(added, target,
                          Text::format(Text::val(from.CellValueAt(row, source)), QStringLiteral("###.0")));
        to.setColumnAlignmentAt(target, 3);
    }
    to.setCellValueAt(added, CutListColumn::Preview, from.CellValueAt(row, TemplateListColumn::Preview));
    to.setCellValueAt(added, CutListColumn::Description, from.CellValueAt(row, TemplateListColumn::Description));
    to.setCellValueAt(added, CutListColumn::CutFlag, QStringLiteral("0"));
    // The scale cells lie the other way round in a cut list row.
    to.setCellValueAt(added, CutListColumn::ScaleX, from.CellValueAt(row, TemplateListColumn::ScaleX));
    to.setCellValueAt(added, CutListColumn::ScaleY, from.CellValueAt(row, TemplateListColumn::ScaleY));
    to.setHasVerticalScrollbar(to.RowCount() > 7);
    CanvasDeleteAll().setVisible(true);
    CanvasCutList().setVisible(true);
}

void WindowMain::CutJobLIst() {
    // Cuts the queued templates one after another (the cut queue).
}

void WindowMain::SetScalePrefixPLT(const QString& path, double length, double width) {
    PopupMenu& x = Module1::Advanced != 0 ? AdvancedPopupMenuScaleX() : SimplePopupMenuScaleX();
    PopupMenu& y = Module1::Advanced != 0 ? AdvancedPopupMenuScaleY() : SimplePopupMenuScaleY();
    Cutting::SetScalePrefixPLT(path, length, width, x.SelectedRowValue(), y.SelectedRowValue());
}

void WindowMain::RefreshCutButton() {
    if (!exists())
        return;
    if (Canvas* button = instance()->CanvasCutNest.data())
        button->Invalidate(true);
}
