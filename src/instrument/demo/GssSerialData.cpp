#include "instrument/demo/GssSerialData.h"

#include <algorithm>
#include <cmath>

#include "instrument/demo/GssTrigAvx512.h"
#include "instrument/demo/GssTypes.h"
#include "instrument/demo/Pam4Patterns.h"
#include "platform/VectorUnit.h"
#include "platform/Errors.h"
#include "platform/Random.h"

#if defined(KESTRA_X86_SIMD)
#include <immintrin.h>
#endif

namespace gss {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Ratio of the 10-90 % time to the whole raised-cosine transition.
constexpr double kRiseFactor = 0.590334471;
}

TGssPulseShape BuildGssPulseShape(double Width, double RiseT, double FallT, double PosOvershotPct,
                                  double NegOvershotPct, double DroopPct, double IsiLevelPct)
{
    TGssPulseShape s;
    const double tr = RiseT / kRiseFactor;
    const double tf = FallT / kRiseFactor;
    const double po = PosOvershotPct / 100, no = NegOvershotPct / 100, dr = DroopPct / 100;
    double* P = s.P;
    P[0] = po;
    P[1] = no;
    P[2] = tr;
    P[3] = tf;
    P[4] = tr;
    P[9] = 1 + po;
    P[10] = dr;
    P[11] = 1 - dr;
    P[12] = -no;
    P[5] = tr * (1 + std::sqrt(std::fabs(po) / (1 + po)));
    P[6] = Width - tf / 2 + tr / 2;
    P[7] = P[6] + tf;
    const double den = (1 - dr) + no;
    P[8] = P[7] + (den != 0 ? tf * std::sqrt(std::fabs(no / den)) : 0);
    s.IsiLevel = IsiLevelPct / 100;
    return s;
}

int GetGssPatternLength(int TestPatt)
{
    if (TestPatt >= tpPRBS5 && TestPatt <= tpPRBS15) return (1 << (TestPatt + 5)) - 1;
    switch (TestPatt) {
    case tpSEC32767: return 32767;
    case tpSEC65535: return 65535;
    case tpSquare: return 16;
    case tpSEQ160: return 160;
    case tpJPo3A: return 16;
    case tpJPo3B: return 62;
    default: KASSERT_FAIL(QStringLiteral("GetGssPatternLength: bad test pattern"));
    }
}

int GetGssPatternOrder(int TestPatt)
{
    if (TestPatt >= tpPRBS5 && TestPatt <= tpPRBS15) return TestPatt + 5;
    switch (TestPatt) {
    case tpSEC32767: return 15;
    case tpSEC65535: return 16;
    case tpSquare: return 4;
    case tpSEQ160: return 7;
    case tpJPo3A: return 4;
    case tpJPo3B: return 6;
    default: KASSERT_FAIL(QStringLiteral("GetGssPatternOrder: bad test pattern"));
    }
}

void GenerateGssPrbsBits(int Order, int Length, uint8_t* Bits)
{
    static const int kTaps[11][5] = {
        {5, 4, 2, 1, 0},     {6, 5, 3, 2, 0},  {7, 6, 0, 0, 0},  {8, 7, 3, 2, 0},
        {9, 5, 0, 0, 0},     {10, 7, 0, 0, 0}, {11, 9, 0, 0, 0}, {12, 9, 8, 5, 0},
        {13, 12, 10, 9, 0},  {14, 13, 11, 9, 0}, {15, 14, 0, 0, 0}};
    KASSERT(Order >= 5 && Order <= 15, QStringLiteral("GenerateGssPrbsBits: bad order"));
    const int* taps = kTaps[Order - 5];
    uint32_t reg = 0xFFFE;
    for (int i = 0; i < Length; ++i) {
        uint32_t b = 0;
        for (int k = 0; k < 5 && taps[k] != 0; ++k) b ^= (reg >> taps[k]) & 1u;
        Bits[i] = uint8_t(b);
        reg = ((reg & 0x7FFEu) | b) << 1;
    }
}

void BuildGssPam4Symbols(int TestPatt, int Order, int Length, const uint8_t* Bits, uint8_t* Symbols)
{
    if (TestPatt >= tpSEC32767 && TestPatt <= tpJPo3B) {
        GetPam4PatternSymbols(TestPatt - tpSEC32767, Symbols, Length);
        return;
    }
    const int h = Order / 2;
    for (int i = 0; i < Length; ++i) {
        int s = 2 * Bits[(i + h) % Length] + Bits[i];
        if (s == 2) s = 3;
        else if (s == 3) s = 2;
        Symbols[i] = uint8_t(s);
    }
}

