/*
 * Counts how often waveform points fall on screen rows and columns, and derives hits, mean,
 * deviation, extremes and peaks from the counts. A signal's scales are set first, and a changed
 * scale empties the counts, because old and new hits would no longer share the same bins. Points
 * then become cells, column by row, which are projected on one axis twice: for the full screen and
 * for a window rectangle. Adding hits or moving the window only clears validity flags; the getters
 * rebuild bins and then parameters on demand. TFullHist also keeps the cells themselves, so it can
 * project again after a change of axis or window.
 */
#include "measurements/Histograms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "platform/VectorUnit.h"
#include "platform/Errors.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/ScreenQuanta.h"
#include "waveforms/SignalObj.h"
#include "waveforms/WaveformDatabase.h"

namespace {

// Cannot collide with a real cell: the column is at most 4000 and the row at most 1023, so the
// packed halves never become all ones.
constexpr uint32_t kNoCell = ~0u;

#if defined(KESTRA_X86_SIMD)
// The cells of points (x in the high half, y in the low, kNoCell for none)
// eight at a time, with the arithmetic of the plain loop in AddNewSignal
// step for step (no fused operations, rounding to nearest even), on
// processors that have the instructions. Returns the points done.
KESTRA_TARGET_AVX512 int CellsAvx512(const double* p, const int32_t* column, int n, double mid, double kVolt,
                                     double yMid, uint32_t* cell)
{
    const __m512d vmid = _mm512_set1_pd(mid), vk = _mm512_set1_pd(kVolt), vy = _mm512_set1_pd(yMid);
    const __m512d least = _mm512_set1_pd(-1e37), lo = _mm512_set1_pd(-1e9), hi = _mm512_set1_pd(1e9);
    const __m256i one = _mm256_set1_epi32(1), top = _mm256_set1_epi32(1023), none = _mm256_set1_epi32(-1);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d v = _mm512_loadu_pd(p + i);
        const __m512d yv = _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(v, vmid), vk), vy);
        // The ordered comparisons are false for NaN, so a NaN sample drops out here together with
        // values below -1e37 and rows too large to convert to an integer.
        const __mmask8 on = _mm512_cmp_pd_mask(v, least, _CMP_GE_OQ) & _mm512_cmp_pd_mask(yv, lo, _CMP_GT_OQ) &
                            _mm512_cmp_pd_mask(yv, hi, _CMP_LT_OQ);
        // Lanes that are off are zeroed, here and in the conversion, so they end up with row 0 and
        // fail the test for a row of at least 1 below.
        const __m512d r = _mm512_maskz_roundscale_pd(on, yv, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256i y = _mm512_maskz_cvttpd_epi32(on, r);
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column + i));
        const __mmask8 valid = _mm256_cmpge_epi32_mask(x, _mm256_setzero_si256()) & _mm256_cmpge_epi32_mask(y, one) &
                               _mm256_cmple_epi32_mask(y, top);
        const __m256i c = _mm256_or_si256(_mm256_slli_epi32(x, 16), y);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cell + i), _mm256_mask_mov_epi32(none, valid, c));
    }
    // A multiple of 8. The caller goes on from this index, so for 1003 points it has the last 3
    // left to do.
    return i;
}
#endif

// Without the instructions the plain loop in AddNewSignal does every point.
int CellsPlain(const double*, const int32_t*, int, double, double, double, uint32_t*) { return 0; }

// Every form must give the same cells as the plain loop, since one waveform may be split between
// the two. CellsPlain reports 0 points done, which makes that loop start at the first point.
constexpr platform::TVectorForms<int (*)(const double*, const int32_t*, int, double, double, double, uint32_t*)>
    kCells = KESTRA_VECTOR_FORMS(CellsPlain, CellsPlain, CellsAvx512);


} // namespace

