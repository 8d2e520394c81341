#include "measurements/MeasLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/EngNumber.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "display/SignalPainting.h"
#include "instrument/ModelCatalogue.h"
#include "platform/VectorUnit.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace {

TDefineParams gDefine;
int32_t gWholeHist[kMeasSourceCount][kVertHistBins];
int32_t gGateHist[kMeasSourceCount][kVertHistBins];
bool gWholeEmpty[kMeasSourceCount];
bool gGateEmpty[kMeasSourceCount];
QString gThresholdTexts[3];
int32_t gSlopes[kSlopeTableSize] = {kSlopeTableEnd};
bool gDefinitionLayerDrawn = false;

[[noreturn]] void BadSource(int Ch)
{
    throw ERangeError(QStringLiteral("Measured source %1 out of range").arg(Ch));
}

inline int CheckedCh(int Ch)
{
    if (Ch < 0 || Ch >= kMeasSourceCount) [[unlikely]] BadSource(Ch);
    return Ch;
}

double VoltOfQuantum(int Ch, double q) { return SignalObj(Ch).GetVoltOf_Y_MarkerZoom(q); }
int QuantumOfVolt(int Ch, double v) { return NearestIntClamped(SignalObj(Ch).Get_Y_MarkerOfVoltZoom(v)); }

// Percentages of the preset or custom thresholds, by TPorog.
void ThresholdPercents(int Ch, double p[3])
{
    const TMeasSourceDefs& d = MeasDefs(Ch);
    if (d.Thresh == mth10_90) {
        p[0] = 90, p[1] = 50, p[2] = 10;
    } else if (d.Thresh == mth20_80) {
        p[0] = 80, p[1] = 50, p[2] = 20;
    } else {
        for (int i = 0; i < 3; ++i) p[i] = d.PercThresh[i];
    }
}

bool SpanTooNarrow(int Ch, double fraction)
{
    const double up = gDefine.GetCountedThresholds(Ch, prgUpper);
    const double low = gDefine.GetCountedThresholds(Ch, prgLower);
    return !(std::fabs(up - low) >= SignalObj(Ch).VoltByDivZoom() * fraction);
}

} // namespace

// ============================================================================
// TDefineParams
// ============================================================================

void TDefineParams::BadSource(int Ch) { ::BadSource(Ch); }

void TDefineParams::SetCountedBaseTopGlobV(int Ch, TMeasBaseTop BaseTop, double Value)
{
    double& stored = FCountedBaseTopGlobV[CheckedSource(Ch)][BaseTop];
    if (!DiffersMorePercent(Value, stored, 0.001)) return;
    stored = Value;
    FTopBottomChanged[Ch] = true;
}

void TDefineParams::SetCountedThresholds(int Ch, TPorog index, double Value)
{
    double& stored = FCountedThresholds[CheckedSource(Ch)][index];
    if (Value == stored) return;
    stored = Value;
    FThresholdsChanged[Ch] = true;
}

void TDefineParams::SetCountedMargins(int Ch, TMeasMarginsLR RL, int Value)
{
    int& stored = FCountedMargins[CheckedSource(Ch)][RL];
    if (Value == stored) return;
    stored = Value;
    FMarginsChanged[Ch] = true;
}

TDefineParams& DefineParams() { return gDefine; }

void InitMeasLevels()
{
    gDefine = TDefineParams();
    for (int ch = 0; ch < kMeasSourceCount; ++ch) {
        for (int b = 0; b < kVertHistBins; ++b) gWholeHist[ch][b] = gGateHist[ch][b] = 0;
        gWholeEmpty[ch] = gGateEmpty[ch] = false;
    }
    const int lastChannel = GetLastChannelIndex();
    for (int ch = 0; ch <= lastChannel && ch < kChannelCount; ++ch) gWholeEmpty[ch] = gGateEmpty[ch] = true;
    for (QString& s : gThresholdTexts) s.clear();
    gSlopes[0] = kSlopeTableEnd;
    gDefinitionLayerDrawn = false;
}

bool IsWholeRecordEmpty(int Ch) { return gWholeEmpty[CheckedCh(Ch)]; }
void SetWholeRecordEmpty(int Ch, bool value) { gWholeEmpty[CheckedCh(Ch)] = value; }
bool IsGateEmpty(int Ch) { return gGateEmpty[CheckedCh(Ch)]; }
void SetGateEmpty(int Ch, bool value) { gGateEmpty[CheckedCh(Ch)] = value; }
const int32_t* WholeRecordHist(int Ch) { return gWholeHist[CheckedCh(Ch)]; }
const int32_t* GateHist(int Ch) { return gGateHist[CheckedCh(Ch)]; }
const QString& ThresholdLabelText(TPorog index) { return gThresholdTexts[index]; }
const int32_t* SlopeTable() { return gSlopes; }

