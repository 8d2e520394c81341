#pragma once
// Whole records of Ch1..M4 painted into their trace layers: on the main
// screen and on the zoom screen of every zone in use. The record fills the ten
// divisions of the main screen; a zone shows the window its horizontal factor
// and position select, with the zone's own vertical factor and position.
// Acquisition paints live channels point by point through the same geometry.
class TTotalSignalLayer;

// Paints the signal into its main-screen layer (made on request); false when
// the signal is not displayed or has no layer.
bool PaintSignalIntoMainLayer(int signal);
// Zone 1..4: records the zone fingerprint, then paints when the signal is
// shown and the zone's layer exists; false when nothing was painted.
bool PaintSignalIntoZoomLayer(int signal, int zoom);
// Main screen and every zone in use.
void PaintSignalEverywhere(int signal);
// Fades the live trace on every screen (not for a complex spectrum).
void ClearLiveSignalEverywhere(int signal);

// Opens a painting pass of a layer for the signal with zone zoom (0: main
// screen) over n points at perDiv per division of the main screen, with the
// zone geometry above; label puts the trigger label at labelVolts.
void BeginSignalPaintingOnLayer(TTotalSignalLayer* layer, int signal, int zoom, int n, bool random, double perDiv,
                                bool label, double labelVolts);

// The fractional point where the shown values v[k - 1] and v[k] cross level x.
double GetZoomLevelCrossingX(int signal, int XZooms, double x);
// Left edge in divisions of a zoom window at a position (percent) and factor.
double CalcDisplayLevelOffset(double position, double factor);

// Makes the math functions paint through this module and gives the waveform
// database its trace layer (the display's initialization).
void InstallSignalPainting();
// The XY trace after an acquisition: X of "Displ:XAxis", Y of "Displ:YAxis".
void RedrawXYTrace();
