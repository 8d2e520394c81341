/*
 * Defines the hook objects through which the instrument link reaches acquisition functions without
 * depending on them; each is built here with its name alone, so its function must be set
 * elsewhere.
 */
#include "instrument/AcquisitionHooks.h"

#include <QString>

THook<bool()> IsRandomSamplingHook{"IsRandomSampling"};
THook<void(int, double, double)> SetChannelOffsetLimitsHook{"SetChannelOffsetLimits"};
THook<void(int, const QString&)> ParseChannelAdcInfoHook{"ParseChannelAdcInfo"};
THook<void()> CheckAdcInfoLimitsHook{"CheckAdcInfoLimits"};
THook<void(bool)> ResetStatsOfChangedSignalsHook{"ResetStatsOfChangedSignals"};
THook<void()> SendRecLenAndTrigPosHook{"SendRecLenAndTrigPos"};
THook<bool(double)> SetTBScaleHook{"SetTBScale"};
THook<double()> GetTBScaleHook{"GetTBScale"};
THook<int()> GetAcqModeForCalcHook{"GetAcqModeForCalc"};
