// The acquisition loop end to end with the demo instrument, and the loop's
// link handling and break against a scripted instrument.
#include "AcqFixture.h"

#include <QByteArray>
#include <cmath>
#include <functional>

#include "acquisition/AcqSettings.h"
#include "acquisition/HandOver.h"
#include "acquisition/RunState.h"
#include "instrument/ReceiveBuffer.h"
#include "instrument/ScriptedTransport.h"

namespace {

// Marks a point that has not been acquired. The checks compare it with == and !=, so it has to be
// a value equal to itself, which a NaN would not be.
constexpr double A = kAbsentPoint;

// Drives the real loop on the manual clock of the base fixture. Time stands still unless a test or
// a helper moves it, so the number of steps and the simulated time can be checked exactly.
struct AcquisitionLoop : AcqFixture {
    // Steps the loop, moving the clock 1 ms per step, until done; false when
    // it never happened.
    bool StepUntil(const std::function<bool()>& done, int maxSteps = 20000)
    {
        // The default limit of 20000 steps is 20 s of simulated time. The condition is tested
        // after a step, so at least one step runs even if it already holds on entry.
        for (int i = 0; i < maxSteps; ++i) {
            clock.AdvanceMs(1);
            AcquisitionStep();
            if (done()) return true;
        }
        return false;
    }
    // Counts the acquired points among the first n of channel c. The caller chooses n, and it must
    // not exceed the storage behind FReVAW.
    static int PresentPoints(int c, int n)
    {
        int k = 0;
        for (int i = 0; i < n; ++i) k += SignalObj(c).FReVAW[size_t(i)] != A;
        return k;
    }
    // Largest step between neighbouring present points.
    static double LargestStep(int c, int n)
    {
        // A pair with an absent point is skipped, so a gap does not look like a jump. A record
        // without any neighbouring points gives 0 and would pass an upper limit, which is why the
        // tests check PresentPoints as well.
        double m = 0;
        for (int i = 1; i < n; ++i) {
            const double a = SignalObj(c).FReVAW[size_t(i - 1)], b = SignalObj(c).FReVAW[size_t(i)];
            if (a != A && b != A) m = std::max(m, std::fabs(b - a));
        }
        return m;
    }
};

// Collects both counters at the moment of the hand-over, before a later step can change them.
// Entries is static and outlives a test, so it has to be cleared before the hook is installed.
struct THandOverLog {
    static inline std::vector<std::pair<int64_t, int>> Entries;  // waveform count, averaging count
    static void Hook(bool) { Entries.emplace_back(AcquisitionCount(), AcqAverageCount); }
};

TEST_F(AcquisitionLoop, SingleRealTimeRunGivesTheTriggeredDemoSine)
{
    EnableChannels(0b0001);
    // 2 MHz is a period of 500 ns, so the record of 1000 points at 2 ns, 2 us long, holds four
    // periods.
    src.Settings.Gen[0].Frequency = 2e6;
    ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 1000, 2e-9)) << GetTBSetMessage().toStdString();
    // Run control 1 is Single, 2 is Run and 0 is Stop. Single falls back to 0 by itself, which
    // several tests use as their sign that the run has ended.
    SetRunControl(1);
    const int64_t handOvers = AcqHandOverCount();
    ASSERT_TRUE(StepUntil([&] { return AcqHandOverCount() > handOvers; }));
    EXPECT_EQ(GetRunControl(), 0) << "Single becomes Stop before the hand-over";
    EXPECT_EQ(AcquisitionCount(), 0) << "a stop after the waveform restarts the count";
    EXPECT_EQ(MainStatusTable().GetSigStatus(0), ssPainted);

    const TSignalObj& s = SignalObj(0);
    ASSERT_EQ(s.KolPointsAbs(), 1000);
    EXPECT_EQ(PresentPoints(0, 1000), 1000) << "every point of the record was acquired";
    // Both start values lie outside the expected band on the wrong side, so the first point
    // replaces them.
    double lo = 1, hi = -1;
    for (int i = 0; i < 1000; ++i) {
        lo = std::min(lo, s.FReVAW[size_t(i)]);
        hi = std::max(hi, s.FReVAW[size_t(i)]);
    }
    EXPECT_LE(hi, 0.31);
    EXPECT_GE(lo, -0.31);
    EXPECT_GT(hi - lo, 0.55) << "four periods of a 0.6 V peak-to-peak sine";
    // The steepest slope of a 0.3 V, 2 MHz sine is 2 pi * 2e6 * 0.3 = 3.8 V/us, or about 7.5 mV
    // per 2 ns point. The limit leaves room for noise but catches a misplaced block.
    EXPECT_LT(LargestStep(0, 1000), 0.03) << "neighbouring points 2 ns apart";

    // Trigger position 10 %: the record starts 200 ns before the trigger, where
    // the sine rises through the 0 V trigger level.
    EXPECT_NEAR(s.FactFirstPointTime(), -200e-9, 2e-9);
    EXPECT_DOUBLE_EQ(s.ArgNaTchkMain(), 2e-9);
    // The trigger as a fractional index: 200 ns / 2 ns = 100 for a record starting at -200 ns.
    // With a start at -199 ns it is 99.5, and the next line but one interpolates halfway between
    // points 99 and 100.
    const double x = -s.FactFirstPointTime() / 2e-9;
    const int i0 = int(std::floor(x));
    const double atTrigger = s.FReVAW[size_t(i0)] + (x - i0) * (s.FReVAW[size_t(i0 + 1)] - s.FReVAW[size_t(i0)]);
    EXPECT_NEAR(atTrigger, 0.0, 0.02);
    // The two points are 40 ns apart around the zero crossing, where the sine rises by 0.6 * sin(2
    // pi * 2e6 * 20e-9) = 0.15 V.
    EXPECT_GT(s.FReVAW[size_t(i0 + 10)], s.FReVAW[size_t(i0 - 10)] + 0.1) << "rising slope";
    EXPECT_GE(sink.Points.size(), 1000u);
    EXPECT_EQ(sink.Finished, 1);
    // BeginUpdate adds one and EndUpdate takes one off, so 0 shows that the calls were balanced.
    EXPECT_EQ(sink.OpenUpdates, 0);

    // Stopped: the steps only run the refresh pass; nothing is launched.
    const int64_t refreshes = AcqIdleRefreshCount();
    // Direct steps refresh even though the clock stands still. The 20 ms pause between refresh
    // passes applies to MainLoopTimerTick, not to AcquisitionStep.
    for (int i = 0; i < 5; ++i) AcquisitionStep();
    EXPECT_EQ(AcqIdleRefreshCount(), refreshes + 5);
    EXPECT_FALSE(AcquisitionRunning());
    EXPECT_FALSE(AcqCycleActive);
}

