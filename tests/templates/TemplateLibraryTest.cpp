// A vehicle's template library from the stand-in file server: rows by position, HP-GL text and previews joined
// by path, and every way a reply can fail.
#include "templates/TemplateLibrary.h"

#include "data/Module1.h"
#include "geometry/Object2D.h"
#include "geometry/TemplateGroup.h"
#include "platform/Json.h"
#include "service/HTTP.h"
#include "support/FakeServiceFixture.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"
#include "nesting/NestState.h"
#include "templates/PLTUtilities.h"
#include "platform/Text.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Lets QString values be compared with plain literals and printed readably when an expectation
// fails.
std::string s(const QString& q) {
    return q.toStdString();
}

// Runs ReadPLTLB against the local service. A load appends to the shared list PLTUtilities::LBD,
// so exact row counts hold only when a test begins with an empty list or clears it between loads.
class TemplateLibrary : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        HTTP::CreateConnections();
        // The six slots must exist before selectType() writes to slot 0, as indexing a QStringList
        // does not grow it.
        Module1::currentValue = QStringList(6, QString());
        selectType("Tint");
    }
    // Slot 0 is the film type that ReadPLTLB turns into the folders it asks for. Letter case does
    // not matter: "tint" and "Tint" lead to the same files.
    static void selectType(const QString& type) { Module1::currentValue[0] = type; }
    static QStringList paths() {
        QStringList out;
        for (const LBdataRef& r : PLTUtilities::LBD)
            out << r->Path;
        return out;
    }
    // The "hpgl" member of a sample plotter-data file's element with that path.
    static QString sampleHpgl(const QString& file, const QString& path) {
        // Reads the sample straight from disk, past the service and the library code, to give an
        // independent value to compare with. The path must match exactly here; without a match the
        // result is empty.
        QFile f(TestEnv::sourceDir() + "/tools/fakeservice/data" + file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << s(file);
        const auto doc = JsonUtil::parse(f.readAll());
        for (const Json& e : *doc)
            if (JsonUtil::valueText(e["Path"]) == path)
                return JsonUtil::valueText(e["hpgl"]);
        return QString();
    }
    // A row that stood in the library before the load under test.
    static LBdataRef addEarlierRow() {
        // Hands back the same shared object that stands in the list, so a test can look at it
        // again after a load.
        auto row = std::make_shared<LBdata>();
        row->Path = "EARLIER";
        row->Description = "Earlier vehicle";
        PLTUtilities::LBD.append(row);
        return row;
    }
    // Converted to int so that it compares with plain literals without mixing signedness. The
    // pattern may be an expression such as "/Update50/plt/.*".
    int requestsTo(const std::string& pattern) { return int(service().requestsTo(pattern).size()); }
};

