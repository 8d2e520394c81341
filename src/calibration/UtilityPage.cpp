/*
 * Builds a side-menu page of three panels (calibration, demo signals, calibrator) and a modal
 * window with further demo settings. Controls are tied to command-tree handlers by mnemonic text,
 * partly relative to the group of the panel they stand on. The panels are built once with starting
 * targets such as Ch1 and generator A; after that ChangeFewMnemonics reads the handlers' present
 * values, points the shared editors at the matching handlers and shows the sub-panels that fit.
 * The selectors ask for such a refresh through UpdateFewMnemonics. Registration gives the side
 * menu a factory for the page and keeps its bit-rate list current.
 */
#include "calibration/UtilityPage.h"

#include <QLabel>
#include <algorithm>

#include "calibration/AutocalADC.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationHandlers.h"
#include "calibration/CalibrationServices.h"
#include "calibration/FlashStorage.h"
#include "calibration/ServicePageParts.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/LanguageForm.h"
#include "framework/OtherHandlers.h"
#include "framework/PageBuilder.h"
#include "framework/ProgramState.h"
#include "framework/SideMenuPage.h"
#include "instrument/GssGeneratorSelection.h"
#include "instrument/demo/GssCommands.h"
#include "waveforms/BitRateValues.h"
#include "platform/ModalLoop.h"

namespace {

// The bit-rate list as the page shows it: "Custom" and the display items.
// The display list is comma text whose items stand in double quotes; the
// quotes delimit an item and are no part of what the list shows.
QStringList StdFrequencyItems()
{
    // "Custom" is put in front of the comma text, so it becomes item 0 and the display item at
    // position i stands at i + 1; a display list of two items gives three entries.
    return ReadDelimitedItems(QStringLiteral("Custom,") + TBitRateValues::GetCommaDispl());
}

// Output kinds of a simulator channel ("GSS:Ch<n>:Output").
constexpr int kOutPulse = 1, kOutPrbs = 2, kOutPattern = 5, kOutTdr = 6, kOutTdt = 7, kOutLowJitter = 8;

} // namespace

// ============================================================================
// The page
// ============================================================================

TUtil_SM_Apple::TUtil_SM_Apple(QWidget* owner) : TAppleSideMenuForm(owner)
{
    FLoading = true;
    setObjectName(QStringLiteral("Util_SM_Apple"));
    setWindowTitle(QStringLiteral("Utility Side Menu"));
    resize(230, 700);
    BuildCalibrationPanel();
    BuildDemoPanel();
    BuildCalibratorPanel();
    FLoading = false;
    // The language is applied last, when the controls of the three panels exist.
    ApplyLanguage();
}

