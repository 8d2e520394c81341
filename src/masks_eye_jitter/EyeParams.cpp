/*
 * Computes the eye parameters of NRZ and RZ signals and supplies the names and units of those and
 * the PAM4 ones. A parameter is known by type, group and its position in one of the tables, and
 * the formulas switch on that position or look up its mnemonic. ComputeNrzRzParam clears the
 * anchors, bundles histogram, source and shared eye geometry into a TCalc and hands it to the
 * formula function of the type and axis. The formulas work in histogram rows and columns and
 * convert to source units late. Projections leave their result in the shared histogram, so it must
 * be read before the next projection. A value that cannot be found travels as kAbsentPoint.
 */
#include "masks_eye_jitter/EyeParams.h"

#include <cmath>

#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "masks_eye_jitter/EyeBox.h"
#include "measurements/MeasurementServices.h"
#include "framework/LanguageStrings.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalObj.h"

namespace {

// The position in the table is the parameter number that NrzX switches on: 0 is Area, 9 FallTime,
// 14 RiseTime. Inserting or reordering entries here means renumbering the cases there.
const TEyeParamDef kNrzX[] = {
    {"Area", euYX},       {"BitRate", euBitS},  {"BitTime", euX},     {"CrossTime", euX},  {"CycleArea", euYX},
    {"DutCycDistP", euPct}, {"DutCycDistS", euX}, {"EyeWidth", euX},  {"EyeWidthP", euPct}, {"FallTime", euX},
    {"Freq", euHz},       {"JitterPP", euX},    {"JitterRMS", euX},   {"Period", euX},     {"RiseTime", euX}};
// Entries 1 to 4 are picked by number in NrzY, the others by mnemonic in CommonY. The spelling is
// therefore a key and must stay equal in both places, "SNRaio" included, as well as in the
// language strings.
const TEyeParamDef kNrzY[] = {
    {"AcRMS", euY},      {"AvgPower", euW},      {"AvgPWdBm", euDBm},   {"CrossPerc", euPct},  {"CrossLevel", euY},
    {"ExtRatioDB", euDB}, {"ExtRatioP", euPct},  {"ExtRatio", euNone},  {"EyeAmpl", euY},      {"EyeHeight", euY},
    {"EyeHeightDB", euDB}, {"Max", euY},         {"Mean", euY},         {"Mid", euY},          {"Min", euY},
    {"NegOver", euPct},  {"PPNoiseOne", euY},    {"PPNoiseZero", euY},  {"RMSNoiseOne", euY},  {"RMSNoiseZero", euY},
    {"OneLevel", euY},   {"PeakPeak", euY},      {"PosOver", euPct},    {"RMS", euY},          {"SNRaio", euNone},
    {"SNRaioDB", euDB},  {"ZeroLevel", euY}};
// RzX switches on these positions, so the order is fixed by its cases: 6 is FallTime, 14
// PulseSymm, 16 RiseTime.
const TEyeParamDef kRzX[] = {
    {"Area", euYX},        {"BitRate", euBitS},    {"BitTime", euX},      {"CycleArea", euYX},  {"EyeWidth", euX},
    {"EyeWidthP", euPct},  {"FallTime", euX},      {"JittPpFall", euX},   {"JittPpRise", euX},  {"JittRMSFall", euX},
    {"JittRMSRise", euX},  {"NegCross", euX},      {"PosCross", euX},     {"PosDutyCyc", euPct}, {"PulseSymm", euPct},
    {"PulseWidth", euX},   {"RiseTime", euX}};
// RzY treats entries 1 to 5 by number and passes the rest to CommonY by mnemonic. "RmsNoiseOne"
// differs in case from the NRZ spelling, which is why CommonY compares the noise names without
// regard to case.
const TEyeParamDef kRzY[] = {
    {"AcRMS", euY},        {"AvgPower", euW},     {"AvgPWdBm", euDBm},   {"Contrast", euNone},  {"ContrastBb", euNone},
    {"ContrastP", euNone}, {"ExtRatioDB", euDB},  {"ExtRatioP", euPct},  {"ExtRatio", euNone},  {"EyeAmpl", euY},
    {"EyeHeight", euY},    {"EyeHeightDB", euDB}, {"EyeOpenFact", euNone}, {"Max", euY},        {"Mean", euY},
    {"Mid", euY},          {"Min", euY},          {"PPNoiseOne", euY},   {"PPNoiseZero", euY},  {"RmsNoiseOne", euY},
    {"RMSNoiseZero", euY}, {"OneLevel", euY},     {"PeakPeak", euY},     {"RMS", euY},          {"SignToNoise", euNone},
    {"ZeroLevel", euY}};
const TEyeParamDef kPam4X[] = {
    {"Up_EyeWidth", euX}, {"MidEyeWidth", euX}, {"LowEyeWidth", euX}, {"Up_EyeSkew", euX}, {"MidEyeSkew", euX},
    {"LowEyeSkew", euX},  {"LvlDMinISI", euX},  {"LvlCMinISI", euX},  {"LvlBMinISI", euX}, {"LvlAMinISI", euX},
    {"LvlDSkew", euX},    {"LvlCSkew", euX},    {"LvlBSkew", euX},    {"LvlASkew", euX},   {"EqBitRate", euBitSLow},
    {"SymbolRate", euBdS}, {"UnitInterval", euSec}};
// Positions 18 to 21, Linearity to ES1Lvl, are named by number in EyeParamWithoutPrefix. Moving
// them requires the range there to move too.
const TEyeParamDef kPam4Y[] = {
    {"Up_EyeHeight", euY}, {"MidEyeHeight", euY}, {"LowEyeHeight", euY}, {"Up_EyeLevel", euY}, {"MidEyeLevel", euY},
    {"LowEyeLevel", euY},  {"LevelDMean", euY},   {"LevelCMean", euY},   {"LevelBMean", euY},  {"LevelAMean", euY},
    {"LevelDRMS", euY},    {"LevelCRMS", euY},    {"LevelBRMS", euY},    {"LevelARMS", euY},   {"LevelDPkPk", euY},
    {"LevelCPkPk", euY},   {"LevelBPkPk", euY},   {"LevelAPkPk", euY},   {"Linearity", euBlank}, {"LvlDeviation", euPct},
    {"ES2Lvl", euBlank},   {"ES1Lvl", euBlank},   {"LvlThickns", euPct}, {"PeakPeak", euY},    {"Overshoot", euPct},
    {"Undershoot", euPct}};
const TEyeParamDef kPam4O[] = {{"RiseTime", euSec}, {"FallTime", euSec}, {"AverPower", euY},
                               {"ExtRatio", euDB},  {"OmaOuter", euY},   {"TDECQ", euNone}};

// Takes the length from the array type, so the count follows the table when entries are added or
// removed.
template <size_t N>
const TEyeParamDef* Table(const TEyeParamDef (&t)[N], int& Count)
{
    Count = int(N);
    return t;
}

// Builds the first part of the language key. Types other than PAM4 and RZ get the NRZ prefixes,
// and a PAM4 group that is neither X nor Y gets "op4". EyeParamName calls this after a table was
// found, so type Off does not reach it.
const char* NamePrefix(int Type, int Group)
{
    if (Type == etPAM4)
        return Group == eyeAxisX ? "xp4" : Group == eyeAxisY ? "yp4" : "op4";
    if (Type == etRZ)
        return Group == eyeAxisX ? "xr" : "yr";
    return Group == eyeAxisX ? "xn" : "yn";
}

constexpr double kU = kAbsentPoint;

// Rejects NaN and infinity as well as the absent mark, so the outcome of a degenerate calculation
// is treated like a value that was never found.
bool Defined(double v)
{
    return v != kAbsentPoint && std::isfinite(v);
}

// What the formulas share: the histogram, the source's conversions and the
// anchors of the parameter being computed.
struct TCalc {
    // H, S and A are references, so a TCalc must not outlive the call that made it. Projections
    // change H and the anchor functions write straight into the caller's A.
    TFullHist& H;
    const TCustomSignalObj& S;
    TEyeAnns& A;
    const TEyeGeometry& G = EyeGeometry();
    TEyeParamNote Note = epnNone;

