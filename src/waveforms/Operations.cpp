/*
 * Computes oscilloscope math functions point by point: arithmetic, threshold logic, calculus,
 * interpolation, smoothing, formulas and a running histogram of a measurement. A typical kernel
 * reads the operand's scale and unit, opens a reader on it, lets BeginResult prepare the result,
 * writes the samples and then sets units per division, middle value and unit. That order matters
 * because the result may be the operand itself. Absent samples are marked with kAbsentPoint.
 * Expressions, histograms, measurement names and hooks into other modules are kept here as shared
 * state, the first three indexed by function 0..3.
 */
#include "waveforms/Operations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "waveforms/AcquisitionState.h"
#include "common/EngNumber.h"
#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "common/Statistics.h"
#include "framework/Hints.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "platform/VectorUnit.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
#include "waveforms/Formula.h"
#include "waveforms/MathSettings.h"
#include "waveforms/OperationsInternal.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/Smoothing.h"
#include "framework/TreeLookup.h"

using namespace mathkernel;

namespace {

// Natural logarithm of ten, with which DoExpLog turns natural exponentials and logarithms into
// decimal ones.
constexpr double kLn10 = 2.302585092994045684;

// Hooks into other modules, null until their setters at the end of the file are called. Each is
// tested before use, so a kernel run without one takes a fallback or reports false.
TAnyFftFunctionOnQuery gAnyFftOn = nullptr;
TTdrDifferentialModeQuery gTdrDifferential = nullptr;
TFirstEnabledChannelQuery gFirstEnabledChannel = nullptr;
TTrendBuilder gTrendBuilder = nullptr;
THisticonMeasurementLookup gHisticonLookup = nullptr;
TTdrNormalizer gTdrNormalizer = nullptr;

// The wish to show the FFT hint and the key of the hint on display are kept apart: the wish may
// stand while no hint is up. A key of 0 means that none is shown.
bool gFftHintPending = false;
int gFftHintKey = 0;

// Histogram state per function; it has to outlive a single calculation because each call of
// DoHisticonOp adds one value.
THisticonFunction gHisticons[4];
QString gHisticonNames[4];
// Owned here. A null entry means that the function has no expression object, and
// CalcFormulaFunction then returns false.
std::unique_ptr<TExpression> gExpressions[4];

// Guards the four-entry arrays above: an index outside 0..3 throws instead of reaching past their
// end.
void CheckFunctionIndex(int f)
{
    if (f < 0 || f > 3) throw ERangeError(QStringLiteral("Math function index %1").arg(f));
}

// The index counts from zero and the path from one, so f = 0 with "SmoothLen" gives
// "F1:SmoothLen".
QString FunctionPath(int f, const char* suffix)
{
    return QStringLiteral("F%1:").arg(f + 1) + QLatin1String(suffix);
}

// The fallback serves when the lookup finds no such handler in the tree, so the kernels can also
// run without registered settings.
double FunctionDouble(int f, const QString& suffix, double fallback)
{
    const auto* h = FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("F%1:").arg(f + 1) + suffix);
    return h ? h->GetValueForProgram() : fallback;
}

// A proposed vertical scale that is not a finite positive-or-negative number
// keeps the old one.
double ScaleOr(double proposed, double old) { return std::isfinite(proposed) && proposed != 0 ? proposed : old; }

bool IsPresent(double v) { return !IsAbsentPoint(v); }

} // namespace

// ============================================================================
// Supporting routines
// ============================================================================

TComplexValue ComplexMul(TComplexValue a, TComplexValue b)
{
    // The imaginary parts multiply to a negative real term: (1, 2) times (3, 4) is (3 - 8, 4 + 6)
    // = (-5, 10).
    return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}

TComplexValue ComplexMulReal(TComplexValue a, double b) { return {a.Re * b, a.Im * b}; }

// Multiplies by the conjugate of b and divides by its squared magnitude. For b = 0 the clamped
// denominator is 1e-50 while both numerators are 0, so a finite dividend gives 0 and not infinity
// or NaN.
TComplexValue ComplexDiv(TComplexValue a, TComplexValue b)
{
    const double d = ClampAwayFromZero(b.Re * b.Re + b.Im * b.Im);
    return {(a.Re * b.Re + a.Im * b.Im) / d, (a.Im * b.Re - a.Re * b.Im) / d};
}

// Keeps the sign of a tiny value, so a quotient keeps its direction; zero of either sign becomes
// +1e-50. NaN fails the comparison and passes through unchanged.
double ClampAwayFromZero(double x)
{
    if (std::fabs(x) <= 1e-50) return x < 0 ? -1e-50 : 1e-50;
    return x;
}

// Finds the source of operand k, counted 1..4, in three steps: the registered handler of the
// function, then a lookup by path, then the fixed defaults. The settings therefore need not be
// registered before a kernel asks.
int GetOperandSource(int functionIndex, int k)
{
    if (k < 1 || k > 4) KASSERT_FAIL(QStringLiteral("неправильный номер аргумента"));
    CheckFunctionIndex(functionIndex);
    if (const TMathFunctionHandlers* x = MathHandlers(functionIndex); x && x->Source[k - 1])
        return x->Source[k - 1]->GetValueForProgram();
    const auto* h = FindHandlerAt<TSourceApplHandler>(QStringLiteral("F%1:Source%2").arg(functionIndex + 1).arg(k));
    if (h) return h->GetValueForProgram();
    // With no handler at all the first two operands are channels 1 and 2 and the other two are
    // unused.
    static const int defaults[4] = {Ch1, snCh2, snNone, snNone};
    return defaults[k - 1];
}

// ============================================================================
// Two-operand arithmetic
// ============================================================================

