#include "instrument/demo/DemoWordStream.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "waveforms/AcquisitionState.h"
#include "instrument/AcquisitionHooks.h"
#include "instrument/CalibrationState.h"
#include "common/EngNumber.h"
#include "common/Rounding.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/demo/DemoCalibration.h"
#include "instrument/demo/GssCommands.h"
#include "instrument/demo/GssSimulator.h"
#include "platform/VectorUnit.h"
#include "platform/Errors.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "platform/TextFormat.h"

#if defined(KESTRA_X86_SIMD)
#include <immintrin.h>
#endif

// ---- TOutputBuffer ---------------------------------------------------------------

TOutputBuffer::TOutputBuffer()
    : FBuf(kLiveWords, 0), FAddBuf(kSegmentWords, 0)
{
}

void TOutputBuffer::RaiseQueueFull()
{
    // A word past the end of a queue is refused, never written.
    throw ERangeError();
}

void TOutputBuffer::PutFinishSegmentAcqToBuff()
{
    PutSegmentPointToBuff(kWordEscape);
    PutSegmentPointToBuff(kWordEndOfSignal);
}

void TOutputBuffer::Clear()
{
    FPutIndex = FGetIndex = FAddPutIndex = FAddGetIndex = 0;
    FSegmentsReading = false;
}

// ---- module state ------------------------------------------------------------------

