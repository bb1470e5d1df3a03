#include "geometry/Template.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "geometry/DrawingScale.h"
#include "geometry/WindowSeam.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using Wide = __int128; // coordinates are clamped to 32 bits: differences need 33, their products 66

bool boxesApart(const Template& r, const Template& t) {
    return t.Left + t.Width < r.Left || r.Left + r.Width < t.Left || t.Top + t.Height < r.Top ||
           r.Top + r.Height < t.Top;
}

const CutPoint* firstVertex(const Template& t) {
    for (const CutPath& p : t.Cuts)
        if (!p.Points.empty())
            return &p.Points[0];
    return nullptr;
}

struct Box {
    qint64 minX = CutPoint::Limit, maxX = -CutPoint::Limit, minY = CutPoint::Limit, maxY = -CutPoint::Limit;

    bool empty() const { return minX > maxX || minY > maxY; }
    Box meet(const Box& o) const {
        return {qMax(minX, o.minX), qMin(maxX, o.maxX), qMax(minY, o.minY), qMin(maxY, o.maxY)};
    }
    bool reaches(const Box& o) const { return !(o.maxX < minX || o.minX > maxX || o.maxY < minY || o.minY > maxY); }
    // Strictly inside: an inside never reaches its own outline's box.
    bool holds(const Box& o) const { return minX < o.minX && o.maxX < maxX && minY < o.minY && o.maxY < maxY; }
    void add(qint64 x0, qint64 x1, qint64 y0, qint64 y1) {
        minX = qMin(minX, x0);
        maxX = qMax(maxX, x1);
        minY = qMin(minY, y0);
        maxY = qMax(maxY, y1);
    }
};

Box boxOf(const CutPath& p) {
    Box b;
    for (const CutPoint& v : p.Points)
        b.add(v.x, v.x, v.y, v.y);
    return b;
}

// Every vertex of every path (the template's own box is its outer path's only).
Box wholeBox(const Template& t) {
    Box b;
    for (const CutPath& p : t.Cuts)
        if (!p.Points.empty())
            b.add(p.Left, p.Left + p.Width, p.Top, p.Top + p.Height); // a path's extent is at least 1: wider is fine
    return b;
}

struct Edge {
    const CutPoint* a;
    const CutPoint* b;
    qint64 minX, maxX, minY, maxY;
    std::uint32_t path; // the receiver's paths first, then the other template's
    bool fromFirst;     // belongs to the receiver
    bool near;          // among the edges the first test pairs: an end point's x or y within the other template's box
};

// Where an outline of one template meets an outline of the other without crossing it: one end of an edge lies on
// the other edge. Each meeting edge is noted at the point.
struct Contact {
    qint64 x, y;
    const Edge* edge;
};

// The edges of t that reach `region`, each marked by whether an end point's x lies in [x1, x2] or its y in
// [y1, y2] (as Template::Lines selects them), without building line objects.
void regionEdges(const Template& t, const Box& region, qint64 x1, qint64 y1, qint64 x2, qint64 y2, bool fromFirst,
                 std::uint32_t firstPath, std::vector<Edge>& out) {
    const auto near = [&](const CutPoint& p) { return (x1 <= p.x && p.x <= x2) || (y1 <= p.y && p.y <= y2); };
    std::uint32_t path = firstPath;
    for (const CutPath& cut : t.Cuts) {
        const auto& pts = cut.Points.vec();
        // A path whose box misses the region has no edge in it.
        const bool missed = cut.Left > region.maxX || cut.Left + cut.Width < region.minX || cut.Top > region.maxY ||
                            cut.Top + cut.Height < region.minY;
        for (std::size_t i = 0; !missed && i + 1 < pts.size(); ++i) {
            const CutPoint& a = pts[i];
            const CutPoint& b = pts[i + 1];
            const qint64 minX = qMin(a.x, b.x), maxX = qMax(a.x, b.x), minY = qMin(a.y, b.y), maxY = qMax(a.y, b.y);
            if (maxX < region.minX || minX > region.maxX || maxY < region.minY || minY > region.maxY)
                continue;
            out.push_back({&a, &b, minX, maxX, minY, maxY, path, fromFirst, near(a) || near(b)});
        }
        ++path;
    }
}

