// The popups the application object fills from the local database, on a small vehicle and calibration table.
#include "data/App.h"
#include "data/windows/AppControls.h"
#include "data/AppRows.h"

#include "support/QtPrint.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "platform/Exceptions.h"
#include "platform/widgets/PopupMenu.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Copies the rows top to bottom, so comparing the result checks order, duplicates and empty rows
// as well as content.
QStringList rowsOf(const PopupMenu& p) {
    QStringList out;
    for (int i = 0; i < p.RowCount(); ++i)
        out << p.RowValueAt(i);
    return out;
}

// The queries the vehicle selection and the calibration window run: every value of a list joined by "|".
const QString kMakes = QStringLiteral(
    "SELECT Group_Concat(Make, '|') AS Makes FROM (SELECT DISTINCT Make FROM Vehicle WHERE Type LIKE ? "
    "AND CAST(Year_Start AS INTEGER) <= ? AND CAST(Year_Stop AS INTEGER) >= ? AND Make NOT LIKE 'Talvery%' "
    "ORDER BY Make)");
// Both joined columns come from one ordered subquery, so the nth model and the nth ModelID belong
// together. The popup call names the column it wants, "Models" here. Values are bound in the order
// type pattern, year, the same year again, make.
const QString kModels = QStringLiteral(
    "SELECT Group_Concat(Model, '|') AS Models, Group_Concat(ModelID, '|') AS ModelIDs FROM (SELECT Model, ModelID "
    "FROM Vehicle WHERE Type LIKE ? AND CAST(Year_Start AS INTEGER) <= ? AND CAST(Year_Stop AS INTEGER) >= ? "
    "AND Make = ? ORDER BY Model)");
// The cast orders widths as numbers: as text, "100" would come before "15".
const QString kWidths = QStringLiteral(
    "SELECT Group_Concat(Width, '|') AS Widths FROM (SELECT Width FROM Calibration ORDER BY CAST(Width AS INTEGER))");

// Gives each test a popup that records its changes and a database holding the rows below. The
// tests count rows and name exact years, so a new vehicle here can alter what several of them
// expect.
class PopupMenus : public ::testing::Test {
protected:
    PopupMenu popup;
    // The selected index at each Change, in order; -1 stands for no selection. Tests clear it
    // after their own setSelectedRowIndex calls so that only the changes of the code under test
    // remain.
    QList<int> changes;

    void SetUp() override {
        popup.Change = [this](PopupMenu& p) { changes << p.SelectedRowIndex(); };
        // Has to come before the inserts, which need the database and its tables to be there.
        ASSERT_TRUE(App::dbCheck());
        const struct {
            const char *id, *model, *type, *make, *start, *stop;
        } vehicles[] = {
            {"HC2016", "Civic 4 Door Sedan, LX", "Tint", "Honda", "2016", "2021"},
            {"HC2016", "Civic 4 Door Sedan, LX", "Shield", "Honda", "2016", "2021"},
            {"HA2018", "Accord", "Tint", "Honda", "2018", "2022"},
            {"FF150", "F-150 SuperCrew", "Tint", "Ford", "2015", "2020"},
            {"KS714", "Soul 5 Door", "Tint", "Kia", "2014", "2019"},
            {"TM3", "Model 3 Driver's Side", "Shield", "Tesla", "2017", "2023"},
            {"TV001", "Universal Windshield Banner", "Tint", "Talvery", "1990", "2030"},
            {"TV003", "Universal Headlight Film", "Custom", "Talvery", "1990", "2030"},
        };
        // HC2016 goes in twice, once per type, so a query that ignored the type would list the
        // Civic twice. The Talvery rows cover 1990 to 2030 and would show up in every make list if
        // the query did not exclude them.
        for (const auto& v : vehicles)
            exec("INSERT INTO Vehicle (ModelID, Model, Type, Make, Year_Start, Year_Stop) VALUES (?, ?, ?, ?, ?, ?)",
                 {v.id, v.model, v.type, v.make, v.start, v.stop});
        for (const char* width : {"24", "15", "60", "48"})
            exec("INSERT INTO Calibration (Width, Length, CodeBuffer) VALUES (?, '3', 'SU47')", {width});
        // Drops whatever was shown during the set-up, since tests compare the whole message list.
        testUi().messages.clear();
    }
    // The assertion needs a function returning void, and when it fails it leaves only exec(), not
    // the test that called it.
    static void exec(const QString& sql, const QVariantList& values = {}) {
        ASSERT_TRUE(App::dbconnect());
        App::db->ExecuteSQL(sql, values);
    }
    // Replaces all vehicles, those of SetUp included. Each row is type, start, stop; model ID and
    // make are constant because the year list does not depend on them. A null QString leaves the
    // year missing.
    static void setVehicles(const QList<QStringList>& rows) {
        exec("DELETE FROM Vehicle");
        for (const QStringList& r : rows)
            exec("INSERT INTO Vehicle (ModelID, Type, Make, Year_Start, Year_Stop) VALUES ('M', ?, 'Make', ?, ?)",
                 {r[0], r[1], r[2]});
    }
    // The connection is dropped first, as an open file cannot be deleted on every platform. The
    // next connect then finds no database file.
    static void removeDatabase() {
        App::db.reset();
        ASSERT_TRUE(QFile::remove(QDir(App::AppDataFolderCheck()).filePath(App::dn())));
    }
};