namespace {

constexpr double kTick = 2e-9;         // coarse-count tick
constexpr double kStampTick = 4e-9;    // segment time-stamp tick
constexpr int kZeroCode = 20480;
constexpr double kCodesPerFullScale = 32000;
constexpr int kMaxMomentDraws = 1000000;
constexpr int kMaxZoneAttempts = 10000;

struct TDemoState {
    TOutputBuffer Buffer;
    TDemoMirrors M;
    // run
    qint64 RunStartNs = 0;
    double DueTime = 0;
    double Step = 0;
    int64_t N = 0, P = 0;
    int64_t Counter = 1;
    int32_t Pass = 1, PassesLimit = 0;
    bool Triggered = false;
    double RunDuration = 0;
    double ChannelTime[4] = {};
    int32_t InterpLow = 0, InterpHigh = 0;
    int SegmentState = 0;
    int32_t SegmentIndex = 0;
    double SegmentTime = 0;
    int64_t SegmentLimit = 0;
    bool PairPending = false;
    // The end of signal is queued: the run has no words after it.
    bool EndQueued = false;
    uint16_t Kept[4] = {};
    double FullScale = 2.0;
    double InvFullScale = 0.5;
    // once-per-run copies of the demo's own knobs
    gss::TGssSettings Knobs;
    uint64_t KnobsMark = 0;  // the parameter source's settings mark when the knobs were read
    int ChannelList[4] = {};
    int ChannelCount = 0;
    // Sample buffers kept from one run to the next: the simulator's voltages
    // of a piece of point sets, and raw codes (peak detection, segments).
    std::vector<double> Values;
    std::vector<uint16_t> Codes;
};

TDemoState* gDemo = nullptr;

[[gnu::noinline]] void CreateDemoState() { gDemo = new TDemoState; }

inline TDemoState& Demo()
{
    if (__builtin_expect(gDemo == nullptr, 0)) CreateDemoState();
    return *gDemo;
}

double SecondsSinceRunStart()
{
    return double(MonotonicNs() - Demo().RunStartNs) * 1e-9;
}

// The local date-time in days, as the interpolator drift is a function of the time of day.
double LocalDateTimeDays()
{
    const QDateTime now = WallClockNow();
    const QDateTime local = now.toLocalTime();
    const qint64 ms = local.toMSecsSinceEpoch() + qint64(local.offsetFromUtc()) * 1000;
    return double(ms) / 86400000.0 + 25569.0;
}

void CalcDemoRunDuration()
{
    TDemoState& d = Demo();
    double wait;
    if (d.M.TrigStyle == gss::gtsIntClock) wait = RandomUniform() * d.M.IntClkPeriod;
    else wait = gss::Gss().CalcWaitingTriggerMoment();
    wait += d.M.HoldoffTime;
    const double limit = d.M.TrigModeTrig ? 13.0 : 0.066;
    const double moment = wait < limit ? wait : limit;
    // The internal clock fires no simulated generator, but it does fire the
    // internal phasing test edge.
    d.Triggered = wait < limit && (d.M.TrigStyle != gss::gtsIntClock || DemoPhasingTestOn());
    d.RunDuration = (double(d.M.RecordLength) + double(std::max<int64_t>(0, -d.M.Pretrigger))) * d.M.TimeByPoint +
                    moment + 1e-6;
}

bool IsDemoSampleMomentAccepted(double u)
{
    static constexpr double kWindows[10] = {555, 5e-10, 2e-10, 1e-10, 5e-11, 2e-11, 1e-11, 5e-12, 2e-12, 0};
    TDemoState& d = Demo();
    double w = kWindows[std::clamp(d.Knobs.FineInterp, 0, 9)];
    if (w > 1) return true;
    if (d.M.K <= 0) return u < std::max(w, 1e-12);
    const double r = kTick / d.M.K;
    w = std::max(w, 1e-12);
    return u - std::trunc(u / r) * r < w;
}

void PutLive(uint16_t w) { Demo().Buffer.PutPointToBuff(w); }

void PutDemoTimeStamp()
{
    TDemoState& d = Demo();
    const uint64_t ts = uint64_t(std::max(0.0, std::nearbyint(d.SegmentTime / kStampTick))) & 0xFFFFFFFFFFFFull;
    PutLive(kWordEscape);
    PutLive(kWordSegmentTimeStamp);
    PutLive(uint16_t(ts & 0xFFFF));
    PutLive(uint16_t((ts >> 16) & 0xFFFF));
    PutLive(uint16_t((ts >> 32) & 0xFFFF));
}

inline void RawSampleAdvance(TDemoState& d)
{
    if (d.M.SamplingMode != 2) ++d.Counter;
    for (int i = 0; i < d.ChannelCount; ++i) d.ChannelTime[d.ChannelList[i]] += d.Step;
}

// Rounds halves to even without a library call (exact for |x| < 2^51): the
// sum with 1.5 * 2^52 keeps no fraction.
constexpr double kRoundingShift = 6755399441055744.0;
inline double RoundHalfEven(double x)
{
    const double t = x + kRoundingShift;
    return t - kRoundingShift;
}

// ADC code of a channel voltage for the channel's offset, the inverse full
// scale and the sign of the channel's inversion (-1 inverted, else 1); the
// clamps are selects, so that a loop over samples vectorises.
inline uint16_t AdcCodeOf(double Value, double Offset, double InvFullScale, double Sign)
{
    double v = (Value - Offset) * InvFullScale;
    v = v >= -0.512 ? v : -0.512;  // NaN goes to the bottom too
    v = v > 0.51175 ? 0.51175 : v;
    v = v * Sign;
    return uint16_t(int(RoundHalfEven(kZeroCode + kCodesPerFullScale * v)) & 0xFFF8);
}

inline uint16_t AdcCode(const TDemoState& d, int Channel, double Value)
{
    return AdcCodeOf(Value, d.M.Offset[Channel], d.InvFullScale, d.M.Invert[Channel] ? -1.0 : 1.0);
}

// The codes of N voltages of one channel into every Stride-th word of Out.
[[gnu::always_inline]] inline void PutDemoChannelCodesLoop(const double* Volts, int N, double Offset,
                                                           double InvFullScale, double Sign, uint16_t* Out, int Stride)
{
    constexpr int kPiece = 256;
    uint16_t codes[kPiece];
    for (int done = 0; done < N; done += kPiece) {
        const int n = std::min(kPiece, N - done);
        for (int k = 0; k < n; ++k) codes[k] = AdcCodeOf(Volts[done + k], Offset, InvFullScale, Sign);
        uint16_t* o = Out + size_t(done) * size_t(Stride);
        for (int k = 0; k < n; ++k) o[size_t(k) * size_t(Stride)] = codes[k];
    }
}

// The loop as the compiler vectorises it for each level.
void PutDemoChannelCodesPlain(const double* Volts, int N, double Offset, double InvFullScale, double Sign,
                              uint16_t* Out, int Stride)
{
    PutDemoChannelCodesLoop(Volts, N, Offset, InvFullScale, Sign, Out, Stride);
}

#if defined(KESTRA_X86_SIMD)
KESTRA_TARGET_AVX2 void PutDemoChannelCodesAvx2(const double* Volts, int N, double Offset, double InvFullScale,
                                                double Sign, uint16_t* Out, int Stride)
{
    PutDemoChannelCodesLoop(Volts, N, Offset, InvFullScale, Sign, Out, Stride);
}

KESTRA_TARGET_AVX512 void PutDemoChannelCodesAvx512(const double* Volts, int N, double Offset, double InvFullScale,
                                                    double Sign, uint16_t* Out, int Stride)
{
    PutDemoChannelCodesLoop(Volts, N, Offset, InvFullScale, Sign, Out, Stride);
}
#endif

constexpr platform::TVectorForms<void (*)(const double*, int, double, double, double, uint16_t*, int)>
    kPutDemoChannelCodes =
        KESTRA_VECTOR_FORMS(PutDemoChannelCodesPlain, PutDemoChannelCodesAvx2, PutDemoChannelCodesAvx512);

// The codes of N voltages of each of C channels (channel c's from Volts +
// c * N, with Offset[c] and Sign[c]) into Out, one point set of C words after
// the other: a point set is one store, the first channel in the lowest word.
template <int C>
[[gnu::always_inline]] inline void PutDemoInterleavedCodes(const double* Volts, int N, const double* Offset,
                                                           double InvFullScale, const double* Sign, uint16_t* Out)
{
    static_assert(C == 2 || C == 4);
    using TSet = std::conditional_t<C == 4, uint64_t, uint32_t>;
    constexpr int kPiece = 256;
    uint16_t codes[C][kPiece];
    for (int done = 0; done < N; done += kPiece) {
        const int n = std::min(kPiece, N - done);
        for (int c = 0; c < C; ++c) {
            const double* v = Volts + size_t(c) * size_t(N) + size_t(done);
            for (int k = 0; k < n; ++k) codes[c][k] = AdcCodeOf(v[k], Offset[c], InvFullScale, Sign[c]);
        }
        uint16_t* o = Out + size_t(done) * C;
        for (int k = 0; k < n; ++k) {
            TSet set = 0;
            for (int c = 0; c < C; ++c) set |= TSet(codes[c][k]) << (16 * c);
            std::memcpy(o + size_t(k) * C, &set, sizeof set);
        }
    }
}

#if defined(KESTRA_X86_SIMD)
// AdcCodeOf of eight voltages, each code in the low bits of a 32-bit lane:
// the same values by fewer operations. Scale is kCodesPerFullScale times the
// sign: negating is exact and rounding symmetric, so the scale times the
// clamped value is the full scale times the signed one. The rounding to the
// nearest (ties to even) is the conversion's own, as the code lies well
// inside the integers' range.
KESTRA_TARGET_AVX512 inline __m256i AdcCodesAvx512(__m512d Value, __m512d Offset, __m512d InvFullScale, __m512d Scale)
{
    const __m512d bottom = _mm512_set1_pd(-0.512), top = _mm512_set1_pd(0.51175);
    __m512d v = _mm512_mul_pd(_mm512_sub_pd(Value, Offset), InvFullScale);
    v = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(v, bottom, _CMP_GE_OQ), bottom, v);  // NaN goes to the bottom too
    v = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(v, top, _CMP_GT_OQ), v, top);
    const __m512d code = _mm512_add_pd(_mm512_set1_pd(kZeroCode), _mm512_mul_pd(Scale, v));
    // (The masked form with every lane set spares the compiler's warning
    // about the plain form's undefined source.)
    const __m256i rounded =
        _mm512_maskz_cvt_roundpd_epi32(0xFF, code, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm256_and_si256(rounded, _mm256_set1_epi32(0xFFF8));
}

