// The low-jitter timebase through the running program on the demo instrument:
// a four-channel demo unit whose feature value switches the timebase on, its
// reference sine fed to channels 3 and 4 by the demo's reference output. The
// commands, a setup round trip, the characterisation, the free-running
// placement, the LowJitter math operation and the page; and a unit without
// the timebase, which refuses it.
#include "StartedProgram.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <functional>

#include "acquisition/Lissajous.h"
#include "acquisition/LowJitter.h"
#include "acquisition/LowJitterAdaptation.h"
#include "acquisition/LowJitterPage.h"
#include "acquisition/LowJitterReference.h"
#include "calibration/AutocalChannels.h"
#include "calibration/AutocalTB.h"
#include "calibration/CalibrationProcedure.h"
#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "display/TopTexts.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/ControlBinding.h"
#include "framework/EditHandlers.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "framework/TopTextZone.h"
#include "framework/TreeLookup.h"
#include "instrument/CalibrationState.h"
#include "instrument/demo/DemoWordStream.h"
#include "instrument/ModelCatalogue.h"
#include "shell/InstrumentStart.h"
#include "waveforms/SetupFiles.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalStatus.h"

namespace {

// A reference well apart from every multiple of the 500 MHz sampling rate,
// so that the samples of one acquisition go round the whole circle.
const QString kRefFreq = QStringLiteral("4.9871GHz");
constexpr double kRefHz = 4.9871e9;
constexpr double kRefPeak = 0.3;  // the demo's 0.6 V peak to peak

QString BoundPath(const TAppl_Switcher* c) { return c && c->MyHandler() ? c->MyHandler()->Command().toUpper() : QString(); }

struct TWaveStats {
    int Present = 0;
    int Absent = 0;
    double Min = 1e9, Max = -1e9;
    double MaxStep = 0;  // largest jump between neighbouring points
    // Rises through 0 V, counted with a hysteresis of a tenth of the
    // reference's peak: the noise around the level counts no extra rise.
    int RisingCrossings = 0;
};

TWaveStats StatsOf(int channel)
{
    TWaveStats w;
    const TSignalObj& s = SignalObj(channel);
    constexpr double kHysteresis = 0.1 * kRefPeak;
    double prev = kAbsentPoint;
    bool below = false;  // the trace was under -kHysteresis since its last rise
    for (int i = 0; i < s.KolPointsAbs(); ++i) {
        const double v = s.FReVAW[size_t(i)];
        if (IsAbsentPoint(v)) {
            ++w.Absent;
            prev = kAbsentPoint;
            below = false;
            continue;
        }
        if (v <= -kHysteresis) below = true;
        if (below && v >= kHysteresis) {
            ++w.RisingCrossings;
            below = false;
        }
        ++w.Present;
        w.Min = std::min(w.Min, v);
        w.Max = std::max(w.Max, v);
        if (!IsAbsentPoint(prev)) {
            w.MaxStep = std::max(w.MaxStep, std::fabs(v - prev));
        }
        prev = v;
    }
    return w;
}

// Runs fn on the modal dialog of type T once it is shown.
template <class T>
void WhenShown(std::function<void(T*)> fn)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (auto* d = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(d);
        }
    });
    timer->start(10);
}

