#include "data/SQLiteDatabase.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <atomic>

namespace {
std::atomic<quint64> g_nextConnection{1};

QString freshConnectionName() {
    return QStringLiteral("sorbane-db-%1").arg(g_nextConnection.fetch_add(1, std::memory_order_relaxed));
}

[[noreturn]] void raise(const QSqlError& error) {
    throw DatabaseException(sqliteMessage(error));
}
} // namespace

QString sqliteMessage(const QSqlError& error) {
    const QString own = error.databaseText();
    return own.isEmpty() ? error.text() : own;
}

std::shared_ptr<SQLiteDatabase> SQLiteDatabase::create(const QString& filePath) {
    return std::shared_ptr<SQLiteDatabase>(new SQLiteDatabase(filePath));
}

SQLiteDatabase::SQLiteDatabase(const QString& filePath) : path_(filePath), name_(freshConnectionName()) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
}

SQLiteDatabase::~SQLiteDatabase() {
    if (db_.isOpen())
        db_.close();
    db_ = QSqlDatabase(); // the registry refuses to drop a connection that is still referenced
    QSqlDatabase::removeDatabase(name_);
}

bool SQLiteDatabase::open(const QString& options, const QString& name) {
    if (db_.isOpen())
        db_.close();
    db_.setConnectOptions(options);
    db_.setDatabaseName(name);
    if (db_.open()) {
        error_.clear();
        return true;
    }
    error_ = sqliteMessage(db_.lastError());
    return false;
}

bool SQLiteDatabase::Connect() {
    if (db_.isOpen())
        return true;
    // SQLite's URI form with mode=rw opens an existing file only; a plain name would create a missing file.
    return open(QStringLiteral("QSQLITE_OPEN_URI"),
                QUrl::fromLocalFile(path_).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
}

bool SQLiteDatabase::CreateDatabase() {
    return open(QString(), path_);
}

void SQLiteDatabase::Close() {
    if (db_.isOpen())
        db_.close();
}

bool SQLiteDatabase::IsConnected() const {
    return db_.isOpen();
}

QSqlQuery SQLiteDatabase::run(const QString& sql, const QVariantList& values) {
    if (!db_.isOpen())
        throw DatabaseException(QStringLiteral("database is not connected"));
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        raise(query.lastError());
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec())
        raise(query.lastError());
    return query;
}

RowSet SQLiteDatabase::SelectSQL(const QString& sql, const QVariantList& values) {
    return RowSet(shared_from_this(), run(sql, values));
}

void SQLiteDatabase::ExecuteSQL(const QString& sql, const QVariantList& values) {
    run(sql, values);
}

void SQLiteDatabase::BeginTransaction() {
    if (!db_.transaction())
        raise(db_.lastError());
}

void SQLiteDatabase::CommitTransaction() {
    if (!db_.commit())
        raise(db_.lastError());
}

void SQLiteDatabase::RollbackTransaction() {
    if (!db_.rollback())
        raise(db_.lastError());
}

RowSet::RowSet(std::shared_ptr<SQLiteDatabase> owner, QSqlQuery query)
    : owner_(std::move(owner)), query_(std::move(query)) {
    MoveToNextRow();
}

void RowSet::MoveToNextRow() {
    if (query_.next()) {
        after_ = false;
        return;
    }
    after_ = true;
    // SQLite reports some failures only while stepping through the rows.
    if (query_.lastError().isValid())
        raise(query_.lastError());
}

int RowSet::ColumnCount() const {
    return query_.record().count();
}

QString RowSet::ColumnName(int index) const {
    return query_.record().fieldName(index);
}

void RowSet::checkRow() const {
    if (after_)
        throw OutOfBoundsException(QStringLiteral("no current row"));
}

QVariant RowSet::ColumnAt(int index) const {
    checkRow();
    if (index < 0 || index >= ColumnCount())
        throw OutOfBoundsException(QStringLiteral("column %1 out of range").arg(index));
    return query_.value(index);
}

QVariant RowSet::Column(const QString& name) const {
    checkRow();
    const int index = query_.record().indexOf(name); // QtSql matches column names ignoring case
    if (index < 0)
        throw InvalidArgumentException(QStringLiteral("no column named ") + name);
    return query_.value(index);
}
