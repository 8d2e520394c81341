// The "Meas:" commands through the interpreter: the remote result query, the
// threshold and margin editors kept consistent, the display switch and the
// limit settings that stay with their parameter.
#include "MeasFixture.h"

#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Interpreter.h"
#include "framework/SelectorHandlers.h"
#include "measurements/LimitTest.h"
#include "measurements/MeasCommands.h"
#include "framework/TreeLookup.h"

namespace meastest {
namespace {

// Drives the measurement commands as a remote user would, by text, and then checks the outcome
// through the answers, the editors in the command tree or the measurement list itself.
class MeasCommandsTest : public MeasFixture {
protected:
    // The tree must exist before handlers are registered in it, and the handlers before the first
    // command is sent. Headers are switched off so that answers hold the bare value, such as "200
    // ns".
    void SetUp() override
    {
        MeasFixture::SetUp();
        CreateRootTreeSpider();
        RegisterMeasHandlers();
        RegisterLimitHandlers();
        Ask(":Header OFF");
        Load(Ch1, Make(4000, [](int i) { return Pulse(i); }));
    }
    // Takes things down in the reverse order of SetUp, so the handlers are finalized while the
    // tree they were registered in still exists.
    void TearDown() override
    {
        FinalizeLimitTest();
        FinalizeMeasCommands();
        DestroyRootTreeSpider();
        MeasFixture::TearDown();
    }
    // Runs one command string. Queries return their answer here; the tests ignore the return value
    // of setting commands.
    static std::string Ask(const char* command)
    {
        return ExecuteRemoteCommandString(QString::fromUtf8(command)).toStdString();
    }
    // Paths for direct lookup have no leading colon, unlike command strings, and the handler must
    // be of the type asked for. Int gives the stored quanta, while a query of the same editor
    // answers in divisions.
    static double Num(const char* path) { return GetValueForProgram(FindHandlerAt<TDoubleEditApplHandler>(QLatin1String(path))); }
    static int Int(const char* path) { return GetValueForProgram(FindHandlerAt<TIntEditApplHandler>(QLatin1String(path))); }
    static bool Disabled(const char* path) { return FindHandlerAt(QLatin1String(path))->Disabled(); }
    // One forced pass. In statistic mode each call adds one result, which the loops below use to
    // reach a wanted count.
    static void MeasureAll()
    {
        SetForcedMeasurement();
        RunMeasurementCycle();
    }
};

TEST_F(MeasCommandsTest, ResultQueryAnswers)
{
    EXPECT_EQ(Ask(":Meas:Res? 1"), "Measure OFF");
    Ask(":Meas:Display Param");
    EXPECT_EQ(Ask(":Meas:Res? LIST"), "Measurement parameters not set");
    Ask(":Meas:Ch1:XParam Period,Rise");
    MeasureAll();
    EXPECT_EQ(Ask(":Meas:Res? list"), "\r\n1  Period (Ch1)\r\n2  Rise Time (Ch1)");
    EXPECT_EQ(Ask(":Meas:Res? 1"), "200 ns");
    EXPECT_EQ(Ask(":Meas:Res? 2"), "20 ns");
    // Two entries exist, so 1 and 2 are the valid numbers. 258 is 256 + 2 and would pass as 2 if
    // it were cut to a byte; 1.5 must not be truncated to 1.
    for (const char* bad : {":Meas:Res? 3", ":Meas:Res? 0", ":Meas:Res? x", ":Meas:Res? 258", ":Meas:Res? 1.5"})
        EXPECT_EQ(Ask(bad), "INVALID NUMBER OF PARAMETER") << bad;
    EXPECT_EQ(Ask(":Meas:Res? 1:Mean"), "NO STATISTIC OF MEASUREMENTS");

    // The pass made in Param mode does not count: after the switch and one more pass, Wfm is 1.
    Ask(":Meas:Display Statistic");
    MeasureAll();
    EXPECT_EQ(Ask(":Meas:Res? 1:Wfm"), "1");
    EXPECT_EQ(Ask(":Meas:Res? 1:StdDev"), AbsentValueText().toStdString()) << "one result has no deviation";
    EXPECT_EQ(Ask(":Meas:Res? 1:testwfm"), "0");
    EXPECT_EQ(Ask(":Meas:Res? 1:Fail"), "0");
    EXPECT_EQ(Ask(":Meas:Res? 1:Nothing"), "BAD STATISTIC PARAMETER");
    MeasureAll();
    EXPECT_EQ(Ask(":Meas:Res? 1:Wfm"), "2");
    EXPECT_EQ(Ask(":Meas:Res? 1:Max"), "200 ns");
    // Two equal periods of 200 ns deviate by zero. The expected text comes from the program's own
    // formatter, so the test does not fix how a zero is spelled.
    EXPECT_EQ(Ask(":Meas:Res? 1:StdDev"), QString(FormatValueWithEngPrefix(ammBoth, 4, false, 0) + "s").toStdString());
    Ask(":Header ON");
    EXPECT_EQ(Ask(":Meas:Res? 1:min"), "MEAS:RES:1:MIN 200 ns");
}

TEST_F(MeasCommandsTest, ThresholdEditorsFollowThePresetsAndStayApart)
{
    Ask(":Meas:Display Param");
    Ask(":Meas:Ch1:YParam Max");
    MeasureAll();
    EXPECT_TRUE(Disabled("Meas:Ch1:Unit"));
    Ask(":Meas:Ch1:Thresh 20-80");
    EXPECT_EQ(Num("Meas:Ch1:UpThPerc"), 80);
    EXPECT_EQ(Num("Meas:Ch1:MidThPerc"), 50);
    EXPECT_EQ(Num("Meas:Ch1:LowThPerc"), 20);
    const TDefineParams& d = DefineParams();
    const double base = d.GetCountedBaseTopGlobV(Ch1, mtbBase), ampl = d.GetCountedAmplGlob(Ch1);
    // No cycle runs between the preset command and these reads, so the counted thresholds must
    // already follow the new percentages.
    EXPECT_NEAR(d.GetCountedThresholds(Ch1, prgUpper), base + 0.8 * ampl, 1e-9);
    EXPECT_NEAR(d.GetCountedThresholds(Ch1, prgLower), base + 0.2 * ampl, 1e-9);

    Ask(":Meas:Ch1:Thresh Custom");
    EXPECT_FALSE(Disabled("Meas:Ch1:Unit"));
    EXPECT_EQ(Num("Meas:Ch1:UpThPerc"), 80) << "custom keeps the percentages";
    EXPECT_FALSE(Disabled("Meas:Ch1:UpThPerc"));
    // Custom opens the percent editors, but the quantum editors stay closed until the unit is
    // changed to divisions.
    EXPECT_TRUE(Disabled("Meas:Ch1:UpThresh"));
    // Percent editors at least 1 % apart, quantum editors at least 4 quanta.
    Ask(":Meas:Ch1:MidThPerc 79.5");
    // The upper threshold is 80, so 79.5 would leave half a percent and is cut to 80 - 1 = 79.
    EXPECT_EQ(Num("Meas:Ch1:MidThPerc"), 79);
    Ask(":Meas:Ch1:Unit Division");
    EXPECT_FALSE(Disabled("Meas:Ch1:UpThresh"));
    const int up = Int("Meas:Ch1:UpThresh");
    Ask(":Meas:Ch1:MidThresh 4");
    // The request means 512 + 4 * 128 = 1024 quanta, so it is cut to the nearest place allowed
    // below the upper threshold.
    EXPECT_EQ(Int("Meas:Ch1:MidThresh"), up - 4) << "4 divisions above the middle is far above the upper one";
    // The editors show and take divisions.
    Ask(":Meas:Ch1:LowThresh -1");
    EXPECT_EQ(Int("Meas:Ch1:LowThresh"), 512 - 128);
    EXPECT_EQ(Ask(":Meas:Ch1:LowThresh?"), "-1 div");
}

TEST_F(MeasCommandsTest, DisplayOffEndsStatisticsLimitsAndJitter)
{
    Ask(":Meas:Display Statistic");
    Ask(":Meas:Ch1:XParam PosJitterRMS");
    Ask(":Meas:Ch1:YParam Max");
    // 40 passes are more than the 32 results a limit slot needs before it can be activated.
    for (int i = 0; i < 40; ++i) MeasureAll();
    EXPECT_TRUE(JitterHistExists(Ch1));
    const TParameterOfMeas* max = MeasList().GetParams(0);
    // The jitter entry was added first, yet the list puts Max at index 0. The group is asserted
    // because the checks below rely on this pointer being the Max entry.
    ASSERT_EQ(max->FParamsGroup, tpgYParams);
    EXPECT_FALSE(Disabled("Limit1:Activ")) << "32 results open the slot";
    Ask(":Limit1:Activ ON");
    EXPECT_FALSE(Disabled("Limit:TestOn"));
    Ask(":Limit:TestOn ON");
    MeasureAll();
    // Counts from the moment the test is switched on: the 40 earlier passes are not included.
    EXPECT_EQ(max->FLimits.FCheckedWfms, 1u);

    // One command must undo everything set up above. The entry stays in the list, so its pointer
    // can still be read afterwards.
    Ask(":Meas:Display Off");
    EXPECT_EQ(Ask(":Limit:TestOn?"), "OFF");
    EXPECT_EQ(Ask(":Limit1:Activ?"), "OFF");
    EXPECT_FALSE(JitterHistExists(Ch1));
    EXPECT_EQ(max->FStatOfParam->n(), 0);
    EXPECT_EQ(max->FLimits.FCheckedWfms, 0u) << "a statistics restart zeroes the limit counters";
    EXPECT_TRUE(Disabled("Meas:Ch1:XParam"));
    EXPECT_TRUE(Disabled("Meas:DisplSrc"));
}

// A parameter's limit settings belong to it: removing an older entry renumbers
// the ages of the younger ones without losing or handing on their limits.
TEST_F(MeasCommandsTest, LimitSettingsStayWithTheirParameter)
{
    // Sorting by age makes the list follow the order of inclusion: Max, Min, Top at indexes 0, 1,
    // 2, shown by limit slots 1, 2, 3.
    Ask(":Meas:Display Statistic;:Meas:SortResult Age");
    Ask(":Meas:Ch1:YParam INCLUDE Max");
    Ask(":Meas:Ch1:YParam INCLUDE Min");
    Ask(":Meas:Ch1:YParam INCLUDE Top");
    for (int i = 0; i < 33; ++i) MeasureAll();
    Ask(":Limit2:Mode Limit;:Limit2:UpLimit -0.05;:Limit2:LowLimit -0.2");
    Ask(":Limit3:Mode Limit;:Limit3:UpLimit 1.5;:Limit3:LowLimit 0.5;:Limit3:FailWhen Inside");
    // Pointers are taken before the removal, so the checks below can tell that the same objects
    // moved down and were not made anew.
    const TParameterOfMeas* min = MeasList().GetParams(1);
    const TParameterOfMeas* top = MeasList().GetParams(2);

    Ask(":Meas:Ch1:YParam Max OFF");  // the oldest goes
    ASSERT_EQ(MeasList().Count(), 2);
    EXPECT_EQ(MeasList().GetParams(0), min);
    EXPECT_EQ(MeasList().GetParams(1), top);
    // Ages count from zero without gaps: Top had index 2 and now carries 01.
    EXPECT_TRUE(MeasList().Key(1).endsWith(":Age01"));
    EXPECT_NEAR(min->FLimits.Value(ldpUpLim), -0.05, 1e-9);
    EXPECT_NEAR(top->FLimits.Value(ldpLoLim), 0.5, 1e-9);
    EXPECT_EQ(top->FLimits.Radio(lrpFailWhen), lfwInside);
    // The slots now show the parameters standing at their places.
    EXPECT_NEAR(Num("Limit1:UpLimit"), -0.05, 1e-9);
    EXPECT_NEAR(Num("Limit2:UpLimit"), 1.5, 1e-9);
    EXPECT_EQ(Ask(":Limit2:FailWhen?"), "INSIDE");
    EXPECT_EQ(Ask(":Limit3:Activ?"), "OFF");
    EXPECT_TRUE(Disabled("Limit3:Activ")) << "a slot without parameter";

    // A new parameter takes the six numbers its slot shows (slot 3 still
    // holds 1.5 and 0.5); its choices start from the registration.
    Ask(":Meas:Ch1:YParam INCLUDE Base");
    ASSERT_EQ(MeasList().Count(), 3);
    const TParameterOfMeas* base = MeasList().GetParams(2);
    EXPECT_EQ(base->FParamsNumber, ypBase);
    // Slot 3 was set to Limit and Inside earlier, yet the new entry has Center and Outside: the
    // choices are not taken over from the slot as the numbers are.
    EXPECT_EQ(base->FLimits.Radio(lrpLimMd), lmCenter);
    EXPECT_EQ(base->FLimits.Radio(lrpFailWhen), lfwOutside);
    EXPECT_NEAR(base->FLimits.Value(ldpUpLim), 1.5, 1e-9);
    EXPECT_NEAR(base->FLimits.Value(ldpLoLim), 0.5, 1e-9);
    EXPECT_NEAR(Num("Limit3:UpLimit"), 1.5, 1e-9);
}

} // namespace
} // namespace meastest
