// The "F<n>:" settings: registration order and defaults, the consistency
// their after-change actions keep, and a setup round trip.
#include "MathFunctionsTestFixture.h"

#include <QRegularExpression>

#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"

namespace {

// Exercises the settings of each function through commands and through a saved setup. A command
// changes one handler, and its after-change action then enables, disables or resets other handlers
// and updates the signal source registry; the tests look at both sides. Saving lists the tree as
// text lines in registration order, and loading executes such lines one by one, so a half-loaded
// setup may be inconsistent until ClearEmptyFormulaFunctions has run.
class MathSettingsTest : public TMathFixture {
protected:
    // Takes the function number as the user sees it, so F(1) is index 0 of MathHandlers.
    static TMathFunctionHandlers& F(int n) { return *MathHandlers(n - 1); }
    static QStringList SetupLines()
    {
        QStringList sl;
        RootTreeSpider->FillSetupStringList(sl);
        return sl;
    }
};

TEST_F(MathSettingsTest, RegistrationOrderAndInitialValues)
{
    const QStringList sl = SetupLines();
    // The blank after a name ends it, so a longer command with the same beginning cannot match.
    // The list is a selection: commands between two entries are not checked.
    const char* const order[] = {"F1:On ", "F1:Visible ", "F1:Category ", "F1:ArithmOp ", "F1:DebugFncOp ",
                                 "F1:Formula", "F1:SpecOperat ", "F1:Source1 ", "F1:Source4 ", "F1:Const ",
                                 "F1:SupprLevel ", "F1:Thresh4 ", "F1:SignalLen ", "F1:TrendMeas ", "F1:HistScale ",
                                 "F1:LJ:XParMode ", "F1:LJ:DelRefOffset ", "F1:ComplexScale ", "F1:VScaleType ",
                                 "F1:VoltScale ", "F1:PhasePosit ", "F2:On ", "F2:SpecOperat ", "F4:PhasePosit "};
    int last = -1;
    for (const char* p : order) {
        int at = -1;
        for (int i = 0; i < sl.size(); ++i)
            if (sl[i].startsWith(QLatin1String(p))) {
                at = i;
                break;
            }
        ASSERT_GE(at, 0) << p;
        // The first line that matches must come after the one found for the previous entry, which
        // tests the order without fixing absolute positions.
        EXPECT_GT(at, last) << p;
        last = at;
    }
    for (const QString& line : sl) EXPECT_FALSE(line.startsWith(QLatin1String("F3:SpecOperat")));
    // Commands under SHADOW exist in the tree, as the lookup below shows, but must not reach a
    // saved setup.
    for (const QString& line : sl) EXPECT_FALSE(line.contains(QLatin1String("SHADOW"), Qt::CaseInsensitive)) << line.toStdString();

    // The default measurement differs from function to function.
    EXPECT_EQ(Ask(QStringLiteral(":F1:TrendMeas?")), QStringLiteral("PERIOD"));
    EXPECT_EQ(Ask(QStringLiteral(":F4:TrendMeas?")), QStringLiteral("NEGWIDTH"));
    EXPECT_DOUBLE_EQ(F(3).LJRefOffset->GetValueForProgram(), 0.5);
    EXPECT_DOUBLE_EQ(F(2).Const->GetValueForProgram(), 0.4);
    // The array is zero-based, so this is the third operand, which starts without a source.
    EXPECT_EQ(F(1).Source[2]->GetValueForProgram(), snNone);
    auto* select2 = dynamic_cast<TOnOffAppleHandler*>(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("SHADOW:Select:Func2")));
    ASSERT_NE(select2, nullptr);
    EXPECT_TRUE(select2->GetValueForProgram());
    EXPECT_EQ(MathHandlers(0)->OpList[6]->Name(), QStringLiteral("DebugFunc"));
    // The reverse lookups count differently: the function index starts at 0, so F3 gives 2, while
    // the operand number starts at 1, so Source[3] gives 4. A handler that is no source, such as
    // Const, gives 1.
    EXPECT_EQ(FunctionIndexOfHandler(F(3).Operation), 2);
    EXPECT_EQ(OperandNumberOfHandler(F(3).Source[3]), 4);
    EXPECT_EQ(OperandNumberOfHandler(F(3).Const), 1);
}

