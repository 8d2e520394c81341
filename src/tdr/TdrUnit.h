#pragma once
// Start and end of the TDR/TDT subsystem: the services it offers the layers
// below (the channel units and distance conversions of the acquisition, the
// wizard's and the readouts' steps of the hand-over, the Normalize operation
// of the math functions) are installed here, and its page class registered.
class TSignalObj;

// Fills the acquisition's TDR hooks and its hand-over and refresh-pass slots.
void InstallTdrHooks();
void InitTdrUnit();
void FinalizeTdrUnit();

// The TDR copy of the run preparation: a channel's reference values, 50-ohm
// zone and correction switch into its waveform while TDR/TDT is on.
void CopyTdrSettingsIntoSignal(int channel, TSignalObj& signal);
