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

// A histogram of the values of acquired waveforms in the vertical quanta of
// their screen (0 at the bottom, 1024 at the top of the eight divisions), of
// the scale of the waveform last added. Only points on the screen count:
// columns left of it are passed over, the first one right of it ends a
// waveform, and values outside quanta 1..1023 (clipped or off the screen) are
// not counted, so that a clipped signal does not pile up in the edge rows.
// Every getter answers the absent value (kAbsentPoint) while its bins hold no
// hit, never a level that could be taken for a real one.
class TAutoVertHist {
public:
    static constexpr int kBins = 1025;
    static constexpr int kLowIndex = 1, kHighIndex = 1023;
    void Clear();
    // Adds the waveform's points on the screen; a waveform of another
    // screen scale restarts the histogram. False for a waveform without points.
    bool AddSignal(const TSignalObj& s);
    int64_t GetHits() const { return FHits; }
    double GetMax_Abs() const;
    double GetMin_Abs() const;
    double GetMiddle_Abs() const;
    // The window [lo, hi] (volts, either order) for the window statistics.
    void SetWindowAbs(double lo, double hi);
    int64_t GetWindHits() const;
    double GetWindMean_Abs() const;
    double QuantToAbs(double q) const;
    double AbsToQuant(double v) const;

private:
    std::array<int64_t, kBins> FCounts{};
    int64_t FHits = 0;
    double FLowScreenVal = 0, FHighScreenVal = 0;  // volts at quanta 0 and 1024
    int FWinLo = kLowIndex, FWinHi = kHighIndex;   // window bins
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
