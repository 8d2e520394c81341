/*
 * Moves the points of a signal to the times that the phase of a reference sine pair gives them.
 * CalcLowJitterOperation, reached through the math services, keeps one TLowJitterSolver for the
 * current pair and feeds it waveforms until levels and phase difference are measured. The results
 * go out through the function's editors and are read back from them on each call, so edited values
 * take effect. The solver and the phase origin are shared by all functions; the first valid point
 * fixes the origin, which then lasts until ResetLowJitterPhaseOrigin.
 */
#include "acquisition/LowJitterMath.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>

#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "framework/EditHandlers.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/SignalObj.h"
#include "waveforms/MathSettings.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// A measured origin is the fraction of a period less a phase of 0 to 1, so it stays between -2 and
// 1 and can't be mistaken for this value.
constexpr double kUnsetOrigin = 55555;

std::unique_ptr<TLowJitterSolver> gSolver;
double gPhaseOrigin = kUnsetOrigin;

// The value of point i, absent beyond the record.
double ValueAt(const TSignalObj& s, int i)
{
    if (i < 0 || i >= s.KolPointsAbs() || i >= int(s.FReVAW.size())) return kAbsentPoint;
    return s.FReVAW[size_t(i)];
}

// A low-jitter editor of function row ("F<n>:LJ:..."), null while the
// function's handlers are not registered.
TDoubleEditApplHandler* Editor(int row, TDoubleEditApplHandler* TMathFunctionHandlers::*field)
{
    TMathFunctionHandlers* h = row >= 0 && row < kMathFunctionCount ? MathHandlers(row) : nullptr;
    return h ? h->*field : nullptr;
}

// The fallback stands in while the editor does not exist, so the operation also runs for a row
// without handlers.
double EditorValue(int row, TDoubleEditApplHandler* TMathFunctionHandlers::*field, double fallback)
{
    auto* h = Editor(row, field);
    return h ? h->GetValueForProgram() : fallback;
}

void SetEditor(int row, TDoubleEditApplHandler* TMathFunctionHandlers::*field, double v)
{
    if (auto* h = Editor(row, field)) h->ChangeValueFromProgram(v);
}

using TFn = TMathFunctionHandlers;

int Bin(double v, double mult, double add) { return NearestInt(v * mult + add); }

} // namespace

TLowJitterSolver::TLowJitterSolver(int theRef, int theRefDelay) : FRefSignal(theRef), FRefDelSignal(theRefDelay) {}

void TLowJitterSolver::UseNewSignals()
{
    const TSignalObj& ref = SignalObj(FRefSignal);
    const TSignalObj& del = SignalObj(FRefDelSignal);
    const int n = ref.KolPointsAbs();
    // Points add up over several calls until there are 5,000. The waveform that completes the
    // count goes straight on to the phase statistics below.
    if (FHistPoints < 5000) {
        if (FRefMult == 0) {
            double mn = 1e9, mx = -1e9, dmn = 1e9, dmx = -1e9;
            for (int i = 0; i < n; ++i) {
                const double r = ValueAt(ref, i), d = ValueAt(del, i);
                if (IsAbsentPoint(r) || IsAbsentPoint(d)) continue;
                mn = std::min(mn, r);
                mx = std::max(mx, r);
                dmn = std::min(dmn, d);
                dmx = std::max(dmx, d);
            }
            // A flat reference gives no levels yet; the next waveform may.
            if (!(mx > mn) || !(dmx > dmn)) return;
            // The range of this waveform is spread over bins 100 to 5100, which leaves 100 bins, 2
            // percent of the range, on each side. For -0.5 to 0.5 V the factor is 5000 and the
            // offset 2600, so -0.5 V falls into bin 100 and 0.5 V into bin 5100.
            FRefMult = 5000 / (mx - mn);
            FRefAdd = 2600 - (mx + mn) / 2 * FRefMult;
            FRefDelMult = 5000 / (dmx - dmn);
            FRefDelAdd = 2600 - (dmx + dmn) / 2 * FRefDelMult;
        }
        for (int i = 0; i < n; ++i) {
            const double r = ValueAt(ref, i), d = ValueAt(del, i);
            if (IsAbsentPoint(r) || IsAbsentPoint(d)) continue;
            // The count is of valid pairs, including those that fall outside the bins.
            ++FHistPoints;
            // Values beyond the first waveform's range by more than the margin are not counted.
            const int br = Bin(r, FRefMult, FRefAdd), bd = Bin(d, FRefDelMult, FRefDelAdd);
            if (br >= 0 && br < kBins) ++FRefYHist[size_t(br)];
            if (bd >= 0 && bd < kBins) ++FRefDelYHist[size_t(bd)];
        }
        if (FHistPoints < 5000) return;
        FindLevels();
    }
    if (!FLevelsFound) return;
    for (int i = 0; i < n; ++i) {
        const double r = ValueAt(ref, i), d = ValueAt(del, i);
        if (IsAbsentPoint(r) || IsAbsentPoint(d)) continue;
        const double x = (r - FRefZero) / FRefAmpl;
        const double y = (d - FRefDelZero) / FRefDelAmpl;
        // Only pairs near the diagonals, where both normalised values are about equally large,
        // tell the phase difference.
        if (DiffersMorePercent(std::fabs(x), std::fabs(y), 10)) continue;
        const double radius = std::sqrt(x * x + y * y);
        if (x * y <= 0) FStatDifferSignum.AddItem(radius);
        else FStatEqualSignum.AddItem(radius);
    }
    if (FStatDifferSignum.n() > 100 && FStatEqualSignum.n() > 100 && FStatEqualSignum.M() > 0) {
        FPhaseFound = true;
        // On the diagonals two unit sines shifted by d have radii of sqrt(2)*sin(d/2) with
        // opposite signs and sqrt(2)*cos(d/2) with equal signs, so their ratio is tan(d/2). Radii
        // of 0.707 and 1.225 give 0.577, hence 60 degrees.
        FDelayPhase = 2 * std::atan(FStatDifferSignum.M() / FStatEqualSignum.M());
    }
}

