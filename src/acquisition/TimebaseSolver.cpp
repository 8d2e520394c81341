/*
 * Keeps record length, sample rate and time scale tied by length = rate x scale x 10, within
 * limits that depend on the sampling mode. Two parameters are priorities with wanted values in
 * FFixParams, and the third is derived; FParams holds the values in force. DoCommand takes a set
 * or step request, finds the new target value, lets the other priority give way where limits or
 * sampling grids demand it, and stores the result. A change of mode has to refresh the limits
 * before anything is clamped or recalculated. The table functions at the top turn periods into
 * table positions for the solver and for outside callers.
 */
#include "acquisition/TimebaseSolver.h"

#include <algorithm>
#include <cmath>

#include "common/EngNumber.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Errors.h"
#include "waveforms/AcquisitionState.h"

namespace {

// At or below 500 MS/s the sample period is a whole decimation times this clock. In random
// sampling it is this clock divided by a whole divisor of at least 2, so that range starts at 1
// GS/s.
constexpr double kClock = 2e-9;  // sampling clock period
constexpr uint32_t kRollMaxLen = 62500;

// The entries must stay in ascending order, because TableIndexOf searches by halving. The same
// holds for the other tables here.
constexpr uint32_t kDecimations[126] = {
    1, 2, 4, 10, 12, 15, 16, 18, 20, 25, 30, 35, 40, 45, 50, 60, 75, 80, 100, 125, 150, 160, 175, 200, 250, 300, 350,
    400, 450, 500, 625, 750, 800, 1000, 1250, 1500, 1750, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 6250, 7500, 8000,
    10000, 12500, 15000, 17500, 20000, 25000, 30000, 35000, 40000, 45000, 50000, 62500, 75000, 80000,
    100000, 125000, 150000, 175000, 200000, 250000, 300000, 350000, 400000, 450000, 500000, 625000, 750000, 800000,
    1000000, 1250000, 1500000, 1750000, 2000000, 2500000, 3000000, 3500000, 4000000, 4500000, 5000000, 6250000,
    7500000, 8000000,
    10000000, 12500000, 15000000, 17500000, 20000000, 25000000, 30000000, 35000000, 40000000, 45000000, 50000000,
    62500000, 75000000, 80000000,
    100000000, 125000000, 150000000, 175000000, 200000000, 250000000, 300000000, 350000000, 400000000, 450000000,
    500000000, 625000000, 750000000, 800000000,
    1000000000, 1250000000, 1500000000, 1750000000, 2000000000, 2500000000u, 3000000000u, 3500000000u, 4000000000u};
constexpr int kLastDecimation = 125;
// Index of the entry 1250 in kDecimations; it must be moved along if entries are inserted before
// it. Above 1250 the solver accepts whole decimations that are not in the table.
constexpr int kDecimation1250 = 34;

// The coarse scale step draws its candidates from the reduced tables, while the fine steps walk
// the full ones.
constexpr uint32_t kReducedDecimations[69] = {
    1, 2, 4, 10, 20, 25, 40, 50, 100, 125, 200, 250, 400, 500, 625, 1000, 1250, 2000, 2500, 3000, 3500, 4000, 4500,
    5000, 6250, 7500, 8000, 10000, 12500, 15000, 17500, 20000, 25000, 40000, 50000, 62500, 100000, 125000, 200000,
    250000, 400000, 500000, 625000, 1000000, 1250000, 2000000, 2500000, 4000000, 5000000, 6250000, 10000000,
    12500000, 20000000, 25000000, 40000000, 50000000, 62500000, 100000000, 125000000, 200000000, 250000000,
    400000000, 500000000, 625000000, 1000000000, 1250000000, 2000000000, 2500000000u, 4000000000u};

constexpr uint32_t kDivisors[57] = {
    2, 3, 4, 5, 8, 10, 12, 15, 16, 20, 25, 30, 35, 40, 45, 50, 60, 75, 80, 100, 125, 150, 175, 200, 250, 300, 350, 400,
    450, 500, 625, 750, 800, 1000, 1250, 1500, 1750, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 6250, 7500, 8000,
    10000, 12500, 15000, 17500, 20000, 25000, 30000, 40000, 45000, 50000};

constexpr uint32_t kReducedDivisors[38] = {
    2, 4, 5, 8, 10, 16, 20, 25, 40, 50, 60, 75, 80, 100, 125, 200, 250, 320, 400, 500, 625, 800, 1000, 1250, 2000,
    2500, 3200, 4000, 5000, 6250, 8000, 10000, 12500, 20000, 25000, 32000, 40000, 50000};

constexpr uint32_t kRecLens[52] = {
    50, 60, 75, 80, 100, 125, 150, 175, 200, 250, 300, 350, 400, 450, 500, 625, 750, 800, 1000, 1250, 1500, 1750,
    2000, 2500, 3000, 3500, 4000, 4500, 5000, 6250, 7500, 8000, 10000, 12500, 15000, 17500, 20000, 25000, 30000,
    35000, 40000, 45000, 50000, 62500, 75000, 80000, 100000, 125000, 150000, 175000, 200000, 250000};

constexpr uint32_t kReducedRecLens[30] = {
    50, 80, 100, 125, 200, 250, 400, 500, 625, 800, 1000, 1250, 2000, 2500, 4000, 5000, 6250, 8000, 10000, 12500,
    20000, 25000, 40000, 50000, 62500, 80000, 100000, 125000, 200000, 250000};

template <size_t N>
constexpr int Last(const uint32_t (&)[N])
{
    return int(N) - 1;
}

// The tolerance is relative to the larger magnitude, so one threshold serves seconds as well as
// samples per second. Two zeros count as equal.
bool Differs(double a, double b, double relative)
{
    return std::fabs(a - b) > relative * std::max(std::fabs(a), std::fabs(b));
}

// Next table index up or down from a table position.
int NextUp(double pos) { return pos < -0.5 ? 0 : int(std::trunc(pos + 0.001)) + 1; }
// Positions come from TableIndexOf, where 3.5 lies between entries 3 and 4. From 3 this gives 2,
// and from 3.5 it gives 3. From 0 it gives 0 again, so at the lower end the caller sees an
// unchanged value instead of a negative index.
int NextDown(double pos) { return int(std::trunc(pos - 0.001)); }

// The entry of a table nearest to x in ratio (the lower one on a tie).
int NearestIndex(const uint32_t* table, int last, double x)
{
    const double pos = TableIndexOf(table, last, x);
    if (pos < 0) return 0;
    if (pos > last) return last;
    const int k = int(std::trunc(pos));
    if (pos == double(k)) return k;
    // Distance is measured as a ratio: for x = 11 between 10 and 12, 12/11 = 1.091 is less than
    // 11/10 = 1.1, so 12 is chosen.
    return double(table[k + 1]) / x < x / double(table[k]) ? k + 1 : k;
}

} // namespace

