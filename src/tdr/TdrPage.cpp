/*
 * Builds the side menu page for TDR/TDT out of three panels: the correction setup and one stimulus
 * panel for each kind of generator. Controls are bound to settings by mnemonics; one with a
 * leading colon is a full path, one without is taken under its panel's group, so changing the
 * group of the setup panel moves its relative controls to another channel. The constructor creates
 * all controls first, and FormCreate then adapts them to the instrument. After that, controls that
 * affect the layout ask for an update, which ends in ChangeFewMnemonics, where bindings, captions
 * and visibility are matched to channel, mode and unit.
 */
#include "tdr/TdrPage.h"

#include <QLabel>

#include "acquisition/ChannelAccess.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/DropDownLists.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/OtherHandlers.h"
#include "framework/PageBuilder.h"
#include "framework/SelectorHandlers.h"
#include "instrument/ModelCatalogue.h"
#include "tdr/TdrSettings.h"
#include "framework/TreeLookup.h"

namespace {

// The column of the page: a caption above a control is its bound label, and
// a heading is the panel's plain text.
constexpr TPageLayout kColumn{.Left = 8, .Top = 4, .Width = 212, .Gap = 6, .GridRow = 24, .GridPad = 0, .LabelWidth = 0,
                              .CaptionOnLabelOnly = true, .HeadingHeight = 18, .HeadingBold = false};

// The form is given as parent, and each panel gets the same place and size. The group must be set
// before controls with relative mnemonics can find their settings.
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

// Creates the bound label when the control has none yet, and quietly does nothing if there is
// still none afterwards.
void Caption(TAppleStyleControlAbstract* c, const QString& text)
{
    if (!c->ApplCompLabel()) c->CreateBoundLabel();
    if (c->ApplCompLabel()) c->ApplCompLabel()->SetCaption(text);
}

} // namespace

TTDR_TDT_SM_Apple::TTDR_TDT_SM_Apple(QWidget* owner) : TAppleSideMenuForm(owner)
{
    setObjectName(QStringLiteral("TDR_TDT_SM_Apple"));
    SetMenuName(SMTDR);
    // Set while the controls are being created and cleared before FormCreate, which needs every
    // panel and both vertical scales to exist.
    FLoading = true;
    BuildSetupPanel();
    BuildSrdPanel();
    BuildTdPanel();
    FLoading = false;
    FormCreate();
    // Comes last so that it also meets the captions which ChangeFewMnemonics has just set.
    ApplyLanguage();
}

