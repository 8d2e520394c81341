#pragma once
// The row of status zones above the screens: one per channel, one for
// acquisition and timebase, one for the trigger and one for the display, each
// with two rows of cells, and the writers that put texts into their cells
// with their colours. Cells are (row, column), counted from 0. The trigger
// zone and the run-state cell are written by the acquisition
// (acquisition/AcqTopTexts.h); the zones show its cells.
#include <QString>
#include <cstdint>

#include "acquisition/AcqTopTexts.h"

class QWidget;
class TTopTextZone;

enum TTopTextZoneIndex { ttzCh1, ttzCh2, ttzCh3, ttzCh4, ttzAcqTB, ttzTrig, ttzDisplay };

// Places the seven zones on the main window's top-text panel (when it is shown).
void InitTopTextZones(QWidget* panel);
// The zone, or null before the main window showed it.
TTopTextZone* TopTextZone(int index);

void WriteChannelZoneText(int channel, int row, const QString& text);
void ShowChannelBandwidthTopText(int channel);
void ShowChannelBitsTopText(uint8_t channelMask, double bits);
// Cell 0 (0, 0), 1 (1, 0), 2 (1, 1).
void SetAcqTimebaseTopText(int cell, const QString& text);
void ShowAcquisitionKindTopText();
void ShowAcquisitionModeTopText();
void ShowDisplayTopText();
void ShowMaskTopText();
// The miniature traces of channels acquired but not displayed.
void UpdateChannelTopTextPreviews();
// Brings every zone up to date with the settings (the refresh pass, when a
// setting changed since the zones were last written).
void RefreshTopTextZones();
// The zones are written again by the next refresh even without a settings
// change (the language changed).
void MarkTopTextsStale();
// The four channel zones hidden (while a calibration runs) or shown again;
// the refresh keeps them so.
void SetChannelTopTextsHidden(bool hidden);