namespace WindowHist {

void MakeOrderedInterval(TInterval& I, double a, double b)
{
    I.Val1 = std::min(a, b);
    I.Val2 = std::max(a, b);
}

// ---- TAbstrAxisHist ----------------------------------------------------------------

TAbstrAxisHist::TAbstrAxisHist(int binCount, int lowIndex, int highIndex)
    : FMHist(size_t(binCount), 0), FLowIndex(lowIndex), FHighIndex(highIndex)
{
    // The window starts as the whole statistics range, so window results equal the full ones until
    // a window is set.
    FWindow.Val1 = lowIndex;
    FWindow.Val2 = highIndex;
}

// Empties the bins but keeps the window. Both statistics are marked old even when there was
// nothing to clear.
void TAbstrAxisHist::Clear()
{
    // A count of zero means the bins are still zero, which saves the fill.
    if (FHints > 0) {
        std::fill(FMHist.begin(), FMHist.end(), 0u);
        FHints = 0;
    }
    FStatOld = true;
    FWindStatOld = true;
}

// Accepts every bin of the array, also those outside FLowIndex..FHighIndex. Such hits are stored
// and counted in FHints but stay out of the statistics: with TVertHist these are bins 0 and 1024.
void TAbstrAxisHist::AddPointOuant(int Q, uint32_t Krat)
{
    if (Q < 0 || Q >= int(FMHist.size())) throw ERangeError();
    FMHist[size_t(Q)] += Krat;
    FHints += Krat;
    FStatOld = true;
    FWindStatOld = true;
}

uint32_t TAbstrAxisHist::GetHist(int Index) const
{
    if (Index < 0 || Index >= int(FMHist.size())) throw ERangeError();
    return FMHist[size_t(Index)];
}

// Feeds each occupied bin once with its count as weight, so the cost depends on the number of bins
// and not of hits. Does nothing while no hit has been added since the last call.
void TAbstrAxisHist::UpdateStat()
{
    if (!FStatOld) return;
    FStat.NewStat();
    for (int i = FLowIndex; i <= FHighIndex; ++i)
        if (FMHist[size_t(i)] > 0) FStat.AddItem(i, FMHist[size_t(i)]);
    FStatOld = false;
}

void TAbstrAxisHist::UpdateWindStat()
{
    // Comes before the early return, so that a histogram without window measurements is refused
    // even when its statistics are up to date.
    CheckWindowEnable();
    if (!FWindStatOld) return;
    FWindStat.NewStat();
    // Window edges may be fractional and are rounded to whole bins, both included: 10.4 to 20.6
    // takes bins 10 to 21.
    const int from = std::max(FLowIndex, NearestInt(FWindow.Val1));
    const int to = std::min(FHighIndex, NearestInt(FWindow.Val2));
    for (int i = from; i <= to; ++i)
        if (FMHist[size_t(i)] > 0) FWindStat.AddItem(i, FMHist[size_t(i)]);
    FWindStatOld = false;
}

void TAbstrAxisHist::CheckWindowEnable() const
{
    KASSERT(FWindowEnable,
            QStringLiteral("Для этой гистограммы не разрешены оконные измерения (Use WindowEnable property)"));
}

// Turns a statistic into a result. Without hits it gives kAbsentPoint in either unit, so that an
// empty histogram is not taken for one lying at zero.
double TAbstrAxisHist::StatValue(TStat& s, double q, bool absolute) const
{
    if (s.n() <= 0) return kAbsentPoint;
    return absolute ? QuantToAbs(q) : q;
}

// The hits inside the statistics range, which can be fewer than FHints.
int64_t TAbstrAxisHist::GetHits()
{
    UpdateStat();
    return FStat.n();
}

int64_t TAbstrAxisHist::GetWindHits()
{
    UpdateWindStat();
    return FWindStat.n();
}

// In this and the following getters the update must come first, because the statistic is read when
// the argument of StatValue is evaluated.
double TAbstrAxisHist::GetMin_Abs() { UpdateStat(); return StatValue(FStat, FStat.Min(), true); }
double TAbstrAxisHist::GetMin_Quant() { UpdateStat(); return StatValue(FStat, FStat.Min(), false); }
double TAbstrAxisHist::GetMax_Abs() { UpdateStat(); return StatValue(FStat, FStat.Max(), true); }
double TAbstrAxisHist::GetMax_Quant() { UpdateStat(); return StatValue(FStat, FStat.Max(), false); }
double TAbstrAxisHist::GetMean_Abs() { UpdateStat(); return StatValue(FStat, FStat.M(), true); }
double TAbstrAxisHist::GetMean_Quant() { UpdateStat(); return StatValue(FStat, FStat.M(), false); }
double TAbstrAxisHist::GetMiddle_Abs() { UpdateStat(); return StatValue(FStat, FStat.Middle(), true); }
double TAbstrAxisHist::GetMiddle_Quant() { UpdateStat(); return StatValue(FStat, FStat.Middle(), false); }
double TAbstrAxisHist::GetWindMin_Abs() { UpdateWindStat(); return StatValue(FWindStat, FWindStat.Min(), true); }
double TAbstrAxisHist::GetWindMin_Quant() { UpdateWindStat(); return StatValue(FWindStat, FWindStat.Min(), false); }
double TAbstrAxisHist::GetWindMax_Abs() { UpdateWindStat(); return StatValue(FWindStat, FWindStat.Max(), true); }
double TAbstrAxisHist::GetWindMax_Quant() { UpdateWindStat(); return StatValue(FWindStat, FWindStat.Max(), false); }
double TAbstrAxisHist::GetWindMean_Abs() { UpdateWindStat(); return StatValue(FWindStat, FWindStat.M(), true); }
double TAbstrAxisHist::GetWindMean_Quant() { UpdateWindStat(); return StatValue(FWindStat, FWindStat.M(), false); }

TInterval TAbstrAxisHist::WindowAbs() const
{
    CheckWindowEnable();
    return TInterval{QuantToAbs(FWindow.Val1), QuantToAbs(FWindow.Val2)};
}

// Converts with the scale of this moment. The window is kept in quanta, so after a change of scale
// it stays at the same place on the screen and its absolute values change.
void TAbstrAxisHist::SetWindowAbs(const TInterval& w)
{
    CheckWindowEnable();
    SetWindowQuant(AbsToQuant(w.Val1), AbsToQuant(w.Val2));
}

// Takes the edges in either order and clamps them to the statistics range: 1500 and -3 on a
// TVertHist become 1 and 1023. An unchanged window keeps its statistics.
void TAbstrAxisHist::SetWindowQuant(double a, double b)
{
    CheckWindowEnable();
    TInterval w;
    MakeOrderedInterval(w, a, b);
    w.Val1 = std::clamp(w.Val1, double(FLowIndex), double(FHighIndex));
    w.Val2 = std::clamp(w.Val2, double(FLowIndex), double(FHighIndex));
    if (w.Val1 == FWindow.Val1 && w.Val2 == FWindow.Val2) return;
    FWindow = w;
    FWindStatOld = true;
}

// ---- TVertHist ---------------------------------------------------------------------

TVertHist::TVertHist() : TAbstrAxisHist(1025, 1, 1023) {}

// Adds no hits. It compares the source's screen limits with those of the collected hits and clears
// on a difference, so it has to run before AddSignal. Returns false, leaving the histogram as it
// was, when the source has no points.
bool TVertHist::AddHotOfSignal(int Sn)
{
    KASSERT(Sn >= 0 && Sn <= kLastYtSignal, QStringLiteral("Работа с базой данных еще не написана!"));
    const TSignalObj& s = SignalObj(Sn);
    if (s.KolPointsAbs() <= 0) return false;
    const double high = s.GetVoltOf_Y_MarkerZoom(kYQuantaPerScreen);
    const double low = s.GetVoltOf_Y_MarkerZoom(0);
    if (high != FHighScreenVal || low != FLowScreenVal) {
        Clear();
        FHighScreenVal = high;
        FLowScreenVal = low;
    }
    FStatOld = true;
    FWindStatOld = true;
    return true;
}

// Does not look at the scale itself, and relies on AddHotOfSignal having done so. A row outside
// the bins raises ERangeError.
void TVertHist::AddSignal(int Sn)
{
    ForEachOnScreenVertRow(SignalObj(Sn), [this](int row) { AddPointOuant(row, 1); });
}

double TVertHist::QuantToAbs(double q) const { return VertScreenQuantToAbs(FLowScreenVal, FHighScreenVal, q); }

double TVertHist::AbsToQuant(double v) const { return VertScreenAbsToQuant(FLowScreenVal, FHighScreenVal, v); }

} // namespace WindowHist

// ---- TAxisHist ---------------------------------------------------------------------

TAxisHist::TAxisHist(THistAxis aHistAxis) : TAxisHist(aHistAxis, TAxisOffAllowed{})
{
    // Only the constructor taking TAxisOffAllowed may start without an axis; TFullHist uses it and
    // gets its axis later from SetAxis.
    KASSERT(aHistAxis != haOff, QStringLiteral("TAxisHist needs an axis"));
}

TAxisHist::TAxisHist(THistAxis aHistAxis, TAxisOffAllowed) : FHistAxis(aHistAxis)
{
    std::memset(FAxisHist, 0, sizeof(FAxisHist));
    FWindLft[hpWind] = 0;
    FWindRght[hpWind] = 4000;
    // Rows count upwards, so the top edge is the larger number. Row 0 is not used.
    FWindTop2[hpWind] = 1023;
    FWindBot2[hpWind] = 1;
}

