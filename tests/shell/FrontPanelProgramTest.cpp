// The front-panel accessory seen from the instrument's side: the whole
// program starts on a loopback LAN instrument of the accessory's brand whose
// accessory answers the frames wrapped in "Probe:Sendcommand" and fetched
// with "Probe:GetAnswer?". The program must find the accessory at its start,
// and then follow the inputs plugged in and out: by polling the sense codes
// on older firmware, by the alarm on newer, each time telling the accessory
// which inputs to power.
#include <gtest/gtest.h>

#include <array>

#include "LanDemoInstrument.h"
#include "calibration/AutocalTB.h"

namespace {

// The accessory: eight sense codes (by ADC index) and the alarm, raised
// until the program sets new alarm windows; answers the last frame sent.
struct TAccessory {
    bool Present = true;
    std::array<int, 8> Codes{65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535};
    bool Alarm = false;
    QByteArray LastFrame;

    static QByteArray Bytes(std::initializer_list<int> values)
    {
        QByteArray text;
        for (int v : values) text += (text.isEmpty() ? "" : " ") + QByteArray::number(v, 16).rightJustified(2, '0');
        return text.toUpper();
    }
    QByteArray SenseHalf(int half) const
    {
        QByteArray text;
        for (int k = 4 * half; k < 4 * half + 4; ++k)
            text += (text.isEmpty() ? "" : " ") + Bytes({Codes[size_t(k)] >> 8, Codes[size_t(k)] & 0xFF});
        return text;
    }
    bool Serve(const QByteArray& line, QByteArray& answer)
    {
        static const QByteArray send = "Probe:Sendcommand ";
        if (line.startsWith(send)) {
            LastFrame = line.mid(send.size()).trimmed();
            // A new alarm window rearms the alarm.
            if (LastFrame.startsWith("2 70 ")) Alarm = false;
            return true;
        }
        if (line.startsWith("Probe:GetAnswer?")) {
            if (!Present) answer = "00 00 00 00 00 00 00 00";
            else if (LastFrame == "1") answer = "32 41 00 01 00 00 00 00";
            else if (LastFrame == "2 60 0") answer = SenseHalf(0);
            else if (LastFrame == "2 60 1") answer = SenseHalf(1);
            else if (LastFrame == "2 07 0") answer = Alarm ? "FF 00" : "00 00";
            else answer = "00 00";
            return true;
        }
        if (line.toUpper() == "PROBE:GETALARM?") {
            answer = Alarm ? "ON" : "OFF";
            return true;
        }
        return false;
    }
};

// ADC index of each channel's sense line: Ch1 4, Ch2 5, Ch3 2, Ch4 3.
constexpr int kAdcOfCh1 = 4, kAdcOfCh2 = 5;
constexpr int kPresentCode = 1000;

class FrontPanelProgramTest : public LanProgramFixture {
protected:
    void Configure() override
    {
        FLan.Signature = "Orvane Q470A";
        FLan.SoftwareVersion = SoftwareVersion();
        FPanel.Present = PanelPresent();
        FPanel.Codes[size_t(kAdcOfCh1)] = kPresentCode;
        FLan.OnServe = [this](const QByteArray& line, QByteArray& answer) { return FPanel.Serve(line, answer); };
    }
    virtual QByteArray SoftwareVersion() const { return "ARMCPU1-Version 3.3.0 (20 Jan 2006)"; }
    virtual bool PanelPresent() const { return true; }
    bool Sent(const QString& line) const { return FLan.Lines.contains(line); }

