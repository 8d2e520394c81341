#pragma once
// Settings of the demo instrument's signal simulator: five generators A..E
// feeding four channel inputs, plus the acquisition knobs only the demo uses.
// The command tree holds them; the simulator works on plain copies so that its
// computations run without any handler lookup.
#include <cstdint>

namespace gss {

inline constexpr int kChannels = 4;
inline constexpr int kGenerators = 5;
inline constexpr int kGenOff = 5;  // generator selector item "Off"

enum TGssOutput : int {
    goSinewave = 0, goPulse, goPRBS, goClock, goClk16, goPattern, goTDR, goTDT, goPusto
};
enum TGssPrbsMode : int { pmNRZ = 0, pmRZ, pmPAM4 };
enum TGssTestPatt : int {
    tpPRBS5 = 0, tpPRBS15 = 10, tpSEC32767 = 11, tpSEC65535, tpSquare, tpSEQ160, tpJPo3A, tpJPo3B, tpCount
};
enum TGssTdrCircuit : int { tdrOff = 0, tdrOpen, tdrShort, tdrR50, tdrRx, tdrRR5015050, tdrLx, tdrCx };
enum TGssTdtCircuit : int { tdtOff = 0, tdtStimul, tdtDB6NS3, tdtRR5015050, tdtLx, tdtCx };

// Trigger styles in the order of the analog trigger style selector.
enum TGssTrigStyle : int { gtsEdge = 0, gtsDivider, gtsClockRecovery, gtsIntClock, gtsExtPrescaler };

struct TGssChannelSettings {
    int Generator = 0;        // 0..4 A..E, 5 Off
    int Output = goSinewave;  // TGssOutput
    bool Negative = false;    // "Polarity" Negativ
    bool CablePhaseMode = false;
    double CablePhaseDeg = 0;
    double CableLengthS = 0;
};

struct TGssGeneratorSettings {
    double Frequency = 1e5;
    double PulseWidth = 2e-8, PulseRiseT = 2e-9, PulseFallT = 2e-9;
    double Jitter = 0;
    double Distorsion = 0;  // percent
    double DeltaPhase = 0;  // degrees
    double Amplitude[kChannels] = {0.6, 0.6, 0.6, 0.6};
    double Offset[kChannels] = {0, 0, 0, 0};
    double Noise[kChannels] = {0, 0, 0, 0};
    double LJ_Phase = 30, LJ_dPhase = -90;  // degrees
    int TDROvershot = 10, TDRSkol = 5;      // percent
    int TDRCircuit = tdrOpen, TDTCircuit = tdtStimul;
    double PosOvershot = 0, NegOvershot = 0, Droop = 0;  // percent
    int PrbsMode = pmNRZ;
    int TestPatt = tpPRBS5;
    double IsiLevel = 100, Pam4Level1 = 33.33, Pam4Level2 = 66.67;  // percent
    double PeriodJitter = 0, InterSymbIJ = 0, DutyCycleDist = 0, SubRateJit = 0;  // percent
    int SubRateDiv = 2;
};

// Items of "Shadow:GSS:ModInterpol" and "Shadow:GSS:FineInterp".
enum TGssModInterpol : int { miNone = 0, miSlow, miMedium, miFast };

struct TGssSettings {
    TGssChannelSettings Ch[kChannels];
    TGssGeneratorSettings Gen[kGenerators];
    int ModInterpol = miNone;
    int FineInterp = 0;  // 0 Off .. 9 Equal
    bool FineIntRound1ps = false;
    double SegmInterval = 0.002;
};

// The factory defaults of every simulator setting (the command tree's defaults).
TGssSettings DefaultGssSettings();

// What the simulator needs of the trigger settings.
struct TGssTriggerSettings {
    int Style = gtsEdge;          // TGssTrigStyle
    bool ClockRecoveryStyle = false;  // style is clock recovery and no advanced trigger is chosen
    int HardwareSource = 0;       // 0..3 channel, 5 none
    double Level[5] = {0, 0, 0, 0, 0};
    int Slope[5] = {0, 0, 0, 0, 0};  // 0 rising, 1 falling, 2 both
    bool AutoscaleRunning = false;
    double LowJitterRefDeskew = 0;  // -1..1
    int FreqMeterDivider = 1;
};

// Where the simulator takes its settings from. The command-tree source reads
// the "GSS:" handlers; tests use TGssPlainSource.
class TGssParameterSource {
public:
    virtual ~TGssParameterSource() = default;
    virtual void ReadSettings(TGssSettings& s) = 0;
    virtual void ReadChannelMap(int Generator[kChannels], int Output[kChannels]) = 0;
    virtual void ReadTrigger(TGssTriggerSettings& t) = 0;
    // What every trigger of a run needs of them: the style, the clock
    // recovery, the hardware source with its level and slope when it is a
    // channel, and the deskew; the rest of t is left as it is.
    virtual void ReadTriggerOfSource(TGssTriggerSettings& t) { ReadTrigger(t); }
    // A mark that moves whenever any setting ReadSettings gives may have
    // changed, so that a reader can keep what it read while the mark stays;
    // 0 for a source that cannot tell (its settings are read every time).
    virtual uint64_t SettingsMark() const { return 0; }
    // The fixed-amplitude outputs show their amplitude in the generator's
    // amplitude setting of that channel.
    virtual void WriteFixedAmplitude(int /*Gen*/, int /*Ch*/, double /*Volts*/) {}
};

class TGssPlainSource : public TGssParameterSource {
public:
    TGssPlainSource() : Settings(DefaultGssSettings()) {}
    void ReadSettings(TGssSettings& s) override { s = Settings; }
    void ReadChannelMap(int Generator[kChannels], int Output[kChannels]) override
    {
        for (int c = 0; c < kChannels; ++c) {
            Generator[c] = Settings.Ch[c].Generator;
            Output[c] = Settings.Ch[c].Output;
        }
    }
    void ReadTrigger(TGssTriggerSettings& t) override { t = Trigger; }
    TGssSettings Settings;
    TGssTriggerSettings Trigger;
};

} // namespace gss
