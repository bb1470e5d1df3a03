// The overlap question of one drag step on the nesting canvas: the selected template against every other one,
// beside Boost.Geometry's intersects on the same polygons behind an envelope check, at three sizes. Both must give
// the known answers on overlapping, nested, touching and apart pairs. Also the whole DetectOverlap of a drag's
// first (cold) step and of a later step (marks, redraws), for information.
//
// The nest: round templates on a staggered grid across a 60-inch film, each one's box overlapping its four
// diagonal neighbours' boxes while the outlines stay apart, so every such pair needs the full edge test.
#include "bench/support/RoundTemplate.h"
#include "bench/support/SideBySide.h"
#include "geometry/TemplateGroup.h"
#include "nesting/NestState.h"
#include "templates/PLTUtilities.h"

#include <boost/geometry.hpp>
#include <cmath>

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<long long>;
using BPolygon = bg::model::polygon<BPoint>;
using BBox = bg::model::box<BPoint>;

namespace {

constexpr double Radius = 3000;

TemplateRef roundTemplate(double cx, double cy, int vertices, double radius = Radius) {
    return Bench::roundTemplate(cx, cy, vertices, radius);
}

// Templates in rows across the film (y), staggered: same-row boxes apart, diagonal neighbours' boxes overlap.
RefArray<TemplateRef> nest(int count, int vertices) {
    RefArray<TemplateRef> out;
    const int rows = 11;
    for (int i = 0; i < count; ++i) {
        const int row = i % rows, col = i / rows;
        const double cx = 3100 + 6100.0 * col + (row % 2 ? 3050 : 0);
        const double cy = 3100 + 5300.0 * row;
        out.append(roundTemplate(cx, cy, vertices));
    }
    return out;
}

BPolygon toBoost(const TemplateRef& t) {
    BPolygon poly;
    for (const CutPoint& p : t->Cuts[0].Points)
        bg::append(poly.outer(), BPoint(p.x, p.y));
    bg::correct(poly);
    return poly;
}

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

} // namespace

int main() {
    question(50, 1000, 20, Bench::Goal::AtMost, 1.0);
    question(200, 1000, 5, Bench::Goal::AtMost, 1.0);
    question(50, 10000, 2, Bench::Goal::AtMost, 1.0);
    dragStep(50, 1000);
    return 0;
}