TEST_F(AcquisitionLoop, FourChannelsFillTheirRecords)
{
    EnableChannels(0b1111);
    // With the trigger at 10 %, 50 of the 500 points precede it, which gives the first point time
    // of -100 ns checked for the four channels.
    ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 500, 2e-9)) << GetTBSetMessage().toStdString();
    SetRunControl(1);
    ASSERT_TRUE(StepUntil([] { return GetRunControl() == 0; }));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(SignalObj(c).KolPointsAbs(), 500) << c;
        EXPECT_EQ(PresentPoints(c, 500), 500) << c;
        EXPECT_NEAR(SignalObj(c).FactFirstPointTime(), -100e-9, 2e-9) << "one trigger time for all channels";
    }
    // The four generators differ: channel 1 is the 0.6 V sine, the others not.
    double hi0 = -9;
    for (int i = 0; i < 500; ++i) hi0 = std::max(hi0, SignalObj(0).FReVAW[size_t(i)]);
    EXPECT_LT(hi0, 0.31);
}

TEST_F(AcquisitionLoop, AverageCountsSubAcquisitionsUpToNAvg)
{
    EnableChannels(0b0001);
    ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 200, 2e-9)) << GetTBSetMessage().toStdString();
    SetAcqModeRaw(1);
    SetAcqNAvg(16);
    EXPECT_EQ(GetSubAcqPerWaveform(), 2u);
    // Cleared and hooked before Run is set, so that entry 0 belongs to the first waveform.
    THandOverLog::Entries.clear();
    SetAcqHandOverHook(&THandOverLog::Hook);
    SetRunControl(2);
    ASSERT_TRUE(StepUntil([] { return THandOverLog::Entries.size() >= 10; }));
    SetAcqHandOverHook(nullptr);
    SetRunControl(0);
    for (size_t w = 0; w < 10; ++w) {
        EXPECT_EQ(THandOverLog::Entries[w].first, int64_t(w + 1));
        // With two sub-acquisitions per waveform the count at the hand-over is 3, 5, 7 and so on.
        // Waveform 7 gives 15, and waveform 8 would give 17 but is held at 16, so ten waveforms
        // cover both the growth and the limit.
        EXPECT_EQ(THandOverLog::Entries[w].second, std::min(1 + 2 * int(w + 1), 16)) << "waveform " << w + 1;
    }
    EXPECT_EQ(PresentPoints(0, 200), 200);
    for (int i = 0; i < 200; ++i) ASSERT_LT(std::fabs(SignalObj(0).FReVAW[size_t(i)]), 0.31);
    SetAcqModeRaw(0);
}

