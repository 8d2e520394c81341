// The simulator's settings in the command tree.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>

#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "framework/UndoBuffer.h"
#include "waveforms/BitRateValues.h"
#include "instrument/GssGeneratorSelection.h"
#include "instrument/demo/GssCommands.h"
#include "instrument/demo/GssSimulator.h"
#include "platform/Errors.h"

namespace {

struct DemoGssCommands : ::testing::Test {
    void SetUp() override
    {
        ForceChangeActions = false;
        CreateRootTreeSpider();
        InitializeUndoBuffer();
        InstallUndoHooks();
        // The demo instrument is chosen before the settings exist: Off is not offered.
        for (int c = 0; c < 4; ++c) SetGssGeneratorSelection(c, uint64_t(1) << kGssGeneratorOff, c);
        // The program starts with the list file's rates; a new user's file holds the defaults.
        TBitRateValues::Clear();
        for (int i = 0; i < TBitRateValues::kDefaultCount; ++i)
            TBitRateValues::AddNewBitRateValue(TBitRateValues::DefaultRate(i));
        RegisterGssCommands();
    }
    void TearDown() override
    {
        UnregisterGssCommands();
        TBitRateValues::Clear();
        DestroyRootTreeSpider();
        FinalizeUndoBuffer();
        OnUndoStartFrame = nullptr;
        OnUndoAddEntry = nullptr;
        OnUndoAge = nullptr;
    }
    static QString Remote(const QString& s) { return ExecuteRemoteCommandString(s); }
    static TGssHandlerTable& T() { return GssHandlers(); }
};

} // namespace

TEST_F(DemoGssCommands, SetupLinesFollowTheCreationOrder)
{
    QStringList expected;
    for (int c = 1; c <= 4; ++c)
        for (const char* n : {"Generator", "Output", "Polarity", "CableMode", "CablePhase", "CableLength"})
            expected << QStringLiteral("GSS:Ch%1:%2").arg(c).arg(QLatin1String(n));
    for (char g = 'A'; g <= 'E'; ++g) {
        const QString G = QStringLiteral("GSS:") + QLatin1Char(g) + QLatin1Char(':');
        for (const char* n : {"Frequency", "Period", "ParamMode", "PulseWidth", "RelPulseWd", "PulseRiseT",
                              "RelPulseRiseT", "PulseFallT", "RelPulseFallT", "Jitter", "Distorsion", "DeltaPhase",
                              "StdFreq"})
            expected << G + QStringLiteral("Horiz:") + QLatin1String(n);
        for (int c = 1; c <= 4; ++c) {
            for (const char* n : {"Amplitude", "Offset", "Noise"})
                expected << G + QStringLiteral("Vert:Ch%1:%2").arg(c).arg(QLatin1String(n));
            if (c == 3) expected << G + QStringLiteral("Vert:Ch3:LJ_Phase");
            if (c == 4) expected << G + QStringLiteral("Vert:Ch4:LJ_dPhase");
        }
        for (const char* n : {"TDROvershot", "TDRSkol", "TDRCircuit", "TDTCircuit", "PosOvershot", "NegOvershot", "Droop",
                              "PrbsMode", "TestPatt", "IsiLevel", "Pam4Level1", "Pam4Level2"})
            expected << G + QStringLiteral("Vert:") + QLatin1String(n);
        for (const char* n : {"PeriodJitter", "InterSymbIJ", "DutyCycleDist", "SubRateJit", "SubRateDiv"})
            expected << G + QLatin1String(n);
    }
    QStringList lines;
    RootTreeSpider->FillSetupStringList(lines, 0);
    QStringList paths;
    for (const QString& l : lines) paths << l.section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(paths, expected);
    EXPECT_TRUE(lines.contains(QStringLiteral("GSS:Ch4:Output CLOCK")));
}

