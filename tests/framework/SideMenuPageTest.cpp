// Side-menu pages: shown, switched and remembered per side through the
// "Gui:SideMenu:" handlers, the header built from the page's panels, refused
// remote requests and the close button's undo step.
#include "ControlBindingTest.h"

#include <QCoreApplication>
#include <QLabel>
#include <QToolTip>
#include <climits>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/EditHandlers.h"
#include "framework/LabelPanels.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "platform/Services.h"
#include "platform/ToolTips.h"

using namespace ctltest;

namespace {

// A page with panels "A", "B", "C" (tags 0 to 2), or one panel.
class TTestPage : public TAppleSideMenuForm {
public:
    TTestPage(QWidget* owner, int panels) : TAppleSideMenuForm(owner)
    {
        for (int i = 0; i < panels; ++i) {
            auto* p = new TApplMenuPanel(this);
            p->SetTag(i);
            p->SetPanelCaption(QString(QChar('A' + i)));
        }
    }
    void ActiveSignalChanged(int s) override { Signals << s; }
    void AfterSwitchPanel(int p) override { Panels << p; }
    QList<int> Signals, Panels;
};

class SideMenuTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        ResetSideMenus();
        SetSideMenuHost(Form);
        AddSideMenuHandlers();
        for (int k = 0; k < SMNone; ++k)
            RegisterSideMenuPageClass(TSMKinds2(k), [k](QWidget* o) { return new TTestPage(o, k == SMMark ? 1 : 3); });
        if (platform::HeadlessDialogs()) platform::HeadlessDialogs()->Clear();
    }
    void TearDown() override
    {
        ResetSideMenus();
        SetSideMenuHost(nullptr);
        ControlsTest::TearDown();
    }
    TRadioSwApplHandler* Menu(int side) const
    {
        return dynamic_cast<TRadioSwApplHandler*>(
            Root->GetHandlerOfCommand(side == 0 ? QStringLiteral("GUI:SIDEMENU:LEFT:MENU") : QStringLiteral("GUI:SIDEMENU:RIGHT:MENU")));
    }
    TIntEditApplHandler* Int(int side, const char* what) const
    {
        return dynamic_cast<TIntEditApplHandler*>(Root->GetHandlerOfCommand(
            QStringLiteral("GUI:SIDEMENU:") + (side == 0 ? QStringLiteral("LEFT:") : QStringLiteral("RIGHT:")) +
            QLatin1String(what)));
    }
    TTestPage* Page(int side) const { return dynamic_cast<TTestPage*>(SideMenuPageForms[side]); }
    QString TopCaption(int side) const
    {
        return Page(side) && Page(side)->TopPanel() ? Page(side)->TopPanel()->PanelCaption() : QString();
    }
};

} // namespace

