// Formula evaluator: grammar and precedence, positioned syntax errors, the
// evaluation error record, evaluation at the first point and over waveforms
// with absent points.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/Errors.h"
#include "waveforms/Formula.h"
#include "waveforms/SignalObj.h"

namespace {

// The evaluator marks a missing sample with this exact value, so the tests compare it with
// EXPECT_EQ and never with a tolerance.
constexpr double A = kAbsentPoint;

// Sets a source signal to the given values on a 1 ns grid.
void SetSource(int signal, const std::vector<double>& values, const QString& unit = QStringLiteral("V"))
{
    // The source objects are shared by the whole program and the formulas look them up by name, so
    // writing here is what makes CH1 or M2 readable in a formula. InitSignalObjects must have run
    // first, which SetUp sees to.
    TSignalObj& s = SignalObj(signal);
    s.EraseSignal();
    // Puts the signal back to a plain real waveform. A test that wants a complex spectrum must
    // therefore switch it on after calling SetSource, not before.
    s.SetSpectrum(false);
    s.SetTDRTDT_Vert_Scale(tvsVAW);
    s.Set_Non_TDR_OsnEdinicaY(unit);
    s.SetDimens_X_Main(QStringLiteral("s"));
    s.SetDimens_X_Auxiliary(QStringLiteral("s"));
    s.SetArgNaTchkMain(1e-9);
    s.SetFactFirstPointTime(-2e-9);
    s.SetVoltNaDelenieAbs(0.5);
    s.SetKolPointsAbs(int(values.size()));
    // Only the real parts are written; complex tests fill FImVAW themselves.
    for (size_t i = 0; i < values.size(); ++i) s.FReVAW[i] = values[i];
}

// Copies just the counted points, so the result can be compared as a whole and stays valid when
// the signal changes or is freed later.
std::vector<double> Points(const TSignalObj* s)
{
    std::vector<double> v;
    for (int i = 0; i < s->KolPointsAbs(); ++i) v.push_back(s->FReVAW[size_t(i)]);
    return v;
}

// Signals and the error record are global, so each test starts from fresh signal objects and with
// collection off, and hands both back the same way. Without this a failed test would leak its
// state into the next one.
class FormulaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitSignalObjects();
        StopFormulaErrorCollection();
    }
    void TearDown() override
    {
        // Needed even though most tests stop collection themselves: an exception out of Eval or a
        // failed ASSERT skips their own stop call.
        StopFormulaErrorCollection();
        FreeTemporarySignals();
        FinalizeSignalObjects();
    }
    // Loads and evaluates at the first point with the error record collecting.
    double Scalar(const QString& text)
    {
        TExpression e;
        e.LoadFromString(text);
        // Started after the load, so the record read by the callers holds evaluation errors only.
        // A syntax error leaves this helper as an exception.
        StartFormulaErrorCollection();
        TResVariant v = e.Eval(true);
        // Stopping keeps the recorded text and positions, which is why callers can still read them
        // after this helper returns.
        StopFormulaErrorCollection();
        // EXPECT, not ASSERT: a fatal assertion returns without a value and so cannot be used in a
        // function that returns double.
        EXPECT_FALSE(v.IsVector()) << text.toStdString();
        return v.Scalar();
    }
};

