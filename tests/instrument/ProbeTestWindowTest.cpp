// The probe test window driven through its buttons against a scripted instrument.
#include <gtest/gtest.h>
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "acquisition/AcquisitionServices.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ProbeTestWindow.h"
#include "instrument/ScriptedTransport.h"
#include "platform/Services.h"

namespace {

// Connects a scripted instrument for each test. The power choice outlives its window, so the probe
// state is reset before and after a test to keep one test's values out of the next.
class ProbeTestWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProbeTestState();
        Script = ConnectScriptedInstrument(TTransportKind::tkUsb);
    }
    void TearDown() override
    {
        FinalizePriborInterface();
        ResetProbeTestState();
    }
    // Gives the lines sent with this prefix, in order, without its 18 characters. The blank that
    // starts each expected frame is therefore a second blank in the sent line.
    QStringList Frames() const
    {
        QStringList out;
        for (const QString& l : Script->Lines())
            if (l.startsWith(QLatin1String("Probe:Sendcommand "))) out << l.mid(18);
        return out;
    }
    std::shared_ptr<TTransportScript> Script;
};

} // namespace

TEST_F(ProbeTestWindowTest, ButtonsReportIntoTheMemo)
{
    TfrmTestProbe form;
    EXPECT_EQ(form.btnStartNNN->text(), QStringLiteral("Start 40"));

    // Windows before any code was read: from code 0 for the channel inputs.
    form.btnSetFrames->click();
    // Each frame holds the ADC number, then the upper and the lower limit, each as high and low
    // byte in hex: 0 64 0 0 means 100 down to 0. ADCs 0, 1, 6 and 7 are not channel inputs and get
    // the full range.
    EXPECT_EQ(Frames(), (QStringList{" 2 70 0 FF FF 0 0", " 2 70 1 FF FF 0 0", " 2 70 2 0 64 0 0", " 2 70 3 0 64 0 0",
                                     " 2 70 4 0 64 0 0", " 2 70 5 0 64 0 0", " 2 70 6 FF FF 0 0",
                                     " 2 70 7 FF FF 0 0"}));
    EXPECT_TRUE(form.MemoText().contains(QLatin1String("Limits for ADC[2] Setted:  0 .. 100")));

    Script->Clear();
    form.Memo1->clear();
    Script->QueueAnswer("00 00 32 41 00 00 00 01\r\n");
    Script->QueueAnswer("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\r\n");
    form.btnClear->click();
    EXPECT_EQ(form.MemoText(), QStringLiteral("Read device type (0x01):    00 00 32 41 00 00 00 01\n"
                                              "Read Unique ID (0x02 0x99): 00 01 02 03  04 05 06 07  08 09 0A 0B  0C 0D "
                                              "0E 0F\n"));

    // ADC 2 = Ch3, 3 = Ch4, 4 = Ch1, 5 = Ch2.
    Script->QueueAnswer("00 00 00 00 01 00 02 00\r\n");
    Script->QueueAnswer("F5 30 00 32 00 00 00 00\r\n");
    form.btnADC_Codes->click();
    // The first answer holds ADC 0 to 3 and the second ADC 4 to 7, two bytes each, high byte
    // first. The array is in channel order, so it begins with ADC 4: F5 30 is 245 * 256 + 48 =
    // 62768.
    EXPECT_EQ(ProbeTestChannelCodes(), (std::array<uint16_t, 4>{62768, 50, 256, 512}));
    EXPECT_TRUE(form.MemoText().endsWith(QLatin1String(
        "ADC Codes:   Ch1=0xF530 (62768);    Ch2=0x0032 (50);    Ch3=0x0100 (256);    Ch4=0x0200 (512)")));

    Script->Clear();
    form.btnSetFrames->click();
    // The window now lies 100 to each side of the code read: 62768 gives 62868 (F5 94) and 62668
    // (F4 CC).
    EXPECT_EQ(Frames()[4], QStringLiteral(" 2 70 4 F5 94 F4 CC"));
    // Ch2 read 50, so the upper limit is 150 (0x96) and the lower one stops at 0 instead of going
    // negative.
    EXPECT_EQ(Frames()[5], QStringLiteral(" 2 70 5 0 96 0 0"));

    // Bits 2 and 7 set, no reset.
    Script->QueueAnswer("84 00\r\n");
    form.btnGetAlarm->click();
    // The eight flags are printed from bit 0 upwards, so 0x84 reads 0 0 1 0 0 0 0 1.
    EXPECT_TRUE(form.MemoText().endsWith(
        QLatin1String("Cmnds: 0x02 0x07 0x00;  Answ = 84 00    ( 0 0 1 0 0 0 0 1) -  Ch3 ? - NO Rst\n")));

    form.btnCopy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), form.MemoText());
}