namespace {

// The largest finite double: |v| <= it is std::isfinite(v).
constexpr double kLargest = std::numeric_limits<double>::max();

// r[i] = f(a[i], b[i]) over whole spans, absent where an operand is absent
// or the result is not finite: one loop per operation, which vectorises.
// (Each operation rounds once, the same in a wider register.)
template <class F>
[[gnu::always_inline]] inline void ArithmSpanLoop(const double* a, const double* b, double* r, int n, F f)
{
    for (int i = 0; i < n; ++i) {
        const double x = a[i], y = b[i];
        // Computed even where an operand is absent; the mask below throws that value away. NaN and
        // infinity both fail the comparison with kLargest.
        const double v = f(x, y);
        // Whole conditions, no branches: the loop vectorises.
        const bool keep = (x != kAbsentPoint) & (y != kAbsentPoint) & (std::fabs(v) <= kLargest);
        r[i] = keep ? v : kAbsentPoint;
    }
}

// The loop's forms: two, four and eight points a step.
template <class F>
void ArithmSpanPlain(const double* a, const double* b, double* r, int n, F f)
{
    ArithmSpanLoop(a, b, r, n, f);
}

#if defined(KESTRA_X86_SIMD)
// The loop is forced inline so that its body is compiled inside each wrapper, under the target
// attribute of that wrapper.
template <class F>
KESTRA_TARGET_AVX2 void ArithmSpanAvx2(const double* a, const double* b, double* r, int n, F f)
{
    ArithmSpanLoop(a, b, r, n, f);
}

template <class F>
KESTRA_TARGET_AVX512 void ArithmSpanAvx512(const double* a, const double* b, double* r, int n, F f)
{
    ArithmSpanLoop(a, b, r, n, f);
}
#endif

template <class F>
void ArithmSpan(const double* a, const double* b, double* r, int n, F f)
{
    // The table is built at compile time, one for each lambda type, and Form() hands back the
    // variant to call.
    static constexpr platform::TVectorForms<void (*)(const double*, const double*, double*, int, F)> kForms =
        KESTRA_VECTOR_FORMS(ArithmSpanPlain<F>, ArithmSpanAvx2<F>, ArithmSpanAvx512<F>);
    kForms.Form()(a, b, r, n, f);
}

// The real two-operand operations over spans; false for an operation it does not know.
bool ArithmRealSpan(int op, const double* a, const double* b, double* r, int n)
{
    // These formulas have to stay equal to those of ArithmReal. The caller falls back on that one
    // when it gets no spans, and the result must not depend on how a record is stored.
    switch (op) {
    case MathOp::t2oAdd: ArithmSpan(a, b, r, n, [](double x, double y) { return x + y; }); return true;
    case MathOp::t2oSubtr: ArithmSpan(a, b, r, n, [](double x, double y) { return x - y; }); return true;
    case MathOp::t2oMult: ArithmSpan(a, b, r, n, [](double x, double y) { return x * y; }); return true;
    case MathOp::t2oDiv:
        ArithmSpan(a, b, r, n, [](double x, double y) { return x / ClampAwayFromZero(y); });
        return true;
    case MathOp::t2oCommon: ArithmSpan(a, b, r, n, [](double x, double y) { return (x + y) / 2; }); return true;
    case MathOp::t2oRtOfSum2:
        ArithmSpan(a, b, r, n, [](double x, double y) { return std::sqrt(x * x + y * y); });
        return true;
    default: return false;
    }
}

// r[i] = f(a[i]) over a whole span, absent where a[i] is absent or the
// result is not finite.
template <class F>
[[gnu::always_inline]] inline void ArithmConstSpanLoop(const double* a, double* r, int n, F f)
{
    for (int i = 0; i < n; ++i) {
        const double x = a[i];
        const double v = f(x);
        const bool keep = (x != kAbsentPoint) & (std::fabs(v) <= kLargest);
        r[i] = keep ? v : kAbsentPoint;
    }
}

template <class F>
void ArithmConstSpanPlain(const double* a, double* r, int n, F f)
{
    ArithmConstSpanLoop(a, r, n, f);
}

#if defined(KESTRA_X86_SIMD)
template <class F>
KESTRA_TARGET_AVX2 void ArithmConstSpanAvx2(const double* a, double* r, int n, F f)
{
    ArithmConstSpanLoop(a, r, n, f);
}

template <class F>
KESTRA_TARGET_AVX512 void ArithmConstSpanAvx512(const double* a, double* r, int n, F f)
{
    ArithmConstSpanLoop(a, r, n, f);
}
#endif

template <class F>
void ArithmConstSpan(const double* a, double* r, int n, F f)
{
    static constexpr platform::TVectorForms<void (*)(const double*, double*, int, F)> kForms =
        KESTRA_VECTOR_FORMS(ArithmConstSpanPlain<F>, ArithmConstSpanAvx2<F>, ArithmConstSpanAvx512<F>);
    kForms.Form()(a, r, n, f);
}

// The operations with a constant c over spans, as the point loop computes them.
void ArithmConstRealSpan(int op, const double* a, double c, double* r, int n)
{
    // The caller has already moved a divisor near zero away from it, so the division needs no
    // clamp here. Any operation not listed is taken as the root of the sum of squares.
    switch (op) {
    case MathOp::t2oAdd: ArithmConstSpan(a, r, n, [c](double x) { return c + x; }); break;
    case MathOp::t2oSubtr: ArithmConstSpan(a, r, n, [c](double x) { return x - c; }); break;
    case MathOp::t2oMult: ArithmConstSpan(a, r, n, [c](double x) { return c * x; }); break;
    case MathOp::t2oDiv: ArithmConstSpan(a, r, n, [c](double x) { return x / c; }); break;
    case MathOp::t2oCommon: ArithmConstSpan(a, r, n, [c](double x) { return (x + c) / 2; }); break;
    default: ArithmConstSpan(a, r, n, [c](double x) { return std::sqrt(x * x + c * c); }); break;
    }
}

// Expects present operands and an operation already checked by the caller; the default branch is
// the root of the sum of squares.
double ArithmReal(int op, double a, double b)
{
    switch (op) {
    case MathOp::t2oAdd: return a + b;
    case MathOp::t2oSubtr: return a - b;
    case MathOp::t2oMult: return a * b;
    case MathOp::t2oDiv: return a / ClampAwayFromZero(b);
    case MathOp::t2oCommon: return (a + b) / 2;
    default: return std::sqrt(a * a + b * b);
    }
}

// Units per division of the quotient: the dividend's screen span over the
// divisor's value nearest to zero on the grid, one line further out.
double DivideScale(double vA, double mA, double vB, double mB)
{
    // The largest magnitude of the dividend at the screen edges, four divisions above and below
    // its middle.
    const double w = std::max(std::fabs(mA + 4 * vA), std::fabs(mA - 4 * vA));
    int best = 4;
    double bestAbs = std::fabs(4 * vB + mB);
    // Looks for the grid line, 4 down to -4, where the divisor is nearest to zero. The strict
    // comparison keeps the upper line on a tie.
    for (int k = 3; k >= -4; --k) {
        const double a = std::fabs(k * vB + mB);
        if (a < bestAbs) {
            bestAbs = a;
            best = k;
        }
    }
    const int g = best == 4 ? best - 1 : best + 1;
    return w / std::fabs(mB + g * vB);
}

} // namespace

