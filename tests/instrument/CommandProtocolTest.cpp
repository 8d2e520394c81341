// The wire protocol: exact command bytes, answer end rules of LAN and USB,
// in-band failures, the connection-lost flag and the communication hint.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "acquisition/AcquisitionServices.h"
#include "calibration/CalibrationServices.h"
#include "display/DisplayServices.h"
#include "framework/CommandTree.h"
#include "framework/Handlers.h"
#include "instrument/CommandProtocol.h"
#include "instrument/GssGeneratorSelection.h"
#include "instrument/ScriptedTransport.h"
#include "platform/Services.h"
#include "framework/LanguageStrings.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

namespace {

// What a LF becomes in the text of an answer. ReadAnswer also puts it at the end of an answer that
// was cut short, and an empty USB answer consists of it alone.
const QString kPilcrow = QString(QChar(0x00B6));

// The clock, dialogs, hints, interface and acquisition flag are global, so SetUp brings them to a
// known state and no test sees what another left. Time is FClock's: a timeout of seconds passes
// without real waiting.
class CommandProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallLayerHooks();
        platform::SetClock(&FClock);
        platform::HeadlessDialogs()->Clear();
        THintStack::Clear();
        InitPriborInterface();
        SetAcquisitionRunning(false);
    }
    void TearDown() override
    {
        // The interface is closed while FClock is still installed. The global clock pointer must
        // then be reset, because FClock dies with the fixture.
        FinalizePriborInterface();
        platform::SetClock(nullptr);
        SetAcquisitionRunning(false);
    }
    // Lan and Usb each connect a scripted instrument and return its script: the test queues
    // answers there and reads back what was written. The script shares FClock, so waiting for an
    // answer moves the same time the test measures.
    std::shared_ptr<TTransportScript> Lan() { return ConnectScriptedInstrument(TTransportKind::tkLan, &FClock); }
    std::shared_ptr<TTransportScript> Usb() { return ConnectScriptedInstrument(TTransportKind::tkUsb, &FClock); }

    platform::TManualClock FClock;
};

TEST_F(CommandProtocolTest, TypedSendersWriteExactBytes)
{
    auto script = Lan();
    struct {
        std::function<void()> send;
        QByteArray bytes;
    } cases[] = {
        {[] { SendCommandFloat("Ch1:Offset", false, 0.1); }, "Ch1:Offset 0.1\r\n"},
        {[] { SendCommandFloat("Ch1:Offset", false, 1.23456789); }, "Ch1:Offset 1.2345679\r\n"},
        {[] { SendCommandFloat("TB:TIMEBYPOINT", false, 2e-9); }, "TB:TIMEBYPOINT 2E-9\r\n"},
        {[] { SendCommandFloat("InOut:Level", false, -0.25); }, "InOut:Level -0.25\r\n"},
        {[] { SendCommandFloat("X", false, 123456789.0); }, "X 1.2345679E8\r\n"},
        {[] { SendCommandInt("Acq:RecordLen", 4000); }, "Acq:RecordLen 4000\r\n"},
        {[] { SendCommandInt("TB:PRETRIGPNT", -12); }, "TB:PRETRIGPNT -12\r\n"},
        {[] { SendCommandOnOff("Test:Other:RunDebug", true); }, "Test:Other:RunDebug On\r\n"},
        {[] { SendCommandOnOff("Test:Other:RunDebug", false); }, "Test:Other:RunDebug Off\r\n"},
        // 8-bit text in the Windows code page, not UTF-8.
        {[] { SendCommand(QStringLiteral("Unit \u00B5s")); }, QByteArray("Unit \xB5s\r\n")},
    };
    for (auto& c : cases) {
        // Drops the write of the case before, so that Written[0] belongs to this one.
        script->Clear();
        c.send();
        ASSERT_EQ(script->Written.size(), 1);
        EXPECT_EQ(script->Written[0], c.bytes);
    }
}

// German writes 0.5 with a decimal comma. A sender that followed the locale would put "0,5" on the
// wire.
TEST_F(CommandProtocolTest, NumberTextIgnoresTheLocale)
{
    testsupport::TScopedLocale locale("de_DE.UTF-8");
    auto script = Lan();
    SendCommandFloat("Ch2:Offset", false, 0.5);
    EXPECT_EQ(script->Written.value(0), QByteArray("Ch2:Offset 0.5\r\n"));
}

