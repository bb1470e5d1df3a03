// Turns bytes into pairs of large templates (up to 2,000 vertices together) from recipes that make the overlap
// question work hard, and asks it both ways round: strokes drawn back and forth along a line (turning at the span's
// ends, nested, all over it, now and then at a point drawn twice), zigzags, combs of cuts standing on a line, rings,
// a small outline repeated along a line, copies of the first template's paths (as they are, moved, the other way
// round), and cuts through or ending at the points of a grid. The templates draw on a few lines they share, so that
// their edges run along each other.
//
// With SORBANE_OVERLAP_FUZZ_LIMIT_MS set, a question that takes longer than that many milliseconds is a finding:
// run it from a build whose code under test is a user's Release build (SORBANE_FUZZ_TIMING, see fuzz/CMakeLists.txt),
// on a machine that is not busy. Without it (the whole test run's pass over the seeds) the
// questions are only asked, so no timing can fail a run.
#include "../tests/geometry/OverlapOracle.h"
#include "FuzzBytes.h"
#include "FuzzEnvironment.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

using OverlapOracle::P;
using OverlapOracle::Path;
using OverlapOracle::Shape;

constexpr int kVertices = 2000; // in both templates together

// Draws paths until the bytes or the vertices run out.
class Recipes {
public:
    explicit Recipes(Bytes& in) : in_(in) {
        static constexpr std::int64_t kSteps[] = {1, 3, 40, 1000};
        step_ = kSteps[in_.next(4)];
    }

    Shape shape(const Shape* first) {
        Shape s;
        const int paths = 1 + in_.next(3);
        for (int k = 0; k < paths && left_ > 0; ++k)
            add(s, first);
        return s;
    }

    bool spent() const { return left_ <= 0; }

private:
    // The lines the templates share: through one point, level, upright or slanting, or a unit across from those.
    // Places along and across them go in steps.
    P onLine(int line, std::int64_t along, std::int64_t across = 0) const {
        static constexpr P kWays[] = {{1, 0}, {0, 1}, {1, 1}, {3, -2}};
        const P w = kWays[line % 4];
        const std::int64_t off = line / 4;
        return {100000 + (along * w.x - across * w.y) * step_ - off * w.y,
                100000 + (along * w.y + across * w.x) * step_ + off * w.x};
    }
    int count(int most) {
        const int n = 2 + in_.next(most);
        return std::min(n, left_);
    }
    void put(Shape& s, Path p) {
        if (p.empty())
            return;
        left_ -= int(p.size());
        s.push_back(std::move(p));
    }

    void add(Shape& s, const Shape* first) {
        const int line = in_.next(8);
        // The copy is the seventh choice for the second template: the grid comes after it.
        const int choice = in_.next(first ? 8 : 7);
        switch (!first && choice == 6 ? 7 : choice) {
        case 0:
        case 1: { // a stroke back and forth
            const int n = count(1000), span = 1 + in_.next(2000), from = in_.next(200), turns = in_.next(4);
            const bool twice = in_.next(4) == 0;
            Path p;
            for (int i = 0; i < n && int(p.size()) < n; ++i) {
                std::int64_t u = 0;
                if (turns == 0)
                    u = i % 2 ? span : 0;
                else if (turns == 1)
                    u = i % 2 ? span - i / 2 % (span + 1) : i / 2 % (span + 1);
                else if (turns == 2)
                    u = in_.next(span + 1);
                else
                    u = (i % 2 ? span : 0) + in_.next(3) - 1;
                p.push_back(onLine(line, from + u));
                if (twice && int(p.size()) < n)
                    p.push_back(p.back());
            }
            if (in_.next(2) != 0 && p.size() >= 3)
                p.push_back(p.front());
            put(s, std::move(p));
            break;
        }
        case 2: { // a zigzag along the line, closed above or below
            const int n = count(1000), height = 1 + in_.next(4), side = in_.next(2) ? 1 : -1;
            Path p;
            for (int i = 0; i + 2 < n; ++i)
                p.push_back(onLine(line, i, i % 2 ? height * side : 0));
            if (p.size() >= 2) {
                p.push_back(onLine(line, std::int64_t(p.size()) - 1, 8 * side));
                p.push_back(onLine(line, 0, 8 * side));
                p.push_back(p.front());
            }
            put(s, std::move(p));
            break;
        }
        case 3: { // a comb of cuts standing on the line, each its own path
            const int teeth = std::min(1 + in_.next(500), left_ / 2), gap = 1 + in_.next(4), from = in_.next(200);
            const int height = (in_.next(2) ? 1 : -1) * (1 + in_.next(3));
            for (int i = 0; i < teeth; ++i)
                put(s,
                    {onLine(line, from + std::int64_t(i) * gap, height), onLine(line, from + std::int64_t(i) * gap)});
            break;
        }
        case 4: { // a ring
            const int n = count(1000);
            const double r = 10.0 + in_.next(1000);
            const P c = onLine(line, in_.next(2000));
            Path p;
            for (int i = 0; i < n; ++i) {
                const double a = 2 * M_PI * i / n;
                p.push_back({c.x + std::llround(r * step_ * std::cos(a)), c.y + std::llround(r * step_ * std::sin(a))});
            }
            p.push_back(p.front());
            put(s, std::move(p));
            break;
        }
        case 5: { // a small outline repeated along the line
            const int points = 2 + in_.next(5), times = 1 + in_.next(300);
            Path motif;
            for (int i = 0; i < points; ++i)
                motif.push_back({std::int64_t(in_.next(5)), std::int64_t(in_.next(5)) - 2});
            const bool closed = in_.next(2) != 0;
            for (int t = 0; t < times && left_ > 0; ++t) {
                Path p;
                for (const P& m : motif)
                    p.push_back(onLine(line, std::int64_t(t) * 3 + m.x, m.y));
                if (closed)
                    p.push_back(p.front());
                put(s, std::move(p));
            }
            break;
        }
        case 6: { // a path of the first template, as it is, moved along its line or the other way round
            if (first->empty())
                break;
            Path p = (*first)[std::size_t(in_.next(int(first->size())))];
            if (int(p.size()) > left_)
                break;
            const int how = in_.next(3);
            if (how == 1) {
                const P d = onLine(line, in_.next(5) - 2), o = onLine(line, 0);
                for (P& v : p) {
                    v.x += d.x - o.x;
                    v.y += d.y - o.y;
                }
            } else if (how == 2) {
                std::reverse(p.begin(), p.end());
            }
            put(s, std::move(p));
            break;
        }
        default:
            grid(s);
        }
    }