TEST_F(MathSettingsTest, OnAndVisibleFollowTheFunctionAndItsFormula)
{
    EXPECT_TRUE(F(1).Visible->Disabled());  // cannot be switched while off
    Run(QStringLiteral(":F1:On ON"));
    // Switching on reaches the source registry, and Visible comes on with it.
    EXPECT_TRUE(SignalSources().GetEnablity(snF1));
    EXPECT_TRUE(F(1).Visible->GetValueForProgram());
    EXPECT_FALSE(F(1).Visible->Disabled());
    Run(QStringLiteral(":F1:Visible OFF"));
    EXPECT_TRUE(SignalSources().GetHidden(snF1));

    // An empty formula switches the function off until a formula is given.
    Run(QStringLiteral(":F1:Category Formula"));
    EXPECT_TRUE(F(1).On->Disabled());
    EXPECT_FALSE(SignalSources().GetEnablity(snF1));
    // The formula field has to stay usable here, since entering a formula is what releases On
    // again.
    EXPECT_FALSE(F(1).Formula->Disabled());
    Run(QStringLiteral(":F1:Formula CH1-CH2"));
    EXPECT_FALSE(F(1).On->Disabled());
    // No new On command was sent: the function returns to the state it had before the empty
    // formula switched it off.
    EXPECT_TRUE(SignalSources().GetEnablity(snF1));
    // This word is the command's way of giving an empty formula.
    Run(QStringLiteral(":F1:Formula ~Empty~"));
    EXPECT_TRUE(F(1).On->Disabled());
    Run(QStringLiteral(":F1:Category Misc"));
    EXPECT_FALSE(F(1).On->Disabled());
    EXPECT_TRUE(F(1).Formula->Disabled());
    EXPECT_TRUE(SignalSources().GetEnablity(snF1));
}

