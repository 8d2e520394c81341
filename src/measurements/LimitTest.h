#pragma once
// The limit test: every listed measurement parameter is checked against its
// own bounds after each measurement pass; tested and failed passes are
// counted per parameter, and a chosen pass/fail condition beeps, stops the
// acquisition or saves the waveforms of the sources concerned. Twelve slots of
// "Limit<n>:" handlers edit the settings of the parameter standing at that
// place of the measurement list.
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

// The limit settings and counters of one listed parameter.
struct TLimitTestParameters {
    double Values[kLimDoubleCount];
    uint8_t Radio[kLimRadioCount] = {lmCenter, lcmCurrMean, ldStdDev, lfwOutside, lnfIgnore};
    bool FActive = false;
    bool FDisabled = false;
    uint32_t FFailedWfms = 0;
    uint32_t FCheckedWfms = 0;

    TLimitTestParameters();
    void Clear() { FFailedWfms = FCheckedWfms = 0; }
};

// The settings of a listed parameter (created with the defaults on first use).
TLimitTestParameters& LimitParamsOf(const TParameterOfMeas* p);

void RegisterLimitHandlers();
// Per-instrument initialization.
void RefreshLimitHandlers();
// Writes the listed parameters' settings into their slots.
void RefreshLimitSlots();
// Resets the limits of the number edits of every slot (before a setup recall).
void UpdateLimitEditConditions();
// One test pass after a measurement pass.
void RunLimitTest();
// The bounds of the parameter at list index `index`.
void ComputeLimitBounds(int index, double& low, double& high);
// The slot (1..12) has an enabled "Activ" switch that is on.
bool IsLimitSlotActive(int slot);
bool IsLimitTestOn();
// Passes tested since the test was switched on, and failures summed over them.
uint32_t LimitTestedPasses();
uint32_t LimitFailures();
// The base name of limit files; the name the next save will write.
QString LimitFileBaseName();

QString LimitResFunction(TAppleHandler* Hnd, const QString& ins, bool Querry, int Tag);
QString LimitFileNameFunction(TAppleHandler* Hnd, const QString& ins, bool Querry, int Tag);

// Back to the start state (tests, end of the program).
void FinalizeLimitTest();
