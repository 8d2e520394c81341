/*
 * Registers the settings of the four math functions in the command tree and keeps them consistent
 * with each other. A change enters through an after-change action, which finds the function from
 * the handler's path and calls the routine that does the work for a function index. Category and
 * operation list are combined into one operation code, and that code decides which operands and
 * parameters are enabled. The shared state is a table of handler pointers that belongs to one
 * particular build of the tree, so entry points from outside check it through MathHandlers before
 * they use it.
 */
#include "waveforms/MathSettings.h"

#include "waveforms/AcquisitionState.h"
#include "waveforms/DisplayHooks.h"
#include "framework/CommandTree.h"
#include "platform/Errors.h"
#include "framework/ProgramState.h"
#include "waveforms/BranchDefect.h"
#include "waveforms/Formula.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/MathScales.h"
#include "waveforms/Operations.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"

namespace {

// The pointers hold for the tree they were registered in, which gRoot and gGeneration identify;
// MathHandlers compares both before it hands out an entry.
TMathFunctionHandlers gH[kMathFunctionCount];
TRootTreeSpider* gRoot = nullptr;
int gGeneration = -1;
bool gRegistered = false;
// SpecOperat of F1 and F2 before its change, and whether the operation was Normalize.
bool gSpecBefore[2] = {};
bool gWasNormalize[2] = {};

// Names and items are indexed by category, in step with OpList. The formula category has no list
// here, because its operation code is fixed.
const char* const kListNames[7] = {"ArithmOp", "AlgebraOp", "TrigonOp", "FFTOp", "BitOp", "MiscOp", "DebugFncOp"};
const char* const kListItems[7] = {
    "Add,Subtract,Multiply,Divide,Ceil,Floor,Fix,Round,Absolute,Invert,Common,Rescale",
    "ExpE,LogE,Exp10,Log10,ExpA,LogA,Differentiate,Integrate,Square,SqRoot,Cube,PowerA,Inverse,SqRtOfSum",
    "Sine,ASine,Cosine,ACosine,Tangent,ATangent,Cotangent,ACotangent,HSine,HCosine,HTangent,HCotangent",
    "Fft,IFFT,FftMagn,FftPhase,FftReal,FftIm",
    "AND,NAND,OR,NOR,XOR,NXOR,NOT",
    "LinInterp,SinXInterp,Trend,Smooth",
    "DbgHist,DbgBranchDef,LowJitter",
};

// A source's bit is its signal number. Bits 0 to 11 are the channels, functions and memories;
// everything from 12 on is barred, except Constant for operand 2 and Don't Care for operands 3 and
// 4.
constexpr uint64_t kAllFrom12 = ~uint64_t(0) << 12;
constexpr uint64_t kSource1Disabled = kAllFrom12;
constexpr uint64_t kSource2Disabled = kAllFrom12 & ~(uint64_t(1) << snConst);
constexpr uint64_t kSource34Disabled = kAllFrom12 & ~(uint64_t(1) << snNone);
constexpr int kHisticonItem = 6;  // not offered: "MiscOp" has four items

// Makes no check that the table matches the present tree. Callers either come from a handler of
// that tree or have asked MathHandlers first.
TMathFunctionHandlers& HandlersOfFunction(int f) { return gH[f]; }
uint64_t SignalBit(int s) { return uint64_t(1) << s; }
bool InRange(int c, int lo, int hi) { return c >= lo && c <= hi; }

// The statistics collected for a trend describe one particular input, so the routines that change
// operand, operation or measurement come through here. The service is optional.
void FreeTrend(int f)
{
    if (MathServices().FreeTrendStatistics) MathServices().FreeTrendStatistics(f);
}

QString Path(int n, const QString& suffix) { return QStringLiteral("F%1:").arg(n) + suffix; }


TRadioSwApplHandler* Radio(int init, const QString& path, const char* items, TApplChangeProc action)
{
    return RootTreeSpider->AddRadioSwCommand(init, path, QString::fromUtf8(items), action);
}

// Distinguishes a choice made at the controls or by remote command from one the program made
// itself.
bool IsOperatorCause(const TAppleHandler* h)
{
    const TWhoChangedVariable w = h->GetWhoChangedVariableWithoutAssert();
    return w == wcvFromSwitcherA || w == wcvFromGPIBA;
}

// ---- display texts of the integer settings ----
QString SmoothLenText(double v, TAppleHandler*)
{
    // The stored value counts steps and the text shows an odd length: 0 reads as 3, 2 as 7 and the
    // maximum 24 as 51. SmoothLenReturn is the inverse for typed input, so 7 becomes 2 again.
    return FormatValueWithEngPrefix(ammNone, 4, true, 2 * v + 3);
}
void SmoothLenReturn(double& v, TAppleHandler*) { v = (v - 3) / 2; }
QString NComponentsText(double v, TAppleHandler*)
{
    return FormatValueWithEngPrefix(ammNone, 4, true, v) + QStringLiteral("x 2");
}

// ---- refresh routines ----
void RefreshConstEnable(int f)
{
    // The constant matters only when operand 2 is in use and set to Constant. As this reads the
    // disabled state of Source2, it has to run after that state was set.
    TMathFunctionHandlers& x = HandlersOfFunction(f);
    x.Const->SetDisabled(x.Source[1]->Disabled() || x.Source[1]->GetValueForProgram() != snConst);
}

// Handles operands 3 and 4 only, since these may be Don't Care. The threshold is usable when the
// operand names a signal and the operation code is 9..14. The operand's invert button follows it:
// bit 4 is Src3 and bit 8 is Src4, and the other buttons keep their state. The operation code must
// be stored before the call.
void RefreshThresholdEnable(int f, int k)
{
    if (k != 3 && k != 4) KASSERT_FAIL(QStringLiteral("Assertion failure"));
    TMathFunctionHandlers& x = HandlersOfFunction(f);
    const int code = x.Operation->GetValueForProgram();
    const bool disabled = x.Source[k - 1]->GetValueForProgram() == snNone || !InRange(code, 9, 14);
    x.Thresh[k - 1]->SetDisabled(disabled);
    const uint64_t bit = k == 3 ? 4 : 8;
    const uint64_t btns = x.SorceInvert->DisableBtns();
    x.SorceInvert->SetDisableBtns(disabled ? btns | bit : btns & ~bit);
}

// Thresholds are levels of the operand's signal, so they take its unit and colour. Sources without
// a signal object, or beyond the last Y-t signal, give an empty unit. RoundTo follows operand 1
// alone.
void RefreshOperandUnit(int f, int k)
{
    TMathFunctionHandlers& x = HandlersOfFunction(f);
    const int src = x.Source[k - 1]->GetValueForProgram();
    QString unit;
    if (src <= kLastYtSignal)
        if (TCustomSignalObj* s = SignalObject(src)) unit = s->OsnEdinicaYAbs();
    x.Thresh[k - 1]->SetDimension(unit);
    x.Thresh[k - 1]->SetColorBits(SignalBit(src));
    if (k == 1) {
        x.RoundTo->SetDimension(unit);
        x.RoundTo->SetColorBits(SignalBit(src));
    }
}

// The level belongs to the Phase item of Suppress, item 1 with mask 2. It is usable when Suppress
// is enabled, that item is not barred and it is checked, so the barred items must be set before
// this runs.
void RefreshSuppressLevelEnable(int f)
{
    TMathFunctionHandlers& x = HandlersOfFunction(f);
    x.SupprLevel->SetDisabled(x.Suppress->Disabled() || x.Suppress->IsItemDisabled(1)
                              || (x.Suppress->GetValueForProgram() & 2) == 0);
    DestroyAllLayersOfSignalHook(MathFunctionSignals[f]);
}

// A change by the program fills in a name only where none is kept. The operator's choice thus
// survives when the program moves the list to another entry.
void StoreHisticonMeasName(int f, bool byOperator)
{
    TFlyListBoxHandler* l = HandlersOfFunction(f).MeasParams;
    if (byOperator || HisticonMeasName(f).isEmpty()) SetHisticonMeasName(f, l->GetCurrentString());
}

void RefreshLowJitterX(int f)
{
    TMathFunctionHandlers& x = HandlersOfFunction(f);
    const bool automatic = x.LJXParMode->GetValueForProgram() == 0;
    x.LJFreq->SetDisabled(automatic);
    x.LJPhase->SetDisabled(automatic);
}

void RefreshLowJitterY(int f)
{
    TMathFunctionHandlers& x = HandlersOfFunction(f);
    const bool automatic = x.LJYParMode->GetValueForProgram() == 0;
    x.LJRefAmpl->SetDisabled(automatic);
    x.LJDelRefAmpl->SetDisabled(automatic);
    x.LJRefOffset->SetDisabled(automatic);
    x.LJDelRefOffset->SetDisabled(automatic);
}

// Brings operands and parameters in line with the operation chosen in a list. The code is stored
// before it is read into c, because everything below is decided by c and would otherwise follow
// the previous operation. The formula category does not come through here.
void RefreshOperationHandlersOf(int f, TAppleHandler* changed)
{
    TMathFunctionHandlers& x = HandlersOfFunction(f);
    RefreshFunctionFormulaHandlers(f);
    StoreOperationCode(f);
    const int c = x.Operation->GetValueForProgram();

    // This operation works on fixed inputs, so choosing it overwrites the first three operands
    // with Ch1, Ch3 and Ch4.
    if (c == MathOp::t3o_LowJitter) {
        if (MathServices().ResetLowJitterPhaseOrigin) MathServices().ResetLowJitterPhaseOrigin();
        x.Source[0]->ChangeValueFromProgram(Ch1);
        x.Source[1]->ChangeValueFromProgram(snCh3);
        x.Source[2]->ChangeValueFromProgram(snCh4);
    }
    // The check runs only for a choice made at the controls, not for remote commands or changes by
    // the program.
    if (changed == x.OpList[mcDebug] && c == MathOp::t1oADC_BranchDefect
        && changed->GetWhoChangedVariableWithoutAssert() == wcvFromSwitcherA)
        CheckBranchDefectSettings();

    const int count = OperandCountOfOperation(c);
    const bool spec = x.SpecOperat && x.SpecOperat->GetValueForProgram();
    // SpecOperat keeps operand 2 locked whatever the operation needs. It is null for F3 and F4,
    // hence the test. RefreshConstEnable has to follow, because it reads this disabled state.
    x.Source[1]->SetDisabled(count < 2 || spec);
    RefreshConstEnable(f);
    x.Source[2]->SetDisabled(count < 3);
    x.Source[3]->SetDisabled(count < 4);

    const bool bitOp = InRange(c, 9, 14);
    x.RoundTo->SetDisabled(!InRange(c, 24, 27));
    x.ResMult->SetDisabled(c != MathOp::t1oRescale);
    x.ResOffset->SetDisabled(c != MathOp::t1oRescale);
    x.LogBase->SetDisabled(c != MathOp::t1oExpA && c != MathOp::t1oLogA);
    x.PowerExp->SetDisabled(c != MathOp::t1oPower);
    x.YScaleRad->SetDisabled(!InRange(c, 36, 47));
    const bool fftWindow = c == MathOp::t1oFftCompl || c == MathOp::t1oFftMagn || c == MathOp::t1oFftPhase;
    x.Window->SetDisabled(!fftWindow);
    x.Suppress->SetDisabled(!fftWindow);
    // Codes 9..14 use the thresholds of both first operands, while NOT uses the first one only.
    x.Thresh[0]->SetDisabled(!bitOp && c != MathOp::t1oNOT);
    x.Thresh[1]->SetDisabled(!bitOp);
    x.SorceInvert->SetDisabled(!bitOp);
    RefreshThresholdEnable(f, 3);
    RefreshThresholdEnable(f, 4);
    x.SmoothLen->SetDisabled(c != MathOp::t1oSmooth);
    x.SignalLen->SetDisabled(c != MathOp::t1oLinInterp && c != MathOp::t1oSinXInterp);
    x.TrendMeas->SetDisabled(c != MathOp::t1oTrend);
    x.MeasParams->SetDisabled(c != MathOp::t1oHisticon);
    x.HistScale->SetDisabled(c != MathOp::t1oHisticon);

    // The mask names the Suppress items to bar: 2 bars Phase for the complex and magnitude
    // spectrum, 1 bars DC for the phase spectrum. The level is refreshed after it and so ends up
    // enabled only for the phase spectrum with Phase checked.
    uint64_t suppressOff = 0;
    if (c == MathOp::t1oFftCompl || c == MathOp::t1oFftMagn) suppressOff = 2;
    else if (c == MathOp::t1oFftPhase) suppressOff = 1;
    x.Suppress->SetDisableBtns(suppressOff);
    RefreshSuppressLevelEnable(f);
    StoreHisticonMeasName(f, false);
}

// Runs after a category change and also when the handlers are brought up to date as a whole. It
// stores the operation code first, since the refreshes below read it, then enables the chosen
// category's list and disables the others.
void ApplyCategoryChangeOf(int f)
{
    TMathFunctionHandlers& x = HandlersOfFunction(f);
    StoreOperationCode(f);
    const int cat = GetFunctionCategory(f);
    // A bit operation needs a signal as its second operand, so Constant is barred there as well.
    x.Source[1]->SetIndividualDisableBtns(cat == mcBitOp ? kAllFrom12 : kSource2Disabled);
    for (int c = 0; c < 7; ++c) x.OpList[c]->SetDisabled(c != cat);
    const bool formula = cat == mcFormula;
    if (formula) RefreshFunctionFormulaHandlers(f);
    else RefreshOperationHandlersOf(f, x.OpList[cat]);
    x.Formula->SetDisabled(!formula);
    // While a setup loads, the formula line may still be to come, so neither an expression is made
    // nor the editor opened. Otherwise an empty formula opens the editor. If no text comes back,
    // the refresh leaves the function locked off.
    if (formula && !SetupLoading) {
        EnsureFunctionExpression(f, true);
        if (x.Formula->GetValueForProgram().isEmpty()) {
            QString text;
            if (MathServices().OpenFormulaEditor && MathServices().OpenFormulaEditor(f, text) && !text.isEmpty())
                x.Formula->ChangeValueFromProgram(text);
            RefreshFunctionOnStates(f);
        }
    }
    if (MathServices().RefreshFormulaDisplay) MathServices().RefreshFormulaDisplay();
}

// Operand 2 decides whether the constant is usable, operands 3 and 4 whether their own thresholds
// are. Unit and colour are renewed for every operand, and the trend statistics go because they
// came from the old source.
void ApplyOperandChangeOf(int f, int k)
{
    if (k == 2) RefreshConstEnable(f);
    else if (k > 2) RefreshThresholdEnable(f, k);
    RefreshOperandUnit(f, k);
    FreeTrend(f);
}

// ---- after-change actions ----
void OnChangeAction(TAppleHandler* h) { ApplyFunctionOnChangeOf(FunctionIndexOfHandler(h)); }

void VisibleChangeAction(TAppleHandler* h)
{
    const int f = FunctionIndexOfHandler(h);
    const int s = MathFunctionSignals[f];
    SignalSources().SetHidden(s, !HandlersOfFunction(f).Visible->GetValueForProgram());
    if (GetDisplayFormatHook() == 0) UpdateAutoScreenFormatHook(false, s);
    if (MathServices().MarkLabelsForRedraw) MathServices().MarkLabelsForRedraw();
}

void CategoryChangeAction(TAppleHandler* h) { ApplyCategoryChangeOf(FunctionIndexOfHandler(h)); }

void OperationListAction(TAppleHandler* h) { RefreshOperationHandlersOf(FunctionIndexOfHandler(h), h); }

// A new operation code of this kind must not add to data collected before it.
void OperationCodeAction(TAppleHandler* h)
{
    const int f = FunctionIndexOfHandler(h);
    if (HandlersOfFunction(f).Operation->GetValueForProgram() == MathOp::t1oHisticon) HisticonOfFunction(f).StartNewHisticon();
}

void FormulaAction(TAppleHandler* h) { LoadFunctionFormulaOf(FunctionIndexOfHandler(h)); }

// Runs before the value changes and keeps what ApplySpecOperatChange can't find out afterwards:
// the old value and whether the operation was the normalizing one. Only F1 and F2 have this
// setting.
void NoteSpecOperatBefore(TAppleHandler* h)
{
    const int f = FunctionIndexOfHandler(h);
    if (f > 1) return;
    gSpecBefore[f] = HandlersOfFunction(f).SpecOperat->GetValueForProgram();
    gWasNormalize[f] = HandlersOfFunction(f).Operation->GetValueForProgram() == MathOp::t1oAdditionNorm;
}

// Switching SpecOperat on turns the function on and visible, puts it into category 0 and locks its
// controls. Switching it off turns the function off and unlocks them. The comparison with the
// noted value makes setting the same value twice harmless, so On and Category are not overwritten
// again.
void ApplySpecOperatChange(TAppleHandler* h)
{
    const int f = FunctionIndexOfHandler(h);
    if (f > 1) return;
    TMathFunctionHandlers& x = HandlersOfFunction(f);
    const bool s = x.SpecOperat->GetValueForProgram();
    if (s == gSpecBefore[f]) return;
    gSpecBefore[f] = s;
    x.On->ChangeValueFromProgram(s);
    x.On->SetDisabled(s);
    x.Visible->ChangeValueFromProgram(true);
    x.Category->SetDisabled(s);
    x.Category->ChangeValueFromProgram(0);
    // Locked after the category is set, because ApplyCategoryChangeOf enables the list of the
    // chosen category.
    x.OpList[mcArithm]->SetDisabled(s);
    x.Source[0]->SetDisabled(s);
    x.Source[1]->SetDisabled(s);
    if (s) {
        x.Visible->SetDisabled(true);
    } else {
        const TMathServices& svc = MathServices();
        // Both channels are shown again only when F1 leaves the mode, both were acquired without
        // display, the operation was not the normalizing one and the unit is not starting up.
        if (f == 0 && svc.AcqOnlyEnabled && svc.AcqOnlyEnabled(0) && svc.AcqOnlyEnabled(1) && !gWasNormalize[f]
            && !IsUnitStartPhase()) {
            SetChannelDisplayHook(0, true);
            SetChannelDisplayHook(1, true);
        }
        if (TCustomSignalObj* o = SignalObject(MathFunctionSignals[f]))
            o->SetSignalFullName(QStringLiteral("Function %1").arg(f + 1));
        if (svc.UpdateZoomDefinedScales) svc.UpdateZoomDefinedScales();
    }
    if (MathServices().ShowTdrProcessPanel) MathServices().ShowTdrProcessPanel(s);
}

void OperandChangeAction(TAppleHandler* h) { ApplyOperandChangeOf(FunctionIndexOfHandler(h), OperandNumberOfHandler(h)); }

void SuppressAction(TAppleHandler* h) { RefreshSuppressLevelEnable(FunctionIndexOfHandler(h)); }

void TrendMeasAction(TAppleHandler* h) { FreeTrend(FunctionIndexOfHandler(h)); }

void MeasParamsAction(TAppleHandler* h)
{
    StoreHisticonMeasName(FunctionIndexOfHandler(h), IsOperatorCause(h));
}

void HistScaleAction(TAppleHandler* h) { HisticonOfFunction(FunctionIndexOfHandler(h)).StartNewHisticon(); }

void LowJitterXAction(TAppleHandler* h) { RefreshLowJitterX(FunctionIndexOfHandler(h)); }
void LowJitterYAction(TAppleHandler* h) { RefreshLowJitterY(FunctionIndexOfHandler(h)); }

// Takes the function number 1..4, while the table and the rest of the code count from 0. Paths
// carry the number as F1: to F4:, and FunctionIndexOfHandler depends on that form.
void RegisterFunction(int n)
{
    TRootTreeSpider* r = RootTreeSpider;
    TMathFunctionHandlers& x = gH[n - 1];
    // Clearing the entry removes pointers into an earlier tree and leaves SpecOperat null for F3
    // and F4, which other routines test for.
    x = TMathFunctionHandlers{};
    const uint64_t own = SignalBit(MathFunctionSignals[n - 1]);

    x.On = r->AddOnOffCommand(false, Path(n, QStringLiteral("On")), &OnChangeAction);
    x.Visible = r->AddOnOffCommand(false, Path(n, QStringLiteral("Visible")), &VisibleChangeAction);
    x.Category = Radio(0, Path(n, QStringLiteral("Category")), "Arithm,Algebra,Trigonom,FFT,BitOp,Misc,Formula,Debug",
                       &CategoryChangeAction);
    for (int c = 0; c < 6; ++c)
        x.OpList[c] = Radio(0, Path(n, QLatin1String(kListNames[c])), kListItems[c], &OperationListAction);
    x.OpList[mcDebug] = r->AddRadioSwHandler(QStringLiteral("DebugFunc"), 0, Path(n, QStringLiteral("DebugFncOp")),
                                             QString::fromLatin1(kListItems[mcDebug]), &OperationListAction);
    // Holds the combined operation code. StoreOperationCode writes it from category and list, and
    // the enabling rules read it from here.
    x.Operation = r->AddNumericSetting<TIntEditApplHandler>(
            {.Path = QStringLiteral("SHADOW:") + Path(n, QStringLiteral("Meas:Operation")), .Initial = 0, .Digits = 6,
             .Min = 0, .Mid = 10, .Max = 1000, .CoarseMode = tasmValueAbs, .CoarseStep = 1,
             .AfterChange = &OperationCodeAction});
    x.Formula = r->AddTextStringHandler(QStringLiteral("F%1: Formula Editor Value").arg(n),
                                        Path(n, QStringLiteral("Formula")), &FormulaAction);
    if (n <= 2)
        x.SpecOperat = r->AddOnOffCommand(false, Path(n, QStringLiteral("SpecOperat")), &ApplySpecOperatChange,
                                          &NoteSpecOperatBefore);
    // The position of an item is the signal number the handler returns: Ch1 is 0 and M4 is 11. The
    // disable masks count on this order.
    const QString items = QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\"");
    const uint64_t disabled[4] = {kSource1Disabled, kSource2Disabled, kSource34Disabled, kSource34Disabled};
    const int init[4] = {Ch1, snCh2, snNone, snNone};
    for (int k = 0; k < 4; ++k)
        x.Source[k] = r->AddSourceListBoxHandler(init[k], Path(n, QStringLiteral("Source%1").arg(k + 1)), items,
                                                 &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals,
                                                 &OperandChangeAction, disabled[k]);
    x.Const = r->AddNumericSetting({.Path = Path(n, QStringLiteral("Const")), .Initial = 0.4, .MegaMicro = ammBoth,
                                    .Digits = 6, .Min = -1e8, .Mid = 0, .Max = 1e8, .CoarseMode = tasmValueAbs,
                                    .CoarseStep = 0.1, .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 1e-15});
    x.RoundTo = r->AddNumericSetting({.Path = Path(n, QStringLiteral("RoundTo")), .Initial = 0.01,
                                      .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 6, .Min = 1e-12,
                                      .Mid = 1e-6, .Max = 1e8, .CoarseMode = tasm12510, .FineMode = tasmAccurasy,
                                      .FineStep = 0.01, .Atom = 1e-13});
    x.ResMult = r->AddNumericSetting({.Path = Path(n, QStringLiteral("ResMult")), .Initial = 1, .MegaMicro = ammBoth,
                                      .Digits = 6, .Min = 1e-12, .Mid = 1, .Max = 1e12, .CoarseMode = tasm12510,
                                      .FineMode = tasmAccurasy, .FineStep = 0.01, .Atom = 1e-13});
    x.ResOffset = r->AddNumericSetting({.Path = Path(n, QStringLiteral("ResOffset")), .Initial = 0,
                                        .MegaMicro = ammBoth, .Digits = 6, .Min = -1e12, .Mid = 0, .Max = 1e12,
                                        .CoarseMode = tasmAccurasy, .CoarseStep = 0.1, .FineMode = tasmAccurasy,
                                        .FineStep = 0.01, .Atom = 1e-13});
    x.LogBase = r->AddNumericSetting({.Path = Path(n, QStringLiteral("LogBase")), .Initial = 2, .MegaMicro = ammBoth,
                                      .Digits = 6, .Min = 1.01, .Mid = 2, .Max = 100, .CoarseMode = tasmAccurasy,
                                      .CoarseStep = 0.01, .FineMode = tasmAccurasy, .FineStep = 0.0001,
                                      .Atom = 1e-13});
    x.PowerExp = r->AddNumericSetting({.Path = Path(n, QStringLiteral("PowerExp")), .Initial = 0, .MegaMicro = ammBoth,
                                       .Digits = 6, .Min = -100, .Mid = 0, .Max = 100, .CoarseMode = tasmValueAbs,
                                       .CoarseStep = 0.05, .FineMode = tasmValueRel, .FineStep = 0.001,
                                       .Atom = 1e-13});
    x.YScaleRad = r->AddNumericSetting({.Path = Path(n, QStringLiteral("YScaleRad")), .Initial = 1,
                                        .MegaMicro = ammBoth, .Digits = 6, .Min = -100, .Mid = 1, .Max = 100,
                                        .CoarseMode = tasmAccurasy, .CoarseStep = 0.2, .FineMode = tasmValueAbs,
                                        .FineStep = 0.001, .Atom = 1e-13});
    x.Window = Radio(0, Path(n, QStringLiteral("Window")), "Rectang,Hamming,Hanning,Flattop,BlackHarr,KaiserBess",
                     nullptr);
    x.Suppress = r->AddCheckSwCommand(0, Path(n, QStringLiteral("Suppress")), QStringLiteral("DC,Phase"), &SuppressAction);
    x.SupprLevel = r->AddNumericSetting({.Path = Path(n, QStringLiteral("SupprLevel")), .Initial = -50,
                                         .Unit = QStringLiteral("dB"), .Digits = 4, .Min = -120, .Mid = -50,
                                         .Max = -10, .CoarseMode = tasm6101520, .FineMode = tasmValueAbs,
                                         .FineStep = 1, .Atom = 1e-13, .SourceBits = own});
    // The unit given here lasts until RefreshOperandUnit puts in that of the operand's signal.
    for (int k = 0; k < 4; ++k)
        x.Thresh[k] = r->AddNumericSetting({.Path = Path(n, QStringLiteral("Thresh%1").arg(k + 1)), .Initial = 0.05,
                                            .Unit = QStringLiteral("VVV"), .MegaMicro = ammBoth, .Digits = 6,
                                            .Min = -1e8, .Mid = 0, .Max = 1e8, .CoarseMode = tasmValueAbs,
                                            .CoarseStep = 0.05, .FineMode = tasmValueAbs, .FineStep = 0.001,
                                            .Atom = 1e-15});
    x.SorceInvert = r->AddCheckSwCommand(0, Path(n, QStringLiteral("SorceInvert")), QStringLiteral("Src1,Src2,Src3,Src4"));
    x.SmoothLen = r->AddNumericSetting<TIntEditApplHandler>({.Path = Path(n, QStringLiteral("SmoothLen")),
                                                             .Initial = 2, .Digits = 2, .Min = 0, .Mid = 2, .Max = 24,
                                                             .CoarseMode = tasmValueRel, .CoarseStep = 1,
                                                             .ToText = &SmoothLenText,
                                                             .AdjustTyped = &SmoothLenReturn});
    x.SignalLen = r->AddNumericSetting<TIntEditApplHandler>({.Path = Path(n, QStringLiteral("SignalLen")),
                                                             .Initial = 2000, .Digits = 2, .Min = 50, .Mid = 2000,
                                                             .Max = 250000, .CoarseMode = tasm3456810,
                                                             .FineMode = tasmAccurasy, .FineStep = 0.01});
    x.NComponents = r->AddNumericSetting<TIntEditApplHandler>({.Path = Path(n, QStringLiteral("NComponents")),
                                                               .Initial = 30, .Digits = 2, .Min = 1, .Mid = 30,
                                                               .Max = 1000, .CoarseMode = tasmValueRel,
                                                               .CoarseStep = 1, .ToText = &NComponentsText});
    x.NComponents->SetInvisible(true);
    // The initial item differs per function: F1 starts with Period, F2 with Freq, F3 with PosWidth
    // and F4 with NegWidth.
    x.TrendMeas = Radio(n - 1, Path(n, QStringLiteral("TrendMeas")),
                        "Period,Freq,PosWidth,NegWidth,RiseTime,FallTime,PosDuty,NegDuty", &TrendMeasAction);
    // Registered without items; RefreshTrendMeasLists supplies them.
    x.MeasParams = r->AddFlyListBoxHandler(QStringLiteral("MathHistSource"), 0,
                                           Path(n, QStringLiteral("NOGPIB:MeasParams")), &MeasParamsAction);
    x.HistScale = Radio(0, Path(n, QStringLiteral("HistScale")), "hs1Sigma,hs2Sigma,hs5Sigm,hs10Sigm", &HistScaleAction);
    r->AddGpibStringHandler(Path(n, QStringLiteral("HistParamSrc")), nullptr);
    x.LJXParMode = Radio(0, Path(n, QStringLiteral("LJ:XParMode")), "Auto,Manual", &LowJitterXAction);
    x.LJYParMode = Radio(0, Path(n, QStringLiteral("LJ:YParMode")), "Auto,Manual", &LowJitterYAction);
    x.LJFreq = r->AddNumericSetting({.Path = Path(n, QStringLiteral("LJ:Freq")), .Initial = 5e9,
                                     .Unit = QStringLiteral("Hz"), .MegaMicro = ammBoth, .Digits = 6, .Min = 1e4,
                                     .Mid = 5e9, .Max = 2.5e10, .CoarseMode = tasm3456810, .FineMode = tasmAccurasy,
                                     .FineStep = 0.01, .Atom = 1000, .Increment = itHorizontal});
    x.LJPhase = r->AddNumericSetting({.Path = Path(n, QStringLiteral("LJ:Phase")), .Initial = 90,
                                      .Unit = QStringLiteral("°"), .MegaMicro = ammBoth, .Digits = 6, .Min = 5,
                                      .Mid = 90, .Max = 175, .CoarseMode = tasmValueAbs, .CoarseStep = 1,
                                      .FineMode = tasmValueAbs, .FineStep = 0.1, .Atom = 0.01,
                                      .Increment = itHorizontal});
    x.LJRefAmpl = r->AddNumericSetting({.Path = Path(n, QStringLiteral("LJ:RefAmpl")), .Initial = 0.5,
                                        .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 6, .Min = 0.1,
                                        .Mid = 1, .Max = 1.5, .CoarseMode = tasmValueAbs, .CoarseStep = 0.05,
                                        .FineMode = tasmValueAbs, .FineStep = 0.01, .Atom = 0.001,
                                        .SourceBits = SignalBit(snCh3)});
    x.LJDelRefAmpl = r->AddNumericSetting({.Path = Path(n, QStringLiteral("LJ:DelRefAmpl")), .Initial = 0.5,
                                           .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 6, .Min = 0.1,
                                           .Mid = 1, .Max = 1.5, .CoarseMode = tasmValueAbs, .CoarseStep = 0.05,
                                           .FineMode = tasmValueAbs, .FineStep = 0.01, .Atom = 0.001,
                                           .SourceBits = SignalBit(snCh4)});
    x.LJRefOffset = r->AddNumericSetting({.Path = Path(n, QStringLiteral("LJ:RefOffset")), .Initial = 0.5,
                                          .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 6, .Min = -0.3,
                                          .Mid = 0, .Max = 0.3, .CoarseMode = tasmValueAbs, .CoarseStep = 0.02,
                                          .FineMode = tasmValueAbs, .FineStep = 0.005, .Atom = 0.001,
                                          .SourceBits = SignalBit(snCh3), .InitialOutsideLimits = true});
    x.LJDelRefOffset = r->AddNumericSetting({.Path = Path(n, QStringLiteral("LJ:DelRefOffset")), .Initial = 0.5,
                                             .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 6,
                                             .Min = -0.3, .Mid = 0, .Max = 0.3, .CoarseMode = tasmValueAbs,
                                             .CoarseStep = 0.02, .FineMode = tasmValueAbs, .FineStep = 0.005,
                                             .Atom = 0.001, .SourceBits = SignalBit(snCh4),
                                             .InitialOutsideLimits = true});

