#include "measurements/MeasAlgorithms.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "measurements/Histograms.h"
#include "measurements/MeasLevels.h"
#include "measurements/MeasParamTable.h"
#include "measurements/MeasSpectrum.h"
#include "measurements/MeasSettings.h"
#include "platform/VectorUnit.h"
#include "platform/Errors.h"
#include "framework/EnglishStrings.h"
#include "framework/LanguageStrings.h"
#include "waveforms/Operations.h"
#include "waveforms/SignalObj.h"

namespace {

constexpr double kUndef = kAbsentPoint;

// Jitter accumulation: per source a horizontal hit histogram over many
// acquisitions and the window around the measured edge of each polarity (in
// horizontal quanta; it only grows until restarted).
struct TJitter {
    std::unique_ptr<TFullHist> Hist[kMeasSourceCount];
    bool Restart[kMeasSourceCount] = {};
    int WinStart[kMeasSourceCount][2];
    int WinEnd[kMeasSourceCount][2];
    int Spread = 0;
    TJitter() { ResetWindows(); }
    void ResetWindows()
    {
        for (int c = 0; c < kMeasSourceCount; ++c)
            for (int p = 0; p < 2; ++p) WinStart[c][p] = 4000, WinEnd[c][p] = 0;
    }
};
TJitter& JitterWindows()
{
    static TJitter j;
    return j;
}

bool Defined(double v) { return v > kUndef; }

int GateLeft(int Ch) { return DefineParams().GetCountedMargins(Ch, mmlrLeft); }
int GateRight(int Ch) { return DefineParams().GetCountedMargins(Ch, mmlrRight); }

double AuxTime(int Ch, double ps) { return SignalObj(Ch).GetAuxTimeOf_PointOfSignal(ps); }
double Interval(int Ch) { return SignalObj(Ch).ArgNaTchkAux(); }
int RowOfVolt(int Ch, double v) { return NearestIntClamped(SignalObj(Ch).Get_Y_MarkerOfVoltZoom(v)); }
int ColumnOfTime(int Ch, double ps) { return NearestIntClamped(SignalObj(Ch).GetX_Quantum_for_PointOfSignal(ps)); }

TAnnLabelParam* LabelOf(TAnnsAray* anns, int n) { return anns ? &anns->Label(n) : nullptr; }

void Place(TAnnsAray* anns, int n, int vq, int hq)
{
    if (anns) anns->SetAnnLabelYX(n, vq, hq);
}
void Copy(TAnnsAray* anns, int to, int from)
{
    if (anns) anns->CopyAnnLabelPos(to, from);
}
void Single(TAnnsAray* anns, int from, int to, bool single)
{
    if (!anns) return;
    for (int n = from; n <= to; ++n) anns->SetAnnLabelSinglePeriod(n, single);
}
// Only the position: text, layer and source stay those of the annotation.
void CopyPos(TAnnsAray* anns, int n, const TAnnLabelParam& from)
{
    if (!anns) return;
    TAnnLabelParam& l = anns->Label(n);
    l.QuantX = from.QuantX;
    l.QuantY = from.QuantY;
    l.QuantX2 = from.QuantX2;
}
// Crossings of two sources can lie close together, or in either order: the
// caption of each labelled crossing stands on the side away from the nearest
// other crossing of the parameter, so that no caption covers another. Of two
// crossings at one place the later label counts as the right one. The
// crossings of a delay in its usual order keep "L Cross" left of the first and
// "R Cross" right of the second.
void CaptionsAwayFromNeighbours(TAnnsAray* anns, std::initializer_list<int> labels)
{
    if (!anns) return;
    for (const int n : labels) {
        const int x = anns->GetAnnLabelX(n);
        int nearest = std::numeric_limits<int>::max();
        bool neighbourRight = true;
        for (const int m : labels) {
            if (m == n) continue;
            const int d = anns->GetAnnLabelX(m) - x;
            if (std::abs(d) >= nearest) continue;
            nearest = std::abs(d);
            neighbourRight = d > 0 || (d == 0 && m > n);
        }
        anns->Label(n).View = neighbourRight ? avLeft : avRight;
    }
}
void Text(TAnnsAray* anns, int n, const QString& text)
{
    if (anns) anns->SetAnnLabelText(n, text);
}
QString CrossText(int count)
{
    // Periods and widths label their crossings at every measurement.
    static TKeptText cross("an_R_Cross");
    if (count <= 1) return cross.Get();
    return cross.Get() + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

// One crossing of a threshold inside the gate from pos.
struct TEdge {
    double ps = -1;
    int ly = 0;
    int ch = 0;
};
TEdge Edge(int Ch, int& pos, bool rising, int level = prgMiddle)
{
    TEdge e;
    e.ch = Ch;
    e.ps = rising ? FindRisingCrossing(Ch, pos, level, e.ly, false) : FindFallingCrossing(Ch, pos, level, e.ly, false);
    return e;
}
// The same with the searches of a measurement that asks for many.
TEdge Edge(TCrossingSearches& searches, int Ch, int& pos, bool rising, int level = prgMiddle)
{
    TEdge e;
    e.ch = Ch;
    e.ps = searches.Find(rising, pos, level, e.ly);
    return e;
}
// The crossings of two levels of one search from pos, as Edge finds each;
// pos advances as the second one's search does.
void EdgesOfTwoLevels(TCrossingSearches& searches, int Ch, int& pos, bool rising, int levelA, int levelB, TEdge& a,
                      TEdge& b)
{
    const int levels[2] = {levelA, levelB};
    double ps[2];
    int ly[2] = {a.ly, b.ly};
    searches.FindTwo(rising, pos, levels, ps, ly);
    a.ch = b.ch = Ch;
    a.ps = ps[0], a.ly = ly[0];
    b.ps = ps[1], b.ly = ly[1];
}
// A label on the crossing: its horizontal quantum (0 without a crossing
// above 0) is found only for the edges that are placed, and the loops over
// the edges place the last of them once they are done.
void PlaceEdge(TAnnsAray* anns, int n, const TEdge& e)
{
    if (anns) anns->SetAnnLabelYX(n, e.ly, e.ps > 0 ? ColumnOfTime(e.ch, e.ps) : 0);
}

// ---- level sums over the gate and the cycle window ----
struct TSums {
    double w = 0, s = 0, s2 = 0;
    void Add(double v, double weight)
    {
        w += weight;
        s += weight * v;
        s2 += weight * v * v;
    }
};

// What the level parameters of a source share: the sums over its gate and
// its cycle window and the extremes of its gate, each computed once for the
// points of one generation and the same gate or window (every level
// parameter of a source reads the same ones).
struct TLevelScan {
    uint64_t Gen = 0;
    int First = 0, Last = -1;
    bool SumsKnown = false, AcKnown = false, ExtremeKnown[2] = {false, false};
    TSums Sums, Ac;
    double AcMean = 0;
    double Extreme[2] = {0, 0};
    int ExtremePoint[2] = {-1, -1};
    // The cycle window's sums, plain and around a mean.
    bool CycleKnown[2] = {false, false};
    int CycleStart[2] = {0, 0};
    double CycleEnd[2] = {0, 0}, CycleMean[2] = {0, 0};
    TSums Cycle[2];
};
TLevelScan gLevelScan[kMeasSourceCount];

// The scan of Ch for its current points and gate; pts and the gate's first
// and last point (limited to the record) come with it.
TLevelScan& LevelScan(int Ch, const double*& pts, int& first, int& last)
{
    uint64_t gen;
    int n;
    pts = MeasPoints(Ch, n, gen);
    first = GateLeft(Ch);
    last = GateRight(Ch);
    if (first < 0) first = 0;
    if (last > n - 1) last = n - 1;
    TLevelScan& scan = gLevelScan[Ch];
    if (scan.Gen != gen || scan.First != first || scan.Last != last) {
        scan = TLevelScan();
        scan.Gen = gen;
        scan.First = first;
        scan.Last = last;
    }
    return scan;
}

#if defined(KESTRA_X86_SIMD)
// The eight partial sums of WholePointSums over whole groups of eight points
// from i, one lane each, with the plain loop's arithmetic (a product, then a
// sum); the present points are counted into w. Returns the first point left.
KESTRA_TARGET_AVX512 int LaneSumsAvx512(const double* pts, int i, int last, double mean, double* sum, double* sum2,
                                        int& w)
{
    const __m512d absent = _mm512_set1_pd(kAbsentPoint), m = _mm512_set1_pd(mean);
    __m512d s = _mm512_loadu_pd(sum), s2 = _mm512_loadu_pd(sum2);
    int count = 0;
    for (; i + 7 <= last; i += 8) {
        const __m512d v = _mm512_loadu_pd(pts + i);
        // What is not a number is present, as in the plain loop.
        const __mmask8 present = _mm512_cmp_pd_mask(v, absent, _CMP_NEQ_UQ);
        const __m512d x = _mm512_maskz_sub_pd(present, v, m);
        s = _mm512_add_pd(s, x);
        s2 = _mm512_add_pd(s2, _mm512_mul_pd(x, x));
        count += __builtin_popcount(unsigned(present));
    }
    _mm512_storeu_pd(sum, s);
    _mm512_storeu_pd(sum2, s2);
    w += count;
    return i;
}
#endif

// Without the instructions the plain loop of WholePointSums takes every point.
int LaneSumsPlain(const double*, int i, int, double, double*, double*, int&) { return i; }

constexpr platform::TVectorForms<int (*)(const double*, int, int, double, double*, double*, int&)> kLaneSums =
    KESTRA_VECTOR_FORMS(LaneSumsPlain, LaneSumsPlain, LaneSumsAvx512);


// The sums of the present points from first to last, each weighing 1 (taken
// around mean when asked). Eight partial sums, each over every eighth point,
// are added pairwise at the end: one running sum would make every point wait
// for the one before, and pairs of partial sums lose less to rounding than
// one long sum does. An absent point adds nothing (a present zero adds
// nothing either); the points are counted as an integer.
TSums WholePointSums(const double* pts, int first, int last, double mean, bool around)
{
    constexpr int kLanes = 8;
    double sum[kLanes] = {}, sum2[kLanes] = {};
    int w = 0;
    int i = first;
    // (A point minus a mean of 0 is the point itself.)
    const double m = around ? mean : 0.0;
    i = kLaneSums.Form()(pts, i, last, m, sum, sum2, w);
    // Point i goes to lane (i - first) mod 8, as in the wide loop.
    for (; i <= last; ++i) {
        const double v = pts[i];
        const bool present = !IsAbsentPoint(v);
        const double x = present ? v - m : 0.0;
        const int k = (i - first) % kLanes;
        w += present;
        sum[k] += x;
        sum2[k] += x * x;
    }
    const auto pairwise = [](const double* p) { return ((p[0] + p[1]) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7])); };
    TSums t;
    t.w = w;
    t.s = pairwise(sum);
    t.s2 = pairwise(sum2);
    return t;
}