// Lays the controls out from top to bottom with a page builder that keeps the running Y position.
// The Vertical and Time Base sub-panels are built one after the other at the same height, and the
// whole panel is bound again at the end.
void TUtil_SM_Apple::BuildCalibrationPanel()
{
    smpnlCalibration = NewServiceMenuPanel(this, "smpnlCalibration", QStringLiteral("Calibrate"), QStringLiteral("Flash"), 0);
    const auto update = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    lblCalibrationStatus = ServiceHeading(smpnlCalibration, "lblCalibrationStatus", QStringLiteral("Calibration Status"), 6, 120);
    // The panel's own title, shown only when the header has no panel selector.
    lblCalibrate = ServiceHeading(smpnlCalibration, "lblCalibrate", QStringLiteral("Calibrate"), 6 - 26, 80);
    // The heading was made at y = 6 - 26 = -20, above the panel's top edge, and just its x changes
    // here. ExpandCalibrationPanel later adds the 26 and makes it visible at y = 6.
    lblCalibrate->move(140, lblCalibrate->y());
    lblCalibrate->setVisible(false);

    TPageBuilder b(smpnlCalibration, 8, 26);
    // The order of the two items matters: ChangeMnemonicsNow takes the value 1 as Time Base and
    // any other value as Vertical.
    rgUnit = b.Radio(QStringLiteral("rgUnit"), QStringLiteral("Unit"), Items({"Vertical", "Time Base"}), 2,
                     QStringLiteral(":Shadow:Calibr:Module"));
    rgUnit->OnUpdateMe = update;
    chbgCalibrateWhen = b.Check(QStringLiteral("chbgCalibrateWhen"), QStringLiteral("Calibrate When"),
                                Items({"Power ON", "Periodically", "Temp Change"}), 2, QStringLiteral(":Util:CalibrWhen"));
    chbgCalibrateWhen->SetByString(true);  // two to a row: three would cut "Temp Change"
    edCalPeriod = b.Editor(QStringLiteral("edCalPeriod"), QStringLiteral("Calibration Period"), QStringLiteral(":Util:CalPeriod"));
    edTempChange = b.Editor(QStringLiteral("edTempChange"), QStringLiteral("Temp Change"), QStringLiteral(":Util:TempChange"));

    // The two sub-panels share one place; "Unit" chooses.
    const int subTop = b.Y();
    mpVertical = b.SubPanel(QStringLiteral("mpVertical"), QStringLiteral("Vertical"), 0);
    {
        // A sub-panel gets its own builder, which starts at 0, 0 with the outer width, so
        // positions inside the block are relative to the sub-panel. FitToBuilder at the end of the
        // block fits the panel to what this builder has laid out.
        TPageBuilder v(mpVertical, 0, 0, b.Width());
        cmdVertProceed = v.Command(QStringLiteral("cmdVertProceed"), QStringLiteral("Proceed.."), QStringLiteral("Autocal:Start"), 0, 1);
        v.EndRow();
        rgBandwidth = AddCommonBandSelector(v, this, lblBandwidthHeader);
        // The four editors start on the "Full" band of Ch1 to Ch4. RetargetUtilBalanceEditors
        // replaces that part of the mnemonic by the band chosen in the selector above.
        for (int n = 0; n < 4; ++n)
            edBalance[n] = v.Editor(QStringLiteral("edBalance%1").arg(n + 1), QStringLiteral("Ch%1 Balance").arg(n + 1),
                                    QStringLiteral("Ch%1:Full:OffstZero").arg(n + 1));
        StoreAndRecall(v, "Vert", cmdVertStore, cmdVertRecall, cmdVertRecallFactory);
        // Laboratory and developer buttons: built, not shown in this build.
        pbBranchesInfo = v.Passive(QStringLiteral("pbBranchesInfo"), QStringLiteral("Branches Info"), 0, 3);
        pbBranchesInfo->OnUpdateMe = [](TAppl_Switcher*) { ShowBranchInfo(GetAdjustChannel()); };
        pbBranchPlaces = v.Passive(QStringLiteral("pbBranchPlaces"), QStringLiteral("Branch Places"), 1, 3);
        pbBranchPlaces->OnUpdateMe = [](TAppl_Switcher*) { ShowBranchPlaces(); };
        pbVertInfo = v.Passive(QStringLiteral("pbVertInfo"), QStringLiteral("Info..."), 2, 3);
        pbVertInfo->OnUpdateMe = [](TAppl_Switcher*) { ShowFlashIdentReport(); };
        for (TApplePassiveBtn* hidden : {pbBranchesInfo, pbBranchPlaces, pbVertInfo}) hidden->SetSwitherVisible(false);
        FitToBuilder(mpVertical, v);
    }
    // Goes back to the top of the Vertical sub-panel, so that Time Base takes the same place;
    // without this step it would not share the height remembered in subTop.
    b.SetY(subTop);
    mpTimeBase = b.SubPanel(QStringLiteral("mpTimeBase"), QStringLiteral("TB"), 0);
    {
        TPageBuilder t(mpTimeBase, 0, 0, b.Width());
        cmdTBProceed = t.Command(QStringLiteral("cmdTBProceed"), QStringLiteral("Proceed.."), QStringLiteral("Calibr:Autocal"), 0, 1);
        t.EndRow();
        // A hidden control must leave no gap: the position before the VCXO editor is remembered
        // and restored, so the heading that follows takes its place. The two amplitude labels and
        // the low-jitter deskew editor further down are handled the same way.
        const int hiddenTop = t.Y();
        edVcxoTuning = t.Editor(QStringLiteral("edVcxoTuning"), QStringLiteral("VCXO Tuning"), QStringLiteral("TuneVCXO"));
        edVcxoTuning->SetSwitherVisible(false);
        t.SetY(hiddenTop);
        ServiceHeading(mpTimeBase, "lblFineInterpolator", QStringLiteral("Fine interpolator"), t.Y(), t.Width());
        t.Skip(18);
        mpInterpolator = t.SubPanel(QStringLiteral("mpInterpolator"), QStringLiteral("Interp"), 0);
        {
            TPageBuilder i(mpInterpolator, 0, 0, t.Width());
            edLowVoltage = i.Editor(QStringLiteral("edLowVoltage"), QStringLiteral("Low Voltage"), QStringLiteral("LowLvl"));
            edHighVoltage = i.Editor(QStringLiteral("edHighVoltage"), QStringLiteral("High Voltage"), QStringLiteral("HighLvl"));
            // Both levels are shown but disabled, and nothing on this page enables them again.
            edLowVoltage->SetSwitherEnabled(false);
            edHighVoltage->SetSwitherEnabled(false);
            const int labelsTop = i.Y();
            lbTargetAmplitude = i.ValueLabel(QStringLiteral("lbTargetAmplitude"), QStringLiteral("Target Amplitude"),
                                             QStringLiteral("Amplit100"));
            lbLastAmplitude = i.ValueLabel(QStringLiteral("lbLastAmplitude"), QStringLiteral("Last Amplitude"),
                                           QStringLiteral("LastAmplit"));
            lbTargetAmplitude->SetSwitherVisible(false);
            lbLastAmplitude->SetSwitherVisible(false);
            i.SetY(labelsTop);
            FitToBuilder(mpInterpolator, i);
            // Adds the height used inside the nested panel to the outer position, so that the
            // store and recall buttons come below the interpolator editors.
            t.Skip(i.Y());
        }
        StoreAndRecall(t, "TB", cmdTBStore, cmdTBRecall, cmdTBRecallFactory);
        const int deskewTop = t.Y();
        edLJReferDeskew = t.Editor(QStringLiteral("edLJReferDeskew"), QStringLiteral("LJ Refer Deskew"),
                                   QStringLiteral(":LowJitter:RefDeskew"));
        edLJReferDeskew->SetSwitherVisible(false);
        t.SetY(deskewTop);
        pbTBInfo = t.Passive(QStringLiteral("pbTBInfo"), QStringLiteral("Info..."), 0, 1);
        pbTBInfo->OnUpdateMe = [](TAppl_Switcher*) { ShowFlashIdentReport(); };
        pbTBInfo->SetSwitherVisible(false);
        FitToBuilder(mpTimeBase, t);
    }
    // Vertical is the starting view. From then on ChangeMnemonicsNow shows exactly one of the two
    // sub-panels, according to the Module value.
    mpTimeBase->setVisible(false);
    // The sub-panels moved after their controls were bound: bind again.
    smpnlCalibration->ReRegisterAllSwithersAfterChangeGroupMnemonic(nullptr);
}

