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

double RhoToOhm(double rho)
{
    if (rho >= 0.9999 && rho < 1.0001) return 1e6;
    const double z = 50.0 * (1.0 + rho) / (1.0 - rho);
    if (rho >= 1.0001) return 1e6 - z;
    return z;
}

QString StepGeneratorOutputSuffix(int) { return QString(); }
