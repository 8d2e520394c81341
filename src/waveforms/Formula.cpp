/*
 * Parses a formula text by recursive descent into a tree of elements and evaluates that tree to a
 * number or a waveform. Parsing runs from sums down through products and powers to numbers,
 * brackets, identifiers and signs, and Eval walks the same tree. TResVariant carries the values
 * upwards and tells temporaries, which may be overwritten, from borrowed source waveforms, which
 * may not. Idle temporaries sit in a shared pool and the first error goes into a shared record;
 * both are process-wide and unlocked, so formulas belong on one thread.
 */
#include "waveforms/Formula.h"

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "waveforms/Operations.h"
#include "waveforms/OperationsInternal.h"
#include "waveforms/SignalObj.h"

namespace {

// Element nesting beyond this is refused while parsing: each bracket level
// takes five elements, so this allows two hundred levels of brackets.
constexpr int kMaxElementDepth = 1000;

const TFloat kE = std::exp(1.0);
const long double kLn10 = std::log(10.0L);
constexpr TFloat kNaN = std::numeric_limits<TFloat>::quiet_NaN();

// ---- formula error record ----
struct TFormulaErrorRecord {
    // Empty means that no error has been recorded yet; RecordFormulaError relies on this to keep
    // the first one.
    QString Text;
    int BeginPos = 0;
    int EndPos = 0;
    // While this is off, messages are dropped, but syntax errors are still thrown.
    bool Collecting = false;
};
TFormulaErrorRecord& ErrorRecord()
{
    static TFormulaErrorRecord r;
    return r;
}

// ---- temporary waveforms ----
constexpr size_t kKeptTemporaries = 4;
std::vector<std::unique_ptr<TSignalObj>>& TemporaryPool()
{
    static std::vector<std::unique_ptr<TSignalObj>> pool;
    return pool;
}

// A reused temporary starts as a new one would (its buffers aside, which every
// kernel writes before use).
void ResetTemporary(TSignalObj& s)
{
    s.EraseSignal();
    s.SetSegmentedSignal(false);
    s.FCurrSegmentFirstIndex = 0;
    s.FPointsBeforeLeft = 0;
    s.FMaxModul = 0;
    s.FWindowFnc = wfRectang;
    s.FEpsilon = 0;
    s.FTDRTDT_Vert_Scale = tvsVAW;
    s.FTDRTDT_AmplitudeWithPolarity = 0;
    s.FTDRTDT_Zero = 0;
    s.FTDRTDTSuppressionVerticalScale = false;
    s.FTDRTDT_SuppressZero_Gain_or_RhoOhm = false;
    s.FTDR_RefPlaneTime = 0;
    s.FTDR_Normalization = false;
    s.FFirstPointTimeBeforeFFT = 0;
    s.FScreenLeftBeforeFFT = 0;
    s.FSecByDivBeforeFFT = 0;
}

} // namespace

// ============================================================================
// EDFEvalLoadError
// ============================================================================

EDFEvalLoadError::EDFEvalLoadError(const QString& message, const QString& text, int pos)
    : EKestraError(message), FPos(pos), FText(text)
{
}

// The message carries the position in front while FText keeps the bare words: "Syntax Error" at 7
// gives "(7): Syntax Error".
EDFEvalLoadError EDFEvalLoadError::CreateAtPos(const QString& Msg, int Pos)
{
    return EDFEvalLoadError(QStringLiteral("(%1): %2").arg(Pos).arg(Msg), Msg, Pos);
}

// ============================================================================
// Temporaries and TResVariant
// ============================================================================

TSignalObj* AcquireTemporarySignal()
{
    // The caller owns the result and hands it back through ReleaseTemporarySignal, directly or by
    // giving it to a TResVariant.
    auto& pool = TemporaryPool();
    if (pool.empty()) return new TSignalObj(snNone);
    TSignalObj* s = pool.back().release();
    pool.pop_back();
    ResetTemporary(*s);
    return s;
}

void ReleaseTemporarySignal(TSignalObj* signal)
{
    if (!signal) return;
    auto& pool = TemporaryPool();
    // The pool takes ownership of up to four idle waveforms; a fifth is deleted at once, which
    // bounds the memory held between evaluations.
    if (pool.size() < kKeptTemporaries) pool.emplace_back(signal);
    else delete signal;
}

// Frees only the idle waveforms; those held by a TResVariant at this moment are not in the pool
// and stay valid.
void FreeTemporarySignals() { TemporaryPool().clear(); }

TResVariant::~TResVariant() { FreeVecorWhenError(); }

