#include "measurements/MeasLevels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/EngNumber.h"
#include "common/NumericHelpers.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace {

TDefineParams gDefine;
int32_t gWholeHist[kMeasSourceCount][kVertHistBins];
int32_t gGateHist[kMeasSourceCount][kVertHistBins];
bool gWholeEmpty[kMeasSourceCount];
bool gGateEmpty[kMeasSourceCount];
QString gThresholdTexts[3];
int32_t gSlopes[kSlopeTableSize] = {kSlopeTableEnd};
bool gDefinitionLayerDrawn = false;

// Halves to even, limited to the integer range.
int RoundI(double v)
{
    const double r = std::nearbyint(v);
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (!(r < 2147483647.0)) return INT32_MAX;
    return int(r);
}

int CheckedCh(int Ch)
{
    if (Ch < 0 || Ch >= kMeasSourceCount) throw ERangeError(QStringLiteral("Measured source %1 out of range").arg(Ch));
    return Ch;
}

double VoltOfQuantum(int Ch, double q) { return SignalObj(Ch).GetVoltOf_Y_MarkerZoom(q); }
int QuantumOfVolt(int Ch, double v) { return RoundI(SignalObj(Ch).Get_Y_MarkerOfVoltZoom(v)); }

// Percentages of the preset or custom thresholds, by TPorog.
void ThresholdPercents(int Ch, double p[3])
{
    const TMeasSourceDefs& d = MeasDefs(Ch);
    if (d.Thresh == mth10_90) {
        p[0] = 90, p[1] = 50, p[2] = 10;
    } else if (d.Thresh == mth20_80) {
        p[0] = 80, p[1] = 50, p[2] = 20;
    } else {
        for (int i = 0; i < 3; ++i) p[i] = d.PercThresh[i];
    }
}

// Right end of a crossing search.
int SearchLast(int Ch, bool wholeRecord)
{
    const int lastPoint = MeasPointCount(Ch) - 1;
    if (wholeRecord) return lastPoint;
    // A gate kept from a longer record never reaches past this one.
    const int right = gDefine.GetCountedMargins(Ch, mmlrRight);
    return right < lastPoint ? right : lastPoint;
}

// Fractional point where the straight line from the nearest present point
// before cand to cand passes level.
double InterpolateCrossing(const double* v, int cand, double level)
{
    const double vc = v[cand];
    int p = cand - 1;
    while (p >= 0 && IsAbsentPoint(v[p])) --p;
    if (p < 0) return cand - 0.5;
    const double vp = v[p];
    if (vc == vp) return cand - 0.5;
    return cand - (vc - level) / (vc - vp) * (cand - p);
}

bool SpanTooNarrow(int Ch, double fraction)
{
    const double up = gDefine.GetCountedThresholds(Ch, prgUpper);
    const double low = gDefine.GetCountedThresholds(Ch, prgLower);
    return !(std::fabs(up - low) >= SignalObj(Ch).VoltByDivZoom() * fraction);
}

} // namespace

// ============================================================================
// TDefineParams
// ============================================================================

int TDefineParams::C(int Ch) { return CheckedCh(Ch); }

void TDefineParams::SetCountedBaseTopGlobV(int Ch, TMeasBaseTop BaseTop, double Value)
{
    double& stored = FCountedBaseTopGlobV[C(Ch)][BaseTop];
    if (!DiffersMorePercent(Value, stored, 0.001)) return;
    stored = Value;
    FTopBottomChanged[Ch] = true;
}

void TDefineParams::SetCountedThresholds(int Ch, TPorog index, double Value)
{
    double& stored = FCountedThresholds[C(Ch)][index];
    if (Value == stored) return;
    stored = Value;
    FThresholdsChanged[Ch] = true;
}

void TDefineParams::SetCountedMargins(int Ch, TMeasMarginsLR RL, int Value)
{
    int& stored = FCountedMargins[C(Ch)][RL];
    if (Value == stored) return;
    stored = Value;
    FMarginsChanged[Ch] = true;
}

