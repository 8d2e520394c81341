// The trace layer. How a frame goes from the samples to the screen, and the
// runs of samples a layer puts off until the screen is next looked at:
// display/PutOffRuns.cpp.
#include "display/TraceLayer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#endif

#include "acquisition/AcquisitionServices.h"
#include "acquisition/TriggerCommands.h"
#include "common/Rounding.h"
#include "display/DisplaySettings.h"
#include "display/Inks.h"
#include "display/Plotters.h"
#include "display/SignalScreen.h"
#include "framework/SelectorHandlers.h"
#include "platform/VectorUnit.h"
#include "platform/Errors.h"
#include "platform/Prefetch.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalStatus.h"

namespace {
// Wide enough for the widest label: letter, digit and arrow together take at most 21 columns, for
// example 8 + 6 + 7. A wider glyph set needs a wider zone, as PaintLabel cuts off what does not
// fit.
constexpr int kZeroZoneWidth = 21;
constexpr int kTrigZoneWidth = 15;

using TGlyph = std::vector<uint8_t>;

// One byte for each column, with bit 0 as the lowest row (see PaintLabel). Numbers outside the
// table are pulled to its ends, and the empty entries draw nothing.
const TGlyph& LetterGlyph(int n)
{
    static const TGlyph glyphs[7] = {
        {},
        {0x00, 0x3C, 0x42, 0x81, 0x81, 0x81, 0x42},        // C
        {0x00, 0xFF, 0x90, 0x90, 0x90, 0x80},              // F
        {0x00, 0xFF, 0x60, 0x1C, 0x03, 0x1C, 0x60, 0xFF},  // M
        {},
        {0x00, 0x00, 0x80, 0x80, 0xFF, 0x80, 0x80, 0x00},  // T
        {0x00, 0xFF, 0x81, 0x81, 0x81, 0x42, 0x3C},        // D
    };
    return glyphs[std::clamp(n, 0, 6)];
}

const TGlyph& DigitGlyph(int n)
{
    static const TGlyph glyphs[6] = {
        {},
        {0x00, 0x20, 0x40, 0xFF},
        {0x00, 0x41, 0x83, 0x85, 0x89, 0x71},
        {0x00, 0x42, 0x81, 0x91, 0x91, 0x6E},
        {0x00, 0x0C, 0x34, 0x44, 0xFF, 0x04},
        {0x00, 0xFF, 0x91, 0x91, 0x91, 0x71, 0x0E},  // B
    };
    return glyphs[std::clamp(n, 0, 5)];
}

// The values are indices into the arrow table below, so the two must change together. Entry 0 is
// empty.
enum { kArrowRight = 1, kArrowUp = 2, kArrowDown = 3, kArrowLeft = 4 };
const TGlyph& ArrowGlyph(int n)
{
    static const TGlyph glyphs[5] = {
        {},
        {0x00, 0x10, 0x10, 0x54, 0x38, 0x10, 0x10},
        {0x00, 0x00, 0x10, 0x20, 0xFF, 0x20, 0x10},
        {0x00, 0x00, 0x08, 0x04, 0xFF, 0x04, 0x08},
        {0x10, 0x10, 0x38, 0x54, 0x10, 0x10, 0x10},
    };
    return glyphs[std::clamp(n, 0, 4)];
}

// Each colour byte divided by 0.7, at most 255; opacity kept.
uint32_t DivideColor(uint32_t c)
{
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const double v = double((c >> shift) & 0xFFu) / 0.7;
        // The cap keeps a bright byte from spilling into its neighbour: 128 becomes 183, while 200
        // would become 286 and is held at 255. This is what makes the samples stand out from their
        // joining lines in vector mode.
        out |= uint32_t(std::min(255.0, std::nearbyint(v))) << shift;
    }
    return out;
}

// What ColumnOfTime and RowOfVoltage need of a layer, for four samples at a
// time: the same operations in the same order (no fused multiply-add), the
// rounding of the same conversion, so every pixel comes out the same.
struct TPixelRule {
    // The aggregate is filled by position in PixelsOfRun, so the order of the fields matters.
    // Scales are in pixels per second and pixels per volt; xLast and yLast are kept as doubles for
    // the comparisons.
    double eps, freq, xLast, yMid, v0, kVolt, yLast;
};

#if defined(KESTRA_X86_SIMD)

// Handles complete fours and leaves a remainder untouched. The voltages are read one after
// another, while the sample index moves on by step. The thresholds are those of Time_to_LyrX and
// RowOfVoltage, and a change there has to be made here too.
KESTRA_TARGET_AVX2 void PixelsOfFoursAvx2(const TPixelRule& r, int i0, int step, int n, const double* volts, double dt,
                                          double t0, int* xs, int* ys)
{
    const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd(), minus100 = _mm256_set1_pd(-100.0);
    const __m256d lowEdge = _mm256_set1_pd(-0.5), xLast1 = _mm256_set1_pd(r.xLast - 1),
                  xLastHalf = _mm256_set1_pd(r.xLast + 0.5), xLast100 = _mm256_set1_pd(r.xLast + 100);
    const __m256d yLast1 = _mm256_set1_pd(r.yLast - 1), absent = _mm256_set1_pd(kAbsentPoint);
    const __m256d vdt = _mm256_set1_pd(dt), vt0 = _mm256_set1_pd(t0), eps = _mm256_set1_pd(r.eps),
                  freq = _mm256_set1_pd(r.freq), yMid = _mm256_set1_pd(r.yMid), v0 = _mm256_set1_pd(r.v0),
                  kVolt = _mm256_set1_pd(r.kVolt);
    // The index offsets of the four lanes: a step of 3 gives 0, 3, 6 and 9.
    const __m128i lanes = _mm_mullo_epi32(_mm_set_epi32(3, 2, 1, 0), _mm_set1_epi32(step));
    for (int k = 0; k + 4 <= n; k += 4) {
        const __m256d index = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(i0 + k * step), lanes));
        // Multiplied and then added as two rounded operations, like the plain path in PixelsOfRun.
        // Fusing them could shift a sample by a pixel at a rounding boundary.
        const __m256d time = _mm256_add_pd(_mm256_mul_pd(index, vdt), vt0);
        __m256d x = _mm256_mul_pd(_mm256_sub_pd(time, eps), freq);
        const __m256d nearFirst = _mm256_and_pd(_mm256_cmp_pd(x, lowEdge, _CMP_GT_OQ), _mm256_cmp_pd(x, one, _CMP_LT_OQ));
        const __m256d nearLast =
            _mm256_and_pd(_mm256_cmp_pd(x, xLast1, _CMP_GT_OQ), _mm256_cmp_pd(x, xLastHalf, _CMP_LT_OQ));
        // A column that is not a number fails the ordinary comparisons, so it is caught by
        // comparing it with itself.
        const __m256d far = _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(x, xLast100, _CMP_GT_OQ),
                                                      _mm256_cmp_pd(x, minus100, _CMP_LT_OQ)),
                                         _mm256_cmp_pd(x, x, _CMP_UNORD_Q));
        // The later rules give way to the earlier ones.
        x = _mm256_blendv_pd(x, minus100, far);
        x = _mm256_blendv_pd(x, xLast1, nearLast);
        x = _mm256_blendv_pd(x, one, nearFirst);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(xs + k), _mm256_cvtpd_epi32(x));

        const __m256d v = _mm256_loadu_pd(volts + k);
        const __m256d none = _mm256_or_pd(_mm256_cmp_pd(v, absent, _CMP_EQ_OQ), _mm256_cmp_pd(v, v, _CMP_UNORD_Q));
        const __m256d y = _mm256_sub_pd(yMid, _mm256_mul_pd(_mm256_sub_pd(v, v0), kVolt));
        // The plain comparison leaves a row that is not a number as it is; the next line turns it
        // into 0. That keeps it apart from a true row above the screen, which is raised to 1.
        __m256d row = _mm256_blendv_pd(y, one, _mm256_cmp_pd(y, one, _CMP_LT_OQ));
        row = _mm256_blendv_pd(row, zero, _mm256_cmp_pd(y, y, _CMP_UNORD_Q));
        row = _mm256_blendv_pd(row, yLast1, _mm256_cmp_pd(row, yLast1, _CMP_GE_OQ));
        // Comes last so that it overrides the limits above: arithmetic on an absent value may give
        // an ordinary row, and 0 must win because it means that nothing is drawn.
        row = _mm256_blendv_pd(row, zero, none);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ys + k), _mm256_cvtpd_epi32(row));
    }
}

