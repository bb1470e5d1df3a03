#include "service/MerImport.h"

#include "data/App.h"
#include "data/DbMessages.h"
#include "platform/Termination.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstring>
#include <memory>
#include <vector>
#include <sqlite3.h>

namespace MerImport {

namespace {

// At most this many columns: the width of the staging table Import, f1 to f40, which lists used to pass through.
constexpr int kMaxColumns = 40;
// Header names longer than this are cut in messages.
constexpr int kNameInMessage = 40;
// Rows inserted between two looks at whether the program is asked to end.
constexpr qsizetype kBatchRows = 2048;

QString shown(const QString& name) {
    return name.size() > kNameInMessage ? name.left(kNameInMessage) + QStringLiteral("...") : name;
}

QString sqlError(const QSqlError& e) {
    const QString db = e.databaseText();
    return db.isEmpty() ? e.text() : db;
}

// The list's text as sound UTF-8: the bytes themselves when they are (a download always is), otherwise their
// reading by QString::fromUtf8, a leading U+FEFF kept.
class SoundUtf8 {
public:
    explicit SoundUtf8(QByteArrayView bytes) : view_(bytes) {
        if (!bytes.isValidUtf8()) {
            mended_ = Text::fromUtf8Exact(bytes).toUtf8();
            view_ = mended_;
        }
    }
    QByteArrayView view() const { return view_; }

private:
    QByteArrayView view_;
    QByteArray mended_;
};

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether a stretch of sound UTF-8 holds nothing but white space, as QString::trimmed counts it.
bool onlySpaces(QByteArrayView s) {
    for (qsizetype i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (!QChar::isSpace(c))
                return false;
            ++i;
            continue;
        }
        qsizetype n = 1;
        while (i + n < s.size() && isContinuation(s[i + n]))
            ++n;
        const QString ch = Text::fromUtf8Exact(s.sliced(i, n));
        if (ch.size() != 1 || !ch[0].isSpace())
            return false;
        i += n;
    }
    return true;
}

// What the header line says and where the rows are.
struct Layout {
    QStringList columns; // destination column of each header name, in header order
    qsizetype bodyStart; // just after the opening quote of the first value
    qsizetype innerEnd;  // the closing quote of the last value
};

// Checks everything but the rows: the trailer, the header line and the quotes around the body.
QString readLayout(QByteArrayView s, const Destination& dest, Layout& out) {
    if (s.isEmpty())
        return QStringLiteral("the list is empty");

    // The trailer counts characters: a letter of several bytes is one.
    qsizetype end = s.size();
    for (int i = 0; i < dest.trailerLength; ++i) {
        if (end == 0)
            return QStringLiteral("the list is too short");
        --end;
        while (end > 0 && isContinuation(s[end]))
            --end;
    }

    const qsizetype cr = s.indexOf('\r');
    if (cr < 0)
        return QStringLiteral("the list has no header line");

    // Header: blanks anywhere are ignored, a name may stand in double quotes.
    QString header = Text::fromUtf8Exact(s.first(cr));
    header.remove(u' ');
    const QStringList names = header.split(u',');
    if (names.size() > kMaxColumns)
        return QStringLiteral("the header names %1 columns, at most %2 can be imported")
            .arg(names.size())
            .arg(kMaxColumns);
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

    // A header line followed by nothing but the trailer (or white space) is a list without rows.
    if (cr >= end || onlySpaces(s.sliced(cr + 1, end - cr - 1)))
        return QStringLiteral("the list is empty: it has a header line and no rows");

    // Body: from the opening quote of the first value to the closing quote of the last.
    const qsizetype bodyStart = cr + 1;
    if (end - bodyStart < 2 || s[bodyStart] != '"' || s[end - 1] != '"')
        return QStringLiteral("the list has no rows in quotes after its header line");
    out.bodyStart = bodyStart + 1;
    out.innerEnd = end - 1;
    return QString();
}

// The rows, one at a time, each checked as it is read: between the body's outer quotes a quote may only stand in
// a value separator (quote, comma, quote) or a row separator (quote, CR, quote); anything else is a stray quote,
// an empty line or text outside the quotes. Values point into the text. (No byte of a letter beyond ASCII is a
// quote, comma or CR, so the bytes split where the characters would.)
class RowReader {
public:
    RowReader(QByteArrayView text, const Layout& layout)
        : c_(text.data()), p_(layout.bodyStart), innerEnd_(layout.innerEnd), n_(layout.columns.size()) {}

