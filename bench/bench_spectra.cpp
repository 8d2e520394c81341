// Spectra of FFT math functions and the branch means of a long record, both
// run on every acquisition while such a function is shown.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "waveforms/BranchDefect.h"
#include "waveforms/SignalObj.h"
#include "waveforms/Spectra.h"

namespace {

std::unique_ptr<TSignalObj> MakeWave(int n)
{
    auto o = std::make_unique<TSignalObj>(0);
    o->SetKolPointsAbs(n);
    o->SetArgNaTchkMain(1e-10);
    o->SetDimens_X_Main(QStringLiteral("s"));
    o->Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
    for (int i = 0; i < n; ++i) o->FReVAW[size_t(i)] = 0.3 * std::sin(i * 0.0123) + 0.01 * ((i * 7919) % 101) / 101.0;
    return o;
}

void BM_Spectrum(benchmark::State& state)
{
    const int n = 65536;
    auto src = MakeWave(n);
    auto dst = std::make_unique<TSignalObj>(4);
    const TFftOpParams params{wfHanning, 0, -50};
    for (auto _ : state) {
        benchmark::DoNotOptimize(DoFftOp(*src, *dst, 50, params));
        benchmark::DoNotOptimize(dst->FReVAW[100]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Spectrum);

void BM_BranchDefect(benchmark::State& state)
{
    const int n = kMaxSignalPoints;
    auto src = MakeWave(n);
    auto dst = std::make_unique<TSignalObj>(4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CalcBranchDefectFunction(*src, *dst));
        benchmark::DoNotOptimize(dst->FReVAW[100]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BranchDefect);

} // namespace