TEST_F(TemplateLibrary, LoadsEveryTemplateWithItsTextAndPreviewByFilmType) {
    // One case for each film type that has a folder. Tint and shield data lie in folders built
    // from the first two letters of the id, H/C for HC2016, while the custom type has a flat
    // folder of its own.
    const struct {
        const char* type;
        const char* id;
        const char* pltFile;
        QStringList paths;
        QStringList descriptions;
        QStringList lengths;
        QStringList widths;
    } cases[] = {
        {"tint",
         "HC2016",
         "/Update50/plt/tint/H/C/HC2016.json",
         {"HC2016_T_FrontDoorL", "HC2016_T_FrontDoorR", "HC2016_T_RearWindow"},
         {"Front Door Left", "Front Door Right", "Rear Window"},
         {"32.5", "32.5", "46"},
         {"17", "17", "22.5"}},
        {"Shield",
         "HC2016",
         "/Update50/plt/shield/H/C/HC2016.json",
         {"HC2016_S_Hood", "HC2016_S_MirrorL"},
         {"Hood Partial", "Mirror Left"},
         {"60", "9"},
         {"24", "5.5"}},
        {"Custom", "TV003", "/Client/sorban_tst/TV003.json", {"TV003_C_Headlight"}, {"Headlight Oval"}, {"14"}, {"7"}},
    };
    for (const auto& c : cases) {
        // Without this the rows of the round before would still stand in front and shift every
        // index below.
        PLTUtilities::LBD.clear();
        selectType(c.type);
        // An empty answer means that both documents were fetched and read.
        EXPECT_EQ(s(PLTUtilities::ReadPLTLB(c.id)), "") << c.type;
        ASSERT_EQ(PLTUtilities::LBD.size(), size_t(c.paths.size())) << c.type;
        for (size_t i = 0; i < PLTUtilities::LBD.size(); ++i) {
            const LBdata& row = *PLTUtilities::LBD[i];
            EXPECT_EQ(s(row.Path), s(c.paths[int(i)])) << c.type;
            EXPECT_EQ(s(row.Description), s(c.descriptions[int(i)])) << c.type;
            EXPECT_EQ(s(row.DispLength), s(c.lengths[int(i)])) << c.type;
            EXPECT_EQ(s(row.DispWidth), s(c.widths[int(i)])) << c.type;
            EXPECT_EQ(s(row.PLT), s(sampleHpgl(c.pltFile, row.Path))) << c.type;
            // Also keeps the comparison above honest: if the sample path were missing, two empty
            // strings would be equal.
            ASSERT_TRUE(row.PLT.startsWith("IN;PU"));
            // The preview is the text read with contained paths joined.
            const auto group = PLTUtilities::ReadPLTData(row.PLT, true);
            ASSERT_TRUE(row.Pic2DPreview) << c.type;
            EXPECT_EQ(row.Pic2DPreview->Count(), int(group->Templates.size()));
            EXPECT_GT(row.Pic2DPreview->Count(), 0);
            EXPECT_EQ(row.Pic2DPreview->Width, group->Width);
            // The preview keeps the group's width but adds a twentieth to its height and cuts off
            // the fraction: 100 becomes 105, and 110 becomes 115 from 115.5.
            EXPECT_EQ(row.Pic2DPreview->Height, qint64(std::trunc(double(group->Height) * 1.05)));
        }
        const auto r = service().requests();
        // At least two requests must exist before the last one is indexed. The log grows over the
        // rounds, so the newest entry is the one to look at.
        ASSERT_GE(r.size(), 2u);
        EXPECT_EQ(r[r.size() - 1].path, c.pltFile) << "the plotter data come second";
    }
    EXPECT_TRUE(testUi().messages.isEmpty());

    // A second vehicle's library stands after the first.
    selectType("Tint");
    EXPECT_EQ(s(PLTUtilities::ReadPLTLB("FF150")), "");
    // The custom row is left from the last round, which is not followed by a clear; the new rows
    // are appended behind it.
    EXPECT_EQ(paths(), QStringList({"TV003_C_Headlight", "FF150_T_Windshield", "FF150_T_RearSlider"}));
}

TEST_F(TemplateLibrary, MembersByPositionAndEntriesJoinedByPathIgnoringCase) {
    // The member names mean nothing here: the first four values are taken as path, description,
    // length and width, and a fifth is ignored. Sizes may be numbers or strings.
    service().failWith("/Update50/tmplt/t/V/E/VEH.json", 200,
                       R"([{"z":"x/1","a":"Hood","q":45.46,"b":12,"more":"not read"},)"
                       R"({"z":"x/2","a":"Door L","q":"30","b":"15"},)"
                       R"({"z":"X/2","a":"Door R","q":"30","b":"15"},)"
                       R"({"z":"x/3","a":"No data","q":"1","b":"1"}])");
    // In this document, by contrast, "Path" and "hpgl" are found by name, in either order and with
    // other members between or after them. The entry for x/9 has no row and is ignored, and x/2
    // comes twice.
    service().failWith("/Update50/plt/tint/V/E/VEH.json", 200,
                       R"([{"hpgl":"PU0,0;PD100,0;PD100,100;PD0,0;","Path":"X/1"},)"
                       R"({"Path":"x/2","hpgl":"PU0,0;PD10,0;PD10,10;PD0,0;","other":1},)"
                       R"({"Path":"x/9","hpgl":"PU0,0;PD5,0;PD5,5;PD0,0;"},)"
                       R"({"Path":"x/2","hpgl":"PU0,0;PD20,0;PD20,20;PD0,0;PU5,5;PD6,5;PD6,6;PD5,5;"}])");
    const LBdataRef earlier = addEarlierRow();
    EXPECT_EQ(s(PLTUtilities::ReadPLTLB("VEH")), "");
    EXPECT_TRUE(testUi().messages.isEmpty());
    ASSERT_EQ(paths(), QStringList({"EARLIER", "x/1", "x/2", "X/2", "x/3"}));
    const LBdata& hood = *PLTUtilities::LBD[1];
    EXPECT_EQ(s(hood.Description), "Hood");
    EXPECT_EQ(s(hood.DispLength), "45.46");
    EXPECT_EQ(s(hood.DispWidth), "12");
    EXPECT_EQ(s(hood.PLT), "PU0,0;PD100,0;PD100,100;PD0,0;");
    ASSERT_TRUE(hood.Pic2DPreview);
    EXPECT_EQ(hood.Pic2DPreview->Width, 100);
    EXPECT_EQ(hood.Pic2DPreview->Height, 105);

    // Both rows of one path take the later entry, each with a preview of its own (one template, the inner
    // square joined into it).
    const LBdata& left = *PLTUtilities::LBD[2];
    const LBdata& right = *PLTUtilities::LBD[3];
    for (const LBdata* row : {&left, &right}) {
        // This is the text of the last x/2 entry; the width of 20 below confirms it, as the
        // earlier entry would give 10.
        EXPECT_EQ(s(row->PLT), "PU0,0;PD20,0;PD20,20;PD0,0;PU5,5;PD6,5;PD6,6;PD5,5;");
        ASSERT_TRUE(row->Pic2DPreview);
        EXPECT_EQ(row->Pic2DPreview->Count(), 1);
        EXPECT_EQ(row->Pic2DPreview->Width, 20);
    }
    EXPECT_NE(left.Pic2DPreview, right.Pic2DPreview);

    // A row without an entry has no preview object at all, unlike a row whose text holds no
    // strokes, which gets an empty one.
    const LBdata& noData = *PLTUtilities::LBD[4];
    EXPECT_TRUE(noData.PLT.isEmpty());
    EXPECT_FALSE(noData.Pic2DPreview);
    EXPECT_TRUE(earlier->PLT.isEmpty());
    EXPECT_FALSE(earlier->Pic2DPreview);
}