    double VoltOfRow(double row) const { return S.GetVoltOf_Y_MarkerZoom(row); }
    double Row(double v) const { return S.Get_Y_MarkerOfVoltZoom(v); }
    double TimeOfColumn(double x) const { return S.GetMainTimeOf_X_Quantum(x); }
    // Anchors count from 1 while the array counts from 0, so anchor 1 lands at index 0. The
    // formulas here use 1 to 5, and placing the same number again replaces the earlier position.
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
    // Levels labels: 1, 2 on the one level, 3, 4 on the zero level, k spreads inside.
    void Levels(double k)
    {
        // Called with k = 0 for the bare levels and k = 3 for the eye height. With a one level of
        // 700 and sigma 10, and a zero level of 300 and sigma 8, k = 3 puts the labels at rows 670
        // and 324.
        Anchor(1, G.OneLevel - k * G.OneSigma, G.BoundLeftX);
        Anchor(2, G.OneLevel - k * G.OneSigma, G.BoundRightX);
        Anchor(3, G.ZeroLevel + k * G.ZeroSigma, G.BoundLeftX);
        Anchor(4, G.ZeroLevel + k * G.ZeroSigma, G.BoundRightX);
    }

    // Vertical projection of columns a..b and rows r1..r2; false without hits.
    bool ProjectionHasHits(int a, int b, int r1, int r2)
    {
        // Rejects an empty range and columns wholly outside 0 to 4000; a partial overlap is let
        // through. On success the projection stays in H as the window histogram, which callers
        // read with hpWind before projecting again.
        if (a > b || b < 0 || a > 4000 || r1 > r2)
            return false;
        return ProjectEye(H, true, a, b, r1, r2).Hits > 0;
    }
    // These three results are in source units, not rows, which is why CommonY turns them back with
    // Row before placing an anchor.
    double VPMean(int a, int b, int r1, int r2) { return ProjectionHasHits(a, b, r1, r2) ? H.GetExpectat_Abs(hpWind) : kU; }
    double VPRms(int a, int b, int r1, int r2) { return ProjectionHasHits(a, b, r1, r2) ? H.GetRMSOfVertHist(hpWind) : kU; }
    double VPAcRms(int a, int b, int r1, int r2) { return ProjectionHasHits(a, b, r1, r2) ? H.GetAC_RMSOfVertHist(hpWind) : kU; }

    // Highest / lowest occupied row of the whole histogram and the column where it occurs.
    bool Extremes(int& top, int& xTop, int& bottom, int& xBottom)
    {
        // Sets weighting, axis and window anew because earlier projections may have left H in
        // another state. It also replaces the window result in H, so values still needed from
        // hpWind must be read before this call.
        H.SetWeightOfExponential(0);
        H.SetAxis(haVertic);
        H.SetWindowHistogram(THistRect{0, 1023, 4000, 1});
        if (H.GetN_Hits(hpFull) == 0)
            return false;
        top = int(H.GetMaxOfArg_Quantums(hpFull));
        bottom = int(H.GetMinOfArg_Quantums(hpFull));
        xTop = H.GetPozitionOfMaxInQuantums(hpFull);
        xBottom = H.GetPozitionOfMinInQuantums(hpFull);
        return true;
    }

