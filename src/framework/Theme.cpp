/*
 * Draws the faces of the styled controls from one skin image, which is either loaded from the
 * program's resources or computed here pixel by pixel. A caller prepares a TThemaRecord and passes
 * it to DrawThema, which copies its state, frame and canvas into members, fills the background,
 * lays the skin cell over it in nine slices and then calls the caption and icon code. The private
 * drawing methods read those members, so they are meaningful just within a DrawThema call. One
 * shared painter serves the program; it is created on first use and lives until FinalizeThema.
 */
#include "framework/Theme.h"
#include "common/Rounding.h"

#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

TThema* CommonThema = nullptr;

void InitializeThema()
{
    if (!CommonThema) CommonThema = new TThema();
}

// Clearing the pointer lets a later Thema() build a new painter and load the skin again. A
// reference obtained from Thema() before this call must not be used after it.
void FinalizeThema()
{
    delete CommonThema;
    CommonThema = nullptr;
}

TThema& Thema()
{
    InitializeThema();
    return *CommonThema;
}

QString ControlFontFamily()
{
    return QStringLiteral("Liberation Sans");
}

// Resets the whole record first, so that settings of an earlier face cannot leak into the next
// one. What remains is a disabled face with the caption "No", so the caller sets Stage and Caption
// afterwards. Both swatch colours stay at kNoColor, which keeps the swatch mode off.
void InitThemaRecord(TThemaRecord& Rec, QPainter* Canvas, const TRectL& Frame, const QColor& ParentColor)
{
    Rec = TThemaRecord();
    Rec.Caption = QStringLiteral("No");
    Rec.Canvas = Canvas;
    Rec.FrameRect = Frame;
    Rec.ParentColor = ParentColor;
    Rec.aIcone = nullptr;
    Rec.Icon_On = true;
    Rec.IconZone = TRectL();
    Rec.IconBG_On = true;
    Rec.IconBGZone = TRectL();
    Rec.Stage = isDisabled;
    Rec.ScreenColor = kNoColor;
    Rec.SourceColor = kNoColor;
}

// ---- the skin images ------------------------------------------------------------

