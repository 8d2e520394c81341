#pragma once
// The jitter decomposition of a repeating NRZ bit pattern on one input
// channel: with the pattern-synchronized trigger it steps the pattern delay
// ("Trig:PattDelay") from acquisition to acquisition, learns the pattern's
// bits and levels, builds the mean edge shape of every edge class and then
// measures the mean position (data-dependent jitter) and the spread (random
// jitter) of every edge of the pattern. One step runs per complete
// acquisition, called by the hand-over while the analysis exists. Times are
// in seconds, levels in volts, record positions in point indexes.
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "common/Statistics.h"

enum TJitter_Phase {
    jfPred,
    jfBitMap,
    jfCalcSlopeCurves,
    jfFindLimitsOfHist,
    jfMeasDataDependedJitter,
    jfOutputResults,
    jfFinish
};

// Edge classes 0..15 (odd rise, even fall) and the two kinds of bits without an edge.
enum TClassOfSlope {
    Fall0001, Rise0000, Fall0011, Rise0010, Fall0101, Rise0100, Fall0111, Rise0110,
    Fall1001, Rise1000, Fall1011, Rise1010, Fall1101, Rise1100, Fall1111, Rise1110,
    NoSlope0, NoSlope1
};
inline constexpr int kSlopeClasses = 16;

enum TMeasJtrParams {
    JtrTotal, JtrPeriodSs, JtrPeriodRms, JtrDetermin, JtrDataDepend, JtrRandom, JtrDutyCycleDist, JtrInterSymbol
};
inline constexpr int kJtrParams = 8;

enum TJtrPlots { jpRJPJHist, jpDDJHist, jpTJHist, jpCompHist, jpCompDDJHist, jpDDJvsBit, jpBERBathtub };
inline constexpr int kJtrPlots = 7;

// The class of the edge that begins at pattern bit p of the L bits (indices modulo L).
TClassOfSlope ClassOfSlopeAt(const uint8_t* bits, int L, int p);

// Decides every point (above upper: one, below lower: zero, else undecided)
// and flags as slope points the undecided points and the two end points of
// every run of decided points of one kind. Points without a sample (the
// absent value) decide nothing: a run goes on across them, and they are
// flagged only next to a flagged point. Flags accumulate (never cleared here).
void FlagSlopePoints(const double* values, int count, double upper, double lower, std::vector<bool>& slopes);
// Centres (point indexes) of the bits between consecutive runs of flagged
// points, at most 50; the rest -2. Returns the number of bits found.
int BitCentresFromSlopes(const std::vector<bool>& slopes, std::array<double, 50>& centres);

// Spans (seconds) of the histograms from the edge statistics.
struct TJitterSpans {
    double DDJ = 0, RJ = 0, Total = 0;
};
// minDDJ, maxDDJ: smallest and largest mean edge position relative to the
// mean of all edges; randMin, randMax: the widest deviations of an edge from
// its own mean; meanSpread: the mean population deviation of the edges.
TJitterSpans JitterHistSpans(double minDDJ, double maxDDJ, double randMin, double randMax, double meanSpread);

// The shown bit range of the DDJ-versus-bit graph (first, last, zoom factor).
struct TBitRange {
    int Bit0 = 0, BitLast = 0, Expand = 1;
};
// Zoom in around the click at X of a surface W wide; zoom out one step.
void ZoomInBitRange(TBitRange& r, int L, int X, int W);
void ZoomOutBitRange(TBitRange& r, int L);

// A time histogram of 513 bins over a span centred on zero.
class TJitterHist {
public:
    explicit TJitterHist(const QString& name) : FName(name) {}
    void SetFullTime(double span);
    // Adds t; a histogram without a span raises its assertion.
    void AddPointTime(double t);
    void ResetHist();

    const QString& Name() const { return FName; }
    uint32_t Bin(int i) const { return FHist[size_t(i)]; }
    uint32_t GetMaxHighOfHist() const { return FMaxHighOfHist; }
    int64_t GetAllHistPoints() const { return FStat.n(); }
    double GetAverage() const { return FStat.M(); }
    double GetacRMS() const { return FStat.AC_RMS(); }
    double GetHighestValue() const { return FStat.Max(); }
    double GetLowestValue() const { return FStat.Min(); }
    double GetFullTime() const { return 2 * FPlusMinusTime; }
    double GetHalfTime() const { return FPlusMinusTime; }

private:
    QString FName;
    std::array<uint32_t, 513> FHist{};
    uint32_t FMaxHighOfHist = 0;
    double FPlusMinusTime = 0;
    double FTimeStep = 0;
    TStat FStat;
};