// Builds the demo panel around two owners of settings. Generator choice, output and cable belong
// to a channel and use the panel's own group, while most signal parameters belong to a generator
// and stand on sub-panels whose group names its letter. Ch1 and A are starting targets;
// RetargetDemoSignalControls moves the groups to the selected channel and the generator it uses.
void TUtil_SM_Apple::BuildDemoPanel()
{
    smpnlDemo = NewServiceMenuPanel(this, "smpnlDemo", QStringLiteral("Demo"), QStringLiteral(":GSS:Ch1"), 1);
    const auto update = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    TPageBuilder b(smpnlDemo);
    rgChannel = b.Radio(QStringLiteral("rgChannel"), QStringLiteral("Channel"), Items({"Ch1", "Ch2", "Ch3", "Ch4"}), 4,
                        QStringLiteral(":Shadow:GSS:Channel"));
    rgChannel->OnUpdateMe = update;
    rgGenerator = b.Radio(QStringLiteral("rgGenerator"), QStringLiteral("Generator"), Items({"A", "B", "C", "D", "E", "Off"}),
                          6, QStringLiteral("Generator"));
    rgGenerator->OnUpdateMe = update;
    // An item's position is the output kind that the kOut constants name: Pulse 1, PRBS 2, Patt.
    // 5, TDR 6, TDT 7 and low jitter 8. If the items were reordered without the constants, the
    // wrong sub-panel would appear for an output.
    rgOutput = b.Radio(QStringLiteral("rgOutput"), QStringLiteral("Output"),
                       Items({"Sine", "Pulse", "PRBS", "Clock", "Clk/16", "Patt.", "TDR", "TDT", "-"}), 3,
                       QStringLiteral("Output"));
    // The ninth output is the low-jitter pair of Ch3 and Ch4.
    QStringList outputs = rgOutput->Items();
    // Index 8 relies on the nine items given above; the "-" there is replaced and the changed list
    // is handed back with SetItems.
    outputs[8] = QStringLiteral("Lw Jit");
    rgOutput->SetItems(outputs);
    rgOutput->OnUpdateMe = update;
    lblCable = ServiceHeading(smpnlDemo, "lblCable", QStringLiteral("Ch1 Cable"), b.Y(), b.Width());
    b.Skip(18);
    rgLengthMode = b.Radio(QStringLiteral("rgLengthMode"), QStringLiteral("Length Mode"), Items({"Delay", "Phase"}), 2,
                           QStringLiteral("CableMode"));
    rgLengthMode->OnUpdateMe = update;
    edCable = b.Editor(QStringLiteral("edCable"), QStringLiteral("Cable"), QStringLiteral("CableLength"));
    // This selector holds a choice of view and no signal setting, so RetargetDemoSignalControls
    // reads its ItemIndex directly instead of a handler's value. Starting with item 0 agrees with
    // the sub-panels below, of which just the vertical one is left visible.
    rgParameters = b.Radio(QStringLiteral("rgParameters"), QStringLiteral("Parameters"),
                           Items({"Vertical", "Horizontal", "Auxiliary"}), 3, QStringLiteral("None Handler"));
    rgParameters->SetIgnoreOffHandler(true);
    rgParameters->SetInitialItemIndex(0);
    // The auxiliary parameters are not offered in this build.
    rgParameters->SetDisabledBtns(ItemBit(2));
    rgParameters->OnUpdateMe = update;

    // Vertical, horizontal and auxiliary parameters share one place.
    const int paramsTop = b.Y();
    mpVertParams = b.SubPanel(QStringLiteral("mpVertParams"), QStringLiteral(":GSS:A:Vert"), 0);
    {
        TPageBuilder v(mpVertParams, 0, 0, b.Width());
        // Polarity belongs to the channel, while the group of this sub-panel names a generator, so
        // the control carries the full channel path. Changing the sub-panel's group does not
        // choose another channel for it; RetargetDemoSignalControls therefore sets its mnemonic
        // separately.
        rgPolarity = v.Radio(QStringLiteral("rgPolarity"), QStringLiteral("Polarity"), Items({"Positive", "Negative"}), 2,
                             QStringLiteral(":GSS:Ch1:Polarity"));
        edPosOvershot = v.Editor(QStringLiteral("edPosOvershot"), QStringLiteral("Pos Overshot"), QStringLiteral("PosOvershot"));
        edNegOvershot = v.Editor(QStringLiteral("edNegOvershot"), QStringLiteral("Neg Overshot"), QStringLiteral("NegOvershot"));
        edDroop = v.Editor(QStringLiteral("edDroop"), QStringLiteral("Drop"), QStringLiteral("Droop"));
        // Amplitude and offset, like the noise below, stand on a nested panel of their own because
        // their group names the channel inside the generator's vertical group. For Ch2 on
        // generator B the outer group becomes ":GSS:B:Vert" and this one "Ch2".
        mpAmplOffset = v.SubPanel(QStringLiteral("mpAmplOffset"), QStringLiteral("Ch1"), 0);
        {
            TPageBuilder a(mpAmplOffset, 0, 0, v.Width());
            edAmplitude = a.Editor(QStringLiteral("edAmplitude"), QStringLiteral("Amplitude"), QStringLiteral("Amplitude"));
            edOffset = a.Editor(QStringLiteral("edOffset"), QStringLiteral("Offset"), QStringLiteral("Offset"));
            FitToBuilder(mpAmplOffset, a);
            v.Skip(a.Y());
        }
        mpNoise = v.SubPanel(QStringLiteral("mpNoise"), QStringLiteral("Ch1"), 0);
        {
            TPageBuilder n(mpNoise, 0, 0, v.Width());
            edNoise = n.Editor(QStringLiteral("edNoise"), QStringLiteral("Noise RMS"), QStringLiteral("Noise"));
            FitToBuilder(mpNoise, n);
            v.Skip(n.Y());
        }
        // PRBS, the two circuits and the low-jitter phases share one place.
        const int kindTop = v.Y();
        mpPrbs = v.SubPanel(QStringLiteral("mpPrbs"), QString(), 0);
        int outputModeTop = 0;
        {
            TPageBuilder p(mpPrbs, 0, 0, v.Width());
            rgOutputMode = p.Radio(QStringLiteral("rgOutputMode"), QStringLiteral("Output Mode"), Items({"NRZ", "RZ", "PAM4"}), 3,
                                   QStringLiteral("PrbsMode"));
            rgOutputMode->OnUpdateMe = update;
            // Remembered for the circuit panels below, whose drop-down lists are placed relative
            // to the height of the Output Mode buttons.
            outputModeTop = rgOutputMode->y();
            edLevel1 = p.Editor(QStringLiteral("edLevel1"), QStringLiteral("Level 1"), QStringLiteral("Pam4Level1"));
            edLevel2 = p.Editor(QStringLiteral("edLevel2"), QStringLiteral("Level 2"), QStringLiteral("Pam4Level2"));
            ddPrbsSequence = p.DropDown(QStringLiteral("ddPrbsSequence"), QStringLiteral("PRBS Sequence"),
                                        Items({"PRBS5", "PRBS6", "PRBS7", "PRBS8", "PRBS9", "PRBS10", "PRBS11", "PRBS12",
                                               "PRBS13", "PRBS14", "PRBS15", "SEC32767", "SEC65535", "Square", "SEQ160",
                                               "JPo3A", "JPo3B"}),
                                        QStringLiteral("TestPatt"));
            FitToBuilder(mpPrbs, p);
        }
        // Makes a panel with a single drop-down list and moves it to kindTop, over the place of
        // the PRBS panel. The list is stored through box, a reference to the page's member
        // pointer, and the panel is returned. The lambda captures local variables by reference,
        // among them the builder v, so it must not outlive this block.
        const auto circuit = [&](const char* name, const char* list, const QString& caption, const QStringList& items,
                                 const QString& mnem, TDropDownListBox*& box) {
            auto* panel = v.SubPanel(QLatin1String(name), QString(), 0);
            panel->move(panel->x(), kindTop);
            TPageBuilder c(panel, 34, outputModeTop + 8 - TPageBuilder::kLabel, 160);
            box = c.DropDown(QLatin1String(list), caption, items, mnem);
            FitToBuilder(panel, c);
            return panel;
        };
        mpTdrCircuit = circuit("mpTdrCircuit", "ddTdrCircuit", QStringLiteral("TDR Circuit"),
                               Items({"Off", "Open", "Short", "R50", "Rx", "R50-R150-R50", "Lx", "Cx"}),
                               QStringLiteral("TDRCircuit"), ddTdrCircuit);
        mpTdtCircuit = circuit("mpTdtCircuit", "ddTdtCircuit", QStringLiteral("TDT Circuit"),
                               Items({"Off", "Stimulus", "DB6NS3", "R50-R150-R50", "Lx", "Cx"}), QStringLiteral("TDTCircuit"),
                               ddTdtCircuit);
        // The position is set outright, so it does not depend on how far the panels before have
        // moved the builder; the phase editors start 50 pixels below the shared top.
        v.SetY(kindTop + 50);
        mpLowJitterPhases = v.SubPanel(QStringLiteral("mpLowJitterPhases"), QString(), 0);
        {
            TPageBuilder l(mpLowJitterPhases, 0, 0, v.Width());
            edCh3Phase = l.Editor(QStringLiteral("edCh3Phase"), QStringLiteral("Ch3 Phase"), QStringLiteral("Ch3:LJ_Phase"));
            edCh4DeltaPhase = l.Editor(QStringLiteral("edCh4DeltaPhase"), QStringLiteral("Ch4 Delta Phase"),
                                       QStringLiteral("Ch4:LJ_dPhase"));
            FitToBuilder(mpLowJitterPhases, l);
        }
        // The vertical sub-panel must hold whichever of the four alternatives is shown, so its
        // height is the lowest bottom edge among them. A panel at y 200 with height 150 ends at
        // 350, one at y 250 with height 120 ends at 370, and 370 is taken. They start hidden until
        // the output kind is known.
        int bottom = 0;
        for (QWidget* w : {static_cast<QWidget*>(mpPrbs), static_cast<QWidget*>(mpTdrCircuit),
                           static_cast<QWidget*>(mpTdtCircuit), static_cast<QWidget*>(mpLowJitterPhases)}) {
            w->setVisible(false);
            bottom = std::max(bottom, w->y() + w->height());
        }
        mpVertParams->resize(mpVertParams->width(), bottom);
    }
    b.SetY(paramsTop);
    mpHorizParams = b.SubPanel(QStringLiteral("mpHorizParams"), QStringLiteral(":GSS:A:Horiz"), 0);
    {
        TPageBuilder h(mpHorizParams, 0, 0, b.Width());
        edFrequency = h.Editor(QStringLiteral("edFrequency"), QStringLiteral("Frequency"), QStringLiteral("Frequency"));
        edPeriod = h.Editor(QStringLiteral("edPeriod"), QStringLiteral("Period"), QStringLiteral("Period"));
        // The items are read from the bit-rate list as it is now; the hook set in
        // RegisterUtilityPage fills them again when that list is loaded anew.
        ddStdFrequency = h.DropDown(QStringLiteral("ddStdFrequency"), QStringLiteral("Std Frequency"), StdFrequencyItems(),
                                    QStringLiteral("StdFreq"));
        edJitter = h.Editor(QStringLiteral("edJitter"), QStringLiteral("Jitter RMS"), QStringLiteral("Jitter"));
        rgParamMode = h.Radio(QStringLiteral("rgParamMode"), QStringLiteral("Parameters Mode"), Items({"Absolute", "Percent"}),
                              2, QStringLiteral("ParamMode"));
        rgParamMode->OnUpdateMe = update;
        // Width, rise time and fall time start on their relative handlers.
        // RetargetDemoSignalControls switches the same three editors between relative and absolute
        // handlers when the parameter mode changes.
        edWidth = h.Editor(QStringLiteral("edWidth"), QStringLiteral("Width"), QStringLiteral("RelPulseWd"));
        edRiseTime = h.Editor(QStringLiteral("edRiseTime"), QStringLiteral("Rise Time"), QStringLiteral("RelPulseRiseT"));
        edFallTime = h.Editor(QStringLiteral("edFallTime"), QStringLiteral("Fall Time"), QStringLiteral("RelPulseFallT"));
        edDeltaPhase = h.Editor(QStringLiteral("edDeltaPhase"), QStringLiteral("Delta Phase"), QStringLiteral("DeltaPhase"));
        edDistortion = h.Editor(QStringLiteral("edDistortion"), QStringLiteral("Distortion"), QStringLiteral("Distorsion"));
        FitToBuilder(mpHorizParams, h);
    }
    mpHorizParams->setVisible(false);
    b.SetY(paramsTop);
    mpAuxParams = b.SubPanel(QStringLiteral("mpAuxParams"), QStringLiteral(":GSS:A:Aux"), 0);
    {
        TPageBuilder a(mpAuxParams, 0, 0, b.Width());
        pbAddGenParams = a.Passive(QStringLiteral("pbAddGenParams"), QStringLiteral("..."), 0, 4);
        // The button's top left corner is converted to screen coordinates, because the window it
        // opens is placed on the screen and not within this page.
        pbAddGenParams->OnUpdateMe = [this](TAppl_Switcher*) { ShowAddGenParams(pbAddGenParams->mapToGlobal(QPoint(0, 0))); };
        a.EndRow();
        FitToBuilder(mpAuxParams, a);
    }
    mpAuxParams->setVisible(false);
}

