/*
 * Draws markers, cursors, measuring gates, limit lines and masks into per-layer cell grids, and
 * turns mouse drags into calls of the shared hooks. Paint methods convert instrument coordinates
 * (0..4000 across, 0..1024 upwards) to screen pixels, erase the old figure at its stored position,
 * store the new position and draw again. The stored positions therefore describe what is on the
 * screen now and must not change before the erasing is done; -100 stands for a figure that is off
 * the screen. A mouse press chooses the line to drag, and moves only report the new place to a
 * hook, so the figure itself moves when a paint method is called with new values.
 */
#include "display/MarkerLayers.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "common/Rounding.h"
#include "display/ScreenContainer.h"
#include "display/TraceLayer.h"
#include "framework/Hooks.h"
#include "platform/Errors.h"

namespace {
int Rnd(double v) { return NearestInt(v); }

// Opens a batch on the layer's screen for the lifetime of the guard.
class TBatch {
public:
    // Guards nest: PaintEye_Params holds one while SetFrameRect opens another on the same layer,
    // so BeginUpdate and EndUpdate must stay paired.
    explicit TBatch(TScreenLayer* l) : FLayer(l) { FLayer->BeginUpdate(); }
    ~TBatch() { FLayer->EndUpdate(); }
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

private:
    TScreenLayer* FLayer;
};

// Column glyphs 8 pixels high, bit 7 the top row; each begins with an empty column.
const std::vector<uint8_t>& GlyphM()
{
    static const std::vector<uint8_t> g = {0x00, 0xFF, 0x60, 0x1C, 0x03, 0x1C, 0x60, 0xFF};
    return g;
}
const std::vector<uint8_t>& Glyph1()
{
    static const std::vector<uint8_t> g = {0x00, 0x20, 0x40, 0xFF};
    return g;
}
const std::vector<uint8_t>& Glyph2()
{
    static const std::vector<uint8_t> g = {0x00, 0x41, 0x83, 0x85, 0x89, 0x71};
    return g;
}
} // namespace

// One record shared by every marker layer, created on the first call. The drag methods test an
// entry for null before calling it, so an entry may stay unset.
TMarkerDragHooks& MarkerDragHooks()
{
    static TMarkerDragHooks hooks;
    return hooks;
}

namespace {
// Every entry in the list of slots, so that the start-up check sees an empty
// one; the size check asks for a view of each entry added to the record.
static_assert(sizeof(TMarkerDragHooks) == 9 * sizeof(void (*)()));
KESTRA_RECORD_FIELD_VIEW(MarkerDragHooks, MarkerX);
KESTRA_RECORD_FIELD_VIEW(MarkerDragHooks, MarkerY);
KESTRA_RECORD_FIELD_VIEW(MarkerDragHooks, ZoneXToMain);
KESTRA_RECORD_FIELD_VIEW(MarkerDragHooks, ZoneYToMain);
KESTRA_RECORD_FIELD_VIEW(MarkerDragHooks, HistWindowEdge);
KESTRA_RECORD_FIELD_VIEW(MarkerDragHooks, MeasLinePressed);
KESTRA_RECORD_FIELD_VIEW(MarkerDragHooks, MeasLineMoved);
KESTRA_RECORD_FIELD_VIEW(MarkerDragHooks, FftLineMoved);
KESTRA_RECORD_FIELD_VIEW(MarkerDragHooks, TdrMarginMoved);
} // namespace

// ---- TMarkerLayer -------------------------------------------------------------------------

TMarkerLayer::TMarkerLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY)
    : TScreenLayer(aName, Width, Height, aLayerNumber, aXY)
{
    // On the XY screen only the cursor ranks take the mouse.
    FIsMouseSensitive = !aXY || aLayerNumber == 11 || aLayerNumber == 12;
    // Code below that writes FExistPoints directly follows the write with KeepCellBit, as
    // WriteMarkerCell and TMaskEditLayer::Pixel do; new direct writes must do the same.
    KeepCellBits();
}

// Without antialiasing a text pixel is either lit or dark, which suits PaintMaskObject: it cuts
// the rendered digits at half brightness into plain cells.
QFont TMarkerLayer::BitTextFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// The column is first held to 1..FXLast-1, so a drag beyond the screen answers the last inner
// column. With FXLast = 1000, column 250 gives 1000, and column -30 becomes 1 and gives 4. The
// inner max keeps the bounds of clamp in order on a very narrow layer.
int TMarkerLayer::ScrAbscissa_To_X4000(int x) const
{
    x = std::clamp(x, 1, std::max(FXLast - 1, 1));
    return Rnd(double(x) / FXLast * 4000.0);
}

// Rows count downwards and the result counts upwards, hence the subtraction from 1. With FYLast =
// 512, row 128 gives 0.75 * 1024 = 768.
int TMarkerLayer::ScrOrdinata_To_Y(int y) const
{
    y = std::clamp(y, 1, std::max(FYLast - 1, 1));
    return Rnd((1.0 - double(y) / FYLast) * 1024.0);
}

// Reverse of ScrAbscissa_To_X4000: with FXLast = 1000, q = 1000 gives column 250. NaN needs its
// own test because it fails both comparisons, and large values are caught before they are rounded
// to an int. Anything up to half a pixel goes to column 1, so column 0 is not used.
int TMarkerLayer::X4000_To_ScrAbscissa(double q) const
{
    const double c = FXLast * q / 4000.0;
    if (std::isnan(c) || c <= 0.5) return 1;
    if (c >= FXLast) return FXLast - 1;
    return Rnd(c);
}

// Reverse of ScrOrdinata_To_Y: with FYLast = 512, q = 768 gives 256 / 1024 * 512 = row 128. The
// value is capped before rounding so that a huge one cannot overflow the int, and both border rows
// are moved one row inwards.
int TMarkerLayer::Y_To_ScrOrdinata(double q) const
{
    const double rr = (1024.0 - q) / 1024.0 * FYLast;
    if (std::isnan(rr) || rr <= 0) return 1;
    const int r = Rnd(std::min(rr, double(FYLast)));
    if (r <= 0) return 1;
    if (r >= FYLast) return FYLast - 1;
    return r;
}

// Pixels outside the layer are dropped silently. The erasing code relies on this: a figure whose
// stored position is -100 can be cleared without a special case.
void TMarkerLayer::SetMarkerPixel(int x, int y)
{
    if (!Inside(x, y)) return;
    WriteMarkerCell(x, y, 1);
}