// PutDemoInterleavedCodes eight point sets at a time: a point set is the
// channels' codes shifted into one word of 64 (four channels) or 32 bits.
template <int C>
KESTRA_TARGET_AVX512 void PutDemoInterleavedCodesAvx512(const double* Volts, int N, const double* Offset,
                                                        double InvFullScale, const double* Sign, uint16_t* Out)
{
    static_assert(C == 2 || C == 4);
    __m512d offset[C], scale[C];
    for (int c = 0; c < C; ++c) {
        offset[c] = _mm512_set1_pd(Offset[c]);
        scale[c] = _mm512_set1_pd(kCodesPerFullScale * Sign[c]);
    }
    const __m512d inv = _mm512_set1_pd(InvFullScale);
    // The last eight is masked: the missing lanes read no voltage and write no word.
    for (int k = 0; k < N; k += 8) {
        const __mmask8 lanes = N - k >= 8 ? __mmask8(0xFF) : __mmask8((1u << (N - k)) - 1);
        __m256i code[C];
        for (int c = 0; c < C; ++c)
            code[c] = AdcCodesAvx512(_mm512_maskz_loadu_pd(lanes, Volts + size_t(c) * size_t(N) + size_t(k)), offset[c],
                                     inv, scale[c]);
        // The channels in pairs, a pair in each 32-bit lane.
        const __m256i pair01 = _mm256_or_si256(code[0], _mm256_slli_epi32(code[1], 16));
        if constexpr (C == 4) {
            const __m256i pair23 = _mm256_or_si256(code[2], _mm256_slli_epi32(code[3], 16));
            const __m512i set = _mm512_or_si512(_mm512_maskz_cvtepu32_epi64(0xFF, pair01),
                                                _mm512_maskz_slli_epi64(0xFF, _mm512_maskz_cvtepu32_epi64(0xFF, pair23), 32));
            _mm512_mask_storeu_epi64(Out + size_t(k) * 4, lanes, set);
        } else {
            // (The masked widening with every lane set spares the compiler's
            // warning about the plain form's undefined source.)
            const __m512i zero = _mm512_setzero_si512();
            const __m512i pairs = _mm512_mask_inserti64x4(zero, 0xFF, zero, pair01, 0);
            _mm512_mask_storeu_epi32(Out + size_t(k) * 2, __mmask16(lanes), pairs);
        }
    }
}
#endif

// The interleaving loop as the compiler vectorises it, for the levels
// without a form of their own.
template <int C>
void PutDemoInterleavedCodesPlain(const double* Volts, int N, const double* Offset, double InvFullScale,
                                  const double* Sign, uint16_t* Out)
{
    PutDemoInterleavedCodes<C>(Volts, N, Offset, InvFullScale, Sign, Out);
}

#if defined(KESTRA_X86_SIMD)
template <int C>
KESTRA_TARGET_AVX2 void PutDemoInterleavedCodesAvx2(const double* Volts, int N, const double* Offset,
                                                    double InvFullScale, const double* Sign, uint16_t* Out)
{
    PutDemoInterleavedCodes<C>(Volts, N, Offset, InvFullScale, Sign, Out);
}
#endif

