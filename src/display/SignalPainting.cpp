/*
 * Paints the records of signals 0 to 11 into the layers of the main and zoom screens, draws the XY
 * trace and lends the waveform database a layer. UpdateSignalPaintStatuses picks the signals whose
 * status asks for painting; the two PaintSignalInto functions then check visibility, fetch a layer
 * and pass it to PaintRecord. PaintRecord sets the scale through BeginSignalPaintingOnLayer, adds
 * the points and finishes the signal. InstallSignalPainting has to run before the math services
 * and the database can reach this code.
 */
#include "display/SignalPainting.h"

#include <algorithm>
#include <exception>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/PointPlacement.h"
#include "acquisition/TriggerCommands.h"
#include "display/DisplaySettings.h"
#include "display/ScreenContainer.h"
#include "display/TraceLayer.h"
#include "display/ZoomSettings.h"
#include "framework/OtherHandlers.h"
#include "platform/Services.h"
#include "framework/ProgramState.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/Recalculation.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformDatabase.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/SignalSources.h"
#include "instrument/ModelCatalogue.h"

namespace {

// Last point index handed to the mask test; later points are painted but not tested.
constexpr int kLastMaskPoint = 65535;

bool Absent(int signal) { return MainStatusTable().GetSigStatus(signal) == ssIsAbsent; }

void ErrorBox(const QString& text)
{
    platform::Dialogs().MessageDlg(text, platform::TMsgDlgType::mtError, platform::mbOK);
}

// Zoom 0 stands for the main screen, 1 to 4 for a zoom screen. A null layer or an absent signal is
// passed over silently.
void PaintRecord(TTotalSignalLayer* layer, int signal, int zoom)
{
    if (!layer || Absent(signal)) return;
    const TSignalObj& o = SignalObj(signal);
    const bool complex = o.IsComplexSpectrum();
    // A count of zero still begins and finishes the signal, only without points. The count also
    // sets the time per division: 1000 points 1 us apart give 1000 * 1e-6 / 10 = 100 us.
    const int n = std::clamp(o.KolPointsZoom(), 0, kMaxSignalPoints);
    // Every channel carries the label of its own trigger level, in the trace's
    // (probe) volts.
    const bool label = signal <= 3 && !complex;
    // The record fills the ten divisions whatever the timebase's scale.
    BeginSignalPaintingOnLayer(layer, signal, zoom, n, false, n * o.ArgNaTchkMain() / 10.0, label,
                               label ? GetTrigLevelAtProbe(signal) : 0.0);
    layer->BeginUpdate();
    const bool mask = !complex && IsMaskTestActiveForSourceHook(signal);
    const double first = o.FactFirstPointTime(), dt = o.ArgNaTchkMain();
    // A chunk of values at a time, handed to the layer in one call.
    constexpr int kChunk = 512;
    double volts[kChunk];
    // A record of 1300 points goes out in chunks of 512, 512 and 276.
    for (int i0 = 0; i0 < n; i0 += kChunk) {
        const int count = std::min(kChunk, n - i0);
        // Uses the stored values directly where the signal can offer them; a null answer means
        // they have to be computed one by one into the local buffer.
        const double* values = o.ShownValuesInPlace(i0, count);
        if (!values) {
            for (int k = 0; k < count; ++k) volts[k] = o.GetZoomPointValue(i0 + k);
            values = volts;
        }
        layer->NewAddPoints(i0, 1, count, values, dt, first);
    }
    // Runs once the whole record has been added, for main and zoom painting alike.
    if (mask)
        for (int i = 0; i < n && i <= kLastMaskPoint; ++i) TestPointAgainstMaskHook(signal, i, 1);
    layer->FinishOfSignal(false);
    layer->EndUpdate();
}

} // namespace

