#pragma once
// A round template of many vertices, the shape the geometry benchmarks measure with.
#include "geometry/Template.h"

#include <cmath>

namespace Bench {

// A closed path of `vertices` points on a circle of `radius` units around (cx, cy).
inline TemplateRef roundTemplate(double cx, double cy, int vertices, double radius) {
    RefArray<CutPoint> pts;
    pts.reserve(static_cast<std::size_t>(vertices) + 1);
    for (int i = 0; i <= vertices; ++i) {
        const double a = 2 * M_PI * (i % vertices) / vertices;
        pts.append(
            CutPoint(CutPoint::toUnits(cx + radius * std::cos(a)), CutPoint::toUnits(cy + radius * std::sin(a))));
    }
    RefArray<CutPath> cuts;
    cuts.append(CutPath(pts));
    return Template::Create(cuts);
}

} // namespace Bench