// Combines A with B, or with the constant c when bIsConstant is set; B may be null only in that
// case. Real records go through whole spans if these can be had, and through a point loop
// otherwise. The scale, middle and unit of the result are then derived from those of the operands.
bool DoTwoArgArithmOp(TSignalObj* A, TSignalObj* B, TSignalObj* R, double c, bool bIsConstant, int op)
{
    if (op < MathOp::t2oAdd || op > MathOp::t2oRtOfSum2) KASSERT_FAIL(QStringLiteral("Bad op in \"DoTwoArgArithmOp\""));
    KASSERT(A && R && (bIsConstant || B), QStringLiteral("DoTwoArgArithmOp: missing operand"));
    const bool complex = A->IsComplexSpectrum() || (!bIsConstant && B->IsComplexSpectrum());

    // Everything read of the operands before the label copy, which may
    // overwrite one of them when it is the result.
    const int nA = PointCount(A);
    const double vA = A->VoltNaDelenieAbs(), mA = A->Middle_Y_Value();
    const QString uA = A->OsnEdinicaYAbs();
    const QString auxA = A->Dimens_X_Auxiliary();

    if (bIsConstant) {
        // The reader is opened before BeginResult changes R, since R may be A.
        const TPointReader in(A);
        BeginResult(R, A);
        // Same limit as ClampAwayFromZero, applied once here because the span and point loops
        // below divide by c directly.
        if (op == MathOp::t2oDiv && std::fabs(c) < 1e-50) c = c < 0 ? -1e-50 : 1e-50;
        TPointWriter out(R);
        const bool aComplex = A->IsComplexSpectrum();
        // A real record stored as it is read: one span.
        const double* spanA = complex ? nullptr : in.Span(nA);
        // If either span is refused, spanR stays null and the point loop does the work instead.
        double* spanR = spanA ? out.Span(nA) : nullptr;
        if (spanR) ArithmConstRealSpan(op, spanA, c, spanR, nA);
        for (int i = 0; i < nA && !spanR; ++i) {
            const double a = in.Re(i);
            double r = kAbsentPoint;
            if (IsPresent(a)) {
                switch (op) {
                case MathOp::t2oAdd: r = c + a; break;
                case MathOp::t2oSubtr: r = a - c; break;
                case MathOp::t2oMult: r = c * a; break;
                case MathOp::t2oDiv: r = a / c; break;
                case MathOp::t2oCommon: r = (a + c) / 2; break;
                default: r = std::sqrt(a * a + c * c); break;
                }
                r = Finite(r);
            }
            out.Re(i, r);
            if (complex && aComplex) {
                const double im = in.Im(i);
                double ri;
                switch (op) {
                case MathOp::t2oAdd: ri = im + c; break;
                case MathOp::t2oSubtr: ri = im - c; break;
                case MathOp::t2oMult: ri = im * c; break;
                case MathOp::t2oDiv: ri = im / c; break;
                case MathOp::t2oCommon: ri = (im + c) / 2; break;
                default: ri = 0; break;  // the root is a real magnitude
                }
                // An imaginary part that is not finite becomes 0, as absence is marked in the real
                // part.
                out.Im(i, std::isfinite(ri) ? ri : 0.0);
            }
        }
        // The scale follows the operation so that the trace keeps its place on the screen.
        // Multiplying by c = -2 with vA = 0.5 and mA = 1 gives 1 per division before rounding and
        // a middle of -2.
        double m = mA, u = vA;
        switch (op) {
        case MathOp::t2oAdd: m = mA + c; break;
        case MathOp::t2oSubtr: m = mA - c; break;
        case MathOp::t2oMult: m = c * mA; break;
        case MathOp::t2oDiv: m = 0; break;
        default: break;
        }
        // The lower limit keeps a zero constant from giving a scale of zero or a division by zero.
        const double ac = std::max(std::fabs(c), 1e-15);
        if (op == MathOp::t2oMult) u = vA * ac;
        if (op == MathOp::t2oDiv) u = vA / ac;
        R->SetVoltNaDelenieAbs(ScaleOr(RoundTo125(u), vA));
        R->SetMiddle_Y_Value(std::isfinite(m) ? m : mA);
        return true;
    }

    const int nB = PointCount(B);
    const double vB = B->VoltNaDelenieAbs(), mB = B->Middle_Y_Value();
    const QString uB = B->OsnEdinicaYAbs();
    const QString auxB = B->Dimens_X_Auxiliary();
    const bool bComplex = B->IsComplexSpectrum();
    const bool aComplex = A->IsComplexSpectrum();

    // The shorter record sets the length of the result, and the longer one is read with an integer
    // stride: 1000 points against 4000 give n = 1000 and a stride of 4. Rounding the quotient down
    // keeps i * stride inside the longer record. An empty operand gives an empty result and avoids
    // dividing by zero.
    int n, strideA = 1, strideB = 1;
    if (nA == 0 || nB == 0) {
        n = 0;
    } else if (nA < nB) {
        n = nA;
        strideB = nB / nA;
    } else {
        n = nB;
        strideA = nA / nB;
    }
    // The differential TDR result is converted as a whole when shown, so its
    // operands are taken as stored.
    const bool stored = R->GetSignal() == snF1 && gTdrDifferential && gTdrDifferential();
    const TPointReader inA(A, stored), inB(B, stored);
    if (stored) CopySignalLabel(R, A);
    else BeginResult(R, A);
    // Set after the label is prepared from A, because n may be smaller than the length of A.
    R->SetKolPointsAbs(n);
    TPointWriter out(R);

    // Two real records of one length, stored as they are read: whole spans.
    const double* spanA = !complex && strideA == 1 && strideB == 1 ? inA.Span(n) : nullptr;
    // Each span is asked for only when the one before it was granted. A refusal, or an operation
    // unknown to ArithmRealSpan, leaves the whole record to the point loop.
    const double* spanB = spanA ? inB.Span(n) : nullptr;
    double* spanR = spanB ? out.Span(n) : nullptr;
    const bool spans = spanR && ArithmRealSpan(op, spanA, spanB, spanR, n);
    for (int i = 0; i < n && !spans; ++i) {
        const int ia = i * strideA, ib = i * strideB;
        if (!complex) {
            const double a = inA.Re(ia), b = inB.Re(ib);
            out.Re(i, IsPresent(a) && IsPresent(b) ? Finite(ArithmReal(op, a, b)) : kAbsentPoint);
            continue;
        }
        // A real operand joins a complex one with an imaginary part of 0.
        const TComplexValue a{inA.Re(ia), aComplex ? inA.Im(ia) : 0.0};
        const TComplexValue b{inB.Re(ib), bComplex ? inB.Im(ib) : 0.0};
        TComplexValue r{0, 0};
        switch (op) {
        case MathOp::t2oAdd: r = {a.Re + b.Re, a.Im + b.Im}; break;
        case MathOp::t2oSubtr: r = {a.Re - b.Re, a.Im - b.Im}; break;
        case MathOp::t2oMult:
            // With one real operand the other is only scaled, which saves the full complex
            // product.
            if (aComplex && bComplex) r = ComplexMul(a, b);
            else if (aComplex) r = ComplexMulReal(a, b.Re);
            else r = ComplexMulReal(b, a.Re);
            break;
        case MathOp::t2oDiv:
            // A real divisor becomes a clamped reciprocal; a complex divisor goes through
            // ComplexDiv, also when the dividend is real.
            if (aComplex && !bComplex) r = ComplexMulReal(a, 1 / ClampAwayFromZero(b.Re));
            else r = ComplexDiv(a, b);
            break;
        case MathOp::t2oCommon: r = {(a.Re + b.Re) / 2, (a.Im + b.Im) / 2}; break;
        default: r = {std::sqrt(a.Re * a.Re + b.Re * b.Re), 0}; break;
        }
        out.Re(i, Finite(r.Re));
        out.Im(i, std::isfinite(r.Im) ? r.Im : 0.0);
    }

    double u;
    switch (op) {
    // The offsets count too, since a small signal on a large level is multiplied by that level.
    // With vA = 1, mA = 0, vB = 0.5 and mB = 2 the candidates are 0.5, 2 and 0, so the scale is 2.
    case MathOp::t2oMult: u = std::max({vA * vB, vA * mB, vB * mA}); break;
    case MathOp::t2oDiv: u = DivideScale(vA, mA, vB, mB); break;
    default: u = std::max(vA, vB); break;
    }

    QString unit;
    // Two known units join to a product such as "V*A", and a single known one stands alone. Equal
    // units cancel in a quotient. For the other operations differing units cannot be named and
    // give "?".
    switch (op) {
    case MathOp::t2oMult:
        if (!uA.isEmpty() && !uB.isEmpty()) unit = uA + QLatin1Char('*') + uB;
        else unit = uA.isEmpty() ? uB : uA;
        break;
    case MathOp::t2oDiv: unit = uA == uB ? QString() : uA + QStringLiteral("/ ") + uB; break;
    default: unit = uA == uB ? uA : QStringLiteral("?"); break;
    }
    R->Set_Non_TDR_OsnEdinicaY(unit);
    if (auxA != auxB) R->SetDimens_X_Auxiliary(QStringLiteral("?"));

    // A sum or difference shown in ohms or "Rho" keeps the middle of A. With both middles at 50 it
    // stays at 50 instead of moving to 100 or 0.
    const QString shownUnit = R->OsnEdinicaYAbs();
    const bool reflection = shownUnit == QStringLiteral("\u03A9") || shownUnit == QLatin1String("Rho");
    double m;
    switch (op) {
    case MathOp::t2oAdd: m = reflection ? mA : mA + mB; break;
    case MathOp::t2oSubtr: m = reflection ? mA : mA - mB; break;
    case MathOp::t2oMult: m = mA * mB; break;
    case MathOp::t2oDiv: m = 0; break;
    case MathOp::t2oCommon: m = (mA + mB) / 2; break;
    default: m = std::sqrt(mA * mA + mB * mB); break;
    }
    // ScaleOr falls back on the scale of A when the derived one is zero or not finite.
    R->SetVoltNaDelenieAbs(ScaleOr(RoundTo125(u), vA));
    R->SetMiddle_Y_Value(std::isfinite(m) ? m : mA);
    return true;
}

// ============================================================================
// Bit operations
// ============================================================================

