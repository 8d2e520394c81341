#include "acquisition/AwgOutput.h"

#include <algorithm>
#include <cmath>

#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "framework/TreeLookup.h"
#include "platform/Errors.h"

namespace {

enum { wSine, wSquare, wPulse, wRamp, wDC, wPRBS, wArbitrary, wNoise };
enum { ltZ50, ltHigh, ltCustom };
constexpr double kLimit = 2.8;
constexpr double kLimitTest = 2.80001;

struct TTyped {
    bool Set = false;
    double Value = 0;
};

struct TOutState {
    TTyped Width, Ampl, Offset, High, Low;
};

TOutState gOut[2];

QString OutPath(int out, const char* leaf) { return QStringLiteral("AWG:Out%1:").arg(out + 1) + QLatin1String(leaf); }

TDoubleEditApplHandler* NumberHandler(int out, const char* leaf)
{
    return HandlerAt<TDoubleEditApplHandler>(OutPath(out, leaf));
}

TRadioSwApplHandler* SelectorHandler(int out, const char* leaf)
{
    return FindHandlerAt<TRadioSwApplHandler>(OutPath(out, leaf));
}

double NumberValue(int out, const char* leaf)
{
    auto* h = NumberHandler(out, leaf);
    return h ? h->GetValueForProgram() : 0.0;
}

void SetNumberValue(int out, const char* leaf, double v)
{
    if (auto* h = NumberHandler(out, leaf)) h->ChangeValueFromProgram(v);
}

bool Typed(const TAppleHandler* h)
{
    const TWhoChangedVariable w = h->GetWhoChangedVariableWithoutAssert();
    return w == wcvFromSwitcherA || w == wcvFromGPIBA;
}

void SetWarning(int out, const char* leaf, bool on)
{
    if (auto* h = NumberHandler(out, leaf)) h->SetColorRedYellow(on);
}

// ---- actions ----

void WaveformAction(TAppleHandler* h)
{
    const int out = GetAwgOutOfHandler(h);
    const int w = GetValueForProgram(SelectorHandler(out, "Wfm"));
    const bool timeless = w == wDC || w == wNoise;
    for (const char* leaf : {"Freq", "Period", "Phase"})
        if (auto* x = HandlerAt(OutPath(out, leaf))) x->SetFullHide(timeless);
    auto show = [&](const char* leaf, bool v) {
        if (auto* x = HandlerAt(OutPath(out, leaf))) x->SetFullHide(!v);
    };
    show("DutyCyc", w == wSquare);
    show("Width", w == wPulse);
    show("Symmetry", w == wRamp);
    if (w == wPulse) {
        auto* width = NumberHandler(out, "Width");
        if (width) width->SetMax(NumberValue(out, "Period") - 2.5e-8);
    }
    RefreshShownPages(SMAWG);
}

void UpdateWidthLimits(int out)
{
    auto* width = NumberHandler(out, "Width");
    if (!width) return;
    width->SetMax(NumberValue(out, "Period") - 2.5e-8);
    const TTyped& t = gOut[out].Width;
    if (t.Set) width->ChangeValueFromProgram(t.Value);
    const double stored = width->GetValueForProgram();
    width->SetColorRedYellow(t.Set && std::fabs(stored - t.Value) > std::fabs(t.Value) * 1e-5);
}

void FrequencyAction(TAppleHandler* h)
{
    if (!Typed(h)) return;
    const int out = GetAwgOutOfHandler(h);
    const double f = NumberValue(out, "Freq");
    if (f > 0) SetNumberValue(out, "Period", 1 / f);
}

void PeriodAction(TAppleHandler* h)
{
    const int out = GetAwgOutOfHandler(h);
    if (Typed(h)) {
        const double p = NumberValue(out, "Period");
        if (p > 0) SetNumberValue(out, "Freq", 1 / p);
    }
    UpdateWidthLimits(out);
}

void WidthAction(TAppleHandler* h)
{
    if (!Typed(h)) return;
    const int out = GetAwgOutOfHandler(h);
    gOut[out].Width = {true, NumberValue(out, "Width")};
    UpdateWidthLimits(out);
}

// Amplitude or offset typed: the pair follows within ±2.8 V.
void AmplOffsetAction(TAppleHandler* h)
{
    if (!Typed(h)) return;
    const int out = GetAwgOutOfHandler(h);
    TOutState& st = gOut[out];
    const bool amplTyped = h == NumberHandler(out, "AmplPp");
    bool warnAmpl = false, warnOffset = false;
    double a, o, hi, lo;
    if (amplTyped) {
        a = NumberValue(out, "AmplPp");
        st.Ampl = {true, a};
        o = st.Offset.Set ? st.Offset.Value : NumberValue(out, "Offset");
        hi = o + a / 2;
        lo = o - a / 2;
        bool moved = false;
        if (hi > kLimitTest) {
            hi = kLimit;
            lo = kLimit - a;
            moved = true;
        }
        if (lo < -kLimitTest) {
            lo = -kLimit;
            hi = a - kLimit;
            moved = true;
        }
        if (moved) {
            o = (hi + lo) / 2;
            warnOffset = st.Offset.Set;
        }
        SetNumberValue(out, "Offset", o);
    } else {
        o = NumberValue(out, "Offset");
        st.Offset = {true, o};
        a = st.Ampl.Set ? st.Ampl.Value : NumberValue(out, "AmplPp");
        hi = o + a / 2;
        lo = o - a / 2;
        bool moved = false;
        if (hi > kLimitTest) {
            hi = kLimit;
            lo = 2 * o - kLimit;
            moved = true;
        }
        if (lo < -kLimitTest) {
            lo = -kLimit;
            hi = 2 * o + kLimit;
            moved = true;
        }
        if (moved) {
            a = hi - lo;
            warnAmpl = st.Ampl.Set;
        }
        SetNumberValue(out, "AmplPp", a);
    }
    st.High.Set = st.Low.Set = false;
    SetNumberValue(out, "High", hi);
    SetNumberValue(out, "Low", lo);
    SetWarning(out, "AmplPp", warnAmpl);
    SetWarning(out, "Offset", warnOffset);
    SetWarning(out, "High", false);
    SetWarning(out, "Low", false);
}

void HighLowAction(TAppleHandler* h)
{
    if (!Typed(h)) return;
    const int out = GetAwgOutOfHandler(h);
    TOutState& st = gOut[out];
    const bool highTyped = h == NumberHandler(out, "High");
    bool warnHigh = false, warnLow = false;
    double hi, lo;
    if (highTyped) {
        hi = NumberValue(out, "High");
        st.High = {true, hi};
        lo = st.Low.Set ? st.Low.Value : NumberValue(out, "Low");
        if (hi - lo < 0.00999) {
            lo = hi - 0.01;
            warnLow = st.Low.Set;
        }
        SetNumberValue(out, "Low", lo);
    } else {
        lo = NumberValue(out, "Low");
        st.Low = {true, lo};
        hi = st.High.Set ? st.High.Value : NumberValue(out, "High");
        if (hi - lo < 0.00999) {
            hi = lo + 0.01;
            warnHigh = st.High.Set;
        }
        SetNumberValue(out, "High", hi);
    }
    st.Ampl.Set = st.Offset.Set = false;
    SetNumberValue(out, "AmplPp", hi - lo);
    SetNumberValue(out, "Offset", (hi + lo) / 2);
    SetWarning(out, "High", warnHigh);
    SetWarning(out, "Low", warnLow);
    SetWarning(out, "AmplPp", false);
    SetWarning(out, "Offset", false);
}

void RefreshLevelControls(int out)
{
    for (const char* leaf : {"AmplPp", "Offset", "High", "Low"})
        if (auto* x = HandlerAt(OutPath(out, leaf))) x->UpdateAllSwitchers();
}

void LoadTypeAction(TAppleHandler* h)
{
    const int out = GetAwgOutOfHandler(h);
    if (auto* ohm = HandlerAt(OutPath(out, "LoadOhm")))
        ohm->SetDisabled(GetValueForProgram(SelectorHandler(out, "LoadType")) != ltCustom);
    RefreshLevelControls(out);
}

void LoadAction(TAppleHandler* h) { RefreshLevelControls(GetAwgOutOfHandler(h)); }

// ---- level converters: shown across the load ----

QString LevelToText(double v, TAppleHandler* h)
{
    auto* e = static_cast<TDoubleEditApplHandler*>(h);
    return FormatValueWithEngPrefix(ammBoth, 4, false, v * AwgLoadFactor(GetAwgOutOfHandler(h))) + e->Dimension();
}

void LevelFromText(double& v, TAppleHandler* h)
{
    const double k = AwgLoadFactor(GetAwgOutOfHandler(h));
    if (k > 0) v /= k;
}

void RegisterOutput(TRootTreeSpider* r, int out)
{
    const uint64_t bits = (uint64_t(1) << out) | (uint64_t(1) << 63);
    r->AddSourceButtonCommand(out == 1, QStringLiteral("SHADOW:Select:AWGOut%1").arg(out + 1), bits);
    r->AddOnOffCommand(false, OutPath(out, "On"));
    r->AddRadioSwCommand(0, OutPath(out, "Wfm"), QStringLiteral("Sine,Square,Pulse,Ramp,DC,PRBS,Arbitrary,Noise"),
                         &WaveformAction);
    r->AddNumericSetting({.Path = OutPath(out, "Freq"), .Initial = 100000, .Unit = QStringLiteral("Hz"),
                          .MegaMicro = ammBoth, .Digits = 7, .Min = 1, .Mid = 100000, .Max = 10000000,
                          .CoarseMode = tasm3456810, .FineMode = tasmAccurasy, .FineStep = 0.0002, .Atom = 0.1,
                          .Increment = itHorizontal, .SourceBits = bits, .AfterChange = &FrequencyAction});
    r->AddNumericSetting({.Path = OutPath(out, "Period"), .Initial = 1e-5, .Unit = QStringLiteral("s"),
                          .MegaMicro = ammBoth, .Digits = 9, .Min = 5e-8, .Mid = 10000000, .Max = 1,
                          .CoarseMode = tasm3456810, .FineMode = tasmAccurasy, .FineStep = 0.0002, .Atom = 1e-11,
                          .Increment = itHorizontal, .SourceBits = bits, .AfterChange = &PeriodAction,
                          .MidOutsideLimits = true});
    r->AddNumericSetting({.Path = OutPath(out, "Phase"), .Initial = 0, .Unit = QStringLiteral("°"),
                          .MegaMicro = ammBoth, .Digits = 5, .Min = -180, .Mid = 0, .Max = 180,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 0.1,
                          .Atom = 0.001, .Increment = itHorizontal, .SourceBits = bits});
    r->AddNumericSetting({.Path = OutPath(out, "DutyCyc"), .Initial = 50, .Unit = QStringLiteral("%"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = 0, .Mid = 50, .Max = 100,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 0.1,
                          .Atom = 0.001, .Increment = itHorizontal, .SourceBits = bits});
    r->AddNumericSetting({.Path = OutPath(out, "Width"), .Initial = 5e-6, .Unit = QStringLiteral("s"),
                          .MegaMicro = ammBoth, .Digits = 9, .Min = 2.5e-8, .Mid = 5e-6, .Max = 1,
                          .CoarseMode = tasm3456810, .FineMode = tasmAccurasy, .FineStep = 0.0001, .Atom = 1e-9,
                          .Increment = itHorizontal, .SourceBits = bits, .AfterChange = &WidthAction});
    r->AddNumericSetting({.Path = OutPath(out, "Symmetry"), .Initial = 50, .Unit = QStringLiteral("%"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = 0, .Mid = 50, .Max = 100,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 0.1,
                          .Atom = 0.001, .Increment = itHorizontal, .SourceBits = bits});
    r->AddNumericSetting({.Path = OutPath(out, "AmplPp"), .Initial = 1, .Unit = QStringLiteral("Vpp"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = 0.01, .Mid = 1, .Max = 5.6,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 0.05, .FineMode = tasmAccurasy, .FineStep = 0.002,
                          .Atom = 0.001, .SourceBits = bits, .AfterChange = &AmplOffsetAction, .ToText = &LevelToText,
                          .AdjustTyped = &LevelFromText});
    r->AddNumericSetting({.Path = OutPath(out, "Offset"), .Initial = 0, .Unit = QStringLiteral("V"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = -2.795, .Mid = 0, .Max = 2.795,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 0.05, .FineMode = tasmAccurasy, .FineStep = 0.002,
                          .Atom = 0.001, .SourceBits = bits, .AfterChange = &AmplOffsetAction, .ToText = &LevelToText,
                          .AdjustTyped = &LevelFromText});
    r->AddNumericSetting({.Path = OutPath(out, "High"), .Initial = 0.5, .Unit = QStringLiteral("V"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = -2.79, .Mid = 0, .Max = 2.8,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 0.05, .FineMode = tasmAccurasy, .FineStep = 0.002,
                          .Atom = 0.001, .SourceBits = bits, .AfterChange = &HighLowAction, .ToText = &LevelToText,
                          .AdjustTyped = &LevelFromText});
    r->AddNumericSetting({.Path = OutPath(out, "Low"), .Initial = -0.5, .Unit = QStringLiteral("V"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = -2.8, .Mid = 0, .Max = 2.79,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 0.05, .FineMode = tasmAccurasy, .FineStep = 0.002,
                          .Atom = 0.001, .SourceBits = bits, .AfterChange = &HighLowAction, .ToText = &LevelToText,
                          .AdjustTyped = &LevelFromText});
    r->AddOnOffCommand(false, OutPath(out, "Invert"));
    r->AddRadioSwCommand(0, OutPath(out, "LoadType"), QStringLiteral("Z50Ohm,ZHigh,ZCustom"), &LoadTypeAction);
    r->AddNumericSetting({.Path = OutPath(out, "LoadOhm"), .Initial = 50, .Unit = QStringLiteral("Ω"),
                          .MegaMicro = ammBoth, .Digits = 5, .Min = 10, .Mid = 50, .Max = 10000,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 1,
                          .Atom = 0.001, .SourceBits = bits, .AfterChange = &LoadAction});
}

} // namespace

int GetAwgOutOfHandler(const TAppleHandler* h)
{
    const QString p = h ? h->Command().toUpper() : QString();
    if (p.contains(QLatin1String("AWG:OUT1:"))) return 0;
    if (p.contains(QLatin1String("AWG:OUT2:"))) return 1;
    KASSERT_FAIL(QStringLiteral("UNKNOWN Handler (GUI/Sources/AWG_4)"));
}

double AwgLoadFactor(int out)
{
    const int type = GetValueForProgram(SelectorHandler(out, "LoadType"));
    const double ohm = type == ltZ50 ? 50.0 : type == ltHigh ? 1e9 : NumberValue(out, "LoadOhm");
    return ohm / (ohm + 50.0);
}

const char* AwgExtraParameter(int out)
{
    const int w = GetValueForProgram(SelectorHandler(out, "Wfm"));
    if (w == wSine || w == wSquare) return "DutyCyc";
    if (w == wPulse) return "Width";
    return "Symmetry";
}

void CreateAwgHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    gOut[0] = gOut[1] = TOutState();
    RegisterOutput(r, 0);
    RegisterOutput(r, 1);
    r->AddRadioSwCommand(0, QStringLiteral("AWG:DualChan"), QStringLiteral("Off,O1TrO2,O2TrO1"))->SetDisabled(true);
    r->AddRadioSwCommand(0, QStringLiteral("AWG:LoadType"), QStringLiteral("Full,Freq,Ampl"))->SetDisabled(true);
}

void RefreshAwgHandlers()
{
    for (int out = 0; out < 2; ++out) {
        if (auto* w = SelectorHandler(out, "Wfm")) WaveformAction(w);
        if (auto* l = SelectorHandler(out, "LoadType")) LoadTypeAction(l);
    }
}