// With the Demo interface a send reports success though nothing is written, and queries give plain
// zeros instead of kFailedQueryValue. The lost flag stays clear, so callers run on as if all were
// well, even with a transport connected.
TEST_F(CommandProtocolTest, WithoutInstrumentNothingGoesOnTheWire)
{
    auto script = Lan();
    CurrentInterface()->Define(QStringLiteral("Demo"));
    EXPECT_TRUE(SendCommand(QStringLiteral("Run:GO")));
    EXPECT_EQ(ReadAnswer(true), QStringLiteral("Not Pribor"));
    EXPECT_EQ(QueryInt(QStringLiteral("Freq:MaxDivider")), 0);
    EXPECT_EQ(QueryFloat(QStringLiteral("Freq:Result")), 0.0);
    EXPECT_TRUE(script->Written.isEmpty());
    EXPECT_FALSE(IsConnectionLost());
    EXPECT_FALSE(IsInstrumentConnected());
}

// In the answer CR turns into U+00AC and LF into the pilcrow. ReadAnswerLine takes off the two
// only as a pair: "ON\r\n" gives "ON", while "ON\n" keeps its pilcrow and so can be told from a
// complete line.
TEST_F(CommandProtocolTest, LanAnswerEndMarks)
{
    struct {
        QList<QByteArray> chunks;
        QString answer, line;
    } cases[] = {
        {{"ON\r\n"}, QStringLiteral("ON\u00AC\u00B6"), QStringLiteral("ON")},
        {{"ON\n"}, QStringLiteral("ON\u00B6"), QStringLiteral("ON\u00B6")},
        // Split over several notifications; the answer ends only at LF.
        {{"12", "34\r\n"}, QStringLiteral("1234\u00AC\u00B6"), QStringLiteral("1234")},
        // Bytes above 127 are not text of the protocol.
        {{QByteArray("a\xE9z\r\n")}, QStringLiteral("a_z\u00AC\u00B6"), QStringLiteral("a_z")},
    };
    for (auto& c : cases) {
        auto script = Lan();
        SendCommand(QStringLiteral("Q?"), true);
        for (const auto& chunk : c.chunks) script->QueueAnswer(chunk);
        EXPECT_EQ(ReadAnswer(false), c.answer);
        // A send empties the LAN answer buffer, so this second one keeps the first answer out of
        // the second read.
        SendCommand(QStringLiteral("Q?"), true);
        for (const auto& chunk : c.chunks) script->QueueAnswer(chunk);
        EXPECT_EQ(ReadAnswerLine(false), c.line);
    }
}

// The end mark takes the place of the last character received: "123" comes back as "12" and a
// pilcrow. A partial answer is not a lost connection, so the flag stays clear.
TEST_F(CommandProtocolTest, LanAnswerWithoutLfIsReturnedAfterFiveSeconds)
{
    auto script = Lan();
    SendCommand(QStringLiteral("Q?"), true);
    script->QueueAnswer("123");
    const qint64 start = FClock.MonotonicNs();
    EXPECT_EQ(ReadAnswer(false), QStringLiteral("12") + kPilcrow);
    // The timeout is in milliseconds and the clock in nanoseconds, hence the factor 1000000. The
    // test never advances FClock itself; the wait does.
    EXPECT_GE(FClock.MonotonicNs() - start, qint64(kLanAnswerTimeoutMs) * 1000000);
    EXPECT_FALSE(IsConnectionLost());
}

// The two chunks hold 12000 bytes and no LF, so only the full buffer can end this answer. The end
// mark counts towards the capacity, which leaves at most kLanAnswerCapacity - 1 characters of
// data.
TEST_F(CommandProtocolTest, FullLanBufferEndsTheAnswer)
{
    auto script = Lan();
    SendCommand(QStringLiteral("Wfm:Data?"), true);
    script->QueueAnswer(QByteArray(6000, 'x'));
    script->QueueAnswer(QByteArray(6000, 'y'));
    const QString answer = ReadAnswer(false);
    EXPECT_EQ(answer.size(), kLanAnswerCapacity);
    EXPECT_EQ(LanAnswerCount(), kLanAnswerCapacity);
    EXPECT_EQ(answer.right(1), kPilcrow);
    // The rest was dropped, not stored past the buffer; a new send starts afresh.
    SendCommand(QStringLiteral("Q?"), true);
    EXPECT_EQ(LanAnswerCount(), 0);
}

