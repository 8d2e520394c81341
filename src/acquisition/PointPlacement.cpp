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

namespace {

// The dither of a run of points: four xoshiro256** streams side by side,
// seeded from the global source. Each step gives four values uniform in
// [-0.5, 0.5), one per stream in stream order (the double in [1, 2) built
// from the top 52 bits of each output).
struct TDitherLanes {
    explicit TDitherLanes(TFastRandom& from)
    {
        for (int l = 0; l < 4; ++l) {
            s[0][l] = from.Next64();
            s[1][l] = from.Next64();
            s[2][l] = from.Next64();
            s[3][l] = from.Next64() | 1;  // never the all-zero state
        }
    }
    uint64_t s[4][4];  // state word, stream
};

// Keeps x rounded on its own: the volts are rounded step by step as the
// scalar formula does, never contracted into a fused multiply-add (which the
// compiler would otherwise do where AVX-512 brings one). A product in a
// statement of its own is never contracted where the builtin is missing.
template <class T>
[[gnu::always_inline]] inline void KeepRounded(T& x)
{
#if defined(__has_builtin)
#if __has_builtin(__builtin_assoc_barrier)
    x = __builtin_assoc_barrier(x);
#endif
#endif
}

// The compiler's generic vectors of L lanes.
template <int L>
struct TVectorsOf;
template <>
struct TVectorsOf<2> {
    using TLanes = uint64_t __attribute__((vector_size(16)));
    using TValues = double __attribute__((vector_size(16)));
};
template <>
struct TVectorsOf<4> {
    using TLanes = uint64_t __attribute__((vector_size(32)));
    using TValues = double __attribute__((vector_size(32)));
};

// The streams in vectors of L lanes: 4 / L vectors of each state word
// (two-lane vectors where the processor has no wider ones).
template <int L>
struct TDitherVectors {
    using TLanes = typename TVectorsOf<L>::TLanes;
    using TValues = typename TVectorsOf<L>::TValues;
    static constexpr int kGroups = 4 / L;
    TLanes s0[kGroups], s1[kGroups], s2[kGroups], s3[kGroups];

