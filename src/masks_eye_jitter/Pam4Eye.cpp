/*
 * Finds the four levels and two central crossings of a PAM4 signal in an eye histogram, then
 * derives level, eye and parameter values from a second, screen-based hit histogram. Everything
 * passes through one shared state, GState. CalcPam4Eye fills its levels and crossings and must
 * succeed first; Pam4ResultStep turns these into bands, level statistics and eye openings;
 * ComputePam4Param then mostly reads results and places annotation anchors. The cluster and zone
 * finders both compare bin counts with a threshold taken from the counts themselves. A quantity
 * that could not be measured carries kAbsentPoint.
 */
#include "masks_eye_jitter/Pam4Eye.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "common/IniFileDot.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "masks_eye_jitter/EyeBox.h"
#include "masks_eye_jitter/EyeHist.h"
#include "measurements/MeasurementServices.h"
#include "framework/LanguageStrings.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalObj.h"

namespace {

// Single instance for the whole program: a new calculation overwrites the levels and crossings of
// the previous one, and Pam4State hands out a writable reference to it.
TPam4State GState;
constexpr double kU = kAbsentPoint;

// Rejects NaN and infinities as well as the absent marker, so one test covers both unmeasured
// inputs and failed arithmetic.
bool Defined(double v)
{
    return v != kAbsentPoint && std::isfinite(v);
}

// Scales, rounds to a whole number and scales back: 12.3456 with 2 decimals becomes 1234.56, then
// 1235, then 12.35.
double RoundTo(double x, int decimals)
{
    const double k = std::pow(10.0, decimals);
    return std::nearbyint(x * k) / k;
}

// Weighted mean and population deviation of bins a..b; false without hits.
bool WeightedStats(const std::vector<uint64_t>& h, int a, int b, double& mean, double& sigma, double& hits)
{
    // The bins a..b must lie inside h, as nothing is checked here; a > b simply counts as no hits.
    // Counts 1, 2, 1 in bins 4 to 6 give mean 5 and sigma sqrt(2 / 4), about 0.71.
    double n = 0, sx = 0;
    for (int i = a; i <= b; ++i) {
        n += double(h[size_t(i)]);
        sx += double(h[size_t(i)]) * i;
    }
    // Set before the early return, so hits is valid even on false, while mean and sigma then keep
    // what the caller put there.
    hits = n;
    if (n <= 0)
        return false;
    mean = sx / n;
    double d = 0;
    for (int i = a; i <= b; ++i)
        d += double(h[size_t(i)]) * (i - mean) * (i - mean);
    sigma = std::sqrt(d / n);
    return true;
}

// The eye histogram's times are on the source's auxiliary axis; this factor brings positions and
// spreads alike to seconds of the main axis.
double AuxToMain(const TCustomSignalObj& s, double aux)
{
    return aux * s.KAuxToSec();
}

} // namespace

TPam4State& Pam4State()
{
    return GState;
}