QStringList FileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The demo unit: four channels, and in its flash image the feature value that
// switches the low-jitter timebase on, read at the instrument start.
struct LowJitterProgram : StartedProgram {
    void BeforeStart() override
    {
        WriteDemoUnitIdentity(QStringLiteral("Demo"), 420808, 2018, 2, 18, QStringLiteral("Nr.00001"));
        TIniFile_Dot image(GetDataFolder(TDataFolder::Others) + QStringLiteral("CalibrImit.ini"));
        image.WriteInteger(GetModelNameStr(ModelFlashCodeToModel(420808), false) +
                               QStringLiteral("-Flash:Calibrat:Calibre"),
                           QStringLiteral("FeaValue"), int(kFeatureLowJitter));
    }
    void TearDown() override
    {
        StartedProgram::TearDown();
        SetFeatureValue(0);
    }
    // Channel 1 a sine of the reference's generator; channels 3 and 4 its reference outputs.
    static void FeedReference(const QString& jitter = QStringLiteral("0"))
    {
        Exec(QStringLiteral(":GSS:Ch3:Generator A;:GSS:Ch3:Output Pusto;:GSS:A:Horiz:Frequency ") + kRefFreq);
        Exec(QStringLiteral(":GSS:A:Horiz:Jitter ") + jitter + QStringLiteral(";:Ch1:Display ON"));
        // Records taken before the switch still carry the old signal.
        ASSERT_TRUE(NextWaveforms(2, testsupport::kGuardMs));
    }
    // A setup whose mode line reads Free: the timebase goes on without a characterisation.
    void SwitchFreeBySetup()
    {
        const QString file = FDir.File(QStringLiteral("free.set"));
        ASSERT_TRUE(SaveSetupFile(file, false));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        ASSERT_TRUE(text.contains(QStringLiteral("LowJitter:Mode OFF"))) << text.toStdString();
        text.replace(QStringLiteral("LowJitter:Mode OFF"), QStringLiteral("LowJitter:Mode FREE"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        ASSERT_TRUE(LoadSetupFile(file, false));
    }
};

struct NoLowJitterProgram : StartedProgram {
    void BeforeStart() override
    {
        WriteDemoUnitIdentity(QStringLiteral("Demo"), 420808, 2018, 2, 18, QStringLiteral("Nr.00001"));
        SetFeatureValue(0);
    }
};

} // namespace

TEST_F(LowJitterProgram, CommandsAnswerLimitBadFrequenciesAndRoundTripThroughASetup)
{
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Mode?")), QStringLiteral("OFF"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Frequency?")), QStringLiteral("5 GHz"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:ShowPhase?")), QStringLiteral("90°"));

    // A typed frequency makes the frequency mode Manual.
    Exec(QStringLiteral(":LowJitter:FreqMode AutoCh4"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:FreqMode?")), QStringLiteral("AUTOCH4"));
    Exec(QStringLiteral(":LowJitter:Frequency ") + kRefFreq);
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:FreqMode?")), QStringLiteral("MANUAL"));
    EXPECT_DOUBLE_EQ(LissajousCalculator().GetFrequency(), kRefHz);

    // Out of range: limited to 2..25 GHz like any edited number, remotely and
    // on the page alike, without a message.
    const int messages = int(Messages().size());
    const struct {
        const char* line;
        double hz;
    } limited[] = {{":LowJitter:Frequency 1.5GHz", 2e9}, {":LowJitter:Frequency 30GHz", 2.5e10}};
    for (const auto& l : limited) {
        Exec(QString::fromLatin1(l.line));
        EXPECT_DOUBLE_EQ(GetLowJitterRefFrequency(), l.hz) << l.line;
        EXPECT_DOUBLE_EQ(LissajousCalculator().GetFrequency(), l.hz) << l.line;
    }
    auto* freq = FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("LowJitter:Frequency"));
    ASSERT_NE(freq, nullptr);
    freq->SetValueFromSwitcher(1e9);
    EXPECT_DOUBLE_EQ(GetLowJitterRefFrequency(), 2e9);
    EXPECT_EQ(int(Messages().size()), messages);

    // The estimated quality: q = (Ch3 amplitude + Ch4 amplitude) x 2 pi x the
    // frequency in GHz; "High" above 4, "Med" above 2, else "Low". Each row's
    // q worked by hand. The row is reached once by an amplitude change and
    // once by a frequency change: both rewrite the readout.
    const struct {
        const char* ch3;
        const char* ch4;
        const char* frequency;
        const char* quality;
    } quality[] = {
        {"0.02", "0.02", "2GHz", "Low"},   // 0.04 x 2 pi x 2 = 0.50
        {"0.1", "0.05", "2GHz", "Low"},    // 0.15 x 2 pi x 2 = 1.88
        {"0.1", "0.1", "2GHz", "Med"},     // 0.2 x 2 pi x 2 = 2.51
        {"0.05", "0.05", "5GHz", "Med"},   // 0.1 x 2 pi x 5 = 3.14
        {"0.2", "0.2", "2GHz", "High"},    // 0.4 x 2 pi x 2 = 5.03
        {"0.02", "0.02", "25GHz", "High"}, // 0.04 x 2 pi x 25 = 6.28
        {"1", "1", "25GHz", "High"},       // 2 x 2 pi x 25 = 314
    };
    for (const auto& row : quality) {
        SCOPED_TRACE(std::string(row.ch3) + " V + " + row.ch4 + " V at " + row.frequency);
        Exec(QStringLiteral(":LowJitter:Ch3:Ampl 0.5;:LowJitter:Ch4:Ampl 0.5;:LowJitter:Frequency ") +
             QLatin1String(row.frequency));
        Exec(QStringLiteral(":LowJitter:Ch3:Ampl ") + QLatin1String(row.ch3) + QStringLiteral(";:LowJitter:Ch4:Ampl ") +
             QLatin1String(row.ch4));
        EXPECT_EQ(Exec(QStringLiteral(":LowJitter:ShowEstimQual?")), QLatin1String(row.quality));
        // The same amplitudes reached through a frequency change.
        Exec(QStringLiteral(":LowJitter:Frequency 3GHz;:LowJitter:Frequency ") + QLatin1String(row.frequency));
        EXPECT_EQ(Exec(QStringLiteral(":LowJitter:ShowEstimQual?")), QLatin1String(row.quality));
    }
    Exec(QStringLiteral(":LowJitter:Frequency ") + kRefFreq);

    Exec(QStringLiteral(":LowJitter:Ch3:Ampl 0.3;:LowJitter:Ch4:Ampl 0.25;:LowJitter:Ch3:Offset 0.01"));
    Exec(QStringLiteral(":LowJitter:Phase -88.5;:LowJitter:Ch4Del ON;:LowJitter:CharzMode Auto;:LowJitter:RefDeskew 0.3"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Ch3:ShowAmpl?")), QStringLiteral("0.6 V"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Ch3:ShowOffset?")), QStringLiteral("0.01 V"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:ShowPhase?")), QStringLiteral("-88.5°"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:ShowEstimAmpl?")), QStringLiteral("1.1 V"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:ShowEstimQual?")), QStringLiteral("High"));
    EXPECT_DOUBLE_EQ(DemoMirrors().LowJitterRefDeskew, 0.3) << "the reference deskew reaches the instrument";

    // The setup holds every setting; a setup line of Free switches the
    // timebase on without a characterisation.
    const QString file = FDir.File(QStringLiteral("lj.set"));
    ASSERT_TRUE(SaveSetupFile(file, false));
    Exec(QStringLiteral(":LowJitter:Frequency 6GHz;:LowJitter:Phase 90;:LowJitter:Ch4Del OFF;:LowJitter:CharzMode Manual"));
    Exec(QStringLiteral(":LowJitter:Ch3:Ampl 0.1;:LowJitter:RefDeskew 0"));
    ASSERT_TRUE(LoadSetupFile(file, false));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Mode?")), QStringLiteral("OFF"));
    SwitchFreeBySetup();

    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Mode?")), QStringLiteral("FREE"));
    EXPECT_DOUBLE_EQ(GetLowJitterRefFrequency(), kRefHz);
    EXPECT_DOUBLE_EQ(GetLowJitterPhaseSetting(), -88.5);
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Ch4Del?")), QStringLiteral("ON"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:CharzMode?")), QStringLiteral("AUTO"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Ch3:Ampl?")), QStringLiteral("0.3 V"));
    EXPECT_DOUBLE_EQ(DemoMirrors().LowJitterRefDeskew, 0.3);
    EXPECT_EQ(LowJitterLedState(), 0) << "no characterisation ran";
    // The calculator follows the replayed reference values.
    EXPECT_NEAR(LissajousCalculator().GetDeltaPhaseGrad(), -88.5, 1e-9);

    // Free run as the instrument sees it: real time, 15,000 points of 2 ns,
    // the internal clock as trigger; the reference channels acquired.
    EXPECT_EQ(GetLowJitterFullMode(), ljmFreeRun);
    const TDemoMirrors& m = DemoMirrors();
    EXPECT_EQ(m.LowJitterMode, 1);
    EXPECT_EQ(m.SamplingMode, 0);
    EXPECT_EQ(m.RecordLength, 15000);
    EXPECT_DOUBLE_EQ(m.TimeByPoint, 2e-9);
    EXPECT_EQ(m.TrigStyle, int(tasIntClock));
    EXPECT_EQ(Exec(QStringLiteral(":Ch3:AcqOnlyEn?")), QStringLiteral("ON"));
    EXPECT_EQ(Exec(QStringLiteral(":INSTR:TimeBase:SampleModeSet?")), QStringLiteral("RANDOMET"));
    // The acquisition zone above the screens names the timebase.
    auto kind = [] { return TopTextZone(ttzAcqTB) ? TopTextZone(ttzAcqTB)->StrVal(0, 1) : QString(); };
    ASSERT_TRUE(WaitFor([&] { return kind() == QStringLiteral("PTB"); }, testsupport::kGuardMs)) << kind().toStdString();
    // No trigger in free run: its toolbar button is disabled, the buttons of
    // pages this unit lacks stay disabled.
    auto* toolbar = FindHandlerAt<TCheckSwApplHandler>(QStringLiteral("SHADOW:Toolbar"));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->IsItemDisabled(SMTrig));
    EXPECT_TRUE(toolbar->IsItemDisabled(SMAWG));
    EXPECT_FALSE(toolbar->IsItemDisabled(SMLJ));

    // Off: the instrument gets the user's settings back.
    Exec(QStringLiteral(":LowJitter:Mode Off"));
    EXPECT_FALSE(toolbar->IsItemDisabled(SMTrig));
    EXPECT_TRUE(toolbar->IsItemDisabled(SMAWG));
    EXPECT_EQ(GetLowJitterFullMode(), ljmOff);
    EXPECT_EQ(DemoMirrors().LowJitterMode, 0);
    EXPECT_NE(DemoMirrors().TrigStyle, int(tasIntClock));
    EXPECT_NE(DemoMirrors().RecordLength, 15000);
    ASSERT_TRUE(WaitFor([&] { return !kind().isEmpty() && kind() != QStringLiteral("PTB"); }, testsupport::kGuardMs)) << kind().toStdString();
}

