/*
 * Checks what PLTUtilities::ReadPLTData makes of HP-GL text: which strokes it finds and how it
 * joins contained ones when its second argument is true. A table of short texts pins the parsing
 * rules with joining off, where a stroke of three or more points comes back as a template of its
 * own. Later tests turn joining on, hold the strokes against those VirtualCutter draws from the
 * same bytes, and read one very large text. The order of calls matters: until NestPanelOpened()
 * has run, a text without strokes gives null instead of the shared EmptyTemplateGroup.
 */
#include "nesting/NestState.h"
#include "templates/PLTUtilities.h"

#include "support/TestEnv.h"

#include "geometry/TemplateGroup.h"
#include "virtualcutter/VirtualCutter.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Each template's text, joined with " | ".
std::string texts(const TemplateGroupRef& g) {
    QStringList out;
    for (const TemplateRef& t : g->Templates)
        out << t->ToPLT();
    // A group without templates joins to an empty string, which is how the table writes a text
    // that yields nothing to cut.
    return out.join(QStringLiteral(" | ")).toStdString();
}

// Holds pointers to string literals, so the copies that the parameter generator makes stay valid
// for the whole run.
struct ReadCase {
    const char* name;
    const char* data;
    const char* expected; // templates' texts as read without joining
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a case would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadPLTData : public ::testing::TestWithParam<ReadCase> {
protected:
    // Puts the reader in the state where null is no longer the answer to a text without strokes,
    // so Reads can treat null as an error in every case.
    void SetUp() override { PLTUtilities::NestPanelOpened(); }
};

TEST_P(ReadPLTData, Reads) {
    const ReadCase& c = GetParam();
    const auto g = PLTUtilities::ReadPLTData(QString::fromUtf8(c.data), false);
    // Has to stop the test on null, because texts() goes straight through the pointer.
    ASSERT_NE(g, nullptr);
    // Holds for the two-point case as well: its stroke is too short for a template, yet the answer
    // is a fresh group with no templates and not the shared one.
    EXPECT_NE(g, PLTUtilities::EmptyTemplateGroup);
    EXPECT_EQ(texts(g), c.expected);
}

// Some results need tracing. In "PUA1,2;PD1,1;PD2,2;PD1e3,5;" the A ends the numbers of PU, so the
// stroke starts where the pen stands, at 0,0; the e then leaves PD with the single number 1, which
// makes no point. Clamping is symmetric: the negative end is -2147483647, not -2147483648.
// Literals are broken after \x1b where an E follows, since E is a hex digit and would be drawn
// into the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadPLTData,
    ::testing::Values(
        ReadCase{"two points are no template", "IN;PU0,0;PD100,0;", ""},
        ReadCase{"three points without header", "PU0,0;PD100,0;PD100,100;", "PU0,0;PD100,0;PD100,100;"},
        ReadCase{"header points ignored", "IN;PD5,5;PU0,0;PD10,0;PD10,10;", "PU0,0;PD10,0;PD10,10;"},
        ReadCase{"every pair of a pen field", "PU0,0;PD10,20,30,40;PD50,0;", "PU0,0;PD10,20;PD30,40;PD50,0;"},
        ReadCase{"decimals truncate toward zero", "PU10.9,-3.7;PD20,0;PD0,20;", "PU10,-3;PD20,0;PD0,20;"},
        ReadCase{"line breaks and blanks are skipped", "PU2641,5337;\nPD2632,5338;\r\n PD 1 , 1 ;\n",
                 "PU2641,5337;PD2632,5338;PD1,1;"},
        ReadCase{"blanks separate numbers", "PU1907 1424;PD1907  2000 2500\t2000;",
                 "PU1907,1424;PD1907,2000;PD2500,2000;"},
        ReadCase{"other commands give no points",
                 "PU0,0;PD10,0;CI1000,30;IP0,0,4000,4000;FT3,200,45;DI400,0;SI0.186,0.282;XX1,1;PD10,10;",
                 "PU0,0;PD10,0;PD10,10;"},
        ReadCase{"pen-up moves start the cut", "PU0,0;PA5,5;PD10,0;PD10,10;", "PU5,5;PD10,0;PD10,10;"},
        ReadCase{"pen-up with several pairs starts at its last", "PU0,0,7,7;PD10,0;PD10,10;", "PU7,7;PD10,0;PD10,10;"},
        ReadCase{"absolute moves cut while the pen is down", "PU0,0;PD;PA10,0,10,10;PU;", "PU0,0;PD10,0;PD10,10;"},
        ReadCase{"a pen-up without point starts where the pen is", "PU0,0;PD10,0;PD10,10;PU;PD20,20;PD30,30;",
                 "PU0,0;PD10,0;PD10,10; | PU10,10;PD20,20;PD30,30;"},
        ReadCase{"final pen-up leaves nothing", "IN;PU0,0;PD1,0;PD1,1;PU;", "PU0,0;PD1,0;PD1,1;"},
        ReadCase{"no terminating semicolon", "PU0,0;PD1,0;PD1,1", "PU0,0;PD1,0;PD1,1;"},
        ReadCase{"commands without semicolons", "PU0,0PD10,0,10,10PU", "PU0,0;PD10,0;PD10,10;"},
        ReadCase{"an unpaired number gives no point", "PU0,0;X,5;P,3;PD1,1;PD2,2;PD3,", "PU0,0;PD1,1;PD2,2;"},
        ReadCase{"comma first gives no point", "PU0,0;,5,6;PD1,1;PD2,2;", "PU0,0;PD1,1;PD2,2;"},
        ReadCase{"letters end a command's numbers", "PUA1,2;PD1,1;PD2,2;PD1e3,5;", "PU0,0;PD1,1;PD2,2;"},
        ReadCase{"runs that are no number are passed over", "PU0,0;PD-,5,5;PD1.2.3,10,10;PD+7,.5;",
                 "PU0,0;PD5,5;PD10,10;PD7,0;"},
        ReadCase{"far values clamp", "PU99999999999999999999,-99999999999;PD0,0;PD1,1;",
                 "PU2147483647,-2147483647;PD0,0;PD1,1;"},
        ReadCase{"lower-case pen-up begins a stroke", "pu0,0;pd1,0;pd1,1;pu5,5;pd6,5;pd6,6;",
                 "PU0,0;PD1,0;PD1,1; | PU5,5;PD6,5;PD6,6;"},
        ReadCase{"PU inside a field splits it", "PU0,0;PD1,0;PD2,2PU3,3;PD4,4;PD5,5;",
                 "PU0,0;PD1,0;PD2,2; | PU3,3;PD4,4;PD5,5;"},
        ReadCase{"several strokes in order", "PU0,0;PD1,0;PD1,1;PU9,9;PD8,9;PD8,8;PD9,9;",
                 "PU0,0;PD1,0;PD1,1; | PU9,9;PD8,9;PD8,8;PD9,9;"},
        // What the reader does not follow ends the cut there rather than cutting in the wrong place.
        ReadCase{"relative moves are not read", "PU0,0;PD10,0;PD10,10;PR;PD5,0;PA;PD20,20;PD30,30;PD40,40;",
                 "PU0,0;PD10,0;PD10,10; | PU20,20;PD30,30;PD40,40;"},
        ReadCase{"arcs are not read", "PU0,0;PD100,0;PD100,100;AA0,0,90;PD0,100;PD0,50;PD0,20;",
                 "PU0,0;PD100,0;PD100,100; | PU0,100;PD0,50;PD0,20;"},
        ReadCase{"a circle leaves the pen where it was", "PU0,0;PD100,0;CI50;PD100,100;", "PU0,0;PD100,0;PD100,100;"},
        ReadCase{"a turned coordinate system is not read",
                 "PU0,0;PD10,0;PD10,10;RO90;PU0,0;PD20,0;PD20,20;RO0;PU0,0;PD5,0;PD5,5;",
                 "PU0,0;PD10,0;PD10,10; | PU0,0;PD5,0;PD5,5;"},
        ReadCase{"user scaling is not read", "IN;SC0,100,0,100;PU0,0;PD10,0;PD10,10;SC;PU0,0;PD5,0;PD5,5;",
                 "PU0,0;PD5,0;PD5,5;"},
        ReadCase{"labels and escapes are passed over",
                 "\x1b%-12345X\x1b"
                 "E\x1b%0BIN;LBPUMP\x03;PU0,0;PD1,0;PD1,1;\x1b.(PU5,5;PD6,5;PD6,6;PU;DT@;"
                 "LBPU,1@PU0,0;PD0,5;PD5,5;\x1b.I81;;17:",
                 "PU0,0;PD1,0;PD1,1; | PU5,5;PD6,5;PD6,6; | PU0,0;PD0,5;PD5,5;"}));

