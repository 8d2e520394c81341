/*
 * Shows up to one menu page on either side of the main window and keeps it in step with the side's
 * Menu, Page and Signal settings. A new Menu value reaches OnSideMenuChanged, which calls
 * ShowSideMenuPage to retire the old page, create the next, lay both sides out and update the
 * toolbar. Tables indexed by side, 0 for left and 1 for right, hold the shown kinds, the page
 * objects and the remembered panels and signals. A page writes its panel and signal back to the
 * settings only while it stands in SideMenuPageForms. The page class builds the header, switches
 * panels and marks where a panel scrolls further.
 */
#include "framework/SideMenuPage.h"
#include "common/Rounding.h"
#include "framework/TreeLookup.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Editors.h"
#include "framework/LabelPanels.h"
#include "framework/SelectorHandlers.h"
#include "framework/TabOrder.h"
#include "framework/UndoBuffer.h"
#include "framework/WindowServices.h"
#include "platform/Errors.h"
#include "platform/Retire.h"
#include "platform/ToolTips.h"
#include "platform/Services.h"
#include "framework/ProgramState.h"

// Set before the page of that kind exists, and compared by ShowSideMenuPage to decide whether
// there is anything to do.
TSMKinds2 ShownSideMenuKinds[2] = {SMNone, SMNone};
// The kind SetShownSideMenus brings back when it reopens a side; SMUsil serves until a page has
// been hidden there.
TSMKinds2 LastHiddenSideMenuKinds[2] = {SMUsil, SMUsil};
TAppleSideMenuForm* SideMenuPageForms[2] = {nullptr, nullptr};
// Numbers count from 1, as in the settings; 0 is kept free because callers pass it to mean the
// remembered value.
std::uint8_t RememberedPanels[2][kSideMenuKinds];
std::uint8_t RememberedSignals[2][kSideMenuKinds];
// Bit n leaves the panel with the n-th distinct caption, counted from 0 in tag order, out of the
// header. The mask is read when a page is built.
std::uint8_t DisabledPanelsOfKind[kSideMenuKinds] = {};
// Indexed by kind, so the order has to match kMenuItems and SideMenuHelpContexts: entry 15 is
// Utility here and Util there.
const char* const SideMenuTitles[kSideMenuKinds] = {
    "Channels", "Acquire", "Trigger", "Display", "Save/Recall", "Marker", "Measure", "Mathematics", "Histogram",
    "Eye Diagram", "Mask Test", "Precision TB", "AWG", "TDR/TDT", "Optic", "Utility", "Adjustment", "SMNone"};
// A context of 0 means no topic, and the page's help button then does nothing.
const int SideMenuHelpContexts[kSideMenuKinds] = {100, 200, 400, 300, 500, 600, 700, 900, 1000,
                                                  1100, 1200, 1300, 0, 0, 0, 0, 0, 0};

void RefreshShownPages(TSMKinds2 kind)
{
    // Both sides are looked at, since the same kind may be open on each.
    for (int s = 0; s < 2; ++s)
        if (TAppleSideMenuForm* p = SideMenuPageForms[s]; p && p->MenuName() == kind) p->UpdateFewMnemonics();
}

// Bit k marks kind k. OnSideMenuChanged consults it for changes that did not come from the user.
std::uint32_t UnavailableSideMenuPages = 0;
THook<void()> SideMenusChangedHook{"SideMenusChanged"};
THook<void(bool, bool)> LeftSideMenuShownChangedHook{"LeftSideMenuShownChanged"};

namespace {

// A name's position is its value in the Menu setting: Ch is 0 and Off, the last of the 18, is 17.
const QString kMenuItems = QStringLiteral("Ch,Acq,Trig,Displ,Save,Mark,Meas,Math,Hist,Eye,Mask,LJ,AWG,R1,R2,Util,R3,Off");

// A QPointer, so it turns null by itself if the host widget is destroyed first.
QPointer<QWidget> gHost;
// The map is built on first use, so page classes can register during static initialisation,
// whatever the order of the source files.
std::map<int, TSideMenuPageFactory>& Factories()
{
    static std::map<int, TSideMenuPageFactory> f;
    return f;
}

struct THintSettings {
    bool Saved = false;
    bool Applied = false;
    platform::TToolTipSettings Before;  // the application's, while a service page shows
};
THintSettings gHints;

const char* SideWord(int side)
{
    return side == somLeft ? "Left" : "Right";
}

// The side menus' own settings, read at every idle step.
enum TSideSetting { sideMenu, sidePage, sideSignal };
// Finds one setting of a side and keeps the reference in its own slot; the left page number lives
// at GUI:SIDEMENU:LEFT:PAGE. The TSideSetting values index kWhat, so the two orders have to agree.
TAppleHandler* SideHandler(int side, TSideSetting what)
{
    static const char* const kWhat[3] = {"Menu", "Page", "Signal"};
    static TKeptHandler kept[2][3];
    const int s = side == somLeft ? 0 : 1;
    return kept[s][what].Get([&] {
        return (QStringLiteral("GUI:SIDEMENU:") + QLatin1String(SideWord(side)) + QLatin1Char(':') + QLatin1String(kWhat[what]))
            .toUpper();
    });
}
// Gives null when the setting is missing or of another type, as do the two functions below;
// callers have to test the result.
TRadioSwApplHandler* MenuHandler(int side)
{
    return dynamic_cast<TRadioSwApplHandler*>(SideHandler(side, sideMenu));
}
TIntEditApplHandler* PageHandler(int side)
{
    return dynamic_cast<TIntEditApplHandler*>(SideHandler(side, sidePage));
}
TIntEditApplHandler* SignalHandler(int side)
{
    return dynamic_cast<TIntEditApplHandler*>(SideHandler(side, sideSignal));
}

// Reads the side from the handler's path. A path without ":Left" counts as the right side, so the
// paths made in AddSideMenuHandlers must keep that word.
int SideOfHandler(const TAppleHandler* h)
{
    return h->Command().contains(QLatin1String(":Left"), Qt::CaseInsensitive) ? somLeft : somRight;
}

void InitRemembered()
{
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < kSideMenuKinds; ++k) RememberedPanels[s][k] = RememberedSignals[s][k] = 1;
}
// A static object whose constructor fills the tables with 1 at program start, because zero-filled
// memory would not name a valid panel.
struct TRememberedInit {
    TRememberedInit() { InitRemembered(); }
} gRememberedInit;

