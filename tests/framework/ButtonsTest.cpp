// Single buttons acting through their handlers and following remote changes.
#include "ControlBindingTest.h"

#include <QAction>
#include <QDialog>
#include <QMenu>

#include "framework/Buttons.h"

using namespace ctltest;
using fwtest::Calls;

namespace {

const QRgb kUpCentre = 0xEEEEEE;
const QRgb kExclusiveCentre = 0x74AAC6;

int CommandRuns = 0;
void CountCommand(TAppleHandler*) { ++CommandRuns; }

} // namespace

TEST_F(ControlsTest, OnOffButtonChangesItsHandlerAndFollowsRemoteChanges)
{
    auto* b = new TApplOnOffButton(Form);
    b->setGeometry(10, 10, 80, 24);
    b->SetMnemonics(QStringLiteral(":Acq:Segment"));
    ASSERT_FALSE(b->isON());
    EXPECT_EQ(Px(Grab(b), 40, 12), kUpCentre);

    Calls.clear();
    Press(b, {40, 12});
    // The value changes on the press, with the control as the cause.
    EXPECT_TRUE(AcqSegment->GetValueForProgram());
    ASSERT_EQ(fwtest::CountAfter(AcqSegment), 1);
    EXPECT_EQ(Calls.back().Cause, wcvFromSwitcherA);
    EXPECT_EQ(b->StoredStage(), isDownAfterUp);
    Release(b, {40, 12});
    EXPECT_EQ(b->StoredStage(), isExclusive);
    EXPECT_EQ(Px(Grab(b), 40, 12), kExclusiveCentre);

    // A remote command reaches the same handler; the button follows it.
    Remote(QStringLiteral("ACQ:SEGMENT OFF"));
    EXPECT_FALSE(b->isON());
    EXPECT_EQ(b->StoredStage(), isUp);
    EXPECT_EQ(Px(Grab(b), 40, 12), kUpCentre);

    // A press outside the face (on its 2-pixel margin) does nothing.
    Click(b, {1, 1});
    EXPECT_FALSE(AcqSegment->GetValueForProgram());

    // Disabled while on: the disabled-selected face, the real one back when enabled.
    AcqSegment->ChangeValueFromProgram(true);
    AcqSegment->SetDisabled(true);
    EXPECT_EQ(b->GetStage(), isDisabledExclusive);
    AcqSegment->SetDisabled(false);
    EXPECT_EQ(b->GetStage(), isExclusive);
}

TEST_F(ControlsTest, PassiveHandlerModeKeepsTheStateInTheButton)
{
    auto* b = new TApplOnOffButton(Form);
    b->SetPassiveHandler(true);
    b->SetMnemonics(QStringLiteral(":Acq:Segment"));
    int updates = 0;
    b->OnUpdateMe = [&](TAppl_Switcher*) { ++updates; };
    Click(b, {20, 12});
    EXPECT_TRUE(b->isON());
    EXPECT_FALSE(AcqSegment->GetValueForProgram());
    EXPECT_GE(updates, 1);
    b->SetIsON(false);
    EXPECT_FALSE(b->isON());
    // Outside the passive mode program code cannot write the state.
    b->SetPassiveHandler(false);
    b->SetIsON(true);
    EXPECT_FALSE(b->isON());
}

TEST_F(ControlsTest, SourceButtonSwitchesOffOnlyWhenAllowed)
{
    auto* src = Root->AddSourceButtonCommand(true, QStringLiteral("SHADOW:Select:Func1"), 0);
    auto* b = new TApplSourceOnOffBtn(Form);
    b->SetMnemonics(QStringLiteral(":SHADOW:Select:Func1"));
    ASSERT_TRUE(b->isON());
    Click(b, {20, 12});
    EXPECT_TRUE(src->GetValueForProgram());  // on, AllowUp clear: ignored
    b->SetAllowUp(true);
    Click(b, {20, 12});
    EXPECT_FALSE(src->GetValueForProgram());
    Click(b, {20, 12});
    EXPECT_TRUE(src->GetValueForProgram());
}

