#pragma once
// An exact answer to "do these two templates share area / any point", written apart from the overlap question it
// checks: plain integer outlines, exact arithmetic, nothing of the program's geometry but the template built at the
// end. Shared by the unit tests and the fuzz target, with the generator of the outline pairs both check.
//
// A template's inside is what its closed paths (those that come back to their first point) enclose, each by the
// parity of its crossings, the paths together; open paths (cuts) enclose nothing. Its points are its outlines (open
// paths and single points included) and its inside.
#include "geometry/Template.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace OverlapOracle {

using I = __int128;

struct P {
    std::int64_t x, y;
    bool operator==(const P&) const = default;
};
using Path = std::vector<P>; // a closed path repeats its first point at the end
using Shape = std::vector<Path>;

// Signed 256-bit sums of products of 128-bit numbers: enough for comparing heights of edges at a crossing's x.
struct Wide256 {
    std::uint64_t w[4] = {0, 0, 0, 0};

    static Wide256 product(I a, I b) {
        using U = unsigned __int128;
        const bool negative = (a < 0) != (b < 0);
        const U ua = a < 0 ? U(0) - U(a) : U(a), ub = b < 0 ? U(0) - U(b) : U(b);
        const U a0 = std::uint64_t(ua), a1 = std::uint64_t(ua >> 64), b0 = std::uint64_t(ub),
                b1 = std::uint64_t(ub >> 64);
        const U p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const U mid = (p00 >> 64) + std::uint64_t(p01) + std::uint64_t(p10);
        const U high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + std::uint64_t(p11);
        Wide256 r;
        r.w[0] = std::uint64_t(p00);
        r.w[1] = std::uint64_t(mid);
        r.w[2] = std::uint64_t(high);
        r.w[3] = std::uint64_t((high >> 64) + (p11 >> 64));
        return negative ? r.negated() : r;
    }
    Wide256 negated() const {
        Wide256 r;
        unsigned __int128 carry = 1;
        for (int i = 0; i < 4; ++i) {
            carry += std::uint64_t(~w[i]);
            r.w[i] = std::uint64_t(carry);
            carry >>= 64;
        }
        return r;
    }
    Wide256 operator+(const Wide256& o) const {
        Wide256 r;
        unsigned __int128 carry = 0;
        for (int i = 0; i < 4; ++i) {
            carry += (unsigned __int128)w[i] + o.w[i];
            r.w[i] = std::uint64_t(carry);
            carry >>= 64;
        }
        return r;
    }
    int sign() const {
        if (w[3] >> 63)
            return -1;
        return (w[0] | w[1] | w[2] | w[3]) != 0 ? 1 : 0;
    }
};

inline bool isClosed(const Path& p) {
    return p.size() >= 3 && p.front() == p.back();
}

// ---- Shared area, over vertical slabs -------------------------------------------------------------------------

// A closed path's edge that is not vertical, left end first.
struct Seg {
    P a, b;
    int owner; // 0 or 1
    int path;  // over both shapes
    I dx() const { return I(b.x) - a.x; }
    I dy() const { return I(b.y) - a.y; }
    I k() const { return I(a.y) * dx() - dy() * I(a.x); } // height at x, times dx: dy * x + k
};

// (height of e - height of f) at x, times dx(e) * dx(f) (both positive) = x * A + B.
inline std::pair<I, I> heightGap(const Seg& e, const Seg& f) {
    return {e.dy() * f.dx() - f.dy() * e.dx(), e.k() * f.dx() - f.k() * e.dx()};
}

inline int gapSign(const Seg& e, const Seg& f, I xn, I xd) {
    const auto [a, b] = heightGap(e, f);
    return (Wide256::product(a, xn) + Wide256::product(b, xd)).sign();
}

// Whether, on the vertical line at x = xn / xd (xd > 0) through edges that all span it, some stretch of positive
// length lies inside both shapes.
inline bool sharedOnLine(const std::vector<Seg>& segs, int paths, I xn, I xd) {
    std::vector<std::size_t> order(segs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t i, std::size_t j) { return gapSign(segs[i], segs[j], xn, xd) < 0; });
    std::vector<char> odd(std::size_t(paths), 0);
    int inside[2] = {0, 0};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Seg& s = segs[order[i]];
        char& o = odd[std::size_t(s.path)];
        o = char(o ^ 1);
        inside[s.owner] += o ? 1 : -1;
        if (i + 1 < order.size() && inside[0] > 0 && inside[1] > 0 && gapSign(s, segs[order[i + 1]], xn, xd) < 0)
            return true;
    }
    return false;
}