    // Fills the scale members of the same table entry, so it has to come after the entry was
    // cleared above.
    RegisterFunctionScaleCommands(MathFunctionSignals[n - 1], QStringLiteral("F%1:").arg(n));
}

} // namespace

// Returns null when nothing is registered, when there is no tree or when the tree is another one
// than at registration. Callers must test for it. An index out of range throws instead.
TMathFunctionHandlers* MathHandlers(int f)
{
    if (f < 0 || f >= kMathFunctionCount) throw ERangeError(QStringLiteral("Math function index %1").arg(f));
    if (!gRegistered || !RootTreeSpider || RootTreeSpider != gRoot) return nullptr;
    // A tree built anew, even at the same address, holds other handlers.
    if (RootTreeGeneration() != gGeneration) {
        gRegistered = false;
        return nullptr;
    }
    return &gH[f];
}

// Gives the entry without asking whether it is valid. Registration needs this, as MathHandlers
// returns null until it is complete; its pointers may be null or belong to an earlier tree.
TMathFunctionHandlers& MathHandlerTable(int f)
{
    if (f < 0 || f >= kMathFunctionCount) throw ERangeError(QStringLiteral("Math function index %1").arg(f));
    return gH[f];
}

void RegisterMathFunctionCommands()
{
    TRootTreeSpider* r = RootTreeSpider;
    KASSERT(r, QStringLiteral("Assertion failure"));
    InitMathFunctions();
    // Stays false until the last handler exists, so that code reached during registration gets
    // null from MathHandlers and not a half-filled entry.
    gRegistered = false;
    for (int n = 1; n <= 4; ++n)
        r->AddSourceButtonCommand(n == 2, QStringLiteral("SHADOW:Select:Func%1").arg(n),
                                  SignalBit(MathFunctionSignals[n - 1]));
    for (int n = 1; n <= 4; ++n) RegisterFunction(n);
    gRoot = r;
    gGeneration = RootTreeGeneration();
    gRegistered = true;
    for (int f = 0; f < 2; ++f) gSpecBefore[f] = gWasNormalize[f] = false;
}

