/*
 * Does the whole-unit arithmetic under the cut outlines: rounding and clamping, turning and
 * scaling points, and deciding whether segments cross. Transforms calculate in double and come
 * back through toUnits, while the segment test stays in exact integers.
 */
#include "geometry/CutPoint.h"

#include <cmath>

// Halves round away from zero, so -2.5 becomes -3. The range is checked before the cast because
// casting a double too large for the integer type is undefined; infinities end at the limits.
qint64 CutPoint::toUnits(double v) {
    if (std::isnan(v))
        return 0;
    v = std::round(v);
    if (v <= -static_cast<double>(Limit))
        return -Limit;
    if (v >= static_cast<double>(Limit))
        return Limit;
    return static_cast<qint64>(v);
}

qint64 CutPoint::truncUnits(double v) {
    return std::isnan(v) ? 0 : toUnits(std::trunc(v));
}

// For positive coordinates, the first two tests drop edges lying wholly beyond the point. A point
// with x = 0 has no slope to divide by and gives false.
bool CutPoint::IntersectToOrigin(const CutPoint& a, const CutPoint& b) const {
    if (x < a.x && x < b.x)
        return false;
    if (y < a.y && y < b.y)
        return false;
    if (x == 0)
        return false;
    const double k = static_cast<double>(y) / static_cast<double>(x);
    // "Below" means at least one whole unit below the line (the difference truncated toward zero is positive).
    const auto below = [k](const CutPoint& e) {
        // With k = 0.5, (10,4) gives 5 - 4 = 1 and is below, while (10,5) gives 0 and is not.
        return static_cast<double>(e.x) * k - static_cast<double>(e.y) >= 1.0;
    };
    return below(a) != below(b);
}

// The angle is in radians. A quarter turn takes (10,0) about the origin to (0,-10). An angle that
// is not finite leaves the point as it is.
CutPoint CutPoint::Rotate(double angle, const CutPoint& centre) const {
    if (!std::isfinite(angle))
        return CutPoint(x, y);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double dx = static_cast<double>(x - centre.x);
    const double dy = static_cast<double>(y - centre.y);
    const double nx = static_cast<double>(centre.x) + (dx * c + dy * s);
    const double ny = static_cast<double>(centre.y) + (dy * c - dx * s);
    return CutPoint(toUnits(nx), toUnits(ny));
}

// Scales about the origin: (3,5) by 0.5 gives 1.5 and 2.5, rounded to (2,3).
CutPoint CutPoint::Scale(double factor) const {
    if (!std::isfinite(factor))
        return CutPoint(x, y);
    return CutPoint(toUnits(static_cast<double>(x) * factor), toUnits(static_cast<double>(y) * factor));
}

QString CutPoint::ToStr() const {
    return QStringLiteral("(") + QString::number(x) + QStringLiteral(", ") + QString::number(y) + QStringLiteral(")");
}

// The crossing lies at tn/den along a-b and un/den along c-d. For (0,0)-(10,0) and (5,-5)-(5,5),
// den is 100 and both others are 50, so they cross halfway. Start points count and end points do
// not, so a vertex belongs to the edge that starts there. Parallel, overlapping and zero-length
// segments give false.
bool CutLine::Intersects(const CutPoint& a, const CutPoint& b, const CutPoint& c, const CutPoint& d) {
    // Coordinates are clamped to 32 bits, so differences need 33 and products 66 bits: 128-bit keeps them exact.
    using I = __int128;
    const I den = I(a.x - b.x) * I(c.y - d.y) - I(a.y - b.y) * I(c.x - d.x);
    if (den == 0)
        return false;
    const I tn = I(a.x - c.x) * I(c.y - d.y) - I(a.y - c.y) * I(c.x - d.x);
    const I un = I(b.x - a.x) * I(a.y - c.y) - I(b.y - a.y) * I(a.x - c.x);
    // No division is made; with a negative den the same range test, 0 up to but not including 1,
    // has its comparisons reversed.
    if (den < 0)
        return den < tn && tn <= 0 && den < un && un <= 0;
    return 0 <= tn && tn < den && 0 <= un && un < den;
}

bool CutLine::Intersects(const CutLine& other) const {
    return Intersects(p1, p2, other.p1, other.p2);
}

QString CutLine::ToStr() const {
    return QStringLiteral("[") + p1.ToStr() + QStringLiteral(", ") + p2.ToStr() + QStringLiteral("]");
}