// Room for the edges of one question, kept across questions: a drag asks thousands of them, and a vector freed
// after each would hand its memory back and forth to the system (the allocator trims the heap top it leaves).
struct Scratch {
    std::vector<Edge> edges;
    std::vector<const Edge*> active[2];
    std::vector<Contact> contacts;
    std::vector<char> pathMet;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// Hands the scratch room of an unusually large question back when the question ends; ordinary room stays.
struct ScratchLimit {
    Scratch& s;
    ~ScratchLimit() {
        constexpr std::size_t kKeptEdges = std::size_t(1) << 18;
        if (s.edges.capacity() > kKeptEdges || s.contacts.capacity() > kKeptEdges) {
            s.edges = std::vector<Edge>();
            s.active[0] = std::vector<const Edge*>();
            s.active[1] = std::vector<const Edge*>();
            s.contacts = std::vector<Contact>();
        }
    }
};

// Two edges can only meet inside both their boxes, so an edge of one list meets an edge of the other only where
// the boxes around the two lists meet. Keeps (in order) the edges that reach that place, and answers how many of
// them belong to the first list. Every pair that can meet is kept, so no answer changes; neighbours on the film
// whose boxes meet at a corner keep a handful of edges instead of half their outlines.
std::size_t keepWhereBothReach(std::vector<Edge>& edges, std::size_t countFirst) {
    if (countFirst == 0 || countFirst == edges.size()) {
        edges.clear();
        return 0;
    }
    Box first, second;
    for (std::size_t i = 0; i < edges.size(); ++i)
        (i < countFirst ? first : second).add(edges[i].minX, edges[i].maxX, edges[i].minY, edges[i].maxY);
    const Box both = first.meet(second);
    if (both.empty()) {
        edges.clear();
        return 0;
    }
    std::size_t kept = 0, keptFirst = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        if (e.maxX < both.minX || e.minX > both.maxX || e.maxY < both.minY || e.minY > both.maxY)
            continue;
        if (i < countFirst)
            ++keptFirst;
        edges[kept++] = e;
    }
    edges.resize(kept);
    return keptFirst;
}

// Calls meet(e, f) for every edge e of the first list and f of the second whose boxes meet (bounds included), until
// it answers true; answers whether one did.
template <class Meet>
bool anyPair(std::vector<Edge>& edges, std::size_t countFirst, std::vector<const Edge*> (&active)[2], Meet&& meet) {
    const std::size_t countSecond = edges.size() - countFirst;
    if (countFirst == 0 || countSecond == 0)
        return false;
    if (countFirst * countSecond <= 256) {
        for (std::size_t i = 0; i < countFirst; ++i)
            for (std::size_t j = countFirst; j < edges.size(); ++j) {
                const Edge& e = edges[i];
                const Edge& f = edges[j];
                if (f.minX <= e.maxX && e.minX <= f.maxX && f.minY <= e.maxY && e.minY <= f.maxY && meet(e, f))
                    return true;
            }
        return false;
    }
    // A sweep along x pairs each edge with the other list's edges whose x ranges reach it. Whether any pair answers
    // true does not depend on the order in which the pairs are tried.
    std::sort(edges.begin(), edges.end(), [](const Edge& e, const Edge& f) { return e.minX < f.minX; });
    active[0].clear();
    active[1].clear();
    for (const Edge& e : edges) {
        auto& other = active[e.fromFirst ? 1 : 0];
        std::size_t k = 0;
        while (k < other.size()) {
            const Edge* f = other[k];
            if (f->maxX < e.minX) { // passed for good: the sweep only moves right
                other[k] = other.back();
                other.pop_back();
                continue;
            }
            if (f->minY <= e.maxY && e.minY <= f->maxY && (e.fromFirst ? meet(e, *f) : meet(*f, e)))
                return true;
            ++k;
        }
        active[e.fromFirst ? 0 : 1].push_back(&e);
    }
    return false;
}

