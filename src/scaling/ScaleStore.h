#pragma once
// The stored-scale list Module1::ScaledPaths searched and changed by template path, and the rows of table Scale.
#include "data/Scale.h"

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

// Inserts or replaces the row of one path in table Scale. Database failures are shown to the user here.
void UPD_DB_Scale(const QString& path, const QString& x, const QString& y);

// The statement of UPD_DB_Scale on a connection already open; raises DatabaseException.
void storeScaleRow(SQLiteDatabase& db, const QString& path, const QString& x, const QString& y);

} // namespace Module1
