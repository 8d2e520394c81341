#pragma once
// Settings of the two-output arbitrary waveform generator ("AWG:Out1:",
// "AWG:Out2:"): waveform, frequency and period, shape parameters, levels as
// amplitude and offset or high and low level within ±2.8 V, shown as seen
// across the chosen load (50 Ω, high impedance or a custom resistance). They
// live in the command tree, setups and remote control; nothing is sent to
// the instrument.

class TAppleHandler;

void CreateAwgHandlers();
// Per instrument: the waveform and load-type actions of both outputs.
void RefreshAwgHandlers();
// 0 or 1 by the handler's path ("AWG:OUT1:" / "AWG:OUT2:").
int GetAwgOutOfHandler(const TAppleHandler* h);
// R / (R + 50) of the output's load.
double AwgLoadFactor(int out);
// "DutyCyc", "Width" or "Symmetry": the extra shape parameter of the output's waveform.
const char* AwgExtraParameter(int out);
