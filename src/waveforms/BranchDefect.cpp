/*
 * Computes two traces from a waveform. The first collects the hits of successive waveforms of a
 * live source in a screen-sized histogram and, once there are enough, derives a clean trace:
 * averaged interval points give a rough curve and its threshold crossings, these locate the top
 * and bottom plateaus, and the plateaus bound the slices from which the edges are redrawn. Each of
 * these steps uses the fields the one before has set, so their order is fixed. The second averages
 * the samples in eight interleaved branches and draws the means as steps. A set of callbacks lets
 * the module check and change the acquisition settings the second one needs.
 */
#include "waveforms/BranchDefect.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "waveforms/SignalObj.h"

namespace {

constexpr int kCols = 4001;  // X quanta 0..4000
constexpr int kRows = 1024;  // Y quanta 0..1023, hits in rows 1..1023
constexpr int kLastCol = 4000;
constexpr int kLastRow = 1023;
constexpr int kIntervals = 100;
constexpr int64_t kHitsToDevelop = 10000;
constexpr int kLiveSignals = 8;

struct TRect {
    int Left, Top, Right, Bottom;
};

// Orders the sides and clamps them to the screen: columns 0..4000, rows 1..1023.
TRect Normalised(int left, int top, int right, int bottom)
{
    TRect r;
    if (left > right) std::swap(left, right);
    r.Left = std::clamp(left, 0, kLastCol);
    r.Right = std::clamp(right, r.Left, kLastCol);
    // Rows grow upwards, so Top is the larger number; callers may pass the two in either order.
    if (bottom > top) std::swap(top, bottom);
    r.Bottom = std::clamp(bottom, 1, kLastRow);
    // Clamping against the opposite side leaves at least one row, and likewise one column: a
    // rectangle wholly off the screen shrinks onto its edge.
    r.Top = std::clamp(top, r.Bottom, kLastRow);
    return r;
}

} // namespace

// Hits of one operand over the screen, X 0..4000 and Y 1..1023 quanta, with
// values off the screen vertically counted in the edge rows. It restarts
// whenever the operand's scale changes, so that it never mixes waveforms of
// different scales.
class TDeveloperHist {
public:
    // About 4.1 million 32-bit cells, some 16 MB for each developer.
    TDeveloperHist() : FCells(size_t(kCols) * kRows, 0u) {}

    // Turns each sample into a column by its time from the left screen edge and into a row by its
    // distance from the vertical offset, then counts it in the cell, the row total and the grand
    // total together.
    void AddSignal(const TSignalObj& s)
    {
        const double timeByQuantum = s.TimeFreq_ToDiv() * kXDivisions / kXQuantaPerScreen;
        const double left = s.Time_LeftScreen_Main();
        const double mid = s.SmartVertOffset(), pos = s.SmartVertPosition();
        const double kVolt = kYQuantaPerScreen / (s.VoltByDivZoom() * kYDivisions);
        // The negated comparison also catches NaN. A waveform with an unusable scale is ignored
        // and the hits collected so far stay.
        if (!(timeByQuantum > 0) || !std::isfinite(timeByQuantum) || !std::isfinite(kVolt)) return;
        // The comparison is exact: the smallest change of any of the five values starts the
        // histogram afresh.
        if (!FHasScale || left != FTime0 || timeByQuantum != FTimeByQuantum || mid != FMid || pos != FVertPos ||
            kVolt != FKVolt) {
            FHasScale = true;
            FTime0 = left;
            FTimeByQuantum = timeByQuantum;
            FMid = mid;
            FVertPos = pos;
            FKVolt = kVolt;
            Restart();
        }
        // Position 0 puts the offset value on row 512, and each unit of position moves it by 128
        // rows.
        const double yMid = (pos * 0.25 + 1) * 512;
        const double dt = s.ArgNaTchkMain(), t0 = s.FactFirstPointTime();
        const int n = std::min(s.KolPointsAbs(), kMaxSignalPoints);
        for (int i = 0; i < n; ++i) {
            const double v = s.GetZoomPointValue(i);
            if (!(v > -1e37)) continue;  // absent (or not a number)
            const double xd = std::nearbyint((i * dt + t0 - FTime0) / FTimeByQuantum);
            // Samples beside the screen are dropped, not piled up in the edge columns, where they
            // would distort the averages. The test comes before the cast, which needs a value that
            // fits an int.
            if (!(xd >= 0 && xd <= kLastCol)) continue;
            double yd = std::nearbyint((v - FMid) * FKVolt + yMid);
            // std::clamp passes a NaN through, and casting that to int is undefined.
            if (std::isnan(yd)) continue;
            yd = std::clamp(yd, 1.0, double(kLastRow));
            const int x = int(xd), y = int(yd);
            ++FCells[size_t(x) * kRows + size_t(y)];
            ++FRowHits[y];
            ++FHits;
        }
    }