namespace {
// Points of the sources read once per measurement: while a scope is open the
// first read of a source finds its shown points (the record itself, or a
// copy where the shown values are converted ones), later reads use them. The
// waveforms and their scales do not change inside a measurement. Each read
// has a generation number, so that what is derived from the points (the
// crossing memo below, the sums of the parameters) knows when it is stale.
// The copies keep their buffers from one measurement to the next.
struct TPointCache {
    int Depth = 0;
    bool Valid[kMeasSourceCount] = {};
    uint64_t Gen[kMeasSourceCount] = {};
    uint64_t NextGen = 0;
    // The points: the record itself when it holds them as shown, else the
    // copy in Copy.
    const double* Points[kMeasSourceCount] = {};
    int Count[kMeasSourceCount] = {};
    std::vector<double> Copy[kMeasSourceCount];
};
TPointCache gCache;

int PointCountOf(int Ch)
{
    const int n = SignalObj(CheckedCh(Ch)).KolPointsZoom();
    return n < 0 ? 0 : (n > kMaxSignalPoints ? kMaxSignalPoints : n);
}

// The shown value of a point is the stored one unless the record is a complex
// or logarithmic spectrum or shows a TDR/TDT scale: such records go point by
// point through the signal's own conversion into a copy. (The records keep
// their buffers for the program's life; a measurement writes no record.)
void ReadShownPoints(int Ch)
{
    const TSignalObj& s = SignalObj(Ch);
    const int n = PointCountOf(Ch);
    gCache.Count[Ch] = n;
    if (const double* inPlace = s.ShownValuesInPlace(0, n)) {
        gCache.Points[Ch] = inPlace;
        return;
    }
    std::vector<double>& v = gCache.Copy[Ch];
    v.resize(size_t(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = s.GetZoomPointValue(i);
    gCache.Points[Ch] = v.data();
}

inline void EnsurePoints(int Ch)
{
    if (!gCache.Valid[CheckedCh(Ch)]) [[unlikely]] {
        ReadShownPoints(Ch);
        gCache.Valid[Ch] = true;
        gCache.Gen[Ch] = ++gCache.NextGen;
    }
}
} // namespace

TMeasPointScope::TMeasPointScope() { ++gCache.Depth; }
TMeasPointScope::~TMeasPointScope()
{
    if (--gCache.Depth == 0)
        for (bool& v : gCache.Valid) v = false;
}

int MeasPointCount(int Ch)
{
    if (gCache.Depth > 0) {
        EnsurePoints(Ch);
        return gCache.Count[Ch];
    }
    return PointCountOf(Ch);
}

const double* MeasPoints(int Ch, int& n)
{
    if (gCache.Depth > 0) {
        EnsurePoints(Ch);
        n = gCache.Count[Ch];
        return gCache.Points[Ch];
    }
    // Outside a pass the points are read anew; a copy stays in place (marked
    // stale) until the next read of the source.
    const TMeasPointScope scope;
    EnsurePoints(Ch);
    n = gCache.Count[Ch];
    return gCache.Points[Ch];
}

const double* MeasPoints(int Ch, int& n, uint64_t& generation)
{
    const double* p = MeasPoints(Ch, n);
    generation = gCache.Gen[Ch];
    return p;
}

uint64_t MeasPointsGeneration(int Ch)
{
    uint64_t generation;
    int n;
    MeasPoints(Ch, n, generation);
    return generation;
}

double MeasPointValue(int Ch, int i)
{
    if (gCache.Depth > 0) {
        EnsurePoints(Ch);
        if (i >= 0 && i < gCache.Count[Ch]) return gCache.Points[Ch][i];
    }
    return SignalObj(Ch).GetZoomPointValue(i);
}

// ============================================================================
// Histogram, top and base
// ============================================================================

namespace {
// Whether the whole-record histogram of a source was built from the points
// of this generation (the gate histogram of a gate over the whole record is
// then a copy of it).
uint64_t gWholeHistGen[kMeasSourceCount];
int gWholeHistCount[kMeasSourceCount];
// The base and top the histogram method found in the whole-record histogram
// of that generation (0: none), which a gate over the whole record finds too.
uint64_t gWholeLevelsGen[kMeasSourceCount];
double gWholeBase[kMeasSourceCount], gWholeTop[kMeasSourceCount];
} // namespace

TVerticalQuantizer::TVerticalQuantizer(const TCustomSignalObj& s)
    : FPosition(s.SmartVertPosition()), FOffset(s.SmartVertOffset()), FVoltByDiv(s.VoltByDivZoom())
{
}

namespace {
// The quantum of a value is first taken as (u - offset) x K + C, K = 128 /
// volts per division and C = (position + 4) x 128: without the division,
// and within 2e-7 of the exact quantum while |(u - offset) / volts per
// division| and |position| stay within 1e6 (a handful of roundings of a few
// units in 2^-53 of magnitudes up to 1.3e8). A quantum further than 1e-6
// from a half rounds as the exact one does; the bins of the others (and of
// values far off the screen) are marked 255 and found the exact way.
struct TFastBins {
    double K, C, Offset;
    static constexpr double kFar = 1.28e8;  // |(u - offset) x K| for a quotient of 1e6
    static constexpr double kMargin = 0.5 - 1e-6;
    static constexpr double kMagic = 6755399441055744.0;  // 1.5 x 2^52: adding it rounds to an integer
};

// Bins of u[i..], four at a time, until fewer than four are left; the index
// reached. Sets unsure when a bin was marked.
#if defined(__SSE2__)
int FastBinsSse2(const double* u, int n, uint8_t* bins, const TFastBins& f, bool& unsure)
{
    const __m128d off = _mm_set1_pd(f.Offset), k = _mm_set1_pd(f.K), c = _mm_set1_pd(f.C);
    const __m128d magic = _mm_set1_pd(TFastBins::kMagic), far = _mm_set1_pd(TFastBins::kFar);
    const __m128d margin = _mm_set1_pd(TFastBins::kMargin), absent = _mm_set1_pd(kAbsentPoint);
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF)), ones = _mm_castsi128_pd(_mm_set1_epi32(-1));
    const __m128d lo = _mm_set1_pd(7.0), hi = _mm_set1_pd(1017.0);
    const __m128i one = _mm_set1_epi32(1), y511 = _mm_set1_epi32(511), marked = _mm_set1_epi32(255);
    __m128i anyUnsure = _mm_setzero_si128();
    // Two doubles: the rounded quantum, the lanes to keep and the lanes to mark.
    auto half = [&](const double* at, __m128i& y, __m128d& keep, __m128d& mark) {
        const __m128d v = _mm_loadu_pd(at);
        const __m128d a = _mm_mul_pd(_mm_sub_pd(v, off), k);
        const __m128d q = _mm_add_pd(a, c);
        const __m128d r = _mm_sub_pd(_mm_add_pd(q, magic), magic);
        const __m128d sure = _mm_and_pd(_mm_cmple_pd(_mm_and_pd(a, absMask), far),
                                        _mm_cmple_pd(_mm_and_pd(_mm_sub_pd(q, r), absMask), margin));
        const __m128d isAbsent = _mm_cmpeq_pd(v, absent);
        keep = _mm_andnot_pd(isAbsent, _mm_and_pd(sure, _mm_and_pd(_mm_cmpge_pd(r, lo), _mm_cmple_pd(r, hi))));
        mark = _mm_andnot_pd(_mm_or_pd(sure, isAbsent), ones);
        y = _mm_cvttpd_epi32(r);  // lanes not kept may hold anything
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i y0, y1;
        __m128d keep0, keep1, mark0, mark1;
        half(u + i, y0, keep0, mark0);
        half(u + i + 2, y1, keep1, mark1);
        const __m128i y = _mm_unpacklo_epi64(y0, y1);
        // The low halves of the 64-bit masks as four 32-bit lanes.
        const __m128i keep = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(keep0), _mm_castpd_ps(keep1), _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i mark = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(mark0), _mm_castpd_ps(mark1), _MM_SHUFFLE(2, 0, 2, 0)));
        // (y + 1) div 4 below 512, (y + 2) div 4 from 512 on.
        const __m128i b = _mm_srai_epi32(_mm_sub_epi32(_mm_add_epi32(y, one), _mm_cmpgt_epi32(y, y511)), 2);
        const __m128i out = _mm_or_si128(_mm_and_si128(keep, b), _mm_and_si128(mark, marked));
        anyUnsure = _mm_or_si128(anyUnsure, mark);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(out, out), _mm_setzero_si128());
        const int four = _mm_cvtsi128_si32(packed);
        std::memcpy(bins + i, &four, 4);
    }
    if (_mm_movemask_epi8(anyUnsure) != 0) unsure = true;
    return i;
}
#endif

#if defined(KESTRA_X86_SIMD)
// The same arithmetic as a plain loop that the compiler takes eight points
// at a time on processors with 512-bit registers and mask registers; whole
// groups of eight only.
KESTRA_TARGET_AVX512 int FastBinsAvx512(const double* u, int n, uint8_t* bins, const TFastBins& f, bool& unsure)
{
    const double off = f.Offset, k = f.K, c = f.C;
    const int m = n & ~7;
    int any = 0;
    // In pieces whose bins are first held as whole numbers: with a byte per
    // point the compiler would take 64 points at a time and run out of
    // registers.
    constexpr int kPiece = 256;
    int32_t wide[kPiece];
    for (int p = 0; p < m; p += kPiece) {
        const int len = std::min(kPiece, m - p);
        const double* up = u + p;
        for (int i = 0; i < len; ++i) {
            const double v = up[i];
            const double a = (v - off) * k;
            const double q = a + c;
            const double r = (q + TFastBins::kMagic) - TFastBins::kMagic;
            const bool sure = (std::fabs(a) <= TFastBins::kFar) & (std::fabs(q - r) <= TFastBins::kMargin);
            const bool absent = v == kAbsentPoint;
            const bool in = (r >= 7.0) & (r <= 1017.0);
            const int y = int(in ? r : 7.0);
            const int b = (y + 1 + (y > 511 ? 1 : 0)) >> 2;
            any |= int(!sure & !absent);
            wide[i] = absent ? 0 : !sure ? 255 : in ? b : 0;
        }
        for (int i = 0; i < len; ++i) bins[p + i] = uint8_t(wide[i]);
    }
    if (any) unsure = true;
    return m;
}
#endif

#if defined(KESTRA_X86_SIMD)
// Sixteen points at a time in single precision, where the scales allow it:
// the distance from the offset is taken in double precision, the rest in
// single. With a centre C of at most 2048, a quantum that can round onto the
// screen (|(u - offset) x K| below 3100) lies within 1e-3 of the exact one, so
// that one further than 2e-3 from a half rounds as the exact one does; the
// others, and what is not a number, take the exact way. A quotient beyond
// 8192 puts the value far off the screen. Whole groups of sixteen only.
struct TFloatBins {
    static constexpr float kFar = 8192.0f;
    static constexpr float kMargin = 0.5f - 2e-3f;
    // The scales the bound above holds for: products of a single-precision
    // distance with K neither overflow below a quotient of 3e8 nor lose a
    // distance that underflows. With an offset of at most 1e38 an absent
    // point lies over 1e38 from it, far off the screen at any of these
    // scales, so it needs no test of its own.
    static bool Fit(const TFastBins& f)
    {
        const double k = std::fabs(f.K);
        return k >= 1e-30 && k <= 1e30 && std::fabs(f.C) <= 2048 && std::fabs(f.Offset) <= 1e38;
    }
};