bool IsServiceKind(TSMKinds2 k)
{
    return k == SMUtility || k == SMAdjustment;
}

// The service pages' tips: yellow on the screen (0xFFFF00 as a Windows colour
// word: aqua), after a short pause, and long enough to read.
void ApplyServiceHints()
{
    // Saved once, so a second service page, on the other side or after the first, does not
    // overwrite the application's settings with the service ones.
    if (!gHints.Saved) {
        gHints.Before = platform::ToolTipSettings();
        gHints.Saved = true;
    }
    platform::SetToolTipSettings({QColor(0x00, 0xFF, 0xFF), 250, 30000});
    gHints.Applied = true;
}

// Reads ShownSideMenuKinds, so it has to run after the new kind is entered there. While either
// side shows a service page, the service tips stay.
void RestoreHintsIfNoServicePage()
{
    if (IsServiceKind(ShownSideMenuKinds[0]) || IsServiceKind(ShownSideMenuKinds[1])) return;
    if (gHints.Saved) platform::SetToolTipSettings(gHints.Before);
    gHints.Saved = false;
    gHints.Applied = false;
}

void FreeSideMenuPage(int side)
{
    TAppleSideMenuForm* f = SideMenuPageForms[side];
    if (!f) return;
    const TSMKinds2 k = f->MenuName();
    if (k >= 0 && k < kSideMenuKinds) {
        // Remembered under the page's own kind, so the next page of that kind on this side opens
        // on the same panel and signal.
        RememberedPanels[side][k] = std::uint8_t(f->ActivePanel());
        RememberedSignals[side][k] = std::uint8_t(f->ActiveSignal());
    }
    // The slot is emptied before Leave, so whatever the page sets while leaving no longer reaches
    // the side's settings.
    SideMenuPageForms[side] = nullptr;
    f->Leave();
    // The change may come from one of the page's own controls (a button that
    // opens another page in its place), whose event is still running: the
    // page goes from the event loop. Nothing reaches it meanwhile.
    f->Retire();
    // The retired page still exists for a while; without its name, a search by object name cannot
    // take it for its successor.
    f->setObjectName(QString());
}

QWidget* PageOwner()
{
    if (QWidget* m = MainWindowWidget()) return m;
    return gHost;
}

// The page of Kind made for a side that shows none now (ShownSideMenuKinds
// names Kind already), on the panel and signal given (0: those the side
// remembers).
void CreatePageOnSide(TSMKinds2 Kind, TSideOfMenu Side, int Signal, int Panel)
{
    const int side = Side == somLeft ? 0 : 1;
    TAppleSideMenuForm* page = nullptr;
    if (Kind >= 0 && Kind < SMNone) {
        const auto it = Factories().find(int(Kind));
        QWidget* owner = PageOwner();
        // A kind with no registered factory, or with an empty one, gets the plain base form.
        page = it != Factories().end() && it->second ? it->second(owner) : new TAppleSideMenuForm(owner);
    } else if (Kind != SMNone) {
        // An index outside the known kinds shows a message and leaves the side recorded as empty,
        // with no page made.
        ShownSideMenuKinds[side] = SMNone;
        platform::Dialogs().MessageDlg(QStringLiteral("Нет странички меню с индексом ") + QString::number(int(Kind)),
                                       platform::TMsgDlgType::mtInformation, platform::mbOK);
    }
    if (IsServiceKind(Kind)) ApplyServiceHints();
    if (!page) return;
    page->SetHelpContext(SideMenuHelpContexts[Kind]);
    page->SetSideOfMenu2(Side);
    page->HideAllMenuPanels();
    page->SetMenuName(Kind);
    // The page is not yet in SideMenuPageForms, so this and the next call set the page without
    // writing to the Page and Signal settings.
    page->SetActivePanel(Panel != 0 ? Panel : RememberedPanels[side][Kind]);
    page->SetActiveSignal(Signal != 0 ? Signal : RememberedSignals[side][Kind]);
    // Every page speaks the current language from its creation on: once
    // its controls show the instrument's items and the signal's settings,
    // as the English file recorded them, and before its header takes the
    // panel captions.
    page->UpdateFewMnemonics();
    page->ApplyLanguageOnce();
    page->BuildHotPanel(DisabledPanelsOfKind[Kind]);
    // Entered last: from here on the page's setters also update the settings, which should not
    // happen while it is half built.
    SideMenuPageForms[side] = page;
}

// Places both sides' pages: the main window lays them out; without one they
// dock at the edges of the host.
void LayOutPages()
{
    if (MainWindowExists()) {
        MainWindowFormResizeHook();
        return;
    }
    for (int s = 0; s < 2; ++s) {
        TAppleSideMenuForm* f = SideMenuPageForms[s];
        if (!f || !f->parentWidget()) continue;
        const QWidget* host = f->parentWidget();
        // The pages are 230 pixels wide; in a host 1000 wide the right one starts at x = 770.
        f->ShowSideMenuWithHot(QRect(s == somLeft ? 0 : host->width() - 230, 0, 230, host->height()));
    }
}

