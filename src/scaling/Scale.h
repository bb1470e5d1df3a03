#pragma once
// One template's stored length and width correction, keyed by the template's path at the service, and the
// look-up of the stored-scale list (Module1::ScaledPaths) by path.
#include <QString>
#include <QStringList>

class SQLiteDatabase;

struct Scale {
    int idx = 0;    // position in the stored-scale list, written by every look-up walk that passes the record
    QString Length; // the template's length (unused so far)
    QString Path;   // the template's path: the key
    QString Width;  // the template's width (unused so far)
    QString X;      // width correction: a scale value such as ".25" or "-.05", or empty
    QString Y;      // length correction, the same form
};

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
