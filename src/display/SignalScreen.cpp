#include "display/SignalScreen.h"

#include <QElapsedTimer>
#include <QMenu>
#include <algorithm>
#include <bit>
#include <vector>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "acquisition/AcquisitionLoop.h"
#include "common/Rounding.h"
#include "platform/Retire.h"
#include "platform/VectorUnit.h"
#include "platform/Errors.h"

TSignalScreen::TSignalScreen(QWidget* AOwner) : TScanLinesScreen(AOwner)
{
    setMouseTracking(true);
    // The layers reach the bitmap only through composition, in batches that
    // end in a copy to the window.
    FCopyWhenShown = true;
    FPendingPixels.margin = kLeftMargin;
    FPendingPixels.depth = &FBeginUpdateCount;
    PrepareFramesWith([this] { return PrepareFrameSlice(); });
}

void TSignalScreen::SetDimensionAndScreenColor(int ALeft, int ATop, int AWidth, int AHeight)
{
    TScanLinesScreen::SetDimensionAndScreenColor(ALeft, ATop, AWidth, AHeight);
    FPendingPixels.Resize(FBMP.Width(), FBMP.Height());
}

TSignalScreen::~TSignalScreen()
{
    // A screen freed during a trace drag must not leave the acquisition
    // suspended, nor the application cursor showing the drag.
    ResetDragCursor();
    if (!FDublBMP.isNull()) ResumeAcquisitionSteps();
}

void TSignalScreen::Retire()
{
    if (FRetired) return;
    FRetired = true;
    // Its layers are gone already: nothing is composed or painted again.
    FExistLayers.fill(TLayerRec{});
    FExistLyrCount = 0;
    FLayerUnderTheMouse = nullptr;
    FMouseOnZeroLayer = nullptr;
    FMouseOnTriggerLayer = nullptr;
    FMouseCapturedLayer = nullptr;
    FZoomFrameDraggingMode = false;
    FZoomFrameAtTheScreen = false;
    FTrigDrag = false;
    ResetDragCursor();
    if (!FDublBMP.isNull()) {
        FDublBMP = QImage();
        FXDrag = FYDrag = 0;
        ResumeAcquisitionSteps();
    }
    // Its frame belonged to this screen.
    platform::RetireLater(FZoomPopUp);
    setObjectName(QString());
    platform::RetireObject(this);
}

// ---- layer table ----------------------------------------------------------------------------------

const TLayerRec& TSignalScreen::LayerEntry(int i) const
{
    if (i < 0 || i >= FExistLyrCount) throw ERangeError();
    return FExistLayers[size_t(i)];
}

TScreenLayer* TSignalScreen::LayerOfRank(int rank) const
{
    for (int i = 0; i < FExistLyrCount; ++i)
        if (FExistLayers[size_t(i)].LayerRank == rank) return FExistLayers[size_t(i)].LayerObject;
    return nullptr;
}

void TSignalScreen::Register_Unregister_Layer(uint8_t aLayerRank, TScreenLayer* aLayerObject)
{
    int i = -1;
    for (int k = 0; k < FExistLyrCount; ++k)
        if (FExistLayers[size_t(k)].LayerRank == aLayerRank) {
            i = k;
            break;
        }
    KASSERT((aLayerObject != nullptr) == (i < 0), QStringLiteral("Bad Layer Add/Subtract"));
    if (aLayerObject) {
        if (FExistLyrCount >= kLayerRankCount) throw ERangeError();
        FExistLayers[size_t(FExistLyrCount)] = {aLayerRank, aLayerObject, LayerRankName(aLayerRank)};
        // The frame pop-up is built anew for each frame and freed after it,
        // so a trace added here finds none to rebuild.
        ++FExistLyrCount;
    } else {
        ForgetMouseLayer(FExistLayers[size_t(i)].LayerObject);
        for (int k = i; k < FExistLyrCount - 1; ++k) FExistLayers[size_t(k)] = FExistLayers[size_t(k + 1)];
        --FExistLyrCount;
        FExistLayers[size_t(FExistLyrCount)] = TLayerRec{};
    }
    SortLayers();
}

void TSignalScreen::SetExtraLayer(uint8_t aExtraLayer)
{
    if (aExtraLayer == FExtraLayer) return;
    FExtraLayer = aExtraLayer;
    SortLayers();
}

void TSignalScreen::SortLayers()
{
    if (FExistLyrCount <= 1) return;
    int start = 0;
    for (int k = 0; k < FExistLyrCount; ++k)
        if (FExistLayers[size_t(k)].LayerRank == FExtraLayer) {
            std::swap(FExistLayers[0], FExistLayers[size_t(k)]);
            start = 1;
            break;
        }
    for (int i = start; i < FExistLyrCount - 1; ++i) {
        int best = i;
        for (int k = i + 1; k < FExistLyrCount; ++k)
            if (FExistLayers[size_t(k)].LayerRank < FExistLayers[size_t(best)].LayerRank) best = k;
        if (best != i) std::swap(FExistLayers[size_t(i)], FExistLayers[size_t(best)]);
    }
    RecomposeScreen();
}

