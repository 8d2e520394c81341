#pragma once
// Hit histograms in screen quanta.
//
// The window histograms (TVertHist) give a quick amplitude distribution of one
// waveform with statistics inside an adjustable value window. (The autoscale,
// a layer below, keeps a histogram of its own that counts samples beyond the
// screen in its edge rows, as a saturated input delivers them.)
//
// TAxisHist counts along one axis (rows of the values or columns of their
// times), once in full and once inside a window rectangle; TFullHist keeps the
// two-dimensional hit array behind it, so that the one-axis parts can be
// rebuilt after the axis or the window changed; T_XY_Hist adds the centre of
// mass of a rectangle. Statistics are computed lazily and cached per part.
#include <QString>
#include <cstdint>
#include <vector>

#include "common/Statistics.h"
#include "framework/HandlerEnums.h"
#include "platform/LargeBlocks.h"

// ---- window histograms ------------------------------------------------------------
// In their own namespace: the measurement levels use the name TVertHist for
// their 257-bin level histogram.
namespace WindowHist {

struct TInterval {
    double Val1 = 0;
    double Val2 = 0;
};
void MakeOrderedInterval(TInterval& I, double a, double b);

class TAbstrHist {
public:
    virtual ~TAbstrHist() = default;
    virtual void Clear() = 0;
    // Prepares for a waveform; false when it has no points.
    virtual bool AddHotOfSignal(int Sn) = 0;
    virtual void AddSignal(int Sn) = 0;

    const QString& Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }
    bool WindowEnable() const { return FWindowEnable; }
    void SetWindowEnable(bool v) { FWindowEnable = v; }

protected:
    bool FWindowEnable = false;
    QString FName;
    int64_t FHints = 0;
    bool FStatOld = true;
    bool FWindStatOld = true;
};

class TAbstrAxisHist : public TAbstrHist {
public:
    TAbstrAxisHist(int binCount, int lowIndex, int highIndex);

    void Clear() override;
    virtual double QuantToAbs(double q) const = 0;
    virtual double AbsToQuant(double v) const = 0;

    // Adds Krat hits to bin Q (a range error outside the bins).
    void AddPointOuant(int Q, uint32_t Krat);
    uint32_t GetHist(int Index) const;
    int64_t GetHits();
    int64_t GetWindHits();

    // Lowest, highest, hit-weighted mean and middle of the occupied bins; the
    // absent value without hits.
    double GetMin_Abs();
    double GetMin_Quant();
    double GetMax_Abs();
    double GetMax_Quant();
    double GetMean_Abs();
    double GetMean_Quant();
    double GetMiddle_Abs();
    double GetMiddle_Quant();
    double GetWindMin_Abs();
    double GetWindMin_Quant();
    double GetWindMax_Abs();
    double GetWindMax_Quant();
    double GetWindMean_Abs();
    double GetWindMean_Quant();

    TInterval WindowAbs() const;
    void SetWindowAbs(const TInterval& w);
    TInterval WindowQuant() const { return FWindow; }
    void SetWindowQuant(double a, double b);

protected:
    void UpdateStat();
    void UpdateWindStat();
    double StatValue(TStat& s, double q, bool absolute) const;
    void CheckWindowEnable() const;

    std::vector<uint32_t> FMHist;
    double FLowScreenVal = 0;
    double FHighScreenVal = 0;
    TInterval FWindow;
    TStat FStat;
    TStat FWindStat;
    int FLowIndex;
    int FHighIndex;
};

// The amplitude histogram of a channel, function or memory: 1025 rows of the
// screen (rows 1..1023 used); a new vertical scale restarts it.
class TVertHist : public TAbstrAxisHist {
public:
    TVertHist();
    bool AddHotOfSignal(int Sn) override;
    void AddSignal(int Sn) override;
    double QuantToAbs(double q) const override;
    double AbsToQuant(double v) const override;
};

} // namespace WindowHist

// ---- axis, full and XY histograms -------------------------------------------------

enum THistKind { hpFull = 0, hpWind = 1 };

inline constexpr int kHistColumns = 4001;  // X quanta 0..4000
inline constexpr int kHistRows = 1024;     // Y quanta 0..1023

struct THistRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

class TAxisHist {
public:
    explicit TAxisHist(THistAxis aHistAxis);
    virtual ~TAxisHist() = default;
    TAxisHist(const TAxisHist&) = delete;
    TAxisHist& operator=(const TAxisHist&) = delete;

