// The acquisition side-menu pages in the running program: they show their
// controls bound to the commands, and follow the commands a remote client
// changes as well as their own controls.
#include "StartedProgram.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "acquisition/AcquisitionPages.h"
#include "acquisition/BitRateDialog.h"
#include "acquisition/TriggerCommands.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/SelectorHandlers.h"
#include "waveforms/MathPage.h"
#include "waveforms/ZoomPanel.h"

namespace {

QString BoundPath(const TAppl_Switcher* c) { return c && c->MyHandler() ? c->MyHandler()->Command().toUpper() : QString(); }

void Click(TApplButtonsGrid* g, int button)
{
    g->ButtonDown(button, 0, 0);
    g->ButtonUp(button);
}

struct PagesProgram : StartedProgram {
    template <class T>
    T* Show(const char* menu)
    {
        Exec(QStringLiteral(":Gui:SideMenu:Left:Menu ") + QLatin1String(menu));
        return dynamic_cast<T*>(SideMenuPageForms[somLeft]);
    }
    // A page the window keeps off its menus and refuses to remote commands,
    // shown by the program itself.
    template <class T>
    T* ShowByProgram(TSMKinds2 kind)
    {
        SetSideMenuByProgram(kind, 0, 0, somLeft);
        return dynamic_cast<T*>(SideMenuPageForms[somLeft]);
    }
};

} // namespace

TEST_F(PagesProgram, TriggerPageFollowsHoldoffModeSourceAndStyle)
{
    auto* p = Show<TTrig_SM_Apple>("Trig");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(BoundPath(p->rgHoldoffMode), QStringLiteral("INSTR:TRIG:HOLDOFFMD"));
    EXPECT_EQ(BoundPath(p->edHoldoff), QStringLiteral("TRIG:HOLDOFFTIME"));
    EXPECT_FALSE(p->edHoldoffRandMax->VisibleWanted());
    EXPECT_FALSE(p->pbtnForseTrigger->isEnabled());

    Exec(QStringLiteral(":INSTR:Trig:HoldoffMd Random"));
    EXPECT_EQ(BoundPath(p->edHoldoff), QStringLiteral("TRIG:HOFFRANDMIN"));
    EXPECT_EQ(p->edHoldoff->ApplCompLabel()->Caption(), QStringLiteral("Min Holdoff"));
    EXPECT_TRUE(p->edHoldoffRandMax->VisibleWanted());

    Exec(QStringLiteral(":Trig:Analog:Source Ch2"));
    EXPECT_EQ(p->rgAnalogTrigSource_DiffBtnCnt->ItemIndex(), 1);
    EXPECT_EQ(BoundPath(p->rbAnalogSlope), QStringLiteral("TRIG:ANALOG:CH2:SLOPE"));
    EXPECT_EQ(BoundPath(p->edParameter), QStringLiteral("TRIG:ANALOG:CH2:LEVEL"));
    // The page's own control changes the command.
    Click(p->rbAnalogSlope, 1);
    EXPECT_EQ(Exec(QStringLiteral(":Trig:Analog:Ch2:Slope?")), QStringLiteral("NEG"));

    Exec(QStringLiteral(":Trig:Analog:Style IntClock"));
    EXPECT_EQ(BoundPath(p->edParameter), QStringLiteral("TRIG:ANALOG:INTCLKPERIOD"));
    EXPECT_EQ(p->edParameter->ApplCompLabel()->Caption(), QStringLiteral("Int. Rate Period"));
}

