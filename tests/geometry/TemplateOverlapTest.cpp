#include "GeometryTestUtil.h"
#include "OverlapCases.h"
#include "OverlapOracle.h"

#include "geometry/DrawingScale.h"
#include "templates/PLTUtilities.h"

#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace {

// An L-shape whose corner is at (x, y), arms of the given length and thickness pointing right and down.
TemplateRef ell(qint64 x, qint64 y, qint64 len, qint64 th) {
    return templateOf(
        {pathOf({{x, y}, {x + len, y}, {x + len, y + th}, {x + th, y + th}, {x + th, y + len}, {x, y + len}, {x, y}})});
}

struct PairCase {
    const char* name;
    TemplateRef a;
    TemplateRef b;
    bool expected;
};

TEST(TemplateOverlap, Pairs) {
    const PairCase cases[] = {
        {"crossing squares", templateOf({square(0, 0, 100)}), templateOf({square(50, 50, 100)}), true},
        {"boxes apart by one unit", templateOf({square(0, 0, 100)}), templateOf({square(101, 0, 100)}), false},
        {"inside without crossing edges", templateOf({square(0, 0, 1000)}), templateOf({square(400, 400, 10)}), true},
        {"inside a hole's outline", templateOf({square(0, 0, 1000), square(300, 300, 400)}),
         templateOf({square(450, 450, 10)}), true},
        {"touching boxes, outlines apart", templateOf({pathOf({{0, 0}, {100, 0}, {0, 100}, {0, 0}})}),
         templateOf({pathOf({{100, 100}, {100, 50}, {50, 100}, {100, 100}})}), false},
        {"nested L-shapes apart", ell(0, 0, 1000, 100), ell(200, 200, 700, 100), false},
        {"L-shapes crossing", ell(0, 0, 1000, 100), ell(50, 50, 700, 100), true},
        {"no vertex at all", Template::Create(), templateOf({square(0, 0, 10)}), false},
    };
    for (const PairCase& c : cases) {
        EXPECT_EQ(c.a->Overlapping(c.b), c.expected) << c.name;
        EXPECT_EQ(c.b->Overlapping(c.a), c.expected) << c.name << " (other order)";
    }
}

TEST(TemplateOverlap, KnownPairsEitherWayRound) {
    for (const OverlapCases::Case& c : OverlapCases::all()) {
        EXPECT_EQ(c.a->Overlapping(c.b), c.overlap) << c.name;
        EXPECT_EQ(c.b->Overlapping(c.a), c.overlap) << c.name << " (other order)";
    }
}

