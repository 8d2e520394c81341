// One frame of a trace layer, from the samples to the screen. "The look" is
// the next moment the screen's picture is needed: a frame prepared in slices
// (TSignalScreen::PrepareFrameSlice), a paint or read of the bitmap, or any
// code that reads the layer's cells or ink (Settle()).
//
// 1. Samples arrive. NewBeginSignalPainting opens a pass; point placement
//    (during the acquisition) or the painting of a whole waveform hands over
//    runs of samples (NewAddPoints). For separate points with simple or
//    persistence ink, a run is put off (PutOffRun): each sample only gets its
//    new pixel in FAbscissOfLastSignalPoints / FArrayOfPoints; the counts,
//    the live bits and the ink are left alone. FOffFirst..FOffEnd spans the
//    samples put off (RunsOff()), and FLookX / FLookY keep, per sample, the
//    pixel the counts still hold from the last look. With persistence ink
//    every pixel a run gives is also noted in FTakenOff (one bit a pixel;
//    FTakenList lists its words unless FTakenAll; strided runs queue in
//    FTakenQueue first), and FStampOff is the ink's time of that run. PutOff
//    tells the screen that work waits. Vectors, grading and large dots place
//    each sample at once instead (PlaceSample).
// 2. Many runs between two looks cost only these writes; a sample that
//    moves away and back costs nothing at the look.
// 3. At the look, settling comes in two pieces, each a piece of work of its
//    own in a frame's slices. SettleMoves: CollectMoves compares each sample
//    put off with its look pixel and lists the moves; every new pixel is
//    taken first, then the old ones are left (counts, live bits, marks for
//    recomposition), so that a pixel one sample leaves and another takes
//    never fades. With persistence ink the pixels left are noted in FTakenOff
//    too, FTakenOff becomes FKeepOff with the stamp FKeepStamp, and
//    SettleRest() holds. KeepLeft then hands the ink every pixel of FKeepOff
//    that no sample covers now: a pixel a sample passed through between two
//    looks leaves its persistence trail even though it never showed live.
//    Runs put off between the two pieces note theirs in the fresh FTakenOff;
//    whatever reads the ink first runs KeepLeft (SettleNow, SostaritjTochki),
//    and the screen never composes a layer between the pieces.
// 4. The screen composes the marked pixels band by band and paints. The
//    persistence tick (TScopeCRT::OtrabotatjPreryvaniePoTajmeru) then ages the
//    ink through SostaritjTochki, after any pending KeepLeft.
#include "display/PutOffRuns.h"

#include <algorithm>
#include <bit>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "display/Inks.h"
#include "display/TraceLayer.h"
#include "platform/Errors.h"
#include "platform/Prefetch.h"
#include "platform/VectorUnit.h"
#include "waveforms/BaseTypes.h"

