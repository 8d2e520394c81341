/*
 * Joins the acquisition, timebase and trigger code to the layers around it. Start-up fills the
 * hooks and hand-over steps first, then connects the timebase's change actions, creates the
 * low-jitter objects and only then starts the loop; shutdown begins by ending the loop. The
 * remaining functions change or read single settings through command handlers that are looked up
 * anew on each call, so nothing here keeps a handler pointer that could outlive its command tree.
 */
#include "acquisition/AcquisitionServices.h"

#include "acquisition/AcqSettings.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/Autoscale.h"
#include "acquisition/ChannelAccess.h"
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
#include "acquisition/TriggerSettings.h"
#include "acquisition/TriggerCommands.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
#include "waveforms/MathFunctions.h"

// Calls through this hook reach SetRunControl unless another function is set; the end of an
// autoscale restores the run control this way.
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
    // The current set is copied, one member replaced and the whole put back, so the math services
    // filled in elsewhere stay as they are.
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
    // The loop's block check passes false where the hand-over step further down passes true, so
    // the same renewal check can tell its two callers apart.
    LowJitterBlockCheckHook.Set([] { CheckLowJitterRenewalFromAcquisition(false); });
    AcqHandOverSteps.Fill("LowJitterAdaptation", [](bool) { AdaptationAfterAcquisition(); });
    // The step stays registered and tests the flag at each call, so a hand-over outside a running
    // pattern search does nothing here.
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
    // Hooks and steps have to be in place before StartAcquisitionLoop, so that the loop finds them
    // filled from its first acquisition on.
    InstallAcquisitionHooks();
    InstallProcedureSteps();
    // The timebase acts on its changes before there is a command tree too.
    ConnectTimebaseChangeActions(TimeBaser());
    CreateLowJitterObjects();
    StartAcquisitionLoop();
}

void FinalizeAcquisition()
{
    // The loop ends first, because its hand-over steps work with the low-jitter state whose
    // objects are freed next.
    EndAcquisitionLoop();
    FreeLowJitterObjects();
    ForgetAcquisitionSettings();
    ForgetPatternLengthList();
}

// ---- settings the procedures of the layers above change ------------------------------

namespace {

// A program change through the kept handler; false while no tree holds it.
template <class T, class V>
bool ChangeFromProgram(T* h, V value)
{
    ChangeHandler(h, value);
    return h != nullptr;
}

TRadioSwApplHandler* TrigStyleHandler() { return TriggerHandlers().Style; }

// The kept handler of a channel (0-based), a trigger source (0..4) or an
// input (0..4); null outside the range or while no command tree holds it.
const TChannelHandlerSet* ChannelSet(int channel)
{
    // Points into the shared handler table. A valid channel gives a non-null set whose single
    // handlers may still be null, so callers pass those on to ChangeFromProgram.
    return channel >= 0 && channel < kChannelCount ? &ChannelHandlers().Ch[channel] : nullptr;
}
// N is deduced from the array, so the bound follows the table passed in: index 4 is valid for a
// five-entry table and gives null for a four-entry one.
template <class T, int N>
T* Indexed(T* const (&handlers)[N], int i)
{
    return i >= 0 && i < N ? handlers[i] : nullptr;
}

} // namespace

bool SetChannelBandSetting(int channel, int band)
{
    const TChannelHandlerSet* c = ChannelSet(channel);
    return ChangeFromProgram(c ? c->Band : nullptr, band);
}

bool SetChannelAcqOnlySetting(int channel, bool on)
{
    const TChannelHandlerSet* c = ChannelSet(channel);
    return ChangeFromProgram(c ? c->AcqOnlyEn : nullptr, on);
}

bool SetTrigStyleSetting(int style) { return ChangeFromProgram(TrigStyleHandler(), style); }

bool SetTrigIntClkPeriodSetting(double seconds)
{
    return ChangeFromProgram(TriggerHandlers().IntClkPeriod, seconds);
}

bool SetTrigSourceSetting(int source) { return ChangeFromProgram(TriggerHandlers().Source, source); }

bool SetTrigLevelSetting(int source, double volts)
{
    return ChangeFromProgram(Indexed(TriggerHandlers().Level, source), volts);
}

bool SetTrigSlopeSetting(int source, int slope)
{
    return ChangeFromProgram(Indexed(TriggerHandlers().Slope, source), slope);
}

bool SwitchTrigModeAsControl(int mode)
{
    TRadioSwApplHandler* h = TriggerHandlers().Mode;
    // This one calls a method on the handler itself, so the null test has to come before it
    // instead of being left to ChangeFromProgram.
    if (!h) return false;
    h->SwitchValueFromSwitcher(mode);
    return true;
}

bool SetTrigPosSetting(double percent) { return ChangeFromProgram(TimebaseHandlers().TrigPos, percent); }

bool SetCalibratorVoltSetting(int channel, double volts)
{
    return ChangeFromProgram(Indexed(ChannelHandlers().CalVolt, channel), volts);
}

int GetTrigStyleSetting(int fallback) { return ValueOr(TrigStyleHandler(), fallback); }

bool TrigStyleIsSetting() { return TrigStyleHandler() != nullptr; }
bool HoldoffTimeIsSetting() { return HoldoffHandlers().Time != nullptr; }