// In the loop below, "SP1;PA1,1;" moves with the pen up, and the PU in "LBPUMP" is label text, so
// neither begins a stroke. The null check has to come before NestPanelOpened(), which changes the
// answer.
TEST(ReadPLTDataEmpty, NoStrokeGivesTheSharedEmptyGroup) {
    EXPECT_EQ(PLTUtilities::ReadPLTData("", true), nullptr); // before the nesting panel has opened
    PLTUtilities::NestPanelOpened();
    for (const char* text : {"", "IN;", "P", "SP1;PA1,1;", "LBPUMP\x03;"})
        EXPECT_EQ(PLTUtilities::ReadPLTData(text, true), PLTUtilities::EmptyTemplateGroup) << text;
    // A stroke was begun here, though too short to keep, so the result is a separate group that
    // holds no templates.
    const auto g = PLTUtilities::ReadPLTData("IN;PU0,0;PD100,0;", true);
    EXPECT_NE(g, PLTUtilities::EmptyTemplateGroup);
    EXPECT_TRUE(g->Templates.empty());
}

TEST(ReadPLTDataJoin, NestedSquaresInEitherOrderGiveOneTemplateOuterFirst) {
    // The inner square spans 100 to 200 and the outer one 0 to 1000. Joined, the outer path is
    // written first even when the text gives it last, and the width is that of the outer square
    // alone.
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
    // Neither square contains the other, so joining leaves both, in the order of the text.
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
    // Reading the joined template's text without joining splits it again: its two remaining paths
    // become two templates.
    const auto again = PLTUtilities::ReadPLTData(g->Templates[0]->ToPLT(), false);
    EXPECT_EQ(again->Templates.size(), 2u);
}

