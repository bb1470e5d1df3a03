// Reading HP-GL template text: 1, 100 and 1,000 templates of 1,000 vertices each, side by side on the film,
// read with and without joining contained outlines.
#include "geometry/TemplateGroup.h"
#include "templates/PLTUtilities.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// One closed outline of `vertices` points (a wavy ring, so the vertices are all different) per template.
QString nestText(int templates, int vertices) {
    QString text = QStringLiteral("IN;");
    for (int t = 0; t < templates; ++t) {
        const double cx = 30000.0 * (t % 40) + 15000, cy = 30000.0 * (t / 40) + 15000;
        for (int i = 0; i < vertices; ++i) {
            const double a = 2 * M_PI * (i % (vertices - 1)) / (vertices - 1);
            const double r = 12000 + 800 * std::sin(7 * a);
            text += (i == 0 ? QLatin1String("PU") : QLatin1String("PD"));
            text +=
                QString::number(qRound(cx + r * std::cos(a))) + u',' + QString::number(qRound(cy + r * std::sin(a)));
            text += u';';
        }
    }
    return text + QStringLiteral("PU;");
}

void ReadPLTData(benchmark::State& state, bool combine) {
    const QString text = nestText(static_cast<int>(state.range(0)), 1000);
    std::size_t read = 0;
    for (auto _ : state) {
        auto g = PLTUtilities::ReadPLTData(text, combine);
        read = g->Templates.size();
        benchmark::DoNotOptimize(g);
    }
    if (read != static_cast<std::size_t>(state.range(0)))
        state.SkipWithError("wrong template count");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
    state.counters["vertices"] = static_cast<double>(state.range(0)) * 1000;
}

void BM_ReadPLTData(benchmark::State& state) {
    ReadPLTData(state, false);
}
void BM_ReadPLTDataJoined(benchmark::State& state) {
    ReadPLTData(state, true);
}

BENCHMARK(BM_ReadPLTData)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPLTDataJoined)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
