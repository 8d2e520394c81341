#pragma once
// The calibration and service feature's services to the other features. What
// the instrument link, the demo instrument and the acquisition read of it (the
// feature word and values, the interpolator limits and switches, the zero
// times, the flash read after a reconnect and the time-base check) is in
// instrument/CalibrationState.h, whose hooks this feature fills at start-up;
// the three-button window is framework/Dlg555.h.
#include <QString>
#include <cstdint>

#include "instrument/CalibrationState.h"

// Fills the hooks of instrument/CalibrationState.h and the calibration's
// slots of the acquisition's hand-over (the running ADC branch, channel,
// time-base and O/E calibrations' steps, in that order) and refresh pass (a
// pending language change, and the schedule check when its timer asked for it,
// never inside an acquisition or while a procedure is open).
void InstallCalibrationHooks();

// Reads all calibration data from the instrument's flash (the demo
// instrument's flash image for Demo).
void ReadAllCalibrationFromFlash();
// Times ReadAllCalibrationFromFlash ran; lets callers see that a reconnect read it.
int CalibrationReadCount();

// ---- interpolator ------------------------------------------------------------------------
// True while the time-base calibration runs (its zero times are then 0 and
// every interpolator code feeds the statistics).
bool IsTBCalibrationRunning();
// True when high - low lies within 96 % .. 104 % of the calibrated
// interpolator amplitude (HighLvl - LowLvl).
bool IsInterpAmplitudePlausible(double low, double high);

// ---- time corrections (seconds) ----------------------------------------------------
double GetChannelOldTime0(int channel);

// ---- procedures -------------------------------------------------------------------------
// A calibration window or another modal procedure is open.
bool CalibrationProcedureOpen();
// Cancels an open calibration at once, its closing work included (the
// program is closing).
void CancelCalibrationProcedures();
// Frees the calibration windows and timers (end of the program).
void FinalizeCalibration();

// 'A' + index for 0..4, else 'A'.
QChar GetGSSGeneratorLetter(int index);
