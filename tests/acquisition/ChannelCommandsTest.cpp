// The channel commands through the remote interpreter and the lines they send
// to a scripted instrument; the channel accessors, ADC information and deskew
// bookkeeping; the run preparation of a channel and the hand-over after an
// acquisition with the demo instrument.
#include "AcqFixture.h"

#include <QStringList>
#include <algorithm>
#include <functional>

#include "acquisition/AcquisitionCommands.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/HandOver.h"
#include "acquisition/RunPreparation.h"
#include "acquisition/RunState.h"
#include "acquisition/TimebaseCommands.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/WordDecoder.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Interpreter.h"
#include "framework/PageControl.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
#include "framework/UndoBuffer.h"
#include "instrument/CalibrationState.h"
#include "instrument/ScriptedTransport.h"
#include "measurements/MeasCycle.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasStatistics.h"
#include "measurements/MeasurementServices.h"
#include "platform/Errors.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/MathSettings.h"

namespace {

constexpr double A = kAbsentPoint;

struct ChannelTree : AcqFixture {
    std::shared_ptr<TTransportScript> script;

    void SetUp() override
    {
        AcqFixture::SetUp();
        ForceChangeActions = false;
        CreateRootTreeSpider();
        InitializeUndoBuffer();
        InstallUndoHooks();
        UndoBuffer->SetEnabled(true);
        CreateTimeBaser();
        CreateTimeBaserHandlers();
        CreateChannelHandlers();
        CreateTBHandlers();
        CreateAcqHandlers();
        DeskewControl().Reset();
        ResetChannelAdcInfo();
        EnableChannels(0b0001);
        // The suites start from Ch1 alone on the screen (the factory setup shows all four).
        for (int c = 2; c <= 4; ++c)
            if (auto* d = FindHandlerAt<TOnOffAppleHandler>(QStringLiteral("Ch%1:Display").arg(c))) d->SetInitValue(false);
        RefreshTimeBaser();
        RefreshChannelHandlers();
        RefreshTBHandlers();
        RefreshAcqHandlers();
        ExecuteRemoteCommandString(QStringLiteral(":Header OFF"));
        UndoBuffer->ClearUndoRedoObject();
    }
    void TearDown() override
    {
        DestroyRootTreeSpider();
        FinalizeUndoBuffer();
        DeskewControl().Reset();
        ResetChannelAdcInfo();
        AcqFixture::TearDown();
    }
    // Talks to a scripted instrument from here on.
    void ConnectScript()
    {
        script = ConnectScriptedInstrument(TTransportKind::tkUsb, &clock);
        script->AnswerWhen("Acq:Channels?", "OK\r\n");
        for (int c = 1; c <= 4; ++c)
            script->AnswerWhen(QStringLiteral("Ch%1:GetAdcInfo?").arg(c).toLatin1(), "2,20480,32000\r\n");
        OldValueOfPriborParameters() = TOldValueOfPriborParameters();
        RefreshChannelHandlers();
        script->Written.clear();
    }
    static std::string Remote(const QString& s) { return ExecuteRemoteCommandString(s).trimmed().toStdString(); }
    std::string Sent()
    {
        const QString l = script->Lines().join(QLatin1Char('|'));
        script->Written.clear();
        return l.toStdString();
    }
    bool StepUntil(const std::function<bool()>& done, int maxSteps = 20000)
    {
        for (int i = 0; i < maxSteps; ++i) {
            clock.AdvanceMs(1);
            AcquisitionStep();
            if (done()) return true;
        }
        return false;
    }
    // One Single acquisition with the demo instrument.
    bool AcquireOnce()
    {
        const int64_t n = AcqHandOverCount();
        SetRunControl(1);
        return StepUntil([&] { return AcqHandOverCount() > n; });
    }
    static double Extreme(int s, int n, bool maximum)
    {
        double m = maximum ? -1e9 : 1e9;
        for (int i = 0; i < n; ++i) {
            const double v = SignalObj(s).FReVAW[size_t(i)];
            if (v != A) m = maximum ? std::max(m, v) : std::min(m, v);
        }
        return m;
    }
};

} // namespace

