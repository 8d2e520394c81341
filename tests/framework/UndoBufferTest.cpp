// Undo and redo frames recorded by the handlers' change protocol.
#include "FrameworkFixture.h"

#include "platform/Errors.h"

#include <limits>

using namespace fwtest;

namespace {

TOnOffAppleHandler* gFollower = nullptr;
TIntEditApplHandler* gCounter = nullptr;

// A feature that reacts to an operator change with program changes.
void FollowAfterChange(TAppleHandler*)
{
    gFollower->ChangeValueFromProgram(!gFollower->GetValueForProgram());
    gCounter->ChangeValueFromProgram(gCounter->GetValueForProgram() + 1);
    gCounter->ChangeValueFromProgram(gCounter->GetValueForProgram() + 1);
}

bool Undo()
{
    if (UndoBuffer->UndoBufferEmpty()) return false;
    ReplayUndoFrame(*UndoBuffer->StartUndo());
    return true;
}

bool Redo()
{
    if (UndoBuffer->RedoBufferEmpty()) return false;
    ReplayUndoFrame(*UndoBuffer->StartRedo());
    return true;
}

} // namespace

class UndoTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        gFollower = Root->AddOnOffCommand(false, QStringLiteral("U:Follower"));
        gCounter = Root->AddNumericSetting<TIntEditApplHandler>(
                {.Path = QStringLiteral("U:Counter"), .Initial = 0, .Digits = 6, .Min = 0, .Mid = 0, .Max = 1000,
                 .CoarseMode = tasmValueAbs, .CoarseStep = 1});
        Leader = Root->AddRadioSwCommand(0, QStringLiteral("U:Leader"), QStringLiteral("A,B,C"), &FollowAfterChange);
    }
    TRadioSwApplHandler* Leader = nullptr;
};

TEST_F(UndoTest, OperatorChangesMakeFramesAndProgramChangesJoinThem)
{
    Leader->SwitchValueFromSwitcher(1);                 // frame 1: Leader, Follower, Counter (+2)
    Remote(QStringLiteral(":Acq:Mode Envelope"));       // frame 2
    EXPECT_EQ(gCounter->GetValueForProgram(), 2);
    EXPECT_TRUE(gFollower->GetValueForProgram());

    ASSERT_TRUE(Undo());
    EXPECT_EQ(AcqMode->GetValueForProgram(), 0);
    EXPECT_EQ(Leader->GetValueForProgram(), 1);

    const TUndoFrame* f = UndoBuffer->StartUndo();
    ASSERT_TRUE(f);
    // One entry per handler holding its first old value of the frame.
    ASSERT_EQ(f->size(), 3u);
    EXPECT_EQ((*f)[0].Handler, Leader);
    EXPECT_EQ((*f)[0].Text, QStringLiteral("A"));
    EXPECT_EQ((*f)[1].Text, QStringLiteral("OFF"));
    EXPECT_EQ((*f)[2].Handler, gCounter);
    EXPECT_EQ((*f)[2].Text, QStringLiteral("0"));
    ReplayUndoFrame(*f);
    EXPECT_EQ(Leader->GetValueForProgram(), 0);
    EXPECT_FALSE(gFollower->GetValueForProgram());
    EXPECT_EQ(gCounter->GetValueForProgram(), 0);
    EXPECT_TRUE(UndoBuffer->UndoBufferEmpty());
    EXPECT_FALSE(UndoBuffer->RedoBufferEmpty());

    ASSERT_TRUE(Redo());
    EXPECT_EQ(Leader->GetValueForProgram(), 1);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(AcqMode->GetValueForProgram(), 2);
    EXPECT_TRUE(UndoBuffer->RedoBufferEmpty());
    EXPECT_THROW(UndoBuffer->StartRedo(), EAssertionFailed);
}

TEST_F(UndoTest, NewChangeAfterUndoDropsRedo)
{
    for (int v : {32, 64, 128}) Remote(QStringLiteral(":Acq:NAvg %1").arg(v));
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(AcqNAvg->GetValueForProgram(), 32);
    AcqSegment->SwitchValueFromSwitcher(true);
    EXPECT_TRUE(UndoBuffer->RedoBufferEmpty());
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(AcqSegment->GetValueForProgram());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(AcqNAvg->GetValueForProgram(), 16);
    EXPECT_FALSE(Undo());
}

TEST_F(UndoTest, RingKeepsAtMost99Steps)
{
    for (int v = 1; v <= 150; ++v) gCounter->SetValueFromSwitcher(v);
    int steps = 0;
    while (Undo()) ++steps;
    EXPECT_EQ(steps, 99);
    EXPECT_EQ(gCounter->GetValueForProgram(), 51);
}