// The builder places controls from top to bottom, so the order of the calls is the order on the
// screen, except where the position is saved and set back. Relative names such as "RefPlane" start
// out under TDR:Ch1 and follow the selected channel later.
void TTDR_TDT_SM_Apple::BuildSetupPanel()
{
    pnlTdrTdtSetup = NewPanel(this, "pnlTdrTdtSetup", 0, QStringLiteral("Setup"), QStringLiteral("TDR:Ch1"));
    QWidget* p = pnlTdrTdtSetup;
    // Given to the controls whose state decides what others show or are bound to; their refresh
    // starts the re-binding.
    const auto update = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    TPageBuilder b(p, kColumn);
    b.Heading("Label7", QStringLiteral("Correction"));
    rbgMode = b.Radio("rbgMode", QStringLiteral("Mode"), {"Off", "TDR", "TDT"}, 3, QStringLiteral(":TDR:Mode"));
    rbgMode->OnUpdateMe = update;
    ApplRadioBtnsGrid16 = b.Radio("ApplRadioBtnsGrid16", QStringLiteral("Channel"), {"Ch1", "Ch2", "Ch3", "Ch4"}, 4,
                                  QStringLiteral(":Shadow:TDR:ChSelect"));
    // This selector has a full path, since it chooses the channel group and must not move with it.
    ApplRadioBtnsGrid16->OnUpdateMe = update;
    // One editor serves two settings: the reference amplitude for TDR and the one for TDT. The
    // binding given here is only the starting one.
    edAmplitudeCorr = b.Editor("edAmplitudeCorr", QStringLiteral("Ref Amplitude"), QStringLiteral("RefAmplTDR"));
    edReferencePlane = b.Editor("edReferencePlane", QStringLiteral("Reference Plane"), QStringLiteral("RefPlane"));
    cmndDoRefPlaneCal = b.Add<TAppleSideMenuCommandBtn>("cmndDoRefPlaneCal", QStringLiteral("Rho/Ohm Calibr.."),
                                                        QStringLiteral("DoCalibrateRho"));
    // Hidden: it takes no room of its own.
    const int hiddenY = b.Y();
    rbgDestination = b.Radio("rbgDestination", QStringLiteral("Stimulus"), {"Generator 1", "Generator 2", "Off"}, 3,
                             QStringLiteral("Destination"));
    rbgDestination->OnUpdateMe = update;
    rbgDestination->SetSwitherVisible(false);
    // Going back to the saved position lets the polarity switch take the place of the hidden
    // stimulus selector, leaving no gap in the column.
    b.SetY(hiddenY);
    rbPolarity = b.Radio("rbPolarity", QStringLiteral("Polarity"), {"Pos", "Neg"}, 2, QStringLiteral("Polar"));
    // Remembered for the TDT scale, which is created further down but must lie exactly over this
    // one.
    const int scaleY = b.Y();
    rbVerticalScaleTDR = b.Radio("rbVerticalScaleTDR", QStringLiteral("Vertical Scale"), {"Volt", "Rho", "Ohm"}, 3,
                                 QStringLiteral("VertScaleTDR"));
    // Also shared between modes: in TDT it becomes "Initial Voltage" and edits RefZeroTDT.
    edBaseLineOrZeroCorr = b.Editor("edBaseLineOrZeroCorr", QStringLiteral("Base Line"), QStringLiteral("BaseLineTDR"));
    ApplRadioBtnsGrid20 = b.Radio("ApplRadioBtnsGrid20", QStringLiteral("Horizontal Scale"),
                                  {"Time", "Meter", "Foot", "Inch"}, 4, QStringLiteral(":TDR:HorScale"));
    ApplRadioBtnsGrid21 = b.Radio("ApplRadioBtnsGrid21", QStringLiteral("Preset Unit"),
                                  {QStringLiteral("Prop Velo\u0441ity"), QStringLiteral("Dielectric Const")}, 2,
                                  QStringLiteral(":TDR:Unit"));
    ApplRadioBtnsGrid21->OnUpdateMe = update;
    // Shows either velocity or dielectric constant, as chosen by the preset unit above it.
    edCoefUkor = b.Editor("edCoefUkor", QStringLiteral("Prop Velocity"), QStringLiteral(":TDR:Veloc"));
    // A new value here makes CorrectTimeChanged rebuild the channel's filter, provided that the
    // correction below is on and a TDR or TDT mode is active.
    edCorrectTime = b.Editor("edCorrectTime", QStringLiteral("Corrected Time"), QStringLiteral("CorrectTime"));
    ooCorrect = b.Add<TApplOnOffButton>("ooCorrect", QStringLiteral("Correct.."), QStringLiteral("Normalize"));
    rbgDUT = b.Radio("rbgDUT", QStringLiteral("DUT"), {"Single ended", "Differential", "Common"}, 3,
                     QStringLiteral(":TDR:DUT"));
    rbgDUT->OnUpdateMe = update;
    // Shares its place with the TDR scale; the mode decides which one shows.
    const int belowDut = b.Y();
    b.SetY(scaleY);
    rbVerticalScaleTDT = b.Radio("rbVerticalScaleTDT", QStringLiteral("Vertical Scale"), {"Volt", "Gain", "Gain dB"}, 3,
                                 QStringLiteral("VertScaleTDT"));
    b.SetY(belowDut);
    cmndSaveRefWfm = b.Add<TAppleSideMenuCommandBtn>("cmndSaveRefWfm", QStringLiteral("Gain Calibration.."),
                                                     QStringLiteral("SaveRefWfm"));
    // Two lists side by side: each is 212 / 2 - 4 = 102 wide, the first from x = 8 to 110 and the
    // second from 118 to 220, which leaves a gap of 8 and ends at the column's right edge.
    const int half = kColumn.Width / 2 - 4;
    FirstChannel = b.At(kColumn.Left, half)
                       .Add<TSourceListBox>(QStringLiteral("FirstChannel"), QStringLiteral("First Channel"),
                                            QStringLiteral(":Shadow:TDR:ChFirst"));
    SecondChannel = b.At(kColumn.Left + kColumn.Width / 2 + 4, half, true)
                        .Add<TSourceListBox>(QStringLiteral("SecondChannel"), QStringLiteral("Second Channel"),
                                             QStringLiteral(":Shadow:TDR:ChSec"));
}

