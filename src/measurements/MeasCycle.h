#pragma once
// The measurement cycle: after each acquisition and on every refresh pass it
// decides which sources must be measured again and how much of their
// reference levels must be recomputed, measures them and writes the results.
#include "framework/Hooks.h"

// The forced-measurement flag: every enabled source is measured fully on the
// next pass.
void SetForcedMeasurement();
bool ForcedMeasurementPending();

void RunMeasurementCycle();
// level 0 = gate changed, 1 = thresholds changed, 2 = top or base changed,
// 3 = full measurement.
void MeasureSource(int Ch, int level);
// Computes and writes every entry of source Ch (of all sources when all).
void WriteResultsOfSource(int Ch, bool all);
// Definition-change nesting counter (held while definitions change).
int MeasDefinitionNesting();
void IncMeasDefinitionNesting();
void DecMeasDefinitionNesting();

// Runs after a pass that measured a source, when the limit test wants it;
// installed by the face.
using TMeasLimitPassProc = void (*)();
// Whether the limit test is on with an active slot; installed with it.
using TMeasLimitsWantedQuery = bool (*)();
void SetMeasLimitTest(TMeasLimitsWantedQuery wanted, TMeasLimitPassProc pass);

// The cycle's part of the feature's start (settings, list, annotations,
// level cache) and of its end (the jitter accumulations, the list).
void StartMeasurementCycle();
void EndMeasurementCycle();

// The "Meas:" commands above the cycle keep the definition commands of a
// source enabled to match a source that changed between a spectrum and a
// time waveform, and redraw its level editors after a scale change; the
// face fills these with them.
extern THook<void(int)> UpdateMeasSpectrumEnablingHook;
extern THook<void(int)> RefreshLevelEditorsOfSourceHook;

// "Measure..": the measurement display shows the signal's parameters, the
// first five of each axis checked.
void MeasureSignalParameters(int signal);
