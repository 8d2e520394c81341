// Binding of controls to handlers by path: prefixes from the panels, re-binding
// when a group text changes, refresh by the handler, enabling and visibility,
// the icon strip tables, and the failures that must stay harmless.
#include "ControlBindingTest.h"

#include <QClipboard>
#include <QGuiApplication>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/LabelPanels.h"
#include "platform/Services.h"

using namespace ctltest;

namespace {

// A switcher with a visible face that counts its refreshes.
class TCountingButton : public TApplOnOffButton {
public:
    using TApplOnOffButton::TApplOnOffButton;
    void UpdateFromHandler() override
    {
        ++Refreshes;
        TApplOnOffButton::UpdateFromHandler();
    }
    int Refreshes = 0;
};

} // namespace

TEST_F(ControlsTest, FullPathFollowsThePanelChain)
{
    struct Case {
        const char* menuGroup;   // group of the menu panel ("" none); nullptr: control sits on the form
        const char* innerGroup;  // group of a mnemonic panel inside it; nullptr: no inner panel
        const char* name;        // component name of the control
        const char* mnemonics;
        const char* expected;
    };
    const Case cases[] = {
        {"Acq", nullptr, "b", "Mode", "Acq:Mode"},
        {"Acq", "Vertical", "b", "Offset", "Acq:Vertical:Offset"},
        {"", "*", "b", "RunControl", "*RunControl"},
        {"Acq", ":NoGpib:Mask:Edit", "b", "Pts", "NoGpib:Mask:Edit:Pts"},
        {"Acq", "Vertical", "b", ":Hist:Mode", "Hist:Mode"},
        {nullptr, nullptr, "b", "Mode", "N/U:Mode"},
        {nullptr, nullptr, "xFloatCompY", "Mode", "Mode"},
        {nullptr, "Inner", "xFloatCompY", "Mode", "Inner:Mode"},
    };
    for (const Case& c : cases) {
        auto* host = new QWidget(Form);
        QWidget* parent = host;
        if (c.menuGroup) {
            auto* menu = new TApplMenuPanel(host);
            menu->SetGroupMnemonics(QString::fromUtf8(c.menuGroup));
            parent = menu;
        }
        if (c.innerGroup) {
            auto* inner = new TMnemonicPanel(parent);
            inner->SetGroupMnem(QString::fromUtf8(c.innerGroup));
            parent = inner;
        }
        auto* b = new TApplOnOffButton(parent);
        b->setObjectName(QString::fromUtf8(c.name));
        b->SetMnemonics(QString::fromUtf8(c.mnemonics));
        EXPECT_EQ(b->GetFullMnemonic(), QString::fromUtf8(c.expected)) << c.mnemonics << " under " << (c.innerGroup ? c.innerGroup : "-");
        delete host;
    }
}

TEST_F(ControlsTest, GroupChangeRebindsNestedControlsAndSamePathDoesNotReRegister)
{
    auto* menu = new TApplMenuPanel(Form);
    menu->SetGroupMnemonics(QStringLiteral("Acq"));
    auto* inner = new TMnemonicPanel(menu);  // no group: joins the menu's
    auto* grid = new TApplRadioBtnsGrid(inner);
    grid->SetItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    auto* btn = new TCountingButton(menu);
    grid->SetMnemonics(QStringLiteral("Mode"));
    btn->SetMnemonics(QStringLiteral("Segment"));
    ASSERT_EQ(grid->MyHandler(), AcqMode);
    ASSERT_EQ(btn->MyHandler(), AcqSegment);
    EXPECT_EQ(AcqMode->SwitcherCount(), 1);
    const int refreshes = btn->Refreshes;

    // Same path again and the same group again: no second registration, no refresh.
    btn->SetMnemonics(QStringLiteral("Segment"));
    menu->SetGroupMnemonics(QStringLiteral("Acq"));
    EXPECT_EQ(btn->Refreshes, refreshes);
    EXPECT_EQ(AcqSegment->SwitcherCount(), 1);

    // A new group re-binds the grid inside the nested panel; the button's new
    // path names nothing, so it becomes unbound and says so.
    menu->SetGroupMnemonics(QStringLiteral("Hist"));
    EXPECT_EQ(grid->MyHandler(), HistMode);
    EXPECT_EQ(AcqMode->SwitcherCount(), 0);
    EXPECT_EQ(HistMode->SwitcherCount(), 1);
    EXPECT_EQ(btn->MyHandler(), nullptr);
    EXPECT_EQ(AcqSegment->SwitcherCount(), 0);
    EXPECT_TRUE(LogHas(QStringLiteral("Hist:Segment")));

    // "None Handler" and an empty text keep the binding there is.
    grid->SetMnemonics(QStringLiteral("None Handler"));
    EXPECT_EQ(grid->MyHandler(), HistMode);
    grid->SetMnemonics(QString());
    EXPECT_EQ(grid->MyHandler(), HistMode);
    EXPECT_EQ(HistMode->SwitcherCount(), 1);
}

