// Math functions defined by remote commands and computed by the recalculation
// after an acquisition, over real channel waveforms.
#include "MathFunctionsTestFixture.h"

#include "framework/LanguageStrings.h"
#include "waveforms/Operations.h"

namespace {

// Each test sends settings as remote commands, triggers a recalculation and compares points,
// statuses and error texts of the function waveforms with values worked out in the test. Ch1 and
// Ch2 start as two straight lines, so the expected result at point i is a plain formula in i.
// Settings stay in the command tree within a test, and a later command builds on the earlier ones.
// A function has to be switched on and recalculated before its waveform is read, which is why the
// status is asserted ahead of the points.
class MathFunctionsTest : public TMathFixture {};

double A(int i) { return 0.01 * i - 1; }
double B(int i) { return 0.5 + 0.002 * i; }

TEST_F(MathFunctionsTest, OperationsChosenByCategoryAndListComputeTheirWaveform)
{
    // The code shows that category and list entry were resolved together, the function gives the
    // waveform. Rows share one tree: YScaleRad 2 from the Sine row still holds in the HCosine row,
    // hence cosh(2 * A).
    const struct {
        const char* commands;
        int code;
        std::function<double(int)> expected;
    } cases[] = {
        {"F1:Category Arithm;ArithmOp Add", 0, [](int i) { return A(i) + B(i); }},
        {"F1:Category Arithm;ArithmOp Subtract", 1, [](int i) { return A(i) - B(i); }},
        {"F1:Category Arithm;ArithmOp Divide", 3, [](int i) { return A(i) / B(i); }},
        {"F1:Category Arithm;ArithmOp Multiply;Source2 Constant;Const 2.5", 2, [](int i) { return A(i) * 2.5; }},
        {"F1:Category Arithm;ArithmOp Rescale;ResMult 3;ResOffset -1", 18, [](int i) { return 3 * A(i) - 1; }},
        {"F1:Category Arithm;ArithmOp Absolute", 16, [](int i) { return std::fabs(A(i)); }},
        {"F1:Category Arithm;ArithmOp Round;RoundTo 0.25", 27,
         [](int i) { return 0.25 * std::nearbyint(A(i) / 0.25); }},
        {"F1:Category Algebra;AlgebraOp Square", 22, [](int i) { return A(i) * A(i); }},
        {"F1:Category Algebra;AlgebraOp SqRtOfSum", 5, [](int i) { return std::hypot(A(i), B(i)); }},
        {"F1:Category Algebra;AlgebraOp PowerA;PowerExp 3", 21, [](int i) { return std::pow(A(i), 3); }},
        {"F1:Category Algebra;AlgebraOp ExpE", 30, [](int i) { return std::exp(A(i)); }},
        {"F1:Category Trigonom;TrigonOp Sine;YScaleRad 2", 36, [](int i) { return std::sin(2 * A(i)); }},
        {"F1:Category Trigonom;TrigonOp HCosine", 45, [](int i) { return std::cosh(2 * A(i)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        // Both sources are set again for each row, because the Multiply row leaves Source2 on
        // Constant and the rows after it would inherit that.
        Run(QStringLiteral(":F1:Source1 Ch1;:F1:Source2 Ch2;:") + QLatin1String(c.commands) + QStringLiteral(";:F1:On ON"));
        EXPECT_EQ(GetMathOperationCode(0), c.code);
        Acquire();
        ASSERT_EQ(Status(snF1), ssPainted);
        ASSERT_EQ(SignalObj(snF1).KolPointsAbs(), kPoints);
        // First and last point, one in between, and point 100 where A is zero. In the Round row
        // point 7 gives -0.93 / 0.25 = -3.72, rounded to -4, so -1.
        for (int i : {0, 7, 100, 255}) EXPECT_NEAR(Point(snF1, i), c.expected(i), 1e-9) << "point " << i;
        Run(QStringLiteral(":F1:On OFF"));
        Acquire();
        EXPECT_EQ(Status(snF1), ssIsAbsent);
    }
}

TEST_F(MathFunctionsTest, BitOperationUsesThresholdsAndInversionOfTheSettings)
{
    // Ch1 passes 0 and Ch2 passes 0.7 both around point 100, so the AND of the two changes its
    // level there.
    Run(QStringLiteral(":F2:Category BitOp;BitOp AND;Source1 Ch1;Source2 Ch2;Thresh1 0;Thresh2 0.7;:F2:On ON"));
    EXPECT_EQ(GetMathOperationCode(1), int(MathOp::t4oAND));
    Acquire();
    ASSERT_EQ(Status(snF2), ssPainted);
    // The same operation is computed by calling the kernel directly, with null for the two unused
    // operands. A difference would mean that the settings reached the kernel wrongly.
    std::array<TSignalObj*, 4> ops{&SignalObj(Ch1), &SignalObj(snCh2), nullptr, nullptr};
    TSignalObj expected(snF3);
    ASSERT_TRUE(DoBitOpWith(ops, {0, 0.7, 0.05, 0.05}, 0, MathOp::t4oAND, &expected));
    // Two constant waveforms would also agree point by point, so the loop records whether both
    // levels occur.
    bool bothLevels = false;
    for (int i = 0; i < kPoints; ++i) {
        EXPECT_EQ(Point(snF2, i), expected.FReVAW[size_t(i)]) << i;
        bothLevels = bothLevels || Point(snF2, i) != Point(snF2, 0);
    }
    EXPECT_TRUE(bothLevels);  // the thresholds decide within this record
}

TEST_F(MathFunctionsTest, FormulaFunctionsFollowTheirText)
{
    // The formula first, then the category, and the other way round.
    Run(QStringLiteral(":F1:Formula 2*CH1+CH2;:F1:Category Formula;:F1:On ON"));
    // F3 reads the waveform of F1, so within one recalculation F1 must be ready before F3 is
    // computed.
    Run(QStringLiteral(":F3:Category Formula;:F3:Formula F1^2-1;:F3:On ON"));
    EXPECT_EQ(GetMathOperationCode(0), int(MathOp::tFormulaEditor));
    Acquire();
    ASSERT_EQ(Status(snF1), ssPainted);
    ASSERT_EQ(Status(snF3), ssPainted);
    for (int i : {0, 50, 255}) {
        EXPECT_NEAR(Point(snF1, i), 2 * A(i) + B(i), 1e-12);
        EXPECT_NEAR(Point(snF3, i), std::pow(2 * A(i) + B(i), 2) - 1, 1e-9);
    }
    // A new text is computed without waiting for new data.
    Run(QStringLiteral(":F1:Formula CH2*3"));
    // A channel mask of 0 means that no channel brought new data. F1 still has to follow its new
    // text: 3 * B(10) = 3 * 0.52 = 1.56.
    Acquire(0);
    EXPECT_NEAR(Point(snF1, 10), 3 * B(10), 1e-12);
    Acquire();
    // F3 squares the new F1, 1.56 * 1.56 - 1 = 1.4336, and is checked after a recalculation with
    // new data.
    EXPECT_NEAR(Point(snF3, 10), 9 * B(10) * B(10) - 1, 1e-9);
}

TEST_F(MathFunctionsTest, FormulaWithSyntaxErrorIsClearedAndLeavesTheFormulaCategory)
{
    Run(QStringLiteral(":F1:Category Formula"));
    EXPECT_TRUE(MathHandlers(0)->On->Disabled());  // no formula yet
    // A remote client learns why its formula was refused.
    EXPECT_THROW(Run(QStringLiteral(":F1:Formula 2*(CH1")), EKestraError);
    // The refused text is not kept. With the formula empty the function goes back to the
    // arithmetic category, where On can be used again.
    EXPECT_EQ(MathHandlers(0)->Formula->GetValueForProgram(), QString());
    EXPECT_EQ(Ask(QStringLiteral(":F1:Category?")), QStringLiteral("ARITHM"));
    EXPECT_FALSE(MathHandlers(0)->On->Disabled());
}

TEST_F(MathFunctionsTest, SpectraThroughFunctions)
{
    // A sine of amplitude 0.8 V in bin 8 of 256 points.
    Fill(Ch1, [](int i) { return 0.8 * std::sin(2 * M_PI * 8 * i / kPoints); });
    // F1 gives magnitudes and F2 the complex spectrum of the same channel. F3 transforms F2 back,
    // which needs the real and imaginary parts that F1 does not offer.
    Run(QStringLiteral(":F1:Category FFT;FFTOp FftMagn;Source1 Ch1;On ON"));
    Run(QStringLiteral(":F2:Category FFT;FFTOp Fft;Source1 Ch1;On ON"));
    Run(QStringLiteral(":F3:Category FFT;FFTOp IFFT;Source1 F2;On ON"));
    EXPECT_TRUE(IsAnyFftFunctionOn());
    Acquire();
    ASSERT_EQ(Status(snF1), ssPainted);
    ASSERT_EQ(Status(snF2), ssPainted);
    ASSERT_EQ(Status(snF3), ssPainted);
    EXPECT_TRUE(SignalObj(snF1).Spectrum());
    EXPECT_TRUE(SignalObj(snF2).IsComplexSpectrum());
    // Eight whole periods fit the record, so the sine falls into bin 8 with its full amplitude and
    // bin 20 stays at zero.
    EXPECT_NEAR(Point(snF1, 8), 0.8, 1e-9);
    EXPECT_NEAR(Point(snF1, 20), 0, 1e-9);
    EXPECT_TRUE(IsModulusSignal(snF1));
    // The inverse transform gives the sine back.
    for (int i : {0, 3, 77}) EXPECT_NEAR(Point(snF3, i), 0.8 * std::sin(2 * M_PI * 8 * i / kPoints), 1e-9);
}

TEST_F(MathFunctionsTest, OperandKindMismatchIsReportedOnceAndLeavesTheFunctionAbsent)
{
    // F1 is a valid complex spectrum. F2 then asks for the absolute value of complex data and F3
    // for the inverse transform of a time waveform, so those two fail for opposite reasons.
    Run(QStringLiteral(":F1:Category FFT;FFTOp Fft;Source1 Ch1;On ON"));
    Run(QStringLiteral(":F2:Category Arithm;ArithmOp Absolute;Source1 F1;On ON"));
    Run(QStringLiteral(":F3:Category FFT;FFTOp IFFT;Source1 Ch2;On ON"));
    Acquire();
    EXPECT_EQ(Status(snF1), ssPainted);
    EXPECT_EQ(Status(snF2), ssIsAbsent);
    EXPECT_EQ(Status(snF3), ssIsAbsent);
    // The index is zero-based: 1 is F2 and 2 is F3.
    EXPECT_EQ(FunctionErrorText(1), QStringLiteral("\"Absolute\" function is not available for complex argunemt!"));
    EXPECT_EQ(FunctionErrorText(2),
              QStringLiteral("\"Inverse FFT\" function is not available for non-complex argunemt Ch2!"));
    const size_t shown = DialogCount();
    EXPECT_EQ(shown, 2u);
    Acquire();
    Acquire();
    EXPECT_EQ(DialogCount(), shown);  // the same texts are not shown again
}

TEST_F(MathFunctionsTest, OperationsWithoutWaveformLeaveTheFunctionAbsent)
{
    // A function over an empty memory waits for it.
    SignalSources().SetEnablity(snM1, true);
    Run(QStringLiteral(":F1:Category Arithm;ArithmOp Add;Source1 M1;Source2 Ch1;On ON"));
    Acquire();
    EXPECT_EQ(Status(snF1), ssIsAbsent);
    // Waiting for an operand differs from failing: the function is absent, yet no error is
    // recorded.
    EXPECT_FALSE(FunctionCalcFailed(0));
    // Dispatching codes outside a dispatcher's range is refused, not computed.
    for (int code : {int(MathOp::t2oLastEmpty), int(MathOp::t4oLastEmpty)}) {
        // The code goes straight into the selector and the function is computed by a direct call,
        // so the exception reaches the test.
        MathHandlers(0)->Operation->ChangeValueFromProgram(code);
        EXPECT_THROW(CalcMathFunction(0), EKestraError) << code;
    }
}

TEST_F(MathFunctionsTest, QueriesOverFunctionSettings)
{
    // List positions do not follow the codes: items 4, 5 and 6 of category 0 give 24, 26 and 25.
    // Several pairs share 55, so a code does not lead back to one list entry.
    const struct {
        int category, item, code;
    } map[] = {{0, 4, 24}, {0, 5, 26}, {0, 6, 25}, {0, 11, 18}, {1, 13, 5}, {2, 11, 47}, {3, 6, 54},
               {4, 6, 55}, {5, 3, 59}, {5, 6, 62}, {6, 2, 66}, {7, 0, 67}, {0, 12, 55}, {9, 0, 55}};
    for (const auto& m : map) EXPECT_EQ(OperationOfListItem(m.category, m.item), m.code) << m.category << "/" << m.item;
    // The codes sit on both sides of each change in the operand count: 7 and 8, 14 and 15, 65, 66
    // and 67.
    const struct {
        int code, count;
    } counts[] = {{0, 2}, {7, 2}, {8, 4}, {14, 4}, {15, 1}, {65, 1}, {66, 3}, {67, 1}};
    for (const auto& c : counts) EXPECT_EQ(OperandCountOfOperation(c.code), c.count) << c.code;

    Run(QStringLiteral(":F1:On ON;:F2:Category Arithm;ArithmOp Subtract;Source1 Ch2;Source2 F1;On ON"));
    EXPECT_TRUE(FunctionUsesSignal(1, snCh2));
    EXPECT_TRUE(FunctionUsesSignal(1, snF1));
    // Just the operands of F2 itself are looked at, and Ch1 is not among them.
    EXPECT_FALSE(FunctionUsesSignal(1, Ch1));
    Run(QStringLiteral(":F2:ArithmOp Absolute"));
    EXPECT_FALSE(FunctionUsesSignal(1, snF1));  // only the first operand counts now
    EXPECT_TRUE(IsSignalUsedByAnyFunction(snCh2));
    EXPECT_EQ(GetTrendParameter(0), 0);
    EXPECT_EQ(GetTrendParameter(3), 3);
    EXPECT_FALSE(IsAnyFftFunctionOn());
}

} // namespace