TSums GateSums(int Ch, double mean = 0, bool around = false)
{
    const double* pts;
    int first, last;
    TLevelScan& scan = LevelScan(Ch, pts, first, last);
    if (!around && scan.SumsKnown) return scan.Sums;
    if (around && scan.AcKnown && scan.AcMean == mean) return scan.Ac;
    const TSums t = WholePointSums(pts, first, last, mean, around);
    if (around) {
        scan.Ac = t;
        scan.AcMean = mean;
        scan.AcKnown = true;
    } else {
        scan.Sums = t;
        scan.SumsKnown = true;
    }
    return t;
}

TSums CycleSums(int Ch, int start, double end, double mean = 0, bool around = false)
{
    const double* pts;
    int first, last;
    TLevelScan& scan = LevelScan(Ch, pts, first, last);
    const int k = around ? 1 : 0;
    if (scan.CycleKnown[k] && scan.CycleStart[k] == start && scan.CycleEnd[k] == end &&
        (!around || scan.CycleMean[k] == mean))
        return scan.Cycle[k];
    const int n = MeasPointCount(Ch);
    const int te = int(std::trunc(end));
    const int from = start < 0 ? 0 : start;
    // Every point before the window's end weighs 1 (a product by 1 changes
    // nothing), the point at its end the fraction left.
    const int whole = std::min(te - 1, n - 1);
    TSums t = WholePointSums(pts, from, whole, mean, around);
    if (te >= from && te < n) {
        const double weight = end - te;
        const double v = pts[te];
        if (!IsAbsentPoint(v) && weight > 0) t.Add(around ? v - mean : v, weight);
    }
    scan.CycleKnown[k] = true;
    scan.CycleStart[k] = start;
    scan.CycleEnd[k] = end;
    scan.CycleMean[k] = mean;
    scan.Cycle[k] = t;
    return t;
}

// ---- time parameters ----

double PulseWidth(int Ch, bool positive, TAnnsAray* anns)
{
    if (TAnnLabelParam* l = LabelOf(anns, 1)) l->QuantX = -1000000;
    int pos = GateLeft(Ch);
    int count = 0;
    double sum = 0;
    bool firstB = true;
    TEdge lastC;
    for (;;) {
        const TEdge b = Edge(Ch, pos, positive);
        const TEdge c = Edge(Ch, pos, !positive);
        if (c.ps >= 0) lastC = c;
        if (firstB && b.ps >= 0) PlaceEdge(anns, 1, b), firstB = false;
        if (c.ps <= 0 || b.ps <= 0) break;
        ++count;
        sum += c.ps - b.ps;
    }
    if (lastC.ps >= 0) PlaceEdge(anns, 2, lastC);
    Single(anns, 1, 4, count == 1);
    Text(anns, 2, CrossText(count));
    if (count == 0) return kUndef;
    return Interval(Ch) * sum / count;
}

double RiseFall(int Ch, bool rise, TAnnsAray* anns)
{
    int pos = GateLeft(Ch);
    int count = 0;
    double sum = 0;
    bool first = true;
    const int lb = rise ? prgLower : prgUpper;
    const int lc = rise ? prgUpper : prgLower;
    TCrossingSearches searches(Ch, false);
    TEdge lastC;
    for (;;) {
        TEdge b, c;
        EdgesOfTwoLevels(searches, Ch, pos, rise, lb, lc, b, c);
        if (c.ps <= 0) break;
        if (first) {
            PlaceEdge(anns, 1, b);
            first = false;
        }
        lastC = c;
        ++count;
        sum += c.ps - b.ps;
    }
    if (count > 0) PlaceEdge(anns, 2, lastC);
    Single(anns, 1, 4, count == 1);
    Text(anns, 1, ThresholdLabelText(TPorog(lb)));
    Text(anns, 2, ThresholdLabelText(TPorog(lc)) +
                      (count > 1 ? QStringLiteral(" (") + QString::number(count) + QLatin1Char(')') : QString()));
    if (count == 0) return kUndef;
    return Interval(Ch) * sum / count;
}

