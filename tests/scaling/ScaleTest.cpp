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
#include <QFile>
#include <gtest/gtest.h>

namespace {

using ScaleTable::listed;

// Arguments come as width correction first, then length correction, the reverse of what PathLookup
// answers. Width and Length are left as a new record has them.
Scale scale(const QString& path, const QString& x, const QString& y) {
    Scale s;
    s.Path = path;
    s.X = x;
    s.Y = y;
    return s;
}

// Drops the connection object after the database check, so a test starts without one. A test that
// runs SQL through App::db itself has to call App::dbconnect first, because App::db is null until
// then.
class ScaleStores : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(App::dbCheck());
        App::db.reset();
    }
};

} // namespace

// A search answers the two corrections, Y before X. The other operations answer a status word and
// an empty second string. The first look-up comes before the list is filled and counts on it being
// empty.
TEST(PathLookup, AnswersAndChangesAsEachOperationSays) {
    using Module1::PathLookup;
    EXPECT_EQ(PathLookup("a", "search", "", ""), (QStringList{"not found", ""}));
    Module1::ScaledPaths = {scale("a", "", ".25"), scale("b", "-.10", ""), scale("c", ".05", ".05")};

    EXPECT_EQ(PathLookup("", "search", "", ""), (QStringList{"no search path", ""}));
    EXPECT_EQ(PathLookup("", "delete", "", ""), (QStringList{"no search path", ""}));
    EXPECT_EQ(PathLookup("a", "search", "", ""), (QStringList{".25", ""})) << "length first, then width";
    EXPECT_EQ(PathLookup("B", "search", "", ""), (QStringList{"", "-.10"})) << "letter case is ignored";
    EXPECT_EQ(PathLookup("zz", "search", "", ""), (QStringList{"not found", ""}));

    // An update takes its values in the order a search answers them, Y and then X: ".10" and
    // "-.05" come back from the next search in the same places.
    EXPECT_EQ(PathLookup("a", "update", ".10", "-.05"), (QStringList{"updated", ""}));
    EXPECT_EQ(PathLookup("a", "search", "", ""), (QStringList{".10", "-.05"}));
    // An update with two empty values answers neither "updated" nor "not found" and changes
    // nothing, as the search after it shows. Removing a scale needs "delete".
    EXPECT_EQ(PathLookup("a", "update", "", ""), (QStringList{"", ""}));
    EXPECT_EQ(PathLookup("a", "search", "", ""), (QStringList{".10", "-.05"}));
    EXPECT_EQ(PathLookup("zz", "update", ".10", ""), (QStringList{"not found", ""}));

    EXPECT_EQ(PathLookup("b", "delete", "", ""), (QStringList{"deleted", ""}));
    // listed() writes path=X/Y, so the record that a search answers as .10, -.05 reads a=-.05/.10
    // here.
    EXPECT_EQ(listed(), (QStringList{"a=-.05/.10", "c=.05/.05"}));
    EXPECT_EQ(PathLookup("b", "delete", "", ""), (QStringList{"not found", ""}));
    // The path is stored, so "not found" here comes from the unknown operation and not from a
    // missing record.
    EXPECT_EQ(PathLookup("c", "rename", "", ""), (QStringList{"not found", ""}));
}

// The reload replaces the list instead of adding to it, so "stale" goes. Of rows whose paths
// differ in letter case alone the first one counts: a.plt keeps .25, and the .50 of A.PLT is
// dropped.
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
    // With the table gone the connection still opens but the query fails, which is the first of
    // the two ways a reload can go wrong.
    App::db->ExecuteSQL("DROP TABLE Scale");
    Module1::UPD_DB_ScalingInfo_Get();
    EXPECT_EQ(testUi().messages, QStringList{"Databae Error: no such table: Scale"});
    EXPECT_EQ(listed(), QStringList{"kept=.5/.5"});

    testUi().messages.clear();
    // The connection is dropped before its folder is removed. SQLite could otherwise go on reading
    // through the file it holds open, and the failure to connect would not be reached.
    App::db.reset();
    ASSERT_TRUE(QDir(RORA::AppSupport()).removeRecursively());
    Module1::UPD_DB_ScalingInfo_Get();
    ASSERT_FALSE(testUi().messages.isEmpty());
    // The last message alone is compared, so the test allows for others reported ahead of it on
    // the way to the failed connection.
    EXPECT_EQ(testUi().messages.back(), "Databae Error:  Could not connect to Database");
    EXPECT_EQ(listed(), QStringList{"kept=.5/.5"});
}

