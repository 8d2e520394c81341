#include "display/Inks.h"

#include <QImage>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/Rounding.h"
#include "display/SignalScreen.h"
#include "display/TraceLayer.h"
#include "platform/VectorUnit.h"
#include "platform/Errors.h"
#include "platform/Services.h"

namespace {
uint32_t gTekTime = 1;
qint64 gClockOrigin = 0;
bool gClockOriginSet = false;

constexpr uint32_t kStampMask = 0x0FFFFFFFu;  // bits 0..27: time stamp or hit count
constexpr uint32_t kCountMax = kStampMask;

uint32_t LevelOf(uint32_t v) { return v >> 28; }

// Seconds to 10 ms units, at most the longest time an ink keeps.
uint32_t InkTimeUnits(double Time)
{
    if (std::isnan(Time) || Time < 0) Time = 0;
    Time = std::min(Time, kMaxInkTimeSec);
    return uint32_t(NearestInt64(Time * 100.0));
}

int BlocksOf8(int lastIndex) { return (lastIndex + 1 + 7) / 8; }

#if defined(KESTRA_X86_SIMD)
// The eight rows of a whole band aged at once, as the plain loop of
// SostaritjTochki ages them one by one: the same modular age, the same
// 32-bit product of the step and the next level, the same values and shades.
KESTRA_TARGET_AVX512 inline void AgeBandAvx512(uint32_t* kept, uint8_t* shade, uint32_t rows, uint32_t now,
                                               uint32_t step32, bool clearAll, uint32_t& changed, uint32_t& gone)
{
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept));
    const __m256i level = _mm256_srli_epi32(v, 28);
    const __m256i age = _mm256_and_si256(_mm256_sub_epi32(_mm256_set1_epi32(int(now)), v),
                                         _mm256_set1_epi32(int(kStampMask)));
    const __m256i limit = _mm256_mullo_epi32(_mm256_set1_epi32(int(step32)), _mm256_add_epi32(level, one));
    const __mmask8 indexed = __mmask8(rows);
    const __mmask8 held = _mm256_test_epi32_mask(v, v);
    const __mmask8 moves = indexed & (clearAll ? __mmask8(0xFF) : __mmask8(held & _mm256_cmpgt_epu32_mask(age, limit)));
    // A level of 15 moves on to nothing, as does everything on a clear.
    const __mmask8 last = _mm256_cmpeq_epi32_mask(level, _mm256_set1_epi32(15));
    const __m256i next = clearAll ? _mm256_setzero_si256()
                                  : _mm256_maskz_add_epi32(__mmask8(~last), v, _mm256_set1_epi32(1 << 28));
    const __m256i nv = _mm256_mask_mov_epi32(v, moves, next);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept), nv);
    const __mmask8 nowHeld = _mm256_test_epi32_mask(nv, nv);
    const __m256i shades = _mm256_maskz_add_epi32(nowHeld, _mm256_srli_epi32(nv, 28), one);
    const __m128i before = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shade));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(shade),
                     _mm_mask_mov_epi8(before, moves, _mm256_maskz_cvtepi32_epi8(0xFF, shades)));
    changed = _mm256_cmpneq_epi32_mask(nv, v);
    gone = indexed & held & __mmask8(~nowHeld);
}

// The colours of the shades of the rows set, 16 rows at a time: out[k] =
// table[shade[k]] for each row k of rows, other rows of out untouched, and the
// rows whose colour is not transparent. Shades are 0..16 (the table's 17).
KESTRA_TARGET_AVX512 uint64_t ShadeColoursAvx512(const uint8_t* shade, const uint32_t* table, uint64_t rows,
                                                 uint32_t* out)
{
    const __m512i low = _mm512_loadu_si512(table), high = _mm512_maskz_loadu_epi32(1, table + 16);
    uint64_t coloured = 0;
    for (int k = 0; k < 64; k += 16) {
        const __mmask16 m = __mmask16(rows >> k);
        if (!m) continue;
        const __m512i index = _mm512_maskz_cvtepu8_epi32(m, _mm_maskz_loadu_epi8(m, shade + k));
        const __m512i colour = _mm512_permutex2var_epi32(low, index, high);
        _mm512_mask_storeu_epi32(out + k, m, colour);
        coloured |= uint64_t(_mm512_mask_test_epi32_mask(m, colour, colour)) << k;
    }
    return coloured;
}

// The stamps and shades of KeepRows, 16 rows at a time: kept[k] = stamp and
// shade[k] = 1 for each row k of rows; answers the rows whose shade was not 1.
// Only the pieces of 16 rows that hold rows are read: the 64 shades of a
// word of rows mostly straddle two cache lines, and one load of them all
// waits for both lines even where it reads nothing of one, which the keeping
// finds cold and did not ask the memory for.
KESTRA_TARGET_AVX512 uint64_t KeepRowsAvx512(uint32_t* kept, uint8_t* shade, uint64_t rows, uint32_t stamp)
{
    const __m512i stamps = _mm512_set1_epi32(int(stamp));
    const __m128i first = _mm_set1_epi8(1);
    uint64_t changed = 0;
    for (int k = 0; k < 64; k += 16)
        if (const __mmask16 m = __mmask16(rows >> k)) {
            _mm512_mask_storeu_epi32(kept + k, m, stamps);
            changed |= uint64_t(_mm_mask_cmpneq_epi8_mask(m, _mm_maskz_loadu_epi8(m, shade + k), first)) << k;
            _mm_mask_storeu_epi8(shade + k, m, first);
        }
    return changed;
}

