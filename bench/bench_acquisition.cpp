// Decoding and placing the sample word stream: four channels of 4000 points
// per acquisition, delivered through the receive ring as an instrument would.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/HandOver.h"
#include "acquisition/InputBuffers.h"
#include "acquisition/PointPlacement.h"
#include "acquisition/RunPreparation.h"
#include "acquisition/RunState.h"
#include "acquisition/WordDecoder.h"
#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "measurements/MeasCycle.h"
#include "measurements/MeasurementServices.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/MathSettings.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/ReceiveBuffer.h"
#include "platform/Random.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"

namespace {

// A four-channel unit on the demo interface with its decoder and input
// buffers ready for a 4000-point real-time record, and the canned stream of
// one acquisition: one trigger, 4006 point sets of four channels (the record
// and its margins), the end of signal.
std::vector<uint16_t> PrepareFourChannelDecoding()
{
    for (int m = 1; m <= kLastModel && !HasFourInputs(); ++m) {
        SetCurrentModel(TModelOfUnit(m));
        LoadModelBandwidthTable();
    }
    if (!CurrentInterface()) InitPriborInterface();
    CurrentInterface()->Define(QStringLiteral("Demo"));
    InitSignalSources();
    InitSignalStatusTables();
    InitSignalObjects();
    for (int c = 0; c < 4; ++c) SignalSources().FEnablity[c] = true;
    InitializeAcquisition();
    GlobalRandom().Seed(1);
    SetTBModeLenResolution(smsRealTime, 4000, 2e-9);

    std::vector<uint16_t> words = {0, 7453, 12, 0, 30000};
    for (int i = 0; i < 4006; ++i)
        for (int c = 0; c < 4; ++c)
            words.push_back(uint16_t(20480 + 8 * int(std::lround(1000 * std::sin(0.01 * i + c)))));
    words.push_back(0);
    words.push_back(2827);

    AcqChannelMask = 0x0F;
    RecreateInputBuffers();
    PrepareSignalsForRun(AcqChannelMask);
    return words;
}

// The decoder at the start of an acquisition.
void StartCannedAcquisition()
{
    StartNewAcqAllBuffers();
    SpecCodeObj().ClearBeforeStart();
    AcqCurrentChannel = 0;
    SetAcquisitionRunning(true);
}

// One canned acquisition decoded and placed without the ring; the words used.
uint32_t DecodeAndPlaceCanned(const std::vector<uint16_t>& words)
{
    StartCannedAcquisition();
    uint32_t used = 0;
    DecodeWords(words.data(), uint32_t(words.size()), used);
    PlaceUnreadPoints();
    return used;
}

void FinishFourChannelDecoding()
{
    SetRealDataFlag(false);
    SetAcquisitionRunning(false);
    FinalizeAcquisition();
    FinalizeSignalObjects();
}

} // namespace

// One acquisition as the instrument delivers it: through the receive ring,
// decoded and placed in one block.
static void BM_DecodeWordStream(benchmark::State& state)
{
    const std::vector<uint16_t> words = PrepareFourChannelDecoding();
    TGetSingalBuffer& ring = GetSingalBuffer();
    int64_t decoded = 0;
    for (auto _ : state) {
        StartCannedAcquisition();
        SetRealDataFlag(true);
        ring.ClearBuffer();
        uint8_t* place = nullptr;
        const uint32_t bytes = uint32_t(words.size() * 2);
        if (ring.PutBytesPlaceData(place) < bytes) state.SkipWithError("ring too small");
        std::memcpy(place, words.data(), bytes);
        ring.Putting_N_Bytes(bytes);
        ReadAndDecodeAcqBlock();
        decoded += int64_t(words.size());
        benchmark::DoNotOptimize(SignalObj(3).FReVAW[3999]);
    }
    state.SetItemsProcessed(decoded);
    FinishFourChannelDecoding();
}
BENCHMARK(BM_DecodeWordStream)->Unit(benchmark::kMicrosecond);

// The decoding and the placement of the same stream, without the ring:
// words per second beside the plain copy of the same bytes below.
static void BM_DecodeAndPlace(benchmark::State& state)
{
    const std::vector<uint16_t> words = PrepareFourChannelDecoding();
    int64_t decoded = 0;
    for (auto _ : state) {
        decoded += int64_t(DecodeAndPlaceCanned(words));
        benchmark::DoNotOptimize(SignalObj(3).FReVAW[3999]);
    }
    state.SetItemsProcessed(decoded);
    FinishFourChannelDecoding();
}
BENCHMARK(BM_DecodeAndPlace)->Unit(benchmark::kMicrosecond);

