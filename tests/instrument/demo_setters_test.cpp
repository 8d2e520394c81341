// Typed instrument setters against a scripted instrument: the lines on the
// wire, the sent-value cache and the demo mirrors.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "acquisition/AcquisitionServices.h"
#include "calibration/CalibrationServices.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ScriptedTransport.h"
#include "instrument/TypedSetters.h"
#include "instrument/demo/DemoCalibration.h"
#include "instrument/demo/DemoWordStream.h"
#include "platform/Errors.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

namespace {

// A command line with a number in the wire format.
QString F(const char* command, double v) { return QString::fromLatin1(command) + QLatin1Char(' ') + FormatCommandFloat(v); }

// Each test gets a newly initialized demo instrument, a scripted USB connection and a default
// cache. Most of this state is global, so whatever a test or SetUp changes has to be put back in
// TearDown, or the result of later tests depends on their order.
struct DemoSetters : ::testing::Test {
    std::shared_ptr<TTransportScript> script;
    // The firmware numbers are global. They are kept here while a test runs with the fixed 4, 3,
    // 0, 0.
    std::array<int, 4> savedFirmware{};

    void SetUp() override
    {
        InstallLayerHooks();
        savedFirmware = InstrumentFirmwareVersion().Numbers;
        FinalizeDemoInstrument();
        InitializeDemoInstrument();
        InstrumentFirmwareVersion().Numbers = {4, 3, 0, 0};
        SetInstallLowJitterSetting(true);
        SetFWHasFeatureValue(false);
        script = ConnectScriptedInstrument(TTransportKind::tkUsb);
        // This answer stands for the whole test, because a channel command may be sent more than
        // once. The text matches the start of the line, as the channel numbers follow it on the
        // wire.
        script->AnswerWhen("Acq:Channels?", "OK\r\n");
        // A fresh cache: the fields that ClearAll keeps would carry values of earlier tests.
        OldValueOfPriborParameters() = TOldValueOfPriborParameters();
        // With the flag set, unchanged values are sent too, and the tests that expect silence
        // would fail.
        SetSettersForceFlag(false);
    }
    void TearDown() override
    {
        SetSettersForceFlag(false);
        // A test that stops between entering and leaving the free run would leave the setters
        // writing to the cache only. Leaving sends the cached values again, so it comes before the
        // transport is taken away.
        if (SettersSuspended()) LeaveLowJitterFreeRunSettings();
        CurrentInterface()->Define(QStringLiteral("Demo"));
        SetUsbTransport(nullptr);
        InstrumentFirmwareVersion().Numbers = savedFirmware;
        SetInstallLowJitterSetting(false);
        // The demo's front end outlives the demo instrument, as a unit's
        // hardware outlives a connection: the phasing edge, bands and
        // calibrator levels the setters mirrored there go back to what later
        // tests start from.
        SetDemoPhasingTest(false);
        for (int c = 0; c < 4; ++c) SetDemoChannelBand(c, 0);
        for (int i = 0; i < 5; ++i) SetDemoCalibratorVoltage(i, 0);
    }
    // Returns the lines written since the last call and forgets them. Each call therefore consumes
    // its result: tests call it once just to drop earlier lines, and keep the list when they check
    // it twice.
    QStringList Sent()
    {
        QStringList l = script->Lines();
        script->Written.clear();
        return l;
    }
};

} // namespace

