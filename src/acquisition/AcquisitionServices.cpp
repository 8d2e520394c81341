#include "acquisition/AcquisitionServices.h"

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/LowJitter.h"
#include "acquisition/LowJitterMath.h"
#include "acquisition/PatternLength.h"
#include "acquisition/RunPreparation.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TriggerCommands.h"
#include "framework/AutomationObject.h"
#include "waveforms/MathFunctions.h"

THook<void(int)> ChangeRunControlHook{"ChangeRunControl", &SetRunControl};
THook<void(bool, bool)> PerformUndoRedoHook{"PerformUndoRedo"};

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
void InitializeAcquisition()
{
    InstallAcquisitionHooks();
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
