/*
 * Pins down the exact text a JSON layout pass produces, for whole documents, edge cases and broken
 * input. The format helper gives each text a fresh formatter, and lines spells out the expected
 * layout one line at a time, so that results are compared as whole strings. Besides fixed
 * examples, two tests check general properties: laying out a layout again changes nothing, and the
 * input differs from its layout only in white space. One test keeps a single formatter and calls
 * it twice, because its level and its output carry over from call to call.
 */
#include "service/JSONFormatter.h"

#include <gtest/gtest.h>

namespace {

// A new formatter for each text starts at level 0 with no output, so no case can affect the next.
QString format(const QString& text) {
    return JSONFormatter(text).Format();
}

// Ends the last line with a line feed too, as the formatter does: {"{", "}"} gives "{\n}\n". No
// lines at all give an empty string.
QString lines(std::initializer_list<const char*> ls) {
    QString out;
    for (const char* l : ls)
        out += QString::fromUtf8(l) + u'\n';
    return out;
}

// The comma in "PPF, clear" and the escaped quotes must not break a line, while the commas between
// members do. The empty object gets a line of its own that holds nothing but its indentation of
// eight blanks.
TEST(JSONFormatter, LaysOutTheWorkedExample) {
    const QString in = QStringLiteral(R"({"film":"PPF, clear","size":[1,2],"note":"say \"hi, you\"","extra":{}})");
    EXPECT_EQ(format(in).toStdString(), lines({
                                                  "{",
                                                  R"(    "film":"PPF, clear",)",
                                                  R"(    "size":)",
                                                  "    [",
                                                  "        1,",
                                                  "        2",
                                                  "    ],",
                                                  R"(    "note":"say \"hi, you\"",)",
                                                  R"(    "extra":)",
                                                  "    {",
                                                  "        ",
                                                  "    }",
                                                  "}",
                                              })
                                            .toStdString());
}

// The carriage returns and tabs between members give way to the formatter's own line feeds and
// four-blank steps, but the blanks around each colon are kept.
TEST(JSONFormatter, ReplacesCarriageReturnAndTabLayout) {
    const QString in = QStringLiteral("{\r\t\"a\" : \"x\",\r\t\"b\" : \"y\"\r}");
    EXPECT_EQ(format(in), lines({"{", R"(    "a" : "x",)", R"(    "b" : "y")", "}"}));
}

struct Case {
    const char* name;
    const char* in;
    QString out;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class JSONFormatterCases : public ::testing::TestWithParam<Case> {};

TEST_P(JSONFormatterCases, Layout) {
    EXPECT_EQ(format(QString::fromUtf8(GetParam().in)).toStdString(), GetParam().out.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Edges, JSONFormatterCases,
    ::testing::Values(Case{"Empty", "", QString()}, Case{"WhiteSpaceOnly", " \t\r\n ", QString()},
                      Case{"EmptyObject", "{}", lines({"{", "    ", "}"})},
                      Case{"ArrayOfObject", "[{}]", lines({"[", "    ", "    {", "        ", "    }", "]"})},
                      // Brackets, commas, colons and line breaks inside a string are copied as they are.
                      Case{"StringKeepsSpecials", "{\"a\":\"[x, {y}]:\r\nz\"}",
                           lines({"{", "    \"a\":\"[x, {y}]:\r\nz\"", "}"})},
                      // An escaped quote neither ends nor starts a string.
                      Case{"EscapedQuote", R"(["a\"b, c",1])", lines({"[", R"(    "a\"b, c",)", "    1", "]"})},
                      // Two backslashes escape each other, so the quote after them ends the string.
                      Case{"EscapedBackslash", R"(["C:\\",1])", lines({"[", R"(    "C:\\",)", "    1", "]"})},
                      Case{"EdgeBlanksGoInnerBlanksStay", "{ \t \"a\" : 1 ,\r \"b\" : 2 }",
                           lines({"{", "    \"a\" : 1 ,", "    \"b\" : 2", "}"})},
                      // A line break between a colon and its value stays inside the line.
                      Case{"InnerLineBreakStays", "{\"a\":\n1}", lines({"{", "    \"a\":\n1", "}"})},
                      // Surplus closing brackets never make the level negative.
                      Case{"SurplusClose", "]]{1}", lines({"]", "]", "{", "    1", "}"})},
                      // Unclosed brackets leave the rest at their depth, the trailing comma's empty line included.
                      Case{"Unclosed", "{\"a\":[1,", lines({"{", "    \"a\":", "    [", "        1,", "        "})},
                      // An unclosed string runs to the end; only its trailing white space goes.
                      Case{"UnclosedString", "[\"ab, c  \n", lines({"[", "    \"ab, c"})},
                      Case{"NonAscii", "{\"é\":\"\xF0\x9F\x98\x80,\\\xF0\x9F\x98\x80\"}",
                           lines({"{", "    \"é\":\"\xF0\x9F\x98\x80,\\\xF0\x9F\x98\x80\"", "}"})}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Indentation from the first pass has to be taken off before it is added again, or each pass would
// push the text further right. The last input leaves brackets open and so ends in a line of blanks
// only.
TEST(JSONFormatter, SecondPassChangesNothing) {
    const char* inputs[] = {
        R"({"film":"PPF, clear","size":[1,2],"note":"say \"hi, you\"","extra":{}})",
        "{\r\t\"a\" : \"x\",\r\t\"b\" : [\r\t\t{}, [], \"q\\\\\"\r\t]\r}",
        "[{\"fieldData\":{\"Path\":\"a b/c\"}},[[]],{\"x\":\"\\\"{\"}]",
        "]]{\"a\":[1,",
    };
    for (const char* in : inputs) {
        const QString once = format(QString::fromUtf8(in));
        EXPECT_EQ(format(once).toStdString(), once.toStdString()) << in;
    }
}

TEST(JSONFormatter, ChangesNothingButWhiteSpace) {
    const QString in = QStringLiteral(R"( {"k" : [ "a , b" , { "c" : "d\\" } ] , "e":null } )");
    // Takes blanks inside strings as well, on both sides alike, so what is compared is the order
    // and value of all other characters. Line feeds occur only in the formatted side.
    auto strip = [](QString s) {
        s.remove(u' ');
        s.remove(u'\n');
        return s;
    };
    EXPECT_EQ(strip(format(in)), strip(in));
}

TEST(JSONFormatter, SecondFormatCallAppendsFromTheLeftState) {
    // One formatter is kept here on purpose, as the helper above would start afresh. The second
    // result begins with the whole first layout, since both calls add to the same output.
    JSONFormatter f(QStringLiteral("[1,"));
    const QString first = f.Format();
    EXPECT_EQ(first, lines({"[", "    1,", "    "}));
    // The level is still 1, so the whole second layout is one level deeper.
    EXPECT_EQ(f.Format(), first + lines({"    ", "    [", "        1,", "        "}));
}

TEST(JSONFormatter, OpenBracketTest) {
    EXPECT_TRUE(JSONFormatter::IsOpenBracket(QStringLiteral("{")));
    EXPECT_TRUE(JSONFormatter::IsOpenBracket(QStringLiteral("[")));
    EXPECT_FALSE(JSONFormatter::IsOpenBracket(QStringLiteral("}")));
    EXPECT_FALSE(JSONFormatter::IsOpenBracket(QStringLiteral("(")));
}

} // namespace