// Both outputs get the same set of controls from one loop, with the output number filled into the
// mnemonic, e.g. "Out1:Perform" under TDR:Stimul:Srd. Settings common to both outputs follow after
// the loop.
void TTDR_TDT_SM_Apple::BuildSrdPanel()
{
    pnlTdrTdt1_9411 = NewPanel(this, "pnlTdrTdt1_9411", 1, QStringLiteral("Stimulus"), QStringLiteral("TDR:Stimul:Srd"));
    QWidget* p = pnlTdrTdt1_9411;
    const auto update = [this](TAppl_Switcher*) { UpdateFewMnemonics(); };
    TPageBuilder b(p, kColumn);
    for (int o = 1; o <= 2; ++o) {
        b.Heading(o == 1 ? "Label1" : "Label2",
                  o == 1 ? QStringLiteral("Positive Output") : QStringLiteral("Negative Output"));
        // Bound by full path and not through the panel's group, because the other stimulus panel
        // has a switch for the same setting.
        auto* on = b.Add<TApplOnOffButton>(o == 1 ? "ooStimulOut1On" : "ooStimulOut2On", QStringLiteral("On"),
                                           QStringLiteral(":Shadow:TDR:Stimul:Out%1:On").arg(o));
        (o == 1 ? ooStimulOut1On : ooStimulOut2On) = on;
        b.Editor(o == 1 ? "edAmpl1" : "edAmpl2", QStringLiteral("Amplitude"),
                 QStringLiteral(":Shadow:TDR:Stimul:Srd:Out%1:Ampl").arg(o));
        b.Editor(o == 1 ? "edLimit1" : "edLimit2", QStringLiteral("Limit"),
                 QStringLiteral(":Shadow:TDR:Stimul:Srd:Out%1:Limit").arg(o));
        // Relative to the panel's group, unlike amplitude and limit, which are reached through
        // full Shadow paths.
        auto* perform = b.Radio(o == 1 ? "rbgPerform1" : "rbgPerform2", QStringLiteral("Pulse Performan"),
                                {"Smooth", "Fast"}, 2, QStringLiteral("Out%1:Perform").arg(o));
        perform->OnUpdateMe = update;
    }
    b.Radio("rbgMotion", QStringLiteral("Out1 vs Out2"), {"Separate", "Paired"}, 2,
            QStringLiteral(":TDR:Stimul:G1VsG2"));
    b.Editor("edPreTrig", QStringLiteral("Pre-Trigger"), QStringLiteral(":TDR:Stimul:PreTrig"));
    // Width, period and deskew are the same settings that the other stimulus panel edits; a change
    // of these paths must be made in both builders.
    b.Editor("edWidth", QStringLiteral("Width"), QStringLiteral(":TDR:Stimul:Width"));
    b.Editor("edPeriod", QStringLiteral("Period"), QStringLiteral(":TDR:Stimul:Period"));
    b.Editor("edDeskew", QStringLiteral("Deskew Out1 vs Out2"), QStringLiteral(":TDR:Stimul:Deskew"));
    // Has no setting behind it and stays disabled, so it cannot be pressed.
    auto* coincident =
        b.Add<TApplePassiveBtn>("btnCoincident", QStringLiteral("Coincident.."), QStringLiteral("None Handler"));
    coincident->setEnabled(false);
}