    int64_t Hits() const { return FHits; }
    // Highest and lowest occupied row; -1 and kRows for an empty histogram.
    int HighestRow() const
    {
        for (int y = kLastRow; y >= 1; --y)
            if (FRowHits[y]) return y;
        // Together with the 1024 of LowestRow this makes highest less than lowest, which
        // FindIntervalPoints uses as its test for an empty histogram.
        return -1;
    }
    int LowestRow() const
    {
        for (int y = 1; y <= kLastRow; ++y)
            if (FRowHits[y]) return y;
        return kRows;
    }

    // Centre of mass of the hits in a rectangle; the hit count. Without hits
    // the centre is the rectangle's middle column and row -1.
    int64_t CentreOfRect(int left, int top, int right, int bottom, double& midX, double& midY) const
    {
        const TRect r = Normalised(left, top, right, bottom);
        int64_t hits = 0;
        double sx = 0, sy = 0;
        for (int x = r.Left; x <= r.Right; ++x) {
            const uint32_t* col = &FCells[size_t(x) * kRows];
            for (int y = r.Bottom; y <= r.Top; ++y) {
                const uint32_t h = col[y];
                if (!h) continue;
                // Hits are the weights: three in column 10 and one in column 14 give a centre of
                // 11.
                hits += h;
                sx += double(x) * h;
                sy += double(y) * h;
            }
        }
        if (hits == 0) {
            midX = (r.Left + r.Right) / 2.0;
            midY = -1;
        } else {
            midX = sx / double(hits);
            midY = sy / double(hits);
        }
        return hits;
    }

    // Statistics of the row histogram of a rectangle.
    struct TRowStats {
        int64_t Hits = 0;
        double Mean = 0, Dispersion = 0;
        // The start values lie at the opposite ends, so the first occupied row replaces both; with
        // no hits they stay 1024 and 0.
        int Lowest = kRows, Highest = 0;
    };
    TRowStats RowStats(int left, int top, int right, int bottom) const
    {
        const TRect r = Normalised(left, top, right, bottom);
        std::vector<int64_t> bins(size_t(kRows), 0);
        TRowStats st;
        for (int x = r.Left; x <= r.Right; ++x) {
            const uint32_t* col = &FCells[size_t(x) * kRows];
            for (int y = r.Bottom; y <= r.Top; ++y) bins[size_t(y)] += col[y];
        }
        double s = 0;
        for (int y = 0; y < kRows; ++y) {
            const int64_t c = bins[size_t(y)];
            if (!c) continue;
            st.Hits += c;
            s += double(y) * double(c);
            st.Lowest = std::min(st.Lowest, y);
            st.Highest = std::max(st.Highest, y);
        }
        if (st.Hits == 0) return st;
        st.Mean = s / double(st.Hits);
        double d = 0;
        for (int y = st.Lowest; y <= st.Highest; ++y) d += double(bins[size_t(y)]) * (y - st.Mean) * (y - st.Mean);
        // Despite its name this is a standard deviation in rows, not its square.
        st.Dispersion = std::sqrt(d / double(st.Hits));
        return st;
    }

private:
    void Restart()
    {
        std::fill(FCells.begin(), FCells.end(), 0u);
        std::fill(std::begin(FRowHits), std::end(FRowHits), 0);
        FHits = 0;
    }

    std::vector<uint32_t> FCells;  // column-major: cell (x, y) at x * kRows + y
    // Row totals kept alongside the cells, so finding the occupied rows needs no pass over all
    // columns; they must change together with FCells and FHits.
    int64_t FRowHits[kRows] = {};
    int64_t FHits = 0;
    bool FHasScale = false;
    double FTime0 = 0, FTimeByQuantum = 0, FMid = 0, FVertPos = 0, FKVolt = 0;
};

