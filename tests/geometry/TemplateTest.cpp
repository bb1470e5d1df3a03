/*
 * Checks how a template derives its box from its cut paths and how it keeps a move apart from its
 * points. Left and Top show where the template stands, while PriorLeft and PriorTop tell where its
 * points still lie; the difference is a pending move, which UpdatePosition writes into the points.
 * The operations tested here hand back a new template and leave the receiver as it was, so calls
 * can be chained. They differ in what they carry over, such as the picture, the flags or the
 * pending move, and the tests pin this down for each.
 */
#include "GeometryTestUtil.h"
#include "platform/Seams.h"

#include "geometry/Keyboard.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

TEST(Template, EmptyTemplate) {
    const auto t = Template::Create();
    EXPECT_EQ(t->Left, 0);
    EXPECT_EQ(t->Top, 0);
    EXPECT_EQ(t->Width, 0);
    EXPECT_EQ(t->Height, 0);
    EXPECT_EQ(t->PriorLeft, 0);
    EXPECT_EQ(t->PriorTop, 0);
    EXPECT_FALSE(t->Selected);
    EXPECT_EQ(t->ToPLT(), "");
    EXPECT_TRUE(t->Points().empty());
    EXPECT_FALSE(t->BoundaryCheck());
    // The point equals the corner of the zero-sized box, yet with no path to hold it the answer is
    // still no.
    EXPECT_FALSE(t->Contains(CutPoint(0, 0)));
}

// Paths given by (height, width) as rectangles at the origin.
CutPath rect(qint64 x, qint64 y, qint64 w, qint64 h) {
    // The four points trace a triangle that ends where it began; its extent is still w by h, which
    // is what the box tests read.
    return pathOf({{x, y}, {x + w, y}, {x + w, y + h}, {x, y}});
}

TEST(Template, OuterPathIsARunningChoice) {
    // (height, width): (10, 100), (50, 20), (5, 30): the third wins although it is the smallest.
    const auto t = templateOf({rect(0, 0, 100, 10), rect(1, 2, 20, 50), rect(3, 4, 30, 5)});
    // Each path is held against the current choice, not against the largest so far: height 50
    // beats 10, then width 30 beats 20, although the first path was 100 wide.
    EXPECT_EQ(t->Left, 3);
    EXPECT_EQ(t->Top, 4);
    EXPECT_EQ(t->Width, 30);
    EXPECT_EQ(t->Height, 5);
    // On equal height the later path wins whatever the widths.
    const auto u = templateOf({rect(0, 0, 500, 10), rect(7, 0, 20, 10)});
    EXPECT_EQ(u->Left, 7);
    EXPECT_EQ(u->Width, 20);
    // A stricly lower and narrower later path does not replace the choice.
    const auto v = templateOf({square(0, 0, 1000), square(100, 100, 10)});
    EXPECT_EQ(v->Width, 1000);
}

TEST(Template, BoxIsTheOuterPathsOnly) {
    // The second path is strictly lower and narrower, so it is not chosen, yet it sticks out of the square.
    const auto t = templateOf({square(0, 0, 100), pathOf({{90, 10}, {150, 10}, {90, 20}})});
    EXPECT_EQ(t->Left, 0);
    EXPECT_EQ(t->Width, 100);
    // (120, 12) lies inside the second path, whose slanted side is at y = 15 there, but outside
    // the box, which ends at x = 100. The box therefore limits what Contains can find.
    EXPECT_FALSE(t->Contains(CutPoint(120, 12)));
}

TEST(Template, PendingMoveIsShownButNotAppliedUntilCommitted) {
    auto t = templateOf({square(1000, 2000, 500)});
    t->Pic = QImage(5, 5, QImage::Format_ARGB32_Premultiplied);
    t->Path = "x/1";
    const auto moved = t->AdjustPosition(100, -50);
    EXPECT_EQ(moved->Left, 1100);
    EXPECT_EQ(moved->Top, 1950);
    EXPECT_EQ(moved->PriorLeft, 1000);
    EXPECT_EQ(moved->PriorTop, 2000);
    // An equal cache key means the same image is shared: a move changes no shape, so the picture
    // stays usable.
    EXPECT_EQ(moved->Pic.cacheKey(), t->Pic.cacheKey());
    EXPECT_EQ(moved->ToPLT(), t->ToPLT());
    EXPECT_EQ(t->Left, 1000); // receiver untouched

    // The commit shifts each point by Left - PriorLeft = 100 and Top - PriorTop = -50, so (1000,
    // 2000) becomes (1100, 1950). Afterwards both pairs agree, and the picture is gone.
    const auto committed = moved->UpdatePosition();
    EXPECT_EQ(committed->ToPLT(), "PU1100,1950;PD1600,1950;PD1600,2450;PD1100,2450;PD1100,1950;");
    EXPECT_EQ(committed->Left, 1100);
    EXPECT_EQ(committed->Top, 1950);
    EXPECT_EQ(committed->PriorLeft, 1100);
    EXPECT_EQ(committed->PriorTop, 1950);
    EXPECT_EQ(committed->Path, "x/1");
    EXPECT_TRUE(committed->Pic.isNull());
}

