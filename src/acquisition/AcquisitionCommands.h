#pragma once
// The acquisition settings under "Acq:" (mode and counts, high resolution,
// run-until limit with its actions and autosave file, segmented acquisition):
// their handlers and what their changes do. The values as read are
// acquisition/AcqSettings.h.
#include <QString>
#include <cstdint>

#include "framework/HandlerEnums.h"

void CreateAcqHandlers();
void RefreshAcqHandlers();

// "Acq:Mode" set by the program; without a command tree the mirror changes
// and the run follows.
void SetAcqModeRaw(int mode);
void SetAcqModeAverage();
// Opens the autosave file dialog; false when cancelled.
bool SelectAutosaveFile();

double PeakDetectIntervalsPerScaleUnit();
void ShowPeakDetectInterval();
void DisableAcqModesForSampling(TTBSmplMode mode);
void SendTimebaseModeForAcq();
void BreakForChannelChange();