namespace {
// What a run of samples put off works on (see TPutOffRuns::PutOffRun).
struct TPutOffState {
    int32_t* columns;  // per sample: its pixel
    int32_t* rows;
    int used;  // one past the highest sample with a row
    uint32_t* taken;  // null: the pixels taken are not noted there
    uint32_t* words;  // room for the word of taken and the bit of every sample of the chunk
    uint32_t* bits;
    uint32_t* queue;  // null: nor queued (see TPutOffRuns::FTakenQueue)
    size_t queued;
    int takenWords;   // words of 32 rows a column
    int spare;  // the first of 16 words of taken after the layer's (kept clear)
    int xLast, yLast;
};

#if defined(KESTRA_X86_SIMD)

// Samples i0 + k x step of a chunk (step 1 or more) taking pixels (xs[k],
// ys[k]), sixteen at a time, as PutOffSamples takes them one by one; answers
// how many it took.
KESTRA_TARGET_AVX512 int PutOffSixteensAvx512(TPutOffState& s, int i0, int step, int n, const int* xs, const int* ys)
{
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i zero = _mm512_setzero_si512(), xMax = _mm512_set1_epi32(s.xLast - 1),
                  yMax = _mm512_set1_epi32(s.yLast - 1), columnWords = _mm512_set1_epi32(s.takenWords),
                  one = _mm512_set1_epi32(1), rowBits = _mm512_set1_epi32(31);
    int k = 0, noted = 0;
    for (; k + 16 <= n; k += 16) {
        const int first = i0 + k * step;
        const __m512i x = _mm512_loadu_si512(xs + k), y = _mm512_loadu_si512(ys + k);
        if (step == 1) {
            _mm512_storeu_si512(s.columns + first, x);
            _mm512_storeu_si512(s.rows + first, y);
        } else {
            for (int q = 0; q < 16; ++q) {
                s.columns[first + q * step] = xs[k + q];
                s.rows[first + q * step] = ys[k + q];
            }
        }
        const __mmask16 drawn = _mm512_test_epi32_mask(y, y);
        if (drawn) s.used = std::max(s.used, first + (31 - std::countl_zero(uint32_t(drawn))) * step + 1);
        if (!s.taken && !s.queue) continue;
        // Inside the layer's border.
        __mmask16 inside = _mm512_mask_cmpgt_epi32_mask(drawn, x, zero);
        inside = _mm512_mask_cmple_epi32_mask(inside, x, xMax);
        inside = _mm512_mask_cmpgt_epi32_mask(inside, y, zero);
        inside = _mm512_mask_cmple_epi32_mask(inside, y, yMax);
        if (s.queue) {
            if (!inside) continue;
            // Packed in a register and stored whole (the queue has room for
            // 16 more): a packing store to memory is slow on some processors.
            const __m512i entry = _mm512_or_si512(_mm512_maskz_slli_epi32(0xFFFF, x, 16), y);
            _mm512_storeu_si512(s.queue + s.queued, _mm512_maskz_compress_epi32(inside, entry));
            s.queued += size_t(std::popcount(unsigned(inside)));
            continue;
        }
        // The word and bit of each pixel, for the pass below to write lane
        // after lane with no branch: a lane outside writes nothing to a
        // spare word of its own (so do sixteen lanes all outside: the pass
        // reads every sixteen). (Runs of neighbouring samples: the look
        // walks every word, none is listed.)
        const __m512i word = _mm512_mask_add_epi32(_mm512_add_epi32(_mm512_set1_epi32(s.spare), lanes), inside,
                                                   _mm512_mullo_epi32(x, columnWords),
                                                   _mm512_maskz_srai_epi32(0xFFFF, y, 5));
        _mm512_storeu_si512(s.words + k, word);
        _mm512_storeu_si512(s.bits + k, _mm512_maskz_sllv_epi32(inside, one, _mm512_and_si512(y, rowBits)));
        noted = k + 16;
    }
    // Written in a pass of their own, once the stores of the whole chunk
    // have gone ahead: a lane read back right after the store of its
    // sixteen waits for that store, and taking lanes out of the register
    // one by one costs more than the ors themselves.
    for (int q = 0; q < noted; ++q) s.taken[s.words[q]] |= s.bits[q];
    return k;
}

#endif

// What finding the moves of samples put off works on (see
// TPutOffRuns::CollectMoves).
struct TCollectState {
    const int32_t* columns;  // per sample: its pixel
    const int32_t* rows;
    int32_t* lookX;  // per sample: the pixel the counts hold
    int32_t* lookY;
    int32_t* moveIndex;  // the moves found (room for 16 more)
    int32_t* moveX0;
    int32_t* moveY0;
};

#if defined(KESTRA_X86_SIMD)

// TPutOffRuns::CollectMoves for samples first up to end, sixteen at a
// time (the rest left); answers how many moves it found.
KESTRA_TARGET_AVX512 size_t
CollectMovesAvx512(const TCollectState& s, int first, int end)
{
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    size_t n = 0;
    for (int i = first; i + 16 <= end; i += 16) {
        const __m512i x = _mm512_loadu_si512(s.columns + i), y = _mm512_loadu_si512(s.rows + i);
        const __m512i x0 = _mm512_loadu_si512(s.lookX + i), y0 = _mm512_loadu_si512(s.lookY + i);
        _mm512_storeu_si512(s.lookX + i, x);
        _mm512_storeu_si512(s.lookY + i, y);
        // Another pixel, unless row 0 both times.
        const __mmask16 same = _mm512_cmpeq_epi32_mask(x0, x) & _mm512_cmpeq_epi32_mask(y0, y);
        const __mmask16 moves = __mmask16(~same & (_mm512_test_epi32_mask(y, y) | _mm512_test_epi32_mask(y0, y0)));
        if (!moves) continue;
        // Packed in a register and stored whole: a packing store to memory
        // is slow on some processors.
        const __m512i index = _mm512_add_epi32(_mm512_set1_epi32(i), lanes);
        _mm512_storeu_si512(s.moveIndex + n, _mm512_maskz_compress_epi32(moves, index));
        _mm512_storeu_si512(s.moveX0 + n, _mm512_maskz_compress_epi32(moves, x0));
        _mm512_storeu_si512(s.moveY0 + n, _mm512_maskz_compress_epi32(moves, y0));
        n += size_t(std::popcount(unsigned(moves)));
    }
    return n;
}

#endif

// The kernels' entries; a null form: the samples go one by one.
constexpr platform::TVectorForms<int (*)(TPutOffState&, int, int, int, const int*, const int*)> kPutOffSixteens =
    KESTRA_VECTOR_FORMS(nullptr, nullptr, PutOffSixteensAvx512);
constexpr platform::TVectorForms<size_t (*)(const TCollectState&, int, int)> kCollectMoves =
    KESTRA_VECTOR_FORMS(nullptr, nullptr, CollectMovesAvx512);
} // namespace

