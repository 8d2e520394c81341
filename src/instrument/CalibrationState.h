#pragma once
// The calibration data the instrument link, the demo instrument and the
// acquisition read: the hardware feature word and values, the older install
// switches and the interpolator limits. The calibration feature sets them, and
// fills the hook that reads the calibration from the instrument's flash.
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

// ReadAllCalibrationFromFlash of the calibration feature.
extern THook<void()> ReadAllCalibrationFromFlashHook;