// Clusters are runs of bins whose count reaches the threshold, listed by rising row, so index 0 is
// the lowest level. The first pass also yields the gap zones between neighbours; with Split the
// clusters are widened until together they cover every bin from the first to the last hit.
int FindLevelClusters(const std::vector<uint64_t>& Hist, bool Split, const TEyeHist& EyeHist,
                      std::vector<TLevelCluster>& Clusters)
{
    Clusters.clear();
    const int n = int(Hist.size());
    // Empty bins outside the hit range are left out of the statistics, as they would pull the
    // threshold down. A histogram without hits ends here with no clusters.
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i)
        if (Hist[size_t(i)] != 0) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return 0;
    // Threshold from the count statistics between the first and last hit.
    const int m = last - first + 1;
    double mean = 0;
    for (int i = first; i <= last; ++i)
        mean += double(Hist[size_t(i)]);
    mean /= m;
    double dev = 0;
    if (m > 1) {
        for (int i = first; i <= last; ++i)
            dev += (double(Hist[size_t(i)]) - mean) * (double(Hist[size_t(i)]) - mean);
        dev = std::sqrt(dev / (m - 1));
    }
    // A bin is high when it exceeds the mean count by a third of the deviation. The floor of 1
    // keeps empty bins from ever counting as high.
    const double t = std::max(1.0, std::nearbyint(mean + dev / 3));
    int highCount = 0;
    for (int i = first; i <= last; ++i)
        if (double(Hist[size_t(i)]) >= t)
            ++highCount;
    // Minimum run length, a tenth of all high bins: with 60 high bins a run needs 6, so short
    // noise spikes are dropped. It also scales the margins of the gap zones below.
    const int w = std::max(1, NearestInt(highCount / 10.0));

    for (int i = first; i <= last;) {
        if (double(Hist[size_t(i)]) < t) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 <= last && double(Hist[size_t(j + 1)]) >= t)
            ++j;
        if (j - i + 1 >= w) {
            // Stopping at the limit is enough for CalcPam4Eye, which accepts exactly four
            // clusters.
            if (Clusters.size() == 10)
                break;
            TLevelCluster c;
            c.FirstBin = i;
            c.LastBin = j;
            double cm = 0, cs = 0, hits = 0;
            WeightedStats(Hist, i, j, cm, cs, hits);
            c.Centroid = RoundTo(cm, 2);
            c.Value = EyeHist.GetVoltOfHistY(c.Centroid);
            Clusters.push_back(c);
        }
        i = j + 1;
    }
    const int count = int(Clusters.size());
    if (!Split) {
        for (int k = 0; k + 1 < count; ++k) {
            const int a = NearestInt(Clusters[size_t(k)].Centroid), b = NearestInt(Clusters[size_t(k + 1)].Centroid);
            int lo = 0, hi = 0;
            // With widely spaced levels the gap keeps 5 * w rows away from each centroid: a = 100,
            // b = 200, w = 2 gives 111..189. Otherwise the zone is about the middle fifth: a =
            // 100, b = 130 gives 112..118.
            if (20 * w < b - a) {
                lo = a + 5 * w + 1;
                hi = b - 5 * w - 1;
            } else {
                lo = (3 * a + 2 * b + 2) / 5;
                hi = (2 * a + 3 * b + 2) / 5;
            }
            Clusters[size_t(k)].GapAboveLow = lo;
            Clusters[size_t(k + 1)].GapBelowHigh = hi;
        }
        return count;
    }
    // Second pass: each cluster owns the bins up to the midpoint to the next.
    int from = first;
    for (int k = 0; k < count; ++k) {
        TLevelCluster& c = Clusters[size_t(k)];
        // Both centroids still come from the first pass, because cluster k + 1 is refined only in
        // the next turn. Centroids 100.5 and 201.25 give 150, so the next cluster starts at bin
        // 151 and no hit is counted twice.
        const int to = k + 1 < count
                           ? int(std::trunc((c.Centroid + Clusters[size_t(k + 1)].Centroid) / 2))
                           : last;
        double cm = 0, cs = 0, hits = 0;
        c.FirstBin = from;
        c.LastBin = std::max(from, to);
        if (WeightedStats(Hist, from, std::max(from, to), cm, cs, hits)) {
            c.Centroid = RoundTo(cm, 4);
            c.SigmaBins = RoundTo(cs, 4);
        }
        c.Value = EyeHist.GetVoltOfHistY(c.Centroid);
        // A spread is a distance, not a position, so the value of row 0 is subtracted to remove
        // the offset of the row-to-value conversion.
        c.SigmaAbs = EyeHist.GetVoltOfHistY(c.SigmaBins) - EyeHist.GetVoltOfHistY(0);
        from = std::max(from, to) + 1;
    }
    return count;
}

// Works on columns as FindLevelClusters does on rows, but averages over all columns, empty ones
// included, and lets a zone bridge short low stretches. Zones come out from left to right.
int FindCrossingZones(const std::vector<uint64_t>& HH, const TEyeHist& EyeHist, std::vector<TCross>& Crossings)
{
    Crossings.clear();
    const int n = int(HH.size());
    if (n == 0)
        return 0;
    double mean = 0;
    for (uint64_t v : HH)
        mean += double(v);
    mean /= n;
    double dev = 0;
    if (n > 1) {
        for (uint64_t v : HH)
            dev += (double(v) - mean) * (double(v) - mean);
        dev = std::sqrt(dev / (n - 1));
    }
    const double t = std::max(1.0, std::nearbyint(mean + dev / 3));
    // The longest low run that is closed by a high bin sets the gap a zone needs.
    int G = 0, run = 0;
    for (int i = 0; i < n; ++i) {
        if (double(HH[size_t(i)]) < t) {
            ++run;
        } else {
            // A low run enters G only when a high bin follows, so the empty tail after the last
            // crossing does not count, whereas a low stretch before the first one does.
            G = std::max(G, run);
            run = 0;
        }
    }
    // A third of the longest low run, but at least 3: G = 40 gives 13, and G = 8 gives 3.
    const int minGap = G / 3 > 2 ? G / 3 : 3;
    int i = 0;
    while (i < n) {
        while (i < n && double(HH[size_t(i)]) < t)
            ++i;
        if (i >= n)
            break;
        const int start = i;
        int lastHigh = i;
        int j = i + 1;
        for (; j < n; ++j) {
            if (double(HH[size_t(j)]) >= t)
                lastHigh = j;
            else if (j - lastHigh >= minGap - 1)
                break;
        }
        // The zone ends at its last high column, not at j, so the low columns that closed it stay
        // out of the centroid. Low columns bridged inside the zone do contribute their hits.
        TCross c;
        c.FirstCol = start;
        c.LastCol = lastHigh;
        double cm = 0, cs = 0, hits = 0;
        WeightedStats(HH, start, lastHigh, cm, cs, hits);
        c.Centroid = RoundTo(cm, 4);
        c.SigmaCols = RoundTo(cs, 4);
        c.Time = EyeHist.GetTimeOfHistX(c.Centroid);
        c.SigmaTime = c.SigmaCols * EyeHist.ColumnWidth();
        Crossings.push_back(c);
        // Column j was low when the inner loop broke off, so skipping it loses nothing; if the
        // loop ran to the end, i passes n and the search stops.
        i = j + 1;
    }
    return int(Crossings.size());
}

