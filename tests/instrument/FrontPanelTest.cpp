// The front-panel accessory's frames and its presence and alarm handling,
// exchanged with a scripted instrument.
#include <gtest/gtest.h>

#include "framework/Handlers.h"
#include "framework/OtherHandlers.h"
#include "instrument/CommandProtocol.h"
#include "instrument/FrontPanel.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/ScriptedTransport.h"
#include "platform/Services.h"

namespace {

// Eight sense codes (ADC index order) as the two 8-byte answers.
QByteArray Half(const std::array<int, 4>& codes)
{
    // Each code becomes two upper-case hex bytes, high byte first and padded to two digits: 62768
    // gives "F5 30" and 0 gives "00 00". Trimming removes the last separator before the line end
    // is added, so four codes make exactly eight bytes.
    QByteArray out;
    for (int c : codes) out += QByteArray::number(c >> 8, 16).rightJustified(2, '0').toUpper() + ' ' +
                               QByteArray::number(c & 0xFF, 16).rightJustified(2, '0').toUpper() + ' ';
    return out.trimmed() + "\r\n";
}

// Runs the panel code against a scripted instrument: answers are queued in the order they will be
// asked for, and the lines sent are compared afterwards. Panel state, model and interface are
// reached through free functions and outlive a test, which is why SetUp and TearDown both reset
// them.
class FrontPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::HeadlessDialogs()->Clear();
        ResetFrontPanelState();
        Script = ConnectScriptedInstrument(TTransportKind::tkUsb);
        // A model with the accessory port.
        SetInstrumentSignature(QStringLiteral("Orvane Q470A"));
        SetCurrentModel(tou_ModelB05);
        ASSERT_TRUE(HasFrontPanelInterface());
        SetFrontPanelDetected(true);
        for (int c = 0; c < 4; ++c) {
            Labels[c] = std::make_unique<TLabelApplHandler>(QStringLiteral("Adapter"), QStringLiteral("Adapter"));
            // Hidden from the start, so a label found visible later was shown by the code under
            // test.
            Labels[c]->SetInvisible(true);
            // The panel code gets a raw pointer; the fixture keeps ownership, and the labels live
            // until after TearDown has reset the panel state.
            SetFrontPanelAdapterLabel(c, Labels[c].get());
        }
    }
    void TearDown() override
    {
        ResetFrontPanelState();
        FinalizePriborInterface();
        SetCurrentModel(touUnknown);
    }
    void Answer(const QByteArray& bytes) { Script->QueueAnswer(bytes); }
    void Codes(const std::array<int, 8>& codes)
    {
        // The first half answers frame "2 60 0" with ADC 0 to 3 and the second answers "2 60 1"
        // with ADC 4 to 7, so the halves must be queued in this order.
        Answer(Half({codes[0], codes[1], codes[2], codes[3]}));
        Answer(Half({codes[4], codes[5], codes[6], codes[7]}));
    }
    // The accessory frames sent, without the wrapping command.
    QStringList Frames() const
    {
        QStringList out;
        // The stripped prefix is 18 characters long. Window frames carry a leading space of their
        // own, which survives here, so they read " 2 70 ..." while the others read "2 60 0".
        for (const QString& l : Script->Lines())
            if (l.startsWith(QLatin1String("Probe:Sendcommand "))) out << l.mid(18);
        return out;
    }
    std::vector<bool> LabelsShown() const
    {
        std::vector<bool> out;
        for (const auto& l : Labels) out.push_back(!l->Invisible());
        return out;
    }

    std::shared_ptr<TTransportScript> Script;
    std::unique_ptr<TLabelApplHandler> Labels[4];
};

} // namespace

TEST_F(FrontPanelTest, ChannelsAndAdcIndexesMapBothWays)
{
    // Indexed by channel from 0: Ch1 sits on ADC 4 and Ch3 on ADC 2, so the order differs from the
    // ADC order of the sense codes.
    const int adcOfChannel[4] = {4, 5, 2, 3};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(GetFrontPanelAdcOfChannel(c), adcOfChannel[c]);
        EXPECT_EQ(GetFrontPanelChannelOfAdc(adcOfChannel[c]), c);
    }
    for (int adc : {0, 1, 6, 7}) {
        EXPECT_EQ(GetFrontPanelChannelOfAdc(adc), kFrontPanelNoChannel);
        EXPECT_FALSE(IsFrontPanelAdcInput(adc));
    }
}