TEST_F(PagesProgram, TimebasePageSwapsTheSegmentPanelAndMarksTheAutomaticMode)
{
    auto* p = Show<TTbAcq_SM_Apple>("Acq");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(BoundPath(p->edTbTrigPos), QStringLiteral("TB:TRIGPOS"));
    EXPECT_EQ(BoundPath(p->edDelay), QStringLiteral("TB:DELAY"));
    EXPECT_EQ(BoundPath(p->edRecLength), QStringLiteral("INSTR:TIMEBASE:RECLEN"));
    // The timebase panel's "Bit Rate List.." button opens the list's dialog.
    // 155.52M typed and OK pressed select that rate, the sixth of the list
    // file's defaults, in "TB:BitRate": "155.52 M" with the prefix in place
    // of the point is the item "155M52".
    TApplePassiveBtn* bitRates = nullptr;
    for (QWidget* w : p->smpnlTbAcq_TB->findChildren<QWidget*>())
        if (auto* b = dynamic_cast<TApplePassiveBtn*>(w); b && b->Caption() == QStringLiteral("Bit Rate List.."))
            bitRates = b;
    ASSERT_NE(bitRates, nullptr);
    EXPECT_TRUE(bitRates->isVisibleTo(p));
    EXPECT_TRUE(bitRates->isEnabled());
    QString title;
    {
        const testsupport::TPollWhileAlive answer([&] {
            auto* d = dynamic_cast<TfrmBitRateList*>(QApplication::activeModalWidget());
            if (!d) return false;
            title = d->windowTitle();
            d->cbBitRate->setEditText(QStringLiteral("155.52M"));
            d->pbOk->click();
            return true;
        });
        QTest::mouseClick(bitRates, Qt::LeftButton, {}, QPoint(bitRates->width() / 2, bitRates->height() / 2));
    }
    EXPECT_EQ(title, QStringLiteral("Bit Rate List"));
    EXPECT_EQ(Exec(QStringLiteral(":TB:BitRate?")), QStringLiteral("155M52"));

    Exec(QStringLiteral(":INSTR:TimeBase:SampleModeSet RealTime;:Acq:Mode Segmented"));
    EXPECT_TRUE(p->mpSegmentAcqMode->isVisibleTo(p->smpnlTbAcq_Acq));
    EXPECT_FALSE(p->mpNonSegmentAcqMode->isVisibleTo(p->smpnlTbAcq_Acq));
    Exec(QStringLiteral(":Acq:Mode HighRes"));
    EXPECT_FALSE(p->mpSegmentAcqMode->isVisibleTo(p->smpnlTbAcq_Acq));
    EXPECT_EQ(BoundPath(p->edModesParam), QStringLiteral("ACQ:HIRESBITS"));
    EXPECT_EQ(p->edModesParam->ApplCompLabel()->Caption(), QStringLiteral("Resolution"));

    // Auto marks the mode in force; another selector removes every mark.
    Exec(QStringLiteral(":INSTR:TimeBase:SampleModeSet Auto"));
    const QStringList items = p->rgSamplingMode_DiffBtnCnt->Items();
    EXPECT_EQ(items.filter(QStringLiteral("● ")).size(), 1);
    EXPECT_TRUE(items[GetSamplingMode()].startsWith(QStringLiteral("● ")));
    Exec(QStringLiteral(":INSTR:TimeBase:SampleModeSet Roll"));
    EXPECT_TRUE(p->rgSamplingMode_DiffBtnCnt->Items().filter(QStringLiteral("● ")).isEmpty());
}

TEST_F(PagesProgram, ChannelAndGeneratorPagesFollowTheirChannelAndWaveform)
{
    Exec(QStringLiteral(":Ch3:Display ON"));
    auto* c = Show<TChan_SM_Apple>("Ch");
    ASSERT_NE(c, nullptr);
    c->asooCh[2]->ButtonDown(0, 0, 0);
    c->asooCh[2]->ButtonUp(0);
    EXPECT_EQ(c->ActiveSignal(), 3);
    EXPECT_EQ(BoundPath(c->aeScale), QStringLiteral("CH3:SCALE"));
    EXPECT_EQ(BoundPath(c->aePosition), QStringLiteral("CH3:POSITION"));
    // The model panel's deskew editor stays hidden when the deskew changes.
    auto* deskew = c->findChild<TApplEditor*>(QStringLiteral("edDeskew"));
    ASSERT_NE(deskew, nullptr);
    EXPECT_EQ(BoundPath(deskew), QStringLiteral("CH3:DESKEW"));
    Exec(QStringLiteral(":Ch3:Deskew 1e-10"));
    EXPECT_FALSE(deskew->isVisibleTo(c));
    Click(c->rbgUnit, 2);
    EXPECT_EQ(Exec(QStringLiteral(":Ch3:Atten:Unit?")), QStringLiteral("DB"));
    EXPECT_EQ(BoundPath(c->edAttenuation), QStringLiteral("CH3:ATTEN:DB"));
    // "Measure.." and "Label" act on the page's channel.
    Exec(QStringLiteral(":Ch2:Display ON"));
    c->asooCh[1]->ButtonDown(0, 0, 0);
    c->asooCh[1]->ButtonUp(0);
    for (const char* name : {"pbActionMeasure", "pbLabel"}) {
        auto* b = c->findChild<TApplePassiveBtn*>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        b->ButtonDown(0, 0, 0);
        b->ButtonUp(0);
    }
    EXPECT_NE(Exec(QStringLiteral(":Meas:Display?")), QStringLiteral("OFF"));
    EXPECT_EQ(Exec(QStringLiteral(":Meas:DisplSrc?")).toUpper(), QStringLiteral("CH2"));
    EXPECT_EQ(Exec(QStringLiteral(":Label:Source?")).toUpper(), QStringLiteral("CH2"));

    // "Math.." makes the channel the first operand of every function, switched
    // off and back in the first category, and the math page takes this page's
    // place, on its second panel.
    Exec(QStringLiteral(":F2:On ON;:F2:Category Trigonom;:F3:Category FFT"));
    auto* math = c->findChild<TApplePassiveBtn*>(QStringLiteral("bpActionMath"));
    ASSERT_NE(math, nullptr);
    math->ButtonDown(0, 0, 0);
    math->ButtonUp(0);
    ASSERT_TRUE(WaitFor([] { return dynamic_cast<TMath_SM_Apple*>(SideMenuPageForms[somLeft]) != nullptr; }, testsupport::kGuardMs));
    EXPECT_EQ(Exec(QStringLiteral(":F1:Source1?;:F4:Source1?;:F2:On?;:F2:Category?;:F3:Category?")).toUpper(),
              QStringLiteral("CH2;CH2;OFF;ARITHM;ARITHM"));
    auto* page = dynamic_cast<TMath_SM_Apple*>(SideMenuPageForms[somLeft]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ActivePanel(), 1);

    auto* a = ShowByProgram<TAWG_SM_Apple>(SMAWG);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(BoundPath(a->edExtra), QStringLiteral("AWG:OUT1:DUTYCYC"));
    Exec(QStringLiteral(":AWG:Out1:Wfm Pulse"));
    EXPECT_EQ(BoundPath(a->edExtra), QStringLiteral("AWG:OUT1:WIDTH"));
    a->asooOut[1]->ButtonDown(0, 0, 0);
    a->asooOut[1]->ButtonUp(0);
    EXPECT_EQ(a->ActiveSignal(), 2);
    Exec(QStringLiteral(":AWG:Out2:Wfm Ramp"));
    EXPECT_EQ(BoundPath(a->edExtra), QStringLiteral("AWG:OUT2:SYMMETRY"));
}

