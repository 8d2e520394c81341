#include "acquisition/WordDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "acquisition/AcqSettings.h"
#include "acquisition/AcqTraceSink.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/InputBuffers.h"
#include "acquisition/PointPlacement.h"
#include "acquisition/RunState.h"
#include "acquisition/Segments.h"
#include "acquisition/SegmentStream.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TriggerSettings.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "instrument/CalibrationState.h"
#include "instrument/demo/DemoWordStream.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/ReceiveBuffer.h"
#include "platform/Errors.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "platform/VectorUnit.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/SignalObj.h"

int AcqCurrentChannel = 0;
int32_t AcqSeriesOffset[4] = {0, 0, 0, 0};
uint16_t AcqStatusWord = 0;
bool AcqTriggeredFlag = false;
bool AcqDataArrived = false;

namespace {

constexpr uint16_t kCodeEndOfSignal = 2827;
constexpr uint16_t kCodeTimingFull = 7453;
constexpr uint16_t kCodeTimingShort = 7468;
constexpr uint16_t kCodeValue32 = 11308;
constexpr uint16_t kCodeCountedFirst = 0x3A00;
constexpr uint16_t kCodeCountedLast = 0x3AFF;
constexpr uint16_t kCodeTimeStamp = 20046;
constexpr uint16_t kCodeNextSegment = 21331;
constexpr double kGranule = 2e-9;  // interpolator span and coarse tick
constexpr int kDemoWordsPerBlock = 25000;
constexpr size_t kSegmentBlockWords = 300000;

TSpecCodeObj gSpec;
TFastRandomChecker gCheckers[4];
std::vector<uint16_t> gBlock;      // roll and segment demo words of one block
std::vector<uint16_t> gDemoWords;  // the other demo words of one block
TDecoderEvents* gEvents = nullptr;
bool gKeepPointBeforeLeft = false;

// The interpolator runs backwards on some instruments ("Interp:Inversion").
bool InterpolatorInverted() { return GetInterpInversion(); }

double SampleRateForTiming() { return IsRandomSampling() ? 5e8 : GetTBSampleRate(); }

void DecodeTimingCode(int64_t coarse, uint16_t code, bool full)
{
    const bool freeRun = code == 0xFFFF;
    AcqTriggeredFlag = !freeRun;
    if (gEvents) gEvents->SeriesTriggered(freeRun);
    const int mode = GetAcqModeForCalc();
    const bool noFine = mode != 0 && mode != 6 && IsRealTimeSampling();
    const double delay = ComputeTriggerDelay(coarse, code, noFine);
    if (full && IsSegmentedRun()) StoreSegmentTriggerDelay(delay);
    else StartNewSeries(delay);
}

void DecodeTimingCodeFull()
{
    uint16_t code = 0;
    int64_t coarse = 0;
    ReadCoarseAndInterpolator(code, coarse);
    DecodeTimingCode(coarse, code, true);
}

void DecodeTimingCodeShort() { DecodeTimingCode(0, uint16_t(gSpec.GetAdditionalData(0)), false); }

void TakeStatusWord()
{
    if (gSpec.FCountOfAdditionalData >= 2 && gSpec.GetAdditionalData(0) == 0)
        AcqStatusWord = uint16_t(gSpec.GetAdditionalData(1));
}

} // namespace

// ---- TSpecCodeObj ----------------------------------------------------------------------

void TSpecCodeObj::ClearBeforeStart()
{
    FReceivingAdditionalCommandData = false;
    FWaiting_Command_SpecCode = false;
}

void TSpecCodeObj::PrepareReceivingAdditionalData(int32_t N)
{
    FCountOfAdditionalData = N;
    FIndexOAdditionalData = 0;
    FReceivingAdditionalCommandData = true;
}

TSpecCodeObj& SpecCodeObj() { return gSpec; }

// ---- TFastRandomChecker ------------------------------------------------------------------

void TFastRandomChecker::StartNewAcq(int32_t aSeriesCount)
{
    // The bit set holds 10,016 series; a longer count is cut to what it can track.
    FSeriesCount = std::clamp(aSeriesCount, 0, kMaxSeries);
    std::fill(std::begin(FBitArray), std::end(FBitArray), 0u);
    FFilledSeriesCount = 0;
}

bool TFastRandomChecker::CheckAndAddSeriesNo(int32_t Series)
{
    if (Series < 0 || Series >= kMaxSeries) return true;
    uint32_t& word = FBitArray[Series / 32];
    const uint32_t bit = 1u << (Series % 32);
    if (word & bit) return true;
    word |= bit;
    ++FFilledSeriesCount;
    return false;
}

