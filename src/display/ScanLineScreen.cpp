/*
 * Keeps a drawing surface in two images: FBMP, which the drawing methods write, and FWindow, which
 * holds what the window has been given of it. UpdateRect copies a changed rectangle at once or,
 * with FCopyWhenShown, queues it in FToCopy and leaves the repaint to FPacer. Between BeginUpdate
 * and EndUpdate pixels only widen a dirty rectangle, which the outermost EndUpdate passes on.
 * XorOntoWindow draws on FWindow alone, and FWindowOwnPixels records that FWindow may hold pixels
 * the bitmap lacks. The text screen puts measured and aligned text through the same path.
 */
#include "display/ScanLineScreen.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <numeric>

#include "platform/Errors.h"
#include "waveforms/ScreenElements.h"

namespace {
// An empty dirty rectangle is turned inside out: EndUpdate takes FXMIN still at kEmptyMin as
// nothing drawn.
constexpr int kEmptyMin = 2147483647;
constexpr int kEmptyMax = -2147483647;

QRgb OpaqueRgb(TScreenColor c) { return ColorWordToQRgb((uint32_t(c) & 0xFFFFFFu) | 0xFF000000u); }

// Measuring and drawing both take this font, so TextExtent agrees with what DrawText puts down.
QFont CanvasFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    return f;
}
} // namespace

// ---- TSLBMP --------------------------------------------------------------------------------

TSLBMP::TSLBMP() = default;

void TSLBMP::ChangeWidthHeight(int W, int H)
{
    if (W < 0 || H < 0 || W > 65535 || H > 65535) throw ERangeError();
    // The old row pointers lead into the buffer that the next line gives up.
    FBitmapScanLines.clear();
    FImage = QImage(W, H, QImage::Format_RGB32);
    FWidth = FImage.width();
    FHeight = FImage.height();
    if (H == 0) return;
    FImage.fill(0xFF000000u);
    FBitmapScanLines.resize(size_t(H));
    // One call for the buffer; every row pointer follows from the stride.
    uchar* base = FImage.bits();
    // The pointers hold only as long as FImage keeps this buffer. A QImage shares its data when
    // copied and detaches at the next write, so a copy still alive then would leave them on the
    // old buffer.
    const qsizetype stride = FImage.bytesPerLine();
    for (int i = 0; i < H; ++i) FBitmapScanLines[size_t(i)] = base + stride * i;
}

TScreenColor TSLBMP::GetSLPixels(int X, int Y) const
{
    // Beyond the row width lies another row's bytes; refuse it.
    if (Y < 0 || Y >= CachedRows() || X < 0 || X >= 65536 || X >= FWidth) throw ERangeError();
    const uchar* p = FBitmapScanLines[size_t(Y)] + X * 4;
    // Memory holds blue, green, red, while a colour word has red lowest: the bytes 0x10, 0x20,
    // 0x30 give 0x102030.
    return TScreenColor(p[2] | (p[1] << 8) | (p[0] << 16));
}

void TSLBMP::SetSLPixels(int X, int Y, TScreenColor Value)
{
    if (Y < 0 || Y >= CachedRows() || X < 0 || X >= 65536 || X >= FWidth || Value < 0) throw ERangeError();
    uchar* p = FBitmapScanLines[size_t(Y)] + X * 4;
    p[0] = uchar(Value >> 16);
    p[1] = uchar(Value >> 8);
    p[2] = uchar(Value);
}

// ---- TScanLinesScreen ------------------------------------------------------------------------

TScanLinesScreen::TScanLinesScreen(QWidget* AOwner) : QWidget(AOwner)
{
    // Opaque: the surface paints every pixel itself, nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

TScanLinesScreen::~TScanLinesScreen() = default;

void TScanLinesScreen::SetDimensionAndScreenColor(int ALeft, int ATop, int AWidth, int AHeight)
{
    if (AWidth < 0 || AHeight < 0 || AWidth >= 65536 || AHeight >= 65536) throw ERangeError();
    setGeometry(ALeft, ATop, AWidth, AHeight);
    FBMP.BrushColor = FColor;
    FBMP.ChangeWidthHeight(AWidth, AHeight);
    FWindow = QImage(AWidth, AHeight, QImage::Format_RGB32);
    FWindow.fill(OpaqueRgb(FColor));
    // Rectangles still waiting belong to the old size.
    FToCopy.clear();
    // The new window holds the screen colour, the new bitmap black.
    FWindowOwnPixels = true;
}

void TScanLinesScreen::FillScrWithDefaultColor()
{
    if (FBMP.Image().isNull()) return;
    // Pixels put off so far are settled first; composed after the fill, they would show up again
    // on the cleared screen.
    ComposeDeferredPixels();
    FBMP.Image().fill(OpaqueRgb(FColor));
    UpdateAllScreen();
}

void TScanLinesScreen::SetColor(TScreenColor value)
{
    if (value < 0) throw ERangeError();
    value &= 0xFFFFFF;
    if (value == FColor) return;
    FColor = value;
    ScreenColorChanged();
}

void TScanLinesScreen::ScreenColorChanged() { FillScrWithDefaultColor(); }

void TScanLinesScreen::FillRect(const TLTRB& r, TScreenColor aColor, bool WithUpdate)
{
    ComposeDeferredPixels();
    const TScreenColor saved = FBMP.BrushColor;
    FBMP.BrushColor = aColor;
    // The fill leaves out r.Right and r.Bottom, while UpdateRect below counts them in: a rectangle
    // 0, 0, 10, 5 fills columns 0 to 9 and asks for a copy of 0 to 10.
    const QRect fill = QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)).intersected(FBMP.Image().rect());
    if (!fill.isEmpty()) {
        const QRgb rgb = OpaqueRgb(aColor);
        for (int y = fill.top(); y <= fill.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(FBMP.Image().scanLine(y));
            std::fill(line + fill.left(), line + fill.right() + 1, rgb);
        }
    }
    if (WithUpdate) UpdateRect(r.Left, r.Top, r.Right, r.Bottom);
    FBMP.BrushColor = saved;
}

