/*
 * Computes the waveforms of the math functions and answers questions about their operations,
 * operands and missing results. CalcMathFunction reads the operation code from a function's
 * settings, hands it to the formula code or to the branch for one, two, three or four operands,
 * then refreshes the result signal or empties it. The branches pick operands and parameters from
 * the settings and leave the arithmetic to the Do... kernels. Two arrays of texts, one entry per
 * function, keep the last operand error and the reason for a missing waveform. InitMathFunctions
 * and FinalizeMathFunctions clear these and install or remove the FFT queries; the services
 * outlive both.
 */
#include "waveforms/MathFunctions.h"

#include <array>

#include "common/IniFileDot.h"
#include "framework/CommandTree.h"
#include "framework/Hooks.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "framework/LanguageStrings.h"
#include "waveforms/BranchDefect.h"
#include "waveforms/DisplayHooks.h"
#include "waveforms/Formula.h"
#include "waveforms/MathScales.h"
#include "waveforms/SignalPointTest.h"
#include "waveforms/MathSettings.h"
#include "waveforms/Operations.h"
#include "waveforms/Recalculation.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/Spectra.h"

namespace {

// Optional callbacks. The two called in this file, LowJitterCompute and PaintSignalEverywhere, are
// tested for being empty first.
TMathServices gServices;
// The operand error last reported for each function. It outlives the computation, so that
// CalcOneOperandFunction can tell a new error from a repeated one.
QString gErrorTexts[kMathFunctionCount];
// Why the last computation of each function gave no waveform, when it had a
// message of its own for it (empty otherwise, and after a success).
QString gNoWaveformTexts[kMathFunctionCount];

// The services in the list of slots, so that the start-up check sees the empty ones.
#define KESTRA_MATH_SERVICE_VIEW(field) KESTRA_SLOT_VIEW(gView##field, "MathServices." #field, gServices.field);
KESTRA_MATH_SERVICE_VIEW(PaintSignalEverywhere)
KESTRA_MATH_SERVICE_VIEW(MarkLabelsForRedraw)
KESTRA_MATH_SERVICE_VIEW(FreeTrendStatistics)
KESTRA_MATH_SERVICE_VIEW(TdrUsesFunction)
KESTRA_MATH_SERVICE_VIEW(TdrDutDifferentialOrCommon)
KESTRA_MATH_SERVICE_VIEW(LowJitterCompute)
KESTRA_MATH_SERVICE_VIEW(ResetLowJitterPhaseOrigin)
KESTRA_MATH_SERVICE_VIEW(OpenFormulaEditor)
KESTRA_MATH_SERVICE_VIEW(RefreshFormulaDisplay)
KESTRA_MATH_SERVICE_VIEW(ShowTdrProcessPanel)
KESTRA_MATH_SERVICE_VIEW(MeasurementListText)
KESTRA_MATH_SERVICE_VIEW(AcqOnlyEnabled)
KESTRA_MATH_SERVICE_VIEW(UpdateZoomDefinedScales)
#undef KESTRA_MATH_SERVICE_VIEW

void CheckFunction(int f)
{
    // Throws before an index outside the range can reach the per-function arrays.
    if (f < 0 || f >= kMathFunctionCount) throw ERangeError(QStringLiteral("Math function index %1").arg(f));
}

// Turns a signal number into a function index from 0 (snF1 gives 0) and throws for other signals.
// Some callers drop the result and use only this check.
int SignalToFunction(int s)
{
    if (s < snF1 || s > snF4) throw ERangeError(QStringLiteral("Math function signal %1").arg(s));
    return s - snF1;
}

// One name in the operation table. With Lookup set, Text is passed to GetS; without it, Text is
// shown unchanged.
struct TOpName {
    const char* Text;
    bool Lookup;  // a key of the message table
};
// Indexed by operation code, so the position of an entry is its meaning: 0 is "Add", 36 "Sine", 55
// "NOT". Inserting or removing an entry would shift the names of all later codes; unused codes
// need a placeholder.
const TOpName kOpNames[68] = {
    {"Add", true}, {"Subtract", true}, {"Multiply", true}, {"Divide", true}, {"Common", false},
    {"SqrtSum2", false}, {"Correlat", false}, {"Conv", false}, {"Empty 2", false},
    {"AND", false}, {"NAND", false}, {"OR", false}, {"NOR", false}, {"XOR", false}, {"NXOR", false},
    {"Empty 4", false}, {"Absolute", true}, {"Invert", true}, {"Rescale", false}, {"Inversion", false},
    {"Cube", false}, {"Power", false}, {"Square", false}, {"SqRt", false}, {"Ceil", false}, {"Fix", false},
    {"Floor", false}, {"Round", false}, {"Differentiate", true}, {"Integrate", true}, {"Exponent_e", true},
    {"Exponent10", true}, {"Exponent_a", false}, {"Logarithm_e", true}, {"Logarithm10", true},
    {"Logarithm_a", false}, {"Sine", false}, {"Asine", false}, {"Cosine", false}, {"ACosine", false},
    {"Tangent", false}, {"Atangent", false}, {"Cotangent", false}, {"ACotangent", false}, {"SineH", false},
    {"CosineH", false}, {"TangentH", false}, {"CotangentH", false}, {"FFT", false}, {"InverseFFT", true},
    {"FFT Magn", false}, {"FFT Phase", false}, {"FFT Re", false}, {"FFT Im", false}, {"Group Delay", false},
    {"NOT", false}, {"IntLinear", true}, {"IntSinx_x", true}, {"Trend", true}, {"Smoothing", true},
    {"Autocorr", false}, {"", false}, {"Histicon", false}, {"Track", false}, {"Normalize", true},
    // The message table has no entry for code 65, so its name stands as it is.
    {"LowJitter", false}, {"Low Jitter", false}, {"", false},
};

TSignalObj& ResultOf(int f) { return SignalObj(MathFunctionSignals[f]); }

bool CalcTwoOperandFunction(int f, int code)
{
    if (code > MathOp::t2oLastEmpty) KASSERT_FAIL(QStringLiteral("Bad Operation in \"CalcTwoOperandFunction\""));
    TMathFunctionHandlers* x = MathHandlers(f);
    const int s1 = x->Source[0]->GetValueForProgram();
    const int s2 = x->Source[1]->GetValueForProgram();
    if (s1 > kLastYtSignal) return false;
    // A constant can stand in for the second operand. The first signal is then passed as b too,
    // merely to have a valid object there, and the kernel is told by the flag to use the Const
    // setting.
    const bool constant = s2 == snConst;
    if (!constant && s2 > kLastYtSignal) return false;
    TSignalObj& a = SignalObj(s1);
    TSignalObj& b = constant ? a : SignalObj(s2);
    TSignalObj& r = ResultOf(f);
    r.SetTDRTDT_SuppressionVerticalScale(true);
    if (code <= MathOp::t2oRtOfSum2)
        return DoTwoArgArithmOp(&a, &b, &r, x->Const->GetValueForProgram(), constant, code);
    if (code == MathOp::t2oCorrelat || code == MathOp::t2oConv) return DoLabelCopyOnlyOp(&a, &r);
    throw ERangeError(QStringLiteral("Operation %1 of two operands").arg(code));
}

bool CalcThreeOperandFunction(int f, int code)
{
    if (code != MathOp::t3o_LowJitter)
        KASSERT_FAIL(QStringLiteral("пока только одна 3-аргументная операция - LowJitter"));
    TMathFunctionHandlers* x = MathHandlers(f);
    int src[3];
    for (int k = 0; k < 3; ++k) {
        src[k] = x->Source[k]->GetValueForProgram();
        // One source above kLastLiveSignal ends the computation before the result signal is
        // touched. The two- and four-operand branches test against kLastYtSignal instead.
        if (src[k] > kLastLiveSignal) return false;
    }
    TSignalObj& r = ResultOf(f);
    r.SetTDRTDT_SuppressionVerticalScale(true);
    // Without the service there is no result, and CalcMathFunction treats the function as one
    // without a waveform.
    if (!gServices.LowJitterCompute) return false;
    return gServices.LowJitterCompute(src[0], src[1], src[2], f, r);
}

bool CalcFourOperandFunction(int f, int code)
{
    TMathFunctionHandlers* x = MathHandlers(f);
    std::array<TSignalObj*, 4> ops{};
    for (int k = 0; k < 4; ++k) {
        const int s = x->Source[k]->GetValueForProgram();
        // A source beyond the YT signals becomes a null operand instead of ending the computation.
        // Only the first operand is required; DoBitOp receives the other gaps as null pointers.
        ops[size_t(k)] = s <= kLastYtSignal ? &SignalObj(s) : nullptr;
    }
    TSignalObj& r = ResultOf(f);
    r.SetTDRTDT_SuppressionVerticalScale(true);
    if (code < MathOp::t4oAND || code > MathOp::t4oNXOR)
        throw ERangeError(QStringLiteral("Operation %1 of four operands").arg(code));
    if (!ops[0]) return false;
    return DoBitOp(ops, f, code, &r);
}

bool CalcOneOperandFunction(int f, int code)
{
    if (code < MathOp::t1oAbs)
        KASSERT_FAIL(QStringLiteral("One Argunent's onerations only in the \"CalcOneOperandFunction\""));
    TMathFunctionHandlers* x = MathHandlers(f);
    const int s1 = x->Source[0]->GetValueForProgram();
    if (s1 > kLastYtSignal) return false;
    TSignalObj& S = SignalObj(s1);
    TSignalObj& R = ResultOf(f);

    QString error;
    // The inverse FFT needs a complex spectrum and the other one-operand operations refuse one, so
    // each mismatch has its own message. The second message also names the source signal.
    if (S.IsComplexSpectrum() && code != MathOp::t1oIFFT)
        error = FillPercentS(GetS(QStringLiteral("FuncErr1")), {GetOperationDisplayName(code)});
    else if (!S.IsComplexSpectrum() && code == MathOp::t1oIFFT)
        error = FillPercentS(GetS(QStringLiteral("FuncErr2")), {GetOperationDisplayName(code), SignalShortName(s1)});
    // The dialog opens only when the text changes. Recomputing with the same wrong source stays
    // silent, while a good computation stores an empty text, so the same error is reported again
    // afterwards.
    if (error != gErrorTexts[f]) {
        // Stored before the dialog opens, so that a computation running meanwhile would find the
        // text unchanged and not open a second one.
        gErrorTexts[f] = error;
        if (!error.isEmpty()) platform::Dialogs().MessageDlg(error, platform::TMsgDlgType::mtError, platform::mbOK);
    }
    if (!error.isEmpty()) {
        // Unlike the dialog, this is set on every failing run, because CalcMathFunction clears it
        // before each computation.
        gNoWaveformTexts[f] = error;
        return false;
    }

    // The result takes over the source's unit before the kernel runs. Trend and Histicon are left
    // out, so neither the unit nor the suppression flag is set here for them.
    if (code != MathOp::t1oTrend && code != MathOp::t1oHisticon) {
        const QString unit = S.OsnEdinicaYAbs();
        R.SetTDRTDT_SuppressionVerticalScale(true);
        R.Set_Non_TDR_OsnEdinicaY(unit);
    }
    switch (code) {
    case t1oAbs: case t1oInvert: case t1oArg_1: case t1oCube: case t1oSquare: case t1oSqRt:
        // Offset 0 and factor 1 are neutral values for operations that have no such settings.
        return DoOneArgSimpleOp(&S, &R, code, 0, 1);
    case t1oRescale:
        return DoOneArgSimpleOp(&S, &R, code, x->ResOffset->GetValueForProgram(), x->ResMult->GetValueForProgram());
    case t1oPower:
        // The exponent travels in the last argument, the one that carries the factor for
        // t1oRescale.
        return DoOneArgSimpleOp(&S, &R, code, 0, x->PowerExp->GetValueForProgram());
    case t1oCeil: case t1oFix: case t1oFloor: case t1oRound:
        return DoRoundingOp(&S, &R, code, x->RoundTo->GetValueForProgram());
    case t1oDiff: case t1oIntegr:
        return DoDiffItegral(&S, &R, code);
    case t1oExp: case t1oExp10: case t1oExpA: case t1oLn: case t1oLg: case t1oLogA:
        return DoExpLog(&S, &R, code, x->LogBase->GetValueForProgram());
    case t1oFftCompl: case t1oFftMagn: case t1oFftPhase: case t1oFftReal: case t1oFftIm:
        return DoFftOp(S, R, code, f);
    case t1oIFFT:
        return DoInverseFFT(S, R);
    case t1oNOT:
        return DoNotOp(&S, &R, f);
    case t1oLinInterp:
        return InterpolateToLength(&S, &R, x->SignalLen->GetValueForProgram());
    case t1oSinXInterp:
        return InterpolateSinX(&S, &R, x->SignalLen->GetValueForProgram());
    case t1oTrend:
        return DoTrendOp(f);
    case t1oSmooth:
        return DoSmoothOp(&S, &R, f);
    case t1oAutocorrTempHistogram:
        // The developers exist for the live signals only.
        return s1 <= kLastLiveSignal && DevelopSignalOfSource(s1, S, R);
    case t1oADC_BranchDefect:
        return CalcBranchDefectFunction(S, R);
    case t1oHisticon:
        return DoHisticonOp(&S, &R, f);
    case t1oTrack: case t1oAdditionLowJit:
        DoLabelCopyOnlyOp(&S, &R);
        return false;
    case t1oAdditionNorm:
        return DoNormalizeOp(f);
    default:
        // The trigonometric codes are tested as one range, so they must stay consecutive. A code
        // matched nowhere gives no waveform.
        if (code >= t1oSin && code <= t1oCotanH) return DoTrigonometricOp(&S, &R, code, x->YScaleRad->GetValueForProgram());
        return false;
    }
}

// Goes by the category alone; whether the function is on does not matter here, unlike in
// IsAnyFftFunctionOn.
bool FftOperationQuery(int f) { return GetFunctionCategory(f) == mcFFT; }

// Wraps SetFftHintPending(true) as a procedure without arguments, the form in which
// InitMathFunctions registers it.
void FftHintPendingRaise() { SetFftHintPending(true); }

} // namespace