void UpdateToolbarFromSideMenus()
{
    // The toolbar is the window's: pages also work in trees without it.
    auto* h = FindHandlerAt<TCheckSwApplHandler>("SHADOW:TOOLBAR");
    if (!h) return;
    // One bit for each shown kind up to 15: kinds 0 and 6 give 65. Adjustment and the empty side
    // set no bit.
    std::uint64_t bits = 0;
    for (int s = 0; s < 2; ++s)
        if (ShownSideMenuKinds[s] <= 15) bits |= std::uint64_t(1) << ShownSideMenuKinds[s];
    h->ChangeValueFromProgram(bits);
}

// Writing only a differing value ends the circle in which a setting moves the page and the page
// writes the setting back.
void SetIntByProgram(TIntEditApplHandler* h, int v)
{
    if (h && h->GetValueForProgram() != v) h->ChangeValueFromProgram(v);
}

} // namespace

// "2 lines" gives 2. INT_MAX marks a text without digits, which keeps it apart from a real 0.
int FirstDigitOf(const QString& S)
{
    for (QChar c : S)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return c.unicode() - '0';
    return INT_MAX;
}

// Registering a kind again replaces its earlier factory.
void RegisterSideMenuPageClass(TSMKinds2 Kind, TSideMenuPageFactory Factory)
{
    Factories()[int(Kind)] = std::move(Factory);
}

bool IsSideMenuPageClassRegistered(TSMKinds2 Kind)
{
    // An entry holding an empty function counts as not registered, just as in CreatePageOnSide.
    const auto it = Factories().find(int(Kind));
    return it != Factories().end() && it->second;
}

void ForgetSideMenuPageClasses() { Factories().clear(); }

void SetSideMenuHost(QWidget* Host)
{
    gHost = Host;
}

// Puts the module's state back to its start values. The pages are deleted at once, not retired, so
// this must not be called from an event of a page's own control. Registered page classes, the host
// and the settings in the command tree stay as they are.
void ResetSideMenus()
{
    for (int s = 0; s < 2; ++s) {
        TAppleSideMenuForm* f = SideMenuPageForms[s];
        SideMenuPageForms[s] = nullptr;
        delete f;
        ShownSideMenuKinds[s] = SMNone;
        LastHiddenSideMenuKinds[s] = SMUsil;
    }
    InitRemembered();
    for (auto& d : DisabledPanelsOfKind) d = 0;
    UnavailableSideMenuPages = 0;
    if (gHints.Saved) platform::SetToolTipSettings(gHints.Before);
    gHints = THintSettings();
}

bool ServiceHintsApplied()
{
    return gHints.Applied;
}

// ---- handlers ----------------------------------------------------------------------------

void AddSideMenuHandlers()
{
    TRootTreeSpider* root = RootTreeSpider;
    if (!root) return;
    for (int s = 0; s < 2; ++s) {
        const QString base = QStringLiteral("Gui:SideMenu:") + QLatin1String(SideWord(s)) + QLatin1Char(':');
        // Both sides start closed. The path built from base carries the side's name, from which
        // SideOfHandler later tells left from right.
        root->AddRadioSwHandler(QLatin1String(SideWord(s)) + QStringLiteral(" Side Menu"), SMNone,
                                base + QStringLiteral("Menu"), kMenuItems, &OnSideMenuChanged);
        root->AddNumericSetting<TIntEditApplHandler>({.Path = base + QStringLiteral("Page"), .Initial = 1, .Digits = 2,
                                                      .Min = 1, .Mid = 1, .Max = 10, .CoarseMode = tasmValueAbs,
                                                      .CoarseStep = 1, .AfterChange = &OnSideMenuPanelChanged});
        // The limits 1 to 4 also keep the number within the byte in which RememberedSignals stores
        // it.
        root->AddNumericSetting<TIntEditApplHandler>({.Path = base + QStringLiteral("Signal"), .Initial = 1,
                                                      .Digits = 1, .Min = 1, .Mid = 1, .Max = 4,
                                                      .CoarseMode = tasmValueAbs, .CoarseStep = 1,
                                                      .AfterChange = &OnSideMenuSignalChanged});
    }
}

void OnSideMenuChanged(TAppleHandler* h)
{
    // Changes made while the units are starting open no page; UpdateBothSideMenus can open the
    // pages from the settings later.
    if (IsUnitStartPhase()) return;
    auto* m = dynamic_cast<TRadioSwApplHandler*>(h);
    if (!m) return;
    const int side = SideOfHandler(h);
    const int kind = m->GetValueForProgram();
    const TWhoChangedVariable who = h->GetWhoChangedVariableWithoutAssert();
    // These causes are a remote command, a setup or undo, and an unknown source. A change by the
    // program or by a control is not among them.
    const bool notByUser = who == wcvFromGPIBA || who == wcvFromSetupUndoA || who == wcvUnknownA;
    const bool unavailable = kind >= 0 && kind < 32 && (UnavailableSideMenuPages & (1u << kind)) != 0;
    // The Adjustment page opens from the user interface only, behind its access lock.
    const bool adjustment = kind == SMAdjustment;
    if (notByUser && (unavailable || adjustment)) {
        // This call runs the procedure again with the program as its cause. The test above then
        // fails, so the redirection cannot repeat itself.
        m->ChangeValueFromProgram(SMUsil);  // its own after-change shows the channel page
        return;
    }
    ShowSideMenuPage(TSMKinds2(kind), TSideOfMenu(side), 0, 0);
}

