#pragma once
// One vertex of a cut outline in plotter units (1016 per inch; x along the roll, y across it). Points are
// values: every transform returns a new point.
#include "geometry/PointMemory.h"
#include "geometry/RefArray.h"

#include <QPointF>
#include <QString>
#include <QtGlobal>
#include <type_traits>

class CutPoint {
public:
    // The model's coordinate range. Values from outside (HP-GL text, far transforms) are clamped to it so that
    // every later sum, difference and conversion stays defined.
    static constexpr qint64 Limit = 2147483647;

    CutPoint() = default;
    CutPoint(qint64 x, qint64 y) : x(clamp(x)), y(clamp(y)) {}

    // Rounds to the nearest whole unit and clamps; NaN reads as 0.
    static qint64 toUnits(double v);
    // Truncates toward zero and clamps; NaN reads as 0.
    static qint64 truncUnits(double v);
    static qint64 clamp(qint64 v) { return v < -Limit ? -Limit : (v > Limit ? Limit : v); }

    qint64 x = 0;
    qint64 y = 0;

    QPointF pt() const { return QPointF(static_cast<double>(x), static_cast<double>(y)); }

    // Whether the edge a→b crosses the line from the origin through this point (the crossing count of a
    // containment test; an end point counts as below the line only when it is at least one unit below).
    bool IntersectToOrigin(const CutPoint& a, const CutPoint& b) const;
    // Turns about centre; a positive angle takes +x towards -y. A non-finite angle leaves the point as it is.
    CutPoint Rotate(double angle, const CutPoint& centre) const;
    bool SameAs(const CutPoint& other) const { return x == other.x && y == other.y; }
    // Scales about the origin; a non-finite factor leaves the point as it is.
    CutPoint Scale(double factor) const;
    QString ToStr() const;
    CutPoint Translate(const CutPoint& offset) const { return CutPoint(x + offset.x, y + offset.y); }
};

// The vertices of one outline. Their memory comes from the region a large read opens (geometry/PointMemory.h).
using PointList = std::vector<CutPoint, PointAllocator<CutPoint>>;
template <> struct RefArrayList<CutPoint> { using type = PointList; };

// One straight edge from p1 to p2.
class CutLine {
public:
    CutLine() = default;
    CutLine(const CutPoint& start, const CutPoint& end) : p1(start), p2(end) {}

    CutPoint p1;
    CutPoint p2;

    // Exact crossing test: each edge includes its start point and excludes its end point; parallel and
    // collinear edges never intersect.
    bool Intersects(const CutLine& other) const;
    static bool Intersects(const CutPoint& a, const CutPoint& b, const CutPoint& c, const CutPoint& d);
    qint64 MaxX() const { return qMax(p1.x, p2.x); }
    qint64 MaxY() const { return qMax(p1.y, p2.y); }
    qint64 MinX() const { return qMin(p1.x, p2.x); }
    qint64 MinY() const { return qMin(p1.y, p2.y); }
    QString ToStr() const;
    CutLine Translate(const CutPoint& offset) const { return CutLine(p1.Translate(offset), p2.Translate(offset)); }
};

// Vertices are stored by the million: two coordinates, nothing more, copied as plain memory.
static_assert(sizeof(CutPoint) == 16);
static_assert(std::is_trivially_copyable_v<CutPoint>);