// ---- operation table -------------------------------------------------------------------

int OperationOfListItem(int category, int item)
{
    // Each table holds operation codes in the order of its category's list, so sorting one would
    // change what an item selects. Item 4 of the arithmetic list, for example, gives 24, "Ceil".
    static const int arithm[] = {0, 1, 2, 3, 24, 26, 25, 27, 16, 17, 4, 18};
    static const int algebra[] = {30, 33, 31, 34, 32, 35, 28, 29, 22, 23, 20, 21, 19, 5};
    static const int bitop[] = {9, 10, 11, 12, 13, 14, 55};
    static const int misc[] = {56, 57, 58, 59, 6, 7, 62, 63};
    static const int debug[] = {60, 61, 66};
    // An item outside the table gives 55, "NOT". The length is passed by hand, so it must follow a
    // change of the table.
    auto pick = [item](const int* table, int n) { return item >= 0 && item < n ? table[item] : 55; };
    switch (category) {
    case mcArithm: return pick(arithm, 12);
    case mcAlgebra: return pick(algebra, 14);
    // These two categories need no table because their codes are consecutive: trigonometric item 2
    // gives 38, "Cosine", and FFT item 1 gives 49, "InverseFFT".
    case mcTrigonom: return item >= 0 && item < 12 ? 36 + item : 55;
    case mcFFT: return item >= 0 && item < 7 ? 48 + item : 55;
    case mcBitOp: return pick(bitop, 7);
    case mcMisc: return pick(misc, 8);
    case mcDebug: return pick(debug, 3);
    case mcFormula: return MathOp::tFormulaEditor;
    default: return 55;
    }
}