TDefineParams& DefineParams() { return gDefine; }

void InitMeasLevels()
{
    gDefine = TDefineParams();
    for (int ch = 0; ch < kMeasSourceCount; ++ch) {
        for (int b = 0; b < kVertHistBins; ++b) gWholeHist[ch][b] = gGateHist[ch][b] = 0;
        gWholeEmpty[ch] = gGateEmpty[ch] = false;
    }
    const int lastChannel = GetLastChannelIndex();
    for (int ch = 0; ch <= lastChannel && ch < kChannelCount; ++ch) gWholeEmpty[ch] = gGateEmpty[ch] = true;
    for (QString& s : gThresholdTexts) s.clear();
    gSlopes[0] = kSlopeTableEnd;
    gDefinitionLayerDrawn = false;
}

bool IsWholeRecordEmpty(int Ch) { return gWholeEmpty[CheckedCh(Ch)]; }
void SetWholeRecordEmpty(int Ch, bool value) { gWholeEmpty[CheckedCh(Ch)] = value; }
bool IsGateEmpty(int Ch) { return gGateEmpty[CheckedCh(Ch)]; }
void SetGateEmpty(int Ch, bool value) { gGateEmpty[CheckedCh(Ch)] = value; }
const int32_t* WholeRecordHist(int Ch) { return gWholeHist[CheckedCh(Ch)]; }
const int32_t* GateHist(int Ch) { return gGateHist[CheckedCh(Ch)]; }
const QString& ThresholdLabelText(TPorog index) { return gThresholdTexts[index]; }
const int32_t* SlopeTable() { return gSlopes; }

namespace {
// Points of the sources read once per measurement: while a scope is open the
// first read of a source copies its shown points, later reads come from the
// copy. The waveforms do not change inside a measurement.
struct TPointCache {
    int Depth = 0;
    bool Valid[kMeasSourceCount] = {};
    std::vector<double> Points[kMeasSourceCount];
};
TPointCache gCache;

int PointCountOf(int Ch)
{
    const int n = SignalObj(CheckedCh(Ch)).KolPointsZoom();
    return n < 0 ? 0 : (n > kMaxSignalPoints ? kMaxSignalPoints : n);
}

const std::vector<double>& CachedPoints(int Ch)
{
    std::vector<double>& v = gCache.Points[CheckedCh(Ch)];
    if (!gCache.Valid[Ch]) {
        const TSignalObj& s = SignalObj(Ch);
        const int n = PointCountOf(Ch);
        v.resize(size_t(n));
        for (int i = 0; i < n; ++i) v[size_t(i)] = s.GetZoomPointValue(i);
        gCache.Valid[Ch] = true;
    }
    return v;
}
} // namespace

TMeasPointScope::TMeasPointScope() { ++gCache.Depth; }
TMeasPointScope::~TMeasPointScope()
{
    if (--gCache.Depth == 0)
        for (bool& v : gCache.Valid) v = false;
}

int MeasPointCount(int Ch)
{
    if (gCache.Depth > 0) return int(CachedPoints(Ch).size());
    return PointCountOf(Ch);
}

const double* MeasPoints(int Ch, int& n)
{
    const TMeasPointScope scope;  // fills the copy when no pass holds one
    const std::vector<double>& v = CachedPoints(Ch);
    n = int(v.size());
    // Outside a pass the copy stays in place (marked stale) until the next
    // read of the source refills it.
    return v.data();
}

double MeasPointValue(int Ch, int i)
{
    if (gCache.Depth > 0) {
        const std::vector<double>& v = CachedPoints(Ch);
        if (i >= 0 && size_t(i) < v.size()) return v[size_t(i)];
    }
    return SignalObj(Ch).GetZoomPointValue(i);
}

// ============================================================================
// Histogram, top and base
// ============================================================================

