// The measurement cycle: which sources are measured when, partial passes from
// stored points, and the texts handed to the result page.
#include "MeasFixture.h"

#include <map>

#include "common/EngNumber.h"
#include "measurements/MeasResultPage.h"
#include "waveforms/Operations.h"

namespace meastest {
namespace {

// The hooks take no arguments, so the count of limit passes has to be global; SetUp zeroes it for
// each test.
int gLimitPasses = 0;
// Agrees to every request, so whether LimitPass runs depends on the cycle alone.
bool LimitsWanted() { return true; }
void LimitPass() { ++gLimitPasses; }

// Works on the measurement functions directly, without the interpreter. Each test starts with a
// pulse in Ch1, its rise time in the list and the display still off, so a test that wants results
// has to set Display first.
class MeasCycleTest : public MeasFixture {
protected:
    void SetUp() override
    {
        MeasFixture::SetUp();
        SetMeasLimitTest(LimitsWanted, LimitPass);
        gLimitPasses = 0;
        Load(Ch1, Make(4000, [](int i) { return Pulse(i); }));
        AddMeasParameter(Ch1, tpgXParams, xpRise);
    }
    // The hooks are global and would otherwise stay installed for later tests.
    void TearDown() override
    {
        SetMeasLimitTest(nullptr, nullptr);
        MeasFixture::TearDown();
    }
    // Searches by parameter because the position in the list depends on the sorting. The source is
    // not compared, so with the same parameter on two sources the first one found is returned.
    // Gives null if the entry is absent.
    static TParameterOfMeas* Entry(int number)
    {
        for (int i = 0; i < MeasList().Count(); ++i)
            if (MeasList().GetParams(i)->FParamsNumber == number && MeasList().GetParams(i)->FParamsGroup == tpgXParams)
                return MeasList().GetParams(i);
        return nullptr;
    }
    // Needs the rise time entry that SetUp adds, as the result of the search is used without a
    // check.
    static double Rise() { return Entry(xpRise)->FResultat; }
};

// Both reasons to measure are present, a forced request and new data, and still the result stays
// undefined and the limit pass is not called.
TEST_F(MeasCycleTest, DisplayOffMeasuresNothing)
{
    SetForcedMeasurement();
    SignalObj(Ch1).SetMeasureIsOld(true);
    RunMeasurementCycle();
    EXPECT_EQ(Rise(), kUndef);
    EXPECT_TRUE(IsWholeRecordEmpty(Ch1)) << "no histogram was built";
    EXPECT_TRUE(Cell(1).isEmpty());
    EXPECT_EQ(gLimitPasses, 0);
}

TEST_F(MeasCycleTest, PermanentAndSingleModes)
{
    MeasSettings().Display = mdStatistic;
    // Display was written straight into the settings, so the statistics must be told of the change
    // by hand.
    MeasStatModesChanged();
    SetForcedMeasurement();
    RunMeasurementCycle();
    EXPECT_DOUBLE_EQ(Rise(), 20e-9);
    EXPECT_FALSE(ForcedMeasurementPending());
    EXPECT_EQ(Cell(1), QStringLiteral("20 ns"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("    1")) << "the statistics columns";
    EXPECT_EQ(gLimitPasses, 1);

    // Permanent: new data is measured; nothing new, nothing measured.
    RunMeasurementCycle();
    // The cycle before cleared the mark for new data, so this one added no second result.
    EXPECT_EQ(Entry(xpRise)->FStatOfParam->n(), 1);
    SignalObj(Ch1).SetMeasureIsOld(true);
    RunMeasurementCycle();
    EXPECT_EQ(Entry(xpRise)->FStatOfParam->n(), 2);
    EXPECT_FALSE(SignalObj(Ch1).MeasureIsOld());

    // Single: new data waits; a threshold change re-measures the stored points
    // once with the new thresholds.
    MeasSettings().Mode = mmSingle;
    SignalObj(Ch1).SetMeasureIsOld(true);
    RunMeasurementCycle();
    // The data is marked as new, but in single mode without a request the count stays at 2.
    EXPECT_EQ(Entry(xpRise)->FStatOfParam->n(), 2);
    MeasDefs(Ch1).Thresh = mth20_80;
    DefineParams().SetThresholdsChanged(Ch1, true);
    RunMeasurementCycle();
    // The edge is straight: 10 to 90 % is 80 % of the height in 20 ns, so 20 to 80 % is 60 % of it
    // in 15 ns.
    EXPECT_DOUBLE_EQ(Rise(), 15e-9);
    EXPECT_EQ(Entry(xpRise)->FStatOfParam->n(), 3);
    // The threshold mark was used up by the cycle before, so a further cycle must not add a fourth
    // result.
    RunMeasurementCycle();
    EXPECT_EQ(Entry(xpRise)->FStatOfParam->n(), 3);
    EXPECT_FALSE(DefineParams().GetThresholdsChanged(Ch1));
}

// Results wait for the page to be read or shown; a list numbered anew in
// between does not put them on the lines of other entries.
TEST_F(MeasCycleTest, WaitingResultsStayWithTheirEntries)
{
    MeasSettings().Display = mdStatistic;
    MeasStatModesChanged();
    AddMeasParameter(Ch1, tpgXParams, xpPeriod);
    SetForcedMeasurement();
    RunMeasurementCycle();
    const QString first = Cell(1), second = Cell(2);
    // If both texts were equal, the comparisons after the removal would prove nothing.
    ASSERT_NE(first, second);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("    1"));
    SignalObj(Ch1).SetMeasureIsOld(true);
    RunMeasurementCycle();
    EXPECT_EQ(Cell(1, 2), QStringLiteral("    2")) << "read after the second result";
    // A third result waits while the entry of line 1 goes.
    SignalObj(Ch1).SetMeasureIsOld(true);
    RunMeasurementCycle();
    const TParameterOfMeas* gone = MeasList().GetParams(0);
    RemoveMeasParameter(gone->FIstoch, gone->FParamsGroup, gone->FParamsNumber);
    RebuildMeasResultPage(false);
    ASSERT_EQ(MeasList().Count(), 1);
    EXPECT_NE(Cell(1), first);
    SignalObj(Ch1).SetMeasureIsOld(true);
    RunMeasurementCycle();
    EXPECT_EQ(Cell(1), second);
}

TEST_F(MeasCycleTest, GateChangeWinsOverThresholdChange)
{
    MeasSettings().Display = mdParam;
    MeasSettings().Mode = mmSingle;
    AddMeasParameter(Ch1, tpgXParams, xpCycles);
    SetForcedMeasurement();
    RunMeasurementCycle();
    // 19 and later 4 fit a period of 200 points: the record holds 20 periods and the gate of 1000
    // points holds 5, and one less is counted each time.
    EXPECT_EQ(Entry(xpCycles)->FResultat, 19);

    MeasDefs(Ch1).RightMarker = 1000;
    MeasDefs(Ch1).Thresh = mth20_80;
    DefineParams().SetMarginsChanged(Ch1, true);
    DefineParams().SetThresholdsChanged(Ch1, true);
    RunMeasurementCycle();
    // Level 0 keeps the stored 10-90 thresholds but takes the new gate.
    EXPECT_EQ(Entry(xpCycles)->FResultat, 4);
    // With the 20-80 thresholds this would be 15 ns, so the unchanged value shows that the gate
    // change was served first.
    EXPECT_DOUBLE_EQ(Rise(), 20e-9);
}

TEST_F(MeasCycleTest, AbsentRecordKeepsResultsAndStaysMarked)
{
    MeasSettings().Display = mdParam;
    SetForcedMeasurement();
    RunMeasurementCycle();
    ASSERT_DOUBLE_EQ(Rise(), 20e-9);
    ASSERT_FALSE(Cell(1).isEmpty());
    // The cell is blanked by hand so that any rewriting of the old result by the next cycle would
    // show.
    MeasPage()->WriteCellValue(1, 1, true, QString());
    SignalObj(Ch1).ClearAllPoints();
    SignalObj(Ch1).SetMeasureIsOld(true);
    RunMeasurementCycle();
    EXPECT_DOUBLE_EQ(Rise(), 20e-9) << "the page keeps the previous result";
    EXPECT_TRUE(Cell(1).isEmpty());
    EXPECT_TRUE(IsWholeRecordEmpty(Ch1));
    // Any later request becomes a full measurement.
    Load(Ch1, Make(4000, [](int i) { return Pulse(i); }));
    MeasDefs(Ch1).Thresh = mth20_80;
    DefineParams().SetThresholdsChanged(Ch1, true);
    RunMeasurementCycle();
    // 15 ns proves that the reloaded record was measured with the new thresholds, although the
    // request was made as a threshold change.
    EXPECT_DOUBLE_EQ(Rise(), 15e-9);
    EXPECT_FALSE(IsWholeRecordEmpty(Ch1));
}

TEST_F(MeasCycleTest, MixedAndUndefinedTexts)
{
    MeasSettings().Display = mdParam;
    Load(snF1, Make(4000, [](int i) { return Pulse(i); }));
    SignalObj(snF1).SetSpectrum(true);
    SignalObj(snF1).SetSpectrFormat(sfRe);
    MeasDefs(Ch1).Source2 = snF1;
    // The delay pairs Ch1, a time record, with F1, which is marked as a spectrum, so it gets a
    // text instead of a number. The jitter entry has no value after this single pass.
    AddMeasParameter(Ch1, tpgDualSignDelay, 0);
    AddMeasParameter(Ch1, tpgXParams, xpPosJitterPp);
    SetForcedMeasurement();
    RunMeasurementCycle();
    EXPECT_FALSE(IsGateEmpty(snF1)) << "a spectrum is measured without gate";
    QStringList texts;
    // All lines are collected because the test does not depend on where the sorting puts each
    // entry.
    for (int line = 1; line <= MeasList().Count(); ++line) texts << Cell(line);
    EXPECT_TRUE(texts.contains(QStringLiteral("Time / Freq mixed")));
    EXPECT_TRUE(texts.contains(AbsentValueText().trimmed()) || texts.contains(AbsentValueText()));
}

} // namespace
} // namespace meastest

