#include "data/SQLiteDatabase.h"

#include "platform/ModuleState.h"
#include "platform/SafeFile.h"
#include "platform/Text.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

QVariant columnValue(sqlite3_stmt* st, int i);

// Which file and which of its states: the file (a database made anew is another file: its device, inode, size and
// time of last change) and the change counter in its header, which every committed write in rollback-journal mode
// moves on. None for a file in write-ahead-log mode, whose commits leave the counter as it is, or when the header
// cannot be read.
struct FileState {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint32 changeCounter = 0;
    bool operator==(const FileState&) const = default;
};

std::optional<FileState> fileState(const QByteArray& file) {
    unsigned char header[28];
    struct stat info {};
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const ssize_t n = ::fstat(fd, &info) == 0 ? ::pread(fd, header, sizeof header, 0) : -1;
    ::close(fd);
    if (n != ssize_t(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0 || header[18] != 1 ||
        header[19] != 1)
        return std::nullopt;
    return FileState{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                     quint32(header[24]) << 24 | quint32(header[25]) << 16 | quint32(header[26]) << 8 |
                         quint32(header[27])};
}

// The rows of a scan begun ahead, read on its own thread, and the file's state while they were read.
struct ScannedRows {
    bool read = false;
    bool kept = false; // taken from the file of the last start's scan
    QStringList names;
    std::vector<QVariantList> rows;
    std::optional<FileState> state;
};

struct Ahead {
    QString file;
    QString sql;
    std::future<ScannedRows> rows;
};
thread_local std::optional<Ahead> g_ahead; // per thread, as App::db is

const bool registered = (ModuleState::registerReset([] { g_ahead.reset(); }), true);

ScannedRows scan(const QByteArray& file, const QByteArray& sql) {
    ScannedRows out;
    sqlite3* own = nullptr;
    // No waiting on a lock: a file being written is left to SelectScan, which reads it after the write.
    if (sqlite3_open_v2(file.constData(), &own, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
        sqlite3_exec(own, "PRAGMA mmap_size = 268435456; BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(own, sql.constData(), int(sql.size()), &st, nullptr) == SQLITE_OK && st) {
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const int n = sqlite3_column_count(st);
                if (out.names.isEmpty())
                    for (int i = 0; i < n; ++i)
                        out.names << QString::fromUtf8(sqlite3_column_name(st, i));
                QVariantList row;
                row.reserve(n);
                for (int i = 0; i < n; ++i)
                    row << columnValue(st, i);
                out.rows.push_back(std::move(row));
            }
            // Read while the transaction still holds its shared lock, so no write can have come between.
            out.state = fileState(file);
            out.read = rc == SQLITE_DONE;
        }
        sqlite3_finalize(st);
        sqlite3_exec(own, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(own);
    return out;
}

// The last scan read ahead is kept beside the database, with the file's state it was read in: a start whose
// database is still in that state (the usual start: the vehicles change only with a refresh) takes its rows from
// there instead of scanning tens of thousands of rows again. Anything unexpected in it is a reason to scan.
QString keptScanFile(const QString& database) {
    return database + QStringLiteral(".scan");
}

nlohmann::json stateJson(const FileState& state) {
    return {{"device", state.device},
            {"inode", state.inode},
            {"size", state.size},
            {"modified", state.modifiedNs},
            {"counter", state.changeCounter}};
}

void keepScan(const QString& database, const QString& sql, const ScannedRows& scanned) {
    nlohmann::json rows = nlohmann::json::array();
    for (const QVariantList& row : scanned.rows) {
        nlohmann::json cells = nlohmann::json::array();
        for (const QVariant& cell : row) {
            if (cell.isNull())
                cells.push_back(nullptr);
            else if (cell.typeId() == QMetaType::LongLong)
                cells.push_back(cell.toLongLong());
            else if (cell.typeId() == QMetaType::Double)
                cells.push_back(cell.toDouble());
            else if (cell.typeId() == QMetaType::QString)
                cells.push_back(cell.toString().toStdString());
            else
                return; // a blob: not worth keeping
        }
        rows.push_back(std::move(cells));
    }
    nlohmann::json names = nlohmann::json::array();
    for (const QString& name : scanned.names)
        names.push_back(name.toStdString());
    const nlohmann::json kept = {
        {"sql", sql.toStdString()}, {"state", stateJson(*scanned.state)}, {"names", names}, {"rows", rows}};
    // Only a later start's speed depends on it: a text the writer refuses is not kept, and neither is a failed write.
    try {
        SafeFile::write(keptScanFile(database), QByteArray::fromStdString(kept.dump()));
    } catch (const nlohmann::json::exception&) {
    }
}

std::optional<ScannedRows> keptScan(const QString& database, const QString& sql) {
    QFile file(keptScanFile(database));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<FileState> now = fileState(QFile::encodeName(database));
    if (!now)
        return std::nullopt;
    try {
        const nlohmann::json kept = nlohmann::json::parse(file.readAll().toStdString());
        if (kept.at("sql").get<std::string>() != sql.toStdString() || kept.at("state") != stateJson(*now))
            return std::nullopt;
        ScannedRows out;
        for (const auto& name : kept.at("names"))
            out.names << QString::fromStdString(name.get<std::string>());
        for (const auto& row : kept.at("rows")) {
            QVariantList cells;
            for (const auto& cell : row) {
                if (cell.is_null())
                    cells << QVariant(QMetaType::fromType<QString>());
                else if (cell.is_number_integer())
                    cells << QVariant(qlonglong(cell.get<qint64>()));
                else if (cell.is_number_float())
                    cells << QVariant(cell.get<double>());
                else
                    cells << QVariant(QString::fromStdString(cell.get<std::string>()));
            }
            if (cells.size() != out.names.size())
                return std::nullopt;
            out.rows.push_back(std::move(cells));
        }
        out.read = true;
        out.kept = true;
        out.state = now;
        return out;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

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

RowSet SQLiteDatabase::SelectScan(const QString& sql, const QVariantList& values) {
    // The rows read ahead, when they are still the file's: then nothing is read here.
    if (std::optional<Ahead> ahead = std::exchange(g_ahead, std::nullopt)) {
        sqlite3* h = sqliteHandle(db_);
        // A transaction of this connection may hold changes the scan could not see.
        if (values.isEmpty() && ahead->sql == sql && ahead->file == path_ && h && sqlite3_get_autocommit(h)) {
            ScannedRows scanned = ahead->rows.get();
            if (scanned.read && scanned.state && scanned.state == fileState(QFile::encodeName(path_))) {
                if (!scanned.kept)
                    keepScan(path_, sql, scanned);
                RowSet rows;
                rows.owner_ = shared_from_this();
                rows.names_ = std::move(scanned.names);
                rows.rows_ = std::move(scanned.rows);
                rows.after_ = rows.rows_.empty();
                return rows;
            }
        }
    }
    // Read through a mapping, the scan takes a third of the time it takes through reads into the page cache. The
    // mapping is let go afterwards: kept, the pages later statements touch would stay mapped in the program's
    // memory. Only speed depends on it, so a refusal changes nothing.
    struct Mapping {
        sqlite3* h;
        void set(const char* pragma) const {
            if (h)
                sqlite3_exec(h, pragma, nullptr, nullptr, nullptr);
        }
        ~Mapping() { set("PRAGMA mmap_size = 0"); }
    } mapping{sqliteHandle(db_)};
    mapping.set("PRAGMA mmap_size = 268435456"); // the local database holds tens of megabytes at most
    return SelectSQL(sql, values);
}

sqlite3* sqliteHandle(const QSqlDatabase& db) {
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

namespace {

void bind(sqlite3* h, sqlite3_stmt* st, int index, const QVariant& v) {
    int rc = SQLITE_OK;
    if (v.isNull()) {
        rc = sqlite3_bind_null(st, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // Beyond SQLite's integers a number is kept as text, as the Qt driver did.
            if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                rc = sqlite3_bind_text(st, index, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
            else
                rc = sqlite3_bind_int64(st, index, qint64(v.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            rc = sqlite3_bind_blob64(st, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray utf8 = v.toString().toUtf8();
            rc = sqlite3_bind_text64(st, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        }
        }
    }
    if (rc != SQLITE_OK)
        throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(h)));
}

QVariant columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(st, i));
        return QVariant(QByteArray(data, sqlite3_column_bytes(st, i)));
    }
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return QVariant(Text::fromUtf8Exact(QByteArrayView(text, sqlite3_column_bytes(st, i))));
    }
    }
}

} // namespace

void SQLiteDatabase::run(const QString& sql, const QVariantList& values,
                         const std::function<bool(sqlite3_stmt*)>& onRow) {
    sqlite3* h = sqliteHandle(db_);
    if (!h)
        throw DatabaseException(QStringLiteral("database is not connected"));
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &raw, &tail) != SQLITE_OK)
        throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(h)));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, &sqlite3_finalize);
    if (!st)
        throw DatabaseException(QStringLiteral("not an SQL statement"));
    // One statement per call: text after it would otherwise be dropped without a word.
    if (tail && !QByteArray(tail).trimmed().isEmpty())
        throw DatabaseException(QStringLiteral("Unable to execute multiple statements at a time"));
    if (sqlite3_bind_parameter_count(st.get()) != values.size())
        throw DatabaseException(QStringLiteral("Parameter count mismatch"));
    for (int i = 0; i < values.size(); ++i)
        bind(h, st.get(), i + 1, values[i]);
    for (;;) {
        const int rc = sqlite3_step(st.get());
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(h)));
        if (onRow && !onRow(st.get()))
            return;
    }
}

