#pragma once
// One graticule screen: a scan-line screen holding a table of layers, which it
// composes pixel by pixel, and the mouse handling on it (hover, dragging a
// trace or its trigger label, dragging other layers, drawing a frame).
//
// A YT screen of width W has a 21-pixel left margin (zero labels) and a
// 15-pixel right margin (trigger labels) around its layers, which are W - 36
// wide; the XY screen has no margins.
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <array>
#include <cstdint>
#include <vector>

#include "display/ScanLineScreen.h"
#include "framework/Hooks.h"
#include "display/ScreenLayers.h"

class QMenu;
class TTotalSignalLayer;

struct TLayerRec {
    int LayerRank = 0;
    TScreenLayer* LayerObject = nullptr;
    QString Name;
};

// What a finished drag or frame action asks of the neighbouring features.
// Each stays empty until the feature that owns the setting installs it.
// Shift of a trace by screen fractions (dy upwards, dx rightwards); zone 0 on main screens.
using TTraceShiftProc = void (*)(int signal, int zone, double dy, double dx);
// A frame action: the item's name in the pop-up, the frame in quanta
// (x1, x2 over 0..4000, yTop and yBottom over 0..1024), the set of sources
// Ch1..M4 whose trace is on the screen (bit per source) and the first of them,
// front to back, with a point inside the frame (-1 for none).
using TFrameActionProc = void (*)(int zoomScreen, const QString& item, int x1, int x2, int yTop, int yBottom,
                                  uint32_t sources, int histSource);
void SetTraceShiftHook(TTraceShiftProc proc);
void SetFrameActionHook(TFrameActionProc proc);

// The mask editor takes the mouse of the screen that carries its editing
// layer while editing is on; positions in quanta (X 0..4000, Y 0..1024).
extern THook<bool()> MaskEditingHook;
extern THook<void(int x, int y)> MaskEditLeftDownHook;
extern THook<void()> MaskEditRightDownHook;
extern THook<void(int x, int y)> MaskEditMoveHook;
extern THook<void()> MaskEditUpHook;

class TSignalScreen : public TScanLinesScreen {
public:
    explicit TSignalScreen(QWidget* AOwner);
    ~TSignalScreen() override;
    // The container lets the screen go after it released the screen's layers:
    // a trace drag still open ends (the acquisition goes on), the pop-up
    // closes, the layer table is emptied and the screen hides. It is deleted
    // from the event loop, since one of its own events, or a signal of its
    // pop-up, may be what changed the screens.
    void Retire();
    bool Retired() const { return FRetired; }

    // ---- layer table -------------------------------------------------------------
    // Adds the layer under its rank (aLayerObject given) or removes the rank (null).
    void Register_Unregister_Layer(uint8_t aLayerRank, TScreenLayer* aLayerObject);
    void SetExtraLayer(uint8_t aExtraLayer);
    uint8_t ExtraLayer() const { return FExtraLayer; }
    int LayerCount() const { return FExistLyrCount; }
    const TLayerRec& LayerEntry(int i) const;
    TScreenLayer* LayerOfRank(int rank) const;

    // Recomposes one layer pixel (layer coordinates) onto the screen.
    void _RecalcPixel(int ImageIndex, int x, int y);
    // The composed pixel; a changed layer, when given, is asked whatever its
    // bit of where it may show says, and that bit is set from its colour.
    TScreenColor ComposePixel(int ImageIndex, int x, int y, const TScreenLayer* changed = nullptr) const;
    // _RecalcPixel after a change of the pixel in the changed layer.
    void RecalcPixelOf(const TScreenLayer* changed, int ImageIndex, int x, int y);
    void RecomposeScreen();
    // Marks rows y0 + k of layer column x, every bit k set in rows, for
    // composition at the next look at the bitmap; outside a batch they are
    // recomposed at once.
    void DeferRecalcRows(int x, int y0, uint64_t rows);
    // The marks the layers make inside a batch.
    TPendingPixels& PendingPixels() { return FPendingPixels; }
    // A layer put work off (TScreenLayer::PutOff): the area (inclusive) is
    // shown again, after the layers have done it.
    void LayerPutOff(const QRect& area);

