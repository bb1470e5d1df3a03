#include "platform/Text.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <random>

TEST(Text, ComparisonsIgnoreCaseByCodePoint) {
    EXPECT_TRUE(Text::equalsCI("Tint", "TINT"));
    EXPECT_TRUE(Text::equalsCI(QString::fromUtf8("Ärger"), QString::fromUtf8("äRGER")));
    EXPECT_FALSE(Text::equalsCI("tint", "tint "));
    EXPECT_EQ(Text::indexOfCI("Front Bumper", "BUMP"), 6);
    EXPECT_EQ(Text::indexOfCI("abc", ""), -1);
    EXPECT_TRUE(Text::startsWithCI("errOR.Network", "error"));
    EXPECT_LT(Text::compareCI("apple", "Banana"), 0);
}

// The key groups texts exactly as the comparison does, letters whose full folding is longer included.
TEST(Text, KeyCIAgreesWithTheComparison) {
    const QString texts[] = {
        "Hood",
        "HOOD",
        "hood ",
        QString::fromUtf8("Straße"),
        QString::fromUtf8("STRASSE"),
        QString::fromUtf8("STRAẞE"),
        QString::fromUtf8("ΣΊΣΥΦΟΣ"),
        QString::fromUtf8("σίσυφος"),
        QString::fromUtf8("σίσυφος"),
        QString::fromUtf8("İstanbul"),
        QString::fromUtf8("istanbul"),
        QString::fromUtf8("\U00010400x"),
        QString::fromUtf8("\U00010428X"),
        QString::fromUtf8("ﬁle"),
        "FILE",
        "",
        QString(QChar(0xD800)),
        QString(QChar(0xDC00)),
    };
    for (const QString& a : texts) {
        for (const QString& b : texts)
            EXPECT_EQ(Text::keyCI(a) == Text::keyCI(b), Text::equalsCI(a, b))
                << a.toStdString() << " / " << b.toStdString();
    }
}

