/*
 * Keeps up to eight numbered captions as coverage bits and two-bit colour codes for each pixel,
 * and shows the lowest-numbered label where they overlap. MoveOrClearLabel decides whether a
 * request clears, moves or creates a label; CreateNewLabel turns the text into a bitmap, and
 * DrawLabel sends lines, arrows and text through Pixel. The same DrawLabel erases a label by
 * walking its stored geometry and bitmap again, so a drawn label has to be cleared before either
 * changes. On a signal screen, requests wait in FRequested until SettleNow draws them.
 */
#include "display/AnnotationLayer.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <bit>

#include "platform/Errors.h"

TAnnotationLayer::TAnnotationLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY)
    : TMarkerLayer(aName, Width, Height, aLayerNumber, aXY)
{
    // Runs parallel to FExistPoints: the same index, with two bits per label, so eight labels use
    // the low 16 bits.
    FColorPoints.assign(FExistPoints.size(), 0u);
    FIsMouseSensitive = false;
}

uint32_t TAnnotationLayer::CellColour(size_t i) const
{
    // Label n owns bit n - 1. A cover of 0b110 (labels 2 and 3) has one trailing zero, so the code
    // is shifted by 2 and label 2's colour is read. Zero has to be caught first: it has 32
    // trailing zeros, and the shift would exceed the word.
    const uint32_t cover = FExistPoints[i];
    if (cover == 0) return 0;
    // The label with the lowest number in front.
    return kCodeColors[(FColorPoints[i] >> (2 * std::countr_zero(cover))) & 3u];
}

uint32_t TAnnotationLayer::GetColorOfPoint(int ImageIndex, int x, int) const
{
    Settle();
    if (x <= 0 || x >= FXLast) return 0;
    return CellColour(size_t(ImageIndex));
}

TRowColours TAnnotationLayer::ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t* out) const
{
    // GetColorOfPoint row by row, without a call for each.
    if (x <= 0 || x >= FXLast || rows == 0) return {};
    // Bit k of rows stands for row y0 + k. Entries of out whose bit is missing from the returned
    // mask are left unwritten.
    const size_t first = size_t(imageBase) + size_t(y0);
    const uint32_t* covers = FExistPoints.data() + first;
    const uint32_t* codes = FColorPoints.data() + first;
    // Every code has a colour: the rows a label covers are those shown.
    static_assert(kCodeColors[0] != 0 && kCodeColors[1] != 0 && kCodeColors[2] != 0 && kCodeColors[3] != 0);
    const uint64_t coloured = NonZeroRows(x, imageBase, y0, rows);
    // b &= b - 1 drops the lowest set bit, so the loop runs once per coloured row and skips the
    // gaps.
    for (uint64_t b = coloured; b; b &= b - 1) {
        const int k = std::countr_zero(b);
        out[k] = kCodeColors[(codes[k] >> (2 * std::countr_zero(covers[k]))) & 3u];
    }
    return {coloured, 0};
}

void TAnnotationLayer::Pixel(int n, int x, int y, int code, bool set)
{
    if (!Inside(x, y)) return;
    const size_t i = size_t(x) * size_t(FX_Factor_PP) + size_t(y);
    // For n = 3 and code 2, bit is 4, lower is 3 and the code goes into bits 4 and 5 as 2 << 4 =
    // 32.
    const uint32_t bit = 1u << (n - 1);
    const uint32_t lower = bit - 1;
    uint32_t& cover = FExistPoints[i];
    // Only the front label's pixel shows.
    const bool front = !(cover & lower);
    if (set) {
        // Has to come before cover and code change, because Remember reads the old colour from
        // both.
        if (front) Remember(i);
        cover |= bit;
        KeepCellBit(x, y, true);
        FColorPoints[i] = (FColorPoints[i] & ~(3u << (2 * (n - 1)))) | (uint32_t(code) << (2 * (n - 1)));
    } else {
        // Parts of one label overlap, such as a line crossing a bar. The second visit while
        // erasing finds the bit gone and stops.
        if (!(cover & bit)) return;
        if (front) Remember(i);
        cover &= ~bit;
        // Occupancy by any label counts here, so erasing one label does not drop a pixel that
        // another still covers.
        KeepCellBit(x, y, cover != 0);
        if (!front) return;
        // Only a label behind may still cover the pixel.
        KASSERT(cover == 0 || (cover & ~lower) != 0, QStringLiteral("???? Label Layer ERROR !!!!!"));
    }
    // Behind another label the visible colour cannot change. Inside a caption change the
    // recomposing is left to EndCaptionChange.
    if (front && FCaptionDepth == 0) RecalcPixel(x, y);
}

