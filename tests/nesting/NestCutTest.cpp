// The nest cut's texts and checks without a service: the job, the joined paths, the nest record and the nest's
// cut record byte for byte (and whole under hostile paths), the film width's text, the overlap check over every
// pair, and the warning.
#include "support/QtPrint.h"
#include "support/FakeWindowHost.h"
#include "support/RecordingUi.h"
#include "support/SampleCutRecord.h"

#include "../geometry/GeometryTestUtil.h"
#include "cutter/CutterUtilities.h"
#include "cutting/CutRecord.h"
#include "data/Module1.h"
#include "nesting/Nest.h"
#include "nesting/NestCut.h"
#include "nesting/NestState.h"
#include "platform/Json.h"
#include "platform/Seams.h"
#include "service/JSONFormatter.h"

#include <gtest/gtest.h>

namespace {

// Builds a template of one square contour with its top-left corner at (x, y). It is neither marked
// nor selected here, so a test that needs Overlapped sets it on the returned object.
TemplateRef placedAt(qint64 x, qint64 y, qint64 size, const QString& path = {}) {
    auto t = templateOf({square(x, y, size)});
    t->Path = path;
    return t;
}

// The list holds the same template objects the caller passed in, which lets a test compare an
// entry of PLTO with its own reference afterwards.
RefArray<TemplateRef> listOf(std::initializer_list<TemplateRef> templates) {
    return RefArray<TemplateRef>(std::vector<TemplateRef>(templates));
}

// The members of a parsed record's object, in the order written.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    // The expected lists are not alphabetical (Path stands before CodeBuffer), so comparisons with
    // this result hold only while Json keeps its members in written order.
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

TEST(NestJob, TemplatesFollowOneAnotherInDrawingOrderBetweenINAndPU) {
    const auto a = placedAt(0, 0, 100);
    const auto b = templateOf({square(500, 0, 10), square(700, 20, 10)});
    const auto c = placedAt(2000, 3000, 50);
    // A template without cuts; the job expected below has no trace of it.
    const auto empty = Template::Create(RefArray<CutPath>());

    EXPECT_EQ(Nesting::nestJob(listOf({a})), QStringLiteral("IN;") + a->ToPLT() + QStringLiteral("PU;"));
    // The list is deliberately not sorted by position: c lies at (2000, 3000) and still comes
    // first, since the job follows the order of the list.
    EXPECT_EQ(Nesting::nestJob(listOf({c, a, empty, b})),
              QStringLiteral("IN;") + c->ToPLT() + a->ToPLT() + b->ToPLT() + QStringLiteral("PU;"));
    // The checks above build their expected text with ToPLT itself; this literal also pins what
    // ToPLT writes for a 100-unit square.
    EXPECT_EQ(Nesting::nestJob(listOf({a})),
              u"IN;PU0,0;PD100,0;PD100,100;PD0,100;PD0,0;PU;"); // nothing between or around the template's text
}

TEST(NestPaths, JoinedByBarsWithLeadingEmptyPathsLeftOut) {
    // Only empty paths ahead of the first named one vanish. After that an empty path keeps its
    // place, so A, empty, C gives two bars in a row, and an empty list gives an empty text.
    const struct {
        std::vector<QString> paths;
        QString joined;
    } cases[] = {
        {{QStringLiteral("A")}, QStringLiteral("A")},
        {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, QStringLiteral("A|B|C")},
        {{QString(), QString(), QStringLiteral("B")}, QStringLiteral("B")},
        {{QStringLiteral("A"), QString(), QStringLiteral("C")}, QStringLiteral("A||C")},
        {{}, QString()},
    };
    for (const auto& c : cases) {
        RefArray<TemplateRef> list;
        for (const QString& p : c.paths)
            list.append(placedAt(0, 0, 10, p));
        EXPECT_EQ(Nesting::nestPaths(list), c.joined) << c.joined.toStdString();
    }
}

TEST(NestCutRecordWidth, WholeInchesTruncatedAndZeroForNoNumber) {
    // The number is read from the front of the field, so " 48in" gives 48. The fraction is cut
    // towards zero, making -3.7 into -3 and not -4, and a huge value stops at 10 to the power of
    // 15.
    const std::pair<const char*, const char*> cases[] = {
        {"60", "60"},
        {"60.9", "60"},
        {"", "0"},
        {"abc", "0"},
        {" 48in", "48"},
        {"-3.7", "-3"},
        {"1e300", "1000000000000000"},
    };
    for (const auto& [field, text] : cases)
        EXPECT_EQ(Nesting::filmWidthRecordText(QString::fromLatin1(field)), QString::fromLatin1(text)) << field;
}

TEST(NestRecord, NineLinesByteForByte) {
    // Lines end in a carriage return alone, a tab follows the first brace, and the comma after
    // Path has a line to itself. Eight line ends make nine lines.
    EXPECT_EQ(
        Nesting::BuildSavedData(QStringLiteral("FF150_T_Hood|FF150_T_Door"), QStringLiteral("IN;PU0,0;PD10,-5;PU;"), 0),
        QStringLiteral("{\t\"fieldData\" : \r"
                       "{\r"
                       "\"Path\" : \"FF150_T_Hood|FF150_T_Door\"\r"
                       ",\r"
                       "\"CodeBuffer\" : \"IN;PU0,0;PD10,-5;PU;\",\r"
                       "\"Description\" : \"Custom\",\r"
                       "\"Saved\" : \"0\"\r"
                       "}\r"
                       "}"));

    const QString empty = Nesting::BuildSavedData(QString(), QString(), 0);
    // With both values empty only the fixed layout is left. Its 18 quotes enclose nine strings:
    // five member names and four values.
    EXPECT_EQ(empty.size(), 95);
    EXPECT_EQ(empty.count(u'\t'), 1);
    EXPECT_EQ(empty.count(u'\r'), 8);
    EXPECT_EQ(empty.count(u'"'), 18);
    EXPECT_FALSE(empty.contains(u'\n'));
    // The third argument leaves no trace in the text: with 7, Saved still reads "0".
    EXPECT_EQ(Nesting::BuildSavedData(QStringLiteral("p"), QStringLiteral("d"), 7),
              Nesting::BuildSavedData(QStringLiteral("p"), QStringLiteral("d"), 0));
}

// A path comes from the template service: whatever it holds, the record stays one object with the four fields,
// the path read back unchanged, and no member of its own making (such as "script") gets in.
TEST(NestRecord, HostilePathsStayInsideTheirValue) {
    // Each path would break a record that pasted it in as it is: a bare quote ends the value
    // early, a trailing backslash swallows the closing quote, and the third closes its value and
    // starts a "script" member. Control characters are not allowed raw in a JSON string.
    const QString hostile[] = {
        QStringLiteral("A\"B"),
        QStringLiteral("C:\\films\\"),
        QStringLiteral("x\", \"script\" : \"Drop"),
        QStringLiteral("line\rbreak\nand\ttab\x01"),
        QStringLiteral("Façade — 面"),
    };
    for (const QString& path : hostile) {
        const QString record = Nesting::BuildSavedData(path, QStringLiteral("IN;PU;"), 0);
        const std::optional<Json> parsed = JsonUtil::parse(record);
        // Must stop the test on failure, because the lines below dereference the parsed value.
        ASSERT_TRUE(parsed && parsed->is_object()) << record.toStdString();
        EXPECT_EQ(keysOf(*parsed), std::vector<std::string>{"fieldData"});
        const Json& fields = parsed->at("fieldData");
        EXPECT_EQ(keysOf(fields), (std::vector<std::string>{"Path", "CodeBuffer", "Description", "Saved"}));
        EXPECT_EQ(JsonUtil::toQString(fields.at("Path").get<std::string>()), path);
        // The path with a carriage return must have it written as an escape; left raw, it would
        // raise the count to nine.
        EXPECT_EQ(record.count(u'\r'), 8) << "the layout's own line ends, and no other";
    }
    // Non-ASCII text is not escaped: the record stays as readable as before.
    EXPECT_TRUE(Nesting::BuildSavedData(QStringLiteral("Façade — 面"), QString()).contains(u"Façade — 面"));
}

// Compares the nest's cut record with a text put together by raw(). The fixed clock gives both the
// same Date, and the sample vehicle supplies the values the record reads from shared state.
class NestCutRecord : public ::testing::Test {
protected:
    void SetUp() override {
        Seams::active().clock = [this] { return when; };
        chooseSampleVehicle();
    }
    const QDateTime when = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26));

    // The record's raw text as the service has always been sent it, before the layout.
    QString raw(const QString& path, const QString& length, const QString& width, const QString& type) const {
        // The path goes in without escaping, so this text serves only for paths that need none;
        // the hostile path is checked by parsing instead. Date and MainFile_Version come from
        // Cutting's own functions, so a comparison with it does not pin their format.
        return QStringLiteral("{\t\"fieldData\" : \r{\r\"Path\" : \"") + path + QStringLiteral("\"\r,\r") +
               QStringLiteral("\"Date\" : \"") + Cutting::cutRecordDate(when) + QStringLiteral("\",\r") +
               QStringLiteral("\"Template\" : \"Custom\",\r\"Length\" : \"") + length +
               QStringLiteral("\",\r\"Width\" : \"") + width + QStringLiteral("\",\r\"f1\" : \"Nesting\",\r") +
               QStringLiteral("\"MainFile_Version\" : \"") + Cutting::cutRecordVersion() + QStringLiteral("\",\r") +
               QStringLiteral("\"Extfile1_Version\" : \"0.008\",\r\"Type\" : \"") + type +
               QStringLiteral("\",\r\"Software\" : \"Sorbane\"\r},\"script\":\"UploadCutData\"\r}");
    }
};

