#pragma once
// Operation kernels of the math functions F1..F4. Each kernel computes one
// waveform into a result signal object from its operand waveforms and the
// function's parameters and tells whether it produced a waveform. The math
// functions dispatch to them, the formula evaluator runs the point-wise ones on
// its temporary waveforms, and TDR normalization uses arithmetic,
// differentiation and the inverse transform.
//
// Shared conventions: the first step of a kernel is a label copy from operand
// 1 (point count, X axis, units, vertical scale); an absent operand point gives
// an absent result point; a domain error or a floating-point fault in a point
// gives the absent value. The vertical scale a kernel sets is a proposal that
// the function's auto-range may follow.
//
// This header does not include the signal objects, so it can stand next to the
// shared handler enumerations.
#include <QString>
#include <array>
#include <cstdint>

class TSignalObj;
class TExpression;

// The operation codes (the ordinals of TOperations) under their own names, so
// that modules that also see the signal objects' enumerations can use them.
namespace MathOp {
enum : int {
    t2oAdd, t2oSubtr, t2oMult, t2oDiv, t2oCommon, t2oRtOfSum2, t2oCorrelat, t2oConv, t2oLastEmpty,
    t4oAND, t4oNAND, t4oOR, t4oNOR, t4oXOR, t4oNXOR, t4oLastEmpty,
    t1oAbs, t1oInvert, t1oRescale, t1oArg_1, t1oCube, t1oPower, t1oSquare, t1oSqRt, t1oCeil, t1oFix, t1oFloor,
    t1oRound, t1oDiff, t1oIntegr, t1oExp, t1oExp10, t1oExpA, t1oLn, t1oLg, t1oLogA, t1oSin, t1oASin, t1oCos,
    t1oACos, t1oTan, t1oATan, t1oCotan, t1oACotan, t1oSinH, t1oCosH, t1oTanH, t1oCotanH, t1oFftCompl, t1oIFFT,
    t1oFftMagn, t1oFftPhase, t1oFftReal, t1oFftIm, t1oGroopDelay, t1oNOT, t1oLinInterp, t1oSinXInterp, t1oTrend,
    t1oSmooth, t1oAutocorrTempHistogram, t1oADC_BranchDefect, t1oHisticon, t1oTrack, t1oAdditionNorm,
    t1oAdditionLowJit, t3o_LowJitter, tFormulaEditor
};
} // namespace MathOp

// Half width of the sin(x)/x interpolation in operand points.
inline constexpr int SincHalfWidth = 30;

// ---- supporting routines ---------------------------------------------------------------
struct TComplexValue {
    double Re;
    double Im;
};
TComplexValue ComplexMul(TComplexValue a, TComplexValue b);
TComplexValue ComplexMulReal(TComplexValue a, double b);
// The quotient; a divisor of magnitude zero is moved away from zero as in
// ClampAwayFromZero, so the result stays finite for finite operands.
TComplexValue ComplexDiv(TComplexValue a, TComplexValue b);
// x, or +-1e-50 (by the sign of x, +1e-50 for 0) when |x| <= 1e-50.
double ClampAwayFromZero(double x);

// Source index 0..16 of operand k (1..4) of function 0..3: "F<n>:Source<k>".
// Without that setting the defaults Ch1, Ch2, "Don't Care", "Don't Care".
// k outside 1..4 fails an assertion.
int GetOperandSource(int functionIndex, int k);

// ---- kernels -----------------------------------------------------------------------------
// Add, subtract, multiply, divide, mean, root of the sum of squares (0..5) of A
// with B, or with the number c when bIsConstant (B may then be null). Waveforms
// of different lengths pair by index with the integer stride of the longer one;
// the result keeps A's X axis. R may be A (the operation then runs in place).
bool DoTwoArgArithmOp(TSignalObj* A, TSignalObj* B, TSignalObj* R, double c, bool bIsConstant, int op);
// Bit operations 9..14 over the present operands (null: not used), with the
// thresholds and inversion bits of function f ("Thresh<k>", "SorceInvert").
bool DoBitOp(const std::array<TSignalObj*, 4>& operands, int functionIndex, int op, TSignalObj* R);
// The same with the parameters given: thresholds of operands 1..4 and the
// inversion bits (bit k-1 inverts operand k).
bool DoBitOpWith(const std::array<TSignalObj*, 4>& operands, const std::array<double, 4>& thresholds,
                 uint32_t invertBits, int op, TSignalObj* R);
// 16..23: absolute value, negation, f*x + o, 1/x, cube, power f, square, root.
bool DoOneArgSimpleOp(TSignalObj* S, TSignalObj* R, int op, double offset, double factor);
// 24..27: ceiling, truncation, floor, rounding (halves to even) to multiples of step.
bool DoRoundingOp(TSignalObj* S, TSignalObj* R, int op, double step);
// 28 differentiate, 29 integrate over the sample interval in auxiliary X units.
bool DoDiffItegral(TSignalObj* S, TSignalObj* R, int op);
// 30..35: e^x, 10^x, a^x, ln, lg, logarithm to the base a.
bool DoExpLog(TSignalObj* S, TSignalObj* R, int op, double base);
// 36..47 of y*x.
bool DoTrigonometricOp(TSignalObj* S, TSignalObj* R, int op, double y);
// 55: 1 below "Thresh1" of function f, else 0.
bool DoNotOp(TSignalObj* S, TSignalObj* R, int functionIndex);
bool DoNotOpWith(TSignalObj* S, TSignalObj* R, double threshold);
// 56: L points over S's ten screen divisions by linear interpolation; False
// when S has an absent point.
bool InterpolateToLength(TSignalObj* S, TSignalObj* R, int L);
// 57: the same by sin(x)/x interpolation over the operand points within
// halfWidth of each result point, tapered over the fraction taper of the half
// width when taper > 0.001. wideSpan starts five divisions left of the screen
// and spans 20 divisions.
bool InterpolateSinX(TSignalObj* S, TSignalObj* R, int L, double taper = 0, int halfWidth = SincHalfWidth,
                     bool wideSpan = false);
