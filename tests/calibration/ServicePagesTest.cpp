// The Utility and Adjustment side-menu pages in the running program: opened
// from the main menu, their controls bound to the calibration constants, the
// schedule and the demo simulator, re-pointed as the band, the channel and
// the generator change.
#include "CalibrationFixture.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "calibration/CalibrationConstants.h"
#include "calibration/AdjustmentPage.h"
#include "calibration/AutocalADC.h"
#include "calibration/AutocalTB.h"
#include "calibration/CalibrationServices.h"
#include "calibration/TimeTable.h"
#include "calibration/UtilityPage.h"
#include "display/TopTexts.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/TopTextZone.h"
#include "instrument/ModelCatalogue.h"
#include "shell/ExceptionDialog.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "framework/TreeLookup.h"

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
        if (FDemoModel >= 0) ChooseDemoModel(FDemoModel);
        Start();
    }
    // The demo instrument's model for the start.
    static void ChooseDemoModel(int model)
    {
        CreateDataFolders();
        QFile units(GetDataFolder(TDataFolder::Others) + QStringLiteral("DemoUnits.ini"));
        ASSERT_TRUE(units.open(QIODevice::WriteOnly)) << units.fileName().toStdString();
        units.write(QStringLiteral("[Demo Instrument]\r\nIndividual_Info_ModelFlashCode=%1\r\n")
                        .arg(ModelToModelFlashCode(model))
                        .toLatin1());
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
    // Utility > Adjustment with the right code typed into the access dialog.
    TAdjustment_SM_Apple* OpenAdjustment()
    {
        platform::HeadlessDialogs()->QueueText(QStringLiteral("ZX7-11Q"));
        Pick("actAdjustment");
        return LeftPage<TAdjustment_SM_Apple>();
    }
    static bool CalibratorVoltageOn() { return TreeValue(QStringLiteral("SHADOW:AdjCalVolt")) != 0; }

    // A model with four channels and all three bands, so that every channel's controls are in reach.
    int FDemoModel = tou_ModelB07;
};

// Four channels with the full band only.
class FullBandOnlyPagesTest : public ServicePagesTest {
protected:
    FullBandOnlyPagesTest() { FDemoModel = tou_ModelB10; }
};

// The demo instrument as it starts without a choice: two channels.
class TwoChannelPagesTest : public ServicePagesTest {
protected:
    TwoChannelPagesTest() { FDemoModel = -1; }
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
    EXPECT_EQ(TreeValue(QStringLiteral("SHADOW:AllChsBand")), 0);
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
    EXPECT_EQ(TreeValue(QStringLiteral("SHADOW:AllChsBand")), 2);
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
    const testsupport::TPollWhileAlive look([&] {
        auto* w = dynamic_cast<TfrmAddGenParams*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return false;
        seen = true;
        at = w->pos();
        fine = BoundPath(w->findChild<TApplRadioBtnsGrid*>(QStringLiteral("rgFineInterp")));
        close = Text(w->pbClose->Caption());
        w->pbClose->ButtonDown(0, 0, 0);
        w->pbClose->ButtonUp(0);
        return true;
    });
    ShowAddGenParams(QPoint(400, 300));
    ASSERT_TRUE(seen);
    EXPECT_EQ(at, QPoint(200, 320));
    EXPECT_EQ(fine, "SHADOW:GSS:FINEINTERP");
    EXPECT_EQ(close, "Close");
}