using TPutDemoInterleavedCodes = void (*)(const double*, int, const double*, double, const double*, uint16_t*);
constexpr platform::TVectorForms<TPutDemoInterleavedCodes> kPutDemoFourChannelCodes = KESTRA_VECTOR_FORMS(
    PutDemoInterleavedCodesPlain<4>, PutDemoInterleavedCodesAvx2<4>, PutDemoInterleavedCodesAvx512<4>);
constexpr platform::TVectorForms<TPutDemoInterleavedCodes> kPutDemoTwoChannelCodes = KESTRA_VECTOR_FORMS(
    PutDemoInterleavedCodesPlain<2>, PutDemoInterleavedCodesAvx2<2>, PutDemoInterleavedCodesAvx512<2>);

// Point sets the simulator makes in one call: enough to spread its per-call
// work thin, few enough for the voltages to stay in the cache.
constexpr int kPointSetsPerPiece = 1024;

// The codes of Sets raw point sets of the acquired channels into Out (Sets x
// ChannelCount words, one point set after the other); the sample clock moves on.
void SampleDemoPointSets(TDemoState& d, uint16_t* Out, int Sets)
{
    gss::TGSS& g = gss::Gss();
    const int cc = d.ChannelCount;
    if (__builtin_expect(gDemoFrontEndActive, 0)) {
        // The simulated front end takes its own draws sample by sample.
        for (int s = 0; s < Sets; ++s) {
            for (int i = 0; i < cc; ++i) {
                const int ch = d.ChannelList[i];
                *Out++ = DemoFrontEndCode(ch, g.GetChannelValue(ch, true, d.ChannelTime[ch]), d.ChannelTime[ch],
                                          d.Counter, d.M.Offset[ch], d.FullScale, d.M.Invert[ch],
                                          d.M.SamplingMode == 0);
            }
            RawSampleAdvance(d);
        }
        return;
    }
    if (cc == 0) {
        // Nothing acquired: the record still runs its course.
        if (d.M.SamplingMode != 2) d.Counter += Sets;
        return;
    }
    d.Values.resize(size_t(kPointSetsPerPiece) * 4);
    for (int done = 0; done < Sets; done += kPointSetsPerPiece) {
        const int n = std::min(kPointSetsPerPiece, Sets - done);
        g.SampleChannels(d.ChannelList, cc, d.ChannelTime, d.Step, n, d.Values.data());
        if (cc == 4 || cc == 2) {
            double offset[4], sign[4];
            for (int i = 0; i < cc; ++i) {
                const int ch = d.ChannelList[i];
                offset[i] = d.M.Offset[ch];
                sign[i] = d.M.Invert[ch] ? -1.0 : 1.0;
            }
            uint16_t* out = Out + size_t(done) * size_t(cc);
            PutDemoPointSetCodes(cc, d.Values.data(), n, offset, d.InvFullScale, sign, out);
        } else {
            for (int i = 0; i < cc; ++i) {
                const int ch = d.ChannelList[i];
                kPutDemoChannelCodes.Form()(d.Values.data() + size_t(i) * size_t(n), n, d.M.Offset[ch], d.InvFullScale,
                                    d.M.Invert[ch] ? -1.0 : 1.0, Out + size_t(done) * size_t(cc) + size_t(i), cc);
            }
        }
        if (d.M.SamplingMode != 2) d.Counter += n;
    }
}