// Rounds a screen coordinate to a whole cell number and returns false when it has none. It does
// not check that the cell is on the screen, which is left to the caller.
inline bool TAxisHist::ToCell(double v, int& out)
{
    // Must come before the conversion, since converting NaN or a value beyond the int range is
    // undefined.
    if (!(v > -1e9 && v < 1e9)) return false;  // also NaN
    // Rounds as nearbyint does (magnitudes below 2^51 round exactly so).
    out = int((v + 6755399441055744.0) - 6755399441055744.0);
    // Ties go to the even number: 2.5 gives 2 and 3.5 gives 4. The addition and subtraction must
    // not be simplified away by relaxed floating-point options, or the value would be truncated
    // instead.
    return true;
}

inline bool TAxisHist::InWindow(int x, int y) const
{
    return x >= FWindLft[hpWind] && x <= FWindRght[hpWind] && y >= FWindBot2[hpWind] && y <= FWindTop2[hpWind];
}

// Drops the hits but keeps scales, axis and window.
void TAxisHist::ClearOldAndStartNewHistogramm()
{
    std::memset(FAxisHist, 0, sizeof(FAxisHist));
    FNHits[hpFull] = FNHits[hpWind] = 0;
    FNWaveforms = 0;
    for (int k = 0; k < 2; ++k) {
        // All-zero bins are the correct bins of an empty histogram, so only the parameters need
        // counting again.
        FAxisHistValid[k] = true;
        FParamsValid[k] = false;
    }
}

// Has to be called before the points of a waveform are added, as it sets the scales they are
// placed with. The comparison is exact: the smallest change of a screen scale starts a new
// histogram.
void TAxisHist::BeginAddingNewSignalOrStartNewHistogram(int NOfWfms, double aVertPosition, double aVolt_YDiv,
                                                        double aMidY_Value, double aLeftScrTime,
                                                        double aSSrcTimeByPoint, double aSSrcTime0,
                                                        double aSignalPointByDiv)
{
    // Time of the first point and time per point are taken over without being compared. A waveform
    // whose points lie differently against the same screen therefore adds to the hits already
    // collected.
    FHistSourceTime0 = aSSrcTime0;
    FHistSrcTime_Pnt = aSSrcTimeByPoint;
    // Time per histogram column: the time of the whole screen width divided by its quanta. A
    // source with twice the points at half the spacing gives the same value.
    const double timeByQuantum = aSSrcTimeByPoint * aSignalPointByDiv * kXDivisions / kXQuantaPerScreen;
    // Rows per volt. With a zero scale the previous factor stays, which avoids a division by zero.
    const double kVolt = aVolt_YDiv != 0 ? kYQuantaPerScreen / (aVolt_YDiv * kYDivisions) : FK_Volt;
    if (!FScaleKnown || aLeftScrTime != FHistTime0 || timeByQuantum != FTimeByHistPoint ||
        aMidY_Value != FMidY_Value || aVertPosition != FVertPos || kVolt != FK_Volt) {
        FScaleKnown = true;
        FHistTime0 = aLeftScrTime;
        FTimeByHistPoint = timeByQuantum;
        FMidY_Value = aMidY_Value;
        FVertPos = aVertPosition;
        FK_Volt = kVolt;
        ClearOldAndStartNewHistogramm();
    }
    // The row of the middle value: 512 for position 0, 1024 for position 4 and 0 for position -4.
    F_Y_MidSignal = (FVertPos * 0.25 + 1) * 512;
    // Follows the possible clearing above, which sets the count to zero. A negative number counts
    // as none.
    FNWaveforms += uint32_t(std::max(0, NOfWfms));
}

// Counts N hits at one point. A point off the screen in either direction is left out entirely,
// from the full part too.
void TAxisHist::AddValue(int SignalX, uint32_t N, double Value)
{
    MakeValid();
    if (IsAbsentPoint(Value)) return;
    int x, y;
    // Zero means that no usable time scale has been set, and the division below needs one.
    if (FTimeByHistPoint == 0) return;
    if (!ToCell((SignalX * FHistSrcTime_Pnt + FHistSourceTime0 - FHistTime0) / FTimeByHistPoint, x)) return;
    if (!ToCell((Value - FMidY_Value) * FK_Volt + F_Y_MidSignal, y)) return;
    if (x < 0 || x > 4000 || y < 1 || y > 1023) return;
    const int bin = IsVertical() ? y : x;
    FNHits[hpFull] += N;
    FAxisHist[hpFull][bin] += N;
    if (InWindow(x, y)) {
        FNHits[hpWind] += N;
        FAxisHist[hpWind][bin] += N;
        FParamsValid[hpWind] = false;
    }
    FParamsValid[hpFull] = false;
}

// Takes the corners in any order and clamps them to the screen: Left 5000 and Right 100 become
// 100..4000. Nothing is counted here; the next MakeValid refills the window part.
void TAxisHist::SetWindowHistogram(const THistRect& WinRect)
{
    int left = std::clamp(std::min(WinRect.Left, WinRect.Right), 0, 4000);
    int right = std::clamp(std::max(WinRect.Left, WinRect.Right), 0, 4000);
    right = std::max(right, left);
    const int bottom = std::clamp(std::min(WinRect.Top, WinRect.Bottom), 1, 1023);
    const int top = std::clamp(std::max(WinRect.Top, WinRect.Bottom), bottom, 1023);
    // Returning early matters under exponential weighting: a refill in TFullHist starts the
    // weights again from the plain counts.
    if (left == FWindLft[hpWind] && right == FWindRght[hpWind] && top == FWindTop2[hpWind] &&
        bottom == FWindBot2[hpWind])
        return;
    FWindLft[hpWind] = left;
    FWindRght[hpWind] = right;
    FWindTop2[hpWind] = uint16_t(top);
    FWindBot2[hpWind] = uint16_t(bottom);
    FAxisHistValid[hpWind] = false;
    FParamsValid[hpWind] = false;
}

THistRect TAxisHist::WindowRect(THistKind k) const
{
    return THistRect{FWindLft[k], FWindTop2[k], FWindRght[k], FWindBot2[k]};
}

void TAxisHist::FillAxisHist(THistKind part)
{
    // Only the window part can be rebuilt here: its bins are the full bins
    // between the window's bounds along the axis.
    KASSERT(part == hpWind, QStringLiteral("TAxisHist: the full part cannot be rebuilt"));
    std::memset(FAxisHist[hpWind], 0, sizeof(FAxisHist[hpWind]));
    FNHits[hpWind] = 0;
    const int from = IsVertical() ? FWindBot2[hpWind] : FWindLft[hpWind];
    const int to = IsVertical() ? FWindTop2[hpWind] : FWindRght[hpWind];
    for (int i = from; i <= to; ++i) {
        FAxisHist[hpWind][i] = FAxisHist[hpFull][i];
        FNHits[hpWind] += FAxisHist[hpFull][i];
    }
    FAxisHistValid[hpWind] = true;
    FParamsValid[hpWind] = false;
}

