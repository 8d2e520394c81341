// The top commands through the remote command path of the started demo
// program, and the order in which an undo step replays its settings.
#include <gtest/gtest.h>

#include <QFile>

#include "ProgramFixture.h"
#include "framework/SelectorHandlers.h"
#include "shell/TopCommands.h"
#include "waveforms/WaveformDatabase.h"

namespace {

class TopCommandsTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        Start();
    }
    static QString Run(const QString& command) { return QString::fromStdString(Remote(command)); }
};

TEST_F(TopCommandsTest, RunControlAnswersAndMirrorsTheButtons)
{
    const struct {
        const char* command;
        const char* answer;
        int runControl;
        std::uint64_t lit;
    } steps[] = {
        {"*RunControl Run", "RUN", 2, kRunStopRun},
        {"*RunControl Single", "SINGLE", 1, kRunStopSingle},
        {"*RunControl Stop", "STOP", 0, kRunStopNone},
        {"*RunControl run", "RUN", 2, kRunStopRun},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.command);
        EXPECT_EQ(Run(QString::fromLatin1(s.command)), QString());
        EXPECT_EQ(Run(QStringLiteral("*RunControl?")), QString::fromLatin1(s.answer));
        EXPECT_EQ(GetRunControl(), s.runControl);
        EXPECT_EQ(RunStopHandler()->GetValueForProgram(), s.lit);
    }
    // The acquisition loop ends a Single run by itself: the query follows it,
    // and a new Single is a change again.
    Run(QStringLiteral("*RunControl Single"));
    ASSERT_TRUE(SpinUntil([] { return GetRunControl() == 0; }));
    EXPECT_EQ(Run(QStringLiteral("*RunControl?")), QStringLiteral("STOP"));
    EXPECT_EQ(RunStopHandler()->GetValueForProgram(), std::uint64_t(kRunStopNone));
    Run(QStringLiteral("*RunControl Single"));
    EXPECT_EQ(GetRunControl(), 1);
    EXPECT_EQ(RunStopHandler()->GetValueForProgram(), std::uint64_t(kRunStopSingle));
    // The buttons are for controls only, and the run control is no setup value.
    EXPECT_NE(Run(QStringLiteral("SHADOW:RunStop?")), QStringLiteral("0"));
    EXPECT_TRUE(RunControlHandler()->UndoDisabled());
}

// A run that ends by itself leaves the buttons as a Stop would: none lit.
// A Single run still hands its waveform to an open waveform database, which
// the stop then writes; a run-until count stops a Run after its last waveform.
TEST_F(TopCommandsTest, RunsThatEndByThemselvesLightNoButton)
{
    testsupport::TTempDir dir;
    const QString base = dir.File(QStringLiteral("single"));
    Run(QStringLiteral(":*RunControl Stop;:INSTR:TimeBase:SampleModeSet RealTime;:Save:Disk:FileType Db;"
                       ":Save:Disk:Source Ch1;:Save:Disk:NameMode Manual;:Save:Disk:RunUntil 0;:Save:Disk:FileName ") +
        base + QStringLiteral(";:Save:Disk:ExecSave"));
    const TDataBaseObj& db = GetDataBaseObj();
    ASSERT_TRUE(SpinUntil([&] { return db.Collecting(); }));
    Run(QStringLiteral("*RunControl Single"));
    ASSERT_TRUE(SpinUntil([] { return GetRunControl() == 0; }));
    EXPECT_EQ(RunStopHandler()->GetValueForProgram(), std::uint64_t(kRunStopNone));
    EXPECT_EQ(db.GetSignalsCount(), 1);
    EXPECT_FALSE(db.Collecting());
    EXPECT_TRUE(QFile::exists(base + QStringLiteral(".wdb")));

    Run(QStringLiteral(":Acq:RunUntil NAcq;:Acq:NAcq 3;:*RunControl Run"));
    EXPECT_EQ(RunStopHandler()->GetValueForProgram(), std::uint64_t(kRunStopRun));
    ASSERT_TRUE(SpinUntil([] { return GetRunControl() == 0; }));
    EXPECT_EQ(RunStopHandler()->GetValueForProgram(), std::uint64_t(kRunStopNone));
    EXPECT_EQ(Run(QStringLiteral("*RunControl?")), QStringLiteral("STOP"));
}

