#include "tdr/TdrPage.h"

#include <QLabel>

#include "acquisition/ChannelAccess.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "instrument/ModelCatalogue.h"
#include "tdr/TdrSettings.h"
#include "waveforms/TreeLookup.h"

namespace {

constexpr int kLeft = 8;
constexpr int kWidth = 212;
constexpr int kLabel = 16;  // room for a control's caption above it

TApplMenuPanel* NewPanel(TAppleSideMenuForm* form, const char* name, int tag, const QString& caption, const QString& group)
{
    auto* p = new TApplMenuPanel(form);
    p->setObjectName(QLatin1String(name));
    p->SetTag(tag);
    p->SetPanelCaption(caption);
    p->SetGroupMnemonics(group);
    p->setGeometry(0, 56, 229, 900);
    return p;
}

void Caption(TAppleStyleControlAbstract* c, const QString& text)
{
    if (!c->ApplCompLabel()) c->CreateBoundLabel();
    if (c->ApplCompLabel()) c->ApplCompLabel()->SetCaption(text);
}

TApplRadioBtnsGrid* Grid(QWidget* panel, const char* name, const QString& caption, const QString& mnemonic,
                         const QStringList& items, int columns, int& y, int rows = 1)
{
    auto* g = new TApplRadioBtnsGrid(panel);
    g->setObjectName(QLatin1String(name));
    g->SetItems(items);
    g->SetColumns(columns);
    y += kLabel;
    g->setGeometry(kLeft, y, kWidth, 24 * rows);
    Caption(g, caption);
    g->SetMnemonics(mnemonic);
    y += 24 * rows + 6;
    return g;
}

TApplEditor* Editor(QWidget* panel, const char* name, const QString& caption, const QString& mnemonic, int& y)
{
    auto* e = new TApplEditor(panel);
    e->setObjectName(QLatin1String(name));
    y += kLabel;
    e->setGeometry(kLeft, y, kWidth, e->GetDefaultHeight());
    Caption(e, caption);
    e->SetMnemonics(mnemonic);
    y += e->GetDefaultHeight() + 6;
    return e;
}

template <class T>
T* Button(QWidget* panel, const char* name, const QString& caption, const QString& mnemonic, int& y, int x = kLeft,
          int w = kWidth, bool advance = true)
{
    auto* b = new T(panel);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, 24);
    b->SetCaption(caption);
    b->SetMnemonics(mnemonic);
    if (advance) y += 30;
    return b;
}

QLabel* Text(QWidget* panel, const char* name, const QString& text, int& y)
{
    auto* l = new QLabel(text, panel);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(kLeft, y, kWidth, 18);
    y += 22;
    return l;
}

} // namespace

TTDR_TDT_SM_Apple::TTDR_TDT_SM_Apple(QWidget* owner) : TAppleSideMenuForm(owner)
{
    setObjectName(QStringLiteral("TDR_TDT_SM_Apple"));
    SetMenuName(SMTDR);
    FLoading = true;
    BuildSetupPanel();
    BuildSrdPanel();
    BuildTdPanel();
    FLoading = false;
    FormCreate();
    ApplyLanguage();
}