// The full part goes first because TAxisHist copies the window part from it. In TFullHist filling
// the full part fills the window as well, and the second call is then skipped.
void TAxisHist::MakeValid()
{
    if (!FAxisHistValid[hpFull]) FillAxisHist(hpFull);
    if (!FAxisHistValid[hpWind]) FillAxisHist(hpWind);
}

// Bins before parameters, because refilling the bins marks the parameters as outdated.
void TAxisHist::MakeParamsValid(THistKind k)
{
    MakeValid();
    if (!FParamsValid[k]) CountParams(k);
}

void TAxisHist::CountParams(THistKind k)
{
    const int n = BinCount();
    const uint32_t* c = FAxisHist[k];
    // The bin count stands for "no hit found yet". An empty part keeps it, so its minimum lies
    // above its maximum, which is 0.
    FMinOfValue2[k] = uint32_t(n);
    FMaxOfValue2[k] = 0;
    FExpectation[k] = 0;
    FDispersion[k] = 0;
    FMaxOfHits[k] = 0;
    FPositionOfMaxOfHits[k] = 0;
    FTwoPeaksFound[k] = false;
    FFirstPeakArg_Quants[k] = FSecndPeakArg_Quants[k] = -1;
    FFirstPeak_Hits[k] = FSecndPeak_Hits[k] = 0;
    // Set before the early return below, so that an empty part is not counted again at each
    // request.
    FParamsValid[k] = true;
    double sum = 0, sumX = 0;
    for (int i = 0; i < n; ++i) {
        // Strictly greater, so among equally high bins the lowest one is the peak position.
        if (c[i] > FMaxOfHits[k]) {
            FMaxOfHits[k] = c[i];
            FPositionOfMaxOfHits[k] = uint32_t(i);
        }
        if (c[i] > 0) {
            sum += c[i];
            sumX += double(i) * c[i];
            if (FMinOfValue2[k] == uint32_t(n)) FMinOfValue2[k] = uint32_t(i);
            FMaxOfValue2[k] = uint32_t(i);
        }
    }
    if (sum <= 0) return;
    // Mean and deviation over the bins themselves: with exponential weighting
    // the bins no longer add up to the hit count, and dividing by it would
    // shift the mean towards zero.
    const double mean = sumX / sum;
    // Squares are summed around the finished mean, in a second pass. One hit in bin 10 and three
    // in bin 12 give a mean of 11.5, a sum of 3 and a deviation of sqrt(3 / 4), about 0.87.
    double var = 0;
    for (int i = int(FMinOfValue2[k]); i <= int(FMaxOfValue2[k]); ++i)
        if (c[i] > 0) var += c[i] * (i - mean) * (i - mean);
    FExpectation[k] = mean;
    FDispersion[k] = std::sqrt(var / sum);
    FindTwoPeaks(k);
}

// Takes the highest bin as one peak and looks on both sides for the bin that stands out most, as a
// ratio, above the valley between them. Relies on CountParams having set the limits and the "not
// found" values, which stay when it returns early.
void TAxisHist::FindTwoPeaks(THistKind k)
{
    const uint32_t* c = FAxisHist[k];
    // The peaks must lie more than this many bins apart, and the valley is judged over stretches
    // of this width.
    const int W = IsVertical() ? 30 : 80;
    const int lo = int(FMinOfValue2[k]);
    const int hi = int(FMaxOfValue2[k]);
    if (lo + W > hi) return;
    int P1 = lo;
    for (int i = lo; i <= hi; ++i)
        if (c[i] > c[P1]) P1 = i;
    std::vector<double> E(size_t(hi) + 1, 1.0);
    double best = 1.0;
    int winner = -1;
    // Left side, outwards from the peak.
    double prev = -1;
    // Starts W + 1 bins from the peak, so the stretch of W bins between candidate and peak never
    // includes the peak itself.
    for (int j = P1 - W - 1; j >= lo; --j) {
        // Starting at 1 keeps an empty stretch from causing a division by zero.
        uint32_t m = 1;
        for (int t = j + 1; t <= j + W; ++t) m = std::max(m, c[t]);
        double e = m;
        // Keeps the lowest stretch maximum met on the way out, that is the deepest valley so far.
        // A single empty bin does not make a valley, as the whole stretch has to be low.
        if (prev >= 0) e = std::min(e, prev);
        prev = e;
        // A bin of 20 hits behind an empty stretch scores 20 / 1, and behind a stretch reaching 16
        // hits 20 / 16 = 1.25. Only a better score replaces the winner, so on a tie the bin nearer
        // to the peak stays.
        if (c[j] > e && c[j] / e > best) {
            best = c[j] / e;
            winner = j;
        }
    }
    // The valley starts anew for the right side, but the best score is kept: a bin here must beat
    // the one found on the left.
    prev = -1;
    for (int j = P1 + W + 1; j <= hi; ++j) {
        uint32_t m = 1;
        for (int t = j - W; t <= j - 1; ++t) m = std::max(m, c[t]);
        double e = m;
        if (prev >= 0) e = std::min(e, prev);
        prev = e;
        if (c[j] > e && c[j] / e > best) {
            best = c[j] / e;
            winner = j;
        }
    }
    // A second peak must rise more than 10 % above the valley: 20 hits over 18 pass with 1.11, 20
    // over 19 do not.
    if (winner < 0 || best <= 1.1) return;
    FTwoPeaksFound[k] = true;
    // Stored by position and not by height; the first peak is the one in the lower bin.
    const int first = std::min(P1, winner), second = std::max(P1, winner);
    FFirstPeakArg_Quants[k] = first;
    FSecndPeakArg_Quants[k] = second;
    FFirstPeak_Hits[k] = c[first];
    FSecndPeak_Hits[k] = c[second];
}

// Needs the bins only, not the parameters. With exponential weighting it is still the plain number
// of hits.
uint64_t TAxisHist::GetN_Hits(THistKind AKind)
{
    MakeValid();
    return FNHits[AKind];
}

uint32_t TAxisHist::GetMaxPeak_Hits(THistKind AKind)
{
    MakeParamsValid(AKind);
    return FMaxOfHits[AKind];
}

double TAxisHist::GetExpectat_Quantums(THistKind AKind)
{
    MakeParamsValid(AKind);
    return FExpectation[AKind];
}

// An empty part has the expectation 0 and gives the absolute value of bin 0, so GetN_Hits has to
// tell whether there is a result.
double TAxisHist::GetExpectat_Abs(THistKind AKind) { return GetAbsoluteValueOfPoint(GetExpectat_Quantums(AKind)); }

double TAxisHist::GetDispers_Quantums(THistKind AKind)
{
    MakeParamsValid(AKind);
    return FDispersion[AKind];
}

// A width is scaled without the offset of the screen, unlike a position.
double TAxisHist::GetDispers_Abs(THistKind AKind) { return SpanToAbs(GetDispers_Quantums(AKind)); }