// ============================================================================
// TSignalDeveloper
// ============================================================================

TSignalDeveloper::TSignalDeveloper(TSignalObj* aIsto, TSignalObj* aDesto)
    : FIsto(aIsto),
      FDesto(aDesto),
      FIntervalPointsX(kIntervals, 0.0),
      FIntervalPointsY(kIntervals, -1.0),
      FMasterSignalQua(kCols, 0.0),
      FSlopesMasterSignalQua(kCols, 0.0),
      FHist(std::make_unique<TDeveloperHist>())
{
}

// Defined here because the unique_ptr needs the complete TDeveloperHist to delete it.
TSignalDeveloper::~TSignalDeveloper() = default;

void TSignalDeveloper::AddNewSignal(const TSignalObj& Ist) { FHist->AddSignal(Ist); }

int64_t TSignalDeveloper::Hits() const { return FHist->Hits(); }

// Cuts the screen into 100 strips of 40 columns and takes the centre of mass of each as one point
// of a rough trace. Also sets the trace's ends and its highest and lowest averaged row, which the
// later steps start from.
bool TSignalDeveloper::FindIntervalPoints()
{
    const int a = FHist->HighestRow(), b = FHist->LowestRow();
    if (a < b) return false;
    double mx, my;
    // Between 30 and 70 % of the occupied height there must be at least 100 hits, otherwise there
    // is no transition to work on. With rows 200 to 800 occupied the band is 380 to 620.
    if (FHist->CentreOfRect(0, (7 * a + 3 * b + 5) / 10, kLastCol, (3 * a + 7 * b + 5) / 10, mx, my) < 100) return false;
    bool any = false;
    double hi = 0, lo = 0;
    for (int i = 0; i < kIntervals; ++i) {
        // An interval without hits has no centre; it is left out of the
        // trace instead of pulling it down to row -1.
        if (FHist->CentreOfRect(40 * i, a, 40 * i + 39, b, mx, my) == 0) my = -1;
        FIntervalPointsX[size_t(i)] = mx;
        FIntervalPointsY[size_t(i)] = my;
        if (my < 0) continue;
        hi = any ? std::max(hi, my) : my;
        lo = any ? std::min(lo, my) : my;
        any = true;
    }
    if (!any) return false;
    // At least one strip has hits here, so both searches end.
    int first = 0, last = kIntervals - 1;
    while (FIntervalPointsY[size_t(first)] < 0) ++first;
    while (FIntervalPointsY[size_t(last)] < 0) --last;
    // The outer columns of the first and last occupied strips: strips 3 and 90 give 120 and 3639.
    FTraceLeft = 40.0 * first;
    FTraceRight = last == kIntervals - 1 ? kLastCol : 40.0 * last + 39;
    FMaxYQ = NearestInt(hi);
    FMinYQ = NearestInt(lo);
    return true;
}

// Joins the interval points with straight lines, bridging empty strips, and holds the first and
// last value out to the screen edges. FindIntervalPoints must have succeeded, since front() and
// back() need at least one occupied strip.
void TSignalDeveloper::BuildMasterSignal()
{
    std::vector<int> present;
    for (int i = 0; i < kIntervals; ++i)
        if (FIntervalPointsY[size_t(i)] >= 0) present.push_back(i);
    // Only moves forward: the columns ascend, and so do the centres, each lying inside its own
    // strip.
    size_t seg = 0;
    for (int x = 0; x <= kLastCol; ++x) {
        const int first = present.front(), last = present.back();
        double y;
        if (x <= FIntervalPointsX[size_t(first)]) {
            y = FIntervalPointsY[size_t(first)];
        } else if (x >= FIntervalPointsX[size_t(last)]) {
            y = FIntervalPointsY[size_t(last)];
        } else {
            while (seg + 1 < present.size() && FIntervalPointsX[size_t(present[seg + 1])] < x) ++seg;
            const size_t i0 = size_t(present[seg]), i1 = size_t(present[seg + 1]);
            y = InterpolateLinear(FIntervalPointsX[i0], FIntervalPointsY[i0], FIntervalPointsX[i1], FIntervalPointsY[i1], x);
        }
        FMasterSignalQua[size_t(x)] = y;
    }
}

