#include "waveforms/AcquisitionState.h"

#include <algorithm>
#include <cmath>

namespace {

// The initial values are what the getters return until a setter has run, so changing one changes
// the program's start state.
struct TAcqState {
    bool Running = false;
    bool Draining = false;
    int64_t Count = 0;
    TDrainProc Drain = nullptr;
    bool RealData = false;
    // The sentinel means no acquisition yet, and AcqStampTime turns it into a null QDateTime. Zero
    // would not do, as it is a real time, the epoch.
    qint64 FirstMs = kNoAcqStamp;
    int32_t LastPretrigger = 0;
    bool NormalOperation = true;
    int RunControl = 0;
    bool ServiceTest = false;
    bool CalibrationProcedure = false;
    bool Autoscale = false;
    TTrigBasicStyle TrigStyle = tasEdge;
    double HoldoffMax = 0;
    int CalWaveform = 0;
    double CalSingle = 0, CalHigh = 0, CalLow = 0;
    int RecLenAndTrigPosCount = 0;
    int TrigHardwareSource = 0;
    // Indexed by trigger source; the length must agree with the limit in ValidTrigSource, as must
    // that of TrigSlope.
    double TrigLevel[5] = {};
    int TrigSlope[5] = {};
    bool HoldoffByEvents = false;
    int TrigPatternLength = 127;
    int TrigPatternDelay = 0;
    double HoldoffTime = 5e-7;
    double RefDeskew = 0;
    TLowJitterModeAll LowJitter = ljmOff;
};

// A static inside the function is built at the first call, so the state is ready even if another
// file's static initializer asks for it.
TAcqState& AcqState()
{
    static TAcqState s;
    return s;
}

// Guards the per-source arrays: 0 to 4 are valid, while -1 or 5 would index outside them.
bool ValidTrigSource(int s) { return s >= 0 && s < 5; }

} // namespace

bool AcquisitionRunning() { return AcqState().Running; }
void SetAcquisitionRunning(bool value) { AcqState().Running = value; }
bool AcquisitionDraining() { return AcqState().Draining; }
void SetAcquisitionDraining(bool value) { AcqState().Draining = value; }
TDrainProc AcquisitionDrainProc() { return AcqState().Drain; }
int64_t AcquisitionCount() { return AcqState().Count; }
void SetAcquisitionCount(int64_t value) { AcqState().Count = value; }
void SetAcquisitionDrainProc(TDrainProc proc) { AcqState().Drain = proc; }
bool RealDataFlag() { return AcqState().RealData; }
void SetRealDataFlag(bool value) { AcqState().RealData = value; }
qint64 FirstAcquisitionMs() { return AcqState().FirstMs; }
void SetFirstAcquisitionMs(qint64 ms) { AcqState().FirstMs = ms; }
void OnAcquisitionEvent(int, int) {}
int32_t LastPretriggerPoints() { return AcqState().LastPretrigger; }
void SetLastPretriggerPoints(int32_t points) { AcqState().LastPretrigger = points; }
bool NormalOperation() { return AcqState().NormalOperation; }
void SetNormalOperation(bool value) { AcqState().NormalOperation = value; }

int GetRunControl() { return AcqState().RunControl; }
// Values outside 0..2 and a repeat of the current value are dropped without calling the hook. From
// 0, a call with 1 stores 1 and notifies; a second call with 1 does nothing. The equality test
// also ends the recursion if a handler sets the same value again.
void SetRunControl(int value)
{
    if (value < 0 || value > 2 || value == AcqState().RunControl) return;
    AcqState().RunControl = value;
    RunControlValueChangedHook(value);
}
// Goes through SetRunControl, so stopping when the value is already 0 notifies nobody.
void RunControlStop() { SetRunControl(0); }
void RunControlSingle() { SetRunControl(1); }

bool CalibrationProcedureRunning() { return AcqState().CalibrationProcedure; }
void SetCalibrationProcedureRunning(bool value) { AcqState().CalibrationProcedure = value; }
bool IsServiceTestActive() { return AcqState().ServiceTest; }
void SetServiceTestActive(bool value) { AcqState().ServiceTest = value; }
bool AutoscaleRunning() { return AcqState().Autoscale; }
void SetAutoscaleRunning(bool value) { AcqState().Autoscale = value; }

TTrigBasicStyle GetTrigBasicStyle() { return AcqState().TrigStyle; }
void SetTrigBasicStyle(TTrigBasicStyle style) { AcqState().TrigStyle = style; }
// The limit is 0 until this has been called. The hook runs at every call, even if the limit was
// already 15 s.
void SetHoldoffTimeMax15s()
{
    AcqState().HoldoffMax = 15.0;
    HoldoffTimeMaxChangedHook();
}
double HoldoffTimeMax() { return AcqState().HoldoffMax; }

int GetCalibratorWaveform() { return AcqState().CalWaveform; }
void SetCalibratorWaveform(int value) { AcqState().CalWaveform = value; }
double GetCalibratorSingleLevel() { return AcqState().CalSingle; }
double GetCalibratorHighLevel() { return AcqState().CalHigh; }
double GetCalibratorLowLevel() { return AcqState().CalLow; }
void SetCalibratorLevels(double single, double high, double low)
{
    AcqState().CalSingle = single;
    AcqState().CalHigh = high;
    AcqState().CalLow = low;
}