// The channel page's zoom panel works on the zone of the page's own side: on
// the right side its zone selector is the right side's, the zone's controls,
// headings and delete button follow the zone chosen there, and the page's
// channel becomes that zone's source, whose vertical zoom the panel then sets.
TEST_F(PagesProgram, ChannelPageZoomPanelFollowsItsSideZoneAndChannel)
{
    Exec(QStringLiteral(":Ch2:Display ON;:Zooms:AddZone;:Zooms:AddZone"));
    Exec(QStringLiteral(":Gui:SideMenu:Right:Menu Ch;:Gui:SideMenu:Right:Page 2"));
    auto* c = dynamic_cast<TChan_SM_Apple*>(SideMenuPageForms[somRight]);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->Zoom, nullptr);
    TZoomPanel& z = *c->Zoom;
    EXPECT_EQ(BoundPath(z.rgActiveZoom), QStringLiteral("SHADOW:ZOOMSRIGHT:ACTIVEZOOM"));
    Click(z.rgActiveZoom, 1);
    auto* rightZone = dynamic_cast<TRadioSwApplHandler*>(RootTreeSpider->GetHandlerOfCommand(QStringLiteral("Shadow:ZoomsRight:ActiveZoom")));
    ASSERT_NE(rightZone, nullptr);
    EXPECT_EQ(rightZone->GetValueForProgram(), 1);  // the second zone
    EXPECT_EQ(z.lblHorZoom->text(), QStringLiteral("Horizontal Zoom Z2"));
    EXPECT_EQ(z.lblVertZoom->text(), QStringLiteral("Vertical Zoom Z2"));
    EXPECT_EQ(z.smcmdDelZone->Caption(), QStringLiteral("Delete Zoom Zone Z2"));
    EXPECT_EQ(BoundPath(c->findChild<TApplEditor*>(QStringLiteral("edHorFactor"))), QStringLiteral("ZOOM2:HORFACTOR"));

    c->asooCh[1]->ButtonDown(0, 0, 0);
    c->asooCh[1]->ButtonUp(0);
    EXPECT_EQ(c->ActiveSignal(), 2);
    EXPECT_EQ(Exec(QStringLiteral(":Zoom2:Source?")).toUpper(), QStringLiteral("CH2"));
    EXPECT_EQ(BoundPath(c->findChild<TApplEditor*>(QStringLiteral("edVertFactor"))), QStringLiteral("ZOOM2:CH2:VERTFACTOR"));
}