namespace meastest {
namespace {

TEST_F(MeasCycleTest, HisticonFollowsAListedResultByName)
{
    MeasSettings().Display = mdParam;
    SetForcedMeasurement();
    RunMeasurementCycle();
    // The math Histicon operation reads the latest result through the lookup
    // the measurement feature installs.
    TSignalObj& f1 = SignalObj(snF1);
    // The name must match the one on the result page, source included. "Fall Time (Ch1)" is not in
    // the list, so the operation then reports failure.
    SetHisticonMeasName(0, QStringLiteral("Rise Time (Ch1)"));
    EXPECT_TRUE(DoHisticonOp(&f1, &f1, 0));
    EXPECT_EQ(HisticonOfFunction(0).NOfPoints(), 1);
    SetHisticonMeasName(0, QStringLiteral("Fall Time (Ch1)"));
    EXPECT_FALSE(DoHisticonOp(&f1, &f1, 0));
    FinalizeMathKernels();
}

} // namespace
} // namespace meastest

namespace meastest {
namespace {

std::vector<std::pair<int, bool>> gPaints;
TMeasDefinitionLines gLines;
bool gPageVisible = true;
// Records each call. A null pointer means that the layer is removed, in which case gLines keeps
// the last lines drawn; otherwise they are copied for checking after the call.
void Paint(int Ch, const TMeasDefinitionLines* lines)
{
    gPaints.emplace_back(Ch, lines != nullptr);
    if (lines) gLines = *lines;
}
bool PageVisible() { return gPageVisible; }

TEST_F(MeasCycleTest, DefinitionLinesOfTheDisplayedSource)
{
    SetMeasDefinitionPainter(Paint, PageVisible);
    gPaints.clear();
    gPageVisible = true;
    MeasSettings().Display = mdParam;
    SetForcedMeasurement();
    RunMeasurementCycle();
    ASSERT_EQ(gPaints.size(), 1u);
    // Top 1 V and base 0 V at quanta 768 and 256; 90/50/10 % thresholds.
    EXPECT_EQ(gLines.Left, 0);
    EXPECT_EQ(gLines.Right, 4000);
    EXPECT_EQ(gLines.Top, 768);
    EXPECT_EQ(gLines.Bot, 256);
    // The amplitude is 768 - 256 = 512 quanta: 256 + 0.9 * 512 = 716.8 rounds to 717, and 256 +
    // 0.1 * 512 = 307.2 rounds to 307.
    EXPECT_EQ(gLines.Up, 717);
    EXPECT_EQ(gLines.Mid, 512);
    EXPECT_EQ(gLines.Low, 307);

    // Another displayed source draws nothing here; a hidden page removes the layer.
    MeasSettings().DisplSrc = snCh2;
    MeasureSource(Ch1, 3);
    EXPECT_EQ(gPaints.size(), 1u);
    MeasSettings().DisplSrc = Ch1;
    gPageVisible = false;
    MeasureSource(Ch1, 3);
    ASSERT_EQ(gPaints.size(), 2u);
    // The second call came with a null pointer, which is the request to remove the layer.
    EXPECT_FALSE(gPaints.back().second);
    SetMeasDefinitionPainter(nullptr, nullptr);
}

} // namespace
} // namespace meastest

