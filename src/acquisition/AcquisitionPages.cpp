#include "acquisition/AcquisitionPages.h"

#include <QCoreApplication>
#include <QLabel>
#include <algorithm>

#include "acquisition/AcquisitionCommands.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/Holdoff.h"
#include "acquisition/Autoscale.h"
#include "acquisition/BitRateDialog.h"
#include "acquisition/AwgOutput.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/LowJitterPage.h"
#include "acquisition/PatternLength.h"
#include "acquisition/TriggerCommands.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/EditHandlers.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/OtherHandlers.h"
#include "framework/PageBuilder.h"
#include "framework/SelectorHandlers.h"
#include "framework/UndoBuffer.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Retire.h"
#include "framework/LanguageStrings.h"
#include "waveforms/MathPage.h"
#include "waveforms/TreeLookup.h"
#include "waveforms/WaveformPages.h"
#include "waveforms/WaveformSave.h"
#include "waveforms/ZoomPanel.h"

namespace {

constexpr int kLeft = 6;
constexpr int kWidth = 218;
constexpr int kLabelHeight = 15;
constexpr int kRowHeight = 20;
constexpr int kGap = 4;

void SetLabel(TAppl_Switcher* c, const QString& text)
{
    if (c->ApplCompLabel()) c->ApplCompLabel()->SetCaption(text);
}

// Places controls top to bottom on a panel, each under its caption.
class TBuilder {
public:
    TBuilder(QWidget* parent, int top = 8) : FParent(parent), FY(top) {}

    TApplEditor* Editor(const char* name, const QString& label, const QString& mnem)
    {
        auto* e = new TApplEditor(FParent);
        Place(e, name, label, 45);
        if (!mnem.isEmpty()) e->SetMnemonics(mnem);
        return e;
    }
    TApplRadioBtnsGrid* Radio(const char* name, const QString& label, const QStringList& items, const QString& mnem,
                              int columns)
    {
        auto* g = new TApplRadioBtnsGrid(FParent);
        g->SetItems(items);
        g->SetColumns(columns);
        const int rows = (int(items.size()) + columns - 1) / columns;
        Place(g, name, label, rows * kRowHeight);
        if (!mnem.isEmpty()) g->SetMnemonics(mnem);
        return g;
    }
    TApplCheckBtnsGrid* Check(const char* name, const QString& label, const QStringList& items, const QString& mnem,
                              int columns)
    {
        auto* g = new TApplCheckBtnsGrid(FParent);
        g->SetItems(items);
        g->SetColumns(columns);
        const int rows = (int(items.size()) + columns - 1) / columns;
        Place(g, name, label, rows * kRowHeight);
        if (!mnem.isEmpty()) g->SetMnemonics(mnem);
        return g;
    }
    TApplOnOffButton* OnOff(const char* name, const QString& caption, const QString& mnem)
    {
        auto* b = new TApplOnOffButton(FParent);
        b->SetCaption(caption);
        Place(b, name, QString(), 24, false);
        if (!mnem.isEmpty()) b->SetMnemonics(mnem);
        return b;
    }
    TAppleSideMenuCommandBtn* Command(const char* name, const QString& caption, const QString& mnem)
    {
        auto* b = new TAppleSideMenuCommandBtn(FParent);
        b->SetCaption(caption);
        Place(b, name, QString(), 24, false);
        b->SetMnemonics(mnem);
        return b;
    }
    TApplePassiveBtn* Passive(const char* name, const QString& caption, std::function<void()> action)
    {
        auto* b = new TApplePassiveBtn(FParent);
        b->SetCaption(caption);
        Place(b, name, QString(), 24, false);
        b->OnUpdateMe = [action](TAppl_Switcher*) {
            if (action) action();
        };
        return b;
    }
    TApplLabel* Label(const char* name, const QString& label, const QString& mnem)
    {
        auto* l = new TApplLabel(FParent);
        Place(l, name, label, 24);
        if (!mnem.isEmpty()) l->SetMnemonics(mnem);
        return l;
    }
    TSourceListBox* Source(const char* name, const QString& label, const QString& mnem)
    {
        auto* s = new TSourceListBox(FParent);
        Place(s, name, label, 24);
        if (!mnem.isEmpty()) s->SetMnemonics(mnem);
        return s;
    }
    // A sub-panel that carries a group mnemonic; its controls go through the returned builder.
    TMnemonicPanel* Panel(const char* name, const QString& group, int height)
    {
        auto* p = new TMnemonicPanel(FParent);
        p->setObjectName(QLatin1String(name));
        p->SetGroupMnem(group);
        p->setGeometry(0, FY, kWidth + 2 * kLeft, height);
        FY += height;
        return p;
    }
    int Y() const { return FY; }
    void Skip(int dy) { FY += dy; }
    // A heading over the controls that follow: plain bold text, not a value box.
    QLabel* Heading(const char* name, const QString& text)
    {
        QLabel* l = NewSectionHeading(FParent, name, text);
        l->setGeometry(kLeft, FY, kWidth, 18);
        FY += 18 + kGap;
        return l;
    }

private:
    void Place(TAppl_Switcher* c, const char* name, const QString& label, int height, bool withLabel = true)
    {
        c->setObjectName(QLatin1String(name));
        if (withLabel) FY += kLabelHeight;
        c->setGeometry(kLeft, FY, kWidth, height);
        if (withLabel) SetLabel(c, label);
        else c->SetLabelInvisible(true);
        FY += height + kGap;
    }
    QWidget* FParent;
    int FY;
};

TApplMenuPanel* MakePanel(TAppleSideMenuForm* page, const char* name, const QString& caption, const QString& group, int tag)
{
    auto* p = new TApplMenuPanel(page);
    p->setObjectName(QLatin1String(name));
    p->SetPanelCaption(caption);
    p->SetGroupMnemonics(group);
    p->SetTag(tag);
    p->setGeometry(0, 60, 230, 900);
    return p;
}

} // namespace