// Equivalent-time sampling as a fresh data folder sets it up: two channels,
// a 2000-point record filled by 80 series of 50 point sets at step 40, each
// series after a timing code of its own. Here the work of a series (its
// placement constants, the start of its buffers, the seeding of its dither)
// weighs as much as that of its points.
static void BM_DecodeEquivalentTime(benchmark::State& state)
{
    PrepareFourChannelDecoding();
    const bool ok = SetTBModeLenResolution(smsRandom, 2000, 2e-9 / 40);
    if (!ok || !IsRandomSampling()) state.SkipWithError("no equivalent-time sampling");
    AcqChannelMask = 0x03;
    RecreateInputBuffers();
    PrepareSignalsForRun(AcqChannelMask);
    if (PlacementInterleaveFactor() != 40) state.SkipWithError("not at step 40");
    std::vector<uint16_t> words;
    for (int series = 0; series < 80; ++series) {
        // Interpolator codes spread over its range (10000 to 50000): series all over the raster.
        const uint16_t timing[] = {0, 7453, uint16_t(12 + series), 0, uint16_t(10250 + 500 * (series * 37 % 80))};
        words.insert(words.end(), std::begin(timing), std::end(timing));
        for (int i = 0; i < 50; ++i)
            for (int c = 0; c < 2; ++c)
                words.push_back(uint16_t(20480 + 8 * int(std::lround(1000 * std::sin(0.4 * i + 0.005 * series + c)))));
    }
    words.push_back(0);
    words.push_back(2827);
    int64_t series = 0;
    for (auto _ : state) {
        DecodeAndPlaceCanned(words);
        series += 80;
        benchmark::DoNotOptimize(SignalObj(1).FReVAW[1999]);
    }
    state.SetItemsProcessed(series);
    FinishFourChannelDecoding();
}
BENCHMARK(BM_DecodeEquivalentTime)->Unit(benchmark::kMicrosecond);

static void BM_MemcpyStream(benchmark::State& state)
{
    const std::vector<uint16_t> words = PrepareFourChannelDecoding();
    std::vector<uint16_t> copy(words.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), words.data(), words.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(words.size()));
    FinishFourChannelDecoding();
}
BENCHMARK(BM_MemcpyStream)->Unit(benchmark::kMicrosecond);

// One hand-over after an acquisition of two 4000-point channels with two
// derived waveforms to recalculate (F1 = Ch1 x 2, F2 = Ch1 + Ch2).
static void BM_HandOver(benchmark::State& state)
{
    constexpr int kPoints = 4000;
    CreateRootTreeSpider();
    InitSignalSources();
    InitSignalStatusTables();
    InitSignalObjects();
    SetSignalNames();
    InitMeasurements();
    RegisterMathFunctionCommands();
    InstallSourceRegistryCallbacks();
    SignalSources().SetEnablity(0, true);
    SignalSources().SetEnablity(1, true);
    RefreshMathFunctionHandlers();
    for (int c = 0; c < 2; ++c) {
        TSignalObj& o = SignalObj(c);
        o.SetSpectrum(false);
        o.SetKolPointsAbs(kPoints);
        o.SetArgNaTchkMain(1e-9);
        o.SetFactFirstPointTime(0);
        o.SetTimeFreq_ToDiv(kPoints * 1e-9 / 10);
        o.SetTime_LeftScreen_Main(0);
        o.SetDimens_X_Main(QStringLiteral("s"));
        o.Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
        o.SetVoltNaDelenieAbs(0.1);
        for (int i = 0; i < kPoints; ++i) o.FReVAW[size_t(i)] = 0.3 * std::sin(0.01 * i + c);
    }
    ExecuteRemoteCommandString(QStringLiteral(
        ":F1:Source1 Ch1;:F1:Category Arithm;ArithmOp Multiply;Source2 Constant;Const 2;:F1:On ON;"
        ":F2:Source1 Ch1;:F2:Source2 Ch2;:F2:Category Arithm;ArithmOp Add;:F2:On ON"));
    int64_t points = 0;
    for (auto _ : state) {
        AcqAcquiredFlags[0] = AcqAcquiredFlags[1] = true;
        AfterAcquisitionProcessing(false);
        points += 2 * kPoints;
        benchmark::DoNotOptimize(SignalObj(snF2).FReVAW[kPoints - 1]);
    }
    state.SetItemsProcessed(points);
    FinalizeMathFunctions();
    FinalizeMeasurements();
    DestroyRootTreeSpider();
    FinalizeSignalObjects();
    FinalizeSignalStatusTables();
    FinalizeSignalSources();
}
BENCHMARK(BM_HandOver)->Unit(benchmark::kMicrosecond);