TFastRandomChecker& FastRandomChecker(int channel) { return gCheckers[std::clamp(channel, 0, 3)]; }

// ---- channel order -------------------------------------------------------------------------

int FirstChannelOfMask()
{
    for (int c = 0; c < 4; ++c)
        if (IsChannelAcquired(c)) return c;
    KASSERT_FAIL(QStringLiteral("FirstChannelOfMask: no channel acquired"));
}

int LastChannelOfMask()
{
    for (int c = 3; c >= 0; --c)
        if (IsChannelAcquired(c)) return c;
    KASSERT_FAIL(QStringLiteral("LastChannelOfMask: no channel acquired"));
}

int NextChannelOfMask(int channel)
{
    for (int c = channel + 1; c < 4; ++c)
        if (IsChannelAcquired(c)) return c;
    return FirstChannelOfMask();
}

bool IsChannelSkipped(int channel)
{
    // The offset first: it is cheap and decides almost every word.
    const int32_t offset = AcqSeriesOffset[channel];
    if (offset >= 0) return false;
    const TLowJitterModeAll lj = GetLowJitterFullMode();
    if (lj == ljmTriggered) return offset < -10000;
    return IsFastRandomModeActive() && lj != ljmFreeRun;
}

// ---- the stream ------------------------------------------------------------------------------

bool DecodeSpecialCode(uint16_t code)
{
    gSpec.FCurrent_SpecCommand = code;
    switch (code) {
    case kCodeEndOfSignal: EndOfSignalReceived(); return true;
    case kCodeTimingFull: gSpec.PrepareReceivingAdditionalData(3); break;
    case kCodeTimingShort: gSpec.PrepareReceivingAdditionalData(1); break;
    case kCodeValue32: gSpec.PrepareReceivingAdditionalData(2); break;
    case kCodeTimeStamp: gSpec.PrepareReceivingAdditionalData(3); break;
    case kCodeNextSegment: BeginNextSegmentBody(); break;
    default:
        if (code >= kCodeCountedFirst && code <= kCodeCountedLast)
            gSpec.PrepareReceivingAdditionalData(int32_t(std::max<uint32_t>(1, DecodeExpByte(uint8_t(code & 0xFF)))));
        break;
    }
    return false;
}

bool StoreSpecCodeDataWord(uint16_t word)
{
    // A counted block may announce more words than the store holds: all are
    // consumed, the first 21 kept.
    gSpec.SetAdditionalData(gSpec.FIndexOAdditionalData, int16_t(word));
    ++gSpec.FIndexOAdditionalData;
    if (gSpec.FIndexOAdditionalData < gSpec.FCountOfAdditionalData) return true;
    gSpec.FReceivingAdditionalCommandData = false;
    const uint16_t code = gSpec.FCurrent_SpecCommand;
    if (code == kCodeTimingFull) DecodeTimingCodeFull();
    else if (code == kCodeTimingShort) DecodeTimingCodeShort();
    else if (code == kCodeValue32) {
    } else if (code >= kCodeCountedFirst && code <= kCodeCountedLast) TakeStatusWord();
    else if (code == kCodeTimeStamp) {
        // A plain run has no use for segment time stamps.
        if (IsSegmentedRun()) StoreSegmentTimeStamp(gSpec.FMAdditionalData, gSpec.FIndexOAdditionalData);
    } else KASSERT_FAIL(QStringLiteral("GUI/Sources/SignalAcqRun_4: no handler for code ") + QString::number(code));
    return false;
}

bool DecodeStreamWord(uint16_t w)
{
    if (gSpec.FReceivingAdditionalCommandData) {
        StoreSpecCodeDataWord(w);
    } else if (w == 0 && !gSpec.FWaiting_Command_SpecCode) {
        gSpec.FWaiting_Command_SpecCode = true;
    } else if (gSpec.FWaiting_Command_SpecCode) {
        gSpec.FWaiting_Command_SpecCode = false;
        if (DecodeSpecialCode(w)) {
            FinishAllInputBuffers();
            return true;
        }
    } else {
        AcqDataArrived = true;
        // With no channel acquired a data word has no owner and is dropped.
        if (AcqChannelMask == 0) return false;
        const int c = IsChannelAcquired(AcqCurrentChannel) ? AcqCurrentChannel : FirstChannelOfMask();
        if (!IsChannelSkipped(c))
            if (TInputSignalBuff* b = InputBuffer(c)) b->PutNextChPoint(w);
        AcqCurrentChannel = NextChannelOfMask(c);
    }
    return false;
}

