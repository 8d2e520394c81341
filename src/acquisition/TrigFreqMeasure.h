#pragma once
// The trigger frequency from the instrument's frequency meter: a periodic
// check from the refresh pass (at most every 1.5 s, a slow measurement left
// running and polled later), timed measurements for autoscale and remote
// queries, a quick one for the low-jitter adaptation, and the remote commands
// "Trig:GetFreq", "Trig:Freq:Last" and "Trig:Freq:Meas". What is shown is a
// bit rate in Hz: the meter result, corrected, times the style's input
// prescaler and the external divider.
#include <QString>

class TRootTreeSpider;

// The periodic check (forced measures at once).
void MeasureTrigFreqIfDue(bool forced);
// Abandons a running measurement; the next check measures at once (through
// RestartTrigFreqMeasure of waveforms/AcquisitionState.h, which it fills).
void RestartTrigFreqMeasurement();
void InstallTrigFreqMeasureHooks();
// A measurement waited for at most timeoutMs (10..1000): Hz, 0 when not ready.
double MeasureTrigFreqNow(int timeoutMs);
// Hz at the trigger input; -1 x prescaler when the meter is not ready.
double MeasureTrigFreqQuick();
// The answer of a remote query while stopped; -1 while the link is lost.
double MeasureTrigFreqForQuery();
bool TrigFreqMeasurementPending();
void ForgetTrigFreqMeasurement();

// The command registrations (in their places of CreateTrigHandlers).
void RegisterTrigGetFreqCommand(TRootTreeSpider* r);
void RegisterTrigFreqQueryCommands(TRootTreeSpider* r);

// A short wait of the acquisition's own procedures; nothing waits headless.
void AcqPauseMs(int ms);
