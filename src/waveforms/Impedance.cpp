#include "waveforms/Impedance.h"

#include <cmath>

#include "waveforms/BaseTypes.h"

namespace {

constexpr double kZ0 = 50.0;
constexpr double kOpen = 1e6;

bool Usable(double v) { return std::isfinite(v) && !IsAbsentPoint(v); }

// (Z - 50) / (Z + 50), absent at the pole.
double Reflection(double z)
{
    const double d = z + kZ0;
    if (d == 0) return kAbsentPoint;
    const double r = (z - kZ0) / d;
    return std::isfinite(r) ? r : kAbsentPoint;
}

} // namespace

double RhoToOhm(double rho)
{
    if (!Usable(rho)) return kAbsentPoint;
    // Extended precision against the band edges, as the open line is decided there.
    const long double r = rho;
    if (r >= 0.9999L && r < 1.0001L) return kOpen;
    const double z = double(kZ0 * (1 + r) / (1 - r));
    if (r >= 1.0001L) return kOpen - z;
    return z;
}

double OhmToRho(double ohm)
{
    if (!Usable(ohm)) return kAbsentPoint;
    if (ohm < kOpen + 1) return Reflection(ohm);
    // A folded impedance of an open line.
    return Reflection(kOpen - ohm);
}