TScreenColor TSignalScreen::ComposePixel(int ImageIndex, int x, int y, const TScreenLayer* changed) const
{
    uint32_t T = 255, sum = 0;
    bool noted = changed == nullptr;
    for (int i = 0; i < FExistLyrCount; ++i) {
        const TScreenLayer* layer = FExistLayers[size_t(i)].LayerObject;
        uint32_t c = 0;
        if (layer == changed) {
            // The changed layer is asked whatever its bit says, and its bit
            // follows the answer.
            c = layer->GetColorOfPoint(ImageIndex, x, y);
            layer->NoteShown(x, y, c != 0);
            noted = true;
        } else {
            // A layer known to be transparent here need not be asked.
            if (!layer->MayShow(x, y)) continue;
            c = layer->GetColorOfPoint(ImageIndex, x, y);
        }
        if (c == 0) continue;
        const uint32_t alpha = c >> 24;
        const uint32_t weight = MulDiv255(alpha, T);
        sum += ScaleColor255(c & 0xFFFFFFu, weight);
        T = MulDiv255(T, 255 - alpha);
        if (T < 3) break;
    }
    // A changed layer behind an opaque front still keeps its bit right.
    if (!noted) changed->NoteShown(x, y, changed->GetColorOfPoint(ImageIndex, x, y) != 0);
    if (T < 3) return TScreenColor(sum);
    if (Color() < 0) throw ERangeError();
    return TScreenColor(sum + ScaleColor255(uint32_t(Color()), T));
}

void TSignalScreen::RecalcPixelOf(const TScreenLayer* changed, int ImageIndex, int x, int y)
{
    const int column = FXY ? x : x + kLeftMargin;
    if (column < 0 || column >= 65536 || y < 0 || y >= 65536) throw ERangeError();
    PutPixel(column, y, ComposePixel(ImageIndex, x, y, changed));
}

void TSignalScreen::_RecalcPixel(int ImageIndex, int x, int y) { RecalcPixelOf(nullptr, ImageIndex, x, y); }

namespace {
// The red and blue bytes of a colour word exchanged: the order of the bitmap.
inline uint32_t SwapRedBlue(uint32_t c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }
// A colour word as the bitmap holds it: blue, green, red and the opaque byte of the format.
inline uint32_t BitmapPixel(uint32_t c) { return 0xFF000000u | SwapRedBlue(c); }

int RowWords(int H) { return (H + 63) / 64; }
// Columns composed together: their pixels fill two cache lines of a bitmap row.
constexpr int kBand = 32;

#if defined(KESTRA_X86_SIMD)
// The product of two bytes divided by 255, rounded, in each lane: the
// products fit the low half of a lane.
KESTRA_TARGET_AVX2 inline __m256i MulDiv255Avx2(__m256i a, __m256i b)
{
    const __m256i c = _mm256_mullo_epi16(a, b);
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(c, _mm256_srli_epi32(c, 8)), _mm256_set1_epi32(1)), 8);
}
// All ones in the lanes whose bit is set in the low byte of bits.
KESTRA_TARGET_AVX2 inline __m256i LaneMaskAvx2(uint64_t bits, __m256i laneBits)
{
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(bits & 0xFF)), laneBits), laneBits);
}

