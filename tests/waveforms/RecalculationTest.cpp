// Recalculation of F1..F4 in dependency order after acquisitions, cycles
// between functions, and what makes a function outdated.
#include "MathFunctionsTestFixture.h"

#include "framework/EditHandlers.h"

namespace {

class RecalculationTest : public TMathFixture {
protected:
    // M1 holds 0.25 V per point index; M2 a sine of 1 V on bin 8 of its 256
    // points over a mean of 0.3 V. Memories never change by themselves.
    static void FillMemories()
    {
        for (int m : {snM1, snM2}) {
            SignalSources().SetEnablity(m, true);
            MainStatusTable().SetSigStatus(m, ssCalculated);
        }
        Fill(snM1, [](int i) { return 0.25 * i; });
        Fill(snM2, [](int i) { return 0.3 + std::sin(2 * M_PI * 8 * i / kPoints); });
    }
};

double A(int i) { return 0.01 * i - 1; }
double B(int i) { return 0.5 + 0.002 * i; }

TEST_F(RecalculationTest, FunctionsOfFunctionsAreComputedInDependencyOrder)
{
    const struct {
        const char* definitions;
        int passesF1Later;  // F1 waits for a later function
        std::function<double(int)> f1;
        std::function<double(int)> f2;
    } cases[] = {
        // F2 uses F1: one pass.
        {":F1:ArithmOp Add;Source1 Ch1;Source2 Ch2;On ON;:F2:ArithmOp Multiply;Source1 F1;Source2 Constant;Const 2;On ON",
         0, [](int i) { return A(i) + B(i); }, [](int i) { return 2 * (A(i) + B(i)); }},
        // F1 uses F2: F2 in the first pass, F1 in the second.
        {":F2:ArithmOp Multiply;Source1 Ch1;Source2 Constant;Const 2;On ON;:F1:ArithmOp Add;Source1 F2;Source2 Ch1;On ON",
         1, [](int i) { return 3 * A(i); }, [](int i) { return 2 * A(i); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definitions);
        Run(QString::fromLatin1(c.definitions));
        Acquire();
        ASSERT_EQ(Status(snF1), ssPainted);
        ASSERT_EQ(Status(snF2), ssPainted);
        for (int i : {0, 99, 255}) {
            EXPECT_NEAR(Point(snF1, i), c.f1(i), 1e-12);
            EXPECT_NEAR(Point(snF2, i), c.f2(i), 1e-12);
        }
        // New data flows through both again.
        Fill(Ch1, [](int i) { return 0.01 * i - 1 + 0.25; });
        Acquire();
        EXPECT_NEAR(Point(snF1, 10), c.f1(10) + (c.passesF1Later ? 0.75 : 0.25), 1e-12);
        Fill(Ch1, [](int i) { return A(i); });
        Run(QStringLiteral(":F1:On OFF;:F2:On OFF"));
        Acquire();
        EXPECT_EQ(Status(snF1), ssIsAbsent);
        EXPECT_EQ(Status(snF2), ssIsAbsent);
    }
    EXPECT_EQ(DialogCount(), 0u);
}

TEST_F(RecalculationTest, FunctionsWaitingForEachOtherAreReportedOnce)
{
    Run(QStringLiteral(":F2:ArithmOp Multiply;Source1 Ch1;Source2 Constant;Const 2;On ON"));
    Run(QStringLiteral(":F1:ArithmOp Add;Source1 F2;Source2 Ch1;On ON"));
    Acquire();
    ASSERT_EQ(Status(snF1), ssPainted);
    ASSERT_EQ(Status(snF2), ssPainted);

    Run(QStringLiteral(":F2:ArithmOp Add;Source1 F1;Source2 Ch1"));
    Acquire();
    EXPECT_EQ(Status(snF1), ssMustRecalc);
    EXPECT_EQ(Status(snF2), ssMustRecalc);
    ASSERT_EQ(DialogCount(), 1u);
    EXPECT_EQ(LastDialog(), QStringLiteral("Function(s) F1, F2 includes\r\nincorrect argument(s)"));
    EXPECT_EQ(LastCycleReport(), LastDialog());
    Acquire();
    Acquire();
    EXPECT_EQ(DialogCount(), 1u);  // an unchanged report is not shown again

    // Breaking the cycle clears the report; a new cycle is shown again.
    Run(QStringLiteral(":F2:Source1 Ch2"));
    Acquire();
    EXPECT_EQ(Status(snF1), ssPainted);
    EXPECT_EQ(Status(snF2), ssPainted);
    EXPECT_TRUE(LastCycleReport().isEmpty());
    Run(QStringLiteral(":F2:Source1 F1"));
    Acquire();
    EXPECT_EQ(DialogCount(), 2u);
}

TEST_F(RecalculationTest, FunctionsDefinedOnEachOtherFromTheStartStayAbsentUnreported)
{
    // Sources can only name functions that are on.
    Run(QStringLiteral(":F1:On ON;:F2:On ON"));
    Run(QStringLiteral(":F1:ArithmOp Add;Source1 F2;Source2 Ch1;:F2:ArithmOp Add;Source1 F1;Source2 Ch1"));
    ASSERT_EQ(MathHandlers(0)->Source[0]->GetValueForProgram(), snF2);
    Acquire();
    Acquire();
    EXPECT_EQ(Status(snF1), ssIsAbsent);
    EXPECT_EQ(Status(snF2), ssIsAbsent);
    EXPECT_EQ(DialogCount(), 0u);
}

TEST_F(RecalculationTest, DefinitionChangesOutdateWithoutNewData)
{
    Run(QStringLiteral(":F1:ArithmOp Add;Source1 Ch1;Source2 Constant;Const 0.5;On ON"));
    Acquire();
    ASSERT_EQ(Status(snF1), ssPainted);
    EXPECT_NEAR(Point(snF1, 3), A(3) + 0.5, 1e-12);
    const int32_t before = MainStatusTable().GetIntegralArgumena(snF1);
    EXPECT_EQ(before, CalcFunctionFingerprint(snF1));

    // Only the constant changes: a new fingerprint and a new waveform.
    Run(QStringLiteral(":F1:Const 0.75"));
    EXPECT_NE(CalcFunctionFingerprint(snF1), before);
    EXPECT_TRUE(FunctionNeedsRecalc(snF1));
    Acquire(0);
    EXPECT_EQ(Status(snF1), ssPainted);
    EXPECT_NEAR(Point(snF1, 3), A(3) + 0.75, 1e-12);

    // Nothing changed: nothing is recomputed.
    SignalObj(snF1).FReVAW[3] = 42;
    Acquire(0);
    EXPECT_EQ(Point(snF1, 3), 42);

    // An operand that disappears makes the function absent; it comes back with it.
    SignalSources().SetEnablity(snM1, true);
    MainStatusTable().SetSigStatus(snM1, ssCalculated);
    Fill(snM1, [](int i) { return 0.001 * i; });
    Run(QStringLiteral(":F1:Source2 M1"));
    Acquire();
    ASSERT_EQ(Status(snF1), ssPainted);
    MainStatusTable().SetSigStatus(snM1, ssIsAbsent);
    Acquire();
    EXPECT_EQ(Status(snF1), ssIsAbsent);
    MainStatusTable().SetSigStatus(snM1, ssCalculated);
    Acquire();
    EXPECT_EQ(Status(snF1), ssPainted);
    EXPECT_NEAR(Point(snF1, 9), A(9) + 0.009, 1e-12);
}

// Every setting a function's result depends on outdates it, also where its
// operand is a memory that brings no new data. Expected values by hand from
// the operations: a spectrum's bin of a sine on that bin is the sine's
// amplitude times the window's constant term (1, Hann 0.5); the mean is bin
// 0; NOT is 1 below the threshold; Rescale multiplies; Power raises; a
// logarithm to base a is ln x / ln a; Sine takes sin(factor x); Ceil rounds
// x / step up and multiplies by the step.
TEST_F(RecalculationTest, EverySettingOfTheResultOutdatesItsFunction)
{
    FillMemories();
    const struct {
        const char* definition;
        const char* change;
        int point;
        double before, after;
    } rows[] = {
        {":F1:Category FFT;FFTOp FftMagn;Source1 M2;Window Rectang", ":F1:Window Hanning", 8, 1.0, 0.5},
        {":F1:Category FFT;FFTOp FftMagn;Source1 M2;Window Rectang", ":F1:Suppress DC", 0, 0.3, 0},
        {":F1:Category BitOp;BitOp NOT;Source1 M1;Thresh1 0.05", ":F1:Thresh1 0.5", 1, 0, 1},
        {":F1:Category Arithm;ArithmOp Rescale;Source1 M1;ResMult 1", ":F1:ResMult 3", 2, 0.5, 1.5},
        {":F1:Category Algebra;AlgebraOp PowerA;Source1 M1;PowerExp 2", ":F1:PowerExp 3", 8, 4, 8},
        {":F1:Category Algebra;AlgebraOp LogA;Source1 M1;LogBase 2", ":F1:LogBase 4", 16, 2, 1},
        {":F1:Category Trigonom;TrigonOp Sine;Source1 M1;YScaleRad 1", ":F1:YScaleRad 0.5", 4, std::sin(1.0),
         std::sin(0.5)},
        {":F1:Category Arithm;ArithmOp Ceil;Source1 M1;RoundTo 1", ":F1:RoundTo 0.5", 5, 2, 1.5},
    };
    Run(QStringLiteral(":F1:On ON"));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.change);
        Run(QString::fromLatin1(r.definition));
        Acquire(0);
        ASSERT_EQ(Status(snF1), ssPainted);
        EXPECT_NEAR(Point(snF1, r.point), r.before, 1e-9);
        Run(QString::fromLatin1(r.change));
        EXPECT_TRUE(FunctionNeedsRecalc(snF1));
        Acquire(0);
        EXPECT_EQ(Status(snF1), ssPainted);
        EXPECT_NEAR(Point(snF1, r.point), r.after, 1e-9);
    }
}