void TSignalDeveloper::FindCriticalPoints()
{
    // Provisional levels from the interval means; MeasureLevelPlateau replaces them, while the
    // thresholds keep these values.
    FTopQ = FMaxYQ;
    FBotQ = FMinYQ;
    // Thresholds at 10, 50 and 90 % of the height: levels 200 and 800 give 260, 500 and 740.
    FThreshs[0] = (9 * FBotQ + FTopQ) / 10;
    FThreshs[1] = (FBotQ + FTopQ) / 2;
    FThreshs[2] = (FBotQ + 9 * FTopQ) / 10;
    // Classes 0 to 3 are the bands between the thresholds. Crossing kinds 1, 2, 3 rise through 10,
    // 50 and 90 %, and kinds 6, 7, 8 fall through 90, 50 and 10 %.
    auto classOf = [this](double y) { return y < FThreshs[0] ? 0 : y < FThreshs[1] ? 1 : y < FThreshs[2] ? 2 : 3; };
    auto levelOf = [this](int kind) { return kind == 1 || kind == 8 ? FThreshs[0] : kind == 2 || kind == 7 ? FThreshs[1] : FThreshs[2]; };

    FMCriticalPoints.clear();
    int prev = -1;
    for (int i = 0; i < kIntervals; ++i) {
        if (FIntervalPointsY[size_t(i)] < 0) continue;
        if (prev >= 0) {
            const double x0 = FIntervalPointsX[size_t(prev)], y0 = FIntervalPointsY[size_t(prev)];
            const double x1 = FIntervalPointsX[size_t(i)], y1 = FIntervalPointsY[size_t(i)];
            const int c0 = classOf(y0), c1 = classOf(y1);
            // Rising passes 1, 2, 3 from the class above c0 up to c1; falling
            // passes 6, 7, 8 from the class below c0 down to c1.
            if (c1 > c0) {
                // A step from row 300 to row 780 goes from class 1 to class 3 and records kinds 2
                // and 3. The interpolation runs with X and Y swapped to find the column of the
                // level; the rows differ because the classes do.
                for (int c = c0 + 1; c <= c1; ++c) FMCriticalPoints.push_back({c, InterpolateLinear(y0, x0, y1, x1, levelOf(c))});
            } else if (c1 < c0) {
                for (int c = c0; c > c1; --c) {
                    const int kind = 9 - c;  // leaving class 3 is 6, class 2 is 7, class 1 is 8
                    FMCriticalPoints.push_back({kind, InterpolateLinear(y0, x0, y1, x1, levelOf(kind))});
                }
            }
        }
        prev = i;
    }
    FCriticalPointsCount = int(FMCriticalPoints.size());
}

// Finds the stretch between the crossing that enters the level and the next one that leaves it,
// and averages the hits in its middle. The top runs from kind 3 to kind 6, the bottom from kind 8
// to kind 1.
bool TSignalDeveloper::MeasureLevelPlateau(bool top)
{
    if (FMCriticalPoints.empty()) return false;
    const int startKind = top ? 3 : 8, endKind = top ? 6 : 1;
    double w = -1, s = -1;
    size_t from = 0;
    for (size_t i = 0; i < FMCriticalPoints.size(); ++i)
        if (FMCriticalPoints[i].Kind == startKind) {
            w = FMCriticalPoints[i].X;
            from = i + 1;
            break;
        }
    bool after = false;
    for (size_t i = from; i < FMCriticalPoints.size(); ++i)
        if (FMCriticalPoints[i].Kind == endKind) {
            s = FMCriticalPoints[i].X;
            after = true;
            break;
        }
    double l = w, r = s;
    if (!after) {
        // The level is only cut on one side: the longer of the part before
        // the first end crossing and the part after the start crossing.
        for (const auto& c : FMCriticalPoints)
            if (c.Kind == endKind) {
                s = c.X;
                break;
            }
        // With the trace spanning 0 to 4000, an end crossing at 1500 and a start crossing at 3000,
        // the left part is longer and 0 to 1500 is used.
        if (FTraceRight - w < s - FTraceLeft) {
            l = FTraceLeft;
            r = s;
        } else {
            l = w;
            r = FTraceRight;
        }
    }
    // Only the middle fifth counts, which keeps the edges out of the mean: a plateau from 1000 to
    // 2000 is measured from 1400 to 1600.
    const int x1 = NearestInt((60 * l + 40 * r) / 100), x2 = NearestInt((40 * l + 60 * r) / 100);
    const int mid = NearestInt(FThreshs[1]);
    const auto st = top ? FHist->RowStats(x1, kLastRow, x2, mid) : FHist->RowStats(x1, mid, x2, 1);
    if (st.Hits < 51) return false;
    if (top) {
        FTopQ = st.Mean;
        // The edge slices stop five rows short of the plateau's own spread, so that its noise does
        // not pull their centres sideways; the bottom does the same upwards.
        FTopSlopes = st.Lowest - 5;
    } else {
        FBotQ = st.Mean;
        FBotSlopes = st.Highest + 5;
    }
    return true;
}