// Rectangles and L-shapes on a grid of 3 x 3 cells, each drawn from any of its vertices either way round, a quarter
// of them the other outline drawn again. Every area two such outlines mark off is made of whole cells, so a cell
// whose centre lies inside both is exactly shared area. Pairs that share none keep the edge test's answer: an
// edge pair it looks at crosses, or one template holds the other's first vertex.
TEST(TemplateOverlap, GridOutlinesOverlapExactlyWhereACellLiesInBoth) {
    using Pts = OverlapCases::Pts;
    std::mt19937 rng(58);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto outline = [&] {
        const int x0 = pick(0, 2), y0 = pick(0, 2), x1 = pick(x0 + 1, 3), y1 = pick(y0 + 1, 3);
        Pts p{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        if (x1 - x0 >= 2 && y1 - y0 >= 2 && pick(0, 1)) {
            // An L: a notch off the corner (x1, y1).
            const int nx = pick(x0 + 1, x1 - 1), ny = pick(y0 + 1, y1 - 1);
            p = {{x0, y0}, {x1, y0}, {x1, ny}, {nx, ny}, {nx, y1}, {x0, y1}};
        }
        for (auto& [x, y] : p) {
            x *= 1000;
            y *= 1000;
        }
        return p;
    };
    const auto redrawn = [&](Pts p) {
        p = OverlapCases::fromVertex(p, std::size_t(pick(0, int(p.size()) - 1)));
        return pick(0, 1) ? OverlapCases::reversed(p) : p;
    };
    // Whether (x, y), off every grid line, lies inside the closed outline: crossings of a ray towards +x.
    const auto inside = [](const Pts& p, double x, double y) {
        bool odd = false;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const auto [ax, ay] = p[i];
            const auto [bx, by] = p[(i + 1) % p.size()];
            if ((double(ay) > y) != (double(by) > y) && double(ax) > x) // the grid's edges are vertical or level
                odd = !odd;
        }
        return odd;
    };
    int shared = 0, sharedUnseen = 0, touching = 0;
    for (int round = 0; round < 600; ++round) {
        const Pts pa = redrawn(outline());
        const Pts pb = redrawn(pick(0, 3) ? outline() : pa);
        bool share = false;
        for (int i = 0; i < 3 && !share; ++i)
            for (int j = 0; j < 3 && !share; ++j)
                share = inside(pa, i * 1000 + 500, j * 1000 + 500) && inside(pb, i * 1000 + 500, j * 1000 + 500);
        const TemplateRef a = OverlapCases::shape(pa), b = OverlapCases::shape(pb);
        bool edgeTest = a->Contains(b->Points()[0]) || b->Contains(a->Points()[0]);
        for (const CutLine& e : a->Lines(b->Left, b->Top, b->Left + b->Width, b->Top + b->Height))
            for (const CutLine& f : b->Lines(a->Left, a->Top, a->Left + a->Width, a->Top + a->Height))
                edgeTest = edgeTest || e.Intersects(f);
        shared += share ? 1 : 0;
        sharedUnseen += share && !edgeTest ? 1 : 0;
        touching += !share && edgeTest ? 1 : 0;
        const auto text = [](const Pts& p) {
            std::string out;
            for (const auto& [x, y] : p)
                out += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
            return out;
        };
        EXPECT_EQ(a->Overlapping(b), share || edgeTest) << text(pa) << " " << text(pb);
        EXPECT_EQ(b->Overlapping(a), share || edgeTest) << text(pb) << " " << text(pa);
    }
    // The draw holds plenty of each kind, shared area that the edge test does not see among them.
    EXPECT_GT(shared, 100) << shared;
    EXPECT_GT(sharedUnseen, 20) << sharedUnseen;
    EXPECT_GT(touching, 20) << touching;
}