void BuildGssSerialRecord(TGssSerialRecord& R, const TGssSerialParams& Params, const TGssPulseShape& Shape,
                          double Period)
{
    const int L = GetGssPatternLength(Params.TestPatt);
    const int n = GetGssPatternOrder(Params.TestPatt);
    if (L != R.Length || Params.TestPatt != R.TestPatt) {
        R.Length = L;
        R.Order = n;
        R.TestPatt = Params.TestPatt;
        R.Bits.assign(size_t(L), 0);
        R.Symbols.assign(size_t(L), 0);
        if (Params.TestPatt <= tpPRBS15) {
            GenerateGssPrbsBits(n, L, R.Bits.data());
        } else {
            // The table patterns are defined as symbols only; their upper two
            // levels stand for the 1-bits of a two-level signal.
            BuildGssPam4Symbols(Params.TestPatt, n, L, nullptr, R.Symbols.data());
            for (int i = 0; i < L; ++i) R.Bits[size_t(i)] = R.Symbols[size_t(i)] >= 2 ? 1 : 0;
        }
    }
    R.Mode = Params.Mode;
    R.DcdUI = Params.DcdUI;
    R.PjS = Params.PjS;
    R.IsijUI = Params.IsijUI;
    R.SrjUI = Params.SrjUI;
    R.SubRateDiv = std::clamp(Params.SubRateDiv, 2, 32);
    R.IsiLevel = Shape.IsiLevel;
    R.RiseEndUI = Period > 0 ? Shape.P[5] / Period : 0;
    R.FallEndUI = Period > 0 ? (Shape.P[8] - Shape.P[6]) / Period : 0;

    if (R.Mode == pmPAM4) BuildGssPam4Symbols(R.TestPatt, n, L, R.Bits.data(), R.Symbols.data());

    // Edge table in UI; index L mirrors index 0 one pattern later.
    const uint8_t* bit = R.Bits.data();
    auto wrap = [L](int i) { return ((i % L) + L) % L; };
    std::vector<double> edge(static_cast<size_t>(L));
    for (int i = 0; i < L; ++i) edge[size_t(i)] = i;
    auto shiftEdge = [&](int i, double d) {
        // Edge i of the next pattern repetition is edge 0 of this one.
        if (i >= L) edge[0] += d;
        else edge[size_t(i)] += d;
    };
    if (R.Mode != pmRZ && R.DcdUI != 0)
        for (int i = 0; i < L; ++i)
            if (bit[i]) shiftEdge(i + 1, R.DcdUI);
    if (R.IsijUI != 0 && n > 1) {
        for (int i = 0; i < L; ++i) {
            int k = i - 1;
            const uint8_t v = bit[wrap(k)];
            int q = 0;
            while (q < L && bit[wrap(k - q)] == v) ++q;
            int p = 0;
            const uint8_t w = bit[wrap(k - q)];
            while (p < L && bit[wrap(k - q - p)] == w) ++p;
            shiftEdge(i + 1, R.IsijUI * (q - p) / double(n - 1) / 2);
        }
    }
    R.Edges.assign(size_t(L) + 1, 0);
    for (int i = 0; i < L; ++i) R.Edges[size_t(i)] = edge[size_t(i)];
    // Edge 0 moved by the bit before it is the start of bit 0 of the next
    // repetition too, so index 0 keeps its shift and index L is one pattern later.
    R.Edges[size_t(L)] = R.Edges[0] + L;
    R.WholeEdges = true;
    for (int i = 0; i <= L; ++i) R.WholeEdges = R.WholeEdges && R.Edges[size_t(i)] == i;

    R.SubRateActive = R.SrjUI != 0;
    R.SubRatePhase = 0;
    std::fill(std::begin(R.SubRate), std::end(R.SubRate), 0.0);
    if (R.SubRateActive) {
        const int D = R.SubRateDiv;
        const double phi0 = D == 2 ? 0 : 2 * kPi / D / 4;
        for (int j = 0; j < D; ++j) R.SubRate[j] = std::cos(2 * kPi * j / D + phi0) * R.SrjUI / 2;
    }

    R.Amps.assign(size_t(L), 0);
    for (int i = 0; i < L; ++i) R.Amps[size_t(i)] = bit[i];
    const double dr = Shape.P[10];
    if (dr != 0) {
        int first0 = -1;
        for (int i = 0; i < L; ++i)
            if (!bit[i]) { first0 = i; break; }
        if (first0 >= 0) {
            int k = 0;
            for (int j = 1; j <= L; ++j) {
                const int i = wrap(first0 + j);
                if (bit[i]) {
                    ++k;
                    R.Amps[size_t(i)] = float(std::pow(1 - dr, k));
                } else {
                    k = 0;
                }
            }
        }
    }

    R.RisingBits.clear();
    for (int i = 0; i < L; ++i)
        if (bit[i] && !bit[wrap(i - 1)]) R.RisingBits.push_back(i);
    R.NextRising.assign(size_t(L), 0);
    if (!R.RisingBits.empty()) {
        int next = R.RisingBits.front() + L;
        for (int i = L - 1; i >= 0; --i) {
            if (bit[i] && !bit[wrap(i - 1)]) next = i;
            R.NextRising[size_t(i)] = next >= L ? next - L : next;
        }
    }
}


