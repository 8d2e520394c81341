#pragma once
// Gestures on the screens turned into new scale settings: a dragged trace
// shifts its position, a rectangle rescales the channels and the timebase.
// Distances are screen fractions: vertically 1 = the eight divisions, upwards;
// horizontally 1 = the ten divisions. Each gesture is one undo step.
#include <cstdint>

// With useTdrScale a channel's offset follows in its TDR/TDT unit, else its position moves.
void ShiftSignalPositionWithUndo(int signal, bool useTdrScale, double dy, double dx);
// A trace dragged on a zoom screen moves the zone window and the signal's position in the zone.
void ShiftZoomPositionWithUndo(int signal, int zoom, double dx, double dy);
// mode 0 horizontal only, 1 vertical only, 2 both; set: bit per signal shown.
void ZoomToScreenRectWithUndo(uint32_t set, int mode, double left, double width, double bottom, double height);
// Installs the screens' drag, frame and zoom-frame actions (the display's initialization).
void InstallScreenMouseHooks();
