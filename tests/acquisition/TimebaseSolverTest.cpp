// The timebase solver on its own: grids, limits, priorities and steps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/TimebaseSolver.h"
#include "common/NumericHelpers.h"

namespace {

// Drives the timebase solver directly and checks how record length, sampling rate and scale settle
// after commands and changes of limits. The three are tied by length = 10 x scale x rate, so
// setting one makes another give way. Tests usually choose a mode selector first, and where needed
// priorities or a length limit, because these decide which value is derived and where it is
// clamped. ExpectConsistent is the shared check on the outcome. The low-jitter mode is set outside
// the solver objects, so the fixture turns it off before and after each test to keep one test from
// affecting the next.
struct SolverTest : ::testing::Test {
    void SetUp() override { SetLowJitterFullMode(ljmOff); }
    void TearDown() override { SetLowJitterFullMode(ljmOff); }

    // Every parameter inside its limits and the relation holding.
    static void ExpectConsistent(const TTimeBaseSolver& s, const std::string& where)
    {
        EXPECT_TRUE(s.CheckSolverSvjaznostj()) << where;
        for (int p = 0; p < 3; ++p) {
            const double v = s.GetTbVar(TTB_Params(p));
            // The slack is relative because the parameters differ by many orders of magnitude,
            // from scales of picoseconds to rates above 1e13; one absolute tolerance could not
            // serve them all.
            EXPECT_GE(v, s.GetMinParamValue(TTB_Params(p)) * (1 - 1e-9)) << where << " param " << p;
            EXPECT_LE(v, s.GetMaxParamValue(TTB_Params(p)) * (1 + 1e-9)) << where << " param " << p;
        }
        const double len = s.GetTbVar(ttbpRecLen);
        EXPECT_NEAR(len, std::nearbyint(len), 1e-6) << where;
        const double period = 1.0 / s.GetTbVar(ttbpSmplRate);
        if (s.GetCurrentSamplingMode() == smsRandom) {
            // In random mode the sample period is 2 ns divided by a whole number of at least 2. At
            // 2e10 samples per second the period is 50 ps and the divisor 40.
            const double div = 2e-9 / period;
            EXPECT_NEAR(div, std::nearbyint(div), 1e-4) << where;
            EXPECT_GE(std::nearbyint(div), 2) << where;
        } else {
            // Outside random mode the period is a multiple of 2 ns instead, and that multiple has
            // to be a permitted decimation: 5e8 samples per second gives 1, 2.5e8 gives 2.
            EXPECT_TRUE(IsRealTimeDecimation(period / 2e-9)) << where << " decimation " << period / 2e-9;
        }
    }
};

} // namespace

TEST_F(SolverTest, StartsInRandomAtTenNanosecondsPerDivision)
{
    TTimeBaseSolver s;
    EXPECT_EQ(s.GetSmplModeSelector(), smsFullAuto);
    EXPECT_EQ(s.GetCurrentSamplingMode(), smsRandom);
    // The three starting values fit together: 2000 points at 2e10 per second last 100 ns, which is
    // ten divisions of 10 ns.
    EXPECT_EQ(s.GetTbVar(ttbpRecLen), 2000);
    EXPECT_EQ(s.GetTbVar(ttbpSmplRate), 2e10);
    EXPECT_DOUBLE_EQ(s.GetTbVar(ttbpScale), 1e-8);
    EXPECT_EQ(s.GetMaxParamValue(ttbpRecLen), 62500);
    EXPECT_EQ(s.FirstPriory(), ttbpScale);
    EXPECT_EQ(s.SecondPriory(), ttbpRecLen);
    ExpectConsistent(s, "start");
}