TEST_F(LowJitterProgram, CharacterisationFindsTheDemoReferenceAndFreeRunRebuildsTheSignal)
{
    FeedReference();
    Exec(QStringLiteral(":LowJitter:Frequency ") + kRefFreq);
    // Choosing Free runs the characterisation before the command returns;
    // meanwhile it counts as a calibration procedure (no trigger-frequency
    // measurement, no schedule check by the refresh pass).
    bool procedureWhileOpen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (AdaptationWindow() && AdaptationWindow()->isVisible() && CalibrationProcedureRunning()) procedureWhileOpen = true;
    });
    watch.start(5);
    Exec(QStringLiteral(":LowJitter:Mode Free"));
    watch.stop();
    EXPECT_TRUE(procedureWhileOpen);
    EXPECT_FALSE(CalibrationProcedureRunning());
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Mode?")), QStringLiteral("FREE")) << Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(GetLowJitterFullMode(), ljmFreeRun);
    EXPECT_EQ(LowJitterLedState(), 2);
    for (int c = 3; c <= 4; ++c) {
        const double a = ParseNumberWithSuffix(Exec(QStringLiteral(":LowJitter:Ch%1:Ampl?").arg(c)));
        EXPECT_NEAR(a, kRefPeak, 0.02 * kRefPeak) << "Ch" << c;
        const double o = ParseNumberWithSuffix(Exec(QStringLiteral(":LowJitter:Ch%1:Offset?").arg(c)));
        EXPECT_NEAR(o, 0, 0.01) << "Ch" << c;
    }
    EXPECT_NEAR(std::fabs(GetLowJitterPhaseSetting()), 90, 2);
    EXPECT_NEAR(ParseNumberWithSuffix(Exec(QStringLiteral(":LowJitter:RefDeskew?"))), 0, 0.05)
        << "the references already stand 90 degrees apart";
    EXPECT_EQ(Exec(QStringLiteral(":Ch3:Band?")), QStringLiteral("FULL"));
    EXPECT_EQ(GetRunControl(), 2) << "the run goes on";

    // Free run places every sample by its reference phase: the record of
    // channel 1 fills up and shows the sine, smooth, about ten periods in 2 ns.
    ASSERT_TRUE(NextWaveforms(3, testsupport::kGuardMs));
    EXPECT_NEAR(GetTBScale() * 10, 2e-9, 1e-12);
    const TWaveStats ch1 = StatsOf(0);
    EXPECT_EQ(ch1.Absent, 0);
    EXPECT_GT(ch1.Present, 100);
    EXPECT_NEAR(ch1.Max - ch1.Min, 2 * kRefPeak, 0.1);
    EXPECT_LT(ch1.MaxStep, 0.25 * (ch1.Max - ch1.Min)) << "a sample placed by a wrong phase jumps";
    EXPECT_NEAR(ch1.RisingCrossings, 10, 1);
    const TWaveStats ch3 = StatsOf(2);
    EXPECT_LT(ch3.MaxStep, 0.25 * (ch3.Max - ch3.Min));
}

