#pragma once
// The vertical quanta of a waveform's zoom screen as amplitude histograms
// count them: quantum 0 is the bottom and 1024 the top of the eight
// divisions; low and high are the volts there. Rows 1..1023 hold values;
// a value at or beyond an edge is clipped or off the screen and is not
// counted, so that it cannot pile up in the edge rows.
#include <algorithm>
#include <cmath>

#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalObj.h"

inline constexpr int kVertScreenLowRow = 1, kVertScreenHighRow = 1023;

// Volts of quantum q, and the quantum of v volts (the middle of the two
// screen values when they are equal).
inline double VertScreenQuantToAbs(double low, double high, double q) { return low + (high - low) * q / kYQuantaPerScreen; }
inline double VertScreenAbsToQuant(double low, double high, double v)
{
    const double span = high - low;
    if (span == 0) return (high + low) / 2;
    return (v - low) / span * kYQuantaPerScreen;
}

// Calls take(row) once for every point of the waveform that lies on the
// screen, in point order: points left of the screen are passed over, the
// first point right of it ends the waveform, and absent values and values
// outside rows 1..1023 (relative tolerance 1e-12) are not taken.
template <class F>
void ForEachOnScreenVertRow(const TSignalObj& s, F&& take)
{
    const int n = std::min<int>(s.KolPointsAbs(), int(s.FReVAW.size()));
    for (int i = 0; i < n; ++i) {
        const double x = s.GetX_Quantum_for_PointOfSignal(i);
        if (x < 0) continue;
        if (x > kXQuantaPerScreen) break;
        const double v = s.GetReAbs(i);
        if (IsAbsentPoint(v)) continue;
        const double y = s.Get_Y_MarkerOfVoltZoom(v);
        if (IsAbsentPoint(y) || !IsWithinRangeTol(y, kVertScreenLowRow, kVertScreenHighRow)) continue;
        take(std::clamp(NearestInt(y), kVertScreenLowRow, kVertScreenHighRow));
    }
}