// The preferences win over the table at start-up: old.plt is gone afterwards. A missing "X", as in
// b, is stored as an empty string, and c is stored although both its values are empty.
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
    // The trigger refuses a single path and lets the inserts before and after it through. One
    // refused row therefore costs one message and neither undoes a nor stops c.
    App::db->ExecuteSQL("CREATE TRIGGER refuse BEFORE INSERT ON Scale WHEN NEW.Path = 'bad' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const Json prefs =
        JsonUtil::parse(QByteArray(R"({"Scaling":{"a":{"X":".25","Y":""},"bad":{"X":".1","Y":""},"c":{}}})")).value();
    Module1::UPD_DB_ScalingInfo_Compare(prefs);
    EXPECT_EQ(testUi().messages, QStringList{"Databae Error: refused"});
    EXPECT_EQ(ScaleTable::rows(), (QStringList{"a=.25/", "c=/"}));
    EXPECT_EQ(listed(), (QStringList{"a=.25/", "bad=.1/", "c=/"}));
}

// "Scaling" may hold a text in place of an object. That empties the list but must not empty the
// table, or a preferences file without scales would wipe what the database still has.
TEST_F(ScaleStores, WithoutScalesTheTableIsLeftAlone) {
    ScaleTable::addRow("kept.plt", ".5", ".5");
    Module1::ScaledPaths = {scale("x", "", "")};
    Module1::UPD_DB_ScalingInfo_Compare(JsonUtil::parse(QByteArray(R"({"Scaling":"No Scaling Saved"})")).value());
    EXPECT_TRUE(Module1::ScaledPaths.empty());
    EXPECT_EQ(ScaleTable::rows(), QStringList{"kept.plt=.5/.5"});
    EXPECT_TRUE(testUi().messages.isEmpty());
}

// The database out of reach when the preferences are read: the scales stay in the list, the table takes them
// once it can be reached again, and no reload in between empties the list.
TEST_F(ScaleStores, ScalesTheTableCouldNotTakeAtStartUpReachItLater) {
    ScaleTable::addRow("old.plt", ".5", ".5");
    // The connection is closed before the file is moved, since an open one could go on using the
    // file under its new name.
    App::db.reset();
    const QString dbFile = QDir(RORA::AppSupport()).filePath(App::dn());
    ASSERT_TRUE(QFile::rename(dbFile, dbFile + ".away"));
    Module1::UPD_DB_ScalingInfo_Compare(
        JsonUtil::parse(QByteArray(R"({"Scaling":{"a":{"X":".25","Y":""},"b":{"X":"","Y":"-.10"}}})")).value());
    ASSERT_FALSE(testUi().messages.isEmpty());
    EXPECT_EQ(testUi().messages.back(), "Databae Error:  Could not connect to Database to save scaling");
    EXPECT_EQ(listed(), (QStringList{"a=.25/", "b=/-.10"}));

    Module1::UPD_DB_ScalingInfo_Get(); // still out of reach: the list is kept
    EXPECT_EQ(listed(), (QStringList{"a=.25/", "b=/-.10"}));

    // With the file back, the next reload first has to write the scales still waiting in the list
    // and may read the table only after that. Reading first would bring back old.plt and lose a
    // and b.
    ASSERT_TRUE(QFile::rename(dbFile + ".away", dbFile));
    testUi().messages.clear();
    Module1::UPD_DB_ScalingInfo_Get();
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join('|').toStdString();
    EXPECT_EQ(ScaleTable::rows(), (QStringList{"a=.25/", "b=/-.10"})) << "the preferences' scales replace the table";
    EXPECT_EQ(listed(), (QStringList{"a=.25/", "b=/-.10"}));

    // The waiting scales have been written by now, so this reload must read: a row added directly
    // to the table appears in the list. If the scales still counted as waiting, c would be
    // overwritten.
    ScaleTable::addRow("c", ".05", ""); // from now on the table is the master again
    Module1::UPD_DB_ScalingInfo_Get();
    EXPECT_EQ(listed(), (QStringList{"a=.25/", "b=/-.10", "c=.05/"}));
}

