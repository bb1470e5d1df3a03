#include "geometry/Template.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "geometry/DrawingScale.h"
#include "geometry/WindowSeam.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>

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
    const Edge* other;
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
    qint64 x, y; // differences of clamped coordinates, or sums of two: 34 bits at most
};

Wide cross(const Dir& a, const Dir& b) {
    return Wide(a.x) * b.y - Wide(a.y) * b.x;
}

Dir towards(const CutPoint& from, const CutPoint& to) {
    return {to.x - from.x, to.y - from.y};
}

// 0 for angles in [0, π) from +x, 1 for [π, 2π).
int halfOf(const Dir& d) {
    return (d.y > 0 || (d.y == 0 && d.x > 0)) ? 0 : 1;
}

bool sameWay(const Dir& a, const Dir& b) {
    return halfOf(a) == halfOf(b) && cross(a, b) == 0;
}

// Whether r lies further than w turning anticlockwise from `base` (base itself counts as the start of the turn).
bool furtherRound(const Dir& base, const Dir& r, const Dir& w) {
    const auto half = [&](const Dir& d) {
        const Wide c = cross(base, d);
        return (c > 0 || (c == 0 && Wide(base.x) * d.x + Wide(base.y) * d.y > 0)) ? 0 : 1;
    };
    const int hr = half(r), hw = half(w);
    return hr != hw ? hr > hw : cross(w, r) > 0;
}

// An edge leaving a meeting point.
struct Ray {
    Dir d;
    int half;
    bool ofFirst;
    std::uint32_t path;
};

// The rays that leave a meeting point one way: rays[from, to).
struct Way {
    Dir d;
    std::size_t from, to;
    bool ofFirst, ofSecond;
};

// A meeting point inside an edge, ordered along it.
struct Passing {
    std::uint32_t path;
    std::size_t edge; // the edge from vertex `edge` to the next
    Wide along;
    std::size_t point;
};

// What a walk along an outline of one template saw of the other template's inside at a meeting point: the parity
// of each of its paths just clockwise of `back`, the way the walk came (kept per edge at the point), and whether
// a path that does not pass through the point holds it.
struct Seen {
    bool set = false;
    bool othersHold = false;
    Dir back{0, 0};
};