// ---- table utilities ----

double TableIndexOf(const uint32_t* table, int lastIndex, double x)
{
    // The result encodes where x lies: a whole number is a match within 1e-8, k + 0.5 means
    // between entries k and k + 1, -1 means below the table and 55555 above it. Callers must
    // handle the last two before using the result as an index.
    int lo = 0, hi = lastIndex;
    if (!Differs(x, table[0], 1e-8)) return 0;
    if (x < double(table[0])) return -1;
    if (!Differs(x, table[lastIndex], 1e-8)) return lastIndex;
    if (x > double(table[lastIndex])) return 55555;
    // Both ends have been ruled out, so x stays strictly between table[lo] and table[hi] until
    // they are neighbours.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (!Differs(x, table[mid], 1e-8)) return mid;
        if (x < double(table[mid]))
            hi = mid;
        else
            lo = mid;
    }
    return lo + 0.5;
}

bool IsRealTimeDecimation(double d)
{
    if (d < 0.5) return false;
    if (std::fabs(d - std::nearbyint(d)) > 1e-4) return false;
    // Up to 1250 a decimation must stand in the table, so 10 passes and 11 (position 3.5) does
    // not; above that a whole number is enough.
    if (d > 1250.5) return true;
    const double pos = TableIndexOf(kDecimations, kLastDecimation, std::nearbyint(d));
    return pos >= 0 && pos == std::trunc(pos);
}

double GetRTSamplePeriodOfIndex(int Index)
{
    // An index outside the table yields -1 instead of a period.
    if (Index < 0 || Index > kLastDecimation) return -1;
    return double(kDecimations[Index]) * kClock;
}

int GetDecimationIndexOfPeriod(double Period)
{
    if (Period < 1.999998e-9) Period = kClock;
    const double d = std::nearbyint(Period / kClock);
    double pos = TableIndexOf(kDecimations, kLastDecimation, d);
    // Everything beyond 1250 shares the single index 35: 2.5 us is decimation 1250 and gives 34,
    // while 3 us is 1500 and gives 35.
    if (pos > kDecimation1250) pos = kDecimation1250 + 1;
    return NearestInt(pos);
}

int GetMaxDecimationIndex() { return kDecimation1250; }

// With AtOrAbove a period already in the table is returned as it is; without it the next longer
// one follows. 20 ns gives 20 ns or 24 ns accordingly, and 25 ns (decimation 12.5) gives 30 ns
// either way.
double NextRTTablePeriod(bool AtOrAbove, double Period)
{
    if (Period < kClock) return kClock;
    const double d = Period / kClock;
    const double pos = TableIndexOf(kDecimations, kLastDecimation, d);
    int idx;
    if (AtOrAbove && pos >= 0 && std::fabs(pos - std::nearbyint(pos)) < 0.1 && pos <= kLastDecimation)
        idx = NearestInt(pos);
    else
        idx = NextUp(pos);
    // A period above the table arrives here as a huge index and ends at the last entry, which is 8
    // s.
    idx = std::clamp(idx, 0, kLastDecimation);
    return double(kDecimations[idx]) * kClock;
}

double GetMaxETSampleRate()
{
    const TLowJitterModeAll lj = GetLowJitterFullMode();
    if (lj == ljmFreeRun || lj == ljmTriggered) return 2.5e13;
    // Subtracting 1 Hz lets a bandwidth a rounding error below 16 GHz still count as 16 GHz.
    return GetChannelBandwidthHz(bwFull, 0) < 16e9 - 1 ? 1e12 : 5e12;
}

// ---- the solver ----

TTimeBaseSolver::TTimeBaseSolver()
{
    // The start values fit together: 2000 points / (2e10 x 10) = 1e-8 s per division. They must be
    // in place before SetSelector is called, since it picks the automatic mode from the scale they
    // give.
    FParams = {2000, 2e10, 1e-8};
    FFixParams = FParams;
    FLowParamLimits = {50, 0.125, 1e-8};
    FHighParamLimits = {double(kRollMaxLen), 5e8, 1000};
    FMaxSignalLenForNonRoll = kRollMaxLen;
    SetSelector(smsFullAuto, false);
}

