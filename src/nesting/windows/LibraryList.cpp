#include "nesting/windows/LibraryList.h"

#include "geometry/Object2D.h"
#include "platform/widgets/Listbox.h"
#include "templates/CompareLbRows.h"
#include "templates/TemplateLibrary.h"

namespace PLTUtilities {

void LBFind(Listbox& lb, const QString& search, int) {
    lb.setColumnCount(7);
    lb.setColumnWidths(QStringLiteral("0, 210, 35, 35, 0, 60, 0"));
    lb.setColumnAlignmentAt(2, 3);
    lb.setColumnAlignmentAt(3, 3);
    for (const LibraryListRow& row : LibraryListRows(search)) {
        lb.AddRow(row.cells);
        // The tag is the library row's own preview (the panel draws it), not a copy.
        lb.setRowTagAt(lb.LastAddedRowIndex(), row.preview ? QVariant::fromValue(row.preview) : QVariant());
    }
    // The bar shows whenever the rows do not fit the list's height (the list hides it while they do): at 65
    // pixels a row the panel's list shows only four and a half rows, so a fixed count would strand the last.
    lb.setHasVerticalScrollbar(true);
    lb.setSortAscending(true);
    lb.setHeadingIndex(6);
    lb.Sort();
}

} // namespace PLTUtilities

namespace TemplateLists {

bool CompareRows(Listbox& lb, int row1, int row2, int, int& result) {
    result = Module1::CompareLbRows(lb.CellValueAt(row1, 6), lb.CellValueAt(row2, 6));
    return true;
}

} // namespace TemplateLists
