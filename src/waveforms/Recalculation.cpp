/*
 * Keeps the four math functions in step with their operands and settings. Two fingerprints per
 * function record what it was last tried with, and the status table says which signals are absent,
 * outdated or ready. Outdating runs first and spreads marks along the chains of functions;
 * recalculation then takes the marked or absent ones in repeated passes, so operands are computed
 * before the functions built on them. Functions still waiting at the end are reported as a cycle.
 * The failure flags, settings hashes and last report are state shared by these steps.
 */
#include "waveforms/Recalculation.h"

#include <QStringList>
#include <cmath>
#include <cstring>

#include "common/IniFileDot.h"
#include "common/Rounding.h"
#include "waveforms/DisplayHooks.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "framework/LanguageStrings.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/MathSettings.h"
#include "waveforms/Operations.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"
#include "framework/TreeLookup.h"

namespace {

// Indexed by s - snF1. Cleared at the start of each recalculation; a set flag keeps a function
// that was tried without success out of the cycle report.
bool gFailed[kMathFunctionCount] = {};
uint64_t gOwnSettings[kMathFunctionCount] = {};
// The text last shown, kept so that an unchanged cycle does not open the same message after every
// acquisition.
QString gCycleReport;
// While null, zoom fingerprints use the defaults of TZoomFactors.
TZoomFactorsQuery gZoomFactors = nullptr;

void CheckFunctionSignal(int s)
{
    if (s < snF1 || s > snF4) KASSERT_FAIL(QStringLiteral("неправильный сигнал-функция"));
}

// Callers add in 64 bits and narrow here after each term, so a sum outside the int32 range throws
// instead of wrapping.
int32_t CheckedInt(int64_t v)
{
    if (v > INT32_MAX || v < INT32_MIN) throw EOverflow();
    return int32_t(v);
}

int SourceValue(const char* path)
{
    const auto* h = HandlerAt<TSourceApplHandler>(QString::fromLatin1(path));
    return h ? h->GetValueForProgram() : 0;
}

// Operands 0..11 carry a status; the others never block.
template <class Pred>
bool AnyStatusOperand(int s, Pred pred)
{
    // Unused operand slots come back as snNone. The range test stands before the status read, so
    // the table is asked only about signals up to kLastYtSignal.
    for (int n = 1; n <= 4; ++n) {
        const int o = OperandOfFunction(n, s);
        if (o <= kLastYtSignal && pred(MainStatusTable().GetSigStatus(o))) return true;
    }
    return false;
}

// FNV-1a over the exact values of a function's own settings.
class TSettingsHash {
public:
    void Add(uint64_t v)
    {
        // Takes the eight bytes lowest first. Each step depends on the hash so far, so the order
        // of the values counts as well as the values themselves.
        for (int i = 0; i < 8; ++i) {
            FHash = (FHash ^ ((v >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
        }
    }
    void Add(double v)
    {
        // Hashes the bit pattern, so even a change in the last binary digit of a setting counts.
        uint64_t bits = 0;
        static_assert(sizeof bits == sizeof v);
        std::memcpy(&bits, &v, sizeof bits);
        Add(bits);
    }
    void Add(int v) { Add(uint64_t(int64_t(v))); }
    void Add(bool v) { Add(uint64_t(v)); }
    void Add(const QString& v)
    {
        // The length goes in first to keep neighbouring texts apart: "ab" then "c" would otherwise
        // feed the same characters as "a" then "bc".
        Add(uint64_t(v.size()));
        for (const QChar c : v) Add(uint64_t(c.unicode()));
    }
    // The values of the handlers given; a missing one counts as a mark.
    template <class... H>
    void AddValuesOf(const H*... h)
    {
        (AddValueOf(h), ...);
    }
    uint64_t Value() const { return FHash; }

private:
    template <class H>
    void AddValueOf(const H* h)
    {
        // The mark holds the place of a missing handler, so the values after it do not move up as
        // if it had never been listed.
        if (h) Add(h->GetValueForProgram());
        else Add(uint64_t(0xA5A5));
    }

    uint64_t FHash = 0xCBF29CE484222325ull;
};

// Every setting of function f that its result depends on, exactly: the
// operation, its operands and formula, its parameters and the complex and
// logarithmic views. The definition fingerprint's weighted sum keeps only
// nine digits of the scales and can let two changes cancel; a window, a
// threshold or a formula text it does not see at all.
uint64_t OwnSettingsFingerprint(int f)
{
    const TMathFunctionHandlers* m = MathHandlers(f);
    if (!m) return 0;
    const TMathFunctionHandlers& x = *m;
    TSettingsHash h;
    h.AddValuesOf(x.Operation, x.Source[0], x.Source[1], x.Source[2], x.Source[3], x.Formula, x.SpecOperat, x.Const);
    h.AddValuesOf(x.RoundTo, x.ResMult, x.ResOffset, x.LogBase, x.PowerExp, x.YScaleRad);
    h.AddValuesOf(x.Window, x.Suppress, x.SupprLevel);
    h.AddValuesOf(x.Thresh[0], x.Thresh[1], x.Thresh[2], x.Thresh[3], x.SorceInvert);
    h.AddValuesOf(x.SmoothLen, x.SignalLen, x.TrendMeas, x.MeasParams, x.HistScale);
    h.AddValuesOf(x.LJXParMode, x.LJYParMode, x.LJFreq, x.LJPhase, x.LJRefAmpl, x.LJDelRefAmpl, x.LJRefOffset,
                  x.LJDelRefOffset);
    h.AddValuesOf(x.ComplexScale, x.VScaleType);
    return h.Value();
}

// What the function was last computed (or tried) with.
void StoreFingerprints(int s)
{
    // The two prints belong together: DefinitionChanged reports a change when either differs, so
    // storing just one would leave the function looking changed.
    MainStatusTable().SetIntegralArgumena(s, CalcFunctionFingerprint(s));
    gOwnSettings[s - snF1] = OwnSettingsFingerprint(s - snF1);
}

// The weighted sum adds what the hash leaves out, such as the voltage, dB and phase scales and
// positions; the hash adds exactness, windows, thresholds and formula text.
bool DefinitionChanged(int s)
{
    return MainStatusTable().GetIntegralArgumena(s) != CalcFunctionFingerprint(s)
           || gOwnSettings[s - snF1] != OwnSettingsFingerprint(s - snF1);
}

void DestroyLayer(int s) { DestroyAllLayersOfSignalHook(s); }

void ShowError(const QString& text)
{
    platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtError, platform::mbOK);
}

} // namespace

// Scales by tens until the magnitude lies between 1e8 and 1e9, which fits an int32. 0.0025 becomes
// 250000000, and so does 2.5e9; the sign is kept, the power of ten is not.
int32_t NormalizeToInt(double x)
{
    // An infinity would never leave the dividing loop below.
    if (!std::isfinite(x)) return 0;
    // Zero would never leave the multiplying loop.
    if (std::fabs(x) < 1e-40) return 0;
    while (std::fabs(x) > 1e9) x /= 10;
    while (std::fabs(x) < 1e8) x *= 10;
    return NearestIntChecked(x);
}

int32_t CalcFunctionFingerprint(int s)
{
    if (s >= snF1 && s <= snF4) {
        const int f = s - snF1;
        const TMathFunctionHandlers* x = MathHandlers(f);
        if (!x) return 0;
        const double a = x->ComplexScale->GetValueForProgram() + 37 * x->VoltOffset->GetValueForProgram()
                         - 1001 * x->VoltPosit->GetValueForProgram() - 1981 * x->DBScale->GetValueForProgram()
                         + 1757 * x->DBPosit->GetValueForProgram() + 19 * x->DBOffset->GetValueForProgram()
                         + 199 * x->PhasePosit->GetValueForProgram() + 1001 * x->PhaseScale->GetValueForProgram()
                         - 11 * x->PhaseOffset->GetValueForProgram() - 177 * x->VoltScale->GetValueForProgram()
                         - 17 * x->VScaleType->GetValueForProgram();
        // The scales and the constant are reduced to one integer, then the selectors are added
        // with different weights so that swapped operands show. With 250000000 here, operation 3,
        // sources 1 and 2 in the first two slots and 0 in the others, the result is 250000000 +
        // 3003 + 101 + 2 = 250003106.
        const int64_t c = NormalizeToInt(x->Const->GetValueForProgram() + a);
        int64_t v = CheckedInt(c + 1001 * int64_t(x->Operation->GetValueForProgram()));
        v = CheckedInt(v + 101 * int64_t(x->Source[0]->GetValueForProgram()));
        v = CheckedInt(v + 74 * int64_t(x->Source[2]->GetValueForProgram()));
        v = CheckedInt(v + 37 * int64_t(x->Source[3]->GetValueForProgram()));
        return CheckedInt(v + x->Source[1]->GetValueForProgram());
    }
    // Channels and memories have no definition that could change, so their prints are constants;
    // new data in them is signalled through their status instead.
    if (s >= 0 && s < kChannelCount) return 0;
    if (s >= snM1 && s <= snM4) return 555;
    if (s == snNone) return 101 * SourceValue("Displ:XAxis") + SourceValue("Displ:YAxis");
    KASSERT_FAIL(QStringLiteral("Unknown Signal"));
}

int32_t CalcZoomFingerprint(int s, int zoom)
{
    // With the default factors the result is the signal's own print plus 2777 + 23, so a channel,
    // whose print is 0, gives 2800.
    const TZoomFactors z = gZoomFactors ? gZoomFactors(s, zoom) : TZoomFactors{};
    int64_t v = NearestIntChecked(2777 * z.VerticalFactor);
    v = CheckedInt(v + CalcFunctionFingerprint(s));
    v = CheckedInt(v + NearestIntChecked(23 * z.HorizontalFactor));
    v = CheckedInt(v - NearestIntChecked(2687 * z.HorizontalPosition));
    v = CheckedInt(v - NearestIntChecked(3547 * z.VerticalPosition));
    return CheckedInt(v + 3571 * int64_t(z.PersistenceItem));
}

void SetZoomFactorsQuery(TZoomFactorsQuery query) { gZoomFactors = query; }

int OperandOfFunction(int n, int s)
{
    if (n < 1 || n > 4) KASSERT_FAIL(QStringLiteral("неправильный номер аргумента"));
    CheckFunctionSignal(s);
    // Slots beyond the operand count of the current operation are not looked up, so a leftover
    // selector setting cannot block or outdate the function.
    if (n > OperandCountOfSignal(s)) return snNone;
    return GetOperandSource(s - snF1, n);
}

bool HasAbsentOperand(int s)
{
    return AnyStatusOperand(s, [](tSigStatus st) { return st == ssIsAbsent; });
}

bool OperandsReady(int s)
{
    // Also true when no operand carries a status: there is nothing to wait for.
    return !AnyStatusOperand(s, [](tSigStatus st) { return !IsStatusReady(st); });
}

bool HasNotCalcOperand(int s)
{
    return AnyStatusOperand(s, [](tSigStatus st) { return st == ssNotCalc; });
}

bool FunctionNeedsRecalc(int s)
{
    // Looks at the operands and the definition, not at the function's own status; the caller
    // decides which statuses make the answer matter.
    if (AnyStatusOperand(s, [](tSigStatus st) { return st == ssMustRecalc; })) return true;
    return DefinitionChanged(s);
}

bool CalcAndDrawFuncOrSpectr(int s)
{
    if (s < snF1 || s > snF4) KASSERT_FAIL(QStringLiteral("CalcAndDrawFuncOrSpectr - странный аргумент!"));
    return CalcMathFunction(s - snF1);
}

void SostaritjIliOtklFuncSpectrGdeNado()
{
    if (!MathHandlers(0)) return;
    TStatusSignalov& st = MainStatusTable();
    bool changed = true;
    // One pass may not reach a function that comes before its operand. If F1 uses F2, F2 uses F3
    // and F3 is outdated, the passes mark F3, F2 and F1 in turn, and the fourth finds nothing and
    // ends the loop.
    for (int pass = 1; pass <= 10 && changed; ++pass) {
        changed = false;
        for (int s = snF1; s <= snF4; ++s) {
            if (SignalSources().GetEnablity(s)) {
                // Absence spreads like outdating: a function without its operand loses its status
                // and its waveform, and whatever is built on it follows.
                if (st.GetSigStatus(s) != ssIsAbsent && HasAbsentOperand(s)) {
                    st.SetSigStatus(s, ssIsAbsent);
                    ForgetFunctionWaveform(s);
                    changed = true;
                }
                const tSigStatus now = st.GetSigStatus(s);
                // A function already at ssMustRecalc is not counted again; otherwise changed would
                // be set in every pass and the loop would run to its limit.
                const bool outdated = (now == ssIsAbsent && !HasAbsentOperand(s))
                                      || ((now == ssNotCalc || now == ssPainted || now == ssMustRepainting)
                                          && FunctionNeedsRecalc(s));
                if (outdated) {
                    // The trace of a former definition is not this function's:
                    // it goes rather than stay under the new one (a persistent
                    // display would keep it as long as the acquisition stops).
                    if (now != ssIsAbsent && DefinitionChanged(s)) DestroyLayer(s);
                    st.SetSigStatus(s, ssMustRecalc);
                    changed = true;
                }
            } else if (st.GetSigStatus(s) != ssIsAbsent) {
                DestroyLayer(s);
                st.SetSigStatus(s, ssIsAbsent);
            }
        }
        if (changed && pass == 10) ShowError(QStringLiteral("SostaritjIliOtklFuncSpectrGdeNado ЗАЦИКЛИЛАСЬ!"));
    }
}

void ReCalculateFuncAndSpectrGdeNado()
{
    if (!MathHandlers(0)) return;
    TStatusSignalov& st = MainStatusTable();
    for (bool& f : gFailed) f = false;
    // Four passes cover the longest chain: with F1 on F2, F2 on F3 and F3 on F4, each pass
    // completes one function, from F4 back to F1.
    for (int pass = 0; pass < 4; ++pass) {
        bool success = false;
        for (int s = snF1; s <= snF4; ++s) {
            const int f = s - snF1;
            const tSigStatus now = st.GetSigStatus(s);
            // Painted functions are skipped, so a function computed in one pass is not computed
            // again in the next.
            if (!SignalSources().GetEnablity(s) || (now != ssIsAbsent && now != ssMustRecalc)) continue;
            if (OperandsReady(s)) {
                // Recorded before the attempt too, so the record stands even if the computation
                // leaves by an exception.
                StoreFingerprints(s);
                if (CalcAndDrawFuncOrSpectr(s)) {
                    // The auto-range may have moved the scale settings.
                    StoreFingerprints(s);
                    st.SetSigStatus(s, ssPainted);
                    gFailed[f] = false;
                    success = true;
                } else {
                    // What it was tried with, the auto-range's scales included:
                    // without a change it is not tried again between acquisitions.
                    StoreFingerprints(s);
                    gFailed[f] = true;
                }
            } else if (HasNotCalcOperand(s)) {
                // Passes the operand's state on, which takes the function out of the later passes
                // and out of the cycle report.
                st.SetSigStatus(s, ssNotCalc);
            }
        }
        if (!success) break;
    }

    // Enabled, still outdated and never tried means waiting for an operand that did not become
    // ready, as when F1 uses F2 and F2 uses F1.
    QStringList names;
    for (int s = snF1; s <= snF4; ++s)
        if (SignalSources().GetEnablity(s) && st.GetSigStatus(s) == ssMustRecalc && !gFailed[s - snF1])
            names.push_back(SignalShortName(s));
    if (names.isEmpty()) {
        // Forgetting the text lets the same cycle be reported again if it returns after having
        // been resolved.
        gCycleReport.clear();
        return;
    }
    const QString text = FillPercentS(GetS(QStringLiteral("FuncSZacyclilisj")), {names.join(QStringLiteral(", "))});
    if (text != gCycleReport) {
        gCycleReport = text;
        ShowError(text);
    }
}

bool FunctionCalcFailed(int f)
{
    if (f < 0 || f >= kMathFunctionCount) throw ERangeError(QStringLiteral("Math function index %1").arg(f));
    return gFailed[f];
}

const QString& LastCycleReport() { return gCycleReport; }

void ResetRecalculation()
{
    for (bool& f : gFailed) f = false;
    for (uint64_t& p : gOwnSettings) p = 0;
    gCycleReport.clear();
}

void RecalculateChangedFunctions()
{
    if (!MathHandlers(0)) return;
    const TStatusSignalov& st = MainStatusTable();
    // Only a definition that changed since its function was last tried sets
    // the passes going: a function that cannot be computed is not tried
    // again and again while nothing changes.
    bool due = false;
    for (int s = snF1; s <= snF4 && !due; ++s)
        due = SignalSources().GetEnablity(s) && (st.GetSigStatus(s) == ssMustRecalc || DefinitionChanged(s));
    if (!due) return;
    // Outdating has to come first, since the recalculation picks up only functions marked
    // ssMustRecalc or absent.
    SostaritjIliOtklFuncSpectrGdeNado();
    ReCalculateFuncAndSpectrGdeNado();
    ShowOrHideFFTHint();
}

void RecalculateAfterAcquisition(uint8_t newDataChannels)
{
    TStatusSignalov& st = MainStatusTable();
    // A value of 5 marks channels 0 and 2. A disabled channel becomes absent even when its bit is
    // set.
    for (int c = 0; c < kChannelCount; ++c) {
        if (!SignalSources().GetEnablity(c)) st.SetSigStatus(c, ssIsAbsent);
        else if (newDataChannels & (1u << c)) st.SetSigStatus(c, ssMustRecalc);
    }
    SostaritjIliOtklFuncSpectrGdeNado();
    // Only now do the channels leave ssMustRecalc: the outdating above needs that status to find
    // the dependent functions, while the recalculation below needs ready operands. The status test
    // leaves disabled channels absent.
    for (int c = 0; c < kChannelCount; ++c)
        if ((newDataChannels & (1u << c)) && st.GetSigStatus(c) == ssMustRecalc) st.SetSigStatus(c, ssCalculated);
    // Memories outdated elsewhere are adopted at the same point, for the same reason.
    for (int m = snM1; m <= snM4; ++m)
        if (st.GetSigStatus(m) == ssMustRecalc) st.SetSigStatus(m, ssCalculated);
    SetFftHintPending(false);
    ReCalculateFuncAndSpectrGdeNado();
    ShowOrHideFFTHint();
    if (SignalSources().SignalVisible(snXY)) CalcFunctionFingerprint(snNone);
}
