#include "data/AppRows.h"

#include "data/App.h"
#include "data/DbMessages.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <QVariant>
#include <algorithm>
#include <cmath>

namespace AppRows {

namespace {

void appendSplit(QStringList& rows, const QString& value) {
    // An empty value is what the lists' joined queries give when nothing matches: no row rather than a blank.
    if (!value.isEmpty())
        rows << value.split(u'|');
}

} // namespace

PopupRows fromColumn(RowSet* rows, const QString& column) {
    PopupRows out;
    if (!rows) {
        out.messages << DbMessages::NoResult;
        return out;
    }
    try {
        for (; !rows->AfterLastRow(); rows->MoveToNextRow())
            appendSplit(out.rows, rows->ColumnText(column));
    } catch (const DatabaseException& e) {
        out.messages << DbMessages::Error + e.message();
    }
    return out;
}

PopupRows fromQuery(const QString& column, const QString& query, const QVariantList& values) {
    if (!App::dbconnect())
        return {{}, {DbMessages::NoConnection}};
    std::optional<RowSet> rs;
    try {
        rs = App::db->SelectSQL(query, values);
    } catch (const DatabaseException& e) {
        return {{}, {DbMessages::Error + e.message()}};
    }
    return fromColumn(&*rs, column);
}

int yearValue(const QString& text) {
    const double v = std::trunc(Text::val(text));
    if (!(v >= 0)) // negative, or not a number
        return 0;
    return static_cast<int>(std::min(v, 9999.0));
}

namespace {
// The empty word (nothing chosen yet, as at start-up) is in every type: "LIKE '%%'" holds for exactly the rows
// with a type, which is cheaper to ask without the pattern.
const QString kAllYears = QStringLiteral("SELECT MIN(Year_Start) AS Low, MAX(Year_Stop) AS High FROM Vehicle "
                                         "WHERE Type IS NOT NULL");
} // namespace

void readAllYearsAhead() {
    if (App::db && App::db->IsConnected())
        App::db->ScanAhead(kAllYears);
}

PopupRows years(const QString& type) {
    PopupRows out;
    if (!App::dbconnect()) {
        out.messages << DbMessages::NoConnection << DbMessages::NoResult;
        return out;
    }
    QString low, high;
    try {
        // The lowest start and the highest stop in one pass over the table (it holds tens of thousands of rows
        // and this runs as the main window opens). Which of the two is lower does not matter: YrRange takes its
        // bounds either way round.
        RowSet rs = type.isEmpty()
                        ? App::db->SelectScan(kAllYears)
                        : App::db->SelectScan(QStringLiteral("SELECT MIN(Year_Start) AS Low, MAX(Year_Stop) AS High "
                                                             "FROM Vehicle WHERE Type LIKE ?"),
                                              {u'%' + type + u'%'});
        if (!rs.AfterLastRow()) {
            low = rs.ColumnText(QStringLiteral("Low"));
            high = rs.ColumnText(QStringLiteral("High"));
        }
    } catch (const DatabaseException& e) {
        out.messages << DbMessages::Error + e.message() << DbMessages::NoResult;
        return out;
    }
    out.rows = App::YrRange(yearValue(low), yearValue(high)).split(u'\n');
    return out;
}

JsonRows fromJsonArray(const QByteArray& json, int extra) {
    JsonRows out;
    try {
        // The list runs to megabytes: each element becomes its row as soon as it is read and is let go. The first
        // fault of an element is kept; the whole text must still be JSON for that fault to be the one told.
        std::exception_ptr elementFault;
        int cells = 0;
        size_t i = 0;
        const JsonUtil::Streamed read = JsonUtil::forEachEntry(json, [&](std::string&&, Json&& element) {
            const size_t at = i++;
            if (elementFault)
                return;
            if (!element.is_object()) {
                elementFault = std::make_exception_ptr(
                    TypeMismatchException(QStringLiteral("Element %1 is not an object.").arg(at)));
                return;
            }
            if (at == 0) {
                const int k = static_cast<int>(element.size());
                out.memberCount = k;
                cells = std::max(0, k + extra - 3);
                out.rows = TextRows(cells);
            }
            if (element.size() < size_t(cells)) {
                elementFault = std::make_exception_ptr(OutOfBoundsException(
                    QStringLiteral("Element %1 has %2 members, %3 are read.").arg(at).arg(element.size()).arg(cells)));
                return;
            }
            QStringList row;
            row.reserve(cells);
            for (int j = 0; j < cells; ++j) {
                const QString text = JsonUtil::valueText(*JsonUtil::memberAt(element, size_t(j)).second);
                row << ((j == 2 || j == 3) ? Text::format(Text::val(text), QStringLiteral("###.0")) : text);
            }
            out.rows.append(row);
        });
        // Rows read from a text that turns out to be no array (members of an object, or elements before the damage)
        // are none of its rows.
        if (read.kind != JsonUtil::Streamed::Array)
            out = JsonRows();
        if (read.kind == JsonUtil::Streamed::Malformed)
            throw InvalidArgumentException(QStringLiteral("The text is not JSON: ") + read.error);
        if (read.kind != JsonUtil::Streamed::Array)
            throw TypeMismatchException(QStringLiteral("The JSON is not an array."));
        if (i == 0)
            throw OutOfBoundsException(QStringLiteral("The JSON array has no element."));
        if (elementFault)
            std::rethrow_exception(elementFault);
    } catch (const RuntimeException&) {
        out.failure = std::current_exception();
    }
    return out;
}

} // namespace AppRows

namespace App {

QString YrRange(qint64 low, qint64 high) {
    if (low > high)
        std::swap(low, high);
    // Counted down rather than built by recursion: the span comes from stored data and may be long.
    QStringList years;
    for (qint64 y = high;; --y) {
        years << QString::number(y);
        if (y == low)
            break;
    }
    return years.join(u'\n');
}

} // namespace App