TEST_F(TopCommandsTest, RunStopButtonsDriveTheRunControl)
{
    TCheckSwApplHandler* b = RunStopHandler();
    b->SetValueOfCheckBoxVarFromSwither(0, true, wchswLeftBtn);  // Run pressed
    EXPECT_EQ(GetRunControl(), 2);
    b->SetValueOfCheckBoxVarFromSwither(0, false, wchswLeftBtn);  // lit Run pressed again
    EXPECT_EQ(GetRunControl(), 2);
    EXPECT_EQ(b->GetValueForProgram(), std::uint64_t(kRunStopRun));
    b->SetValueOfCheckBoxVarFromSwither(1, true, wchswLeftBtn);  // Stop
    EXPECT_EQ(GetRunControl(), 0);
    EXPECT_EQ(b->GetValueForProgram(), std::uint64_t(kRunStopNone));
    b->SetValueOfCheckBoxVarFromSwither(2, true, wchswLeftBtn);  // Single
    EXPECT_EQ(GetRunControl(), 1);
    EXPECT_EQ(b->GetValueForProgram(), std::uint64_t(kRunStopSingle));
}

// The trigger position and the delay are one setting seen two ways: setting
// one by a remote command sets the other and the way the position is held.
// Undone, both come back as they were. At 10 ns/div a delay of d puts the
// trigger at 50 % - d / 100 ns x 100 %: 10 ns is 40 %, 30 ns is 20 %.
TEST_F(TopCommandsTest, UndoGivesBackTheTriggerPositionWithTheDelay)
{
    const auto position = [] { return Run(QStringLiteral(":TB:TrigPos?;:TB:Delay?")); };
    ASSERT_EQ(Run(QStringLiteral(":INSTR:TimeBase:ScaleT?")), QStringLiteral("10 ns/div"));
    Run(QStringLiteral(":TB:Delay 10n"));
    ASSERT_EQ(position(), QStringLiteral("40 %;10 ns"));
    Run(QStringLiteral(":TB:TrigPos 20"));
    ASSERT_EQ(position(), QStringLiteral("20 %;30 ns"));
    Run(QStringLiteral("*Undo"));
    EXPECT_EQ(position(), QStringLiteral("40 %;10 ns"));
    // And the other way round: held as a position, set as a delay.
    Run(QStringLiteral(":TB:TrigPos 20"));
    Run(QStringLiteral(":TB:Delay 10n"));
    ASSERT_EQ(position(), QStringLiteral("40 %;10 ns"));
    Run(QStringLiteral("*Undo"));
    EXPECT_EQ(position(), QStringLiteral("20 %;30 ns"));
}

TEST_F(TopCommandsTest, UndoAndRedoRestoreRemoteChanges)
{
    const auto grid = [] { return Run(QStringLiteral(":Displ:Gratic?")).toUpper(); };
    Run(QStringLiteral(":Displ:Gratic Frame"));
    Run(QStringLiteral(":Displ:Gratic Axis"));
    Run(QStringLiteral("*Undo"));
    EXPECT_EQ(grid(), QStringLiteral("FRAME"));
    Run(QStringLiteral("*Undo"));
    EXPECT_EQ(grid(), QStringLiteral("FULL"));
    Run(QStringLiteral("*Redo"));
    EXPECT_EQ(grid(), QStringLiteral("FRAME"));
    Run(QStringLiteral("*Redo"));
    EXPECT_EQ(grid(), QStringLiteral("AXIS"));
    // Nothing more to redo: the command changes nothing.
    Run(QStringLiteral("*Redo"));
    EXPECT_EQ(grid(), QStringLiteral("AXIS"));
    EXPECT_FALSE(UndoInProgress());
}

