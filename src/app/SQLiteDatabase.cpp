/*
 * Wraps one SQLite file in a named QtSql connection and hands query results out as a cursor that
 * stands on one row at a time. Connect or CreateDatabase must succeed before a statement runs;
 * both report failure by returning false and keeping the message in m_error, whereas failed
 * statements and transaction calls throw DatabaseException. SelectSQL and ExecuteSQL share run,
 * and a RowSet holds a shared pointer to its database, so the connection object outlives its rows.
 */
#include "app/SQLiteDatabase.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <atomic>

namespace {
std::atomic<quint64> g_nextConnection{1};

// QtSql replaces a connection when its name is added again, so each object takes a new number:
// sorbane-db-1, then sorbane-db-2. Relaxed order is enough because only uniqueness matters.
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

// SelectSQL calls shared_from_this, which needs the object to be owned by a shared_ptr from the
// start.
std::shared_ptr<SQLiteDatabase> SQLiteDatabase::create(const QString& filePath) {
    return std::shared_ptr<SQLiteDatabase>(new SQLiteDatabase(filePath));
}

SQLiteDatabase::SQLiteDatabase(const QString& filePath) : m_path(filePath), m_name(freshConnectionName()) {
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
}

SQLiteDatabase::~SQLiteDatabase() {
    if (m_db.isOpen())
        m_db.close();
    m_db = QSqlDatabase(); // the registry refuses to drop a connection that is still referenced
    QSqlDatabase::removeDatabase(m_name);
}

bool SQLiteDatabase::Connect() {
    if (m_db.isOpen())
        return true;
    // SQLite's URI form with mode=rw opens an existing file only; a plain name would create a missing file.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    m_db.setDatabaseName(QUrl::fromLocalFile(m_path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
    if (m_db.open()) {
        m_error.clear();
        return true;
    }
    m_error = sqliteMessage(m_db.lastError());
    return false;
}

bool SQLiteDatabase::CreateDatabase() {
    if (m_db.isOpen())
        m_db.close();
    // Drops the URI option a previous Connect may have set; with the default options SQLite
    // creates a missing file.
    m_db.setConnectOptions(QString());
    m_db.setDatabaseName(m_path);
    if (m_db.open()) {
        m_error.clear();
        return true;
    }
    m_error = sqliteMessage(m_db.lastError());
    return false;
}

void SQLiteDatabase::Close() {
    if (m_db.isOpen())
        m_db.close();
}

bool SQLiteDatabase::IsConnected() const {
    return m_db.isOpen();
}

// Values bind by position, the first to the first placeholder. Forward-only mode spares QtSql from
// caching rows already passed, so a result can be read just once.
QSqlQuery SQLiteDatabase::run(const QString& sql, const QVariantList& values) {
    if (!m_db.isOpen())
        throw DatabaseException(QStringLiteral("database is not connected"));
    QSqlQuery query(m_db);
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
    if (!m_db.transaction())
        raise(m_db.lastError());
}

void SQLiteDatabase::CommitTransaction() {
    if (!m_db.commit())
        raise(m_db.lastError());
}

void SQLiteDatabase::RollbackTransaction() {
    if (!m_db.rollback())
        raise(m_db.lastError());
}

// Steps onto the first row at once: an empty result starts with m_after true, and a failure in
// this step leaves SelectSQL as an exception.
RowSet::RowSet(std::shared_ptr<SQLiteDatabase> owner, QSqlQuery query)
    : m_owner(std::move(owner)), m_query(std::move(query)) {
    MoveToNextRow();
}

void RowSet::MoveToNextRow() {
    if (m_query.next()) {
        m_after = false;
        return;
    }
    // Set before the error test, so column reads after a failed step throw too.
    m_after = true;
    // SQLite reports some failures only while stepping through the rows.
    if (m_query.lastError().isValid())
        raise(m_query.lastError());
}

int RowSet::ColumnCount() const {
    return m_query.record().count();
}

QString RowSet::ColumnName(int index) const {
    return m_query.record().fieldName(index);
}

void RowSet::checkRow() const {
    if (m_after)
        throw OutOfBoundsException(QStringLiteral("no current row"));
}

QVariant RowSet::ColumnAt(int index) const {
    checkRow();
    // With three columns, 0 to 2 pass, while -1 and 3 throw.
    if (index < 0 || index >= ColumnCount())
        throw OutOfBoundsException(QStringLiteral("column %1 out of range").arg(index));
    return m_query.value(index);
}

QVariant RowSet::Column(const QString& name) const {
    checkRow();
    const int index = m_query.record().indexOf(name); // QtSql matches column names ignoring case
    if (index < 0)
        throw InvalidArgumentException(QStringLiteral("no column named ") + name);
    return m_query.value(index);
}