// Each check that can fail comes before the first write to GState or the eye box, so false leaves
// the previous result of both intact. Keep new checks above that point.
bool CalcPam4Eye(const TEyeHist& EyeHist, const TCustomSignalObj& Source, double LvlWidth)
{
    TPam4State& st = GState;
    std::vector<uint64_t> vh;
    if (EyeHist.ExtractVerticalHist(vh, true, -1, -1, -1, -1) == 0)
        return false;
    std::vector<TLevelCluster> levels;
    // Exactly four levels are required; three or five clusters mean the gaps below cannot be
    // assigned to the three eyes.
    if (FindLevelClusters(vh, false, EyeHist, levels) != 4)
        return false;
    // Columns of the transitions: hits in the three gaps between the levels.
    std::vector<uint64_t> hh(size_t(EyeHist.SizeX()), 0);
    uint64_t hits = 0;
    // Only edges cross the rows between two levels, so hits there mark the columns of the
    // transitions. A gap whose limits are inverted is skipped.
    for (int k = 0; k < 3; ++k) {
        const int lo = levels[size_t(k)].GapAboveLow, hi = levels[size_t(k + 1)].GapBelowHigh;
        if (lo <= hi)
            hits += EyeHist.ExtractHorizontalHist(hh, false, lo, hi, -1, -1);
    }
    // Too few hits would make the zone threshold meaningless; the level windows below need the
    // same minimum.
    if (hits < 1000)
        return false;
    std::vector<TCross> cross;
    if (FindCrossingZones(hh, EyeHist, cross) < 2)
        return false;
    // The occupied rows of the full vertical histogram bound the level windows extracted below.
    int firstRow = -1, lastRow = -1;
    for (int i = 0; i < int(vh.size()); ++i)
        if (vh[size_t(i)] != 0) {
            if (firstRow < 0)
                firstRow = i;
            lastRow = i;
        }
    // The level distribution in the middle of every unit interval.
    std::vector<uint64_t> lv(size_t(kEyeHistRows), 0);
    uint64_t lvHits = 0;
    for (size_t k = 0; k + 1 < cross.size(); ++k) {
        const double A = cross[k].Centroid, B = cross[k + 1].Centroid;
        // LvlWidth is centred in the interval: crossings at columns 100 and 300 with a width of 20
        // percent give columns 180..220. All intervals add to the same lv, which excludes the
        // transitions that blur the first histogram.
        const int a = NearestInt(A + (B - A) * (50 - LvlWidth / 2) / 100);
        const int b = NearestInt(A + (B - A) * (50 + LvlWidth / 2) / 100);
        lvHits += EyeHist.ExtractVerticalHist(lv, false, a, b, firstRow, lastRow);
    }
    if (lvHits < 1000)
        return false;
    std::vector<TLevelCluster> split;
    if (FindLevelClusters(lv, true, EyeHist, split) != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        st.Level[i].Value = split[size_t(i)].Value;
        st.Level[i].Sigma = split[size_t(i)].SigmaAbs;
    }
    // The crossings around the middle of the histogram.
    const double x = EyeHist.SizeX() / 2.0;
    size_t a = 0;
    // Picks the last crossing left of the middle that still has a right neighbour, so cross[a + 1]
    // exists. For centroids 100, 300, 500 and a middle of 400 this is the pair 300 and 500; if
    // none lies to the left, the first pair is used.
    for (size_t k = 0; k + 1 < cross.size(); ++k)
        if (cross[k].Centroid < x)
            a = k;
    for (int k = 0; k < 2; ++k) {
        const TCross& c = cross[a + size_t(k)];
        st.Crossing[k].Time = AuxToMain(Source, c.Time);
        st.Crossing[k].XQ = Source.Get_X_QuantumOf_MainTime(st.Crossing[k].Time);
        st.Crossing[k].SigmaTime = AuxToMain(Source, c.SigmaTime);
    }
    TEyeBoxParameters& box = EyeBox();
    // From here on positions are screen quanta, not histogram columns, so the level window is
    // computed anew from the converted crossings with the same percentages.
    const double XA = st.Crossing[0].XQ, XB = st.Crossing[1].XQ;
    box.PAM4 = true;
    box.Left = NearestInt(XA);
    box.Right = NearestInt(XB);
    box.LeftBound = NearestInt(XA + (XB - XA) * (50 - LvlWidth / 2) / 100);
    box.RightBound = NearestInt(XA + (XB - XA) * (50 + LvlWidth / 2) / 100);
    box.Top_Lvl3 = NearestInt(Source.Get_Y_MarkerOfVoltZoom(st.Level[3].Value));
    box.UpThresh_Lvl2 = NearestInt(Source.Get_Y_MarkerOfVoltZoom(st.Level[2].Value));
    box.LowThresh_Lvl1 = NearestInt(Source.Get_Y_MarkerOfVoltZoom(st.Level[1].Value));
    box.Bot_Lvl0 = NearestInt(Source.Get_Y_MarkerOfVoltZoom(st.Level[0].Value));
    return true;
}