void OnSideMenuPanelChanged(TAppleHandler* h)
{
    // A forced run of the change procedures carries no new panel number, so the page is left
    // alone.
    if (ForceChangeActions) return;
    auto* p = dynamic_cast<TIntEditApplHandler*>(h);
    if (!p) return;
    // SetTopPanel may replace a number the page does not have and write the corrected one back to
    // this setting.
    if (TAppleSideMenuForm* f = SideMenuPageForms[SideOfHandler(h)]) f->SetTopPanel(p->GetValueForProgram());
}

void OnSideMenuSignalChanged(TAppleHandler* h)
{
    if (ForceChangeActions) return;
    auto* p = dynamic_cast<TIntEditApplHandler*>(h);
    if (!p) return;
    const int v = p->GetValueForProgram();
    if (v < 0 || v > 255) throw ERangeError();
    if (TAppleSideMenuForm* f = SideMenuPageForms[SideOfHandler(h)]) f->SetActiveSignal(v);
}

// ---- module operations -------------------------------------------------------------------

void ShowSideMenuPage(TSMKinds2 Kind, TSideOfMenu Side, int Signal, int Panel)
{
    const int side = Side == somLeft ? 0 : 1;
    // A kind already shown is left alone, even if another panel or signal was asked for.
    if (Kind == ShownSideMenuKinds[side]) return;
    // Called before the tables change, so the second argument still describes the old state:
    // opening a closed left side passes true and false.
    if (side == 0) LeftSideMenuShownChangedHook(Kind != SMNone, ShownSideMenuKinds[0] != SMNone);
    // Has to be taken before ShownSideMenuKinds is overwritten below.
    if (Kind == SMNone) LastHiddenSideMenuKinds[side] = ShownSideMenuKinds[side];
    FreeSideMenuPage(side);
    ShownSideMenuKinds[side] = Kind;
    // Comes after the new kind is entered, which it reads, and before the new page is made, which
    // may apply the service tips again.
    RestoreHintsIfNoServicePage();
    CreatePageOnSide(Kind, Side, Signal, Panel);
    // The side's signal setting follows the page from its start, as it does
    // each later change: a setup saved now must bring back the signal the
    // page shows, not that of the page shown before.
    if (const TAppleSideMenuForm* page = SideMenuPageForms[side])
        SetIntByProgram(SignalHandler(side), page->ActiveSignal());
    // Layout comes once the page stands in its slot, because both sides' pages are taken from
    // there.
    LayOutPages();
    UpdateToolbarFromSideMenus();
    SideMenusChangedHook();
}

// Makes the shown pages anew with the same kind, panel and signal. The kinds do not change, so the
// toolbar bits and the tip settings need no update.
void RebuildShownSideMenuPages()
{
    bool rebuilt = false;
    for (int side = 0; side < 2; ++side) {
        const TAppleSideMenuForm* f = SideMenuPageForms[side];
        if (!f) continue;
        // Read before the page is freed, and passed on explicitly so the new page opens exactly
        // where the old one stood.
        const int panel = f->ActivePanel(), signal = f->ActiveSignal();
        FreeSideMenuPage(side);
        CreatePageOnSide(ShownSideMenuKinds[side], TSideOfMenu(side), signal, panel);
        rebuilt = true;
    }
    if (!rebuilt) return;
    LayOutPages();
    SideMenusChangedHook();
}

// The menu is set first, so the panel and signal numbers go to the new page and not to the one it
// replaces. A Panel or Signal of 0 leaves that setting to the page.
void SetSideMenuByProgram(TSMKinds2 Kind, int Signal, int Panel, TSideOfMenu Side)
{
    if (TRadioSwApplHandler* m = MenuHandler(Side))
        if (m->GetValueForProgram() != Kind) m->ChangeValueFromProgram(Kind);
    if (Panel != 0) SetIntByProgram(PageHandler(Side), Panel);
    if (Signal != 0) SetIntByProgram(SignalHandler(Side), Signal);
}

bool IsSideMenuShown(TSideOfMenu Side)
{
    return GetSideMenuKind(Side) != SMNone;
}

// Answers from the Menu setting, not from the page tables; a missing setting counts as no menu
// shown.
TSMKinds2 GetSideMenuKind(TSideOfMenu Side)
{
    TRadioSwApplHandler* m = MenuHandler(Side);
    return m ? TSMKinds2(m->GetValueForProgram()) : SMNone;
}

// Codes are 0 for left alone, 1 for right alone, 2 for both and 3 for neither; SetShownSideMenus
// reads the same ones.
int GetShownSideMenus()
{
    const bool l = IsSideMenuShown(somLeft), r = IsSideMenuShown(somRight);
    if (l && r) return 2;
    if (l) return 0;
    if (r) return 1;
    return 3;
}

void SetShownSideMenus(int Code)
{
    // A code other than 0, 1 or 2 closes both sides.
    const bool want[2] = {Code == 0 || Code == 2, Code == 1 || Code == 2};
    for (int s = 0; s < 2; ++s) {
        if (want[s] == IsSideMenuShown(TSideOfMenu(s))) continue;
        if (TRadioSwApplHandler* m = MenuHandler(s))
            m->ChangeValueFromProgram(want[s] ? LastHiddenSideMenuKinds[s] : SMNone);
    }
}

void SetSideMenuDisabledPanels(TSMKinds2 Kind, std::uint8_t Mask)
{
    // Takes effect when a page of this kind is next built; one already shown keeps its header.
    if (Kind >= 0 && Kind < kSideMenuKinds) DisabledPanelsOfKind[Kind] = Mask;
}