    // On a grid of points both templates share: straight cuts in many directions through the points, short cuts
    // ending (now and then starting) at them, or a fan of cuts through one point. Many edges run through each point
    // without two of them along one line.
    void grid(Shape& s) {
        static constexpr P kWays[] = {{1, 0}, {0, 1}, {1, 1},  {1, -1}, {1, 2}, {2, 1}, {1, -2}, {2, -1},
                                      {1, 3}, {3, 1}, {1, -3}, {3, -1}, {2, 3}, {3, 2}, {2, -3}, {3, -2},
                                      {1, 4}, {4, 1}, {1, -4}, {4, -1}, {3, 4}, {4, 3}, {3, -4}, {4, -3}};
        constexpr int kWayCount = int(std::size(kWays));
        const std::int64_t gap = 1000 * step_;
        const int side = 2 + in_.next(40), ways = 1 + in_.next(kWayCount);
        const auto at = [&](std::int64_t x, std::int64_t y) { return P{100000 + x * gap, 100000 + y * gap}; };
        const auto inside = [&](std::int64_t x, std::int64_t y) { return x >= 0 && x < side && y >= 0 && y < side; };
        switch (in_.next(3)) {
        case 0: // through the points, a unit past the last at either end
            for (int k = 0; k < ways; ++k) {
                const P w = kWays[k];
                for (int x = 0; x < side; ++x)
                    for (int y = 0; y < side && left_ >= 2; ++y) {
                        if (inside(x - w.x, y - w.y))
                            continue; // not the first point of its line
                        int last = 0;
                        while (inside(x + (last + 1) * w.x, y + (last + 1) * w.y))
                            ++last;
                        const P a = at(x, y), b = at(x + last * w.x, y + last * w.y);
                        put(s, {{a.x - w.x, a.y - w.y}, {b.x + w.x, b.y + w.y}});
                    }
            }
            break;
        case 1: { // feet at the points, from a way none of the cuts through them takes
            const bool fromPoint = in_.next(4) == 0;
            for (int x = 0; x < side; ++x)
                for (int y = 0; y < side && left_ >= 2; ++y) {
                    const P p = at(x, y), q{p.x + 2, p.y + 7};
                    put(s, fromPoint && (x + y) % 3 == 0 ? Path{p, q} : Path{q, p});
                }
            break;
        }
        default: { // a fan through one point
            const P c = at(in_.next(side), in_.next(side));
            const int reach = 1 + in_.next(4);
            for (int k = 0; k < ways && left_ >= 2; ++k)
                put(s, {{c.x - reach * kWays[k].x, c.y - reach * kWays[k].y},
                        {c.x + reach * kWays[k].x, c.y + reach * kWays[k].y}});
        }
        }
    }

    Bytes& in_;
    std::int64_t step_ = 1;
    int left_ = kVertices;
};

double limitMs() {
    const char* text = std::getenv("SORBANE_OVERLAP_FUZZ_LIMIT_MS");
    return text ? std::atof(text) : 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    Recipes recipes(in);
    const Shape a = recipes.shape(nullptr);
    const Shape b = recipes.shape(&a);
    if (a.empty() || b.empty())
        return 0;
    const TemplateRef ta = OverlapOracle::toTemplate(a), tb = OverlapOracle::toTemplate(b);
    static const double limit = limitMs();
    for (const auto& [x, y] : {std::pair{ta, tb}, std::pair{tb, ta}}) {
        // A question over the limit is asked twice more, and the quickest counts: the first of a run (or after a
        // large one) may find its room handed back to the system, and the machine may be busy for a moment.
        double ms = 0;
        bool answer = false;
        for (int round = 0; round < 3 && (round == 0 || ms > limit); ++round) {
            const auto start = std::chrono::steady_clock::now();
            answer = x->Overlapping(y);
            const double took =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ms = round == 0 ? took : std::min(ms, took);
            if (limit <= 0)
                break;
        }
        static double slowest = 0;
        if (limit > 0 && ms > slowest) { // for the run's account of how near the limit it came
            slowest = ms;
            std::fprintf(stderr, "slowest question so far: %.3f ms on %d and %d vertices\n", ms,
                         int(x->Points().size()), int(y->Points().size()));
        }
        if (limit > 0 && ms > limit)
            FuzzEnvironment::finding("the overlap question took too long",
                                     QStringLiteral("%1 ms (answer %2) on %3 and %4 vertices")
                                         .arg(ms)
                                         .arg(answer)
                                         .arg(ta->Points().size())
                                         .arg(tb->Points().size()));
    }
    return 0;
}