// Searches the upper-case path for F1: to F4: anywhere, because some paths have a prefix such as
// SHADOW: in front. F3:VoltScale gives 2. A path without a function number is a program error and
// asserts.
int FunctionIndexOfHandler(const TAppleHandler* h)
{
    KASSERT(h, QStringLiteral("UNKNOWN Handler"));
    const QString path = UpperAscii(h->Command());
    for (int f = 0; f < kMathFunctionCount; ++f)
        if (path.contains(QStringLiteral("F%1:").arg(f + 1))) return f;
    KASSERT_FAIL(QStringLiteral("UNKNOWN Handler"));
}

// Reads the digit after SOURCE in the path: F2:Source3 gives 3. A path without such a digit from 1
// to 4 counts as operand 1.
int OperandNumberOfHandler(const TAppleHandler* h)
{
    const QString path = UpperAscii(h->Command());
    const qsizetype at = path.indexOf(QLatin1String("SOURCE"));
    if (at >= 0 && at + 6 < path.size()) {
        const QChar d = path.at(at + 6);
        if (d >= QLatin1Char('1') && d <= QLatin1Char('4')) return d.unicode() - u'0';
    }
    return 1;
}

// Has to run whenever category or list changes, before any routine that decides by the operation
// code. The formula category has one fixed code; the others translate the item of their own list.
void StoreOperationCode(int f)
{
    TMathFunctionHandlers& x = HandlersOfFunction(f);
    const int cat = GetFunctionCategory(f);
    const int code = cat == mcFormula ? int(MathOp::tFormulaEditor)
                                      : OperationOfListItem(cat, x.OpList[cat]->GetValueForProgram());
    x.Operation->ChangeValueFromProgram(code);
}

