// The scale prefix: the factors and forms, the cutters that scale the other way round, where it goes into a
// job, and corrections that cannot be applied.
#include "support/QtPrint.h"
#include "support/RecordingUi.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "cutting/ScalePrefix.h"

#include <gtest/gtest.h>
#include <limits>

namespace CU = CutterUtilities;

namespace {

// One row of the table below. scaleX corrects the width and scaleY the length, while the prefix
// gives the length factor first: .25 on a length of 60 is 1.004, and -.10 on a width of 20 is
// 0.995.
struct PrefixCase {
    const char* name;
    double length, width, scaleX, scaleY;
    bool reversed;
    const char* prefix;
};
// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its name
// and not as the raw bytes of the struct.
void PrintTo(const PrefixCase& c, std::ostream* os) {
    *os << c.name;
}

class ScalePrefixForms : public ::testing::TestWithParam<PrefixCase> {};

// The fault text must stay empty for every row, also for the rows that give no prefix: no
// correction is not a failure.
TEST_P(ScalePrefixForms, GiveTheFactorsAsTheCutterReadsThem) {
    const PrefixCase& c = GetParam();
    QString fault;
    EXPECT_EQ(Cutting::scalePrefix(c.length, c.width, c.scaleX, c.scaleY, c.reversed, &fault),
              QString::fromUtf8(c.prefix));
    EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
}

// A correction of 0 leaves its factor at 1 without looking at the size, so a zero length passes as
// long as scaleY is 0. With .05 on 200 the factor is 1.00025, which is written as 1, and the
// prefix is still given. Reversed cutters get 1 minus the share: 1 - .25/60 is 0.996.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScalePrefixForms,
    ::testing::Values(PrefixCase{"both", 60, 20, -.10, .25, false, "IN;IP,0,0SC0,1.004,0,0.995,2;"},
                      PrefixCase{"bothReversed", 60, 20, -.10, .25, true, "IN;IP,0,0SC0,0.996,0,1.005,2;"},
                      PrefixCase{"lengthOnly", 60, 20, 0, .25, false, "IN;IP,0,0SC0,1.004,0,1,2;"},
                      PrefixCase{"widthOnly", 60, 20, -.10, 0, false, "IN;IP,0,0SC0,1,0,0.995,2;"},
                      PrefixCase{"smallAgainstTheSize", 200, 20, 0, .05, false, "IN;IP,0,0SC0,1,0,1,2;"},
                      PrefixCase{"twoDecimals", 10, 20, 0, .1, false, "IN;IP,0,0SC0,1.01,0,1,2;"},
                      PrefixCase{"zeroSizeOfTheOtherAxis", 0, 20, -.10, 0, false, "IN;IP,0,0SC0,1,0,0.995,2;"},
                      PrefixCase{"none", 60, 20, 0, 0, false, ""}, PrefixCase{"noneOnZeroSizes", 0, 0, 0, 0, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty prefix alone is ambiguous, as it also stands for no correction; the fault text tells
// the two apart. The flattened case gives 1 - .50/.5 = 0, the mirrored one 1 - .50/.3, which is
// below zero, and the rounded one 0.0004, which three decimals would write as 0.
TEST(ScalePrefix, FactorsThatCannotBeWrittenGiveNoPrefixAndSayWhy) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double length, width, scaleX, scaleY;
    } cases[] = {
        {"zeroLength", 0, 20, 0, .25},       {"zeroWidth", 60, 0, -.10, .25}, {"zeroBoth", 0, 0, .05, .05},
        {"flattened", .5, 20, 0, -.50},      {"mirrored", .3, 20, 0, -.50},   {"roundsToZero", 1000, 1, -.9996, 0},
        {"notANumberSize", nan, 20, 0, .25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString fault;
        EXPECT_EQ(Cutting::scalePrefix(c.length, c.width, c.scaleX, c.scaleY, false, &fault), QString());
        EXPECT_FALSE(fault.isEmpty());
    }
}

// Both words are needed, in any letter case and any order: Roland without GX and GX without Roland
// scale the normal way, and so does an empty name.
TEST(ScalePrefix, RolandGxCuttersAreTheOnesThatScaleTheOtherWayRound) {
    EXPECT_TRUE(Cutting::scalesReversed(QStringLiteral("Roland GX-24")));
    EXPECT_TRUE(Cutting::scalesReversed(QStringLiteral("ROLAND gx 300 (USB)")));
    EXPECT_TRUE(Cutting::scalesReversed(QStringLiteral("CAMM-1 GX-24 by Roland")));
    EXPECT_FALSE(Cutting::scalesReversed(QStringLiteral("Roland CAMM-1 Servo")));
    EXPECT_FALSE(Cutting::scalesReversed(QStringLiteral("Graphtec GX")));
    EXPECT_FALSE(Cutting::scalesReversed(QString()));
}

TEST(ScalePrefix, FactorTextIsPlainDecimal) {
    EXPECT_EQ(Cutting::scaleFactorText(1.0), u"1");
    EXPECT_EQ(Cutting::scaleFactorText(1.004166), u"1.004");
    EXPECT_EQ(Cutting::scaleFactorText(0.9950), u"0.995");
    EXPECT_EQ(Cutting::scaleFactorText(1.0100), u"1.01");
    EXPECT_EQ(Cutting::scaleFactorText(12.5), u"12.5");
    // 2.0625 is exact in binary, so this is a true tie; rounding halves to even would give 2.062.
    EXPECT_EQ(Cutting::scaleFactorText(2.0625), u"2.063"); // halves round away from zero
}

// The cutter and the job text are globals of CutterUtilities. A Graphtec is set before each test,
// so a Roland chosen in one test does not reverse the factors in the next.
class SetScalePrefix : public ::testing::Test {
protected:
    void SetUp() override { useCutter(QStringLiteral("Graphtec CE7000-60")); }
    static void useCutter(const QString& name) {
        auto cutter = std::make_shared<Cutter>(QString(), QString());
        cutter->DeviceName = name;
        CU::mycutter = cutter;
    }
};

// The prefix itself starts with IN;, so text already put in must not be searched again. The
// lower-case in; gives way to the same upper-case prefix.
TEST_F(SetScalePrefix, ReplacesEveryInitialiseInAnyLetterCase) {
    CU::pltData = QStringLiteral("IN;PU0,0;PD10,0;PU;in;PD5,5;In;");
    Cutting::SetScalePrefixPLT(QStringLiteral("Hood"), 60, 20, QStringLiteral("-.10"), QStringLiteral(".25"));
    const QString p = QStringLiteral("IN;IP,0,0SC0,1.004,0,0.995,2;");
    EXPECT_EQ(CU::pltData, p + QStringLiteral("PU0,0;PD10,0;PU;") + p + QStringLiteral("PD5,5;") + p);
    EXPECT_TRUE(testUi().logLines.isEmpty());
}

TEST_F(SetScalePrefix, NegatesTheCorrectionsForTheCurrentRolandGx) {
    useCutter(QStringLiteral("Roland GX-24"));
    CU::pltData = QStringLiteral("IN;PD1,1;");
    Cutting::SetScalePrefixPLT(QString(), 60, 20, QStringLiteral("-.10"), QStringLiteral(".25"));
    EXPECT_EQ(CU::pltData, QStringLiteral("IN;IP,0,0SC0,0.996,0,1.005,2;PD1,1;"));
}

TEST_F(SetScalePrefix, LeavesTheJobAloneWithoutACorrectionOrAnInitialise) {
    CU::pltData = QStringLiteral("IN;PD1,1;");
    Cutting::SetScalePrefixPLT(QStringLiteral("Hood"), 60, 20, QString(), QString());
    EXPECT_EQ(CU::pltData, QStringLiteral("IN;PD1,1;"));
    // Text that is not a number counts as no correction, just like empty text, and is not logged
    // either.
    Cutting::SetScalePrefixPLT(QStringLiteral("Hood"), 60, 20, QStringLiteral("x"), QStringLiteral("none"));
    EXPECT_EQ(CU::pltData, QStringLiteral("IN;PD1,1;"));

    // Here the corrections are usable, but there is no IN; to replace, so the prefix is not put in
    // front of the job.
    CU::pltData = QStringLiteral("PU0,0;PD1,1;");
    Cutting::SetScalePrefixPLT(QStringLiteral("Hood"), 60, 20, QStringLiteral(".05"), QStringLiteral(".05"));
    EXPECT_EQ(CU::pltData, QStringLiteral("PU0,0;PD1,1;"));
    EXPECT_TRUE(testUi().logLines.isEmpty());
}

// .25 on a length of 0 has no factor. The job must keep its own IN; instead of losing it to an
// empty prefix, and the fault goes to the log under the job's name, not into a message box.
TEST_F(SetScalePrefix, ZeroSizeWithACorrectionSendsTheJobUnscaledAndLogsIt) {
    CU::pltData = QStringLiteral("IN;PD1,1;");
    Cutting::SetScalePrefixPLT(QStringLiteral("TV001_T_Banner"), 0, 6, QString(), QStringLiteral(".25"));

    EXPECT_EQ(CU::pltData, QStringLiteral("IN;PD1,1;"));
    ASSERT_EQ(testUi().logLines.size(), 1);
    EXPECT_TRUE(testUi().logLines[0].contains(u"TV001_T_Banner")) << testUi().logLines[0].toStdString();
    EXPECT_TRUE(testUi().messages.isEmpty());
}

} // namespace