    TAccessory FPanel;
};

const QString kPowerCh1 = QStringLiteral("Probe:Sendcommand 2 93 0 04 3C 3C 3C");
const QString kPowerCh1Ch2 = QStringLiteral("Probe:Sendcommand 2 93 0 0C 3C 3C 3C");

// Firmware before the alarm: the program reads the sense codes every two
// seconds and powers what is plugged in.
TEST_F(FrontPanelProgramTest, InputsArePolledAndPoweredAsTheyArePluggedIn)
{
    ASSERT_TRUE(WaitFor([this] { return Sent(QStringLiteral("Probe:Sendcommand 1")); }, testsupport::kGuardMs))
        << "the accessory was never looked for";
    ASSERT_TRUE(WaitFor([this] { return Sent(kPowerCh1); }, testsupport::kGuardMs)) << "Ch1's input was never powered";
    EXPECT_FALSE(Sent(kPowerCh1Ch2));
    FPanel.Codes[size_t(kAdcOfCh2)] = kPresentCode;
    ASSERT_TRUE(WaitFor([this] { return Sent(kPowerCh1Ch2); }, testsupport::kGuardMs)) << "a second input plugged in was not seen";
    for (const auto& shown : platform::HeadlessDialogs()->Shown())
        EXPECT_NE(shown.Text, QStringLiteral("Front Panel is absent"));
}

// Firmware with the alarm: the accessory is armed with a window around each
// input's code at the start, and an alarm while stopped is handled.
class FrontPanelAlarmProgramTest : public FrontPanelProgramTest {
protected:
    QByteArray SoftwareVersion() const override { return "ARMCPU1-Version 4.2.2 (20 Jan 2008)"; }
};

TEST_F(FrontPanelAlarmProgramTest, StartArmsEveryInputAndAnAlarmWhileStoppedIsHandled)
{
    ASSERT_TRUE(WaitFor([this] { return Sent(kPowerCh1); }, testsupport::kGuardMs)) << "Ch1's input was never powered";
    EXPECT_TRUE(Sent(QStringLiteral("Probe:IntrptEnbl On")));
    // The window of Ch1 (ADC 4) is its code 1000 (3E8) +-100: 44C and 384.
    EXPECT_TRUE(Sent(QStringLiteral("Probe:Sendcommand  2 70 4 4 4C 3 84")));
    // The start's time-base calibration ends with the run control it found:
    // the stop comes after it.
    ASSERT_TRUE(WaitFor([] { return AutocalTBWindow() == nullptr; }, testsupport::kGuardMs));
    Exec(QStringLiteral("*RunControl Stop"));
    FPanel.Codes[size_t(kAdcOfCh2)] = kPresentCode;
    FPanel.Alarm = true;
    ASSERT_TRUE(WaitFor([this] { return Sent(kPowerCh1Ch2); }, testsupport::kGuardMs)) << "the alarm was not handled";
}

// While running, the accessory's interrupt comes in the data stream (a status
// block whose status word has bit 0 set): the program breaks the run and
// handles the alarm there and then.
TEST_F(FrontPanelAlarmProgramTest, InterruptInTheDataStreamIsHandledWhileRunning)
{
    ASSERT_TRUE(WaitFor([this] { return Sent(kPowerCh1); }, testsupport::kGuardMs)) << "Ch1's input was never powered";
    ASSERT_TRUE(WaitFor([] { return AcquisitionCount() >= 8; }, testsupport::kGuardMs));
    FPanel.Codes[size_t(kAdcOfCh2)] = kPresentCode;
    FPanel.Alarm = true;
    FLan.InjectAtRunStart = {0, 0x3A02, 0, 0x0001};
    ASSERT_TRUE(WaitFor([this] { return Sent(kPowerCh1Ch2); }, testsupport::kGuardMs)) << "the interrupt was not handled";
    EXPECT_FALSE(FPanel.Alarm);
    // The run was broken with its count reset: it counts again from the start.
    EXPECT_LT(AcquisitionCount(), 8);
}

class FrontPanelAbsentProgramTest : public FrontPanelProgramTest {
protected:
    bool PanelPresent() const override { return false; }
};

TEST_F(FrontPanelAbsentProgramTest, AMissingAccessoryIsReportedAndNeverPolled)
{
    ASSERT_TRUE(WaitFor([] { return AcquisitionCount() >= 2; }, testsupport::kGuardMs));
    bool reported = false;
    for (const auto& shown : platform::HeadlessDialogs()->Shown())
        reported = reported || shown.Text == QStringLiteral("Front Panel is absent");
    EXPECT_TRUE(reported);
    const qsizetype lines = FLan.Lines.size();
    // The scheduled check asks the temperature and then polls the accessory:
    // a second question after the mark shows a whole check has run since.
    const auto checks = [&] {
        int n = 0;
        for (qsizetype i = lines; i < FLan.Lines.size(); ++i)
            n += FLan.Lines[i].startsWith(QLatin1String("Info:GetTemp?")) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return checks() >= 2; }, testsupport::kGuardMs)) << "no scheduled check ran";
    for (qsizetype i = lines; i < FLan.Lines.size(); ++i)
        EXPECT_FALSE(FLan.Lines[i].startsWith(QLatin1String("Probe:"))) << FLan.Lines[i].toStdString();
}

} // namespace