TEST_F(ServicePagesTest, AdjustmentPageWorksOnTheFactoryCopiesAndReloadsTheCalibrationAtClosing)
{
    // A factory value that differs from the calibration value.
    Exec(QStringLiteral(":Flash:TB:TuneVCXO 30000;:Flash:TB:AdjWrite"));
    Exec(QStringLiteral(":Flash:TB:TuneVCXO 31000;:Flash:TB:CalWrite"));
    ASSERT_EQ(Text(Exec(QStringLiteral(":Flash:TB:TuneVCXO?"))), "31000");

    TAdjustment_SM_Apple* p = OpenAdjustment();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Serving());
    EXPECT_TRUE(AdjustmentPageShown());
    EXPECT_TRUE(Morda_fr()->Menus()->Action(QStringLiteral("actAdjustment"))->isChecked());
    EXPECT_EQ(Text(Exec(QStringLiteral(":Flash:TB:TuneVCXO?"))), "30000");
    EXPECT_EQ(Text(p->edVcxoTuning->ValueStr().trimmed()), "30000");
    EXPECT_EQ(Text(p->ooCalVoltInputs->Caption()), "Calibrator Voltage (150.0 mV)");
    EXPECT_EQ(Text(p->cmdAdcCalibrate->Caption()), "Full Calibrate..");
    const struct {
        TAppl_Switcher* control;
        const char* path;
    } bound[] = {
        {p->rgBandwidth, "SHADOW:ALLCHSBAND"},
        {p->edFuture[2], "FLASH:VERTICAL:CH3:FUTURE"},
        {p->edTbBFuture, "FLASH:TB:BFUTURE"},
        {p->edClockDelay, "FLASH:VERTICAL:STROBDLY"},
        {p->cmdAdcCalibrate, "SHADOW:ADCCAL"},
        {p->cmdResetBranches, "SHADOW:FLASH:VERTICAL:RSTBRANCHES"},
        {p->edLevelCal[4], "FLASH:VERTICAL:CH5:TRIGLEVEL:GAIN"},
        {p->cmdVertStoreFactory, "FLASH:VERTICAL:ADJWRITE"},
        {p->cmdVertRecallFactory, "FLASH:VERTICAL:ADJREAD"},
        {p->rgPhasingSource, "FLASH:TB:PHASSOURCE"},
        {p->edInterpDelay, "FLASH:TB:INTERP:DELAY"},
        {p->edTrigDelay[3], "FLASH:TB:ZEROTIME:TRIG5"},
        {p->edNarrowBwCorr, "FLASH:TB:DTIMENARRBW"},
        {p->edCalVoltage[3], "FLASH:CALIBRAT:CH4:VOLTAGECODE"},
        {p->edOutCal1V, "FLASH:CALIBRAT:OUTCAL1V"},
        {p->lbFeatValue, "SHADOW:FEATVALSHOW"},
        {p->cmdCalStoreFactory, "FLASH:CALIBRAT:ADJWRITE"},
    };
    for (const auto& b : bound) EXPECT_EQ(BoundPath(b.control), b.path);
    EXPECT_EQ(Text(p->edTrigDelay[2]->ApplCompLabel()->Caption()), "Ch4 vs Ch1");
    EXPECT_FALSE(p->pbSetModelAndSerial->isVisibleTo(p));
    EXPECT_FALSE(p->pbVertInfo->isVisibleTo(p));

    // A change on the page is a factory change: "Store As Factory" for all is offered.
    Exec(QStringLiteral(":Flash:TB:TuneVCXO 30500"));
    EXPECT_FALSE(FindHandlerAt(QStringLiteral("Flash:All:AdjWrite"))->Disabled());

    // Closed without storing: the warning, and the calibration copies are back.
    platform::HeadlessDialogs()->Clear();
    Exec(QStringLiteral(":Gui:SideMenu:Left:Menu Trig"));
    EXPECT_EQ(LeftPage<TAdjustment_SM_Apple>(), nullptr);
    EXPECT_TRUE(Shown(QStringLiteral("message")).contains(QStringLiteral("Adjustmet changes will be lost!")))
        << Text(Shown(QStringLiteral("message")).join(QLatin1Char('|')));
    EXPECT_EQ(Text(Exec(QStringLiteral(":Flash:TB:TuneVCXO?"))), "31000");
    EXPECT_TRUE(FindHandlerAt(QStringLiteral("Flash:All:AdjWrite"))->Disabled());

    // Shown again, the page works on the factory copies again.
    p = OpenAdjustment();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Text(Exec(QStringLiteral(":Flash:TB:TuneVCXO?"))), "30000");
}