// Emptying the table is the first step, and its failure ends the writing. Two scales are given so
// that inserts tried regardless would show up as further messages.
TEST_F(ScaleStores, ATableThatCannotBeEmptiedKeepsItsRowsAndTheListTheScales) {
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("DROP TABLE Scale");
    Module1::UPD_DB_ScalingInfo_Compare(
        JsonUtil::parse(QByteArray(R"({"Scaling":{"a":{"X":".25","Y":""},"b":{"X":".1","Y":""}}})")).value());
    EXPECT_EQ(testUi().messages, QStringList{"Databae Error: no such table: Scale"}) << "one message, not one a row";
    EXPECT_EQ(listed(), (QStringList{"a=.25/", "b=.1/"}));
}

// Both ways into the table are tried, the single save and the start-up copy. The copy drops the
// empty key without a message and still takes the entry after it.
TEST_F(ScaleStores, AnEmptyPathIsNeverStored) {
    Module1::UPD_DB_Scale("", ".25", ".10");
    Module1::UPD_DB_ScalingInfo_Compare(
        JsonUtil::parse(QByteArray(R"({"Scaling":{"":{"X":".25","Y":""},"a":{"X":".1","Y":""}}})")).value());
    EXPECT_EQ(ScaleTable::rows(), QStringList{"a=.1/"});
    EXPECT_EQ(listed(), QStringList{"a=.1/"});
    EXPECT_TRUE(testUi().messages.isEmpty());
}

// The second save replaces the whole row instead of merging into it, so the earlier .25 becomes
// empty. The apostrophe in the path would end an SQL text early if the path were pasted into the
// statement as it is.
TEST_F(ScaleStores, UPD_DB_ScaleReplacesTheRowOfItsPath) {
    Module1::UPD_DB_Scale("tint/it's.plt", ".25", "");
    Module1::UPD_DB_Scale("tint/it's.plt", "", "-.05");
    EXPECT_EQ(ScaleTable::rows(), QStringList{"tint/it's.plt=/-.05"});
}

// Deleting one template's scale removes its row (letter case ignored, as the list compares) and nothing else: a
// path is not a pattern and not a prefix.
TEST_F(ScaleStores, DeletingRemovesTheRowsOfThatPathOnly) {
    // The neighbours are picked to be hit by a loose comparison. As a LIKE pattern, FF150_T_Rear
    // would match FF150xTxRear, because an underscore stands for one character there, and a prefix
    // test would take FF150_T_RearSlider as well.
    for (const char* path :
         {"FF150_T_Rear", "FF150_T_RearSlider", "FF150xTxRear", "ff150_t_rear2", "100%_hood", "100x_hood", "Škoda_1"})
        ScaleTable::addRow(path, ".1", "");
    ScaleTable::addRow("ff150_t_REAR", ".2", ""); // the key is exact; the list takes both as one
    // The two rows are FF150_T_Rear and ff150_t_REAR. The count is of rows removed, not of paths,
    // so it can be more than one.
    EXPECT_EQ(Scaling::deleteScaleRows("FF150_T_Rear").value(), 2);
    EXPECT_EQ(Scaling::deleteScaleRows("100%").value(), 0);
    // SQLite's built-in case folding covers ASCII letters alone, so finding Škoda_1 by škoda_1
    // needs a comparison that folds other letters too.
    EXPECT_EQ(Scaling::deleteScaleRows("škoda_1").value(), 1);
    EXPECT_EQ(Scaling::deleteScaleRows("").value(), 0) << "an empty path is no template";
    EXPECT_EQ(ScaleTable::rows(), (QStringList{"FF150_T_RearSlider=.1/", "FF150xTxRear=.1/", "ff150_t_rear2=.1/",
                                               "100%_hood=.1/", "100x_hood=.1/"}));
    EXPECT_TRUE(testUi().messages.isEmpty());

    App::db.reset();
    ASSERT_TRUE(QDir(RORA::AppSupport()).removeRecursively());
    const Result<int> unreachable = Scaling::deleteScaleRows("100x_hood");
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error(), "Databae Error:  Could not connect to Database to save scaling");
}