TEST_F(AcquisitionLoop, SubAcquisitionsPerWaveformByMode)
{
    // The pairs 31 and 32, then 255 and 256, sit on both sides of the steps at which averaging
    // goes from 2 to 4 to 8 sub-acquisitions. Mode 2 takes the envelope count itself, mode 3
    // answers 1000000 for 6001, and modes 0 and 5 stay at 1 whatever the counts are.
    const struct {
        int mode, nAvg, nEnv;
        uint32_t sub;
    } cases[] = {{1, 31, 2, 2}, {1, 32, 2, 4}, {1, 255, 2, 4}, {1, 256, 2, 8}, {2, 2, 6000, 6000},
                 {3, 2, 6001, 1000000}, {0, 2, 50, 1}, {5, 64, 64, 1}};
    for (const auto& c : cases) {
        SetAcqModeRaw(c.mode);
        SetAcqNAvg(c.nAvg);
        SetAcqNEnv(c.nEnv);
        EXPECT_EQ(GetSubAcqPerWaveform(), c.sub) << c.mode << " " << c.nAvg << " " << c.nEnv;
    }
    SetAcqModeRaw(0);
}

TEST_F(AcquisitionLoop, EnvelopeKeepsTheExtremesOverSubAcquisitions)
{
    EnableChannels(0b0001);
    ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 200, 2e-9)) << GetTBSetMessage().toStdString();
    SetAcqModeRaw(2);
    SetAcqNEnv(8);
    SetRunControl(1);
    ASSERT_TRUE(StepUntil([] { return GetRunControl() == 0; }));
    // Single stopped after the full set of eight sub-acquisitions, not after the first one.
    EXPECT_EQ(AcqSubAcqIndex, 8u);
    // Min/max pairs: every even point at most its odd partner; over eight
    // triggers at random phases of the sine the band widens.
    double lo = 1, hi = -1;
    // The 200 points are 100 pairs, the minimum at the even index and the maximum at the odd one
    // after it, so the index moves by two.
    for (int i = 0; i < 200; i += 2) {
        const double mn = SignalObj(0).FReVAW[size_t(i)], mx = SignalObj(0).FReVAW[size_t(i + 1)];
        ASSERT_LE(mn, mx) << i;
        lo = std::min(lo, mn);
        hi = std::max(hi, mx);
    }
    EXPECT_LT(hi, 0.31);
    EXPECT_GT(lo, -0.31);
    SetAcqModeRaw(0);
}