inline int TPutOffRuns::TakenWords() const { return 2 * FLayer.FLiveBits.Words(); }

inline size_t TPutOffRuns::TakenWord(int x, int y) const
{
    return size_t(x) * size_t(TakenWords()) + size_t(y >> 5);
}

void TPutOffRuns::ForgetLookRows(int used)
{
    std::fill(FLookY.begin(), FLookY.begin() + std::min(ptrdiff_t(used), ptrdiff_t(FLookY.size())), 0);
}

void TPutOffRuns::PutOffRun(int first, int step, int count, const double* volts, double dt, double t0, bool keep)
{
    if (count <= 0) return;
    // The whole run or nothing: a sample put off is settled with the others.
    const int64_t last = int64_t(first) + int64_t(count - 1) * int64_t(step);
    if (first < 0 || first >= kMaxSignalPoints || last < 0 || last >= kMaxSignalPoints) throw ERangeError();
    constexpr int kChunk = 256;
    int xs[kChunk], ys[kChunk];
    uint32_t takenWords[kChunk], takenBits[kChunk];
    FitLook(int(last));
    if (!RunsOff()) FOffFirst = FOffEnd = first;
    FOffFirst = std::min(FOffFirst, first);
    FOffEnd = std::max(FOffEnd, int(last) + 1);
    const int words = TakenWords();
    if (keep) FitTakenOff();
    // Neighbouring samples take pixels in every column they cross: the look
    // walks all columns then, with no list to keep on the way. Samples apart
    // queue theirs.
    if (keep && step == 1) FTakenAll = true;
    const bool queue = keep && step > 1;
    if (queue && FTakenQueue.empty()) FTakenQueue.resize(kTakenQueue + kChunk + 16);
    if (keep) FStampOff = TPersistInk::FadeStamp();
    if (!FLayer.PutOffWork()) FLayer.PutOff(1, 1, FLayer.FXLast - 1, FLayer.FYLast - 1);
    const auto putOffSixteens = step >= 1 ? kPutOffSixteens.Form() : nullptr;
    for (int q0 = 0; q0 < count; q0 += kChunk) {
        const int n = std::min(kChunk, count - q0);
        const int i0 = first + q0 * step;
        if (queue && FTakenQueued > kTakenQueue) NoteQueued();
        FLayer.PixelsOfRun(i0, step, n, volts + q0, dt, t0, xs, ys);
        // A strided run touches a line of each array per sample, and short
        // runs come between other work that has pushed those lines out of
        // the caches: all are asked for at once, so that the misses overlap
        // instead of coming one after another.
        if (step > 1) PrefetchRun(i0, step, n);
        int k = 0;
        if (putOffSixteens) {
            TPutOffState state{FLayer.FAbscissOfLastSignalPoints.data(),
                               FLayer.FArrayOfPoints.data(),
                               FLayer.FUsedPoints,
                               keep && !queue ? FTakenOff.data() : nullptr,
                               takenWords,
                               takenBits,
                               queue ? FTakenQueue.data() : nullptr,
                               FTakenQueued,
                               words,
                               (FLayer.FXLast + 1) * words,
                               FLayer.FXLast,
                               FLayer.FYLast};
            k = putOffSixteens(state, i0, step, n, xs, ys);
            FTakenQueued = state.queued;
            FLayer.FUsedPoints = state.used;
        }
        PutOffSamples(i0, step, k, n, xs, ys, keep);
    }
}