TResVariant::TResVariant(TResVariant&& other) noexcept
    : FScalar(other.FScalar), FVector(other.FVector), FVectorAssignedWithSource(other.FVectorAssignedWithSource)
{
    // The moved-from value must forget the waveform, or both destructors would release the same
    // temporary.
    other.FVector = nullptr;
    other.FVectorAssignedWithSource = false;
}

TResVariant& TResVariant::operator=(TResVariant&& other) noexcept
{
    // Without this test a self-assignment would release the waveform it is about to keep.
    if (this != &other) {
        FreeVecorWhenError();
        FScalar = other.FScalar;
        FVector = other.FVector;
        FVectorAssignedWithSource = other.FVectorAssignedWithSource;
        other.FVector = nullptr;
        other.FVectorAssignedWithSource = false;
    }
    return *this;
}

void TResVariant::SetScalar(TFloat v)
{
    FreeVecorWhenError();
    FScalar = v;
}

TSignalObj* TResVariant::GetOrCreateVectoredSignal()
{
    // A waveform already held is returned as it is, even a borrowed one, so code that needs a
    // fresh target calls this on an empty value.
    if (!FVector) {
        FVector = AcquireTemporarySignal();
        FVectorAssignedWithSource = false;
    }
    return FVector;
}

void TResVariant::AssignFVectorWithSignal(int signal)
{
    // The source is looked up before the old waveform is released, so an exception from the lookup
    // leaves the value unchanged.
    TSignalObj* s = &SignalObj(signal);
    FreeVecorWhenError();
    FVector = s;
    FVectorAssignedWithSource = true;
}

void TResVariant::AdoptTemporary(TSignalObj* temporary)
{
    // Takes ownership. The argument must not be the waveform already held, because that one is
    // released first.
    FreeVecorWhenError();
    FVector = temporary;
    FVectorAssignedWithSource = false;
}

// Runs on every replacement and on destruction, not just after errors. A borrowed source is merely
// forgotten, while a temporary goes back to the pool.
void TResVariant::FreeVecorWhenError()
{
    if (FVector && !FVectorAssignedWithSource) ReleaseTemporarySignal(FVector);
    FVector = nullptr;
    FVectorAssignedWithSource = false;
}

// ============================================================================
// Error record
// ============================================================================

void StartFormulaErrorCollection()
{
    auto& r = ErrorRecord();
    r.Text.clear();
    r.BeginPos = 0;
    r.EndPos = 0;
    r.Collecting = true;
}

void StopFormulaErrorCollection() { ErrorRecord().Collecting = false; }
bool FormulaErrorCollecting() { return ErrorRecord().Collecting; }
const QString& FormulaErrorText() { return ErrorRecord().Text; }
int FormulaErrorBeginPos() { return ErrorRecord().BeginPos; }
int FormulaErrorEndPos() { return ErrorRecord().EndPos; }

void RecordFormulaError(const QString& message, int beginPos, int endPos)
{
    auto& r = ErrorRecord();
    // Only the first message of a collection is kept, since later ones are often consequences of
    // it.
    if (!r.Collecting || !r.Text.isEmpty()) return;
    r.Text = message;
    // Positions count from 1, so callers pass -1 when there is none and the suffix is left out. A
    // range of 3 to 5 adds "(Pos. = 3 .. 5)".
    if (beginPos > 0) {
        if (beginPos == endPos) r.Text += QStringLiteral("   (Pos. = %1)").arg(beginPos);
        else r.Text += QStringLiteral("   (Pos. = %1 .. %2)").arg(beginPos).arg(endPos);
    }
    r.BeginPos = beginPos;
    r.EndPos = endPos;
}

// ============================================================================
// Identifiers
// ============================================================================