// Picks one edge near the screen centre, bounds it by the middles of the plateaus on both sides,
// and stores the centre of mass of nine horizontal slices between the two slope limits. Needs the
// crossings and both plateau measurements.
bool TSignalDeveloper::MeasureSlopeSlices(bool rising)
{
    const int e = rising ? 0 : 1;
    const int midKind = rising ? 2 : 7, farKind = rising ? 3 : 8, backKind = rising ? 6 : 1;
    const int nearKind = rising ? 1 : 6, otherKind = rising ? 8 : 3;
    const int n = int(FMCriticalPoints.size());
    // The 50 % crossing nearest to the screen centre (the first of equals).
    int p = -1;
    double best = 0;
    for (int i = 0; i < n; ++i) {
        const auto& c = FMCriticalPoints[size_t(i)];
        const double d = std::fabs(c.X - 2000);
        // Only a strictly smaller distance replaces the choice, so the leftmost of two equally
        // near crossings is kept.
        if (c.Kind != midKind || d > 2000 || (p >= 0 && d >= best)) continue;
        best = d;
        p = i;
    }
    if (p < 0) return false;

    bool haveFar = false;
    double farX = 0, backX = FTraceRight;
    for (int i = p + 1; i < n; ++i) {
        const auto& c = FMCriticalPoints[size_t(i)];
        if (c.Kind == backKind) {
            backX = c.X;
            break;
        }
        if (c.Kind == farKind) {
            farX = c.X;
            haveFar = true;
        }
    }
    if (!haveFar) return false;
    // Half way between the end of this edge and the start of the opposite one, or the end of the
    // trace if none follows.
    const double right = (farX + backX) / 2;

    bool haveNear = false;
    double nearX = 0, otherX = FTraceLeft;
    for (int i = p - 1; i >= 0; --i) {
        const auto& c = FMCriticalPoints[size_t(i)];
        if (c.Kind == otherKind) {
            otherX = c.X;
            break;
        }
        if (c.Kind == nearKind) {
            nearX = c.X;
            haveNear = true;
        }
    }
    // Without the start of the edge its extent is unknown.
    if (!haveNear) return false;
    const double left = (nearX + otherX) / 2;

    int rows[10];
    rows[0] = FBotSlopes;
    for (int k = 1; k <= 8; ++k) rows[k] = int(std::trunc(((9 - k) * double(FBotSlopes) + k * double(FTopSlopes)) / 9));
    // One more than the limit, because each slice ends one row below the next boundary. Limits 210
    // and 750 give slices 210 to 269, 270 to 329 and so on up to 690 to 750.
    rows[9] = FTopSlopes + 1;
    const int xl = NearestInt(left), xr = NearestInt(right);
    for (int l = 0; l < 9; ++l) {
        double mx, my;
        // One slice with fewer than 300 hits rejects the whole edge.
        if (FHist->CentreOfRect(xl, rows[l + 1] - 1, xr, rows[l], mx, my) < 300) return false;
        FSlopesCriticPnts[e][l][0] = mx;
        FSlopesCriticPnts[e][l][1] = my;
    }
    return true;
}