// Decides which branch of CalcMathFunction runs and how many sources FunctionUsesSignal looks at.
// Codes outside the listed ranges count as one operand, so 55, "NOT", does not go with the other
// bit operations.
int OperandCountOfOperation(int code)
{
    if (code >= 0 && code <= 7) return 2;
    if (code >= 8 && code <= 14) return 4;
    if (code == MathOp::t3o_LowJitter) return 3;
    return 1;
}

QString GetOperationDisplayName(int code)
{
    // An unknown code gives a null string instead of an error.
    if (code < 0 || code >= 68) return QString();
    const TOpName& n = kOpNames[code];
    const QString text = QString::fromLatin1(n.Text);
    return n.Lookup ? GetS(text) : text;
}

// ---- queries --------------------------------------------------------------------------------

int GetMathOperationCode(int f)
{
    CheckFunction(f);
    const TMathFunctionHandlers* x = MathHandlers(f);
    // A function without handlers reports 0, the code of "Add".
    return x ? x->Operation->GetValueForProgram() : 0;
}

int GetOperationCodeOfSignal(int s) { return GetMathOperationCode(SignalToFunction(s)); }

int GetFunctionCategory(int f)
{
    CheckFunction(f);
    const TMathFunctionHandlers* x = MathHandlers(f);
    if (!x) return mcArithm;
    const int item = x->Category->GetValueForProgram();
    // Item 7 offers the debug list (with the low-jitter operation) after Formula.
    if (item == 6) return mcFormula;
    // Items other than 6 and 7 are returned unchanged, so their list positions must equal the
    // category constants.
    return item == 7 ? int(mcDebug) : item;
}