void RefreshFunctionFormulaHandlers(int f)
{
    RefreshFunctionOnStates(f);
    RefreshConstEnable(f);
    FreeTrend(f);
}

// On is locked while SpecOperat is set, or while the category is the formula and its text is
// empty. ApplyFunctionOnChangeOf comes last because it reads that lock to decide whether the
// function counts as on.
void RefreshFunctionOnStates(int f)
{
    TMathFunctionHandlers& x = HandlersOfFunction(f);
    const bool s = x.SpecOperat && x.SpecOperat->GetValueForProgram();
    const bool e = !s && GetFunctionCategory(f) == mcFormula && x.Formula->GetValueForProgram().isEmpty();
    x.On->SetDisabled(s || e);
    x.Source[0]->SetDisabled(s);
    ApplyFunctionOnChangeOf(f);
}

// Turns the On setting into the signal's enablement. A function whose On is locked counts as off
// even when the value is true, unless TDR uses it. F2 with SpecOperat set is such a case: On is
// true and locked, and the signal is enabled all the same. With On false the result is off in any
// case.
void ApplyFunctionOnChangeOf(int f)
{
    TMathFunctionHandlers& x = HandlersOfFunction(f);
    const TMathServices& svc = MathServices();
    bool e = x.On->GetValueForProgram();
    if (e) {
        if (x.On->Disabled()) e = false;
        if ((svc.TdrUsesFunction && svc.TdrUsesFunction(f))
            || (f == 0 && svc.TdrDutDifferentialOrCommon && svc.TdrDutDifferentialOrCommon())
            || (f == 1 && x.SpecOperat && x.SpecOperat->GetValueForProgram()))
            e = true;
    }
    const int s = MathFunctionSignals[f];
    SignalSources().SetEnablity(s, e);
    // The scale states depend on the enablement set just above. Switching a function on also makes
    // it visible again.
    if (!e) RefreshScaleHandlerStates(s);
    else x.Visible->ChangeValueFromProgram(true);
    x.Visible->SetDisabled(!e || x.On->Disabled());
    if (x.Operation->GetValueForProgram() == MathOp::t1oHisticon) HisticonOfFunction(f).StartNewHisticon();
    if (svc.MarkLabelsForRedraw) svc.MarkLabelsForRedraw();
    FreeTrend(f);
}

