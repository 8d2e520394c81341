#pragma once
// The trigger's source and internal clock as the acquisition and the texts
// above the screens read them, with or without a command tree; the "Trig:"
// commands (acquisition/TriggerCommands.h) keep them.
#include <QString>

// "Trig:Analog:Ch<n>:<kind>" of source index 0..4 (Ch1..Ch4, Ext).
QString TrigSourcePath(int source, const char* kind);
// The source index as last set, read while no command tree exists.
int& TriggerSourceFallback();
// Index of "Trig:Analog:Source" in its list, folded for the model's inputs.
int GetTrigSourceRaw();
int GetTrigSource();
QString GetTrigSourceName();
int GetTrigSensitivity(int source);  // 0 High, 1 Low, 2 Var
// "Trig:Analog:IntClkPeriod", seconds.
double GetIntClkPeriod();
// The frequency counter's correction factor: 1 + "Flash:TB:TuneFCount" x 1e-6.
double GetFreqCounterCorrection();
