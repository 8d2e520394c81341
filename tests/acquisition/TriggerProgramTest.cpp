// The trigger through the running program with the demo instrument: the
// "Trig:" commands, a setup round trip, the trigger level against the signal
// in both styles, the labels on the traces and their drag, the holdoff
// rules, the trigger frequency, and records that a trigger change starts anew.
#include "StartedProgram.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <cmath>

#include "acquisition/AcqTopTexts.h"
#include "acquisition/Holdoff.h"
#include "acquisition/PatternLength.h"
#include "acquisition/TriggerCommands.h"
#include "acquisition/TriggerSettings.h"
#include "common/EngNumber.h"
#include "display/ScreenContainer.h"
#include "display/TraceLayer.h"
#include "framework/Editors.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
#include "framework/WindowServices.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/demo/GssSimulator.h"
#include "shell/InstrumentStart.h"
#include "waveforms/SetupFiles.h"

using TriggerProgram = StartedProgram;

TEST_F(TriggerProgram, CommandsAnswerClampAndRoundTripThroughASetupFile)
{
    Exec(QStringLiteral(":Trig:Mode Trig;:Trig:Analog:Source Ch2;:Trig:Analog:Ch2:Level 0.125;:Trig:Analog:Ch2:Slope Neg"));
    Exec(QStringLiteral(":Trig:Analog:Ch2:Sensitivity Var;:Trig:Analog:Ch2:Hyst 40;:Trig:HoldoffTime 1e-5"));
    Exec(QStringLiteral(":Trig:PattLen 255;:Trig:PattDelay 12;:Trig:Analog:IntClkPeriod 5e-6"));
    EXPECT_EQ(Exec(QStringLiteral(":Trig:Mode?")), QStringLiteral("TRIG"));
    EXPECT_EQ(Exec(QStringLiteral(":Trig:Analog:Source?")), QStringLiteral("CH2"));
    EXPECT_EQ(Exec(QStringLiteral(":Trig:Analog:Ch2:Level?")), QStringLiteral("125 mV"));
    EXPECT_EQ(GetTrigHardwareSource(), 1);
    // A level beyond the range is clipped, never taken raw.
    Exec(QStringLiteral(":Trig:Analog:Ch3:Level 7"));
    EXPECT_DOUBLE_EQ(GetTrigLevel(2), 1.0);

    const QString file = FDir.File(QStringLiteral("trig.set"));
    ASSERT_TRUE(SaveSetupFile(file, false));
    Exec(QStringLiteral(":Trig:Mode Free;:Trig:Analog:Source Ch1;:Trig:Analog:Ch2:Level 0;:Trig:Analog:Ch2:Slope Pos"));
    Exec(QStringLiteral(":Trig:Analog:Ch2:Sensitivity High;:Trig:HoldoffTime 2e-6;:Trig:PattLen 127;:Trig:PattDelay 0"));
    ASSERT_TRUE(LoadSetupFile(file, false));
    EXPECT_EQ(Exec(QStringLiteral(":Trig:Mode?")), QStringLiteral("TRIG"));
    EXPECT_EQ(GetTrigSource(), 1);
    EXPECT_DOUBLE_EQ(GetTrigLevel(1), 0.125);
    EXPECT_EQ(GetTrigSlope(1), 1);
    EXPECT_EQ(GetTrigSensitivity(1), 2);
    EXPECT_DOUBLE_EQ(GetTrigHysteresis(1), 40);
    EXPECT_DOUBLE_EQ(GetHoldoffTimeSec(), 1e-5);
    EXPECT_EQ(GetTrigPatternLength(), 255);
    EXPECT_EQ(GetTrigPatternDelay(), 12);
    EXPECT_DOUBLE_EQ(GetIntClkPeriod(), 5e-6);
}

