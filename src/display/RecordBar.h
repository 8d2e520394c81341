#pragma once
// The record overview bar under the screens: the record within the time
// around the trigger, the trigger mark, the middle of the record, the delay
// when the record starts after the trigger, and the zoom zones as brackets.
#include <QWidget>
#include <array>

struct TZoomPos {
    double BeginPerc = -1;  // percent of the record; -1: the zone is not drawn
    double EndPerc = -1;
};

class TMyMemoBar : public QWidget {
public:
    explicit TMyMemoBar(QWidget* AOwner = nullptr);

    // Each setter repaints only when the value changed by more than 0.1 percent.
    void SetTimeByDiv(double Seconds);
    void SetSeqDelayS(double Seconds);
    void SetTriggerPosPerc(double Percent);
    void SetZoom2OnSeparatedScr(bool Flag);
    void SetZoomZones(int Index, const TZoomPos& Value);

    // The layout of the last paint (also computed on request).
    void Layout();
    int TriggerX() const { return FAbscTrigger; }
    int RecordBeginX() const { return FAbscBeginMem; }
    int RecordEndX() const { return FAbscEndMem; }
    int MiddleX() const { return FLabelOfZeroTimePos; }
    int ZoneBeginX(int Index) const { return FAbscZoomZonesBegin.at(size_t(Index)); }
    int ZoneEndX(int Index) const { return FAbscZoomZonesEnd.at(size_t(Index)); }
    double TriggerBeforeS() const { return FTriggerBeforeS; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int FAbscTrigger = 5;
    int FAbscBeginMem = 5;
    int FAbscEndMem = 5;
    int FLabelOfZeroTimePos = -1;
    std::array<int, 5> FAbscZoomZonesBegin{-1, -1, -1, -1, -1};
    std::array<int, 5> FAbscZoomZonesEnd{-1, -1, -1, -1, -1};
    double FTimeByDiv = 1e-6;
    double FSeqDelayS = 0;
    double FTriggerPosPerc = 50;
    bool FEquivalentTime = false;
    double FTriggerDelayS = 0;
    double FTriggerBeforeS = 0;
    std::array<double, 5> FZoomZonesBeginPerc{-1, -1, -1, -1, -1};
    std::array<double, 5> FZoomZonesEndPerc{-1, -1, -1, -1, -1};
    bool FZoom2OnSeparatedScr = false;
};