    // The next row's values (values holds n); false after the last row or at a fault (fault() is set then).
    bool next(std::vector<QByteArrayView>& values) {
        if (done_)
            return false;
        ++row_;
        qsizetype inRow = 0;
        qsizetype valueStart = p_;
        const auto add = [&](qsizetype valueEnd) {
            if (inRow < n_)
                values[size_t(inRow)] = QByteArrayView(c_ + valueStart, valueEnd - valueStart);
            ++inRow;
        };
        for (qsizetype p = valueStart; p < innerEnd_;) {
            const void* found = std::memchr(c_ + p, '"', size_t(innerEnd_ - p));
            if (!found)
                break;
            p = static_cast<const char*>(found) - c_;
            if (p + 2 >= innerEnd_ || c_[p + 2] != '"' || (c_[p + 1] != ',' && c_[p + 1] != '\r')) {
                done_ = true;
                fault_ = QStringLiteral("row %1 has a double quote out of place").arg(row_);
                return false;
            }
            add(p);
            const bool rowEnds = c_[p + 1] == '\r';
            p += 3;
            valueStart = p;
            if (rowEnds) {
                p_ = p;
                return complete(inRow);
            }
        }
        add(innerEnd_);
        done_ = true;
        return complete(inRow);
    }

    const QString& fault() const { return fault_; }

private:
    bool complete(qsizetype inRow) {
        if (inRow == n_)
            return true;
        done_ = true;
        fault_ = QStringLiteral("row %1 has %2 values, the header names %3").arg(row_).arg(inRow).arg(n_);
        return false;
    }

    const char* c_;
    qsizetype p_;
    qsizetype innerEnd_;
    qsizetype n_;
    qsizetype row_ = 0;
    bool done_ = false;
    QString fault_;
};

// One prepared insert, straight through SQLite: the QtSql driver's bookkeeping per row would cost more than the
// inserts themselves. Values are bound as the list's UTF-8 bytes where they stand (the Qt driver binds UTF-16,
// and SQLite drops a leading U+FEFF of such text and byte-swaps text after a leading U+FFFE). Raises
// DatabaseException with SQLite's message.
class RowInsert {
public:
    RowInsert(sqlite3* h, const QString& sql) : h_(h) {
        sqlite3_stmt* raw = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &raw, nullptr) != SQLITE_OK)
            throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(h)));
        st_.reset(raw);
    }

    void insert(const std::vector<QByteArrayView>& values) {
        for (size_t i = 0; i < values.size(); ++i) {
            // A non-null pointer keeps an empty value text rather than NULL. The bytes outlive the step.
            sqlite3_bind_text(st_.get(), int(i) + 1, values[i].data(), int(values[i].size()), SQLITE_STATIC);
        }
        const int stepped = sqlite3_step(st_.get());
        sqlite3_reset(st_.get());
        if (stepped != SQLITE_DONE)
            throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(h_)));
    }

private:
    struct Finalize {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    sqlite3* h_;
    std::unique_ptr<sqlite3_stmt, Finalize> st_;
};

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