namespace {

// Spreads the point sets of four channels (four data words each) over the
// channels' buffers, up to the first set that holds a 0 word: the number of
// sets spread (at most sets).
uint32_t SpreadFourChannelSetsPlain(const uint16_t* w, uint32_t sets, float* const out[4])
{
    // The whole sets before the next 0 word, found a block at a time.
    uint32_t whole = 0;
    constexpr uint32_t kScan = 16;
    while (whole + kScan <= sets) {
        uint16_t least = 0xFFFF;
        const uint16_t* q = w + 4 * whole;
        for (uint32_t j = 0; j < 4 * kScan; ++j) least = std::min(least, q[j]);
        if (least == 0) break;
        whole += kScan;
    }
    for (; whole < sets; ++whole) {
        const uint16_t* q = w + 4 * whole;
        if (q[0] == 0 || q[1] == 0 || q[2] == 0 || q[3] == 0) break;
    }
    float* d0 = out[0];
    float* d1 = out[1];
    float* d2 = out[2];
    float* d3 = out[3];
    for (uint32_t j = 0; j < whole; ++j) {
        d0[j] = float(w[4 * j]);
        d1[j] = float(w[4 * j + 1]);
        d2[j] = float(w[4 * j + 2]);
        d3[j] = float(w[4 * j + 3]);
    }
    return whole;
}

#if defined(KESTRA_X86_SIMD)
// Eight sets at a time in two registers: each channel's eight words gathered
// by byte and word shuffles, widened and converted. A block with a 0 word
// goes to the plain spread, which stops at its set.
KESTRA_TARGET_AVX2 uint32_t SpreadFourChannelSetsAvx2(const uint16_t* w, uint32_t sets, float* const out[4])
{
    // Within each 128-bit lane (two sets): the words of channel c of both sets in dword c.
    const __m256i byChannel = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                               0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    // After the dword unpacks: channel 0 (or 2) of sets 0..7 in the low half, 1 (or 3) in the high.
    const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i zero = _mm256_setzero_si256();
    float* const d0 = out[0];
    float* const d1 = out[1];
    float* const d2 = out[2];
    float* const d3 = out[3];
    uint32_t j = 0;
    for (; j + 8 <= sets; j += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 4 * j));       // sets 0..3
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 4 * j + 16));  // sets 4..7
        const __m256i zeros = _mm256_or_si256(_mm256_cmpeq_epi16(a, zero), _mm256_cmpeq_epi16(b, zero));
        if (!_mm256_testz_si256(zeros, zeros)) break;
        const __m256i sa = _mm256_shuffle_epi8(a, byChannel);
        const __m256i sb = _mm256_shuffle_epi8(b, byChannel);
        const __m256i c01 = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi32(sa, sb), inOrder);
        const __m256i c23 = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi32(sa, sb), inOrder);
        _mm256_storeu_ps(d0 + j, _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(c01))));
        _mm256_storeu_ps(d1 + j, _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(c01, 1))));
        _mm256_storeu_ps(d2 + j, _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(c23))));
        _mm256_storeu_ps(d3 + j, _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(c23, 1))));
    }
    float* const rest[4] = {d0 + j, d1 + j, d2 + j, d3 + j};
    return j + SpreadFourChannelSetsPlain(w + 4 * j, sets - j, rest);
}

// The words of the mask as floats, at their lanes (all sixteen: the plain
// store). The zero-masking forms with every lane set are the plain
// instructions; the plain intrinsics start from an undefined register, which
// the compiler warns about.
KESTRA_TARGET_AVX512 inline void Store16(float* to, __m256i words, __mmask16 m = 0xFFFF)
{
    _mm512_mask_storeu_ps(to, m, _mm512_maskz_cvtepi32_ps(0xFFFF, _mm512_maskz_cvtepu16_epi32(0xFFFF, words)));
}

