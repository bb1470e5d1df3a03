#pragma once
// A fresh local database and a current cutter for the tests of the cutter model table and its loaders.
#include "data/App.h"
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "support/DbRows.h"

#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace CutterDb {

inline const QVariant Null{};

inline void create() {
    ASSERT_TRUE(App::dbCheck());
}

inline void addRow(const QVariant& mfg, const QVariant& model, const QVariant& header, const QVariant& filter,
                   const QVariant& footer, const QVariant& postFeed) {
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("INSERT INTO Cutter (Mfg, Model, Header, Filter, Footer, PostFeed) VALUES (?, ?, ?, ?, ?, ?)",
                        {mfg, model, header, filter, footer, postFeed});
}

// Every row of table Cutter in row order: Mfg, Model, Header, Filter, Footer, PostFeed ("<null>" for NULL).
inline std::vector<QStringList> rows() {
    EXPECT_TRUE(App::dbconnect());
    return DbRows::table(*App::db, "SELECT Mfg, Model, Header, Filter, Footer, PostFeed FROM Cutter ORDER BY ID");
}

inline void setCurrentCutter(const QString& name) {
    CutterUtilities::mycutter = std::make_shared<Cutter>(QString(), QString());
    CutterUtilities::mycutter->DeviceName = name;
}

} // namespace CutterDb