TEST(Template, PendingMovesAccumulate) {
    const auto t = templateOf({square(0, 0, 10)});
    // The second move starts from Left = 10 while PriorLeft stays 0, so the commit shifts the
    // points by 20.
    const auto r = t->AdjustPosition(10, 0)->AdjustPosition(10, 0)->UpdatePosition();
    EXPECT_EQ(r->ToPLT(), "PU20,0;PD30,0;PD30,10;PD20,10;PD20,0;");
}

TEST(Template, TranslateDropsAPendingMove) {
    // Translate works from the points, still at (0, 0), and takes a new box from the result; the
    // 500 held only in Left and Top is lost.
    const auto t = templateOf({square(0, 0, 10)})->AdjustPosition(500, 500)->Translate(CutPoint(1, 2));
    EXPECT_EQ(t->Left, 1);
    EXPECT_EQ(t->Top, 2);
    EXPECT_EQ(t->PriorLeft, 1);
}

struct NudgeCase {
    char16_t key;
    bool shift;
    qint64 dLeft, dTop;
};

TEST(Template, KeyMoveNudges) {
    const NudgeCase cases[] = {
        {Keyboard::RightArrow, false, 15, 0},
        {Keyboard::RightArrow, true, 60, 0},
        {Keyboard::LeftArrow, false, -15, 0},
        {Keyboard::LeftArrow, true, -60, 0},
        {Keyboard::UpArrow, false, 0, -15},
        {Keyboard::DownArrow, true, 0, 60},
        {u'a', true, 0, 0},
    };
    auto t = templateOf({square(100, 100, 10)})->SelectEditing(true);
    t->Pic = QImage(2, 2, QImage::Format_ARGB32_Premultiplied);
    for (const NudgeCase& c : cases) {
        // The shift state comes from this seam and not from the key string, so it must be set
        // before KeyMove is called.
        Seams::active().shiftKey = [&] { return c.shift; };
        // Each case starts again from t, so the nudges do not add up. The move stays pending, but
        // unlike AdjustPosition the result has no picture.
        const auto m = t->KeyMove(QString(QChar(c.key)));
        EXPECT_EQ(m->Left - t->Left, c.dLeft) << int(c.key) << c.shift;
        EXPECT_EQ(m->Top - t->Top, c.dTop) << int(c.key) << c.shift;
        EXPECT_EQ(m->PriorLeft, 100);
        EXPECT_TRUE(m->Pic.isNull());
        EXPECT_FALSE(m->Editing);
    }
    // An empty key string is accepted and moves nothing.
    EXPECT_EQ(t->KeyMove(QString())->Left, 100);
}

TEST(Template, FlagSettersAndCopy) {
    auto t = templateOf({square(0, 0, 10)})->SelectEditing(true);
    t->Path = "p";
    t->Description = "Hood";
    t->NeedsOutline = true;
    EXPECT_TRUE(t->SelectTemplate(true)->Editing);
    EXPECT_TRUE(t->SelectTemplate(true)->Selected);
    // Marking an overlap ends editing, whereas selecting keeps it.
    EXPECT_FALSE(t->OverlapTemplate(true)->Editing);
    EXPECT_TRUE(t->OverlapTemplate(true)->Overlapped);
    const auto moved = t->AdjustPosition(3, 4);
    const auto c = moved->Copy();
    EXPECT_EQ(c->Path, "p");
    EXPECT_EQ(c->Description, "Hood");
    EXPECT_EQ(c->Left, 3);
    // The copy takes over the pending move: Left is 3 while PriorLeft is still 0.
    EXPECT_EQ(c->PriorLeft, 0);
    EXPECT_FALSE(c->Editing);
    EXPECT_FALSE(c->NeedsOutline);
    EXPECT_TRUE(c->Pic.isNull());
    // The list of cuts is the copy's own, but the point arrays within it are shared, so changing
    // points in place would show in both templates.
    EXPECT_FALSE(c->Cuts.sameArray(t->Cuts));
    EXPECT_TRUE(c->Cuts[0].Points.sameArray(t->Cuts[0].Points)); // paths are shared, not copied
}