uint32_t TAxisHist::GetMinOfArg_Quantums(THistKind AKind)
{
    MakeParamsValid(AKind);
    return FMinOfValue2[AKind];
}

double TAxisHist::GetMinOfArg_Abs(THistKind AKind) { return GetAbsoluteValueOfPoint(GetMinOfArg_Quantums(AKind)); }

uint32_t TAxisHist::GetMaxOfArg_Quantums(THistKind AKind)
{
    MakeParamsValid(AKind);
    return FMaxOfValue2[AKind];
}

double TAxisHist::GetMaxOfArg_Abs(THistKind AKind) { return GetAbsoluteValueOfPoint(GetMaxOfArg_Quantums(AKind)); }

// The middle between the lowest and the highest occupied bin, whatever the distribution of the
// hits between them: bins 100 and 300 give the value of bin 200.
double TAxisHist::GetMedianOfArg_Abs(THistKind AKind)
{
    MakeParamsValid(AKind);
    return GetAbsoluteValueOfPoint((double(FMinOfValue2[AKind]) + FMaxOfValue2[AKind]) / 2);
}

double TAxisHist::GetAmplitudeOfArg_Abs(THistKind AKind)
{
    MakeParamsValid(AKind);
    // Converted to double before subtracting. In an empty part the minimum exceeds the maximum,
    // and the unsigned difference would wrap around.
    return SpanToAbs(double(FMaxOfValue2[AKind]) - double(FMinOfValue2[AKind]));
}

// Without two peaks it returns false, with both positions -1 and both heights 0.
bool TAxisHist::GetMax_Max_Details(int& Max1, int& Max2, uint32_t& MaxHeight1, uint32_t& MaxHeight2,
                                   THistKind AKind)
{
    MakeParamsValid(AKind);
    Max1 = FFirstPeakArg_Quants[AKind];
    Max2 = FSecndPeakArg_Quants[AKind];
    MaxHeight1 = FFirstPeak_Hits[AKind];
    MaxHeight2 = FSecndPeak_Hits[AKind];
    return FTwoPeaksFound[AKind];
}

bool TAxisHist::GetMax_Max_Details(int& First, int& Second, THistKind AKind)
{
    uint32_t h1, h2;
    return GetMax_Max_Details(First, Second, h1, h2, AKind);
}

double TAxisHist::GetMax_Max_Abs(THistKind AKind)
{
    double a, b;
    return GetMax_Max_Abs(a, b, AKind);
}

double TAxisHist::GetMax_Max_Abs(double& TopLeftValue, double& BotRightValue, THistKind AKind)
{
    int first, second;
    if (!GetMax_Max_Details(first, second, AKind)) {
        TopLeftValue = BotRightValue = 0;
        return 0;
    }
    // The higher bin goes to TopLeftValue: the upper level of a vertical histogram, the later time
    // of a horizontal one.
    TopLeftValue = GetAbsoluteValueOfPoint(second);
    BotRightValue = GetAbsoluteValueOfPoint(first);
    return SpanToAbs(double(second) - double(first));
}

double TAxisHist::GetRMSOfVertHist(THistKind AKind)
{
    KASSERT(IsVertical(), QStringLiteral("????????   RMS only for Vertical Hist !!!!!!!!!!!"));
    const double m = GetExpectat_Abs(AKind);
    const double d = GetDispers_Abs(AKind);
    // The mean square is the squared mean plus the variance: a mean of 3 V and a deviation of 4 V
    // give 5 V.
    return std::sqrt(m * m + d * d);
}

double TAxisHist::GetAC_RMSOfVertHist(THistKind AKind)
{
    KASSERT(IsVertical(), QStringLiteral("????????   RMS only for Vertical Hist !!!!!!!!!!!"));
    return GetDispers_Abs(AKind);
}

// Percentage of hits within n deviations of the mean, both rounded ends included: mean 500,
// deviation 10 and n = 2 take bins 480 to 520. An empty part gives 0.
double TAxisHist::GetProbabilityInGateNSigma(double n, THistKind AKind)
{
    MakeParamsValid(AKind);
    const int bins = BinCount();
    const int from = std::max(1, NearestInt(FExpectation[AKind] - n * FDispersion[AKind]));
    const int to = std::min(bins - 1, NearestInt(FExpectation[AKind] + n * FDispersion[AKind]));
    double inGate = 0, all = 0;
    for (int i = 0; i < bins; ++i) {
        all += FAxisHist[AKind][i];
        if (i >= from && i <= to) inGate += FAxisHist[AKind][i];
    }
    // The share of the part's own bins, so that it stays a share under
    // exponential weighting too.
    if (all <= 0) return 0;
    return inGate / all * 100;
}

// While a weight is set, TFullHist brings the window's bins up to date when it counts the
// parameters, so a parameter getter has to run first for new hits to show here.
uint32_t TAxisHist::GetHistPointInWindow(int index, THistKind aKind)
{
    MakeValid();
    // Rows 1 and 1023 read as 0; they are the rows in which TFullHist gathers points beyond the
    // screen when FWithOverflow is set. An index outside the range also gives 0.
    if (IsVertical() ? (index < 2 || index > 1022) : (index < 0 || index > 4000)) return 0;
    return FAxisHist[aKind][index];
}

int TAxisHist::GetHistogram(std::vector<uint32_t>& H, THistKind AKind)
{
    MakeValid();
    // The number of bins copied, starting with bin 0, so the last one is bin 1022 or 3999.
    const int count = IsVertical() ? 1023 : 4000;
    H.assign(FAxisHist[AKind], FAxisHist[AKind] + count);
    return count;
}

// The inverse of the placing in AddValue. With 128 rows per volt, middle row 512 and middle value
// 0, index 640 gives 1 V. Fractional indexes are allowed, as the mean needs them.
double TAxisHist::GetAbsoluteValueOfPoint(double index) const
{
    if (IsVertical()) return (index - F_Y_MidSignal) / FK_Volt + FMidY_Value;
    return FTimeByHistPoint * index + FHistTime0;
}

double TAxisHist::SpanToAbs(double span) const
{
    return IsVertical() ? span / FK_Volt : FTimeByHistPoint * span;
}

// ---- TFullHist ---------------------------------------------------------------------

TFullHist::TFullHist()
    : TAxisHist(haOff, TAxisOffAllowed{}), FExpHist(kHistColumns, 0.0), FHistArray(size_t(kTileColumns) * kTileRows * kTile * kTile),
      FMasterArray(size_t(kBlockColumns) * kBlockRows, 0)
{
}