int OperandCountOfFunction(int f) { return OperandCountOfOperation(GetMathOperationCode(f)); }

int OperandCountOfSignal(int s) { return OperandCountOfFunction(SignalToFunction(s)); }

bool IsMathFunctionSignal(int s) { return s >= snF1 && s <= snF4; }

// For a function that is on with a formula, the answer is true for every signal. Otherwise only
// the operands the operation takes are compared: with "Multiply" the sources 1 and 2 count, while
// a third source set to the same signal does not.
bool FunctionUsesSignal(int f, int s)
{
    CheckFunction(f);
    const TMathFunctionHandlers* x = MathHandlers(f);
    if (!x) return false;
    if (x->On->GetValueForProgram() && GetFunctionCategory(f) == mcFormula) return true;
    const int count = OperandCountOfFunction(f);
    for (int k = 1; k <= count && k <= 4; ++k)
        if (GetOperandSource(f, k) == s) return true;
    return false;
}

bool IsSignalUsedByAnyFunction(int s)
{
    // Only a function that is on needs its operands acquired: the operands
    // of one that is off hold no channel.
    for (int f = 0; f < kMathFunctionCount; ++f) {
        const TMathFunctionHandlers* x = MathHandlers(f);
        if (x && x->On->GetValueForProgram() && FunctionUsesSignal(f, s)) return true;
    }
    return false;
}

