#pragma once
// Two diagnostic math operations. The developed signal rebuilds a clean trace
// of a repetitive pulse signal from the hit histogram of many acquisitions:
// the level between hit centres, the plateau levels of top and bottom and the
// two edges measured in nine horizontal slices each. The branch defect
// function shows the mean level of each of the eight interleaved sample
// branches of an acquisition, which reveals offset differences between
// converter branches.
#include <cstdint>
#include <memory>
#include <vector>

class TSignalObj;
class TDeveloperHist;

// Crossing of a level between two consecutive hit centres.
struct TCriticalPoint {
    int Kind;  // 1, 2, 3 rising through 10, 50, 90 %; 6, 7, 8 falling through 90, 50, 10 %
    double X;  // X quantum
};

class TSignalDeveloper {
public:
    TSignalDeveloper(TSignalObj* aIsto, TSignalObj* aDesto);
    ~TSignalDeveloper();
    TSignalDeveloper(const TSignalDeveloper&) = delete;
    TSignalDeveloper& operator=(const TSignalDeveloper&) = delete;

    // The operand's current waveform into the hit histogram.
    void AddNewSignal(const TSignalObj& Ist);
    // Hits counted on the screen since the histogram (re)started; a change
    // of the operand's scale starts it again.
    int64_t Hits() const;
    // The clean trace into the result; false while the hits do not show a
    // level, a plateau or enough of an edge yet.
    bool DevelopClearSignal();

    TSignalObj* FIsto;
    TSignalObj* FDesto;
    std::vector<double> FIntervalPointsX, FIntervalPointsY;  // hit centres; Y < 0 where an interval is empty
    std::vector<double> FMasterSignalQua;                    // 4001 values
    std::vector<TCriticalPoint> FMCriticalPoints;
    int FCriticalPointsCount = 0;
    double FSlopesCriticPnts[2][9][2] = {};  // edge (0 rising, 1 falling), slice, X and Y
    std::vector<double> FSlopesMasterSignalQua;  // 4001 values, 0 where no edge value
    int FMaxYQ = 0, FMinYQ = 0;
    double FTopQ = 0, FBotQ = 0;
    int FTopSlopes = 0, FBotSlopes = 0;
    double FThreshs[3] = {};  // 10 %, 50 %, 90 %
    bool FEdgeFound[2] = {};  // the rising and the falling edge went into the trace

private:
    bool FindIntervalPoints();
    void BuildMasterSignal();
    void FindCriticalPoints();
    bool MeasureLevelPlateau(bool top);
    bool MeasureSlopeSlices(bool rising);
    void BuildSlope(bool rising);

    std::unique_ptr<TDeveloperHist> FHist;
    // X extent of the intervals holding hits: 0 and 4000 when the trace
    // covers the screen.
    double FTraceLeft = 0, FTraceRight = 4000;
};

// Operation 60: adds the operand (signal s 0..7, anything above fails the
// assertion) to its developer, created on first use, and develops the trace
// into result once 10,000 hits are collected.
bool DevelopSignalOfSource(int s, TSignalObj& operand, TSignalObj& result);
// Frees the eight developers (clearing the display, shutdown).
void FreeSignalDevelopers();
// The developer of signal s, or null while there is none.
TSignalDeveloper* SignalDeveloper(int s);

// Operation 61: 2000 points, steps of 100 points holding the means of the
// eight branches in turn; middle at the overall mean, the operand's units per
// division / 100. Absent points are skipped without advancing the branch.
bool CalcBranchDefectFunction(const TSignalObj& operand, TSignalObj& result);

// What the settings check reads and changes of the timebase and acquisition;
// the acquisition feature installs it. A check without it does nothing.
struct TBranchDefectAcqLink {
    int (*GetSamplingMode)() = nullptr;  // 0 real time
    int32_t (*GetRecLen)() = nullptr;
    double (*GetResolution)() = nullptr;  // seconds per point
    bool (*IsAverageMode)() = nullptr;
    void (*SetTBModeLenResolution)(int mode, int32_t recLen, double resolution) = nullptr;
    void (*SetAverageCount)(int count) = nullptr;
    void (*SetAverageMode)() = nullptr;
};
void SetBranchDefectAcqLink(const TBranchDefectAcqLink& link);
// Real-time sampling, more than 9900 points at 2 ns and averaging, or an
// information box followed by those settings (50,000 points, 16 averages).
// True when the settings were right already.
bool CheckBranchDefectSettings();