    // Left and right edge of the chosen crossing's window at level y.
    bool EdgesAt(double y, double& left, double& right)
    {
        // The crossing level serves as the reference: there both edges meet, so the spread sc of
        // the hits is the jitter of one edge. Comparing it with the spread s at level y tells how
        // far the edges have moved apart.
        const int c = G.EyeCrossChoice;
        if (!Defined(G.EyeCrossLevel))
            return false;
        int lo = 0, hi = 0;
        GetWindowAround16(y, lo, hi);
        const TEyeProjection p = ProjectEye(H, false, G.CrossWinLeft[c], G.CrossWinRight[c], lo, hi);
        GetWindowAround16(G.EyeCrossLevel, lo, hi);
        const TEyeProjection pc = ProjectEye(H, false, G.CrossWinLeft[c], G.CrossWinRight[c], lo, hi);
        if (p.Hits == 0 || pc.Hits == 0)
            return false;
        const double m = p.Mean, s = p.Sigma, mc = pc.Mean, sc = pc.Sigma;
        // Two equally filled edges at m - h and m + h, each with spread sc, have the total
        // variance s² = sc² + h². With sc = 3 and s = 5 this gives h = 4, so the edges are m - 4
        // and m + 4. If s is below sc the root would be undefined; h becomes 0 and both edges fall
        // on the mean.
        if (2 * sc >= s && std::fabs(mc - m) <= sc) {
            // The two edges cannot be told apart at this level.
            const double h = s >= sc ? std::sqrt(s * s - sc * sc) : 0;
            left = m - h;
            right = m + h;
            return true;
        }
        // Further from the crossing the window is cut midway between the mean at the crossing
        // level and the mean at y, for instance at 505 for 500 and 510. Each half then yields the
        // mean of one edge, and an empty half makes the call fail.
        const int mid = int(std::trunc((mc + m) / 2));
        GetWindowAround16(y, lo, hi);
        const TEyeProjection l = ProjectEye(H, false, G.CrossWinLeft[c], mid, lo, hi);
        const TEyeProjection r = ProjectEye(H, false, mid, G.CrossWinRight[c], lo, hi);
        if (l.Hits == 0 || r.Hits == 0)
            return false;
        left = l.Mean;
        right = r.Mean;
        return true;
    }

    // The edges the chosen crossing holds, told by the side of the crossing
    // their hits lie on at the two thresholds: above the crossing level a
    // rising edge has passed the crossing (right of it) and a falling edge
    // has not reached it (left of it); below it the other way round. An
    // eye of return-to-zero pulses has crossings of one direction each. An
    // edge counts when it holds at least a tenth of the hits at both
    // thresholds.
    void EdgeDirections(double hU, double hL, bool& rising, bool& falling)
    {
        // Expects a defined crossing level, which NrzRiseFall checks before calling. The split is
        // the mean column of the chosen crossing; if it lies outside the window, the side that
        // would be empty counts as 0 hits rather than being projected.
        const int c = G.EyeCrossChoice;
        const int winL = G.CrossWinLeft[c], winR = G.CrossWinRight[c];
        const int split = int(std::floor(G.EyeCrossing[c].Mean));
        rising = falling = true;
        for (const double y : {hU, hL}) {
            int lo = 0, hi = 0;
            GetWindowAround16(y, lo, hi);
            const double left = split >= winL ? double(ProjectEye(H, false, winL, split, lo, hi).Hits) : 0;
            const double right = split < winR ? double(ProjectEye(H, false, split + 1, winR, lo, hi).Hits) : 0;
            const double all = left + right;
            // With 5 hits left and 95 right at a level above the crossing, rising holds, but
            // falling fails since 5 is below 0.1 * 100 * 1, that is 10. Both flags carry over from
            // one threshold to the next, so a failure at either is final, and a threshold without
            // hits clears both.
            const double risingHits = y > G.EyeCrossLevel ? right : left;
            rising = rising && all > 0 && risingHits >= 0.1 * all;
            falling = falling && all > 0 && all - risingHits >= 0.1 * all;
        }
    }

    // Mean column of the chosen crossing's window at level y.
    bool EdgeMean(double y, double& x)
    {
        const int c = G.EyeCrossChoice;
        int lo = 0, hi = 0;
        GetWindowAround16(y, lo, hi);
        const TEyeProjection p = ProjectEye(H, false, G.CrossWinLeft[c], G.CrossWinRight[c], lo, hi);
        // x is written even when nothing was hit, so it is meaningful only if the function returns
        // true.
        x = p.Mean;
        return p.Hits > 0;
    }

    void Thresholds(double& upper, double& lower) const
    {
        const TEyeBoxSettings s = CurrentEyeBoxSettings();
        // 80 and 20 percent apply to every mode except 0 and 2. In mode 2 the settings hold
        // percentages, so 75 becomes the fraction 0.75.
        upper = 0.8;
        lower = 0.2;
        if (s.TreshMode == 0) {
            upper = 0.9;
            lower = 0.1;
        } else if (s.TreshMode == 2) {
            upper = s.UpTresh / 100;
            lower = s.LowTresh / 100;
        }
    }

    // Takes fractions and labels anchors 1 and 2, the start and end of the edge. A rising edge
    // passes lower then upper, a falling one the reverse, so 0.2 and 0.8 read 20.0% and 80.0%.
    void ThresholdTexts(double from, double to)
    {
        Text(1, QString::asprintf(" %4.1f%% ", from * 100));
        Text(2, QString::asprintf(" %4.1f%% ", to * 100));
    }