// What the analysis reads and changes of the rest of the program. The real
// one works on the acquired record and the settings; the record is the shown
// segment of the jitter channel.
class TJitterHost {
public:
    virtual ~TJitterHost() = default;
    // The record: values (volts; the absent value for points without a
    // sample), time of point 0 and time per point (seconds).
    virtual void Record(std::vector<double>& values, double& time0, double& timeStep) = 0;
    virtual int PatternDelay() = 0;
    virtual void SetPatternDelay(int bits) = 0;
    // The settings of the start, of the fine edge views (record length,
    // sample mode, persistence, scale and offset of the channel, one bit over
    // the screen) and of the coarse view of 50 bits.
    // Each answers the record length the timebase took (it may round the one asked for).
    virtual int StartConfiguration() = 0;
    virtual int FineConfiguration(double amplitude, double one, double zero) = 0;
    virtual int SetRecordLength(int points) = 0;
    // The top and base levels of the record (two main peaks of its vertical
    // histogram); false without two levels.
    virtual bool TopAndBase(double& top, double& base) = 0;
    virtual void ErrorMessage(const QString& text) = 0;
    // Output of the results and the graphs.
    virtual void OutputResults() = 0;
};

// Measurement level choice ("Jitter:SmplLvl").
enum TJitterLevelMode { jlAmplPerc, jlLevel, jlAverage };
struct TJitterLevelSettings {
    TJitterLevelMode Mode = jlAmplPerc;
    double Percent = 50;
    double Level = 0;
};

class TJ_Obj {
public:
    // The analysis of a pattern of L bits at the bit period (seconds).
    TJ_Obj(TJitterHost* host, int patternLength, double bitPeriod, TJitterLevelSettings levels);
    ~TJ_Obj();
    TJ_Obj(const TJ_Obj&) = delete;
    TJ_Obj& operator=(const TJ_Obj&) = delete;

    // The start settings; the analysis then advances with the acquisitions.
    void Start();
    // One step of the current phase on the acquired record.
    void CalcJitter();
    // Result and unit text of a parameter; the absent value until measured.
    void GetJtrMeasurements(TMeasJtrParams p, double& result, QString& unit) const;
    // A finished analysis outputs its results again.
    void ReCalculated();

    TJitter_Phase Phase() const { return FPhase; }
    // Rough progress of the whole first pass, 0..100, and a text of the phase.
    int Progress() const;
    QString ProgressText() const;
    // The last step could not go on and waits for the next acquisition to try
    // again (no two levels, too few bits on the screen, a bit centre neither
    // one nor zero, a pattern that does not repeat, a pattern delay out of
    // the trigger's range).
    bool Waiting() const { return FWaiting != wNone; }
    int PatternLength() const { return FPatternLength; }
    double BitPeriod() const { return FNRZ_Period_s; }
    // Completed rounds of the edge-position measurement.
    int Rounds() const { return FRounds; }

    const TJitterHist& Hist(int i) const { return *FHists[size_t(i)]; }
    enum THistIndex { hDDJ, hDDJRise, hDDJFall, hRJ, hTotal, hCompDDJ, hCompRJ };
    uint8_t BitValue(int bit) const { return FBitMap[size_t(bit)]; }
    // Mean edge position of a pattern bit over the complete rounds, each round's
    // position taken relative to the mean of all edges of that round; -2 when
    // none.
    double BitPosition(int bit) const
    {
        const size_t p = size_t(bit);
        return p < FEdgeRounds.size() && FEdgeRounds[p] > 0 ? FEdgeSums[p] / FEdgeRounds[p] : -2.0;
    }
    TBitRange& BitRange() { return FRange; }

private:
    void StepPred(const std::vector<double>& v);
    void StepBitMap(const std::vector<double>& v);
    void StepSlopeCurves(const std::vector<double>& v, double t0, double dt);
    void StepFindLimits(const std::vector<double>& v, double t0, double dt);
    void StepMeasDDJ(const std::vector<double>& v, double t0, double dt);
    void StartMeasDDJ();
    void ComputeResults();
    // Starts the spread of the edges (again).
    void StartFindLimits();
    // The pattern delay that shows the edge of pattern bit p in the fine view.
    int DelayForBit(int p) const;
    // Asks for a pattern delay (bits).
    void SetDelay(int bits);
    // Points per bit of the coarse view of 50 bits.
    double CoarseBitPoints() const;
    // The bits of the coarse view the bit map can read: the found centres,
    // less a last one cut by the right edge of a record of so many points.
    int UsableBits(int points) const;
    // The sample at a bit centre of the coarse view; the absent value when
    // the record has none near it.
    double CentreSample(const std::vector<double>& v, double centre) const;
    bool FindEdgeOffset(double t0, double dt, int n);
    int NextClass(int after) const;
    int NextEdgeBit(int after) const;
    double ClassTimeAt(int cls, double v) const;
    int Decide(double v) const { return v > FVporog ? 1 : (v < FNPorog ? 0 : -1); }

