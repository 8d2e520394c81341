#pragma once
// Side-menu pages: the main window has a left and a right slot, each showing
// at most one page. Which page a side shows, which of its panels is on top
// and which signal it works on are settings under "Gui:SideMenu:", so the
// side menus go through the command tree (undo, setups, remote control).
// This module keeps the per-side bookkeeping, creates and frees the pages and
// provides the page base with its header.
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "framework/Hooks.h"
#include "framework/LanguageForm.h"

class QLabel;
class QWheelEvent;
class TAppleHandler;
class TApplMenuPanel;
class TApplePassiveBtn;
class TApplRadioBtnsGrid;
class TPanel;

enum TSMKinds2 {
    SMUsil, SMTbAcq, SMTrig, SMDisp, SMSaRe, SMMark, SMMeas, SMMath, SMHist, SMEye, SMMask, SMLJ, SMAWG, SMTDR,
    SMOptic, SMUtility, SMAdjustment, SMNone
};
constexpr int kSideMenuKinds = 18;

enum TSideOfMenu : std::uint8_t { somLeft, somRight };

class TAppleSideMenuForm : public TLanguageForm {
public:
    explicit TAppleSideMenuForm(QWidget* AOwner);
    ~TAppleSideMenuForm() override;

    // ---- virtual operations ----
    virtual void ActiveSignalChanged(int NewSignal) {}
    virtual void ChangeFewMnemonics() {}
    virtual void SetTopPanel(int np);
    virtual void AfterSwitchPanel(int ActivePanel) {}
    virtual void ViewNewTopPanel(TApplMenuPanel* Panel);
    // The page leaves its side (another page or none takes it): from here on
    // its controls follow nothing, and what closing the page undoes happens
    // now, although the page itself is freed later, from the event loop.
    virtual void Leave() { FBeingDestroyed = true; }

    void BuildHotPanel(std::uint8_t DisPanels);
    void ShowSideMenuWithHot(const QRect& R);
    void SwitchPanelByProgram(int Panel);
    void ChangePanelByProgram(int Src, int Dest);
    void UpdateFewMnemonics();
    // Prefix, a blank and the bound label's text become the king-size label of
    // every editor below ParentControl.
    static void AddPrefixToKingSizeLabel(QWidget* ParentControl, const QString& Prefix);
    int GetHotPanelHeight() const;
    void HideAllMenuPanels();

    int ActivePanel() const { return FActivePanel; }
    void SetActivePanel(int Value);
    int ActiveSignal() const { return FActiveSignal; }
    void SetActiveSignal(int Value);
    TSideOfMenu SideOfMenu2() const { return FSideOfMenu2; }
    void SetSideOfMenu2(TSideOfMenu v) { FSideOfMenu2 = v; }
    TSMKinds2 MenuName() const { return FMenuName; }
    void SetMenuName(TSMKinds2 v) { FMenuName = v; }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int v) { FHelpContext = v; }

    // The offered panels in panel order (captions and panels).
    const QStringList& MenuPanelCaptions() const { return FMenuPanelCaptions; }
    const QList<TApplMenuPanel*>& MenuPanels() const { return FMenuPanels; }
    TApplMenuPanel* TopPanel() const { return FNewTopPanel; }
    TPanel* HotPanel() const { return FHotPanel; }
    TApplRadioBtnsGrid* PanelSelector() const { return FSwitchPanels; }
    TApplePassiveBtn* HelpButton() const { return FHelpBtn; }
    TApplePassiveBtn* CloseButton() const { return FCloseBtn; }
    QLabel* MenuCaption() const { return FMenuCaption; }
    // Left of the header and the panels: 0 on the left side, 1 on the right.
    int GetPanelLeft() const { return FSideOfMenu2 == somLeft ? 0 : 1; }

    // The signs at the top panel's cut edges that say more of it lies above
    // or below; shown only while there is.
    QWidget* MoreAboveSign() const { return FMoreAbove; }
    QWidget* MoreBelowSign() const { return FMoreBelow; }

protected:
    // The wheel scrolls the top panel within the range a drag springs back to.
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    bool FBeingDestroyed = false;
    bool FLoading = false;