// Parses the text into the function's expression. An empty text only invalidates the expression,
// and a refused one is cleared together with the formula category. A refused text typed locally
// ends quietly here, while a remote command or a damaged setup gets an exception.
void LoadFunctionFormulaOf(int f)
{
    TMathFunctionHandlers& x = HandlersOfFunction(f);
    const QString text = x.Formula->GetValueForProgram();
    if (text.isEmpty()) {
        // An emptied formula must not go on computing the text it replaced.
        if (TExpression* e = FunctionExpression(f)) e->SetEquationValid(false);
        if (GetFunctionCategory(f) == mcFormula) RefreshFunctionOnStates(f);
        return;
    }
    EnsureFunctionExpression(f, true);
    TExpression* e = FunctionExpression(f);
    try {
        e->LoadFromString(text);
        e->SetEquationValid(true);
    } catch (const EDFEvalLoadError& error) {
        // The cause is read before the program clears the text below, since that change could
        // replace it.
        const bool remote = x.Formula->GetWhoChangedVariableWithoutAssert() == wcvFromGPIBA;
        // No formula the program keeps is that long, so no setup it wrote
        // holds one: in a setup such a line is damage, and the recall fails
        // on it as the remote command does instead of loading without it.
        const bool damagedSetup = SetupLoading && text.size() > kMaxFormulaLength;
        e->SetEquationValid(false);
        x.Formula->ChangeValueFromProgram(QString());
        // A formula category without a formula could not be switched on, so the function goes back
        // to category 0.
        if (GetFunctionCategory(f) == mcFormula) x.Category->ChangeValueFromProgram(0);
        // A remote client learns that its formula was refused, and why.
        if (remote || damagedSetup) throw EKestraError(QStringLiteral("F%1:Formula ").arg(f + 1) + error.Message());
        return;
    }
    // The shown trace came from the old text.
    const int s = MathFunctionSignals[f];
    const tSigStatus st = MainStatusTable().GetSigStatus(s);
    // Only a signal in one of these three states is marked for recalculation; other states stay as
    // they are.
    if (st == ssPainted || st == ssMustRepainting || st == ssNotCalc) MainStatusTable().SetSigStatus(s, ssMustRecalc);
    // A formula given after the category was chosen (remote command, setup
    // line) makes the function switchable again.
    if (GetFunctionCategory(f) == mcFormula) RefreshFunctionOnStates(f);
    if (MathServices().RefreshFormulaDisplay) MathServices().RefreshFormulaDisplay();
}

