/*
 * Joins the math and save pages to the framework and hands the math functions callbacks into the
 * formula editor, the open pages and the zoom scales.
 */
#include "waveforms/WaveformPages.h"

#include "framework/Hooks.h"
#include "framework/SideMenuPage.h"
#include "waveforms/FormulaEditor.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/MathPage.h"
#include "waveforms/SavePage.h"
#include "waveforms/ScalesPage.h"

namespace {
bool EditorForFunction(int f, QString& text)
{
    // The editor runs before the formula is read, so text receives the formula as it stands
    // afterwards, also when the result is false.
    const bool ok = OpenFormulaEditor(f);
    text = GetFunctionFormula(f);
    return ok;
}
void ShowTdrPanel(bool) { RefreshMathPagesTdrPanel(); }
void UpdateScales() { ZoomDefinedScales().Update(false); }
} // namespace

TWaveformPageServices& WaveformPageServices()
{
    static TWaveformPageServices services;
    return services;
}

namespace {
// The services in the list of slots, so that the start-up check sees an empty one.
KESTRA_RECORD_FIELD_VIEW(WaveformPageServices, MeasureSignal);
KESTRA_RECORD_FIELD_VIEW(WaveformPageServices, ShowLabelsDialog);
} // namespace

void RegisterWaveformPages()
{
    RegisterSideMenuPageClass(SMMath, [](QWidget* owner) { return new TMath_SM_Apple(owner); });
    RegisterSideMenuPageClass(SMSaRe, [](QWidget* owner) { return new TSave_SM_Apple(owner); });
    // Starts from the services already installed, since SetMathServices takes the whole record: a
    // service not named here keeps its function.
    TMathServices services = MathServices();
    services.OpenFormulaEditor = &EditorForFunction;
    services.RefreshFormulaDisplay = &RefreshMathPagesFormula;
    services.ShowTdrProcessPanel = &ShowTdrPanel;
    services.UpdateZoomDefinedScales = &UpdateScales;
    SetMathServices(services);
}