TEST_F(ControlsTest, SideCommandRunsOnReleaseOnLeavingAndOncePerSpacePress)
{
    auto* cmd = Root->AddSideMenuCommand(QStringLiteral("Test:Clear"), &CountCommand);
    auto* b = new TAppleSideMenuCommandBtn(Form);
    b->setGeometry(10, 10, 80, 24);
    b->SetMnemonics(QStringLiteral(":Test:Clear"));
    ASSERT_EQ(b->MyHandler(), cmd);
    CommandRuns = 0;

    Press(b, {40, 12});
    EXPECT_EQ(CommandRuns, 0);
    EXPECT_EQ(b->StoredStage(), isDownAfterUp);
    Release(b, {40, 12});
    EXPECT_EQ(CommandRuns, 1);

    // Dragging off a held button runs the command the moment the pointer leaves.
    Press(b, {40, 12});
    MoveTo(b, {200, 12}, Qt::LeftButton);
    EXPECT_EQ(CommandRuns, 2);
    Release(b, {200, 12});
    EXPECT_EQ(CommandRuns, 2);

    // Space held with auto-repeat presses once; its release runs the command once.
    Key(b, QEvent::KeyPress, Qt::Key_Space);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(b, &repeat);
    EXPECT_EQ(CommandRuns, 2);
    Key(b, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(CommandRuns, 3);

    // A press sent by program code (no key or button state) also acts.
    ProgramPress(b);
    Release(b, {0, 0});
    EXPECT_EQ(CommandRuns, 4);
}

TEST_F(ControlsTest, MainCommandMenuNumbersItemsAndReportsTheChoice)
{
    auto* h = Root->AddMainMenuCommand(QStringLiteral("Test:Setup"), QStringLiteral("A,B"), &CountCommand, -1);
    auto* b = new TAppleMainCommandBtn(Form);
    b->SetMenuItems({QStringLiteral("A"), QStringLiteral("~Delimiter"), QStringLiteral("B")});
    b->SetMnemonics(QStringLiteral(":Test:Setup"));
    ASSERT_NE(b->PopupMenu(), nullptr);
    EXPECT_EQ(b->NActiveItems(), 2);
    EXPECT_EQ(b->FullNumberOfItem(0), 0);
    EXPECT_EQ(b->FullNumberOfItem(1), 2);
    CommandRuns = 0;
    auto* itemB = b->PopupMenu()->findChild<QAction*>(QStringLiteral("Item1"));
    ASSERT_NE(itemB, nullptr);
    EXPECT_EQ(itemB->text(), QStringLiteral("B"));
    itemB->trigger();
    EXPECT_EQ(h->GetLastMenuItem(), 1);
    EXPECT_EQ(CommandRuns, 1);
    // The button itself reports -1.
    Click(b, {20, 12});
    EXPECT_EQ(h->GetLastMenuItem(), -1);
    EXPECT_EQ(CommandRuns, 2);
}

TEST_F(ControlsTest, RadioMainMenuShowsTheHandlersChoiceAndMovesTheMark)
{
    Remote(QStringLiteral("MENU:ZOOM X4"));  // the handler's chosen item is 2 before the button exists
    auto* b = new TAppleMainCommandBtn(Form);
    b->SetMenuItems({QStringLiteral("X1"), QStringLiteral("X2"), QStringLiteral("X4")});
    b->SetMnemonics(QStringLiteral(":Menu:Zoom"));
    QMenu* m = b->PopupMenu();
    ASSERT_NE(m, nullptr);
    auto item = [&](int n) { return m->findChild<QAction*>(TAppleMainCommandBtn::MenuItemName(n)); };
    ASSERT_EQ(MenuZoom->GetRadioMenuChoicedItem(), 2);
    EXPECT_TRUE(item(2)->isChecked());
    EXPECT_FALSE(item(0)->isChecked());
    item(1)->trigger();
    EXPECT_EQ(MenuZoom->GetRadioMenuChoicedItem(), 1);
    EXPECT_TRUE(item(1)->isChecked());
    EXPECT_FALSE(item(2)->isChecked());

    // Menu lines that do not match the handler's items are a consistency failure.
    auto* wrong = new TAppleMainCommandBtn(Form);
    wrong->SetMenuItems({QStringLiteral("Only")});
    EXPECT_THROW(wrong->SetMnemonics(QStringLiteral(":Menu:Zoom")), EAssertionFailed);
}

TEST_F(ControlsTest, PassiveButtonClosesItsDialogByClickOrKey)
{
    struct Case { bool byKey; int key; bool isDefault; bool isCancel; int result; };
    const Case cases[] = {
        {false, 0, false, false, 1},
        {true, Qt::Key_Return, true, false, 1},
        {true, Qt::Key_Escape, false, true, 2},
        {true, Qt::Key_Return, false, false, -1},  // not the default button: the key does nothing here
    };
    for (const Case& c : cases) {
        QDialog dlg;
        auto* ok = new TApplePassiveBtn(&dlg);
        ok->setGeometry(10, 10, 80, 24);
        ok->SetModalResult(c.isCancel ? 2 : 1);
        ok->SetDefault(c.isDefault);
        ok->SetCancel(c.isCancel);
        EXPECT_EQ(ok->MyHandler(), nullptr);
        int clicks = 0;
        ok->OnClick = [&](TApplePassiveBtn*) { ++clicks; };
        dlg.setResult(-1);
        if (c.byKey) Key(&dlg, QEvent::KeyPress, c.key);
        else Click(ok, {40, 12});
        EXPECT_EQ(dlg.result(), c.result) << c.key;
        EXPECT_EQ(clicks, c.result == -1 ? 0 : 1) << c.key;
    }
}
