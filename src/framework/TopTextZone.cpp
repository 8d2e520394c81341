/*
 * Shows two rows of short texts or, in graphic mode, a signal curve inside the same rounded box.
 * Setters store a value and request a repaint; paintEvent then works out places, fonts and colours
 * from the stored state. Texts are laid out from left to right, so a long one can push its
 * right-hand neighbours. A curve is fed in through StartNewSignal, a PutPoint per sample and
 * EndNewSignal, which joins the columns and requests the repaint. SetNewStyle switches to per-cell
 * colours and bold, after which the setters for the extra cell and the first column's width are
 * refused by KASSERT.
 */
#include "framework/TopTextZone.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "common/Rounding.h"
#include "platform/Errors.h"

namespace {
// Stands in FTop and FBot for a graph column that no point has reached.
constexpr int kEmptyColumn = 55;
// A text moved by the one before it keeps this gap; one made smaller to fit
// goes down to this size at the most.
constexpr int kTextGap = 3;
constexpr int kSmallestPixels = 7;
const char* const kNotForNewStyle = "Не применяется для нового стиля";
} // namespace

TTopTextZone::TTopTextZone(QWidget* AOwner) : QWidget(AOwner)
{
    static const char* const design[2][4] = {{"Row nulis", "Column one", "2С0R-2С0R", "3С0R-3С0R"},
                                             {"1234567890", "ABCDEFGH", "2С1R-2С1R", "3С1R-3С1R"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) {
            FStrVal[r][c] = QString::fromUtf8(design[r][c]);
            FNewStyleColor[r][c] = kNoColor;
        }
    setEnabled(false);  // takes no input
    // Index 0 is the regular font and 1 the bold one. PlacedText shrinks copies, so these two keep
    // their 11 pixels.
    for (int bold = 0; bold < 2; ++bold) {
        FCellFont[bold] = QFont(QStringLiteral("Liberation Sans"));
        FCellFont[bold].setPixelSize(11);
        FCellFont[bold].setBold(bold != 0);
    }
}

// The valid columns depend on the row's current column count, so SetNewStyle has to come before
// calls for columns it adds.
void TTopTextZone::CheckCell(int Row, int Column) const
{
    KASSERT(Row == 0 || Row == 1, QStringLiteral("Bad row of the top text zone"));
    KASSERT(Column >= 0 && Column < FColInLines[Row], QStringLiteral("Bad column of the top text zone"));
}

void TTopTextZone::Repaint(const QRect& area)
{
    ++FPaintRequests;
    FPacer.Update(area);
}

void TTopTextZone::SetStrVal(int Row, int Column, const QString& Value)
{
    CheckCell(Row, Column);
    if (FStrVal[Row][Column] == Value) return;
    // The row from this cell on when its text runs, or ran, over its
    // column; else only the cell: a changing count repaints its own text,
    // not the zone's.
    const auto rest = [&] {
        // Collects the places of this cell and those after it. Cells before it need no look, since
        // a text affects just what lies to its right.
        QRect area = CellRect(Row, Column);
        bool over = false;
        for (int c = Column; c < FColInLines[Row]; ++c) {
            const QRect placed = PlacedText(Row, c).Area;
            over = over || placed != CellRect(Row, c);
            area |= placed;
        }
        return std::make_pair(over, area);
    };
    // Must be taken before the new text is stored; otherwise the area that the old text covered
    // would be unknown and could stay on screen.
    const auto before = rest();
    FStrVal[Row][Column] = Value;
    // Graphic mode paints no texts, so the new value is kept for when the mode is switched off.
    if (FGraphicMode) return;
    const auto after = rest();
    Repaint(before.first || after.first ? before.second | after.second : CellRect(Row, Column));
}

QString TTopTextZone::StrVal(int Row, int Column) const
{
    CheckCell(Row, Column);
    return FStrVal[Row][Column];
}

void TTopTextZone::SetNewStyle(int ColInLine1, int ColInLine2)
{
    KASSERT(ColInLine1 >= 1 && ColInLine1 <= 4 && ColInLine2 >= 1 && ColInLine2 <= 4,
            QStringLiteral("Bad column count of the top text zone"));
    FNewStyle = true;
    FColInLines[0] = ColInLine1;
    FColInLines[1] = ColInLine2;
    Repaint();
}

void TTopTextZone::SetNewStyleColor(int Row, int Column, TColor Color)
{
    CheckCell(Row, Column);
    if (FNewStyleColor[Row][Column] == Color) return;
    FNewStyleColor[Row][Column] = Color;
    // A new colour also empties the cell, so the text has to be set after the colour. Setting the
    // same colour again returns earlier and keeps the text.
    FStrVal[Row][Column].clear();
    Repaint();
}

TColor TTopTextZone::GetNewStyleColor(int Row, int Column) const
{
    CheckCell(Row, Column);
    return FNewStyleColor[Row][Column];
}

void TTopTextZone::SetNewStyleBold(int Row, int Column, bool Value)
{
    CheckCell(Row, Column);
    if (FNewStyleBold[Row][Column] == Value) return;
    FNewStyleBold[Row][Column] = Value;
    Repaint();
}

bool TTopTextZone::GetNewStyleBold(int Row, int Column) const
{
    CheckCell(Row, Column);
    return FNewStyleBold[Row][Column];
}

void TTopTextZone::SetNewStyleColWidth(int Row, const std::vector<int>& Widths)
{
    KASSERT(Row == 0 || Row == 1, QStringLiteral("Bad row of the top text zone"));
    // At least one column must stay without a given width, to take up the rest of the row.
    KASSERT(int(Widths.size()) < FColInLines[Row], QStringLiteral("Too many column widths"));
    for (int c = 0; c < int(Widths.size()); ++c) {
        // A negative width ends the list and leaves the later columns as they were: {50, -1, 30}
        // changes just the first.
        if (Widths[c] < 0) break;
        FColumnsSpecWidth[Row][c] = Widths[c];
    }
    Repaint();
}

void TTopTextZone::SetWidthOfTheFirstColumn(int v)
{
    KASSERT(!FNewStyle, QString::fromUtf8(kNotForNewStyle));
    FColumnsSpecWidth[0][0] = v;
    Repaint();
}

void TTopTextZone::SetWidthOfTheFirstColumnInSecondRow(int v)
{
    KASSERT(!FNewStyle, QString::fromUtf8(kNotForNewStyle));
    FColumnsSpecWidth[1][0] = v;
    Repaint();
}

// Leading columns with a given width come first and the others share the remaining width equally.
// Both ends of a shared column are rounded from the same products as its neighbours' ends, so
// rounding errors do not add up along the row.
QRect TTopTextZone::CellRect(int Row, int Column) const
{
    CheckCell(Row, Column);
    const int top = Row == 0 ? 4 : height() / 2 + 2;
    const int cols = FColInLines[Row];
    // K counts the leading columns of a width of 1 or more and W adds up their widths. The first
    // column at 0 ends the run, even if a later one has a width.
    int K = 0, W = 0;
    while (K < cols && FColumnsSpecWidth[Row][K] >= 1) W += FColumnsSpecWidth[Row][K++];
    int left, right;
    if (Column < K) {
        left = 0;
        for (int c = 0; c < Column; ++c) left += FColumnsSpecWidth[Row][c];
        right = left + FColumnsSpecWidth[Row][Column] - 1;
    } else {
        // With a zone 203 wide, four columns and a first width of 50, P is (203 - 3 - 50) / 3 =
        // 50. Column 1 then covers pixels 53 to 101 and column 2 starts at 103, which leaves one
        // pixel between them.
        const double P = double(width() - 3 - W) / double(cols - K);
        left = W + NearestInt((Column - K) * P);
        right = W + NearestInt((Column - K + 1) * P) - 1;
    }
    return QRect(QPoint(left + 3, top), QPoint(right + 2, top + 12));
}

// Gives the area and font a cell's text is painted with. It walks from the first column each time,
// because each overlong text moves the start of the next one. SetStrVal and paintEvent both rely
// on it, so the repainted area matches what is drawn.
TTopTextZone::TPlacedText TTopTextZone::PlacedText(int Row, int Column) const
{
    CheckCell(Row, Column);
    // A right-to-left program aligns the texts at the right of their cells;
    // they stay there as they are.
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft)
        return {CellRect(Row, Column), FCellFont[CellBold(Row, Column) ? 1 : 0]};
    const int edge = CellRect(Row, FColInLines[Row] - 1).right();
    int pushed = 0;  // the right end of the texts so far that ran over their columns
    for (int c = 0;; ++c) {
        const QRect cell = CellRect(Row, c);
        TPlacedText t{cell, FCellFont[CellBold(Row, c) ? 1 : 0]};
        // If the first cell covers 3 to 51 and its text is 60 pixels wide, the text ends at 62 and
        // the next one starts at 65 instead of 53.
        if (pushed > 0) t.Area.setLeft(std::max(cell.left(), pushed + kTextGap));
        const QString& text = FStrVal[Row][c];
        if (!text.isEmpty()) {
            // Measured as painted: with what the zone's own font adds.
            const auto width = [&] { return QFontMetrics(t.Font.resolve(font())).horizontalAdvance(text); };
            int w = width();
            // A text shrinks when it would pass the end of the row, not when it merely leaves its
            // own column.
            while (t.Area.left() + w - 1 > edge && t.Font.pixelSize() > kSmallestPixels) {
                t.Font.setPixelSize(t.Font.pixelSize() - 1);
                w = width();
            }
            // At the smallest size a text may still be too wide; its area then stops at the row's
            // end.
            const int end = std::min(t.Area.left() + w - 1, edge);
            if (end > cell.right()) {
                t.Area.setRight(end);
                pushed = end;
            }
        }
        // A cell pushed past its own right end keeps a width of one pixel, so its rectangle stays
        // valid for the unions and the intersection test.
        if (t.Area.right() < t.Area.left()) t.Area.setRight(t.Area.left());
        if (c == Column) return t;
    }
}

