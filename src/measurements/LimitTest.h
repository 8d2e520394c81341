#pragma once
// The limit test: every listed measurement parameter is checked against its
// own bounds after each measurement pass; tested and failed passes are
// counted per parameter, and a chosen pass/fail condition beeps, stops the
// acquisition or saves the waveforms of the sources concerned. Twelve slots of
// "Limit<n>:" handlers edit the settings of the parameter standing at that
// place of the measurement list; the settings themselves travel with their
// parameter.
#include <QString>
#include <cstdint>

#include "framework/HandlerEnums.h"

class TAppleHandler;
class TParameterOfMeas;

inline constexpr int kLimDoubleCount = 6;
inline constexpr int kLimRadioCount = 5;
inline constexpr int kLimitSlots = 12;

enum TLimMode { lmCenter = 0, lmLimit = 1 };
enum TLimCenterMode { lcmCurrMean = 0, lcmUserDef = 1 };
enum TLimDelta { ldStdDev = 0, ldUserDef = 1, ldUserPerc = 2 };
enum TLimFailWhen { lfwOutside = 0, lfwInside = 1, lfwAlways = 2 };
enum TLimNotFound { lnfIgnore = 0, lnfFail = 1, lnfPass = 2 };
enum TLimIf { liAnyFail = 0, liAllPass = 1, liAllFail = 2, liAnyPass = 3 };
enum TLimRunUntil { lruStopBtn = 0, lruFailur = 1, lruWfm = 2 };

// One of the six numbers of a slot with the editing conditions of its editor.
struct TLimDoubleParam {
    double Value = 0;
    uint64_t ColorBits = 0;
    QString Unit;
    double Min = 0, Max = 0, Mid = 0;
    int CoarseStepMode = 1;  // TAStepMode
    double CoarseStep = 1, FineStep = 0.1, Atom = 0, Feature = 0;
};

// The limit settings and counters of one listed parameter.
struct TLimitTestParameters {
    TLimDoubleParam FDoubleHndParams[kLimDoubleCount];
    uint8_t FRadioHndParams[kLimRadioCount] = {lmCenter, lcmCurrMean, ldStdDev, lfwOutside, lnfIgnore};
    bool FActive = false;
    bool FDisabled = true;
    uint32_t FFailedWfms = 0;
    uint32_t FCheckedWfms = 0;

    // The values and conditions the slot handlers are registered with.
    TLimitTestParameters();
    void Clear() { FFailedWfms = FCheckedWfms = 0; }
    double Value(TLimDoubleParams p) const { return FDoubleHndParams[p].Value; }
    uint8_t Radio(TLimRadioParams p) const { return FRadioHndParams[p]; }
};

void RegisterLimitHandlers();
// The six numbers a slot (1..12) shows, taken as the values of a parameter
// that has just come to stand there; nothing before registration.
void ReadLimitSlotValues(int slot, TLimitTestParameters& limits);
// Per-instrument initialization: the actions of Activ, Mode, UpLimit and
// LowLimit of every slot.
void RefreshLimitHandlers();
// Writes the listed parameters' settings into their slots and refills the
// parameter list of the limit page.
void RefreshLimitSlots();
// Resets the ranges of the number edits of every slot (before a setup recall).
void UpdateLimitEditConditions();
// Editing ranges and steps of a slot's numbers from its parameter's statistics.
void AdaptLimitEditsToStatistics(int slot);
// One test pass after a measurement pass.
void RunLimitTest();
// A measurement pass that measured a source is followed by a test pass: the
// handlers are registered, the test is on and a listed slot is active.
bool LimitPassWanted();
// The bounds of the parameter at list index `index`.
void ComputeLimitBounds(int index, double& low, double& high);
// The slot (1..12) has an enabled "Activ" switch that is on.
bool IsLimitSlotActive(int slot);
bool IsLimitTestOn();
// "Limit:TestOn" and every slot's "Activ" switched off (leaving statistics).
void SwitchLimitTestOff();
// The limit test has been switched on at least once.
bool LimitTestUsedOnce();
// Enables or disables the on/off switch of the test and the run-until, action
// and condition settings by whether any listed parameter has an active limit.
void CheckActiveLimits();
// The page on the left or right side is the measurement page showing its
// limit panel (panel 3).
bool IsMeasSideMenuOnLimitPanel();
// Index of the parameter chosen in "Shadow:Lim:NPar" (-1 when none).
int ChosenLimitParameter();
// The mean and unit of the chosen parameter shown in "SHADOW:Lim:AutoCenterVal".
void ShowAutoCenterValue(const QString& unit, double mean);
// Passes tested since the test was switched on, and failures summed over them.
uint32_t LimitTestedPasses();
uint32_t LimitFailures();
// The base name of limit files.
QString LimitFileBaseName();

QString LimitResFunction(TAppleHandler* Hnd, const QString& ins, bool Querry, int Tag);
QString LimitFileNameFunction(TAppleHandler* Hnd, const QString& ins, bool Querry, int Tag);

// Back to the start state (tests, end of the program).
void FinalizeLimitTest();
