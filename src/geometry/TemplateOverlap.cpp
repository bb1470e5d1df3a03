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
#include <numeric>
#include <tuple>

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

constexpr std::uint32_t kNoLine = std::uint32_t(-1);
constexpr char kOdd = 1, kFoundAlong = 2;

struct Edge {
    const CutPoint* a;
    const CutPoint* b;
    qint64 minX, maxX, minY, maxY;
    std::uint32_t path; // the receiver's paths first, then the other template's
    std::uint32_t line; // the numbered line it runs along (see Scratch::lines), or kNoLine
    bool fromFirst;     // belongs to the receiver
    bool near;          // among the edges the first test pairs: an end point's x or y within the other template's box
};

// Where an outline of one template meets an outline of the other without crossing it: one end of an edge lies on
// the other edge. Each meeting edge is noted at the point (once or more).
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
            out.push_back({&a, &b, minX, maxX, minY, maxY, path, kNoLine, fromFirst, near(a) || near(b)});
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

// Edges leaving a meeting point, of one path and one template, along one vector: an odd number of them or an even.
struct Ray {
    Dir d;
    int half;
    bool ofFirst;
    std::uint32_t path;
    bool odd;
};

// The rays that leave a meeting point one way: rays[from, to).
struct Way {
    Dir d;
    std::size_t from, to;
    bool ofFirst, ofSecond;
};

// What a walk along an outline of one template saw of the other template's inside at a meeting point: the parity
// of each of its paths just clockwise of `back`, the way the walk came (kept per edge at the point), and whether
// a path that does not pass through the point holds it.
struct Seen {
    bool set = false;
    bool othersHold = false;
    Dir back{0, 0};
};

// The edges of one template that the sweep along x has reached and not yet passed: those along a numbered line kept
// by line, so that an edge passes over the other template's edges along its own line (decided along the line, not
// pair by pair) without looking at them.
struct Active {
    std::vector<const Edge*> loose;               // on no numbered line
    std::vector<std::vector<const Edge*>> byLine; // by numbered line
    std::vector<std::uint32_t> lines;             // the lines whose list is not empty

    void clear(std::size_t lineCount) {
        loose.clear();
        for (const std::uint32_t l : lines)
            byLine[l].clear();
        lines.clear();
        if (byLine.size() < lineCount)
            byLine.resize(lineCount);
    }
    void add(const Edge* e) {
        if (e->line == kNoLine) {
            loose.push_back(e);
            return;
        }
        auto& list = byLine[e->line];
        if (list.empty())
            lines.push_back(e->line);
        list.push_back(e);
    }
};

// The line that the edges[from, to) run along: dy * x - dx * y == offset, with (dx, dy) in lowest terms and
// pointing right (or up, for an upright line).
struct LineKey {
    qint64 dx, dy;
    Wide offset;
    std::uint32_t from, to;
};

// An end of the edge s.lineEdges[edge] along a numbered line, at `at` along it (x, or y on an upright line).
struct LineEnd {
    qint64 at;
    std::uint32_t edge;
    bool start; // the end nearer the line's start
};

// A meeting point on a numbered line, `at` along it, that edges along the line may run through.
struct LineMark {
    std::uint32_t line;
    qint64 at;
    std::size_t point;
};

// An edge along a numbered line, linked into the lists of the edges that run through the place at hand: of its
// template, and of its path (s.lineEdges numbers them).
struct LineLinks {
    std::uint32_t prevOfSide, nextOfSide, prevOfPath, nextOfPath;
};

// A ray of a closed path of one template leaving a meeting point, for the walks along the other template.
struct PassRay {
    Dir d;
    int half;
    std::uint32_t path;
};

// Room for the edges of one question, kept across questions: a drag asks thousands of them, and a vector freed
// after each would hand its memory back and forth to the system (the allocator trims the heap top it leaves).
struct Scratch {
    std::vector<Edge> edges;
    std::vector<std::uint32_t> stillEdges; // edges of no length, by path and place
    std::vector<char> dropEdge;
    std::array<Active, 2> active;
    std::vector<Contact> contacts;
    std::vector<std::size_t> lastContact; // per edge: its latest contact, so that a point is not noted again at once
    std::vector<std::uint32_t> endLine;   // per end of an edge: the numbered line noted there last
    // Where each run of contacts starts: the edge test's, then one run per numbered line (when the edges along them are
    // met along their line). Each run comes nearly sorted by point.
    std::vector<std::size_t> contactRuns;
    std::vector<char> pathMet;
    // Pairs of edges (of positive length) of the two templates that lie along each other, as the edge test met
    // them, and the union-find that joins them into stretches.
    std::vector<std::pair<const Edge*, const Edge*>> along;
    std::vector<std::uint32_t> alongOf; // per edge: how many of the other template's lie along it
    std::vector<std::uint32_t> lineUp;
    // The numbered lines (Edge::line): every line more than one edge runs along (markLines), or the stretches the
    // pairs in `along` form (linesOfAlongPairs); the way each runs (measured along x unless it is upright), and its
    // edges, by line and template, placed when wanted (placeLineEdges): lineEdges[lineFrom[2 * line + side],
    // lineFrom[2 * line + side + 1]).
    std::uint32_t lines = 0;
    bool linesKnown = false; // the stretches are numbered when a meeting point first wants them
    std::vector<LineKey> lineKeys;
    std::vector<Dir> lineDir;
    std::vector<const Edge*> lineEdges;
    std::vector<std::size_t> lineFrom, lineNext;
    bool linePlaced = false;
    // The ends of each line's edges by place along it: lineEnds[lineEndFrom[line], lineEndFrom[line + 1]).
    std::vector<LineEnd> lineEnds;
    std::vector<std::size_t> lineEndFrom;
    bool lineEndsSorted = false;
    std::array<std::vector<const Edge*>, 2> lineActive;
    std::array<std::vector<std::pair<qint64, qint64>>, 2> lineCover;
    // The meeting points on each line, and what runs through them (see throughAlongLines).
    std::vector<LineMark> lineMarks;
    std::vector<std::size_t> lineMarked;                     // per line: the point that last marked it
    std::vector<std::size_t> linesAtPoint;                   // per point: how many lines are marked there
    std::vector<std::pair<std::uint32_t, int>> pathsLeaving; // per path: the parity of its rays to either side
    // The points on each line where a walk along it passes a closed path of the other template, by line and the
    // walker's template (group 2 * line + side) and place along the line: acrossPoints[acrossFrom[group],
    // acrossFrom[group + 1]).
    struct Across {
        std::uint32_t group;
        qint64 at;
        std::size_t point;
    };
    std::vector<Across> acrossPoints;
    std::vector<std::size_t> acrossFrom;
    std::vector<std::uint32_t> edgeLine; // per edge of a path that meets the other template (as vertexStart numbers)
    std::vector<LineLinks> lineLinks;
    std::vector<std::uint32_t> pathHead, oddAt, oddPaths;
    struct Added {
        std::size_t point;
        const Edge* edge;
        char flags;
    };
    std::vector<Added> pointAdded;
    std::vector<const Edge*> pointEdgesNext;
    std::vector<char> pointFlagsNext;
    std::vector<std::size_t> edgeStamp;
    // Vertices at meeting points with nothing to decide (see dropSharedTurns), and how many per receiver's path.
    std::vector<std::pair<std::uint32_t, const CutPoint*>> passedBy;
    std::vector<std::uint32_t> turns;
    // Where the outlines meet (sorted), and every edge through each point: pointEdges[pointStart[k], pointStart[k+1]),
    // where edges along a numbered line that run through the point may stand for others (see throughAlongLines):
    // pointFlags beside them say whether an edge counts for the parity of its path (kOdd), and whether a walk along it
    // finds the point on the line's list instead of inside the edge (kFoundAlong).
    std::vector<CutPoint> points;
    std::vector<std::size_t> pointStart;
    std::vector<const Edge*> pointEdges;
    std::vector<char> pointFlags;
    std::vector<char> edgeParity; // beside pointEdges: the parity a walk saw of the edge's path
    std::vector<Seen> seen;       // two per point: the receiver's inside, then the other template's
    // Two per point (for walks along the receiver, then along the other template): the rays a walk may pass there,
    // passRays[passFrom[i], passTo[i]), made at the first pass (kNoPoint until then).
    std::vector<PassRay> passRays;
    std::vector<std::size_t> passFrom, passTo;
    // The meeting points inside each edge, along it: those inside the edge from vertex v (numbered as vertexStart
    // numbers them) are passings[passingFrom[v], passingFrom[v + 1]).
    std::vector<std::size_t> passings;
    std::vector<std::size_t> passingFrom, passingNext;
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
            s.pointEdges.capacity() > kKept || s.closed.capacity() > kKept || s.vertexPoint.capacity() > kKept ||
            s.lineEnds.capacity() > kKept || s.lineMarks.capacity() > kKept || s.passRays.capacity() > kKept ||
            s.pointAdded.capacity() > kKept)
            s = Scratch();
    }
};