double BurstSpan(int Ch, TAnnsAray* anns)
{
    TAnnsAray tmp;
    const double c = EdgeTime(Ch, true, true, &tmp);
    const TAnnLabelParam lc = tmp[0];
    const double d = EdgeTime(Ch, false, true, &tmp);
    const TAnnLabelParam ld = tmp[0];
    if (!Defined(c) || !Defined(d)) return kUndef;
    const double end = c > d ? c : d;
    const TAnnLabelParam lend = c > d ? lc : ld;
    const double e = EdgeTime(Ch, true, false, &tmp);
    const TAnnLabelParam le = tmp[0];
    const double f = EdgeTime(Ch, false, false, &tmp);
    const TAnnLabelParam lf = tmp[0];
    double start = f;
    TAnnLabelParam lstart = lf;
    if (!Defined(f) || !(f < e)) start = e, lstart = le;
    if (!Defined(start)) return kUndef;
    if (anns) {
        CopyPos(anns, 1, lstart);
        CopyPos(anns, 2, lend);
    }
    return end - start;
}

double TimeOfExtreme(int Ch, bool max, TAnnsAray* anns)
{
    int point;
    const double v = ExtremeInGate(Ch, max, point);
    if (!Defined(v)) return kUndef;
    Place(anns, 1, RowOfVolt(Ch, v), ColumnOfTime(Ch, point));
    return AuxTime(Ch, point);
}

double GateTop(int Ch) { return DefineParams().GetCountedBaseTopBetweenMargs(Ch, mtbTop); }
double GateBase(int Ch) { return DefineParams().GetCountedBaseTopBetweenMargs(Ch, mtbBase); }

double Jitter(int Ch, bool rising, bool rms, TAnnsAray* anns)
{
    TJitter& j = JitterWindows();
    if (j.Restart[Ch]) {
        j.Spread = 0;
        if (!j.Hist[Ch]) j.Hist[Ch] = std::make_unique<TFullHist>();
        j.Hist[Ch]->SetAxis(haHoriz);
        j.Hist[Ch]->AddNewSignal(Ch);
        j.Restart[Ch] = false;
    }
    TFullHist* h = j.Hist[Ch].get();
    if (!h || h->GetN_Wfms() < 50) return kUndef;
    TAnnsAray edge;
    const double t = EdgeTime(Ch, rising, false, &edge);
    if (!Defined(t)) return kUndef;
    const TSignalObj& s = SignalObj(Ch);
    const int x = NearestIntClamped(s.Get_X_QuantumOf_AuxTime(t));
    const int yEdge = edge.Label(1).QuantY;
    const int y = std::clamp(yEdge, 5, 1019);
    const int n = MeasPointCount(Ch);
    if (n <= 0 || Interval(Ch) <= 0) return kUndef;
    const double transition = RiseFall(Ch, rising, nullptr);
    int u = Defined(transition) ? NearestIntClamped(transition / Interval(Ch) / n * 4000) : 0;
    if (u < j.Spread) u = j.Spread;
    const int leftQ = NearestIntClamped(double(GateLeft(Ch)) / n * 4000);
    const int rightQ = NearestIntClamped(double(GateRight(Ch)) / n * 4000);
    const int p = rising ? 0 : 1;
    j.WinStart[Ch][p] = std::min(j.WinStart[Ch][p], std::max(x - u, leftQ));
    j.WinEnd[Ch][p] = std::max(j.WinEnd[Ch][p], std::min(x + u, rightQ));
    h->SetWindowHistogram(THistRect{j.WinStart[Ch][p], y + 4, j.WinEnd[Ch][p], y - 4});
    if (h->GetN_Hits(hpWind) <= 9) return kUndef;
    const int lo = int(h->GetMinOfArg_Quantums(hpWind));
    const int hi = int(h->GetMaxOfArg_Quantums(hpWind));
    j.Spread = hi - lo;
    double value, left, right;
    if (rms) {
        value = h->GetDispers_Abs(hpWind);
        const double mean = h->GetExpectat_Quantums(hpWind), sd = h->GetDispers_Quantums(hpWind);
        left = mean - sd / 2;
        right = mean + sd / 2;
    } else {
        value = h->GetAmplitudeOfArg_Abs(hpWind);
        left = lo;
        right = hi;
    }
    if (anns) {
        static TKeptText rmsText("RMS"), peakText("an_p_p"), leftText("an_L"), rightText("an_R");
        const QString& kind = rms ? rmsText.Get() : peakText.Get();
        anns->SetAnnLabelX(1, left);
        anns->SetAnnLabelX(2, right);
        anns->SetAnnLabelText(1, leftText.Get() + kind);
        anns->SetAnnLabelText(2, rightText.Get() + kind);
        anns->SetAnnLabelSinglePeriod(1, true);
        anns->SetAnnLabelSinglePeriod(2, true);
        anns->Label(1).QuantY = yEdge;
        anns->Label(2).QuantY = yEdge;
    }
    return value;
}

bool SourceUsable(int Ch) { return !IsWholeRecordEmpty(Ch) && !IsGateEmpty(Ch); }

// A two-source parameter is measured only when its second source is a
// source, holds what the first one holds (a spectrum or not: mixed
// otherwise) and has points in its gate.
bool SecondSourceMeasurable(const TParameterOfMeas& p, bool& mixed)
{
    const int a = p.FIstoch, b = p.FIstoch2;
    if (b < 0 || b >= kMeasSourceCount) return false;
    if (SignalObj(a).Spectrum() != SignalObj(b).Spectrum()) {
        mixed = true;
        return false;
    }
    return SourceUsable(b);
}

} // namespace

double EdgeTime(int Ch, bool rising, bool last, TAnnsAray* anns)
{
    int pos = GateLeft(Ch);
    double found = -1;
    TEdge placed;
    for (;;) {
        const TEdge e = Edge(Ch, pos, rising);
        if (e.ps < 0) break;
        placed = e;
        found = e.ps;
        if (!last) break;
    }
    if (placed.ps >= 0) PlaceEdge(anns, 1, placed);
    if (!(found > 0)) return kUndef;
    return AuxTime(Ch, found);
}