// The argument true lets ReadAnswer ask the user. Silence then counts as busy: the caller gets a
// text to recognise, and both the transport and the clear lost flag are kept, so the connection
// can still be used.
TEST_F(CommandProtocolTest, SilentLanInstrumentWithDialogsIsBusy)
{
    auto script = Lan();
    SetLanAddress(QStringLiteral("10.0.0.7"));
    EXPECT_EQ(ReadAnswer(true), QStringLiteral("Stop Busy LAN Device"));
    const auto& shown = platform::HeadlessDialogs()->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Dravel 1k/2k with IP Address = 10.0.0.7"));
    EXPECT_TRUE(shown[0].Text.startsWith(QStringLiteral("Sorry, the Dravel 1k/2k (IP = 10.0.0.7) is busy.\n")));
    EXPECT_EQ(shown[0].Buttons.value(1), QStringLiteral("OK"));  // the OK place of Ignore, OK, Cancel
    EXPECT_FALSE(IsConnectionLost());
    EXPECT_NE(LanTransport(), nullptr);
}

// QueryInt reads without dialogs, so nobody can decide to wait longer. The same silence now gives
// kFailedQueryValue, sets the lost flag and removes the LAN transport.
TEST_F(CommandProtocolTest, SilentLanInstrumentWithoutDialogsDropsTheConnection)
{
    auto script = Lan();
    EXPECT_EQ(QueryInt(QStringLiteral("Info:GetTemp")), kFailedQueryValue);
    EXPECT_TRUE(IsConnectionLost());
    EXPECT_EQ(LanTransport(), nullptr);
    EXPECT_TRUE(platform::HeadlessDialogs()->Shown().empty());
    // Without the connection object nothing is sent and answers say so.
    EXPECT_FALSE(SendCommand(QStringLiteral("Run:GO"), true));
    // Dialogs are allowed here, yet the answer comes at once as text: with no transport there is
    // nothing to wait for.
    EXPECT_EQ(ReadAnswer(true), QStringLiteral("Disconnection"));
}

// Over USB an empty answer is a valid read and gives the pilcrow alone, whereas a failed read
// gives a text in place of the answer. That text depends on the argument: "Timeout" without
// dialogs, "Stop Device and Close SW" after the dialog. Callers must compare with these texts, as
// no exception or flag is checked here.
TEST_F(CommandProtocolTest, UsbAnswers)
{
    auto script = Usb();
    script->QueueAnswer("42\r\n");
    EXPECT_EQ(ReadAnswerLine(false), QStringLiteral("42"));
    script->QueueAnswer("");
    EXPECT_EQ(ReadAnswerLine(false), kPilcrow);
    // The micro sign arrives as the two bytes C2 B5, though a command sends it as the single byte
    // B5. Over LAN, bytes above 127 would become underscores.
    script->QueueAnswer(QByteArray("5 \xC2\xB5s\r\n"));  // USB answers are UTF-8
    EXPECT_EQ(ReadAnswerLine(false), QStringLiteral("5 \u00B5s"));
    script->QueueUsbFailure();
    EXPECT_EQ(ReadAnswer(false), QStringLiteral("Timeout"));
    EXPECT_TRUE(platform::HeadlessDialogs()->Shown().empty());

    script->QueueUsbFailure();
    EXPECT_EQ(ReadAnswer(true), QStringLiteral("Stop Device and Close SW"));
    const auto& shown = platform::HeadlessDialogs()->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Communication error"));
    EXPECT_EQ(shown[0].Buttons.value(1), QStringLiteral("Close"));
}

TEST_F(CommandProtocolTest, FailedUsbWriteFailsTheSend)
{
    auto script = Usb();
    EXPECT_TRUE(SendCommand(QStringLiteral("Run:GO"), true));
    script->FailWrites = true;
    EXPECT_FALSE(SendCommand(QStringLiteral("Run:GO"), true));
}

