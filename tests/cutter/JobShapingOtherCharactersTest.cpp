// Find texts that are not ASCII: shaping finds and replaces them exactly where Qt's case-insensitive search of the
// whole text (Text::indexOfCI) finds them, rule by rule, on every kind of text: letters in other cases, letters
// that fold onto ASCII ones, surrogates alone and in pairs, overlapping occurrences, short texts and texts longer
// than Qt's search takes its skipping way for.
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"

#include "platform/Text.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <random>

namespace CU = CutterUtilities;

namespace {

QString replacement(const QString& part) {
    return Text::equalsCI(part, QStringLiteral("NULL")) ? QString() : part;
}

// One Filter rule with Qt's search alone: the whole first command that begins with the find text (one character
// and "PR;PD," as they are), replaced everywhere.
QString qtFiltered(const QString& text, const QString& find, const QString& repl) {
    const int first = Text::indexOfCI(text, find);
    if (first < 0)
        return text;
    QString target = find;
    if (find.size() > 1 && !Text::equalsCI(find, QStringLiteral("PR;PD,"))) {
        const qsizetype end = text.indexOf(u';', first + find.size() - 1);
        if (end < 0)
            return text;
        target = text.mid(first, end - first + 1);
    }
    return Text::replaceAllCI(text, target, repl);
}

// The whole shaping rule by rule with Qt's search for every find text; nothing when an item is malformed.
std::optional<QString> qtShaped(const QString& job, const QStringList& header, const QStringList& filter,
                                const QStringList& footer) {
    QString text = job;
    if (!header.isEmpty() && !Text::equalsCI(header.first(), QStringLiteral("NULL")))
        for (const QString& item : header) {
            const QStringList parts = item.split(QStringLiteral("~esc~"), Qt::KeepEmptyParts, Qt::CaseInsensitive);
            if (item.isEmpty() || parts.size() < 2)
                return std::nullopt;
            if (Text::equalsCI(parts[0], QStringLiteral("Repeat")))
                text = Cutter(QString(), QString()).repeatstring(replacement(parts[1]), text.size()) + text;
            else
                text = Text::replaceAllCI(text, parts[0], replacement(parts[1]));
        }
    for (const QString& item : filter) {
        const QStringList parts = item.split(QStringLiteral("~esc~"), Qt::KeepEmptyParts, Qt::CaseInsensitive);
        if (item.isEmpty() || parts.size() < 2)
            return std::nullopt;
        text = qtFiltered(text, parts[0], replacement(parts[1]));
    }
    if (!footer.isEmpty()) {
        CU::pltData = text;
        CU::Footer = footer;
        CU::UTL_CUT_MakeFooter();
        text = CU::pltData;
    }
    return text;
}

// Where two long texts first differ, for a failure's message (the texts themselves run to megabytes).
std::string difference(const QString& got, const QString& expected) {
    qsizetype at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at " + std::to_string(at) + ": \"" + got.mid(at, 20).toStdString() + "\" instead of \"" +
           expected.mid(at, 20).toStdString() + "\"";
}

JobShaping::Outcome shaped(const QString& job, const QStringList& header, const QStringList& filter) {
    return JobShaping::shape(job, {header, filter, {}, 0, 0, std::make_shared<Cutter>(QString(), QString())});
}

// Units of every kind the searches tell apart: ASCII letters and their cases, letters with other cases, the
// Kelvin sign and the long s (they fold onto k and s), sharp s and its capital, the three sigmas, pairs whose
// folded forms share their low byte (Ā ā and Ȁ ȁ), dotted and dotless i, a separator, a digit, and the halves of
// two surrogate pairs (𐐀 and 𐐨, which fold onto each other), which also fall alone.
const std::vector<char16_t> kUnits{
    u'a',      u'A',      u'e',      u'\u00e9', u'\u00c9', u'k',      u'K',      u'\u212a', u's',      u'S',
    u'\u017f', u'\u00df', u'\u1e9e', u'\u03c3', u'\u03a3', u'\u03c2', u'\u0100', u'\u0101', u'\u0200', u'\u0201',
    u'\u0130', u'\u0131', u'i',      u'I',      u';',      u'1',      0xD801,    0xDC00,    0xDC28};

// Every width of the steps the searches may take (the widest this processor offers, then narrower ones).
const JobShaping::ScanWidth kWidths[] = {JobShaping::ScanWidth::Widest, JobShaping::ScanWidth::Wide,
                                         JobShaping::ScanWidth::Plain};

// The same text in other cases, unit by unit.
QString otherCases(const QString& text, std::mt19937& rng) {
    QString out;
    for (const QChar c : text) {
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
        case 0:
            out += c.toUpper();
            break;
        case 1:
            out += c.toLower();
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

// Random find texts of those units on random texts that hold them in other cases, every step width in turn.
TEST(JobShapingOtherCharacters, RulesFindAndReplaceWhereQtsSearchDoes) {
    std::mt19937 rng(59);
    const auto unit = [&] {
        return QChar(kUnits[std::uniform_int_distribution<std::size_t>(0, kUnits.size() - 1)(rng)]);
    };
    const QStringList repls{"NULL", "X", "\u00e9", "xY;z", ""};
    int changed = 0;
    for (int round = 0; round < 400; ++round) {
        QString find;
        for (int i = std::uniform_int_distribution<int>(1, 8)(rng); i > 0; --i)
            find += unit();
        if (std::all_of(find.begin(), find.end(), [](QChar c) { return c.unicode() < 128; }))
            find[0] = u'\u00e9';
        // Short texts, and texts past 500 characters, where Qt's search skips.
        const int length = round % 2 ? std::uniform_int_distribution<int>(0, 40)(rng)
                                     : std::uniform_int_distribution<int>(501, 1500)(rng);
        QString job;
        while (job.size() < length)
            job += std::uniform_int_distribution<int>(0, 5)(rng) ? QString(unit()) : otherCases(find, rng);
        const QString item = find + "~esc~" + repls[std::uniform_int_distribution<int>(0, 4)(rng)];

        JobShaping::limitScanWidth(kWidths[round % 3]);
        const JobShaping::Outcome byHeader = shaped(job, {item}, {});
        const JobShaping::Outcome byFilter = shaped(job, {}, {item});
        ASSERT_TRUE(byHeader.ok() && byFilter.ok()) << byHeader.error.toStdString() << byFilter.error.toStdString();
        const QString byQtHeader = *qtShaped(job, {item}, {}, {}), byQtFilter = *qtShaped(job, {}, {item}, {});
        EXPECT_TRUE(byHeader.job == byQtHeader) << find.toStdString() << ": " << difference(byHeader.job, byQtHeader);
        EXPECT_TRUE(byFilter.job == byQtFilter) << find.toStdString() << ": " << difference(byFilter.job, byQtFilter);
        changed += byHeader.job != job;
    }
    EXPECT_GT(changed, 250);
}

// Qt's search of a text longer than 500 for a find text longer than 5 skips by the low byte of the folded units:
// find texts whose different units share that byte (Ā's ā and Ȁ's ȁ), around near misses, long and short.
TEST(JobShapingOtherCharacters, LongTextsWithFindTextsWhoseUnitsShareALowByte) {
    const QString find = QStringLiteral("\u0101\u0101\u0101\u0101\u0101\u0201");
    for (const QString& around : {QStringLiteral("\u0101"), QStringLiteral("\u0201"), QStringLiteral("\u0100x")}) {
        QString job;
        while (job.size() < 700)
            job += around + QStringLiteral("\u0101\u0101\u0101\u0101\u0100\u0200") + around + around;
        const QString item = find + "~esc~#";
        for (const QString& text : {job, job.left(400)}) {
            const QString got = shaped(text, {item}, {}).job, byQt = *qtShaped(text, {item}, {}, {});
            EXPECT_TRUE(got == byQt) << around.toStdString() << ": " << difference(got, byQt);
        }
    }
}

struct LongCase {
    const char* name;
    QString rule;
    QString job;
    QString expected;
};
void PrintTo(const LongCase& c, std::ostream* os) {
    *os << c.name;
}

class OtherCharacterJobs : public ::testing::TestWithParam<LongCase> {};

// Long jobs made of matches, as the Header's and the Filter's replacement (a find text of one character is never
// widened to a command).
TEST_P(OtherCharacterJobs, ShapeAsExpected) {
    const LongCase& c = GetParam();
    for (const JobShaping::ScanWidth width : kWidths) {
        JobShaping::limitScanWidth(width);
        const JobShaping::Outcome byFilter = shaped(c.job, {}, {c.rule});
        const JobShaping::Outcome byHeader = shaped(c.job, {c.rule}, {});
        ASSERT_TRUE(byFilter.ok() && byHeader.ok());
        EXPECT_TRUE(byFilter.job == c.expected) << int(width) << ": " << difference(byFilter.job, c.expected);
        EXPECT_TRUE(byHeader.job == c.expected) << int(width) << ": " << difference(byHeader.job, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    JobShapingOtherCharacters, OtherCharacterJobs,
    ::testing::Values(
        LongCase{"EveryUnitReplacedByOne", "\u00e9~esc~e", QString(100000, u'\u00e9'), QString(100000, u'e')},
        LongCase{"BothCasesReplaced", "\u00c9~esc~e", QString(50000, u'\u00e9') + QString(50003, u'\u00c9'),
                 QString(100003, u'e')},
        LongCase{"EveryUnitRemoved", "\u00e9~esc~NULL", QString(100001, u'\u00e9'), QString()},
        LongCase{"EveryUnitGrows", "\u00e9~esc~[e]",
                 QStringLiteral("PU;") + QString(99999, u'\u00e9') + QStringLiteral(";"),
                 QStringLiteral("PU;") + QStringLiteral("[e]").repeated(99999) + QStringLiteral(";")},
        LongCase{"OverlappingOccurrencesLeftToRight", "\u00e9\u00e9;~esc~x",
                 QStringLiteral("\u00e9\u00e9\u00e9;").repeated(30000), QStringLiteral("\u00e9x").repeated(30000)},
        LongCase{"LettersFoldingOntoTheKelvinSign", "\u212a~esc~-", QStringLiteral("kK\u212a\u00e9x").repeated(20001),
                 QStringLiteral("---\u00e9x").repeated(20001)},
        LongCase{"OtherLettersBetweenMatches", "\u017f~esc~t",
                 QStringLiteral("sS\u017f\u00df\u1e9e\u0131abcdefg").repeated(10001),
                 QStringLiteral("ttt\u00df\u1e9e\u0131abcdefg").repeated(10001)},
        LongCase{"ASurrogatePairAsTheFindText", "\U00010400;~esc~o",
                 (QStringLiteral("\U00010428;\U00010400;a") + QChar(0xD801) + QStringLiteral("x;")).repeated(20000),
                 (QStringLiteral("ooa") + QChar(0xD801) + QStringLiteral("x;")).repeated(20000)}),
    [](const ::testing::TestParamInfo<LongCase>& info) { return std::string(info.param.name); });

// A growing rule whose find text is not ASCII is refused once the job would pass the limit, measured before the
// job is built; up to the limit itself it shapes.
TEST(JobShapingOtherCharacters, AGrowingRuleIsRefusedPastTheLimit) {
    const QString job(1024, u'\u00e9');
    const JobShaping::Outcome past = shaped(job, {}, {QStringLiteral("\u00c9~esc~") + QString(65537, u'e')});
    EXPECT_EQ(past.fault, JobShaping::Outcome::Fault::TooLarge);
    EXPECT_EQ(past.job, job);
    const JobShaping::Outcome full = shaped(job, {}, {QStringLiteral("\u00c9~esc~") + QString(65536, u'e')});
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full.job.size(), JobShaping::kMaxJob);
    const JobShaping::Outcome pastTwo =
        shaped(job, {QStringLiteral("\u00e9\u00c9~esc~") + QString(2 * 65537, u'e')}, {});
    EXPECT_EQ(pastTwo.fault, JobShaping::Outcome::Fault::TooLarge);
    EXPECT_EQ(pastTwo.job, job);
}

// The fuzz target's seed inputs (rules and job in the target's form), shaped and shaped rule by rule with Qt's
// search alone.
TEST(JobShapingOtherCharacters, FuzzSeedsShapeAsRuleByRuleWithQtsSearch) {
    const QDir seeds(QStringLiteral(SORBANE_SOURCE_DIR "/fuzz/corpus/jobshaping"));
    const QStringList files = seeds.entryList(QDir::Files);
    ASSERT_GE(files.size(), 3);
    for (const QString& name : files) {
        QFile f(seeds.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        while (lines.size() < 5)
            lines << QString();
        CU::Header.clear();
        CU::Filter.clear();
        CU::Footer.clear();
        CU::UTL_CUT_FillRules(lines[0], lines[1], lines[2], lines[3]);
        const QString job = QStringList(lines.mid(4)).join(u'\n');
        const QStringList header = CU::Header, filter = CU::Filter, footer = CU::Footer;
        CU::mycutter = std::make_shared<Cutter>(QString(), QString());
        CU::tlength = 12;
        const JobShaping::Outcome o = JobShaping::shape(job, JobShaping::current());
        const std::optional<QString> expected = qtShaped(job, header, filter, footer);
        ASSERT_TRUE(expected) << name.toStdString();
        EXPECT_TRUE(o.ok()) << name.toStdString() << o.error.toStdString();
        EXPECT_TRUE(o.job == *expected) << name.toStdString() << ": " << difference(o.job, *expected);
        EXPECT_NE(o.job, job) << name.toStdString();
    }
}