// The sets of a block of sixteen (the first of the mask) spread to the
// channels: a and b hold the block's sets 0..7 and 8..15.
KESTRA_TARGET_AVX512 inline void SpreadBlock(__m512i a, __m512i b, __m512i pick01, __m512i pick23, float* const d[4],
                                             uint32_t j, __mmask16 m = 0xFFFF)
{
    const __m512i c01 = _mm512_permutex2var_epi16(a, pick01, b);
    const __m512i c23 = _mm512_permutex2var_epi16(a, pick23, b);
    Store16(d[0] + j, _mm512_maskz_extracti64x4_epi64(0xF, c01, 0), m);
    Store16(d[1] + j, _mm512_maskz_extracti64x4_epi64(0xF, c01, 1), m);
    Store16(d[2] + j, _mm512_maskz_extracti64x4_epi64(0xF, c23, 0), m);
    Store16(d[3] + j, _mm512_maskz_extracti64x4_epi64(0xF, c23, 1), m);
}

// Sixteen sets at a time: two word permutes gather each channel's sixteen
// words from the two registers of the block, in the halves of two registers.
// The last sets (fewer than sixteen) the same way, their words loaded and
// their values stored under masks. A block with a 0 word goes to the AVX2
// spread, which stops at its set.
KESTRA_TARGET_AVX512 uint32_t SpreadFourChannelSetsAvx512(const uint16_t* w, uint32_t sets, float* const out[4])
{
    // Word 4s + c of the block is channel c of set s: channels 0 and 1 (2 and 3) of sets 0..15 in the two halves.
    alignas(64) static constexpr uint16_t kPick01[32] = {0,  4,  8,  12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60,
                                                         1,  5,  9,  13, 17, 21, 25, 29, 33, 37, 41, 45, 49, 53, 57, 61};
    alignas(64) static constexpr uint16_t kPick23[32] = {2,  6,  10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58, 62,
                                                         3,  7,  11, 15, 19, 23, 27, 31, 35, 39, 43, 47, 51, 55, 59, 63};
    const __m512i pick01 = _mm512_load_si512(kPick01);
    const __m512i pick23 = _mm512_load_si512(kPick23);
    uint32_t j = 0;
    for (; j + 16 <= sets; j += 16) {
        const __m512i a = _mm512_loadu_si512(w + 4 * j);       // sets 0..7
        const __m512i b = _mm512_loadu_si512(w + 4 * j + 32);  // sets 8..15
        if ((_mm512_testn_epi16_mask(a, a) | _mm512_testn_epi16_mask(b, b)) != 0) break;
        SpreadBlock(a, b, pick01, pick23, out, j);
    }
    if (const uint32_t left = sets - j; left > 0 && left < 16) {
        // Words 0..31 in a, 32..63 in b: 4 x left of them.
        const uint32_t words = 4 * left;
        const __mmask32 inA = words >= 32 ? ~__mmask32(0) : __mmask32((1u << words) - 1);
        const __mmask32 inB = words > 32 ? __mmask32((1u << (words - 32)) - 1) : 0;
        const __m512i a = _mm512_maskz_loadu_epi16(inA, w + 4 * j);
        const __m512i b = _mm512_maskz_loadu_epi16(inB, w + 4 * j + 32);
        if ((_mm512_mask_testn_epi16_mask(inA, a, a) | _mm512_mask_testn_epi16_mask(inB, b, b)) == 0) {
            SpreadBlock(a, b, pick01, pick23, out, j, __mmask16((1u << left) - 1));
            return sets;
        }
    }
    float* const rest[4] = {out[0] + j, out[1] + j, out[2] + j, out[3] + j};
    return j + SpreadFourChannelSetsAvx2(w + 4 * j, sets - j, rest);
}

// Two channels, sixteen sets at a time: one word permute puts each channel's
// sixteen words in a half of the register. Stops before the block with a 0
// word; the caller takes the rest set by set.
KESTRA_TARGET_AVX512 uint32_t SpreadTwoChannelSetsAvx512(const uint16_t* w, uint32_t sets, float* d0, float* d1)
{
    alignas(64) static constexpr uint16_t kPick[32] = {0, 2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,
                                                       1, 3,  5,  7,  9,  11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31};
    const __m512i pick = _mm512_load_si512(kPick);
    uint32_t j = 0;
    for (; j + 16 <= sets; j += 16) {
        const __m512i a = _mm512_loadu_si512(w + 2 * j);
        if (_mm512_testn_epi16_mask(a, a) != 0) break;
        const __m512i c01 = _mm512_permutexvar_epi16(pick, a);
        Store16(d0 + j, _mm512_maskz_extracti64x4_epi64(0xF, c01, 0));
        Store16(d1 + j, _mm512_maskz_extracti64x4_epi64(0xF, c01, 1));
    }
    return j;
}
#endif

