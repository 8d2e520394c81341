#pragma once
// The acquisition, timebase and trigger feature's face to the other layers:
// it brings the headers of what they use (the channel settings, the
// acquisition mode, the timebase, the run's break and control) and fills the
// hooks lower layers call. The plain state lower layers read is in
// waveforms/AcquisitionState.h, the hooks they call in
// waveforms/AcquisitionState.h and instrument/AcquisitionHooks.h.
// The folder's own files never include this header: each includes the
// header of what it uses, floor by floor (src/acquisition/FLOORS).
#include "acquisition/AcqSettings.h"
#include "acquisition/AcquisitionCommands.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/RunBreak.h"
#include "acquisition/TimebaseCommands.h"
#include "acquisition/TimeBaser.h"
#include "instrument/AcquisitionHooks.h"
#include "waveforms/AcquisitionState.h"

// Fills the hooks of waveforms/AcquisitionState.h and
// instrument/AcquisitionHooks.h (the start's hook step).
void InstallAcquisitionHooks();
// The feature's start, after the signal objects and the instrument interface
// exist: fills the hooks of waveforms/AcquisitionState.h and
// instrument/AcquisitionHooks.h, creates the low-jitter objects and starts
// the acquisition loop. Its end, at shutdown, undoes that and forgets the
// settings and the pattern-length list.
void InitializeAcquisition();
void FinalizeAcquisition();