TEST_F(TriggerProgram, LevelAboveTheSignalStopsNormalStyleAndAutoStyleStillAcquires)
{
    // The demo's Ch1 sine spans 0.6 V peak to peak around 0 V. In real time
    // one trigger makes a waveform, so the auto style's time-out shows at once.
    Exec(QStringLiteral(":INSTR:TimeBase:SampleModeSet RealTime"));
    const int64_t before = AcquisitionCount();
    Exec(QStringLiteral(":Trig:Analog:Source Ch1;:Trig:Mode Trig;:Trig:Analog:Ch1:Level 0.9"));
    // The waveform under way when the level moved may still come in. The
    // trigger zone then tells of a whole second of received data without a
    // trigger: time enough for many waveforms had the trigger still fired.
    ASSERT_TRUE(WaitFor([&] {
        return TopTextCell(kZoneTrig, 1, 0) == QLatin1String("Not trig") || AcquisitionCount() > before + 1;
    }, testsupport::kGuardMs)) << "neither \"Not trig\" nor a new acquisition";
    EXPECT_LE(AcquisitionCount(), before + 1) << "no new acquisitions while the level is above the signal";
    EXPECT_EQ(TopTextCell(kZoneTrig, 1, 0), QStringLiteral("Not trig"));

    Exec(QStringLiteral(":Trig:Mode Free"));
    ASSERT_TRUE(NextWaveforms(3, testsupport::kGuardMs)) << "the auto style still shows a trace";
    EXPECT_EQ(TopTextCell(kZoneTrig, 1, 0), QStringLiteral("Freerun"));

    Exec(QStringLiteral(":Trig:Mode Trig;:Trig:Analog:Ch1:Level 0"));
    ASSERT_TRUE(NextWaveforms(3, testsupport::kGuardMs)) << "a level within the signal triggers again";
    EXPECT_EQ(TopTextCell(kZoneTrig, 1, 0), QStringLiteral("Trig'd"));
}

TEST_F(TriggerProgram, LiveTheSourceCarriesTheLabelARepaintEveryChannelAndDraggingMovesTheLevel)
{
    Exec(QStringLiteral(":Ch2:Display ON;:Trig:Analog:Source Ch2;:Trig:Analog:Ch2:Level 0.1"));
    ASSERT_TRUE(NextWaveforms(2, testsupport::kGuardMs));
    TScopeCRT* crt = ScopeCRT();
    ASSERT_NE(crt, nullptr);
    TTotalSignalLayer* ch1 = crt->GetLayerOfSignal(0);
    TTotalSignalLayer* ch2 = crt->GetLayerOfSignal(1);
    ASSERT_TRUE(ch1 && ch2);
    EXPECT_EQ(ch1->GetTrigY(), -1) << "Ch1 is not the trigger source";
    ASSERT_GE(ch2->GetTrigY(), 0);

    // Dragging the label two divisions up (8 divisions over the trace rows).
    const int rowsPerDiv = int(std::lround(ch2->YLast() / 8.0));
    const double scale = GetChannelScale(1);
    Exec(QStringLiteral(":*RunControl Stop"));
    const double levelBefore = GetTrigLevel(1);
    ch2->MoveTriggerLabel(ch2->GetTrigY() - 2 * rowsPerDiv);
    EXPECT_NEAR(GetTrigLevel(1), levelBefore + 2 * scale, scale * 0.1);
    EXPECT_NE(Exec(QStringLiteral(":Trig:Analog:Ch2:Level?")), QStringLiteral("100 mV"));

    // Stopped, a record repainted whole after a scale change carries the label
    // of its own channel's trigger level, trigger source or not.
    Exec(QStringLiteral(":Trig:Analog:Ch1:Level 0.05;:Ch1:Scale 0.2"));
    // A scale change makes the layer anew.
    ASSERT_TRUE(WaitFor([&] {
        const TTotalSignalLayer* l = crt->GetLayerOfSignal(0);
        return l && l->GetTrigY() >= 0;
    }, testsupport::kGuardMs)) << "Ch1 was repainted without its label";
}

