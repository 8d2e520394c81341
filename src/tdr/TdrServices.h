#pragma once
// What the waveform objects and the instrument link need of the TDR/TDT feature.
#include <QString>

// Vertical unit code of a channel in TDR/TDT: 0 volts (also when TDR is off),
// 1 reflection coefficient, 2 ohms, 3 gain.
int GetTdrVerticalUnit(int channel, bool includeWizardChannel);
void SetTdrVerticalUnit(int channel, int unit);

// Impedance of a reflection coefficient on a 50-ohm line. Near rho = 1 the line
// is open: [0.9999, 1.0001) gives 1e6, above that 1e6 - Z keeps the curve monotonic.
double RhoToOhm(double rho);

// This system has no step generator, so nothing is ever sent to one; the text
// placed between the generator word and an output's command.
QString StepGeneratorOutputSuffix(int output);