namespace {

// The order has to match kIdentifiers row by row, since the parser stores a table row and Eval
// compares it with these names. The source rows must also stay together in signal order, because
// Eval subtracts idCH1 to get the signal number.
enum TIdentifierRow {
    idPI, idE, idABS, idSQRT, idROUND, idTRUNC, idINT, idSIN, idCOS, idTG, idCTG, idARCSIN, idARCCOS, idARCTG,
    idARCCTG, idEXP, idLOG, idLG, idLN, idCH1, idCH2, idCH3, idCH4, idF1, idF2, idF3, idF4, idM1, idM2, idM3, idM4
};

const TFormulaIdentifier kIdentifiers[kFormulaIdentifierCount] = {
    {"PI", idkConstant},      {"E", idkConstant},        {"ABS", idkFunction},    {"SQRT", idkFunction},
    {"ROUND", idkFunction},   {"TRUNC", idkFunction},    {"INT", idkFunction},    {"SIN", idkFunction},
    {"COS", idkFunction},     {"TG", idkFunction},       {"CTG", idkFunction},    {"ARCSIN", idkFunction},
    {"ARCCOS", idkFunction},  {"ARCTG", idkFunction},    {"ARCCTG", idkFunction}, {"EXP", idkFunction},
    {"LOG", idkFunction2},    {"LG", idkFunction},       {"LN", idkFunction},     {"CH1", idkSource},
    {"CH2", idkSource},       {"CH3", idkSource},        {"CH4", idkSource},      {"F1", idkSource},
    {"F2", idkSource},        {"F3", idkSource},         {"F4", idkSource},       {"M1", idkSource},
    {"M2", idkSource},        {"M3", idkSource},         {"M4", idkSource},
};

// Restricted to ASCII on purpose of the arithmetic: the number parser subtracts '0' from the code,
// which would give wrong values for other Unicode digits.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// ---- scalar arithmetic with the checks that stand for the floating-point traps ----

TFloat CheckOverflow(TFloat r)
{
    // An infinite result counts as overflow even when an operand was infinite already; NaN passes
    // through.
    if (std::isinf(r)) throw EOverflow();
    return r;
}

TFloat ScalarArith(TFloat a, TFloat b, int op)
{
    switch (op) {
    case MathOp::t2oAdd: return CheckOverflow(a + b);
    case MathOp::t2oSubtr: return CheckOverflow(a - b);
    case MathOp::t2oMult: return CheckOverflow(a * b);
    default:
        if (std::isnan(b)) throw EInvalidOp();
        // A zero divisor, negative zero included, gives NaN and a message instead of an exception,
        // so the evaluation runs on. The default case stands for division.
        if (std::fabs(b) == 0) {
            RecordFormulaError(QStringLiteral("Division by Zero"), -1, -1);
            return kNaN;
        }
        return CheckOverflow(a / b);
    }
}

TFloat ScalarPower(TFloat base, TFloat exponent)
{
    if (std::isnan(base) || std::isnan(exponent)) throw EInvalidOp();
    // A negative base is accepted with a whole exponent: (-2)^3 is -8, while (-8)^0.5 throws.
    if (base < 0 && exponent != std::trunc(exponent))
        throw EDFEvalLoadError::CreateAtPos(QStringLiteral("Neg number to fractional power"), 0);
    // Tested before the base, so 0^0 is 1; only a negative exponent on a zero base throws.
    if (exponent == 0) return 1;
    if (base == 0) {
        if (exponent > 0) return 0;
        throw EZeroDivide();
    }
    return CheckOverflow(std::pow(base, exponent));
}

// Runs a point-wise kernel on a waveform value: in place on a temporary, into a
// new temporary for a borrowed source.
template <class Kernel>
TResVariant ApplyKernel(TResVariant arg, Kernel kernel)
{
    // The argument must hold a waveform. For a temporary the kernel gets the same object as source
    // and result, so it has to work in place. The returned value is never borrowed.
    TSignalObj* s = arg.VectoredSignal();
    if (!arg.VectorAssignedWithSource()) {
        kernel(s, s);
        return arg;
    }
    TResVariant r;
    kernel(s, r.GetOrCreateVectoredSignal());
    return r;
}

// A waveform value the caller may change: a borrowed source is copied first.
void MakeOwned(TResVariant& v)
{
    if (!v.IsVector() || !v.VectorAssignedWithSource()) return;
    TResVariant copy;
    mathkernel::CopyAsShown(copy.GetOrCreateVectoredSignal(), v.VectoredSignal());
    v = std::move(copy);
}

// Combines the next operand of a sum or product into the accumulator.
void Combine(TResVariant& acc, TResVariant v, int op)
{
    // The accumulator must not be a borrowed source, because a waveform in it is overwritten in
    // place. EvalChain sees to that with MakeOwned before the first call, and the results put into
    // it here are temporaries.
    if (!acc.IsVector() && !v.IsVector()) {
        acc.SetScalar(ScalarArith(acc.Scalar(), v.Scalar(), op));
        return;
    }
    if (acc.IsVector()) {
        TSignalObj* a = acc.VectoredSignal();
        if (v.IsVector()) DoTwoArgArithmOp(a, v.VectoredSignal(), a, 0, false, op);
        else DoTwoArgArithmOp(a, nullptr, a, v.Scalar(), true, op);
        return;
    }
    // A number, then a waveform: the waveform carries the result.
    const TFloat c = acc.Scalar();
    acc = ApplyKernel(std::move(v), [c, op](TSignalObj* s, TSignalObj* r) {
        switch (op) {
        case MathOp::t2oAdd:
        case MathOp::t2oMult: DoTwoArgArithmOp(s, nullptr, r, c, true, op); break;
        case MathOp::t2oSubtr:
            // A number minus a waveform is computed as the negated waveform plus the number: for 5
            // - 2 the point becomes -2, then -2 + 5 = 3.
            DoOneArgSimpleOp(s, r, MathOp::t1oInvert, 0, 1);
            DoTwoArgArithmOp(r, nullptr, r, c, true, MathOp::t2oAdd);
            break;
        default:
            // A number divided by a waveform is computed as the reciprocal times the number: for 6
            // / 4 the point becomes 0.25, then 0.25 * 6 = 1.5.
            DoOneArgSimpleOp(s, r, MathOp::t1oArg_1, 0, 1);
            DoTwoArgArithmOp(r, nullptr, r, c, true, MathOp::t2oMult);
            break;
        }
    });
}

// The multi-operand evaluation shared by sums and products.
TResVariant EvalChain(const TMultiChildAbstractElement& e, bool InZeroPoint, int plainOp, int taggedOp)
{
    // A single operand passes through untouched and uncopied, so the formula "CH1" yields the
    // borrowed source itself.
    if (e.Count() == 1) return e.Child(0)->Eval(InZeroPoint);
    TResVariant acc = e.Child(0)->Eval(InZeroPoint);
    MakeOwned(acc);
    // Folds from the left, so 10 - 4 - 3 is 6 - 3 = 3. Tag 1 on a child means that the operator
    // before it was '-' or '/'.
    for (int i = 1; i < e.Count(); ++i) {
        TAbstractElement* child = e.Child(i);
        Combine(acc, child->Eval(InZeroPoint), child->Tag() == 1 ? taggedOp : plainOp);
    }
    return acc;
}

} // namespace