TTB_Params TTimeBaseSolver::PartnerOf(TTB_Params target) const
{
    // A target that is not a priority itself is paired with the first priority, so the second one
    // becomes the derived parameter.
    return target == FFirstPriory ? FSecondPriory : FFirstPriory;
}

double TTimeBaseSolver::Derive(TTB_Params p, const TTB_ParamValues& v)
{
    // The length is rounded first, so that a derived rate or scale belongs to a whole number of
    // points.
    const double len = std::nearbyint(v[ttbpRecLen]);
    switch (p) {
    case ttbpRecLen: return v[ttbpSmplRate] * v[ttbpScale] * 10.0;
    case ttbpSmplRate: return len / (v[ttbpScale] * 10.0);
    case ttbpScale: return len / (v[ttbpSmplRate] * 10.0);
    }
    return 0;
}

// Returns true when v was moved. A value outside by no more than 1e-12 of the limit is left as it
// is, so rounding noise is not reported as a move.
bool TTimeBaseSolver::ClampToLimits(TTB_Params p, double& v) const
{
    const double lo = FLowParamLimits[p], hi = FHighParamLimits[p];
    if (v < lo * (1 - 1e-12)) {
        v = lo;
        return true;
    }
    if (v > hi * (1 + 1e-12)) {
        v = hi;
        return true;
    }
    return false;
}

// Moves v to a value the current sampling mode can produce and tells whether that changed it. The
// scale has no grid of its own, because it follows from length and rate.
bool TTimeBaseSolver::SnapToGrid(TTB_Params p, double& v) const
{
    switch (p) {
    case ttbpRecLen: {
        const double old = v;
        v = std::nearbyint(v);
        ClampToLimits(p, v);
        return Differs(old, v, 1e-9);
    }
    case ttbpSmplRate: {
        // The negated test also catches a NaN rate, and the replacement keeps 1.0 / v finite.
        if (!(v > 0)) v = FLowParamLimits[p];
        double period = 1.0 / v;
        bool forced = false;
        if (FCurrentSamplingMode == smsRandom) {
            if (period > 1.01e-9) {
                period = 1e-9;
                forced = true;
            }
            const double raw = kClock / period;
            // The divisor goes to the nearest whole number: 2.6 GS/s gives 5.2, hence 5 and 2.5
            // GS/s.
            double div = std::max(2.0, std::nearbyint(raw));
            forced = forced || Differs(raw, div, 1e-11);
            period = kClock / div;
        } else {
            if (period < 1.99e-9) {
                period = kClock;
                forced = true;
            }
            const double raw = period / kClock;
            // The decimation is cut down, not rounded, so the rate becomes equal or faster. The
            // 1e-5 keeps a quotient such as 9.9999999 from dropping to 9.
            double dec = std::trunc(raw + 1e-5);
            if (dec < 1) {
                KASSERT_FAIL(QStringLiteral("decimation 0"));
                dec = 1;
            }
            if (dec <= 1250) {
                const double pos = TableIndexOf(kDecimations, kLastDecimation, dec);
                // Between two entries the lower one is taken: a period of 34 ns is decimation 17,
                // lies at position 6.5 and becomes 16, or 32 ns.
                if (pos != std::trunc(pos)) dec = kDecimations[int(std::trunc(pos))];
            }
            forced = forced || Differs(raw, dec, 1e-11);
            period = dec * kClock;
        }
        v = 1.0 / period;
        return forced;
    }
    case ttbpScale: return false;
    }
    return false;
}

bool TTimeBaseSolver::ClampSnap(TTB_Params p, double& v) const
{
    const double old = v;
    ClampToLimits(p, v);
    SnapToGrid(p, v);
    // The result is judged on the total move against the value passed in, with a wider tolerance
    // than the single steps use, so tiny grid corrections do not make the caller's other
    // parameters give way.
    return Differs(old, v, 1e-6);
}

void TTimeBaseSolver::UpdateParamLimits()
{
    const double maxEt = GetMaxETSampleRate();
    switch (FCurrentSamplingMode) {
    case smsRandom:
        FLowParamLimits = {500, 1e9, 500 / (maxEt * 10)};
        // The shortest scale is the one where 500 points at the highest rate fill ten divisions:
        // 500 / (1e12 x 10) = 50 ps. In full automatic mode the longest is 1e-7 s, where
        // ModeForScale hands over to real time.
        FHighParamLimits = {double(FMaxSignalLenForNonRoll), maxEt,
                            GetLowJitterFullMode() == ljmFreeRun ? 2e-10
                            : FSamplModeSelector == smsFullAuto  ? 1e-7
                                                                 : 5e-6};
        break;
    case smsRoll:
        // The shortest roll scale matches the other two limits: 62500 points at 62.5 kS/s last 1
        // s, or ten divisions of 0.1 s.
        FLowParamLimits = {2000, 0.125, 0.1};
        FHighParamLimits = {double(kRollMaxLen), 62500, 1000};
        break;
    default:
        FLowParamLimits = {FSamplModeSelector == smsRealTime ? 50.0 : 500.0, 0.125, 1e-8};
        FHighParamLimits = {double(FMaxSignalLenForNonRoll), 5e8, 1000};
        break;
    }
}

