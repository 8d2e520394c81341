#pragma once
// What the instrument link, the demo instrument and the acquisition need of
// the calibration and service feature: the feature word and values, the
// interpolator limits with their statistics and plausibility check, the zero
// times, the flash read after a reconnect and the time-base check. The values
// are kept here as plain process-wide numbers that the calibration constants
// write whenever they change, so that the hot paths of the decoder read them
// without a command-tree lookup.
#include <QString>
#include <cstdint>

// Reads all calibration data from the instrument's flash (the demo
// instrument's flash image for Demo).
void ReadAllCalibrationFromFlash();
// Times ReadAllCalibrationFromFlash ran; lets callers see that a reconnect read it.
int CalibrationReadCount();
// After a reconnection: asks the instrument whether its time base needs a
// calibration ("TB:DEFECTIS") and starts the short one when it does.
void CheckTBCalibrationNeeded();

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

// ---- interpolator ------------------------------------------------------------------------
// Code limits of the fine interpolator ("Flash:TB:Interp:LowLvl" default
// 10000, "Flash:TB:Interp:HighLvl" default 50000).
int GetInterpLowLevel();
int GetInterpHighLevel();
// Sets both limits: through their calibration constants when those exist,
// else only here.
void SetInterpLevels(int low, int high);
// "Flash:TB:Interp:Inversion" (the interpolator counts backwards) and
// "Flash:TB:Interp:AutoAdjust".
bool GetInterpInversion();
bool GetInterpAutoAdjust();
// True while the time-base calibration runs (its zero times are then 0 and
// every interpolator code feeds the statistics).
bool IsTBCalibrationRunning();
// The interpolator code of one trigger: fed into the interpolator
// statistics when automatic adjustment is on or the time-base calibration
// runs; with automatic adjustment on and complete statistics the limits
// come from the statistics, and are kept as the calibration constants when
// plausible. low and high are the limits to use for this code.
void ReadInterpolatorLimits(uint16_t code, double& low, double& high);
// True when high - low lies within 96 % .. 104 % of the calibrated
// interpolator amplitude (HighLvl - LowLvl).
bool IsInterpAmplitudePlausible(double low, double high);
// Called at the end of every acquired signal.
void InterpolatorSignalEnded();
// Raised by a change of the interpolator constants while the acquisition
// uses an interpolator code window; the acquisition resends its window.
extern bool (*OnInterpolatorWindowResend)();

// ---- time corrections (seconds) ----------------------------------------------------
// The channel's zero time: 0 while the time-base calibration runs; else its
// stored zero time, the common zero time, the time-table correction of the
// current sample interval and the band's time offset.
double GetChannelZeroTime(int channel);
// "Flash:TB:ZeroTime:Trig<index+1>" for trigger inputs 1..4; 0 while the
// time-base calibration runs.
double GetTriggerZeroTime(int index);
double GetChannelOldTime0(int channel);
// Recomputes the time-table correction for the current sample interval.
void UpdateTimeTableCorrection();

// ---- the acquisition loop's calls -----------------------------------------------------
// The hand-over's calibration steps after every acquisition, in their order:
// ADC branch, channels, time base, O/E converter, each while it runs.
void CalibrationHandOverSteps();
// The refresh pass: a pending language change, and the schedule check when
// its timer asked for it (never inside an acquisition or while a procedure is
// open).
void CalibrationRefreshPass(bool inside);
// A calibration window or another modal procedure is open.
bool CalibrationProcedureOpen();
// Starts the 2 s schedule timer again (after a reconnection).
void RestartCalibrationScheduleTimer();
// Cancels an open calibration at once, its closing work included (the
// program is closing).
void CancelCalibrationProcedures();
// Frees the calibration windows and timers (end of the program).
void FinalizeCalibration();

// 'A' + index for 0..4, else 'A'.
QChar GetGSSGeneratorLetter(int index);
