/*
 * Fixes the integer geometry that paths are built on: which end points count when lines cross, how
 * an edge is judged against the line from a point to the origin, and how results are rounded and
 * clamped. Line crossing runs as a parameterized table, each row asked in both directions; the
 * other tests are self-contained. Transforms are checked through their returned values, and some
 * receivers are read again afterwards to show that they did not change.
 */
#include "geometry/CutPoint.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {
CutLine line(qint64 ax, qint64 ay, qint64 bx, qint64 by) {
    return CutLine(CutPoint(ax, ay), CutPoint(bx, by));
}

struct IntersectCase {
    CutLine a;
    CutLine b;
    bool expected;
    const char* why;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// IntersectCase; otherwise a row would be printed as raw bytes.
void PrintTo(const IntersectCase& c, std::ostream* os) {
    *os << c.why;
}

class LineIntersects : public ::testing::TestWithParam<IntersectCase> {};

TEST_P(LineIntersects, AnswerAndItsSwap) {
    const IntersectCase& c = GetParam();
    EXPECT_EQ(c.a.Intersects(c.b), c.expected) << c.why;
    // The answer never depends on which line is the receiver.
    EXPECT_EQ(c.b.Intersects(c.a), c.expected) << c.why << " (swapped)";
}

// A line holds its start point but not its end point, so a chain of edges counts a shared vertex
// once: against (0, 0) to (10, 0), a vertical line at x = 0 crosses and one at x = 10 does not.
// Parallel, collinear and zero-length lines have no single crossing and give false.
INSTANTIATE_TEST_SUITE_P(
    Table, LineIntersects,
    ::testing::Values(IntersectCase{line(0, 0, 10, 10), line(0, 10, 10, 0), true, "diagonals cross"},
                      IntersectCase{line(0, 0, 10, 0), line(5, -5, 5, 5), true, "horizontal and vertical cross"},
                      IntersectCase{line(0, 0, 10, 0), line(10, -5, 10, 5), false, "at the receiver's end point"},
                      IntersectCase{line(0, 0, 10, 0), line(0, -5, 0, 5), true, "at the receiver's start point"},
                      IntersectCase{line(0, 0, 10, 0), line(5, 0, 5, 5), true, "at the argument's start point"},
                      IntersectCase{line(0, 0, 10, 0), line(5, 5, 5, 0), false, "at the argument's end point"},
                      IntersectCase{line(0, 0, 10, 0), line(0, 0, 0, 10), true, "shared start points"},
                      IntersectCase{line(10, 0, 0, 0), line(0, 10, 0, 0), false, "shared end points"},
                      IntersectCase{line(0, 0, 10, 0), line(5, 0, 15, 0), false, "collinear and overlapping"},
                      IntersectCase{line(0, 0, 10, 0), line(0, 1, 10, 1), false, "parallel"},
                      IntersectCase{line(3, 3, 3, 3), line(0, 0, 10, 10), false, "zero-length edge"},
                      IntersectCase{line(0, 0, 10, 10), line(20, 0, 30, -10), false, "apart"},
                      // Far coordinates: the products exceed 64 bits and must stay exact.
                      IntersectCase{line(-2147483647, -2147483647, 2147483647, 2147483647),
                                    line(-2147483647, 2147483647, 2147483647, -2147483647), true, "full range"},
                      IntersectCase{line(-2147483647, 0, 2147483647, 1), line(-2147483647, 1, 2147483647, 2), false,
                                    "full-range parallels"}));

struct OriginCase {
    CutPoint p;
    CutPoint a;
    CutPoint b;
    bool expected;
};

TEST(CutPoint, IntersectToOrigin) {
    // An end is below when its y is at least one unit less than the line from the origin through p
    // at that x, and a crossing needs exactly one end below. For p = (300, 100) the line is at
    // 3.33 above x = 10, so (10, 3) is not below; at x = 20 it is at 6.67, so (20, 0) is, and that
    // edge crosses.
    const OriginCase cases[] = {
        {{150, 150}, {100, 100}, {200, 100}, true},
        {{150, 150}, {200, 100}, {200, 200}, false}, // wholly on the greater-x side
        {{150, 150}, {100, 200}, {100, 100}, false}, // both ends count as not below
        {{0, 150}, {-100, 100}, {100, 100}, false},  // no finite slope
        {{150, 150}, {100, 101}, {200, 100}, true},
        {{150, 150}, {120, 120}, {130, 131}, false}, // on the line and above it
        {{150, 150}, {120, 119}, {130, 130}, true},  // exactly one unit below counts
        {{300, 100}, {10, 3}, {11, 3}, false},       // both less than one unit below
        {{300, 100}, {10, 3}, {20, 0}, true},
    };
    for (const OriginCase& c : cases)
        EXPECT_EQ(c.p.IntersectToOrigin(c.a, c.b), c.expected)
            << c.p.ToStr().toStdString() << " " << c.a.ToStr().toStdString() << "-" << c.b.ToStr().toStdString();
}

TEST(CutPoint, RotateAboutCentreRoundsToUnits) {
    // The cosine of this angle is a tiny non-zero double, so exact answers depend on rounding.
    // About c, (1500, 700) has the offset (1000, 0), which turns to (0, -1000) and lands on (500,
    // -300).
    const double quarter = M_PI / 2;
    const CutPoint origin(0, 0);
    const CutPoint p(1000, 0);
    EXPECT_TRUE(p.Rotate(quarter, origin).SameAs(CutPoint(0, -1000)));
    EXPECT_TRUE(p.Rotate(0, origin).SameAs(p));
    EXPECT_EQ(p.x, 1000); // receiver unchanged
    const CutPoint c(500, 700);
    EXPECT_TRUE(CutPoint(1500, 700).Rotate(quarter, c).SameAs(CutPoint(500, -300)));
    EXPECT_TRUE(CutPoint(500, 1700).Rotate(quarter, c).SameAs(CutPoint(1500, 700)));
}

TEST(CutPoint, NonFiniteAngleOrFactorLeavesPointUnchanged) {
    const CutPoint p(123, -456);
    // toUnits maps NaN to 0, so without a check of its own a NaN factor could send the point to
    // (0, 0).
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(p.Rotate(bad, CutPoint(1, 1)).SameAs(p));
        EXPECT_TRUE(p.Scale(bad).SameAs(p));
    }
}