const TFormulaIdentifier& FormulaIdentifier(int row)
{
    if (row < 0 || row >= kFormulaIdentifierCount) throw ERangeError();
    return kIdentifiers[row];
}

int FindFormulaIdentifier(const QString& upperName)
{
    // The comparison is exact, so the name has to be in upper case already; -1 means unknown.
    for (int i = 0; i < kFormulaIdentifierCount; ++i)
        if (upperName == QLatin1String(kIdentifiers[i].Name)) return i;
    return -1;
}

// ============================================================================
// Element base and parse primitives
// ============================================================================

TAbstractElement::TAbstractElement(TAbstractElement* Parent) : FParent(Parent)
{
    // The child gets its own copy of text and position and starts one level deeper, which is what
    // the nesting limit counts.
    if (Parent) {
        FEval_S = Parent->FEval_S;
        FPos = Parent->FPos;
        FDepth = Parent->FDepth + 1;
    }
}

void TAbstractElement::Load()
{
    // The position is taken from the parent again, since the parent may have advanced after this
    // element was constructed.
    if (FParent) FPos = FParent->FPos;
    FBeginPos = FPos;
    FEndPos = FPos;
    Clear();
    // Tested before Parse descends further, so deep nesting ends in a syntax error instead of an
    // exhausted stack.
    if (FDepth > kMaxElementDepth) RaiseSyntaxError(QStringLiteral("Formula is nested too deeply"));
    SkipBlanks();
    Parse();
}

QChar TAbstractElement::CurrentChar() const
{
    // FPos counts from 1. Past the end the null character is returned, which matches no token, so
    // the parsers can compare without testing for the end.
    return IsEnd() || FPos < 1 ? QChar(0) : FEval_S.at(FPos - 1);
}

// The end test is essential: the null character delivered past the end is also below 33 and would
// keep this loop running forever.
void TAbstractElement::SkipBlanks()
{
    while (!IsEnd() && CurrentChar().unicode() <= 32) Advance();
}

void TAbstractElement::RaiseSyntaxError(const QString& message)
{
    // Recorded before the throw, so the message and its position survive even if the exception is
    // caught and dropped.
    RecordFormulaError(message, FPos, FPos);
    throw EDFEvalLoadError::CreateAtPos(message, FPos);
}

void TAbstractElement::SyntaxError() { RaiseSyntaxError(QStringLiteral("Syntax Error")); }

TResVariant TSingleChildElement::EvalChild(bool InZeroPoint)
{
    KASSERT(FChild, QStringLiteral("Formula element without its operand"));
    return FChild->Eval(InZeroPoint);
}

// ============================================================================
// Grammar levels
// ============================================================================

