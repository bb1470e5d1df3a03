/*
 * Checks how the nest marks overlapping templates, splits one into pieces for editing and joins
 * them again, and derives the film length from the right-most edge. The tests fill the static
 * lists PLTUtilities::PLTO (the nest) and PLTOC (the pieces under edit), call one operation and
 * then read the lists, marks and length back. Since that state is static and not held by the
 * fixture, SetUp opens the panel and sets a 60 film width before each test body. DetectOverlap can
 * reorder PLTO, so tests either rely on the expected order or look a template up by its geometry.
 */
#include "nesting/NestState.h"
#include "support/FakeWindowHost.h"

#include "../geometry/GeometryTestUtil.h"
#include "../geometry/OverlapCases.h"
#include "geometry/TemplateGroup.h"
#include "nesting/NestCut.h"
#include "platform/Colour.h"

#include <gtest/gtest.h>

namespace {

class NestChecks : public ::testing::Test {
protected:
    void SetUp() override {
        PLTUtilities::NestPanelOpened();
        PLTUtilities::FilmWidthText("60", false);
        // Hooked in last, so that a repaint caused by the two calls above cannot count towards the
        // numbers the tests expect.
        window.cutButton = [this] { ++refreshes; };
    }
    FakeWindowHost window;
    // Starts at zero for each test because gtest builds a new fixture object every time;
    // DetectOverlap is expected to add exactly one per call, even for an empty nest.
    int refreshes = 0;

