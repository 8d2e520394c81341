#pragma once
// Settings of the pulse pattern generator under "PPG:": output, amplitude
// (volts) and inversion, clock source, data rate (a standard rate of the
// bit-rate list or a custom rate in b/s) and the pattern (a PRBS or a data
// word of 2 to 32 bits), with five setup slots. They live in the command
// tree, setups and remote control; nothing is sent to the instrument.
#include <cstdint>

void CreatePpgHandlers();
// Per instrument: the clock label, rate mode, pattern type and data length actions.
void RefreshPpgHandlers();

int GetPpgClockSource();  // 0 Intern, 1 Extern
int GetPpgRateMode();     // 0 Std, 1 Custom
int GetPpgPatternType();  // 0 PRBS, 1 Data
int GetPpgDataLength();   // index of "Len2,Len4,Len8,Len16,Len24,Len32"
