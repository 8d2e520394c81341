#include "calibration/CalibrationServices.h"

namespace {
int gReadCount = 0;
} // namespace

void InstallCalibrationHooks() { ReadAllCalibrationFromFlashHook.Set(&ReadAllCalibrationFromFlash); }

void ReadAllCalibrationFromFlash() { ++gReadCount; }
int CalibrationReadCount() { return gReadCount; }

QChar GetGSSGeneratorLetter(int index)
{
    return index >= 0 && index <= 4 ? QChar(u'A' + index) : QChar(u'A');
}
