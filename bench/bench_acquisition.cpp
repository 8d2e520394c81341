// Decoding and placing the sample word stream: four channels of 4000 points
// per acquisition, delivered through the receive ring as an instrument would.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/InputBuffers.h"
#include "acquisition/PointPlacement.h"
#include "acquisition/WordDecoder.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/ReceiveBuffer.h"
#include "platform/Random.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"

static void BM_DecodeWordStream(benchmark::State& state)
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

    // One trigger, 4006 point sets of four channels (the record and its
    // margins), the end of signal.
    std::vector<uint16_t> words = {0, 7453, 12, 0, 30000};
    for (int i = 0; i < 4006; ++i)
        for (int c = 0; c < 4; ++c)
            words.push_back(uint16_t(20480 + 8 * int(std::lround(1000 * std::sin(0.01 * i + c)))));
    words.push_back(0);
    words.push_back(2827);

    AcqChannelMask = 0x0F;
    RecreateInputBuffers();
    PrepareSignalsForRun(AcqChannelMask);
    TGetSingalBuffer& ring = GetSingalBuffer();
    int64_t decoded = 0;
    for (auto _ : state) {
        StartNewAcqAllBuffers();
        SpecCodeObj().ClearBeforeStart();
        AcqCurrentChannel = 0;
        SetRealDataFlag(true);
        SetAcquisitionRunning(true);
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
    SetRealDataFlag(false);
    SetAcquisitionRunning(false);
    FinalizeAcquisition();
    FinalizeSignalObjects();
}
BENCHMARK(BM_DecodeWordStream)->Unit(benchmark::kMicrosecond);