namespace {
// The pieces FastCosWhere packs at a time.
constexpr int kCosPiece = 256;

// Cos[j] = FastCos(Cos[j]) for j < N, in place, over the packed arguments,
// eight at a time (Cos has room to round N up to eight).
KESTRA_TARGET_AVX512 void PackedCosinesAvx512(double* Cos, int N)
{
    for (int j = 0; j < N; j += 8) _mm512_storeu_pd(Cos + j, FastCosAvx512(_mm512_loadu_pd(Cos + j)));
}

KESTRA_TARGET_AVX512 void FastCosWhereAvx512(const double* Arg, const int64_t* Need, int N, double* Cos)
{
    // Eight spare places: each group of eight stores all its lanes.
    alignas(64) double packed[kCosPiece + 8];
    __mmask8 take[kCosPiece / 8];
    for (int done = 0; done < N; done += kCosPiece) {
        const int n = std::min(kCosPiece, N - done);
        const int groups = (n + 7) / 8;
        int m = 0;
        for (int g = 0; g < groups; ++g) {
            const int k = done + 8 * g;
            const __mmask8 lanes = n - 8 * g >= 8 ? __mmask8(0xFF) : __mmask8((1u << (n - 8 * g)) - 1);
            const __m512i need = _mm512_maskz_loadu_epi64(lanes, Need + k);
            take[g] = _mm512_test_epi64_mask(need, need);
            const __m512d a = _mm512_maskz_loadu_pd(take[g], Arg + k);
            _mm512_storeu_pd(packed + m, _mm512_maskz_compress_pd(take[g], a));
            m += __builtin_popcount(take[g]);
        }
        PackedCosinesAvx512(packed, m);
        m = 0;
        for (int g = 0; g < groups; ++g) {
            const int k = done + 8 * g;
            const __mmask8 lanes = n - 8 * g >= 8 ? __mmask8(0xFF) : __mmask8((1u << (n - 8 * g)) - 1);
            _mm512_mask_storeu_pd(Cos + k, lanes, _mm512_maskz_expand_pd(take[g], _mm512_loadu_pd(packed + m)));
            m += __builtin_popcount(take[g]);
        }
    }
}

// The cosines one by one, in a loop the compiler vectorises for each level.
[[gnu::always_inline]] inline void FastCosWhereLoop(const double* Arg, int N, double* Cos)
{
    for (int k = 0; k < N; ++k) Cos[k] = FastCos(Arg[k]);
}

void FastCosWherePlain(const double* Arg, const int64_t*, int N, double* Cos) { FastCosWhereLoop(Arg, N, Cos); }

KESTRA_TARGET_AVX2 void FastCosWhereAvx2(const double* Arg, const int64_t*, int N, double* Cos)
{
    FastCosWhereLoop(Arg, N, Cos);
}

// The blends of RaisedCosineBlends, their cosines by CosWhere (a form of
// FastCosWhere of the same level). Its forms are built without FMA, so that
// the values stay the same.
template <auto CosWhere>
[[gnu::always_inline]] inline void RaisedCosineBlendsLoop(const double* Ys, const double* Ye, const double* Xs,
                                                          const double* Xe, const double* X, int N, double* Out)
{
    double arg[kCosPiece], cosine[kCosPiece];
    int64_t moves[kCosPiece];
    for (int done = 0; done < N; done += kCosPiece) {
        const int n = std::min(kCosPiece, N - done);
        const double *ys = Ys + done, *ye = Ye + done, *xs = Xs + done, *xe = Xe + done, *x = X + done;
        for (int k = 0; k < n; ++k) {
            arg[k] = RaisedCosineBlendArgument(xs[k], xe[k], x[k]);
            moves[k] = RaisedCosineBlendMoves(ys[k], ye[k], xs[k], xe[k]) ? -1 : 0;
        }
        CosWhere(arg, moves, n, cosine);
        double* out = Out + done;
        for (int k = 0; k < n; ++k) out[k] = RaisedCosineBlendOf(ys[k], ye[k], xs[k], xe[k], cosine[k]);
    }
}

void RaisedCosineBlendsPlain(const double* Ys, const double* Ye, const double* Xs, const double* Xe, const double* X,
                             int N, double* Out)
{
    RaisedCosineBlendsLoop<FastCosWherePlain>(Ys, Ye, Xs, Xe, X, N, Out);
}

KESTRA_TARGET_AVX2 void RaisedCosineBlendsAvx2(const double* Ys, const double* Ye, const double* Xs, const double* Xe,
                                               const double* X, int N, double* Out)
{
    RaisedCosineBlendsLoop<FastCosWhereAvx2>(Ys, Ye, Xs, Xe, X, N, Out);
}

KESTRA_TARGET_AVX512 void RaisedCosineBlendsAvx512(const double* Ys, const double* Ye, const double* Xs,
                                                   const double* Xe, const double* X, int N, double* Out)
{
    RaisedCosineBlendsLoop<FastCosWhereAvx512>(Ys, Ye, Xs, Xe, X, N, Out);
}

constexpr platform::TVectorForms<void (*)(const double*, const int64_t*, int, double*)> kFastCosWhere =
    KESTRA_VECTOR_FORMS(FastCosWherePlain, FastCosWhereAvx2, FastCosWhereAvx512);
constexpr platform::TVectorForms<void (*)(const double*, const double*, const double*, const double*, const double*,
                                          int, double*)>
    kRaisedCosineBlends = KESTRA_VECTOR_FORMS(RaisedCosineBlendsPlain, RaisedCosineBlendsAvx2, RaisedCosineBlendsAvx512);
} // namespace

void FastCosWhere(const double* Arg, const int64_t* Need, int N, double* Cos)
{
    kFastCosWhere.Form()(Arg, Need, N, Cos);
}

void RaisedCosineBlends(const double* Ys, const double* Ye, const double* Xs, const double* Xe, const double* X, int N,
                        double* Out)
{
    kRaisedCosineBlends.Form()(Ys, Ye, Xs, Xe, X, N, Out);
}

namespace {
inline double EdgeAt(const TGssSerialRecord& R, int b, int SubRatePhase)
{
    // b may run one past either end of the table.
    const int L = R.Length;
    double base;
    if (b < 0) base = R.Edges[size_t(b + L)] - L;
    else if (b > L) base = R.Edges[size_t(b - L)] + L;
    else base = R.Edges[size_t(b)];
    if (R.SubRateActive) {
        const int D = R.SubRateDiv;
        const int j = (((b + SubRatePhase) % D) + D) % D;
        base += R.SubRate[j];
    }
    return base;
}
} // namespace