TEST_F(FrontPanelTest, AlarmWindowsAndTheirFrames)
{
    struct TRow {
        int Code, High, Low;
        const char* Frame;  // for ADC index 4
    };
    // The window is the code plus and minus 100, clamped to 0..0xFFFF: 99 gives 199 and 0 instead
    // of -1, 65500 gives 65535 instead of 65600. The frame holds high then low, each as high byte
    // and low byte in unpadded hex, so 30100 and 29900 become "75 94 74 CC".
    const TRow rows[] = {
        {50, 150, 0, " 2 70 4 0 96 0 0"},
        {99, 199, 0, " 2 70 4 0 C7 0 0"},
        {100, 200, 0, " 2 70 4 0 C8 0 0"},
        {30000, 30100, 29900, " 2 70 4 75 94 74 CC"},
        {65435, 65535, 65335, " 2 70 4 FF FF FF 37"},
        {65500, 0xFFFF, 65400, " 2 70 4 FF FF FF 78"},
    };
    for (const TRow& row : rows) {
        int high = -1, low = -1;
        CalcFrontPanelAlarmWindow(row.Code, high, low);
        EXPECT_EQ(high, row.High) << row.Code;
        EXPECT_EQ(low, row.Low) << row.Code;
        EXPECT_EQ(FrontPanelAlarmWindowFrame(4, high, low), QString::fromLatin1(row.Frame)) << row.Code;
    }
    // Channel c, counted from 0, sets bit c + 2 of the first mask byte: Ch1 alone gives 04, all
    // four give 04 + 08 + 10 + 20 = 3C.
    EXPECT_EQ(FrontPanelPowerFrame({false, false, false, false}), QStringLiteral("2 93 0 00 3C 3C 3C"));
    EXPECT_EQ(FrontPanelPowerFrame({true, true, true, true}), QStringLiteral("2 93 0 3C 3C 3C 3C"));
    EXPECT_EQ(FrontPanelPowerFrame({true, false, false, false}), QStringLiteral("2 93 0 04 3C 3C 3C"));
}

TEST_F(FrontPanelTest, PollingWaitsOutTheBusyAnswerAndShowsPresence)
{
    Answer("FF FF FF FF FF FF FF FF\r\n");  // not ready yet
    // ADC 2 (Ch3) 0, ADC 3 (Ch4) 0xFFFF, ADC 4 (Ch1) 62768, ADC 5 (Ch2) 62767.
    Codes({0, 0, 0, 0xFFFF, 62768, 62767, 0, 0});
    PollFrontPanelInputs();
    // Low codes mean present, and the limit lies between these two neighbours: 62767 on Ch2 counts
    // as present, 62768 on Ch1 as absent.
    EXPECT_EQ(FrontPanelPresence(), (TFrontPanelInputs{false, true, true, false}));
    EXPECT_EQ(LabelsShown(), (std::vector<bool>{false, true, true, false}));
    // The busy answer makes the first half be asked again before the second. The changed presence
    // is then sent once, with Ch2 and Ch3 as 08 + 10 = 18.
    EXPECT_EQ(Script->Lines(), (QStringList{"Probe:Sendcommand 2 60 0", "Probe:GetAnswer? 8", "Probe:Sendcommand 2 60 0",
                                            "Probe:GetAnswer? 8", "Probe:Sendcommand 2 60 1", "Probe:GetAnswer? 8",
                                            "Probe:Sendcommand 2 93 0 18 3C 3C 3C"}));

    // The same presence again: nothing is shown or sent.
    Script->Clear();
    Codes({0, 0, 0, 0xFFFF, 62768, 62767, 0, 0});
    PollFrontPanelInputs();
    EXPECT_EQ(Frames(), (QStringList{"2 60 0", "2 60 1"}));

    // Answers that are no sixteen bytes change nothing.
    for (const QByteArray& bad : {QByteArray("00 00 00\r\n"), QByteArray("Timeout\r\n")}) {
        Script->Clear();
        Answer(bad);
        // Nine bytes instead of eight. Read as codes, the zeros would make Ch1 present, so its
        // unchanged false shows that the answer was dropped.
        Answer("00 00 00 00 00 00 00 00 00\r\n");
        PollFrontPanelInputs();
        EXPECT_EQ(FrontPanelPresence(), (TFrontPanelInputs{false, true, true, false}));
    }
}

