/*
 * Moves rows that AppRows has prepared into popups and a list box. Each function takes a finished
 * result, puts its rows into the control and reports its messages in boxes, one after another. The
 * list filler instead rethrows the failure its result carries, once the usable rows are in.
 */
#include "data/windows/AppControls.h"

#include "data/AppRows.h"
#include "platform/Ui.h"
#include "platform/widgets/Listbox.h"
#include "platform/widgets/PopupMenu.h"

#include <QStringList>

namespace App {

namespace {

void show(const QStringList& messages) {
    for (const QString& m : messages)
        Ui::MsgBox(m);
}

} // namespace

void BuildPopupMenu(PopupMenu& menu, const QString& column, RowSet* rows) {
    const AppRows::PopupRows r = AppRows::fromColumn(rows, column);
    menu.AddAllRows(r.rows);
    show(r.messages);
}

void BuildPopupMenuSQLmatch(PopupMenu& menu, const QString& column, const QString& query, const QVariantList& values) {
    menu.RemoveAllRows();
    const AppRows::PopupRows r = AppRows::fromQuery(column, query, values);
    menu.AddAllRows(r.rows);
    show(r.messages);
}

void BuildPopupMenuYears(PopupMenu& menu, const QString& type) {
    const AppRows::PopupRows r = AppRows::years(type);
    // Messages are shown before the old years are removed, whereas the other two popup fillers
    // show theirs last.
    show(r.messages);
    menu.RemoveAllRows();
    menu.AddAllRows(r.rows);
}

void FormatListBoxJSON(Listbox& lb, const QString&, const QString& widths, const QString& json, int extra,
                       int rowHeight) {
    const AppRows::JsonRows r = AppRows::fromJsonArray(json.toUtf8(), extra);
    // Without a member count the list keeps its columns and rows untouched.
    if (r.memberCount) {
        const int k = *r.memberCount;
        // With k = 5 and extra = 2 this makes 6 columns, and the loop below aligns columns 2 and
        // 3.
        lb.setColumnCount(k + 2 * extra - 3);
        // Column 0 holds the first member (a path, an id) and is never shown, whatever the widths say.
        QStringList w = widths.split(u',');
        // Splitting gives at least one entry even for empty widths, so index 0 exists.
        w[0] = QStringLiteral("0");
        lb.setColumnWidths(w.join(u','));
        lb.setDefaultRowHeight(rowHeight);
        for (int j = 2; j < k + extra - 3; ++j)
            lb.setColumnAlignmentAt(j, 3);
        for (const QStringList& cells : r.rows) {
            lb.AddRow(cells.value(0));
            const int row = lb.LastAddedRowIndex();
            for (int j = 1; j < cells.size(); ++j)
                lb.setCellValueAt(row, j, cells[j]);
            if (lb.RowCount() > 16)
                lb.setHasVerticalScrollbar(true);
        }
        lb.Refresh();
    }
    if (r.failure)
        std::rethrow_exception(r.failure);
}

} // namespace App
