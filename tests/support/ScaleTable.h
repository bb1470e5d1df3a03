#pragma once
// Table Scale of the local database and the stored-scale list in memory, for tests of the stored scales.
#include "data/App.h"
#include "data/Module1.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace ScaleTable {

inline void addRow(const QString& path, const QString& x, const QString& y) {
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("INSERT INTO Scale (Path, X, Y) VALUES (?, ?, ?)", {path, x, y});
}

// Many rows in one transaction (a commit per row would take seconds).
inline void addRows(const QStringList& paths, const QString& x, const QString& y) {
    ASSERT_TRUE(App::dbconnect());
    Transaction transaction(*App::db);
    for (const QString& path : paths)
        App::db->ExecuteSQL("INSERT INTO Scale (Path, X, Y) VALUES (?, ?, ?)", {path, x, y});
    transaction.commit();
}

// The table as "path=X/Y" lines, in row order.
inline QStringList rows() {
    if (!App::dbconnect())
        return {"<no database>"};
    QStringList out;
    for (RowSet rs = App::db->SelectSQL("SELECT Path, X, Y FROM Scale ORDER BY rowid"); !rs.AfterLastRow();
         rs.MoveToNextRow())
        out << rs.ColumnAtText(0) + '=' + rs.ColumnAtText(1) + '/' + rs.ColumnAtText(2);
    return out;
}

// The stored-scale list Module1::ScaledPaths in the same form, in list order.
inline QStringList listed() {
    QStringList out;
    for (const Scale& s : Module1::ScaledPaths)
        out << s.Path + '=' + s.X + '/' + s.Y;
    return out;
}

} // namespace ScaleTable