// While stopped no hand-over comes: a changed definition is recalculated by
// the refresh, an unchanged one is left alone, and one that cannot be
// computed is not tried again until something changes.
TEST_F(RecalculationTest, WhileStoppedTheRefreshRecalculatesChangedDefinitionsOnly)
{
    FillMemories();
    Run(QStringLiteral(":F1:Category FFT;FFTOp FftMagn;Source1 M2;On ON"));
    RecalculateChangedFunctions();
    ASSERT_EQ(Status(snF1), ssPainted);
    EXPECT_NEAR(Point(snF1, 8), 1.0, 1e-9);

    SignalObj(snF1).FReVAW[8] = 42;
    RecalculateChangedFunctions();
    EXPECT_EQ(Point(snF1, 8), 42) << "nothing changed";

    Run(QStringLiteral(":F1:Window Hanning"));
    RecalculateChangedFunctions();
    EXPECT_EQ(Status(snF1), ssPainted);
    EXPECT_NEAR(Point(snF1, 8), 0.5, 1e-9);

    // A spectrum of a record with an absent point cannot be computed.
    SignalObj(snM1).FReVAW[3] = kAbsentPoint;
    Run(QStringLiteral(":F2:Category FFT;FFTOp FftMagn;Source1 M1;On ON"));
    RecalculateChangedFunctions();
    EXPECT_EQ(Status(snF2), ssNotCalc);
    SignalObj(snF2).FReVAW[5] = 42;
    RecalculateChangedFunctions();
    EXPECT_EQ(Point(snF2, 5), 42) << "not tried again";
    Run(QStringLiteral(":F2:Window Hanning"));
    RecalculateChangedFunctions();
    EXPECT_NE(Point(snF2, 5), 42) << "tried again after a change";
}

