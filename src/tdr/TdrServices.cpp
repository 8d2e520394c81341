/*
 * Holds one unit code for each of four channels, initially volts; out-of-range writes are ignored
 * and reads give 0.
 */
#include "tdr/TdrServices.h"

namespace {
int gUnits[4] = {0, 0, 0, 0};
}

int GetTdrVerticalUnit(int channel, bool)
{
    return channel >= 0 && channel < 4 ? gUnits[channel] : 0;
}

void SetTdrVerticalUnit(int channel, int unit)
{
    if (channel >= 0 && channel < 4 && unit >= 0 && unit <= 3) gUnits[channel] = unit;
}

QString StepGeneratorOutputSuffix(int) { return QString(); }