namespace {
// Where x UI lies in the pattern: u UI into a bit of the given duration, the
// bit's value and amplitude and the amplitude of the bit before it.
struct TBitAt {
    double u = 0, duration = 0, bit = 0, amp = 0, ampPrev = 0;
};

inline TBitAt LocateBit(const TGssSerialRecord& R, double x, int SubRatePhase)
{
    const int L = R.Length;
    // Bring x into the span of edge 0 .. edge L, then find the bit around it.
    const double e0 = EdgeAt(R, 0, SubRatePhase);
    if (x < e0) x += L;
    else if (x >= e0 + L) x -= L;
    int v = std::clamp(int(x), 0, L - 1);
    double Ev, Enext;
    if (!R.SubRateActive) {
        // The plain table is monotonic and holds edge L: no wrap arithmetic needed.
        const double* E = R.Edges.data();
        while (v > 0 && E[v] > x) --v;
        while (v < L - 1 && E[v + 1] <= x) ++v;
        Ev = E[v];
        Enext = E[v + 1];
    } else {
        for (int guard = 0; guard < L && v > -1 && EdgeAt(R, v, SubRatePhase) > x; ++guard) --v;
        for (int guard = 0; guard < L && v < L && EdgeAt(R, v + 1, SubRatePhase) <= x; ++guard) ++v;
        Ev = EdgeAt(R, v, SubRatePhase);
        Enext = EdgeAt(R, v + 1, SubRatePhase);
    }
    // v lies in -1 .. L.
    const int vi = v < 0 ? v + L : v >= L ? v - L : v;
    const int prev = vi == 0 ? L - 1 : vi - 1;
    TBitAt b;
    b.u = x - Ev;
    b.duration = Enext - Ev;
    b.bit = R.Bits[size_t(vi)];
    b.amp = R.Amps[size_t(vi)];
    b.ampPrev = R.Amps[size_t(prev)];
    return b;
}

// Where LocateBitsAvx512 takes a located bit's value and amplitudes from.
// Gathered from the record's tables: each gather costs many times as much as
// the rest of a lane's work.
struct TGatheredBits {
    const float* Amps;
    const uint8_t* Bits;
    int L;
    explicit TGatheredBits(const TGssSerialRecord& R) : Amps(R.Amps.data()), Bits(R.Bits.data()), L(R.Length) {}
    KESTRA_TARGET_AVX512 __m512d Amp(__m256i V) const
    {
        return _mm512_maskz_cvtps_pd(0xFF, _mm256_mmask_i32gather_ps(_mm256_setzero_ps(), 0xFF, V, Amps, 4));
    }
    KESTRA_TARGET_AVX512 __m512d Bit(__m256i V) const
    {
        // A bit is gathered with the three after it as one 32-bit word; the
        // last three bits come from the word of the last four, shifted.
        const __m256i at = _mm256_min_epi32(V, _mm256_set1_epi32(L - 4));
        const __m256i word = _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), 0xFF, at, Bits, 1);
        const __m256i bit = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_slli_epi32(_mm256_sub_epi32(V, at), 3)),
                                             _mm256_set1_epi32(0xFF));
        return _mm512_maskz_cvtepi32_pd(0xFF, bit);
    }
};
// Of a pattern of at most 64 bits, held in registers 16 to a register (as
// single precision numbers, which the bits and amplitudes are exactly): a
// lookup is a permutation.
struct TRegisterBits {
    static constexpr int kMost = 64;
    __m512 Amps[4], Bits[4];
    bool Long;  // more than 32 bits: the upper two registers take part
    KESTRA_TARGET_AVX512 explicit TRegisterBits(const TGssSerialRecord& R)
    {
        alignas(64) float amp[kMost] = {}, bit[kMost] = {};
        for (int i = 0; i < R.Length; ++i) {
            amp[i] = R.Amps[size_t(i)];
            bit[i] = R.Bits[size_t(i)];
        }
        for (int j = 0; j < 4; ++j) {
            Amps[j] = _mm512_load_ps(amp + 16 * j);
            Bits[j] = _mm512_load_ps(bit + 16 * j);
        }
        Long = R.Length > 32;
    }
    KESTRA_TARGET_AVX512 __m512d Of(const __m512* Table, __m256i V) const
    {
        // The upper lanes of the index are left as they come: only the lower eight results are used.
        const __m512i v = _mm512_castsi256_si512(V);
        __m512 e = _mm512_permutex2var_ps(Table[0], v, Table[1]);
        if (Long) {
            const __mmask16 upper = _mm512_test_epi32_mask(v, _mm512_set1_epi32(32));
            e = _mm512_mask_blend_ps(upper, e, _mm512_permutex2var_ps(Table[2], v, Table[3]));
        }
        // (The masked forms spare the warning about the plain forms' undefined source.)
        const __m256 lower = _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, _mm512_castps_pd(e), 0));
        return _mm512_maskz_cvtps_pd(0xFF, lower);
    }
    KESTRA_TARGET_AVX512 __m512d Amp(__m256i V) const { return Of(Amps, V); }
    KESTRA_TARGET_AVX512 __m512d Bit(__m256i V) const { return Of(Bits, V); }
};

