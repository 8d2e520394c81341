#pragma once
// The main window: from top to bottom the system strip, the top-text strip,
// the screen area, the measurement area, the permanent-control strip, the
// toolbar and a thin scroller; side-menu pages dock at its left and right
// edges. The strips are filled by the features that own their contents.
#include "shell/LanguageForm.h"

#include <QRect>

class QFrame;
class QTimer;
class TMyPageControl;
class TScopeCRT;

class TMorda_fr : public TLanguageForm {
public:
    TMorda_fr();
    ~TMorda_fr() override;

    QFrame* pnlSystem = nullptr;
    QFrame* BevelPanelTopText = nullptr;
    QFrame* pnlScreens = nullptr;           // the screen container's place
    QFrame* pnlMeasurementArea = nullptr;
    QFrame* pnPermanentCtrl = nullptr;
    QFrame* pnlToolBar = nullptr;
    QFrame* HorizontalScroller = nullptr;
    // The result area: one page control in the measurement area strip.
    TMyPageControl* page_ctrl_MeasurementArea = nullptr;

    // Docking rectangles of the left (0) and right (1) side-menu slots.
    QRect FRectSideMenu[2];

    // Width and height for a screen of the given size, as the default size rule gives.
    static QSize DefaultWindowSize(QSize screen);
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

    // The main menu's items of a source (0..14): enabled while the source exists.
    void SetMenuSourcesItemsEnablity(int index, bool value);
    bool MenuSourceItemEnabled(int index) const;
    // Screen cursor: hourglass or default, then repaint.
    void SetHourGlassCursor();
    void SetDefaultCursor();
    // Disables the window with the hourglass, or enables it with the default cursor.
    void SetBusy(bool busy);

    // The 1 ms main-loop timer that runs the acquisition steps.
    void StartMainLoop();
    void StopMainLoop();
    bool MainLoopRunning() const;
    // The 50 ms persistence tick: ages the persistence inks while the run control is Single or Run.
    void TimerForVariablePersistTimer();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The close query and close of the shutdown: a refused query keeps the window.
    void closeEvent(QCloseEvent* event) override;

private:
    void LayOutStrips();
    int FMiddleWidth = 0;
    bool FInResize = false;
    bool FResizeAgain = false;
    bool FMenuSources[15] = {};
    TScopeCRT* FScopeCRT = nullptr;  // child of pnlScreens
    QTimer* Main_Acq_Process_Timer = nullptr;
    QTimer* TimerForVariablePersist = nullptr;
};

// The one main window, or null before it exists and after it is freed.
TMorda_fr* Morda_fr();
// Creates the main window (once).
TMorda_fr* CreateMainWindow();
// Frees it (end of the program).
void FreeMainWindow();
// Whether a side slot (0 left, 1 right) shows a page; no pages exist yet.
bool IsSideSlotShowingPage(int side);