void TPutOffRuns::FitTakenOff()
{
    const size_t size = size_t(FLayer.FXLast + 1) * size_t(TakenWords());
    // 16 spare words after the layer's for the kernel's lanes that note nothing.
    if (FTakenOff.size() == size + 16) return;
    FTakenOff.assign(size + 16, 0);
    // One more for NoteTaken's write of a word it does not list.
    FTakenList.assign(size + 1, 0);
    FTakenListed = 0;
    FTakenAll = false;
    // Pixels of the former size.
    FTakenQueued = 0;
}

void TPutOffRuns::PutOffSamples(int i0, int step, int k0, int n, const int* xs, const int* ys, bool keep)
{
    for (int k = k0, i = i0 + k0 * step; k < n; ++k, i += step) {
        const int x = xs[k], y = ys[k];
        FLayer.FAbscissOfLastSignalPoints[size_t(i)] = x;
        FLayer.FArrayOfPoints[size_t(i)] = y;
        if (y == 0) continue;
        FLayer.FUsedPoints = std::max(FLayer.FUsedPoints, i + 1);
        // A pixel the sample had already is noted again, or is the one of
        // the last look, which it covers then.
        if (!keep || y <= 0 || !FLayer.Inside(x, y)) continue;
        if (step > 1)
            FTakenQueue[FTakenQueued++] = uint32_t(x) << 16 | uint32_t(y);
        else
            NoteTaken(x, y);
    }
}

inline void TPutOffRuns::NoteTaken(int x, int y)
{
    uint32_t& word = FTakenOff[TakenWord(x, y)];
    // Listed while the list is short enough for the look to visit those
    // words alone (see KeepLeft), with no branch on whether a word is new
    // (the list has room for one more).
    if (!FTakenAll) {
        FTakenList[FTakenListed] = TakenEntry(x, y);
        FTakenListed += word == 0;
        if (FTakenListed >= size_t(FLayer.FXLast)) FTakenAll = true;
    }
    word |= 1u << (y & 31);
}

void TPutOffRuns::NoteQueued()
{
    const uint32_t* const queue = FTakenQueue.data();
    uint32_t* const taken = FTakenOff.data();
    const size_t n = FTakenQueued;
    if (n == 0) return;
    FTakenQueued = 0;
    // Many pixels reach most lines of the words, which other work has
    // pushed out of the caches since the last look: all asked for at once.
    if (n >= FTakenOff.size() / 16)
        platform::PrefetchRangeForWrite(taken, taken + FTakenOff.size() - 1);
    for (size_t j = 0; j < n; ++j) NoteTaken(int(queue[j] >> 16), int(queue[j] & 0xFFFF));
}

void TPutOffRuns::FitLook(int last)
{
    const size_t had = FLookY.size();
    if (size_t(last) < had) return;
    // Samples with no run put off hold their own pixel.
    const size_t size = std::max(size_t(last) + 1, std::min(2 * had, FLayer.FArrayOfPoints.size()));
    FLookX.resize(size);
    FLookY.resize(size);
    const auto& columns = FLayer.FAbscissOfLastSignalPoints;
    const auto& rows = FLayer.FArrayOfPoints;
    std::copy(columns.begin() + ptrdiff_t(had), columns.begin() + ptrdiff_t(size), FLookX.begin() + ptrdiff_t(had));
    std::copy(rows.begin() + ptrdiff_t(had), rows.begin() + ptrdiff_t(size), FLookY.begin() + ptrdiff_t(had));
}

