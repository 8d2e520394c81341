#include "instrument/demo/GssSimulator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "instrument/demo/GssTrig.h"
#include "instrument/demo/GssTrigAvx512.h"
#include "platform/VectorUnit.h"
#include "platform/Errors.h"
#include "platform/Random.h"

#if defined(KESTRA_X86_SIMD)
#include <immintrin.h>
#endif

namespace gss {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr double kZeroFrequency = 0.00018001800180018;

double Frac(double x) { return x - std::floor(x); }

bool IsClockKind(int out) { return out == goClock || out == goClk16 || out == goPattern; }
} // namespace

TGssSettings DefaultGssSettings()
{
    TGssSettings s;
    const int outputs[kChannels] = {goSinewave, goPulse, goPRBS, goClock};
    for (int c = 0; c < kChannels; ++c) {
        s.Ch[c].Generator = c;
        s.Ch[c].Output = outputs[c];
    }
    struct Row { double f, w, r, fa, j, po, no, dr, noise; };
    static constexpr Row kRows[kGenerators] = {
        {33333333.33, 2e-8, 2e-9, 2e-9, 5e-12, 0, 0, 0, 0.002},
        {2e7, 2e-8, 8e-9, 8e-9, 1.2e-11, 0, 0, 0, 0.002},
        {2.5e7, 2e-8, 8e-9, 8e-9, 1e-9, 10, 10, 0, 0.015},
        {3e7, 8e-9, 3e-9, 3e-9, 5e-10, 30, -10, 8, 0.01},
        {1e9, 2e-8, 8e-9, 8e-9, 8e-12, 0, 0, 0, 0.003}};
    for (int g = 0; g < kGenerators; ++g) {
        TGssGeneratorSettings& G = s.Gen[g];
        const Row& r = kRows[g];
        G.Frequency = r.f;
        G.PulseWidth = r.w;
        G.PulseRiseT = r.r;
        G.PulseFallT = r.fa;
        G.Jitter = r.j;
        G.PosOvershot = r.po;
        G.NegOvershot = r.no;
        G.Droop = r.dr;
        for (int c = 0; c < kChannels; ++c) {
            G.Amplitude[c] = 0.6;
            G.Offset[c] = 0;
            G.Noise[c] = r.noise;
        }
        G.PrbsMode = g == 3 ? pmRZ : pmNRZ;
    }
    return s;
}

// ---- noise ----------------------------------------------------------------------
//
// How one block of samples (up to kSampleBlock) gets its noise. A channel's
// noise is a standard normal variate z times its noise setting (FNoisesV),
// added in ShapeBlock to the shaped signal: base + A * s + noise * z. For
// PAM4 the noise also grows with the symbol level (GssIsiFactor).
// 1. DrawBlock draws the block's raw words from the one global generator in
//    sample order: at each sample moment one word for each destination in
//    turn (noisy channels, serial pattern starts: DrawRounds; a serial
//    channel with jitter or a locked pattern draws more in between). Noise draws
//    follow the rule of TabulatedNoise, which draws one at a time:
//    gNoiseCalls counts them, and every 9,973rd takes the word after its own
//    (DrawNoiseBits).
// 2. NoiseVariatesOfDraws turns the words into variates through one table,
//    kNormalTable: the normal distribution at z = 0, 0.2, .. 3.8 (1 stands
//    for z = 4, the cut). The uniform u in [0, 1) folds to g in [0.5, 1); the
//    variate is negative when u was below 0.5. Within the table step i that
//    holds g, z is linear: 0.2 (i + 1) - (kNormalTable[i + 1] - g) x InvSlope[i].
// 3. The step is found without a search or a division. The plain form
//    (NoiseVariateOf) uses kNoiseIndex: 8,192 equal buckets of g, each with
//    the step at its start. No bucket holds more than one step boundary (the
//    static_assert), so one comparison finishes. The AVX-512 form
//    (NoiseVariatesAvx512, NoiseVariateOf eight at a time) uses kNoiseSteps:
//    64 buckets of h = 1 - g by its exponent and the top two bits of its
//    fraction, small enough for registers, again with one comparison left.
//    The far tails (g above kNormalTable[16], about one draw in 700) are
//    counted by groups of four steps, then within the group.
// 4. Draws outside a block use the same tables: TabulatedNoise (one draw, the
//    plain form), TabulatedNoiseVariates and DrawStandardNoise (a few draws at
//    the start of an acquisition), with the AVX-512 form where the processor
//    has it.

namespace {
int gNoiseCalls = 0;
// The standard normal distribution at z = 0, 0.2, .. 3.8, and 1 standing for z = 4.
constexpr double kNormalTable[21] = {0.5,     0.57926, 0.65542, 0.72575, 0.78814, 0.84134, 0.88493,
                                     0.91924, 0.9452,  0.96407, 0.97725, 0.9861,  0.9918,  0.99534,
                                     0.99744, 0.99865, 0.99931, 0.99966, 0.99984, 0.99993, 1.0};
// Buckets narrower than the narrowest step of the table, so that no bucket
// holds more than one step boundary.
constexpr int kNoiseBuckets = 8192;

// The table step at the start of each bucket of folded variates, and the
// inverse slope of each step, so that a draw costs no search and no division.
struct TNoiseIndex {
    uint8_t Start[kNoiseBuckets + 1]{};
    double InvSlope[20]{};
    // The most step boundaries any bucket holds.
    int MostBoundaries = 0;
    constexpr TNoiseIndex()
    {
        for (int i = 0; i < 20; ++i) InvSlope[i] = 0.2 / (kNormalTable[i + 1] - kNormalTable[i]);
        for (int b = 0; b <= kNoiseBuckets; ++b) {
            const double g = 0.5 + 0.5 * b / kNoiseBuckets;
            int i = 0;
            while (i < 19 && g > kNormalTable[i + 1]) ++i;
            Start[b] = uint8_t(i);
        }
        for (int b = 0; b < kNoiseBuckets; ++b) {
            const double lo = 0.5 + 0.5 * b / kNoiseBuckets, hi = 0.5 + 0.5 * (b + 1) / kNoiseBuckets;
            int n = 0;
            for (int j = 1; j <= 20; ++j) n += kNormalTable[j] >= lo && kNormalTable[j] < hi;
            MostBoundaries = n > MostBoundaries ? n : MostBoundaries;
        }
    }
};
constexpr TNoiseIndex kNoiseIndex{};
// A variate's step is then its bucket's start step or the one after it.
static_assert(kNoiseIndex.MostBoundaries <= 1);
} // namespace

