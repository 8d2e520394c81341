/*
 * Keeps the vertical scale settings of the math functions in step with their signal objects and
 * with the view shown. Values travel two ways: ApplyFunctionScaleSettings copies them from the
 * handlers into the signal object, and AutoRangeFunctionScale takes a kernel's proposed scale from
 * the signal object into the handlers. Two arrays indexed by function carry state between calls,
 * the last adopted scale and the last applied handler states. Registration must have filled the
 * handler table first; until then the routines that need the handlers return without doing
 * anything.
 */
#include "waveforms/MathScales.h"

#include <cmath>

#include "waveforms/AcquisitionState.h"
#include "common/EngNumber.h"
#include "waveforms/DisplayHooks.h"
#include "framework/CommandTree.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/MathSettings.h"
#include "waveforms/Operations.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace {

// A Scale of 0 means that nothing was adopted yet, and AutoRangeFunctionScale then takes the next
// usable proposal whatever its size.
TScalesCoefficients gCoef[kMathFunctionCount];

// The handler states last set per function: valid, enabled, phase view,
// magnitude view, logarithmic magnitude.
struct TScaleStateCache {
    bool Valid = false;
    bool Enabled = false;
    bool Phase = false;
    bool Magnitude = false;
    bool Log = false;
};
TScaleStateCache gCache[kMathFunctionCount];

int FunctionOfSignal(int signal)
{
    // Signals snF1..snF4 map to 0..3 by subtraction, so their numbers must stay consecutive;
    // another signal throws instead of indexing past the tables.
    if (signal < snF1 || signal > snF4) throw ERangeError(QStringLiteral("Math function signal %1").arg(signal));
    return signal - snF1;
}

QString FunctionUnit(TAppleHandler* h)
{
    const int f = FunctionIndexOfHandler(h);
    TCustomSignalObj* o = SignalObject(MathFunctionSignals[f]);
    return o ? o->OsnEdinicaYAbs() : QString();
}

void ApplyScaleChangeOf(int signal)
{
    DestroyAllLayersOfSignalHook(signal);
    RefreshFunctionAfterChange(signal);
}

void ApplyScaleHandlerChange(TAppleHandler* h) { ApplyScaleChangeOf(MathFunctionSignals[FunctionIndexOfHandler(h)]); }

void OnVScaleTypeChange(TAppleHandler* h)
{
    const int s = MathFunctionSignals[FunctionIndexOfHandler(h)];
    RefreshScaleHandlerStates(s);
    ApplyScaleChangeOf(s);
}

void OnComplexScaleChange(TAppleHandler* h)
{
    const int s = MathFunctionSignals[FunctionIndexOfHandler(h)];
    // Unlike the other scale changes, a new view of a complex spectrum breaks off the acquisition
    // before anything is refreshed.
    BreakAcquisitionHook(true);
    RefreshScaleHandlerStates(s);
    RefreshComplexScaleEnable(s);
    ApplyScaleChangeOf(s);
}

void PhaseScaleReturn(double& v, TAppleHandler*) { v = v / 45; }

} // namespace

TScalesCoefficients& ScalesCoefficients(int f)
{
    if (f < 0 || f >= kMathFunctionCount) throw ERangeError(QStringLiteral("Math function index %1").arg(f));
    return gCoef[f];
}

void ResetMathScales()
{
    for (int f = 0; f < kMathFunctionCount; ++f) {
        // The default record fails the keep test of AutoRangeFunctionScale, so the next usable
        // proposal sets both scale and centre anew.
        gCoef[f] = TScalesCoefficients{};
        gCache[f] = TScaleStateCache{};
    }
}

QString DbScaleText(double v, TAppleHandler* h)
{
    return FormatValueWithEngPrefix(ammNone, 4, false, v) + QStringLiteral("dB") + FunctionUnit(h) + GetS(QStringLiteral("ByDiv"));
}

QString DbOffsetText(double v, TAppleHandler* h)
{
    return FormatValueWithEngPrefix(ammNone, 4, false, v) + QStringLiteral("dB") + FunctionUnit(h);
}

QString PhaseScaleText(double v, TAppleHandler*)
{
    return FormatValueWithEngPrefix(ammNone, 4, false, v * 45) + QStringLiteral("°") + GetS(QStringLiteral("ByDiv"));
}