TEST_F(NestCutRecord, TheRawRecordLaidOutByTheFormatter) {
    const QString record =
        Nesting::BuildCutDataNest(QStringLiteral("A|B"), QStringLiteral("IN;PU;"), QStringLiteral("60.5"), "48");

    // The third argument becomes Length and the fourth Width. Length keeps its fraction, 60.5,
    // unlike the text from filmWidthRecordText, which drops it.
    EXPECT_EQ(record, JSONFormatter(raw(QStringLiteral("A|B"), QStringLiteral("60.5"), "48", "Tint")).Format());
    EXPECT_EQ(JSONFormatter(record).Format(), record); // the exchange's second layout changes nothing
    // The job is not part of the record.
    EXPECT_EQ(Nesting::BuildCutDataNest(QStringLiteral("A|B"), QString(), QStringLiteral("60.5"), "48"), record);

    const std::optional<Json> parsed = JsonUtil::parse(record);
    ASSERT_TRUE(parsed.has_value()) << record.toStdString();
    // The script member stands beside fieldData, not inside it.
    EXPECT_EQ(keysOf(*parsed), (std::vector<std::string>{"fieldData", "script"}));
    EXPECT_EQ(keysOf(parsed->at("fieldData")),
              (std::vector<std::string>{"Path", "Date", "Template", "Length", "Width", "f1", "MainFile_Version",
                                        "Extfile1_Version", "Type", "Software"}));
    EXPECT_EQ(parsed->at("script"), "UploadCutData");
}