// Without a whole-block form the two channels' sets are taken set by set.
uint32_t SpreadTwoChannelSetsPlain(const uint16_t*, uint32_t, float*, float*) { return 0; }

// The whole sets of two channels before the next 0 word, as far as the
// level's form spreads them at once: the number of sets spread. AVX2 has no
// form of its own (the plain one).
constexpr platform::TVectorForms<uint32_t (*)(const uint16_t*, uint32_t, float*, float*)> kSpreadTwoChannelSets =
    KESTRA_VECTOR_FORMS(SpreadTwoChannelSetsPlain, SpreadTwoChannelSetsPlain, SpreadTwoChannelSetsAvx512);

uint32_t SpreadTwoChannelSets(const uint16_t* w, uint32_t sets, float* d0, float* d1)
{
    return kSpreadTwoChannelSets.Form()(w, sets, d0, d1);
}

constexpr platform::TVectorForms<uint32_t (*)(const uint16_t*, uint32_t, float* const[4])> kSpreadFourChannelSets =
    KESTRA_VECTOR_FORMS(SpreadFourChannelSetsPlain, SpreadFourChannelSetsAvx2, SpreadFourChannelSetsAvx512);

uint32_t SpreadFourChannelSets(const uint16_t* w, uint32_t sets, float* const out[4])
{
    return kSpreadFourChannelSets.Form()(w, sets, out);
}

} // namespace

uint32_t DecodeDataRun(const uint16_t* w, uint32_t n)
{
    if (gSpec.FReceivingAdditionalCommandData || gSpec.FWaiting_Command_SpecCode || AcqChannelMask == 0) return 0;
    // The acquired channels in their turn, each with its buffer's next place,
    // or none where the words of a skipped channel (or one without a
    // buffer) are dropped.
    int order[4];
    float* dst[4];
    TInputSignalBuff* buf[4];
    uint32_t put[4] = {0, 0, 0, 0};
    int k = 0;
    uint32_t room = TInputSignalBuff::kCapacity;
    for (int c = 0; c < 4; ++c) {
        if (!IsChannelAcquired(c)) continue;
        TInputSignalBuff* b = IsChannelSkipped(c) ? nullptr : InputBuffer(c);
        // A high-resolution buffer takes its codes one by one.
        if (b && b->IsHiRes()) return 0;
        order[k] = c;
        buf[k] = b;
        dst[k] = b ? b->AppendPlace() : nullptr;
        if (b) room = std::min(room, b->Room());
        ++k;
    }
    // No buffer overflows here: the word that would is left to the word-by-word path.
    const uint32_t limit = uint32_t(std::min<uint64_t>(n, uint64_t(room) * uint32_t(k)));
    int p = 0;
    while (order[p] != AcqCurrentChannel && p + 1 < k) ++p;
    if (order[p] != AcqCurrentChannel) p = 0;
    uint32_t i = 0;
    // The rest of a set begun in an earlier run, then whole sets, then a last partial one.
    for (; i < limit && p != 0 && w[i] != 0; ++i) {
        if (dst[p]) dst[p][put[p]++] = float(w[i]);
        p = p + 1 == k ? 0 : p + 1;
    }
    if (p == 0) {
        if (k == 4 && dst[0] && dst[1] && dst[2] && dst[3]) {
            // Four acquired channels, the common case: the whole sets before
            // the next 0 word, spread at once. Each channel goes on from its
            // own place: the rest of a set begun in an earlier block has
            // given the later channels one value more.
            float* const out[4] = {dst[0] + put[0], dst[1] + put[1], dst[2] + put[2], dst[3] + put[3]};
            const uint32_t sets = SpreadFourChannelSets(w + i, (limit - i) / 4, out);
            i += 4 * sets;
            for (uint32_t& at : put) at += sets;
        } else {
            if (k == 2 && dst[0] && dst[1]) {
                const uint32_t sets = SpreadTwoChannelSets(w + i, (limit - i) / 2, dst[0] + put[0], dst[1] + put[1]);
                i += 2 * sets;
                put[0] += sets;
                put[1] += sets;
            }
            for (; i + uint32_t(k) <= limit; i += uint32_t(k)) {
                bool zero = false;
                for (int q = 0; q < k; ++q) zero |= w[i + uint32_t(q)] == 0;
                if (zero) break;
                for (int q = 0; q < k; ++q)
                    if (dst[q]) dst[q][put[q]++] = float(w[i + uint32_t(q)]);
            }
        }
    }
    for (; i < limit && w[i] != 0; ++i) {
        if (dst[p]) dst[p][put[p]++] = float(w[i]);
        p = p + 1 == k ? 0 : p + 1;
    }
    for (int q = 0; q < k; ++q)
        if (buf[q]) buf[q]->Appended(put[q]);
    if (i > 0) {
        AcqDataArrived = true;
        AcqCurrentChannel = order[p];
    }
    return i;
}

