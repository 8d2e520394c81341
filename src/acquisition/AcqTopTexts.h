#pragma once
// The texts the acquisition writes into the status zones above the screens:
// the trigger zone (source with slope, style and sensitivity in row 0; trigger
// state, measurement dot or segment number, and trigger frequency in row 1)
// and the run-state cell of the acquisition and timebase zone. The cells are
// kept here; the window that shows the zones installs a sink to be told of
// every change (zone 4 acquisition/timebase, 5 trigger).
#include <QString>
#include <cstdint>

#include "framework/Hooks.h"

using TTopTextCellSink = void (*)(int zone, int row, int column, const QString& text, uint32_t color);
void SetTopTextCellSink(TTopTextCellSink sink);

inline constexpr int kZoneAcqTB = 4;
inline constexpr int kZoneTrig = 5;

QString TopTextCell(int zone, int row, int column);
uint32_t TopTextCellColor(int zone, int row, int column);

// Trigger zone.
void ShowTriggerSourceTopText();
void ShowTriggerStateTopText(int state);
int TriggerStateShown();
// Stores the shown trigger frequency (Hz) and writes it.
void SetTriggerFrequencyTopText(double hz);
double ShownTriggerFrequency();
void ShowTriggerFrequencyTopText();
// The dot of a pending measurement; a shown frequency above 30 kHz is dropped.
void BlinkTriggerDotTopText();
// "Sg n" while a segmented run is received; 0 empties the cell.
void ShowSegmentTopText(int segment);
// The 40 ms after a frequency was written; then the dot goes.
void ClearTriggerDotAfterDelay();

// Run state or waveform count of the acquisition zone.
void ShowRunStateTopText(bool clear);

// Back to the start values (a new program start).
void ResetTopTexts();

// The cells a setting's change action writes at once, so that the new value
// shows without waiting for a waveform or a refresh pass. The zones belong to
// the window; the display fills these writers.
extern THook<void(int channel, int row, const QString& text)> WriteChannelZoneTextHook;
extern THook<void(int cell, const QString& text)> SetAcqTimebaseTopTextHook;
extern THook<void()> ShowAcquisitionKindTopTextHook;
extern THook<void()> ShowAcquisitionModeTopTextHook;
extern THook<void(uint8_t channelMask, double bits)> ShowChannelBitsTopTextHook;

// Timebase cells of the acquisition zone: 0 the scale ("20 ns/"), 1 the
// sample rate ("10 GS/s"), 2 the record length ("2 KS", "500 S").
void ShowTimebaseScaleTopText();
void ShowSampleRateTopText();
void ShowRecordLengthTopText();
// In high resolution each channel of its set shows the bits; otherwise none.
void ShowHighResolutionTopText();
