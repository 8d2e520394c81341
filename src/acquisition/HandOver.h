#pragma once
// The hand-over after a complete acquisition cycle (in roll sampling every
// few timer ticks): the new waveforms go to every consumer in one fixed order
// (channel statuses and derived waveforms, display, histogram, database,
// run-until limit), then the refresh pass runs. The refresh pass also runs
// alone on every step while stopped and carries out deferred work.
#include <cstdint>

void AfterAcquisitionProcessing(bool roll);
void AcquisitionIdleRefresh(bool full, bool inside);
void ProcessRollModeSignals();
void FinishAcquisitionOnStop();
// Statuses of the channels after an acquisition, then the derived waveforms.
void UpdateChannelStatusesAfterAcq();
// Set by FinishAcquisitionOnStop when waveforms were counted; the next refresh
// pass zeroes the count.
extern bool AcqCounterResetPending;

// Called at the hand-over's place for the consumers that other parts of the
// program install (tests use it to watch the order).
using TAcqHandOverHook = void (*)(bool roll);
void SetAcqHandOverHook(TAcqHandOverHook hook);
// Hand-overs and refresh passes since start-up (for the shell's checks).
int64_t AcqHandOverCount();
int64_t AcqIdleRefreshCount();

// The flag-register polling timer of the main window (no effect of its own):
// off while an acquisition cycle runs, on once the run control stopped.
bool FlagRegisterReadingEnabled();
void SetFlagRegisterReadingEnabled(bool value);
