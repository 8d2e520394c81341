#pragma once
// The calibration data the instrument link, the demo instrument and the
// acquisition read: the hardware feature word and values, the older install
// switches and the interpolator limits and switches. The calibration feature
// sets them, and fills the hooks through which it reads the calibration from
// the instrument's flash, answers the interpolator limits and zero times, and
// checks the time base after a reconnection. The values are plain
// process-wide numbers, so the hot paths of the decoder read them without a
// command-tree lookup.
#include <cstdint>

#include "framework/Hooks.h"

// Hardware feature bits.
inline constexpr uint32_t kFeatureCdr = 0x04;
inline constexpr uint32_t kFeatureLowJitter = 0x40;
inline constexpr uint32_t kFeatureFastRandom = 0x200;
// The feature word the instrument reports ("Flash:Calibrat:Feature"; 854
// without an instrument) and the feature value kept with the calibration data.
uint32_t GetInstrumentFeatureWord();
void SetInstrumentFeatureWord(uint32_t value);
uint32_t GetFeatureValue();
void SetFeatureValue(uint32_t value);
// The fast-random feature mark: off until the feature value has been read.
bool FastRandomFeatureMark();
void SetFastRandomFeatureMark(bool value);
// The older install switches, used when the firmware reports no feature values.
bool InstallLowJitterSetting();
void SetInstallLowJitterSetting(bool value);
bool InstallCdrSetting();
void SetInstallCdrSetting(bool value);

// Interpolator code limits of the timebase calibration.
int GetInterpLowLevel();   // default 10000
int GetInterpHighLevel();  // default 50000
void SetInterpLevels(int low, int high);
// "Flash:TB:Interp:Inversion" (the interpolator counts backwards) and
// "Flash:TB:Interp:AutoAdjust", kept here by the calibration constants.
bool GetInterpInversion();
bool GetInterpAutoAdjust();
void SetInterpSwitches(bool inversion, bool autoAdjust);

// ---- answered by the calibration feature (its hooks below) -------------------------
// The interpolator limits for one trigger's code; with automatic adjustment
// the code also feeds the interpolator statistics. The plain limits while the
// calibration is absent.
void ReadInterpolatorLimits(uint16_t code, double& low, double& high);
// Called at the end of every acquired signal.
void InterpolatorSignalEnded();
// Zero times in seconds: a channel's (stored, common, time-table and band
// parts) and trigger input 1..4's; 0 while the time-base calibration runs or
// the calibration is absent.
double GetChannelZeroTime(int channel);
double GetTriggerZeroTime(int index);
// Recomputes the time-table correction for the current sample interval.
void UpdateTimeTableCorrection();
// After a reconnection: asks the instrument whether its time base needs a
// calibration and starts the short one when it does; restarts the schedule timer.
void CheckTBCalibrationNeeded();
void RestartCalibrationScheduleTimer();

// ReadAllCalibrationFromFlash of the calibration feature.
extern THook<void()> ReadAllCalibrationFromFlashHook;
extern THook<void(uint16_t code, double& low, double& high)> ReadInterpolatorLimitsHook;
extern THook<void()> InterpolatorSignalEndedHook;
extern THook<double(int channel)> ChannelZeroTimeHook;
extern THook<double(int index)> TriggerZeroTimeHook;
extern THook<void()> UpdateTimeTableCorrectionHook;
extern THook<void()> CheckTBCalibrationNeededHook;
extern THook<void()> RestartCalibrationScheduleTimerHook;