// The bands among count (at most 64) whose square byte has the column's bit.
KESTRA_TARGET_AVX512 inline uint64_t BandsOfColumnAvx512(const uint8_t* squares, int count, uint8_t column)
{
    const __mmask64 valid = count >= 64 ? ~__mmask64(0) : (__mmask64(1) << count) - 1;
    const __m512i sq = _mm512_maskz_loadu_epi8(valid, squares);
    return _mm512_test_epi8_mask(sq, _mm512_set1_epi8(char(column)));
}
#endif

// What a persistence tick works on in one column x of the ink.
struct TAgeColumn {
    uint32_t* cells;   // the column's kept values
    uint8_t* shades;   // and shades
    uint8_t* bands;    // the column's band bytes of the index
    uint8_t* squares;  // the square bytes of the column's squares
    const uint64_t* held;  // per word of 64 bands, those its squares hold
    uint8_t column;    // x's bit in a square byte
    int bandCount;     // bands of the column
    int rowCount;      // rows of the column
    int whole;         // the bands with eight rows (the last may be cut)
    uint32_t now, step32;
    bool clearAll;
    // Out: per word of 64 rows, the rows whose value changed; the words with any.
    uint64_t* marks;
    uint64_t marked;

    // A band aged: its changed rows marked, those gone out of its index (and
    // an emptied band out of its square).
    void Aged(int band, uint32_t rows, uint32_t changed, uint32_t gone)
    {
        if (changed) {
            marks[band >> 3] |= uint64_t(changed) << ((band & 7) * 8);
            marked |= uint64_t(1) << (band >> 3);
        }
        if (gone) {
            bands[band] = uint8_t(rows & ~gone);
            if (bands[band] == 0) squares[band] &= uint8_t(~column);
        }
    }
};

#if defined(KESTRA_X86_SIMD)
// The whole bands of a column aged as AgeBandAvx512 ages each, the bands
// emptied taken out of their squares; the cut band (if any) is the caller's.
KESTRA_TARGET_AVX512 void AgeColumnAvx512(TAgeColumn& c)
{
    for (int first = 0; first < c.whole; first += 64) {
        const int span = c.whole - first;
        const uint64_t whole = span >= 64 ? ~uint64_t(0) : (uint64_t(1) << span) - 1;
        for (uint64_t set = c.held[first >> 6] & whole; set; set &= set - 1) {
            const int band = first + std::countr_zero(set);
            const uint32_t rows = c.bands[band];
            uint32_t changed = 0, gone = 0;
            AgeBandAvx512(c.cells + size_t(band) * 8, c.shades + size_t(band) * 8, rows, c.now, c.step32, c.clearAll,
                          changed, gone);
            c.Aged(band, rows, changed, gone);
        }
    }
}
#endif

uint64_t BandsOfColumnPlain(const uint8_t* squares, int count, uint8_t column)
{
    uint64_t set = 0;
    for (int b = 0; b < count; ++b) set |= uint64_t((squares[b] & column) != 0) << b;
    return set;
}

constexpr platform::TVectorForms<uint64_t (*)(const uint8_t*, int, uint8_t)> kBandsOfColumn =
    KESTRA_VECTOR_FORMS(BandsOfColumnPlain, BandsOfColumnPlain, BandsOfColumnAvx512);

// The bands of a column from firstBand on aged row by row, as
// AgeColumnAvx512 ages them.
void AgeColumnRows(TAgeColumn& c, int firstBand)
{
    // Only the bands the index holds for this column: a trace keeps a few
    // of a column's bands, the others need not be looked at (the last band
    // may be cut by the bottom).
    for (int first = firstBand & ~63; first < c.bandCount; first += 64) {
        const uint64_t from = first < firstBand ? ~uint64_t(0) << (firstBand - first) : ~uint64_t(0);
        for (uint64_t set = c.held[first >> 6] & from; set; set &= set - 1) {
            const int band = first + std::countr_zero(set);
            const uint32_t rows = c.bands[band];
            uint32_t* kept = c.cells + size_t(band) * 8;
            uint8_t* shade = c.shades + size_t(band) * 8;
            uint32_t changed = 0, gone = 0;
            // All rows of the band without branches; those outside the index
            // keep what they hold.
            const int n = std::min(8, c.rowCount - band * 8);
            const auto ageRows = [&](auto count) {
                for (int k = 0; k < int(count); ++k) {
                    const uint32_t indexed = (rows >> k) & 1u;
                    const uint32_t v = kept[k];
                    const uint32_t level = LevelOf(v);
                    // Ages are taken modulo the 28-bit stamp so that persistence keeps
                    // working once the clock has passed the stamp's range.
                    const uint32_t age = (c.now - v) & kStampMask;
                    const uint32_t moves =
                        indexed & uint32_t(c.clearAll || (v != 0 && age > c.step32 * (level + 1)));
                    const uint32_t next = (c.clearAll || level == 15) ? 0 : v + (1u << 28);
                    const uint32_t nv = moves ? next : v;
                    kept[k] = nv;
                    shade[k] = moves ? uint8_t(nv == 0 ? 0 : LevelOf(nv) + 1) : shade[k];
                    changed |= uint32_t(nv != v) << k;
                    gone |= (indexed & uint32_t(nv == 0 && v != 0)) << k;
                }
            };
            if (n == 8) ageRows(std::integral_constant<int, 8>());
            else ageRows(n);
            c.Aged(band, rows, changed, gone);
        }
    }
}