TEST_F(SolverTest, AutomaticSelectionFollowsTheScale)
{
    // The cases sit on both sides of the mode changes: 50 ns is still random while 100 ns is real
    // time. 0.09999995 lies just under 0.1 and must still give roll, so a scale with a small
    // rounding error does not land in the wrong mode.
    const struct {
        double scale;
        TTBSmplMode mode;
    } cases[] = {{5e-8, smsRandom}, {1e-7, smsRealTime}, {0.01, smsRealTime}, {0.1, smsRoll}, {0.09999995, smsRoll},
                 {10, smsRoll}, {2e-9, smsRandom}};
    for (const auto& c : cases) {
        // A new solver for each case keeps the chosen mode from depending on the scale set before
        // it.
        TTimeBaseSolver s;
        ASSERT_TRUE(s.DoCommand(ttbpScale, true, tcmndSet, false, c.scale)) << c.scale;
        EXPECT_EQ(s.GetCurrentSamplingMode(), c.mode) << c.scale;
        ExpectConsistent(s, "scale " + std::to_string(c.scale));
    }
}

TEST_F(SolverTest, RatesSnapOntoTheSamplingGrids)
{
    // Real time: decimations up to 1250 come from the table, larger ones are free.
    TTimeBaseSolver rt;
    rt.SetSmplModeSelectorFromSwither(smsRealTime);
    // Within the table the period snaps to the shorter entry even if the longer one is closer:
    // decimation 1249 becomes 1000, not 1250, and 11 becomes 10. 1251 is past the table and stays.
    // 1 ns is below the shortest period and is raised to 2 ns.
    const struct {
        double period, snapped;
    } realTime[] = {{6e-9, 4e-9}, {1251 * 2e-9, 1251 * 2e-9}, {1249 * 2e-9, 1000 * 2e-9}, {1e-9, 2e-9},
                    {2.2e-8, 2e-8}, {8e-9, 8e-9}};
    for (const auto& c : realTime) EXPECT_NEAR(rt.GetNearResolution(c.period), c.snapped, 1e-21) << c.period;

    // Random: 2 ns / divisor; a divisor off the table is kept by snapping.
    TTimeBaseSolver et;
    et.SetSmplModeSelectorFromSwither(smsRandom);
    // The divisor is rounded to a whole number and kept at 2 or more: 1.5 ns gives 1.33 and 3 ns
    // gives 0.67, and both end at 2, a period of 1 ns. 7.4 becomes 7.
    const struct {
        double period, snapped;
    } random[] = {{1.5e-9, 1e-9}, {2e-9 / 7, 2e-9 / 7}, {2e-9 / 7.4, 2e-9 / 7}, {3e-9, 1e-9}};
    for (const auto& c : random) EXPECT_NEAR(et.GetNearResolution(c.period), c.snapped, 1e-22) << c.period;

    // A rate step from the off-table divisor 7 moves to the table's neighbours.
    et.SetTbVar(ttbpSmplRate, 7 / 2e-9);
    ASSERT_NEAR(et.GetTbVar(ttbpSmplRate), 3.5e9, 1);
    // The copy lets the step down start from the same divisor 7 as the step up. Up goes to 8,
    // which is 4e9 samples per second, and down to 5, which is 2.5e9.
    TTimeBaseSolver et2 = et;
    ASSERT_TRUE(et.DoCommand(ttbpSmplRate, true, tcmndStepUp, false, 0));
    EXPECT_NEAR(et.GetTbVar(ttbpSmplRate), 8 / 2e-9, 1);
    ASSERT_TRUE(et2.DoCommand(ttbpSmplRate, true, tcmndStepDown, false, 0));
    EXPECT_NEAR(et2.GetTbVar(ttbpSmplRate), 5 / 2e-9, 1);
}

