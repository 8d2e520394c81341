// Autoscale through the running program on the demo sine: "*Autoscale" finds
// the signal, scales it to fill the screen and triggers on its middle; a
// channel-page autoscale changes only that channel.
#include "StartedProgram.h"

#include <QPointer>
#include <QTimer>

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/Autoscale.h"
#include "acquisition/TriggerCommands.h"
#include "acquisition/TriggerSettings.h"
#include "common/EngNumber.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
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
    ASSERT_TRUE(NextWaveforms(2, testsupport::kGuardMs)) << "the run control is back as before";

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

// The window belongs to the main window and sits 320 px right of and 20 px
// below its top-left corner, also for a remote "*Autoscale" while another
// application has the focus; it starts on cleared screens.
TEST_F(AutoscaleProgram, TheWindowIsTheMainWindowsAndStartsOnClearScreens)
{
    QWidget* main = Morda_fr();
    ASSERT_NE(main, nullptr);
    QPointer<TSignalScreen> screenBefore = ScopeCRT()->Screen(1);
    ASSERT_FALSE(screenBefore.isNull());
    QWidget* parent = nullptr;
    QPoint at;
    bool screenGone = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* w = AutoscaleWindow();
        if (!w || parent) return;
        parent = w->parentWidget();
        at = w->pos();
        // A cleared screen is retired at once and freed by the event loop later.
        screenGone = screenBefore.isNull() || screenBefore->Retired();
    });
    watch.start(1);
    Exec(QStringLiteral(":*Autoscale"));
    watch.stop();
    EXPECT_EQ(parent, main);
    EXPECT_EQ(at, main->pos() + QPoint(320, 20));
    EXPECT_TRUE(screenGone) << "the screens were cleared and built again";
}

// Autoscale advances with the acquisition steps: started by a caller inside
// a step, it does not hang in a window no step can advance; it runs once the
// step is over. (A bus client's call is held until the step is over and
// answers after the run: LanRemoteCallTest.)
TEST_F(AutoscaleProgram, AnAutoscaleAskedForInsideAStepRunsAfterIt)
{
    Exec(QStringLiteral(":Ch1:Scale 0.25"));
    AcqStepBusy = true;
    Exec(QStringLiteral(":*Autoscale"));
    EXPECT_EQ(AutoscaleWindow(), nullptr);
    EXPECT_DOUBLE_EQ(GetChannelScale(0), 0.25);
    AcqStepBusy = false;
    const double amplitude = ParseNumberWithSuffix(Exec(QStringLiteral(":GSS:A:Vert:Ch1:Amplitude?")));
    ASSERT_TRUE(WaitFor([] { return GetChannelScale(0) != 0.25 && !AutoscaleRunning() && !AutoscaleWindow(); }, testsupport::kGuardMs));
    const double divisions = amplitude / GetChannelScale(0);
    EXPECT_GE(divisions, 4.0);
    EXPECT_LE(divisions, 8.0);
}
