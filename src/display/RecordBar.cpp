/*
 * Draws a strip that shows where the record lies in relation to the trigger, with the zoom zones
 * marked on it. The setters store a changed value and ask for a repaint; paintEvent then runs
 * Layout, which turns times and percents into pixel columns, and draws from those. A column of -1
 * stands for a mark that is left out. The columns belong to the width at the last Layout, so after
 * a resize they are old until the next one.
 */
#include "display/RecordBar.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "common/EngNumber.h"
#include "common/Rounding.h"
#include "waveforms/ScreenElements.h"

namespace {
// The limit is relative to the larger value: 1.0 to 1.0005 is no change, 1.0 to 1.002 is one. Two
// zeros do not differ, but a step away from zero does, however small.
bool Differs(double a, double b) { return std::fabs(a - b) > 0.001 * std::max(std::fabs(a), std::fabs(b)); }
QColor Rgb(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
} // namespace

TMyMemoBar::TMyMemoBar(QWidget* AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("MemoBar"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMyMemoBar::SetTimeByDiv(double Seconds)
{
    if (!Differs(Seconds, FTimeByDiv)) return;
    FTimeByDiv = Seconds;
    update();
}

void TMyMemoBar::SetSeqDelayS(double Seconds)
{
    if (!Differs(Seconds, FSeqDelayS)) return;
    FSeqDelayS = Seconds;
    update();
}

void TMyMemoBar::SetTriggerPosPerc(double Percent)
{
    if (!Differs(Percent, FTriggerPosPerc)) return;
    FTriggerPosPerc = Percent;
    update();
}

void TMyMemoBar::SetZoom2OnSeparatedScr(bool Flag)
{
    if (Flag == FZoom2OnSeparatedScr) return;
    FZoom2OnSeparatedScr = Flag;
    update();
}

void TMyMemoBar::SetZoomZones(int Index, const TZoomPos& Value)
{
    if (Index < 1 || Index > 4) return;
    const size_t i = size_t(Index);
    if (!Differs(Value.BeginPerc, FZoomZonesBeginPerc[i]) && !Differs(Value.EndPerc, FZoomZonesEndPerc[i])) return;
    FZoomZonesBeginPerc[i] = Value.BeginPerc;
    FZoomZonesEndPerc[i] = Value.EndPerc;
    update();
}

// Takes ten divisions as the record's length x, and b as the time from the trigger to the record's
// start, negative when the trigger lies inside. With w = 310, a is 300, and b = -x/2 puts the
// trigger at 155 on a record from 5 to 305.
void TMyMemoBar::Layout()
{
    const int w = width();
    const int a = w - 10;
    FAbscEndMem = w - 5;
    const double x = 10 * FTimeByDiv;
    const double b = FEquivalentTime ? FSeqDelayS + FTriggerDelayS : -x * FTriggerPosPerc / 100;
    FTriggerBeforeS = b;
    // In true proportion a late record would shrink to nothing, so from b = x/2 on its start stays
    // a third of the way in. The scaled branch below also reaches a third at that point, so the
    // mark does not jump.
    if (x > 0 && b >= x / 2) {
        FAbscTrigger = 5;
        FAbscBeginMem = 5 + (a + 2) / 3;
    } else if (b <= 0 || x <= 0) {
        FAbscBeginMem = 5;
        FAbscTrigger = x > 0 ? 5 + NearestInt(a * (-b) / x) : 5;
    } else {
        FAbscTrigger = 5;
        FAbscBeginMem = 5 + NearestInt(a * b / (x + b));
    }
    FLabelOfZeroTimePos = FEquivalentTime ? -1 : (FAbscBeginMem + FAbscEndMem) / 2;
    const int L = FAbscEndMem - FAbscBeginMem;
    for (int z = 1; z <= 4; ++z) {
        const size_t i = size_t(z);
        // The begin percent alone decides whether a zone shows.
        if (FZoomZonesBeginPerc[i] > -0.5) {
            FAbscZoomZonesBegin[i] = FAbscBeginMem + NearestInt(L * FZoomZonesBeginPerc[i] / 100);
            FAbscZoomZonesEnd[i] = FAbscBeginMem + NearestInt(L * FZoomZonesEndPerc[i] / 100);
        } else {
            FAbscZoomZonesBegin[i] = FAbscZoomZonesEnd[i] = -1;
        }
    }
}

void TMyMemoBar::paintEvent(QPaintEvent*)
{
    Layout();
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(ColorWordToQRgb(GetScrElementColor(kScreenElementBackground) | 0xFF000000u)));
    if (FAbscTrigger < FAbscBeginMem) {
        p.setPen(QPen(Rgb(0x2F2F2F), 1, Qt::DotLine));
        p.drawLine(FAbscTrigger, 5, FAbscBeginMem, 5);
    }
    p.setPen(Rgb(0x808080));
    p.drawLine(FAbscBeginMem, 5, FAbscEndMem, 5);
    p.drawLine(FAbscBeginMem, 0, FAbscBeginMem, 11);
    p.drawLine(FAbscEndMem, 0, FAbscEndMem, 11);
    for (int z = 1; z <= 4; ++z) {
        const int b = FAbscZoomZonesBegin[size_t(z)], e = FAbscZoomZonesEnd[size_t(z)];
        if (b < 0) continue;
        const bool white = z == 1 || z == 3 || (z == 2 && FZoom2OnSeparatedScr);
        p.setPen(white ? Qt::white : Rgb(0x808080));
        // Zone 2 has the bent brackets of zone 1, but grey, until FZoom2OnSeparatedScr is set;
        // then it takes the white square ones of zone 3.
        if (z == 1 || (z == 2 && !FZoom2OnSeparatedScr)) {
            const QPoint start[4] = {{b + 2, 0}, {b, 2}, {b, 8}, {b + 3, 11}};
            const QPoint end[4] = {{e - 2, 0}, {e, 2}, {e, 8}, {e - 3, 11}};
            p.drawPolyline(start, 4);
            p.drawPolyline(end, 4);
        } else {
            const QPoint start[4] = {{b + 2, 0}, {b, 0}, {b, 10}, {b + 3, 10}};
            const QPoint end[4] = {{e - 2, 0}, {e, 0}, {e, 10}, {e - 3, 10}};
            p.drawPolyline(start, 4);
            p.drawPolyline(end, 4);
        }
    }
    if (FLabelOfZeroTimePos >= 0) {
        p.setPen(Rgb(0xFF7F3F));
        // Rows of 2, 4, up to 10 pixels make a triangle with its tip at the line.
        for (int i = 1; i <= 5; ++i) p.drawLine(FLabelOfZeroTimePos - i + 1, 5 + i, FLabelOfZeroTimePos + i, 5 + i);
    }
    const int t = FAbscTrigger;
    p.setPen(Rgb(0x80C0FF));
    const QPoint top[4] = {{t - 4, 1}, {t - 4, 0}, {t + 4, 0}, {t + 4, 2}};
    p.drawPolyline(top, 4);
    p.drawLine(t, 1, t, 10);
    p.drawLine(t - 1, 10, t + 2, 10);
    if (FTriggerBeforeS > 0) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(8);
        p.setFont(f);
        const QString text = FormatValueWithEngPrefix(ammBoth, 3, false, FTriggerBeforeS) + QStringLiteral("s");
        const QRect r(t, 1, FAbscBeginMem - t, 9);
        // The delay is written only where it fits between the trigger and the record's start, with
        // 4 pixels to spare.
        if (QFontMetrics(f).horizontalAdvance(text) + 4 <= r.width()) {
            p.setPen(Rgb(0xFF7F3F));
            p.drawText(r, Qt::AlignCenter, text);
        }
    }
}