// A point drawn again and again (a path that stays put, or comes back to the same place) makes an edge of no length
// each time, which meets any edge of the other template through its point and leaves no way there: one such edge per
// path and place stands for the others, which would only be met again. Answers how many edges of the receiver are
// left (they come first).
std::size_t dropRepeatedPoints(std::vector<Edge>& edges, std::size_t countFirst, Scratch& s) {
    auto& still = s.stillEdges;
    still.clear();
    for (std::uint32_t i = 0; i < edges.size(); ++i)
        if (edges[i].a->SameAs(*edges[i].b))
            still.push_back(i);
    if (still.size() < 2)
        return countFirst;
    const auto key = [&](std::uint32_t i) {
        const Edge& e = edges[i];
        return std::make_tuple(e.path, e.a->x, e.a->y, i);
    };
    std::sort(still.begin(), still.end(), [&](std::uint32_t i, std::uint32_t j) { return key(i) < key(j); });
    auto& drop = s.dropEdge;
    drop.assign(edges.size(), 0);
    std::size_t dropped = 0;
    for (std::size_t k = 1, keptAt = still[0]; k < still.size(); ++k) {
        const Edge& e = edges[still[k]];
        if (e.path == edges[keptAt].path && e.a->SameAs(*edges[keptAt].a)) {
            drop[still[k]] = 1;
            ++dropped;
        } else {
            keptAt = still[k];
        }
    }
    if (dropped == 0)
        return countFirst;
    std::size_t kept = 0, keptFirst = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (drop[i] != 0)
            continue;
        if (i < countFirst)
            ++keptFirst;
        edges[kept++] = edges[i];
    }
    edges.resize(kept);
    return keptFirst;
}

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

// Numbers the lines that more than one edge runs along (edges of positive length: a single point lies on every line
// through it, and is paired as any edge is), in Edge::line and s.lines. Two edges of the two templates along one
// line meet where their spans do, which alongLines decides for all the line's edges at once; paired one by one,
// edges going back and forth along one line make pairs by the square of their number. And an edge across such a
// line meets the edges along it at one point, where one of them is noted for all (throughAlongLines finds them).
void markLines(std::vector<Edge>& edges, Scratch& s) {
    s.linesKnown = true;
    auto& keys = s.lineKeys;
    keys.clear();
    s.lineDir.clear();
    for (std::uint32_t i = 0; i < edges.size(); ++i) {
        Edge& e = edges[i];
        e.line = kNoLine;
        qint64 dx = e.b->x - e.a->x, dy = e.b->y - e.a->y;
        if (dx == 0 && dy == 0)
            continue;
        const qint64 g = std::gcd(dx, dy);
        dx /= g;
        dy /= g;
        if (dx < 0 || (dx == 0 && dy < 0)) {
            dx = -dx;
            dy = -dy;
        }
        const Wide offset = Wide(dy) * e.a->x - Wide(dx) * e.a->y;
        // Edges next to each other often lie on one line (a stroke drawn back and forth): one key for the run.
        if (!keys.empty() && keys.back().to == i && keys.back().dx == dx && keys.back().dy == dy &&
            keys.back().offset == offset)
            keys.back().to = i + 1;
        else
            keys.push_back({dx, dy, offset, i, i + 1});
    }
    const auto sameLine = [](const LineKey& p, const LineKey& q) {
        return p.dx == q.dx && p.dy == q.dy && p.offset == q.offset;
    };
    std::sort(keys.begin(), keys.end(), [](const LineKey& p, const LineKey& q) {
        if (p.dx != q.dx)
            return p.dx < q.dx;
        return p.dy != q.dy ? p.dy < q.dy : p.offset < q.offset;
    });
    std::uint32_t lines = 0;
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i, count = 0;
        for (; j < keys.size() && sameLine(keys[i], keys[j]); ++j)
            count += keys[j].to - keys[j].from;
        if (count > 1) {
            for (std::size_t k = i; k < j; ++k)
                for (std::uint32_t m = keys[k].from; m < keys[k].to; ++m)
                    edges[m].line = lines;
            s.lineDir.push_back(Dir{keys[i].dx, keys[i].dy});
            ++lines;
        }
        i = j;
    }
    s.lines = lines;
}

