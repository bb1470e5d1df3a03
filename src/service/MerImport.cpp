#include "service/MerImport.h"

#include "data/App.h"
#include "data/DbMessages.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QVariant>
#include <memory>
#include <sqlite3.h>

namespace MerImport {

namespace {

// The staging table has this many text columns, f1 to f40.
constexpr int kStagingColumns = 40;
// Page cache of an import, as SQLite takes it: a negative size in KiB (64 MiB).
constexpr int kImportCacheKiB = -65536;
// Header names longer than this are cut in messages.
constexpr int kNameInMessage = 40;

QString shown(const QString& name) {
    return name.size() > kNameInMessage ? name.left(kNameInMessage) + QStringLiteral("...") : name;
}

QString sqlError(const QSqlError& e) {
    const QString db = e.databaseText();
    return db.isEmpty() ? e.text() : db;
}

QString stagingList(int n) {
    QStringList names;
    for (int i = 1; i <= n; ++i)
        names << QStringLiteral("f%1").arg(i);
    return names.join(u',');
}

// Inserts every row with one prepared statement, straight through SQLite: the QtSql driver's bookkeeping per
// row would cost more than the inserts themselves. Values are bound as UTF-8 (the Qt driver binds UTF-16, and
// SQLite drops a leading U+FEFF of such text and byte-swaps text after a leading U+FFFE), each row encoded into
// one reused buffer. Raises DatabaseException with SQLite's message.
void stageRows(sqlite3* h, const Table& table, const QString& insert) {
    sqlite3_stmt* raw = nullptr;
    const QByteArray sql = insert.toUtf8();
    if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK)
        throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(h)));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, &sqlite3_finalize);
    const qsizetype n = table.columns.size();
    const qsizetype rows = table.rowCount();
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray buffer;
    std::vector<qsizetype> ends(static_cast<size_t>(n));
    for (qsizetype r = 0; r < rows; ++r) {
        qsizetype need = 1;
        for (qsizetype i = 0; i < n; ++i)
            need += toUtf8.requiredSpace(table.value(r, i).size());
        if (buffer.size() < need)
            buffer.resize(need);
        char* const out = buffer.data();
        char* p = out;
        for (qsizetype i = 0; i < n; ++i) {
            p = toUtf8.appendToBuffer(p, table.value(r, i));
            ends[size_t(i)] = p - out;
        }
        qsizetype from = 0;
        for (qsizetype i = 0; i < n; ++i) {
            // A non-null pointer keeps an empty value text rather than NULL.
            sqlite3_bind_text(st.get(), int(i) + 1, out + from, int(ends[size_t(i)] - from), SQLITE_STATIC);
            from = ends[size_t(i)];
        }
        if (sqlite3_step(st.get()) != SQLITE_DONE)
            throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(h)));
        sqlite3_reset(st.get());
    }
}

} // namespace

const Destination& vehicleList() {
    static const Destination d{QStringLiteral("Vehicle"),
                               {QStringLiteral("ModelID"), QStringLiteral("Model"), QStringLiteral("Type"),
                                QStringLiteral("Make"), QStringLiteral("Year_Start"), QStringLiteral("Year_Stop")},
                               1,
                               QStringLiteral("Vehicles.mer")};
    return d;
}

const Destination& calibrationList() {
    static const Destination d{QStringLiteral("Calibration"),
                               {QStringLiteral("Width"), QStringLiteral("Length"), QStringLiteral("CodeBuffer")},
                               2,
                               QStringLiteral("calibration.mer")};
    return d;
}