// The default bold overrides both styles. In the old style FExtraCell counts two cells per row
// from 1, so row 1, column 0 is cell 3, and 0 means none.
bool TTopTextZone::CellBold(int Row, int Column) const
{
    if (FDefaultBold) return true;
    if (FNewStyle) return FNewStyleBold[Row][Column];
    return FExtraCell != 0 && Column + Row * 2 + 1 == FExtraCell;
}

TColor TTopTextZone::CellColor(int Row, int Column) const
{
    if (FNewStyle) {
        const TColor c = FNewStyleColor[Row][Column];
        // A set top bit, as in kNoColor, means the cell has no colour of its own and follows the
        // zone's.
        return (c & 0x80000000u) ? FTextOrGraphColor : c;
    }
    return FExtraCell != 0 && Column + Row * 2 + 1 == FExtraCell ? FExtraColor : FTextOrGraphColor;
}

void TTopTextZone::SetGraphicMode(bool v)
{
    if (v == FGraphicMode) return;
    FGraphicMode = v;
    Repaint();
}

void TTopTextZone::SetInvisible(bool v)
{
    if (v == FInvisible) return;
    FInvisible = v;
    Repaint();
}

void TTopTextZone::SetDefaultBold(bool v)
{
    if (v == FDefaultBold) return;
    FDefaultBold = v;
    Repaint();
}