bool DoBitOp(const std::array<TSignalObj*, 4>& operands, int functionIndex, int op, TSignalObj* R)
{
    CheckFunctionIndex(functionIndex);
    // A missing threshold setting counts as 0.05.
    std::array<double, 4> thresholds{};
    for (int k = 0; k < 4; ++k)
        thresholds[size_t(k)] = FunctionDouble(functionIndex, QStringLiteral("Thresh%1").arg(k + 1), 0.05);
    // Bit k of the mask inverts operand k + 1; without the handler nothing is inverted.
    const auto* inv = FindHandlerAt<TCheckSwApplHandler>(FunctionPath(functionIndex, "SorceInvert"));
    return DoBitOpWith(operands, thresholds, inv ? uint32_t(inv->GetValueForProgram()) : 0u, op, R);
}

// Turns each operand into a logic level by its own threshold and folds the levels into 0 or 1 per
// point. The first operand is required, as it gives the result its length and label; other null
// operands are skipped. One absent sample makes the result absent at that point.
bool DoBitOpWith(const std::array<TSignalObj*, 4>& operands, const std::array<double, 4>& thresholds,
                 uint32_t invertBits, int op, TSignalObj* R)
{
    if (op < MathOp::t4oAND || op > MathOp::t4oNXOR) KASSERT_FAIL(QStringLiteral("Bad op in \"DoBitOp\""));
    TSignalObj* first = operands[0];
    if (!first || !R) return false;
    const int n = PointCount(first);
    // Parallel lists: kinds[j] remembers which operand readers[j] came from. With operands 1 and 3
    // present it holds 0 and 2, so each keeps its own threshold and inversion bit despite the gap.
    // The readers are opened before BeginResult because R may be an operand.
    std::vector<TPointReader> readers;
    std::vector<int> kinds;
    for (int k = 0; k < 4; ++k) {
        if (!operands[size_t(k)]) continue;
        readers.emplace_back(operands[size_t(k)]);
        kinds.push_back(k);
    }
    BeginResult(R, first);
    TPointWriter out(R);
    // The fold starts from the neutral value, true for AND and false for OR and XOR; the negated
    // forms share the fold and are flipped at the end.
    const bool startsTrue = op == MathOp::t4oAND || op == MathOp::t4oNAND;
    const bool negate = op == MathOp::t4oNAND || op == MathOp::t4oNOR || op == MathOp::t4oNXOR;
    for (int i = 0; i < n; ++i) {
        bool acc = startsTrue;
        bool absent = false;
        for (size_t j = 0; j < readers.size(); ++j) {
            const double v = readers[j].Re(i);
            if (!IsPresent(v)) {
                absent = true;
                break;
            }
            const int k = kinds[j];
            // The comparison with the inversion bit acts as an exclusive or: 0.2 over a threshold
            // of 0.05 is true, and false when inverted.
            const bool bit = (v > thresholds[size_t(k)]) != (((invertBits >> k) & 1u) != 0);
            switch (op) {
            case MathOp::t4oAND:
            case MathOp::t4oNAND: acc = acc && bit; break;
            case MathOp::t4oOR:
            case MathOp::t4oNOR: acc = acc || bit; break;
            // Over several operands this is parity: true when an odd number of them are true.
            default: acc = acc != bit; break;
            }
        }
        out.Re(i, absent ? kAbsentPoint : (acc != negate ? 1.0 : 0.0));
    }
    R->Set_Non_TDR_OsnEdinicaY(QString());
    R->SetVoltNaDelenieAbs(0.5);
    R->SetMiddle_Y_Value(0);
    return true;
}

// ============================================================================
// One-operand point-wise kernels
// ============================================================================

bool DoOneArgSimpleOp(TSignalObj* S, TSignalObj* R, int op, double offset, double factor)
{
    if (op < MathOp::t1oAbs || op > MathOp::t1oSqRt) KASSERT_FAIL(QStringLiteral("Bad op in \"DoOneArgSimpleOp\""));
    const int n = PointCount(S);
    const bool complex = S->IsComplexSpectrum();
    const double u = S->VoltNaDelenieAbs(), m = S->Middle_Y_Value();
    const QString unit = S->OsnEdinicaYAbs();
    const TPointReader in(S);
    BeginResult(R, S);
    TPointWriter out(R);

    // Power: an integer exponent multiplies, any other needs a base >= 0.
    const double kRounded = std::nearbyint(factor);
    // An exponent rounding to zero needs its own test because the quotient would divide by zero.
    // So 3 counts as an integer, 2.5 (rounded to 2, quotient 1.25) and 0.3 (rounded to 0) do not,
    // and 1e-20 is taken as 0.
    const bool integerPower = kRounded != 0 ? factor / kRounded == 1 : std::fabs(factor) < 1e-15;
    const double k = integerPower ? kRounded : 0;
    // Small integer exponents multiply; larger ones (a formula may give any)
    // take the library power, which is exact in sign for integer exponents.
    const bool byMultiplication = integerPower && std::fabs(k) <= 64;
    const int steps = byMultiplication ? int(std::fabs(k)) : 0;

    for (int i = 0; i < n; ++i) {
        const double x = in.Re(i);
        double r = kAbsentPoint;
        if (IsPresent(x)) {
            // Inputs outside the domain of an operation give an absent point, not an infinity or
            // NaN: a reciprocal near zero, a root of zero or less, a fractional power of a
            // negative number.
            switch (op) {
            case MathOp::t1oAbs: r = std::fabs(x); break;
            case MathOp::t1oInvert: r = -x; break;
            case MathOp::t1oRescale: r = factor * x + offset; break;
            case MathOp::t1oArg_1: r = std::fabs(x) < 1e-50 ? kAbsentPoint : 1 / x; break;
            case MathOp::t1oCube: r = x * x * x; break;
            case MathOp::t1oSquare: r = x * x; break;
            case MathOp::t1oSqRt: r = x <= 0 ? kAbsentPoint : std::sqrt(x); break;
            case MathOp::t1oPower:
                if (!integerPower) {
                    r = x < 0 ? kAbsentPoint : std::pow(x, factor);
                } else if (k < 0 && x == 0) {
                    // Zero to a negative power would divide by zero.
                    r = kAbsentPoint;
                } else if (byMultiplication) {
                    // Exponent 0 runs no step and leaves 1. For k = -2 and x = 4 the product is 16
                    // and the result 1 / 16 = 0.0625.
                    double p = 1;
                    for (int j = 0; j < steps; ++j) p *= x;
                    r = k < 0 ? 1 / p : p;
                } else {
                    r = std::pow(x, k);
                }
                break;
            }
            r = Finite(r);
        }
        out.Re(i, r);
        if (complex) out.Im(i, op == MathOp::t1oInvert ? -in.Im(i) : in.Im(i));
    }

    // The new scale is estimated from a signal reaching four divisions, 4u. Its square, 16u²,
    // takes eight divisions at 2u² each, and its reciprocal, 1 / (4u), takes exactly one.
    double nu = u, nm = m;
    switch (op) {
    case MathOp::t1oArg_1: nu = 1 / (4 * u); break;
    case MathOp::t1oCube: nu = 4 * u * u * u; break;
    case MathOp::t1oSquare: nu = 2 * u * u; break;
    default: break;
    }
    // The middle goes through the same operation as the samples, except for the reciprocal and the
    // root, which are centred on 0.
    switch (op) {
    case MathOp::t1oInvert: nm = -m; break;
    case MathOp::t1oRescale: nm = offset + factor * m; break;
    case MathOp::t1oArg_1: nm = 0; break;
    case MathOp::t1oCube: nm = m * m * m; break;
    case MathOp::t1oSquare: nm = m * m; break;
    case MathOp::t1oSqRt: nm = 0; break;
    default: break;
    }
    R->SetVoltNaDelenieAbs(ScaleOr(nu, u));
    R->SetMiddle_Y_Value(std::isfinite(nm) ? nm : m);
    switch (op) {
    case MathOp::t1oArg_1: R->Set_Non_TDR_OsnEdinicaY(QStringLiteral("1/") + unit); break;
    case MathOp::t1oCube: R->Set_Non_TDR_OsnEdinicaY(unit + QStringLiteral("\u00B3")); break;
    case MathOp::t1oPower:
        // Only an integer exponent can be written after the unit; otherwise the result has no
        // unit.
        R->Set_Non_TDR_OsnEdinicaY(integerPower ? unit + QLatin1Char('^') + QString::number(k, 'g', 17) : QString());
        break;
    case MathOp::t1oSquare: R->Set_Non_TDR_OsnEdinicaY(unit + QStringLiteral("\u00B2")); break;
    case MathOp::t1oSqRt: R->Set_Non_TDR_OsnEdinicaY(unit + QStringLiteral("^0.5")); break;
    default: break;
    }
    return true;
}