// The time-base calibration as the Adjustment item asks for it: the short
// procedure while the item is not checked, the full one (with the time table)
// while the Adjustment page is shown; the channel zones of the top texts are
// hidden while either runs.
TEST_F(ServicePagesTest, AdjustmentItemAsksForTheFullTimeBaseProcedure)
{
    // A phasing the demo's edge reaches at once: the short procedure succeeds.
    Exec(QStringLiteral(":Flash:TB:PhasePoint 1;:Flash:TB:AdjWrite;:Flash:TB:CalWrite"));
    const int entries = ActiveTimeTable().StepsCount;
    const int channels = GetLastChannelIndex() + 1;
    auto zonesHidden = [channels] {
        for (int c = 0; c < channels; ++c)
            if (!TopTextZone(c)->Invisible()) return false;
        return true;
    };
    ASSERT_FALSE(zonesHidden());
    // While the window is open: the largest progress it showed before its
    // end (the time table fills 40 % to 100 %), and whether the channel zones
    // stayed hidden over the refreshes.
    int progress = 0;
    bool hidden = true;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (TAutocalTBF* w = AutocalTBWindow()) {
            if (w->GetProgress() < 100) progress = std::max(progress, w->GetProgress());
            hidden = hidden && zonesHidden();
        }
    });
    watcher.start(5);
    auto run = [&] {
        progress = 0;
        hidden = true;
        Exec(QStringLiteral(":Flash:TB:Calibr:Autocal"));
        ASSERT_NE(AutocalTBWindow(), nullptr);
        EXPECT_EQ(WaitForAutocalResult(testsupport::kGuardMs), 0);
        EXPECT_EQ(AutocalTBWindow(), nullptr);
    };

    run();
    EXPECT_LT(progress, 40) << "no time table in the short procedure";
    EXPECT_TRUE(hidden);
    EXPECT_EQ(ActiveTimeTable().StepsCount, entries);
    EXPECT_FALSE(zonesHidden()) << "shown again at the end";

    ASSERT_NE(OpenAdjustment(), nullptr);
    ASSERT_TRUE(Morda_fr()->Menus()->Action(QStringLiteral("actAdjustment"))->isChecked());
    run();
    EXPECT_GE(progress, 40);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(ActiveTimeTable().StepsCount, 35);
    EXPECT_FALSE(zonesHidden());
}