// Cells, block marks, weights and bins must be emptied together: a mark left behind would only
// cost time, but hits left in an unmarked block would be missed by the scans.
void TFullHist::ClearOldAndStartNewHistogramm()
{
    TAxisHist::ClearOldAndStartNewHistogramm();
    platform::ZeroLargeBlock(FHistArray.data(), FHistArray.size() * sizeof(uint32_t));
    std::fill(FMasterArray.begin(), FMasterArray.end(), uint8_t(0));
    std::fill(FExpHist.begin(), FExpHist.end(), 0.0);
}

// The cells do not depend on the axis, so the collected hits stay and are projected on the new
// axis at the next request.
void TFullHist::SetAxis(THistAxis aAxis)
{
    if (aAxis == FHistAxis) return;
    FHistAxis = aAxis;
    FAxisHistValid[hpFull] = FAxisHistValid[hpWind] = false;
    FParamsValid[hpFull] = FParamsValid[hpWind] = false;
}

void TFullHist::SetWeightOfExponential(int AWeight)
{
    if (AWeight < 0) AWeight = 0;
    if (AWeight == FWeight) return;
    FWeight = AWeight;
    // Forces a refill, which starts the weights from the plain counts, or brings the plain counts
    // back when the weight becomes 0. The full part is never weighted.
    FAxisHistValid[hpWind] = false;
    FParamsValid[hpWind] = false;
}

// Finds the cell of a point, or returns false when it has none. The caller must have made sure
// that FTimeByHistPoint is not zero.
inline bool TFullHist::CellOf(int SignalX, double Value, int& x, int& y) const
{
    if (!ToCell((SignalX * FHistSrcTime_Pnt + FHistSourceTime0 - FHistTime0) / FTimeByHistPoint, x)) return false;
    const double yv = (Value - FMidY_Value) * FK_Volt + F_Y_MidSignal;
    // With FWithOverflow a point above or below the screen counts in the edge row, infinite values
    // included. This holds for rows only; a column off the screen still drops the point.
    if (FWithOverflow && !std::isnan(yv)) {
        if (yv < 1) y = 1;
        else if (yv >= 1024) y = 1023;
        else y = NearestInt(yv);
        // A row such as 1023.6 is below 1024 but rounds up to it.
        if (y > 1023) y = 1023;
    } else if (!ToCell(yv, y)) {
        return false;
    }
    return !(x < 0 || x > 4000 || y < 1 || y > 1023);
}

inline void TFullHist::AddHit(int x, int y, uint32_t N)
{
    FNHits[hpFull] += N;
    uint32_t& cell = FHistArray[CellIndex(x, y)];
    cell += N;
    // Equal to N after the addition means the cell was empty before, so its block of 8 by 8 cells
    // may need its mark. Scans skip unmarked blocks.
    if (cell == N) FMasterArray[size_t(x / 8) * kBlockRows + size_t(y / 8)] = 1;
    const int bin = IsVertical() ? y : x;
    FAxisHist[hpFull][bin] += N;
    if (InWindow(x, y)) {
        FNHits[hpWind] += N;
        // Under a weight the hit goes to the fractional weights alone; ApplyExponentialWeighting
        // turns them into bins later.
        if (FWeight > 0) FExpHist[size_t(bin)] += N;
        else FAxisHist[hpWind][bin] += N;
        FParamsValid[hpWind] = false;
    }
    FParamsValid[hpFull] = false;
}

void TFullHist::AddValue(int SignalX, uint32_t N, double Value)
{
    MakeValid();
    if (IsAbsentPoint(Value) || N == 0 || FTimeByHistPoint == 0) return;
    int x, y;
    if (CellOf(SignalX, Value, x, y)) AddHit(x, y, N);
}