// Rounds each sample to a multiple of step by rounding the quotient x / step and multiplying back.
// Scale, middle and unit stay as BeginResult left them.
bool DoRoundingOp(TSignalObj* S, TSignalObj* R, int op, double step)
{
    if (op < MathOp::t1oCeil || op > MathOp::t1oRound) KASSERT_FAIL(QStringLiteral("Bad op in \"DoRoundingOp\""));
    const int n = PointCount(S);
    const TPointReader in(S);
    BeginResult(R, S);
    TPointWriter out(R);
    for (int i = 0; i < n; ++i) {
        const double x = in.Re(i);
        if (!IsPresent(x)) {
            out.Re(i, kAbsentPoint);
            continue;
        }
        const double q = x / step;
        // Truncation goes towards zero, so the upward case corrects positive quotients and the
        // downward case negative ones. With step 0.5 and x = -1.3 the quotient is -2.6: upward
        // gives -1, downward -1.5, truncation -1 and nearest -1.5.
        const double t = std::trunc(q);
        double r;
        switch (op) {
        case MathOp::t1oCeil: r = q > 0 && q - t > 0 ? t + 1 : t; break;
        case MathOp::t1oFix: r = t; break;
        case MathOp::t1oFloor: r = q < 0 && t - q > 0 ? t - 1 : t; break;
        default: r = std::nearbyint(q); break;
        }
        out.Re(i, Finite(step * r));
    }
    return true;
}

// Differentiates or integrates over the present points and fills the gaps between them. Both loops
// write no further than the point just read, so the result may overwrite its operand.
bool DoDiffItegral(TSignalObj* S, TSignalObj* R, int op)
{
    if (op != MathOp::t1oDiff && op != MathOp::t1oIntegr) KASSERT_FAIL(QStringLiteral("Bad op in \"DoDiffItegral\""));
    const int n = PointCount(S);
    const double dt = S->ArgNaTchkAux();
    const double u = S->VoltNaDelenieAbs();
    const QString unit = S->OsnEdinicaYAbs();
    const QString aux = S->Dimens_X_Auxiliary();
    const TPointReader in(S);
    BeginResult(R, S);
    TPointWriter out(R);

    int last = -1;  // last index written
    if (op == MathOp::t1oDiff) {
        int p = -1;
        double xp = 0;
        double slope = kAbsentPoint;  // none until two present points were seen
        for (int i = 0; i < n; ++i) {
            const double x = in.Re(i);
            if (!IsPresent(x)) continue;
            if (p >= 0) {
                // The slope spans the gap between two present points and is stored for each index
                // since the last write. Values 1 at index 2 and 2 at index 4 with dt = 0.5 give 1
                // / (2 * 0.5) = 1 at 3 and 4. The first slope also covers the start of the record.
                slope = Finite((x - xp) / ((i - p) * dt));
                for (int j = last + 1; j <= i; ++j) out.Re(j, slope);
                last = i;
            }
            p = i;
            xp = x;
        }
        // The tail repeats the last slope; with fewer than two present points the whole result is
        // absent.
        for (int j = last + 1; j < n; ++j) out.Re(j, slope);
        // At this scale a rise of one input division within ten points shows as one division.
        R->SetVoltNaDelenieAbs(ScaleOr(u / (10 * dt), u));
        R->Set_Non_TDR_OsnEdinicaY(unit + QStringLiteral("/ ") + aux);
    } else {
        double s = 0;
        for (int i = 0; i < n; ++i) {
            const double x = in.Re(i);
            if (!IsPresent(x)) continue;
            // Absent points before a present one are counted with its value: after two missing
            // points, x = 2 with dt = 0.1 adds 0.2 three times.
            for (int j = last + 1; j <= i; ++j) {
                s = x * dt + s;
                out.Re(j, Finite(s));
            }
            last = i;
        }
        // Without further samples the integral holds its last sum.
        for (int j = last + 1; j < n; ++j) out.Re(j, Finite(s));
        // An input of one division reaches one division of the integral after 100 points.
        R->SetVoltNaDelenieAbs(ScaleOr(100 * dt * u, u));
        R->Set_Non_TDR_OsnEdinicaY(unit + QLatin1Char('*') + aux);
    }
    R->SetMiddle_Y_Value(0);
    return true;
}

// Reduces all bases to the natural one through b, the logarithm of the base: exponentials compute
// exp(b * x) and logarithms ln(x) / b. For base ten and x = 3 that is exp(6.9078) = 1000.
bool DoExpLog(TSignalObj* S, TSignalObj* R, int op, double base)
{
    if (op < MathOp::t1oExp || op > MathOp::t1oLogA) KASSERT_FAIL(QStringLiteral("Bad op in \"DoExpLog\""));
    // Relies on the order of the operation codes: those from t1oLn on are the logarithms.
    const bool logarithm = op >= MathOp::t1oLn;
    double b = 1;
    bool valid = true;
    switch (op) {
    case MathOp::t1oExp:
    case MathOp::t1oLn: b = 1; break;
    case MathOp::t1oExp10:
    case MathOp::t1oLg: b = kLn10; break;
    default:
        // A base must be positive to have a logarithm, and a logarithm to base 1 would divide by
        // zero. An invalid base makes all points absent.
        valid = base > 0 && (op != MathOp::t1oLogA || base != 1);
        if (valid) b = std::log(base);
        break;
    }
    const int n = PointCount(S);
    const TPointReader in(S);
    BeginResult(R, S);
    TPointWriter out(R);
    for (int i = 0; i < n; ++i) {
        const double x = in.Re(i);
        double r = kAbsentPoint;
        if (valid && IsPresent(x)) {
            // Logarithms of 1e-7 or less are absent. The exponent is limited to ±200, so the
            // exponential stays finite at about 7e86 at most.
            if (logarithm) r = x <= 1e-7 ? kAbsentPoint : std::log(x) / b;
            else r = std::exp(std::clamp(b * x, -200.0, 200.0));
            r = Finite(r);
        }
        out.Re(i, r);
    }
    R->Set_Non_TDR_OsnEdinicaY(QString());
    R->SetVoltNaDelenieAbs(1);
    // With one unit per division, a middle of 4 puts the zero of an exponential four divisions
    // below the centre.
    R->SetMiddle_Y_Value(logarithm ? 0 : 4);
    return true;
}