// The few points whose bins it cannot be sure of (about one in 250) take the
// exact way at once, while their group is at hand: a search for their marks
// afterwards cost more than the bins themselves.
KESTRA_TARGET_AVX512 int FastBinsSingleAvx512(const double* u, int n, uint8_t* bins, const TFastBins& f,
                                        const TVerticalQuantizer& exact)
{
    const __m512d off = _mm512_set1_pd(f.Offset);
    const __m512 k = _mm512_set1_ps(float(f.K)), c = _mm512_set1_ps(float(f.C));
    const __m512 far = _mm512_set1_ps(TFloatBins::kFar), margin = _mm512_set1_ps(TFloatBins::kMargin);
    const __m512i seven = _mm512_set1_epi32(7), span = _mm512_set1_epi32(1017 - 7);
    const __m512i one = _mm512_set1_epi32(1);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        // The points a few lines ahead: they come from memory in the order read.
        if (i + 272 <= n) {
            __builtin_prefetch(u + i + 256);
            __builtin_prefetch(u + i + 264);
        }
        const __m512d v0 = _mm512_loadu_pd(u + i), v1 = _mm512_loadu_pd(u + i + 8);
        // (The zero-masked forms: the plain ones start from an undefined register.)
        const __m256 d0 = _mm512_maskz_cvtpd_ps(0xFF, _mm512_sub_pd(v0, off));
        const __m256 d1 = _mm512_maskz_cvtpd_ps(0xFF, _mm512_sub_pd(v1, off));
        const __m512 d = _mm512_maskz_insertf32x8(0xFFFF, _mm512_castps256_ps512(d0), d1, 1);
        const __m512 a = _mm512_mul_ps(d, k);
        const __m512 q = _mm512_add_ps(a, c);
        const __m512 r = _mm512_maskz_roundscale_ps(0xFFFF, q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m512 absA = _mm512_abs_ps(a);
        const __mmask16 isFar = _mm512_cmp_ps_mask(absA, far, _CMP_GT_OQ);
        // Not far, and near enough to the whole quantum (what is not a
        // number is neither far nor near).
        const __mmask16 sure = __mmask16(~isFar) &
                               _mm512_cmp_ps_mask(_mm512_abs_ps(_mm512_sub_ps(q, r)), margin, _CMP_LE_OQ);
        // The rounded quantum converted exactly where it lies on the screen;
        // anything else converts to the lowest integer, out of 7..1017.
        const __m512i y = _mm512_maskz_cvttps_epi32(0xFFFF, r);
        const __mmask16 in = _mm512_cmple_epu32_mask(_mm512_sub_epi32(y, seven), span);
        const __mmask16 keep = __mmask16(sure & in);
        // (y + 1) div 4 below 512, (y + 2) div 4 from 512 on (y div 512 is
        // 1 from 512 to 1017).
        const __m512i up = _mm512_add_epi32(_mm512_add_epi32(y, one), _mm512_maskz_srli_epi32(0xFFFF, y, 9));
        const __m512i out = _mm512_maskz_srai_epi32(keep, up, 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bins + i), _mm512_maskz_cvtepi32_epi8(0xFFFF, out));
        if (unsigned mark = __mmask16(~(sure | isFar)); mark != 0) [[unlikely]] {
            do {
                const int at = i + __builtin_ctz(mark);
                bins[at] = uint8_t(exact.BinOf(u[at]));
                mark &= mark - 1;
            } while (mark != 0);
        }
    }
    return i;
}

// The low halves of four 64-bit masks as four 32-bit lanes.
KESTRA_TARGET_AVX2 inline __m128i MaskLanes(__m256d m)
{
    const __m128 l = _mm256_castps256_ps128(_mm256_castpd_ps(m)), h = _mm256_extractf128_ps(_mm256_castpd_ps(m), 1);
    return _mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(2, 0, 2, 0)));
}

// The same four at a time in one register, on processors that have it.
KESTRA_TARGET_AVX2 int FastBinsAvx2(const double* u, int n, uint8_t* bins, const TFastBins& f, bool& unsure)
{
    const __m256d off = _mm256_set1_pd(f.Offset), k = _mm256_set1_pd(f.K), c = _mm256_set1_pd(f.C);
    const __m256d magic = _mm256_set1_pd(TFastBins::kMagic), far = _mm256_set1_pd(TFastBins::kFar);
    const __m256d margin = _mm256_set1_pd(TFastBins::kMargin), absent = _mm256_set1_pd(kAbsentPoint);
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m256d ones = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
    const __m256d lo = _mm256_set1_pd(7.0), hi = _mm256_set1_pd(1017.0);
    const __m128i one = _mm_set1_epi32(1), y511 = _mm_set1_epi32(511), marked = _mm_set1_epi32(255);
    __m128i anyUnsure = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d v = _mm256_loadu_pd(u + i);
        const __m256d a = _mm256_mul_pd(_mm256_sub_pd(v, off), k);
        const __m256d q = _mm256_add_pd(a, c);
        const __m256d r = _mm256_sub_pd(_mm256_add_pd(q, magic), magic);
        const __m256d sure = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(a, absMask), far, _CMP_LE_OQ),
                                           _mm256_cmp_pd(_mm256_and_pd(_mm256_sub_pd(q, r), absMask), margin, _CMP_LE_OQ));
        const __m256d isAbsent = _mm256_cmp_pd(v, absent, _CMP_EQ_OQ);
        const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(r, lo, _CMP_GE_OQ), _mm256_cmp_pd(r, hi, _CMP_LE_OQ));
        const __m128i keep = MaskLanes(_mm256_andnot_pd(isAbsent, _mm256_and_pd(sure, inRange)));
        const __m128i mark = MaskLanes(_mm256_andnot_pd(_mm256_or_pd(sure, isAbsent), ones));
        const __m128i y = _mm256_cvttpd_epi32(r);  // lanes not kept may hold anything
        const __m128i b = _mm_srai_epi32(_mm_sub_epi32(_mm_add_epi32(y, one), _mm_cmpgt_epi32(y, y511)), 2);
        const __m128i out = _mm_or_si128(_mm_and_si128(keep, b), _mm_and_si128(mark, marked));
        anyUnsure = _mm_or_si128(anyUnsure, mark);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(out, out), _mm_setzero_si128());
        const int four = _mm_cvtsi128_si32(packed);
        std::memcpy(bins + i, &four, 4);
    }
    if (_mm_movemask_epi8(anyUnsure) != 0) unsure = true;
    return i;
}
#endif

// The bins of the leading points, as many as a level's vector loops take
// (the last few go to BinsOf's own loop): the vector loops' arithmetic is the
// plain loop's, step for step; the single-precision loop of AVX-512 gives
// the exact way's bins where it cannot be sure.
int FastBinsPlain(const double* u, int n, uint8_t* bins, const TFastBins& f, bool& unsure, const TVerticalQuantizer&)
{
#if defined(__SSE2__)
    return FastBinsSse2(u, n, bins, f, unsure);
#else
    return 0;
#endif
}

#if defined(KESTRA_X86_SIMD)
int FastBinsLeadAvx2(const double* u, int n, uint8_t* bins, const TFastBins& f, bool& unsure,
                     const TVerticalQuantizer& exact)
{
    const int i = FastBinsAvx2(u, n, bins, f, unsure);
    return i != 0 ? i : FastBinsPlain(u, n, bins, f, unsure, exact);
}

int FastBinsLeadAvx512(const double* u, int n, uint8_t* bins, const TFastBins& f, bool& unsure,
                       const TVerticalQuantizer& exact)
{
    int i = TFloatBins::Fit(f) ? FastBinsSingleAvx512(u, n, bins, f, exact) : 0;
    i += FastBinsAvx512(u + i, n - i, bins + i, f, unsure);
    return i != 0 ? i : FastBinsLeadAvx2(u, n, bins, f, unsure, exact);
}
#endif

constexpr platform::TVectorForms<int (*)(const double*, int, uint8_t*, const TFastBins&, bool&,
                                         const TVerticalQuantizer&)>
    kFastBins = KESTRA_VECTOR_FORMS(FastBinsPlain, FastBinsLeadAvx2, FastBinsLeadAvx512);
} // namespace

void TVerticalQuantizer::BinsOf(const double* u, int n, uint8_t* bins) const
{
    const TFastBins f{128 / FVoltByDiv, (FPosition + 4) * 128, FOffset};
    int i = 0;
    bool unsure = false;
    if (std::isfinite(f.K) && std::isfinite(f.C) && std::fabs(FPosition) <= 1e6) {
        i = kFastBins.Form()(u, n, bins, f, unsure, *this);
        for (; i < n; ++i) {
            const double v = u[i];
            const double a = (v - f.Offset) * f.K;
            const double q = a + f.C;
            const double r = (q + TFastBins::kMagic) - TFastBins::kMagic;
            const bool sure = std::fabs(a) <= TFastBins::kFar && std::fabs(q - r) <= TFastBins::kMargin;
            const bool in = r >= 7.0 && r <= 1017.0;
            const int y = in ? int(r) : 7;
            unsure = unsure || (!sure && v != kAbsentPoint);
            bins[i] = uint8_t(v == kAbsentPoint ? 0 : !sure ? 255 : in ? (y + 1 + (y > 511 ? 1 : 0)) >> 2 : 0);
        }
    } else {
        for (; i < n; ++i) bins[i] = 255;
        unsure = true;
    }
    // The marked bins are few: the library's search finds them many bytes
    // at a time.
    if (unsure)
        for (auto* at = static_cast<uint8_t*>(std::memchr(bins, 255, size_t(n))); at;
             at = static_cast<uint8_t*>(std::memchr(at + 1, 255, size_t(bins + n - (at + 1))))) {
            *at = uint8_t(BinOf(u[at - bins]));
        }
}