namespace {
// The uniform draw of TabulatedNoise as the generator's raw output word: one
// draw, and every 9,973rd call the draw after it. Calls counts the calls
// (gNoiseCalls, or a copy of it).
constexpr int kNoiseCallsBeforeSkip = 9972;
inline uint64_t DrawNoiseBits(TFastRandom& rnd, int& calls)
{
    uint64_t r = rnd.Next64();
    if (calls >= kNoiseCallsBeforeSkip) {
        r = rnd.Next64();
        calls = 0;
    } else {
        ++calls;
    }
    return r;
}


inline double DrawNoiseUniform(TFastRandom& rnd, int& calls)
{
    return TFastRandom::UniformOf(DrawNoiseBits(rnd, calls));
}

// The standard variate of a uniform draw u of TabulatedNoise.
inline double NoiseVariateOf(double u)
{
    // The sign is a coin toss: bit arithmetic instead of a branch the
    // processor would mispredict half of the time. u lies in [0, 1), so it is
    // below 0.5 exactly when its bits are; then 0.5 is added to it, and the
    // variate's sign bit is set.
    uint64_t bits;
    std::memcpy(&bits, &u, sizeof bits);
    const uint64_t below = uint64_t(0) - uint64_t(bits < 0x3FE0000000000000ull);  // all ones or none
    const uint64_t halfBits = below & 0x3FE0000000000000ull;
    double half;
    std::memcpy(&half, &halfBits, sizeof half);
    const double g = u + half;
    const TNoiseIndex& ix = kNoiseIndex;
    // The bucket's start step lies on the step of g or just before it; g
    // stays below 1, the top of the last step.
    int i = ix.Start[int((g - 0.5) * (2 * kNoiseBuckets))];
    i += g > kNormalTable[i + 1];
    const double z = 0.2 * (i + 1) - (kNormalTable[i + 1] - g) * ix.InvSlope[i];
    uint64_t zBits;
    std::memcpy(&zBits, &z, sizeof zBits);
    zBits ^= below & 0x8000000000000000ull;
    double signedZ;
    std::memcpy(&signedZ, &zBits, sizeof signedZ);
    return signedZ;
}

// NoiseVariateOf eight at a time. The step of a variate is the number of
// table values below it. It is found from the distance of the folded draw
// from 1, h = 1 - g, which is exact for g in [0.5, 1): the table values'
// distances from 1 fall off nearly geometrically, so the exponent of h and
// the top two bits of its fraction make a bucket index that splits them no
// finer than they lie, and a 64-entry table of the buckets' first steps
// leaves at most one value to compare with. The steps past the first 16 (the
// far tails, about one draw in 700) are counted in two stages instead: first
// against every fourth value (the group of four steps), then against the
// three values inside the group, taken from registers by the group.
struct TNoiseSteps {
    double Top[24]{};       // kNormalTable[i + 1]: the top of step i
    double InvSlope[24]{};  // the inverse slope of step i
    double Whole[24]{};     // 0.2 * (i + 1): the variate at the top of step i
    double Inner[3][8]{};   // kNormalTable[4 c + o] for group c and o = 1..3
    // Buckets of h: everything below the second bucket's bottom (a little
    // above 2^-14, past the last table value but one) in bucket 0, then four
    // to an octave up to h = 0.5 in bucket 52.
    static constexpr int kBuckets = 64;
    static constexpr uint64_t kBucketShift = 50;
    static constexpr uint64_t kBucketBase = 0x3F10000000000000ull >> kBucketShift;  // 2^-14
    uint16_t Start[kBuckets]{};  // the step of the largest h of the bucket
    int MostBoundaries = 0;      // the most table values strictly inside any bucket
    constexpr TNoiseSteps()
    {
        for (int i = 0; i < 20; ++i) {
            Top[i] = kNormalTable[i + 1];
            InvSlope[i] = kNoiseIndex.InvSlope[i];
            Whole[i] = 0.2 * (i + 1);
        }
        for (int o = 1; o <= 3; ++o)
            for (int c = 0; c < 5; ++c) Inner[o - 1][c] = kNormalTable[4 * c + o];
        // g lies above kNormalTable[j] exactly when h lies below 1 - kNormalTable[j].
        for (int b = 0; b < kBuckets; ++b) {
            const double lo = b == 0 ? 0.0 : std::bit_cast<double>((kBucketBase + uint64_t(b)) << kBucketShift);
            const double hi = std::bit_cast<double>((kBucketBase + uint64_t(b) + 1) << kBucketShift);
            int start = 0, inside = 0;
            for (int j = 1; j <= 19; ++j) {
                const double d = 1 - kNormalTable[j];
                start += d >= hi;
                inside += d > lo && d < hi;
            }
            Start[b] = uint16_t(start);
            MostBoundaries = inside > MostBoundaries ? inside : MostBoundaries;
        }
    }
};
constexpr TNoiseSteps kNoiseSteps{};
static_assert(kNoiseSteps.MostBoundaries <= 1);
// h = 0.5, the largest, lies in the last bucket that is used.
static_assert((0x3FE0000000000000ull >> TNoiseSteps::kBucketShift) - TNoiseSteps::kBucketBase < TNoiseSteps::kBuckets);

// Where the uniforms come from: given as they are, or made from the
// generator's raw output words as TFastRandom::Uniform makes them (the value
// of the top 53 bits, which converts exactly, times 2^-53).
struct TGivenUniforms {
    const double* U;
    KESTRA_TARGET_AVX512 __m512d Eight(int k) const { return _mm512_loadu_pd(U + k); }
    // The given lanes of the eight at k; the others 0.
    KESTRA_TARGET_AVX512 __m512d First(int k, __mmask8 Lanes) const
    {
        return _mm512_maskz_loadu_pd(Lanes, U + k);
    }
};
struct TUniformsOfDraws {
    const uint64_t* R;
    KESTRA_TARGET_AVX512 __m512d Eight(int k) const { return Of(_mm512_loadu_si512(R + k)); }
    KESTRA_TARGET_AVX512 __m512d First(int k, __mmask8 Lanes) const
    {
        return Of(_mm512_maskz_loadu_epi64(Lanes, R + k));
    }
    KESTRA_TARGET_AVX512 static __m512d Of(__m512i words)
    {
        // The masked form with every lane set spares the warning about the plain form's undefined source.
        const __m512i top = _mm512_mask_srli_epi64(words, 0xFF, words, 11);
        return _mm512_mul_pd(_mm512_cvtepu64_pd(top), _mm512_set1_pd(0x1.0p-53));
    }
};

// The variates of the uniforms Uniforms[j] into Z[j] for each of the Rows
// rows, N each; the tables are taken into registers once for all of them.
template <class TUniforms>
KESTRA_TARGET_AVX512 void NoiseVariatesAvx512(const TUniforms* Uniforms, double* const* Z, int Rows, int N)
{
    const __m512i halfBits = _mm512_set1_epi64(0x3FE0000000000000ll);
    const __m512i signBit = _mm512_set1_epi64(int64_t(0x8000000000000000ull));
    const __m512i one = _mm512_set1_epi64(1), sixteen = _mm512_set1_epi64(16);
    const __m512d unit = _mm512_set1_pd(1.0);
    const __m512i bucketBase = _mm512_set1_epi64(int64_t(TNoiseSteps::kBucketBase));
    const __m512i start0 = _mm512_loadu_si512(kNoiseSteps.Start), start1 = _mm512_loadu_si512(kNoiseSteps.Start + 32);
    const __m512d farTail = _mm512_set1_pd(kNormalTable[16]);
    const __m512d group1 = _mm512_set1_pd(kNormalTable[4]), group2 = _mm512_set1_pd(kNormalTable[8]),
                  group3 = _mm512_set1_pd(kNormalTable[12]), group4 = _mm512_set1_pd(kNormalTable[16]);
    const __m512d inner1 = _mm512_loadu_pd(kNoiseSteps.Inner[0]), inner2 = _mm512_loadu_pd(kNoiseSteps.Inner[1]),
                  inner3 = _mm512_loadu_pd(kNoiseSteps.Inner[2]);
    const __m512d top0 = _mm512_loadu_pd(kNoiseSteps.Top), top1 = _mm512_loadu_pd(kNoiseSteps.Top + 8),
                  top2 = _mm512_loadu_pd(kNoiseSteps.Top + 16);
    const __m512d inv0 = _mm512_loadu_pd(kNoiseSteps.InvSlope), inv1 = _mm512_loadu_pd(kNoiseSteps.InvSlope + 8),
                  inv2 = _mm512_loadu_pd(kNoiseSteps.InvSlope + 16);
    const __m512d whole0 = _mm512_loadu_pd(kNoiseSteps.Whole), whole1 = _mm512_loadu_pd(kNoiseSteps.Whole + 8),
                  whole2 = _mm512_loadu_pd(kNoiseSteps.Whole + 16);
    // Whole eights, then the rest as one masked eight (its missing lanes draw
    // 0): no scalar path, whose bucket table a short block would find out
    // of the caches.
    const int whole8 = N / 8 * 8;
    for (int row = 0; row < Rows; ++row) {
        const TUniforms& uniforms = Uniforms[row];
        double* z = Z[row];
        for (int k = 0; k < N; k += 8) {
            const bool whole8Lanes = k < whole8;
            const __mmask8 lanes = whole8Lanes ? __mmask8(0xFF) : __mmask8((1u << (N - k)) - 1);
            const __m512d u = whole8Lanes ? uniforms.Eight(k) : uniforms.First(k, lanes);
            // Below 0.5 exactly when the bits are, as u lies in [0, 1).
            const __mmask8 below = _mm512_cmplt_epu64_mask(_mm512_castpd_si512(u), halfBits);
            const __m512d g = _mm512_add_pd(u, _mm512_castsi512_pd(_mm512_maskz_mov_epi64(below, halfBits)));
            __m512i i;
            __m512d top, inv, whole;
            if (__builtin_expect(_mm512_cmp_pd_mask(g, farTail, _CMP_GT_OQ) == 0, 1)) {
                // The bucket (in the lowest 16 bits of each lane; the others stay
                // 0), its first step, and the step after it where g lies above
                // its top. (The masked forms with every lane set spare the
                // compiler's warning about the plain forms' undefined source.)
                const __m512i hBits = _mm512_castpd_si512(_mm512_sub_pd(unit, g));
                const __m512i bucket =
                    _mm512_subs_epu16(_mm512_mask_srli_epi64(hBits, 0xFF, hBits, TNoiseSteps::kBucketShift), bucketBase);
                i = _mm512_maskz_permutex2var_epi16(0x11111111, start0, bucket, start1);
                const __m512d startTop = _mm512_permutex2var_pd(top0, i, top1);
                i = _mm512_mask_add_epi64(i, _mm512_cmp_pd_mask(g, startTop, _CMP_GT_OQ), i, one);
                top = _mm512_permutex2var_pd(top0, i, top1);
                inv = _mm512_permutex2var_pd(inv0, i, inv1);
                whole = _mm512_permutex2var_pd(whole0, i, whole1);
            } else {
                // The group c (0..4): the group tops below g.
                __m512i c = _mm512_maskz_mov_epi64(_mm512_cmp_pd_mask(g, group1, _CMP_GT_OQ), one);
                c = _mm512_mask_add_epi64(c, _mm512_cmp_pd_mask(g, group2, _CMP_GT_OQ), c, one);
                c = _mm512_mask_add_epi64(c, _mm512_cmp_pd_mask(g, group3, _CMP_GT_OQ), c, one);
                c = _mm512_mask_add_epi64(c, _mm512_cmp_pd_mask(g, group4, _CMP_GT_OQ), c, one);
                // Then the steps within the group.
                i = _mm512_mask_slli_epi64(c, 0xFF, c, 2);
                const __m512d inner1Of = _mm512_mask_permutexvar_pd(inner1, 0xFF, c, inner1);
                i = _mm512_mask_add_epi64(i, _mm512_cmp_pd_mask(g, inner1Of, _CMP_GT_OQ), i, one);
                const __m512d inner2Of = _mm512_mask_permutexvar_pd(inner2, 0xFF, c, inner2);
                i = _mm512_mask_add_epi64(i, _mm512_cmp_pd_mask(g, inner2Of, _CMP_GT_OQ), i, one);
                const __m512d inner3Of = _mm512_mask_permutexvar_pd(inner3, 0xFF, c, inner3);
                i = _mm512_mask_add_epi64(i, _mm512_cmp_pd_mask(g, inner3Of, _CMP_GT_OQ), i, one);
                // The step's entries: steps 0..15 from the first two table rows, 16..19 from the third.
                const __mmask8 high = _mm512_cmpge_epi64_mask(i, sixteen);
                top = _mm512_mask_permutexvar_pd(_mm512_permutex2var_pd(top0, i, top1), high, i, top2);
                inv = _mm512_mask_permutexvar_pd(_mm512_permutex2var_pd(inv0, i, inv1), high, i, inv2);
                whole = _mm512_mask_permutexvar_pd(_mm512_permutex2var_pd(whole0, i, whole1), high, i, whole2);
            }
            const __m512d v = _mm512_sub_pd(whole, _mm512_mul_pd(_mm512_sub_pd(top, g), inv));
            const __m512i vBits = _mm512_castpd_si512(v);
            const __m512i signedV = _mm512_mask_xor_epi64(vBits, below, vBits, signBit);
            if (whole8Lanes) _mm512_storeu_pd(z + k, _mm512_castsi512_pd(signedV));
            else _mm512_mask_storeu_pd(z + k, lanes, _mm512_castsi512_pd(signedV));
        }
    }
}

// The standard variates of the noise draws R[j][0..N-1] (raw output words
// of the generator), into Z[j], for each of the Rows rows (at most four).
void NoiseVariatesOfDrawsPlain(const uint64_t* const* R, double* const* Z, int Rows, int N)
{
    for (int j = 0; j < Rows; ++j)
        for (int k = 0; k < N; ++k) Z[j][k] = NoiseVariateOf(TFastRandom::UniformOf(R[j][k]));
}

void NoiseVariatesOfDrawsAvx512(const uint64_t* const* R, double* const* Z, int Rows, int N)
{
    TUniformsOfDraws draws[kChannels];
    for (int j = 0; j < Rows; ++j) draws[j].R = R[j];
    NoiseVariatesAvx512(draws, Z, Rows, N);
}

constexpr platform::TVectorForms<void (*)(const uint64_t* const*, double* const*, int, int)> kNoiseVariatesOfDraws =
    KESTRA_VECTOR_FORMS(NoiseVariatesOfDrawsPlain, NoiseVariatesOfDrawsPlain, NoiseVariatesOfDrawsAvx512);

void NoiseVariatesOfDraws(const uint64_t* const* R, double* const* Z, int Rows, int N)
{
    kNoiseVariatesOfDraws.Form()(R, Z, Rows, N);
}

// The standard variates of the uniforms z[0..N-1], in place.
void TabulatedNoiseVariatesPlain(double* z, int N)
{
    for (int k = 0; k < N; ++k) z[k] = NoiseVariateOf(z[k]);
}

void TabulatedNoiseVariatesAvx512(double* z, int N)
{
    const TGivenUniforms given{z};
    NoiseVariatesAvx512(&given, &z, 1, N);
}

constexpr platform::TVectorForms<void (*)(double*, int)> kTabulatedNoiseVariates =
    KESTRA_VECTOR_FORMS(TabulatedNoiseVariatesPlain, TabulatedNoiseVariatesPlain, TabulatedNoiseVariatesAvx512);
} // namespace