// A sine dwells at its extremes, so its histogram is highest near both ends. The outermost bins
// above the mean of the filled bins are taken as the two levels; stray values beyond them stay
// below the mean and do not widen the amplitude.
void TLowJitterSolver::FindLevels()
{
    auto levels = [](const std::array<uint64_t, kBins>& h, double mult, double add, double& ampl, double& zero) {
        uint64_t total = 0, filled = 0;
        for (uint64_t c : h) {
            total += c;
            if (c) ++filled;
        }
        if (filled == 0) return false;
        const double mean = std::nearbyint(double(total) / double(filled));
        int low = -1, high = -1;
        for (int b = 0; b < kBins; ++b)
            if (double(h[size_t(b)]) > mean) {
                low = b;
                break;
            }
        for (int b = kBins - 1; b >= 0; --b)
            if (double(h[size_t(b)]) > mean) {
                high = b;
                break;
            }
        if (low < 0 || high <= low) return false;
        // This undoes the scaling of Bin. With factor 5000 and offset 2600, bins 100 and 5100 give
        // -0.5 and 0.5 V, thus an amplitude of 0.5 V about zero.
        const double lo = (low - add) / mult, hi = (high - add) / mult;
        ampl = (hi - lo) / 2;
        zero = (hi + lo) / 2;
        return ampl > 0;
    };
    FLevelsFound = levels(FRefYHist, FRefMult, FRefAdd, FRefAmpl, FRefZero) &&
                   levels(FRefDelYHist, FRefDelMult, FRefDelAdd, FRefDelAmpl, FRefDelZero);
    if (FLevelsFound) return;
    // No two levels in the histograms (no sine there): collect again.
    FHistPoints = 0;
    // A zero factor makes the next UseNewSignals take the range afresh from its waveform. The
    // histograms have to be emptied with it, since their bins belong to the old scaling.
    FRefMult = FRefDelMult = 0;
    FRefYHist.fill(0);
    FRefDelYHist.fill(0);
}

void TLowJitterSolver::GetReferenceParameters(double& RA, double& R0, double& RDA, double& RD0,
                                              double& DelPhaseDegree) const
{
    // The solver works with half the swing, the editors hold the full one, hence the doubling.
    RA = 2 * FRefAmpl;
    R0 = FRefZero;
    RDA = 2 * FRefDelAmpl;
    RD0 = FRefDelZero;
    DelPhaseDegree = FDelayPhase * 180 / kPi;
}

