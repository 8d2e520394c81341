#pragma once
// The acquisition settings under "Acq:" (mode and counts, high resolution,
// run-until limit with its actions and autosave file, segmented acquisition)
// and the accessors the acquisition and the rest of the system read them by.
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

// "Acq:Mode": 0 Sample, 1 Average, 2 EnvMinMax, 3 EnvMin, 4 EnvMax,
// 5 PeakDetect, 6 HighRes, 7 Segmented; ForCalc reports Segmented as Sample.
int GetAcqModeRaw();
int GetAcqModeForCalc();
void SetAcqModeRaw(int mode);
// "Acq:NAvg" 2..4096, "Acq:NEnv" 2..8192, "Acq:HiResBits" 12.5..16 and the
// channel set of "Acq:HiResChs" (bit c = channel c).
int GetAcqNAvg();
void SetAcqNAvg(int n);
int GetAcqNEnv();
void SetAcqNEnv(int n);
double GetAcqHiResBits();
void SetAcqHiResBits(double bits);
void SetAcqHiResChs(uint8_t channelSet);
// The high-resolution channels the model has; whether channel c averages now;
// the window N of the mean (12.5 bits: 2 ... 16 bits: 256).
uint8_t GetHiResChannelMask();
bool IsHiResChannel(int channel);
int GetHiResPoints();
// Sub-acquisitions per displayed waveform (Average 2, 4 or 8; envelopes NEnv,
// or 1,000,000 from 6001 on; else 1), the random interleave factor and the
// passes that complete one random sub-acquisition.
uint32_t GetSubAcqPerWaveform();
int32_t GetRandomInterleaveFactor();
int32_t GetRandomPassesPerAcq();