TTBSmplMode TTimeBaseSolver::ModeForScale(double scale) const
{
    // Outside full automatic selection the scale has no say in the mode.
    if (FSamplModeSelector != smsFullAuto) return FCurrentSamplingMode;
    if (scale >= 0.1 * (1 - 1e-5)) return smsRoll;
    if (scale < 1e-7) return smsRandom;
    return smsRealTime;
}

// Mode and limits change together, since clamping and snapping rely on both. Callers about to
// compute new values themselves pass recalc as false, which leaves FParams untouched.
void TTimeBaseSolver::SetMode(TTBSmplMode m, bool recalc)
{
    if (m == FCurrentSamplingMode) return;
    FCurrentSamplingMode = m;
    UpdateParamLimits();
    if (recalc) RecalcFromPriorities();
}

void TTimeBaseSolver::SetSelector(TSamplingModeSelector sms, bool recalc)
{
    if (sms == FSamplModeSelector) return;
    FSamplModeSelector = sms;
    // The cast relies on the selector and mode enumerations sharing their values for the modes
    // other than full automatic.
    FCurrentSamplingMode = sms == smsFullAuto ? ModeForScale(GetTbVar(ttbpScale)) : TTBSmplMode(sms);
    UpdateParamLimits();
    if (recalc) RecalcFromPriorities();
}

double TTimeBaseSolver::WantedOf(TTB_Params p) const
{
    // A fixed value of practically zero means that none is set, and the value in force is used
    // instead.
    return FFixParams[p] > 1e-20 ? FFixParams[p] : FParams[p];
}

// Starts again from the wanted values of both priorities, so a value given up under tighter limits
// comes back once the limits allow it.
void TTimeBaseSolver::RecalcFromPriorities()
{
    // Two equal priorities leave no third parameter to derive.
    if (FFirstPriory == FSecondPriory || unsigned(ThirdOf(FFirstPriory, FSecondPriory)) > 2u) return;
    const TTB_Params f = FFirstPriory, s = FSecondPriory, t = ThirdOf(f, s);
    TTB_ParamValues w = FParams;
    w[f] = WantedOf(f);
    w[s] = WantedOf(s);
    w[t] = Derive(t, w);
    // A derived rate must lie on the sampling grid, and the second priority absorbs the
    // correction. With length 2000 first and scale 7 us second, the period of 35 ns snaps to 32
    // ns, the scale becomes 6.4 us and the length stays 2000.
    if (t == ttbpSmplRate) {
        SnapToGrid(t, w[t]);
        w[s] = Derive(s, w);
        SnapToGrid(s, w[s]);
        w[f] = Derive(f, w);
    }
    bool moved = false;
    for (int i = 0; i < 3; ++i) {
        const double old = w[i];
        ClampToLimits(TTB_Params(i), w[i]);
        if (Differs(old, w[i], 1e-6)) moved = true;
    }
    // Clamping each value separately can break the relation between them. It is restored in order
    // of rank: the third parameter gives way first, then the second priority, and the first one
    // last.
    if (moved && Differs(w[ttbpRecLen] / w[ttbpSmplRate], w[ttbpScale] * 10, 1e-5)) {
        w[t] = Derive(t, w);
        if (ClampSnap(t, w[t])) {
            w[s] = Derive(s, w);
            if (ClampSnap(s, w[s])) w[f] = Derive(f, w);
        }
    }
    // The record length in force is whole; a scale derived from it follows.
    FParams = w;
    FParams[ttbpScale] = Derive(ttbpScale, FParams);
}

double TTimeBaseSolver::GetMidParamValue(TTB_Params Param) const
{
    static const double mid[3] = {2000, 2e10, 1e-8};
    return mid[Param];
}

double TTimeBaseSolver::GetTbVar(TTB_Params Param) const
{
    // The scale is computed from length and rate, so it is right even while the stored scale has
    // not been refreshed yet.
    if (Param == ttbpScale) return FParams[ttbpRecLen] / (FParams[ttbpSmplRate] * 10.0);
    return FParams[Param];
}

// Sets the length or rate alone and lets the scale follow; the priorities are not applied and the
// wanted values stay as they were.
void TTimeBaseSolver::SetTbVar(TTB_Params Param, double Value)
{
    if (Param == ttbpScale) {
        KASSERT_FAIL(QStringLiteral("SetTbVar: the scale is derived"));
        return;
    }
    ClampToLimits(Param, Value);
    SnapToGrid(Param, Value);
    if (!Differs(Value, FParams[Param], 1e-5)) return;
    FParams[Param] = Value;
    FParams[ttbpScale] = GetTbVar(ttbpScale);
}

void TTimeBaseSolver::SetMaxSignalLen_NonRoll(uint32_t Value)
{
    FMaxSignalLenForNonRoll = Value;
    // In roll mode the length limit stays at 62500. The new maximum is only stored, and takes
    // effect when the limits are next built for another mode.
    const double hi = FCurrentSamplingMode == smsRoll ? double(kRollMaxLen) : double(Value);
    if (std::fabs(hi - FHighParamLimits[ttbpRecLen]) > 0.1) {
        FHighParamLimits[ttbpRecLen] = hi;
        RecalcFromPriorities();
    }
}

void TTimeBaseSolver::SetPriory(TTB_Params FirstPr, TTB_Params SecondPr)
{
    FFirstPriory = FirstPr;
    FSecondPriory = SecondPr;
    // The values in force become the wanted ones, so the new pair starts from what is currently
    // set. Two equal priorities are stored as given, but DoCommand then refuses to work.
    SetFixValuesForAllParameters();
}