void TMarkerLayer::ClearMarkerPixel(int x, int y)
{
    if (!Inside(x, y)) return;
    WriteMarkerCell(x, y, 0);
}

// Outside a net change the cell goes straight through SetCell. Inside one the value is written at
// once, but the pixel's recomposition waits for EndNetChange, which compares the cell with the
// value it had at the beginning.
void TMarkerLayer::WriteMarkerCell(int x, int y, uint32_t value)
{
    if (FNetDepth == 0) {
        SetCell(x, y, value);
        return;
    }
    const size_t i = size_t(x) * size_t(FX_Factor_PP) + size_t(y);
    uint32_t& c = FExistPoints[i];
    if (c == value) return;
    // Allocated on the first net change and again only if the number of cells has changed.
    // EndNetChange resets the entries it used, so the whole array need not be cleared each time.
    if (FNetSeen.size() != FExistPoints.size()) FNetSeen.assign(FExistPoints.size(), 0);
    // Only the first write of a cell records its old value. A cell that goes 1, 0, 1 keeps the
    // recorded 1 and ends as unchanged.
    if (!FNetSeen[i]) {
        FNetSeen[i] = 1;
        FNetCells.push_back(uint32_t(i));
        FNetWas.push_back(c);
    }
    c = value;
    // SetCell is bypassed here, so the cell's bit and the count of writes have to be kept up by
    // hand.
    KeepCellBit(x, y, value != 0);
    CountPlainWrite();
}

// Only the end of the outermost net change does the work. It recomposes the cells whose final
// value differs from the recorded one, so pixels shared by the old and the new figure cost nothing
// and do not flicker.
void TMarkerLayer::EndNetChange()
{
    if (--FNetDepth > 0) return;
    TBatch b(this);
    for (size_t k = 0; k < FNetCells.size(); ++k) {
        const uint32_t i = FNetCells[k];
        FNetSeen[i] = 0;
        // Cells are stored column by column with FX_Factor_PP cells to a column, so the quotient
        // is x and the remainder is y.
        if (FExistPoints[i] != FNetWas[k]) RecalcPixel(int(i / uint32_t(FX_Factor_PP)), int(i % uint32_t(FX_Factor_PP)));
    }
    FNetCells.clear();
    FNetWas.clear();
}

// Draws or erases the frame held in Fxb, Fxe, Fyv and Fyn, whose sides may come in either order.
// The loops are cut to one pixel beyond the layer, so far-off coordinates cost no time; with all
// four at -100 both loops run zero times.
void TMarkerLayer::Outline(bool set)
{
    auto setOrClearPixel = [&](int x, int y) { set ? SetMarkerPixel(x, y) : ClearMarkerPixel(x, y); };
    const int x0 = std::max(std::min(Fxb, Fxe), -1), x1 = std::min(std::max(Fxb, Fxe), FXLast + 1);
    const int y0 = std::max(std::min(Fyv, Fyn), -1), y1 = std::min(std::max(Fyv, Fyn), FYLast + 1);
    for (int x = x0; x <= x1; ++x) {
        setOrClearPixel(x, Fyv);
        setOrClearPixel(x, Fyn);
    }
    for (int y = y0; y <= y1; ++y) {
        setOrClearPixel(Fxb, y);
        setOrClearPixel(Fxe, y);
    }
}

// Moves the frame: erases it at the stored place, stores the new edges and draws it. Note the
// order of the parameters, with bottom before right. The force flag redraws a frame whose edges
// are unchanged, which DrawGate needs after erasing a level that lay on the frame.
void TMarkerLayer::SetFrameRect(int left, int top, bool force, int bottom, int right)
{
    Settle();
    if (!force && left == Fxb && top == Fyv && bottom == Fyn && right == Fxe) return;
    TBatch b(this);
    // Old and new outlines often share whole sides. When only the right edge moves from 200 to
    // 210, the left column is cleared and set again, and the net change keeps it from being
    // recomposed.
    TNetChange net(this);
    if (Fxb != 0) Outline(false);
    Fxb = left;
    Fyv = top;
    Fyn = bottom;
    Fxe = right;
    Outline(true);
}

// Dots fall on odd screen columns, not on every second pixel from the line's start. A line can
// therefore be shortened or extended without its dots shifting, and erasing with the same flag
// hits exactly the pixels that were drawn. A row outside the layer draws nothing.
void TMarkerLayer::HLine(int y, int x0, int x1, bool dotted, bool set)
{
    if (x0 > x1) std::swap(x0, x1);
    x0 = std::max(x0, 1);
    x1 = std::min(x1, FXLast - 1);
    for (int x = x0; x <= x1; ++x)
        if (!dotted || (x & 1)) set ? SetMarkerPixel(x, y) : ClearMarkerPixel(x, y);
}

// The vertical counterpart of HLine: dots on odd rows, ends in either order, and the top and
// bottom border rows left alone.
void TMarkerLayer::VLine(int x, int y0, int y1, bool dotted, bool set)
{
    if (y0 > y1) std::swap(y0, y1);
    y0 = std::max(y0, 1);
    y1 = std::min(y1, FYLast - 1);
    for (int y = y0; y <= y1; ++y)
        if (!dotted || (y & 1)) set ? SetMarkerPixel(x, y) : ClearMarkerPixel(x, y);
}

// The box is 15 columns by 10 rows, enough for the wider label: PaintMarkerLabel fills x to x + w,
// and w is 8 + 6 = 14 for the second marker (12 for the first). The two methods must be changed
// together.
void TMarkerLayer::ClearLabelBox(int x, int y)
{
    for (int c = x; c <= x + 14; ++c)
        for (int r = y - 1; r <= y + 8; ++r)
            if (r >= 0 && r <= FYLast && c >= 0 && c <= FXLast) SetCell(c, r, 0);
}

// The label is drawn inverted: the box is filled first and the glyph pixels are then taken out of
// it, so the fill must come before the glyphs. The box is one row taller than the glyphs above and
// below.
void TMarkerLayer::PaintMarkerLabel(int x, int y)
{
    std::vector<uint8_t> cols = GlyphM();
    const auto& digit = FFirstMarker ? Glyph1() : Glyph2();
    cols.insert(cols.end(), digit.begin(), digit.end());
    const int w = int(cols.size());
    auto inside = [&](int c, int r) { return r >= 0 && r <= FYLast && c >= 0 && c <= FXLast; };
    for (int c = x; c <= x + w; ++c)
        for (int r = y - 1; r <= y + 8; ++r)
            if (inside(c, r)) SetCell(c, r, 1);
    for (int c = 0; c < w; ++c)
        for (int m = 0; m < 8; ++m)
            if ((cols[size_t(c)] >> m) & 1) {
                // Bit 7 is the top row: m = 7 lands on row y and m = 0 on row y + 7.
                const int px = x + c, py = y + 7 - m;
                if (inside(px, py)) SetCell(px, py, 0);
            }
}