TEST_F(SideMenuTest, PagesShownAndSwitchedOnBothSidesThroughHandlers)
{
    ASSERT_NE(Menu(0), nullptr);
    EXPECT_EQ(Menu(0)->GetValueForProgram(), SMNone);
    EXPECT_EQ(GetShownSideMenus(), 3);

    Menu(0)->ChangeValueFromProgram(SMTbAcq);
    ASSERT_NE(Page(0), nullptr);
    EXPECT_EQ(Page(0)->MenuName(), SMTbAcq);
    EXPECT_EQ(Page(0)->HelpContext(), 200);
    EXPECT_EQ(Page(0)->geometry(), QRect(0, 0, 230, 400));
    EXPECT_TRUE(Page(0)->isVisible());
    EXPECT_EQ(Page(0)->MenuCaption()->text(), QStringLiteral("Acquire"));
    EXPECT_EQ(Page(0)->GetHotPanelHeight(), 56);
    ASSERT_NE(Page(0)->PanelSelector(), nullptr);
    EXPECT_EQ(Page(0)->PanelSelector()->Items(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(TopCaption(0), QStringLiteral("A"));
    EXPECT_EQ(Page(0)->TopPanel()->geometry(), QRect(0, 56, 229, 400 - 56));

    // Page and signal handlers move the page; the selector follows.
    Int(0, "PAGE")->ChangeValueFromProgram(2);
    EXPECT_EQ(TopCaption(0), QStringLiteral("B"));
    EXPECT_EQ(Page(0)->PanelSelector()->ItemIndex(), 1);
    Int(0, "SIGNAL")->ChangeValueFromProgram(3);
    EXPECT_EQ(Page(0)->ActiveSignal(), 3);
    EXPECT_EQ(Page(0)->Signals.back(), 3);
    // A press on the selector moves the page and its Page handler.
    const TRectL r = Page(0)->PanelSelector()->GetButtonRect(2);
    Click(Page(0)->PanelSelector(), {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    EXPECT_EQ(TopCaption(0), QStringLiteral("C"));
    EXPECT_EQ(Int(0, "PAGE")->GetValueForProgram(), 3);

    // The right side has its own page.
    Menu(1)->ChangeValueFromProgram(SMTrig);
    ASSERT_NE(Page(1), nullptr);
    EXPECT_EQ(Page(1)->geometry(), QRect(170, 0, 230, 400));
    EXPECT_EQ(Page(1)->HotPanel()->x(), 1);
    EXPECT_EQ(GetShownSideMenus(), 2);
    EXPECT_EQ(GetSideMenuKind(somRight), SMTrig);

    // The same kind again re-creates nothing; a page above the panel count shows panel 1.
    TTestPage* before = Page(0);
    ShowSideMenuPage(SMTbAcq, somLeft, 0, 0);
    EXPECT_EQ(Page(0), before);
    Int(0, "PAGE")->ChangeValueFromProgram(7);
    EXPECT_EQ(TopCaption(0), QStringLiteral("A"));
    EXPECT_EQ(Int(0, "PAGE")->GetValueForProgram(), 1);
}

TEST_F(SideMenuTest, PanelsAndSignalsRememberedPerSideAndKind)
{
    SetSideMenuByProgram(SMTbAcq, 2, 3, somLeft);
    EXPECT_EQ(TopCaption(0), QStringLiteral("C"));
    EXPECT_EQ(Page(0)->ActiveSignal(), 2);
    Menu(0)->ChangeValueFromProgram(SMTrig);
    EXPECT_EQ(TopCaption(0), QStringLiteral("A"));
    Menu(0)->ChangeValueFromProgram(SMTbAcq);
    EXPECT_EQ(TopCaption(0), QStringLiteral("C"));
    EXPECT_EQ(Page(0)->ActiveSignal(), 2);
    EXPECT_EQ(Int(0, "PAGE")->GetValueForProgram(), 3);
    // The same kind on the other side starts from its own values.
    Menu(1)->ChangeValueFromProgram(SMTbAcq);
    EXPECT_EQ(TopCaption(1), QStringLiteral("A"));
    EXPECT_EQ(Page(1)->ActiveSignal(), 1);

    // Hiding both sides and showing them again brings the pages back.
    SetShownSideMenus(3);
    EXPECT_EQ(Page(0), nullptr);
    EXPECT_EQ(Page(1), nullptr);
    EXPECT_EQ(GetShownSideMenus(), 3);
    SetShownSideMenus(0);
    ASSERT_NE(Page(0), nullptr);
    EXPECT_EQ(Page(0)->MenuName(), SMTbAcq);
    EXPECT_EQ(TopCaption(0), QStringLiteral("C"));
    EXPECT_EQ(GetShownSideMenus(), 0);

    // Settings restored into the handlers, then the pages follow them.
    Menu(1)->SetInitValue(SMMeas);
    Int(1, "PAGE")->SetInitValue(2);
    UpdateBothSideMenus();
    ASSERT_NE(Page(1), nullptr);
    EXPECT_EQ(Page(1)->MenuName(), SMMeas);
    EXPECT_EQ(TopCaption(1), QStringLiteral("B"));
    SwitchPageToFirstPanel(SMMeas);
    EXPECT_EQ(TopCaption(1), QStringLiteral("A"));
    ChangePanelOfShownPage(SMMeas, 1, 3);
    EXPECT_EQ(TopCaption(1), QStringLiteral("C"));
    ChangePanelOfShownPage(SMMeas, 1, 2);  // not on panel 1: nothing
    EXPECT_EQ(TopCaption(1), QStringLiteral("C"));
}

TEST_F(SideMenuTest, HeaderFromPanelsAndDisabledPanels)
{
    SetSideMenuDisabledPanels(SMDisp, 0x02);
    ShowSideMenuPage(SMDisp, somRight, 0, 0);
    ASSERT_NE(Page(1), nullptr);
    EXPECT_EQ(Page(1)->MenuPanelCaptions(), (QStringList{"A", "C"}));
    ShowSideMenuPage(SMDisp, somRight, 0, 2);  // already shown: nothing
    Int(1, "PAGE")->ChangeValueFromProgram(2);
    EXPECT_EQ(TopCaption(1), QStringLiteral("C"));

    // One panel: a 28-pixel header without a selector; help and close buttons in place.
    ShowSideMenuPage(SMMark, somLeft, 0, 0);
    ASSERT_NE(Page(0), nullptr);
    EXPECT_EQ(Page(0)->GetHotPanelHeight(), 28);
    EXPECT_EQ(Page(0)->PanelSelector(), nullptr);
    EXPECT_EQ(Page(0)->HelpButton()->geometry(), QRect(133, 2, 63, 24));
    EXPECT_EQ(Page(0)->CloseButton()->geometry(), QRect(196, 2, 26, 24));
    EXPECT_EQ(Page(0)->HotPanel()->objectName(), QStringLiteral("Шапка_Бок_Меню"));

    // A second-line label makes a two-row selector and a 75-pixel header.
    RegisterSideMenuPageClass(SMMath, [](QWidget* o) {
        auto* p = new TTestPage(o, 3);
        auto* l = new QLabel(p);
        l->setObjectName(QStringLiteral("lblSecondLine"));
        l->setText(QStringLiteral("rows 2"));
        return p;
    });
    ShowSideMenuPage(SMMath, somLeft, 0, 0);
    EXPECT_EQ(Page(0)->GetHotPanelHeight(), 75);
    EXPECT_TRUE(Page(0)->PanelSelector()->ByString());
    EXPECT_EQ(FirstDigitOf(QStringLiteral("none")), INT_MAX);
}

TEST_F(SideMenuTest, RemoteRequestsForUnavailablePagesFallBackToChannels)
{
    Remote(QStringLiteral("GUI:SIDEMENU:RIGHT:MENU R3"));
    ASSERT_NE(Page(1), nullptr);
    EXPECT_EQ(Page(1)->MenuName(), SMUsil);
    EXPECT_EQ(Menu(1)->GetValueForProgram(), SMUsil);
    UnavailableSideMenuPages = 1u << SMEye;
    Remote(QStringLiteral("GUI:SIDEMENU:LEFT:MENU EYE"));
    EXPECT_EQ(Page(0)->MenuName(), SMUsil);
    // Program code may open the Adjustment page; service hints hold while it
    // shows: aqua tips (0xFFFF00 as a Windows colour) after 250 ms, for 30 s.
    const platform::TToolTipSettings before = platform::ToolTipSettings();
    Menu(1)->ChangeValueFromProgram(SMAdjustment);
    EXPECT_EQ(Page(1)->MenuName(), SMAdjustment);
    EXPECT_TRUE(ServiceHintsApplied());
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0, 255, 255));
    EXPECT_EQ(platform::ToolTipSettings().PauseMs, 250);
    EXPECT_EQ(platform::ToolTipSettings().HidePauseMs, 30000);
    Menu(1)->ChangeValueFromProgram(SMTrig);
    EXPECT_FALSE(ServiceHintsApplied());
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), before.Color);
    EXPECT_EQ(platform::ToolTipSettings().PauseMs, before.PauseMs);
    EXPECT_EQ(platform::ToolTipSettings().HidePauseMs, before.HidePauseMs);
    // A remote request for an available page is carried out.
    Remote(QStringLiteral("GUI:SIDEMENU:LEFT:MENU MATH"));
    EXPECT_EQ(Page(0)->MenuName(), SMMath);
}

