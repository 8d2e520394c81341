#pragma once
// The analog trigger as "Trig:" commands: mode (free run or triggered),
// source, style, the internal-clock period and, per source, level (volts at
// the instrument input), slope, sensitivity and hysteresis (percent), shared
// by all sources on request. The routine that registers them also registers
// the holdoff and pattern-lock commands (acquisition/Holdoff.h), the trigger
// frequency commands (acquisition/TrigFreqMeasure.h) and the logic, pulse and
// advanced trigger trees, which only hold values: the analog trigger is
// always the one in force.
//
// Trigger source index: 0..3 Ch1..Ch4, 4 the external input; per-source
// commands are named "Ch1".."Ch5". The handlers stand in TriggerHandlers()
// (acquisition/TriggerSettings.h). The plain values other layers read
// (GetTrigBasicStyle, GetTrigLevel, GetTrigSlope, GetTrigHardwareSource) are
// kept in waveforms/AcquisitionState.h: the change action of each setting
// publishes its value there, then sends it to the instrument through its
// typed setter, which the demo instrument hears too.
#include <QString>
#include <cstdint>

#include "framework/HandlerEnums.h"

class TAppleHandler;

// Fills the trigger's hooks of waveforms/AcquisitionState.h (from the
// acquisition's InstallAcquisitionHooks).
void InstallTriggerHooks();
// Registration, once, in the fixed order of the command tree.
void CreateTrigHandlers();
// Per-instrument initialization: model adaptation, then every action once.
void RefreshTrigHandlers();
// The source items for the model's inputs ("Ch1,Ch2,Ch3,Ch4,Ext",
// "Ch1,Ch2,Non,Ext" or "Ch1,Non,Non2,Ext").
void SetTrigSourceItems();
// Called with the channel-count set-up of the instrument start; nothing to do.
void TrigHandlersInitHook();

// ---- accessors (the source and the internal clock: acquisition/TriggerSettings.h) -----
double GetTrigHysteresis(int source); // percent
// Level at the probe tip: the level times the source channel's attenuation.
double GetTrigLevelAtProbe(int source);
// "Trig:Mode" as set: 0 Free, 1 Trig.
int GetTrigModeSetting();
// "Trig:Mode" (0 Free, 1 Trig), but 1 whenever the style is IntClock.
int GetEffectiveTrigMode();
bool IsTrigShared();
bool IsTrigHardwareSource(int source);
bool IsTrigStyleDivider();
// The style for fast signals on this model.
TTrigBasicStyle GetHighFrequencyTrigStyle();
double GetTrigSourceZeroTime();
int GetAdvancedTrigStyle();
// The logic and pulse trees' level preset value (volts); presets 0 and 1 have none.
double TrigLevelPresetValue(int preset);

// Called by the stream decoding while "Trig:Mode" is Trig: a trigger shows the
// state "Trig'd", no trigger for more than 1 s "Not trig" (acquisition/AcqTopTexts.h).
void UpdateTriggerStateText(bool triggered);

// Enabling rules for the low-jitter mode and the sampling mode.
void ApplyLowJitterModeToTrigger();
void UpdateTriggerForSamplingMode();

// The main window's trigger level editor and slope buttons follow the source.
void BindMainTrigLevelControls();

// A level dragged on a screen (at the probe tip), stored at the channel's input.
void SetTrigLevelFromScreen(int channel, double level);