TEST(CutPoint, ScaleAndTranslate) {
    EXPECT_TRUE(CutPoint(3, -4).Scale(2.0).SameAs(CutPoint(6, -8)));
    EXPECT_TRUE(CutPoint(3, -4).Scale(1.0).SameAs(CutPoint(3, -4)));
    const CutPoint p(100, 200);
    const CutPoint q = p.Translate(CutPoint(-100, 50));
    EXPECT_TRUE(q.SameAs(CutPoint(0, 250)));
    EXPECT_EQ(p.pt(), QPointF(100, 200));
    EXPECT_EQ(q.pt(), QPointF(0, 250));
}

TEST(CutPoint, ValuesClampAtTheModelLimits) {
    // The limits are symmetric: the lowest value is -2147483647, not -2147483648, so negating a
    // coordinate stays in range.
    EXPECT_EQ(CutPoint(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()).ToStr(),
              "(2147483647, -2147483647)");
    // The factor is finite and so is not refused, but the product exceeds the largest double and
    // becomes infinite; it must still clamp with the right sign.
    EXPECT_TRUE(CutPoint(2000000000, -2000000000).Scale(1e300).SameAs(CutPoint(2147483647, -2147483647)));
    EXPECT_TRUE(CutPoint(2147483647, 0).Translate(CutPoint(2147483647, 0)).SameAs(CutPoint(2147483647, 0)));
    EXPECT_EQ(CutPoint::toUnits(std::nan("")), 0);
    EXPECT_EQ(CutPoint::toUnits(-1e30), -2147483647);
}

TEST(CutPoint, TextForms) {
    // Other tests compare these texts literally, so spacing and brackets matter.
    EXPECT_EQ(CutPoint(0, -7).ToStr(), "(0, -7)");
    EXPECT_EQ(CutPoint(12, -5).ToStr(), "(12, -5)");
    EXPECT_EQ(line(1, 2, 3, 4).ToStr(), "[(1, 2), (3, 4)]");
    EXPECT_TRUE(CutPoint(5, 6).SameAs(CutPoint(5, 6)));
    EXPECT_FALSE(CutPoint(5, 6).SameAs(CutPoint(6, 5)));
}

TEST(CutLine, ExtentsAndTranslate) {
    // The start has the greater x but the smaller y, so neither end alone supplies both minimums.
    const CutLine l = line(10, -3, -2, 7);
    EXPECT_EQ(l.MinX(), -2);
    EXPECT_EQ(l.MaxX(), 10);
    EXPECT_EQ(l.MinY(), -3);
    EXPECT_EQ(l.MaxY(), 7);
    EXPECT_EQ(l.Translate(CutPoint(1, 1)).ToStr(), "[(11, -2), (-1, 8)]");
    EXPECT_EQ(l.ToStr(), "[(10, -3), (-2, 7)]");
}
} // namespace