TEST_F(ChannelTree, CommandsSetQueryAndSendOnlyWhatTheInstrumentNeeds)
{
    ConnectScript();
    const struct {
        const char* command;
        const char* query;
        const char* answer;
        const char* lines;
    } cases[] = {
        {":Ch1:Offset 0.1", ":Ch1:Offset?", "100 mV", "Ch1:Offset 0.1"},
        // Scale and position are display settings: nothing is sent.
        {":Ch1:Scale 0.05", ":Ch1:Scale?", "50 mV/div", ""},
        {":Ch1:Position 1.5", ":Ch1:Position?", "1.5 div", ""},
        {":Ch2:Band NARROW", ":Ch2:Band?", "NARROW", "Ch2:Band Narrow"},
        {":Ch1:Invert ON", ":Ch1:Invert?", "ON", "Ch1:Invert On"},
        {":Ch2:Display ON", ":Ch2:Display?", "ON", "Acq:Channels? 1 2"},
        {":Ch2:AcqOnlyEn ON", ":Ch2:AcqOnlyEn?", "ON", ""},
        {":Ch2:Display OFF", ":Ch2:Display?", "OFF", ""},
        {":Ch2:AcqOnlyEn OFF", ":Ch2:AcqOnlyEn?", "OFF", "Acq:Channels? 1"},
        // The probe: scale and offset are shown and typed at its tip.
        {":Ch1:Atten:Unit RATIO;Ratio 10", ":Ch1:Scale?", "500 mV/div", ""},
        {":Ch1:Scale 1", ":Ch1:Offset?", "1 V", ""},
        {":Ch1:Atten:Unit OFF", ":Ch1:Scale?", "100 mV/div", ""},
        {"", ":Ch1:FixImpedance?", "50 Ω", ""},
        {"", ":Ch4:FixCoupling?", "DC", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        if (*c.command) Remote(QString::fromUtf8(c.command));
        EXPECT_EQ(Sent(), c.lines);
        EXPECT_EQ(Remote(QString::fromUtf8(c.query)), c.answer);
    }
    EXPECT_DOUBLE_EQ(GetChannelScale(0), 0.1) << "1 V/div at a 10:1 probe is 0.1 V/div at the input";
    EXPECT_DOUBLE_EQ(GetChannelPosition(0), 1.5);
    EXPECT_EQ(GetChannelBand(1), 2);
    // Paths reserved for the controls are refused remotely.
    EXPECT_EQ(Remote(QStringLiteral(":SHADOW:Ch1:CalVolt 0.1")), "ERROR");
    EXPECT_EQ(Sent(), "");
    auto* cal = FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("SHADOW:Ch2:CalVolt"));
    ASSERT_NE(cal, nullptr);
    cal->ChangeValueFromProgram(0.125);
    EXPECT_EQ(Sent(), "Ch2:CalVoltage 0.125");
}

TEST_F(ChannelTree, AttenuationShowsValuesAtTheProbeTip)
{
    const struct {
        const char* probe;
        double factor;
        const char* unitText;
    } cases[] = {{":Ch1:Atten:Unit RATIO;Ratio 10", 10, "V"},
                 {":Ch1:Atten:Unit DB;DB 20", 10, "V"},
                 {":Ch1:Atten:Unit DB;DB 20;Dimens UNKNOWN", 10, "?"},
                 {":Ch1:Atten:Unit OFF;Dimens UNKNOWN", 1, "V"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probe);
        Remote(QString::fromUtf8(c.probe));
        EXPECT_NEAR(GetChannelAttenuation(0), c.factor, 1e-9 * c.factor);
        EXPECT_EQ(GetChannelUnitText(0, true).toStdString(), c.unitText);
        Remote(QStringLiteral(":Ch1:Scale 0.1;Offset 0.05"));
        // Typed at the tip, stored at the input.
        EXPECT_NEAR(GetChannelScale(0) * c.factor, 0.1, 1e-9);
        EXPECT_NEAR(GetChannelOffset(0) * c.factor, 0.05, 1e-9);
        EXPECT_EQ(ChannelTopText(0, 0).toStdString(), std::string("100 m") + c.unitText + "/");
        EXPECT_EQ(ChannelTopText(0, 1).toStdString(), std::string("50 m") + c.unitText);
    }
}

