#pragma once
// A window control painted pixel by pixel: all drawing goes into a 32-bit back
// bitmap through a cache of row pointers, and only changed rectangles are
// copied to the window. Pixel writes between BeginUpdate and EndUpdate are
// collected into one dirty rectangle copied once, when the outermost batch ends.
// A kind of screen may leave pixels of a batch for later: they are put into
// the bitmap when it is next looked at (a copy to the window, a read, a
// direct drawing), so that a pixel changed many times between two frames is
// made once.
//
// Colours here are colour words: red in bits 0-7, green 8-15, blue 16-23.
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/FramePacer.h"

using TScreenColor = int32_t;

// A rectangle with the framework's edge rule: Right and Bottom are excluded
// by fills, included by UpdateRect.
struct TLTRB {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// The back bitmap: rows of 4 bytes per pixel, byte 0 blue, 1 green, 2 red, 3 unused.
class TSLBMP {
public:
    TSLBMP();
    // Resizes (contents are lost) and rebuilds the row cache.
    void ChangeWidthHeight(int W, int H);
    TScreenColor GetSLPixels(int X, int Y) const;
    void SetSLPixels(int X, int Y, TScreenColor Value);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    QImage& Image() { return FImage; }
    const QImage& Image() const { return FImage; }
    int CachedRows() const { return int(FBitmapScanLines.size()); }
    // First byte of row Y (unchecked: callers stay inside the bitmap).
    uchar* ScanLine(int Y) const { return FBitmapScanLines[size_t(Y)]; }
    // The first bytes of all rows, row 0 first.
    uchar* const* ScanLines() const { return FBitmapScanLines.data(); }
    // Canvas state of the bitmap.
    TScreenColor BrushColor = 0;
    TScreenColor FontColor = 0xFFFFFF;

private:
    QImage FImage;
    // The image's size, kept here: pixel access asks for it at every pixel.
    int FWidth = 0, FHeight = 0;
    std::vector<uchar*> FBitmapScanLines;
};

enum THorAlign : uint8_t { haLeft, haCenter, haRight };
enum TVertAlign : uint8_t { vaTop, vaCenter, vaBot };

class TScanLinesScreen : public QWidget {
public:
    explicit TScanLinesScreen(QWidget* AOwner);
    ~TScanLinesScreen() override;

    virtual void SetDimensionAndScreenColor(int ALeft, int ATop, int AWidth, int AHeight);
    virtual void FillScrWithDefaultColor();

    // The screen colour (a plain RGB colour word). A change refills the surface.
    TScreenColor Color() const { return FColor; }
    void SetColor(TScreenColor value);

    void FillRect(const TLTRB& r, TScreenColor aColor, bool WithUpdate);
    void FillRectWithDefaultColor(const TLTRB& r);
    // Copies the inclusive rectangle of the bitmap to the window.
    void UpdateRect(int Left, int Top, int Right, int Bottom);
    void UpdateAllScreen();
    void PutPixel(int X, int Y, TScreenColor Color);
    void BeginUpdate();
    void EndUpdate();
    int UpdateDepth() const { return FBeginUpdateCount; }

    // The bitmap, with every pixel left for later put into it.
    TSLBMP& BMP()
    {
        ComposeDeferredPixels();
        return FBMP;
    }
    const TSLBMP& BMP() const
    {
        ComposeForLook();
        return FBMP;
    }
    // What the window shows: the pixels copied to it so far (and anything
    // drawn straight onto it, like a drag ghost).
    const QImage& WindowImage() const
    {
        CopyToWindow();
        return FWindow;
    }
    TScreenColor GetWindowPixel(int X, int Y) const;
    // Copies made to the window, and the last copied rectangle (inclusive).
    int WindowCopyCount() const { return FCopyCount; }
    QRect LastWindowCopy() const { return FLastCopy; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Called after the screen colour changed.
    virtual void ScreenColorChanged();
    // Puts into the bitmap what a kind of screen left for later inside a
    // batch; called before the bitmap is looked at, written directly or
    // copied to the window. The batch that left them asked for their copy.
    virtual void ComposeDeferredPixels() {}
    // Widens the dirty rectangle of the outermost batch, as it ends, by what
    // the batch left for later.
    virtual void WidenForDeferredPixels() {}
    // Composes what a frame the screen prepared in slices shows (see
    // PrepareFramesWith); by default everything left for later.
    virtual void ComposeForPreparedFrame() { ComposeDeferredPixels(); }
    // The frames are prepared in slices ahead of their paint (TFramePacer).
    void PrepareFramesWith(std::function<bool()> slice) { FPacer.SetPreparation(std::move(slice)); }
    // Asks for a later frame over the area, with nothing copied now.
    void RequestFrame(const QRect& area) { FPacer.Update(area); }
    // Widens the open batch's dirty rectangle (inclusive edges).
    void WidenDirtyRect(int Left, int Top, int Right, int Bottom)
    {
        FXMIN = std::min(FXMIN, Left);
        FXMAX = std::max(FXMAX, Right);
        FYMIN = std::min(FYMIN, Top);
        FYMAX = std::max(FYMAX, Bottom);
    }
    // Exclusive-or of white pixels of a mask onto the window (left top at x, y).
    void XorOntoWindow(const QImage& mask, int x, int y);

    int FXMIN = 2147483647;
    int FXMAX = -2147483647;
    int FYMIN = 2147483647;
    int FYMAX = -2147483647;
    int FBeginUpdateCount = 0;
    TSLBMP FBMP;
    // Copies to the window wait for the next look at it (a paint, a read
    // of the window), so that several batches between two paints cost one
    // copy; for screens whose bitmap changes only in batches that end in a
    // copy (what the window then shows is the same).
    bool FCopyWhenShown = false;

private:
    // The window is shown again at most once a display frame.
    TFramePacer FPacer{this};
    // Makes the copies waiting for the window, after a look at the bitmap
    // (or without it: the caller composed what it shows).
    void CopyToWindow(bool look = true) const;
    // What is left for later belongs to the bitmap whoever looks at it.
    void ComposeForLook() const { const_cast<TScanLinesScreen*>(this)->ComposeDeferredPixels(); }
    TScreenColor FColor = 0;
    mutable QImage FWindow;
    mutable std::vector<QRect> FToCopy;
    // The window holds pixels the bitmap does not (a drag ghost, a fill
    // before the bitmap was drawn), until a copy of the whole of it.
    mutable bool FWindowOwnPixels = true;
    int FCopyCount = 0;
    QRect FLastCopy;
};

class TScanLinesTextScreen : public TScanLinesScreen {
public:
    using TScanLinesScreen::TScanLinesScreen;
    TScreenColor GetTextColor() const;
    void SetTextColor(TScreenColor Value);
    void PutTextAtRectAndRefreshRect(const TLTRB& r, int l, int t, const QString& s);
    void PutTextAtRectWithoutRefreshRect(const TLTRB& r, int l, int t, const QString& s);
    void PutTextAlignedAndRefreshRect(int x, int y, const QString& s, THorAlign ha, TVertAlign va);
    // Size of a text in the bitmap's font.
    QSize TextExtent(const QString& s) const;

private:
    void DrawText(const TLTRB& r, int l, int t, const QString& s);
};