void TSignalDeveloper::BuildSlope(bool rising)
{
    const int e = rising ? 0 : 1;
    double px[9], py[9];
    for (int l = 0; l < 9; ++l) {
        // Slices are stored from bottom to top; a falling edge is read backwards so that its
        // points run from left to right.
        const int src = rising ? l : 8 - l;
        px[l] = FSlopesCriticPnts[e][src][0];
        py[l] = FSlopesCriticPnts[e][src][1];
    }
    // Forces the columns at least one apart, so a vertical edge does not give the interpolation a
    // zero width: 100, 100, 100.5 becomes 100, 101, 102.
    for (int l = 1; l < 9; ++l)
        if (px[l] < px[l - 1] + 1) px[l] = px[l - 1] + 1;
    // The edge is drawn between 5 and 95 % of the measured levels: 200 and 800 give 230 and 770.
    // Its ends are found from the first two and the last two slice points.
    const double lowLevel = 0.95 * FBotQ + 0.05 * FTopQ, highLevel = 0.05 * FBotQ + 0.95 * FTopQ;
    const double startLevel = rising ? lowLevel : highLevel, endLevel = rising ? highLevel : lowLevel;
    const double startX = InterpolateLinear(py[0], px[0], py[1], px[1], startLevel);
    const double endX = InterpolateLinear(py[7], px[7], py[8], px[8], endLevel);
    // Also true for a NaN; nothing is drawn then and the rough trace stays in these columns.
    if (!(endX >= startX) || startX > kLastCol || endX < 0) return;
    const int x0 = NearestInt(std::clamp(startX, 0.0, double(kLastCol)));
    const int x1 = NearestInt(std::clamp(endX, 0.0, double(kLastCol)));
    int seg = 0;
    for (int x = x0; x <= x1; ++x) {
        while (seg < 7 && px[seg + 1] < x) ++seg;
        const double y = InterpolateLinear(px[seg], py[seg], px[seg + 1], py[seg + 1], x);
        FSlopesMasterSignalQua[size_t(x)] = std::nearbyint(y);
    }
}

// Runs the whole derivation on the collected hits and writes the trace to the destination. On a
// false return the label has been copied, but the destination's points and time scale have not
// been touched.
bool TSignalDeveloper::DevelopClearSignal()
{
    TSignalObj& result = *FDesto;
    const TSignalObj& operand = *FIsto;
    CopySignalLabel(&result, &operand);
    FEdgeFound[0] = FEdgeFound[1] = false;
    if (!FindIntervalPoints()) return false;
    BuildMasterSignal();
    FindCriticalPoints();
    if (!MeasureLevelPlateau(true)) return false;
    if (!MeasureLevelPlateau(false)) return false;
    // Zero means no edge in this column, so slopes of the previous run have to be wiped first.
    std::fill(FSlopesMasterSignalQua.begin(), FSlopesMasterSignalQua.end(), 0.0);
    for (bool rising : {true, false}) {
        // An edge that cannot be measured is left out on its own; the other may still be drawn.
        if (!MeasureSlopeSlices(rising)) continue;
        FEdgeFound[rising ? 0 : 1] = true;
        BuildSlope(rising);
    }
    // Point k of the trace is X quantum k of the screen.
    const int n = int(kXQuantaPerScreen);
    result.SetFactFirstPointTime(operand.Time_LeftScreen_Main());
    result.SetArgNaTchkMain(operand.TimeFreq_ToDiv() * kXDivisions / kXQuantaPerScreen);
    result.SetKolPointsAbs(n);
    for (int x = 0; x < n; ++x) {
        const double s = FSlopesMasterSignalQua[size_t(x)];
        // Redrawn edges take precedence over the rough trace, and the row is turned back into the
        // operand's units.
        result.FReVAW[size_t(x)] = operand.GetVoltOf_Y_MarkerZoom(s != 0 ? s : FMasterSignalQua[size_t(x)]);
    }
    return true;
}

// ============================================================================
// Module operations
// ============================================================================

namespace {

// One per live source, created on first use and kept so that hits add up from call to call.
std::unique_ptr<TSignalDeveloper> gDevelopers[kLiveSignals];
TBranchDefectAcqLink gAcqLink;

} // namespace