namespace {
// The first present point of the gate with the largest (max) or smallest
// value, the first one winning ties; the value, the absent value without
// one.
double ScanExtreme(const double* pts, int first, int last, bool max, int& point)
{
    point = -1;
    double best = kUndef;
    for (int i = first; i <= last; ++i) {
        const double v = pts[i];
        if (IsAbsentPoint(v)) continue;
        if (point < 0 || (max ? v > best : v < best)) {
            best = v;
            point = i;
        }
    }
    return best;
}

int FirstEqual(const double* pts, int from, int last, double x)
{
    for (int i = from; i <= last; ++i)
        if (pts[i] == x) return i;
    return -1;
}

// Both extremes of the gate in one pass. Without values that are not numbers
// the largest and smallest values are found two at a time and then their
// first points; otherwise (where the first present value decides) point by
// point.
#if defined(KESTRA_X86_SIMD)
// The largest and smallest of points i.. (sixteen at a time, up to last),
// absent points counting as start, and whether one is not a number; the
// first point not done. Each lane keeps its own extremes, so that the points
// do not wait for each other.
KESTRA_TARGET_AVX512 int ExtremesAvx512(const double* pts, int i, int last, double start, double& hi, double& lo,
                                        bool& unordered)
{
    const __m512d absent = _mm512_set1_pd(kAbsentPoint), vStart = _mm512_set1_pd(start);
    __m512d h0 = vStart, h1 = vStart, l0 = vStart, l1 = vStart;
    __mmask8 nan = 0;
    for (; i + 15 <= last; i += 16) {
        __m512d p0 = _mm512_loadu_pd(pts + i), p1 = _mm512_loadu_pd(pts + i + 8);
        p0 = _mm512_mask_mov_pd(p0, _mm512_cmp_pd_mask(p0, absent, _CMP_EQ_OQ), vStart);
        p1 = _mm512_mask_mov_pd(p1, _mm512_cmp_pd_mask(p1, absent, _CMP_EQ_OQ), vStart);
        nan |= __mmask8(_mm512_cmp_pd_mask(p0, p0, _CMP_UNORD_Q) | _mm512_cmp_pd_mask(p1, p1, _CMP_UNORD_Q));
        // (The zero-masked forms: the plain ones start from an undefined register.)
        h0 = _mm512_maskz_max_pd(0xFF, h0, p0);
        h1 = _mm512_maskz_max_pd(0xFF, h1, p1);
        l0 = _mm512_maskz_min_pd(0xFF, l0, p0);
        l1 = _mm512_maskz_min_pd(0xFF, l1, p1);
    }
    double h[8], l[8];
    _mm512_storeu_pd(h, _mm512_maskz_max_pd(0xFF, h0, h1));
    _mm512_storeu_pd(l, _mm512_maskz_min_pd(0xFF, l0, l1));
    hi = *std::max_element(h, h + 8);
    lo = *std::min_element(l, l + 8);
    unordered = nan != 0;
    return i;
}
#endif

// Without the instructions the two-lane loop of GateExtremes takes every point.
int ExtremesPlain(const double*, int i, int, double, double&, double&, bool&) { return i; }

constexpr platform::TVectorForms<int (*)(const double*, int, int, double, double&, double&, bool&)> kExtremes =
    KESTRA_VECTOR_FORMS(ExtremesPlain, ExtremesPlain, ExtremesAvx512);


void GateExtremes(TLevelScan& scan, const double* pts, int first, int last)
{
    scan.ExtremeKnown[0] = scan.ExtremeKnown[1] = true;
    int f = first;
    while (f <= last && IsAbsentPoint(pts[f])) ++f;
    const double start = f <= last ? pts[f] : 0;
    bool unordered = std::isnan(start);
    double hi = start, lo = start;
    int i = f + 1;
    if (!unordered && f <= last) i = kExtremes.Form()(pts, i, last, start, hi, lo, unordered);
#if defined(__SSE2__)
    if (!unordered && f <= last) {
        const __m128d absent = _mm_set1_pd(kAbsentPoint), vStart = _mm_set1_pd(start);
        __m128d vHi = _mm_set1_pd(hi), vLo = _mm_set1_pd(lo), vNan = _mm_setzero_pd();
        for (; i + 1 <= last; i += 2) {
            const __m128d p = _mm_loadu_pd(pts + i);
            const __m128d isAbsent = _mm_cmpeq_pd(p, absent);
            // An absent point counts as the first value, which never wins.
            const __m128d q = _mm_or_pd(_mm_and_pd(isAbsent, vStart), _mm_andnot_pd(isAbsent, p));
            vNan = _mm_or_pd(vNan, _mm_cmpunord_pd(p, p));
            vHi = _mm_max_pd(vHi, q);
            vLo = _mm_min_pd(vLo, q);
        }
        unordered = _mm_movemask_pd(vNan) != 0;
        double h[2], l[2];
        _mm_storeu_pd(h, vHi);
        _mm_storeu_pd(l, vLo);
        hi = std::max(h[0], h[1]);
        lo = std::min(l[0], l[1]);
    }
#endif
    for (; i <= last && !unordered; ++i) {
        const double v = pts[i];
        if (IsAbsentPoint(v)) continue;
        unordered = std::isnan(v);
        if (v > hi) hi = v;
        if (v < lo) lo = v;
    }
    for (int m = 0; m < 2; ++m) {
        int& point = scan.ExtremePoint[m];
        if (unordered || f > last) {
            scan.Extreme[m] = ScanExtreme(pts, first, last, m == 1, point);
        } else {
            point = FirstEqual(pts, f, last, m == 1 ? hi : lo);
            scan.Extreme[m] = pts[point];
        }
    }
}
} // namespace

double ExtremeInGate(int Ch, bool max, int& point)
{
    const double* pts;
    int first, last;
    TLevelScan& scan = LevelScan(Ch, pts, first, last);
    if (!scan.ExtremeKnown[max]) GateExtremes(scan, pts, first, last);
    point = scan.ExtremePoint[max];
    return scan.Extreme[max];
}

bool FindCycleWindow(int Ch, int& start, int& count, double& end, TAnnsAray* anns)
{
    start = 0;
    count = 0;
    end = 0;
    int posR = GateLeft(Ch), posF = GateLeft(Ch);
    const TEdge r = Edge(Ch, posR, true);
    const TEdge f = Edge(Ch, posF, false);
    if (r.ps < 0 || f.ps < 0) return false;
    const bool rising = r.ps < f.ps;
    const TEdge first = rising ? r : f;
    if (first.ps < 1) return false;
    int pos = int(std::trunc(first.ps)) + 1;
    int lastEdge = 0;
    for (;;) {
        const TEdge e = Edge(Ch, pos, rising);
        if (e.ps < 0) break;
        ++count;
        lastEdge = NearestIntClamped(e.ps);
    }
    if (count == 0) return false;
    start = NearestIntClamped(first.ps);
    end = lastEdge + (start - first.ps);
    Single(anns, 1, 2, count == 1);
    PlaceEdge(anns, 1, first);
    if (anns) anns->SetAnnLabelX2(1, ColumnOfTime(Ch, end));
    return true;
}

double MeasurePeriod(int Ch, bool countOnly, bool wantRising, bool dutyMode, bool& firstIsRising, TAnnsAray* anns)
{
    firstIsRising = false;
    int posR = GateLeft(Ch), posF = GateLeft(Ch);
    TCrossingSearches searches(Ch, false);
    const TEdge r = Edge(searches, Ch, posR, true);
    const TEdge f = Edge(searches, Ch, posF, false);
    if (r.ps < 0) return kUndef;
    firstIsRising = r.ps < f.ps;
    PlaceEdge(anns, 1, r);
    double t0 = r.ps;
    int pos = posR;
    if (!firstIsRising) {
        t0 = f.ps;
        PlaceEdge(anns, 1, f);
        pos = posF;
    }
    const bool polarity = firstIsRising;
    const bool match = firstIsRising == wantRising;
    double segStart = t0, segSum = 0, tLast = t0;
    int segCount = 0, n = 0;
    TEdge last2;
    if (dutyMode && match) Copy(anns, 3, 1);
    for (;;) {
        TEdge e;
        if (dutyMode) {
            e = Edge(searches, Ch, pos, !polarity);
            if (e.ps < 0) break;
            if (match) {
                segSum += e.ps - segStart;
                if (++segCount == 1) PlaceEdge(anns, 4, e);
            } else {
                segStart = e.ps;
            }
        }
        const TEdge e2 = Edge(searches, Ch, pos, polarity);
        // (Duty cycles copy the label of this edge as they go.)
        if (e2.ps >= 0) {
            if (dutyMode) PlaceEdge(anns, 2, e2);
            else last2 = e2;
        }
        if (!(e2.ps > 0)) break;
        tLast = e2.ps;
        ++n;
        if (dutyMode) {
            if (match) {
                segStart = e2.ps;
            } else {
                segSum += e2.ps - segStart;
                ++segCount;
                PlaceEdge(anns, 3, e);
                Copy(anns, 4, 2);
            }
        }
    }
    if (last2.ps >= 0) PlaceEdge(anns, 2, last2);
    Single(anns, 1, 4, n == 1);
    if (dutyMode) Single(anns, 3, 4, segCount == 1);
    Text(anns, 2, CrossText(n));
    if (n == 0) return kUndef;
    if (countOnly) return n;
    const double periodPoints = (tLast - t0) / n;
    if (dutyMode) {
        if (segCount == 0 || periodPoints == 0) return kUndef;
        return segSum / segCount / periodPoints * 100;
    }
    return Interval(Ch) * periodPoints;
}