TEST_F(AcquisitionLoop, PeakDetectAndHighResolutionRuns)
{
    EnableChannels(0b0001);
    // Mode 5 is peak detect and mode 6 high resolution. Both run on the same signal and timebase,
    // so the difference in the crests comes from the mode.
    for (int mode : {5, 6}) {
        SCOPED_TRACE(mode);
        SetAcqModeRaw(mode);
        ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 400, 8e-9)) << GetTBSetMessage().toStdString();
        // The run before has already turned Single into Stop, so it is set again for the second
        // mode.
        SetRunControl(1);
        ASSERT_TRUE(StepUntil([] { return GetRunControl() == 0; }));
        EXPECT_EQ(PresentPoints(0, 400), 400);
        double lo = 1, hi = -1;
        for (int i = 0; i < 400; ++i) {
            lo = std::min(lo, SignalObj(0).FReVAW[size_t(i)]);
            hi = std::max(hi, SignalObj(0).FReVAW[size_t(i)]);
        }
        // 33 MHz at 8 ns per point: peak detect keeps the crests, the mean of
        // high resolution flattens them.
        if (mode == 5) {
            // A 33 MHz period is about 30 ns, fewer than four points of 8 ns, so plain samples
            // could miss the crests. Peak detect must still reach 90 % of the 0.3 V amplitude.
            EXPECT_GT(hi, 0.27);
            EXPECT_LT(lo, -0.27);
        } else {
            EXPECT_LT(hi, 0.2);
        }
        EXPECT_LT(hi, 0.31);
        EXPECT_GT(lo, -0.31);
        EXPECT_EQ(InputBuffer(0)->IsHiRes(), mode == 6);
    }
    SetAcqModeRaw(0);
}

TEST_F(AcquisitionLoop, RandomSamplingInterleavesPassesIntoOneRecord)
{
    EnableChannels(0b0001);
    // 20 ps per point: 100 passes of 10 points interleave into 1000 points.
    ASSERT_TRUE(SetTBModeLenResolution(smsRandom, 1000, 2e-11)) << GetTBSetMessage().toStdString();
    // The factor is the instrument's sample interval over the point interval: 2 ns / 20 ps = 100.
    // A pass therefore fills every hundredth point, 10 of the 1000.
    ASSERT_EQ(GetRandomInterleaveFactor(), 100);
    EXPECT_EQ(DemoMirrors().TimeByPoint, 2e-9) << "the instrument samples every 2 ns";
    EXPECT_EQ(DemoMirrors().RecordLength, 16) << "10 points per pass and the margins";
    SetRunControl(1);
    ASSERT_TRUE(StepUntil([] { return GetRunControl() == 0; }));
    EXPECT_EQ(AcqPassesPerAcq, 200);
    // 100 passes per demo run; the first two launches after a change count as
    // scale changes, so the first one's passes are cleared: three launches.
    EXPECT_EQ(sink.Begins, 3);
    EXPECT_EQ(AcquisitionCount(), 0) << "a stop after the waveform restarts the count";
    // Not all points need to be present, because the phase of a pass is left to chance. With
    // evenly spread phases, 200 passes over 100 places leave about 0.99^200 = 13 % of them empty,
    // so some 870 points are expected.
    EXPECT_GT(PresentPoints(0, 1000), 800);
    // Index 1000 is the first one behind the record, and no pass may write there.
    EXPECT_EQ(SignalObj(0).FReVAW[1000], A);
    EXPECT_LT(LargestStep(0, 1000), 0.03) << "passes land at their own phase: the sine is smooth";
    // 10 % of the record length: 1000 points * 20 ps = 20 ns, so the first point lies 2 ns before
    // the trigger.
    EXPECT_NEAR(SignalObj(0).FactFirstPointTime(), -2e-9, 1e-15);
}

TEST_F(AcquisitionLoop, RollScrollsAndHandsOverEverySixTicks)
{
    EnableChannels(0b0001);
    ASSERT_TRUE(SetTBModeLenResolution(smsRoll, 2000, 1e-3)) << GetTBSetMessage().toStdString();
    SetRunControl(2);
    const int64_t handOvers = AcqHandOverCount();
    // Goes through the timer tick instead of StepUntil, because the hand-over is counted in ticks:
    // 60 ticks with one hand-over per six give ten.
    for (int t = 0; t < 60; ++t) {
        clock.AdvanceMs(1);
        MainLoopTimerTick();
    }
    EXPECT_EQ(AcqHandOverCount(), handOvers + 10);
    EXPECT_TRUE(AcquisitionRunning()) << "roll never ends its stream";
    const int present = PresentPoints(0, 2000);
    EXPECT_GT(present, 40);
    EXPECT_LT(present, 2000) << "60 ms of 1 ms points have not filled the record yet";
    // Checks that the absent points form one block at the left and the acquired ones one block at
    // the right, without gaps between them.
    for (int i = 0; i < 2000 - present; ++i) EXPECT_EQ(SignalObj(0).FReVAW[size_t(i)], A) << "new points enter at the right";
    for (int i = 2000 - present; i < 2000; ++i) EXPECT_LT(std::fabs(SignalObj(0).FReVAW[size_t(i)]), 0.31);
    // Stop comes before the break. With Run still set, the next step after a break would launch
    // again.
    SetRunControl(0);
    BreakAcquisition(true);
}