    // NRZ rise (Rise true) or fall time.
    double NrzRiseFall(bool Rise)
    {
        if (!Defined(G.EyeCrossLevel))
            return kU;
        double upper = 0, lower = 0;
        Thresholds(upper, lower);
        const double One = G.OneLevel, Zero = G.ZeroLevel, CL = G.EyeCrossLevel;
        // The thresholds are placed in rows between the two levels. With zero at 300 and one at
        // 700, fractions 0.8 and 0.2 give rows 620 and 380.
        const double hU = Zero + (One - Zero) * upper, hL = Zero + (One - Zero) * lower;
        bool rising = false, falling = false;
        EdgeDirections(hU, hL, rising, falling);
        if (!(Rise ? rising : falling))
            return kU;
        double UL = 0, UR = 0, LL = 0, LR = 0;
        if (rising && falling) {
            if (!EdgesAt(hU, UL, UR) || !EdgesAt(hL, LL, LR))
                return kU;
        } else {
            // Every hit at a threshold belongs to the one edge there is.
            if (!EdgeMean(hU, UL) || !EdgeMean(hL, LL))
                return kU;
            // Left and right are made equal so that the choice of columns below works unchanged
            // for an eye with a single edge direction.
            UR = UL;
            LR = LL;
        }
        // The start point (row, column) and end point of the edge.
        double r0 = hL, c0 = 0, r1 = hU, c1 = 0;
        // Above the crossing the rising edge is the right one and the falling edge the left one;
        // below it they swap. With the crossing at 500 between thresholds 380 and 620, a rise runs
        // from LL to UR and a fall from UL to LR. If the crossing lies outside the thresholds,
        // both ends come from the same side.
        if (CL > hU) {
            if (Rise) { c0 = LL; c1 = UL; } else { r0 = hU; c0 = UR; r1 = hL; c1 = LR; }
        } else if (CL > hL) {
            if (Rise) { c0 = LL; c1 = UR; } else { r0 = hU; c0 = UL; r1 = hL; c1 = LR; }
        } else {
            if (Rise) { c0 = LR; c1 = UR; } else { r0 = hU; c0 = UL; r1 = hL; c1 = LL; }
        }
        Anchor(1, r0, c0);
        Anchor(2, r1, c1);
        if (Rise)
            ThresholdTexts(lower, upper);
        else
            ThresholdTexts(upper, lower);
        // An edge takes time: edges that cannot be told apart at the
        // thresholds give no rise or fall time rather than a negative one.
        const double t = TimeOfColumn(c1) - TimeOfColumn(c0);
        return t > 0 ? t : kU;
    }