void TScanLinesScreen::FillRectWithDefaultColor(const TLTRB& r) { FillRect(r, FColor, true); }

void TScanLinesScreen::UpdateRect(int Left, int Top, int Right, int Bottom)
{
    const QRect want(QPoint(Left, Top), QPoint(Right, Bottom));
    const QRect area = want.intersected(FWindow.rect());
    // The request is counted and remembered as asked, before clipping, so one wholly outside the
    // window counts too.
    ++FCopyCount;
    FLastCopy = want;
    if (area.isEmpty()) return;
    if (FCopyWhenShown) {
        // A rectangle inside one that waits already adds nothing.
        bool inside = false;
        for (const QRect& r : FToCopy) inside = inside || r.contains(area);
        if (!inside) {
            // Up to eight rectangles wait; one more joins them all, itself included, into the
            // rectangle around them. That may copy more than was asked but keeps the list short.
            if (FToCopy.size() >= 8) {
                const QRect all = std::accumulate(FToCopy.begin(), FToCopy.end(), area,
                                                  [](const QRect& a, const QRect& b) { return a.united(b); });
                FToCopy.assign(1, all);
            } else {
                FToCopy.push_back(area);
            }
        }
        FPacer.Update(area);
        return;
    }
    FToCopy.assign(1, area);
    CopyToWindow();
    update(area);
}

void TScanLinesScreen::CopyToWindow(bool look) const
{
    // Composing comes before the test for an empty list, so that whatever it queues is copied in
    // this call. paintEvent has composed already and passes false.
    if (look) ComposeForLook();
    if (FToCopy.empty()) return;
    const QImage& src = FBMP.Image();
    for (const QRect& area : FToCopy) {
        const QRect r = area.intersected(FWindow.rect()).intersected(src.rect());
        // A copy of the whole window leaves nothing drawn onto it alone.
        if (r == FWindow.rect()) FWindowOwnPixels = false;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(FWindow.scanLine(y));
            std::copy(from + r.left(), from + r.right() + 1, to + r.left());
        }
    }
    FToCopy.clear();
}

void TScanLinesScreen::UpdateAllScreen() { UpdateRect(0, 0, width() - 1, height() - 1); }

void TScanLinesScreen::PutPixel(int X, int Y, TScreenColor Color)
{
    FBMP.SetSLPixels(X, Y, Color);
    // Outside BeginUpdate each pixel asks for a copy of its own, so longer drawings belong between
    // BeginUpdate and EndUpdate.
    if (FBeginUpdateCount > 0) {
        WidenDirtyRect(X, Y, X, Y);
    } else {
        UpdateRect(X, Y, X, Y);
    }
}

void TScanLinesScreen::BeginUpdate()
{
    // Calls nest: only the outermost one empties the rectangle, so an inner pair keeps what was
    // gathered.
    if (FBeginUpdateCount == 0) {
        FXMIN = FYMIN = kEmptyMin;
        FXMAX = FYMAX = kEmptyMax;
    }
    ++FBeginUpdateCount;
}

void TScanLinesScreen::EndUpdate()
{
    KASSERT(FBeginUpdateCount > 0, QStringLiteral("Assertion failure"));
    --FBeginUpdateCount;
    // Pixels put off widen the rectangle before it is tested; otherwise an update holding nothing
    // else would be dropped.
    if (FBeginUpdateCount == 0) WidenForDeferredPixels();
    if (FBeginUpdateCount == 0 && FXMIN != kEmptyMin) UpdateRect(FXMIN, FYMIN, FXMAX, FYMAX);
}

TScreenColor TScanLinesScreen::GetWindowPixel(int X, int Y) const
{
    CopyToWindow();
    if (!FWindow.valid(X, Y)) throw ERangeError();
    return TScreenColor(QRgbToColorWord(FWindow.pixel(X, Y)) & 0xFFFFFFu);
}