// Adds one waveform, or the content of the database, in stages: scales, cell of each point, place
// of each cell, hits. The result must be the same as calling AddValue for each point with N = 1.
void TFullHist::AddNewSignal(int source)
{
    // The database passes 0 waveforms here and then hands its content over itself, once the scales
    // are set.
    if (source == kLastSignalDB) {
        TDataBaseObj& db = GetDataBaseObj();
        BeginAddingNewSignalOrStartNewHistogram(0, db.SmartVertPosition(), db.VoltByDivZoom(), db.SmartVertOffset(),
                                                db.Time_LeftScreen_Main(), db.ArgNaTchkMain(),
                                                db.FactFirstPointTime(), db.KolPointsByDivAbs());
        db.CopyMeIntoHist(*this);
        return;
    }
    KASSERT(source >= 0 && source <= kLastYtSignal, QStringLiteral("TFullHist.AddNewSignal: bad source"));
    const TSignalObj& s = SignalObj(source);
    // Without a time per point there is no scale; the histogram stays as it was and is not
    // restarted.
    if (s.ArgNaTchkMain() <= 1e-30) return;
    BeginAddingNewSignalOrStartNewHistogram(1, s.SmartVertPosition(), s.VoltByDivZoom(), s.SmartVertOffset(),
                                            s.Time_LeftScreen_Main(), s.ArgNaTchkMain(), s.FactFirstPointTime(),
                                            s.KolPointsByDivAbs());
    // Limited to the samples the buffer holds after the start of the current segment, because the
    // plain path reads them through a bare pointer.
    const int n = std::min<int>(s.KolPointsAbs(), int(s.FReVAW.size()) - s.CurrSegmentFirstIndex());
    // Plain samples can be read straight from the buffer; otherwise each one is converted by
    // GetReAbs.
    const bool plain = s.TDRTDT_SuppressionVerticalScale() || s.TDRTDT_Vert_Scale() == tvsVAW;
    const double* p = s.Ptr() + s.CurrSegmentFirstIndex();
    // One point after the other as AddValue takes them; nothing in between
    // makes the bins invalid again. The cells of all points come first, so
    // that the hits that follow need not wait for their arithmetic.
    MakeValid();
    if (FTimeByHistPoint == 0 || n <= 0) return;
    // Static to keep its memory from one waveform to the next. It is shared by all histograms, so
    // waveforms must be added by one thread at a time.
    static std::vector<uint32_t> cells;  // x in the high half, y in the low; kNoCell for none
    cells.resize(size_t(n));
    uint32_t* cell = cells.data();
    if (plain && !FWithOverflow) {
        // The same arithmetic as CellOf. The column of a point depends only
        // on its index and the time scales: the columns (a division each)
        // are found once for the scales and the point count and kept while
        // they stay; the rows are a plain loop the compiler takes several
        // points at a time.
        const double P = FHistSrcTime_Pnt, T0 = FHistSourceTime0, H0 = FHistTime0, Q = FTimeByHistPoint;
        const double mid = FMidY_Value, kVolt = FK_Volt, yMid = F_Y_MidSignal;
        constexpr double kMagic = 6755399441055744.0;  // adding it rounds to an integer
        // Written as a negated equality so that a NaN among the scales counts as a change and the
        // columns are found again.
        if (FColumnsN != n || !(FColumnsKey[0] == P && FColumnsKey[1] == T0 && FColumnsKey[2] == H0 && FColumnsKey[3] == Q)) {
            FColumns.resize(size_t(n));
            for (int i = 0; i < n; ++i) {
                const double xv = (i * P + T0 - H0) / Q;
                // Both comparisons are evaluated without a branch, which lets the loop be
                // vectorized. A column off the screen becomes -1 and rules its point out below.
                const int x = ((xv > -1e9) & (xv < 1e9)) ? int((xv + kMagic) - kMagic) : -1;
                FColumns[size_t(i)] = ((x >= 0) & (x <= 4000)) ? x : -1;
            }
            FColumnsN = n;
            FColumnsKey[0] = P, FColumnsKey[1] = T0, FColumnsKey[2] = H0, FColumnsKey[3] = Q;
        }
        const int32_t* column = FColumns.data();
        int i = 0;
        i = kCells.Form()(p, column, n, mid, kVolt, yMid, cell);
        // Continues where the vector form stopped, or does every point when that returned 0.
        for (; i < n; ++i) {
            const double v = p[i];
            const double yv = (v - mid) * kVolt + yMid;
            const bool on = (v >= -1e37) & (yv > -1e9) & (yv < 1e9);
            // A point that is off gets row 0, which the range test below rejects, so no separate
            // branch is needed.
            const int y = int(on ? (yv + kMagic) - kMagic : 0.0);
            const int x = column[i];
            cell[i] = ((x >= 0) & (y >= 1) & (y <= 1023)) ? (uint32_t(x) << 16 | uint32_t(y)) : kNoCell;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const double v = plain ? p[i] : s.GetReAbs(i);
            int x, y;
            // Values below -1e37 are dropped before CellOf, which under FWithOverflow would count
            // them in the lowest row. NaN is let through and rejected there.
            cell[i] = v >= -1e37 || std::isnan(v) ? (CellOf(i, v, x, y) ? uint32_t(x) << 16 | uint32_t(y) : kNoCell) : kNoCell;
        }
    }
    // The hits as AddHit counts them, with what stays the same over the
    // waveform (window, axis, counts) held aside rather than read and written
    // back through the object at every hit.
    uint32_t* const hist = FHistArray.data();
    uint8_t* const master = FMasterArray.data();
    uint32_t* const axisFull = FAxisHist[hpFull];
    uint32_t* const axisWind = FAxisHist[hpWind];
    // Null means no weighting, and hits in the window go straight to its bins.
    double* const weighted = FWeight > 0 ? FExpHist.data() : nullptr;
    const bool vertical = IsVertical();
    const int wl = FWindLft[hpWind], wr = FWindRght[hpWind], wb = FWindBot2[hpWind], wt = FWindTop2[hpWind];
    uint64_t full = 0, wind = 0;
    // Where each cell lies in the array, in a loop of its own the compiler
    // takes several points at a time; the hits then only look it up.
    static std::vector<uint32_t> places;
    places.resize(size_t(n));
    uint32_t* const at = places.data();
    for (int k = 0; k < n; ++k) {
        const uint32_t c = cell[k], x = c >> 16, y = c & 0xFFFF;
        // A point without a cell gets place 0, a valid address for the prefetch. The counting loop
        // skips it by its cell.
        at[k] = c == kNoCell ? 0 : uint32_t(CellIndex(int(x), int(y)));
    }
    // The cells of a waveform are spread over the array: the cell a few hits
    // ahead is fetched while this one is counted.
    constexpr int kAhead = 64;
    for (int k = 0; k < n; ++k) {
        if (k + kAhead < n) __builtin_prefetch(hist + at[k + kAhead], 1);
        if (cell[k] == kNoCell) continue;
        const int x = int(cell[k] >> 16), y = int(cell[k] & 0xFFFF);
        // The value before the increment tells a first hit, which marks the block.
        if (hist[at[k]]++ == 0) master[size_t(x / 8) * kBlockRows + size_t(y / 8)] = 1;
        const int bin = vertical ? y : x;
        ++axisFull[bin];
        ++full;
        if (x >= wl && x <= wr && y >= wb && y <= wt) {
            ++wind;
            if (weighted) weighted[bin] += 1;
            else ++axisWind[bin];
        }
    }
    FNHits[hpFull] += full;
    FNHits[hpWind] += wind;
    // A waveform that hit nothing leaves the parameters valid.
    if (full) FParamsValid[hpFull] = false;
    if (wind) FParamsValid[hpWind] = false;
}

// Recounts the bins from the cells. When the full bins are needed or outdated, one scan of the
// whole screen serves both parts; otherwise only the window rectangle is scanned.
void TFullHist::FillAxisHist(THistKind part)
{
    const bool full = part == hpFull || !FAxisHistValid[hpFull];
    if (full) {
        std::memset(FAxisHist[hpFull], 0, sizeof(FAxisHist[hpFull]));
        FNHits[hpFull] = 0;
    }
    std::memset(FAxisHist[hpWind], 0, sizeof(FAxisHist[hpWind]));
    FNHits[hpWind] = 0;
    // The weighted copy is taken whole from the window's counts below, and
    // read only while a weight is set.
    const int xl = full ? 0 : FWindLft[hpWind];
    const int xr = full ? 4000 : FWindRght[hpWind];
    const int yb = full ? 1 : FWindBot2[hpWind];
    const int yt = full ? 1023 : FWindTop2[hpWind];
    const bool vertical = IsVertical();
    for (int bx = xl / 8; bx <= xr / 8; ++bx) {
        for (int by = yb / 8; by <= yt / 8; ++by) {
            if (!BlockSet(bx, by)) continue;
            // Cuts the block to the scanned range: columns 10 to 20 touch blocks 1 and 2, scanned
            // as 10..15 and 16..20.
            const int x0 = std::max(xl, bx * 8), x1 = std::min(xr, bx * 8 + 7);
            const int y0 = std::max(yb, by * 8), y1 = std::min(yt, by * 8 + 7);
            for (int x = x0; x <= x1; ++x) {
                for (int y = y0; y <= y1; ++y) {
                    const uint32_t h = Cell(x, y);
                    if (h == 0) continue;
                    const int bin = vertical ? y : x;
                    if (full) {
                        FAxisHist[hpFull][bin] += h;
                        FNHits[hpFull] += h;
                    }
                    if (InWindow(x, y)) {
                        FAxisHist[hpWind][bin] += h;
                        FNHits[hpWind] += h;
                    }
                }
            }
        }
    }
    // The cells do not know the age of their hits, so after a refill they all start with full
    // weight.
    if (FWeight > 0)
        for (int i = 0; i < kHistColumns; ++i) FExpHist[size_t(i)] = FAxisHist[hpWind][i];
    if (full) {
        FAxisHistValid[hpFull] = true;
        FParamsValid[hpFull] = false;
    }
    FAxisHistValid[hpWind] = true;
    FParamsValid[hpWind] = false;
}