TEST_F(AcquisitionLoop, WordsPerStepAndEmptyChannelSet)
{
    // The read size follows the points of all channels together: one channel of 250000 and four of
    // 62500 both give 4000 words. Two channels of 50000 make 100000 points and give 10000.
    const struct {
        uint8_t channels;
        int mode;
        int32_t length;
        double resolution;
        int32_t words;
    } cases[] = {{0b0001, smsRealTime, 1000, 2e-9, 20000},
                 {0b0001, smsRealTime, 250000, 2e-9, 4000},
                 {0b1111, smsRealTime, 62500, 2e-9, 4000},
                 {0b0011, smsRealTime, 50000, 2e-9, 10000},
                 {0b0001, smsRandom, 1000, 2e-11, 32000}};
    for (const auto& c : cases) {
        EnableChannels(c.channels);
        // The timebase is told the number of channels, not the set, so the bits are counted:
        // 0b0011 gives 2.
        SetTBNumberOfChannels(__builtin_popcount(c.channels));
        ASSERT_TRUE(SetTBModeLenResolution(c.mode, c.length, c.resolution)) << GetTBSetMessage().toStdString();
        SetRunControl(2);
        AcquisitionStep();
        EXPECT_EQ(AcqWordsPerRead, c.words) << c.length;
        EXPECT_EQ(AcqChannelMask, c.channels);
        SetRunControl(0);
        // Ends the acquisition just launched, so that the next case launches afresh with its own
        // channels and timebase.
        BreakAcquisition(true);
    }

    // No channel on: the loop idles instead of launching an empty set.
    EnableChannels(0);
    SetRunControl(2);
    const int64_t refreshes = AcqIdleRefreshCount();
    EXPECT_NO_THROW(AcquisitionStep());
    EXPECT_FALSE(AcquisitionRunning());
    EXPECT_EQ(AcqIdleRefreshCount(), refreshes + 1);
    SetRunControl(0);
}

TEST_F(AcquisitionLoop, StepIsNeverNestedAndTicksRunSixSteps)
{
    // Setting the flag by hand stands for a step called from inside another one. The inner call
    // must return false and do nothing.
    AcqStepBusy = true;
    EXPECT_FALSE(AcquisitionStep());
    AcqStepBusy = false;
    const int64_t refreshes = AcqIdleRefreshCount();
    MainLoopTimerTick();
    EXPECT_EQ(AcqIdleRefreshCount(), refreshes + 6);
    AcqStepsSuspended = true;
    MainLoopTimerTick();
    EXPECT_EQ(AcqIdleRefreshCount(), refreshes + 6);
    ResumeAcquisitionSteps();
    SetNormalOperation(false);
    // Returns true although no work is done: false is the answer to a nested call, not to an idle
    // one.
    EXPECT_TRUE(AcquisitionStep());
    EXPECT_EQ(AcqIdleRefreshCount(), refreshes + 6) << "no work before the instrument start ends";
    SetNormalOperation(true);
    // The flag is released on the early way out too; if it stayed set, later steps would be
    // refused as nested.
    EXPECT_FALSE(AcqStepBusy);
}