// Replies as other tools write them: a byte-order mark, CRLF line ends, indentation, escaped characters.
TEST_F(TemplateLibrary, RepliesWrittenByOtherTools) {
    // Two kinds of escape meet here. Those with one backslash are resolved by the compiler, so the
    // accented letter travels as UTF-8 bytes; those with two reach the parser as JSON escapes. The
    // pair d83d, de97 is 0x10000 + 0x3d * 0x400 + 0x297 = U+1F697.
    service().failWith(
        "/Update50/tmplt/t/H/C/HC2016.json", 200,
        "\xEF\xBB\xBF[\r\n  {\r\n    \"Path\": \"HC\u0032016_A\",\r\n    \"Description\": "
        "\"Capot \u00e9troit \\ud83d\\ude97\",\r\n    \"Length\": 4.5e1,\r\n    \"Width\": -0.0\r\n  }\r\n]\r\n");
    service().failWith("/Update50/plt/tint/H/C/HC2016.json", 200,
                       "[\r\n\t{\"Path\":\"hc2016_a\",\"hpgl\":\"IN;\\nPU0,0;PD10,0;PD10,10;PD0,0;\"}\r\n]");
    EXPECT_EQ(s(PLTUtilities::ReadPLTLB("HC2016")), "");
    ASSERT_EQ(PLTUtilities::LBD.size(), 1u);
    const LBdata& row = *PLTUtilities::LBD[0];
    EXPECT_EQ(s(row.Path), "HC2016_A");
    EXPECT_EQ(s(row.Description), "Capot \u00e9troit \U0001F697");
    // Numbers are written out plainly: 4.5e1 becomes 45, and negative zero loses its sign and its
    // decimals.
    EXPECT_EQ(s(row.DispLength), "45");
    EXPECT_EQ(s(row.DispWidth), "0");
    // The JSON escape has become a real line break, which stays in the stored text; the HP-GL
    // reader skips it when the preview is made.
    EXPECT_EQ(s(row.PLT), "IN;\nPU0,0;PD10,0;PD10,10;PD0,0;");
    ASSERT_TRUE(row.Pic2DPreview);
    EXPECT_EQ(row.Pic2DPreview->Count(), 1);
}