// Translates the signal's main screen scale into that of the wanted view and opens the painting. A
// zoom outside 1 to 4, or a signal above 11, keeps the main scale; perDiv is expected in main
// screen time per division.
void BeginSignalPaintingOnLayer(TTotalSignalLayer* layer, int signal, int zoom, int n, bool random, double perDiv,
                                bool label, double labelVolts)
{
    const TSignalObj& o = SignalObj(signal);
    double left = o.Time_LeftScreen_Main();
    double units = o.VoltByDivZoom();
    double position = o.SmartVertPosition();
    double xFactor = 1;
    if (zoom >= 1 && zoom <= 4 && signal <= 11) {
        const double vf = GetZoomVertFactor(zoom, signal);
        xFactor = GetZoomHorFactor(zoom);
        units /= vf;
        // Only the zoom's own position is multiplied: factor 2, zoom position 0.5 and signal
        // position 1 give 2 * 0.5 + 1 = 2.
        position = vf * GetZoomVertPosition(zoom, signal) + position;
        // The left edge counts in main screen divisions, so it must be applied before perDiv is
        // divided. With 1 ms per division, edge 3 and factor 5, the view starts 3 ms later and
        // then has 0.2 ms per division.
        left += GetZoomLeftEdge(zoom) * perDiv;
        perDiv /= xFactor;
    }
    layer->NewBeginSignalPainting(n, o.SmartVertOffset(), position, units, label, labelVolts, perDiv, left, random,
                                  xFactor);
    layer->FillAbscissDensityArray(signal);
}

bool PaintSignalIntoMainLayer(int signal)
{
    // Nothing to paint while the signal is not shown (no segment on view, say).
    if (signal < 0 || signal > 11 || !IsSignalShownOnScreen(signal)) return false;
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return false;
    TTotalSignalLayer* l = crt->GetSignalLayer(signal, GetPlotterKindOfSignal(signal), GetInkKindOfSignal(signal));
    if (!l) return false;
    // PaintRecord draws nothing for an absent signal, yet the answer is still true;
    // UpdateSignalPaintStatuses therefore tests for ssIsAbsent itself.
    PaintRecord(l, signal, 0);
    return true;
}

bool PaintSignalIntoZoomLayer(int signal, int zoom)
{
    if (signal < 0 || signal > 11 || zoom < 1 || zoom > 4 || Absent(signal)) return false;
    // Stored before the visibility checks, so the fingerprint is current even when nothing gets
    // painted.
    ZoomStatusTable(zoom).SetIntegralArgumena(signal, CalcZoomFingerprint(signal, zoom));
    if (!IsSignalShownOnScreen(signal)) return false;
    TScopeCRT* crt = ScopeCRT();
    if (!crt || !crt->IsZoomScreensEnable()) return false;
    TTotalSignalLayer* l =
        crt->GetZoomSignalLayer(signal, zoom, GetPlotterKindOfSignal(signal), GetInkKindOfSignal(signal));
    if (!l) return false;
    PaintRecord(l, signal, zoom);
    return true;
}

void PaintSignalEverywhere(int signal)
{
    if (signal < 0 || signal > 11 || Absent(signal) || !IsSignalShownOnScreen(signal)) return;
    PaintSignalIntoMainLayer(signal);
    for (int k = 1; k <= GetZoomZoneCount(); ++k) PaintSignalIntoZoomLayer(signal, k);
}

void ClearLiveSignalEverywhere(int signal)
{
    if (signal < 0 || signal > 11 || Absent(signal) || !IsSignalShownOnScreen(signal)) return;
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    const bool complex = SignalObj(signal).IsComplexSpectrum();
    // A complex spectrum is left unchanged: it brings one message for the main screen and one more
    // for each zoom zone.
    if (complex) ErrorBox(QStringLiteral("ClearOnlyLiveSignal don't work with spectrum"));
    else if (TTotalSignalLayer* l = crt->GetLayerOfSignal(signal)) l->FadeLiveGraph();
    for (int k = 1; k <= GetZoomZoneCount(); ++k) {
        if (complex) {
            ErrorBox(QStringLiteral("ClearOnlyLiveZoomZoneOfSignal don't work with spectrum"));
            continue;
        }
        if (TTotalSignalLayer* l = crt->GetZoomLayerOfSignal(signal, k)) l->FadeLiveGraph();
    }
}

