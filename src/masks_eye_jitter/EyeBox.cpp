#include "masks_eye_jitter/EyeBox.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/Rounding.h"
#include "measurements/MeasurementServices.h"
#include "waveforms/BaseTypes.h"


namespace {
TEyeBoxParameters GBox = [] {
    TEyeBoxParameters b;
    b.Left = 0;
    b.Right = 4000;
    b.LeftBound = 0;
    b.RightBound = 4000;
    b.Top_Lvl3 = 1023;
    b.Bot_Lvl0 = 2;
    b.LowThresh_Lvl1 = 1;
    b.UpThresh_Lvl2 = 1023;
    return b;
}();
TEyeGeometry GGeo = [] {
    TEyeGeometry g;
    g.EyeCrossing[1].Mean = 100;
    g.EyeCrossing[2].Mean = 400;
    return g;
}();

// Both bounds of a column or row window inside the histogram.
bool ValidColumns(int a, int b)
{
    return a <= b && b >= 0 && a <= 4000;
}

// A crossing in the band's horizontal projection: a run of occupied columns
// with its hit-weighted mean column.
struct TCrossingZone {
    int First = 0;
    int Last = 0;
    double Mean = 0;
    double Hits = 0;
};

// The crossings of the band between the levels, left to right. Between two
// crossings the band is empty (the eye is open there); columns holding under
// a twentieth of the fullest column count as empty, so that a stray noise
// hit in the opening does not split it. Empty stretches shorter than a third
// of the widest one between two crossings, or than 40 columns (a tenth of a
// division, half the reach of the two-peak search), are gaps between samples
// inside a crossing. A run with under a tenth of the hits of the fullest one
// is noise, not a crossing.
std::vector<TCrossingZone> FindCrossingZones(TFullHist& h, int bottom, int top)
{
    std::vector<TCrossingZone> zones;
    if (ProjectEye(h, false, 0, 4000, bottom, top).Hits == 0)
        return zones;
    std::vector<double> c(4001);
    double fullest = 0;
    for (int x = 0; x <= 4000; ++x) {
        c[size_t(x)] = h.GetHistPointInWindow(x, hpWind);
        fullest = std::max(fullest, c[size_t(x)]);
    }
    const double t = std::max(1.0, fullest / 20);
    int widest = 0, run = 0;
    bool seen = false;
    for (int x = 0; x <= 4000; ++x) {
        if (c[size_t(x)] < t) {
            ++run;
        } else {
            if (seen)
                widest = std::max(widest, run);
            seen = true;
            run = 0;
        }
    }
    const int minGap = std::max(40, widest / 3);
    for (int x = 0; x <= 4000;) {
        while (x <= 4000 && c[size_t(x)] < t)
            ++x;
        if (x > 4000)
            break;
        TCrossingZone z;
        z.First = x;
        int last = x;
        for (++x; x <= 4000 && x - last <= minGap; ++x)
            if (c[size_t(x)] >= t)
                last = x;
        z.Last = last;
        double sum = 0;
        for (int i = z.First; i <= z.Last; ++i) {
            z.Hits += c[size_t(i)];
            sum += double(i) * c[size_t(i)];
        }
        z.Mean = sum / z.Hits;
        zones.push_back(z);
    }
    double most = 0;
    for (const TCrossingZone& z : zones)
        most = std::max(most, z.Hits);
    zones.erase(std::remove_if(zones.begin(), zones.end(), [most](const TCrossingZone& z) { return z.Hits < most / 10; }),
                zones.end());
    return zones;
}

// ---- N1: crossings from the whole horizontal projection of the crossing band ----
bool FindNrzCrossingsCoarse(TFullHist& h)
{
    TEyeGeometry& g = GGeo;
    g.CrossingsCut = false;
    int S = 0, F = 0;
    if (!FindEyeLevels(h, 0, 4000, S, F) || S - F < 16)
        return false;
    const int bottom = (2 * S + 3 * F + 1) / 5;
    const int top = (2 * S + F + 1) / 3;
    // The eye lies between two neighbouring crossings, one bit apart: the two
    // fullest crossings may be several bits apart, or the two arms of one
    // crossing. Neighbouring pairs are tried from the middle of the screen
    // outwards, so that a steady signal gives the same eye every time; the
    // first whose bounds hold both levels is the eye (between the crossings
    // of a return-to-zero pulse train only every other gap holds a pulse).
    const std::vector<TCrossingZone> zones = FindCrossingZones(h, bottom, top);
    if (zones.size() < 2)
        return false;
    // A crossing that reaches the first or the last column holding hits goes
    // on beyond the screen: its mean lies inside what is shown, off the true
    // crossing, and would make the bit short. Such a crossing is no side of
    // the eye; with no pair of whole crossings there is no eye.
    const TEyeProjection shown = ProjectEye(h, false, 0, 4000, 1, 1023);
    auto cut = [&](const TCrossingZone& z) { return z.First <= shown.MinBin || z.Last >= shown.MaxBin; };
    std::vector<size_t> pairs;
    for (size_t k = 0; k + 1 < zones.size(); ++k)
        if (!cut(zones[k]) && !cut(zones[k + 1]))
            pairs.push_back(k);
    g.CrossingsCut = pairs.empty();
    auto offCentre = [&zones](size_t k) { return std::fabs((zones[k].Mean + zones[k + 1].Mean) / 2 - 2000); };
    std::stable_sort(pairs.begin(), pairs.end(), [&](size_t a, size_t b) { return offCentre(a) < offCentre(b); });
    for (const size_t k : pairs) {
        const int X1 = NearestInt(zones[k].Mean), X2 = NearestInt(zones[k + 1].Mean);
        g.EyeCrossing[1].Mean = X1;
        g.EyeCrossing[2].Mean = X2;
        const int q = (X2 - X1 + 2) / 4;
        g.CrossWinLeft[1] = std::max(0, X1 - q);
        g.CrossWinRight[1] = X1 + q;
        g.CrossWinLeft[2] = X2 - q;
        g.CrossWinRight[2] = std::min(4000, X2 + q);
        int bl = 0, br = 0;
        GetEyeBoundsX(X1, X2, bl, br);
        int one = 0, zero = 0;
        if (FindEyeLevels(h, bl, br, one, zero))
            return true;
    }
    return false;
}

// ---- N2: the crossings from the horizontal slice with the smallest spread ----
bool RefineNrzCrossingsBySlices(TFullHist& h)
{
    TEyeGeometry& g = GGeo;
    const int Z = g.ZeroBandTop, O = g.OneBandBottom;
    int y[12];
    for (int i = 0; i <= 11; ++i)
        y[i] = NearestInt((double(i) * O + double(11 - i) * Z) / 11);
    int valid = 0;
    double best = 10000, mL = g.EyeCrossing[1].Mean, mR = g.EyeCrossing[2].Mean;
    // Slices 1 and 11 touch the level bands and are skipped.
    for (int i = 2; i <= 10; ++i) {
        const int lo = y[i - 1] + 1, hi = y[i];
        if (hi < lo)
            continue;
        const TEyeProjection l = ProjectEye(h, false, g.CrossWinLeft[1], g.CrossWinRight[1], lo, hi);
        if (l.Hits < 30)
            continue;
        const TEyeProjection r = ProjectEye(h, false, g.CrossWinLeft[2], g.CrossWinRight[2], lo, hi);
        if (r.Hits < 30)
            continue;
        ++valid;
        const double s = std::sqrt((l.Sigma * l.Sigma + r.Sigma * r.Sigma) / 2);
        if (s < best) {
            best = s;
            mL = l.Mean;
            mR = r.Mean;
        }
    }
    if (valid < 5)
        return false;
    g.EyeCrossing[1].Mean = mL;
    g.EyeCrossing[2].Mean = mR;
    const double X1 = mL, X2 = mR;
    // Near the left edge the left crossing may be cut; measure at the right one.
    g.EyeCrossChoice = (X1 <= (X2 - X1) / 2.5 && X1 <= 4000 - X2) ? 2 : 1;
    g.EyeFound = true;
    GetEyeBoundsX(X1, X2, g.BoundLeftX, g.BoundRightX);
    int one = 0, zero = 0;
    const bool ok = FindEyeLevels(h, g.BoundLeftX, g.BoundRightX, one, zero);
    SetEyeBox(X1, X2, g.OneLevel, g.ZeroLevel);
    return ok;
}

// ---- N3: crossing level and the spread of the chosen crossing ----
void MeasureCrossingLevelAndJitter(TFullHist& h)
{
    TEyeGeometry& g = GGeo;
    const int c = g.EyeCrossChoice;
    int lo = 0, hi = 0;
    GetWindowAround16(g.EyeCrossing[c].Mean, lo, hi);
    if (lo < 1 || hi > 4000)
        return;
    const TEyeProjection v = ProjectEye(h, true, lo, hi, g.ZeroBandTop, g.OneBandBottom);
    if (v.Hits == 0)
        return;
    g.EyeCrossLevel = v.Mean;
    int rlo = 0, rhi = 0;
    GetWindowAround16(g.EyeCrossLevel, rlo, rhi);
    const TEyeProjection x = ProjectEye(h, false, g.CrossWinLeft[c], g.CrossWinRight[c], rlo, rhi);
    if (x.Hits == 0)
        return;
    g.EyeCrossing[c].Sigma = x.Sigma;
    g.EyeCrossing[c].MinX = x.MinBin;
    g.EyeCrossing[c].MaxX = x.MaxBin;
}

TEyeEdge EdgeOf(const TEyeProjection& p)
{
    TEyeEdge e;
    e.Mean = p.Mean;
    e.Sigma = p.Sigma;
    e.MinX = p.MinBin;
    e.MaxX = p.MaxBin;
    return e;
}

} // namespace