bool IsTrigClockRecoveryStyle() { return GetTrigBasicStyle() == tasClockRecovery; }
int GetTrigHardwareSource() { return AcqState().TrigHardwareSource; }
void SetTrigHardwareSource(int source) { AcqState().TrigHardwareSource = source; }
// An invalid source reads as 0.0, which a caller cannot tell from a stored level of 0 V.
double GetTrigLevel(int source) { return ValidTrigSource(source) ? AcqState().TrigLevel[source] : 0.0; }
void SetTrigLevel(int source, double volts)
{
    if (ValidTrigSource(source)) AcqState().TrigLevel[source] = volts;
}
int GetTrigSlope(int source) { return ValidTrigSource(source) ? AcqState().TrigSlope[source] : 0; }
// Source and slope must both be in range, 0..4 and 0..2; otherwise the call is ignored and the old
// slope stays.
void SetTrigSlope(int source, int slope)
{
    if (ValidTrigSource(source) && slope >= 0 && slope <= 2) AcqState().TrigSlope[source] = slope;
}
int GetTrigFreqMeterDivider() { return GetTrigFreqMeterDividerHook(); }
void RestartTrigFreqMeasure() { RestartTrigFreqMeasureHook(); }
bool IsHoldoffByEvents() { return AcqState().HoldoffByEvents; }
void SetHoldoffByEvents(bool value) { AcqState().HoldoffByEvents = value; }
int GetTrigPatternLength() { return AcqState().TrigPatternLength; }
void SetTrigPatternLength(int bits) { AcqState().TrigPatternLength = bits; }
int GetTrigPatternDelay() { return AcqState().TrigPatternDelay; }
void SetTrigPatternDelay(int bits) { AcqState().TrigPatternDelay = bits; }
// This getter and SetHoldoffTime use separate hooks, so a handler for one needs its counterpart
// for the other, or a value set would not be the value read back.
double GetHoldoffTimeSec() { return GetHoldoffTimeSecHook(); }
void SetHoldoffTime(double seconds) { SetHoldoffTimeHook(seconds); }
void CheckAndCorrectFreqForPatternLockMode() { CheckAndCorrectFreqForPatternLockModeHook(); }

TLowJitterModeAll GetLowJitterFullMode() { return AcqState().LowJitter; }
void SetLowJitterFullMode(TLowJitterModeAll mode) { AcqState().LowJitter = mode; }
// Returns a reference so that callers can count up or reset in place; SendRecLenAndTrigPosCount
// reads the same counter by value.
int& RecLenAndTrigPosSends() { return AcqState().RecLenAndTrigPosCount; }
int SendRecLenAndTrigPosCount() { return AcqState().RecLenAndTrigPosCount; }
double GetLowJitterRefDeskew() { return AcqState().RefDeskew; }
void SetLowJitterRefDeskew(double value) { AcqState().RefDeskew = value; }

THook<void(int)> RunControlValueChangedHook{"RunControlValueChanged"};
THook<void(bool)> BreakAcquisitionHook{"BreakAcquisition"};
THook<void(int, bool)> SetChannelDisplayHook{"SetChannelDisplay"};
THook<double(int)> GetChannelOffsetHook{"GetChannelOffset"};
THook<void(int, double)> SetChannelOffsetHook{"SetChannelOffset"};
THook<void(int)> SetTBNumberOfChannelsHook{"SetTBNumberOfChannels"};
THook<void(int)> SetPeakDetectNChannelsHook{"TPeakDetectParameters::SetNChannels"};
THook<bool()> IsRealTimeSamplingHook{"IsRealTimeSampling"};
THook<void()> FixAllTBParametersHook{"FixAllTBParameters"};

namespace {
// Stand-ins while no trigger feature answers: the record's values.
int StandInFreqMeterDivider()
{
    // The divider follows the trigger style at the time of the call and is not stored: after
    // SetTrigBasicStyle(tasClockRecovery) the answer is 8.
    switch (GetTrigBasicStyle()) {
    case tasDivider: return 4;
    case tasClockRecovery: return 8;
    case tasExtPrescaler: return 32;
    // Covers the initial tasEdge and every style not listed: no division.
    default: return 1;
    }
}
double StandInHoldoffTime() { return AcqState().HoldoffTime; }
void StandInSetHoldoffTime(double seconds) { AcqState().HoldoffTime = seconds; }
} // namespace

THook<int()> GetTrigFreqMeterDividerHook{"GetTrigFreqMeterDivider", &StandInFreqMeterDivider};
THook<void()> RestartTrigFreqMeasureHook{"RestartTrigFreqMeasure"};
THook<double()> GetHoldoffTimeSecHook{"GetHoldoffTimeSec", &StandInHoldoffTime};
THook<void(double)> SetHoldoffTimeHook{"SetHoldoffTime", &StandInSetHoldoffTime};
THook<void()> CheckAndCorrectFreqForPatternLockModeHook{"CheckAndCorrectFreqForPatternLockMode"};
THook<void()> HoldoffTimeMaxChangedHook{"HoldoffTimeMaxChanged"};
