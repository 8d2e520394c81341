#include "measurements/MeasurementServices.h"

#include "platform/Errors.h"

namespace {
TMeasSettings gSettings;
TMeasCheckItemProc gCheckItemProc = nullptr;
TMeasLimitSlotProc gLimitSlotProc = nullptr;
TMeasResultSink* gResultSink = nullptr;
TMeasDefinitionPainter gPainter = nullptr;
TMeasPageVisibleQuery gPageVisible = nullptr;

TMeasAreaServices gAreaServices;
} // namespace

TMeasSettings& MeasSettings() { return gSettings; }
void ResetMeasSettings() { gSettings = TMeasSettings(); }

TMeasSourceDefs& MeasDefs(int Ch)
{
    if (Ch < 0 || Ch >= kMeasSourceCount) throw ERangeError(QStringLiteral("Measured source %1 out of range").arg(Ch));
    return gSettings.Src[Ch];
}

bool IsMeasOff() { return gSettings.Display == mdOff; }
bool IsMeasDisplayOn() { return gSettings.Display != mdOff; }
bool IsMeasStatisticDisplay() { return gSettings.Display == mdStatistic; }
int GetMeasDisplaySource() { return gSettings.DisplSrc; }

void SetMeasCheckItemProc(TMeasCheckItemProc proc) { gCheckItemProc = proc; }
TMeasCheckItemProc MeasCheckItemProc() { return gCheckItemProc; }
void SetMeasLimitSlotProc(TMeasLimitSlotProc proc) { gLimitSlotProc = proc; }
TMeasLimitSlotProc MeasLimitSlotProc() { return gLimitSlotProc; }
void SetMeasResultSink(TMeasResultSink* sink) { gResultSink = sink; }
TMeasResultSink* MeasResultSink() { return gResultSink; }

void SetMeasDefinitionPainter(TMeasDefinitionPainter painter, TMeasPageVisibleQuery pageVisible)
{
    gPainter = painter;
    gPageVisible = pageVisible;
}
TMeasDefinitionPainter MeasDefinitionPainter() { return gPainter; }
bool IsMeasPageVisible()
{
    if (gAreaServices.PageMarkerVisible) return gAreaServices.PageMarkerVisible(mapMeas);
    return gPageVisible ? gPageVisible() : true;
}

void SetMeasAreaServices(const TMeasAreaServices& services) { gAreaServices = services; }
const TMeasAreaServices& MeasAreaServices() { return gAreaServices; }
