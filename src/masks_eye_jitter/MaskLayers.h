#pragma once
// What the mask feature draws on the screen of the compared source: the mask
// layer (mask and margin areas with the polygon numbers), the error points of
// the mask test, and the editing layer of the mask editor.
#include "framework/Hooks.h"

// Shows the mask layer while "Mask:TestOn" is on; otherwise leaves the
// editor or removes the layer. Run after every mask build and at every
// refresh pass.
void UpdateMaskLayer();
// The mask layer (editing mode: the editing layer).
void ShowMaskLayer();
// Removes the mask layer and the error layer.
void DestroyMaskLayers();
// One error point of the test at screen quanta (x 0..4000, y 0..1023) of a source.
void PaintMaskErrorPoint(int Source, int X, int Y);
// Whether the mask layer is on the screen.
bool MaskLayerShown();
// When the compared source moves to another source (0..14), the hits painted
// on the source it leaves go; when the new one is on another screen, the
// mask layer and the editing layer go too, to be made anew there.
void DropMaskLayersOnSourceChange(int OldSource, int NewSource);

// ---- editing layer ----
// Whether the compared source can carry the editing layer (a signal 0..11 on a screen).
bool IsMaskEditSourceDrawable();
// Draws every polygon of the mask into the editing layer (created when needed).
void DisplayEditMask();
void RepaintSelectedPolygon();
void RepaintPolygon(int n);
void DestroyMaskEditLayer();

// Routes the screen's mouse to the editor while editing is on.
void InstallMaskEditMouse();

// The display zone of the top texts shows the mask's name (or "Automask",
// "User Mask") while the test is on and a mask is built, empty otherwise:
// called whenever one of those changes.
void UpdateMaskTopText();
