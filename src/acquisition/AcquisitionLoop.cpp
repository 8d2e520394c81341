#include "acquisition/AcquisitionLoop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcqTopTexts.h"
#include "acquisition/AcqTraceSink.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/HandOver.h"
#include "acquisition/Holdoff.h"
#include "acquisition/InputBuffers.h"
#include "acquisition/LowJitterFreeRun.h"
#include "acquisition/RunBreak.h"
#include "acquisition/RunPreparation.h"
#include "acquisition/RunState.h"
#include "acquisition/Segments.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TriggerCommands.h"
#include "acquisition/TriggerSettings.h"
#include "acquisition/WordDecoder.h"
#include "common/Rounding.h"
#include "framework/RemoteAdmission.h"
#include "framework/ProgramState.h"
#include "instrument/CalibrationState.h"
#include "instrument/CommandProtocol.h"
#include "instrument/demo/GssCommands.h"
#include "instrument/FrontPanel.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/ReceiveBuffer.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/MathSettings.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/WaveformDatabase.h"

bool AcqStepBusy = false;
bool AcqStepsSuspended = false;
int32_t AcqLostIdleSteps = 0;
uint32_t AcqSubAcqIndex = 0;
uint32_t AcqSubAcqPerWaveform = 1;
int32_t AcqPassesPerAcq = 1;

namespace {

constexpr int kStepsPerTick = 6;

int gRollTicks = 0;

bool InMask(uint8_t mask, int c) { return (mask & (1u << c)) != 0; }

// The free-running low-jitter settings are in force: samples are placed by
// their reference phase and each channel's record fills up over many blocks.
bool LowJitterFreeRunInForce() { return GetLowJitterFullMode() == ljmFreeRun; }

// The decoder's events as the run shows them above the screens: the trigger
// state (in automatic trigger mode each block tells whether data came) and
// the segment a segmented run has reached.
class TRunDecoderEvents final : public TDecoderEvents {
public:
    void SeriesTriggered(bool freeRun) override
    {
        if (GetEffectiveTrigMode() == 0) ShowTriggerStateTopText(freeRun ? 3 : 1);
    }
    void BlockDecoded(bool dataArrived) override
    {
        if (GetTrigModeSetting() == 1) UpdateTriggerStateText(dataArrived);
    }
    void SegmentReached(int segment) override { ShowSegmentTopText(segment); }
};
TRunDecoderEvents gDecoderEvents;

} // namespace

// ---- unit start-up --------------------------------------------------------------------

void StartAcquisitionLoop()
{
    AcqStepBusy = false;
    AcqCycleActive = false;
    AcqFirstPass = false;
    AcqStepsSuspended = false;
    AcqLoopEnded = false;
    AcqLostIdleSteps = 0;
    AcqChannelMask = 0;
    // A new start of the work: the first tick runs its refresh pass, whatever
    // the loop did with an earlier instrument.
    NoteIdleLoopActivity();
    SpecCodeObj() = TSpecCodeObj();
    ResetAcqCounters();
    RecreateInputBuffers();
    SetDecoderEvents(&gDecoderEvents);
    SetPreSendHook(&BreakAcquisition);
    // Nothing is running yet: this only clears the counter and makes the
    // first preparation start from cleared waveforms.
    BreakAcquisition(true);
}

void EndAcquisitionLoop()
{
    if (PreSendHook() == &BreakAcquisition) SetPreSendHook(nullptr);
    SetAcqTraceSink(nullptr);
    SetDecoderEvents(nullptr);
    FreeInputBuffers();
}

// ---- the step ------------------------------------------------------------------------------

bool AcquisitionStep()
{
    if (AcqStepBusy) return false;
    AcqStepBusy = true;
    struct TBusyGuard {
        ~TBusyGuard() { AcqStepBusy = false; }
    } guard;
    // Remote calls wait while the step works; they get their turn once it is over.
    const TAdmissionToken holdsLine(TLineHolder::Step);
    if (!NormalOperation()) return true;
    const bool lost = IsConnectionLost();
    if (lost) ShowCommunicationErrorHint(QString());
    if (lost && AcqLostIdleSteps < kLostLinkIdleSteps) {
        ++AcqLostIdleSteps;
        return true;
    }
    if (AcquisitionRunning()) {
        AcqStatusWord = 0;
        if (!ReadAndDecodeAcqBlock()) {
            SetAcquisitionRunning(false);
            SetConnectionLost();
            AcqLostIdleSteps = 0;
        } else {
            // The front-panel accessory raised its interrupt in the stream.
            if (AcqStatusWord & 1) HandleFrontPanelAlarmNow();
            LowJitterBlockCheckHook();
        }
    } else if (lost) {
        if (ReconnectInstrument()) {
            ReadInstrumentIdentityHook();
            RefreshStateAfterReconnect();
            ForceResendInstrumentSettings();
            ClearConnectionLost();
            ClearCommunicationErrorHint();
            if (HasTimebaseDefectCheck()) CheckTBCalibrationNeeded();
            RestartCalibrationScheduleTimer();
        }
    } else {
        const int rc = GetRunControl();
        if (rc == 1 || rc == 2) {
            SetFlagRegisterReadingEnabled(false);
            RunAcquisitionCycle();
        }
        else AcquisitionIdleRefresh(true, false);
    }
    return true;
}