QString parse(const QString& text, const Destination& dest, Table& out) {
    out.text = text;
    out.columns.clear();
    out.values.clear();
    const QString& s = out.text;

    if (s.isEmpty())
        return QStringLiteral("the list is empty");

    // The trailer counts characters, so a surrogate pair is one.
    qsizetype end = s.size();
    for (int i = 0; i < dest.trailerLength; ++i) {
        if (end == 0)
            return QStringLiteral("the list is too short");
        --end;
        if (end > 0 && s[end].isLowSurrogate() && s[end - 1].isHighSurrogate())
            --end;
    }

    const qsizetype cr = s.indexOf(u'\r');
    if (cr < 0)
        return QStringLiteral("the list has no header line");

    // Header: blanks anywhere are ignored, a name may stand in double quotes.
    QString header = s.left(cr);
    header.remove(u' ');
    const QStringList names = header.split(u',');
    if (names.size() > kStagingColumns)
        return QStringLiteral("the header names %1 columns, at most %2 can be imported")
            .arg(names.size())
            .arg(kStagingColumns);
    for (QString name : names) {
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.mid(1, name.size() - 2);
        QString column;
        for (const QString& c : dest.columns) {
            if (Text::equalsCI(c, name)) {
                column = c;
                break;
            }
        }
        if (column.isEmpty())
            return QStringLiteral("table %1 has no column named %2").arg(dest.table, shown(name));
        if (out.columns.contains(column))
            return QStringLiteral("the header names column %1 twice").arg(column);
        out.columns << column;
    }
    const qsizetype n = out.columns.size();

    // A header line followed by nothing but the trailer (or white space) is a list without rows.
    if (cr >= end || QStringView(s).sliced(cr + 1, end - cr - 1).trimmed().isEmpty())
        return QStringLiteral("the list is empty: it has a header line and no rows");

    // Body: from the opening quote of the first value to the closing quote of the last.
    const qsizetype bodyStart = cr + 1;
    if (end - bodyStart < 2 || s[bodyStart] != u'"' || s[end - 1] != u'"')
        return QStringLiteral("the list has no rows in quotes after its header line");

    // Between those two quotes a quote may only stand in a value separator (quote, comma, quote) or a row
    // separator (quote, CR, quote); anything else is a stray quote, an empty line or text outside the quotes.
    const QChar* c = s.constData();
    const qsizetype innerEnd = end - 1;
    qsizetype valueStart = bodyStart + 1;
    qsizetype row = 1;
    qsizetype inRow = 0;
    out.values.reserve(size_t((innerEnd - valueStart) / 8 + n));
    auto endRow = [&]() -> QString {
        if (inRow != n)
            return QStringLiteral("row %1 has %2 values, the header names %3").arg(row).arg(inRow).arg(n);
        inRow = 0;
        ++row;
        return QString();
    };
    for (qsizetype p = valueStart; p < innerEnd; ++p) {
        if (c[p] != u'"')
            continue;
        if (p + 2 >= innerEnd || c[p + 2] != u'"' || (c[p + 1] != u',' && c[p + 1] != u'\r'))
            return QStringLiteral("row %1 has a double quote out of place").arg(row);
        out.values.emplace_back(c + valueStart, p - valueStart);
        ++inRow;
        if (c[p + 1] == u'\r') {
            QString err = endRow();
            if (!err.isEmpty())
                return err;
        }
        p += 2;
        valueStart = p + 1;
    }
    out.values.emplace_back(c + valueStart, innerEnd - valueStart);
    ++inRow;
    return endRow();
}

bool accountRefused(int status) {
    return status == 401 || status == 403;
}

QString statusProblem(int status) {
    if (accountRefused(status))
        return QStringLiteral("the file server refused the account (HTTP %1)").arg(status);
    if (status >= 400)
        return QStringLiteral("the file server answered with an error (HTTP %1) instead of the file").arg(status);
    return QString();
}

QString refusal(const Destination& dest, const QString& problem) {
    return DbMessages::Error + dest.fileName + QStringLiteral(": ") + problem;
}

