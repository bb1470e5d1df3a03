// The template lists' row order: the given pairs, the order a sort gives, and that the order is total on any
// texts (a sort through a comparison that is not ends in an undefined order or worse).
#include "templates/CompareLbRows.h"

#include "nesting/windows/LibraryList.h"
#include "platform/widgets/Listbox.h"
#include "support/RecordingUi.h"

#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

std::string s(const QString& q) {
    return q.toStdString();
}

TEST(CompareLbRows, GivenPairs) {
    const struct {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"Door Kit", "1 Hood", -1},
        {"1 Hood", "Door Kit", 1},
        {"Hood Kit", "door kit", 1},
        {"Hood Kit", "HOOD KIT", 0},
        {"2 Mirror", "10 Mirror", -1},
        {"10 Mirror", "2 Mirror", 1},
        {"3 Hood", "3 Fender", 1},
        {"3 Hood", "3 hood", 0},
        {"3 Hood", "Bumper", -1},
        {"Bumper", "3 Hood", 1},
        {"3 Hood", "0 Hood", 1},
        {"Kitchen", "Bumper", -1},
        {"3 Hood", "", 1},
        {"", "", 0},
        {"12.5 Hood", "12 Hood", 1},
        {"100 Hood", "99 Hood", 1},
        {"3Hood", "3 Fender", -1},
        {"99999999999999999999 A", "3 A", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Module1::CompareLbRows(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.result)
            << c.a << " / " << c.b;
}

TEST(CompareLbRows, WritesOneDebugLogLinePerCall) {
    Module1::CompareLbRows("3 Hood", "Bumper");
    Module1::CompareLbRows("", "x");
    ASSERT_EQ(testUi().logLines.size(), 2);
    EXPECT_EQ(s(testUi().logLines[0]), "cvr1: '3 Hood' cvr2: 'Bumper'");
    EXPECT_EQ(s(testUi().logLines[1]), "cvr1: '' cvr2: 'x'");
}

// A text holding "Kit" in any letter case comes before every other text, the empty one included; its search agrees
// with Qt's case-insensitive one on texts of letters that fold into these three and letters that only look alike.
TEST(CompareLbRows, KitsAreFoundAsTheCaseInsensitiveSearchFindsThem) {
    // The Kelvin sign folds to a "k"; the dotted capital I and the dotless i only look like an "i".
    static const QStringList letters = {"K",       "k",      "Ki",     "kI",     "i",         "I", "t",
                                        "T",       "iT",     "it",     " ",      "x",         "1", "\u212A",
                                        "\u212Ai", "\u0130", "\u0131", "\u00e9", "\U0001D542"};
    QRandomGenerator rng(20240921);
    int kits = 0, others = 0;
    for (int i = 0; i < 5000; ++i) {
        QString d;
        for (int n = rng.bounded(0, 9); n > 0; --n)
            d += letters[rng.bounded(letters.size())];
        const bool kit = d.contains(QStringLiteral("Kit"), Qt::CaseInsensitive);
        (kit ? kits : others)++;
        ASSERT_EQ(Module1::CompareLbRows(d, QString()) == -1, kit) << s(d);
        ASSERT_EQ(Module1::CompareLbRows(QString(), d) == 1, kit) << s(d);
    }
    // Both kinds, through both searches, were met.
    EXPECT_GT(kits, 300);
    EXPECT_GT(others, 300);
    EXPECT_EQ(Module1::CompareLbRows("\u212Ait", ""), -1);
    EXPECT_EQ(Module1::CompareLbRows("Ki t", ""), 1);
    testUi().logLines.clear();
}

// What the lists show: kits first in text order; then texts that begin before the digit 1; numbered texts by
// their number, then by the rest; then the others in text order. Ties keep the order they came in.
TEST(CompareLbRows, ListsSortedThroughItAreInTheTemplateOrder) {
    const QStringList expected = {
        "door kit", "Hood Kit", "HOOD KIT",  "Kitchen Panel", "",       " Spare",   "(Left) Door", "0 Hood", "1 Hood",
        "2 Mirror", "2 mirror", "10 Mirror", "10 Sill",       "Bumper", "Fender L", "fender R",    "Zebra",
    };
    QStringList shuffled = expected;
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
    // Ties in input order: "2 Mirror" before "2 mirror", "Hood Kit" before "HOOD KIT".
    shuffled.removeAll("2 mirror");
    shuffled.insert(shuffled.indexOf("2 Mirror") + 1, "2 mirror");
    shuffled.removeAll("HOOD KIT");
    shuffled.insert(shuffled.indexOf("Hood Kit") + 1, "HOOD KIT");

    Listbox lb;
    lb.setColumnCount(7);
    lb.CompareRows = &TemplateLists::CompareRows;
    for (const QString& d : shuffled) {
        lb.AddRow("path of " + d);
        lb.setCellValueAt(lb.LastAddedRowIndex(), 6, d);
    }
    lb.setHeadingIndex(1); // whatever column is sorted, the descriptions decide
    lb.Sort();
    QStringList got;
    for (int r = 0; r < lb.RowCount(); ++r) {
        got << lb.CellValueAt(r, 6);
        EXPECT_EQ(lb.CellValueAt(r, 0), "path of " + got.last());
    }
    EXPECT_EQ(s(got.join(" | ")), s(expected.join(" | ")));
}

// Descriptions from pieces that hit every branch: kits in any case, leading digits with blanks, fractions,
// exponents and signs, the digit 0, punctuation before and after the digits, letters in both cases, letters
// beyond ASCII and beyond the first plane, and the empty text.
QString randomDescription(QRandomGenerator& rng) {
    static const QStringList pieces = {
        "Kit", "kit", "KIT", "1",      "2",      "9",      "10",         "0",      "12.5",   "1e-5", "3e2",
        "-",   " ",   " ",   "Hood",   "hood",   "Door",   "door",       "a",      "B",      "(",    ".",
        ":",   "_",   "~",   "\u00e9", "\u00c9", "\u00df", "\U0001D538", "\uFFFF", "\u212A",
    };
    QString d;
    const int n = rng.bounded(0, 5);
    for (int i = 0; i < n; ++i)
        d += pieces[rng.bounded(pieces.size())];
    return d;
}

TEST(CompareLbRows, IsATotalOrderOnGeneratedDescriptions) {
    QRandomGenerator rng(20240518);
    for (int round = 0; round < 4; ++round) {
        QStringList texts;
        // A cycle that a comparison mixing numbers and characters falls into.
        texts << "2 Mirror"
              << "10 Mirror"
              << "1e-5 X"
              << "1 Kit"
              << "0";
        while (texts.size() < 120)
            texts << randomDescription(rng);
        const int n = int(texts.size());
        std::vector<int> cmp(size_t(n * n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                cmp[size_t(i * n + j)] = Module1::CompareLbRows(texts[i], texts[j]);
        testUi().logLines.clear();
        auto c = [&](int i, int j) { return cmp[size_t(i * n + j)]; };
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(c(i, i), 0) << s(texts[i]);
            for (int j = 0; j < n; ++j) {
                ASSERT_TRUE(c(i, j) >= -1 && c(i, j) <= 1);
                ASSERT_EQ(c(i, j), -c(j, i)) << s(texts[i]) << " / " << s(texts[j]);
                for (int k = 0; k < n; ++k) {
                    if (c(i, j) <= 0 && c(j, k) <= 0) {
                        ASSERT_LE(c(i, k), 0) << s(texts[i]) << " / " << s(texts[j]) << " / " << s(texts[k]);
                    }
                    if (c(i, j) == 0 && c(j, k) == 0) {
                        ASSERT_EQ(c(i, k), 0) << s(texts[i]) << " / " << s(texts[j]) << " / " << s(texts[k]);
                    }
                }
            }
        }

        // A list sort through it ends with every row once, in order, ties in their first order.
        Listbox lb;
        lb.setColumnCount(7);
        lb.CompareRows = &TemplateLists::CompareRows;
        for (int i = 0; i < n; ++i) {
            lb.AddRow(QString::number(i));
            lb.setCellValueAt(i, 6, texts[i]);
        }
        lb.setHeadingIndex(6);
        lb.Sort();
        std::vector<int> seen;
        for (int r = 0; r < n; ++r)
            seen.push_back(lb.CellValueAt(r, 0).toInt());
        for (int r = 1; r < n; ++r) {
            const int order = c(seen[size_t(r - 1)], seen[size_t(r)]);
            ASSERT_LE(order, 0) << r;
            if (order == 0) {
                ASSERT_LT(seen[size_t(r - 1)], seen[size_t(r)]) << "ties keep their order";
            }
        }
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(seen[size_t(i)], i);
        testUi().logLines.clear();
    }
}

} // namespace
