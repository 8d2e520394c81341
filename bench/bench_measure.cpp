// All single-source time and level parameters of one source on a 4,000-point
// pulse train: the work of one full measurement pass per listed parameter.
#include <benchmark/benchmark.h>

#include <QString>

#include "measurements/MeasAlgorithms.h"
#include "measurements/MeasCycle.h"
#include "measurements/MeasLevels.h"
#include "measurements/MeasParams.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace {

double Pulse(int i)
{
    if (i < 20) return 0;
    const int k = (i - 20) % 200;
    if (k <= 25) return k / 25.0;
    if (k < 60) return k == 30 ? 1.2 : 1.0;
    if (k <= 85) return 1.0 - (k - 60) / 25.0;
    return k == 90 ? -0.1 : 0.0;
}

void BM_MeasureAll(benchmark::State& state)
{
    InitSignalObjects();
    InitSignalSources();
    InitMeasurements();
    TSignalObj& s = SignalObj(0);
    const int n = 4000;
    s.SetKolPointsAbs(n);
    s.SetArgNaTchkMain(1e-9);
    s.SetFactFirstPointTime(0);
    s.SetTime_LeftScreen_Main(0);
    s.SetTimeFreq_ToDiv(n * 1e-9 / 10);
    s.SetVoltNaDelenieAbs(0.25);
    s.SetMiddle_Y_Value(0.5);
    for (int i = 0; i < n; ++i) s.SetReAbs(i, Pulse(i));
    MeasureSource(0, 3);

    // Every time and level parameter except the jitter ones, which need many
    // acquisitions.
    struct TRef {
        int group, number;
    };
    std::vector<TRef> params;
    for (int p = 0; p < MeasParamCount(tpgXParams); ++p)
        if (p < xpPosJitterPp) params.push_back({tpgXParams, p});
    for (int p = 0; p < MeasParamCount(tpgYParams); ++p) params.push_back({tpgYParams, p});

    for (auto _ : state) {
        // The list holds at most 12 entries: measure in batches.
        double sum = 0;
        for (size_t first = 0; first < params.size(); first += kMaxMeasEntries) {
            state.PauseTiming();
            RemoveAllMeasParameters();
            for (size_t i = first; i < params.size() && i < first + kMaxMeasEntries; ++i)
                AddMeasParameter(0, params[i].group, params[i].number);
            state.ResumeTiming();
            for (int i = 0; i < MeasList().Count(); ++i) {
                double v;
                QString unit;
                bool mixed;
                MeasureParameter(i, v, unit, mixed);
                sum += v;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(params.size()));
    FinalizeMeasurements();
    FinalizeSignalSources();
    FinalizeSignalObjects();
}
BENCHMARK(BM_MeasureAll);

} // namespace