// A layer's colours put behind what the rows of a word gathered, eight rows at
// a time: colour[k] (or the one colour `same` where colour is null) for every
// row k of `rows`, the rows of `fresh` starting from nothing (sum 0, 255 let
// through). The same integer steps as row by row, so every pixel comes out
// the same. Returns the rows that now let less than 3 through.
KESTRA_TARGET_AVX2 uint64_t BlendRowsAvx2(const uint32_t* colour, uint32_t same, uint64_t fresh, uint64_t rows,
                                          uint32_t* sum, uint8_t* through)
{
    const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i byte = _mm256_set1_epi32(0xFF), full = _mm256_set1_epi32(255), three = _mm256_set1_epi32(3);
    const __m256i sameColour = _mm256_set1_epi32(int(same));
    uint64_t covered = 0;
    for (int k = 0; k < 64; k += 8) {
        if (((rows >> k) & 0xFF) == 0) continue;
        const __m256i inRows = LaneMaskAvx2(rows >> k, laneBits), isFresh = LaneMaskAvx2(fresh >> k, laneBits);
        const __m256i cc = colour ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colour + k)) : sameColour;
        const __m256i alpha = _mm256_srli_epi32(cc, 24);
        const __m256i blue = _mm256_and_si256(cc, byte), green = _mm256_and_si256(_mm256_srli_epi32(cc, 8), byte),
                      red = _mm256_and_si256(_mm256_srli_epi32(cc, 16), byte);
        const __m256i tWas = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(through + k)));
        const __m256i sWas = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sum + k));
        const __m256i t = _mm256_blendv_epi8(tWas, full, isFresh);
        const __m256i s = _mm256_andnot_si256(isFresh, sWas);
        const __m256i f = MulDiv255Avx2(alpha, t);
        // In the byte order of the bitmap: the colour's blue byte goes high.
        const __m256i scaled = _mm256_or_si256(
            _mm256_or_si256(_mm256_slli_epi32(MulDiv255Avx2(blue, f), 16), _mm256_slli_epi32(MulDiv255Avx2(green, f), 8)),
            MulDiv255Avx2(red, f));
        const __m256i tNow = MulDiv255Avx2(t, _mm256_sub_epi32(full, alpha));
        const __m256i sOut = _mm256_blendv_epi8(sWas, _mm256_add_epi32(s, scaled), inRows);
        const __m256i tOut = _mm256_blendv_epi8(tWas, tNow, inRows);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sum + k), sOut);
        const __m256i words = _mm256_packus_epi32(tOut, tOut);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const uint64_t low = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes)));
        const uint64_t high = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
        const uint64_t packed = low | (high << 32);
        std::memcpy(through + k, &packed, 8);
        const __m256i low3 = _mm256_and_si256(inRows, _mm256_cmpgt_epi32(three, tNow));
        covered |= uint64_t(uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(low3)))) << k;
    }
    return covered;
}
// The same blend sixteen rows at a time, with the masks of the wider set.
// Every lane is asked for by name (kAll): the forms without a mask leave
// this compiler warning about their unset source.
constexpr __mmask16 kAll = 0xFFFF;
KESTRA_TARGET_AVX512 inline __m512i MulDiv255Avx512(__m512i a, __m512i b)
{
    const __m512i c = _mm512_mullo_epi16(a, b);
    const __m512i rounded = _mm512_add_epi32(_mm512_add_epi32(c, _mm512_maskz_srli_epi32(kAll, c, 8)), _mm512_set1_epi32(1));
    return _mm512_maskz_srli_epi32(kAll, rounded, 8);
}
KESTRA_TARGET_AVX512 uint64_t BlendRowsAvx512(const uint32_t* colour, uint32_t same, uint64_t fresh, uint64_t rows,
                                              uint32_t* sum, uint8_t* through)
{
    const __m512i byte = _mm512_set1_epi32(0xFF), full = _mm512_set1_epi32(255), three = _mm512_set1_epi32(3);
    const __m512i sameColour = _mm512_set1_epi32(int(same));
    uint64_t covered = 0;
    for (int k = 0; k < 64; k += 16) {
        const auto inRows = __mmask16(rows >> k);
        if (!inRows) continue;
        const auto isFresh = __mmask16(fresh >> k);
        const __m512i cc = colour ? _mm512_loadu_si512(colour + k) : sameColour;
        const __m512i alpha = _mm512_maskz_srli_epi32(kAll, cc, 24);
        const __m512i blue = _mm512_and_si512(cc, byte);
        const __m512i green = _mm512_and_si512(_mm512_maskz_srli_epi32(kAll, cc, 8), byte);
        const __m512i red = _mm512_and_si512(_mm512_maskz_srli_epi32(kAll, cc, 16), byte);
        const __m128i tBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(through + k));
        const __m512i tWas = _mm512_maskz_cvtepu8_epi32(kAll, tBytes);
        const __m512i sWas = _mm512_loadu_si512(sum + k);
        const __m512i t = _mm512_mask_blend_epi32(isFresh, tWas, full);
        const __m512i s = _mm512_maskz_mov_epi32(__mmask16(~isFresh), sWas);
        const __m512i f = MulDiv255Avx512(alpha, t);
        // In the byte order of the bitmap: the colour's blue byte goes high.
        const __m512i scaled = _mm512_or_si512(_mm512_or_si512(_mm512_maskz_slli_epi32(kAll, MulDiv255Avx512(blue, f), 16),
                                                               _mm512_maskz_slli_epi32(kAll, MulDiv255Avx512(green, f), 8)),
                                               MulDiv255Avx512(red, f));
        const __m512i tNow = MulDiv255Avx512(t, _mm512_sub_epi32(full, alpha));
        _mm512_storeu_si512(sum + k, _mm512_mask_blend_epi32(inRows, sWas, _mm512_add_epi32(s, scaled)));
        // Every value lets through 0..255: the low byte is the whole of it.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(through + k),
                         _mm512_maskz_cvtepi32_epi8(kAll, _mm512_mask_blend_epi32(inRows, tWas, tNow)));
        covered |= uint64_t(_mm512_mask_cmplt_epu32_mask(inRows, tNow, three)) << k;
    }
    return covered;
}
// The rows set, by the processor's own count (every processor with AVX2 has it).
KESTRA_TARGET_POPCNT inline int RowCountAvx2(uint64_t rows) { return int(_mm_popcnt_u64(rows)); }
#else
inline int RowCountAvx2(uint64_t rows) { return std::popcount(rows); }
#endif
// A level's blend of many rows at once (none: row by row) and the fewest
// rows of a word it takes: fewer go row by row, fewer than 12 with the eight
// lanes of AVX2, fewer than 4 with the sixteen of AVX-512.
struct TBlendRowsForm {
    uint64_t (*blend)(const uint32_t*, uint32_t, uint64_t, uint64_t, uint32_t*, uint8_t*);
    int fewestRows;
};
constexpr platform::TVectorForms<TBlendRowsForm> kBlendRows =
    KESTRA_VECTOR_FORMS((TBlendRowsForm{nullptr, 0}), (TBlendRowsForm{BlendRowsAvx2, 12}),
                        (TBlendRowsForm{BlendRowsAvx512, 4}));
} // namespace

