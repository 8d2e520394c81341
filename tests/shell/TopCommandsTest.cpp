// The top commands through the remote command path of the started demo
// program, and the undo replay order.
#include <gtest/gtest.h>

#include "ProgramFixture.h"
#include "framework/CommandTree.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "shell/TopCommands.h"

namespace {

QStringList& Log()
{
    static QStringList log;
    return log;
}
void LogPick(TAppleHandler* h)
{
    if (auto* r = dynamic_cast<TRadioSwApplHandler*>(h)) Log() << h->Command() + QLatin1Char('=') + QString::number(r->GetValueForProgram());
}

class TopCommandsTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        Log().clear();
        Start();
    }
    static QString Run(const QString& command) { return QString::fromStdString(Remote(command)); }
    // Four settings of the test's own, added to the running program's command tree.
    std::vector<TRadioSwApplHandler*> AddPicks()
    {
        std::vector<TRadioSwApplHandler*> picks;
        for (const char* path : {"Test:P1", "Test:P2", "Test:P3", "Test:P4"})
            picks.push_back(RootTreeSpider->AddRadioSwCommand(0, QString::fromLatin1(path), QStringLiteral("A,B,C"), &LogPick));
        return picks;
    }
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
    Run(QStringLiteral("*RunControl Single"));
    EXPECT_EQ(GetRunControl(), 1);
    EXPECT_EQ(RunStopHandler()->GetValueForProgram(), std::uint64_t(kRunStopSingle));
    // The buttons are for controls only, and the run control is no setup value.
    EXPECT_NE(Run(QStringLiteral("SHADOW:RunStop?")), QStringLiteral("0"));
    EXPECT_TRUE(RunControlHandler()->UndoDisabled());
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

TEST_F(TopCommandsTest, ReplayRunsByAscendingAgeAndKeepsRecordedOrderOfEqualAges)
{
    const std::vector<TRadioSwApplHandler*> Picks = AddPicks();
    const int ages[] = {5, 3, 5, 4};
    UndoBuffer->StartPutting();
    for (int i = 0; i < 4; ++i) {
        Picks[size_t(i)]->SetUndoRedoAge(ages[i]);
        UndoBuffer->AddCommand(QStringLiteral("B"), Picks[size_t(i)]);
    }
    int hookCalls = 0;
    static int* calls = nullptr;
    calls = &hookCalls;
    OnAfterUndoRedo = [] { ++*calls; };
    Log().clear();
    PerformUndoRedo(false, false);
    EXPECT_EQ(Log(), (QStringList{"Test:P2=1", "Test:P4=1", "Test:P1=1", "Test:P3=1"}));
    EXPECT_EQ(hookCalls, 1);
    // Redo gets the values back; with KillRedo nothing is left to redo.
    Log().clear();
    PerformUndoRedo(true, true);
    EXPECT_EQ(Log().size(), 4);
    EXPECT_EQ(Picks[0]->GetValueForProgram(), 0);
    EXPECT_TRUE(UndoBuffer->RedoBufferEmpty());
    EXPECT_EQ(hookCalls, 2);
    OnAfterUndoRedo = nullptr;
}

} // namespace
