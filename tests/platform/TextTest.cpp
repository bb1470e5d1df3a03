#include "platform/Text.h"

#include <gtest/gtest.h>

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