void TOperation_Plus_Minus::Parse()
{
    // The first operand is mandatory. For "1 - 2 + 3" the children are 1, 2 and 3, and only the 2
    // gets tag 1; the operators themselves are not stored.
    CreateRegisterAndLoad<TOperation_Multiply_Divide>();
    for (;;) {
        SkipBlanks();
        const QChar c = CurrentChar();
        if (c != QLatin1Char('+') && c != QLatin1Char('-')) break;
        Advance();
        auto* child = CreateRegisterAndLoad<TOperation_Multiply_Divide>();
        if (c == QLatin1Char('-')) child->SetTag(1);
    }
}

TResVariant TOperation_Plus_Minus::Eval(bool InZeroPoint)
{
    return EvalChain(*this, InZeroPoint, MathOp::t2oAdd, MathOp::t2oSubtr);
}

void TOperation_Multiply_Divide::Parse()
{
    CreateRegisterAndLoad<TOperation_Power>();
    for (;;) {
        SkipBlanks();
        const QChar c = CurrentChar();
        if (c != QLatin1Char('*') && c != QLatin1Char('/')) break;
        Advance();
        auto* child = CreateRegisterAndLoad<TOperation_Power>();
        if (c == QLatin1Char('/')) child->SetTag(1);
    }
}

TResVariant TOperation_Multiply_Divide::Eval(bool InZeroPoint)
{
    return EvalChain(*this, InZeroPoint, MathOp::t2oMult, MathOp::t2oDiv);
}

void TOperation_Power::Parse()
{
    CreateRegisterAndLoad<TMaxLevelOperation>();
    for (;;) {
        SkipBlanks();
        // '**' means the same as '^'. As FPos counts from 1, at(FPos) is the character after the
        // current one. The pair has to be consumed at this level, or the product level would take
        // its first '*' as a multiplication.
        if (CurrentChar() == QLatin1Char('^')) {
            Advance();
        } else if (CurrentChar() == QLatin1Char('*') && FPos < FEval_S.size() &&
                   FEval_S.at(FPos) == QLatin1Char('*')) {
            Advance();
            Advance();
        } else {
            break;
        }
        CreateRegisterAndLoad<TMaxLevelOperation>();
    }
}

TResVariant TOperation_Power::Eval(bool InZeroPoint)
{
    const int last = Count() - 1;
    // Powers group from the right: 2^3^2 starts with 2, makes 3^2 = 9 and then 2^9 = 512.
    if (last == 0) return Child(0)->Eval(InZeroPoint);
    // From the right: a waveform exponent counts as 1, so only the leftmost
    // base of a chain can be a waveform.
    TResVariant running = Child(last)->Eval(InZeroPoint);
    for (int i = last - 1; i >= 0; --i) {
        const TFloat exponent = running.IsVector() ? 1 : running.Scalar();
        // Storing the number releases a waveform exponent before the base is evaluated, so its
        // temporary can be reused there.
        running.SetScalar(exponent);
        TResVariant base = Child(i)->Eval(InZeroPoint);
        if (base.IsVector()) {
            running = ApplyKernel(std::move(base), [exponent](TSignalObj* s, TSignalObj* r) {
                DoOneArgSimpleOp(s, r, MathOp::t1oPower, 0, exponent);
            });
        } else {
            running.SetScalar(ScalarPower(base.Scalar(), exponent));
        }
    }
    return running;
}

void TMaxLevelOperation::Parse()
{
    // One character decides the kind of operand. A number has to begin with a digit, so ".5" is a
    // syntax error while "0.5" is accepted.
    const QChar c = CurrentChar();
    if (IsDigit(c)) CreateRegisterAndLoad<TNumberConstant>();
    else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) CreateRegisterAndLoad<TParentheses>();
    else if (IsLetter(c) || c == QLatin1Char('_')) CreateRegisterAndLoad<TIdentifierElement>();
    else if (c == QLatin1Char('+') || c == QLatin1Char('-')) CreateRegisterAndLoad<TUnaryOperation>();
    else SyntaxError();
}

void TParentheses::Parse()
{
    // The opening bracket fixes the closing one: "(1]" fails with "')' Expected". Inside, parsing
    // restarts at the sum level.
    const QChar open = CurrentChar();
    const QChar close = open == QLatin1Char('(') ? QLatin1Char(')') : open == QLatin1Char('[') ? QLatin1Char(']')
                                                                                               : QLatin1Char('}');
    Advance();
    CreateRegisterAndLoad<TOperation_Plus_Minus>();
    SkipBlanks();
    if (CurrentChar() != close) RaiseSyntaxError(QStringLiteral("'%1' Expected").arg(close));
    Advance();
}