TEST_F(FormulaTest, GrammarAndPrecedence)
{
    // Powers group from the right: 2^3^2 is 2^9 = 512, not 8^2 = 64. A leading minus binds tighter
    // than the power, so -2^2 is (-2)^2 = 4. An exponent takes a minus sign but no plus: 1e-2 is
    // 0.01, while 1E+5 reads as 1 plus 5 = 6. An E without digits is dropped, so 1E- is 1. Halves
    // round to the even neighbour: 2 + 4 - 2 = 4.
    const struct {
        const char* text;
        double value;
    } table[] = {
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"2^3^2", 512},
        {"2**3", 8},
        {"2**3**2", 512},
        {"-2^2", 4},
        {"2^-1", 0.5},
        {"2*-3", -6},
        {"2--3", 5},
        {"--2", 2},
        {"+-+2", -2},
        {"10-4-3", 3},
        {"64/4/2", 8},
        {"2*3/4*2", 3},
        {"[1+2]", 3},
        {"{1+2}", 3},
        {"[(1+{2})]*2", 6},
        {"  7 \t*\n 2 ", 14},
        {"sin( pi / 2 )", 1},
        {"SIN(PI/2)", 1},
        {"sIn(Pi/2)", 1},
        {"e", M_E},
        {"5.", 5},
        {"1.5E2", 150},
        {"1.5e2", 150},
        {"1e-2", 0.01},
        {"1E", 1},
        {"1E-", 1},
        {"1E+5", 6},
        {"2e", 2},
        {"007", 7},
        {"0.125", 0.125},
        {"LOG(8, 2)", 3},
        {"log(100,10)+lg(1000)", 5},
        {"ln(e^2)", 2},
        {"sqrt(16)+abs(-3)", 7},
        {"round(2.5)+round(3.5)+round(-2.5)", 4},
        {"trunc(-2.7)+int(2.7)", 0},
        {"cos(0)+tg(0)+arctg(1)*4/pi", 2},
        {"ctg(pi/4)", 1},
        {"arcsin(1)*2/pi+arccos(1)+arcctg(0)*2/pi", 2},
        {"exp(ln(3))", 3},
        {"(-8)^3", -512},
        {"(-2)^-2", 0.25},
        {"0^0+0^2", 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        const double v = Scalar(QString::fromUtf8(row.text));
        // The tolerance is relative above 1 and absolute below: 5.12e-10 for 512, but 1e-12 for
        // 0.01.
        EXPECT_NEAR(v, row.value, 1e-12 * std::max(1.0, std::fabs(row.value)));
        EXPECT_TRUE(FormulaErrorText().isEmpty()) << FormulaErrorText().toStdString();
    }
}