// The row of eight voltages as RowOfVoltage gives it: no row for an absent
// value or one that is not a number; else yMid - (v - v0) x kVolt, rows
// below 1 raised to 1 and at or beyond yLast - 1 lowered to it, a row that
// is not a number taken as 0 before that (so min(0, yLast - 1)). The
// masked maximum and the minimum keep those rules in that order: a lane
// whose row is not a number starts from 0, and vminpd answers its second
// operand unless the first is below it.
KESTRA_TARGET_AVX512 inline __m256i RowsOfEightAvx512(__m512d v, __m512d yMid, __m512d v0, __m512d kVolt, __m512d one,
                                                      __m512d yLast1, __m512d absent)
{
    const __mmask8 none = _mm512_cmp_pd_mask(v, absent, _CMP_EQ_OQ) | _mm512_cmp_pd_mask(v, v, _CMP_UNORD_Q);
    const __m512d y = _mm512_sub_pd(yMid, _mm512_mul_pd(_mm512_sub_pd(v, v0), kVolt));
    const __mmask8 number = _mm512_cmp_pd_mask(y, y, _CMP_ORD_Q);
    // (The masked form with every lane set spares the warning about the plain form's undefined source.)
    const __m512d row = _mm512_mask_min_pd(yLast1, 0xFF, _mm512_maskz_max_pd(number, y, one), yLast1);
    // Lanes left out of the mask come out as 0, the row number that stands for no pixel.
    return _mm512_maskz_cvtpd_epi32(__mmask8(~none), row);
}

// PixelsOfFoursAvx2 eight samples at a time: the same operations in the same
// order, masked moves in place of the blends. kInside: a run whose columns
// all lie from 1 to xLast - 1 before any rule applies, where no rule
// changes a column.
template <bool kInside>
KESTRA_TARGET_AVX512 void PixelsOfEightsAvx512(const TPixelRule& r, int i0, int step, int n, const double* volts,
                                               double dt, double t0, int* xs, int* ys)
{
    const __m512d one = _mm512_set1_pd(1.0), yLast1 = _mm512_set1_pd(r.yLast - 1),
                  absent = _mm512_set1_pd(kAbsentPoint);
    const __m512d vdt = _mm512_set1_pd(dt), vt0 = _mm512_set1_pd(t0), eps = _mm512_set1_pd(r.eps),
                  freq = _mm512_set1_pd(r.freq), yMid = _mm512_set1_pd(r.yMid), v0 = _mm512_set1_pd(r.v0),
                  kVolt = _mm512_set1_pd(r.kVolt);
    // The indices as doubles, stepped on by adding: every index is an
    // integer well inside a double's exact range, so each sum is exact.
    __m512d index = _mm512_maskz_cvtepi32_pd(
        0xFF, _mm256_add_epi32(_mm256_set1_epi32(i0),
                               _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step))));
    // Eight lanes further on in the index: with a step of 2 the lanes 0 to 14 become 16 to 30.
    const __m512d indexStep = _mm512_set1_pd(8.0 * step);
    for (int k = 0; k + 8 <= n; k += 8, index = _mm512_add_pd(index, indexStep)) {
        const __m512d time = _mm512_add_pd(_mm512_mul_pd(index, vdt), vt0);
        __m512d x = _mm512_mul_pd(_mm512_sub_pd(time, eps), freq);
        // Decided when the template is compiled, so the loop for a run that lies inside carries no
        // comparisons at all.
        if constexpr (!kInside) {
            const __m512d minus100 = _mm512_set1_pd(-100.0), lowEdge = _mm512_set1_pd(-0.5),
                          xLast1 = _mm512_set1_pd(r.xLast - 1), xLastHalf = _mm512_set1_pd(r.xLast + 0.5),
                          xLast100 = _mm512_set1_pd(r.xLast + 100);
            const __mmask8 nearFirst =
                _mm512_cmp_pd_mask(x, lowEdge, _CMP_GT_OQ) & _mm512_cmp_pd_mask(x, one, _CMP_LT_OQ);
            const __mmask8 nearLast =
                _mm512_cmp_pd_mask(x, xLast1, _CMP_GT_OQ) & _mm512_cmp_pd_mask(x, xLastHalf, _CMP_LT_OQ);
            const __mmask8 far = _mm512_cmp_pd_mask(x, xLast100, _CMP_GT_OQ) |
                                 _mm512_cmp_pd_mask(x, minus100, _CMP_LT_OQ) | _mm512_cmp_pd_mask(x, x, _CMP_UNORD_Q);
            // The later rules give way to the earlier ones.
            x = _mm512_mask_mov_pd(x, far, minus100);
            x = _mm512_mask_mov_pd(x, nearLast, xLast1);
            x = _mm512_mask_mov_pd(x, nearFirst, one);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(xs + k), _mm512_maskz_cvtpd_epi32(0xFF, x));
        const __m256i rows = RowsOfEightAvx512(_mm512_loadu_pd(volts + k), yMid, v0, kVolt, one, yLast1, absent);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ys + k), rows);
    }
}

#endif

// Whether samples i0 + k x step, k < n, all take their columns unchanged
// (from 1 to xLast - 1, as the kernels work them out). A column is a
// product of rounded operations on the index with constant operands, each
// monotonic, so the columns run one way: the two ends bound them. An end
// that is not a number fails every comparison.
bool ColumnsAllInside(const TPixelRule& r, int i0, int step, int n, double dt, double t0)
{
    const auto inside = [&](int i) {
        // Must keep the grouping of the kernels. With other rounding, an end could count as inside
        // here and come out past the limit there.
        const double x = ((double(i) * dt + t0) - r.eps) * r.freq;
        return x >= 1 && x <= r.xLast - 1;
    };
    // Needs n of at least 1: with 0 the second end would be the sample before the run.
    // PixelsOfLeadAvx512 tests for that before it asks.
    return inside(i0) && inside(i0 + (n - 1) * step);
}

#if defined(KESTRA_X86_SIMD)

// The pixels of samples i0 + k x step, k < n, for as many leading samples as
// the vector loops take (the rest go one by one): the same pixels as
// ColumnOfTime and RowOfVoltage give. Answers how many it did.
int PixelsOfLeadAvx2(const TPixelRule& rule, int i0, int step, int n, const double* volts, double dt, double t0,
                     int* xs, int* ys)
{
    // Rounds down to a multiple of four: 11 samples give 8, and the caller does the other 3.
    const int fours = n & ~3;
    PixelsOfFoursAvx2(rule, i0, step, fours, volts, dt, t0, xs, ys);
    return fours;
}

int PixelsOfLeadAvx512(const TPixelRule& rule, int i0, int step, int n, const double* volts, double dt, double t0,
                       int* xs, int* ys)
{
    // Eights first, then fours, then single samples: of 13 samples 8 go here, 4 go to the narrower
    // loop, and the answer 12 leaves one for the caller.
    const int k = n & ~7;
    if (k > 0 && ColumnsAllInside(rule, i0, step, k, dt, t0))
        PixelsOfEightsAvx512<true>(rule, i0, step, k, volts, dt, t0, xs, ys);
    else
        PixelsOfEightsAvx512<false>(rule, i0, step, k, volts, dt, t0, xs, ys);
    // The voltages and both outputs move on by k entries, but the sample index moves on by k
    // steps.
    return k + PixelsOfLeadAvx2(rule, i0 + k * step, step, n - k, volts + k, dt, t0, xs + k, ys + k);
}
#endif

// The kernels' entries; a null form: the samples go one by one.
constexpr platform::TVectorForms<int (*)(const TPixelRule&, int, int, int, const double*, double, double, int*, int*)>
    kPixelsOfLead = KESTRA_VECTOR_FORMS(nullptr, PixelsOfLeadAvx2, PixelsOfLeadAvx512);
} // namespace

TTotalSignalLayer::TTotalSignalLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY)
    : TScreenLayer(aName, Width, Height, aLayerNumber, aXY)
{
    // Row 0 means that a sample has no pixel, so zeros everywhere describe an empty layer. The
    // arrays have their full length from the start and are indexed by sample number without
    // growing.
    FArrayOfPoints.assign(kMaxSignalPoints, 0);
    FAbscissOfLastSignalPoints.assign(kMaxSignalPoints, 0);
    FLiveBits.Resize(Width, Height, false);
    // An XY layer needs a second array, because its columns come from another signal and not from
    // time. It returns before the label images are made, so label code has to test FXY or cope
    // with an empty image.
    if (aXY) {
        FXAxisXYModeArrayOfPoints.assign(kMaxSignalPoints, 0);
        return;
    }
    // "Large Dots" is read once: switching it clears the screens, so every
    // trace layer is made again with the new setting.
    FEnPoint3x3 = IsDot3x3Enabled();
    FIsMouseSensitive = true;
    FMouseMoveDirection = tmmd_MoveAll;
    // One byte per pixel, stored column after column; ZoneByte works out the position.
    FZeroImg.assign(size_t(kZeroZoneWidth) * size_t(Height), 0);
    FTriggerImg.assign(size_t(kTrigZoneWidth) * size_t(Height), 0);
}

TTotalSignalLayer::~TTotalSignalLayer()
{
    // The signal must be drawn again wherever it shows next.
    if (FZoomZoneOfLayer >= 1 && FZoomZoneOfLayer <= 4)
        ZoomStatusTable(FZoomZoneOfLayer).SetSigStatus(FSignalOfLayer, ssMustRepainting);
    else
        MainStatusTable().SetSigStatus(FSignalOfLayer, ssMustRepainting);
    // The plotter and the ink reach back into the layer while they go.
    FPlotter.reset();
    FInk.reset();
}