namespace {
// The four count tables of BuildVertHist: all zero between builds, each
// cleared again as it is summed, which is cheaper than clearing 4 KB of
// fresh tables at every build.
int32_t gPartCounts[4][256];

// The histogram from the four count tables, which are left zero; the
// number of points in bins 2..254. Bins 0 (absent or off the screen) and
// 2..254 are counted, 255 never.
[[gnu::always_inline]] inline int SumPartCountsLoop(int32_t (&part)[4][256], int32_t* __restrict hist)
{
    for (int k = 0; k < 256; ++k) {
        hist[k] = part[0][k] + part[1][k] + part[2][k] + part[3][k];
        part[0][k] = part[1][k] = part[2][k] = part[3][k] = 0;
    }
    hist[0] = hist[1] = hist[255] = hist[256] = 0;
    int counted = 0;
    for (int k = 2; k <= 254; ++k) counted += hist[k];
    return counted;
}

// Four, eight and sixteen bins a step.
int SumPartCountsPlain(int32_t (&part)[4][256], int32_t* __restrict hist) { return SumPartCountsLoop(part, hist); }

#if defined(KESTRA_X86_SIMD)
KESTRA_TARGET_AVX2 int SumPartCountsAvx2(int32_t (&part)[4][256], int32_t* __restrict hist)
{
    return SumPartCountsLoop(part, hist);
}

KESTRA_TARGET_AVX512 int SumPartCountsAvx512(int32_t (&part)[4][256], int32_t* __restrict hist)
{
    return SumPartCountsLoop(part, hist);
}
#endif

constexpr platform::TVectorForms<int (*)(int32_t (&)[4][256], int32_t*)> kSumPartCounts =
    KESTRA_VECTOR_FORMS(SumPartCountsPlain, SumPartCountsAvx2, SumPartCountsAvx512);

int SumPartCounts(int32_t (&part)[4][256], int32_t* hist) { return kSumPartCounts.Form()(part, hist); }
} // namespace

int BuildVertHist(int32_t* hist, int Ch, bool useRange, int first, int last)
{
    int count = 0;
    const double* pts = MeasPoints(Ch, count);
    if (!useRange) {
        first = 0;
        last = count - 1;
    }
    if (first < 0) first = 0;
    if (last > count - 1) last = count - 1;
    if (last < first) {
        for (int b = 0; b < kVertHistBins; ++b) hist[b] = 0;
        return 0;
    }
    // The bins of all points first (a division each, none waiting for
    // another), then the counts, spread over four tables so that runs of
    // points in one bin do not wait for each other's count; eight points in
    // one bin (the flat stretches of a waveform) count as one step.
    const TVerticalQuantizer q(SignalObj(Ch));
    static std::vector<uint8_t> bins;
    const int n = last - first + 1;
    bins.resize(size_t(n));
    q.BinsOf(pts + first, n, bins.data());
    const uint8_t* b = bins.data();
    int32_t(&part)[4][256] = gPartCounts;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, b + i, 8);
        if (eight == b[i] * 0x0101010101010101ull) {
            part[0][b[i]] += 8;
            continue;
        }
        for (int k = 0; k < 8; k += 4) {
            ++part[0][b[i + k]];
            ++part[1][b[i + k + 1]];
            ++part[2][b[i + k + 2]];
            ++part[3][b[i + k + 3]];
        }
    }
    for (; i < n; ++i) ++part[0][b[i]];
    return SumPartCounts(part, hist);
}

bool BuildVertHistOfSignal(int Ch)
{
    const int counted = BuildVertHist(gWholeHist[CheckedCh(Ch)], Ch, false, 0, 0);
    gWholeHistGen[Ch] = MeasPointsGeneration(Ch);
    gWholeHistCount[Ch] = counted;
    const bool empty = counted == 0;
    gWholeEmpty[Ch] = empty;
    return empty;
}

namespace {
// The counts of bins lo..hi smoothed over five bins, all at once (the loop
// vectorises): t is the highest bin of mid..hi with the largest of them, b
// the lowest of lo..mid.
[[gnu::always_inline]] inline void SmoothedPeaksLoop(const int32_t* H, int lo, int mid, int hi, int& t, int& b)
{
    int32_t S[kVertHistBins];
    for (int i = lo; i <= hi; ++i) S[i] = 2 * H[i - 2] + 5 * H[i - 1] + 10 * H[i] + 5 * H[i + 1] + 2 * H[i + 2];
    int32_t topMost = S[mid], baseMost = S[lo];
    for (int i = mid + 1; i <= hi; ++i) topMost = std::max(topMost, S[i]);
    for (int i = lo + 1; i <= mid; ++i) baseMost = std::max(baseMost, S[i]);
    t = hi;
    while (S[t] != topMost) --t;
    b = lo;
    while (S[b] != baseMost) ++b;
}

// Four, eight and sixteen bins a step.
void SmoothedPeaksPlain(const int32_t* H, int lo, int mid, int hi, int& t, int& b)
{
    SmoothedPeaksLoop(H, lo, mid, hi, t, b);
}

#if defined(KESTRA_X86_SIMD)
KESTRA_TARGET_AVX2 void SmoothedPeaksAvx2(const int32_t* H, int lo, int mid, int hi, int& t, int& b)
{
    SmoothedPeaksLoop(H, lo, mid, hi, t, b);
}

KESTRA_TARGET_AVX512 void SmoothedPeaksAvx512(const int32_t* H, int lo, int mid, int hi, int& t, int& b)
{
    SmoothedPeaksLoop(H, lo, mid, hi, t, b);
}
#endif

constexpr platform::TVectorForms<void (*)(const int32_t*, int, int, int, int&, int&)> kSmoothedPeaks =
    KESTRA_VECTOR_FORMS(SmoothedPeaksPlain, SmoothedPeaksAvx2, SmoothedPeaksAvx512);

void SmoothedPeaks(const int32_t* H, int lo, int mid, int hi, int& t, int& b)
{
    kSmoothedPeaks.Form()(H, lo, mid, hi, t, b);
}
} // namespace

void CountBaseTop(const int32_t* H, bool histMethod, int Ch, double& base, double& top)
{
    int lo = 2, hi = 254;
    for (int i = 2; i <= 254; ++i)
        if (H[i] != 0) {
            lo = i;
            break;
        }
    for (int i = 254; i >= 2; --i)
        if (H[i] != 0) {
            hi = i;
            break;
        }
    double topQ, baseQ;
    if (histMethod && hi - lo >= 3) {
        int t, b;
        SmoothedPeaks(H, lo, (hi + lo) / 2, hi, t, b);
        if (t > 253) t = 253;
        if (b < 3) b = 3;
        auto peak = [H](int c) {
            int bin = 0, count = 0;
            for (int i = c - 3; i <= c + 3; ++i)
                if (H[i] > count) count = H[i], bin = i;
            return bin;
        };
        topQ = 4.0 * peak(t);
        baseQ = 4.0 * peak(b);
    } else {
        topQ = 4.0 * hi + 1.5;
        baseQ = 4.0 * lo + 1.5;
    }
    top = VoltOfQuantum(Ch, topQ);
    base = VoltOfQuantum(Ch, baseQ);
}

void CountBaseTopOfSignal(int Ch)
{
    const TMeasSourceDefs& d = MeasDefs(Ch);
    if (d.Method == mmeMarker) {
        gDefine.SetCountedBaseTopGlobV(Ch, mtbBase, VoltOfQuantum(Ch, d.Base));
        gDefine.SetCountedBaseTopGlobV(Ch, mtbTop, VoltOfQuantum(Ch, d.Top));
        gWholeLevelsGen[Ch] = 0;
        return;
    }
    double base, top;
    CountBaseTop(gWholeHist[CheckedCh(Ch)], d.Method == mmeHist, Ch, base, top);
    gWholeLevelsGen[Ch] = d.Method == mmeHist ? gWholeHistGen[Ch] : 0;
    gWholeBase[Ch] = base;
    gWholeTop[Ch] = top;
    gDefine.SetCountedBaseTopGlobV(Ch, mtbBase, base);
    gDefine.SetCountedBaseTopGlobV(Ch, mtbTop, top);
    SetLevelEditorsFromTopBase(Ch);
}