// Numbers the stretches that the pairs of edges along each other (s.along, few) join, in Edge::line and s.lines:
// the edges of a stretch lie on one line, and any two edges of the two templates on one line that share a point
// are in one stretch, so the stretches serve as the numbered lines.
void linesOfAlongPairs(std::vector<Edge>& edges, Scratch& s) {
    s.linesKnown = true;
    s.lines = 0;
    s.lineDir.clear();
    if (s.along.empty())
        return;
    auto& up = s.lineUp;
    up.assign(edges.size(), kNoLine);
    const auto root = [&](std::uint32_t i) {
        while (up[i] != i) {
            up[i] = up[up[i]];
            i = up[i];
        }
        return i;
    };
    for (const auto& [e, f] : s.along) {
        const auto i = std::uint32_t(e - edges.data()), j = std::uint32_t(f - edges.data());
        if (up[i] == kNoLine)
            up[i] = i;
        if (up[j] == kNoLine)
            up[j] = j;
        up[root(i)] = root(j);
    }
    for (std::uint32_t i = 0; i < up.size(); ++i)
        if (up[i] == i) {
            edges[i].line = s.lines++;
            s.lineDir.push_back(towards(*edges[i].a, *edges[i].b));
        }
    for (std::uint32_t i = 0; i < up.size(); ++i)
        if (up[i] != kNoLine)
            edges[i].line = edges[root(i)].line;
}

// Calls meet(e, f) for every edge e of the first list and f of the second whose boxes meet (bounds included) and
// that do not lie along one numbered line, until it answers true; answers whether one did.
template <class Meet>
bool anyPair(std::vector<Edge>& edges, std::size_t countFirst, std::uint32_t lines, std::array<Active, 2>& active,
             Meet&& meet) {
    const std::size_t countSecond = edges.size() - countFirst;
    if (countFirst == 0 || countSecond == 0)
        return false;
    if (countFirst * countSecond <= 256) {
        for (std::size_t i = 0; i < countFirst; ++i)
            for (std::size_t j = countFirst; j < edges.size(); ++j) {
                const Edge& e = edges[i];
                const Edge& f = edges[j];
                if ((e.line == kNoLine || e.line != f.line) && f.minX <= e.maxX && e.minX <= f.maxX &&
                    f.minY <= e.maxY && e.minY <= f.maxY && meet(e, f))
                    return true;
            }
        return false;
    }
    // A sweep along x pairs each edge with the other list's edges whose x ranges reach it. Whether any pair answers
    // true does not depend on the order in which the pairs are tried.
    const auto byX = [](const Edge& e, const Edge& f) { return e.minX < f.minX; };
    if (!std::is_sorted(edges.begin(), edges.end(), byX)) // sorted already when the pairing starts again by lines
        std::sort(edges.begin(), edges.end(), byX);
    active[0].clear(lines);
    active[1].clear(lines);
    for (const Edge& e : edges) {
        Active& other = active[e.fromFirst ? 1 : 0];
        const auto pairWith = [&](std::vector<const Edge*>& list) {
            std::size_t k = 0;
            while (k < list.size()) {
                const Edge* f = list[k];
                if (f->maxX < e.minX) { // passed for good: the sweep only moves right
                    list[k] = list.back();
                    list.pop_back();
                    continue;
                }
                if (f->minY <= e.maxY && e.minY <= f->maxY && (e.fromFirst ? meet(e, *f) : meet(*f, e)))
                    return true;
                ++k;
            }
            return false;
        };
        if (pairWith(other.loose))
            return true;
        for (std::size_t i = 0; i < other.lines.size();) {
            const std::uint32_t l = other.lines[i];
            if (l != e.line && pairWith(other.byLine[l]))
                return true;
            if (other.byLine[l].empty()) {
                other.lines[i] = other.lines.back();
                other.lines.pop_back();
                continue;
            }
            ++i;
        }
        active[e.fromFirst ? 0 : 1].add(&e);
    }
    return false;
}

// The edges along each numbered line, in s.lineEdges by line and template.
void placeLineEdges(Scratch& s) {
    if (s.linePlaced)
        return;
    s.linePlaced = true;
    s.lineFrom.assign(2 * std::size_t(s.lines) + 1, 0);
    for (const Edge& e : s.edges)
        if (e.line != kNoLine)
            ++s.lineFrom[2 * std::size_t(e.line) + (e.fromFirst ? 0 : 1) + 1];
    std::partial_sum(s.lineFrom.begin(), s.lineFrom.end(), s.lineFrom.begin());
    s.lineEdges.resize(s.lineFrom.back());
    auto& next = s.lineNext;
    next.assign(s.lineFrom.begin(), s.lineFrom.end() - 1);
    for (const Edge& e : s.edges)
        if (e.line != kNoLine)
            s.lineEdges[next[2 * std::size_t(e.line) + (e.fromFirst ? 0 : 1)]++] = &e;
}

// The ends of the edges along each numbered line by place along it, an edge's end before another's start at one place
// (s.lineEnds).
void sortLineEnds(Scratch& s) {
    if (s.lineEndsSorted)
        return;
    s.lineEndsSorted = true;
    placeLineEdges(s);
    auto& ends = s.lineEnds;
    ends.clear();
    s.lineEndFrom.assign(std::size_t(s.lines) + 1, 0);
    for (std::uint32_t l = 0; l < s.lines; ++l) {
        const std::size_t from = ends.size();
        s.lineEndFrom[l] = from;
        const bool alongX = s.lineDir[l].x != 0;
        for (std::size_t i = s.lineFrom[2 * std::size_t(l)]; i < s.lineFrom[2 * std::size_t(l) + 2]; ++i) {
            const Edge* e = s.lineEdges[i];
            const qint64 at = alongX ? e->a->x : e->a->y, bt = alongX ? e->b->x : e->b->y;
            ends.push_back({at, std::uint32_t(i), at < bt});
            ends.push_back({bt, std::uint32_t(i), bt < at});
        }
        std::sort(ends.begin() + std::ptrdiff_t(from), ends.end(),
                  [](const LineEnd& p, const LineEnd& q) { return p.at != q.at ? p.at < q.at : p.start < q.start; });
    }
    s.lineEndFrom[s.lines] = ends.size();
}

// Marks the paths of the edges along line l that share a point with an edge of the other template along it: the
// stretches each template covers, and each edge against the other's.
void metAlongLine(std::uint32_t l, Scratch& s) {
    const bool alongX = s.lineDir[l].x != 0;
    const auto lo = [&](const Edge* e) { return alongX ? e->minX : e->minY; };
    const auto hi = [&](const Edge* e) { return alongX ? e->maxX : e->maxY; };
    for (auto& cover : s.lineCover)
        cover.clear();
    for (std::size_t i = s.lineEndFrom[l]; i < s.lineEndFrom[l + 1]; ++i) {
        if (!s.lineEnds[i].start)
            continue;
        const Edge* e = s.lineEdges[s.lineEnds[i].edge];
        auto& cover = s.lineCover[e->fromFirst ? 0 : 1];
        if (!cover.empty() && lo(e) <= cover.back().second)
            cover.back().second = std::max(cover.back().second, hi(e));
        else
            cover.emplace_back(lo(e), hi(e));
    }
    for (std::size_t i = s.lineFrom[2 * std::size_t(l)]; i < s.lineFrom[2 * std::size_t(l) + 2]; ++i) {
        const Edge* e = s.lineEdges[i];
        const auto& other = s.lineCover[e->fromFirst ? 1 : 0];
        const auto reach =
            std::lower_bound(other.begin(), other.end(), lo(e),
                             [](const std::pair<qint64, qint64>& c, qint64 at) { return c.second < at; });
        if (reach != other.end() && reach->first <= hi(e))
            s.pathMet[e->path] = 1;
    }
}