// A column aged: band by band, or the whole bands eight rows at once and
// the cut band (if any) row by row.
void AgeColumnPlain(TAgeColumn& c) { AgeColumnRows(c, 0); }

#if defined(KESTRA_X86_SIMD)
void AgeColumnWholeBandsAvx512(TAgeColumn& c)
{
    AgeColumnAvx512(c);
    if (c.whole < c.bandCount) AgeColumnRows(c, c.whole);
}
#endif

constexpr platform::TVectorForms<void (*)(TAgeColumn&)> kAgeColumn =
    KESTRA_VECTOR_FORMS(AgeColumnPlain, AgeColumnPlain, AgeColumnWholeBandsAvx512);

// The stamps and shades of KeepRows row by row (KeepRowsAvx512 says what).
uint64_t KeepRowsPlain(uint32_t* kept, uint8_t* shade, uint64_t rows, uint32_t stamp)
{
    uint64_t changed = 0;
    for (uint64_t b = rows; b; b &= b - 1) {
        const int k = std::countr_zero(b);
        kept[k] = stamp;
        changed |= uint64_t(shade[k] != 1) << k;
        shade[k] = 1;
    }
    return changed;
}

constexpr platform::TVectorForms<uint64_t (*)(uint32_t*, uint8_t*, uint64_t, uint32_t)> kKeepRows =
    KESTRA_VECTOR_FORMS(KeepRowsPlain, KeepRowsPlain, KeepRowsAvx512);

// The colours of the shades of the rows set, row by row (ShadeColoursAvx512 says what).
uint64_t ShadeColoursPlain(const uint8_t* shade, const uint32_t* table, uint64_t rows, uint32_t* out)
{
    uint64_t coloured = 0;
    for (; rows; rows &= rows - 1) {
        const int k = std::countr_zero(rows);
        out[k] = table[shade[k]];
        coloured |= uint64_t(out[k] != 0) << k;
    }
    return coloured;
}

constexpr platform::TVectorForms<uint64_t (*)(const uint8_t*, const uint32_t*, uint64_t, uint32_t*)> kShadeColours =
    KESTRA_VECTOR_FORMS(ShadeColoursPlain, ShadeColoursPlain, ShadeColoursAvx512);

} // namespace

// ---- the display clock -------------------------------------------------------------------------

uint32_t GetTekTime() { return gTekTime; }
void SetTekTime(uint32_t t) { gTekTime = t == 0 ? 1 : t; }

void SetDisplayClockOrigin()
{
    gClockOrigin = MonotonicNs();
    gClockOriginSet = true;
}

uint32_t UpdateTekTime()
{
    if (!gClockOriginSet) SetDisplayClockOrigin();
    const qint64 diff = std::max<qint64>(MonotonicNs() - gClockOrigin, 0);
    const double units = std::nearbyint(double(diff) / 1e7);
    if (units > double(std::numeric_limits<uint32_t>::max())) throw ERangeError();
    SetTekTime(uint32_t(units));
    return gTekTime;
}

// ---- TInk ----------------------------------------------------------------------------------------

TInk::TInk(TTotalSignalLayer* Papa, int aXLast, int aYLast)
    : FName(QStringLiteral("Simple Ink of ") + (Papa ? Papa->Name() : QString())), FXLast(aXLast), FYLast(aYLast),
      FPapa(Papa)
{
}

void TInk::CopyPropertiesFromLayer(TSignalScreen* aSignalScreen, uint8_t aLayerRank, bool aXY)
{
    FSignalScreen = aSignalScreen;
    FLayerRank = aLayerRank;
    FXY = aXY;
}

void TInk::PixelFades(int x, int y, uint32_t)
{
    if (FPapa) FPapa->RecalcPixel(x, y);
}

// ---- TArtfulInk ------------------------------------------------------------------------------------