// The oracle itself, on pairs whose answers are plain.
TEST(TemplateOverlap, OracleKnowsPlainPairs) {
    using namespace OverlapOracle;
    const auto sq = [](std::int64_t x, std::int64_t y, std::int64_t s) {
        return Shape{{{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}}};
    };
    const Shape bowtie{{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}};
    EXPECT_TRUE(sharedArea(sq(0, 0, 10), sq(5, 5, 10)));
    EXPECT_TRUE(sharedArea(sq(0, 0, 10), sq(2, 2, 2)));
    EXPECT_FALSE(sharedArea(sq(0, 0, 10), sq(10, 0, 10)));
    EXPECT_TRUE(commonPoint(sq(0, 0, 10), sq(10, 0, 10)));
    EXPECT_FALSE(commonPoint(sq(0, 0, 10), sq(11, 0, 10)));
    EXPECT_TRUE(commonPoint(sq(0, 0, 10), sq(2, 2, 2)));
    // The bow tie's two halves meet at (5, 5): a square over its left half shares area, one in its notch none.
    EXPECT_TRUE(sharedArea(bowtie, sq(0, 4, 2)));
    EXPECT_FALSE(sharedArea(bowtie, Shape{{{4, 0}, {6, 0}, {5, 4}, {4, 0}}}));
    EXPECT_FALSE(commonPoint(bowtie, Shape{{{4, 0}, {6, 0}, {5, 4}, {4, 0}}}));
    // An open path encloses nothing.
    EXPECT_FALSE(sharedArea(Shape{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, sq(2, 2, 2)));
    EXPECT_TRUE(sharedArea(sq(0, 0, 1 << 30), sq((1 << 30) - 1, (1 << 30) - 1, 5)));
}

// Generated pairs (copies, redrawn copies, copies with vertices along their edges, moved copies, fresh outlines,
// outlines sharing vertices, open cuts, grids from 1 unit to 2^27 near the origin and the coordinate limits) against
// the exact answer: shared area overlaps, no common point is apart. The fuzz target OverlapFuzz draws more.
TEST(TemplateOverlap, AgreesWithTheExactAnswerOnGeneratedPairs) {
    std::mt19937 rng(2026);
    OverlapOracle::Draw d{[&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }};
    int shared = 0, apart = 0;
    for (int round = 0; round < 4000; ++round) {
        const OverlapOracle::Pair p = OverlapOracle::generate(d);
        const std::string wrong = OverlapOracle::disagreement(p.a, p.b);
        EXPECT_TRUE(wrong.empty()) << wrong;
        shared += OverlapOracle::sharedArea(p.a, p.b) ? 1 : 0;
        apart += OverlapOracle::commonPoint(p.a, p.b) ? 0 : 1;
    }
    EXPECT_GT(shared, 500) << shared;
    EXPECT_GT(apart, 500) << apart;
}

TEST(TemplateOverlap, AgreesWithTheExactAnswerWhereOutlinesShareARun) {
    std::mt19937 rng(77);
    OverlapOracle::Draw d{[&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }};
    int shared = 0, touching = 0;
    for (int round = 0; round < 3000; ++round) {
        const OverlapOracle::Pair p = OverlapOracle::generateSharedRun(d);
        const std::string wrong = OverlapOracle::disagreement(p.a, p.b);
        EXPECT_TRUE(wrong.empty()) << wrong;
        const bool area = OverlapOracle::sharedArea(p.a, p.b);
        shared += area ? 1 : 0;
        touching += !area && OverlapOracle::commonPoint(p.a, p.b) ? 1 : 0;
    }
    EXPECT_GT(shared, 500) << shared;
    EXPECT_GT(touching, 500) << touching;
}

// Strokes drawn back and forth along one line (the same line, the same way and the other way round, spans that
// partly overlap, with closed outlines against the line), against the exact answer. Strokes along one line share
// no area and cross nothing: two such templates alone are apart.
TEST(TemplateOverlap, AgreesWithTheExactAnswerOnStrokesAlongOneLine) {
    std::mt19937 rng(68);
    OverlapOracle::Draw d{[&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }};
    int shared = 0, touching = 0, strokesOnly = 0;
    for (int round = 0; round < 2000; ++round) {
        const OverlapOracle::Pair p = OverlapOracle::generateBackAndForth(d);
        const std::string wrong = OverlapOracle::disagreement(p.a, p.b);
        EXPECT_TRUE(wrong.empty()) << wrong;
        const bool area = OverlapOracle::sharedArea(p.a, p.b);
        shared += area ? 1 : 0;
        touching += !area && OverlapOracle::commonPoint(p.a, p.b) ? 1 : 0;
        // Both templates nothing but one stroke each, along the same line.
        const auto oneLine = [](const OverlapOracle::Shape& a, const OverlapOracle::Shape& b) {
            std::vector<OverlapOracle::P> all;
            for (const auto* s : {&a, &b})
                for (const auto& path : *s)
                    all.insert(all.end(), path.begin(), path.end());
            for (const auto& v : all)
                if (OverlapOracle::orient(all.front(), all.back(), v) != 0 || all.front() == all.back())
                    return false;
            return a.size() == 1 && b.size() == 1;
        };
        if (oneLine(p.a, p.b)) {
            ++strokesOnly;
            EXPECT_FALSE(OverlapOracle::toTemplate(p.a)->Overlapping(OverlapOracle::toTemplate(p.b)))
                << OverlapOracle::text(p.a) << " " << OverlapOracle::text(p.b);
        }
    }
    EXPECT_GT(shared, 100) << shared;
    EXPECT_GT(touching, 700) << touching;
    EXPECT_GT(strokesOnly, 150) << strokesOnly;
}

// The answer of the edge test for a pair that shares no area: an edge pair it looks at crosses (CutLine::Intersects,
// as Template::Lines selects the edges), or one template holds the other's first vertex (the point test where the
// vertex lies on the other's outline, else exactly).
bool edgeTestAnswer(const OverlapOracle::Shape& a, const OverlapOracle::Shape& b) {
    const TemplateRef ta = OverlapOracle::toTemplate(a), tb = OverlapOracle::toTemplate(b);
    const auto holds = [](const OverlapOracle::Shape& owner, const TemplateRef& t, const OverlapOracle::P& v) {
        for (const auto& [p, q] : OverlapOracle::segmentsOf(owner))
            if (OverlapOracle::onSegment(p, q, v))
                return t->Contains(CutPoint(v.x, v.y));
        return OverlapOracle::insideShape(owner, v);
    };
    if (holds(a, ta, b[0][0]) || holds(b, tb, a[0][0]))
        return true;
    for (const CutLine& e : ta->Lines(tb->Left, tb->Top, tb->Left + tb->Width, tb->Top + tb->Height))
        for (const CutLine& f : tb->Lines(ta->Left, ta->Top, ta->Left + ta->Width, ta->Top + ta->Height))
            if (e.Intersects(f))
                return true;
    return false;
}

// Strokes drawn back and forth many times along one line with their turns all over the span (each meeting point
// inside many edges), some with triangles or squares standing on the line or hanging from it, or teeth touching it
// at a corner. No outline runs through an inside without sharing area, so the answer is the exact one where insides
// share area and the edge test's elsewhere; two strokes alone are apart.
TEST(TemplateOverlap, StrokesWithManyTurnsAlongOneLine) {
    using OverlapOracle::P;
    using OverlapOracle::Path;
    using OverlapOracle::Shape;
    std::mt19937 rng(6801);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    int shared = 0, edgeOnly = 0, apart = 0;
    for (int round = 0; round < 300; ++round) {
        const int span = 10 + pick(40);
        const auto at = [&](std::int64_t u, std::int64_t h) { return P{5000 + 7 * u, 9000 + 7 * h}; };
        const auto stroke = [&] {
            Path p;
            const int n = 20 + pick(60);
            for (int i = 0; i < n; ++i)
                p.push_back(at(pick(span + 1), 0));
            if (pick(3) != 0)
                p.push_back(p.front());
            return p;
        };
        const auto outline = [&] {
            const std::int64_t lo = pick(span), hi = lo + 1 + pick(std::max(1, span - int(lo)));
            const std::int64_t h = (pick(2) ? 1 : -1) * (1 + pick(3));
            Path p = pick(2) ? Path{at(lo, 0), at(hi, 0), at(lo + pick(int(hi - lo) + 1), h)}
                             : Path{at(lo, 0), at(hi, 0), at(hi, h), at(lo, h)};
            if (pick(3) == 0) // a tooth: a corner on the line
                p = {at(lo, 0), at(lo, h), at(lo + (pick(2) ? 1 : -1), h)};
            if (pick(2))
                std::reverse(p.begin(), p.end());
            std::rotate(p.begin(), p.begin() + pick(int(p.size())), p.end());
            p.push_back(p.front());
            return p;
        };
        Shape a{stroke()}, b{pick(4) ? stroke() : a[0]};
        if (pick(2))
            std::reverse(b[0].begin(), b[0].end());
        const TemplateRef ta = OverlapOracle::toTemplate(a), tb = OverlapOracle::toTemplate(b);
        EXPECT_FALSE(ta->Overlapping(tb)) << OverlapOracle::text(a) << " " << OverlapOracle::text(b);
        EXPECT_FALSE(tb->Overlapping(ta)) << OverlapOracle::text(a) << " " << OverlapOracle::text(b);
        for (Shape* s : {&a, &b})
            for (int k = pick(3); k > 0; --k)
                s->push_back(outline());
        const bool area = OverlapOracle::sharedArea(a, b), edge = !area && edgeTestAnswer(a, b);
        shared += area ? 1 : 0;
        edgeOnly += edge ? 1 : 0;
        apart += !area && !edge ? 1 : 0;
        EXPECT_EQ(OverlapOracle::toTemplate(a)->Overlapping(OverlapOracle::toTemplate(b)), area || edge)
            << OverlapOracle::text(a) << " " << OverlapOracle::text(b);
        EXPECT_EQ(OverlapOracle::toTemplate(b)->Overlapping(OverlapOracle::toTemplate(a)), area || edge)
            << OverlapOracle::text(a) << " " << OverlapOracle::text(b);
    }
    EXPECT_GT(shared, 30) << shared;
    EXPECT_GT(edgeOnly, 100) << edgeOnly;
    EXPECT_GT(apart, 20) << apart;
    // Combs of cuts standing on such a stroke (or hanging from it), each cut its own path: every edge along the line
    // meets every cut whose foot lies inside it. The edge test's answer, and apart where every foot is a cut's end.
    int combsApart = 0;
    for (int round = 0; round < 30; ++round) {
        const int span = 20 + pick(100);
        Path line;
        for (int i = 0; i < 60 + pick(120); ++i)
            line.push_back({5000 + 7 * std::int64_t(i % 2 ? span - i / 2 % span : i / 2 % span), 9000});
        line.push_back(line.front());
        Shape comb;
        const bool feetLast = pick(3) != 0;
        for (int k = 0; k < 20 + pick(60); ++k) {
            const std::int64_t x = 5000 + 7 * std::int64_t(pick(span + 1)), y = 9000 + (pick(2) ? 35 : -35);
            comb.push_back(feetLast || pick(4) != 0 ? Path{{x, y}, {x, 9000}} : Path{{x, 9000}, {x, y}});
        }
        const Shape stroke{line};
        const bool expected = edgeTestAnswer(stroke, comb);
        combsApart += expected ? 0 : 1;
        EXPECT_EQ(OverlapOracle::toTemplate(stroke)->Overlapping(OverlapOracle::toTemplate(comb)), expected) << round;
        EXPECT_EQ(OverlapOracle::toTemplate(comb)->Overlapping(OverlapOracle::toTemplate(stroke)), expected) << round;
    }
    EXPECT_GT(combsApart, 10) << combsApart;
    // A stroke back and forth over the corner where a triangle's edge comes down to the line, the triangle's base
    // along the stroke: a walk along the stroke passes the edge there (on every edge of the stroke, not only one).
    const Shape stroke{{{5002, 5000}, {5016, 5000}, {5024, 5000}, {5009, 5000}, {5020, 5000}, {5002, 5000}},
                       {{5024, 5000}, {5024, 5000}}};
    const Shape triangle{{{5000, 5000}, {5011, 5000}}, {{5006, 5002}, {5019, 5000}, {5000, 5000}, {5006, 5002}}};
    EXPECT_FALSE(OverlapOracle::toTemplate(stroke)->Overlapping(OverlapOracle::toTemplate(triangle)));
    EXPECT_FALSE(OverlapOracle::toTemplate(triangle)->Overlapping(OverlapOracle::toTemplate(stroke)));
    // A cut that comes down to the line, then a point drawn again and again there and where the stroke turns: apart
    // (the cut ends on the stroke); with a square standing on the line where the cut comes down, overlapping.
    Path still{{5035, 9100}};
    for (int i = 0; i < 100; ++i)
        still.push_back({5035, 9000});
    for (int i = 0; i < 300; ++i)
        still.push_back({5000, 9000});
    Path line;
    for (int i = 0; i < 200; ++i)
        line.push_back({i % 2 ? 5070 : 5000, 9000});
    line.push_back(line.front());
    EXPECT_FALSE(OverlapOracle::toTemplate({line})->Overlapping(OverlapOracle::toTemplate({still})));
    EXPECT_FALSE(OverlapOracle::toTemplate({still})->Overlapping(OverlapOracle::toTemplate({line})));
    const Shape square{line, {{5030, 9000}, {5040, 9000}, {5040, 9010}, {5030, 9010}, {5030, 9000}}};
    EXPECT_TRUE(OverlapOracle::toTemplate(square)->Overlapping(OverlapOracle::toTemplate({still})));
}

// Cuts whose ends lie on the insides of many edges at once, where straight cuts in many directions pass through
// every point of a grid: contacts by far more than edges, and no two edges along one line. The cuts only touch the
// other template's, which the edge test answers as apart; a cut that crosses one of the others overlaps.
TEST(TemplateOverlap, CutsEndingWhereManyEdgesPassWithoutALineInCommon) {
    using OverlapOracle::P;
    using OverlapOracle::Path;
    using OverlapOracle::Shape;
    constexpr int kSide = 50;
    constexpr std::int64_t kStep = 100000;
    std::vector<P> ways;
    for (int sum = 1; ways.size() < 20; ++sum)
        for (int a = 0; a <= sum && ways.size() < 20; ++a)
            for (const int sign : {1, -1}) {
                const int b = sum - a;
                if (std::gcd(a, b) == 1 && (sign == 1 || (a != 0 && b != 0)) && ways.size() < 20)
                    ways.push_back({a, sign * b});
            }
    const auto inGrid = [](std::int64_t x, std::int64_t y) { return x >= 0 && x < kSide && y >= 0 && y < kSide; };
    Shape lines, cuts;
    for (const P& w : ways)
        for (int x = 0; x < kSide; ++x)
            for (int y = 0; y < kSide; ++y) {
                if (inGrid(x - w.x, y - w.y))
                    continue; // not the first grid point of its line
                int last = 0;
                while (inGrid(x + (last + 1) * w.x, y + (last + 1) * w.y))
                    ++last;
                // a little past the grid points at either end, so that every one lies inside an edge
                lines.push_back({{x * kStep - 10 * w.x, y * kStep - 10 * w.y},
                                 {(x + last * w.x) * kStep + 10 * w.x, (y + last * w.y) * kStep + 10 * w.y}});
            }
    for (int x = 0; x < kSide; ++x)
        for (int y = 0; y < kSide; ++y)
            cuts.push_back({{x * kStep + 13, y * kStep + 1999}, {x * kStep, y * kStep}});
    EXPECT_FALSE(OverlapOracle::toTemplate(lines)->Overlapping(OverlapOracle::toTemplate(cuts)));
    EXPECT_FALSE(OverlapOracle::toTemplate(cuts)->Overlapping(OverlapOracle::toTemplate(lines)));
    cuts.push_back({{kStep / 2, kStep / 3}, {kStep / 2, 2 * kStep / 3}}); // across the slanting line through (0, 0)
    EXPECT_TRUE(OverlapOracle::toTemplate(lines)->Overlapping(OverlapOracle::toTemplate(cuts)));
    EXPECT_TRUE(OverlapOracle::toTemplate(cuts)->Overlapping(OverlapOracle::toTemplate(lines)));
}

// Rings of many vertices exercise the sweep rather than the pairwise loop.
TemplateRef ring(qint64 cx, qint64 cy, double r, int n) {
    RefArray<CutPoint> pts;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * (i % n) / n;
        pts.append(CutPoint(CutPoint::toUnits(cx + r * std::cos(a)), CutPoint::toUnits(cy + r * std::sin(a))));
    }
    RefArray<CutPath> cuts;
    cuts.append(CutPath(pts));
    return Template::Create(cuts);
}