int sign(Wide v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Which side of the line through a and b the point p lies: > 0 to the left (turning from a→b towards +y), < 0 to
// the right, 0 on it.
int side(const CutPoint& a, const CutPoint& b, const CutPoint& p) {
    return sign(Wide(b.x - a.x) * Wide(p.y - a.y) - Wide(b.y - a.y) * Wide(p.x - a.x));
}

// p on the closed segment from a to b, given that it lies on its line.
bool withinSegment(const CutPoint& a, const CutPoint& b, const CutPoint& p) {
    return qMin(a.x, b.x) <= p.x && p.x <= qMax(a.x, b.x) && qMin(a.y, b.y) <= p.y && p.y <= qMax(a.y, b.y);
}

// A direction away from a point, in plotter units (any length).
struct Dir {
    Wide x, y;
};

Wide cross(const Dir& a, const Dir& b) {
    return a.x * b.y - a.y * b.x;
}

// Whether the point c + εd, for an ε as small as need be, lies inside t: inside one of its closed paths by the
// parity of the crossings of a ray from it towards +x. The point is nudged off the ray's line by a second,
// smaller step towards +y, so that a vertex on the line is never met. Exact: no crossing is computed, only signs.
bool insideNear(const Template& t, const CutPoint& c, const Dir& d) {
    const auto above = [&](const CutPoint& v) { return v.y > c.y || (v.y == c.y && d.y < 0); };
    for (const CutPath& cut : t.Cuts) {
        const auto& pts = cut.Points.vec();
        // Only a path that comes back to its start encloses anything.
        if (pts.size() < 4 || !pts.front().SameAs(pts.back()))
            continue;
        if (c.x > cut.Left + cut.Width || c.y < cut.Top || c.y > cut.Top + cut.Height)
            continue; // the ray meets none of its edges
        bool odd = false;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const CutPoint& a = pts[i];
            const CutPoint& b = pts[i + 1];
            if (above(a) == above(b) || (a.x < c.x && b.x < c.x))
                continue;
            // Where the edge meets the ray's line, against the point: the signs of the three orders of ε in turn.
            const Wide dx = b.x - a.x, dy = b.y - a.y;
            Wide at = Wide(a.x - c.x) * dy + dx * Wide(c.y - a.y);
            if (at == 0)
                at = dx * d.y - d.x * dy;
            if (at == 0)
                at = dx;
            if (sign(at) * sign(dy) > 0)
                odd = !odd;
        }
        if (odd)
            return true;
    }
    return false;
}

// At a point where the two templates' outlines meet: whether, right beside it, their insides share area or an
// outline of one runs into the inside of the other. The edges through the point divide the room around it into
// sectors; each sector, and each edge leaving the point, is tried once.
bool meetsAt(const Template& first, const Template& second, const CutPoint& c, const Contact* from, const Contact* to) {
    struct Ray {
        Dir d;
        int half; // 0 for angles in [0, π), 1 for [π, 2π)
        bool ofFirst, ofSecond;
    };
    std::vector<Ray> rays;
    const auto addRay = [&](const CutPoint& end, bool fromFirst) {
        const Dir d{Wide(end.x - c.x), Wide(end.y - c.y)};
        if (d.x == 0 && d.y == 0)
            return;
        rays.push_back({d, (d.y > 0 || (d.y == 0 && d.x > 0)) ? 0 : 1, fromFirst, !fromFirst});
    };
    for (const Contact* k = from; k != to; ++k) {
        const Edge& e = *k->edge;
        bool seen = false;
        for (const Contact* j = from; j != k && !seen; ++j)
            seen = j->edge->a == e.a;
        if (seen)
            continue;
        // An edge that runs through the point leaves it both ways.
        if (!e.a->SameAs(c))
            addRay(*e.a, e.fromFirst);
        if (!e.b->SameAs(c))
            addRay(*e.b, e.fromFirst);
    }
    if (rays.empty())
        return false;
    std::sort(rays.begin(), rays.end(),
              [](const Ray& r, const Ray& s) { return r.half != s.half ? r.half < s.half : cross(r.d, s.d) > 0; });
    // One entry per direction, noting whose edges leave that way.
    std::vector<Ray> dirs;
    for (const Ray& r : rays) {
        if (!dirs.empty() && dirs.back().half == r.half && cross(dirs.back().d, r.d) == 0) {
            dirs.back().ofFirst = dirs.back().ofFirst || r.ofFirst;
            dirs.back().ofSecond = dirs.back().ofSecond || r.ofSecond;
        } else {
            dirs.push_back(r);
        }
    }
    for (const Ray& r : dirs) {
        if (r.ofFirst && !r.ofSecond && insideNear(second, c, r.d))
            return true;
        if (r.ofSecond && !r.ofFirst && insideNear(first, c, r.d))
            return true;
    }
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        // A direction strictly inside the sector from this direction round to the next.
        const Dir& a = dirs[i].d;
        const Dir& b = dirs[(i + 1) % dirs.size()].d;
        Dir w{-a.x, -a.y}; // the one direction: the whole turn
        if (dirs.size() > 1) {
            const Wide turn = cross(a, b);
            if (turn > 0)
                w = {a.x + b.x, a.y + b.y};
            else if (turn == 0)
                w = {-a.y, a.x}; // a half turn
            else
                w = {-(a.x + b.x), -(a.y + b.y)};
        }
        if (insideNear(first, c, w) && insideNear(second, c, w))
            return true;
    }
    return false;
}

} // namespace

