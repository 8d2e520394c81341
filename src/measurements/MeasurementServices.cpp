#include "measurements/MeasurementServices.h"

#include "platform/Errors.h"

namespace {
TMeasSettings gSettings;
TMeasCheckItemProc gCheckItemProc = nullptr;
TMeasLimitSlotProc gLimitSlotProc = nullptr;
TMeasResultSink* gResultSink = nullptr;
TMeasDefinitionPainter gPainter = nullptr;
TMeasPageVisibleQuery gPageVisible = nullptr;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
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

void SetMeasBaseTopFromProgram(int Ch, int base, int top)
{
    TMeasSourceDefs& d = MeasDefs(Ch);
    d.Base = Clamp(base, 1, 1022);
    d.Top = Clamp(top, 2, 1023);
}

void SetMeasMarkersFromProgram(int Ch, int left, int right)
{
    TMeasSourceDefs& d = MeasDefs(Ch);
    d.LeftMarker = Clamp(left, 0, 3999);
    d.RightMarker = Clamp(right, 1, 4000);
}

void SetMeasSlopesFromProgram(int Ch, int left, int right)
{
    TMeasSourceDefs& d = MeasDefs(Ch);
    d.LeftSlope = Clamp(left, 0, 127);
    d.RightSlope = Clamp(right, 0, 127);
}

void SetMeasQuantThreshFromProgram(int Ch, TPorog index, int quantum)
{
    static const int lo[3] = {5, 4, 3}, hi[3] = {1022, 1021, 1020};
    MeasDefs(Ch).QuantThresh[index] = Clamp(quantum, lo[index], hi[index]);
}

void SetMeasPercThreshFromProgram(int Ch, TPorog index, double percent)
{
    if (percent < -100) percent = -100;
    if (percent > 200) percent = 200;
    MeasDefs(Ch).PercThresh[index] = percent;
}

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
bool IsMeasPageVisible() { return gPageVisible ? gPageVisible() : true; }
