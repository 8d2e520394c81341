#include "measurements/MeasAlgorithms.h"

#include <algorithm>
#include <cmath>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/NumericHelpers.h"
#include "measurements/Histograms.h"
#include "measurements/MeasLevels.h"
#include "measurements/MeasSpectrum.h"
#include "measurements/MeasurementServices.h"
#include "platform/VectorUnit.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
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

int RoundI(double v)
{
    const double r = std::nearbyint(v);
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (!(r < 2147483647.0)) return INT32_MAX;
    return int(r);
}

int GateLeft(int Ch) { return DefineParams().GetCountedMargins(Ch, mmlrLeft); }
int GateRight(int Ch) { return DefineParams().GetCountedMargins(Ch, mmlrRight); }

double AuxTime(int Ch, double ps) { return SignalObj(Ch).GetAuxTimeOf_PointOfSignal(ps); }
double Interval(int Ch) { return SignalObj(Ch).ArgNaTchkAux(); }
int VQ(int Ch, double v) { return RoundI(SignalObj(Ch).Get_Y_MarkerOfVoltZoom(v)); }
int HQ(int Ch, double ps) { return RoundI(SignalObj(Ch).GetX_Quantum_for_PointOfSignal(ps)); }

TAnnLabelParam* L(TAnnsAray* anns, int n) { return anns ? &anns->L(n) : nullptr; }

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
    TAnnLabelParam& l = anns->L(n);
    l.QuantX = from.QuantX;
    l.QuantY = from.QuantY;
    l.QuantX2 = from.QuantX2;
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
    if (anns) anns->SetAnnLabelYX(n, e.ly, e.ps > 0 ? HQ(e.ch, e.ps) : 0);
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
    if (TAnnLabelParam* l = L(anns, 1)) l->QuantX = -1000000;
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

double BurstWidth(int Ch, TAnnsAray* anns)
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
    Place(anns, 1, VQ(Ch, v), HQ(Ch, point));
    return AuxTime(Ch, point);
}

double GateTop(int Ch) { return DefineParams().GetCountedBaseTopBetweenMargs(Ch, mtbTop); }
double GateBase(int Ch) { return DefineParams().GetCountedBaseTopBetweenMargs(Ch, mtbBase); }