// These controls are bound once to names under "InOut:Calibr" and are not retargeted later, so
// their pointers are dropped. The waveform selector is the exception: it is kept in a member and
// asks for a refresh when it changes.
void TUtil_SM_Apple::BuildCalibratorPanel()
{
    smpnlCalibrator = NewServiceMenuPanel(this, "smpnlCalibrator", QStringLiteral("Calibrator"), QStringLiteral("InOut:Calibr"), 2);
    const auto update = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    TPageBuilder b(smpnlCalibrator);
    rgCalWaveform = b.Radio(QStringLiteral("rgCalWaveform"), QStringLiteral("Waveform"), Items({"Off", "DC", "1 kHz", "Meander"}),
                            4, QStringLiteral("Wfm"));
    rgCalWaveform->OnUpdateMe = update;
    b.Editor(QStringLiteral("edCalVoltage"), QStringLiteral("Voltage"), QStringLiteral("Voltage"));
    b.Radio(QStringLiteral("rgCalMode"), QStringLiteral("Mode"), Items({"Amplitude/Offset", "High/Low Levels"}), 2,
            QStringLiteral("Mode"));
    b.Editor(QStringLiteral("edCalAmplitude"), QStringLiteral("Amplitude"), QStringLiteral("Amplitude"));
    b.Editor(QStringLiteral("edCalOffset"), QStringLiteral("Offset"), QStringLiteral("Offset"));
    b.Editor(QStringLiteral("edCalHighLevel"), QStringLiteral("High Level"), QStringLiteral("HighLvl"));
    b.Editor(QStringLiteral("edCalLowLevel"), QStringLiteral("Low Level"), QStringLiteral("LowLvl"));
    b.Editor(QStringLiteral("edCalPeriod2"), QStringLiteral("Period"), QStringLiteral("Period"));
    b.Editor(QStringLiteral("edCalFrequency"), QStringLiteral("Frequency"), QStringLiteral("Frequency"));
}