bool IsAnyFftFunctionOn()
{
    for (int f = 0; f < kMathFunctionCount; ++f) {
        const TMathFunctionHandlers* x = MathHandlers(f);
        if (x && x->On->GetValueForProgram() && GetFunctionCategory(f) == mcFFT) return true;
    }
    return false;
}

int GetTrendParameter(int f)
{
    CheckFunction(f);
    const TMathFunctionHandlers* x = MathHandlers(f);
    // Without handlers the function's own index serves as the default.
    return x ? x->TrendMeas->GetValueForProgram() : f;
}

const QString& FunctionErrorText(int f)
{
    CheckFunction(f);
    // A reference to the stored text, which a later computation may change; copy it to keep it.
    return gErrorTexts[f];
}

// ---- computation --------------------------------------------------------------------------

bool CalcMathFunction(int f)
{
    CheckFunction(f);
    TMathFunctionHandlers* x = MathHandlers(f);
    if (!x) return false;
    const int code = GetMathOperationCode(f);
    const int s = MathFunctionSignals[f];
    // Cleared before the computation, since the one-operand branch may write a new reason during
    // it.
    gNoWaveformTexts[f].clear();
    bool result;
    if (code == MathOp::tFormulaEditor) {
        const TExpression* e = FunctionExpression(f);
        if (e && e->EquationValid()) {
            result = CalcFormulaFunction(f);
        } else {
            // A missing or invalid expression also empties the formula setting, as a program
            // change.
            x->Formula->ChangeValueFromProgram(QString());
            result = false;
        }
    } else {
        switch (OperandCountOfOperation(code)) {
        case 2: result = CalcTwoOperandFunction(f, code); break;
        case 4: result = CalcFourOperandFunction(f, code); break;
        case 3: result = CalcThreeOperandFunction(f, code); break;
        default: result = CalcOneOperandFunction(f, code); break;
        }
    }
    // Runs after success and failure alike, and before the result is refreshed and painted.
    AutoRangeFunctionScale(f);
    if (result) {
        RefreshFunctionAfterChange(s);
    } else {
        // ssNotCalc is kept, as it says something other than a computation that gave nothing. The
        // waveform is dropped in both cases.
        if (MainStatusTable().GetSigStatus(s) != ssNotCalc) MainStatusTable().SetSigStatus(s, ssIsAbsent);
        ForgetFunctionWaveform(s);
    }
    return result;
}