TEST(TemplateOverlap, LargeOutlinesAgreeWithTheEdgeByEdgeAnswer) {
    // Hundreds of edges each already take the sweep. The grazing distances lie within the few units by which
    // the polygons fall inside their circles, where only exact edge tests tell meeting from missing.
    const auto base = ring(100000, 100000, 50000, 400);
    for (qint64 dx : {0, 50000, 99000, 99990, 99994, 99996, 99998, 100000, 100001, 120000}) {
        const auto other = ring(100000 + dx, 100000, 50000, 300);
        bool brute = false;
        for (const CutLine& a :
             base->Lines(other->Left, other->Top, other->Left + other->Width, other->Top + other->Height))
            for (const CutLine& b :
                 other->Lines(base->Left, base->Top, base->Left + base->Width, base->Top + base->Height))
                brute = brute || a.Intersects(b);
        const bool inside = other->Contains(base->Points()[0]) || base->Contains(other->Points()[0]);
        EXPECT_EQ(base->Overlapping(other), brute || inside) << dx;
        EXPECT_EQ(other->Overlapping(base), brute || inside) << dx;
    }
    EXPECT_TRUE(base->Overlapping(ring(100000, 100000, 20000, 300)));  // inside
    EXPECT_FALSE(base->Overlapping(ring(200001, 100000, 50000, 300))); // boxes apart
}