// One point set into the given queue writer.
template <class Put>
void GenerateDemoPointSet(TDemoState& d, Put put)
{
    if (!d.M.PeakDetect) {
        uint16_t codes[4];
        SampleDemoPointSets(d, codes, 1);
        for (int i = 0; i < d.ChannelCount; ++i) put(codes[i]);
        return;
    }
    if (d.PairPending) {
        d.PairPending = false;
        for (int i = 0; i < d.ChannelCount; ++i) put(d.Kept[i]);
        return;
    }
    uint16_t maxC[4] = {0, 0, 0, 0}, minC[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    int maxI[4] = {0, 0, 0, 0}, minI[4] = {0, 0, 0, 0};
    const int ratio = d.M.PeakRatio;
    // Some raw sample of the group lies past the end of the record.
    const bool passedEnd = d.M.SamplingMode != 2 && ratio > 0 && d.Counter + ratio - 1 > d.N;
    const int cc = d.ChannelCount;
    d.Codes.resize(size_t(std::max(ratio, 0)) * size_t(cc));
    SampleDemoPointSets(d, d.Codes.data(), ratio);
    for (int k = 0; k < ratio; ++k) {
        for (int i = 0; i < cc; ++i) {
            const uint16_t c = d.Codes[size_t(k) * size_t(cc) + size_t(i)];
            if (c > maxC[i]) { maxC[i] = c; maxI[i] = k; }
            if (c < minC[i]) { minC[i] = c; minI[i] = k; }
        }
    }
    for (int i = 0; i < cc; ++i) {
        if (minI[i] < maxI[i]) {
            put(minC[i]);
            d.Kept[i] = maxC[i];
        } else {
            put(maxC[i]);
            d.Kept[i] = minC[i];
        }
    }
    // A pair cut by the end of the record loses its second half.
    d.PairPending = !passedEnd;
}

void PutDemoPointSet(TDemoState& d)
{
    // One point set never holds more than four words: room is checked once.
    uint16_t* out = d.Buffer.ReserveLive(d.ChannelCount);
    int n = 0;
    GenerateDemoPointSet(d, [out, &n](uint16_t w) { out[n++] = w; });
    d.Buffer.CommitLive(n);
    d.Buffer.FPointPoSignalYess = true;
}

// Sets whole point sets straight into a block (no peak detection).
void PutDemoPointSets(TDemoState& d, uint16_t* out, int sets)
{
    SampleDemoPointSets(d, out, sets);
    d.Buffer.DeliveredPointSets += sets;
}

bool DemoDataDueAt(const TDemoState& d, double secs)
{
    if (d.M.SamplingMode == 2) return d.Step <= 0 || double(d.Buffer.DeliveredPointSets) < secs / d.Step;
    return secs > d.DueTime;
}

void PutDemoSegmentData()
{
    TDemoState& d = Demo();
    TOutputBuffer& b = d.Buffer;
    b.PutSegmentPointToBuff(kWordEscape);
    b.PutSegmentPointToBuff(kWordSegmentStart);
    if (!d.M.PeakDetect) {
        for (int64_t done = 0; done < d.N;) {
            const int n = int(std::min<int64_t>(kPointSetsPerPiece, d.N - done));
            d.Codes.resize(size_t(n) * size_t(d.ChannelCount));
            SampleDemoPointSets(d, d.Codes.data(), n);
            for (const uint16_t w : d.Codes) b.PutSegmentPointToBuff(w);
            done += n;
        }
    } else {
        for (int64_t i = 0; i < d.N; ++i) GenerateDemoPointSet(d, [&b](uint16_t w) { b.PutSegmentPointToBuff(w); });
    }
    if (d.SegmentIndex == d.M.SegmentCount - 1) b.PutFinishSegmentAcqToBuff();
}

void UpdateInterpolatorRange()
{
    TDemoState& d = Demo();
    if (d.Knobs.ModInterpol == gss::miNone) {
        const int lo = GetInterpLowLevel();
        const int hi = GetInterpHighLevel();
        if (std::abs(lo - d.InterpLow) > 100) d.InterpLow = lo;
        if (std::abs(hi - d.InterpHigh) > 100) d.InterpHigh = hi;
        return;
    }
    static constexpr double kPi = 3.14159265358979323846;
    const double g = d.Knobs.ModInterpol == gss::miSlow ? 1 : d.Knobs.ModInterpol == gss::miMedium ? 10 : 60;
    const double days = LocalDateTimeDays();
    d.InterpLow = 15000 + NearestInt(2000 * std::sin(g * 9.6 * kPi * days));
    d.InterpHigh = 50000 + NearestInt(1000 * std::sin(2.5 * g * 9.6 * kPi * days));
}

void SimulateDemoTrigger()
{
    TDemoState& d = Demo();
    UpdateInterpolatorRange();
    d.DueTime += d.RunDuration;

    const bool zoneFilter = d.M.SamplingMode == 1 && d.Triggered && d.M.FastRandomEnable &&
                            (d.M.FastRandomFilter == rifInside || d.M.FastRandomFilter == rifOutside);
    double u = 0;
    int64_t ic = 0;
    // A filter or window that no moment can pass must not hang the run: after
    // a bound on the draws the last moment is taken as it is.
    for (int attempt = 0;; ++attempt) {
        for (int draw = 0; draw < kMaxMomentDraws; ++draw) {
            if (d.Knobs.FineIntRound1ps) u = RandomInt(2000) / 2000.0 * d.Step + 0.5e-12;
            else u = RandomUniform() * d.Step;
            if (IsDemoSampleMomentAccepted(u)) break;
        }
        const double whole = std::trunc(u / kTick);
        const double f = u - whole * kTick;
        ic = d.InterpLow + int64_t(std::trunc(f / kTick * (d.InterpHigh - d.InterpLow)));
        if (!zoneFilter || attempt >= kMaxZoneAttempts) break;
        const bool inside = d.M.ZoneLo <= ic && ic < d.M.ZoneHi;
        if (d.M.FastRandomFilter == rifInside ? inside : !inside) break;
    }

    const double firstSampleTime = -double(d.P) * d.Step + u;
    for (double& t : d.ChannelTime) t = firstSampleTime;
    gss::Gss().ReadAllGssHandlers_CalcAllSignalsAndDelays();
    if (!d.Triggered) {
        // Without a trigger every generator runs at its own random phase; the
        // channels of one generator keep theirs relative to each other.
        double offs[gss::kGenerators];
        for (double& o : offs) o = RandomUniform();
        for (int c = 0; c < 4; ++c) {
            const int g = gss::Gss().Generator(c);
            if (g >= 0 && g < gss::kGenerators) d.ChannelTime[c] += offs[g];
        }
    }

    const int64_t cc = int64_t(std::trunc(u / kTick)) + 10;
    if (!d.Triggered) ic = 0xFFFF;
    if (d.M.SamplingMode == 2) return;
    if (d.M.Segmented) PutDemoTimeStamp();
    PutLive(kWordEscape);
    PutLive(kWordTriggerBlock);
    PutLive(uint16_t(cc & 0xFFFF));
    PutLive(uint16_t((cc >> 16) & 0xFFFF));
    PutLive(uint16_t(std::clamp<int64_t>(ic, 0, 0xFFFF)));
    if (d.M.Segmented) PutDemoSegmentData();
}

// Returns the reported failure, if any, so the run is complete before it is raised.
bool StartDemoSegments()
{
    TDemoState& d = Demo();
    d.SegmentState = 1;
    d.SegmentIndex = 0;
    d.SegmentTime = d.Knobs.SegmInterval;
    int c = 0;
    for (int i = 0; i < 4; ++i)
        if (d.M.Channels & (1u << i)) ++c;
    if (c == 3) c = 4;
    c = std::max(c, 1);
    const int count = std::max(1, d.M.SegmentCount);
    int s = int(RoundToPowerOf2(count));
    if (s < count) s *= 2;
    s = std::max(s, 1);
    d.SegmentLimit = 262144 / c / s;
    if (d.N > d.SegmentLimit) {
        d.N = d.SegmentLimit;
        return true;
    }
    return false;
}

} // namespace