    // ---- geometry ------------------------------------------------------------------
    bool IsXY() const { return FXY; }
    void SetXY(bool value)
    {
        FXY = value;
        FPendingPixels.margin = value ? 0 : kLeftMargin;
    }
    int LeftMargin() const { return FXY ? 0 : kLeftMargin; }
    // Pixel offsets to screen quanta: 4000 over the graticule, 1024 from the bottom row up.
    int XToQuanta(int x) const;
    int YToQuanta(int y) const;
    void AssignGraticuleWidth(int Value) { FGraticleWidth = Value; }
    int GraticuleWidth() const { return FGraticleWidth; }
    void AssignZoomScreenNumber(int Value) { FZoomScrNr = Value; }
    int ZoomScreenNumber() const { return FZoomScrNr; }
    void SetTB_AB_Zone(int ZoneWidth1, int ZoneBegin1);
    bool ZoneEnabled() const { return FZoneEnable1; }
    int ZoneBegin() const { return FZoneBegin1; }
    int ZoneEnd() const { return FZoneEnd1; }

    // ---- mouse ---------------------------------------------------------------------
    void SetZoomFrameAtTheScreen(bool aYes) { FZoomFrameAtTheScreen = aYes; }
    void ClearZoomFrameVar() { FZoomFrameDraggingMode = false; }
    bool ZoomFrameDragging() const { return FZoomFrameDraggingMode; }
    bool DublBMP_on_the_Screen() const { return !FDublBMP.isNull(); }
    void CheckMousedSignal();
    TScreenLayer* LayerUnderTheMouse() const { return FLayerUnderTheMouse; }
    TScreenLayer* MouseCapturedLayer() const { return FMouseCapturedLayer; }
    TTotalSignalLayer* MouseOnZeroLayer() const { return FMouseOnZeroLayer; }
    TTotalSignalLayer* MouseOnTriggerLayer() const { return FMouseOnTriggerLayer; }
    // The layer nearest to a point in layer coordinates (radius 0..5), front first.
    TScreenLayer* FindLayerAt(int x, int y) const;
    QPoint DragOffset() const { return {FXDrag, FYDrag}; }

    // Mouse entry points in screen pixels (the widget's events call them).
    void ScreenMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
    void ScreenMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int X, int Y);
    void ScreenMouseUp(Qt::MouseButton button, int X, int Y);
    void ScreenMouseLeave();

    // Names of the frame pop-up's items in order, "-" for separators.
    QStringList ZoomPopupItemNames() const;
    void ZoomPopupAction(int item);
    // The frame pop-up while it is shown (null otherwise).
    QMenu* ZoomPopup() const;

    void SetDimensionAndScreenColor(int ALeft, int ATop, int AWidth, int AHeight) override;