// Room for the edges of one question, kept across questions: a drag asks thousands of them, and a vector freed
// after each would hand its memory back and forth to the system (the allocator trims the heap top it leaves).
struct Scratch {
    std::vector<Edge> edges;
    std::array<std::vector<const Edge*>, 2> active;
    std::vector<Contact> contacts;
    std::vector<char> pathMet;
    // Vertices at meeting points with nothing to decide (see dropSharedTurns), and how many per receiver's path.
    std::vector<std::pair<std::uint32_t, const CutPoint*>> passedBy;
    std::vector<std::uint32_t> turns;
    // Edges of the two templates that lie along each other, both ways round.
    std::vector<std::pair<const Edge*, const Edge*>> along;
    // Where the outlines meet (sorted), and every edge through each point: pointEdges[pointStart[k], pointStart[k+1]).
    std::vector<CutPoint> points;
    std::vector<std::size_t> pointStart;
    std::vector<const Edge*> pointEdges;
    std::vector<char> edgeParity; // beside pointEdges: the parity a walk saw of the edge's path
    std::vector<Seen> seen;       // two per point: the receiver's inside, then the other template's
    std::vector<Passing> passings;
    // The meeting point at each vertex of the paths that meet the other template (vertexStart per path).
    std::vector<std::size_t> vertexStart, vertexPoint;
    // Per path of both templates.
    std::vector<char> closed, parity;
    std::vector<std::uint32_t> stamp;
    std::uint32_t token = 0;
    std::vector<Ray> rays;
    std::vector<Way> ways;
    std::array<std::vector<char>, 2> inside;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// Hands the scratch room of an unusually large question back when the question ends; ordinary room stays.
struct ScratchLimit {
    Scratch& s;
    ~ScratchLimit() {
        constexpr std::size_t kKept = std::size_t(1) << 18;
        if (s.edges.capacity() > kKept || s.contacts.capacity() > kKept || s.passedBy.capacity() > kKept ||
            s.pointEdges.capacity() > kKept || s.closed.capacity() > kKept || s.vertexPoint.capacity() > kKept)
            s = Scratch();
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
bool anyPair(std::vector<Edge>& edges, std::size_t countFirst, std::array<std::vector<const Edge*>, 2>& active,
             Meet&& meet) {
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

bool isClosed(const CutPath& cut) {
    const auto& pts = cut.Points.vec();
    return pts.size() >= 4 && pts.front().SameAs(pts.back());
}

// Whether the point c + εd, for an ε as small as need be, lies inside the closed path, by the parity of the
// crossings of a ray from it towards +x. The point is nudged off the ray's line by a second, smaller step towards
// +y, so that a vertex on the line is never met. Exact: no crossing is computed, only signs.
bool oddNear(const CutPath& cut, const CutPoint& c, const Dir& d) {
    if (c.x > cut.Left + cut.Width || c.y < cut.Top || c.y > cut.Top + cut.Height)
        return false; // the ray meets none of its edges
    const auto above = [&](const CutPoint& v) { return v.y > c.y || (v.y == c.y && d.y < 0); };
    const auto& pts = cut.Points.vec();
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
    return odd;
}

// Inside one of t's closed paths, by the parity of each (only a path that comes back to its start encloses).
bool insideNear(const Template& t, const CutPoint& c, const Dir& d) {
    for (const CutPath& cut : t.Cuts)
        if (isClosed(cut) && oddNear(cut, c, d))
            return true;
    return false;
}

bool onOutline(const Template& t, const CutPoint& p) {
    for (const CutPath& cut : t.Cuts) {
        const auto& pts = cut.Points.vec();
        if (pts.size() == 1 && pts[0].SameAs(p))
            return true;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            if (side(pts[i], pts[i + 1], p) == 0 && withinSegment(pts[i], pts[i + 1], p))
                return true;
    }
    return false;
}

// The paths of both templates by one number: the receiver's first.
struct BothPaths {
    const Template& first;
    const Template& second;
    std::uint32_t firstCount;

    const CutPath& operator[](std::uint32_t p) const {
        return p < firstCount ? first.Cuts[p] : second.Cuts[p - firstCount];
    }
    std::uint32_t count() const { return firstCount + std::uint32_t(second.Cuts.size()); }
};

constexpr std::size_t kNoPoint = std::size_t(-1);
constexpr std::size_t kPassedBy = kNoPoint - 1; // on the other's outline, with nothing to decide or pass there

// Whether x and y are the two edges of one path on either side of its vertex at c.
bool turnAt(const BothPaths& paths, const Edge* x, const Edge* y, const CutPoint& c) {
    if (x->path != y->path)
        return false;
    if (x->b == y->a)
        return x->b->SameAs(c);
    if (y->b == x->a)
        return y->b->SameAs(c);
    const CutPath& cut = paths[x->path];
    if (!isClosed(cut))
        return false;
    const auto& v = cut.Points.vec();
    const CutPoint* first = v.data();
    const CutPoint* last = first + v.size() - 1;
    return ((x->a == first && y->b == last) || (y->a == first && x->b == last)) && first->SameAs(c);
}

// The end of e away from c.
const CutPoint& farEnd(const Edge* e, const CutPoint& c) {
    return e->a->SameAs(c) ? *e->b : *e->a;
}

// Whether the contacts[from, to) at one point show both templates turning there along the same two edges and
// nothing else through it. Nothing then leaves the point but the two shared edges: the room on each side of it is
// the room along each edge, so the next meeting point along an edge decides it (each side of the edge is a sector
// there), and a walk passes nothing there. Notes the vertex of each edge at the point.
bool sharedTurn(const BothPaths& paths, const Scratch& s, std::size_t from, std::size_t to,
                std::array<const Edge*, 4>& turn) {
    const CutPoint c(s.contacts[from].x, s.contacts[from].y);
    std::size_t mine = 0, theirs = 0;
    const auto add = [](const Edge* e, std::size_t& count, const Edge** two) {
        if (count > 0 && two[0] == e)
            return true;
        if (count > 1 && two[1] == e)
            return true;
        if (count == 2)
            return false;
        two[count++] = e;
        return true;
    };
    for (std::size_t i = from; i < to; ++i)
        if (!add(s.contacts[i].edge, mine, turn.data()) || !add(s.contacts[i].other, theirs, turn.data() + 2))
            return false;
    if (mine != 2 || theirs != 2 || !turnAt(paths, turn[0], turn[1], c) || !turnAt(paths, turn[2], turn[3], c))
        return false;
    const CutPoint &p = farEnd(turn[0], c), &q = farEnd(turn[1], c);
    const CutPoint &r = farEnd(turn[2], c), &u = farEnd(turn[3], c);
    if (p.SameAs(c) || q.SameAs(c) || p.SameAs(q))
        return false;
    return (p.SameAs(r) && q.SameAs(u)) || (p.SameAs(u) && q.SameAs(r));
}

// Sorts the contacts by point (x, then y). The sweep notes them nearly in order of x, a few places out at most
// where outlines run along each other: moving each back into place costs less than sorting, unless they are far
// out of order.
void sortByPoint(std::vector<Contact>& v) {
    const auto less = [](const Contact& p, const Contact& q) { return p.x != q.x ? p.x < q.x : p.y < q.y; };
    std::size_t budget = 8 * v.size();
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (!less(v[i], v[i - 1]))
            continue;
        const Contact c = v[i];
        std::size_t j = i;
        for (; j > 0 && less(c, v[j - 1]) && budget > 0; --j, --budget)
            v[j] = v[j - 1];
        v[j] = c;
        if (budget == 0) {
            std::sort(v.begin(), v.end(), less);
            return;
        }
    }
}

// Sorts the contacts by point and drops the points where both templates turn along the same two edges (see
// sharedTurn), noting their vertices in s.passedBy. A closed path all of whose vertices are such points keeps one
// of them: the whole outline is shared, and one point decides it.
void dropSharedTurns(const BothPaths& paths, Scratch& s) {
    auto& contacts = s.contacts;
    sortByPoint(contacts);
    s.passedBy.clear();
    s.turns.assign(paths.firstCount, 0);
    std::array<const Edge*, 4> turn{};
    std::size_t kept = 0;
    for (std::size_t i = 0; i < contacts.size();) {
        std::size_t j = i + 1;
        while (j < contacts.size() && contacts[j].x == contacts[i].x && contacts[j].y == contacts[i].y)
            ++j;
        if (j - i <= 4 && sharedTurn(paths, s, i, j, turn)) {
            const CutPoint c(contacts[i].x, contacts[i].y);
            for (const Edge* e : turn)
                s.passedBy.emplace_back(e->path, e->a->SameAs(c) ? e->a : e->b);
            const std::uint32_t path = turn[0]->path;
            const bool whole = ++s.turns[path] + 1 == paths[path].Points.size();
            if (!whole) {
                i = j;
                continue;
            }
        }
        for (; i < j; ++i)
            contacts[kept++] = contacts[i];
    }
    contacts.resize(kept);
}

// Every point where the outlines meet, each with every edge of either template through it: those noted there,
// and those that run through it along a noted one (noted only where one of the two ends). The contacts are sorted.
void indexPoints(Scratch& s) {
    auto& contacts = s.contacts;
    bool alongSorted = false; // wanted only where an edge runs through a meeting point
    s.points.clear();
    s.pointStart.clear();
    s.pointEdges.clear();
    for (std::size_t i = 0; i < contacts.size();) {
        std::size_t j = i;
        const CutPoint c(contacts[i].x, contacts[i].y);
        const std::size_t begin = s.pointEdges.size();
        for (; j < contacts.size() && contacts[j].x == c.x && contacts[j].y == c.y; ++j) {
            s.pointEdges.push_back(contacts[j].edge);
            s.pointEdges.push_back(contacts[j].other);
        }
        const auto distinct = [&] {
            std::sort(s.pointEdges.begin() + std::ptrdiff_t(begin), s.pointEdges.end(), std::less<const Edge*>());
            s.pointEdges.erase(std::unique(s.pointEdges.begin() + std::ptrdiff_t(begin), s.pointEdges.end()),
                               s.pointEdges.end());
        };
        distinct();
        // Only an edge that runs through the point (not one that ends there) can have an unnoted one along it.
        const std::size_t noted = s.pointEdges.size();
        for (std::size_t k = begin; k < noted && !s.along.empty(); ++k) {
            const Edge* g = s.pointEdges[k];
            if (g->a->SameAs(c) || g->b->SameAs(c))
                continue;
            if (!alongSorted) {
                std::sort(s.along.begin(), s.along.end(),
                          [](const auto& p, const auto& q) { return std::less<const Edge*>()(p.first, q.first); });
                alongSorted = true;
            }
            auto it = std::lower_bound(s.along.begin(), s.along.end(), g, [](const auto& p, const Edge* e) {
                return std::less<const Edge*>()(p.first, e);
            });
            for (; it != s.along.end() && it->first == g; ++it)
                if (withinSegment(*it->second->a, *it->second->b, c))
                    s.pointEdges.push_back(it->second);
        }
        if (s.pointEdges.size() > noted)
            distinct();
        s.points.push_back(c);
        s.pointStart.push_back(begin);
        i = j;
    }
    s.pointStart.push_back(s.pointEdges.size());
}

// Walks one path of one template that meets the other, keeping the parity of each of the other template's paths
// just left of the walk: it changes only where an edge of the other leaves a meeting point on the walk's left,
// since no edges cross. Notes at each meeting point what it saw, so that each point is decided from the edges
// through it alone.
void walk(const BothPaths& paths, std::uint32_t path, Scratch& s) {
    const auto& v = paths[path].Points.vec();
    const bool walkerFirst = path < paths.firstCount;
    const std::uint32_t from = walkerFirst ? paths.firstCount : 0, to = walkerFirst ? paths.count() : paths.firstCount;
    const int which = walkerFirst ? 1 : 0; // the template whose inside the walk follows
    const bool closed = s.closed[path] != 0;
    const std::size_t n = closed ? v.size() - 1 : v.size(); // a closed path's last vertex is its first
    std::size_t start = 0;
    const std::size_t* pointAt = s.vertexPoint.data() + s.vertexStart[path];
    while (start < n && pointAt[start] != kNoPoint)
        ++start;
    if (start == n)
        return; // every vertex meets the other template: its points are decided without a walk
    // The start lies on none of the other template's outlines: its paths' parities there hold all round it.
    int odd = 0;
    for (std::uint32_t q = from; q < to; ++q) {
        s.parity[q] = s.closed[q] != 0 && oddNear(paths[q], v[start], Dir{0, 0}) ? 1 : 0;
        odd += s.parity[q];
    }
    const std::vector<char> atStart(s.parity.begin() + from, s.parity.begin() + to);
    const int oddAtStart = odd;

    const auto note = [&](std::size_t k, const Dir& back) {
        Seen& seen = s.seen[2 * k + std::size_t(which)];
        if (seen.set)
            return;
        seen.set = true;
        seen.back = back;
        ++s.token;
        int localOdd = 0;
        for (std::size_t i = s.pointStart[k]; i < s.pointStart[k + 1]; ++i) {
            const Edge* e = s.pointEdges[i];
            if (e->fromFirst == walkerFirst)
                continue;
            s.edgeParity[i] = s.parity[e->path];
            if (s.stamp[e->path] != s.token) {
                s.stamp[e->path] = s.token;
                localOdd += s.parity[e->path];
            }
        }
        seen.othersHold = odd > localOdd;
    };
    // Passes the other template's closed edges leaving point k for which `crossed` holds.
    const auto pass = [&](std::size_t k, auto&& crossed) {
        const CutPoint& c = s.points[k];
        for (std::size_t i = s.pointStart[k]; i < s.pointStart[k + 1]; ++i) {
            const Edge* e = s.pointEdges[i];
            if (e->fromFirst == walkerFirst || s.closed[e->path] == 0)
                continue;
            for (const CutPoint* end : {e->a, e->b})
                if (!end->SameAs(c) && crossed(towards(c, *end))) {
                    s.parity[e->path] ^= 1;
                    odd += s.parity[e->path] != 0 ? 1 : -1;
                }
        }
    };
    const auto run = [&](std::size_t steps, bool forward) {
        const auto vertex = [&](std::size_t j) { // j <= n: no division needed round a closed path
            if (!forward)
                return start - j;
            const std::size_t at = start + j;
            return closed && at >= n ? at - n : at;
        };
        for (std::size_t j = 1; j <= steps; ++j) {
            const std::size_t ia = vertex(j - 1), ib = vertex(j);
            const CutPoint& a = v[ia];
            const CutPoint& b = v[ib];
            if (a.SameAs(b))
                continue;
            const Dir u = towards(a, b), back{-u.x, -u.y};
            // The points met inside this edge, in the order of the walk: the other's edges that leave them on the
            // left are passed.
            const std::size_t edge = forward ? ia : ib;
            const auto lo = std::lower_bound(s.passings.begin(), s.passings.end(), std::make_pair(path, edge),
                                             [](const Passing& p, const std::pair<std::uint32_t, std::size_t>& key) {
                                                 return p.path != key.first ? p.path < key.first : p.edge < key.second;
                                             });
            auto hi = lo;
            while (hi != s.passings.end() && hi->path == path && hi->edge == edge)
                ++hi;
            const auto passInside = [&](const Passing& p) {
                note(p.point, back);
                pass(p.point, [&](const Dir& r) { return cross(u, r) > 0; });
            };
            if (forward)
                std::for_each(lo, hi, passInside);
            else
                std::for_each(std::make_reverse_iterator(hi), std::make_reverse_iterator(lo), passInside);
            const std::size_t k = pointAt[ib];
            if (k >= kPassedBy)
                continue;
            note(k, back);
            // Round the point on the left, from the way in to the way out: the other's edges strictly between.
            for (std::size_t l = j + 1; l <= steps; ++l) {
                const CutPoint& next = v[vertex(l)];
                if (next.SameAs(b))
                    continue;
                const Dir out = towards(b, next);
                const bool back_again = sameWay(out, back);
                pass(k, [&](const Dir& r) { return !sameWay(r, back) && (back_again || furtherRound(back, r, out)); });
                break;
            }
        }
    };
    if (closed) {
        run(n, true);
    } else {
        run(n - 1 - start, true);
        std::copy(atStart.begin(), atStart.end(), s.parity.begin() + from);
        odd = oddAtStart;
        run(start, false);
    }
}

// At point k where the outlines meet: whether, right beside it, their insides share area or an outline of one
// runs into the inside of the other. The edges through the point divide the room around it into sectors; each
// sector, and each way an edge leaves the point, is tried once.
bool sharedAt(const BothPaths& paths, std::size_t k, Scratch& s) {
    const CutPoint& c = s.points[k];
    auto& rays = s.rays;
    rays.clear();
    for (std::size_t i = s.pointStart[k]; i < s.pointStart[k + 1]; ++i) {
        const Edge* e = s.pointEdges[i];
        for (const CutPoint* end : {e->a, e->b})
            if (!end->SameAs(c)) {
                const Dir d = towards(c, *end);
                rays.push_back({d, halfOf(d), e->fromFirst, e->path});
            }
    }
    if (rays.empty())
        return false;
    std::sort(rays.begin(), rays.end(),
              [](const Ray& r, const Ray& q) { return r.half != q.half ? r.half < q.half : cross(r.d, q.d) > 0; });
    auto& ways = s.ways;
    ways.clear();
    for (std::size_t i = 0; i < rays.size(); ++i) {
        const Ray& r = rays[i];
        if (!ways.empty() && sameWay(ways.back().d, r.d)) {
            ways.back().to = i + 1;
            ways.back().ofFirst = ways.back().ofFirst || r.ofFirst;
            ways.back().ofSecond = ways.back().ofSecond || !r.ofFirst;
        } else {
            ways.push_back({r.d, i, i + 1, r.ofFirst, !r.ofFirst});
        }
    }
    const std::size_t m = ways.size();
    // A direction strictly inside sector i, from way i round to the next.
    const auto within = [&](std::size_t i) {
        const Dir& a = ways[i].d;
        const Dir& b = ways[(i + 1) % m].d;
        if (m == 1)
            return Dir{-a.x, -a.y}; // the whole turn
        const Wide turn = cross(a, b);
        if (turn > 0)
            return Dir{a.x + b.x, a.y + b.y};
        if (turn == 0)
            return Dir{-a.y, a.x}; // a half turn
        return Dir{-(a.x + b.x), -(a.y + b.y)};
    };
    for (int which = 0; which < 2; ++which) {
        const bool ofFirst = which == 0;
        const std::uint32_t from = ofFirst ? 0 : paths.firstCount, to = ofFirst ? paths.firstCount : paths.count();
        const Seen& seen = s.seen[2 * k + std::size_t(which)];
        std::size_t ref = m;
        if (seen.set)
            for (std::size_t i = 0; i < m && ref == m; ++i)
                if (sameWay(ways[i].d, seen.back))
                    ref = (i + m - 1) % m; // just clockwise of the way the walk came
        ++s.token;
        int localOdd = 0;
        bool othersHold = false;
        for (std::size_t i = s.pointStart[k]; i < s.pointStart[k + 1]; ++i) {
            const Edge* e = s.pointEdges[i];
            if (e->fromFirst != ofFirst || s.stamp[e->path] == s.token)
                continue;
            s.stamp[e->path] = s.token;
            s.parity[e->path] = ref < m ? s.edgeParity[i] : char(0);
            localOdd += s.parity[e->path];
        }
        if (ref < m) {
            othersHold = seen.othersHold;
        } else {
            // No walk came by (every vertex of the paths through here meets the other template): ask the paths.
            ref = 0;
            const Dir w = within(0);
            for (std::uint32_t q = from; q < to; ++q) {
                if (s.closed[q] == 0)
                    continue;
                const bool odd = oddNear(paths[q], c, w);
                if (s.stamp[q] == s.token) {
                    s.parity[q] = odd ? 1 : 0;
                    localOdd += s.parity[q];
                } else {
                    othersHold = othersHold || odd;
                }
            }
        }
        auto& inside = s.inside[which];
        inside.assign(m, 0);
        for (std::size_t step = 0; step < m; ++step) {
            const std::size_t i = (ref + step) % m;
            inside[i] = othersHold || localOdd > 0 ? 1 : 0;
            const Way& next = ways[(i + 1) % m];
            for (std::size_t r = next.from; r < next.to; ++r)
                if (rays[r].ofFirst == ofFirst && s.closed[rays[r].path] != 0) {
                    s.parity[rays[r].path] ^= 1;
                    localOdd += s.parity[rays[r].path] != 0 ? 1 : -1;
                }
        }
    }
    for (std::size_t i = 0; i < m; ++i) {
        // Sector i starts at way i; a way that only one template takes has the other's inside of the sector.
        if (ways[i].ofFirst && !ways[i].ofSecond && s.inside[1][i] != 0)
            return true;
        if (ways[i].ofSecond && !ways[i].ofFirst && s.inside[0][i] != 0)
            return true;
        if (s.inside[0][i] != 0 && s.inside[1][i] != 0)
            return true;
    }
    return false;
}

// Where the outlines meet without crossing, the room right beside each meeting point tells whether the insides
// share area there (copies on top of each other, one inside the other along an edge).
bool sharedWhereTheyMeet(const BothPaths& paths, Scratch& s) {
    dropSharedTurns(paths, s);
    if (s.contacts.empty())
        return false;
    indexPoints(s);
    const std::uint32_t count = paths.count();
    s.closed.assign(count, 0);
    for (std::uint32_t p = 0; p < count; ++p)
        s.closed[p] = isClosed(paths[p]) ? 1 : 0;
    s.parity.assign(count, 0);
    s.stamp.assign(count, 0);
    s.token = 0;
    s.seen.assign(2 * s.points.size(), Seen{});
    s.edgeParity.assign(s.pointEdges.size(), 0);
    s.passings.clear();
    for (std::size_t k = 0; k < s.points.size(); ++k) {
        const CutPoint& c = s.points[k];
        for (std::size_t i = s.pointStart[k]; i < s.pointStart[k + 1]; ++i) {
            const Edge* e = s.pointEdges[i];
            if (e->a->SameAs(c) || e->b->SameAs(c))
                continue;
            const Dir along = towards(*e->a, *e->b), to = towards(*e->a, c);
            s.passings.push_back({e->path, std::size_t(e->a - paths[e->path].Points.vec().data()),
                                  Wide(along.x) * to.x + Wide(along.y) * to.y, k});
        }
    }
    s.vertexStart.assign(count, 0);
    std::size_t vertices = 0;
    for (std::uint32_t p = 0; p < count; ++p) {
        s.vertexStart[p] = vertices;
        if (s.pathMet[p] != 0)
            vertices += paths[p].Points.size();
    }
    s.vertexPoint.assign(vertices, kNoPoint);
    for (std::size_t k = 0; k < s.points.size(); ++k) {
        const CutPoint& c = s.points[k];
        for (std::size_t i = s.pointStart[k]; i < s.pointStart[k + 1]; ++i) {
            const Edge* e = s.pointEdges[i];
            const auto& v = paths[e->path].Points.vec();
            const std::size_t at = std::size_t(e->a - v.data()), first = s.vertexStart[e->path];
            if (e->a->SameAs(c))
                s.vertexPoint[first + at] = k;
            if (e->b->SameAs(c))
                s.vertexPoint[first + at + 1] = k;
            if (s.closed[e->path] != 0 && (at == 0 || at + 2 == v.size())) // the first vertex is the last too
                s.vertexPoint[first] = s.vertexPoint[first + v.size() - 1] =
                    std::min(s.vertexPoint[first], s.vertexPoint[first + v.size() - 1]);
        }
    }
    for (const auto& [path, vertex] : s.passedBy) {
        std::size_t& at = s.vertexPoint[s.vertexStart[path] + std::size_t(vertex - paths[path].Points.vec().data())];
        if (at == kNoPoint)
            at = kPassedBy;
    }
    std::sort(s.passings.begin(), s.passings.end(), [](const Passing& p, const Passing& q) {
        if (p.path != q.path)
            return p.path < q.path;
        return p.edge != q.edge ? p.edge < q.edge : p.along < q.along;
    });
    for (std::uint32_t p = 0; p < count; ++p)
        if (s.pathMet[p] != 0)
            walk(paths, p, s);
    for (std::size_t k = 0; k < s.points.size(); ++k)
        if (sharedAt(paths, k, s))
            return true;
    return false;
}

} // namespace

bool Template::Overlapping(const TemplateRef& t) const {
    if (!t)
        throw NilObjectException();
    const CutPoint* mine = firstVertex(*this);
    const CutPoint* theirs = firstVertex(*t);
    if (!mine || !theirs)
        return false;
    // Outlines meet, and insides share area, only where the boxes of all their paths meet. The template's own box
    // is one path's: another path may reach out of it.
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
    s.along.clear();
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
        // Edges along one line (or a point) are parallel, which the first test never answers.
        const bool parallel = (f1 == 0 && f2 == 0) || (e1 == 0 && e2 == 0);
        if (!parallel && e.near && f.near && CutLine::Intersects(*e.a, *e.b, *f.a, *f.b))
            return true;
        bool touched = false;
        const CutPoint* noted[4];
        int count = 0;
        const auto note = [&](const CutPoint& p, int onLine, const CutPoint& a, const CutPoint& b) {
            if (onLine != 0 || !withinSegment(a, b, p))
                return;
            for (int i = 0; i < count; ++i)
                if (noted[i]->SameAs(p))
                    return; // the same point, seen from the other edge
            noted[count++] = &p;
            contacts.push_back({p.x, p.y, &e, &f});
            touched = true;
        };
        note(*f.a, f1, *e.a, *e.b);
        note(*f.b, f2, *e.a, *e.b);
        note(*e.a, e1, *f.a, *f.b);
        note(*e.b, e2, *f.a, *f.b);
        if (touched) {
            s.pathMet[e.path] = s.pathMet[f.path] = 1;
            if (f1 == 0 && f2 == 0 && e1 == 0 && e2 == 0) {
                s.along.emplace_back(&e, &f);
                s.along.emplace_back(&f, &e);
            }
        }
        return false;
    };
    if (anyPair(edges, keepWhereBothReach(edges, countFirst), s.active, meet))
        return true;
    // No crossing: one may still lie wholly inside the other, by the first vertex of each. A vertex on the other's
    // outline touches it, and keeps the point test's answer.
    const auto holds = [](const Template& owner, const CutPoint& p) {
        return onOutline(owner, p) ? owner.Contains(p) : insideNear(owner, p, Dir{0, 0});
    };
    if (holds(*t, *mine) || holds(*this, *theirs))
        return true;
    if (sharedWhereTheyMeet(BothPaths{*this, *t, myPaths}, s))
        return true;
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