TEST_F(ChannelTree, TheLastAcquiredChannelStaysAcquiredAndAbsentChannelsStayOff)
{
    ConnectScript();
    Remote(QStringLiteral(":Ch1:Display OFF"));
    EXPECT_TRUE(SignalSources().GetEnablity(0)) << "something must be acquired";
    EXPECT_TRUE(SignalSources().GetHidden(0));
    EXPECT_EQ(Sent(), "") << "the instrument keeps acquiring Ch1";
    Remote(QStringLiteral(":Ch3:Display ON"));
    EXPECT_EQ(Sent(), "Acq:Channels? 1 3");
    Remote(QStringLiteral(":Ch3:Display OFF"));
    EXPECT_FALSE(SignalSources().GetEnablity(2));
    EXPECT_EQ(Sent(), "Acq:Channels? 1");

    // A model with two channels: Ch3 cannot be switched on.
    SetPresentChannelSet(0b0011);
    Remote(QStringLiteral(":Ch3:Display ON"));
    EXPECT_EQ(Remote(QStringLiteral(":Ch3:Display?")), "OFF");
    EXPECT_EQ(Remote(QStringLiteral(":Ch3:AcqOnlyEn?")), "OFF");
    EXPECT_EQ(Sent(), "");
    SetPresentChannelSet(0b1111);
}

TEST_F(ChannelTree, ScaleChangeLimitsTheOffsetAndRedrawsOnlyWhileStopped)
{
    Remote(QStringLiteral(":Ch1:Offset 0.9"));
    EXPECT_DOUBLE_EQ(GetChannelOffset(0), 0.9);
    Remote(QStringLiteral(":Ch1:Offset 3"));
    EXPECT_DOUBLE_EQ(GetChannelOffset(0), 1.0) << "the offset range is +-1 V";
    SignalObj(0).SetVoltNaDelenieAbs(0.2);
    SetRunControl(2);
    Remote(QStringLiteral(":Ch1:Scale 0.05"));
    EXPECT_DOUBLE_EQ(SignalObj(0).VoltNaDelenieAbs(), 0.2) << "running: the next acquisition brings the scale";
    SetRunControl(0);
    Remote(QStringLiteral(":Ch1:Scale 0.02"));
    EXPECT_DOUBLE_EQ(SignalObj(0).VoltNaDelenieAbs(), 0.02) << "stopped: the stored waveform takes the new scale";
}

TEST_F(ChannelTree, DeskewOfAcquiredChannelsWidensTheRecord)
{
    ConnectScript();
    ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 1000, 2e-9)) << GetTBSetMessage().toStdString();
    Sent();
    const int base = GetLastSentRecordLength();
    // 10 ns late at 2 ns per sample: 5 more samples before the record.
    Remote(QStringLiteral(":Ch1:Deskew 1E-8"));
    EXPECT_EQ(GetLastSentRecordLength(), base + 5);
    EXPECT_EQ(DeskewControl().GetMaxDeskewPoints(), 5u);
    EXPECT_NE(Sent().find("Acq:RecordLen " + std::to_string(base + 5)), std::string::npos);
    // Ch2 is not acquired: its deskew needs no samples.
    Remote(QStringLiteral(":Ch2:Deskew -4E-9"));
    EXPECT_EQ(GetLastSentRecordLength(), base + 5);
    EXPECT_EQ(Sent(), "");
    Remote(QStringLiteral(":Ch2:Display ON"));
    EXPECT_EQ(GetLastSentRecordLength(), base + 7) << "2 samples after the record for the early Ch2";
    EXPECT_EQ(DeskewControl().GetMinDeskewPoints(), 2u);
    // Setting the same deskew again sends nothing.
    Sent();
    Remote(QStringLiteral(":Ch1:Deskew 1E-8"));
    EXPECT_EQ(Sent(), "");
}