void TUnaryOperation::Parse()
{
    FMinus = CurrentChar() == QLatin1Char('-');
    Advance();
    // The sign takes just the next operand and therefore binds tighter than a power: -2^2 is
    // (-2)^2 = 4. It also allows repeated signs and exponents such as 2^-1.
    CreateRegisterAndLoad<TMaxLevelOperation>();
}

TResVariant TUnaryOperation::Eval(bool InZeroPoint)
{
    TResVariant v = EvalChild(InZeroPoint);
    // A plus sign changes nothing, so a borrowed source stays borrowed and uncopied.
    if (!FMinus) return v;
    if (!v.IsVector()) {
        v.SetScalar(-v.Scalar());
        return v;
    }
    return ApplyKernel(std::move(v), [](TSignalObj* s, TSignalObj* r) {
        DoOneArgSimpleOp(s, r, MathOp::t1oInvert, 0, 1);
    });
}

// Each pass of the loop reads one run of digits and files it by state. For "1.25E-2" the first
// pass sets m = 1, the second reads f = 25 with s = 0.01 and gives m = 1.25, and the third reads f
// = 2 and scales by 10^-2 to 0.0125.
void TNumberConstant::Parse()
{
    enum { stInteger, stFraction, stExponent } state = stInteger;
    bool digits = false;
    long double m = 0, s = 1, value = 0;
    int expSign = 1;
    // Kept so that a range error points at the first digit rather than behind the number.
    const int start = FPos;
    for (;;) {
        long double f = 0;
        while (IsDigit(CurrentChar())) {
            f = f * 10 + (CurrentChar().unicode() - '0');
            if (state == stFraction) s /= 10;
            digits = true;
            Advance();
        }
        if (state == stExponent) {
            // Ten to the power n is computed as e^(n ln 10). The scale is tested by itself,
            // because a zero mantissa times an infinite scale would give NaN.
            const long double scale = std::exp(expSign * f * kLn10);
            if (std::isinf(scale)) {
                FPos = start;
                RaiseSyntaxError(EOverflow().Message());
            }
            value = m * scale;
            break;
        }
        if (state == stInteger) m = f;
        else m = m + s * f;
        const QChar c = CurrentChar().toUpper();
        if (c == QLatin1Char('E') && digits) {
            Advance();
            state = stExponent;
            if (CurrentChar() == QLatin1Char('-')) {
                expSign = -1;
                Advance();
            }
            continue;
        }
        // A second point ends the number: "1.2.3" yields 1.2, and the rest is refused by
        // TExpression as trailing text.
        if (c == QLatin1Char('.') && state == stInteger) {
            Advance();
            state = stFraction;
            continue;
        }
        value = m;
        break;
    }
    // A number beyond the double range is refused where it stands.
    if (!(std::fabs(value) <= std::numeric_limits<double>::max())) {
        FPos = start;
        RaiseSyntaxError(EOverflow().Message());
    }
    FValue = double(value);
}

void TIdentifierElement::Parse()
{
    // The first character was already checked by TMaxLevelOperation, so it is consumed without a
    // test.
    Advance();
    while (IsDigit(CurrentChar()) || IsLetter(CurrentChar()) || CurrentChar() == QLatin1Char('_')) Advance();
    // FBeginPos counts from 1 and mid from 0. For "SIN(1)" FPos is 4 after the name, so mid(0, 3)
    // gives "SIN". Load sets FBeginPos before skipping blanks, so this depends on the parent level
    // having skipped them.
    const QString name = FEval_S.mid(FBeginPos - 1, FPos - FBeginPos).toUpper();
    FEndPos = FPos - 1;
    FIndex = FindFormulaIdentifier(name);
    if (FIndex < 0) RaiseSyntaxError(QStringLiteral("Unknown identifier '%1'").arg(name));
    const TIdentifierKind kind = kIdentifiers[FIndex].Kind;
    // Constants and sources end with their name. A bracket after one, as in "PI(2)", is left over
    // and fails as trailing text.
    if (kind != idkFunction && kind != idkFunction2) return;
    SkipBlanks();
    if (CurrentChar() != QLatin1Char('(')) RaiseSyntaxError(QStringLiteral("'(' Expected"));
    Advance();
    CreateRegisterAndLoad<TOperation_Plus_Minus>();
    // The second argument is the base of the logarithm, so LOG(8, 2) is 3.
    if (kind == idkFunction2) {
        SkipBlanks();
        if (CurrentChar() != QLatin1Char(','))
            RaiseSyntaxError(QStringLiteral("Not enough parameters - ',' Expected"));
        Advance();
        CreateRegisterAndLoad<TOperation_Plus_Minus>();
    }
    SkipBlanks();
    if (CurrentChar() != QLatin1Char(')')) RaiseSyntaxError(QStringLiteral("')' Expected"));
    Advance();
}

