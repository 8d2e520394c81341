#pragma once
// Recalculation of the derived waveforms F1..F4 after every acquisition: which
// functions are outdated, which can be computed now (in dependency order), and
// which keep waiting for one another.
#include <QString>
#include <cstdint>

// Fingerprint of what defines signal s (a change means recompute).
int32_t CalcFunctionFingerprint(int s);
// Fingerprint of signal s painted into zoom 1..4.
int32_t CalcZoomFingerprint(int s, int zoom);
// The nine leading significant digits of x as an integer (0 for |x| < 1e-40).
int32_t NormalizeToInt(double x);

// Operand n (1..4) of function signal s (4..7), snNone beyond its count.
int OperandOfFunction(int n, int s);
bool HasAbsentOperand(int s);
bool OperandsReady(int s);
bool HasNotCalcOperand(int s);
bool FunctionNeedsRecalc(int s);

// s = 4..7: computes, scales and repaints the function.
bool CalcAndDrawFuncOrSpectr(int s);

// Outdates (or switches off) the functions where needed.
void SostaritjIliOtklFuncSpectrGdeNado();
// Recalculates the functions where needed and reports cycles.
void ReCalculateFuncAndSpectrGdeNado();
// Whether the last recalculation left function f marked as failed.
bool FunctionCalcFailed(int f);
// The cycle report last shown (empty when none).
const QString& LastCycleReport();
void ResetRecalculation();

// The acquisition hand-over's part for the derived waveforms: channels in
// newDataChannels (bit c) become outdated, disabled channels absent; then the
// outdating, the adoption of the new data and the recalculation.
void RecalculateAfterAcquisition(uint8_t newDataChannels);
// Between acquisitions (stopped): when a function's definition changed since
// it was last computed or tried, the outdating and the recalculation run, so
// that the change shows without new data.
void RecalculateChangedFunctions();

// What a zoom fingerprint reads of the display's zoom settings.
struct TZoomFactors {
    double VerticalFactor = 1;
    double HorizontalFactor = 1;
    double HorizontalPosition = 0;
    double VerticalPosition = 0;
    int PersistenceItem = 0;
};
using TZoomFactorsQuery = TZoomFactors (*)(int s, int zoom);
void SetZoomFactorsQuery(TZoomFactorsQuery query);