// Follows the same scheme as BuildSrdPanel, but under the group TDR:Stimul:Td. The object names
// here end in _2 or Td, or differ otherwise, so that each control of the page can be told apart by
// name.
void TTDR_TDT_SM_Apple::BuildTdPanel()
{
    pnlTdrTdt1_9412 = NewPanel(this, "pnlTdrTdt1_9412", 2, QStringLiteral("Stimulus"), QStringLiteral("TDR:Stimul:Td"));
    QWidget* p = pnlTdrTdt1_9412;
    TPageBuilder b(p, kColumn);
    for (int o = 1; o <= 2; ++o) {
        b.Heading(o == 1 ? "Label3" : "Label4", QStringLiteral("Output %1").arg(o));
        // A value without a caption of its own: the heading above names it.
        b.Add<TApplLabel>(o == 1 ? QStringLiteral("LblOut1Head") : QStringLiteral("LblOut2Head"), QString(),
                          QStringLiteral("Out%1:Head").arg(o), 20);
        // The same setting as ooStimulOut1On or ooStimulOut2On, so a second pair of members holds
        // this panel's buttons.
        auto* on = b.Add<TApplOnOffButton>(o == 1 ? "ooStimulOut1On_2" : "ooStimulOut2On_2", QStringLiteral("On"),
                                           QStringLiteral(":Shadow:TDR:Stimul:Out%1:On").arg(o));
        (o == 1 ? ooStimulOut1On_2 : ooStimulOut2On_2) = on;
        b.Radio(o == 1 ? "rbgCurrent1" : "rbgCurrent2", QStringLiteral("TD Current"), {"Auto", "Manual"}, 2,
                QStringLiteral("Out%1:CurrentMode").arg(o));
        b.Editor(o == 1 ? "edSensitive1" : "edSensitive2", QStringLiteral("Sensitivity"),
                 QStringLiteral("Out%1:Sensitive").arg(o));
        // A command for one output only: for o = 2 the name becomes "Out2:Autocal" within the
        // panel's group.
        b.Add<TAppleSideMenuCommandBtn>(o == 1 ? "cmndRecal1" : "cmndRecal2", QStringLiteral("Recalibrate"),
                                        QStringLiteral("Out%1:Autocal").arg(o));
    }
    b.Editor("edDeskewTd", QStringLiteral("Deskew Out1 vs Out2"), QStringLiteral(":TDR:Stimul:Deskew"));
    b.Editor("edWidthTd", QStringLiteral("Width"), QStringLiteral(":TDR:Stimul:Width"));
    b.Editor("edPeriodTd", QStringLiteral("Period"), QStringLiteral(":TDR:Stimul:Period"));
    auto* coincident =
        b.Add<TApplePassiveBtn>("btnCoincidentTd", QStringLiteral("Coincident.."), QStringLiteral("None Handler"));
    coincident->setEnabled(false);
}

// Runs once, after all panels are built: fits the page to the model, presets the two source lists
// and makes the first binding.
void TTDR_TDT_SM_Apple::FormCreate()
{
    // Makes the two scales coincide exactly, whatever position the builder gave the second one.
    rbVerticalScaleTDT->move(rbVerticalScaleTDR->pos());
    // A stimulus panel is offered only for the generator kind the model has.
    pnlTdrTdt1_9411->setEnabled(IsSRDGenBuild());
    pnlTdrTdt1_9412->setEnabled(IsTDGenBuild());
    // The two lists start on different sources. A handler that is not found is skipped, and the
    // page still opens.
    if (auto* first = HandlerAt<TSourceApplHandler>(QStringLiteral("Shadow:TDR:ChFirst")))
        first->ChangeValueFromProgram(0);
    if (auto* second = HandlerAt<TSourceApplHandler>(QStringLiteral("Shadow:TDR:ChSec")))
        second->ChangeValueFromProgram(16);
    // Without this call the controls would keep the bindings they were created with, whatever
    // channel, mode and unit are already set.
    ChangeFewMnemonics();
}