double GetZoomLevelCrossingX(int signal, int XZooms, double x)
{
    const TSignalObj& o = SignalObj(signal);
    const auto valueAt = [&o](int i) { return o.GetZoomPointValue(i); };
    // The gap search is passed as a callable, so it costs nothing unless CrossingX calls for it.
    return LevelCrossing::CrossingX(
        valueAt, [&] { return LevelCrossing::OverGap(valueAt, XZooms, x); }, XZooms, x);
}

// Works on a plain array without a length, so the caller must make sure that the points the search
// reads around k exist.
double LevelCrossing::OverGapInArray(const double* v, int k, double x)
{
    return OverGap([v](int i) { return v[i]; }, k, x);
}

// ---- the database picture and the XY trace -------------------------------------------------

namespace {
// Passes the database's drawing calls on to an ordinary signal layer. Layer must be set before any
// call, which DatabaseLayer does each time it hands out the adapter.
class TDisplayDatabaseLayer final : public TDatabaseLayer {
public:
    TTotalSignalLayer* Layer = nullptr;
    void PrepareAsDatabaseLayer() override
    {
        Layer->SetMouseSensitive(false);
        Layer->SetDBLayer(true);
        Layer->ClearMe();
    }
    void NewBeginSignalPainting(int Length, bool TriggerLabel, double XZoom, bool Random, double LeftScreenX,
                                double XPerDiv, double TriggerVolt, double UnitsPerDiv, double Position,
                                double ZeroValue) override
    {
        // The two interfaces order their arguments differently: the zero value moves up to second
        // place, and the time per division comes before the left edge.
        Layer->NewBeginSignalPainting(std::clamp(Length, 0, kMaxSignalPoints), ZeroValue, Position, UnitsPerDiv,
                                      TriggerLabel, TriggerVolt, XPerDiv, LeftScreenX, Random, XZoom);
    }
    void Add_DB_Point(int X, uint32_t Count, double Value, double Time) override
    {
        // The unsigned count is capped before the conversion to int, which could otherwise turn
        // negative: 3000000000 becomes 2147483647.
        Layer->Add_DB_Point(Time, X, Value, int(std::min<uint32_t>(Count, 0x7FFFFFFF)));
    }
    void FinishOfSignal() override { Layer->FinishOfSignal(false); }
};

// The database is drawn only once the program runs with its window.
TDatabaseLayer* DatabaseLayer()
{
    static TDisplayDatabaseLayer adapter;
    TScopeCRT* crt = ScopeCRT();
    if (!crt || !ProgramReady()) return nullptr;
    // Fetched anew on each request, so the one shared adapter works on the layer the screen has
    // now. Null tells the database that it cannot draw yet.
    adapter.Layer = crt->GetSignalLayer(snDB, tpkPoint, tikGradient);
    return adapter.Layer ? &adapter : nullptr;
}
} // namespace

void InstallSignalPainting()
{
    // Takes the present set, replaces two entries and puts it back, so services installed earlier
    // by others stay in force.
    TMathServices s = MathServices();
    s.PaintSignalEverywhere = &PaintSignalEverywhere;
    s.MarkLabelsForRedraw = &RequestSignalLabelsRedraw;
    SetMathServices(s);
    OnGetDatabaseLayer = &DatabaseLayer;
}