// ---- run ------------------------------------------------------------------------

void StartDemoRun()
{
    TDemoState& d = Demo();
    d.RunStartNs = MonotonicNs();
    d.DueTime = 0;
    d.Buffer.DeliveredPointSets = 0;
    d.Buffer.Clear();
    d.EndQueued = false;
    KASSERT(!AcquisitionRunning(), QStringLiteral("StartDemoRun: acquisition already running"));
    SetAcquisitionRunning(true);

    // The knobs are read again only when a setting may have changed.
    gss::TGssParameterSource& source = gss::Gss().ParameterSource();
    const uint64_t mark = source.SettingsMark();
    if (mark == 0 || mark != d.KnobsMark) {
        source.ReadSettings(d.Knobs);
        d.KnobsMark = mark;
    }
    DemoFrontEndStartRun();
    d.ChannelCount = 0;
    for (int i = 0; i < 4; ++i)
        if (d.M.Channels & (1u << i)) d.ChannelList[d.ChannelCount++] = i;

    const double half = d.M.PeakRatio / 2.0;
    d.Step = d.M.TimeByPoint / half;
    d.N = NearestInt64(double(d.M.RecordLength) * half);
    d.P = NearestInt64(double(d.M.Pretrigger) * half);
    d.PairPending = false;

    CalcDemoRunDuration();
    d.Counter = 1;
    if (d.M.SamplingMode != 2) d.Pass = 1;
    if (d.M.SamplingMode == 1) {
        const int64_t per = (int64_t(d.ChannelCount) + 1) * d.N + 5;
        d.PassesLimit = int32_t(std::min<int64_t>({20000 / per, 1000, int64_t(d.M.K)}));
    }
    bool overLimit = false;
    if (d.M.Segmented) overLimit = StartDemoSegments();
    else d.SegmentState = 0;
    SimulateDemoTrigger();
    if (overLimit) KASSERT_FAIL(QStringLiteral("StartDemoSegments: points per segment over the limit"));
}

uint16_t GetDemoDataWord()
{
    TDemoState& d = Demo();
    if (d.M.Segmented) return GetDemoSegmentWord();
    TOutputBuffer& b = d.Buffer;
    uint16_t w;
    if (b.TakeLiveWord(w)) return w;
    if (b.BufNotEmpty()) return b.GetPointFromBuff();
    bool ended = d.Counter > d.N && d.M.SamplingMode != 2 && !d.PairPending;
    b.Clear();
    if (ended && d.M.SamplingMode == 1) {
        ++d.Pass;
        if (d.Pass <= d.PassesLimit) {
            d.Counter = 1;
            SimulateDemoTrigger();
            ended = false;
        }
    }
    if (ended) {
        PutLive(kWordEscape);
        PutLive(kWordEndOfSignal);
        d.EndQueued = true;
    } else {
        PutDemoPointSet(d);
    }
    return b.GetPointFromBuff();
}

uint16_t GetDemoSegmentWord()
{
    TDemoState& d = Demo();
    TOutputBuffer& b = d.Buffer;
    const bool had = b.BufNotEmpty();
    const uint16_t w = b.GetPointFromBuff();
    if (had && b.BufNotEmpty()) return w;
    switch (d.SegmentState) {
    case 1:
        if (d.SegmentIndex < d.M.SegmentCount - 1 && !d.M.SegmentStop) {
            ++d.SegmentIndex;
            d.SegmentTime += (0.9 + RandomUniform() / 5) * d.Knobs.SegmInterval;
            d.Counter = 1;
            SimulateDemoTrigger();
        } else {
            if (d.M.SegmentStop) {
                d.M.SegmentStop = false;
                b.PutFinishSegmentAcqToBuff();
            }
            d.SegmentState = 2;
            b.FSegmentsReading = true;
        }
        break;
    case 2:
        d.SegmentState = 3;
        b.FSegmentsReading = false;
        break;
    default:
        KASSERT_FAIL(QStringLiteral("GetDemoSegmentWord: bad segment state"));
    }
    return w;
}