// Opens the pages that the settings name. The first loop copies the panel and signal numbers into
// the remembered tables, because the second opens the pages with 0 for both and so takes them from
// there. OnSideMenuChanged is called directly, since the Menu values themselves do not change.
void UpdateBothSideMenus()
{
    for (int s = 0; s < 2; ++s) {
        TRadioSwApplHandler* m = MenuHandler(s);
        if (!m) continue;
        const int k = m->GetValueForProgram();
        if (k < 0 || k >= kSideMenuKinds) continue;
        if (TIntEditApplHandler* p = PageHandler(s)) RememberedPanels[s][k] = std::uint8_t(p->GetValueForProgram());
        if (TIntEditApplHandler* g = SignalHandler(s)) RememberedSignals[s][k] = std::uint8_t(g->GetValueForProgram());
    }
    for (int s = 0; s < 2; ++s)
        if (TRadioSwApplHandler* m = MenuHandler(s)) OnSideMenuChanged(m);
}

// Goes through the page's panel selector, so a page with a single panel, which has none, is not
// affected.
void SwitchPageToFirstPanel(TSMKinds2 Kind)
{
    for (int s = 0; s < 2; ++s)
        if (ShownSideMenuKinds[s] == Kind && SideMenuPageForms[s]) SideMenuPageForms[s]->SwitchPanelByProgram(1);
}

void ChangePanelOfShownPage(TSMKinds2 Kind, int Src, int Dest)
{
    for (int s = 0; s < 2; ++s)
        if (ShownSideMenuKinds[s] == Kind && SideMenuPageForms[s]) SideMenuPageForms[s]->ChangePanelByProgram(Src, Dest);
}

TSMKinds2 ConvertToolbarButtonToMenuNames(int Button)
{
    // Button numbers equal the kinds from 0 to 16; another number shows a message and gives
    // SMNone.
    if (Button >= 0 && Button <= 16) return TSMKinds2(Button);
    platform::Dialogs().MessageDlg(QStringLiteral("btn = ") + QString::number(Button) +
                                       QStringLiteral(" in the function ConvertToolbarButtonToMenuNames"),
                                   platform::TMsgDlgType::mtInformation, platform::mbOK);
    return SMNone;
}

void HandleSideMenuCloseRequest(int Side)
{
    // The close button calls this later, from the event loop, so the setting is looked up afresh
    // and may be gone.
    TRadioSwApplHandler* m = MenuHandler(Side == 0 ? 0 : 1);
    if (!m) return;
    // Starts the undo record before the setting changes, so the closing falls within it.
    UndoStartPutting();
    m->ChangeValueFromProgram(SMNone);
}

// ---- the page base -----------------------------------------------------------------------

namespace {

// Height of a "more" sign at a cut edge of the top panel.
constexpr int kMoreSignHeight = 18;
// Room left free at the panel's right for the scroll marker.
constexpr int kMarkerColumn = 8;
// Pixels one wheel line moves the panel.

// The sign that a panel goes on beyond an edge: the panel fades into its own
// colour towards the edge, and a chevron in the scroll marker's grey points
// the way the rest lies. It takes no input: clicks and the wheel reach the
// controls under it.
class TMoreSign : public QWidget {
public:
    // Starts hidden; UpdateMoreSigns gives it a place and shows it when the panel goes on beyond
    // the edge.
    TMoreSign(QWidget* Parent, bool Below, const char* Name) : QWidget(Parent), FBelow(Below)
    {
        setObjectName(QLatin1String(Name));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    void SetPanelColor(const QColor& c)
    {
        // UpdateMoreSigns passes the colour each time it shows the sign, so an unchanged colour
        // must not cause a repaint.
        if (c == FColor) return;
        FColor = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The fade runs from fully clear to nearly solid, and the solid end lies at the cut edge:
        // the bottom for the lower sign, the top for the upper one.
        QColor clear = FColor, solid = FColor;
        clear.setAlpha(0);
        solid.setAlpha(235);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, FBelow ? clear : solid);
        fade.setColorAt(1, FBelow ? solid : clear);
        p.fillRect(rect(), fade);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(QColor(0x5F, 0x5F, 0x5F), 2.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const double cx = width() / 2.0, half = 8.0;
        // With the height at 18, the lower chevron has its tip at 14 and its base at 8; the upper
        // one has its tip at 4 and its base at 10.
        const double tip = FBelow ? height() - 4.0 : 4.0, base = FBelow ? tip - 6.0 : tip + 6.0;
        QPainterPath chevron;
        chevron.moveTo(cx - half, base);
        chevron.lineTo(cx, tip);
        chevron.lineTo(cx + half, base);
        p.drawPath(chevron);
    }

private:
    bool FBelow;
    QColor FColor{Qt::white};
};

} // namespace

TAppleSideMenuForm::TAppleSideMenuForm(QWidget* AOwner) : TLanguageForm(AOwner, Qt::FramelessWindowHint)
{
    setAutoFillBackground(true);
    // The signs are child widgets, so Qt deletes them with the page. UpdateMoreSigns casts these
    // pointers back to TMoreSign, so nothing else may be stored in them.
    FMoreAbove = new TMoreSign(this, false, "MoreAboveSign");
    FMoreBelow = new TMoreSign(this, true, "MoreBelowSign");
}

void TAppleSideMenuForm::wheelEvent(QWheelEvent* e)
{
    // Every wheel turn that no control took ends here, on the page.
    e->accept();
    TApplMenuPanel* p = FNewTopPanel;
    if (!p || !p->isVisible() || p->SpringBackRunning()) return;
    // Measured before scrolling, since controls may have appeared or gone since the last time.
    RemeasureTopPanel();
    p->ScrollByWheel(e);
    UpdateMoreSigns();
}

bool TAppleSideMenuForm::eventFilter(QObject* watched, QEvent* e)
{
    // The top panel and its marker move, resize, show and hide as the panel
    // scrolls, and the controls on it show and hide as settings change: the
    // panel measures its content again and the signs follow. The update
    // waits for the event loop: these events also come while a panel is
    // being taken down, and a scroll moves every control at once.
    const bool onPanel = watched == FWatchedPanel || watched == FWatchedMarker;
    // Moves and resizes count for the panel and its marker alone, while showing and hiding counts
    // for the controls on the panel as well.
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (!onPanel) break;
        [[fallthrough]];
    case QEvent::Show:
    case QEvent::Hide:
        // One posted update answers a whole burst of events. The flag is dropped before the update
        // runs, so events caused by the update itself can ask for another.
        if (!FMoreSignsUpdatePending) {
            FMoreSignsUpdatePending = true;
            platform::PostToEventLoop(this, [this] {
                FMoreSignsUpdatePending = false;
                UpdateMoreSigns();
            });
        }
        break;
    default: break;
    }
    return TLanguageForm::eventFilter(watched, e);
}

