#include "acquisition/HandOver.h"

#include "acquisition/AcqSettings.h"
#include "acquisition/AcqTopTexts.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/RunPreparation.h"
#include "acquisition/TrigFreqMeasure.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/AutomaticSaves.h"
#include "waveforms/DisplayHooks.h"
#include "waveforms/Recalculation.h"
#include "waveforms/ScalesPage.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/WaveformDatabase.h"
#include "waveforms/WaveformSave.h"

#include <QFileInfo>

bool AcqCounterResetPending = false;

namespace {

constexpr int kLastStatSignal = 11;  // Ch1..M4
TAcqHandOverHook gHandOverHook = nullptr;
int64_t gHandOvers = 0;
int64_t gIdleRefreshes = 0;
// The refresh pass runs inside a hand-over.
bool gRefreshInside = false;
// The refresh pass now running also repaints what only a look at rest needs.
bool gRefreshFull = false;
// The main window's flag-register polling timer: it has no tick of its own;
// the acquisition switches it off while acquiring and on when stopped.
bool gFlagRegisterReading = false;

int RunUntilCount()
{
    if (auto* n = AcqHandlers().NAcq) return n->GetValueForProgram();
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

void AutosaveAcquiredChannels()
{
    QString base = GetAutosaveBaseName();
    if (base.isEmpty()) base = GetAutosaveFolder() + QStringLiteral("Noname");
    const QFileInfo fi(base);
    if (!fi.suffix().isEmpty()) base.chop(fi.suffix().size() + 1);
    for (int c = 0; c < 4; ++c) {
        if (!SignalSources().GetEnablity(c)) continue;
        const QString name = base + QString::asprintf("_%05d_Ch%d", int(AcquisitionCount()), c + 1);
        // A disk running short stops the saving before it fills the disk.
        if (!RoomForAutomaticSave(name)) {
            if (auto* action = AcqHandlers().Action)
                action->SetValueOfCheckBoxVarFromProgram(1, false);
            return;
        }
        SaveSignalToFileOfType(c, name, GetAcqFileFormat());
    }
}

void RemoveHiddenSignalLayers()
{
    const TSignalSources& src = SignalSources();
    for (int s = 0; s <= kLastStatSignal; ++s)
        if (!src.GetEnablity(s) || src.GetHidden(s)) DestroyAllLayersOfSignalHook(s);
}

void AfterAcquisitionProcessing(bool roll)
{
    ++gHandOvers;
    if (IsRunUntilNAcq() && IsRunUntilSave()) AutosaveAcquiredChannels();
    // A running autoscale takes the hand-over alone.
    if (AutoscaleRunning()) {
        AutoscaleHandOverHook();
        return;
    }
    for (int i = 0; i < AcqHandOverSteps.Count(); ++i) {
        const std::string& step = AcqHandOverSteps.SlotName(i);
        AcqHandOverSteps.Run(step.c_str(), roll);
        if (step == "PatternSearch" && JitterAnalysisHandOverHook()) {
            // The jitter analysis keeps the rest of the hand-over and the
            // refresh pass to itself, but a language the user chose
            // meanwhile is applied now, not when the analysis ends.
            AcqIdleRefreshSteps.Run("LanguageChange");
            return;
        }
    }
    // Every consumer saw this waveform; a hand-over cut short above leaves
    // the changes for the next one that reaches them.
    FlagOfScalesChange().ForgetChangesHandedOver();
}

void AcquisitionIdleRefresh(bool full, bool inside)
{
    ++gIdleRefreshes;
    const bool outerInside = gRefreshInside;
    const bool outerFull = gRefreshFull;
    gRefreshInside = inside;
    gRefreshFull = full;
    AcqIdleRefreshSteps.RunAll();
    gRefreshInside = outerInside;
    gRefreshFull = outerFull;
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

THook<bool()> IsMeasDisplayOnHook{"IsMeasDisplayOn"};
THook<bool()> JitterAnalysisHandOverHook{"JitterAnalysisHandOver"};
THook<void()> AutoscaleHandOverHook{"AutoscaleHandOver"};
THook<void(int)> ResetStatisticsOfSourceHook{"ResetStatisticsOfSource"};
THook<void(int)> EyeSourceScaleChangedHook{"EyeSourceScaleChanged"};

namespace {

void RunStateTextStep(bool) { ShowRunStateTopText(false); }

void TrigFreqMeasureStep()
{
    // A calibration procedure (the low-jitter characterisation among them)
    // measures the frequency itself.
    if (!gRefreshInside && !IsServiceTestActive() && !CalibrationProcedureRunning()) MeasureTrigFreqIfDue(false);
}

void ChannelStatusesStep(bool) { UpdateChannelStatusesAfterAcq(); }

void PaintedStatusesStep(bool)
{
    TStatusSignalov& st = MainStatusTable();
    for (int c = 0; c < 4; ++c)
        if (st.GetSigStatus(c) == ssCalculated) st.SetSigStatus(c, ssPainted);
}

void ConsumersStep(bool roll)
{
    if (gHandOverHook) gHandOverHook(roll);
}

void DatabaseStep(bool)
{
    TDataBaseObj& db = GetDataBaseObj();
    if (db.DB_Open()) db.AddSignalToDB();
}

void RunUntilStep(bool)
{
    if (IsRunUntilNAcq() && AcquisitionCount() >= RunUntilCount()) {
        if (IsRunUntilBeep()) DefaultBeep();
        // As the user's Stop would: the buttons follow.
        ChangeRunControlHook(0);
    }
}

void FinishOnStopStep(bool)
{
    if (GetRunControl() != 2) FinishAcquisitionOnStop();
}

void RefreshPassStep(bool roll) { AcquisitionIdleRefresh(false, roll); }

void ChannelPositionsStep(bool)
{
    if (ChannelPositionRefreshPending()) {
        RefreshPositionDependentControls();
        SetChannelPositionRefreshPending(false);
    }
}

void AcqCounterResetStep()
{
    if (AcqCounterResetPending) {
        SetAcquisitionCount(0);
        AcqCounterResetPending = false;
    }
}

void ZoomScalesStep() { ZoomDefinedScales().Update(false); }

// A run stopped while a record was coming in keeps the points taken since
// the last hand-over: the channels shown are then no longer the records the
// functions and the XY picture were made of. The first pass after the stop
// makes those anew from the records, of the channels not cleared since (a
// cleared display has no record to show). The channels stay calculated, not
// painted, so that the pass's display step paints each whole (a setting
// changed before this pass may have asked for that already).
void AdoptRecordsOfBrokenOffRun()
{
    if (GetRunControl() != 0 || AcquisitionRunning()) return;
    const TStatusSignalov& st = MainStatusTable();
    uint8_t taken = 0;
    for (int c = 0; c < 4; ++c)
        if (AcqAcquiredFlags[c] && st.GetSigStatus(c) != ssIsAbsent) taken |= uint8_t(1u << c);
    for (bool& f : AcqAcquiredFlags) f = false;
    if (taken == 0) return;
    RecalculateAfterAcquisition(taken);
    AcqHandOverSteps.Run("XYDisplay", false);
}

// A hand-over has recalculated the functions already; while stopped a changed
// definition is recalculated here, before it is painted and measured.
void FunctionRecalcStep()
{
    if (!gRefreshFull) return;
    AdoptRecordsOfBrokenOffRun();
    RecalculateChangedFunctions();
}

} // namespace

// The consumers of a finished acquisition, in the order they must see it.
TStepList<bool> AcqHandOverSteps{"AcqHandOver",
                                 {
                                     {"AdcBranchCalibration"},
                                     {"ChannelCalibration"},
                                     {"TimebaseCalibration"},
                                     {"LowJitterAdaptation"},
                                     {"OECalibration"},
                                     {"PatternSearch"},
                                     {"ChannelStatuses", &ChannelStatusesStep},
                                     {"TdrNormalization"},
                                     {"XYDisplay"},
                                     {"PaintedStatuses", &PaintedStatusesStep},
                                     {"Display"},
                                     {"Consumers", &ConsumersStep},
                                     {"TdrExcessReadout"},
                                     {"Histogram"},
                                     {"EyeMeasure"},
                                     {"Database", &DatabaseStep},
                                     {"MaskRunUntil"},
                                     {"RunStateText", &RunStateTextStep},
                                     {"RunUntil", &RunUntilStep},
                                     {"FinishOnStop", &FinishOnStopStep},
                                     {"RefreshPass", &RefreshPassStep},
                                     {"ChannelPositions", &ChannelPositionsStep},
                                     {"LowJitterRenewal"},
                                     {"LowJitterPhaseZero"},
                                 }};

TStepList<> AcqIdleRefreshSteps{"AcqIdleRefresh",
                                {
                                    {"AcqCounterReset", &AcqCounterResetStep},
                                    {"MousedSignal"},
                                    {"HiddenSignalLayers", &RemoveHiddenSignalLayers},
                                    {"FunctionRecalc", &FunctionRecalcStep},
                                    {"TrigFreqMeasure", &TrigFreqMeasureStep},
                                    {"LanguageChange"},
                                    {"MaskIdleRefresh"},
                                    {"Display"},
                                    {"SaveRequests", &ProcessSaveRequests},
                                    {"HistRefresh"},
                                    {"MaskDatabaseTest"},
                                    {"EyeDatabase"},
                                    {"MeasurementCycle"},
                                    {"TdrMeasurements"},
                                    {"MeasAnnotations"},
                                    {"ZoomScales", &ZoomScalesStep},
                                    {"Calibration"},
                                }};

void SetAcqHandOverHook(TAcqHandOverHook hook) { gHandOverHook = hook; }
int64_t AcqHandOverCount() { return gHandOvers; }
int64_t AcqIdleRefreshCount() { return gIdleRefreshes; }

bool RefreshPassInsideHandOver() { return gRefreshInside; }
bool RefreshPassIsFull() { return gRefreshFull; }

bool FlagRegisterReadingEnabled() { return gFlagRegisterReading; }
void SetFlagRegisterReadingEnabled(bool value) { gFlagRegisterReading = value; }