// Answers 0 when the layer has no scope screen, which the drag methods treat like a position
// outside the zoom zones.
int TMarkerLayer::DetectZoomZone() const
{
    TScopeCRT* c = ScopeCRT();
    return c ? c->ZoneOfMarkerLayer(this) : 0;
}

// The stored frame goes off the screen together with the cells. Otherwise a later paint at the old
// position would find nothing changed and return with the layer still empty.
void TMarkerLayer::ClearMe()
{
    TScreenLayer::ClearMe();
    Fxb = Fxe = Fyv = Fyn = -100;
}

// ---- X and Y markers ----------------------------------------------------------------------------

T_X_MarkerLayer::T_X_MarkerLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY)
    : TMarkerLayer(aName, Width, Height, aLayerNumber, aXY)
{
    FMouseMoveDirection = tmmd_WO;
}

// Erases the line and its label at the old column and draws both at the new one. The line ends at
// row FYLast - 12 and the label box begins at FYLast - 11, so they do not overlap. FFirstMarker
// must not change between two calls, since it decides which pixels and which label are erased.
void T_X_MarkerLayer::MoveXLine(int x)
{
    if (x == Fxb) return;
    TBatch b(this);
    ClearLabelBox(Fxb - 7, FYLast - 10);
    // The first marker is solid, the second dashed: of every 8 rows, those with remainder 3 to 7
    // are drawn and three are left out.
    for (int y = 8; y <= FYLast - 12; ++y)
        if (FFirstMarker || y % 8 >= 3) {
            ClearMarkerPixel(Fxb, y);
            SetMarkerPixel(x, y);
        }
    PaintMarkerLabel(x - 7, FYLast - 10);
    // Stored last, because the erasing above still needs the old column.
    Fxb = x;
}

void T_X_MarkerLayer::PaintXMarkerOfTime(double Time)
{
    if (!FParentSignalLayer) return;
    MoveXLine(Rnd(FParentSignalLayer->Time_to_LyrX(Time)));
}

// X_Pos is a fraction of the width: 0.25 with FXLast = 1000 gives column 250. The ends 0 and 1 are
// moved off the border columns to 1 and FXLast - 1.
void T_X_MarkerLayer::PaintXMarkerInMarkerPos(double X_Pos)
{
    int x = Rnd(FXLast * X_Pos);
    if (x <= 0) x = 1;
    if (x >= FXLast) x = FXLast - 1;
    MoveXLine(x);
}

void T_X_MarkerLayer::SetMouseDownPos(int x0, int y0) { TScreenLayer::SetMouseDownPos(x0, y0); }

// Reports the pointer as a fraction of the screen together with the marker number. Within a zoom
// zone the fraction is first converted to the main screen if a converter is installed, so MarkerX
// receives main-screen positions. The line does not move here.
void T_X_MarkerLayer::MouseMovedNonSignalLayer(int X, int)
{
    const int n = FFirstMarker ? 1 : 2;
    double f = ScrAbscissa_To_X_0_1(X);
    const int z = DetectZoomZone();
    const TMarkerDragHooks& h = MarkerDragHooks();
    if (z > 0 && h.ZoneXToMain) f = h.ZoneXToMain(z, f);
    if (h.MarkerX) h.MarkerX(n, f);
}

T_Y_MarkerLayer::T_Y_MarkerLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY)
    : TMarkerLayer(aName, Width, Height, aLayerNumber, aXY)
{
    FMouseMoveDirection = tmmd_NZ;
}

// Works like MoveXLine with the axes exchanged. The line stops at column FXLast - 18, short of the
// label box that begins at FXLast - 15, and the label is centred on the row by starting 4 rows
// higher.
void T_Y_MarkerLayer::MoveYLine(int y)
{
    if (y == Fyv) return;
    TBatch b(this);
    ClearLabelBox(FXLast - 15, Fyv - 4);
    for (int x = 8; x <= FXLast - 18; ++x)
        if (FFirstMarker || x % 8 >= 3) {
            ClearMarkerPixel(x, Fyv);
            SetMarkerPixel(x, y);
        }
    PaintMarkerLabel(FXLast - 15, y - 4);
    Fyv = y;
}

void T_Y_MarkerLayer::PaintYMarkerOfVoltage(double Volt)
{
    if (!FParentSignalLayer) return;
    MoveYLine(Rnd(FParentSignalLayer->Voltage_to_LyrY(Volt)));
}

// The fraction counts from the bottom: 0.8 with FYLast = 500 gives row 100.
void T_Y_MarkerLayer::PaintYMarkerInMarkerPos(double Y_Pos)
{
    int y = Rnd(FYLast * (1.0 - Y_Pos));
    y = std::clamp(y, 1, FYLast - 1);
    MoveYLine(y);
}

void T_Y_MarkerLayer::MouseMovedNonSignalLayer(int, int Y)
{
    const int n = FFirstMarker ? 1 : 2;
    double f = ScrOrdinata_To_Y_0_1(Y);
    const int z = DetectZoomZone();
    const TMarkerDragHooks& h = MarkerDragHooks();
    // Unlike the horizontal conversion, this one is also told which marker is being dragged.
    if (z > 0 && h.ZoneYToMain) f = h.ZoneYToMain(z, n, f);
    if (h.MarkerY) h.MarkerY(n, f);
}

namespace {
// Two diagonals reaching 10 pixels each way, 40 pixels in all. The centre is skipped, so column cx
// stays untouched and erasing the cross leaves no hole in the vertical line of an XY marker.
void Cross(TMarkerLayer* l, int cx, int cy, bool set)
{
    for (int i = -10; i <= 10; ++i) {
        if (i == 0) continue;
        set ? l->SetMarkerPixel(cx + i, cy + i) : l->ClearMarkerPixel(cx + i, cy + i);
        set ? l->SetMarkerPixel(cx + i, cy - i) : l->ClearMarkerPixel(cx + i, cy - i);
    }
}
} // namespace

void T_XY_MarkerLayer::PaintXYMarkerOfTimeAndVoltage(double Time, double Voltage)
{
    if (!FParentSignalLayer) return;
    PaintXYMarkerAt(Rnd(FParentSignalLayer->Time_to_LyrX(Time)), Rnd(FParentSignalLayer->Voltage_to_LyrY(Voltage)));
}