bool Template::Overlapping(const TemplateRef& t) const {
    if (!t)
        throw NilObjectException();
    if (boxesApart(*this, *t))
        return false;
    const CutPoint* mine = firstVertex(*this);
    const CutPoint* theirs = firstVertex(*t);
    if (!mine || !theirs)
        return false;
    // Outlines meet, and insides share area, only where the boxes of all their vertices meet.
    const Box myBox = wholeBox(*this), theirBox = wholeBox(*t);
    const Box region = myBox.meet(theirBox);
    if (region.empty())
        return false;
    Scratch& s = scratch();
    const ScratchLimit limit{s};
    std::vector<Edge>& edges = s.edges;
    edges.clear();
    regionEdges(*this, region, t->Left, t->Top, t->Left + t->Width, t->Top + t->Height, true, 0, edges);
    const std::size_t countFirst = edges.size();
    const auto myPaths = std::uint32_t(Cuts.size());
    regionEdges(*t, region, Left, Top, Left + Width, Top + Height, false, myPaths, edges);

    // Edges that cross; edges that meet without crossing are noted, with the paths they belong to.
    std::vector<Contact>& contacts = s.contacts;
    contacts.clear();
    s.pathMet.assign(myPaths + t->Cuts.size(), 0);
    const auto meet = [&](const Edge& e, const Edge& f) {
        const int f1 = side(*e.a, *e.b, *f.a), f2 = side(*e.a, *e.b, *f.b);
        if (f1 * f2 > 0)
            return false;
        const int e1 = side(*f.a, *f.b, *e.a), e2 = side(*f.a, *f.b, *e.b);
        if (e1 * e2 > 0)
            return false;
        if (f1 * f2 < 0 && e1 * e2 < 0)
            return true; // a crossing within both edges
        // Edges that only touch: those the first test pairs answer as it does.
        if (e.near && f.near && CutLine::Intersects(*e.a, *e.b, *f.a, *f.b))
            return true;
        bool touched = false;
        const auto note = [&](const CutPoint& p, int onLine, const CutPoint& a, const CutPoint& b) {
            if (onLine == 0 && withinSegment(a, b, p)) {
                contacts.push_back({p.x, p.y, &e});
                contacts.push_back({p.x, p.y, &f});
                touched = true;
            }
        };
        note(*f.a, f1, *e.a, *e.b);
        note(*f.b, f2, *e.a, *e.b);
        note(*e.a, e1, *f.a, *f.b);
        note(*e.b, e2, *f.a, *f.b);
        if (touched)
            s.pathMet[e.path] = s.pathMet[f.path] = 1;
        return false;
    };
    if (anyPair(edges, keepWhereBothReach(edges, countFirst), s.active, meet))
        return true;
    // No crossing: one may still lie wholly inside the other, by the first vertex of each.
    if (t->Contains(*mine))
        return true;
    if (Contains(*theirs))
        return true;

    // Where the outlines meet, the room right beside each meeting point tells whether the insides share area there
    // (copies on top of each other, one inside the other along an edge).
    std::sort(contacts.begin(), contacts.end(),
              [](const Contact& p, const Contact& q) { return p.x != q.x ? p.x < q.x : p.y < q.y; });
    for (std::size_t i = 0; i < contacts.size();) {
        std::size_t j = i;
        while (j < contacts.size() && contacts[j].x == contacts[i].x && contacts[j].y == contacts[i].y)
            ++j;
        if (meetsAt(*this, *t, CutPoint(contacts[i].x, contacts[i].y), &contacts[i], contacts.data() + j))
            return true;
        i = j;
    }
    // A path that meets no outline of the other template lies wholly inside it or wholly outside: one vertex tells.
    const auto insideOther = [&](const Template& owner, std::uint32_t firstPath, const Template& other,
                                 const Box& otherBox) {
        std::uint32_t path = firstPath;
        for (const CutPath& cut : owner.Cuts) {
            const bool met = s.pathMet[path++] != 0;
            if (met || cut.Points.size() < 2 || !otherBox.holds(boxOf(cut)))
                continue;
            if (insideNear(other, cut.Points[0], Dir{0, 0}))
                return true;
        }
        return false;
    };
    return insideOther(*this, 0, *t, theirBox) || insideOther(*t, myPaths, *this, myBox);
}