// Half a surrogate pair escaped alone in one path (a string cut between the halves by the tool that wrote it) reads
// as U+FFFD in both documents: that row keeps its plotter data, and every other row stays.
TEST_F(TemplateLibrary, ALoneSurrogateInOnePathKeepsEveryRow) {
    // Raw strings, so the half pairs reach the parser as escapes and not as bytes.
    service().failWith("/Update50/tmplt/t/H/C/HC2016.json", 200,
                       R"([{"Path":"A","Description":"Hood","Length":1,"Width":2},)"
                       R"({"Path":"B\ud800","Description":"Door \udc00","Length":3,"Width":4},)"
                       R"({"Path":"C","Description":"Roof","Length":5,"Width":6}])");
    service().failWith("/Update50/plt/tint/H/C/HC2016.json", 200,
                       R"([{"Path":"A","hpgl":"PU0,0;PD10,0;PD10,10;PD0,0;"},)"
                       R"({"Path":"b\ud800","hpgl":"PU0,0;PD20,0;PD20,20;PD0,0;"},)"
                       R"({"Path":"C\udfff","hpgl":"PU0,0;PD30,0;PD30,30;PD0,0;"}])");
    EXPECT_EQ(s(PLTUtilities::ReadPLTLB("HC2016")), "");
    EXPECT_TRUE(testUi().messages.isEmpty()) << s(testUi().messages.join("|"));
    const QString fffd(QChar(0xFFFD));
    ASSERT_EQ(paths(), QStringList({"A", "B" + fffd, "C"}));
    EXPECT_EQ(PLTUtilities::LBD[1]->Description, "Door " + fffd);
    EXPECT_EQ(s(PLTUtilities::LBD[0]->PLT), "PU0,0;PD10,0;PD10,10;PD0,0;");
    EXPECT_EQ(s(PLTUtilities::LBD[1]->PLT), "PU0,0;PD20,0;PD20,20;PD0,0;");
    ASSERT_TRUE(PLTUtilities::LBD[1]->Pic2DPreview);
    // A width of 20 shows that the preview was built from the second entry.
    EXPECT_EQ(PLTUtilities::LBD[1]->Pic2DPreview->Width, 20);
    EXPECT_TRUE(PLTUtilities::LBD[2]->PLT.isEmpty()) << "C with a half pair after it is another path";
}

TEST_F(TemplateLibrary, AFailedTemplateListChangesNothingAndSkipsThePlotterData) {
    const LBdataRef earlier = addEarlierRow();
    // The failure text is itself the answer, and the user sees one message for each failed load,
    // so the count rises to 2 and 3 further down.
    EXPECT_EQ(s(PLTUtilities::ReadPLTLB("ZZ404")), "error.NotFound");
    EXPECT_EQ(testUi().messages, QStringList{"Unable to connect to Template Library"});
    // Status 200 does not make a reply good: a body that begins with "ERROR" is taken as a failure
    // and handed back unchanged.
    service().failWith("/Update50/tmplt/t/H/C/HC2016.json", 200, "ERROR: the library is being rebuilt");
    EXPECT_EQ(s(PLTUtilities::ReadPLTLB("HC2016")), "ERROR: the library is being rebuilt");
    EXPECT_EQ(testUi().messages.size(), 2);
    EXPECT_EQ(paths(), QStringList{"EARLIER"});
    // Covers both failed loads so far: without a template list the second document is not asked
    // for.
    EXPECT_EQ(requestsTo("/Update50/plt/.*"), 0);

    // A film type without a folder asks nothing.
    selectType("Universal");
    EXPECT_EQ(s(PLTUtilities::ReadPLTLB("HC2016")), "error.Network");
    EXPECT_EQ(testUi().messages.size(), 3);
}

TEST_F(TemplateLibrary, AFailedPlotterDataDownloadLeavesTheRowsWithoutTextAndPreview) {
    service().dropConnection("/Update50/plt/.*");
    // Here the non-empty answer does not mean that nothing was loaded. The list arrived and its
    // rows were added; only the second download failed, and the user is told so by the message.
    const QString info = PLTUtilities::ReadPLTLB("HC2016");
    EXPECT_TRUE(info.startsWith("[")) << "the template list is the answer";
    EXPECT_EQ(testUi().messages, QStringList{"Unable to connect to Template Library"});
    ASSERT_EQ(paths(), QStringList({"HC2016_T_FrontDoorL", "HC2016_T_FrontDoorR", "HC2016_T_RearWindow"}));
    for (const LBdataRef& row : PLTUtilities::LBD) {
        EXPECT_TRUE(row->PLT.isEmpty());
        EXPECT_FALSE(row->Pic2DPreview);
    }
}

