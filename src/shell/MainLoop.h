#pragma once
// The main window's private messages and the work they start: the post-show
// start of the first showing (factory setup, window position, instrument
// start, memories), the copy of the screen to the clipboard, and the closing
// of the window that the main loop asks for. Messages are events posted to the
// main window; each runs later on the GUI thread, outside its sender's stack.
#include <QtGlobal>

class QEvent;
class QRect;
class QTimer;

// Message numbers, as their senders post them.
enum TMainWindowMessage : int {
    wmPostShowStart = 1026,
    wmCopyScreen = 26792,
};

// Posts a message to the main window (nothing without one).
void PostMainWindowMessage(int message, qint64 wParam = 0, qint64 lParam = 0);
// Runs a posted message; false for any other event.
bool HandleMainWindowMessage(QEvent* event);

// The main window was shown: at the first showing (no instrument running yet)
// the post-show start is posted, once per window.
void MainWindowShown();
// Set at the beginning of the post-show start.
bool GuiStarted();
// The post-show start (message 1026).
void PostShowStart();

// ---- copy ------------------------------------------------------------------------------
// Ctrl+C alone was pressed: the next copy message copies at once.
void SetCtrlCPressed(bool value);
// "*Copy": posts the copy message with the mode and the chosen menu item
// (plus 100000 when the command came from a control).
void RequestScreenCopy(int mode, int menu);
// The copy mode of the last copy message.
int CommandCopyMode();
// A whole-screen or whole-window copy waits here until open menus have closed.
bool CopyTimerActive();
// The region of the screens and the result area, in the window's client coordinates.
QRect MainWindowCrtRegion();
// Copies the region in the last mode to the clipboard now.
void CopyScreenNow();

// ---- window position ---------------------------------------------------------------------
// The saved position and state, when there is one that is still on a monitor.
void RestoreMainWindowPosition();
// Writes the window's position and state (when the window closes).
void SaveMainWindowPositionNow();

// ---- closing ----------------------------------------------------------------------------
// Ends the program's message loop, and with it any modal one it runs. Outside
// every event loop (a close before the loop began, or in a test that drives the
// program's steps itself) nothing is left pending: an exit asked for then would
// end the next modal window's loop the moment it began.
void EndMessageLoop();
// Asks the main window to close once (the close query decides); further
// requests before it ran are dropped.
void RequestMainWindowClose();
int MainWindowCloseRequests();

// ---- events of the main loop ------------------------------------------------------------
// Installed with the main loop: every event that may give the stopped
// acquisition loop new work at once (an input, a remote command, a posted
// message) wakes it. With KESTRA_SCREEN_STATS set in the environment it also
// counts the pictures the signal screens present and prints the running total
// once a second on the standard error with the waveforms completed so far
// ("screens drawn N at T ms, A acquisitions completed", T on the monotonic
// clock), for measuring the drawing and acquisition rates from outside.
void WatchLoopEvents();
quint64 ScreensDrawn();
// One tick of the main-loop timer (1 ms): the acquisition loop's tick. While
// stopped with nothing to do the timer rests at 20 ms a tick (only idle
// ticks would come in between) until an event of the kind above arrives.
void RunMainLoopTick(QTimer* timer);

// The timers and the first-showing mark belong to the window: forgotten with it.
void MainWindowFreed();
