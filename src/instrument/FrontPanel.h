#pragma once
// The front-panel accessory: a small controller behind the channel inputs that
// tells which inputs carry a probe adapter (by ADC codes on sense lines) and
// raises an alarm when a sense code leaves its window. It is reached through
// the instrument's command channel: byte frames written as hexadecimal text go
// out in "Probe:Sendcommand", answers come back through "Probe:GetAnswer?".
//
// Channels are 0..3 here; the accessory's ADC indexes are 0..7, of which 2..5
// are the channel inputs.
#include <QString>
#include <array>
#include <cstdint>

class TAppleHandler;

using TFrontPanelInputs = std::array<bool, 4>;    // per channel
using TFrontPanelCodes = std::array<uint16_t, 4>;  // per channel
using TFrontPanelSenseCodes = std::array<uint16_t, 8>;  // per ADC index

// The ADC index that is not a channel input.
inline constexpr int kFrontPanelNoChannel = 16;
// Sense codes at or above these mean no adapter: by polling, and after an alarm.
inline constexpr int kFrontPanelPollAbsentCode = 62768;
inline constexpr int kFrontPanelAlarmAbsentCode = 62000;
// An accessory that keeps reporting alarms is left alone after this many passes.
inline constexpr int kFrontPanelMaxAlarmPasses = 64;

int GetFrontPanelAdcOfChannel(int channel);  // 0 -> 4, 1 -> 5, 2 -> 2, 3 -> 3
int GetFrontPanelChannelOfAdc(int adc);      // the inverse, kFrontPanelNoChannel for others
bool IsFrontPanelAdcInput(int adc);          // 2..5

// ---- state --------------------------------------------------------------------------------
// The accessory answered at instrument start.
bool FrontPanelDetected();
void SetFrontPanelDetected(bool value);
// The model has the accessory port and the accessory was detected.
bool IsFrontPanelAvailable();
// The presence last shown (initially none).
TFrontPanelInputs FrontPanelPresence();
// The attenuator-adapter label of each channel, shown only while its input
// is present; the channel settings install them.
void SetFrontPanelAdapterLabel(int channel, TAppleHandler* handler);
// Back to the start-up state (no accessory, nothing present, no labels).
void ResetFrontPanelState();

// ---- frames -----------------------------------------------------------------------------------
// "Probe:Sendcommand" with the frame, for frames without an answer.
void SendProbeCommand(const QString& frame);
// Frame "1": the device type answer contains "32 41".
bool DetectFrontPanel();
// All eight sense codes ("2 60 0" and "2 60 1"); false when the answer is not
// sixteen hexadecimal bytes.
bool ReadFrontPanelSenseCodes(TFrontPanelSenseCodes& codes);
// The raw 16-byte read as two answers joined by a blank.
QString ReadFrontPanelSenseText();
// Alarm per channel ("2 07 0" asked twice, the second answer counts); after
// an accessory reset every channel is in alarm.
TFrontPanelInputs ReadFrontPanelStatus();
// The sense code of each channel; a code beyond 16 bits reads as 0.
TFrontPanelCodes ReadFrontPanelAdcCodes();
// The window around a code: +-100, held within 0..0xFFFF.
void CalcFrontPanelAlarmWindow(int code, int& high, int& low);
// Frame "2 70 k hh hl lh ll", each byte written " %X".
QString FrontPanelAlarmWindowFrame(int adc, int high, int low);
void SetFrontPanelAlarmWindow(int adc, int high, int low);
// Frame "2 93 0 xx 3C 3C 3C": xx is the set of present channels (0x04 << channel).
QString FrontPanelPowerFrame(const TFrontPanelInputs& present);

// ---- presence and alarms ----------------------------------------------------------------------
// Presence by sense codes; shows a change.
void PollFrontPanelInputs();
// Shows the presence: adapter labels, and the input power when available.
void UpdateFrontPanelInputs(const TFrontPanelInputs& present);
// Re-arms the windows of the channels in alarm until none is left, then
// shows a changed presence. With force the first pass treats every channel as
// in alarm.
void HandleFrontPanelAlarm(bool force);
// Unless the link is lost, when available: with force, or when the
// instrument reports an alarm, HandleFrontPanelAlarm.
void CheckFrontPanelAlarm(bool force);
// The data stream reported an accessory interrupt: the acquisition is broken
// and the alarm handled after 50 ms.
void HandleFrontPanelAlarmNow();

// ---- where the program calls in ---------------------------------------------------------------
// Instrument start: with the accessory port, detects the accessory and, with
// a connected instrument that has none, says "Front Panel is absent".
void DetectFrontPanelAtStart();
// Per-instrument initialization: enables the interrupt and checks the alarm
// as the firmware allows.
void InitFrontPanelForInstrument();
// The 2-second schedule of the idle refresh.
void FrontPanelScheduledCheck();