TEST_F(ProbeTestWindowTest, SeriesTakesFortyReadingsThenReportsStatistics)
{
    Script->AnswerWhen("Probe:GetAnswer? 8", "00 0A 00 14 00 1E 00 28\r\n");
    TfrmTestProbe form;
    form.btnStartNNN->click();
    form.btnStartNNN->click();  // a series runs already: nothing happens
    ASSERT_TRUE(testsupport::WaitFor([&form] { return form.FN >= TfrmTestProbe::kSeriesLength; })) << "forty readings";
    ASSERT_EQ(form.FN, TfrmTestProbe::kSeriesLength);
    const QStringList lines = form.MemoText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.count(QStringLiteral("Cmnds:   (0x02 0x60 0x00)          (0x02 0x60 0x01)")), 1);
    // A reading asks twice and the script gives the same eight bytes both times, so each row holds
    // them twice.
    EXPECT_EQ(lines.filter(QStringLiteral("00 0A 00 14 00 1E 00 28   00 0A")).size(), 40);
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "39   00 0A 00 14 00 1E 00 28   00 0A 00 14 00 1E 00 28   (000A 0014 001E 0028   000A 0014 001E 0028)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Statistics of 40 measurements")));
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "   Channel 3 ( Ch3 ):  Mean =    30.0; Min = 00030; Max = 00030; Max-Min = 00000; StdDev = 0.000000d")));
    EXPECT_EQ(Script->Lines().count(QStringLiteral("Probe:Sendcommand 2 60 1")), 40);
    EXPECT_FALSE(form.Timer3->isActive());
}

TEST_F(ProbeTestWindowTest, OpenWindowStopsTheRunAndKeepsThePowerChoice)
{
    SetRunControl(2);
    int runWhileOpen = -1;
    // Queued before the window opens because ShowTestProbeForm returns only once it is closed; the
    // lambda runs from the event loop while the window is up.
    QTimer::singleShot(0, [&] {
        TfrmTestProbe* form = TestProbeForm();
        ASSERT_NE(form, nullptr);
        runWhileOpen = GetRunControl();
        form->cbPlus12V->click();
        form->btnExit->click();
    });
    ShowTestProbeForm();
    EXPECT_EQ(runWhileOpen, 0);
    EXPECT_EQ(GetRunControl(), 2);
    EXPECT_EQ(TestProbeForm(), nullptr);
    EXPECT_TRUE(ProbeTestPlus12V());
    // The click on the box is the one thing that sends a command here; opening and leaving the
    // window add none.
    EXPECT_EQ(Script->Lines(), (QStringList{"Probe:Sendcommand 2 93 0 3C 3C 3C 3C"}));

    // The next window shows the kept choice without sending it again.
    TfrmTestProbe again;
    EXPECT_TRUE(again.cbPlus12V->isChecked());
    again.cbPlus12V->click();
    // Switching off changes just the first of the four data bytes, from 3C to 00.
    EXPECT_EQ(Script->Lines().last(), QStringLiteral("Probe:Sendcommand 2 93 0 00 3C 3C 3C"));
}
