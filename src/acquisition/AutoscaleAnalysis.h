#pragma once
// The measuring routines of autoscale: a vertical histogram of a waveform's
// values (volts) with top and base levels, the classification of a
// waveform's points into high and low, the test for pseudo-random data, the
// width of an isolated pulse (seconds), and for data signals the 500-bin
// histograms of level crossings across the record from which the bit period
// and the trigger delay are found. They return numbers; autoscale decides
// what to set.
#include <array>
#include <cstdint>
#include <vector>

class TSignalObj;

// The kind of a data-like (multi-valued) signal.
enum TKindMV { kmvNRZ, kmvPAM4, kmvRZPos, kmvRZNeg };

// A histogram of the values of acquired waveforms over the eight screen
// divisions (1,024 rows) of the waveform's scale when first filled.
class TAutoVertHist {
public:
    static constexpr int kRows = 1024;
    void Clear();
    // Adds every present point; a waveform of another scale restarts it.
    void AddSignal(const TSignalObj& s);
    bool Empty() const { return FHits == 0; }
    double GetMax_Abs() const;
    double GetMin_Abs() const;
    double GetMiddle_Abs() const { return (GetMax_Abs() + GetMin_Abs()) / 2; }
    // The window [lo, hi] (volts) for the window statistics.
    void SetWindowAbs(double lo, double hi);
    int64_t GetWindHits() const;
    double GetWindMean_Abs() const;
    // Row of a value and value of a row.
    int Row(double v) const;
    double Value(int row) const;
    // Adds one value (tests build histograms this way).
    void AddValue(double v);
    void SetScale(double bottom, double voltsPerRow);

private:
    std::array<int64_t, kRows> FCounts{};
    int64_t FHits = 0;
    double FBottom = 0;       // value of row 0
    double FVoltsPerRow = 0;  // 0 while no scale is set
    double FWinLo = 0, FWinHi = 0;
};

// Top and base: false when the histogram spans 10 mV or less, or, with
// requirePlausible, when the relation of high to low hits is implausible.
bool FindTopAndBase(TAutoVertHist& h, bool requirePlausible, double& relation, double& base, double& top);

struct TClassification {
    std::vector<uint8_t> Marks;  // 1 high, 255 low, 0 between, 201 absent
    int N = 0, S = 0, U = 0, Falling = 0;
    std::vector<int> HighFragments, LowFragments;  // longest first, at most 20
};
void ClassifyPoints(const TSignalObj& s, double top, double bot, TClassification& c);
bool IsPseudoRandom(const TClassification& c);
double MeasurePulseWidth(const TSignalObj& s, const TClassification& c, bool negative);

struct TCrossingHists {
    std::array<int32_t, 500> Main{};
    std::array<int32_t, 500> MidRz{};
    double KUkorD = 1;  // waveform points per bin
    void Clear()
    {
        Main.fill(0);
        MidRz.fill(0);
    }
};
void CrossingBand(TKindMV kind, double top, double bot, bool middle, double& lo, double& hi);
void AccumulateCrossingHistogram(const TSignalObj& s, TKindMV kind, double top, double bot, bool withMiddle,
                                 TCrossingHists& h);
// Seconds.
double BitPeriodFromCrossings(TKindMV kind, TCrossingHists& h, double timePerPoint);
double TrigDelayCorrection(TKindMV kind, TCrossingHists& h, double bitPeriod);