// A series is placed with the deskew that stands when it arrives: a deskew
// turned between two series of one sub-acquisition moves the second one.
TEST_F(ChannelTree, ASeriesTakesTheDeskewThatStandsWhenItArrives)
{
    ConnectScript();
    ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 1000, 2e-9)) << GetTBSetMessage().toStdString();
    AcqChannelMask = 1;
    PlaceSeriesRegular(0);
    const int32_t before = SignalObj(0).PointsBeforeLeft();
    const double firstTime = SignalObj(0).FactFirstPointTime();
    // 10 ns later at 2 ns per sample: the same left edge is reached 5 samples earlier.
    Remote(QStringLiteral(":Ch1:Deskew 1E-8"));
    PlaceSeriesRegular(0);
    EXPECT_EQ(SignalObj(0).PointsBeforeLeft(), before - 5);
    EXPECT_NEAR(SignalObj(0).FactFirstPointTime(), firstTime, 1e-15);
    AcqChannelMask = 0;
}

// The channel settings read the handlers of the command tree that stands: a
// tree without channel handlers yet leaves the stored value, handlers made
// later in the same tree are found, and a new tree's handlers replace those
// of the tree before.
TEST_F(ChannelTree, ChannelSettingsReadTheHandlersOfTheCurrentTree)
{
    Remote(QStringLiteral(":Ch1:Scale 0.05"));
    EXPECT_DOUBLE_EQ(GetChannelScale(0), 0.05);
    UndoBuffer->ClearUndoRedoObject();
    CreateRootTreeSpider();
    SetChannelScale(0, 0.3);
    EXPECT_DOUBLE_EQ(GetChannelScale(0), 0.3);
    CreateTimeBaser();
    CreateTimeBaserHandlers();
    CreateChannelHandlers();
    CreateTBHandlers();
    CreateAcqHandlers();
    RefreshTimeBaser();
    RefreshChannelHandlers();
    RefreshTBHandlers();
    RefreshAcqHandlers();
    Remote(QStringLiteral(":Ch1:Scale 0.1"));
    EXPECT_DOUBLE_EQ(GetChannelScale(0), 0.1);
    UndoBuffer->ClearUndoRedoObject();
}

TEST(ChannelAccess, DeskewPointsPerSide)
{
    SelectFourChannelModel();
    SetPresentChannelSet(0x0F);
    const struct {
        double d1, d2;
        bool acq2;
        double perPoint;
        uint32_t late, early;
    } cases[] = {{200e-12, -300e-12, true, 1e-10, 2, 3},
                 {200e-12, -300e-12, false, 1e-10, 2, 0},
                 {250e-12, 0, true, 1e-10, 3, 0},
                 {20e-12, -30e-12, true, 1e-11, 1, 1},  // below 0.1 ns a point counts as 1 s
                 {0, 0, true, 1e-10, 0, 0}};
    for (const auto& c : cases) {
        TDeskewControl d;
        (void)d.SetChannelAcq(0, true);
        (void)d.SetChannelAcq(1, c.acq2);
        (void)d.SetPhysSecByPoint(c.perPoint);
        (void)d.SetDeskewS(0, c.d1);
        (void)d.SetDeskewS(1, c.d2);
        EXPECT_EQ(d.GetMaxDeskewPoints(), c.late) << c.d1 << " " << c.perPoint;
        EXPECT_EQ(d.GetMinDeskewPoints(), c.early) << c.d2 << " " << c.perPoint;
    }
    // A change of the margins asks for the record to be sent again; a setting
    // that leaves them does not.
    TDeskewControl d;
    (void)d.SetChannelAcq(0, true);
    (void)d.SetPhysSecByPoint(1e-10);
    EXPECT_TRUE(d.SetDeskewS(0, 200e-12));
    EXPECT_FALSE(d.SetDeskewS(0, 200e-12));
    EXPECT_FALSE(d.SetPhysSecByPoint(1e-10));
    EXPECT_FALSE(d.SetDeskewS(0, 150e-12));  // still 2 points
    EXPECT_TRUE(d.SetChannelAcq(0, false));
}