// The old cross must go before MoveXLine overwrites Fxb. The new one comes after it, because
// MoveXLine fills the label box and would cover any arm drawn there. MoveXLine returns at once if
// only the row has changed; the cross is still redrawn.
void T_XY_MarkerLayer::PaintXYMarkerAt(int x, int y)
{
    if (x == Fxb && y == Fyv) return;
    TBatch b(this);
    if (Fyv > 0) Cross(this, Fxb, Fyv, false);
    Fyv = y;
    MoveXLine(x);
    if (Fyv > 0) Cross(this, Fxb, Fyv, true);
}

void T_Krest_MarkerLayer_XY_Scr::PaintKrest_MarkerLayer_XY_Scr(int X_Pos)
{
    if (!FParentSignalLayer) return;
    int x = 0, y = 0;
    FParentSignalLayer->GetScreenCoordinatesOfSignalPoint(X_Pos, x, y);
    PaintKrestAt(x, y);
}

// No test for an earlier cross is needed: after ClearMe the centre is at -100, so all the arms
// fall outside the layer and are dropped.
void T_Krest_MarkerLayer_XY_Scr::PaintKrestAt(int x, int y)
{
    if (x == Fxb && y == Fyv) return;
    TBatch b(this);
    Cross(this, Fxb, Fyv, false);
    Fxb = x;
    Fyv = y;
    Cross(this, Fxb, Fyv, true);
}

// ---- histogram window ---------------------------------------------------------------------------

void THistWindowLayer::PaintFrame4000(int Left, int top, int right, int bottom)
{
    SetFrameRect(X4000_To_ScrAbscissa(Left), Y_To_ScrOrdinata(top), false, Y_To_ScrOrdinata(bottom),
                 X4000_To_ScrAbscissa(right));
}

// Decides which edges the drag takes hold of. An edge within 9 pixels of the pointer is grabbed,
// and each axis is judged by itself, so a press at a corner drags two edges. The offsets are kept
// so that an edge does not jump to the pointer when the drag begins.
void THistWindowLayer::SetMouseDownPos(int X, int Y)
{
    TScreenLayer::SetMouseDownPos(X, Y);
    FdeltaXL = Fxb - X;
    FdeltaXR = Fxe - X;
    FdeltaYT = Fyv - Y;
    FdeltaYB = Fyn - Y;
    FDrL = std::abs(FdeltaXL) < 10;
    FDrR = std::abs(FdeltaXR) < 10;
    FDrT = std::abs(FdeltaYT) < 10;
    FDrB = std::abs(FdeltaYB) < 10;
    // In a narrow window both sides may be in reach, and only the nearer is kept. With sides at
    // 100 and 112 and a press at 105 the distances are 5 and 7, so the left side wins; on a tie
    // the right one does.
    if (FDrL && FDrR) {
        if (std::abs(FdeltaXL) < std::abs(FdeltaXR)) FDrR = false;
        else FDrL = false;
    }
    if (FDrT && FDrB) {
        if (std::abs(FdeltaYT) < std::abs(FdeltaYB)) FDrB = false;
        else FDrT = false;
    }
}

// Edges are numbered as in the calls of HistWindowEdge: 0 left, 1 right, 2 top, and any other
// number the bottom.
bool THistWindowLayer::EdgeGrabbed(int edge) const
{
    switch (edge) {
    case 0: return FDrL;
    case 1: return FDrR;
    case 2: return FDrT;
    default: return FDrB;
    }
}

// Adds the offset from the press to the pointer: an edge at 100 grabbed at 105 has offset -5, and
// a move to 125 reports column 120. Each grabbed edge is reported by its own call.
void THistWindowLayer::MouseMovedNonSignalLayer(int X, int Y)
{
    auto* set = MarkerDragHooks().HistWindowEdge;
    if (!set) return;
    if (FDrL) set(0, ScrAbscissa_To_X4000(X + FdeltaXL));
    if (FDrR) set(1, ScrAbscissa_To_X4000(X + FdeltaXR));
    if (FDrT) set(2, ScrOrdinata_To_Y(Y + FdeltaYT));
    if (FDrB) set(3, ScrOrdinata_To_Y(Y + FdeltaYB));
}

// ---- measurement gate -----------------------------------------------------------------------------

void T_Meas_ParamLayer::ClearMe()
{
    TMarkerLayer::ClearMe();
    FThrUp = FThrMid = FThrLow = -100;
}

// With a screen the request is only remembered and the drawing put off, so of several calls before
// the next settling just the last is drawn. Without a screen there is nothing to wait for and the
// gate is drawn at once.
void T_Meas_ParamLayer::PaintMeas_Params(int Left, int Top, int Right, int Bot, int Up, int Mid, int Low)
{
    const std::array<int, 7> gate{Left, Top, Right, Bot, Up, Mid, Low};
    if (!GetSignalScreen()) {
        DrawGate(gate);
        return;
    }
    FRequestedGate = gate;
    if (!PutOffWork()) PutOff(0, 0, FXLast, FYLast);
}

// The base class goes first, since DrawGate calls SetFrameRect, and that calls Settle again.
void T_Meas_ParamLayer::SettleNow()
{
    TScreenLayer::SettleNow();
    DrawGate(FRequestedGate);
}

// Redraws only what the new gate changes. The order matters: erase the levels between the old
// sides, redraw the frame if needed, then draw the levels between the new sides. If only the
// middle level moves from 200 to 210, the frame is left alone, and the net change spares the two
// other levels from recomposition.
void T_Meas_ParamLayer::DrawGate(const std::array<int, 7>& gate)
{
    const auto [Left, Top, Right, Bot, Up, Mid, Low] = gate;
    TBatch b(this);
    TNetChange net(this);
    const int l = X4000_To_ScrAbscissa(Left), r = X4000_To_ScrAbscissa(Right);
    const int t = Y_To_ScrOrdinata(Top), bo = Y_To_ScrOrdinata(Bot);
    const int up = Y_To_ScrOrdinata(Up), mid = Y_To_ScrOrdinata(Mid), low = Y_To_ScrOrdinata(Low);
    const bool columns = l != Fxb || r != Fxe;
    const bool levels = t != Fyv || bo != Fyn;
    // Levels span the inside of the frame, so moved sides require new levels. A level whose old
    // row lay on the frame's top or bottom is also redrawn in place, since erasing the frame there
    // would take its dots away.
    auto needs = [&](int oldRow, int newRow) { return oldRow != newRow || columns || oldRow == Fyv || oldRow == Fyn; };
    const bool thr = needs(FThrUp, up) || needs(FThrMid, mid) || needs(FThrLow, low);
    // Clearing the levels leaves the frame alone unless one of them lay on
    // its top or bottom row: the clearing stops short of its sides (when
    // they stand apart in order).
    bool frame = columns || levels || Fxe - Fxb < 2;
    if (thr) {
        for (int row : {FThrUp, FThrMid, FThrLow}) {
            // Fxb and Fxe still hold the old sides here, which are the ends the levels were drawn
            // with.
            HLine(row, Fxb + 1, Fxe - 1, true, false);
            frame = frame || row == Fyv || row == Fyn;
        }
        FThrUp = up;
        FThrMid = mid;
        FThrLow = low;
    }
    // Forced, because the edges may be the same while the erasing above has taken pixels out of
    // the top or bottom row.
    if (frame) SetFrameRect(l, t, true, bo, r);
    if (thr)
        for (int row : {FThrUp, FThrMid, FThrLow}) HLine(row, Fxb + 1, Fxe - 1, true, true);
}

