// The top commands through the remote command path, and the undo replay order.
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "acquisition/AcquisitionServices.h"
#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "shell/Startup.h"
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

class TopCommandsTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        Log().clear();
        SetRunControl(0);
        InitializeUndoBuffer();
        CreateRootTreeSpider();
        InstallShellUndoHooks();
        RegisterTopCommands();
        for (const char* path : {"Test:P1", "Test:P2", "Test:P3", "Test:P4"})
            Picks.push_back(RootTreeSpider->AddRadioSwCommand(0, QString::fromLatin1(path), QStringLiteral("A,B,C"), &LogPick));
        UndoBuffer->SetEnabled(true);
        Run(QStringLiteral(":Header OFF"));
    }
    void TearDown() override
    {
        DestroyRootTreeSpider();
        FinalizeUndoBuffer();
        SetRunControl(0);
        ShellFixture::TearDown();
    }
    static QString Run(const QString& command) { return ExecuteRemoteCommandString(command); }
    std::vector<TRadioSwApplHandler*> Picks;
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
    SetRunControl(0);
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
    Run(QStringLiteral(":Test:P1 B"));
    Run(QStringLiteral(":Test:P1 C"));
    Run(QStringLiteral("*Undo"));
    EXPECT_EQ(Run(QStringLiteral(":Test:P1?")), QStringLiteral("B"));
    Run(QStringLiteral("*Undo"));
    EXPECT_EQ(Run(QStringLiteral(":Test:P1?")), QStringLiteral("A"));
    // Nothing more to undo: the command changes nothing.
    Run(QStringLiteral("*Undo"));
    EXPECT_EQ(Run(QStringLiteral(":Test:P1?")), QStringLiteral("A"));
    Run(QStringLiteral("*Redo"));
    EXPECT_EQ(Run(QStringLiteral(":Test:P1?")), QStringLiteral("B"));
    EXPECT_FALSE(UndoInProgress());
}

TEST_F(TopCommandsTest, ReplayRunsByAscendingAgeAndKeepsRecordedOrderOfEqualAges)
{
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