// Runs at every showing of the page, but expands the panel at most once, since
// ExpandCalibrationPanel sets FPanelExpanded. The hot panel is tested for existence before its
// height counts; below 40 pixels the header is taken to have no panel selector, and the panel then
// shows its own title.
void TUtil_SM_Apple::showEvent(QShowEvent* e)
{
    TAppleSideMenuForm::showEvent(e);
    if (!FPanelExpanded && HotPanel() && GetHotPanelHeight() < 40) ExpandCalibrationPanel();
}

// Makes the panel at least 656 pixels high and keeps a greater height. The title is moved by a
// relative step, so a second call would push it from 6 to 32; callers have to test FPanelExpanded
// first, as showEvent does.
void TUtil_SM_Apple::ExpandCalibrationPanel()
{
    smpnlCalibration->setMinimumHeight(656);
    smpnlCalibration->resize(smpnlCalibration->width(), std::max(656, smpnlCalibration->height()));
    lblCalibrate->setVisible(true);
    lblCalibrate->move(lblCalibrate->x(), lblCalibrate->y() + 26);
    FPanelExpanded = true;
}

void TUtil_SM_Apple::ChangeFewMnemonics()
{
    FUpdate.Run([this] { ChangeMnemonicsNow(); });
}

// Brings both panels in line with the handlers' values. The balance editors are skipped while Time
// Base is shown, because they stand on the hidden sub-panel; the next run with Vertical chosen
// catches them up. The demo controls are retargeted in either case.
void TUtil_SM_Apple::ChangeMnemonicsNow()
{
    const bool timeBase = int(SilentValue(CalHandlers().Module)) == 1;
    mpTimeBase->setVisible(timeBase);
    mpVertical->setVisible(!timeBase);
    if (!timeBase) RetargetUtilBalanceEditors();
    RetargetDemoSignalControls();
}

