/*
 * Checks a path's box, plotter text, point and crossing tests and transforms, mostly by comparing
 * small hand-built paths with worked answers. The crossing count is instead compared with
 * CutLine::Intersects asked edge by edge, so it rests on the end-point rules that the CutPoint
 * tests fix. The tests share no state and can run in any order.
 */
#include "GeometryTestUtil.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {

struct BoxCase {
    CutPath path;
    qint64 left, top, width, height;
};

TEST(CutPath, BoundingBox) {
    // Width and height come out as at least 1: the flat path from (0, 5) to (20, 5) is 20 wide and
    // 1 high. With no points, Left and Top stay at the greatest coordinate.
    const BoxCase cases[] = {
        {pathOf({{100, 50}, {300, 50}, {300, 250}, {100, 250}, {100, 50}}), 100, 50, 200, 200},
        {pathOf({{0, 5}, {10, 5}, {20, 5}}), 0, 5, 20, 1},
        {pathOf({{7, 9}}), 7, 9, 1, 1},
        {CutPath(RefArray<CutPoint>()), 2147483647, 2147483647, 1, 1},
    };
    for (const BoxCase& c : cases) {
        EXPECT_EQ(c.path.Left, c.left);
        EXPECT_EQ(c.path.Top, c.top);
        EXPECT_EQ(c.path.Width, c.width);
        EXPECT_EQ(c.path.Height, c.height);
    }
}

TEST(CutPath, ToPLT) {
    EXPECT_EQ(pathOf({{0, 0}, {1016, 0}, {1016, 508}, {0, 0}}).ToPLT(), "PU0,0;PD1016,0;PD1016,508;PD0,0;");
    // A lone point only moves the raised pen there, so no PD follows.
    EXPECT_EQ(pathOf({{7, 9}}).ToPLT(), "PU7,9;");
    EXPECT_EQ(pathOf({{-5, 10}, {20, -30}}).ToPLT(), "PU-5,10;PD20,-30;");
    EXPECT_EQ(CutPath(RefArray<CutPoint>()).ToPLT(), "");
}

TEST(CutPath, ContainsClosedSquare) {
    const CutPath sq = square(100, 100, 100);
    for (auto [x, y] : {std::pair{150, 150}, {150, 100}, {100, 150}, {100, 100}})
        EXPECT_TRUE(sq.Contains(CutPoint(x, y))) << x << "," << y;
    // The edges at the greater x or y are outside, those at the smaller are inside, so squares
    // laid side by side do not both hold a point of their common edge.
    for (auto [x, y] : {std::pair{50, 50}, {250, 250}, {150, 200}, {200, 150}, {200, 200}})
        EXPECT_FALSE(sq.Contains(CutPoint(x, y))) << x << "," << y;
}

TEST(CutPath, OpenSquareMissesItsClosingEdge) {
    const CutPath open = pathOf({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    // The missing edge is the left one. Going towards the origin, (180, 120) meets the top edge at
    // (150, 100), but (120, 180) passes x = 100 at y = 150, where no edge is left to cross.
    EXPECT_FALSE(open.Contains(CutPoint(120, 180)));
    EXPECT_TRUE(open.Contains(CutPoint(180, 120)));
    EXPECT_FALSE(pathOf({{7, 9}}).Contains(CutPoint(7, 9)));
}

// The crossings counted are those of the exact test asked of every edge, whatever the edges' boxes: random paths
// and segments on a coarse grid, so that vertices on the segment, collinear edges and boxes that only touch are
// frequent.
TEST(CutPath, CountIntersectionsCountsWhatTheExactTestFinds) {
    std::mt19937 rng(20240923);
    const auto coordinate = [&] { return qint64(std::uniform_int_distribution<int>(0, 12)(rng)) * 5; };
    int crossings = 0;
    for (int round = 0; round < 400; ++round) {
        RefArray<CutPoint> points;
        for (int n = std::uniform_int_distribution<int>(1, 12)(rng); n > 0; --n)
            points.append(CutPoint(coordinate(), coordinate()));
        const CutPath path(points);
        for (int k = 0; k < 20; ++k) {
            const CutPoint a(coordinate(), coordinate()), b(coordinate(), coordinate());
            int expected = 0;
            for (std::size_t i = 0; i + 1 < points.size(); ++i)
                expected += CutLine::Intersects(points[i], points[i + 1], a, b) ? 1 : 0;
            ASSERT_EQ(path.CountIntersections(a, b), expected)
                << "round " << round << ": " << a.ToStr().toStdString() << " to " << b.ToStr().toStdString();
            crossings += expected;
        }
    }
    // Guards against an empty success: if the random segments rarely crossed anything, equal
    // counts of zero would prove nothing.
    EXPECT_GT(crossings, 1000);
}

TEST(CutPath, Intersections) {
    const CutPath sq = square(100, 100, 100);
    auto strs = [](const std::vector<CutLine>& lines) {
        QStringList out;
        for (const CutLine& l : lines)
            out << l.ToStr();
        return out.join(u' ');
    };
    // The segment passes through (100, 100), where the left edge ends and the top edge starts; an
    // edge owns its start only, so the corner is reported once.
    EXPECT_EQ(strs(sq.Intersections(CutLine(CutPoint(99, 99), CutPoint(150, 150)))), "[(100, 100), (200, 100)]");
    EXPECT_EQ(strs(sq.Intersections(CutLine(CutPoint(99, 99), CutPoint(250, 150)))),
              "[(100, 100), (200, 100)] [(200, 100), (200, 200)]");
    EXPECT_EQ(strs(sq.Intersections(CutLine(CutPoint(99, 99), CutPoint(150, 99)))), "");
}

TEST(CutPath, LinesNearRectangleAreSelectedCoordinateByCoordinate) {
    const CutPath sq = square(0, 0, 100);
    EXPECT_EQ(sq.Lines().size(), 4u);
    // One matching coordinate is enough: three edges have an end at x = 100, although the square's
    // y values stop far short of those asked for.
    const auto near = sq.Lines(90, 1000, 200, 2000);
    ASSERT_EQ(near.size(), 3u);
    EXPECT_EQ(near[2].ToStr(), "[(100, 100), (0, 100)]");
    // Ends are compared, not spans: they all lie at 0 or 100, so nothing matches between 40 and
    // 60.
    EXPECT_TRUE(sq.Lines(40, 40, 60, 60).empty());
    EXPECT_TRUE(pathOf({{1, 1}}).Lines().empty());
}

TEST(CutPath, TransformsMakeNewPathsWithFreshBoxes) {
    const CutPath p = pathOf({{0, 0}, {100, 0}, {100, 50}});
    const CutPath r = p.Rotate(M_PI / 2, CutPoint(0, 0));
    EXPECT_EQ(r.ToPLT(), "PU0,0;PD0,-100;PD50,-100;");
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Top, -100);
    EXPECT_EQ(r.Width, 50);
    EXPECT_EQ(r.Height, 100);
    EXPECT_EQ(p.ToPLT(), "PU0,0;PD100,0;PD100,50;");
    EXPECT_EQ(p.Width, 100);
    EXPECT_EQ(p.Scale(0.5).ToPLT(), "PU0,0;PD50,0;PD50,25;");
    const CutPath t = p.Translate(CutPoint(-10, 20));
    EXPECT_EQ(t.Left, -10);
    EXPECT_EQ(t.Top, 20);
    EXPECT_FALSE(t.Points.sameArray(p.Points));
}

} // namespace