    double RzRiseFall(bool Rise)
    {
        double upper = 0, lower = 0;
        Thresholds(upper, lower);
        const double One = G.OneLevel, Zero = G.ZeroLevel;
        const double R = G.RzEdge[0].Mean, F = G.RzEdge[1].Mean, R2 = G.RzEdge[2].Mean;
        const double hU = Zero + (One - Zero) * upper, hL = Zero + (One - Zero) * lower;
        // The search window reaches halfway to the neighbouring edges so that it holds one edge.
        // With R = 1000, F = 1600 and R2 = 2600, the rise is sought in columns 500 to 1300 and the
        // fall in 1300 to 2100. The clamp keeps the window within columns 1 to 4000.
        int a = 0, b = 0;
        if (Rise) {
            a = std::max(1, NearestIntOrMin(R - (R2 - F) / 2));
            b = std::min(4000, NearestIntOrMin(R + (F - R) / 2));
        } else {
            a = std::max(1, NearestIntOrMin(F - (F - R) / 2));
            b = std::min(4000, NearestIntOrMin(F + (R2 - F) / 2));
        }
        if (a > b)
            return kU;
        int lo = 0, hi = 0;
        GetWindowAround16(hU, lo, hi);
        const TEyeProjection u = ProjectEye(H, false, a, b, lo, hi);
        GetWindowAround16(hL, lo, hi);
        const TEyeProjection l = ProjectEye(H, false, a, b, lo, hi);
        if (u.Hits == 0 || l.Hits == 0)
            return kU;
        const double XU = u.Mean, XL = l.Mean;
        double t = 0;
        if (Rise) {
            Anchor(1, hL, XL);
            Anchor(2, hU, XU);
            ThresholdTexts(lower, upper);
            t = TimeOfColumn(XU) - TimeOfColumn(XL);
        } else {
            Anchor(1, hU, XU);
            Anchor(2, hL, XL);
            ThresholdTexts(upper, lower);
            t = TimeOfColumn(XL) - TimeOfColumn(XU);
        }
        // A zero or negative time means the edge was not resolved between the thresholds, and it
        // is reported as absent.
        return t > 0 ? t : kU;
    }
};

double DB20(double r)
{
    // A logarithm needs a positive argument; zero, negative and NaN ratios all fail this test and
    // give the absent mark.
    return r > 0 ? AmplitudeRatioToDB(r) : kU;
}

double DB10(double r)
{
    return r > 0 ? PowerRatioToDB(r) : kU;
}

double Ratio(double a, double b)
{
    // A divisor this close to zero gives the absent mark instead of a huge or infinite quotient.
    // Callers that go on calculating must test the result with Defined.
    return std::fabs(b) < 1e-30 ? kU : a / b;
}

double NrzX(TCalc& c, int n)
{
    const TEyeGeometry& g = c.G;
    const double X1 = g.EyeCrossing[1].Mean, X2 = g.EyeCrossing[2].Mean;
    const TEyeEdge& ch = g.EyeCrossing[g.EyeCrossChoice];
    const double Xc = ch.Mean, sc = ch.Sigma, CL = g.EyeCrossLevel;
    // Without a crossing level the labels go midway between the levels. This row is used for
    // anchors alone and does not enter any of the values.
    const double CLrow = Defined(CL) ? CL : (g.OneLevel + g.ZeroLevel) / 2;
    const double bit = c.TimeOfColumn(X2) - c.TimeOfColumn(X1);
    switch (n) {
    case 0: {
        const double m = c.VPMean(0, 4000, 10, 1014);
        // Area is the mean level times the time width. Columns 0 to 4000 are 4001 columns, so the
        // width ends at the start of column 4001.
        return Defined(m) ? m * (c.TimeOfColumn(4001) - c.TimeOfColumn(0)) : kU;
    }
    case 1:
    case 2:
    case 10:
    case 13:
        c.Anchor(1, CLrow, NearestIntOrMin(X1));
        c.Anchor(2, CLrow, NearestIntOrMin(X2));
        if (n == 2)
            return bit;
        if (n == 13)
            return 2 * bit;
        if (std::fabs(bit) < 1e-30)
            return kU;
        // Two bit times make one period. A bit time of 1 ns gives a bit rate of 1e9, a frequency
        // of 5e8 and a period of 2 ns.
        return n == 1 ? 1 / bit : 0.5 / bit;
    case 3:
        c.Anchor(1, CLrow, NearestIntOrMin(X1));
        return c.TimeOfColumn(X1);
    case 4: {
        c.Anchor(1, CLrow, NearestIntOrMin(X1));
        c.Anchor(2, CLrow, NearestIntOrMin(X2));
        const double m = c.VPMean(NearestIntOrMin(X1), NearestIntOrMin(X2), 10, 1014);
        // The last column is part of the projection, so one is added to include its width in the
        // time.
        return Defined(m) ? m * (c.TimeOfColumn(NearestIntOrMin(X2) + 1) - c.TimeOfColumn(NearestIntOrMin(X1))) : kU;
    }
    case 5:
    case 6: {
        double E1 = 0, E2 = 0;
        // Measures how far the two edges are apart halfway between the levels. Edges at columns
        // 990 and 1010 with crossings 1000 columns apart give 2 percent.
        const double M = (g.OneLevel + g.ZeroLevel) / 2;
        if (!c.EdgesAt(M, E1, E2))
            return kU;
        c.Anchor(1, M, NearestIntOrMin(E1));
        c.Anchor(2, M, NearestIntOrMin(E2));
        if (n == 6)
            return c.TimeOfColumn(E2) - c.TimeOfColumn(E1);
        return Ratio((E2 - E1) * 100, X2 - X1);
    }
    case 7:
    case 8:
        // The width runs between points three sigma inside each crossing, using the sigma of the
        // chosen crossing for both. With X1 = 1000, X2 = 2000 and sigma 20 it spans 1060 to 1940,
        // which is 880 columns or 88 percent.
        c.Anchor(1, CLrow, NearestIntOrMin(X1 + 3 * sc));
        c.Anchor(2, CLrow, NearestIntOrMin(X2 - 3 * sc));
        if (n == 7)
            return c.TimeOfColumn(X2 - 3 * sc) - c.TimeOfColumn(X1 + 3 * sc);
        return Ratio(((X2 - 3 * sc) - (X1 + 3 * sc)) * 100, X2 - X1);
    case 9: return c.NrzRiseFall(false);
    case 11:
        c.Anchor(1, CLrow, ch.MinX);
        c.Anchor(2, CLrow, ch.MaxX);
        return c.TimeOfColumn(ch.MaxX) - c.TimeOfColumn(ch.MinX);
    case 12:
        // The two points lie half a sigma either side of the mean, so their distance in time is
        // exactly one sigma.
        c.Anchor(1, CLrow, NearestIntOrMin(Xc - sc / 2));
        c.Anchor(2, CLrow, NearestIntOrMin(Xc + sc / 2));
        return c.TimeOfColumn(Xc + sc / 2) - c.TimeOfColumn(Xc - sc / 2);
    case 14: return c.NrzRiseFall(true);
    default: return kU;
    }
}

// The Y parameters NRZ and RZ share, by mnemonic.
double CommonY(TCalc& c, const QString& m, int x1, int x2, bool& handled)
{
    // x1 and x2 bound the columns for AcRMS, Mean and RMS; the other parameters use the shared
    // geometry or the whole histogram. The handled flag separates an unknown mnemonic from a known
    // one whose value is absent.
    const TEyeGeometry& g = c.G;
    const double One = g.OneLevel, Zero = g.ZeroLevel, s1 = g.OneSigma, s0 = g.ZeroSigma, CL = g.EyeCrossLevel;
    const bool watts = c.S.OsnEdinicaYZoom() == QLatin1String("W");
    handled = true;
    int top = 0, xTop = 0, bottom = 0, xBottom = 0;
    // Kept as a lambda so that the full histogram is evaluated just for the parameters that need
    // its extremes, since doing so also resets the window in H.
    auto extremes = [&] { return c.Extremes(top, xTop, bottom, xBottom); };
    if (m == QLatin1String("AcRMS") || m == QLatin1String("Mean") || m == QLatin1String("RMS")) {
        const double v = m == QLatin1String("AcRMS") ? c.VPAcRms(x1, x2, 10, 1014)
                         : m == QLatin1String("Mean") ? c.VPMean(x1, x2, 10, 1014)
                                                      : c.VPRms(x1, x2, 10, 1014);
        if (Defined(v))
            c.Anchor(1, c.Row(v), (x1 + x2) / 2);
        return v;
    }
    if (m == QLatin1String("EyeAmpl")) {
        c.Levels(0);
        return c.VoltOfRow(One) - c.VoltOfRow(Zero);
    }
    if (m == QLatin1String("EyeHeight") || m == QLatin1String("EyeHeightDB")) {
        c.Levels(3);
        const double a = c.VoltOfRow(One - 3 * s1), b = c.VoltOfRow(Zero + 3 * s0);
        if (m == QLatin1String("EyeHeight"))
            return a - b;
        const double r = Ratio(a, b);
        // For a source in watts the ratio is one of powers, otherwise one of amplitudes. A ratio
        // of 10 therefore reads 10 dB in watts and 20 dB in volts.
        return Defined(r) ? (watts ? DB10(r) : DB20(r)) : kU;
    }
    if (m == QLatin1String("ExtRatioDB") || m == QLatin1String("ExtRatioP") || m == QLatin1String("ExtRatio")) {
        c.Levels(0);
        // Anchor 5 marks the row of zero volts, the reference against which the ratio of the two
        // levels is taken.
        c.Anchor(5, c.Row(0), g.BoundLeftX);
        double vz = c.VoltOfRow(Zero);
        if (vz < 1e-30)
            vz = 1e-30;
        const double r = c.VoltOfRow(One) / vz;
        if (m == QLatin1String("ExtRatio"))
            return r;
        if (m == QLatin1String("ExtRatioDB"))
            return DB10(r);
        return Ratio(100, r);
    }
    if (m == QLatin1String("Max") || m == QLatin1String("Min") || m == QLatin1String("Mid")
        || m == QLatin1String("PeakPeak")) {
        if (!extremes())
            return kU;
        if (m == QLatin1String("Max")) {
            c.Anchor(1, top, xTop);
            return c.VoltOfRow(top);
        }
        if (m == QLatin1String("Min")) {
            c.Anchor(1, bottom, xBottom);
            return c.VoltOfRow(bottom);
        }
        if (m == QLatin1String("Mid")) {
            c.Anchor(1, (top + bottom) / 2.0, 2000);
            return c.VoltOfRow((top + bottom) / 2.0);
        }
        c.Anchor(1, top, xTop);
        c.Anchor(2, bottom, xBottom);
        return c.VoltOfRow(top) - c.VoltOfRow(bottom);
    }
    if (m == QLatin1String("NegOver") || m == QLatin1String("PosOver")) {
        if (!extremes())
            return kU;
        c.Levels(0);
        if (m == QLatin1String("NegOver")) {
            c.Anchor(5, bottom, xBottom);
            // Overshoot is taken in rows as a share of the eye amplitude. With zero at 300, one at
            // 700 and the lowest hit at 280, it is 20 of 400 rows, or 5 percent.
            return Ratio((Zero - bottom) * 100, One - Zero);
        }
        c.Anchor(5, top, xTop);
        return Ratio((top - One) * 100, One - Zero);
    }
    if (m == QLatin1String("PPNoiseOne")) {
        c.Anchor(1, g.OneMinRow, g.BoundLeftX);
        c.Anchor(2, g.OneMaxRow, g.BoundRightX);
        return c.VoltOfRow(g.OneMaxRow) - c.VoltOfRow(g.OneMinRow);
    }
    if (m == QLatin1String("PPNoiseZero")) {
        c.Anchor(1, g.ZeroMinRow, g.BoundLeftX);
        c.Anchor(2, g.ZeroMaxRow, g.BoundRightX);
        return c.VoltOfRow(g.ZeroMaxRow) - c.VoltOfRow(g.ZeroMinRow);
    }
    if (m.compare(QLatin1String("RMSNoiseOne"), Qt::CaseInsensitive) == 0
        || m.compare(QLatin1String("RMSNoiseZero"), Qt::CaseInsensitive) == 0) {
        // The crossing level separates the hits of the one level from those of the zero level, so
        // without it neither noise can be computed.
        if (!Defined(CL))
            return kU;
        const bool one = m.endsWith(QLatin1String("One"));
        const double rms = one ? c.VPAcRms(g.BoundLeftX, g.BoundRightX, NearestIntOrMin(CL), 1014)
                               : c.VPAcRms(g.BoundLeftX, g.BoundRightX, 10, NearestIntOrMin(CL));
        if (!Defined(rms))
            return kU;
        const double level = c.VoltOfRow(one ? One : Zero);
        // The noise is in source units while labels need rows, so half of it is added to and taken
        // from the level before converting.
        c.Anchor(1, c.Row(level - rms / 2), g.BoundLeftX);
        c.Anchor(2, c.Row(level + rms / 2), g.BoundRightX);
        return rms;
    }
    if (m == QLatin1String("OneLevel") || m == QLatin1String("ZeroLevel")) {
        const double row = m == QLatin1String("OneLevel") ? One : Zero;
        c.Anchor(1, row, g.BoundLeftX);
        c.Anchor(2, row, g.BoundRightX);
        return c.VoltOfRow(row);
    }
    if (m == QLatin1String("SNRaio") || m == QLatin1String("SNRaioDB") || m == QLatin1String("SignToNoise")
        || m == QLatin1String("EyeOpenFact")) {
        c.Anchor(1, Zero, g.BoundLeftX);
        c.Anchor(2, One, g.BoundRightX);
        c.Anchor(3, One - s1, g.BoundLeftX);
        c.Anchor(4, Zero + s0, g.BoundRightX);
        if (m == QLatin1String("EyeOpenFact"))
            return Ratio((One - s1) - (Zero + s0), One - Zero);
        // With levels 700 and 300 and both sigmas 10, the ratio is 400 / 20 = 20, while the
        // opening factor above is (690 - 310) / 400 = 0.95.
        const double sn = Ratio(One - Zero, s1 + s0);
        if (m != QLatin1String("SNRaioDB") || !Defined(sn))
            return sn;
        return watts ? DB10(sn) : DB20(sn);
    }
    handled = false;
    return kU;
}

double NrzY(TCalc& c, int n)
{
    const TEyeGeometry& g = c.G;
    const QString m = QLatin1String(kNrzY[n].Mnemonic);
    const double One = g.OneLevel, Zero = g.ZeroLevel, CL = g.EyeCrossLevel;
    if (n == 1 || n == 2)
        return kU;  // optical power needs the converter calibration
    if (n == 3 || n == 4) {
        if (!Defined(CL))
            return kU;
        c.Levels(0);
        c.Anchor(5, CL, NearestIntOrMin(g.EyeCrossing[1].Mean));
        // The crossing height is a share of the distance between the levels: 500 between 300 and
        // 700 gives 50 percent.
        return n == 4 ? c.VoltOfRow(CL) : Ratio((CL - Zero) * 100, One - Zero);
    }
    bool handled = false;
    return CommonY(c, m, NearestIntOrMin(g.EyeCrossing[1].Mean), NearestIntOrMin(g.EyeCrossing[2].Mean), handled);
}

double RzX(TCalc& c, int n)
{
    const TEyeGeometry& g = c.G;
    // The edges come in time order: rise, fall, next rise. The pulse lies between the first two
    // and the bit time between the two rises.
    const double R = g.RzEdge[0].Mean, F = g.RzEdge[1].Mean, R2 = g.RzEdge[2].Mean;
    const double sR = g.RzEdge[0].Sigma, sF = g.RzEdge[1].Sigma, CL = g.EyeCrossLevel;
    const double bit = c.TimeOfColumn(R2) - c.TimeOfColumn(R);
    auto cross = [&] {
        c.Anchor(1, CL, NearestIntOrMin(R));
        c.Anchor(2, CL, NearestIntOrMin(R2));
    };
    switch (n) {
    case 0: {
        const double m = c.VPMean(0, 4000, 10, 1014);
        return Defined(m) ? m * (c.TimeOfColumn(4001) - c.TimeOfColumn(0)) : kU;
    }
    case 1:
        cross();
        return std::fabs(bit) < 1e-30 ? kU : 1 / bit;
    case 2: cross(); return bit;
    case 3: {
        cross();
        const double m = c.VPMean(NearestIntOrMin(R), NearestIntOrMin(R2), 10, 1014);
        return Defined(m) ? m * (c.TimeOfColumn(NearestIntOrMin(R2) + 1) - c.TimeOfColumn(NearestIntOrMin(R))) : kU;
    }
    case 4:
    case 5: {
        // The width uses anchors 3 and 4 so that cross() can add the bit time at 1 and 2 for the
        // percentage. With R = 1000, F = 1600, R2 = 2000 and both sigmas 20, the width is 480 of
        // 1000 columns, or 48 percent.
        c.Anchor(3, CL, NearestIntOrMin(R + 3 * sR));
        c.Anchor(4, CL, NearestIntOrMin(F - 3 * sF));
        const double w = c.TimeOfColumn(F - 3 * sF) - c.TimeOfColumn(R + 3 * sR);
        if (n == 4)
            return w;
        cross();
        return Ratio(w * 100, bit);
    }
    case 6: return c.RzRiseFall(false);
    case 7:
    case 8: {
        const TEyeEdge& e = g.RzEdge[n == 7 ? 1 : 0];
        c.Anchor(1, CL, e.MinX);
        c.Anchor(2, CL, e.MaxX);
        return c.TimeOfColumn(e.MaxX) - c.TimeOfColumn(e.MinX);
    }
    case 9:
        c.Anchor(1, CL, NearestIntOrMin(F - sF / 2));
        c.Anchor(2, CL, NearestIntOrMin(F + sF / 2));
        return c.TimeOfColumn(F + sF / 2) - c.TimeOfColumn(F - sF / 2);
    case 10:
        c.Anchor(1, CL, NearestIntOrMin(R - sR / 2));
        c.Anchor(2, CL, NearestIntOrMin(R + sR / 2));
        return c.TimeOfColumn(R + sR / 2) - c.TimeOfColumn(R - sR / 2);
    case 11: c.Anchor(1, CL, NearestIntOrMin(F)); return c.TimeOfColumn(F);
    case 12: c.Anchor(1, CL, NearestIntOrMin(R)); return c.TimeOfColumn(R);
    case 13:
        cross();
        c.Anchor(3, CL, NearestIntOrMin(R));
        c.Anchor(4, CL, NearestIntOrMin(F));
        return Ratio((c.TimeOfColumn(F) - c.TimeOfColumn(R)) * 100, bit);
    case 14: {
        if (!c.ProjectionHasHits(NearestIntOrMin(R), NearestIntOrMin(F), 10, 1014))
            return kU;
        // Row and column of the peak come from the projection just made, so no other projection
        // may come in between. A peak at column 1300 between edges at 1000 and 1600 gives 50
        // percent.
        const int topRow = int(c.H.GetMaxOfArg_Quantums(hpWind));
        const int Xp = c.H.GetPozitionOfMaxInQuantums(hpWind);
        c.Anchor(1, CL, NearestIntOrMin(R));
        c.Anchor(2, CL, NearestIntOrMin(F));
        c.Anchor(3, topRow, Xp);
        return Ratio((Xp - R) * 100, F - R);
    }
    case 15:
        c.Anchor(3, CL, NearestIntOrMin(R));
        c.Anchor(4, CL, NearestIntOrMin(F));
        return c.TimeOfColumn(F) - c.TimeOfColumn(R);
    case 16: return c.RzRiseFall(true);
    default: return kU;
    }
}

double RzY(TCalc& c, int n)
{
    const TEyeGeometry& g = c.G;
    if (n == 1 || n == 2)
        return kU;
    const double R = g.RzEdge[0].Mean, R2 = g.RzEdge[2].Mean, CL = g.EyeCrossLevel;
    if (n >= 3 && n <= 5) {
        // The dark level between the pulses, freed of the pulse bottoms.
        const int h = NearestIntOrMin((R2 - R) / 2);
        const int r2 = NearestIntOrMin(CL);
        if (!c.ProjectionHasHits(g.BoundLeftX, g.BoundRightX, 10, r2))
            return kU;
        // Hit count and mean must be taken out now, because the next projection replaces the
        // window they are read from.
        const double hitsA = double(c.H.GetN_Hits(hpWind)), meanA = c.H.GetExpectat_Quantums(hpWind);
        if (!c.ProjectionHasHits(g.BoundLeftX + h, g.BoundRightX + h, 10, r2))
            return kU;
        const double hitsB = double(c.H.GetN_Hits(hpWind)), meanB = c.H.GetExpectat_Quantums(hpWind);
        // The shifted window must hold at least a twentieth more hits than the first. Below 20
        // hits the integer division makes that limit 0, so equal counts are refused separately to
        // avoid dividing by zero.
        if (!(hitsB >= hitsA && hitsB - hitsA >= double(int64_t(hitsB) / 20)) || hitsB == hitsA)
            return kU;
        // Removes the share of the pulse bottoms from the weighted mean. With 1000 hits at mean
        // 310 and 400 hits at mean 325, the remaining 600 hits have the mean (310000 - 130000) /
        // 600 = 300.
        const double D = (hitsB * meanB - hitsA * meanA) / (hitsB - hitsA);
        c.Anchor(1, g.OneLevel, g.BoundLeftX);
        c.Anchor(2, g.OneLevel, g.BoundRightX);
        c.Anchor(3, D, g.BoundLeftX + h);
        c.Anchor(4, D, g.BoundRightX + h);
        // A dark level at or below zero gives no ratio: taken as the
        // smallest positive level it would read some 1e29.
        const double vd = c.VoltOfRow(D);
        if (vd < 1e-30) {
            c.Note = epnDarkNotAboveZero;
            return kU;
        }
        const double contrast = c.VoltOfRow(g.OneLevel) / vd;
        if (n == 3)
            return contrast;
        if (n == 4)
            return DB10(contrast);
        return Ratio(100, contrast);
    }
    bool handled = false;
    return CommonY(c, QLatin1String(kRzY[n].Mnemonic), NearestIntOrMin(R), NearestIntOrMin(R2), handled);
}

} // namespace