// The question mark goes between path and argument, and the argument is written as the senders
// write it: true as "On", 0.0 as "0". 65538 does not fit in 16 bits and must go out whole. On and
// off are read in any letter case.
TEST_F(CommandProtocolTest, QueryTextsAndParsing)
{
    auto script = Usb();
    script->QueueAnswer("-17\r\n");
    EXPECT_EQ(QueryInt(QStringLiteral("Freq:MaxDivider")), -17);
    script->QueueAnswer("9\r\n");
    EXPECT_EQ(QueryIntWithArg(QStringLiteral("Trig:Holdoff:Events:Setcount"), 65538), 9);
    script->QueueAnswer("2.5e3\r\n");
    EXPECT_DOUBLE_EQ(QueryFloatWithArg(QStringLiteral("Trig:Holdoff:Events:TrigFreq"), true, 0.0), 2500.0);
    script->QueueAnswer("off\r\n");
    EXPECT_FALSE(QueryOnOffWithArg(QStringLiteral("Probe:State"), true));
    script->QueueAnswer("On\r\n");
    EXPECT_TRUE(QueryOnOff(QStringLiteral("Freq:Ready"), false, true));
    script->QueueAnswer("7\r\n");
    // The last argument says the text is already a complete query. Without it a second question
    // mark would be added after "1".
    EXPECT_EQ(QueryInt(QStringLiteral("Test:PLL:Initial? 1"), 0, true), 7);
    EXPECT_EQ(script->Lines(), QStringList({"Freq:MaxDivider?", "Trig:Holdoff:Events:Setcount? 65538",
                                            "Trig:Holdoff:Events:TrigFreq? 0", "Probe:State? On", "Freq:Ready?",
                                            "Test:PLL:Initial? 1"}));
    EXPECT_FALSE(IsConnectionLost());
}

// Numbers must fill the whole line: trailing letters, a decimal comma or an empty line fail, and
// so does 99999999999, which is beyond the 32-bit limit of 2147483647. "12\n" fails because
// without CR the pilcrow stays in the text. A failed on/off query gives false, the same as a real
// "Off", so only the lost flag tells the two apart.
TEST_F(CommandProtocolTest, UnparsableAnswersSetTheLostFlag)
{
    struct {
        QByteArray answer;
        std::function<bool()> failedValue;
    } cases[] = {
        {"12abc\r\n", [] { return QueryInt(QStringLiteral("A")) == kFailedQueryValue; }},
        {"99999999999\r\n", [] { return QueryInt(QStringLiteral("A")) == kFailedQueryValue; }},
        {"12\n", [] { return QueryInt(QStringLiteral("A")) == kFailedQueryValue; }},
        {"1,5\r\n", [] { return QueryFloat(QStringLiteral("A")) == double(kFailedQueryValue); }},
        {"\r\n", [] { return QueryFloat(QStringLiteral("A")) == double(kFailedQueryValue); }},
        {"MAYBE\r\n", [] { return !QueryOnOff(QStringLiteral("A")); }},
        {"ON\n", [] { return !QueryOnOff(QStringLiteral("A")); }},
    };
    for (auto& c : cases) {
        auto script = Usb();
        // Each case has to set the flag itself; one left over from the case before would hide a
        // miss.
        ClearConnectionLost();
        script->QueueAnswer(c.answer);
        EXPECT_TRUE(c.failedValue()) << c.answer.constData();
        EXPECT_TRUE(IsConnectionLost()) << c.answer.constData();
    }
}

bool gHookSaw[2];
int gHookCalls;
void RecordingHook(bool settingsChanged)
{
    // Calls after the second reuse the last place, so an unexpected one cannot write past the
    // array. The counter still shows it.
    gHookSaw[gHookCalls < 2 ? gHookCalls : 1] = settingsChanged;
    ++gHookCalls;
}

