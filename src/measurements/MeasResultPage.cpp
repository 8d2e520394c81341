#include "measurements/MeasResultPage.h"

#include "measurements/LimitTest.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasurementServices.h"
#include "shell/ShellServices.h"
#include "waveforms/MathSettings.h"

namespace {
bool gHold = false;
bool gClosedByUser = false;
} // namespace

void SetMeasPageRebuildHold(bool hold) { gHold = hold; }
bool MeasPageRebuildHeld() { return gHold; }

void RebuildMeasResultPage(bool flag)
{
    if (IsUnitStartPhase() || gHold || IsMeasOff()) return;
    if (TMeasResultSink* sink = MeasResultSink()) sink->Rebuild();
    if (flag) {
        RefreshLimitSlots();
        RefreshTrendMeasLists();
    }
}

void ShowMeasPage(bool on, bool fromUser)
{
    const TMeasAreaServices& a = MeasAreaServices();
    if (on) {
        gClosedByUser = false;
        if (a.OpenPage) a.OpenPage(mapMeas);
        if (fromUser && a.SetActivePage) a.SetActivePage(mapMeas);
    } else if (!gClosedByUser) {
        if (a.DeletePage) a.DeletePage(mapMeas);
    }
}

void MeasPageClosedByUser() { gClosedByUser = true; }

bool IsMeasResultPageOpen()
{
    if (MeasResultSink()) return true;
    // Without a measurement area (no window installed it) the results are
    // still kept for remote queries.
    const TMeasAreaServices& a = MeasAreaServices();
    return !a.PageExists || a.PageExists(mapMeas);
}

bool MeasResultPageLinesDestroyed() { return false; }

void WriteMeasResultCell(int line, int column, const QString& text)
{
    if (TMeasResultSink* sink = MeasResultSink()) {
        if (column == 1) sink->WriteResultCell(line, text);
        else sink->WriteCell(line, column, text);
    }
}

void WriteMeasStatisticsCells(int index)
{
    if (TMeasResultSink* sink = MeasResultSink()) sink->WriteStatisticsCells(index + 1, index);
}