// Multiplies each sample by y before applying the function, the inverse functions included. The
// library functions take radians, so y = 0.0174533 lets samples in degrees be used: 90 becomes
// 1.5708.
bool DoTrigonometricOp(TSignalObj* S, TSignalObj* R, int op, double y)
{
    if (op < MathOp::t1oSin || op > MathOp::t1oCotanH) KASSERT_FAIL(QStringLiteral("Bad op in \"DoTrigonometricOp\""));
    const int n = PointCount(S);
    const TPointReader in(S);
    BeginResult(R, S);
    TPointWriter out(R);
    for (int i = 0; i < n; ++i) {
        const double x = in.Re(i);
        if (!IsPresent(x)) {
            out.Re(i, kAbsentPoint);
            continue;
        }
        const double t = y * x;
        double r = kAbsentPoint;
        switch (op) {
        case MathOp::t1oSin: r = std::sin(t); break;
        case MathOp::t1oCos: r = std::cos(t); break;
        // Built from sine and cosine so that the denominator can be tested; near a pole the point
        // is absent.
        case MathOp::t1oTan: {
            const double c = std::cos(t);
            if (std::fabs(c) >= 1e-30) r = std::sin(t) / c;
            break;
        }
        case MathOp::t1oCotan: {
            const double s = std::sin(t);
            if (std::fabs(s) >= 1e-30) r = std::cos(t) / s;
            break;
        }
        case MathOp::t1oASin:
        case MathOp::t1oACos:
            // The arctangent form needs |t| below 1, as its root would be zero at the limits, so
            // ±1 gives an absent point. For t = 0.5 it takes atan(0.5 / 0.8660) = 0.5236, and the
            // arccosine is the rest to π/2, 1.0472.
            if (std::fabs(t) < 1) {
                const double a = std::atan(t / std::sqrt(1 - t * t));
                r = op == MathOp::t1oASin ? a : M_PI / 2 - a;
            }
            break;
        case MathOp::t1oATan: r = std::atan(t); break;
        // Taken as the complement of the arctangent, which gives one continuous branch between 0
        // and π.
        case MathOp::t1oACotan: r = M_PI / 2 - std::atan(t); break;
        case MathOp::t1oSinH: r = std::sinh(t); break;
        case MathOp::t1oCosH: r = std::cosh(t); break;
        case MathOp::t1oTanH: r = std::tanh(t); break;
        case MathOp::t1oCotanH:
            // The hyperbolic tangent is zero at t = 0, so its reciprocal is skipped close to that
            // point.
            if (std::fabs(2 * std::sinh(t)) >= 1e-30) r = 1 / std::tanh(t);
            break;
        }
        out.Re(i, Finite(r));
    }
    const bool angle = op == MathOp::t1oASin || op == MathOp::t1oACos || op == MathOp::t1oATan ||
                       op == MathOp::t1oACotan;
    R->Set_Non_TDR_OsnEdinicaY(angle ? QStringLiteral("rad") : QString());
    R->SetVoltNaDelenieAbs(op == MathOp::t1oCotan || op == MathOp::t1oCotanH ? 100 : 0.5);
    R->SetMiddle_Y_Value(0);
    return true;
}

// Uses the first threshold of the function, 0.05 when the setting is not found.
bool DoNotOp(TSignalObj* S, TSignalObj* R, int functionIndex)
{
    CheckFunctionIndex(functionIndex);
    return DoNotOpWith(S, R, FunctionDouble(functionIndex, QStringLiteral("Thresh1"), 0.05));
}

// Gives 1 below the threshold and 0 from it upwards. A sample equal to the threshold gives 0 here,
// while an inverted operand of DoBitOpWith counts it as true.
bool DoNotOpWith(TSignalObj* S, TSignalObj* R, double threshold)
{
    const int n = PointCount(S);
    const TPointReader in(S);
    BeginResult(R, S);
    TPointWriter out(R);
    for (int i = 0; i < n; ++i) {
        const double x = in.Re(i);
        out.Re(i, IsPresent(x) ? (x < threshold ? 1.0 : 0.0) : kAbsentPoint);
    }
    R->Set_Non_TDR_OsnEdinicaY(QString());
    R->SetVoltNaDelenieAbs(0.5);
    return true;
}

// ============================================================================
// Interpolations
// ============================================================================

namespace {

// Sets R up as L points over S's screen; the caller fills the values.
void SetUpInterpolatedAxis(TSignalObj* S, TSignalObj* R, int L, bool wideSpan)
{
    BeginResult(R, S);
    // The normal span is ten divisions from the left edge of the screen; the wide one is twenty
    // and starts five divisions earlier. At 1 ms per division and L = 1000 the points are 0.01 or
    // 0.02 ms apart.
    const double perDiv = S->TimeFreq_ToDiv();
    const double divisions = wideSpan ? 20.0 : 10.0;
    R->SetFactFirstPointTime(S->Time_LeftScreen_Main() - (wideSpan ? 5 * perDiv : 0.0));
    R->SetKolPointsAbs(L);
    R->SetArgNaTchkMain(perDiv * divisions / L);
}

// Keeps the length at one point or more, since the axis setup divides by it, and within the
// largest record.
int ClampLength(int L) { return L < 1 ? 1 : L > kMaxSignalPoints ? kMaxSignalPoints : L; }

// The operand's values as shown, taken before R changes (R may be S); false
// when it has no points or an absent one.
bool TakeAllValues(const TSignalObj* S, std::vector<double>& re, std::vector<double>& im)
{
    const int count = PointCount(S);
    if (count == 0) return false;
    const TPointReader in(S);
    re.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        re[size_t(i)] = in.Re(i);
        if (!IsPresent(re[size_t(i)])) return false;
    }
    // For a real signal im stays empty, so callers may index it only when the operand is complex.
    if (S->IsComplexSpectrum()) {
        im.resize(size_t(count));
        for (int i = 0; i < count; ++i) im[size_t(i)] = in.Im(i);
    }
    return true;
}

} // namespace

// Resamples S to L points over the screen along straight lines between neighbours. An empty
// operand or one with an absent sample gives false, with only the label of R prepared.
bool InterpolateToLength(TSignalObj* S, TSignalObj* R, int L)
{
    L = ClampLength(L);
    const int count = PointCount(S);
    const bool complex = S->IsComplexSpectrum();
    std::vector<double> re, im;
    if (!TakeAllValues(S, re, im)) {
        BeginResult(R, S);
        return false;
    }
    // Read before the axis setup, which overwrites them when R is S.
    const double first = S->FactFirstPointTime(), interval = S->ArgNaTchkMain();
    SetUpInterpolatedAxis(S, R, L, false);
    TPointWriter out(R);
    for (int j = 0; j < L; ++j) {
        // The position of the new point as a fractional index into the old samples.
        const double pos = (R->GetMainTimeOf_PointOfSignal(j) - first) / interval;
        // A single sample has no neighbour to draw a line to, so its value is repeated over the
        // whole length.
        if (count < 2) {
            out.Re(j, re[0]);
            if (complex) out.Im(j, im[0]);
            continue;
        }
        // The pair must lie inside the record, so the lower index is limited to count - 2: with
        // five samples, position 7.3 uses samples 3 and 4. A position that is not finite is
        // replaced first, because converting it to an integer is undefined.
        double p = std::isfinite(pos) ? std::trunc(pos) : 0;
        p = std::clamp(p, 0.0, double(count - 2));
        const int k = int(p);
        out.Re(j, Finite(InterpolateLinear(k, re[size_t(k)], k + 1, re[size_t(k) + 1], pos)));
        if (complex) out.Im(j, InterpolateLinear(k, im[size_t(k)], k + 1, im[size_t(k) + 1], pos));
    }
    return true;
}

