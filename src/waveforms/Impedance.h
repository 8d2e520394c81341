#pragma once
// Reflection coefficient and impedance on the 50-ohm reference line: the two
// conversions waveforms shown in ohms need.
//
// Reflection coefficients at and above 1 (an open line) are not infinite
// impedances: [0.9999, 1.0001) gives 1,000,000 ohm and larger ones are folded
// above it, so that every finite rho has a finite impedance that converts
// back to the same rho. A value that has no answer (the absent value, a
// non-finite number, an impedance at a pole of the conversion) gives the
// absent value.

double RhoToOhm(double rho);
double OhmToRho(double ohm);