bool IsDemoDataDue() { return DemoDataDueAt(Demo(), SecondsSinceRunStart()); }

int TakeDueDemoWords(uint16_t* Out, int Count)
{
    TDemoState& d = Demo();
    if (d.M.Segmented) return 0;
    TOutputBuffer& b = d.Buffer;
    const double secs = SecondsSinceRunStart();
    int k = 0;
    while (k < Count && !(d.EndQueued && b.LiveCount() == 0) && DemoDataDueAt(d, secs)) {
        // What is queued first: a trigger block, the end of signal, the rest of a point set.
        if (const int queued = b.TakeLiveWords(Out + k, Count - k)) {
            k += queued;
            continue;
        }
        if (!d.M.PeakDetect && d.M.SamplingMode != 2 && d.ChannelCount > 0) {
            const int64_t left = d.N - d.Counter + 1;
            const int sets = int(std::min<int64_t>(left, (Count - k) / d.ChannelCount));
            if (sets > 0) {
                PutDemoPointSets(d, Out + k, sets);
                k += sets * d.ChannelCount;
                continue;
            }
            if (left <= 0 && d.N > 0 && d.M.SamplingMode == 1 && !d.PairPending && d.Pass < d.PassesLimit) {
                // The next pass of an equivalent-time run starts with its
                // trigger, as GetDemoDataWord starts it. Its first point set
                // goes with the rest of the pass into the blocks above when
                // this call takes all of the trigger and that point set, as it
                // would word by word: then the random draws keep their order.
                // Otherwise it is drawn now and queued.
                d.Buffer.Clear();
                ++d.Pass;
                d.Counter = 1;
                SimulateDemoTrigger();
                if (!(DemoDataDueAt(d, secs) && Count - k >= b.LiveCount() + d.ChannelCount)) PutDemoPointSet(d);
                Out[k++] = b.GetPointFromBuff();
                continue;
            }
        }
        Out[k++] = GetDemoDataWord();
    }
    return k;
}

bool IsDemoSegmentDataDue()
{
    TDemoState& d = Demo();
    switch (d.SegmentState) {
    case 1: {
        const double interval = d.Knobs.SegmInterval > 0 ? d.Knobs.SegmInterval : 0.002;
        return d.Buffer.WordsSended() / 10 < int64_t(std::trunc(SecondsSinceRunStart() / interval));
    }
    case 2: return true;
    case 3: return false;
    default: KASSERT_FAIL(QStringLiteral("IsDemoSegmentDataDue: bad segment state"));
    }
}

void DemoInterpolatorRange(int32_t& Low, int32_t& High)
{
    UpdateInterpolatorRange();
    Low = Demo().InterpLow;
    High = Demo().InterpHigh;
}

uint16_t VoltsToDemoAdcCode(int Channel, double Value)
{
    return AdcCode(Demo(), Channel, Value);
}

void PutDemoPointSetCodes(int Channels, const double* Volts, int N, const double* Offset, double InvFullScale,
                          const double* Sign, uint16_t* Out)
{
    KASSERT(Channels == 2 || Channels == 4, QStringLiteral("PutDemoPointSetCodes: 2 or 4 channels"));
    const bool four = Channels == 4;
    (four ? kPutDemoFourChannelCodes : kPutDemoTwoChannelCodes).Form()(Volts, N, Offset, InvFullScale, Sign, Out);
}

QString FormatDemoAdcInfo(int Channel)
{
    Demo().FullScale = GetChannelBandwidthHz(bwFull, Channel) > 2.4e10 ? 1.6 : 2.0;
    Demo().InvFullScale = 1.0 / Demo().FullScale;
    return FormatC("%g,%g,%g", Demo().FullScale, double(kZeroCode), kCodesPerFullScale);
}

void AnswerDemoQuery(const QString& Query, QString& Answer)
{
    const QString q = Query.toUpper();
    const bool ok = q.size() > 13 && q.startsWith(QLatin1String("CH")) && q[3] == QLatin1Char(':') &&
                    q[2] >= QLatin1Char('1') && q[2] <= QLatin1Char('4');
    KASSERT(ok, QStringLiteral("AnswerDemoQuery: bad demo query"));
    if (q.mid(4, 10) == QLatin1String("GETADCINFO")) Answer = FormatDemoAdcInfo(q[2].unicode() - '1');
}

// ---- mirrors ------------------------------------------------------------------------

namespace {
bool ValidChannel(int c) { return c >= 0 && c < 4; }
}

