#pragma once
// The display settings as commands ("Displ:..."): persistence and style of
// each trace, screen format and assignment of sources to screens, graticule,
// colours and opacities of the screen elements, colour-grade zone colours.
// What the display and other features read of them is in DisplaySettings.h.
#include "display/DisplaySettings.h"

void CreateDisplayHandlers();
void CreateTransparencyColorHandlers();
// Runs every action once so that screens and window reflect the stored settings.
void ApplyDisplaySettings();

// Enables the per-source screen assignment handlers for enabled sources.
void UpdateScreenAssignmentHandlersNow();
// Recounts the screens the shown signals need in the automatic format.
void UpdateAutoScreenFormatNow(bool rebuild, int signal);
// Sets "Displ:SideMenu" to the side menus shown.
void SyncSideMenuHandler();