void TabulatedNoiseVariates(double* z, int N)
{
    kTabulatedNoiseVariates.Form()(z, N);
}

double TabulatedNoise(double Offset, double Amplitude)
{
    return Offset + Amplitude * NoiseVariateOf(DrawNoiseUniform(GlobalRandom(), gNoiseCalls));
}

namespace {
// Z[0..N-1] = TabulatedNoise(0, 1) of N calls one after the other (N <= 8).
// A few draws at the start of an acquisition find the step tables out of the
// caches; the vector path reads its tables with loads that do not wait for
// one another, where each scalar draw waits first for its bucket and then
// for its step.
void DrawStandardNoise(double* Z, int N)
{
    uint64_t r[8] = {};
    TFastRandom& rnd = GlobalRandom();
    for (int k = 0; k < N; ++k) r[k] = DrawNoiseBits(rnd, gNoiseCalls);
    // All eight at once (those past N from a zero word, not used).
    double z[8];
    const uint64_t* draws[1] = {r};
    double* rows[1] = {z};
    NoiseVariatesOfDraws(draws, rows, 1, 8);
    for (int k = 0; k < N; ++k) Z[k] = 0.0 + 1.0 * z[k];
}
} // namespace

int DrawDemoPatternSlip(double f)
{
    while (f > 250e6) f /= 2;
    if (f > 125e6) f /= 2;
    if (f < 105e6) return 0;
    const double p = std::min(1.0, (f - 105e6) / 9e6);
    return RandomUniform() < p ? 1 : 0;
}

// ---- TGSS -------------------------------------------------------------------------

TGSS::TGSS(TGssParameterSource* Source)
    : FSource(nullptr)
{
    SetParameterSource(Source);
}

TGSS::~TGSS() = default;

void TGSS::SetParameterSource(TGssParameterSource* Source)
{
    if (Source) {
        FSource = Source;
    } else {
        if (!FOwnSource) FOwnSource = std::make_unique<TGssPlainSource>();
        FSource = FOwnSource.get();
    }
    FSettingsValid = false;
    FChannelMapMark = 0;
    FTriggerSourceSeen = -1;
    FTriggerBasicStyle = -1;
    MarkAllChanged();
}

void TGSS::MarkAllChanged()
{
    for (int c = 0; c < kChannels; ++c) FChangeFlags.ParamsOfChs[c] = true;
    FSettingsValid = false;
}

void TGSS::ChannelParameterChanged(int Ch)
{
    if (Ch < 0 || Ch >= kChannels) return;
    FChangeFlags.ParamsOfChs[Ch] = true;
    FSettingsValid = false;
}

void TGSS::GeneratorParameterChanged(int Gen)
{
    for (int c = 0; c < kChannels; ++c)
        if (FGenerators[c] == Gen) FChangeFlags.ParamsOfChs[c] = true;
    FSettingsValid = false;
}

double TGSS::GetGssCableDelay(int Ch) const
{
    const TGssChannelSettings& c = FSettings.Ch[Ch];
    return c.CablePhaseMode ? c.CablePhaseDeg / 360 * FPeriods[Ch] : c.CableLengthS;
}

void TGSS::RefreshMarkedChannels()
{
    // The channel map is one of the settings the source's mark covers: while
    // the mark stays where it was when the map was last read and found to be
    // the channels' own, and no channel is marked, nothing is to be done.
    const uint64_t mark = FSource->SettingsMark();
    bool marked = false;
    for (int c = 0; c < kChannels; ++c) marked = marked || FChangeFlags.ParamsOfChs[c];
    if (!marked && mark != 0 && mark == FChannelMapMark) return;
    int gens[kChannels], outs[kChannels];
    FSource->ReadChannelMap(gens, outs);
    bool any = false;
    for (int c = 0; c < kChannels; ++c) {
        if (gens[c] != FGenerators[c] || outs[c] != FOutputs[c]) FChangeFlags.ParamsOfChs[c] = true;
        any = any || FChangeFlags.ParamsOfChs[c];
    }
    if (any) {
        if (!FSettingsValid) ReadSettingsFromSource();
        for (int c = 0; c < kChannels; ++c) {
            FSettings.Ch[c].Generator = gens[c];
            FSettings.Ch[c].Output = outs[c];
        }
        for (int c = 0; c < kChannels; ++c)
            if (FChangeFlags.ParamsOfChs[c]) RefreshChannel(c);
    }
    // A map entry out of range never settles (the channel takes its clamped
    // value and finds it changed at every look), so it is read every time.
    bool settled = true;
    for (int c = 0; c < kChannels; ++c) settled = settled && gens[c] == FGenerators[c] && outs[c] == FOutputs[c];
    FChannelMapMark = settled ? mark : 0;
}

void TGSS::ReadSettingsFromSource()
{
    // The mark is taken first: a change while reading moves it past this one.
    FSettingsMark = FSource->SettingsMark();
    FSource->ReadSettings(FSettings);
    FSettingsValid = true;
}

const TGssSettings& TGSS::CurrentSettings()
{
    const uint64_t mark = FSource->SettingsMark();
    if (!FSettingsValid || mark == 0 || mark != FSettingsMark) ReadSettingsFromSource();
    return FSettings;
}

void TGSS::RefreshChannel(int Ch)
{
    ReadChannelParameters(Ch);
    UpdateSamplePlan(Ch);
}

void TGSS::UpdateSamplePlan(int Ch)
{
    const int out = FOutputs[Ch];
    const double A = FAmpls[Ch];
    double m = 0;
    switch (out) {
    case goPulse:
    case goPRBS: m = A / 2; break;
    case goClock:
    case goClk16:
    case goPattern: m = A / 3; break;
    default: break;
    }
    // The step responses carry the polarity themselves; the clocks have none.
    FNegateShape[Ch] = FInversion[Ch] && !IsClockKind(out) && out != goTDR && out != goTDT;
    FLevelShift[Ch] = FNegateShape[Ch] ? -m : m;
    double offset = FOffsets[Ch];
    if (IsClockKind(out)) offset = 0;
    else if (out == goTDT) offset *= FTdrTdtParams[Ch].TdtGain;
    FOffsetEff[Ch] = offset;

    const double T = FPeriods[Ch];
    const double a = out == goClock ? 1 : out == goClk16 ? 16 : std::max(1, FPRBS_Params[Ch].Length);
    FClockA[Ch] = a;
    FClockAT[Ch] = a * T;
    FClockInvAT[Ch] = FInvPeriods[Ch] / a;
    FClockD[Ch] = 0.05 * T;
    FClockH[Ch] = a * T / 2 / std::min(a, 30.0);
}

void TGSS::ReadChannelParameters(int Ch)
{
    FChangeFlags.ParamsOfChs[Ch] = false;
    const int g = std::clamp(FSettings.Ch[Ch].Generator, 0, kGenOff);
    const int out = std::clamp(FSettings.Ch[Ch].Output, 0, int(goPusto));
    FGenerators[Ch] = g;
    FOutputs[Ch] = out;
    double freq;
    if (g == kGenOff) {
        FAmpls[Ch] = FOffsets[Ch] = FNoisesV[Ch] = 0;
        FJitters[Ch] = 0;
        freq = 0;
        FInversion[Ch] = false;
        FPhases.DeltaPhs_Per[Ch] = 0;
    } else {
        const TGssGeneratorSettings& G = FSettings.Gen[g];
        freq = G.Frequency;
        double fixed = -1;
        switch (out) {
        case goClock: fixed = 0.4; break;
        case goClk16: fixed = 0.45; break;
        case goPattern: fixed = 0.45; break;
        case goTDR: fixed = 0.45; break;
        case goTDT: fixed = 0.35; break;
        default: break;
        }
        if (fixed >= 0) {
            FAmpls[Ch] = fixed;
            FOffsets[Ch] = 0;
            if (std::fabs(G.Amplitude[Ch] - fixed) > 1e-9) FSource->WriteFixedAmplitude(g, Ch, fixed);
        } else {
            FAmpls[Ch] = G.Amplitude[Ch];
            FOffsets[Ch] = G.Offset[Ch];
        }
        FNoisesV[Ch] = G.Noise[Ch];
        FJitters[Ch] = G.Jitter;
        if (Ch == 2) FLJ_PhaseDphaseRad[0] = G.LJ_Phase * kPi / 180;
        if (Ch == 3) FLJ_PhaseDphaseRad[1] = G.LJ_dPhase * kPi / 180;
        FInversion[Ch] = FSettings.Ch[Ch].Negative;
        FPhases.DeltaPhs_Per[Ch] = G.DeltaPhase / 360;
    }
    if (freq == 0) freq = kZeroFrequency;
    if (freq != FFreqs[Ch]) {
        FChangeFlags.ChannelsFreq[Ch] = true;
        FFreqs[Ch] = freq;
    }
    FPeriods[Ch] = 1 / freq;
    FInvPeriods[Ch] = freq;
    FOmega[Ch] = kTwoPi / FPeriods[Ch];
    FChangeFlags.RelationsPRBS = true;
    FChangeFlags.ChannelsCurve[Ch] = true;
    if (g == kGenOff) return;

    const TGssGeneratorSettings& G = FSettings.Gen[g];
    FPulsesParams[Ch] = BuildGssPulseShape(G.PulseWidth, G.PulseRiseT, G.PulseFallT, G.PosOvershot, G.NegOvershot,
                                           G.Droop, G.IsiLevel);
    if (out == goTDR || out == goTDT) BuildGssTdrRecord(FTdrTdtParams[Ch], G.TDRCircuit, G.TDTCircuit, G.TDROvershot, G.TDRSkol);
    if (out == goPRBS || out == goClock || out == goClk16 || out == goPattern || out == goPulse) {
        TGssSerialParams p;
        p.TestPatt = std::clamp(G.TestPatt, 0, int(tpCount) - 1);
        p.Mode = G.PrbsMode;
        p.DcdUI = G.DutyCycleDist / 100;
        p.PjS = G.PeriodJitter * FPeriods[Ch] / 200;
        p.IsijUI = G.InterSymbIJ / 200;
        p.SrjUI = G.SubRateJit / 100;
        p.SubRateDiv = G.SubRateDiv;
        const int relation = FPRBS_Params[Ch].Relation;
        BuildGssSerialRecord(FPRBS_Params[Ch], p, FPulsesParams[Ch], FPeriods[Ch]);
        FPRBS_Params[Ch].Relation = relation;
    }
}