// ============================================================================
// Identifier evaluation
// ============================================================================

namespace {

// The trigonometric operation of a function row, or -1.
int TrigOperationOf(int row)
{
    switch (row) {
    case idSIN: return MathOp::t1oSin;
    case idCOS: return MathOp::t1oCos;
    case idTG: return MathOp::t1oTan;
    case idCTG: return MathOp::t1oCotan;
    case idARCSIN: return MathOp::t1oASin;
    case idARCCOS: return MathOp::t1oACos;
    case idARCTG: return MathOp::t1oATan;
    case idARCCTG: return MathOp::t1oACotan;
    default: return -1;
    }
}

TFloat RecordedNaN(const char* message, int b, int e)
{
    // Evaluation continues with NaN, and the recorded message is what tells this from an ordinary
    // NaN.
    RecordFormulaError(QString::fromLatin1(message), b, e);
    return kNaN;
}

TFloat ScalarFunction(int row, TFloat x, int b, int e)
{
    // Two kinds of failure are kept apart: a value outside the domain records a message over the
    // name's positions and returns NaN, while a NaN argument or an overflow throws in the
    // functions that test for it.
    switch (row) {
    case idABS: return std::fabs(x);
    case idSQRT:
        if (std::isnan(x)) throw EInvalidOp();
        return x >= 0 ? std::sqrt(x) : RecordedNaN("Square root from neg. number", b, e);
    case idROUND:
        if (std::isnan(x)) throw EInvalidOp();
        // With the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5
        // gives 4.
        return std::nearbyint(x);
    case idTRUNC:
    case idINT:
        if (std::isnan(x)) throw EInvalidOp();
        // Cuts towards zero, so -1.7 gives -1.
        return std::trunc(x);
    case idSIN: return std::sin(x);
    case idCOS: return std::cos(x);
    case idTG: return std::tan(x);
    case idCTG: {
        const TFloat t = std::tan(x);
        if (t == 0) throw EZeroDivide();
        return CheckOverflow(1 / t);
    }
    case idARCSIN:
    case idARCCOS:
        if (std::isnan(x)) throw EInvalidOp();
        if (x < -1 || x > 1)
            return RecordedNaN(row == idARCSIN ? "Arcsine argument must be [-1 .. +1]"
                                               : "Arccosine argument must be [-1 .. +1]",
                               b, e);
        return row == idARCSIN ? std::asin(x) : std::acos(x);
    case idARCTG: return std::atan(x);
    // Keeps the result between 0 and pi and continuous through zero: x = -1 gives pi/2 + pi/4 =
    // 3pi/4, where atan(1 / x) would give -pi/4.
    case idARCCTG: return M_PI / 2 - std::atan(x);
    case idEXP: return CheckOverflow(std::exp(x));
    case idLG:
    case idLN: {
        // NaN passes on silently here, so a message already recorded for its cause is the only
        // one.
        if (std::isnan(x)) return kNaN;
        if (x <= 0) return RecordedNaN("Logarithm of negative number", b, e);
        const TFloat r = row == idLG ? std::log10(x) : std::log(x);
        return std::isfinite(r) ? r : RecordedNaN("Logarithm error", b, e);
    }
    default: KASSERT_FAIL(QStringLiteral("Unknown formula function"));
    }
}

TResVariant VectorFunction(int row, TResVariant x)
{
    // Expects a waveform and the row of a one-argument function. LOG is not among the cases
    // because it goes through Logarithm.
    const int trig = TrigOperationOf(row);
    return ApplyKernel(std::move(x), [row, trig](TSignalObj* s, TSignalObj* r) {
        if (trig >= 0) {
            DoTrigonometricOp(s, r, trig, 1);
            return;
        }
        switch (row) {
        case idABS: DoOneArgSimpleOp(s, r, MathOp::t1oAbs, 0, 1); break;
        case idSQRT: DoOneArgSimpleOp(s, r, MathOp::t1oSqRt, 0, 1); break;
        case idROUND: DoRoundingOp(s, r, MathOp::t1oRound, 1); break;
        case idTRUNC:
        case idINT: DoRoundingOp(s, r, MathOp::t1oFix, 1); break;
        case idEXP: DoExpLog(s, r, MathOp::t1oExp, 0); break;
        case idLG: DoExpLog(s, r, MathOp::t1oLg, 0); break;
        case idLN: DoExpLog(s, r, MathOp::t1oLn, 0); break;
        default: KASSERT_FAIL(QStringLiteral("Unknown formula function"));
        }
    });
}

TResVariant Logarithm(TResVariant x, TResVariant a, int b, int e)
{
    // The base must be a number. A waveform base gives a NaN number even when x is a waveform.
    if (a.IsVector()) return TResVariant(RecordedNaN("Base of the logarithm is vector", b, e));
    const TFloat base = a.Scalar();
    // For a waveform the base goes to the kernel as it is; the checks below cover numbers only.
    if (x.IsVector()) {
        return ApplyKernel(std::move(x), [base](TSignalObj* s, TSignalObj* r) {
            DoExpLog(s, r, MathOp::t1oLogA, base);
        });
    }
    const TFloat v = x.Scalar();
    if (std::isnan(v) || std::isnan(base)) return TResVariant(kNaN);
    if (v <= 0) return TResVariant(RecordedNaN("Logarithm of negative number or zero", b, e));
    // Base 1 has to be refused before the division, since its logarithm is zero. Bases between 0
    // and 1 are valid: 8 to the base 0.5 gives -3.
    if (base == 1) return TResVariant(RecordedNaN("Base of the logarithm is one", b, e));
    if (base <= 0) return TResVariant(RecordedNaN("Base of the logarithm must be positive", b, e));
    const TFloat r = std::log(v) / std::log(base);
    return TResVariant(std::isfinite(r) ? r : RecordedNaN("Logarithm error", b, e));
}

} // namespace

