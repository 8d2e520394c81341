// Vertical scales of the math functions: auto-range after computations, the
// settings that fit each view of a spectrum, and their display texts.
#include "MathFunctionsTestFixture.h"

#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "waveforms/MathScales.h"

namespace {

// Checks which scale a function ends up with when its computed proposal and a value set by the
// user compete, and which scale settings can be used for each view of a spectrum. Changes go in
// through commands, handlers or the scale and middle of a channel; a recalculation then carries
// them to ScalesCoefficients, the F1 handlers and the F1 signal object. The tests compare these
// three places with each other, so expected values are mostly taken from an earlier step and the
// order of steps matters.
class MathScalesTest : public TMathFixture {
protected:
    static TMathFunctionHandlers& F1() { return *MathHandlers(0); }
    static double VoltScale() { return F1().VoltScale->GetValueForProgram(); }
};

TEST_F(MathScalesTest, AutoRangeKeepsTheUsersScaleUntilTheProposalMovesTenfold)
{
    Run(QStringLiteral(":F1:ArithmOp Add;Source1 Ch1;Source2 Ch2;On ON"));
    Acquire();
    const double proposal = ScalesCoefficients(0).Scale;
    ASSERT_GT(proposal, 0);
    EXPECT_DOUBLE_EQ(VoltScale(), proposal);
    EXPECT_EQ(F1().VoltScale->Dimension(), QStringLiteral("V/div"));
    EXPECT_DOUBLE_EQ(SignalObj(snF1).VoltNaDelenieAbs(), proposal);

    // The user's scale survives recomputations of the same kind...
    F1().VoltScale->ChangeValueFromProgram(proposal * 3);
    // Read back instead of computed as three times the proposal, so the later comparisons hold
    // even if the handler adjusts the number.
    const double users = VoltScale();
    ASSERT_NE(users, proposal);
    Acquire();
    EXPECT_DOUBLE_EQ(VoltScale(), users);
    EXPECT_DOUBLE_EQ(SignalObj(snF1).VoltNaDelenieAbs(), users);  // the handler's value is what is shown

    // ...and within a factor 10 of the proposal,
    Fill(Ch1, [](int i) { return 0.01 * i - 1; }, kPoints, 2.5);
    Fill(snCh2, [](int i) { return 0.5 + 0.002 * i; }, kPoints, 2.5);
    Acquire();
    EXPECT_DOUBLE_EQ(VoltScale(), users);
    // but a proposal 20 times larger resets it.
    Fill(Ch1, [](int i) { return 0.01 * i - 1; }, kPoints, 10);
    Fill(snCh2, [](int i) { return 0.5 + 0.002 * i; }, kPoints, 10);
    Acquire();
    // The local variable still holds the first proposal. The channel scale of 10 is 20 times the
    // original 0.5 but just 4 times the step before, so the tenfold limit is not counted from one
    // recalculation to the next.
    EXPECT_GT(ScalesCoefficients(0).Scale, 10 * proposal);
    EXPECT_DOUBLE_EQ(VoltScale(), ScalesCoefficients(0).Scale);

    // A new operation resets the scale even for an equal proposal.
    F1().VoltScale->ChangeValueFromProgram(ScalesCoefficients(0).Scale * 2);
    // The scale was doubled just before, so finding the proposal again afterwards proves a reset.
    // The operation code kept with the scale changes from 0 to 1.
    Run(QStringLiteral(":F1:ArithmOp Subtract"));
    Acquire();
    EXPECT_EQ(ScalesCoefficients(0).Operation, 1);
    EXPECT_DOUBLE_EQ(VoltScale(), ScalesCoefficients(0).Scale);
}

TEST_F(MathScalesTest, AMiddleThatMovesFarIsRecentredWithWholeDivisionsAroundIt)
{
    // A rescale by 1 with offset 0 passes the channel through, so moving the middle of Ch1 moves
    // the middle of F1 by the same amount.
    Run(QStringLiteral(":F1:ArithmOp Rescale;Source1 Ch1;ResMult 1;ResOffset 0;On ON"));
    Acquire();
    const double d = ScalesCoefficients(0).Scale;
    ASSERT_GT(d, 0);
    const double m0 = F1().VoltOffset->GetValueForProgram();

    // Within four divisions: no re-centring.
    TSignalObj& ch1 = SignalObj(Ch1);
    ch1.SetMiddle_Y_Value(m0 + 3 * d);
    Acquire();
    EXPECT_DOUBLE_EQ(F1().VoltOffset->GetValueForProgram(), m0);

    // 7.3 is beyond four divisions and deliberately not whole, so the rounding of the limits
    // shows.
    ch1.SetMiddle_Y_Value(m0 + 7.3 * d);
    Acquire();
    const double M = SignalObj(snF1).Middle_Y_Value();
    EXPECT_NEAR(M, m0 + 7.3 * d, 1e-9 * d);
    EXPECT_DOUBLE_EQ(ScalesCoefficients(0).MiddleVal, M);
    EXPECT_NEAR(F1().VoltOffset->GetValueForProgram(), M, d / 1000);
    // The limits lie 30 divisions either side, rounded to whole divisions. With a middle of 7.3 d
    // the maximum is 37 d and the minimum -23 d.
    EXPECT_NEAR(F1().VoltOffset->Max(), d * std::nearbyint((M + 30 * d) / d), d / 1000);
    EXPECT_NEAR(F1().VoltOffset->Min(), d * std::nearbyint((M - 30 * d) / d), d / 1000);
    EXPECT_EQ(F1().VoltOffset->Dimension(), QStringLiteral("V"));
}

TEST_F(MathScalesTest, ViewsOfASpectrumShowOnlyTheirScaleSettings)
{
    Fill(Ch1, [](int i) { return std::sin(2 * M_PI * 4 * i / kPoints); });
    Run(QStringLiteral(":F1:Category FFT;FFTOp Fft;Source1 Ch1;On ON"));
    Acquire();
    ASSERT_TRUE(SignalObj(snF1).IsComplexSpectrum());
    EXPECT_FALSE(F1().ComplexScale->Disabled());

    // A setting counts as shown when it is neither hidden nor disabled; one of the two flags is
    // enough to take it away.
    auto visible = [](TAppleHandler* h) { return !h->Invisible() && !h->Disabled(); };
    // The rows build on each other: the third sends just the linear scale type and relies on the
    // magnitude view chosen by the second. The logarithm switch is usable for the magnitude alone.
    const struct {
        const char* commands;
        bool volt, db, phase, logSwitch;
    } views[] = {
        {":F1:ComplexScale Phase", false, false, true, false},
        {":F1:ComplexScale Magnitude;VScaleType Logarithm", false, true, false, true},
        {":F1:VScaleType Linear", true, false, false, true},
        {":F1:ComplexScale Real", true, false, false, false},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.commands);
        Run(QString::fromLatin1(v.commands));
        // The handlers have different classes, so the list names the common base type to let one
        // loop take them.
        for (TAppleHandler* h : std::initializer_list<TAppleHandler*>{F1().VoltScale, F1().VoltPosit, F1().VoltOffset})
            EXPECT_EQ(visible(h), v.volt);
        for (TAppleHandler* h : std::initializer_list<TAppleHandler*>{F1().DBScale, F1().DBPosit, F1().DBOffset})
            EXPECT_EQ(visible(h), v.db);
        for (TAppleHandler* h : std::initializer_list<TAppleHandler*>{F1().PhaseScale, F1().PhasePosit, F1().PhaseOffset})
            EXPECT_EQ(visible(h), v.phase);
        EXPECT_EQ(!F1().VScaleType->Disabled(), v.logSwitch);
    }
    // The shown view reaches the signal object.
    EXPECT_EQ(SignalObj(snF1).SpectrScale(), csReal);

