// Decodes arbitrary bytes as the sample word stream an instrument delivers,
// through the receive ring in blocks cut anywhere, in real-time, random
// (equivalent-time) and segmented runs with any set of channels. The first
// bytes choose the run: the channel set, the kind of run and how the blocks
// are cut; the rest are the words. A crash, a sanitizer report, a write past
// a record or a point that is neither absent nor a voltage the ADC can give is
// a fault.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcquisitionCommands.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/InputBuffers.h"
#include "acquisition/RunPreparation.h"
#include "acquisition/RunState.h"
#include "acquisition/Segments.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/WordDecoder.h"
#include "framework/HandlerEnums.h"
#include "FuzzSupport.h"
#include "instrument/CalibrationState.h"
#include "instrument/CommandProtocol.h"
#include "instrument/demo/DemoWordStream.h"
#include "instrument/demo/GssSimulator.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/ReceiveBuffer.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"

namespace {

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

void Prepare()
{
    fuzzsupport::EnsureApplication();
    platform::UseHeadlessServices();
    static platform::TManualClock clock;
    static gss::TGssPlainSource source;
    platform::SetClock(&clock);
    for (int m = 1; m <= kLastModel && !HasFourInputs(); ++m) {
        SetCurrentModel(TModelOfUnit(m));
        LoadModelBandwidthTable();
    }
    InitPriborInterface();
    CurrentInterface()->Define(QStringLiteral("Demo"));
    InitSignalSources();
    InitSignalStatusTables();
    InitSignalObjects();
    InitializeDemoInstrument();
    gss::Gss().SetParameterSource(&source);
    SetNormalOperation(true);
    SetRunControl(0);
    SetAcqNAvg(2);
    SetAcqNEnv(2);
    SetDemoTrigMode(true);
    SetDemoPeakDetectRatio(0);
    InitializeAcquisition();
    RefreshTimeBaser();
    ReadAdcInfoAllChannels(true);
    SetInterpLevels(10000, 50000);
}

// The run the first byte asks for.
void SetRun(uint8_t kind)
{
    SetAcqModeRaw(0);
    SetTrigPosPercent(kind & 0x10 ? 0 : 10);
    switch (kind % 3) {
    case 0: SetTBModeLenResolution(smsRealTime, 50, 2e-9); break;
    case 1: SetTBModeLenResolution(smsRandom, 500, 5e-10); break;
    default:
        SetTBModeLenResolution(smsRealTime, 50, 2e-9);
        SetAcqModeRaw(7);  // segmented
        SetSegmentCount(1 + (kind >> 5));
        break;
    }
}

} // namespace

// An acquisition of a few thousand points on four channels, with its codes.
KESTRA_FUZZ_MAX_LEN(64 * 1024)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool prepared = (Prepare(), true);
    (void)prepared;
    if (size < 3) return 0;
    const uint8_t mask = uint8_t(1 + data[0] % 15);
    SetRun(data[1]);
    TFastRandom cuts(data[2]);
    std::vector<uint16_t> words((size - 3) / 2);
    if (!words.empty()) std::memcpy(words.data(), data + 3, words.size() * 2);

    for (int c = 0; c < 4; ++c) SignalSources().FEnablity[c] = (mask & (1u << c)) != 0;
    AcqChannelMask = mask;
    for (int c = 0; c < 4; ++c) SignalObj(c).ClearAllPoints();
    RecreateInputBuffers();
    StartNewAcqAllBuffers();
    PrepareSignalsForRun(mask);
    ResetSegmentCounters();
    AcqCurrentChannel = FirstChannelOfMask();
    GetSingalBuffer().ClearBuffer();
    SetRealDataFlag(true);
    SetAcquisitionRunning(true);

    TGetSingalBuffer& ring = GetSingalBuffer();
    size_t at = 0;
    while (at < words.size() && AcquisitionRunning()) {
        const size_t n = std::min(words.size() - at, size_t(1 + cuts.Int(700)));
        const auto* bytes = reinterpret_cast<const uint8_t*>(words.data() + at);
        size_t left = n * 2;
        while (left > 0) {
            uint8_t* place = nullptr;
            const uint32_t room = ring.PutBytesPlaceData(place);
            Check(room > 0);
            const uint32_t k = uint32_t(std::min<size_t>(room, left));
            std::memcpy(place, bytes, k);
            ring.Putting_N_Bytes(k);
            bytes += k;
            left -= k;
        }
        try {
            Check(ReadAndDecodeAcqBlock());
        } catch (const EAssertionFailed&) {
            __builtin_trap();
        } catch (const EKestraError&) {
        }
        at += n;
    }
    for (int c = 0; c < 4; ++c) {
        const TSignalObj& s = SignalObj(c);
        for (int i = 0; i < s.KolPointsAbs() && i < kMaxSignalPoints; ++i) {
            const double v = s.FReVAW[size_t(i)];
            Check(IsAbsentPoint(v) || std::isfinite(v));
        }
    }
    SetAcquisitionRunning(false);
    SetRealDataFlag(false);
    SetAcqModeRaw(0);
    fuzzsupport::ForgetHeadlessRecords();
    return 0;
}