TEST_F(ChannelTree, HandlersKnowTheChannelTheyWereRegisteredFor)
{
    for (int c = 0; c < 4; ++c)
        for (const char* name : {"Display", "Scale", "Offset", "Band", "Deskew", "Invert", "RhoScale", "GainOffset",
                                 "Atten:Unit", "Atten:Dimens"})
            EXPECT_EQ(GetChannelIndexOfHandler(HandlerAt(QStringLiteral("Ch%1:").arg(c + 1) + QLatin1String(name))), c)
                << c << ' ' << name;
    EXPECT_EQ(GetChannelIndexOfHandler(HandlerAt(QStringLiteral("SHADOW:Ch3:OfsPos"))), 2);
    EXPECT_EQ(GetChannelIndexOfHandler(HandlerAt(QStringLiteral("SHADOW:Ch2:CalVolt"))), 1);
    if (auto* ext = FindHandlerAt(QStringLiteral("SHADOW:Ch5:CalVolt"))) EXPECT_EQ(GetChannelIndexOfHandler(ext), 4);
    for (const char* other : {"TB:Units", "Acq:Mode", "SHADOW:Select:Ch2"})
        EXPECT_THROW(GetChannelIndexOfHandler(HandlerAt(QLatin1String(other))), EAssertionFailed) << other;
    EXPECT_THROW(GetChannelIndexOfHandler(nullptr), EAssertionFailed);
}

TEST(ChannelAccess, BandOfHandlerPath)
{
    EXPECT_EQ(GetBandIndexOfPath(QStringLiteral("SHADOW:AllChs:Middle")), 1);
    EXPECT_THROW(GetBandIndexOfPath(QStringLiteral("Ch1:Band")), EAssertionFailed);
}