    // Switched off: nothing to set.
    Run(QStringLiteral(":F1:On OFF"));
    EXPECT_TRUE(F1().ComplexScale->Disabled() || !SignalSources().GetEnablity(snF1));
    EXPECT_TRUE(F1().VoltScale->Disabled());
}

TEST_F(MathScalesTest, PhaseAndDbTexts)
{
    Run(QStringLiteral(":F1:ArithmOp Add;Source1 Ch1;Source2 Ch2;On ON"));
    Acquire();
    // The stored value is not in degrees: 1 reads as 45 degrees per division, and the command
    // value 90 is stored as 2.
    EXPECT_DOUBLE_EQ(F1().PhaseScale->GetValueForProgram(), 1);
    EXPECT_EQ(PhaseScaleText(1, F1().PhaseScale), QStringLiteral("45 °/div"));
    Run(QStringLiteral(":F1:PhaseScale 90"));
    EXPECT_DOUBLE_EQ(F1().PhaseScale->GetValueForProgram(), 2);
    // The text functions take the number as an argument and the handler for its context, so 20 is
    // formatted without being set.
    EXPECT_EQ(DbScaleText(20, F1().DBScale), QStringLiteral("20 dBV/div"));
    EXPECT_EQ(DbOffsetText(-6, F1().DBOffset), QStringLiteral("-6 dBV"));
}

} // namespace
