#include "display/DisplayRefresh.h"

#include "display/DisplayCommands.h"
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
    for (int s = 0; s <= 11; ++s)
        if (!IsSignalShownOnScreen(s)) crt->DestroyAllLayersOfSignal(s);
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
