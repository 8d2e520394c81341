/*
 * Keeps one process-wide set of calibration numbers and switches, and forwards the calibration
 * calls to hooks. The getters and setters all work on the same static object, so a value set by
 * one caller is what the next reader gets. ReadInterpolatorLimits has a fallback built from these
 * stored values; the other hooks are defined with a name only.
 */
#include "instrument/CalibrationState.h"

namespace {
struct TCalState {
    // 854 is 0x356, so the bits kFeatureCdr (0x04), kFeatureLowJitter (0x40) and
    // kFeatureFastRandom (0x200) are all set by default, while FeatureValue starts with none of
    // them.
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
// The object is built on first use, so static initializers of other files may call the accessors
// in whatever order they run.
TCalState& CalState()
{
    static TCalState s;
    return s;
}
} // namespace

uint32_t GetInstrumentFeatureWord() { return CalState().FeatureWord; }
void SetInstrumentFeatureWord(uint32_t value) { CalState().FeatureWord = value; }
uint32_t GetFeatureValue() { return CalState().FeatureValue; }
void SetFeatureValue(uint32_t value) { CalState().FeatureValue = value; }
bool FastRandomFeatureMark() { return CalState().FastRandomMark; }
void SetFastRandomFeatureMark(bool value) { CalState().FastRandomMark = value; }
bool InstallLowJitterSetting() { return CalState().InstallLowJitter; }
void SetInstallLowJitterSetting(bool value) { CalState().InstallLowJitter = value; }
bool InstallCdrSetting() { return CalState().InstallCdr; }
void SetInstallCdrSetting(bool value) { CalState().InstallCdr = value; }
int GetInterpLowLevel() { return CalState().InterpLow; }
int GetInterpHighLevel() { return CalState().InterpHigh; }
void SetInterpLevels(int low, int high)
{
    // The limits are stored as given, with no check that low is below high; that order is up to
    // the caller.
    CalState().InterpLow = low;
    CalState().InterpHigh = high;
}

bool GetInterpInversion() { return CalState().InterpInversion; }
bool GetInterpAutoAdjust() { return CalState().InterpAutoAdjust; }
void SetInterpSwitches(bool inversion, bool autoAdjust)
{
    CalState().InterpInversion = inversion;
    CalState().InterpAutoAdjust = autoAdjust;
}

namespace {
// Ignores the trigger's code and widens the stored integers, giving 10000.0 and 50000.0 until
// SetInterpLevels is called.
void PlainInterpolatorLimits(uint16_t, double& low, double& high)
{
    low = CalState().InterpLow;
    high = CalState().InterpHigh;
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
