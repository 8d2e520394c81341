#pragma once
// The TDR/TDT settings: every setting of the reflection (TDR) and transmission
// (TDT) modes lives in the command tree under "TDR:" (and "Shadow:TDR:" for the
// controls-only ones); this module registers them, keeps their enabling and
// coupling rules, answers the mode predicates the rest of the program asks,
// switches the acquisition to averaging while TDR/TDT is on, sets up the math
// function that carries a channel's corrected signal and clears corrections
// and generator outputs after a stored setup was replayed.
//
// All processing hangs on the step generator of the current model
// (HasStepGenerator): without one every command exists, answers and is
// written to setups, but nothing is processed and nothing is sent.
//
// Only Ch1 and Ch2 take part in TDR/TDT; the Ch3 and Ch4 settings exist for
// the command tree's sake. Times in seconds, levels in volts.
#include <QString>

class TAppleHandler;
class TOnOffAppleHandler;
class TRadioSwApplHandler;
class TCheckSwApplHandler;
class TIntEditApplHandler;
class TDoubleEditApplHandler;

// Items of the TDR selectors.
enum TTdrMode { tdrmOff = 0, tdrmTDR = 1, tdrmTDT = 2 };
enum TTdrDut { tdutSingle = 0, tdutDiffer = 1, tdutCommon = 2 };
enum TTdrDestination { tdstG1 = 0, tdstG2 = 1, tdstOff = 2 };
enum TTdrHorScale { thsTime = 0, thsMeter = 1, thsFoot = 2, thsInch = 3 };
// "TDR:Source" items and the measurement sources.
enum TTdrSource { tsrcCh1 = 0, tsrcCh2 = 1, tsrcNormCh1 = 2, tsrcNormCh2 = 3 };
inline constexpr int kTdrChannels = 2;   // channels that take part
inline constexpr int kTdrChannelHandlers = 4;  // channels with settings

// ---- registration and lifecycle ----------------------------------------------------
// Registers every TDR/TDT setting in its fixed order (a step of the start-up).
void CreateTdrHandlers();
// Per-instrument initialization; runs only with a step generator.
void ApplyTdrSettings();
// After every stored setup was replayed: no correction and no generator output
// survives a load.
void ResetTdrAfterSetupLoad();

// ---- predicates ----------------------------------------------------------------------
// "TDR:Mode" item (0 when the command tree is not built).
int GetTdrModeValue();
bool IsTdrModeOn();
bool IsTdrModeTDR();
bool IsTdrModeTDT();
// "TDR:DUT" item; Single while "TDR:DUT" is disabled.
int GetTdrDutMode();
bool IsTdrDifferentialDut();
// TDR/TDT is on and the channel's correction ("Normalize") is on.
bool IsTdrNormalizedSource(int channel);
// Set while TDR has taken F1 over for a differential or common device.
bool TdrDifferentialMode();
// The math function index (0 F1, 1 F2) carrying channel c's corrected signal.
int TdrNormalizedFunction(int channel);
// ":OUT1:" or ":OUT2:".
QString FormatTdrOutputSuffix(int output);

// ---- settings access (channel 0..3, output 0..1, source TTdrSource) ---------------------
QString TdrChannelPath(int channel, const char* suffix);
QString TdrSourcePath(int source, const char* suffix);
// Output paths from a format with "%d" ("Shadow:TDR:Stimul:Out%d:") and a suffix.
QString TdrOutputPath(int output, const char* format, const char* suffix);
TAppleHandler* TdrHandler(const QString& path);
double TdrChannelValue(int channel, const char* suffix);
void SetTdrChannelValue(int channel, const char* suffix, double value);
int TdrChannelItem(int channel, const char* suffix);
void SetTdrChannelItem(int channel, const char* suffix, int item);
bool TdrChannelOn(int channel, const char* suffix);
void SetTdrChannelOn(int channel, const char* suffix, bool on);
// Settings at fixed paths, given as string literals.
int TdrItem(const char* path);
void SetTdrItem(const char* path, int item);
double TdrValue(const char* path);
void SetTdrValue(const char* path, double value);
bool TdrOn(const char* path);
bool IsTdrOutputOn(int output);

// ---- feature state shared by the TDR modules ------------------------------------------
struct TTdrChannelFlags {
    bool WizardConfirmed = false;  // a calibration or correction prompt was confirmed
    bool CalWarningShown = false;  // the measurement's calibration warning was shown
};
TTdrChannelFlags& TdrChannelFlags(int channel);
// The plateau window of the reference short (first and last point) per
// channel, read by the correction and the waveform's 50-ohm zone.
struct TTdrBaselineWindow {
    int First = 1;
    int Last = 1;
};
TTdrBaselineWindow& TdrBaselineWindow(int channel);
// Set while a correction wizard runs (from its prompt to its end).
bool TdrWizardRunningFlag();
void SetTdrWizardRunningFlag(bool running);

// ---- operations other TDR modules call ------------------------------------------------
// The differential set-up of F1 (or its release).
void ApplyTdrDifferentialSetup();
// The horizontal units locked by a correction (the time axis is needed).
void LockTdrHorizontalUnits();
// The function of a finished correction of channel c for DUT mode d.
void SetUpTdrNormalizedFunction(int channel, int dut);
// Routing of the channels' "Destination" items to the outputs that are on.
void ApplyTdrDestinationEnabling();
void UpdateTdrDutItems();