// Besides the number this picks the glyphs of the zero label but does not repaint it; they show
// the next time PaintZero draws.
void TTotalSignalLayer::SetSignalOfLayer(int signal)
{
    if (signal < 0 || signal > kLastSignalDB) throw ERangeError();
    FSignalOfLayer = signal;
    // Four signals share a letter: signal 6 gets letter 1 + 6 / 4 = 2 and digit 1 + 6 % 4 = 3.
    // Signal 12 matches neither branch and keeps the numbers the layer had.
    if (signal <= 11) {
        FZeroLetterNumber = uint8_t(1 + signal / 4);
        FZeroDigitNumber = uint8_t(1 + signal % 4);
    } else if (signal == 13) {
        FZeroLetterNumber = 6;
        FZeroDigitNumber = 5;
    }
}

// Swaps the ink (how pixels linger) and the plotter (points or joined lines). An object whose kind
// stays the same is kept and just told about its new partner.
void TTotalSignalLayer::ChangeKindOfSignalLayer(TPlotterKind aPlotter, double aPersistTime, TInkKind aInk,
                                                double aRefreshTime)
{
    KASSERT(!(aPlotter == tpkVector && aInk == tikGradient), QStringLiteral("Недопустимая комбинация"));
    // Has to run while the old objects and modes still match: it clears lines and kept pixels
    // through Vectors and Artful, which cast according to those modes.
    ClearMe();
    // An ink is also made when the kind is unchanged but none is held yet, as on a layer set up
    // for the first time.
    const bool newInk = aInk != FInkKind || !FInk;
    const bool newPlotter = aPlotter != FPlotterKind || !FPlotter;
    // The modes describe the objects the layer holds, so they change together.
    if (newInk) FInk.reset();
    if (newPlotter) FPlotter.reset();
    FInkKind = aInk;
    FPlotterKind = aPlotter;
    FVectoredMode = aPlotter == tpkVector;
    FPersistMode = aInk == tikPersist;
    FGradientMode = aInk == tikGradient;
    FArtfulMode = FPersistMode || FGradientMode;
    // In this mode a live sample takes a kept pixel out of the ink's index (see TakePixel). With
    // joining lines that step is left out.
    FPointArtfulMode = FArtfulMode && !FVectoredMode;
    FSignalPointsColorAndOpacity = FVectoredMode ? DivideColor(FColorAndOpacity) : FColorAndOpacity;
    // Stays null unless a persist ink is made below. Both time arguments thus apply to a new ink
    // alone; one that is kept gets its time through SetPersistanceTime or SetRefreshTime.
    TPersistInk* persist = nullptr;
    if (newInk) {
        if (aInk == tikPersist) {
            auto ink = std::make_unique<TPersistInk>(this, FXLast, FYLast);
            persist = ink.get();
            FInk = std::move(ink);
        } else if (aInk == tikGradient) {
            auto ink = std::make_unique<TGradientInk>(this, FXLast, FYLast);
            ink->SetRefreshTime(aRefreshTime);
            FInk = std::move(ink);
        } else if (aInk == tikSimple) {
            FInk = std::make_unique<TInk>(this, FXLast, FYLast);
        }
    }
    // Done for a kept ink as well, since the layer may have changed screen or rank since the ink
    // was made.
    if (FInk) FInk->CopyPropertiesFromLayer(FSignalScreen, FLayerRank, FXY);
    if (newPlotter) {
        if (aPlotter == tpkVector) FPlotter = std::make_unique<TVectoredPlotter>(this, FXLast, FYLast);
        else if (aPlotter == tpkPoint) FPlotter = std::make_unique<TPlotter>(this, FXLast, FYLast);
    }
    // A kept vector plotter must hear of this too: its own kind did not change, but the ink beside
    // it may have.
    if (TVectoredPlotter* v = Vectors()) v->SetPersistance(FPersistMode);
    if (persist) {
        persist->SetPersistanceTime(aPersistTime);
        persist->SetPersistColor(FColorAndOpacity);
    }
}

// The cast relies on ChangeKindOfSignalLayer changing mode and object together. The answer is null
// when the ink is plain or absent, so callers test it.
TArtfulInk* TTotalSignalLayer::Artful() const
{
    return FArtfulMode ? static_cast<TArtfulInk*>(FInk.get()) : nullptr;
}

TPersistInk* TTotalSignalLayer::Persist() const
{
    return FInk && FInkKind == tikPersist ? static_cast<TPersistInk*>(FInk.get()) : nullptr;
}

TGradientInk* TTotalSignalLayer::Gradient() const
{
    return FInk && FInkKind == tikGradient ? static_cast<TGradientInk*>(FInk.get()) : nullptr;
}

// Null unless the layer draws joining lines. The kind is checked before the cast, because the same
// pointer may hold a plain point plotter.
TVectoredPlotter* TTotalSignalLayer::Vectors() const
{
    return FPlotter && FPlotterKind == tpkVector ? static_cast<TVectoredPlotter*>(FPlotter.get()) : nullptr;
}

void TTotalSignalLayer::SetPersistanceTime(double Time)
{
    if (TPersistInk* p = Persist()) p->SetPersistanceTime(Time);
}

void TTotalSignalLayer::SetRefreshTime(double Time)
{
    if (TGradientInk* g = Gradient()) g->SetRefreshTime(Time);
}

void TTotalSignalLayer::SetZoneColors(int index, uint32_t Value)
{
    if (TGradientInk* g = Gradient()) g->SetZoneColors(index, Value);
}

uint32_t TTotalSignalLayer::GetZoneColors(int index) const
{
    const TGradientInk* g = Gradient();
    return g ? g->GetZoneColors(index) : 0;
}

uint32_t TTotalSignalLayer::GetMaxZoneDensity(int index) const
{
    // Asking before ChangeKindOfSignalLayer has made an ink is an error of the caller. An ink that
    // is not a gradient is allowed and answers 0.
    KASSERT(FInk != nullptr, QStringLiteral("Assertion failure"));
    const TGradientInk* g = Gradient();
    return g ? g->GetMaxZoneDensity(index) : 0;
}

void TTotalSignalLayer::SostaritjTochki(bool ClearAll)
{
    // Pixels left since the last look are younger than a tick; what they
    // keep is stamped with the time they were left. Dropping every kept
    // pixel drops those too.
    if (ClearAll) Settle();
    // Ageing comes after a settling's keeping, as after the whole of it.
    if (SettleRest()) FRuns.KeepLeft();
    TPersistInk* p = Persist();
    if (!p) return;
    // No ageing while the screen reports that its DublBMP is shown; the kept pixels stay as they
    // are until a later call.
    if (FSignalScreen && FSignalScreen->DublBMP_on_the_Screen()) return;
    p->SostaritjTochki(ClearAll);
}

void TTotalSignalLayer::SetLayerColorAndOpacity(uint32_t aColorAndOpacity)
{
    // The moves put off belong to the colour in force when they were added, so they are done
    // before it changes, and even when the new colour turns out to be the same.
    Settle();
    // The sample colour must be current before the repaint of the base.
    const uint32_t points = FVectoredMode ? DivideColor(aColorAndOpacity) : aColorAndOpacity;
    if (aColorAndOpacity == FColorAndOpacity) return;
    FSignalPointsColorAndOpacity = points;
    // Fading pixels take the new colour too.
    if (TPersistInk* p = Persist()) p->SetPersistColor(aColorAndOpacity);
    TScreenLayer::SetLayerColorAndOpacity(aColorAndOpacity);
}

// ---- conversions -------------------------------------------------------------------------------

double TTotalSignalLayer::Time_to_LyrX(double Time) const
{
    // Without a time scale no sample has a column.
    if (FPixelFreq == 0) return -100;
    // Pixels from the left edge. With FXLast 500 and 1 ms per division the frequency is 50 / 0.001
    // = 50000 pixels per second, so a sample 2 ms after the edge lands in column 100.
    double x = (Time - FTimeLeft_Epsilon) * FPixelFreq;
    // Columns 0 and FXLast are borders that show nothing, so samples that land just beside them
    // are pulled to 1 or FXLast - 1. Far columns and ones that are not numbers become -100, which
    // is off the screen and converts to an integer without trouble. Columns in between are left as
    // they are.
    if (x > -0.5 && x < 1) x = 1;
    else if (x > FXLast - 1 && x < FXLast + 0.5) x = FXLast - 1;
    else if (x > FXLast + 100 || x < -100 || std::isnan(x)) x = -100;
    return x;
}

double TTotalSignalLayer::Voltage_to_LyrY(double Voltage) const
{
    // Rows count downwards, so a higher voltage gives a smaller row. With FYLast 400 and 0.5 V per
    // division the scale is 400 / 4 = 100 rows per volt, and 1 V more lies 100 rows higher.
    double y = F_Y_MidSignal - (Voltage - FVoltOfZeroPosition) * FK_Volt;
    // Close to an edge the row is pulled inside. Far beyond one it is limited to 100 rows outside
    // but stays on its own side, unlike a far column. A value that is not a number passes through,
    // and RowOfVoltage deals with it.
    if (y < 1 && y > -0.5) y = 1;
    else if (y < -100) y = -100;
    else if (y > FYLast - 1 && y < FYLast + 0.5) y = FYLast - 1;
    else if (y > FYLast + 100) y = FYLast + 100;
    return y;
}