TEST_F(MathSettingsTest, OperationEnablesItsOperandsAndParameters)
{
    // The rows run one after another on F2. Source2 Constant from the second row is thus still set
    // when the BitOp row starts, which nevertheless expects Thresh2 usable and Const disabled.
    const struct {
        const char* commands;
        int code;
        std::function<std::vector<TAppleHandler*>(TMathFunctionHandlers&)> enabled;
        std::function<std::vector<TAppleHandler*>(TMathFunctionHandlers&)> disabled;
    } cases[] = {
        {"Category Arithm;ArithmOp Rescale", 18,
         [](TMathFunctionHandlers& x) { return std::vector<TAppleHandler*>{x.ResMult, x.ResOffset}; },
         [](TMathFunctionHandlers& x) { return std::vector<TAppleHandler*>{x.Source[1], x.Const, x.RoundTo, x.Thresh[0]}; }},
        {"Category Arithm;ArithmOp Add;Source2 Constant", 0,
         [](TMathFunctionHandlers& x) { return std::vector<TAppleHandler*>{x.Source[1], x.Const}; },
         [](TMathFunctionHandlers& x) { return std::vector<TAppleHandler*>{x.Source[2], x.ResMult, x.Window}; }},
        {"Category Algebra;AlgebraOp LogA", 35,
         [](TMathFunctionHandlers& x) { return std::vector<TAppleHandler*>{x.LogBase}; },
         [](TMathFunctionHandlers& x) { return std::vector<TAppleHandler*>{x.PowerExp, x.Source[1]}; }},
        {"Category FFT;FFTOp FftMagn", 50,
         [](TMathFunctionHandlers& x) { return std::vector<TAppleHandler*>{x.Window, x.Suppress}; },
         [](TMathFunctionHandlers& x) { return std::vector<TAppleHandler*>{x.SupprLevel, x.YScaleRad}; }},
        {"Category BitOp;BitOp NOR;Source3 Ch1", 12,
         [](TMathFunctionHandlers& x) {
             // The third threshold is usable because Source3 has a signal. Source4 has none, so
             // its threshold is disabled while the source selector itself stays open for a choice.
             return std::vector<TAppleHandler*>{x.Thresh[0], x.Thresh[1], x.Thresh[2], x.SorceInvert, x.Source[3]};
         },
         [](TMathFunctionHandlers& x) { return std::vector<TAppleHandler*>{x.Thresh[3], x.Const}; }},
        {"Category Misc;MiscOp Smooth", 59,
         [](TMathFunctionHandlers& x) { return std::vector<TAppleHandler*>{x.SmoothLen}; },
         [](TMathFunctionHandlers& x) { return std::vector<TAppleHandler*>{x.SignalLen, x.TrendMeas, x.HistScale}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        Run(QStringLiteral(":F2:") + QLatin1String(c.commands));
        EXPECT_EQ(GetMathOperationCode(1), c.code);
        // The command name is printed on failure, as the vectors hold bare pointers that would not
        // tell which setting was wrong.
        for (TAppleHandler* h : c.enabled(F(2))) EXPECT_FALSE(h->Disabled()) << h->Command().toStdString();
        for (TAppleHandler* h : c.disabled(F(2))) EXPECT_TRUE(h->Disabled()) << h->Command().toStdString();
    }
    // Bit operations cannot take a constant; the magnitude spectrum has no phase to suppress.
    Run(QStringLiteral(":F2:Category BitOp"));
    EXPECT_TRUE(F(2).Source[1]->IsItemDisabled(snConst));
    // The mask has one bit per button: 8 is bit 3, the fourth button.
    EXPECT_EQ(F(2).SorceInvert->DisableBtns() & 8, 8u);  // Source4 is "Don't Care"
    Run(QStringLiteral(":F2:Category FFT;FFTOp FftMagn;Suppress DC"));
    // The value 2 is bit 1, the second button.
    EXPECT_EQ(F(2).Suppress->DisableBtns(), 2u);
    Run(QStringLiteral(":F2:FFTOp FftPhase;Suppress Phase"));
    // The level belongs to phase suppression: in the magnitude case of the table above the same
    // setting was disabled.
    EXPECT_FALSE(F(2).SupprLevel->Disabled());
    Run(QStringLiteral(":F2:Category Arithm"));
    EXPECT_FALSE(F(2).Source[1]->IsItemDisabled(snConst));
}

TEST_F(MathSettingsTest, ThresholdUnitsFollowTheirOperands)
{
    // Ch2 gets a unit of its own, so a threshold that followed the wrong operand would show V
    // where A is expected. RoundTo takes the unit of the first operand.
    SignalObj(snCh2).Set_Non_TDR_OsnEdinicaY(QStringLiteral("A"));
    Run(QStringLiteral(":F1:Source1 Ch2;Source2 Ch1"));
    EXPECT_EQ(F(1).Thresh[0]->Dimension(), QStringLiteral("A"));
    EXPECT_EQ(F(1).RoundTo->Dimension(), QStringLiteral("A"));
    EXPECT_EQ(F(1).Thresh[1]->Dimension(), QStringLiteral("V"));
    EXPECT_EQ(F(1).Thresh[2]->Dimension(), QString());  // "Don't Care"
}

TEST_F(MathSettingsTest, SpecialOperationOfTheFirstTwoFunctions)
{
    // The category is moved away from its first entry beforehand, so that the fall back to 0 below
    // can be seen.
    Run(QStringLiteral(":F2:Category Algebra;SpecOperat ON"));
    EXPECT_TRUE(F(2).On->GetValueForProgram());
    // The special operation switches the function on and holds it there: On, Visible, the category
    // and the first source cannot be changed until it ends.
    EXPECT_TRUE(F(2).On->Disabled());
    EXPECT_TRUE(SignalSources().GetEnablity(snF2));
    EXPECT_TRUE(F(2).Category->Disabled());
    EXPECT_EQ(F(2).Category->GetValueForProgram(), 0);
    EXPECT_TRUE(F(2).Source[0]->Disabled());
    EXPECT_TRUE(F(2).Visible->Disabled());
    Run(QStringLiteral(":F2:SpecOperat OFF"));
    // Ending the special operation switches the function off, unlocks the settings and gives the
    // signal its ordinary name back.
    EXPECT_FALSE(F(2).On->GetValueForProgram());
    EXPECT_FALSE(F(2).Category->Disabled());
    EXPECT_EQ(SignalObj(snF2).SignalFullName(), QStringLiteral("Function 2"));
}

TEST_F(MathSettingsTest, SetupRoundTripRestoresEveryFunction)
{
    // The four functions use four different categories with parameters away from their defaults,
    // so that a setting lost on the way changes a line. F3 also depends on F1, which tests a chain
    // after the restore.
    Run(QStringLiteral(":F1:Category Algebra;AlgebraOp PowerA;PowerExp 2.5;Source1 Ch2;On ON"));
    Run(QStringLiteral(":F2:Category BitOp;BitOp XOR;Source3 Ch1;Thresh3 -0.25;SorceInvert Src1,Src3;On ON"));
    Run(QStringLiteral(":F3:Category Formula;Formula 2*F1+CH1;On ON"));
    Run(QStringLiteral(":F4:Category FFT;FFTOp FftMagn;Window Hanning;VScaleType Logarithm;DBScale 10;TrendMeas FallTime"));
    Acquire();
    ASSERT_EQ(Status(snF3), ssPainted);
    const double f3 = Point(snF3, 17);
    const QStringList saved = SetupLines();

    // A fresh tree with the defaults, then the setup.
    FinalizeMathFunctions();
    DestroyRootTreeSpider();
    CreateRootTreeSpider();
    RegisterMathFunctionCommands();
    InstallSourceRegistryCallbacks();
    MarkAllSignalsAbsent();
    SignalSources().SetEnablity(snCh2, true);
    // Guards the test itself: if the defaults already equalled the saved lines, loading the setup
    // would prove nothing.
    EXPECT_NE(SetupLines(), saved);
    RefreshMathFunctionHandlers();
    RootTreeSpider->ExecuteSetupsStringList(saved);
    // Runs after the last line, because the category of a function may be loaded before its
    // formula.
    ClearEmptyFormulaFunctions();
    const QStringList restored = SetupLines();
    ASSERT_EQ(restored.size(), saved.size());
    // Units follow the computed waveforms, and the low-jitter offsets start
    // outside their own limits, so only values are compared and those two
    // come back limited.
    const QRegularExpression unit(QStringLiteral("\\(.*\\)$"));
    for (int i = 0; i < saved.size(); ++i) {
        if (saved[i].contains(QLatin1String("RefOffset"))) {
            EXPECT_TRUE(restored[i].endsWith(QLatin1String(" 300 m(V)"))) << restored[i].toStdString();
            continue;
        }
        // The pattern removes a bracketed unit at the end of the line, on both sides, before the
        // values are compared as text.
        EXPECT_EQ(QString(restored[i]).remove(unit).trimmed().toStdString(),
                  QString(saved[i]).remove(unit).trimmed().toStdString());
    }
    EXPECT_EQ(GetMathOperationCode(0), 21);
    EXPECT_EQ(GetMathOperationCode(1), 13);
    EXPECT_EQ(GetMathOperationCode(2), 67);
    EXPECT_EQ(GetMathOperationCode(3), 50);
    // F4 was configured but never switched on, so the loop ends at F3.
    for (int s = snF1; s <= snF3; ++s) EXPECT_TRUE(SignalSources().GetEnablity(s)) << s;
    Acquire();
    EXPECT_EQ(Status(snF3), ssPainted);
    // Same settings over the same data must give the same number again after the restore.
    EXPECT_DOUBLE_EQ(Point(snF3, 17), f3);
}

TEST_F(MathSettingsTest, AFormulaCategoryWithoutFormulaIsLeftAfterASetup)
{
    const QStringList lines = {QStringLiteral("F2:Category Formula"), QStringLiteral("F2:On ON")};
    RootTreeSpider->ExecuteSetupsStringList(lines);
    // While the lines are executed the category is kept even without a formula, since one could
    // still follow.
    EXPECT_EQ(GetFunctionCategory(1), int(mcFormula));
    ClearEmptyFormulaFunctions();
    // The clean-up moves the function back to the arithmetic category, which makes On usable
    // again.
    EXPECT_EQ(GetFunctionCategory(1), int(mcArithm));
    EXPECT_FALSE(F(2).On->Disabled());
}

} // namespace
