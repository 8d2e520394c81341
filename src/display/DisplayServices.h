#pragma once
// What the waveform objects and the acquisition need of the display: the
// display's face for the other layers. No file of display/ includes it; each
// includes the header of the unit it uses. The zoom zone count they read
// lives in waveforms/DisplayHooks.h, the hint stack the display shows in
// framework/Hints.h, the settings in DisplaySettings.h.
#include "display/DisplaySettings.h"
#include "framework/Hints.h"
#include "waveforms/DisplayHooks.h"

// Fills the hooks of waveforms/DisplayHooks.h with the functions below, and the
// display's slot of the acquisition's refresh pass.
void InstallDisplayHooks();

// Recounts the screens the shown signals need in the automatic format.
void UpdateAutoScreenFormat(bool rebuild, int signal);
// Enables the per-source screen assignment handlers for enabled sources.
void UpdateScreenAssignmentHandlers();
// Destroys every trace layer of a source (its source-disabled callback).
void DestroyAllLayersOfSignal(int signal);
