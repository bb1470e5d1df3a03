#pragma once
// The stored-scale list Module1::ScaledPaths searched and changed by template path, the rows of table Scale, and
// the logic of saving and deleting one template's scale (the main window's SaveScale and DeleteScale put it
// together with the controls).
//
// Paths match as the list has always matched them: letter case ignored. An empty path names no template: it is
// never stored, and it never deletes anything.
#include "data/Scale.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

class SQLiteDatabase;

namespace Module1 {

// Searches Module1::ScaledPaths for path (letter case ignored) and acts on the first record found:
//   "search"  answers {Y, X} of the record
//   "update"  sets the record's Y and X and answers {"updated", ""} (two empty values change nothing and
//             answer {"", ""})
//   "delete"  removes the record and answers {"deleted", ""}
// An empty path answers {"no search path", ""}; a path not in the list answers {"not found", ""} and changes
// nothing. The answer always has two elements.
QStringList PathLookup(const QString& path, const QString& operation, const QString& y, const QString& x);

// Inserts or replaces the row of one path in table Scale. Database failures are shown to the user here. An
// empty path is not stored (it would name no template); that goes to the debug log.
void UPD_DB_Scale(const QString& path, const QString& x, const QString& y);

// The statement of UPD_DB_Scale on a connection already open; raises DatabaseException. Does nothing for an
// empty path.
void storeScaleRow(SQLiteDatabase& db, const QString& path, const QString& x, const QString& y);

} // namespace Module1

namespace Scaling {

// Removes the rows of table Scale that belong to path (letter case ignored, the whole path: a path is no
// pattern, and a longer path that begins with it is another template), all of them or none. Answers how many
// rows went, or the message that says why none did ("Databae Error: ..."), which the caller shows. An empty
// path removes nothing.
Result<int> deleteScaleRows(const QString& path);

// What saving the values x (width) and y (length) for path did to the stored-scale list.
enum class SaveStep {
    None,     // nothing to do: an empty path, or no values for a template that has no stored scale
    Appended, // a new record at the end of the list
    Updated,  // the stored record now holds x and y
    Forget,   // no values for a template that has a stored scale: the caller deletes it (DeleteScale)
};
// The list's share of saving a scale: appends or updates the record of path, or says that it must go. Table
// Scale and the preferences are the caller's to write afterwards.
SaveStep rememberScale(const QString& path, const QString& x, const QString& y);

// The list's share of deleting a scale: removes the record of path. False, with "Delete unsuccessful" in the
// debug log, when the list held none.
bool forgetScale(const QString& path);

} // namespace Scaling
