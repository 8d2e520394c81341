// Math functions: a typical formula over a 4,000-point record (recomputed after
// every acquisition), and one point-wise and one calculus kernel over 100,000
// points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "waveforms/Formula.h"
#include "waveforms/Operations.h"
#include "waveforms/SignalObj.h"

namespace {

// Fills s with n points of a unit sine that advances 0.01 rad per point, about 628 points per
// period; different phases keep two sources from being identical.
void FillSource(TSignalObj& s, int n, double phase)
{
    s.SetKolPointsAbs(n);
    s.SetArgNaTchkMain(1e-10);
    s.SetVoltNaDelenieAbs(0.2);
    for (int i = 0; i < n; ++i) s.FReVAW[size_t(i)] = std::sin(0.01 * i + phase);
}

void BM_FormulaEvaluate(benchmark::State& state)
{
    constexpr int kPoints = 4000;
    InitSignalObjects();
    FillSource(SignalObj(Ch1), kPoints, 0);
    FillSource(SignalObj(snF2), kPoints, 1);
    TExpression e;
    // Loaded once before the loop, so that the timing covers evaluation and not the loading of the
    // text.
    e.LoadFromString(QStringLiteral("2*sin(CH1)+F2^2"));
    for (auto _ : state) {
        TResVariant v = e.Eval(false);
        benchmark::DoNotOptimize(v.VectoredSignal()->FReVAW[kPoints - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    FreeTemporarySignals();
    FinalizeSignalObjects();
}
BENCHMARK(BM_FormulaEvaluate);

void BM_OperationKernel(benchmark::State& state)
{
    constexpr int kPoints = 100000;
    // The three signals belong to this function, so it does without InitSignalObjects and they are
    // freed on return.
    auto a = std::make_unique<TSignalObj>(snNone);
    auto b = std::make_unique<TSignalObj>(snNone);
    auto r = std::make_unique<TSignalObj>(snNone);
    FillSource(*a, kPoints, 0);
    FillSource(*b, kPoints, 2);
    // One absent point puts a gap into the second operand of the multiplication. It is set after
    // FillSource, which would overwrite it. The integration is given only a, so the gap plays no
    // part there.
    b->FReVAW[500] = kAbsentPoint;
    const bool calculus = state.range(0) == 1;
    for (auto _ : state) {
        if (calculus) DoDiffItegral(a.get(), r.get(), MathOp::t1oIntegr);
        else DoTwoArgArithmOp(a.get(), b.get(), r.get(), 0, false, MathOp::t2oMult);
        benchmark::DoNotOptimize(r->FReVAW[kPoints - 1]);
    }
    state.SetLabel(calculus ? "integrate" : "multiply");
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_OperationKernel)->Arg(0)->Arg(1);

} // namespace