// Brings all derived states up to date from the values the handlers hold. The formula is loaded
// before the category is applied, so that a refused text has already moved the function to
// category 0 and ApplyCategoryChangeOf works with the final category.
void RefreshMathFunctionHandlers()
{
    for (int f = 0; f < kMathFunctionCount; ++f) {
        if (!MathHandlers(f)) return;
        LoadFunctionFormulaOf(f);
        for (int k = 1; k <= 4; ++k) ApplyOperandChangeOf(f, k);
        ApplyCategoryChangeOf(f);
        // Repeated because the operand pass above ran before the current operation code was
        // stored, and the formula category skips the threshold refresh inside
        // ApplyCategoryChangeOf.
        RefreshThresholdEnable(f, 3);
        RefreshThresholdEnable(f, 4);
        RefreshLowJitterX(f);
        RefreshLowJitterY(f);
    }
}

// Returns functions that have the formula category but no text to category 0, and ends SpecOperat
// on F1 and F2, the two that have it.
void ClearEmptyFormulaFunctions()
{
    if (!MathHandlers(0)) return;
    for (int f = 0; f < kMathFunctionCount; ++f) {
        TMathFunctionHandlers& x = HandlersOfFunction(f);
        if (GetFunctionCategory(f) == mcFormula && x.Formula->GetValueForProgram().isEmpty())
            x.Category->ChangeValueFromProgram(0);
    }
    for (int f = 0; f < 2; ++f) HandlersOfFunction(f).SpecOperat->ChangeValueFromProgram(false);
}

