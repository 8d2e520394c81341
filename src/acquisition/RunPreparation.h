#pragma once
// Before every launch each acquired channel's waveform is set up for the data
// to come (point count, time axis, vertical scale and units, code-to-volts
// conversion, point-store mode) and its painting begun; statistics are reset
// when scales change; and in the fast random mode the equivalent-time window
// is computed: record length and pretrigger in 2 ns granules that cover the
// record plus the channels' delay spread, and the interpolator filter zone.
#include <cstdint>

#include "framework/Hooks.h"
#include "instrument/demo/DemoWordStream.h"

// Channels prepared since the last hand-over (bit per channel).
extern bool AcqAcquiredFlags[4];
extern double EtWindowLow;
extern double EtWindowHigh;
extern TRandomInterpFilter2 EtFilterMode;
extern bool EtWindowRequest;
extern bool EtWindowResendPending;
extern bool LowJitterRestartRequest;

// What other features do when channels are prepared for a new acquisition, in
// their fixed order ("MaskNewAcquisition" of the mask test).
extern TStepList<> AcqRunPreparationSteps;

void PrepareSignalsForRun(uint8_t mask);
void PrepareChannelSignalForRun(int channel);
// k and b of volts = code x k + b, attenuation included.
void ChannelCodeConversion(int channel, double& k, double& b);
// Averaging count 1, sub-acquisition and pass counters 0.
void ResetAcqCounters();
// ResetAcqCounters, then the measurement statistics of every signal Ch1..M4
// whose scale changed (all of them when all).
void ResetStatsOfChangedSignals(bool all);
void RunToSingle();
// Per enabled channel: deskew + zero times; their extremes.
void ComputeChannelDelays(double& minimum, double& maximum);
void ComputeEtWindow();
void SendEtWindowZones(double low, double high);
void ResendStoredEtWindow();
int32_t EtIntervalToCode(double x);
void SendFastRandomModeFlags(bool shortRecord, bool earlyLeftEdge);
// Forgets the fast random switches last sent (a fresh instrument).
void ResetFastRandomFlagCache();