// Held beside the virtual cutter, which reads HP-GL as a plotter does: every cut the reader makes is a stroke
// the cutter's knife would follow, and the reverse for strokes of three points or more. The texts are in the
// forms other programs write (absolute moves in whole plotter units).
std::vector<QPolygon> readerStrokes(const QByteArray& text) {
    // Flattens the group to bare polygons, template by template and cut by cut, so that the result
    // can be compared with the cutter's list by ==, order included.
    std::vector<QPolygon> out;
    const auto g = PLTUtilities::ReadPLTData(QString::fromLatin1(text), false);
    // A null group counts as no strokes. The conditional yields a temporary array, which the
    // range-for keeps alive until the loop ends.
    for (const TemplateRef& t : g ? g->Templates : RefArray<TemplateRef>())
        for (const CutPath& path : t->Cuts) {
            QPolygon p;
            for (const CutPoint& v : path.Points)
                p << QPoint(static_cast<int>(v.x), static_cast<int>(v.y));
            out.push_back(p);
        }
    return out;
}

std::vector<QPolygon> cutterStrokes(const QByteArray& text) {
    // Shorter strokes are dropped because the reader makes no template of them; kept here, they
    // would show up as differences between the two lists.
    std::vector<QPolygon> out;
    for (const QPolygon& p : VirtualCutter::penDownStrokes(text))
        if (p.size() >= 3)
            out.push_back(p);
    return out;
}

