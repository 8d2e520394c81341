// The access lock in front of the service functions, worked from the Utility
// menu of the running program: codes typed into the access dialog (scripted
// headless), the items it closes, and what opens behind it.
#include "WindowFixture.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "calibration/AccessLock.h"
#include "framework/SideMenuPage.h"
#include "framework/WindowServices.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/ProbeTestWindow.h"
#include "instrument/ScriptedTransport.h"
#include "shell/MainMenus.h"
#include "waveforms/AcquisitionState.h"

namespace {

using testsupport::WaitFor;

class ServiceAccessTest : public WindowTest {
protected:
    QAction* Item(const char* name) const { return W->Menus()->Action(QString::fromLatin1(name)); }
    // Utility > Adjustment, picked as the user picks it: the started program
    // has the adjustment page, so its item is there and enabled.
    void ChooseAdjustment()
    {
        ASSERT_TRUE(IsSideMenuPageClassRegistered(SMAdjustment)) << "the program has no adjustment page";
        QAction* item = Item("actAdjustment");
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
    }
    static void Type(std::initializer_list<const char*> codes)
    {
        for (const char* c : codes) platform::HeadlessDialogs()->QueueText(QString::fromLatin1(c));
    }
    static int AccessDialogRounds()
    {
        int n = 0;
        for (const auto& d : platform::HeadlessDialogs()->Shown()) n += d.Kind == QLatin1String("access");
        return n;
    }
    static int Beeps()
    {
        int n = 0;
        for (const auto& c : platform::HeadlessSound()->Calls()) n += c.FrequencyHz == 0;
        return n;
    }
    static bool AdjustmentPageShown()
    {
        for (TAppleSideMenuForm* page : SideMenuPageForms)
            if (page && page->MenuName() == SMAdjustment) return true;
        return false;
    }
};

// Three wrong codes, one of them the right one in the wrong letter case, close
// the road for the run: the item is disabled, nothing reveals the code, and a
// further request only beeps without asking.
TEST_F(ServiceAccessTest, ThreeWrongCodesCloseTheAdjustmentAndAFourthRequestOnlyBeeps)
{
    Type({"1234", "zx7-11q", "PLENDRIX"});
    ChooseAdjustment();
    EXPECT_EQ(AccessDialogRounds(), 3);
    EXPECT_FALSE(AdjustmentAccessGranted());
    EXPECT_FALSE(AdjustmentPageShown());
    EXPECT_FALSE(Item("actAdjustment")->isEnabled());
    for (const auto& d : platform::HeadlessDialogs()->Shown()) {
        const QString all = d.Caption + d.Text + d.Buttons.join(QLatin1Char(' '));
        EXPECT_FALSE(all.contains(QLatin1String("ZX7-11Q")) || all.contains(QLatin1String("Plendrix")))
            << all.toStdString();
    }

    platform::HeadlessSound()->Clear();
    Type({"ZX7-11Q"});
    EXPECT_FALSE(RunMenuService(QStringLiteral("AdjustmentAccess")));
    EXPECT_EQ(AccessDialogRounds(), 3);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_FALSE(AdjustmentAccessGranted());
}

// Cancel counts no attempt: a wrong code, Cancel, and in a new dialog a wrong
// code and the second adjustment code grant access on the third attempt; the
// item stays enabled and the page opens.
TEST_F(ServiceAccessTest, CancelCountsNoAttemptAndTheRightCodeOnTheThirdAttemptOpensThePage)
{
    Type({"wrong"});  // the second round finds nothing typed: Cancel
    ChooseAdjustment();
    EXPECT_EQ(AccessDialogRounds(), 2);
    EXPECT_FALSE(AdjustmentAccessGranted());

    Type({"also wrong", "Plendrix"});
    ChooseAdjustment();
    EXPECT_TRUE(AdjustmentAccessGranted());
    EXPECT_FALSE(AdjustmentAccessClosed());
    EXPECT_EQ(AccessDialogRounds(), 4);
    EXPECT_TRUE(Item("actAdjustment")->isEnabled());
    EXPECT_TRUE(AdjustmentPageShown());
    // Access lasts for the run: no further question.
    EXPECT_TRUE(RunMenuService(QStringLiteral("AdjustmentAccess")));
    EXPECT_EQ(AccessDialogRounds(), 4);
}

// The probe test has its own code and counter: the adjustment code does not
// open it, the right code on the third attempt opens the probe test window,
// and its item is disabled afterwards all the same. The adjustment's own code
// still works on its first attempt.
TEST_F(ServiceAccessTest, ProbeTestCodeOpensTheProbeTestWindowAndClosesItsItemAfterThreeAttempts)
{
    // The item is offered for instruments with the front-panel interface: a
    // connected one of that brand and model, as its start shows the menus.
    SetRunControl(0);
    ASSERT_TRUE(WaitFor([] { return !AcquisitionRunning(); }));
    auto script = ConnectScriptedInstrument(TTransportKind::tkUsb, nullptr);
    const QString signature = InstrumentSignature();
    const TModelOfUnit model = CurrentModel();
    SetInstrumentSignature(QStringLiteral("Orvane Q470A"));
    SetCurrentModel(tou_ModelB05);
    W->ShowHideEnableDisableModelSensitiveMenu();
    QAction* probe = Item("actProbeTest");
    ASSERT_TRUE(probe->isVisible());
    ASSERT_TRUE(probe->isEnabled());
    Type({"tarvok", "ZX7-11Q", "Tarvok"});
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (TfrmTestProbe* form = TestProbeForm()) {
            opened = true;
            form->btnExit->click();
        }
    });
    probe->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(ProbeTestAccessGranted());
    EXPECT_FALSE(probe->isEnabled());
    EXPECT_EQ(TestProbeForm(), nullptr);
    EXPECT_FALSE(AdjustmentAccessGranted());
    SetCurrentModel(model);
    SetInstrumentSignature(signature);
    CurrentInterface()->Define(QStringLiteral("Demo"));
    SetUsbTransport(nullptr);

    Type({"ZX7-11Q"});
    ChooseAdjustment();
    EXPECT_TRUE(AdjustmentAccessGranted());
    EXPECT_EQ(AccessDialogRounds(), 4);
}

} // namespace
