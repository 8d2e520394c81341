#pragma once
// Hooks for the acquisition functions the instrument link calls, each standing
// for the acquisition function of the same name without "Hook" (those the
// waveform objects call too are in waveforms/AcquisitionState.h). The
// acquisition fills them in its initialization.
#include "framework/Hooks.h"

class QString;

extern THook<bool()> IsRandomSamplingHook;
extern THook<void(int channel, double minimum, double maximum)> SetChannelOffsetLimitsHook;
extern THook<void(int channel, const QString& answer)> ParseChannelAdcInfoHook;
extern THook<void()> CheckAdcInfoLimitsHook;
extern THook<void(bool all)> ResetStatsOfChangedSignalsHook;
extern THook<void()> SendRecLenAndTrigPosHook;
extern THook<bool(double secondsPerDiv)> SetTBScaleHook;
// TTimeBaser::GetScale, seconds per division.
extern THook<double()> GetTBScaleHook;
extern THook<int()> GetAcqModeForCalcHook;
