#pragma once
// Settings of the two-output arbitrary waveform generator ("AWG:Out1:",
// "AWG:Out2:"): waveform, frequency and period, shape parameters, levels as
// amplitude and offset or high and low level within ±2.8 V, shown as seen
// across the chosen load (50 Ω, high impedance or a custom resistance). They
// live in the command tree, setups and remote control; nothing is sent to
// the instrument.

class TAppleHandler;
class TDoubleEditApplHandler;
class TOnOffAppleHandler;
class TRadioSwApplHandler;

// One output's handlers ("AWG:Out<n>:..." and its "SHADOW:Select:AWGOut<n>").
struct TAwgOutputHandlers {
    TOnOffAppleHandler* Select = nullptr;  // "SHADOW:Select:AWGOut<n>"
    TOnOffAppleHandler* On = nullptr;
    TRadioSwApplHandler* Wfm = nullptr;
    TDoubleEditApplHandler *Freq = nullptr, *Period = nullptr, *Phase = nullptr, *DutyCyc = nullptr, *Width = nullptr,
                           *Symmetry = nullptr, *AmplPp = nullptr, *Offset = nullptr, *High = nullptr, *Low = nullptr;
    TOnOffAppleHandler* Invert = nullptr;
    TRadioSwApplHandler* LoadType = nullptr;
    TDoubleEditApplHandler* LoadOhm = nullptr;
};
// The generator's handlers of the current command tree (all null while none
// is registered), kept by CreateAwgHandlers.
struct TAwgHandlers {
    int Generation = -1;
    TAwgOutputHandlers Out[2];
};
TAwgHandlers& AwgHandlers();

void CreateAwgHandlers();
// Per instrument: the waveform and load-type actions of both outputs.
void RefreshAwgHandlers();
// 0 or 1: the output a handler was registered for.
int GetAwgOutOfHandler(const TAppleHandler* h);
// R / (R + 50) of the output's load.
double AwgLoadFactor(int out);
// "DutyCyc", "Width" or "Symmetry": the extra shape parameter of the output's waveform.
const char* AwgExtraParameter(int out);