void TGSS::ApplyRelationsPRBS()
{
    const int tc = FTriggerChannelOrNone;
    for (int c = 0; c < kChannels; ++c) {
        int rel = 0;
        if (FOutputs[c] == goPRBS && tc != kNoTriggerChannel && FGenerators[c] != kGenOff &&
            FGenerators[c] == FGenerators[tc]) {
            const int to = FOutputs[tc];
            if (!FTrigger.ClockRecoveryStyle) {
                if (to == goSinewave || to == goPulse || to == goClock || to == goClk16) rel = 1;
                else if (to == goPattern) rel = 2;
            } else if (to == goPRBS) {
                rel = 1;
            }
        }
        FPRBS_Params[c].Relation = rel;
    }
    FChangeFlags.RelationsPRBS = false;
}

TGSS::TSampleBlock& TGSS::Block()
{
    if (!FBlock) FBlock = std::make_unique<TSampleBlock>();
    return *FBlock;
}

[[gnu::always_inline]] inline void TGSS::DrawSerialSample(int Ch, int k, TFastRandom& rnd)
{
    TSampleBlock& b = *FBlock;
    TGssSerialRecord& R = FPRBS_Params[Ch];
    const int L = std::max(1, R.Length);
    if (R.PjS != 0) b.PeriodJitter[Ch][k] = rnd.Uniform();
    if (R.Relation != 2) {
        double shift;
        if (FPattern.Lock) {
            int64_t& phase = FPattern.Phase;
            phase += int64_t(rnd.Int(3)) * FPattern.EventsPatternLength;
            // Whole patterns off until the phase is at most L.
            if (phase > L) phase -= L * ((phase - 1) / L);
            // The slip draws from the process-wide source: hand it the state.
            GlobalRandom() = rnd;
            shift = double(phase + DrawDemoPatternSlip(FFreqs[Ch]));
            rnd = GlobalRandom();
        } else if (R.Relation == 1) {
            shift = rnd.Int(L);
        } else {
            shift = GssFirstRisingBitFrom(R, rnd.Int(L));
        }
        b.PatternShift[Ch][k] = shift;
    }
    if (R.Mode != pmPAM4 && R.SubRateActive) {
        R.SubRatePhase =
            int((int64_t(R.SubRatePhase) + int64_t(rnd.Int(3)) * FPattern.TriggerPatternLength) % R.SubRateDiv);
        b.SubRatePhase[Ch][k] = R.SubRatePhase;
    }
}

// The sample moments of a block, channel after channel (kRoundBlock apart)
// in Time: moment k of channel c is T[c] after k additions of Step, and T[c]
// is left N steps on. The sums are a chain of additions each; the chains of
// all channels run side by side (those of channels not sampled are not
// used), and where they run in the loop of the random draws the draws hide
// their latency.
struct TTimeChains {
    double* Time;
    double T[kChannels];
    double Step;
};

namespace {
constexpr int kRoundBlock = 256;
[[gnu::always_inline]] inline void AdvanceTimes(double* Time, double* T, double Step, int k)
{
    for (int c = 0; c < kChannels; ++c) {
        Time[c * kRoundBlock + k] = T[c];
        T[c] += Step;
    }
}

// The raw output words of a block whose draws come in a fixed round: at each
// moment k one word for each of Dest[0..S-1] in turn. Noise marks the
// destinations that take noise draws, every 9,973rd of which takes the word
// after its own. A block without such a skip takes the generator's plain
// sequence, with nothing but the generator's steps in the loop (and the
// sample moments where Times are given).
template <int S, bool WithTimes>
void DrawRounds(uint64_t* const* Dest, const bool* Noise, int NoiseCount, int N, TFastRandom& Rnd, int& Calls,
                TTimeChains* Times)
{
    TFastRandom rnd = Rnd;
    uint64_t* d[S];
    for (int s = 0; s < S; ++s) d[s] = Dest[s];
    double t[kChannels] = {};
    double* time = nullptr;
    const double step = WithTimes ? Times->Step : 0;
    if constexpr (WithTimes) {
        time = Times->Time;
        for (int c = 0; c < kChannels; ++c) t[c] = Times->T[c];
    }
    if (Calls + N * NoiseCount <= kNoiseCallsBeforeSkip) {
        for (int k = 0; k < N; ++k) {
            for (int s = 0; s < S; ++s) d[s][k] = rnd.Next64();
            if constexpr (WithTimes) AdvanceTimes(time, t, step, k);
        }
        Calls += N * NoiseCount;
    } else {
        int calls = Calls;
        for (int k = 0; k < N; ++k) {
            for (int s = 0; s < S; ++s) d[s][k] = Noise[s] ? DrawNoiseBits(rnd, calls) : rnd.Next64();
            if constexpr (WithTimes) AdvanceTimes(time, t, step, k);
        }
        Calls = calls;
    }
    if constexpr (WithTimes)
        for (int c = 0; c < kChannels; ++c) Times->T[c] = t[c];
    Rnd = rnd;
}

template <bool WithTimes>
void DrawRounds(int S, uint64_t* const* Dest, const bool* Noise, int NoiseCount, int N, TFastRandom& Rnd, int& Calls,
                TTimeChains* Times)
{
    switch (S) {
    case 1: DrawRounds<1, WithTimes>(Dest, Noise, NoiseCount, N, Rnd, Calls, Times); break;
    case 2: DrawRounds<2, WithTimes>(Dest, Noise, NoiseCount, N, Rnd, Calls, Times); break;
    case 3: DrawRounds<3, WithTimes>(Dest, Noise, NoiseCount, N, Rnd, Calls, Times); break;
    case 4: DrawRounds<4, WithTimes>(Dest, Noise, NoiseCount, N, Rnd, Calls, Times); break;
    case 5: DrawRounds<5, WithTimes>(Dest, Noise, NoiseCount, N, Rnd, Calls, Times); break;
    case 6: DrawRounds<6, WithTimes>(Dest, Noise, NoiseCount, N, Rnd, Calls, Times); break;
    case 7: DrawRounds<7, WithTimes>(Dest, Noise, NoiseCount, N, Rnd, Calls, Times); break;
    default: DrawRounds<8, WithTimes>(Dest, Noise, NoiseCount, N, Rnd, Calls, Times); break;
    }
}

void DrawRounds(int S, uint64_t* const* Dest, const bool* Noise, int NoiseCount, int N, TFastRandom& Rnd, int& Calls,
                TTimeChains* Times)
{
    if (S == 0) {
        // Nothing drawn: the moments on their own.
        if (Times)
            for (int k = 0; k < N; ++k) AdvanceTimes(Times->Time, Times->T, Times->Step, k);
        return;
    }
    if (Times) DrawRounds<true>(S, Dest, Noise, NoiseCount, N, Rnd, Calls, Times);
    else DrawRounds<false>(S, Dest, Noise, NoiseCount, N, Rnd, Calls, Times);
}

} // namespace

namespace {
// The pattern starts of the draws R[0..N-1] of a pattern of L bits (at most
// 64), eight at a time: the drawn bit TFastRandom::IntOf(R[k], L), or with
// Next (L entries) given the entry of the drawn bit, taken from registers.
constexpr int kMostRegisterStarts = 64;
KESTRA_TARGET_AVX512 void PatternStartsAvx512(const uint64_t* R, int L, const int* Next, int N, double* Shift)
{
    alignas(64) int32_t next[kMostRegisterStarts] = {};
    if (Next)
        for (int i = 0; i < L; ++i) next[i] = Next[i];
    const __m512i next0 = _mm512_load_si512(next), next1 = _mm512_load_si512(next + 16),
                  next2 = _mm512_load_si512(next + 32), next3 = _mm512_load_si512(next + 48);
    const __m512i length = _mm512_set1_epi64(L), upper = _mm512_set1_epi64(32);
    // Each drawn bit lies in the lower half of its 64-bit lane, the upper half 0.
    constexpr __mmask16 kLower = 0x5555;
    int k = 0;
    for (; k + 8 <= N; k += 8) {
        // (The masked forms with every lane set spare the compiler's warning
        // about the plain forms' undefined source.)
        const __m512i words = _mm512_loadu_si512(R + k);
        const __m512i high = _mm512_mask_srli_epi64(words, 0xFF, words, 32);
        const __m512i product = _mm512_maskz_mul_epu32(0xFF, high, length);
        __m512i start = _mm512_mask_srli_epi64(product, 0xFF, product, 32);
        if (Next) {
            const __m512i low = _mm512_maskz_permutex2var_epi32(kLower, next0, start, next1);
            if (L > 32) {
                const __mmask16 above = _mm512_test_epi32_mask(start, upper);
                start = _mm512_mask_blend_epi32(above, low, _mm512_maskz_permutex2var_epi32(kLower, next2, start, next3));
            } else {
                start = low;
            }
        }
        _mm512_storeu_pd(Shift + k, _mm512_maskz_cvtepi32_pd(0xFF, _mm512_maskz_cvtepi64_epi32(0xFF, start)));
    }
    for (; k < N; ++k) {
        const int drawn = TFastRandom::IntOf(R[k], L);
        Shift[k] = Next ? Next[drawn] : drawn;
    }
}

// The pattern starts of draws R, eight at a time: a form for AVX-512 only
// (null: one by one).
constexpr platform::TVectorForms<void (*)(const uint64_t*, int, const int*, int, double*)> kPatternStarts =
    KESTRA_VECTOR_FORMS(nullptr, nullptr, PatternStartsAvx512);
} // namespace

