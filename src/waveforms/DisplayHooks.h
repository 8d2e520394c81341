#pragma once
// What the waveform objects and the acquisition need of the display: the zoom
// zone count they read, kept here and set by the display, and hooks for the
// display functions of the same name without "Hook", which the display fills
// in its initialization. Until then the automatic screen format is assumed and
// a source change leaves the screens alone.
#include "framework/Hooks.h"

// Number of zoom zones in use, 0..4.
int GetNumberOfZoomZones();
void SetNumberOfZoomZones(int count);

// The screen format in effect; 0 is the automatic format.
extern THook<int()> GetDisplayFormatHook;
// Recounts the screens the shown signals need in the automatic format.
extern THook<void(bool rebuild, int signal)> UpdateAutoScreenFormatHook;
// Enables the per-source screen assignment handlers for enabled sources.
extern THook<void()> UpdateScreenAssignmentHandlersHook;
// Destroys every trace layer of a source.
extern THook<void(int signal)> DestroyAllLayersOfSignalHook;
// Destroys the trace layer of a source on its screen.
extern THook<void(int signal)> DestroySignalLayerHook;
// Asks for the waveform labels to be drawn again by the next refresh pass.
extern THook<void()> RequestSignalLabelsRedrawHook;
