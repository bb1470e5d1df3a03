#pragma once
// Pairs of placed templates whose overlap answer is known, for every road that asks it: the pairwise test, the
// marks the canvas's gestures leave, and the check of every pair before a nest is cut. Insides that share any
// area overlap, however the outlines are drawn (from which vertex, which way round) and however the two meet;
// outlines that only touch keep the answer the edge test gives them (overlapping where an edge of one starts on
// an edge of the other, as closed outlines that touch mostly do).
#include "geometry/GeometryTestUtil.h"

#include <cmath>
#include <string>
#include <vector>

namespace OverlapCases {

using Pts = std::vector<std::pair<qint64, qint64>>;

// The fixtures lie well inside the film, clear of its edges and its far margin.
constexpr qint64 kAt = 2000;

// A closed path through the points (the first repeated at the end), moved by (kAt + dx, kAt + dy).
inline CutPath closed(const Pts& points, qint64 dx = 0, qint64 dy = 0) {
    RefArray<CutPoint> out;
    for (const auto& [x, y] : points)
        out.append(CutPoint(kAt + dx + x, kAt + dy + y));
    if (!points.empty())
        out.append(CutPoint(kAt + dx + points[0].first, kAt + dy + points[0].second));
    return CutPath(out);
}
inline TemplateRef shape(const Pts& points, qint64 dx = 0, qint64 dy = 0) {
    return templateOf({closed(points, dx, dy)});
}

// The same outline from another starting vertex, from the middle of its first edge, and the other way round.
inline Pts fromVertex(Pts p, std::size_t k) {
    std::rotate(p.begin(), p.begin() + std::ptrdiff_t(k % p.size()), p.end());
    return p;
}
inline Pts fromMidEdge(Pts p) {
    const auto [x0, y0] = p[0];
    const auto [x1, y1] = p[1];
    p.push_back(p[0]);
    p[0] = {(x0 + x1) / 2, (y0 + y1) / 2};
    return p;
}
inline Pts reversed(Pts p) {
    std::reverse(p.begin(), p.end());
    return p;
}

inline Pts rect(qint64 x, qint64 y, qint64 w, qint64 h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}
inline Pts ring(qint64 cx, qint64 cy, double r, int n) {
    Pts p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        p.emplace_back(CutPoint::toUnits(double(cx) + r * std::cos(a)),
                       CutPoint::toUnits(double(cy) + r * std::sin(a)));
    }
    return p;
}
// A cut that runs from a to b and back: an outline that encloses nothing.
inline TemplateRef slit(qint64 x0, qint64 y0, qint64 x1, qint64 y1) {
    return templateOf({pathOf({{kAt + x0, kAt + y0}, {kAt + x1, kAt + y1}, {kAt + x0, kAt + y0}})});
}

// A closed outline along a zigzag of `teeth` vertices (left to right), closed below it, or above it.
inline TemplateRef zigzag(int teeth, bool above, qint64 dy = 0) {
    Pts p;
    for (int i = 0; i < teeth; ++i)
        p.emplace_back(qint64(i) * 10, (i % 2) * 10);
    const qint64 end = qint64(teeth - 1) * 10, far = above ? 100 : -100;
    p.emplace_back(end, far);
    p.emplace_back(0, far);
    return shape(p, 0, dy);
}

struct Case {
    std::string name;
    TemplateRef a;
    TemplateRef b;
    bool overlap;
};

