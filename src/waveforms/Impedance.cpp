#include "waveforms/Impedance.h"

double RhoToOhm(double rho)
{
    if (rho >= 0.9999 && rho < 1.0001) return 1e6;
    const double z = 50.0 * (1.0 + rho) / (1.0 - rho);
    if (rho >= 1.0001) return 1e6 - z;
    return z;
}