int BuildVertHist(int32_t* hist, int Ch, bool useRange, int first, int last)
{
    for (int b = 0; b < kVertHistBins; ++b) hist[b] = 0;
    const int n = MeasPointCount(Ch);
    if (!useRange) {
        first = 0;
        last = n - 1;
    }
    if (first < 0) first = 0;
    if (last > n - 1) last = n - 1;
    const TSignalObj& s = SignalObj(Ch);
    int count = 0;
    const double* pts = MeasPoints(Ch, count);
    if (last > count - 1) last = count - 1;
    int counted = 0;
    for (int i = first; i <= last; ++i) {
        const double v = pts[i];
        if (IsAbsentPoint(v)) continue;
        const int y = RoundI(s.Get_Y_MarkerOfVoltZoom(v));
        const int b = y < 512 ? (y + 1) / 4 : (y + 2) / 4;
        if (b < 2 || b > 254) continue;
        ++hist[b];
        ++counted;
    }
    return counted;
}

bool BuildVertHistOfSignal(int Ch)
{
    const bool empty = BuildVertHist(gWholeHist[CheckedCh(Ch)], Ch, false, 0, 0) == 0;
    gWholeEmpty[Ch] = empty;
    return empty;
}

void CountBaseTop(const int32_t* H, bool histMethod, int Ch, double& base, double& top)
{
    int lo = 2, hi = 254;
    for (int i = 2; i <= 254; ++i)
        if (H[i] != 0) {
            lo = i;
            break;
        }
    for (int i = 254; i >= 2; --i)
        if (H[i] != 0) {
            hi = i;
            break;
        }
    double topQ, baseQ;
    if (histMethod && hi - lo >= 3) {
        const int mid = (hi + lo) / 2;
        auto S = [H](int i) { return 2 * H[i - 2] + 5 * H[i - 1] + 10 * H[i] + 5 * H[i + 1] + 2 * H[i + 2]; };
        int t = hi, best = -1;
        for (int i = hi; i >= mid; --i)
            if (S(i) > best) best = S(i), t = i;
        int b = lo;
        best = -1;
        for (int i = lo; i <= mid; ++i)
            if (S(i) > best) best = S(i), b = i;
        if (t > 253) t = 253;
        if (b < 3) b = 3;
        auto peak = [H](int c) {
            int bin = 0, count = 0;
            for (int i = c - 3; i <= c + 3; ++i)
                if (H[i] > count) count = H[i], bin = i;
            return bin;
        };
        topQ = 4.0 * peak(t);
        baseQ = 4.0 * peak(b);
    } else {
        topQ = 4.0 * hi + 1.5;
        baseQ = 4.0 * lo + 1.5;
    }
    top = VoltOfQuantum(Ch, topQ);
    base = VoltOfQuantum(Ch, baseQ);
}

void CountBaseTopOfSignal(int Ch)
{
    const TMeasSourceDefs& d = MeasDefs(Ch);
    if (d.Method == mmeMarker) {
        gDefine.SetCountedBaseTopGlobV(Ch, mtbBase, VoltOfQuantum(Ch, d.Base));
        gDefine.SetCountedBaseTopGlobV(Ch, mtbTop, VoltOfQuantum(Ch, d.Top));
        return;
    }
    double base, top;
    CountBaseTop(gWholeHist[CheckedCh(Ch)], d.Method == mmeHist, Ch, base, top);
    gDefine.SetCountedBaseTopGlobV(Ch, mtbBase, base);
    gDefine.SetCountedBaseTopGlobV(Ch, mtbTop, top);
    SetLevelEditorsFromTopBase(Ch);
}

void SetLevelEditorsFromTopBase(int Ch)
{
    SetMeasBaseTopFromProgram(Ch, QuantumOfVolt(Ch, gDefine.GetCountedBaseTopGlobV(Ch, mtbBase)),
                              QuantumOfVolt(Ch, gDefine.GetCountedBaseTopGlobV(Ch, mtbTop)));
}

// ============================================================================
// Thresholds
// ============================================================================