void TAppleSideMenuForm::resizeEvent(QResizeEvent* e)
{
    TLanguageForm::resizeEvent(e);
    // The lower sign hangs on the panel's bottom edge and has to move with it.
    UpdateMoreSigns();
}

void TAppleSideMenuForm::WatchTopPanel(TApplMenuPanel* New)
{
    // A page may free a panel of its own before the base is taken down.
    // Controls inside the panel's sub-panels count as well: where the last
    // one shown ends is where the content ends.
    if (FWatchedPanel) {
        FWatchedPanel->removeEventFilter(this);
        for (QWidget* w : FWatchedPanel->findChildren<QWidget*>()) w->removeEventFilter(this);
    }
    FWatchedPanel = New;
    FWatchedMarker = New ? New->ScrollBarMarker() : nullptr;
    if (FWatchedPanel) {
        FWatchedPanel->installEventFilter(this);
        // This takes in the controls that exist now; one added to the panel later is not watched
        // until the panel is watched anew.
        for (QWidget* w : FWatchedPanel->findChildren<QWidget*>()) w->installEventFilter(this);
    }
}

void TAppleSideMenuForm::RemeasureTopPanel()
{
    // The panel measures its content from where its controls stand, so it
    // measures at the top and then goes back to where it was. Content that
    // now fits stays at the top.
    TApplMenuPanel* p = FNewTopPanel;
    const int offset = p->ScrollOffset();
    // Offsets are zero or negative. At -40 the content moves down 40 to the top, is measured, and
    // then goes back up by 40.
    p->ScrollContentBy(-offset, false);
    p->UpdateScrollBar(true);
    if (p->isScrollingOn()) p->ScrollContentBy(offset, false);
}

void TAppleSideMenuForm::UpdateMoreSigns()
{
    if (!FMoreAbove || !FMoreBelow) return;
    // Without a usable panel p is null, and both signs are hidden below.
    TApplMenuPanel* p = FBeingDestroyed || !FWatchedPanel ? nullptr : FNewTopPanel;
    // Not while a drag or its spring back moves the panel.
    if (p && p->isVisible() && !p->SpringBackRunning() && QGuiApplication::mouseButtons() == Qt::NoButton)
        RemeasureTopPanel();
    const bool scrolls = p && p->isVisible() && p->isScrollingOn();
    // The content's far edge lies 1 pixel before its extent.
    const bool above = scrolls && p->ScrollOffset() < 0;
    // With an extent of 500 and a height of 300, offset -100 gives 399, so more lies below; at
    // offset -200 it gives 299 and the sign goes.
    const bool below = scrolls && p->GetContentExtent() - 1 + p->ScrollOffset() > p->height();
    auto place = [&](QWidget* sign, bool shown, int top) {
        if (shown) {
            static_cast<TMoreSign*>(sign)->SetPanelColor(p->Color());
            sign->setGeometry(p->x(), top, std::max(0, p->width() - kMarkerColumn), kMoreSignHeight);
            // Raised above the panel, a sibling widget that would otherwise cover it.
            sign->raise();
        }
        sign->setVisible(shown);
    };
    place(FMoreAbove, above, p ? p->y() : 0);
    place(FMoreBelow, below, p ? p->y() + p->height() - kMoreSignHeight : 0);
}

TAppleSideMenuForm::~TAppleSideMenuForm()
{
    // Set first, so UpdateFewMnemonics and UpdateMoreSigns leave the page alone while it is taken
    // down.
    FBeingDestroyed = true;
    WatchTopPanel(nullptr);
    for (int s = 0; s < 2; ++s)
        if (SideMenuPageForms[s] == this) {
            SideMenuPageForms[s] = nullptr;
            ShownSideMenuKinds[s] = SMNone;
        }
    // A page already out of its slot clears the side's kind only if the slot is empty and the kind
    // is still its own. When a retired page goes late, the entry of its successor is kept.
    if (SideMenuPageForms[FSideOfMenu2] == nullptr && ShownSideMenuKinds[FSideOfMenu2] == FMenuName)
        ShownSideMenuKinds[FSideOfMenu2] = SMNone;
}

void TAppleSideMenuForm::HideAllMenuPanels()
{
    // Looks at direct children alone; panels nested deeper are not touched.
    for (QObject* o : children())
        if (auto* p = dynamic_cast<TApplMenuPanel*>(o)) p->hide();
}

int TAppleSideMenuForm::GetHotPanelHeight() const
{
    return FHotPanel ? FHotPanel->height() : 0;
}

