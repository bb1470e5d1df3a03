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
        // The empty word (nothing chosen yet, as at start-up) is in every type: "LIKE '%%'" holds for exactly
        // the rows with a type, which is cheaper to ask without the pattern.
        RowSet rs = type.isEmpty()
                        ? App::db->SelectSQL(QStringLiteral("SELECT MIN(Year_Start) AS Low, MAX(Year_Stop) AS High "
                                                            "FROM Vehicle WHERE Type IS NOT NULL"))
                        : App::db->SelectSQL(QStringLiteral("SELECT MIN(Year_Start) AS Low, MAX(Year_Stop) AS High "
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

JsonRows fromJsonArray(const QString& json, int extra) {
    JsonRows out;
    try {
        QString error;
        const auto doc = JsonUtil::parse(json, &error);
        if (!doc)
            throw InvalidArgumentException(QStringLiteral("The text is not JSON: ") + error);
        if (!doc->is_array())
            throw TypeMismatchException(QStringLiteral("The JSON is not an array."));
        if (doc->empty())
            throw OutOfBoundsException(QStringLiteral("The JSON array has no element."));
        if (!doc->front().is_object())
            throw TypeMismatchException(QStringLiteral("Element 0 is not an object."));
        const int k = static_cast<int>(doc->front().size());
        out.memberCount = k;
        const int cells = std::max(0, k + extra - 3);
        for (size_t i = 0; i < doc->size(); ++i) {
            const Json& element = (*doc)[i];
            if (!element.is_object())
                throw TypeMismatchException(QStringLiteral("Element %1 is not an object.").arg(i));
            if (element.size() < size_t(cells))
                throw OutOfBoundsException(
                    QStringLiteral("Element %1 has %2 members, %3 are read.").arg(i).arg(element.size()).arg(cells));
            QStringList row;
            for (int j = 0; j < cells; ++j) {
                const QString text = JsonUtil::valueText(*JsonUtil::memberAt(element, size_t(j)).second);
                row << ((j == 2 || j == 3) ? Text::format(Text::val(text), QStringLiteral("###.0")) : text);
            }
            out.rows.push_back(row);
        }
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