TEST_F(PopupMenus, ResultRowsAreSplitAtBarsAndAppended) {
    const struct {
        const char* name;
        QVariantList values; // one result row per value
        QStringList rows;
    } cases[] = {
        {"three names", {"Ford|Honda|Kia"}, {"Ford", "Honda", "Kia"}},
        {"one name", {"Honda"}, {"Honda"}},
        {"two result rows", {"Ford|Honda", "Kia"}, {"Ford", "Honda", "Kia"}},
        {"duplicates and empty pieces stay", {"a||a|"}, {"a", "", "a", ""}},
        {"an empty or null value adds no row", {"", QVariant(), "x"}, {"x"}},
    };
    ASSERT_TRUE(App::dbconnect());
    for (const auto& c : cases) {
        // Three values give "SELECT ? AS Makes UNION ALL SELECT ? UNION ALL SELECT ?". UNION ALL
        // keeps duplicates, and the first SELECT names the column for all of them.
        QString sql;
        for (int i = 0; i < c.values.size(); ++i)
            sql += QString(i ? " UNION ALL SELECT ?" : "SELECT ? AS Makes");
        popup.RemoveAllRows();
        // This row has to survive: BuildPopupMenu appends and leaves emptying to its caller,
        // unlike BuildPopupMenuSQLmatch.
        popup.AddRow("before");
        RowSet rs = App::db->SelectSQL(sql, c.values);
        App::BuildPopupMenu(popup, "Makes", &rs);
        EXPECT_EQ(rowsOf(popup), QStringList{"before"} + c.rows) << c.name;
    }
    // Only the rows from the current one on.
    RowSet rs = App::db->SelectSQL("SELECT 'skipped' AS Makes UNION ALL SELECT 'read|too'");
    // Steps past 'skipped', so the fill starts at the second result row and does not rewind.
    rs.MoveToNextRow();
    popup.RemoveAllRows();
    App::BuildPopupMenu(popup, "Makes", &rs);
    EXPECT_EQ(rowsOf(popup), QStringList({"read", "too"}));
    EXPECT_TRUE(testUi().messages.isEmpty());
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(popup.SelectedRowIndex(), -1);

    // A null row set is reported to the user, not raised, and the rows already in the popup stay.
    App::BuildPopupMenu(popup, "Makes", nullptr);
    EXPECT_EQ(testUi().messages, QStringList{"RS Connection Error: not opening"});
    EXPECT_EQ(rowsOf(popup), QStringList({"read", "too"}));
}

