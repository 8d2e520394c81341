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

// ---- settings the procedures of the layers above change ------------------------------
// The calibration sets these while it runs. Each is a program change of the
// setting's handler, as a command would make it: its after-change action
// sends it and the bound controls follow. Each answers false, changing
// nothing, while no command tree holds the setting (the caller then reaches
// the instrument its own way).
bool SetChannelBandSetting(int channel, int band);         // "Ch<n>:Band": 0 Full, 1 Middle, 2 Narrow
bool SetChannelAcqOnlySetting(int channel, bool on);       // "Ch<n>:AcqOnlyEn"
bool SetTrigStyleSetting(int style);                       // "Trig:Analog:Style"
bool SetTrigIntClkPeriodSetting(double seconds);           // "Trig:Analog:IntClkPeriod"
bool SetTrigSourceSetting(int source);                     // "Trig:Analog:Source": 0..4
bool SetTrigLevelSetting(int source, double volts);        // "Trig:Analog:Ch<n>:Level"
bool SetTrigSlopeSetting(int source, int slope);           // "Trig:Analog:Ch<n>:Slope"
// "Trig:Mode" changed as a control changes it.
bool SwitchTrigModeAsControl(int mode);
// "TB:TrigPos" alone (SetTrigPosPercent derives the delay from it as well).
bool SetTrigPosSetting(double percent);
bool SetCalibratorVoltSetting(int channel, double volts);  // "SHADOW:Ch<n>:CalVolt"
// "Trig:Analog:Style" as set; fallback while no command tree holds it.
int GetTrigStyleSetting(int fallback);
// The trigger style and the holdoff time are settings of the command tree.
bool TrigStyleIsSetting();
bool HoldoffTimeIsSetting();
