// Hit histograms of a full 250,000-point record: the window histogram the
// autoscale fills, and the two-dimensional histogram of the histogram
// function (one record per acquisition hand-over).
#include <benchmark/benchmark.h>

#include <cmath>

#include "measurements/Histograms.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace {

constexpr int kPoints = 250000;

void LoadRecord()
{
    InitSignalSources();
    InitSignalObjects();
    TSignalObj& s = SignalObj(0);
    s.SetKolPointsAbs(kPoints);
    s.SetArgNaTchkMain(1e-12);
    s.SetKSecToAux(1);
    s.SetFactFirstPointTime(0);
    s.SetTime_LeftScreen_Main(0);
    s.SetTimeFreq_ToDiv(kPoints * 1e-12 / 10);
    s.SetVoltNaDelenieAbs(0.1);
    s.SetVerticalZoom(1);
    s.SetMiddle_Y_Value(0);
    s.SetVerticalPosition(0);
    // A sine with some noise-like detail over six divisions.
    for (int i = 0; i < kPoints; ++i) s.SetReAbs(i, 0.3 * std::sin(i * 0.001) + 0.01 * std::sin(i * 0.37));
    SignalSources().FEnablity[0] = true;
}

void Unload()
{
    FinalizeSignalObjects();
    FinalizeSignalSources();
}

} // namespace

static void BM_Histogram(benchmark::State& state)
{
    LoadRecord();
    WindowHist::TVertHist h;
    h.SetWindowEnable(true);
    h.SetWindowQuant(200, 800);
    for (auto _ : state) {
        h.AddHotOfSignal(0);
        h.AddSignal(0);
        benchmark::DoNotOptimize(h.GetWindMean_Abs());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
    Unload();
}
BENCHMARK(BM_Histogram);

static void BM_FullHistogramAddSignal(benchmark::State& state)
{
    LoadRecord();
    TFullHist h;
    h.SetAxis(haVertic);
    h.SetWindowHistogram(THistRect{1000, 900, 3000, 100});
    for (auto _ : state) {
        h.AddNewSignal(0);
        benchmark::DoNotOptimize(h.GetExpectat_Abs(hpWind));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
    Unload();
}
BENCHMARK(BM_FullHistogramAddSignal);
