#include "acquisition/AcquisitionServices.h"

#include "acquisition/AcqSettings.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/Autoscale.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/HandOver.h"
#include "acquisition/Holdoff.h"
#include "acquisition/LowJitter.h"
#include "acquisition/LowJitterAdaptation.h"
#include "acquisition/LowJitterMath.h"
#include "acquisition/PatternLength.h"
#include "acquisition/RunPreparation.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TimebaseCommands.h"
#include "acquisition/TriggerCommands.h"
#include "framework/AutomationObject.h"
#include "waveforms/MathFunctions.h"

THook<void(int)> ChangeRunControlHook{"ChangeRunControl", &SetRunControl};

void InstallAcquisitionHooks()
{
    BreakAcquisitionHook.Set(&BreakAcquisition);
    SetChannelDisplayHook.Set(&SetChannelDisplay);
    GetChannelOffsetHook.Set(&GetChannelOffset);
    SetChannelOffsetHook.Set(&SetChannelOffset);
    SetTBNumberOfChannelsHook.Set(&SetTBNumberOfChannels);
    SetPeakDetectNChannelsHook.Set(&TPeakDetectParameters::SetNChannels);
    IsRealTimeSamplingHook.Set(&IsRealTimeSampling);
    FixAllTBParametersHook.Set(&FixAllTBParameters);

    IsRandomSamplingHook.Set(&IsRandomSampling);
    SetChannelOffsetLimitsHook.Set(&SetChannelOffsetLimits);
    ParseChannelAdcInfoHook.Set(&ParseChannelAdcInfo);
    CheckAdcInfoLimitsHook.Set(&CheckAdcInfoLimits);
    ResetStatsOfChangedSignalsHook.Set(&ResetStatsOfChangedSignals);
    SendRecLenAndTrigPosHook.Set(&SendRecLenAndTrigPos);
    SetTBScaleHook.Set(&SetTBScale);
    GetTBScaleHook.Set(&TTimeBaser::GetScale);
    GetAcqModeForCalcHook.Set(&GetAcqModeForCalc);
    RemoteCallGateHook.Set(&RemoteCallGateOfStep);
    TMathServices math = MathServices();
    math.AcqOnlyEnabled = &ChannelAcqOnlyEnabled;
    SetMathServices(math);

    InstallTriggerHooks();
    InstallLowJitterMath();
}
namespace {

// The procedures stand above the run: their steps in the loop and the
// hand-over are filled here, as other features fill theirs.
void InstallProcedureSteps()
{
    AutoscaleHandOverHook.Set(&AutoscaleStep);
    LowJitterBlockCheckHook.Set([] { CheckLowJitterRenewalFromAcquisition(false); });
    AcqHandOverSteps.Fill("LowJitterAdaptation", [](bool) { AdaptationAfterAcquisition(); });
    AcqHandOverSteps.Fill("PatternSearch", [](bool) {
        if (THoldoffModeObj::Instance().FFindPatternTrigger_Calibration_Process) ContinuePatternLengthSearch();
    });
    // A free-running low-jitter timebase whose references changed asks for a
    // new characterisation.
    AcqHandOverSteps.Fill("LowJitterRenewal", [](bool) { CheckLowJitterRenewalFromAcquisition(true); });
    AcqHandOverSteps.Fill("LowJitterPhaseZero", [](bool) {
        if (GetLowJitterFullMode() == ljmTrigMeasFi0) FinishPhaseZeroMeasurement();
    });
    AutoPatternModeEnteredHook.Set(&StartAutoPatternSearch);
    PatternSearchWindowOpenHook.Set(&PatternSearchWindowOpen);
}

} // namespace

void InitializeAcquisition()
{
    InstallAcquisitionHooks();
    InstallProcedureSteps();
    // The timebase acts on its changes before there is a command tree too.
    ConnectTimebaseChangeActions(TimeBaser());
    CreateLowJitterObjects();
    StartAcquisitionLoop();
}

void FinalizeAcquisition()
{
    EndAcquisitionLoop();
    FreeLowJitterObjects();
    ForgetAcquisitionSettings();
    ForgetPatternLengthList();
}
