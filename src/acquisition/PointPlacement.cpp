#include "acquisition/PointPlacement.h"

#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "acquisition/AcqSettings.h"
#include "acquisition/AcqTraceSink.h"
#include "acquisition/InputBuffers.h"
#include "acquisition/LowJitterFreeRun.h"
#include "acquisition/RunState.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TriggerSettings.h"
#include "acquisition/WordDecoder.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "platform/VectorUnit.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/EyeLineBuffers.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalStatus.h"

TAcqPointMode AcqPointMode = apmSample;

namespace {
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
    if (TAcqTraceSink* sink = AcqTraceSink()) sink->NewAddPoint_Or_NaN_OfSignal(c, index, v, t);
    if (index <= kLastMaskPoint && IsMaskTestActiveForSourceHook(c)) TestPointAgainstMaskHook(c, index, 1);
}
} // namespace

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
// seeded from the global source. Each step of the streams gives eight
// values uniform in [-0.5, 0.5), each from 32 random bits (plenty for a
// float's resolution, and half the generator's work of a value per output):
// the low halves of the four outputs in stream order, then their high
// halves. A run of n points takes the next ceil(n / 8) steps, the last one's
// unused values dropped.
struct TDitherLanes {
    // Seeded in place, from a copy of the source: the words go straight to
    // their slots. (Built aside and copied in, the lanes were read back in
    // wide loads over narrow stores still on their way, a stall a seed.)
    void Seed(TFastRandom& from)
    {
        TFastRandom r = from;
        for (int l = 0; l < 4; ++l) {
            s[0][l] = r.Next64();
            s[1][l] = r.Next64();
            s[2][l] = r.Next64();
            s[3][l] = r.Next64() | 1;  // never the all-zero state
        }
        from = r;
    }
    uint64_t s[4][4];  // state word, stream
};
constexpr int kDitherStepPoints = 8;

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
    using TCodes = float __attribute__((vector_size(8)));
};
template <>
struct TVectorsOf<4> {
    using TLanes = uint64_t __attribute__((vector_size(32)));
    using TValues = double __attribute__((vector_size(32)));
    using TCodes = float __attribute__((vector_size(16)));
};
template <>
struct TVectorsOf<8> {
    using TLanes = uint64_t __attribute__((vector_size(64)));
    using TValues = double __attribute__((vector_size(64)));
};

// One step of the streams held in s0..s3 (a lane each): their outputs (the
// multiplies by 5 and 9 are shifts and adds; the exclusive ors of the update
// go three at a time).
template <class TLanes>
[[gnu::always_inline]] inline void DitherStep(TLanes& s0, TLanes& s1, TLanes& s2, TLanes& s3, TLanes& result)
{
    const TLanes x5 = (s1 << 2) + s1;
    const TLanes r = (x5 << 7) | (x5 >> 57);
    result = (r << 3) + r;
    const TLanes t = s1 << 17;
    const TLanes s3x = s3 ^ s1;
    const TLanes s1n = s1 ^ s2 ^ s0;
    const TLanes s0n = s0 ^ s3x;
    s2 = s2 ^ s0 ^ t;
    s1 = s1n;
    s0 = s0n;
    s3 = (s3x << 45) | (s3x >> 19);
}

// A channel's conversion, volts = (code + dither x w) x k + b. The dither
// value is (1 + f) - 1.5 for the fraction f of 32 random bits. Where w is a
// power of two, (1 + f) x w is built at once by joining f to w's exponent
// and (1 + f) x w - 1.5 x w is exact: the same dither x w as the product,
// without the multiply.
struct TVoltsScale {
    uint64_t exponent;  // of w where it is a power of two, else of 1
    double centre;      // 1.5 in those units
    double w;           // what is left to multiply by: 1 where w is a power of two
    double k, b;
    bool scaled;        // w is a power of two
};

TVoltsScale VoltsScaleOf(double w, double k, double b)
{
    const uint64_t bits = __builtin_bit_cast(uint64_t, w);
    const uint64_t e = bits >> 52;
    // A positive power of two well inside the normal range.
    const bool pow2 = (bits & 0x000FFFFFFFFFFFFFull) == 0 && e >= 0x100 && e <= 0x600;
    if (pow2) return {bits, 1.5 * w, 1.0, k, b, true};
    return {0x3FF0000000000000ull, 1.5, w, k, b, false};
}

