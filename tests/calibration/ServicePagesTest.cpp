// The Utility and Adjustment side-menu pages in the running program: opened
// from the main menu, their controls bound to the calibration constants, the
// schedule and the demo simulator, re-pointed as the band, the channel and
// the generator change.
#include "CalibrationFixture.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include "calibration/CalibrationConstants.h"
#include "calibration/UtilityPage.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "instrument/ModelCatalogue.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "waveforms/TreeLookup.h"

namespace {

std::string BoundPath(const TAppl_Switcher* c)
{
    return c && c->MyHandler() ? c->MyHandler()->Command().toUpper().toStdString() : std::string();
}
std::string Text(const QString& s) { return s.toStdString(); }

void Click(TApplButtonsGrid* g, int button)
{
    g->ButtonDown(button, 0, 0);
    g->ButtonUp(button);
}

// A picture of a control as the user sees it.
QImage Picture(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

class ServicePagesTest : public CalibrationFixture {
protected:
    void SetUp() override
    {
        CalibrationFixture::SetUp();
        // A model with four channels, so that every channel's controls are in reach.
        CreateDataFolders();
        QFile units(GetDataFolder(TDataFolder::Others) + QStringLiteral("DemoUnits.ini"));
        ASSERT_TRUE(units.open(QIODevice::WriteOnly));
        units.write(QStringLiteral("[Demo Instrument]\r\nIndividual_Info_ModelFlashCode=%1\r\n")
                        .arg(ModelToModelFlashCode(tou_ModelB07))
                        .toLatin1());
        units.close();
        Start();
    }
    // A main-menu entry as the user picks it.
    static void Pick(const char* action)
    {
        QAction* a = Morda_fr()->Menus()->Action(QLatin1String(action));
        ASSERT_NE(a, nullptr) << action;
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
    template <class T>
    static T* LeftPage()
    {
        return dynamic_cast<T*>(SideMenuPageForms[somLeft]);
    }
};

} // namespace

TEST_F(ServicePagesTest, UtilityPageBindsTheCalibrationPanelAndFollowsTheCommonBand)
{
    Pick("actPage1610");
    auto* p = LeftPage<TUtil_SM_Apple>();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->TopPanel(), p->smpnlCalibration);
    const struct {
        TAppl_Switcher* control;
        const char* path;
    } bound[] = {
        {p->rgUnit, "SHADOW:CALIBR:MODULE"},
        {p->chbgCalibrateWhen, "UTIL:CALIBRWHEN"},
        {p->edCalPeriod, "UTIL:CALPERIOD"},
        {p->edTempChange, "UTIL:TEMPCHANGE"},
        {p->cmdVertProceed, "FLASH:VERTICAL:AUTOCAL:START"},
        {p->rgBandwidth, "SHADOW:ALLCHSBAND"},
        {p->cmdVertStore, "FLASH:VERTICAL:CALWRITE"},
        {p->cmdVertRecall, "FLASH:VERTICAL:CALREAD"},
        {p->cmdVertRecallFactory, "FLASH:VERTICAL:ADJREAD"},
        {p->cmdTBProceed, "FLASH:TB:CALIBR:AUTOCAL"},
        {p->edLowVoltage, "FLASH:TB:INTERP:LOWLVL"},
        {p->cmdTBRecallFactory, "FLASH:TB:ADJREAD"},
    };
    for (const auto& b : bound) EXPECT_EQ(BoundPath(b.control), b.path);
    // What this build keeps from the user.
    for (QWidget* hidden : {static_cast<QWidget*>(p->pbVertInfo), static_cast<QWidget*>(p->pbBranchesInfo),
                            static_cast<QWidget*>(p->edVcxoTuning), static_cast<QWidget*>(p->lbLastAmplitude)})
        EXPECT_FALSE(hidden->isVisibleTo(p)) << hidden->objectName().toStdString();
    EXPECT_FALSE(p->edLowVoltage->isEnabled());

    // Channels on different bands: no common band, the balance editors are off.
    Exec(QStringLiteral(":Ch1:Band Full;:Ch2:Band Narrow"));
    EXPECT_EQ(GetTreeValue(QStringLiteral("SHADOW:AllChsBand")), 0);
    EXPECT_EQ(Text(p->lblBandwidthHeader->text()), "Please select Bandwidth");
    for (TApplEditor* e : p->edBalance) EXPECT_FALSE(e->isEnabled());
    const QRect editorArea(p->edBalance[0]->mapTo(p, QPoint(0, 0)), p->edBalance[0]->size());
    const QImage off = Picture(p).copy(editorArea);

    // Narrow from the page: the four editors serve the narrow offsets.
    Click(p->rgBandwidth, 3);
    EXPECT_EQ(Text(p->lblBandwidthHeader->text()), "Narrow Bandwidth Settings");
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(BoundPath(p->edBalance[n]), Text(QStringLiteral("FLASH:VERTICAL:CH%1:NARROW:OFFSTZERO").arg(n + 1)));
        EXPECT_TRUE(p->edBalance[n]->isEnabled());
    }
    EXPECT_NE(Picture(p).copy(editorArea), off) << "an enabled editor looks like a disabled one";
    // The editor shows what a remote client sets, and what it sets reaches the command.
    Exec(QStringLiteral(":Flash:Vertical:Ch2:Narrow:OffstZero 1.5"));
    EXPECT_EQ(Text(p->edBalance[1]->ValueStr()), "1.5 %");
    p->edBalance[2]->GetMyHandler()->SetValueFromSwitcher(-2);
    EXPECT_EQ(Text(Exec(QStringLiteral(":Flash:Vertical:Ch3:Narrow:OffstZero?"))), "-2 %");

