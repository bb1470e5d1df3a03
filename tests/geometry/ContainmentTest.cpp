// Containment of whole templates and the joining of contained templates take short cuts for large inputs (edges
// filed by direction, pairs found by their boxes). Their answers must be exactly those of the plain definitions:
// every point tested on its own, every pair tried in index order. Random shapes on a coarse grid make the cases
// that decide it frequent: vertices on a test segment, collinear edges, points on edges and on the box's border,
// open paths and paths reaching outside the template's box.
#include "GeometryTestUtil.h"
#include "geometry/TemplateGroup.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using Rng = std::mt19937;

qint64 uniform(Rng& rng, qint64 lo, qint64 hi) {
    return std::uniform_int_distribution<qint64>(lo, hi)(rng);
}

// A star-shaped outline about (cx, cy) with radii from r / 3 to r, rounded to a grid of `step` units, closed or
// not. Jagged: every vertex at a random radius; otherwise wavy, with a little noise.
CutPath starPath(Rng& rng, qint64 cx, qint64 cy, qint64 r, int vertices, qint64 step, bool closed, bool jagged = true) {
    RefArray<CutPoint> points;
    for (int i = 0; i < vertices; ++i) {
        const double a = 2 * M_PI * i / vertices;
        const double radius = jagged ? double(uniform(rng, r / 3, r))
                                     : double(r) * (2.0 / 3 + std::sin(9 * a) / 4) + double(uniform(rng, 0, r / 20));
        const auto snap = [step](double v) { return qint64(std::llround(v / double(step))) * step; };
        points.append(CutPoint(snap(double(cx) + radius * std::cos(a)), snap(double(cy) + radius * std::sin(a))));
    }
    if (closed)
        points.append(points[0]);
    return CutPath(points);
}

TemplateRef pointsTemplate(const std::vector<CutPoint>& points) {
    return templateOf({CutPath(RefArray<CutPoint>(points))});
}

TEST(Containment, ManyPointsAnswerAsEachPointOnItsOwn) {
    Rng rng(17);
    int notHeld = 0;
    for (int round = 0; round < 24; ++round) {
        // A container of several paths: an outline, an inner cut, sometimes an open stroke or one reaching outside
        // the outline's box; 300 or more edges in all, so the filed edges are used.
        const qint64 step = round % 2 ? 1 : 5;
        std::vector<CutPath> paths{starPath(rng, 200, 200, 180, 240, step, true),
                                   starPath(rng, 200, 200, 60, 60, step, true)};
        if (round % 3 == 0)
            paths.push_back(starPath(rng, 150, 250, 40, 30, step, false));
        if (round % 4 == 1)
            paths.push_back(starPath(rng, 20, 20, 60, 30, step, true));
        const auto container = Template::Create(RefArray<CutPath>(paths));

        // Points anywhere in the container's box, on the same grid, sorted by the plain test.
        std::vector<CutPoint> inside, outside;
        for (int i = 0; i < 600; ++i) {
            const CutPoint p(uniform(rng, container->Left, container->Left + container->Width) / step * step,
                             uniform(rng, container->Top, container->Top + container->Height) / step * step);
            (container->Contains(p) ? inside : outside).push_back(p);
        }
        // The box's corners and the outline's own vertices are decided by the plain test too.
        inside.push_back(CutPoint(container->Left + container->Width, container->Top + container->Height));
        for (const CutPoint& v : paths[0].Points)
            (container->Contains(v) ? inside : outside).push_back(v);
        inside.erase(
            std::remove_if(inside.begin(), inside.end(), [&](const CutPoint& p) { return !container->Contains(p); }),
            inside.end());
        ASSERT_GT(inside.size() * container->Points().size(), std::size_t(1) << 16);

        // Point by point every one of these is inside, so together they are held.
        EXPECT_TRUE(container->Contains(pointsTemplate(inside))) << "round " << round;
        // Each outside point, put anywhere among the inside ones, makes the answer "no", as it does on its own.
        for (std::size_t k = 0; k < outside.size(); k += 8) {
            std::vector<CutPoint> mixed = inside;
            mixed.insert(mixed.begin() + std::ptrdiff_t(uniform(rng, 0, qint64(mixed.size()))), outside[k]);
            EXPECT_FALSE(container->Contains(pointsTemplate(mixed)))
                << "round " << round << ", point " << outside[k].ToStr().toStdString();
            ++notHeld;
        }
    }
    EXPECT_GT(notHeld, 400);
}