void TTDR_TDT_SM_Apple::BuildSetupPanel()
{
    pnlTdrTdtSetup = NewPanel(this, "pnlTdrTdtSetup", 0, QStringLiteral("Setup"), QStringLiteral("TDR:Ch1"));
    QWidget* p = pnlTdrTdtSetup;
    const auto update = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    int y = 4;
    Text(p, "Label7", QStringLiteral("Correction"), y);
    rbgMode = Grid(p, "rbgMode", QStringLiteral("Mode"), QStringLiteral(":TDR:Mode"), {"Off", "TDR", "TDT"}, 3, y);
    rbgMode->OnUpdateMe = update;
    ApplRadioBtnsGrid16 = Grid(p, "ApplRadioBtnsGrid16", QStringLiteral("Channel"), QStringLiteral(":Shadow:TDR:ChSelect"),
                               {"Ch1", "Ch2", "Ch3", "Ch4"}, 4, y);
    ApplRadioBtnsGrid16->OnUpdateMe = update;
    edAmplitudeCorr = Editor(p, "edAmplitudeCorr", QStringLiteral("Ref Amplitude"), QStringLiteral("RefAmplTDR"), y);
    edReferencePlane = Editor(p, "edReferencePlane", QStringLiteral("Reference Plane"), QStringLiteral("RefPlane"), y);
    cmndDoRefPlaneCal = Button<TAppleSideMenuCommandBtn>(p, "cmndDoRefPlaneCal", QStringLiteral("Rho/Ohm Calibr.."),
                                                        QStringLiteral("DoCalibrateRho"), y);
    // Hidden: it takes no room of its own.
    int hiddenY = y;
    rbgDestination = Grid(p, "rbgDestination", QStringLiteral("Stimulus"), QStringLiteral("Destination"),
                          {"Generator 1", "Generator 2", "Off"}, 3, hiddenY);
    rbgDestination->OnUpdateMe = update;
    rbgDestination->SetSwitherVisible(false);
    rbPolarity = Grid(p, "rbPolarity", QStringLiteral("Polarity"), QStringLiteral("Polar"), {"Pos", "Neg"}, 2, y);
    const int scaleY = y;
    rbVerticalScaleTDR = Grid(p, "rbVerticalScaleTDR", QStringLiteral("Vertical Scale"), QStringLiteral("VertScaleTDR"),
                              {"Volt", "Rho", "Ohm"}, 3, y);
    edBaseLineOrZeroCorr = Editor(p, "edBaseLineOrZeroCorr", QStringLiteral("Base Line"), QStringLiteral("BaseLineTDR"), y);
    ApplRadioBtnsGrid20 = Grid(p, "ApplRadioBtnsGrid20", QStringLiteral("Horizontal Scale"), QStringLiteral(":TDR:HorScale"),
                               {"Time", "Meter", "Foot", "Inch"}, 4, y);
    ApplRadioBtnsGrid21 = Grid(p, "ApplRadioBtnsGrid21", QStringLiteral("Preset Unit"), QStringLiteral(":TDR:Unit"),
                               {QStringLiteral("Prop Velo\u0441ity"), QStringLiteral("Dielectric Const")}, 2, y);
    ApplRadioBtnsGrid21->OnUpdateMe = update;
    edCoefUkor = Editor(p, "edCoefUkor", QStringLiteral("Prop Velocity"), QStringLiteral(":TDR:Veloc"), y);
    edCorrectTime = Editor(p, "edCorrectTime", QStringLiteral("Corrected Time"), QStringLiteral("CorrectTime"), y);
    ooCorrect = Button<TApplOnOffButton>(p, "ooCorrect", QStringLiteral("Correct.."), QStringLiteral("Normalize"), y);
    rbgDUT = Grid(p, "rbgDUT", QStringLiteral("DUT"), QStringLiteral(":TDR:DUT"), {"Single ended", "Differential", "Common"},
                  3, y);
    rbgDUT->OnUpdateMe = update;
    // Shares its place with the TDR scale; the mode decides which one shows.
    int tdtY = scaleY;
    rbVerticalScaleTDT = Grid(p, "rbVerticalScaleTDT", QStringLiteral("Vertical Scale"), QStringLiteral("VertScaleTDT"),
                              {"Volt", "Gain", "Gain dB"}, 3, tdtY);
    cmndSaveRefWfm = Button<TAppleSideMenuCommandBtn>(p, "cmndSaveRefWfm", QStringLiteral("Gain Calibration.."),
                                                     QStringLiteral("SaveRefWfm"), y);
    y += kLabel;
    FirstChannel = new TSourceListBox(p);
    FirstChannel->setObjectName(QStringLiteral("FirstChannel"));
    FirstChannel->setGeometry(kLeft, y, kWidth / 2 - 4, 24);
    Caption(FirstChannel, QStringLiteral("First Channel"));
    FirstChannel->SetMnemonics(QStringLiteral(":Shadow:TDR:ChFirst"));
    SecondChannel = new TSourceListBox(p);
    SecondChannel->setObjectName(QStringLiteral("SecondChannel"));
    SecondChannel->setGeometry(kLeft + kWidth / 2 + 4, y, kWidth / 2 - 4, 24);
    Caption(SecondChannel, QStringLiteral("Second Channel"));
    SecondChannel->SetMnemonics(QStringLiteral(":Shadow:TDR:ChSec"));
}