// Settles first, so that the press is compared with the gate last asked for and not with an older
// one. The sides have priority within 5 pixels, the left one on a tie; only then are the
// horizontal lines tried.
void T_Meas_ParamLayer::SetMouseDownPos(int X, int Y)
{
    Settle();
    TScreenLayer::SetMouseDownPos(X, Y);
    FNearlyMeasLine = nlNone;
    const int dl = std::abs(X - Fxb), dr = std::abs(X - Fxe);
    if (dl <= 5 || dr <= 5) {
        FNearlyMeasLine = dl <= dr ? nlLeft : nlRight;
    } else {
        // The index in this array is added to nlTop, so the order must match that of the enum
        // values from nlTop onwards. Of two rows equally near, the earlier one is taken.
        const int rows[5] = {Fyv, Fyn, FThrUp, FThrMid, FThrLow};
        int best = -1, bestD = 6;
        for (int i = 0; i < 5; ++i) {
            const int d = std::abs(Y - rows[i]);
            if (d <= 5 && d < bestD) {
                best = i;
                bestD = d;
            }
        }
        if (best >= 0) FNearlyMeasLine = TNearlyMeasLine(nlTop + best);
    }
    // Only a press on one of the sides is announced; the horizontal lines are reported when they
    // move.
    if ((FNearlyMeasLine == nlLeft || FNearlyMeasLine == nlRight) && MarkerDragHooks().MeasLinePressed)
        MarkerDragHooks().MeasLinePressed(FNearlyMeasLine);
}

void T_Meas_ParamLayer::MouseMovedNonSignalLayer(int X, int Y)
{
    Settle();
    if (FNearlyMeasLine == nlNone || !MarkerDragHooks().MeasLineMoved) return;
    MarkerDragHooks().MeasLineMoved(FNearlyMeasLine, ScrAbscissa_To_X4000(X), ScrOrdinata_To_Y(Y));
}

// ---- FFT measurement -----------------------------------------------------------------------------

void T_FFT_Meas_ParamLayer::Draw(bool set)
{
    // Draws by the stored kind and positions, so it must be called with false before these change
    // and with true afterwards. The kind fmtNone draws nothing.
    if (FFFT_MarkerType == fmtLevel) HLine(Fyv, 4, FXLast - 5, false, set);
    else if (FFFT_MarkerType == fmtMargins) {
        VLine(Fxb, 4, FYLast - 5, false, set);
        VLine(Fxe, 4, FYLast - 5, false, set);
    }
}

// -1 means absent, and a level excludes margins. (512, -1, -1) shows a level, (-1, 1000, 3000) two
// margins, and (-1, -1, -1) erases whatever was shown.
void T_FFT_Meas_ParamLayer::PaintMeas_Params(int Lvl, int Left, int Right)
{
    KASSERT(Lvl == -1 || (Left == -1 && Right == -1), QStringLiteral("??? T_FFT_Meas_ParamLayer.PaintMeas_Params"));
    const TFFT_MarkerType kind = Lvl != -1 ? fmtLevel : (Left == -1 ? fmtNone : fmtMargins);
    // Coordinates that the new kind does not use keep their stored values; they are not drawn.
    const int row = kind == fmtLevel ? Y_To_ScrOrdinata(Lvl) : Fyv;
    const int l = kind == fmtMargins ? X4000_To_ScrAbscissa(Left) : Fxb;
    const int r = kind == fmtMargins ? X4000_To_ScrAbscissa(Right) : Fxe;
    if (kind == FFFT_MarkerType) {
        if (kind == fmtNone) return;
        if (kind == fmtLevel && row == Fyv) return;
        if (kind == fmtMargins && l == Fxb && r == Fxe) return;
    }
    TBatch b(this);
    Draw(false);
    FFFT_MarkerType = kind;
    Fyv = row;
    Fxb = l;
    Fxe = r;
    Draw(true);
}

void T_FFT_Meas_ParamLayer::SetMouseDownPos(int X, int Y)
{
    TScreenLayer::SetMouseDownPos(X, Y);
    if (FFFT_MarkerType == fmtLevel) {
        FNearlyLine = 0;
        return;
    }
    const bool nearL = std::abs(X - Fxb) < 6, nearR = std::abs(X - Fxe) < 6;
    // Margins so close that both are in reach are told apart by the half of the screen: in the
    // right half the left margin is taken, in the left half the right one, so the grabbed line has
    // the wider side of the screen to move into.
    if (nearL && nearR) FNearlyLine = X > FXLast / 2 ? 1 : 2;
    else FNearlyLine = nearL ? 1 : 2;
}

void T_FFT_Meas_ParamLayer::MouseMovedNonSignalLayer(int X, int Y)
{
    if (FFFT_MarkerType == fmtNone || !MarkerDragHooks().FftLineMoved) return;
    MarkerDragHooks().FftLineMoved(FNearlyLine, ScrAbscissa_To_X4000(X), ScrOrdinata_To_Y(Y));
}

// ---- eye parameters -------------------------------------------------------------------------------

T_Eye_ParamLayer::T_Eye_ParamLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY)
    : TMarkerLayer(aName, Width, Height, aLayerNumber, aXY)
{
    FIsMouseSensitive = false;
}

