#include "acquisition/HandOver.h"

#include "acquisition/AcquisitionCommands.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/RunPreparation.h"
#include "calibration/CalibrationServices.h"
#include "display/ScreenContainer.h"
#include "framework/EditHandlers.h"
#include "masks_eye_jitter/MaskTest.h"
#include "measurements/HistFunction.h"
#include "measurements/MeasAlgorithms.h"
#include "measurements/MeasAnnotations.h"
#include "measurements/MeasCycle.h"
#include "measurements/MeasurementServices.h"
#include "platform/Services.h"
#include "waveforms/Recalculation.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/TreeLookup.h"
#include "waveforms/WaveformDatabase.h"
#include "waveforms/WaveformSave.h"

bool AcqCounterResetPending = false;

namespace {

constexpr int kLastStatSignal = 11;  // Ch1..M4
TAcqHandOverHook gHandOverHook = nullptr;
int64_t gHandOvers = 0;
int64_t gIdleRefreshes = 0;
// The main window's flag-register polling timer: it has no tick of its own;
// the acquisition switches it off while acquiring and on when stopped.
bool gFlagRegisterReading = false;

int RunUntilCount()
{
    if (auto* n = FindTreeHandlerOf<TIntEditApplHandler>(QStringLiteral("Acq:NAcq"))) return n->GetValueForProgram();
    return 32;
}

} // namespace

void UpdateChannelStatusesAfterAcq()
{
    uint8_t acquired = 0;
    for (int c = 0; c < 4; ++c)
        if (AcqAcquiredFlags[c]) acquired |= uint8_t(1u << c);
    // Channels outdated, disabled ones absent, functions re-evaluated, the new
    // data adopted and the derived waveforms recalculated from F1 on.
    RecalculateAfterAcquisition(acquired);
    for (int c = 0; c < 4; ++c) AcqAcquiredFlags[c] = false;
}

void AfterAcquisitionProcessing(bool roll)
{
    ++gHandOvers;
    // A running autoscale or jitter analysis would take the hand-over alone
    // here; neither exists in this build.
    if (AutoscaleRunning()) return;
    CalibrationHandOverSteps();
    UpdateChannelStatusesAfterAcq();
    TStatusSignalov& st = MainStatusTable();
    for (int c = 0; c < 4; ++c)
        if (st.GetSigStatus(c) == ssCalculated) st.SetSigStatus(c, ssPainted);
    TFlagOfScalesChange& scales = FlagOfScalesChange();
    scales.Check_Scales_of_All_Signals_and_Detect_Modifications();
    UpdateHistWindowOnScaleChange(1);
    UpdateHistWindowOnScaleChange(2);
    if (scales.AnyChanged() && IsMeasDisplayOn())
        for (int s = 0; s <= kLastStatSignal; ++s)
            if (scales.GetSignalScaleChanged(s)) ResetStatisticsOfSource(s);
    if (gHandOverHook) gHandOverHook(roll);
    HistHandOverStep();
    TDataBaseObj& db = GetDataBaseObj();
    if (db.DB_Open()) db.AddSignalToDB();
    CheckMaskRunUntil();
    if (IsRunUntilNAcq() && AcquisitionCount() >= RunUntilCount()) {
        if (IsRunUntilBeep()) DefaultBeep();
        RunControlStop();
    }
    if (GetRunControl() != 2) FinishAcquisitionOnStop();
    AcquisitionIdleRefresh(false, roll);
    if (ChannelPositionRefreshPending()) {
        RefreshPositionDependentControls();
        SetChannelPositionRefreshPending(false);
    }
}

void AcquisitionIdleRefresh(bool, bool inside)
{
    ++gIdleRefreshes;
    if (AcqCounterResetPending) {
        SetAcquisitionCount(0);
        AcqCounterResetPending = false;
    }
    CheckMousedSignalOnAllScreens();
    MaskIdleRefresh();
    ProcessSaveRequests();
    HistRefreshStep();
    RunMeasurementCycle();
    UpdateAnnotationsOfActivePage();
    CalibrationRefreshPass(inside);
}

void FinishAcquisitionOnStop()
{
    gFlagRegisterReading = true;
    if (AcquisitionCount() != 0) AcqCounterResetPending = true;
    TDataBaseObj& db = GetDataBaseObj();
    if (db.DB_Open() && db.Collecting()) db.StopDatabaseAcq_WriteDB_and_DrawDB();
}

void ProcessRollModeSignals()
{
    for (int c = 0; c < 4; ++c)
        if (SignalSources().GetEnablity(c)) AcqAcquiredFlags[c] = true;
    AfterAcquisitionProcessing(true);
}

void SetAcqHandOverHook(TAcqHandOverHook hook) { gHandOverHook = hook; }
int64_t AcqHandOverCount() { return gHandOvers; }
int64_t AcqIdleRefreshCount() { return gIdleRefreshes; }

bool FlagRegisterReadingEnabled() { return gFlagRegisterReading; }
void SetFlagRegisterReadingEnabled(bool value) { gFlagRegisterReading = value; }