TEST(Template, RotateAndScaleGiveCommittedBoxes) {
    const auto t = templateOf({pathOf({{0, 0}, {100, 0}, {100, 50}, {0, 0}})})->AdjustPosition(7, 7);
    // A quarter turn takes (x, y) to (y, -x): (100, 50) lands on (50, -100), which gives Top -100
    // and a box 50 wide and 100 high. The pending (7, 7) plays no part.
    const auto r = t->Rotate(M_PI / 2, CutPoint(0, 0));
    EXPECT_EQ(r->Left, 0);
    EXPECT_EQ(r->Top, -100);
    EXPECT_EQ(r->Width, 50);
    EXPECT_EQ(r->Height, 100);
    EXPECT_EQ(r->PriorTop, -100);
    const auto z = t->Rotate(0, CutPoint(5, 5));
    EXPECT_EQ(z->ToPLT(), t->ToPLT());
    EXPECT_EQ(z->Left, 0);
    // Even a turn by zero builds new point arrays, unlike Copy.
    EXPECT_FALSE(z->Cuts[0].Points.sameArray(t->Cuts[0].Points));
    EXPECT_EQ(t->Scale(2)->Width, 200);
    // A rotation or scale step that came out of a zero divisor changes nothing.
    EXPECT_EQ(t->Rotate(std::numeric_limits<double>::infinity(), CutPoint(0, 0))->ToPLT(), t->ToPLT());
    EXPECT_EQ(t->Scale(std::nan(""))->ToPLT(), t->ToPLT());
}

TEST(Template, CombineKeepsTheReceiversIdentity) {
    auto outer = templateOf({square(0, 0, 100)});
    outer->Path = "outer";
    auto inner = templateOf({square(10, 10, 10)});
    inner->Path = "inner";
    inner->Selected = true;
    const auto c = outer->Combine(inner);
    EXPECT_EQ(c->Path, "outer");
    EXPECT_FALSE(c->Selected);
    EXPECT_EQ(c->Cuts.size(), 2u);
    EXPECT_EQ(c->Width, 100);
    // The outer-path rule runs over the joined list: a taller later path takes the box.
    EXPECT_EQ(inner->Combine(outer)->Width, 100);
    EXPECT_THROW(outer->Combine(nullptr), NilObjectException);
}

TEST(Template, ContainsPoint) {
    const auto t = templateOf({square(0, 0, 100), square(40, 40, 20)});
    EXPECT_TRUE(t->Contains(CutPoint(50, 50))); // inside the inner cut: any path counts
    EXPECT_TRUE(t->Contains(CutPoint(20, 20)));
    EXPECT_TRUE(t->Contains(CutPoint(100, 50))); // the box's right edge passes the box test
    EXPECT_FALSE(t->Contains(CutPoint(-1, 50)));
    EXPECT_FALSE(t->Contains(CutPoint(150, 50)));
}

TEST(Template, ContainsTemplateUsesTheBoxCornerThenEveryVertex) {
    const auto outer = templateOf({square(0, 0, 100)});
    const auto inner = templateOf({square(10, 10, 10)});
    EXPECT_TRUE(outer->Contains(inner));
    // The larger square's corner (0, 0) already lies outside the box that starts at 10.
    EXPECT_FALSE(inner->Contains(outer));
    // Moved away by a pending move: the corner test fails although the vertices have not moved.
    EXPECT_FALSE(outer->Contains(inner->AdjustPosition(500, 0)));
    const auto straddling = templateOf({square(90, 10, 20)});
    // The corner (90, 10) is inside, so it takes the vertices at x = 110 to refuse this one.
    EXPECT_FALSE(outer->Contains(straddling));
    EXPECT_THROW(outer->Contains(TemplateRef()), NilObjectException);
}

TEST(Template, BoundaryCheck) {
    EXPECT_FALSE(templateOf({square(0, 0, 10)})->BoundaryCheck());
    // The pending Top of 10 - 11 = -1 is enough, though the points still start at y = 10.
    EXPECT_TRUE(templateOf({square(0, 10, 10)})->AdjustPosition(0, -11)->BoundaryCheck());
    // The smaller second path leaves the box at Top 0, so only its point at y = -1 can give it
    // away.
    EXPECT_TRUE(templateOf({square(0, 0, 10), pathOf({{5, -1}, {6, 2}, {7, 2}})})->BoundaryCheck());
}

TEST(Template, PointsLinesAndText) {
    const auto t = templateOf({pathOf({{0, 0}, {10, 0}, {10, 10}}), pathOf({{2, 2}, {4, 2}})});
    EXPECT_EQ(t->ToPLT(), "PU0,0;PD10,0;PD10,10;PU2,2;PD4,2;");
    EXPECT_EQ(coords(t->Points()), (std::vector<std::pair<qint64, qint64>>{{0, 0}, {10, 0}, {10, 10}, {2, 2}, {4, 2}}));
    // The edge (2,2)-(4,2) passes x = 3, but neither of its ends lies in the ranges.
    EXPECT_EQ(t->Lines(3, 100, 3, 100).size(), 0u);
    // Two edges from the first path and one from the second: no edge closes a path or joins it to
    // the next.
    EXPECT_EQ(t->Lines(0, 0, 20, 20).size(), 3u);
    const auto neg = templateOf({pathOf({{-1016, -5}, {0, -2147483647}, {3, 4}})});
    EXPECT_EQ(neg->ToPLT(), "PU-1016,-5;PD0,-2147483647;PD3,4;");
}

} // namespace
