#pragma once
// The instrument's calibrator output as "InOut:Calibr:" commands: off, a DC
// voltage, a 1 kHz meander or a rectangular wave of settable period; its two
// levels given as amplitude and offset or as high and low level (volts),
// period and frequency kept reciprocal, and the output sent to the instrument.
// The level readers the instrument link uses (GetCalibratorWaveform,
// GetCalibrator...Level) are declared with the acquisition services.

void CreateCalibratorOutHandlers();
// Per instrument: the model's level limits, then every action in its order.
void RefreshCalibratorOutHandlers();