void RegisterFunctionScaleCommands(int signal, const QString& prefix)
{
    // MathHandlerTable is needed here because MathHandlers returns null until the registration of
    // the functions has finished. The entry must already be cleared for this tree, since only its
    // scale members are written below.
    TMathFunctionHandlers& x = MathHandlerTable(FunctionOfSignal(signal));
    TRootTreeSpider* r = RootTreeSpider;
    const uint64_t bits = uint64_t(1) << signal;
    // The item order is a contract: the item index is cast to TSpectrScale and compared with
    // csMagnitude and csPhase further down.
    x.ComplexScale = r->AddRadioSwCommand(0, prefix + QStringLiteral("ComplexScale"),
                                          QStringLiteral("Magnitude,Phase,Real,Imaginary"), &OnComplexScaleChange);
    x.ComplexScale->SetColorBits(bits);
    x.VScaleType = r->AddRadioSwCommand(0, prefix + QStringLiteral("VScaleType"), QStringLiteral("Linear,Logarithm"),
                                        &OnVScaleTypeChange);
    x.VScaleType->SetColorBits(bits);
    // The three positions share everything but their path.
    const TNumericSetting position{.Initial = 0, .Unit = QStringLiteral("div"), .Digits = 4, .Min = -10, .Mid = 0,
                                   .Max = 10, .CoarseMode = tasmValueAbs, .CoarseStep = 0.25, .FineMode = tasmValueAbs,
                                   .FineStep = 0.005, .Atom = 0.001, .SourceBits = bits,
                                   .AfterChange = &ApplyScaleHandlerChange};
    auto positioned = [&](const QString& leaf) {
        TNumericSetting s = position;
        s.Path = prefix + leaf;
        return s;
    };
    // Unit and limits given here serve until the first adoption. AutoRangeFunctionScale then sets
    // the function's own unit and limits of a thousandth and a thousand times the proposed scale.
    x.VoltScale = r->AddNumericSetting({.Path = prefix + QStringLiteral("VoltScale"), .Initial = 1,
                                        .Unit = QStringLiteral("V/div"), .MegaMicro = ammBoth, .Digits = 0, .Min = 1e-6,
                                        .Mid = 1, .Max = 1e6, .CoarseMode = tasm12510, .FineMode = tasm3456810,
                                        .Atom = 1e-15, .SourceBits = bits, .AfterChange = &ApplyScaleHandlerChange});
    x.VoltPosit = r->AddNumericSetting(positioned(QStringLiteral("VoltPosit")));
    x.VoltOffset = r->AddNumericSetting({.Path = prefix + QStringLiteral("VoltOffset"), .Initial = 0,
                                         .Unit = QStringLiteral("V"), .Digits = 12, .Min = -1e6, .Mid = 0, .Max = 1e6,
                                         .CoarseMode = tasmValueAbs, .CoarseStep = 0.05, .FineMode = tasmAccurasy,
                                         .FineStep = 0.005, .Atom = 1e-6, .SourceBits = bits,
                                         .AfterChange = &ApplyScaleHandlerChange});
    // The offsets step down as the control goes up.
    x.VoltOffset->SetReverse(true);
    x.DBScale = r->AddNumericSetting({.Path = prefix + QStringLiteral("DBScale"), .Initial = 20, .Digits = 0, .Min = 1,
                                      .Mid = 20, .Max = 120, .CoarseMode = tasm6101520, .FineMode = tasmValueAbs,
                                      .FineStep = 1, .Atom = 1e-13, .SourceBits = bits,
                                      .AfterChange = &ApplyScaleHandlerChange, .ToText = &DbScaleText});
    x.DBOffset = r->AddNumericSetting({.Path = prefix + QStringLiteral("DBOffset"), .Initial = 0,
                                       .Unit = QStringLiteral("dB"), .Digits = 4, .Min = -100, .Mid = 0, .Max = 100,
                                       .CoarseMode = tasm6101520, .FineMode = tasmValueAbs, .FineStep = 1, .Atom = 0.1,
                                       .SourceBits = bits, .AfterChange = &ApplyScaleHandlerChange,
                                       .ToText = &DbOffsetText});
    x.DBOffset->SetReverse(true);
    x.DBPosit = r->AddNumericSetting(positioned(QStringLiteral("DBPosit")));
    x.PhaseScale = r->AddNumericSetting({.Path = prefix + QStringLiteral("PhaseScale"), .Initial = 1, .Digits = 4,
                                         .Min = 0.125, .Mid = 1, .Max = 8, .CoarseMode = tasm24816,
                                         .FineMode = tasmValueAbs, .FineStep = 0.1, .Atom = 1e-13, .SourceBits = bits,
                                         .AfterChange = &ApplyScaleHandlerChange, .ToText = &PhaseScaleText,
                                         .AdjustTyped = &PhaseScaleReturn});
    x.PhaseOffset = r->AddNumericSetting({.Path = prefix + QStringLiteral("PhaseOffset"), .Initial = 0,
                                          .Unit = QStringLiteral("°"), .Digits = 4, .Min = -180, .Mid = 0, .Max = 180,
                                          .CoarseMode = tasmValueAbs, .CoarseStep = 45, .FineMode = tasmValueAbs,
                                          .FineStep = 1, .Atom = 0.1, .SourceBits = bits,
                                          .AfterChange = &ApplyScaleHandlerChange});
    x.PhaseOffset->SetReverse(true);
    x.PhasePosit = r->AddNumericSetting(positioned(QStringLiteral("PhasePosit")));
    // New handlers start in their initial states, so the record made for the previous ones must
    // not let the next refresh return early.
    gCache[FunctionOfSignal(signal)] = TScaleStateCache{};
}