void TTotalSignalLayer::CheckIndex(int PointIndex) const
{
    if (PointIndex < 0 || PointIndex >= kMaxSignalPoints) throw ERangeError();
}

int TTotalSignalLayer::GetArrayOfPoints(int PointIndex) const
{
    CheckIndex(PointIndex);
    return FArrayOfPoints[size_t(PointIndex)];
}

void TTotalSignalLayer::GetScreenCoordinatesOfSignalPoint(int Abscissa, int& x, int& y) const
{
    // A negative index is read as sample 0; one past the array throws.
    if (Abscissa < 0) Abscissa = 0;
    CheckIndex(Abscissa);
    x = FXY ? FXAxisXYModeArrayOfPoints[size_t(Abscissa)] : FAbscissOfLastSignalPoints[size_t(Abscissa)];
    // A sample beyond the current length answers row 0, that is no pixel, even if its entry still
    // holds an older row.
    y = Abscissa >= FSignalLength ? 0 : FArrayOfPoints[size_t(Abscissa)];
}

// ---- painting ------------------------------------------------------------------------------------

void TTotalSignalLayer::NewBeginSignalPainting(int aSignalLength, double aVoltOfZeroPosition, double aPosition,
                                               double aVolt_YDiv, bool TrigLabelOn, double TrigLabelVoltage,
                                               double TimeByDiv, double Time_LeftScreen, bool aRandom,
                                               double XZoomFactor)
{
    if (aSignalLength < 0 || aSignalLength > kMaxSignalPoints) throw ERangeError();
    // Large dots are used while samples lie at least about three columns apart. With FXLast 500
    // the limit is 500 / 3 = 166 samples across the screen; a zoom factor of 2 allows 332 in the
    // whole signal.
    const bool dots = FEnPoint3x3 && XZoomFactor > 0 && double(FXLast / 3) >= double(aSignalLength) / XZoomFactor;
    // The runs put off moved single pixels.
    if (dots != FPoint3x3) Settle();
    FPoint3x3 = dots;
    // A new length, left edge or time scale moves samples to other columns, so the old trace goes.
    // The stored left edge is 1e-15 below the one given, which is why the tolerance is 2e-15: an
    // unchanged edge must not count as a change.
    if (aSignalLength != FSignalLength || std::fabs(FTimeLeft_Epsilon - Time_LeftScreen) > 2e-15 ||
        std::fabs(FTimeByDiv - TimeByDiv) > 1e-15)
        ClearMe();
    FTimeByDiv = TimeByDiv;
    // Set after the clearing above, which must remove the shape that was painted last and not the
    // one about to be used.
    FPaintedPoint3x3 = FPoint3x3;
    FSignalLength = aSignalLength;
    if (TGradientInk* g = Gradient()) g->AfterStartNewSignal();
    FTimeLeft_Epsilon = Time_LeftScreen - 1e-15;
    // A zero time per division would put every sample at an infinite column.
    FPixelFreq = TimeByDiv != 0 ? (double(FXLast) / 10.0) / TimeByDiv : 0.0;
    FVoltOfZeroPosition = aVoltOfZeroPosition;
    FVerticalPos = aPosition;
    // The screen is eight divisions high. A zero scale gives 0 instead of dividing, and the
    // samples then all fall on the row of the zero position.
    FK_Volt = aVolt_YDiv != 0 ? double(FYLast) / (8.0 * aVolt_YDiv) : 0.0;
    // The position is in divisions, and each moves the trace by a quarter of half the height: with
    // FYmid 200, position 1 gives row 150 and position 4 the top edge.
    F_Y_MidSignal = (1.0 - 0.25 * aPosition) * FYmid;
    if (TVectoredPlotter* v = Vectors()) {
        v->StartNewPartOfSignal();
        v->SetRandom(aRandom);
    }
    if (FXY) return;
    int zeroRow = -1;  // a position that is not a number has no zero line to point at
    if (std::isfinite(F_Y_MidSignal)) {
        // Limited before the conversion so that a huge position cannot overflow an integer. Then
        // -2 stands for above the screen and -3 for below it, and PaintZero draws an arrow that
        // points that way.
        zeroRow = NearestIntOrMin(std::clamp(F_Y_MidSignal, -1e6, 1e6));
        if (zeroRow < 0) zeroRow = -2;
        else if (zeroRow > FYLast) zeroRow = -3;
    }
    if (!FWithoutZeroLabel) PaintZero(FZeroSelect, zeroRow);
    if (TrigLabelOn) RepaintTriggerLabel(TrigLabelVoltage);
    else PaintTrigLevel(FTrigSelect, -1);
}

// Also usable on its own, when the trigger level alone has moved. It relies on the scale and
// position stored by the last NewBeginSignalPainting.
void TTotalSignalLayer::RepaintTriggerLabel(double volts)
{
    if (FXY) return;
    int trigRow = -1;
    const double r = F_Y_MidSignal - (volts - FVoltOfZeroPosition) * FK_Volt;
    if (std::isfinite(r)) {
        trigRow = NearestIntOrMin(std::clamp(r, -1e6, 1e6));
        // Row 0 already counts as above the screen here, whereas the zero label still accepts it
        // as a row.
        if (trigRow < 1) trigRow = -2;
        else if (trigRow > FYLast) trigRow = -3;
    }
    PaintTrigLevel(FTrigSelect, trigRow);
}

inline int TTotalSignalLayer::ColumnOfTime(double Time) const { return NearestIntOrMin(Time_to_LyrX(Time)); }

inline int TTotalSignalLayer::RowOfVoltage(double Voltage) const
{
    // Row 0 is the mark for no pixel, which the drawing code passes over.
    if (IsAbsentPoint(Voltage) || std::isnan(Voltage)) return 0;
    double v = Voltage_to_LyrY(Voltage);
    if (std::isnan(v)) v = 0;  // a scale that is not a number places nothing
    else if (v < 1) v = 1;
    // Together with the lower limit this keeps a voltage off the screen visible as a pixel in row
    // 1 or FYLast - 1, so a clipped signal runs along the edge.
    if (v >= FYLast - 1) v = FYLast - 1;
    return NearestIntOrMin(v);
}

void TTotalSignalLayer::NewAddPoint_Or_NaN_OfSignal(double Time, int PointIndex, double Voltage)
{
    Settle();
    CheckIndex(PointIndex);
    PlaceSample(PointIndex, ColumnOfTime(Time), RowOfVoltage(Voltage));
}

// Hints to the memory and nothing more: no state changes, so a pixel that is skipped here is still
// drawn correctly, just perhaps later.
void TTotalSignalLayer::PrefetchPixel(int x, int y, bool former) const
{
    if (y <= 0 || unsigned(x) >= unsigned(FXLast) || y >= FYLast) return;
    const uint32_t* at = FExistPoints.data() + size_t(x) * size_t(FX_Factor_PP) + size_t(y);
    if (FPoint3x3) {
        // A dot: three rows of three columns, inside the layer's margin.
        if (x < 1 || x + 1 >= FXLast || y + 1 >= FYLast) return;
        // The first and last of the three rows are asked for in each column, as they may lie in
        // different cache lines.
        for (const ptrdiff_t column : {-ptrdiff_t(FX_Factor_PP), ptrdiff_t(0), ptrdiff_t(FX_Factor_PP)}) {
            platform::PrefetchForWrite(at + column - 1);
            platform::PrefetchForWrite(at + column + 1);
        }
        return;
    }
    platform::PrefetchForWrite(at);
    // The ink keeps the pixel a sample leaves, and forgets the one it takes.
    if (const TArtfulInk* ink = Artful()) ink->PrefetchKept(x, y, former);
}

// Records the new pixel and hands back the one it replaces, which the caller needs for releasing
// it. The copy held by FRuns must get the same values, or runs put off later would start from the
// wrong place.
inline std::pair<int, int> TTotalSignalLayer::SwapPixel(int PointIndex, int x, int y)
{
    const size_t i = size_t(PointIndex);
    const std::pair<int, int> was{FAbscissOfLastSignalPoints[i], FArrayOfPoints[i]};
    FAbscissOfLastSignalPoints[i] = x;
    FArrayOfPoints[i] = y;
    FRuns.SetLook(i, x, y);
    // A high-water mark: ClearMe and FadeLiveGraph look no further, so a recorded row beyond it
    // would be missed by them.
    if (y != 0) FUsedPoints = std::max(FUsedPoints, PointIndex + 1);
    return was;
}