TEST_F(FrontPanelTest, ForcedAlarmPassArmsEveryWindowAndUsesTheStricterThreshold)
{
    Answer("00 00\r\n");
    Answer("00 00\r\n");  // the second status counts: no alarm, but forced
    // Ch1 (ADC 4) 62500: present by polling, absent after an alarm pass.
    Codes({0, 0, 1000, 2000, 62500, 50, 0, 0});
    Answer("00 00\r\n");
    Answer("00 00\r\n");  // no alarm left
    HandleFrontPanelAlarm(true);
    // Windows go out in channel order, so ADC 4, 5, 2, 3. Ch1 at 62500 gives 62600 = F488 and
    // 62400 = F3C0. The status is then read twice more, and the power frame follows once no alarm
    // is left: 08 + 10 + 20 = 38 without Ch1.
    EXPECT_EQ(Frames(), (QStringList{"2 07 0", "2 07 0", "2 60 0", "2 60 1", " 2 70 4 F4 88 F3 C0", " 2 70 5 0 96 0 0",
                                     " 2 70 2 4 4C 3 84", " 2 70 3 8 34 7 6C", "2 07 0", "2 07 0",
                                     "2 93 0 38 3C 3C 3C"}));
    EXPECT_EQ(FrontPanelPresence(), (TFrontPanelInputs{false, true, true, true}));
}

TEST_F(FrontPanelTest, AlarmsRearmOnlyTheirChannelsAndAResetRearmsAll)
{
    // Bit 5 (Ch2) set.
    Answer("00 20\r\n");
    Answer("20 00\r\n");
    Codes({0, 0, 0, 0, 0, 300, 0, 0});
    Answer("00 00\r\n");
    Answer("00 00\r\n");
    // CheckFrontPanelAlarm asks this before it reads any status, so the answer has to go ahead of
    // those already queued.
    Script->Pending.push_front({"ON\r\n", false});  // "Probe:Getalarm?"
    CheckFrontPanelAlarm(false);
    QStringList windows;
    for (const QString& f : Frames())
        if (f.startsWith(QLatin1String(" 2 70"))) windows << f;
    EXPECT_EQ(windows, (QStringList{" 2 70 5 1 90 0 C8"}));
    // The codes of Ch1, Ch3 and Ch4 are 0, which would count as present, yet they stay false: an
    // alarm updates just the channels whose bits are set.
    EXPECT_EQ(FrontPanelPresence(), (TFrontPanelInputs{false, true, false, false}));

    // The accessory was reset: every channel is re-armed.
    Script->Clear();
    Answer("ON\r\n");
    Answer("00 00\r\n");
    // The first byte names no ADC input here; the 01 in the second byte is what re-arms all four
    // channels.
    Answer("00 01\r\n");
    Codes({0, 0, 10, 20, 30, 40, 0, 0});
    Answer("00 00\r\n");
    Answer("00 00\r\n");
    CheckFrontPanelAlarm(false);
    windows.clear();
    for (const QString& f : Frames())
        if (f.startsWith(QLatin1String(" 2 70"))) windows << f;
    EXPECT_EQ(windows.size(), 4);
    EXPECT_EQ(FrontPanelPresence(), (TFrontPanelInputs{true, true, true, true}));
    EXPECT_EQ(Frames().last(), QStringLiteral("2 93 0 3C 3C 3C 3C"));
}

TEST_F(FrontPanelTest, NothingIsAskedWithoutAccessoryOrWithALostLink)
{
    SetConnectionLost();
    // Even a forced check sends nothing while the link is marked as lost.
    CheckFrontPanelAlarm(true);
    EXPECT_TRUE(Script->Lines().isEmpty());
    ClearConnectionLost();

    // An accessory that never stops alarming is left after a bound.
    Script->AnswerWhen("Probe:GetAnswer? 2", "FF 00\r\n");
    Script->AnswerWhen("Probe:GetAnswer? 8", "00 00 00 00 00 00 00 00\r\n");
    HandleFrontPanelAlarm(false);
    EXPECT_EQ(FrontPanelPresence(), (TFrontPanelInputs{true, true, true, true}));
    Script->Rules.clear();

    SetFrontPanelDetected(false);
    Script->Clear();
    PollFrontPanelInputs();
    // Polling without the accessory clears the presence left by the previous step and hides the
    // labels, without a line being sent.
    EXPECT_EQ(FrontPanelPresence(), (TFrontPanelInputs{false, false, false, false}));
    EXPECT_EQ(LabelsShown(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(Script->Lines().isEmpty());

    // Detection at instrument start: an accessory that answers another type is absent.
    Answer("11 22 33 44 55 66 77 88\r\n");
    DetectFrontPanelAtStart();
    EXPECT_FALSE(FrontPanelDetected());
    ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
    EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Text, QStringLiteral("Front Panel is absent"));
    Answer("00 00 32 41 00 00 00 00\r\n");
    DetectFrontPanelAtStart();
    EXPECT_TRUE(FrontPanelDetected());
}