// The rows of one path go together or not at all; the reason comes back for the caller to show, and nothing is
// shown here.
TEST_F(ScaleStores, ADeleteThatFailsHalfWayKeepsEveryRow) {
    ScaleTable::addRow("Hood", ".1", "");
    ScaleTable::addRow("HOOD", ".2", "");
    ASSERT_TRUE(App::dbconnect());
    // The trigger refuses HOOD but not Hood. Hood can still be there at the end only if the whole
    // delete is undone, not just the refused row.
    App::db->ExecuteSQL("CREATE TRIGGER keep BEFORE DELETE ON Scale WHEN OLD.Path = 'HOOD' "
                        "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    const Result<int> removed = Scaling::deleteScaleRows("hood");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), "Databae Error: kept");
    EXPECT_EQ(ScaleTable::rows(), (QStringList{"Hood=.1/", "HOOD=.2/"}));
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST(SavingToTheList, AppendsUpdatesOrAsksToForget) {
    using Scaling::SaveStep;
    // One save against a fixed two-record list: the arguments, the step the caller is told to take
    // next, and the list afterwards as path=X/Y.
    struct Case {
        const char* what;
        QString path, x, y;
        SaveStep step;
        QStringList after;
    };
    const std::vector<Case> cases = {
        {"a new template", "new", ".10", "", SaveStep::Appended, {"both=.05/.05", "one=/.25", "new=.10/"}},
        {"new values for a stored one", "ONE", "-.05", ".10", SaveStep::Updated, {"both=.05/.05", "one=-.05/.10"}},
        {"no values for one stored with both", "both", "", "", SaveStep::Forget, {"both=.05/.05", "one=/.25"}},
        {"no values for one stored with one", "one", "", "", SaveStep::Forget, {"both=.05/.05", "one=/.25"}},
        {"no values for one not stored", "new", "", "", SaveStep::None, {"both=.05/.05", "one=/.25"}},
        {"no template", "", ".10", ".10", SaveStep::None, {"both=.05/.05", "one=/.25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is set afresh for each case, so no case depends on the one before. The Forget
        // cases expect it unchanged: rememberScale just asks for the removal, and an update under
        // "ONE" keeps the stored spelling "one".
        Module1::ScaledPaths = {scale("both", ".05", ".05"), scale("one", "", ".25")};
        EXPECT_EQ(Scaling::rememberScale(c.path, c.x, c.y), c.step);
        EXPECT_EQ(listed(), c.after);
    }
}

// forgetScale ignores letter case like the look-up. A path that is not stored and an empty one
// both answer false with one log line each and leave the list as it was, while a success logs
// nothing.
TEST(ForgettingFromTheList, RemovesTheRecordOrSaysSo) {
    Module1::ScaledPaths = {scale("a", ".05", ""), scale("b", "", ".25"), scale("c", ".1", ".1")};
    EXPECT_TRUE(Scaling::forgetScale("B"));
    EXPECT_EQ(listed(), (QStringList{"a=.05/", "c=.1/.1"}));
    EXPECT_TRUE(testUi().logLines.isEmpty());
    EXPECT_FALSE(Scaling::forgetScale("b"));
    EXPECT_FALSE(Scaling::forgetScale(""));
    EXPECT_EQ(testUi().logLines, (QStringList{"Delete unsuccessful", "Delete unsuccessful"}));
    EXPECT_EQ(listed(), (QStringList{"a=.05/", "c=.1/.1"}));
}

// X corrects Width and Y corrects Length. With both sizes empty the sums are -.50 and .45, and
// both give 0; rounding down would turn the first into -1.
TEST(ScaleRecord, CorrectedSizesAreTruncatedTowardZero) {
    Scale s = scale("p", "-.50", ".45");
    EXPECT_EQ(s.XCalc(), 0);
    EXPECT_EQ(s.YCalc(), 0);
    s.Width = "20";
    s.Length = "60.0";
    EXPECT_EQ(s.XCalc(), 19); // 19.5
    EXPECT_EQ(s.YCalc(), 60); // 60.45
    // A correction that is no number counts as zero, so the width of 20 comes back unchanged.
    s.X = "abc";
    EXPECT_EQ(s.XCalc(), 20);
}

// The paths are stored in reverse alphabetical order on purpose: a JSON object that sorts its keys
// would put a.plt first. An empty correction is written as "" and not left out, and an empty list
// gives an empty object.
TEST(ScalingValue, OneObjectPerPathInListOrderWithStringsOnly) {
    EXPECT_EQ(Module1::UTL_Create_JSON_scalearray().dump(), "{}");
    Module1::ScaledPaths = {scale("z.plt", ".25", ".10"), scale("a.plt", "-.05", "")};
    EXPECT_EQ(Module1::UTL_Create_JSON_scalearray().dump(),
              R"({"z.plt":{"X":".25","Y":".10"},"a.plt":{"X":"-.05","Y":""}})");
}