TEST_F(PopupMenus, MakesModelsAndWidthsFromBoundQueries) {
    popup.AddAllRows({"stale", "rows"});
    // A row must be selected for the emptying to count as a change; selecting it is recorded too,
    // hence the clear that follows.
    popup.setSelectedRowIndex(1);
    changes.clear();

    // The year bounds are inclusive: Kia stops in 2019 and is still listed. Tesla is left out as a
    // Shield vehicle, and Talvery by its name.
    App::BuildPopupMenuSQLmatch(popup, "Makes", kMakes, {"%Tint%", 2019, 2019});
    EXPECT_EQ(rowsOf(popup), QStringList({"Ford", "Honda", "Kia"}));
    EXPECT_EQ(changes, QList<int>{-1}) << "emptying the selected popup is its one change; filling raises none";
    EXPECT_EQ(popup.SelectedRowIndex(), -1);

    App::BuildPopupMenuSQLmatch(popup, "Models", kModels, {"%Tint%", 2019, 2019, "Honda"});
    EXPECT_EQ(rowsOf(popup), QStringList({"Accord", "Civic 4 Door Sedan, LX"}));
    // LIKE ignores the case of ASCII letters in SQLite, so "%shield%" finds "Shield". Tesla's last
    // year is 2023, while the Shield Civic ended in 2021.
    App::BuildPopupMenuSQLmatch(popup, "Makes", kMakes, {"%shield%", 2023, 2023});
    EXPECT_EQ(rowsOf(popup), QStringList{"Tesla"});

    // Nothing matches: the joined value is null and the popup ends empty. A value is never SQL.
    App::BuildPopupMenuSQLmatch(popup, "Makes", kMakes, {"%Tint%", 1980, 1980});
    EXPECT_TRUE(rowsOf(popup).isEmpty());
    App::BuildPopupMenuSQLmatch(popup, "Models", kModels, {"%Tint%", 2019, 2019, "x' OR '1'='1"});
    EXPECT_TRUE(rowsOf(popup).isEmpty());

    // The calibration window's fixed query, without values.
    App::BuildPopupMenuSQLmatch(popup, "Widths", kWidths);
    EXPECT_EQ(rowsOf(popup), QStringList({"15", "24", "48", "60"}));
    EXPECT_TRUE(testUi().messages.isEmpty());
    // Still the one change from the first fill: later fills found no selection to lose.
    EXPECT_EQ(changes, QList<int>{-1});
}

TEST_F(PopupMenus, QueryFailuresAreShownAndLeaveTheRowsReadBeforeThem) {
    popup.AddAllRows({"stale"});
    // The popup is emptied even though the query fails, so rows of an earlier choice never stand
    // beside an error.
    App::BuildPopupMenuSQLmatch(popup, "Makes", "SELECT Make AS Makes FROM NoSuchTable");
    EXPECT_TRUE(rowsOf(popup).isEmpty());
    EXPECT_EQ(testUi().messages, QStringList{"Databae Error: no such table: NoSuchTable"});

    // A failure while stepping through the rows: the rows before it stay.
    testUi().messages.clear();
    // The most negative 64-bit integer has no positive counterpart, so abs() fails when the second
    // row is computed. By then "a|b" has been split and added; 'z' is never reached.
    App::BuildPopupMenuSQLmatch(
        popup, "c", "SELECT 'a|b' AS c UNION ALL SELECT abs(-9223372036854775807 - 1) UNION ALL SELECT 'z'");
    EXPECT_EQ(rowsOf(popup), QStringList({"a", "b"}));
    EXPECT_EQ(testUi().messages, QStringList{"Databae Error: integer overflow"});

    // A column the result does not have is the caller's mistake, not the database's: it is raised.
    EXPECT_THROW(App::BuildPopupMenuSQLmatch(popup, "Nope", kWidths), InvalidArgumentException);

    testUi().messages.clear();
    removeDatabase();
    popup.AddAllRows({"stale"});
    App::BuildPopupMenuSQLmatch(popup, "Widths", kWidths);
    EXPECT_TRUE(rowsOf(popup).isEmpty());
    // Only the second text is compared; the size check guards the index and shows that a message
    // precedes it.
    ASSERT_EQ(testUi().messages.size(), 2) << testUi().messages.join(" / ").toStdString();
    EXPECT_EQ(testUi().messages[1], "Databae Error:  Could not connect to Database");
    EXPECT_FALSE(QFile::exists(QDir(App::AppDataFolderCheck()).filePath(App::dn()))) << "connecting creates nothing";
}

