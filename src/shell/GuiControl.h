#pragma once
// "Gui:Control": how a remote client wants the window — shown and usable
// (RemoteLocal), shown but disabled (RemoteOnly), or hidden (Invisible).
// IsRemoteControlled (framework/ProgramState.h) is true while it is not
// RemoteLocal.
#include "framework/ProgramState.h"

enum TGuiControlMode { gcmRemoteLocal = 0, gcmRemoteOnly = 1, gcmInvisible = 2 };

// Registers "Gui:Control" in the command tree.
void RegisterGuiControlHandler();
// Applies a mode to the main window (nothing without one).
void ApplyGuiControlMode(int mode);
// Applies the current value of "Gui:Control".
void ApplyGuiControl();