void TTDR_TDT_SM_Apple::BuildSrdPanel()
{
    pnlTdrTdt1_9411 = NewPanel(this, "pnlTdrTdt1_9411", 1, QStringLiteral("Stimulus"), QStringLiteral("TDR:Stimul:Srd"));
    QWidget* p = pnlTdrTdt1_9411;
    const auto update = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    int y = 4;
    for (int o = 1; o <= 2; ++o) {
        Text(p, o == 1 ? "Label1" : "Label2", o == 1 ? QStringLiteral("Positive Output") : QStringLiteral("Negative Output"), y);
        auto* on = Button<TApplOnOffButton>(p, o == 1 ? "ooStimulOut1On" : "ooStimulOut2On", QStringLiteral("On"),
                                            QStringLiteral(":Shadow:TDR:Stimul:Out%1:On").arg(o), y);
        (o == 1 ? ooStimulOut1On : ooStimulOut2On) = on;
        Editor(p, o == 1 ? "edAmpl1" : "edAmpl2", QStringLiteral("Amplitude"),
               QStringLiteral(":Shadow:TDR:Stimul:Srd:Out%1:Ampl").arg(o), y);
        Editor(p, o == 1 ? "edLimit1" : "edLimit2", QStringLiteral("Limit"),
               QStringLiteral(":Shadow:TDR:Stimul:Srd:Out%1:Limit").arg(o), y);
        auto* perform = Grid(p, o == 1 ? "rbgPerform1" : "rbgPerform2", QStringLiteral("Pulse Performan"),
                             QStringLiteral("Out%1:Perform").arg(o), {"Smooth", "Fast"}, 2, y);
        perform->OnUpdateMe = update;
    }
    Grid(p, "rbgMotion", QStringLiteral("Out1 vs Out2"), QStringLiteral(":TDR:Stimul:G1VsG2"), {"Separate", "Paired"}, 2, y);
    Editor(p, "edPreTrig", QStringLiteral("Pre-Trigger"), QStringLiteral(":TDR:Stimul:PreTrig"), y);
    Editor(p, "edWidth", QStringLiteral("Width"), QStringLiteral(":TDR:Stimul:Width"), y);
    Editor(p, "edPeriod", QStringLiteral("Period"), QStringLiteral(":TDR:Stimul:Period"), y);
    Editor(p, "edDeskew", QStringLiteral("Deskew Out1 vs Out2"), QStringLiteral(":TDR:Stimul:Deskew"), y);
    auto* coincident = Button<TApplePassiveBtn>(p, "btnCoincident", QStringLiteral("Coincident.."), QStringLiteral("None Handler"), y);
    coincident->setEnabled(false);
}

void TTDR_TDT_SM_Apple::BuildTdPanel()
{
    pnlTdrTdt1_9412 = NewPanel(this, "pnlTdrTdt1_9412", 2, QStringLiteral("Stimulus"), QStringLiteral("TDR:Stimul:Td"));
    QWidget* p = pnlTdrTdt1_9412;
    int y = 4;
    for (int o = 1; o <= 2; ++o) {
        Text(p, o == 1 ? "Label3" : "Label4", QStringLiteral("Output %1").arg(o), y);
        auto* head = new TApplLabel(p);
        head->setObjectName(o == 1 ? QStringLiteral("LblOut1Head") : QStringLiteral("LblOut2Head"));
        head->setGeometry(kLeft, y, kWidth, 20);
        head->SetMnemonics(QStringLiteral("Out%1:Head").arg(o));
        y += 26;
        auto* on = Button<TApplOnOffButton>(p, o == 1 ? "ooStimulOut1On_2" : "ooStimulOut2On_2", QStringLiteral("On"),
                                            QStringLiteral(":Shadow:TDR:Stimul:Out%1:On").arg(o), y);
        (o == 1 ? ooStimulOut1On_2 : ooStimulOut2On_2) = on;
        Grid(p, o == 1 ? "rbgCurrent1" : "rbgCurrent2", QStringLiteral("TD Current"), QStringLiteral("Out%1:CurrentMode").arg(o),
             {"Auto", "Manual"}, 2, y);
        Editor(p, o == 1 ? "edSensitive1" : "edSensitive2", QStringLiteral("Sensitivity"),
               QStringLiteral("Out%1:Sensitive").arg(o), y);
        Button<TAppleSideMenuCommandBtn>(p, o == 1 ? "cmndRecal1" : "cmndRecal2", QStringLiteral("Recalibrate"),
                                         QStringLiteral("Out%1:Autocal").arg(o), y);
    }
    Editor(p, "edDeskewTd", QStringLiteral("Deskew Out1 vs Out2"), QStringLiteral(":TDR:Stimul:Deskew"), y);
    Editor(p, "edWidthTd", QStringLiteral("Width"), QStringLiteral(":TDR:Stimul:Width"), y);
    Editor(p, "edPeriodTd", QStringLiteral("Period"), QStringLiteral(":TDR:Stimul:Period"), y);
    auto* coincident = Button<TApplePassiveBtn>(p, "btnCoincidentTd", QStringLiteral("Coincident.."), QStringLiteral("None Handler"), y);
    coincident->setEnabled(false);
}