// Needs the levels and crossings of a successful CalcPam4Eye. The steps build on each other: level
// window and bands first, then level statistics, then the eyes, which lie between the extremes of
// neighbouring levels, and last the mean centre.
void Pam4ResultStep(TFullHist& h, const TCustomSignalObj& Source, double LvlWidth, unsigned IsiLevels)
{
    TPam4State& st = GState;
    const double tA = st.Crossing[0].Time, tB = st.Crossing[1].Time, UI = tB - tA;
    auto columnOfTime = [&](double t) { return Source.Get_X_QuantumOf_MainTime(t); };
    auto row = [&](double v) { return Source.Get_Y_MarkerOfVoltZoom(v); };
    st.LevelWinLeft = NearestInt(columnOfTime(tA + UI * (50 - LvlWidth / 2) / 100));
    st.LevelWinRight = NearestInt(columnOfTime(tA + UI * (50 + LvlWidth / 2) / 100));
    // Neighbouring bands meet at the row halfway between two levels without overlapping: a border
    // at 300.7 ends one band at 300 and starts the next at 301. The outer bands reach to the fixed
    // rows 2 and 1022.
    for (int i = 0; i < 4; ++i) {
        st.BandLo[i] = i == 0 ? 2 : st.BandHi[i - 1] + 1;
        st.BandHi[i] = i == 3 ? 1022
                              : int(std::trunc(row((st.Level[i].Value + st.Level[i + 1].Value) / 2)));
    }
    for (int i = 0; i < 4; ++i) {
        TPam4LevelStat& s = st.LevelStat[i];
        const TEyeProjection p = ProjectEye(h, true, st.LevelWinLeft, st.LevelWinRight, st.BandLo[i], st.BandHi[i]);
        // With 100 hits or fewer, or an inverted band, the level is marked absent, which in turn
        // removes the eyes on either side of it.
        if (p.Hits <= 100 || st.BandLo[i] > st.BandHi[i]) {
            s.MeanAbs = s.SigmaAbs = s.MinAbs = s.MaxAbs = kU;
            s.MeanQ = s.SigmaQ = s.MinQ = s.MaxQ = kU;
            continue;
        }
        s.MeanQ = p.Mean;
        s.SigmaQ = p.Sigma;
        s.MinQ = p.MinBin;
        s.MaxQ = p.MaxBin;
        // These values are read from the window histogram that ProjectEye has just filled in h, so
        // no other projection may come between the call and these reads.
        s.MeanAbs = h.GetExpectat_Abs(hpWind);
        s.SigmaAbs = h.GetDispers_Abs(hpWind);
        s.MinAbs = h.GetMinOfArg_Abs(hpWind);
        s.MaxAbs = h.GetMaxOfArg_Abs(hpWind);
    }
    // Slides a window of plus or minus 2 percent of the interval from 10 to 90 percent and keeps
    // the position with the smallest spread. That is 81 projections per level, so only levels
    // whose bit is set are scanned.
    for (int lvl = 0; lvl < 4; ++lvl) {
        if (!(IsiLevels & (1u << lvl)) || st.BandLo[lvl] > st.BandHi[lvl])
            continue;
        double best = 1e100;
        for (int i = 10; i <= 90; ++i) {
            const double t = tA + i / 100.0 * UI;
            const int a = NearestInt(columnOfTime(t - UI / 50)), b = NearestInt(columnOfTime(t + UI / 50));
            const TEyeProjection p = ProjectEye(h, true, a, b, st.BandLo[lvl], st.BandHi[lvl]);
            // A window with a handful of hits would show a tiny spread and win the search wrongly.
            if (p.Hits <= 10)
                continue;
            const double d = h.GetDispers_Abs(hpWind);
            if (d < best) {
                best = d;
                st.MinIsi[lvl].Time = t;
                st.MinIsi[lvl].XQ = columnOfTime(t);
            }
        }
    }
    double sumAbs = 0, sumQ = 0;
    bool allCentres = true;
    for (int m = 0; m < 3; ++m) {
        TPam4EyeStat& e = st.Eye[m];
        const TPam4LevelStat& lo = st.LevelStat[m];
        const TPam4LevelStat& hi = st.LevelStat[m + 1];
        e = TPam4EyeStat();
        // The opening is bounded by the highest hit of the lower level and the lowest hit of the
        // upper one; without both there is no eye, and the mean centre becomes absent too.
        if (!Defined(lo.MaxAbs) || !Defined(hi.MinAbs)) {
            e.UpperMinAbs = e.LowerMaxAbs = e.MiddleAbs = e.LeftAbs = e.RightAbs = e.WidthAbs = e.CentreAbs = kU;
            allCentres = false;
            continue;
        }
        e.UpperMinAbs = hi.MinAbs;
        e.UpperMinQ = hi.MinQ;
        e.LowerMaxAbs = lo.MaxAbs;
        e.LowerMaxQ = lo.MaxQ;
        e.MiddleAbs = (e.UpperMinAbs + e.LowerMaxAbs) / 2;
        e.MiddleQ = (e.UpperMinQ + e.LowerMaxQ) / 2;
        // The width is measured in the middle fifth of the opening: limits 300 and 400 give rows
        // 340..360. If both ends round to the same row, say 350, the band is widened to 348..352.
        e.BandLow = NearestInt(e.LowerMaxQ + 0.4 * (e.UpperMinQ - e.LowerMaxQ));
        e.BandHigh = NearestInt(e.LowerMaxQ + 0.6 * (e.UpperMinQ - e.LowerMaxQ));
        if (e.BandLow == e.BandHigh) {
            e.BandLow -= 2;
            e.BandHigh += 2;
        }
        // Searches from each crossing to the near edge of the level window. The last hit column on
        // the left and the first on the right are the eye's borders.
        const TEyeProjection l = ProjectEye(h, false, NearestInt(st.Crossing[0].XQ), st.LevelWinLeft, e.BandLow, e.BandHigh);
        const TEyeProjection r = ProjectEye(h, false, st.LevelWinRight, NearestInt(st.Crossing[1].XQ), e.BandLow, e.BandHigh);
        // An edge without hits leaves the horizontal values absent, while the vertical ones set
        // above stay valid.
        if (l.Hits == 0 || r.Hits == 0) {
            e.LeftAbs = e.RightAbs = e.WidthAbs = e.CentreAbs = kU;
            allCentres = false;
            continue;
        }
        e.LeftQ = l.MaxBin;
        e.RightQ = r.MinBin;
        e.LeftAbs = Source.GetMainTimeOf_X_Quantum(e.LeftQ);
        e.RightAbs = Source.GetMainTimeOf_X_Quantum(e.RightQ);
        e.WidthAbs = e.RightAbs - e.LeftAbs;
        e.WidthQ = e.RightQ - e.LeftQ;
        e.CentreAbs = (e.LeftAbs + e.RightAbs) / 2;
        e.CentreQ = (e.LeftQ + e.RightQ) / 2;
        sumAbs += e.CentreAbs;
        sumQ += e.CentreQ;
    }
    // The reference for all skews, so it exists only if all three eyes were measured; an average
    // of two would shift it.
    st.MeanCentreAbs = allCentres ? sumAbs / 3 : kU;
    st.MeanCentreQ = allCentres ? sumQ / 3 : kU;
}