// Runs each setter once and compares the text on the wire. The rows share one cache, so a row must
// use a value that differs from the cached one, or its setter stays silent and the row fails.
TEST_F(DemoSetters, EachSetterSendsItsLine)
{
    struct Row { std::function<void()> call; QString line; };
    // Channel arguments count from 0 and the wire counts from 1: source 2 is sent as Ch3 and
    // calibrator 4 as Ch5. Channel sets are bit masks, so 0b0101 becomes the list 1 3.
    const Row rows[] = {
        {[] { SendHoldoffMode(hpmRandom); }, "Trig:Holdoff:Mode Random"},
        {[] { SendHoldoffMode(hpmPattern); }, "Trig:Holdoff:Mode Events"},
        {[] { SendHoldoffTime(kSendNormal, 2.5e-6); }, F("Trig:HoldOff:Time", 2.5e-6)},
        {[] { SendHoldoffRandomLimit(true, 1e-3); }, F("Trig:HoldOff:RandTMax", 1e-3)},
        {[] { SendHoldoffRandomLimit(false, 1e-3); }, F("Trig:HoldOff:RandTMin", 1e-3)},
        {[] { SendHoldoffPatternLength(127); }, "Trig:Holdoff:Events:PatLength 127"},
        {[] { SendHoldoffEventsDelay(12, 3, true); }, "Trig:Holdoff:Events:Delay 12"},
        {[] { SendHoldoffEventsAddDelay(true, 0); }, "Trig:Holdoff:Events:AddDelay On"},
        {[] { SendTrigSourceChannel(2); }, "Trig:HF:Channel Ch3"},
        {[] { SendTrigIntClkPeriod(kSendNormal, 3e-6); }, F("Trig:HF:IntClkPeriod", 3e-6)},
        {[] { SendTrigSlope(4, 2); }, "Trig:HF:Ch5:Slope BiSlope"},
        {[] { SendTrigStyle(2); }, "Trig:HF:Mode CDR"},
        {[] { SendTrigLevel(0, -0.125); }, F("Trig:HF:Ch1:Level", -0.125)},
        {[] { SendTrigHysteresis(1, 0.01); }, F("Trig:HF:Ch2:Hyst", 0.01)},
        {[] { SendTrigCheckComparator(false); }, "Trig:Hf:Chkcomparat Off"},
        {[] { SendTrigMode(false); }, "Trig:Mode Free"},
        {[] { SendRecordLength(4000, false); }, "Acq:RecordLen 4000"},
        {[] { SendRandomExpandFactor(25); }, "Acq:RandKExpand 25"},
        {[] { SendSegmentCount(16); }, "Acq:NSegments 16"},
        {[] { SendPeakDetectRatio(4); }, "Acq:PeakDetKrat 4"},
        {[] { SendTimebaseMode(0, true); }, "TB:MODE Segmented"},
        {[] { SendTimebaseMode(2, false); }, "TB:MODE Roll"},
        {[] { SendTimeByPoint(kSendNormal, 1e-11); }, F("TB:TIMEBYPOINT", 1e-11)},
        {[] { SendPretriggerPoints(-100); }, "TB:PRETRIGPNT -100"},
        {[] { SendFrameIpDisable(true); }, "TB:Frame:IpDis On"},
        {[] { SendFlashTbPhasing(true, 2); }, "Flash:TB:Phasing 3"},
        {[] { SendFastRandomEnable(true); }, "TB:FASTRAND:HARDOK On"},
        {[] { SendFastRandomWithSegment(false); }, "TB:FASTRAND:WITHSEGMENT Off"},
        {[] { SendLowJitterMode(ljmTrigMeasFi0); }, "TB:LowJitter:Mode TrigMeasFi0"},
        {[] { SendLowJitterRefDeskew(0.5); }, F("TB:LowJitter:RefDeskew", 0.5)},
        {[] { SendLowJitterVcxoControl(1); }, "TB:LowJitter:VcxoCtrl MinLim"},
        {[] { SendAcquiredChannels(0b0101, false); }, "Acq:Channels? 1 3"},
        {[] { SendCalibratorVoltage(4, 1.5); }, F("Ch5:CalVoltage", 1.5)},
        {[] { SendChannelOffset(3, -0.2); }, F("Ch4:Offset", -0.2)},
        {[] { SendChannelBandwidth(0, 2); }, "Ch1:Band Narrow"},
        {[] { SendChannelInvert(1, true); }, "Ch2:Invert On"},
        {[] { SendCalOutWaveform(2); }, "InOut:Wfm Mndr1k"},
        {[] { SendCalOutPeriod(1e-3); }, F("InOut:Period", 1e-3)},
        {[] { SendAdcCommand(true); }, "Test:ComndADC 10"},
        {[] { SendAdcCommand(false); }, "Test:ComndADC 11"},
        {[] { SendRunDebug(true); }, "Test:Other:RunDebug On"},
        {[] { SendProbeInterruptEnable(false); }, "Probe:IntrptEnbl Off"},
    };
    for (const Row& r : rows) {
        Sent();
        r.call();
        const QStringList lines = Sent();
        // Stops at the first silent setter, because taking the first element of an empty list is
        // not allowed.
        ASSERT_FALSE(lines.isEmpty()) << r.line.toStdString();
        // Only the first line is compared. A setter may send more after it, and this table says
        // nothing about those lines.
        EXPECT_EQ(lines.first(), r.line);
    }
}