// LocateBit for eight samples at a time of a record without sub-rate jitter
// and of at least four bits: the same table walk, each lane stepping while its
// own test holds, and the bits and amplitudes looked up as Values has them.
template <class TValues>
KESTRA_TARGET_AVX512 void LocateBitsAvx512(const TGssSerialRecord& R, const TValues& Values, const double* x, int N,
                                           double* U, double* Duration, double* Bit, double* Amp, double* AmpPrev)
{
    const int L = R.Length;
    const double* E = R.Edges.data();
    const __m512d e0 = _mm512_set1_pd(E[0]);
    const __m512d e0L = _mm512_set1_pd(E[0] + L);
    const __m512d len = _mm512_set1_pd(L);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1), last = _mm256_set1_epi32(L - 1);
    const bool whole = R.WholeEdges;
    int k = 0;
    for (; k + 8 <= N; k += 8) {
        __m512d xv = _mm512_loadu_pd(x + k);
        const __mmask8 before = _mm512_cmp_pd_mask(xv, e0, _CMP_LT_OQ);
        const __mmask8 past = _mm512_mask_cmp_pd_mask(__mmask8(~before), xv, e0L, _CMP_GE_OQ);
        xv = _mm512_mask_add_pd(xv, before, xv, len);
        xv = _mm512_mask_sub_pd(xv, past, xv, len);
        __m256i v = _mm256_min_epi32(_mm256_max_epi32(_mm512_maskz_cvttpd_epi32(0xFF, xv), zero), last);
        __m512d ev, enext;
        if (whole) {
            // Every edge at its bit's index: the walks below would stay at the first guess.
            ev = _mm512_maskz_cvtepi32_pd(0xFF, v);
            enext = _mm512_maskz_cvtepi32_pd(0xFF, _mm256_add_epi32(v, one));
        } else {
            for (;;) {
                const __mmask8 positive = _mm256_cmpgt_epi32_mask(v, zero);
                ev = _mm512_mask_i32gather_pd(xv, positive, v, E, 8);
                const __mmask8 down = _mm512_mask_cmp_pd_mask(positive, ev, xv, _CMP_GT_OQ);
                if (!down) break;
                v = _mm256_mask_sub_epi32(v, down, v, one);
            }
            for (;;) {
                const __mmask8 below = _mm256_cmpgt_epi32_mask(last, v);
                enext = _mm512_mask_i32gather_pd(xv, 0xFF, _mm256_add_epi32(v, one), E, 8);
                const __mmask8 up = _mm512_mask_cmp_pd_mask(below, enext, xv, _CMP_LE_OQ);
                if (!up) break;
                v = _mm256_mask_add_epi32(v, up, v, one);
            }
            ev = _mm512_mask_i32gather_pd(xv, 0xFF, v, E, 8);
        }
        _mm512_storeu_pd(U + k, _mm512_sub_pd(xv, ev));
        _mm512_storeu_pd(Duration + k, _mm512_sub_pd(enext, ev));
        const __m256i prev = _mm256_mask_mov_epi32(_mm256_sub_epi32(v, one), _mm256_cmpeq_epi32_mask(v, zero), last);
        _mm512_storeu_pd(Bit + k, Values.Bit(v));
        _mm512_storeu_pd(Amp + k, Values.Amp(v));
        _mm512_storeu_pd(AmpPrev + k, Values.Amp(prev));
    }
    for (; k < N; ++k) {
        const TBitAt b = LocateBit(R, x[k], R.SubRatePhase);
        U[k] = b.u;
        Duration[k] = b.duration;
        Bit[k] = b.bit;
        Amp[k] = b.amp;
        AmpPrev[k] = b.ampPrev;
    }
}

KESTRA_TARGET_AVX512 void LocateBitsAvx512(const TGssSerialRecord& R, const double* x, int N, double* U,
                                           double* Duration, double* Bit, double* Amp, double* AmpPrev)
{
    if (R.Length <= TRegisterBits::kMost) LocateBitsAvx512(R, TRegisterBits(R), x, N, U, Duration, Bit, Amp, AmpPrev);
    else LocateBitsAvx512(R, TGatheredBits(R), x, N, U, Duration, Bit, Amp, AmpPrev);
}

// The constants of the transitions of a record.
struct TNrzRzShape {
    bool rz;
    double riseUI, fallUI, riseEndUI, fallEndUI, p9, p12, w, dr;
    TNrzRzShape(const TGssSerialRecord& R, const TGssPulseShape& Shape, double Period)
        : rz(R.Mode == pmRZ), riseUI(Shape.P[2] / Period), fallUI(Shape.P[3] / Period), riseEndUI(R.RiseEndUI),
          fallEndUI(R.FallEndUI), p9(Shape.P[9]), p12(Shape.P[12]), w(R.DcdUI + 0.5), dr(Shape.P[10])
    {
    }
};