void SetLevelEditorsFromTopBase(int Ch)
{
    SetMeasBaseTopFromProgram(Ch, QuantumOfVolt(Ch, gDefine.GetCountedBaseTopGlobV(Ch, mtbBase)),
                              QuantumOfVolt(Ch, gDefine.GetCountedBaseTopGlobV(Ch, mtbTop)));
}

// ============================================================================
// Thresholds
// ============================================================================

void CountThresholdsOfSignal(int Ch)
{
    const TMeasSourceDefs& d = MeasDefs(Ch);
    if (d.Thresh == mthCustom && d.Unit != mtuPercent) {
        for (int i = 0; i < 3; ++i) {
            const int q = d.QuantThresh[i];
            if (d.Unit == mtuVolt)
                gThresholdTexts[i] = FormatValueWithEngPrefix(ammBoth, 3, false, VoltOfQuantum(Ch, q)) +
                                     SignalObj(Ch).OsnEdinicaYZoom();
            else
                gThresholdTexts[i] = FormatValueWithEngPrefix(ammBoth, 3, false, q / 1024.0 * 8 - 4) + GetS(QStringLiteral("div"));
            ApplyCustomThreshold(Ch, TPorog(i), false, false);
        }
        return;
    }
    double p[3];
    ThresholdPercents(Ch, p);
    const double base = gDefine.GetCountedBaseTopGlobV(Ch, mtbBase);
    const double ampl = gDefine.GetCountedAmplGlob(Ch);
    // The texts of the percentages seldom change: each is formatted once.
    static struct {
        double Percent = std::nan("");
        QString Text;
    } texts[3];
    for (int i = 0; i < 3; ++i) {
        gDefine.SetCountedThresholds(Ch, TPorog(i), base + ampl * p[i] / 100);
        if (!(texts[i].Percent == p[i])) {
            texts[i].Percent = p[i];
            texts[i].Text = QString::asprintf("%4.1f%%", p[i]);
        }
        gThresholdTexts[i] = texts[i].Text;
    }
}

void ApplyCustomThreshold(int Ch, TPorog index, bool fromPercent, bool keepOther)
{
    const double base = gDefine.GetCountedBaseTopGlobV(Ch, mtbBase);
    const double top = gDefine.GetCountedBaseTopGlobV(Ch, mtbTop);
    const bool spanUsable = top - base >= 0.01;
    TMeasSourceDefs& d = MeasDefs(Ch);
    double level;
    if (fromPercent) {
        if (!spanUsable) return;
        level = base + (top - base) * d.PercThresh[index] / 100;
        if (!keepOther) SetMeasQuantThreshFromProgram(Ch, index, QuantumOfVolt(Ch, level));
    } else {
        int q = d.QuantThresh[index];
        if (q < 2) q = 2;
        if (q > 1022) q = 1022;
        level = VoltOfQuantum(Ch, q);
        // A level given in volts or divisions does not depend on top and
        // base; only its percent view needs a usable span.
        if (!keepOther && spanUsable) SetMeasPercThreshFromProgram(Ch, index, (level - base) / (top - base) * 100);
    }
    gDefine.SetCountedThresholds(Ch, index, level);
}

void ThresholdsFromPercents(int Ch)
{
    const TMeasSourceDefs& d = MeasDefs(Ch);
    if (d.Thresh == mthCustom && d.Unit != mtuPercent) return;
    double p[3];
    ThresholdPercents(Ch, p);
    const double base = gDefine.GetCountedBaseTopGlobV(Ch, mtbBase);
    const double span = gDefine.GetCountedAmplGlob(Ch);
    for (int i = 0; i < 3; ++i) {
        const double level = base + span * p[i] * 0.01;
        gDefine.SetCountedThresholds(Ch, TPorog(i), level);
        SetMeasQuantThreshFromProgram(Ch, TPorog(i), QuantumOfVolt(Ch, level));
    }
}

void SetThresholdEditorsFromLevels(int Ch)
{
    const bool flat = gDefine.GetCountedAmplGlob(Ch) == 0;
    static const double kFlat[3] = {0.5, 0.0, -0.5};
    for (int i = 0; i < 3; ++i)
        SetMeasQuantThreshFromProgram(
            Ch, TPorog(i), QuantumOfVolt(Ch, flat ? kFlat[i] : gDefine.GetCountedThresholds(Ch, TPorog(i))));
}

void SetPercentEditorsFromLevels(int Ch)
{
    const double ampl = gDefine.GetCountedAmplGlob(Ch);
    const double base = gDefine.GetCountedBaseTopGlobV(Ch, mtbBase);
    static const double kFlat[3] = {70, 50, 30};
    for (int i = 0; i < 3; ++i)
        SetMeasPercThreshFromProgram(
            Ch, TPorog(i),
            ampl == 0 ? kFlat[i]
                      : std::nearbyint((gDefine.GetCountedThresholds(Ch, TPorog(i)) - base) / ampl * 1000) / 10);
}

// ============================================================================
// Gate
// ============================================================================

bool CountMarginsOfSignal(int Ch)
{
    const TMeasSourceDefs& d = MeasDefs(Ch);
    const TSignalObj& s = SignalObj(Ch);
    const int n = MeasPointCount(Ch);
    int left, right;
    if (d.MargMode == mmmMarker) {
        left = NearestIntClamped(s.GetPointOfSignal_for_X_Quantum(d.LeftMarker));
        right = NearestIntClamped(s.GetPointOfSignal_for_X_Quantum(d.RightMarker));
        if (left < 0) left = 0;
        if (right >= n) right = n - 1;
    } else {
        left = 0;
        right = n - 1;
        const int e0 = FindNthSlope(Ch, d.LeftSlope, false);
        const int e1 = FindNthSlope(Ch, d.RightSlope, true);
        if (e0 > 0) left = e0 - 1;
        if (e1 >= left) right = e1;
    }
    gDefine.SetCountedMargins(Ch, mmlrLeft, left);
    gDefine.SetCountedMargins(Ch, mmlrRight, right);
    if (d.MargMode == mmmSlope) SyncMarkersToMargins(Ch);
    return true;
}

void SyncMarkersToMargins(int Ch)
{
    const int left = gDefine.GetCountedMargins(Ch, mmlrLeft);
    const int right = gDefine.GetCountedMargins(Ch, mmlrRight);
    if (left >= right) return;
    const TSignalObj& s = SignalObj(Ch);
    SetMeasMarkersFromProgram(Ch, NearestIntClamped(s.GetX_Quantum_for_PointOfSignal(left)),
                              NearestIntClamped(s.GetX_Quantum_for_PointOfSignal(right)));
}

void CountGateLevels(int Ch)
{
    const int left = gDefine.GetCountedMargins(Ch, mmlrLeft);
    const int right = gDefine.GetCountedMargins(Ch, mmlrRight);
    int count = 0;
    MeasPoints(CheckedCh(Ch), count);
    int counted;
    const bool whole = left <= 0 && right >= count - 1 && gWholeHistGen[Ch] == MeasPointsGeneration(Ch);
    if (whole) {
        // A gate over the whole record counts what the whole record counted.
        std::copy(gWholeHist[Ch], gWholeHist[Ch] + kVertHistBins, gGateHist[Ch]);
        counted = gWholeHistCount[Ch];
    } else {
        counted = BuildVertHist(gGateHist[Ch], Ch, true, left, right);
    }
    const bool empty = counted == 0;
    gGateEmpty[Ch] = empty;
    if (empty) return;
    double base, top;
    if (whole && gWholeLevelsGen[Ch] == gWholeHistGen[Ch]) {
        base = gWholeBase[Ch];
        top = gWholeTop[Ch];
    } else {
        CountBaseTop(gGateHist[Ch], true, Ch, base, top);
    }
    gDefine.SetCountedBaseTopBetweenMargs(Ch, mtbTop, top);
    gDefine.SetCountedBaseTopBetweenMargs(Ch, mtbBase, base);
}

// ============================================================================
// Crossings
// ============================================================================