namespace {

// check and import on a text already sound.
QString checkSound(QByteArrayView text, const Destination& dest, Check what) {
    Layout layout;
    QString problem = readLayout(text, dest, layout);
    if (!problem.isEmpty() || what == Check::Header)
        return problem;
    RowReader rows(text, layout);
    std::vector<QByteArrayView> values(size_t(layout.columns.size()));
    while (rows.next(values)) {
    }
    return rows.fault();
}

Outcome importSound(QSqlDatabase& db, QByteArrayView text, const Destination& dest) {
    Layout layout;
    if (QString problem = readLayout(text, dest, layout); !problem.isEmpty())
        return {Outcome::Refused, problem};
    try {
        Transaction transaction(db);
        QSqlQuery q(db);
        const auto exec = [&q](const QString& statement) {
            if (!q.exec(statement))
                throw DatabaseException(sqlError(q.lastError()));
            q.finish();
        };
        // Every identifier below is one of the program's own: the destination's table and column names, which the
        // header names were matched against. Rows go straight into the destination; the staging table is only
        // emptied, so that no rows of an import of an older version wait there.
        exec(QStringLiteral("DELETE FROM Import;"));
        exec(QStringLiteral("DELETE FROM %1;").arg(dest.table));
        sqlite3* handle = sqliteHandle(db);
        if (!handle)
            throw DatabaseException(QStringLiteral("not an SQLite database"));
        QStringList quoted;
        for (const QString& column : layout.columns)
            quoted << u'"' + column + u'"';
        const QString placeholders = QStringLiteral("?,").repeated(layout.columns.size()).chopped(1);
        RowInsert insert(
            handle,
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);").arg(dest.table, quoted.join(u','), placeholders));

        // One pass: each row is checked, then stored. A fault in a later row, or the program asked to end,
        // leaves the transaction uncommitted, and its end rolls everything back: the old rows stay.
        RowReader rows(text, layout);
        std::vector<QByteArrayView> values(size_t(layout.columns.size()));
        for (qsizetype stored = 0; rows.next(values);) {
            insert.insert(values);
            if (++stored % kBatchRows == 0 && Termination::requested())
                return {Outcome::Stopped, QString()};
        }
        if (!rows.fault().isEmpty())
            return {Outcome::Refused, rows.fault()};
        transaction.commit();
    } catch (const DatabaseException& e) {
        return {Outcome::DatabaseError, e.message()};
    }
    return {};
}

} // namespace

QString check(QByteArrayView utf8, const Destination& dest, Check what) {
    return checkSound(SoundUtf8(utf8).view(), dest, what);
}

QString check(const QString& text, const Destination& dest, Check what) {
    return check(QByteArrayView(text.toUtf8()), dest, what);
}

Outcome import(QSqlDatabase& db, QByteArrayView utf8, const Destination& dest) {
    return importSound(db, SoundUtf8(utf8).view(), dest);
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

namespace {

// A list whose header is wrong is refused before the database is opened; a fault in a row is found while the rows
// are stored and undoes the whole import. Either way the old rows stay.
void importList(QByteArrayView utf8, const Destination& dest) {
    const SoundUtf8 text(utf8);
    Outcome outcome;
    if (const QString problem = checkSound(text.view(), dest, Check::Header); !problem.isEmpty()) {
        outcome = {Outcome::Refused, problem};
    } else if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return;
    } else {
        QSqlDatabase connection = App::db->connection();
        outcome = importSound(connection, text.view(), dest);
    }
    switch (outcome.kind) {
    case Outcome::Done:
        return;
    case Outcome::Refused:
        Ui::MsgBox(refusal(dest, outcome.why));
        return;
    case Outcome::DatabaseError:
        App::tellDatabaseError(outcome.why);
        return;
    case Outcome::Stopped:
        // Asked to end (Ctrl-C, SIGTERM) while the event loop waited for the import: the rest of the start-up is
        // not worth doing either.
        Ui::debugLog(dest.fileName + QStringLiteral(": import stopped, the program is ending; the old rows stay"));
        App::Quit();
        return;
    }
}

} // namespace

} // namespace MerImport

namespace Module1 {

void UPD_DB_ImportVehiclesSQLNew(const QByteArray& utf8) {
    MerImport::importList(utf8, MerImport::vehicleList());
}

void UPD_DB_ImportCalibration(const QByteArray& utf8) {
    MerImport::importList(utf8, MerImport::calibrationList());
}

void UPD_DB_ImportVehiclesSQLNew(const QString& text) {
    UPD_DB_ImportVehiclesSQLNew(text.toUtf8());
}

void UPD_DB_ImportCalibration(const QString& text) {
    UPD_DB_ImportCalibration(text.toUtf8());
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