namespace {
// The decoder expects a data word next: no escape pending, no additional words due.
bool ExpectsDataWord() { return !gSpec.FReceivingAdditionalCommandData && !gSpec.FWaiting_Command_SpecCode; }
} // namespace

bool DecodeWords(const uint16_t* w, uint32_t n, uint32_t& used)
{
    // Runs of data words in bulk, until a data word is refused there (a
    // high-resolution buffer, a full one, no channel): then word by word.
    bool bulk = true;
    uint32_t i = 0;
    while (i < n) {
        if (bulk && ExpectsDataWord() && w[i] != 0) {
            const uint32_t run = DecodeDataRun(w + i, n - i);
            bulk = run > 0;
            i += run;
            if (i >= n) break;
        }
        if (DecodeStreamWord(w[i++])) {
            used = i;
            return true;
        }
    }
    used = i;
    return false;
}

void EndOfSignalReceived()
{
    InterpolatorSignalEnded();
    ++AcqPassCount;
    const qint64 start = FirstAcquisitionMs();
    for (int c = 0; c < 4; ++c)
        if (IsChannelAcquired(c)) SignalObj(c).SetStartAcqTimeMs(start);
    if (IsSegmentedRun()) SegmentedEndOfSignal();
    SetAcquisitionRunning(false);
}

namespace {
// Decodes up to n ready words of the receive ring. Runs of data words are
// decoded from a copy and then taken; every other word is taken before it
// is decoded, as its handling may read the ring itself (an acquisition
// break drains it). True when the signal ended.
bool DecodeRingWords(TGetSingalBuffer& ring, uint32_t n)
{
    static uint16_t chunk[4096];
    bool bulk = true;
    while (n > 0) {
        if (bulk && ExpectsDataWord() && ring.Value(0) > 0) {
            const uint32_t ready = ring.PeekPoints(chunk, std::min<uint32_t>(n, std::size(chunk)));
            const uint32_t run = DecodeDataRun(chunk, ready);
            // A data word refused in bulk: the rest of the block word by word.
            bulk = run > 0;
            ring.Getting_N_Points(run);
            n -= run;
            if (run > 0) continue;
        }
        uint16_t w;
        if (!ring.Extract_aPoint(w)) return false;
        --n;
        if (DecodeStreamWord(w)) return true;
    }
    return false;
}
} // namespace

