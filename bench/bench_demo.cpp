// Word rate of the demo instrument.
#include <benchmark/benchmark.h>

#include "acquisition/AcquisitionServices.h"
#include "instrument/demo/DemoWordStream.h"
#include "instrument/demo/GssSimulator.h"
#include "platform/Random.h"
#include "platform/Services.h"

#include <algorithm>
#include <vector>

// Four channels of 4000 points per run, read word by word.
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

// Acquisitions of the demo instrument as the decoder takes them: the first
// channels x points with the program's default generators (sine, pulse, PRBS,
// clock, each with its noise) at 2 ns per point, half of the record before the
// trigger, in real time (Expand 0) or in equivalent time with that many
// passes; the due words read in the decoder's blocks of 25000. A manual clock
// stands past the run's duration so that every word is due; each iteration
// starts a fresh run. Items: words per second.
namespace {
// The demo instrument on a manual clock with the program's default generators
// for the life of the object: the channels, points, points before the
// trigger, time per point and passes (0 real time) given.
struct TDemoBenchSetup {
    platform::TManualClock clock;
    gss::TGssPlainSource source;
    TDemoBenchSetup(int Channels, int Points, int Pretrigger, double TimeByPoint, int Expand)
    {
        platform::SetClock(&clock);
        InitializeDemoInstrument();
        gss::Gss().SetParameterSource(&source);
        GlobalRandom().Seed(1);
        SetDemoAcquiredChannels(uint8_t((1u << Channels) - 1));
        SetDemoRecordLength(Points);
        SetDemoPretriggerPoints(Pretrigger);
        SetDemoTimeByPoint(TimeByPoint);
        SetDemoSamplingMode(Expand > 0 ? 1 : 0);
        SetDemoRandomExpandFactor(Expand);
        SetDemoTrigMode(true);
        SetDemoPeakDetectRatio(0);
    }
    ~TDemoBenchSetup()
    {
        SetAcquisitionRunning(false);
        gss::Gss().SetParameterSource(nullptr);
        platform::SetClock(nullptr);
    }
};

// Whether the N words of a read end with the end of signal.
bool EndsTheRun(const std::vector<uint16_t>& Block, int N)
{
    return N >= 2 && Block[size_t(N) - 2] == 0 && Block[size_t(N) - 1] == kWordEndOfSignal;
}
} // namespace

static void RunDemoAcquisitions(benchmark::State& state, int Channels, int Points, int Expand)
{
    TDemoBenchSetup demo(Channels, Points, Points / 2, 2e-9, Expand);
    platform::TManualClock& clock = demo.clock;
    std::vector<uint16_t> block(25000);
    int64_t words = 0;
    for (auto _ : state) {
        SetAcquisitionRunning(false);
        StartDemoRun();
        // Every pass moves the time its words are due by the run's duration.
        clock.AdvanceNs(qint64(DemoRunDuration() * 1e9 * (std::max(1, DemoPassesLimit()) + 1)) + 1000);
        for (;;) {
            const int n = TakeDueDemoWords(block.data(), int(block.size()));
            words += n;
            if (n < 2 || EndsTheRun(block, n)) break;
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(words);
}

// A real-time acquisition of 4 channels of 4000 points.
static void BM_DemoAcquisition(benchmark::State& state)
{
    RunDemoAcquisitions(state, int(state.range(0)), int(state.range(1)), 0);
}
BENCHMARK(BM_DemoAcquisition)->Args({4, 4000})->Unit(benchmark::kMicrosecond);

// The program's factory set-up: equivalent time, 2 channels of 56 points in
// 40 passes, where the work of each pass (its trigger, the start of its
// block) weighs as much as its samples.
static void BM_DemoEquivalentTimeAcquisition(benchmark::State& state)
{
    RunDemoAcquisitions(state, int(state.range(0)), int(state.range(1)), int(state.range(2)));
}
BENCHMARK(BM_DemoEquivalentTimeAcquisition)->Args({2, 56, 40})->Unit(benchmark::kMicrosecond);

// The program's factory set-up as the running program meets it: 2 channels
// of 50 points in 40 passes, the clock moving on by a few passes' duration
// between reads, so that each read ends inside a pass and draws that pass's
// first point set on its own, as the acquisition timer's ticks do.
static void BM_DemoEquivalentTimeTicks(benchmark::State& state)
{
    const int passesPerRead = int(state.range(0));
    TDemoBenchSetup demo(2, 50, 10, 4e-11, 40);
    std::vector<uint16_t> block(25000);
    int64_t words = 0;
    for (auto _ : state) {
        SetAcquisitionRunning(false);
        StartDemoRun();
        const qint64 stepNs = qint64(DemoRunDuration() * 1e9 * passesPerRead) + 1;
        for (int reads = 0; reads < 1000; ++reads) {
            demo.clock.AdvanceNs(stepNs);
            const int n = TakeDueDemoWords(block.data(), int(block.size()));
            words += n;
            if (EndsTheRun(block, n)) break;
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(words);
}
BENCHMARK(BM_DemoEquivalentTimeTicks)->Arg(4)->Unit(benchmark::kMicrosecond);

// The simulator alone: 4000 samples of one channel at 2 ns per sample, with
// its noise and jitter, for each output kind (0 sine, 1 pulse, 2 NRZ PRBS,
// 3 clock, then 2 again as RZ and as PAM4). Items: samples per second.
static void BM_DemoGeneratorChannel(benchmark::State& state)
{
    const int kind = int(state.range(0));
    gss::TGssPlainSource source;
    gss::TGssChannelSettings& ch = source.Settings.Ch[0];
    ch.Generator = 2;
    ch.Output = kind <= 3 ? kind : gss::goPRBS;
    if (kind == 4) source.Settings.Gen[2].PrbsMode = gss::pmRZ;
    if (kind == 5) source.Settings.Gen[2].PrbsMode = gss::pmPAM4;
    gss::Gss().SetParameterSource(&source);
    GlobalRandom().Seed(1);
    gss::Gss().ReadAllGssHandlers_CalcAllSignalsAndDelays();
    const int list[1] = {0};
    double times[4] = {};
    std::vector<double> out(4000);
    for (auto _ : state) {
        gss::Gss().SampleChannels(list, 1, times, 2e-9, int(out.size()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    gss::Gss().SetParameterSource(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_DemoGeneratorChannel)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
