// Shaping cost against job length: a job of pen moves with a few commands that the Filter rules rewrite,
// shaped with a Filter of 20 rules and a Footer. Shaping must stay linear in the job's length.
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"

#include <benchmark/benchmark.h>

namespace {

QString makeJob(qsizetype size) {
    QString job = QStringLiteral("IN;VS10;");
    job.reserve(size + 64);
    int i = 0;
    while (job.size() < size) {
        const int x = (i * 37) % 20000;
        const int y = (i * 91) % 12000;
        job += QStringLiteral("PU%1,%2;PD%3,%4;").arg(x).arg(y).arg(x + 250).arg(y + 120);
        if (i % 500 == 0)
            job += QStringLiteral("VS10;!");
        ++i;
    }
    job += QStringLiteral("PU;");
    return job;
}

QStringList twentyRules() {
    return {
        "VS~esc~VS20;",    "!~esc~NULL",    "PR;PD,~esc~PD", "SP~esc~NULL",  "IN;~esc~IN;IN;",
        "VS20;~esc~VS25;", "XY~esc~NULL",   "AA~esc~BB",     "LT~esc~NULL",  "FS~esc~FS3;",
        "PT~esc~NULL",     "CI~esc~NULL",   "WD~esc~NULL",   "DF;~esc~NULL", "TL~esc~NULL",
        "ZZ9;~esc~NULL",   "EA~esc~EA0,0;", "RO~esc~NULL",   "PS~esc~NULL",  "?~esc~NULL",
    };
}

void BM_ShapeJob(benchmark::State& state) {
    const QString job = makeJob(state.range(0));
    CutterUtilities::Filter = twentyRules();
    CutterUtilities::Footer = {"40", "PU~esc~IN;"};
    CutterUtilities::tlength = 1200;
    CutterUtilities::PostFeed = 2.5;
    for (auto _ : state) {
        CutterUtilities::pltData = job;
        benchmark::DoNotOptimize(CutterUtilities::UTL_CUT_FilterPLT());
    }
    state.SetBytesProcessed(state.iterations() * job.size());
    state.SetComplexityN(job.size());
}
BENCHMARK(BM_ShapeJob)
    ->Arg(1 << 20)
    ->Arg(2 << 20)
    ->Arg(4 << 20)
    ->Arg(10 << 20) // a 10 MB job
    ->Arg(20 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A Repeat header item writes its text once for every character of the job, in front of it.
void BM_ShapeRepeat(benchmark::State& state) {
    const QString job = makeJob(state.range(0));
    CutterUtilities::Header = {"Repeat~esc~;"};
    CutterUtilities::Filter.clear();
    CutterUtilities::Footer.clear();
    CutterUtilities::mycutter = std::make_shared<Cutter>(QString(), QString());
    for (auto _ : state) {
        CutterUtilities::pltData = job;
        benchmark::DoNotOptimize(CutterUtilities::UTL_CUT_FilterPLT());
    }
    CutterUtilities::Header.clear();
    CutterUtilities::mycutter.reset();
    state.SetBytesProcessed(state.iterations() * job.size());
}
BENCHMARK(BM_ShapeRepeat)->Arg(1 << 20)->Arg(5 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