TResVariant TIdentifierElement::Eval(bool InZeroPoint)
{
    KASSERT(FIndex >= 0 && FIndex < kFormulaIdentifierCount, QStringLiteral("Formula identifier not parsed"));
    switch (kIdentifiers[FIndex].Kind) {
    case idkConstant: return TResVariant(FIndex == idPI ? TFloat(M_PI) : kE);
    case idkSource: {
        // Source rows map onto signal numbers by their distance from CH1: F1 is row 23 and CH1 row
        // 19, so F1 is signal 4.
        const int signal = FIndex - idCH1;
        TResVariant v;
        // With InZeroPoint a source is a single number read at index 0, so the whole formula
        // evaluates in numbers. Otherwise the source waveform is borrowed, not copied, and
        // ApplyKernel or MakeOwned must stand between it and any change.
        if (InZeroPoint) v.SetScalar(SignalObj(signal).GetModulOf_PointOfSignalAbs(0));
        else v.AssignFVectorWithSignal(signal);
        return v;
    }
    case idkFunction2: {
        KASSERT(Count() == 2, QStringLiteral("Formula function without its arguments"));
        TResVariant x = Child(0)->Eval(InZeroPoint);
        TResVariant a = Child(1)->Eval(InZeroPoint);
        return Logarithm(std::move(x), std::move(a), FBeginPos, FEndPos);
    }
    case idkFunction: {
        KASSERT(Count() == 1, QStringLiteral("Formula function without its argument"));
        TResVariant x = Child(0)->Eval(InZeroPoint);
        if (x.IsVector()) return VectorFunction(FIndex, std::move(x));
        return TResVariant(ScalarFunction(FIndex, x.Scalar(), FBeginPos, FEndPos));
    }
    }
    return TResVariant();
}

// ============================================================================
// TExpression
// ============================================================================

TExpression::TExpression(TAbstractElement* Parent) : TOperation_Plus_Minus(Parent) {}

void TExpression::Clear()
{
    TOperation_Plus_Minus::Clear();
    // Load calls Clear too, so the flag stays down until LoadFromString reaches its end, and a
    // failed load leaves an expression that Eval refuses.
    FLoaded = false;
}

void TExpression::LoadFromString(const QString& S)
{
    Clear();
    // A formula is a line a person writes: a text of megabytes would take
    // seconds and gigabytes to parse for nothing.
    if (S.size() > kMaxFormulaLength) {
        FEval_S.clear();
        // Puts the reported position on the first character beyond the limit.
        FPos = kMaxFormulaLength + 1;
        RaiseSyntaxError(QStringLiteral("Formula is longer than %1 characters").arg(kMaxFormulaLength));
    }
    FEval_S = S;
    FPos = 1;
    FBeginPos = 1;
    Load();
    SkipBlanks();
    // The sum level stops at the first character it cannot use, so leftovers as in "1 2" or "2)"
    // are caught only here.
    if (!IsEnd()) SyntaxError();
    FLoaded = true;
}

TResVariant TExpression::Eval(bool InZeroPoint)
{
    KASSERT(FLoaded, QStringLiteral("Formula evaluated without a successful load"));
    return TOperation_Plus_Minus::Eval(InZeroPoint);
}
