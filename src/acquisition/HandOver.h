#pragma once
// The hand-over after a complete acquisition cycle (in roll sampling every
// few timer ticks): the new waveforms go to every consumer in one fixed order
// (channel statuses and derived waveforms, display, histogram, database,
// run-until limit), then the refresh pass runs. The refresh pass also runs
// alone on every step while stopped and carries out deferred work.
#include <cstdint>

#include "framework/Hooks.h"

void AfterAcquisitionProcessing(bool roll);
void AcquisitionIdleRefresh(bool full, bool inside);
void ProcessRollModeSignals();
void FinishAcquisitionOnStop();
// Statuses of the channels after an acquisition, then the derived waveforms.
void UpdateChannelStatusesAfterAcq();
// Run-until with Save: every enabled channel to "<Acq:FileName>_<count>_Ch<n>"
// in the format of "Acq:FileFormat".
void AutosaveAcquiredChannels();
// The trace layers of sources not shown on a screen go.
void RemoveHiddenSignalLayers();
// Set by FinishAcquisitionOnStop when waveforms were counted; the next refresh
// pass zeroes the count.
extern bool AcqCounterResetPending;

// Called at the hand-over's place for the consumers that other parts of the
// program install (tests use it to watch the order).
using TAcqHandOverHook = void (*)(bool roll);
void SetAcqHandOverHook(TAcqHandOverHook hook);
// While a jitter analysis exists it takes the hand-over: its step runs after
// the pattern-length search and the steps after it do not (filled by the
// jitter analysis; answers whether it took the hand-over).
extern THook<bool()> JitterAnalysisHandOverHook;
// A running autoscale takes the hand-over alone: its step (filled by the
// acquisition's start, as the procedures stand above the run).
extern THook<void()> AutoscaleHandOverHook;
// The hand-over's steps, in their fixed order; the slots of other features
// (the running ADC branch, channel and time-base calibrations' steps, the
// running O/E calibration's step, "TdrNormalization", "XYDisplay", "Display",
// "TdrExcessReadout", "Histogram", "EyeMeasure", "MaskRunUntil") are filled by
// them at start-up, and so are the slots of the acquisition's own procedures
// ("LowJitterAdaptation", "PatternSearch", "LowJitterRenewal",
// "LowJitterPhaseZero"), which stand above the run. The argument is roll.
// Scales are checked once per sub-acquisition, by its preparation; the
// consumers here read that check.
extern TStepList<bool> AcqHandOverSteps;
// The refresh pass's steps, in their fixed order ("LanguageChange" and
// "Calibration" of the calibration schedule, "MousedSignal" and "Display"
// of the display, "MaskIdleRefresh" (the mask layer) and "MaskDatabaseTest" of
// the masks, "HistRefresh", "EyeDatabase" of the eye measurement,
// "MeasurementCycle" and "MeasAnnotations" of the measurements,
// "TdrMeasurements" of TDR are filled by them).
extern TStepList<> AcqIdleRefreshSteps;
// The refresh pass now running was started inside a hand-over (an acquisition
// is under way).
bool RefreshPassInsideHandOver();
// The refresh pass now running is a full one (a step while stopped): only
// such a pass repaints the histogram's bars and window frame; after a
// hand-over its own histogram step has painted them.
bool RefreshPassIsFull();
// The measurements' statistics, reset by the run preparation for sources whose
// scales changed: whether the measurements are shown, and the reset of one
// source's statistics.
extern THook<bool()> IsMeasDisplayOnHook;
extern THook<void(int source)> ResetStatisticsOfSourceHook;
// The eye measurement restarts when the scale of its source changed (the
// statistics reset of the run preparation calls it).
extern THook<void(int source)> EyeSourceScaleChangedHook;

// Hand-overs and refresh passes since start-up (for the shell's checks).
int64_t AcqHandOverCount();
int64_t AcqIdleRefreshCount();

// The flag-register polling timer of the main window (no effect of its own):
// off while an acquisition cycle runs, on once the run control stopped.
bool FlagRegisterReadingEnabled();
void SetFlagRegisterReadingEnabled(bool value);
