#include "acquisition/PointPlacement.h"

#include <algorithm>
#include <cstring>

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "waveforms/EyeLineBuffers.h"
#include "acquisition/Holdoff.h"
#include "acquisition/InputBuffers.h"
#include "acquisition/LowJitterFreeRun.h"
#include "acquisition/WordDecoder.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalStatus.h"

TAcqPointMode AcqPointMode = apmSample;

namespace {
TAcqTraceSink* gSink = nullptr;
double gK[kChannelCount] = {1, 1, 1, 1};
double gB[kChannelCount] = {0, 0, 0, 0};
int32_t gInterleave = 1;

constexpr int kLastRecordIndex = kMaxSignalPoints - 1;
constexpr int kLastMaskPoint = 65535;

bool ValidChannel(int c) { return c >= 0 && c < kChannelCount; }

// The buffer slot of a record index (segmented records count from the
// current segment), or -1 beyond the buffer.
int Slot(const TSignalObj& s, int index)
{
    const int64_t b = int64_t(index) + (s.FSegmentedSignal ? s.FCurrSegmentFirstIndex : 0);
    return b >= 0 && b < kMaxSignalPoints ? int(b) : -1;
}

void DrawPoint(int c, int index, double v, double t)
{
    if (gSink) gSink->NewAddPoint_Or_NaN_OfSignal(c, index, v, t);
    if (index <= kLastMaskPoint && IsMaskTestActiveForSourceHook(c)) TestPointAgainstMaskHook(c, index, 1);
}
} // namespace

void SetAcqTraceSink(TAcqTraceSink* sink) { gSink = sink; }
TAcqTraceSink* AcqTraceSink() { return gSink; }

void SetChannelCodeConversion(int c, double k, double b)
{
    if (!ValidChannel(c)) return;
    gK[c] = k;
    gB[c] = b;
}

double ChannelCodeToVolts(int c, double code) { return ValidChannel(c) ? code * gK[c] + gB[c] : 0.0; }
void SetPlacementInterleaveFactor(int32_t factor) { gInterleave = std::max<int32_t>(1, factor); }
int32_t PlacementInterleaveFactor() { return gInterleave; }

void StoreAcquiredPoint(int c, int i, bool draw, double v)
{
    if (!ValidChannel(c) || i < 0 || i > kLastRecordIndex) return;
    TSignalObj& s = SignalObj(c);
    const int slot = Slot(s, i);
    if (slot < 0) return;
    double* p = s.FReVAW.data();
    const double dt = s.FArgNaTchk_Main;
    const double t = i * dt + s.FFactFirstPointTime;
    bool store = false;
    int partner = -1;
    int partnerSlot = -1;
    double partnerTime = 0;
    bool storePartner = false;
    // Stored values are volts: reading the buffer bypasses the TDR/TDT view.
    const double old = p[slot];
    const bool absent = IsAbsentPoint(old);
    switch (AcqPointMode) {
    case apmSample:
    case apmPeakDetect:
    case apmHighRes: store = true; break;
    case apmAverage:
        if (!absent) {
            // In the eye-line mode each pattern bit averages with its own count.
            uint16_t n = AcqAverageCount;
            if (EyeLineBuffers().EyeLineMode()) {
                const int bit = std::clamp(GetPatternBitOffset(), 0, TSignal_Avg_Events::kMaxBits - 1);
                n = EyeLineBuffers().GetNSignalsForAvg(bit);
            }
            v = old + (v - old) / double(std::max<uint16_t>(1, n));
        }
        store = v != old;
        break;
    case apmMinMax: {
        const bool even = (i & 1) == 0;
        partner = even ? i + 1 : i - 1;
        partnerTime = even ? t + dt : t - dt;
        partnerSlot = partner <= kLastRecordIndex ? Slot(s, partner) : -1;
        const double old2 = partnerSlot >= 0 ? p[partnerSlot] : 0.0;
        const bool absent2 = partnerSlot >= 0 && IsAbsentPoint(old2);
        if (even) {
            store = v < old || absent;
            storePartner = partnerSlot >= 0 && (v > old2 || absent2);
        } else {
            store = v > old || absent;
            storePartner = partnerSlot >= 0 && (v < old2 || absent2);
        }
        break;
    }
    case apmMax: store = v > old || absent; break;
    case apmMin: store = v < old || absent; break;
    default: store = false; break;
    }
    if (store) p[slot] = v;
    if (storePartner) p[partnerSlot] = v;
    if (!draw) return;
    if (store) DrawPoint(c, i, v, t);
    if (storePartner) DrawPoint(c, partner, v, partnerTime);
}

