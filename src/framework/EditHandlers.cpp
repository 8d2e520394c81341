/*
 * Turns button steps, typed numbers, text commands and program calls into a number that stays
 * within limits and on a grid. For the numeric handlers these paths end in SetValueD, which
 * limits, rounds and hands the change to ApplyChange together with the old value's text and the
 * store operation. The cause scope has to be open before SetValueD runs, because the limits and
 * the rounding depend on who makes the change. Repeated steps reuse the direction and step type
 * left by the first one, and share the fine step that grows while they go on. The pseudo editor
 * holds no number and passes its commands to callbacks.
 */
#include "framework/EditHandlers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Errors.h"
#include "platform/TextFormat.h"

namespace {

constexpr double kTiny = 1e-30;

// Shortest decimal text that reads back as the same double, '.' always.
QString ShortestText(double v)
{
    // The shortest text of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so the buffer cannot run out and r.ec needs no check.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

// An undefined value (the lowest single-precision number, as a limit that
// was never set holds it) in setup lines and undo records. Shown and
// answered it is the language's text for it; a setup line carries this one
// word in every language, and the replay reads it back as the value.
const QLatin1String kUndefinedWord("Undefined");
constexpr double kUndefinedValue = std::numeric_limits<float>::lowest();
// Lies a little above the lowest float, about -3.403e38, so a comparison still recognises the
// undefined value after a small loss of precision.
constexpr double kUndefinedAtOrBelow = -3e38;

// The text an undo record keeps of a value: the shortest that reads back as
// the same double, or the undefined word, which a number argument refuses.
QString UndoText(double v) { return v <= kUndefinedAtOrBelow ? QString(kUndefinedWord) : ShortestText(v); }

// A command's number: a text that holds none is refused, so that a client
// or a setup line that meant to set a value learns it was not set.
double NumberArgument(const QString& Argument)
{
    // The parser reports a text without a number by a result at or below kNoNumberThreshold. NaN
    // passes that comparison, because comparisons with it are false, so isfinite has to catch it
    // along with the infinities.
    const double v = ParseNumberWithSuffix(Argument);
    if (v <= kNoNumberThreshold || !std::isfinite(v)) throw EConvertError::NotAFloat(Argument);
    return v;
}

// Sets a flag for a scope and clears it on every exit path.
struct TFlagScope {
    bool& f;
    explicit TFlagScope(bool& x, bool v = true) : f(x) { f = v; }
    // Writes false and not the earlier value, so scopes on the same flag must not be nested if the
    // outer one still needs it.
    ~TFlagScope() { f = false; }
};

} // namespace

// ---- editor base ---------------------------------------------------------------

void TProtoEditApplHandler::CallAfterChangeFromCalculator()
{
    // The callback runs under the same cause as a step made by a switcher.
    TCauseScope cause(this, wcvFromSwitcherA);
    CallAfter();
}

void TProtoEditApplHandler::SetColorRedYellow(bool v)
{
    // An unchanged colour returns here and spares the switchers an update.
    if (v == FColorRedYellow) return;
    FColorRedYellow = v;
    UpdateAllSwitchers();
}

// ---- numeric handler ---------------------------------------------------------------

TEditApplHandler::TEditApplHandler(const TNumericSetting& Setting)
    : TProtoEditApplHandler(Setting.Name, Setting.AfterChange, Setting.BeforeChange), FSetting(Setting)
{
    // FSetting is already a copy at this point; the call is needed for the checks, the atom, the
    // shown unit and the working steps.
    InitEditConditions(Setting);
}

// Derives the working atom, then takes over the conditions. A given atom wins. Without one and
// without a fine mode, a value mode takes half the coarse step (step 10 gives atom 5) and the
// other listed modes take Feature. If there is still none, half the fine step serves. The name,
// the digits and the change callbacks are not taken over, so a later call through ChangeConditions
// leaves them as they are.
void TEditApplHandler::InitEditConditions(const TNumericSetting& s)
{
    double Atom = s.Atom;
    KASSERT(Atom >= 0, QStringLiteral("ERROR!  Atom is negative"));
    // The factor also refuses an atom that equals Feature but for a rounding error.
    if (s.Feature >= kTiny) KASSERT(Atom < 0.999999999 * s.Feature, QStringLiteral("ERROR!  Atom is not below Feature"));
    if (s.FineMode == tasmNone && Atom < kTiny) {
        KASSERT(s.CoarseMode != tasmNone, QStringLiteral("ERROR!  No step mode and no atom"));
        if (s.CoarseMode == tasmValueAbs || s.CoarseMode == tasmValueRel) Atom = s.CoarseStep / 2;
        else if (s.CoarseMode >= tasmAccurasy && s.CoarseMode <= tasm6101520) Atom = s.Feature;
    }
    if (Atom < kTiny) {
        KASSERT(s.FineMode <= tasmValueRel, QStringLiteral("ERROR!  Fine step mode needs an atom"));
        FAtomCalc = s.FineStep / 2;
        // Zero marks an atom that was only derived from the fine step. The double kind may skip
        // rounding for such a setting, but not for one with an atom of its own.
        FAtomInit = 0;
    } else {
        FAtomCalc = Atom;
        FAtomInit = Atom;
    }
    // The atom is the rounding grid and the source of the step tolerances, so it must be positive.
    // A fine step of zero with no atom ends at this check.
    KASSERT(FAtomCalc > kTiny, QStringLiteral("ERROR!  Atom is zero"));
    FSetting.Unit = s.Unit;
    FSetting.MegaMicro = s.MegaMicro;
    FSetting.Min = s.Min;
    FSetting.Mid = s.Mid;
    FSetting.Max = s.Max;
    FSetting.CoarseMode = s.CoarseMode;
    FSetting.CoarseStep = s.CoarseStep;
    FSetting.FineMode = s.FineMode;
    FSetting.FineStep = s.FineStep;
    FSetting.Atom = s.Atom;
    FSetting.Feature = s.Feature;
    FSetting.ToText = s.ToText;
    FSetting.AdjustTyped = s.AdjustTyped;
    FDimension = s.Unit;
    // These are the working steps. AccelerateFineStep enlarges the fine one, while
    // FSetting.FineStep keeps the value to return to.
    FStep2 = {s.CoarseStep, s.FineStep};
}

void TEditApplHandler::RestoreValue()
{
    TCauseScope cause(this, wcvFromProgramA);
    // Setting the value to itself sends it through the limits and the rounding in force now.
    SetValueD(GetValueD());
}

void TEditApplHandler::ChangeConditions(const TNumericSetting& Setting)
{
    // The new conditions must be in place before the value is set again, since SetValueD reads
    // them; the switchers are updated last and so show the final state.
    InitEditConditions(Setting);
    RestoreValue();
    UpdateAllSwitchers();
}

void TEditApplHandler::ChangeConditions(const TChangedConditions& Changed)
{
    // The order is checked only when all three limits are given; with fewer, the code below moves
    // the opposite limit where necessary.
    if (Changed.Min && Changed.Mid && Changed.Max)
        KASSERT(*Changed.Min <= *Changed.Mid && *Changed.Mid <= *Changed.Max,
                QStringLiteral("ERROR!  Limits out of order"));
    // Has to come before the limits, which are rounded to this atom.
    if (Changed.Atom) FAtomCalc = *Changed.Atom;
    if (Changed.CoarseStep) FSetting.CoarseStep = FStep2[tacfCoarse] = *Changed.CoarseStep;
    // Both copies change, otherwise the next ehInitFineStep would bring back the former step.
    if (Changed.FineStep) FSetting.FineStep = FStep2[tacfFine] = *Changed.FineStep;
    // Only a value the new limits leave outside is set again, with the
    // program as its cause.
    const auto holdToLimits = [this] {
        const double v = GetValueD();
        if (v < FSetting.Min || v > FSetting.Max) RestoreValue();
    };
    if (Changed.Min) {
        FSetting.Min = RoundToAtom(FAtomCalc, *Changed.Min);
        // A minimum above the maximum pulls the maximum along: 0 to 10 with a new minimum of 20
        // becomes 20 to 20, until a maximum given in the same call widens it.
        if (FSetting.Max < FSetting.Min) FSetting.Max = FSetting.Min;
        holdToLimits();
    }
    if (Changed.Mid) FSetting.Mid = RoundToAtom(FAtomCalc, *Changed.Mid);
    if (Changed.Max) {
        FSetting.Max = RoundToAtom(FAtomCalc, *Changed.Max);
        // The mirror case: 20 to 50 with a new maximum of 10 becomes 10 to 10.
        if (FSetting.Min > FSetting.Max) FSetting.Min = FSetting.Max;
        holdToLimits();
    }
}

void TEditApplHandler::SetFuncVarToStr(TAFuncVarToStr f)
{
    // An empty function returns the display to the built-in number format.
    FSetting.ToText = f;
    UpdateAllSwitchers();
}

void TEditApplHandler::SetDimension(const QString& d)
{
    // Unit and shown text change together here, while SetLanguageDimension replaces only the text
    // that is shown.
    FSetting.Unit = d;
    SetLanguageDimension(d);
}

void TEditApplHandler::SetLanguageDimension(const QString& d)
{
    FDimension = d;
    UpdateAllSwitchers();
}

// The table alternates step and upper bound, and may end with a step that has no bound. With {0.1,
// 1, 0.5, 10, 2}, 0.7 gives 0.1, 1 gives 0.5 because a bound belongs to the section above, and 50
// gives 2.
double TEditApplHandler::SectionStep(double x) const
{
    const std::size_t n = FSectionFineStep.size();
    for (std::size_t i = 0; i + 1 < n; i += 2)
        if (x < FSectionFineStep[i + 1]) return FSectionFineStep[i];
    // Beyond the last bound the last step applies. An odd length ends in a step; an even one ends
    // in a bound, so the index goes back by one. An empty table gives the atom.
    return n ? FSectionFineStep[n - 1 - ((n - 1) % 2)] : FAtomCalc;
}

double TEditApplHandler::GetCurrentAtom(double aValue) const
{
    // Looking one atom lower makes a value that lies on a bound use the section below it: with
    // bound 1 and atom 0.1 the lookup is made for 0.9.
    if (!FSectionFineStep.empty()) return SectionStep(aValue - FAtomCalc);
    return FAtomCalc;
}

double TEditApplHandler::GetCurrentFineStepForRounding(double aValue) const
{
    if (!FSectionFineStep.empty()) return SectionStep(aValue - FAtomCalc);
    return CurrentStep(tacfFine);
}

double TEditApplHandler::LimitValue(double V) const
{
    double lo = FSetting.Min, hi = FSetting.Max;
    // A setup or undo replay may have bounds of its own, so that a recorded value is not cut to
    // the limits of now.
    if (FReplayBounds && GetWhoChangedVariableWithoutAssert() == wcvFromSetupUndoA) {
        lo = FReplayMin;
        hi = FReplayMax;
    }
    if (V > hi) return hi;
    // With FWithZero zero is allowed beside the range: for 10 to 100, 5 becomes 0 and 200 becomes
    // 100. NaN would fail both comparisons and pass through, so the callers reject it first.
    if (V < lo) return FWithZero ? 0.0 : lo;
    return V;
}

double TEditApplHandler::ApplyUnicalValues(double V)
{
    // After a step that the hook itself has chosen, FUnicalIncrementDecrement is set and the hook
    // is not asked a second time. Its return value is ignored here; only what it leaves in w
    // counts.
    if (FFuncUnicalValues && !FUnicalIncrementDecrement) {
        double w = V;
        FFuncUnicalValues(FWhoChangedVariable, w, tacfCoarse, false, true);
        V = w;
    }
    return V;
}

// Keeps the step from becoming tiny against a large positive value. For 5e6 the coarse step is at
// least 5 (a millionth, rounded by RoundTo125) and the fine one a tenth of that. In accuracy mode
// the step is a fraction of the value already and is returned as it is.
double TEditApplHandler::CurrentStep(TACoarseFine type) const
{
    double s = FStep2[type];
    if (StepMode(type) == tasmAccurasy) return s;
    const double v = GetValueD();
    if (v > 0) {
        const double lim = RoundTo125(v * (type == tacfCoarse ? 1e-6 : 1e-7));
        if (s < lim) s = lim;
    }
    return s;
}

TACoarseFine TEditApplHandler::ChooseCoarseFine(TACoarseFine type, bool up, double v) const
{
    if (type == tacfFine) return tacfFine;
    const double F = FSetting.Feature;
    if (F >= kTiny && StepMode(tacfFine) != tasmNone) {
        // Between -Feature and Feature a coarse step becomes a fine one. The edge counts by
        // direction: at exactly +Feature a step up leaves the zone and stays coarse, while a step
        // down enters it and is fine. At -Feature it is the reverse.
        if (up ? (-F - F * 1e-8 < v && v < F - F * 1e-8) : (F * 1e-8 - F < v && v < F + F * 1e-8)) return tacfFine;
    }
    return type;
}

void TEditApplHandler::StoreStepped(double s, bool hookHandled, TAChangeEditCommand dir)
{
    // A destructor resets both marks, so they do not outlive this one change even if SetValueD
    // throws.
    struct TRestore {
        TEditApplHandler* h;
        ~TRestore()
        {
            h->FChangeEditCommand = acecDirect;
            h->FUnicalIncrementDecrement = false;
        }
    } restore{this};
    FChangeEditCommand = dir;
    FUnicalIncrementDecrement = hookHandled;
    SetValueD(s);
}

namespace {

struct TTableStep {
    double (*T)(double);
    double factor;
};

// Fills t only when it returns true. StepUp and StepDown call it for the three table modes alone
// and so ignore the result.
bool TableOf(TAStepMode mode, TTableStep& t)
{
    switch (mode) {
    case tasm12510: t = {&RoundTo125, 2.0}; return true;
    case tasm3456810: t = {&RoundTo3456810, 1.25}; return true;
    case tasm24816: t = {&RoundToPowerOf2, 2.0}; return true;
    default: return false;
    }
}

} // namespace

// Goes to the next grid point above the value, so a value off the grid first lands on it. N counts
// in the absolute, relative and accuracy modes; the others make one move whatever N is. The limits
// are not looked at here, because SetValueD applies them.
void TEditApplHandler::StepUp(int N)
{
    const double v = GetValueD();
    const double a = FAtomCalc;
    // Half an atom decides whether the value lies on a grid point. For very large values a
    // ten-billionth of the value takes over, since rounding errors grow with it.
    const double tol = std::max(a / 2, std::fabs(v) / 1e10);
    // With zero allowed beside the range, the first step up from zero lands on the minimum.
    if (FWithZero && v < a / 2) {
        StoreStepped(FSetting.Min, false, acecIncrement);
        return;
    }
    const TACoarseFine type = ChooseCoarseFine(FStepType, true, v);
    TAStepMode mode = StepMode(type);
    double step = CurrentStep(type);
    if (type == tacfFine && !FSectionFineStep.empty()) {
        mode = tasmValueAbs;
        // Looking one atom ahead picks the section the step moves into. On a bound, a step up uses
        // the upper section's step and StepDown, looking one atom back, the lower one's.
        step = SectionStep(v + a);
    }
    if (FFuncUnicalValues) {
        double V = v;
        // The hook is asked before the built-in modes. If it returns true, its value replaces the
        // whole calculation below.
        if (FFuncUnicalValues(FWhoChangedVariable, V, type, true, false)) {
            StoreStepped(V, true, acecIncrement);
            return;
        }
    }
    const double F = FSetting.Feature;
    // Near is the size at which a coarse step halts on its way to or from zero; Stop is the mark a
    // fine step must not jump over. Both come from Feature when that exceeds the atom.
    const double Near = (type == tacfCoarse && F > a) ? F : a;
    const double Stop = (type == tacfFine && F > a) ? F : 0;
    double s = v;
    TTableStep t{};
    switch (mode) {
    case tasmValueAbs: {
        const double r = RoundToMultiple(step, v);
        // With step 10 and atom 1, 23 has the nearest multiple 20 below it and goes to 30. From 27
        // the nearest multiple 30 lies above, so reaching it is already the first step and only N
        // - 1 follow.
        s = (v + tol > r) ? r + N * step : r + (N - 1) * step;
        break;
    }
    // Adds to the value without moving it onto the step's grid: 23 with step 10 becomes 33.
    case tasmValueRel: s = RoundToMultiple(a, v + N * step); break;
    case tasmAccurasy: {
        // The step is a fraction of the value, brought down to a 1-2-5 number: 10% of 40 is 4,
        // RoundTo125 gives 5, which is too large, so half of 4 gives 2 and the result is 42. The
        // tiny factor keeps an exact hit, such as 10 for 100, from counting as too large.
        const double l = step * std::fabs(v * 1.000000000001);
        double m = RoundTo125(l);
        if (m > l) m = RoundTo125(l / 2);
        if (m < a) m = a;
        s = RoundToMultiple(m, v + N * m);
        break;
    }
    case tasm12510:
    case tasm3456810:
    case tasm24816: {
        TableOf(mode, t);
        auto Snap = [&](double x) { return RoundToMultiple(a, t.T(x)); };
        if (std::fabs(v) < tol) {
            // The tables have no entry at zero, so the step away from it has a fixed size.
            s = Near;
        } else if (v > 0) {
            const double m = Snap(v);
            double factor = t.factor;
            // For a whole number 2 * 1.25 = 2.5 could round back to 2 and the step would stick; 2
            // * 1.5 = 3 moves on.
            if (mode == tasm3456810 && IsIntegerKind() && m == 2) factor = 1.5;
            // Multiplying by the factor and rounding finds the next entry: in the 1-2-5 table 2
            // becomes 4 and then 5. A value just under its nearest entry goes to that entry.
            s = (v + tol >= m) ? Snap(m * factor) : m;
        } else {
            const double o = -Snap(-v);
            // Below zero a step up shrinks the magnitude, so the factor divides: -5 gives 2.5 and
            // then -2.
            s = (v + tol >= o) ? -Snap(-o / t.factor) : o;
        }
        break;
    }
    case tasmBy2Times: s = 2 * v; break;
    case tasm6101520: {
        const double l = RoundTo6101520(v);
        s = (v + tol > l) ? RoundTo6101520(l + 5) : l;
        break;
    }
    case tasmNewScale: {
        const double l = RoundToDecadeInteger(v);
        s = (v + 1e-4 >= l) ? RoundToDecadeInteger(NextDecadeInteger(true, l)) : l;
        break;
    }
    case tasmNone: KASSERT_FAIL(QStringLiteral("ERROR!  Step mode tasmNone"));
    }
    const bool plainMode = mode == tasmValueAbs || mode == tasmValueRel || mode == tasm6101520;
    // Keeps a step from jumping over the marks around zero; plain modes need this only for coarse
    // steps with a Feature. With Feature 1, atom 0.1 and coarse step 10, a step up from -4 would
    // reach 0 and is held at -1.
    if (!plainMode || (F >= 1e-10 && type == tacfCoarse)) {
        if (v < -(Near + tol) && s > -(Near + tol)) s = -Near;
        else if (-(Near - tol) < v && v < -tol) s = 0;
        else if (tol < v && v < Near - tol) s = Near;
        else if (Stop > tol && v < Stop - tol && s > Stop + tol) s = Stop;
    }
    StoreStepped(s, false, acecIncrement);
}

// The mirror of StepUp: the same choice of step type, hook and tolerance, with grid points sought
// below the value.
void TEditApplHandler::StepDown(int N)
{
    const double v = GetValueD();
    const double a = FAtomCalc;
    const double tol = std::max(a / 2, std::fabs(v) / 1e10);
    // The minimum is the last value above zero when zero is allowed: with 10 to 100, a step down
    // from 10 gives 0.
    if (FWithZero && v < FSetting.Min + a / 2) {
        StoreStepped(0.0, false, acecDecrement);
        return;
    }
    const TACoarseFine type = ChooseCoarseFine(FStepType, false, v);
    TAStepMode mode = StepMode(type);
    double step = CurrentStep(type);
    if (type == tacfFine && !FSectionFineStep.empty()) {
        mode = tasmValueAbs;
        step = SectionStep(v - a);
    }
    if (FFuncUnicalValues) {
        double V = v;
        if (FFuncUnicalValues(FWhoChangedVariable, V, FStepType, false, false)) {
            StoreStepped(V, true, acecDecrement);
            return;
        }
    }
    const double F = FSetting.Feature;
    const double Near = (type == tacfCoarse && F > a) ? F : a;
    const double Stop = (type == tacfFine && F > a) ? F : 0;
    double s = v;
    TTableStep t{};
    switch (mode) {
    case tasmValueAbs: {
        const double r = RoundToMultiple(step, v);
        // With step 10, 23 has the multiple 20 below it, which is already the first step. From 20
        // itself, or from 27 with its nearest multiple 30, one full step is taken off, giving 10
        // and 20.
        s = (v - tol >= r) ? r - (N - 1) * step : r - N * step;
        break;
    }
    case tasmValueRel: s = RoundToMultiple(a, v - N * step); break;
    case tasmAccurasy: {
        // The factor lies below 1 here, so an exact hit drops to the next smaller step: 10% of 100
        // stays just under 10, 5 is taken, and the result is 95, while a step up from 100 gives
        // 110.
        const double l = step * std::fabs(v * 0.999999999999);
        double m = RoundTo125(l);
        if (m > l) m = RoundTo125(l / 2);
        if (m < a) m = a;
        s = RoundToMultiple(m, v - N * m);
        break;
    }
    case tasm12510:
    case tasm3456810:
    case tasm24816: {
        TableOf(mode, t);
        auto Snap = [&](double x) { return RoundToMultiple(a, t.T(x)); };
        if (std::fabs(v) < tol) {
            s = -Near;
        } else if (v > 0) {
            const double m = Snap(v);
            if (v - tol <= m) {
                s = Snap(m / t.factor);
                // Dividing and rounding may return the same number, as 2 / 1.25 = 1.6 can on a
                // grid of whole numbers. One atom less ensures that the value moves.
                if (s == v) s -= a;
            } else {
                s = m;
            }
        } else {
            const double o = -Snap(-v);
            // Below zero a step down enlarges the magnitude: -2 gives 4 and then -5 in the 1-2-5
            // table.
            s = (v - tol <= o) ? -Snap(-o * t.factor) : o;
        }
        break;
    }
    case tasmBy2Times: s = v / 2; break;
    case tasm6101520: {
        const double l = RoundTo6101520(v);
        s = (v - tol >= l) ? l : RoundTo6101520(l - 5);
        break;
    }
    case tasmNewScale: {
        const double l = RoundToDecadeInteger(v);
        s = (l >= v) ? RoundToDecadeInteger(NextDecadeInteger(false, l)) : l;
        break;
    }
    case tasmNone: KASSERT_FAIL(QStringLiteral("ERROR!  Step mode tasmNone"));
    }
    const bool plainMode = mode == tasmValueAbs || mode == tasmValueRel || mode == tasm6101520;
    if (!plainMode || (F >= 1e-10 && type == tacfCoarse)) {
        if (v > Near + tol && s < Near + tol) s = Near;
        else if (tol < v && v < Near - tol) s = 0;
        else if (-(Near - tol) < v && v < tol) s = -Near;
        else if (Stop > tol && v > -Stop + tol && s < -Stop - tol) s = -Stop;
    }
    StoreStepped(s, false, acecDecrement);
}

// Called while a step is repeated. The first five calls only count; from the sixth on, every
// second one doubles the step and rounds it, so 1 grows to 2, 5, 10 and so on. Modes without a
// step size of their own are left alone.
void TEditApplHandler::AccelerateFineStep()
{
    ++FRepeatCounter;
    const TAStepMode fm = StepMode(tacfFine);
    if (!(fm == tasmValueAbs || fm == tasmValueRel || fm == tasmAccurasy || fm == tasmBy2Times)) return;
    if (FRepeatCounter <= 5 || FRepeatCounter % 2 != 0) return;
    double s = RoundTo125(2 * FStep2[tacfFine]);
    double cap;
    // In accuracy mode the cap is a fraction of the value. Otherwise it is a fifth of the coarse
    // step, so 100 allows 20, or a hundredth of the larger limit when there is no coarse step.
    if (fm == tasmAccurasy) cap = 0.1;
    else if (FStep2[tacfCoarse] < 1e-12) cap = std::max(std::fabs(FSetting.Max), std::fabs(FSetting.Min)) / 100;
    else cap = FStep2[tacfCoarse] / 5;
    FStep2[tacfFine] = std::min(s, cap);
}

void TEditApplHandler::SetChangingCommand(TAEditHandlerChangingCommand ChCmnd, int Krat)
{
    TFlagScope busy(FChangingCommandBisy);
    switch (ChCmnd) {
    case ehIncreaseCoarse:
    case ehDecreaseCoarse:
    case ehIncreaseFine:
    case ehDecreaseFine: {
        const bool fine = ChCmnd == ehIncreaseFine || ChCmnd == ehDecreaseFine;
        // A fine command for a setting without a fine mode makes a coarse step.
        FStepType = (fine && StepMode(tacfFine) != tasmNone) ? tacfFine : tacfCoarse;
        FDirUp = ChCmnd == ehIncreaseCoarse || ChCmnd == ehIncreaseFine;
        {
            TCauseScope cause(this, wcvFromSwitcherA);
            if (FDirUp) StepUp(Krat);
            else StepDown(Krat);
        }
        // Set only after the first step, which SetValueD therefore passes to ApplyChange as not
        // repeated; the following ones count as repeated until ehStop.
        FChangeRepeated = true;
        break;
    }
    case ehRepeat: {
        // A repeat uses the stored direction and step type and goes one step, whatever Krat is.
        TCauseScope cause(this, wcvFromSwitcherA);
        if (FDirUp) StepUp(1);
        else StepDown(1);
        break;
    }
    case ehStop: FChangeRepeated = false; break;
    case ehIncreaseFineStep: AccelerateFineStep(); break;
    case ehInitFineStep:
        FRepeatCounter = 0;
        // Takes back the growth left from an earlier repetition.
        FStep2[tacfFine] = FSetting.FineStep;
        break;
    }
}

// Brings a typed value onto the coarse grid: with an absolute step of 10, 23 becomes 20. Modes
// without a fixed grid return it unchanged.
double TEditApplHandler::SnapToCoarseTable(double V) const
{
    switch (StepMode(tacfCoarse)) {
    case tasmValueAbs: return RoundToMultiple(FStep2[tacfCoarse], V);
    case tasm12510: return RoundTo125(V);
    case tasm3456810: return RoundTo3456810(V);
    case tasm24816: return RoundToPowerOf2(V);
    case tasm6101520: return RoundTo6101520(V);
    case tasmNewScale: return RoundToNewScale(V);
    default: return V;
    }
}

void TEditApplHandler::SetValueFromSwitcher(double V)
{
    TCauseScope cause(this, wcvFromSwitcherA);
    // Runs first, so whatever it makes of the typed number is still rounded and limited
    // afterwards.
    if (FSetting.AdjustTyped) FSetting.AdjustTyped(V, this);
    if (StepMode(tacfFine) == tasmNone) V = SnapToCoarseTable(V);
    SetValueD(V);
}

void TEditApplHandler::MakeMinMidMaxValueFormSwitcher(TAMinMidMax mmm)
{
    TCauseScope cause(this, wcvFromSwitcherA);
    switch (mmm) {
    // The flag makes the double kind treat the request as a change even when the value is already
    // there.
    case ammmMin: FUnconditionallyChange = true; SetValueD(FSetting.Min); break;
    // std::clamp requires that its upper bound is not below the lower one, which the inner max
    // guarantees.
    case ammmMid: FUnconditionallyChange = true; SetValueD(std::clamp(FSetting.Mid, FSetting.Min, std::max(FSetting.Min, FSetting.Max))); break;
    case ammmMax: FUnconditionallyChange = true; SetValueD(FSetting.Max); break;
    case ammmNone: break;
    }
}

bool TEditApplHandler::GetMiddleD()
{
    // A middle value of zero counts as none.
    return std::fabs(FSetting.Mid) > 1e-20;
}

bool TEditApplHandler::WithoutFineStep()
{
    if (StepMode(tacfFine) == tasmNone) return true;
    // A fine step within 1% of the coarse one in the same mode, such as 9.95 beside 10, is no
    // separate step.
    return StepMode(tacfFine) == StepMode(tacfCoarse) &&
           std::fabs(FSetting.FineStep - FStep2[tacfCoarse]) <= 0.01 * std::fabs(FStep2[tacfCoarse]);
}

// Classifies the range by sign: -10 to 0 is negative, -10 to 10 bipolar and 0 to 10 positive.
TEditProgressType TEditApplHandler::GetBehavProgrType()
{
    if (FSetting.Min <= -1e-20 && FSetting.Max < 1e-20) FProgressType = teptNegative;
    else if (FSetting.Min <= -1e-20) FProgressType = teptBipolar;
    else FProgressType = teptPositive;
    return FProgressType;
}

double TEditApplHandler::GetBehavProgrValue()
{
    const TEditProgressType pt = GetBehavProgrType();
    const TAStepMode cm = StepMode(tacfCoarse);
    const double v = GetValueD();
    double r = 0;
    if (cm == tasmValueAbs || cm == tasmValueRel || cm == tasm6101520) {
        // Linear modes measure from zero and not from the minimum: for 50 to 100 the value 50
        // gives 50%, and for -20 to 50 the value -10 gives -20%.
        double full = pt == teptNegative ? -FSetting.Min : pt == teptBipolar ? std::max(-FSetting.Min, FSetting.Max) : FSetting.Max;
        r = full == 0 ? 0 : v / full * 100;
    } else {
        const double atom = FAtomCalc;
        // The other modes use a logarithmic scale, which needs a positive base: the minimum, or
        // the atom if the minimum is not positive. For 1 to 1000 the value 10 gives 33%.
        double base = FSetting.Min > 0 ? FSetting.Min : atom;
        if (base < kTiny) base = 0;
        double mx = FSetting.Max;
        if (mx <= atom) mx = atom;
        // A range whose top equals its base has no logarithmic span: 0 instead of a division by zero.
        if (v < 0 || base <= 0 || mx <= 0 || mx == base) r = 0;
        else r = std::log(std::max(v, atom) / base) / std::log(mx / base) * 100;
    }
    if (!std::isfinite(r)) r = 0;
    return std::clamp(r, -1000.0, 1000.0);
}

// Estimates how many coarse steps span the range and divides by 40: 0 to 100 in steps of 1 gives
// 2.5. The count is capped at 1000, so 25 is the largest result; fewer than one step gives 1.
double TEditApplHandler::GetYSpeed()
{
    const TAStepMode cm = StepMode(tacfCoarse);
    double L = FSetting.Min;
    // A logarithm needs a positive lower end, so a range starting at or below zero is counted from
    // 1 in these modes.
    if (FSetting.Min < 1e-20 && cm >= tasmAccurasy && cm <= tasmBy2Times) L = 1;
    double step = FStep2[tacfCoarse];
    if (step == 0) step = 1;
    double n = 0;
    const auto logRatio = [&] { return (FSetting.Max > 0 && L > 0) ? std::log(FSetting.Max / L) : 0.0; };
    switch (cm) {
    case tasmAccurasy: n = logRatio() / std::log(step + 1); break;
    // The 1-2-5 table has three entries per decade, so 1 to 1000 counts as 9 steps; the next case
    // counts nine per decade.
    case tasm12510: n = 3 * logRatio() / std::log(10.0); break;
    case tasm3456810: n = 9 * logRatio() / std::log(10.0); break;
    case tasm24816:
    case tasmBy2Times: n = logRatio() / std::log(2.0); break;
    case tasm6101520: n = (FSetting.Max - L) / 5; break;
    case tasmValueAbs:
    case tasmValueRel: n = (FSetting.Max - L) / step; break;
    default: n = 0;
    }
    if (!std::isfinite(n)) n = 0;
    n = std::min(n, 1000.0);
    return n < 1 ? 1 : n / 40;
}

QString TEditApplHandler::GetStringOfResult(bool UndoSetup)
{
    const double v = GetValueD();
    // The setting's own text function serves display and answers only. Setup and undo texts keep
    // the plain number form, with the unit in brackets.
    if (!UndoSetup && FSetting.ToText) return FSetting.ToText(v, this);
    if (UndoSetup) {
        if (v <= kUndefinedAtOrBelow) return kUndefinedWord;
        QString s = FormatValueWithEngPrefix(FSetting.MegaMicro, static_cast<unsigned char>(FSetting.Digits), IsIntegerKind(),
                                             v, true, false, true);
        if (!FDimension.isEmpty()) s += QLatin1Char('(') + FDimension + QLatin1Char(')');
        return s;
    }
    if (FIntHexMode) {
        // The value is a 32-bit integer: a negative one shows its 32-bit pattern.
        const double r = std::nearbyint(v);
        // The range test comes first because converting a double too large for the integer type is
        // undefined; such a value shows as 0. Going through 64 bits turns -1 into FFFFFFFF.
        const auto iv = static_cast<std::uint32_t>(r > -9.2e18 && r < 9.2e18 ? static_cast<std::int64_t>(r) : 0);
        const char* fmt = FSetting.Digits <= 2 ? "0x%.2X" : FSetting.Digits <= 4 ? "0x%.4X" : "0x%.8X";
        return FormatC(fmt, static_cast<unsigned>(iv));
    }
    return FormatValueWithEngPrefix(FSetting.MegaMicro, static_cast<unsigned char>(FSetting.Digits), IsIntegerKind(), v,
                                    false, false, true) +
           FDimension;
}

// Words are compared exactly, in capitals, before the text is read as a number, so NumberArgument
// throws only for what is neither.
void TEditApplHandler::ExecuteEditArgument(const QString& Argument, bool UndoSetup)
{
    if (Argument == QLatin1String("MIN")) {
        SetValueD(FSetting.Min);
    } else if (Argument == QLatin1String("MID")) {
        SetValueD(std::clamp(FSetting.Mid, FSetting.Min, std::max(FSetting.Min, FSetting.Max)));
    } else if (Argument == QLatin1String("MAX")) {
        SetValueD(FSetting.Max);
    } else if (UndoSetup && Argument == kUndefinedWord) {
        // A setting that was undefined when the setup or undo record was
        // written is undefined again, whatever it was set to meanwhile.
        SetValueD(kUndefinedValue);
    } else if (Argument.startsWith(QLatin1String("UP")) || Argument.startsWith(QLatin1String("DOWN")) ||
               Argument == QLatin1String("STEPCOARSE") || Argument == QLatin1String("STEPFINE")) {
        // Step words are accepted and change nothing.
    } else {
        double v = NumberArgument(Argument);
        // A replay skips the adjustment, so a recorded number is taken as it was written.
        if (FSetting.AdjustTyped && !UndoSetup) FSetting.AdjustTyped(v, this);
        SetValueD(v);
    }
}

QString TEditApplHandler::ExecCommand(const QString& Argument, bool Querry, bool UndoSetup)
{
    TCommandCause cause(this, UndoSetup);
    // The argument is applied before the answer is built, so a query that also sets a value
    // returns what the limits and the rounding made of it.
    if (!Argument.isEmpty()) ExecuteEditArgument(Argument, UndoSetup);
    if (!Querry) return QString();
    return (IsHeaderWanted(UndoSetup) ? QStringLiteral(" ") : QString()) + GetStringOfResult(UndoSetup);
}

QString TEditApplHandler::GetHndInfo() const
{
    return QString();
}

// ---- integer kind -------------------------------------------------------------------

namespace {
// Sets the atom before the base constructor checks the conditions, so a Feature given for a whole
// number has to be greater than 1.
TNumericSetting WholeNumber(TNumericSetting s)
{
    KASSERT(s.Atom == 0, QStringLiteral("ERROR!  A whole number has the atom 1"));
    s.Atom = 1;
    return s;
}
} // namespace

TIntEditApplHandler::TIntEditApplHandler(const TNumericSetting& Setting) : TEditApplHandler(WholeNumber(Setting)) {}

namespace {
// Rounds halves to even into the 64-bit store without overflowing it.
std::int64_t ToStore(double V)
{
    V = std::nearbyint(V);
    // Written as a negation so that NaN ends here too. Values outside the 64-bit range are held at
    // half of it, and the stored number stays clear of overflow in simple sums.
    if (!(V > -9.2e18)) return std::numeric_limits<std::int64_t>::min() / 2;
    if (V > 9.2e18) return std::numeric_limits<std::int64_t>::max() / 2;
    return static_cast<std::int64_t>(V);
}
} // namespace

void TIntEditApplHandler::SetInitValue(double V0)
{
    // Stores the start value directly, without limits, hook or ApplyChange.
    FVar = ToStore(V0);
}

void TIntEditApplHandler::SetValueD(double V)
{
    if (std::isnan(V)) return;
    // The value is limited before the hook sees it and rounded after it, so the hook's result is
    // not limited again.
    V = ApplyUnicalValues(LimitValue(V));
    const std::int64_t nv = ToStore(V);
    const std::int64_t old = FVar;
    const bool changed = nv != old;
    FUnconditionallyChange = false;
    ApplyChange(
        changed, [&] { return QString::number(old); }, [&] { FVar = nv; }, !FChangeRepeated);
}

int TIntEditApplHandler::GetValueForProgram() const
{
    // A stored number that does not fit an int throws and is not cut off.
    if (FVar < std::numeric_limits<int>::min() || FVar > std::numeric_limits<int>::max()) throw ERangeError();
    return int(FVar);
}

bool TIntEditApplHandler::ChangeValueFromProgram(double NewValue)
{
    const std::int64_t old = FVar;
    TCauseScope cause(this, wcvFromProgramA);
    SetValueD(NewValue);
    // Compares what is stored, so a request that the limits or the rounding lead back to the old
    // number returns false.
    return FVar != old;
}

QString TIntEditApplHandler::GetHndInfo() const
{
    return QStringLiteral("\tInteger-type \t") + FormatC("(%g to %g, ", FSetting.Min, FSetting.Max) + FDimension + QLatin1Char(')');
}

// ---- double kind ------------------------------------------------------------------------

void TDoubleEditApplHandler::SetValueD(double V)
{
    // NaN would slip through the limits, as its comparisons are false.
    if (std::isnan(V)) return;
    V = LimitValue(V);
    // A setup or undo replay gives back a value that was in force, which
    // may be finer than the atom of now: a scale change keeps a delay that
    // its new resolution would round away.
    const bool replay = GetWhoChangedVariableWithoutAssert() == wcvFromSetupUndoA;
    double a;
    // Rounding is skipped for a replay, or on request when the atom was only derived from the fine
    // step.
    if (!(FSetValueWitoutnRounding && FAtomInit == 0) && !replay) {
        a = GetCurrentAtom(V);
        V = RoundToAtom(a, V);
    } else {
        // Without rounding, a serves only as the measure of change below: a ten-billionth of the
        // value, but not less than about 1e-20.
        a = RoundTo125(std::max(std::fabs(V) * 1e-10, 1e-20));
    }
    // Comes after rounding, so a value chosen by the hook stays off the grid if the hook wants it
    // there.
    V = ApplyUnicalValues(V);
    const double old = FVar;
    // Also when the stored one differs by less than a third of the atom: a
    // value stored under another atom (limits that follow a scale) would
    // stay otherwise.
    const bool replayed = replay && old != V;
    // Differences up to a third of the atom count as noise: with atom 0.1, 0.02 is no change and
    // 0.04 is one.
    const bool changed = FUnconditionallyChange || std::fabs(old - V) > a / 3 || replayed;
    FUnconditionallyChange = false;
    ApplyChange(
        changed, [&] { return UndoText(old); }, [&] { FVar = V; }, !FChangeRepeated);
}

bool TDoubleEditApplHandler::ChangeValueFromProgram(double NewValue)
{
    const double old = FVar;
    TCauseScope cause(this, wcvFromProgramA);
    SetValueD(NewValue);
    // The measure is coarser than in SetValueD: with atom 1 a move of 0.4 can be stored there and
    // still returns false here.
    return std::fabs(FVar - old) > FAtomCalc / 2;
}

QString TDoubleEditApplHandler::GetHndInfo() const
{
    return QStringLiteral("\tFloat-type  \t") + FormatC("(%.5g to %.5g, ", FSetting.Min, FSetting.Max) + FDimension +
           QLatin1Char(')');
}

// ---- pseudo editor ------------------------------------------------------------------------

TPseudo_EditApplHandler::TPseudo_EditApplHandler(const QString& aName, TAMegaMicro, int, TEditProgressType,
                                                 bool MiddleButtonIcon_D,
                                                 TSendDirectValueToBoss SendDirectValueToBoss,
                                                 TGetDirectValueFromBoss GetDirectValueFromBoss,
                                                 TSendEditCommandToBoss SendEditCommandToBoss,
                                                 TGetProgressValueFromBoss GetProgressValueFromBoss)
    : TProtoEditApplHandler(aName, nullptr, nullptr),
      FButton2IsLetterD(MiddleButtonIcon_D),
      FSendDirectValueToBoss(std::move(SendDirectValueToBoss)),
      FGetDirectValueFromBoss(std::move(GetDirectValueFromBoss)),
      FGetProgressValueFromBoss(std::move(GetProgressValueFromBoss)),
      FSendEditCommandToBoss(std::move(SendEditCommandToBoss))
{
}

QString TPseudo_EditApplHandler::ExecCommand(const QString& Argument, bool Querry, bool UndoSetup)
{
    // The number goes to the callback without limits or rounding. Without a callback the text is
    // not parsed, so it raises no error either.
    if (!Argument.isEmpty() && FSendDirectValueToBoss) FSendDirectValueToBoss(this, NumberArgument(Argument));
    if (!Querry) return QString();
    return (IsHeaderWanted(UndoSetup) ? QStringLiteral(" ") : QString()) + GetStringOfResult(UndoSetup);
}

QString TPseudo_EditApplHandler::GetStringOfResult(bool)
{
    if (FGetDirectValueFromBoss) return FGetDirectValueFromBoss(this);
    return QStringLiteral("Not Assigned FSendDirectValueToBoss");
}

double TPseudo_EditApplHandler::GetBehavProgrValue()
{
    return FGetProgressValueFromBoss ? FGetProgressValueFromBoss(this) : 0.0;
}

void TPseudo_EditApplHandler::Send(TEditCommandToBoss ecb, bool FromRepeat)
{
    // The single place that sends edit commands, so the test for an unset callback is needed only
    // here.
    if (FSendEditCommandToBoss) FSendEditCommandToBoss(this, ecb, FromRepeat);
}

void TPseudo_EditApplHandler::SetChangingCommand(TAEditHandlerChangingCommand ChCmnd, int)
{
    TFlagScope busy(FChangingCommandBisy);
    switch (ChCmnd) {
    // The command is remembered before it is sent, so ehRepeat can send the same one again, marked
    // as a repeat. Commands for stopping and for the fine step size have no effect here.
    case ehIncreaseCoarse: FCommandBeforeRepeat = ecbIncCoarse; Send(ecbIncCoarse, false); break;
    case ehDecreaseCoarse: FCommandBeforeRepeat = ecbDecCoarse; Send(ecbDecCoarse, false); break;
    case ehIncreaseFine: FCommandBeforeRepeat = ecbIncFine; Send(ecbIncFine, false); break;
    case ehDecreaseFine: FCommandBeforeRepeat = ecbDecFine; Send(ecbDecFine, false); break;
    case ehRepeat: Send(FCommandBeforeRepeat, true); break;
    default: break;
    }
}

void TPseudo_EditApplHandler::MakeMinMidMaxValueFormSwitcher(TAMinMidMax mmm)
{
    // Only the wish is passed on; which numbers the three marks stand for is up to the receiver.
    switch (mmm) {
    case ammmMin: Send(ecbMin, false); break;
    case ammmMid: Send(ecbMid, false); break;
    case ammmMax: Send(ecbMax, false); break;
    case ammmNone: break;
    }
}

void TPseudo_EditApplHandler::SetValueFromSwitcher(double V)
{
    if (FSendDirectValueToBoss) FSendDirectValueToBoss(this, V);
}
