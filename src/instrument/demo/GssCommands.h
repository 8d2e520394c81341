#pragma once
// The simulator's settings in the command tree: "GSS:" for the five
// generators and the four channel inputs, "Shadow:GSS:" for the demo's own
// acquisition knobs. The after-change actions only mark the simulator and
// keep frequency and period, absolute and relative pulse times and the
// standard-frequency choice consistent.
#include <QString>

class TAppleHandler;
class TRadioSwApplHandler;
class TDoubleEditApplHandler;
class TIntEditApplHandler;
class TOnOffAppleHandler;

// Creates every handler once, in tree order, and makes the simulator read them.
void RegisterGssCommands();
// Forgets the handlers (the tree that owned them is gone); the simulator
// returns to its built-in defaults.
void UnregisterGssCommands();
bool GssCommandsRegistered();

// At instrument initialization: standard frequencies, the Pusto items and the enabling.
void ResetGssOutputs();
void UpdateGssEnabling();
void UpdateGssDeltaPhaseEnabling();
void ApplyGssStdFreq(int Gen);

// Accessors. Channel 16 (none) has no generator.
int GetGssChannelGenerator(int Channel);  // 0..4, 5 Off
int GetGssChannelOutput(int Channel);
bool IsGssCablePhaseMode(int Channel);
double GetGssCableDelay(int Channel, double Period);
int GetGssPrbsMode(int Gen);           // NRZ for Off
int GetGssGeneratorParamMode(int Gen); // Off taken as A; 0 Absolute, 1 Relative
double GetGSSSegmentInterval();
// The generator letter in a handler's command path (":A:" .. ":E:").
int GetGssGeneratorOfHandler(const TAppleHandler* Handler);
// Sets a generator's simulated circuit from the program.
void SetGssTdrCircuitFromProgram(int Gen, int Circuit);
void SetGssTdtCircuitFromProgram(int Gen, int Circuit);

// The handlers, null until registered.
struct TGssChannelHandlers {
    TRadioSwApplHandler *Generator = nullptr, *Output = nullptr, *Polarity = nullptr, *CableMode = nullptr;
    TDoubleEditApplHandler *CablePhase = nullptr, *CableLength = nullptr;
};
struct TGssGeneratorHandlers {
    TDoubleEditApplHandler *Frequency = nullptr, *Period = nullptr;
    TRadioSwApplHandler* ParamMode = nullptr;
    TDoubleEditApplHandler *PulseWidth = nullptr, *RelPulseWd = nullptr, *PulseRiseT = nullptr,
                           *RelPulseRiseT = nullptr, *PulseFallT = nullptr, *RelPulseFallT = nullptr,
                           *Jitter = nullptr, *Distorsion = nullptr, *DeltaPhase = nullptr;
    TRadioSwApplHandler* StdFreq = nullptr;
    TDoubleEditApplHandler *Amplitude[4] = {}, *Offset[4] = {}, *Noise[4] = {};
    TDoubleEditApplHandler *LJ_Phase = nullptr, *LJ_dPhase = nullptr;
    TIntEditApplHandler *TDROvershot = nullptr, *TDRSkol = nullptr;
    TRadioSwApplHandler *TDRCircuit = nullptr, *TDTCircuit = nullptr;
    TDoubleEditApplHandler *PosOvershot = nullptr, *NegOvershot = nullptr, *Droop = nullptr;
    TRadioSwApplHandler *PrbsMode = nullptr, *TestPatt = nullptr;
    TDoubleEditApplHandler *IsiLevel = nullptr, *Pam4Level1 = nullptr, *Pam4Level2 = nullptr;
    TDoubleEditApplHandler *PeriodJitter = nullptr, *InterSymbIJ = nullptr, *DutyCycleDist = nullptr,
                           *SubRateJit = nullptr;
    TIntEditApplHandler* SubRateDiv = nullptr;
};
struct TGssHandlerTable {
    TRadioSwApplHandler* Channel = nullptr;  // "Shadow:GSS:Channel"
    TGssChannelHandlers Ch[4];
    TGssGeneratorHandlers Gen[5];
    TRadioSwApplHandler *ModInterpol = nullptr, *FineInterp = nullptr;
    TOnOffAppleHandler* FineIntRound1ps = nullptr;
    TDoubleEditApplHandler* SegmInterval = nullptr;
};
TGssHandlerTable& GssHandlers();