namespace {

// A cell holds a 20 x 20 face in columns and rows 0 to 19; column 20 and row 20 hold the
// translucent white edge that falls outside the frame.
constexpr int kCell = 21;
// The eight rounded cells come first and the square ones follow in the same order: isEditor (4)
// starts at 84 when rounded and at 252 when square.
constexpr int kSquareOffset = 8 * kCell;

// The skin is stored premultiplied, so translucent colours must be converted before setPixel; the
// opaque ones from qRgb can go in as they are.
QRgb Premultiplied(int r, int g, int b, int a) { return qPremultiply(qRgba(r, g, b, a)); }

int Lerp(int a, int b, double t) { return int(std::lround(a + (b - a) * t)); }
QRgb LerpRgb(QRgb a, QRgb b, double t)
{
    return qRgb(Lerp(qRed(a), qRed(b), t), Lerp(qGreen(a), qGreen(b), t), Lerp(qBlue(a), qBlue(b), t));
}
// Vertical gradient over the inner rows 1..18 with an exact middle row 10.
QRgb Gradient3(QRgb top, QRgb mid, QRgb bottom, int y)
{
    // Row 1 gives exactly top (0 / 9), row 10 exactly mid and row 18 exactly bottom (8 / 8).
    // DrawThema repeats row 10 to fill a taller face, so the stretched part continues the gradient
    // on both sides.
    if (y <= 10) return LerpRgb(top, mid, (y - 1) / 9.0);
    return LerpRgb(mid, bottom, (y - 10) / 8.0);
}
QRgb Darken(QRgb c, double f) { return qRgb(int(qRed(c) * f), int(qGreen(c) * f), int(qBlue(c) * f)); }

// One cell of the skin: face n, with rounded or square corners.
void PaintCell(QImage& img, int n, bool square)
{
    const int x0 = n * kCell + (square ? kSquareOffset : 0);
    const QRgb border = qRgb(0x4F, 0x4F, 0x4F);
    for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x < kCell; ++x) {
            QRgb px = 0;
            const bool edgeOut = (x == 20 || y == 20);
            // Three pixels are cut away at each corner, for example (0,0), (1,0) and (0,1); the
            // border then closes over the diagonal pixel, here (1,1).
            const bool corner = !square && ((x <= 1 && y == 0) || (x == 0 && y <= 1) || (x >= 18 && x <= 19 && y == 0) ||
                                            (x == 19 && y <= 1) || (x <= 1 && y == 19) || (x == 0 && y >= 18 && y <= 19) ||
                                            (x >= 18 && x <= 19 && y == 19) || (x == 19 && y >= 18 && y <= 19));
            const bool onBorder = (x == 0 || y == 0 || x == 19 || y == 19) ||
                                  (!square && ((x == 1 && y == 1) || (x == 18 && y == 1) || (x == 1 && y == 18) ||
                                               (x == 18 && y == 18)));
            // 0 beside the border and 8 in the middle. It is negative on border and edge pixels,
            // whose branches do not use it.
            const int d = std::min(std::min(x - 1, 18 - x), std::min(y - 1, 18 - y));  // depth inside the border
            if (n == isFocus) {
                if (edgeOut) { px = 0; }
                else {
                    // Counted from the outermost pixel, the ring is four pixels deep and strongest
                    // at the third. DrawThema grows the frame by 2 for it, so two of the four
                    // pixels lie outside the control and two on it.
                    const int ring = std::min(std::min(x, 19 - x), std::min(y, 19 - y));
                    static const int alpha[4] = {59, 118, 191, 50};
                    const bool cut = !square && corner;
                    px = (ring < 4 && !cut) ? Premultiplied(0x38, 0x78, 0xA4, alpha[ring]) : 0;
                }
            } else if (edgeOut) {
                px = (x == 20 && y == 20) ? 0 : Premultiplied(255, 255, 255, 26);
            } else if (corner) {
                px = 0;
            } else if (onBorder) {
                switch (n) {
                case isDisabled:
                case isDisabledExclusive: px = Premultiplied(0, 0, 0, 59); break;
                case isEditor: px = square ? qRgb(0x67, 0x67, 0x67) : border; break;
                case isDownAfterExclusive: px = square ? qRgb(0x0B, 0x3B, 0x88) : border; break;
                default: px = border; break;
                }
            } else {
                switch (n) {
                case isUp: px = Gradient3(qRgb(0xFF, 0xFF, 0xFF), qRgb(0xEE, 0xEE, 0xEE), qRgb(0xDD, 0xDD, 0xDD), y); break;
                case isDownAfterUp: px = LerpRgb(qRgb(0xB2, 0xB2, 0xB2), qRgb(0xF6, 0xF6, 0xF6), std::min(1.0, d / 8.0)); break;
                case isDisabled: px = 0; break;
                case isExclusive: px = Gradient3(qRgb(0x99, 0xBE, 0xC7), qRgb(0x74, 0xAA, 0xC6), qRgb(0x56, 0x91, 0xC4), y); break;
                // Left transparent, so that the background colour or the progress strip drawn
                // before the slices shows through the box.
                case isEditor: px = 0; break;
                case isDisabledExclusive: px = Premultiplied(0x40, 0x40, 0x40, 38); break;
                case isDownAfterExclusive: {
                    // The square form reaches its full blue at depth 4. The rounded form takes the
                    // gradient of isExclusive and darkens its two outermost rings, to 0.72 and
                    // 0.86.
                    const QRgb blue = square ? LerpRgb(qRgb(0x0B, 0x3B, 0x88), qRgb(0x4D, 0x85, 0xDE), std::min(1.0, d / 4.0))
                                             : Gradient3(qRgb(0x99, 0xBE, 0xC7), qRgb(0x74, 0xAA, 0xC6), qRgb(0x56, 0x91, 0xC4), y);
                    px = square ? blue : (d < 2 ? Darken(blue, d == 0 ? 0.72 : 0.86) : blue);
                    break;
                }
                default: px = 0; break;
                }
            }
            img.setPixel(x0 + x, y, px);
        }
    }
}

// A caption wider than its room (a translation is often much longer than the
// English text) is not cut at the button's edges: the type shrinks, down to a
// size still read, until the caption fits on one line or, broken between
// words, on the lines the button has room for.
constexpr int kMinCaptionPixels = 7;
// Kept free at the left and right while a caption is measured; the drawing itself still uses the
// full rectangle.
constexpr int kCaptionMargin = 1;

bool CaptionFits(const QFont& f, const QRect& room, int flags, const QString& s)
{
    const QRect need = QFontMetrics(f).boundingRect(room, flags, s);
    return need.width() <= room.width() && need.height() <= room.height();
}