// 58: the trend waveform of function f (built by the measurements).
bool DoTrendOp(int functionIndex);
// 59: moving average of 2*"SmoothLen" + 3 points.
bool DoSmoothOp(TSignalObj* S, TSignalObj* R, int functionIndex);
// Moving average of window points (below 256); an operand with an absent point
// gives an all-absent result. Always True.
bool SmoothSignal(TSignalObj* S, TSignalObj* R, int window);
// 62: adds the latest result of the function's chosen measurement to its histicon.
bool DoHisticonOp(TSignalObj* S, TSignalObj* R, int functionIndex);
// 64: the TDR normalized signal for F1 and F2; False for F3 and F4.
bool DoNormalizeOp(int functionIndex);
// 6, 7, 63 and 65: label copy only, no waveform.
bool DoLabelCopyOnlyOp(TSignalObj* S, TSignalObj* R);
// 67: the function's formula over the waveforms into its signal object. False
// when the expression is missing or not valid, or its evaluation failed.
bool CalcFormulaFunction(int functionIndex);

// ---- histicon: trend histogram of a measurement result ----------------------------------
class THisticonFunction {
public:
    THisticonFunction() { StartNewHisticon(); }
    void StartNewHisticon();
    // Shows nothing until the 32nd value; then the scale is fixed from the mean
    // and deviation of the first 32 values (SigmaByDiv deviations per division)
    // and every value is counted into its bin.
    void AddPointToFunction(TSignalObj* Desto, const QString& Razm, double SigmaByDiv, double NextMeas);

    int64_t NOfPoints() const { return FNOfPoints; }
    bool XScaleDefined() const { return FXScaleDefined; }
    double Step() const { return FStep; }
    double MiddleValue() const { return FMiddleValue; }
    int64_t MaxOfHisticonValue() const { return FMaxOfHisticonValue; }
    const QString& Dimens() const { return Fdimens; }

private:
    void DefineScale(TSignalObj* Desto);
    void CountValue(TSignalObj* Desto, double v);

    double FDepth[32] = {};
    QString Fdimens;
    int64_t FNOfPoints = 0;
    bool FXScaleDefined = false;
    double FStep = 0;
    double FMiddleValue = 0;
    int FMidIndex = 499;
    int64_t FMaxOfHisticonValue = 1;
    double FMinPorog = 0;
    double FMaxPorog = 0;
};

THisticonFunction& HisticonOfFunction(int functionIndex);
void StartNewHisticonsAll();
// The measurement (name with source) the Histicon operation of a function follows.
const QString& HisticonMeasName(int functionIndex);
void SetHisticonMeasName(int functionIndex, const QString& name);

// ---- per-function formula expressions ----------------------------------------------------
// Creates the function's expression when missing (create), or frees it.
void EnsureFunctionExpression(int functionIndex, bool create);
// The function's expression, or null.
TExpression* FunctionExpression(int functionIndex);
// Frees the four expressions and the kept names; restarts the histicons.
void FinalizeMathKernels();

// ---- FFT hint ------------------------------------------------------------------------------
// Set by the FFT operation when a waveform with absent points gave no spectrum;
// cleared by the acquisition hand-over before the recalculation.
bool FftHintPending();
void SetFftHintPending(bool value);
// After each acquisition: shows the "FFTMessage" hint while an FFT function is
// on, the hint is pending and the run control is not Run; removes it otherwise.
void ShowOrHideFFTHint();
// Key of the hint on the hint stack, 0 when none is shown.
int FftHintKey();

// ---- services of other features ---------------------------------------------------------------
// Installed by the features that own them; without them the kernels behave as
// the comment says.
// A math function is on with category FFT (false without it).
using TAnyFftFunctionOnQuery = bool (*)();
void SetAnyFftFunctionOnQuery(TAnyFftFunctionOnQuery query);
// The TDR differential mode is active (false without it).
using TTdrDifferentialModeQuery = bool (*)();
void SetTdrDifferentialModeQuery(TTdrDifferentialModeQuery query);
// The first enabled channel 0..3 (without it: the first channel enabled in the
// source registry, else Ch1).
using TFirstEnabledChannelQuery = int (*)();
void SetFirstEnabledChannelQuery(TFirstEnabledChannelQuery query);
// Builds the trend waveform of function f from its operand 1 into the
// function's signal (no waveform without it).
using TTrendBuilder = bool (*)(int functionIndex);
void SetTrendBuilder(TTrendBuilder builder);
// Finds the measurement whose name with source is name: its unit and latest
// result (not found without it).
using THisticonMeasurementLookup = bool (*)(const QString& name, QString& unit, double& latest);
void SetHisticonMeasurementLookup(THisticonMeasurementLookup lookup);
// The TDR normalized signal of function f (no waveform without it).
using TTdrNormalizer = bool (*)(int functionIndex);
void SetTdrNormalizer(TTdrNormalizer normalizer);
