// Reading a JSON object of many members, as a hostile or broken server might send a settings file: our reader
// beside the library's own, which looks every new member up among all before it (the time grows with the square
// of the members). Both build the same ordered value. Run with --benchmark_enable_random_interleaving=true so the
// two take turns; each size runs five times, and the min and median rows of the two give the ratio.
#include "platform/Json.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

QByteArray manyMembers(int n) {
    std::string text = "{";
    for (int i = 0; i < n; ++i)
        text += (i ? ",\"Maker " : "\"Maker ") + std::to_string(i) + "\":{\"Model\":\"USB~m~M|" + std::to_string(i) +
                "\",\"PostFeed\":\"1\"}";
    return QByteArray::fromStdString(text + "}");
}

void BM_ParseOurs(benchmark::State& state) {
    const QByteArray text = manyMembers(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonUtil::parse(text));
}

void BM_ParseLibrary(benchmark::State& state) {
    const QByteArray text = manyMembers(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(text.constData(), text.constData() + text.size()));
}

double minimum(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)
        ->Arg(10000)
        ->Arg(50000)
        ->Repetitions(5)
        ->ComputeStatistics("min", minimum)
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ParseOurs)->Apply(sizes);
BENCHMARK(BM_ParseLibrary)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