TEST_F(DemoSetters, CacheSendsOnlyChangesUntilCleared)
{
    SendRecordLength(2000, false);
    SendRecordLength(2000, false);
    // Two equal calls leave a single line: the first fills the cache and the second finds its
    // value there.
    EXPECT_EQ(Sent(), QStringList{QStringLiteral("Acq:RecordLen 2000")});

    SetSettersForceFlag(true);
    SendRecordLength(2000, false);
    EXPECT_EQ(Sent().size(), 1) << "the per-instrument initialization sends unchanged values";
    SetSettersForceFlag(false);

    OldValueOfPriborParameters().ClearAll();
    SendRecordLength(2000, false);
    // Zero is sent as well after a clear, so an emptied entry must not look like a cached 0.
    SendPretriggerPoints(0);
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("Acq:RecordLen 2000"), QStringLiteral("TB:PRETRIGPNT 0")}));
    EXPECT_EQ(LastPretriggerPoints(), 0);

    // The timebase mode compares nothing.
    SendTimebaseMode(1, false);
    SendTimebaseMode(1, false);
    EXPECT_EQ(Sent().size(), 2);

    // The channel set: unchanged sends nothing; empty leaves the cache and brings channel 1 back.
    SendAcquiredChannels(0b0101, true);
    SendAcquiredChannels(0b0101, true);
    EXPECT_EQ(Sent().size(), 1);
    // Channel 1 is switched off first. Otherwise its display being on after the empty set would
    // prove nothing.
    SetChannelDisplay(0, false);
    SendAcquiredChannels(0, true);
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_TRUE(GetChannelDisplay(0));
    // The empty set changes neither the cache nor the mirror: both still hold channels 1 and 3.
    EXPECT_EQ(OldValueOfPriborParameters().FChannels, 0b0101);
    EXPECT_EQ(DemoMirrors().Channels, 0b0101);
}

// The mirrors move along with the cache even though a scripted instrument is connected and
// receives the lines.
TEST_F(DemoSetters, MirrorsFollowEverySentValue)
{
    SendRecordLength(1234, false);
    SendTimeByPoint(kSendNormal, 2e-9);
    SendPretriggerPoints(-7);
    SendTimebaseMode(0, true);
    SendPeakDetectRatio(8);
    SendChannelOffset(2, 0.3);
    SendChannelInvert(2, true);
    SendTrigMode(true);
    const TDemoMirrors& m = DemoMirrors();
    EXPECT_EQ(m.RecordLength, 1234);
    // An exact comparison works because the mirror holds the number that was passed, not one read
    // back from the wire text.
    EXPECT_EQ(m.TimeByPoint, 2e-9);
    EXPECT_EQ(m.Pretrigger, -7);
    EXPECT_TRUE(m.Segmented);
    // A single call sets both the peak detect flag and the ratio of 8.
    EXPECT_TRUE(m.PeakDetect);
    EXPECT_EQ(m.PeakRatio, 8);
    EXPECT_EQ(m.Offset[2], 0.3);
    EXPECT_TRUE(m.Invert[2]);
    EXPECT_TRUE(m.TrigModeTrig);
}

TEST_F(DemoSetters, LowJitterFreeRunSuspendsAndResendsTheCache)
{
    // Puts 1 µs into the cache, so that the 2 µs sent on entering can be told apart from it.
    SendHoldoffTime(kSendNormal, 1e-6);
    Sent();
    EnterLowJitterFreeRunSettings();
    const QStringList enter = Sent();
    EXPECT_TRUE(enter.contains(QStringLiteral("Acq:RecordLen 15000")));
    EXPECT_TRUE(enter.contains(F("Trig:HoldOff:Time", 2e-6)));
    EXPECT_EQ(OldValueOfPriborParameters().FHoldoffTime, 1e-6) << "uncached sends keep the cache";

    // While suspended, the new 3 µs replaces the cached 1 µs without a line. Leaving sends what
    // the cache holds then, so the instrument gets 3 µs, not the value from before the free run.
    SendHoldoffTime(kSendNormal, 3e-6);
    EXPECT_TRUE(Sent().isEmpty()) << "suspended: cache only";
    LeaveLowJitterFreeRunSettings();
    EXPECT_TRUE(Sent().contains(F("Trig:HoldOff:Time", 3e-6)));
    EXPECT_FALSE(SettersSuspended());
}

// The settings are 0 to 2. The bad values are the neighbours on both sides, -1 and 3, and 255,
// which is -1 stored in a byte.
TEST_F(DemoSetters, LowJitterClockControlOutsideItsThreeSettingsIsNotSent)
{
    Sent();
    for (int bad : {-1, 3, 255}) SendLowJitterVcxoControl(bad);
    EXPECT_TRUE(Sent().isEmpty());
    // A valid setting after the refused ones is sent as usual, so the silence above came from the
    // values and not from a blocked setter.
    SendLowJitterVcxoControl(2);
    EXPECT_EQ(Sent(), QStringList{QStringLiteral("TB:LowJitter:VcxoCtrl MaxLim")});
}