void TAnnotationLayer::Remember(size_t i)
{
    if (FCaptionDepth == 0) return;
    // One byte per cell, sized at first use. It makes later writes to a cell keep the colour from
    // before the first one.
    if (FChangedSeen.size() != FExistPoints.size()) FChangedSeen.assign(FExistPoints.size(), 0);
    if (FChangedSeen[i]) return;
    FChangedSeen[i] = 1;
    FChangedCells.push_back(uint32_t(i));
    FColourWas.push_back(CellColour(i));
}

// Calls nest, and each needs its EndCaptionChange, also when an exception passes.
void TAnnotationLayer::BeginCaptionChange() { ++FCaptionDepth; }

void TAnnotationLayer::EndCaptionChange()
{
    if (--FCaptionDepth > 0) return;
    // A label cleared and drawn again where it stood leaves most of its
    // pixels as they were: only those whose colour differs are composed.
    for (size_t k = 0; k < FChangedCells.size(); ++k) {
        const uint32_t i = FChangedCells[k];
        // Resetting the marks through the list avoids clearing the whole array after every change.
        FChangedSeen[i] = 0;
        if (CellColour(i) != FColourWas[k])
            RecalcPixel(int(i / uint32_t(FX_Factor_PP)), int(i % uint32_t(FX_Factor_PP)));
    }
    FChangedCells.clear();
    FColourWas.clear();
}

void TAnnotationLayer::Arrow(int n, int x, int y, bool right, int code, bool set)
{
    // The tip is at (x, y), whose own row DrawLabel's horizontal line fills. Row offset j = 1
    // covers distances 2 to 7 and j = 5 covers 10 and 11, so the barbs slope back and narrow. With
    // right set they lie left of the tip.
    for (int j = 1; j <= 5; ++j)
        for (int k = 2 * j; k <= j + 6; ++k) {
            const int px = right ? x - k : x + k;
            Pixel(n, px, y - j, code, set);
            Pixel(n, px, y + j, code, set);
        }
}

void TAnnotationLayer::Render(int n)
{
    // Frame and text are drawn white on black and reduced to one bit per pixel at a red value of
    // 128, which removes any smoothing. The frame is therefore part of Lit and shares the text's
    // colour.
    const TAnnLabelParam& p = FParameters[size_t(n)];
    const QFont f = BitTextFont();
    const QString text = QStringLiteral(" ") + p.NewText + QStringLiteral(" ");
    const QFontMetrics fm(f);
    const int w = fm.horizontalAdvance(text), h = fm.height();
    // A byte holds the size: longer texts are cut to the 151 x 19 image.
    const int W = std::clamp(w + 2, 2, 151), H = std::clamp(h + 3, 2, 19);
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter pt(&img);
    pt.setPen(Qt::white);
    pt.drawRect(0, 0, W - 1, H - 1);
    pt.setFont(f);
    pt.drawText(1, 1 + fm.ascent(), text);
    pt.end();
    TTextImage& t = FTextParams[size_t(n)];
    t.W = W;
    t.H = H;
    t.Lit.assign(size_t(W * H), false);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) t.Lit[size_t(y * W + x)] = qRed(img.pixel(x, y)) >= 128;
    // Counts bitmaps made, not drawings: a label that only moves keeps its bitmap.
    ++FRenderCount;
}

