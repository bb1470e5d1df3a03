// Rows held as one block of UTF-8: every row comes back as the list it was given, whatever its texts.
#include "platform/TextRows.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>
#include <vector>

TEST(TextRows, RowsComeBackExactly) {
    const std::vector<QStringList> given = {
        {"A_1", "Door", "58.0", "6.5", "", "Cut"},
        // Empty texts in every place, the first and last cell included.
        {"", "", "", "", "", ""},
        // Beyond ASCII: accents, a character outside the BMP, a leading U+FEFF that is a character of the value.
        {"Örebro Skärteknik AB", QString::fromUtf8("\xF0\x9F\x98\x80"), QString(QChar(0xFEFF)) + "x", "日本", "|",
         "\t"},
    };
    TextRows rows(6);
    for (const QStringList& row : given)
        rows.append(row);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(std::vector<QStringList>(rows.begin(), rows.end()), given);
    EXPECT_EQ(rows.cell(2, 2), QString(QChar(0xFEFF)) + "x");
    EXPECT_EQ(rows.cell(1, 5), QString());
}

TEST(TextRows, ShortRowsAreFilledLongOnesCut) {
    TextRows rows(2);
    rows.append({"only"});
    rows.append({});
    rows.append({"a", "b", "dropped"});
    EXPECT_EQ(std::vector<QStringList>(rows.begin(), rows.end()),
              (std::vector<QStringList>{{"only", ""}, {"", ""}, {"a", "b"}}));
}

// A list whose elements have no member to read still has its rows, each empty.
TEST(TextRows, RowsWithoutColumnsAreCounted) {
    TextRows rows(0);
    EXPECT_TRUE(rows.empty());
    rows.append({"ignored"});
    rows.append({});
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1], QStringList());
    EXPECT_EQ(std::vector<QStringList>(rows.begin(), rows.end()), (std::vector<QStringList>{{}, {}}));
}