void TTotalSignalLayer::NewAddPoints(int first, int step, int count, const double* volts, double dt, double t0)
{
    // A sample that only moves its own pixel is put off until the screen is
    // next looked at; a layer without a screen settles the run at once.
    if (!FPoint3x3 && !Vectors() && !Gradient()) {
        // Whether the voltages are copied is up to FRuns; the layer passes on the pointer. The
        // last argument tells it whether pixels left behind have to be kept for fading.
        FRuns.PutOffRun(first, step, count, volts, dt, t0, Persist() != nullptr);
        if (!FSignalScreen) Settle();
        return;
    }
    Settle();
    // A chunk's pixels first, with no call per sample, then its moves, each
    // asking the memory for the pixels of a move a few samples on.
    constexpr int kChunk = 256, kAhead = 16;
    // Fixed room on the stack for a chunk: 600 samples go as 256, 256 and 88.
    int xs[kChunk], ys[kChunk];
    for (int q0 = 0; q0 < count; q0 += kChunk) {
        const int n = std::min(kChunk, count - q0);
        const int i0 = first + q0 * step;
        PixelsOfRun(i0, step, n, volts + q0, dt, t0, xs, ys);
        for (int k = 0, i = i0; k < n; ++k, i += step) {
            // Looks 16 samples ahead, but not past the chunk, as those pixels have not been worked
            // out yet. The last 16 moves of a full chunk go without a hint.
            if (k + kAhead < n) PrefetchMove(i + kAhead * step, xs[k + kAhead], ys[k + kAhead]);
            PlaceSample(i, xs[k], ys[k]);
        }
    }
}

void TTotalSignalLayer::SettleNow()
{
    // What the last settling left to keep belongs before the moves put off since.
    if (SettleRest()) FRuns.KeepLeft();
    TScreenLayer::SettleNow();
    // Without runs put off there is nothing to draw, and the screen is spared an empty batch.
    if (!FRuns.RunsOff()) return;
    // One batch for the screen, as one piece.
    BeginUpdate();
    FRuns.SettleMoves();
    if (SettleRest()) FRuns.KeepLeft();
    EndUpdate();
}

// Spreads a settling over frames. The first call does the moves and answers false if pixels are
// left to keep; the next call keeps them and answers true. True means that this settling is
// complete, not that no newer runs wait.
bool TTotalSignalLayer::SettleSlice()
{
    // The moves put off since the first piece wait for the next frame.
    if (SettleRest()) {
        FRuns.KeepLeft();
        return true;
    }
    TScreenLayer::SettleNow();
    if (FRuns.RunsOff()) FRuns.SettleMoves();
    return !SettleRest();
}

void TTotalSignalLayer::PixelsOfRun(int i0, int step, int n, const double* volts, double dt, double t0, int* xs,
                                    int* ys) const
{
    // The indices run from one end to the other.
    CheckIndex(i0);
    // Needs at least one sample. As the indices run evenly from one end to the other, checking
    // both ends covers those between.
    CheckIndex(i0 + (n - 1) * step);
    int k = 0;
    // Without a time scale every sample goes the plain way.
    const auto pixelsOfLead = kPixelsOfLead.Form();
    // With a zero frequency the kernels would work out column 0 and pull it to 1, while
    // Time_to_LyrX answers -100. The test keeps such samples off the screen.
    if (pixelsOfLead && FPixelFreq != 0) {
        const TPixelRule rule{FTimeLeft_Epsilon, FPixelFreq, double(FXLast), F_Y_MidSignal, FVoltOfZeroPosition, FK_Volt,
                              double(FYLast)};
        k = pixelsOfLead(rule, i0, step, n, volts, dt, t0, xs, ys);
    }
    // Carries on where the kernel stopped, or from the first sample when there is no kernel.
    for (int i = i0 + k * step; k < n; ++k, i += step) {
        xs[k] = ColumnOfTime(double(i) * dt + t0);
        ys[k] = RowOfVoltage(volts[k]);
    }
}

// The new place is recorded before the pixels move, and the vector plotter comes last with both
// the old and the new place. A gradient counts a visible sample even when its pixel stays the
// same, so a steady signal still builds up density.
void TTotalSignalLayer::PlaceSample(int PointIndex, int x, int y)
{
    const auto [x0, y0] = SwapPixel(PointIndex, x, y);
    const bool visible = x >= 0 && x <= FXLast - 1;
    if (visible && y > 0)
        if (TGradientInk* g = Gradient()) g->IncrementFrequency(x, y, 1);
    MovePoint(x0, y0, x, y);
    if (TVectoredPlotter* v = Vectors()) v->RepaintPointOfSignal(PointIndex, x0, y0, x, y, visible);
}

// Closes the current part of the signal and opens another, so the vector plotter takes the samples
// that follow as a new part. Point plotters need nothing.
void TTotalSignalLayer::ContinueNewPartOfRandomSignal()
{
    if (TVectoredPlotter* v = Vectors()) {
        v->FinishPartOfSignal(false);
        v->StartNewPartOfSignal();
    }
}

void TTotalSignalLayer::FinishOfSignal(bool Extreme)
{
    if (TGradientInk* g = Gradient()) g->FinishOfSignal(FDB_Layer);
    // Finishing the part may change many joining lines, so the screen gets them as one batch.
    if (TVectoredPlotter* v = Vectors()) {
        BeginUpdate();
        v->FinishPartOfSignal(Extreme);
        EndUpdate();
    }
}

void TTotalSignalLayer::FillAbscissDensityArray(int Sn)
{
    TGradientInk* g = Gradient();
    if (!g || g->RepetitionArrayFilled()) return;
    // Under random sampling the samples are not spread evenly over the columns, so the columns are
    // counted from the actual sample times.
    if (GetSamplingMode() == smsRandom && Sn >= 0 && Sn <= kLastSignalDB) {
        const TSignalObj& s = SignalObj(Sn);
        for (int a = 0; a < FSignalLength; ++a) {
            const int x = NearestIntOrMin(Time_to_LyrX(s.FactFirstPointTime() + a * s.ArgNaTchkMain()));
            if (x >= 1 && x <= TGradientInk::kColumns - 1) g->AddRepetitionAbscissArrayPoint(uint32_t(x));
        }
    } else {
        // In the other modes a fixed set is entered instead: column 1 twice, column 2 once and the
        // last inner column twice.
        for (int x : {1, 1, 2, FXLast - 1, FXLast - 1})
            if (x >= 0 && x < TGradientInk::kColumns) g->AddRepetitionAbscissArrayPoint(uint32_t(x));
    }
    g->FinRepetitionAbscissArray(false);
}

void TTotalSignalLayer::FillOne_XY_AbscissDensityArray()
{
    TGradientInk* g = Gradient();
    if (g && !g->RepetitionArrayFilled()) g->FinRepetitionAbscissArray(true);
}

// Adds a point straight to the gradient ink, Krat times over, without touching the layer's counts
// or recorded samples. Rows beyond the screen are limited to its edge, but columns beyond it are
// dropped.
void TTotalSignalLayer::Add_DB_Point(double Time, int, double Voltage, int Krat)
{
    TGradientInk* g = Gradient();
    if (!g || Krat < 0) return;
    int x = NearestIntOrMin(Time_to_LyrX(Time));
    if (x == 0) x = 1;
    if (x < 0 || x > FXLast - 1) return;
    const double r = F_Y_MidSignal - (Voltage - FVoltOfZeroPosition) * FK_Volt;
    if (!std::isfinite(r)) return;
    const int y = NearestIntOrMin(std::clamp(r, 1.0, double(FYLast - 1)));
    g->Add_DB_PointToGradientInk(x, y, uint32_t(Krat));
}

void TTotalSignalLayer::BeginXY_SignalPainting(int aSignalLength, double aMidY_Value, double aVertPosition,
                                               double aVolt_YDiv, int aXAsisSignalLength, double aXAsisMidY_Value,
                                               double aXAsisVertPosition, double aXAsisVolt_YDiv)
{
    if (aSignalLength < 0 || aSignalLength > kMaxSignalPoints) throw ERangeError();
    Settle();
    if (TGradientInk* g = Gradient()) g->AfterStartNewSignal();
    // Either length changing breaks the pairing of the two signals, so the old figure goes. A
    // changed scale or position alone moves the points one by one as they arrive.
    if (aSignalLength != FSignalLength || aXAsisSignalLength != FXAxisXYModeSignalLength) {
        ClearMe();
        FSignalLength = aSignalLength;
        FXAxisXYModeSignalLength = aXAsisSignalLength;
    }
    FVoltOfZeroPosition = aMidY_Value;
    FVerticalPos = aVertPosition;
    FK_Volt = aVolt_YDiv != 0 ? double(FYLast) / (8.0 * aVolt_YDiv) : 0.0;
    F_Y_MidSignal = (1.0 - 0.25 * aVertPosition) * FYmid;
    FXAxisXYModeMiddleVolt = aXAsisMidY_Value;
    FXAxisXYModeVerticalPos = aXAsisVertPosition;
    // The horizontal scale uses the height too, so a division is the same number of pixels both
    // ways.
    FXAxisXYModeK_Volt = aXAsisVolt_YDiv != 0 ? double(FYLast) / (8.0 * aXAsisVolt_YDiv) : 0.0;
    FXAxisXYMode_Y_MidSignal = (1.0 - 0.25 * aXAsisVertPosition) * FYmid;
}