const TEyeParamDef* EyeParamTable(int Type, int Group, int& Count)
{
    // Cleared first, so a null result comes with a count of 0 and callers may loop over it without
    // testing the pointer. For PAM4 any group other than X and Y yields the third table.
    Count = 0;
    switch (Type) {
    case etNRZ:
        if (Group == eyeAxisX)
            return Table(kNrzX, Count);
        if (Group == eyeAxisY)
            return Table(kNrzY, Count);
        return nullptr;
    case etRZ:
        if (Group == eyeAxisX)
            return Table(kRzX, Count);
        if (Group == eyeAxisY)
            return Table(kRzY, Count);
        return nullptr;
    case etPAM4:
        if (Group == eyeAxisX)
            return Table(kPam4X, Count);
        if (Group == eyeAxisY)
            return Table(kPam4Y, Count);
        return Table(kPam4O, Count);
    default: return nullptr;
    }
}

QString EyeParamMnemonics(int Type, int Group)
{
    int n = 0;
    const TEyeParamDef* t = EyeParamTable(Type, Group, n);
    QStringList items;
    for (int i = 0; i < n; ++i)
        items << QLatin1String(t[i].Mnemonic);
    // The order of the list equals the parameter numbers, so an index into it can be used as
    // Number elsewhere. A type without a table gives an empty string.
    return items.join(QLatin1Char(','));
}