void CountThresholdsOfSignal(int Ch)
{
    const TMeasSourceDefs& d = MeasDefs(Ch);
    if (d.Thresh == mthCustom && d.Unit != mtuPercent) {
        for (int i = 0; i < 3; ++i) {
            const int q = d.QuantThresh[i];
            if (d.Unit == mtuVolt)
                gThresholdTexts[i] = FormatValueWithEngPrefix(ammBoth, 3, false, VoltOfQuantum(Ch, q)) +
                                     SignalObj(Ch).OsnEdinicaYZoom();
            else
                gThresholdTexts[i] = FormatValueWithEngPrefix(ammBoth, 3, false, q / 1024.0 * 8 - 4) + GetS(QStringLiteral("div"));
            ApplyCustomThreshold(Ch, TPorog(i), false, false);
        }
        return;
    }
    double p[3];
    ThresholdPercents(Ch, p);
    const double base = gDefine.GetCountedBaseTopGlobV(Ch, mtbBase);
    const double ampl = gDefine.GetCountedAmplGlob(Ch);
    for (int i = 0; i < 3; ++i) {
        gDefine.SetCountedThresholds(Ch, TPorog(i), base + ampl * p[i] / 100);
        gThresholdTexts[i] = QString::asprintf("%4.1f%%", p[i]);
    }
}

void ApplyCustomThreshold(int Ch, TPorog index, bool fromPercent, bool keepOther)
{
    const double base = gDefine.GetCountedBaseTopGlobV(Ch, mtbBase);
    const double top = gDefine.GetCountedBaseTopGlobV(Ch, mtbTop);
    const bool spanUsable = top - base >= 0.01;
    TMeasSourceDefs& d = MeasDefs(Ch);
    double level;
    if (fromPercent) {
        if (!spanUsable) return;
        level = base + (top - base) * d.PercThresh[index] / 100;
        if (!keepOther) SetMeasQuantThreshFromProgram(Ch, index, QuantumOfVolt(Ch, level));
    } else {
        int q = d.QuantThresh[index];
        if (q < 2) q = 2;
        if (q > 1022) q = 1022;
        level = VoltOfQuantum(Ch, q);
        // A level given in volts or divisions does not depend on top and
        // base; only its percent view needs a usable span.
        if (!keepOther && spanUsable) SetMeasPercThreshFromProgram(Ch, index, (level - base) / (top - base) * 100);
    }
    gDefine.SetCountedThresholds(Ch, index, level);
}

void ThresholdsFromPercents(int Ch)
{
    const TMeasSourceDefs& d = MeasDefs(Ch);
    if (d.Thresh == mthCustom && d.Unit != mtuPercent) return;
    double p[3];
    ThresholdPercents(Ch, p);
    const double base = gDefine.GetCountedBaseTopGlobV(Ch, mtbBase);
    const double span = gDefine.GetCountedAmplGlob(Ch);
    for (int i = 0; i < 3; ++i) {
        const double level = base + span * p[i] * 0.01;
        gDefine.SetCountedThresholds(Ch, TPorog(i), level);
        SetMeasQuantThreshFromProgram(Ch, TPorog(i), QuantumOfVolt(Ch, level));
    }
}

void SetThresholdEditorsFromLevels(int Ch)
{
    const bool flat = gDefine.GetCountedAmplGlob(Ch) == 0;
    static const double kFlat[3] = {0.5, 0.0, -0.5};
    for (int i = 0; i < 3; ++i)
        SetMeasQuantThreshFromProgram(
            Ch, TPorog(i), QuantumOfVolt(Ch, flat ? kFlat[i] : gDefine.GetCountedThresholds(Ch, TPorog(i))));
}