void TSignalScreen::ComposeBand(int X0, int n, const uint64_t* want)
{
    const int H = FBMP.Height(), nw = RowWords(H);
    const size_t rowsPerColumn = size_t(nw) * 64;
    if (FThrough.size() < size_t(kBand) * rowsPerColumn) {
        FThrough.resize(size_t(kBand) * rowsPerColumn);
        FGathered.resize(size_t(kBand) * rowsPerColumn);
    }
    FOpen.resize(size_t(kBand) * size_t(nw));
    FAllRows.assign(size_t(nw), ~uint64_t(0));
    FBandLit.resize(size_t(kBand) * size_t(nw));
    if (Color() < 0) throw ERangeError();
    if (FShareOf != Color()) {
        // What the screen adds behind each remaining transparency (nothing
        // below 3), in the byte order of the bitmap, with the opaque byte of
        // the format (the colours gathered never carry into it).
        FShareOf = Color();
        for (uint32_t t = 0; t < 256; ++t)
            FScreenShare[t] = 0xFF000000u | (t < 3 ? 0 : ScaleColor255(SwapRedBlue(uint32_t(FShareOf)), t));
    }
    // Per column of the band, the words that still have open rows (every
    // word when a column has more than 64).
    std::array<uint64_t, kBand> openWords{};
    for (int j = 0; j < n; ++j)
        for (int w = 0; w < nw; ++w) {
            uint64_t rows = ~uint64_t(0);
            if (want) rows = want[size_t(j) * size_t(nw) + size_t(w)];
            else if (w == nw - 1 && H % 64) rows = (uint64_t(1) << (H % 64)) - 1;
            FOpen[size_t(j) * size_t(nw) + size_t(w)] = rows;
            if (rows) openWords[size_t(j)] |= uint64_t(1) << (w & 63);
        }
    if (nw > 64) openWords.fill(~uint64_t(0));
    std::fill(FBandLit.begin(), FBandLit.begin() + ptrdiff_t(n) * nw, uint64_t(0));
    FBandUniform.assign(size_t(kBand) * size_t(nw), 0);
    const int margin = FXY ? 0 : kLeftMargin;
    const int factor = FExistLyrCount > 0 ? FExistLayers[0].LayerObject->XFactor() : 0;
    // Layer by layer front to back, each over the columns of the band, only
    // rows that still let something through and where the layer may show.
    // Colours add up in the byte order of the bitmap (each byte is scaled
    // alike). A row's T and sum start at the first layer that gives it a
    // colour; that first step depends on the colour alone, so it is kept
    // for the next pixel of the same colour.
    struct TFirstStep {
        uint32_t colour = 0, sum = 0, through = 255;
    };
    // The first steps of the colours met last, a few slots by a hash of the
    // colour (faded inks bring a handful of colours to one column).
    std::array<TFirstStep, 32> steps{};
    const auto firstStep = [&steps](uint32_t cc) -> const TFirstStep& {
        TFirstStep& last = steps[((cc >> 24) ^ (cc >> 3) ^ (cc >> 13)) & 31u];
        if (last.colour != cc) {
            const uint32_t alpha = cc >> 24;
            last.colour = cc;
            last.sum = ScaleColor255(SwapRedBlue(cc & 0xFFFFFFu), MulDiv255(alpha, 255));
            last.through = MulDiv255(255, 255 - alpha);
        }
        return last;
    };
    // Rows a layer leaves transparent are read by the vector blend, though
    // left out of its result.
    uint32_t c[64] = {};
    const TBlendRowsForm blendRows = kBlendRows.Form();
    for (int i = 0; i < FExistLyrCount; ++i) {
        const TScreenLayer* layer = FExistLayers[size_t(i)].LayerObject;
        const int shownWords = layer->ShownWordCount();
        bool anyOpen = false;
        for (int j = 0; j < n; ++j) {
            if (!openWords[size_t(j)]) continue;
            const int a = X0 + j - margin;
            uint64_t words = 0;
            const uint64_t* shown = layer->ShownWords(a, words);
            uint64_t* open = FOpen.data() + size_t(j) * size_t(nw);
            uint64_t* lit = FBandLit.data() + size_t(j) * size_t(nw);
            uint8_t* uniform = FBandUniform.data() + size_t(j) * size_t(nw);
            uint8_t* T = FThrough.data() + size_t(j) * rowsPerColumn;
            uint32_t* gathered = FGathered.data() + size_t(j) * rowsPerColumn;
            // Where the layer has no words of its own it may show anywhere.
            if (!shown || shownWords < nw || nw > 64) {
                shown = FAllRows.data();
                words = ~uint64_t(0);
            }
            if (nw < 64) words &= (uint64_t(1) << nw) - 1;
            for (words &= openWords[size_t(j)]; words; words &= words - 1) {
                const int w = std::countr_zero(words);
                const uint64_t rows = open[w] & shown[w];
                if (!rows) continue;
                const TRowColours answer = layer->ColumnColours(a, a * factor, w * 64, rows, c);
                const uint64_t shows = answer.shows;
                // What the layer called transparent need not be asked again.
                if (rows & ~shows) layer->ForgetShown(a, w, rows & ~shows);
                if (!shows) continue;
                uint8_t* t = T + w * 64;
                uint32_t* sum = gathered + w * 64;
                const uint64_t fresh = shows & ~lit[w], behind = shows & lit[w];
                uint64_t covered = 0;
                // Words where many rows show blend eight or sixteen rows at a
                // time, but for one colour in front of nothing, which fills
                // the word.
                const bool vector =
                    blendRows.blend && (!answer.same || lit[w] != 0) && RowCountAvx2(shows) >= blendRows.fewestRows;
                if (vector) {
                    uniform[w] = 0;
                    covered = blendRows.blend(answer.same ? nullptr : c, answer.same, fresh, shows, sum, t);
                } else if (answer.same) {
                    const TFirstStep& f = firstStep(answer.same);
                    if (lit[w] == 0) {
                        // The first layer to show in the word, in one colour:
                        // every row of the word holds the same.
                        std::fill(sum, sum + 64, f.sum);
                        std::fill(t, t + 64, uint8_t(f.through));
                        uniform[w] = 1;
                    } else {
                        uniform[w] = 0;
                        for (uint64_t b = fresh; b; b &= b - 1) {
                            const int k = std::countr_zero(b);
                            sum[k] = f.sum;
                            t[k] = uint8_t(f.through);
                        }
                    }
                    if (f.through < 3) covered = fresh;
                    const uint32_t alpha = answer.same >> 24, rgb = SwapRedBlue(answer.same & 0xFFFFFFu);
                    for (uint64_t b = behind; b; b &= b - 1) {
                        const int k = std::countr_zero(b);
                        sum[k] += ScaleColor255(rgb, MulDiv255(alpha, t[k]));
                        t[k] = uint8_t(MulDiv255(t[k], 255 - alpha));
                        covered |= uint64_t(t[k] < 3) << k;
                    }
                } else {
                    uniform[w] = 0;
                    // Rows this layer is the first to colour.
                    uint32_t leastThrough = 255;
                    // Neighbouring rows mostly share a colour: the last one's
                    // step is at hand without the table.
                    uint32_t lastColour = 0;
                    TFirstStep last;
                    for (uint64_t b = fresh; b; b &= b - 1) {
                        const int k = std::countr_zero(b);
                        if (c[k] != lastColour) {
                            lastColour = c[k];
                            last = firstStep(lastColour);
                        }
                        sum[k] = last.sum;
                        t[k] = uint8_t(last.through);
                        leastThrough = std::min(leastThrough, last.through);
                    }
                    if (leastThrough < 3)
                        for (uint64_t b = fresh; b; b &= b - 1) {
                            const int k = std::countr_zero(b);
                            covered |= uint64_t(t[k] < 3) << k;
                        }
                    // Rows that layers in front coloured already.
                    for (uint64_t b = behind; b; b &= b - 1) {
                        const int k = std::countr_zero(b);
                        const uint32_t cc = c[k], alpha = cc >> 24;
                        sum[k] += ScaleColor255(SwapRedBlue(cc & 0xFFFFFFu), MulDiv255(alpha, t[k]));
                        t[k] = uint8_t(MulDiv255(t[k], 255 - alpha));
                        covered |= uint64_t(t[k] < 3) << k;
                    }
                }
                lit[w] |= shows;
                open[w] &= ~covered;
                if (!open[w] && nw <= 64) openWords[size_t(j)] &= ~(uint64_t(1) << w);
            }
            anyOpen = anyOpen || openWords[size_t(j)] != 0;
        }
        if (!anyOpen) break;
    }
}