// Changes f and flags in place, and leaves both alone when the caption already fits or the room
// has no width. One line is tried before wrapped lines at each size, so a start of 11 pixels tries
// 11 on one line, 11 wrapped, 10 on one line and so on. If nothing fits, a font that started at 7
// or more ends at 7 pixels, still on one line.
void FitCaption(QFont& f, const QRect& r, int& flags, const QString& s)
{
    const QRect room = r.adjusted(kCaptionMargin, 0, -kCaptionMargin, 0);
    if (room.width() <= 0 || CaptionFits(f, room, flags, s)) return;
    // pixelSize() is -1 for a font whose size was set in points; QFontInfo then supplies the pixel
    // size in use.
    const int start = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    const int wrapped = (flags & ~Qt::TextSingleLine) | Qt::TextWordWrap;
    const bool words = s.contains(QLatin1Char(' '));
    for (int px = start; px >= kMinCaptionPixels; --px) {
        f.setPixelSize(px);
        if (CaptionFits(f, room, flags, s)) return;
        if (words && CaptionFits(f, room, wrapped, s)) {
            flags = wrapped;
            return;
        }
    }
}

} // namespace

QImage BuildButtonSkin()
{
    QImage img(16 * kCell, kCell, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    for (int n = 0; n < 8; ++n) {
        PaintCell(img, n, false);
        PaintCell(img, n, true);
    }
    return img;
}

// A white pad with its four corner pixels cleared; DrawIconIn stretches it to the size of the icon
// it lies under.
QImage BuildIconPad()
{
    QImage img(24, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Premultiplied(255, 255, 255, 255));
    for (const QPoint& p : {QPoint(0, 0), QPoint(23, 0), QPoint(0, 15), QPoint(23, 15)}) img.setPixel(p, 0);
    return img;
}

QImage LoadBitmapResource(const QString& Name)
{
    const QString up = UpperAscii(Name);
    const QString path = QStringLiteral(":/bitmaps/") + up + QStringLiteral(".png");
    // A picture in the resources takes precedence over a built one. If it exists but cannot be
    // decoded, the two skin names still get their built image and other names a null one.
    if (QFile::exists(path)) {
        QImage img(path);
        if (!img.isNull()) return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (up == QLatin1String("BTN_BMP35")) return BuildButtonSkin();
    if (up == QLatin1String("ICON_BG2")) return BuildIconPad();
    return QImage();
}

// ---- the painter --------------------------------------------------------------------

TThema::TThema() : FBmp(LoadBitmapResource(QStringLiteral("BTN_BMP35")))
{
}

// The order of the steps matters: background, progress strip, skin slices, then text and icon,
// each lying over the one before. The canvas state is saved and restored around them, so the
// caller's pen, brush and font survive.
void TThema::DrawThema(const TThemaRecord& aBtn)
{
    QPainter* c = aBtn.Canvas;
    if (!c) return;
    FCanvas = c;
    FState = aBtn.Stage;
    FFrame = aBtn.FrameRect;
    FWidth = FFrame.Width();
    FHeight = FFrame.Height();

    const bool focus = FState == isFocus;
    TRectL frame = FFrame;
    if (focus) frame = ShrinkRect(frame, -2, -2);

    // Source columns 0 to 9 form the left slice, column 10 the stretched middle and 11 to 20 the
    // right slice, with the white edge in column 20; rows work likewise. An inner side or the
    // focus ring leaves that edge out, so one pixel less is drawn and the last slice is 9 instead
    // of 10.
    int left = 10, top = 10, right = 10, bottom = 10;
    int drawnW = frame.Width() + 1, drawnH = frame.Height() + 1;
    if (aBtn.InnerRight || focus) { drawnW = frame.Width(); right = 9; }
    if (aBtn.InnerBottom || focus) { drawnH = frame.Height(); bottom = 9; }

    c->save();
    c->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The cut corners, translucent borders and white edge need the parent's colour beneath them.
    // The focus ring skips the fill, so that what it surrounds stays visible.
    if (!focus) c->fillRect(QRect(frame.Left, frame.Top, drawnW, drawnH), aBtn.ParentColor);
    if (FState == isEditor) c->fillRect(ShrinkRect(frame, 1, 1).ToQRect(), aBtn.EditBgColor);
    if (FState == isProgress || FState == isProgressCaptured) DrawProgress(aBtn);

    // The progress states have no cell of their own and borrow the editor's box.
    const int cell = (FState == isProgress || FState == isProgressCaptured) ? int(isEditor) : int(FState);
    const int cx = cell * kCell;
    const int sq = cx + kSquareOffset;
    int rightSrc = 11, bottomSrc = 11;

    int midW = drawnW - left - right;
    // Too narrow for both end slices, so they share the width and the right one still ends at its
    // last source column. With drawnW 15 and right 10, left becomes 7, right 8 and rightSrc 11 + 2
    // = 13, which reads columns 13 to 20. The height below is handled the same way.
    if (midW < 1) {
        midW = 0;
        const int oldRight = right;
        left = drawnW / 2;
        right = drawnW - left;
        rightSrc += oldRight - right;
    }
    int midH = drawnH - top - bottom;
    if (midH < 1) {
        midH = 0;
        const int oldBottom = bottom;
        top = drawnH / 2;
        bottom = drawnH - top;
        bottomSrc += oldBottom - bottom;
    }

    const int fl = frame.Left, ft = frame.Top;
    auto blit = [&](int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
        // A slice can shrink to nothing: a face drawn 1 pixel wide has a left slice of 0 and a
        // right one of 1.
        if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
        c->drawImage(QRect(dx, dy, dw, dh), FBmp, QRect(sx, sy, sw, sh));
    };
    // A corner is square as soon as one of its two sides is inner. The edges and the centre come
    // from the rounded cell in either case.
    const int tlx = (aBtn.InnerLeft || aBtn.InnerTop) ? sq : cx;
    const int trx = (aBtn.InnerTop || aBtn.InnerRight) ? sq : cx;
    const int blx = (aBtn.InnerLeft || aBtn.InnerBottom) ? sq : cx;
    const int brx = (aBtn.InnerRight || aBtn.InnerBottom) ? sq : cx;
    blit(fl, ft, left, top, tlx, 0, left, top);
    blit(fl + drawnW - right, ft, right, top, trx + rightSrc, 0, right, top);
    blit(fl, ft + drawnH - bottom, left, bottom, blx, bottomSrc, left, bottom);
    blit(fl + drawnW - right, ft + drawnH - bottom, right, bottom, brx + rightSrc, bottomSrc, right, bottom);
    if (midW > 0) {
        blit(fl + left, ft, midW, top, cx + 10, 0, 1, top);
        blit(fl + left, ft + drawnH - bottom, midW, bottom, cx + 10, bottomSrc, 1, bottom);
    }
    if (midH > 0) {
        blit(fl, ft + top, left, midH, cx, 10, left, 1);
        blit(fl + drawnW - right, ft + top, right, midH, cx + rightSrc, 10, right, 1);
    }
    if (midW > 0 && midH > 0) blit(fl + left, ft + top, midW, midH, cx + 10, 10, 1, 1);

    switch (FState) {
    case isUp:
    case isDownAfterUp:
    case isDisabled:
    case isExclusive:
    case isDisabledExclusive:
    case isDownAfterExclusive: DrawCaptionLayout(aBtn); break;
    case isEditor: {
        // Editor text is not fitted like a button caption: it keeps the canvas font's size, in
        // bold, and starts 5 pixels inside the frame.
        QFont f = c->font();
        f.setBold(true);
        c->setFont(f);
        c->setPen(aBtn.EditTextColor);
        c->drawText(QRect(FFrame.Left + 5, FFrame.Top, std::max(0, FFrame.Right - FFrame.Left - 5), FFrame.Height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, aBtn.Caption);
        break;
    }
    default: break;
    }
    c->restore();
}

// FState picks the colours. Light faces get a white shadow one pixel down and right, blue ones a
// grey shadow one pixel up and left; for other states the shadow colour stays invalid and no
// shadow is drawn.
void TThema::DrawTextIn(const QString& s, const TRectL& r, bool Centred)
{
    if (s.isEmpty()) return;
    QColor text, shadow;
    QPoint off;
    switch (FState) {
    case isUp:
    case isDownAfterUp: text = QColor(0x43, 0x43, 0x43); shadow = QColor(0xFF, 0xFF, 0xFF); off = QPoint(1, 1); break;
    case isExclusive:
    case isDownAfterExclusive: text = QColor(0xFF, 0xFF, 0xFF); shadow = QColor(0x6C, 0x6C, 0x6C); off = QPoint(-1, -1); break;
    default: text = QColor(0xC0, 0xC0, 0xC0); break;
    }
    int flags = (Centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine |
                Qt::TextShowMnemonic;
    // Restored at the end, so that a caption shrunk by FitCaption does not pass its size on to the
    // second text of the same face.
    const QFont before = FCanvas->font();
    QFont f = before;
    f.setBold(true);
    const QRect qr = r.ToQRect();
    FitCaption(f, qr, flags, s);
    FCanvas->setFont(f);
    if (shadow.isValid()) {
        FCanvas->setPen(shadow);
        FCanvas->drawText(qr.translated(off), flags, s);
    }
    FCanvas->setPen(text);
    FCanvas->drawText(qr, flags, s);
    FCanvas->setFont(before);
}

void TThema::DrawCaptionLayout(const TThemaRecord& r)
{
    // The character U+00A6 splits the caption into an upper and a lower text. The lower one
    // appears just on faces at least 32 pixels high without an icon or swatch; otherwise it is
    // dropped.
    const int bar = r.Caption.indexOf(QChar(0x00A6));
    FCaption = bar >= 0 ? r.Caption.left(bar) : r.Caption;
    FCaption2 = bar >= 0 ? r.Caption.mid(bar + 1) : QString();
    const bool swatch = r.ScreenColor != kNoColor || r.SourceColor != kNoColor;
    const bool hasIcon = swatch || (r.aIcone && !r.aIcone->isNull());
    const TRectL f = FFrame;
    // The two halves overlap by 4 pixels around the middle: a frame from 0 to 40 gives 0 to 22 for
    // the caption and 18 to 40 for the icon or second text.
    if (FHeight >= 32 && !FCaption.isEmpty() && (!FCaption2.isEmpty() || hasIcon)) {
        const int mid = (f.Top + f.Bottom) / 2;
        DrawTextIn(FCaption, {f.Left, f.Top, f.Right, mid + 2}, true);
        const TRectL lower{f.Left, mid - 2, f.Right, f.Bottom};
        if (hasIcon) DrawIconIn(r, lower);
        else DrawTextIn(FCaption2, lower, true);
        return;
    }
    if (!hasIcon) {
        DrawTextIn(FCaption, f, true);
    } else if (FCaption.isEmpty()) {
        DrawIconIn(r, f);
    } else {
        // Width reserved at the left for the icon, with the caption left-aligned after it. After
        // DrawIconIn's insets, 31 leaves 26 pixels for an icon and 23 leaves 18 for the 12-pixel
        // swatch.
        const int area = swatch ? 23 : 31;
        DrawIconIn(r, {f.Left, f.Top, f.Left + area - 1, f.Bottom});
        DrawTextIn(FCaption, {f.Left + area, f.Top, f.Right, f.Bottom}, false);
    }
}

// Centres the icon or swatch in the rectangle at its own size; nothing is scaled down. Where an
// icon is larger than the room, its middle part is shown.
void TThema::DrawIconIn(const TThemaRecord& r, const TRectL& rect0)
{
    const TRectL rect{rect0.Left + 2, rect0.Top + 1, rect0.Right - 2, rect0.Bottom - 1};
    const bool swatch = r.ScreenColor != kNoColor || r.SourceColor != kNoColor;
    TRectL zone = r.IconZone;
    int w, h;
    if (swatch) {
        w = 12;
        h = 10;
    } else {
        if (!r.aIcone) return;
        if (zone.Right == zone.Left) zone = {0, 0, r.aIcone->width(), r.aIcone->height()};
        w = zone.Width();
        h = zone.Height();
    }
    int dx = rect.Left, dy = rect.Top, dw = w, dh = h;
    if (w < rect.Width()) {
        dx = rect.Left + (rect.Width() - w) / 2;
    } else {
        // For a width of 30 in a room of 26, cut is 2 and source columns 2 to 27 remain. An odd
        // excess loses its extra pixel at the left here, but at the bottom in the height case
        // below.
        const int cut = (w - rect.Width() + 1) / 2;
        zone.Left += cut;
        dw = std::max(0, rect.Width());
        zone.Right = zone.Left + dw;
    }
    if (h < rect.Height()) {
        dy = rect.Top + (rect.Height() - h) / 2;
    } else {
        const int cut = (h - rect.Height()) / 2;
        zone.Top += cut;
        dh = std::max(0, rect.Height());
        zone.Bottom = zone.Top + dh;
    }
    QPainter* c = FCanvas;
    if (swatch) {
        if (FState == isDisabled) {
            c->setPen(QColor(0x99, 0x99, 0x99));
            c->setBrush(Qt::NoBrush);
            // With a one-pixel pen drawRect covers one pixel more than the size it is given, hence
            // the - 1.
            c->drawRect(dx, dy, dw - 1, dh - 1);
        } else {
            // ScreenColor outlines the swatch and SourceColor fills it. If just one of them is
            // set, the other is drawn white, because the conversion ignores the top byte of
            // kNoColor.
            c->setPen(ColorWordToQColor(r.ScreenColor));
            c->setBrush(ColorWordToQColor(r.SourceColor));
            c->drawRect(dx, dy, dw - 1, dh - 1);
        }
        return;
    }
    if (!r.Icon_On || dw <= 0 || dh <= 0) return;
    const QRect dest(dx, dy, dw, dh);
    c->save();
    c->setOpacity((FState == isDisabled || FState == isDisabledExclusive) ? 35.0 / 255.0 : 1.0);
    // The pad sets the icon off from the blue faces, and it has to be drawn before the icon.
    if ((FState == isExclusive || FState == isDownAfterExclusive) && r.IconBG_On && r.IconBGZone.Right == 0) {
        static const QImage pad = BuildIconPad();
        c->drawImage(dest, pad);
    }
    c->drawImage(dest, *r.aIcone, zone.ToQRect());
    c->restore();
}

void TThema::DrawProgress(const TThemaRecord& rec)
{
    QPainter* c = FCanvas;
    const TRectL R = ShrinkRect(rec.FrameRect, 1, 1);
    const bool captured = rec.Stage == isProgressCaptured;
    // Values far out of range draw the same as +-1000 % (and keep the integer maths defined).
    const double V = std::isnan(rec.EditProgressVal) ? rec.EditProgressVal : std::clamp(rec.EditProgressVal, -1000.0, 1000.0);
    if (captured) c->fillRect(R.ToQRect(), Qt::white);
    c->fillRect(QRect(R.Left, R.Top, R.Width(), 1), QColor(0xD9, 0xD9, 0xD9));
    int x0 = 0;
    // x0 is the column that stands for 0 %: the left end, the right end or the middle of the
    // strip.
    switch (rec.EditProgressType) {
    case teptPositive: x0 = R.Left; break;
    case teptNegative: x0 = R.Right - 1; break;
    case teptBipolar: x0 = (R.Left + R.Right - 1) / 2; break;
    default: x0 = 0; break;
    }
    const bool nan = std::isnan(V);
    // The bar grows from x0 to the left for values up to 0 and to the right above. With R from 1
    // to 101 and a bipolar strip x0 is 50, so 100 % ends at column 100 and -100 % at column 1. NaN
    // leaves both ends at x0, a bar of one column.
    int from = x0, to = x0;
    if (!nan) {
        if (V <= 0) from = x0 + NearestInt(V * (x0 - R.Left) / 100.0);
        else to = x0 + NearestInt(V * (R.Right - x0 - 1) / 100.0);
    }
    const int bw = to - from + 1;
    if (bw > 0 && R.Bottom - R.Top - 1 > 0) {
        c->fillRect(QRect(from, R.Top + 1, bw, R.Bottom - R.Top - 1), captured ? QColor(Qt::black) : QColor(0x83, 0x37, 0xF7));
        c->fillRect(QRect(from, R.Top + 1, bw, 1), captured ? QColor(0x7F, 0x7F, 0x7F) : QColor(0xE3, 0xA7, 0xFF));
    }
    // The zero line goes over the bar, which would otherwise cover it.
    if (rec.EditProgressType == teptBipolar) {
        c->fillRect(QRect(x0, R.Top, 1, R.Bottom - R.Top), QColor(0x57, 0x57, 0x57));
        c->fillRect(QRect(x0, R.Top - 1, 1, 1), QColor(0x7F, 0x7F, 0x7F));
    }
    // No marker for NaN, for a value on the side that a one-sided strip lacks, or beyond 100.5 %
    // either way; the margins let small rounding errors pass.
    const bool noMarker = nan || (rec.EditProgressType == teptPositive && V < -0.01) ||
                          (rec.EditProgressType == teptNegative && V > 0.01) || V > 100.5 || V < -100.5;
    if (!noMarker) {
        int m = V <= 0 ? from : to;
        // The inner max keeps the upper bound from falling below the lower one on a very narrow
        // strip, which std::clamp does not allow.
        m = std::clamp(m, R.Left + 1, std::max(R.Left + 1, R.Right - 1));
        if (R.Bottom - R.Top - 1 > 0) {
            c->fillRect(QRect(m, R.Top + 1, 1, R.Bottom - R.Top - 1), QColor(0xB3, 0x00, 0x00));
            c->fillRect(QRect(m, R.Top + 1, 1, 1), QColor(0xD3, 0x6F, 0x6F));
        }
    }
}