TEST_F(FormulaTest, SyntaxErrorsCarryTheirPosition)
{
    // Positions count from 1, and an error at the end of the text points one past it: 3 for "2+".
    // An unknown identifier is reported just behind its last letter and in capitals, so foo+1
    // gives 4 and 'FOO'. A number that overflows is reported at its first digit; in the last row
    // e300 alone would fit, but the long mantissa pushes it over the range of a double.
    const struct {
        const char* text;
        int pos;
        const char* message;
    } table[] = {
        {"", 1, "Syntax Error"},
        {"   ", 4, "Syntax Error"},
        {"2+", 3, "Syntax Error"},
        {".5", 1, "Syntax Error"},
        {"2PI", 2, "Syntax Error"},
        {"PI(1)", 3, "Syntax Error"},
        {"CH1(2)", 4, "Syntax Error"},
        {"1.2.3", 4, "Syntax Error"},
        {"2*(3", 5, "')' Expected"},
        {"(1+2]", 5, "')' Expected"},
        {"[1+2)", 5, "']' Expected"},
        {"{1", 3, "'}' Expected"},
        {"SIN 1", 5, "'(' Expected"},
        {"SIN[1]", 4, "'(' Expected"},
        {"LOG(8)", 6, "Not enough parameters - ',' Expected"},
        {"SIN(1,2)", 6, "')' Expected"},
        {"foo+1", 4, "Unknown identifier 'FOO'"},
        {"1 + ch5", 8, "Unknown identifier 'CH5'"},
        {"2 ^ * 3", 5, "Syntax Error"},
        {"1 2", 3, "Syntax Error"},
        {"#", 1, "Syntax Error"},
        {"1E400", 1, "Floating point overflow"},
        {"2*1000000000000000000000000000000000000000000000000e300", 3, "Floating point overflow"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        TExpression e;
        // Must precede the load, because syntax errors go into the record as well as into the
        // exception. It also clears what the previous row left.
        StartFormulaErrorCollection();
        try {
            e.LoadFromString(QString::fromUtf8(row.text));
            ADD_FAILURE() << "no error";
        } catch (const EDFEvalLoadError& x) {
            EXPECT_EQ(x.Pos(), row.pos);
            // The same error has two layouts. For "2+" the exception says "(3): Syntax Error" and
            // the record says "Syntax Error   (Pos. = 3)".
            EXPECT_EQ(x.Message(), QStringLiteral("(%1): %2").arg(row.pos).arg(QString::fromUtf8(row.message)));
            EXPECT_EQ(FormulaErrorText(),
                      QString::fromUtf8(row.message) + QStringLiteral("   (Pos. = %1)").arg(row.pos));
            // A syntax error marks a single place, so both ends are equal; evaluation errors span
            // a function name instead.
            EXPECT_EQ(FormulaErrorBeginPos(), row.pos);
            EXPECT_EQ(FormulaErrorEndPos(), row.pos);
        }
        StopFormulaErrorCollection();
        // A failed load leaves nothing that may be evaluated.
        EXPECT_THROW(e.Eval(true), EAssertionFailed);
    }
}

TEST_F(FormulaTest, NestingIsBoundedInsteadOfExhaustingTheStack)
{
    // These two depths, 100 brackets and 150 signs, are ones the limit has to let through.
    const QString deep = QString(100, QLatin1Char('(')) + QStringLiteral("1") + QString(100, QLatin1Char(')'));
    EXPECT_EQ(Scalar(deep), 1);
    const QString minus = QString(150, QLatin1Char('-')) + QStringLiteral("2");
    EXPECT_EQ(Scalar(minus), 2);

    // All within the longest formula (4096 characters), so that the depth refuses them.
    const QString tooDeep[] = {QString(4000, QLatin1Char('(')), QString(4000, QLatin1Char('-')) + QStringLiteral("1"),
                               QStringLiteral("sqrt(").repeated(800)};
    for (const QString& text : tooDeep) {
        TExpression e;
        EXPECT_THROW(e.LoadFromString(text), EDFEvalLoadError);
    }
    // A long flat chain is no nesting.
    EXPECT_EQ(Scalar(QStringLiteral("1") + QStringLiteral("+1").repeated(2000)), 2001);
}

TEST_F(FormulaTest, EvaluationErrorsAreRecordedOnceAndEvaluationGoesOn)
{
    // The first error met in evaluation order stays, as the two swapped rows at the top show. The
    // range covers the function name: in "2 * LG(-1)" LG stands at 5 to 6. Arguments come before
    // their function, so LG(sqrt(-1)) reports the sqrt at 4 to 7. Division has no name to mark,
    // hence -1 for both ends and no position in the text. LOG(-8, 1) has two bad arguments and
    // reports the first.
    const struct {
        const char* text;
        const char* record;
        int begin, end;
    } table[] = {
        {"sqrt(-1)+ln(0)", "Square root from neg. number   (Pos. = 1 .. 4)", 1, 4},
        {"ln(0)+sqrt(-1)", "Logarithm of negative number   (Pos. = 1 .. 2)", 1, 2},
        {"1/0", "Division by Zero", -1, -1},
        {"2 * LG(-1)", "Logarithm of negative number   (Pos. = 5 .. 6)", 5, 6},
        {"LOG(8, 1)", "Base of the logarithm is one   (Pos. = 1 .. 3)", 1, 3},
        {"LOG(-8, 1)", "Logarithm of negative number or zero   (Pos. = 1 .. 3)", 1, 3},
        {"LOG(8, -2)", "Base of the logarithm must be positive   (Pos. = 1 .. 3)", 1, 3},
        {"arcsin(2)", "Arcsine argument must be [-1 .. +1]   (Pos. = 1 .. 6)", 1, 6},
        {" ArcCos(-1.5)", "Arccosine argument must be [-1 .. +1]   (Pos. = 2 .. 7)", 2, 7},
        // NaN travels on through plain arithmetic without a further message.
        {"sqrt(-4)*2+1-3", "Square root from neg. number   (Pos. = 1 .. 4)", 1, 4},
        {"LG(sqrt(-1))", "Square root from neg. number   (Pos. = 4 .. 7)", 4, 7},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_TRUE(std::isnan(Scalar(QString::fromUtf8(row.text))));
        EXPECT_EQ(FormulaErrorText(), QString::fromUtf8(row.record));
        EXPECT_EQ(FormulaErrorBeginPos(), row.begin);
        EXPECT_EQ(FormulaErrorEndPos(), row.end);
    }
    // Without collection nothing is recorded; starting it again clears the record.
    TExpression e;
    e.LoadFromString(QStringLiteral("sqrt(-1)"));
    // The last row's text is still in the record; this pair empties it and leaves collection off
    // for the Eval below.
    StartFormulaErrorCollection();
    StopFormulaErrorCollection();
    EXPECT_TRUE(std::isnan(e.Eval(true).Scalar()));
    EXPECT_TRUE(FormulaErrorText().isEmpty());
}

TEST_F(FormulaTest, FailuresThatEndTheEvaluation)
{
    // NaN passes through plus, minus and times, but as a divisor, a power base or an argument of
    // sqrt or round it ends the evaluation. A negative base needs a whole exponent: (-8)^3 is
    // fine, (-8)^(1/3) is not. Overflow and the poles of ctg and of 0^-1 throw too, unlike 1/0,
    // which is only recorded.
    const struct {
        const char* text;
        const char* message;
    } table[] = {
        {"(-8)^(1/3)", "(0): Neg number to fractional power"},
        {"2*(-2)^0.5+1", "(0): Neg number to fractional power"},
        {"1/sqrt(-1)", "Invalid floating point operation"},
        {"sqrt(sqrt(-1))", "Invalid floating point operation"},
        {"sqrt(-1)^2", "Invalid floating point operation"},
        {"round(ln(-1)*0+sqrt(-1))", "Invalid floating point operation"},
        {"exp(1000)", "Floating point overflow"},
        {"1E300*1E300", "Floating point overflow"},
        {"10^400", "Floating point overflow"},
        {"ctg(0)", "Floating point division by zero"},
        {"0^-1", "Floating point division by zero"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        TExpression e;
        e.LoadFromString(QString::fromUtf8(row.text));
        StartFormulaErrorCollection();
        try {
            e.Eval(true);
            ADD_FAILURE() << "no exception";
        } catch (const EKestraError& x) {
            // The rows raise different exception types, so they are caught by the common base and
            // told apart by message.
            EXPECT_EQ(x.Message(), QString::fromUtf8(row.message));
        }
        StopFormulaErrorCollection();
    }
    // The record keeps what it held before the exception.
    TExpression e;
    e.LoadFromString(QStringLiteral("1/sqrt(-1)"));
    // Eval throws below, and collection stays on until TearDown stops it.
    StartFormulaErrorCollection();
    EXPECT_THROW(e.Eval(true), EInvalidOp);
    // The sqrt recorded its error and returned NaN before the division by that NaN threw.
    EXPECT_EQ(FormulaErrorText(), QStringLiteral("Square root from neg. number   (Pos. = 3 .. 6)"));
}

TEST_F(FormulaTest, SourcesReadAsTheirFirstPoint)
{
    // The later points differ on purpose: using any of them instead of the first would change the
    // results.
    SetSource(Ch1, {3, 100, 100});
    SetSource(snCh2, {-4, A});
    SetSource(snF2, {0.5});
    SetSource(snM4, {2});
    TSignalObj& m1 = SignalObj(snM1);
    SetSource(snM1, {3, 1});
    // Has to follow SetSource, which switches the spectrum flag off.
    m1.SetSpectrum(true);
    m1.SetSpectrFormat(sfComplex);
    m1.FImVAW[0] = 4;
    // Worked values: 3*2 - 4 = 2, |-4|^0.5 = 2, and for M1 the root of 3*3 + 4*4 = 5. With single
    // numbers ch1^ch1 is a true power, 3^3 = 27, unlike the same formula over waveforms.
    const struct {
        const char* text;
        double value;
    } table[] = {
        {"CH1", 3},
        {"ch1*2+Ch2", 2},
        {"abs(CH2)^F2", 2},
        {"M1", 5},  // magnitude of a complex point
        {"LOG(M4^10, m4)", 10},
        {"-ch1", -3},
        {"ch1^ch1", 27},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_NEAR(Scalar(QString::fromUtf8(row.text)), row.value, 1e-12);
    }
}

TEST_F(FormulaTest, WaveformsKeepAbsentPointsAndTheirSources)
{
    // The gaps sit at different indexes, 1 here and 2 in F2, so the result must be absent at both:
    // one missing operand is enough.
    const std::vector<double> ch1 = {0.5, A, -1, 2, 0};
    const std::vector<double> f2 = {1, 2, A, -3, 4};
    SetSource(Ch1, ch1);
    SetSource(snF2, f2);
    TExpression e;
    e.LoadFromString(QStringLiteral("2*sin(CH1)+F2^2"));
    TResVariant v = e.Eval(false);
    ASSERT_TRUE(v.IsVector());
    // The result is a waveform of its own here, not a borrowed source.
    EXPECT_FALSE(v.VectorAssignedWithSource());
    const std::vector<double> got = Points(v.VectoredSignal());
    ASSERT_EQ(got.size(), ch1.size());
    for (size_t i = 0; i < ch1.size(); ++i) {
        SCOPED_TRACE(i);
        if (IsAbsentPoint(ch1[i]) || IsAbsentPoint(f2[i])) EXPECT_EQ(got[i], A);
        else EXPECT_NEAR(got[i], 2 * std::sin(ch1[i]) + f2[i] * f2[i], 1e-12);
    }
    // The sources are read, never changed.
    EXPECT_EQ(Points(&SignalObj(Ch1)), ch1);
    EXPECT_EQ(Points(&SignalObj(snF2)), f2);

    // Where a number formula would record an error or throw, a waveform loses just the sample
    // concerned: 4/CH1 is 8 at 0.5 but absent at 0, and sqrt(CH1) is absent at -1 and at 0.
    // CH1^2^0 groups from the right into CH1^1, so it returns CH1 and not a row of ones. Times 0
    // does not fill a gap.
    const struct {
        const char* text;
        std::vector<double> expected;
    } table[] = {
        {"CH1*0", {0, A, 0, 0, 0}},
        {"CH1^CH1", {0.5, A, -1, 2, 0}},  // a waveform exponent counts as 1
        {"CH1^2^0", {0.5, A, -1, 2, 0}},
        {"1-CH1", {0.5, A, 2, -1, 1}},
        {"-CH1+1", {0.5, A, 2, -1, 1}},
        {"4/CH1", {8, A, -4, 2, A}},  // the reciprocal of 0 is no value
        {"CH1/2", {0.25, A, -0.5, 1, 0}},
        {"CH1-CH1", {0, A, 0, 0, 0}},
        {"3+CH1*2-1", {3, A, 0, 6, 2}},
        {"abs(CH1)", {0.5, A, 1, 2, 0}},
        {"sqrt(CH1)", {std::sqrt(0.5), A, A, std::sqrt(2.0), A}},
        {"round(CH1*3)", {2, A, -3, 6, 0}},
        {"CH1*sqrt(-1)", {A, A, A, A, A}},  // a NaN number makes no samples
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        TExpression x;
        x.LoadFromString(QString::fromUtf8(row.text));
        TResVariant r = x.Eval(false);
        ASSERT_TRUE(r.IsVector());
        const std::vector<double> p = Points(r.VectoredSignal());
        ASSERT_EQ(p.size(), row.expected.size());
        for (size_t i = 0; i < p.size(); ++i) {
            if (IsAbsentPoint(row.expected[i]) || std::isnan(row.expected[i])) EXPECT_EQ(p[i], A) << i;
            else EXPECT_NEAR(p[i], row.expected[i], 1e-12) << i;
        }
    }
    // Checked after all rows, so a formula that worked in place on CH1 would show up here, or
    // already in a later row.
    EXPECT_EQ(Points(&SignalObj(Ch1)), ch1);
}

TEST_F(FormulaTest, ASourceAloneIsBorrowedNotCopied)
{
    SetSource(snM2, {1, 2, 3});
    {
        // The inner block destroys the expression and its result before M2 is read again, so their
        // destructors are tested for leaving the source alone too.
        TExpression e;
        e.LoadFromString(QStringLiteral("((M2))"));
        TResVariant v = e.Eval(false);
        ASSERT_TRUE(v.IsVector());
        EXPECT_TRUE(v.VectorAssignedWithSource());
        // The same object, not an equal copy; brackets around the name make no difference.
        EXPECT_EQ(v.VectoredSignal(), &SignalObj(snM2));
        v.SetScalar(1);  // drops the waveform without freeing the source
        EXPECT_FALSE(v.IsVector());
    }
    EXPECT_EQ(Points(&SignalObj(snM2)), (std::vector<double>{1, 2, 3}));

    // Number-only formulas give a number even over waveforms.
    TExpression e;
    e.LoadFromString(QStringLiteral("2*PI"));
    TResVariant v = e.Eval(false);
    EXPECT_FALSE(v.IsVector());
    EXPECT_DOUBLE_EQ(v.Scalar(), 2 * M_PI);
}

TEST_F(FormulaTest, WaveformsOfDifferentLengthsPairByStride)
{
    std::vector<double> ch1(1000), ch2(500);
    for (int i = 0; i < 1000; ++i) ch1[size_t(i)] = i;
    for (int i = 0; i < 500; ++i) ch2[size_t(i)] = 0.5 * i;
    SetSource(Ch1, ch1);
    SetSource(snCh2, ch2);
    // Gives CH2 a start time unlike that of CH1, so the check below can tell whose time axis the
    // result took.
    SignalObj(snCh2).SetFactFirstPointTime(7);
    TExpression e;
    e.LoadFromString(QStringLiteral("CH1-CH2"));
    TResVariant v = e.Eval(false);
    const TSignalObj* r = v.VectoredSignal();
    ASSERT_EQ(r->KolPointsAbs(), 500);
    EXPECT_DOUBLE_EQ(r->FactFirstPointTime(), -2e-9);  // Ch1's time axis
    // 1000 against 500 points is a stride of 2: result point i pairs ch1[2i] with ch2[i]. At i =
    // 499 that is 998 - 249.5 = 748.5.
    for (int i : {0, 1, 250, 499}) EXPECT_DOUBLE_EQ(r->FReVAW[size_t(i)], 2.0 * i - 0.5 * i) << i;
}

TEST_F(FormulaTest, ComplexSpectraKeepBothParts)
{
    SetSource(snM1, {3, 1, A});
    TSignalObj& m1 = SignalObj(snM1);
    m1.SetSpectrum(true);
    m1.SetSpectrFormat(sfComplex);
    m1.FImVAW[0] = 4;
    m1.FImVAW[1] = -2;
    TExpression e;
    // Twice M1 less M1 is M1 again, in both parts: (6, 8) - (3, 4) = (3, 4). Dropping the
    // imaginary part or using magnitudes would show.
    e.LoadFromString(QStringLiteral("M1*2-M1"));
    TResVariant v = e.Eval(false);
    const TSignalObj* r = v.VectoredSignal();
    ASSERT_TRUE(r->IsComplexSpectrum());
    EXPECT_DOUBLE_EQ(r->FReVAW[0], 3);
    EXPECT_DOUBLE_EQ(r->FImVAW[0], 4);
    EXPECT_DOUBLE_EQ(r->FReVAW[1], 1);
    EXPECT_DOUBLE_EQ(r->FImVAW[1], -2);
    // Doubling in place would have left 8 in the source.
    EXPECT_EQ(m1.FImVAW[0], 4);
}

} // namespace