TEyeBoxParameters& EyeBox()
{
    return GBox;
}

TEyeGeometry& EyeGeometry()
{
    return GGeo;
}

TEyeProjection ProjectEye(TFullHist& h, bool Vertical, int Left, int Right, int Bottom, int Top)
{
    TEyeProjection p;
    h.SetWeightOfExponential(0);
    h.SetAxis(Vertical ? haVertic : haHoriz);
    h.SetWindowHistogram(THistRect{Left, Top, Right, Bottom});
    p.Hits = h.GetN_Hits(hpWind);
    if (p.Hits == 0)
        return p;
    p.Mean = h.GetExpectat_Quantums(hpWind);
    p.Sigma = h.GetDispers_Quantums(hpWind);
    p.MinBin = int(h.GetMinOfArg_Quantums(hpWind));
    p.MaxBin = int(h.GetMaxOfArg_Quantums(hpWind));
    int a = -1, b = -1;
    p.TwoPeaks = h.GetMax_Max_Details(a, b, hpWind);
    p.Peak1 = a;
    p.Peak2 = b;
    return p;
}

bool FindEyeLevels(TFullHist& h, int Left, int Right, int& One, int& Zero)
{
    TEyeGeometry& g = GGeo;
    h.SetWeightOfExponential(0);
    h.SetAxis(haVertic);
    if (Left == 0) {
        int first = -1, second = -1;
        const bool found = h.GetMax_Max_Details(first, second, hpFull);
        if (!found)
            return false;
        Zero = first;
        One = second;
        return One - Zero >= 16;
    }
    if (!ValidColumns(Left, Right))
        return false;
    const TEyeProjection all = ProjectEye(h, true, Left, Right, 10, 1014);
    if (!all.TwoPeaks)
        return false;
    const int mid = (all.Peak1 + all.Peak2 + 1) / 2;
    const TEyeProjection up = ProjectEye(h, true, Left, Right, mid, 1014);
    const TEyeProjection dn = ProjectEye(h, true, Left, Right, 10, mid);
    if (up.Hits == 0 || dn.Hits == 0)
        return false;
    g.OneLevel = up.Mean;
    One = NearestInt(up.Mean);
    g.OneSigma = up.Sigma;
    g.OneBandBottom = NearestInt(g.OneLevel - 3 * g.OneSigma) - 10;
    g.OneMaxRow = up.MaxBin;
    g.OneMinRow = up.MinBin;
    g.ZeroLevel = dn.Mean;
    Zero = NearestInt(dn.Mean);
    g.ZeroSigma = dn.Sigma;
    g.ZeroBandTop = NearestInt(g.ZeroLevel + 3 * g.ZeroSigma) + 10;
    g.ZeroMaxRow = dn.MaxBin;
    g.ZeroMinRow = dn.MinBin;
    return true;
}