// Notes where the edges along each numbered line meet the other template's edges along it, as the pair test notes two
// edges along one line (at each end of the stretch they share, an end of one of them, both), without the pairs: a
// point of the line is a meeting point where an edge of one template ends and an edge of the other reaches. There
// every edge that ends is noted, and one edge of each template that runs through it stands for them all (the
// points index finds them again, throughAlongLines).
void alongLines(Scratch& s) {
    sortLineEnds(s);
    const auto& ends = s.lineEnds;
    for (std::uint32_t l = 0; l < s.lines; ++l) {
        s.contactRuns.push_back(s.contacts.size());
        metAlongLine(l, s);
        const bool alongX = s.lineDir[l].x != 0;
        const auto edgeOf = [&](const LineEnd& end) { return s.lineEdges[end.edge]; };
        // Per template: the edges started before the place at hand (some of them ended), how many started and ended.
        s.lineActive[0].clear();
        s.lineActive[1].clear();
        std::size_t started[2] = {0, 0}, ended[2] = {0, 0};
        for (std::size_t i = s.lineEndFrom[l]; i < s.lineEndFrom[l + 1];) {
            const qint64 at = ends[i].at;
            std::size_t j = i;
            bool endsHere[2] = {false, false};
            for (; j < s.lineEndFrom[l + 1] && ends[j].at == at; ++j) {
                const int side = edgeOf(ends[j])->fromFirst ? 0 : 1;
                endsHere[side] = true;
                started[side] += ends[j].start ? 1 : 0;
            }
            const bool reaches[2] = {started[0] > ended[0], started[1] > ended[1]};
            if ((endsHere[0] && reaches[1]) || (endsHere[1] && reaches[0])) {
                const Edge* first = edgeOf(ends[i]);
                const CutPoint& c = (alongX ? first->a->x : first->a->y) == at ? *first->a : *first->b;
                const auto noteAt = [&](const Edge* e) {
                    s.contacts.push_back({c.x, c.y, e});
                    s.pathMet[e->path] = 1;
                };
                for (std::size_t k = i; k < j; ++k)
                    noteAt(edgeOf(ends[k]));
                for (auto& active : s.lineActive) {
                    std::size_t k = 0;
                    while (k < active.size()) { // those that end here or ended before leave for good
                        if ((alongX ? active[k]->maxX : active[k]->maxY) <= at) {
                            active[k] = active.back();
                            active.pop_back();
                        } else {
                            ++k;
                        }
                    }
                    if (!active.empty())
                        noteAt(active.back());
                }
            }
            for (std::size_t k = i; k < j; ++k) {
                const Edge* e = edgeOf(ends[k]);
                if (ends[k].start)
                    s.lineActive[e->fromFirst ? 0 : 1].push_back(e);
                else
                    ++ended[e->fromFirst ? 0 : 1];
            }
            i = j;
        }
    }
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
    for (std::size_t i = from; i < to; ++i) {
        const Edge* e = s.contacts[i].edge;
        if (!(e->fromFirst ? add(e, mine, turn.data()) : add(e, theirs, turn.data() + 2)))
            return false;
    }
    if (mine != 2 || theirs != 2 || !turnAt(paths, turn[0], turn[1], c) || !turnAt(paths, turn[2], turn[3], c))
        return false;
    const CutPoint &p = farEnd(turn[0], c), &q = farEnd(turn[1], c);
    const CutPoint &r = farEnd(turn[2], c), &u = farEnd(turn[3], c);
    if (p.SameAs(c) || q.SameAs(c) || p.SameAs(q))
        return false;
    return (p.SameAs(r) && q.SameAs(u)) || (p.SameAs(u) && q.SameAs(r));
}

// Sorts the contacts by point (x, then y). Each run of them comes nearly in order of x (the edge test's sweep), a few
// places out at most where outlines run along each other, or in order (along a line): moving each back into place
// costs less than sorting, unless they are far out of order. Then the runs are merged.
void sortByPoint(std::vector<Contact>& v, std::vector<std::size_t>& runs) {
    const auto less = [](const Contact& p, const Contact& q) { return p.x != q.x ? p.x < q.x : p.y < q.y; };
    runs.push_back(v.size());
    for (std::size_t r = 0; r + 1 < runs.size(); ++r) {
        const std::size_t from = runs[r], to = runs[r + 1];
        std::size_t budget = 8 * (to - from);
        for (std::size_t i = from + 1; i < to; ++i) {
            if (!less(v[i], v[i - 1]))
                continue;
            const Contact c = v[i];
            std::size_t j = i;
            for (; j > from && less(c, v[j - 1]) && budget > 0; --j, --budget)
                v[j] = v[j - 1];
            v[j] = c;
            if (budget == 0) {
                std::sort(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to), less);
                break;
            }
        }
    }
    // Pairs of neighbouring runs merged, and again, until one is left.
    for (std::size_t width = 1; width + 1 < runs.size(); width *= 2)
        for (std::size_t r = 0; r + width + 1 < runs.size(); r += 2 * width) {
            const std::size_t end = runs[std::min(r + 2 * width, runs.size() - 1)];
            std::inplace_merge(v.begin() + std::ptrdiff_t(runs[r]), v.begin() + std::ptrdiff_t(runs[r + width]),
                               v.begin() + std::ptrdiff_t(end), less);
        }
}