bool CalcLowJitterOperation(int Source, int Ref, int RefDel, int Row, TSignalObj& Result)
{
    if (Source < 0 || Source > 7 || Ref < 0 || Ref > 7 || RefDel < 0 || RefDel > 7) return false;
    // A solver is bound to its pair; when either source changes, the measurement starts again from
    // nothing.
    if (gSolver && (gSolver->RefSignal() != Ref || gSolver->RefDelaySignal() != RefDel)) gSolver.reset();
    if (!gSolver) gSolver = std::make_unique<TLowJitterSolver>(Ref, RefDel);
    if (!gSolver->RefSignalsMeasured()) {
        gSolver->UseNewSignals();
        if (!gSolver->RefSignalsMeasured()) return false;
        double ra, r0, rda, rd0, phase;
        gSolver->GetReferenceParameters(ra, r0, rda, rd0, phase);
        SetEditor(Row, &TFn::LJPhase, phase);
        SetEditor(Row, &TFn::LJRefAmpl, ra);
        SetEditor(Row, &TFn::LJRefOffset, r0);
        SetEditor(Row, &TFn::LJDelRefAmpl, rda);
        SetEditor(Row, &TFn::LJDelRefOffset, rd0);
    }
    const TSignalObj& src = SignalObj(Source);
    const TSignalObj& ref = SignalObj(Ref);
    const TSignalObj& del = SignalObj(RefDel);
    CopySignalLabelByIndex(Result.GetSignal(), Source);
    const double freq = EditorValue(Row, &TFn::LJFreq, 5e9);
    if (!(freq > 0)) return false;
    const double T = 1 / freq;
    const double A = EditorValue(Row, &TFn::LJRefAmpl, 1), Z = EditorValue(Row, &TFn::LJRefOffset, 0);
    const double DA = EditorValue(Row, &TFn::LJDelRefAmpl, 1), DZ = EditorValue(Row, &TFn::LJDelRefOffset, 0);
    if (A == 0 || DA == 0) return false;
    const int n = std::min(src.KolPointsAbs(), int(Result.FReVAW.size()));
    const int count = Result.KolPointsAbs();
    for (int i = 0; i < n; ++i) {
        const double p = Result.GetMainTimeOf_PointOfSignal(i) / T;
        const double v = ValueAt(src, i);
        const double rv = ValueAt(ref, i), dv = ValueAt(del, i);
        // A point without its reference pair has no phase.
        if (IsAbsentPoint(v) || IsAbsentPoint(rv) || IsAbsentPoint(dv)) continue;
        // Divided by peak-to-peak values, x and y reach only about half a unit. That does no harm,
        // because just their ratio and signs are used.
        const double x = (rv - Z) / A;
        double y = (dv - DZ) / DA;
        if (y == 0) y = 1e-9;
        const double q = x / y;
        double phi;
        // The three cases join into one angle that runs from 0 to 2 pi without a jump. At x = 0 a
        // negative y gives 0 and a positive y gives pi; y = 0 was replaced above to keep the
        // division finite.
        if (x >= 0 && y < 0) phi = -std::atan(q);
        else if (x < 0 && y < 0) phi = 2 * kPi - std::atan(q);
        else phi = kPi - std::atan(q);
        const double f = phi / (2 * kPi);
        // The first valid point sets the origin so that it keeps its own time. At p = 12.3 periods
        // and f = 0.1 the origin becomes 0.2.
        if (gPhaseOrigin > 50000) gPhaseOrigin = (p - std::trunc(p)) - f;
        const double s = gPhaseOrigin + f;
        // The whole period nearest to the measured time is chosen, so a point moves by half a
        // period at most. With origin 0.2, p = 12.62 and f = 0.4, s is 0.6 and k is 12: the point
        // goes to 12.6 periods.
        const double k = std::nearbyint(p - s);
        const double j = std::nearbyint(Result.GetPointOfSignal_for_MainTime((k + s) * T));
        // When two points land on the same place the later one stays; places that no point reaches
        // keep what Result held before.
        if (j >= 0 && j < count) Result.FReVAW[size_t(j)] = v;
    }
    return true;
}

void FreeLowJitterSolver() { gSolver.reset(); }
const TLowJitterSolver* LowJitterSolver() { return gSolver.get(); }
void ResetLowJitterPhaseOrigin() { gPhaseOrigin = kUnsetOrigin; }
double LowJitterPhaseOrigin() { return gPhaseOrigin; }

namespace {
bool ComputeLowJitterFunction(int op1, int op2, int op3, int f, TSignalObj& result)
{
    return CalcLowJitterOperation(op1, op2, op3, f, result);
}
} // namespace

void InstallLowJitterMath()
{
    // The present services are copied and written back, so the entries not set here are kept.
    TMathServices s = MathServices();
    s.LowJitterCompute = &ComputeLowJitterFunction;
    s.ResetLowJitterPhaseOrigin = &ResetLowJitterPhaseOrigin;
    SetMathServices(s);
}
