// Hot paths of the shared helpers: number text for every numeric display,
// parsing of typed and remote values, and running statistics per sample.
#include <benchmark/benchmark.h>

#include <QString>
#include <vector>

#include "common/EngNumber.h"
#include "common/Statistics.h"

// Three independent timing loops run fixed inputs through the number formatter, the suffix parser
// and two statistics accumulators, hand the results to DoNotOptimize so the work is not discarded,
// and report items per second.
static void BM_FormatValueWithEngPrefix(benchmark::State& state)
{
    const double values[] = {1.5e6, 0.0025, -47e-12, 123.456, 999.9, 3.3e9, 0.25, 7.25e13};
    const TAMegaMicro modes[] = {ammBoth, ammMicro, ammNone, ammMega};
    int64_t items = 0;
    for (auto _ : state) {
        for (double v : values)
            for (TAMegaMicro m : modes) {
                QString s = FormatValueWithEngPrefix(m, 4, false, v);
                benchmark::DoNotOptimize(s);
                ++items;
            }
    }
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_FormatValueWithEngPrefix);

static void BM_ParseNumberWithSuffix(benchmark::State& state)
{
    // One text has no digits, so an eighth of the items time the parser on input without a number.
    const QString texts[] = {"2.5 m", "1.5MEG(Hz)", "10MHz", "-4.7k", "3 (V)", "1e3", "0.125", "abc"};
    int64_t items = 0;
    for (auto _ : state) {
        for (const QString& t : texts) {
            double v = ParseNumberWithSuffix(t);
            benchmark::DoNotOptimize(v);
            ++items;
        }
    }
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_ParseNumberWithSuffix);

static void BM_StatAccumulate(benchmark::State& state)
{
    std::vector<double> samples(4096);
    // With a 64-bit size_t the product does not wrap: i = 1 gives 761, hence 0.761, and i = 2
    // gives 522, hence 0.522. Samples repeat identically between runs.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = double((i * 2654435761u) % 1000) * 0.001;
    TModedStat window;
    window.SetMode(smWindow, uint32_t(state.range(0)));
    TStat plain;
    int64_t items = 0;
    for (auto _ : state) {
        for (double x : samples) {
            window.AddItem(x);
            plain.AddItem(x);
        }
        // A sample counts once although both accumulators take it, so the rate covers a pair of
        // AddItem calls.
        items += int64_t(samples.size());
        benchmark::DoNotOptimize(window.M());
        benchmark::DoNotOptimize(plain.D());
    }
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_StatAccumulate)->Arg(8)->Arg(1024);
