// Rounding of reals (any unit) to whole numbers, halves to even as the
// default rounding mode does: the one way the program rounds to an int.
#pragma once

#include <cmath>
#include <cstdint>

// v rounded to the nearest integer. v must lie in the int range.
inline int NearestInt(double v) { return int(std::nearbyint(v)); }

// The same for any v: what rounds below the int range, and a value that is
// not a number, give INT32_MIN; what rounds above it gives INT32_MAX.
inline int NearestIntClamped(double v)
{
    const double r = std::nearbyint(v);
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (!(r < 2147483647.0)) return INT32_MAX;
    return int(r);
}