TEST_F(SolverTest, StepsRefusedAtTheRateLimits)
{
    TTimeBaseSolver rt;
    rt.SetSmplModeSelectorFromSwither(smsRealTime);
    // 5e8 is one sample every 2 ns, the highest real-time rate, so neither a fine nor a coarse
    // step up has anywhere to go.
    rt.SetTbVar(ttbpSmplRate, 5e8);
    // The values must be listed in the order of the TTB_Params enumerators, because the array is
    // indexed with them below.
    const TTB_ParamValues before = {rt.GetTbVar(ttbpRecLen), rt.GetTbVar(ttbpSmplRate), rt.GetTbVar(ttbpScale)};
    for (bool coarse : {false, true}) EXPECT_FALSE(rt.DoCommand(ttbpSmplRate, true, tcmndStepUp, coarse, 0));
    EXPECT_EQ(rt.GetTbVar(ttbpSmplRate), before[ttbpSmplRate]);
    EXPECT_EQ(rt.GetTbVar(ttbpRecLen), before[ttbpRecLen]);

    TTimeBaseSolver et;
    et.SetSmplModeSelectorFromSwither(smsRandom);
    // 1e9 belongs to divisor 2, the smallest in random mode, so here it is the step down that must
    // be refused and leave the rate untouched.
    et.SetTbVar(ttbpSmplRate, 1e9);
    const double etRate = et.GetTbVar(ttbpSmplRate);
    EXPECT_DOUBLE_EQ(etRate, 1e9);
    for (bool coarse : {false, true}) EXPECT_FALSE(et.DoCommand(ttbpSmplRate, true, tcmndStepDown, coarse, 0));
    EXPECT_EQ(et.GetTbVar(ttbpSmplRate), etRate);
}

TEST_F(SolverTest, PrioritiesDecideWhatGivesWay)
{
    // Scale first, record length second: a new record length keeps the scale
    // and moves the rate.
    TTimeBaseSolver s;
    s.SetSmplModeSelectorFromSwither(smsRealTime);
    ASSERT_TRUE(s.DoCommand(ttbpScale, true, tcmndSet, false, 1e-6));
    // 5000 points over ten divisions of 1 us need exactly 5e8 samples per second, the highest
    // real-time rate, so the scale can just be held.
    ASSERT_TRUE(s.DoCommand(ttbpRecLen, true, tcmndSet, false, 5000));
    EXPECT_DOUBLE_EQ(s.GetTbVar(ttbpScale), 1e-6);
    EXPECT_DOUBLE_EQ(s.GetTbVar(ttbpSmplRate), 5e8);
    EXPECT_FALSE(s.GetParamIsPriorRedYellow(ttbpScale));
    // 10,000 points in 10 us need 1 GS/s: the rate is clamped, so the scale
    // is derived again and the unmet first priority is flagged.
    ASSERT_TRUE(s.DoCommand(ttbpRecLen, true, tcmndSet, false, 10000));
    EXPECT_EQ(s.GetTbVar(ttbpRecLen), 10000);
    EXPECT_DOUBLE_EQ(s.GetTbVar(ttbpSmplRate), 5e8);
    // 10000 points at 5e8 per second last 20 us, hence 2 us per division.
    EXPECT_DOUBLE_EQ(s.GetTbVar(ttbpScale), 2e-6);
    EXPECT_TRUE(s.GetParamIsPriorRedYellow(ttbpScale));
    EXPECT_FALSE(s.GetParamIsPriorRedYellow(ttbpRecLen));
    // Back to a length the rate can serve: the wanted scale returns.
    ASSERT_TRUE(s.DoCommand(ttbpRecLen, true, tcmndSet, false, 2500));
    // 2500 points in 10 us need 2.5e8 samples per second, a 4 ns period that is on the grid. The
    // scale returns without being set again, so the solver has to remember the wanted value apart
    // from the derived one.
    EXPECT_DOUBLE_EQ(s.GetTbVar(ttbpScale), 1e-6);
    EXPECT_FALSE(s.GetParamIsPriorRedYellow(ttbpScale));

    // Record length first, rate second: a scale that the rate grid cannot
    // meet keeps the length; the rate snaps and the scale follows it.
    TTimeBaseSolver t;
    t.SetSmplModeSelectorFromSwither(smsRealTime);
    t.SetPriory(ttbpRecLen, ttbpSmplRate);
    ASSERT_TRUE(t.DoCommand(ttbpRecLen, true, tcmndSet, false, 1000));
    // 1000 points over 30 us would need a 30 ns period, decimation 15. The test fixes the length
    // and the consistency of the result, not the scale that comes out.
    ASSERT_TRUE(t.DoCommand(ttbpScale, true, tcmndSet, false, 3e-6));
    EXPECT_EQ(t.GetTbVar(ttbpRecLen), 1000);
    ExpectConsistent(t, "length first");
}