// SendCommandInt reports a changed setting to the hook. SendCommand with true as its second
// argument marks a command that changes none, such as Run:GO, and the hook gets false.
TEST_F(CommandProtocolTest, PreSendHookSeesWhetherSettingsChanged)
{
    auto script = Usb();
    gHookCalls = 0;
    SetPreSendHook(RecordingHook);
    SendCommandInt(QStringLiteral("Acq:RecordLen"), 500);
    SendCommand(QStringLiteral("Run:GO"), true);
    // The hook is removed before the checks, since a failing ASSERT leaves the test at once and
    // would leave the hook installed for the tests that follow.
    SetPreSendHook(nullptr);
    ASSERT_EQ(gHookCalls, 2);
    EXPECT_TRUE(gHookSaw[0]);
    EXPECT_FALSE(gHookSaw[1]);
}

// The hook runs before the query is written and sends a command of its own, so ACQ:BREAK comes
// first on the wire. The only queued answer must still reach the query: the break must not read
// one.
TEST_F(CommandProtocolTest, QueryDuringAcquisitionBreaksItFirst)
{
    auto script = Usb();
    SetPreSendHook(BreakAcquisition);
    SetAcquisitionRunning(true);
    script->QueueAnswer("31\r\n");
    EXPECT_EQ(QueryInt(QStringLiteral("Info:GetTemp")), 31);
    SetPreSendHook(nullptr);
    EXPECT_FALSE(AcquisitionRunning());
    EXPECT_EQ(script->Lines(), QStringList({"ACQ:BREAK", "Info:GetTemp?"}));
}

// The first request only starts the delay. After 4999 ms there is still no hint; one more
// millisecond makes 5000 and the next request shows it. The hint appears only on a request, so the
// caller has to keep asking.
TEST_F(CommandProtocolTest, CommunicationHintOverUsbWaitsFiveSeconds)
{
    auto script = Usb();
    const QString text = GetS(QStringLiteral("CommunicationErr"));
    ShowCommunicationErrorHint(QString());
    EXPECT_FALSE(CommunicationHintShown());
    FClock.AdvanceMs(4999);
    ShowCommunicationErrorHint(QString());
    EXPECT_FALSE(CommunicationHintShown());
    FClock.AdvanceMs(1);
    ShowCommunicationErrorHint(QString());
    ShowCommunicationErrorHint(QString());
    EXPECT_TRUE(CommunicationHintShown());
    // Asked on every step of the loop, it stays one hint.
    ASSERT_EQ(THintStack::Hints().size(), 1u);
    EXPECT_EQ(THintStack::Hints()[0].Text, text);
    EXPECT_EQ(THintStack::Hints()[0].Type, htError);
    ClearCommunicationErrorHint();
    // Clearing again with no hint shown must change nothing, as callers may clear without asking
    // first.
    ClearCommunicationErrorHint();
    EXPECT_TRUE(THintStack::Hints().empty());
    // The delay starts again after a clear.
    ShowCommunicationErrorHint(QString());
    EXPECT_FALSE(CommunicationHintShown());
}

// The argument is appended to the standard text, so it brings its own leading space.
TEST_F(CommandProtocolTest, CommunicationHintOverLanIsImmediate)
{
    auto script = Lan();
    ShowCommunicationErrorHint(QStringLiteral(" on start"));
    EXPECT_TRUE(CommunicationHintShown());
    ASSERT_EQ(THintStack::Hints().size(), 1u);
    EXPECT_EQ(THintStack::Hints()[0].Text, GetS(QStringLiteral("CommunicationErr")) + QStringLiteral(" on start"));
    ClearCommunicationErrorHint();
    EXPECT_FALSE(CommunicationHintShown());
}