    // A channel on another band: Different again, the editors go off.
    Exec(QStringLiteral(":Ch2:Band Middle"));
    for (TApplEditor* e : p->edBalance) EXPECT_FALSE(e->isEnabled());

    // "Unit" at Time Base swaps the sub-panel and leaves the editors as they were.
    Click(p->rgUnit, 1);
    EXPECT_TRUE(p->mpTimeBase->isVisibleTo(p));
    EXPECT_FALSE(p->mpVertical->isVisibleTo(p));
    Exec(QStringLiteral(":Ch1:Band Middle;:Ch2:Band Middle;:Ch3:Band Middle;:Ch4:Band Middle"));
    EXPECT_EQ(GetTreeValue(QStringLiteral("SHADOW:AllChsBand")), 2);
    EXPECT_EQ(BoundPath(p->edBalance[0]), "FLASH:VERTICAL:CH1:FULL:OFFSTZERO");
    EXPECT_FALSE(p->edBalance[0]->isEnabled());
    Click(p->rgUnit, 0);
    EXPECT_EQ(BoundPath(p->edBalance[0]), "FLASH:VERTICAL:CH1:MIDDLE:OFFSTZERO");
}

TEST_F(ServicePagesTest, UtilityPageDemoSignalsFollowChannelGeneratorAndOutput)
{
    Pick("actPage1620");
    auto* p = LeftPage<TUtil_SM_Apple>();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->TopPanel(), p->smpnlDemo);
    EXPECT_EQ(Text(p->rgOutput->Items().value(8)), "Lw Jit");
    EXPECT_EQ(p->rgParameters->DisabledBtns(), ItemBit(2));

    // Ch3 is fed by generator C.
    Exec(QStringLiteral(":GSS:Ch3:Generator C;:GSS:Ch3:Output Pulse;:GSS:C:Horiz:ParamMode Absolute"));
    Click(p->rgChannel, 2);
    EXPECT_EQ(BoundPath(p->rgPolarity), "GSS:CH3:POLARITY");
    EXPECT_EQ(BoundPath(p->rgGenerator), "GSS:CH3:GENERATOR");
    EXPECT_EQ(BoundPath(p->edAmplitude), "GSS:C:VERT:CH3:AMPLITUDE");
    EXPECT_EQ(BoundPath(p->edNoise), "GSS:C:VERT:CH3:NOISE");
    EXPECT_EQ(BoundPath(p->edCable), "GSS:CH3:CABLELENGTH");
    EXPECT_EQ(Text(p->lblCable->text()), "Ch3 Cable");
    EXPECT_EQ(BoundPath(p->edFrequency), "GSS:C:HORIZ:FREQUENCY");
    EXPECT_EQ(BoundPath(p->edWidth), "GSS:C:HORIZ:PULSEWIDTH");
    EXPECT_TRUE(p->edWidth->SwitherEnabled());

    // Another generator and the phase cable mode, set by a remote client.
    Exec(QStringLiteral(":GSS:Ch3:Generator B;:GSS:Ch3:CableMode Phase;:GSS:B:Horiz:ParamMode Relative"));
    EXPECT_EQ(BoundPath(p->edFrequency), "GSS:B:HORIZ:FREQUENCY");
    EXPECT_EQ(BoundPath(p->edRiseTime), "GSS:B:HORIZ:RELPULSERISET");
    EXPECT_EQ(BoundPath(p->edCable), "GSS:CH3:CABLEPHASE");

    // PRBS in PAM4: the droop editor is the ISI level.
    Exec(QStringLiteral(":GSS:Ch3:Output PRBS;:GSS:B:Vert:PrbsMode PAM4"));
    EXPECT_EQ(BoundPath(p->edDroop), "GSS:B:VERT:ISILEVEL");
    EXPECT_EQ(Text(p->edDroop->ApplCompLabel()->Caption()), "ISI Level");
    EXPECT_TRUE(p->mpPrbs->isVisibleTo(p->mpVertParams));
    Exec(QStringLiteral(":GSS:B:Vert:PrbsMode NRZ"));
    EXPECT_EQ(BoundPath(p->edDroop), "GSS:B:VERT:DROOP");
    EXPECT_EQ(Text(p->edDroop->ApplCompLabel()->Caption()), "Drop");

    // A sine has no width or edges; TDR shows its circuit instead of the PRBS settings.
    Exec(QStringLiteral(":GSS:Ch3:Output Sinewave"));
    for (TApplEditor* e : {p->edWidth, p->edRiseTime, p->edFallTime, p->edPosOvershot, p->edDroop})
        EXPECT_FALSE(e->SwitherEnabled()) << e->objectName().toStdString();
    EXPECT_FALSE(p->mpPrbs->isVisibleTo(p->mpVertParams));
    Exec(QStringLiteral(":GSS:Ch3:Output TDR"));
    EXPECT_TRUE(p->mpTdrCircuit->isVisibleTo(p->mpVertParams));
    EXPECT_EQ(BoundPath(p->ddTdrCircuit), "GSS:B:VERT:TDRCIRCUIT");

    // "Parameters" swaps the sub-panels; the auxiliary one is not offered.
    Click(p->rgParameters, 1);
    EXPECT_TRUE(p->mpHorizParams->isVisibleTo(p));
    EXPECT_FALSE(p->mpVertParams->isVisibleTo(p));
    Click(p->rgParameters, 2);
    EXPECT_TRUE(p->mpHorizParams->isVisibleTo(p));
}

TEST_F(ServicePagesTest, DemoSignalsAdditionalWindowBindsTheSimulatorKnobs)
{
    bool seen = false;
    QPoint at;
    std::string fine, close;
    std::function<void()> look = [&] {
        auto* w = dynamic_cast<TfrmAddGenParams*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) {
            QTimer::singleShot(20, look);
            return;
        }
        seen = true;
        at = w->pos();
        fine = BoundPath(w->findChild<TApplRadioBtnsGrid*>(QStringLiteral("rgFineInterp")));
        close = Text(w->pbClose->Caption());
        w->pbClose->ButtonDown(0, 0, 0);
        w->pbClose->ButtonUp(0);
    };
    QTimer::singleShot(20, look);
    ShowAddGenParams(QPoint(400, 300));
    ASSERT_TRUE(seen);
    EXPECT_EQ(at, QPoint(200, 320));
    EXPECT_EQ(fine, "SHADOW:GSS:FINEINTERP");
    EXPECT_EQ(close, "Close");
}