TEST(Text, ReplaceAllDoesNotRescanReplacement) {
    EXPECT_EQ(Text::replaceAllCI("IN;pu;IN;", "in;", "IN;SC;"), "IN;SC;pu;IN;SC;");
    EXPECT_EQ(Text::replaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(Text::replaceAll("abc", "", "x"), "abc");
}

TEST(Text, ValReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"60", 60},  {" 12.5in", 12.5}, {"-3", -3},   {"abc", 0}, {"", 0},  {"1e3", 1000},   {"1e", 1},
                 {".5", 0.5}, {"&hFF", 255},     {"&b101", 5}, {"+7x", 7}, {"-", 0}, {"120.9", 120.9}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Text::val(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(Text, StrAndFormat) {
    EXPECT_EQ(Text::str(60.0), "60");
    EXPECT_EQ(Text::str(0.008), "0.008");
    EXPECT_EQ(Text::str(-2.5), "-2.5");
    EXPECT_EQ(Text::format(60.0, "###.0;\\z\\e\\r\\o"), "60.0");
    EXPECT_EQ(Text::format(0.0, "###.0;\\z\\e\\r\\o"), ".0"); // two sections: zero takes the first
    EXPECT_EQ(Text::format(-3.0, "###.0;\\z\\e\\r\\o"), "zero");
    EXPECT_EQ(Text::format(-3.0, "###.0;\\z\\e\\r\\o\\"), "zero"); // the film length's format ends in one
    EXPECT_EQ(Text::format(12.34, "0.00"), "12.34");
    EXPECT_EQ(Text::format(1234567, "#,###"), "1,234,567");
    EXPECT_EQ(Text::format(0.5, "0%"), "50%");
    EXPECT_EQ(Text::format(-1.5, "0.0"), "-1.5");
}

namespace {

// The number formatting as it was first written (a section split into a list, the number built from sections of
// the printed digits): the oracle for the formatting that reads views.
QStringList oldSections(const QString& pattern) {
    QStringList sections;
    QString cur;
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'\\' && i + 1 < pattern.size()) {
            cur += pattern[i];
            cur += pattern[++i];
        } else if (pattern[i] == u';') {
            sections << cur;
            cur.clear();
        } else {
            cur += pattern[i];
        }
    }
    sections << cur;
    return sections;
}

QString oldSection(double v, const QString& sec) {
    // Parse the numeric picture: digits before and after the point and grouping.
    int intRequired = 0, fracRequired = 0, fracOptional = 0;
    bool afterPoint = false, grouping = false, percent = false, hasPoint = false;
    for (int i = 0; i < sec.size(); ++i) {
        const QChar c = sec[i];
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (c == u'.') {
            afterPoint = hasPoint = true;
        } else if (c == u'0') {
            afterPoint ? ++fracRequired : ++intRequired;
        } else if (c == u'#') {
            if (afterPoint)
                ++fracOptional;
        } else if (c == u',') {
            grouping = true;
        } else if (c == u'%') {
            percent = true;
        }
    }
    if (percent)
        v *= 100;
    const int decimals = fracRequired + fracOptional;
    QString digits = QString::number(std::fabs(v), 'f', decimals);
    QString intPart = digits.section(u'.', 0, 0);
    QString fracPart = hasPoint ? digits.section(u'.', 1, 1) : QString();
    while (fracPart.size() > fracRequired && fracPart.endsWith(u'0'))
        fracPart.chop(1);
    if (intPart == QStringLiteral("0") && intRequired == 0)
        intPart.clear();
    while (intPart.size() < intRequired)
        intPart.prepend(u'0');
    if (grouping) {
        for (int p = static_cast<int>(intPart.size()) - 3; p > 0; p -= 3)
            intPart.insert(p, u',');
    }
    QString number = intPart;
    if (hasPoint && (!fracPart.isEmpty() || fracRequired > 0))
        number += u'.' + fracPart;
    else if (hasPoint && fracRequired == 0 && fracOptional == 0)
        number += u'.';

    // Rebuild: literals stay where they stand, the number replaces the picture's first digit run.
    QString out;
    bool placed = false;
    for (int i = 0; i < sec.size(); ++i) {
        const QChar c = sec[i];
        if (c == u'\\') {
            if (i + 1 < sec.size()) // a backslash at the very end escapes nothing and adds nothing
                out += sec[++i];
        } else if (c == u'#' || c == u'0' || c == u'.' || c == u',') {
            if (!placed) {
                out += number;
                placed = true;
            }
        } else {
            out += c;
        }
    }
    return out;
}
QString oldFormat(double v, const QString& pattern) {
    const QStringList sections = oldSections(pattern);
    if (v == 0 && sections.size() >= 3)
        return oldSection(0, sections[2]);
    if (v < 0) {
        if (sections.size() >= 2 && !sections[1].isEmpty())
            return oldSection(-v, sections[1]);
        return u'-' + oldSection(-v, sections[0]);
    }
    return oldSection(v, sections[0]);
}

} // namespace

// Every picture of up to eight characters drawn from the formatting's own characters and a few literals, with
// values of each sign, rounding carries, large and small numbers, infinities and NaN, as the first formatting
// printed them.
TEST(Text, FormatAgreesWithTheFirstFormatting) {
    const QString alphabet = QStringLiteral("#0.,%;\\x -");
    const double values[] = {0.0,   -0.0,   0.5,     -0.5,    1,     -1,       12.345,    -1234567.891,
                             0.004, 999.95, 9999.99, 1e15,    1e-7,  123456.5, -0.0004,   58.0,
                             6.0,   100,    0.05,    -99.995, 1e300, INFINITY, -INFINITY, NAN};
    std::mt19937 random(7);
    for (int n = 0; n < 4000; ++n) {
        QString picture;
        for (int length = int(random() % 9); length > 0; --length)
            picture += alphabet[qsizetype(random() % std::uint32_t(alphabet.size()))];
        for (const double v : values)
            ASSERT_EQ(Text::format(v, picture), oldFormat(v, picture)) << picture.toStdString() << " with " << v;
    }
}