void TAppleSideMenuForm::SetActivePanel(int Value)
{
    if (Value == FActivePanel) return;
    FActivePanel = Value;
    // The test for the slot keeps a page under construction, or one already retired, from
    // reporting its number as the side's.
    if (SideMenuPageForms[FSideOfMenu2] == this) SideMenusChangedHook();
    if (SideMenuPageForms[FSideOfMenu2] == this) SetIntByProgram(PageHandler(FSideOfMenu2), Value);
}

void TAppleSideMenuForm::SetActiveSignal(int Value)
{
    if (Value == FActiveSignal) return;
    FActiveSignal = Value;
    // Called for an unregistered page too, so a new page can adapt to its signal before it is
    // shown.
    ActiveSignalChanged(Value);
    if (SideMenuPageForms[FSideOfMenu2] == this) SideMenusChangedHook();
    if (SideMenuPageForms[FSideOfMenu2] == this) SetIntByProgram(SignalHandler(FSideOfMenu2), Value);
}

void TAppleSideMenuForm::BuildHotPanel(std::uint8_t DisPanels)
{
    // The header is built once; later calls with another mask change nothing.
    if (FHotPanel) return;
    const QObjectList kids = children();
    QList<QWidget*> ctl;
    for (QObject* o : kids)
        if (auto* w = qobject_cast<QWidget*>(o)) ctl << w;
    if (ctl.size() > 101) throw ERangeError();
    QList<int> key;
    int secondLine = 0;
    for (QWidget* w : ctl) {
        auto* mp = dynamic_cast<TApplMenuPanel*>(w);
        // The sort key is the tag of an enabled menu panel, with negative tags counted as 0. Other
        // widgets and disabled panels get -1 and are passed over.
        key << (mp && mp->isEnabled() ? std::max(mp->Tag(), 0) : -1);
        // A digit in this label asks for a selector of two rows. A label without digits gives
        // INT_MAX, which also counts as more than 0.
        if (auto* l = qobject_cast<QLabel*>(w); l && l->objectName() == QLatin1String("lblSecondLine"))
            secondLine = FirstDigitOf(l->text());
    }
    FMenuPanelCaptions.clear();
    FMenuPanels.clear();
    QStringList items;
    QStringList taken;
    int ordinal = 0;
    // Each round takes the panels with the lowest remaining tag, in child order, and marks them as
    // done; tags 2, 0, 1 come out as 0, 1, 2. The loop ends when no key is left.
    while (true) {
        int lowest = -1;
        for (int k : key)
            if (k >= 0 && (lowest < 0 || k < lowest)) lowest = k;
        if (lowest < 0) break;
        for (int i = 0; i < ctl.size(); ++i) {
            if (key[i] != lowest) continue;
            key[i] = -1;
            auto* mp = static_cast<TApplMenuPanel*>(ctl[i]);
            const QString cap = mp->PanelCaption();
            // Panels sharing a caption give one entry, for the first of them; the others are not
            // counted in ordinal either.
            if (taken.contains(cap)) continue;
            taken << cap;
            if (!(ordinal < 8 && (DisPanels & (1u << ordinal)))) {
                items << cap;
                FMenuPanelCaptions << cap;
                FMenuPanels << mp;
            }
            // Counted for masked panels too, so a bit keeps its meaning whatever the other bits
            // are: mask 2 drops the second caption and nothing else.
            ++ordinal;
        }
    }

    FHotPanel = new TPanel(this);
    FHotPanel->setObjectName(QStringLiteral("Шапка_Бок_Меню"));
    FHotPanel->SetColor(QColor(0xCE, 0xCE, 0xCE));
    const int count = int(FMenuPanels.size());
    // A single panel needs no selector, so the header is just its title row; two rows of buttons
    // need the tallest one.
    const int h = count == 1 ? 28 : secondLine == 0 ? 56 : 75;
    FHotPanel->setGeometry(GetPanelLeft(), 0, std::max(width() - 1, 229), h);

    FMenuCaption = new QLabel(FHotPanel);
    QFont f(font().family());
    f.setPixelSize(16);
    f.setBold(true);
    FMenuCaption->setFont(f);
    QPalette pal = FMenuCaption->palette();
    pal.setColor(QPalette::WindowText, QColor(0x62, 0x62, 0x62));
    FMenuCaption->setPalette(pal);
    FMenuCaption->setText(QString::fromUtf8(SideMenuTitles[FMenuName]));
    FMenuCaption->adjustSize();
    const int lw = FMenuCaption->width();
    // The help button starts at x = 133. A caption 90 wide leaves 43 and starts at 32; one 100
    // wide leaves 33, so it starts at 25 and ends 8 pixels before the button.
    FMenuCaption->move(133 - lw >= 40 ? 32 : 133 - lw - 8, 6);

    FHelpBtn = new TApplePassiveBtn(FHotPanel);
    FHelpBtn->setObjectName(QStringLiteral("Help_Button"));
    FHelpBtn->setGeometry(133, 2, 63, 24);
    FHelpBtn->SetCaption(QStringLiteral("Help¦Pic:Hlp1"));
    // The help topic of the page's context, opened once the press is over: the
    // viewer may show a message box, during which the page may be closed.
    FHelpBtn->OnUpdateMe = [this](TAppl_Switcher*) {
        // Copied into the posted call, which must not use the page: it may be gone by then.
        const int context = FHelpContext;
        if (context == 0) return;
        platform::PostToEventLoop(QCoreApplication::instance(), [context] {
            if (OnShowHelpContext) OnShowHelpContext(context);
        });
    };

    FCloseBtn = new TApplePassiveBtn(FHotPanel);
    FCloseBtn->setObjectName(QStringLiteral("Close_Button"));
    FCloseBtn->setGeometry(196, 2, 26, 24);
    FCloseBtn->SetCaption(QStringLiteral("¦Pic:Comm_Close"));
    // Captured as a number, so neither the handler nor the posted call needs the page after the
    // press.
    const int side = FSideOfMenu2 == somLeft ? 0 : 1;
    FCloseBtn->OnUpdateMe = [side](TAppl_Switcher*) {
        platform::PostToEventLoop(QCoreApplication::instance(), [side] { HandleSideMenuCloseRequest(side); });
    };

    if (count > 1) {
        FSwitchPanels = new TApplRadioBtnsGrid(FHotPanel);
        FSwitchPanels->setObjectName(QStringLiteral("Panels_Selector"));
        FSwitchPanels->setGeometry(6, 30, 218, 24);
        FSwitchPanels->SetColumns(count);
        FSwitchPanels->SetLabelInvisible(true);
        FSwitchPanels->SetItems(items);
        FSwitchPanels->SetIgnoreOffHandler(true);
        // The selector counts from 0 and panels count from 1.
        FSwitchPanels->SetInitialItemIndex(FActivePanel - 1);
        if (secondLine > 0) {
            // Adding 0.1 makes an odd count round up: 5 panels give 2.6 and so 3 columns, while 4
            // give 2.1 and so 2.
            FSwitchPanels->SetColumns(NearestInt(count / 2.0 + 0.1));
            FSwitchPanels->SetByString(true);
            FSwitchPanels->SetRowsHeight(0);
        }
        FSwitchPanels->OnUpdateMe = [this](TAppl_Switcher*) { SetTopPanel(FSwitchPanels->ItemIndex() + 1); };
    }
}