// dither x w of the low and the high halves of the step outputs r, kept
// rounded: each half becomes the top 32 bits of the fraction.
template <bool kScaled, class TLanes, class TValues>
[[gnu::always_inline]] inline void DitherTimesW(const TLanes& r, const TLanes& exponent, const TValues& centre,
                                                const TValues& w, TValues& low, TValues& high)
{
    constexpr uint64_t kTop32 = 0x000FFFFFFFF00000ull;
    low = __builtin_bit_cast(TValues, ((r << 20) & kTop32) | exponent) - centre;
    high = __builtin_bit_cast(TValues, ((r >> 12) & kTop32) | exponent) - centre;
    if constexpr (!kScaled) {
        low = low * w;
        high = high * w;
    }
    KeepRounded(low);
    KeepRounded(high);
}

// volts[q] = (codes[q] + dither x w) x k + b for q < n: the next
// ceil(n / 8) steps of one channel's streams, in vectors of L lanes (4 / L
// per step), the last step's unused values dropped.
template <int L, bool kScaled>
[[gnu::always_inline]] inline void DitheredVoltsBody(TDitherLanes& lanes, const float* codes, double* volts, int n,
                                                     const TVoltsScale& sc)
{
    using TLanes = typename TVectorsOf<L>::TLanes;
    using TValues = typename TVectorsOf<L>::TValues;
    using TCodes = typename TVectorsOf<L>::TCodes;
    constexpr int kGroups = 4 / L;
    TLanes s0[kGroups], s1[kGroups], s2[kGroups], s3[kGroups];
    std::memcpy(s0, lanes.s[0], sizeof s0);
    std::memcpy(s1, lanes.s[1], sizeof s1);
    std::memcpy(s2, lanes.s[2], sizeof s2);
    std::memcpy(s3, lanes.s[3], sizeof s3);
    const TLanes exponent = TLanes{} + sc.exponent;
    const TValues centre = TValues{} + sc.centre, w = TValues{} + sc.w;
    const auto convert = [&](const TValues& dw, int at) {
        TCodes c;
        std::memcpy(&c, codes + at, sizeof c);
        TValues scaled = (__builtin_convertvector(c, TValues) + dw) * sc.k;
        KeepRounded(scaled);
        const TValues out = scaled + sc.b;
        std::memcpy(volts + at, &out, sizeof out);
    };
    const auto convertOne = [&](double dw, int at) {
        if (at >= n) return;
        double scaled = (double(codes[at]) + dw) * sc.k;
        KeepRounded(scaled);
        volts[at] = scaled + sc.b;
    };
    int q = 0;
    for (; q + kDitherStepPoints <= n; q += kDitherStepPoints)
        for (int g = 0; g < kGroups; ++g) {
            TLanes r;
            TValues low, high;
            DitherStep(s0[g], s1[g], s2[g], s3[g], r);
            DitherTimesW<kScaled>(r, exponent, centre, w, low, high);
            convert(low, q + g * L);
            convert(high, q + 4 + g * L);
        }
    // The last step of every stream, its values used as far as they go.
    if (q < n)
        for (int g = 0; g < kGroups; ++g) {
            TLanes r;
            TValues low, high;
            DitherStep(s0[g], s1[g], s2[g], s3[g], r);
            DitherTimesW<kScaled>(r, exponent, centre, w, low, high);
            for (int l = 0; l < L; ++l) {
                convertOne(low[l], q + g * L + l);
                convertOne(high[l], q + 4 + g * L + l);
            }
        }
    std::memcpy(lanes.s[0], s0, sizeof s0);
    std::memcpy(lanes.s[1], s1, sizeof s1);
    std::memcpy(lanes.s[2], s2, sizeof s2);
    std::memcpy(lanes.s[3], s3, sizeof s3);
}