TEST_F(AcquisitionLoop, StoppedTicksWorkAfterAnEventOrEvery20Ms)
{
    SetRunControl(0);
    const int64_t refreshes = AcqIdleRefreshCount();
    MainLoopTimerTick();
    EXPECT_EQ(AcqIdleRefreshCount(), refreshes + 6);
    EXPECT_TRUE(MainLoopMayRest());
    clock.AdvanceMs(5);
    MainLoopTimerTick();
    EXPECT_EQ(AcqIdleRefreshCount(), refreshes + 6) << "nothing happened: an idle tick";
    NoteIdleLoopActivity();
    EXPECT_FALSE(MainLoopMayRest());
    MainLoopTimerTick();
    EXPECT_EQ(AcqIdleRefreshCount(), refreshes + 12) << "an input or a remote command: the next tick works";
    // The wait counts from the last refresh pass, which the noted activity brought about at 5 ms.
    // At 24 ms the tick is still idle, and at 25 ms it works again.
    clock.AdvanceMs(19);
    MainLoopTimerTick();
    EXPECT_EQ(AcqIdleRefreshCount(), refreshes + 12);
    clock.AdvanceMs(1);
    MainLoopTimerTick();
    EXPECT_EQ(AcqIdleRefreshCount(), refreshes + 18) << "20 ms after the last refresh pass";

    // Acquiring, every tick works and the timer never rests.
    EnableChannels(0b0001);
    SetRunControl(2);
    EXPECT_FALSE(MainLoopMayRest());
    MainLoopTimerTick();
    EXPECT_TRUE(AcqCycleActive);
    SetRunControl(0);
    BreakAcquisition(true);
}

// ---- a scripted instrument -----------------------------------------------------------------

struct InstrumentLoop : AcquisitionLoop {
    std::shared_ptr<TTransportScript> script;
    void SetUp() override
    {
        // The base set-up defines the demo interface and resets the run state, so the scripted
        // connection has to come after it.
        AcquisitionLoop::SetUp();
        // The script gets the manual clock, so an answer queued with a delay moves simulated time
        // instead of waiting for real.
        script = ConnectScriptedInstrument(TTransportKind::tkUsb, &clock);
        script->AnswerWhen("Acq:Channels?", "OK\r\n");
        // The refresh pass measures the trigger frequency now and then.
        script->AnswerWhen("Freq:Ready?", "ON\r\n");
        script->AnswerWhen("Freq:Result?", "1000\r\n");
        src.Settings.Ch[0].Generator = 5;  // no simulated signal: the data come from the instrument
        InitializeGetSingalBuffer();
        EnableChannels(0b0001);
        ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 100, 2e-9)) << GetTBSetMessage().toStdString();
    }
    void TearDown() override
    {
        SetAcquisitionDrainProc(nullptr);
        AcquisitionLoop::TearDown();
    }
    void Launch()
    {
        SetRunControl(2);
        AcquisitionStep();
        ASSERT_TRUE(AcquisitionRunning());
        ASSERT_TRUE(RealDataFlag());
        ASSERT_EQ(script->Lines().last(), QStringLiteral("Run:GO"));
        // Drops the commands of the launch, so that Lines() later shows just what the tested
        // action sent.
        script->Written.clear();
    }
    static QByteArray Words(std::initializer_list<uint16_t> w)
    {
        QByteArray b;
        // Words travel low byte first: 10000 is 0x2710 and becomes the bytes 0x10, 0x27.
        for (uint16_t x : w) b.append(char(x & 0xFF)).append(char(x >> 8));
        return b;
    }
};

TEST_F(InstrumentLoop, LostLinkIdles200StepsBeforeReconnecting)
{
    Launch();
    script->QueueUsbFailure();
    AcquisitionStep();
    EXPECT_FALSE(AcquisitionRunning());
    EXPECT_TRUE(IsConnectionLost());
    EXPECT_EQ(AcqLostIdleSteps, 0);
    // The failing step left the counter at 0, so these steps use up the whole pause, and the step
    // after them makes the first attempt.
    for (int i = 0; i < kLostLinkIdleSteps; ++i) AcquisitionStep();
    EXPECT_EQ(script->ReconnectCalls, 0);
    script->ReconnectResult = false;
    AcquisitionStep();
    EXPECT_EQ(script->ReconnectCalls, 1);
    EXPECT_TRUE(IsConnectionLost()) << "a failed reconnect changes nothing";
    script->ReconnectResult = true;
    // A failed attempt does not start the pause again: the very next step tries once more.
    AcquisitionStep();
    EXPECT_EQ(script->ReconnectCalls, 2);
    EXPECT_FALSE(IsConnectionLost());
}

