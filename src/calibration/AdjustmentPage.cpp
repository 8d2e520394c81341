/*
 * Builds the adjustment side menu page, whose controls are bound to instrument settings by
 * mnemonics put together from the group names of the panels around them. A page created while
 * access is granted reads the adjustment copies of the calibration when first shown; when it
 * leaves or is freed it switches the calibrator voltage off, warns about lost changes and reads
 * the normal copies back. Without access the page is still built but does none of this. Selectors
 * for channel, band and branch do not have controls of their own for each choice: a change
 * retargets one shared set and shows the matching sub-panel. The registration at the end lets the
 * calibration code find and refresh shown pages without holding a pointer to one.
 */
#include "calibration/AdjustmentPage.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "acquisition/ChannelAccess.h"
#include "calibration/AutocalADC.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationHandlers.h"
#include "calibration/CalibrationHost.h"
#include "calibration/FlashStorage.h"
#include "calibration/HardwareFeatures.h"
#include "calibration/IndividualData.h"
#include "common/NumericHelpers.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DataFolders.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/OtherHandlers.h"
#include "framework/PageBuilder.h"
#include "instrument/CalibrationState.h"
#include "instrument/FirmwareVersions.h"
#include "instrument/ModelCatalogue.h"
#include "waveforms/SignalIndex.h"

namespace {

constexpr int kRuntimeErrorDelayMs = 3000;

// "Store As Factory" and "Recall Factory" side by side, the hidden "Info..." under them.
void FactoryStoreAndRecall(TPageBuilder& b, const char* module, TAppleSideMenuCommandBtn*& store,
                           TAppleSideMenuCommandBtn*& recall, TApplePassiveBtn*& info)
{
    const QString m = QLatin1String(module);
    // The module name goes only into the object names. AdjWrite and AdjRead are the same for all
    // modules, and the group mnemonic of the panel the buttons sit in tells which module is stored
    // or recalled.
    store = b.Command(QStringLiteral("cmd%1StoreFactory").arg(m), QStringLiteral("Store As Factory"),
                      QStringLiteral("AdjWrite"), 0, 2);
    recall = b.Command(QStringLiteral("cmd%1RecallFactory").arg(m), QStringLiteral("Recall Factory"),
                       QStringLiteral("AdjRead"), 1, 2);
    b.EndRow();
    // Developer buttons: built, not shown in this build.
    info = b.Passive(QStringLiteral("pb%1Info").arg(m), QStringLiteral("Info..."), 0, 1);
    info->OnUpdateMe = [](TAppl_Switcher*) { ShowFlashIdentReport(); };
    info->SetSwitherVisible(false);
}

TApplOnOffButton* CalibratorVoltageButton(TPageBuilder& b, const char* name)
{
    // Each of the three panels gets such a button under the same mnemonic, so they are three views
    // of one switch. The caption given here is soon replaced by one with the voltage, see
    // WriteVoltageValueToAllSwitchers.
    TApplOnOffButton* o =
        b.OnOffButton(QLatin1String(name), QStringLiteral("Calibrat. Voltage "), QStringLiteral(":Shadow:AdjCalVolt"), 0, 1);
    b.EndRow();
    return o;
}

// The panel below a sub-panel of several that share one place follows the one shown.
void PlaceBelow(QWidget* follower, const QWidget* shown)
{
    // Only the vertical position changes: a panel shown at y 60 with height 300 puts the follower
    // at 360 plus the gap.
    follower->move(follower->x(), shown->y() + shown->height() + TPageBuilder::kGap);
}

bool AccessGranted()
{
    // A hook that nobody has installed counts as no access.
    return CalibrationHost().AdjustmentAccessGranted && CalibrationHost().AdjustmentAccessGranted();
}

} // namespace

// ============================================================================
// Generate Runtime Error
// ============================================================================

