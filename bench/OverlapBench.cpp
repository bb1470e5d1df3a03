// The overlap question of one drag step on the nesting canvas: the selected template against every other one,
// beside Boost.Geometry's intersects on the same polygons behind an envelope check, at three sizes. Both must give
// the known answers on overlapping, nested, touching and apart pairs. Also the whole DetectOverlap of a drag's
// first (cold) step and of a later step (marks, redraws), for information. And outlines that touch along a long run
// against the same pair a unit apart; and strokes drawn back and forth along one line, on a copy of themselves or on
// one whose turns lie further along, against those touching outlines, at two sizes and from one size to the other.
//
// The nest: bench/support/RoundNest.h.
#include "bench/support/RoundNest.h"
#include "bench/support/SideBySide.h"
#include "geometry/TemplateGroup.h"
#include "nesting/NestState.h"
#include "templates/PLTUtilities.h"

namespace bg = boost::geometry;
using RoundNest::BBox;
using RoundNest::BPolygon;
using RoundNest::nest;
using RoundNest::Radius;
using RoundNest::roundTemplate;
using RoundNest::toBoost;

namespace {

// The pairs whose answer is known, added to the nest around the selected template (the middle one): one that
// overlaps it (shifted by half a radius), one nested inside it, one that touches it at a single vertex, and one
// just apart (a unit past touching). The timed question then has answers of both kinds, so a question that says
// "never" (or "always") fails the check instead of winning the race.
struct KnownPairs {
    std::size_t overlapping, nested, touching, apart;
};

RefArray<TemplateRef> nestWithPairs(int count, int vertices, std::size_t& middle, KnownPairs& known) {
    RefArray<TemplateRef> all = nest(count, vertices);
    middle = all.size() / 2;
    const int row = int(middle) % 11, col = int(middle) / 11;
    const double cx = 3100 + 6100.0 * col + (row % 2 ? 3050 : 0);
    const double cy = 3100 + 5300.0 * row;
    known.overlapping = all.size();
    all.append(roundTemplate(cx + Radius / 2, cy + Radius / 3, vertices));
    known.nested = all.size();
    all.append(roundTemplate(cx, cy, vertices, Radius / 3));
    // Vertex vertices/2 of a ring lies at angle pi: exactly on the selected ring's vertex 0 when 2 radii away.
    known.touching = all.size();
    all.append(roundTemplate(cx + 2 * Radius, cy, vertices));
    known.apart = all.size();
    all.append(roundTemplate(cx + 2 * Radius + 2, cy, vertices));
    return all;
}

std::vector<std::size_t> expectedYes(const KnownPairs& known) {
    return {known.overlapping, known.nested, known.touching};
}

// Each sample asks the question `perSample` times, so the clock's resolution does not matter. The reference is what
// a Boost user writes: the envelopes kept beside the polygons (as a template keeps its box), a box test first, then
// intersects on the polygons.
void question(int templates, int vertices, int perSample, Bench::Goal goal, double limit) {
    std::size_t middle = 0;
    KnownPairs known{};
    const auto all = nestWithPairs(templates, vertices, middle, known);
    const TemplateRef sel = all[middle];
    std::vector<BPolygon> polys;
    std::vector<BBox> boxes;
    for (const TemplateRef& t : all) {
        polys.push_back(toBoost(t));
        boxes.push_back(bg::return_envelope<BBox>(polys.back()));
    }
    const std::vector<std::size_t> expected = expectedYes(known);

    std::vector<std::size_t> oursSaid, boostSaid;
    const auto oursOnce = [&] {
        oursSaid.clear();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (i != middle && sel->Overlapping(all[i]))
                oursSaid.push_back(i);
    };
    const auto boostOnce = [&] {
        boostSaid.clear();
        for (std::size_t i = 0; i < polys.size(); ++i)
            if (i != middle && bg::intersects(boxes[middle], boxes[i]) && bg::intersects(polys[middle], polys[i]))
                boostSaid.push_back(i);
    };
    oursOnce();
    boostOnce();
    if (oursSaid != expected)
        throw std::runtime_error("the overlap question gave wrong answers on the known pairs");
    if (boostSaid != expected)
        throw std::runtime_error("the reference gave wrong answers on the known pairs");

    // Asks the question perSample times and checks the last answers; the time of one question.
    const auto timed = [&](const auto& once, const std::vector<std::size_t>& said, const char* who) {
        const double ms = Bench::timeMs([&] {
            for (int k = 0; k < perSample; ++k)
                once();
        });
        if (said != expected)
            throw std::runtime_error(std::string(who) + " changed its answers");
        return ms / perSample;
    };
    Bench::measured([&] {
        Bench::Samples ours, boost;
        Bench::alternate(
            Bench::reps(21), [&] { return timed(oursOnce, oursSaid, "the overlap question"); },
            [&] { return timed(boostOnce, boostSaid, "the reference"); }, ours, boost);
        return Bench::timeRow("overlap question, " + std::to_string(templates) + " x " + std::to_string(vertices) +
                                  " vertices, vs Boost envelope + intersects",
                              ours, boost, goal, limit);
    });
}

// The whole drag step: DetectOverlap after the selected template moved, beside the bare question. The first
// DetectOverlap of a drag (every picture drawn, the selected template moved to the front) is shown beside it too.
void dragStep(int templates, int vertices) {
    const auto start = [&] {
        PLTUtilities::resetState();
        PLTUtilities::NestPanelOpened();
        PLTUtilities::FilmWidthText("60", false);
        PLTUtilities::PLTO = nest(templates, vertices);
        const std::size_t middle = PLTUtilities::PLTO.size() / 2;
        PLTUtilities::PLTO[middle] = PLTUtilities::PLTO[middle]->SelectTemplate(true);
    };
    const auto all = nest(templates, vertices);
    const TemplateRef sel = all[all.size() / 2];
    const auto bareQuestion = [&] {
        return Bench::timeMs([&] {
            bool any = false;
            for (const TemplateRef& t : all)
                if (t != sel && sel->Overlapping(t))
                    any = true;
            Bench::keep(any);
        });
    };
    const std::string size = std::to_string(templates) + " x " + std::to_string(vertices);
    Bench::measured([&] {
        Bench::Samples cold, bare;
        Bench::alternate(
            Bench::reps(7),
            [&] {
                start();
                return Bench::timeMs([] { PLTUtilities::DetectOverlap(); });
            },
            bareQuestion, cold, bare);
        return Bench::timeRow("drag's first step (DetectOverlap, cold), " + size + ", vs its overlap question", cold,
                              bare);
    });

    start();
    PLTUtilities::DetectOverlap(); // the first pass draws everything; the selected template is first from now on
    qint64 dx = 1;
    Bench::measured([&] {
        Bench::Samples step, bare;
        Bench::alternate(
            Bench::reps(11),
            [&] {
                return Bench::timeMs([&] {
                    PLTUtilities::PLTO[0] = PLTUtilities::PLTO[0]->AdjustPosition(dx, 0)->UpdatePosition();
                    dx = -dx;
                    PLTUtilities::DetectOverlap();
                });
            },
            bareQuestion, step, bare);
        return Bench::timeRow("drag step (DetectOverlap, warm), " + size + ", vs its overlap question", step, bare);
    });
    for (const TemplateRef& t : PLTUtilities::PLTO)
        if (t->Overlapped)
            throw std::runtime_error("the nest should have no overlap");
}

// The overlap question both ways round, `perSample` times: the time of one pair.
double pairMs(const TemplateRef& a, const TemplateRef& b, int perSample) {
    return Bench::timeMs([&] {
               bool any = false;
               for (int k = 0; k < perSample; ++k)
                   any = a->Overlapping(b) || b->Overlapping(a) || any;
               Bench::keep(any);
           }) /
           perSample;
}

// A closed outline along a zigzag of `teeth` vertices, left to right, closed below it or above it and moved by dy.
TemplateRef zigzag(int teeth, bool above, qint64 dy) {
    RefArray<CutPoint> pts;
    const qint64 x0 = 5000, y0 = 5000 + dy;
    for (int i = 0; i < teeth; ++i)
        pts.append(CutPoint(x0 + qint64(i) * 40, y0 + (i % 2) * 40));
    const qint64 end = x0 + qint64(teeth - 1) * 40, far = above ? y0 + 400 : y0 - 400;
    pts.append(CutPoint(end, far));
    pts.append(CutPoint(x0, far));
    pts.append(CutPoint(x0, y0));
    RefArray<CutPath> cuts;
    cuts.append(CutPath(pts));
    return Template::Create(cuts);
}

// Two outlines along the same zigzag, the same way round, one closed below it and one above: they touch at every
// vertex and share no area. The same pair moved one unit apart is the reference: touching must cost about what the
// edge test costs.
void touchingRun(int teeth, int perSample) {
    const TemplateRef below = zigzag(teeth, false, 0), above = zigzag(teeth, true, 0), apart = zigzag(teeth, true, 1);
    if (below->Overlapping(above) || above->Overlapping(below) || below->Overlapping(apart))
        throw std::runtime_error("outlines along one zigzag were reported overlapping");
    Bench::measured([&] {
        Bench::Samples touching, moved;
        Bench::alternate(
            Bench::reps(15), [&] { return pairMs(below, above, perSample); },
            [&] { return pairMs(below, apart, perSample); }, touching, moved);
        return Bench::timeRow("overlap question, outlines touching at each of " + std::to_string(teeth) +
                                  " vertices, vs the pair a unit apart",
                              touching, moved, Bench::Goal::AtMost, 2.0);
    });
}

// One stroke drawn back and forth `turns` times along a level line, 100,000 units long, from `shift` on: every
// edge runs the line's whole length, and it ends where it began.
TemplateRef backAndForth(int turns, qint64 shift) {
    RefArray<CutPoint> pts;
    for (int i = 0; i <= turns; ++i)
        pts.append(CutPoint(5000 + shift + (i % 2 ? 100000 : 0), 5000));
    if (turns % 2 != 0)
        pts.append(CutPoint(5000 + shift, 5000));
    RefArray<CutPath> cuts;
    cuts.append(CutPath(pts));
    return Template::Create(cuts);
}

struct Strokes {
    TemplateRef stroke, copy, shifted; // the stroke, a copy on it, and one whose turns lie 50 units further on
};

Strokes strokes(int turns) {
    Strokes s{backAndForth(turns, 0), backAndForth(turns, 0), backAndForth(turns, 50)};
    for (const TemplateRef& other : {s.copy, s.shifted})
        if (s.stroke->Overlapping(other) || other->Overlapping(s.stroke))
            throw std::runtime_error("strokes along one line were reported overlapping");
    return s;
}

// Edges along one line meet over their whole length: strokes drawn back and forth over each other must cost about
// what outlines touching at every vertex cost (the touching row's pair, as many vertices).
void strokesAlongOneLine(int turns, int perSample) {
    const Strokes s = strokes(turns);
    const TemplateRef below = zigzag(turns, false, 0), above = zigzag(turns, true, 0);
    if (below->Overlapping(above) || above->Overlapping(below))
        throw std::runtime_error("outlines along one zigzag were reported overlapping");
    for (const auto& [other, what] :
         {std::pair{s.copy, "a copy on it"}, std::pair{s.shifted, "one with its turns moved"}})
        Bench::measured([&, other = other, what = what] {
            Bench::Samples ours, touching;
            Bench::alternate(
                Bench::reps(15), [&] { return pairMs(s.stroke, other, perSample); },
                [&] { return pairMs(below, above, perSample); }, ours, touching);
            return Bench::timeRow("overlap question, a stroke drawn back and forth " + std::to_string(turns) +
                                      " times along a line and " + what + ", vs outlines touching at as many vertices",
                                  ours, touching, Bench::Goal::AtMost, 2.0);
        });
}

// Ten times the turns must cost about ten times as much (near-linear growth), not a hundred times.
void strokesGrowth(int turns, int perSample) {
    const Strokes small = strokes(turns), large = strokes(10 * turns);
    for (const auto& [pick, what] :
         {std::pair{&Strokes::copy, "a copy on it"}, std::pair{&Strokes::shifted, "one with its turns moved"}})
        Bench::measured([&, pick = pick, what = what] {
            Bench::Samples big, little;
            Bench::alternate(
                Bench::reps(9), [&] { return pairMs(large.stroke, large.*pick, perSample); },
                [&] { return pairMs(small.stroke, small.*pick, 10 * perSample); }, big, little);
            return Bench::timeRow("overlap question, a stroke drawn back and forth " + std::to_string(10 * turns) +
                                      " times along a line and " + what + ", vs " + std::to_string(turns) + " times",
                                  big, little, Bench::Goal::AtMost, 15.0);
        });
}

} // namespace

int main() {
    touchingRun(1000, 20);
    touchingRun(10000, 2);
    strokesAlongOneLine(1000, 20);
    strokesAlongOneLine(10000, 2);
    strokesGrowth(1000, 2);
    question(50, 1000, 20, Bench::Goal::AtMost, 1.0);
    question(200, 1000, 5, Bench::Goal::AtMost, 1.0);
    question(50, 10000, 2, Bench::Goal::AtMost, 1.0);
    dragStep(50, 1000);
    return 0;
}
