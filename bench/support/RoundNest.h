#pragma once
// The nest the overlap and nest cut benchmarks measure on: round templates on a staggered grid across a 60-inch
// film, each one's box overlapping its four diagonal neighbours' boxes while the outlines stay apart, so every
// such pair needs the full edge test. Also the same outlines as Boost.Geometry polygons for the references.
#include "geometry/Template.h"

#include <boost/geometry.hpp>
#include <cmath>

namespace RoundNest {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<long long>;
using BPolygon = bg::model::polygon<BPoint>;
using BBox = bg::model::box<BPoint>;

constexpr double Radius = 3000;

inline TemplateRef roundTemplate(double cx, double cy, int vertices, double radius = Radius) {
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

// Templates in rows across the film (y), staggered: same-row boxes apart, diagonal neighbours' boxes overlap.
inline RefArray<TemplateRef> nest(int count, int vertices) {
    RefArray<TemplateRef> out;
    const int rows = 11;
    for (int i = 0; i < count; ++i) {
        const int row = i % rows, col = i / rows;
        const double cx = 3100 + 6100.0 * col + (row % 2 ? 3050 : 0);
        const double cy = 3100 + 5300.0 * row;
        out.append(roundTemplate(cx, cy, vertices));
    }
    return out;
}

inline BPolygon toBoost(const TemplateRef& t) {
    BPolygon poly;
    for (const CutPoint& p : t->Cuts[0].Points)
        bg::append(poly.outer(), BPoint(p.x, p.y));
    bg::correct(poly);
    return poly;
}

} // namespace RoundNest
