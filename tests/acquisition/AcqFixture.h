#pragma once
// Shared set-up of the acquisition suites: the signal objects, the source
// registry, the demo instrument with a plain generator source, a manual clock
// and a recording trace sink.
#include <gtest/gtest.h>

#include <QString>
#include <cstring>
#include <vector>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcqTraceSink.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/InputBuffers.h"
#include "acquisition/PointPlacement.h"
#include "acquisition/RunPreparation.h"
#include "acquisition/RunState.h"
#include "acquisition/WordDecoder.h"
#include "instrument/CommandProtocol.h"
#include "instrument/demo/DemoWordStream.h"
#include "instrument/demo/GssSimulator.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/ReceiveBuffer.h"
#include "instrument/TypedSetters.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"

// The acquisition suites run on a model with four channel inputs.
inline void SelectFourChannelModel()
{
    if (HasFourInputs()) return;
    for (int m = 1; m <= kLastModel; ++m) {
        SetCurrentModel(TModelOfUnit(m));
        LoadModelBandwidthTable();
        if (HasFourInputs()) return;
    }
    FAIL() << "no model with four inputs";
}

// Records what the acquisition draws.
struct TRecordingSink : TAcqTraceSink {
    struct TPoint {
        int Channel, Index;
        double Volts, Time;
    };
    std::vector<TPoint> Points;
    int Begins = 0, Updates = 0, OpenUpdates = 0, Finished = 0, FinishedAll = 0, Cleared = 0, NewParts = 0,
        Repaints = 0;
    void BeginUpdate() override
    {
        ++Updates;
        ++OpenUpdates;
    }
    void EndUpdate() override { --OpenUpdates; }
    void BeginSignalPainting(int, int, bool, bool, double) override { ++Begins; }
    void NewAddPoint_Or_NaN_OfSignal(int c, int i, double v, double t) override { Points.push_back({c, i, v, t}); }
    void ContinueNewPartOfRandomSignal(int) override { ++NewParts; }
    void FinishOfSignal(int) override { ++Finished; }
    void FinishAllSignalLayers() override { ++FinishedAll; }
    void ClearMe(int) override { ++Cleared; }
    void RepaintSignalEverywhere(int) override { ++Repaints; }
};

struct AcqFixture : ::testing::Test {
    platform::TManualClock clock;
    gss::TGssPlainSource src;
    TRecordingSink sink;

    void SetUp() override
    {
        platform::SetClock(&clock);
        GlobalRandom().Seed(4711);
        SelectFourChannelModel();
        if (!CurrentInterface()) InitPriborInterface();
        CurrentInterface()->Define(QStringLiteral("Demo"));
        InitSignalSources();
        InitSignalStatusTables();
        InitSignalObjects();
        FinalizeDemoInstrument();
        InitializeDemoInstrument();
        gss::Gss().SetParameterSource(&src);
        OldValueOfPriborParameters() = TOldValueOfPriborParameters();
        SetAcquisitionRunning(false);
        SetRealDataFlag(false);
        SetNormalOperation(true);
        SetRunControl(0);
        SetAcqModeRaw(0);
        SetAcqNAvg(2);
        SetAcqNEnv(2);
        SetDemoTrigMode(true);
        SetDemoPeakDetectRatio(0);
        SetTrigPosPercent(10);
        // The acquisition starts before any instrument, as in the program;
        // then the timebase reaches the fresh demo instrument as at an
        // instrument start.
        InitializeAcquisition();
        RefreshTimeBaser();
        ReadAdcInfoAllChannels(true);
        SetAcqTraceSink(&sink);
    }
    void TearDown() override
    {
        SetAcquisitionRunning(false);
        FinalizeAcquisition();
        SetPreSendHook(nullptr);
        SetRunControl(0);
        SetAcqModeRaw(0);
        SetTBModeLenResolution(smsRealTime, 50, 2e-9);
        SetTBNumberOfChannels(4);
        gss::Gss().SetParameterSource(nullptr);
        CurrentInterface()->Define(QStringLiteral("Demo"));
        SetUsbTransport(nullptr);
        ClearConnectionLost();
        platform::SetClock(nullptr);
    }

    // Channels 0..3 of the set are enabled, the others not.
    static void EnableChannels(uint8_t set)
    {
        for (int c = 0; c < 4; ++c) SignalSources().FEnablity[c] = (set & (1u << c)) != 0;
    }

    // A run of hand-made words as an instrument would deliver them: the run is
    // prepared for the channel set, marked receiving from an instrument, and
    // each block goes through the receive ring and one decode.
    void PrepareHandMadeRun(uint8_t mask)
    {
        AcqChannelMask = mask;
        for (int c = 0; c < 4; ++c) SignalObj(c).ClearAllPoints();
        RecreateInputBuffers();
        StartNewAcqAllBuffers();
        PrepareSignalsForRun(mask);
        AcqCurrentChannel = FirstChannelOfMask();
        GetSingalBuffer().ClearBuffer();
        SetRealDataFlag(true);
        SetAcquisitionRunning(true);
    }
    static void FeedBlock(const std::vector<uint16_t>& words)
    {
        TGetSingalBuffer& ring = GetSingalBuffer();
        const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
        size_t left = words.size() * 2;
        while (left > 0) {
            uint8_t* place = nullptr;
            const uint32_t room = ring.PutBytesPlaceData(place);
            ASSERT_GT(room, 0u);
            const uint32_t n = uint32_t(std::min<size_t>(room, left));
            std::memcpy(place, bytes, n);
            ring.Putting_N_Bytes(n);
            bytes += n;
            left -= n;
        }
        ASSERT_TRUE(ReadAndDecodeAcqBlock());
    }
};