QString store(QSqlDatabase& db, const Table& table, const Destination& dest) {
    const qsizetype n = table.columns.size();
    if (n < 1 || n > kStagingColumns)
        return QStringLiteral("no columns to import");
    // The whole import is one transaction that rewrites both tables. With SQLite's small default page cache the
    // dirty pages would spill to the file half-way (each spill syncing the journal first); a larger cache for
    // the import's time lets every page be written once, at the commit. The connection's own size comes back.
    QSqlQuery cache(db);
    QString cacheSize;
    if (cache.exec(QStringLiteral("PRAGMA cache_size;")) && cache.next())
        cacheSize = QString::number(cache.value(0).toLongLong());
    cache.exec(QStringLiteral("PRAGMA cache_size = %1;").arg(kImportCacheKiB));
    cache.finish();
    struct RestoreCache {
        QSqlQuery& q;
        QString size;
        ~RestoreCache() {
            if (!size.isEmpty())
                q.exec(QStringLiteral("PRAGMA cache_size = %1;").arg(size));
        }
    } restoreCache{cache, cacheSize};

    try {
        Transaction transaction(db);
        QSqlQuery q(db);
        const auto exec = [&q](const QString& statement) {
            if (!q.exec(statement))
                throw DatabaseException(sqlError(q.lastError()));
            q.finish();
        };

        // Every identifier below is one of the program's own: the destination's table and column names, which the
        // header names were matched against, and the staging columns.
        exec(QStringLiteral("DELETE FROM Import;"));
        exec(QStringLiteral("DELETE FROM %1;").arg(dest.table));

        const QString staging = stagingList(int(n));
        QString placeholders = QStringLiteral("?");
        for (qsizetype i = 1; i < n; ++i)
            placeholders += QStringLiteral(",?");
        sqlite3* handle = sqliteHandle(db);
        if (!handle)
            throw DatabaseException(QStringLiteral("not an SQLite database"));
        stageRows(handle, table, QStringLiteral("INSERT INTO Import (%1) VALUES (%2);").arg(staging, placeholders));

        QStringList quoted;
        for (const QString& column : table.columns)
            quoted << u'"' + column + u'"';
        exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM Import ORDER BY rowid;")
                 .arg(dest.table, quoted.join(u','), staging));
        // The staged rows have served: emptied in the same transaction, they neither stay in the file as a second
        // copy of the list nor wait there for the next import.
        exec(QStringLiteral("DELETE FROM Import;"));
        transaction.commit();
    } catch (const DatabaseException& e) {
        return e.message();
    }
    return QString();
}

} // namespace MerImport

namespace Module1 {

namespace {

// The text is checked whole before the database is opened: a bad download is refused with the old rows kept.
void importList(const QString& text, const MerImport::Destination& dest) {
    MerImport::Table table;
    const QString problem = MerImport::parse(text, dest, table);
    if (!problem.isEmpty()) {
        Ui::MsgBox(MerImport::refusal(dest, problem));
        return;
    }
    if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return;
    }
    QSqlDatabase connection = App::db->connection();
    const QString error = MerImport::store(connection, table, dest);
    if (!error.isEmpty())
        App::tellDatabaseError(error);
}

} // namespace

void UPD_DB_ImportVehiclesSQLNew(const QString& text) {
    importList(text, MerImport::vehicleList());
}

void UPD_DB_ImportCalibration(const QString& text) {
    importList(text, MerImport::calibrationList());
}

void UTL_DB_DeleteTable(const QString& databaseName, const QString& table) {
    Q_UNUSED(databaseName);
    // Only the program's own tables can be emptied; the name that enters the statement is ours.
    static const QStringList tables{QStringLiteral("GLOBAL"),  QStringLiteral("Import"), QStringLiteral("Calibration"),
                                    QStringLiteral("Vehicle"), QStringLiteral("Cutter"), QStringLiteral("Scale")};
    QString known;
    for (const QString& t : tables) {
        if (Text::equalsCI(t, table))
            known = t;
    }
    if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return;
    }
    if (known.isEmpty()) {
        Ui::MsgBox(DbMessages::Error + QStringLiteral("no such table: ") + table);
        return;
    }
    try {
        App::db->ExecuteSQL(QStringLiteral("DELETE FROM ") + known + u';');
    } catch (const DatabaseException& e) {
        Ui::MsgBox(DbMessages::Error + e.message());
    }
}

} // namespace Module1