TEST(TemplateOverlap, RasterTest) {
    PLTUtilities::DrawingScale = 100.0;
    auto big = templateOf({square(10000, 10000, 20000)});
    const auto onIt = templateOf({square(15000, 15000, 1000)});
    const auto apart = templateOf({square(50000, 50000, 1000)});
    const auto near = templateOf({pathOf({{29000, 31000}, {29500, 31500}, {29000, 31500}})});
    EXPECT_TRUE(onIt->OverlappingPoint(big, QSize(800, 600)));
    EXPECT_FALSE(big->Pic.isNull()); // drawn on demand and kept
    EXPECT_FALSE(apart->OverlappingPoint(big, QSize(800, 600)));
    // Boxes meet, but the vertices fall off the painted pixels.
    EXPECT_FALSE(near->OverlappingPoint(big, QSize(800, 600)));
    // A canvas too small to reach the vertices: outside counts as untouched.
    EXPECT_FALSE(onIt->OverlappingPoint(big, QSize(50, 50)));
    PLTUtilities::DrawingScale = 0;
    EXPECT_FALSE(onIt->OverlappingPoint(big, QSize(800, 600)));
}

TEST(TemplateOverlap, VectorPointTest) {
    const auto t = templateOf({square(0, 0, 1000)});
    const auto probe = Template::Create();
    EXPECT_TRUE(probe->OverlapbyVectorPoint(t, CutPoint(500, 500)));
    EXPECT_FALSE(probe->OverlapbyVectorPoint(t, CutPoint(1200, 1200)));
    EXPECT_TRUE(probe->OverlapbyVectorPoint(t, CutPoint(600, 400)));
    // One ranking text per vertex, in the order of the paths' points.
    ASSERT_EQ(t->pD.size(), qsizetype(t->Cuts[0].Points.size()));
    for (std::size_t i = 0; i < t->Cuts[0].Points.size(); ++i) {
        const CutPoint& v = t->Cuts[0].Points[i];
        EXPECT_TRUE(t->pD[qsizetype(i)].endsWith(QStringLiteral("|%1|%2").arg(v.x).arg(v.y)))
            << t->pD[qsizetype(i)].toStdString();
    }
    EXPECT_EQ(t->pD[0].toStdString(), "721.1103|0|0");
    EXPECT_TRUE(probe->pD.isEmpty()); // the texts belong to the template ranked, not to the one asking
    EXPECT_FALSE(probe->OverlapbyVectorPoint(templateOf({pathOf({{5, 5}})}), CutPoint(5, 5)));
}