void RedrawXYTrace()
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt || crt->IndexOfXYScreen() == 0) return;
    auto* xh = HandlerAt<TSourceApplHandler>(QStringLiteral("Displ:XAxis"));
    auto* yh = HandlerAt<TSourceApplHandler>(QStringLiteral("Displ:YAxis"));
    // Without the axis commands, X falls back to signal 0 and Y to signal 1.
    const int xs = xh ? xh->GetValueForProgram() : 0, ys = yh ? yh->GetValueForProgram() : 1;
    if (xs < 0 || xs > 11 || ys < 0 || ys > 11) return;
    MainStatusTable().SetSigStatus(snXY, ssCalculated);
    // A failure leaves the trace as far as it was painted and never leaves
    // the redraw; a batch that was opened is closed either way.
    bool batchOpen = false;
    try {
        TTotalSignalLayer* l = crt->Get_XY_SignalLayer(GetInkKindOfSignal(snXY));
        if (!l) return;
        const TSignalObj& x = SignalObj(xs);
        const TSignalObj& y = SignalObj(ys);
        const int nx = std::clamp(x.KolPointsZoom(), 0, kMaxSignalPoints);
        const int ny = std::clamp(y.KolPointsZoom(), 0, kMaxSignalPoints);
        crt->BeginUpdate();
        batchOpen = true;
        l->BeginXY_SignalPainting(ny, y.SmartVertOffset(), y.SmartVertPosition(), y.VoltByDivZoom(), nx,
                                  x.SmartVertOffset(), x.SmartVertPosition(), x.VoltByDivZoom());
        l->FillOne_XY_AbscissDensityArray();
        // Points are paired by index, so the shorter record sets the length: 1000 against 500
        // points gives 500 pairs.
        const int n = std::min(nx, ny);
        for (int i = 0; i < n; ++i) {
            const double xv = x.GetZoomPointValue(i), yv = y.GetZoomPointValue(i);
            // A pair needs both coordinates; if one is absent, the pair is skipped and later
            // points keep their own index.
            if (IsAbsentPoint(xv) || IsAbsentPoint(yv) || xv < -1e37) continue;
            l->Add_XY_PointOfSignal(i, yv, i, xv);
        }
        l->FinishOfSignal(false);
    } catch (...) {
    }
    if (batchOpen) crt->EndUpdate();
}

void UpdateSignalPaintStatuses()
{
    TScopeCRT* crt = ScopeCRT();
    const int lastChannel = GetLastChannelIndex();
    // ssPainted is not in this list, so a signal that is already drawn is not painted again until
    // its status changes.
    auto wants = [](tSigStatus st) { return st == ssIsAbsent || st == ssCalculated || st == ssMustRepainting; };
    for (int s = 0; s < kZoomSignals; ++s) {
        // Signals 0 to 3 also need a real channel: with a last channel of 1, signals 2 and 3 lose
        // their layers, while signal 4 depends on its source alone.
        const bool present = SignalSources().GetEnablity(s) && !(s <= 3 && s > lastChannel);
        if (!present) {
            if (crt) crt->DestroyAllLayersOfSignal(s);
            continue;
        }
        const bool displayed = IsSignalDisplayed(s);
        TStatusSignalov& main = MainStatusTable();
        // Read before painting. The tests below stop at the first failure, so a signal that is not
        // displayed is neither painted nor marked, and its status still asks for painting when it
        // is shown later.
        const tSigStatus st = main.GetSigStatus(s);
        // An absent signal has nothing to show and stays absent: its operands'
        // users must not take it for a drawn waveform.
        if (displayed && wants(st) && PaintSignalIntoMainLayer(s) && st != ssIsAbsent) main.SetSigStatus(s, ssPainted);
        // Each zone has its own status table, so a zone can be repainted while the main trace
        // stays as it is, and the other way round.
        for (int k = 1; k <= GetZoomZoneCount(); ++k) {
            TStatusSignalov& zt = ZoomStatusTable(k);
            const tSigStatus zs = zt.GetSigStatus(s);
            if (displayed && wants(zs) && PaintSignalIntoZoomLayer(s, k) && main.GetSigStatus(s) != ssIsAbsent)
                zt.SetSigStatus(s, ssPainted);
        }
    }
}