// Whether the two shapes' insides share area. Between two neighbouring vertex x's, the length the insides share
// on a vertical line is continuous and linear between the x's where two edges cross, so it is positive somewhere
// exactly when it is positive at a slab's ends or at one of those crossings.
inline bool sharedArea(const Shape& s0, const Shape& s1) {
    std::vector<Seg> segs;
    std::vector<std::int64_t> xs;
    int paths = 0;
    for (int owner = 0; owner < 2; ++owner)
        for (const Path& p : owner == 0 ? s0 : s1) {
            const int id = paths++;
            if (!isClosed(p))
                continue;
            for (std::size_t i = 0; i + 1 < p.size(); ++i) {
                P a = p[i], b = p[i + 1];
                if (a.x == b.x)
                    continue;
                if (a.x > b.x)
                    std::swap(a, b);
                segs.push_back({a, b, owner, id});
                xs.push_back(a.x);
                xs.push_back(b.x);
            }
        }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<Seg> span;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        const std::int64_t x0 = xs[i], x1 = xs[i + 1];
        span.clear();
        bool owners[2] = {false, false};
        for (const Seg& s : segs)
            if (s.a.x <= x0 && s.b.x >= x1) {
                span.push_back(s);
                owners[s.owner] = true;
            }
        if (!owners[0] || !owners[1])
            continue;
        if (sharedOnLine(span, paths, x0, 1) || sharedOnLine(span, paths, x1, 1))
            return true;
        for (std::size_t e = 0; e < span.size(); ++e)
            for (std::size_t f = e + 1; f < span.size(); ++f) {
                auto [a, b] = heightGap(span[e], span[f]);
                if (a == 0)
                    continue; // parallel
                // Where they cross: x = -b / a.
                I xn = -b, xd = a;
                if (xd < 0) {
                    xn = -xn;
                    xd = -xd;
                }
                if (xn > I(x0) * xd && xn < I(x1) * xd && sharedOnLine(span, paths, xn, xd))
                    return true;
            }
    }
    return false;
}

// ---- A point in common ----------------------------------------------------------------------------------------