// An undo step replays its settings by ascending replay rank. It shows in the
// order of the parameter lists a remote client reads.
TEST_F(TopCommandsTest, ReplayRunsByAscendingRank)
{
    // The measurement list sorted by age: Amplitude, then Rise Time and
    // Frequency. Clearing it is one step that records the X group, then the
    // list's ages (the history, ranked last), then the Y group. Replayed in
    // recorded order, the history would come before Amplitude is back and the
    // groups would give the entries new ages; ranked last, it puts the ages back.
    Run(QStringLiteral(":Meas:Display Param;:Meas:SortResult Age;:Meas:Ch1:YParam Ampl"));
    Run(QStringLiteral(":Meas:Ch1:XParam Include Rise;:Meas:Ch1:XParam Include Freq"));
    const QString list = QStringLiteral("\r\n1  Amplitude (Ch1)\r\n2  Rise Time (Ch1)\r\n3  Frequency (Ch1)");
    const QString history =
        QStringLiteral("Ch1:aYPar:Amplitude:N005:Age00,\"Ch1:aXPar:Rise Time:N004:Age01\",Ch1:aXPar:Frequency:N001:Age02");
    ASSERT_EQ(Run(QStringLiteral(":Meas:Res? LIST")), list);
    ASSERT_EQ(Run(QStringLiteral(":Meas:History?")), history);
    const QString none = QStringLiteral("Measurement parameters not set");
    Run(QStringLiteral(":Meas:ClearAll"));
    ASSERT_EQ(Run(QStringLiteral(":Meas:Res? LIST")), none);
    Run(QStringLiteral("*Undo"));
    EXPECT_EQ(Run(QStringLiteral(":Meas:Res? LIST")), list);
    EXPECT_EQ(Run(QStringLiteral(":Meas:History?")), history);
    Run(QStringLiteral("*Redo"));
    EXPECT_EQ(Run(QStringLiteral(":Meas:Res? LIST")), none);
    Run(QStringLiteral("*Undo"));
    EXPECT_EQ(Run(QStringLiteral(":Meas:Res? LIST")), list);

    // The eye list holds Bit Rate (X group), then Eye Amplitude (Y group).
    // Clearing it removes from the last: the step records the Y group, then
    // the list's order (ranked last), then the X group. Replayed in recorded
    // order, Eye Amplitude would be back first; ranked last, the order puts
    // the list back as it was.
    Run(QStringLiteral(":Eye:Measure NRZ;:Eye:Source Ch1;:Eye:XNRZParam BitRate;:Eye:YNRZParam EyeAmpl"));
    const QString eyeList = QStringLiteral("\r\n1  Bit Rate (Ch1)\r\n2  Eye Amplitude (Ch1)");
    ASSERT_EQ(Run(QStringLiteral(":Eye:Res? LIST")), eyeList);
    const QString noEye = QStringLiteral("Eye measurement parameters not set");
    Run(QStringLiteral(":Eye:ClearAllMeas"));
    ASSERT_EQ(Run(QStringLiteral(":Eye:Res? LIST")), noEye);
    Run(QStringLiteral("*Undo"));
    EXPECT_EQ(Run(QStringLiteral(":Eye:Res? LIST")), eyeList);
    // Redo clears the list again; with nothing more to redo, a redo changes nothing.
    Run(QStringLiteral("*Redo"));
    EXPECT_EQ(Run(QStringLiteral(":Eye:Res? LIST")), noEye);
    Run(QStringLiteral("*Redo"));
    EXPECT_EQ(Run(QStringLiteral(":Eye:Res? LIST")), noEye);
    EXPECT_FALSE(UndoInProgress());
}

} // namespace