// The years run from the lowest start to the highest stop among vehicles whose type contains the
// word, gaps included. In the first case 2016-2019 and 2015-2017 merge into 2015-2019, and the
// Shield row adds nothing. With no match a single "0" remains.
TEST_F(PopupMenus, YearsOfAFilmTypeNewestFirst) {
    EXPECT_TRUE(testUi().messages.isEmpty());
    const struct {
        const char* name;
        QList<QStringList> vehicles; // type, start, stop
        const char* type;
        QStringList years;
    } cases[] = {
        {"lowest start to highest stop",
         {{"Tint", "2016", "2019"}, {"Tint", "2015", "2017"}, {"Shield", "2010", "2024"}},
         "Tint",
         {"2019", "2018", "2017", "2016", "2015"}},
        {"the type anywhere, any letter case", {{"Tint|Shield", "2020", "2021"}}, "SHIELD", {"2021", "2020"}},
        {"equal bounds", {{"Tint", "2019", "2019"}}, "tint", {"2019"}},
        {"start later than stop", {{"Tint", "2020", "2018"}}, "Tint", {"2020", "2019", "2018"}},
        {"three and four digits (text order reversed)", {{"Tint", "999", "1001"}}, "Tint", {"1001", "1000", "999"}},
        {"the empty type takes every vehicle",
         {{"Tint", "2016", "2017"}, {"Shield", "2018", "2018"}},
         "",
         {"2018", "2017", "2016"}},
        {"no vehicle of the type", {{"Tint", "2016", "2017"}}, "Universal", {"0"}},
        {"an empty table", {}, "Tint", {"0"}},
        {"a fraction is dropped", {{"Tint", "2016.9", "2017.2"}}, "Tint", {"2017", "2016"}},
    };
    for (const auto& c : cases) {
        setVehicles(c.vehicles);
        // Added before each fill to show that BuildPopupMenuYears empties the popup itself.
        popup.AddRow("stale");
        App::BuildPopupMenuYears(popup, c.type);
        EXPECT_EQ(rowsOf(popup), c.years) << c.name;
    }
    // The empty type word passes over a vehicle without a type, as any other word does.
    setVehicles({{"Tint", "2016", "2017"}});
    // Its years would stretch the list to 1980-2030 if it were counted. NULL matches no LIKE
    // pattern, not even one that takes any text.
    exec("INSERT INTO Vehicle (ModelID, Type, Make, Year_Start, Year_Stop) VALUES ('M', NULL, 'Make', '1980', '2030')");
    App::BuildPopupMenuYears(popup, "");
    EXPECT_EQ(rowsOf(popup), QStringList({"2017", "2016"}));
    // A missing stop year reads as year 0, whichever bound the table's text order puts first.
    setVehicles({{"Tint", "2016", QString()}});
    App::BuildPopupMenuYears(popup, "Tint");
    const QStringList down = rowsOf(popup);
    // From 2016 down to 0 with both ends counted: 2017 rows.
    ASSERT_EQ(down.size(), 2017);
    EXPECT_EQ(down.front(), "2016");
    EXPECT_EQ(down.back(), "0");
    EXPECT_TRUE(testUi().messages.isEmpty());
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(popup.SelectedRowIndex(), -1);

    // Refilling a popup with a year chosen is one change, to no selection.
    popup.setSelectedRowIndex(0);
    changes.clear();
    App::BuildPopupMenuYears(popup, "Tint");
    EXPECT_EQ(changes, QList<int>{-1});
}