void TTDR_TDT_SM_Apple::FormCreate()
{
    rbVerticalScaleTDT->move(rbVerticalScaleTDR->pos());
    // A stimulus panel is offered only for the generator kind the model has.
    pnlTdrTdt1_9411->setEnabled(IsSRDGenBuild());
    pnlTdrTdt1_9412->setEnabled(IsTDGenBuild());
    if (auto* first = HandlerAt<TSourceApplHandler>(QStringLiteral("Shadow:TDR:ChFirst")))
        first->ChangeValueFromProgram(0);
    if (auto* second = HandlerAt<TSourceApplHandler>(QStringLiteral("Shadow:TDR:ChSec")))
        second->ChangeValueFromProgram(16);
    ChangeFewMnemonics();
}

void TTDR_TDT_SM_Apple::ChangeFewMnemonics()
{
    // Re-binding refreshes the controls, whose refresh asks for this again.
    if (!pnlTdrTdtSetup || FChanging) return;
    FChanging = true;
    struct TEnd {
        bool& f;
        ~TEnd() { f = false; }
    } end{FChanging};
    const int n = GetChannelCount();
    const uint64_t absent = n <= 1 ? 14 : n == 2 ? 12 : n == 3 ? 8 : 0;
    if (auto* select = HandlerAt<TRadioSwApplHandler>(QStringLiteral("Shadow:TDR:ChSelect"));
        select && select->DisableBtns() != absent)
        select->SetDisableBtns(absent);
    const int channel = TdrItem("Shadow:TDR:ChSelect");
    pnlTdrTdtSetup->SetGroupMnemonics(QStringLiteral("TDR:") + GetChannelMnemonic(channel, true));
    rbgDestination->SetMnemonics(QStringLiteral("Destination"));
    rbPolarity->SetMnemonics(QStringLiteral("Polar"));
    const bool tdt = GetTdrModeValue() == tdrmTDT;
    edAmplitudeCorr->SetMnemonics(tdt ? QStringLiteral("RefAmplTDT") : QStringLiteral("RefAmplTDR"));
    edBaseLineOrZeroCorr->SetMnemonics(tdt ? QStringLiteral("RefZeroTDT") : QStringLiteral("BaseLineTDR"));
    Caption(edBaseLineOrZeroCorr, tdt ? QStringLiteral("Initial Voltage") : QStringLiteral("Base Line"));
    const bool diel = TdrItem("TDR:Unit") == 1;
    edCoefUkor->SetMnemonics(diel ? QStringLiteral(":TDR:DielConst") : QStringLiteral(":TDR:Veloc"));
    Caption(edCoefUkor, diel ? QStringLiteral("Diel Constant") : QStringLiteral("Prop Velocity"));
    rbVerticalScaleTDT->SetSwitherVisible(tdt);
    rbVerticalScaleTDR->SetSwitherVisible(!tdt);
}

void RegisterTdrSideMenuPage()
{
    RegisterSideMenuPageClass(SMTDR, [](QWidget* owner) -> TAppleSideMenuForm* { return new TTDR_TDT_SM_Apple(owner); });
}