TEST_F(InstrumentLoop, BreakStopsTheStreamAndDrainsToItsEnd)
{
    Launch();
    // The launch may have finished layers already; from here on the count belongs to the break.
    sink.FinishedAll = 0;
    // The end marker split over two reads ends the drain at the second; what
    // follows stays unread.
    script->QueueAnswer(Words({8, 16, 0}));
    script->QueueAnswer(Words({2827}));
    script->QueueAnswer(Words({24}));
    SetAcquisitionCount(7);
    BreakAcquisition(true);
    EXPECT_EQ(script->Lines(), QStringList{QStringLiteral("ACQ:BREAK")});
    EXPECT_EQ(script->Pending.size(), 1u);
    EXPECT_FALSE(AcquisitionRunning());
    EXPECT_FALSE(AcquisitionDraining());
    EXPECT_EQ(AcquisitionCount(), 0);
    EXPECT_FALSE(AcqCycleActive);
    EXPECT_TRUE(AcqStatsResetPending);
    EXPECT_EQ(sink.FinishedAll, 1);

    // The next step starts a fresh cycle: cleared records, a new launch.
    SignalObj(0).FReVAW[0] = 0.5;
    // Also removes the unread answer, which the new acquisition would otherwise take for its own
    // data.
    script->Clear();
    AcquisitionStep();
    EXPECT_TRUE(AcquisitionRunning());
    EXPECT_EQ(SignalObj(0).FReVAW[0], A);
    EXPECT_FALSE(AcqStatsResetPending);

    // Without reset the cycle goes on; nothing more happens when nothing runs.
    script->QueueAnswer(Words({0, 2827}));
    SetAcquisitionCount(3);
    BreakAcquisition(false);
    EXPECT_TRUE(AcqCycleActive);
    EXPECT_EQ(AcquisitionCount(), 3);
    script->Clear();
    BreakAcquisition(false);
    EXPECT_TRUE(script->Lines().isEmpty());
    EXPECT_TRUE(AcqCycleActive);
    // The reset works even with nothing running: the count and the cycle are cleared without a
    // command to the instrument.
    BreakAcquisition(true);
    EXPECT_EQ(AcquisitionCount(), 0);
    EXPECT_FALSE(AcqCycleActive);
    EXPECT_TRUE(script->Lines().isEmpty()) << "a break while stopped sends nothing";
}

// The drain looks at the end of each read only: the last word and the one
// before it, or a 0 that ended the read before.
TEST_F(InstrumentLoop, BreakDrainEndsWhereAReadEndsWithTheEndCode)
{
    // The end code is 0 followed by 2827. In the third case the 5 cancels the 0 seen before, so
    // the lone 2827 does not end the drain and the fourth read does. The 24 closing each list must
    // stay unread.
    const struct {
        const char* name;
        std::vector<std::vector<uint16_t>> reads;
        int readsTaken;
    } cases[] = {
        {"0 | 2827 over two reads", {{8, 16, 0}, {2827}, {24}}, 2},
        {"..., 5, 2827 is no end", {{5, 2827}, {0, 2827}, {24}}, 2},
        {"a 0 alone ends nothing", {{7, 0}, {5}, {2827}, {0, 2827}, {24}}, 4},
        {"a timing block's 0, 2827 inside a read", {{0, 2827, 5, 44}, {1, 0, 2827}, {24}}, 2},
        {"an empty read keeps the 0 seen", {{9, 0}, {}, {2827}, {24}}, 3},
    };
    for (const auto& c : cases) {
        Launch();
        for (const auto& r : c.reads) {
            QByteArray b;
            for (uint16_t x : r) b.append(char(x & 0xFF)).append(char(x >> 8));
            script->QueueAnswer(b);
        }
        BreakAcquisition(true);
        // Reads taken are those queued less those still pending. No reconnect in the next check
        // means that the end code ended the drain, not the time limit.
        EXPECT_EQ(int(c.reads.size() - script->Pending.size()), c.readsTaken) << c.name;
        EXPECT_EQ(script->ReconnectCalls, 0) << c.name;
        script->Clear();
        SetRunControl(0);
    }
}

