#pragma once
// Ending the acquisition in progress: what every setting change that the
// record must not mix, the command sender before each command, and the run
// control's Stop do. It sits with the settings, below the loop that drives
// the run, so that a setting can break the run it changes.

// Ends the acquisition in progress. With resetCounter the count of waveforms
// acquired since the last change restarts and the next step begins a fresh
// cycle with cleared traces. When a run is in progress its mark is cleared
// and, with an instrument, "ACQ:BREAK" is sent and the rest of the data
// stream drained. Installed as the command sender's pre-send hook.
void BreakAcquisition(bool resetCounter);
// The sub-acquisition of the cycle in progress, running or ended but not yet
// counted, is given up: the cycle goes on with a new launch of it. A break of
// a running stream does this; the Stop of the run control does it too.
void GiveUpSubAcquisition();
