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
    BreakAcquisitionHook(true);
    RefreshScaleHandlerStates(s);
    RefreshComplexScaleEnable(s);
    ApplyScaleChangeOf(s);
}

void PhaseScaleReturn(double& v, TAppleHandler*) { v = v / 45; }

TDoubleEditApplHandler* Scale(double init, const QString& path, uint64_t bits, const QString& unit, TAMegaMicro mm,
                              int digits, double mn, double md, double mx, double atom, TAStepMode fineMode, double fine,
                              TAStepMode coarseMode, double coarse, TApplChangeProc action, bool reversed = false,
                              TAFuncVarToStr text = nullptr, TAFuncReturnValue ret = nullptr)
{
    TDoubleEditApplHandler* h = RootTreeSpider->AddNumericSetting(
            {.Path = path, .Initial = init, .Unit = unit, .MegaMicro = mm, .Digits = digits, .Min = mn, .Mid = md,
             .Max = mx, .CoarseMode = coarseMode, .CoarseStep = coarse, .FineMode = fineMode, .FineStep = fine,
             .Atom = atom, .SourceBits = bits, .AfterChange = action, .ToText = text, .AdjustTyped = ret});
    h->SetReverse(reversed);
    return h;
}

} // namespace

TScalesCoefficients& ScalesCoefficients(int f)
{
    if (f < 0 || f >= kMathFunctionCount) throw ERangeError(QStringLiteral("Math function index %1").arg(f));
    return gCoef[f];
}

void ResetMathScales()
{
    for (int f = 0; f < kMathFunctionCount; ++f) {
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
    TMathFunctionHandlers& x = MathHandlerTable(FunctionOfSignal(signal));
    TRootTreeSpider* r = RootTreeSpider;
    const uint64_t bits = uint64_t(1) << signal;
    x.ComplexScale = r->AddRadioSwCommand(0, prefix + QStringLiteral("ComplexScale"),
                                          QStringLiteral("Magnitude,Phase,Real,Imaginary"), &OnComplexScaleChange);
    x.ComplexScale->SetColorBits(bits);
    x.VScaleType = r->AddRadioSwCommand(0, prefix + QStringLiteral("VScaleType"), QStringLiteral("Linear,Logarithm"),
                                        &OnVScaleTypeChange);
    x.VScaleType->SetColorBits(bits);
    x.VoltScale = Scale(1, prefix + QStringLiteral("VoltScale"), bits, QStringLiteral("V/div"), ammBoth, 0, 1e-6, 1, 1e6,
                        1e-15, tasm3456810, 0, tasm12510, 0, &ApplyScaleHandlerChange);
    x.VoltPosit = Scale(0, prefix + QStringLiteral("VoltPosit"), bits, QStringLiteral("div"), ammNone, 4, -10, 0, 10,
                        0.001, tasmValueAbs, 0.005, tasmValueAbs, 0.25, &ApplyScaleHandlerChange);
    x.VoltOffset = Scale(0, prefix + QStringLiteral("VoltOffset"), bits, QStringLiteral("V"), ammNone, 12, -1e6, 0, 1e6,
                         1e-6, tasmAccurasy, 0.005, tasmValueAbs, 0.05, &ApplyScaleHandlerChange, true);
    x.DBScale = Scale(20, prefix + QStringLiteral("DBScale"), bits, QString(), ammNone, 0, 1, 20, 120, 1e-13,
                      tasmValueAbs, 1, tasm6101520, 0, &ApplyScaleHandlerChange, false, &DbScaleText);
    x.DBOffset = Scale(0, prefix + QStringLiteral("DBOffset"), bits, QStringLiteral("dB"), ammNone, 4, -100, 0, 100, 0.1,
                       tasmValueAbs, 1, tasm6101520, 0, &ApplyScaleHandlerChange, true, &DbOffsetText);
    x.DBPosit = Scale(0, prefix + QStringLiteral("DBPosit"), bits, QStringLiteral("div"), ammNone, 4, -10, 0, 10, 0.001,
                      tasmValueAbs, 0.005, tasmValueAbs, 0.25, &ApplyScaleHandlerChange);
    x.PhaseScale = Scale(1, prefix + QStringLiteral("PhaseScale"), bits, QString(), ammNone, 4, 0.125, 1, 8, 1e-13,
                         tasmValueAbs, 0.1, tasm24816, 0, &ApplyScaleHandlerChange, false, &PhaseScaleText,
                         &PhaseScaleReturn);
    x.PhaseOffset = Scale(0, prefix + QStringLiteral("PhaseOffset"), bits, QStringLiteral("°"), ammNone, 4, -180, 0,
                          180, 0.1, tasmValueAbs, 1, tasmValueAbs, 45, &ApplyScaleHandlerChange, true);
    x.PhasePosit = Scale(0, prefix + QStringLiteral("PhasePosit"), bits, QStringLiteral("div"), ammNone, 4, -10, 0, 10,
                         0.001, tasmValueAbs, 0.005, tasmValueAbs, 0.25, &ApplyScaleHandlerChange);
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

    const bool keep = op == r.Operation && (op != MathOp::t1oTrend || trend == r.Trend) && U == r.Dimens && r.Scale > 0
                      && d / r.Scale <= 10 && r.Scale / d <= 10;
    const bool rescale = !keep;
    const bool recentre = rescale || std::fabs(M - r.MiddleVal) > 4 * x->VoltScale->GetValueForProgram();

    if (rescale) {
        r.Operation = op;
        r.Trend = trend;
        r.Dimens = U;
        r.Scale = d;
        TDoubleEditApplHandler* v = x->VoltScale;
        v->SetAtom(d / 2000);
        v->SetMin(d / 1000);
        v->SetMax(1000 * d);
        v->SetMid(d);
        v->SetDimension(U + QStringLiteral("/div"));
        v->ChangeValueFromProgram(d);
    }
    if (recentre) {
        if (op == MathOp::t1oTrend && M < 0) KASSERT_FAIL(QStringLiteral("Assertion failure"));
        r.MiddleVal = M;
        const double hi = std::nearbyint((M + 30 * d) / d);
        const double lo = std::nearbyint((M - 30 * d) / d);
        TDoubleEditApplHandler* v = x->VoltOffset;
        v->ChangeConditions(U, ammBoth, d * lo, M, d * hi, tasmValueAbs, d / 5, tasmValueAbs, d / 50, d / 2000, 0,
                            nullptr, nullptr);
        v->ChangeValueFromProgram(d * hi);
        v->ChangeValueFromProgram(M);
    }
}

void ApplyFunctionScaleSettings(int signal)
{
    TMathFunctionHandlers* x = MathHandlers(FunctionOfSignal(signal));
    if (!x) return;
    TSignalObj& o = SignalObj(signal);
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
    x->ComplexScale->SetDisabled(!(SignalSources().GetEnablity(signal) && SignalObj(signal).IsComplexSpectrum()));
    RefreshScaleHandlerStates(signal);
}