void TAppleSideMenuForm::ShowSideMenuWithHot(const QRect& R)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FSideOfMenu2 == somRight ? QColor(0xEF, 0xEF, 0xEF) : QColor(0x27, 0x27, 0x27));
    setPalette(pal);
    setGeometry(R);
    if (FHotPanel) FHotPanel->setGeometry(GetPanelLeft(), 0, R.width() - 1, FHotPanel->height());
    show();
    // Comes after the page has its geometry, because the panel is sized from the page's width and
    // height.
    SetTopPanel(FActivePanel);
}

void TAppleSideMenuForm::SetTopPanel(int np)
{
    const int count = int(FMenuPanels.size());
    // A number the page does not have falls back to the first panel: with 3 panels, 5 becomes 1.
    if (np == 0 || np > count) np = 1;
    SetActivePanel(np);
    // SetActivePanel returns early when the panel is unchanged, so the setting is written here as
    // well. If the setting says 7 while panel 1 of 3 is shown, this brings it back to 1.
    if (SideMenuPageForms[FSideOfMenu2] == this) SetIntByProgram(PageHandler(FSideOfMenu2), np);
    if (FSwitchPanels) {
        FSwitchPanels->SetInitialItemIndex(np - 1);
        FSwitchPanels->update();
    }
    if (count == 0) return;
    TApplMenuPanel* p = FMenuPanels[np - 1];
    p->SetColor(Qt::white);
    ViewNewTopPanel(p);
    UpdateFewMnemonics();
    AfterSwitchPanel(FActivePanel);
}

void TAppleSideMenuForm::ViewNewTopPanel(TApplMenuPanel* Panel)
{
    // Hiding, watching and tab order are redone just for a different panel; the geometry below is
    // set each time, so a resized page is followed too.
    if (Panel != FNewTopPanel) {
        if (FNewTopPanel) FNewTopPanel->hide();
        WatchTopPanel(Panel);
        FNewTopPanel = Panel;
        Panel->show();
        // The page is docked inside the main window, so it is not a window of its
        // own: its header and panels are numbered one by one.
        if (IsTabContainer(this)) {
            SetTabStopOrderForContainer(this, false);
        } else {
            for (QObject* o : children())
                if (auto* w = qobject_cast<QWidget*>(o); w && IsTabContainer(w)) SetTabStopOrderForContainer(w, false);
        }
    }
    const int hh = GetHotPanelHeight();
    // The panel fills what the header leaves free.
    Panel->setGeometry(GetPanelLeft(), hh, width() - 1, height() - hh);
    UpdateMoreSigns();
}

void TAppleSideMenuForm::SwitchPanelByProgram(int Panel)
{
    // Goes through the selector; a page without one ignores the call.
    if (FSwitchPanels) FSwitchPanels->SetItemIndex(Panel - 1);
}

void TAppleSideMenuForm::ChangePanelByProgram(int Src, int Dest)
{
    // Moves away from Src alone: a page standing on another panel stays there.
    if (FSwitchPanels && FSwitchPanels->ItemIndex() + 1 == Src) FSwitchPanels->SetItemIndex(Dest - 1);
}

void TAppleSideMenuForm::UpdateFewMnemonics()
{
    // Derived pages do their updating in ChangeFewMnemonics, which must not run while the controls
    // are still loading or are being taken down.
    if (FLoading || FBeingDestroyed) return;
    ChangeFewMnemonics();
}

void TAppleSideMenuForm::AddPrefixToKingSizeLabel(QWidget* ParentControl, const QString& Prefix)
{
    if (!ParentControl) return;
    for (QObject* o : ParentControl->children()) {
        if (auto* e = dynamic_cast<TApplEditor*>(o)) {
            // Prefix "C1" and caption "Scale" give "C1 Scale"; an editor without a label gets the
            // prefix and a space.
            e->SetKingSizeLabel(Prefix + QLatin1Char(' ') + (e->ApplCompLabel() ? e->ApplCompLabel()->Caption() : QString()));
        } else if (auto* w = qobject_cast<QWidget*>(o)) {
            // Searches containers at any depth, but does not go into an editor's own children.
            AddPrefixToKingSizeLabel(w, Prefix);
        }
    }
}
