// One timebase solver call per iteration: a coarse scale step that has to
// search its candidates, alternating up and down so that every call works.
#include <benchmark/benchmark.h>

#include "acquisition/TimebaseSolver.h"

static void BM_TimebaseSolve(benchmark::State& state)
{
    TTimeBaseSolver solver;
    solver.SetSmplModeSelectorFromSwither(smsRealTime);
    solver.SetPriory(ttbpScale, ttbpSmplRate);
    solver.DoCommand(ttbpScale, true, tcmndSet, false, 2e-6);
    bool up = true;
    for (auto _ : state) {
        const bool changed = solver.DoCommand(ttbpScale, true, up ? tcmndStepUp : tcmndStepDown, true, 0);
        benchmark::DoNotOptimize(changed);
        up = !up;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimebaseSolve);
