#pragma once
// Holdoff of the trigger, by time (fixed or random between two limits, in
// seconds) or by a number of trigger events, and the pattern lock built on
// it: with the pattern length L (bits) as the event count every acquisition
// starts at the same bit of a repeating pattern, a start bit chooses which,
// and stepping the start bit from cycle to cycle builds an eye line bit by
// bit. The event rate is measured with the instrument's frequency meter (Hz).
// The commands are registered by CreateTrigHandlers (acquisition/TriggerCommands.h).
#include <QString>
#include <cstdint>

#include "framework/HandlerEnums.h"
#include "framework/Hooks.h"

class QTimer;
class TAppleHandler;
class TDoubleEditApplHandler;
class TIntEditApplHandler;
class TLabelApplHandler;
class TOnOffAppleHandler;
class TRadioSwApplHandler;
class TRootTreeSpider;

// The holdoff and pattern-lock handlers of the current command tree (all null
// while none is registered), kept by their registration.
struct THoldoffHandlers {
    int Generation = -1;
    TRadioSwApplHandler* Mode = nullptr;             // "NOGPIB:Trig:HoffPattMd"
    TRadioSwApplHandler* HoldoffMd = nullptr;        // "INSTR:Trig:HoldoffMd"
    TDoubleEditApplHandler* Time = nullptr;          // "Trig:HoldoffTime"
    TDoubleEditApplHandler* UserTime = nullptr;      // "NOGPIB:HoldoffTime"
    TDoubleEditApplHandler* RandMin = nullptr;       // "Trig:HoffRandMin"
    TDoubleEditApplHandler* UserRandMin = nullptr;   // "NOGPIB:HoffRandMin"
    TDoubleEditApplHandler* RandMax = nullptr;       // "Trig:HoffRandMax"
    TDoubleEditApplHandler* UserRandMax = nullptr;   // "NOGPIB:HoffRandMax"
    TIntEditApplHandler* Events = nullptr;           // "Trig:HoldoffEvents"
    TRadioSwApplHandler* PatternLockMode = nullptr;  // "INSTR:Trig:PatternLockMode"
    TIntEditApplHandler* PattLen = nullptr;          // "Trig:PattLen"
    TIntEditApplHandler* ExtDivider = nullptr;       // "Trig:ExtDivider"
    TLabelApplHandler* DataRateLabel = nullptr;      // "SHADOW:Trig:DRateLabel"
    TIntEditApplHandler* PattDelay = nullptr;        // "Trig:PattDelay"
    TOnOffAppleHandler* PattAddDelay = nullptr;      // "Trig:PattAddDelay"
    TOnOffAppleHandler* PattEyeLine = nullptr;       // "Trig:PattEyeLine"
    TIntEditApplHandler* PattScanBits = nullptr;     // "Trig:PattScanBits"
};
THoldoffHandlers& HoldoffHandlers();

// The process-wide state of holdoff by events and pattern lock.
class THoldoffModeObj {
public:
    THoldoffModeObj();
    ~THoldoffModeObj();
    THoldoffModeObj(const THoldoffModeObj&) = delete;
    THoldoffModeObj& operator=(const THoldoffModeObj&) = delete;

    static THoldoffModeObj& Instance();
    // Before every acquisition: a due re-check of the event rate.
    static void CheckAndCorrectFreqForPatternLockMode();

    void CorrectLimitsOfStartBitAndScanBits();
    int32_t GetCodeOfRegisterForBit(int32_t bit) const;
    int32_t SummaryInternalHoffByEventsDivideger() const;
    int32_t GetSummaryAllHoffByEventsDividers() const;
    double GetInputFreq() const { return FInputDividerForTrig * FTriggerFreq; }
    double GetBitRate() const { return GetInputFreq() * FExtDivider; }
    double GetFreqMeterFreq() const;

    void SetExtDivider(int32_t v);
    void SetFindPatternTrigger_Calibration_Process(bool v);
    void SetFreqMeterDivider(int32_t d);
    void SetHoff_By_Events(bool v);
    void SetHoldoffByEventsFreq(double f);
    void SetInputDividerForTrig(int32_t v);
    void SetMinHoldoffSec(double s);
    void SetEventsOrPatternLength(int32_t v);
    void SetPatternLock(bool on);
    void SetTriggerFreq(double f);

