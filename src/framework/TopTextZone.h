#pragma once
// A small status box above the screens: two rows of up to four text cells in
// one of two layouts, or, in graphic mode, a miniature trace of a signal.
// The box also offers its owner a one-shot delay timer.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>
#include <vector>

#include "framework/FramePacer.h"
#include "framework/Theme.h"

class QTimer;

class TTopTextZone : public QWidget {
public:
    using TDelayCallBack = void (*)();

    explicit TTopTextZone(QWidget* AOwner = nullptr);

    // ---- cells ----
    void SetStrVal(int Row, int Column, const QString& Value);
    QString StrVal(int Row, int Column) const;
    void SetNewStyle(int ColInLine1, int ColInLine2);
    bool NewStyle() const { return FNewStyle; }
    void SetNewStyleColor(int Row, int Column, TColor Color);
    TColor GetNewStyleColor(int Row, int Column) const;
    void SetNewStyleBold(int Row, int Column, bool Value);
    bool GetNewStyleBold(int Row, int Column) const;
    void SetNewStyleColWidth(int Row, const std::vector<int>& Widths);
    int WidthOfTheFirstColumn() const { return FColumnsSpecWidth[0][0]; }
    void SetWidthOfTheFirstColumn(int v);
    int WidthOfTheFirstColumnInSecondRow() const { return FColumnsSpecWidth[1][0]; }
    void SetWidthOfTheFirstColumnInSecondRow(int v);
    // The cell's span, left and right inclusive, before the 3 and 2 pixel margins.
    QRect CellRect(int Row, int Column) const;
    // Where a cell's text is drawn, and in which font. A text wider than its
    // column moves the texts after it in its row to the right; one that would
    // then run past the zone's edge is drawn smaller: no text is cut where
    // the zone has room for it.
    struct TPlacedText {
        QRect Area;
        QFont Font;
    };
    TPlacedText PlacedText(int Row, int Column) const;
    // Which font a cell is drawn in.
    bool CellBold(int Row, int Column) const;
    TColor CellColor(int Row, int Column) const;

    // ---- properties ----
    bool GraphicMode() const { return FGraphicMode; }
    void SetGraphicMode(bool v);
    bool Invisible() const { return FInvisible; }
    void SetInvisible(bool v);
    bool DefaultBold() const { return FDefaultBold; }
    void SetDefaultBold(bool v);
    TColor ExtraColor() const { return FExtraColor; }
    void SetExtraColor(TColor v);
    int ExtraCell() const { return FExtraCell; }
    void SetExtraCell(int v);
    TColor TextOrGraphColor() const { return FTextOrGraphColor; }
    void SetTextOrGraphColor(TColor v);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& c) { FColor = c; update(); }

    // ---- delay timer ----
    void CreateDelayTimer(int Ms);
    void StartDelay();
    bool DelayFinished() const;
    TDelayCallBack DelayTimerCallBackProcedure = nullptr;

    // ---- graph ----
    void StartNewSignal(int N);
    void PutPoint(double y);
    void SkipPoint() { ++FPointNunber; }
    void EndNewSignal();
    int GraphTop(int Col) const { return FTop.at(Col); }
    int GraphBottom(int Col) const { return FBot.at(Col); }
    int BeginAbsc() const { return FBeginAbsc; }
    int LastAbsc() const { return FLastAbsc; }
    // Repaints counted, for the display's economy.
    int PaintRequests() const { return FPaintRequests; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void CheckCell(int Row, int Column) const;
    void Repaint() { Repaint(rect()); }
    void Repaint(const QRect& area);
    // The box without its texts, drawn once for its size and colours.
    const QImage& Backdrop();

    int FBeginAbsc = 1000, FLastAbsc = 500, FLastOrd = 0;
    int FWidthGraph = 0;
    double FHalfOfHeightGraph = 0;
    double FKPerevoda = 0;
    int FPointNunber = 0;
    TColor FTextOrGraphColor = 0xFFFFFF;
    QString FStrVal[2][4];
    std::vector<int> FTop, FBot;
    int FColumnsSpecWidth[2][4] = {};
    bool FGraphicMode = false;
    TColor FExtraColor = 0;
    int FExtraCell = 0;
    bool FInvisible = false;
    bool FNewStyle = false;
    TColor FNewStyleColor[2][4];
    bool FNewStyleBold[2][4] = {};
    int FColInLines[2] = {2, 2};
    bool FDefaultBold = false;
    QTimer* FDelayTimer = nullptr;
    QColor FColor{0x30, 0x30, 0x30};
    int FPaintRequests = 0;
    // The box as drawn last (corners transparent), and what it was drawn for.
    QImage FBackdrop;
    QRgb FBackdropFill = 0, FBackdropEdge = 0;
    // The cells' fonts, regular and bold, kept with what they resolved to.
    QFont FCellFont[2];
    // Texts such as the acquisition count change with every acquisition;
    // they are painted a display frame at a time.
    TFramePacer FPacer{this};
};