// ============================================================================
// The parameters: one function each, and the table that names them
// ============================================================================

namespace {
namespace param {

// ---- time parameters ----

double Period(const TMeasArgs& a)
{
    bool firstIsRising;
    return MeasurePeriod(a.Ch, false, true, false, firstIsRising, a.Anns);
}
double Frequency(const TMeasArgs& a)
{
    const double p = Period(a);
    return (Defined(p) && p != 0) ? 1 / p : kUndef;
}
double PosWidth(const TMeasArgs& a) { return PulseWidth(a.Ch, true, a.Anns); }
double NegWidth(const TMeasArgs& a) { return PulseWidth(a.Ch, false, a.Anns); }
double RiseTime(const TMeasArgs& a) { return RiseFall(a.Ch, true, a.Anns); }
double FallTime(const TMeasArgs& a) { return RiseFall(a.Ch, false, a.Anns); }
double PosDutyCycle(const TMeasArgs& a)
{
    bool firstIsRising;
    return MeasurePeriod(a.Ch, false, true, true, firstIsRising, a.Anns);
}
double NegDutyCycle(const TMeasArgs& a)
{
    bool firstIsRising;
    return MeasurePeriod(a.Ch, false, false, true, firstIsRising, a.Anns);
}
double PosCrossing(const TMeasArgs& a) { return EdgeTime(a.Ch, true, false, a.Anns); }
double NegCrossing(const TMeasArgs& a) { return EdgeTime(a.Ch, false, false, a.Anns); }
double BurstWidth(const TMeasArgs& a) { return BurstSpan(a.Ch, a.Anns); }
double Cycles(const TMeasArgs& a)
{
    bool firstIsRising;
    return MeasurePeriod(a.Ch, true, true, false, firstIsRising, a.Anns);
}
double TimeOfMaximum(const TMeasArgs& a) { return TimeOfExtreme(a.Ch, true, a.Anns); }
double TimeOfMinimum(const TMeasArgs& a) { return TimeOfExtreme(a.Ch, false, a.Anns); }
double PosJitterPp(const TMeasArgs& a) { return Jitter(a.Ch, true, false, a.Anns); }
double PosJitterRMS(const TMeasArgs& a) { return Jitter(a.Ch, true, true, a.Anns); }
double NegJitterPp(const TMeasArgs& a) { return Jitter(a.Ch, false, false, a.Anns); }
double NegJitterRMS(const TMeasArgs& a) { return Jitter(a.Ch, false, true, a.Anns); }

// ---- level parameters ----

// A level v, its line labelled at the left edge.
double LevelLine(const TMeasArgs& a, double v)
{
    Place(a.Anns, 1, RowOfVolt(a.Ch, v), 0);
    return v;
}
double Extreme(const TMeasArgs& a, bool max)
{
    int point;
    const double v = ExtremeInGate(a.Ch, max, point);
    if (Defined(v)) Place(a.Anns, 1, RowOfVolt(a.Ch, v), ColumnOfTime(a.Ch, point));
    return v;
}
double Maximum(const TMeasArgs& a) { return Extreme(a, true); }
double Minimum(const TMeasArgs& a) { return Extreme(a, false); }
double Top(const TMeasArgs& a) { return LevelLine(a, GateTop(a.Ch)); }
double Base(const TMeasArgs& a) { return LevelLine(a, GateBase(a.Ch)); }
double PeakPeak(const TMeasArgs& a)
{
    int pMax, pMin;
    const double mx = ExtremeInGate(a.Ch, true, pMax);
    const double mn = ExtremeInGate(a.Ch, false, pMin);
    if (!Defined(mx) || !Defined(mn)) return kUndef;
    Place(a.Anns, 1, RowOfVolt(a.Ch, mx), ColumnOfTime(a.Ch, pMax));
    Place(a.Anns, 2, RowOfVolt(a.Ch, mn), ColumnOfTime(a.Ch, pMin));
    return mx - mn;
}
double Amplitude(const TMeasArgs& a)
{
    Place(a.Anns, 1, RowOfVolt(a.Ch, GateTop(a.Ch)), 0);
    Place(a.Anns, 2, RowOfVolt(a.Ch, GateBase(a.Ch)), 0);
    return GateTop(a.Ch) - GateBase(a.Ch);
}
double Middle(const TMeasArgs& a)
{
    int p;
    const double mx = ExtremeInGate(a.Ch, true, p);
    const double mn = ExtremeInGate(a.Ch, false, p);
    if (!Defined(mx) || !Defined(mn)) return kUndef;
    return LevelLine(a, (mx + mn) / 2);
}
double Mean(const TMeasArgs& a)
{
    const TSums t = GateSums(a.Ch);
    if (t.w <= 0) return kUndef;
    return LevelLine(a, t.s / t.w);
}
double DcRMS(const TMeasArgs& a)
{
    const TSums t = GateSums(a.Ch);
    if (t.w <= 0) return kUndef;
    return LevelLine(a, std::sqrt(t.s2 / t.w));
}
double AcRMS(const TMeasArgs& a)
{
    const TSums t = GateSums(a.Ch);
    if (t.w <= 0) return kUndef;
    const TSums ac = GateSums(a.Ch, t.s / t.w, true);
    return LevelLine(a, std::sqrt(ac.s2 / ac.w));
}
double Area(const TMeasArgs& a)
{
    const TSums t = GateSums(a.Ch);
    if (t.w <= 0) return kUndef;
    const double mean = t.s / t.w;
    return Interval(a.Ch) * mean * (GateRight(a.Ch) - GateLeft(a.Ch) + 1);
}

// The whole cycles of the gate and the sums over them.
struct TCycles {
    int Start = 0, Count = 0;
    double End = 0;
    TSums Sums;
    double Mean = 0;
};
// False without a whole cycle or without points in it.
bool CycleWindow(const TMeasArgs& a, TCycles& c)
{
    if (!FindCycleWindow(a.Ch, c.Start, c.Count, c.End, a.Anns)) return false;
    c.Sums = CycleSums(a.Ch, c.Start, c.End);
    if (c.Sums.w <= 0) return false;
    c.Mean = c.Sums.s / c.Sums.w;
    return true;
}
// A level v over the cycle window: its line is the window's.
double CycleLine(const TMeasArgs& a, double v)
{
    if (a.Anns) a.Anns->SetAnnLabelY(1, RowOfVolt(a.Ch, v));
    return v;
}
double CycleMean(const TMeasArgs& a)
{
    TCycles c;
    return CycleWindow(a, c) ? CycleLine(a, c.Mean) : kUndef;
}
double CycleDcRMS(const TMeasArgs& a)
{
    TCycles c;
    return CycleWindow(a, c) ? CycleLine(a, std::sqrt(c.Sums.s2 / c.Sums.w)) : kUndef;
}
double CycleAcRMS(const TMeasArgs& a)
{
    TCycles c;
    if (!CycleWindow(a, c)) return kUndef;
    const TSums ac = CycleSums(a.Ch, c.Start, c.End, c.Mean, true);
    return CycleLine(a, std::sqrt(ac.s2 / ac.w));
}
double CycleArea(const TMeasArgs& a)
{
    TCycles c;
    if (!CycleWindow(a, c)) return kUndef;
    Copy(a.Anns, 2, 1);
    if (a.Anns) a.Anns->SetAnnLabelX(2, ColumnOfTime(a.Ch, c.End));
    Text(a.Anns, 2, CrossText(c.Count));
    return Interval(a.Ch) * c.Mean * (c.End - c.Start) / c.Count;
}

double Overshoot(const TMeasArgs& a, bool positive)
{
    const double top = GateTop(a.Ch), base = GateBase(a.Ch);
    if (std::fabs(top - base) < 1e-30) return kUndef;
    int p;
    const double ext = ExtremeInGate(a.Ch, positive, p);
    if (!Defined(ext)) return kUndef;
    Place(a.Anns, 1, RowOfVolt(a.Ch, top), 0);
    Place(a.Anns, 2, RowOfVolt(a.Ch, base), 0);
    Place(a.Anns, 3, RowOfVolt(a.Ch, ext), ColumnOfTime(a.Ch, p));
    return positive ? (ext - top) * 100 / (top - base) : (base - ext) * 100 / (top - base);
}
double PosOvershoot(const TMeasArgs& a) { return Overshoot(a, true); }
double NegOvershoot(const TMeasArgs& a) { return Overshoot(a, false); }

// ---- two-source parameters (the second source is measurable) ----

// From the first or last crossing of the first source to the first (or
// last) crossing of the second.
double Delay(const TMeasArgs& a, bool risingA, bool risingB, bool lastB)
{
    TAnnsAray ta, tb;
    const double t1 = EdgeTime(a.Ch, risingA, false, &ta);
    const double t2 = EdgeTime(a.Ch2, risingB, lastB, &tb);
    if (!Defined(t1) || !Defined(t2)) return kUndef;
    CopyPos(a.Anns, 1, ta[0]);
    CopyPos(a.Anns, 2, tb[0]);
    CaptionsAwayFromNeighbours(a.Anns, {1, 2});
    return t2 - t1;
}
double Delay1R1R(const TMeasArgs& a) { return Delay(a, true, true, false); }
double Delay1R1F(const TMeasArgs& a) { return Delay(a, true, false, false); }
double Delay1F1R(const TMeasArgs& a) { return Delay(a, false, true, false); }
double Delay1F1F(const TMeasArgs& a) { return Delay(a, false, false, false); }
double Delay1RnR(const TMeasArgs& a) { return Delay(a, true, true, true); }
double Delay1RnF(const TMeasArgs& a) { return Delay(a, true, false, true); }
double Delay1FnR(const TMeasArgs& a) { return Delay(a, false, true, true); }
double Delay1FnF(const TMeasArgs& a) { return Delay(a, false, false, true); }

// The delay from the first source's first edge to the second source's first
// edge of the same polarity, in periods of the first source.
bool PhaseRatio(const TMeasArgs& a, double& ratio)
{
    bool firstIsRising;
    const double per = MeasurePeriod(a.Ch, false, true, false, firstIsRising, a.Anns);
    if (!Defined(per) || per == 0) return false;
    TAnnsAray ta, tb;
    const double t1 = EdgeTime(a.Ch, firstIsRising, false, &ta);
    const double t2 = EdgeTime(a.Ch2, firstIsRising, false, &tb);
    if (!Defined(t1) || !Defined(t2)) return false;
    if (a.Anns) {
        CopyPos(a.Anns, 3, tb[0]);
        a.Anns->SetAnnLabelSinglePeriod(3, true);
        CaptionsAwayFromNeighbours(a.Anns, {1, 2, 3});
    }
    ratio = (t2 - t1) / per;
    return true;
}
double PhaseDeg(const TMeasArgs& a)
{
    double ratio;
    return PhaseRatio(a, ratio) ? ratio * 360 : kUndef;
}
double PhaseRad(const TMeasArgs& a)
{
    double ratio;
    return PhaseRatio(a, ratio) ? ratio * 6.283185307179586 : kUndef;
}
double PhasePerc(const TMeasArgs& a)
{
    double ratio;
    return PhaseRatio(a, ratio) ? ratio * 100 : kUndef;
}

// The second source's amplitude over the first one's.
bool GainRatio(const TMeasArgs& a, double& ratio)
{
    const double amplA = GateTop(a.Ch) - GateBase(a.Ch);
    if (std::fabs(amplA) < 1e-30) return false;
    ratio = (GateTop(a.Ch2) - GateBase(a.Ch2)) / amplA;
    Place(a.Anns, 1, RowOfVolt(a.Ch, GateTop(a.Ch)), 0);
    Place(a.Anns, 2, RowOfVolt(a.Ch, GateBase(a.Ch)), 0);
    Place(a.Anns, 3, RowOfVolt(a.Ch2, GateTop(a.Ch2)), 0);
    Place(a.Anns, 4, RowOfVolt(a.Ch2, GateBase(a.Ch2)), 0);
    return true;
}
double Gain(const TMeasArgs& a)
{
    double ratio;
    return GainRatio(a, ratio) ? ratio : kUndef;
}
double GainDB(const TMeasArgs& a)
{
    double ratio;
    return GainRatio(a, ratio) ? AmplitudeRatioToDB(ratio) : kUndef;
}

// ---- spectrum parameters ----

double FFTFreq(const TMeasArgs& a) { return MeasureSpectrum(true, a.Ch, false, a.Anns); }
double FFTdFreq(const TMeasArgs& a) { return MeasureSpectrum(true, a.Ch, true, a.Anns); }
double FFTMagnit(const TMeasArgs& a) { return MeasureSpectrum(false, a.Ch, false, a.Anns); }
double FFTdMagnit(const TMeasArgs& a) { return MeasureSpectrum(false, a.Ch, true, a.Anns); }
double THD(const TMeasArgs& a) { return MeasureTHD(a.Ch); }

// ---- the table ----
// A parameter is known by its number in its group (the place of its row):
// list keys, setup lines and stored histories carry it. Append rows; never
// insert, move or remove one.

constexpr TMeasParamDef kX[] = {
//   number          item            name key        caption           picture      unit        class           annotation    label    function
    {xpPeriod,       "Period",       "Period",       "Period",         "Me_Period", mukTime,    mvcNonNegative, makCrossings, nullptr, &Period},
    {xpFreq,         "Freq",         "Frequency",    "Frequency",      "Me_Freq",   mukHz,      mvcNonNegative, makCrossings, nullptr, &Frequency},
    {xpPosWidth,     "PosWidth",     "PosWidth",     "Pos Width",      "Me_PWidth", mukTime,    mvcNonNegative, makCrossings, nullptr, &PosWidth},
    {xpNegWidth,     "NegWidth",     "NegWidth",     "Neg Width",      "Me_NWidth", mukTime,    mvcNonNegative, makCrossings, nullptr, &NegWidth},
    {xpRise,         "Rise",         "RiseTime",     "Rise Time",      "Me_Rise",   mukTime,    mvcNonNegative, makCrossings, nullptr, &RiseTime},
    {xpFall,         "Fall",         "FallTime",     "Fall Time",      "Me_Fall",   mukTime,    mvcNonNegative, makCrossings, nullptr, &FallTime},
    {xpPosDuty,      "PosDuty",      "PosDutyCycle", "Pos Duty Cycle", nullptr,     mukPercent, mvcPercent,     makPosDuty,   nullptr, &PosDutyCycle},
    {xpNegDuty,      "NegDuty",      "NegDutyCycle", "Neg Duty Cycle", nullptr,     mukPercent, mvcPercent,     makNegDuty,   nullptr, &NegDutyCycle},
    {xpPosCross,     "PosCross",     "PosCrossing",  "Pos Crossing",   nullptr,     mukTime,    mvcSigned,      makPosCross,  nullptr, &PosCrossing},
    {xpNegCross,     "NegCross",     "NegCrossing",  "Neg Crossing",   nullptr,     mukTime,    mvcSigned,      makNegCross,  nullptr, &NegCrossing},
    {xpBurstWidth,   "BurstWidth",   "BurstWidth",   "Burst Width",    nullptr,     mukTime,    mvcNonNegative, makCrossings, nullptr, &BurstWidth},
    {xpCycles,       "Cycles",       "Cycles",       "Cycles",         nullptr,     mukNone,    mvcNonNegative, makCrossings, nullptr, &Cycles},
    {xpTimeOfMax,    "TimeOfMax",    "Time_Maximum", "Time@Maximum",   nullptr,     mukTime,    mvcSigned,      makPosPeak,   nullptr, &TimeOfMaximum},
    {xpTimeOfMin,    "TimeOfMin",    "Time_Minimum", "Time@Minimum",   nullptr,     mukTime,    mvcSigned,      makNegPeak,   nullptr, &TimeOfMinimum},
    {xpPosJitterPp,  "PosJitterPp",  "PosJitterPp",  "Pos Jitter p-p", nullptr,     mukTime,    mvcNonNegative, makJitter,    nullptr, &PosJitterPp},
    {xpPosJitterRMS, "PosJitterRMS", "PosJitterRMS", "Pos Jitter rms", nullptr,     mukTime,    mvcNonNegative, makJitter,    nullptr, &PosJitterRMS},
    {xpNegJitterPp,  "NegJitterPp",  "NegJitterPp",  "Neg Jitter p-p", nullptr,     mukTime,    mvcNonNegative, makJitter,    nullptr, &NegJitterPp},
    {xpNegJitterRMS, "NegJitterRMS", "NegJitterRMS", "Neg Jitter rms", nullptr,     mukTime,    mvcNonNegative, makJitter,    nullptr, &NegJitterRMS},
};

constexpr TMeasParamDef kY[] = {
//   number      item        name key        caption          picture    unit         class           annotation       label         function
    {ypMax,      "Max",      "Maximum",      "Maximum",       "Me_Max",  mukVertical, mvcSigned,      makLevel,        "Max",        &Maximum},
    {ypMin,      "Min",      "Minimum",      "Minimum",       "Me_Min",  mukVertical, mvcSigned,      makLevel,        "Min",        &Minimum},
    {ypTop,      "Top",      "Top",          "Top",           "Me_Top",  mukVertical, mvcSigned,      makLevel,        "an_Top",     &Top},
    {ypBase,     "Base",     "Base",         "Base",          "Me_Base", mukVertical, mvcSigned,      makLevel,        "an_Base",    &Base},
    {ypPP,       "PP",       "PeakPeak",     "Peak-Peak",     "Me_PP",   mukVertical, mvcNonNegative, makMaxMin,       nullptr,      &PeakPeak},
    {ypAmpl,     "Ampl",     "Amplitude",    "Amplitude",     nullptr,   mukVertical, mvcNonNegative, makTopBase,      nullptr,      &Amplitude},
    {ypMiddle,   "Middle",   "Middle",       "Middle",        nullptr,   mukVertical, mvcSigned,      makLevel,        "Middle",     &Middle},
    {ypMean,     "Mean",     "Mean",         "Mean",          nullptr,   mukVertical, mvcSigned,      makLevel,        "Mean",       &Mean},
    {ypCycMean,  "CycMean",  "CycleMean",    "Cycle Mean",    nullptr,   mukVertical, mvcSigned,      makCycleLevel,   "CycleMean",  &CycleMean},
    {ypDcRMS,    "dcRMS",    "dcRMS",        "dc RMS",        nullptr,   mukVertical, mvcSigned,      makLevel,        "dcRMS",      &DcRMS},
    {ypCycDcRMS, "CycDcRMS", "CycleDcRMS",   "Cycle dc RMS",  nullptr,   mukVertical, mvcSigned,      makCycleLevel,   "CycleDcRMS", &CycleDcRMS},
    {ypAcRMS,    "acRMS",    "acRMS",        "ac RMS",        nullptr,   mukVertical, mvcNonNegative, makLevel,        "acRMS",      &AcRMS},
    {ypCycAcRMS, "CycAcRMS", "CycleAcRMS",   "Cycle ac RMS",  nullptr,   mukVertical, mvcNonNegative, makCycleLevel,   "CycleAcRMS", &CycleAcRMS},
    {ypPosOver,  "PosOver",  "PosOvershoot", "Pos Overshoot", nullptr,   mukPercent,  mvcSigned,      makPosOvershoot, nullptr,      &PosOvershoot},
    {ypNegOver,  "NegOver",  "NegOvershoot", "Neg Overshoot", nullptr,   mukPercent,  mvcSigned,      makNegOvershoot, nullptr,      &NegOvershoot},
    {ypArea,     "Area",     "Area",         "Area",          nullptr,   mukVertTime, mvcNonNegative, makNone,         nullptr,      &Area},
    {ypCycArea,  "CycArea",  "CycleArea",    "Cycle Area",    nullptr,   mukVertTime, mvcNonNegative, makCrossings,    nullptr,      &CycleArea},
};

constexpr TMeasParamDef kDelay[] = {
    {0, "Del1R1R", "Delay1R1R", "Delay 1R-1R", nullptr, mukTime, mvcSigned, makDelay, nullptr, &Delay1R1R},
    {1, "Del1R1F", "Delay1R1F", "Delay 1R-1F", nullptr, mukTime, mvcSigned, makDelay, nullptr, &Delay1R1F},
    {2, "Del1F1R", "Delay1F1R", "Delay 1F-1R", nullptr, mukTime, mvcSigned, makDelay, nullptr, &Delay1F1R},
    {3, "Del1F1F", "Delay1F1F", "Delay 1F-1F", nullptr, mukTime, mvcSigned, makDelay, nullptr, &Delay1F1F},
    {4, "Del1RnR", "Delay1RnR", "Delay 1R-nR", nullptr, mukTime, mvcSigned, makDelay, nullptr, &Delay1RnR},
    {5, "Del1RnF", "Delay1RnF", "Delay 1R-nF", nullptr, mukTime, mvcSigned, makDelay, nullptr, &Delay1RnF},
    {6, "Del1FnR", "Delay1FnR", "Delay 1F-nR", nullptr, mukTime, mvcSigned, makDelay, nullptr, &Delay1FnR},
    {7, "Del1FnF", "Delay1FnF", "Delay 1F-nF", nullptr, mukTime, mvcSigned, makDelay, nullptr, &Delay1FnF},
};

constexpr TMeasParamDef kPhase[] = {
    {0, "PhaseDeg",  "PhaseDeg",  "Phase Degree", "Me_Phase", mukDegrees, mvcSigned, makPhase, nullptr, &PhaseDeg},
    {1, "PhaseRad",  "PhaseRad",  "Phase Radian", "Me_Phase", mukRad,     mvcSigned, makPhase, nullptr, &PhaseRad},
    {2, "PhasePerc", "PhasePerc", "Phase %",      "Me_Phase", mukPercent, mvcSigned, makPhase, nullptr, &PhasePerc},
};

constexpr TMeasParamDef kGain[] = {
    {0, "Gain",   "Gain",    "Gain",    "Me_Gain", mukNoUnit, mvcNonNegative, makGain, nullptr, &Gain},
    {1, "DBGain", "Gain_dB", "Gain dB", "Me_Gain", mukDB,     mvcSigned,      makGain, nullptr, &GainDB},
};

constexpr TMeasParamDef kFFTFreq[] = {
    {0, "Freq",  "FFT_Freq",  "FFT Frequency",  nullptr, mukHz, mvcNonNegative, makSpectrumPeak,  nullptr, &FFTFreq},
    {1, "DFreq", "FFT_dFreq", "FFT dFrequency", nullptr, mukHz, mvcSigned,      makSpectrumPeaks, nullptr, &FFTdFreq},
};

constexpr TMeasParamDef kFFTMagn[] = {
    {0, "Magn",  "FFT_Magnit",  "FFT Magnitude",  nullptr, mukVertical, mvcNonNegative, makSpectrumPeak,  nullptr, &FFTMagnit},
    {1, "DMagn", "FFT_dMagnit", "FFT dMagnitude", nullptr, mukVertical, mvcSigned,      makSpectrumPeaks, nullptr, &FFTdMagnit},
    {2, "TDH",   "THD",         "THD",            nullptr, mukPercent,  mvcNonNegative, makFundamental,   nullptr, &THD},
};

} // namespace param

template <std::size_t N>
constexpr TMeasGroupDef Group(const TMeasParamDef (&rows)[N], const char* item, const char* token)
{
    return {rows, int(N), item, token};
}

// In the order of TParamGroup.
constexpr TMeasGroupDef kGroups[kParamGroupCount] = {
    Group(param::kX, "XParam", "aXPar"),
    Group(param::kY, "YParam", "aYPar"),
    Group(param::kDelay, "DualParDelay", "DualSigaDelay"),
    Group(param::kPhase, "DualParPhase", "DualSigaPhase"),
    Group(param::kGain, "DualParGain", "DualSignGain"),
    Group(param::kFFTFreq, "XFFTPar", "FFTFreq"),
    Group(param::kFFTMagn, "YFFTPar", "FFTMagn"),
};

// Every row stands at its own number, and every key it names has its
// English text (the built-in language is the fallback of every other).
constexpr bool RowsInStep(const TMeasGroupDef& g)
{
    for (int n = 0; n < g.Count; ++n) {
        const TMeasParamDef& d = g.Params[n];
        if (d.Number != n || !d.Measure || !HasEnglishString(d.NameKey)) return false;
        if ((d.Ann == makLevel || d.Ann == makCycleLevel) != (d.AnnLabel != nullptr)) return false;
        if (d.AnnLabel && !HasEnglishString(d.AnnLabel)) return false;
    }
    return true;
}
static_assert(kGroups[tpgXParams].Count == xpCount, "a row of kX without its TXParam value, or the reverse");
static_assert(kGroups[tpgYParams].Count == ypCount, "a row of kY without its TYParam value, or the reverse");
static_assert(RowsInStep(kGroups[tpgXParams]), "kX: a row out of its place, or a key without English text");
static_assert(RowsInStep(kGroups[tpgYParams]), "kY: a row out of its place, or a key without English text");
static_assert(RowsInStep(kGroups[tpgDualSignDelay]) && RowsInStep(kGroups[tpgDualSignPhase]) &&
                  RowsInStep(kGroups[tpgDualSignGain]) && RowsInStep(kGroups[tpgFFTFreq]) &&
                  RowsInStep(kGroups[tpgFFTMagn]),
              "a two-source or spectrum row out of its place, or a key without English text");

} // namespace