double LevelParam(int Ch, int n, TAnnsAray* anns)
{
    switch (n) {
    case ypMax:
    case ypMin: {
        int point;
        const double v = ExtremeInGate(Ch, n == ypMax, point);
        if (Defined(v)) Place(anns, 1, VQ(Ch, v), HQ(Ch, point));
        return v;
    }
    case ypPP: {
        int pMax, pMin;
        const double mx = ExtremeInGate(Ch, true, pMax);
        const double mn = ExtremeInGate(Ch, false, pMin);
        if (!Defined(mx) || !Defined(mn)) return kUndef;
        Place(anns, 1, VQ(Ch, mx), HQ(Ch, pMax));
        Place(anns, 2, VQ(Ch, mn), HQ(Ch, pMin));
        return mx - mn;
    }
    case ypTop:
    case ypBase: {
        const double v = n == ypTop ? GateTop(Ch) : GateBase(Ch);
        Place(anns, 1, VQ(Ch, v), 0);
        return v;
    }
    case ypAmpl:
        Place(anns, 1, VQ(Ch, GateTop(Ch)), 0);
        Place(anns, 2, VQ(Ch, GateBase(Ch)), 0);
        return GateTop(Ch) - GateBase(Ch);
    case ypMiddle: {
        int p;
        const double mx = ExtremeInGate(Ch, true, p);
        const double mn = ExtremeInGate(Ch, false, p);
        if (!Defined(mx) || !Defined(mn)) return kUndef;
        const double v = (mx + mn) / 2;
        Place(anns, 1, VQ(Ch, v), 0);
        return v;
    }
    case ypMean:
    case ypDcRMS:
    case ypAcRMS:
    case ypArea: {
        const TSums t = GateSums(Ch);
        if (t.w <= 0) return kUndef;
        const double mean = t.s / t.w;
        double v;
        if (n == ypMean) {
            v = mean;
        } else if (n == ypDcRMS) {
            v = std::sqrt(t.s2 / t.w);
        } else if (n == ypAcRMS) {
            const TSums a = GateSums(Ch, mean, true);
            v = std::sqrt(a.s2 / a.w);
        } else {
            return Interval(Ch) * mean * (GateRight(Ch) - GateLeft(Ch) + 1);
        }
        Place(anns, 1, VQ(Ch, v), 0);
        return v;
    }
    case ypCycMean:
    case ypCycDcRMS:
    case ypCycAcRMS:
    case ypCycArea: {
        int start, count;
        double end;
        if (!FindCycleWindow(Ch, start, count, end, anns)) return kUndef;
        const TSums t = CycleSums(Ch, start, end);
        if (t.w <= 0) return kUndef;
        const double mean = t.s / t.w;
        double v;
        if (n == ypCycMean) {
            v = mean;
        } else if (n == ypCycDcRMS) {
            v = std::sqrt(t.s2 / t.w);
        } else if (n == ypCycAcRMS) {
            const TSums a = CycleSums(Ch, start, end, mean, true);
            v = std::sqrt(a.s2 / a.w);
        } else {
            Copy(anns, 2, 1);
            if (anns) anns->SetAnnLabelX(2, HQ(Ch, end));
            Text(anns, 2, CrossText(count));
            return Interval(Ch) * mean * (end - start) / count;
        }
        if (anns) anns->SetAnnLabelY(1, VQ(Ch, v));
        return v;
    }
    case ypPosOver:
    case ypNegOver: {
        const double top = GateTop(Ch), base = GateBase(Ch);
        if (std::fabs(top - base) < 1e-30) return kUndef;
        int p;
        const double ext = ExtremeInGate(Ch, n == ypPosOver, p);
        if (!Defined(ext)) return kUndef;
        Place(anns, 1, VQ(Ch, top), 0);
        Place(anns, 2, VQ(Ch, base), 0);
        Place(anns, 3, VQ(Ch, ext), HQ(Ch, p));
        return n == ypPosOver ? (ext - top) * 100 / (top - base) : (base - ext) * 100 / (top - base);
    }
    }
    return kUndef;
}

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
    const int x = RoundI(s.Get_X_QuantumOf_AuxTime(t));
    const int yEdge = edge.L(1).QuantY;
    const int y = std::clamp(yEdge, 5, 1019);
    const int n = MeasPointCount(Ch);
    if (n <= 0 || Interval(Ch) <= 0) return kUndef;
    const double transition = RiseFall(Ch, rising, nullptr);
    int u = Defined(transition) ? RoundI(transition / Interval(Ch) / n * 4000) : 0;
    if (u < j.Spread) u = j.Spread;
    const int leftQ = RoundI(double(GateLeft(Ch)) / n * 4000);
    const int rightQ = RoundI(double(GateRight(Ch)) / n * 4000);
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
        anns->L(1).QuantY = yEdge;
        anns->L(2).QuantY = yEdge;
    }
    return value;
}

double TimeParam(int Ch, int n, TAnnsAray* anns)
{
    bool firstIsRising;
    switch (n) {
    case xpPeriod: return MeasurePeriod(Ch, false, true, false, firstIsRising, anns);
    case xpFreq: {
        const double p = MeasurePeriod(Ch, false, true, false, firstIsRising, anns);
        return (Defined(p) && p != 0) ? 1 / p : kUndef;
    }
    case xpCycles: return MeasurePeriod(Ch, true, true, false, firstIsRising, anns);
    case xpPosDuty: return MeasurePeriod(Ch, false, true, true, firstIsRising, anns);
    case xpNegDuty: return MeasurePeriod(Ch, false, false, true, firstIsRising, anns);
    case xpPosWidth: return PulseWidth(Ch, true, anns);
    case xpNegWidth: return PulseWidth(Ch, false, anns);
    case xpRise: return RiseFall(Ch, true, anns);
    case xpFall: return RiseFall(Ch, false, anns);
    case xpPosCross: return EdgeTime(Ch, true, false, anns);
    case xpNegCross: return EdgeTime(Ch, false, false, anns);
    case xpBurstWidth: return BurstWidth(Ch, anns);
    case xpTimeOfMax: return TimeOfExtreme(Ch, true, anns);
    case xpTimeOfMin: return TimeOfExtreme(Ch, false, anns);
    case xpPosJitterPp: return Jitter(Ch, true, false, anns);
    case xpPosJitterRMS: return Jitter(Ch, true, true, anns);
    case xpNegJitterPp: return Jitter(Ch, false, false, anns);
    case xpNegJitterRMS: return Jitter(Ch, false, true, anns);
    default: return kUndef;
    }
}