TEST_F(TriggerProgram, HoldoffRulesAndModes)
{
    Exec(QStringLiteral(":INSTR:TimeBase:SampleModeSet RealTime"));
    Exec(QStringLiteral(":Trig:HoffRandMax 1e-5;:Trig:HoffRandMin 5e-5"));
    EXPECT_DOUBLE_EQ(GetHoffRandMin(), 5e-5);
    EXPECT_DOUBLE_EQ(GetHoffRandMax(), 5e-5) << "the maximum follows a minimum set above it";
    Exec(QStringLiteral(":Trig:HoldoffTime 20"));
    EXPECT_DOUBLE_EQ(GetHoldoffTimeSec(), 15) << "clipped to its range";

    // A reset of the pattern lock in Time mode does nothing.
    Exec(QStringLiteral(":Trig:ResetPattLock"));
    EXPECT_EQ(GetHoldoffAndPatternMode(), hpmTime);

    // The remote mirror of the holdoff mode drives the one mode that counts.
    Exec(QStringLiteral(":INSTR:Trig:HoldoffMd Random"));
    EXPECT_EQ(GetHoldoffAndPatternMode(), hpmRandom);
    Exec(QStringLiteral(":INSTR:Trig:HoldoffMd Events"));
    ASSERT_EQ(GetHoldoffAndPatternMode(), hpmEvents) << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(IsHoldoffByEvents());
    // Events to Pattern: the events take the pattern length; the lock mirror reads Manual.
    Exec(QStringLiteral(":Trig:PattLen 511;:INSTR:Trig:PatternLockMode Manual"));
    EXPECT_EQ(GetHoldoffAndPatternMode(), hpmPattern);
    EXPECT_EQ(GetHoldoffEvents(), 511);
    EXPECT_EQ(GetInstrHoldoffMode(), 2);
    Exec(QStringLiteral(":INSTR:Trig:PatternLockMode Off"));
    EXPECT_EQ(GetHoldoffAndPatternMode(), hpmEvents) << "back to the last mode that was no pattern mode";
    ASSERT_TRUE(NextWaveforms(2, testsupport::kGuardMs)) << "acquisitions go on with holdoff by events";
}

TEST_F(TriggerProgram, IntClockStyleShowsItsRateAndFrequencyQueriesAnswer)
{
    Exec(QStringLiteral(":Trig:Analog:Style IntClock;:Trig:Analog:IntClkPeriod 2e-6"));
    EXPECT_EQ(GetEffectiveTrigMode(), 1) << "IntClock is always triggered";
    ASSERT_TRUE(WaitFor([] { return std::abs(ShownTriggerFrequency() - 5e5) < 1; }, testsupport::kGuardMs));
    EXPECT_EQ(Exec(QStringLiteral(":Trig:Freq:Last?")), QStringLiteral("500 kHz"));
    EXPECT_EQ(TopTextCell(kZoneTrig, 0, 1), QStringLiteral("Int. Clk"));

    Exec(QStringLiteral(":Trig:Analog:Style Edge"));
    const QString answer = Exec(QStringLiteral(":Trig:GetFreq 3"));
    EXPECT_TRUE(answer.startsWith(QStringLiteral("F=")) && answer.endsWith(QStringLiteral("Hz"))) << answer.toStdString();
    // The demo meter reads the trigger channel's generator.
    const double f = ParseNumberWithSuffix(Exec(QStringLiteral(":GSS:A:Horiz:Frequency?")).replace(QStringLiteral("Hz"), QString()));
    EXPECT_NEAR(ParseNumberWithSuffix(answer.mid(2).chopped(2)), f, f * 1e-3);
}

// The permanent strip's level, slope, scale and position controls come with no
// binding: the trigger source and the timebase point them at their settings.
TEST_F(TriggerProgram, PermanentStripFollowsTheTriggerSourceAndTheTimebase)
{
    auto* level = dynamic_cast<TApplEditor*>(FindMainFormControl(QStringLiteral("edTrigLevel")));
    auto* slope = dynamic_cast<TAppl_Switcher*>(FindMainFormControl(QStringLiteral("rbgTrigSlope")));
    auto* scale = dynamic_cast<TApplEditor*>(FindMainFormControl(QStringLiteral("edTbScale")));
    auto* position = dynamic_cast<TApplEditor*>(FindMainFormControl(QStringLiteral("edTbPosition")));
    ASSERT_TRUE(level && slope && scale && position);

    Exec(QStringLiteral(":Trig:Analog:Source Ch1"));
    EXPECT_EQ(level->MyHandler(), FindHandlerAt(QStringLiteral("Trig:Analog:Ch1:Level")));
    EXPECT_EQ(scale->MyHandler(), FindHandlerAt(QStringLiteral("Instr:TimeBase:ScaleT")));

    Exec(QStringLiteral(":Trig:Analog:Source Ch2;:Trig:Analog:Ch2:Level 0.2;:Trig:Analog:Ch2:Slope Neg"));
    EXPECT_EQ(level->MyHandler(), FindHandlerAt(QStringLiteral("Trig:Analog:Ch2:Level")));
    EXPECT_EQ(slope->MyHandler(), FindHandlerAt(QStringLiteral("Trig:Analog:Ch2:Slope")));
    EXPECT_EQ(level->ValueStr(), QStringLiteral("200 mV"));

    // The position/delay selector is the window's own (no remote command).
    auto* posDel = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("NOGPIB:TbTrPosDel"));
    ASSERT_NE(posDel, nullptr);
    posDel->ChangeValueFromProgram(1);
    EXPECT_EQ(position->MyHandler(), FindHandlerAt(QStringLiteral("TB:Delay")));
    EXPECT_EQ(position->KingSizeLabel(), QStringLiteral("Timebase Delay"));
    posDel->ChangeValueFromProgram(0);
    EXPECT_EQ(position->MyHandler(), FindHandlerAt(QStringLiteral("TB:TrigPos")));
    EXPECT_EQ(position->KingSizeLabel(), QStringLiteral("Timebase Trigger Position"));
}