const TMeasGroupDef& MeasGroupDef(int group)
{
    if (group < 0 || group >= kParamGroupCount)
        throw ERangeError(QStringLiteral("Measurement parameter group %1 out of range").arg(group));
    return kGroups[group];
}

const TMeasParamDef& MeasParamDef(int group, int n)
{
    if (group < 0 || group >= kParamGroupCount || n < 0 || n >= kGroups[group].Count)
        throw ERangeError(QStringLiteral("Measurement parameter %1/%2 out of range").arg(group).arg(n));
    return kGroups[group].Params[n];
}

void MeasureParameter(int index, double& value, QString& unit, bool& mixed)
{
    const TMeasPointScope points;
    TParameterOfMeas* p = MeasList().GetParams(index);
    const int Ch = p->FIstoch;
    value = kUndef;
    unit.clear();
    mixed = false;
    if (!SourceUsable(Ch)) return;
    GetMeasUnitText(index, unit);
    if (p->FParamsGroup == tpgFFTMagn && p->FParamsNumber == 1 && unit == QLatin1String("dBV")) unit = QStringLiteral("dB");
    TAnnsAray* anns = &p->Anns;
    if (!IsDualSourceGroup(p->FParamsGroup) || SecondSourceMeasurable(*p, mixed))
        value = MeasParamDef(p->FParamsGroup, p->FParamsNumber).Measure({Ch, p->FIstoch2, anns});
    if (!std::isfinite(value)) value = kUndef;
    TAnnotatedParametrs& annotated = AnnotatedParametrs();
    if (annotated.GetAnnotatedParametr(tkaMeasure) == index && annotated.KindOfAnnotation() == tkaMeasure) {
        if (IsMeasPageVisible()) {
            p->Anns.SetAllAnnLabelsOn(value > kUndef);
            ShowAnnLabels(p->Anns);
        } else {
            ClearAnnotations();
        }
    }
    
    if (!Defined(value)) unit.clear();
}