#include "platform/Errors.h"

namespace meastest {
namespace {

// Stands in for a painter that fails, so that the exception rises from the middle of a
// measurement.
void ThrowingPaint(int, const TMeasDefinitionLines*) { throw EAssertionFailed("paint failed", __FILE__, __LINE__); }

TEST_F(MeasCycleTest, AFailureInsideAMeasurementLeavesNoFlagsSet)
{
    SetMeasDefinitionPainter(ThrowingPaint, nullptr);
    MeasSettings().Display = mdParam;
    DefineParams().SetMarginsChanged(Ch1, true);
    DefineParams().SetThresholdsChanged(Ch1, true);
    SignalObj(Ch1).SetMeasureIsOld(true);
    // The nesting is raised by hand to give the failed measurement something to reset; the last
    // check expects it back at 0.
    IncMeasDefinitionNesting();
    EXPECT_THROW(MeasureSource(Ch1, 3), EAssertionFailed);
    // The marks must be cleared even though the exception leaves the function. One left set would
    // ask a later cycle to measure again.
    EXPECT_FALSE(DefineParams().GetMarginsChanged(Ch1));
    EXPECT_FALSE(DefineParams().GetTopBottomChanged(Ch1));
    EXPECT_FALSE(DefineParams().GetThresholdsChanged(Ch1));
    EXPECT_FALSE(SignalObj(Ch1).MeasureIsOld());
    EXPECT_EQ(MeasDefinitionNesting(), 0);
    // The painter is global, and leaving it installed would make later tests throw.
    SetMeasDefinitionPainter(nullptr, nullptr);
}

} // namespace
} // namespace meastest
