#pragma once
// The math functions F1..F4: their operation codes, operand counts and
// queries, and the computation of one function by dispatching to the kernels,
// the spectra, the formula evaluator and the services of other features.
// The settings live in the command tree (waveforms/MathSettings.h); the
// recalculation decides when a function is computed (waveforms/Recalculation.h).
#include <QString>
#include <cstdint>

class TSignalObj;

inline constexpr int kMathFunctionCount = 4;
// Signal index of function index 0..3.
inline constexpr int MathFunctionSignals[kMathFunctionCount] = {4, 5, 6, 7};

// Categories as GetFunctionCategory gives them: the item of "Category", except
// that Formula (item 6) is category 7 and item 7 ("Debug") is the debug list 6.
enum TMathCategory : int {
    mcArithm = 0, mcAlgebra = 1, mcTrigonom = 2, mcFFT = 3, mcBitOp = 4, mcMisc = 5, mcDebug = 6, mcFormula = 7
};

// Operation code of item `item` of category c's list; 67 for the formula
// category; 55 for any other pair.
int OperationOfListItem(int category, int item);
// 0..7 two, 8..14 four, 66 three, every other code one.
int OperandCountOfOperation(int code);
// The name used in error messages (some looked up in the message table).
QString GetOperationDisplayName(int code);

// Queries over the settings of function index f (0..3) or signal s (4..7).
int GetMathOperationCode(int f);
int GetOperationCodeOfSignal(int s);
int GetFunctionCategory(int f);
int OperandCountOfFunction(int f);
int OperandCountOfSignal(int s);
bool IsMathFunctionSignal(int s);
// The function is on and is a formula, or s is one of its operands 1..count.
bool FunctionUsesSignal(int f, int s);
// A function that is on uses s.
bool IsSignalUsedByAnyFunction(int s);
// A function is on with category FFT.
bool IsAnyFftFunctionOn();
// "TrendMeas" of the function (TTrend).
int GetTrendParameter(int f);

// Computes function f into its signal object, adapts its scale and repaints
// it; false leaves the function absent (or not calculated when the kernel
// said so).
bool CalcMathFunction(int f);
// After a new waveform or a scale change: stale measurements, scale settings
// applied to the signal, scale handler states, repaint.
void RefreshFunctionAfterChange(int signal);
// The error text last shown for function f (empty when none).
const QString& FunctionErrorText(int f);
// A function (signal 4..7) that could not be computed keeps nothing of an
// earlier result: every point becomes absent, its measurements are due again
// and its traces go from every screen.
void ForgetFunctionWaveform(int signal);
// Signal is a function (4..7) whose waveform is not computed: it could not be
// computed, or its operands are absent.
bool IsFunctionWithoutWaveform(int signal);
// Empty while signal is no function or its waveform is computed; otherwise
// the reason a save or a copy of it is refused: the message of its last
// computation when it had one ("FuncErr1", "FuncErr2"), else "SignalIsAbsent".
QString FunctionWithoutWaveformText(int signal);

// What the math functions need of features that are built elsewhere. Each
// entry may stay null; the comment says what happens then.
struct TMathServices {
    // Paints the signal on the main and zoom screens (nothing).
    void (*PaintSignalEverywhere)(int signal) = nullptr;
    // Signal labels are redrawn at the next refresh pass (nothing).
    void (*MarkLabelsForRedraw)() = nullptr;
    // Frees the trend statistics of function f (nothing).
    void (*FreeTrendStatistics)(int f) = nullptr;
    // TDR normalization uses function f for one of its channels (false).
    bool (*TdrUsesFunction)(int f) = nullptr;
    // The TDR device under test is differential or common (false).
    bool (*TdrDutDifferentialOrCommon)() = nullptr;
    // Low-jitter math of three operands into function f's signal (no waveform).
    bool (*LowJitterCompute)(int op1, int op2, int op3, int f, TSignalObj& result) = nullptr;
    // Resets the low-jitter phase origin to its unset marker (nothing).
    void (*ResetLowJitterPhaseOrigin)() = nullptr;
    // The formula editor for function f; true with the accepted text (false).
    bool (*OpenFormulaEditor)(int f, QString& text) = nullptr;
    // The math page's formula display and TDR process panel (nothing).
    void (*RefreshFormulaDisplay)() = nullptr;
    void (*ShowTdrProcessPanel)(bool shown) = nullptr;
    // The current measurement list text for the Histicon operation (empty).
    QString (*MeasurementListText)() = nullptr;
    // "AcqOnlyEn" of channel 0..3 (false).
    bool (*AcqOnlyEnabled)(int channel) = nullptr;
    // The zoom-defined scales follow a renamed function (nothing).
    void (*UpdateZoomDefinedScales)() = nullptr;
};
void SetMathServices(const TMathServices& services);
const TMathServices& MathServices();

// Installs the hooks the kernels and spectra expose and empties the kept
// per-function state; run by the registration of the math commands.
void InitMathFunctions();
void FinalizeMathFunctions();