// Scales the weights down so that the highest one equals FWeight. Older hits have been through
// more scalings than new ones and so fade out.
void TFullHist::ApplyExponentialWeighting()
{
    const int n = IsVertical() ? 1024 : 4000;
    double M = 0;
    for (int i = 0; i < n; ++i) M = std::max(M, FExpHist[size_t(i)]);
    if (double(FWeight) < M) {
        // With weight 100 and a highest bin of 125 the factor is 0.8, and a bin of 50 becomes 40.
        const double f = FWeight / M;
        for (int i = 0; i < n; ++i) FExpHist[size_t(i)] *= f;
    }
    // Adding 0.49 rounds almost any fraction up: 2.3 shows as 3 and 0.1 as 1, while an empty bin
    // stays 0. A fading bin thus remains visible until very little is left of it.
    for (int i = 0; i < n; ++i) FAxisHist[hpWind][i] = uint32_t(NearestInt(FExpHist[size_t(i)] + 0.49));
}

void TFullHist::CountParams(THistKind part)
{
    // Must come first, because the base method reads the integer bins written here. Weights fade
    // once per count of the window's parameters, not once per waveform.
    if (FWeight > 0 && part == hpWind) ApplyExponentialWeighting();
    TAxisHist::CountParams(part);
}

// Finds where along the other axis a bin has its first hit: the leftmost column for a row, the
// lowest row for a column. Returns -1 when there is none or the bin is out of range, as the
// minimum of an empty part is.
int TFullHist::PositionOfExtreme(uint32_t bin, THistKind AKind)
{
    const THistRect r = WindowRect(AKind);
    if (IsVertical()) {
        if (bin >= 1 && bin <= 1023)
            for (int x = r.Left; x <= r.Right; ++x)
                if (Cell(x, int(bin)) != 0) return x;
    } else if (bin <= 4000) {
        for (int y = r.Bottom; y <= r.Top; ++y)
            if (Cell(int(bin), y) != 0) return y;
    }
    return -1;
}

int TFullHist::GetPozitionOfMaxInQuantums(THistKind AKind)
{
    const int p = PositionOfExtreme(GetMaxOfArg_Quantums(AKind), AKind);
    if (p < 0) KASSERT_FAIL(QStringLiteral("Pozition Of Max not Found"));
    return p;
}

int TFullHist::GetPozitionOfMinInQuantums(THistKind AKind)
{
    const int p = PositionOfExtreme(GetMinOfArg_Quantums(AKind), AKind);
    if (p < 0) KASSERT_FAIL(QStringLiteral("Pozition Of Min not Found"));
    return p;
}

// Counts the rows of any rectangle straight from the cells, independent of axis and window. A
// negative result names the refused argument and leaves H as it was; 0 means a valid rectangle
// without hits.
int64_t TFullHist::Get_Vert_Hist(int xb, int xe, int yb, int ye, int count, std::vector<uint32_t>& H) const
{
    if (xe < xb || xe > 4000 || xb < 0) return -2;
    if (ye < yb || ye > 1023 || yb < 0) return -3;
    if (count < 1023) return -1;
    H.assign(size_t(count) + 1, 0u);
    int64_t total = 0;
    for (int y = yb; y <= ye; ++y) {
        uint64_t s = 0;
        for (int x = xb; x <= xe; ++x) s += Cell(x, y);
        // A row too full for 32 bits is held at the largest value, while the total still gets the
        // whole sum.
        H[size_t(y)] = uint32_t(std::min<uint64_t>(s, UINT32_MAX));
        total += int64_t(s);
    }
    return total;
}

bool TFullHist::Get_Vert_Hist_Condenced(int xb, int xe, int k, int count, std::vector<uint32_t>& H) const
{
    if (xe < xb || xe > 4000 || xb < 0 || k < 1) return false;
    // Rounded up so that a last, incomplete group has its own bin: 10 rows in groups of 4 need 3.
    const int groups = (kHistRows + k - 1) / k;
    if (count < groups) return false;
    H.assign(size_t(count), 0u);
    for (int y = 0; y < kHistRows; ++y) {
        uint64_t s = 0;
        for (int x = xb; x <= xe; ++x) s += Cell(x, y);
        H[size_t(y / k)] += uint32_t(std::min<uint64_t>(s, UINT32_MAX));
    }
    return true;
}

// ---- T_XY_Hist ---------------------------------------------------------------------

uint64_t T_XY_Hist::CountMiddleRectValue_Quants(const THistRect& Region, double& MidX, double& MidY)
{
    const int left = std::clamp(std::min(Region.Left, Region.Right), 0, 4000);
    const int right = std::max(left, std::clamp(std::max(Region.Left, Region.Right), 0, 4000));
    const int bottom = std::clamp(std::min(Region.Top, Region.Bottom), 1, 1023);
    const int top = std::clamp(std::max(Region.Top, Region.Bottom), bottom, 1023);
    FStatX.NewStat();
    FStatY.NewStat();
    uint64_t hits = 0;
    for (int x = left; x <= right; ++x) {
        FStatTemp.NewStat();
        for (int y = bottom; y <= top; ++y) {
            if (!BlockSet(x / 8, y / 8)) {
                // Jumps to the last row of the empty block, and the loop's increment enters the
                // next one: from row 17 to 23, then 24.
                y = (y / 8) * 8 + 7;
                continue;
            }
            const uint32_t h = Cell(x, y);
            if (h) FStatTemp.AddItem(y, h);
        }
        const int64_t n = FStatTemp.n();
        if (n <= 0) continue;
        hits += uint64_t(n);
        FStatX.AddItem(x, uint32_t(n));
        // The mean row of each column is weighted with the column's hits, which gives the mean
        // over all hits of the region.
        FStatY.AddItem(FStatTemp.M(), uint32_t(n));
    }
    if (hits > 0) {
        MidX = FStatX.M();
        MidY = FStatY.M();
    } else {
        // Without hits the region's middle column and row -1 are given; callers have to test the
        // returned count.
        MidX = (left + right) / 2.0;
        MidY = -1;
    }
    return hits;
}

uint64_t T_XY_Hist::CountMiddleRectValue_Abs(const THistRect& Region, double& AbsX, double& AbsY)
{
    double mx, my;
    const uint64_t hits = CountMiddleRectValue_Quants(Region, mx, my);
    if (hits == 0) {
        AbsX = AbsY = kAbsentPoint;
        return 0;
    }
    // Both axes are converted here directly, because GetAbsoluteValueOfPoint converts only along
    // the axis of the histogram.
    AbsX = FTimeByHistPoint * mx + FHistTime0;
    AbsY = (my - F_Y_MidSignal) / FK_Volt + FMidY_Value;
    return hits;
}
