#pragma once
// Table contents as text, for comparing what a test expects: a row's cells joined by "|", SQL NULL shown as
// "<null>" (so it differs from the empty text).
#include "data/App.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace DbRows {

inline QString cellText(const QVariant& v) {
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// Every row of the query, in order, as its cells.
inline std::vector<QStringList> table(SQLiteDatabase& db, const QString& sql, const QVariantList& values = {}) {
    std::vector<QStringList> out;
    for (RowSet rs = db.SelectSQL(sql, values); !rs.AfterLastRow(); rs.MoveToNextRow()) {
        QStringList row;
        for (int i = 0; i < rs.ColumnCount(); ++i)
            row << cellText(rs.ColumnAt(i));
        out.push_back(row);
    }
    return out;
}

// Every row of the query, in order, as "a|b|c".
inline QStringList rows(SQLiteDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QStringList out;
    for (const QStringList& row : table(db, sql, values))
        out << row.join(u'|');
    return out;
}

// The same on a fresh connection to the program's database.
inline QStringList rows(const QString& sql, const QVariantList& values = {}) {
    EXPECT_TRUE(App::dbconnect());
    return App::db ? rows(*App::db, sql, values) : QStringList();
}

} // namespace DbRows