namespace {

// While stopped, the steps of a tick only run the refresh pass, which finds
// new work only after the user or a remote client did something, or as time
// passes (the trigger frequency, the calibration schedule). An idle tick
// therefore runs its steps when such an event came since the last pass, or
// when kIdlePassMs went by; the other idle ticks cost nothing.
constexpr double kIdlePassMs = 20;
bool gIdleActivity = true;
double gLastIdlePassMs = -1e300;

bool StoppedLoop() { return GetRunControl() == 0 && !AcquisitionRunning() && !IsConnectionLost() && NormalOperation(); }

bool IdleTickWithNothingToDo()
{
    if (!StoppedLoop()) {
        gIdleActivity = true;
        return false;
    }
    const double now = MonotonicMs();
    if (!gIdleActivity && now - gLastIdlePassMs < kIdlePassMs) return true;
    gIdleActivity = false;
    gLastIdlePassMs = now;
    return false;
}

} // namespace

void NoteIdleLoopActivity() { gIdleActivity = true; }

bool MainLoopMayRest() { return !gIdleActivity && !IsRollSampling() && StoppedLoop(); }

void MainLoopTimerTick()
{
    if (IsAbortRequested()) {
        RequestMainWindowCloseHook();
        return;
    }
    const int n = IsConnectionLost() ? 1 : kStepsPerTick;
    if (!AcqStepsSuspended && !AcqStepBusy && !IdleTickWithNothingToDo())
        for (int i = 0; i < n; ++i) AcquisitionStep();
    if (IsRollSampling()) {
        if (++gRollTicks >= n) {
            gRollTicks = 0;
            ProcessRollModeSignals();
        }
    }
}

// ---- the cycle ------------------------------------------------------------------------------

void RunAcquisitionCycle()
{
    // A stop leaves the count for the next idle pass to clear; a run started
    // before one ran still counts its waveforms from zero.
    if (AcqCounterResetPending) {
        SetAcquisitionCount(0);
        AcqCounterResetPending = false;
    }
    if (!AcqCycleActive) {
        if (LowJitterFreeRunInForce()) LowJitterRestartRequest = true;
        else if (IsFastRandomModeActive()) EtWindowRequest = true;
        StartAcquisitionCycle();
        // Nothing to acquire: behave as stopped until a channel is switched on.
        if (!AcqCycleActive) {
            AcquisitionIdleRefresh(true, false);
            return;
        }
    }
    if (AcqFirstPass) AcqFirstPass = false;
    else AcqCycleBookkeeping();
    if (MoreSubAcquisitionsDue()) PrepareNextSubAcquisition();
    else EndAcquisitionCycle();
}

void StartAcquisitionCycle()
{
    RecreateInputBuffers();
    if (IsPatternEyeLineMode()) {
        AdvancePatternScanBit(PatternScanRestartRequested());
        ClearPatternScanRestart();
    }
    uint8_t mask = 0;
    if (CountEnabledChannelsIntoMask(mask) == 0) return;
    AcqSubAcqIndex = 0;
    AcqPassCount = 0;
    AcqSubAcqPerWaveform = GetSubAcqPerWaveform();
    AcqPassesPerAcq = GetRandomPassesPerAcq();
    if (IsRandomSampling()) SendRandomExpandFactor(GetRandomInterleaveFactor());
    AcqCycleActive = true;
    AcqFirstPass = true;
}

THook<void()> LowJitterBlockCheckHook{"LowJitterBlockCheck"};
THook<void()> UpdateAutoMaskOnScaleChangeHook{"UpdateAutoMaskHandlersOnScaleChange"};
TStepList<> AcqScaleChangeEditorSteps{"AcqScaleChangeEditors", {{"MarkerEditors"}, {"HistWindow"}}};

namespace {
int64_t gCompletedAcquisitions = 0;
} // namespace

int64_t CompletedAcquisitions() { return gCompletedAcquisitions; }