QByteArray fixture(const char* name) {
    QFile f(TestEnv::sourceDir() + "/tests/templates/hpgl/" + name);
    // Does not stop the test, since an ASSERT cannot be used in a function that returns a value.
    // On failure the caller gets empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Files written by other programs from our own drawings (see hpgl/README.md).
const char* const kFixtures[] = {"hood-inkscape.hpgl", "mirror-inkscape-knife.hpgl", "bumper-pstoedit.hpgl",
                                 "bumper-pstoedit-hpgl2-rot90.hpgl"};

TEST(ReadPLTDataBesideTheCutter, EveryPenMoveAgrees) {
    PLTUtilities::NestPanelOpened();
    // Both readers get the same bytes. In "pen-up pairs", for instance, both must start the first
    // stroke at 50,50 and the second at 80,80, the last pair of each PU.
    std::vector<std::pair<std::string, QByteArray>> texts = {
        {"several pairs", "IN;PU0,0;PD4000,0,4000,2000,0,2000,0,0;PU;"},
        {"line breaks", "IN;\r\nPU2641,5337;\r\nPD2632,5338;\r\nPD2632,6000;\nPD2000,6000;\n"},
        {"blank separators", "PU1907 1424;PD1907 2000 ;PD 2500 2000;PD2500  1424;"},
        {"other commands", "IN;IP0,0,4000,4000;PU0,0;PD100,0;CI1000,30;PD100,100;FT3,200,45;DI400,0;"
                           "SI0.186,0.282;PD0,100;PU;"},
        {"moves with PA", "PU;PA100,100;PD;PA200,100,200,200;PU;PA0,0;PD;PA0,50,50,50;"},
        {"no separators, lower case", "pu0,0pd10,0,10,10,0,10pu"},
        {"pen-up pairs", "PU0,0,50,50;PD60,50;PD60,60;PU70,70,80,80;PD90,80,90,90;"},
        {"pen-up without point", "PU0,0;PD10,0;PD10,10;PU;PD20,20;PD30,30;"},
        {"escapes and labels", "\x1b"
                               "E\x1b%0BIN;PU0,0;PD1,0;PD1,1;LBPUMP\x03;PU5,5;PD6,5;PD6,6;\x1b%0A\x1b"
                               "E"},
        {"device control", "\x1b.(;\x1b.I81;;17:IN;SP1;VS20;FS80;PU100,100;PD200,100,200,200,100,200,100,100;"
                           "SP0;PU0,0;IN;\x1b.)"},
    };
    // The files go through the same comparison as the short texts above.
    for (const char* name : kFixtures)
        texts.push_back({name, fixture(name)});
    for (const auto& [name, text] : texts) {
        const std::vector<QPolygon> read = readerStrokes(text);
        // Needed beside the comparison: two empty lists are equal, so a text that neither side
        // could read would pass unnoticed.
        EXPECT_FALSE(read.empty()) << name;
        EXPECT_EQ(read, cutterStrokes(text)) << name;
    }
}

TEST(ReadPLTDataBesideTheCutter, FilesFromOtherProgramsGiveTheirOutlines) {
    PLTUtilities::NestPanelOpened();
    struct Expect {
        const char* file;
        std::size_t outlines; // closed outlines in the drawing
        qint64 width, height; // of the joined template, plotter units
    };
    // Sizes as drawn: 200 x 120 mm less the stroke, 110 x 70 mm, 360 x 160 pt at 1016 units per inch.
    const Expect files[] = {{"hood-inkscape.hpgl", 3, 7200, 4010},
                            {"mirror-inkscape-knife.hpgl", 2, 2820, 4410},
                            {"bumper-pstoedit.hpgl", 3, 5080, 2258},
                            {"bumper-pstoedit-hpgl2-rot90.hpgl", 3, 2258, 5080}};
    for (const Expect& e : files) {
        const QByteArray text = fixture(e.file);
        const QString data = QString::fromLatin1(text);
        // Unjoined, every outline is a template; joined, the same number must return as cuts of a
        // single one, so no outline is lost on the way.
        EXPECT_EQ(PLTUtilities::ReadPLTData(data, false)->Templates.size(), e.outlines) << e.file;
        const auto joined = PLTUtilities::ReadPLTData(data, true);
        ASSERT_EQ(joined->Templates.size(), 1u) << e.file; // the holes go inside the outer outline
        const TemplateRef& t = joined->Templates[0];
        EXPECT_EQ(t->Cuts.size(), e.outlines) << e.file;
        // The 40 units allowed are one millimetre.
        EXPECT_NEAR(t->Width, e.width, 40) << e.file;
        EXPECT_NEAR(t->Height, e.height, 40) << e.file;
        // Draws what the reader found to a picture for viewing; no expectation rests on it.
        VirtualCutter::render(readerStrokes(text), 600)
            .save(TestEnv::screenshotPath(QStringLiteral("hpgl-read-") + QString::fromLatin1(e.file)));
    }
}

TEST(ReadPLTDataBesideTheCutter, UserScaledFileIsNotRead) {
    // Written in user units under "SC": cutting those as plotter units would put every cut in the wrong place.
    PLTUtilities::NestPanelOpened();
    const QByteArray text = fixture("bumper-plotutils.hpgl");
    // Shows that the file does hold strokes, so the empty result below comes from the reader
    // declining them and not from an empty file.
    EXPECT_FALSE(VirtualCutter::penDownStrokes(text).empty()); // the drawing is there
    EXPECT_TRUE(readerStrokes(text).empty());
}

} // namespace

// A text large enough for the reader to keep its points in a region of their own reads as its outlines read one
// by one, and the templates stay whole after the region has closed.
TEST(ReadPLTDataLarge, ReadsAsItsOutlinesOneByOne) {
    PLTUtilities::NestPanelOpened();
    QStringList outlines;
    // Outline t starts at x = t * 1000 and reaches at most 36 units to the right, because of i %
    // 37. The outlines therefore stay clear of one another.
    for (int t = 0; t < 100; ++t) {
        QString text = QStringLiteral("PU%1,%2;").arg(t * 1000).arg(t);
        // Starts at 1 because the PU above is point 0, which makes 400 points an outline.
        for (int i = 1; i < 400; ++i)
            text += QStringLiteral("PD%1,%2;").arg(t * 1000 + i % 37).arg(t + i);
        outlines << text;
    }
    const QString whole = QStringLiteral("IN;") + outlines.join(QString()) + QStringLiteral("PU;");
    // Guards the premise of the test: shorter outlines or fewer of them would let it pass without
    // reaching the large-text path.
    ASSERT_GT(whole.size(), 400000); // a region's worth
    const auto g = PLTUtilities::ReadPLTData(whole, false);
    ASSERT_EQ(g->Templates.size(), 100u);
    for (int t = 0; t < 100; ++t) {
        const auto alone = PLTUtilities::ReadPLTData(outlines[t], false);
        ASSERT_EQ(alone->Templates.size(), 1u);
        EXPECT_EQ(g->Templates[std::size_t(t)]->ToPLT(), alone->Templates[0]->ToPLT()) << t;
    }
    // Joining changes nothing here, as no outline lies within another.
    EXPECT_EQ(PLTUtilities::ReadPLTData(whole, true)->Templates.size(), 100u);
}
