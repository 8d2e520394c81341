#pragma once
// What the acquisition needs of the TDR/TDT feature, which sits above it. The
// feature fills these hooks and its step slots of the hand-over and refresh
// pass at start-up; while one is empty the acquisition behaves as on an
// instrument without a step generator: channels in volts, a time axis,
// nothing to step or to measure.
#include "framework/Hooks.h"

class TSignalObj;

// Vertical unit code of channel 0..3: 0 volts, 1 rho, 2 ohm, 3 gain. The
// channel a running normalization wizard works on reports volts unless
// includeWizardChannel.
extern THook<int(int channel, bool includeWizardChannel)> TdrVerticalUnitHook;
// The horizontal unit while the distance display is on: 0 time, 2 metre,
// 3 foot, 4 inch; -1 while TDR/TDT is off (also while the hook is empty).
extern THook<int()> TdrDistanceUnitHook;
// Seconds of a distance in unit 2..4 and back (the absent value when the
// conversion has no answer; the value itself while the hook is empty).
extern THook<double(int unit, double distance)> TdrDistanceToTimeHook;
extern THook<double(int unit, double seconds)> TdrTimeToDistanceHook;
// Run preparation: copies a channel's TDR settings into its waveform.
extern THook<void(int channel, TSignalObj& signal)> TdrPrepareChannelHook;

// Set by run preparation for every prepared channel, cleared by a
// successful excess L/C calculation; the hand-over's "TdrExcessReadout" slot
// redraws the readout while it is set.
extern bool TdrExcessReadoutPending;