// Reads the current channel, mode and unit and derives everything else from them, so it may be
// called at any time and gives the same result when repeated.
void TTDR_TDT_SM_Apple::ChangeFewMnemonics()
{
    // Re-binding refreshes the controls, whose refresh asks for this again.
    if (!pnlTdrTdtSetup || FChanging) return;
    FChanging = true;
    // The destructor clears the flag on every way out; if it stayed set, all later updates would
    // be ignored.
    struct TEnd {
        bool& f;
        ~TEnd() { f = false; }
    } end{FChanging};
    const int n = GetChannelCount();
    // One bit per channel button, the lowest for Ch1. With two channels 12 = binary 1100 disables
    // Ch3 and Ch4, with one channel 14 = 1110 leaves only Ch1, and with four nothing is disabled.
    const uint64_t absent = n <= 1 ? 14 : n == 2 ? 12 : n == 3 ? 8 : 0;
    // The mask is set only when it differs, which spares a needless refresh of the selector.
    if (auto* select = HandlerAt<TRadioSwApplHandler>(QStringLiteral("Shadow:TDR:ChSelect"));
        select && select->DisableBtns() != absent)
        select->SetDisableBtns(absent);
    const int channel = TdrItem("Shadow:TDR:ChSelect");
    // Moves the relative controls of the panel to the selected channel: with Ch2 chosen,
    // "RefPlane" then means TDR:Ch2:RefPlane.
    pnlTdrTdtSetup->SetGroupMnemonics(QStringLiteral("TDR:") + GetChannelMnemonic(channel, true));
    rbgDestination->SetMnemonics(QStringLiteral("Destination"));
    rbPolarity->SetMnemonics(QStringLiteral("Polar"));
    const bool tdt = GetTdrModeValue() == tdrmTDT;
    // Matches the choice made in BuildTdrCorrectionFilter, so the amplitude shown is the one the
    // filter uses. Mode Off counts as TDR here.
    edAmplitudeCorr->SetMnemonics(tdt ? QStringLiteral("RefAmplTDT") : QStringLiteral("RefAmplTDR"));
    edBaseLineOrZeroCorr->SetMnemonics(tdt ? QStringLiteral("RefZeroTDT") : QStringLiteral("BaseLineTDR"));
    Caption(edBaseLineOrZeroCorr, tdt ? QStringLiteral("Initial Voltage") : QStringLiteral("Base Line"));
    // Item 1 of the preset unit is the dielectric constant. Binding and caption must change
    // together, or the editor would show one quantity under the name of the other.
    const bool diel = TdrItem("TDR:Unit") == 1;
    edCoefUkor->SetMnemonics(diel ? QStringLiteral(":TDR:DielConst") : QStringLiteral(":TDR:Veloc"));
    Caption(edCoefUkor, diel ? QStringLiteral("Diel Constant") : QStringLiteral("Prop Velocity"));
    // The two scales lie on the same spot, so exactly one may be visible; with the mode Off it is
    // the TDR scale.
    rbVerticalScaleTDT->SetSwitherVisible(tdt);
    rbVerticalScaleTDR->SetSwitherVisible(!tdt);
}

// Registers only a factory under the same key that the constructor gives as menu name; the page
// itself is built when the factory is called, with the given owner.
void RegisterTdrSideMenuPage()
{
    RegisterSideMenuPageClass(SMTDR, [](QWidget* owner) -> TAppleSideMenuForm* { return new TTDR_TDT_SM_Apple(owner); });
}