TArtfulInk::TArtfulInk(TTotalSignalLayer* Papa, int aXLast, int aYLast) : TInk(Papa, aXLast, aYLast)
{
    if (aXLast < 0 || aYLast < 0) throw ERangeError();
    FInk_X_Fact = aYLast + 1;
    // Every column and row, the last ones included, lies in some square and band.
    NKvadratov_X = BlocksOf8(aXLast);
    NPolos_Kvadratov_Y = BlocksOf8(aYLast);
    FX_Factor_Kv = NPolos_Kvadratov_Y;
    SizeKv = NKvadratov_X * NPolos_Kvadratov_Y;
    SizeBand = (aXLast + 1) * NPolos_Kvadratov_Y;
    FMArtPointsBehavior.assign(size_t(aXLast + 1) * size_t(aYLast + 1), 0);
    FShade.assign(FMArtPointsBehavior.size(), 0);
    FMSquaresOfImage.assign(size_t(SizeKv), 0);
    FMBandsOfImage.assign(size_t(SizeBand), 0);
}

void TArtfulInk::ThrowOutside() { throw ERangeError(); }

void TArtfulInk::Recalc(int x, int y)
{
    if (FPapa) FPapa->RecalcPixel(x, y);
}

void TArtfulInk::AddPoloskaToKvadrat(int x, int ypk)
{
    const int sq = (x >> 3) * FX_Factor_Kv + ypk;
    KASSERT(sq >= 0 && sq < SizeKv, QStringLiteral("Vot ono Kv"));
    FMSquaresOfImage[size_t(sq)] |= uint8_t(1u << (x & 7));
}

void TArtfulInk::DelPoloskaFromKvadrat(int x, int ypk)
{
    const int sq = (x >> 3) * FX_Factor_Kv + ypk;
    KASSERT(sq >= 0 && sq < SizeKv, QStringLiteral("Vot ono Kv"));
    FMSquaresOfImage[size_t(sq)] &= uint8_t(~(1u << (x & 7)));
}

bool TArtfulInk::IsThereBehaviorPoint(int Index) const
{
    if (Index < 0 || size_t(Index) >= FMArtPointsBehavior.size()) throw ERangeError();
    return FMArtPointsBehavior[size_t(Index)] != 0;
}

bool TArtfulInk::IsIndexed(int x, int y) const
{
    Cell(x, y);
    return (FMBandsOfImage[size_t(x * FX_Factor_Kv + (y >> 3))] >> (y & 7)) & 1u;
}

template <class F> void TArtfulInk::ForEachIndexed(F&& f)
{
    for (int q = 0; q < NKvadratov_X; ++q)
        for (int band = 0; band < NPolos_Kvadratov_Y; ++band) {
            const uint8_t sq = FMSquaresOfImage[size_t(q * FX_Factor_Kv + band)];
            if (sq == 0) continue;
            for (int j = 0; j < 8; ++j) {
                if (!(sq & (1u << j))) continue;
                const int x = q * 8 + j;
                const uint8_t rows = FMBandsOfImage[size_t(x * FX_Factor_Kv + band)];
                for (int k = 0; k < 8; ++k)
                    if (rows & (1u << k)) f(x, band * 8 + k);
            }
        }
}

int TArtfulInk::IndexedPixelCount() const
{
    int n = 0;
    const_cast<TArtfulInk*>(this)->ForEachIndexed([&n](int, int) { ++n; });
    return n;
}

uint64_t TArtfulInk::ArtfulColours(size_t firstIndex, uint64_t rows, uint32_t* out) const
{
    uint64_t coloured = 0;
    for (; rows; rows &= rows - 1) {
        const int k = std::countr_zero(rows);
        out[k] = GetArtfulIncColorOfPoint(uint32_t(firstIndex + size_t(k)));
        coloured |= uint64_t(out[k] != 0) << k;
    }
    return coloured;
}

void TArtfulInk::ClearArtfulTraces()
{
    // The kept values go even off-screen: a value left behind would come
    // back as a stale pixel once the layer is shown again.
    const bool onScreen = FPapa && FPapa->GetSignalScreen();
    if (onScreen) FPapa->BeginUpdate();
    for (int x = 0; x <= FXLast; ++x) {
        const size_t base = size_t(x) * size_t(FInk_X_Fact);
        for (int y = 0; y <= FYLast; ++y) {
            uint32_t& v = FMArtPointsBehavior[base + size_t(y)];
            if (v == 0) continue;
            v = 0;
            FShade[base + size_t(y)] = 0;
            if (onScreen) FPapa->RecalcPixel(x, y);
        }
    }
    if (onScreen) FPapa->EndUpdate();
    std::fill(FMSquaresOfImage.begin(), FMSquaresOfImage.end(), 0);
    std::fill(FMBandsOfImage.begin(), FMBandsOfImage.end(), 0);
}

void TArtfulInk::PaintArtfulPixels()
{
    if (!FPapa || !FPapa->GetSignalScreen()) return;
    FPapa->BeginUpdate();
    ForEachIndexed([this](int x, int y) { FPapa->RecalcPixel(x, y); });
    FPapa->EndUpdate();
}

void TArtfulInk::CopyArtfulTracesToDublBMP(QImage& aBMP) const
{
    const int shift = FXY ? 0 : 21;
    for (int x = 1; x <= FXLast - 1; ++x)
        for (int y = 1; y <= FYLast - 1; ++y)
            if (IsDragImageValue(FMArtPointsBehavior[size_t(x) * size_t(FInk_X_Fact) + size_t(y)]) &&
                aBMP.valid(x + shift, y))
                aBMP.setPixel(x + shift, y, 1);
}