// The pattern search's window belongs to the main window and sits 229 px
// right of and 49 px below its top-left corner; cancelled, it changes nothing.
TEST_F(TriggerProgram, PatternSearchWindowSitsRelativeToTheMainWindow)
{
    QWidget* main = Morda_fr();
    ASSERT_NE(main, nullptr);
    main->move(130, 70);
    QWidget* parent = nullptr;
    QPoint at;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TfrmFindPatternTrig* f = PatternSearchWindow();
        if (!f || !f->isVisible()) return;
        parent = f->parentWidget();
        at = f->pos();
        f->Finish(2);
    });
    watch.start(1);
    RunAutoPatternSearch(1e9);
    watch.stop();
    EXPECT_EQ(parent, main);
    EXPECT_EQ(at, main->pos() + QPoint(229, 49));
    EXPECT_FALSE(PatternSearchWindowOpen());
}

// While the automatic pattern search runs, the analyses that would read its
// trial waveforms are off and the acquisition samples plainly; when its window
// closes every one of them is as the user left it.
TEST_F(TriggerProgram, PatternSearchSwitchesTheAnalysesOffForItsRunAndBringsThemBack)
{
    const QStringList queries{QStringLiteral(":Eye:Measure?"), QStringLiteral(":Hist:Axis?"),
                              QStringLiteral(":Acq:Mode?")};
    Exec(QStringLiteral(":Eye:Measure NRZ;:Hist:Axis Vert;:Acq:Mode Average"));
    const std::string before = "NRZ,VERT,AVERAGE";
    auto answers = [&] {
        QStringList out;
        for (const QString& q : queries) out << Exec(q).toUpper();
        return out.join(QLatin1Char(',')).toStdString();
    };
    ASSERT_EQ(answers(), before);
    std::string during;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TfrmFindPatternTrig* f = PatternSearchWindow();
        if (!f || !f->isVisible() || !during.empty()) return;
        during = answers();
        f->Finish(2);
    });
    watch.start(1);
    // Choosing automatic pattern lock runs the search.
    Exec(QStringLiteral(":INSTR:Trig:PatternLockMode AutoDetect"));
    watch.stop();
    EXPECT_EQ(during, "OFF,OFF,SAMPLE");
    EXPECT_EQ(answers(), before);
}

// A search that finds a length other than the user's leaves the automatic
// lock chosen: giving back the settings of its trials is no length typed by
// hand, which alone ends the automatic choice.
TEST_F(TriggerProgram, AFoundPatternLengthKeepsTheAutomaticLock)
{
    Exec(QStringLiteral(":Trig:PattLen 511;:INSTR:Trig:HoldoffMd Events"));
    int found = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TfrmFindPatternTrig* f = PatternSearchWindow();
        // The first candidate of the list, 127, under test.
        if (!f || !f->isVisible() || f->Stage() != 1 || found) return;
        found = f->GetLength();
        f->Finish(1);
    });
    watch.start(1);
    Exec(QStringLiteral(":INSTR:Trig:PatternLockMode AutoDetect"));
    watch.stop();
    ASSERT_EQ(found, 127);
    EXPECT_EQ(Exec(QStringLiteral(":Trig:PattLen?")), QStringLiteral("127"));
    EXPECT_EQ(Exec(QStringLiteral(":INSTR:Trig:PatternLockMode?")), QStringLiteral("AUTODETECT"));
    EXPECT_EQ(Exec(QStringLiteral(":INSTR:Trig:HoldoffMd?")), QStringLiteral("EVENTS"));
}