// The transition of a located bit, whose value is the blend from ys at xs to
// ye at xe (ys = ye = 0 where the signal rests at 0): it is chosen by selects,
// as the bits around a sample are random from one sample to the next. The
// choices go from the least to the most urgent, so that the first matching
// case of the transition's definition wins.
struct TBlend {
    double ys, ye, xs, xe;
};
inline TBlend NrzBlendAt(const TNrzRzShape& c, double u, double duration, double bitValue, double amp, double ampPrev)
{
    const bool bit = bitValue != 0;
    const bool rising = ampPrev < 0.01 && bit;
    const bool falling = ampPrev >= 0.01 && !bit;
    const bool hold = ampPrev >= 0.01 && bit;
    // Rising from 0: the overshoot, the settling, then the droop towards the bit's amplitude.
    const bool r0 = u < c.riseUI, r1 = u < c.riseEndUI;
    double rys = 1, rye = amp, rxs = c.riseEndUI, rxe = duration;
    rys = r1 ? c.p9 : rys, rye = r1 ? 1 : rye, rxs = r1 ? c.riseUI : rxs, rxe = r1 ? c.riseEndUI : rxe;
    rys = r0 ? 0 : rys, rye = r0 ? c.p9 : rye, rxs = r0 ? 0 : rxs, rxe = r0 ? c.riseUI : rxe;
    // Falling from the previous amplitude: the undershoot, then the return to 0.
    const bool f0 = u < c.fallUI, f1 = u < c.fallEndUI;
    const double under = ampPrev * c.p12;
    double fys = f1 ? under : 0, fye = 0, fxs = c.fallUI, fxe = c.fallEndUI;
    fys = f0 ? ampPrev : fys, fye = f0 ? under : fye, fxs = f0 ? 0 : fxs, fxe = f0 ? c.fallUI : fxe;
    // Holding a one: from the previous amplitude to this one over the bit.
    double ys = hold ? ampPrev : 0, ye = hold ? amp : 0, xs = 0, xe = duration;
    ys = falling ? fys : ys, ye = falling ? fye : ye, xs = falling ? fxs : xs, xe = falling ? fxe : xe;
    ys = rising ? rys : ys, ye = rising ? rye : ye, xs = rising ? rxs : xs, xe = rising ? rxe : xe;
    return {ys, ye, xs, xe};
}

inline TBlend RzBlendAt(const TNrzRzShape& c, double u, double bitValue)
{
    const double top = 1 - c.dr, under = (1 - c.dr) * c.p12;
    const bool s0 = u < c.riseUI, s1 = u < c.riseEndUI, s2 = u < c.w, s3 = u < c.w + c.fallUI,
               s4 = u < c.w + c.fallEndUI;
    double ys = s4 ? under : 0, ye = 0, xs = c.w + c.fallUI, xe = c.w + c.fallEndUI;
    ys = s3 ? top : ys, ye = s3 ? under : ye, xs = s3 ? c.w : xs, xe = s3 ? c.w + c.fallUI : xe;
    ys = s2 ? 1 : ys, ye = s2 ? top : ye, xs = s2 ? c.riseEndUI : xs, xe = s2 ? c.w : xe;
    ys = s1 ? c.p9 : ys, ye = s1 ? 1 : ye, xs = s1 ? c.riseUI : xs, xe = s1 ? c.riseEndUI : xe;
    ys = s0 ? 0 : ys, ye = s0 ? c.p9 : ye, xs = s0 ? 0 : xs, xe = s0 ? c.riseUI : xe;
    // A zero bit rests at 0.
    const bool bit = bitValue != 0;
    ys = bit ? ys : 0, ye = bit ? ye : 0;
    return {ys, ye, xs, xe};
}

} // namespace

double GssNrzRzValue(const TGssSerialRecord& R, const TGssPulseShape& Shape, double Period, double x)
{
    return GssNrzRzValueAt(R, Shape, Period, x, R.SubRatePhase);
}

double GssNrzRzValueAt(const TGssSerialRecord& R, const TGssPulseShape& Shape, double Period, double x,
                       int SubRatePhase)
{
    double out;
    GssNrzRzValues(R, Shape, Period, &x, R.SubRateActive ? &SubRatePhase : nullptr, 1, &out);
    return out;
}