// ---- TPersistInk -------------------------------------------------------------------------------------

TPersistInk::TPersistInk(TTotalSignalLayer* Papa, int aXLast, int aYLast) : TArtfulInk(Papa, aXLast, aYLast)
{
    FName = QStringLiteral("Persist Ink of ") + (Papa ? Papa->Name() : QString());
}

void TPersistInk::SetPersistColor(uint32_t SignalColorAndOpacity)
{
    double a = double(SignalColorAndOpacity >> 24);
    const uint32_t rgb = SignalColorAndOpacity & 0x00FFFFFFu;
    for (int i = 0; i < 16; ++i) {
        a = std::nearbyint(a / 1.0375);
        FPersistColorsAndOpacity[size_t(i)] = (uint32_t(a) << 24) | rgb;
        FShadeColours[size_t(i) + 1] = FPersistColorsAndOpacity[size_t(i)];
    }
    if (FPapa && FPapa->GetSignalScreen()) FPapa->RepaintExistPoints();
}

void TPersistInk::SetPersistanceTime(double Time) { FPersistanceTime = InkTimeUnits(Time); }

uint32_t TPersistInk::FadeStamp()
{
    // The stamp 0 would mean "nothing kept".
    const uint32_t stamp = GetTekTime() & kStampMask;
    return stamp == 0 ? 1 : stamp;
}

uint64_t TPersistInk::KeepRows(int x, int y0, uint64_t rows, uint32_t stamp)
{
    const size_t first = Cell(x, y0);
    Cell(x, y0 + 63 - std::countl_zero(rows));
    const uint64_t changed = kKeepRows.Form()(FMArtPointsBehavior.data() + first, FShade.data() + first, rows, stamp);
    uint8_t* bands = FMBandsOfImage.data() + size_t(x) * size_t(FX_Factor_Kv) + size_t(y0 >> 3);
    // Byte j of rows is what band j gains: the eight band bytes at once
    // where the column has them all, only the bands that were empty then
    // going into their squares.
    if ((y0 >> 3) + 8 <= FX_Factor_Kv) {
        uint64_t was;
        std::memcpy(&was, bands, 8);
        const uint64_t now = was | rows;
        std::memcpy(bands, &now, 8);
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
        // The bytes that were 0 and gain a row.
        const auto nonZero = [](uint64_t v) { return (((v & kLow7) + kLow7) | v) & ~kLow7; };
        for (uint64_t fresh = nonZero(rows) & ~nonZero(was); fresh; fresh &= fresh - 1)
            AddPoloskaToKvadrat(x, (y0 >> 3) + std::countr_zero(fresh) / 8);
        return changed;
    }
    for (int j = 0; j < 8; ++j) {
        const auto add = uint8_t(rows >> (8 * j));
        if (add == 0) continue;
        if (bands[j] == 0) AddPoloskaToKvadrat(x, (y0 >> 3) + j);
        bands[j] |= add;
    }
    return changed;
}

void TPersistInk::PixelFades(int x, int y, uint32_t)
{
    Keep(x, y, FadeStamp());
    Recalc(x, y);
}

uint32_t TPersistInk::GetArtfulIncColorOfPoint(uint32_t IndexOfImage) const
{
    const uint32_t v = FMArtPointsBehavior[size_t(IndexOfImage)];
    return v == 0 ? 0 : FPersistColorsAndOpacity[LevelOf(v)];
}

uint64_t TPersistInk::ArtfulColours(size_t firstIndex, uint64_t rows, uint32_t* out) const
{
    const uint8_t* shade = FShade.data() + firstIndex;
    const uint32_t* colours = FShadeColours.data();
    // Composition goes column by column through a band of the screen, and a
    // trace keeps much the same rows in neighbouring columns: the shades of
    // these rows two columns on are asked of the memory now, as they are
    // mostly cold in the running program.
    if (const size_t ahead = firstIndex + 2 * size_t(FInk_X_Fact) + 63; rows && ahead < FShade.size()) {
        platform::PrefetchForWrite(shade + 2 * size_t(FInk_X_Fact) + std::countr_zero(rows));
        platform::PrefetchForWrite(shade + 2 * size_t(FInk_X_Fact) + 63 - std::countl_zero(rows));
    }
    // A few rows (composition mostly asks for two or three of a word) go
    // row by row: a vector form's set-up (the table in two registers, a
    // pass over four pieces of 16 rows) costs more than they do.
    uint64_t beyondFour = rows;
    for (int k = 0; k < 4; ++k) beyondFour &= beyondFour - 1;
    return (beyondFour ? kShadeColours.Form() : ShadeColoursPlain)(shade, colours, rows, out);
}

bool TPersistInk::IsDragImageValue(uint32_t value) const { return value != 0 && LevelOf(value) <= 1; }