// Points the four balance editors at the offset handler of the common band. Values 1 to 3 are
// bands and map to BandName(0) to BandName(2), so 2 gives BandName(1). For another value the
// editors are disabled, yet still get the valid name BandName(0), so the mnemonic stays well
// formed.
void TUtil_SM_Apple::RetargetUtilBalanceEditors()
{
    const int b = int(SilentValue(CalHandlers().AllChsBand));
    const bool chosen = b >= 1 && b <= 3;
    lblBandwidthHeader->setText(CommonBandHeader(b));
    for (int n = 0; n < 4; ++n) {
        edBalance[n]->SetMnemonics(QStringLiteral("Ch%1:%2:OffstZero").arg(n + 1).arg(BandName(chosen ? b - 1 : 0)));
        edBalance[n]->SetSwitherEnabled(chosen);
    }
}

// Follows the chain from the selected channel to its generator and its output kind, then sets
// groups, mnemonics, visibility and enabling from these three. For channel value 2 and a generator
// with the letter B the groups become ":GSS:Ch3", ":GSS:B:Vert" and, for amplitude and noise,
// "Ch3". A new control that depends on the channel, generator or output has to be handled here
// too.
void TUtil_SM_Apple::RetargetDemoSignalControls()
{
    // The value is kept within 0..3, because it selects the channel in the calls below and n goes
    // into the mnemonics; a 4 would otherwise name a "Ch5" that the selector does not offer.
    const int c = std::clamp(int(SilentValue(GssHandlers().Channel)), 0, 3);
    const int n = c + 1;
    const int g = GetGssChannelGenerator(c);
    const QString L(GetGSSGeneratorLetter(g));
    const int k = GetGssChannelOutput(c);

    smpnlDemo->SetGroupMnemonics(QString::asprintf(":GSS:Ch%d", n));
    lblCable->setText(QString::asprintf("Ch%d Cable", n));
    edCable->SetMnemonics(IsGssCablePhaseMode(c) ? QStringLiteral("CablePhase") : QStringLiteral("CableLength"));

    rgPolarity->SetMnemonics(QString::asprintf(":GSS:Ch%d:Polarity", n));
    // The three parameter groups are moved together, hidden ones included, so that none stays tied
    // to the generator used before.
    mpVertParams->SetGroupMnem(QStringLiteral(":GSS:") + L + QStringLiteral(":Vert"));
    mpHorizParams->SetGroupMnem(QStringLiteral(":GSS:") + L + QStringLiteral(":Horiz"));
    mpAuxParams->SetGroupMnem(QStringLiteral(":GSS:") + L + QStringLiteral(":Aux"));
    mpAmplOffset->SetGroupMnem(QString::asprintf("Ch%d", n));
    mpNoise->SetGroupMnem(QString::asprintf("Ch%d", n));
    edAmplitude->SetSwitherEnabled(true);
    edOffset->SetSwitherEnabled(true);

    // The range 2 to 5 takes in Clock (3) and Clk/16 (4), which have no constant of their own. The
    // four conditions exclude each other, so at most one of these panels is visible; for Sine (0)
    // and Pulse (1) none is.
    mpPrbs->setVisible(k >= kOutPrbs && k <= kOutPattern);
    mpTdrCircuit->setVisible(k == kOutTdr);
    mpTdtCircuit->setVisible(k == kOutTdt);
    mpLowJitterPhases->setVisible(k == kOutLowJitter);

    // Mode 0 is "Absolute", the first item of the Parameters Mode selector. The captions stay the
    // same; the handler behind each of the three editors changes.
    const bool absolute = GetGssGeneratorParamMode(g) == 0;
    edWidth->SetMnemonics(absolute ? QStringLiteral("PulseWidth") : QStringLiteral("RelPulseWd"));
    edRiseTime->SetMnemonics(absolute ? QStringLiteral("PulseRiseT") : QStringLiteral("RelPulseRiseT"));
    edFallTime->SetMnemonics(absolute ? QStringLiteral("PulseFallT") : QStringLiteral("RelPulseFallT"));

    const int p = rgParameters->ItemIndex();
    mpVertParams->setVisible(p == 0);
    mpHorizParams->setVisible(p == 1);
    mpAuxParams->setVisible(p == 2);

    if (g >= 0 && g < kGssGeneratorOff) {
        edPosOvershot->SetMnemonics(QStringLiteral("PosOvershot"));
        SetBoundCaption(edPosOvershot, QStringLiteral("Pos Overshot"));
    }
    // The pulse editors serve the pulse and the serial outputs.
    const bool pulse = k == kOutPulse, edges = k == kOutPulse || k == kOutPrbs;
    // For Pulse the width and the five edge editors are enabled, for PRBS just the five, and for
    // the other outputs none of the six.
    edWidth->SetSwitherEnabled(pulse);
    for (TApplEditor* e : {edRiseTime, edFallTime, edPosOvershot, edNegOvershot, edDroop}) e->SetSwitherEnabled(edges);

    // Mode 2 is "PAM4", the third item of Output Mode. On a PRBS output in that mode the droop
    // editor serves the ISI level instead, so its handler and caption must change together; it is
    // enabled there because PRBS counts among the edge outputs.
    const bool isi = k == kOutPrbs && GetGssPrbsMode(g) == 2;
    edDroop->SetMnemonics(isi ? QStringLiteral("IsiLevel") : QStringLiteral("Droop"));
    SetBoundCaption(edDroop, isi ? QStringLiteral("ISI Level") : QStringLiteral("Drop"));
}