    [[gnu::always_inline]] explicit TDitherVectors(const TDitherLanes& d)
    {
        std::memcpy(s0, d.s[0], sizeof s0);
        std::memcpy(s1, d.s[1], sizeof s1);
        std::memcpy(s2, d.s[2], sizeof s2);
        std::memcpy(s3, d.s[3], sizeof s3);
    }
    [[gnu::always_inline]] void StoreTo(TDitherLanes& d) const
    {
        std::memcpy(d.s[0], s0, sizeof s0);
        std::memcpy(d.s[1], s1, sizeof s1);
        std::memcpy(d.s[2], s2, sizeof s2);
        std::memcpy(d.s[3], s3, sizeof s3);
    }
    // The next values of the streams of group g (the multiplies by 5 and 9
    // are shifts and adds; the exclusive ors of the update go three at a time).
    [[gnu::always_inline]] void Step(int g, TValues& d)
    {
        const TLanes x5 = (s1[g] << 2) + s1[g];
        const TLanes r = (x5 << 7) | (x5 >> 57);
        const TLanes result = (r << 3) + r;
        const TLanes t = s1[g] << 17;
        const TLanes s3x = s3[g] ^ s1[g];
        const TLanes s1n = s1[g] ^ s2[g] ^ s0[g];
        const TLanes s0n = s0[g] ^ s3x;
        s2[g] = s2[g] ^ s0[g] ^ t;
        s1[g] = s1n;
        s0[g] = s0n;
        s3[g] = (s3x << 45) | (s3x >> 19);
        d = __builtin_bit_cast(TValues, (result >> 12) | 0x3FF0000000000000ull) - 1.5;
    }
};

// volts[q] = (codes[q] + dither x w) x k + b for q < n: the next
// ceil(n / 4) steps of the dither, the last one's unused values dropped.
// Written once, compiled for each instruction set below.
template <int L>
[[gnu::always_inline]] inline void DitheredVoltsBody(TDitherLanes& lanes, const float* codes, double* volts, int n,
                                                     double w, double k, double b)
{
    using TValues = typename TDitherVectors<L>::TValues;
    TDitherVectors<L> v(lanes);
    TValues d;
    int q = 0;
    for (; q + 4 <= n; q += 4) {
        for (int g = 0; g < 4 / L; ++g) {
            const int at = q + g * L;
            v.Step(g, d);
            TValues dw = d * w;
            KeepRounded(dw);
            // Element by element: the compiler makes one conversion of L.
            TValues x;
            if constexpr (L == 4) x = TValues{codes[at], codes[at + 1], codes[at + 2], codes[at + 3]};
            else x = TValues{codes[at], codes[at + 1]};
            TValues scaled = (x + dw) * k;
            KeepRounded(scaled);
            const TValues out = scaled + b;
            std::memcpy(volts + at, &out, sizeof out);
        }
    }
    // The last step of every stream, its values used as far as they go.
    if (q < n)
        for (int g = 0; g < 4 / L; ++g) {
            v.Step(g, d);
            for (int l = 0; l < L && q + g * L + l < n; ++l) {
                const int at = q + g * L + l;
                double dw = d[l] * w;
                KeepRounded(dw);
                double scaled = (double(codes[at]) + dw) * k;
                KeepRounded(scaled);
                volts[at] = scaled + b;
            }
        }
    v.StoreTo(lanes);
}

void DitheredVoltsPlain(TDitherLanes& lanes, const float* codes, double* volts, int n, double w, double k, double b)
{
    DitheredVoltsBody<2>(lanes, codes, volts, n, w, k, b);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void DitheredVoltsAvx2(TDitherLanes& lanes, const float* codes, double* volts, int n,
                                                         double w, double k, double b)
{
    DitheredVoltsBody<4>(lanes, codes, volts, n, w, k, b);
}

// AVX-512 adds the rotates and three-way exclusive ors the streams use.
__attribute__((target("avx512f,avx512vl"))) void DitheredVoltsAvx512(TDitherLanes& lanes, const float* codes,
                                                                       double* volts, int n, double w, double k,
                                                                       double b)
{
    DitheredVoltsBody<4>(lanes, codes, volts, n, w, k, b);
}
#endif

using TDitheredVolts = void (*)(TDitherLanes&, const float*, double*, int, double, double, double);

TDitheredVolts PickDitheredVolts()
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) return DitheredVoltsAvx512;
    if (__builtin_cpu_supports("avx2")) return DitheredVoltsAvx2;
#endif
    return DitheredVoltsPlain;
}

// The instruction set is the same for every run: chosen once.
void DitheredVolts(TDitherLanes& lanes, const float* codes, double* volts, int n, double w, double k, double b)
{
    static const TDitheredVolts pick = PickDitheredVolts();
    pick(lanes, codes, volts, n, w, k, b);
}

// Smallest q with a + q x step >= bound (step > 0).
int64_t FirstAtLeast(int64_t a, int64_t step, int64_t bound)
{
    const int64_t d = bound - a;
    return d <= 0 ? -((-d) / step) : (d + step - 1) / step;
}