namespace {
// What one crossing search gave: the crossing (or -1), where pos ended, and
// the level's quantum when it set it (a search that gives up early does
// not). The crossing's horizontal quantum is found from the crossing.
struct TCrossing {
    double Ps = -1;
    int Pos = 0;
    int LevelY = 0;
    bool LevelYSet = false;
};

struct TCrossingInput {
    const double* Pts;
    int Last;
    double Up, Low, Level;
    // The thresholds too close for a search, and the quantum of the level.
    bool Narrow;
    int LevelY;
};

// The first point in [from, last] whose value is present and at most x
// (AtMost) or at least x; last + 1 when there is none. (A value that is not a
// number is neither.)
template <bool AtMost>
int FirstPresentScalar(const double* v, int i, int last, double x)
{
    for (; i <= last; ++i) {
        const double p = v[i];
        if (!IsAbsentPoint(p) && (AtMost ? p <= x : p >= x)) return i;
    }
    return last + 1;
}

#if defined(KESTRA_X86_SIMD)
// Eight points at a time in two registers, on processors that have them.
template <bool AtMost>
KESTRA_TARGET_AVX2 int FirstPresentAvx2(const double* v, int i, int last, double x)
{
    const __m256d vx = _mm256_set1_pd(x), absent = _mm256_set1_pd(kAbsentPoint);
    for (; i + 7 <= last; i += 8) {
        const __m256d p0 = _mm256_loadu_pd(v + i), p1 = _mm256_loadu_pd(v + i + 4);
        const __m256d h0 = _mm256_andnot_pd(_mm256_cmp_pd(p0, absent, _CMP_EQ_OQ),
                                            _mm256_cmp_pd(p0, vx, AtMost ? _CMP_LE_OQ : _CMP_GE_OQ));
        const __m256d h1 = _mm256_andnot_pd(_mm256_cmp_pd(p1, absent, _CMP_EQ_OQ),
                                            _mm256_cmp_pd(p1, vx, AtMost ? _CMP_LE_OQ : _CMP_GE_OQ));
        const int m = _mm256_movemask_pd(h0) | _mm256_movemask_pd(h1) << 4;
        if (m) return i + __builtin_ctz(unsigned(m));
    }
    return FirstPresentScalar<AtMost>(v, i, last, x);
}
#endif

// Four points at a time in two registers of two.
template <bool AtMost>
int FirstPresentPlain(const double* v, int from, int last, double x)
{
    int i = from;
#if defined(__SSE2__)
    const __m128d vx = _mm_set1_pd(x), absent = _mm_set1_pd(kAbsentPoint);
    auto hits = [&](int at) {
        const __m128d p = _mm_loadu_pd(v + at);
        return _mm_movemask_pd(_mm_andnot_pd(_mm_cmpeq_pd(p, absent), AtMost ? _mm_cmple_pd(p, vx) : _mm_cmpge_pd(p, vx)));
    };
    for (; i + 3 <= last; i += 4) {
        const int m = hits(i) | hits(i + 2) << 2;
        if (m) return i + __builtin_ctz(unsigned(m));
    }
#endif
    return FirstPresentScalar<AtMost>(v, i, last, x);
}

// The first present point from `from` to last at most (AtMost) or at least
// x; past last where there is none. AVX-512 has no form of its own (AVX2's).
template <bool AtMost>
int FirstPresent(const double* v, int from, int last, double x)
{
    static constexpr platform::TVectorForms<int (*)(const double*, int, int, double)> kForms =
        KESTRA_VECTOR_FORMS(FirstPresentPlain<AtMost>, FirstPresentAvx2<AtMost>, FirstPresentAvx2<AtMost>);
    return kForms.Form()(v, from, last, x);
}

bool Present(double v) { return !IsAbsentPoint(v); }

// What a search finds before it looks at its level: where it ends (E, the
// point that reached the far threshold; past the last point when none did)
// and the first point the candidate can be (From).
struct TSpan {
    int E = 0, From = 0;
};

// Where a search from start is armed (on the first point at or beyond the
// near threshold) and where it ends (on the first point after that at or
// beyond the far one; rising, the armed point itself may be it): past the
// last point when there is none.
struct TArmedEnd {
    int Armed, E;
};
template <bool Rising>
TArmedEnd ArmedAndEnd(const TCrossingInput& in, int start)
{
    const double* pts = in.Pts;
    const int last = in.Last;
    if constexpr (Rising) {
        const int armed = FirstPresent<true>(pts, start, last, in.Low);
        return {armed, armed > last ? armed : FirstPresent<false>(pts, armed, last, in.Up)};
    } else {
        const int armed = FirstPresent<false>(pts, start, last, in.Up);
        return {armed, armed > last ? armed : FirstPresent<true>(pts, armed + 1, last, in.Low)};
    }
}

// The rising search: armed on the first point at or below the lower
// threshold, it ends on the first point at or above the upper one (e); the
// candidate is the first point at or above the level after the last point at
// or below the lower threshold before e, e included (each such point drops
// the candidate held so far).
TSpan RisingSpan(const TCrossingInput& in, int start)
{
    const double* pts = in.Pts;
    const auto [armed, e] = ArmedAndEnd<true>(in, start);
    if (e > in.Last) return {e, e};
    int d = e;
    while (!(Present(pts[d]) && pts[d] <= in.Low)) --d;  // stops on the armed point at the latest
    return {e, d};
}

// The falling search mirrors it: armed on the first point at or above the
// upper threshold, it looks from the next point on for the first point at
// or below the lower one (e); points at or above the upper threshold drop
// the candidate, the first at or below the level after them is it.
TSpan FallingSpan(const TCrossingInput& in, int start)
{
    const double* pts = in.Pts;
    const auto [armed, e] = ArmedAndEnd<false>(in, start);
    const int from = armed + 1;
    if (e > in.Last) return {e, e};
    int d = e;
    while (d >= from && !(Present(pts[d]) && pts[d] >= in.Up)) --d;
    return {e, d >= from ? d : from};
}

// Whether a search from pos gives up before it starts (nothing to search, or
// thresholds too close): it then sets neither quantum and pos stays.
bool SearchVoid(const TCrossingInput& in, int pos) { return in.Last < pos || in.Narrow; }

// The crossing of the level from the span of a search from pos.
TCrossing CrossingOfSpan(const TCrossingInput& in, int pos, bool rising, TSpan span)
{
    TCrossing r;
    const int start = pos < 0 ? 0 : pos;
    r.LevelY = in.LevelY;
    r.LevelYSet = true;
    const int e = span.E;
    r.Pos = e;
    if (e > in.Last) return r;
    const int cand = rising ? FirstPresent<false>(in.Pts, span.From, e, in.Level)
                            : FirstPresent<true>(in.Pts, span.From, e, in.Level);
    // Thresholds out of order can reach the far one without a candidate.
    if (cand > e) return r;
    // With the upper threshold below the lower one the rising scan can end
    // on the point it armed on; step past it so that repeated searches
    // advance.
    if (rising && e <= start) r.Pos = start + 1;
    r.Ps = GetZoomLevelCrossingX(in.Pts, cand, in.Level);
    return r;
}

TSpan SpanOf(const TCrossingInput& in, int pos, bool rising)
{
    const int start = pos < 0 ? 0 : pos;
    return rising ? RisingSpan(in, start) : FallingSpan(in, start);
}

// The crossings of the three levels (upper, middle, lower) of a search from
// pos, as CrossingOfSpan finds each from the span: the points between the
// candidates' first place and the end are an edge, walked once backwards from
// the end, where the search for the first place walks anyway. A point that
// reaches a level is that level's candidate until an earlier one does, so the
// last one met is the first in the span.
template <bool Rising>
void CrossingsOfSearch(const TCrossingInput& in, int pos, const double (&levels)[3], int (&ends)[3],
                       double (&crossings)[3])
{
    const double* pts = in.Pts;
    const int start = pos < 0 ? 0 : pos;
    const auto [armed, e] = ArmedAndEnd<Rising>(in, start);
    const int from = Rising ? armed : armed + 1;
    for (int l = 0; l < 3; ++l) ends[l] = e, crossings[l] = -1;
    if (e > in.Last) return;
    int cand[3] = {e + 1, e + 1, e + 1};
    // From e back to the point that dropped the candidates last (the armed
    // point at the latest, or, falling, the point after it), both included.
    for (int i = e; i >= from; --i) {
        const double p = pts[i];
        if (IsAbsentPoint(p)) continue;
        for (int l = 0; l < 3; ++l)
            if (Rising ? p >= levels[l] : p <= levels[l]) cand[l] = i;
        if (Rising ? p <= in.Low : p >= in.Up) break;
    }
    for (int l = 0; l < 3; ++l) {
        // (What CrossingOfSpan does with each candidate it finds.)
        if (cand[l] > e) continue;
        if (Rising && e <= start) ends[l] = start + 1;
        crossings[l] = GetZoomLevelCrossingX(pts, cand[l], levels[l]);
    }
}

// Inside a scope the searches of a source are remembered by their start and
// kind: the parameters of a source repeat each other's searches (every time
// parameter steps from edge to edge from the left gate bound), and the
// searches of the three levels from one point share their span. The memo of
// a source is forgotten with its points and whenever its thresholds or its
// gate differ from those its searches used.
class TCrossingMemo {
public:
    // The searches of one kind from one point: the crossing and end of each
    // level.
    struct TSearch {
        int32_t Start;
        int32_t Pos[3] = {0, 0, 0};
        double Ps[3] = {-1, -1, -1};
    };