void RefreshTrendMeasLists()
{
    if (!MathHandlers(0)) return;
    const QString list = MathServices().MeasurementListText ? MathServices().MeasurementListText() : QString();
    for (int f = 0; f < kMathFunctionCount; ++f) {
        TMathFunctionHandlers& x = HandlersOfFunction(f);
        TRadioSwApplHandler* misc = x.OpList[mcMisc];
        x.MeasParams->SetItemsDelimitedStrings(list);
        if (list.isEmpty()) {
            if (x.Operation->GetValueForProgram() == MathOp::t1oHisticon) x.On->ChangeValueFromProgram(false);
            if (misc->GetValueForProgram() == kHisticonItem) misc->ChangeValueFromProgram(0);
            misc->SetDisableBtns(uint64_t(1) << kHisticonItem);
        } else {
            misc->SetDisableBtns(0);
            // The entry is looked up by name, because its position may have changed with the new
            // list.
            const int i = x.MeasParams->GetNumberOfString(HisticonMeasName(f));
            if (i >= 0) {
                x.MeasParams->ChangeValueFromProgram(i);
            } else {
                if (misc->GetValueForProgram() == kHisticonItem) misc->ChangeValueFromProgram(0);
                // The kept name is missing, so the first entry stands in. As this change comes
                // from the program, StoreHisticonMeasName keeps the old name, and a later list
                // that contains it selects it again.
                x.MeasParams->ChangeValueFromProgram(0);
            }
        }
    }
}

// Unlocks the category, which SpecOperat may have locked, and applies it as if it had just been
// chosen.
void ApplyFunctionCategory(int f)
{
    if (!MathHandlers(f)) return;
    HandlersOfFunction(f).Category->SetDisabled(false);
    ApplyCategoryChangeOf(f);
}

// For use when the unit of a source signal may have changed without the operand itself changing.
void RefreshAllFunctionArgUnits()
{
    if (!MathHandlers(0)) return;
    for (int f = 0; f < kMathFunctionCount; ++f)
        for (int k = 1; k <= 4; ++k) RefreshOperandUnit(f, k);
}

void ResetMathFunctionStats()
{
    for (int f = 0; f < kMathFunctionCount; ++f) FreeTrend(f);
}
