#pragma once
// The main window: under its menu bar, from top to bottom, the system strip
// of command buttons, the strip of top texts, the screen area, the result
// area, the permanent-control strip, the toolbar of side-menu page buttons
// and a thin scroller; side-menu pages dock at its left and right edges, 230
// pixels wide each. Sizes and positions are pixels of the client area below
// the menu bar. The menus, actions and toolbar logic live in TMainMenus.
#include "framework/LanguageForm.h"
#include "instrument/FirmwareVersions.h"

#include <QRect>
#include <memory>

class QFrame;
class QMenuBar;
class QTimer;
class TApplCheckBtnsGrid;
class TApplEditor;
class TApplKingSizeEditor;
class TApplOnOffButton;
class TApplRadioBtnsGrid;
class TAppleMainCommandBtn;
class TApplePassiveBtn;
class TBevelPanel;
class THorizontalScrollPanel;
class TMainMenus;
class TMyPageControl;
class TScopeCRT;
class TTopTextZone;

class TMorda_fr : public TLanguageForm {
public:
    TMorda_fr();
    ~TMorda_fr() override;

    // ---- strips (each a bevelled panel holding a horizontally scrollable panel) ----
    TBevelPanel* pnlSystem = nullptr;
    TBevelPanel* BevelPanelTopText = nullptr;
    QFrame* pnlScreens = nullptr;  // the screen container's place
    TBevelPanel* pnlMeasurementArea = nullptr;
    TBevelPanel* pnPermanentCtrl = nullptr;
    TBevelPanel* pnlToolBar = nullptr;
    TBevelPanel* HorizontalScroller = nullptr;
    THorizontalScrollPanel* hspSystem = nullptr;
    THorizontalScrollPanel* hspTopText = nullptr;
    THorizontalScrollPanel* hspPermanent = nullptr;
    THorizontalScrollPanel* hspToolBar = nullptr;
    THorizontalScrollPanel* hspMeasurementArea = nullptr;
    THorizontalScrollPanel* hspScroller = nullptr;
    QMenuBar* MainMenu = nullptr;

    // ---- system strip ----
    TAppleMainCommandBtn* mcbClearDisplay = nullptr;
    TApplCheckBtnsGrid* acbgRunStop = nullptr;
    TAppleMainCommandBtn* mcbAutoScale = nullptr;
    TAppleMainCommandBtn* mcbDefaultSetup = nullptr;
    TAppleMainCommandBtn* mcbUndo = nullptr;
    TAppleMainCommandBtn* mcbRedo = nullptr;
    TAppleMainCommandBtn* mcbCopy = nullptr;
    TAppleMainCommandBtn* mcbHelp = nullptr;

    // ---- top texts: channels 1..4, acquisition and timebase, trigger, display ----
    TTopTextZone* ttzCh[4] = {};
    TTopTextZone* ttzAcqTB = nullptr;
    TTopTextZone* ttzTrig = nullptr;
    TTopTextZone* ttzDisplay = nullptr;

    // ---- result area ----
    TMyPageControl* page_ctrl_MeasurementArea = nullptr;

    // ---- permanent strip ----
    TApplOnOffButton* aoobCh[4] = {};
    TApplEditor* edChScale[4] = {};
    TApplEditor* edChOffset[4] = {};
    TApplRadioBtnsGrid* rbgChOfsPos[4] = {};
    TApplRadioBtnsGrid* rbgTrigSource = nullptr;
    TApplRadioBtnsGrid* rbgTrigMode = nullptr;
    TApplEditor* edTrigLevel = nullptr;
    TApplRadioBtnsGrid* rbgTrigSlope = nullptr;
    TApplRadioBtnsGrid* rbgTbPosDel = nullptr;
    TApplEditor* edTbScale = nullptr;
    TApplEditor* edTbPosition = nullptr;
    TApplKingSizeEditor* edKingSizeEditor = nullptr;
    TApplePassiveBtn* pbKingSizeEditHide = nullptr;

    // ---- toolbar ----
    TApplCheckBtnsGrid* MainToolbars = nullptr;

    // Docking rectangles of the left (0) and right (1) side-menu slots.
    QRect FRectSideMenu[2];

    // Width and height of the whole window, frame included, for a screen of
    // the given size, as the default size rule gives.
    static QSize DefaultWindowSize(QSize screen);
    // Gives the whole window its default size about its centre; on a larger
    // screen the client area then grows towards its designed size.
    void SetDefaultSizeOfWindow();
    // Lays out the strips for the current client size.
    void FormResize();
    // Middle width between the docked side-menu pages.
    int MiddleWidth() const { return FMiddleWidth; }
    // Height of the measurement area (0 hides it): the page control's height.
    void SetMeasurementAreaHeight(int height);
    // The page control reports a new height: a height of 0 while an
    // instrument runs switches the measurement area's display setting off.
    void MeasAreaHeightChanged(int height);
    // Top of the client area below the menu bar.
    int ClientTop() const;

