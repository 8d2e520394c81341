#pragma once
// The low-jitter timebase's reference as the placement of its samples reads
// it: the calculator that turns a pair of reference samples into a time, the
// characteriser that collects pairs while the timebase runs, and the
// reference frequency. The low-jitter settings and procedures (LowJitter.h)
// load and check them; the free-run placement beneath uses them.
#include <cstdint>

class TLissaguCalculator;
class TLissaguCharacterizer;

// Pairs the acquisition collects for the running characterisation check.
inline constexpr uint32_t kLowJitterCheckPairs = 150000;

// "LowJitter:Frequency", hertz (5 GHz without a command tree).
double GetLowJitterRefFrequency();

TLissaguCalculator& LissajousCalculator();
// Null while the mode is Off.
TLissaguCharacterizer* GlobalLissajousCharacterizer();
void RestartLissajousCharacterizer();
void FreeLissajousCharacterizer();
// Back to a fresh calculator and no characteriser (unit start).
void ResetLowJitterReference();