void TScanLinesScreen::XorOntoWindow(const QImage& mask, int x, int y)
{
    // Waiting copies are made first, as they would wipe out the inversion later. The bitmap does
    // not hold it: the same mask at the same place takes it away again, unless the area was copied
    // in between.
    CopyToWindow();
    const QRect area = QRect(x, y, mask.width(), mask.height()).intersected(FWindow.rect());
    if (!area.isEmpty()) FWindowOwnPixels = true;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        // The mask has to be an indexed or one-bit image, as pixelIndex requires; index 0 leaves a
        // pixel alone.
        auto* to = reinterpret_cast<QRgb*>(FWindow.scanLine(row));
        for (int col = area.left(); col <= area.right(); ++col)
            if (mask.pixelIndex(col - x, row - y) != 0) to[col] ^= 0x00FFFFFFu;
    }
    update(area);
}

void TScanLinesScreen::paintEvent(QPaintEvent* event)
{
    // The window keeps what was copied to it; a repaint only presents it.
    QPainter p(this);
    FPacer.Painted();
    if (FWindow.isNull()) return;
    const bool prepared = FPacer.PaintingPrepared();
    if (prepared) ComposeForPreparedFrame();
    else ComposeForLook();
    if (FCopyWhenShown && !FWindowOwnPixels && FWindow.size() == FBMP.Image().size()) {
        // The window is the bitmap as copied so far, and what waits for a
        // copy is what the paint shows: drawn from the bitmap, the window's
        // own copy catches up when it is next read.
        p.drawImage(event->rect(), FBMP.Image(), event->rect());
        return;
    }
    CopyToWindow(false);
    p.drawImage(event->rect(), FWindow, event->rect());
}

// ---- TScanLinesTextScreen ---------------------------------------------------------------------

TScreenColor TScanLinesTextScreen::GetTextColor() const
{
    if (FBMP.FontColor < 0) throw ERangeError();
    return FBMP.FontColor;
}

void TScanLinesTextScreen::SetTextColor(TScreenColor Value) { FBMP.FontColor = Value & 0xFFFFFF; }

QSize TScanLinesTextScreen::TextExtent(const QString& s) const
{
    const QFontMetrics fm(CanvasFont());
    return {fm.horizontalAdvance(s), fm.height()};
}

void TScanLinesTextScreen::DrawText(const TLTRB& r, int l, int t, const QString& s)
{
    QImage& img = FBMP.Image();
    if (img.isNull()) return;
    ComposeDeferredPixels();
    QPainter p(&img);
    const QRect clip(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1));
    p.setClipRect(clip);
    p.fillRect(clip, QColor::fromRgb(OpaqueRgb(FBMP.BrushColor)));
    p.setFont(CanvasFont());
    p.setPen(QColor::fromRgb(OpaqueRgb(FBMP.FontColor)));
    const QFontMetrics fm(p.font());
    // QPainter takes the baseline here, while t counts from the top of the text, so the ascent is
    // added.
    p.drawText(r.Left + l, r.Top + t + fm.ascent(), s);
}

void TScanLinesTextScreen::PutTextAtRectAndRefreshRect(const TLTRB& r, int l, int t, const QString& s)
{
    // While hidden nothing is drawn, not even into the bitmap, so the text has to be put again
    // once the control shows.
    if (!isVisible()) return;
    DrawText(r, l, t, s);
    UpdateRect(r.Left, r.Top, r.Right, r.Bottom);
}

void TScanLinesTextScreen::PutTextAtRectWithoutRefreshRect(const TLTRB& r, int l, int t, const QString& s)
{
    if (!isVisible()) return;
    DrawText(r, l, t, s);
    // Only the dirty rectangle grows, and the outermost EndUpdate copies it. BeginUpdate has to
    // come before this call, since the outermost one empties the rectangle.
    WidenDirtyRect(r.Left, r.Top, r.Right, r.Bottom);
}

void TScanLinesTextScreen::PutTextAlignedAndRefreshRect(int x, int y, const QString& s, THorAlign ha, TVertAlign va)
{
    if (!isVisible()) return;
    const QSize ext = TextExtent(s);
    const int w = ext.width(), h = ext.height();
    if (ha == haCenter) x -= w / 2;
    else if (ha == haRight) x -= w;
    // The text is kept inside the control sideways only: 40 wide and centred at x = 190 in a width
    // of 200, it starts at 170 and is pulled back to 160. Nothing limits y.
    if (x < 0) x = 0;
    if (x + w > width()) x = width() - w;
    // Text wider than the control stays at its left edge.
    if (x < 0) x = 0;
    if (va == vaCenter) y -= h / 2;
    else if (va == vaBot) y -= h;
    PutTextAtRectAndRefreshRect({x, y, x + w, y + h}, 0, 0, s);
}