void TTopTextZone::SetExtraColor(TColor v)
{
    KASSERT(!FNewStyle, QString::fromUtf8(kNotForNewStyle));
    if (v == FExtraColor) return;
    FExtraColor = v;
    Repaint();
}

void TTopTextZone::SetExtraCell(int v)
{
    KASSERT(!FNewStyle, QString::fromUtf8(kNotForNewStyle));
    FExtraCell = v;
}

void TTopTextZone::SetTextOrGraphColor(TColor v)
{
    if (v == FTextOrGraphColor) return;
    FTextOrGraphColor = v;
    Repaint();
}

// ---- delay timer -------------------------------------------------------------------------

void TTopTextZone::CreateDelayTimer(int Ms)
{
    // Deleting the earlier timer also cancels a delay still running, so its callback does not
    // fire.
    delete FDelayTimer;
    FDelayTimer = new QTimer(this);
    FDelayTimer->setSingleShot(true);
    FDelayTimer->setInterval(Ms);
    // The callback is looked up when the time is over, so it may be set or replaced after the
    // timer was created.
    QObject::connect(FDelayTimer, &QTimer::timeout, this, [this] {
        if (DelayTimerCallBackProcedure) DelayTimerCallBackProcedure();
    });
}

void TTopTextZone::StartDelay()
{
    KASSERT(FDelayTimer, QStringLiteral("No delay timer"));
    FDelayTimer->start();
}

