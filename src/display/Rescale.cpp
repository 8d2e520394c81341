/*
 * Turns mouse gestures on the screens into changes of scale, offset, position and timebase
 * settings. InstallScreenMouseHooks hands the functions to the screens; the distances and frame
 * corners they receive become divisions, percents and seconds, written mostly through edit
 * handlers found by path. The shift and rectangle functions open the undo step before their first
 * write, so that a gesture is undone as a whole. Changes to channels or the timebase end with a
 * single run when the run control is at 0.
 */
#include "display/Rescale.h"

#include <algorithm>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TimebaseCommands.h"
#include "display/DisplaySettings.h"
#include "display/SignalScreen.h"
#include "display/ZoomZones.h"
#include "framework/EditHandlers.h"
#include "framework/UndoBuffer.h"
#include "instrument/ModelCatalogue.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/SignalObj.h"
#include "framework/TreeLookup.h"

namespace {
TDoubleEditApplHandler* Edit(const QString& path) { return HandlerAt<TDoubleEditApplHandler>(path); }

void SingleWhenStopped()
{
    if (GetRunControl() == 0) RunControlSingle();
}

// Adds d to a setting; false when it does not exist.
bool AddTo(const QString& path, double d)
{
    TDoubleEditApplHandler* h = Edit(path);
    if (!h) return false;
    h->ChangeValueFromProgram(h->GetValueForProgram() + d);
    return true;
}

void TraceShift(int signal, int zone, double dy, double dx)
{
    // Mind the order: the zoom function takes dx first, the other one dy. A zone outside 1 to 4 is
    // taken as the main screen.
    if (zone >= 1 && zone <= 4) ShiftZoomPositionWithUndo(signal, zone, dx, dy);
    else ShiftSignalPositionWithUndo(signal, false, dy, dx);
}

void FrameAction(int zoomScreen, const QString& item, int x1, int x2, int yTop, int yBottom, uint32_t sources,
                 int histSource)
{
    // The corners come on a grid of 4000 by 1024 with y upwards: x1 = 1000 and x2 = 3000 give left
    // 0.25 and width 0.5.
    const double left = x1 / 4000.0, width = (x2 - x1) / 4000.0;
    const double bottom = yBottom / 1024.0, height = (yTop - yBottom) / 1024.0;
    int mode = -1;
    if (item == QLatin1String("zfiScaleXY")) mode = 2;
    else if (item == QLatin1String("zfiScaleX")) mode = 0;
    else if (item == QLatin1String("zfiScaleY")) mode = 1;
    if (mode >= 0) {
        if (zoomScreen != 0) return;
        ZoomToScreenRectWithUndo(sources, mode, left, width, bottom, height);
        FixAllTBParameters();
        return;
    }
    if (item == QLatin1String("zfiVertHist") || item == QLatin1String("zfiHorHist")) {
        const TDisplayQueryHooks& h = DisplayQueryHooks();
        if (histSource >= 0 && h.StartHistogramFromScreenWindow)
            h.StartHistogramFromScreenWindow(histSource, x1, yTop, x2, yBottom, item == QLatin1String("zfiVertHist"));
        return;
    }
    // Tested before the plain zfiZoom below, which this name begins with too. The last character
    // of either is the zone's digit.
    if (item.startsWith(QLatin1String("zfiZoomExtraZoom"))) {
        ZoomInsideZoneFromScreenRect(item.right(1).toInt(), height, bottom, width, left);
        return;
    }
    if (item.startsWith(QLatin1String("zfiZoom")))
        SetZoomZoneFromScreenRect(item.right(1).toInt(), sources, height, bottom, width, left);
}

// A press on a zone's trace or frame makes that zone the one the side menus show.
void MakeZoneCurrent(int zone)
{
    if (zone >= 1 && zone <= GetZoomZoneCount()) SelectZoomZoneSource(zone, GetZoomZoneSource(zone));
}

void SetZoneFactorAndPosition(int zone, double factor, double position)
{
    const QString z = QStringLiteral("Zoom%1:").arg(zone);
    if (auto* f = Edit(z + QStringLiteral("HorFactor"))) f->ChangeValueFromProgram(factor);
    if (auto* p = Edit(z + QStringLiteral("HorPosition"))) p->ChangeValueFromProgram(position);
}

void ShiftZonePosition(int zone, double delta) { AddTo(QStringLiteral("Zoom%1:HorPosition").arg(zone), delta); }
} // namespace

