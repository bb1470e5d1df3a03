/*
 * Pins down the scheme by which version texts become numbers that can be compared. The number is
 * major * 1000000 + minor * 1000 + bug, plus 0 for d, 0.1 for a, 0.2 for b or 0.4 for a release,
 * plus the last number / 10000. The tests go from text to number, from parts to text and back, and
 * then to a narrower check that refuses some texts the reader accepts.
 */
#include "updater/Rore.h"

#include "data/App.h"

#include <gtest/gtest.h>

using Rore::VersionStringFor;
using Rore::VersionToDouble;

TEST(VersionToDouble, WorkedExamples) {
    const struct {
        const char* text;
        double number;
    } cases[] = {
        {"", 0},
        {"1", 1000000.4},
        {"1.2", 1002000.4},
        {"1.2.3", 1002003.4},
        {"1.2d4", 1002000.0004},
        {"1.2a4", 1002000.1004},
        {"1.2b4", 1002000.2004},
        {"1.2.4b4", 1002004.2004},
        {"1.3.4 (232)", 1003004.4232000001},
        {"1.2.3.4", 1002003.4},  // a fourth component is ignored
        {"1..2", 1000002.4},     // an empty component counts 0
        {"1.2B4", 1002000.2004}, // the stage letter in either case
        {"1.2\n", 1002000.4},    // read line by line
        {"notes\n1.2", 1002000.4},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(VersionToDouble(QString::fromUtf8(c.text)), c.number) << c.text;
    // The exact double the arithmetic order gives, not just a close one.
    EXPECT_EQ(VersionToDouble("1.3.4 (232)"), (1003004.0 + 0.4) + 232.0 / 10000);
}

// The stage outweighs its number: 1.2.3b9 is 1002003.2009, below the release's 1002003.4. That
// holds for numbers below 1000, as 1000 / 10000 already equals the 0.1 between d and a.
TEST(VersionToDouble, OrdersStagesAndBuilds) {
    EXPECT_GT(VersionToDouble("1.2.3"), VersionToDouble("1.2.3b9"));
    EXPECT_GT(VersionToDouble("1.2.3b9"), VersionToDouble("1.2.3a9"));
    EXPECT_GT(VersionToDouble("1.2.3a9"), VersionToDouble("1.2.3d9"));
    EXPECT_GT(VersionToDouble("1.3.4 (232)"), VersionToDouble("1.3.4"));
    // A later bug number wins over the stage: 1003004.4 against 1003005.0.
    EXPECT_LT(VersionToDouble("1.3.4"), VersionToDouble("1.3.5d0"));
    EXPECT_EQ(VersionToDouble("1.2"), VersionToDouble("1.2.0"));
    EXPECT_GT(VersionToDouble("2.10"), VersionToDouble("2.5b1"));
}

TEST(VersionToDouble, UnreadableTextsRaiseTheUpdaterError) {
    for (const char* bad : {"1.2b", " 1.2", "1.2 ", "v1.2", "1.2x3", "abc"}) {
        // Only a call that returns reaches ADD_FAILURE; an exception of another type passes the
        // catch and fails the test as well.
        try {
            VersionToDouble(QString::fromUtf8(bad));
            ADD_FAILURE() << "no error for " << bad;
        } catch (const Rore::RoreException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Version is not properly formatted: ") + QString::fromUtf8(bad));
            EXPECT_EQ(e.location(), "Rore.VersionToDouble");
        }
    }
}

TEST(VersionStringFor, FormsAndReadsBack) {
    // A bug number of 0 or less is left out. A release shows its last number in brackets and only
    // when it isn't 0, while the other stages show it even at 0, as in 1.2b0.
    const struct {
        int major, minor, bug, stage, nonRelease;
        const char* text;
    } cases[] = {
        {1, 2, 0, 3, 0, "1.2"},     {1, 2, 3, 3, 0, "1.2.3"},         {1, 2, 0, 0, 4, "1.2d4"},
        {1, 2, 4, 2, 4, "1.2.4b4"}, {1, 3, 4, 3, 232, "1.3.4 (232)"}, {1, 0, 0, 3, 0, "1.0"},
        {1, 2, 0, 2, 0, "1.2b0"},   {1, 2, -1, 3, 5, "1.2 (5)"},      {1, 2, 0, 1, 7, "1.2a7"},
    };
    for (const auto& c : cases) {
        const QString text = VersionStringFor(c.major, c.minor, c.bug, c.stage, c.nonRelease);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        if (c.bug >= 0) {
            // Recomputes the number from the parts: 1, 2, 4, stage 2, 4 gives 1002004 + 0.2 +
            // 0.0004 = 1002004.2004.
            const double expected = c.major * 1e6 + c.minor * 1e3 + std::max(c.bug, 0) +
                                    (c.stage == 0   ? 0
                                     : c.stage == 1 ? 0.1
                                     : c.stage == 2 ? 0.2
                                                    : 0.4) +
                                    c.nonRelease / 10000.0;
            EXPECT_DOUBLE_EQ(VersionToDouble(text), expected) << c.text;
        }
    }
}

TEST(VersionStringFor, TheRunningProgramsVersionIsReadable) {
    const QString v = Rore::AppVersionString();
    EXPECT_EQ(v, VersionStringFor(App::MajorVersion, App::MinorVersion, App::BugVersion, App::StageCode,
                                  App::NonReleaseVersion));
    // An empty text would read as 0 without an error, so being readable isn't enough.
    EXPECT_GT(VersionToDouble(v), 0);
    EXPECT_TRUE(Rore::IsStrictVersion(v));
}

TEST(StrictVersion, AcceptsOnlyTheListedForms) {
    for (const char* ok : {"1", "1.2", "1.2.3", "1.2d4", "1.2a4", "1.2b4", "1.2.4b4", "1.3.4 (232)", "1.2B4"})
        EXPECT_TRUE(Rore::IsStrictVersion(QString::fromUtf8(ok))) << ok;
    // The empty text, a fourth component and a closing newline pass VersionToDouble, so this check
    // is the one that keeps them out.
    for (const char* bad : {"", "1.2.3.4", "1.2b", "1.2 b4", " 1.2", "1.2\n", "1.2\r\n", "1.2 (x)", "a1"})
        EXPECT_FALSE(Rore::IsStrictVersion(QString::fromUtf8(bad))) << bad;
}

TEST(RoreException, KeepsMessageAndLocationAndHasItsTexts) {
    const Rore::RoreException e("boom", "Rore.Somewhere");
    EXPECT_EQ(e.message(), "boom");
    EXPECT_EQ(e.location(), "Rore.Somewhere");
    EXPECT_EQ(Rore::RoreException::kErrorMissingUpdateURL(), "The update URL is missing.");
    EXPECT_EQ(Rore::RoreException::kErrorImproperFunction(), "This function cannot be used on this platform.");
    EXPECT_EQ(Rore::RoreException::kErrorCantFindLibsFolder(),
              QString::fromUtf8("Can’t locate this applications Libs folder."));
}