void TPersistInk::SostaritjTochki(bool ClearAll)
{
    const uint64_t step = FPersistanceTime / 16;
    const uint32_t now = GetTekTime();
    // The age past which a level moves on is a step per level (at most the
    // longest persistence time, which 32 bits hold).
    const uint32_t step32 = uint32_t(step);
    TSignalScreen* screen = FPapa ? FPapa->GetSignalScreen() : nullptr;
    const auto bandsOfColumn = kBandsOfColumn.Form();
    const auto ageColumn = kAgeColumn.Form();
    if (FPapa) FPapa->BeginUpdate();
    // The rows changed, per word of 64 rows (a band byte is 8 rows, a
    // square byte a band of 8 columns).
    std::vector<uint64_t> marks(size_t((NPolos_Kvadratov_Y + 7) / 8), 0);
    const int whole = std::min(NPolos_Kvadratov_Y, FInk_X_Fact / 8);
    // In the running program a tick comes between much other work and finds
    // the kept values cold: what a column a few ahead will touch (its band
    // bytes, and the values and shades of the bands its squares hold) is
    // asked of the memory first, so that the misses overlap.
    constexpr int kColumnsAhead = 4;
    const int lastRow = FInk_X_Fact - 1;
    // The bands each column's squares hold, found by the ask and kept for
    // the column's turn: ageing a column changes no other column's bits.
    const size_t heldWords = size_t((NPolos_Kvadratov_Y + 63) / 64);
    std::vector<uint64_t> held(size_t(kColumnsAhead + 1) * heldWords);
    const auto heldOf = [&](int x) { return held.data() + size_t(x % (kColumnsAhead + 1)) * heldWords; };
    const auto ask = [&](int x) {
        uint64_t* heldHere = heldOf(x);
        const uint8_t* squares = FMSquaresOfImage.data() + size_t(x >> 3) * size_t(FX_Factor_Kv);
        // The square bytes of the next eight columns, for the asks to come.
        if ((x & 7) == 0 && x + 8 <= FXLast) {
            platform::PrefetchForWrite(squares + FX_Factor_Kv);
            platform::PrefetchForWrite(squares + 2 * FX_Factor_Kv - 1);
        }
        const uint8_t column = uint8_t(1u << (x & 7));
        const uint8_t* bands = FMBandsOfImage.data() + size_t(x) * size_t(FX_Factor_Kv);
        const uint32_t* cells = FMArtPointsBehavior.data() + size_t(x) * size_t(FInk_X_Fact);
        const uint8_t* shades = FShade.data() + size_t(x) * size_t(FInk_X_Fact);
        int lowest = -1, highest = 0;
        for (int first = 0; first < NPolos_Kvadratov_Y; first += 64) {
            const int span = std::min(64, NPolos_Kvadratov_Y - first);
            const uint64_t bandsHeld = bandsOfColumn(squares + first, span, column);
            heldHere[first >> 6] = bandsHeld;
            if (bandsHeld == 0) continue;
            if (lowest < 0) lowest = first + std::countr_zero(bandsHeld);
            highest = first + 63 - std::countl_zero(bandsHeld);
            // A cache line holds the values of two bands and the shades of
            // eight, give or take the column's offset in the line: each pair
            // and each eight with a band held asks for the line of its first
            // row, and for that of its last unless the next pair or eight
            // asks for it.
            constexpr uint64_t kEvery2 = 0x5555555555555555u, kEvery8 = 0x0101010101010101u;
            const uint64_t pairs = (bandsHeld | bandsHeld >> 1) & kEvery2;
            for (uint64_t set = pairs; set; set &= set - 1) {
                const int k = std::countr_zero(set), top = (first + k) * 8;
                platform::PrefetchForWrite(cells + top);
                if (!((pairs >> k) & 4)) platform::PrefetchForWrite(cells + std::min(top + 15, lastRow));
            }
            uint64_t eights = bandsHeld;
            eights |= eights >> 1, eights |= eights >> 2, eights |= eights >> 4;
            eights &= kEvery8;
            for (uint64_t set = eights; set; set &= set - 1) {
                const int k = std::countr_zero(set), top = (first + k) * 8;
                platform::PrefetchForWrite(shades + top);
                if (!((eights >> k) & 0x100)) platform::PrefetchForWrite(shades + std::min(top + 63, lastRow));
            }
        }
        if (lowest < 0) return;
        platform::PrefetchForWrite(bands + lowest);
        platform::PrefetchForWrite(bands + highest);
    };
    platform::PrefetchForWrite(FMSquaresOfImage.data());
    for (int x = 0; x < kColumnsAhead && x <= FXLast; ++x) ask(x);
    // A tick may change most kept pixels: column by column, the eight rows
    // of a band byte are aged together, and what changed is marked for the
    // screen, which composes it all at the end.
    for (int x = 0; x <= FXLast; ++x) {
        if (x + kColumnsAhead <= FXLast) ask(x + kColumnsAhead);
        TAgeColumn c{FMArtPointsBehavior.data() + size_t(x) * size_t(FInk_X_Fact),
                     FShade.data() + size_t(x) * size_t(FInk_X_Fact),
                     FMBandsOfImage.data() + size_t(x) * size_t(FX_Factor_Kv),
                     FMSquaresOfImage.data() + size_t(x >> 3) * size_t(FX_Factor_Kv),
                     heldOf(x),
                     uint8_t(1u << (x & 7)),
                     NPolos_Kvadratov_Y,
                     FInk_X_Fact,
                     whole,
                     now,
                     step32,
                     ClearAll,
                     marks.data(),
                     0};
        ageColumn(c);
        for (uint64_t words = c.marked; words; words &= words - 1) {
            const int w = std::countr_zero(words);
            if (screen) FPapa->DeferRecalcRows(x, w * 64, marks[size_t(w)]);
            marks[size_t(w)] = 0;
        }
    }
    if (FPapa) FPapa->EndUpdate();
}