void ResetStatisticsOfSource(int Ch)
{
    TJitter& j = JitterWindows();
    j.ResetWindows();
    for (auto& h : j.Hist)
        if (h) h->ClearOldAndStartNewHistogramm();
    TMeasList& l = MeasList();
    for (int i = 0; i < l.Count(); ++i) {
        TParameterOfMeas* p = l.GetParams(i);
        if (Ch != kMeasAllSources && p->FIstoch != Ch) continue;
        p->FStatOfParam->NewStat();
        p->FLimits.Clear();
    }
}

void ClearMeasStatistics()
{
    StartNewHisticonsAll();
    ResetStatisticsOfSource(kMeasAllSources);
}

void FreeUnusedJitterHists()
{
    bool used[kMeasSourceCount] = {};
    if (!IsMeasOff()) {
        TMeasList& l = MeasList();
        for (int i = 0; i < l.Count(); ++i) {
            const TParameterOfMeas* p = l.GetParams(i);
            const TMeasFunction f = MeasParamDef(p->FParamsGroup, p->FParamsNumber).Measure;
            const bool jitter = f == &param::PosJitterPp || f == &param::PosJitterRMS || f == &param::NegJitterPp ||
                                f == &param::NegJitterRMS;
            if (jitter && p->FIstoch >= 0 && p->FIstoch < kMeasSourceCount) used[p->FIstoch] = true;
        }
    }
    for (int c = 0; c < kMeasSourceCount; ++c)
        if (!used[c]) JitterWindows().Hist[c].reset();
}

bool JitterHistExists(int Ch) { return Ch >= 0 && Ch < kMeasSourceCount && JitterWindows().Hist[Ch] != nullptr; }

void SetJitterRestart(int Ch)
{
    if (Ch >= 0 && Ch < kMeasSourceCount) JitterWindows().Restart[Ch] = true;
}