// The shown and measured trigger frequency is the meter's reading times the
// counter's correction 1 + TuneFCount x 1e-6: exactly the reading with no
// tuning, 20 ppm above it with 20 ppm (nine digits show 1 ppm).
TEST_F(TriggerProgram, TriggerFrequencyIsTheMeterReadingCorrectedByTheCounterTuning)
{
    Exec(QStringLiteral(":Trig:Analog:Source Ch1;:Trig:Analog:Style Edge;:*RunControl Stop"));
    const double meter = gss::Gss().GetTriggerFreqMeterHz(gss::trNone);
    ASSERT_GT(meter, 1e3);
    // "<number> <prefix>Hz", the prefix of the engineering format.
    const auto measured = [] {
        const QString answer = Exec(QStringLiteral(":Trig:Freq:Meas?"));
        EXPECT_TRUE(answer.endsWith(QStringLiteral("Hz"))) << answer.toStdString();
        const QString number = answer.section(QLatin1Char(' '), 0, 0);
        const QString unit = answer.section(QLatin1Char(' '), 1);
        const double scale = unit.startsWith(QLatin1Char('G')) ? 1e9 : unit.startsWith(QLatin1Char('M')) ? 1e6
                           : unit.startsWith(QLatin1Char('k')) ? 1e3 : 1.0;
        return number.toDouble() * scale;
    };
    const struct {
        const char* tuning;
        double factor;
    } rows[] = {{"0", 1.0}, {"20", 1.00002}, {"-7.5", 1 - 7.5e-6}};
    for (const auto& r : rows) {
        Exec(QStringLiteral(":Flash:TB:TuneFCount ") + QLatin1String(r.tuning));
        EXPECT_NEAR(measured() / (meter * r.factor), 1.0, 1e-8) << r.tuning << " ppm";
    }
    // The trigger zone shows the same corrected value after the next check.
    Exec(QStringLiteral(":*RunControl Run"));
    ASSERT_TRUE(WaitFor([&] { return std::abs(ShownTriggerFrequency() / (meter * (1 - 7.5e-6)) - 1) < 1e-9; }, testsupport::kGuardMs))
        << ShownTriggerFrequency();
    Exec(QStringLiteral(":Flash:TB:TuneFCount 0"));
}

// The demo's Ch2 is generator B's pulse: 20 MHz, so a 50 ns period, 20 ns wide
// with 8 ns edges, 0.6 V high around 0 V. A change of the trigger slope moves
// the record by the pulse width; points taken on the former slope left in the
// record put extra crossings in it and the measured period falls below 1 ns.
// Stopped and then one Single, or running on, the period read is the signal's.
TEST_F(TriggerProgram, ASlopeChangeLeavesNoPointsOfTheFormerSlopeInTheRecord)
{
    constexpr double kPeriod = 50e-9;
    const auto period = [](const char* item) {
        return ParseNumberWithSuffix(Exec(QStringLiteral(":Meas:Res? 1") + QLatin1String(item)).remove(QLatin1Char('s')));
    };
    const QString negative = QStringLiteral(":Trig:Analog:Ch2:Slope Neg");
    const QString positive = QStringLiteral(":Trig:Analog:Ch2:Slope Pos");
    Exec(QStringLiteral(":Ch2:Display ON;:INSTR:TimeBase:SampleModeSet RandomET;:Trig:Mode Trig;"
                        ":Trig:Analog:Source Ch2;:Trig:Analog:Ch2:Level 0.15;:Meas:Display Statistic;"
                        ":Meas:Ch2:XParam Period;") + negative);
    ASSERT_TRUE(NextWaveforms(3, testsupport::kGuardMs));
    // Stopped after a run on the negative slope; one Single on the positive one.
    Exec(QStringLiteral(":*RunControl Stop"));
    Exec(positive);
    const int64_t handedOver = AcqHandOverCount();
    Exec(QStringLiteral(":*RunControl Single"));
    ASSERT_TRUE(WaitFor([&] { return GetRunControl() == 0 && AcqHandOverCount() > handedOver; }, testsupport::kGuardMs));
    EXPECT_NEAR(period(""), kPeriod, 0.01 * kPeriod) << "after a Single";

    // Running: the change comes between two waveforms of the run; the
    // statistics that follow hold no period of a mixed record.
    Exec(QStringLiteral(":*RunControl Run;") + negative + QStringLiteral(";:*ClrDispl"));
    ASSERT_TRUE(NextWaveforms(3, testsupport::kGuardMs));
    EXPECT_NEAR(period(":Min"), kPeriod, 0.01 * kPeriod) << "before the change";
    Exec(positive);
    ASSERT_TRUE(NextWaveforms(6, testsupport::kGuardMs));
    EXPECT_NEAR(period(":Min"), kPeriod, 0.01 * kPeriod) << "running";
    EXPECT_NEAR(period(":Max"), kPeriod, 0.01 * kPeriod) << "running";
}