// In PAM4 mode the thresholds are solid and reach one column beyond the frame's sides; otherwise
// they are dotted over the full width. The PAM4 form depends on Fxb and Fxe, so erasing must come
// before the frame moves.
void T_Eye_ParamLayer::Lines(bool set)
{
    if (FPAM4) {
        HLine(FThrUp, Fxb - 1, Fxe + 1, false, set);
        HLine(FThrLow, Fxb - 1, Fxe + 1, false, set);
    } else {
        HLine(FThrUp, 1, FXLast - 1, true, set);
        HLine(FThrLow, 1, FXLast - 1, true, set);
    }
    VLine(FBndLeft, 1, FYLast - 1, true, set);
    VLine(FBndRight, 1, FYLast - 1, true, set);
}

void T_Eye_ParamLayer::PaintEye_Params(const TEyeBoxParameters& p)
{
    TBatch b(this);
    // Lines would erase with the pattern of the new mode and leave remains of the old one, so a
    // change of mode clears the whole layer before the flag is switched.
    if (FPAM4 != p.PAM4) {
        ClearMe();
        FThrUp = FThrLow = FBndLeft = FBndRight = -100;
        FPAM4 = p.PAM4;
    }
    const int l = X4000_To_ScrAbscissa(p.Left), r = X4000_To_ScrAbscissa(p.Right);
    const int t = Y_To_ScrOrdinata(p.Top_Lvl3), bo = Y_To_ScrOrdinata(p.Bot_Lvl0);
    const int bl = X4000_To_ScrAbscissa(p.LeftBound), br = X4000_To_ScrAbscissa(p.RightBound);
    const int up = Y_To_ScrOrdinata(p.UpThresh_Lvl2), low = Y_To_ScrOrdinata(p.LowThresh_Lvl1);
    if (l == Fxb && r == Fxe && t == Fyv && bo == Fyn && bl == FBndLeft && br == FBndRight && up == FThrUp &&
        low == FThrLow)
        return;
    Lines(false);
    FThrUp = up;
    FThrLow = low;
    FBndLeft = bl;
    FBndRight = br;
    SetFrameRect(l, t, false, bo, r);
    // Drawn after the frame: the PAM4 thresholds need its new sides, and erasing the old frame
    // could cut into lines drawn earlier.
    Lines(true);
}

// ---- TDR margins ------------------------------------------------------------------------------------

void T_TDR_MarginsLayer::Draw(bool set)
{
    if (FTDR_MarginsType != tmtOn) return;
    VLine(Fxb, 4, FYLast - 5, false, set);
    VLine(Fxe, 4, FYLast - 5, false, set);
}

// Left = -1 switches the margins off, whatever Right is; the stored columns remain but are not
// drawn. Erasing comes before the kind changes, because Draw does nothing while the kind is off.
void T_TDR_MarginsLayer::PaintTDR_Margins(int Left, int Right)
{
    const T_TDR_MarginsType kind = Left != -1 ? tmtOn : tmtNone;
    const int l = kind == tmtOn ? X4000_To_ScrAbscissa(Left) : Fxb;
    const int r = kind == tmtOn ? X4000_To_ScrAbscissa(Right) : Fxe;
    if (kind == FTDR_MarginsType && (kind == tmtNone || (l == Fxb && r == Fxe))) return;
    TBatch b(this);
    Draw(false);
    FTDR_MarginsType = kind;
    Fxb = l;
    Fxe = r;
    Draw(true);
}

void T_TDR_MarginsLayer::SetMouseDownPos(int X, int Y)
{
    TScreenLayer::SetMouseDownPos(X, Y);
    const bool nearL = std::abs(X - Fxb) < 6, nearR = std::abs(X - Fxe) < 6;
    // Numbered 0 for left and 1 for right, unlike the FFT lines, which use 1 and 2. With both in
    // reach the half of the screen decides, as there.
    if (nearL && nearR) FNearlyLine = X > FXLast / 2 ? 0 : 1;
    else FNearlyLine = nearL ? 0 : 1;
}

void T_TDR_MarginsLayer::MouseMovedNonSignalLayer(int X, int)
{
    if (FTDR_MarginsType != tmtOn || !MarkerDragHooks().TdrMarginMoved) return;
    MarkerDragHooks().TdrMarginMoved(FNearlyLine, ScrAbscissa_To_X4000(X));
}

// ---- mask ----------------------------------------------------------------------------------------------

TMaskLayer::TMaskLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY)
    : TMarkerLayer(aName, Width, Height, aLayerNumber, aXY)
{
    FIsMouseSensitive = false;
}

// Margins get half the layer's opacity, rounded up: 255 gives 128, 1 gives 1 and 0 stays 0.
// Polygon numbers are fully opaque whatever the layer's opacity.
void TMaskLayer::SetLayerColorAndOpacity(uint32_t c)
{
    const uint32_t alpha = c >> 24;
    FColorAndOpacityOfMargins = (c & 0xFFFFFFu) | (((alpha + 1) / 2) << 24);
    FColorAndOpacityOfDigits = (c & 0xFFFFFFu) | 0xFF000000u;
    TScreenLayer::SetLayerColorAndOpacity(c);
}

// The cell holds the kind of point: 0 nothing, 1 polygon, 2 margin, and from 3 on a polygon
// number. Both border columns stay transparent.
uint32_t TMaskLayer::GetColorOfPoint(int ImageIndex, int x, int) const
{
    if (x <= 0 || x >= FXLast) return 0;
    switch (FExistPoints[size_t(ImageIndex)]) {
    case 0: return 0;
    case 1: return FColorAndOpacity;
    case 2: return FColorAndOpacityOfMargins;
    default: return FColorAndOpacityOfDigits;
    }
}

