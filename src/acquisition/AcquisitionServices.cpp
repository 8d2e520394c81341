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
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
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

// ---- settings the procedures of the layers above change ------------------------------

namespace {

template <class T, class V>
bool ChangeFromProgram(T* h, V value)
{
    if (!h) return false;
    h->ChangeValueFromProgram(value);
    return true;
}

TRadioSwApplHandler* TrigStyleHandler() { return FindHandlerAt<TRadioSwApplHandler>("Trig:Analog:Style"); }

} // namespace

bool SetChannelBandSetting(int channel, int band)
{
    auto* h = FindHandlerAt<TRadioSwApplHandler>(GetChannelMnemonic(channel) + QStringLiteral("Band"));
    return ChangeFromProgram(h, band);
}

bool SetChannelAcqOnlySetting(int channel, bool on)
{
    auto* h = FindHandlerAt<TOnOffAppleHandler>(GetChannelMnemonic(channel) + QStringLiteral("AcqOnlyEn"));
    return ChangeFromProgram(h, on);
}

bool SetTrigStyleSetting(int style) { return ChangeFromProgram(TrigStyleHandler(), style); }

bool SetTrigIntClkPeriodSetting(double seconds)
{
    return ChangeFromProgram(FindHandlerAt<TDoubleEditApplHandler>("Trig:Analog:IntClkPeriod"), seconds);
}

bool SetTrigSourceSetting(int source)
{
    return ChangeFromProgram(FindHandlerAt<TRadioSwApplHandler>("Trig:Analog:Source"), source);
}

bool SetTrigLevelSetting(int source, double volts)
{
    return ChangeFromProgram(dynamic_cast<TDoubleEditApplHandler*>(TrigSourceHandler(source, "Level")), volts);
}

bool SetTrigSlopeSetting(int source, int slope)
{
    return ChangeFromProgram(dynamic_cast<TRadioSwApplHandler*>(TrigSourceHandler(source, "Slope")), slope);
}

bool SwitchTrigModeAsControl(int mode)
{
    auto* h = FindHandlerAt<TRadioSwApplHandler>("Trig:Mode");
    if (!h) return false;
    h->SwitchValueFromSwitcher(mode);
    return true;
}

bool SetTrigPosSetting(double percent)
{
    return ChangeFromProgram(FindHandlerAt<TDoubleEditApplHandler>("TB:TrigPos"), percent);
}

bool SetCalibratorVoltSetting(int channel, double volts)
{
    const QString path = QStringLiteral("SHADOW:") + GetInputMnemonic(channel) + QStringLiteral("CalVolt");
    return ChangeFromProgram(FindHandlerAt<TDoubleEditApplHandler>(path), volts);
}

int GetTrigStyleSetting(int fallback)
{
    const TRadioSwApplHandler* h = TrigStyleHandler();
    return h ? h->GetValueForProgram() : fallback;
}

bool TrigStyleIsSetting() { return TrigStyleHandler() != nullptr; }
bool HoldoffTimeIsSetting() { return FindHandlerAt("Trig:HoldoffTime") != nullptr; }
