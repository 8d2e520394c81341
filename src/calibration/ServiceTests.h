#pragma once
// Service test commands for a technician: "RampDAC:" picks one register DAC
// of the model, sets its code (0..65535) or its voltage (V) and lets the
// instrument ramp it ("Test:RgDAC:..." lines); "RampTest:" sets an FPGA
// address and data word and starts the FPGA's test operations
// ("Test:FPGA:..." lines). Both are ordinary command-tree handlers reachable
// by remote commands; the service test windows that would present them are
// not part of the program, and what needs them does nothing.
//
// The register list of the DAC test is the model's DAC list: position p of
// "RampDAC:Select" is the DAC at entry p, asked for by its register number. A
// position beyond the model's list (the selector offers 20, the lists hold 11
// to 30) or a register the instrument denies is refused with a message and
// the selection goes back to position 0. An instrument start, which replays
// every setting, sends none of the test lines.
class TAppleHandler;

// Volts of a code for full scale F: code / 65536 x F, minus F / 2 when bipolar.
double DacCodeToVoltage(int Code, double FullScale, bool Bipolar);
// The code of a voltage: round((V, plus F / 2 when bipolar) / F x 65536),
// kept within 0..65535; 0 for a full scale of 0.
int DacVoltageToCode(double Volts, double FullScale, bool Bipolar);

// The selected DAC's full scale (V; 0 until a DAC is selected) and flags.
double DacTestFullScale();
bool DacTestBipolar();
bool DacTestInvert();

// After-change of "RampDAC:Select" and of "RampDAC:Mode".
void RampDacSelectChanged(TAppleHandler* h);
void RampDacModeChanged(TAppleHandler* h);

// Registration (command-tree build): "RampTest:" first, then "RampDAC:".
void CreateRampTestHandlers();
void CreateRampDACHandlers();
// Per-instrument initialisation: the DAC test takes the selected DAC of the
// model now in use (limits of the voltage, the mode's enabling), sending
// nothing. Setups hold no test line, so no replay does it.
void InitRampDacForInstrument();