void TGSS::DrawBlock(const int* List, int Count, int N, TTimeChains* Times)
{
    static_assert(kSampleBlock == kRoundBlock);
    TSampleBlock& b = *FBlock;
    // The random source and the noise call count are copied into locals for
    // the block, so that they stay in registers, and handed back at its end.
    TFastRandom rnd = GlobalRandom();
    int calls = gNoiseCalls;
    // What each listed channel draws, held in locals: the stores below could
    // otherwise alias the settings and force them to be read again.
    int serial[kChannels], noisy[kChannels], noisyList[kChannels];
    int nNoisy = 0;
    for (int i = 0; i < Count; ++i) {
        const int c = List[i];
        const bool on = FGenerators[c] != kGenOff;
        serial[i] = on && FOutputs[c] == goPRBS ? c : -1;
        noisy[i] = on && FNoisesV[c] != 0 ? c : -1;
        if (noisy[i] >= 0) noisyList[nNoisy++] = c;
    }
    // Serial channels that draw only their pattern start (no period jitter,
    // no locked pattern, no sub-rate phase) draw in a fixed round with the
    // noise; the words become pattern starts and variates afterwards.
    bool plain = true;
    for (int i = 0; i < Count; ++i) {
        if (serial[i] < 0) continue;
        const TGssSerialRecord& R = FPRBS_Params[serial[i]];
        plain = plain && R.Length >= 1 && R.PjS == 0 && !FPattern.Lock && !(R.Mode != pmPAM4 && R.SubRateActive);
    }
    if (plain) {
        uint64_t* dest[2 * kChannels] = {};
        bool noise[2 * kChannels] = {};
        int slots = 0;
        for (int i = 0; i < Count; ++i) {
            if (serial[i] >= 0 && FPRBS_Params[serial[i]].Relation != 2) {
                noise[slots] = false;
                dest[slots++] = b.ShiftDraw[serial[i]];
            }
            if (noisy[i] >= 0) {
                noise[slots] = true;
                dest[slots++] = b.NoiseDraw[noisy[i]];
            }
        }
        DrawRounds(slots, dest, noise, nNoisy, N, rnd, calls, Times);
        const auto patternStarts = kPatternStarts.Form();
        // The pattern start: the drawn bit, or for a pattern that starts on a
        // rising bit the first rising bit at or after it (the drawn bit lies
        // within the pattern), 0 for a pattern without one.
        for (int i = 0; i < Count; ++i) {
            if (serial[i] < 0) continue;
            const TGssSerialRecord& R = FPRBS_Params[serial[i]];
            if (R.Relation == 2) continue;
            const int length = std::max(1, R.Length);
            const uint64_t* r = b.ShiftDraw[serial[i]];
            double* shift = b.PatternShift[serial[i]];
            auto drawn = [&](int k) { return TFastRandom::IntOf(r[k], length); };
            const bool rising = R.Relation != 1 && !R.RisingBits.empty();
            if (patternStarts && length <= kMostRegisterStarts && (R.Relation == 1 || rising)) {
                patternStarts(r, length, rising ? R.NextRising.data() : nullptr, N, shift);
            } else if (R.Relation == 1) {
                for (int k = 0; k < N; ++k) shift[k] = drawn(k);
            } else if (R.RisingBits.empty()) {
                std::fill_n(shift, N, 0.0);
            } else {
                const int* next = R.NextRising.data();
                for (int k = 0; k < N; ++k) shift[k] = next[drawn(k)];
            }
        }
    } else {
        for (int k = 0; k < N; ++k) {
            for (int i = 0; i < Count; ++i) {
                if (serial[i] >= 0) DrawSerialSample(serial[i], k, rnd);
                if (noisy[i] >= 0) b.NoiseDraw[noisy[i]][k] = DrawNoiseBits(rnd, calls);
            }
        }
        if (Times) DrawRounds(0, nullptr, nullptr, 0, N, rnd, calls, Times);
    }
    GlobalRandom() = rnd;
    gNoiseCalls = calls;
    // Then the noise words become standard variates.
    const uint64_t* draws[kChannels];
    double* variates[kChannels];
    for (int j = 0; j < nNoisy; ++j) {
        draws[j] = b.NoiseDraw[noisyList[j]];
        variates[j] = b.Noise[noisyList[j]];
    }
    NoiseVariatesOfDraws(draws, variates, nNoisy, N);
}

void TGSS::ShapeSerialBlock(int Ch, bool WithAll, int N, const double* t, double* s, int* Symbol, double* Fraction)
{
    static constexpr platform::TVectorForms<void (TGSS::*)(int, bool, int, const double*, double*, int*, double*)>
        kForms = KESTRA_VECTOR_FORMS(&TGSS::ShapeSerialBlockPlain, &TGSS::ShapeSerialBlockAvx2,
                                     &TGSS::ShapeSerialBlockAvx512);
    (this->*kForms.Form())(Ch, WithAll, N, t, s, Symbol, Fraction);
}

// The body compiled for each level (without FMA, so that the values stay the same).
void TGSS::ShapeSerialBlockPlain(int Ch, bool WithAll, int N, const double* t, double* s, int* Symbol,
                                 double* Fraction)
{
    ShapeSerialBlockBody(Ch, WithAll, N, t, s, Symbol, Fraction);
}

KESTRA_TARGET_AVX2 void TGSS::ShapeSerialBlockAvx2(int Ch, bool WithAll, int N, const double* t, double* s,
                                                   int* Symbol, double* Fraction)
{
    ShapeSerialBlockBody(Ch, WithAll, N, t, s, Symbol, Fraction);
}

KESTRA_TARGET_AVX512 void TGSS::ShapeSerialBlockAvx512(int Ch, bool WithAll, int N, const double* t, double* s,
                                                       int* Symbol, double* Fraction)
{
    ShapeSerialBlockBody(Ch, WithAll, N, t, s, Symbol, Fraction);
}

void TGSS::ShapeSerialBlockBody(int Ch, bool WithAll, int N, const double* t, double* s, int* Symbol,
                                double* Fraction)
{
    const TSampleBlock& b = *FBlock;
    const TGssSerialRecord& R = FPRBS_Params[Ch];
    const TGssPulseShape& shape = FPulsesParams[Ch];
    const double T = FPeriods[Ch];
    const int L = std::max(1, R.Length);
    const double patternT = L * T, invPatternT = FInvPeriods[Ch] / L, invT = FInvPeriods[Ch];
    const bool jitter = WithAll && R.PjS != 0;
    const bool shifted = WithAll && R.Relation != 2;
    double x[kSampleBlock];
    const double pj = R.PjS;
    for (int k = 0; k < N; ++k) {
        double ts = t[k];
        if (jitter) ts += FastSin(kTwoPi * b.PeriodJitter[Ch][k]) * pj;
        if (shifted) ts += T * b.PatternShift[Ch][k];
        x[k] = ts;
    }
    if (FloorModRealInvSelectFits(x, N, invPatternT)) {
        for (int k = 0; k < N; ++k) x[k] = FloorModRealInvSelect(x[k], patternT, invPatternT) * invT;
    } else {
        for (int k = 0; k < N; ++k) x[k] = FloorModRealInv(x[k], patternT, invPatternT) * invT;
    }
    if (R.Mode == pmPAM4) {
        const TGssGeneratorSettings& G = FSettings.Gen[FGenerators[Ch]];
        GssPam4Values(R, shape, T, x, N, G.Pam4Level1, G.Pam4Level2, G.Distorsion, s, Symbol, Fraction);
        return;
    }
    GssNrzRzValues(R, shape, T, x, WithAll && R.SubRateActive ? b.SubRatePhase[Ch] : nullptr, N, s);
}

namespace {
// What the pulse output of a channel makes of a block, in PulseBlockAvx512.
struct TPulseBlockPlan {
    const double* Time;   // the block's sample moments
    double Delay;         // the channel's delay, taken off every moment
    double T, InvT;       // the period and its inverse
    double P4, P5, P6, P7, P8, P9, P11, P12;  // the segment ends and levels of the pulse shape
    bool Negate;          // the shape negated
    double Base, A;       // the level the shape sits on and its amplitude
    const double* Noise;  // standard variates of the noise, with its deviation NoiseV
    double NoiseV;
};

KESTRA_TARGET_AVX512 inline __m512d AbsAvx512(__m512d x)
{
    return _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(x), _mm512_set1_epi64(0x7FFFFFFFFFFFFFFF)));
}