    // Only builds the square; the caller still has to put it into PLTO or pass it on. Selection is
    // set directly on the new object.
    static TemplateRef placed(qint64 x, qint64 y, qint64 size, bool selected = false) {
        auto t = templateOf({square(x, y, size)});
        t->Selected = selected;
        return t;
    }
    // Compares the PLT text and not the pointer, because a check may put another object in a
    // template's place. Two templates with the same geometry cannot be told apart: the first one
    // is returned. Gives -1 when nothing matches.
    static int indexOf(const TemplateRef& t) {
        for (std::size_t i = 0; i < PLTUtilities::PLTO.size(); ++i)
            if (PLTUtilities::PLTO[i]->ToPLT() == t->ToPLT())
                return static_cast<int>(i);
        return -1;
    }
    // The template must be in the nest with unchanged geometry, as a result of -1 would turn into
    // a huge index here.
    static TemplateRef find(const TemplateRef& t) { return PLTUtilities::PLTO[static_cast<std::size_t>(indexOf(t))]; }
};

TEST_F(NestChecks, EmptyNestOnlyRefreshesTheCutButton) {
    PLTUtilities::DetectOverlap();
    EXPECT_TRUE(PLTUtilities::PLTO.empty());
    EXPECT_EQ(refreshes, 1);
}

TEST_F(NestChecks, MovingOntoAnotherMarksBothAndMovingAwayClears) {
    auto still = placed(20000, 10000, 5000);
    auto moving = placed(0, 0, 5000, true);
    PLTUtilities::PLTO.append(still);
    // The square now covers 21000 to 26000 by 11000 to 16000 and shares 21000 to 25000 by 11000 to
    // 15000 with the still one. It is appended second, so finding it at index 0 later proves the
    // reordering.
    PLTUtilities::PLTO.append(moving->AdjustPosition(21000, 11000)->UpdatePosition());
    PLTUtilities::DetectOverlap();

    ASSERT_EQ(PLTUtilities::PLTO.size(), 2u);
    const auto sel = PLTUtilities::PLTO[0];
    const auto other = PLTUtilities::PLTO[1];
    EXPECT_TRUE(sel->Selected); // selected first
    EXPECT_TRUE(sel->Overlapped);
    EXPECT_TRUE(sel->NeedsOutline);
    EXPECT_EQ(sel->OutLineColor(), Colour::fromRgb(0x820000));
    EXPECT_TRUE(other->Overlapped);
    EXPECT_FALSE(other->NeedsOutline); // its red outline comes with the next check
    EXPECT_FALSE(other->Pic.isNull());

    PLTUtilities::DetectOverlap();
    EXPECT_TRUE(PLTUtilities::PLTO[1]->Overlapped);
    EXPECT_TRUE(PLTUtilities::PLTO[1]->NeedsOutline);

    // Away again: both marks are gone at the next check.
    PLTUtilities::PLTO[0] = PLTUtilities::PLTO[0]->AdjustPosition(-21000, -11000)->UpdatePosition();
    // The still template is not selected, but its earlier mark gets it tested again, which is how
    // a stale mark is cleared.
    PLTUtilities::DetectOverlap();
    EXPECT_FALSE(PLTUtilities::PLTO[0]->Overlapped);
    EXPECT_FALSE(PLTUtilities::PLTO[1]->Overlapped);
    EXPECT_EQ(refreshes, 3);
}

// The known pairs through the marks a gesture leaves (the template just moved is selected, either of the two) and
// through the look at every pair before a cut (neither selected nor marked): both or neither are marked.
TEST_F(NestChecks, KnownPairsAreMarkedAfterAGestureAndBeforeACut) {
    for (const OverlapCases::Case& c : OverlapCases::all()) {
        // Selecting exactly one of the pair each time shows that the result does not depend on
        // which template was moved.
        for (const bool firstMoved : {true, false}) {
            PLTUtilities::PLTO =
                RefArray<TemplateRef>({c.a->SelectTemplate(firstMoved), c.b->SelectTemplate(!firstMoved)});
            PLTUtilities::DetectOverlap();
            ASSERT_EQ(PLTUtilities::PLTO.size(), 2u);
            for (const TemplateRef& t : PLTUtilities::PLTO)
                EXPECT_EQ(t->Overlapped, c.overlap) << c.name << (firstMoved ? ", first moved" : ", second moved");
        }
        PLTUtilities::PLTO = RefArray<TemplateRef>({c.a, c.b});
        // Unlike DetectOverlap, this needs no selection or earlier mark to consider a pair, and it
        // returns whether an overlap was found.
        EXPECT_EQ(Nesting::markEveryOverlap(), c.overlap) << c.name;
        for (const TemplateRef& t : PLTUtilities::PLTO)
            EXPECT_EQ(t->Overlapped, c.overlap) << c.name << ", before a cut";
        // Answers from the marks already set and not from the geometry, so it agrees with the
        // known result only after the marking above.
        EXPECT_EQ(Nesting::CheckforOverlapped(), c.overlap) << c.name;
    }
}

TEST_F(NestChecks, OrderSelectedMarkedRest) {
    auto rest = placed(0, 0, 100);
    auto marked = placed(1000, 0, 100);
    marked->Overlapped = true;
    auto sel = placed(2000, 0, 100, true);
    // Listed in the reverse of the expected order. The squares are 100 wide and 1000 apart, so no
    // overlap interferes, and each Left value identifies its template afterwards.
    PLTUtilities::PLTO = RefArray<TemplateRef>({rest, marked, sel});
    PLTUtilities::DetectOverlap();
    EXPECT_EQ(PLTUtilities::PLTO[0]->Left, 2000);
    EXPECT_EQ(PLTUtilities::PLTO[1]->Left, 1000);
    EXPECT_FALSE(PLTUtilities::PLTO[1]->Overlapped); // marked, but overlaps nothing now
    EXPECT_EQ(PLTUtilities::PLTO[2], rest);          // the rest keep their objects
}

TEST_F(NestChecks, OnlySelectedAndMarkedTemplatesAreTested) {
    // Three selected together, two of them overlapping.
    auto a = placed(0, 0, 1000, true), b = placed(500, 500, 1000, true), c = placed(5000, 0, 1000, true);
    // Two unselected, unmarked templates overlapping each other.
    auto d = placed(20000, 0, 1000), e = placed(20500, 500, 1000);
    PLTUtilities::PLTO = RefArray<TemplateRef>({a, b, c, d, e});
    PLTUtilities::DetectOverlap();
    EXPECT_TRUE(find(a)->Overlapped);
    EXPECT_TRUE(find(b)->Overlapped);
    EXPECT_FALSE(find(c)->Overlapped);
    // d and e share 20500 to 21000 in x, yet stay unmarked: a pair is looked at only if at least
    // one of the two is selected or already marked.
    EXPECT_FALSE(find(d)->Overlapped);
    EXPECT_FALSE(find(e)->Overlapped);
}

TEST_F(NestChecks, FarMarginBoundary) {
    // Comes to 59944. The first triangle ends exactly there and passes, the second ends at 59945
    // and is marked, so the limit itself is still allowed.
    const qint64 limit = 60452 - 508; // 60-inch film
    // Both passes expect the same marks, so the margin test, unlike the pair test, also reaches
    // templates that are neither selected nor marked. The triangles are 4000 apart in x, which
    // rules out a mark from overlap.
    for (bool selected : {true, false}) {
        auto fits = templateOf({pathOf({{0, limit - 1000}, {1000, limit - 1000}, {1000, limit}, {0, limit - 1000}})});
        auto over =
            templateOf({pathOf({{5000, limit - 999}, {6000, limit - 999}, {6000, limit + 1}, {5000, limit - 999}})});
        fits->Selected = over->Selected = selected;
        PLTUtilities::PLTO = RefArray<TemplateRef>({fits, over});
        PLTUtilities::DetectOverlap();
        EXPECT_FALSE(find(fits)->Overlapped) << selected;
        EXPECT_TRUE(find(over)->Overlapped) << selected;
    }
}

TEST_F(NestChecks, SelectedTemplatePastTheTopEdgeIsMarked) {
    // UpdatePosition is left out on purpose: the check has to notice a move that is not yet
    // applied to the paths. At x = 100 only the top edge can be the cause.
    auto t = placed(100, 0, 1000, true)->AdjustPosition(0, -1);
    PLTUtilities::PLTO = RefArray<TemplateRef>({t});
    PLTUtilities::DetectOverlap();
    EXPECT_TRUE(PLTUtilities::PLTO[0]->Overlapped);
}

TEST_F(NestChecks, TemplateWithoutVerticesNeverOverlaps) {
    auto empty = Template::Create();
    empty->Selected = true;
    PLTUtilities::PLTO = RefArray<TemplateRef>({empty, placed(0, 0, 1000)});
    PLTUtilities::DetectOverlap();
    EXPECT_FALSE(PLTUtilities::PLTO[0]->Overlapped);
    EXPECT_FALSE(PLTUtilities::PLTO[1]->Overlapped);
}

TEST_F(NestChecks, MutualOverlappingMarksPairsOnce) {
    auto a = placed(0, 0, 1000), b = placed(500, 0, 1000), c = placed(5000, 0, 1000);
    // None of the three is selected or marked, so every pair counts here. The overlapping pair a
    // and b still yields one entry per template, in the order given.
    const auto out = PLTUtilities::MutualOverlapping(RefArray<TemplateRef>({a, b, c}));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(out[0]->Overlapped);
    EXPECT_TRUE(out[1]->Overlapped);
    EXPECT_FALSE(out[2]->Overlapped);
}

// An outline with two holes.
TemplateRef holed() {
    // Both holes, 1000 to 3000 and 6000 to 8000, lie inside the 0 to 10000 outline, which is what
    // lets a save join all three paths into one template.
    return templateOf({square(0, 0, 10000), square(1000, 1000, 2000), square(6000, 6000, 2000)});
}

TEST_F(NestChecks, EditSplitsPerPathAndSaveJoinsBack) {
    auto t = holed()->SelectTemplate(true);
    t->Path = "x/1";
    PLTUtilities::EditTemplate(t);
    ASSERT_EQ(PLTUtilities::PLTOC.size(), 3u);
    EXPECT_EQ(PLTUtilities::PLTOC[0]->Width, 10000); // the outline first
    for (const TemplateRef& piece : PLTUtilities::PLTOC) {
        EXPECT_TRUE(piece->Editing);
        EXPECT_FALSE(piece->Selected);
        EXPECT_TRUE(piece->NeedsOutline);
        EXPECT_FALSE(piece->Pic.isNull());
    }
    PLTUtilities::SaveTemplate();
    EXPECT_TRUE(PLTUtilities::PLTOC.empty());
    ASSERT_EQ(PLTUtilities::PLTO.size(), 1u);
    const auto joined = PLTUtilities::PLTO[0];
    // Equal PLT text means that both the coordinates and the order of the paths survive the split
    // and the join.
    EXPECT_EQ(joined->ToPLT(), holed()->ToPLT());
    EXPECT_FALSE(joined->Editing);
    EXPECT_TRUE(joined->Path.isEmpty());
    // With no pieces left, a second save must not add the template again.
    PLTUtilities::SaveTemplate();
    EXPECT_EQ(PLTUtilities::PLTO.size(), 1u);
}

TEST_F(NestChecks, HoleMovedOutBecomesATemplateOfItsOwn) {
    PLTUtilities::EditTemplate(holed());
    // Moves the second hole from 6000 to 26000, well clear of the outline that ends at 10000. The
    // save then leaves the outline with one hole, hence two cuts, and a separate square.
    PLTUtilities::PLTOC[2] = PLTUtilities::PLTOC[2]->AdjustPosition(20000, 0)->UpdatePosition();
    PLTUtilities::SaveTemplate();
    ASSERT_EQ(PLTUtilities::PLTO.size(), 2u);
    EXPECT_EQ(PLTUtilities::PLTO[0]->Cuts.size(), 2u);
    EXPECT_EQ(PLTUtilities::PLTO[1]->Left, 26000);
}

TEST_F(NestChecks, TemplateOfShortPathsGivesNoPieces) {
    // Paths of two points and of one point enclose nothing and are dropped, so edit mode is not
    // entered with empty pieces.
    PLTUtilities::EditTemplate(templateOf({pathOf({{0, 0}, {10, 0}}), pathOf({{5, 5}})}));
    EXPECT_TRUE(PLTUtilities::PLTOC.empty());
}

TEST_F(NestChecks, BorderCheckEdges) {
    struct Case {
        qint64 left, top, height;
        bool ok;
    };
    // The lower edge, top plus height, may reach 121920 but not pass it: a top of 1 with the full
    // height ends at 121921 and fails. Left and top may be 0 but not negative.
    const Case cases[] = {
        {0, 0, 121920, true}, {0, 1, 121920, false}, {0, 0, 121921, false}, {-1, 0, 100, false}, {0, -1, 100, false},
    };
    for (const Case& c : cases) {
        auto t = templateOf({pathOf({{0, 0}, {1000, 0}, {1000, c.height}, {0, 0}})})->AdjustPosition(c.left, c.top);
        EXPECT_EQ(PLTUtilities::BorderCheck(RefArray<TemplateRef>({t})), c.ok)
            << c.left << " " << c.top << " " << c.height;
    }
}

TEST_F(NestChecks, FilmLengthFollowsTheRightMostEdge) {
    PLTUtilities::CheckLength(60960);
    EXPECT_EQ(PLTUtilities::FilmLengthText(), "60.0");
    EXPECT_DOUBLE_EQ(PLTUtilities::LengthBoundary, 60960);

    // An empty arrangement passes and leaves the length while the nest is empty.
    EXPECT_TRUE(PLTUtilities::BorderCheck(RefArray<TemplateRef>()));
    EXPECT_DOUBLE_EQ(PLTUtilities::LengthBoundary, 60960);

    auto t = placed(0, 0, 1000)->AdjustPosition(29000, 0); // a move: right edge at 30,000
    PLTUtilities::PLTO.append(placed(0, 0, 1000));
    EXPECT_TRUE(PLTUtilities::BorderCheck(RefArray<TemplateRef>({t})));
    // 30000 / 1016 is about 29.53, shown as 29.6, and 29.6 * 1016 gives the 30073.6 below. The
    // template in PLTO ends at 1000, so the length comes from the list passed in and not from the
    // nest.
    EXPECT_EQ(PLTUtilities::FilmLengthText(), "29.6");
    EXPECT_NEAR(PLTUtilities::LengthBoundary, 30073.6, 1e-6);

    // In edit mode the length stays.
    PLTUtilities::PLTOC.append(placed(0, 0, 10));
    // A right edge at 90000 would show 88.6; a single piece in PLTOC is enough to keep the old
    // length.
    EXPECT_TRUE(PLTUtilities::BorderCheck(RefArray<TemplateRef>({placed(0, 0, 90000)})));
    EXPECT_NEAR(PLTUtilities::LengthBoundary, 30073.6, 1e-6);
    PLTUtilities::PLTOC.clear();

    // A selected template with a vertex past the edge is refused, but the length has followed already.
    auto poking = templateOf({square(0, 0, 1000), pathOf({{500, -5}, {600, 5}, {700, 5}})});
    poking->Selected = true;
    EXPECT_FALSE(PLTUtilities::BorderCheck(RefArray<TemplateRef>({poking})));
    // 1000 / 1016 rounds up to 1.0, so a caller cannot take a refusal to mean that the length is
    // unchanged.
    EXPECT_EQ(PLTUtilities::FilmLengthText(), "1.0");
}

TEST_F(NestChecks, CheckLengthShowsTenthsRoundedUp) {
    struct Case {
        double length;
        const char* text;
        double inForce;
    };
    // One unit of the text is 1016 of length. 61000 / 1016 is about 60.04 and becomes 60.1, and
    // the length in force is recomputed from that as 61061.6. Exact tenths stay as they are, and
    // values below one have no leading zero.
    const Case cases[] = {{61000, "60.1", 61061.6}, {60960, "60.0", 60960}, {508, ".5", 508}, {1017, "1.1", 1117.6}};
    for (const Case& c : cases) {
        PLTUtilities::CheckLength(c.length);
        EXPECT_EQ(PLTUtilities::FilmLengthText(), c.text);
        EXPECT_NEAR(PLTUtilities::LengthBoundary, c.inForce, 1e-6);
    }
    // With the main window hooked in, the text goes to its field.
    QString shown;
    window.filmLength = [&](const QString& text) { shown = text; };
    PLTUtilities::CheckLength(2032);
    EXPECT_EQ(shown, "2.0");
    EXPECT_DOUBLE_EQ(PLTUtilities::LengthBoundary, 2032);
}

TEST_F(NestChecks, MaxDimensions) {
    auto a = templateOf({pathOf({{0, 0}, {100, 0}, {100, 50}, {0, 0}})});
    auto b = templateOf({pathOf({{200, 10}, {250, 10}, {250, 110}, {200, 10}})});
    // The result is the shared EmptyTemplate object, not a new one. Its size spans the whole
    // group: right edge 250, lower edge 110.
    const auto r = PLTUtilities::MaxDimensions(RefArray<TemplateRef>({a, b}));
    EXPECT_EQ(r, PLTUtilities::EmptyTemplate);
    EXPECT_EQ(r->Left, 0);
    EXPECT_EQ(r->Top, 0);
    EXPECT_EQ(r->Width, 250);
    EXPECT_EQ(r->Height, 110);
    // The next call overwrites the same object, so r now reads zero; a caller must use the values
    // before calling again.
    PLTUtilities::MaxDimensions(RefArray<TemplateRef>());
    EXPECT_EQ(r->Width, 0);
    EXPECT_EQ(r->Height, 0);
}

} // namespace
