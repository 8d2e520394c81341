#pragma once
// The vertical settings of the input channels as "Ch1:".."Ch4:" commands:
// display and acquisition switches, scale, offset, position, deskew, band,
// inversion, probe attenuation, the TDR vertical scales and the fixed labels,
// what each change does to the display and the instrument, their
// re-application at every instrument start and the adaptation to the model's
// channel count. Scale and position are display settings and never sent; the
// instrument gets offset, band, inversion, the acquired set and the
// calibration voltages.
#include <QString>
#include <cstdint>

#include "framework/Hooks.h"

class TAppleHandler;

// Registers every channel handler (once, while the command tree is built).
void CreateChannelHandlers();
// Per-instrument initialization: ADC information, then every present
// channel's settings applied in a fixed order, absent channels hidden.
void RefreshChannelHandlers();
// Adapts the channel buttons and the present-channel set to the model.
void ApplyNumberOfChannels();
// The main window adapts its channel items to the channel count (1, 2 or 4);
// filled by the main window.
extern THook<void(int ChannelsCount)> NumberOfChannelsAppliedHook;
// Brings the common band switch ("SHADOW:AllChsBand") in step with the channels.
void SyncAllChannelsBand(bool fromCommonSwitch);
void RetargetChannelKnobMnemonics(int channel, bool noBreak);
// Switches "Display" and "AcqOnlyEn" of the channel Off from the program.
void SetChannelDisplayOff(int channel);
// "AcqOnlyEn" of channel 0..3.
bool ChannelAcqOnlyEnabled(int channel);
void UpdateChannelHandlerStates(int channel);
void BreakIfGradedPersistence(int channel);
void RefreshScaleAndOffsetControls();
void RefreshPositionDependentControls();
// Set by a position change; the hand-over refreshes the dependent controls
// once after the next complete acquisition.
bool ChannelPositionRefreshPending();
void SetChannelPositionRefreshPending(bool value);

// The two top-text rows of a channel: 0 the scale ("100 mV/"), 1 the offset.
QString ChannelTopText(int channel, int row);