template <int L>
[[gnu::always_inline]] inline void DitheredVoltsOf(TDitherLanes& lanes, const float* codes, double* volts, int n,
                                                   const TVoltsScale& sc)
{
    if (sc.scaled) DitheredVoltsBody<L, true>(lanes, codes, volts, n, sc);
    else DitheredVoltsBody<L, false>(lanes, codes, volts, n, sc);
}

using TDitheredVolts = void (*)(TDitherLanes&, const float*, double*, int, const TVoltsScale&);
// Two channels' runs of whole steps (8 x steps points each), their streams stepping together.
using TPairDitheredVolts = void (*)(TDitherLanes&, TDitherLanes&, const float*, const float*, double*, double*, int,
                                    const TVoltsScale&, const TVoltsScale&);

void DitheredVoltsPlain(TDitherLanes& lanes, const float* codes, double* volts, int n, const TVoltsScale& sc)
{
    DitheredVoltsOf<2>(lanes, codes, volts, n, sc);
}

#if defined(KESTRA_X86_SIMD)
KESTRA_TARGET_AVX2 void DitheredVoltsAvx2(TDitherLanes& lanes, const float* codes, double* volts, int n,
                                          const TVoltsScale& sc)
{
    DitheredVoltsOf<4>(lanes, codes, volts, n, sc);
}

// AVX-512 adds the rotates and three-way exclusive ors the streams use.
KESTRA_TARGET_AVX512 void DitheredVoltsAvx512(TDitherLanes& lanes, const float* codes, double* volts, int n,
                                              const TVoltsScale& sc)
{
    DitheredVoltsOf<4>(lanes, codes, volts, n, sc);
}

