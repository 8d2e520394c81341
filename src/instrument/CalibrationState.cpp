#include "instrument/CalibrationState.h"

namespace {
struct TCalState {
    uint32_t FeatureWord = 854;
    uint32_t FeatureValue = 0;
    bool FastRandomMark = false;
    bool InstallLowJitter = false;
    bool InstallCdr = false;
    int InterpLow = 10000;
    int InterpHigh = 50000;
    bool InterpInversion = false;
    bool InterpAutoAdjust = false;
};
TCalState& C()
{
    static TCalState s;
    return s;
}
} // namespace

uint32_t GetInstrumentFeatureWord() { return C().FeatureWord; }
void SetInstrumentFeatureWord(uint32_t value) { C().FeatureWord = value; }
uint32_t GetFeatureValue() { return C().FeatureValue; }
void SetFeatureValue(uint32_t value) { C().FeatureValue = value; }
bool FastRandomFeatureMark() { return C().FastRandomMark; }
void SetFastRandomFeatureMark(bool value) { C().FastRandomMark = value; }
bool InstallLowJitterSetting() { return C().InstallLowJitter; }
void SetInstallLowJitterSetting(bool value) { C().InstallLowJitter = value; }
bool InstallCdrSetting() { return C().InstallCdr; }
void SetInstallCdrSetting(bool value) { C().InstallCdr = value; }
int GetInterpLowLevel() { return C().InterpLow; }
int GetInterpHighLevel() { return C().InterpHigh; }
void SetInterpLevels(int low, int high)
{
    C().InterpLow = low;
    C().InterpHigh = high;
}

bool GetInterpInversion() { return C().InterpInversion; }
bool GetInterpAutoAdjust() { return C().InterpAutoAdjust; }
void SetInterpSwitches(bool inversion, bool autoAdjust)
{
    C().InterpInversion = inversion;
    C().InterpAutoAdjust = autoAdjust;
}

namespace {
void PlainInterpolatorLimits(uint16_t, double& low, double& high)
{
    low = C().InterpLow;
    high = C().InterpHigh;
}
} // namespace

THook<void()> ReadAllCalibrationFromFlashHook{"ReadAllCalibrationFromFlash"};
THook<void(uint16_t, double&, double&)> ReadInterpolatorLimitsHook{"ReadInterpolatorLimits", &PlainInterpolatorLimits};
THook<void()> InterpolatorSignalEndedHook{"InterpolatorSignalEnded"};
THook<double(int)> ChannelZeroTimeHook{"ChannelZeroTime"};
THook<double(int)> TriggerZeroTimeHook{"TriggerZeroTime"};
THook<void()> UpdateTimeTableCorrectionHook{"UpdateTimeTableCorrection"};
THook<void()> CheckTBCalibrationNeededHook{"CheckTBCalibrationNeeded"};
THook<void()> RestartCalibrationScheduleTimerHook{"RestartCalibrationScheduleTimer"};

void ReadInterpolatorLimits(uint16_t code, double& low, double& high) { ReadInterpolatorLimitsHook(code, low, high); }
void InterpolatorSignalEnded() { InterpolatorSignalEndedHook(); }
double GetChannelZeroTime(int channel) { return ChannelZeroTimeHook(channel); }
double GetTriggerZeroTime(int index) { return TriggerZeroTimeHook(index); }
void UpdateTimeTableCorrection() { UpdateTimeTableCorrectionHook(); }
void CheckTBCalibrationNeeded() { CheckTBCalibrationNeededHook(); }
void RestartCalibrationScheduleTimer() { RestartCalibrationScheduleTimerHook(); }