void TTimeBaseSolver::SetFixValuesForAllParameters()
{
    for (int i = 0; i < 3; ++i) FFixParams[i] = GetTbVar(TTB_Params(i));
}

bool TTimeBaseSolver::GetParamIsPriorRedYellow(TTB_Params Param) const
{
    if (Param != FFirstPriory && Param != FSecondPriory) return false;
    const double fix = FFixParams[Param];
    // True when a priority could not be held at its wanted value, by more than 1e-5 relative.
    return fix > 1e-20 && Differs(GetTbVar(Param), fix, 1e-5);
}

void TTimeBaseSolver::SetSamplingModeParameters(TSamplingModeSelector sms, TTBSmplMode sm, uint32_t aMaxSignalLen)
{
    // If the two arguments disagree, the selector wins over the mode.
    if (sms != smsFullAuto && TTBSmplMode(sms) != sm) {
        KASSERT_FAIL(QStringLiteral("sampling mode differs from its selector"));
        sm = TTBSmplMode(sms);
    }
    FMaxSignalLenForNonRoll = aMaxSignalLen;
    FSamplModeSelector = sms;
    FCurrentSamplingMode = sm;
    UpdateParamLimits();
    // The parameters are not recalculated against the new limits here; the present ones simply
    // become the wanted values.
    SetFixValuesForAllParameters();
}

void TTimeBaseSolver::SetSmplModeSelectorFromSwither(TSamplingModeSelector sms)
{
    if (sms == FSamplModeSelector) return;
    SetSelector(sms, true);
    // Taken after the recalculation, so the values reached in the new mode become the wanted ones.
    SetFixValuesForAllParameters();
}

// Answers which sample period would really be used for a requested one, without changing the
// solver. In real time 25 ns gives 24 ns; zero or less asks for the finest available.
double TTimeBaseSolver::GetNearResolution(double inRes) const
{
    double rate = inRes > 0 ? 1.0 / inRes : FHighParamLimits[ttbpSmplRate];
    ClampToLimits(ttbpSmplRate, rate);
    SnapToGrid(ttbpSmplRate, rate);
    return 1.0 / rate;
}

bool TTimeBaseSolver::ChangeLimitsAndRecalcParameters()
{
    const TTB_ParamValues old = FParams;
    UpdateParamLimits();
    RecalcFromPriorities();
    // The scale needs no test of its own, as it follows from the length and rate compared here.
    return FParams[ttbpRecLen] != old[ttbpRecLen] || Differs(FParams[ttbpSmplRate], old[ttbpSmplRate], 1e-3);
}

bool TTimeBaseSolver::CheckSolverSvjaznostj() const
{
    const double rate = FParams[ttbpSmplRate];
    if (Differs(FParams[ttbpScale], FParams[ttbpRecLen] / (rate * 10.0), 1e-7)) return false;
    // Random sampling starts at 1 GS/s and the other modes end at 500 MS/s, so a rate in between
    // fits no mode.
    if (FCurrentSamplingMode == smsRandom) return rate > 999999990.0;
    return rate <= 500000010.0;
}

bool TTimeBaseSolver::CanMove(TTB_Params p, bool up) const
{
    // The margin of 1e-5 makes a value resting on its limit, give or take rounding, count as
    // unable to move further.
    return up ? FParams[p] < FHighParamLimits[p] * 0.99999 : FParams[p] > FLowParamLimits[p] * 1.00001;
}

bool TTimeBaseSolver::DoCommand(TTB_Params PrTarget, bool SwitcherOrCOM, TTB_Command Command, bool Coarse,
                                double Value)
{
    if (FFirstPriory == FSecondPriory) {
        KASSERT_FAIL(QStringLiteral("equal timebase priorities"));
        return false;
    }
    bool changed = false;
    if (Command == tcmndSet) {
        // A set request must be finite and above zero, because the value ends up as a divisor in
        // the derivations.
        if (!std::isfinite(Value) || !(Value > 0)) return false;
        changed = SetValue(PrTarget, Value);
    } else {
        const bool up = Command == tcmndStepUp;
        switch (PrTarget) {
        case ttbpRecLen: changed = StepRecLen(up, Coarse); break;
        case ttbpSmplRate: changed = StepSmplRate(up, Coarse); break;
        case ttbpScale: changed = StepScale(up, Coarse); break;
        }
    }
    if (!changed) return false;
    FParams[ttbpScale] = GetTbVar(ttbpScale);
    // Only the target's wanted value is renewed. The partner keeps its own even if it had to give
    // way, so a later command can bring it back.
    if (SwitcherOrCOM) FFixParams[PrTarget] = FParams[PrTarget];
    return true;
}

// The partner takes its wanted value (from the fixed one when asked), the
// third is derived; when the third had to move, the partner follows it.
void TTimeBaseSolver::FinishTarget(TTB_ParamValues& w, TTB_Params target, TTB_Params partner, bool clampPartner,
                                   bool partnerFromFix)
{
    const TTB_Params third = ThirdOf(target, partner);
    if (partnerFromFix) w[partner] = WantedOf(partner);
    if (clampPartner) {
        ClampToLimits(partner, w[partner]);
        SnapToGrid(partner, w[partner]);
    }
    w[third] = Derive(third, w);
    // The target itself is never altered here. With a real-time scale of 1 us and a wanted length
    // of 20000, the rate would be 2 GS/s; it is held at 500 MS/s and the length drops to 5000.
    if (ClampSnap(third, w[third])) {
        w[partner] = Derive(partner, w);
        SnapToGrid(partner, w[partner]);
    }
}

