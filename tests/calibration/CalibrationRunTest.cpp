// The calibrations as the running program does them on the demo instrument:
// the flash image across restarts, the procedures started by their commands
// and run to their end, a cancelled run, and the schedule.
#include "CalibrationFixture.h"

#include <QDir>
#include <QImage>
#include <QProgressBar>
#include <QFile>
#include <QTextStream>
#include <cmath>

#include "calibration/AutocalADC.h"
#include "calibration/AutocalChannels.h"
#include "calibration/AutocalTB.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationSchedule.h"
#include "calibration/CalibrationServices.h"
#include "calibration/FlashStorage.h"
#include "display/TopTexts.h"
#include "framework/CommandTree.h"
#include "framework/OtherHandlers.h"
#include "framework/TopTextZone.h"
#include "instrument/ModelCatalogue.h"
#include "waveforms/AcquisitionState.h"
#include "shell/MainWindow.h"

namespace {

using CalibrationRunTest = CalibrationFixture;

QString ReadFile(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

TEST_F(CalibrationRunTest, ConstantsSurviveARestartThroughTheFlashImage)
{
    Start();
    EXPECT_EQ(CalibrationReadCount() > 0, true);
    // A fresh image: the file defaults.
    EXPECT_EQ(Number(QStringLiteral(":Flash:Vertical:Ch1:Full:AdcRef?")), 0);  // shown as percent of 32
    EXPECT_EQ(Number(QStringLiteral(":Flash:TB:Interp:HighLvl?")), 50000);
    EXPECT_FALSE(SmFlashChange().GetChange(camAll));

    Exec(QStringLiteral(":Flash:Vertical:Ch2:Middle:AdcGain 3;:Flash:TB:PhasePoint 1.25;:Flash:TB:Interp:LowLvl 11000;"
                        ":Flash:Calibrat:CalVoltage 0.2;:Flash:Vertical:Ch1:TrigLevel:Gain 101.5"));
    EXPECT_TRUE(SmFlashChange().GetChange(camVertical));
    EXPECT_TRUE(SmFlashChange().GetChange(camTB));
    // Stored at the close question, answered Yes.
    platform::HeadlessDialogs()->QueueAnswer(platform::mrYes);
    Morda_fr()->close();
    EXPECT_TRUE(Shown(QStringLiteral("message")).contains(QStringLiteral("Calibrations constants Changed! Store New Value?")));
    Finish();
    const QString image = ReadFile(CalibrImitFileName());
    EXPECT_TRUE(image.contains(QStringLiteral("-Flash:Vertical:Calibre]"))) << image.left(200).toStdString();
    EXPECT_FALSE(QFile::exists(CalibrImitFileName() + QStringLiteral(".new")));

    Start();
    EXPECT_EQ(Number(QStringLiteral(":Flash:Vertical:Ch2:Middle:AdcGain?")), 3);
    EXPECT_NEAR(Number(QStringLiteral(":Flash:TB:PhasePoint?")), 1.25, 1e-9);
    EXPECT_EQ(Number(QStringLiteral(":Flash:TB:Interp:LowLvl?")), 11000);
    EXPECT_NEAR(TreeValue(QStringLiteral("Flash:Calibrat:CalVoltage")), 0.2, 1e-9);
    EXPECT_NEAR(Number(QStringLiteral(":Flash:Vertical:Ch1:TrigLevel:Gain?")), 101.5, 1e-9);
    // Read values leave no change mark behind.
    EXPECT_FALSE(SmFlashChange().GetChange(camAll));
}

TEST_F(CalibrationRunTest, DamagedImageIsRefusedWithTheReadErrorAndDefaults)
{
    Start();
    Exec(QStringLiteral(":Flash:Vertical:Ch1:Full:AdcGain 4;:Flash:TB:PhasePoint 2.5;:Flash:All:CalWrite"));
    Finish();
    // One value of the Vertical module is no integer.
    const QString file = CalibrImitFileName();
    QString text = ReadFile(file);
    text.replace(QStringLiteral("Ch1:Full:AdcGain=4"), QStringLiteral("Ch1:Full:AdcGain=4x"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    platform::HeadlessDialogs()->Clear();
    Start();
    const QStringList shown = Shown(QStringLiteral("message"));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Vertical - Error Reading of Calibration memory!\r\r\n"
                                                   "Please do following steps:")))
        << shown[0].toStdString();
    EXPECT_EQ(Number(QStringLiteral(":Flash:Vertical:Ch1:Full:AdcGain?")), 0);
    // The other modules are whole and read as stored.
    EXPECT_NEAR(Number(QStringLiteral(":Flash:TB:PhasePoint?")), 2.5, 1e-9);
}

TEST_F(CalibrationRunTest, FailedStoreLeavesTheOldImageAndTheMark)
{
    Start();
    Exec(QStringLiteral(":Flash:TB:PhasePoint 1.5;:Flash:All:CalWrite"));
    const QString before = ReadFile(CalibrImitFileName());
    ASSERT_TRUE(before.contains(QStringLiteral("PhasePoint=1.5")));
    // The new image cannot be made beside the old one.
    ASSERT_TRUE(QDir().mkpath(CalibrImitFileName() + QStringLiteral(".new/blocked")));
    platform::HeadlessDialogs()->Clear();
    // The remote client that asked for the store gets the failure as its
    // command's error; no box waits for a user.
    QString respond, error;
    EXPECT_FALSE(TCOMRC::Execute(QStringLiteral(":Flash:TB:PhasePoint 3;:Flash:All:CalWrite"), respond, error));
    EXPECT_EQ(error, QStringLiteral("Unable to write to ") + CalibrImitFileName());
    EXPECT_EQ(ReadFile(CalibrImitFileName()), before);
    EXPECT_TRUE(SmFlashChange().GetChange(camTB));
    EXPECT_TRUE(Shown(QStringLiteral("message")).isEmpty());
    QDir(CalibrImitFileName() + QStringLiteral(".new")).removeRecursively();
}

TEST_F(CalibrationRunTest, TimeBaseCalibrationRunsToItsEndWithProgress)
{
    Start();
    Exec(QStringLiteral(":Flash:TB:Calibr:Autocal"));
    ASSERT_NE(AutocalTBWindow(), nullptr);
    EXPECT_EQ(Number(QStringLiteral(":FLASH:Calibr:AutocalResult?")), -1);
    int progress = 0;
    WaitFor([&] {
        if (TAutocalTBF* w = AutocalTBWindow()) progress = std::max(progress, w->GetProgress());
        return progress >= 40;
    }, testsupport::kGuardMs);
    EXPECT_GE(progress, 40);
    EXPECT_EQ(WaitForAutocalResult(testsupport::kGuardMs), 0);
    EXPECT_EQ(AutocalTBWindow(), nullptr);
    // The demo's uncalibrated phasing (position 0) made it the full procedure:
    // a code inside the widest phasing fragment (the one that puts the edge
    // near 1 ns), the edge position found there.
    const double dac = Number(QStringLiteral(":Flash:TB:DacPhasing?"));
    EXPECT_GE(dac, 24576);
    EXPECT_LT(dac, 53248);
    EXPECT_NEAR(Number(QStringLiteral(":Flash:TB:PhasePoint?")), 1.0, 0.25);
    EXPECT_NEAR(Number(QStringLiteral(":Flash:TB:Interp:LowLvl?")), 10000, 8);
    EXPECT_NEAR(Number(QStringLiteral(":Flash:TB:Interp:HighLvl?")), 50000, 8);
    EXPECT_EQ(ActiveTimeTable().StepsCount, 35);
    EXPECT_TRUE(SmFlashChange().GetChange(camTB));
    // Stored, the phasing makes the next run the short one.
    Exec(QStringLiteral(":Flash:All:CalWrite"));
    EXPECT_TRUE(ReadFile(CalibrImitFileName()).contains(QStringLiteral("FineDTime35=65535")));
    Exec(QStringLiteral(":Flash:TB:Calibr:Autocal"));
    ASSERT_NE(AutocalTBWindow(), nullptr);
    EXPECT_EQ(WaitForAutocalResult(testsupport::kGuardMs), 0);
    EXPECT_EQ(Number(QStringLiteral(":Flash:TB:DacPhasing?")), dac);
}

TEST_F(CalibrationRunTest, ChannelCalibrationCorrectsTheFrontEnd)
{
    TDemoHardwareErrors& e = DemoHardwareErrors();
    e.Gain[0][0] = 0.02;
    e.ZeroVolts[0][0] = 0.003;
    e.OffsetGain[0][0] = 0.01;
    e.BranchGain[0][0][2] = 40;
    e.BranchOffset[0][0][5] = 20;
    e.TrigZeroVolts[0] = 0.01;
    e.TrigGain[0] = 0.02;
    DemoHardwareErrorsChanged();
    Start();
    Exec(QStringLiteral(":Flash:Vertical:Autocal:Start"));
    ASSERT_NE(AutocalChsWindow(), nullptr);
    EXPECT_EQ(WaitForAutocalResult(testsupport::kGuardMs), 0);
    EXPECT_EQ(AutocalChsWindow(), nullptr);
    auto value = [](const QString& path) { return TreeValue(QStringLiteral("Flash:Vertical:") + path); };
    // 2 % too much gain: about 7.5 fine steps more reference.
    EXPECT_NEAR(value(QStringLiteral("Ch1:Full:AdcRef")), 32 + std::log(1.02) / std::log(1.002657619), 1.0);
    EXPECT_EQ(value(QStringLiteral("Ch2:Full:AdcRef")), 32);
    // 3 mV zero error at 20 uV a code, 2 % gain: about 147 codes down.
    EXPECT_NEAR(value(QStringLiteral("Ch1:Full:OffstZero")), 32768 - 0.003 / 2e-5, 30);
    EXPECT_NEAR(value(QStringLiteral("Ch1:Full:OffstGain")), 100 / 1.01, 0.4);
    EXPECT_NEAR(value(QStringLiteral("Ch1:Full:Brnch3:Gain")) - value(QStringLiteral("Ch1:Full:Brnch1:Gain")), -40, 2);
    EXPECT_NEAR(value(QStringLiteral("Ch1:Full:Brnch6:Offset")) - value(QStringLiteral("Ch1:Full:Brnch1:Offset")), -20, 1);
    EXPECT_NEAR(value(QStringLiteral("Ch1:TrigLevel:Zero")), 32768 - 0.01 / (5.0 / 131072), 24);
    EXPECT_NEAR(value(QStringLiteral("Ch1:TrigLevel:Gain")), 100 / 1.02, 0.5);
    // Started remotely: the Vertical module stays marked for storing.
    EXPECT_TRUE(SmFlashChange().GetChange(camVertical));
}

TEST_F(CalibrationRunTest, CancelledCalibrationKeepsThePreviousConstants)
{
    DemoHardwareErrors().Gain[0][0] = 0.05;
    DemoHardwareErrorsChanged();
    Start();
    Exec(QStringLiteral(":Flash:Vertical:Ch1:Full:AdcRef 3;:Flash:All:CalWrite"));  // 3 % = code 42
    const double stored = TreeValue(QStringLiteral("Flash:Vertical:Ch1:Full:AdcRef"));
    ASSERT_EQ(stored, 42);
    Exec(QStringLiteral(":Flash:Vertical:Autocal:Start"));
    ASSERT_NE(AutocalChsWindow(), nullptr);
    // The gain step changes the constant while the run goes on.
    ASSERT_TRUE(WaitFor([&] { return TreeValue(QStringLiteral("Flash:Vertical:Ch1:Full:AdcRef")) != stored; },
                        testsupport::kGuardMs));
    AutocalChsWindow()->CloseWith(2);  // the close box
    EXPECT_EQ(WaitForAutocalResult(testsupport::kGuardMs), 5);
    EXPECT_EQ(TreeValue(QStringLiteral("Flash:Vertical:Ch1:Full:AdcRef")), stored);
    EXPECT_FALSE(SmFlashChange().GetChange(camVertical));
}

// The channel calibration hides the channel zones of the top texts while it
// runs. A run of the program that ends during it leaves no trace on the next
// start in the same process: the new window's channel zones show their texts.
TEST_F(CalibrationRunTest, AStartAfterARunEndedInACalibrationShowsTheChannelZones)
{
    // Whether channel c's zone shows: not blanked, and a picture that is
    // more than its background (a blanked zone paints its background only).
    auto shown = [](int c) {
        TTopTextZone* z = TopTextZone(c);
        if (!z || z->Invisible() || !z->isVisible()) return false;
        const QImage img = z->grab().toImage();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != img.pixel(0, 0)) return true;
        return false;
    };
    // The zones are written by the refresh pass: wait for their first texts.
    auto written = [] { return TopTextZone(0) && !TopTextZone(0)->StrVal(0, 0).isEmpty(); };
    Start();
    const int channels = GetLastChannelIndex() + 1;
    ASSERT_TRUE(WaitFor(written, testsupport::kGuardMs));
    for (int c = 0; c < channels; ++c) ASSERT_TRUE(shown(c)) << c;
    Exec(QStringLiteral(":Flash:Vertical:Autocal:Start"));
    ASSERT_NE(AutocalChsWindow(), nullptr);
    ASSERT_TRUE(WaitFor([&] {
        for (int c = 0; c < channels; ++c)
            if (shown(c)) return false;
        return true;
    }, testsupport::kGuardMs));
    ASSERT_TRUE(CalibrationProcedureOpen());
    Finish();

