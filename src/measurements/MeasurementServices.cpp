/*
 * Connects the measurement functions to the hooks and step lists through which the acquisition and
 * the pages call them, then starts the measurement cycle. Ending runs through the parts one after
 * another and closes the cycle last.
 */
#include "measurements/MeasurementServices.h"

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/HandOver.h"
#include "measurements/MeasAlgorithms.h"
#include "measurements/MeasSideMenu.h"
#include "measurements/MeasTrend.h"
#include "waveforms/WaveformPages.h"
#include "waveforms/WaveformSave.h"

void InstallMeasurementHooks()
{
    // Assigns a single member; the other page services stay as they are.
    WaveformPageServices().MeasureSignal = &MeasureSignalParameters;
    // One scale change updates both histogram windows, 1 and 2.
    AcqScaleChangeEditorSteps.Fill("HistWindow", [] {
        UpdateHistWindowOnScaleChange(1);
        UpdateHistWindowOnScaleChange(2);
    });
    // The step list passes a bool that the histogram step has no use for, hence the lambda.
    AcqHandOverSteps.Fill("Histogram", [](bool) { HistHandOverStep(); });
    AcqIdleRefreshSteps.Fill("HistRefresh", &HistRefreshStep);
    AcqIdleRefreshSteps.Fill("MeasurementCycle", &RunMeasurementCycle);
    AcqIdleRefreshSteps.Fill("MeasAnnotations", &AnnotationsRefreshStep);
    IsMeasDisplayOnHook.Set(&IsMeasDisplayOn);
    ResetStatisticsOfSourceHook.Set(&ResetStatisticsOfSource);
    RequestFullMeasurementHook.Set(&SetForcedMeasurement);
    SetMeasLimitTest(&LimitPassWanted, &RunLimitTest);
    RebuildMeasResultPageHook.Set(&RebuildMeasResultPage);
    MeasResultPageOpenHook.Set(&IsMeasResultPageOpen);
    MeasResultPageLinesDestroyedHook.Set(&MeasResultPageLinesDestroyed);
    WriteMeasResultCellHook.Set(&WriteMeasResultCell);
    MarkMeasResultDueHook.Set(&MarkMeasResultDue);
    SetMeasHistoryHook.Set(&SetMeasHistory);
    UpdateMeasSpectrumEnablingHook.Set(&UpdateMeasSpectrumEnablingIfChanged);
    RefreshLevelEditorsOfSourceHook.Set(&RefreshLevelEditorsOfSource);
    ShowMeasPageHook.Set(&ShowMeasPage);
    RegisterMeasSideMenuPageHook.Set(&RegisterMeasSideMenuPage);
    RegisterHistSideMenuPageHook.Set(&RegisterHistSideMenuPage);
}

// The hooks are filled first, so that the cycle finds them in place when it starts.
void InitMeasurements()
{
    InstallMeasurementHooks();
    StartMeasurementCycle();
}

// The cycle is ended last, after the commands, limit test, histogram, annotations and trend have
// released what they hold.
void FinalizeMeasurements()
{
    FinalizeMeasCommands();
    FinalizeLimitTest();
    FinalizeHistFunction();
    FinalizeAnnotations();
    FinalizeTrend();
    EndMeasurementCycle();
}
