// Autoscale through the running program on the demo sine: "*Autoscale" finds
// the signal, scales it to fill the screen and triggers on its middle; a
// channel-page autoscale changes only that channel.
#include "StartedProgram.h"

#include "acquisition/Autoscale.h"
#include "acquisition/TriggerCommands.h"
#include "common/EngNumber.h"
#include "framework/UndoBuffer.h"

using AutoscaleProgram = StartedProgram;

TEST_F(AutoscaleProgram, TheDemoSineFillsFourToEightDivisions)
{
    Exec(QStringLiteral(":Ch1:Scale 0.25;:Ch1:Offset 0.2;:Trig:Analog:Ch1:Level 0.25"));
    const double amplitude = ParseNumberWithSuffix(Exec(QStringLiteral(":GSS:A:Vert:Ch1:Amplitude?")));
    ASSERT_GT(amplitude, 0);
    Exec(QStringLiteral(":*Autoscale"));
    EXPECT_FALSE(AutoscaleRunning());
    EXPECT_EQ(AutoscaleWindow(), nullptr);
    const double divisions = amplitude / GetChannelScale(0);
    EXPECT_GE(divisions, 4.0);
    EXPECT_LE(divisions, 8.0);
    EXPECT_NEAR(GetChannelOffset(0), 0, 0.01) << "the sine's middle";
    EXPECT_EQ(GetTrigSource(), 0);
    EXPECT_NEAR(GetTrigLevel(0), 0, 0.02);
    EXPECT_EQ(GetTrigBasicStyle(), tasEdge);
    EXPECT_TRUE(NextWaveforms(2, 10000)) << "the run control is back as before";

    // The result is one undoable step.
    Exec(QStringLiteral(":*Undo"));
    EXPECT_DOUBLE_EQ(GetChannelScale(0), 0.25);
    EXPECT_DOUBLE_EQ(GetTrigLevel(0), 0.25);
}

TEST_F(AutoscaleProgram, ChannelAutoscaleLeavesTriggerAndTimebaseAlone)
{
    Exec(QStringLiteral(":Ch2:Display ON;:Ch2:Scale 0.25;:Trig:Analog:Ch1:Level 0.05"));
    const QString timebase = Exec(QStringLiteral(":INSTR:TimeBase:ScaleT?"));
    RunAutoscaleModal(asoYonly, 1);
    EXPECT_LT(GetChannelScale(1), 0.25);
    EXPECT_DOUBLE_EQ(GetTrigLevel(0), 0.05);
    EXPECT_EQ(Exec(QStringLiteral(":INSTR:TimeBase:ScaleT?")), timebase);
    EXPECT_DOUBLE_EQ(GetChannelScale(0), 0.1) << "other channels keep their scale";
}