TEST_F(SolverTest, ChannelCountAndModeLimitTheRecordLength)
{
    TTimeBaseSolver s;
    s.SetSmplModeSelectorFromSwither(smsRealTime);
    s.SetMaxSignalLen_NonRoll(250000);
    ASSERT_TRUE(s.DoCommand(ttbpRecLen, true, tcmndSet, false, 200000));
    EXPECT_EQ(s.GetTbVar(ttbpRecLen), 200000);
    // This comes before the limit drops, while the length is still 200000. The later limit of
    // 125000 is below that wish, so the length is expected to rise to the limit itself.
    s.SetFixValuesForAllParameters();
    s.SetMaxSignalLen_NonRoll(62500);
    EXPECT_EQ(s.GetTbVar(ttbpRecLen), 62500);
    ExpectConsistent(s, "four channels");
    // The wish is kept: two channels again give the longer record back.
    s.SetMaxSignalLen_NonRoll(125000);
    EXPECT_EQ(s.GetTbVar(ttbpRecLen), 125000);

    TTimeBaseSolver roll;
    roll.SetSmplModeSelectorFromSwither(smsRoll);
    roll.SetMaxSignalLen_NonRoll(250000);
    // The limit set above is for the modes other than roll; in roll the maximum stays at 62500,
    // and the request for 200000 ends there.
    EXPECT_EQ(roll.GetMaxParamValue(ttbpRecLen), 62500);
    roll.DoCommand(ttbpRecLen, true, tcmndSet, false, 200000);
    EXPECT_EQ(roll.GetTbVar(ttbpRecLen), 62500);
    EXPECT_EQ(roll.GetMinParamValue(ttbpRecLen), 2000);
}

TEST_F(SolverTest, LowJitterFreeRunWidensTheEquivalentTimeScales)
{
    TTimeBaseSolver s;
    s.SetSmplModeSelectorFromSwither(smsRandom);
    SetLowJitterFullMode(ljmFreeRun);
    // The low-jitter mode is changed outside the solver, so its limits have to be recalculated
    // explicitly, here and again after switching back. The starting scale of 10 ns is far above
    // the new maximum of 200 ps, so the consistency check also shows that current values are
    // pulled inside the new limits.
    s.ChangeLimitsAndRecalcParameters();
    EXPECT_EQ(s.GetMaxParamValue(ttbpSmplRate), 2.5e13);
    EXPECT_DOUBLE_EQ(s.GetMaxParamValue(ttbpScale), 2e-10);
    EXPECT_DOUBLE_EQ(s.GetMinParamValue(ttbpScale), 2e-12);
    ExpectConsistent(s, "free run");
    SetLowJitterFullMode(ljmOff);
    s.ChangeLimitsAndRecalcParameters();
    EXPECT_DOUBLE_EQ(s.GetMaxParamValue(ttbpScale), 5e-6);
}