TEST_F(ControlsTest, MissingHandlerIsADiagnosticNotACrash)
{
    auto* menu = new TApplMenuPanel(Form);
    menu->SetGroupMnemonics(QStringLiteral("Acq"));
    auto* grid = new TApplRadioBtnsGrid(menu);
    grid->setObjectName(QStringLiteral("ModeGrid"));
    grid->setGeometry(4, 20, 104, 24);
    grid->SetColumns(2);
    grid->SetItems({QStringLiteral("A"), QStringLiteral("B")});
    grid->SetMnemonics(QStringLiteral("NoSuchThing"));
    EXPECT_EQ(grid->MyHandler(), nullptr);
    ASSERT_FALSE(ErrorLog->Recent().isEmpty());
    const QString diag = ErrorLog->Recent().last();
    EXPECT_TRUE(diag.contains(QStringLiteral("Acq:NoSuchThing"))) << diag.toStdString();
    EXPECT_TRUE(diag.contains(QStringLiteral("ModeGrid"))) << diag.toStdString();
    EXPECT_TRUE(diag.startsWith(QStringLiteral("Радио-"))) << diag.toStdString();

    // The unbound grid still reacts to presses and paints, with no handler to call.
    Click(grid, {70, 12});
    EXPECT_EQ(grid->ItemIndex(), 1);
    EXPECT_FALSE(Grab(grid).isNull());

    // Without a mnemonic at all.
    auto* b = new TApplOnOffButton(Form);
    b->ReRegisterMeIfChangeMnemonic(false);
    EXPECT_TRUE(LogHas(QStringLiteral("не имеет мнемоники")));
    Click(b, {20, 12});  // toggles its own state, reports the missing handler
    EXPECT_TRUE(b->isON());
    EXPECT_TRUE(LogHas(QStringLiteral("нет Хандлера")));
}

TEST_F(ControlsTest, WrongHandlerKindIsReportedAndIgnored)
{
    auto* b = new TApplOnOffButton(Form);
    b->SetMnemonics(QStringLiteral(":Acq:Mode"));  // a selector, not an on/off handler
    EXPECT_EQ(b->MyHandler(), AcqMode);
    EXPECT_TRUE(LogHas(QStringLiteral("Хандлер не TOnOffAppleHandler")));
    Click(b, {20, 12});
    EXPECT_EQ(AcqMode->GetValueForProgram(), 0);
}

TEST_F(ControlsTest, EnablingAndVisibilityCombineProgramAndHandler)
{
    auto* b = new TApplOnOffButton(Form);
    b->SetMnemonics(QStringLiteral(":Acq:Segment"));
    struct Case { bool switherEnabled, handlerDisabled, enabled; };
    for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}, Case{false, true, false}}) {
        b->SetSwitherEnabled(c.switherEnabled);
        AcqSegment->SetDisabled(c.handlerDisabled);
        EXPECT_EQ(b->isEnabled(), c.enabled) << c.switherEnabled << c.handlerDisabled;
    }
    AcqSegment->SetDisabled(false);
    b->SetSwitherEnabled(true);

    // Visible is SwitherVisible and not the handler's Invisible.
    struct Shown { bool switherVisible, handlerInvisible, visible; };
    for (const Shown c : {Shown{true, false, true}, Shown{false, false, false}, Shown{true, true, false}, Shown{false, true, false}}) {
        b->SetSwitherVisible(c.switherVisible);
        AcqSegment->SetInvisible(c.handlerInvisible);
        EXPECT_EQ(b->VisibleWanted(), c.visible) << c.switherVisible << c.handlerInvisible;
        EXPECT_EQ(b->isHidden(), !c.visible) << c.switherVisible << c.handlerInvisible;
    }
    AcqSegment->SetInvisible(false);
    b->SetSwitherVisible(true);

    // Visible set directly (hide()) holds until the handler's next refresh,
    // which applies the formula again: when the handler becomes visible, and
    // when its value changes.
    b->hide();
    AcqSegment->SetInvisible(true);
    AcqSegment->SetInvisible(false);
    EXPECT_FALSE(b->isHidden());
    b->hide();
    AcqSegment->ChangeValueFromProgram(!AcqSegment->GetValueForProgram());
    EXPECT_FALSE(b->isHidden());
    // The program's own wish is SwitherVisible: it holds over every refresh.
    b->SetSwitherVisible(false);
    AcqSegment->SetInvisible(true);
    AcqSegment->SetInvisible(false);
    AcqSegment->ChangeValueFromProgram(!AcqSegment->GetValueForProgram());
    EXPECT_TRUE(b->isHidden());
    b->SetSwitherVisible(true);
    EXPECT_FALSE(b->isHidden());
    // Moving a shown control to another parent hides it for the move only:
    // its handler's next update shows it again.
    auto* other = new QWidget(Form);
    other->show();
    b->setParent(other);
    AcqSegment->SetInvisible(true);
    AcqSegment->SetInvisible(false);
    EXPECT_FALSE(b->isHidden());
}

