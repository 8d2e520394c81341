#pragma once
// The painter of the styled controls' common look: push-button faces cut from
// one skin image (nine slices with per-pixel alpha), the blue selected face,
// the focus ring, the editor box and the progress strip.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include "framework/EditHandlers.h"
#include "framework/Handlers.h"

class QPainter;

// A rectangle as left, top, right, bottom with right and bottom exclusive.
struct TRectL {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    bool operator==(const TRectL&) const = default;
};
inline TRectL ShrinkRect(const TRectL& r, int dx, int dy) { return {r.Left + dx, r.Top + dy, r.Right - dx, r.Bottom - dy}; }

// The look of one face; the first eight are also the cells of the skin.
enum TImageState {
    isUp,
    isDownAfterUp,
    isDisabled,
    isExclusive,
    isEditor,
    isFocus,
    isDisabledExclusive,
    isDownAfterExclusive,
    isProgress,
    isProgressCaptured
};

// A colour word (red in the low byte) as a Qt colour; -1 (all bits) is "none".
inline QColor ColorWordToQColor(TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
inline TColor QColorToColorWord(const QColor& c)
{
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}
inline constexpr TColor kNoColor = 0xFFFFFFFFu;

// Everything one drawing call needs.
struct TThemaRecord {
    QString Caption;
    QPainter* Canvas = nullptr;
    TRectL FrameRect;
    QColor ParentColor;
    const QImage* aIcone = nullptr;  // not owned
    bool Icon_On = true;
    TRectL IconZone;  // empty (right = left) means the whole bitmap
    bool IconBG_On = true;
    TRectL IconBGZone;  // a right edge that is not 0 suppresses the default pad
    TImageState Stage = isDisabled;
    bool InnerLeft = false, InnerTop = false, InnerRight = false, InnerBottom = false;
    QColor EditTextColor, EditBgColor;
    TEditProgressType EditProgressType = teptUndefined;
    double EditProgressVal = 0;
    TColor ScreenColor = kNoColor, SourceColor = kNoColor;  // colour-swatch mode unless both are none
};

void InitThemaRecord(TThemaRecord& Rec, QPainter* Canvas, const TRectL& Frame, const QColor& ParentColor);

class TThema {
public:
    TThema();
    TThema(const TThema&) = delete;
    TThema& operator=(const TThema&) = delete;

    // Draws one face. May draw one pixel beyond the right and bottom edge of
    // the frame (the white edge) and, for the focus ring, 2 pixels beyond every edge.
    void DrawThema(const TThemaRecord& aBtn);
    const QImage& Skin() const { return FBmp; }

private:
    void DrawCaptionLayout(const TThemaRecord& r);
    void DrawTextIn(const QString& s, const TRectL& r, bool Centred);
    void DrawIconIn(const TThemaRecord& r, const TRectL& rect);
    void DrawProgress(const TThemaRecord& r);

    TRectL FFrame;
    TImageState FState = isUp;
    QImage FBmp;
    QPainter* FCanvas = nullptr;
    QString FCaption, FCaption2;
    int FWidth = 0, FHeight = 0;
};

// The one painter; created by InitializeThema (at the latest on first use) and
// freed by FinalizeThema.
extern TThema* CommonThema;
void InitializeThema();
void FinalizeThema();
TThema& Thema();

// A bitmap resource by name (any case), premultiplied ARGB: a file
// ":/bitmaps/NAME.png" of the program's resources (resources/bitmaps/, drawn
// by scripts/draw-pictures; the editor's icon strip "EDITOR_ARROW_BTNS" is
// one of them), or one of the two skin images built here ("BTN_BMP35",
// "ICON_BG2"). Null image when unknown.
QImage LoadBitmapResource(const QString& Name);
// The skin images built here.
QImage BuildButtonSkin();
QImage BuildIconPad();

// The font family the controls use.
QString ControlFontFamily();