    void Sync(uint64_t gen, double up, double mid, double low, int right)
    {
        if (FValid && gen == FGen && up == FUp && mid == FMid && low == FLow && right == FRight) return;
        FGen = gen, FUp = up, FMid = mid, FLow = low, FRight = right;
        FValid = true;
        Forget();
    }
    double Level(int level) const { return level == 0 ? FUp : level == 1 ? FMid : FLow; }
    // The span check and the level's quantum, found once per memo.
    void Complete(int Ch, int level, TCrossingInput& in)
    {
        if (!FNarrowKnown) {
            FNarrow = SpanTooNarrow(Ch, 0.1);
            FNarrowKnown = true;
        }
        if (!FLevelYKnown[level]) {
            FLevelY[level] = QuantumOfVolt(Ch, in.Level);
            FLevelYKnown[level] = true;
        }
        in.Narrow = FNarrow;
        in.LevelY = FLevelY[level];
    }
    // Searches start on a point of the record (or just before it); others are
    // not remembered.
    static bool Remembered(int pos) { return pos >= -1 && pos < (1 << 26); }
    // The searches of a kind from start, found by find when new.
    template <class FFind>
    [[gnu::always_inline]] TSearch& Search(bool rising, bool whole, int start, FFind find)
    {
        const int kind = (rising ? 2 : 0) + (whole ? 1 : 0);
        std::vector<TSearch>& chain = FChain[kind];
        size_t& at = FAt[kind];
        // A pass goes from edge to edge: the search asked for is mostly the
        // one found last or the one after it.
        if (at < chain.size() && chain[at].Start == start) return chain[at];
        if (at + 1 < chain.size() && chain[at + 1].Start == start) return chain[++at];
        // The first pass after new points finds each search past the last.
        auto it = !chain.empty() && chain.back().Start < start
                      ? chain.end()
                      : std::lower_bound(chain.begin(), chain.end(), start,
                                         [](const TSearch& s, int x) { return s.Start < x; });
        if (it == chain.end() || it->Start != start) {
            // A record with very many edges starts the memo over rather than
            // let it grow without end.
            if (chain.size() >= kMaxSearches) {
                chain.clear();
                it = chain.end();
            }
            // Found in its place: a search built aside and copied in would be
            // read back whole right after its parts were written.
            it = chain.insert(it, TSearch{start});
            find(*it);
        }
        at = size_t(it - chain.begin());
        return *it;
    }

private:
    static constexpr size_t kMaxSearches = 4096;
    void Forget()
    {
        for (std::vector<TSearch>& c : FChain) c.clear();
        for (size_t& a : FAt) a = 0;
        FNarrowKnown = false;
        FLevelYKnown[0] = FLevelYKnown[1] = FLevelYKnown[2] = false;
    }
    // By kind (rising, whole record), in the order of their starts; they
    // keep their memory from one pass to the next.
    std::vector<TSearch> FChain[4];
    size_t FAt[4] = {};
    bool FValid = false;
    uint64_t FGen = 0;
    double FUp = 0, FMid = 0, FLow = 0;
    int FRight = 0;
    bool FNarrowKnown = false, FNarrow = false;
    bool FLevelYKnown[3] = {false, false, false};
    int FLevelY[3] = {0, 0, 0};
};
TCrossingMemo gCrossingMemo[kMeasSourceCount];

// What a search of Ch reads: its points, where it ends (a gate kept from a
// longer record never reaches past this one) and the thresholds; level is
// left for the caller.
[[gnu::always_inline]] inline TCrossingInput SearchInput(int Ch, bool wholeRecord)
{
    int count = 0;
    TCrossingInput in;
    if (gCache.Depth > 0) {
        EnsurePoints(Ch);
        in.Pts = gCache.Points[Ch];
        count = gCache.Count[Ch];
    } else {
        in.Pts = MeasPoints(Ch, count);
    }
    in.Last = wholeRecord ? count - 1 : std::min(gDefine.GetCountedMargins(Ch, mmlrRight), count - 1);
    in.Up = gDefine.GetCountedThresholds(Ch, prgUpper);
    in.Low = gDefine.GetCountedThresholds(Ch, prgLower);
    return in;
}

// Whether the memo serves a search of level from pos.
[[gnu::always_inline]] inline bool MemoServes(int level, int pos)
{
    return gCache.Depth > 0 && level >= 0 && level <= 2 && TCrossingMemo::Remembered(pos);
}

// The memo of Ch brought up to its points, thresholds and gate.
[[gnu::always_inline]] inline TCrossingMemo& SyncedMemo(int Ch, const TCrossingInput& in)
{
    TCrossingMemo& memo = gCrossingMemo[Ch];
    memo.Sync(gCache.Gen[Ch], in.Up, gDefine.GetCountedThresholds(Ch, prgMiddle), in.Low,
              gDefine.GetCountedMargins(Ch, mmlrRight));
    return memo;
}

// The remembered search of a kind from pos, found with the crossings of all
// three levels when new (the parameters of a source ask for the levels of
// one search together: a period's middle, a rise's lower and upper).
[[gnu::always_inline]] inline const TCrossingMemo::TSearch& MemoSearch(TCrossingMemo& memo, const TCrossingInput& in,
                                                                       bool rising, int pos, bool wholeRecord)
{
    return memo.Search(rising, wholeRecord, pos, [&](TCrossingMemo::TSearch& found) {
        const double levels[3] = {memo.Level(0), memo.Level(1), memo.Level(2)};
        if (rising) CrossingsOfSearch<true>(in, pos, levels, found.Pos, found.Ps);
        else CrossingsOfSearch<false>(in, pos, levels, found.Pos, found.Ps);
    });
}

double FindCrossing(bool rising, int Ch, int& pos, int level, int& levelY, int* crossX, bool wholeRecord)
{
    TCrossingInput in = SearchInput(Ch, wholeRecord);
    in.Level = gDefine.GetCountedThresholds(Ch, TPorog(level));
    TCrossing r;
    r.Pos = pos;
    if (MemoServes(level, pos)) {
        TCrossingMemo& memo = SyncedMemo(Ch, in);
        memo.Complete(Ch, level, in);
        if (!SearchVoid(in, pos)) {
            const TCrossingMemo::TSearch& s = MemoSearch(memo, in, rising, pos, wholeRecord);
            r.Ps = s.Ps[level];
            r.Pos = s.Pos[level];
            r.LevelY = in.LevelY;
            r.LevelYSet = true;
        }
    } else {
        in.Narrow = SpanTooNarrow(Ch, 0.1);
        in.LevelY = QuantumOfVolt(Ch, in.Level);
        if (!SearchVoid(in, pos)) r = CrossingOfSpan(in, pos, rising, SpanOf(in, pos, rising));
    }
    pos = r.Pos;
    if (r.LevelYSet) levelY = r.LevelY;
    if (crossX && r.Ps > 0) *crossX = NearestIntClamped(SignalObj(Ch).GetX_Quantum_for_PointOfSignal(r.Ps));
    return r.Ps;
}
} // namespace

double FindRisingCrossing(int Ch, int& pos, int level, int& levelY, int& crossX, bool wholeRecord)
{
    return FindCrossing(true, Ch, pos, level, levelY, &crossX, wholeRecord);
}

double FindFallingCrossing(int Ch, int& pos, int level, int& levelY, int& crossX, bool wholeRecord)
{
    return FindCrossing(false, Ch, pos, level, levelY, &crossX, wholeRecord);
}

double FindRisingCrossing(int Ch, int& pos, int level, int& levelY, bool wholeRecord)
{
    return FindCrossing(true, Ch, pos, level, levelY, nullptr, wholeRecord);
}

double FindFallingCrossing(int Ch, int& pos, int level, int& levelY, bool wholeRecord)
{
    return FindCrossing(false, Ch, pos, level, levelY, nullptr, wholeRecord);
}