TEST(ChannelAccess, AdcInformationAnswers)
{
    SelectFourChannelModel();
    SetPresentChannelSet(0x0F);
    ResetChannelAdcInfo();
    ParseChannelAdcInfo(0, QStringLiteral("0.8,128,256"));
    ParseChannelAdcInfo(1, QStringLiteral("2 20480.4 32000"));
    CheckAdcInfoLimits();
    EXPECT_DOUBLE_EQ(ChannelAdcInfo(0).FullScale, 0.8);
    EXPECT_EQ(ChannelAdcInfo(0).ZeroCode, 128);
    EXPECT_DOUBLE_EQ(ChannelAdcInfo(0).CodeCount, 256);
    EXPECT_EQ(ChannelAdcInfo(1).ZeroCode, 20480);
    EXPECT_FALSE(AdcHas8BitCodes()) << "Ch2 has 32000 codes";
    for (int c = 1; c < 4; ++c) ParseChannelAdcInfo(c, QStringLiteral("0.8,128,256"));
    CheckAdcInfoLimits();
    EXPECT_TRUE(AdcHas8BitCodes());
    ParseChannelAdcInfo(3, QStringLiteral("0.8,128,256.6"));
    CheckAdcInfoLimits();
    EXPECT_FALSE(AdcHas8BitCodes());

    // Malformed answers are reported; what was read before the fault stays.
    const struct {
        const char* answer;
        double fullScale;
        int32_t zero;
        double count;
    } bad[] = {{"OK", 0.8, 128, 256},
               {"1.6,abc,512", 1.6, 128, 256},
               {"1.2,64", 1.2, 64, 256},
               {"1,2,0", 1, 2, 256}};  // no codes per full scale: volts would be infinite
    for (const auto& c : bad) {
        ParseChannelAdcInfo(2, QStringLiteral("0.8,128,256"));
        EXPECT_NO_THROW(ParseChannelAdcInfo(2, QLatin1String(c.answer))) << c.answer;
        EXPECT_TRUE(AdcInfoFaulty(2)) << c.answer;
        EXPECT_DOUBLE_EQ(ChannelAdcInfo(2).FullScale, c.fullScale) << c.answer;
        EXPECT_EQ(ChannelAdcInfo(2).ZeroCode, c.zero) << c.answer;
        EXPECT_DOUBLE_EQ(ChannelAdcInfo(2).CodeCount, c.count) << c.answer;
    }
    ParseChannelAdcInfo(2, QStringLiteral("0.8,128,256"));
    ParseChannelAdcInfo(2, QStringLiteral("1,1e12,256"));
    EXPECT_TRUE(AdcInfoFaulty(2));
    EXPECT_EQ(ChannelAdcInfo(2).ZeroCode, 128) << "a zero code beyond 32 bits is refused";
    // A lost answer is the link's failure: the figures stay, nothing is raised.
    for (const char* lost : {"", "Timeout", "Disconnect"}) {
        ParseChannelAdcInfo(2, QStringLiteral("0.8,128,256"));
        EXPECT_NO_THROW(ParseChannelAdcInfo(2, QLatin1String(lost))) << lost;
        EXPECT_DOUBLE_EQ(ChannelAdcInfo(2).FullScale, 0.8);
    }
    ResetChannelAdcInfo();
}

TEST_F(ChannelTree, ScaleMaximumFollowsTheAdcFullScale)
{
    ConnectScript();
    script->Rules.clear();
    script->AnswerWhen("Acq:Channels?", "OK\r\n");
    script->AnswerWhen("Ch1:GetAdcInfo?", "0.8,128,256\r\n");
    for (int c = 2; c <= 4; ++c) script->AnswerWhen(QStringLiteral("Ch%1:GetAdcInfo?").arg(c).toLatin1(), "2,20480,32000\r\n");
    RefreshChannelHandlers();
    auto* scale = FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("Ch1:Scale"));
    ASSERT_NE(scale, nullptr);
    EXPECT_DOUBLE_EQ(scale->Max(), 0.1);
    EXPECT_DOUBLE_EQ(GetMaxVoltsPerDivOfChannels(), 0.25);

    // A damaged answer does not stop the start: every setting reaches the instrument.
    script->Rules.clear();
    script->AnswerWhen("Acq:Channels?", "OK\r\n");
    script->AnswerWhen("Ch1:GetAdcInfo?", "garbage\r\n");
    OldValueOfPriborParameters() = TOldValueOfPriborParameters();
    script->Written.clear();
    EXPECT_NO_THROW(RefreshChannelHandlers());
    EXPECT_TRUE(AdcInfoFaulty(0));
    EXPECT_NE(Sent().find("Ch4:Offset"), std::string::npos);
}

