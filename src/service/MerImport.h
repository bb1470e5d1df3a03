#pragma once
// The ".mer" lists of the file server ("Vehicles.mer", "calibration.mer") and their import into the local tables.
//
// A list is a header line of column names, then one line per row, every value in double quotes:
//   ModelID, Model, Type, Make, Year_Start, Year_Stop<CR>"AB123","Civic","Tint","Honda","2016",""<CR>"..."<trailer>
// Rows are separated by quote-CR-quote, values by quote-comma-quote; after the last value's closing quote the
// vehicle list carries one more character and the calibration list two.
//
// The import never trusts the downloaded text: header names are matched to the destination's own columns (never
// pasted into SQL), and the clearing and the rows, each checked as it is read, go in one transaction, so a bad
// download (or the program asked to end half-way) leaves the old rows in place.
#include <QByteArray>
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace MerImport {

struct Destination {
    QString table;       // one of the program's own tables
    QStringList columns; // its columns, spelt as created
    int trailerLength;   // characters after the last value's closing quote
    QString fileName;    // the server's file, for messages
};

const Destination& vehicleList();
const Destination& calibrationList();

// Lists come as the UTF-8 bytes of their text, as a download leaves them (HTTP::download), and are read straight
// from those bytes: a list of megabytes is never held a second time as text. Bytes that are not sound UTF-8 read
// as QString::fromUtf8 would read them (each faulty sequence one U+FFFD), so a list gives the same rows whichever
// way it came; a byte-order mark is not dropped here (the download has dropped the one that led its body).

enum class Check { Header, Whole };
// Checks the text as the import does, the header line alone or the rows too. Returns an empty text when it is a
// list, otherwise a sentence saying what is wrong.
QString check(QByteArrayView utf8, const Destination& dest, Check what = Check::Whole);
inline QString check(const QByteArray& utf8, const Destination& dest, Check what = Check::Whole) {
    return check(QByteArrayView(utf8), dest, what);
}
// The same for a list in hand as text.
QString check(const QString& text, const Destination& dest, Check what = Check::Whole);

struct Outcome {
    enum Kind { Done, Refused, DatabaseError, Stopped };
    Kind kind = Done;
    QString why; // Refused: what is wrong with the text; DatabaseError: the database's error text
};
// Replaces dest's rows by the list's in one transaction on db, reading the text once: each row is checked and
// inserted, its values bound as the bytes that stand between their quotes. Refused (the text is no list), a
// database error, or Stopped (the program was asked to end; looked at every few thousand rows) change nothing.
Outcome import(QSqlDatabase& db, QByteArrayView utf8, const Destination& dest);

// Why a reply of the file server with this HTTP status is not the file asked for (an account refused, another
// error status), in words; empty for a status that carries the document.
QString statusProblem(int status);
// Whether the status says the file server refused the account (401, 403).
bool accountRefused(int status);
// The message that tells the user why a list was not imported: "Databae Error: <file>: <problem>".
QString refusal(const Destination& dest, const QString& problem);

} // namespace MerImport

namespace Module1 {

// Replace the rows of Vehicle / Calibration by those of a downloaded list, given as its UTF-8 bytes. Problems are
// shown to the user ("Databae Error: ...") and not reported to the caller.
void UPD_DB_ImportVehiclesSQLNew(const QByteArray& utf8);
void UPD_DB_ImportCalibration(const QByteArray& utf8);
// The same for a list in hand as text.
void UPD_DB_ImportVehiclesSQLNew(const QString& text);
void UPD_DB_ImportCalibration(const QString& text);

// Empties one of the program's own tables (the database name is not used: there is one local database).
void UTL_DB_DeleteTable(const QString& databaseName, const QString& table);

} // namespace Module1