    TJitterHost* FHost;
    int FPatternLength;
    double FNRZ_Period_s;
    TJitterLevelSettings FLevels;
    TJitter_Phase FPhase = jfPred;
    // Why the last step could not go on. wFewBits: the levels and bit
    // positions gave fewer bits than the bit map reads, and are found again.
    // wNoJitter: the edges showed no spread at all, so the histograms would
    // have no span; their spread is measured again.
    // wDelay: the trigger did not take the pattern delay asked for.
    enum TWaiting { wNone, wLevels, wFewBits, wBits, wRepeat, wEdge, wNoJitter, wDelay } FWaiting = wNone;
    // The pattern delay last asked for (-1 before any).
    int FAskedDelay = -1;
    // The bit-map message is said once: repeated at every acquisition it
    // would keep a modal box in front of the window.
    bool FMessageShown = false;
    int FNPoints = 512;
    double FVporog = 0, FNPorog = 0;
    std::vector<bool> FSlopes;
    std::array<double, 50> FPositionOfBits{};
    double FCoarseTime0 = 0, FCoarseStep = 0;
    struct TClassParams {
        int FirstBit = -1;
        double Times[10] = {};
        double Reference = 0;
    };
    std::array<TClassParams, kSlopeClasses> FClasses{};
    std::array<TStat, 10> FFrontStats;
    int FFrontStatsPoints = 0;
    double FSlopeLow = 0, FSlopeHigh = 0, FSlopeAmpl = 0;
    double FMiddleLvlsVolt[10] = {};
    double FOneValue = 0, FZeroValue = 0, FAmpl = 0;
    int FNofOne = 0, FNofZero = 0;
    double FSumPointsValue = 0;
    int64_t FSumPoints = 0;
    std::vector<uint8_t> FBitMap;
    std::vector<uint8_t> FBitSeen;
    int FBitsSeen = 0;
    std::vector<float> FBitPositions;
    // Per pattern bit, the sum of its positions over the complete rounds and
    // the number of rounds that measured it. Every round's positions scatter
    // by the random jitter left in their means; the mean over the rounds
    // converges on the edge's true position, and the data-dependent results
    // are taken from these means, while the histograms show the scatter.
    std::vector<double> FEdgeSums;
    std::vector<int> FEdgeRounds;
    int FCheckClass = -1, FCheckBit = -1;
    // Edge boundary of the coarse view the fine view shows (-1 until found).
    int FEdgeOffset = -1;
    double FJitterMeasLevel = 0;
    std::array<double, kJtrParams> FParamRes{};
    std::array<QString, kJtrParams> FParamRazmern;
    double FMeanPositionOfAllSlopes = 0;
    std::array<TJitterHist*, 7> FHists{};
    double FMinDDJ = 1e20, FMaxDDJ = -1e20;
    double FRandomMin = 0, FRandomMax = 0;
    std::vector<double> FTimesOfBit;
    TStat S0, S1, S2;
    TBitRange FRange;
    int FEdgeBits = 0, FEdgesDone = 0, FClassesTotal = 0, FClassesDone = 0;
    int FRounds = 0;
};

// The bits of the coarse view whose values one step of the bit map reads.
inline constexpr int kBitMapBits = 48;
// The numbers the method needs before it takes the next edge.
inline constexpr int kSlopeCurvePoints = 4445;
inline constexpr int kLimitDeviations = 30;
inline constexpr int kDDJDeviations = 300;