TEST_F(ChannelTree, RunPreparationSetsUpTheChannelWaveform)
{
    ParseChannelAdcInfo(1, QStringLiteral("0.8,128,256"));
    Remote(QStringLiteral(":Ch2:Display ON;:Ch2:Atten:Unit RATIO;Ratio 10;Dimens UNKNOWN"));
    Remote(QStringLiteral(":Ch2:Scale 2;Offset 1;Position -1;Deskew 1E-8"));
    ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 1000, 2e-9)) << GetTBSetMessage().toStdString();
    PrepareChannelSignalForRun(1);
    double k, b;
    ChannelCodeConversion(1, k, b);
    EXPECT_NEAR(k, 0.8 / 256 * 10, 1e-12);
    EXPECT_NEAR(b, (0.1 - 0.8 * 128 / 256) * 10, 1e-12);
    const TSignalObj& s = SignalObj(1);
    EXPECT_NEAR(s.VoltNaDelenieAbs(), 2, 1e-12);
    EXPECT_NEAR(s.Middle_Y_Value(), 1, 1e-12);
    EXPECT_DOUBLE_EQ(s.VerticalPosition(), -1);
    EXPECT_EQ(s.KolPointsAbs(), 1000);
    EXPECT_EQ(s.Get_Non_TDR_OsnEdinicaY().toStdString(), "?");
    EXPECT_EQ(s.PointsBeforeLeft(), 5 + 3) << "the latest channel's deskew and 3";
    EXPECT_TRUE(AcqAcquiredFlags[1]);
    ResetChannelAdcInfo();
}

TEST_F(ChannelTree, ChangedOffsetMovesTheDemoTrace)
{
    ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 1000, 2e-9)) << GetTBSetMessage().toStdString();
    src.Settings.Gen[0].Frequency = 2e6;
    ASSERT_TRUE(AcquireOnce());
    EXPECT_NEAR(Extreme(0, 1000, false), -0.3, 0.02);
    EXPECT_NEAR(Extreme(0, 1000, true), 0.3, 0.02);
    // The demo input spans about +-1 V around the offset: at 1 V the lower
    // half of the sine is cut near 0 V, the upper half stays.
    Remote(QStringLiteral(":Ch1:Offset 1"));
    ASSERT_TRUE(AcquireOnce());
    EXPECT_NEAR(Extreme(0, 1000, false), -0.024, 0.01);
    EXPECT_NEAR(Extreme(0, 1000, true), 0.3, 0.02);
    EXPECT_DOUBLE_EQ(SignalObj(0).Middle_Y_Value(), 1.0);
}

TEST_F(ChannelTree, HandOverRecalculatesFunctionsAndMeasuresAfterEachAcquisition)
{
    SetSignalNames();
    InitMeasurements();
    // Results are kept while the window's measurement area shows their page.
    TMyPageControl area;
    SetResultAreaPageControl(&area);
    OpenMeasAreaPage(mrtMeas);
    RegisterMathFunctionCommands();
    InstallSourceRegistryCallbacks();
    RefreshMathFunctionHandlers();
    Remote(QStringLiteral(
        ":F1:Source1 Ch1;:F1:Category Arithm;ArithmOp Multiply;Source2 Constant;Const 2;:F1:On ON"));
    AddMeasParameter(0, tpgYParams, ypMax);
    MeasSettings().Display = mdParam;
    MeasStatModesChanged();
    ASSERT_TRUE(SetTBModeLenResolution(smsRealTime, 1000, 2e-9)) << GetTBSetMessage().toStdString();
    TParameterOfMeas* maxOfCh1 = MeasList().GetParams(0);
    ASSERT_NE(maxOfCh1, nullptr);
    for (double amplitude : {0.6, 0.3}) {
        SCOPED_TRACE(amplitude);
        src.Settings.Gen[0].Amplitude[0] = amplitude;
        gss::Gss().MarkAllChanged();
        ASSERT_TRUE(AcquireOnce());
        EXPECT_EQ(MainStatusTable().GetSigStatus(0), ssPainted);
        ASSERT_EQ(MainStatusTable().GetSigStatus(snF1), ssPainted);
        ASSERT_EQ(SignalObj(snF1).KolPointsAbs(), 1000);
        for (int i : {0, 250, 999}) EXPECT_DOUBLE_EQ(SignalObj(snF1).FReVAW[size_t(i)], 2 * SignalObj(0).FReVAW[size_t(i)]);
        EXPECT_DOUBLE_EQ(maxOfCh1->FResultat, Extreme(0, 1000, true)) << "measured after the hand-over";
        EXPECT_NEAR(maxOfCh1->FResultat, amplitude / 2, 0.02);
    }
    FinalizeMathFunctions();
    FinalizeMeasurements();
    SetResultAreaPageControl(nullptr);
}