void SetPercentEditorsFromLevels(int Ch)
{
    const double ampl = gDefine.GetCountedAmplGlob(Ch);
    const double base = gDefine.GetCountedBaseTopGlobV(Ch, mtbBase);
    static const double kFlat[3] = {70, 50, 30};
    for (int i = 0; i < 3; ++i)
        SetMeasPercThreshFromProgram(
            Ch, TPorog(i),
            ampl == 0 ? kFlat[i]
                      : std::nearbyint((gDefine.GetCountedThresholds(Ch, TPorog(i)) - base) / ampl * 1000) / 10);
}

// ============================================================================
// Gate
// ============================================================================

bool CountMarginsOfSignal(int Ch)
{
    const TMeasSourceDefs& d = MeasDefs(Ch);
    const TSignalObj& s = SignalObj(Ch);
    const int n = MeasPointCount(Ch);
    int left, right;
    if (d.MargMode == mmmMarker) {
        left = RoundI(s.GetPointOfSignal_for_X_Quantum(d.LeftMarker));
        right = RoundI(s.GetPointOfSignal_for_X_Quantum(d.RightMarker));
        if (left < 0) left = 0;
        if (right >= n) right = n - 1;
    } else {
        left = 0;
        right = n - 1;
        const int e0 = FindNthSlope(Ch, d.LeftSlope, false);
        const int e1 = FindNthSlope(Ch, d.RightSlope, true);
        if (e0 > 0) left = e0 - 1;
        if (e1 >= left) right = e1;
    }
    gDefine.SetCountedMargins(Ch, mmlrLeft, left);
    gDefine.SetCountedMargins(Ch, mmlrRight, right);
    if (d.MargMode == mmmSlope) SyncMarkersToMargins(Ch);
    return true;
}

void SyncMarkersToMargins(int Ch)
{
    const int left = gDefine.GetCountedMargins(Ch, mmlrLeft);
    const int right = gDefine.GetCountedMargins(Ch, mmlrRight);
    if (left >= right) return;
    const TSignalObj& s = SignalObj(Ch);
    SetMeasMarkersFromProgram(Ch, RoundI(s.GetX_Quantum_for_PointOfSignal(left)),
                              RoundI(s.GetX_Quantum_for_PointOfSignal(right)));
}

void CountGateLevels(int Ch)
{
    const int left = gDefine.GetCountedMargins(Ch, mmlrLeft);
    const int right = gDefine.GetCountedMargins(Ch, mmlrRight);
    const bool empty = BuildVertHist(gGateHist[CheckedCh(Ch)], Ch, true, left, right) == 0;
    gGateEmpty[Ch] = empty;
    if (empty) return;
    double base, top;
    CountBaseTop(gGateHist[Ch], true, Ch, base, top);
    gDefine.SetCountedBaseTopBetweenMargs(Ch, mtbTop, top);
    gDefine.SetCountedBaseTopBetweenMargs(Ch, mtbBase, base);
}

// ============================================================================
// Crossings
// ============================================================================

double FindRisingCrossing(int Ch, int& pos, int level, int& levelY, int& crossX, bool wholeRecord)
{
    int count = 0;
    const double* pts = MeasPoints(Ch, count);
    const int last = std::min(SearchLast(Ch, wholeRecord), count - 1);
    const double up = gDefine.GetCountedThresholds(Ch, prgUpper);
    const double low = gDefine.GetCountedThresholds(Ch, prgLower);
    const double lv = gDefine.GetCountedThresholds(Ch, TPorog(level));
    if (last < pos || SpanTooNarrow(Ch, 0.1)) return -1;
    if (pos < 0) pos = 0;
    const int start = pos;
    levelY = QuantumOfVolt(Ch, lv);
    while (pos <= last) {
        const double v = pts[pos];
        if (!IsAbsentPoint(v) && v <= low) break;
        ++pos;
    }
    if (pos > last) return -1;
    int cand = -1;
    for (; pos <= last; ++pos) {
        const double v = pts[pos];
        if (IsAbsentPoint(v)) continue;
        if (v <= low) cand = -1;
        if (v >= lv && cand < 0) cand = pos;
        if (v >= up) break;
    }
    // Thresholds out of order can reach the upper one without a candidate.
    if (pos > last || cand < 0) return -1;
    // With the upper threshold below the lower one the scan can end on the
    // point it armed on; step past it so that repeated searches advance.
    if (pos <= start) pos = start + 1;
    const double ps = InterpolateCrossing(pts, cand, lv);
    if (ps > 0) crossX = RoundI(SignalObj(Ch).GetX_Quantum_for_PointOfSignal(ps));
    return ps;
}

