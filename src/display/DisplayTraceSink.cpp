// What the acquisition draws into: the display's trace layers, main and
// zoom, of every channel it acquires.
#include "display/DisplayTraceSink.h"

#include "acquisition/AcqTraceSink.h"
#include "acquisition/PointPlacement.h"
#include "display/DisplaySettings.h"
#include "display/ScreenContainer.h"
#include "display/SignalPainting.h"
#include "display/TraceLayer.h"
#include "display/ZoomSettings.h"
#include "waveforms/Recalculation.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/WaveformDatabase.h"

namespace {
// Passes the acquisition's drawing calls to the main layer of a channel and to its zoom layers. A
// trace runs from BeginSignalPainting through the added points to FinishOfSignal. The first asks
// the container for layers by plotter and ink kind; the later calls use just the layers already
// there and skip a missing one. Zone 0 stands for the main layer, and zoom zones count from 1.
class TDisplayTraceSink final : public TAcqTraceSink {
public:
    void BeginUpdate() override
    {
        // Must be paired with EndUpdate, which looks the container up again.
        if (TScopeCRT* c = ScopeCRT()) c->BeginUpdate();
    }
    void EndUpdate() override
    {
        if (TScopeCRT* c = ScopeCRT()) c->EndUpdate();
    }
    void BeginSignalPainting(int channel, int pointCount, bool random, bool trigLabel, double trigLabelVolts) override
    {
        // A channel acquired without being shown gets no layer: a stale one
        // would keep drawing the hidden trace.
        TScopeCRT* c = ScopeCRT();
        if (!c || channel < 0 || channel > 11 || !IsSignalShownOnScreen(channel)) return;
        const double perDiv = SignalObj(channel).TimeFreq_ToDiv();
        const TPlotterKind plotter = GetPlotterKindOfSignal(channel);
        const TInkKind ink = GetInkKindOfSignal(channel);
        if (TTotalSignalLayer* l = c->GetSignalLayer(channel, plotter, ink))
            BeginSignalPaintingOnLayer(l, channel, 0, pointCount, random, perDiv, trigLabel, trigLabelVolts);
        for (int z = 1; z <= GetZoomZoneCount(); ++z) {
            TTotalSignalLayer* l = c->GetZoomSignalLayer(channel, z, plotter, ink);
            if (!l) continue;
            // The zone's status table gets the fingerprint of the view being drawn now, and only
            // for zones that have a layer.
            ZoomStatusTable(z).SetIntegralArgumena(channel, CalcZoomFingerprint(channel, z));
            BeginSignalPaintingOnLayer(l, channel, z, pointCount, random, perDiv, trigLabel, trigLabelVolts);
        }
    }
    void MoveTriggerLabel(int channel, double volts) override
    {
        // Only the main layer's label moves; zoom layers keep theirs.
        if (TTotalSignalLayer* l = Layer(channel, false)) l->RepaintTriggerLabel(volts);
    }
    void NewAddPoint_Or_NaN_OfSignal(int channel, int index, double volts, double time) override
    {
        const TSignalObj& s = SignalObj(channel);
        // For a converted view the value is read back from the signal by index, so the point must
        // already be stored there. An absent point keeps its special value, which tells the layer
        // to leave a gap.
        if (!DrawnAsStored(s) && !IsAbsentPoint(volts)) volts = s.GetReAbs(index);
        if (TTotalSignalLayer* l = Layer(channel, false)) l->NewAddPoint_Or_NaN_OfSignal(time, index, volts);
        // Zone layers in zone order, up to the first zone without one.
        for (int z = 1; z <= GetZoomZoneCount(); ++z) {
            TTotalSignalLayer* l = ZoomLayer(channel, z);
            if (!l) break;
            l->NewAddPoint_Or_NaN_OfSignal(time, index, volts);
        }
    }
    void NewAddPoints(int channel, int first, int step, int count, const double* volts, double dt, double t0) override
    {
        // The stored volts as they stand, on the main layer alone: the layer
        // takes them all in one call.
        TTotalSignalLayer* l = Layer(channel, false);
        // Looking at zone 1 is enough: the point-by-point path stops at the first zone without a
        // layer, so if zone 1 has none, no zone would draw anything.
        if (DrawnAsStored(SignalObj(channel)) && (GetZoomZoneCount() < 1 || !ZoomLayer(channel, 1))) {
            if (l) l->NewAddPoints(first, step, count, volts, dt, t0);
            return;
        }
        // Converted views and zoom layers cannot use the single call, so the base class takes the
        // points.
        TAcqTraceSink::NewAddPoints(channel, first, step, count, volts, dt, t0);
    }
    void ContinueNewPartOfRandomSignal(int channel) override
    {
        if (TTotalSignalLayer* l = Layer(channel, false)) l->ContinueNewPartOfRandomSignal();
        // Unlike the point path, this loop goes on past a zone without a layer.
        for (int z = 1; z <= GetZoomZoneCount(); ++z)
            if (TTotalSignalLayer* l = ZoomLayer(channel, z)) l->ContinueNewPartOfRandomSignal();
    }
    void FinishOfSignal(int channel) override
    {
        if (TTotalSignalLayer* l = Layer(channel, false)) l->FinishOfSignal(false);
        for (int z = 1; z <= GetZoomZoneCount(); ++z)
            if (TTotalSignalLayer* l = ZoomLayer(channel, z)) l->FinishOfSignal(false);
    }
    void FinishAllSignalLayers() override
    {
        if (TScopeCRT* c = ScopeCRT()) c->FinishAllSignalLayers();
    }
    void ClearMe(int signal) override
    {
        if (TTotalSignalLayer* l = Layer(signal, false)) l->ClearMe();
        // Signals 12 and 13 have a main layer only, so the zone loop is left out for them.
        if (signal <= 11)
            for (int z = 1; z <= GetZoomZoneCount(); ++z)
                if (TTotalSignalLayer* l = ZoomLayer(signal, z)) l->ClearMe();
    }
    // The leading :: picks the free function; without it the method would call itself without end.
    void ClearLiveSignalEverywhere(int channel) override { ::ClearLiveSignalEverywhere(channel); }
    void ClearScreens() override
    {
        if (TScopeCRT* c = ScopeCRT()) c->ClearScreens();
    }
    void RepaintSignalEverywhere(int channel) override
    {
        TScopeCRT* c = ScopeCRT();
        if (!c) return;
        // The bracket joins the painting of the main and zoom traces into one update of the
        // container.
        c->BeginUpdate();
        PaintSignalEverywhere(channel);
        c->EndUpdate();
    }