inline int orient(const P& a, const P& b, const P& c) {
    const I v = (I(b.x) - a.x) * (I(c.y) - a.y) - (I(b.y) - a.y) * (I(c.x) - a.x);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

inline bool onSegment(const P& a, const P& b, const P& p) {
    return orient(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
           std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

// Closed segments (a point when a == b) with a point in common.
inline bool segmentsMeet(const P& a, const P& b, const P& c, const P& d) {
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    return onSegment(a, b, c) || onSegment(a, b, d) || onSegment(c, d, a) || onSegment(c, d, b);
}

// p, on none of the closed path's edges, inside it by the parity of the edges a ray towards +x crosses.
inline bool insidePath(const Path& path, const P& p) {
    bool odd = false;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const P& a = path[i];
        const P& b = path[i + 1];
        if ((a.y > p.y) == (b.y > p.y))
            continue;
        const I c = (I(b.x) - a.x) * (I(p.y) - a.y) - (I(p.x) - a.x) * (I(b.y) - a.y);
        if (b.y > a.y ? c > 0 : c < 0)
            odd = !odd;
    }
    return odd;
}

inline bool insideShape(const Shape& s, const P& p) {
    for (const Path& path : s)
        if (isClosed(path) && insidePath(path, p))
            return true;
    return false;
}

inline std::vector<std::pair<P, P>> segmentsOf(const Shape& s) {
    std::vector<std::pair<P, P>> out;
    for (const Path& p : s) {
        if (p.size() == 1)
            out.emplace_back(p[0], p[0]);
        for (std::size_t i = 0; i + 1 < p.size(); ++i)
            out.emplace_back(p[i], p[i + 1]);
    }
    return out;
}

// Whether the shapes have any point in common: outlines that meet, or an outline inside the other's inside (then
// each of its points is, and a vertex tells).
inline bool commonPoint(const Shape& s0, const Shape& s1) {
    const auto e0 = segmentsOf(s0), e1 = segmentsOf(s1);
    for (const auto& [a, b] : e0)
        for (const auto& [c, d] : e1)
            if (segmentsMeet(a, b, c, d))
                return true;
    for (const Path& p : s0)
        for (const P& v : p)
            if (insideShape(s1, v))
                return true;
    for (const Path& p : s1)
        for (const P& v : p)
            if (insideShape(s0, v))
                return true;
    return false;
}

// ---- Generated pairs ------------------------------------------------------------------------------------------

// Numbers from whatever drives the draw (a seeded generator, or a fuzzer's bytes).
template <class Next> struct Draw {
    Next next; // next(n): a number in [0, n)
    int pick(int n) { return n <= 1 ? 0 : int(next(n)); }
    bool chance(int oneIn) { return pick(oneIn) == 0; }
};

template <class Next> Draw(Next) -> Draw<Next>;

struct Pair {
    Shape a, b;
};

// Outlines on a grid of 9 x 9 points (moved by up to 6 steps) whose step runs from 1 unit to 2^27, placed near the
// origin or near either coordinate limit; the second outline is a copy of the first (as is, redrawn from another
// vertex, the other way round, or with extra vertices along its edges), the first moved by a few grid steps, a fresh
// outline, or one that takes some of the first one's vertices. Some paths are open cuts; some templates have a second
// path, such as a straight cut as wide as the outline.
template <class Next> Pair generate(Draw<Next>& d) {
    static constexpr std::int64_t kSteps[] = {1, 2, 7, 1000, std::int64_t(1) << 20, std::int64_t(1) << 27};
    const std::int64_t step = kSteps[d.pick(6)];
    constexpr std::int64_t kLimit = 2147483647;
    const std::int64_t bases[] = {2000, kLimit - 15 * step, -kLimit + 7 * step};
    const std::int64_t base = bases[d.pick(3)];
    const auto at = [&](int gx, int gy) { return P{base + gx * step, base + gy * step}; };
    const auto fresh = [&] {
        // Within a window of 3 to 9 grid points each way.
        const int w = 3 + d.pick(7), h = 3 + d.pick(7), x0 = d.pick(10 - w), y0 = d.pick(10 - h);
        Path p;
        const int n = 3 + d.pick(5);
        for (int i = 0; i < n; ++i)
            p.push_back(at(x0 + d.pick(w), y0 + d.pick(h)));
        if (!d.chance(6))
            p.push_back(p.front());
        return p;
    };
    const auto moved = [&](Shape s, int gx, int gy) {
        for (Path& p : s)
            for (P& v : p) {
                v.x += gx * step;
                v.y += gy * step;
            }
        return s;
    };
    const auto redrawn = [&](Path p) {
        const bool closed = isClosed(p);
        if (closed) {
            p.pop_back();
            std::rotate(p.begin(), p.begin() + d.pick(int(p.size())), p.end());
        }
        if (d.chance(2))
            std::reverse(p.begin(), p.end());
        if (closed)
            p.push_back(p.front());
        return p;
    };
    const auto withMidpoints = [&](const Path& p) {
        Path out;
        for (std::size_t i = 0; i < p.size(); ++i) {
            out.push_back(p[i]);
            if (i + 1 < p.size() && d.chance(2)) {
                const P m{p[i].x + (p[i + 1].x - p[i].x) / 2, p[i].y + (p[i + 1].y - p[i].y) / 2};
                if (onSegment(p[i], p[i + 1], m))
                    out.push_back(m);
            }
        }
        return out;
    };
    Pair pr;
    pr.a.push_back(fresh());
    if (d.chance(4))
        pr.a.push_back(fresh());
    if (d.chance(5)) {
        // A straight cut as wide as the outline.
        std::int64_t lo = pr.a[0][0].x, hi = lo;
        for (const P& v : pr.a[0]) {
            lo = std::min(lo, v.x);
            hi = std::max(hi, v.x);
        }
        const std::int64_t y = base + d.pick(9) * step;
        pr.a.push_back({P{lo, y}, P{hi, y}});
    }
    switch (d.pick(6)) {
    case 0:
        pr.b = pr.a;
        break;
    case 1:
        for (const Path& p : pr.a)
            pr.b.push_back(redrawn(p));
        break;
    case 2:
        for (const Path& p : pr.a)
            pr.b.push_back(withMidpoints(redrawn(p)));
        break;
    case 3:
        pr.b = moved(pr.a, d.pick(13) - 6, d.pick(13) - 6);
        break;
    case 4:
        pr.b.push_back(fresh());
        break;
    default: {
        // Some of the first outline's vertices, in its order, with fresh ones between.
        Path p;
        for (const P& v : pr.a[0]) {
            if (d.chance(2))
                p.push_back(v);
            if (d.chance(3))
                p.push_back(at(d.pick(9), d.pick(9)));
        }
        while (p.size() < 3)
            p.push_back(at(d.pick(9), d.pick(9)));
        p.push_back(p.front());
        pr.b.push_back(p);
    }
    }
    if (d.chance(4))
        std::swap(pr.a, pr.b);
    return pr;
}

// Two outlines along one run of vertices (left to right, up and down), the first closed below it, the second above
// it or below it, drawn from another vertex or the other way round, along part of the run, with extra vertices on
// some edges, a vertex of the run moved, or a hole cut in the first. Along most of the run both outlines turn at
// the same vertices along the same edges, which is what the question decides from the run's ends.
template <class Next> Pair generateSharedRun(Draw<Next>& d) {
    static constexpr std::int64_t kSteps[] = {1, 7, 1000};
    const std::int64_t step = kSteps[d.pick(3)];
    const auto at = [&](int gx, int gy) { return P{2000 + gx * step, 2000 + gy * step}; };
    const int n = 2 + d.pick(8);
    Path run;
    for (int i = 0; i < n; ++i)
        run.push_back(at(2 * i, 4 + d.pick(5)));
    const auto closed = [&](Path p, int y) {
        p.push_back(at(2 * (n - 1) + d.pick(2), y));
        p.push_back(at(d.pick(2) ? 0 : -d.pick(2), y));
        p.push_back(p.front());
        return p;
    };
    Pair pr;
    pr.a.push_back(closed(run, d.pick(3)));
    if (d.chance(4))
        pr.a.push_back({at(1, 1), at(2, 1), at(2, 2), at(1, 1)}); // a hole, below the run
    Path other = run;
    if (d.chance(3)) { // part of the run
        const int from = d.pick(n - 1);
        other = Path(run.begin() + from, run.begin() + from + 2 + d.pick(n - from - 1));
    }
    if (d.chance(4)) // a vertex moved up or down
        other[std::size_t(d.pick(int(other.size())))].y += (d.pick(2) ? 1 : -1) * step;
    if (d.chance(4)) { // an extra vertex along an edge
        const std::size_t i = std::size_t(d.pick(int(other.size()) - 1));
        const P m{(other[i].x + other[i + 1].x) / 2, (other[i].y + other[i + 1].y) / 2};
        if (onSegment(other[i], other[i + 1], m))
            other.insert(other.begin() + std::ptrdiff_t(i) + 1, m);
    }
    Path b = closed(other, d.pick(3) ? 10 + d.pick(3) : 1 + d.pick(3));
    b.pop_back();
    std::rotate(b.begin(), b.begin() + d.pick(int(b.size())), b.end());
    if (d.chance(2))
        std::reverse(b.begin(), b.end());
    b.push_back(b.front());
    pr.b.push_back(b);
    if (d.chance(2))
        std::swap(pr.a, pr.b);
    return pr;
}

// Strokes going back and forth along one line (level, upright or slanting), as a cut drawn over itself again and
// again, some coming back to their start: the second along the same line (the same stroke, moved along it, drawn
// the other way round, with turns of its own or over part of the span), along a line beside it, across it, or a
// closed outline with an edge on it. Some templates also have a closed outline against the line or a second
// stroke. Edges along one line meet over whole stretches, at points that many of them run through.
template <class Next> Pair generateBackAndForth(Draw<Next>& d) {
    static constexpr std::int64_t kSteps[] = {1, 3, 1000, std::int64_t(1) << 20};
    static constexpr P kWays[] = {{1, 0}, {0, 1}, {1, 1}, {2, -1}, {3, 5}};
    const std::int64_t step = kSteps[d.pick(4)];
    const P way = kWays[d.pick(5)];
    constexpr std::int64_t kLimit = 2147483647;
    const std::int64_t bases[] = {2000, kLimit - 120 * step, -kLimit + 120 * step};
    const std::int64_t base = bases[d.pick(3)];
    // along the line from its start, and across it (to the left of the way along)
    const auto at = [&](int along, int across) {
        return P{base + (along * way.x - across * way.y) * step, base + (along * way.y + across * way.x) * step};
    };
    const auto stroke = [&](int lo, int hi, int across) {
        Path p;
        const int n = 2 + d.pick(12);
        const bool turns = d.chance(2); // between the span's ends, some turns a step short of them
        for (int i = 0; i < n; ++i) {
            int u = lo + d.pick(hi - lo + 1);
            if (turns)
                u = (i % 2 == 0 ? lo + (d.chance(4) ? 1 : 0) : hi - (d.chance(4) ? 1 : 0));
            p.push_back(at(u, across));
            if (d.chance(10))
                p.push_back(p.back()); // now and then a point drawn twice
        }
        if (d.chance(2))
            p.push_back(p.front());
        return p;
    };
    const auto outline = [&](int lo, int hi, int across) { // a triangle on the stretch [lo, hi] of the line
        Path p{at(lo, 0), at(hi, 0), at(lo + d.pick(hi - lo + 1), across)};
        if (d.chance(2))
            std::reverse(p.begin(), p.end());
        p.push_back(p.front());
        return p;
    };
    const auto side = [&] { return (d.chance(2) ? 1 : -1) * (1 + d.pick(3)); };
    const auto moved = [&](Path p, int along, int across) {
        for (P& v : p) {
            v.x += (along * way.x - across * way.y) * step;
            v.y += (along * way.y + across * way.x) * step;
        }
        return p;
    };
    Pair pr;
    const int lo = d.pick(4), hi = lo + 2 + d.pick(9);
    pr.a.push_back(stroke(lo, hi, 0));
    if (d.chance(3))
        pr.a.push_back(outline(d.pick(4), 4 + d.pick(9), side()));
    if (d.chance(5))
        pr.a.push_back(stroke(d.pick(6), 6 + d.pick(7), 0));
    const Path& first = pr.a[0];
    switch (d.pick(7)) {
    case 0:
        pr.b = pr.a;
        break;
    case 1:
        pr.b.push_back(moved(first, d.pick(7) - 3, 0));
        break;
    case 2:
        pr.b.push_back(Path(first.rbegin(), first.rend()));
        break;
    case 3: {
        const int from = lo + d.pick(hi - lo), to = from + 1 + d.pick(hi - from);
        pr.b.push_back(stroke(from, to, 0));
        break;
    }
    case 4:
        pr.b.push_back(moved(first, d.pick(5) - 2, d.chance(2) ? 1 : -1));
        break;
    case 5: {
        const int u = lo + d.pick(hi - lo + 1), h = 1 + d.pick(3);
        pr.b.push_back({at(u, -h), at(u, h), at(u, -h)});
        break;
    }
    default:
        pr.b.push_back(outline(lo + d.pick(3), hi - d.pick(3), side()));
    }
    if (d.chance(4))
        pr.b.push_back(d.chance(2) ? stroke(lo, hi, 0) : outline(lo, hi, side()));
    if (d.chance(2))
        std::swap(pr.a, pr.b);
    return pr;
}

inline TemplateRef toTemplate(const Shape& s) {
    RefArray<CutPath> cuts;
    for (const Path& p : s) {
        RefArray<CutPoint> pts;
        for (const P& v : p)
            pts.append(CutPoint(v.x, v.y));
        cuts.append(CutPath(pts));
    }
    return Template::Create(cuts);
}

inline std::string text(const Shape& s) {
    std::string out;
    for (const Path& p : s) {
        out += "[";
        for (const P& v : p)
            out += "(" + std::to_string(v.x) + "," + std::to_string(v.y) + ")";
        out += "]";
    }
    return out;
}

// What the overlap question must answer for a pair: shared area overlaps, no common point is apart, and anything
// else (outlines that touch, a cut inside an outline) is left to the question. Empty when the answers agree.
inline std::string disagreement(const Shape& s0, const Shape& s1) {
    const TemplateRef a = toTemplate(s0), b = toTemplate(s1);
    const bool ab = a->Overlapping(b), ba = b->Overlapping(a);
    if (sharedArea(s0, s1)) {
        if (!ab || !ba)
            return "share area, reported apart: " + text(s0) + " " + text(s1);
    } else if (!commonPoint(s0, s1)) {
        if (ab || ba)
            return "no point in common, reported overlapping: " + text(s0) + " " + text(s1);
    }
    return {};
}

} // namespace OverlapOracle