void GetEyeBoundsX(double XA, double XB, int& BoundL, int& BoundR)
{
    const TEyeBoxSettings s = CurrentEyeBoxSettings();
    BoundL = NearestInt(XA + s.LeftBound / 100 * (XB - XA));
    BoundR = NearestInt(XA + s.RightBound / 100 * (XB - XA));
}

void GetWindowAround16(double x, int& Lo, int& Hi)
{
    const double r = std::nearbyint(x);
    if (std::fabs(x - r) <= 0.2) {
        Lo = int(r) - 8;
        Hi = int(r) + 8;
    } else {
        Lo = int(std::trunc(x)) - 7;
        Hi = Lo + 15;
    }
}

bool CalcNrzEye(TFullHist& h)
{
    TEyeGeometry& g = GGeo;
    g.EyeFound = false;
    const bool ok = FindNrzCrossingsCoarse(h) && RefineNrzCrossingsBySlices(h);
    g.EyeCrossLevel = kAbsentPoint;
    if (ok)
        MeasureCrossingLevelAndJitter(h);
    return ok;
}

bool CalcRzEye(TFullHist& h)
{
    TEyeGeometry& g = GGeo;
    g.EyeFound = false;
    int S = 0, F = 0;
    if (!FindEyeLevels(h, 0, 4000, S, F))
        return false;
    // The pulse tops give the bit period: the first and the second pulse.
    const TEyeProjection tops = ProjectEye(h, false, 0, 4000, S, 1014);
    if (tops.Hits == 0)
        return false;
    const int xa = tops.MinBin, xb = tops.MaxBin;
    const int mid = (xa + xb + 1) / 2;
    const TEyeProjection p1 = ProjectEye(h, false, xa, mid, S, 1014);
    const TEyeProjection p2 = ProjectEye(h, false, mid, xb, S, 1014);
    if (p1.Hits == 0 || p2.Hits == 0)
        return false;
    const double E1 = p1.Mean, E2 = p2.Mean;
    const int P = NearestInt(E2 - E1);
    const int c1 = NearestInt(E1), c2 = NearestInt(E2);
    const int hP = P / 2;
    if (hP < 1)
        return false;

    auto edges = [&](int bottom, int top, int& R, int& D) {
        const TEyeProjection r = ProjectEye(h, false, c1 - hP, c1, bottom, top);
        const TEyeProjection d = ProjectEye(h, false, c1, c1 + hP, bottom, top);
        if (r.Hits == 0 || d.Hits == 0)
            return false;
        R = NearestInt(r.Mean);
        D = NearestInt(d.Mean);
        return true;
    };
    int R = 0, D = 0;
    if (!edges((4 * S + 5 * F + 4) / 9, (5 * S + 4 * F + 4) / 9, R, D))
        return false;
    int bl = 0, br = 0;
    GetEyeBoundsX(R, D, bl, br);
    int One = 0, Zero = 0;
    if (!FindEyeLevels(h, bl, br, One, Zero))
        return false;
    int lo = 0, hi = 0;
    GetWindowAround16((One + Zero) / 2.0, lo, hi);
    if (!edges(lo, hi, R, D))
        return false;
    GetEyeBoundsX(R, D, g.BoundLeftX, g.BoundRightX);
    if (!FindEyeLevels(h, g.BoundLeftX, g.BoundRightX, One, Zero))
        return false;
    g.EyeCrossLevel = (One + Zero) / 2.0;
    GetWindowAround16(g.EyeCrossLevel, lo, hi);
    g.RzEdge[0] = EdgeOf(ProjectEye(h, false, c1 - hP, c1, lo, hi));
    g.RzEdge[1] = EdgeOf(ProjectEye(h, false, c1, c1 + hP, lo, hi));
    g.RzEdge[2] = EdgeOf(ProjectEye(h, false, c2 - hP, c2, lo, hi));
    SetEyeBox(g.RzEdge[0].Mean, g.RzEdge[2].Mean, One, Zero);
    g.EyeFound = true;
    return true;
}