// ReconnectInstrument only passes on the transport's result, and a failed try counts as a call
// too. Bringing the program's state up to date is a separate step, RefreshStateAfterReconnect.
TEST_F(CommandProtocolTest, ReconnectGoesThroughTheTransportAndRefreshes)
{
    auto script = Usb();
    script->ReconnectResult = false;
    EXPECT_FALSE(ReconnectInstrument());
    script->ReconnectResult = true;
    EXPECT_TRUE(ReconnectInstrument());
    EXPECT_EQ(script->ReconnectCalls, 2);

    bool sawForce = false, sawStopped = false;
    ClearInstrumentInitSteps();
    // This step stands in for the real ones and records the state they run in: change actions
    // forced and normal operation off. Both must be back to normal after the refresh.
    AddInstrumentInitStep([&] {
        sawForce = ForceChangeActions;
        sawStopped = !NormalOperation();
    });
    const int reads = CalibrationReadCount();
    RefreshStateAfterReconnect();
    // The step holds references to local variables, so it must be gone from the global list before
    // the test returns.
    ClearInstrumentInitSteps();
    EXPECT_TRUE(sawForce);
    EXPECT_TRUE(sawStopped);
    EXPECT_FALSE(ForceChangeActions);
    EXPECT_TRUE(NormalOperation());
    EXPECT_EQ(CalibrationReadCount(), reads + 1);
    EXPECT_DOUBLE_EQ(HoldoffTimeMax(), 15.0);
}

// In Demo each channel gets the generator of its own number, channel 3 index 2 or "C", and "Off"
// cannot be chosen. "Off" is the sixth item, index 5, hence the mask 1 << 5 = 32. With a real
// interface all channels go to "Off" and nothing is disabled.
TEST_F(CommandProtocolTest, InterfaceSetsTheSimulatorGenerators)
{
    TRootTreeSpider* root = CreateRootTreeSpider();
    TRadioSwApplHandler* ch3 = root->AddRadioSwCommand(kGssGeneratorOff, QStringLiteral("GSS:Ch3:Generator"), "A,B,C,D,E,Off");
    CurrentInterface()->Define(QStringLiteral("Demo"));
    EXPECT_EQ(ch3->GetValueForProgram(), 2);
    EXPECT_TRUE(ch3->IsItemDisabled(kGssGeneratorOff));
    CurrentInterface()->Define(QStringLiteral("USB"));
    EXPECT_EQ(ch3->GetValueForProgram(), kGssGeneratorOff);
    EXPECT_FALSE(ch3->IsItemDisabled(kGssGeneratorOff));
    // From here on there is no tree: the values and masks must follow the interface without any
    // handler.
    DestroyRootTreeSpider();

    CurrentInterface()->Define(QStringLiteral("Demo"));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(GssGeneratorDisabledMask(c), uint64_t(1) << 5);
        EXPECT_EQ(GssGeneratorValue(c), c);
    }
    CurrentInterface()->Define(QStringLiteral("LAN"));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(GssGeneratorDisabledMask(c), 0u);
        EXPECT_EQ(GssGeneratorValue(c), kGssGeneratorOff);
    }
    EXPECT_TRUE(IsInstrumentConnected());
    // TearDown calls this again, so closing an interface that is already closed has to be
    // harmless.
    FinalizePriborInterface();
    EXPECT_EQ(GetCurrentInterface(), QString());
    EXPECT_FALSE(IsInstrumentConnected());
}

// A clock that moves a little every time it is read, as a real one does
// while a busy wait polls it.
class TTickingClock : public platform::TManualClock {
public:
    qint64 MonotonicNs() override
    {
        // One millisecond for each reading, so a wait of 50 ms ends after about 50 polls. On a
        // clock that stands still it would poll forever.
        AdvanceMs(1);
        return TManualClock::MonotonicNs();
    }
};

TEST_F(CommandProtocolTest, QueryWaitsBeforeReading)
{
    TTickingClock clock;
    platform::SetClock(&clock);
    auto script = Usb();
    script->QueueAnswer("5\r\n");
    // The qualified call goes past the override and reads the time without moving it, so measuring
    // adds nothing to the wait being measured.
    const qint64 start = clock.TManualClock::MonotonicNs();
    EXPECT_EQ(QueryInt(QStringLiteral("Test:Other:DebugInf"), 50), 5);
    EXPECT_GE(clock.TManualClock::MonotonicNs() - start, qint64(50) * 1000000);
    // The ticking clock is local to this test; the global pointer must leave it before it is
    // destroyed.
    platform::SetClock(&FClock);
}

TEST_F(CommandProtocolTest, SignatureIsCutTo64Characters)
{
    // 80 characters are 16 too many; the excess is dropped without an error.
    SetInstrumentSignature(QString(80, QLatin1Char('s')));
    EXPECT_EQ(InstrumentSignature().size(), 64);
}

} // namespace