void TSignalScreen::PutBand(int X0, int n, const uint64_t* want)
{
    const int H = FBMP.Height(), nw = RowWords(H);
    const size_t rowsPerColumn = size_t(nw) * 64;
    const uint32_t screen = BitmapPixel(uint32_t(Color()));
    uchar* const* rows = FBMP.ScanLines();
    // Rows follow each other at one distance in the bitmap.
    const ptrdiff_t stride = H > 1 ? (rows[1] - rows[0]) / 4 : 0;
    if (!want) {
        // Every row of the band: each column's final pixels made in its own
        // room first (in place of what it gathered), then the band written
        // row by row, its piece of each bitmap row whole and only once.
        for (int j = 0; j < n; ++j) {
            uint32_t* gathered = FGathered.data() + size_t(j) * rowsPerColumn;
            const uint8_t* through = FThrough.data() + size_t(j) * rowsPerColumn;
            const uint64_t* lit = FBandLit.data() + size_t(j) * size_t(nw);
            const uint8_t* uniform = FBandUniform.data() + size_t(j) * size_t(nw);
            for (int w = 0; w < nw; ++w) {
                uint32_t* g = gathered + w * 64;
                const uint8_t* t = through + w * 64;
                const uint64_t l = lit[w];
                uint32_t out[64];
                if (l == ~uint64_t(0) && uniform[w]) {
                    std::fill(g, g + 64, g[0] + FScreenShare[t[0]]);
                    continue;
                }
                std::fill(out, out + 64, screen);
                if (uniform[w]) {
                    const uint32_t pixel = g[0] + FScreenShare[t[0]];
                    for (uint64_t b = l; b; b &= b - 1) out[std::countr_zero(b)] = pixel;
                } else {
                    for (uint64_t b = l; b; b &= b - 1) {
                        const int k = std::countr_zero(b);
                        out[k] = g[k] + FScreenShare[t[k]];
                    }
                }
                std::copy(out, out + 64, g);
            }
        }
        const uint32_t* band = FGathered.data();
        if (n == kBand)
            for (int y = 0; y < H; ++y) {
                auto* p = reinterpret_cast<uint32_t*>(rows[y]) + X0;
                for (int j = 0; j < kBand; ++j) p[j] = band[size_t(j) * rowsPerColumn + size_t(y)];
            }
        else
            for (int y = 0; y < H; ++y) {
                auto* p = reinterpret_cast<uint32_t*>(rows[y]) + X0;
                for (int j = 0; j < n; ++j) p[j] = band[size_t(j) * rowsPerColumn + size_t(y)];
            }
        return;
    }
    for (int j = 0; j < n; ++j) {
        const uint32_t* gathered = FGathered.data() + size_t(j) * rowsPerColumn;
        const uint8_t* through = FThrough.data() + size_t(j) * rowsPerColumn;
        const uint64_t* lit = FBandLit.data() + size_t(j) * size_t(nw);
        const uint8_t* uniform = FBandUniform.data() + size_t(j) * size_t(nw);
        const uint64_t* wanted = want ? want + size_t(j) * size_t(nw) : nullptr;
        const int X = X0 + j;
        for (int w = 0; w < nw; ++w) {
            if (uniform[w]) {
                // One layer gave the whole word one colour: one pixel for all of it.
                const uint32_t pixel = gathered[w * 64] + FScreenShare[through[w * 64]];
                const uint64_t l = lit[w];
                const int low = std::countr_zero(l), high = 63 - std::countl_zero(l);
                if (OneRunOfRows(l)) {
                    uint32_t* p = reinterpret_cast<uint32_t*>(rows[w * 64 + low]) + X;
                    for (int k = low; k <= high; ++k, p += stride) *p = pixel;
                } else {
                    for (uint64_t b = l; b; b &= b - 1)
                        reinterpret_cast<uint32_t*>(rows[w * 64 + std::countr_zero(b)])[X] = pixel;
                }
            } else {
                for (uint64_t b = lit[w]; b; b &= b - 1) {
                    const int y = w * 64 + std::countr_zero(b);
                    reinterpret_cast<uint32_t*>(rows[y])[X] = gathered[y] + FScreenShare[through[y]];
                }
            }
            if (wanted)
                for (uint64_t b = wanted[w] & ~lit[w]; b; b &= b - 1)
                    reinterpret_cast<uint32_t*>(rows[w * 64 + std::countr_zero(b)])[X] = screen;
        }
    }
}

