#include "service/MerImport.h"

#include "data/App.h"
#include "data/DbMessages.h"
#include "platform/Termination.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QVariant>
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

// What the header line says and where the rows are.
struct Layout {
    QStringList columns; // destination column of each header name, in header order
    qsizetype bodyStart; // just after the opening quote of the first value
    qsizetype innerEnd;  // the closing quote of the last value
};

// Checks everything but the rows: the trailer, the header line and the quotes around the body.
QString readLayout(const QString& s, const Destination& dest, Layout& out) {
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
    if (cr >= end || QStringView(s).sliced(cr + 1, end - cr - 1).trimmed().isEmpty())
        return QStringLiteral("the list is empty: it has a header line and no rows");

    // Body: from the opening quote of the first value to the closing quote of the last.
    const qsizetype bodyStart = cr + 1;
    if (end - bodyStart < 2 || s[bodyStart] != u'"' || s[end - 1] != u'"')
        return QStringLiteral("the list has no rows in quotes after its header line");
    out.bodyStart = bodyStart + 1;
    out.innerEnd = end - 1;
    return QString();
}

// The rows, one at a time, each checked as it is read: between the body's outer quotes a quote may only stand in
// a value separator (quote, comma, quote) or a row separator (quote, CR, quote); anything else is a stray quote,
// an empty line or text outside the quotes. Values point into the text.
class RowReader {
public:
    RowReader(const QString& text, const Layout& layout)
        : c_(text.constData()), p_(layout.bodyStart), innerEnd_(layout.innerEnd), n_(layout.columns.size()) {}

    // The next row's values (values holds n); false after the last row or at a fault (fault() is set then).
    bool next(std::vector<QStringView>& values) {
        if (done_)
            return false;
        ++row_;
        qsizetype inRow = 0;
        qsizetype valueStart = p_;
        const auto add = [&](qsizetype valueEnd) {
            if (inRow < n_)
                values[size_t(inRow)] = QStringView(c_ + valueStart, valueEnd - valueStart);
            ++inRow;
        };
        for (qsizetype p = valueStart; p < innerEnd_;) {
            const qsizetype quote = QStringView(c_ + p, innerEnd_ - p).indexOf(u'"');
            if (quote < 0)
                break;
            p += quote;
            if (p + 2 >= innerEnd_ || c_[p + 2] != u'"' || (c_[p + 1] != u',' && c_[p + 1] != u'\r')) {
                done_ = true;
                fault_ = QStringLiteral("row %1 has a double quote out of place").arg(row_);
                return false;
            }
            add(p);
            const bool rowEnds = c_[p + 1] == u'\r';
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

    const QChar* c_;
    qsizetype p_;
    qsizetype innerEnd_;
    qsizetype n_;
    qsizetype row_ = 0;
    bool done_ = false;
    QString fault_;
};

// One prepared insert, straight through SQLite: the QtSql driver's bookkeeping per row would cost more than the
// inserts themselves. Values are bound as UTF-8 (the Qt driver binds UTF-16, and SQLite drops a leading U+FEFF of
// such text and byte-swaps text after a leading U+FFFE), each row encoded into one reused buffer. Raises
// DatabaseException with SQLite's message.
class RowInsert {
public:
    RowInsert(sqlite3* h, const QString& sql, qsizetype columns) : h_(h), ends_(size_t(columns)) {
        sqlite3_stmt* raw = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &raw, nullptr) != SQLITE_OK)
            throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(h)));
        st_.reset(raw);
    }

    void insert(const std::vector<QStringView>& values) {
        qsizetype need = 1;
        for (const QStringView v : values)
            need += toUtf8_.requiredSpace(v.size());
        if (buffer_.size() < need)
            buffer_.resize(need);
        char* const out = buffer_.data();
        char* p = out;
        for (size_t i = 0; i < values.size(); ++i) {
            p = toUtf8_.appendToBuffer(p, values[i]);
            ends_[i] = p - out;
        }
        qsizetype from = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            // A non-null pointer keeps an empty value text rather than NULL.
            sqlite3_bind_text(st_.get(), int(i) + 1, out + from, int(ends_[i] - from), SQLITE_STATIC);
            from = ends_[i];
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
    QStringEncoder toUtf8_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QByteArray buffer_;
    std::vector<qsizetype> ends_;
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

QString check(const QString& text, const Destination& dest, Check what) {
    Layout layout;
    const QString problem = readLayout(text, dest, layout);
    if (!problem.isEmpty() || what == Check::Header)
        return problem;
    RowReader rows(text, layout);
    std::vector<QStringView> values(size_t(layout.columns.size()));
    while (rows.next(values)) {
    }
    return rows.fault();
}

Outcome import(QSqlDatabase& db, const QString& text, const Destination& dest) {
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
            handle, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);").arg(dest.table, quoted.join(u','), placeholders),
            layout.columns.size());

        // One pass: each row is checked, then stored. A fault in a later row, or the program asked to end,
        // leaves the transaction uncommitted, and its end rolls everything back: the old rows stay.
        RowReader rows(text, layout);
        std::vector<QStringView> values(size_t(layout.columns.size()));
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

QString statusProblem(int status) {
    if (status == 401 || status == 403)
        return QStringLiteral("the file server refused the account (HTTP %1)").arg(status);
    if (status >= 400)
        return QStringLiteral("the file server answered with an error (HTTP %1) instead of the list").arg(status);
    return QString();
}

QString refusal(const Destination& dest, const QString& problem) {
    return DbMessages::Error + dest.fileName + QStringLiteral(": ") + problem;
}

} // namespace MerImport

namespace Module1 {

namespace {

// A list whose header is wrong is refused before the database is opened; a fault in a row is found while the rows
// are stored and undoes the whole import. Either way the old rows stay.
void importList(const QString& text, const MerImport::Destination& dest) {
    MerImport::Outcome outcome;
    if (const QString problem = MerImport::check(text, dest, MerImport::Check::Header); !problem.isEmpty()) {
        outcome = {MerImport::Outcome::Refused, problem};
    } else if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return;
    } else {
        QSqlDatabase connection = App::db->connection();
        outcome = MerImport::import(connection, text, dest);
    }
    switch (outcome.kind) {
    case MerImport::Outcome::Done:
        return;
    case MerImport::Outcome::Refused:
        Ui::MsgBox(MerImport::refusal(dest, outcome.why));
        return;
    case MerImport::Outcome::DatabaseError:
        Ui::MsgBox(DbMessages::Error + outcome.why);
        return;
    case MerImport::Outcome::Stopped:
        // Asked to end (Ctrl-C, SIGTERM) while the event loop waited for the import: the rest of the start-up is
        // not worth doing either.
        Ui::debugLog(dest.fileName + QStringLiteral(": import stopped, the program is ending; the old rows stay"));
        App::Quit();
        return;
    }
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
