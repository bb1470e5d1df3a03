#pragma once
// The preferences file's place, file helpers and table Scale, for the preferences tests.
#include "data/App.h"
#include "data/RORA.h"
#include "platform/Json.h"
#include "platform/Seams.h"
#include "support/ScaleTable.h"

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

// The data folder with its database, and the program's clock at noon of 15 June 2024 (local time).
class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(App::dbCheck());
        App::db.reset();
        Seams::active().clock = [] { return QDateTime(QDate(2024, 6, 15), QTime(12, 0)); };
    }
};

} // namespace PrefsTest
