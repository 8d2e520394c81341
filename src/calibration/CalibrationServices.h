#pragma once
// What the instrument link and the demo instrument need of the calibration
// and service feature.
#include <QString>
#include <cstdint>

// The three-button message dialog: caption, text and up to three button texts
// ("N/U" hides a button). Returns 1..3 for the button pressed, 0 when closed.
int ShowDlg555(const QString& caption, const QString& text, const QString& button1,
               const QString& button2, const QString& button3);

// Reads all calibration data from the instrument's flash (the demo
// instrument's store for Demo).
void ReadAllCalibrationFromFlash();
// Times ReadAllCalibrationFromFlash ran; lets callers see that a reconnect read it.
int CalibrationReadCount();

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

// 'A' + index for 0..4, else 'A'.
QChar GetGSSGeneratorLetter(int index);
