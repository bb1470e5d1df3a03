#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"

#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "support/RecordingUi.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

namespace CU = CutterUtilities;

namespace {

// Repeat rules go through the current cutter; an unconnected one is enough for shaping.
void giveCurrentCutter() {
    CU::mycutter = std::make_shared<Cutter>(QString(), QString());
}

QString shape(const QString& job) {
    CU::pltData = job;
    return CU::UTL_CUT_FilterPLT();
}

const QString kVsJob = QStringLiteral("IN;VS10;PU0,0;VS10;PD5,5;VS30;");
const QString kPlainJob = QStringLiteral("IN;PU0,0;PD400,0;PU;");

} // namespace

TEST(JobShaping, NoRulesLeavesJobUnchanged) {
    EXPECT_EQ(shape(kPlainJob), kPlainJob);
    EXPECT_EQ(CU::pltData, kPlainJob);
}

struct RuleCase {
    const char* name;
    QStringList header;
    QStringList filter;
    QString job;
    QString expected;
};
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class ShapingRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ShapingRules, ShapesAsExpected) {
    const RuleCase& c = GetParam();
    giveCurrentCutter();
    CU::Header = c.header;
    CU::Filter = c.filter;
    EXPECT_EQ(shape(c.job), c.expected);
    EXPECT_EQ(CU::pltData, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    JobShaping, ShapingRules,
    ::testing::Values(
        RuleCase{"HeaderReplacesEveryOccurrence",
                 {"IN;~esc~IN;XY1;"},
                 {},
                 "IN;PU0,0;PD40,0;PU;IN;",
                 "IN;XY1;PU0,0;PD40,0;PU;IN;XY1;"},
        RuleCase{"HeaderFirstItemNullSkipsStage", {"NULL", "IN;~esc~XX;"}, {}, "IN;PU0,0;", "IN;PU0,0;"},
        RuleCase{"HeaderFirstItemNullAnyCase", {"null", "IN;~esc~XX;"}, {}, "IN;PU0,0;", "IN;PU0,0;"},
        RuleCase{
            "RepeatPrefixesOnePerCharacterPlusOne", {"Repeat~esc~X"}, {}, "IN;PU0,0;", QString(10, u'X') + "IN;PU0,0;"},
        RuleCase{"RepeatOnEmptyJobGivesOneCopy", {"Repeat~esc~X"}, {}, "", "X"},
        RuleCase{"RepeatNullLeavesJob", {"Repeat~esc~NULL"}, {}, "IN;PU0,0;", "IN;PU0,0;"},
        RuleCase{"RepeatWordIgnoresCase",
                 {"rEPEAT~esc~ab"},
                 {},
                 "IN;",
                 "abababab"
                 "IN;"},
        RuleCase{"LaterHeaderItemRewritesPrefix", {"Repeat~esc~X", "X~esc~Y"}, {}, "IN;", "YYYYIN;"},
        RuleCase{"HeaderNullReplacementDeletes", {"PU;~esc~NULL"}, {}, "IN;PU;PD1,1;pu;", "IN;PD1,1;"},
        RuleCase{"FilterTargetsFirstWholeCommand", {}, {"VS~esc~VS20;"}, kVsJob, "IN;VS20;PU0,0;VS20;PD5,5;VS30;"},
        RuleCase{"FilterIgnoresCase", {}, {"vs~esc~VS20;"}, kVsJob, "IN;VS20;PU0,0;VS20;PD5,5;VS30;"},
        RuleCase{"FilterEndingInSemicolonReplacesEveryMatch",
                 {},
                 {"IN;~esc~IN;XY1;"},
                 "IN;PU0,0;PD40,0;PU;IN;",
                 "IN;XY1;PU0,0;PD40,0;PU;IN;XY1;"},
        RuleCase{"FilterOneCharacterNeverWidened", {}, {"!~esc~NULL"}, "IN;!PU0,0;!!PD1,1;", "IN;PU0,0;PD1,1;"},
        RuleCase{"FilterPrPdNeverWidened", {}, {"PR;PD,~esc~PD"}, "IN;PR;PD,10,10;PR;PD,5,5;", "IN;PD10,10;PD5,5;"},
        RuleCase{"FilterWithoutTerminatorChangesNothing", {}, {"PD~esc~XY"}, "IN;PU0,0;PD40,0", "IN;PU0,0;PD40,0"},
        RuleCase{"FilterAbsentFindChangesNothing", {}, {"ZZ~esc~XY"}, kVsJob, kVsJob},
        RuleCase{"FilterEmptyFindChangesNothing", {}, {"~esc~XY"}, kVsJob, kVsJob},
        RuleCase{"FilterRulesApplyInOrder", {}, {"VS~esc~VS20;", "VS20;~esc~V;"}, kVsJob, "IN;V;PU0,0;V;PD5,5;VS30;"},
        RuleCase{"ReplacementIsNotRescanned", {}, {"PU;~esc~PU;PU;"}, "PU;PU;", "PU;PU;PU;PU;"},
        RuleCase{"HeaderThenFilter", {"IN;~esc~IN;VS10;"}, {"VS~esc~VS5;"}, "IN;PD1,1;VS10;", "IN;VS5;PD1,1;VS5;"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

struct FooterCase {
    const char* name;
    double tlength;
    double postFeed;
    QString factor;
    QString command;
    QString job;
    QString expected;
};
void PrintTo(const FooterCase& c, std::ostream* os) {
    *os << c.name;
}

class ShapingFooter : public ::testing::TestWithParam<FooterCase> {};

TEST_P(ShapingFooter, WritesFeedOut) {
    const FooterCase& c = GetParam();
    CU::tlength = c.tlength;
    CU::PostFeed = c.postFeed;
    CU::Footer = {c.factor, c.command};
    EXPECT_EQ(shape(c.job), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    JobShaping, ShapingFooter,
    ::testing::Values(
        FooterCase{"WholeNumberCommand", 10, 2.5, "40", "PU~esc~IN;", "IN;PU0,0;PD400,0;PU;",
                   "IN;PU0,0;PD400,0;PU500,0;IN;"},
        FooterCase{"DropsEverythingFromLastPenUp", 10, 2.5, "40", "PU~esc~IN;", "IN;PU0,0;PD400,0;PU;SP0;",
                   "IN;PU0,0;PD400,0;PU500,0;IN;"},
        FooterCase{"MarkInFirstHalf", 10, 2.5, "40", "XF##~esc~IN;", "IN;PU0,0;PD400,0;PU;",
                   "IN;PU0,0;PD400,0;XF500;IN;"},
        FooterCase{"MarkInSecondHalf", 10, 2.5, "40", "PU;~esc~XF##", "IN;PU0,0;PD400,0;PU;",
                   "IN;PU0,0;PD400,0;PU;XF500;"},
        FooterCase{"RoundsWholeNumberCommand", 24.7, 1.5, "25.4", "PU~esc~", "IN;PD1,1;PU;", "IN;PD1,1;PU665,0;"},
        FooterCase{"KeepsOneDecimalCutDown", 24.7, 1.5, "25.4", "XF##~esc~", "IN;PD1,1;PU;", "IN;PD1,1;XF665.4;"},
        FooterCase{"RoundsHalfUp", 10.33, 0, "3", "PU~esc~", "IN;PD1,1;PU;", "IN;PD1,1;PU31,0;"},
        FooterCase{"DecimalWithMark", 10.33, 0, "3", "XF##~esc~", "IN;PD1,1;PU;", "IN;PD1,1;XF30.9;"},
        FooterCase{"OnlySecondHalfMarkedWhenBothAre", 10, 2.5, "40", "A##~esc~B##C##", "IN;PD1,1;PU;",
                   "IN;PD1,1;A##BC##500;"},
        FooterCase{"FactorThatIsNoNumberCountsAsZero", 10, 2.5, "abc", "PU~esc~IN;", "IN;PD1,1;PU;",
                   "IN;PD1,1;PU0,0;IN;"},
        FooterCase{"LowerCasePenUpFound", 10, 2.5, "40", "PU~esc~IN;", "IN;PD1,1;pu;", "IN;PD1,1;PU500,0;IN;"},
        FooterCase{"NoPenUpNoFooter", 10, 2.5, "40", "PU~esc~IN;", "IN;PD1,1;", "IN;PD1,1;"},
        FooterCase{"PenUpAtFirstCharacterDoesNotCount", 10, 2.5, "40", "PU~esc~IN;", "PU;PD1,1;", "PU;PD1,1;"}),
    [](const ::testing::TestParamInfo<FooterCase>& info) { return std::string(info.param.name); });

TEST(JobShaping, FooterItemsUnreadWithoutFeedPoint) {
    CU::Footer = {"40"}; // no command template: only an error once a feed point exists
    EXPECT_EQ(shape("PU;PD1,1;"), "PU;PD1,1;");
    EXPECT_THROW(shape("IN;PD1,1;PU;"), OutOfBoundsException);
    CU::Footer = {"40", "PU"};
    EXPECT_THROW(shape("IN;PD1,1;PU;"), OutOfBoundsException);
}

TEST(JobShaping, MalformedFilterStopsAfterHeaderStage) {
    CU::Header = {"IN;~esc~IN;XY1;"};
    CU::Filter = {"PU~esc~PA", "no separator", "PD~esc~ZZ"};
    CU::pltData = "IN;PU0,0;PD1,1;";
    try {
        CU::UTL_CUT_FilterPLT();
        ADD_FAILURE() << "no error";
    } catch (const OutOfBoundsException& e) {
        EXPECT_EQ(e.message(), "the cutter's Filter rule \"no separator\" has no \"~esc~\".");
    }
    // The header stage and the first rule are done; nothing after the bad rule is.
    EXPECT_EQ(CU::pltData, "IN;XY1;PAPD1,1;");
    // Shaping only answers; its callers tell the user.
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST(JobShaping, MalformedHeaderLeavesJobUntouched) {
    CU::Header = {"IN;~esc~XY;", ""};
    CU::pltData = "IN;PU0,0;";
    EXPECT_THROW(CU::UTL_CUT_FilterPLT(), OutOfBoundsException);
    EXPECT_EQ(CU::pltData, "IN;PU0,0;");
}

TEST(JobShaping, RepeatWithoutCurrentCutterFails) {
    CU::Header = {"Repeat~esc~X"};
    CU::pltData = "IN;";
    EXPECT_THROW(CU::UTL_CUT_FilterPLT(), NilObjectException);
    EXPECT_EQ(CU::pltData, "IN;");
    EXPECT_TRUE(testUi().messages.isEmpty());
}

// Rules that multiply the job (nine of them turned a 176-byte settings file into a request for 2 GB) are refused
// with a sentence once the job would pass the limit; nothing aborts, and the job stays as it came, none of what the
// rules make of it built. One rule that grows a short job past the limit finds the same refusal as many small steps
// would, without building the steps.
TEST(JobShaping, AGrowingJobIsRefusedPastTheLimit) {
    giveCurrentCutter();
    // 1024 characters, each replaced by 65,536 of them, make exactly the limit.
    static_assert(JobShaping::kMaxJob == qsizetype(1024) * 65536);
    const QString job(1024, u'A');
    const QString toLimit = "A~esc~" + QString(65536, u'A');
    const QString pastLimit = "A~esc~" + QString(65537, u'A');
    const QString doubling = QStringLiteral("A~esc~AA");
    struct Case {
        const char* name;
        JobShaping::Rules rules;
        QString input;
    } cases[] = {
        {"header", {{doubling, pastLimit}, {}, {}, 0, 0, CU::mycutter}, job},
        {"filter", {{}, {doubling, pastLimit}, {}, 0, 0, CU::mycutter}, job},
        {"repeat", {{"Repeat~esc~" + QString(100, u'x')}, {}, {}, 0, 0, CU::mycutter}, QString(1 << 20, u'A')},
    };
    for (const Case& c : cases) {
        const JobShaping::Outcome o = JobShaping::shape(c.input, c.rules);
        EXPECT_EQ(o.fault, JobShaping::Outcome::Fault::TooLarge) << c.name;
        EXPECT_EQ(o.error,
                  QStringLiteral("the cutter's rules make the job longer than %1 characters.").arg(JobShaping::kMaxJob))
            << c.name;
        EXPECT_TRUE(o.job == c.input) << c.name; // in either stage: the job as it came
    }
    // Up to the limit itself the same rules shape.
    const JobShaping::Outcome small = JobShaping::shape(QStringLiteral("A"), {{doubling, doubling}, {}, {}, 0, 0, {}});
    EXPECT_TRUE(small.ok());
    EXPECT_EQ(small.job, QString(4, u'A'));
    const JobShaping::Outcome full = JobShaping::shape(job, {{}, {toLimit}, {}, 0, 0, {}});
    EXPECT_TRUE(full.ok()) << full.error.toStdString();
    EXPECT_EQ(full.job.size(), JobShaping::kMaxJob);
}

TEST(JobShaping, RepeatIsBuiltWhole) {
    Cutter cutter{QString(), QString()};
    EXPECT_EQ(cutter.repeatstring(QStringLiteral("ab"), 2), "ababab");
    EXPECT_EQ(cutter.repeatstring(QStringLiteral("ab"), -1), "");
    EXPECT_EQ(cutter.repeatstring(QString(), qint64(1) << 40), ""); // an empty text: no copies to make
    EXPECT_THROW(cutter.repeatstring(QStringLiteral("ab"), qint64(1) << 62), OutOfBoundsException);
    // An empty Repeat text leaves a job of any length as it is.
    giveCurrentCutter();
    const JobShaping::Outcome o =
        JobShaping::shape(QString(1 << 20, u'P'), {{"Repeat~esc~NULL"}, {}, {}, 0, 0, CU::mycutter});
    EXPECT_TRUE(o.ok());
    EXPECT_EQ(o.job.size(), 1 << 20);
}

TEST(JobShaping, SendErrorDialogNamesTheCutter) {
    CU::UTL_CUT_Error("Acme_X100 (USB)");
    ASSERT_EQ(testUi().questions.size(), 1u);
    const Ui::Question& q = testUi().questions.front();
    EXPECT_EQ(q.message, "There was an error sending to the  Acme_X100 (USB)");
    EXPECT_EQ(q.actionCaption, "OK");
    EXPECT_TRUE(q.cancelCaption.isEmpty());
    EXPECT_TRUE(q.explanation.isEmpty());
    EXPECT_EQ(q.icon, Ui::Question::Icon::Caution);
}

namespace {

// The Filter rules applied one by one, each on the text the ones before it left (the single-rule operation).
QString oneRuleAtATime(const QString& job, const QStringList& filter) {
    CU::pltData = job;
    for (const QString& item : filter) {
        const QStringList parts = item.split(QStringLiteral("~esc~"));
        CU::UTL_CUT_Strip_SpecialHPGL({parts[0], parts[1] == QStringLiteral("NULL") ? QString() : parts[1]});
    }
    return CU::pltData;
}

} // namespace

TEST(JobShaping, AllFilterRulesTogetherShapeAsEachRuleOnTheTextTheOnesBeforeLeft) {
    // Rules that match nowhere, rules whose find text only a rule before them brings in, letters in other cases, the
    // Kelvin sign and the long s (they fold onto k and s), rules that take a whole command, one-character rules and
    // a rule that undoes another, on jobs made of the same pieces in random order.
    const QStringList pieces{"PU1,2;", "PD3,4;", "VS10;",  "vs20;",  "KS5;", "\u212AS6;", "\u017Fp7;", "!", "?",
                             "SP1;",   "sp2;",   "PR;PD,", "pr;pd,", "ZZ9;", "IN;",       "AA",        "é", ";"};
    const QStringList rules{"VS~esc~VS20;",    "!~esc~NULL",  "PR;PD,~esc~PD", "SP~esc~NULL", "IN;~esc~IN;IN;",
                            "VS20;~esc~VS25;", "XY~esc~ZZ9;", "ks~esc~KS7;",   "sp~esc~SP3;", "ZZ~esc~XY",
                            "AA~esc~BB",       "?~esc~!",     "Q~esc~NULL",    "S~esc~s",     "BB~esc~AA"};
    std::mt19937 rng(11);
    int changed = 0;
    for (int round = 0; round < 300; ++round) {
        QString job;
        const int length = std::uniform_int_distribution<int>(0, 40)(rng);
        for (int i = 0; i < length; ++i)
            job += pieces[std::uniform_int_distribution<int>(0, int(pieces.size()) - 1)(rng)];
        QStringList filter;
        const int count = std::uniform_int_distribution<int>(1, 12)(rng);
        for (int i = 0; i < count; ++i)
            filter << rules[std::uniform_int_distribution<int>(0, int(rules.size()) - 1)(rng)];

        const QString expected = oneRuleAtATime(job, filter);
        CU::Header.clear();
        CU::Footer.clear();
        CU::Filter = filter;
        EXPECT_EQ(shape(job), expected) << "job " << job.toStdString() << "\nrules " << filter.join('|').toStdString();
        changed += expected != job;
    }
    EXPECT_GT(changed, 150);
}

TEST(JobShaping, OnlyLettersThatFoldOntoTheFindTextsFirstLetterStartAMatchAnywhereInALongJob) {
    // Far enough in for the searches' wide steps; Ł and ſ are non-ASCII, only ſ folds onto s.
    const QString lead = QString(40, u'P');
    CU::Filter = QStringList{QStringLiteral("SX~esc~NULL"), QStringLiteral("KS~esc~NULL")};
    EXPECT_EQ(shape(lead + QStringLiteral("\u0141X1;\u017FX2;KS3;\u212AS4;")),
              lead + QStringLiteral("\u0141X1;\u212AS4;"));
    EXPECT_EQ(shape(lead + QStringLiteral("\u0141S1;ks2;")), lead + QStringLiteral("\u0141S1;"));
    CU::Filter = QStringList{QStringLiteral("S~esc~x")};
    EXPECT_EQ(shape(lead + QStringLiteral("S\u0141\u017Fs")), lead + QStringLiteral("x\u0141xx"));
}

namespace {

// The whole shaping done step by step with the operations of one step each: every Header item replaced through
// the text's plain replace-all, the Filter rules one by one, then the footer.
QString stepByStep(const QString& job, const QStringList& header, const QStringList& filter, bool footer) {
    QString text = job;
    if (!header.isEmpty() && header.first().compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0)
        for (const QString& item : header) {
            const QStringList parts = item.split(QStringLiteral("~esc~"));
            text = Text::replaceAllCI(text, parts[0], parts[1] == QStringLiteral("NULL") ? QString() : parts[1]);
        }
    text = oneRuleAtATime(text, filter);
    if (footer) {
        CU::pltData = text;
        CU::UTL_CUT_MakeFooter();
        text = CU::pltData;
    }
    return text;
}

} // namespace

// Long jobs, so that matches fall at every place of the wide steps of the job's scan and across their ends: Header,
// Filter and Footer together agree with the step-by-step shaping, also where a rule's find text reaches into a
// replacement, where one rule takes text another has just put in, and with letters that fold onto ASCII ones.
class LongJobs : public ::testing::TestWithParam<JobShaping::ScanWidth> {};

TEST_P(LongJobs, ShapeAsStepByStep) {
    JobShaping::limitScanWidth(GetParam());
    const QStringList pieces{"PU1,2;", "PD30,4;", "VS10;", "vs20;", "KS5;", "\u212AS6;", "\u017Fp7;", "!", "?", "SP1;",
                             "sp2;",   "PR;PD,",  "pr;",   "pd,",   "ZZ9;", "IN;",       "AA",        "é", ";", "P",
                             "U;",     "PU;",     "0",     "1,1",   "VS",   "10;",       "XY",        "Q"};
    const QStringList headers{"IN;~esc~IN;SP1;", "PU;~esc~NULL", "KS~esc~ks9;", "Q~esc~QQ",
                              "AA~esc~A",        "SP~esc~VS",    "1,1~esc~2,2", "~esc~X"};
    const QStringList rules{"VS~esc~VS20;",    "!~esc~NULL",  "PR;PD,~esc~PD", "SP~esc~NULL", "IN;~esc~IN;IN;",
                            "VS20;~esc~VS25;", "XY~esc~ZZ9;", "ks~esc~KS7;",   "sp~esc~SP3;", "ZZ~esc~XY",
                            "AA~esc~BB",       "?~esc~!",     "Q~esc~NULL",    "S~esc~s",     "BB~esc~AA",
                            "PU~esc~PA",       "U;~esc~V;",   ";~esc~;;",      "P~esc~NULL",  "é~esc~e"};
    giveCurrentCutter();
    CU::tlength = 10;
    CU::PostFeed = 2.5;
    std::mt19937 rng(29);
    const auto pick = [&](const QStringList& from) {
        return from[std::uniform_int_distribution<int>(0, int(from.size()) - 1)(rng)];
    };
    int changed = 0;
    for (int round = 0; round < 200; ++round) {
        QString job;
        const int length = std::uniform_int_distribution<int>(0, 300)(rng);
        for (int i = 0; i < length; ++i)
            job += pick(pieces);
        QStringList header, filter;
        for (int i = std::uniform_int_distribution<int>(0, 3)(rng); i > 0; --i)
            header << pick(headers);
        for (int i = std::uniform_int_distribution<int>(0, 12)(rng); i > 0; --i)
            filter << pick(rules);
        const bool footer = round % 3 != 0;
        const QStringList footerRules{"40", round % 2 ? "PU~esc~IN;" : "XF##~esc~"};

        CU::Footer = footer ? footerRules : QStringList();
        const QString expected = stepByStep(job, header, filter, footer);
        CU::Header = header;
        CU::Filter = filter;
        EXPECT_EQ(shape(job), expected) << "job " << job.toStdString() << "\nheader " << header.join('|').toStdString()
                                        << "\nrules " << filter.join('|').toStdString();
        changed += expected != job;
    }
    EXPECT_GT(changed, 150);
}

// Characters that are not ASCII at every place of the scan's steps: those that fold onto ASCII letters (the Kelvin
// sign, the long s) start and continue matches, the others never do, even where their low byte is an ASCII
// letter's (œ and 術 end in the byte of "S").
TEST_P(LongJobs, OtherCharactersAtEveryPlace) {
    JobShaping::limitScanWidth(GetParam());
    const QStringList header{"KS~esc~NULL", "SX~esc~NULL"};
    const QStringList filter{"AB;~esc~c", "!~esc~NULL"};
    for (int at = 0; at < 200; ++at) {
        const QString job = QString(at, u'0') + QStringLiteral("\u212AS1;\u0153X;\u017Fx2;\u8853X;Ab;!") +
                            QString(200 - at, u'1') + QStringLiteral("!");
        CU::Header = header;
        CU::Filter = filter;
        const QString expected = QString(at, u'0') + QStringLiteral("1;\u0153X;2;\u8853X;c") + QString(200 - at, u'1');
        EXPECT_EQ(shape(job), expected) << at;
        EXPECT_EQ(stepByStep(job, header, filter, false), expected) << at;
    }
}

// Rules that cut a long job into pieces of a few characters (a replacement at every other place or so), where the
// one pass gives up for the rule by rule way, and one-character rules that the rule by rule way replaces many units
// at a time, with letters that fold onto ASCII ones: the text of Qt's own replace-all, rule after rule.
TEST_P(LongJobs, RulesThatCutTheJobIntoShortPieces) {
    JobShaping::limitScanWidth(GetParam());
    QString job = QStringLiteral("IN;");
    for (int i = 0; job.size() < 40000; ++i)
        job += QStringLiteral("PU%1,0;PD10,%2;").arg(i % 7).arg(i % 3 ? QStringLiteral("s") : QStringLiteral("ſ"));
    const std::vector<std::pair<QStringList, QStringList>> ruleSets{
        {{}, {"0~esc~00", "1~esc~NULL", "S~esc~ks", ";~esc~;;"}},
        {{"0~esc~00", "00~esc~0"}, {"0~esc~00", "K~esc~K", "K~esc~x", "x~esc~NULL"}},
        {{"PU~esc~P", "P~esc~PP"}, {"p~esc~NULL", "0~esc~NULL", ",~esc~,,"}},
    };
    for (const auto& [header, filter] : ruleSets) {
        QString expected = job;
        for (const QStringList* list : {&header, &filter})
            for (const QString& item : *list) {
                const QStringList parts = item.split(QStringLiteral("~esc~"));
                expected =
                    Text::replaceAllCI(expected, parts[0], parts[1] == QStringLiteral("NULL") ? QString() : parts[1]);
            }
        CU::Header = header;
        CU::Filter = filter;
        EXPECT_TRUE(shape(job) == expected) << header.join('|').toStdString() << " " << filter.join('|').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(JobShaping, LongJobs,
                         ::testing::Values(JobShaping::ScanWidth::Widest, JobShaping::ScanWidth::Wide,
                                           JobShaping::ScanWidth::Plain),
                         [](const ::testing::TestParamInfo<JobShaping::ScanWidth>& info) {
                             switch (info.param) {
                             case JobShaping::ScanWidth::Widest:
                                 return std::string("Widest");
                             case JobShaping::ScanWidth::Wide:
                                 return std::string("Wide");
                             case JobShaping::ScanWidth::Plain:
                                 break;
                             }
                             return std::string("Plain");
                         });

// The rules are read once and kept between shapings while they stay the same: every change to them, in place or
// new, shapes with the new rules.
TEST(JobShaping, ChangedRulesShapeWithTheNewRules) {
    CU::tlength = 10;
    CU::PostFeed = 0;
    CU::Filter = QStringList{QStringLiteral("VS~esc~VS20;")};
    EXPECT_EQ(shape(kVsJob), "IN;VS20;PU0,0;VS20;PD5,5;VS30;");
    EXPECT_EQ(shape(kVsJob), "IN;VS20;PU0,0;VS20;PD5,5;VS30;");
    CU::Filter[0] = QStringLiteral("VS~esc~NULL"); // the same find text, another replacement
    EXPECT_EQ(shape(kVsJob), "IN;PU0,0;PD5,5;VS30;");
    CU::Filter.append(QStringLiteral("PU~esc~NULL"));
    EXPECT_EQ(shape(kVsJob), "IN;PD5,5;VS30;");
    CU::Header = QStringList{QStringLiteral("IN;~esc~XX;")};
    EXPECT_EQ(shape(kVsJob), "XX;PD5,5;VS30;");
    CU::Header = QStringList{QStringLiteral("NULL"), QStringLiteral("IN;~esc~XX;")};
    EXPECT_EQ(shape(kVsJob), "IN;PD5,5;VS30;");
    CU::Filter = QStringList{QStringLiteral("VS")}; // malformed: the rule-by-rule way tells why
    CU::pltData = kVsJob;
    EXPECT_THROW(CU::UTL_CUT_FilterPLT(), OutOfBoundsException);
    CU::Filter = QStringList{QStringLiteral("VS~esc~VS20;")};
    CU::Footer = QStringList{QStringLiteral("40"), QStringLiteral("PU~esc~IN;")};
    EXPECT_EQ(shape(kPlainJob), "IN;PU0,0;PD400,0;PU400,0;IN;");
    CU::Footer[1] = QStringLiteral("XF##~esc~");
    EXPECT_EQ(shape(kPlainJob), "IN;PU0,0;PD400,0;XF400;");
    CU::Footer.clear();
    EXPECT_EQ(shape(kVsJob), "IN;VS20;PU0,0;VS20;PD5,5;VS30;");
}

// A rule whose whole command holds a character that is not ASCII, and jobs long enough for the wide steps.
TEST(JobShaping, CommandsWithOtherCharactersAndMatchesAtEveryPlace) {
    CU::Filter = QStringList{QStringLiteral("VS~esc~X;")};
    EXPECT_EQ(shape(QStringLiteral("IN;VS\u00e9;PU1,1;vs\u00c9;VS\u00e9;") + QString(64, u'0')),
              QStringLiteral("IN;X;PU1,1;X;X;") + QString(64, u'0'));
    CU::Filter = QStringList{QStringLiteral("AB;~esc~c"), QStringLiteral("!~esc~NULL")};
    for (int at = 0; at < 70; ++at) {
        const QString job = QString(at, u'0') + QStringLiteral("Ab;!") + QString(70 - at, u'1') + QStringLiteral("!");
        EXPECT_EQ(shape(job), QString(at, u'0') + u'c' + QString(70 - at, u'1')) << at;
    }
}

// A whole command too long for the searches' short way: found wherever letter case and the letters that fold onto
// ASCII ones allow it, also right after stretches that match it almost to its end.
TEST(JobShaping, ALongWholeCommandIsReplacedWhereverItOccurs) {
    const QString command = "VS" + QStringLiteral("ks").repeated(100) + ";";
    const QString nearMiss = "VS" + QStringLiteral("ks").repeated(99) + "k;";
    const QString folded = "vS" + QStringLiteral("\u212a\u017f").repeated(100) + ";";
    CU::Filter = QStringList{QStringLiteral("VS~esc~X;")};
    EXPECT_EQ(shape(command + nearMiss + "VS" + nearMiss + folded + command),
              "X;" + nearMiss + "VS" + nearMiss + "X;X;");
}