    // ---- virtual operations, in slot order ----
    virtual void FillAxisHist(THistKind part);
    virtual void CountParams(THistKind part);
    virtual void ClearOldAndStartNewHistogramm();
    virtual void AddValue(int SignalX, uint32_t N, double Value);

    // Takes the scale of the next waveform; a scale that differs from the
    // stored one restarts the histogram. The waveform count grows by NOfWfms.
    void BeginAddingNewSignalOrStartNewHistogram(int NOfWfms, double aVertPosition, double aVolt_YDiv,
                                                 double aMidY_Value, double aLeftScrTime, double aSSrcTimeByPoint,
                                                 double aSSrcTime0, double aSignalPointByDiv);
    void SetWindowHistogram(const THistRect& WinRect);
    THistRect WindowRect(THistKind k = hpWind) const;
    THistAxis Axis() const { return FHistAxis; }
    bool IsVertical() const { return FHistAxis == haVertic; }

    uint64_t GetN_Hits(THistKind AKind);
    uint32_t GetN_Wfms() const { return FNWaveforms; }
    uint32_t GetMaxPeak_Hits(THistKind AKind);
    double GetExpectat_Quantums(THistKind AKind);
    double GetExpectat_Abs(THistKind AKind);
    double GetDispers_Quantums(THistKind AKind);
    double GetDispers_Abs(THistKind AKind);
    uint32_t GetMinOfArg_Quantums(THistKind AKind);
    double GetMinOfArg_Abs(THistKind AKind);
    uint32_t GetMaxOfArg_Quantums(THistKind AKind);
    double GetMaxOfArg_Abs(THistKind AKind);
    double GetMedianOfArg_Abs(THistKind AKind);
    double GetAmplitudeOfArg_Abs(THistKind AKind);
    bool GetMax_Max_Details(int& Max1, int& Max2, uint32_t& MaxHeight1, uint32_t& MaxHeight2, THistKind AKind);
    bool GetMax_Max_Details(int& First, int& Second, THistKind AKind);
    double GetMax_Max_Abs(THistKind AKind);
    double GetMax_Max_Abs(double& TopLeftValue, double& BotRightValue, THistKind AKind);
    double GetRMSOfVertHist(THistKind AKind);
    double GetAC_RMSOfVertHist(THistKind AKind);
    double GetProbabilityInGateNSigma(double n, THistKind AKind);
    uint32_t GetHistPointInWindow(int index, THistKind aKind);
    // Bins 0..1022 (vertical) or 0..3999 (horizontal) of the part; the count.
    int GetHistogram(std::vector<uint32_t>& H, THistKind AKind);
    double GetAbsoluteValueOfPoint(double index) const;
    double SpanToAbs(double span) const;

    double K_Volt() const { return FK_Volt; }
    double Y_MidSignal() const { return F_Y_MidSignal; }

protected:
    // The full histogram starts without an axis.
    struct TAxisOffAllowed {};
    TAxisHist(THistAxis aHistAxis, TAxisOffAllowed);

    // Brings the bins of both parts up to date and, when asked, the
    // statistics of one part.
    void MakeValid();
    void MakeParamsValid(THistKind k);
    int BinCount() const { return IsVertical() ? kHistRows : kHistColumns; }
    // Rounds a coordinate; false when it cannot be a screen position.
    static bool ToCell(double v, int& out);
    bool InWindow(int x, int y) const;
    void FindTwoPeaks(THistKind k);

    uint32_t FAxisHist[2][kHistColumns];
    double FMidY_Value = 0;
    double FVertPos = 0;
    double FK_Volt = 1000;
    double F_Y_MidSignal = 512;
    double FHistSourceTime0 = 0;
    double FHistSrcTime_Pnt = 1;
    double FHistTime0 = 0;
    double FTimeByHistPoint = 1;
    int FWindLft[2] = {0, 0};
    int FWindRght[2] = {4000, 4000};
    uint16_t FWindTop2[2] = {1023, 1023};
    uint16_t FWindBot2[2] = {1, 1};
    THistAxis FHistAxis;
    uint32_t FNWaveforms = 0;
    uint64_t FNHits[2] = {0, 0};
    uint32_t FMaxOfHits[2] = {0, 0};
    uint32_t FPositionOfMaxOfHits[2] = {0, 0};
    double FExpectation[2] = {0, 0};
    double FDispersion[2] = {0, 0};
    uint32_t FMinOfValue2[2] = {0, 0};
    uint32_t FMaxOfValue2[2] = {0, 0};
    bool FTwoPeaksFound[2] = {false, false};
    int FFirstPeakArg_Quants[2] = {-1, -1};
    int FSecndPeakArg_Quants[2] = {-1, -1};
    uint32_t FFirstPeak_Hits[2] = {0, 0};
    uint32_t FSecndPeak_Hits[2] = {0, 0};
    bool FAxisHistValid[2] = {true, true};
    bool FParamsValid[2] = {false, false};
    bool FWithOverflow = false;
    bool FScaleKnown = false;
};

