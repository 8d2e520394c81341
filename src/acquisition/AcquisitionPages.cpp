/*
 * Builds the side-menu pages for timebase and acquisition, trigger, channels and waveform
 * generator, and registers a factory for each, together with the low-jitter page. A constructor
 * places its controls with TPageBuilder and binds most of them to settings by path strings; plain
 * buttons get an action instead. Controls whose value decides what others show call
 * UpdateFewMnemonics, while the rebinding of editors, captions and sub-panels to the settings in
 * force sits in each page's ChangeFewMnemonics. The channel and generator pages serve several
 * channels or outputs with one panel: they change its group path and must then re-register its
 * controls. FLoading is set throughout construction, and the selection buttons ignore updates
 * while it is.
 */
#include "acquisition/AcquisitionPages.h"

#include <QCoreApplication>
#include <QLabel>
#include <algorithm>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcquisitionCommands.h"
#include "acquisition/Autoscale.h"
#include "acquisition/AwgOutput.h"
#include "acquisition/BitRateDialog.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/Holdoff.h"
#include "acquisition/LowJitterPage.h"
#include "acquisition/PatternLength.h"
#include "acquisition/TimeBaser.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/EditHandlers.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/LanguageStrings.h"
#include "framework/OtherHandlers.h"
#include "framework/PageBuilder.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Retire.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/MathPage.h"
#include "waveforms/WaveformPages.h"
#include "waveforms/WaveformSave.h"
#include "waveforms/ZoomPanel.h"

namespace {

// The column of the acquisition pages: a caption above a control is its
// bound label, which keeps the width its text needs.
constexpr TPageLayout kColumn{.Left = 6, .Top = 8, .Width = 218, .LabelRoom = 15, .GridRow = 20, .GridPad = 0,
                              .LabelWidth = 0, .CaptionOnLabelOnly = true, .HeadingHeight = 18};
// Equals the width each page resizes itself to, and kColumn with its margins: 6 on the left, 218
// of controls and 6 left over on the right. Change these values together.
constexpr int kPanelWidth = 230;

// Changes the caption through the control's companion label, which an editor keeps when it is
// bound to another setting. A control without such a label is left alone.
void SetLabel(TAppl_Switcher* c, const QString& text)
{
    if (c->ApplCompLabel()) c->ApplCompLabel()->SetCaption(text);
}

// A button that runs Action when pressed.
TApplePassiveBtn* Passive(TPageBuilder& b, const QString& name, const QString& caption, std::function<void()> action)
{
    // The action is copied into the handler, so it outlives this call. An empty action is allowed:
    // pressing then does nothing, unless the caller puts its own handler into OnUpdateMe
    // afterwards, as the bit-rate button does.
    auto* btn = b.Add<TApplePassiveBtn>(name, caption, QString());
    btn->OnUpdateMe = [action](TAppl_Switcher*) {
        if (action) action();
    };
    return btn;
}

// A sub-panel across the whole panel that carries a group mnemonic; its
// controls go through a builder of their own.
TMnemonicPanel* NewSubPanel(QWidget* parent, const char* name, const QString& group, int top, int height)
{
    // The geometry is set by hand, outside the parent's builder. A caller that adds more controls
    // below must therefore Skip the same height in that builder, or they would land on top of the
    // sub-panel. The Qt parent owns the result.
    auto* p = new TMnemonicPanel(parent);
    p->setObjectName(QLatin1String(name));
    p->SetGroupMnem(group);
    p->setGeometry(0, top, kPanelWidth, height);
    return p;
}

// Makes one top-level panel of a page. The group is the path under which the panel's relative
// names, such as "NAvg" or "Scale", are looked up; names that start with a colon are given in
// full. The tags number a page's panels from 0.
TApplMenuPanel* MakePanel(TAppleSideMenuForm* page, const char* name, const QString& caption, const QString& group, int tag)
{
    auto* p = new TApplMenuPanel(page);
    p->setObjectName(QLatin1String(name));
    p->SetPanelCaption(caption);
    p->SetGroupMnemonics(group);
    p->SetTag(tag);
    p->setGeometry(0, 60, kPanelWidth, 900);
    return p;
}

} // namespace

// ============================================================================
// Timebase and acquisition
// ============================================================================

