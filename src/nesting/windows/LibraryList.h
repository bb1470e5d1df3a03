#pragma once
// The library list of the nesting panel, filled from the current vehicle's template library, and the row
// order both template lists use.
#include <QString>

class Listbox;

namespace PLTUtilities {

// Sets the list's seven columns (0 path, 1 preview cell, 2 length, 3 width, 4 HP-GL text, 5 empty,
// 6 description; widths "0, 210, 35, 35, 0, 60, 0") and appends a row for each library row whose description
// contains search (ignoring case), its preview as the row tag; the list is not emptied first. The vertical
// scroll bar is turned on, and shows whenever the rows do not fit the list (never turned off here, so a list
// whose "AllowAutoHideScrollbars" is off keeps it showing). Then the list is sorted on column 6 by its
// CompareRows.
// n is not read.
void LBFind(Listbox& lb, const QString& search, int n);

} // namespace PLTUtilities

namespace TemplateLists {

// The CompareRows of both template lists: two rows in the order of their descriptions (column 6) by
// Module1::CompareLbRows, whatever column is sorted.
bool CompareRows(Listbox& lb, int row1, int row2, int column, int& result);

} // namespace TemplateLists