    double FHoldoffByEventsFreq = 0;
    int32_t FExtDivider = 1;
    int32_t FEventsOrPatternLength = 127;
    bool FPatternLock = false;
    double FMinHoldoffSec = 2e-6;
    bool FEveryBit = false;
    bool FHoff_By_Events = false;
    int32_t FKratnostjPatternaOrEvents = 1;
    QTimer* FTimer = nullptr;
    bool FMustMeasFreq = false;
    bool FFindPatternTrigger_Calibration_Process = false;
    double FTriggerFreq = 0;
    int32_t FInputDividerForTrig = 1;
    int32_t FFreqMeterDivider = 1;

    // Back to the state after creation (a fresh program start).
    void Reset();

private:
    void RecalcEventsMultiplicity();
    void UpdateDataRateText();
};

// The lowest holdoff time the instrument may be given (seconds).
class THoldoffTimeLimitator {
public:
    static THoldoffTimeLimitator& Instance();
    void SetHoldoffTimeLimit(double seconds);
    double HoldoffTimeLimit() const { return FHoldoffTimeLimit; }
    double FHoldoffTimeLimit = 0;
};

// ---- registration (in the order of CreateTrigHandlers) -------------------------------
// The rows up to "Trig:HoldoffEvents" (before the analog trigger commands).
void RegisterHoldoffHandlers(TRootTreeSpider* r);
// The pattern-lock rows (after the analog trigger commands).
void RegisterPatternLockHandlers(TRootTreeSpider* r);
// Per instrument, from RefreshTrigHandlers: holdoff minimum and the actions in their order.
void RefreshHoldoffHandlers();
void ForgetHoldoffState();

// ---- accessors ------------------------------------------------------------------------------
THoldoffAndPatternMode GetHoldoffAndPatternMode();
void SetHoldoffAndPatternMode(THoldoffAndPatternMode mode);
bool IsPatternHoldoffMode();
int GetPatternLockMode();     // "INSTR:Trig:PatternLockMode": 0 Off, 1 AutoDetect, 2 Manual
int GetInstrHoldoffMode();    // "INSTR:Trig:HoldoffMd": 0 Time, 1 Random, 2 Events
int GetHoldoffEvents();
double GetHoffRandMin();
double GetHoffRandMax();
bool IsPatternEyeLineMode();
bool IsPatternEyeLineAveraging();
// The settings' values, changed from the program; the plain values of
// waveforms/AcquisitionState.h (IsHoldoffByEvents, GetTrigPatternLength,
// GetTrigPatternDelay, GetHoldoffTimeSec) follow them.
void ChangeTrigPatternLength(int bits);
void ChangeTrigPatternDelay(int bits);
void ChangeHoldoffTime(double seconds);
double HoldoffTimeOfSettings();
// The holdoff time setting takes the upper limit the instrument start set.
void ApplyHoldoffTimeMax();
// Fills the holdoff's hooks of waveforms/AcquisitionState.h and EyeLineBuffers.h.
void InstallHoldoffHooks();
// Sets "Trig:PattLen" and then "Trig:HoldoffEvents" to n from the program.
void SetPatternLength(int n);
// Returns to the last mode that was no pattern mode.
void ReturnToLastNonPatternMode();

// The pattern search stands above the settings: entering the automatic
// pattern mode starts it, and a length typed while its window is open stays
// its own (both filled by the acquisition's start).
extern THook<void(double bitRate)> AutoPatternModeEnteredHook;
extern THook<bool()> PatternSearchWindowOpenHook;

// ---- eye-line scan of the start bit ------------------------------------------------------
// At the start of each acquisition cycle in eye-line mode.
void AdvancePatternScanBit(bool restart);
bool PatternScanRestartRequested();
void ClearPatternScanRestart();
void RequestPatternScanRestart();
void UpdatePattScanBitsLimit();
// The eye-line averaging buffers are wanted while the pattern eye-line scan is
// on and "Acq:Mode" is Average; when they cannot get their memory "Acq:Mode"
// returns to Sample.
void UpdateEyeLineMode();

// ---- event rate -------------------------------------------------------------------------------------
bool MeasureHoldoffByEventsFreq();
bool SearchFreqMeterDivider();
void RecheckHoldoffByEventsFreq();
void ShowLowTriggerFrequencyWarning();
// Every present, enabled channel loses its points and live traces.
void ClearChannelLiveTraces();