TEST(Containment, ALargeOutlineHoldsALargeOneInsideIt) {
    Rng rng(3);
    const auto outer = templateOf({starPath(rng, 50000, 50000, 40000, 20000, 1, true, false)});
    // Radii of the outer outline are at least 40000 * 5 / 12; the inner one stays within 12000.
    const auto inner = templateOf({starPath(rng, 50000, 50000, 12000, 20000, 1, true, false)});
    EXPECT_TRUE(outer->Contains(inner));
    // The same points and, last, one in the outer box's corner, outside the outline.
    std::vector<CutPoint> points = inner->Points();
    points.push_back(CutPoint(outer->Left + 2, outer->Top + 2));
    ASSERT_FALSE(outer->Contains(points.back()));
    EXPECT_FALSE(outer->Contains(pointsTemplate(points)));
}

// Joining as defined: each pair once, in index order, on the templates as merged so far.
RefArray<TemplateRef> joinedPairByPair(RefArray<TemplateRef> a) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = i + 1; j < a.size(); ++j) {
            if (!a[i] || !a[j])
                continue;
            if (a[j]->Contains(a[i])) {
                a[j] = a[j]->Combine(a[i]);
                a[i] = nullptr;
            } else if (a[i]->Contains(a[j])) {
                a[i] = a[i]->Combine(a[j]);
                a[j] = nullptr;
            }
        }
    }
    return a;
}

TEST(Containment, JoiningFindsThePairsThatTheDefinitionJoins) {
    Rng rng(29);
    int joined = 0;
    for (int round = 0; round < 30; ++round) {
        // Outlines of many sizes scattered on a small film: nested, overlapping, apart, equal, and some with a
        // pending move (their box is no longer their outline's).
        RefArray<TemplateRef> list;
        const int count = 60 + round * 5;
        for (int i = 0; i < count; ++i) {
            const qint64 r = uniform(rng, 5, i % 10 == 0 ? 400 : 60);
            const qint64 cx = uniform(rng, 0, 1000), cy = uniform(rng, 0, 1000);
            TemplateRef t = i % 5 == 0 ? templateOf({square(cx - r, cy - r, 2 * r)})
                                       : templateOf({starPath(rng, cx, cy, r, int(uniform(rng, 3, 12)), 1, true)});
            if (i % 13 == 0)
                t = t->AdjustPosition(uniform(rng, -50, 50), uniform(rng, -50, 50));
            if (i % 17 == 0 && !list.empty() && list[0])
                t = list[0]->Copy(); // the same outline twice
            if (i % 19 == 0)
                t = nullptr;
            list.append(t);
        }
        const RefArray<TemplateRef> expected = joinedPairByPair(list.copy());
        RefArray<TemplateRef> actual = list.copy();
        const auto group = TemplateGroup::Create()->CheckContains(actual);

        ASSERT_EQ(actual.size(), expected.size());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(actual[i] == nullptr, expected[i] == nullptr) << "round " << round << ", entry " << i;
            if (!expected[i])
                continue;
            ++kept;
            EXPECT_EQ(actual[i]->ToPLT(), expected[i]->ToPLT()) << "round " << round << ", entry " << i;
            EXPECT_EQ(actual[i]->Left, expected[i]->Left);
            EXPECT_EQ(actual[i]->Top, expected[i]->Top);
        }
        EXPECT_EQ(group->Templates.size(), kept);
        for (std::size_t i = 0; i < list.size(); ++i)
            joined += list[i] && !expected[i];
    }
    EXPECT_GT(joined, 100);
}

TEST(Containment, AJoinThatMovesTheContainersBoxFindsTheTemplatesOfItsNewBox) {
    // A's box is moved right by a pending move, its outline is not: it holds B, and once joined its box is its
    // outline's again, which holds C, a template its old box never met.
    const auto a = templateOf({square(0, 0, 1000)})->AdjustPosition(500, 0);
    const auto b = templateOf({square(600, 100, 100)});
    const auto c = templateOf({square(100, 100, 100)});
    RefArray<TemplateRef> list;
    for (const TemplateRef& t : {a, b, c})
        list.append(t);
    const RefArray<TemplateRef> expected = joinedPairByPair(list.copy());
    const auto group = TemplateGroup::Create()->CheckContains(list);
    ASSERT_EQ(group->Templates.size(), 1u);
    EXPECT_EQ(group->Templates[0]->ToPLT(), a->ToPLT() + b->ToPLT() + c->ToPLT());
    EXPECT_EQ(expected[0]->ToPLT(), group->Templates[0]->ToPLT());
}

} // namespace
