#pragma once
// The preferences file's place, file helpers and table Scale, for the preferences tests.
#include "data/App.h"
#include "data/RORA.h"
#include "platform/Json.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace PrefsTest {

inline QString folder() {
    return RORA::AppSupport();
}
inline QString prefsFile() {
    return QDir(folder()).filePath(App::Appname() + ".json");
}
inline QString legacyFile() {
    return QDir(folder()).filePath(App::Appname() + ".plist");
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}
inline Json fileJson(const QString& path = prefsFile()) {
    return JsonUtil::parse(readBytes(path)).value_or(Json("<not JSON>"));
}

inline void addScaleRow(const QString& path, const QString& x, const QString& y) {
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("INSERT INTO Scale (Path, X, Y) VALUES (?, ?, ?)", {path, x, y});
}
// Many rows in one transaction (a commit per row would take seconds).
inline void addScaleRows(const QStringList& paths, const QString& x, const QString& y) {
    ASSERT_TRUE(App::dbconnect());
    App::db->BeginTransaction();
    for (const QString& path : paths)
        App::db->ExecuteSQL("INSERT INTO Scale (Path, X, Y) VALUES (?, ?, ?)", {path, x, y});
    App::db->CommitTransaction();
}
// Table Scale as "path=X/Y" lines, in row order.
inline QStringList scaleRows() {
    if (!App::dbconnect())
        return {"<no database>"};
    QStringList rows;
    for (RowSet rs = App::db->SelectSQL("SELECT Path, X, Y FROM Scale ORDER BY rowid"); !rs.AfterLastRow();
         rs.MoveToNextRow())
        rows << rs.ColumnAtText(0) + '=' + rs.ColumnAtText(1) + '/' + rs.ColumnAtText(2);
    return rows;
}

// The data folder with its database.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(App::dbCheck());
        App::db.reset();
    }
};

} // namespace PrefsTest