void AcqCycleBookkeeping()
{
    bool complete = true;
    if (IsRandomSampling()) {
        if (LowJitterFreeRunInForce()) {
            complete = AllLowJitterCheckersFull();
            if (complete) LowJitterRestartRequest = true;
        } else if (IsFastRandomModeActive()) {
            for (int c = 0; c < kChannelCount; ++c)
                if (InMask(AcqChannelMask, c) && !FastRandomChecker(c).AcqIsFull()) complete = false;
            if (complete) EtWindowRequest = true;
        } else {
            complete = AcqPassCount >= AcqPassesPerAcq;
        }
    }
    // The editors that show scales follow the last scale check (the one of
    // this sub-acquisition's preparation), complete or not.
    const TFlagOfScalesChange& scales = FlagOfScalesChange();
    if (scales.DispChanged()) RefreshScaleAndOffsetControls();
    if (scales.AnyChanged()) {
        AcqScaleChangeEditorSteps.RunAll();
        RefreshAllFunctionArgUnits();
        UpdateAutoMaskOnScaleChangeHook();
    }
    if (!complete) return;
    AcqPassCount = 0;
    ++AcqSubAcqIndex;
    if (AcqSubAcqIndex >= AcqSubAcqPerWaveform) {
        SetAcquisitionCount(AcquisitionCount() + 1);
        ++gCompletedAcquisitions;
    }
    if (GetAcqModeForCalc() == 1) {
        if (EyeLineBuffers().EyeLineMode()) {
            TSignal_Avg_Events& b = EyeLineBuffers();
            const int bit = std::clamp(GetPatternBitOffset(), 0, TSignal_Avg_Events::kMaxBits - 1);
            b.SetNSignalsForAvg(bit, uint16_t(std::min(int(b.GetNSignalsForAvg(bit)) + 1, GetAcqNAvg())));
        } else {
            AcqAverageCount = uint16_t(std::min(int(AcqAverageCount) + 1, GetAcqNAvg()));
        }
    }
}

bool MoreSubAcquisitionsDue() { return AcqSubAcqIndex < AcqSubAcqPerWaveform; }

void PrepareNextSubAcquisition()
{
    const int k = CountEnabledChannelsIntoMask(AcqChannelMask);
    AcqWordsPerRead = IsRandomSampling() ? 32000 : 20000;
    const double points = double(GetTBRecLen()) * k;
    if (points > 50000) AcqWordsPerRead = NearestInt(20000.0 / points * 50000.0);
    if (EtWindowRequest && IsFastRandomModeActive()) {
        ComputeEtWindow();
        EtWindowRequest = false;
    }
    TFlagOfScalesChange& scales = FlagOfScalesChange();
    scales.Check_Scales_of_All_Signals_and_Detect_Modifications();
    if (scales.AnyChanged() || AcqStatsResetPending) ResetStatsOfChangedSignals(AcqStatsResetPending);
    TAcqTraceSink* sink = AcqTraceSink();
    for (int c = 0; c < kChannelCount; ++c)
        if (AcqStatsResetPending || scales.GetSignalScaleChanged(c)) {
            if (sink) sink->ClearMe(c);
            SignalObj(c).ClearAllPoints();
        }
    if (sink)
        for (int f = snF1; f <= snF4; ++f)
            if (AcqStatsResetPending || scales.GetSignalScaleChanged(f)) sink->ClearMe(f);
    AcqStatsResetPending = false;
    StartNewAcqAllBuffers();
    PrepareSignalsForRun(AcqChannelMask);
    if (LowJitterRestartRequest && LowJitterFreeRunInForce()) RestartLowJitterAcquisition();
    LowJitterRestartRequest = false;
    if (EtWindowResendPending) ResendStoredEtWindow();
    LaunchSubAcquisition(AcqChannelMask);
}

void LaunchSubAcquisition(uint8_t channelMask)
{
    AcqCurrentChannel = FirstChannelOfMask();
    ResetSegmentCounters();
    if (IsSegmentedRun()) ClearSegmentShown();
    StartAcquisitionRun(channelMask);
}

void EndAcquisitionCycle()
{
    AcqCycleActive = false;
    // A Single run ends as Stop. The value is set before the hand-over, which
    // reads it; the change's own action (the buttons lit, the run's finish)
    // runs after it, so that the hand-over still gives the run's waveform to
    // an open waveform database before the stop writes and closes it.
    const bool singleEnds = GetRunControl() == 1;
    if (singleEnds) RunControlStop();
    AfterAcquisitionProcessing(false);
    if (singleEnds && GetRunControl() == 0) ChangeRunControlHook(0);
}

void SuspendAcquisitionSteps()
{
    BreakAcquisition(false);
    AcqStepsSuspended = true;
}

void ResumeAcquisitionSteps() { AcqStepsSuspended = false; }

bool PutOffWhileAcqStepBusy(std::function<void()> procedure)
{
    if (!AcqStepBusy) return false;
    // Asked again a little later, until no step is under way.
    QTimer::singleShot(10, QCoreApplication::instance(), [procedure = std::move(procedure)]() mutable {
        if (!PutOffWhileAcqStepBusy(procedure)) procedure();
    });
    return true;
}