// ---- TGradientInk -------------------------------------------------------------------------------------

TGradientInk::TGradientInk(TTotalSignalLayer* Papa, int aXLast, int aYLast)
    : TArtfulInk(Papa, aXLast, aYLast), FRepetitionAbscissArray(kColumns, 0), FFilledAbscissas(kColumns, false)
{
    FZoneColors = {0, 0xFF800000u, 0xFF000080u, 0xFF008080u, 0xFF800080u, 0xFF808000u};
    for (uint32_t v : FMArtPointsBehavior) KASSERT(v == 0, QStringLiteral("Assertion failure"));
    ClearArtfulTraces();
    FName = QStringLiteral("Gradient Ink of ") + (Papa ? Papa->Name() : QString());
}

void TGradientInk::SetRefreshTime(double Time) { FRefreshTime = InkTimeUnits(Time); }

void TGradientInk::SetZoneColors(int index, uint32_t Value)
{
    if (index < 1 || index > 5) throw ERangeError();
    FZoneColors[size_t(index)] = Value > 0xFFFFFFu ? Value : (Value | 0xFF000000u);
}

uint32_t TGradientInk::GetZoneColors(int index) const
{
    if (index < 1 || index > 5) throw ERangeError();
    return FZoneColors[size_t(index)] & 0xFFFFFFu;
}

uint32_t TGradientInk::ZoneColorWithOpacity(int index) const
{
    if (index < 1 || index > 5) throw ERangeError();
    return FZoneColors[size_t(index)];
}

uint32_t TGradientInk::GetMaxZoneDensity(int index) const
{
    if (index < 1 || index > 5) throw ERangeError();
    return FZoneDensity[size_t(index)];
}

void TGradientInk::AfterStartNewSignal()
{
    if (FRefreshTime == 0) return;
    const uint32_t now = GetTekTime();
    const uint32_t since = now > FRefreshTime ? now - FRefreshTime : 0;
    if (FNextRefresh < since) {
        FNextRefresh = now;
        if (FPapa) FPapa->ClearMe();
        else ClearArtfulTraces();
    }
}

bool TGradientInk::IsBorder(int x, int y) const
{
    if (y <= 1 || y >= FYLast - 1) return true;
    return FXY && (x <= 1 || x >= FXLast - 1);
}

void TGradientInk::CheckColumn(int x) const
{
    if (x < 0 || x >= kColumns) throw ERangeError();
}

uint32_t TGradientInk::RelDensity(uint32_t count, int x) const
{
    uint32_t rep = FRepetitionAbscissArray[size_t(x)];
    if (rep == 0) rep = 1;
    return uint32_t(NearestInt64(double(count) / double(rep) * double(FMinRepetition)));
}

void TGradientInk::IncrementFrequency(int x, int y, uint32_t Krat)
{
    CheckColumn(x);
    FFilledAbscissas[size_t(x)] = true;
    if (IsBorder(x, y)) return;
    uint32_t& v = FMArtPointsBehavior[Cell(x, y)];
    const uint64_t count = uint64_t(v & kStampMask) + Krat;
    v = uint32_t(std::min<uint64_t>(count, kCountMax));  // zone bits cleared
    const uint32_t d = RelDensity(v, x);
    if (d > MaxRelDensityAfterAcq) MaxRelDensityAfterAcq = d;
}

void TGradientInk::Add_DB_PointToGradientInk(int x, int y, uint32_t Krat)
{
    AddPointToPoloska(x, y);
    CheckColumn(x);
    FFilledAbscissas[size_t(x)] = true;
    if (IsBorder(x, y)) return;
    uint32_t& v = FMArtPointsBehavior[Cell(x, y)];
    Krat = std::min(Krat, kCountMax);
    if ((v & kStampMask) < Krat) v = Krat;
}

void TGradientInk::AddRepetitionAbscissArrayPoint(uint32_t Absc)
{
    if (Absc >= uint32_t(kColumns)) throw ERangeError();
    ++FRepetitionAbscissArray[Absc];
}