// Gives the colours of GetColorOfPoint for up to 64 rows of a column at once. If all rows share a
// colour, it is returned beside the mask and out is not written; otherwise the second value is 0
// and out holds a colour for each requested row. An empty mask must leave early, because the bit
// counts below would then point past the word.
TRowColours TMaskLayer::ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t* out) const
{
    const int64_t first = int64_t(imageBase) + y0;
    if (x <= 0 || x >= FXLast || first < 0 || rows == 0 ||
        first + 63 - std::countl_zero(rows) >= int64_t(FExistPoints.size()))
        return TScreenLayer::ColumnColours(x, imageBase, y0, rows, out);
    const uint32_t colours[4] = {0, FColorAndOpacity, FColorAndOpacityOfMargins, FColorAndOpacityOfDigits};
    const uint32_t* cells = FExistPoints.data() + first;
    // Inside a polygon or its margin the cells of a word are mostly of one kind.
    const uint32_t kind = cells[std::countr_zero(rows)];
    // Collects every bit in which a cell differs from the first one; it stays 0 only if all the
    // requested cells are equal.
    uint32_t differ = 0;
    const int low = std::countr_zero(rows), high = 63 - std::countl_zero(rows);
    const bool oneRun = OneRunOfRows(rows);
    if (oneRun)
        // One run of rows: a straight sweep.
        for (int k = low; k <= high; ++k) differ |= cells[k] ^ kind;
    else
        for (uint64_t b = rows; b; b &= b - 1) differ |= cells[std::countr_zero(b)] ^ kind;
    if (differ == 0) {
        const uint32_t colour = colours[std::min(kind, 3u)];
        return {colour != 0 ? rows : 0, colour};
    }
    uint64_t coloured = 0;
    if (oneRun) {
        // One run of rows: colours chosen without the table, a loop the
        // compiler makes wide.
        const uint32_t one = colours[1], two = colours[2], more = colours[3];
        for (int k = low; k <= high; ++k) {
            const uint32_t v = cells[k];
            out[k] = v == 0 ? 0u : v == 1 ? one : v == 2 ? two : more;
        }
        for (int k = low; k <= high; ++k) coloured |= uint64_t(out[k] != 0) << k;
        return {coloured, 0};
    }
    // The mask has gaps, so only its set bits are visited: b &= b - 1 removes the lowest one each
    // time. Entries of out for other rows are not written.
    for (uint64_t b = rows; b; b &= b - 1) {
        const int k = std::countr_zero(b);
        out[k] = colours[std::min(cells[k], 3u)];
        coloured |= uint64_t(out[k] != 0) << k;
    }
    return {coloured, 0};
}

// Asks the picture for the kind of each inner pixel on a grid of 4000 by 32768 and then writes the
// polygon numbers on top. Points of other kinds keep their cell, so an earlier picture remains
// unless the layer was cleared.
void TMaskLayer::PaintMaskObject(const TMaskPicture& picture)
{
    if (!picture.TypeOfPoint) return;
    TBatch b(this);
    FKX4000 = 4000;
    FKY32768 = 32768;
    for (int x = 1; x <= FXLast - 1; ++x) {
        // Integer division with half the divisor added rounds to the nearest: with FXLast = 1000,
        // column 1 gives 4500 / 1000 = 4.
        const int mx = (x * FKX4000 + FXLast / 2) / FXLast;
        for (int y = 1; y <= FYLast; ++y) {
            // The vertical scale runs upwards: with FYLast = 512, row 128 gives 32768 - 8192 =
            // 24576.
            const int my = FKY32768 - (y * FKY32768 + FYLast / 2) / FYLast;
            const int t = picture.TypeOfPoint(mx, my);
            if (t == 1) {
                if (y <= FYLast - 1) SetCell(x, y, 1);
            } else if (t == 2) {
                SetCell(x, y, 2);
            }
        }
    }
    const QFont f = BitTextFont();
    const QFontMetrics metrics(f);
    // At most eight numbers are written, and a centre whose coordinates add up to 0 ends the list.
    // Centres use the 0..1024 vertical scale, not the 32768 of the mask points.
    for (size_t n = 0; n < picture.PolygonCentres.size() && n < 8; ++n) {
        const auto [qx, qy] = picture.PolygonCentres[n];
        if (qx + qy == 0) break;
        const int cx = X4000_To_ScrAbscissa(qx), cy = Y_To_ScrOrdinata(qy);
        const QString text = QString::number(n + 1);
        const QRect br = metrics.boundingRect(text);
        // At least one pixel each way, since a QImage of zero size is null and cannot be painted
        // on.
        const int w = std::max(br.width(), 1), h = std::max(metrics.height(), 1);
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop, text);
        p.end();
        for (int i = 0; i < w; ++i)
            for (int j = 0; j < h; ++j) {
                if (qRed(img.pixel(i, j)) < 128) continue;
                // Centres the text: a width of 7 covers columns cx - 4 to cx + 2.
                const int px = cx - (w + 1) / 2 + i, py = cy - (h + 1) / 2 + j;
                if (px >= 0 && px <= FXLast && py >= 0 && py <= FYLast) SetCell(px, py, 3);
            }
    }
}

TMaskErrorLayer::TMaskErrorLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY)
    : TMarkerLayer(aName, Width, Height, aLayerNumber, aXY)
{
    FIsMouseSensitive = false;
}

void TMaskErrorLayer::PaintErrorPoint4000(int x, int y) { SetMarkerPixel(X4000_To_ScrAbscissa(x), Y_To_ScrOrdinata(y)); }

// ---- mask editor ------------------------------------------------------------------------------------

TMaskEditLayer::TMaskEditLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY)
    : TMarkerLayer(aName, Width, Height, aLayerNumber, aXY)
{
    // Runs parallel to FExistPoints: a cell there tells which polygons pass through the pixel, and
    // the entry here with the same index tells how the pixel is highlighted.
    FSelPoints.assign(FExistPoints.size(), tecNonSelect);
    FColorAndOpacity = 0xFF0000FFu;
    FSelColors = {0xFF0000FFu, 0xFFFFFF00u, 0xFF7F7F00u, 0xFFFF0000u, 0xFF00FFFFu};
}

// Each polygon owns one bit of the cell, so crossing polygons do not erase each other: where 0 and
// 2 cross the cell is 5, and removing 2 leaves 1. The highlight has room for one class only, so
// the last drawing sets it and erasing the selected polygon resets it.
void TMaskEditLayer::Pixel(int n, int x, int y, TEditColorsN cls, bool set)
{
    if (x < 0 || x > FXLast || y < 0 || y > FYLast) return;
    const size_t i = size_t(x) * size_t(FX_Factor_PP) + size_t(y);
    const uint32_t bit = 1u << n;
    uint32_t v = FExistPoints[i];
    if (set) {
        v |= bit;
        FSelPoints[i] = cls;
    } else {
        v &= ~bit;
        if (n == FSelectedPoly) FSelPoints[i] = tecNonSelect;
    }
    FExistPoints[i] = v;
    KeepCellBit(x, y, v != 0);
    RecalcPixel(x, y);
}

// Steps along the longer axis, so neither coordinate moves by more than one pixel and the side has
// no gaps. From (0, 0) to (3, 1) the rows are 0, 0, 1, 1. Equal ends are handled apart to avoid a
// division by zero.
void TMaskEditLayer::Side(int n, int x0, int y0, int x1, int y1, TEditColorsN cls, bool set)
{
    const int dx = x1 - x0, dy = y1 - y0;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0) {
        Pixel(n, x0, y0, cls, set);
        return;
    }
    for (int s = 0; s <= steps; ++s)
        Pixel(n, x0 + Rnd(double(dx) * s / steps), y0 + Rnd(double(dy) * s / steps), cls, set);
}