inline std::vector<Case> all() {
    const Pts square = rect(0, 0, 1000, 1000);
    const Pts triangle = {{0, 0}, {1000, 0}, {0, 1000}};
    const Pts ell = {{0, 0}, {1000, 0}, {1000, 300}, {300, 300}, {300, 1000}, {0, 1000}};
    const Pts round = ring(500, 500, 500, 48);
    std::vector<Case> cases;
    for (const auto& [name, p] : std::vector<std::pair<std::string, Pts>>{
             {"square", square}, {"triangle", triangle}, {"L-shape", ell}, {"ring", round}}) {
        cases.push_back({name + ": the same copy", shape(p), shape(p), true});
        cases.push_back({name + ": a copy drawn from its third vertex", shape(p), shape(fromVertex(p, 2)), true});
        cases.push_back({name + ": a copy drawn from the middle of an edge", shape(p), shape(fromMidEdge(p)), true});
        cases.push_back({name + ": a copy drawn the other way round", shape(p), shape(reversed(p)), true});
        cases.push_back({name + ": a copy one unit along x", shape(p), shape(p, 1, 0), true});
        cases.push_back({name + ": a copy one unit along y", shape(p), shape(p, 0, 1), true});
        cases.push_back({name + ": a copy one unit back along x", shape(p), shape(p, -1, 0), true});
    }
    // One inside the other, apart from its outline or against it.
    cases.push_back({"square inside, apart from the outline", shape(square), shape(rect(400, 400, 100, 100)), true});
    cases.push_back({"square inside, in a corner", shape(square), shape(rect(0, 0, 500, 500)), true});
    cases.push_back({"square inside, against one edge", shape(square), shape(rect(250, 0, 500, 500)), true});
    cases.push_back({"square inside, its first vertex on an edge", shape(square),
                     shape(fromVertex(rect(0, 250, 500, 500), 0)), true});
    cases.push_back({"square inside, a corner on an edge", shape(square),
                     shape({{0, 500}, {500, 0}, {1000, 500}, {500, 1000}}), true});
    // The first test counts crossings on a line to the inner square's first vertex; that line grazes the tip of a
    // notch, which it counts as a crossing.
    cases.push_back({"square inside, its vertex seen past a notch's tip",
                     shape({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 349}, {299, 249}, {0, 149}}),
                     shape(rect(599, 499, 100, 100)), true});
    cases.push_back({"triangle inside the square, along two edges", shape(square), shape(triangle), true});
    cases.push_back({"ring inside the square, touching all four edges", shape(square), shape(round), true});
    cases.push_back({"inside a hole, against the hole's edge",
                     templateOf({closed(square), closed(rect(250, 250, 500, 500))}), shape(rect(250, 250, 200, 200)),
                     true});
    // Outlines that only touch.
    cases.push_back({"squares side by side", shape(square), shape(square, 1000, 0), true});
    cases.push_back({"squares side by side, half an edge shared", shape(square), shape(square, 1000, 500), true});
    cases.push_back({"squares one above the other", shape(square), shape(square, 0, 1000), true});
    cases.push_back({"squares corner to corner", shape(square), shape(square, 1000, 1000), true});
    cases.push_back(
        {"triangles along the long edge", shape(triangle), shape({{1000, 0}, {1000, 1000}, {0, 1000}}), true});
    cases.push_back({"L-shapes in each other's corner", shape(ell),
                     shape({{300, 300}, {1000, 300}, {1000, 1000}, {300, 1000}}), true});
    cases.push_back(
        {"a triangle's tip on the square's edge", shape(square), shape({{1000, 500}, {2000, 0}, {2000, 1000}}), true});
    cases.push_back({"a ring against the square's edge", shape(square), shape(ring(1500, 500, 500, 48)), true});
    // A corner on a long edge that the edge test never pairs (both its ends lie outside the square's ranges).
    cases.push_back({"a long edge past the square's corner", shape(square),
                     shape({{-500, 2500}, {2500, -500}, {2500, 2500}}), false});
    cases.push_back({"triangles along a long edge the edge test never pairs", shape(triangle),
                     shape({{-1000, 2000}, {2000, -1000}, {2000, 2000}}), false});
    cases.push_back({"squares a unit apart", shape(square), shape(square, 1001, 0), false});
    // Outlines that enclose no area: a cut there and back. Two on each other share no area; one that runs
    // through the other template's inside, or crosses its outline, overlaps it.
    cases.push_back({"a cut on the same cut", slit(0, 500, 1000, 500), slit(0, 500, 1000, 500), false});
    cases.push_back({"a cut across the square's inside", shape(square), slit(200, 500, 800, 500), true});
    cases.push_back({"a cut from the square's edge inwards", shape(square), slit(0, 500, 500, 500), true});
    cases.push_back({"a cut through the square", shape(square), slit(-500, 500, 1500, 500), true});
    cases.push_back({"cuts crossing", slit(0, 500, 1000, 500), slit(500, 0, 500, 1000), true});
    cases.push_back({"a cut along the square's edge", shape(square), slit(0, 0, 1000, 0), true});
    cases.push_back({"a cut out from the square's corner", shape(square), slit(1000, 1000, 2000, 2000), true});
    // Apart, though the point test's line to the first vertex runs along an edge of the other and through its
    // vertex.
    cases.push_back({"triangles apart, the first vertex in line with an edge", shape({{0, 0}, {3, 3}, {9, 12}}),
                     shape({{0, 0}, {3, 3}, {9, 12}}, -6, -6), false});
    // A cut as wide as the outline is the template's box (the later of two equally wide paths), one unit high:
    // the boxes are apart, the triangles are not.
    {
        constexpr qint64 kSide = qint64(1) << 23, kShift = -(qint64(2) << 20);
        const auto cutTriangle = [&](qint64 d) {
            return templateOf({closed({{0, 0}, {kSide, 0}, {0, kSide}}, d, d),
                               pathOf({{kAt + d, kAt + d}, {kAt + d + kSide, kAt + d}})});
        };
        cases.push_back(
            {"triangles with a cut as wide, moved along the diagonal", cutTriangle(0), cutTriangle(kShift), true});
    }
    // Outlines along the same zigzag, the same way round, one closed below it and one above: they touch at every
    // vertex and share no area.
    cases.push_back({"outlines along one zigzag the same way round", zigzag(200, false), zigzag(200, true), false});
    return cases;
}

} // namespace OverlapCases