TEST_F(DemoGssCommands, DefaultsPerGeneratorAndSoundDivider)
{
    struct Row { int g; double f, width, jitter, pos, neg, droop, noise; int prbs; };
    const Row rows[] = {{0, 33333333.33, 2e-8, 5e-12, 0, 0, 0, 0.002, 0}, {1, 2e7, 2e-8, 1.2e-11, 0, 0, 0, 0.002, 0},
                        {2, 2.5e7, 2e-8, 1e-9, 10, 10, 0, 0.015, 0},     {3, 3e7, 8e-9, 5e-10, 30, -10, 8, 0.01, 1},
                        {4, 1e9, 2e-8, 8e-12, 0, 0, 0, 0.003, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.g);
        const TGssGeneratorHandlers& h = T().Gen[r.g];
        EXPECT_NEAR(h.Frequency->GetValueForProgram(), r.f, 1e-3);
        EXPECT_NEAR(h.Period->GetValueForProgram() * r.f, 1.0, 1e-6);
        EXPECT_NEAR(h.PulseWidth->GetValueForProgram(), r.width, 1e-15);
        EXPECT_NEAR(h.Jitter->GetValueForProgram(), r.jitter, 1e-17);
        EXPECT_NEAR(h.PosOvershot->GetValueForProgram(), r.pos, 1e-9);
        EXPECT_NEAR(h.NegOvershot->GetValueForProgram(), r.neg, 1e-9);
        EXPECT_NEAR(h.Droop->GetValueForProgram(), r.droop, 1e-9);
        EXPECT_NEAR(h.Noise[1]->GetValueForProgram(), r.noise, 1e-9);
        EXPECT_EQ(h.PrbsMode->GetValueForProgram(), r.prbs);
        EXPECT_EQ(h.SubRateDiv->GetValueForProgram(), 2) << "starts at its own minimum";
        EXPECT_EQ(h.StdFreq->Disabled(), r.g < 2);
    }
    EXPECT_EQ(T().Ch[2].Output->GetValueForProgram(), gss::goPRBS);
    EXPECT_EQ(T().Ch[3].Generator->GetValueForProgram(), 3);
    EXPECT_NEAR(T().SegmInterval->GetValueForProgram(), 0.002, 1e-12);
}

TEST_F(DemoGssCommands, RemotePeriodSetsFrequencyAndRescalesRelativeTimes)
{
    const TGssGeneratorHandlers& a = T().Gen[0];
    const double relWidth = a.RelPulseWd->GetValueForProgram();
    Remote(QStringLiteral("GSS:A:Horiz:Period 1e-9"));
    EXPECT_NEAR(a.Frequency->GetValueForProgram(), 1e9, 1);
    EXPECT_EQ(a.StdFreq->GetValueForProgram(), 0);
    EXPECT_NEAR(a.PulseWidth->GetValueForProgram(), 1e-9 * relWidth / 100, 1e-12);

    // An absolute time moves its relative twin.
    Remote(QStringLiteral("GSS:A:Horiz:PulseRiseT 1e-10"));
    EXPECT_NEAR(a.RelPulseRiseT->GetValueForProgram(), 10, 0.1);

    // The simulator follows without being told more.
    Remote(QStringLiteral("GSS:A:Vert:Ch1:Amplitude 0.2"));
    gss::Gss().ReadAllGssHandlers_CalcAllSignalsAndDelays();
    EXPECT_NEAR(gss::Gss().Frequency(0), 1e9, 1);
    EXPECT_NEAR(gss::Gss().Amplitude(0), 0.2, 1e-9);
}

