#pragma once
// A connection to one SQLite file, in the shape the program's database code is written against: connect
// without creating, create, run statements with bound values, step through result rows.
//
// Every object registers its own QtSql connection under a unique name, so a fresh object never collides with
// one that is still in use, and the QtSql connection is removed when the last holder lets the object go.
// Result rows (RowSet) hold their connection, so a reconnect elsewhere never pulls the rows out from under a
// reader. QtSql connections belong to the thread that made them: use an object only on that thread.
//
// Statements run straight on SQLite, text bound as UTF-8: what is stored is exactly the text given (the Qt driver
// binds UTF-16, and SQLite then drops a leading U+FEFF and byte-swaps text after a leading U+FFFE). Statement
// failures raise DatabaseException whose message is SQLite's own text.
#include "platform/Exceptions.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class RowSet;

class SQLiteDatabase : public std::enable_shared_from_this<SQLiteDatabase> {
public:
    // A connection object for the given file; nothing is opened yet.
    static std::shared_ptr<SQLiteDatabase> create(const QString& filePath);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    const QString& DatabaseFile() const { return path_; }
    const QString& connectionName() const { return name_; }

    // Opens the existing file read-write; never creates it. False on failure (see ErrorMessage).
    bool Connect();
    // Creates the file when it is missing and opens it. False on failure (see ErrorMessage).
    bool CreateDatabase();
    void Close();
    bool IsConnected() const;
    // SQLite's message for the last failed Connect or CreateDatabase.
    QString ErrorMessage() const { return error_; }

    // Runs one query; values are bound to its "?" placeholders in order (text as UTF-8, numbers as numbers, a null
    // QVariant as NULL, bytes as a blob). Its rows are read whole, or only the first rowLimit of them when that is
    // not negative (a caller that looks at the first row of a large table); the RowSet starts at the first row.
    RowSet SelectSQL(const QString& sql, const QVariantList& values = {}, qsizetype rowLimit = -1);
    // The same for a query that scans a large table once (the start's years of the vehicle table): its pages are
    // read through a mapping of the file, let go once the rows are read.
    RowSet SelectScan(const QString& sql, const QVariantList& values = {});
    // Begins such a scan of this object's file ahead of the moment its rows are asked for (the start's years are
    // read while the main window is being built): on a thread of its own, over a read-only connection of its own.
    // The next SelectScan of the same statement without values on the same file, through any connection object,
    // takes those rows when no change has been committed to the file since they were read; otherwise, or when the
    // scan could not run, SelectScan runs the statement itself. One scan is ahead at a time; a new one replaces it.
    // The rows of the last scan taken are kept beside the file ("<file>.scan"): while the file stays as it was
    // then, the next ScanAhead of that statement (the next start's) takes them from there without scanning.
    void ScanAhead(const QString& sql);
    // Runs one statement that returns no rows, values bound as for SelectSQL.
    void ExecuteSQL(const QString& sql, const QVariantList& values = {});

    // The underlying QtSql connection, for code that needs QtSql directly (same thread only).
    QSqlDatabase connection() const { return db_; }

private:
    explicit SQLiteDatabase(const QString& filePath);
    bool open(const QString& options, const QString& name);
    // Prepares, binds and steps one statement; onRow sees every row (may be empty).
    // Steps through the statement's rows while onRow answers true.
    void run(const QString& sql, const QVariantList& values, const std::function<bool(sqlite3_stmt*)>& onRow);

    QString path_;
    QString name_;
    QString error_;
    QSqlDatabase db_;
};

// Begins a transaction and rolls it back when it goes out of scope without commit(): every way out of a block
// that changes tables (an exception, an early return) leaves them as they were.
class Transaction {
public:
    explicit Transaction(const QSqlDatabase& db); // raises DatabaseException when no transaction can begin
    explicit Transaction(SQLiteDatabase& db) : Transaction(db.connection()) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Raises DatabaseException when the commit fails; the transaction is rolled back then.
    void commit();

private:
    QSqlDatabase db_;
    bool open_ = true;
};

// The SQLite connection under a QtSql one; nullptr when it is no open SQLite connection.
sqlite3* sqliteHandle(const QSqlDatabase& db);

// Result rows of SelectSQL. The current row is the first one after the query; MoveToNextRow steps on until
// AfterLastRow. Column values of SQL NULL read as a null QVariant (and as empty text through the *Text forms).
class RowSet {
public:
    bool AfterLastRow() const { return after_; }
    void MoveToNextRow();
    int ColumnCount() const;
    QString ColumnName(int index) const;
    // By 0-based position in the select list, or by column name (letter case ignored).
    QVariant ColumnAt(int index) const;
    QVariant Column(const QString& name) const;
    QString ColumnAtText(int index) const { return ColumnAt(index).toString(); }
    QString ColumnText(const QString& name) const { return Column(name).toString(); }

private:
    friend class SQLiteDatabase;
    RowSet() = default;
    void checkRow() const;

    std::shared_ptr<SQLiteDatabase> owner_; // the connection the rows came from
    QStringList names_;
    std::vector<QVariantList> rows_;
    QString failure_; // the database's error after the last row read
    size_t current_ = 0;
    bool after_ = true;
};

// SQLite's own text of a QtSql error (the driver's text when SQLite gave none).
QString sqliteMessage(const class QSqlError& error);