size_t TPutOffRuns::CollectMoves()
{
    const int first = FOffFirst, end = FOffEnd;
    FOffFirst = FOffEnd = 0;
    // 16 more for whole stores of the last ones.
    if (FMoveIndex.size() < size_t(end - first) + 16) {
        FMoveIndex.resize(size_t(end - first) + 16);
        FMoveX0.resize(size_t(end - first) + 16);
        FMoveY0.resize(size_t(end - first) + 16);
    }
    size_t n = 0;
    int i = first;
    if (const auto collectMoves = kCollectMoves.Form()) {
        const TCollectState state{FLayer.FAbscissOfLastSignalPoints.data(), FLayer.FArrayOfPoints.data(), FLookX.data(),
                                  FLookY.data(), FMoveIndex.data(), FMoveX0.data(), FMoveY0.data()};
        n = collectMoves(state, first, end);
        i = first + (end - first) / 16 * 16;
    }
    for (; i < end; ++i) {
        const size_t s = size_t(i);
        const int x = FLayer.FAbscissOfLastSignalPoints[s], y = FLayer.FArrayOfPoints[s];
        const int x0 = FLookX[s], y0 = FLookY[s];
        FLookX[s] = x;
        FLookY[s] = y;
        if (!TTotalSignalLayer::Moves(x0, y0, x, y)) continue;
        FMoveIndex[n] = i;
        FMoveX0[n] = x0;
        FMoveY0[n] = y0;
        ++n;
    }
    return n;
}

inline void TPutOffRuns::PrefetchCount(int x, int y) const
{
    if (y > 0 && unsigned(x) < unsigned(FLayer.FXLast) && y < FLayer.FYLast)
        platform::PrefetchForWrite(FLayer.FExistPoints.data() + size_t(x) * size_t(FLayer.FX_Factor_PP) + size_t(y));
}

void TPutOffRuns::PrefetchRun(int i0, int step, int n) const
{
    for (int k = 0, i = i0; k < n; ++k, i += step) {
        platform::PrefetchForWrite(FLayer.FAbscissOfLastSignalPoints.data() + i);
        platform::PrefetchForWrite(FLayer.FArrayOfPoints.data() + i);
    }
}

void TPutOffRuns::SettleMoves()
{
    const size_t n = CollectMoves();
    constexpr size_t kAhead = 16;
    NoteQueued();
    TPersistInk* const persist = FLayer.Persist();
    int32_t* const index = FMoveIndex.data();
    int32_t* const x0s = FMoveX0.data();
    int32_t* const y0s = FMoveY0.data();
    FLayer.BeginUpdate();
    auto marks = FLayer.BeginRunMarks();
    // Moves all over the layer reach most lines of the live bits and the
    // marks, in no order: when those lines have left the caches (a running
    // program works on much else between two frames), asking for them all
    // at once is far cheaper than missing on each in turn.
    if (n >= size_t(FLayer.FXLast) / 2 && FLayer.FXLast >= 2) {
        FLayer.PrefetchRunMarks(marks);
        FLayer.FLiveBits.Prefetch(1, std::min(FLayer.FXLast - 1, FLayer.FLiveBits.Columns() - 1));
    }
    // Every pixel taken first, then those left, so that a pixel one sample
    // leaves and another takes never fades and comes back.
    for (size_t k = 0; k < n; ++k) {
        if (k + kAhead < n) {
            const size_t a = size_t(index[k + kAhead]);
            FLayer.PrefetchPixel(FLayer.FAbscissOfLastSignalPoints[a], FLayer.FArrayOfPoints[a], false);
        }
        const size_t i = size_t(index[k]);
        const int x = FLayer.FAbscissOfLastSignalPoints[i], y = FLayer.FArrayOfPoints[i];
        // Row 0 from here on: no pixel to leave.
        if (y0s[k] == 0 || !FLayer.Inside(x0s[k], y0s[k])) y0s[k] = 0;
        if (y > 0 && FLayer.Inside(x, y)) FLayer.TakePixel(x, y, marks);
    }
    if (persist) FitTakenOff();
    for (size_t k = 0; k < n; ++k) {
        const int x0 = x0s[k], y0 = y0s[k];
        if (!persist) {
            if (k + kAhead < n) FLayer.PrefetchPixel(x0s[k + kAhead], y0s[k + kAhead], true);
            if (y0 != 0) FLayer.DecPixel(x0, y0);
            continue;
        }
        // The persistence ink keeps what is left with the pixels taken on
        // the way, a word of rows at a time, in KeepLeft: here only the
        // count, the live bit and the pixel's mark.
        if (k + kAhead < n) PrefetchCount(x0s[k + kAhead], y0s[k + kAhead]);
        if (y0 == 0) continue;
        uint32_t& c = FLayer.FExistPoints[size_t(x0) * size_t(FLayer.FX_Factor_PP) + size_t(y0)];
        if (c == 0 || --c != 0) continue;
        FLayer.FLiveBits.Clear(x0, y0);
        NoteTaken(x0, y0);
        FLayer.RunMark(marks, x0, y0);
    }
    FLayer.EndRunMarks(marks);
    FLayer.EndUpdate();
    if (!persist) return;
    // The pixels taken go to KeepLeft with the stamp of now; runs put off
    // meanwhile note theirs afresh. (KeepLeft hands back its words clear.)
    FKeepStamp = FStampOff;
    std::swap(FTakenOff, FKeepOff);
    std::swap(FTakenList, FKeepList);
    FKeepListed = FTakenListed;
    FKeepAll = FTakenAll;
    FTakenListed = 0;
    FTakenAll = false;
    FitTakenOff();
    FLayer.SetSettleRest(true);
}