void SetDemoChannelOffset(int Channel, double Volts)
{
    if (ValidChannel(Channel)) Demo().M.Offset[Channel] = Volts;
}
void SetDemoChannelInvert(int Channel, bool Invert)
{
    if (ValidChannel(Channel)) Demo().M.Invert[Channel] = Invert;
}
void SetDemoRandomExpandFactor(int32_t K) { Demo().M.K = K; }
void SetDemoAcquiredChannels(uint8_t ChannelSet) { Demo().M.Channels = ChannelSet & 0x0F; }
void SetDemoSegmentCount(int32_t Count) { Demo().M.SegmentCount = Count; }
void RequestDemoSegmentStop() { Demo().M.SegmentStop = true; }
void SetDemoPeakDetectRatio(int32_t Ratio)
{
    KASSERT(Ratio <= 10000, QStringLiteral("SetDemoPeakDetectRatio: ratio above 10000"));
    Demo().M.PeakDetect = Ratio > 1;
    Demo().M.PeakRatio = Ratio > 1 ? Ratio : 2;
}
void SetDemoRecordLength(int32_t Points) { Demo().M.RecordLength = std::max(0, Points); }
void SetDemoTimeByPoint(double Seconds) { Demo().M.TimeByPoint = Seconds; }
void SetDemoPretriggerPoints(int64_t Points) { Demo().M.Pretrigger = Points; }
void SetDemoSamplingMode(int Mode) { Demo().M.SamplingMode = Mode; }
void SetDemoSegmented(bool Segmented) { Demo().M.Segmented = Segmented; }
void SetDemoHoldoffTime(double Seconds) { Demo().M.HoldoffTime = Seconds; }
void SetDemoTrigMode(bool Trig) { Demo().M.TrigModeTrig = Trig; }
void SetDemoIntClkPeriod(double Seconds)
{
    Demo().M.IntClkPeriod = Seconds;
    CalcDemoRunDuration();
}
void SetDemoTrigStyle(int Style)
{
    Demo().M.TrigStyle = Style;
    CalcDemoRunDuration();
}
void NotifyDemoTrigLevel() { CalcDemoRunDuration(); }
void SetDemoTrigSource(int Source) { Demo().M.TrigSource = std::clamp(Source, 0, 4); }
void SetDemoTrigLevel(int Source, double Volts)
{
    if (Source >= 0 && Source < 5) Demo().M.TrigLevel[Source] = Volts;
    CalcDemoRunDuration();
}
void SetDemoTrigSlope(int Source, int Slope)
{
    if (Source >= 0 && Source < 5) Demo().M.TrigSlope[Source] = Slope;
}
void SetDemoFastRandomEnable(bool Enable) { Demo().M.FastRandomEnable = Enable; }
void SetDemoFastRandomFilter(TRandomInterpFilter2 Filter) { Demo().M.FastRandomFilter = Filter; }
void SetDemoFastRandomZoneLo(uint16_t Code) { Demo().M.ZoneLo = Code; }
void SetDemoFastRandomZoneHi(uint16_t Code) { Demo().M.ZoneHi = Code; }
void SetDemoLowJitterMode(uint8_t Mode) { Demo().M.LowJitterMode = Mode; }
void SetDemoLowJitterRefDeskew(double Value) { Demo().M.LowJitterRefDeskew = Value; }

// ---- pattern state and circuits ---------------------------------------------------

void SetDemoTriggerPattern(bool ByEvents, int Length)
{
    gss::Gss().Pattern().TriggerPatternLength = ByEvents ? Length : 977;
}

void SetDemoHoldoffPatternLength(int N)
{
    gss::TGssPatternState& p = gss::Gss().Pattern();
    p.EventsPatternLength = N;
    p.RandomStart = RandomInt(N);
    SetDemoPatternDelay(Demo().M.PatternDelay);
}

void SetDemoPatternDelay(int Delay)
{
    Demo().M.PatternDelay = Delay;
    gss::TGssPatternState& p = gss::Gss().Pattern();
    p.Phase = int64_t(Delay) + p.RandomStart;
}

void SetDemoPatternLock(bool Flag)
{
    gss::TGssPatternState& p = gss::Gss().Pattern();
    p.Lock = Flag;
    p.Phase = RandomInt(p.EventsPatternLength);
}

void SetDemoTdrCircuit(int Channel, int Circuit)
{
    const int g = GetGssChannelGenerator(Channel);
    if (g >= 0 && g < gss::kGenerators) SetGssTdrCircuitFromProgram(g, Circuit);
}

void SetDemoTdtCircuit(int Channel, int Circuit)
{
    const int g = GetGssChannelGenerator(Channel);
    if (g >= 0 && g < gss::kGenerators) SetGssTdtCircuitFromProgram(g, Circuit);
}

// ---- state -----------------------------------------------------------------------

const TDemoMirrors& DemoMirrors() { return Demo().M; }

int DemoTrigHardwareSource()
{
    const TDemoMirrors& m = Demo().M;
    const bool clock = m.TrigStyle == gss::gtsIntClock || m.TrigStyle == gss::gtsExtPrescaler;
    return clock || m.TrigSource == 4 ? 5 : m.TrigSource;
}
TOutputBuffer& DemoOutputBuffer() { return Demo().Buffer; }
bool DemoTriggered() { return Demo().Triggered; }
double DemoRunDuration() { return Demo().RunDuration; }
int DemoSegmentState() { return Demo().SegmentState; }
double DemoFullScale() { return Demo().FullScale; }
int32_t DemoPassesLimit() { return Demo().PassesLimit; }

void InitializeDemoInstrument()
{
    if (!gDemo) CreateDemoState();
}

void FinalizeDemoInstrument()
{
    delete gDemo;
    gDemo = nullptr;
}
