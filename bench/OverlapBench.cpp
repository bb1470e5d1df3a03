// One drag step of the nesting canvas: after the selected template moved, the nest's overlap marks are
// recomputed. Measured as the whole DetectOverlap (marks, redraws) and as the bare overlap question (the
// selected template against every other) beside Boost.Geometry's intersects on the same polygons.
//
// The nest: round templates on a staggered grid across a 60-inch film, each one's box overlapping its four
// diagonal neighbours' boxes while the outlines stay apart, so every such pair needs the full edge test.
#include "geometry/TemplateGroup.h"
#include "templates/PLTUtilities.h"

#include <benchmark/benchmark.h>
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
RefArray<TemplateRef> nest(int count, int vertices, std::size_t& middle) {
    RefArray<TemplateRef> out;
    const int rows = 11;
    for (int i = 0; i < count; ++i) {
        const int row = i % rows, col = i / rows;
        const double cx = 3100 + 6100.0 * col + (row % 2 ? 3050 : 0);
        const double cy = 3100 + 5300.0 * row;
        out.append(roundTemplate(cx, cy, vertices));
    }
    middle = static_cast<std::size_t>(count / 2);
    return out;
}

void setUpNest() {
    PLTUtilities::resetState();
    PLTUtilities::NestPanelOpened();
    PLTUtilities::FilmWidthText("60", false);
}

void BM_DetectOverlap(benchmark::State& state) {
    setUpNest();
    std::size_t middle = 0;
    PLTUtilities::PLTO = nest(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), middle);
    PLTUtilities::PLTO[middle] = PLTUtilities::PLTO[middle]->SelectTemplate(true);
    PLTUtilities::DetectOverlap(); // first pass draws everything; the selected template is first from now on
    qint64 dx = 1;
    for (auto _ : state) {
        PLTUtilities::PLTO[0] = PLTUtilities::PLTO[0]->AdjustPosition(dx, 0)->UpdatePosition();
        dx = -dx;
        PLTUtilities::DetectOverlap();
    }
    for (const TemplateRef& t : PLTUtilities::PLTO)
        if (t->Overlapped)
            state.SkipWithError("the nest should have no overlap");
}

void BM_OverlapQuestion(benchmark::State& state) {
    std::size_t middle = 0;
    const auto all = nest(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), middle);
    const TemplateRef sel = all[middle];
    for (auto _ : state) {
        bool any = false;
        for (const TemplateRef& t : all)
            if (t != sel && sel->Overlapping(t))
                any = true;
        benchmark::DoNotOptimize(any);
    }
}

BPolygon toBoost(const TemplateRef& t) {
    BPolygon poly;
    for (const CutPoint& p : t->Cuts[0].Points)
        bg::append(poly.outer(), BPoint(p.x, p.y));
    bg::correct(poly);
    return poly;
}

void BM_BoostIntersects(benchmark::State& state) {
    std::size_t middle = 0;
    const auto all = nest(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), middle);
    std::vector<BPolygon> polys;
    for (const TemplateRef& t : all)
        polys.push_back(toBoost(t));
    const BPolygon& sel = polys[middle];
    for (auto _ : state) {
        bool any = false;
        for (std::size_t i = 0; i < polys.size(); ++i)
            if (i != middle && bg::intersects(sel, polys[i]))
                any = true;
        benchmark::DoNotOptimize(any);
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {10, 50, 200})
        for (int v : {100, 1000, 10000})
            b->Args({n, v});
    b->ArgNames({"templates", "vertices"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DetectOverlap)->Apply(sizes);
BENCHMARK(BM_OverlapQuestion)->Apply(sizes);
BENCHMARK(BM_BoostIntersects)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
