#pragma once
// Plotters of a trace layer: separate points, or points joined by lines.
// The vector plotter keeps, per screen column, the samples that fall into it
// and draws a vertical run of line pixels covering them and the segments to
// the neighbouring occupied columns. It works incrementally: each sample that
// arrives updates its column, and only rows entering or leaving a run are
// recomposed. Absent samples have no pixel and are not kept in any column, so
// the line breaks where they are.
#include <QString>
#include <cstdint>
#include <vector>

#include "display/ScreenLayers.h"

class QImage;
class TInk;
class TTotalSignalLayer;

class TPlotter {
public:
    TPlotter(TTotalSignalLayer* Papa, int aXLast, int aYLast);
    virtual ~TPlotter() = default;
    TPlotter(const TPlotter&) = delete;
    TPlotter& operator=(const TPlotter&) = delete;
    const QString& Name() const { return FName; }

protected:
    QString FName;
    TTotalSignalLayer* FPapa = nullptr;
    int FX_Factor_PP = 0;
    int FXLast = 0;
    int FYLast = 0;
};

class TVectoredPlotter;

// The samples of one screen column.
class TScrAbsciss {
public:
    void Reset();
    bool Empty() const { return FNumberPoint == 0; }
    void Add(int i, int row);
    // Removes sample i; returns false when the column was empty.
    void Remove(int i);
    void Update(int i, int row);
    // The run of rows the column needs; false for none.
    bool Run(int& top, int& bottom);

    int FNumberPoint = 0;
    int FMinInd = 0, F_Y_MinInd = 0;
    int FMaxInd = 0, F_Y_MaxInd = 0;
    int FIntPoints_MaxY = 0, FIntPoints_MinY = 0;
    bool FInternPntsChanged = true;
    int FLeftJoinY = 0, FRightJoinY = 0;
    const int32_t* FpArrayOfPoints = nullptr;
    bool FAbscissChanged = false, FLeftPointChanged = false, FRightPointChanged = false;

private:
    void RecomputeInterior();
};

class TVectoredPlotter : public TPlotter {
public:
    TVectoredPlotter(TTotalSignalLayer* Papa, int aXLast, int aYLast);

    void SetPersistance(bool Pers) { FInkIsPersist = Pers; }
    void SetRandom(bool aRand) { FRandomSbor = aRand; }
    void StartNewPartOfSignal();
    void RepaintPointOfSignal(int PointIndex, int OldX, int OldY, int NewX, int NewY, bool PointVisible);
    void FinishPartOfSignal(bool Extreme);
    bool isVectorPoint(int Index) const;
    // One bit per layer pixel, set where a joining line is drawn.
    const TPixelBits& VectorBits() const { return FVectorBits; }
    bool isVectorPixel(int x, int y) const;
    void ClearVectors();
    void FadeAllVectors();
    void CopyVectorsToDublBMP(QImage& aBMP, int shift) const;
    // The run now drawn in column x: false when none.
    bool DrawnRun(int x, int& top, int& bottom) const;
    const TScrAbsciss& Column(int x) const;

private:
    bool ValidColumn(int x) const { return x >= 1 && x <= FXLast - 1; }
    void LinkColumn(int x);
    void UnlinkColumn(int x);
    void AddSample(int x, int i, int row);
    void RemoveSample(int x, int i);
    void Join(int a, int b);
    void Redraw(int c);
    void SetRun(int c, int top, int bottom);  // bottom 0: none
    void DrawRow(int x, int y);
    void RemoveRow(int x, int y, bool fade);
    void RemoveAll(bool fade);
    bool LiveAt(int x, int y) const;

    std::vector<TScrAbsciss> FM_ScrAbsciss;
    std::vector<int> FM_iLeftAbsciss, FM_iRightAbsciss;
    int FCurrentAbscissInAcq = 0;
    int FLastVisibleInAcq = 0;
    bool FInkIsPersist = false;
    std::vector<uint8_t> FVectorExistPoints;
    TPixelBits FVectorBits;
    std::vector<int> FM_MaxY_BotOrZero, FM_MinY_TopNonZero;
    std::vector<int> FY_MaxJoinOnScrAbsciss, FY_MinJoinOnScrAbsciss;
    bool FRandomSbor = false;
};