private:
    void WatchTopPanel(TApplMenuPanel* New);
    void RemeasureTopPanel();
    void UpdateMoreSigns();

    QWidget* FMoreAbove = nullptr;
    QWidget* FMoreBelow = nullptr;
    QPointer<QWidget> FWatchedPanel, FWatchedMarker;
    bool FMoreSignsUpdatePending = false;
    QStringList FMenuPanelCaptions;
    QList<TApplMenuPanel*> FMenuPanels;
    TPanel* FHotPanel = nullptr;
    TSideOfMenu FSideOfMenu2 = somLeft;
    TSMKinds2 FMenuName = SMNone;
    TApplMenuPanel* FNewTopPanel = nullptr;
    int FActivePanel = 0;
    int FActiveSignal = 0;
    TApplePassiveBtn* FHelpBtn = nullptr;
    TApplePassiveBtn* FCloseBtn = nullptr;
    TApplRadioBtnsGrid* FSwitchPanels = nullptr;
    QLabel* FMenuCaption = nullptr;
    int FHelpContext = 0;
};

// Creates the page of a kind; the features register their page classes.
using TSideMenuPageFactory = std::function<TAppleSideMenuForm*(QWidget* Owner)>;
void RegisterSideMenuPageClass(TSMKinds2 Kind, TSideMenuPageFactory Factory);
// Whether a feature registered the page class of a kind.
bool IsSideMenuPageClassRegistered(TSMKinds2 Kind);
// Forgets every registered page class: at the program's end, so that a later
// start in the same process registers them anew and nothing builds a page of
// a program that is gone.
void ForgetSideMenuPageClasses();
// What the main window does when the side menus change: reflect the shown
// pages, panels and signals in its menus (filled by the main window).
extern THook<void()> SideMenusChangedHook;
// The left side's shown state changed (now, before): the main window moves the pointer.
extern THook<void(bool Now, bool Before)> LeftSideMenuShownChangedHook;

// ---- per-side bookkeeping ----
extern TSMKinds2 ShownSideMenuKinds[2];
extern TSMKinds2 LastHiddenSideMenuKinds[2];
extern TAppleSideMenuForm* SideMenuPageForms[2];
// Every shown page of the kind re-points its controls (after a command changed
// what the page depends on).
void RefreshShownPages(TSMKinds2 kind);
extern std::uint8_t RememberedPanels[2][kSideMenuKinds];
extern std::uint8_t RememberedSignals[2][kSideMenuKinds];
extern std::uint8_t DisabledPanelsOfKind[kSideMenuKinds];
extern const char* const SideMenuTitles[kSideMenuKinds];
extern const int SideMenuHelpContexts[kSideMenuKinds];
extern std::uint32_t UnavailableSideMenuPages;
// Where pages go while no main window exists (the main window otherwise).
void SetSideMenuHost(QWidget* Host);
// Back to the start state (no pages, everything remembered as 1).
void ResetSideMenus();

// ---- module operations ----
void AddSideMenuHandlers();
void ShowSideMenuPage(TSMKinds2 Kind, TSideOfMenu Side, int Signal, int Panel);
// Every shown page is made again on its panel and signal: after a change of
// language, which a page applies when it is made.
void RebuildShownSideMenuPages();
void SetSideMenuByProgram(TSMKinds2 Kind, int Signal, int Panel, TSideOfMenu Side);
int GetShownSideMenus();
void SetShownSideMenus(int Code);
bool IsSideMenuShown(TSideOfMenu Side);
TSMKinds2 GetSideMenuKind(TSideOfMenu Side);
void SetSideMenuDisabledPanels(TSMKinds2 Kind, std::uint8_t Mask);
void UpdateBothSideMenus();
void SwitchPageToFirstPanel(TSMKinds2 Kind);
void ChangePanelOfShownPage(TSMKinds2 Kind, int Src, int Dest);
TSMKinds2 ConvertToolbarButtonToMenuNames(int Button);
// The close button's request, carried out when the event loop delivers it:
// one undo step that sets the side's Menu handler to Off.
void HandleSideMenuCloseRequest(int Side);
// Whether the service hints (Utility, Adjustment pages) are in force.
bool ServiceHintsApplied();

void OnSideMenuChanged(TAppleHandler* h);
void OnSideMenuPanelChanged(TAppleHandler* h);
void OnSideMenuSignalChanged(TAppleHandler* h);

// The first decimal digit's value in a text, MaxInt when it holds none.
int FirstDigitOf(const QString& S);