TEST_F(NestCutRecord, EmptyValuesAndNoFilmTypeGiveEmptyStrings) {
    // Has to follow SetUp, which chooses the vehicle, and precede the build. Without this value
    // Type comes out empty instead of "Tint".
    Module1::currentValue[0].clear();
    EXPECT_EQ(Nesting::BuildCutDataNest(QString(), QString(), QString(), QString()),
              JSONFormatter(raw(QString(), QString(), QString(), QString())).Format());
}

TEST_F(NestCutRecord, HostilePathAddsNoMemberAndReadsBackUnchanged) {
    // Pasted in raw, this would close both the value and fieldData, add a script member of its
    // own, and open another string that the final backslash and carriage return leave malformed.
    const QString path = QStringLiteral("P\"},\"script\":\"Other\",\"x\":{\"a\":\"\\\r");
    const std::optional<Json> parsed =
        JsonUtil::parse(Nesting::BuildCutDataNest(path, QString(), QStringLiteral("60"), QStringLiteral("60")));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(keysOf(*parsed), (std::vector<std::string>{"fieldData", "script"}));
    EXPECT_EQ(parsed->at("script"), "UploadCutData");
    EXPECT_EQ(JsonUtil::toQString(parsed->at("fieldData").at("Path").get<std::string>()), path);
    // The same ten fields as in the plain record, so nothing from the path became a field.
    EXPECT_EQ(parsed->at("fieldData").size(), 10u);
}