void ShiftSignalPositionWithUndo(int signal, bool useTdrScale, double dy, double dx)
{
    if (dx == 0 && dy == 0) return;
    if (signal < 0 || signal > 11) return;
    UndoStartPutting();
    if (signal >= 4) {
        // Functions and memories move vertically only, in their active scale.
        const double d = dy * 8;
        if (d == 0) return;
        TSignalObj& o = SignalObj(signal);
        const bool phase = o.Spectrum() && o.SpectrScale() == csPhase;
        const bool dB = o.Spectrum() && o.SpectrScale() == csMagnitude && o.VertScale_is_Logarithmic();
        // Signals 4 to 7 are F1 to F4, changed through their handlers; 8 to 11 have the position
        // set on the signal object itself.
        if (signal <= 7) {
            const QString f = QStringLiteral("F%1:").arg(signal - 3);
            AddTo(f + (phase ? QStringLiteral("PhasePosit") : dB ? QStringLiteral("DBPosit") : QStringLiteral("VoltPosit")),
                  d);
        } else if (phase) {
            o.SetPhasePosition(o.PhasePosition() + d);
        } else if (dB) {
            o.SetdB_Position(o.dB_Position() + d);
        } else {
            o.SetVerticalPosition(o.VerticalPosition() + d);
        }
        RefreshFunctionAfterChange(signal);
        return;
    }
    const QString ch = GetChannelMnemonic(signal);
    if (dy != 0) {
        const int unit = useTdrScale ? GetChannelTdrVerticalUnit(signal) : -1;
        // The offset runs against the trace and counts in the scale's unit: dy = 0.25 upwards at
        // 0.5 a division lowers it by 0.25 x 0.5 x 8 = 1.
        auto shiftOffset = [&](const char* offset, const char* scale) {
            TDoubleEditApplHandler* s = Edit(ch + QLatin1String(scale));
            if (s) AddTo(ch + QLatin1String(offset), -dy * s->GetValueForProgram() * 8);
        };
        switch (unit) {
        case 0: shiftOffset("Offset", "Scale"); break;
        case 1: shiftOffset("RhoOffset", "RhoScale"); break;
        case 2: shiftOffset("OhmOffset", "OhmScale"); break;
        case 3: shiftOffset("GainOffset", "GainScale"); break;
        default: AddTo(ch + QStringLiteral("Position"), dy * 8); break;
        }
    }
    if (dx != 0) {
        // The screen's width is 100 percent. From 50, a drag of dx = -0.6 gives -10: the trigger
        // leaves the screen on the left, so mode 1 is set before the value is written.
        const double p = dx * 100 + GetTrigPosPercent();
        if (p < 0) SetTrigPosOrDelayMode(1);
        if (auto* tp = Edit(QStringLiteral("TB:TrigPos"))) tp->ChangeValueFromProgram(p);
        SetDelayFromTrigPos();
    }
    SingleWhenStopped();
}

void ShiftZoomPositionWithUndo(int signal, int zoom, double dx, double dy)
{
    if (dx == 0 && dy == 0) return;
    if (zoom < 1 || zoom > 4 || signal < 0 || signal > 11) return;
    UndoStartPutting();
    const QString z = QStringLiteral("Zoom%1:").arg(zoom);
    // The zone's window moves against the drag, and by less the more it magnifies: dx = 0.1 at
    // factor 10 moves it by -1 percent.
    if (dx != 0) AddTo(z + QStringLiteral("HorPosition"), -dx / GetZoomHorFactor(zoom) * 100);
    if (dy != 0) AddTo(ZoomVertPositionPath(zoom, signal), dy / GetZoomVertFactor(zoom, signal) * 8);
}