TRuntimeErrorPanel::TRuntimeErrorPanel(QWidget* parent) : TPanel(parent)
{
    setObjectName(QStringLiteral("pnlRuntimeError"));
    SetCaption(QStringLiteral("Generate Runtime Error"));
    // White darkened a little, and the text in the same colour: nothing to see.
    const uint32_t c = DivideColor(0xFFFFFF, 1.03);
    // The lowest byte of the colour word is red and the highest of the three is blue; for a grey
    // such as this one all three are equal.
    SetColor(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    FTextColor = Color();
    FTimer = new QTimer(this);
    // Single shot, started when the pointer enters and stopped when it leaves, so the panel arms
    // only after the pointer has stayed on it for the whole delay.
    FTimer->setSingleShot(true);
    FTimer->setInterval(kRuntimeErrorDelayMs);
    connect(FTimer, &QTimer::timeout, this, [this] { Arm(); });
}

void TRuntimeErrorPanel::Arm()
{
    FTextColor = QColor(128, 0, 0);
    FRaised = true;
    update();
}

void TRuntimeErrorPanel::enterEvent(QEnterEvent* e)
{
    FTimer->start();
    TPanel::enterEvent(e);
}

// Leaving disarms the panel and hides the text again, so the next visit has to wait the full delay
// once more.
void TRuntimeErrorPanel::leaveEvent(QEvent* e)
{
    FTimer->stop();
    FTextColor = Color();
    FRaised = false;
    update();
    TPanel::leaveEvent(e);
}

void TRuntimeErrorPanel::mouseReleaseEvent(QMouseEvent* e)
{
    // The base class finishes with the release first, because the call below may not come back in
    // the normal way.
    TPanel::mouseReleaseEvent(e);
    // The service test of the exception dialog: an integer division by zero.
    if (FRaised) GenerateRuntimeError();
}

void TRuntimeErrorPanel::paintEvent(QPaintEvent* e)
{
    TPanel::paintEvent(e);
    QPainter p(this);
    // Light lines at the top and left and dark ones at the bottom and right make the armed panel
    // look like a raised button. The last visible pixel is at width - 1 and height - 1.
    if (FRaised) {
        p.setPen(Qt::white);
        p.drawLine(0, 0, width() - 1, 0);
        p.drawLine(0, 0, 0, height() - 1);
        p.setPen(Qt::darkGray);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    }
    p.setPen(FTextColor);
    p.drawText(rect(), Qt::AlignCenter, Caption());
}

// ============================================================================
// The page
// ============================================================================

TAdjustment_SM_Apple::TAdjustment_SM_Apple(QWidget* owner) : TAppleSideMenuForm(owner)
{
    FLoading = true;
    // Decided once, at creation: access granted later does not turn an existing page into a
    // serving one, a new page has to be made.
    FServing = AccessGranted();
    setObjectName(QStringLiteral("Adjustment_SM_Apple"));
    setWindowTitle(QStringLiteral("Adjustment Side Menu"));
    resize(230, 700);
    BuildVerticalPanel();
    BuildTimeBasePanel();
    BuildCalibratorsPanel();
    // The sub-panels were placed after their controls were bound: bind again.
    for (TApplMenuPanel* p : {smpnlVertical, smpnlTimeBase, smpnlCalibrators}) p->ReRegisterAllSwithersAfterChangeGroupMnemonic(nullptr);
    FLoading = false;
    ApplyLanguage();
}

// When the page has already left its side, Leave runs a second time here; FServing is false by
// then, so the calibrator, the warning and the calibration read are not repeated.
TAdjustment_SM_Apple::~TAdjustment_SM_Apple()
{
    // Freed without leaving its side first (the window goes).
    Leave();
}

void TAdjustment_SM_Apple::Leave()
{
    // The controls still exist but follow nothing any more.
    TAppleSideMenuForm::Leave();
    // A page built without access has not loaded the adjustment copies, so there is nothing to put
    // back.
    if (!FServing) return;
    FServing = false;  // once, whether the page leaves or is freed
    SwitchAdjCalVoltOff();
    // The warning has to come before the read below, which replaces the adjusted values in memory
    // with the normal copies.
    WarnAdjustmentChangesLost();
    // At program end the normal copies are no longer needed, so the read is left out.
    if (!ApplicationTerminated()) ReadCalibration(camAll, kCopyCalibre);
}

// Makes a change of the selector switch the calibrator voltage off and retarget the page. It takes
// the selector's single OnUpdateMe slot, so a handler assigned later would replace this behaviour.
// Call it after the initial index is set, since the index found here is the one later updates are
// compared with.
void TAdjustment_SM_Apple::SwitchesCalibratorOff(TApplRadioBtnsGrid* selector)
{
    // Held by shared pointer because the handler outlives this function and may be copied; all
    // copies then see the same last index.
    auto last = std::make_shared<int>(selector->ItemIndex());
    selector->OnUpdateMe = [this, selector, last](TAppl_Switcher*) {
        // OnUpdateMe also comes for refreshes that change nothing. Without this test each of them
        // would switch off a calibrator voltage the user had just turned on.
        if (selector->ItemIndex() == *last) return;
        *last = selector->ItemIndex();
        // A page without access must not send anything to the instrument, but its controls still
        // follow the selection.
        if (FServing) SwitchAdjCalVoltOff();
        UpdateFewMnemonics();
    };
}

void TAdjustment_SM_Apple::BuildVerticalPanel()
{
    // The three sub-panels for inputs, ADC and trigger are built one over another at the same top,
    // and one of them is visible at a time; the store and recall buttons move to sit below it.
    smpnlVertical = NewServiceMenuPanel(this, "smpnlVertical", QStringLiteral("Vertical"), QStringLiteral("Flash:Vertical"), 0);
    const auto update = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    TPageBuilder b(smpnlVertical);
    rgVertAdjust = b.Radio(QStringLiteral("rgVertAdjust"), QStringLiteral("Adjust"), Items({"Inputs", "ADC", "Trigger"}), 3,
                           QStringLiteral("None Handler"));
    rgVertAdjust->SetIgnoreOffHandler(true);
    // This selector chooses what the page shows, not an instrument value, so its first item is set
    // by hand, and before the next line takes it as the last index.
    rgVertAdjust->SetInitialItemIndex(0);
    SwitchesCalibratorOff(rgVertAdjust);

    // Remembered so that the builder can be set back to it before each of the sub-panels that
    // share this place.
    const int subTop = b.Y();
    mpInputs = b.SubPanel(QStringLiteral("mpInputs"), QString(), 0);
    {
        // A nested builder counts from the top left corner of its own sub-panel and takes the
        // parent's width; FitToBuilder then sets the height from what was placed.
        TPageBuilder i(mpInputs, 0, 0, b.Width());
        rgBandwidth = AddCommonBandSelector(i, this, lblBandwidthHeader);
        for (int n = 0; n < 4; ++n) {
            // Full is only the band to start with: ChangeVerticallMnemonics rewrites these
            // mnemonics for the common band in use.
            edBalance[n] = i.Editor(QStringLiteral("edBalance%1").arg(n + 1), QStringLiteral("Ch%1 Balance").arg(n + 1),
                                    QStringLiteral("Ch%1:Full:OffstZero").arg(n + 1));
            edOffsetCal[n] = i.Editor(QStringLiteral("edOffsetCal%1").arg(n + 1), QStringLiteral("Ch%1 Offset Cal").arg(n + 1),
                                      QStringLiteral("Ch%1:Full:OffstGain").arg(n + 1));
        }
        for (int n = 0; n < 3; ++n)
            edFuture[n] = i.Editor(QStringLiteral("edFuture%1").arg(n + 1), QStringLiteral("Ch%1 Future").arg(n + 1),
                                   QStringLiteral("Ch%1:Future").arg(n + 1));
        // The leading colon makes the mnemonic a full path. Without it the group Flash:Vertical of
        // this panel would be put in front and the time base setting would not be reached.
        edTbBFuture = i.Editor(QStringLiteral("edTbBFuture"), QStringLiteral("TB: B Future"), QStringLiteral(":Flash:TB:BFuture"));
        ooCalVoltInputs = CalibratorVoltageButton(i, "ooCalVoltInputs");
        FitToBuilder(mpInputs, i);
    }
    b.SetY(subTop);
    mpAdc = b.SubPanel(QStringLiteral("mpAdc"), QString(), 0);
    {
        TPageBuilder a(mpAdc, 0, 0, b.Width());
        edClockWidth = a.Editor(QStringLiteral("edClockWidth"), QStringLiteral("Clock Width"), QStringLiteral("StrobWidth"));
        edClockDelay = a.Editor(QStringLiteral("edClockDelay"), QStringLiteral("Clock Delay"), QStringLiteral("StrobDly"));
        rgAdcChannel = a.Radio(QStringLiteral("rgAdcChannel"), QStringLiteral("Channel"), Items({"Ch1", "Ch2", "Ch3", "Ch4"}), 4,
                               QStringLiteral(":SHADOW:Flash:Vertical:Channel"));
        SwitchesCalibratorOff(rgAdcChannel);
        // Bound to channel 1 at first; RetargetAdcControls moves it to the channel chosen above.
        rgAdcBandwidth = a.Radio(QStringLiteral("rgAdcBandwidth"), QStringLiteral("Bandwidth"), Items({"Full", "Middle", "Narrow"}),
                                 3, QStringLiteral(":Ch1:Band"));
        // Unlike the channel and branch selectors, a change of band only retargets the controls
        // and does not pass through SwitchesCalibratorOff.
        rgAdcBandwidth->OnUpdateMe = update;
        // Channel, band and branch panels are nested so that each adds one part of the path: the
        // gain editor inside starts as Flash:Vertical:Ch1:Full:Brnch1:Gain. Choosing another
        // branch then means renaming one group instead of rebinding each editor.
        mpAdcChannel = a.SubPanel(QStringLiteral("mpAdcChannel"), QStringLiteral("Ch1"), 0);
        {
            TPageBuilder c(mpAdcChannel, 0, 0, a.Width());
            mpAdcBand = c.SubPanel(QStringLiteral("mpAdcBand"), QStringLiteral("Full"), 0);
            {
                TPageBuilder d(mpAdcBand, 0, 0, c.Width());
                lblAdcBand = ServiceHeading(mpAdcBand, "lblAdcBand", QStringLiteral("Ch1 Full Bw"), d.Y(), d.Width());
                d.Skip(18);
                edAdcGain = d.Editor(QStringLiteral("edAdcGain"), QStringLiteral("ADC Gain"), QStringLiteral("AdcGain"));
                edAdcRef = d.Editor(QStringLiteral("edAdcRef"), QStringLiteral("ADC Reference"), QStringLiteral("AdcRef"));
                rgBranch = d.Radio(QStringLiteral("rgBranch"), QStringLiteral("Branch (Ch1 Full Bw)"),
                                   Items({"1", "2", "3", "4", "5", "6", "7", "8"}), 8, QStringLiteral("None Handler"));
                rgBranch->SetIgnoreOffHandler(true);
                rgBranch->SetInitialItemIndex(0);
                SwitchesCalibratorOff(rgBranch);
                mpBranch = d.SubPanel(QStringLiteral("mpBranch"), QStringLiteral("Brnch1"), 0);
                {
                    TPageBuilder k(mpBranch, 0, 0, d.Width());
                    edBranchGain = k.Editor(QStringLiteral("edBranchGain"), QStringLiteral("Branch 1 Gain"), QStringLiteral("Gain"));
                    edBranchOffset = k.Editor(QStringLiteral("edBranchOffset"), QStringLiteral("Branch 1 Offset"),
                                              QStringLiteral("Offset"));
                    FitToBuilder(mpBranch, k);
                    // The sub-panel was created with height 0, before its content was known, so
                    // the outer builder has to be advanced by hand. The same step follows at each
                    // level outwards; without it the next controls would lie over this panel.
                    d.Skip(k.Y());
                }
                FitToBuilder(mpAdcBand, d);
                c.Skip(d.Y());
            }
            FitToBuilder(mpAdcChannel, c);
            a.Skip(c.Y());
        }
        // Made without the builder, so position and width are taken from it by hand and EndRow
        // below moves it on to the next row.
        cmdAdcCalibrate = new TAppleMainCommandBtn(mpAdc);
        cmdAdcCalibrate->setObjectName(QStringLiteral("cmdAdcCalibrate"));
        cmdAdcCalibrate->SetCaption(QStringLiteral("Full Calibrate.."));
        cmdAdcCalibrate->setGeometry(a.Left(), a.Y(), a.Width(), TPageBuilder::kButton);
        cmdAdcCalibrate->SetLabelInvisible(true);
        cmdAdcCalibrate->SetMnemonics(QStringLiteral(":Shadow:ADCCal"));
        // The order counts: ChangeCapt_ADCCalibrateBtn uses the number of the chosen item as an
        // index into its own list of captions.
        cmdAdcCalibrate->SetMenuItems(Items({"Full Everywhere", "Full Calibration", "Gain Calibration", "Zero Calibration"}));
        // Also after a remote "Shadow:ADCCal": the handler refreshes its buttons.
        cmdAdcCalibrate->OnUpdateMe = [this](TAppl_Switcher*) { ChangeCapt_ADCCalibrateBtn(); };
        a.EndRow();
        pbBranchesInfo = a.Passive(QStringLiteral("pbBranchesInfo"), QStringLiteral("Branches Info"), 0, 2);
        // The channel is asked for at the click, so the report is for the channel selected then
        // and not for the one at build time.
        pbBranchesInfo->OnUpdateMe = [](TAppl_Switcher*) { ShowBranchInfo(GetAdjustChannel()); };
        cmdResetBranches = a.Command(QStringLiteral("cmdResetBranches"), QStringLiteral("Reset Branches"),
                                     QStringLiteral(":SHADOW:Flash:Vertical:RstBranches"), 1, 2);
        a.EndRow();
        ooCalVoltAdc = CalibratorVoltageButton(a, "ooCalVoltAdc");
        FitToBuilder(mpAdc, a);
    }
    mpAdc->setVisible(false);
    b.SetY(subTop);
    mpTrigger = b.SubPanel(QStringLiteral("mpTrigger"), QString(), 0);
    {
        TPageBuilder t(mpTrigger, 0, 0, b.Width());
        // Five inputs, the last one external. Only its caption differs: for n = 4 the editor reads
        // Ext Level Zero while its mnemonic is Ch5:TrigLevel:Zero.
        for (int n = 0; n < 5; ++n) {
            const QString name = n < 4 ? QStringLiteral("Ch%1").arg(n + 1) : QStringLiteral("Ext");
            const int top = t.Y();
            edLevelZero[n] = t.Editor(QStringLiteral("edLevelZero%1").arg(n + 1), name + QStringLiteral(" Level Zero"),
                                      QStringLiteral("Ch%1:TrigLevel:Zero").arg(n + 1));
            edLevelCal[n] = t.Editor(QStringLiteral("edLevelCal%1").arg(n + 1), name + QStringLiteral(" Level Calibrat"),
                                     QStringLiteral("Ch%1:TrigLevel:Gain").arg(n + 1));
            // An input the model lacks has no pair, and takes no room.
            if (!IsInputPresent(n)) {
                // The editors are hidden, not left out, so each index of the two arrays holds a
                // valid pointer whatever the model.
                edLevelZero[n]->SetSwitherVisible(false);
                edLevelCal[n]->SetSwitherVisible(false);
                t.SetY(top);
            }
        }
        FitToBuilder(mpTrigger, t);
    }
    mpTrigger->setVisible(false);
    // Placed for the inputs sub-panel, which is the one visible at first; PlaceBelow moves it when
    // another is chosen.
    b.SetY(subTop + mpInputs->height() + TPageBuilder::kGap);
    mpVertStore = b.SubPanel(QStringLiteral("mpVertStore"), QString(), 0);
    {
        TPageBuilder s(mpVertStore, 0, 0, b.Width());
        FactoryStoreAndRecall(s, "Vert", cmdVertStoreFactory, cmdVertRecallFactory, pbVertInfo);
        FitToBuilder(mpVertStore, s);
    }
}

void TAdjustment_SM_Apple::BuildTimeBasePanel()
{
    // Built like the vertical panel: interpolator and delay sub-panels share one place, and the
    // settings that belong to neither follow below the one shown.
    smpnlTimeBase = NewServiceMenuPanel(this, "smpnlTimeBase", QStringLiteral("Time Base"), QStringLiteral("Flash:TB"), 1);
    TPageBuilder b(smpnlTimeBase);
    rgTBAdjust = b.Radio(QStringLiteral("rgTBAdjust"), QStringLiteral("Adjust"), Items({"Time Base", "Delay"}), 2,
                         QStringLiteral("None Handler"));
    rgTBAdjust->SetIgnoreOffHandler(true);
    rgTBAdjust->SetInitialItemIndex(0);
    SwitchesCalibratorOff(rgTBAdjust);

    const int subTop = b.Y();
    mpInterp = b.SubPanel(QStringLiteral("mpInterp"), QStringLiteral("Interp"), 0);
    {
        TPageBuilder i(mpInterp, 0, 0, b.Width());
        // The controls of this sub-panel are never retargeted or recaptioned here, so their
        // pointers are not kept.
        i.Editor(QStringLiteral("edLowVoltage"), QStringLiteral("Low Voltage"), QStringLiteral("LowLvl"));
        i.Editor(QStringLiteral("edHighVoltage"), QStringLiteral("High Voltage"), QStringLiteral("HighLvl"));
        i.Editor(QStringLiteral("edZeroVoltage"), QStringLiteral("Zero Voltage"), QStringLiteral("ZeroVolt"));
        i.Editor(QStringLiteral("edInterpOffset"), QStringLiteral("Offset"), QStringLiteral("Offset"));
        i.OnOffButton(QStringLiteral("ooAutoAdjust"), QStringLiteral("Auto-Adjustment"), QStringLiteral("AutoAdjust"), 0, 2);
        i.OnOffButton(QStringLiteral("ooInvert"), QStringLiteral("Invert"), QStringLiteral("Inversion"), 1, 2);
        i.EndRow();
        FitToBuilder(mpInterp, i);
    }
    b.SetY(subTop);
    mpDelay = b.SubPanel(QStringLiteral("mpDelay"), QStringLiteral("ZeroTime"), 0);
    {
        TPageBuilder d(mpDelay, 0, 0, b.Width());
        edCommonZeroTime = d.Editor(QStringLiteral("edCommonZeroTime"), QStringLiteral("Common Zero Time"), QStringLiteral("Common"));
        // The delays are relative to channel 1, so the numbering starts at 2: n = 0 gives Ch2 vs
        // Ch1 with mnemonic Trig2, and n = 3 gives Ext vs Ch1 with Trig5.
        for (int n = 0; n < 4; ++n) {
            const QString caption = n < 3 ? QStringLiteral("Ch%1 vs Ch1").arg(n + 2) : QStringLiteral("Ext vs Ch1");
            edTrigDelay[n] = d.Editor(QStringLiteral("edTrig%1").arg(n + 2), caption, QStringLiteral("Trig%1").arg(n + 2));
        }
        // With two channels the fourth trigger input is the external one.
        if (GetLastChannelIndex() == 1) SetBoundCaption(edTrigDelay[2], QStringLiteral("External vs Ch1"));
        // OldTime0 is the name to start with; RetargetZeroTimeEditors changes it on hardware of
        // version 2.
        for (int n = 0; n < 4; ++n)
            edDZeroTime[n] = d.Editor(QStringLiteral("edDZeroTime%1").arg(n + 1), QStringLiteral("Ch%1 d Zero Time").arg(n + 1),
                                      QStringLiteral(":Flash:TB:OldTime0:Ch%1").arg(n + 1));
        edMiddleBwCorr = d.Editor(QStringLiteral("edMiddleBwCorr"), QStringLiteral("Middle BW Corr."), QStringLiteral(":Flash:TB:dTimeMidBw"));
        edNarrowBwCorr = d.Editor(QStringLiteral("edNarrowBwCorr"), QStringLiteral("Narrow BW Corr."),
                                  QStringLiteral(":Flash:TB:dTimeNarrBw"));
        FitToBuilder(mpDelay, d);
    }
    mpDelay->setVisible(false);
    b.SetY(subTop + mpInterp->height() + TPageBuilder::kGap);
    mpTBRest = b.SubPanel(QStringLiteral("mpTBRest"), QString(), 0);
    {
        TPageBuilder r(mpTBRest, 0, 0, b.Width());
        edVcxoTuning = r.Editor(QStringLiteral("edVcxoTuning"), QStringLiteral("VCXO Tuning"), QStringLiteral("TuneVCXO"));
        ooPhasing = r.OnOffButton(QStringLiteral("ooPhasing"), QStringLiteral("Phasing"), QStringLiteral("Phasing"), 0, 1);
        r.EndRow();
        rgPhasingSource = r.Radio(QStringLiteral("rgPhasingSource"), QStringLiteral("Phasing Source"), Items({"Internal", "External"}),
                                  2, QStringLiteral("PhasSource"));
        // This selector shows or hides no sub-panel; it goes through here so that a change of
        // source also switches the calibrator voltage off.
        SwitchesCalibratorOff(rgPhasingSource);
        edInterpDelay = r.Editor(QStringLiteral("edInterpDelay"), QStringLiteral("Interpolator Delay"), QStringLiteral("Interp:Delay"));
        edTuningFreqCount = r.Editor(QStringLiteral("edTuningFreqCount"), QStringLiteral("Tuning Freq Count"),
                                     QStringLiteral("TuneFCount"));
        edPhasingDac = r.Editor(QStringLiteral("edPhasingDac"), QStringLiteral("Phasing DAC"), QStringLiteral("DacPhasing"));
        edVcxoDither = r.Editor(QStringLiteral("edVcxoDither"), QStringLiteral("VCXO Dither"), QStringLiteral("DitherVCXO"));
        edCFuture = r.Editor(QStringLiteral("edCFuture"), QStringLiteral("C Future"), QStringLiteral("CFuture"));
        FactoryStoreAndRecall(r, "TB", cmdTBStoreFactory, cmdTBRecallFactory, pbTBInfo);
        pbSetModelAndSerial = r.Passive(QStringLiteral("pbSetModelAndSerial"), QStringLiteral("Set Model and Serial Number..."), 0, 1);
        pbSetModelAndSerial->OnUpdateMe = [](TAppl_Switcher*) { ShowIndividualDataDialog(); };
        pbSetModelAndSerial->SetSwitherVisible(false);
        FitToBuilder(mpTBRest, r);
    }
}

void TAdjustment_SM_Apple::BuildCalibratorsPanel()
{
    smpnlCalibrators =
        NewServiceMenuPanel(this, "smpnlCalibrators", QStringLiteral("Calibrators"), QStringLiteral("Flash:Calibrat"), 2);
    TPageBuilder b(smpnlCalibrators);
    // Zero and voltage code of a channel stand together, so the column runs through the channels
    // in pairs.
    for (int n = 0; n < 4; ++n) {
        edCalZero[n] = b.Editor(QStringLiteral("edCalZero%1").arg(n + 1), QStringLiteral("Ch%1 Cal Zero").arg(n + 1),
                                QStringLiteral("Ch%1:ZeroCode").arg(n + 1));
        edCalVoltage[n] = b.Editor(QStringLiteral("edCalVoltage%1").arg(n + 1), QStringLiteral("Ch%1 Cal Voltage").arg(n + 1),
                                   QStringLiteral("Ch%1:VoltageCode").arg(n + 1));
    }
    edTrueVoltage = b.Editor(QStringLiteral("edTrueVoltage"), QStringLiteral("True Voltage"), QStringLiteral("CalVoltage"));
    edOutCalZero = b.Editor(QStringLiteral("edOutCalZero"), QStringLiteral("Cal Zero"), QStringLiteral("OutCalZero"));
    edOutCal1V = b.Editor(QStringLiteral("edOutCal1V"), QStringLiteral("Cal 1 Volt"), QStringLiteral("OutCal1V"));
    ooCalVoltCalibrators = CalibratorVoltageButton(b, "ooCalVoltCalibrators");

    // The feature word of newer firmware, or the two switches of older firmware, in one place.
    const int featuresTop = b.Y();
    mpHwFeatures = b.SubPanel(QStringLiteral("mpHwFeatures"), QString(), 0);
    {
        TPageBuilder f(mpHwFeatures, 0, 0, b.Width());
        ServiceHeading(mpHwFeatures, "lblHwFeatures", QStringLiteral("Hardware Features"), f.Y(), f.Width());
        f.Skip(18);
        // The value is shown from the shadow setting and cannot be edited in place; a change goes
        // through the dialog of the button below.
        lbFeatValue = f.ValueLabel(QStringLiteral("lbFeatValue"), QStringLiteral("Value"), QStringLiteral(":Shadow:FeatValShow"));
        pbChangeFeatures = f.Passive(QStringLiteral("pbChangeFeatures"), QStringLiteral("Change.."), 0, 1);
        pbChangeFeatures->OnUpdateMe = [this](TAppl_Switcher*) { ChangeHardwareFeatures(); };
        f.EndRow();
        FitToBuilder(mpHwFeatures, f);
    }
    b.SetY(featuresTop);
    mpInstalled = b.SubPanel(QStringLiteral("mpInstalled"), QString(), 0);
    {
        TPageBuilder f(mpInstalled, 0, 0, b.Width());
        ooCdrInstalled = f.OnOffButton(QStringLiteral("ooCdrInstalled"), QStringLiteral("CDR Installed"), QStringLiteral("InstallCDR"), 0, 1);
        f.EndRow();
        ooLowJitInstalled = f.OnOffButton(QStringLiteral("ooLowJitInstalled"), QStringLiteral("Low Jitter Installed"),
                                          QStringLiteral("InstLowJit"), 0, 1);
        f.EndRow();
        FitToBuilder(mpInstalled, f);
    }
    // The firmware is asked once, while the page is built. Both sub-panels exist either way, so
    // later code may use the controls of the hidden one.
    const bool featureWord = FWHasFeatureValue();
    mpHwFeatures->setVisible(featureWord);
    mpInstalled->setVisible(!featureWord);
    // The buttons below follow the panel shown, at its fitted height.
    b.SetY(featuresTop + (featureWord ? mpHwFeatures : mpInstalled)->height() + TPageBuilder::kGap);
    FactoryStoreAndRecall(b, "Cal", cmdCalStoreFactory, cmdCalRecallFactory, pbCalInfo);
    // Not made by the builder, so it gets its place by hand, as the last item of the panel.
    pnlRuntimeError = new TRuntimeErrorPanel(smpnlCalibrators);
    pnlRuntimeError->setGeometry(b.Left(), b.Y(), b.Width(), TPageBuilder::kButton);
}

void TAdjustment_SM_Apple::showEvent(QShowEvent* e)
{
    TAppleSideMenuForm::showEvent(e);
    // A show event can come more than once for the same page. FLoaded keeps a later one from
    // reading the copies again over values adjusted meanwhile, and a page without access does not
    // read them at all.
    if (FLoaded || !FServing) return;
    // Every showing works on the factory copies.
    FLoaded = true;
    // The read comes first, so that the retargeting and the voltage in the captions below work
    // with the copies just loaded.
    for (TCalAdjModuleWithAll m : {camVertical, camTB, camCalibrator}) ReadCalibration(m, kCopyAdjust);
    UpdateFewMnemonics();
    WriteVoltageValueToAllSwitchers();
}

void TAdjustment_SM_Apple::SetTopPanel(int np)
{
    // The base class switches the panel first, so what follows already sees the new top panel.
    TAppleSideMenuForm::SetTopPanel(np);
    WriteVoltageValueToAllSwitchers();
    // Changing the panel ends a calibrator measurement as changing a selector does, whichever
    // panel the voltage was turned on from.
    if (FServing) SwitchAdjCalVoltOff();
}

void TAdjustment_SM_Apple::ChangeFewMnemonics()
{
    FUpdate.Run([this] { ChangeMnemonicsNow(); });
}

void TAdjustment_SM_Apple::ChangeMnemonicsNow()
{
    // This part returns early when the vertical panel is not on top; the two after it run
    // whichever panel is shown.
    ChangeVerticallMnemonics();
    RetargetAdcControls();
    RetargetZeroTimeEditors();
}

void TAdjustment_SM_Apple::ChangeVerticallMnemonics()
{
    const int shown = rgVertAdjust->ItemIndex();
    QWidget* const subs[3] = {mpInputs, mpAdc, mpTrigger};
    for (int i = 0; i < 3; ++i) subs[i]->setVisible(i == shown);
    // The clamp covers an index outside 0..2, such as -1 for no choice: all three sub-panels are
    // hidden then, and the buttons take their place below the inputs one.
    PlaceBelow(mpVertStore, subs[std::clamp(shown, 0, 2)]);
    // The balance and offset editors lie on the vertical panel, so the band is not read and they
    // are not retargeted while another panel is on top.
    if (TopPanel() != smpnlVertical) return;
    const int b = int(SilentValue(CalHandlers().AllChsBand));
    // Values 1..3 are a band common to the channels, one above the band index: 2 gives band 1.
    // With any other value the mnemonics name band 0, but the editors are disabled, so nothing can
    // be changed in a band that was not chosen.
    const bool chosen = b >= 1 && b <= 3;
    const int band = chosen ? b - 1 : 0;
    lblBandwidthHeader->setText(CommonBandHeader(b));
    const uint8_t present = GetBandwidthRowChannelMask(TBandwidth(band));
    for (int n = 0; n < 4; ++n) {
        edBalance[n]->SetMnemonics(QStringLiteral("Ch%1:%2:OffstZero").arg(n + 1).arg(BandName(band)));
        edOffsetCal[n]->SetMnemonics(QStringLiteral("Ch%1:%2:OffstGain").arg(n + 1).arg(BandName(band)));
        // Bit n stands for channel n + 1: a mask of binary 0011 leaves the editors of channels 1
        // and 2 enabled and disables those of 3 and 4.
        const bool on = chosen && (present & (1u << n)) != 0;
        edBalance[n]->SetSwitherEnabled(on);
        edOffsetCal[n]->SetSwitherEnabled(on);
    }
}

void TAdjustment_SM_Apple::RetargetAdcControls()
{
    // The three indices are limited to what the page can name, so a selector without a choice
    // still gives a valid path. Channel index 2, band 0 and branch index 4 lead the gain editor to
    // Flash:Vertical:Ch3:Full:Brnch5:Gain.
    const int c = std::clamp(GetAdjustChannel(), 0, 3);
    const int band = std::clamp(GetChannelBand(c), 0, 2);
    const int k = std::clamp(rgBranch->ItemIndex(), 0, 7);
    const QString channel = QStringLiteral("Ch%1").arg(c + 1);
    // The band selector lies outside the channel's group panel, so it needs its full path
    // rewritten here.
    rgAdcBandwidth->SetMnemonics(QLatin1Char(':') + channel + QStringLiteral(":Band"));
    // Renaming the three groups moves all editors inside them; only captions that name the branch
    // or band are set one by one below.
    mpAdcChannel->SetGroupMnem(channel);
    mpAdcBand->SetGroupMnem(BandName(band));
    mpBranch->SetGroupMnem(QStringLiteral("Brnch%1").arg(k + 1));
    SetBoundCaption(edBranchGain, QString::asprintf("Branch %d Gain", k + 1));
    SetBoundCaption(edBranchOffset, QString::asprintf("Branch %d Offset", k + 1));
    const QString caption = channel + QLatin1Char(' ') + BandName(band) + QStringLiteral(" Bw");
    lblAdcBand->setText(caption);
    SetBoundCaption(rgBranch, QStringLiteral("Branch (") + caption + QLatin1Char(')'));
    ChangeCapt_ADCCalibrateBtn();
}

void TAdjustment_SM_Apple::ChangeCapt_ADCCalibrateBtn()
{
    static const char* const kModes[4] = {"Full Everywhere", "Full", "Gain", "Zero"};
    const auto* h = dynamic_cast<const TMainCommandAppleHandler*>(cmdAdcCalibrate->MyHandler());
    // A missing handler, or one of another type, gives -1 and with it the plain caption Full
    // Calibrate.. instead of an index outside the list. Item 2 gives Gain Calibrate..
    const int item = h ? h->GetRadioMenuChoicedItem() : -1;
    const QString caption = QLatin1String(item >= 0 && item <= 3 ? kModes[item] : "Full") + QStringLiteral(" Calibrate..");
    // This also runs from the button's own update, so a caption that is already right is not set
    // again.
    if (cmdAdcCalibrate->Caption() != caption) cmdAdcCalibrate->SetCaption(caption);
}

void TAdjustment_SM_Apple::RetargetZeroTimeEditors()
{
    const int shown = rgTBAdjust->ItemIndex();
    mpInterp->setVisible(shown == 0);
    mpDelay->setVisible(shown == 1);
    // Any index other than 1 places the rest below the interpolator panel, even when that panel is
    // hidden too.
    PlaceBelow(mpTBRest, shown == 1 ? mpDelay : mpInterp);
    // The two hardware generations keep their zero times under different names. On version 2 the
    // first editor is bound to :Flash:TB:Time0V2:Ch1, otherwise to :Flash:TB:OldTime0:Ch1.
    const QString kind = IsHardwareVersion2() ? QStringLiteral("Time0V2") : QStringLiteral("OldTime0");
    for (int n = 0; n < 4; ++n) edDZeroTime[n]->SetMnemonics(QStringLiteral(":Flash:TB:%1:Ch%2").arg(kind).arg(n + 1));
}

void TAdjustment_SM_Apple::WriteVoltageValueToAllSwitchers()
{
    // The voltage is in volts: 0.5 is shown as 500.0 mV. All three buttons get the same text,
    // since they work the same switch.
    const QString caption = QString::asprintf("Calibrator Voltage (%.1f mV)", GetCalVoltage() * 1000);
    for (TApplOnOffButton* o : {ooCalVoltInputs, ooCalVoltAdc, ooCalVoltCalibrators})
        if (o->Caption() != caption) o->SetCaption(caption);
}

void TAdjustment_SM_Apple::ChangeHardwareFeatures()
{
    // A negative value counts as 0, because converting a negative double to an unsigned integer is
    // undefined in C++.
    const auto a = uint32_t(std::max(0.0, SilentValue(CalHandlers().FeaValue)));
    const uint32_t n = ShowChangeFeaturesDialog(a, GetInstrumentFeatureWord());
    // Written only when the dialog gives back another word, so closing it with the word unchanged
    // sends nothing to the instrument.
    if (n != a) SilentSet(CalHandlers().FeaValue, n);
}

// ============================================================================
// Registration and the services of every shown page
// ============================================================================

bool AdjustmentPageShown()
{
    // The list holds side menu pages of various classes, so the cast picks out the adjustment
    // pages.
    for (TAppleSideMenuForm* f : SideMenuPageForms)
        if (dynamic_cast<TAdjustment_SM_Apple*>(f)) return true;
    return false;
}

void RefreshAdjustmentMenus()
{
    // Goes through the whole list instead of stopping at the first match, so each shown adjustment
    // page is refreshed; with none shown the call does nothing.
    for (TAppleSideMenuForm* f : SideMenuPageForms)
        if (auto* p = dynamic_cast<TAdjustment_SM_Apple*>(f)) {
            p->UpdateFewMnemonics();
            p->WriteVoltageValueToAllSwitchers();
        }
}

void RegisterAdjustmentPage()
{
    RegisterSideMenuPageClass(SMAdjustment, [](QWidget* o) { return new TAdjustment_SM_Apple(o); });
    // Both hooks search the list of shown pages at each call. They hold no page pointer, so they
    // may be called before a page exists and after one is freed.
    CalibrationHost().AdjustmentPageShown = &AdjustmentPageShown;
    CalibrationHost().RetargetAdjustmentPage = &RefreshAdjustmentMenus;
}
