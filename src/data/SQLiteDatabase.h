#pragma once
// A connection to one SQLite file, in the shape the program's database code is written against: connect
// without creating, create, run statements with bound values, step through result rows.
//
// Every object registers its own QtSql connection under a unique name, so a fresh object never collides with
// one that is still in use, and the QtSql connection is removed when the last holder lets the object go.
// Result rows (RowSet) hold their connection, so a reconnect elsewhere never pulls the rows out from under a
// reader. QtSql connections belong to the thread that made them: use an object only on that thread.
//
// Statement failures raise DatabaseException whose message is SQLite's own text.
#include "platform/Exceptions.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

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

    // Runs a query; values are bound to its "?" placeholders in order. The rows start at the first row.
    RowSet SelectSQL(const QString& sql, const QVariantList& values = {});
    // Runs a statement that returns no rows; values are bound to its "?" placeholders in order.
    void ExecuteSQL(const QString& sql, const QVariantList& values = {});
    void BeginTransaction();
    void CommitTransaction();
    void RollbackTransaction();

    // The underlying QtSql connection, for code that needs QtSql directly (same thread only).
    QSqlDatabase connection() const { return db_; }

private:
    explicit SQLiteDatabase(const QString& filePath);
    bool open(const QString& options, const QString& name);
    QSqlQuery run(const QString& sql, const QVariantList& values);

    QString path_;
    QString name_;
    QString error_;
    QSqlDatabase db_;
};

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
    RowSet(std::shared_ptr<SQLiteDatabase> owner, QSqlQuery query);
    void checkRow() const;

    std::shared_ptr<SQLiteDatabase> owner_; // keeps the connection alive while rows are read
    QSqlQuery query_;
    bool after_ = true;
};

// SQLite's own text of a QtSql error (the driver's text when SQLite gave none).
QString sqliteMessage(const class QSqlError& error);
