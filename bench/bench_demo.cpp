// Word rate of the demo instrument: four channels of 4000 points per run.
#include <benchmark/benchmark.h>

#include "acquisition/AcquisitionServices.h"
#include "instrument/demo/DemoWordStream.h"
#include "instrument/demo/GssSimulator.h"
#include "platform/Random.h"

static void BM_DemoWordStream(benchmark::State& state)
{
    InitializeDemoInstrument();
    gss::TGssPlainSource source;
    gss::Gss().SetParameterSource(&source);
    GlobalRandom().Seed(1);
    SetDemoAcquiredChannels(0x0F);
    SetDemoRecordLength(4000);
    SetDemoTimeByPoint(1e-10);
    SetDemoTrigMode(true);
    SetDemoPeakDetectRatio(0);
    int64_t words = 0;
    for (auto _ : state) {
        SetAcquisitionRunning(false);
        StartDemoRun();
        uint16_t previous = 1, w = 0;
        // Read without pacing: the wall clock only decides when words are due.
        for (;;) {
            w = GetDemoDataWord();
            ++words;
            if (previous == 0 && w == kWordEndOfSignal) break;
            previous = w;
        }
        benchmark::DoNotOptimize(w);
    }
    SetAcquisitionRunning(false);
    gss::Gss().SetParameterSource(nullptr);
    state.SetItemsProcessed(words);
}
BENCHMARK(BM_DemoWordStream)->Unit(benchmark::kMicrosecond);