// While the work with the instrument stops nothing is read; while the window
// closes at most 23 reads; a stream that never ends holds the window 5 s at
// most, and the link is then reset.
TEST_F(InstrumentLoop, BreakDrainIsBoundedBySwitchesAndTime)
{
    // Neither word belongs to the end code, so the drain can end only by one of its limits.
    const QByteArray data = Words({5, 6});
    Launch();
    for (int i = 0; i < 40; ++i) script->QueueAnswer(data);
    // The break command is still sent, but all 40 answers stay in the queue.
    SetDrainStopWorkSwitch(true);
    BreakAcquisition(true);
    SetDrainStopWorkSwitch(false);
    EXPECT_EQ(script->Pending.size(), 40u);
    EXPECT_EQ(script->Lines(), QStringList{QStringLiteral("ACQ:BREAK")});

    script->Clear();
    Launch();
    for (int i = 0; i < 40; ++i) script->QueueAnswer(data);
    // Of 40 reads 17 are left. Giving up at this limit does not reset the link, unlike running out
    // of time.
    SetDrainClosingSwitch(true);
    BreakAcquisition(true);
    SetDrainClosingSwitch(false);
    EXPECT_EQ(script->Pending.size(), 40u - 23u);
    EXPECT_EQ(script->ReconnectCalls, 0);

    script->Clear();
    Launch();
    // Each read takes 100 ms of simulated time, so 5 s are used up after about 50 of the 100
    // reads. The tolerance of one allows for the read during which the limit is reached.
    for (int i = 0; i < 100; ++i) script->QueueAnswer(data, 100);
    BreakAcquisition(true);
    EXPECT_NEAR(double(script->Pending.size()), 50.0, 1.0) << "about 5 s of 100 ms reads";
    EXPECT_EQ(script->ReconnectCalls, 1);
    EXPECT_FALSE(AcquisitionDraining());
    SetRunControl(0);
}

TEST_F(InstrumentLoop, BreakWithADeadInstrumentReturnsAndMarksTheLinkLost)
{
    Launch();
    script->QueueUsbFailure();
    script->ReconnectResult = false;
    BreakAcquisition(true);
    EXPECT_EQ(script->ReconnectCalls, 1) << "one reconnect, then the loop's lost-link steps take over";
    EXPECT_TRUE(IsConnectionLost());
    EXPECT_FALSE(AcquisitionRunning());
    EXPECT_FALSE(AcquisitionDraining());
}

TEST_F(InstrumentLoop, InstrumentBlocksDecodeAndEndTheSubAcquisition)
{
    Launch();
    // Pre-trigger 10 % of 100 points + 3: samples start 26 ns before the trigger.
    std::vector<uint16_t> w = {0, 7453, 10, 0, 10000};
    // 106 samples are the 100 points with three more on either side. The ramp gives each sample
    // its own value, so a shift becomes visible.
    for (int i = 0; i < 106; ++i) w.push_back(uint16_t(20480 + 16 * i));
    // First half of the end code. Its 2827 comes in a later read, and until then the acquisition
    // has to keep running.
    w.push_back(0);
    QByteArray bytes;
    for (uint16_t x : w) bytes.append(char(x & 0xFF)).append(char(x >> 8));
    script->QueueAnswer(bytes.left(301));  // a read may end inside a word
    script->QueueAnswer(bytes.mid(301));
    script->QueueAnswer(Words({2827}));
    AcquisitionStep();
    AcquisitionStep();
    EXPECT_TRUE(AcquisitionRunning());
    AcquisitionStep();
    EXPECT_FALSE(AcquisitionRunning());
    EXPECT_EQ(PresentPoints(0, 100), 100);
    // Point i is sample i + 3. Point 0 is 20480 + 48, and 48 * 2 / 32000 = 3 mV. Neighbouring
    // samples differ by 1 mV, so the tolerance of 0.3 mV catches a shift by a single sample.
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR(SignalObj(0).FReVAW[size_t(i)], (16.0 * (i + 3)) * 2.0 / 32000, 3e-4) << i;
    // The next step counts it and, with Run, hands over and starts again.
    const int64_t handOvers = AcqHandOverCount();
    // The end of the data and the hand-over fall into different steps, and the new launch into a
    // third one.
    AcquisitionStep();
    EXPECT_EQ(AcqHandOverCount(), handOvers + 1);
    EXPECT_EQ(AcquisitionCount(), 1);
    AcquisitionStep();
    EXPECT_TRUE(AcquisitionRunning());
    SetRunControl(0);
    // Gives the drain its end code at once; without it the break would run on to one of its
    // limits.
    script->QueueAnswer(Words({0, 2827}));
    BreakAcquisition(true);
}

} // namespace
