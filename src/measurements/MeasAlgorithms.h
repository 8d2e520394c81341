#pragma once
// Computes one listed parameter from the current points of its source and the
// source's reference levels: time, level, two-source and jitter parameters.
// A parameter that cannot be computed gives the absent (undefined) value.
// Each parameter is one function, named by its row of the parameter table
// (MeasParamTable.h); the rows stand after the functions in the .cpp.
#include <QString>

#include "measurements/MeasParams.h"

// Computes list entry index: value, unit text, and mixed when a two-source
// parameter combines a time source with a spectrum source. Labels of the
// entry are placed at the points used.
void MeasureParameter(int index, double& value, QString& unit, bool& mixed);

// Building blocks; anns may be null.
// Time of the first (or last) edge of a polarity in the gate.
double EdgeTime(int Ch, bool rising, bool last, TAnnsAray* anns = nullptr);
double ExtremeInGate(int Ch, bool max, int& point);
bool FindCycleWindow(int Ch, int& start, int& count, double& end, TAnnsAray* anns = nullptr);
double MeasurePeriod(int Ch, bool countOnly, bool wantRising, bool dutyMode, bool& firstIsRising,
                     TAnnsAray* anns = nullptr);

// Restarts the statistics of every entry measured on Ch (16: all sources)
// and the jitter accumulation of every source.
void ResetStatisticsOfSource(int Ch);
// Restarts the statistics and limit counters of every entry.
void ClearMeasStatistics();
// Frees the jitter accumulation of sources no listed jitter parameter uses.
void FreeUnusedJitterHists();
// Set when a source is measured: jitter parameters add the waveform once.
void SetJitterRestart(int Ch);
// The jitter accumulation of a source exists.
bool JitterHistExists(int Ch);