void TSignalScreen::RecomposeScreen()
{
    const int W = FBMP.Width(), H = FBMP.Height();
    if (W <= 0 || H <= 0 || FExistLyrCount < 1) return;
    if (FLayersPutOff) SettleLayers();
    if (Color() < 0) throw ERangeError();
    // A band of columns at a time, composed down its rows, then put into
    // the bitmap.
    BeginUpdate();
    for (int X0 = 0; X0 < W; X0 += kBand) {
        const int n = std::min(kBand, W - X0);
        ComposeBand(X0, n, nullptr);
        PutBand(X0, n, nullptr);
    }
    // Whatever waited for composition is composed now.
    std::fill(FPendingPixels.bits.begin(), FPendingPixels.bits.end(), uint64_t(0));
    FPendingPixels.ClearSpan();
    WidenDirtyRect(0, 0, W - 1, H - 1);
    EndUpdate();
}

void TSignalScreen::DeferRecalcRows(int x, int y0, uint64_t rows)
{
    if (rows == 0) return;
    const int X = FXY ? x : x + kLeftMargin;
    const int W = FBMP.Width(), H = FBMP.Height();
    const int y1 = y0 + 63 - std::countl_zero(rows);
    if (X < 0 || X >= W || y0 < 0 || y1 >= H) throw ERangeError();
    if (FBeginUpdateCount == 0 || FExistLyrCount < 1) {
        const int factor = FExistLyrCount > 0 ? FExistLayers[0].LayerObject->XFactor() : 0;
        for (; rows; rows &= rows - 1) {
            const int y = y0 + std::countr_zero(rows);
            _RecalcPixel(x * factor + y, x, y);
        }
        return;
    }
    if (FPendingPixels.columns != W || FPendingPixels.rows != H) FPendingPixels.Resize(W, H);
    FPendingPixels.Mark(X, y0, rows);
}

