#pragma once
// The low-jitter (precision) timebase: its settings under "LowJitter:", the
// mode selector and what it switches elsewhere, the characterisation check
// the acquisition runs, the estimate readouts and the status lamp of its
// page, and the guard that calibrations use to switch it off for a while.
// Frequencies are in hertz, amplitudes and offsets in volts (peak), the phase
// difference of the two reference channels in degrees. The reference sine
// always enters on channels 3 and 4 (indexes 2 and 3).
#include <cstdint>

#include "framework/HandlerEnums.h"

class TAppleHandler;

// The lowest reference frequency the timebase accepts, hertz.
inline constexpr double kLowJitterMinFrequency = 2e9;
inline constexpr double kLowJitterMaxFrequency = 2.5e10;

// ---- readers and predicates --------------------------------------------------------------
// "LowJitter:Mode" (Off, Free, Triggered) and "SHADOW:LowJitter:FullMode".
TLowJitterModeAll GetLowJitterMode();
TLowJitterModeAll GetLowJitterFullModeSetting();
// The mode is Free or Triggered.
bool IsLowJitterActive();
bool IsLowJitterFreeRunMode();
TLJFreqMode_Presc GetLowJitterFreqMode();
// "LowJitter:CharzMode": 0 Manual, 1 Auto.
int GetLowJitterCharzMode();
double GetLowJitterPhaseSetting();
bool GetLowJitterCh4Delayed();

// ---- registration and per-instrument initialization --------------------------------------
void CreateLowJitterHandlers();
void RefreshLowJitterHandlers();
// The low-jitter objects (checkers, guard, calculator): unit start and end.
void CreateLowJitterObjects();
void FreeLowJitterObjects();

// After a setup replay: the calculator takes the replayed reference values,
// and with the timebase on its reference channels stay acquired whatever the
// setup said of them.
void LowJitterAfterSetup();

// ---- the reference calculator and the running characteriser ----------------------------------
void LoadLissajousCalculator();
// The reference values of the last successful characterisation.
void SetLowJitterReferenceValues(double ampl3, double offset3, double ampl4, double offset4, double phase);

// Compares the running characteriser's fit with the reference values once it
// is full; true when a new characterisation is due. Restarts the
// characteriser after a complete collection.
bool CheckLowJitterCharacterization();
// The check of the acquisition loop: in Free or Triggered mode with the
// characterisation mode Auto, a due renewal restarts the characteriser and
// asks the main window for a new characterisation.
void CheckLowJitterRenewalFromAcquisition(bool freeRunOnly);

// Runs the characterisation (modal, accepting its result at once); a failure
// switches the mode Off. handler: the button that asked, or null.
void StartLowJitterAdaptation(TAppleHandler* handler);
// The main window's handling of the low-jitter message: 0 starts a
// characterisation, 1 switches the mode Off. Posted, it runs from the event loop.
void HandleLowJitterMessage(int parameter);
void PostLowJitterMessage(int parameter);
// The holdoff/pattern mode given back after a characterisation (posted).
void PostHoldoffPatternModeMessage(int mode);

// ---- readouts and lamp ----------------------------------------------------------------------------
void UpdateLowJitterEstimates();
void UpdateLowJitterQuality();
void EnableLowJitterReadouts(bool enabled);
// 0 button face, 1 blue (characterisation running), 2 green (confirmed), 3 red (changed).
void SetLowJitterLedState(int state);
int LowJitterLedState();
// The lamp colour of a state, as 0xRRGGBB.
uint32_t LowJitterLedColor(int state);

// Sets "LowJitter:Mode" from the program (no characterisation starts).
void SetLowJitterModeFromProgram(TLowJitterModeAll mode);
// Sets "SHADOW:LowJitter:FullMode" from the program (0..5).
void SetLowJitterFullModeFromProgram(TLowJitterModeAll mode);

// ---- the switch-off guard of the calibrations ---------------------------------------------------
class TLowJitterSwither {
public:
    void TemporarySwitchOff_LowJitter();
    void Restore_LowJitterAfterSwitchOff();
    int Order() const { return FOrder; }

private:
    int32_t FOrder = 0;
    TLowJitterModeAll FBeforeLJ_Mode = ljmOff;
    uint32_t FBefore_RecLen = 0;
    double FBefore_Resolution = 0;
};
TLowJitterSwither& LowJitterSwither();