TEST_F(TemplateLibrary, MalformedRepliesShowOneMessageAndChangeNothing) {
    const std::string list = "/Update50/tmplt/t/H/C/HC2016.json";
    const std::string data = "/Update50/plt/tint/H/C/HC2016.json";
    const struct {
        // A reference, so that a case can be told apart by the address of the string it names; a
        // copy would break the comparison at the end of the loop.
        const std::string& document;
        const char* body;
    } cases[] = {
        {list, ""},
        {list, "not json"},
        {list, R"({"Path":"x","Description":"d","Length":1,"Width":2})"},
        {list, "[1]"},
        {list, R"([{"Path":"x","Description":"d","Length":1,"Width":2},"x"])"},
        {list, R"([{"Path":"x","Description":"d","Length":1}])"},
        {list, R"([{"Path":"x","Description":{"text":"d"},"Length":1,"Width":2}])"},
        {list, R"([{"Path":"x","Description":"d","Length":1,"Width":2})"},
        {data, "garbage"},
        {data, R"({"Path":"HC2016_T_FrontDoorL","hpgl":"IN;"})"},
        {data, "[{}]"},
        {data, R"([{"Path":"HC2016_T_FrontDoorL"}])"},
        {data, R"([{"hpgl":"PU0,0;PD1,0;PD1,1;"}])"},
        {data, R"([{"Path":["HC2016_T_FrontDoorL"],"hpgl":"PU0,0;PD1,0;PD1,1;"}])"},
        {data, R"([{"Path":"HC2016_T_FrontDoorL","hpgl":"PU0,0;PD1,0;PD1,1;"},null])"},
    };
    // With this row in place, "nothing changed" is more than an empty list. Some bodies begin with
    // a good element and break on a later one, and even then no row of that load may remain.
    addEarlierRow();
    for (const auto& c : cases) {
        testUi().messages.clear();
        service().clearRequests();
        // The id lets the faulty reply be withdrawn after the load, so that the next case meets
        // the normal sample data for the document it does not break.
        const int id = service().failWith(c.document, 200, c.body);
        QString answer;
        // The answer is declared outside the macro because it is needed after the block that the
        // macro opens.
        EXPECT_NO_THROW(answer = PLTUtilities::ReadPLTLB("HC2016")) << c.body;
        service().removeFailure(id);
        EXPECT_EQ(s(answer), "error.Format") << c.body;
        // The server answered: the message says its list could not be read, not that it could not be reached.
        EXPECT_EQ(testUi().messages, QStringList{"The list from the Template Library could not be read"}) << c.body;
        // Holds for broken plotter data too, although the template list was good by then. This
        // differs from a dropped connection, after which the rows stay.
        EXPECT_EQ(paths(), QStringList{"EARLIER"}) << c.body;
        // A broken list ends the load before the second request, while broken plotter data can be
        // noticed only after exactly one.
        EXPECT_EQ(requestsTo(data), &c.document == &data ? 1 : 0) << c.body;
    }
}