double FindFallingCrossing(int Ch, int& pos, int level, int& levelY, int& crossX, bool wholeRecord)
{
    int count = 0;
    const double* pts = MeasPoints(Ch, count);
    const int last = std::min(SearchLast(Ch, wholeRecord), count - 1);
    const double up = gDefine.GetCountedThresholds(Ch, prgUpper);
    const double low = gDefine.GetCountedThresholds(Ch, prgLower);
    const double lv = gDefine.GetCountedThresholds(Ch, TPorog(level));
    if (last < pos || SpanTooNarrow(Ch, 0.1)) return -1;
    if (pos < 0) pos = 0;
    levelY = QuantumOfVolt(Ch, lv);
    while (pos <= last) {
        const double v = pts[pos];
        if (!IsAbsentPoint(v) && v >= up) break;
        ++pos;
    }
    if (pos > last) return -1;
    ++pos;
    int cand = -1;
    for (; pos <= last; ++pos) {
        const double v = pts[pos];
        if (IsAbsentPoint(v)) continue;
        if (v >= up) cand = -1;
        if (v <= lv && cand < 0) cand = pos;
        if (v <= low) break;
    }
    if (pos > last || cand < 0) return -1;
    const double ps = InterpolateCrossing(pts, cand, lv);
    if (ps > 0) crossX = RoundI(SignalObj(Ch).GetX_Quantum_for_PointOfSignal(ps));
    return ps;
}

// ============================================================================
// Edge table and edge numbers
// ============================================================================

namespace {
// First point at or below the lower threshold (absent points stop too), or
// past the end.
int SkipAboveLow(int Ch)
{
    const int n = MeasPointCount(Ch);
    const double low = gDefine.GetCountedThresholds(Ch, prgLower);
    int count = 0;
    const double* pts = MeasPoints(Ch, count);
    int pos = 0;
    while (pos < n && pos < count && pts[pos] > low) ++pos;
    return pos;
}
} // namespace

void FindSlopesOfSignal(int Ch)
{
    const TMeasPointScope points;
    gSlopes[0] = kSlopeTableEnd;
    if (SpanTooNarrow(Ch, 0.05)) return;
    int pos = SkipAboveLow(Ch);
    int ly = 0, cx = 0;
    for (int k = 0; k < kSlopeTableSize - 1; ++k) {
        const double ps = (k % 2 == 0) ? FindRisingCrossing(Ch, pos, prgMiddle, ly, cx, true)
                                       : FindFallingCrossing(Ch, pos, prgMiddle, ly, cx, true);
        if (ps < 0) {
            gSlopes[k] = kSlopeTableEnd;
            return;
        }
        gSlopes[k] = RoundI(ps);
    }
    // A full table keeps the first edges and stays terminated.
    gSlopes[kSlopeTableSize - 1] = kSlopeTableEnd;
}

int FindNearestSlope(int x, bool first)
{
    int best = -1;
    int bestDist = 50000;
    for (int i = 0; i <= 2048 && gSlopes[i] != kSlopeTableEnd; ++i) {
        const int dist = std::abs(gSlopes[i] - x);
        if (dist < bestDist) {
            bestDist = dist;
            best = i;
        }
    }
    if (best >= 0) return best;
    return first ? 0 : 1000;
}