// Opens the nest on 60-inch film, so the far limit is 60 * 1016 - 508 = 60452 units. The counter
// is hooked up last and therefore misses any calls made during the set-up.
class NestOverlap : public ::testing::Test {
protected:
    void SetUp() override {
        PLTUtilities::NestPanelOpened();
        PLTUtilities::FilmWidthText(QStringLiteral("60"), false);
        window.cutButton = [this] { ++refreshes; };
    }
    FakeWindowHost window;
    int refreshes = 0;
};

TEST_F(NestOverlap, CheckSeesAMarkAnywhereInTheNest) {
    for (std::size_t at = 0; at < 3; ++at) {
        RefArray<TemplateRef> list;
        for (std::size_t i = 0; i < 3; ++i) {
            // The squares start 10000 units apart and are 1000 wide, so none really overlap: the
            // check can only be answering from the mark.
            auto t = placedAt(qint64(i) * 10000, 0, 1000);
            t->Overlapped = i == at;
            list.append(t);
        }
        PLTUtilities::PLTO = list;
        EXPECT_TRUE(Nesting::CheckforOverlapped()) << at;
        EXPECT_TRUE(Nesting::CheckforOverlapped()) << "the check changes nothing";
    }
    PLTUtilities::PLTO = listOf({placedAt(0, 0, 1000), placedAt(5000, 0, 1000)});
    EXPECT_FALSE(Nesting::CheckforOverlapped());
    PLTUtilities::PLTO = RefArray<TemplateRef>();
    EXPECT_FALSE(Nesting::CheckforOverlapped());
}

// The marks of the placing gestures compare only the selected and the marked templates; two overlapping
// templates that are neither (joined back from an edit, for one) show as clean. Every pair is looked at before
// a cut, and the order of the nest (the cut's order) stays.
TEST_F(NestOverlap, EveryPairIsMarkedInPlaceWithTheOrderKept) {
    const auto apart = placedAt(30000, 0, 1000, QStringLiteral("apart"));
    // a covers 0 to 5000 and b 4000 to 9000 on both axes, so they share a 1000-unit square, while
    // apart starts at x = 30000.
    const auto a = placedAt(0, 0, 5000, QStringLiteral("a"));
    const auto b = placedAt(4000, 4000, 5000, QStringLiteral("b"));
    PLTUtilities::PLTO = listOf({apart, a, b});
    PLTUtilities::DetectOverlap(); // what the view showed: no template selected, none marked
    ASSERT_FALSE(Nesting::CheckforOverlapped());
    // Put back in a known order, since the overlap pass may reorder the nest; the counter is
    // cleared so that the single refresh expected below belongs to markEveryOverlap.
    PLTUtilities::PLTO = listOf({apart, a, b});
    refreshes = 0;

    EXPECT_TRUE(Nesting::markEveryOverlap());

    const auto& now = PLTUtilities::PLTO;
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0], apart); // unchanged: the same object
    // The marked templates are compared by path, not by object; identity is expected only of the
    // unmarked one.
    EXPECT_EQ(now[1]->Path, u"a");
    EXPECT_EQ(now[2]->Path, u"b");
    EXPECT_TRUE(now[1]->Overlapped);
    EXPECT_TRUE(now[2]->Overlapped);
    EXPECT_TRUE(now[1]->NeedsOutline); // drawn red at once
    EXPECT_TRUE(Nesting::CheckforOverlapped());
    EXPECT_EQ(refreshes, 1);
}