bool ReadAndDecodeAcqBlock()
{
    enum { srcInstrument, srcBlock, srcDemo } source;
    uint32_t n = 0;
    TGetSingalBuffer& ring = GetSingalBuffer();
    const bool segmented = IsSegmentedRun();
    if (RealDataFlag()) {
        if (!ReadAcquisitionData(n, false)) return false;
        source = srcInstrument;
    } else if (segmented) {
        // Every segment word that is due goes into one block.
        gBlock.clear();
        while (gBlock.size() < kSegmentBlockWords && IsDemoSegmentDataDue()) gBlock.push_back(GetDemoSegmentWord());
        n = uint32_t(gBlock.size());
        source = srcBlock;
    } else if (IsRollSampling()) {
        std::this_thread::yield();
        // Roll keeps the first record length of words and drops the rest, in
        // whole point sets (one word per acquired channel), so that the
        // channels keep their turns: the block holds the largest multiple of
        // the channel count within the record length.
        int k = 0;
        for (int c = 0; c < 4; ++c)
            if (IsChannelAcquired(c)) ++k;
        k = std::max(k, 1);
        const size_t cap = std::max(size_t(std::max(GetTBRecLen(), 1)) / size_t(k), size_t(1)) * size_t(k);
        gBlock.clear();
        uint64_t taken = 0;
        while (IsDemoDataDue()) {
            const uint16_t w = GetDemoDataWord();
            if (gBlock.size() < cap) gBlock.push_back(w);
            ++taken;
        }
        while (taken % uint64_t(k) != 0) {
            const uint16_t w = GetDemoDataWord();
            if (gBlock.size() < cap) gBlock.push_back(w);
            ++taken;
        }
        n = uint32_t(gBlock.size());
        source = srcBlock;
    } else {
        n = uint32_t(std::min(std::max(AcqWordsPerRead, 0), kDemoWordsPerBlock));
        source = srcDemo;
    }
    AcqDataArrived = false;
    if (n == 0) {
        if (gEvents) gEvents->BlockDecoded(false);
        return true;
    }

    TAcqTraceSink* sink = AcqTraceSink();
    if (sink) sink->BeginUpdate();
    bool ended = false;
    try {
        uint32_t used = 0;
        if (source == srcInstrument) {
            ended = DecodeRingWords(ring, n);
        } else if (source == srcBlock) {
            ended = DecodeWords(gBlock.data(), n, used);
        } else {
            // The slots of the block whose words are not due yet stay empty.
            gDemoWords.resize(kDemoWordsPerBlock);
            const int got = TakeDueDemoWords(gDemoWords.data(), int(n));
            ended = DecodeWords(gDemoWords.data(), uint32_t(got), used);
        }
    } catch (...) {
        // What arrived is still placed and the screen batch closed.
        try {
            if (segmented) {
                if (gEvents) gEvents->SegmentReached(AcqSegmentCounter + 1);
                UpdateOwedChannelPreviews();
            } else {
                PlaceUnreadPoints();
            }
        } catch (...) {
        }
        if (sink) sink->EndUpdate();
        throw;
    }
    try {
        // A segmented run places its segments as they end; the zone shows its progress.
        if (segmented) {
            if (gEvents) gEvents->SegmentReached(AcqSegmentCounter + 1);
            UpdateOwedChannelPreviews();
        } else {
            PlaceUnreadPoints();
        }
    } catch (...) {
        if (sink) sink->EndUpdate();
        throw;
    }
    if (sink) sink->EndUpdate();
    if (ended) FinishChannelTraces();
    if (gEvents) gEvents->BlockDecoded(AcqDataArrived);
    return true;
}

void FinishChannelTraces()
{
    TAcqTraceSink* sink = AcqTraceSink();
    if (!sink) return;
    sink->BeginUpdate();
    for (int c = 0; c < 4; ++c)
        if (IsChannelAcquired(c)) sink->FinishOfSignal(c);
    sink->EndUpdate();
}

// ---- timing -------------------------------------------------------------------------------------

void ReadCoarseAndInterpolator(uint16_t& code, int64_t& coarse)
{
    const uint32_t v = uint32_t(uint16_t(gSpec.GetAdditionalData(1))) * 65536u + uint16_t(gSpec.GetAdditionalData(0));
    if (v == 0) coarse = 555;
    else if (v <= 9) coarse = int64_t(v) + 10000;
    else coarse = int64_t(v) - 10;
    code = uint16_t(gSpec.GetAdditionalData(2));
}

void GetInterpolatorLimits(uint16_t code, double& low, double& range)
{
    double high = 0;
    ReadInterpolatorLimits(code, low, high);
    range = high - low;
}

void SetDecoderEvents(TDecoderEvents* events) { gEvents = events; }
void SetKeepPointBeforeLeft(bool keep) { gKeepPointBeforeLeft = keep; }

double ComputeTriggerDelay(int64_t coarse, uint16_t code, bool noFine)
{
    const double rate = SampleRateForTiming();
    const int64_t P = NearestInt64(1e9 / rate);
    const bool freeRun = code == 0xFFFF;
    double delay = 0;
    if (!noFine) {
        const int64_t h = P / 2;
        // A sample period below 2 ns leaves no coarse steps to count.
        int64_t a = 0;
        if (h > 0) a = freeRun ? RandomInt(int(std::min<int64_t>(h, 2147483647))) : coarse % h;
        delay = double(a) * kGranule;
        if (freeRun) {
            delay += RandomUniform() * kGranule;
        } else {
            double low, range;
            GetInterpolatorLimits(code, low, range);
            range = std::max(range, 1000.0);
            const double f = double(code) + RandomUniform();
            delay += InterpolatorInverted() ? (1 - (f - low) / range) * kGranule : (f - low) * kGranule / range;
        }
    }
    return delay - double(LastPretriggerPoints()) / rate;
}