    Start();
    ASSERT_TRUE(WaitFor(written, testsupport::kGuardMs));
    for (int c = 0; c < channels; ++c) EXPECT_TRUE(shown(c)) << c;
}

TEST_F(CalibrationRunTest, AdcBranchCalibrationFromItsMenuCommand)
{
    for (int k = 0; k < 8; ++k) DemoHardwareErrors().BranchOffset[0][0][k] = k == 3 ? 24 : k == 6 ? -16 : 0;
    DemoHardwareErrorsChanged();
    Start();
    auto* m = dynamic_cast<TMainCommandAppleHandler*>(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Shadow:ADCCal")));
    ASSERT_NE(m, nullptr);
    // SHADOW commands serve controls only.
    EXPECT_EQ(Exec(QStringLiteral(":Shadow:ADCCal ZeroCalibr")), QStringLiteral("ERROR"));
    m->ReportButtonOrMenuEventsFromSwitcher(3);  // ZeroCalibr, channel 1, its band
    ASSERT_NE(AutocalADCWindow(), nullptr);
    int progress = 0;
    ASSERT_TRUE(WaitFor([&] {
        progress = std::max(progress, AutocalADCWindow()->ProgressBar1->value());
        return AutocalADCWindow()->Closing() && !ADCAutocalRunning() && CalibrationQueueEmpty() &&
               !CalibrationProcedureOpen();
    }, testsupport::kGuardMs));
    EXPECT_GT(progress, 50);
    auto offset = [](int k) {
        return TreeValue(QStringLiteral("Flash:Vertical:Ch1:Full:Brnch%1:Offset").arg(k + 1));
    };
    EXPECT_NEAR(offset(3) - offset(0), -24, 1);
    EXPECT_NEAR(offset(6) - offset(0), 16, 1);
    EXPECT_NEAR(offset(1) - offset(0), 0, 1);

    // A run closed before its end leaves the offsets it had cleared as they were.
    const double before = offset(3);
    m->ReportButtonOrMenuEventsFromSwitcher(3);
    ASSERT_TRUE(WaitFor([] { return ADCAutocalRunning(); }, testsupport::kGuardMs));
    EXPECT_EQ(offset(3), 0);
    AutocalADCWindow()->CloseWith(2);
    ASSERT_TRUE(WaitFor([] { return !CalibrationProcedureOpen(); }, testsupport::kGuardMs));
    EXPECT_EQ(offset(3), before);
}

TEST_F(CalibrationRunTest, ScheduleAsksAfterPowerOnAndFollowsItsSettings)
{
    Start();
    EXPECT_TRUE(AutoCalTimerActive());
    // The period setting is enabled only with its rule.
    EXPECT_TRUE(HandlerAt(QStringLiteral("Util:CalPeriod"))->Disabled());
    Exec(QStringLiteral(":Util:CalibrWhen PowerOn,Period"));
    EXPECT_FALSE(HandlerAt(QStringLiteral("Util:CalPeriod"))->Disabled());
    EXPECT_TRUE(HandlerAt(QStringLiteral("Util:TempChange"))->Disabled());
    for (auto& p : ScheduleState().Points) p.Done = false;
    platform::HeadlessDialogs()->QueueAnswer(2);  // None
    ASSERT_TRUE(WaitFor([&] { return !Shown(QStringLiteral("autocal-choice")).isEmpty(); }, testsupport::kGuardMs));
    const QString text = Shown(QStringLiteral("autocal-choice"))[0];
    EXPECT_TRUE(text.contains(QStringLiteral(" min. after Power On.\r\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ready to perform Timebase and Channels Calibration!")));
    EXPECT_EQ(AutocalTBWindow(), nullptr);
    ASSERT_TRUE(WaitFor([] { return AutoCalTimerActive(); }, testsupport::kGuardMs));
    // A default-setup recall with the demo clears the schedule.
    ResetGeneratorsOrCalibrWhen();
    EXPECT_EQ(TreeValue(QStringLiteral("Util:CalibrWhen")), 0);
}

TEST_F(CalibrationRunTest, ScheduleRules)
{
    Start();
    TScheduleState& s = ScheduleState();
    auto fresh = [&s](const char* bits) {
        SetTreeValueOf(QStringLiteral("Util:CalibrWhen"), 0);
        TCheckSwApplHandler* h = dynamic_cast<TCheckSwApplHandler*>(HandlerAt(QStringLiteral("Util:CalibrWhen")));
        h->ChangeValueFromProgram(h->ParseCheckItems(QString::fromLatin1(bits)));
        for (auto& p : s.Points) p.Done = false;
        s.LastMinutes = s.LastTemperature = -1000000;
    };
    fresh("PowerOn");
    EXPECT_EQ(EvaluateScheduleRules(0, 20), 5);  // 0 + 0.1 reaches the first point
    EXPECT_EQ(EvaluateScheduleRules(5, 20), 0);
    EXPECT_EQ(EvaluateScheduleRules(9.9, 20), 5);
    EXPECT_EQ(EvaluateScheduleRules(29.9, 20), 5);
    fresh("PowerOn,Temperat");
    EXPECT_EQ(EvaluateScheduleRules(0, 20), 5);
    EXPECT_EQ(EvaluateScheduleRules(9.9, 20), 5);
    EXPECT_EQ(EvaluateScheduleRules(15, 25), 0);  // the 30-minute point still pending
    EXPECT_EQ(EvaluateScheduleRules(29.9, 25), 5);
    EXPECT_EQ(EvaluateScheduleRules(31, 30.5), 6);
    fresh("Temperat");  // 2 degrees
    EXPECT_EQ(EvaluateScheduleRules(1, 0), 6);  // the first evaluation always fires
    EXPECT_EQ(EvaluateScheduleRules(2, 2.14), 0);
    EXPECT_EQ(EvaluateScheduleRules(3, 2.15), 6);
    fresh("Period");  // 1 h
    EXPECT_EQ(EvaluateScheduleRules(0, 20), 7);
    EXPECT_EQ(EvaluateScheduleRules(59.8, 20), 0);
    EXPECT_EQ(EvaluateScheduleRules(59.95, 20), 7);
    EXPECT_EQ(GetCalibrationReasonText(7), QStringLiteral("1.00 h after last Calibration."));
}

// With automatic adjustment on, the interpolator limits follow the codes the
// instrument delivers once five layers of statistics are full, as long as the
// width stays within 4 % of the calibrated one.
TEST_F(CalibrationRunTest, InterpolatorLimitsFollowTheAcquiredCodes)
{
    Start();
    Exec(QStringLiteral(":INSTR:TimeBase:SampleModeSet RandomET;:Flash:TB:Interp:LowLvl 11000"));
    // The demo's interpolator takes a new lower limit that far from its own.
    const int64_t count = AcquisitionCount();
    ASSERT_TRUE(WaitFor([&] { return AcquisitionCount() >= count + 2; }, testsupport::kGuardMs));
    // A small step it does not follow: its codes still start at 11000.
    Exec(QStringLiteral(":Flash:TB:Interp:LowLvl 11080;:Flash:TB:Interp:AutoAdjust ON"));
    ASSERT_EQ(Number(QStringLiteral(":Flash:TB:Interp:LowLvl?")), 11080);
    ASSERT_TRUE(WaitFor([&] { return Number(QStringLiteral(":Flash:TB:Interp:LowLvl?")) < 11080; }, testsupport::kGuardMs));
    EXPECT_NEAR(Number(QStringLiteral(":Flash:TB:Interp:LowLvl?")), 11000, 8);
    EXPECT_NEAR(Number(QStringLiteral(":Flash:TB:Interp:HighLvl?")), 50000, 8);
}

} // namespace