RowSet SQLiteDatabase::SelectSQL(const QString& sql, const QVariantList& values, qsizetype rowLimit) {
    RowSet rows;
    rows.owner_ = shared_from_this();
    bool named = false;
    const auto read = [&] {
        run(sql, values, [&](sqlite3_stmt* st) {
            const int n = sqlite3_column_count(st);
            if (!named) {
                for (int i = 0; i < n; ++i)
                    rows.names_ << QString::fromUtf8(sqlite3_column_name(st, i));
                named = true;
            }
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row << columnValue(st, i);
            rows.rows_.push_back(std::move(row));
            return rowLimit < 0 || qsizetype(rows.rows_.size()) < rowLimit;
        });
    };
    try {
        read();
    } catch (const DatabaseException& e) {
        // A failure after some rows comes when the reader steps past them, as it would while stepping.
        if (rows.rows_.empty())
            throw;
        rows.failure_ = e.message();
    }
    rows.after_ = rows.rows_.empty();
    return rows;
}

void SQLiteDatabase::ScanAhead(const QString& sql) {
    g_ahead.reset(); // a scan still under way ends first
    if (std::optional<ScannedRows> kept = keptScan(path_, sql)) {
        std::promise<ScannedRows> ready;
        ready.set_value(std::move(*kept));
        g_ahead.emplace(Ahead{path_, sql, ready.get_future()});
        return;
    }
    std::future<ScannedRows> rows = std::async(std::launch::async, scan, QFile::encodeName(path_), sql.toUtf8());
    g_ahead.emplace(Ahead{path_, sql, std::move(rows)});
}