void StartNewSeries(double delay)
{
    PlaceUnreadPointsOfSeries();
    if (!AreAllInputBuffersEmpty()) {
        if (AcqChannelMask) AcqCurrentChannel = FirstChannelOfMask();
        StartNewAcqAllBuffers();
        ++AcqPassCount;
        if (TAcqTraceSink* sink = AcqTraceSink())
            for (int c = 0; c < 4; ++c)
                if (IsChannelAcquired(c)) sink->ContinueNewPartOfRandomSignal(c);
    }
    if (IsFastRandomModeActive()) PlaceSeriesFastRandom(delay);
    else PlaceSeriesRegular(delay);
}

namespace {
// Smallest whole number of periods T that reaches o: ceil(o / T).
int32_t PeriodsToReach(double o, double T)
{
    const double q = o / T;
    double j = std::trunc(q);
    if (o - j * T > 0) j += 1;
    return int32_t(std::clamp(j, -2147483647.0, 2147483647.0));
}

// Deskew, zero time and the trigger source's zero time (the same for every
// channel) of a channel, read for each series: a deskew turned while a slow
// random sub-acquisition runs moves the series that follow it at once.
double ChannelTimeCorrection(int c, double triggerZeroTime)
{
    return GetChannelDeskew(c) + GetChannelZeroTime(c) + triggerZeroTime;
}

// The triggered low-jitter mode reaches 20 ps further to the left: the
// reference may move a sample that far.
double LowJitterMargin() { return GetLowJitterFullMode() == ljmTriggered ? 20e-12 : 0.0; }
} // namespace

void PlaceSeriesRegular(double delay)
{
    KASSERT(delay >= -1e8, QStringLiteral("PlaceSeriesRegular: delay out of range"));
    const double L = GetTrigTimeOffset();
    const double T = 1.0 / SampleRateForTiming();
    const double tpp = GetTimePerPoint();
    // What is the same for every channel, read once for the series.
    const double triggerZeroTime = TriggerSourceZeroTimeForRun();
    const double margin = LowJitterMargin();
    const bool random = IsRandomSampling();
    const double lastOffset = double(PlacementInterleaveFactor() - 1);
    for (int c = 0; c < 4; ++c) {
        if (!IsChannelAcquired(c)) continue;
        TSignalObj& s = SignalObj(c);
        const double t0 = delay + ChannelTimeCorrection(c, triggerZeroTime);
        const int32_t j = PeriodsToReach(L - t0 - margin, T);
        // The characterisation keeps the one point before the left edge.
        s.SetPointsBeforeLeft(gKeepPointBeforeLeft ? 1 : j);
        const double t1 = t0 + double(j) * T;
        if (random) {
            const double o = std::trunc((t1 - L) / tpp);
            AcqSeriesOffset[c] = int32_t(std::clamp(o, -2147483647.0, lastOffset));
            s.SetFactFirstPointTime(L);
        } else {
            s.SetFactFirstPointTime(t1);
        }
    }
}

int32_t SeriesOfFastRandomTime(int channel, double time)
{
    const double s = std::trunc(time / GetTimePerPoint());
    TFastRandomChecker& ch = FastRandomChecker(channel);
    if (!(s < double(ch.GetSeriesCount()))) return -1;
    if (s < 0) return -1;
    if (ch.CheckAndAddSeriesNo(int32_t(s))) return -5;
    return int32_t(s);
}

int32_t SeriesOfLowJitterTime(int channel, double time)
{
    const double tpp = GetTimePerPoint();
    const double w = std::nearbyint(20e-12 / tpp);
    const double s = std::floor(time / tpp);
    if (s >= -w && s < double(FastRandomChecker(channel).GetSeriesCount()) + w) return int32_t(s);
    return kLowJitterNoSeries;
}

void PlaceSeriesFastRandom(double delay)
{
    KASSERT(delay >= -1e8, QStringLiteral("PlaceSeriesFastRandom: delay out of range"));
    const double L = GetTrigTimeOffset();
    const double T = 1.0 / SampleRateForTiming();
    for (int c = 0; c < 4; ++c) {
        if (!IsChannelAcquired(c)) continue;
        TSignalObj& s = SignalObj(c);
        // The delays the equivalent-time window was sent with.
        const double t0 = delay + AcqChannelDelay[c];
        const double o = std::max(0.0, L - t0 - LowJitterMargin());
        const int32_t j = PeriodsToReach(o, T);
        s.SetPointsBeforeLeft(j);
        const double t1 = t0 + double(j) * T - L;
        AcqSeriesOffset[c] =
            GetLowJitterFullMode() == ljmTriggered ? SeriesOfLowJitterTime(c, t1) : SeriesOfFastRandomTime(c, t1);
        s.SetFactFirstPointTime(L);
    }
}