class TFullHist : public TAxisHist {
public:
    TFullHist();

    void FillAxisHist(THistKind part) override;
    void CountParams(THistKind part) override;
    void ClearOldAndStartNewHistogramm() override;
    void AddValue(int SignalX, uint32_t N, double Value) final;

    // A whole waveform of a source 0..11, or the waveform database (13).
    void AddNewSignal(int source);
    void SetAxis(THistAxis aAxis);
    void SetWeightOfExponential(int AWeight);
    int Weight() const { return FWeight; }
    void SetDB_Source(bool v) { FDB_Source = v; }
    bool DB_Source() const { return FDB_Source; }
    void SetWithOverflow(bool v) { FWithOverflow = v; }
    void Set_DB_NWfms(int32_t N) { FNWaveforms = N < 0 ? 0 : uint32_t(N); }

    uint32_t Cell(int x, int y) const { return FHistArray[CellIndex(x, y)]; }
    int GetPozitionOfMaxInQuantums(THistKind AKind);
    int GetPozitionOfMinInQuantums(THistKind AKind);
    // Row histogram of columns xb..xe over rows yb..ye into H (count + 1
    // entries, count at least 1023): the total, or -2 / -3 / -1 for bad
    // columns, rows or array size.
    int64_t Get_Vert_Hist(int xb, int xe, int yb, int ye, int count, std::vector<uint32_t>& H) const;
    bool Get_Vert_Hist_Condenced(int xb, int xe, int k, int count, std::vector<uint32_t>& H) const;

protected:
    // The cell of point SignalX of the value; false when it is off the array.
    bool CellOf(int SignalX, double Value, int& x, int& y) const;
    void AddHit(int x, int y, uint32_t N);
    bool BlockSet(int bx, int by) const { return FMasterArray[size_t(bx) * kBlockRows + size_t(by)]; }
    void ApplyExponentialWeighting();
    int PositionOfExtreme(uint32_t bin, THistKind AKind);

    static constexpr int kBlockColumns = 501;
    static constexpr int kBlockRows = 128;
    // The hit array is stored in tiles of 32 x 32 cells (4 KiB), a row of
    // 32 columns after the other inside a tile: the points of a waveform hit
    // neighbouring cells one after the other, which then share memory pages
    // and cache lines instead of each point landing on a page of its own.
    // The tiles of a band of 32 rows follow each other: a trace runs across
    // the screen within a few bands, so the pages it touches (and that must
    // be backed and zeroed when first touched) lie together.
    static constexpr int kTile = 32;
    static constexpr int kTileColumns = (kHistColumns + kTile - 1) / kTile;
    static constexpr int kTileRows = kHistRows / kTile;
    static size_t CellIndex(int x, int y)
    {
        const size_t ux = size_t(unsigned(x)), uy = size_t(unsigned(y));
        return (uy / kTile * kTileColumns + ux / kTile) * (kTile * kTile) + uy % kTile * kTile + ux % kTile;
    }

    std::vector<double> FExpHist;
    int FWeight = 0;
    bool FDB_Source = false;
    // 16 MiB, of which a waveform's trace touches a few pages: a block from
    // the system that starts as zero and is backed only where hits land.
    platform::TLargeBlockVector<uint32_t> FHistArray;
    std::vector<uint8_t> FMasterArray;
    // The column of each point of the last whole waveform (-1 off the
    // screen), for the time scales and point count it was found for.
    std::vector<int32_t> FColumns;
    int FColumnsN = -1;
    double FColumnsKey[4] = {};
};

class T_XY_Hist : public TFullHist {
public:
    // Centre of mass of the hits inside Region (normalised like the window);
    // the hit count. Without hits MidX is the middle column and MidY -1.
    uint64_t CountMiddleRectValue_Quants(const THistRect& Region, double& MidX, double& MidY);
    // The same in time and volts (the absent value without hits).
    uint64_t CountMiddleRectValue_Abs(const THistRect& Region, double& AbsX, double& AbsY);

private:
    TStat FStatTemp;
    TStat FStatX;
    TStat FStatY;
};
