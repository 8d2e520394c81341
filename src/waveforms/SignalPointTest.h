#pragma once
// The test that the painting of a whole signal runs for every point it
// paints: the mask test fills it at start-up, so that a signal that is drawn
// as a whole (a function, a repainted record) is classified like the points
// the acquisition stores one by one.
#include "framework/Hooks.h"

// Whether points of the source are tested now.
extern THook<bool(int Source)> WholeSignalTestActiveHook;
// Classifies point Index of Source, counting a hit with Weight.
extern THook<void(int Source, int Index, int Weight)> WholeSignalPointTestHook;

// Runs the test for every point of source 0..11 when it is active for it.
void TestWholeSignalPoints(int Source);