void ZoomToScreenRectWithUndo(uint32_t set, int mode, double left, double width, double bottom, double height)
{
    if (set == 0) return;
    UndoStartPutting();
    bool changed = false;
    const uint32_t channels = set & 0x0Fu;
    if ((mode == 1 || mode == 2) && channels) {
        // m is the magnification, c the rectangle's centre in divisions from the middle of the
        // screen: bottom 0.5 and height 0.25 give m = 4 and c = 1. For flat rectangles m stops at
        // 50, which also avoids a division by a height of 0.
        const double m = height <= 0.02 ? 50.0 : 1.0 / height;
        const double c = (height / 2 + bottom - 0.5) * 8;
        for (int ch = 0; ch <= std::min(GetLastChannelIndex(), 3); ++ch) {
            if (!(channels & (1u << ch))) continue;
            const QString p = GetChannelMnemonic(ch);
            auto rescale = [&](const char* scaleName, const char* offsetName, double minimum, bool subtract) {
                auto* scale = Edit(p + QLatin1String(scaleName));
                auto* offset = Edit(p + QLatin1String(offsetName));
                if (!scale || !offset) return;
                // The old scale is read before either write, because c counts old divisions. The
                // offset brings the rectangle's centre to the middle, and the scale then shrinks
                // around it, but not below minimum.
                const double s = scale->GetValueForProgram();
                offset->ChangeValueFromProgram(subtract ? offset->GetValueForProgram() - s * c
                                                        : s * c + offset->GetValueForProgram());
                scale->ChangeValueFromProgram(std::max(s / m, minimum));
                changed = true;
            };
            switch (GetChannelTdrVerticalUnit(ch)) {
            case 1: rescale("RhoScale", "RhoOffset", 0.1, false); break;
            case 2: rescale("OhmScale", "OhmOffset", 5, false); break;
            case 3: rescale("GainScale", "GainOffset", 0, true); break;
            default: {
                auto* scale = Edit(p + QStringLiteral("Scale"));
                auto* offset = Edit(p + QStringLiteral("Offset"));
                auto* pos = Edit(p + QStringLiteral("Position"));
                if (!scale || !offset || !pos) break;
                const double s = scale->GetValueForProgram();
                // The position is folded into the offset and then zeroed: s = 0.5, c = 1 and a
                // position of -2 add 0.5 x 3 = 1.5 to the offset.
                offset->ChangeValueFromProgram(s * (c - pos->GetValueForProgram()) + offset->GetValueForProgram());
                pos->ChangeValueFromProgram(0);
                scale->ChangeValueFromProgram(std::max(s / m, 0.01));
                changed = true;
                break;
            }
            }
        }
    }
    if ((mode == 0 || mode == 2) && channels) {
        const double S = GetTBScale(), P = GetTrigPosPercent();
        // Times count from the trigger: S = 1 ms, P = 50, left 0.25 and width 0.5 give t1 = -2.5
        // ms and t2 = 2.5 ms, so the new scale is 0.5 ms and the delay, taken at the centre, is 0.
        const double t1 = 10 * left * S - P * S / 10;
        double t2 = t1 + 10 * width * S;
        // A rectangle wholly before the trigger is stretched to reach it: -5 ms to -3 ms becomes
        // -5 ms to 0.
        if (t2 < 0) t2 = 0;
        SetTBScaleFromMask((t2 - t1) / 10);
        SetTBDelayFromZoomRect((t1 + t2) / 2);
        SetTrigPosOrDelayMode(t1 > 0 ? 1 : 0);
        changed = true;
    }
    if (changed) SingleWhenStopped();
}

void InstallScreenMouseHooks()
{
    SetTraceShiftHook(&TraceShift);
    SetFrameActionHook(&FrameAction);
    TZoomFrameHooks& z = ZoomFrameHooks();
    z.MakeZoneCurrent = &MakeZoneCurrent;
    // The two zone setters below open no undo step of their own, so the means to open one is
    // handed over beside them.
    z.StartUndoStep = &UndoStartPutting;
    z.SetFactorAndPosition = &SetZoneFactorAndPosition;
    z.ShiftPosition = &ShiftZonePosition;
}
