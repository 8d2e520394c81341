#pragma once
// The reference clock of the low-jitter timebase seen as a Lissajous figure:
// channel 3 carries A3 cos θ + O3, channel 4 A4 cos(θ + Δφ) + O4 (volts).
// TLissaguCalculator turns one voltage pair into the phase θ (radians, 0..2π)
// and the time within one reference period (seconds); TLissaguCharacterizer
// collects many pairs and fits the figure: amplitude and offset of each
// reference (volts), the phase difference Δφ (degrees), the ratio K of the
// figure's diagonal extents and the relative noise.
#include <array>
#include <cstdint>
#include <vector>

// Index [0] channel 3, [1] channel 4.
using TReferPair = std::array<double, 2>;
using TReferPairSingle = std::array<float, 2>;

class TLissaguCalculator {
public:
    // Ch 2 sets channel 3, any other value channel 4; amplitudes below 1 mV count as 1 mV.
    void SetAmplAndOffset(int Ch, double AmplV, double OffsetV);
    void SetDeltaPhaseGrad(double Grad);
    // Reference frequency in hertz (a value that is not positive is ignored).
    void SetFrequency(double Freq);
    double GetFrequency() const { return 1.0 / FRefPeriod; }
    double GetRefPeriod() const { return FRefPeriod; }
    double GetDeltaPhaseGrad() const;

    double GetPhaseRad_forRefValues(double Ch3V, double Ch4V) const;
    double GetPhaseGrad_forRefValues(double Ch3V, double Ch4V) const;
    // The time of the pair within the reference period, 0 <= d < period.
    double GetDelay_forRefValues(double Ch3V, double Ch4V) const;

private:
    double FAmplX = 1, FOffsX = 0;  // channel 3
    double FAmplY = 1, FOffsY = 0;  // channel 4
    double FDeltaPhaseRad = 1.5707963267948966;
    double FK = 0;  // cos Δφ
    double FL = 1;  // sin Δφ
    double FRefPeriod = 2e-10;
};

// Error bits of a fit.
inline constexpr uint32_t kLissNoRefCh3 = 1;
inline constexpr uint32_t kLissNoRefCh4 = 2;
inline constexpr uint32_t kLissNotCoherent = 4;
inline constexpr uint32_t kLissBadFigure = 8;
inline constexpr uint32_t kLissNotCalculated = 0xFFFF;
// What the results answer when no fit succeeded.
inline constexpr double kLissNoResult = 555555;

class TLissaguCharacterizer {
public:
    explicit TLissaguCharacterizer(uint32_t ArraySize);

    // Empties the collection; a size other than 0 and the capacity becomes the new capacity.
    void RestartWithSize(uint32_t NewSize);
    void SetPartLimit(uint32_t Value);
    uint32_t PartLimit() const { return FPartLimit; }
    // Appends one pair unless full; the pair that fills the collection runs
    // the fit. True once full.
    bool AddRefSignalsPoint_CalculateIfFull(double Ch3Val, double Ch4Val);
    // Appends the present pairs of the channel 3 and channel 4 waveforms up to
    // the part limit; true once the part is complete (within 10 pairs).
    bool AddRefSignals_DetectEndOfPart();

    // The fit of the whole figure; nothing when already calculated.
    void CalculateIfManyPoints();
    // Whether the pairs cover the whole circle, judged against the amplitudes
    // RefAmpls found before and the reference frequency FFreq (hertz).
    void CalculateCompletenessIfManyPoints(const TReferPair& RefAmpls, double FFreq);

    // Results of the last successful fit (kLissNoResult without one). Ch is 2
    // for channel 3 or 3 for channel 4; another value is a range error.
    double GetAmpl(int Ch) const;
    double GetOffset(int Ch) const;
    double GetCoeff_K() const;
    double GetDeltaPhaseGrad() const;
    double GetMaxNoiseRms() const;

    uint32_t GetLissaguError() const { return FLissaguError; }
    bool GetLissazuComplete() const { return FLissaguCompleted; }
    bool IsAllPointsCollected() const { return FRefPairsCount >= FRefPairsSize; }
    bool IsLissazuCalculated() const { return FLissazuCalculated; }
    uint32_t GetPointCount() const { return FRefPairsCount; }
    uint32_t GetSize() const { return FRefPairsSize; }
    double GetAcqProgress_0_1() const;
    int GetPercentOfFill() const;

    // The measured levels of the last calculation, whether or not the fit
    // succeeded (volts).
    const TReferPair& Amplitudes() const { return FAmpl; }
    const TReferPair& Offsets() const { return FOffset; }

private:
    void CalcAmplAndOffset(int k);
    uint32_t FitEllipse();
    bool EnoughForCalculation();

    uint32_t FRefPairsSize = 0;
    std::vector<TReferPairSingle> FRefPairs;
    uint32_t FRefPairsCount = 0;
    TReferPair FAmpl{0, 0};
    TReferPair FOffset{0, 0};
    double FK = 0;
    double FDeltaPhaseGrad = 0;
    double FS_N_I_III_rms = 0;
    double FS_N_II_IV_rms = 0;
    bool FLissazuCalculated = false;
    uint32_t FLissaguError = kLissNotCalculated;
    bool FLissaguCompleted = false;
    uint32_t FPartLimit = 0;
};
