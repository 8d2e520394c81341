#pragma once
// The instrument's calibrator output as "InOut:Calibr:" commands: off, a DC
// voltage, a 1 kHz meander or a rectangular wave of settable period; its two
// levels given as amplitude and offset or as high and low level (volts),
// period and frequency kept reciprocal, and the output sent to the instrument.
// The plain values the instrument link reads (GetCalibratorWaveform,
// GetCalibrator...Level of waveforms/AcquisitionState.h) follow the settings.

void CreateCalibratorOutHandlers();
// Per instrument: the model's level limits, then every action in its order.
void RefreshCalibratorOutHandlers();

// Program changes of "InOut:Calibr:Wfm" (item 0 Off, 1 DC, 2 Mndr1k, 3 Freq)
// and "InOut:Calibr:Voltage", as a command makes them: the output follows.
// False, changing nothing, while the current command tree holds none.
bool SetCalibratorOutWfmSetting(int item);
bool SetCalibratorOutVoltageSetting(double volts);