// With the frequency mode AutoCh4 the characterisation measures the reference
// on channel 4's trigger (divider) instead of taking the typed 5 GHz.
TEST_F(LowJitterProgram, AutoCh4CharacterisationMeasuresTheReferenceFrequency)
{
    FeedReference();
    Exec(QStringLiteral(":LowJitter:FreqMode AutoCh4"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Frequency?")), QStringLiteral("5 GHz"));
    Exec(QStringLiteral(":LowJitter:Mode Free"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Mode?")), QStringLiteral("FREE")) << Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:FreqMode?")), QStringLiteral("AUTOCH4"));
    EXPECT_NEAR(ParseNumberWithSuffix(Exec(QStringLiteral(":LowJitter:Frequency?"))), kRefHz, 1e-4 * kRefHz);
}

TEST_F(LowJitterProgram, TriggeredModeTakesTheTriggerJitterOut)
{
    // 20 ps of trigger jitter on a 200 ps period smears every equivalent-time trace.
    FeedReference(QStringLiteral("20ps"));
    Exec(QStringLiteral(":Trig:Mode Trig;:Trig:Analog:Source Ch1;:Trig:Analog:Ch1:Level 0"));
    Exec(QStringLiteral(":INSTR:TimeBase:SampleModeSet RandomET;:INSTR:TimeBase:ScaleT 200ps"));
    Exec(QStringLiteral(":LowJitter:Frequency ") + kRefFreq);
    ASSERT_TRUE(NextWaveforms(3, testsupport::kGuardMs));
    const TWaveStats before = StatsOf(0);
    ASSERT_GT(before.Present, 100);
    EXPECT_GT(before.MaxStep, 0.3 * (before.Max - before.Min)) << "the jitter shows without the timebase";
    // The acquisition zone names the timebase: the sampling mode's until the
    // low-jitter timebase takes over, which leaves the sampling mode as it is.
    auto kind = [] { return TopTextZone(ttzAcqTB) ? TopTextZone(ttzAcqTB)->StrVal(0, 1) : QString(); };
    EXPECT_EQ(kind(), QStringLiteral("ET"));

    Exec(QStringLiteral(":LowJitter:Mode Triggered"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Mode?")), QStringLiteral("TRIGGERED")) << Messages().join(QLatin1Char('\n')).toStdString();
    // One more acquisition measures the phase zero; then the triggered placement runs.
    ASSERT_TRUE(WaitFor([] { return GetLowJitterFullMode() == ljmTriggered; }, testsupport::kGuardMs));
    EXPECT_EQ(DemoMirrors().LowJitterMode, 2);
    EXPECT_EQ(GetRunControl(), 2);
    EXPECT_NEAR(GetTBScale(), 2e-10, 1e-13) << "the user's timebase is back";
    Exec(QStringLiteral(":*ClrDispl"));
    ASSERT_TRUE(NextWaveforms(3, testsupport::kGuardMs));
    EXPECT_EQ(kind(), QStringLiteral("PTB"));
    const TWaveStats after = StatsOf(0);
    ASSERT_GT(after.Present, 100);
    EXPECT_NEAR(after.Max - after.Min, 2 * kRefPeak, 0.1);
    EXPECT_LT(after.MaxStep, 0.25 * (after.Max - after.Min)) << "each sample sits at its reference time";
}

TEST_F(LowJitterProgram, CalibrationGuardSwitchesTheTimebaseOffAndBack)
{
    SwitchFreeBySetup();
    ASSERT_EQ(GetLowJitterFullMode(), ljmFreeRun);
    TLowJitterSwither& guard = LowJitterSwither();
    guard.TemporarySwitchOff_LowJitter();
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Mode?")), QStringLiteral("OFF"));
    EXPECT_EQ(DemoMirrors().LowJitterMode, 0);
    // Nested: refused with its message, the first saved state kept.
    guard.TemporarySwitchOff_LowJitter();
    ASSERT_FALSE(Messages().isEmpty());
    EXPECT_EQ(Messages().last(), QStringLiteral("TLowJitterSwither.TemporarySwitchOff_LowJitter\r\r\nFOrder <> 0"));
    guard.Restore_LowJitterAfterSwitchOff();
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Mode?")), QStringLiteral("FREE"));
    EXPECT_EQ(GetLowJitterFullMode(), ljmFreeRun);
    EXPECT_EQ(Exec(QStringLiteral(":INSTR:TimeBase:SampleModeSet?")), QStringLiteral("RANDOMET"));
    guard.Restore_LowJitterAfterSwitchOff();
    EXPECT_EQ(Messages().last(), QStringLiteral("TLowJitterSwither.Restore_LowJitterAfterSwitchOff\r\r\nFOrder <> 1"));
}

// The time-base and channel calibrations run on the ordinary timebase and
// give the low-jitter one back however they end.
TEST_F(LowJitterProgram, AutocalibrationsSwitchTheTimebaseOffForTheirRun)
{
    SwitchFreeBySetup();
    ASSERT_EQ(GetLowJitterFullMode(), ljmFreeRun);
    const int messages = int(Messages().size());
    struct TRun {
        const char* Command;
        std::function<TCalibrationWindow*()> Window;
    };
    const TRun runs[] = {
        {":Flash:TB:Calibr:Autocal", [] { return static_cast<TCalibrationWindow*>(AutocalTBWindow()); }},
        {":Flash:Vertical:Autocal:Start", [] { return static_cast<TCalibrationWindow*>(AutocalChsWindow()); }},
    };
    for (const TRun& run : runs) {
        Exec(QString::fromLatin1(run.Command));
        ASSERT_NE(run.Window(), nullptr) << run.Command;
        EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Mode?")), QStringLiteral("OFF")) << run.Command;
        EXPECT_EQ(DemoMirrors().LowJitterMode, 0) << run.Command;
        run.Window()->CloseWith(2);  // the close box
        ASSERT_TRUE(WaitFor([&] { return run.Window() == nullptr; }, testsupport::kGuardMs)) << run.Command;
        EXPECT_EQ(Exec(QStringLiteral(":FLASH:Calibr:AutocalResult?")), QStringLiteral("5")) << run.Command;
        EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Mode?")), QStringLiteral("FREE")) << run.Command;
        EXPECT_EQ(GetLowJitterFullMode(), ljmFreeRun) << run.Command;
        EXPECT_EQ(LowJitterSwither().Order(), 0) << run.Command;
    }
    EXPECT_EQ(int(Messages().size()), messages) << Messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(LowJitterProgram, LowJitterMathOperationGivesAWaveform)
{
    FeedReference();
    Exec(QStringLiteral(":F1:Category Debug;:F1:DebugFncOp LowJitter;:F1:LJ:Freq ") + kRefFreq);
    Exec(QStringLiteral(":F1:On ON"));
    EXPECT_EQ(Exec(QStringLiteral(":F1:Source1?;:F1:Source2?;:F1:Source3?")), QStringLiteral("Ch1;Ch3;Ch4"));
    ASSERT_TRUE(WaitFor([] { return MainStatusTable().GetSigStatus(snF1) >= ssCalculated; }, testsupport::kGuardMs))
        << "F1 never got a waveform";
    // The references were measured once: their peak-to-peak amplitudes and the phase.
    EXPECT_NEAR(ParseNumberWithSuffix(Exec(QStringLiteral(":F1:LJ:RefAmpl?"))), 2 * kRefPeak, 0.05);
    EXPECT_NEAR(ParseNumberWithSuffix(Exec(QStringLiteral(":F1:LJ:Phase?"))), 90, 5);
    ASSERT_TRUE(NextWaveforms(2, testsupport::kGuardMs));
    const TWaveStats f1 = StatsOf(4);
    EXPECT_GT(f1.Present, 0);
    EXPECT_LE(f1.Max, kRefPeak + 0.05);
    EXPECT_GE(f1.Min, -kRefPeak - 0.05);
}

TEST_F(LowJitterProgram, PageShowsTheControlsAndItsLamp)
{
    Exec(QStringLiteral(":Gui:SideMenu:Left:Menu LJ"));
    auto* p = dynamic_cast<TLowJitter_SmA*>(SideMenuPageForms[somLeft]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(BoundPath(p->rgLJ_Mode), QStringLiteral("LOWJITTER:MODE"));
    EXPECT_EQ(BoundPath(p->rgFreqMode), QStringLiteral("LOWJITTER:FREQMODE"));
    EXPECT_EQ(BoundPath(p->edFrequency), QStringLiteral("LOWJITTER:FREQUENCY"));
    EXPECT_EQ(BoundPath(p->lbAmplCh4), QStringLiteral("LOWJITTER:CH4:SHOWAMPL"));
    EXPECT_EQ(BoundPath(p->cmdAdaptation), QStringLiteral("LOWJITTER:STARTADAPTAT"));
    EXPECT_EQ(BoundPath(p->rgCharacterizatMode), QStringLiteral("LOWJITTER:CHARZMODE"));
    EXPECT_FALSE(p->cmdAdaptation->isEnabled()) << "nothing to characterise while Off";
    EXPECT_EQ(p->rgFreqMode->Items().size(), 3);
    // The page's own control changes the command.
    Exec(QStringLiteral(":LowJitter:CharzMode Auto"));
    EXPECT_EQ(p->rgCharacterizatMode->ItemIndex(), 1);
    SetLowJitterLedState(3);
    EXPECT_EQ(p->pnlEstimatedLED->Color(), QColor(255, 0, 0));
    SetLowJitterLedState(0);
    EXPECT_FALSE(p->grab().isNull());
}

TEST_F(LowJitterProgram, FrequencyListFromThePageSetsTheReference)
{
    Exec(QStringLiteral(":Gui:SideMenu:Left:Menu LJ"));
    auto* p = dynamic_cast<TLowJitter_SmA*>(SideMenuPageForms[somLeft]);
    ASSERT_NE(p, nullptr);
    const QString file = LowJitterFreqListFileName();
    QFile::remove(file);
    Exec(QStringLiteral(":LowJitter:FreqMode AutoCh4"));
    // Without a file the typical list is written and shown in ascending order,
    // the current 5 GHz chosen.
    WhenShown<Tfrm_LJ_FreqListDlg>([](Tfrm_LJ_FreqListDlg* d) {
        EXPECT_EQ(d->cbFreqList->count(), 29);
        EXPECT_EQ(d->cbFreqList->itemText(0), QStringLiteral("2.1231 GHz"));
        EXPECT_EQ(d->cbFreqList->itemText(28), QStringLiteral("17 GHz"));
        EXPECT_EQ(d->cbFreqList->currentText(), QStringLiteral("5 GHz"));
        d->cbFreqList->setEditText(QStringLiteral("21 GHz"));
        EXPECT_FALSE(d->pbOK->isEnabled()) << "above 20 GHz";
        EXPECT_FALSE(d->pbAdd->isEnabled());
        d->cbFreqList->setEditText(QStringLiteral("6 GHz"));
        EXPECT_FALSE(d->pbAdd->isEnabled()) << "already listed";
        d->cbFreqList->setEditText(QStringLiteral("7.77G"));
        ASSERT_TRUE(d->pbAdd->isEnabled());
        d->pbAdd->click();
        EXPECT_EQ(d->cbFreqList->count(), 30);
        d->pbOK->click();
    });
    p->pbFreqList->Click();
    EXPECT_DOUBLE_EQ(GetLowJitterRefFrequency(), 7.77e9);
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:FreqMode?")), QStringLiteral("MANUAL"));
    const QStringList lines = FileLines(file);
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines[0], QStringLiteral("2.1231 GHz"));
    EXPECT_TRUE(lines.contains(QStringLiteral("7.77 GHz")));

    // Cancel changes nothing; the new entry is found again.
    WhenShown<Tfrm_LJ_FreqListDlg>([](Tfrm_LJ_FreqListDlg* d) {
        EXPECT_EQ(d->cbFreqList->currentText(), QStringLiteral("7.77 GHz"));
        d->pbDeleteAll->click();
        EXPECT_EQ(d->cbFreqList->count(), 0);
        d->ApplePassiveBtn2->click();
    });
    p->pbFreqList->Click();
    EXPECT_DOUBLE_EQ(GetLowJitterRefFrequency(), 7.77e9);
    EXPECT_EQ(FileLines(file).size(), 30);
}

TEST_F(NoLowJitterProgram, WithoutTheTimebaseItsModesAndPageAreRefused)
{
    Exec(QStringLiteral(":LowJitter:Mode Free"));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Mode?")), QStringLiteral("OFF"));
    Exec(QStringLiteral(":LowJitter:StartAdaptat"));
    EXPECT_EQ(LowJitterLedState(), 0) << "no characterisation";
    EXPECT_EQ(GetLowJitterFullMode(), ljmOff);
    Exec(QStringLiteral(":Gui:SideMenu:Left:Menu LJ"));
    EXPECT_EQ(dynamic_cast<TLowJitter_SmA*>(SideMenuPageForms[somLeft]), nullptr);
    EXPECT_EQ(Exec(QStringLiteral(":Gui:SideMenu:Left:Menu?")), QStringLiteral("CH"));
    // The settings still answer, as a setup of another unit needs them.
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Frequency?")), QStringLiteral("5 GHz"));
}


// Free run holds the record and trigger settings back from the instrument. A
// program that ends in it (a test that ends or gives up there) must leave
// nothing held: the next start in the same process sends its settings and
// places samples by the trigger, as the first start did.
TEST_F(LowJitterProgram, ProgramEndedInFreeRunLeavesTheNextStartAsTheFirst)
{
    const TDemoMirrors fresh = DemoMirrors();
    SwitchFreeBySetup();
    ASSERT_EQ(GetLowJitterFullMode(), ljmFreeRun);
    ASSERT_NE(DemoMirrors().RecordLength, fresh.RecordLength) << "free run sends a record of its own";

    FinishProgram();
    SetApplicationTerminated(false);
    SetInitializationDone(false);
    EXPECT_EQ(GetLowJitterFullMode(), ljmOff);
    int exitCode = -1;
    ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
    ASSERT_TRUE(NextWaveforms(2, testsupport::kGuardMs));
    EXPECT_EQ(Exec(QStringLiteral(":LowJitter:Mode?")), QStringLiteral("OFF"));
    EXPECT_EQ(GetLowJitterFullMode(), ljmOff);
    const TDemoMirrors again = DemoMirrors();
    EXPECT_EQ(again.RecordLength, fresh.RecordLength);
    EXPECT_EQ(again.Pretrigger, fresh.Pretrigger);
    EXPECT_EQ(again.TrigStyle, fresh.TrigStyle);
    EXPECT_DOUBLE_EQ(again.HoldoffTime, fresh.HoldoffTime);
    EXPECT_EQ(again.LowJitterMode, 0);
}