// Vectors of eight: the four streams of one channel in the low half, of the
// other in the high half. A step gives eight points of each channel. One
// dword permute puts a channel's eight 32-bit halves h in the low dwords of
// eight doubles whose high dwords are those of 2^E, E = 20 + log2 w (20 where
// w is no power of two): each double is 2^E + h x 2^(E - 52). Less the centre
// 2^E + 2^31 x 2^(E - 52) that is exactly (h / 2^32 - 0.5) x w, the same
// dither x w as the other kernels build (the multiply by w after it where w
// is no power of two), without shifts, masks or regrouping.
template <bool kScaled>
KESTRA_TARGET_AVX512_ZMM inline void PairDitheredVoltsBody(
    TDitherLanes& a, TDitherLanes& b, const float* ca, const float* cb, double* va, double* vb, int steps,
    const TVoltsScale& sa, const TVoltsScale& sb)
{
    using TLanes = TVectorsOf<8>::TLanes;
    using TValues = TVectorsOf<8>::TValues;
    using THalf = TVectorsOf<4>::TLanes;
    TLanes s[4];
    for (int r = 0; r < 4; ++r) {
        THalf x, y;
        std::memcpy(&x, a.s[r], sizeof x);
        std::memcpy(&y, b.s[r], sizeof y);
        s[r] = __builtin_shufflevector(x, y, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    constexpr uint64_t kUp20 = uint64_t(20) << 52;
    const uint64_t ea = sa.exponent + kUp20, eb = sb.exponent + kUp20;
    // The exponents as the permutes' second source: a's in dword 1, b's in dword 9.
    const __m512i exponents = _mm512_setr_epi64(int64_t(ea), 0, 0, 0, int64_t(eb), 0, 0, 0);
    // Points 0..3 from the streams' low halves, 4..7 from their high halves.
    const __m512i pickA = _mm512_setr_epi32(0, 17, 2, 17, 4, 17, 6, 17, 1, 17, 3, 17, 5, 17, 7, 17);
    const __m512i pickB = _mm512_setr_epi32(8, 25, 10, 25, 12, 25, 14, 25, 9, 25, 11, 25, 13, 25, 15, 25);
    const TValues centreA = TValues{} + __builtin_bit_cast(double, ea | 0x80000000u);
    const TValues centreB = TValues{} + __builtin_bit_cast(double, eb | 0x80000000u);
    const double wa = sa.w, wb = sb.w, ka = sa.k, ba = sa.b, kb = sb.k, bb = sb.b;
    for (int i = 0; i < steps; ++i) {
        TLanes r;
        DitherStep(s[0], s[1], s[2], s[3], r);
        const __m512i ri = __builtin_bit_cast(__m512i, r);
        TValues dwA = __builtin_bit_cast(TValues, _mm512_permutex2var_epi32(ri, pickA, exponents)) - centreA;
        TValues dwB = __builtin_bit_cast(TValues, _mm512_permutex2var_epi32(ri, pickB, exponents)) - centreB;
        if constexpr (!kScaled) {
            dwA = dwA * wa;
            dwB = dwB * wb;
        }
        KeepRounded(dwA);
        KeepRounded(dwB);
        // The codes converted (the merging forms with every lane set are the
        // plain instructions).
        const __m512d zero = _mm512_setzero_pd();
        const int at = kDitherStepPoints * i;
        const TValues xa = __builtin_bit_cast(TValues, _mm512_mask_cvtps_pd(zero, 0xFF, _mm256_loadu_ps(ca + at)));
        const TValues xb = __builtin_bit_cast(TValues, _mm512_mask_cvtps_pd(zero, 0xFF, _mm256_loadu_ps(cb + at)));
        TValues scaledA = (xa + dwA) * ka;
        TValues scaledB = (xb + dwB) * kb;
        KeepRounded(scaledA);
        KeepRounded(scaledB);
        const TValues outA = scaledA + ba, outB = scaledB + bb;
        std::memcpy(va + at, &outA, sizeof outA);
        std::memcpy(vb + at, &outB, sizeof outB);
    }
    for (int r = 0; r < 4; ++r) {
        const THalf x = __builtin_shufflevector(s[r], s[r], 0, 1, 2, 3);
        const THalf y = __builtin_shufflevector(s[r], s[r], 4, 5, 6, 7);
        std::memcpy(a.s[r], &x, sizeof x);
        std::memcpy(b.s[r], &y, sizeof y);
    }
}

KESTRA_TARGET_AVX512_ZMM void PairDitheredVoltsAvx512(
    TDitherLanes& a, TDitherLanes& b, const float* ca, const float* cb, double* va, double* vb, int steps,
    const TVoltsScale& sa, const TVoltsScale& sb)
{
    if (sa.scaled && sb.scaled) PairDitheredVoltsBody<true>(a, b, ca, cb, va, vb, steps, sa, sb);
    else PairDitheredVoltsBody<false>(a, b, ca, cb, va, vb, steps, sa, sb);
}
#endif

// The kernels' entries. The pair has a form only where it gains (a whole
// 512-bit vector holds both channels' streams); elsewhere it is null and the
// channels are placed one after the other.
constexpr platform::TVectorForms<TDitheredVolts> kDitheredVolts =
    KESTRA_VECTOR_FORMS(DitheredVoltsPlain, DitheredVoltsAvx2, DitheredVoltsAvx512);
constexpr platform::TVectorForms<TPairDitheredVolts> kPairDitheredVolts =
    KESTRA_VECTOR_FORMS(nullptr, nullptr, PairDitheredVoltsAvx512);

// Smallest q with a + q x step >= bound (step > 0).
int64_t FirstAtLeast(int64_t a, int64_t step, int64_t bound)
{
    const int64_t d = bound - a;
    // Real time steps by one: no division.
    if (step == 1) return d;
    return d <= 0 ? -((-d) / step) : (d + step - 1) / step;
}

constexpr uint32_t kChunk = 1024;

// The overwriting point modes: the codes of a channel's buffer become
// points at the record indexes base + q x step (step 1 in real time, the
// interleave factor on the raster of random sampling), stored and drawn in
// runs of at most a chunk.
struct TOverwriting {
    int c = 0;
    TInputSignalBuff* buf = nullptr;
    bool draw = false, mask = false;
    uint32_t first = 0, count = 0, taken = 0;
    int64_t skip = 0, seg = 0, step = 1, offset = 0, end = 0;
    double dt = 0, t0 = 0;
    TVoltsScale scale{};
    double* p = nullptr;
    TDitherLanes dither;
};

// A run of points: n codes, their volts going to at[q x step], the first at
// record index firstIndex.
struct TRun {
    const float* codes = nullptr;
    double* at = nullptr;
    int64_t firstIndex = 0;
    int n = 0;
};

// A channel ready for its runs; its dither is seeded here, so channels are
// prepared in their placement order.
void PrepareOverwriting(TOverwriting& o, int c, TInputSignalBuff& buf, bool draw, double w, bool random)
{
    TSignalObj& s = SignalObj(c);
    o.c = c;
    o.buf = &buf;
    o.draw = draw;
    o.first = buf.GetIndOfFirstUnreadPoint();
    o.count = buf.GetUnreadPointsCount();
    o.taken = 0;
    o.skip = s.PointsBeforeLeft();
    o.seg = s.FSegmentedSignal ? s.FCurrSegmentFirstIndex : 0;
    o.step = random ? gInterleave : 1;
    o.offset = random ? AcqSeriesOffset[c] : 0;
    // Record indexes below this: the record (random sampling) or the buffer's last point.
    o.end = random ? std::min<int64_t>(s.KolPointsAbs(), kLastRecordIndex + 1) : kLastRecordIndex + 1;
    o.dt = s.FArgNaTchk_Main;
    o.t0 = s.FFactFirstPointTime;
    o.scale = VoltsScaleOf(w, gK[c], gB[c]);
    o.p = s.FReVAW.data();
    o.mask = draw && IsMaskTestActiveForSourceHook(c);
    o.dither.Seed(GlobalRandom());
}

// Takes the next chunk of a channel's codes: the run of them that lands in
// the record (n = 0 when none does). Inlined where two channels are placed
// together: there the run stays in registers (returned through memory, its
// fields were written narrow and read back wide, a stall a run).
[[gnu::always_inline]] inline TRun TakeRunInline(TOverwriting& o)
{
    TRun r;
    const uint32_t j = o.taken;
    const uint32_t m = std::min(kChunk, o.count - j);
    const float* codes = o.buf->UnreadValues();
    o.buf->MarkRead(m);
    o.taken += m;
    // Code q is sample n0 + q of the series (0 .. the last record index),
    // at record index i0 + q x step (0 .. end - 1, and inside the buffer).
    const int64_t step = o.step;
    const int64_t n0 = int64_t(o.first) + j - o.skip;
    const int64_t i0 = o.offset + n0 * step;
    int64_t lo = std::max<int64_t>({0, -n0, FirstAtLeast(i0, step, 0)});
    int64_t hi = std::min<int64_t>({int64_t(m), kLastRecordIndex + 1 - n0, FirstAtLeast(i0, step, o.end)});
    // The buffer's own bounds, where the segment moves them off the record's
    // (without a segment the record's are the tighter: end <= the buffer's
    // size), each a division at a step above 1.
    if (o.seg != 0) {
        lo = std::max(lo, FirstAtLeast(i0 + o.seg, step, 0));
        hi = std::min(hi, FirstAtLeast(i0 + o.seg, step, kMaxSignalPoints));
    }
    if (lo >= hi) return r;
    r.codes = codes + lo;
    r.at = o.p + (i0 + o.seg + lo * step);
    r.firstIndex = i0 + lo * step;
    r.n = int(hi - lo);
    return r;
}

// The volts of a run, stored at their indexes. Returns the volts in run
// order (in the record itself at step 1).
const double* StoreRun(TOverwriting& o, const TRun& r, double* volts)
{
    if (o.step == 1) {
        kDitheredVolts.Form()(o.dither, r.codes, r.at, r.n, o.scale);
        return r.at;
    }
    kDitheredVolts.Form()(o.dither, r.codes, volts, r.n, o.scale);
    for (int q = 0; q < r.n; ++q) r.at[q * o.step] = volts[q];
    return volts;
}

void DrawRun(const TOverwriting& o, const TRun& r, const double* volts)
{
    if (!o.draw) return;
    if (TAcqTraceSink* sink = AcqTraceSink()) sink->NewAddPoints(o.c, int(r.firstIndex), int(o.step), r.n, volts, o.dt, o.t0);
    if (o.mask)
        for (int64_t i = r.firstIndex, q = 0; q < r.n && i <= kLastMaskPoint; ++q, i += o.step)
            TestPointAgainstMaskHook(o.c, int(i), 1);
}

TRun TakeRun(TOverwriting& o) { return TakeRunInline(o); }

void PlaceOverwriting(TOverwriting& o)
{
    double volts[kChunk];
    while (o.taken < o.count) {
        const TRun r = TakeRun(o);
        if (r.n > 0) DrawRun(o, r, StoreRun(o, r, volts));
    }
}

// Two channels at step 1 placed side by side, their streams stepping
// together while both have whole steps left: the first is drawn run by run,
// the second after it, each as if placed alone.
void PlaceOverwritingPair(TOverwriting& a, TOverwriting& b, TPairDitheredVolts pair)
{
    static std::vector<TRun> later;  // kept across cycles
    later.clear();
    while (a.taken < a.count || b.taken < b.count) {
        const TRun ra = a.taken < a.count ? TakeRunInline(a) : TRun();
        const TRun rb = b.taken < b.count ? TakeRunInline(b) : TRun();
        // The whole steps both runs have together, then the rest of each.
        const int steps = std::min(ra.n, rb.n) / kDitherStepPoints;
        const int done = kDitherStepPoints * steps;
        if (steps > 0) pair(a.dither, b.dither, ra.codes, rb.codes, ra.at, rb.at, steps, a.scale, b.scale);
        if (ra.n > done) kDitheredVolts.Form()(a.dither, ra.codes + done, ra.at + done, ra.n - done, a.scale);
        if (rb.n > done) kDitheredVolts.Form()(b.dither, rb.codes + done, rb.at + done, rb.n - done, b.scale);
        if (ra.n > 0) DrawRun(a, ra, ra.at);
        if (rb.n > 0 && b.draw) later.push_back(rb);
    }
    for (const TRun& r : later) DrawRun(b, r, r.at);
}

bool IsOverwritingMode()
{
    return AcqPointMode == apmSample || AcqPointMode == apmPeakDetect || AcqPointMode == apmHighRes;
}

// The dither spreads each code over its quantisation step (8 codes; a
// high-resolution mean is N times finer).
double DitherWidth(int c) { return IsHiResChannel(c) ? 8.0 / GetHiResPoints() : 8.0; }

void PlaceMergingPoints(int c, TInputSignalBuff& buf, bool draw, double w, bool random)
{
    const uint32_t first = buf.GetIndOfFirstUnreadPoint();
    const uint32_t count = buf.GetUnreadPointsCount();
    const int64_t skip = SignalObj(c).PointsBeforeLeft();
    const int64_t points = SignalObj(c).KolPointsAbs();
    TFastRandom& rnd = GlobalRandom();
    for (uint32_t j = first; j < first + count; ++j) {
        const double code = double(buf.GetNextChPoint()) + (rnd.Uniform() - 0.5) * w;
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

// The unread points of the channels of a mask (those not skipped), channel
// by channel as if each were placed alone; in the overwriting modes two
// channels at a time share the dither's steps.
void PlaceChannelsOfMask(uint8_t mask, bool draw)
{
    const bool random = IsRandomSampling();
    if (!IsOverwritingMode()) {
        for (int c = 0; c < kChannelCount; ++c) {
            if (!(mask & (1u << c)) || IsChannelSkipped(c)) continue;
            TInputSignalBuff* buf = InputBuffer(c);
            if (buf && buf->GetUnreadPointsCount() > 0) PlaceMergingPoints(c, *buf, draw, DitherWidth(c), random);
        }
        return;
    }
    TOverwriting o[kChannelCount];
    int n = 0;
    for (int c = 0; c < kChannelCount; ++c) {
        if (!(mask & (1u << c)) || IsChannelSkipped(c)) continue;
        TInputSignalBuff* buf = InputBuffer(c);
        if (buf && buf->GetUnreadPointsCount() > 0) PrepareOverwriting(o[n++], c, *buf, draw, DitherWidth(c), random);
    }
    int i = 0;
    // A pair keeps the later one's volts in the record until it is drawn: at step 1 only.
    if (const TPairDitheredVolts pair = kPairDitheredVolts.Form())
        for (; i + 1 < n && o[i].step == 1 && o[i + 1].step == 1; i += 2) PlaceOverwritingPair(o[i], o[i + 1], pair);
    for (; i < n; ++i) PlaceOverwriting(o[i]);
}

} // namespace

void PlaceChannelBufferPoints(int c, bool draw)
{
    if (!ValidChannel(c)) return;
    TInputSignalBuff* buf = InputBuffer(c);
    if (!buf || buf->GetUnreadPointsCount() == 0) return;
    const double w = DitherWidth(c);
    const bool random = IsRandomSampling();
    if (IsOverwritingMode()) {
        TOverwriting o;
        PrepareOverwriting(o, c, *buf, draw, w, random);
        PlaceOverwriting(o);
        return;
    }
    PlaceMergingPoints(c, *buf, draw, w, random);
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
        if (TAcqTraceSink* sink = AcqTraceSink()) sink->RepaintSignalEverywhere(c);
    }
}

namespace {
bool gPreviewsOwed = false;
} // namespace

void PlaceUnreadPointsOfSeries()
{
    if (!AnyInputBufferUnread()) return;
    const TLowJitterModeAll lj = GetLowJitterFullMode();
    if (IsRollSampling()) {
        const uint32_t n = MinUnreadOfMask(AcqChannelMask);
        ShiftInRollPoints(n, AcqChannelMask);
        CompactAllInputBuffers();
    } else if (lj == ljmFreeRun) {
        PlaceLowJitterFreeRunPoints(MinUnreadOfMask(AcqChannelMask), AcqChannelMask);
        CompactAllInputBuffers();
    } else if (lj == ljmTriggered) {
        if (!IsChannelSkipped(2)) PlaceLowJitterTriggeredPoints(MinUnreadOfMask(AcqChannelMask), AcqChannelMask);
    } else {
        PlaceChannelsOfMask(AcqChannelMask, true);
    }
    gPreviewsOwed = true;
}

void UpdateOwedChannelPreviews()
{
    if (!gPreviewsOwed) return;
    gPreviewsOwed = false;
    // The miniature traces of the channel zones, at most 15 times a second, in every sampling mode.
    static double lastPreview = -1e9;
    const double now = MonotonicMs();
    if (now - lastPreview >= 1000.0 / 15) {
        lastPreview = now;
        UpdateChannelTopTextPreviewsHook();
    }
}

void PlaceUnreadPoints()
{
    PlaceUnreadPointsOfSeries();
    UpdateOwedChannelPreviews();
}

void PlaceUnreadPointsNoDraw() { PlaceChannelsOfMask(AcqChannelMask, false); }

void DitheredVoltsAt(platform::EVectorLevel level, TFastRandom& seeds, const TDitheredRun& run)
{
    TDitherLanes lanes;
    lanes.Seed(seeds);
    kDitheredVolts.At(level)(lanes, run.codes, run.volts, run.n, VoltsScaleOf(run.w, run.k, run.b));
}

void PairDitheredVoltsAt(platform::EVectorLevel level, TFastRandom& seeds, const TDitheredRun& a,
                         const TDitheredRun& b)
{
    TDitherLanes la, lb;
    la.Seed(seeds);
    lb.Seed(seeds);
    const TVoltsScale sa = VoltsScaleOf(a.w, a.k, a.b), sb = VoltsScaleOf(b.w, b.k, b.b);
    const TDitheredVolts single = kDitheredVolts.At(level);
    int done = 0;
    if (const TPairDitheredVolts pair = kPairDitheredVolts.At(level)) {
        const int steps = std::min(a.n, b.n) / kDitherStepPoints;
        if (steps > 0) pair(la, lb, a.codes, b.codes, a.volts, b.volts, steps, sa, sb);
        done = kDitherStepPoints * steps;
    }
    single(la, a.codes + done, a.volts + done, a.n - done, sa);
    single(lb, b.codes + done, b.volts + done, b.n - done, sb);
}

THook<void()> UpdateChannelTopTextPreviewsHook{"UpdateChannelTopTextPreviews"};

THook<bool(int)> IsMaskTestActiveForSourceHook{"IsMaskTestActiveForSource"};
THook<void(int, int, int)> TestPointAgainstMaskHook{"TestPointAgainstMask"};