QString EyeParamName(int Type, int Group, int Number)
{
    int n = 0;
    const TEyeParamDef* t = EyeParamTable(Type, Group, n);
    if (!t || Number < 0 || Number >= n)
        return QString();
    // The language key is prefix plus mnemonic, for example "xnArea" for NRZ, group X, number 0.
    return GetS(QLatin1String(NamePrefix(Type, Group)) + QLatin1String(t[Number].Mnemonic));
}

QString EyeUnitText(TEyeUnit Unit, const TCustomSignalObj& Source)
{
    // A source that names no horizontal unit is taken to run in seconds.
    const QString x = Source.Dimens_X_Main().isEmpty() ? QStringLiteral("s") : Source.Dimens_X_Main();
    const QString y = Source.OsnEdinicaYZoom();
    switch (Unit) {
    case euYX: return y + QChar(0x00B7) + x;
    case euX: return x;
    case euY: return y;
    case euBitS: return QStringLiteral("Bit/s");
    case euBitSLow: return QStringLiteral("bit/s");
    case euBdS: return QStringLiteral("Bd/s");
    case euSec: return QStringLiteral("s");
    case euHz: return QStringLiteral("Hz");
    case euPct: return QStringLiteral("%");
    case euW: return QStringLiteral("W");
    case euDBm: return QStringLiteral("dBm");
    case euDB: return QStringLiteral("dB");
    case euBlank: return QStringLiteral(" ");
    case euNone: return QString();
    }
    return QString();
}

bool EyeParamWithoutPrefix(int Type, int Group, int Number)
{
    return Type == etPAM4 && Group == eyeAxisY && Number >= 18 && Number <= 21;
}

double ComputeNrzRzParam(TFullHist& h, const TCustomSignalObj& Source, int Type, int Group, int Number,
                         TEyeAnns& Anns, TEyeParamNote* Note)
{
    if (Note)
        *Note = epnNone;
    // Cleared before any check, so a refused number leaves no anchors from an earlier parameter.
    // Anchors can still be set when the value ends up absent, as some formulas place them before
    // their last test.
    Anns = TEyeAnns();
    TCalc c{h, Source, Anns};
    int count = 0;
    EyeParamTable(Type, Group, count);
    if (Number < 0 || Number >= count)
        return kU;
    // Types other than NRZ and RZ keep this value: a PAM4 number passes the range check above, but
    // no formula is run for it.
    double v = kU;
    if (Type == etNRZ)
        v = Group == eyeAxisX ? NrzX(c, Number) : NrzY(c, Number);
    else if (Type == etRZ)
        v = Group == eyeAxisX ? RzX(c, Number) : RzY(c, Number);
    if (Note)
        *Note = c.Note;
    return Defined(v) ? v : kU;
}
