#pragma once
// Zoom zones: up to four windows of the main screen shown magnified on one or
// two zoom screens. A zone has a horizontal factor and centre position
// (percent of the main screen's width), a source (the colour of its frame and
// the vertical controls the side menus show) and, for each of Ch1..M4, its own
// vertical factor and position (divisions). Zones are numbered 1..n without
// gaps; every zone setting is a command ("Zooms:", "Zoom<n>:"), so controls,
// remote clients, setups and undo reach them alike.
//
// Screen rectangles are fractions 0..1 of the screen: X from the left edge,
// Y upwards from the bottom edge; (X0, Y0) is the lower left corner.
#include <cstdint>

#include "display/ZoomSettings.h"

// Registers the zoom commands (command tree construction) and the zone counter.
void CreateZoomHandlers();
// Per-instrument initialization.
void InitZoomZones();
// The command tree goes away: the handler references are forgotten.
void FinalizeZoomZones();

// Zoom layouts: the number of zoom screens and the share of the main screen.
void SetZoomDisplayFormat(int zoomScreens, double mainShare);

// ---- what the screens ask ------------------------------------------------------------------------
// Shows a rectangle of the main screen in a zone (1..count + 1) for the
// signals of the set (bit per Ch1..M4), as one undo step.
void SetZoomZoneFromScreenRect(int zone, uint32_t signals, double H, double Y0, double W, double X0);
// Zooms further into a rectangle drawn on the zone's zoom screen, as one undo step.
void ZoomInsideZoneFromScreenRect(int zone, double H, double Y0, double W, double X0);
// Selects the zone on both side menus and makes the signal its source.
void SelectZoomZoneSource(int zone, int signal);
void SelectZoomZoneSourceOfSet(int zone, uint32_t signals);

// ---- per acquisition --------------------------------------------------------------------------------
// Draws the frame of every zone whose frame was asked to be redrawn.
void RepaintZoomFrames();
void RequestZoomFrameRepaint(int zone);
void RequestAllZoomFramesRepaint();