void ForgetFunctionWaveform(int signal)
{
    // Called only for its range check, so that the points of a signal that is no math function are
    // never cleared.
    SignalToFunction(signal);
    TSignalObj& o = SignalObj(signal);
    o.ClearAllPoints();
    o.SostaritjOldMeasurementsAndEye();
    DestroyAllLayersOfSignalHook(signal);
}

// False for signals that are not math functions, whatever their status.
bool IsFunctionWithoutWaveform(int signal)
{
    return IsMathFunctionSignal(signal) && !IsStatusReady(MainStatusTable().GetSigStatus(signal));
}

QString FunctionWithoutWaveformText(int signal)
{
    if (!IsFunctionWithoutWaveform(signal)) return QString();
    // The index is valid here because the test above has already ruled out other signals. An empty
    // own text falls back to the general message.
    const QString& own = gNoWaveformTexts[signal - snF1];
    return own.isEmpty() ? GetS(QStringLiteral("SignalIsAbsent")) : own;
}

void RefreshFunctionAfterChange(int signal)
{
    SignalToFunction(signal);
    TSignalObj& o = SignalObj(signal);
    o.SostaritjOldMeasurementsAndEye();
    // The scale settings are applied before painting, so that the signal is drawn with them.
    ApplyFunctionScaleSettings(signal);
    RefreshComplexScaleEnable(signal);
    if (gServices.PaintSignalEverywhere) gServices.PaintSignalEverywhere(signal);
    // Painting the whole signal classifies each of its points against the mask.
    TestWholeSignalPoints(signal);
}

// ---- services and lifecycle ------------------------------------------------------------------

void SetMathServices(const TMathServices& services) { gServices = services; }
const TMathServices& MathServices() { return gServices; }

// Can run again for a new command tree: it installs the queries, then drops texts, expressions,
// scales and recalculation state of the earlier one.
void InitMathFunctions()
{
    SetAnyFftFunctionOnQuery(&IsAnyFftFunctionOn);
    SetFftHintPendingProc(&FftHintPendingRaise);
    SetFftOperationQuery(&FftOperationQuery);
    for (QString& t : gErrorTexts) t.clear();
    for (QString& t : gNoWaveformTexts) t.clear();
    // Expressions of an earlier command tree belong to formulas that are gone.
    for (int f = 0; f < kMathFunctionCount; ++f) EnsureFunctionExpression(f, false);
    StartNewHisticonsAll();
    ResetMathScales();
    ResetRecalculation();
}

void FinalizeMathFunctions()
{
    // Takes back the three functions registered by InitMathFunctions, before the state behind them
    // is reset.
    SetAnyFftFunctionOnQuery(nullptr);
    SetFftHintPendingProc(nullptr);
    SetFftOperationQuery(nullptr);
    for (QString& t : gErrorTexts) t.clear();
    for (QString& t : gNoWaveformTexts) t.clear();
    FinalizeMathKernels();
    ResetMathScales();
    ResetRecalculation();
}
