#pragma once
// The acquisition settings under "Acq:" (mode and counts, high resolution,
// run-until limit with its actions and autosave file, segmented acquisition)
// and the small accessors the acquisition code derives from them. The
// accessors shared with the rest of the system are declared with the
// acquisition services.
#include <QString>
#include <cstdint>

#include "framework/HandlerEnums.h"

void CreateAcqHandlers();
void RefreshAcqHandlers();

bool IsAverageAcqMode();
bool IsSegmentedAcqMode();
void SetAcqModeAverage();
// The settings' mirrors back to their start values, at the end of the
// program: an acquisition run on without it (no command tree) never asks for
// the ended program's run-until count.
void ForgetAcquisitionSettings();
bool IsRunUntilNAcq();
bool IsRunUntilBeep();
bool IsRunUntilSave();
int GetAcqFileFormat();  // 0 Binary, 1 Verbose, 2 YOnly
// The autosave base name (with the format's extension) and folder.
QString GetAutosaveBaseName();
QString GetAutosaveFolder();
// Opens the autosave file dialog; false when cancelled.
bool SelectAutosaveFile();

double GetRecordPointsPerPass();
int32_t GetAcqPointsPerChannel(bool withMargins);
int GetMaxDeskewMargin();
int GetMinDeskewMargin();
double PeakDetectIntervalsPerScaleUnit();
void ShowPeakDetectInterval();
void DisableAcqModesForSampling(TTBSmplMode mode);
void SendTimebaseModeForAcq();
void BreakForChannelChange();

// Segments: 0-based indexes of the 1-based settings.
int GetSelectedSegment();
void SetSelectedSegment(int index);
int GetFirstSegment();
void SetFirstSegment(int index);
int GetLastSegment();
void SetLastSegment(int index);
int GetSegmentCount();
void SetSegmentCount(int n);
int GetSegmentViewMode();  // 0 Off, 1 Overlay, 2 OverSel
void SetSegmentViewMode(int mode);
void SetSegmentEditMaximum(int n);
void UpdateSelectedSegEnabled(bool flag);
void SetSegmentHandlersEnabled(bool segmented);