// The pulse output's values of a block into Out[0..N-1], as the general
// path of TGSS::ShapeBlock makes them (its modulo, segment choice, raised
// cosine blend and level, operation for operation), in eights whose last is
// masked: four passes over the block instead of nine, and no scalar tails.
// The cosines are taken only for the moving blends, packed side by side.
KESTRA_TARGET_AVX512 void PulseBlockAvx512(const TPulseBlockPlan& Plan, int N, double* Out)
{
    constexpr int kBlock = 256;
    alignas(64) double t[kBlock], ys[kBlock], ye[kBlock];
    // Eight spare places: each eight stores all its lanes.
    alignas(64) double packed[kBlock + 8];
    __mmask8 moves[kBlock / 8];
    auto lanesAt = [N](int k) { return N - k >= 8 ? __mmask8(0xFF) : __mmask8((1u << (N - k)) - 1); };

    // The moments, and whether the modulo without a branch gives the
    // branchy one's values (as FloorModRealInvSelectFits finds).
    const __m512d delay = _mm512_set1_pd(Plan.Delay);
    const __m512i magnitude = _mm512_set1_epi64(0x7FFFFFFFFFFFFFFF), infinity = _mm512_set1_epi64(0x7FF0000000000000);
    __m512i most = _mm512_setzero_si512();
    for (int k = 0; k < N; k += 8) {
        const __mmask8 lanes = lanesAt(k);
        const __m512d x = _mm512_sub_pd(_mm512_maskz_loadu_pd(lanes, Plan.Time + k), delay);
        _mm512_store_pd(t + k, x);
        __m512i bits = _mm512_and_si512(_mm512_castpd_si512(x), magnitude);
        bits = _mm512_maskz_mov_epi64(_mm512_cmple_epi64_mask(bits, infinity), bits);
        most = _mm512_mask_max_epi64(most, lanes, most, bits);
    }
    alignas(64) int64_t mostOf[8];
    _mm512_store_si512(mostOf, most);
    int64_t mostBits = 0;
    for (const int64_t bits : mostOf) mostBits = std::max(mostBits, bits);
    double largest;
    std::memcpy(&largest, &mostBits, sizeof largest);
    const bool select = largest * Plan.InvT < 0x1p51;

    const __m512d T = _mm512_set1_pd(Plan.T), invT = _mm512_set1_pd(Plan.InvT);
    const __m512d p4 = _mm512_set1_pd(Plan.P4), p5 = _mm512_set1_pd(Plan.P5), p6 = _mm512_set1_pd(Plan.P6),
                  p7 = _mm512_set1_pd(Plan.P7), p8 = _mm512_set1_pd(Plan.P8), p9 = _mm512_set1_pd(Plan.P9),
                  p11 = _mm512_set1_pd(Plan.P11), p12 = _mm512_set1_pd(Plan.P12);
    const __m512d zero = _mm512_setzero_pd(), unit = _mm512_set1_pd(1.0), pi = _mm512_set1_pd(kPi);
    const __m512d shift = _mm512_set1_pd(trig::kRoundingShift), flat = _mm512_set1_pd(0.001);
    const __m512i signBits = _mm512_set1_epi64(int64_t(0x8000000000000000ull));
    // The segments before the last, from the last to the first: a moment
    // before End lies in the segment that blends from Ys at Xs to Ye at Xe
    // unless it lies in one before.
    struct TSegment {
        __m512d End, Ys, Ye, Xs, Xe;
    };
    const TSegment segments[4] = {
        {p7, p11, p12, p6, p7}, {p6, unit, p11, p5, p6}, {p5, p9, unit, p4, p5}, {p4, zero, p9, zero, p4}};
    int m = 0;
    for (int k = 0; k < N; k += 8) {
        const __m512d x = _mm512_load_pd(t + k);
        const __mmask8 positive = _mm512_cmp_pd_mask(x, zero, _CMP_GE_OQ);
        __m512d c;
        if (select) {
            // FloorModRealInvSelect.
            const __m512d y = _mm512_mul_pd(AbsAvx512(x), invT);
            const __m512d r = _mm512_sub_pd(_mm512_add_pd(y, shift), shift);
            const __m512d f = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(r, y, _CMP_GT_OQ), r, _mm512_sub_pd(r, unit));
            const __m512d up = _mm512_sub_pd(x, _mm512_mul_pd(T, f));
            const __m512d down = _mm512_add_pd(x, _mm512_mul_pd(T, _mm512_add_pd(f, unit)));
            c = _mm512_mask_blend_pd(positive, down, up);
        } else {
            // FloorModRealInv. (The masked forms with every lane set spare
            // the compiler's warning about the plain forms' undefined source.)
            constexpr int kTrunc = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
            const __m512d q = _mm512_mul_pd(x, invT);
            const __m512d up = _mm512_sub_pd(x, _mm512_mul_pd(T, _mm512_mask_roundscale_pd(q, 0xFF, q, kTrunc)));
            const __m512d negX = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(x), signBits));
            const __m512d negQ = _mm512_mul_pd(negX, invT);
            const __m512d whole = _mm512_add_pd(_mm512_mask_roundscale_pd(negQ, 0xFF, negQ, kTrunc), unit);
            const __m512d down = _mm512_add_pd(x, _mm512_mul_pd(T, whole));
            c = _mm512_mask_blend_pd(positive, down, up);
        }
        // The first segment of the period that holds c, tried from the last to the first.
        __m512d ys0 = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(c, p8, _CMP_LT_OQ), p12), ye0 = zero, xs0 = p7, xe0 = p8;
        for (const TSegment& g : segments) {
            const __mmask8 in = _mm512_cmp_pd_mask(c, g.End, _CMP_LT_OQ);
            ys0 = _mm512_mask_mov_pd(ys0, in, g.Ys), ye0 = _mm512_mask_mov_pd(ye0, in, g.Ye);
            xs0 = _mm512_mask_mov_pd(xs0, in, g.Xs), xe0 = _mm512_mask_mov_pd(xe0, in, g.Xe);
        }
        // RaisedCosineBlendMoves and RaisedCosineBlendArgument.
        const __mmask8 still = _mm512_cmp_pd_mask(AbsAvx512(_mm512_sub_pd(ys0, ye0)), flat, _CMP_LT_OQ) |
                               _mm512_cmp_pd_mask(xe0, xs0, _CMP_EQ_OQ);
        const __mmask8 move = __mmask8(~still) & lanesAt(k);
        const __m512d w = _mm512_sub_pd(xe0, xs0);
        const __m512d safeW = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(w, zero, _CMP_NEQ_UQ), unit, w);
        const __m512d arg = _mm512_div_pd(_mm512_mul_pd(pi, _mm512_sub_pd(c, xs0)), safeW);
        _mm512_storeu_pd(packed + m, _mm512_maskz_compress_pd(move, arg));
        m += __builtin_popcount(move);
        moves[k / 8] = move;
        _mm512_store_pd(ys + k, ys0);
        _mm512_store_pd(ye + k, ye0);
    }
    for (int j = 0; j < m; j += 8) _mm512_store_pd(packed + j, FastCosAvx512(_mm512_load_pd(packed + j)));

    // RaisedCosineBlendOf, the sign, the level and the noise.
    const __m512d half = _mm512_set1_pd(0.5), base = _mm512_set1_pd(Plan.Base), A = _mm512_set1_pd(Plan.A);
    const __m512d noiseV = _mm512_set1_pd(Plan.NoiseV);
    const bool noisy = Plan.NoiseV != 0;
    m = 0;
    for (int k = 0; k < N; k += 8) {
        const __mmask8 lanes = lanesAt(k), move = moves[k / 8];
        const __m512d cosine = _mm512_maskz_expand_pd(move, _mm512_loadu_pd(packed + m));
        m += __builtin_popcount(move);
        const __m512d ys0 = _mm512_load_pd(ys + k), ye0 = _mm512_load_pd(ye + k);
        const __m512d diff = _mm512_sub_pd(ys0, ye0);
        const __m512d blend = _mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(cosine, diff), half),
                                            _mm512_mul_pd(_mm512_add_pd(ys0, ye0), half));
        const __mmask8 flatBlend = _mm512_cmp_pd_mask(AbsAvx512(diff), flat, _CMP_LT_OQ);
        const __m512d flatOrStep = _mm512_mask_blend_pd(flatBlend, ye0, ys0);
        __m512d s = _mm512_mask_blend_pd(move, flatOrStep, blend);
        if (Plan.Negate) s = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(s), signBits));
        __m512d v = _mm512_add_pd(base, _mm512_mul_pd(A, s));
        const __m512d z = noisy ? _mm512_maskz_loadu_pd(lanes, Plan.Noise + k) : zero;
        v = _mm512_add_pd(v, noisy ? _mm512_add_pd(zero, _mm512_mul_pd(noiseV, z)) : zero);
        _mm512_mask_storeu_pd(Out + k, lanes, v);
    }
}

// What the sine output of a channel makes of a block, in SineBlockAvx512.
struct TSineBlockPlan {
    const double* Time;  // the block's sample moments
    double Delay;        // the channel's delay, taken off every moment
    double Omega;        // the angular frequency
    bool Negate;         // the shape negated
    double Base, A;      // the level the shape sits on and its amplitude
    const double* Noise;  // standard variates of the noise, with its deviation NoiseV
    double NoiseV;
};

// The sine output's values of a block into Out[0..N-1], as the general path
// of TGSS::ShapeBlock makes them (FastSin operation for operation, then the
// sign, level and noise), in eights whose last is masked.
KESTRA_TARGET_AVX512 void SineBlockAvx512(const TSineBlockPlan& Plan, int N, double* Out)
{
    const __m512d delay = _mm512_set1_pd(Plan.Delay), omega = _mm512_set1_pd(Plan.Omega);
    const __m512d half = _mm512_set1_pd(0.5), zero = _mm512_setzero_pd();
    const __m512d base = _mm512_set1_pd(Plan.Base), A = _mm512_set1_pd(Plan.A), noiseV = _mm512_set1_pd(Plan.NoiseV);
    const __m512i signBits = _mm512_set1_epi64(int64_t(0x8000000000000000ull));
    const bool noisy = Plan.NoiseV != 0;
    for (int k = 0; k < N; k += 8) {
        const __mmask8 lanes = N - k >= 8 ? __mmask8(0xFF) : __mmask8((1u << (N - k)) - 1);
        const __m512d x = _mm512_mul_pd(omega, _mm512_sub_pd(_mm512_maskz_loadu_pd(lanes, Plan.Time + k), delay));
        __m512d s = _mm512_mul_pd(half, FastSinAvx512(x));
        if (Plan.Negate) s = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(s), signBits));
        __m512d v = _mm512_add_pd(base, _mm512_mul_pd(A, s));
        const __m512d n = noisy ? _mm512_maskz_loadu_pd(lanes, Plan.Noise + k) : zero;
        v = _mm512_add_pd(v, noisy ? _mm512_add_pd(zero, _mm512_mul_pd(noiseV, n)) : zero);
        _mm512_mask_storeu_pd(Out + k, lanes, v);
    }
}
} // namespace

bool TGSS::ShapeWholeBlock(int Ch, int N, double* Out)
{
    static constexpr platform::TVectorForms<bool (TGSS::*)(int, int, double*)> kForms = KESTRA_VECTOR_FORMS(
        &TGSS::ShapeWholeBlockPlain, &TGSS::ShapeWholeBlockPlain, &TGSS::ShapeWholeBlockAvx512);
    return (this->*kForms.Form())(Ch, N, Out);
}

bool TGSS::ShapeWholeBlockPlain(int, int, double*) { return false; }

bool TGSS::ShapeWholeBlockAvx512(int Ch, int N, double* Out)
{
    // Sines and pulses of a channel that is on, with all delays, noise and jitter.
    const int out = FOutputs[Ch];
    if ((out != goPulse && out != goSinewave) || FGenerators[Ch] == kGenOff) return false;
    const TSampleBlock& b = *FBlock;
    const double delay = FPhases.Sum_d_Time_s[Ch], base = FOffsetEff[Ch] - FLevelShift[Ch];
    if (out == goSinewave) {
        const TSineBlockPlan plan{b.Time[Ch], delay, FOmega[Ch], FNegateShape[Ch],
                                  base, FAmpls[Ch], b.Noise[Ch], FNoisesV[Ch]};
        SineBlockAvx512(plan, N, Out);
    } else {
        const double* P = FPulsesParams[Ch].P;
        const TPulseBlockPlan plan{b.Time[Ch], delay, FPeriods[Ch], FInvPeriods[Ch], P[4], P[5], P[6], P[7], P[8],
                                   P[9], P[11], P[12], FNegateShape[Ch], base, FAmpls[Ch], b.Noise[Ch], FNoisesV[Ch]};
        PulseBlockAvx512(plan, N, Out);
    }
    return true;
}

void TGSS::ShapeBlock(int Ch, bool WithAll, int N, double* __restrict Out)
{
    static constexpr platform::TVectorForms<void (TGSS::*)(int, bool, int, double*)> kForms =
        KESTRA_VECTOR_FORMS(&TGSS::ShapeBlockPlain, &TGSS::ShapeBlockAvx2, &TGSS::ShapeBlockAvx512);
    (this->*kForms.Form())(Ch, WithAll, N, Out);
}

// The body compiled for each level (without FMA, so that the values stay the same).
void TGSS::ShapeBlockPlain(int Ch, bool WithAll, int N, double* __restrict Out) { ShapeBlockBody(Ch, WithAll, N, Out); }

KESTRA_TARGET_AVX2 void TGSS::ShapeBlockAvx2(int Ch, bool WithAll, int N, double* __restrict Out)
{
    ShapeBlockBody(Ch, WithAll, N, Out);
}

KESTRA_TARGET_AVX512 void TGSS::ShapeBlockAvx512(int Ch, bool WithAll, int N, double* __restrict Out)
{
    ShapeBlockBody(Ch, WithAll, N, Out);
}

