#pragma once
// Impedance of a reflection coefficient, for waveforms shown in ohms.

// Impedance of a reflection coefficient on a 50-ohm line. Near rho = 1 the line
// is open: [0.9999, 1.0001) gives 1e6, above that 1e6 - Z keeps the curve monotonic.
double RhoToOhm(double rho);