void TSignalScreen::WidenForDeferredPixels()
{
    const TPendingPixels& p = FPendingPixels;
    if (!p.Empty()) WidenDirtyRect(p.first, p.top, p.last, p.bottom);
}

void TSignalScreen::LayerPutOff(const QRect& area)
{
    FLayersPutOff = true;
    if (FBeginUpdateCount > 0) WidenDirtyRect(area.left(), area.top(), area.right(), area.bottom());
    else UpdateRect(area.left(), area.top(), area.right(), area.bottom());
}

void TSignalScreen::SettleLayers()
{
    FLayersPutOff = false;
    BeginUpdate();
    for (int k = 0; k < FExistLyrCount; ++k) FExistLayers[size_t(k)].LayerObject->Settle();
    EndUpdate();
}

void TSignalScreen::ComposePending()
{
    TPendingPixels& p = FPendingPixels;
    if (p.Empty()) return;
    const int W = FBMP.Width(), H = FBMP.Height();
    const int first = p.first, last = p.last, top = p.top, bottom = p.bottom;
    p.ClearSpan();
    // Marks made before a change of size belong to a bitmap that is gone.
    if (p.columns != W || p.rows != H || last >= W) {
        p.Resize(W, H);
        return;
    }
    // Composition itself writes the bitmap in one batch.
    BeginUpdate();
    ComposeMarked(first, last);
    // Whoever marked the pixels asked for their copy when their batch ended;
    // a batch still open takes them in.
    if (FBeginUpdateCount > 1) WidenDirtyRect(first, top, last, bottom);
    EndUpdate();
}

void TSignalScreen::ComposeForPreparedFrame()
{
    ComposePending();
    // Work a layer put off after its turn in this frame's slices belongs to
    // the next frame. Its request for that frame may have been taken up by
    // this frame's own slices, so it is asked for again here.
    for (int k = 0; k < FExistLyrCount; ++k)
        if (FExistLayers[size_t(k)].LayerObject->PutOffWork()) {
            RequestFrame(rect());
            break;
        }
}

int TSignalScreen::ComposeMarked(int first, int last, const QElapsedTimer* clock, qint64 budgetNs, bool begun)
{
    const TPendingPixels& p = FPendingPixels;
    // Marks of a bitmap of another size are the next look's to drop.
    if (p.columns != FBMP.Width() || p.rows != FBMP.Height()) return last + 1;
    last = std::min(last, p.columns - 1);
    const int nw = p.words;
    // A band of columns at a time, as for the whole screen, so that the
    // pixels go into the rows of the bitmap one band-wide piece at a time.
    // Against a clock, columns that took long narrow the band, so that a
    // band fits in part of the budget.
    int X0 = first;
    for (int n = kBand; X0 <= last; X0 += n) {
        n = kBand;
        if (clock && FColumnNs > 0) n = int(std::clamp<qint64>(budgetNs / 2 / FColumnNs, 4, kBand));
        n = std::min(n, last + 1 - X0);
        uint64_t* want = FPendingPixels.bits.data() + size_t(X0) * size_t(nw);
        uint64_t* end = want + size_t(n) * size_t(nw);
        if (std::all_of(want, end, [](uint64_t rows) { return rows == 0; })) continue;
        // A band is begun only when it may end within the budget, as the
        // columns before it took; the first of a slice always is.
        const qint64 before = clock ? clock->nsecsElapsed() : 0;
        if (clock && begun && before + FColumnNs * n > budgetNs) break;
        ComposeBand(X0, n, want);
        PutBand(X0, n, want);
        std::fill(want, end, uint64_t(0));
        if (clock) FColumnNs = (clock->nsecsElapsed() - before) / n;
        begun = true;
    }
    return X0;
}