TEST(TemplateOverlap, RankingTextsStartEmptyTravelWithCopiesAndNotWithTransforms) {
    const auto t = templateOf({square(0, 0, 1000), square(200, 200, 100)});
    EXPECT_TRUE(t->pD.isEmpty());
    Template::Create()->OverlapbyVectorPoint(t, CutPoint(3, 4));
    ASSERT_EQ(t->pD.size(), qsizetype(t->Cuts[0].Points.size() + t->Cuts[1].Points.size()));
    // The second path's vertices follow the first's.
    EXPECT_TRUE(t->pD[qsizetype(t->Cuts[0].Points.size())].endsWith(QStringLiteral("|200|200")));
    const QStringList before = t->pD;
    const auto copy = t->Copy();
    EXPECT_EQ(copy->pD, before);
    copy->pD[0] = QStringLiteral("other");
    EXPECT_EQ(t->pD, before); // a copy's texts are its own
    EXPECT_EQ(t->AdjustPosition(10, 10)->pD, before);
    EXPECT_TRUE(t->Translate(CutPoint(1, 1))->pD.isEmpty());
    EXPECT_TRUE(t->Rotate(90, CutPoint(0, 0))->pD.isEmpty());
    // Ranking again replaces every text.
    Template::Create()->OverlapbyVectorPoint(t, CutPoint(0, 0));
    EXPECT_EQ(t->pD[0].toStdString(), "0|0|0");
}

} // namespace