// In Relative mode the pulse times stay at their percentages whatever moves
// the period; an undo and a setup replay bring back what they hold; Absolute
// mode keeps the times. Generator C starts at 25 MHz; 16 % of a period T is
// 0.16 T, and the frequency set with a period of T is 1 / T.
TEST_F(DemoGssCommands, RelativeTimesFollowEveryChangeOfThePeriod)
{
    UndoBuffer->SetEnabled(true);
    TGssGeneratorHandlers& c = T().Gen[2];
    Remote(QStringLiteral("GSS:C:Horiz:RelPulseRiseT 16;:GSS:C:Horiz:RelPulseFallT 16;:GSS:C:Horiz:RelPulseWd 50"));
    const QStringList rates = TBitRateValues::GetCommaMnems().split(QLatin1Char(','));
    int gbe = -1;  // 1.25 Gb/s
    for (int i = 0; i < TBitRateValues::Count(); ++i)
        if (TBitRateValues::GetFreqBitRates(i) == 1250000000) gbe = i;
    ASSERT_GE(gbe, 0);
    const struct {
        const char* how;
        std::function<void()> change;
        double frequency;
    } rows[] = {
        {"remote frequency", [] { Remote(QStringLiteral("GSS:C:Horiz:Frequency 1e8")); }, 1e8},
        {"remote period", [] { Remote(QStringLiteral("GSS:C:Horiz:Period 2e-8")); }, 5e7},
        {"standard bit rate", [&] { Remote(QStringLiteral("GSS:C:Horiz:StdFreq ") + rates.value(gbe)); }, 1.25e9},
        {"undo", [] { ReplayUndoFrame(*UndoBuffer->StartUndo()); }, 5e7},
        {"redo", [] { ReplayUndoFrame(*UndoBuffer->StartRedo()); }, 1.25e9},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.how);
        r.change();
        const double period = 1 / r.frequency;
        EXPECT_NEAR(c.Frequency->GetValueForProgram(), r.frequency, 1e-3);
        EXPECT_NEAR(c.Period->GetValueForProgram(), period, 1e-15);
        EXPECT_NEAR(c.RelPulseRiseT->GetValueForProgram(), 16, 1e-9);
        EXPECT_NEAR(c.PulseRiseT->GetValueForProgram(), 0.16 * period, 1e-3 * period);
        EXPECT_NEAR(c.PulseFallT->GetValueForProgram(), 0.16 * period, 1e-3 * period);
        EXPECT_NEAR(c.PulseWidth->GetValueForProgram(), 0.5 * period, 1e-3 * period);
    }

    // A setup written at 1.25 GHz and replayed after the period moved again
    // sets every value it holds.
    QStringList setup;
    RootTreeSpider->FillSetupStringList(setup, 0);
    Remote(QStringLiteral("GSS:C:Horiz:Frequency 1e6;:GSS:C:Horiz:RelPulseRiseT 30"));
    ASSERT_NEAR(c.PulseRiseT->GetValueForProgram(), 0.3e-6, 1e-12);
    RootTreeSpider->ExecuteSetupsStringList(setup);
    EXPECT_NEAR(c.Frequency->GetValueForProgram(), 1.25e9, 1e-3);
    EXPECT_NEAR(c.RelPulseRiseT->GetValueForProgram(), 16, 1e-9);
    EXPECT_NEAR(c.PulseRiseT->GetValueForProgram(), 0.16 * 8e-10, 1e-3 * 8e-10);

    // A period typed by a person stays as typed, whatever the frequency
    // rounds to.
    Remote(QStringLiteral("GSS:C:Horiz:Period 99"));
    EXPECT_EQ(c.Period->GetValueForProgram(), 99);

    // Absolute mode keeps the time; back in Relative mode the percentage is
    // that of the time: 8 ns of the 50 ns period at 20 MHz is 16 %.
    Remote(QStringLiteral("GSS:C:Horiz:ParamMode Absolute;:GSS:C:Horiz:PulseRiseT 8e-9;:GSS:C:Horiz:Frequency 2e7"));
    EXPECT_NEAR(c.PulseRiseT->GetValueForProgram(), 8e-9, 1e-15);
    Remote(QStringLiteral("GSS:C:Horiz:ParamMode Relative"));
    EXPECT_NEAR(c.RelPulseRiseT->GetValueForProgram(), 16, 1e-9);
    EXPECT_NEAR(c.PulseRiseT->GetValueForProgram(), 8e-9, 1e-15);
}

TEST_F(DemoGssCommands, PustoPairsChannelsThreeAndFour)
{
    Remote(QStringLiteral("GSS:Ch3:Output Sinewave"));
    Remote(QStringLiteral("GSS:Ch4:Output Pusto"));
    EXPECT_EQ(T().Ch[2].Output->GetValueForProgram(), gss::goPusto);
    EXPECT_EQ(T().Ch[2].Generator->GetValueForProgram(), T().Ch[3].Generator->GetValueForProgram());
    Remote(QStringLiteral("GSS:Ch3:Output Clock"));
    EXPECT_EQ(T().Ch[3].Output->GetValueForProgram(), gss::goClock);
}

TEST_F(DemoGssCommands, TablePatternsOnlyWithPam4)
{
    TRadioSwApplHandler* patt = T().Gen[3].TestPatt;
    T().Channel->ChangeValueFromProgram(3);
    T().Ch[3].Output->ChangeValueFromProgram(gss::goPRBS);
    T().Gen[3].PrbsMode->ChangeValueFromProgram(gss::pmPAM4);
    EXPECT_FALSE(patt->IsItemDisabled(gss::tpSEC32767));
    EXPECT_FALSE(T().Gen[3].Pam4Level1->Disabled());
    patt->ChangeValueFromProgram(gss::tpJPo3B);
    T().Gen[3].PrbsMode->ChangeValueFromProgram(gss::pmNRZ);
    EXPECT_TRUE(patt->IsItemDisabled(gss::tpSEC32767));
    EXPECT_TRUE(patt->IsItemDisabled(gss::tpJPo3B));
    EXPECT_EQ(patt->GetValueForProgram(), 2) << "falls back to PRBS7";
    EXPECT_TRUE(T().Gen[3].IsiLevel->Disabled());
}

TEST_F(DemoGssCommands, GeneratorLetterOfAHandler)
{
    EXPECT_EQ(GetGssGeneratorOfHandler(T().Gen[2].Droop), 2);
    EXPECT_EQ(GetGssGeneratorOfHandler(T().Gen[4].SubRateDiv), 4);
    EXPECT_THROW(GetGssGeneratorOfHandler(T().Ch[0].Output), EAssertionFailed);
    SetGssTdrCircuitFromProgram(1, gss::tdrShort);
    EXPECT_EQ(T().Gen[1].TDRCircuit->GetValueForProgram(), gss::tdrShort);
}

