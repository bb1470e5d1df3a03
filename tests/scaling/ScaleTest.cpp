// The stored-scale list's look-up and the copies between the list, table Scale and the preferences'
// "Scaling" object.
#include "data/App.h"
#include "data/Module1.h"
#include "support/QtPrint.h"
#include "data/RORA.h"
#include "scaling/ScaleStore.h"
#include "scaling/ScalePrefs.h"
#include "support/RecordingUi.h"
#include "support/ScaleTable.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

Scale scale(const QString& path, const QString& x, const QString& y) {
    Scale s;
    s.Path = path;
    s.X = x;
    s.Y = y;
    return s;
}

QStringList listed() {
    QStringList out;
    for (const Scale& s : Module1::ScaledPaths)
        out << s.Path + '=' + s.X + '/' + s.Y;
    return out;
}

class ScaleStores : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(App::dbCheck());
        App::db.reset();
    }
};

} // namespace

TEST(PathLookup, AnswersAndChangesAsEachOperationSays) {
    using Module1::PathLookup;
    EXPECT_EQ(PathLookup("a", "search", "", ""), (QStringList{"not found", ""}));
    Module1::ScaledPaths = {scale("a", "", ".25"), scale("b", "-.10", ""), scale("c", ".05", ".05")};

    EXPECT_EQ(PathLookup("", "search", "", ""), (QStringList{"no search path", ""}));
    EXPECT_EQ(PathLookup("", "delete", "", ""), (QStringList{"no search path", ""}));
    EXPECT_EQ(PathLookup("a", "search", "", ""), (QStringList{".25", ""})) << "length first, then width";
    EXPECT_EQ(PathLookup("B", "search", "", ""), (QStringList{"", "-.10"})) << "letter case is ignored";
    EXPECT_EQ(PathLookup("zz", "search", "", ""), (QStringList{"not found", ""}));

    EXPECT_EQ(PathLookup("a", "update", ".10", "-.05"), (QStringList{"updated", ""}));
    EXPECT_EQ(PathLookup("a", "search", "", ""), (QStringList{".10", "-.05"}));
    EXPECT_EQ(PathLookup("a", "update", "", ""), (QStringList{"", ""}));
    EXPECT_EQ(PathLookup("a", "search", "", ""), (QStringList{".10", "-.05"}));
    EXPECT_EQ(PathLookup("zz", "update", ".10", ""), (QStringList{"not found", ""}));

    EXPECT_EQ(PathLookup("b", "delete", "", ""), (QStringList{"deleted", ""}));
    EXPECT_EQ(listed(), (QStringList{"a=-.05/.10", "c=.05/.05"}));
    EXPECT_EQ(PathLookup("b", "delete", "", ""), (QStringList{"not found", ""}));
    EXPECT_EQ(PathLookup("c", "rename", "", ""), (QStringList{"not found", ""}));
}

TEST_F(ScaleStores, TheReloadTakesEveryRowOnceAndSkipsNil) {
    Module1::ScaledPaths = {scale("stale", ".5", ".5")};
    ScaleTable::addRow("a.plt", ".25", "");
    ScaleTable::addRow("NIL", ".1", ".1");
    ScaleTable::addRow("A.PLT", ".50", ".50"); // another row for the table, the same path for the list
    ScaleTable::addRow("b.plt", "", "-.05");
    Module1::UPD_DB_ScalingInfo_Get();
    EXPECT_EQ(listed(), (QStringList{"a.plt=.25/", "b.plt=/-.05"}));
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST_F(ScaleStores, AReloadThatCannotReadTheTableKeepsTheList) {
    Module1::ScaledPaths = {scale("kept", ".5", ".5")};
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("DROP TABLE Scale");
    Module1::UPD_DB_ScalingInfo_Get();
    EXPECT_EQ(testUi().messages, QStringList{"Databae Error: no such table: Scale"});
    EXPECT_EQ(listed(), QStringList{"kept=.5/.5"});

    testUi().messages.clear();
    App::db.reset();
    ASSERT_TRUE(QDir(RORA::AppSupport()).removeRecursively());
    Module1::UPD_DB_ScalingInfo_Get();
    ASSERT_FALSE(testUi().messages.isEmpty());
    EXPECT_EQ(testUi().messages.back(), "Databae Error:  Could not connect to Database");
    EXPECT_EQ(listed(), QStringList{"kept=.5/.5"});
}

TEST_F(ScaleStores, TheStartUpCopyReplacesTheTableInOneGo) {
    ScaleTable::addRow("old.plt", ".5", ".5");
    const Json prefs =
        JsonUtil::parse(QByteArray(R"({"Scaling":{"a":{"X":".25","Y":".10"},"b":{"Y":"-.05"},"c":{"X":"","Y":""}}})"))
            .value();
    Module1::UPD_DB_ScalingInfo_Compare(prefs);
    EXPECT_EQ(ScaleTable::rows(), (QStringList{"a=.25/.10", "b=/-.05", "c=/"}));
    EXPECT_EQ(listed(), (QStringList{"a=.25/.10", "b=/-.05", "c=/"}));
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST_F(ScaleStores, ARowThatCannotBeStoredStaysInTheListOnly) {
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("CREATE TRIGGER refuse BEFORE INSERT ON Scale WHEN NEW.Path = 'bad' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const Json prefs =
        JsonUtil::parse(QByteArray(R"({"Scaling":{"a":{"X":".25","Y":""},"bad":{"X":".1","Y":""},"c":{}}})")).value();
    Module1::UPD_DB_ScalingInfo_Compare(prefs);
    EXPECT_EQ(testUi().messages, QStringList{"Databae Error: refused"});
    EXPECT_EQ(ScaleTable::rows(), (QStringList{"a=.25/", "c=/"}));
    EXPECT_EQ(listed(), (QStringList{"a=.25/", "bad=.1/", "c=/"}));
}

TEST_F(ScaleStores, WithoutScalesOrDatabaseTheTableIsLeftAlone) {
    ScaleTable::addRow("kept.plt", ".5", ".5");
    Module1::ScaledPaths = {scale("x", "", "")};
    Module1::UPD_DB_ScalingInfo_Compare(JsonUtil::parse(QByteArray(R"({"Scaling":"No Scaling Saved"})")).value());
    EXPECT_TRUE(Module1::ScaledPaths.empty());
    EXPECT_EQ(ScaleTable::rows(), QStringList{"kept.plt=.5/.5"});
    EXPECT_TRUE(testUi().messages.isEmpty());

    App::db.reset();
    ASSERT_TRUE(QDir(RORA::AppSupport()).removeRecursively());
    Module1::UPD_DB_ScalingInfo_Compare(JsonUtil::parse(QByteArray(R"({"Scaling":{"a":{"X":".25","Y":""}}})")).value());
    ASSERT_FALSE(testUi().messages.isEmpty());
    EXPECT_EQ(testUi().messages.back(), "Databae Error:  Could not connect to Database to save scaling");
    EXPECT_TRUE(Module1::ScaledPaths.empty());
}

TEST(ScalingValue, OneObjectPerPathInListOrderWithStringsOnly) {
    EXPECT_EQ(Module1::UTL_Create_JSON_scalearray().dump(), "{}");
    Module1::ScaledPaths = {scale("z.plt", ".25", ".10"), scale("a.plt", "-.05", "")};
    EXPECT_EQ(Module1::UTL_Create_JSON_scalearray().dump(),
              R"({"z.plt":{"X":".25","Y":".10"},"a.plt":{"X":"-.05","Y":""}})");
}