// Also true before the first StartDelay, as a timer that has not been started is not active.
bool TTopTextZone::DelayFinished() const
{
    KASSERT(FDelayTimer, QStringLiteral("No delay timer"));
    return !FDelayTimer->isActive();
}

// ---- graph -------------------------------------------------------------------------------

void TTopTextZone::resizeEvent(QResizeEvent*)
{
    // The graph leaves 2 pixels free on every side. Columns that remain keep their values and new
    // ones start empty; the points are not rescaled until the next StartNewSignal.
    FWidthGraph = std::max(width() - 4, 0);
    FHalfOfHeightGraph = (height() - 4) / 2.0;
    FTop.resize(FWidthGraph, kEmptyColumn);
    FBot.resize(FWidthGraph, kEmptyColumn);
    Repaint();
}

void TTopTextZone::StartNewSignal(int N)
{
    FWidthGraph = std::max(width() - 4, 0);
    FHalfOfHeightGraph = (height() - 4) / 2.0;
    FTop.assign(FWidthGraph, kEmptyColumn);
    FBot.assign(FWidthGraph, kEmptyColumn);
    // Columns per point. The 0.001 prevents a division by zero for N = 0 and keeps point number N
    // inside: with 200 columns and N = 100 it falls at 199.998, which is column 199.
    FKPerevoda = FWidthGraph / (N + 0.001);
    FPointNunber = 0;
    // A begin beyond the last column means there is nothing to draw yet. The first point falls in
    // column 0, so with 500 as the last column PutPoint does not try to join it to a predecessor.
    FBeginAbsc = 1000;
    FLastAbsc = 500;
}

// Takes y from 1 at the top through 0 in the middle to -1 at the bottom. Several points in one
// column widen its span from FTop to FBot; dropped points still count in FPointNunber.
void TTopTextZone::PutPoint(double y)
{
    const int col = int(std::trunc(FPointNunber * FKPerevoda));
    ++FPointNunber;
    // More points than announced would run past the graph: they are dropped.
    if (col < 0 || col >= FWidthGraph) return;
    FBeginAbsc = std::min(FBeginAbsc, col);
    const int R = NearestInt((1 - y) * FHalfOfHeightGraph);
    if (FTop[col] == kEmptyColumn) {
        FTop[col] = FBot[col] = R;
    } else {
        FTop[col] = std::min(FTop[col], R);
        FBot[col] = std::max(FBot[col], R);
    }
    // Columns skipped since the last point are filled along a straight line: from column 10, row
    // 20 to column 14, row 40, columns 11 to 13 get rows 25, 30 and 35.
    if (col > FLastAbsc + 1) {
        for (int k = 1; FLastAbsc + k < col; ++k) {
            const int c = FLastAbsc + k;
            if (c < 0 || c >= FWidthGraph) continue;
            FTop[c] = FBot[c] = FLastOrd + NearestInt(double(R - FLastOrd) / (col - FLastAbsc) * k);
        }
    }
    FLastAbsc = col;
    FLastOrd = R;
}

