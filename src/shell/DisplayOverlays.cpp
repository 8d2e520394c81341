/*
 * Turns drags of the measurement gate, level and FFT lines on the screen into changes of the
 * measurement settings. InstallDisplayOverlays hooks three functions into the marker dragging;
 * each takes the source now displayed, builds the setting's path with MeasPath and writes through
 * the handler found there. In the handlers q is the horizontal position and v the vertical one.
 */
#include "shell/DisplayOverlays.h"

#include <algorithm>
#include <cmath>

#include "common/NumericHelpers.h"
#include "display/MarkerLayers.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "measurements/MeasurementServices.h"
#include "waveforms/SignalObj.h"
#include "framework/TreeLookup.h"

namespace {

QString MeasPath(int source, const char* leaf)
{
    return QStringLiteral("Meas:") + MeasSourceName(source) + QLatin1Char(':') + QLatin1String(leaf);
}

// Like the other setters here, does nothing when no handler of this type is found at the path.
void SetRadio(const QString& path, int item)
{
    if (auto* h = HandlerAt<TRadioSwApplHandler>(path)) h->ChangeValueFromProgram(item);
}

void SetInt(const QString& path, int value)
{
    if (auto* h = HandlerAt<TIntEditApplHandler>(path)) h->ChangeValueFromProgram(value);
}

int IntValue(const QString& path, int fallback)
{
    auto* h = HandlerAt<TIntEditApplHandler>(path);
    return h ? h->GetValueForProgram() : fallback;
}

void SetDouble(const QString& path, double value)
{
    if (auto* h = HandlerAt<TDoubleEditApplHandler>(path)) h->ChangeValueFromProgram(value);
}

// ---- the measurement gate and levels on the screen ------------------------------------------

// A press near a gate side prepares the slopes the side may snap to.
void MeasLinePressed(int) { FindSlopesOfSignal(GetMeasDisplaySource()); }

void MeasLineMoved(int line, int q, int v)
{
    const int s = GetMeasDisplaySource();
    switch (line) {
    case nlTop:
    case nlBot:
        // The method is switched before the level is written, so the dragged position is held as a
        // marker level.
        SetRadio(MeasPath(s, "Method"), 2);  // Marker
        SetInt(MeasPath(s, line == nlTop ? "Top" : "Base"), v);
        break;
    case nlUp:
    case nlMid:
    case nlLow: {
        // This array hides the parameter q inside this case, where only the vertical position v is
        // needed.
        static const char* const q[3] = {"UpThresh", "MidThresh", "LowThresh"};
        static const char* const p[3] = {"UpThPerc", "MidThPerc", "LowThPerc"};
        // Indexes both name tables, so nlUp, nlMid and nlLow must stay consecutive and in the
        // tables' order.
        const int k = line - nlUp;
        SetRadio(MeasPath(s, "Thresh"), 2);  // Custom
        SetInt(MeasPath(s, q[k]), v);
        const int top = GetManualTopBaseLevel(s, true), base = GetManualTopBaseLevel(s, false);
        // Stores the same threshold as a percentage of the way from base to top: with base -200,
        // top 200 and v 0 it is 200 / 400, or 50. Equal levels would divide by zero, so the
        // percentage then stays as it was.
        if (top != base) SetDouble(MeasPath(s, p[k]), double(v - base) / double(top - base) * 100.0);
        break;
    }
    case nlLeft:
    case nlRight: {
        const double point = SignalObj(s).GetPointOfSignal_for_X_Quantum(q);
        if (!std::isfinite(point)) return;
        // The clamp keeps the rounded value within the range of int; values that are not finite
        // have already returned above.
        const int p = int(std::lround(std::clamp(point, -2e9, 2e9)));
        TDefineParams& d = DefineParams();
        d.SetMarginsChanged(s, true);
        const bool left = line == nlLeft;
        // A side may not reach or cross the opposite one; such a move leaves the stored position
        // alone.
        if (left ? p >= d.GetCountedMargins(s, mmlrRight) : p <= d.GetCountedMargins(s, mmlrLeft)) return;
        auto* mode = HandlerAt<TRadioSwApplHandler>(MeasPath(s, "MargMode"));
        // In marker mode the screen position itself is stored; otherwise the side snaps to the
        // slope nearest to the signal point p.
        if (mode && mode->GetValueForProgram() == mmmMarker) SetInt(MeasPath(s, left ? "LeftMarker" : "RightMarker"), q);
        else SetInt(MeasPath(s, left ? "LeftSlope" : "RightSlope"), FindNearestSlope(p, left));
        break;
    }
    default: break;
    }
}

// The FFT measurement's level or bounds.
void FftLineMoved(int line, int q, int v)
{
    const int s = GetMeasDisplaySource();
    if (line == 1) {
        // Keeps the bounds at least 4 apart: with the right one at 300, a drag to 298 stores 296.
        SetInt(MeasPath(s, "FFTLeft"), std::min(q, IntValue(MeasPath(s, "FFTRight"), 4000) - 4));
    } else if (line == 2) {
        // The mirror case: with the left bound at 100, a drag to 102 stores 104.
        SetInt(MeasPath(s, "FFTRight"), std::max(q, IntValue(MeasPath(s, "FFTLeft"), 0) + 4));
    } else {
        const TSignalObj& o = SignalObj(s);
        double level = o.GetVoltOf_Y_MarkerZoom(v);
        // The peak level is kept in decibels, so a reading from a linear scale is converted first,
        // while one from a logarithmic scale is used as it is.
        if (!o.VertScale_is_Logarithmic()) level = AmplitudeRatioToDB(level);
        if (std::isfinite(level)) SetDouble(MeasPath(s, "PeakLevel"), level);
    }
}

} // namespace

void InstallDisplayOverlays()
{
    TMarkerDragHooks& d = MarkerDragHooks();
    d.MeasLinePressed = &MeasLinePressed;
    d.MeasLineMoved = &MeasLineMoved;
    d.FftLineMoved = &FftLineMoved;
}
