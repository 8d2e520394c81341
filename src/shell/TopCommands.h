#pragma once
// The commands at the top of the command tree: run control with the
// Run/Stop/Single buttons that mirror it, clear display, undo and redo,
// autoscale, the default-setup menu, copy, help and the toolbar of side-menu
// page buttons.
#include <QString>

class TRadioSwApplHandler;
class TCheckSwApplHandler;
class TMainCommandAppleHandler;

// Registers the top commands in their fixed order (a step of the command-tree build).
void RegisterTopCommands();

// "*RunControl": 0 Stop, 1 Single, 2 Run. The setters are program changes of
// the command, so its after-change steps run.
int GetTopRunControl();
void SetTopRunControl(int Value);
void RunControlRun();

// "SHADOW:RunStop" item values: the lit button (Run 1, Stop 2, Single 4).
enum : int { kRunStopNone = 0, kRunStopRun = 1, kRunStopStop = 2, kRunStopSingle = 4 };
// Lights the button of a new run-control value (Run, Single, none for Stop),
// whoever changed the value: it fills the value's change hook, so the
// buttons never show a state the acquisition has left.
void MirrorRunControlOnButtons(int Value);

void ClearDisplay();
// Replays the undo (or redo) step: handlers by ascending undo age, equal
// ages in recorded order. KillRedo empties the redo part afterwards.
void PerformUndoRedo(bool Redo, bool KillRedo);
bool UndoInProgress();

// Per-instrument initialization: the run control's after-change again.
void RefreshTopCommands();

// Set by the limit test when it is switched on.
void SetLimitTestWasOn(bool Value);

// Requests that the commands post (copy screenshot, help actions) go to
// these hooks; the main window installs them.
extern void (*OnCopyRequest)(int Item, int Menu);
extern void (*OnHelpRequest)(int MenuItem);
extern void (*OnAutoscaleRequest)(int Kind);

// Handlers (null before registration).
TRadioSwApplHandler* RunControlHandler();
TCheckSwApplHandler* RunStopHandler();
TCheckSwApplHandler* ToolbarHandler();
TMainCommandAppleHandler* CopyHandler();
