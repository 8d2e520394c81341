// In-place moving averages and the error function family.
#pragma once

#include <cstdint>

// Smooths p[0..L] in place by a centred moving average of w values (w below 3
// counts as 3, an even w as w - 1), the ends held by repeating the first and
// last point. L is e - 1 when e != 0 and H >= e, otherwise H (the highest
// index). Points after L are untouched. The integer version rounds to the
// nearest integer.
void SmoothIntArray(int32_t* p, int H, uint8_t w, int e);
void SmoothDoubleArray(double* p, int H, uint8_t w, int e);

// -1, 0 or +1.
int SignOf(double x);
double Erf(double x);
double Erfc(double x);
// Standard normal distribution function.
double NormalCdf(double x);