void TSignalScreen::FinishSettlePieces()
{
    // A layer is never composed, nor left to a later frame, between the two
    // pieces of its settling.
    for (int k = 0; k < FExistLyrCount; ++k)
        if (TScreenLayer* l = FExistLayers[size_t(k)].LayerObject; l->SettleRest()) l->SettleSlice();
}

bool TSignalScreen::PrepareFrameSlice()
{
    // What a slice may take: the loop turns between them, and a turn with a
    // slice stays well under a quarter of a millisecond. A piece of work (a
    // layer's put-off work, a band of columns) is begun only when it may end
    // within it, as it took last time; the first piece of a slice always is.
    constexpr qint64 kSliceNs = 160'000;
    // A frame in preparation this long (two frames of a 60 Hz monitor) is
    // shown as it stands.
    constexpr qint64 kMostNs = 33'000'000;
    // A screen not shown leaves the work for whoever next looks at it.
    if (!isVisible()) {
        FinishSettlePieces();
        FNextToSettle = -1;
        return true;
    }
    QElapsedTimer clock;
    clock.start();
    if (FNextToSettle < 0) {
        FNextToSettle = 0;
        FPreparing.start();
    }
    if (FPreparing.nsecsElapsed() > kMostNs) {
        FinishSettlePieces();
        FNextToSettle = -1;
        return true;
    }
    bool begun = false;
    // Each layer once: what they put off while the frame is prepared waits
    // for the next one.
    if (FLayersPutOff && FNextToSettle < FExistLyrCount) {
        BeginUpdate();
        for (; FNextToSettle < FExistLyrCount; ++FNextToSettle) {
            TScreenLayer* l = FExistLayers[size_t(FNextToSettle)].LayerObject;
            // A layer's settling may come in two pieces, each a piece of
            // work of its own; the second follows the first at once when
            // it fits.
            const bool rest = l->SettleRest();
            if (!rest && !l->PutOffWork()) continue;
            qint64& took = (rest ? FSettleRestNs : FSettleNs)[l->LayerRank()];
            const qint64 before = clock.nsecsElapsed();
            if (begun && before + took > kSliceNs) break;
            const bool whole = l->SettleSlice();
            took = clock.nsecsElapsed() - before;
            begun = true;
            if (!whole) --FNextToSettle;
        }
        EndUpdate();
        if (FNextToSettle < FExistLyrCount) return false;
    }
    // Then the columns marked when composition began, left to right: what
    // is marked behind the cursor meanwhile waits for the paint, so that a
    // pixel marked again and again is composed once.
    if (FNextToSettle <= FExistLyrCount) {
        FinishSettlePieces();
        const TPendingPixels& p = FPendingPixels;
        FNextToSettle = FExistLyrCount + 1;
        const bool fits = p.columns == FBMP.Width() && p.rows == FBMP.Height() && !p.Empty();
        FComposeFrom = fits ? p.first : 0;
        FComposeTo = fits ? std::min(p.last, FBMP.Width() - 1) : -1;
    }
    if (FNextToSettle == FExistLyrCount + 1) {
        FComposeFrom = ComposeMarked(FComposeFrom, FComposeTo, &clock, kSliceNs, begun);
        if (FComposeFrom <= FComposeTo) return false;
        // The paint on a turn of its own.
        FNextToSettle = FExistLyrCount + 2;
        return false;
    }
    FNextToSettle = -1;
    return true;
}

void TSignalScreen::ScreenColorChanged()
{
    TScanLinesScreen::ScreenColorChanged();
    RecomposeScreen();
}

// ---- geometry ------------------------------------------------------------------------------------

int TSignalScreen::XToQuanta(int x) const
{
    const int span = width() - 38;
    if (span <= 0) throw ERangeError();
    return NearestInt(double(x) / span * 4000.0);
}

int TSignalScreen::YToQuanta(int y) const
{
    const int span = height() - 1;
    if (span <= 0 || height() > 65536) throw ERangeError();
    return NearestInt((1.0 - double(y) / span) * 1024.0);
}

void TSignalScreen::SetTB_AB_Zone(int ZoneWidth1, int ZoneBegin1)
{
    FZoneEnable1 = ZoneWidth1 != 0;
    const double k = double(width() - 38) / 4000.0;
    const int hi = std::max(width() - 39, 1);
    FZoneBegin1 = std::clamp(NearestInt(ZoneBegin1 * k), 1, hi);
    FZoneEnd1 = std::clamp(NearestInt(ZoneWidth1 * k) + FZoneBegin1, 1, hi);
    for (int rank = kFirstSignalRank; rank <= kFirstSignalRank + 3; ++rank)
        if (TScreenLayer* l = LayerOfRank(rank)) l->RepaintExistPoints();
}