void TGSS::ShapeBlockBody(int Ch, bool WithAll, int N, double* __restrict Out)
{
    TSampleBlock& b = *FBlock;
    double* __restrict v = Out;
    if (FGenerators[Ch] == kGenOff) {
        std::fill_n(v, N, 0.0);
        return;
    }
    const double delay = FPhases.Sum_d_Time_s[Ch];
    const int out = FOutputs[Ch];
    double t[kSampleBlock], s[kSampleBlock];
    if (WithAll) {
        for (int k = 0; k < N; ++k) t[k] = b.Time[Ch][k] - delay;
    } else {
        std::copy_n(b.Time[Ch], N, t);
    }
    const double T = FPeriods[Ch];
    int symbol[kSampleBlock];
    double fraction[kSampleBlock];
    bool symbols = false;
    switch (out) {
    case goSinewave:
    case goPusto: {
        const double w = FOmega[Ch];
        double phi = 0;
        if (out == goPusto) {
            phi = FLJ_PhaseDphaseRad[0];
            if (Ch == 3) phi += FLJ_PhaseDphaseRad[1];
        }
        if (out == goSinewave) {
            for (int k = 0; k < N; ++k) s[k] = 0.5 * FastSin(w * t[k]);
        } else {
            for (int k = 0; k < N; ++k) s[k] = 0.5 * FastSin(w * t[k] + phi);
        }
        break;
    }
    case goPulse: {
        const double* P = FPulsesParams[Ch].P;
        const double invT = FInvPeriods[Ch];
        // Held in locals, so that the selects below need no load.
        const double p4 = P[4], p5 = P[5], p6 = P[6], p7 = P[7], p8 = P[8], p9 = P[9], p11 = P[11], p12 = P[12];
        double inPeriod[kSampleBlock], ys[kSampleBlock], ye[kSampleBlock], xs[kSampleBlock], xe[kSampleBlock];
        auto pulse = [&](auto mod) {
            for (int k = 0; k < N; ++k) {
                // The first segment of the period that holds c, as a blend from
                // ys at xs to ye at xe (0 past the last): the segments are tried
                // from the last to the first, so that the first one holding c wins.
                const double c = mod(t[k], T, invT);
                double ys0 = c < p8 ? p12 : 0, ye0 = 0, xs0 = p7, xe0 = p8;
                const bool s3 = c < p7;
                ys0 = s3 ? p11 : ys0, ye0 = s3 ? p12 : ye0, xs0 = s3 ? p6 : xs0, xe0 = s3 ? p7 : xe0;
                const bool s2 = c < p6;
                ys0 = s2 ? 1 : ys0, ye0 = s2 ? p11 : ye0, xs0 = s2 ? p5 : xs0, xe0 = s2 ? p6 : xe0;
                const bool s1 = c < p5;
                ys0 = s1 ? p9 : ys0, ye0 = s1 ? 1 : ye0, xs0 = s1 ? p4 : xs0, xe0 = s1 ? p5 : xe0;
                const bool s0 = c < p4;
                ys0 = s0 ? 0 : ys0, ye0 = s0 ? p9 : ye0, xs0 = s0 ? 0 : xs0, xe0 = s0 ? p4 : xe0;
                inPeriod[k] = c, ys[k] = ys0, ye[k] = ye0, xs[k] = xs0, xe[k] = xe0;
            }
        };
        if (FloorModRealInvSelectFits(t, N, invT)) pulse([](double x, double m, double i) { return FloorModRealInvSelect(x, m, i); });
        else pulse([](double x, double m, double i) { return FloorModRealInv(x, m, i); });
        // The flat parts of the period take no cosine.
        RaisedCosineBlends(ys, ye, xs, xe, inPeriod, N, s);
        break;
    }
    case goClock:
    case goClk16:
    case goPattern: {
        const double at = FClockAT[Ch], invAt = FClockInvAT[Ch], d = FClockD[Ch], h = FClockH[Ch];
        if (N <= 0) break;
        double inPeriod[kSampleBlock], arg[kSampleBlock], cv[kSampleBlock];
        int64_t edge[kSampleBlock];
        auto clock = [&](auto mod) {
            for (int k = 0; k < N; ++k) {
                const double c = mod(t[k], at, invAt);
                const bool rise = c < d, high = c < h, fall = c < h + d;
                const double fromHigh = c - h;
                inPeriod[k] = c;
                arg[k] = kPi * (rise ? c : fromHigh) / d;
                edge[k] = rise || (!high && fall) ? -1 : 0;
            }
        };
        if (FloorModRealInvSelectFits(t, N, invAt)) clock([](double x, double m, double i) { return FloorModRealInvSelect(x, m, i); });
        else clock([](double x, double m, double i) { return FloorModRealInv(x, m, i); });
        // Only the edges take a cosine.
        FastCosWhere(arg, edge, N, cv);
        for (int k = 0; k < N; ++k) {
            const double c = inPeriod[k];
            const bool rise = c < d, high = c < h, fall = c < h + d;
            const double up = (1 - cv[k]) / 2, down = (cv[k] + 1) / 2;
            s[k] = rise ? up : high ? 1 : fall ? down : 0;
        }
        break;
    }
    case goPRBS:
        symbols = FPRBS_Params[Ch].Mode == pmPAM4;
        ShapeSerialBlock(Ch, WithAll, N, t, s, symbol, fraction);
        break;
    case goTDR:
        for (int k = 0; k < N; ++k) s[k] = GssTdrValue(FTdrTdtParams[Ch], t[k], FInversion[Ch]);
        break;
    case goTDT:
        for (int k = 0; k < N; ++k) s[k] = GssTdtValue(FTdrTdtParams[Ch], t[k], FInversion[Ch]);
        break;
    default: std::fill_n(s, N, 0.0); break;
    }
    if (FNegateShape[Ch])
        for (int k = 0; k < N; ++k) s[k] = -s[k];

    const double base = FOffsetEff[Ch] - FLevelShift[Ch];
    const double A = FAmpls[Ch];
    const double noiseV = FNoisesV[Ch];
    if (!WithAll || noiseV == 0) {
        for (int k = 0; k < N; ++k) v[k] = base + A * s[k] + 0.0;
        return;
    }
    const double* z = b.Noise[Ch];
    if (symbols) {
        // PAM4: the noise grows with the symbol level and away from the eye centre.
        for (int k = 0; k < N; ++k) {
            double amp = noiseV;
            if (symbol[k] >= 0) amp *= GssIsiFactor(FPulsesParams[Ch], T, symbol[k], fraction[k]);
            v[k] = base + A * s[k] + (0.0 + amp * z[k]);
        }
        return;
    }
    for (int k = 0; k < N; ++k) v[k] = base + A * s[k] + (0.0 + noiseV * z[k]);
}

double TGSS::GetChannelValue(int Ch, bool WithAll, double PriborTime)
{
    if (FChangeFlags.ParamsOfChs[Ch]) RefreshMarkedChannels();
    if (FChangeFlags.RelationsPRBS) ApplyRelationsPRBS();
    if (FGenerators[Ch] == kGenOff) return 0;
    TSampleBlock& b = Block();
    b.Time[Ch][0] = PriborTime;
    if (WithAll) DrawBlock(&Ch, 1, 1, nullptr);
    double v;
    if (!WithAll || !ShapeWholeBlock(Ch, 1, &v)) ShapeBlock(Ch, WithAll, 1, &v);
    return v;
}

void TGSS::SampleChannels(const int* List, int Count, double* Times, double Step, int N, double* Out)
{
    for (int i = 0; i < Count; ++i) {
        if (FChangeFlags.ParamsOfChs[List[i]]) {
            RefreshMarkedChannels();
            break;
        }
    }
    if (FChangeFlags.RelationsPRBS) ApplyRelationsPRBS();
    TSampleBlock& b = Block();
    for (int done = 0; done < N; done += kSampleBlock) {
        const int n = std::min(kSampleBlock, N - done);
        // The times accumulate step by step, as the instrument's sample
        // clock does, while the block's draws are made.
        TTimeChains times{b.Time[0], {}, Step};
        for (int i = 0; i < Count; ++i) times.T[List[i]] = Times[List[i]];
        DrawBlock(List, Count, n, &times);
        for (int i = 0; i < Count; ++i) Times[List[i]] = times.T[List[i]];
        for (int i = 0; i < Count; ++i) {
            double* out = Out + size_t(i) * size_t(N) + size_t(done);
            if (!ShapeWholeBlock(List[i], n, out)) ShapeBlock(List[i], true, n, out);
        }
    }
}

double TGSS::IsiFactor(int Ch, int Level, double TimeUI)
{
    return GssIsiFactor(FPulsesParams[Ch], FPeriods[Ch], Level, TimeUI);
}

double TGSS::OwnTriggerFrequency() const
{
    const int tc = FTriggerChannelOrNone;
    if (tc == kNoTriggerChannel) return kNoTriggerFreqHz;
    double f = FFreqs[tc];
    switch (FOutputs[tc]) {
    case goPRBS:
        if (FTrigger.ClockRecoveryStyle) f /= 2;
        break;
    case goClk16: f /= 16; break;
    case goPattern: f /= std::max(1, FPRBS_Params[tc].Length); break;
    default: break;
    }
    return f;
}

double TGSS::CalcGssTriggerPoint()
{
    const int tc = FTriggerChannelOrNone;
    const double T = FPeriods[tc];
    const int out = FOutputs[tc];
    const double* P = FPulsesParams[tc].P;
    double from, to, q;
    switch (out) {
    case goSinewave: from = -T / 4; to = 0.75 * T; q = T / 3.5; break;
    case goPulse: from = 0; to = P[8]; q = std::min(P[2], P[3]); break;
    case goPRBS: from = 0; to = T * FPRBS_Params[tc].Order; q = std::min(P[2], P[3]); break;
    case goClock:
    case goClk16:
    case goPattern: from = 0; to = 0.55 * T; q = 0.05 * T; break;
    default:
        FPhases.TrigPointBegDelay_s = FPhases.TrigPointEndDelay_s = 0;
        return 0;
    }
    const double step = q / 10;
    const double delta = step / 100;
    const bool rising = FTrigCurrentSlope == 0;
    if (step > 0) {
        double prevT = from - step;
        double prevD = GetChannelValue(tc, false, prevT) - FTriggerLevel;
        const long count = long(std::ceil((to - from) / step)) + 2;
        for (long k = 0; k <= count && k < 10000000; ++k) {
            const double t = from + k * step;
            const double d = GetChannelValue(tc, false, t) - FTriggerLevel;
            const double deriv = (GetChannelValue(tc, false, t + delta) - GetChannelValue(tc, false, t - delta)) / (2 * delta);
            if (std::fabs(d) < 0.001 && (rising ? deriv > 0 : deriv < 0)) {
                FPhases.TrigPointEndDelay_s = 0;
                return t;
            }
            const bool crossed = rising ? (prevD < 0 && d >= 0) : (prevD > 0 && d <= 0);
            if (crossed) {
                FPhases.TrigPointEndDelay_s = 0;
                return prevT + (t - prevT) * (-prevD) / (d - prevD);
            }
            prevT = t;
            prevD = d;
        }
    }
    FPhases.TrigPointBegDelay_s = 0;
    FPhases.TrigPointEndDelay_s = out == goPRBS ? to : T;
    return 0;
}