void AutoRangeFunctionScale(int f)
{
    TMathFunctionHandlers* x = MathHandlers(f);
    if (!x) return;
    const TSignalObj& o = SignalObj(MathFunctionSignals[f]);
    const double d = o.VoltNaDelenieAbs();
    const double M = o.Middle_Y_Value();
    const QString U = o.OsnEdinicaYAbs();
    // A kernel that proposed no usable scale leaves the adopted one alone.
    if (!std::isfinite(d) || d <= 0 || !std::isfinite(M)) return;
    TScalesCoefficients& r = gCoef[f];
    const int op = GetMathOperationCode(f);
    const int trend = GetTrendParameter(f);

    // The adopted scale stays while operation and unit are the same, for Trend also the
    // measurement, and the proposal is within a factor of ten either way. With 0.1 adopted, a
    // proposal of 0.5 keeps it (ratio 5) and one of 2 does not (ratio 20). The comparison is with
    // the adopted scale, not the previous proposal, so a slow drift also ends in a new adoption.
    // Testing Scale > 0 first keeps the initial 0 out of the division.
    const bool keep = op == r.Operation && (op != MathOp::t1oTrend || trend == r.Trend) && U == r.Dimens && r.Scale > 0
                      && d / r.Scale <= 10 && r.Scale / d <= 10;
    const bool rescale = !keep;
    // The centre is judged by the scale the handler holds now, which may differ from the adopted
    // one: at 0.1 per division the middle must move by more than 0.4, at 0.01 by more than 0.04.
    const bool recentre = rescale || std::fabs(M - r.MiddleVal) > 4 * x->VoltScale->GetValueForProgram();

    if (rescale) {
        r.Operation = op;
        r.Trend = trend;
        r.Dimens = U;
        r.Scale = d;
        TDoubleEditApplHandler* v = x->VoltScale;
        // The limits move before the value, so that d lies within d/1000..1000*d when it is set.
        v->ChangeConditions(TChangedConditions{.Atom = d / 2000});
        v->ChangeConditions(TChangedConditions{.Min = d / 1000});
        v->ChangeConditions(TChangedConditions{.Max = 1000 * d});
        v->ChangeConditions(TChangedConditions{.Mid = d});
        v->SetDimension(U + QStringLiteral("/div"));
        v->ChangeValueFromProgram(d);
    }
    if (recentre) {
        if (op == MathOp::t1oTrend && M < 0) KASSERT_FAIL(QStringLiteral("Assertion failure"));
        r.MiddleVal = M;
        // The offset may go about 30 divisions either way from M, with both ends on whole
        // divisions. For M 0.26 and d 0.1 the quotients 32.6 and -27.4 round to 33 and -27, which
        // gives the limits 3.3 and -2.7.
        const double hi = std::nearbyint((M + 30 * d) / d);
        const double lo = std::nearbyint((M - 30 * d) / d);
        TDoubleEditApplHandler* v = x->VoltOffset;
        v->ChangeConditions({.Unit = U, .MegaMicro = ammBoth, .Min = d * lo, .Mid = M, .Max = d * hi,
                             .CoarseMode = tasmValueAbs, .CoarseStep = d / 5, .FineMode = tasmValueAbs,
                             .FineStep = d / 50, .Atom = d / 2000});
        // The upper limit is at least 29.5 divisions above M, so passing through it moves the
        // handler away from M before M itself is set.
        v->ChangeValueFromProgram(d * hi);
        v->ChangeValueFromProgram(M);
    }
}

