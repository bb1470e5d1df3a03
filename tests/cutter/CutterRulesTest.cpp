/*
 * Checks how a plotter's rules, three text lists and the PostFeed number, are filled, looked up
 * and at last applied to a job. Filling is tried alone first, then the two loaders that choose
 * whose values count: Module1::UTL_CUT_SetCutterSettings takes the first matching row of the
 * table, CU::SetCutterSettings the last matching entry of the index text. The rules are globals of
 * CutterUtilities, so a test that asks what is kept must set known old values before it loads.
 */
#include "CutterDbFixture.h"
#include "support/QtPrint.h"

#include "data/Module1.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;
using CutterDb::Null;

namespace {

void expectRules(const QStringList& header, const QStringList& filter, const QStringList& footer, double postFeed) {
    EXPECT_EQ(CU::Header, header);
    EXPECT_EQ(CU::Filter, filter);
    EXPECT_EQ(CU::Footer, footer);
    EXPECT_DOUBLE_EQ(CU::PostFeed, postFeed);
}

// These values stand in no row of the tests, so a kept list can be told from an emptied or a newly
// filled one.
void givePreviousRules() {
    CU::Header = {"old-h"};
    CU::Filter = {"old-f"};
    CU::Footer = {"old-t"};
    CU::PostFeed = 9;
}

} // namespace

// The list is changed in place and also returned joined with "|". The number in a code is the
// decimal ASCII value, so <C59> becomes ";" and <c59> does too; <C5> and <C60> are not among the
// replaced codes and stay as text.
TEST(CutterRules, UnEscapeReplacesEveryEscapeInEveryItem) {
    QStringList items = {"IN<C59>~esc~IN<c59>VS<C58>1<C44>2<C33>", "plain", "<C5><C60>"};
    EXPECT_EQ(CU::UTL_CUT_UnEscape(items), "IN;~esc~IN;VS:1,2!|plain|<C5><C60>");
    EXPECT_EQ(items, QStringList({"IN;~esc~IN;VS:1,2!", "plain", "<C5><C60>"}));
    QStringList none;
    EXPECT_EQ(CU::UTL_CUT_UnEscape(none), "");
}

// Only a whole text of NULL, in any case, keeps the old list; as part of an item, as in
// "C~esc~NULL", it is ordinary text. An empty text gives an empty list, not a list with one empty
// item.
TEST(CutterRules, FillingSplitsUnescapesAndKeepsNullLists) {
    givePreviousRules();
    CU::UTL_CUT_FillRules("NuLL", "A<C59>~esc~B|C~esc~NULL", "", "2.5");
    expectRules({"old-h"}, {"A;~esc~B", "C~esc~NULL"}, {}, 2.5);
}

// Unlike the lists, PostFeed has no "keep" value: NULL sets it to 0 like other text that does not
// begin with a number.
TEST(CutterRules, PostFeedIsTheLeadingNumber) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"2.5", 2.5}, {"12abc", 12}, {"NULL", 0}, {"", 0}, {"abc", 0}, {"-1.5", -1.5}};
    for (const auto& c : cases) {
        CU::UTL_CUT_FillRules("NULL", "NULL", "NULL", c.text);
        EXPECT_DOUBLE_EQ(CU::PostFeed, c.value) << c.text;
    }
}

// The order of the rows matters: two rows hold Acme_X100, so first and last match differ, and the
// "All" row comes last, so it cannot win by its place.
class TableLoader : public ::testing::Test {
protected:
    void SetUp() override {
        CutterDb::create();
        CutterDb::addRow("Zeta", "Zeta|1|Zeta_Z100|usb:1", "z-h", "z-f", "z-t", "1");
        CutterDb::addRow("Acme", "Acme|2|Acme_X100|usb:2|~|Acme|2|Acme_X200|usb:3", "a-h", "a-f1|a-f2", "40|PU~esc~IN;",
                         "2.5");
        CutterDb::addRow("Acme Clone", "Clone|3|Acme_X100|usb:4", "c-h", "c-f", "c-t", "3");
        CutterDb::addRow("Generic", "All", "g-h", "g-f", "g-t", "4");
    }
};

// "acme_x100 (USB)" is split into acme and x100, and x100 is looked up without regard to case.
// "Acme Clone" would match as well but comes later.
TEST_F(TableLoader, FirstRowWithTheModelPartWins) {
    CutterDb::setCurrentCutter("acme_x100 (USB)");
    Module1::UTL_CUT_SetCutterSettings();
    EXPECT_EQ(Module1::cutterMfg, "acme");
    EXPECT_EQ(Module1::cutterModel, "x100");
    expectRules({"a-h"}, {"a-f1", "a-f2"}, {"40", "PU~esc~IN;"}, 2.5);
}

