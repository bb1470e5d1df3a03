#pragma once
// The application object's operations that fill controls: popups from the local database and a list from a
// JSON array. The rows come from AppRows; these put them into the control and show what went wrong.
// Filling follows the popup's own rules: adding rows selects none and raises nothing; emptying a popup that
// had a row selected raises its Change once.
#include "data/SQLiteDatabase.h"

#include <QString>
#include <QVariantList>

class Listbox;
class PopupMenu;

namespace App {

// Appends the rows of the column, from the result's current row to its end, each value split at "|", after
// the rows the popup holds. No result: "RS Connection Error: not opening", the popup unchanged.
void BuildPopupMenu(PopupMenu& menu, const QString& column, RowSet* rows);
// Empties the popup, then fills it from the query run with the values bound to its placeholders.
void BuildPopupMenuSQLmatch(PopupMenu& menu, const QString& column, const QString& query,
                            const QVariantList& values = {});
// Replaces the popup's rows by the model years of the vehicles of the film type, newest first; empty after a
// database failure.
void BuildPopupMenuYears(PopupMenu& menu, const QString& type);

// Fills a list from a JSON array of objects, members by position: k + 2 * extra - 3 columns for objects of k
// members, of which the first k + extra - 3 are filled; cells 2 and 3 formatted "###.0", cells from 2 on
// right-aligned; the vertical scroll bar on past 16 rows. Text that is not such an array raises the error
// (InvalidArgumentException, TypeMismatchException or OutOfBoundsException); the rows before it stay.
void FormatListBoxJSON(Listbox& lb, const QString& unused, const QString& widths, const QString& json, int extra,
                       int rowHeight);

} // namespace App