namespace {

// Helper bound to one ComputePam4Param call: it writes annotation anchors by number and reads the
// shared state. Anchor and text numbers count from 1, and Anchor takes the row before the column.
struct TPam4Calc {
    TFullHist& H;
    const TCustomSignalObj& S;
    TEyeAnns& A;
    const TPam4State& st = GState;

    void Anchor(int n, double row, double col)
    {
        A[size_t(n - 1)].Placed = true;
        A[size_t(n - 1)].Row = row;
        A[size_t(n - 1)].Col = col;
    }
    void Text(int n, const QString& t)
    {
        A[size_t(n - 1)].TextSet = true;
        A[size_t(n - 1)].Text = t;
    }
    double LevelMean(int i) const { return st.LevelStat[i].MeanAbs; }
    bool LevelsDefined() const
    {
        for (int i = 0; i < 4; ++i)
            if (!Defined(LevelMean(i)))
                return false;
        return true;
    }
    double MidCol() const { return (st.Crossing[0].XQ + st.Crossing[1].XQ) / 2; }
    // Anchors 1 to 4 are levels 0 to 3. Callers that move some of them must do so afterwards, or
    // this call overwrites their rows.
    void LevelRows()
    {
        for (int i = 0; i < 4; ++i)
            Anchor(i + 1, st.LevelStat[i].MeanQ, MidCol());
    }
    void OuterLevels()
    {
        Anchor(1, st.LevelStat[0].MeanQ, st.LevelWinLeft);
        Anchor(2, st.LevelStat[3].MeanQ, st.LevelWinRight);
    }
};

// Indexed by eye, from bottom to top as in TPam4State, not in the order of the parameter numbers.
const char* const kEyeWord[3] = {"Low", "Mid", "Up"};

} // namespace