void TTotalSignalLayer::Add_XY_PointOfSignal(int Abscissa, double Value, int, double aXAxisValue)
{
    Settle();
    CheckIndex(Abscissa);
    if (FXAxisXYModeArrayOfPoints.empty()) FXAxisXYModeArrayOfPoints.assign(kMaxSignalPoints, 0);
    // Each XY point gets a place on the screen: one beyond the edge is limited to it, and a value
    // that is not finite goes to 1.
    const auto clampRow = [this](double v) {
        if (!std::isfinite(v)) v = 1;
        return NearestIntOrMin(std::clamp(v, 1.0, double(FYLast - 1)));
    };
    const int y = clampRow(F_Y_MidSignal - (Value - FVoltOfZeroPosition) * FK_Volt);
    // The sign differs from the row above because columns grow with the voltage while rows shrink.
    const int x = clampRow((aXAxisValue - FXAxisXYModeMiddleVolt) * FXAxisXYModeK_Volt + FXAxisXYMode_Y_MidSignal);
    const size_t i = size_t(Abscissa);
    const int x0 = FXAxisXYModeArrayOfPoints[i], y0 = FArrayOfPoints[i];
    FXAxisXYModeArrayOfPoints[i] = x;
    FArrayOfPoints[i] = y;
    // The column handed on is that of the time array, not x, since the XY columns are kept in
    // their own array.
    FRuns.SetLook(i, FAbscissOfLastSignalPoints[i], y);
    FUsedPoints = std::max(FUsedPoints, Abscissa + 1);
    // Returns before the gradient counts, unlike PlaceSample: an XY point that stays where it was
    // adds no density.
    if (x0 == x && y0 == y) return;
    if (TGradientInk* g = Gradient()) g->IncrementFrequency(x, y, 1);
    // XY points are single pixels even when the layer is set for large dots, so the mode is
    // switched off for this one move and then put back.
    const bool saved = FPoint3x3;
    FPoint3x3 = false;
    MovePoint(x0, y0, x, y);
    FPoint3x3 = saved;
}

// ---- moving samples ----------------------------------------------------------------------------

void TTotalSignalLayer::PrefetchMove(int PointIndex, int x, int y) const
{
    // The unsigned comparison also rejects a negative index. Nothing is thrown, because a missed
    // hint does no harm.
    if (unsigned(PointIndex) >= FArrayOfPoints.size()) return;
    const int x0 = FAbscissOfLastSignalPoints[size_t(PointIndex)], y0 = FArrayOfPoints[size_t(PointIndex)];
    if (x0 == x && y0 == y) return;
    PrefetchPixel(x0, y0, true);
    PrefetchPixel(x, y, false);
}

// Called when the last live sample has left a pixel. The caller must have cleared its count and
// its live bit before, as the colour worked out here is taken from them.
void TTotalSignalLayer::ReleasePixel(int x, int y)
{
    const uint32_t cell = uint32_t(x * FX_Factor_PP + y);
    // Under a joining line the pixel still shows; otherwise the ink decides.
    const TVectoredPlotter* v = Vectors();
    if ((v && v->isVectorPoint(int(cell))) || !FInk) RecalcPixel(x, y);
    else FInk->PixelFades(x, y, cell);
}

// Several samples may share a pixel, and each counts: a pixel held by two goes from 2 to 1 and
// looks the same; it is released when the second sample leaves.
void TTotalSignalLayer::DecPixel(int x, int y)
{
    uint32_t& c = FExistPoints[size_t(x) * size_t(FX_Factor_PP) + size_t(y)];
    // Guards the unsigned count: taking one from 0 would wrap round to a huge number and the pixel
    // would stay lit.
    if (c == 0) return;
    if (--c != 0) return;
    FLiveBits.Clear(x, y);
    ReleasePixel(x, y);
}

void TTotalSignalLayer::IncPixel(int x, int y)
{
    TRunMarks each;
    TakePixel(x, y, each);
}

void TTotalSignalLayer::TakePixel(int x, int y, TRunMarks& marks)
{
    uint32_t& c = FExistPoints[size_t(x) * size_t(FX_Factor_PP) + size_t(y)];
    // Just the first sample on a pixel changes how it looks; later ones raise the count and leave
    // the screen alone.
    if (c++ != 0) return;
    FLiveBits.Set(x, y);
    // The kept pixel leaves the ink's index while a live sample covers it.
    if (FPointArtfulMode) Artful()->ClrPointFromPoloska(x, y);
    RunMark(marks, x, y);
}

// Releases the old pixel and takes the new one; row 0 on either side means there is nothing to
// release or to take.
void TTotalSignalLayer::MovePoint(int x0, int y0, int x1, int y1)
{
    if (!Moves(x0, y0, x1, y1)) return;
    if (!FPoint3x3) {
        if (y0 != 0 && Inside(x0, y0)) DecPixel(x0, y0);
        if (y1 > 0 && Inside(x1, y1)) IncPixel(x1, y1);
        return;
    }
    // Pixels that the old and the new dot share are left out of both loops, so their counts and
    // colours stay put. A dot moving from column 10 to 11 in the same row releases the three
    // pixels of column 9 and takes the three of column 12.
    const bool oldDot = y0 >= 1, newDot = y1 >= 1;
    const auto inDot = [](int cx, int cy, int x, int y) { return std::abs(x - cx) <= 1 && std::abs(y - cy) <= 1; };
    if (oldDot)
        for (int x = x0 - 1; x <= x0 + 1; ++x)
            for (int y = y0 - 1; y <= y0 + 1; ++y)
                if (Inside(x, y) && !(newDot && inDot(x1, y1, x, y))) DecPixel(x, y);
    if (newDot)
        for (int x = x1 - 1; x <= x1 + 1; ++x)
            for (int y = y1 - 1; y <= y1 + 1; ++y)
                if (Inside(x, y) && !(oldDot && inDot(x0, y0, x, y))) IncPixel(x, y);
}

// ---- whole-layer work ---------------------------------------------------------------------------

void TTotalSignalLayer::ClearMe()
{
    Settle();
    BeginUpdate();
    // Sets the count to 0 whatever it was, so a pixel shared by several samples is recomposed
    // once; the later samples find it empty.
    const auto clearPixel = [this](int x, int y) {
        if (!Inside(x, y)) return;
        uint32_t& c = FExistPoints[size_t(x) * size_t(FX_Factor_PP) + size_t(y)];
        if (c == 0) return;
        c = 0;
        FLiveBits.Clear(x, y);
        RecalcPixel(x, y);
    };
    // Goes through the recorded samples and not the whole area, so the work follows the length of
    // the trace.
    for (int i = 0; i < FUsedPoints; ++i) {
        const int y = FArrayOfPoints[size_t(i)];
        if (y <= 0) continue;
        const int x = FXY ? FXAxisXYModeArrayOfPoints[size_t(i)] : FAbscissOfLastSignalPoints[size_t(i)];
        if (FPaintedPoint3x3 && !FXY) {
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) clearPixel(x + dx, y + dy);
        } else {
            clearPixel(x, y);
        }
    }
    // The recorded rows and the copy in FRuns go to 0 together; one left behind would make a later
    // move release a pixel that nobody holds.
    std::fill(FArrayOfPoints.begin(), FArrayOfPoints.begin() + FUsedPoints, 0);
    FRuns.ForgetLookRows(FUsedPoints);
    if (FXY) std::fill(FXAxisXYModeArrayOfPoints.begin(), FXAxisXYModeArrayOfPoints.begin() + FUsedPoints, 0);
    FUsedPoints = 0;
    // Whatever count is left (samples that were never recorded as drawn) goes
    // too; the live bits first, as composition reads them.
    FLiveBits.Fill(false);
    TScreenLayer::ClearMe();
    // With the trace gone its labels would point at nothing. They return with the next
    // NewBeginSignalPainting.
    if (!FXY) {
        PaintZero(false, -1);
        PaintTrigLevel(false, -1);
    }
    if (TVectoredPlotter* v = Vectors()) v->ClearVectors();
    if (TArtfulInk* a = Artful()) a->ClearArtfulTraces();
    EndUpdate();
    // The layer is empty but its signal still has data, so the signal is marked for repainting in
    // the table of the zoom zone that shows it, or in the main table.
    if (FZoomZoneOfLayer >= 1 && FZoomZoneOfLayer <= 4)
        ZoomStatusTable(FZoomZoneOfLayer).SetSigStatus(FSignalOfLayer, ssMustRepainting);
    else
        MainStatusTable().SetSigStatus(FSignalOfLayer, ssMustRepainting);
}