TEST_F(ServicePagesTest, AdjustmentPageRetargetsItsControlsAndSwitchesTheCalibratorOff)
{
    TAdjustment_SM_Apple* p = OpenAdjustment();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->TopPanel(), p->smpnlVertical);

    // The common band: the balance and offset editors of that band, off without one.
    Exec(QStringLiteral(":Ch1:Band Middle;:Ch2:Band Middle;:Ch3:Band Middle;:Ch4:Band Middle"));
    EXPECT_EQ(Text(p->lblBandwidthHeader->text()), "Middle Bandwidth Settings");
    EXPECT_EQ(BoundPath(p->edBalance[3]), "FLASH:VERTICAL:CH4:MIDDLE:OFFSTZERO");
    EXPECT_EQ(BoundPath(p->edOffsetCal[3]), "FLASH:VERTICAL:CH4:MIDDLE:OFFSTGAIN");
    EXPECT_TRUE(p->edOffsetCal[3]->isEnabled());
    Exec(QStringLiteral(":Ch2:Band Full"));
    EXPECT_EQ(Text(p->lblBandwidthHeader->text()), "Please select Bandwidth");
    for (int n = 0; n < 4; ++n) EXPECT_FALSE(p->edBalance[n]->isEnabled() || p->edOffsetCal[n]->isEnabled()) << n;

    // "Calibrat. Voltage " on, then the Adjust selector moves to ADC: the mode goes off.
    p->ooCalVoltInputs->ButtonDown(0, 0, 0);
    p->ooCalVoltInputs->ButtonUp(0);
    ASSERT_TRUE(CalibratorVoltageOn());
    EXPECT_EQ(Text(Exec(QStringLiteral(":InOut:Calibr:Wfm?"))), "DC");
    Click(p->rgVertAdjust, 1);
    EXPECT_FALSE(CalibratorVoltageOn());
    EXPECT_EQ(Text(Exec(QStringLiteral(":InOut:Calibr:Wfm?"))), "OFF");
    EXPECT_TRUE(p->mpAdc->isVisibleTo(p));
    EXPECT_FALSE(p->mpInputs->isVisibleTo(p));
    EXPECT_GT(p->mpVertStore->y(), p->mpAdc->y() + p->mpAdc->height() - 1);

    // Another channel and branch: the ADC editors follow, and the mode goes off again.
    p->ooCalVoltAdc->ButtonDown(0, 0, 0);
    p->ooCalVoltAdc->ButtonUp(0);
    ASSERT_TRUE(CalibratorVoltageOn());
    Exec(QStringLiteral(":Ch2:Band Narrow"));
    EXPECT_TRUE(CalibratorVoltageOn()) << "a band change alone leaves the mode on";
    Click(p->rgAdcChannel, 1);
    EXPECT_FALSE(CalibratorVoltageOn());
    Click(p->rgBranch, 4);
    EXPECT_EQ(BoundPath(p->rgAdcBandwidth), "CH2:BAND");
    EXPECT_EQ(BoundPath(p->edAdcGain), "FLASH:VERTICAL:CH2:NARROW:ADCGAIN");
    EXPECT_EQ(BoundPath(p->edBranchGain), "FLASH:VERTICAL:CH2:NARROW:BRNCH5:GAIN");
    EXPECT_EQ(BoundPath(p->edBranchOffset), "FLASH:VERTICAL:CH2:NARROW:BRNCH5:OFFSET");
    EXPECT_EQ(Text(p->edBranchGain->ApplCompLabel()->Caption()), "Branch 5 Gain");
    EXPECT_EQ(Text(p->lblAdcBand->text()), "Ch2 Narrow Bw");
    EXPECT_EQ(Text(p->rgBranch->ApplCompLabel()->Caption()), "Branch (Ch2 Narrow Bw)");
    // The ADC's own band selector changes the channel's band.
    Click(p->rgAdcBandwidth, 0);
    EXPECT_EQ(Text(Exec(QStringLiteral(":Ch2:Band?"))), "FULL");
    EXPECT_EQ(BoundPath(p->edAdcGain), "FLASH:VERTICAL:CH2:FULL:ADCGAIN");

    // Time Base: the delay sub-panel and the zero-time editors of this hardware.
    Click(p->PanelSelector(), 1);
    ASSERT_EQ(p->TopPanel(), p->smpnlTimeBase);
    Click(p->rgTBAdjust, 1);
    EXPECT_TRUE(p->mpDelay->isVisibleTo(p));
    EXPECT_EQ(BoundPath(p->edDZeroTime[1]), IsHardwareVersion2() ? "FLASH:TB:TIME0V2:CH2" : "FLASH:TB:OLDTIME0:CH2");
    EXPECT_EQ(BoundPath(p->edCommonZeroTime), "FLASH:TB:ZEROTIME:COMMON");

    // The calibrator voltage follows its constant on every caption.
    Exec(QStringLiteral(":Flash:Calibrat:CalVoltage 0.2"));
    EXPECT_EQ(Text(p->ooCalVoltCalibrators->Caption()), "Calibrator Voltage (200.0 mV)");
    EXPECT_EQ(Text(p->ooCalVoltInputs->Caption()), "Calibrator Voltage (200.0 mV)");
}