TEST_F(DemoGssCommands, InterfaceChoiceReachesTheGeneratorSelections)
{
    // Chosen before registration: the registered settings take it over.
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(T().Ch[c].Generator->GetValueForProgram(), c);
        EXPECT_EQ(T().Ch[c].Generator->DisableBtns(), uint64_t(1) << kGssGeneratorOff);
    }
    // Chosen afterwards (a real instrument): Off, and every item selectable.
    for (int c = 0; c < 4; ++c) SetGssGeneratorSelection(c, 0, kGssGeneratorOff);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(T().Ch[c].Generator->GetValueForProgram(), kGssGeneratorOff);
        EXPECT_EQ(T().Ch[c].Generator->DisableBtns(), 0u);
        EXPECT_EQ(GetGssChannelGenerator(c), kGssGeneratorOff);
    }
    SetGssGeneratorValue(2, 1);
    EXPECT_EQ(T().Ch[2].Generator->GetValueForProgram(), 1);
}

// Settings without an after-change action of their own (the cable delays)
// reach the simulator at the next trigger, also when the trigger before had
// read every setting already: the simulator keeps what it read only while no
// setting changed.
TEST_F(DemoGssCommands, CableSettingsChangedBetweenTriggersTakeEffectAtTheNext)
{
    gss::TGSS& g = gss::Gss();
    g.ReadAllGssHandlers_CalcAllSignalsAndDelays();
    g.ReadAllGssHandlers_CalcAllSignalsAndDelays();
    ASSERT_EQ(g.TriggerChannelOrNone(), 0);
    // Every cable starts at 0; the phase is the channel's cable delay less
    // the trigger channel's, in periods of the channel's generator: B at
    // 20 MHz (50 ns) on Ch2, C at 25 MHz (40 ns) on Ch3.
    struct Step {
        const char* command;
        int channel;
        double phase;
    };
    const Step steps[] = {
        {"GSS:Ch2:CableLength 4e-9", 1, 4e-9 / 5e-8},
        {"GSS:Ch1:CableLength 5e-9", 1, (4e-9 - 5e-9) / 5e-8},
        {"GSS:Ch1:CableLength 0", 2, 0},
        {"GSS:Ch3:CableMode Phase", 2, 0},
        {"GSS:Ch3:CablePhase 90", 2, 0.25},
        {"GSS:Ch3:CablePhase -90", 2, -0.25},
        {"GSS:Ch3:CableMode Delay", 2, 0},
        {"GSS:Ch3:CableLength 2e-9", 2, 2e-9 / 4e-8},
    };
    for (const Step& s : steps) {
        Remote(QString::fromLatin1(s.command));
        g.ReadAllGssHandlers_CalcAllSignalsAndDelays();
        EXPECT_NEAR(g.Phases().PhCable_Per[s.channel], s.phase, 1e-12) << s.command;
        // A trigger without a change in between keeps the value.
        g.ReadAllGssHandlers_CalcAllSignalsAndDelays();
        EXPECT_NEAR(g.Phases().PhCable_Per[s.channel], s.phase, 1e-12) << s.command;
    }
}

// The generator selection has no after-change action that tells the
// simulator: a channel's new generator or output reaches it at the next
// trigger through the settings' mark, also after triggers that kept the map.
TEST_F(DemoGssCommands, ChannelMapChangedBetweenTriggersTakesEffectAtTheNext)
{
    gss::TGSS& g = gss::Gss();
    g.ReadAllGssHandlers_CalcAllSignalsAndDelays();
    g.ReadAllGssHandlers_CalcAllSignalsAndDelays();
    struct Step {
        const char* command;
        int channel, generator, output;
    };
    const Step steps[] = {
        {"GSS:Ch2:Generator E", 1, 4, gss::goPulse},
        {"GSS:Ch2:Output Clock", 1, 4, gss::goClock},
        {"GSS:Ch4:Generator A", 3, 0, gss::goClock},
        {"GSS:Ch2:Generator B", 1, 1, gss::goClock},
    };
    for (const Step& s : steps) {
        Remote(QString::fromLatin1(s.command));
        for (int trigger = 0; trigger < 2; ++trigger) {
            g.ReadAllGssHandlers_CalcAllSignalsAndDelays();
            EXPECT_EQ(g.Generator(s.channel), s.generator) << s.command;
            EXPECT_EQ(g.Output(s.channel), s.output) << s.command;
        }
    }
}
