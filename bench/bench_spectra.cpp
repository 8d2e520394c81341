// Spectra of FFT math functions and the branch means of a long record, both
// run on every acquisition while such a function is shown. Beside the whole
// spectrum operation (read, window, transform, scaling, magnitude), the bare
// real transform of the same length as the library does it, planned once.
// 65,536 points and 250,000, the longest record.
#include <benchmark/benchmark.h>
#include <fftw3.h>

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

void BM_SpectrumFft(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto src = MakeWave(n);
    auto dst = std::make_unique<TSignalObj>(4);
    const TFftOpParams params{wfHanning, 0, -50};
    for (auto _ : state) {
        benchmark::DoNotOptimize(DoFftOp(*src, *dst, 50, params));
        benchmark::DoNotOptimize(dst->FReVAW[100]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SpectrumFft)->Arg(65536)->Arg(250000)->Unit(benchmark::kMicrosecond);

void BM_FftwBare(benchmark::State& state)
{
    const int n = int(state.range(0));
    double* in = fftw_alloc_real(size_t(n));
    fftw_complex* out = fftw_alloc_complex(size_t(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    for (int i = 0; i < n; ++i) in[i] = 0.3 * std::sin(i * 0.0123);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out[100][0]);
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}
BENCHMARK(BM_FftwBare)->Arg(65536)->Arg(250000)->Unit(benchmark::kMicrosecond);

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
