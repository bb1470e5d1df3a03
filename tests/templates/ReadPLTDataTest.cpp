#include "templates/PLTUtilities.h"

#include "geometry/TemplateGroup.h"

#include <gtest/gtest.h>

namespace {

// Each template's text, joined with " | ".
std::string texts(const TemplateGroupRef& g) {
    QStringList out;
    for (const TemplateRef& t : g->Templates)
        out << t->ToPLT();
    return out.join(QStringLiteral(" | ")).toStdString();
}

struct ReadCase {
    const char* name;
    const char* data;
    const char* expected; // templates' texts as read without joining
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadPLTData : public ::testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override { PLTUtilities::NestPanelOpened(); }
};

TEST_P(ReadPLTData, Reads) {
    const ReadCase& c = GetParam();
    const auto g = PLTUtilities::ReadPLTData(QString::fromUtf8(c.data), false);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g, PLTUtilities::EmptyTemplateGroup);
    EXPECT_EQ(texts(g), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadPLTData,
    ::testing::Values(
        ReadCase{"two points are no template", "IN;PU0,0;PD100,0;", ""},
        ReadCase{"three points without header", "PU0,0;PD100,0;PD100,100;", "PU0,0;PD100,0;PD100,100;"},
        ReadCase{"header points ignored", "IN;PD5,5;PU0,0;PD10,0;PD10,10;", "PU0,0;PD10,0;PD10,10;"},
        ReadCase{"only the first pair of a field", "PU0,0;PD10,20,30,40;PD50,0;", "PU0,0;PD10,20;PD50,0;"},
        ReadCase{"decimals truncate toward zero", "PU10.9,-3.7;PD20,0;PD0,20;", "PU10,-3;PD20,0;PD0,20;"},
        ReadCase{"pen state not followed", "PU0,0;XX1,1;SP1;PA2,2;", "PU0,0;PD1,1;PD2,2;"},
        ReadCase{"final pen-up leaves nothing", "IN;PU0,0;PD1,0;PD1,1;PU;", "PU0,0;PD1,0;PD1,1;"},
        ReadCase{"no terminating semicolon", "PU0,0;PD1,0;PD1,1", "PU0,0;PD1,0;PD1,1;"},
        ReadCase{"blank before mnemonic shifts it", "PU0,0;\nPD7,8;PD1,1;", "PU0,0;PD0,8;PD1,1;"},
        ReadCase{"missing y gives no point", "PU0,0;X,5;P,3;PD1,1;PD2,2;PD3,", "PU0,0;PD1,1;PD2,2;PD3,0;"},
        ReadCase{"comma first gives no point", "PU0,0;,5,6;PD1,1;PD2,2;", "PU0,0;PD1,1;PD2,2;"},
        ReadCase{"empty x reads as 0", "PUA1,2;PD1,1;PD2,2;", "PU0,2;PD1,1;PD2,2;"},
        ReadCase{"non-numbers read as 0", "PUab,cd;PD1e3,2.5e1;PD&h10,-x;", "PU0,0;PD1000,25;PD16,0;"},
        ReadCase{"far values clamp", "PU99999999999999999999,-99999999999;PD1e400,0;PD0,0;",
                 "PU2147483647,-2147483647;PD0,0;PD0,0;"},
        ReadCase{"lower-case pen-up begins a stroke", "pu0,0;pd1,0;pd1,1;pu5,5;pd6,5;pd6,6;",
                 "PU0,0;PD1,0;PD1,1; | PU5,5;PD6,5;PD6,6;"},
        ReadCase{"PU inside a field splits it", "PU0,0;PD1,0;PD2,2PU3,3;PD4,4;PD5,5;",
                 "PU0,0;PD1,0;PD2,2; | PU3,3;PD4,4;PD5,5;"},
        ReadCase{"several strokes in order", "PU0,0;PD1,0;PD1,1;PU9,9;PD8,9;PD8,8;PD9,9;",
                 "PU0,0;PD1,0;PD1,1; | PU9,9;PD8,9;PD8,8;PD9,9;"}));

TEST(ReadPLTDataEmpty, NoStrokeGivesTheSharedEmptyGroup) {
    EXPECT_EQ(PLTUtilities::ReadPLTData("", true), nullptr); // before the nesting panel has opened
    PLTUtilities::NestPanelOpened();
    for (const char* text : {"", "IN;", "P", "SP1;PA1,1;"})
        EXPECT_EQ(PLTUtilities::ReadPLTData(text, true), PLTUtilities::EmptyTemplateGroup) << text;
    const auto g = PLTUtilities::ReadPLTData("IN;PU0,0;PD100,0;", true);
    EXPECT_NE(g, PLTUtilities::EmptyTemplateGroup);
    EXPECT_TRUE(g->Templates.empty());
}

TEST(ReadPLTDataJoin, NestedSquaresInEitherOrderGiveOneTemplateOuterFirst) {
    const QString outer = "PU0,0;PD1000,0;PD1000,1000;PD0,1000;PD0,0;";
    const QString inner = "PU100,100;PD200,100;PD200,200;PD100,200;PD100,100;";
    for (const QString& text : {outer + inner, "IN;" + inner + outer}) {
        EXPECT_EQ(PLTUtilities::ReadPLTData(text, false)->Templates.size(), 2u);
        const auto g = PLTUtilities::ReadPLTData(text, true);
        ASSERT_EQ(g->Templates.size(), 1u);
        EXPECT_EQ(g->Templates[0]->ToPLT(), outer + inner);
        EXPECT_EQ(g->Templates[0]->Width, 1000);
    }
}

TEST(ReadPLTDataJoin, SideBySideSquaresStayTwo) {
    const auto g = PLTUtilities::ReadPLTData(
        "PU0,0;PD100,0;PD100,100;PD0,100;PD0,0;PU200,0;PD300,0;PD300,100;PD200,100;PD200,0;", true);
    ASSERT_EQ(g->Templates.size(), 2u);
    EXPECT_EQ(g->Templates[0]->Left, 0);
    EXPECT_EQ(g->Templates[1]->Left, 200);
}

TEST(ReadPLTDataJoin, WrittenTextReadsBack) {
    const QString job = "IN;PU0,0;PD5000,0;PD5000,3000;PD0,3000;PD0,0;PU10,10;PD20,10;PU100,100;PD200,100;"
                        "PD200,200;PD100,100;PU;";
    const auto g = PLTUtilities::ReadPLTData(job, true);
    ASSERT_EQ(g->Templates.size(), 1u);
    // The two-point path is lost; the rest survives exactly.
    EXPECT_EQ(g->Templates[0]->ToPLT(),
              "PU0,0;PD5000,0;PD5000,3000;PD0,3000;PD0,0;PU100,100;PD200,100;PD200,200;PD100,100;");
    const auto again = PLTUtilities::ReadPLTData(g->Templates[0]->ToPLT(), false);
    EXPECT_EQ(again->Templates.size(), 2u);
}

} // namespace