// Draws or erases the sides and then, if a vertex is selected, a square of 5 by 5 pixels on every
// vertex, which covers the sides' colours. Erasing must happen with the same selection as drawing,
// or the squares would be left behind.
void TMaskEditLayer::PaintPolygon(int n, bool set)
{
    const TMaskEditPolyRec& p = FPolygons[size_t(n)];
    if (p.nOfVertex <= 0) return;
    const bool selected = n == FSelectedPoly;
    const int last = p.nOfVertex - 1;
    Side(n, p.MX[size_t(last)], p.MY[size_t(last)], p.MX[0], p.MY[0], selected ? tecClosedSide : tecNonSelect, set);
    for (int i = 1; i <= last; ++i)
        Side(n, p.MX[size_t(i - 1)], p.MY[size_t(i - 1)], p.MX[size_t(i)], p.MY[size_t(i)],
             selected ? tecSelectPoly : tecNonSelect, set);
    if (selected && FSelectedVertex >= 0)
        for (int i = 0; i <= last; ++i)
            for (int x = p.MX[size_t(i)] - 2; x <= p.MX[size_t(i)] + 2; ++x)
                for (int y = p.MY[size_t(i)] - 2; y <= p.MY[size_t(i)] + 2; ++y)
                    Pixel(n, x, y, i == FSelectedVertex ? tecSelVertex : tecVertex, set);
}

void TMaskEditLayer::ReBulildAndPaintPoly(int Number, int nVert, const std::vector<double>& MX,
                                           const std::vector<double>& MY, bool SelectedPoly, int SelectedVert)
{
    if (Number < 0 || Number > 7 || nVert < 0 || size_t(nVert) > MX.size() || size_t(nVert) > MY.size())
        throw ERangeError();
    TBatch b(this);
    // Must come before the selection changes below, because PaintPolygon erases the vertex squares
    // only while the polygon still counts as selected. Without Shift the other polygons keep their
    // numbers.
    if (FPolygons[size_t(Number)].nOfVertex > 0) ClearAndDestroyPolygon(Number, false);
    TMaskEditPolyRec& p = FPolygons[size_t(Number)];
    p.nOfVertex = nVert;
    p.MX.resize(size_t(nVert));
    p.MY.resize(size_t(nVert));
    for (int i = 0; i < nVert; ++i) {
        // Vertices are rounded to whole units first, and the pixel position is kept, so later
        // erasing and hit tests use exactly what was drawn.
        p.MX[size_t(i)] = X4000_To_ScrAbscissa(std::nearbyint(MX[size_t(i)]));
        p.MY[size_t(i)] = Y_To_ScrOrdinata(std::nearbyint(MY[size_t(i)]));
    }
    if (SelectedPoly) {
        FSelectedPoly = Number;
        FSelectedVertex = SelectedVert;
    } else if (FSelectedPoly == Number) {
        FSelectedPoly = -1;
    }
    PaintPolygon(Number, true);
}

// Without Shift the place is left empty. With it, all higher polygons are erased under their old
// numbers before any of them moves, and drawn again afterwards under the new ones.
void TMaskEditLayer::ClearAndDestroyPolygon(int Number, bool Shift)
{
    if (Number < 0 || Number > 7) throw ERangeError();
    TBatch b(this);
    PaintPolygon(Number, false);
    FPolygons[size_t(Number)] = TMaskEditPolyRec();
    if (Shift) {
        // The polygons above move down one place; their pixels carry the bit of their new number.
        for (int n = Number + 1; n <= 7; ++n) PaintPolygon(n, false);
        for (int n = Number; n < 7; ++n) FPolygons[size_t(n)] = FPolygons[size_t(n + 1)];
        FPolygons[7] = TMaskEditPolyRec();
        // Changed between erasing and drawing, so that each of the two sees the selection under
        // the number valid at that moment.
        if (FSelectedPoly > Number) --FSelectedPoly;
        for (int n = Number; n < 7; ++n) PaintPolygon(n, true);
    }
}

// Looks for polygon pixels in a 7 by 7 square around the pointer and then for the nearest vertex
// of the polygon found. Vertex is -1 if a side was hit away from the vertices. With nothing near,
// the answer is 0 and Vertex is -1.
int TMaskEditLayer::CheckMousePosition(int X, int Y, int& Vertex) const
{
    std::array<int, 8> dist;
    dist.fill(255);
    for (int x = X - 3; x <= X + 3; ++x)
        for (int y = Y - 3; y <= Y + 3; ++y) {
            if (x < 0 || x > FXLast || y < 0 || y > FYLast) continue;
            const uint32_t bits = FExistPoints[size_t(x) * size_t(FX_Factor_PP) + size_t(y)];
            if (!bits) continue;
            const int d = std::min(std::abs(x - X), std::abs(y - Y));
            for (int n = 0; n < 8; ++n)
                if ((bits >> n) & 1) dist[size_t(n)] = std::min(dist[size_t(n)], d);
        }
    int poly = 0, best = 5;
    // The comparison is strict, so of polygons equally near the one with the lowest number wins.
    // The starting 255 marks a polygon that has no pixel in the square.
    for (int n = 0; n < 8; ++n)
        if (dist[size_t(n)] < best) {
            best = dist[size_t(n)];
            poly = n;
        }
    Vertex = -1;
    if (best >= 5) return 0;
    const TMaskEditPolyRec& p = FPolygons[size_t(poly)];
    int vd = 1 << 30;
    for (int i = 0; i < p.nOfVertex; ++i) {
        const int d = std::max(std::abs(p.MX[size_t(i)] - X), std::abs(p.MY[size_t(i)] - Y));
        if (d < vd) {
            vd = d;
            Vertex = i;
        }
    }
    // A vertex counts up to 4 pixels away in either direction, a little beyond the square drawn on
    // it.
    if (vd > 4) Vertex = -1;
    return poly;
}

uint32_t TMaskEditLayer::GetColorOfPoint(int ImageIndex, int x, int) const
{
    if (x <= 0 || x >= FXLast || FExistPoints[size_t(ImageIndex)] == 0) return 0;
    const uint8_t cls = FSelPoints[size_t(ImageIndex)];
    // A highlighted pixel takes the colour of its class, any other polygon pixel the colour of the
    // layer.
    return cls != tecNonSelect ? FSelColors[cls] : FColorAndOpacity;
}