TEST_F(NestOverlap, StaleMarksAndTheFilmEdgesAreSettledToo) {
    auto stale = placedAt(0, 0, 1000, QStringLiteral("stale"));
    stale->Overlapped = true;
    const auto beyondTop = placedAt(5000, -10, 1000, QStringLiteral("top"));
    // Starts at 60960 - 1300 = 59660 and ends at 60660: still on the film, but 208 units past the
    // limit of 60452.
    const auto farEdge = placedAt(10000, 60 * 1016 - 1300, 1000, QStringLiteral("far")); // into the far margin
    PLTUtilities::PLTO = listOf({stale, beyondTop, farEdge});

    // True because of the two templates at the edges; the stale mark, on a square that touches
    // nothing, is cleared in the same pass.
    EXPECT_TRUE(Nesting::markEveryOverlap());

    EXPECT_FALSE(PLTUtilities::PLTO[0]->Overlapped);
    EXPECT_TRUE(PLTUtilities::PLTO[1]->Overlapped);
    EXPECT_TRUE(PLTUtilities::PLTO[2]->Overlapped);

    PLTUtilities::PLTO = listOf({placedAt(0, 0, 1000), placedAt(1000, 1000, 1000)}); // corners touch
    refreshes = 0;
    EXPECT_TRUE(Nesting::markEveryOverlap()) << "touching outlines count as overlapping, as when placing";
    // One unit of gap on both axes is enough to separate them.
    PLTUtilities::PLTO = listOf({placedAt(0, 0, 1000), placedAt(1001, 1001, 1000)});
    EXPECT_FALSE(Nesting::markEveryOverlap());
}

// The result reads the other way round from what one might expect: false means a job was taken
// from the answer, true means pltData was left as it was.
TEST(NestFindReader, TakesTheFirstRecordsPlotterDataOrKeepsTheJobAndSaysTrue) {
    namespace CU = CutterUtilities;
    CU::pltData = QStringLiteral("before");
    EXPECT_TRUE(Nesting::ParseCutData(QStringLiteral("error.Network")));
    EXPECT_TRUE(Nesting::ParseCutData(QStringLiteral(R"({"response":{"data":[]}})")));
    EXPECT_EQ(CU::pltData, u"before");
    // One line for each failed answer: the first quotes the whole text, the second only the empty
    // data array. Checking the size first keeps the indexing below within range.
    ASSERT_EQ(testUi().logLines.size(), 2);
    EXPECT_TRUE(testUi().logLines[0].endsWith(u"error.Network while attempting to post cut data to CutREST"));
    EXPECT_TRUE(testUi().logLines[1].endsWith(u"[] while attempting to post cut data to CutREST"));

    // Two records come back and the first one's CodeBuffer wins; the "x" of the second is ignored.
    EXPECT_FALSE(Nesting::ParseCutData(QStringLiteral(
        R"({"response":{"data":[{"fieldData":{"CodeBuffer":"IN;PU1,1;"}},{"fieldData":{"CodeBuffer":"x"}}]}})")));
    EXPECT_EQ(CU::pltData, u"IN;PU1,1;");
}

TEST(NestOverlapWarning, AsksWithCautionAndCutOrCancel) {
    // Answers are used in order. Choosing Cut returns false and Cancel returns true, so a caller
    // must read true as a reason not to cut.
    testUi().answers = {Ui::Answer::Action, Ui::Answer::Cancel};
    EXPECT_FALSE(Nesting::OverlapDialog());
    EXPECT_TRUE(Nesting::OverlapDialog());
    ASSERT_EQ(testUi().questions.size(), 2u);
    const Ui::Question& q = testUi().questions[0];
    EXPECT_EQ(q.message, u"Overlapped Templates!");
    EXPECT_EQ(q.explanation, u"Templates highlighted in red are overlapping. Are you sure you want to continue?");
    EXPECT_EQ(q.actionCaption, u"Cut");
    EXPECT_FALSE(q.cancelCaption.isEmpty());
    EXPECT_TRUE(q.alternateCaption.isEmpty());
    EXPECT_EQ(q.icon, Ui::Question::Icon::Caution);
}

} // namespace
