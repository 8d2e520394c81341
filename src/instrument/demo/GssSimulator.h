#pragma once
// TGSS: the signal source of the demo instrument. Five generators A..E feed
// the four channel inputs; for a channel and an instrument time it returns the
// voltage at the input, and it tells the demo how long a trigger takes and
// what the trigger frequency meter would read.
//
// The settings live in the command tree; the simulator copies them from its
// parameter source only when a change mark says so, and keeps every derived
// table between acquisitions, so the per-sample path does no lookup.
#include <cstdint>
#include <memory>

#include "instrument/demo/GssSerialData.h"
#include "instrument/demo/GssTypes.h"

class TFastRandom;

namespace gss {

inline constexpr int kNoTriggerChannel = 16;
inline constexpr int trNone = -1;  // "the current trigger source" for the frequency meter
inline constexpr double kNoTriggerFreqHz = 0.05551;

// The sample moments of a block as they are summed (in the simulator).
struct TTimeChains;

struct TGssChangeFlags {
    bool ParamsOfChs[kChannels] = {};
    bool ChannelsCurve[kChannels] = {};
    bool ChannelsFreq[kChannels] = {};
    bool RelationsPRBS = false;
    bool TriggerPoint = false;
};

struct TGssPhasing {
    double PhCable_Per[kChannels] = {};
    double Deskew_LJ_s[2] = {};
    double PhLissajous_Per[kChannels] = {};
    int NStepsLissajous[kChannels] = {55555, 55555, 55555, 55555};
    double DeltaPhs_Per[kChannels] = {};
    double SummDeltaPhs_Per[kChannels] = {};
    double TrigPointDelay_s = 0, TrigPointBegDelay_s = 0, TrigPointEndDelay_s = 0;
    double PocketJitterValues[kChannels] = {};
    double Sum_d_Time_s[kChannels] = {};
};

// Pattern state of serial data, kept in step with the holdoff settings.
struct TGssPatternState {
    bool Lock = false;
    int RandomStart = 0;
    int64_t Phase = 0;
    int EventsPatternLength = 977;
    int TriggerPatternLength = 977;
};

class TGSS {
public:
    explicit TGSS(TGssParameterSource* Source = nullptr);
    ~TGSS();
    TGSS(const TGSS&) = delete;
    TGSS& operator=(const TGSS&) = delete;

    // Null returns to the built-in plain source with factory defaults.
    void SetParameterSource(TGssParameterSource* Source);
    TGssParameterSource& ParameterSource() { return *FSource; }

    double GetChannelValue(int Ch, bool WithAllDelaysNoiseAndJitters, double PriborTime);
    // The input voltages of the channels List[0..Count-1] at N consecutive
    // sample moments, with all delays, noise and jitter, as N rounds of
    // GetChannelValue over the list would give them (the same random draws in
    // the same order). Moment k of channel c is Times[c] after k steps of Step;
    // Times[c] is left N steps on. Out[i * N + k] is channel List[i] at
    // moment k.
    void SampleChannels(const int* List, int Count, double* Times, double Step, int N, double* Out);
    void ReadAllGssHandlers_CalcAllSignalsAndDelays();
    double CalcWaitingTriggerMoment();
    double GetTriggerFreqMeterHz(int TrigCh);
    void ChannelParameterChanged(int Ch);
    void GeneratorParameterChanged(int Gen);
    void MarkAllChanged();
    void CalcTopBottomOfChannel(int Ch, double& Top, double& Bottom);
    double IsiFactor(int Ch, int Level, double TimeUI);

    TGssPatternState& Pattern() { return FPattern; }