TEST_F(ChannelTree, EquivalentTimeWindowCoversTheRecordInTwoNanosecondGranules)
{
    const struct {
        int32_t length;
        double resolution;
        int32_t series, recordLength, pretrigger;
        TRandomInterpFilter2 filter;
        double low, high;
    } cases[] = {
        // 2 ns of record: one granule, too wide for the filter.
        {2000, 1e-12, 2000, 1, 0, rifOff, 0, 0},
        // 1 ns: the record's place within the granule is filtered.
        {1000, 1e-12, 1000, 1, 0, rifInside, 0, 1e-9},
    };
    SetTrigPosPercent(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ASSERT_TRUE(SetTBModeLenResolution(smsRandom, c.length, c.resolution)) << GetTBSetMessage().toStdString();
        ASSERT_DOUBLE_EQ(GetTimePerPoint(), c.resolution);
        EtFilterMode = rifNotDefined;
        EtWindowResendPending = true;
        ComputeEtWindow();
        EXPECT_EQ(FastRandomChecker(0).GetSeriesCount(), c.series);
        EXPECT_EQ(DemoMirrors().RecordLength, c.recordLength);
        EXPECT_EQ(DemoMirrors().Pretrigger, c.pretrigger);
        EXPECT_EQ(EtFilterMode, c.filter);
        EXPECT_EQ(DemoMirrors().FastRandomFilter, c.filter);
        EXPECT_FALSE(EtWindowResendPending);
        if (c.filter != rifOff) {
            EXPECT_NEAR(EtWindowLow, c.low, 1e-18);
            EXPECT_NEAR(EtWindowHigh, c.high, 1e-18);
        }
    }

    // The zone codes of the filtered window from 0 to 1 ns: a time x within
    // the 2 ns granule is the code round(low + |high - low| x x / 2 ns) of the
    // interpolator's calibration limits, or round(low + |high - low| x
    // (1 - x / 2 ns)) when it counts backwards; the smaller code is sent as
    // the low zone, the larger as the high one.
    // The calibration limits go back as they were, whatever happens below.
    struct TKeepInterp {
        int Low = GetInterpLowLevel(), High = GetInterpHighLevel();
        bool Inversion = GetInterpInversion(), AutoAdjust = GetInterpAutoAdjust();
        ~TKeepInterp()
        {
            SetInterpLevels(Low, High);
            SetInterpSwitches(Inversion, AutoAdjust);
        }
    } keep;
    const struct {
        int low, high;
        bool inverted;
        int zoneLo, zoneHi;
    } zones[] = {
        {10000, 50000, false, 10000, 30000},  // 10000 + 40000 x 0; 10000 + 40000 x 0.5
        {10000, 50000, true, 30000, 50000},   // 10000 + 40000 x 1 = 50000; 10000 + 40000 x 0.5
        {11000, 49000, false, 11000, 30000},  // 11000 + 38000 x 0.5 = 30000
        {12345, 45678, true, 29012, 45678},   // range 33333: 12345 + 33333 = 45678; 12345 + 16666.5 -> 29012
    };
    ASSERT_TRUE(SetTBModeLenResolution(smsRandom, 1000, 1e-12)) << GetTBSetMessage().toStdString();
    for (const auto& z : zones) {
        SCOPED_TRACE(testing::Message() << z.low << ".." << z.high << (z.inverted ? " inverted" : ""));
        SetInterpLevels(z.low, z.high);
        SetInterpSwitches(z.inverted, false);
        EtFilterMode = rifNotDefined;
        EtWindowResendPending = true;
        ComputeEtWindow();
        ASSERT_EQ(EtFilterMode, rifInside);
        EXPECT_EQ(DemoMirrors().ZoneLo, z.zoneLo);
        EXPECT_EQ(DemoMirrors().ZoneHi, z.zoneHi);
    }
}