void TGradientInk::FinRepetitionAbscissArray(bool DB_Mode_or_XY_Signal)
{
    const int last = std::min(FXLast, kColumns - 1);
    if (DB_Mode_or_XY_Signal) {
        for (int x = 0; x <= last; ++x) FRepetitionAbscissArray[size_t(x)] = 1;
        FMinRepetition = 1;
    } else {
        uint32_t mn = 0;
        for (int x = 0; x <= last; ++x) {
            uint32_t& r = FRepetitionAbscissArray[size_t(x)];
            if (r != 0 && (mn == 0 || r < mn)) mn = r;
            if (r == 0) r = 1;
        }
        FMinRepetition = mn == 0 ? 1 : mn;
    }
    FRepetitionArrayFilled = true;
}

std::array<uint32_t, 5> TGradientInk::ZoneBounds(uint32_t m)
{
    static const std::array<uint32_t, 5> small[16] = {
        {0, 0, 0, 0, 0},   {1, 0, 0, 0, 0},   {1, 2, 0, 0, 0},   {1, 2, 3, 0, 0},
        {1, 2, 3, 4, 0},   {1, 2, 3, 4, 5},   {1, 2, 3, 4, 6},   {1, 2, 3, 4, 7},
        {1, 2, 3, 4, 8},   {1, 2, 3, 5, 9},   {1, 2, 3, 5, 10},  {1, 2, 3, 6, 11},
        {1, 2, 3, 6, 12},  {1, 2, 4, 7, 13},  {1, 2, 4, 7, 14},  {1, 2, 4, 8, 15},
    };
    if (m <= 15) return small[m];
    return {m >> 4, m >> 3, m >> 2, m >> 1, m};
}

int TGradientInk::ZoneOfDensity(uint32_t d) const
{
    if (MaxRelDensityAfterDisplay < 6) return int(std::clamp<uint32_t>(d, 1, 5));
    if (d > FZoneDensity[4]) return 5;
    if (d > FZoneDensity[3]) return 4;
    if (d > FZoneDensity[2]) return 3;
    if (d > FZoneDensity[1]) return 2;
    return 1;
}

void TGradientInk::PixelFades(int x, int y, uint32_t)
{
    if (IsBorder(x, y)) {
        Recalc(x, y);
        return;
    }
    uint32_t& v = FMArtPointsBehavior[Cell(x, y)];
    const uint32_t zone = uint32_t(ZoneOfDensity(RelDensity(v & kStampMask, x)));
    if (LevelOf(v) != zone) v = (v & kStampMask) | (zone << 28);
    Recalc(x, y);
    AddPointToPoloska(x, y);
}

void TGradientInk::FinishOfSignal(bool DBLayer)
{
    if (DBLayer) {
        FinRepetitionAbscissArray(true);
        MaxRelDensityAfterAcq = 0;
        for (int x = 1; x <= std::min(FXLast - 1, kColumns - 1); ++x) {
            if (!FFilledAbscissas[size_t(x)]) continue;
            const size_t base = size_t(x) * size_t(FInk_X_Fact);
            for (int y = 1; y <= FYLast - 1; ++y) {
                const uint32_t d = RelDensity(FMArtPointsBehavior[base + size_t(y)] & kStampMask, x);
                if (d > MaxRelDensityAfterAcq) MaxRelDensityAfterAcq = d;
            }
        }
    }
    if (MaxRelDensityAfterDisplay >= MaxRelDensityAfterAcq) return;
    MaxRelDensityAfterDisplay = MaxRelDensityAfterAcq;
    const auto b = ZoneBounds(MaxRelDensityAfterDisplay);
    for (int i = 1; i <= 5; ++i) FZoneDensity[size_t(i)] = b[size_t(i - 1)];
    if (FPapa) FPapa->BeginUpdate();
    ForEachIndexed([this](int x, int y) {
        // Border pixels are never zoned, whatever brought them into the index.
        if (IsBorder(x, y)) return;
        uint32_t& v = FMArtPointsBehavior[size_t(x) * size_t(FInk_X_Fact) + size_t(y)];
        KASSERT(LevelOf(v) <= 5, QStringLiteral("Assertion failure"));
        if ((v & kStampMask) == 0) return;
        const uint32_t zone = uint32_t(ZoneOfDensity(RelDensity(v & kStampMask, x)));
        if (LevelOf(v) == zone) return;
        v = (v & kStampMask) | (zone << 28);
        Recalc(x, y);
    });
    if (FPapa) FPapa->EndUpdate();
}

uint32_t TGradientInk::GetArtfulIncColorOfPoint(uint32_t IndexOfImage) const
{
    const uint32_t zone = LevelOf(FMArtPointsBehavior[size_t(IndexOfImage)]);
    return zone == 0 || zone > 5 ? 0 : FZoneColors[zone];
}

bool TGradientInk::IsDragImageValue(uint32_t value) const { return LevelOf(value) >= 3; }

void TGradientInk::ClearArtfulTraces()
{
    TArtfulInk::ClearArtfulTraces();
    FZoneDensity.fill(0);
    std::fill(FRepetitionAbscissArray.begin(), FRepetitionAbscissArray.end(), 0);
    std::fill(FFilledAbscissas.begin(), FFilledAbscissas.end(), false);
    FRepetitionArrayFilled = false;
    FMinRepetition = 0;
    MaxRelDensityAfterAcq = 0;
    MaxRelDensityAfterDisplay = 0;
}