    // Derived state, for the demo and for checks.
    int TriggerChannelOrNone() const { return FTriggerChannelOrNone; }
    const TGssPhasing& Phases() const { return FPhases; }
    int Generator(int Ch) const { return FGenerators[Ch]; }
    int Output(int Ch) const { return FOutputs[Ch]; }
    double Frequency(int Ch) const { return FFreqs[Ch]; }
    double Period(int Ch) const { return FPeriods[Ch]; }
    double Amplitude(int Ch) const { return FAmpls[Ch]; }
    const TGssSerialRecord& SerialRecord(int Ch) const { return FPRBS_Params[Ch]; }
    const TGssPulseShape& PulseShape(int Ch) const { return FPulsesParams[Ch]; }
    const TGssSettings& Settings() const { return FSettings; }
    // The simulator's own trigger frequency (used for the Lissajous steps).
    double OwnTriggerFrequency() const;

private:
    void RefreshMarkedChannels();
    void ReadSettingsFromSource();
    // The settings as the source holds them now: read again only when the
    // source's mark moved (or it has none) since they were last read.
    const TGssSettings& CurrentSettings();
    void RefreshChannel(int Ch);
    void ReadChannelParameters(int Ch);
    // The per-sample constants of a channel, derived once its parameters are read.
    void UpdateSamplePlan(int Ch);
    void ApplyRelationsPRBS();
    // Samples are made in blocks: first the random draws of every channel in
    // the order the samples take them, then each channel's values in one loop
    // per output kind.
    static constexpr int kSampleBlock = 256;
    struct TSampleBlock {
        double Time[kChannels][kSampleBlock];
        double Noise[kChannels][kSampleBlock];       // standard variate of the noise
        uint64_t NoiseDraw[kChannels][kSampleBlock];  // the generator's word it is made of
        uint64_t ShiftDraw[kChannels][kSampleBlock];  // the word the serial pattern start is made of
        double PeriodJitter[kChannels][kSampleBlock];  // uniform draw of the serial period jitter
        double PatternShift[kChannels][kSampleBlock];  // bits the serial pattern starts later
        int SubRatePhase[kChannels][kSampleBlock];
    };
    TSampleBlock& Block();
    // The draws of the block's N moments; where Times is given, the moments
    // too (into Time).
    void DrawBlock(const int* List, int Count, int N, TTimeChains* Times);
    void DrawSerialSample(int Ch, int k, TFastRandom& rnd);
    // The channel's values of the block into Out[0..N-1], by the form of the
    // vector level in force (the body compiled for each level).
    void ShapeBlock(int Ch, bool WithAll, int N, double* __restrict Out);
    [[gnu::always_inline]] inline void ShapeBlockBody(int Ch, bool WithAll, int N, double* __restrict Out);
    void ShapeBlockPlain(int Ch, bool WithAll, int N, double* __restrict Out);
    void ShapeBlockAvx2(int Ch, bool WithAll, int N, double* __restrict Out);
    void ShapeBlockAvx512(int Ch, bool WithAll, int N, double* __restrict Out);
    // ShapeBlock with all delays, noise and jitter of the outputs that have a
    // form of their own at the level in force (AVX-512: sines, pulses);
    // false, with nothing done, for the others.
    bool ShapeWholeBlock(int Ch, int N, double* Out);
    bool ShapeWholeBlockPlain(int Ch, int N, double* Out);
    bool ShapeWholeBlockAvx512(int Ch, int N, double* Out);
    // The serial pattern's values of a block, by the form of the level in force.
    void ShapeSerialBlock(int Ch, bool WithAll, int N, const double* t, double* s, int* Symbol, double* Fraction);
    [[gnu::always_inline]] inline void ShapeSerialBlockBody(int Ch, bool WithAll, int N, const double* t, double* s,
                                                            int* Symbol, double* Fraction);
    void ShapeSerialBlockPlain(int Ch, bool WithAll, int N, const double* t, double* s, int* Symbol,
                               double* Fraction);
    void ShapeSerialBlockAvx2(int Ch, bool WithAll, int N, const double* t, double* s, int* Symbol, double* Fraction);
    void ShapeSerialBlockAvx512(int Ch, bool WithAll, int N, const double* t, double* s, int* Symbol,
                                double* Fraction);
    double CalcGssTriggerPoint();
    double GetGssCableDelay(int Ch) const;

    TGssParameterSource* FSource;
    std::unique_ptr<TGssPlainSource> FOwnSource;
    TGssSettings FSettings;
    bool FSettingsValid = false;
    // The source's settings mark when FSettings was read.
    uint64_t FSettingsMark = 0;
    TGssTriggerSettings FTrigger;
    // The source's settings mark when the channel map was last read and
    // matched the channels' generators and outputs; 0 when it is to be read.
    uint64_t FChannelMapMark = 0;
    // The low-jitter deskew's time and the bits of the setting it was taken of.
    bool FDeskewKnown = false;
    uint64_t FDeskewBits = 0;
    double FDeskewS = 0;

    int FGenerators[kChannels] = {kGenOff, kGenOff, kGenOff, kGenOff};
    int FOutputs[kChannels] = {};
    int FTriggerBasicStyle = -1;
    TGssChangeFlags FChangeFlags;
    TGssPhasing FPhases;
    int FTriggerChannelOrNone = kNoTriggerChannel;
    int FTriggerSourceSeen = -1;
    double FTriggerLevel = 0;
    int FTrigCurrentSlope = 0;
    double FFreqs[kChannels] = {};
    double FPeriods[kChannels] = {1, 1, 1, 1};
    double FOmega[kChannels] = {};
    double FInvPeriods[kChannels] = {1, 1, 1, 1};
    double FJitters[kChannels] = {};
    double FLJ_PhaseDphaseRad[2] = {};
    double FAmpls[kChannels] = {};
    double FOffsets[kChannels] = {};
    bool FInversion[kChannels] = {};
    double FNoisesV[kChannels] = {};
    // Sample plan: the shape is negated on inverted channels (not on clocks
    // and step responses), the level shift carries that sign, and the offset
    // is the one in effect for the output kind.
    bool FNegateShape[kChannels] = {};
    double FLevelShift[kChannels] = {};
    double FOffsetEff[kChannels] = {};
    // Clock-like outputs: repetition a, a x T, its inverse, edge time and high time.
    double FClockA[kChannels] = {1, 1, 1, 1};
    double FClockAT[kChannels] = {1, 1, 1, 1};
    double FClockInvAT[kChannels] = {1, 1, 1, 1};
    double FClockD[kChannels] = {};
    double FClockH[kChannels] = {};
    TGssPulseShape FPulsesParams[kChannels];
    TGssTdrRecord FTdrTdtParams[kChannels];
    TGssSerialRecord FPRBS_Params[kChannels];
    TGssPatternState FPattern;
    std::unique_ptr<TSampleBlock> FBlock;
};

// A normally distributed value around Offset with standard deviation
// Amplitude, cut at four deviations, from a tabulated inverse distribution.
double TabulatedNoise(double Offset, double Amplitude);
// The standard variates of TabulatedNoise (Offset 0, Amplitude 1) of N
// uniform draws in [0, 1), in place.
void TabulatedNoiseVariates(double* z, int N);

// The slip of a locked pattern at a generator frequency: 0 or 1 bit.
int DrawDemoPatternSlip(double FrequencyHz);

// The process-wide simulator.
TGSS& Gss();
void InitializeGss();
void FinalizeGss();

} // namespace gss