// Resamples S by a sum of sin(πd)/(πd) weights over the samples within halfWidth of the new point.
// The taper is the fraction of that half-width over which the weights fade to zero. The same
// operands are refused as in InterpolateToLength.
bool InterpolateSinX(TSignalObj* S, TSignalObj* R, int L, double taper, int halfWidth, bool wideSpan)
{
    L = ClampLength(L);
    const int count = PointCount(S);
    const bool complex = S->IsComplexSpectrum();
    std::vector<double> re, im;
    if (!TakeAllValues(S, re, im)) {
        BeginResult(R, S);
        return false;
    }
    const double first = S->FactFirstPointTime(), interval = S->ArgNaTchkMain();
    SetUpInterpolatedAxis(S, R, L, wideSpan);
    TPointWriter out(R);
    const double c = halfWidth;
    // Without a noticeable taper the fade is skipped, which also avoids dividing by a zero width.
    const bool tapered = taper > 0.001;
    const double d = taper * c;
    const double e = tapered ? M_PI / d : 0;
    for (int j = 0; j < L; ++j) {
        const double f = (R->GetMainTimeOf_PointOfSignal(j) - first) / interval;
        double sumRe = 0, sumIm = 0;
        // Points out of reach of all samples keep a sum of 0, and a position that is not finite
        // never reaches the integer conversion.
        if (std::isfinite(f) && f > -c - 1 && f < count + c + 1) {
            // Rounding may pick a sample just outside the window, which the loops then drop. For f
            // = 10.4 and c = 4 the lower bound 6.4 rounds to 6, at distance 4.4, so the sum starts
            // at 7.
            int k0 = std::max(0, NearestInt(f - c));
            while (f - k0 > c) ++k0;
            int k1 = std::min(count - 1, NearestInt(c + f));
            while (k1 - f > c) --k1;
            for (int k = k0; k <= k1; ++k) {
                const double dist = std::fabs(k - f);
                // The limit value 1 is set directly because the formula would be 0 / 0 on a
                // sample.
                double w = dist == 0 ? 1.0 : std::sin(M_PI * dist) / (M_PI * dist);
                // A raised cosine from 0 at the window edge to 1 at d samples inside it. With a
                // half-width of 10 and a taper of 0.5, d is 5 and a sample at distance 7.5 is
                // weighted by one half.
                if (tapered && c - dist < d) w *= (1 - std::cos(e * (c - dist))) / 2;
                sumRe += w * re[size_t(k)];
                if (complex) sumIm += w * im[size_t(k)];
            }
        }
        out.Re(j, Finite(sumRe));
        if (complex) out.Im(j, sumIm);
    }
    return true;
}

// ============================================================================
// Trend, smoothing, histicon, normalization, label copies
// ============================================================================

bool DoTrendOp(int functionIndex)
{
    CheckFunctionIndex(functionIndex);
    const int result = snF1 + functionIndex;
    const int operand = GetOperandSource(functionIndex, 1);
    TSignalObj& R = SignalObj(result);
    // The function's own unit is saved and put back, because the label copied from the operand
    // would replace it.
    const QString unit = R.Get_Non_TDR_OsnEdinicaY();
    if (operand >= 0 && operand <= kLastYtSignal) CopySignalLabelByIndex(result, operand);
    R.Set_Non_TDR_OsnEdinicaY(unit);
    return gTrendBuilder ? gTrendBuilder(functionIndex) : false;
}

bool DoSmoothOp(TSignalObj* S, TSignalObj* R, int functionIndex)
{
    CheckFunctionIndex(functionIndex);
    const auto* h = FindHandlerAt<TIntEditApplHandler>(FunctionPath(functionIndex, "SmoothLen"));
    const int len = h ? h->GetValueForProgram() : 2;
    // The setting counts from 0 and maps to an odd window: 0 gives 3 points, and the default of 2
    // gives 7.
    const bool ok = SmoothSignal(S, R, 2 * len + 3);
    R->SetVoltNaDelenieAbs(R->VoltNaDelenieAbs());
    R->SetMiddle_Y_Value(R->Middle_Y_Value());
    return ok;
}

// Smooths copies of the samples and then writes them to R, so S and R may be the same. A single
// absent sample makes the whole result absent, yet the call still returns true.
bool SmoothSignal(TSignalObj* S, TSignalObj* R, int window)
{
    const int n = PointCount(S);
    const bool complex = S->IsComplexSpectrum();
    std::vector<double> re, im;
    const bool allPresent = TakeAllValues(S, re, im);
    BeginResult(R, S);
    TPointWriter out(R);
    if (!allPresent) {
        for (int i = 0; i < n; ++i) out.Re(i, kAbsentPoint);
        return true;
    }
    // Limited before the narrowing, as a window of 300 would otherwise wrap round to 44.
    const uint8_t w = uint8_t(std::clamp(window, 0, 255));
    SmoothDoubleArray(re.data(), n - 1, w, 0);
    if (complex) SmoothDoubleArray(im.data(), n - 1, w, 0);
    for (int i = 0; i < n; ++i) {
        out.Re(i, re[size_t(i)]);
        if (complex) out.Im(i, im[size_t(i)]);
    }
    return true;
}

// Adds the latest value of the chosen measurement to the histogram of the function; the signal
// operand is not used. If the measurement cannot be looked up, R is left untouched and false is
// returned.
bool DoHisticonOp(TSignalObj*, TSignalObj* R, int functionIndex)
{
    CheckFunctionIndex(functionIndex);
    // Standard deviations per screen division, picked by the "HistScale" setting.
    static const double sigmas[4] = {1, 2, 5, 10};
    const auto* h = FindHandlerAt<TRadioSwApplHandler>(FunctionPath(functionIndex, "HistScale"));
    const int scale = h ? std::clamp(h->GetValueForProgram(), 0, 3) : 0;
    QString unit;
    double latest = 0;
    if (!gHisticonLookup || !gHisticonLookup(gHisticonNames[functionIndex], unit, latest)) return false;
    gHisticons[functionIndex].AddPointToFunction(R, unit, sigmas[scale], latest);
    return true;
}

bool DoNormalizeOp(int functionIndex)
{
    CheckFunctionIndex(functionIndex);
    // Normalization exists for the first two functions only.
    if (functionIndex > 1) return false;
    return gTdrNormalizer ? gTdrNormalizer(functionIndex) : false;
}

// Prepares the label and returns false, since no samples are computed here.
bool DoLabelCopyOnlyOp(TSignalObj* S, TSignalObj* R)
{
    CopySignalLabel(R, S);
    return false;
}

// ============================================================================
// Formula functions
// ============================================================================

namespace {

// The answer of the hook is limited to a valid channel index. Without the hook the first enabled
// channel is taken, or channel 1 when none is enabled.
int FirstEnabledChannel()
{
    if (gFirstEnabledChannel) return std::clamp(gFirstEnabledChannel(), 0, kChannelCount - 1);
    for (int c = 0; c < kChannelCount; ++c)
        if (SignalSources().GetEnablity(c)) return c;
    return Ch1;
}

} // namespace

// Evaluates the expression of the function into its signal. A vector result is copied with its
// label; a number becomes a flat line. A missing or invalid expression, or one that fails on the
// data, gives false.
bool CalcFormulaFunction(int functionIndex)
{
    CheckFunctionIndex(functionIndex);
    TExpression* e = gExpressions[functionIndex].get();
    if (!e || !e->EquationValid()) return false;
    TSignalObj& R = SignalObj(snF1 + functionIndex);
    try {
        TResVariant v = e->Eval(false);
        if (v.IsVector()) {
            R.CopySignalIntoMe(v.VectoredSignal());
            // A NaN left by arithmetic on a NaN number is no sample.
            TPointWriter out(&R);
            // Opened for the values as stored, because the check concerns what the record holds.
            const TPointReader in(&R, true);
            const int n = PointCount(&R);
            for (int i = 0; i < n; ++i)
                if (std::isnan(in.Re(i))) out.Re(i, kAbsentPoint);
        } else {
            const double x = std::isnan(v.Scalar()) ? kAbsentPoint : v.Scalar();
            // A plain number has no time axis, so the record of a channel is copied for its axis
            // and length before its samples are overwritten.
            R.CopySignalIntoMe(&SignalObj(FirstEnabledChannel()));
            TPointWriter out(&R);
            const int n = PointCount(&R);
            for (int i = 0; i < n; ++i) out.Re(i, x);
        }
    } catch (const EKestraError&) {
        // A formula that fails on this data (a fractional power of a negative
        // number, an overflow) leaves the function without a waveform instead of
        // raising at every acquisition.
        return false;
    }
    return true;
}

