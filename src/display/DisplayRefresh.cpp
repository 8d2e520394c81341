/*
 * Brings the display's overlays, texts and traces up to date at two moments: in the hand-over
 * after an acquisition, and on the recurring refresh pass. The hand-over functions handle the XY
 * trace, top texts, grade legend and markers, while the refresh pass also drops layers of hidden
 * signals and feeds both record bars. Settings are read afresh on each call, and the helpers that
 * need the screen container return at once while ScopeCRT() gives none.
 */
#include "display/DisplayRefresh.h"

#include "acquisition/AcquisitionServices.h"
#include "display/DisplayCommands.h"
#include "display/DisplaySettings.h"
#include "display/GradeLegend.h"
#include "display/Markers.h"
#include "display/RecordBar.h"
#include "display/ScreenContainer.h"
#include "display/SignalLabels.h"
#include "display/SignalPainting.h"
#include "display/TopTexts.h"
#include "display/ZoomZones.h"
#include "waveforms/Recalculation.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/WaveformDatabase.h"

namespace {
// Layers of signals no longer shown go.
void RemoveHiddenSignalLayers()
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    // Covers channels, functions and memories (0..11) only; layers of XY and the database are left
    // alone.
    for (int s = 0; s <= 11; ++s)
        if (!IsSignalShownOnScreen(s)) crt->DestroyAllLayersOfSignal(s);
}

// Brings both bars of the screen container up to date.
void UpdateRecordBars()
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    for (int n = 1; n <= 2; ++n) {
        TMyMemoBar* bar = crt->RecordBar(n);
        if (!bar) continue;
        bar->SetTimeByDiv(GetTBScale());
        bar->SetSeqDelayS(GetTBDelay());
        bar->SetTriggerPosPerc(GetSamplingMode() == 2 ? 0.0 : GetTrigPosPercent());
        bar->SetZoom2OnSeparatedScr(!AreZoomZonesCombined());
        for (int z = 1; z <= 4; ++z) {
            // An inactive zone passes on a default TZoomPos, which replaces the position of a zone
            // that has been switched off.
            TZoomPos pos;
            if (IsZoomZoneActive(z)) {
                // Edges are in divisions, ten to the screen, and the bar wants percent. A left
                // edge of 2 with factor 5 gives 20 to 40.
                pos.BeginPerc = GetZoomLeftEdge(z) * 10;
                pos.EndPerc = pos.BeginPerc + 100.0 / GetZoomHorFactor(z);
            }
            bar->SetZoomZones(z, pos);
        }
    }
}
} // namespace

void XYDisplayAfterAcquisition()
{
    TScopeCRT* crt = ScopeCRT();
    if (crt && crt->IndexOfXYScreen() != 0) {
        MainStatusTable().SetSigStatus(snXY, ssCalculated);
        CalcFunctionFingerprint(snNone);
        RedrawXYTrace();
        MainStatusTable().SetSigStatus(snXY, ssPainted);
    }
}

void DisplayAfterAcquisition()
{
    UpdateChannelTopTextPreviews();
    Check_GradientDisplay(false);
    if (MarkersShown()) {
        RefreshMarker(1);
        RefreshMarker(2);
    }
}

void DisplayIdleRefresh()
{
    RemoveHiddenSignalLayers();
    UpdateRecordBars();
    // Marker 1's kind decides for both markers, so both are refreshed or neither.
    if (GetMarkerKind(1) != mtOff) {
        RefreshMarker(1);
        RefreshMarker(2);
    }
    UpdateSignalPaintStatuses();
    RedrawDataBaseIfShown();
    UpdateMarkerReadout();
    RepaintZoomFrames();
    if (SignalLabelsRedrawRequested()) RedrawSignalLabels();
    RefreshTopTextZones();
    // "Displ:SideMenu" shows the side menus in view, however they were opened or closed.
    SyncSideMenuHandler();
}
