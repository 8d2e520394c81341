// Point, time and screen-quantum conversions of a full 250,000-point record:
// every painting, marker and measurement pass runs them once per point.
#include <benchmark/benchmark.h>

#include <memory>

#include "waveforms/SignalObj.h"

namespace {

// Builds the record that each benchmark here converts; call it before the timed loop, as filling
// it would swamp the conversions.
std::unique_ptr<TSignalObj> MakeRecord()
{
    auto o = std::make_unique<TSignalObj>(0);
    o->SetKolPointsAbs(kMaxSignalPoints);
    // With 250,000 points 4e-12 apart, the record lasts 1e-6, from -5e-7 to just under 5e-7, which
    // is ten times the 1e-7 given per division.
    o->SetArgNaTchkMain(4e-12);
    o->SetFactFirstPointTime(-5e-7);
    o->SetTime_LeftScreen_Main(-5e-7);
    o->SetTimeFreq_ToDiv(1e-7);
    o->SetVoltNaDelenieAbs(0.1);
    o->SetVerticalPosition(0.5);
    o->SetMiddle_Y_Value(0.02);
    // A sawtooth that restarts every 1000 points: i = 0 gives -0.05, 500 gives 0 and 999 gives
    // 0.0499.
    for (int i = 0; i < kMaxSignalPoints; ++i) o->FReVAW[size_t(i)] = (i % 1000) * 1e-4 - 0.05;
    return o;
}

void BM_PointToTime(benchmark::State& state)
{
    auto o = MakeRecord();
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kMaxSignalPoints; ++i) sum += o->GetMainTimeOf_PointOfSignal(i);
        // Handing the sum to the library keeps the compiler from dropping the calls whose results
        // are otherwise unused.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMaxSignalPoints);
}
BENCHMARK(BM_PointToTime);

void BM_TimeToPoint(benchmark::State& state)
{
    auto o = MakeRecord();
    for (auto _ : state) {
        double sum = 0;
        // Repeats the step and start time set in MakeRecord, so i = 125000 asks for time 0; change
        // both together.
        for (int i = 0; i < kMaxSignalPoints; ++i) sum += o->GetPointOfSignal_for_MainTime(i * 4e-12 - 5e-7);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMaxSignalPoints);
}
BENCHMARK(BM_TimeToPoint);

void BM_PointToXQuantum(benchmark::State& state)
{
    auto o = MakeRecord();
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kMaxSignalPoints; ++i) sum += o->GetX_Quantum_for_PointOfSignal(i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMaxSignalPoints);
}
BENCHMARK(BM_PointToXQuantum);

void BM_ValueToQuantum(benchmark::State& state)
{
    auto o = MakeRecord();
    for (auto _ : state) {
        double sum = 0;
        // The time includes reading the value through GetReAbs, not the conversion alone.
        for (int i = 0; i < kMaxSignalPoints; ++i) sum += o->Get_Y_MarkerOfVoltZoom(o->GetReAbs(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMaxSignalPoints);
}
BENCHMARK(BM_ValueToQuantum);

void BM_ValueAtTime(benchmark::State& state)
{
    auto o = MakeRecord();
    const int n = int(state.range(0));
    for (auto _ : state) {
        double sum = 0;
        // Steps of 1e-9 skip 250 points each, and the extra 1.3e-12 lands between two points 4e-12
        // apart. With n = 1000 the last time is about 4.99e-7, still inside the record; a larger n
        // would run past its end.
        for (int i = 0; i < n; ++i) sum += o->CalcVoltageZoomForTime(i * 1e-9 - 5e-7 + 1.3e-12);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ValueAtTime)->Arg(1000);

} // namespace