// ============================================================================
// Histicon
// ============================================================================

void THisticonFunction::StartNewHisticon()
{
    // Does not touch the signal: the old picture stays until the next value arrives, and the zero
    // count then makes AddPointToFunction clear the bins.
    FMaxOfHisticonValue = 1;
    FXScaleDefined = false;
    FNOfPoints = 0;
}

// Works in two phases. The first 32 values are only collected, as the bin width depends on their
// spread; the 32nd fixes the scale and all 32 are counted at once. Later values are counted
// directly, so a new SigmaByDiv or unit has no effect until StartNewHisticon.
void THisticonFunction::AddPointToFunction(TSignalObj* Desto, const QString& Razm, double SigmaByDiv, double NextMeas)
{
    if (FXScaleDefined) {
        CountValue(Desto, NextMeas);
        return;
    }
    // The first value of a new histogram clears the 1024 bins and sets the vertical scale that
    // suits a highest count of 1.
    if (FNOfPoints == 0) {
        Desto->SetSpectrum(false);
        Desto->SetKolPointsAbs(1024);
        TPointWriter out(Desto);
        for (int i = 0; i < 1024; ++i) out.Re(i, 0);
        Desto->Set_Non_TDR_OsnEdinicaY(QStringLiteral("Hits"));
        Desto->SetTDRTDT_SuppressionVerticalScale(true);
        Desto->SetVoltNaDelenieAbs(0.25);
        Desto->SetMiddle_Y_Value(0.5);
        Fdimens = Razm;
    }
    if (FNOfPoints < 32) FDepth[FNOfPoints++] = NextMeas;
    if (FNOfPoints < 32) return;
    TStat stat;
    for (double v : FDepth) stat.AddItem(v);
    FMiddleValue = stat.M();
    // Equal values have no spread; 1 stands in, because CountValue divides by the step.
    const double sigma = stat.D() == 0 ? 1.0 : stat.D();
    // A hundred bins make one division: with a deviation of 0.02 and 2 deviations per division the
    // step is 0.0004, and 100 steps cover 0.04.
    FStep = SigmaByDiv * sigma / 100;
    DefineScale(Desto);
    for (double v : FDepth) CountValue(Desto, v);
}

// Places the mean on bin 499 by starting the axis 499 steps below it. The limits lie far outside
// the bins and serve as a first filter for CountValue.
void THisticonFunction::DefineScale(TSignalObj* Desto)
{
    FMidIndex = 499;
    Desto->SetDimens_X_Auxiliary(Fdimens);
    Desto->SetArgNaTchkMain(FStep);
    Desto->SetFactFirstPointTime(FMiddleValue - 499 * FStep);
    FMinPorog = FMiddleValue - 10000 * FStep;
    FMaxPorog = FMiddleValue + 10000 * FStep;
    FXScaleDefined = true;
}

void THisticonFunction::CountValue(TSignalObj* Desto, double v)
{
    // Written as a negated range test so that NaN is dropped as well.
    if (!(v >= FMinPorog && v <= FMaxPorog)) return;
    // The nearest bin: a value 2.4 steps above the mean goes to bin 501. Values landing outside
    // 0..1023 are dropped, not gathered in the end bins.
    const double b = FMidIndex + std::nearbyint((v - FMiddleValue) / FStep);
    if (!(b >= 0 && b <= 1023)) return;
    const int bin = int(b);
    TPointWriter out(Desto);
    const TPointReader in(Desto, true);
    const double current = in.Re(bin);
    // A bin that is absent or not finite counts as empty before the new hit is added.
    const double count = (IsPresent(current) && std::isfinite(current) ? std::nearbyint(current) : 0) + 1;
    out.Re(bin, count);
    // Only a new highest count changes the scale. The tallest bar then spans four divisions around
    // the centre: for 8 hits, 2 per division with the middle at 4.
    if (count > double(FMaxOfHisticonValue)) {
        FMaxOfHisticonValue = int64_t(count);
        Desto->SetVoltNaDelenieAbs(count / 4);
        Desto->SetMiddle_Y_Value(count / 2);
    }
}

THisticonFunction& HisticonOfFunction(int functionIndex)
{
    CheckFunctionIndex(functionIndex);
    return gHisticons[functionIndex];
}

// Restarts the counting for all four functions; the chosen measurement names are kept.
void StartNewHisticonsAll()
{
    for (auto& h : gHisticons) h.StartNewHisticon();
}

const QString& HisticonMeasName(int functionIndex)
{
    CheckFunctionIndex(functionIndex);
    return gHisticonNames[functionIndex];
}

// Changes the name only. Values already counted stay in the histogram until StartNewHisticon is
// called for it.
void SetHisticonMeasName(int functionIndex, const QString& name)
{
    CheckFunctionIndex(functionIndex);
    gHisticonNames[functionIndex] = name;
}

// ============================================================================
// Expressions, hint, services
// ============================================================================

void EnsureFunctionExpression(int functionIndex, bool create)
{
    CheckFunctionIndex(functionIndex);
    // Creating keeps an expression that already exists, while releasing one invalidates pointers
    // obtained from FunctionExpression.
    if (!create) gExpressions[functionIndex].reset();
    else if (!gExpressions[functionIndex]) gExpressions[functionIndex] = std::make_unique<TExpression>();
}

// The pointer stays owned by this module and is null when the function has no expression.
TExpression* FunctionExpression(int functionIndex)
{
    CheckFunctionIndex(functionIndex);
    return gExpressions[functionIndex].get();
}

// Releases the expressions, clears the names and histogram state and then frees the temporary
// signals. The installed hooks stay in place.
void FinalizeMathKernels()
{
    for (auto& e : gExpressions) e.reset();
    for (auto& n : gHisticonNames) n.clear();
    StartNewHisticonsAll();
    FreeTemporarySignals();
}

bool FftHintPending() { return gFftHintPending; }
// Stores the wish only; the display changes at the next call of ShowOrHideFFTHint.
void SetFftHintPending(bool value) { gFftHintPending = value; }
int FftHintKey() { return gFftHintKey; }

void ShowOrHideFFTHint()
{
    // All conditions must hold together; without the FFT hook the hint is not shown.
    const bool show = gFftHintPending && gAnyFftOn && gAnyFftOn() && GetRunControl() != 2;
    if (show) {
        // The stored key makes repeated calls harmless: a hint on display is not added twice, and
        // one that was removed is not deleted again.
        if (gFftHintKey == 0) gFftHintKey = THintStack::AddHint(GetS(QStringLiteral("FFTMessage")), 0, htInfo, false);
    } else if (gFftHintKey != 0) {
        THintStack::DelHint(gFftHintKey);
        gFftHintKey = 0;
    }
}

// The setters replace the stored hook without running it; passing null brings back the fallback.
void SetAnyFftFunctionOnQuery(TAnyFftFunctionOnQuery query) { gAnyFftOn = query; }
void SetTdrDifferentialModeQuery(TTdrDifferentialModeQuery query) { gTdrDifferential = query; }
void SetFirstEnabledChannelQuery(TFirstEnabledChannelQuery query) { gFirstEnabledChannel = query; }
void SetTrendBuilder(TTrendBuilder builder) { gTrendBuilder = builder; }
void SetHisticonMeasurementLookup(THisticonMeasurementLookup lookup) { gHisticonLookup = lookup; }
void SetTdrNormalizer(TTdrNormalizer normalizer) { gTdrNormalizer = normalizer; }