void StoreChannelSample(int c, int index, bool draw, double code)
{
    if (IsRandomSampling()) {
        const int64_t i = int64_t(AcqSeriesOffset[c]) + int64_t(index) * gInterleave;
        if (i < 0 || i >= SignalObj(c).KolPointsAbs()) return;
        index = int(i);
    }
    StoreAcquiredPoint(c, index, draw, ChannelCodeToVolts(c, code));
}

void PlaceChannelBufferPoints(int c, bool draw)
{
    TInputSignalBuff* buf = InputBuffer(c);
    if (!buf) return;
    const uint32_t first = buf->GetIndOfFirstUnreadPoint();
    const uint32_t count = buf->GetUnreadPointsCount();
    if (count == 0) return;
    const int64_t skip = SignalObj(c).PointsBeforeLeft();
    // The dither spreads each code over its quantisation step (8 codes; a
    // high-resolution mean is N times finer).
    const double w = IsHiResChannel(c) ? 8.0 / GetHiResPoints() : 8.0;
    TFastRandom& rnd = GlobalRandom();
    for (uint32_t j = first; j < first + count; ++j) {
        const double code = double(buf->GetNextChPoint()) + (rnd.Uniform() - 0.5) * w;
        const int64_t index = int64_t(j) - skip;
        if (index >= 0 && index <= kLastRecordIndex) StoreChannelSample(c, int(index), draw, code);
    }
}

void ShiftInRollPoints(uint32_t n, uint8_t mask)
{
    for (int c = 0; c < kChannelCount; ++c) {
        if (!(mask & (1u << c))) continue;
        TSignalObj& s = SignalObj(c);
        TInputSignalBuff* buf = InputBuffer(c);
        if (!buf) continue;
        const int len = std::clamp(s.KolPointsAbs(), 0, kMaxSignalPoints);
        uint32_t take = std::min(n, buf->GetUnreadPointsCount());
        // More new points than the record holds: only the newest len count.
        while (take > uint32_t(len)) {
            buf->GetNextChPoint();
            --take;
        }
        double* p = s.FReVAW.data();
        const int keep = len - int(take);
        if (keep > 0 && take > 0) std::memmove(p, p + take, size_t(keep) * sizeof(double));
        for (int i = keep; i < len; ++i) p[i] = ChannelCodeToVolts(c, buf->GetNextChPoint());
        MainStatusTable().SetSigStatus(c, ssMustRecalc);
        if (gSink) gSink->RepaintSignalEverywhere(c);
    }
}

void PlaceUnreadPoints()
{
    if (!AnyInputBufferUnread()) return;
    if (IsRollSampling()) {
        const uint32_t n = MinUnreadOfMask(AcqChannelMask);
        ShiftInRollPoints(n, AcqChannelMask);
        CompactAllInputBuffers();
        return;
    }
    const TLowJitterModeAll lj = GetLowJitterFullMode();
    if (lj == ljmFreeRun) {
        PlaceLowJitterFreeRunPoints(MinUnreadOfMask(AcqChannelMask), AcqChannelMask);
        CompactAllInputBuffers();
        return;
    }
    if (lj == ljmTriggered) {
        if (!IsChannelSkipped(2)) PlaceLowJitterTriggeredPoints(MinUnreadOfMask(AcqChannelMask), AcqChannelMask);
        return;
    }
    for (int c = 0; c < kChannelCount; ++c)
        if ((AcqChannelMask & (1u << c)) && !IsChannelSkipped(c)) PlaceChannelBufferPoints(c, true);
    // The miniature traces of the channel zones, at most 15 times a second.
    static double lastPreview = -1e9;
    const double now = MonotonicMs();
    if (now - lastPreview >= 1000.0 / 15) {
        lastPreview = now;
        UpdateChannelTopTextPreviewsHook();
    }
}

void PlaceUnreadPointsNoDraw()
{
    for (int c = 0; c < kChannelCount; ++c)
        if ((AcqChannelMask & (1u << c)) && !IsChannelSkipped(c)) PlaceChannelBufferPoints(c, false);
}

THook<void()> UpdateChannelTopTextPreviewsHook{"UpdateChannelTopTextPreviews"};

THook<bool(int)> IsMaskTestActiveForSourceHook{"IsMaskTestActiveForSource"};
THook<void(int, int, int)> TestPointAgainstMaskHook{"TestPointAgainstMask"};