// Sorts the contacts by point and drops the points where both templates turn along the same two edges (see
// sharedTurn), noting their vertices in s.passedBy. A closed path all of whose vertices are such points keeps one
// of them: the whole outline is shared, and one point decides it.
void dropSharedTurns(const BothPaths& paths, Scratch& s) {
    auto& contacts = s.contacts;
    sortByPoint(contacts, s.contactRuns);
    s.passedBy.clear();
    s.turns.assign(paths.firstCount, 0);
    std::array<const Edge*, 4> turn{};
    std::size_t kept = 0;
    for (std::size_t i = 0; i < contacts.size();) {
        std::size_t j = i + 1;
        while (j < contacts.size() && contacts[j].x == contacts[i].x && contacts[j].y == contacts[i].y)
            ++j;
        if (sharedTurn(paths, s, i, j, turn)) {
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

// The edges along the numbered lines that run through the meeting points on them (s.lineMarks), beside those noted
// there: every edge through a meeting point belongs to it. Many of them may run through each of many points (a
// stroke drawn back and forth), and every edge of a path along the line leaves the point the same two ways: one edge
// of each template stands for its edges there (for the ways they leave), and one of each closed path that runs
// through it an odd number of times (for its parity). A walk along the line passes nothing there unless a closed
// path of the other template leaves the point across the line; such points go on the line's list for the walker's
// template (s.acrossPoints), which the walk along any edge of the line reads.
void throughAlongLines(const BothPaths& paths, Scratch& s) {
    auto& marks = s.lineMarks;
    std::sort(marks.begin(), marks.end(),
              [](const LineMark& p, const LineMark& q) { return p.line != q.line ? p.line < q.line : p.at < q.at; });
    sortLineEnds(s);
    // Whether a walk along the line past a point passes a closed path of the template other than `side` there: one
    // that leaves the point to one side of the line an odd number of times (one that only touches the line from one
    // side leaves it twice there), or another line marked there.
    auto& leaving = s.pathsLeaving;
    const auto across = [&](const LineMark& m, int side, std::size_t lines) {
        if (lines > 1)
            return true;
        const CutPoint& c = s.points[m.point];
        leaving.clear();
        for (std::size_t i = s.pointStart[m.point]; i < s.pointStart[m.point + 1]; ++i) {
            const Edge* e = s.pointEdges[i];
            if ((e->fromFirst ? 0 : 1) == side || s.closed[e->path] == 0 || e->line == m.line)
                continue;
            for (const CutPoint* end : {e->a, e->b}) {
                const Wide turn = cross(s.lineDir[m.line], towards(c, *end));
                if (turn == 0)
                    continue;
                auto it =
                    std::find_if(leaving.begin(), leaving.end(), [&](const auto& l) { return l.first == e->path; });
                if (it == leaving.end())
                    it = leaving.insert(leaving.end(), {e->path, 0});
                it->second ^= turn > 0 ? 1 : 2;
            }
        }
        return std::any_of(leaving.begin(), leaving.end(), [](const auto& l) { return l.second != 0; });
    };
    auto& linesAt = s.linesAtPoint;
    linesAt.assign(s.points.size(), 0);
    for (const LineMark& m : marks)
        ++linesAt[m.point];
    constexpr std::uint32_t kNone = std::uint32_t(-1);
    auto& links = s.lineLinks;
    links.assign(s.lineEdges.size(), LineLinks{kNone, kNone, kNone, kNone});
    s.pathHead.assign(paths.count(), kNone);
    s.oddAt.assign(paths.count(), kNone);
    s.oddPaths.clear();
    std::uint32_t head[2] = {kNone, kNone};
    const auto flipOdd = [&](std::uint32_t path) {
        if (s.oddAt[path] == kNone) {
            s.oddAt[path] = std::uint32_t(s.oddPaths.size());
            s.oddPaths.push_back(path);
        } else {
            const std::uint32_t last = s.oddPaths.back();
            s.oddPaths[s.oddAt[path]] = last;
            s.oddAt[last] = s.oddAt[path];
            s.oddPaths.pop_back();
            s.oddAt[path] = kNone;
        }
    };
    // An edge starts or stops running through the places at hand.
    const auto enter = [&](std::uint32_t i) {
        const Edge* e = s.lineEdges[i];
        std::uint32_t& first = head[e->fromFirst ? 0 : 1];
        links[i].nextOfSide = first;
        if (first != kNone)
            links[first].prevOfSide = i;
        first = i;
        if (s.closed[e->path] != 0) {
            std::uint32_t& firstOfPath = s.pathHead[e->path];
            links[i].nextOfPath = firstOfPath;
            if (firstOfPath != kNone)
                links[firstOfPath].prevOfPath = i;
            firstOfPath = i;
            flipOdd(e->path);
        }
    };
    const auto leave = [&](std::uint32_t i) {
        const Edge* e = s.lineEdges[i];
        LineLinks& link = links[i];
        (link.prevOfSide != kNone ? links[link.prevOfSide].nextOfSide : head[e->fromFirst ? 0 : 1]) = link.nextOfSide;
        if (link.nextOfSide != kNone)
            links[link.nextOfSide].prevOfSide = link.prevOfSide;
        if (s.closed[e->path] != 0) {
            (link.prevOfPath != kNone ? links[link.prevOfPath].nextOfPath : s.pathHead[e->path]) = link.nextOfPath;
            if (link.nextOfPath != kNone)
                links[link.nextOfPath].prevOfPath = link.prevOfPath;
            flipOdd(e->path);
        }
        link = LineLinks{kNone, kNone, kNone, kNone};
    };
    auto& added = s.pointAdded;
    added.clear();
    s.acrossPoints.clear();
    for (std::size_t m = 0; m < marks.size();) {
        const std::uint32_t l = marks[m].line;
        std::size_t end = s.lineEndFrom[l];
        const std::size_t last = s.lineEndFrom[l + 1];
        const auto step = [&] {
            const LineEnd& at = s.lineEnds[end++];
            if (at.start)
                enter(at.edge);
            else
                leave(at.edge);
        };
        for (; m < marks.size() && marks[m].line == l; ++m) {
            const LineMark& mark = marks[m];
            // Running through the place: started before it, ending after it.
            while (end < last &&
                   (s.lineEnds[end].at < mark.at || (s.lineEnds[end].at == mark.at && !s.lineEnds[end].start)))
                step();
            char found[2] = {0, 0};
            bool stoodFor[2] = {false, false};
            for (int side = 0; side < 2; ++side)
                if (head[side] != kNone && across(mark, side, linesAt[mark.point])) {
                    found[side] = kFoundAlong;
                    s.acrossPoints.push_back({2 * l + std::uint32_t(side), mark.at, mark.point});
                }
            for (const std::uint32_t path : s.oddPaths) {
                const Edge* e = s.lineEdges[s.pathHead[path]];
                const int side = e->fromFirst ? 0 : 1;
                added.push_back({mark.point, e, char(kOdd | found[side])});
                stoodFor[side] = true;
            }
            for (int side = 0; side < 2; ++side)
                if (!stoodFor[side] && head[side] != kNone)
                    added.push_back({mark.point, s.lineEdges[head[side]], found[side]});
        }
        while (end < last) // every edge leaves again
            step();
    }
}

// Every point where the outlines meet, each with every edge of either template through it: those noted there, and
// those that run through it along a numbered line (noted only at the ends of the stretches they share, or standing
// for others there). The contacts are sorted.
void indexPoints(const BothPaths& paths, Scratch& s) {
    auto& contacts = s.contacts;
    s.points.clear();
    s.pointStart.clear();
    s.pointEdges.clear();
    s.pointFlags.clear();
    s.lineMarks.clear();
    s.acrossPoints.clear();
    // Each edge once per point: the number of the point it was last put at.
    auto& stamp = s.edgeStamp;
    stamp.assign(s.edges.size(), kNoPoint);
    bool marked = false;
    for (std::size_t i = 0; i < contacts.size();) {
        std::size_t j = i;
        const CutPoint c(contacts[i].x, contacts[i].y);
        const std::size_t k = s.points.size();
        s.pointStart.push_back(s.pointEdges.size());
        for (; j < contacts.size() && contacts[j].x == c.x && contacts[j].y == c.y; ++j) {
            const Edge* g = contacts[j].edge;
            std::size_t& last = stamp[std::size_t(g - s.edges.data())];
            if (last == k)
                continue;
            last = k;
            // An edge along a numbered line that runs through the point is found again with the others there.
            if (!g->a->SameAs(c) && !g->b->SameAs(c)) {
                if (!s.linesKnown)
                    linesOfAlongPairs(s.edges, s);
                if (g->line != kNoLine) {
                    if (!marked) {
                        marked = true;
                        s.lineMarked.assign(s.lines, kNoPoint);
                    }
                    if (s.lineMarked[g->line] != k) {
                        s.lineMarked[g->line] = k;
                        s.lineMarks.push_back({g->line, s.lineDir[g->line].x != 0 ? c.x : c.y, k});
                    }
                    continue;
                }
            }
            s.pointEdges.push_back(g);
            s.pointFlags.push_back(kOdd);
        }
        s.points.push_back(c);
        i = j;
    }
    s.pointStart.push_back(s.pointEdges.size());
    if (s.lineMarks.empty())
        return;
    throughAlongLines(paths, s);
    auto& added = s.pointAdded;
    if (added.empty())
        return;
    std::stable_sort(added.begin(), added.end(),
                     [](const Scratch::Added& p, const Scratch::Added& q) { return p.point < q.point; });
    auto& edges = s.pointEdgesNext;
    auto& flags = s.pointFlagsNext;
    edges.clear();
    flags.clear();
    std::size_t a = 0;
    for (std::size_t k = 0; k < s.points.size(); ++k) {
        const std::size_t begin = edges.size();
        edges.insert(edges.end(), s.pointEdges.begin() + std::ptrdiff_t(s.pointStart[k]),
                     s.pointEdges.begin() + std::ptrdiff_t(s.pointStart[k + 1]));
        flags.insert(flags.end(), s.pointFlags.begin() + std::ptrdiff_t(s.pointStart[k]),
                     s.pointFlags.begin() + std::ptrdiff_t(s.pointStart[k + 1]));
        for (; a < added.size() && added[a].point == k; ++a) {
            edges.push_back(added[a].edge);
            flags.push_back(added[a].flags);
        }
        s.pointStart[k] = begin;
    }
    s.pointStart.back() = edges.size();
    std::swap(s.pointEdges, edges);
    std::swap(s.pointFlags, flags);
}

// The rays of the other template's closed paths that leave point k, for the walks along the walker's template:
// appended to s.passRays as [from, to). Whether a walk passes a ray depends on its way only, so rays of one path
// that leave the same way pass together, and two of them change nothing: one is kept for an odd number, none for
// an even one. Edges going back and forth through one point then cost a walk one ray each time it passes there.
void passRays(std::size_t k, bool walkerFirst, Scratch& s, std::size_t& from, std::size_t& to) {
    const CutPoint& c = s.points[k];
    auto& rays = s.passRays;
    from = rays.size();
    for (std::size_t i = s.pointStart[k]; i < s.pointStart[k + 1]; ++i) {
        const Edge* e = s.pointEdges[i];
        if (e->fromFirst == walkerFirst || s.closed[e->path] == 0 || (s.pointFlags[i] & kOdd) == 0)
            continue;
        for (const CutPoint* end : {e->a, e->b})
            if (!end->SameAs(c)) {
                const Dir d = towards(c, *end);
                // Edges drawn over one another come in a row (each with one ray or two): two equal rays cancel
                // at once.
                const auto same = [&](std::size_t back) {
                    const PassRay& r = rays[rays.size() - back];
                    return r.d.x == d.x && r.d.y == d.y && r.path == e->path;
                };
                if (rays.size() >= from + 1 && same(1)) {
                    rays.pop_back();
                } else if (rays.size() >= from + 2 && same(2)) {
                    rays[rays.size() - 2] = rays.back();
                    rays.pop_back();
                } else {
                    rays.push_back({d, halfOf(d), e->path});
                }
            }
    }
    const auto begin = rays.begin() + std::ptrdiff_t(from);
    std::sort(begin, rays.end(), [](const PassRay& r, const PassRay& q) {
        if (r.d.x == q.d.x && r.d.y == q.d.y)
            return r.path < q.path;
        if (r.half != q.half)
            return r.half < q.half;
        const Wide turn = cross(r.d, q.d);
        return turn != 0 ? turn > 0 : r.path < q.path;
    });
    std::size_t kept = from;
    for (std::size_t i = from; i < rays.size();) {
        std::size_t j = i + 1;
        while (j < rays.size() && rays[j].path == rays[i].path && sameWay(rays[j].d, rays[i].d))
            ++j;
        if ((j - i) % 2 == 1)
            rays[kept++] = rays[i];
        i = j;
    }
    rays.resize(kept);
    to = kept;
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
        const std::size_t slot = 2 * k + std::size_t(walkerFirst ? 0 : 1);
        if (s.passFrom[slot] == kNoPoint)
            passRays(k, walkerFirst, s, s.passFrom[slot], s.passTo[slot]);
        for (std::size_t i = s.passFrom[slot]; i < s.passTo[slot]; ++i) {
            const PassRay& r = s.passRays[i];
            if (crossed(r.d)) {
                s.parity[r.path] ^= 1;
                odd += s.parity[r.path] != 0 ? 1 : -1;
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
            const std::size_t edge = s.vertexStart[path] + (forward ? ia : ib);
            const std::size_t lo = s.passingFrom[edge], hi = s.passingFrom[edge + 1];
            const auto passInside = [&](std::size_t point) {
                note(point, back);
                pass(point, [&](const Dir& r) { return cross(u, r) > 0; });
            };
            const auto inside = [&](std::size_t i) { return s.passings[forward ? lo + i : hi - 1 - i]; };
            const std::uint32_t line = s.edgeLine[edge];
            const std::size_t group = 2 * std::size_t(line) + (walkerFirst ? 0 : 1);
            if (line == kNoLine || s.acrossFrom[group] == s.acrossFrom[group + 1]) {
                for (std::size_t i = 0; i < hi - lo; ++i)
                    passInside(inside(i));
            } else {
                // Along a numbered line: the points inside the edge, and those on the line's list between its ends,
                // in the order of the walk.
                const bool alongX = s.lineDir[line].x != 0;
                const auto at = [&](const CutPoint& p) { return alongX ? p.x : p.y; };
                const qint64 ta = at(a), tb = at(b);
                const bool up = ta < tb;
                const auto first = s.acrossPoints.begin() + std::ptrdiff_t(s.acrossFrom[group]);
                const auto last = s.acrossPoints.begin() + std::ptrdiff_t(s.acrossFrom[group + 1]);
                const auto byAt = [](const Scratch::Across& p, qint64 t) { return p.at < t; };
                const auto beyond = [](qint64 t, const Scratch::Across& p) { return t < p.at; };
                auto from = up ? std::upper_bound(first, last, ta, beyond) : std::lower_bound(first, last, ta, byAt);
                const auto to =
                    up ? std::lower_bound(first, last, tb, byAt) : std::upper_bound(first, last, tb, beyond);
                std::size_t i = 0;
                while (i < hi - lo || from != to) {
                    const bool takeAcross =
                        i == hi - lo || (from != to && (up ? (from)->at < at(s.points[inside(i)])
                                                           : (from - 1)->at > at(s.points[inside(i)])));
                    if (takeAcross) {
                        passInside(up ? from->point : (from - 1)->point);
                        from = up ? from + 1 : from - 1;
                    } else {
                        passInside(inside(i++));
                    }
                }
            }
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
                // Edges drawn over one another come in a row (each with one ray or two): one ray stands for them
                // all.
                Ray* same = nullptr;
                for (std::size_t back = 1; back <= 2 && back <= rays.size() && !same; ++back) {
                    Ray& r = rays[rays.size() - back];
                    if (r.d.x == d.x && r.d.y == d.y && r.ofFirst == e->fromFirst && r.path == e->path)
                        same = &r;
                }
                const bool odd = (s.pointFlags[i] & kOdd) != 0;
                if (same)
                    same->odd = same->odd != odd;
                else
                    rays.push_back({d, halfOf(d), e->fromFirst, e->path, odd});
            }
    }
    if (rays.empty())
        return false;
    // Many rays may leave one way (edges drawn over one another): equal ones are told apart without products.
    std::sort(rays.begin(), rays.end(), [](const Ray& r, const Ray& q) {
        if (r.d.x == q.d.x && r.d.y == q.d.y)
            return false;
        return r.half != q.half ? r.half < q.half : cross(r.d, q.d) > 0;
    });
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
                if (rays[r].ofFirst == ofFirst && rays[r].odd && s.closed[rays[r].path] != 0) {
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
    const std::uint32_t count = paths.count();
    s.closed.assign(count, 0);
    for (std::uint32_t p = 0; p < count; ++p)
        s.closed[p] = isClosed(paths[p]) ? 1 : 0;
    indexPoints(paths, s);
    s.parity.assign(count, 0);
    s.stamp.assign(count, 0);
    s.token = 0;
    s.seen.assign(2 * s.points.size(), Seen{});
    s.passRays.clear();
    s.passFrom.assign(2 * s.points.size(), kNoPoint);
    s.passTo.assign(2 * s.points.size(), kNoPoint);
    s.edgeParity.assign(s.pointEdges.size(), 0);
    s.vertexStart.assign(count, 0);
    std::size_t vertices = 0;
    for (std::uint32_t p = 0; p < count; ++p) {
        s.vertexStart[p] = vertices;
        if (s.pathMet[p] != 0)
            vertices += paths[p].Points.size();
    }
    // The points met inside each edge, placed by the number of the edge's first vertex (counted, then put), in the
    // order of the points: along the edge when it runs towards greater x (or y), else the other way round.
    const auto vertexOf = [&](const Edge* e) {
        return s.vertexStart[e->path] + std::size_t(e->a - paths[e->path].Points.vec().data());
    };
    const auto eachPassing = [&](auto&& f) {
        for (std::size_t k = 0; k < s.points.size(); ++k) {
            const CutPoint& c = s.points[k];
            for (std::size_t i = s.pointStart[k]; i < s.pointStart[k + 1]; ++i) {
                const Edge* e = s.pointEdges[i];
                if (!e->a->SameAs(c) && !e->b->SameAs(c) && (s.pointFlags[i] & kFoundAlong) == 0)
                    f(e, k);
            }
        }
    };
    // The lists of points on each line that walks along it pass, and the line of each edge that may meet them.
    auto& acrossFrom = s.acrossFrom;
    acrossFrom.assign(2 * std::size_t(s.lines) + 1, 0);
    for (const Scratch::Across& a : s.acrossPoints)
        ++acrossFrom[a.group + 1];
    std::partial_sum(acrossFrom.begin(), acrossFrom.end(), acrossFrom.begin());
    std::stable_sort(s.acrossPoints.begin(), s.acrossPoints.end(),
                     [](const Scratch::Across& p, const Scratch::Across& q) { return p.group < q.group; });
    s.edgeLine.assign(vertices, kNoLine);
    if (!s.acrossPoints.empty())
        for (const Edge& e : s.edges)
            if (e.line != kNoLine && s.pathMet[e.path] != 0)
                s.edgeLine[s.vertexStart[e.path] + std::size_t(e.a - paths[e.path].Points.vec().data())] = e.line;
    auto& from = s.passingFrom;
    from.assign(vertices + 1, 0);
    eachPassing([&](const Edge* e, std::size_t) { ++from[vertexOf(e) + 1]; });
    std::partial_sum(from.begin(), from.end(), from.begin());
    s.passings.resize(from.back());
    auto& next = s.passingNext;
    next.assign(from.begin(), from.end() - 1);
    eachPassing([&](const Edge* e, std::size_t k) { s.passings[next[vertexOf(e)]++] = k; });
    for (std::uint32_t p = 0; p < count; ++p) {
        if (s.pathMet[p] == 0)
            continue;
        const auto& v = paths[p].Points.vec();
        for (std::size_t i = 0; i + 1 < v.size(); ++i) {
            const std::size_t at = s.vertexStart[p] + i;
            if (from[at + 1] - from[at] > 1 && (v[i].x > v[i + 1].x || (v[i].x == v[i + 1].x && v[i].y > v[i + 1].y)))
                std::reverse(s.passings.begin() + std::ptrdiff_t(from[at]),
                             s.passings.begin() + std::ptrdiff_t(from[at + 1]));
        }
    }
    // Every edge through a meeting point belongs to it, so a vertex lies at a meeting point exactly when it is one.
    s.vertexPoint.assign(vertices, kNoPoint);
    const auto byPlace = [](const CutPoint& p, const CutPoint& q) { return p.x != q.x ? p.x < q.x : p.y < q.y; };
    for (std::uint32_t p = 0; p < count; ++p) {
        if (s.pathMet[p] == 0)
            continue;
        const auto& v = paths[p].Points.vec();
        for (std::size_t i = 0; i < v.size(); ++i) {
            const auto at = std::lower_bound(s.points.begin(), s.points.end(), v[i], byPlace);
            if (at != s.points.end() && at->SameAs(v[i]))
                s.vertexPoint[s.vertexStart[p] + i] = std::size_t(at - s.points.begin());
        }
    }
    for (const auto& [path, vertex] : s.passedBy) {
        std::size_t& at = s.vertexPoint[s.vertexStart[path] + std::size_t(vertex - paths[path].Points.vec().data())];
        if (at == kNoPoint)
            at = kPassedBy;
    }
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
    const std::size_t leftFirst = dropRepeatedPoints(edges, countFirst, s);

    // Edges that cross; edges that meet without crossing are noted, with the paths they belong to.
    std::vector<Contact>& contacts = s.contacts;
    contacts.clear();
    s.pathMet.assign(myPaths + t->Cuts.size(), 0);
    const std::size_t keptFirst = keepWhereBothReach(edges, leftFirst);
    constexpr std::size_t kNoContact = std::size_t(-1);
    s.lastContact.assign(edges.size(), kNoContact);
    // Pairs of edges along one line are met one by one while they are few (outlines that share a run of edges, each
    // edge along one or two of the other's); past a number that only edges drawn over one another again and again
    // reach, in all or along one edge, the edges along each numbered line are set apart and met along their line
    // instead (markLines, alongLines).
    const std::size_t alongBudget = edges.size() + 64;
    constexpr std::uint32_t kAlongOneEdge = 64;
    // Contacts past a number that only many edges along one line met across it reach (a comb standing on a stroke
    // drawn back and forth) start the pairing again by lines too.
    const std::size_t contactBudget = 8 * edges.size() + 1024;
    s.alongOf.assign(edges.size(), 0);
    bool crowded = false, byLines = false;
    s.along.clear();
    s.lines = 0;
    s.linesKnown = false;
    s.linePlaced = s.lineEndsSorted = false;
    // Notes where edges that do not cross meet (the ends of either that lie on the other, given which side of the
    // other's line each end lies), both edges at each point, and the paths they belong to. Edges that are not
    // parallel meet where their lines do: an end on the other's line is that point, within both.
    const auto notePair = [&](const Edge& e, const Edge& f, int f1, int f2, int e1, int e2, bool parallel) {
        bool touched = false;
        const CutPoint* noted[4];
        int count = 0;
        // An edge met again at the point it was last noted at (with the next edge of a fan) is not noted again. Of
        // the edges along a numbered line that run through the end p of edge h, one is noted for all.
        const auto noteEdge = [&](const CutPoint& p, const Edge& g, const Edge& h) {
            if (g.line != kNoLine && !g.a->SameAs(p) && !g.b->SameAs(p)) {
                std::uint32_t& line = s.endLine[2 * std::size_t(&h - edges.data()) + (&p == h.b ? 1 : 0)];
                if (line == g.line)
                    return;
                line = g.line;
            } else {
                std::size_t& last = s.lastContact[std::size_t(&g - edges.data())];
                if (last != kNoContact && contacts[last].x == p.x && contacts[last].y == p.y)
                    return;
                last = contacts.size();
            }
            contacts.push_back({p.x, p.y, &g});
        };
        // p, an end of edge h, lies on the other edge.
        const auto note = [&](const CutPoint& p, const Edge& h, int onLine, const CutPoint& a, const CutPoint& b) {
            if (onLine != 0 || (parallel && !withinSegment(a, b, p)))
                return;
            for (int i = 0; i < count; ++i)
                if (noted[i]->SameAs(p))
                    return; // the same point, seen from the other edge
            noted[count++] = &p;
            noteEdge(p, e, h);
            noteEdge(p, f, h);
            touched = true;
        };
        note(*f.a, f, f1, *e.a, *e.b);
        note(*f.b, f, f2, *e.a, *e.b);
        note(*e.a, e, e1, *f.a, *f.b);
        note(*e.b, e, e2, *f.a, *f.b);
        if (touched)
            s.pathMet[e.path] = s.pathMet[f.path] = 1;
    };
    const auto meet = [&](const Edge& e, const Edge& f) {
        const int f1 = side(*e.a, *e.b, *f.a), f2 = side(*e.a, *e.b, *f.b);
        if (f1 * f2 > 0)
            return false;
        const int e1 = side(*f.a, *f.b, *e.a), e2 = side(*f.a, *f.b, *e.b);
        if (e1 * e2 > 0)
            return false;
        if (f1 * f2 < 0 && e1 * e2 < 0)
            return true; // a crossing within both edges
        // Edges that only touch: those the first test pairs answer as it does. Edges along one line (or a point)
        // are parallel, which the first test never answers; others meet at one point, which its test
        // (CutLine::Intersects) counts unless it is the second end of either edge.
        const bool parallel = (f1 == 0 && f2 == 0) || (e1 == 0 && e2 == 0);
        if (!parallel && e.near && f.near && e2 != 0 && f2 != 0)
            return true;
        if (f1 == 0 && f2 == 0 && e1 == 0 && e2 == 0 && !e.a->SameAs(*e.b) && !f.a->SameAs(*f.b)) {
            if (s.along.size() == alongBudget || ++s.alongOf[std::size_t(&e - edges.data())] > kAlongOneEdge ||
                ++s.alongOf[std::size_t(&f - edges.data())] > kAlongOneEdge) {
                crowded = true;
                return true; // stops the pairing, to start again by lines
            }
            s.along.emplace_back(&e, &f);
        }
        notePair(e, f, f1, f2, e1, e2, parallel);
        // Once by lines, the pairing runs to its end: with no line that two edges run along, it is the first again.
        if (!byLines && contacts.size() > contactBudget) {
            crowded = true;
            return true; // stops the pairing, to start again by lines
        }
        return false;
    };
    s.contactRuns.assign(1, 0);
    if (anyPair(edges, keptFirst, 0, s.active, meet)) {
        if (!crowded)
            return true;
        contacts.clear();
        std::fill(s.pathMet.begin(), s.pathMet.end(), 0);
        s.lastContact.assign(edges.size(), kNoContact);
        s.along.clear();
        markLines(edges, s);
        s.endLine.assign(2 * edges.size(), kNoLine);
        byLines = true;
        if (anyPair(edges, keptFirst, s.lines, s.active, meet))
            return true;
        alongLines(s); // edges along a numbered line meet where their spans do
    }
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
