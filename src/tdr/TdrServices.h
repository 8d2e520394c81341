#pragma once
// What the waveform objects and the instrument link need of the TDR/TDT feature.
#include <QString>

#include "waveforms/Impedance.h"

// Vertical unit code of a channel in TDR/TDT: 0 volts (also when TDR is off),
// 1 reflection coefficient, 2 ohms, 3 gain.
int GetTdrVerticalUnit(int channel, bool includeWizardChannel);
void SetTdrVerticalUnit(int channel, int unit);

// RhoToOhm is in waveforms/Impedance.h.

// This system has no step generator, so nothing is ever sent to one; the text
// placed between the generator word and an output's command.
QString StepGeneratorOutputSuffix(int output);

