/*
 * Keeps a table of scales in the result area, with one line for each visible signal on the main
 * screen and again in each zoom zone. An update lists the wanted lines as numeric codes and
 * compares them with those of the last build. Only a difference, lost lines or a pending request
 * rebuilds the lines; otherwise just the values are rewritten, at a limited rate. The same codes
 * then tell the value loop which signal and zone a line stands for.
 */
#include "waveforms/ScalesPage.h"

#include <vector>

#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/PageControl.h"
#include "framework/SelectorHandlers.h"
#include "platform/Services.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"
#include "waveforms/WaveformDatabase.h"

namespace {

// Stays set until an update gets as far as comparing the lines; one that returns early for want of
// a page leaves the request pending.
bool gRebuildRequested = false;
// Indexed by source number 0..11 and used as the signal part of setting paths, as in
// "Zoom2:F1:VertFactor".
const char* const kSourceNames[12] = {"Ch1", "Ch2", "Ch3", "Ch4", "F1", "F2", "F3", "F4", "M1", "M2", "M3", "M4"};

// Callers pass a neutral fallback, such as factor 1 or position 50, so that a missing setting
// leaves the scale unchanged.
double DoubleSetting(const QString& path, double fallback)
{
    if (auto* h = HandlerAt<TDoubleEditApplHandler>(path)) return h->GetValueForProgram();
    return fallback;
}

// Without the setting there are no zones, and only the lines of the main screen are listed.
int ZoomZoneCount()
{
    // Read at every refresh pass.
    static TKeptHandlerOf<TIntEditApplHandler> kept;
    if (auto* h = kept.Get([] { return QStringLiteral("NOGPIB:Zooms:ZoomZoneCount"); }))
        return std::clamp(h->GetValueForProgram(), 0, 4);
    return 0;
}

// Zone 4, and zone 2 on a combined zoom screen, are drawn in the zoom colours.
bool IsSecondZoneOfZoomScreen(int zone, int count)
{
    if (zone == 4) return true;
    if (zone != 2) return false;
    auto* display = HandlerAt<TRadioSwApplHandler>(QStringLiteral("Zooms:Display"));
    const bool separate = display && display->GetValueForProgram() == 1;
    // Zone 2 keeps the normal colours only with at most two zones and a display value of 1. With
    // three or four zones, or no display setting, it gets the zoom colours.
    return !(count <= 2 && separate);
}

QString Eng(double v, int digits) { return FormatValueWithEngPrefix(ammBoth, digits, false, v); }

} // namespace

TZoomDefinedScales& ZoomDefinedScales()
{
    static TZoomDefinedScales scales;
    return scales;
}

void RequestScalesPageRebuild() { gRebuildRequested = true; }