    // The screen colour (a colour word) of the measurement area and the top-text panel.
    void SetScreenElementColor(uint32_t colour);
    // ---- services ----
    // Screen cursor: hourglass or default, then repaint.
    void SetHourGlassCursor();
    void SetDefaultCursor();
    // Disables the window with the hourglass, or enables it with the default cursor.
    void SetBusy(bool busy);
    // Channel items follow the model's channel count (1, 2 or 4).
    void CorrectMordaByNumberOfChannels(int ChannelsCount);
    void Set_TTZ_Chs_Invisible(bool Value);
    // Screens, system strip, toolbar and permanent strip shown as Value allows.
    void Hide_ShowAnyMenusAndToolbars(bool Value);
    void ShowHideEnableDisableModelSensitiveMenu();
    // Docks the shown side-menu pages into their slots.
    void ViewSideMenus();
    void CloseSideMenu(bool CloseLeft, bool CloseRight);
    void MoveCursorByLeftMenu(bool NowLM, bool PredLM);
    // Left and right of the screens, top of the top-text strip, bottom of the
    // result area when shown (else of the screens); window client coordinates.
    void GetCrtRegion(QRect& Rect) const;
    void SetMordaTabStopes();
    // The window's own version record and its comment.
    void GetVersion(TSHW_Ver& Ver) const { Ver = FVersionInfo; }
    void GetVersionInfoComment(QString& Text) const { Text = FVersionInfo.Comment; }
    // The trigger source buttons of the permanent strip follow the model's inputs.
    void SetPermanentTrigSourceItems();
    // Their items as the window is built, which the language files record.
    void SetDesignTrigSourceItems();
    // The View menu's own switches of the toolbar (0), the permanent strip (1)
    // and the result area (2), used while the display's settings do not exist.
    void SetOwnStripShown(int Strip, bool Shown);
    // The result area shown or hidden (its "Invisible All" and display setting).
    void SetMeasAreaVisible(bool Visible);
    // Strip colours, the enlarged editor's place and, at the first showing,
    // the toolbar grid and the scales page.
    void FormShow();

    // ---- menus (TMainMenus) ----
    TMainMenus* Menus() const { return FMenus.get(); }
    void SetMenuSourcesItemsEnablity(int index, bool value);
    bool MenuSourceItemEnabled(int index) const;
    void ReflectTheSideMenuPagesOntoMainMenu();
    void HideUnavailableToolbars();

    // ---- main loop ----
    // The 1 ms main-loop timer that runs the acquisition steps.
    void StartMainLoop();
    void StopMainLoop();
    bool MainLoopRunning() const;
    // The 50 ms persistence tick: ages the persistence inks while the run control is Single or Run.
    void TimerForVariablePersistTimer();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The close query and close of the shutdown: a refused query keeps the window.
    void closeEvent(QCloseEvent* event) override;
    // Private messages run here.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void RestPersistenceWithTheLoop();
    void CreateSystemStrip();
    void CreateTopTextZones();
    void CreatePermanentStrip();
    void CreateToolbar();
    void LayOutStrips();
    void PlacePermanentControls(int channels);
    TSHW_Ver FVersionInfo;
    int FMiddleWidth = 0;
    bool FInResize = false;
    bool FResizeAgain = false;
    bool FFirstShowDone = false;
    bool FMenusAndToolbarsShown = true;
    int FChannelCount = 4;
    std::unique_ptr<TMainMenus> FMenus;
    TScopeCRT* FScopeCRT = nullptr;  // child of pnlScreens
    QTimer* Main_Acq_Process_Timer = nullptr;
    QTimer* TimerForVariablePersist = nullptr;
};

// The program's own version record, as the window keeps it.
TSHW_Ver ProgramVersionRecord();
// The one main window, or null before it exists and after it is freed.
TMorda_fr* Morda_fr();
// Creates the main window (once).
TMorda_fr* CreateMainWindow();
// Frees it (end of the program).
void FreeMainWindow();
// Fills the main window's hooks of framework/ProgramState.h (busy cursor,
// source menus, layout) and of the lower layers (side menus, channel count).
void InstallMainWindowHooks();
// Whether a side slot (0 left, 1 right) shows a page.
bool IsSideSlotShowingPage(int side);
