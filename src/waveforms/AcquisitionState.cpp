#include "waveforms/AcquisitionState.h"

#include <algorithm>
#include <cmath>

namespace {

struct TAcqState {
    bool Running = false;
    bool Draining = false;
    int64_t Count = 0;
    TDrainProc Drain = nullptr;
    bool RealData = false;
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
    double TrigLevel[5] = {};
    int TrigSlope[5] = {};
    bool HoldoffByEvents = false;
    int TrigPatternLength = 127;
    int TrigPatternDelay = 0;
    double HoldoffTime = 5e-7;
    double RefDeskew = 0;
    TLowJitterModeAll LowJitter = ljmOff;
};

TAcqState& A()
{
    static TAcqState s;
    return s;
}

bool ValidTrigSource(int s) { return s >= 0 && s < 5; }

} // namespace

bool AcquisitionRunning() { return A().Running; }
void SetAcquisitionRunning(bool value) { A().Running = value; }
bool AcquisitionDraining() { return A().Draining; }
void SetAcquisitionDraining(bool value) { A().Draining = value; }
TDrainProc AcquisitionDrainProc() { return A().Drain; }
int64_t AcquisitionCount() { return A().Count; }
void SetAcquisitionCount(int64_t value) { A().Count = value; }
void SetAcquisitionDrainProc(TDrainProc proc) { A().Drain = proc; }
bool RealDataFlag() { return A().RealData; }
void SetRealDataFlag(bool value) { A().RealData = value; }
qint64 FirstAcquisitionMs() { return A().FirstMs; }
void SetFirstAcquisitionMs(qint64 ms) { A().FirstMs = ms; }
void OnAcquisitionEvent(int, int) {}
int32_t LastPretriggerPoints() { return A().LastPretrigger; }
void SetLastPretriggerPoints(int32_t points) { A().LastPretrigger = points; }
bool NormalOperation() { return A().NormalOperation; }
void SetNormalOperation(bool value) { A().NormalOperation = value; }

int GetRunControl() { return A().RunControl; }
void SetRunControl(int value)
{
    if (value < 0 || value > 2 || value == A().RunControl) return;
    A().RunControl = value;
    RunControlValueChangedHook(value);
}
void RunControlStop() { SetRunControl(0); }
void RunControlSingle() { SetRunControl(1); }

bool CalibrationProcedureRunning() { return A().CalibrationProcedure; }
void SetCalibrationProcedureRunning(bool value) { A().CalibrationProcedure = value; }
bool IsServiceTestActive() { return A().ServiceTest; }
void SetServiceTestActive(bool value) { A().ServiceTest = value; }
bool AutoscaleRunning() { return A().Autoscale; }
void SetAutoscaleRunning(bool value) { A().Autoscale = value; }

TTrigBasicStyle GetTrigBasicStyle() { return A().TrigStyle; }
void SetTrigBasicStyle(TTrigBasicStyle style) { A().TrigStyle = style; }
void SetHoldoffTimeMax15s()
{
    A().HoldoffMax = 15.0;
    HoldoffTimeMaxChangedHook();
}
double HoldoffTimeMax() { return A().HoldoffMax; }

int GetCalibratorWaveform() { return A().CalWaveform; }
void SetCalibratorWaveform(int value) { A().CalWaveform = value; }
double GetCalibratorSingleLevel() { return A().CalSingle; }
double GetCalibratorHighLevel() { return A().CalHigh; }
double GetCalibratorLowLevel() { return A().CalLow; }
void SetCalibratorLevels(double single, double high, double low)
{
    A().CalSingle = single;
    A().CalHigh = high;
    A().CalLow = low;
}

bool IsTrigClockRecoveryStyle() { return GetTrigBasicStyle() == tasClockRecovery; }
int GetTrigHardwareSource() { return A().TrigHardwareSource; }
void SetTrigHardwareSource(int source) { A().TrigHardwareSource = source; }
double GetTrigLevel(int source) { return ValidTrigSource(source) ? A().TrigLevel[source] : 0.0; }
void SetTrigLevel(int source, double volts)
{
    if (ValidTrigSource(source)) A().TrigLevel[source] = volts;
}
int GetTrigSlope(int source) { return ValidTrigSource(source) ? A().TrigSlope[source] : 0; }
void SetTrigSlope(int source, int slope)
{
    if (ValidTrigSource(source) && slope >= 0 && slope <= 2) A().TrigSlope[source] = slope;
}
int GetTrigFreqMeterDivider() { return GetTrigFreqMeterDividerHook(); }
void RestartTrigFreqMeasure() { RestartTrigFreqMeasureHook(); }
bool IsHoldoffByEvents() { return A().HoldoffByEvents; }
void SetHoldoffByEvents(bool value) { A().HoldoffByEvents = value; }
int GetTrigPatternLength() { return A().TrigPatternLength; }
void SetTrigPatternLength(int bits) { A().TrigPatternLength = bits; }
int GetTrigPatternDelay() { return A().TrigPatternDelay; }
void SetTrigPatternDelay(int bits) { A().TrigPatternDelay = bits; }
double GetHoldoffTimeSec() { return GetHoldoffTimeSecHook(); }
void SetHoldoffTime(double seconds) { SetHoldoffTimeHook(seconds); }
void CheckAndCorrectFreqForPatternLockMode() { CheckAndCorrectFreqForPatternLockModeHook(); }

TLowJitterModeAll GetLowJitterFullMode() { return A().LowJitter; }
void SetLowJitterFullMode(TLowJitterModeAll mode) { A().LowJitter = mode; }
int& RecLenAndTrigPosSends() { return A().RecLenAndTrigPosCount; }
int SendRecLenAndTrigPosCount() { return A().RecLenAndTrigPosCount; }
double GetLowJitterRefDeskew() { return A().RefDeskew; }
void SetLowJitterRefDeskew(double value) { A().RefDeskew = value; }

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
    switch (GetTrigBasicStyle()) {
    case tasDivider: return 4;
    case tasClockRecovery: return 8;
    case tasExtPrescaler: return 32;
    default: return 1;
    }
}
double StandInHoldoffTime() { return A().HoldoffTime; }
void StandInSetHoldoffTime(double seconds) { A().HoldoffTime = seconds; }
} // namespace

THook<int()> GetTrigFreqMeterDividerHook{"GetTrigFreqMeterDivider", &StandInFreqMeterDivider};
THook<void()> RestartTrigFreqMeasureHook{"RestartTrigFreqMeasure"};
THook<double()> GetHoldoffTimeSecHook{"GetHoldoffTimeSec", &StandInHoldoffTime};
THook<void(double)> SetHoldoffTimeHook{"SetHoldoffTime", &StandInSetHoldoffTime};
THook<void()> CheckAndCorrectFreqForPatternLockModeHook{"CheckAndCorrectFreqForPatternLockMode"};
THook<void()> HoldoffTimeMaxChangedHook{"HoldoffTimeMaxChanged"};
