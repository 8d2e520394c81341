#pragma once
// The two markers M1 and M2 ("Mark:" commands): vertical lines at a
// horizontal position (X markers), horizontal lines at a level (Y markers) or
// a vertical line with a cross where the signal passes it (XY markers), each
// on a source of its own. Positions are stored as fractions 0..1 of the main
// screen (Y upwards), so they stay in place when scales change; zoom screens
// and the XY screen show the same stored position. The readout of values,
// differences, reciprocal, slope and reference ratios goes to the "Marker"
// page of the result area.
#include <QString>

#include "framework/HandlerEnums.h"
#include "framework/Hooks.h"

void CreateMarkerHandlers();
// Per-instrument initialization: runs the type's change action once.
void ApplyMarkerType();
// "Mark:Type" Off as a program change.
void SetMarkerTypeOffFromProgram();

// Marker n (1, 2): its kind (an XY marker on the database acts as an X marker) and source.
TMarkerType GetMarkerKind(int n);
int GetMarkerSource(int n);
double GetMarkerXPos(int n);
double GetMarkerYPos(int n);

// Paints the marker's layers while the marker page is in view, else removes them.
void RefreshMarker(int n);
void PaintMarkerLayers(int n);
void DestroyMarkerLayers(int n);
// Writes the readout when markers are on.
void UpdateMarkerReadout();
void UpdateMarkerHandlersEnabled();
// The controls bound to the positions show new values after a scale change.
void UpdateMarkerEditorsOnScaleChange();
// Markers are on and their page is in view: the acquisition repaints them.
bool MarkersShown();

// The TDR excess inductance/capacitance readout between the markers (filled
// by the TDR feature): whether it applies after a type or source change, and
// its values again after a position change.
extern THook<void()> ConditionOfHeterogeneityChangedHook;
extern THook<void()> ReDrawHotAndDigitHook;