// Clears Anns first, so no anchor of an earlier parameter survives. Numbers count from the top
// down while the state counts from the bottom up, hence the mirrored indexes such as 2 - Number.
// Overshoot and undershoot make a new projection in h and so replace its window histogram.
double ComputePam4Param(TFullHist& h, const TCustomSignalObj& Source, int Group, int Number, TEyeAnns& Anns)
{
    Anns = TEyeAnns();
    TPam4Calc c{h, Source, Anns};
    const TPam4State& st = GState;
    const double UI = st.Crossing[1].Time - st.Crossing[0].Time;
    double v = kU;
    if (Group == eyeAxisX) {
        if (Number >= 0 && Number <= 2) {
            const TPam4EyeStat& e = st.Eye[2 - Number];
            c.Anchor(1, e.MiddleQ, e.LeftQ);
            c.Anchor(2, e.MiddleQ, e.RightQ);
            v = e.WidthAbs;
        } else if (Number >= 3 && Number <= 5) {
            const int m = 5 - Number;
            const TPam4EyeStat& e = st.Eye[m];
            if (Defined(e.CentreAbs) && Defined(st.MeanCentreAbs)) {
                v = e.CentreAbs - st.MeanCentreAbs;
                // Anchor 1 is the left one of the two, so the anchors and their texts swap when
                // the eye's centre lies right of the mean centre. The sign of the skew is
                // unaffected.
                const bool centreFirst = e.CentreQ <= st.MeanCentreQ;
                const QString skew = QLatin1String(kEyeWord[m]) + (v >= 0 ? QStringLiteral(" +Skew") : QStringLiteral(" -Skew"));
                c.Anchor(centreFirst ? 1 : 2, e.MiddleQ, e.CentreQ);
                c.Anchor(centreFirst ? 2 : 1, e.MiddleQ, st.MeanCentreQ);
                c.Text(centreFirst ? 1 : 2, skew);
                c.Text(centreFirst ? 2 : 1, GetS(QStringLiteral("an_Center")));
            }
        } else if (Number >= 6 && Number <= 13) {
            // Both groups of four run from level 3 to level 0: numbers 6 and 10 mean level 3, 9
            // and 13 level 0. The first group gives the time itself, the second its distance from
            // the mean centre.
            const int lvl = 3 - (Number - 6) % 4;
            const TPam4MinIsi& m = st.MinIsi[lvl];
            if (Number <= 9) {
                c.Anchor(1, st.LevelStat[lvl].MeanQ, m.XQ);
                v = m.Time;
            } else if (Defined(st.MeanCentreAbs)) {
                v = m.Time - st.MeanCentreAbs;
                const bool first = m.XQ <= st.MeanCentreQ;
                c.Anchor(first ? 1 : 2, st.LevelStat[lvl].MeanQ, m.XQ);
                c.Anchor(first ? 2 : 1, st.LevelStat[lvl].MeanQ, st.MeanCentreQ);
                c.Text(first ? 1 : 2, FillPercentS(GetS(QStringLiteral("frmt_L_i_Min ISI")), {lvl}));
                c.Text(first ? 2 : 1, GetS(QStringLiteral("an_Center")));
            }
        } else if (Number >= 14 && Number <= 16) {
            c.Anchor(1, st.Eye[1].MiddleQ, st.Crossing[0].XQ);
            c.Anchor(2, st.Eye[1].MiddleQ, st.Crossing[1].XQ);
            // A PAM4 symbol carries two bits, so the bit rate is 2 / UI and the symbol rate 1 /
            // UI: 50 ps give 40 and 20 billion per second. An interval of practically zero leaves
            // the rates absent.
            if (Number == 16)
                v = UI;
            else if (std::fabs(UI) >= 1e-30)
                v = Number == 14 ? 2 / UI : 1 / UI;
        }
    } else if (Group == eyeAxisY) {
        if (Number >= 0 && Number <= 2) {
            const TPam4EyeStat& e = st.Eye[2 - Number];
            c.Anchor(1, e.UpperMinQ, st.LevelWinLeft);
            c.Anchor(2, e.UpperMinQ, st.LevelWinRight);
            c.Anchor(3, e.LowerMaxQ, st.LevelWinLeft);
            c.Anchor(4, e.LowerMaxQ, st.LevelWinRight);
            if (Defined(e.UpperMinAbs) && Defined(e.LowerMaxAbs))
                v = e.UpperMinAbs - e.LowerMaxAbs;
        } else if (Number >= 3 && Number <= 5) {
            const TPam4EyeStat& e = st.Eye[5 - Number];
            c.Anchor(1, e.MiddleQ, st.LevelWinLeft);
            c.Anchor(2, e.MiddleQ, st.LevelWinRight);
            v = e.MiddleAbs;
        } else if (Number >= 6 && Number <= 17) {
            // Three groups of four, each from level 3 down: 6 to 9 mean, 10 to 13 sigma, 14 to 17
            // peak to peak. Number 15 gives 3 - 9 % 4 = 2, the peak to peak of level 2.
            const int lvl = 3 - (Number - 6) % 4;
            const TPam4LevelStat& s = st.LevelStat[lvl];
            if (Number <= 9) {
                c.Anchor(1, s.MeanQ, st.LevelWinLeft);
                c.Anchor(2, s.MeanQ, st.LevelWinRight);
                v = s.MeanAbs;
            } else if (Number <= 13) {
                // The anchors lie half a sigma to either side of the mean, so their distance shows
                // one sigma.
                c.Anchor(1, s.MeanQ - s.SigmaQ / 2, st.LevelWinLeft);
                c.Anchor(2, s.MeanQ + s.SigmaQ / 2, st.LevelWinRight);
                v = s.SigmaAbs;
            } else {
                c.Anchor(1, s.MinQ, st.LevelWinLeft);
                c.Anchor(2, s.MaxQ, st.LevelWinRight);
                if (Defined(s.MaxAbs) && Defined(s.MinAbs))
                    v = s.MaxAbs - s.MinAbs;
            }
        } else if (c.LevelsDefined()) {
            const double L0 = c.LevelMean(0), L1 = c.LevelMean(1), L2 = c.LevelMean(2), L3 = c.LevelMean(3);
            // S1 to S3 are the real spacings, D the ideal equal one and M the middle between the
            // outer levels. Levels 0, 1, 2.2 and 3 give spacings 1, 1.2 and 0.8, with D = 1 and M
            // = 1.5.
            const double S1 = L1 - L0, S2 = L2 - L1, S3 = L3 - L2, D = (L3 - L0) / 3, M = (L3 + L0) / 2;
            // A denominator of practically zero, as with coinciding outer levels, gives the absent
            // value instead of a huge ratio.
            auto ratio = [](double a, double b) { return std::fabs(b) < 1e-30 ? kU : a / b; };
            switch (Number) {
            case 18: {
                // The smallest spacing, and the two levels that bound it.
                double smallest = S1 >= S2 ? S2 : S1;
                // In the example above S3 = 0.8 is smallest, so lower becomes 2 and the result is
                // 0.8. Anchors 2 and 3 then move to the two levels that bound that spacing.
                int lower = S1 >= S2 ? 1 : 0;
                if (S3 < smallest) {
                    smallest = S3;
                    lower = 2;
                }
                c.LevelRows();
                c.Anchor(2, st.LevelStat[lower].MeanQ, c.MidCol());
                c.Anchor(3, st.LevelStat[lower + 1].MeanQ, c.MidCol());
                c.Text(2, QStringLiteral(" Level %1 ").arg(lower));
                c.Text(3, QStringLiteral(" Level %1 ").arg(lower + 1));
                v = ratio(smallest, D);
                break;
            }
            case 19:
                c.LevelRows();
                // Mean departure from the ideal spacing in percent: (0 + 0.2 + 0.2) * 100 / 3 =
                // 13.3 for the same levels.
                v = ratio((std::fabs(S1 - D) + std::fabs(S2 - D) + std::fabs(S3 - D)) * 100, 3 * D);
                break;
            case 20:
            case 21: {
                c.LevelRows();
                const double mRow = Source.Get_Y_MarkerOfVoltZoom(M);
                // The pair of anchors not needed for the inner and outer level moves to the middle
                // row: 1 and 2 for number 20, 3 and 4 for 21. The example levels give 0.7 / 1.5 =
                // 0.47 and 0.5 / 1.5 = 0.33.
                const int a = Number == 20 ? 1 : 3;
                c.Anchor(a, mRow, c.MidCol());
                c.Anchor(a + 1, mRow, c.MidCol());
                c.Text(a, QStringLiteral(" Mid Lvl "));
                c.Text(a + 1, QStringLiteral(" Mid Lvl "));
                v = Number == 20 ? ratio(L2 - M, L3 - M) : ratio(L1 - M, L0 - M);
                break;
            }
            case 22: {
                const double meanSigma =
                    (st.LevelStat[0].SigmaAbs + st.LevelStat[1].SigmaAbs + st.LevelStat[2].SigmaAbs
                     + st.LevelStat[3].SigmaAbs) / 4;
                c.OuterLevels();
                const double midRow = (st.LevelStat[0].MeanQ + st.LevelStat[3].MeanQ) / 2;
                const double meanSigmaQ = (st.LevelStat[0].SigmaQ + st.LevelStat[1].SigmaQ + st.LevelStat[2].SigmaQ
                                           + st.LevelStat[3].SigmaQ) / 4;
                c.Anchor(3, midRow - meanSigmaQ / 2, c.MidCol());
                c.Anchor(4, midRow + meanSigmaQ / 2, c.MidCol());
                // Mean sigma in percent of half the outer amplitude: 0.03 with outer levels 3
                // apart gives 2.
                v = ratio(meanSigma * 100, (L3 - L0) / 2);
                break;
            }
            case 23:
                c.OuterLevels();
                v = L3 - L0;
                break;
            case 24:
            case 25: {
                // Spans the whole interval between the crossings, not just the level window, since
                // the extremes occur near the edges. The excess beyond the outer level is given in
                // percent of L3 - L0: a peak at 3.15 over levels 0 and 3 gives 5.
                const TEyeProjection p = ProjectEye(h, true, NearestInt(st.Crossing[0].XQ), NearestInt(st.Crossing[1].XQ), 2, 1021);
                if (p.Hits == 0)
                    break;
                c.OuterLevels();
                if (Number == 24) {
                    c.Anchor(3, p.MaxBin, c.MidCol());
                    v = ratio((Source.GetVoltOf_Y_MarkerZoom(p.MaxBin) - L3) * 100, L3 - L0);
                } else {
                    c.Anchor(3, p.MinBin, c.MidCol());
                    v = ratio((L0 - Source.GetVoltOf_Y_MarkerZoom(p.MinBin)) * 100, L3 - L0);
                }
                break;
            }
            default: break;
            }
        }
    } else {
        switch (Number) {
        case 0:
        case 1: v = 6; break;
        case 5: v = -1; break;
        case 2:
            if (c.LevelsDefined()) {
                v = (c.LevelMean(0) + c.LevelMean(1) + c.LevelMean(2) + c.LevelMean(3)) / 4;
                c.Anchor(1, Source.Get_Y_MarkerOfVoltZoom(v), c.MidCol());
            }
            break;
        case 3:
        case 4:
            // Only the outer levels matter here, so a missing inner level does no harm. The ratio
            // in decibels also needs a level 0 above zero; otherwise the anchors are set but the
            // value stays absent.
            if (Defined(c.LevelMean(0)) && Defined(c.LevelMean(3))) {
                c.OuterLevels();
                if (Number == 4)
                    v = c.LevelMean(3) - c.LevelMean(0);
                else if (c.LevelMean(0) > 0 && c.LevelMean(3) >= 0)
                    v = PowerRatioToDB(c.LevelMean(3) / c.LevelMean(0));
            }
            break;
        default: break;
        }
    }
    // Last filter: NaN or infinity from any branch reaches the caller as the absent value.
    return Defined(v) ? v : kU;
}