TEST_F(TemplateLibrary, AnEmptyTemplateListStillFetchesThePlotterData) {
    service().failWith("/Update50/tmplt/t/H/C/HC2016.json", 200, "[]");
    // An empty array is a valid list, so this counts as success; the entries that arrive for
    // HC2016 find no row to join and add none.
    EXPECT_EQ(s(PLTUtilities::ReadPLTLB("HC2016")), "");
    EXPECT_TRUE(PLTUtilities::LBD.empty());
    EXPECT_EQ(requestsTo("/Update50/plt/tint/H/C/HC2016.json"), 1);
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST_F(TemplateLibrary, TextWithoutStrokesGivesAnEmptyPreview) {
    service().failWith("/Update50/tmplt/t/H/C/HC2016.json", 200,
                       R"([{"Path":"a","Description":"d","Length":1,"Width":2}])");
    service().failWith("/Update50/plt/tint/H/C/HC2016.json", 200, R"([{"Path":"a","hpgl":"IN;"}])");
    // The unopened state has to come first, as the loop does not undo NestPanelOpened().
    // ReadPLTData gives null for "IN;" in that round and the shared empty group in the next, and
    // the preview must come out the same from both.
    for (bool panelOpened : {false, true}) {
        PLTUtilities::LBD.clear();
        if (panelOpened)
            PLTUtilities::NestPanelOpened();
        EXPECT_EQ(s(PLTUtilities::ReadPLTLB("HC2016")), "");
        ASSERT_EQ(PLTUtilities::LBD.size(), 1u);
        const auto& preview = PLTUtilities::LBD[0]->Pic2DPreview;
        ASSERT_TRUE(preview) << panelOpened;
        EXPECT_EQ(preview->Count(), 0);
        EXPECT_EQ(preview->Width, 0);
        EXPECT_EQ(preview->Height, 0);
    }
}

// A text counts as a failure when it begins with "error" in any letter case, or is the not-found
// sentence with or without its full stop.
TEST(TemplateLibraryRows, FailureTexts) {
    for (const char* failure : {"error.Network", "ERROR", "Error: busy", "The selected resource was not found.",
                                "THE SELECTED RESOURCE WAS NOT FOUND"})
        EXPECT_TRUE(PLTUtilities::IsFailureText(failure)) << failure;
    // The near misses: a blank before the word, the sentence cut short, and the word inside a JSON
    // document. An empty text is no failure either.
    for (const char* reply : {"", "[]", " error", "The selected resource was not", "[{\"error\":1}]"})
        EXPECT_FALSE(PLTUtilities::IsFailureText(reply)) << reply;
}

// Each row takes the last entry of its path, letter case ignored as everywhere else: the same as looking through
// every entry for every row.
TEST(TemplateLibraryRows, EachRowMatchesTheLastEntryOfItsPathIgnoringCase) {
    // The hard cases are accented letters, the sharp s, a character outside the basic plane, an
    // empty path and a trailing blank, which is not trimmed.
    const QStringList rowPaths = {"a/1", "A/1", "b/\u00c9t\u00e9", "Stra\u00dfe", "none", "", "x/\U0001D400", "a/1 "};
    const QStringList entryPaths = {"A/1",          "B/\u00e9T\u00c9", "STRASSE",         "a/1",        "",
                                    "X/\U0001D400", "other",           "b/\u00e9t\u00e9", "stra\u00dfe"};
    RefArray<LBdataRef> rows;
    for (const QString& p : rowPaths) {
        auto row = std::make_shared<LBdata>();
        row->Path = p;
        rows.append(row);
    }
    // Gives one index into entryPaths for each row, or -1 where no entry fits.
    const std::vector<qsizetype> match = PLTUtilities::MatchPlotterData(rows, entryPaths);
    ASSERT_EQ(match.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Works the answer out the slow way: the scan runs to the end and overwrites earlier hits,
        // so the last one stays.
        qsizetype expected = -1;
        for (qsizetype e = 0; e < entryPaths.size(); ++e)
            if (Text::equalsCI(rowPaths[qsizetype(r)], entryPaths[e]))
                expected = e;
        EXPECT_EQ(match[r], expected) << s(rowPaths[qsizetype(r)]);
    }
    // Fixed numbers as well, since the loop above relies on Text::equalsCI and would share its
    // mistakes. The "a/1" rows match entries 0 and 3 and take 3; the sharp s matches entry 8 but
    // not "STRASSE" at 2; "a/1 " matches nothing.
    EXPECT_EQ(match, (std::vector<qsizetype>{3, 3, 7, 8, -1, 4, 5, -1}));
}

TEST(TemplateLibraryRows, RowsWhoseDescriptionHoldsTheSearchText) {
    // "DOORS" is there to show that letter case is ignored and that the search text may be just a
    // part of the description.
    for (const char* d : {"Front Door", "Hood", "DOORS"}) {
        auto row = std::make_shared<LBdata>();
        row->Path = QString("p/") + d;
        row->Description = d;
        row->DispLength = "45.46";
        row->DispWidth = "12";
        row->PLT = "PU0,0;";
        PLTUtilities::LBD.append(row);
    }
    const auto found = PLTUtilities::LibraryListRows("door");
    // Has to stop the test on another count, since both elements are indexed below.
    ASSERT_EQ(found.size(), 2u);
    // Sizes are rounded to one decimal for display, so 45.46 shows as 45.5 and 12 as 12.0. The
    // description goes into the last cell, at index 6.
    EXPECT_EQ(found[0].cells, QStringList({"p/Front Door", " ", "45.5", "12.0", "PU0,0;", "", "Front Door"}));
    EXPECT_EQ(found[1].cells[6], "DOORS");
    // The row was given text but no preview, and listing it does not create one.
    EXPECT_FALSE(found[0].preview);
    // An empty search text is held by every description, so it lists the whole library.
    EXPECT_EQ(PLTUtilities::LibraryListRows("").size(), 3u);
    EXPECT_TRUE(PLTUtilities::LibraryListRows("Bumper").empty());
}

} // namespace
