#pragma once
// Where the low-jitter timebase puts its samples. In free run each sample set
// (one sample per acquired channel, with the reference pair of channels 3 and
// 4) lands at every record point whose time matches its reference phase, in
// every reference period the record spans; a fill checker per channel knows
// which points are placed and when the record may be finished. In the
// triggered mode each sample keeps its trigger-based time, refined by the
// reference phase relative to the phase zero measured after the
// characterisation. Times in seconds.
#include <cstdint>
#include <vector>

class TLowJitterFreeRunChecker {
public:
    explicit TLowJitterFreeRunChecker(int Ch = 0) : FCh(Ch) {}

    // Clears every mark for a record of aPointsCount points.
    void StartNewAcq(int32_t aPointsCount);
    bool AcqIsFull() const { return FFilledPointsCount >= FPointsCount; }
    // Perc is limited to 0..100.
    bool AcqReachedSpecifiedFillPerscents(double Perc) const;
    // True when the point was already placed (or lies outside the record);
    // otherwise marks it and answers false.
    bool CheckAndAddPointsNo(int32_t Point);
    bool IsPlaced(int32_t Point) const;
    int32_t GetPointsCount() const { return FPointsCount; }
    int32_t FilledPointsCount() const { return FFilledPointsCount; }
    // Less than a second after the start: false. Otherwise the gaps are filled
    // by interpolation and the record counts as full.
    bool FinishTheSignal();
    void FillGapsByInterpolation();
    int Channel() const { return FCh; }

private:
    double FStartTimeMs = 0;
    int FCh;
    int32_t FPointsCount = 0;
    std::vector<uint32_t> FBitArray;
    int32_t FFilledPointsCount = 0;
};

TLowJitterFreeRunChecker& LowJitterChecker(int channel);

// The placement window of the current free-run acquisition.
struct TLowJitterWindow {
    double Start = 0;          // time of record point 0
    double TimePerPoint = 1e-12;
    int32_t LastIndex = -1;
    double Offset[4] = {0, 0, 0, 0};
    int32_t FirstPeriod = 0;
    int32_t LastPeriod = -1;
    double Period = 2e-10;
};
const TLowJitterWindow& LowJitterWindow();

// Computes the window from the timebase and the reference frequency and
// restarts the checkers of the acquired channels.
void RestartLowJitterAcquisition();
// Every acquired channel's checker is full.
bool AllLowJitterCheckersFull();

// The placements of n sample sets read from the input buffers.
void PlaceLowJitterFreeRunPoints(uint32_t n, uint8_t mask);
void PlaceLowJitterTriggeredPoints(uint32_t n, uint8_t mask);

// The phase zero of the triggered mode: reference-phase time minus waveform
// time, seconds; 0 until measured.
double LowJitterPhaseZero();
void SetLowJitterPhaseZero(double seconds);
// The table of the phase-zero acquisition holds one value per record point
// (reference-phase time minus point time, in reference periods), this value
// where a point had no reference pair.
inline constexpr double kPhaseZeroEmpty = 555555;
inline constexpr int kPhaseZeroPoints = 1000;
// The table of the acquired channel 3 and 4 waveforms, in reference periods
// of T seconds.
std::vector<double> PhaseZeroTableOfAcquisition(double T);
// Its robust centre over one period, then the mean of the values unwrapped
// around it, in reference periods; 0 for a table without values.
double PhaseZeroPeriodsOfTable(const std::vector<double>& table);