TEST_F(UndoTest, WhatIsNotRecorded)
{
    // Disabled handlers' undo, reserved paths, and a disabled buffer.
    Remote(QStringLiteral("*RunControl Stop"));
    ShadowRunStop->SwitchValueFromSwitcher(true);
    EXPECT_TRUE(UndoBuffer->UndoBufferEmpty());
    UndoBuffer->SetEnabled(false);
    Leader->SwitchValueFromSwitcher(2);
    EXPECT_EQ(UndoBuffer->StartUndo(), nullptr);
    UndoBuffer->SetEnabled(true);
    EXPECT_TRUE(UndoBuffer->UndoBufferEmpty());

    // Keypad sessions keep their changes in one frame.
    static bool suppressed = false;
    OnUndoSuppressed = [] { return suppressed; };
    AcqSegment->SwitchValueFromSwitcher(true);
    suppressed = true;
    AcqMode->SwitchValueFromSwitcher(1);
    HistMode->SwitchValueFromSwitcher(2);
    suppressed = false;
    OnUndoSuppressed = nullptr;
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(AcqSegment->GetValueForProgram());
    EXPECT_EQ(AcqMode->GetValueForProgram(), 0);
    EXPECT_EQ(HistMode->GetValueForProgram(), 0);
}

TEST_F(UndoTest, TextValuesThroughTheEmptyMarker)
{
    Remote(QStringLiteral("Disp:Title First"));
    Remote(QStringLiteral("Disp:Title ~empty~"));
    EXPECT_EQ(Title->GetValueForProgram(), QString());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Title->GetValueForProgram(), QStringLiteral("First"));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Title->GetValueForProgram(), QString());
}

TEST_F(UndoTest, PendingFrameRequestDoesNotSpoilRedo)
{
    Remote(QStringLiteral(":Acq:NAvg 32"));
    UndoBuffer->StartPutting();  // a frame requested, nothing recorded
    ASSERT_TRUE(Undo());
    EXPECT_EQ(AcqNAvg->GetValueForProgram(), 16);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(AcqNAvg->GetValueForProgram(), 32);
}

TEST_F(UndoTest, ReplacedBufferStillRecordsEveryHandler)
{
    for (int i = 0; i < 5; ++i) AcqSegment->SwitchValueFromSwitcher(i % 2 == 0);
    InitializeUndoBuffer();  // an instrument change: an empty buffer
    UndoBuffer->SetEnabled(true);
    AcqSegment->SwitchValueFromSwitcher(false);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(AcqSegment->GetValueForProgram());
}

// A procedure's frame keeps what it changed out of the ring: an operator
// step the user takes meanwhile (a frame of the ring) neither joins it nor
// takes its place, the frame puts back each setting's value of before the
// procedure, and the ring's own steps stay as they were. A value that cannot
// be read back (a limit never set) does not stop the others.
TEST_F(UndoTest, AProcedureFramePutsBackItsOwnChangesWhateverTheRingDid)
{
    auto* limit = Root->AddNumericSetting({.Path = QStringLiteral("U:Limit"), .Initial = std::numeric_limits<float>::lowest(),
                                           .Min = std::numeric_limits<float>::lowest(), .Mid = 0, .Max = 1e32,
                                           .CoarseMode = tasmValueAbs, .CoarseStep = 1});
    Remote(QStringLiteral(":Acq:Mode Envelope"));  // the user's last step before
    {
        TProcedureFrame frame(QStringLiteral("Calibrating"), "ProcedurePutsBack");
        EXPECT_EQ(AskRemoteAdmission().Kind, TAdmission::Refuse);
        EXPECT_EQ(AskRemoteAdmission().SettingRefusal(), QStringLiteral("Not done: \"Calibrating\" is under way and puts back the settings it "
                                                         "changed when it ends; queries are answered meanwhile, settings "
                                                         "only once it has ended"));
        Leader->SwitchValueFromSwitcher(2);  // an operator change in the procedure's own window
        gCounter->ChangeValueFromProgram(7);
        limit->ChangeValueFromProgram(3);
        UndoStartPutting();  // a click during the run asks for a new step
        gCounter->ChangeValueFromProgram(9);
        frame.PutBack();
        EXPECT_EQ(gCounter->GetValueForProgram(), 0);
        EXPECT_EQ(Leader->GetValueForProgram(), 0);
        EXPECT_FALSE(gFollower->GetValueForProgram());
        EXPECT_EQ(limit->GetValueForProgram(), std::numeric_limits<float>::lowest());
        // What the procedure sets itself after putting back stays out of the ring.
        gCounter->ChangeValueFromProgram(5);
    }
    EXPECT_EQ(AskRemoteAdmission().Kind, TAdmission::Run);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(AcqMode->GetValueForProgram(), 0) << "the user's last step is the one undone";
    EXPECT_EQ(gCounter->GetValueForProgram(), 5) << "the ring holds nothing of the procedure";
}