int FindNthSlope(int Ch, int v, bool rightSide)
{
    const TMeasPointScope points;
    if (SpanTooNarrow(Ch, 0.05)) return -1;
    const int n = MeasPointCount(Ch);
    int pos = SkipAboveLow(Ch);
    if (pos >= n) return -1;
    const TMeasSourceDefs& d = MeasDefs(Ch);
    const int level = rightSide ? d.RightTresh : d.LeftTresh;
    const bool rising = v % 2 == 0;
    double ps = -1;
    int ly = 0, cx = 0;
    for (int k = 0; k < v / 2 + 1; ++k) {
        ps = rising ? FindRisingCrossing(Ch, pos, level, ly, cx, true) : FindFallingCrossing(Ch, pos, level, ly, cx, true);
        if (ps < 0) return -1;
    }
    return RoundI(ps);
}

void SyncSlopesToMargins(int Ch)
{
    FindSlopesOfSignal(Ch);
    const int l = FindNearestSlope(gDefine.GetCountedMargins(Ch, mmlrLeft), true);
    const int r = FindNearestSlope(gDefine.GetCountedMargins(Ch, mmlrRight), false);
    if (l < r) SetMeasSlopesFromProgram(Ch, l, r);
}

TMeasDefinitionLines MeasDefinitionLinesOf(int Ch)
{
    const TMeasSourceDefs& d = MeasDefs(Ch);
    const TSignalObj& s = SignalObj(Ch);
    TMeasDefinitionLines l;
    if (d.MargMode == mmmMarker) {
        l.Left = d.LeftMarker;
        l.Right = d.RightMarker;
    } else {
        l.Left = RoundI(s.GetX_Quantum_for_PointOfSignal(gDefine.GetCountedMargins(Ch, mmlrLeft)));
        l.Right = RoundI(s.GetX_Quantum_for_PointOfSignal(gDefine.GetCountedMargins(Ch, mmlrRight)));
    }
    l.Top = d.Top;
    l.Bot = d.Base;
    l.Up = QuantumOfVolt(Ch, gDefine.GetCountedThresholds(Ch, prgUpper));
    l.Mid = QuantumOfVolt(Ch, gDefine.GetCountedThresholds(Ch, prgMiddle));
    l.Low = QuantumOfVolt(Ch, gDefine.GetCountedThresholds(Ch, prgLower));
    return l;
}

void HideMeasDefinitionLayer()
{
    if (!gDefinitionLayerDrawn) return;
    gDefinitionLayerDrawn = false;
    if (TMeasDefinitionPainter paint = MeasDefinitionPainter()) paint(GetMeasDisplaySource(), nullptr);
}

void ShowMeasDefinitions(int Ch)
{
    if (Ch != GetMeasDisplaySource()) return;
    if (!IsMeasPageVisible()) {
        HideMeasDefinitionLayer();
        return;
    }
    if (IsMeasOff() || !MeasSettings().View || !SignalSources().SignalVisible(Ch)) return;
    TMeasDefinitionPainter paint = MeasDefinitionPainter();
    if (!paint) return;
    TMeasDefinitionLines lines;
    if (SignalObj(Ch).Spectrum()) {
        const TMeasSourceDefs& d = MeasDefs(Ch);
        const TSignalObj& s = SignalObj(Ch);
        lines.Spectrum = true;
        if (d.FFTMethod == 1) {
            const double level = s.LogarithmicYScale() ? d.PeakLevel : std::pow(10.0, d.PeakLevel / 20);
            lines.Level = RoundI(s.Get_Y_MarkerOfVoltZoom(level));
            lines.Left = lines.Right = -1;
        } else {
            lines.Left = d.FFTLeft;
            lines.Right = d.FFTRight;
        }
    } else {
        lines = MeasDefinitionLinesOf(Ch);
    }
    paint(Ch, &lines);
    gDefinitionLayerDrawn = true;
}

QString EdgeNumberText(int v)
{
    return QStringLiteral("  ") + QString::number(v / 2 + 1) +
           GetS(v % 2 == 0 ? QStringLiteral("Rising") : QStringLiteral("Falling"));
}