// Ends the live trace but lets the ink hold on to it: pixels go through ReleasePixel, where
// ClearMe simply recomposes them. The labels stay.
void TTotalSignalLayer::FadeLiveGraph()
{
    Settle();
    BeginUpdate();
    // Stops at the shorter of the recorded samples and the signal's length; a negative length
    // gives no passes.
    for (int i = 0; i < std::min(FUsedPoints, std::max(FSignalLength, 0)); ++i) {
        const int y = FArrayOfPoints[size_t(i)];
        if (y == 0) continue;
        const int x = FXY ? FXAxisXYModeArrayOfPoints[size_t(i)] : FAbscissOfLastSignalPoints[size_t(i)];
        const int r = FPaintedPoint3x3 ? 1 : 0;
        for (int px = x - r; px <= x + r; ++px)
            for (int py = y - r; py <= y + r; ++py) {
                if (px < 1 || px > FXLast - 1 || py < 1 || py > FYLast - 1) continue;
                uint32_t& c = FExistPoints[size_t(px) * size_t(FX_Factor_PP) + size_t(py)];
                if (c == 0) continue;
                // Emptied at once even if other samples share the pixel, since they are all
                // leaving. The ink is therefore told once for each pixel.
                c = 0;
                FLiveBits.Clear(px, py);
                ReleasePixel(px, py);
            }
        // The sample no longer has a pixel, so the next one with this index takes its place
        // without releasing anything.
        FArrayOfPoints[size_t(i)] = 0;
        FRuns.SetLook(size_t(i), x, 0);
    }
    if (TVectoredPlotter* v = Vectors()) v->FadeAllVectors();
    EndUpdate();
}

// Recomposes whatever this layer may show: both label zones, the live samples, the joining lines
// and the kept pixels. Without a screen there is nothing to recompose.
void TTotalSignalLayer::RepaintExistPoints()
{
    Settle();
    if (!FSignalScreen) return;
    BeginUpdate();
    if (!FXY) {
        RecomposeZone(-kZeroZoneWidth, kZeroZoneWidth);
        RecomposeZone(FXLast, kTrigZoneWidth);
    }
    TScreenLayer::RepaintExistPoints();
    if (const TVectoredPlotter* v = Vectors())
        for (int x = 1; x <= FXLast - 1; ++x) {
            int t = 0, b = 0;
            if (v->DrawnRun(x, t, b))
                for (int y = t; y <= b; ++y) RecalcPixel(x, y);
        }
    if (TArtfulInk* a = Artful()) a->PaintArtfulPixels();
    EndUpdate();
}

// The layer's colour at one place, 0 for none. Inside the trace area a live sample wins over a
// joining line and a line over the ink; ColumnColours must keep the same order.
uint32_t TTotalSignalLayer::GetColorOfPoint(int ImageIndex, int x, int y) const
{
    Settle();
    if (x == 0 || x == FXLast) return 0;
    if (x < 0) {
        if (FXY || x < -kZeroZoneWidth) return 0;
        return ZoneByte(FZeroImg, x + kZeroZoneWidth, y) ? FColorAndOpacity : 0;
    }
    if (x > FXLast) {
        const int c = x - FXLast;
        if (FXY || c >= kTrigZoneWidth) return 0;
        return ZoneByte(FTriggerImg, c, y) ? FColorAndOpacity : 0;
    }
    // The live samples from their bits, a 32nd of the memory of the counts.
    if (ImageIndex == x * FX_Factor_PP + y) {
        // The bits are a copy of the counts. When the stamp shows that the counts were written
        // without them, they are built again before being trusted.
        if (FLiveBitsOf != CellsWrittenPlainly()) RebuildLiveBits();
        if (FLiveBits.Test(x, y)) return FSignalPointsColorAndOpacity;
    } else if (FExistPoints[size_t(ImageIndex)] > 0) {
        return FSignalPointsColorAndOpacity;
    }
    if (FVectoredMode && Vectors()->isVectorPoint(ImageIndex)) return FColorAndOpacity;
    if (const TPersistInk* p = Persist()) return p->ShadeColour(size_t(ImageIndex));
    if (FArtfulMode) return Artful()->GetArtfulIncColorOfPoint(uint32_t(ImageIndex));
    return 0;
}

void TTotalSignalLayer::RebuildLiveBits() const
{
    // Takes over the stamp, so the next query finds the bits current and does not build them
    // again.
    FLiveBitsOf = CellsWrittenPlainly();
    FLiveBits.Fill(false);
    for (int x = 0; x <= FXLast; ++x) {
        const uint32_t* cells = FExistPoints.data() + size_t(x) * size_t(FX_Factor_PP);
        for (int y = 0; y <= FYLast; ++y)
            if (cells[y] > 0) FLiveBits.Set(x, y);
    }
}

TRowColours TTotalSignalLayer::ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t* out) const
{
    // Composition takes the layer as it stands: the work put off marks what
    // it changes when it is done.
    const int w = y0 >> 6;
    // The word-wise path needs an inner column, a start row at a multiple of 64 and the usual cell
    // order, because the bits are stored in words of 64 rows: start row 128 is word 2. Anything
    // else goes through the general method.
    if (x <= 0 || x >= FXLast || imageBase != x * FX_Factor_PP || (y0 & 63) != 0 || w >= FLiveBits.Words())
        return TScreenLayer::ColumnColours(x, imageBase, y0, rows, out);
    if (FLiveBitsOf != CellsWrittenPlainly()) RebuildLiveBits();
    // Inside the trace area the colour comes from the live samples, the
    // joining lines and the ink, in that order, as GetColorOfPoint takes them.
    uint64_t live = FLiveBits.Column(x)[w] & rows;
    // Rows already held by a live sample are taken out, so each row has one source.
    uint64_t lines = FVectoredMode ? Vectors()->VectorBits().Column(x)[w] & rows & ~live : 0;
    // Worked out before the next two lines drop colours that are fully clear: a sample or line
    // with colour 0 shows nothing, but it still covers the ink beneath it, as in GetColorOfPoint.
    const uint64_t inked = rows & ~live & ~lines;
    if (FSignalPointsColorAndOpacity == 0) live = 0;
    if (FColorAndOpacity == 0) lines = 0;
    const uint64_t kept = FArtfulMode && inked ? Artful()->ArtfulColours(size_t(imageBase + y0), inked, out) : 0;
    // With just samples or just lines one colour serves all rows, and it is returned without
    // filling the array. Samples and lines together, or any ink, need a colour for each row.
    if (!kept && !(live && lines)) return {live | lines, live ? FSignalPointsColorAndOpacity : FColorAndOpacity};
    // Each pass takes the lowest set bit as its row and then clears it: bits 2 and 5 fill entries
    // 2 and 5 in two passes.
    for (uint64_t b = live; b; b &= b - 1) out[std::countr_zero(b)] = FSignalPointsColorAndOpacity;
    for (uint64_t b = lines; b; b &= b - 1) out[std::countr_zero(b)] = FColorAndOpacity;
    // The 0 in place of a common colour says that the colours stand in the array.
    return {live | lines | kept, 0};
}

// The base method knows the live samples alone. Joining lines and kept pixels are searched after
// it, in the region cut to the layer, so limits beyond its edges are allowed.
bool TTotalSignalLayer::ExistPointInRegion(int xl, int xr, int yt, int yb) const
{
    Settle();
    if (TScreenLayer::ExistPointInRegion(xl, xr, yt, yb)) return true;
    const TVectoredPlotter* v = Vectors();
    const TArtfulInk* a = Artful();
    if (!v && !a) return false;
    xl = std::max(xl, 0);
    xr = std::min(xr, FXLast);
    yt = std::max(yt, 0);
    yb = std::min(yb, FYLast);
    for (int x = xl; x <= xr; ++x)
        for (int y = yt; y <= yb; ++y) {
            const int cell = x * FX_Factor_PP + y;
            if ((v && v->isVectorPoint(cell)) || (a && a->IsThereBehaviorPoint(cell))) return true;
        }
    return false;
}

// Left of the trace area the zero label is what the mouse can hit, right of it the trigger label.
// An XY layer has neither, so nothing is near there.
bool TTotalSignalLayer::NearThePoint(uint8_t Radius, int X, int Y) const
{
    if (X <= 0) return !FXY && NearyZeroLabel(Radius, X, Y);
    if (X > FXLast) return !FXY && NearyTriggerLabel(Radius, X, Y);
    return TScreenLayer::NearThePoint(Radius, X, Y);
}

// ---- labels -------------------------------------------------------------------------------------

uint8_t& TTotalSignalLayer::ZoneByte(std::vector<uint8_t>& zone, int column, int row)
{
    // This writing form does not check its arguments; PaintLabel limits rows and columns before it
    // calls.
    return zone[size_t(column) * size_t(FYLast + 1) + size_t(row)];
}

uint8_t TTotalSignalLayer::ZoneByte(const std::vector<uint8_t>& zone, int column, int row) const
{
    // Outside rows read as empty, which lets the label searches run past the top and bottom edges
    // without tests of their own.
    if (zone.empty() || row < 0 || row > FYLast) return 0;
    return zone[size_t(column) * size_t(FYLast + 1) + size_t(row)];
}

