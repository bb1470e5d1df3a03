/*
 * Measures, tests, transforms and writes out a single stroke of points. The constructor works out
 * the bounding box once, and the transforms build their result through it, so the box matches the
 * new points. The tests and edge lists walk consecutive point pairs and leave the geometry of each
 * pair to CutPoint and CutLine. No closing edge is added between the last point and the first.
 */
#include "geometry/CutPath.h"

CutPath::CutPath() = default;

// The loop reads the member Points, since the parameter has been moved from. The box starts inside
// out, so the first point sets all four bounds. Points (10,5) and (30,5) give Left 10, Top 5,
// Width 20 and a Height of 0 raised to 1. An empty list leaves Left and Top at Limit and the
// negative sizes become 1, just as in a default path.
CutPath::CutPath(RefArray<CutPoint> points) : Points(std::move(points)) {
    qint64 minX = CutPoint::Limit, minY = CutPoint::Limit;
    qint64 maxX = -CutPoint::Limit, maxY = -CutPoint::Limit;
    for (const CutPoint& p : Points) {
        minX = qMin(minX, p.x);
        minY = qMin(minY, p.y);
        maxX = qMax(maxX, p.x);
        maxY = qMax(maxY, p.y);
    }
    Left = minX;
    Top = minY;
    Width = maxX - minX;
    Height = maxY - minY;
    if (Height <= 0)
        Height = 1;
    if (Width <= 0)
        Width = 1;
}

// For the closed square (10,10), (20,10), (20,20), (10,20) and the point (15,12), the line from
// the origin crosses only the edge from (10,10) to (20,10): the count is 1, so the point is
// inside.
bool CutPath::Contains(const CutPoint& point) const {
    const auto& pts = Points.vec();
    int count = 0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        if (point.IntersectToOrigin(pts[i], pts[i + 1]))
            ++count;
    return count % 2 == 1;
}

std::vector<CutLine> CutPath::Intersections(const CutLine& line) const {
    std::vector<CutLine> result;
    const auto& pts = Points.vec();
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        if (CutLine::Intersects(pts[i], pts[i + 1], line.p1, line.p2))
            result.emplace_back(pts[i], pts[i + 1]);
    return result;
}

// Gives the size of what Intersections would return, without building the list.
int CutPath::CountIntersections(const CutPoint& a, const CutPoint& b) const {
    // Where two segments cross lies in both their boxes: an edge whose box misses the segment's cannot cross it,
    // and is passed over without the exact test (a template's containment asks every edge for every point).
    const qint64 left = qMin(a.x, b.x), right = qMax(a.x, b.x), top = qMin(a.y, b.y), bottom = qMax(a.y, b.y);
    const auto& pts = Points.vec();
    int count = 0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const CutPoint& p = pts[i];
        const CutPoint& q = pts[i + 1];
        // The comparisons are strict, so an edge that merely touches the segment's box still gets
        // the exact test.
        if ((p.x < left && q.x < left) || (p.x > right && q.x > right) || (p.y < top && q.y < top) ||
            (p.y > bottom && q.y > bottom))
            continue;
        if (CutLine::Intersects(p, q, a, b))
            ++count;
    }
    return count;
}

std::vector<CutLine> CutPath::Lines() const {
    std::vector<CutLine> result;
    const auto& pts = Points.vec();
    // The size is unsigned: for an empty path, size() - 1 would wrap round to a huge number. The
    // loops write i + 1 < size() for the same reason.
    if (pts.size() > 1)
        result.reserve(pts.size() - 1);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        result.emplace_back(pts[i], pts[i + 1]);
    return result;
}

std::vector<CutLine> CutPath::Lines(qint64 x1, qint64 y1, qint64 x2, qint64 y2) const {
    std::vector<CutLine> result;
    const auto& pts = Points.vec();
    // An edge whose ends both miss the two ranges is left out even if it passes through them. A
    // range given backwards, x1 > x2, matches nothing.
    const auto near = [&](const CutPoint& p) { return (x1 <= p.x && p.x <= x2) || (y1 <= p.y && p.y <= y2); };
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        if (near(pts[i]) || near(pts[i + 1]))
            result.emplace_back(pts[i], pts[i + 1]);
    return result;
}

namespace {
// Keeps the number and order of the points, so the pen-up start stays first.
template <class F> CutPath mapPoints(const RefArray<CutPoint>& points, F f) {
    PointList out;
    out.reserve(points.size());
    for (const CutPoint& p : points)
        out.push_back(f(p));
    return CutPath(RefArray<CutPoint>(std::move(out)));
}
} // namespace

CutPath CutPath::Rotate(double angle, const CutPoint& centre) const {
    return mapPoints(Points, [&](const CutPoint& p) { return p.Rotate(angle, centre); });
}

CutPath CutPath::Scale(double factor) const {
    return mapPoints(Points, [&](const CutPoint& p) { return p.Scale(factor); });
}

CutPath CutPath::Translate(const CutPoint& offset) const {
    return mapPoints(Points, [&](const CutPoint& p) { return p.Translate(offset); });
}

// Adds to the end of out, so several strokes can share one string. Points (10,5) and (30,5) give
// "PU10,5;PD30,5;"; an empty path adds nothing.
void CutPath::appendPLT(QString& out) const {
    bool first = true;
    for (const CutPoint& p : Points) {
        out += first ? QLatin1String("PU") : QLatin1String("PD");
        out += QString::number(p.x);
        out += u',';
        out += QString::number(p.y);
        out += u';';
        first = false;
    }
}

QString CutPath::ToPLT() const {
    QString out;
    appendPLT(out);
    return out;
}
