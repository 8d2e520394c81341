// Recalculation of the four math functions after an acquisition of two
// 4,000-point channels: arithmetic, a function of a function, a magnitude
// spectrum and a formula, in dependency order.
#include <benchmark/benchmark.h>

#include <QString>
#include <cmath>

#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/MathSettings.h"
#include "waveforms/Recalculation.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"

namespace {

constexpr int kPoints = 4000;

// Gives channel c a sine with the given number of periods over the whole record: the phase at
// point i is 2 pi * frequency * i / 4000, so 10 repeats every 400 points.
void FillChannel(int c, double frequency)
{
    TSignalObj& o = SignalObj(c);
    o.SetSpectrum(false);
    o.SetKolPointsAbs(kPoints);
    o.SetArgNaTchkMain(1e-9);
    // Ten divisions span the record: 4000 points of 1 ns give 0.4 us per division.
    o.SetTimeFreq_ToDiv(kPoints * 1e-9 / 10);
    o.Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
    o.SetVoltNaDelenieAbs(0.2);
    for (int i = 0; i < kPoints; ++i) o.FReVAW[size_t(i)] = 0.5 * std::sin(2 * M_PI * frequency * i / kPoints);
}

void BM_RecalculateFunctions(benchmark::State& state)
{
    CreateRootTreeSpider();
    InitSignalSources();
    InitSignalStatusTables();
    InitSignalObjects();
    RegisterMathFunctionCommands();
    SignalSources().SetEnablity(snCh2, true);
    InstallSourceRegistryCallbacks();
    RefreshMathFunctionHandlers();
    FillChannel(Ch1, 10);
    FillChannel(snCh2, 37);
    // F2 reads F1 and F4 reads F2, so they must be computed in that order; in terms of the
    // channels F4 comes to 4 * Ch1 + 2 * Ch2. F3 needs Ch1 alone.
    ExecuteRemoteCommandString(QStringLiteral(
        ":F1:ArithmOp Add;Source1 Ch1;Source2 Ch2;On ON;"
        ":F2:ArithmOp Multiply;Source1 F1;Source2 Constant;Const 2;On ON;"
        ":F3:Category FFT;FFTOp FftMagn;Source1 Ch1;On ON;"
        ":F4:Formula 2*CH1+F2;Category Formula;On ON"));
    // An untimed pass first; F4 is the one checked because it ends the longest chain.
    RecalculateAfterAcquisition(0x3);
    const bool computed = MainStatusTable().GetSigStatus(snF4) == ssPainted;

    for (auto _ : state) {
        RecalculateAfterAcquisition(0x3);
        benchmark::DoNotOptimize(SignalObj(snF4).FReVAW[10]);
    }
    // Four functions of 4000 points count as 16000 items per iteration.
    state.SetItemsProcessed(state.iterations() * 4 * int64_t(kPoints));
    // Reported without returning, so that the finalizers below still run.
    if (!computed) state.SkipWithError("functions were not computed");

    FinalizeMathFunctions();
    DestroyRootTreeSpider();
    FinalizeSignalObjects();
    FinalizeSignalStatusTables();
    FinalizeSignalSources();
}
BENCHMARK(BM_RecalculateFunctions)->Unit(benchmark::kMicrosecond);

} // namespace