TEST_F(SideMenuTest, CloseButtonIsOneUndoStep)
{
    Remote(QStringLiteral("GUI:SIDEMENU:LEFT:MENU HIST"));
    ASSERT_NE(Page(0), nullptr);
    Click(Page(0)->CloseButton(), {10, 10});
    EXPECT_NE(Page(0), nullptr);  // the request waits for the event loop
    QCoreApplication::processEvents();
    EXPECT_EQ(Page(0), nullptr);
    EXPECT_EQ(Menu(0)->GetValueForProgram(), SMNone);
    EXPECT_EQ(LastHiddenSideMenuKinds[0], SMHist);
    if (const TUndoFrame* f = UndoBuffer->StartUndo()) ReplayUndoFrame(*f);
    ASSERT_NE(Page(0), nullptr);
    EXPECT_EQ(Page(0)->MenuName(), SMHist);
}

TEST_F(SideMenuTest, BadKindsAndMissingHandlersAreClearErrors)
{
    EXPECT_EQ(ConvertToolbarButtonToMenuNames(16), SMAdjustment);
    EXPECT_EQ(ConvertToolbarButtonToMenuNames(17), SMNone);
    ShowSideMenuPage(TSMKinds2(20), somLeft, 0, 0);
    EXPECT_EQ(Page(0), nullptr);
    EXPECT_EQ(ShownSideMenuKinds[0], SMNone);
    if (auto* d = platform::HeadlessDialogs()) {
        ASSERT_EQ(d->Shown().size(), 2u);
        EXPECT_EQ(d->Shown()[0].Text, QStringLiteral("btn = 17 in the function ConvertToolbarButtonToMenuNames"));
        EXPECT_EQ(d->Shown()[1].Text, QStringLiteral("Нет странички меню с индексом 20"));
    }
    // Without a command tree (no side-menu handlers) pages still show and switch.
    TRootTreeSpider* const saved = RootTreeSpider;
    RootTreeSpider = nullptr;
    ShowSideMenuPage(SMSaRe, somLeft, 2, 3);
    ASSERT_NE(Page(0), nullptr);
    EXPECT_EQ(TopCaption(0), QStringLiteral("C"));
    EXPECT_FALSE(IsSideMenuShown(somLeft));  // there is no handler to say so
    SetShownSideMenus(2);
    SetSideMenuByProgram(SMTrig, 1, 1, somRight);
    EXPECT_EQ(Page(1), nullptr);
    RootTreeSpider = saved;
}