TEST_F(ServicePagesTest, AdjustmentPageChangesTheHardwareFeaturesAndHidesItsRuntimeErrorPanel)
{
    TAdjustment_SM_Apple* p = OpenAdjustment();
    ASSERT_NE(p, nullptr);
    Click(p->PanelSelector(), 2);
    ASSERT_EQ(p->TopPanel(), p->smpnlCalibrators);
    EXPECT_TRUE(p->mpHwFeatures->isVisibleTo(p));
    EXPECT_FALSE(p->mpInstalled->isVisibleTo(p));

    // A bit the hardware does not have cannot stay switched on.
    Exec(QStringLiteral(":Flash:Calibrat:FeaValue 855"));
    platform::HeadlessDialogs()->QueueAnswer(platform::mrOk);
    p->pbChangeFeatures->ButtonDown(0, 0, 0);
    p->pbChangeFeatures->ButtonUp(0);
    EXPECT_EQ(Text(Exec(QStringLiteral(":Flash:Calibrat:FeaValue?"))), "854");
    EXPECT_EQ(Text(p->lbFeatValue->Caption()), "0x0356");

    // The service panel: nothing to see until the pointer rested on it.
    TRuntimeErrorPanel* e = p->pnlRuntimeError;
    QCoreApplication::processEvents();
    const QImage before = Picture(e);
    EXPECT_EQ(before.pixel(2, 2), before.pixel(before.width() / 2, before.height() / 2));
    EXPECT_EQ(e->TextColor(), e->Color());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), e->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(e, &enter);
    EXPECT_TRUE(e->ArmTimer()->isActive());
    EXPECT_EQ(e->ArmTimer()->interval(), 3000);
    e->Arm();
    EXPECT_NE(Picture(e), before) << "the text shows once the panel is armed";
    // A release on the raised panel raises the run-time error the exception dialog reports.
    platform::HeadlessDialogs()->Clear();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), e->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // Straight to the panel, guarded as the program's event loop guards every event.
    EXPECT_FALSE(RunGuarded([&] { return static_cast<QObject*>(e)->event(&release); }));
    EXPECT_EQ(Shown(QStringLiteral("exception")), QStringList{QStringLiteral("Division by zero.")});
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(e, &leave);
    EXPECT_FALSE(e->Raised());
    EXPECT_EQ(Picture(e), before);
}

TEST_F(TwoChannelPagesTest, AdjustmentPageOfATwoChannelModel)
{
    TAdjustment_SM_Apple* p = OpenAdjustment();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Text(p->edTrigDelay[2]->ApplCompLabel()->Caption()), "External vs Ch1");
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(p->edLevelZero[n]->isVisibleTo(p->mpTrigger), IsInputPresent(n)) << n;
        EXPECT_EQ(p->edLevelCal[n]->isVisibleTo(p->mpTrigger), IsInputPresent(n)) << n;
    }
}

// The ADC calibrate button names the item chosen from its menu, and a press of
// the button itself runs that item again.
TEST_F(ServicePagesTest, AdcCalibrateButtonFollowsTheChosenItem)
{
    TAdjustment_SM_Apple* p = OpenAdjustment();
    ASSERT_NE(p, nullptr);
    Click(p->rgVertAdjust, 1);
    TAppleMainCommandBtn* b = p->cmdAdcCalibrate;
    ASSERT_NE(b->PopupMenu(), nullptr);
    const auto finish = [this] {
        ASSERT_TRUE(WaitFor([] { return AutocalADCWindow() != nullptr && ADCAutocalRunning(); }, testsupport::kGuardMs));
        AutocalADCWindow()->CloseWith(2);
        ASSERT_TRUE(WaitFor([] { return !CalibrationProcedureOpen(); }, testsupport::kGuardMs));
    };
    b->MenuItemClick(b->PopupMenu()->findChild<QAction*>(TAppleMainCommandBtn::MenuItemName(3)));
    EXPECT_EQ(Text(b->Caption()), "Zero Calibrate..");
    EXPECT_EQ(AutocalADCWindow()->FMode, aadcmZero);
    finish();
    b->ButtonDown(0, 0, 0);
    b->ButtonUp(0);
    ASSERT_NE(AutocalADCWindow(), nullptr);
    EXPECT_EQ(AutocalADCWindow()->FMode, aadcmZero);
    EXPECT_EQ(Text(b->Caption()), "Zero Calibrate..");
    finish();
}

TEST_F(FullBandOnlyPagesTest, OnlyTheFullBandCanBeChosenForTheBalance)
{
    const uint64_t onlyFull = ItemBit(0) | ItemBit(2) | ItemBit(3);
    Pick("actPage1610");
    auto* u = LeftPage<TUtil_SM_Apple>();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->rgBandwidth->DisabledBtns() & onlyFull, onlyFull);
    TAdjustment_SM_Apple* p = OpenAdjustment();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->rgBandwidth->DisabledBtns() & onlyFull, onlyFull);
    Click(p->rgBandwidth, 3);
    EXPECT_EQ(TreeValue(QStringLiteral("SHADOW:AllChsBand")), 1);
}