bool TTimeBaseSolver::SetValue(TTB_Params target, double value)
{
    const TTBSmplMode oldMode = FCurrentSamplingMode;
    double threshold = 1e-5;
    if (target == ttbpScale) {
        // The mode comes first because the limits and grid used below depend on it. If the value
        // then proves unchanged, the old mode is put back.
        SetMode(ModeForScale(value), false);
        threshold = 1e-7;
    }
    ClampToLimits(target, value);
    SnapToGrid(target, value);
    if (!Differs(value, GetTbVar(target), threshold)) {
        SetMode(oldMode, false);
        return false;
    }
    TTB_ParamValues w = FParams;
    w[target] = value;
    FinishTarget(w, target, PartnerOf(target), true, true);
    FParams = w;
    return true;
}

bool TTimeBaseSolver::StepRecLen(bool up, bool coarse)
{
    if (!CanMove(ttbpRecLen, up)) return false;
    double pos = TableIndexOf(kRecLens, Last(kRecLens), FParams[ttbpRecLen]);
    // Turns the results for "below" and "above the table" into its first and last position before
    // stepping.
    pos = std::clamp(pos, 0.0, double(Last(kRecLens)));
    int idx = up ? NextUp(pos) : NextDown(pos);
    const int dir = up ? 1 : -1;
    idx = std::clamp(idx, 0, Last(kRecLens));
    if (coarse)
        while (!IsValue125(kRecLens[idx]) && idx + dir >= 0 && idx + dir <= Last(kRecLens)) idx += dir;
    // The limit may lie between two table entries; the length then stops on the limit itself.
    double v = std::min(double(kRecLens[idx]), FHighParamLimits[ttbpRecLen]);
    v = std::max(v, FLowParamLimits[ttbpRecLen]);
    if (!Differs(v, FParams[ttbpRecLen], 1e-5)) return false;
    TTB_ParamValues w = FParams;
    w[ttbpRecLen] = v;
    FinishTarget(w, ttbpRecLen, PartnerOf(ttbpRecLen), false, true);
    FParams = w;
    return true;
}

bool TTimeBaseSolver::StepSmplRate(bool up, bool coarse)
{
    if (!CanMove(ttbpSmplRate, up)) return false;
    double p = 1.0 / FParams[ttbpSmplRate];
    // The period in force decides which table is walked, not the mode: shorter than the clock
    // means divisors, otherwise decimations.
    if (p < kClock * (1 - 1e-9)) {
        // Equivalent time: a higher rate is a larger divisor.
        const double pos = TableIndexOf(kDivisors, Last(kDivisors), kClock / p);
        int idx = up ? NextUp(pos) : NextDown(pos);
        const int dir = up ? 1 : -1;
        if (idx < 0 || idx > Last(kDivisors)) return false;
        if (coarse)
            while (!IsValue125(kClock / kDivisors[idx]) && idx + dir >= 0 && idx + dir <= Last(kDivisors)) idx += dir;
        p = kClock / kDivisors[idx];
    } else {
        const double pos = TableIndexOf(kDecimations, kLastDecimation, p / kClock);
        // A higher rate is a smaller decimation, so the direction is reversed. At 50 MS/s
        // (decimation 10) up leads to 4, or 125 MS/s, and down to 12, or 41.7 MS/s.
        int idx = up ? NextDown(pos) : NextUp(pos);
        const int dir = up ? -1 : 1;
        if (idx < 0 || idx > kLastDecimation) return false;
        // The first four entries (1, 2, 4 and 10) are too sparse to skip any, so a coarse step
        // takes them as they are.
        if (coarse && idx > 3)
            while (!IsValue125(kDecimations[idx] * kClock) && idx + dir >= 0 && idx + dir <= kLastDecimation)
                idx += dir;
        p = kDecimations[idx] * kClock;
    }
    double rate = 1.0 / p;
    ClampToLimits(ttbpSmplRate, rate);
    if (!Differs(rate, FParams[ttbpSmplRate], 1e-6)) return false;
    TTB_ParamValues w = FParams;
    w[ttbpSmplRate] = rate;
    FinishTarget(w, ttbpSmplRate, PartnerOf(ttbpSmplRate), coarse, true);
    FParams = w;
    return true;
}

bool TTimeBaseSolver::StepScale(bool up, bool coarse)
{
    const double cur = GetTbVar(ttbpScale);
    // This target serves to choose the mode. The step itself is worked out later, and a fine one
    // may end elsewhere.
    double target = RoundTo125(cur);
    if (up ? !(target > cur * (1 + 1e-5)) : !(target < cur * (1 - 1e-5)))
        target = RoundTo125(up ? target * 2 : target / 2);
    const TTBSmplMode oldMode = FCurrentSamplingMode;
    // Saved before SetMode, which rewrites the limits; the step functions then write straight into
    // FParams, so a failed step needs all of it restored.
    const TTB_ParamValues oldLow = FLowParamLimits, oldHigh = FHighParamLimits, oldParams = FParams;
    SetMode(ModeForScale(target), false);
    // A longer scale needs a lower rate or a longer record, and a shorter one the opposite, so one
    // of the two must still have room.
    const bool canMove = up ? (cur < FHighParamLimits[ttbpScale] * 0.99999 &&
                               (CanMove(ttbpSmplRate, false) || CanMove(ttbpRecLen, true)))
                            : (cur > FLowParamLimits[ttbpScale] * 1.00001 &&
                               (CanMove(ttbpSmplRate, true) || CanMove(ttbpRecLen, false)));
    bool done = false;
    if (canMove) {
        const TTB_Params partner = PartnerOf(ttbpScale);
        if (coarse)
            done = CoarseScaleStep(up, partner);
        else if (partner == ttbpSmplRate)
            done = FineScaleStepRatePartner(up, cur);
        else
            done = FineScaleStepLenPartner(up, cur);
    }
    if (done && Differs(GetTbVar(ttbpScale), cur, 1e-9)) return true;
    // Nothing changed: the mode and its limits stay as they were.
    FCurrentSamplingMode = oldMode;
    FLowParamLimits = oldLow;
    FHighParamLimits = oldHigh;
    FParams = oldParams;
    return false;
}