TEST_F(TableLoader, UnknownModelFallsBackToAll) {
    CutterDb::setCurrentCutter("Other_Q9 (USB)");
    Module1::UTL_CUT_SetCutterSettings();
    expectRules({"g-h"}, {"g-f"}, {"g-t"}, 4);
}

// The "_" has to reach the LIKE pattern unescaped. Taken literally, X_00 would be in no row and
// the "All" rules with PostFeed 4 would be loaded.
TEST_F(TableLoader, ModelPartKeepsItsLikeMeaning) {
    CutterDb::setCurrentCutter("Acme_X_00"); // "_" matches any one character: X100 in the Acme row
    Module1::UTL_CUT_SetCutterSettings();
    EXPECT_EQ(Module1::cutterModel, "X_00");
    expectRules({"a-h"}, {"a-f1", "a-f2"}, {"40", "PU~esc~IN;"}, 2.5);
}

// The whole text after the first "_" is the value searched for. It is in no row, so the "All" row
// answers; were the quote read as SQL, another row or an error message would show up here.
TEST_F(TableLoader, QuoteInModelPartIsJustText) {
    CutterDb::setCurrentCutter("Acme_X100' OR '1'='1");
    Module1::UTL_CUT_SetCutterSettings();
    expectRules({"g-h"}, {"g-f"}, {"g-t"}, 4);
    EXPECT_TRUE(testUi().messages.isEmpty());
}

// Without a cutter the model part is empty, and an empty text is contained in each Model, so the
// table's first row wins, not the "All" row.
TEST_F(TableLoader, NoCurrentCutterTakesTheFirstRow) {
    Module1::UTL_CUT_SetCutterSettings();
    expectRules({"z-h"}, {"z-f"}, {"z-t"}, 1);
}

TEST_F(TableLoader, NullValueKeepsThePreviousList) {
    CutterDb::addRow("Nulls", "Nully_N1", "NULL", Null, "null", "7");
    CutterDb::setCurrentCutter("Nully_N1");
    givePreviousRules();
    Module1::UTL_CUT_SetCutterSettings();
    // The text NULL keeps a list; an SQL NULL reads as the empty text and empties it.
    expectRules({"old-h"}, {}, {"old-t"}, 7);
}

// A failed lookup clears the rules, so those of the cutter used before do not stay in force for
// another one.
TEST(TableLoaderEmpty, NoMatchAndNoAllEmptiesEverything) {
    CutterDb::create();
    CutterDb::addRow("Acme", "Acme_X100", "h", "f", "t", "1");
    CutterDb::setCurrentCutter("Other_Q9");
    givePreviousRules();
    Module1::UTL_CUT_SetCutterSettings();
    expectRules({}, {}, {}, 0);
}

// No table is created here, so connecting fails. The rules are cleared all the same, but the name
// parts keep their old values.
TEST(TableLoaderEmpty, NoDatabaseEmptiesEverythingAndKeepsNameParts) {
    Module1::cutterMfg = "OldMfg";
    Module1::cutterModel = "OldModel";
    CutterDb::setCurrentCutter("Acme_X100");
    givePreviousRules();
    Module1::UTL_CUT_SetCutterSettings();
    expectRules({}, {}, {}, 0);
    EXPECT_EQ(Module1::cutterMfg, "OldMfg");
    EXPECT_EQ(Module1::cutterModel, "OldModel");
    ASSERT_FALSE(testUi().messages.isEmpty());
    EXPECT_EQ(testUi().messages.last(), "Databae Error:  Could not connect to Database");
}

// With localsettings on, the index text is built from the local table, so the rows added here are
// what CU::SetCutterSettings reads.
class TextFormLoader : public ::testing::Test {
protected:
    void SetUp() override {
        CU::localsettings = true;
        CutterDb::create();
        CutterDb::addRow("Generic", "All", "g-h", "g-f", "g-t", "4");
        CutterDb::addRow("Acme", "Acme|2|Acme_X100|usb:2", "a-h", "a-f", "a-t", "2.5");
        CutterDb::addRow("Acme Clone", "Clone|3|ACME_X100|usb:4", "c-h", "NULL", "c-t", "3");
        CutterDb::addRow("Vinyl", "Vinyl|4|Vinyl_V1|usb:5", "v-h", "v-f", "v-t", "5");
    }
};