// ============================================================================
// Demo Signals Additional
// ============================================================================

TfrmAddGenParams::TfrmAddGenParams(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAddGenParams"));
    setWindowTitle(QStringLiteral("Demo Signals Additional"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // The panel carries the group of every control on the window.
    auto* panel = new TApplMenuPanel(this);
    panel->setObjectName(QStringLiteral("pnlAddGenParams"));
    panel->SetGroupMnemonics(QStringLiteral("Shadow:GSS"));
    panel->SetWithoutFrame(true);
    TPageBuilder b(panel);
    edDevNoise = b.Editor(QStringLiteral("edDevNoise"), QStringLiteral("Channel Noise"), QStringLiteral("DevNoise"));
    edSegmInterval = b.Editor(QStringLiteral("edSegmInterval"), QStringLiteral("Segment Interval"), QStringLiteral("SegmInterval"));
    // One row makes one on/off button: object name, caption, and mnemonic below the panel's group.
    // The loop gives each a line of its own, and since the window's height is taken from the
    // builder at the end, a further row needs no change to the layout.
    const struct {
        const char* name;
        const char* caption;
        const char* mnem;
    } switches[] = {{"ooFixDutyCyc", "Fixed Duty Cycle", "FixDutyCyc"},
                    {"ooFixRiseTime", "Fixed Rise Time / Period Ratio", "FixRiseTime"},
                    {"ooFixFallTime", "Fixed Fall Time / Period Ratio", "FixFallTime"},
                    {"ooFixJitrTime", "Fixed Jitter / Period Ratio", "FixJitrTime"}};
    for (const auto& s : switches) {
        b.OnOffButton(QLatin1String(s.name), QString::fromUtf8(s.caption), QLatin1String(s.mnem), 0, 1);
        b.EndRow();
    }
    b.Radio(QStringLiteral("rgModInterpol"), QStringLiteral("Modulation of Interpolator"),
            Items({"None", "Slow", "Medium", "Fast"}), 4, QStringLiteral("ModInterpol"));
    // The caption holds U+043E, a Cyrillic letter that looks like a Latin o, so a search for the
    // word in Latin letters does not find it. The letter lies outside Latin-1, hence fromUtf8.
    b.Radio(QStringLiteral("rgFineInterp"), QString::fromUtf8("Max Interp\u043Elator's window"),
            Items({"Off", "500 ps", "200 ps", "100 ps", "50 ps", "20 ps", "10 ps", "5 ps", "2 ps", "Equal"}), 5,
            QStringLiteral("FineInterp"));
    b.OnOffButton(QStringLiteral("ooFineIntRound1ps"), QStringLiteral("Random shift rounded to 1 ps"),
                  QStringLiteral("FineIntRound1ps"), 0, 1);
    b.EndRow();
    b.OnOffButton(QStringLiteral("ooTrigEdgeNrz"), QStringLiteral("Trig. Edge NRZ"), QStringLiteral("TrigEdgeNrz"), 0, 1);
    b.EndRow();
    pbClose = b.Passive(QStringLiteral("pbClose"), QStringLiteral("Close"), 0, 1);
    pbClose->SetModalResult(QDialog::Accepted);
    b.EndRow();
    // Must follow the last control, since b.Y() is then the bottom of the content. The width
    // counts the left margin twice, to leave the same space on the right: margin 8 and width 214
    // give 230. The window is then fixed to the panel's size.
    panel->setGeometry(0, 0, b.Left() * 2 + b.Width(), b.Y());
    setFixedSize(panel->size());
    ApplyCurrentLanguage(*this);
}

// Shows the window modally, 200 pixels left of and 20 below the given screen point, so (500, 300)
// becomes (300, 320). The form is a local object and is destroyed on return; the modal result is
// not used.
void ShowAddGenParams(const QPoint& at)
{
    TfrmAddGenParams form(MainWindowWidget());
    form.move(at.x() - 200, at.y() + 20);
    platform::ExecModal(form);
}

// Creates the window without showing it. The main window is its Qt parent and deletes it along
// with itself, unless the caller has deleted it before.
QWidget* CreateAddGenParamsForLanguageFile() { return new TfrmAddGenParams(MainWindowWidget()); }

void RegisterUtilityPage()
{
    RegisterSideMenuPageClass(SMUtility, [](QWidget* o) { return new TUtil_SM_Apple(o); });
    // A bit-rate list loaded again reaches the page on each side that shows it.
    BitRateListLoadedHook.Set([] {
        // The cast gives null for a page of another kind and for an empty entry, so just the
        // existing utility pages get the new items.
        for (TAppleSideMenuForm* form : SideMenuPageForms)
            if (auto* page = dynamic_cast<TUtil_SM_Apple*>(form)) page->ddStdFrequency->SetItems(StdFrequencyItems());
    });
}
