// Rounding of reals (any unit) to whole numbers, halves to even as the
// default rounding mode does: the one way the program rounds to an integer.
// The forms differ only in what a value beyond the result's range gives.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// v rounded to the nearest integer. v must lie in the int range.
inline int NearestInt(double v) { return int(std::nearbyint(v)); }

// The same into 64 bits. v must lie in the int64_t range.
inline int64_t NearestInt64(double v) { return int64_t(std::nearbyint(v)); }

// The same for any v: what rounds below the int range, and a value that is
// not a number, give INT32_MIN; what rounds above it gives INT32_MAX.
inline int NearestIntClamped(double v)
{
    const double r = std::nearbyint(v);
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (!(r < 2147483647.0)) return INT32_MAX;
    return int(r);
}

// The same for any v, as the processor converts: what rounds outside the int
// range on either side, and a value that is not a number, give INT32_MIN (a
// value no pixel row or histogram window holds). One instruction where the
// library's nearbyint is a call, for the drawing loops.
inline int NearestIntOrMin(double v)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    const double r = std::nearbyint(v);
    if (!(r >= -2147483648.0 && r < 2147483648.0)) return INT32_MIN;
    return int(r);
#endif
}

// The same for a v that must round into the int range: what does not (a value
// that is not a number too) raises the floating-point overflow (EOverflow).
int NearestIntChecked(double v);