void TAnnotationLayer::DrawLabel(int n, bool set)
{
    // With set, the caption position is computed and stored. Without it, the stored position is
    // used, so the pixels visited are the ones drawn before.
    TGraphic& g = FGraphic[size_t(n)];
    const TTextImage& t = FTextParams[size_t(n)];
    const int line = g.SinglePeriod ? 1 : 3;
    const int x = g.X, y = g.Y, x2 = g.X2;
    // The caption sits above the line, or below it near the top: y = 26 gives top 4, y = 25 gives
    // 30. At the full height of 19 it ends three rows clear of the line.
    auto ruleTop = [&](int yy) { return yy < 26 ? yy + 5 : yy - 22; };
    auto hline = [&](int yy, int a, int b, int code) {
        for (int c = std::min(a, b); c <= std::max(a, b); ++c) Pixel(n, c, yy, code, set);
    };
    auto vline = [&](int xx, int a, int b) {
        for (int r = a; r <= b; ++r) Pixel(n, xx, r, line, set);
    };
    const int w = t.W;
    if (set) {
        switch (g.View) {
        case avLeft:
        case avEyeLeft:
            g.TextLeft = x - w - 17;
            g.TextTop = ruleTop(y);
            break;
        case avRight:
        case avEyeRight:
            g.TextLeft = x + 17;
            g.TextTop = ruleTop(y);
            break;
        case avDutyLeft:
        case avDutyRight: {
            // The arrow of a duty label is set off from the point: y = 56 puts it at 28 and the
            // caption at 6, y = 55 puts it at 95 and the caption at 73.
            const int yp = y < 56 ? y + 40 : y - 28;
            g.TextLeft = g.View == avDutyLeft ? x - w - 17 : x + 17;
            g.TextTop = yp - 22;
            break;
        }
        case avVolt:
            g.TextLeft = 10;
            g.TextTop = ruleTop(y);
            break;
        case avVoltPer:
            g.TextLeft = x + 7;
            g.TextTop = ruleTop(y);
            break;
        }
        // A caption beside a point near a side of the screen would be cut
        // there: it moves in until the whole of it shows (columns 1 ..
        // FXLast - 1); its arrow still points at the point.
        if (w + 1 <= FXLast) g.TextLeft = std::clamp(g.TextLeft, 1, FXLast - w);
    }
    switch (g.View) {
    case avEyeLeft:
    case avEyeRight:
        vline(x, y - 10, y + 10);
        [[fallthrough]];
    case avLeft:
    case avRight:
        if (g.View == avLeft || g.View == avEyeLeft) {
            hline(y, x - 75, x, line);
            Arrow(n, x, y, true, line, set);
        } else {
            hline(y, x, x + 75, line);
            Arrow(n, x, y, false, line, set);
        }
        break;
    case avDutyLeft:
    case avDutyRight: {
        const bool high = y < 56;
        // The bar reaches 8 pixels beyond the point at one end and 8 beyond the arrow at the
        // other.
        vline(x, high ? y - 8 : y - 36, high ? y + 48 : y + 8);
        // Repeats the offset used to place the caption; both have to change together or the
        // caption leaves its arrow.
        const int yp = high ? y + 40 : y - 28;
        if (g.View == avDutyLeft) {
            hline(yp, x - 75, x, line);
            Arrow(n, x, yp, true, line, set);
        } else {
            hline(yp, x, x + 75, line);
            Arrow(n, x, yp, false, line, set);
        }
        break;
    }
    case avVolt: hline(y, 1, FXLast - 1, 1); break;
    case avVoltPer:
        // Two bars with arrows pointing inwards from outside. The second line starts at x, so it
        // also joins the bars.
        vline(x, y - 10, y + 10);
        vline(x2, y - 10, y + 10);
        hline(y, x - 75, x, line);
        Arrow(n, x, y, true, line, set);
        hline(y, x, x2 + 75, line);
        Arrow(n, x2, y, false, line, set);
        break;
    }
    const int textCode = FParameters[size_t(n)].YellowColor ? 2 : 3;
    // Comes last, so the caption replaces the codes of this label's own lines beneath it. Unlit
    // pixels get code 0, an opaque black, not a gap.
    for (int r = 0; r < t.H; ++r)
        for (int c = 0; c < t.W; ++c)
            Pixel(n, g.TextLeft + c, g.TextTop + r, t.Lit[size_t(r * t.W + c)] ? textCode : 0, set);
    g.Drawn = set;
}

QRect TAnnotationLayer::CaptionRect(int NoLbl) const
{
    Settle();
    const TGraphic& g = FGraphic.at(size_t(NoLbl));
    if (!g.Drawn) return {};
    const TTextImage& t = FTextParams[size_t(NoLbl)];
    return {g.TextLeft, g.TextTop, t.W, t.H};
}

