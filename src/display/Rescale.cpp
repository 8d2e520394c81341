#include "display/Rescale.h"

#include <algorithm>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/TimebaseCommands.h"
#include "display/SignalScreen.h"
#include "framework/EditHandlers.h"
#include "framework/UndoBuffer.h"
#include "instrument/ModelCatalogue.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/SignalObj.h"
#include "waveforms/TreeLookup.h"

namespace {
TDoubleEditApplHandler* Edit(const QString& path) { return FindTreeHandlerOf<TDoubleEditApplHandler>(path); }

void StartUndoStep()
{
    if (UndoBuffer) UndoBuffer->StartPutting();
}

void SingleWhenStopped()
{
    if (GetRunControl() == 0) RunControlSingle();
}

void TraceShift(int signal, int zone, double dy, double dx)
{
    // Zoom zones keep their own positions; a zone trace is not shifted here.
    if (zone == 0) ShiftSignalPositionWithUndo(signal, false, dy, dx);
}

void FrameAction(int zoomScreen, const QString& item, int x1, int x2, int yTop, int yBottom, uint32_t sources)
{
    const double left = x1 / 4000.0, width = (x2 - x1) / 4000.0;
    const double bottom = yBottom / 1024.0, height = (yTop - yBottom) / 1024.0;
    int mode = -1;
    if (item == QLatin1String("zfiScaleXY")) mode = 2;
    else if (item == QLatin1String("zfiScaleX")) mode = 0;
    else if (item == QLatin1String("zfiScaleY")) mode = 1;
    if (mode < 0 || zoomScreen != 0) return;
    ZoomToScreenRectWithUndo(sources, mode, left, width, bottom, height);
}
} // namespace

void ShiftSignalPositionWithUndo(int signal, bool, double dy, double dx)
{
    if (dx == 0 && dy == 0) return;
    if (signal < 0 || signal > 11) return;
    StartUndoStep();
    if (signal >= 4) {
        // Functions and memories move vertically only.
        const double d = dy * 8;
        if (d == 0) return;
        if (signal <= 7) {
            if (auto* p = Edit(QStringLiteral("F%1:VoltPosit").arg(signal - 3))) p->ChangeValueFromProgram(p->GetValueForProgram() + d);
        } else {
            TSignalObj& o = SignalObj(signal);
            o.SetVerticalPosition(o.VerticalPosition() + d);
        }
        RefreshFunctionAfterChange(signal);
        return;
    }
    const QString ch = GetChannelMnemonic(signal);
    if (dy != 0)
        if (auto* p = Edit(ch + QStringLiteral("Position"))) p->ChangeValueFromProgram(p->GetValueForProgram() + dy * 8);
    if (dx != 0) {
        const double p = dx * 100 + GetTrigPosPercent();
        if (p < 0) SetTrigPosOrDelayMode(1);
        if (auto* tp = Edit(QStringLiteral("TB:TrigPos"))) tp->ChangeValueFromProgram(p);
        SetDelayFromTrigPos();
    }
    SingleWhenStopped();
}

void ZoomToScreenRectWithUndo(uint32_t set, int mode, double left, double width, double bottom, double height)
{
    if (set == 0) return;
    StartUndoStep();
    bool changed = false;
    const uint32_t channels = set & 0x0Fu;
    if ((mode == 1 || mode == 2) && channels) {
        const double m = height <= 0.02 ? 50.0 : 1.0 / height;
        const double c = (height / 2 + bottom - 0.5) * 8;
        for (int ch = 0; ch <= std::min(GetLastChannelIndex(), 3); ++ch) {
            if (!(channels & (1u << ch))) continue;
            const QString p = GetChannelMnemonic(ch);
            auto* scale = Edit(p + QStringLiteral("Scale"));
            auto* offset = Edit(p + QStringLiteral("Offset"));
            auto* pos = Edit(p + QStringLiteral("Position"));
            if (!scale || !offset || !pos) continue;
            const double s = scale->GetValueForProgram();
            offset->ChangeValueFromProgram(s * (c - pos->GetValueForProgram()) + offset->GetValueForProgram());
            pos->ChangeValueFromProgram(0);
            scale->ChangeValueFromProgram(std::max(s / m, 0.01));
            changed = true;
        }
    }
    if ((mode == 0 || mode == 2) && channels) {
        auto* scale = Edit(QStringLiteral("INSTR:TimeBase:ScaleT"));
        if (scale) {
            const double S = scale->GetValueForProgram(), P = GetTrigPosPercent();
            const double t1 = 10 * left * S - P * S / 10;
            double t2 = t1 + 10 * width * S;
            if (t2 < 0) t2 = 0;
            SetTBScaleFromMask((t2 - t1) / 10);
            SetTrigPosOrDelayMode(t1 > 0 ? 1 : 0);
            SetTBDelayFromProgram((t1 + t2) / 2);
            changed = true;
        }
    }
    if (changed) SingleWhenStopped();
}

void InstallScreenMouseHooks()
{
    SetTraceShiftHook(&TraceShift);
    SetFrameActionHook(&FrameAction);
}