void TZoomDefinedScales::Update(bool Unconditionally)
{
    if (!ResultAreaPageControl()) return;
    TBottomPage* page = GetMeasAreaPage(mrtScales);
    if (!page) {
        page = OpenMeasAreaPage(mrtScales);
        if (!page) return;
        // The text starts with the separator, so the first of the five columns, which holds the
        // signal names, has no heading.
        page->SetAllHots(QStringLiteral("¶Vertical Scale¶Offset + Position¶Horizontal Scale¶Delay + Position"));
        page->SetColumnWidths(QStringLiteral("155,150,150,150,150"));
        FDisplayedLines = 0;
    }
    // A count of zero differs from that of any non-empty list, which makes the comparison below
    // come out as changed.
    if (Unconditionally) FDisplayedLines = 0;

    // The lines: every shown signal on the main screen, then in each zoom zone.
    std::vector<int> codes;
    const int zones = ZoomZoneCount();
    // A code is the signal plus 100 times the zone, with zone 0 for the main screen: F1, source 4,
    // in zone 2 gives 204, taken apart again by % 100 and / 100. The limit of 60 is the size of
    // FlinesSignalsCode.
    for (int zoom = 0; zoom <= zones; ++zoom)
        for (int s = 0; s <= kLastSignalDB; ++s)
            if (s != snXY && SignalSources().SignalVisible(s) && codes.size() < 60) codes.push_back(s + 100 * zoom);
    bool changed = int(codes.size()) != FDisplayedLines || page->AllLinesWasDestroyed() || gRebuildRequested;
    // Runs only when the counts agree, so it compares just the entries that the last build filled.
    for (size_t i = 0; i < codes.size() && !changed; ++i) changed = codes[i] != FlinesSignalsCode[i];
    gRebuildRequested = false;
    if (changed) {
        page->BeginUpdate();
        page->ClearAllLines();
        for (size_t i = 0; i < codes.size(); ++i) {
            const int line = int(i) + 1;
            const int s = codes[i] % 100, zoom = codes[i] / 100;
            // With the flag true, bit 63 stays clear and the line takes its source's own colour:
            // Ch1 in zone 4 sets bit 32, the zoom copy of element 0.
            page->SetStringColorBit(line, GetSourceColorBits(s, true, zoom > 0 && IsSecondZoneOfZoomScreen(zoom, zones)));
            QString name = s == snDB ? QStringLiteral("DB (") + SignalObj(GetDataBaseObj().Source()).SignalFullName() + QLatin1Char(')')
                                     : SignalObj(s).SignalFullName();
            if (zoom > 0) name += QStringLiteral(" (Zoom %1)").arg(zoom);
            page->WriteCellValue(line, 0, false, name);
            FlinesSignalsCode[i] = codes[i];
        }
        FDisplayedLines = int(codes.size());
        page->ReBuildPage();
        page->AllLinesCreated();
        page->EndUpdate();
    } else {
        // The page shows its texts ten times a second; the refresh pass runs far
        // more often while stopped, so the values are written at most every 50 ms.
        const qint64 now = platform::Clock().MonotonicNs();
        // Only unchanged lines are held back; after a rebuild the new cells get their values at
        // once.
        if (now - FLastValuesNs < 50'000'000) return;
    }
    FLastValuesNs = platform::Clock().MonotonicNs();
    for (int i = 0; i < FDisplayedLines; ++i) {
        const int s = FlinesSignalsCode[size_t(i)] % 100, zoom = FlinesSignalsCode[size_t(i)] / 100;
        if (s > kLastYtSignal) continue;  // the database line carries no values
        const TSignalObj& obj = SignalObj(s);
        double V = obj.VoltByDivZoom();
        const double O = obj.SmartVertOffset();
        const double P = obj.SmartVertPosition();
        double H = obj.GetAuxSec_Div_Without_Zoom();
        double L = obj.Time_LeftScreen_Aux();
        double offset = O - P * V;
        if (zoom > 0) {
            const QString src = QStringLiteral("Zoom%1:").arg(zoom) + QString::fromLatin1(kSourceNames[s]);
            const double vf = DoubleSetting(src + QStringLiteral(":VertFactor"), 1);
            const double vp = DoubleSetting(src + QStringLiteral(":VertPosition"), 0);
            // The zone's position is applied to the undivided scale, so this must come before V is
            // divided by the factor. With O = 1, V = 0.5, position 2 and factor 2, the offset is 0
            // and the scale 0.25 per division.
            offset = O - V * vp;
            V = vf != 0 ? V / vf : V;
            const double hf = DoubleSetting(QStringLiteral("Zoom%1:HorFactor").arg(zoom), 1);
            const double hp = DoubleSetting(QStringLiteral("Zoom%1:HorPosition").arg(zoom), 50);
            // The position is a percentage of the ten-division width and marks the middle of the
            // zone, which spans 100 / hf percent. Factor 2 at position 50 starts at 25 percent, or
            // 2.5 divisions; factor 1 at 50 gives 0 and changes nothing.
            const double leftEdge = hf != 0 ? (hp - 50 / hf) / 10 : 0;
            // L needs the main screen's H, so it is moved before H is divided.
            L = leftEdge * H + L;
            H = hf != 0 ? H / hf : H;
        }
        const int line = i + 1;
        page->WriteCellValue(line, 1, false, Eng(V, 4) + obj.OsnEdinicaYZoom() + QStringLiteral("/div"));
        page->WriteCellValue(line, 2, false, Eng(offset, 4) + obj.OsnEdinicaYZoom());
        page->WriteCellValue(line, 3, false, Eng(H, 5) + obj.Dimens_X_Auxiliary() + QStringLiteral("/div"));
        page->WriteCellValue(line, 4, false, Eng(L, 5) + obj.Dimens_X_Auxiliary());
    }
}