// Closes vertical gaps between neighbouring columns, so that a steep signal looks like one line.
// Two spans that do not meet are extended towards the middle between them: with the previous top
// at 30 and this bottom at 20, this one goes down to 25 and the previous one up to 26.
void TTopTextZone::EndNewSignal()
{
    for (int i = FBeginAbsc + 1; i <= FLastAbsc && i < FWidthGraph; ++i) {
        if (i < 1) continue;
        if (FBot[i] < FTop[i - 1]) {
            FBot[i] = (FTop[i - 1] + FBot[i]) / 2;
            FTop[i - 1] = FBot[i] + 1;
        } else if (FBot[i - 1] < FTop[i]) {
            FTop[i] = (FBot[i - 1] + FTop[i]) / 2;
            FBot[i - 1] = FTop[i] - 1;
        }
    }
    Repaint();
}

// ---- painting ----------------------------------------------------------------------------

const QImage& TTopTextZone::Backdrop()
{
    // The box is drawn again just when the size or one of its two colours changes; other repaints
    // copy from the kept image.
    const QRgb fill = FColor.rgba(), edge = ColorWordToQColor(FTextOrGraphColor).rgba();
    if (FBackdrop.size() != size() || fill != FBackdropFill || edge != FBackdropEdge) {
        FBackdropFill = fill;
        FBackdropEdge = edge;
        FBackdrop = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        FBackdrop.fill(Qt::transparent);
        QPainter p(&FBackdrop);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor::fromRgba(edge));
        p.setBrush(FColor);
        p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 5, 5);
    }
    return FBackdrop;
}

void TTopTextZone::paintEvent(QPaintEvent* e)
{
    // Reported ahead of the early returns, so every paint counts for the pacer, whatever mode the
    // zone is in.
    FPacer.Painted();
    QPainter p(this);
    // The zone keeps its place and is filled with its own colour, without box, texts or graph.
    if (FInvisible) {
        p.fillRect(rect(), FColor);
        return;
    }
    if (!FGraphicMode && FColor.alpha() == 255) {
        // Drawn without smoothing in opaque colours, the box's pixels are
        // each its own or left alone: the same whether drawn here or copied.
        p.drawImage(e->rect().topLeft(), Backdrop(), e->rect());
    } else {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(ColorWordToQColor(FTextOrGraphColor));
        p.setBrush(FColor);
        p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 5, 5);
    }
    if (FGraphicMode) {
        // Clears the inside of the box before the curve is drawn; the inset of 2 matches the
        // offset added to the graph's columns and rows.
        p.fillRect(rect().adjusted(2, 2, -2, -2), FColor);
        p.setPen(ColorWordToQColor(FTextOrGraphColor));
        for (int i = std::max(FBeginAbsc, 0); i <= FLastAbsc && i < FWidthGraph; ++i)
            if (FTop[i] != kEmptyColumn || FBot[i] != kEmptyColumn) p.drawLine(i + 2, FTop[i] + 2, i + 2, FBot[i] + 3);
        return;
    }
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < FColInLines[r]; ++c) {
            if (FStrVal[r][c].isEmpty()) continue;
            const TPlacedText t = PlacedText(r, c);
            // A text can lie outside its own column, so the placed area decides whether it needs
            // painting, not the cell's rectangle.
            if (!t.Area.intersects(e->rect())) continue;
            p.setFont(t.Font);
            p.setPen(ColorWordToQColor(CellColor(r, c)));
            p.drawText(t.Area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FStrVal[r][c]);
        }
}
