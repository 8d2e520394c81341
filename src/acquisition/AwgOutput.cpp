/*
 * Keeps the settings of two waveform generator outputs consistent while any one of them is
 * changed. CreateAwgHandlers registers the controls with the actions defined here; an action finds
 * its output from the handler pointer, reads the new value and writes the controls that depend on
 * it. Actions that link a pair act only on typed changes, so a partner they write does not write
 * back. gOut keeps typed values apart from stored ones, so a value pushed aside by a limit can
 * return later. Levels are stored without the load, whose factor enters only when text is shown or
 * typed.
 */
#include "acquisition/AwgOutput.h"

#include <algorithm>
#include <cmath>

#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "platform/Errors.h"

namespace {

// Same order as the option list of the Wfm selector in RegisterOutput, whose value is compared
// with these names; a new waveform must go to the same place in both.
enum { wSine, wSquare, wPulse, wRamp, wDC, wPRBS, wArbitrary, wNoise };
// Same order as Z50Ohm, ZHigh, ZCustom in the output's LoadType selector.
enum { ltZ50, ltHigh, ltCustom };
constexpr double kLimit = 2.8;
// Used for the comparison instead of kLimit, so that a level meant to be exactly 2.8 but off by a
// rounding error is neither moved nor flagged.
constexpr double kLimitTest = 2.80001;

// Value has a meaning only while Set is true; otherwise the actions read the control itself.
struct TTyped {
    bool Set = false;
    double Value = 0;
};

// Typing an amplitude or offset clears Set of High and Low, and the other way round, so only the
// pair used last is remembered. Width is independent of both pairs.
struct TOutState {
    TTyped Width, Ampl, Offset, High, Low;
};

// Lives outside the command tree, so CreateAwgHandlers has to clear it when the controls are
// registered anew.
TOutState gOut[2];

QString OutPath(int out, const char* leaf) { return QStringLiteral("AWG:Out%1:").arg(out + 1) + QLatin1String(leaf); }

// The output's handlers (0 or 1; an index out of range finds none).
const TAwgOutputHandlers& Out(int out)
{
    // All its pointers are null, so for an unknown output ValueOf yields 0 while SetValue and
    // SetWarning do nothing.
    static const TAwgOutputHandlers kNone;
    return out == 0 || out == 1 ? AwgHandlers().Out[out] : kNone;
}

double ValueOf(const TDoubleEditApplHandler* h) { return h ? h->GetValueForProgram() : 0.0; }

void SetValue(TDoubleEditApplHandler* h, double v)
{
    if (h) h->ChangeValueFromProgram(v);
}

// True for just two origins of a change. The linking actions return early on any other one, which
// stops frequency and period, or the level pairs, from setting each other in turn. The handler
// must not be null.
bool Typed(const TAppleHandler* h)
{
    const TWhoChangedVariable w = h->GetWhoChangedVariableWithoutAssert();
    return w == wcvFromSwitcherA || w == wcvFromGPIBA;
}

void SetWarning(TDoubleEditApplHandler* h, bool on)
{
    if (h) h->SetColorRedYellow(on);
}

// ---- actions ----

void WaveformAction(TAppleHandler* h)
{
    const int out = GetAwgOutOfHandler(h);
    const int w = GetValueForProgram(Out(out).Wfm);
    // DC and noise have no period, so frequency, period and phase disappear for them; the three
    // shape controls below each belong to a single waveform.
    const bool timeless = w == wDC || w == wNoise;
    const TAwgOutputHandlers& o = Out(out);
    for (TDoubleEditApplHandler* x : {o.Freq, o.Period, o.Phase})
        if (x) x->SetFullHide(timeless);
    auto show = [](TDoubleEditApplHandler* x, bool v) {
        if (x) x->SetFullHide(!v);
    };
    show(o.DutyCyc, w == wSquare);
    show(o.Width, w == wPulse);
    show(o.Symmetry, w == wRamp);
    if (w == wPulse) {
        auto* width = Out(out).Width;
        // The limit is renewed here because the width control is just being shown; the typed width
        // and the warning colour are left to UpdateWidthLimits.
        if (width) width->ChangeConditions(TChangedConditions{.Max = ValueOf(Out(out).Period) - 2.5e-8});
    }
    RefreshShownPages(SMAWG);
}

// Keeps the pulse at least 25 ns shorter than the period: 10 µs allows a width up to 9.975 µs. At
// the shortest period, 50 ns, the limit is 25 ns, equal to the control's minimum, so the range
// never turns inside out.
void UpdateWidthLimits(int out)
{
    auto* width = Out(out).Width;
    if (!width) return;
    width->ChangeConditions(TChangedConditions{.Max = ValueOf(Out(out).Period) - 2.5e-8});
    const TTyped& t = gOut[out].Width;
    // Offers the typed width again after each change of the limit, so that a width cut by a short
    // period comes back once the period is long enough.
    if (t.Set) width->ChangeValueFromProgram(t.Value);
    const double stored = width->GetValueForProgram();
    // The relative tolerance of 1e-5 ignores rounding in the stored value; a larger difference
    // means the typed width did not fit and colours the control.
    width->SetColorRedYellow(t.Set && std::fabs(stored - t.Value) > std::fabs(t.Value) * 1e-5);
}

void FrequencyAction(TAppleHandler* h)
{
    if (!Typed(h)) return;
    const int out = GetAwgOutOfHandler(h);
    const double f = ValueOf(Out(out).Freq);
    // The check keeps a missing control, read as 0, from causing a division by zero.
    if (f > 0) SetValue(Out(out).Period, 1 / f);
}

void PeriodAction(TAppleHandler* h)
{
    const int out = GetAwgOutOfHandler(h);
    if (Typed(h)) {
        const double p = ValueOf(Out(out).Period);
        if (p > 0) SetValue(Out(out).Freq, 1 / p);
    }
    // Outside the Typed check on purpose: a period derived from a typed frequency changes the
    // width limit just as a typed one does.
    UpdateWidthLimits(out);
}

void WidthAction(TAppleHandler* h)
{
    if (!Typed(h)) return;
    const int out = GetAwgOutOfHandler(h);
    // Recorded before the limits are applied, since UpdateWidthLimits compares the stored width
    // with this value.
    gOut[out].Width = {true, ValueOf(Out(out).Width)};
    UpdateWidthLimits(out);
}

// Amplitude or offset typed: the pair follows within ±2.8 V.
void AmplOffsetAction(TAppleHandler* h)
{
    if (!Typed(h)) return;
    const int out = GetAwgOutOfHandler(h);
    TOutState& st = gOut[out];
    // One action serves both controls, so the pointer tells which was typed. The typed one keeps
    // its value and the other gives way.
    const bool amplTyped = h == Out(out).AmplPp;
    bool warnAmpl = false, warnOffset = false;
    double a, o, hi, lo;
    if (amplTyped) {
        a = ValueOf(Out(out).AmplPp);
        st.Ampl = {true, a};
        // The remembered offset is preferred to the stored one: if 2 V was typed and a large
        // amplitude pushed it to 1.8 V, a smaller amplitude brings 2 V back.
        o = st.Offset.Set ? st.Offset.Value : ValueOf(Out(out).Offset);
        hi = o + a / 2;
        lo = o - a / 2;
        bool moved = false;
        // Amplitude is kept and the whole swing slides down. With amplitude 2 and offset 2, the
        // levels 3 and 1 become 2.8 and 0.8, which makes the offset 1.8.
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
            // A warning is due only when the displaced offset had been typed; a derived one may
            // move silently.
            warnOffset = st.Offset.Set;
        }
        SetValue(Out(out).Offset, o);
    } else {
        o = ValueOf(Out(out).Offset);
        st.Offset = {true, o};
        a = st.Ampl.Set ? st.Ampl.Value : ValueOf(Out(out).AmplPp);
        hi = o + a / 2;
        lo = o - a / 2;
        bool moved = false;
        if (hi > kLimitTest) {
            hi = kLimit;
            // Here the offset is kept, so the low level is mirrored about it and the swing shrinks
            // on both sides. With offset 2 and amplitude 2, the levels become 2.8 and 1.2 and the
            // amplitude 1.6.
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
        SetValue(Out(out).AmplPp, a);
    }
    // High and low are now derived values, so old typed levels must not be taken up when one of
    // them is next typed.
    st.High.Set = st.Low.Set = false;
    SetValue(Out(out).High, hi);
    SetValue(Out(out).Low, lo);
    SetWarning(Out(out).AmplPp, warnAmpl);
    SetWarning(Out(out).Offset, warnOffset);
    SetWarning(Out(out).High, false);
    SetWarning(Out(out).Low, false);
}

// Mirror image of AmplOffsetAction: the typed level stays, the other yields if needed, and
// amplitude and offset follow from the two.
void HighLowAction(TAppleHandler* h)
{
    if (!Typed(h)) return;
    const int out = GetAwgOutOfHandler(h);
    TOutState& st = gOut[out];
    const bool highTyped = h == Out(out).High;
    bool warnHigh = false, warnLow = false;
    double hi, lo;
    if (highTyped) {
        hi = ValueOf(Out(out).High);
        st.High = {true, hi};
        lo = st.Low.Set ? st.Low.Value : ValueOf(Out(out).Low);
        // The levels must be 0.01 V apart, the smallest amplitude the control takes; 0.00999
        // leaves room for rounding. Typing high 0.3 over low 0.5 gives low 0.29, amplitude 0.01
        // and offset 0.295.
        if (hi - lo < 0.00999) {
            lo = hi - 0.01;
            warnLow = st.Low.Set;
        }
        SetValue(Out(out).Low, lo);
    } else {
        lo = ValueOf(Out(out).Low);
        st.Low = {true, lo};
        hi = st.High.Set ? st.High.Value : ValueOf(Out(out).High);
        if (hi - lo < 0.00999) {
            hi = lo + 0.01;
            warnHigh = st.High.Set;
        }
        SetValue(Out(out).High, hi);
    }
    st.Ampl.Set = st.Offset.Set = false;
    SetValue(Out(out).AmplPp, hi - lo);
    SetValue(Out(out).Offset, (hi + lo) / 2);
    SetWarning(Out(out).High, warnHigh);
    SetWarning(Out(out).Low, warnLow);
    SetWarning(Out(out).AmplPp, false);
    SetWarning(Out(out).Offset, false);
}

// Renews the four level controls after a load change. Their stored volts stay the same; what
// differs is the text LevelToText makes of them.
void RefreshLevelControls(int out)
{
    const TAwgOutputHandlers& o = Out(out);
    for (TDoubleEditApplHandler* x : {o.AmplPp, o.Offset, o.High, o.Low})
        if (x) x->UpdateAllSwitchers();
}

void LoadTypeAction(TAppleHandler* h)
{
    const int out = GetAwgOutOfHandler(h);
    if (auto* ohm = Out(out).LoadOhm)
        ohm->SetDisabled(GetValueForProgram(Out(out).LoadType) != ltCustom);
    RefreshLevelControls(out);
}

void LoadAction(TAppleHandler* h) { RefreshLevelControls(GetAwgOutOfHandler(h)); }

// ---- level converters: shown across the load ----

QString LevelToText(double v, TAppleHandler* h)
{
    // The cast holds because this converter is registered only for numeric settings.
    auto* e = static_cast<TDoubleEditApplHandler*>(h);
    return FormatValueWithEngPrefix(ammBoth, 4, false, v * AwgLoadFactor(GetAwgOutOfHandler(h))) + e->Dimension();
}

// Inverse of LevelToText: 1 V typed for a 50 Ω load, factor 0.5, is stored as 2 V.
void LevelFromText(double& v, TAppleHandler* h)
{
    const double k = AwgLoadFactor(GetAwgOutOfHandler(h));
    // The factor is 0 only when a custom load has no resistance control to read; the value is then
    // left as typed.
    if (k > 0) v /= k;
}

void RegisterOutput(TRootTreeSpider* r, int out)
{
    const uint64_t bits = (uint64_t(1) << out) | (uint64_t(1) << 63);
    TAwgOutputHandlers& o = AwgHandlers().Out[out];
    o.Select = r->AddSourceButtonCommand(out == 1, QStringLiteral("SHADOW:Select:AWGOut%1").arg(out + 1), bits);
    o.On = r->AddOnOffCommand(false, OutPath(out, "On"));
    o.Wfm = r->AddRadioSwCommand(0, OutPath(out, "Wfm"), QStringLiteral("Sine,Square,Pulse,Ramp,DC,PRBS,Arbitrary,Noise"),
                         &WaveformAction);
    o.Freq = r->AddNumericSetting({.Path = OutPath(out, "Freq"), .Initial = 100000, .Unit = QStringLiteral("Hz"),
                          .MegaMicro = ammBoth, .Digits = 7, .Min = 1, .Mid = 100000, .Max = 10000000,
                          .CoarseMode = tasm3456810, .FineMode = tasmAccurasy, .FineStep = 0.0002, .Atom = 0.1,
                          .Increment = itHorizontal, .SourceBits = bits, .AfterChange = &FrequencyAction});
    // Mid lies far outside 5e-8 to 1, which MidOutsideLimits declares.
    o.Period = r->AddNumericSetting({.Path = OutPath(out, "Period"), .Initial = 1e-5, .Unit = QStringLiteral("s"),
                          .MegaMicro = ammBoth, .Digits = 9, .Min = 5e-8, .Mid = 10000000, .Max = 1,
                          .CoarseMode = tasm3456810, .FineMode = tasmAccurasy, .FineStep = 0.0002, .Atom = 1e-11,
                          .Increment = itHorizontal, .SourceBits = bits, .AfterChange = &PeriodAction,
                          .MidOutsideLimits = true});
    o.Phase = r->AddNumericSetting({.Path = OutPath(out, "Phase"), .Initial = 0, .Unit = QStringLiteral("°"),
                          .MegaMicro = ammBoth, .Digits = 5, .Min = -180, .Mid = 0, .Max = 180,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 0.1,
                          .Atom = 0.001, .Increment = itHorizontal, .SourceBits = bits});
    o.DutyCyc = r->AddNumericSetting({.Path = OutPath(out, "DutyCyc"), .Initial = 50, .Unit = QStringLiteral("%"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = 0, .Mid = 50, .Max = 100,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 0.1,
                          .Atom = 0.001, .Increment = itHorizontal, .SourceBits = bits});
    o.Width = r->AddNumericSetting({.Path = OutPath(out, "Width"), .Initial = 5e-6, .Unit = QStringLiteral("s"),
                          .MegaMicro = ammBoth, .Digits = 9, .Min = 2.5e-8, .Mid = 5e-6, .Max = 1,
                          .CoarseMode = tasm3456810, .FineMode = tasmAccurasy, .FineStep = 0.0001, .Atom = 1e-9,
                          .Increment = itHorizontal, .SourceBits = bits, .AfterChange = &WidthAction});
    o.Symmetry = r->AddNumericSetting({.Path = OutPath(out, "Symmetry"), .Initial = 50, .Unit = QStringLiteral("%"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = 0, .Mid = 50, .Max = 100,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 0.1,
                          .Atom = 0.001, .Increment = itHorizontal, .SourceBits = bits});
    // The maximum 5.6 is the full span from -2.8 to 2.8 V, so a typed amplitude can be made to fit
    // by moving the offset alone.
    o.AmplPp = r->AddNumericSetting({.Path = OutPath(out, "AmplPp"), .Initial = 1, .Unit = QStringLiteral("Vpp"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = 0.01, .Mid = 1, .Max = 5.6,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 0.05, .FineMode = tasmAccurasy, .FineStep = 0.002,
                          .Atom = 0.001, .SourceBits = bits, .AfterChange = &AmplOffsetAction, .ToText = &LevelToText,
                          .AdjustTyped = &LevelFromText});
    // The limits stop 0.005 V short of 2.8, half the smallest amplitude, so even at the extreme
    // offset 2.795 a swing of 0.01 V fits.
    o.Offset = r->AddNumericSetting({.Path = OutPath(out, "Offset"), .Initial = 0, .Unit = QStringLiteral("V"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = -2.795, .Mid = 0, .Max = 2.795,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 0.05, .FineMode = tasmAccurasy, .FineStep = 0.002,
                          .Atom = 0.001, .SourceBits = bits, .AfterChange = &AmplOffsetAction, .ToText = &LevelToText,
                          .AdjustTyped = &LevelFromText});
    // High ends at -2.79 and Low at 2.79, which leaves the other level its 0.01 V distance inside
    // ±2.8 V.
    o.High = r->AddNumericSetting({.Path = OutPath(out, "High"), .Initial = 0.5, .Unit = QStringLiteral("V"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = -2.79, .Mid = 0, .Max = 2.8,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 0.05, .FineMode = tasmAccurasy, .FineStep = 0.002,
                          .Atom = 0.001, .SourceBits = bits, .AfterChange = &HighLowAction, .ToText = &LevelToText,
                          .AdjustTyped = &LevelFromText});
    o.Low = r->AddNumericSetting({.Path = OutPath(out, "Low"), .Initial = -0.5, .Unit = QStringLiteral("V"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = -2.8, .Mid = 0, .Max = 2.79,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 0.05, .FineMode = tasmAccurasy, .FineStep = 0.002,
                          .Atom = 0.001, .SourceBits = bits, .AfterChange = &HighLowAction, .ToText = &LevelToText,
                          .AdjustTyped = &LevelFromText});
    o.Invert = r->AddOnOffCommand(false, OutPath(out, "Invert"));
    o.LoadType = r->AddRadioSwCommand(0, OutPath(out, "LoadType"), QStringLiteral("Z50Ohm,ZHigh,ZCustom"), &LoadTypeAction);
    o.LoadOhm = r->AddNumericSetting({.Path = OutPath(out, "LoadOhm"), .Initial = 50, .Unit = QStringLiteral("Ω"),
                          .MegaMicro = ammBoth, .Digits = 5, .Min = 10, .Mid = 50, .Max = 10000,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 1,
                          .Atom = 0.001, .SourceBits = bits, .AfterChange = &LoadAction});
}

} // namespace

TAwgHandlers& AwgHandlers()
{
    static TAwgHandlers h;
    // Pointers of an earlier tree are dropped at the first access after the tree's generation
    // changes, so callers should fetch the set anew rather than keep copies.
    if (h.Generation != RootTreeGeneration()) h = TAwgHandlers();
    return h;
}

// Compares the pointer with all controls of both outputs, so a control added to TAwgOutputHandlers
// must be added to this list before its action can use the lookup. A null or unknown handler ends
// in the assertion.
int GetAwgOutOfHandler(const TAppleHandler* h)
{
    for (int out = 0; out < 2 && h; ++out) {
        const TAwgOutputHandlers& o = AwgHandlers().Out[out];
        for (const TAppleHandler* x :
             {static_cast<const TAppleHandler*>(o.Select), static_cast<const TAppleHandler*>(o.On),
              static_cast<const TAppleHandler*>(o.Wfm), static_cast<const TAppleHandler*>(o.Freq),
              static_cast<const TAppleHandler*>(o.Period), static_cast<const TAppleHandler*>(o.Phase),
              static_cast<const TAppleHandler*>(o.DutyCyc), static_cast<const TAppleHandler*>(o.Width),
              static_cast<const TAppleHandler*>(o.Symmetry), static_cast<const TAppleHandler*>(o.AmplPp),
              static_cast<const TAppleHandler*>(o.Offset), static_cast<const TAppleHandler*>(o.High),
              static_cast<const TAppleHandler*>(o.Low), static_cast<const TAppleHandler*>(o.Invert),
              static_cast<const TAppleHandler*>(o.LoadType), static_cast<const TAppleHandler*>(o.LoadOhm)})
            if (x == h) return out;
    }
    KASSERT_FAIL(QStringLiteral("UNKNOWN Handler (GUI/Sources/AWG_4)"));
}

double AwgLoadFactor(int out)
{
    const int type = GetValueForProgram(Out(out).LoadType);
    // Examples: 50 Ω gives 0.5, a custom 150 Ω gives 0.75, and 1e9 stands for high impedance with
    // a factor of practically 1.
    const double ohm = type == ltZ50 ? 50.0 : type == ltHigh ? 1e9 : ValueOf(Out(out).LoadOhm);
    return ohm / (ohm + 50.0);
}

// Always yields a name, also for waveforms without a shape parameter of their own.
const char* AwgExtraParameter(int out)
{
    const int w = GetValueForProgram(Out(out).Wfm);
    if (w == wSine || w == wSquare) return "DutyCyc";
    if (w == wPulse) return "Width";
    return "Symmetry";
}

void CreateAwgHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    gOut[0] = gOut[1] = TOutState();
    AwgHandlers() = TAwgHandlers();
    // Must be set before registering: with a generation that does not match, the next AwgHandlers
    // call would empty the set again and lose the pointers just stored.
    AwgHandlers().Generation = RootTreeGeneration();
    RegisterOutput(r, 0);
    RegisterOutput(r, 1);
    r->AddRadioSwCommand(0, QStringLiteral("AWG:DualChan"), QStringLiteral("Off,O1TrO2,O2TrO1"))->SetDisabled(true);
    r->AddRadioSwCommand(0, QStringLiteral("AWG:LoadType"), QStringLiteral("Full,Freq,Ampl"))->SetDisabled(true);
}

// Runs the actions directly instead of changing values, so visibility, the custom resistance's
// disabled state and the level texts are brought into line with the current selections.
void RefreshAwgHandlers()
{
    for (int out = 0; out < 2; ++out) {
        if (auto* w = Out(out).Wfm) WaveformAction(w);
        if (auto* l = Out(out).LoadType) LoadTypeAction(l);
    }
}