void TPutOffRuns::KeepLeft()
{
    FLayer.SetSettleRest(false);
    TPersistInk* const persist = FLayer.Persist();
    if (!persist) {
        std::fill(FKeepOff.begin(), FKeepOff.end(), 0u);
        return;
    }
    const uint32_t stamp = FKeepStamp;
    FLayer.BeginUpdate();
    auto marks = FLayer.BeginRunMarks();
    // Pixels taken (or left) between the two looks that no live sample
    // covers now, a word of rows at a time.
    if (FLayer.FLiveBitsOf != FLayer.CellsWrittenPlainly()) FLayer.RebuildLiveBits();
    // The taken pixels of a word of rows of column x, cleared.
    const auto leave = [&](int x, int w) {
        uint32_t* taken = FKeepOff.data() + TakenWord(x, w * 64);
        const uint64_t took = taken[0] | uint64_t(taken[1]) << 32;
        if (took == 0) return;
        const uint64_t left = took & ~FLayer.FLiveBits.Column(x)[w];
        taken[0] = taken[1] = 0;
        if (left == 0) return;
        // Only what the screen shows differently: a pixel kept at the
        // first level already looks the same.
        if (const uint64_t changed = persist->KeepRows(x, w * 64, left, stamp))
            FLayer.RunMarkRows(marks, x, w * 64, changed);
    };
    // What keeping the pixels of a word of rows of column x writes is
    // asked of the memory a few words ahead: the kept values 16 rows to
    // a cache line, the shades, the column's bands.
    const auto ask = [&](int x, int w) {
        const uint32_t* taken = FKeepOff.data() + TakenWord(x, w * 64);
        const uint64_t left = (taken[0] | uint64_t(taken[1]) << 32) & ~FLayer.FLiveBits.Column(x)[w];
        if (left != 0) persist->PrefetchKeptRows(x, w * 64, left);
    };
    // Few words listed: those alone (the second of a pair listed finds
    // it clear); many: every word of columns 1 to FLayer.FXLast - 1 in turn.
    if (!FKeepAll && FKeepListed < size_t(FLayer.FXLast)) {
        constexpr size_t kWordsAhead = 8;
        for (size_t j = 0; j < FKeepListed; ++j) {
            if (j + kWordsAhead < FKeepListed)
                ask(int(FKeepList[j + kWordsAhead] >> 5), int(FKeepList[j + kWordsAhead] & 31));
            leave(int(FKeepList[j] >> 5), int(FKeepList[j] & 31));
        }
    } else {
        constexpr int kColumnsAhead = 2;
        const int words = FLayer.FLiveBits.Words();
        for (int x = 1; x < FLayer.FXLast; ++x) {
            if (x + kColumnsAhead < FLayer.FXLast)
                for (int w = 0; w < words; ++w) ask(x + kColumnsAhead, w);
            for (int w = 0; w < words; ++w) leave(x, w);
        }
    }
    FKeepListed = 0;
    FKeepAll = false;
    FLayer.EndRunMarks(marks);
    FLayer.EndUpdate();
}