void SetEyeBox(double X1, double X2, double One, double Zero)
{
    TEyeBoxParameters& b = GBox;
    b.PAM4 = false;
    if (X1 < 0)
        X1 = 0;
    else if (X1 >= 4000)
        X1 = 3999;
    if (X2 <= X1)
        X2 = X1 + 1;
    else if (X2 > 4000)
        X2 = 4000;
    if (Zero < 2)
        Zero = 2;
    else if (Zero > 1022)
        Zero = 1022;
    if (One <= Zero)
        One = Zero + 1;
    else if (One > 1023)
        One = 1023;
    b.Left = NearestInt(X1);
    b.Right = NearestInt(X2);
    b.Top_Lvl3 = NearestInt(One);
    b.Bot_Lvl0 = NearestInt(Zero);
    UpdateEyeBoundsAndThresholds();
}

void UpdateEyeBoundsAndThresholds()
{
    TEyeBoxParameters& b = GBox;
    // A PAM4 box carries its levels in the threshold fields; its own
    // calculation writes it whole.
    if (b.PAM4)
        return;
    if (b.Left == 0 && b.Right == 4000) {
        b.LowThresh_Lvl1 = 1;
        b.UpThresh_Lvl2 = 1023;
        b.LeftBound = 0;
        b.RightBound = 4000;
        return;
    }
    const TEyeBoxSettings s = CurrentEyeBoxSettings();
    double upper = 0.8, lower = 0.2;
    if (s.TreshMode == 0) {
        upper = 0.9;
        lower = 0.1;
    } else if (s.TreshMode == 2) {
        upper = s.UpTresh / 100;
        lower = s.LowTresh / 100;
    }
    const TEyeGeometry& g = GGeo;
    b.LowThresh_Lvl1 = NearestInt(g.ZeroLevel + (g.OneLevel - g.ZeroLevel) * lower);
    b.UpThresh_Lvl2 = NearestInt(g.ZeroLevel + (g.OneLevel - g.ZeroLevel) * upper);
    double A = 1500, B = 2500;
    if (s.Measure == emtNRZ) {
        A = g.EyeCrossing[1].Mean;
        B = g.EyeCrossing[2].Mean;
    } else if (s.Measure == emtRZ) {
        A = g.RzEdge[0].Mean;
        B = g.RzEdge[1].Mean;
    }
    b.LeftBound = NearestInt(A + s.LeftBound * (B - A) / 100);
    b.RightBound = NearestInt(A + s.RightBound * (B - A) / 100);
}

void ResetEyeBox()
{
    GBox.PAM4 = false;
    SetEyeBox(0, 4000, 1023, 1);
    GGeo.EyeCrossing[1].Mean = 100;
    GGeo.EyeCrossing[2].Mean = 400;
}