void SQLiteDatabase::ExecuteSQL(const QString& sql, const QVariantList& values) {
    run(sql, values, nullptr);
}

Transaction::Transaction(const QSqlDatabase& db) : db_(db) {
    if (!db_.transaction())
        raise(db_.lastError());
}

Transaction::~Transaction() {
    if (open_)
        db_.rollback();
}

void Transaction::commit() {
    if (!db_.commit()) {
        const QSqlError error = db_.lastError();
        raise(error); // the destructor rolls back
    }
    open_ = false;
}

void RowSet::MoveToNextRow() {
    if (after_)
        return;
    if (++current_ < rows_.size())
        return;
    after_ = true;
    // SQLite reports some failures only while stepping through the rows.
    if (!failure_.isEmpty())
        throw DatabaseException(failure_);
}

int RowSet::ColumnCount() const {
    return int(names_.size());
}

QString RowSet::ColumnName(int index) const {
    return names_.value(index);
}

void RowSet::checkRow() const {
    if (after_)
        throw OutOfBoundsException(QStringLiteral("no current row"));
}

QVariant RowSet::ColumnAt(int index) const {
    checkRow();
    if (index < 0 || index >= ColumnCount())
        throw OutOfBoundsException(QStringLiteral("column %1 out of range").arg(index));
    return rows_[current_][index];
}

QVariant RowSet::Column(const QString& name) const {
    checkRow();
    for (int i = 0; i < names_.size(); ++i) {
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
            return rows_[current_][i];
    }
    throw InvalidArgumentException(QStringLiteral("no column named ") + name);
}