// ============================================================================
// Timebase and acquisition
// ============================================================================

TTbAcq_SM_Apple::TTbAcq_SM_Apple(QWidget* owner) : TAppleSideMenuForm(owner)
{
    FLoading = true;
    setObjectName(QStringLiteral("TbAcq_SM_Apple"));
    resize(230, 700);
    smpnlTbAcq_TB = MakePanel(this, "smpnlTbAcq_TB", QStringLiteral("Timebase"), QStringLiteral("TB"), 0);
    TBuilder tb(smpnlTbAcq_TB);
    rgSamplingMode_DiffBtnCnt = tb.Radio("rgSamplingMode_DiffBtnCnt", QStringLiteral("Sampling Mode"),
                                         {QStringLiteral("Real Time"), QStringLiteral("Random ET"), QStringLiteral("Roll"),
                                          QStringLiteral("Auto")},
                                         QStringLiteral(":Instr:TimeBase:SampleModeSet"), 2);
    rgSamplingMode_DiffBtnCnt->OnUpdateMe = [this](TAppl_Switcher*) {
        SelectActiveSampleModeInAuto();
        UpdateFewMnemonics();
    };
    edScale = tb.Editor("edScale", QStringLiteral("Scale"), QStringLiteral(":Instr:TimeBase:ScaleT"));
    edRecLength = tb.Editor("edRecLength", QStringLiteral("Record Length"), QStringLiteral(":Instr:TimeBase:RecLen"));
    ApplEditor3 = tb.Editor("ApplEditor3", QStringLiteral("Sample Rate"), QStringLiteral(":Instr:TimeBase:SmplRate"));
    edDelay = tb.Editor("edDelay", QStringLiteral("Delay"), QStringLiteral("N/U"));
    edTbTrigPos = tb.Editor("edTbTrigPos", QStringLiteral("Trigger Position"), QStringLiteral("TrigPos"));
    pbAutoScale = tb.Passive("pbAutoScale", QStringLiteral("Autoscale"), [] { RunAutoscaleModal(asoXonly, 0); });
    // The one place where the user edits the standard bit-rate list.
    pbBitRateList = tb.Passive("pbBitRateList", QStringLiteral("Bit Rate List.."), nullptr);
    pbBitRateList->OnUpdateMe = [this](TAppl_Switcher* sender) { pbBitRateListUpdateMe(sender); };
    auto* p1 = tb.Radio("ApplRadioBtnsGrid6", QStringLiteral("Priority 1"),
                        {QStringLiteral("Record Length"), QStringLiteral("Sample Rate"), QStringLiteral("Horizontal Scale")},
                        QStringLiteral("Priority:Primary"), 1);
    p1->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    tb.Label("alPilseSlewRate", QStringLiteral("Resolution"), QStringLiteral(":Shadow:TBRes"));
    tb.Label("alblDuration", QStringLiteral("Duration"), QStringLiteral(":Shadow:TBDur"));
    auto* p2 = tb.Radio("ApplRadioBtnsGrid3", QStringLiteral("Priority 2"),
                        {QStringLiteral("Record Length"), QStringLiteral("Sample Rate"), QStringLiteral("Horizontal Scale")},
                        QStringLiteral("Priority:Secondary"), 1);
    p2->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    tb.Label("alExpand", QString(), QStringLiteral(":Shadow:TBExpand"))->SetSwitherVisible(false);

    smpnlTbAcq_Acq = MakePanel(this, "smpnlTbAcq_Acq", QStringLiteral("Acquisition"), QStringLiteral("Acq"), 1);
    TBuilder acq(smpnlTbAcq_Acq);
    rgAcqMode = acq.Radio("rgAcqMode", QStringLiteral("Mode"),
                          {QStringLiteral("Sample"), QStringLiteral("Average"), QStringLiteral("Min-Max Envelope"),
                           QStringLiteral("Min Envelope"), QStringLiteral("Max Envelope"), QStringLiteral("Peak Detect"),
                           QStringLiteral("High Resolution"), QStringLiteral("Segmented")},
                          QStringLiteral("Mode"), 2);
    rgAcqMode->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    const int subTop = acq.Y();
    mpNonSegmentAcqMode = acq.Panel("mpNonSegmentAcqMode", QString(), 420);
    TBuilder ns(mpNonSegmentAcqMode, 0);
    edModesParam = ns.Editor("edModesParam", GetS(QStringLiteral("AVERAGEN")), QStringLiteral("NAvg"));
    alPeakDetectInterval = ns.Label("alPeakDetectInterval", QStringLiteral("Detect Interval"), QStringLiteral(":NoGpib:PkInterval"));
    alPeakDetectInterval->move(edModesParam->x(), alPeakDetectInterval->y());
    ns.Radio("rgRunUntil", QStringLiteral("Run Until"), {QStringLiteral("Stop Button"), QStringLiteral("Acquisitions")},
             QStringLiteral("RunUntil"), 2);
    ns.Editor("edNAcq", QStringLiteral("Acquisitions"), QStringLiteral("NAcq"));
    ns.Check("chbgAction", QStringLiteral("Action"), {QStringLiteral("Beep"), QStringLiteral("Save Wfms")},
             QStringLiteral("Action"), 2);
    chbgHiResChs = ns.Check("chbgHiResChs", QStringLiteral("High Resolution Channels"),
                            {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ch3"), QStringLiteral("Ch4")},
                            QStringLiteral("HiResChs"), 4);
    // The segmented sub-panel takes the other one's place.
    mpSegmentAcqMode = new TMnemonicPanel(smpnlTbAcq_Acq);
    mpSegmentAcqMode->setObjectName(QStringLiteral("mpSegmentAcqMode"));
    mpSegmentAcqMode->SetGroupMnem(QStringLiteral("Segment"));
    mpSegmentAcqMode->setGeometry(0, subTop, kWidth + 2 * kLeft, 560);
    TBuilder sg(mpSegmentAcqMode, 0);
    sg.Editor("edNSegments", QStringLiteral("Number of Segments"), QStringLiteral("NSegments"));
    sg.Label("alMaxNSeg", QStringLiteral("Max N Segments"), QStringLiteral("MaxNSeg"));
    sg.Editor("edSelectedSeg", QStringLiteral("Selected Segment"), QStringLiteral("SelectedSeg"));
    sg.Source("srcSegSource", QStringLiteral("Source"), QStringLiteral("Source"));
    auto* vm = sg.Radio("rgViewMode", QStringLiteral("View Mode"),
                        {QStringLiteral("Off"), QStringLiteral("Overlay Only"), QStringLiteral("Overlay and selected Segment")},
                        QStringLiteral("ViewMode"), 1);
    vm->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    sg.Editor("edFirstSegm", QStringLiteral("First Segment"), QStringLiteral("FirstSegm"));
    sg.Editor("edLastSegm", QStringLiteral("Last Segment"), QStringLiteral("LastSegm"));
    sg.Command("smcmdFindBadSgmnt", QStringLiteral("Find Segment.."), QStringLiteral("FindBadSgmnt"));
    sg.OnOff("ooTimeTable", QStringLiteral("Time Table.."), QStringLiteral("TimeTable"));
    mpSegmentAcqMode->setVisible(false);

    Zoom = std::make_unique<TZoomPanel>(this);
    FLoading = false;
}

TTbAcq_SM_Apple::~TTbAcq_SM_Apple() = default;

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

void TTbAcq_SM_Apple::SelectActiveSampleModeInAuto()
{
    static const char* const kCaptions[4] = {"Real Time", "Random ET", "Roll", "Auto"};
    auto* sel = FindTreeHandlerOf<TRadioSwApplHandler>(QStringLiteral("INSTR:TimeBase:SampleModeSet"));
    const bool autoMode = sel && sel->GetValueForProgram() == 3;
    const int inForce = GetSamplingMode();
    QStringList items;
    for (int i = 0; i < 4; ++i) {
        QString c = QLatin1String(kCaptions[i]);
        if (autoMode && i == inForce) c = QStringLiteral("● ") + c;
        items << c;
    }
    if (items != rgSamplingMode_DiffBtnCnt->Items()) {
        rgSamplingMode_DiffBtnCnt->SetItems(items);
        rgSamplingMode_DiffBtnCnt->update();
    }
}

void RefreshShownPages(TSMKinds2 kind)
{
    for (int s = 0; s < 2; ++s)
        if (TAppleSideMenuForm* p = SideMenuPageForms[s]; p && p->MenuName() == kind) p->UpdateFewMnemonics();
}

void SelectActiveSampleModeInAutoOnPages()
{
    for (int s = 0; s < 2; ++s)
        if (auto* p = dynamic_cast<TTbAcq_SM_Apple*>(SideMenuPageForms[s])) p->SelectActiveSampleModeInAuto();
}

// ============================================================================
// Trigger
// ============================================================================

TTrig_SM_Apple::TTrig_SM_Apple(QWidget* owner) : TAppleSideMenuForm(owner)
{
    FLoading = true;
    setObjectName(QStringLiteral("Trig_SM_Apple"));
    resize(230, 700);
    auto changed = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    smpnlSimple = MakePanel(this, "smpnlSimple", QStringLiteral("Simple"), QStringLiteral("Trig"), 0);
    TBuilder b(smpnlSimple);
    pbtnForseTrigger = b.Passive("pbtnForseTrigger", QStringLiteral("Force Trigger"), nullptr);
    pbtnForseTrigger->setEnabled(false);
    rgHoldoffMode = b.Radio("rgHoldoffMode", QStringLiteral("Holdoff Mode"),
                            {QStringLiteral("Time"), QStringLiteral("Random"), QStringLiteral("Events")},
                            QStringLiteral(":Instr:Trig:HoldoffMd"), 3);
    rgHoldoffMode->OnUpdateMe = changed;
    edHoldoff = b.Editor("edHoldoff", QStringLiteral("Holdoff"), QStringLiteral("HoldoffTime"));
    edHoldoffRandMax = b.Editor("edHoldoffRandMax", QStringLiteral("Max Holdoff"), QStringLiteral("HoffRandMax"));
    b.Radio("ApplRadioBtnsGrid4", QStringLiteral("Mode"), {QStringLiteral("Freerun"), QStringLiteral("Triggered")},
            QStringLiteral("Mode"), 2);
    b.Radio("ApplRadioBtnsGrid6", QStringLiteral("Settings"), {QStringLiteral("Shared"), QStringLiteral("Independ")},
            QStringLiteral("Shared"), 2);
    mnpnlBasic = b.Panel("mnpnlBasic", QStringLiteral("Analog"), 520);
    TBuilder basic(mnpnlBasic, 0);
    rgAnalogTrigSource_DiffBtnCnt = basic.Radio(
        "rgAnalogTrigSource_DiffBtnCnt", QStringLiteral("Source"),
        {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ch3"), QStringLiteral("Ch4"), QStringLiteral("Ext")},
        QStringLiteral("Source"), 5);
    // One row of buttons; without a separate external input the row holds four.
    if (!HasFourChannelsAndExtInput()) rgAnalogTrigSource_DiffBtnCnt->SetColumns(4);
    rgAnalogTrigSource_DiffBtnCnt->OnUpdateMe = changed;
    rbgSimpleStyle = basic.Radio("rbgSimpleStyle", QStringLiteral("Style"),
                                 {QStringLiteral("Edge"), QStringLiteral("Divider"), QStringLiteral("Clock Recovery"),
                                  QStringLiteral("Int Clock"), QStringLiteral("Ext Prescaler")},
                                 QStringLiteral("Style"), 2);
    rbgSimpleStyle->OnUpdateMe = changed;
    pnlAnalogCh = basic.Panel("pnlAnalogCh", QStringLiteral("Ch1"), 300);
    TBuilder ch(pnlAnalogCh, 0);
    rbAnalogSlope = ch.Radio("rbAnalogSlope", QStringLiteral("Slope"),
                             {QStringLiteral("Positive"), QStringLiteral("Negative"), QStringLiteral("Bislope")},
                             QStringLiteral("Slope"), 3);
    rbAnalogSensitivity = ch.Radio("rbAnalogSensitivity", QStringLiteral("Sensitivity"),
                                   {QStringLiteral("High"), QStringLiteral("Low"), QStringLiteral("Variable")},
                                   QStringLiteral("Sensitivity"), 3);
    edParameter = ch.Editor("edParameter", QStringLiteral("Level"), QStringLiteral("Level"));
    ApplEditor4 = ch.Editor("ApplEditor4", QStringLiteral("Hysteresis"), QStringLiteral("Hyst"));
    ooMagicButton = b.OnOff("ooMagicButton", QStringLiteral("Magic Button"), QString());
    ooMagicButton->SetSwitherVisible(false);

    smpnlPatternSync = MakePanel(this, "smpnlPatternSync", QStringLiteral("Pattern Sync"), QStringLiteral("Trig"), 1);
    TBuilder p(smpnlPatternSync);
    p.Heading("lblPatternSyncTrigger", QStringLiteral("Pattern Sync Trigger"));
    p.Passive("ApplePassiveBtn1", QStringLiteral("Force Trigger"), nullptr)->setEnabled(false);
    p.Radio("ApplRadioBtnsGrid10", QStringLiteral("Pattern Lock"),
            {QStringLiteral("Off"), QStringLiteral("Auto"), QStringLiteral("Manual")},
            QStringLiteral(":Instr:Trig:PatternLockMode"), 3);
    p.Editor("edPattLen", QStringLiteral("Pattern Length"), QStringLiteral("PattLen"));
    ApplePassiveBtn10 = p.Passive("ApplePassiveBtn10", QStringLiteral("Pattern Length List.."), [] { OpenPatternLengthListDialog(); });
    p.Editor("edExtDivider", QStringLiteral("External Divider"), QStringLiteral("ExtDivider"));
    p.Label("alDataRate", QStringLiteral("Data Rate"), QStringLiteral(":SHADOW:Trig:DRateLabel"));
    p.Editor("edPattScanBits", QStringLiteral("Scan Bits"), QStringLiteral("PattScanBits"));
    p.OnOff("oobPattEyeLine", QStringLiteral("Eye Line"), QStringLiteral("PattEyeLine"));
    p.Label("alIntDivider", QStringLiteral("Internal Divider"), QStringLiteral(":SHADOW:Trig:DividerLabel"));
    p.Editor("edPattDelay", QStringLiteral("Start Bit"), QStringLiteral("PattDelay"));
    p.Command("AppleSideMenuCommandBtn3", QStringLiteral("Rst Pattern"), QStringLiteral("ResetPattLock"));
    p.OnOff("ooAddDelay", QStringLiteral("Add Delay"), QStringLiteral(":Trig:PattAddDelay"));
    p.Label("ApplLabel1", QStringLiteral("Pattern Bit"), QStringLiteral(":SHADOW:Trig:PatternBitLabel"));
    FLoading = false;
}

void TTrig_SM_Apple::ChangeFewMnemonics()
{
    pbtnForseTrigger->setEnabled(false);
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
    QStringList sources;
    if (HasFourInputs() && HasFourChannelsAndExtInput())
        sources = {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ch3"), QStringLiteral("Ch4"), QStringLiteral("Ext")};
    else if (HasFourInputs())
        sources = {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("Ch3"), QStringLiteral("Ch4")};
    else if (HasTwoInputs())
        sources = {QStringLiteral("Ch1"), QStringLiteral("Ch2"), QStringLiteral("   "), QStringLiteral("Ext")};
    else
        sources = {QStringLiteral("Ch1"), QStringLiteral("   "), QStringLiteral("   "), QStringLiteral("Ext")};
    if (sources != rgAnalogTrigSource_DiffBtnCnt->Items()) rgAnalogTrigSource_DiffBtnCnt->SetItems(sources);
    if (IsLowBandwidthModel()) {
        QStringList styles = rbgSimpleStyle->Items();
        if (styles.size() == 5 && !styles[4].isEmpty()) {
            styles[4].clear();
            rbgSimpleStyle->SetItems(styles);
            rbgSimpleStyle->SetIcons_Orders(QStringLiteral("3:4,4:"));
        }
    }
    mnpnlBasic->setVisible(true);
    if (GetTrigBasicStyle() == tasIntClock) {
        edParameter->SetMnemonics(QStringLiteral(":Trig:Analog:IntClkPeriod"));
        SetLabel(edParameter, QStringLiteral("Int. Rate Period"));
    } else {
        edParameter->SetMnemonics(QStringLiteral("Level"));
        SetLabel(edParameter, QStringLiteral("Level"));
    }
    const int source = std::clamp(rgAnalogTrigSource_DiffBtnCnt->ItemIndex(), 0, 4);
    const QString group = QStringLiteral("Ch%1").arg(source + 1);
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
    TBuilder b(smpnlChannel1);
    b.Heading("lblActions", QStringLiteral("Actions for Channel"));
    for (int i = 0; i < 4; ++i) {
        auto* btn = new TApplSourceOnOffBtn(smpnlChannel1);
        btn->setObjectName(QStringLiteral("asooCh%1").arg(i + 1));
        btn->SetCaption(QStringLiteral("Ch%1").arg(i + 1));
        btn->setGeometry(kLeft + i * 55, b.Y(), 53, 24);
        btn->SetLabelInvisible(true);
        btn->SetMnemonics(QStringLiteral(":SHADOW:Select:Ch%1").arg(i + 1));
        btn->OnUpdateMe = [this, i](TAppl_Switcher*) {
            if (FLoading) return;
            auto* h = FindTreeHandlerOf<TOnOffAppleHandler>(QStringLiteral("SHADOW:Select:Ch%1").arg(i + 1));
            if (h && !h->GetValueForProgram()) return;
            SetActiveSignal(i + 1);
            smpnlChannel1->SetGroupMnemonics(QStringLiteral("Ch%1").arg(i + 1));
            smpnlChannel1->ReRegisterAllSwithersAfterChangeGroupMnemonic(nullptr);
        };
        asooCh[i] = btn;
    }
    b.Skip(28);
    aeScale = b.Editor("aeScale", QStringLiteral("Scale"), QStringLiteral("Scale"));
    aeOffset = b.Editor("aeOffset", QStringLiteral("Offset"), QStringLiteral("Offset"));
    aePosition = b.Editor("aePosition", QStringLiteral("Position"), QStringLiteral("Position"));
    b.OnOff("ooVisible", QStringLiteral("Visible"), QStringLiteral("Display"));
    b.OnOff("ooAcquire", QStringLiteral("Acquire"), QStringLiteral("AcqOnlyEn"));
    b.Passive("pbAverage", QStringLiteral("Average.."), [] {
        UndoStartPutting();
        SetAcqModeAverage();
        SetAcqNAvg(16);
    });
    b.Passive("pbSave", QStringLiteral("Save.."), [this] { PostSaveSourceToDisk(std::max(0, ActiveSignal() - 1)); });
    b.Passive("pbAutoScale", QStringLiteral("Autoscale"), [this] { RunAutoscaleModal(asoYonly, std::max(0, ActiveSignal() - 1)); });
    // The math page takes the place of this page (the set-up opens it on the
    // side opposite to the one it is given); this page and its button go with
    // it, so that happens after the click, not inside it.
    b.Passive("bpActionMath", QStringLiteral("Math.."), [this] {
        const int channel = std::max(0, ActiveSignal() - 1);
        const TSideOfMenu opposite = SideOfMenu2() == somLeft ? somRight : somLeft;
        platform::PostToEventLoop(QCoreApplication::instance(),
                                  [channel, opposite] { SetupMathForSource(channel, opposite); });
    });
    b.Passive("pbActionMeasure", QStringLiteral("Measure.."), [this] {
        if (WaveformPageServices().MeasureSignal) WaveformPageServices().MeasureSignal(std::max(0, ActiveSignal() - 1));
    });
    b.Passive("pbLabel", QStringLiteral("Label"), [this] {
        if (WaveformPageServices().ShowLabelsDialog) WaveformPageServices().ShowLabelsDialog(std::max(0, ActiveSignal() - 1));
    });
    rbgUnit = b.Radio("rbgUnit", QStringLiteral("External Scale"), {QStringLiteral("Off"), QStringLiteral("Ratio"), QStringLiteral("dB")},
                      QStringLiteral("Atten:Unit"), 3);
    rbgUnit->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    edAttenuation = b.Editor("edAttenuation", QStringLiteral("Attenuation"), QStringLiteral("Atten:Ratio"));
    rbgAttenuatorDimension = b.Radio("rbgAttenuatorDimension", QStringLiteral("Dimension"),
                                     {QStringLiteral("Volt"), QStringLiteral("Ampere"), QStringLiteral("Watt"), QStringLiteral("Unknown")},
                                     QStringLiteral("Atten:Dimens"), 4);
    // The model panel takes the height of what it holds, so that "Invert" and
    // "Band" show whole.
    auto* model = b.Panel("pnlModel", QString(), 0);
    TBuilder m(model, 0);
    // Hidden as a control: a widget merely hidden would show again with the
    // next change of the deskew it is bound to.
    m.Editor("edDeskew", QStringLiteral("Deskew"), QStringLiteral("Deskew"))->SetSwitherVisible(false);
    m.Label("alCoupling", QStringLiteral("Coupling"), QStringLiteral("FixCoupling"));
    m.Label("alImpedance", QStringLiteral("Impedance"), QStringLiteral("FixImpedance"));
    m.OnOff("ooInvert", QStringLiteral("Invert"), QStringLiteral("Invert"));
    m.Radio("rgBand", QStringLiteral("Band"), {QStringLiteral("Full"), QStringLiteral("Middle"), QStringLiteral("Narrow")},
            QStringLiteral("Band"), 3);
    model->resize(model->width(), m.Y());
    b.Skip(m.Y());

    Zoom = std::make_unique<TZoomPanel>(this);
    FLoading = false;
}

TChan_SM_Apple::~TChan_SM_Apple() = default;

void TChan_SM_Apple::ActiveSignalChanged(int NewSignal)
{
    if (NewSignal < 1 || NewSignal > 4) return;
    for (int n = 1; n <= 4; ++n)
        if (auto* h = FindTreeHandlerOf<TOnOffAppleHandler>(QStringLiteral("SHADOW:Select:Ch%1").arg(n)))
            if (h->GetValueForProgram() != (n == NewSignal)) h->ChangeValueFromProgram(n == NewSignal);
    Zoom->SetActiveZoneSource(NewSignal - 1);
    ChangeScaleAndOffsetMnemonicsForActiveSignal();
    UpdateFewMnemonics();
}

void TChan_SM_Apple::ChangeFewMnemonics()
{
    const int n = std::clamp(ActiveSignal(), 1, 4);
    const QString group = QStringLiteral("Ch%1").arg(n);
    if (smpnlChannel1->GroupMnemonics() != group) {
        smpnlChannel1->SetGroupMnemonics(group);
        smpnlChannel1->ReRegisterAllSwithersAfterChangeGroupMnemonic(nullptr);
    }
    AddPrefixToKingSizeLabel(smpnlChannel1, group);
    edAttenuation->SetMnemonics(rbgUnit->ItemIndex() == 1 ? QStringLiteral("Atten:Ratio") : QStringLiteral("Atten:DB"));
    ChangeScaleAndOffsetMnemonicsForActiveSignal();
    ChangeFewZoomMnemonics();
}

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

void RefreshChannelSideMenuMnemonics()
{
    for (int s = 0; s < 2; ++s)
        if (auto* p = dynamic_cast<TChan_SM_Apple*>(SideMenuPageForms[s])) p->ChangeScaleAndOffsetMnemonicsForActiveSignal();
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
    TBuilder b(smpnlAWG);
    for (int i = 0; i < 2; ++i) {
        auto* btn = new TApplSourceOnOffBtn(smpnlAWG);
        btn->setObjectName(QStringLiteral("asooOut%1").arg(i + 1));
        btn->SetCaption(QStringLiteral("Out %1").arg(i + 1));
        btn->setGeometry(kLeft + i * 110, b.Y(), 108, 24);
        btn->SetLabelInvisible(true);
        btn->SetMnemonics(QStringLiteral(":SHADOW:Select:AWGOut%1").arg(i + 1));
        btn->OnUpdateMe = [this, i](TAppl_Switcher*) {
            if (FLoading) return;
            auto* h = FindTreeHandlerOf<TOnOffAppleHandler>(QStringLiteral("SHADOW:Select:AWGOut%1").arg(i + 1));
            if (h && !h->GetValueForProgram()) return;
            SetActiveSignal(i + 1);
            smpnlAWG->SetGroupMnemonics(QStringLiteral("AWG:Out%1").arg(i + 1));
            smpnlAWG->ReRegisterAllSwithersAfterChangeGroupMnemonic(nullptr);
            UpdateFewMnemonics();
        };
        asooOut[i] = btn;
    }
    b.Skip(28);
    b.OnOff("ooOn", QStringLiteral("On"), QStringLiteral("On"));
    rgWfm = b.Radio("rgWfm", QStringLiteral("Waveform"),
                    {QStringLiteral("Sine"), QStringLiteral("Square"), QStringLiteral("Pulse"), QStringLiteral("Ramp"),
                     QStringLiteral("DC"), QStringLiteral("PRBS"), QStringLiteral("Arbitrary"), QStringLiteral("Noise")},
                    QStringLiteral("Wfm"), 4);
    rgWfm->OnUpdateMe = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    b.Editor("edPeriod", QStringLiteral("Period"), QStringLiteral("Period"));
    b.Editor("edFreq", QStringLiteral("Frequency"), QStringLiteral("Freq"));
    edExtra = b.Editor("edExtra", QStringLiteral("Duty Cycle"), QStringLiteral("DutyCyc"));
    b.Editor("edPhase", QStringLiteral("Phase"), QStringLiteral("Phase"));
    b.Editor("edOffset", QStringLiteral("Offset"), QStringLiteral("Offset"));
    b.Editor("edAmplPp", QStringLiteral("Amplitude"), QStringLiteral("AmplPp"));
    b.Editor("edLow", QStringLiteral("Low"), QStringLiteral("Low"));
    b.Editor("edHigh", QStringLiteral("High"), QStringLiteral("High"));
    b.Radio("rgLoadType", QStringLiteral("Load"), {QStringLiteral("50 Ω"), QStringLiteral("Hi Z"), QStringLiteral("Select")},
            QStringLiteral("LoadType"), 3);
    b.Editor("edLoadOhm", QStringLiteral("Load"), QStringLiteral("LoadOhm"));
    b.Radio("rgDualChan", QStringLiteral("Dual Channel"),
            {QStringLiteral("Off"), QStringLiteral("Out 1 tracks Out 2"), QStringLiteral("Out 2 tracks Out 1")},
            QStringLiteral(":AWG:DualChan"), 1);
    b.Radio("rgTracking", QStringLiteral("Tracking"),
            {QStringLiteral("Full Tracking"), QStringLiteral("Freq Tracking"), QStringLiteral("Amp Tracking")},
            QStringLiteral(":AWG:LoadType"), 1);
    b.OnOff("ooInvert", QStringLiteral("Invert"), QStringLiteral("Invert"));
    FLoading = false;
}

void TAWG_SM_Apple::ActiveSignalChanged(int NewSignal)
{
    if (NewSignal < 1 || NewSignal > 2) return;
    for (int n = 1; n <= 2; ++n)
        if (auto* h = FindTreeHandlerOf<TOnOffAppleHandler>(QStringLiteral("SHADOW:Select:AWGOut%1").arg(n)))
            if (h->GetValueForProgram() != (n == NewSignal)) h->ChangeValueFromProgram(n == NewSignal);
    const QString group = QStringLiteral("AWG:Out%1").arg(NewSignal);
    if (smpnlAWG->GroupMnemonics() != group) {
        smpnlAWG->SetGroupMnemonics(group);
        smpnlAWG->ReRegisterAllSwithersAfterChangeGroupMnemonic(nullptr);
    }
    UpdateFewMnemonics();
}

void TAWG_SM_Apple::ChangeFewMnemonics()
{
    const int out = std::clamp(ActiveSignal(), 1, 2) - 1;
    const QString extra = QLatin1String(AwgExtraParameter(out));
    edExtra->SetMnemonics(extra);
    SetLabel(edExtra, extra == QLatin1String("DutyCyc") ? QStringLiteral("Duty Cycle") : extra);
}

// ============================================================================

void RegisterAcquisitionPages()
{
    RegisterSideMenuPageClass(SMTbAcq, [](QWidget* o) { return new TTbAcq_SM_Apple(o); });
    RegisterSideMenuPageClass(SMTrig, [](QWidget* o) { return new TTrig_SM_Apple(o); });
    RegisterSideMenuPageClass(SMUsil, [](QWidget* o) { return new TChan_SM_Apple(o); });
    RegisterSideMenuPageClass(SMAWG, [](QWidget* o) { return new TAWG_SM_Apple(o); });
    RegisterLowJitterPage();
}