namespace {
// GssNrzRzValues in the forms of one level (built without FMA, so that the
// values stay the same): the bits located eight at a time where kAvx512, the
// blends by Blends (a form of RaisedCosineBlends of the same level).
template <bool kAvx512, auto Blends>
[[gnu::always_inline]] inline void GssNrzRzValuesLoop(const TGssSerialRecord& R, const TGssPulseShape& Shape,
                                                      double Period, const double* x, const int* SubRatePhase, int N,
                                                      double* Out)
{
    if (R.Length <= 0) {
        std::fill_n(Out, N, 0.0);
        return;
    }
    const TNrzRzShape c(R, Shape, Period);
    // The table walk sample by sample first, then the shapes in one loop the
    // compiler vectorises.
    constexpr int kPiece = 256;
    double u[kPiece], duration[kPiece], bit[kPiece], amp[kPiece], ampPrev[kPiece];
    const bool wide = kAvx512 && !R.SubRateActive && R.Length >= 4;
    for (int done = 0; done < N; done += kPiece) {
        const int n = std::min(kPiece, N - done);
        if constexpr (kAvx512) {
            if (wide) LocateBitsAvx512(R, x + done, n, u, duration, bit, amp, ampPrev);
        }
        if (!wide) {
            for (int k = 0; k < n; ++k) {
                const TBitAt b = LocateBit(R, x[done + k], SubRatePhase ? SubRatePhase[done + k] : R.SubRatePhase);
                u[k] = b.u;
                duration[k] = b.duration;
                bit[k] = b.bit;
                amp[k] = b.amp;
                ampPrev[k] = b.ampPrev;
            }
        }
        // The transitions of the located bits, then their values; a bit
        // that holds its level takes no cosine.
        double ys[kPiece], ye[kPiece], xs[kPiece], xe[kPiece];
        auto put = [&](int k, const TBlend& b) { ys[k] = b.ys, ye[k] = b.ye, xs[k] = b.xs, xe[k] = b.xe; };
        if (c.rz) {
            for (int k = 0; k < n; ++k) put(k, RzBlendAt(c, u[k], bit[k]));
        } else {
            for (int k = 0; k < n; ++k) put(k, NrzBlendAt(c, u[k], duration[k], bit[k], amp[k], ampPrev[k]));
        }
        Blends(ys, ye, xs, xe, u, n, Out + done);
    }
}

void GssNrzRzValuesPlain(const TGssSerialRecord& R, const TGssPulseShape& Shape, double Period, const double* x,
                         const int* SubRatePhase, int N, double* Out)
{
    GssNrzRzValuesLoop<false, RaisedCosineBlendsPlain>(R, Shape, Period, x, SubRatePhase, N, Out);
}

KESTRA_TARGET_AVX2 void GssNrzRzValuesAvx2(const TGssSerialRecord& R, const TGssPulseShape& Shape, double Period,
                                           const double* x, const int* SubRatePhase, int N, double* Out)
{
    GssNrzRzValuesLoop<false, RaisedCosineBlendsAvx2>(R, Shape, Period, x, SubRatePhase, N, Out);
}

KESTRA_TARGET_AVX512 void GssNrzRzValuesAvx512(const TGssSerialRecord& R, const TGssPulseShape& Shape, double Period,
                                               const double* x, const int* SubRatePhase, int N, double* Out)
{
    GssNrzRzValuesLoop<true, RaisedCosineBlendsAvx512>(R, Shape, Period, x, SubRatePhase, N, Out);
}

constexpr platform::TVectorForms<void (*)(const TGssSerialRecord&, const TGssPulseShape&, double, const double*,
                                          const int*, int, double*)>
    kGssNrzRzValues = KESTRA_VECTOR_FORMS(GssNrzRzValuesPlain, GssNrzRzValuesAvx2, GssNrzRzValuesAvx512);
} // namespace

void GssNrzRzValues(const TGssSerialRecord& R, const TGssPulseShape& Shape, double Period, const double* x,
                    const int* SubRatePhase, int N, double* Out)
{
    kGssNrzRzValues.Form()(R, Shape, Period, x, SubRatePhase, N, Out);
}


double Pam4BodToValue(int Symbol, double Level1Pct, double Level2Pct)
{
    switch (Symbol) {
    case 0: return 0;
    case 1: return Level1Pct / 100;
    case 2: return Level2Pct / 100;
    case 3: return 1;
    default: KASSERT_FAIL(QStringLiteral("function Pam4BodToValue: Bad Bod"));
    }
}

double CalcDistorsionFactor(double DistorsionPct, double Step)
{
    KASSERT(Step >= 0 && Step <= 1, QStringLiteral("function CalcDistorsionFactor"));
    return 1 + DistorsionPct / 100 * (Step - 0.5);
}

void GssPam4Values(const TGssSerialRecord& R, const TGssPulseShape& Shape, double Period, const double* x, int N,
                   double Level1Pct, double Level2Pct, double DistorsionPct, double* Out, int* Symbol,
                   double* Fraction)
{
    const int L = R.Length;
    if (L <= 0) {
        std::fill_n(Out, N, 0.0);
        std::fill_n(Symbol, N, -1);
        return;
    }
    // Worked out once: the levels of the symbols and the transition times in UI.
    const double level[4] = {Pam4BodToValue(0, Level1Pct, Level2Pct), Pam4BodToValue(1, Level1Pct, Level2Pct),
                             Pam4BodToValue(2, Level1Pct, Level2Pct), Pam4BodToValue(3, Level1Pct, Level2Pct)};
    const double fallUI = Shape.P[3] / Period, riseUI = Shape.P[2] / Period;
    const uint8_t* symbols = R.Symbols.data();
    auto levelOf = [&](int s) { return s <= 3 ? level[s] : Pam4BodToValue(s, Level1Pct, Level2Pct); };
    for (int k = 0; k < N; ++k) {
        int i = int(std::trunc(x[k]));
        const double u = x[k] - i;
        // The positions mostly lie within the pattern already.
        if (i < 0 || i >= L) i = ((i % L) + L) % L;
        const int sPrev = symbols[i == 0 ? L - 1 : i - 1];
        const int sCur = symbols[i];
        Symbol[k] = sCur;
        Fraction[k] = u;
        const double b = levelOf(sPrev);
        const double d = levelOf(sCur);
        if (b == d) {
            Out[k] = d;
            continue;
        }
        const double dur = (d < b ? fallUI : riseUI) * CalcDistorsionFactor(DistorsionPct, std::fabs(b - d));
        Out[k] = u < dur ? RaisedCosineBlend(b, d, 0, dur, u) : d;
    }
}

double GssIsiFactor(const TGssPulseShape& Shape, double Period, int Level, double TimeUI)
{
    double a = TimeUI - (Shape.P[2] + Shape.P[3]) * 0.25 / Period;
    if (a < 0) a += 1;
    const double Lisi = Shape.IsiLevel;
    if (Lisi == 0) return 1;
    static constexpr double kCentre[4] = {0.4, 0.5, 0.55, 0.6};
    const double c = kCentre[std::clamp(Level, 0, 3)];
    if (a < c) return 1 + Lisi * (c - a) / c;
    return 1 + Lisi * (a - c) / (1 - c);
}