bool TTimeBaseSolver::CoarseScaleStep(bool up, TTB_Params partner)
{
    const double cur = GetTbVar(ttbpScale);
    const double lo = FLowParamLimits[ttbpScale], hi = FHighParamLimits[ttbpScale];
    // Rounds to a 1-2-5 value and, if that falls outside the scale limits, moves one step back
    // inside.
    auto fit = [&](double s) {
        s = RoundTo125(s);
        if (s < lo * 0.999999) s = RoundTo125(s * 2);
        if (s > hi * 1.000001) s = RoundTo125(s / 2);
        return s;
    };
    auto movedInDirection = [&](double s) { return up ? s > cur * (1 + 1e-5) : s < cur * (1 - 1e-5); };
    // A scale off the 1-2-5 series may reach it by rounding alone; it is doubled or halved only if
    // that does not lead in the wanted direction.
    double S = fit(cur);
    if (!movedInDirection(S)) S = fit(up ? cur * 2 : cur / 2);
    if (!movedInDirection(S)) return false;

    const TTB_Params third = ThirdOf(ttbpScale, partner);
    double W = WantedOf(partner);
    ClampToLimits(partner, W);
    // The partner's wanted value is first reduced or raised to what the third parameter's limits
    // permit. A wanted 500 MS/s at 1 ms needs 5e6 points; with a limit of 62500 the aim becomes
    // 6.25 MS/s.
    if (partner == ttbpSmplRate) {
        double L = W * 10 * S;
        if (ClampToLimits(ttbpRecLen, L)) W = L / (10 * S);
    } else {
        double R = W / (10 * S);
        if (ClampToLimits(ttbpSmplRate, R)) W = 10 * S * R;
    }

    // Candidate partner values: the nearest table entry, eight toward higher
    // values of the partner and eight toward lower ones.
    double cand[17];
    bool valid[17];
    for (bool& v : valid) v = false;
    auto put = [&](int slot, double value) {
        cand[slot] = value;
        valid[slot] = true;
    };
    if (partner == ttbpRecLen) {
        const int n = NearestIndex(kReducedRecLens, Last(kReducedRecLens), W);
        const double hiLen = FHighParamLimits[ttbpRecLen] * (1 + 1e-12);
        auto len = [&](int slot, int idx) {
            if (idx >= 0 && idx <= Last(kReducedRecLens) && kReducedRecLens[idx] <= hiLen) put(slot, kReducedRecLens[idx]);
        };
        len(0, n);
        for (int k = 1; k <= 8; ++k) {
            len(k, n + k);
            len(8 + k, n - k);
        }
    } else if (FCurrentSamplingMode == smsRandom) {
        const int n = NearestIndex(kReducedDivisors, Last(kReducedDivisors), W * kClock);
        auto rate = [&](int slot, int idx) {
            if (idx >= 0 && idx <= Last(kReducedDivisors)) put(slot, kReducedDivisors[idx] / kClock);
        };
        rate(0, n);
        for (int k = 1; k <= 8; ++k) {
            rate(k, n + k);
            rate(8 + k, n - k);
        }
    } else {
        const double period = 1.0 / W;
        const int n = period < kClock ? 0 : NearestIndex(kReducedDecimations, Last(kReducedDecimations), period / kClock);
        auto rate = [&](int slot, int idx) {
            if (idx >= 0 && idx <= Last(kReducedDecimations)) put(slot, 1.0 / (kReducedDecimations[idx] * kClock));
        };
        rate(0, n);
        for (int k = 1; k <= 8; ++k) {
            // Smaller decimations are higher rates, so they fill slots 1 to 8, which keeps the
            // slot order the same as in the other two branches.
            rate(k, n - k);
            rate(8 + k, n + k);
        }
    }

    // Tests the derived parameter against limits and grid instead of snapping it, since snapping
    // would pull the scale off its 1-2-5 value.
    auto onGrid = [&](TTB_Params p, double x) {
        const double lo3 = FLowParamLimits[p] * (1 - 1e-12), hi3 = FHighParamLimits[p] * (1 + 1e-12);
        if (x < lo3 || x > hi3) return false;
        if (p == ttbpRecLen) return std::fabs(x - std::nearbyint(x)) <= 1e-4;
        if (FCurrentSamplingMode == smsRandom) {
            const double d = kClock * x;
            return std::fabs(d - std::nearbyint(d)) <= 1e-4 && std::nearbyint(d) >= 2;
        }
        return IsRealTimeDecimation(1.0 / (x * kClock));
    };

    int best = -1;
    double bestRatio = 0;
    // Takes the usable candidate closest in ratio to W. For 2000 points at 2 us the period is 10
    // ns, decimation 5, which is not in the table; 2500 points give 8 ns, decimation 4, and win
    // over 1000 points with decimation 10. On equal ratios the earlier slot stays.
    for (int i = 0; i < 17; ++i) {
        if (!valid[i]) continue;
        TTB_ParamValues w = FParams;
        w[ttbpScale] = S;
        w[partner] = cand[i];
        const double t = third == ttbpRecLen ? cand[i] * S * 10 : Derive(third, w);
        if (!onGrid(third, t)) continue;
        if (!Differs(cand[i], W, 1e-4)) {
            best = i;
            break;
        }
        const double r = MaxToMinRatio(W, cand[i]);
        if (best < 0 || r < bestRatio) {
            best = i;
            bestRatio = r;
        }
    }
    if (best < 0) return false;
    FParams[ttbpScale] = S;
    FParams[partner] = cand[best];
    FParams[third] = third == ttbpRecLen ? std::nearbyint(cand[best] * S * 10) : Derive(third, FParams);
    return true;
}

