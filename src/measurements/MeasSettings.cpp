/*
 * Keeps one process-wide settings record and four replaceable function pointers, and gives the
 * measurement code access to both. The settings are handed out by reference, so a write through
 * MeasSettings or MeasDefs is seen by the next reader at once. The hooks start as null, and their
 * getters then return null, which a caller has to test. PaintOnScreens is the painter that
 * InstallScreenDefinitionPainter puts in place.
 */
#include "measurements/MeasSettings.h"

#include "display/AnnotationLayer.h"
#include "display/ScreenContainer.h"
#include "framework/PageControl.h"
#include "platform/Errors.h"

namespace {
TMeasSettings gSettings;
TMeasCheckItemProc gCheckItemProc = nullptr;
TMeasLimitSlotProc gLimitSlotProc = nullptr;
TMeasDefinitionPainter gPainter = nullptr;
TMeasPageVisibleQuery gPageVisible = nullptr;

} // namespace

TMeasSettings& MeasSettings() { return gSettings; }
// Assigned in place, so references taken earlier from MeasSettings or MeasDefs stay valid and now
// read the defaults.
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

void SetMeasDefinitionPainter(TMeasDefinitionPainter painter, TMeasPageVisibleQuery pageVisible)
{
    gPainter = painter;
    gPageVisible = pageVisible;
}
TMeasDefinitionPainter MeasDefinitionPainter() { return gPainter; }
bool IsMeasPageVisible()
{
    if (gPageVisible) return gPageVisible();
    return IsMeasAreaPageMarkerVisible(mrtMeas);
}


namespace {
// Time-domain definitions on the source's measurement layer, spectrum ones on
// its FFT layer; both live in marker slot 1, which goes when nothing is drawn.
void PaintOnScreens(int Ch, const TMeasDefinitionLines* lines)
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    // Null lines take the layer away whatever source it was drawn for, since Ch plays no part
    // here.
    if (!lines) {
        crt->DestroyMarkerLayer(1);
        return;
    }
    if (lines->Spectrum) {
        // A spectrum uses Level, Left and Right only; a null layer is passed over without drawing.
        if (T_FFT_Meas_ParamLayer* l = crt->GetFFT_MeasParamsLayer(Ch)) l->PaintMeas_Params(lines->Level, lines->Left, lines->Right);
    } else if (T_Meas_ParamLayer* l = crt->GetMeasParamsLayer(Ch)) {
        l->PaintMeas_Params(lines->Left, lines->Top, lines->Right, lines->Bot, lines->Up, lines->Mid, lines->Low);
    }
}
} // namespace

void InstallScreenDefinitionPainter() { SetMeasDefinitionPainter(&PaintOnScreens, nullptr); }
