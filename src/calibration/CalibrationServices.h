#pragma once
// The calibration and service feature's services to the other features. The
// calibration data lower layers read is in instrument/CalibrationState.h, the
// three-button dialog in framework/ThreeButtonDialog.h.
#include <QString>
#include <cstdint>

#include "framework/ThreeButtonDialog.h"
#include "instrument/CalibrationState.h"

// Fills the hooks of instrument/CalibrationState.h.
void InstallCalibrationHooks();

// Reads all calibration data from the instrument's flash (the demo
// instrument's store for Demo).
void ReadAllCalibrationFromFlash();
// Times ReadAllCalibrationFromFlash ran; lets callers see that a reconnect read it.
int CalibrationReadCount();

// 'A' + index for 0..4, else 'A'.
QChar GetGSSGeneratorLetter(int index);