void TTotalSignalLayer::RecomposeZone(int firstColumn, int columns)
{
    if (!FSignalScreen) return;
    FSignalScreen->BeginUpdate();
    for (int c = firstColumn; c < firstColumn + columns; ++c)
        for (int y = 0; y <= FYLast; ++y) RecalcAt(0, c, y);
    FSignalScreen->EndUpdate();
}

void TTotalSignalLayer::PaintLabel(std::vector<uint8_t>& zone, int zoneWidth, int Y, bool Select,
                                   const std::vector<uint8_t>& glyph)
{
    // A selected label is drawn in reverse: a filled band from row Y - 8 to Y + 1 first, out of
    // which the glyph is then cut by writing 0.
    if (Select)
        for (int row = std::max(Y - 8, 0); row <= std::min(Y + 1, FYLast); ++row)
            for (int c = 0; c < zoneWidth; ++c) ZoneByte(zone, c, row) = 1;
    // Set against the right side of the zone: 14 columns in a zone of 15 start at column 1. A
    // label that is too long starts at 0 and loses its right end.
    const int first = std::max(zoneWidth - int(glyph.size()), 0);
    for (size_t g = 0; g < glyph.size(); ++g) {
        const int c = first + int(g);
        if (c >= zoneWidth) break;
        for (int k = 0; k < 8; ++k) {
            if (!(glyph[g] & (1u << k))) continue;
            // Bit 0 lies on row Y and bit 7 seven rows higher. Rows off the layer are skipped, so
            // a label at the edge is cut and does not wrap into the next column.
            const int row = Y - k;
            if (row < 0 || row > FYLast) continue;
            ZoneByte(zone, c, row) = Select ? 0 : 1;
        }
    }
}

// YZero is a row or one of the codes -1 for no label, -2 for above and -3 for below the screen.
// kKeepLabelRow keeps the current row, so the selection alone can be changed.
void TTotalSignalLayer::PaintZero(bool Select, int YZero)
{
    if (FXY) return;
    if (YZero == kKeepLabelRow) YZero = FZeroY2;
    // The same row and selection leave the image alone, which spares the recomposing of the whole
    // zone with each new signal.
    if (YZero == FZeroY2 && Select == FZeroSelect) return;
    std::fill(FZeroImg.begin(), FZeroImg.end(), 0);
    FZeroY2 = YZero;
    FZeroSelect = Select;
    if (YZero != -1) {
        int Y, arrow;
        if (YZero == -2) {
            // The lowest glyph row for a label held at the top: the eight bits then take rows 1 to
            // 8 and are all visible.
            Y = 8;
            arrow = kArrowUp;
        } else if (YZero == -3) {
            Y = FYLast - 1;
            arrow = kArrowDown;
        } else {
            // Brings bit 4, the shaft of the arrow, onto the zero line: for row 200 the base is
            // 204, and 204 - 4 is 200.
            Y = YZero + 4;
            arrow = kArrowRight;
        }
        // A copy, because the digit and the arrow are appended and the shared table must stay as
        // it is.
        TGlyph label = LetterGlyph(FZeroLetterNumber);
        const TGlyph& d = DigitGlyph(FZeroDigitNumber);
        const TGlyph& a = ArrowGlyph(arrow);
        label.insert(label.end(), d.begin(), d.end());
        label.insert(label.end(), a.begin(), a.end());
        PaintLabel(FZeroImg, kZeroZoneWidth, Y, Select, label);
    }
    RecomposeZone(-kZeroZoneWidth, kZeroZoneWidth);
}

// The counterpart of PaintZero for the zone on the right, with the same codes for rows that are
// off the screen or kept.
void TTotalSignalLayer::PaintTrigLevel(bool Select, int YTrig)
{
    if (FXY) return;
    if (YTrig == kKeepLabelRow) YTrig = FTrigY;
    if (YTrig == FTrigY && Select == FTrigSelect) return;
    std::fill(FTriggerImg.begin(), FTriggerImg.end(), 0);
    FTrigY = YTrig;
    FTrigSelect = Select;
    if (YTrig != -1) {
        int Y, arrow;
        if (YTrig == -2) {
            Y = 8;
            arrow = kArrowUp;
        } else if (YTrig == -3) {
            Y = FYLast - 1;
            arrow = kArrowDown;
        } else {
            Y = YTrig + 4;
            arrow = kArrowLeft;
        }
        // The arrow comes first here, next to the trace area it points into; the zero label has it
        // last for the same reason.
        TGlyph label = ArrowGlyph(arrow);
        const TGlyph& t = LetterGlyph(5);
        // Seven columns of the letter are taken, leaving out its blank last one: with the arrow's
        // 7 that makes 14 of the zone's 15.
        label.insert(label.end(), t.begin(), t.begin() + 7);
        PaintLabel(FTriggerImg, kTrigZoneWidth, Y, Select, label);
    }
    RecomposeZone(FXLast, kTrigZoneWidth);
}

// The reverse of RepaintTriggerLabel: with the zero position at row 200 and 100 rows per volt, row
// 150 means 0.5 V above it. The label is not drawn here; the level is handed on as a setting.
void TTotalSignalLayer::MoveTriggerLabel(int y)
{
    // Just the four channels can take a level this way. A zero scale is refused because the next
    // line divides by it.
    if (y == FTrigY || FSignalOfLayer > 3 || FK_Volt == 0) return;
    SetTrigLevelFromScreen(FSignalOfLayer, (F_Y_MidSignal - y) / FK_Volt + FVoltOfZeroPosition);
}

// Searches the square around the mouse for a painted label pixel. X is zero or negative in this
// zone: -5 reads image column 16, and columns outside the image are skipped.
bool TTotalSignalLayer::NearyZeroLabel(uint8_t Radius, int X, int Y) const
{
    for (int d = -Radius; d <= Radius; ++d) {
        const int c = X + kZeroZoneWidth + d;
        if (c < 0 || c >= kZeroZoneWidth) continue;
        for (int e = -Radius; e <= Radius; ++e)
            if (ZoneByte(FZeroImg, c, Y + e)) return true;
    }
    return false;
}

bool TTotalSignalLayer::NearyTriggerLabel(uint8_t Radius, int X, int Y) const
{
    for (int d = -Radius; d <= Radius; ++d) {
        const int c = X - FXLast + d;
        if (c < 0 || c >= kTrigZoneWidth) continue;
        for (int e = -Radius; e <= Radius; ++e)
            if (ZoneByte(FTriggerImg, c, Y + e)) return true;
    }
    return false;
}

// Strict about its arguments: a place outside the label image throws, where ZoneByte would answer
// 0 for an outside row.
bool TTotalSignalLayer::IsThereTriggerImage(int x, int y) const
{
    if (x < 0 || x >= kTrigZoneWidth || y < 0 || y > FYLast) throw ERangeError();
    return ZoneByte(FTriggerImg, x, y) != 0;
}

void TTotalSignalLayer::CopyLayerToDublBMP(QImage& aBMP, bool WithNulLabel) const
{
    // The counts must be current before they are copied, so the runs put off are done first.
    Settle();
    aBMP.fill(0);
    const auto set = [&aBMP](int x, int y) {
        if (aBMP.valid(x, y)) aBMP.setPixel(x, y, 1);
    };
    // Moves the trace right by the left margin, which gives the zero label its room in the image.
    // An XY picture has no label and starts at 0.
    const int shift = FXY ? 0 : kLeftMargin;
    for (int x = 1; x <= FXLast - 1; ++x)
        for (int y = 1; y <= FYLast - 1; ++y)
            if (FExistPoints[size_t(x) * size_t(FX_Factor_PP) + size_t(y)] > 0) set(x + shift, y);
    if (WithNulLabel && !FXY)
        for (int c = 0; c < kZeroZoneWidth; ++c)
            for (int y = 0; y <= FYLast; ++y)
                if (ZoneByte(FZeroImg, c, y)) set(c, y);
    if (const TVectoredPlotter* v = Vectors()) v->CopyVectorsToDublBMP(aBMP, shift);
    if (const TArtfulInk* a = Artful()) a->CopyArtfulTracesToDublBMP(aBMP);
}

// Derives the ink from the persistence setting: simple has its own kind, the grades take the
// gradient, and whatever is left counts as persistence.
TInkKind GetInkKindOfSignal(int signal)
{
    const int p = GetTracePersistence(signal);
    if (p == psSimple) return tikSimple;
    return IsGradePersistence(p) ? tikGradient : tikPersist;
}

TPlotterKind GetPlotterKindOfSignal(int signal)
{
    // Gradients are drawn with points, as ChangeKindOfSignalLayer does not accept them with
    // vectors. Signal 13 is drawn with points whatever its style.
    if (GetInkKindOfSignal(signal) == tikGradient || signal == 13) return tpkPoint;
    // Indexed without a check, so the signal must be one that has a slot here. A slot without a
    // handler gives points, and so does a style other than 1.
    TRadioSwApplHandler* s = DisplayHandlers().Style[size_t(signal)];
    return s && s->GetValueForProgram() == 1 ? tpkVector : tpkPoint;
}
