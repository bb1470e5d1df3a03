#pragma once
// One stroke of a cut outline: the vertices the knife visits from a pen-up move through the pen-down moves
// that follow, with the stroke's bounding box. A path of n points has the n - 1 edges between consecutive
// points; an outline is closed only where its last point repeats its first. Paths are values: the point list
// is shared (never copied) and never changed, and every transform returns a new path.
#include "geometry/CutPoint.h"
#include "geometry/RefArray.h"

#include <QString>
#include <vector>

class CutPath {
public:
    CutPath();
    explicit CutPath(RefArray<CutPoint> points);

    qint64 Height = 1; // largest y minus smallest y, at least 1
    qint64 Left = CutPoint::Limit;
    RefArray<CutPoint> Points;
    qint64 Top = CutPoint::Limit;
    qint64 Width = 1; // largest x minus smallest x, at least 1

    // Odd number of edges crossing the line from the origin to the point.
    bool Contains(const CutPoint& point) const;
    // The edges that the line crosses, in path order.
    std::vector<CutLine> Intersections(const CutLine& line) const;
    int CountIntersections(const CutPoint& a, const CutPoint& b) const;
    std::vector<CutLine> Lines() const;
    // The edges with an end point whose x lies in [x1, x2] or whose y lies in [y1, y2].
    std::vector<CutLine> Lines(qint64 x1, qint64 y1, qint64 x2, qint64 y2) const;
    CutPath Rotate(double angle, const CutPoint& centre) const;
    CutPath Scale(double factor) const;
    QString ToPLT() const;
    void appendPLT(QString& out) const;
    CutPath Translate(const CutPoint& offset) const;
};