// The overwriting point modes: the codes of the buffer become points at the
// record indexes base + q x step (step 1 in real time, the interleave factor
// on the raster of random sampling), stored and drawn in runs.
void PlaceOverwritingRun(int c, TInputSignalBuff& buf, bool draw, double w, bool random)
{
    TSignalObj& s = SignalObj(c);
    const uint32_t first = buf.GetIndOfFirstUnreadPoint();
    const uint32_t count = buf.GetUnreadPointsCount();
    const int64_t skip = s.PointsBeforeLeft();
    const int64_t seg = s.FSegmentedSignal ? s.FCurrSegmentFirstIndex : 0;
    const int64_t step = random ? gInterleave : 1;
    const int64_t offset = random ? AcqSeriesOffset[c] : 0;
    // Record indexes below this: the record (random sampling) or the buffer's last point.
    const int64_t end = random ? std::min<int64_t>(s.KolPointsAbs(), kLastRecordIndex + 1) : kLastRecordIndex + 1;
    const double dt = s.FArgNaTchk_Main, t0 = s.FFactFirstPointTime;
    const double k = gK[c], b = gB[c];
    double* p = s.FReVAW.data();
    const bool mask = draw && IsMaskTestActiveForSourceHook(c);
    TDitherLanes dither(GlobalRandom());
    constexpr uint32_t kChunk = 1024;
    double volts[kChunk];
    for (uint32_t j = 0; j < count;) {
        const uint32_t m = std::min(kChunk, count - j);
        const float* codes = buf.UnreadValues();
        buf.MarkRead(m);
        // Code q is sample n0 + q of the series (0 .. the last record index),
        // at record index i0 + q x step (0 .. end - 1, and inside the buffer).
        const int64_t n0 = int64_t(first) + j - skip;
        const int64_t i0 = offset + n0 * step;
        const int64_t lo = std::max<int64_t>({0, -n0, FirstAtLeast(i0, step, 0), FirstAtLeast(i0 + seg, step, 0)});
        const int64_t hi = std::min<int64_t>({int64_t(m), kLastRecordIndex + 1 - n0, FirstAtLeast(i0, step, end),
                                              FirstAtLeast(i0 + seg, step, kMaxSignalPoints)});
        j += m;
        if (lo >= hi) continue;
        const int run = int(hi - lo);
        double* at = p + (i0 + seg + lo * step);
        if (step == 1) {
            DitheredVolts(dither, codes + lo, at, run, w, k, b);
        } else {
            DitheredVolts(dither, codes + lo, volts, run, w, k, b);
            for (int q = 0; q < run; ++q) at[q * step] = volts[q];
        }
        if (!draw) continue;
        const int64_t firstIndex = i0 + lo * step;
        if (gSink) gSink->NewAddPoints(c, int(firstIndex), int(step), run, step == 1 ? at : volts, dt, t0);
        if (mask)
            for (int64_t i = firstIndex, q = 0; q < run && i <= kLastMaskPoint; ++q, i += step)
                TestPointAgainstMaskHook(c, int(i), 1);
    }
}

} // namespace

void PlaceChannelBufferPoints(int c, bool draw)
{
    TInputSignalBuff* buf = InputBuffer(c);
    if (!buf || !ValidChannel(c)) return;
    const uint32_t first = buf->GetIndOfFirstUnreadPoint();
    const uint32_t count = buf->GetUnreadPointsCount();
    if (count == 0) return;
    // The dither spreads each code over its quantisation step (8 codes; a
    // high-resolution mean is N times finer).
    const double w = IsHiResChannel(c) ? 8.0 / GetHiResPoints() : 8.0;
    const bool random = IsRandomSampling();
    if (AcqPointMode == apmSample || AcqPointMode == apmPeakDetect || AcqPointMode == apmHighRes) {
        PlaceOverwritingRun(c, *buf, draw, w, random);
        return;
    }
    const int64_t skip = SignalObj(c).PointsBeforeLeft();
    const int64_t points = SignalObj(c).KolPointsAbs();
    TFastRandom& rnd = GlobalRandom();
    for (uint32_t j = first; j < first + count; ++j) {
        const double code = double(buf->GetNextChPoint()) + (rnd.Uniform() - 0.5) * w;
        int64_t index = int64_t(j) - skip;
        if (index < 0 || index > kLastRecordIndex) continue;
        // Random sampling: the series index on the record's interleave raster.
        if (random) {
            index = int64_t(AcqSeriesOffset[c]) + index * gInterleave;
            if (index < 0 || index >= points) continue;
        }
        StoreAcquiredPoint(c, int(index), draw, ChannelCodeToVolts(c, code));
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
