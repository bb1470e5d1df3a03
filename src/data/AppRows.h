#pragma once
// The rows that the application object's fill operations put into choice lists, worked out without a control:
// popup rows from the local database (the film-type word's model years, the values a query joins with "|")
// and list rows from a JSON array of objects. The operations that fill the controls (AppControls.h) show the
// messages these leave in words the user knows.
#include "data/SQLiteDatabase.h"
#include "platform/TextRows.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <exception>
#include <optional>
#include <vector>

namespace AppRows {

// Popup rows and the messages to show after them, in order (none when all went well).
struct PopupRows {
    QStringList rows;
    QStringList messages;
};

// The named column of every row from the current one to the end, each value split at "|" (empty pieces
// between separators kept; an empty or null value gives no row). No result set at all: only the message
// "RS Connection Error: not opening". A database error while stepping ends the rows with "Databae Error: ...".
PopupRows fromColumn(RowSet* rows, const QString& column);
// Connects (App::dbconnect, which reports its own failure first), runs the query with the values bound to its
// placeholders and gives the column's rows. Rows read before a failing row stay.
PopupRows fromQuery(const QString& column, const QString& query, const QVariantList& values);
// The model years of the vehicles whose type contains the film-type word (any letter case), newest first. A
// failure gives no rows and its messages, ending with "RS Connection Error: not opening".
PopupRows years(const QString& type);
// Begins reading every vehicle's years (the empty word's, which the main window asks for as it opens) on a thread
// of their own, so that they are there when asked for; see SQLiteDatabase::ScanAhead. Only on an open database.
void readAllYearsAhead();

// The years as the table stores them, read as whole years: the leading number of the text with its fraction
// dropped, kept within 0 to 9999 so that a stray value cannot ask for millions of rows.
int yearValue(const QString& text);

// Rows of a list filled from a JSON array of objects (its UTF-8 text), members read by position: the first
// element's member count k, then per element the texts of its first k + extra - 3 members, those of cells 2 and
// 3 as numbers formatted "###.0". When the text is not such an array, memberCount is empty; when an element
// cannot be read, the rows stop before it. Either way failure holds the error (parse: InvalidArgumentException, a
// value of the wrong kind: TypeMismatchException, a missing element or member: OutOfBoundsException). The rows
// are held compactly (a template list runs to tens of thousands) and each is made a QStringList when reached.
struct JsonRows {
    std::optional<int> memberCount;
    TextRows rows;
    std::exception_ptr failure;
};
JsonRows fromJsonArray(const QByteArray& json, int extra);

} // namespace AppRows

namespace App {

// The years high, high - 1, ..., low, one per line ("\n" between them, none after the last). Reversed bounds
// are taken the other way round.
QString YrRange(qint64 low, qint64 high);

} // namespace App
