#pragma once
// The process-wide program flags every layer reads, and the lifecycle services
// that lower layers call but the application shell provides. The shell sets the
// flags and fills the hooks in its initialization; until then a hook does
// nothing (the state of a program whose shell has not started).
#include "framework/Hooks.h"

class QString;
class QWidget;

// ---- flags ---------------------------------------------------------------------------------
// Set once the main window exists ("All done."); colours come from their handlers afterwards.
bool ProgramReady();
void SetProgramReady(bool value);
// The main window, set by the shell when it creates and destroys it; null without one.
QWidget* MainWindowWidget();
void SetMainWindowWidget(QWidget* window);
bool MainWindowExists();
// The unit start phase (every after-change action runs even for unchanged values).
bool ForceChangeActionsFlag();
void SetForceChangeActionsFlag(bool value);
// The start phase, but not while the per-instrument initialization runs its steps.
bool IsUnitStartPhase();
void SetUnitInitRunning(bool value);
// From the end of an instrument start to the next stop.
bool UnitRunning();
void SetUnitRunning(bool value);
// While the stop of the current instrument switches the run control to Stop.
bool StoppingUnit();
void SetStoppingUnit(bool value);
// True while "Gui:Control" is not RemoteLocal.
bool IsRemoteControlled();
void SetRemoteControlled(bool value);

// ---- lifecycle services of the shell ---------------------------------------------------------
// Each hook stands for the shell function of the same name without "Hook".
// Every feature's per-instrument initialization, in its fixed order.
extern THook<void()> InitAllUnitsForInstrumentHook;
// The instrument start sequence (identity, initialization, run).
extern THook<void()> StartWorkWithCurrentUnitHook;
// The run control of the command tree (0 Stop, 1 Single, 2 Run), set by the
// stop of the current instrument.
extern THook<void(int value)> SetTopRunControlHook;
// Re-reads the instrument identity (model, firmware versions, definition).
extern THook<void()> ReadInstrumentIdentityHook;
// Writes the demo instrument's model flash code into its identity file.
extern THook<void(int modelFlashCode)> WriteDemoUnitIdentityHook;
// Recalls the factory setup (the snapshot taken at the first showing).
extern THook<void()> RecallFactorySetupHook;
// Asks the main window to close (as its close button would).
extern THook<void()> RequestMainWindowCloseHook;
// Refreshes the instrument information window when it is open.
extern THook<void()> UpdateSysInfoHook;
// Shows a text on the splash window's status line while the splash exists.
extern THook<void(const QString& text)> SetSplashStatusHook;
// The busy (hour-glass) cursor over the whole program, and back.
extern THook<void()> SetHourGlassCursorHook;
extern THook<void()> SetDefaultCursorHook;
// Enables or disables a source's item in the main window's source menus.
extern THook<void(int index, bool value)> SetMenuSourcesItemsEnablityHook;
// Lays out the main window (screens, side menus, measurement area) again.
extern THook<void()> MainWindowFormResizeHook;
