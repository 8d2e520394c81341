#pragma once
// The mouse on the graticule screens (TSignalScreen's mouse handling, in
// SignalScreenMouse.cpp): hover, dragging a trace or its labels, dragging
// other layers, the frame and its pop-up. Above the screen container and the
// zoom zones, which it asks.

// After an acquisition: refreshes the hover state of every screen under a resting mouse.
void CheckMousedSignalOnAllScreens();