bool SourceUsable(int Ch) { return !IsWholeRecordEmpty(Ch) && !IsGateEmpty(Ch); }

double TwoSourceParam(const TParameterOfMeas& p, bool& mixed, TAnnsAray* anns)
{
    const int a = p.FIstoch, b = p.FIstoch2;
    if (b < 0 || b >= kMeasSourceCount) return kUndef;
    if (SignalObj(a).Spectrum() != SignalObj(b).Spectrum()) {
        mixed = true;
        return kUndef;
    }
    if (!SourceUsable(b)) return kUndef;
    const int n = p.FParamsNumber;
    TAnnsAray ta, tb;
    switch (p.FParamsGroup) {
    case tpgDualSignDelay: {
        const double t1 = EdgeTime(a, (n & 2) == 0, false, &ta);
        const double t2 = EdgeTime(b, (n & 1) == 0, n >= 4, &tb);
        if (!Defined(t1) || !Defined(t2)) return kUndef;
        CopyPos(anns, 1, ta[0]);
        CopyPos(anns, 2, tb[0]);
        return t2 - t1;
    }
    case tpgDualSignPhase: {
        bool firstIsRising;
        const double per = MeasurePeriod(a, false, true, false, firstIsRising, anns);
        if (!Defined(per) || per == 0) return kUndef;
        const double t1 = EdgeTime(a, firstIsRising, false, &ta);
        const double t2 = EdgeTime(b, firstIsRising, false, &tb);
        if (!Defined(t1) || !Defined(t2)) return kUndef;
        if (anns) {
            CopyPos(anns, 3, tb[0]);
            anns->SetAnnLabelSinglePeriod(3, true);
        }
        const double ratio = (t2 - t1) / per;
        return n == 0 ? ratio * 360 : (n == 1 ? ratio * 6.283185307179586 : ratio * 100);
    }
    case tpgDualSignGain: {
        const double amplA = GateTop(a) - GateBase(a);
        if (std::fabs(amplA) < 1e-30) return kUndef;
        const double ratio = (GateTop(b) - GateBase(b)) / amplA;
        Place(anns, 1, VQ(a, GateTop(a)), 0);
        Place(anns, 2, VQ(a, GateBase(a)), 0);
        Place(anns, 3, VQ(b, GateTop(b)), 0);
        Place(anns, 4, VQ(b, GateBase(b)), 0);
        return n == 0 ? ratio : AmplitudeRatioToDB(ratio);
    }
    default: return kUndef;
    }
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
        lastEdge = RoundI(e.ps);
    }
    if (count == 0) return false;
    start = RoundI(first.ps);
    end = lastEdge + (start - first.ps);
    Single(anns, 1, 2, count == 1);
    PlaceEdge(anns, 1, first);
    if (anns) anns->SetAnnLabelX2(1, HQ(Ch, end));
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
    switch (p->FParamsGroup) {
    case tpgXParams: value = TimeParam(Ch, p->FParamsNumber, anns); break;
    case tpgYParams: value = LevelParam(Ch, p->FParamsNumber, anns); break;
    case tpgDualSignDelay:
    case tpgDualSignPhase:
    case tpgDualSignGain: value = TwoSourceParam(*p, mixed, anns); break;
    case tpgFFTFreq: value = MeasureSpectrum(true, Ch, p->FParamsNumber == 1, anns); break;
    case tpgFFTMagn:
        value = p->FParamsNumber == 2 ? MeasureTHD(Ch) : MeasureSpectrum(false, Ch, p->FParamsNumber == 1, anns);
        break;
    }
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

void FreeUnusedJitterHists()
{
    bool used[kMeasSourceCount] = {};
    if (!IsMeasOff()) {
        TMeasList& l = MeasList();
        for (int i = 0; i < l.Count(); ++i) {
            const TParameterOfMeas* p = l.GetParams(i);
            if (p->FParamsGroup == tpgXParams && p->FParamsNumber >= xpPosJitterPp && p->FIstoch >= 0 &&
                p->FIstoch < kMeasSourceCount)
                used[p->FIstoch] = true;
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