    int YtScreenCount() override
    {
        TScopeCRT* c = ScopeCRT();
        return c ? c->GetNumberOf_YT_Screens() : 0;
    }
    int ScreenOfSignal(int signal) override
    {
        TScopeCRT* c = ScopeCRT();
        return c ? c->GetScreenDest(signal) : 0;
    }
    // Draws a hit array as points on the overlay layer of one screen. The gradient ink takes the
    // hit count of each cell, so the count decides the colour.
    void DrawSegmentOverlay(int screen, const TDB_CustomObj& hits) override
    {
        TScopeCRT* c = ScopeCRT();
        if (!c) return;
        TTotalSignalLayer* l = c->GetOverlayLayerOnScr(screen, tpkPoint, tikGradient);
        if (!l) return;
        c->BeginUpdate();
        l->SuppressZeroLabel();
        l->SetMouseSensitive(false);
        // The layer may still hold the hits of an earlier call, and new ones would add to them.
        l->ClearMe();
        // The hit array's own axes: 4,000 quanta across, 1,024 rows at 128 per division.
        const int columns = hits.ColumnCount();
        // Ten divisions across: 4,000 columns give 400 quanta per division. Vertically, 1,024 rows
        // at 128 make eight divisions.
        l->NewBeginSignalPainting(columns, 0, 0, 128, false, 0, columns / 10.0, 0, false, 1.0);
        for (int x = 0; x < columns; ++x) {
            const uint32_t* col = hits.Column(x);
            // Rows are shifted so that row 512 lies at the screen's middle: row 0 becomes -512 and
            // row 1023 becomes 511. Empty cells are skipped.
            for (int y = 0; y < kDatabaseCells; ++y)
                if (col[y]) l->Add_DB_Point(double(x), x, double(y - 512), int(col[y]));
        }
        l->FinishOfSignal(false);
        c->EndUpdate();
    }
    void DestroySegmentOverlays() override
    {
        // Goes through all four screens whatever the present format, so overlays from a format
        // with more screens go too.
        if (TScopeCRT* c = ScopeCRT())
            for (int scr = 1; scr <= 4; ++scr) c->DestroyOverlayLayerOnScr(scr);
    }

private:
    static TTotalSignalLayer* Layer(int signal, bool create)
    {
        TScopeCRT* c = ScopeCRT();
        // Accepts 0..13, which includes XY and the database. The result can be null, so callers
        // test it.
        if (!c || signal < 0 || signal > 13) return nullptr;
        if (!create) return c->GetLayerOfSignal(signal);
        return c->GetSignalLayer(signal, GetPlotterKindOfSignal(signal), GetInkKindOfSignal(signal));
    }
    // A channel shown as reflection, impedance or gain draws each stored
    // point as it is shown, on the scale prepared for that view; others draw
    // the stored volts.
    static bool DrawnAsStored(const TSignalObj& s)
    {
        return s.TDRTDT_Vert_Scale() == tvsVAW || s.TDRTDT_SuppressionVerticalScale();
    }
    static TTotalSignalLayer* ZoomLayer(int signal, int zone)
    {
        TScopeCRT* c = ScopeCRT();
        // Only channels, functions and memories have zoom layers.
        if (!c || signal < 0 || signal > 11) return nullptr;
        return c->GetZoomLayerOfSignal(signal, zone);
    }
};

TDisplayTraceSink& DisplaySink()
{
    // A single object for the whole run; its address tells RemoveDisplayTraceSink whether the
    // display is the one installed.
    static TDisplayTraceSink sink;
    return sink;
}
} // namespace

void InstallDisplayTraceSink() { SetAcqTraceSink(&DisplaySink()); }

void RemoveDisplayTraceSink()
{
    // A different sink that has been installed in the meantime stays in place.
    if (AcqTraceSink() == &DisplaySink()) SetAcqTraceSink(nullptr);
}