TCrossingSearches::TCrossingSearches(int Ch, bool wholeRecord)
    : FCh(CheckedCh(Ch)), FWhole(wholeRecord), FRemembered(gCache.Depth > 0)
{
    if (!FRemembered) return;
    const TCrossingInput in = SearchInput(Ch, wholeRecord);
    FPts = in.Pts;
    FLast = in.Last;
    for (int l = 0; l < 3; ++l) FLevel[l] = gDefine.GetCountedThresholds(Ch, TPorog(l));
    SyncedMemo(Ch, in);
}

namespace {
// The remembered search of Ch from pos, for one level or two (where the two
// ask for one search, it is looked up once): each level's crossing and
// quantum as its own search gives them, pos advanced as the last level's.
template <int N>
void RememberedCrossings(int Ch, const double* pts, int last, const double (&thresholds)[3], bool wholeRecord,
                         bool rising, int& pos, const int (&level)[N], double (&ps)[N], int (&levelY)[N])
{
    TCrossingMemo& memo = gCrossingMemo[Ch];
    TCrossingInput in;
    in.Pts = pts;
    in.Last = last;
    in.Up = thresholds[prgUpper];
    in.Low = thresholds[prgLower];
    int quantum[N];
    for (int k = 0; k < N; ++k) {
        in.Level = thresholds[level[k]];
        memo.Complete(Ch, level[k], in);
        quantum[k] = in.LevelY;
        ps[k] = -1;
    }
    if (SearchVoid(in, pos)) return;
    const TCrossingMemo::TSearch& s = MemoSearch(memo, in, rising, pos, wholeRecord);
    for (int k = 0; k < N; ++k) {
        ps[k] = s.Ps[level[k]];
        levelY[k] = quantum[k];
    }
    pos = s.Pos[level[N - 1]];
}
} // namespace

double TCrossingSearches::Find(bool rising, int& pos, int level, int& levelY)
{
    if (!FRemembered || !MemoServes(level, pos)) return FindCrossing(rising, FCh, pos, level, levelY, nullptr, FWhole);
    const int one[1] = {level};
    double ps[1];
    int quantum[1] = {levelY};
    RememberedCrossings<1>(FCh, FPts, FLast, FLevel, FWhole, rising, pos, one, ps, quantum);
    levelY = quantum[0];
    return ps[0];
}

void TCrossingSearches::FindTwo(bool rising, int& pos, const int (&level)[2], double (&ps)[2], int (&levelY)[2])
{
    if (!FRemembered || !MemoServes(level[0], pos) || !MemoServes(level[1], pos)) {
        int first = pos;
        ps[0] = Find(rising, first, level[0], levelY[0]);
        ps[1] = Find(rising, pos, level[1], levelY[1]);
        return;
    }
    RememberedCrossings<2>(FCh, FPts, FLast, FLevel, FWhole, rising, pos, level, ps, levelY);
}

// ============================================================================
// Edge table and edge numbers
// ============================================================================

namespace {
// First point at or below the lower threshold (absent points stop too), or
// past the end.
int SkipAboveLow(int Ch)
{
    const int n = MeasPointCount(Ch);
    const double low = gDefine.GetCountedThresholds(Ch, prgLower);
    int count = 0;
    const double* pts = MeasPoints(Ch, count);
    int pos = 0;
    while (pos < n && pos < count && pts[pos] > low) ++pos;
    return pos;
}
} // namespace

void FindSlopesOfSignal(int Ch)
{
    const TMeasPointScope points;
    gSlopes[0] = kSlopeTableEnd;
    if (SpanTooNarrow(Ch, 0.05)) return;
    int pos = SkipAboveLow(Ch);
    int ly = 0, cx = 0;
    for (int k = 0; k < kSlopeTableSize - 1; ++k) {
        const double ps = (k % 2 == 0) ? FindRisingCrossing(Ch, pos, prgMiddle, ly, cx, true)
                                       : FindFallingCrossing(Ch, pos, prgMiddle, ly, cx, true);
        if (ps < 0) {
            gSlopes[k] = kSlopeTableEnd;
            return;
        }
        gSlopes[k] = NearestIntClamped(ps);
    }
    // A full table keeps the first edges and stays terminated.
    gSlopes[kSlopeTableSize - 1] = kSlopeTableEnd;
}

int FindNearestSlope(int x, bool first)
{
    int best = -1;
    int bestDist = 50000;
    for (int i = 0; i <= 2048 && gSlopes[i] != kSlopeTableEnd; ++i) {
        const int dist = std::abs(gSlopes[i] - x);
        if (dist < bestDist) {
            bestDist = dist;
            best = i;
        }
    }
    if (best >= 0) return best;
    return first ? 0 : 1000;
}

int FindNthSlope(int Ch, int v, bool rightSide)
{
    const TMeasPointScope points;
    if (SpanTooNarrow(Ch, 0.05)) return -1;
    const int n = MeasPointCount(Ch);
    int pos = SkipAboveLow(Ch);
    if (pos >= n) return -1;
    const TMeasSourceDefs& d = MeasDefs(Ch);
    const int level = rightSide ? d.RightTresh : d.LeftTresh;
    const bool rising = v % 2 == 0;
    double ps = -1;
    int ly = 0, cx = 0;
    for (int k = 0; k < v / 2 + 1; ++k) {
        ps = rising ? FindRisingCrossing(Ch, pos, level, ly, cx, true) : FindFallingCrossing(Ch, pos, level, ly, cx, true);
        if (ps < 0) return -1;
    }
    return NearestIntClamped(ps);
}

void SyncSlopesToMargins(int Ch)
{
    FindSlopesOfSignal(Ch);
    const int l = FindNearestSlope(gDefine.GetCountedMargins(Ch, mmlrLeft), true);
    const int r = FindNearestSlope(gDefine.GetCountedMargins(Ch, mmlrRight), false);
    if (l < r) SetMeasSlopesFromProgram(Ch, l, r);
}

TMeasDefinitionLines MeasDefinitionLinesOf(int Ch)
{
    const TMeasSourceDefs& d = MeasDefs(Ch);
    const TSignalObj& s = SignalObj(Ch);
    TMeasDefinitionLines l;
    if (d.MargMode == mmmMarker) {
        l.Left = d.LeftMarker;
        l.Right = d.RightMarker;
    } else {
        l.Left = NearestIntClamped(s.GetX_Quantum_for_PointOfSignal(gDefine.GetCountedMargins(Ch, mmlrLeft)));
        l.Right = NearestIntClamped(s.GetX_Quantum_for_PointOfSignal(gDefine.GetCountedMargins(Ch, mmlrRight)));
    }
    l.Top = d.Top;
    l.Bot = d.Base;
    l.Up = QuantumOfVolt(Ch, gDefine.GetCountedThresholds(Ch, prgUpper));
    l.Mid = QuantumOfVolt(Ch, gDefine.GetCountedThresholds(Ch, prgMiddle));
    l.Low = QuantumOfVolt(Ch, gDefine.GetCountedThresholds(Ch, prgLower));
    return l;
}

void HideMeasDefinitionLayer()
{
    if (!gDefinitionLayerDrawn) return;
    gDefinitionLayerDrawn = false;
    if (TMeasDefinitionPainter paint = MeasDefinitionPainter()) paint(GetMeasDisplaySource(), nullptr);
}

void ShowMeasDefinitions(int Ch)
{
    if (Ch != GetMeasDisplaySource()) return;
    if (!IsMeasPageVisible()) {
        HideMeasDefinitionLayer();
        return;
    }
    if (IsMeasOff() || !MeasSettings().View || !SignalSources().SignalVisible(Ch)) return;
    TMeasDefinitionPainter paint = MeasDefinitionPainter();
    if (!paint) return;
    TMeasDefinitionLines lines;
    if (SignalObj(Ch).Spectrum()) {
        const TMeasSourceDefs& d = MeasDefs(Ch);
        const TSignalObj& s = SignalObj(Ch);
        lines.Spectrum = true;
        if (d.FFTMethod == 1) {
            const double level = s.LogarithmicYScale() ? d.PeakLevel : std::pow(10.0, d.PeakLevel / 20);
            lines.Level = NearestIntClamped(s.Get_Y_MarkerOfVoltZoom(level));
            lines.Left = lines.Right = -1;
        } else {
            lines.Left = d.FFTLeft;
            lines.Right = d.FFTRight;
        }
    } else {
        lines = MeasDefinitionLinesOf(Ch);
    }
    paint(Ch, &lines);
    gDefinitionLayerDrawn = true;
}

QString EdgeNumberText(int v)
{
    return QStringLiteral("  ") + QString::number(v / 2 + 1) +
           GetS(v % 2 == 0 ? QStringLiteral("Rising") : QStringLiteral("Falling"));
}