// One failure gives two messages: the query reports its error, then the missing result brings the
// same message that BuildPopupMenu shows for a null row set.
TEST_F(PopupMenus, YearsFailuresLeaveTheYearPopupEmpty) {
    exec("DROP TABLE Vehicle");
    popup.AddAllRows({"2019", "2018"});
    App::BuildPopupMenuYears(popup, "Tint");
    EXPECT_TRUE(rowsOf(popup).isEmpty());
    EXPECT_EQ(testUi().messages,
              QStringList({"Databae Error: no such table: Vehicle", "RS Connection Error: not opening"}));

    testUi().messages.clear();
    removeDatabase();
    popup.AddAllRows({"2019"});
    App::BuildPopupMenuYears(popup, "Tint");
    EXPECT_TRUE(rowsOf(popup).isEmpty());
    // Without the file one more message comes first. Its text is not compared, so mid(1) starts at
    // the second.
    ASSERT_EQ(testUi().messages.size(), 3) << testUi().messages.join(" / ").toStdString();
    EXPECT_EQ(testUi().messages.mid(1),
              QStringList({"Databae Error:  Could not connect to Database", "RS Connection Error: not opening"}));
}

TEST(YrRange, YearsFromHighDownToLowOnePerLine) {
    EXPECT_EQ(App::YrRange(2019, 2019), "2019");
    EXPECT_EQ(App::YrRange(2017, 2019), "2019\n2018\n2017");
    EXPECT_EQ(App::YrRange(0, 0), "0");
    // Reversed bounds end too, the other way round.
    EXPECT_EQ(App::YrRange(2019, 2017), "2019\n2018\n2017");
    // 0 to 99999 is 100000 years, with a line break between neighbours and none after the last,
    // hence 99999.
    EXPECT_EQ(App::YrRange(0, 99999).count(u'\n'), 99999);
}

// Leading blanks and trailing letters are passed over, fractions are cut, text without a number
// gives 0, and results are held within 0 to 9999. The &h form is hexadecimal: 7E0 is 7*256 + 14*16
// = 2016.
TEST(YrRange, StoredYearsReadAsWholeYearsWithinFourDigits) {
    const struct {
        const char* text;
        int year;
    } cases[] = {{"2016", 2016}, {"2016.9", 2016}, {" 2016abc", 2016}, {"", 0},    {"abc", 0},
                 {"-5", 0},      {"1e300", 9999},  {"99999999", 9999}, {"nan", 0}, {"&h7E0", 2016}};
    for (const auto& c : cases)
        EXPECT_EQ(AppRows::yearValue(c.text), c.year) << c.text;
}

TEST_F(PopupMenus, RenderedPopups) {
    QWidget host;
    host.resize(560, 60);
    auto* layout = new QHBoxLayout(&host);
    PopupMenu* years = new PopupMenu;
    PopupMenu* makes = new PopupMenu;
    PopupMenu* models = new PopupMenu;
    PopupMenu* widths = new PopupMenu;
    // Adding a popup to the layout makes host its parent, so the popups are destroyed with it and
    // need no delete.
    for (PopupMenu* p : {years, makes, models, widths})
        layout->addWidget(p);
    App::BuildPopupMenuYears(*years, "Tint");
    App::BuildPopupMenuSQLmatch(*makes, "Makes", kMakes, {"%Tint%", 2019, 2019});
    App::BuildPopupMenuSQLmatch(*models, "Models", kModels, {"%Tint%", 2019, 2019, "Honda"});
    App::BuildPopupMenuSQLmatch(*widths, "Widths", kWidths);
    // The year list is not filtered by make, so the Tint row of Talvery stretches it to 1990-2030,
    // although the make list leaves that name out.
    EXPECT_EQ(rowsOf(*years).first(), "2030");
    EXPECT_EQ(rowsOf(*years).last(), "1990");
    // Picks 2019 counting from the bottom, where 1990 stands: 41 rows - 1 - 29 = row 11, and 2030
    // - 11 = 2019. That is the year the other queries were given.
    years->setSelectedRowIndex(years->RowCount() - 1 - (2019 - 1990));
    // Row 1 is Honda, matching the make bound in the model query, so the picture shows a
    // consistent choice.
    makes->setSelectedRowIndex(1);
    models->setSelectedRowIndex(1);
    widths->setSelectedRowIndex(0);
    host.show();
    TestEnv::renderToPng(&host, "PopupMenus_vehicleAndWidth");
    // The open list lives in a window of its own, so it is rendered through the view's window; a
    // picture of host would not contain it.
    years->showPopup();
    TestEnv::renderToPng(years->view()->window(), "PopupMenus_yearsOpen");
    years->hidePopup();
}

} // namespace