// Adds the operand's waveform at every call and returns false until 10000 hits are collected. With
// 4000 points on the screen each time, and no scale change, the third call is the first to produce
// a trace.
bool DevelopSignalOfSource(int s, TSignalObj& operand, TSignalObj& result)
{
    if (s < 0 || s >= kLiveSignals) KASSERT_FAIL(QStringLiteral("Assertion failure"));
    auto& d = gDevelopers[s];
    if (!d) d = std::make_unique<TSignalDeveloper>(&operand, &result);
    // The trace goes to the function asking for it now, not to the one that
    // happened to create the developer.
    d->FIsto = &operand;
    d->FDesto = &result;
    d->AddNewSignal(operand);
    if (d->Hits() < kHitsToDevelop) return false;
    return d->DevelopClearSignal();
}

void FreeSignalDevelopers()
{
    // Drops the collected hits too: the next call for a source begins with an empty histogram.
    for (auto& d : gDevelopers) d.reset();
}

// Null for an index out of range or a source not yet developed; the pointer is valid until
// FreeSignalDevelopers.
TSignalDeveloper* SignalDeveloper(int s) { return s >= 0 && s < kLiveSignals ? gDevelopers[s].get() : nullptr; }

bool CalcBranchDefectFunction(const TSignalObj& operand, TSignalObj& result)
{
    // Only the means are shown, so plain sums do: the running statistics
    // would spend most of the pass on deviations nobody reads.
    double sum[8] = {}, all = 0;
    int64_t count[8] = {}, allCount = 0;
    const int n = std::min(operand.KolPointsAbs(), kMaxSignalPoints);
    int b = 0;
    for (int i = 0; i < n; ++i) {
        const double v = operand.GetReAbs(i);
        if (IsAbsentPoint(v)) continue;
        all += v;
        ++allCount;
        sum[b] += v;
        ++count[b];
        // Advances only on a present sample, so an absent one does not use up a branch and the
        // next sample takes its turn.
        b = (b + 1) & 7;
    }
    double mean[8];
    for (int k = 0; k < 8; ++k) mean[k] = count[k] ? sum[k] / double(count[k]) : 0.0;
    const double unitsByDiv = operand.VoltNaDelenieAbs();
    CopySignalLabel(&result, &operand);
    constexpr int kPoints = 2000;
    result.SetKolPointsAbs(kPoints);
    // Each mean fills 100 points and the eight repeat after 800, so point 850 shows branch 0
    // again.
    for (int k = 0; k < kPoints; ++k) result.FReVAW[size_t(k)] = mean[(k / 100) % 8];
    result.SetMiddle_Y_Value(allCount ? all / double(allCount) : 0.0);
    // The scale is a hundred times finer than the operand's, with the overall mean as the middle,
    // so that small differences between branches become visible.
    result.SetVoltNaDelenieAbs(unitsByDiv / 100);
    return true;
}

void SetBranchDefectAcqLink(const TBranchDefectAcqLink& link) { gAcqLink = link; }

bool CheckBranchDefectSettings()
{
    const TBranchDefectAcqLink& a = gAcqLink;
    // Without all four getters nothing can be checked, and the settings count as right.
    if (!a.GetSamplingMode || !a.GetRecLen || !a.GetResolution || !a.IsAverageMode) return true;
    // Any length above 9900 passes, and the resolution may differ from 2 ns by 1 ps.
    const bool right = a.GetSamplingMode() == 0 && a.GetRecLen() > 9900 && std::fabs(a.GetResolution() - 2e-9) <= 1e-12 &&
                       a.IsAverageMode();
    if (right) return true;
    platform::Dialogs().MessageDlg(
        QStringLiteral("For correct work of Branch Defect Function\r\nnext settings: \r\n  - real Time sampling mode;\r\n"
                       "  - 50 000 points signal length;\r\n  - 2 ns per points sample period\r\n"
                       "  - average 16 acquisition mode\r\nwill be implemented."),
        platform::TMsgDlgType::mtInformation, platform::mbOK);
    if (a.SetTBModeLenResolution) a.SetTBModeLenResolution(0, 50000, 2e-9);
    if (a.SetAverageCount) a.SetAverageCount(16);
    if (a.SetAverageMode) a.SetAverageMode();
    // Reports the state found on entry: false even though the setters have just been called.
    return false;
}