// Every priority pair under every selector: a fixed walk of sets and steps
// keeps the three parameters consistent, on their grids and in their limits.
TEST_F(SolverTest, EveryOperationLeavesAConsistentTimebase)
{
    // These are the six ordered pairs of different parameters; the one missing from a pair is the
    // one left to be derived.
    const TTB_Params pairs[6][2] = {{ttbpScale, ttbpRecLen}, {ttbpScale, ttbpSmplRate}, {ttbpRecLen, ttbpScale},
                                    {ttbpRecLen, ttbpSmplRate}, {ttbpSmplRate, ttbpScale}, {ttbpSmplRate, ttbpRecLen}};
    struct TOp {
        TTB_Params p;
        TTB_Command c;
        bool coarse;
        double v;
    };
    std::vector<TOp> ops;
    for (double sc : {1e-9, 3e-8, 2e-7, 7e-6, 1e-3, 0.5, 20.0}) ops.push_back({ttbpScale, tcmndSet, false, sc});
    for (double len : {50.0, 777.0, 20000.0, 250000.0}) ops.push_back({ttbpRecLen, tcmndSet, false, len});
    for (double r : {1e3, 3e7, 4e8, 7e9, 3e11}) ops.push_back({ttbpSmplRate, tcmndSet, false, r});
    for (int i = 0; i < 3; ++i)
        for (TTB_Command c : {tcmndStepUp, tcmndStepDown})
            for (bool coarse : {true, false}) ops.push_back({TTB_Params(i), c, coarse, 0});
    int n = 0;
    for (const auto& pr : pairs)
        for (TSamplingModeSelector sel : {smsRealTime, smsRandom, smsRoll, smsFullAuto}) {
            TTimeBaseSolver s;
            s.SetMaxSignalLen_NonRoll(125000);
            s.SetPriory(pr[0], pr[1]);
            s.SetSmplModeSelectorFromSwither(sel);
            ExpectConsistent(s, "selector");
            for (size_t k = 0; k < ops.size() * 3; ++k) {
                const TOp& op = ops[(k * 7) % ops.size()];
                // The result is ignored on purpose: a command may be refused at a limit, and the
                // timebase has to be consistent either way.
                s.DoCommand(op.p, true, op.c, op.coarse, op.v);
                ExpectConsistent(s, "pair " + std::to_string(pr[0]) + std::to_string(pr[1]) + " selector " +
                                        std::to_string(sel) + " op " + std::to_string((k * 7) % ops.size()));
                // A fixed selector must never be left for another mode, whatever the command. Only
                // the automatic one may switch. The integer comparison relies on both enumerations
                // using the same values for the same modes.
                if (sel != smsFullAuto) {
                    EXPECT_EQ(int(s.GetCurrentSamplingMode()), int(sel));
                }
                ++n;
            }
        }
    // 6 pairs x 4 selectors x 84 commands make 2016 rounds; the bound catches loops that hardly
    // run.
    EXPECT_GT(n, 1000);
}

// Coarse scale steps walk the 1-2-5 series through all three modes and back.
TEST_F(SolverTest, CoarseScaleStepsWalkTheSeries)
{
    TTimeBaseSolver s;
    ASSERT_TRUE(s.DoCommand(ttbpScale, true, tcmndSet, false, 1e-9));
    std::vector<double> up;
    // The walk ends when a step is refused at the longest scale. The bound of 200 stops the test
    // if that refusal never comes.
    while (s.DoCommand(ttbpScale, true, tcmndStepUp, true, 0)) {
        up.push_back(s.GetTbVar(ttbpScale));
        ExpectConsistent(s, "up " + std::to_string(up.back()));
        ASSERT_LT(up.size(), 200u);
    }
    // From 1 ns to 1000 s are twelve decades of three steps each, about 36 in all, so 30 leaves
    // some room.
    ASSERT_GT(up.size(), 30u);
    EXPECT_EQ(s.GetCurrentSamplingMode(), smsRoll);
    EXPECT_NEAR(up.back(), 1000, 1e-9);
    for (size_t i = 0; i < up.size(); ++i) {
        EXPECT_TRUE(IsValue125(up[i])) << up[i];
        if (i > 0) {
            EXPECT_GT(up[i], up[i - 1]);
        }
    }
    int down = 0;
    double last = s.GetTbVar(ttbpScale);
    while (s.DoCommand(ttbpScale, true, tcmndStepDown, true, 0)) {
        ExpectConsistent(s, "down");
        EXPECT_LT(s.GetTbVar(ttbpScale), last);
        last = s.GetTbVar(ttbpScale);
        ASSERT_LT(++down, 200);
    }
    EXPECT_EQ(s.GetCurrentSamplingMode(), smsRandom);
}

