#pragma once
// The trigger's source and internal clock as the acquisition and the texts
// above the screens read them, with or without a command tree; the "Trig:"
// commands (acquisition/TriggerCommands.h) keep them. The handlers of the
// analog trigger stand here, kept as the registration returns them, so that
// everything from the state floor up reads a setting through its handler.
#include <QString>

class TDoubleEditApplHandler;
class TRadioSwApplHandler;

// Trigger source index: 0..3 Ch1..Ch4, 4 the external input.
inline constexpr int kTrigSources = 5;

// The analog trigger's handlers of the current command tree (all null while
// none is registered), kept by CreateTrigHandlers; a source's handlers are
// found by its index, and a handler's source by finding it here.
struct TTriggerHandlers {
    int Generation = -1;
    TRadioSwApplHandler* Mode = nullptr;          // "Trig:Mode"
    TRadioSwApplHandler* Shared = nullptr;        // "Trig:Shared"
    TRadioSwApplHandler* Source = nullptr;        // "Trig:Analog:Source"
    TRadioSwApplHandler* Style = nullptr;         // "Trig:Analog:Style"
    TDoubleEditApplHandler* IntClkPeriod = nullptr;  // "Trig:Analog:IntClkPeriod"
    // "Trig:Analog:Ch<n>:Level", ":Slope", ":Sensitivity", ":Hyst" of each source.
    TDoubleEditApplHandler* Level[kTrigSources] = {};
    TRadioSwApplHandler* Slope[kTrigSources] = {};
    TRadioSwApplHandler* Sensitivity[kTrigSources] = {};
    TDoubleEditApplHandler* Hyst[kTrigSources] = {};
};
TTriggerHandlers& TriggerHandlers();

// Program changes of the settings through their handlers, as a command makes
// them: the change action publishes and sends the value and the controls
// follow. Nothing changes while no command tree holds the setting.
void ChangeTrigMode(int mode);          // "Trig:Mode": 0 Free, 1 Trig
void ChangeTrigShared(int item);        // "Trig:Shared": 0 Shared, 1 Independ
void ChangeTrigSource(int source);      // "Trig:Analog:Source" item
void ChangeTrigStyle(int style);        // "Trig:Analog:Style": TTrigBasicStyle
void ChangeTrigIntClkPeriod(double seconds);
void ChangeTrigLevel(int source, double volts);
void ChangeTrigSlope(int source, int slope);  // 0 Pos, 1 Neg, 2 BiSlope
void ChangeTrigSensitivity(int source, int sensitivity);  // 0 High, 1 Low, 2 Var

// "Trig:Analog:Ch<n>:<kind>" of source index 0..4 (Ch1..Ch4, Ext).
QString TrigSourcePath(int source, const char* kind);
// The source index as last set, read while no command tree exists.
int& TriggerSourceFallback();
// Index of "Trig:Analog:Source" in its list, folded for the model's inputs.
int GetTrigSourceRaw();
int GetTrigSource();
QString GetTrigSourceName();
int GetTrigSensitivity(int source);  // 0 High, 1 Low, 2 Var
// "Trig:Analog:IntClkPeriod", seconds.
double GetIntClkPeriod();
// The frequency counter's correction factor: 1 + "Flash:TB:TuneFCount" x 1e-6.
double GetFreqCounterCorrection();

// The pattern eye-line scan's bits as the holdoff commands
// (acquisition/Holdoff.h) keep them: the bit the scan is on and the pattern
// delay it starts from. They stand on this floor so that the stream, below
// the commands, reads the offset.
struct TPatternScanBits {
    int ScanBit = 0;
    int PatternDelay = 0;
};
TPatternScanBits& PatternScanBits();
// The bit the scan is on, counted from the pattern delay.
int GetPatternBitOffset();
// The calibrated zero time of the trigger source in use (0 for Ch1, the
// reference, and for the internal clock), from the published source and style.
double TriggerSourceZeroTimeForRun();