void TAnnotationLayer::ClearLabel(int n)
{
    if (!FGraphic[size_t(n)].Drawn) return;
    DrawLabel(n, false);
}

void TAnnotationLayer::CreateNewLabel(int NoLbl, const TAnnLabelParam& aParam)
{
    if (NoLbl < 1 || NoLbl > 8) throw ERangeError();
    // Requests put off earlier are drawn first, so they cannot later replace this label.
    Settle();
    FParameters[size_t(NoLbl)] = aParam;
    Render(NoLbl);
    TGraphic& g = FGraphic[size_t(NoLbl)];
    g.X = X4000_To_ScrAbscissa(aParam.QuantX);
    g.X2 = X4000_To_ScrAbscissa(aParam.QuantX2);
    g.Y = Y_To_ScrOrdinata(aParam.QuantY);
    g.View = aParam.View;
    g.SinglePeriod = aParam.SinglePeriod;
    DrawLabel(NoLbl, true);
}

void TAnnotationLayer::AddMoveOrClearLabel(int NoLbl, const TAnnLabelParam& aParam)
{
    if (NoLbl < 1 || NoLbl > 8) throw ERangeError();
    if (!GetSignalScreen()) {
        MoveOrClearLabel(NoLbl, aParam);
        return;
    }
    FRequested[size_t(NoLbl)] = aParam;
    // The bit here is NoLbl itself, not NoLbl - 1 as in the pixel cover; SettleNow tests it the
    // same way.
    FRequestedLabels |= 1u << NoLbl;
    if (!PutOffWork()) PutOff(0, 0, FXLast, FYLast);
}

void TAnnotationLayer::SettleNow()
{
    TScreenLayer::SettleNow();
    const uint32_t labels = FRequestedLabels;
    // Cleared before drawing, because CreateNewLabel calls Settle again and must not find the same
    // requests pending.
    FRequestedLabels = 0;
    for (int n = 1; n <= 8; ++n)
        if (labels & (1u << n)) MoveOrClearLabel(n, FRequested[size_t(n)]);
}

void TAnnotationLayer::MoveOrClearLabel(int NoLbl, const TAnnLabelParam& aParam)
{
    BeginUpdate();
    BeginCaptionChange();
    try {
        const TAnnLabelParam& old = FParameters[size_t(NoLbl)];
        TGraphic& g = FGraphic[size_t(NoLbl)];
        // A new text, view or colour needs a fresh label, while a mere move reuses the bitmap. The
        // comparison must precede any write to FParameters, since old refers to that entry.
        if (!aParam.OnA || aParam.View != old.View || aParam.NewText != old.NewText ||
            aParam.YellowColor != old.YellowColor || aParam.QuantY == kAnnNoPlace)
            ClearLabel(NoLbl);
        if (aParam.OnA && aParam.QuantY != kAnnNoPlace) {
            if (g.Drawn) {
                FParameters[size_t(NoLbl)] = aParam;
                const int x = X4000_To_ScrAbscissa(aParam.QuantX), x2 = X4000_To_ScrAbscissa(aParam.QuantX2);
                const int y = Y_To_ScrOrdinata(aParam.QuantY);
                // Compares pixels, not quanta: a shift too small to reach another pixel draws
                // nothing.
                if (x != g.X || y != g.Y || x2 != g.X2 || aParam.SinglePeriod != g.SinglePeriod) {
                    ClearLabel(NoLbl);
                    g.X = x;
                    g.Y = y;
                    g.X2 = x2;
                    g.SinglePeriod = aParam.SinglePeriod;
                    DrawLabel(NoLbl, true);
                }
            } else {
                CreateNewLabel(NoLbl, aParam);
            }
        } else {
            // Kept even when the label is not drawn, so LabelText still returns the latest text.
            FParameters[size_t(NoLbl)] = aParam;
        }
    } catch (...) {
        EndCaptionChange();
        EndUpdate();
        throw;
    }
    // Closed in reverse order, so the changed pixels are recomposed while the update is still
    // open.
    EndCaptionChange();
    EndUpdate();
}
