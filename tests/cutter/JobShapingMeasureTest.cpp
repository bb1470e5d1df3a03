// Rules that grow the job are measured before anything is built: the measure must give the exact length the
// rule-by-rule shaping builds, stop at the same step when a step passes the limit, and let a job far past the limit
// be refused as it came, without building it.
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"

#include "platform/ModuleState.h"
#include "platform/Text.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace CU = CutterUtilities;
using Fault = JobShaping::Outcome::Fault;

namespace {

QString replacement(const QString& part) {
    return Text::equalsCI(part, QStringLiteral("NULL")) ? QString() : part;
}

// The shaping rule by rule with Qt's own searches, each step built whole, stopping at the first step that makes the
// job longer than the limit (a job that came longer is not refused for that, nor for steps that do not lengthen
// it; the feed-out is refused past the limit whatever it does): the text of the last completed stage or rule, the
// fault, the Filter rules done. The shaping leaves that text after a fault, but the job as it came after a refusal
// for the limit (expectedJob).
struct Built {
    QString text;
    Fault fault = Fault::None;
    qint64 pastSize = 0; // the length of the step that passed the limit
    qsizetype filterDone = -1;
    std::vector<qint64> lengths; // the length after each step made
};

Built ruleByRule(const QString& job, const JobShaping::Rules& rules) {
    Built b;
    b.text = job;
    const auto parts = [](const QString& item) {
        return item.split(QStringLiteral("~esc~"), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    };
    if (!rules.header.isEmpty() && !Text::equalsCI(rules.header.first(), QStringLiteral("NULL"))) {
        QString text = job;
        for (const QString& item : rules.header) {
            const qsizetype before = text.size();
            const QStringList p = parts(item);
            if (item.isEmpty() || p.size() < 2)
                return {job, Fault::Malformed, 0, -1, b.lengths};
            if (Text::equalsCI(p[0], QStringLiteral("Repeat"))) {
                if (!rules.cutter)
                    return {job, Fault::NoCutter, 0, -1, b.lengths};
                text = rules.cutter->repeatstring(replacement(p[1]), text.size()) + text;
            } else {
                text = Text::replaceAllCI(text, p[0], replacement(p[1]));
            }
            if (text.size() > rules.limit && text.size() > before)
                return {job, Fault::TooLarge, text.size(), -1, b.lengths};
            b.lengths.push_back(text.size());
        }
        b.text = text;
    }
    b.filterDone = 0;
    for (const QString& item : rules.filter) {
        const QStringList p = parts(item);
        if (item.isEmpty() || p.size() < 2) {
            b.fault = Fault::Malformed;
            return b;
        }
        const int first = Text::indexOfCI(b.text, p[0]);
        if (!p[0].isEmpty() && first >= 0) {
            QString target = p[0];
            if (p[0].size() > 1 && !Text::equalsCI(p[0], QStringLiteral("PR;PD,"))) {
                const qsizetype end = b.text.indexOf(u';', first + p[0].size() - 1);
                target = end < 0 ? QString() : b.text.mid(first, end - first + 1);
            }
            const QString next = target.isEmpty() ? b.text : Text::replaceAllCI(b.text, target, replacement(p[1]));
            if (next.size() > rules.limit && next.size() > b.text.size()) {
                b.fault = Fault::TooLarge;
                b.pastSize = next.size();
                return b;
            }
            b.text = next;
        }
        b.lengths.push_back(b.text.size());
        ++b.filterDone;
    }
    const qsizetype feedPoint = b.text.lastIndexOf(QStringLiteral("PU;"), -1, Qt::CaseInsensitive);
    if (!rules.footer.isEmpty() && feedPoint >= 1) {
        CU::Footer = rules.footer;
        CU::tlength = rules.length;
        CU::PostFeed = rules.postFeed;
        CU::pltData = b.text;
        try {
            CU::UTL_CUT_MakeFooter();
        } catch (const std::exception&) {
            b.fault = Fault::Malformed;
            return b;
        }
        if (CU::pltData.size() > rules.limit) {
            b.fault = Fault::TooLarge;
            b.pastSize = CU::pltData.size();
            return b;
        }
        b.text = CU::pltData;
        b.lengths.push_back(b.text.size());
    }
    return b;
}

QString expectedJob(const QString& job, const Built& b) {
    return b.fault == Fault::TooLarge ? job : b.text;
}

QString describe(const QString& job, const JobShaping::Rules& r) {
    return "job " + job + "\nheader " + r.header.join('|') + "\nfilter " + r.filter.join('|') + "\nfooter " +
           r.footer.join('|') + "\nlimit " + QString::number(r.limit);
}

// A job of 20 characters with four P, and k header items that each put ten P in the place of every P.
const QString kTwentyCharacters = QStringLiteral("IN;VS10;PPPPD1,1;XX;");

QStringList tenfold(int k) {
    return QStringList(k, QStringLiteral("P~esc~PPPPPPPPPP"));
}

qint64 tenfoldSize(int k) {
    qint64 p = 4;
    for (int i = 0; i < k; ++i)
        p *= 10;
    return p + 16;
}

// How many of the generated cases were refused, shaped, and shaped more than twice as long as they came.
struct Cases {
    int refused = 0, shaped = 0, grown = 0;
};

// Generated jobs and rule sets (growing, shrinking and overlapping find texts, Repeat items, whole commands,
// letters that fold onto others, a surrogate pair, feed-outs) under small limits, against the rule-by-rule
// shaping above: the measure is exact, and shaping refuses exactly where a step passes the limit.
Cases checkGeneratedRuleSets(unsigned seed, int rounds) {
    const QStringList pieces{"P",  "PU;", "PD1,2;",     "IN;",         "VS10;",  "\u00e9", "\u212a",
                             "k",  "s",   "\u017f",     ";",           "AB",     "x",      "Q",
                             "PP", "pu",  "\U00010400", "\U00010428;", "PR;PD,", "1,1",    "VS2;"};
    const QStringList headers{"P~esc~PPPPPPPPPP",  "P~esc~PP",    "Repeat~esc~P",
                              "Repeat~esc~AB;",    "AB~esc~ABAB", "PPP~esc~Q",
                              "PQ~esc~QP",         "K~esc~kk",    "\u00c9~esc~\u00e9\u00e9",
                              "PU;~esc~PU;PU;",    "s~esc~NULL",  "PP~esc~P",
                              "\U00010428~esc~xx", ";~esc~;;",    "Q~esc~PUQ;",
                              "x~esc~NULL"};
    const QStringList filters{"P~esc~PPP",    "VS~esc~VS1;PP;", "PD~esc~P;P;", "PU~esc~PU;PU;",
                              "!~esc~NULL",   "PR;PD,~esc~PD",  "AB~esc~B",    "B~esc~AB",
                              "PPP~esc~NULL", "\u212a~esc~KK",  "s~esc~SS",    "\U00010400;~esc~o",
                              ";~esc~;;",     "IN;~esc~IN;IN;", "Q~esc~NULL",  "PP~esc~PQP"};
    const auto cutter = std::make_shared<Cutter>(QString(), QString());
    std::mt19937 rng(seed);
    const auto pick = [&](const QStringList& from) {
        return from[std::uniform_int_distribution<int>(0, int(from.size()) - 1)(rng)];
    };
    const qsizetype limits[] = {100, 400, 3000};
    int refused = 0, shaped = 0, grown = 0;
    const auto cases = [&] { return Cases{refused, shaped, grown}; };
    for (int round = 0; round < rounds; ++round) {
        QString job;
        for (int i = std::uniform_int_distribution<int>(0, 40)(rng); i > 0; --i)
            job += pick(pieces);
        JobShaping::Rules rules;
        for (int i = std::uniform_int_distribution<int>(0, 5)(rng); i > 0; --i)
            rules.header << pick(headers);
        for (int i = std::uniform_int_distribution<int>(0, 6)(rng); i > 0; --i)
            rules.filter << pick(filters);
        if (round % 3)
            rules.footer = QStringList{"40", round % 2 ? "PU~esc~IN;" : "XF##~esc~"};
        if (round % 17 == 0)
            rules.filter.insert(rules.filter.size() / 2, QStringLiteral("no separator"));
        rules.length = 10;
        rules.postFeed = 2.5;
        rules.cutter = round % 11 ? cutter : nullptr;
        rules.limit = limits[round % 3];

        const Built expected = ruleByRule(job, rules);
        const JobShaping::Measure m = JobShaping::measure(job, rules);
        const JobShaping::Outcome o = JobShaping::shape(job, rules);
        const std::string what = "seed " + std::to_string(seed) + "\n" + describe(job, rules).toStdString();
        EXPECT_EQ(m.fault, expected.fault) << what;
        EXPECT_EQ(o.fault, expected.fault) << what;
        if (m.fault != expected.fault || o.fault != expected.fault)
            return cases();
        EXPECT_EQ(o.job, expectedJob(job, expected)) << what;
        if (expected.fault == Fault::None) {
            EXPECT_EQ(m.size, expected.text.size()) << what;
            ++shaped;
            grown += expected.text.size() > 2 * job.size();
        } else {
            EXPECT_EQ(m.done, expected.text.size()) << what;
        }
        if (expected.fault == Fault::TooLarge) {
            EXPECT_EQ(m.size, expected.pastSize) << what;
            EXPECT_EQ(m.filterDone, expected.filterDone) << what;
            ++refused;
        }
    }
    return cases();
}

// Every seed's rule sets refuse, shape and grow jobs often enough to be worth checking.
void expectMixed(const Cases& c, int rounds, unsigned seed) {
    EXPECT_GT(c.refused, rounds / 20) << "seed " << seed;
    EXPECT_GT(c.shaped, rounds * 2 / 3) << "seed " << seed;
    EXPECT_GT(c.grown, rounds / 15) << "seed " << seed;
}

// This run's seed (GoogleTest's, which --gtest_random_seed=N sets again): each run checks other rule sets.
unsigned runSeed() {
    return unsigned(::testing::UnitTest::GetInstance()->random_seed());
}

} // namespace

// The same generated rule sets every run, and others each run (their seed is in every failure).
TEST(JobShapingMeasure, MeasuresWhatTheRulesBuildOnGeneratedRuleSets) {
    const Cases fixed = checkGeneratedRuleSets(107, 900);
    EXPECT_GT(fixed.refused, 100);
    EXPECT_GT(fixed.shaped, 400);
    EXPECT_GT(fixed.grown, 100);
    expectMixed(checkGeneratedRuleSets(runSeed(), 900), 900, runSeed());
}

// The same with the measure's graph given little work or none, so the text is written out from the start or after a
// few steps, each step counted before it is made and rules of one unit only counted.
TEST(JobShapingMeasure, MeasuresWhatTheRulesBuildWrittenOut) {
    for (const qint64 work : {0, 3, 30, 300}) {
        JobShaping::limitMeasureWork(work);
        const unsigned seed = runSeed() + unsigned(work);
        expectMixed(checkGeneratedRuleSets(seed, 400), 400, seed);
    }
}

// The growth rules of a 20-character job: k items build 4·10^k + 16 characters. Under a limit scaled to k = 4 the
// job of k = 4 is built whole, exactly at the limit, and k = 5 is refused with the job as it came, in the Header
// stage and in the Filter stage (where the measure still tells the length of the rules before it).
TEST(JobShapingMeasure, GrowthRulesBuildUpToTheLimitAndAreRefusedPastIt) {
    JobShaping::Rules rules;
    rules.limit = tenfoldSize(4);
    rules.header = tenfold(4);
    const JobShaping::Outcome built = JobShaping::shape(kTwentyCharacters, rules);
    ASSERT_TRUE(built.ok()) << built.error.toStdString();
    EXPECT_EQ(built.job, QStringLiteral("IN;VS10;") + QString(40000, u'P') + QStringLiteral("D1,1;XX;"));

    rules.header = tenfold(5);
    const JobShaping::Outcome header = JobShaping::shape(kTwentyCharacters, rules);
    EXPECT_EQ(header.fault, Fault::TooLarge);
    EXPECT_EQ(header.error, QStringLiteral("the cutter's rules make the job longer than 40016 characters."));
    EXPECT_EQ(header.job, kTwentyCharacters);

    rules.header.clear();
    rules.filter = tenfold(5);
    const JobShaping::Outcome filter = JobShaping::shape(kTwentyCharacters, rules);
    EXPECT_EQ(filter.fault, Fault::TooLarge);
    EXPECT_EQ(filter.job, kTwentyCharacters);
    const JobShaping::Measure m = JobShaping::measure(kTwentyCharacters, rules);
    EXPECT_EQ(m.size, tenfoldSize(5));
    EXPECT_EQ(m.done, tenfoldSize(4));
    EXPECT_EQ(m.filterDone, 4);
}

// With the program's own limit: k = 7 (40,000,016 characters) is measured as within it, k = 8 and beyond are
// refused with the job as it came. A refusal that built what the rules make would need gigabytes here (k = 12
// and k = 30 put 4·10^12 and 4·10^30 characters before the first step past the limit could be seen whole).
TEST(JobShapingMeasure, FarPastTheLimitIsRefusedWithoutBuilding) {
    JobShaping::Rules rules;
    rules.header = tenfold(7);
    JobShaping::Measure m = JobShaping::measure(kTwentyCharacters, rules);
    EXPECT_EQ(m.fault, Fault::None);
    EXPECT_EQ(m.size, tenfoldSize(7));

    for (const int k : {8, 9, 30}) {
        rules.header = tenfold(k);
        m = JobShaping::measure(kTwentyCharacters, rules);
        EXPECT_EQ(m.fault, Fault::TooLarge) << k;
        EXPECT_EQ(m.size, tenfoldSize(8)) << k; // the first step past the limit
        const JobShaping::Outcome o = JobShaping::shape(kTwentyCharacters, rules);
        EXPECT_EQ(o.fault, Fault::TooLarge) << k;
        EXPECT_EQ(o.job, kTwentyCharacters) << k;
    }

    // One step that multiplies by a hundred billion in one go, a Repeat item on a job of 4·10^7 characters, and a
    // Filter rule that finds its whole command only in the grown text: measured exactly, nothing overflows.
    rules.header = QStringList{"P~esc~" + QString(100000, u'P'), "P~esc~" + QString(1000000, u'P')};
    m = JobShaping::measure(kTwentyCharacters, rules);
    EXPECT_EQ(m.fault, Fault::TooLarge);
    EXPECT_EQ(m.size, qint64(4) * 100000 * 1000000 + 16);
    rules.header = tenfold(7) << QStringLiteral("Repeat~esc~ab");
    rules.cutter = std::make_shared<Cutter>(QString(), QString());
    rules.limit = qsizetype(1) << 40;
    m = JobShaping::measure(kTwentyCharacters, rules);
    EXPECT_EQ(m.fault, Fault::None);
    EXPECT_EQ(m.size, tenfoldSize(7) + 2 * (tenfoldSize(7) + 1));
    rules.header = tenfold(12);
    rules.filter = QStringList{QStringLiteral("PD~esc~XY;")}; // "PPPPD1,1;" → the whole command is "PD1,1;"
    m = JobShaping::measure(kTwentyCharacters, rules);
    EXPECT_EQ(m.fault, Fault::TooLarge);
    rules.limit = qsizetype(1) << 60;
    m = JobShaping::measure(kTwentyCharacters, rules);
    EXPECT_EQ(m.fault, Fault::None);
    EXPECT_EQ(m.size, tenfoldSize(12) - 6 + 3);
}

// A feed-out that would pass the limit by a character is refused, with the job as it came.
TEST(JobShapingMeasure, TheFeedOutCountsToo) {
    JobShaping::Rules rules;
    rules.filter = QStringList{QStringLiteral("IN;~esc~IN;IN;")};
    rules.footer = QStringList{QStringLiteral("40"), QStringLiteral("PU~esc~IN;")};
    rules.length = 10;
    rules.postFeed = 2.5;
    const QString job = QStringLiteral("IN;PU0,0;PD400,0;PU;");
    const QString shaped = QStringLiteral("IN;IN;PU0,0;PD400,0;PU500,0;IN;");
    rules.limit = shaped.size();
    const JobShaping::Outcome fits = JobShaping::shape(job, rules);
    EXPECT_EQ(fits.job, shaped);
    EXPECT_EQ(JobShaping::measure(job, rules).size, shaped.size());
    rules.limit = shaped.size() - 1;
    const JobShaping::Outcome past = JobShaping::shape(job, rules);
    EXPECT_EQ(past.fault, Fault::TooLarge);
    EXPECT_EQ(past.job, job);
    const JobShaping::Measure m = JobShaping::measure(job, rules);
    EXPECT_EQ(m.size, shaped.size());
    EXPECT_EQ(m.done, QStringLiteral("IN;IN;PU0,0;PD400,0;PU;").size());
}

// A Filter rule whose whole command the growth rules made thousands of characters long, measured as it is built.
TEST(JobShapingMeasure, AWholeCommandThousandsOfCharactersLong) {
    JobShaping::Rules rules;
    rules.header = tenfold(3);
    rules.filter = QStringList{QStringLiteral("VS~esc~V;"), QStringLiteral("V;~esc~PP")};
    const QString job = QStringLiteral("IN;VSPPPP;PD1,1;VSPPPP;");
    const JobShaping::Outcome o = JobShaping::shape(job, rules);
    ASSERT_TRUE(o.ok()) << o.error.toStdString();
    EXPECT_EQ(o.job, QStringLiteral("IN;") + QString(1002, u'P') + QStringLiteral("D1,1;PP"));
    const JobShaping::Measure m = JobShaping::measure(job, rules);
    EXPECT_EQ(m.fault, Fault::None);
    EXPECT_EQ(m.size, o.job.size());
}

// A job that came longer than the limit is shaped by rules that do not lengthen it; a rule that does is refused.
TEST(JobShapingMeasure, AJobAlreadyPastTheLimitIsRefusedOnlyForGrowing) {
    JobShaping::Rules rules;
    rules.limit = 10;
    rules.filter = QStringList{QStringLiteral("XX~esc~YY;")};
    const JobShaping::Outcome same = JobShaping::shape(kTwentyCharacters, rules);
    EXPECT_TRUE(same.ok()) << same.error.toStdString();
    EXPECT_EQ(same.job, QStringLiteral("IN;VS10;PPPPD1,1;YY;"));
    EXPECT_EQ(JobShaping::measure(kTwentyCharacters, rules).size, 20);
    rules.header = QStringList{QStringLiteral("PPPP~esc~P")};
    rules.filter = QStringList{QStringLiteral("D~esc~DD")};
    const JobShaping::Outcome grows = JobShaping::shape(kTwentyCharacters, rules);
    EXPECT_EQ(grows.fault, Fault::TooLarge);
    EXPECT_EQ(grows.job, kTwentyCharacters);
    EXPECT_EQ(JobShaping::measure(kTwentyCharacters, rules).done, QStringLiteral("IN;VS10;PD1,1;XX;").size());
}

// A Header stage that a malformed item or a Repeat item without a cutter fails, fails as a whole with the job as it
// came: what the items before it would make (here 40 million characters) is not built to find that out.
TEST(JobShapingMeasure, AHeaderThatFailsAfterGrowingItemsBuildsNothing) {
    JobShaping::Rules rules;
    rules.header = tenfold(7) << QStringLiteral("no separator");
    JobShaping::Outcome o = JobShaping::shape(kTwentyCharacters, rules);
    EXPECT_EQ(o.fault, Fault::Malformed);
    EXPECT_EQ(o.error, QStringLiteral("the cutter's Header rule \"no separator\" has no \"~esc~\"."));
    EXPECT_EQ(o.job, kTwentyCharacters);
    rules.header = tenfold(7) << QStringLiteral("Repeat~esc~X") << QStringLiteral("no separator");
    o = JobShaping::shape(kTwentyCharacters, rules);
    EXPECT_EQ(o.fault, Fault::NoCutter);
    EXPECT_EQ(o.error, QStringLiteral("the cutter's Repeat rule needs a selected plotter."));
    EXPECT_EQ(o.job, kTwentyCharacters);
}

namespace {

// The measure and the shaping against the rule-by-rule shaping under every limit around the lengths its steps make
// (at each length and one below it), with the measure's graph given its work and none.
void checkAtEveryLength(const QString& job, const JobShaping::Rules& rules, const std::string& name) {
    const Built whole = ruleByRule(job, rules);
    ASSERT_EQ(whole.fault, Fault::None) << name;
    ASSERT_FALSE(whole.lengths.empty()) << name;
    for (const bool graph : {true, false}) {
        if (!graph)
            JobShaping::limitMeasureWork(0);
        for (const qint64 length : whole.lengths)
            for (const qint64 limit : {length - 1, length}) {
                JobShaping::Rules scaled = rules;
                scaled.limit = qsizetype(limit);
                const Built expected = ruleByRule(job, scaled);
                const JobShaping::Measure m = JobShaping::measure(job, scaled);
                const JobShaping::Outcome o = JobShaping::shape(job, scaled);
                const std::string what =
                    name + (graph ? ", graph" : ", written out") + "\n" + describe(job, scaled).toStdString();
                ASSERT_EQ(m.fault, expected.fault) << what;
                ASSERT_EQ(o.fault, expected.fault) << what;
                EXPECT_EQ(o.job, expectedJob(job, expected)) << what;
                EXPECT_EQ(m.size, expected.fault == Fault::None ? expected.text.size() : expected.pastSize) << what;
                if (expected.fault == Fault::TooLarge) {
                    EXPECT_EQ(m.done, expected.text.size()) << what;
                    EXPECT_EQ(m.filterDone, expected.filterDone) << what;
                    EXPECT_EQ(o.error,
                              QStringLiteral("the cutter's rules make the job longer than %1 characters.").arg(limit))
                        << what;
                }
            }
    }
    ModuleState::resetAll(); // the measure's graph given its work again
}

} // namespace

// A template of 52 characters, 18 of them "0", and rules that each put "00" in the place of every "0" (the chain that
// reaches 37,748,770 characters in 21 steps and 75,497,506 in 22): as Filter rules, as Header items, both, beside
// rules of longer find texts that double too and rules in other letter cases, with and without a feed-out, under
// limits scaled down to every length the chain makes.
TEST(JobShapingMeasure, DoublingChainsUnderScaledLimits) {
    const QString job = QStringLiteral("IN;SP1;PU10,10;PD1000,10,1000,1000,10,1000,10,10;PU;");
    ASSERT_EQ(job.size(), 52);
    ASSERT_EQ(job.count(u'0'), 18);
    const QString zero = QStringLiteral("0~esc~00");
    struct Chain {
        std::string name;
        QStringList header, filter, footer;
    } chains[] = {
        {"Filter", {}, QStringList(12, zero), {}},
        {"Header", QStringList(12, zero), {}, {}},
        {"Header and Filter", QStringList(6, zero), QStringList(6, zero), {"40", "PU~esc~IN;"}},
        {"longer find texts",
         {zero, QStringLiteral("00~esc~0000"), QStringLiteral("0,~esc~0,0,")},
         {QStringLiteral("10~esc~100"), zero, QStringLiteral("PD~esc~PD0;PD0;"), QStringLiteral("00~esc~0000"), zero},
         {"40", "XF##~esc~"}},
        {"letter cases",
         {QStringLiteral("p~esc~pp"), zero},
         {QStringLiteral("Pp~esc~pPpP"), zero, QStringLiteral("u~esc~UU"), zero, QStringLiteral("pP~esc~P")},
         {}},
    };
    for (const Chain& c : chains) {
        JobShaping::Rules rules;
        rules.header = c.header;
        rules.filter = c.filter;
        rules.footer = c.footer;
        rules.length = 10;
        rules.postFeed = 2.5;
        rules.limit = qsizetype(1) << 30;
        checkAtEveryLength(job, rules, c.name);
    }
}

// At the program's own limit: 21 rules measure 37,748,770 characters, 22 are refused with the job as it came and the
// length of the 22nd step, in either stage.
TEST(JobShapingMeasure, TheDoublingChainAtTheProgramsLimit) {
    const QString job = QStringLiteral("IN;SP1;PU10,10;PD1000,10,1000,1000,10,1000,10,10;PU;");
    for (const bool header : {false, true}) {
        JobShaping::Rules rules;
        (header ? rules.header : rules.filter) = QStringList(21, QStringLiteral("0~esc~00"));
        JobShaping::Measure m = JobShaping::measure(job, rules);
        EXPECT_EQ(m.fault, Fault::None);
        EXPECT_EQ(m.size, 37748770);
        (header ? rules.header : rules.filter) << QStringLiteral("0~esc~00");
        m = JobShaping::measure(job, rules);
        EXPECT_EQ(m.fault, Fault::TooLarge);
        EXPECT_EQ(m.size, 75497506);
        EXPECT_EQ(m.done, header ? 52 : 37748770);
        EXPECT_EQ(m.filterDone, header ? -1 : 21);
        const JobShaping::Outcome o = JobShaping::shape(job, rules);
        EXPECT_EQ(o.fault, Fault::TooLarge);
        EXPECT_EQ(o.job, job);
        EXPECT_EQ(o.error, QStringLiteral("the cutter's rules make the job longer than 67108864 characters."));
    }
}

// The length told at a refusal is that of the step that passed the limit, also where a step before it shortened the
// job: 49 characters, a first rule making 47, a second 48 at limit 0.
TEST(JobShapingMeasure, ARefusalMeasuresTheStepThatPassedTheLimit) {
    const QString job = QStringLiteral("a;d") + QString(46, u'c');
    for (const bool header : {true, false})
        for (const bool writtenOut : {false, true}) {
            ModuleState::resetAll();
            if (writtenOut)
                JobShaping::limitMeasureWork(0);
            JobShaping::Rules rules;
            rules.limit = 0;
            (header ? rules.header : rules.filter) = QStringList{"a;~esc~NULL", "d~esc~dd"};
            const JobShaping::Measure m = JobShaping::measure(job, rules);
            const std::string what = std::string(header ? "header" : "filter") + (writtenOut ? ", written out" : "");
            EXPECT_EQ(m.fault, Fault::TooLarge) << what;
            EXPECT_EQ(m.size, 48) << what;
            EXPECT_EQ(m.done, header ? 49 : 47) << what;
            EXPECT_EQ(JobShaping::shape(job, rules).job, job) << what;
        }
}
