#pragma once
// The ".mer" lists of the file server ("Vehicles.mer", "calibration.mer") and their import into the local tables.
//
// A list is a header line of column names, then one line per row, every value in double quotes:
//   ModelID, Model, Type, Make, Year_Start, Year_Stop<CR>"AB123","Civic","Tint","Honda","2016",""<CR>"..."<trailer>
// Rows are separated by quote-CR-quote, values by quote-comma-quote; after the last value's closing quote the
// vehicle list carries one more character and the calibration list two.
//
// The import never trusts the downloaded text: it is checked whole before any table is touched, header names
// are matched to the destination's own columns (never pasted into SQL), and the clearing, staging and copy run
// in one transaction, so a bad download leaves the old rows in place.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace MerImport {

struct Destination {
    QString table;       // one of the program's own tables
    QStringList columns; // its columns, spelt as created
    int trailerLength;   // characters after the last value's closing quote
    QString fileName;    // the server's file, for messages
};

const Destination& vehicleList();
const Destination& calibrationList();

// A checked list, split into values that point into its text.
struct Table {
    QString text;                    // keeps the views below valid
    QStringList columns;             // destination column of each header name, in header order
    std::vector<QStringView> values; // row after row, columns.size() values each

    qsizetype rowCount() const { return columns.isEmpty() ? 0 : qsizetype(values.size()) / columns.size(); }
    QStringView value(qsizetype row, qsizetype column) const { return values[size_t(row * columns.size() + column)]; }
};

// Checks the whole text and splits it. Returns an empty text on success, otherwise a sentence saying what is
// wrong (out is then unspecified).
QString parse(const QString& text, const Destination& dest, Table& out);

// Why a reply of the file server with this HTTP status is not the file asked for (an account refused, another
// error status), in words; empty for a status that carries the document.
QString statusProblem(int status);
// Whether the status says the file server refused the account (401, 403).
bool accountRefused(int status);
// The message that tells the user why a list was not imported: "Databae Error: <file>: <problem>".
QString refusal(const Destination& dest, const QString& problem);

// Replaces dest's rows by the table's, through the staging table Import, in one transaction on db that also empties
// Import again once its rows are copied. Returns an empty text on success, otherwise the database's error text;
// nothing is changed then.
QString store(QSqlDatabase& db, const Table& table, const Destination& dest);

} // namespace MerImport

namespace Module1 {

// Replace the rows of Vehicle / Calibration by those of a downloaded list. Problems are shown to the user
// ("Databae Error: ...") and not reported to the caller.
void UPD_DB_ImportVehiclesSQLNew(const QString& text);
void UPD_DB_ImportCalibration(const QString& text);

// Empties one of the program's own tables (the database name is not used: there is one local database).
void UTL_DB_DeleteTable(const QString& databaseName, const QString& table);

} // namespace Module1