// ---- TDR / TDT ------------------------------------------------------------------

double GssReflection(double Z, double Z0)
{
    if (Z > Z0 * 1e10) return 1;
    return (Z - Z0) / (Z + Z0);
}

void BuildGssTdrRecord(TGssTdrRecord& R, int TdrCircuit, int TdtCircuit, int OvershootPct, int TiltPct)
{
    R = TGssTdrRecord{};
    R.TdrCircuit = TdrCircuit;
    R.TdtCircuit = TdtCircuit;
    R.Tilt = TiltPct / 100.0;

    struct Row { double ov, tau, w; };
    static constexpr Row kRows[] = {{51.5, 3.57, 1.21}, {40.4, 2.96, 1.183}, {30, 2.51, 1.159}, {20, 2.1, 1.12},
                                    {10, 1.645, 1.05},  {5, 1.37, 0.996},    {2, 1.13, 0.935},  {1, 1.0, 0.884},
                                    {0, 0.6, 0.629}};
    const double ov = std::max(double(OvershootPct), 0.01);
    double tauF = kRows[0].tau, wF = kRows[0].w;
    if (ov < kRows[0].ov) {
        for (size_t k = 0; k + 1 < std::size(kRows); ++k) {
            const Row& hi = kRows[k];
            const Row& lo = kRows[k + 1];
            if (ov <= hi.ov && ov >= lo.ov) {
                const double f = (ov - lo.ov) / (hi.ov - lo.ov);
                tauF = lo.tau + f * (hi.tau - lo.tau);
                wF = lo.w + f * (hi.w - lo.w);
                break;
            }
        }
    }
    R.W = wF / 6e-11;
    R.Tau = tauF / R.W;

    auto twoSection = [&R](double Z, double length, double distance) {
        R.Rho1 = GssReflection(Z, 50);
        R.RoundTrip1 = 2 * distance;
        R.TwoSection = true;
        R.C0 = R.Rho1 + 1;
        R.RoundTrip2 = 2 * length;
        const double back = GssReflection(50, Z);
        R.M = back * back;
        R.Q = (back + 1) * back;
    };
    switch (TdrCircuit) {
    case tdrOpen: R.Rho1 = GssReflection(1e10, 50); R.RoundTrip1 = 3e-9; break;
    case tdrShort: R.Rho1 = GssReflection(0, 50); R.RoundTrip1 = 3e-9; break;
    case tdrR50: R.Rho1 = GssReflection(50, 50); R.RoundTrip1 = 3e-9; break;
    case tdrRx: R.Rho1 = GssReflection(85, 50); R.RoundTrip1 = 3e-9; break;
    case tdrRR5015050: twoSection(150, 1e-9, 2.5e-9); break;
    case tdrLx: twoSection(10000, 5e-12, 2.5e-9); break;
    case tdrCx: twoSection(0.02, 5e-12, 2.5e-9); break;
    default: break;
    }

    double Z = 50, G = 1, delay = 0;
    switch (TdtCircuit) {
    case tdtStimul: break;
    case tdtDB6NS3: G = 0.5; delay = 3e-9; break;
    case tdtRR5015050: Z = 150; delay = 2e-9; break;
    case tdtLx: Z = 10000; delay = 5e-12; break;
    case tdtCx: Z = 0.02; delay = 5e-12; break;
    default: break;
    }
    const double delta = GssReflection(Z, 50);
    const double back = GssReflection(50, Z);
    R.TdtC0 = delta + 1;
    R.TdtM = G * G * back * back;
    R.TdtQ = G * (back + 1);
    R.TdtDelay = delay;
    R.TdtGain = G;
}

double CalcGssTdrResponse(const TGssTdrRecord& R, double t, bool Inverted)
{
    if (t < 0) return 0;
    const double x = t / R.Tau;
    const double r = (1 - R.Tilt * std::exp(-t / 1.5e-9)) * (1 - std::cos(R.W * t) * std::exp(-x * x));
    return Inverted ? -r : r;
}

double GssTdrValue(const TGssTdrRecord& R, double t, bool Inverted)
{
    if (R.TdrCircuit == tdrOff) return 0;
    const double tp = t - 10e-9;
    double s = 0.5 * CalcGssTdrResponse(R, tp, Inverted) + 0.25 * R.Rho1 * CalcGssTdrResponse(R, tp - R.RoundTrip1, Inverted);
    if (R.TwoSection) {
        double c = R.C0;
        for (int j = 1; std::fabs(c) > 1e-5; ++j) {
            const double td = tp - R.RoundTrip1 - j * R.RoundTrip2;
            if (td < 0) break;
            s += 0.25 * c * R.Q * CalcGssTdrResponse(R, td, Inverted);
            c *= R.M;
        }
    }
    return s;
}

double GssTdtValue(const TGssTdrRecord& R, double t, bool Inverted)
{
    if (R.TdtCircuit == tdtOff) return 0;
    double tp = t - 10e-9 - R.TdtDelay;
    double s = 0;
    double c = R.TdtC0;
    while (c > 1e-5) {
        s += CalcGssTdrResponse(R, tp, Inverted) * c * R.TdtQ;
        tp -= 2 * R.TdtDelay;
        if (tp < 0 || R.TdtDelay <= 0) break;
        c *= R.TdtM;
    }
    return s;
}

} // namespace gss
