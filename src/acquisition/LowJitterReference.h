#pragma once
// The low-jitter timebase's reference as the placement of its samples reads
// it: the calculator that turns a pair of reference samples into a time, the
// characteriser that collects pairs while the timebase runs, and the
// reference frequency. The low-jitter settings and procedures (LowJitter.h)
// load and check them; the free-run placement beneath uses them.
#include <cstdint>

class TDoubleEditApplHandler;
class TLabelApplHandler;
class TLissaguCalculator;
class TLissaguCharacterizer;
class TOnOffAppleHandler;
class TRadioSwApplHandler;
class TSideCommandAppleHandler;

// The low-jitter handlers of the current command tree (all null while none is
// registered), kept by CreateLowJitterHandlers. Per reference channel the
// arrays hold Ch3 (index 0) and Ch4 (index 1).
struct TLowJitterHandlers {
    int Generation = -1;
    TRadioSwApplHandler* Mode = nullptr;             // "LowJitter:Mode"
    TRadioSwApplHandler* FullMode = nullptr;         // "SHADOW:LowJitter:FullMode"
    TOnOffAppleHandler* AutoOkDbgDlg = nullptr;      // "SHADOW:LowJitter:AutoOkDbgDlg"
    TRadioSwApplHandler* FreqMode = nullptr;         // "LowJitter:FreqMode"
    TDoubleEditApplHandler* Frequency = nullptr;     // "LowJitter:Frequency"
    TRadioSwApplHandler* CharzMode = nullptr;        // "LowJitter:CharzMode"
    TSideCommandAppleHandler* StartAdaptat = nullptr;  // "LowJitter:StartAdaptat"
    TDoubleEditApplHandler* Phase = nullptr;         // "LowJitter:Phase"
    TOnOffAppleHandler* Ch4Del = nullptr;            // "LowJitter:Ch4Del"
    TLabelApplHandler* ShowPhase = nullptr;
    TDoubleEditApplHandler* Ampl[2] = {};            // "LowJitter:Ch3:Ampl", "LowJitter:Ch4:Ampl"
    TLabelApplHandler* ShowAmpl[2] = {};
    TDoubleEditApplHandler* Offset[2] = {};
    TLabelApplHandler* ShowOffset[2] = {};
    TLabelApplHandler* ShowEstimAmpl = nullptr;
    TLabelApplHandler* ShowPower = nullptr;
    TLabelApplHandler* ShowEstimQual = nullptr;
    TDoubleEditApplHandler* RefDeskew = nullptr;     // "LowJitter:RefDeskew"
};
TLowJitterHandlers& LowJitterHandlers();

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