TEST_F(DemoSetters, FastRandomFilterAndZones)
{
    SendFastRandomFilter(rifInside);
    SendFastRandomZones(100, 200);
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("TB:FASTRAND:FILTER INSIDE"), QStringLiteral("TB:FASTRAND:ZONE:LO 100"),
                                   QStringLiteral("TB:FASTRAND:ZONE:HI 200")}));
    SendFastRandomFilter(rifNotDefined);
    // The last zones sent were 100 and 200, so silence for 1 and 0 cannot come from those cached
    // values.
    SendFastRandomZones(1, 0);
    EXPECT_TRUE(Sent().isEmpty()) << "an undefined filter is never sent and resets the cached zones";
}

TEST_F(DemoSetters, CalibratorLevelsFollowTheWaveform)
{
    // The first level serves waveform 1, which sends 0.5 on both lines. The other two are the pair
    // for waveform 2, sent as 0.8 and -0.2. Choosing a waveform sends no level by itself here;
    // that is left to SendCalOutLevels.
    SetCalibratorLevels(0.5, 0.8, -0.2);
    SetCalibratorWaveform(1);
    SendCalOutLevels();
    EXPECT_EQ(Sent(), (QStringList{F("InOut:Level", 0.5), F("InOut:Lvl2", 0.5)}));
    SetCalibratorWaveform(2);
    SendCalOutLevels();
    EXPECT_EQ(Sent(), (QStringList{F("InOut:Level", 0.8), F("InOut:Lvl2", -0.2)}));
    // Neither the waveform nor the levels changed, so the cache holds back both lines.
    SendCalOutLevels();
    EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(DemoSetters, QueriesBoundTheirAnswers)
{
    // The comparator answer is a byte, whatever arrives.
    script->QueueAnswer("300\r\n");
    // 300 is limited to 255. Cutting it to its low byte would give 44, a believable but wrong
    // reading.
    EXPECT_EQ(QueryTrigComparatorValue(), 255);
    script->QueueAnswer("17\r\n");
    EXPECT_EQ(QueryTrigComparatorValue(), 17);

    // An accessory that answers all FF forever is given up on.
    Sent();
    script->AnswerWhen("Probe:GetAnswer?", "FF FF\r\n");
    EXPECT_EQ(ProbeTransact(QStringLiteral("01 02"), 2, true, 0), QStringLiteral("FF FF"));
    const QStringList lines = Sent();
    // One regular query plus the allowed repeats. After the last repeat the all FF answer is
    // returned to the caller as it is, not turned into an error.
    EXPECT_EQ(lines.count(QStringLiteral("Probe:GetAnswer? 2")), kProbeAllFfRepeats + 1);
    EXPECT_EQ(lines.first(), QStringLiteral("Probe:Sendcommand 01 02"));

    EXPECT_THROW(QueryDebugInfo(4), EAssertionFailed);
}

// Stands outside the fixture because that one always connects a script. It therefore prepares the
// demo instrument, the interface and the cache itself.
TEST(DemoSettersOffline, WithoutInstrumentOnlyTheMirrorsMove)
{
    InstallLayerHooks();
    FinalizeDemoInstrument();
    InitializeDemoInstrument();
    // An earlier test may already have created the interface, so it is created only when there is
    // none, and then set to the demo in either case.
    if (!CurrentInterface()) InitPriborInterface();
    CurrentInterface()->Define(QStringLiteral("Demo"));
    OldValueOfPriborParameters() = TOldValueOfPriborParameters();
    SendRecordLength(777, false);
    SendTrigStyle(3);
    EXPECT_EQ(DemoMirrors().RecordLength, 777);
    EXPECT_EQ(DemoMirrors().TrigStyle, 3);
    // Without an instrument the queries still return usable values: 0 for the comparator and 1 for
    // the PLL state.
    EXPECT_EQ(QueryTrigComparatorValue(), 0);
    EXPECT_EQ(QueryPllInitialized(), 1);
    const double t = QueryInstrumentTemperature(true, false);
    // The demo temperature is checked only against its range, 20 to 39.75, so the test does not
    // depend on one exact reading.
    EXPECT_GE(t, 20.0);
    EXPECT_LE(t, 39.75);
    ReadAdcInfoAllChannels(true);
    EXPECT_EQ(LastChannelAdcInfo(0), QStringLiteral("2,20480,32000"));
}