TEST_F(RecalculationTest, FingerprintsAndTheirChecks)
{
    const struct {
        double x;
        int32_t expected;
    } norm[] = {{0, 0}, {1e-41, 0}, {0.4, 400000000}, {-1234.5, -123450000}, {123456789012.0, 123456789},
                {1.5, 150000000}, {999999999.9, 1000000000}};
    for (const auto& n : norm) EXPECT_EQ(NormalizeToInt(n.x), n.expected) << n.x;

    EXPECT_EQ(CalcFunctionFingerprint(Ch1), 0);
    EXPECT_EQ(CalcFunctionFingerprint(snM2), 555);
    EXPECT_THROW(CalcFunctionFingerprint(snDB), EKestraError);
    EXPECT_THROW(CalcAndDrawFuncOrSpectr(snM1), EKestraError);
    EXPECT_THROW(OperandOfFunction(5, snF1), EKestraError);
    EXPECT_THROW(OperandOfFunction(1, snM1), EKestraError);

    // Defaults of F1: Add of Ch1 and Ch2, Const 0.4 and the initial scales.
    const double a = 0 + 37 * 0 - 1001 * 0 - 1981 * 20 + 0 + 0 + 0 + 1001 * 1 - 0 - 177 * 1 - 0;
    EXPECT_EQ(CalcFunctionFingerprint(snF1), NormalizeToInt(0.4 + a) + 101 * 0 + 74 * 16 + 37 * 16 + 1);
    EXPECT_EQ(OperandOfFunction(2, snF1), snCh2);
    EXPECT_EQ(OperandOfFunction(3, snF1), snNone);  // beyond the operand count
}

} // namespace