protected:
    void ScreenColorChanged() override;
    void ComposeDeferredPixels() override
    {
        if (FLayersPutOff) SettleLayers();
        ComposePending();
    }
    // A prepared frame shows the layers as the slices left them: what they
    // put off since waits for the next frame.
    void ComposeForPreparedFrame() override;
    void WidenForDeferredPixels() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Composes the rows marked in want (one bit a row, 64 rows a word, the
    // words of each column in turn; null for every row) of the band of n
    // screen columns from X0, as ComposePixel composes each of them. Rows
    // where some layer shows are marked in FBandLit, with what they gathered
    // and still let through; the others show the screen colour.
    void ComposeBand(int X0, int n, const uint64_t* want);
    // Writes the rows marked in want (null: all) of the band into the
    // bitmap: lit ones as composed, the others in the screen colour.
    void PutBand(int X0, int n, const uint64_t* want);
    // Composes every pixel marked since the last time, column by column. Who
    // marked them asked for their copy when the batch ended; a batch still
    // open is widened by them.
    void ComposePending();
    // Composes the marked pixels of columns first..last, band by band (with
    // a clock, only bands that may end within budgetNs on it, narrower where
    // columns take long, and at least one unless begun says the slice did
    // some work already); answers the
    // first column not done. The span of the marks stays as it is.
    int ComposeMarked(int first, int last, const QElapsedTimer* clock = nullptr, qint64 budgetNs = 0,
                      bool begun = false);
    // What a column of the last band composed against a clock took.
    qint64 FColumnNs = 0;
    // Has every layer do the work it put off, in one batch.
    void SettleLayers();
    bool FLayersPutOff = false;
    // One slice of a frame's preparation: each layer's work put off when the
    // frame began, then the composition of the marked pixels, as far as the
    // slice's time goes. Answers true when the frame is ready.
    bool PrepareFrameSlice();
    // Completes the second piece of every layer's settling that waits for it.
    void FinishSettlePieces();
    // The frame in preparation: the next layer to settle (-1: none; the
    // layer count + 1: composing, + 2: ready), then the columns left to compose.
    int FNextToSettle = -1;
    // Since the frame's first slice.
    QElapsedTimer FPreparing;
    // What each layer's put-off work took last time, by rank.
    std::array<qint64, kLayerRankCount> FSettleNs{};
    // The same for the second piece of a layer's settling.
    std::array<qint64, kLayerRankCount> FSettleRestNs{};
    int FComposeFrom = 0, FComposeTo = -1;
    // Pixels waiting for composition.
    TPendingPixels FPendingPixels;
    // Room for ComposeBand, per column of the band: what each row still lets
    // through and the colour it gathered, the rows still letting something
    // through and those some layer showed in (64 a word).
    std::vector<uint8_t> FThrough;
    std::vector<uint32_t> FGathered;
    std::vector<uint64_t> FOpen, FBandLit, FAllRows;
    // Words of a band column that one layer alone gave one colour.
    std::vector<uint8_t> FBandUniform;
    // What the screen colour adds behind each remaining transparency.
    std::array<uint32_t, 256> FScreenShare{};
    TScreenColor FShareOf = -1;
    void SortLayers();
    // A layer leaves the table: the mouse lets go of it.
    void ForgetMouseLayer(const TScreenLayer* gone);
    void HoverSearch(int x, int y);
    void SetZeroHighlight(TTotalSignalLayer* layer);
    void SetTriggerHighlight(TTotalSignalLayer* layer);
    void ApplyCursorOf(TScreenLayer* layer);
    void DrawGhost();
    // Ends a trace drag in progress: the ghost goes, the trace is shifted
    // by the drag when apply is set, and the acquisition goes on.
    void EndTraceDrag(bool apply);
    // The frame pop-up with its left edge at screen column x, or its right
    // edge there when rightAligned, and its top at row y.
    void ShowFramePopup(int x, int y, bool rightAligned);
    // The application cursor shows the direction of a trace drag until the release.
    void ShowDragCursor(Qt::CursorShape shape);
    void ResetDragCursor();
    bool FDragCursorSet = false;

    // The editing layer of the mask editor is on this screen while editing is on.
    bool MaskEditingHere() const;
    bool FMaskEditMouse = false;
    std::array<TLayerRec, kLayerRankCount> FExistLayers{};
    int FExistLyrCount = 0;
    uint8_t FExtraLayer = 0;

    bool FXY = false;
    TScreenLayer* FLayerUnderTheMouse = nullptr;
    TTotalSignalLayer* FMouseOnZeroLayer = nullptr;
    TTotalSignalLayer* FMouseOnTriggerLayer = nullptr;
    TScreenLayer* FMouseCapturedLayer = nullptr;
    int FMouseDownPosX = 0;
    int FMouseDownPosY = 0;
    Qt::MouseButton FMouseDownButton = Qt::NoButton;
    Qt::KeyboardModifiers FMouseDownShift;
    int FMouseUpPosX = 0;
    int FMouseUpPosY = 0;
    bool FZoomFrameDraggingMode = false;
    bool FZoomFrameAtTheScreen = false;
    bool FMouseInFrame = false;
    QImage FDublBMP;
    int FDublImgX = 0;
    int FDublImgY = 0;
    int FMouseSignal = 0;
    int FMouseSignalZoomZone = 0;
    bool FY_Shift = false;
    bool FX_Shift = false;
    int FXDrag = 0;
    int FYDrag = 0;
    int FLeftDragLimits = 0;
    int FRightDragLimits = 0;
    bool FZoneEnable1 = false;
    int FZoneBegin1 = 0;
    int FZoneEnd1 = 0;
    int FTrigYOffset = 0;
    int FGraticleWidth = 0;
    QPointer<QMenu> FZoomPopUp;
    int FZoomScrNr = 0;
    bool FTrigDrag = false;
    bool FRetired = false;
};
