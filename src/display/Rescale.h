#pragma once
// Gestures on the screens turned into new scale settings: a dragged trace
// shifts its position, a rectangle rescales the channels and the timebase.
// Distances are screen fractions: vertically 1 = the eight divisions, upwards;
// horizontally 1 = the ten divisions. Each gesture is one undo step.
#include <cstdint>

void ShiftSignalPositionWithUndo(int signal, bool useTdrScale, double dy, double dx);
// mode 0 horizontal only, 1 vertical only, 2 both; set: bit per signal shown.
void ZoomToScreenRectWithUndo(uint32_t set, int mode, double left, double width, double bottom, double height);
// Installs the screens' drag and frame actions (the display's initialization).
void InstallScreenMouseHooks();