// The filter stays old-f and does not become a-f: the earlier Acme match leaves no trace, and just
// the last match fills the rules. Its NULL filter therefore keeps what was there before the load.
TEST_F(TextFormLoader, LastMatchingEntryWins) {
    CutterDb::setCurrentCutter("Acme_X100 (USB)");
    givePreviousRules();
    CU::SetCutterSettings();
    expectRules({"c-h"}, {"old-f"}, {"c-t"}, 3);
}

TEST_F(TextFormLoader, UnknownNameTakesTheAllEntry) {
    CutterDb::setCurrentCutter("Other_Q9 (USB)");
    CU::SetCutterSettings();
    expectRules({"g-h"}, {"g-f"}, {"g-t"}, 4);
}

// The current cutter may hold two names joined by "|". The first is in no entry, and "All" may be
// used only after the second has been tried too.
TEST_F(TextFormLoader, SecondOfTwoNamesWinsOverAll) {
    CutterDb::setCurrentCutter("Nowhere_1|Vinyl_V1");
    CU::SetCutterSettings();
    expectRules({"v-h"}, {"v-f"}, {"v-t"}, 5);
}

TEST_F(TextFormLoader, MakerNameTalveryIsIgnored) {
    CutterDb::setCurrentCutter("TalveryVinyl_V1 (USB)");
    CU::SetCutterSettings();
    expectRules({"v-h"}, {"v-f"}, {"v-t"}, 5);
}

// Here the two loaders differ: the table loader takes the first row when there is no cutter, this
// one leaves the rules alone.
TEST_F(TextFormLoader, NoCurrentCutterChangesNothing) {
    givePreviousRules();
    CU::SetCutterSettings();
    expectRules({"old-h"}, {"old-f"}, {"old-t"}, 9);
}

TEST(TextFormLoaderNoAll, NoMatchEmptiesEverything) {
    CU::localsettings = true;
    CutterDb::create();
    CutterDb::addRow("Acme", "Acme_X100", "h", "f", "t", "1");
    CutterDb::setCurrentCutter("Other_Q9");
    givePreviousRules();
    CU::SetCutterSettings();
    expectRules({}, {}, {}, 0);
}

// An empty index text counts as a table without a match: the rules are cleared and no message is
// shown.
TEST(TextFormLoaderNoAll, EmptyTableEmptiesEverything) {
    CU::localsettings = true;
    CutterDb::create();
    CutterDb::setCurrentCutter("Acme_X100");
    givePreviousRules();
    CU::SetCutterSettings();
    expectRules({}, {}, {}, 0);
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST(VerifyFilter, AnswersWhetherTheFirstRowNamesAMaker) {
    EXPECT_FALSE(Module1::VerifyFilter());
    EXPECT_EQ(testUi().messages.last(), "Databae Error:  Could not connect to Database");
    CutterDb::create();
    EXPECT_FALSE(Module1::VerifyFilter());
    CutterDb::addRow(Null, "m", "h", "f", "t", "0");
    EXPECT_FALSE(Module1::VerifyFilter());
    // The row without a maker has to go first, since the answer depends on the first row and a row
    // added after it would not be looked at.
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("DELETE FROM Cutter");
    CutterDb::addRow("Acme", "m", "h", "f", "t", "0");
    EXPECT_TRUE(Module1::VerifyFilter());
}

// The road of a job from the server's settings file to the cutter: import, both loaders, shaping.
TEST(CutterRulesEndToEnd, SampleSettingsShapeAnAcmeJob) {
    QFile file(TestEnv::sourceDir() + "/tools/fakeservice/data/Update50/sprt/cuttersettings_v2.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    CU::localsettings = true;
    CutterDb::create();
    Module1::UPD_DB_UpdateCutterSettings(QString::fromUtf8(file.readAll()));
    CutterDb::setCurrentCutter("Acme_X100 (USB)");
    Module1::UTL_CUT_SetCutterSettings();
    // Both loaders write the same globals, so the rules checked next are those left after the
    // second one has run.
    CU::SetCutterSettings();
    expectRules({"IN;~esc~IN;SP1;"}, {"VS~esc~VS20;", "!~esc~NULL"}, {"40", "PU~esc~IN;"}, 2.5);

    CU::tlength = 10;
    CU::pltData = "IN;VS5;PU0,0;!PD400,0;PU;";
    // The header turns "IN;" into "IN;SP1;", the filters turn "VS5;" into "VS20;" and drop the
    // "!". The footer's 40 times the length 10 plus PostFeed 2.5 gives 500, so the closing "PU;"
    // becomes "PU500,0;" followed by "IN;".
    EXPECT_EQ(CU::UTL_CUT_FilterPLT(), "IN;SP1;VS20;PU0,0;PD400,0;PU500,0;IN;");
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("\n").toStdString();
}