void TGSS::ReadAllGssHandlers_CalcAllSignalsAndDelays()
{
    // Settings without a change action of their own (the cable delays) are
    // taken afresh for every trigger once any setting changed.
    CurrentSettings();
    RefreshMarkedChannels();

    FSource->ReadTriggerOfSource(FTrigger);
    const int src = FTrigger.HardwareSource;
    const int tc = (src >= 0 && src < kChannels) ? src : kNoTriggerChannel;
    const bool sourceChanged = src != FTriggerSourceSeen;
    bool marks = sourceChanged || FTrigger.Style != FTriggerBasicStyle;
    if (tc != kNoTriggerChannel && FChangeFlags.ChannelsFreq[tc]) marks = true;
    if (marks) {
        for (int c = 0; c < kChannels; ++c) FChangeFlags.ChannelsFreq[c] = true;
        FChangeFlags.RelationsPRBS = true;
    }
    FTriggerSourceSeen = src;
    FTriggerBasicStyle = FTrigger.Style;
    FTriggerChannelOrNone = tc;
    if (tc != kNoTriggerChannel) {
        const double level = FTrigger.Level[tc];
        int slope = FTrigger.Slope[tc];
        if (slope == 2) slope = RandomInt(2);
        if (level != FTriggerLevel || slope != FTrigCurrentSlope || FChangeFlags.ChannelsCurve[tc] || sourceChanged)
            FChangeFlags.TriggerPoint = true;
        FTriggerLevel = level;
        FTrigCurrentSlope = slope;
    }
    if (FChangeFlags.RelationsPRBS) ApplyRelationsPRBS();

    // Cable phases relative to the trigger channel.
    const double trigDelay = tc != kNoTriggerChannel ? GetGssCableDelay(tc) : 0;
    for (int c = 0; c < kChannels; ++c)
        FPhases.PhCable_Per[c] = c == tc ? 0 : (GetGssCableDelay(c) - trigDelay) / FPeriods[c];

    // The deskew changes seldom: its arcsine is taken again only for a new value.
    const uint64_t deskewBits = std::bit_cast<uint64_t>(FTrigger.LowJitterRefDeskew);
    if (!FDeskewKnown || deskewBits != FDeskewBits) {
        FDeskewS = std::asin(std::sin(1.0) * std::clamp(FTrigger.LowJitterRefDeskew, -1.0, 1.0)) * 3.25e-11;
        FDeskewBits = deskewBits;
        FDeskewKnown = true;
    }
    const double a = FDeskewS;
    FPhases.Deskew_LJ_s[0] = a;
    FPhases.Deskew_LJ_s[1] = -a;

    // Lissajous steps: a channel harmonically locked to the trigger shows one of n phases.
    const double ftrig = OwnTriggerFrequency();
    for (int c = 0; c < kChannels; ++c) {
        if (!FChangeFlags.ChannelsFreq[c]) continue;
        int n = 55555;
        if (tc != kNoTriggerChannel && FPeriods[c] >= 1e-15 && ftrig > 0) {
            const double r = Frac((1 / ftrig) / FPeriods[c]);
            for (int i = 1; i <= 999; ++i) {
                const double f = Frac(i * r);
                if (f < 1e-5 || 1 - f < 1e-5) {
                    n = i;
                    break;
                }
            }
        }
        FPhases.NStepsLissajous[c] = n;
    }
    double u[6];
    TFastRandom& rnd = GlobalRandom();
    for (double& x : u) x = rnd.Uniform();
    for (int c = 0; c < kChannels; ++c) {
        const int n = FPhases.NStepsLissajous[c];
        FPhases.PhLissajous_Per[c] = (c != tc && n >= 2) ? std::trunc(n * u[FGenerators[c]]) / n : 0;
    }

    for (int c = 0; c < kChannels; ++c) {
        if (c == tc) {
            FPhases.SummDeltaPhs_Per[c] = 0;
        } else if (std::fabs(FPhases.DeltaPhs_Per[c]) < 1e-5) {
            FPhases.SummDeltaPhs_Per[c] = 0;
        } else {
            FPhases.SummDeltaPhs_Per[c] += FPhases.DeltaPhs_Per[c];
        }
    }

    double pocket[kGenerators];
    DrawStandardNoise(pocket, kGenerators);
    for (int c = 0; c < kChannels; ++c)
        FPhases.PocketJitterValues[c] = FGenerators[c] == kGenOff ? 0 : pocket[FGenerators[c]] * FJitters[c];

    if (tc != kNoTriggerChannel && FGenerators[tc] != kGenOff) {
        if (FChangeFlags.TriggerPoint) FPhases.TrigPointDelay_s = CalcGssTriggerPoint();
        if (FPhases.TrigPointEndDelay_s > 1e-15)
            FPhases.TrigPointDelay_s = FPhases.TrigPointBegDelay_s +
                                       RandomUniform() * (FPhases.TrigPointEndDelay_s - FPhases.TrigPointBegDelay_s);
    } else {
        FPhases.TrigPointDelay_s = FPhases.TrigPointBegDelay_s = FPhases.TrigPointEndDelay_s = 0;
    }

    for (int c = 0; c < kChannels; ++c) {
        double d = (FPhases.PhCable_Per[c] + FPhases.PhLissajous_Per[c] + FPhases.SummDeltaPhs_Per[c]) * FPeriods[c] -
                   FPhases.TrigPointDelay_s + FPhases.PocketJitterValues[c];
        if (c >= 2) d -= FPhases.Deskew_LJ_s[c - 2];
        FPhases.Sum_d_Time_s[c] = d;
    }

    if (FChangeFlags.RelationsPRBS) ApplyRelationsPRBS();
    FChangeFlags = TGssChangeFlags{};
}

double TGSS::CalcWaitingTriggerMoment()
{
    RefreshMarkedChannels();
    FSource->ReadTrigger(FTrigger);
    const int src = FTrigger.HardwareSource;
    const int tc = (src >= 0 && src < kChannels) ? src : kNoTriggerChannel;
    if (tc == kNoTriggerChannel || FGenerators[tc] == kGenOff) return 0;
    // The trigger fires only when the level lies within the signal, as on the
    // instrument; a level beyond it leaves the acquisition waiting. A step
    // generator's output is the exception: the generator starts the sampling
    // together with its step, whatever the level.
    if (FOutputs[tc] != goTDR && FOutputs[tc] != goTDT) {
        double top, bottom;
        CalcTopBottomOfChannel(tc, top, bottom);
        top += 2.5 * FNoisesV[tc];
        bottom -= 2.5 * FNoisesV[tc];
        const double level = FTrigger.Level[tc];
        if (!(level > bottom + 0.01 && level < top - 0.01)) return 1e6;
    }
    const double f = FFreqs[tc];
    return f > 1e-6 ? RandomUniform() / f : 0;
}

void TGSS::CalcTopBottomOfChannel(int Ch, double& Top, double& Bottom)
{
    if (FChangeFlags.ParamsOfChs[Ch]) RefreshMarkedChannels();
    const int out = FOutputs[Ch];
    if (FGenerators[Ch] == kGenOff) {
        Top = Bottom = 0;
        return;
    }
    double top = 1, bottom = 0;
    if (out == goSinewave || out == goPusto) {
        top = 0.5;
        bottom = -0.5;
    }
    const bool pam4 = out == goPRBS && FPRBS_Params[Ch].Mode == pmPAM4;
    if (out == goPulse || (out == goPRBS && !pam4)) {
        top += FPulsesParams[Ch].P[0];
        bottom -= FPulsesParams[Ch].P[1];
    }
    const double A = FAmpls[Ch];
    double m = out == goPulse || out == goPRBS ? A / 2 : IsClockKind(out) ? A / 3 : 0;
    double offset = IsClockKind(out) ? 0 : FOffsets[Ch];
    if (out == goTDT) offset *= FTdrTdtParams[Ch].TdtGain;
    double sTop = top, sBottom = bottom;
    if (FInversion[Ch] && !IsClockKind(out)) {
        sTop = -top;
        sBottom = -bottom;
        m = -m;
    }
    const double v1 = offset - m + A * sTop;
    const double v2 = offset - m + A * sBottom;
    Top = std::max(v1, v2);
    Bottom = std::min(v1, v2);
}

double TGSS::GetTriggerFreqMeterHz(int TrigCh)
{
    TGssTriggerSettings trig;
    FSource->ReadTrigger(trig);
    int source = TrigCh;
    if (source == trNone) {
        source = trig.HardwareSource;
        if (source < 0 || source > 4) return kNoTriggerFreqHz;
    }
    const int ch = (source >= 1 && source <= 3) ? source : 0;
    TGssSettings s;
    FSource->ReadSettings(s);
    int gens[kChannels], outs[kChannels];
    FSource->ReadChannelMap(gens, outs);
    const int g = gens[ch];
    if (g < 0 || g >= kGenerators) return kNoTriggerFreqHz;
    const TGssGeneratorSettings& G = s.Gen[g];
    const double f = G.Frequency / std::max(1, trig.FreqMeterDivider);
    const int L = GetGssPatternLength(std::clamp(G.TestPatt, 0, int(tpCount) - 1));
    const bool cdr = trig.ClockRecoveryStyle;
    switch (outs[ch]) {
    case goPRBS:
        if (cdr) return f;
        if (G.PrbsMode == pmPAM4) return L == 31 ? f / 31 * 8 : f / L * ((L + 1) / 4);
        if (G.PrbsMode == pmRZ) return f / (double(L) / ((L + 1) / 2));
        return f / (double(L) / ((L + 1) / 4));
    case goClk16: return (cdr ? 2 : 1) * f / 16;
    case goPattern: return (cdr ? 2 : 1) * f / L;
    default: return (cdr ? 2 : 1) * f;
    }
}

// ---- process-wide instance ----------------------------------------------------

namespace {
std::unique_ptr<TGSS> gGss;
}

TGSS& Gss()
{
    if (!gGss) gGss = std::make_unique<TGSS>();
    return *gGss;
}

void InitializeGss()
{
    if (!gGss) gGss = std::make_unique<TGSS>();
}

void FinalizeGss()
{
    gGss.reset();
    // The noise draws' count belongs to the simulator: a new one starts afresh.
    gNoiseCalls = 0;
}

} // namespace gss
