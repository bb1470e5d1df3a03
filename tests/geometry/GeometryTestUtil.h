/*
 * Turns literal coordinate lists into point arrays, paths and templates, each builder resting on
 * the simpler one before it, and turns points back into plain pairs for comparison.
 */
#pragma once
// Small builders for geometry tests.
#include "geometry/Template.h"

#include <utility>
#include <vector>

inline RefArray<CutPoint> pts(std::initializer_list<std::pair<qint64, qint64>> xy) {
    RefArray<CutPoint> out;
    for (const auto& [x, y] : xy)
        out.append(CutPoint(x, y));
    return out;
}

inline CutPath pathOf(std::initializer_list<std::pair<qint64, qint64>> xy) {
    return CutPath(pts(xy));
}

// A closed axis-aligned square path with its top-left corner at (x, y).
inline CutPath square(qint64 x, qint64 y, qint64 size) {
    // The first corner is repeated at the end; without it the path would be open and lack its left
    // edge.
    return pathOf({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}, {x, y}});
}

inline TemplateRef templateOf(std::initializer_list<CutPath> paths) {
    return Template::Create(RefArray<CutPath>(std::vector<CutPath>(paths)));
}

inline std::vector<std::pair<qint64, qint64>> coords(const std::vector<CutPoint>& points) {
    // Order and duplicates are kept.
    std::vector<std::pair<qint64, qint64>> out;
    for (const CutPoint& p : points)
        out.emplace_back(p.x, p.y);
    return out;
}
