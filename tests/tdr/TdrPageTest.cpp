// The TDR/TDT side-menu page in the running program: opened by its side-menu
// kind, its set-up panel follows the chosen channel and the mode, its output
// switch and calibration button work the settings behind them.
#include "TdrFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/Editors.h"
#include "framework/SideMenuPage.h"
#include "shell/MainWindow.h"
#include "tdr/TdrPage.h"
#include "tdr/TdrWizard.h"
#include "framework/TreeLookup.h"

namespace {

void ClickAt(QWidget* w, QPoint p)
{
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}
void Click(QWidget* w) { ClickAt(w, w->rect().center()); }
void ClickButton(TApplButtonsGrid* g, int i)
{
    const TRectL r = g->GetButtonRect(i);
    ClickAt(g, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
}

} // namespace

TEST_F(TdrProgramTest, PageFollowsChannelAndModeAndItsButtonsWork)
{
    Start(tou_ModelB04);
    // A model with a step generator has the toolbar's "TDR/TDT" button: a
    // click shows the page on the left.
    TApplCheckBtnsGrid* toolbar = Morda_fr()->MainToolbars;
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->Items().value(SMTDR), QStringLiteral("TDR/TDT"));
    ClickButton(toolbar, SMTDR);
    auto* page = dynamic_cast<TTDR_TDT_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // The set-up and the stimulus panel of the head kind this model has.
    ASSERT_EQ(page->MenuPanels().size(), 2);
    EXPECT_EQ(page->MenuPanels()[1], page->pnlTdrTdt1_9412);
    // The channel buttons follow the channel count the program works with.
    const int n = GetChannelCount();
    EXPECT_EQ(FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("Shadow:TDR:ChSelect"))->DisableBtns(),
              uint64_t(n <= 1 ? 14 : n == 2 ? 12 : n == 3 ? 8 : 0));

    // The page's output switch turns Out1 on, which makes the modes selectable.
    Click(page->ooStimulOut1On_2);
    EXPECT_EQ(Remote(QStringLiteral(":TDR:Stimul:Out1:On?;:TDR:Stimul:Td:Out1:Head?")),
              QStringLiteral("ON;Positive TD Head"));
    ClickButton(page->rbgMode, 1);
    EXPECT_EQ(Remote(QStringLiteral(":TDR:Mode?")), QStringLiteral("TDR"));

    // Choosing Ch2 points the set-up controls at Ch2's settings.
    ClickButton(page->ApplRadioBtnsGrid16, 1);
    EXPECT_EQ(page->edReferencePlane->MyHandler(), FindHandlerAt(QStringLiteral("TDR:Ch2:RefPlane")));
    EXPECT_EQ(page->rbPolarity->MyHandler(), FindHandlerAt(QStringLiteral("TDR:Ch2:Polar")));
    EXPECT_EQ(page->edBaseLineOrZeroCorr->MyHandler(), FindHandlerAt(QStringLiteral("TDR:Ch2:BaseLineTDR")));
    EXPECT_TRUE(page->rbVerticalScaleTDR->isVisible());
    // TDT takes the amplitude and zero of the transmission, and its scale grid.
    Remote(QStringLiteral(":TDR:Mode TDT"));
    EXPECT_EQ(page->edAmplitudeCorr->MyHandler(), FindHandlerAt(QStringLiteral("TDR:Ch2:RefAmplTDT")));
    EXPECT_EQ(page->edBaseLineOrZeroCorr->MyHandler(), FindHandlerAt(QStringLiteral("TDR:Ch2:RefZeroTDT")));
    EXPECT_TRUE(page->rbVerticalScaleTDT->isVisible());
    EXPECT_FALSE(page->rbVerticalScaleTDR->isVisible());
    EXPECT_FALSE(page->grab().isNull());

    // The calibration button opens the wizard for the chosen channel...
    Remote(QStringLiteral(":TDR:Mode TDR;:GSS:Ch1:Output TDR;:TB:TrigPos 0"));
    Click(page->cmndDoRefPlaneCal);
    ASSERT_TRUE(TdrWizardExists());
    EXPECT_EQ(TdrWizardWindow()->windowTitle(), QStringLiteral("TDR Calibration of the Channel 2"));
    TdrWizardWindow()->btnCancel->click();
    // ...which measures the demo's open line on Ch1.
    ClickButton(page->ApplRadioBtnsGrid16, 0);
    Click(page->cmndDoRefPlaneCal);
    ASSERT_TRUE(TdrWizardExists());
    ASSERT_TRUE(WaitFor([] { return !TdrWizardExists(); }, testsupport::kGuardMs));
    EXPECT_NEAR(GetValueForProgram(FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("TDR:Ch1:RefPlane"))), 13e-9,
                0.3e-9);
}
