#pragma once
// Whole records of Ch1..M4 painted into their trace layers: on the main
// screen and on the zoom screen of every zone in use. The record fills the ten
// divisions of the main screen; a zone shows the window its horizontal factor
// and position select, with the zone's own vertical factor and position.
// Acquisition paints live channels point by point through the same geometry.
// Also the crossing of a level between two shown values (fractional point
// index), which the display and the threshold-crossing searches share.
#include "waveforms/BaseTypes.h"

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

// The fractional point where the shown values v[k - 1] and v[k] of a signal
// cross level x: k - (v[k] - x) / (v[k] - v[k - 1]), or k - 0.5 when the two
// are equal. v[k] is present. Past an absent v[k - 1] the line runs from the
// nearest present value before k over the gap (the absent value would put the
// crossing anywhere); with none before k it is k - 0.5.
double GetZoomLevelCrossingX(int signal, int XZooms, double x);
// The same on shown values the caller holds in an array (the threshold-
// crossing searches): inline, since they call it once per edge found.
inline double GetZoomLevelCrossingX(const double* v, int XZooms, double x);

namespace LevelCrossing {
// The crossing over the gap before k, values read through valueAt(i).
template <class TValueAt>
double OverGap(const TValueAt& valueAt, int k, double x)
{
    int p = k - 1;
    while (p >= 0 && IsAbsentPoint(valueAt(p))) --p;
    if (p < 0) return k - 0.5;
    const double vk = valueAt(k), vp = valueAt(p);
    if (vk == vp) return k - 0.5;
    return k - (vk - x) / (vk - vp) * (k - p);
}
double OverGapInArray(const double* v, int k, double x);

// A present neighbour is the rule: the gap stays out of the way.
template <class TValueAt, class TGap>
[[gnu::always_inline]] inline double CrossingX(const TValueAt& valueAt, const TGap& overGap, int k, double x)
{
    if (k >= 1) {
        const double v1 = valueAt(k - 1);
        if (!IsAbsentPoint(v1)) [[likely]] {
            const double v2 = valueAt(k);
            if (v2 == v1) return k - 0.5;
            return k - (v2 - x) / (v2 - v1);
        }
    }
    return overGap();
}
} // namespace LevelCrossing

[[gnu::always_inline]] inline double GetZoomLevelCrossingX(const double* v, int XZooms, double x)
{
    return LevelCrossing::CrossingX([v](int i) { return v[i]; },
                                    [v, XZooms, x] { return LevelCrossing::OverGapInArray(v, XZooms, x); }, XZooms, x);
}
// Paints every present signal whose status asks for it, on the main screen and in every zone.
void UpdateSignalPaintStatuses();
// Makes the math functions paint through this module and gives the waveform
// database its trace layer (the display's initialization).
void InstallSignalPainting();
// The XY trace after an acquisition: X of "Displ:XAxis", Y of "Displ:YAxis".
void RedrawXYTrace();