void ApplyFunctionScaleSettings(int signal)
{
    TMathFunctionHandlers* x = MathHandlers(FunctionOfSignal(signal));
    if (!x) return;
    TSignalObj& o = SignalObj(signal);
    // The linear settings are copied for any result, the dB and phase settings for spectra, and
    // the choice of view for complex spectra.
    o.SetVoltNaDelenieAbs(x->VoltScale->GetValueForProgram());
    o.SetMiddle_Y_Value(x->VoltOffset->GetValueForProgram());
    o.SetVerticalPosition(x->VoltPosit->GetValueForProgram());
    if (o.IsComplexSpectrum()) o.SetSpectrScale(TSpectrScale(x->ComplexScale->GetValueForProgram()));
    if (o.Spectrum()) {
        o.SetVertScale_is_Logarithmic(x->VScaleType->GetValueForProgram() == 1);
        o.SetdB_Scale(x->DBScale->GetValueForProgram());
        o.SetdB_Position(x->DBPosit->GetValueForProgram());
        o.SetdB_Offset(x->DBOffset->GetValueForProgram());
        o.SetScalePhase(x->PhaseScale->GetValueForProgram());
        o.SetPhasePosition(x->PhasePosit->GetValueForProgram());
        o.SetPhaseOffset(x->PhaseOffset->GetValueForProgram());
    }
}

// Chooses which of the linear, dB and phase groups can be used: p stands for a phase view, m for a
// magnitude view, l for a magnitude view with a logarithmic scale. A magnitude spectrum with
// Logarithm chosen hides the linear group and shows the dB one. For a function that is off, p, m
// and l are false, so the linear group is visible but disabled.
void RefreshScaleHandlerStates(int signal)
{
    const int f = FunctionOfSignal(signal);
    TMathFunctionHandlers* x = MathHandlers(f);
    if (!x) return;
    const TSignalObj& o = SignalObj(signal);
    // A complex spectrum is shown as the scale handler says, also before the
    // handler's value reached the signal object.
    const int shown = x->ComplexScale->GetValueForProgram();
    const bool complex = o.IsComplexSpectrum();
    const bool phaseView = o.Spectrum() && (o.SpectrFormat() == sfPhase || (complex && shown == csPhase));
    const bool magView = o.Spectrum() && (o.SpectrFormat() == sfModul || (complex && shown == csMagnitude));
    const bool e = SignalSources().GetEnablity(signal);
    const bool p = e && phaseView;
    const bool m = e && magView;
    const bool l = m && x->VScaleType->GetValueForProgram() == 1;
    TScaleStateCache& c = gCache[f];
    // Returning here relies on no other code changing these handler states, since the cache would
    // not notice.
    if (c.Valid && c.Enabled == e && c.Phase == p && c.Magnitude == m && c.Log == l) return;
    c = {true, e, p, m, l};

    x->VScaleType->SetDisabled(!m);
    for (TDoubleEditApplHandler* h : {x->VoltScale, x->VoltPosit, x->VoltOffset}) {
        h->SetInvisible(p || l);
        h->SetDisabled(p || l || !e);
    }
    for (TDoubleEditApplHandler* h : {x->DBScale, x->DBPosit, x->DBOffset}) {
        h->SetInvisible(!l);
        h->SetDisabled(!l);
    }
    for (TDoubleEditApplHandler* h : {x->PhaseScale, x->PhasePosit, x->PhaseOffset}) {
        h->SetInvisible(!p);
        h->SetDisabled(!p);
    }
}

void RefreshComplexScaleEnable(int signal)
{
    if (signal < snF1 || signal > snF4) return;
    TMathFunctionHandlers* x = MathHandlers(signal - snF1);
    if (!x) return;
    // Enablement and spectrum format also decide which scale group is usable, hence the refresh
    // that follows.
    x->ComplexScale->SetDisabled(!(SignalSources().GetEnablity(signal) && SignalObj(signal).IsComplexSpectrum()));
    RefreshScaleHandlerStates(signal);
}
