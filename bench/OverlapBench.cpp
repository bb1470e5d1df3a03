// The overlap question of one drag step on the nesting canvas: the selected template against every other one,
// beside Boost.Geometry's intersects on the same polygons. Also the whole DetectOverlap of that step (marks,
// redraws), for information.
//
// The nest: round templates on a staggered grid across a 60-inch film, each one's box overlapping its four
// diagonal neighbours' boxes while the outlines stay apart, so every such pair needs the full edge test.
#include "bench/support/SideBySide.h"
#include "geometry/TemplateGroup.h"
#include "nesting/NestState.h"
#include "templates/PLTUtilities.h"

#include <boost/geometry.hpp>
#include <cmath>

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<long long>;
using BPolygon = bg::model::polygon<BPoint>;

namespace {

constexpr double Radius = 3000;

TemplateRef roundTemplate(double cx, double cy, int vertices) {
    RefArray<CutPoint> pts;
    pts.reserve(static_cast<std::size_t>(vertices) + 1);
    for (int i = 0; i <= vertices; ++i) {
        const double a = 2 * M_PI * (i % vertices) / vertices;
        pts.append(
            CutPoint(CutPoint::toUnits(cx + Radius * std::cos(a)), CutPoint::toUnits(cy + Radius * std::sin(a))));
    }
    RefArray<CutPath> cuts;
    cuts.append(CutPath(pts));
    return Template::Create(cuts);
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

// Each sample asks the question `perSample` times, so the clock's resolution does not matter.
void question(int templates, int vertices, int perSample, Bench::Goal goal, double limit) {
    const auto all = nest(templates, vertices);
    const std::size_t middle = all.size() / 2;
    const TemplateRef sel = all[middle];
    std::vector<BPolygon> polys;
    for (const TemplateRef& t : all)
        polys.push_back(toBoost(t));

    int oursSaid = 0, boostSaid = 0;
    Bench::Samples ours, boost;
    Bench::alternate(
        Bench::reps(21),
        [&] {
            return Bench::timeMs([&] {
                       for (int k = 0; k < perSample; ++k)
                           for (const TemplateRef& t : all)
                               if (t != sel && sel->Overlapping(t))
                                   ++oursSaid;
                   }) /
                   perSample;
        },
        [&] {
            return Bench::timeMs([&] {
                       for (int k = 0; k < perSample; ++k)
                           for (std::size_t i = 0; i < polys.size(); ++i)
                               if (i != middle && bg::intersects(polys[middle], polys[i]))
                                   ++boostSaid;
                   }) /
                   perSample;
        },
        ours, boost);
    if (oursSaid != 0 || boostSaid != 0)
        throw std::runtime_error("the nest should have no overlap");
    Bench::timeRow("overlap question, " + std::to_string(templates) + " x " + std::to_string(vertices) +
                       " vertices, vs Boost intersects",
                   ours, boost, goal, limit)
        .print();
}

// The whole drag step: DetectOverlap after the selected template moved, beside the bare question.
void dragStep(int templates, int vertices) {
    PLTUtilities::resetState();
    PLTUtilities::NestPanelOpened();
    PLTUtilities::FilmWidthText("60", false);
    PLTUtilities::PLTO = nest(templates, vertices);
    const std::size_t middle = PLTUtilities::PLTO.size() / 2;
    PLTUtilities::PLTO[middle] = PLTUtilities::PLTO[middle]->SelectTemplate(true);
    PLTUtilities::DetectOverlap(); // the first pass draws everything; the selected template is first from now on
    qint64 dx = 1;
    const auto all = nest(templates, vertices);
    const TemplateRef sel = all[middle];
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
        [&] {
            return Bench::timeMs([&] {
                bool any = false;
                for (const TemplateRef& t : all)
                    if (t != sel && sel->Overlapping(t))
                        any = true;
                Bench::keep(any);
            });
        },
        step, bare);
    for (const TemplateRef& t : PLTUtilities::PLTO)
        if (t->Overlapped)
            throw std::runtime_error("the nest should have no overlap");
    Bench::timeRow("drag step (DetectOverlap), " + std::to_string(templates) + " x " + std::to_string(vertices) +
                       ", vs its overlap question",
                   step, bare)
        .print();
}

} // namespace

int main() {
    question(50, 1000, 20, Bench::Goal::AtMost, 1.0);
    question(200, 10000, 1, Bench::Goal::None, 0);
    dragStep(50, 1000);
    return 0;
}