TEST_F(ControlsTest, BoundLabelFollowsTheControl)
{
    auto* grid = new TApplRadioBtnsGrid(Form);
    grid->setGeometry(10, 50, 104, 24);
    TMyBoundLabel* label = grid->ApplCompLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parentWidget(), Form);
    EXPECT_EQ(label->pos(), QPoint(13, 35));
    grid->SetLabelInvisible(true);
    EXPECT_EQ(grid->LabelSpacingY(), -7);
    EXPECT_TRUE(label->isHidden());
    grid->SetLabelInvisible(false);
    EXPECT_EQ(label->pos(), QPoint(13, 34));
    grid->setVisible(false);
    EXPECT_TRUE(label->isHidden());
    grid->setVisible(true);
    grid->setEnabled(false);
    grid->UpdateBoundLabelColor();
    EXPECT_EQ(label->FontColor(), QColor(0x94, 0x94, 0x94));
}

TEST_F(ControlsTest, HandlerDestroyedBeforeTheControlLeavesItUnbound)
{
    auto* b = new TApplOnOffButton(Form);
    b->SetMnemonics(QStringLiteral(":Acq:Segment"));
    ASSERT_EQ(b->MyHandler(), AcqSegment);
    DestroyRootTreeSpider();
    EXPECT_EQ(b->MyHandler(), nullptr);
    Click(b, {20, 12});  // no handler to reach
    delete b;            // and nothing to unregister from
}

TEST_F(ControlsTest, IconOrderAndBackgroundTables)
{
    auto* b = new TApplOnOffButton(Form);
    b->SetIcons_Res(QStringLiteral("EDITOR_ARROW_BTNS"));  // 360 x 16: 15 icons of 24
    ASSERT_TRUE(b->HasIconStrip());
    EXPECT_EQ(b->GetIconRect(3), (TRectL{72, 0, 96, 16}));
    EXPECT_EQ(b->GetIconRect(15), TRectL());  // beyond the strip
    EXPECT_EQ(b->GetIconRect(-1), TRectL());

    struct Order { const char* text; int button; int icon; };
    const Order orders[] = {
        {"2:5", 0, 0}, {"2:5", 1, 1}, {"2:5", 2, 5}, {"2:5", 3, 6},
        {"0:", 0, -1}, {"0:", 7, -1},
        {"1:3, 4:0", 1, 3}, {"1:3, 4:0", 3, 5}, {"1:3, 4:0", 4, 0},
    };
    for (const Order& o : orders) {
        b->SetIcons_Orders(QString::fromUtf8(o.text));
        const TRectL r = b->GetIconRect(o.button);
        const TRectL expected = o.icon < 0 ? TRectL() : TRectL{o.icon * 24, 0, o.icon * 24 + 24, 16};
        EXPECT_EQ(r, expected) << o.text << " button " << o.button;
    }

    // A bad text shows its message and keeps what was read before the error.
    platform::HeadlessDialogs()->Clear();
    b->SetIcons_Orders(QStringLiteral("1:3,x:1"));
    ASSERT_EQ(platform::HeadlessDialogs()->Shown().size(), 1u);
    EXPECT_EQ(platform::HeadlessDialogs()->Shown()[0].Text, QStringLiteral("Error in Icons_Orders: 1:3,x:1"));
    EXPECT_EQ(b->GetIconRect(2), (TRectL{96, 0, 120, 16}));

    b->SetIcons_WO_BG(QStringLiteral("1-3, 7"));
    for (int i : {2, 7}) EXPECT_FALSE(b->HasIconBackground(i)) << i;
    for (int i : {0, 4, 9}) EXPECT_TRUE(b->HasIconBackground(i)) << i;
    b->SetIcons_WO_BG(QStringLiteral("1-a"));
    EXPECT_FALSE(b->HasIconBackground(0));

    // No strip: asking for an icon zone is an internal error, not a crash.
    auto* bare = new TApplOnOffButton(Form);
    EXPECT_THROW(bare->GetIconRect(0), EAssertionFailed);
}

TEST_F(ControlsTest, CtrlAltRightCopiesThePictureAndPressesNothing)
{
    auto* b = new TApplOnOffButton(Form);
    b->setGeometry(10, 10, 80, 24);
    b->SetMnemonics(QStringLiteral(":Acq:Segment"));
    platform::HeadlessSound()->Clear();
    QGuiApplication::clipboard()->clear();
    const Qt::KeyboardModifiers ca = Qt::ControlModifier | Qt::AltModifier;
    Press(b, {20, 12}, Qt::RightButton, ca);
    Release(b, {20, 12}, Qt::RightButton, ca);
    EXPECT_FALSE(AcqSegment->GetValueForProgram());
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(76, 20));
    ASSERT_EQ(platform::HeadlessSound()->Calls().size(), 1u);
    EXPECT_EQ(platform::HeadlessSound()->Calls()[0].FrequencyHz, 3000);
}