TTbAcq_SM_Apple::TTbAcq_SM_Apple(QWidget* owner) : TAppleSideMenuForm(owner)
{
    // Stays set until the last line of the constructor, so that updates arriving while the page is
    // half built can be told from those of the user.
    FLoading = true;
    setObjectName(QStringLiteral("TbAcq_SM_Apple"));
    resize(230, 700);
    smpnlTbAcq_TB = MakePanel(this, "smpnlTbAcq_TB", QStringLiteral("Timebase"), QStringLiteral("TB"), 0);
    TPageBuilder tb(smpnlTbAcq_TB, kColumn);
    // The order of the captions carries meaning: SelectActiveSampleModeInAuto takes value 3 as
    // Auto and compares positions 0 to 3 with the sampling mode in force. It also holds its own
    // copy of the captions, which must stay equal to this list, or its first call would replace
    // the texts shown here.
    rgSamplingMode_DiffBtnCnt = tb.Radio(
        "rgSamplingMode_DiffBtnCnt", QStringLiteral("Sampling Mode"),
        {QStringLiteral("Real Time"), QStringLiteral("Random ET"), QStringLiteral("Roll"), QStringLiteral("Auto")}, 2,
        QStringLiteral(":Instr:TimeBase:SampleModeSet"));
    // A new choice can switch Auto on or off, so the mark on the mode in force is redone here as
    // well as in ChangeFewMnemonics.
    rgSamplingMode_DiffBtnCnt->OnUpdateMe = [this](TAppl_Switcher*) {
        SelectActiveSampleModeInAuto();
        UpdateFewMnemonics();
    };
    edScale = tb.Editor("edScale", QStringLiteral("Scale"), QStringLiteral(":Instr:TimeBase:ScaleT"));
    edRecLength = tb.Editor("edRecLength", QStringLiteral("Record Length"), QStringLiteral(":Instr:TimeBase:RecLen"));
    ApplEditor3 = tb.Editor("ApplEditor3", QStringLiteral("Sample Rate"), QStringLiteral(":Instr:TimeBase:SmplRate"));
    // Bound to a placeholder path for now; ChangeFewMnemonics gives it the "Delay" setting.
    edDelay = tb.Editor("edDelay", QStringLiteral("Delay"), QStringLiteral("N/U"));
    edTbTrigPos = tb.Editor("edTbTrigPos", QStringLiteral("Trigger Position"), QStringLiteral("TrigPos"));
    // Autoscales the horizontal axis only, with source 0. The channel page has the counterpart for
    // the vertical axis, which passes the active channel.
    pbAutoScale = Passive(tb, "pbAutoScale", QStringLiteral("Autoscale"), [] { RunAutoscaleModal(asoXonly, 0); });
    // The one place where the user edits the standard bit-rate list.
    pbBitRateList = Passive(tb, "pbBitRateList", QStringLiteral("Bit Rate List.."), nullptr);
    // Replaces the handler that Passive installed with its empty action. OnUpdateMe holds a single
    // handler, so this assignment has to come after the button is made.
    pbBitRateList->OnUpdateMe = [this](TAppl_Switcher* sender) { pbBitRateListUpdateMe(sender); };
    // The two priority grids offer the same three choices in the same order, but write to separate
    // settings, Primary and Secondary.
    auto* p1 =
        tb.Radio("ApplRadioBtnsGrid6", QStringLiteral("Priority 1"),
                 {QStringLiteral("Record Length"), QStringLiteral("Sample Rate"), QStringLiteral("Horizontal Scale")},
                 1, QStringLiteral("Priority:Primary"));
    p1->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    tb.ValueLabel("alPilseSlewRate", QStringLiteral("Resolution"), QStringLiteral(":Shadow:TBRes"));
    tb.ValueLabel("alblDuration", QStringLiteral("Duration"), QStringLiteral(":Shadow:TBDur"));
    auto* p2 =
        tb.Radio("ApplRadioBtnsGrid3", QStringLiteral("Priority 2"),
                 {QStringLiteral("Record Length"), QStringLiteral("Sample Rate"), QStringLiteral("Horizontal Scale")},
                 1, QStringLiteral("Priority:Secondary"));
    p2->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    // Hidden; it keeps the room of a caption above it.
    tb.Skip(kColumn.LabelRoom);
    tb.ValueLabel("alExpand", QString(), QStringLiteral(":Shadow:TBExpand"))->SetSwitherVisible(false);

    smpnlTbAcq_Acq = MakePanel(this, "smpnlTbAcq_Acq", QStringLiteral("Acquisition"), QStringLiteral("Acq"), 1);
    TPageBuilder acq(smpnlTbAcq_Acq, kColumn);
    // The position of a caption is the raw mode number that ChangeFewMnemonics tests: 2 to 4 are
    // the envelopes, 6 is High Resolution and 7 is Segmented. Inserting or moving an entry means
    // changing that switch and the test for 7 as well.
    rgAcqMode =
        acq.Radio("rgAcqMode", QStringLiteral("Mode"),
                  {QStringLiteral("Sample"), QStringLiteral("Average"), QStringLiteral("Min-Max Envelope"),
                   QStringLiteral("Min Envelope"), QStringLiteral("Max Envelope"), QStringLiteral("Peak Detect"),
                   QStringLiteral("High Resolution"), QStringLiteral("Segmented")},
                  2, QStringLiteral("Mode"));
    rgAcqMode->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    // Taken before Skip moves the builder on, so that the segmented sub-panel can later be given
    // the same top edge as this one.
    const int subTop = acq.Y();
    mpNonSegmentAcqMode = NewSubPanel(acq.Parent(), "mpNonSegmentAcqMode", QString(), acq.Y(), 420);
    acq.Skip(420);
    TPageBuilder ns(mpNonSegmentAcqMode, kColumn, 0);
    // One editor serves several modes. It starts as the average count, and ChangeFewMnemonics
    // gives it the envelope count or the resolution bits when the mode calls for them.
    edModesParam = ns.Editor("edModesParam", GetS(QStringLiteral("AVERAGEN")), QStringLiteral("NAvg"));
    alPeakDetectInterval =
        ns.ValueLabel("alPeakDetectInterval", QStringLiteral("Detect Interval"), QStringLiteral(":NoGpib:PkInterval"));
    // Lines the value up with the left edge of the editor above it; the height the builder chose
    // is kept.
    alPeakDetectInterval->move(edModesParam->x(), alPeakDetectInterval->y());
    ns.Radio("rgRunUntil", QStringLiteral("Run Until"), {QStringLiteral("Stop Button"), QStringLiteral("Acquisitions")},
             2, QStringLiteral("RunUntil"));
    ns.Editor("edNAcq", QStringLiteral("Acquisitions"), QStringLiteral("NAcq"));
    ns.Check("chbgAction", QStringLiteral("Action"), {QStringLiteral("Beep"), QStringLiteral("Save Wfms")}, 2,
             QStringLiteral("Action"));
    chbgHiResChs =
        ns.Check("chbgHiResChs", QStringLiteral("High Resolution Channels"),
                 {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ch3"), QStringLiteral("Ch4")}, 4,
                 QStringLiteral("HiResChs"));
    // The segmented sub-panel takes the other one's place.
    mpSegmentAcqMode = NewSubPanel(smpnlTbAcq_Acq, "mpSegmentAcqMode", QStringLiteral("Segment"), subTop, 560);
    // This sub-panel carries the group "Segment", so short names such as "Source" and "ViewMode"
    // mean the segment settings here and not those of the "Acq" panel around it.
    TPageBuilder sg(mpSegmentAcqMode, kColumn, 0);
    sg.Editor("edNSegments", QStringLiteral("Number of Segments"), QStringLiteral("NSegments"));
    sg.ValueLabel("alMaxNSeg", QStringLiteral("Max N Segments"), QStringLiteral("MaxNSeg"));
    sg.Editor("edSelectedSeg", QStringLiteral("Selected Segment"), QStringLiteral("SelectedSeg"));
    sg.Source("srcSegSource", QStringLiteral("Source"), QStringLiteral("Source"));
    auto* vm = sg.Radio(
        "rgViewMode", QStringLiteral("View Mode"),
        {QStringLiteral("Off"), QStringLiteral("Overlay Only"), QStringLiteral("Overlay and selected Segment")}, 1,
        QStringLiteral("ViewMode"));
    vm->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    sg.Editor("edFirstSegm", QStringLiteral("First Segment"), QStringLiteral("FirstSegm"));
    sg.Editor("edLastSegm", QStringLiteral("Last Segment"), QStringLiteral("LastSegm"));
    sg.Add<TAppleSideMenuCommandBtn>("smcmdFindBadSgmnt", QStringLiteral("Find Segment.."),
                                     QStringLiteral("FindBadSgmnt"));
    sg.Add<TApplOnOffButton>("ooTimeTable", QStringLiteral("Time Table.."), QStringLiteral("TimeTable"));
    // The two sub-panels overlap, so only one may show. The non-segmented one is visible until
    // ChangeFewMnemonics has read the mode.
    mpSegmentAcqMode->setVisible(false);

    // ChangeFewMnemonics uses Zoom without testing for null, so the page must not be refreshed
    // before this object exists.
    Zoom = std::make_unique<TZoomPanel>(this);
    FLoading = false;
}

// Defined here and not in the class, because deleting through the unique_ptr needs the complete
// TZoomPanel type, which this file includes.
TTbAcq_SM_Apple::~TTbAcq_SM_Apple() = default;

// Fits the page to the acquisition mode: chooses between the two overlapping sub-panels, gives the
// shared editor its setting and caption, then refreshes the zoom controls and the mark on the
// sampling mode. It reads the settings afresh and keeps nothing between calls, so it can be
// repeated at will.
void TTbAcq_SM_Apple::ChangeFewMnemonics()
{
    AddPrefixToKingSizeLabel(smpnlTbAcq_TB, QStringLiteral("Timebase"));
    AddPrefixToKingSizeLabel(smpnlTbAcq_Acq, QStringLiteral("Acquisition"));
    edDelay->SetMnemonics(QStringLiteral("Delay"));
    const int mode = GetAcqModeRaw();
    const bool segmented = mode == 7;
    mpSegmentAcqMode->setVisible(segmented);
    mpNonSegmentAcqMode->setVisible(!segmented);
    QString label, path;
    // Chooses caption and path as a pair, so that the editor never shows one setting under the
    // name of another. Mode 3, for example, gives the envelope count with "NEnv", and mode 6 gives
    // "Resolution" with "HiResBits". Values without a case, such as 0 and 1, fall through to the
    // average count.
    switch (mode) {
    case 2:
    case 3:
    case 4: label = GetS(QStringLiteral("ENVELOPEN")); path = QStringLiteral("NEnv"); break;
    case 6: label = QStringLiteral("Resolution"); path = QStringLiteral("HiResBits"); break;
    case 7: label = GetS(QStringLiteral("DETECTINTERVAL")); path = QStringLiteral("N/U"); break;
    default: label = GetS(QStringLiteral("AVERAGEN")); path = QStringLiteral("NAvg"); break;
    }
    SetLabel(edModesParam, label);
    edModesParam->SetMnemonics(path);
    Zoom->ChangeFewZoomMnemonics();
    SelectActiveSampleModeInAuto();
}

void TTbAcq_SM_Apple::pbBitRateListUpdateMe(TAppl_Switcher*) { OpenBitRateListDialog(); }

// While the setting is Auto, marks with a dot the mode the instrument really uses. With Auto set
// and GetSamplingMode() returning 1, the second caption becomes "● Random ET" and the others stay
// plain. In any other setting, or while the handler does not exist, no caption is marked, which
// also removes an earlier mark.
void TTbAcq_SM_Apple::SelectActiveSampleModeInAuto()
{
    static const char* const kCaptions[4] = {"Real Time", "Random ET", "Roll", "Auto"};
    auto* sel = TimebaseHandlers().SampleMode;
    const bool autoMode = sel && sel->GetValueForProgram() == 3;
    const int inForce = GetSamplingMode();
    QStringList items;
    for (int i = 0; i < 4; ++i) {
        QString c = QLatin1String(kCaptions[i]);
        if (autoMode && i == inForce) c = QStringLiteral("● ") + c;
        items << c;
    }
    // This runs on every refresh of the page, so the grid is given new items and repainted only
    // when a caption really differs.
    if (items != rgSamplingMode_DiffBtnCnt->Items()) {
        rgSamplingMode_DiffBtnCnt->SetItems(items);
        rgSamplingMode_DiffBtnCnt->update();
    }
}

// ============================================================================
// Trigger
// ============================================================================

TTrig_SM_Apple::TTrig_SM_Apple(QWidget* owner) : TAppleSideMenuForm(owner)
{
    FLoading = true;
    setObjectName(QStringLiteral("Trig_SM_Apple"));
    resize(230, 700);
    // One handler shared by the holdoff mode, source and style grids, since each of them decides
    // what other controls on this page are bound to or show.
    auto changed = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    smpnlSimple = MakePanel(this, "smpnlSimple", QStringLiteral("Simple"), QStringLiteral("Trig"), 0);
    TPageBuilder b(smpnlSimple, kColumn);
    pbtnForseTrigger = Passive(b, "pbtnForseTrigger", QStringLiteral("Force Trigger"), nullptr);
    pbtnForseTrigger->setEnabled(false);
    // The order matches the switch in ChangeFewMnemonics: 1 is Random and 2 is Events, while Time
    // is handled by the default case.
    rgHoldoffMode = b.Radio("rgHoldoffMode", QStringLiteral("Holdoff Mode"),
                            {QStringLiteral("Time"), QStringLiteral("Random"), QStringLiteral("Events")}, 3,
                            QStringLiteral(":Instr:Trig:HoldoffMd"));
    rgHoldoffMode->OnUpdateMe = changed;
    // Shared by the three holdoff modes, which give it a time, the lower random limit or an event
    // count. The editor below it holds the upper random limit and shows in Random mode only.
    edHoldoff = b.Editor("edHoldoff", QStringLiteral("Holdoff"), QStringLiteral("HoldoffTime"));
    edHoldoffRandMax = b.Editor("edHoldoffRandMax", QStringLiteral("Max Holdoff"), QStringLiteral("HoffRandMax"));
    b.Radio("ApplRadioBtnsGrid4", QStringLiteral("Mode"), {QStringLiteral("Freerun"), QStringLiteral("Triggered")}, 2,
            QStringLiteral("Mode"));
    b.Radio("ApplRadioBtnsGrid6", QStringLiteral("Settings"), {QStringLiteral("Shared"), QStringLiteral("Independ")}, 2,
            QStringLiteral("Shared"));
    mnpnlBasic = NewSubPanel(b.Parent(), "mnpnlBasic", QStringLiteral("Analog"), b.Y(), 520);
    b.Skip(520);
    TPageBuilder basic(mnpnlBasic, kColumn, 0);
    rgAnalogTrigSource_DiffBtnCnt = basic.Radio("rgAnalogTrigSource_DiffBtnCnt", QStringLiteral("Source"),
                                                {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ch3"),
                                                 QStringLiteral("Ch4"), QStringLiteral("Ext")},
                                                5, QStringLiteral("Source"));
    // One row of buttons; without a separate external input the row holds four.
    if (!HasFourChannelsAndExtInput()) rgAnalogTrigSource_DiffBtnCnt->SetColumns(4);
    // The source decides which channel group the sub-panel pnlAnalogCh works on, so a change here
    // has to lead to a refresh.
    rgAnalogTrigSource_DiffBtnCnt->OnUpdateMe = changed;
    // The position is the style number. ChangeFewMnemonics blanks the fifth caption on
    // low-bandwidth models, so "Ext Prescaler" has to stay last, at index 4.
    rbgSimpleStyle = basic.Radio("rbgSimpleStyle", QStringLiteral("Style"),
                                 {QStringLiteral("Edge"), QStringLiteral("Divider"), QStringLiteral("Clock Recovery"),
                                  QStringLiteral("Int Clock"), QStringLiteral("Ext Prescaler")},
                                 2, QStringLiteral("Style"));
    rbgSimpleStyle->OnUpdateMe = changed;
    // "Ch1" is only the starting group. Slope, sensitivity, level and hysteresis have relative
    // names, so this one set of controls serves whichever source is selected.
    pnlAnalogCh = NewSubPanel(basic.Parent(), "pnlAnalogCh", QStringLiteral("Ch1"), basic.Y(), 300);
    basic.Skip(300);
    TPageBuilder ch(pnlAnalogCh, kColumn, 0);
    rbAnalogSlope = ch.Radio("rbAnalogSlope", QStringLiteral("Slope"),
                             {QStringLiteral("Positive"), QStringLiteral("Negative"), QStringLiteral("Bislope")}, 3,
                             QStringLiteral("Slope"));
    rbAnalogSensitivity = ch.Radio("rbAnalogSensitivity", QStringLiteral("Sensitivity"),
                                   {QStringLiteral("High"), QStringLiteral("Low"), QStringLiteral("Variable")}, 3,
                                   QStringLiteral("Sensitivity"));
    edParameter = ch.Editor("edParameter", QStringLiteral("Level"), QStringLiteral("Level"));
    ApplEditor4 = ch.Editor("ApplEditor4", QStringLiteral("Hysteresis"), QStringLiteral("Hyst"));
    ooMagicButton = b.Add<TApplOnOffButton>("ooMagicButton", QStringLiteral("Magic Button"), QString());
    ooMagicButton->SetSwitherVisible(false);

    smpnlPatternSync = MakePanel(this, "smpnlPatternSync", QStringLiteral("Pattern Sync"), QStringLiteral("Trig"), 1);
    TPageBuilder p(smpnlPatternSync, kColumn);
    p.Heading("lblPatternSyncTrigger", QStringLiteral("Pattern Sync Trigger"));
    Passive(p, "ApplePassiveBtn1", QStringLiteral("Force Trigger"), nullptr)->setEnabled(false);
    p.Radio("ApplRadioBtnsGrid10", QStringLiteral("Pattern Lock"),
            {QStringLiteral("Off"), QStringLiteral("Auto"), QStringLiteral("Manual")}, 3,
            QStringLiteral(":Instr:Trig:PatternLockMode"));
    p.Editor("edPattLen", QStringLiteral("Pattern Length"), QStringLiteral("PattLen"));
    ApplePassiveBtn10 =
        Passive(p, "ApplePassiveBtn10", QStringLiteral("Pattern Length List.."), [] { OpenPatternLengthListDialog(); });
    p.Editor("edExtDivider", QStringLiteral("External Divider"), QStringLiteral("ExtDivider"));
    p.ValueLabel("alDataRate", QStringLiteral("Data Rate"), QStringLiteral(":SHADOW:Trig:DRateLabel"));
    p.Editor("edPattScanBits", QStringLiteral("Scan Bits"), QStringLiteral("PattScanBits"));
    p.Add<TApplOnOffButton>("oobPattEyeLine", QStringLiteral("Eye Line"), QStringLiteral("PattEyeLine"));
    p.ValueLabel("alIntDivider", QStringLiteral("Internal Divider"), QStringLiteral(":SHADOW:Trig:DividerLabel"));
    p.Editor("edPattDelay", QStringLiteral("Start Bit"), QStringLiteral("PattDelay"));
    p.Add<TAppleSideMenuCommandBtn>("AppleSideMenuCommandBtn3", QStringLiteral("Rst Pattern"),
                                    QStringLiteral("ResetPattLock"));
    p.Add<TApplOnOffButton>("ooAddDelay", QStringLiteral("Add Delay"), QStringLiteral(":Trig:PattAddDelay"));
    p.ValueLabel("ApplLabel1", QStringLiteral("Pattern Bit"), QStringLiteral(":SHADOW:Trig:PatternBitLabel"));
    FLoading = false;
}

// Fits the page to the holdoff mode, the instrument model, the trigger style and the selected
// source. The source captions are put in place before the selected index is read, because that
// index then chooses the channel group.
void TTrig_SM_Apple::ChangeFewMnemonics()
{
    pbtnForseTrigger->setEnabled(false);
    // The binding and the caption change together in each case. In mode 1 this editor becomes "Min
    // Holdoff", and the second editor, shown just below, supplies the maximum.
    switch (GetInstrHoldoffMode()) {
    case 1:
        edHoldoff->SetMnemonics(QStringLiteral("HoffRandMin"));
        SetLabel(edHoldoff, QStringLiteral("Min Holdoff"));
        break;
    case 2:
        edHoldoff->SetMnemonics(QStringLiteral("HoldoffEvents"));
        SetLabel(edHoldoff, QStringLiteral("Holdoff Events"));
        break;
    default:
        edHoldoff->SetMnemonics(QStringLiteral("HoldoffTime"));
        SetLabel(edHoldoff, QStringLiteral("Holdoff"));
        break;
    }
    edHoldoffRandMax->SetSwitherVisible(GetInstrHoldoffMode() == 1);
    // The captions depend on the inputs the model has, but positions stay fixed. Blank entries
    // fill the places of absent channels, so that "Ext" keeps index 3 on models with one or two
    // inputs. Only with four channels and a separate external input does it move to index 4.
    QStringList sources;
    if (HasFourInputs() && HasFourChannelsAndExtInput())
        sources = {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ch3"), QStringLiteral("Ch4"), QStringLiteral("Ext")};
    else if (HasFourInputs())
        sources = {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ch3"), QStringLiteral("Ch4")};
    else if (HasTwoInputs())
        sources = {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("   "), QStringLiteral("Ext")};
    else
        sources = {QStringLiteral("Ch1"), QStringLiteral("   "), QStringLiteral("   "), QStringLiteral("Ext")};
    // Items are set only on a difference, so that an ordinary refresh leaves the grid untouched.
    if (sources != rgAnalogTrigSource_DiffBtnCnt->Items()) rgAnalogTrigSource_DiffBtnCnt->SetItems(sources);
    if (IsLowBandwidthModel()) {
        QStringList styles = rbgSimpleStyle->Items();
        // The caption is emptied, not removed, so the list keeps five entries and the other styles
        // keep their numbers. The test for a non-empty text makes this happen once: on the next
        // refresh the entry is already blank and the block is skipped.
        if (styles.size() == 5 && !styles[4].isEmpty()) {
            styles[4].clear();
            rbgSimpleStyle->SetItems(styles);
            rbgSimpleStyle->SetIcons_Orders(QStringLiteral("3:4,4:"));
        }
    }
    mnpnlBasic->setVisible(true);
    // With the internal clock the level editor sets the clock period instead. That path is written
    // in full because the period does not belong to a channel, whereas "Level" follows the group
    // of pnlAnalogCh.
    if (GetTrigBasicStyle() == tasIntClock) {
        edParameter->SetMnemonics(QStringLiteral(":Trig:Analog:IntClkPeriod"));
        SetLabel(edParameter, QStringLiteral("Int. Rate Period"));
    } else {
        edParameter->SetMnemonics(QStringLiteral("Level"));
        SetLabel(edParameter, QStringLiteral("Level"));
    }
    // The index is limited to 0 to 4, so a grid with nothing selected (-1) counts as the first
    // source. The group is the index plus one: index 1 gives "Ch2". "Ext" therefore leads to "Ch4"
    // where it stands at index 3, and to "Ch5" where it stands at index 4.
    const int source = std::clamp(rgAnalogTrigSource_DiffBtnCnt->ItemIndex(), 0, 4);
    const QString group = QStringLiteral("Ch%1").arg(source + 1);
    // Changing the group alone would leave the controls bound to the previous source; registering
    // them again moves them over. Both steps are skipped while the source is unchanged.
    if (pnlAnalogCh->GroupMnem() != group) {
        pnlAnalogCh->SetGroupMnem(group);
        pnlAnalogCh->ReRegisterAllSwithersAtnerChangeGroupMnemonic();
    }
}

// ============================================================================
// Channels
// ============================================================================

TChan_SM_Apple::TChan_SM_Apple(QWidget* owner) : TAppleSideMenuForm(owner)
{
    FLoading = true;
    setObjectName(QStringLiteral("Chan_SM_Apple"));
    resize(230, 700);
    smpnlChannel1 = MakePanel(this, "smpnlChannel1", QStringLiteral("Channel"), QStringLiteral("Ch1"), 0);
    TPageBuilder b(smpnlChannel1, kColumn);
    b.Heading("lblActions", QStringLiteral("Actions for Channel"));
    for (int i = 0; i < 4; ++i) {
        // Four buttons of width 53 at steps of 55 start at 6, 61, 116 and 171. The last one ends
        // at 224, exactly the right edge of the column (6 + 218).
        auto* btn =
            b.At(kColumn.Left + i * 55, 53, i > 0)
                .Add<TApplSourceOnOffBtn>(QStringLiteral("asooCh%1").arg(i + 1), QStringLiteral("Ch%1").arg(i + 1),
                                          QStringLiteral(":SHADOW:Select:Ch%1").arg(i + 1));
        // Selecting a channel also switches the other buttons off, and those updates arrive here
        // too. Only the button that is now on goes further, otherwise a channel being switched off
        // would make itself active again.
        btn->OnUpdateMe = [this, i](TAppl_Switcher*) {
            if (FLoading) return;
            auto* h = ChannelHandlers().Select[i];
            if (h && !h->GetValueForProgram()) return;
            // Active signals count from 1 and the buttons from 0. The panel is moved to the new
            // group at once, followed by the registration that binds its controls to that channel.
            SetActiveSignal(i + 1);
            smpnlChannel1->SetGroupMnemonics(QStringLiteral("Ch%1").arg(i + 1));
            smpnlChannel1->ReRegisterAllSwithersAfterChangeGroupMnemonic(nullptr);
        };
        asooCh[i] = btn;
    }
    aeScale = b.Editor("aeScale", QStringLiteral("Scale"), QStringLiteral("Scale"));
    aeOffset = b.Editor("aeOffset", QStringLiteral("Offset"), QStringLiteral("Offset"));
    aePosition = b.Editor("aePosition", QStringLiteral("Position"), QStringLiteral("Position"));
    b.Add<TApplOnOffButton>("ooVisible", QStringLiteral("Visible"), QStringLiteral("Display"));
    b.Add<TApplOnOffButton>("ooAcquire", QStringLiteral("Acquire"), QStringLiteral("AcqOnlyEn"));
    // One press makes two changes, average mode and a count of 16 waveforms. UndoStartPutting has
    // to stay in front of both.
    Passive(b, "pbAverage", QStringLiteral("Average.."), [] {
        UndoStartPutting();
        SetAcqModeAverage();
        SetAcqNAvg(16);
    });
    // The active signal is read when the button is pressed, not when the page is built. It counts
    // from 1, the action takes an index from 0: signal 3 gives 2. If no signal is active (0), the
    // limit keeps the index at 0 instead of -1. The buttons below do the same.
    Passive(b, "pbSave", QStringLiteral("Save.."), [this] { PostSaveSourceToDisk(std::max(0, ActiveSignal() - 1)); });
    Passive(b, "pbAutoScale", QStringLiteral("Autoscale"),
            [this] { RunAutoscaleModal(asoYonly, std::max(0, ActiveSignal() - 1)); });
    // The math page takes the place of this page (the set-up opens it on the
    // side opposite to the one it is given); this page and its button go with
    // it, so that happens after the click, not inside it.
    Passive(b, "bpActionMath", QStringLiteral("Math.."), [this] {
        // Channel and side are worked out now and copied into the posted call. That call holds no
        // pointer to the page and is tied to the application object, so it still runs correctly
        // after the page has gone.
        const int channel = std::max(0, ActiveSignal() - 1);
        const TSideOfMenu opposite = SideOfMenu2() == somLeft ? somRight : somLeft;
        platform::PostToEventLoop(QCoreApplication::instance(),
                                  [channel, opposite] { SetupMathForSource(channel, opposite); });
    });
    // Measuring and labels belong to other features, which supply these functions through
    // WaveformPageServices. Until one is set, its button does nothing.
    Passive(b, "pbActionMeasure", QStringLiteral("Measure.."), [this] {
        if (WaveformPageServices().MeasureSignal) WaveformPageServices().MeasureSignal(std::max(0, ActiveSignal() - 1));
    });
    Passive(b, "pbLabel", QStringLiteral("Label"), [this] {
        if (WaveformPageServices().ShowLabelsDialog)
            WaveformPageServices().ShowLabelsDialog(std::max(0, ActiveSignal() - 1));
    });
    rbgUnit = b.Radio("rbgUnit", QStringLiteral("External Scale"),
                      {QStringLiteral("Off"), QStringLiteral("Ratio"), QStringLiteral("dB")}, 3,
                      QStringLiteral("Atten:Unit"));
    // The attenuation editor below is bound to a ratio or to decibels depending on this choice, so
    // a change needs a refresh.
    rbgUnit->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    edAttenuation = b.Editor("edAttenuation", QStringLiteral("Attenuation"), QStringLiteral("Atten:Ratio"));
    rbgAttenuatorDimension =
        b.Radio("rbgAttenuatorDimension", QStringLiteral("Dimension"),
                {QStringLiteral("Volt"), QStringLiteral("Ampere"), QStringLiteral("Watt"), QStringLiteral("Unknown")},
                4, QStringLiteral("Atten:Dimens"));
    // The model panel takes the height of what it holds, so that "Invert" and
    // "Band" show whole.
    auto* model = NewSubPanel(b.Parent(), "pnlModel", QString(), b.Y(), 0);
    TPageBuilder m(model, kColumn, 0);
    // Hidden as a control: a widget merely hidden would show again with the
    // next change of the deskew it is bound to.
    m.Editor("edDeskew", QStringLiteral("Deskew"), QStringLiteral("Deskew"))->SetSwitherVisible(false);
    m.ValueLabel("alCoupling", QStringLiteral("Coupling"), QStringLiteral("FixCoupling"));
    m.ValueLabel("alImpedance", QStringLiteral("Impedance"), QStringLiteral("FixImpedance"));
    m.Add<TApplOnOffButton>("ooInvert", QStringLiteral("Invert"), QStringLiteral("Invert"));
    m.Radio("rgBand", QStringLiteral("Band"),
            {QStringLiteral("Full"), QStringLiteral("Middle"), QStringLiteral("Narrow")}, 3, QStringLiteral("Band"));
    // The panel was created with height 0 because its content was not known yet. The inner
    // builder's final position gives the real height, and the outer builder is moved on by the
    // same amount.
    model->resize(model->width(), m.Y());
    b.Skip(m.Y());

    Zoom = std::make_unique<TZoomPanel>(this);
    FLoading = false;
}

// Placed here for the same reason as the destructor of the timebase page: the unique_ptr to
// TZoomPanel needs the complete type.
TChan_SM_Apple::~TChan_SM_Apple() = default;

// Brings the page in line with a newly active channel: the selection buttons first, then the zoom
// source and the bindings. Numbers outside 1 to 4 are ignored, so the page stays with its last
// channel when the active signal is not a channel.
void TChan_SM_Apple::ActiveSignalChanged(int NewSignal)
{
    if (NewSignal < 1 || NewSignal > 4) return;
    // Exactly one selection handler ends up on. A handler is written only if its value differs, so
    // repeating the call for the same channel sets off no further changes. With channel 2 active
    // and 3 requested, only the handlers of 2 and 3 are written.
    for (int n = 1; n <= 4; ++n)
        if (auto* h = ChannelHandlers().Select[n - 1])
            if (h->GetValueForProgram() != (n == NewSignal)) h->ChangeValueFromProgram(n == NewSignal);
    // The zoom panel counts sources from 0, the active signal from 1.
    Zoom->SetActiveZoneSource(NewSignal - 1);
    ChangeScaleAndOffsetMnemonicsForActiveSignal();
    UpdateFewMnemonics();
}

// Rebinds the whole page to the active channel. The signal is limited to 1 to 4, so with none
// active (0) the page shows channel 1, in agreement with the index that the action buttons use.
void TChan_SM_Apple::ChangeFewMnemonics()
{
    const int n = std::clamp(ActiveSignal(), 1, 4);
    const QString group = QStringLiteral("Ch%1").arg(n);
    // The selection handler may have moved the panel already; registering all its controls again
    // is worth doing only if the group really differs.
    if (smpnlChannel1->GroupMnemonics() != group) {
        smpnlChannel1->SetGroupMnemonics(group);
        smpnlChannel1->ReRegisterAllSwithersAfterChangeGroupMnemonic(nullptr);
    }
    AddPrefixToKingSizeLabel(smpnlChannel1, group);
    // Only "Ratio" (index 1) binds the editor to the ratio. Both "dB" and "Off" leave it on the
    // decibel value.
    edAttenuation->SetMnemonics(rbgUnit->ItemIndex() == 1 ? QStringLiteral("Atten:Ratio") : QStringLiteral("Atten:DB"));
    ChangeScaleAndOffsetMnemonicsForActiveSignal();
    ChangeFewZoomMnemonics();
}

// Puts the channel's unit word in front of the setting name, so a word W binds the editors to
// "WScale" and "WOffset". The names stay relative to the panel's group, which is why this has to
// follow the change of channel. GetTdrUnitWord takes an index from 0.
void TChan_SM_Apple::ChangeScaleAndOffsetMnemonicsForActiveSignal()
{
    const QString w = GetTdrUnitWord(std::clamp(ActiveSignal(), 1, 4) - 1);
    aeScale->SetMnemonics(w + QStringLiteral("Scale"));
    aeOffset->SetMnemonics(w + QStringLiteral("Offset"));
}

void TChan_SM_Apple::ChangeFewZoomMnemonics()
{
    Zoom->ChangeFewZoomMnemonics();
}

// ============================================================================
// Waveform generator
// ============================================================================

TAWG_SM_Apple::TAWG_SM_Apple(QWidget* owner) : TAppleSideMenuForm(owner)
{
    FLoading = true;
    setObjectName(QStringLiteral("AWG_SM_Apple"));
    resize(230, 700);
    smpnlAWG = MakePanel(this, "smpnlAWG", QStringLiteral("Generator"), QStringLiteral("AWG:Out1"), 0);
    TPageBuilder b(smpnlAWG, kColumn);
    // Two buttons of width 108 at 6 and 116, so that the row ends at 224 like the channel buttons
    // on the channel page.
    for (int i = 0; i < 2; ++i) {
        auto* btn =
            b.At(kColumn.Left + i * 110, 108, i > 0)
                .Add<TApplSourceOnOffBtn>(QStringLiteral("asooOut%1").arg(i + 1), QStringLiteral("Out %1").arg(i + 1),
                                          QStringLiteral(":SHADOW:Select:AWGOut%1").arg(i + 1));
        // Works like the channel selection, ignoring updates during construction and those of the
        // output being switched off. It also asks for a refresh, because the extra parameter can
        // differ between the two outputs.
        btn->OnUpdateMe = [this, i](TAppl_Switcher*) {
            if (FLoading) return;
            auto* h = AwgHandlers().Out[i].Select;
            if (h && !h->GetValueForProgram()) return;
            SetActiveSignal(i + 1);
            smpnlAWG->SetGroupMnemonics(QStringLiteral("AWG:Out%1").arg(i + 1));
            smpnlAWG->ReRegisterAllSwithersAfterChangeGroupMnemonic(nullptr);
            UpdateFewMnemonics();
        };
        asooOut[i] = btn;
    }
    b.Add<TApplOnOffButton>("ooOn", QStringLiteral("On"), QStringLiteral("On"));
    rgWfm =
        b.Radio("rgWfm", QStringLiteral("Waveform"),
                {QStringLiteral("Sine"), QStringLiteral("Square"), QStringLiteral("Pulse"), QStringLiteral("Ramp"),
                 QStringLiteral("DC"), QStringLiteral("PRBS"), QStringLiteral("Arbitrary"), QStringLiteral("Noise")},
                4, QStringLiteral("Wfm"));
    // The waveform can change which extra parameter edExtra has to offer.
    rgWfm->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    b.Editor("edPeriod", QStringLiteral("Period"), QStringLiteral("Period"));
    b.Editor("edFreq", QStringLiteral("Frequency"), QStringLiteral("Freq"));
    // Duty cycle is only the starting choice; ChangeFewMnemonics gives this editor the parameter
    // that AwgExtraParameter names for the output.
    edExtra = b.Editor("edExtra", QStringLiteral("Duty Cycle"), QStringLiteral("DutyCyc"));
    b.Editor("edPhase", QStringLiteral("Phase"), QStringLiteral("Phase"));
    b.Editor("edOffset", QStringLiteral("Offset"), QStringLiteral("Offset"));
    b.Editor("edAmplPp", QStringLiteral("Amplitude"), QStringLiteral("AmplPp"));
    b.Editor("edLow", QStringLiteral("Low"), QStringLiteral("Low"));
    b.Editor("edHigh", QStringLiteral("High"), QStringLiteral("High"));
    b.Radio("rgLoadType", QStringLiteral("Load"),
            {QStringLiteral("50 Ω"), QStringLiteral("Hi Z"), QStringLiteral("Select")}, 3, QStringLiteral("LoadType"));
    b.Editor("edLoadOhm", QStringLiteral("Load"), QStringLiteral("LoadOhm"));
    b.Radio("rgDualChan", QStringLiteral("Dual Channel"),
            {QStringLiteral("Off"), QStringLiteral("Out 1 tracks Out 2"), QStringLiteral("Out 2 tracks Out 1")}, 1,
            QStringLiteral(":AWG:DualChan"));
    b.Radio("rgTracking", QStringLiteral("Tracking"),
            {QStringLiteral("Full Tracking"), QStringLiteral("Freq Tracking"), QStringLiteral("Amp Tracking")}, 1,
            QStringLiteral(":AWG:LoadType"));
    b.Add<TApplOnOffButton>("ooInvert", QStringLiteral("Invert"), QStringLiteral("Invert"));
    FLoading = false;
}

// The counterpart of the channel page's method for outputs 1 and 2; other numbers are ignored.
// Handlers are written only where the value differs, and the group is changed and registered again
// only if the panel is not on that output yet.
void TAWG_SM_Apple::ActiveSignalChanged(int NewSignal)
{
    if (NewSignal < 1 || NewSignal > 2) return;
    for (int n = 1; n <= 2; ++n)
        if (auto* h = AwgHandlers().Out[n - 1].Select)
            if (h->GetValueForProgram() != (n == NewSignal)) h->ChangeValueFromProgram(n == NewSignal);
    const QString group = QStringLiteral("AWG:Out%1").arg(NewSignal);
    if (smpnlAWG->GroupMnemonics() != group) {
        smpnlAWG->SetGroupMnemonics(group);
        smpnlAWG->ReRegisterAllSwithersAfterChangeGroupMnemonic(nullptr);
    }
    UpdateFewMnemonics();
}

// Binds the extra editor to the parameter of the active output. The signal is first limited to 1
// or 2 and then turned into an index, so with none active the first output is used.
void TAWG_SM_Apple::ChangeFewMnemonics()
{
    const int out = std::clamp(ActiveSignal(), 1, 2) - 1;
    const QString extra = QLatin1String(AwgExtraParameter(out));
    edExtra->SetMnemonics(extra);
    // The parameter's name serves as path and as caption. Only "DutyCyc" is spelled out for the
    // user; a new parameter shows its raw name unless it is given a caption here.
    SetLabel(edExtra, extra == QLatin1String("DutyCyc") ? QStringLiteral("Duty Cycle") : extra);
}

// ============================================================================

void RegisterAcquisitionPages()
{
    // Only factories are stored here; no page exists until one is called, and each call makes a
    // new page with the given widget as its owner. The registration must therefore come before
    // such a page is first opened.
    RegisterSideMenuPageClass(SMTbAcq, [](QWidget* o) { return new TTbAcq_SM_Apple(o); });
    RegisterSideMenuPageClass(SMTrig, [](QWidget* o) { return new TTrig_SM_Apple(o); });
    RegisterSideMenuPageClass(SMUsil, [](QWidget* o) { return new TChan_SM_Apple(o); });
    RegisterSideMenuPageClass(SMAWG, [](QWidget* o) { return new TAWG_SM_Apple(o); });
    RegisterLowJitterPage();
}