TEST_F(SolverTest, FineScaleStepsMoveEveryTime)
{
    // With the length as partner the rate has to give way to a scale step, and with the rate as
    // partner the length does. Both ways of deriving are walked.
    for (TTB_Params partner : {ttbpRecLen, ttbpSmplRate}) {
        TTimeBaseSolver s;
        s.SetPriory(ttbpScale, partner);
        s.SetSmplModeSelectorFromSwither(smsRealTime);
        ASSERT_TRUE(s.DoCommand(ttbpScale, true, tcmndSet, false, 1e-6));
        for (int dir = 0; dir < 2; ++dir) {
            const bool upward = dir == 0;
            for (int i = 0; i < 40; ++i) {
                const double before = s.GetTbVar(ttbpScale);
                // A refusal means a limit was reached and ends this direction without failing.
                if (!s.DoCommand(ttbpScale, true, upward ? tcmndStepUp : tcmndStepDown, false, 0)) break;
                const double after = s.GetTbVar(ttbpScale);
                if (upward) {
                    // A step reported as done must really change the scale; one that the rate grid
                    // or the whole-number length rounded back to the old value would fail here.
                    EXPECT_GT(after, before) << partner;
                } else {
                    EXPECT_LT(after, before) << partner;
                }
                ExpectConsistent(s, "fine");
            }
        }
    }
}

// Equal priorities leave no third parameter: a change of mode keeps the
// timebase as it was instead of deriving a parameter that does not exist.
TEST_F(SolverTest, EqualPrioritiesDeriveNothing)
{
    for (TTB_Params p : {ttbpScale, ttbpRecLen, ttbpSmplRate}) {
        TTimeBaseSolver s;
        s.SetSmplModeSelectorFromSwither(smsRealTime);
        const double scale = s.GetTbVar(ttbpScale), length = s.GetTbVar(ttbpRecLen);
        s.SetPriory(p, p);
        s.SetSmplModeSelectorFromSwither(smsRandom);
        s.SetMaxSignalLen_NonRoll(1000);
        // Exact equality is intended: neither the mode change nor the smaller length limit may
        // recompute these values.
        EXPECT_EQ(s.GetTbVar(ttbpScale), scale) << p;
        EXPECT_EQ(s.GetTbVar(ttbpRecLen), length) << p;
    }
}

TEST_F(SolverTest, TableUtilities)
{
    EXPECT_EQ(GetRTSamplePeriodOfIndex(0), 2e-9);
    // Index 34 is decimation 1250, the end of the table. Longer periods such as 1 ms all report 35
    // when looked up, while lookups by index go on up to 125 and give -1 beyond it.
    EXPECT_EQ(GetRTSamplePeriodOfIndex(34), 2500e-9);
    EXPECT_EQ(GetRTSamplePeriodOfIndex(125), 8.0);
    EXPECT_EQ(GetRTSamplePeriodOfIndex(126), -1);
    EXPECT_EQ(GetDecimationIndexOfPeriod(1e-9), 0);
    EXPECT_EQ(GetDecimationIndexOfPeriod(2500e-9), 34);
    EXPECT_EQ(GetDecimationIndexOfPeriod(1e-3), 35);
    EXPECT_EQ(GetMaxDecimationIndex(), 34);
    // With true an entry equal to the given period counts; with false the next longer one is
    // wanted. So 4 ns gives 4 ns or 8 ns, and a period between entries, such as 5 ns, moves up to
    // 8 ns.
    EXPECT_EQ(NextRTTablePeriod(true, 4e-9), 4e-9);
    EXPECT_EQ(NextRTTablePeriod(false, 4e-9), 8e-9);
    EXPECT_EQ(NextRTTablePeriod(true, 5e-9), 8e-9);
    EXPECT_EQ(NextRTTablePeriod(false, 8e-9), 20e-9);
    EXPECT_EQ(NextRTTablePeriod(true, 1e-12), 2e-9);
}