// Moves one table entry along the period: a longer one is a smaller divisor or a larger
// decimation. At the end of a table the end entry is returned, so the period may not change.
double TTimeBaseSolver::StepPeriod(double period, bool longer) const
{
    if (FCurrentSamplingMode == smsRandom) {
        const double pos = TableIndexOf(kDivisors, Last(kDivisors), kClock / period);
        const int idx = std::clamp(longer ? NextDown(pos) : NextUp(pos), 0, Last(kDivisors));
        return kClock / kDivisors[idx];
    }
    double pos = TableIndexOf(kDecimations, kLastDecimation, period / kClock);
    if (pos < 0) pos = -1;
    const int idx = std::clamp(longer ? NextUp(pos) : NextDown(pos), 0, kLastDecimation);
    return kDecimations[idx] * kClock;
}

// Holds the wanted rate and steps the length: 1 us at 500 MS/s is 5000 points, and up gives 6250
// points and 1.25 us. Once the length has no room left, it is set to a limit and the period is
// stepped.
bool TTimeBaseSolver::FineScaleStepRatePartner(bool up, double oldScale)
{
    double R = WantedOf(ttbpSmplRate);
    ClampToLimits(ttbpSmplRate, R);
    const double L = oldScale * 10 * R;
    const double lo = FLowParamLimits[ttbpRecLen], hi = FHighParamLimits[ttbpRecLen];
    // Shifting both limits the same way lets a length resting on a limit move away from it, but
    // not beyond it.
    const double f = up ? 0.9999 : 1.0001;
    double len, rate;
    if (L > lo * f && L < hi * f) {
        double pos = TableIndexOf(kRecLens, Last(kRecLens), L);
        const int idx = std::clamp(up ? NextUp(pos) : NextDown(pos), 0, Last(kRecLens));
        len = kRecLens[idx];
        rate = R;
    } else {
        len = L >= 10000 ? hi : lo;
        rate = 1.0 / StepPeriod(oldScale * 10 / len, up);
    }
    ClampToLimits(ttbpRecLen, len);
    ClampToLimits(ttbpSmplRate, rate);
    FParams[ttbpRecLen] = len;
    FParams[ttbpSmplRate] = rate;
    FParams[ttbpScale] = Derive(ttbpScale, FParams);
    return Differs(FParams[ttbpScale], oldScale, 1e-9);
}

// The counterpart with the length held: the rate is stepped while it has room, otherwise it rests
// on a limit and the length moves.
bool TTimeBaseSolver::FineScaleStepLenPartner(bool up, double oldScale)
{
    double N = std::nearbyint(WantedOf(ttbpRecLen));
    ClampToLimits(ttbpRecLen, N);
    const double h = N / (oldScale * 10);
    const double lo = FLowParamLimits[ttbpSmplRate], hi = FHighParamLimits[ttbpSmplRate];
    const double f = up ? 1.0001 : 0.9999;
    bool canMove = h > lo * f && h < hi * f;
    // Covers the passage from random to real time. 500 points at 50 ns need 1 GS/s, above the new
    // limit of 500 MS/s, yet stepping the 1 ns period up reaches 2 ns and so 100 ns per division.
    // Within random sampling 1 GS/s is the lowest rate.
    if (up && !Differs(h, 1e9, 1e-5)) canMove = FCurrentSamplingMode != smsRandom;
    double len, rate;
    if (canMove) {
        rate = 1.0 / StepPeriod(oldScale * 10 / N, up);
        len = N;
    } else {
        rate = h < (lo + hi) / 2 ? lo : hi;
        // The length that gives the old scale at the limiting rate is the starting point of the
        // step: 1 us at 500 MS/s is 5000 points, and up leads to 6250.
        const double raw = std::nearbyint(oldScale * 10 * rate);
        const double pos = TableIndexOf(kRecLens, Last(kRecLens), raw);
        const int idx = std::clamp(up ? NextUp(pos) : NextDown(pos), 0, Last(kRecLens));
        len = kRecLens[idx];
    }
    ClampToLimits(ttbpRecLen, len);
    ClampToLimits(ttbpSmplRate, rate);
    FParams[ttbpRecLen] = len;
    FParams[ttbpSmplRate] = rate;
    FParams[ttbpScale] = Derive(ttbpScale, FParams);
    return Differs(FParams[ttbpScale], oldScale, 1e-9);
}