// A model with two inputs: its trigger sources are "Ch1,Ch2,Non,Ext", and
// "Ext" (item 3) keeps its settings in the handlers of source 3, "Ch4". The
// external input has no channel in front of it: its level is the volts at
// the input whatever Ch4's attenuation and unit, which a setup of a
// four-input model may have left at anything.
struct TwoInputTriggerProgram : StartedProgram {
    void BeforeStart() override
    {
        WriteDemoUnitIdentity(QStringLiteral("Demo"), ModelToModelFlashCode(tou_ModelB03), 2018, 2, 18,
                              QStringLiteral("Nr.00001"));
    }
};

TEST_F(TwoInputTriggerProgram, TheExternalLevelIsTheVoltsAtTheInputWhateverCh4Has)
{
    ASSERT_EQ(CurrentModel(), tou_ModelB03);
    Exec(QStringLiteral(":Trig:Analog:Source Ext"));
    ASSERT_EQ(Exec(QStringLiteral(":Trig:Analog:Source?")), QStringLiteral("EXT"));
    ASSERT_EQ(GetTrigSourceName(), QStringLiteral("Extern"));
    const struct {
        const char* name;
        const char* commands;  // after Ch4 was put back to no attenuation
        const char* level;     // the answer, at the input
        double volts;          // what the instrument is told
    } rows[] = {
        {"typed while Ch4 is at 10:1", ":Ch4:Atten:Unit Ratio;:Ch4:Atten:Ratio 10;:Trig:Analog:Ch4:Level 0.5", "500 mV", 0.5},
        {"Ch4 set to 10:1 afterwards",
         ":Trig:Analog:Ch4:Level 0.3;:Ch4:Atten:Unit Ratio;:Ch4:Atten:Ratio 10", "300 mV", 0.3},
        {"Ch4 in a unit other than volts", ":Ch4:Atten:Unit Ratio;:Ch4:Atten:Dimens Ampere;:Trig:Analog:Ch4:Level -0.2",
         "-200 mV", -0.2},
    };
    const QString file = FDir.File(QStringLiteral("ext.set"));
    // The number of the setup line of the external input's level.
    const auto SetupLevel = [](const QString& path) -> double {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return std::nan("");
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("Trig:Analog:Ch4:Level "))
                return ParseNumberWithSuffix(QString::fromLatin1(line.mid(22)).trimmed());
        return std::nan("");
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Exec(QStringLiteral(":Ch4:Atten:Unit Off;:Ch4:Atten:Ratio 1;:Ch4:Atten:Dimens Volt;:Trig:Analog:Ch4:Level 0"));
        Exec(QLatin1String(r.commands));
        EXPECT_EQ(Exec(QStringLiteral(":Trig:Analog:Ch4:Level?")).toStdString(), r.level);
        // The setup holds the level the instrument is sent.
        Exec(QStringLiteral(":Save:Setup:FileName ") + file + QStringLiteral(";:Save:Setup:Save"));
        EXPECT_NEAR(SetupLevel(file), r.volts, 1e-12);
    }
}