bool Template::OverlappingPoint(const TemplateRef& t, const QSize& canvas) const {
    if (!t)
        throw NilObjectException();
    if (boxesApart(*this, *t))
        return false;
    const double scale = PLTUtilities::DrawingScale;
    const double d = scale - 0.15;
    if (!(d > 0) || !std::isfinite(d))
        return false;
    if (t->Pic.isNull())
        t->Draw(scale);
    if (t->Pic.isNull())
        return false;
    // The scratch picture covers the canvas (1 to 32,767 pixels each way); only the part under t's picture
    // can be painted, so only that part is made, at the same whole-pixel placement.
    const QRect canvasRect(0, 0, qBound(1, canvas.width(), 32767), qBound(1, canvas.height(), 32767));
    const QPointF at(static_cast<double>(t->Left) / d, static_cast<double>(t->Top) / d);
    const QRectF picRect(at, t->Pic.deviceIndependentSize());
    const QRect area = picRect.toAlignedRect().intersected(canvasRect);
    if (area.isEmpty())
        return false;
    QImage scratch = PLTUtilities::NewPicture(area.width(), area.height());
    if (scratch.isNull())
        return false;
    {
        QPainter p(&scratch);
        p.translate(-area.x(), -area.y());
        p.drawImage(at, t->Pic);
    }
    const double density = scratch.devicePixelRatio();
    for (const CutPath& path : Cuts) {
        for (const CutPoint& v : path.Points) {
            const double px = std::round(static_cast<double>(v.x) / d);
            const double py = std::round(static_cast<double>(v.y) / d);
            // Outside the scratch picture counts as untouched.
            if (px < area.left() || px > area.right() || py < area.top() || py > area.bottom())
                continue;
            const int sx = static_cast<int>((px - area.x()) * density);
            const int sy = static_cast<int>((py - area.y()) * density);
            if (scratch.valid(sx, sy) && scratch.pixel(sx, sy) != 0)
                return true;
        }
    }
    return false;
}

bool Template::OverlapbyVectorPoint(const TemplateRef& t, const CutPoint& pt) const {
    if (!t)
        throw NilObjectException();
    struct Ranked {
        double d;
        qint64 x, y;
    };
    std::vector<Ranked> ranked;
    QStringList keys;
    for (const CutPath& path : t->Cuts) {
        for (const CutPoint& v : path.Points) {
            const double d = std::hypot(static_cast<double>(v.x - pt.x), static_cast<double>(v.y - pt.y));
            const QString dText = Text::str(d);
            keys.append(dText + u'|' + QString::number(v.x) + u'|' + QString::number(v.y));
            // Ranked by the key's fields read back as numbers, so distances tie as their text does.
            ranked.push_back({Text::val(dText), v.x, v.y});
        }
    }
    t->pD = std::move(keys);
    if (ranked.size() < 2)
        return false;
    const auto less = [](const Ranked& a, const Ranked& b) {
        if (a.d != b.d)
            return a.d < b.d;
        if (a.x != b.x)
            return a.x < b.x;
        return a.y < b.y;
    };
    std::partial_sort(ranked.begin(), ranked.begin() + 2, ranked.end(), less);
    const double cx = static_cast<double>(t->Left) + static_cast<double>(t->Width) / 2;
    const double cy = static_cast<double>(t->Top) + static_cast<double>(t->Height) / 2;
    const auto dist = [](double ax, double ay, double bx, double by) {
        return std::trunc(std::hypot(ax - bx, ay - by));
    };
    const double e0 = dist(cx, cy, static_cast<double>(pt.x), static_cast<double>(pt.y));
    const double e1 = dist(cx, cy, static_cast<double>(ranked[0].x), static_cast<double>(ranked[0].y));
    const double e2 = dist(cx, cy, static_cast<double>(ranked[1].x), static_cast<double>(ranked[1].y));
    return e0 < e1 && e0 < e2;
}
