#pragma once
// Layers of a graticule screen: transparent sheets of the screen's size that
// know, per pixel, whether they show something there and in which colour and
// opacity. The screen blends them front to back (lower rank in front).
//
// Layer colours: red bits 0-7, green 8-15, blue 16-23, opacity 24-31
// (0 transparent, 255 opaque); 0 is transparent.
#include <bit>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "framework/HandlerEnums.h"
#include "platform/LargeBlocks.h"

class TSignalScreen;

inline constexpr int kLayerRankCount = 49;
inline constexpr uint8_t kGraticuleRank = 47;
inline constexpr uint8_t kFirstSignalRank = 18;  // Ch1; Ch1..M4 take 18..29
inline constexpr uint8_t kDatabaseRank = 30;
inline constexpr uint8_t kMaskRank = 31;
inline constexpr uint8_t kSecondZoneRankOffset = 14;
// Margins of a YT screen beside its layers: zero labels on the left, trigger
// labels on the right (the XY screen has none).
inline constexpr int kLeftMargin = 21;
inline constexpr int kRightMargin = 15;

// A value per pixel of a layer, column by column. Composition and the traces
// reach pixels all over the screen: the cells lie in large pages where the
// system offers them, so that each reach needs no walk of the page tables.
using TPixelCells = platform::TLargeBlockVector<uint32_t>;

// Name of each rank, in the table order of the screen.
const QString& LayerRankName(int rank);
// Rank of the trace of a source 0..13 (XY 18, DB 30).
uint8_t SignalLayerRank(int source);

// Product of two bytes divided by 255, rounded (255 x 255 = 255).
inline uint32_t MulDiv255(uint32_t a, uint32_t b)
{
    const uint32_t c = a * b;
    return (c + (c >> 8) + 1) >> 8;
}
// Each of the three colour bytes scaled by f / 255.
inline uint32_t ScaleColor255(uint32_t color, uint32_t f)
{
    return MulDiv255(color & 0xFFu, f) | (MulDiv255((color >> 8) & 0xFFu, f) << 8) |
           (MulDiv255((color >> 16) & 0xFFu, f) << 16);
}

// Screen sizes are rounded to these steps so that divisions are whole pixels.
inline int GridStep(int n) { return n >= 64 ? 32 : (n >= 32 ? 16 : 8); }
inline int RoundDownToStep(int n)
{
    const int s = GridStep(n);
    return n - ((n % s) + s) % s;
}

// One bit per pixel of an area, column by column, 64 rows a word (row y is
// bit y mod 64 of word y div 64 of its column), and per column a summary
// with bit w set where word w may hold a set bit (every word when a column
// has more than 64 words). Callers stay inside the area.
class TPixelBits {
public:
    void Resize(int columns, int rows, bool set)
    {
        FColumns = columns;
        FWords = (rows + 63) / 64;
        FBits.assign(size_t(columns) * size_t(FWords), set ? ~uint64_t(0) : 0);
        FSummary.assign(size_t(columns), set ? ~uint64_t(0) : 0);
    }
    void Fill(bool set)
    {
        std::fill(FBits.begin(), FBits.end(), set ? ~uint64_t(0) : 0);
        std::fill(FSummary.begin(), FSummary.end(), set ? ~uint64_t(0) : 0);
    }
    int Columns() const { return FColumns; }
    int Words() const { return FWords; }
    const uint64_t* Column(int c) const { return FBits.data() + size_t(c) * size_t(FWords); }
    uint64_t Summary(int c) const { return FWords <= 64 ? FSummary[size_t(c)] : ~uint64_t(0); }
    // Asks the memory for every line of columns c0..c1 (inclusive, inside the area).
    void Prefetch(int c0, int c1) const;
    bool Test(int c, int y) const { return (Column(c)[y >> 6] >> (y & 63)) & 1u; }
    void Set(int c, int y)
    {
        Word(c, y >> 6) |= uint64_t(1) << (y & 63);
        FSummary[size_t(c)] |= uint64_t(1) << ((y >> 6) & 63);
    }
    void Clear(int c, int y) { ClearRows(c, y >> 6, uint64_t(1) << (y & 63)); }
    void Put(int c, int y, bool set) { set ? Set(c, y) : Clear(c, y); }
    // Sets rows y0 + k for every bit k of rows.
    void SetRows(int c, int y0, uint64_t rows)
    {
        const int w = y0 >> 6, shift = y0 & 63;
        if (w < FWords) {
            Word(c, w) |= rows << shift;
            FSummary[size_t(c)] |= uint64_t(1) << (w & 63);
        }
        if (shift && w + 1 < FWords) {
            Word(c, w + 1) |= rows >> (64 - shift);
            FSummary[size_t(c)] |= uint64_t(1) << ((w + 1) & 63);
        }
    }
    // Clears the bits of rows in word w of column c.
    void ClearRows(int c, int w, uint64_t rows)
    {
        uint64_t& word = Word(c, w);
        word &= ~rows;
        if (word == 0 && FWords <= 64) FSummary[size_t(c)] &= ~(uint64_t(1) << w);
    }

private:
    uint64_t& Word(int c, int w) { return FBits[size_t(c) * size_t(FWords) + size_t(w)]; }
    std::vector<uint64_t> FBits;
    std::vector<uint64_t> FSummary;
    int FColumns = 0;
    int FWords = 0;
};

// Pixels of a screen left for composition inside a batch: one bit a row per
// screen column (64 rows a word), and the span they cover. The screen composes
// them when it is next looked at; its layers mark them.
struct TPendingPixels {
    std::vector<uint64_t> bits;
    int columns = 0, rows = 0, words = 0;
    int first = 2147483647, last = -1, top = 2147483647, bottom = -1;
    // The screen column of layer column 0.
    int margin = 0;
    // The screen's batch depth: pixels wait only inside a batch.
    const int* depth = nullptr;
    bool Open() const { return depth && *depth > 0; }
    bool Empty() const { return last < 0; }
    // Marks rows y0 + k of screen column X, every bit k of set (not 0); false
    // when some lie off the screen (nothing is marked then).
    bool Mark(int X, int y0, uint64_t set)
    {
        const int y1 = y0 + 63 - std::countl_zero(set);
        if (unsigned(X) >= unsigned(columns) || y0 < 0 || y1 >= rows) return false;
        uint64_t* w = bits.data() + size_t(X) * size_t(words) + size_t(y0 >> 6);
        const int shift = y0 & 63;
        w[0] |= set << shift;
        if (shift && (y1 >> 6) != (y0 >> 6)) w[1] |= set >> (64 - shift);
        first = std::min(first, X);
        last = std::max(last, X);
        top = std::min(top, y0 + std::countr_zero(set));
        bottom = std::max(bottom, y1);
        return true;
    }
    // A bitmap of another size: what was marked belongs to the old one.
    void Resize(int W, int H)
    {
        columns = std::max(W, 0);
        rows = std::max(H, 0);
        words = (rows + 63) / 64;
        bits.assign(size_t(columns) * size_t(words), 0);
        ClearSpan();
    }
    void ClearSpan()
    {
        first = top = 2147483647;
        last = bottom = -1;
    }
};

// What a layer answers for some rows of a column: the rows where it is not
// transparent and, when all of those show one colour, that colour (0: the
// colour of each row is in the array the caller gave).
struct TRowColours {
    uint64_t shows = 0;
    uint32_t same = 0;
};

// Whether the rows set (at least one) form one unbroken run, which a straight
// sweep from the lowest to the highest covers.
inline bool OneRunOfRows(uint64_t rows)
{
    const uint64_t r = rows >> std::countr_zero(rows);
    return (r & (r + 1)) == 0;
}

// The rows set in rows (bit k stands for cells[k]) whose cell is not 0. The
// first `readable` cells may be read (at least those of the rows asked); a
// whole word of them is read at once.
uint64_t NonZeroCells(const uint32_t* cells, uint64_t rows, int64_t readable);

enum TMouseMoveDirection : uint8_t { tmmdNone, tmmd_NZ, tmmd_WO, tmmd_MoveAll };

class TScreenLayer {
public:
    TScreenLayer(const QString& aName, int Width, int Height, uint8_t aLayerRank, bool aXY);
    virtual ~TScreenLayer();
    TScreenLayer(const TScreenLayer&) = delete;
    TScreenLayer& operator=(const TScreenLayer&) = delete;

    virtual void ClearExistPoints();
    virtual void RepaintExistPoints();
    // Zoom zone the layer belongs to, 0 for none.
    virtual int DetectZoomZone() const { return 0; }
    virtual void SetLayerColorAndOpacity(uint32_t aColorAndOpacity);
    virtual uint32_t GetColorOfPoint(int ImageIndex, int x, int y) const;
    // What GetColorOfPoint answers for rows y0 + k of column x, for every bit k
    // set in rows; imageBase is the image index of row 0 of the column.
    // Returns the rows of those that are not transparent, with their colours
    // in out[k] unless they share one colour (other entries are left as they
    // are). Kinds with colours of their own may answer a whole word at once.
    virtual TRowColours ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t* out) const;
    virtual void MouseMovedNonSignalLayer(int X, int Y);
    virtual void SetMouseDownPos(int x0, int y0);
    virtual void ClearMe();
    virtual bool ExistPointInRegion(int xl, int xr, int yt, int yb) const;
    // Whether something of the layer lies within Radius of (X, Y).
    virtual bool NearThePoint(uint8_t Radius, int X, int Y) const;
    // Trace layers answer true (the screen drags them and their labels).
    virtual bool IsTraceLayer() const { return false; }

    void SetSignalScreenAndRegisterSelfInIt(TSignalScreen* aSS);
    void UnRegisterSelfFromScreen();
    void RepaintMe();

    double ScrAbscissa_To_X_0_1(int x) const;
    double ScrOrdinata_To_Y_0_1(int y) const;
    int GetScreenWidth() const { return FXLast + 1; }
    TSignalScreen* GetSignalScreen() const { return FSignalScreen; }
    // Writing cells through the map bypasses the recomposition that keeps the
    // map of shown pixels (below) exact, so handing it out marks every pixel
    // as possibly shown; write before the next composition.
    TPixelCells& GetExistPoints()
    {
        Settle();
        MarkAllShown();
        ++FCellsWrittenPlainly;
        FCellBitsStale = FKeepsCellBits;
        return FExistPoints;
    }
    const TPixelCells& GetExistPoints() const
    {
        Settle();
        return FExistPoints;
    }
    // A kind may put work on its cells off until its screen is next looked
    // at (a paint, a read of the bitmap), so that many changes between two
    // looks cost one: whoever reads the layer has it done first.
    void Settle() const
    {
        if (FPutOff || FSettleRest) const_cast<TScreenLayer*>(this)->SettleNow();
    }
    bool PutOffWork() const { return FPutOff; }
    // For a frame prepared in slices: a piece of the work put off, answering
    // false when a second piece is left for its own slice (SettleRest then
    // holds until it is done). By default all of it at once.
    virtual bool SettleSlice()
    {
        Settle();
        return true;
    }
    bool SettleRest() const { return FSettleRest; }
    void BeginUpdate();
    void EndUpdate();

    const QString& Name() const { return FName; }
    uint8_t LayerRank() const { return FLayerRank; }
    bool IsXY() const { return FXY; }
    int XLast() const { return FXLast; }
    int YLast() const { return FYLast; }
    int YMid() const { return FYmid; }
    int XFactor() const { return FX_Factor_PP; }
    uint32_t ColorAndOpacity() const { return FColorAndOpacity; }
    bool IsMouseSensitive() const { return FIsMouseSensitive; }
    void SetMouseSensitive(bool v) { FIsMouseSensitive = v; }
    TMouseMoveDirection MouseMoveDirection() const { return FMouseMoveDirection; }
    int MouseDownPosX() const { return FLyr_MouseDownPosX; }
    int MouseDownPosY() const { return FLyr_MouseDownPosY; }

    // Cell of pixel (x, y) (range-checked) and writing one cell with recomposition.
    uint32_t Cell(int x, int y) const;
    void SetCell(int x, int y, uint32_t value);
    // Recomposes one layer pixel on the screen (nothing off-screen): inside a
    // batch it waits for the next look at the screen.
    void RecalcPixel(int x, int y)
    {
        if (!DeferPixel(x, y)) RecalcNow(x * FX_Factor_PP + y, x, y);
    }
    // The same for rows y0 + k of column x, every bit k set in rows, composed
    // together with other marked pixels when the screen composes what is
    // pending (at once outside a batch).
    void DeferRecalcRows(int x, int y0, uint64_t rows);

    // ---- where the layer may show -------------------------------------------------
    // One bit per pixel, column by column (64 rows a word) from column
    // -kLeftMargin to XLast + kRightMargin: a clear bit promises that the layer
    // is transparent there, so composition skips it. Every recomposition
    // through the layer sets the pixel's bit from the layer's own colour; the
    // screen clears the bits of pixels it found transparent while composing.
    // A new layer may show anywhere.
    bool MayShow(int x, int y) const
    {
        const int c = x + kLeftMargin;
        if (c < 0 || c >= FShown.Columns() || y < 0 || y > FYLast) return true;
        return FShown.Test(c, y);
    }
    // The words of column x, null outside the map (where the layer may show
    // anywhere), and in words the summary of those that may hold a set bit.
    const uint64_t* ShownWords(int x, uint64_t& words) const
    {
        const int c = x + kLeftMargin;
        if (c < 0 || c >= FShown.Columns()) {
            words = ~uint64_t(0);
            return nullptr;
        }
        words = FShown.Summary(c);
        return FShown.Column(c);
    }
    int ShownWordCount() const { return FShown.Words(); }
    // The layer answered transparent for these rows of word w of column x.
    void ForgetShown(int x, int w, uint64_t rows) const
    {
        const int c = x + kLeftMargin;
        if (c < 0 || c >= FShown.Columns() || w < 0 || w >= FShown.Words()) return;
        FShown.ClearRows(c, w, rows);
    }

    void MarkAllShown() { FShown.Fill(true); }
    // What the screen found the layer's colour of a pixel to be, composing it.
    void NoteShown(int x, int y, bool shown) const
    {
        const int c = x + kLeftMargin;
        if (c < 0 || c >= FShown.Columns() || y < 0 || y > FYLast) return;
        FShown.Put(c, y, shown);
    }

protected:
    void SetShown(int x, int y, bool shown)
    {
        const int c = x + kLeftMargin;
        if (c < 0 || c >= FShown.Columns() || y < 0 || y > FYLast) return;
        FShown.Put(c, y, shown);
    }
    // The colours of the plain rule, a cell other than 0 showing the layer's
    // colour (ColumnColours of a kind that keeps that rule).
    TRowColours CellColumnColours(int x, int imageBase, int y0, uint64_t rows) const;
    // The rows of rows (bit k for row y0 + k of column x, whose cells begin
    // at imageBase) whose cell is not 0.
    uint64_t NonZeroRows(int x, int imageBase, int y0, uint64_t rows) const;
    // A kind whose few cells composition asks about all over the screen
    // (lines and captions over the traces) keeps a bit per cell, set where
    // the cell is not 0, so that the asking reads no cells where it shows
    // nothing. Cells written by SetCell, ClearMe and ClearExistPoints keep
    // their bits; a kind that writes cells itself keeps them with
    // KeepCellBit, and the writable map handed out has them all found again.
    void KeepCellBits();
    void KeepCellBit(int x, int y, bool nonZero)
    {
        if (FKeepsCellBits) FCellBits.Put(x, y, nonZero);
    }
    // The kept bits (see KeepCellBits), found again first where stale.
    const TPixelBits& CellBits() const;
    // The colours GetColorOfPoint answers, asked pixel by pixel.
    TRowColours PixelColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t* out) const;
    // Counts the writes to cells that a kind keeping its own summary of
    // them does not see (SetCell, the writable map handed out), so that it
    // knows the summary may be stale.
    uint32_t CellsWrittenPlainly() const { return FCellsWrittenPlainly; }
    // A cell written without recomposition (the writer recomposes later).
    void CountPlainWrite() { ++FCellsWrittenPlainly; }
    // The work put off, done (the flag cleared first).
    virtual void SettleNow() { FPutOff = false; }
    void SetSettleRest(bool rest) { FSettleRest = rest; }
    // Work was put off: the screen has it done before it is next looked at,
    // and shows the layer's area x0..x1, y0..y1 (inclusive) then.
    void PutOff(int x0, int y0, int x1, int y1);
    // Inside the layer's border: where samples change counts and figures draw.
    bool Inside(int x, int y) const { return x >= 1 && x <= FXLast - 1 && y >= 1 && y <= FYLast - 1; }
    // Recomposes one pixel whose image index the caller gives.
    void RecalcAt(int ImageIndex, int x, int y)
    {
        if (!DeferPixel(x, y)) RecalcNow(ImageIndex, x, y);
    }
    // RecalcPixel for many pixels inside the layer's trace area (columns 1 to
    // XLast - 1, rows 1 to YLast - 1), as a run of samples changes them: where
    // the whole area lies on the screen's marks, each pixel is only marked and
    // the span of the marks is widened once, by EndRunMarks.
    struct TRunMarks {
        uint64_t* pending = nullptr;  // null: each pixel goes through RecalcPixel
        size_t words = 0;
        int margin = 0;
        int first = 2147483647, last = -1, top = 2147483647, bottom = -1;
    };
    TRunMarks BeginRunMarks() const;
    // Asks the memory for every line of the marks and the map of shown
    // pixels that marks of the layer's trace area write: a settling that
    // marks pixels all over the layer would otherwise miss on each line in
    // turn when they have left the caches.
    void PrefetchRunMarks(const TRunMarks& m) const;
    void RunMark(TRunMarks& m, int x, int y)
    {
        if (!m.pending) {
            RecalcPixel(x, y);
            return;
        }
        m.pending[size_t(x + m.margin) * m.words + size_t(y >> 6)] |= uint64_t(1) << (y & 63);
        FShown.Set(x + kLeftMargin, y);
        m.first = std::min(m.first, x);
        m.last = std::max(m.last, x);
        m.top = std::min(m.top, y);
        m.bottom = std::max(m.bottom, y);
    }
    // RunMark for rows y0 + k of column x, every bit k set in rows (not 0);
    // y0 a multiple of 64.
    void RunMarkRows(TRunMarks& m, int x, int y0, uint64_t rows)
    {
        if (!m.pending) {
            for (; rows; rows &= rows - 1) RecalcPixel(x, y0 + std::countr_zero(rows));
            return;
        }
        m.pending[size_t(x + m.margin) * m.words + size_t(y0 >> 6)] |= rows;
        FShown.SetRows(x + kLeftMargin, y0, rows);
        m.first = std::min(m.first, x);
        m.last = std::max(m.last, x);
        m.top = std::min(m.top, y0 + std::countr_zero(rows));
        m.bottom = std::max(m.bottom, y0 + 63 - std::countl_zero(rows));
    }
    void EndRunMarks(const TRunMarks& m);

    QString FName;
    bool FIsMouseSensitive = false;
    TPixelCells FExistPoints;
    TSignalScreen* FSignalScreen = nullptr;
    bool FXY = false;
    int FYmid = 0;
    double F_Y_MidSignal = 0;
    uint8_t FLayerRank = 0;
    int FX_Factor_PP = 0;
    int FXLast = 0;
    int FYLast = 0;
    uint32_t FColorAndOpacity = 0;
    int FLyr_MouseDownPosX = 0;
    int FLyr_MouseDownPosY = 0;
    TMouseMoveDirection FMouseMoveDirection = tmmdNone;

private:
    // Marks the pixel for the screen's next composition when a batch is open;
    // the layer may show there until composition has asked it.
    bool DeferPixel(int x, int y)
    {
        TPendingPixels* p = FPendingOf;
        const int c = x + kLeftMargin;
        if (!p || !p->Open() || unsigned(c) >= unsigned(FShown.Columns()) || unsigned(y) > unsigned(FYLast) ||
            !p->Mark(x + p->margin, y, 1))
            return false;
        FShown.Set(c, y);
        return true;
    }
    // Composes the pixel at once; the screen notes this layer's colour as it meets it.
    void RecalcNow(int ImageIndex, int x, int y);
    // The marks of the screen the layer is on.
    TPendingPixels* FPendingOf = nullptr;
    // Tightened by the screen while it composes, hence mutable.
    mutable TPixelBits FShown;
    uint32_t FCellsWrittenPlainly = 0;
    // Work put off waits (see Settle).
    bool FPutOff = false;
    // The second piece of a settling waits (see SettleSlice).
    bool FSettleRest = false;
    // Whether the layer is of the base kind (its colours the plain rule); -1 until asked.
    mutable int8_t FPlainKind = -1;
    // The bits of the cells not 0 (see KeepCellBits), found again when stale.
    mutable TPixelBits FCellBits;
    bool FKeepsCellBits = false;
    mutable bool FCellBitsStale = false;
};

// The graticule: border, ticks and division lines.
class TGraticLayer : public TScreenLayer {
public:
    TGraticLayer(const QString& aName, int Width, int Height, uint8_t aLayerRank, bool aXY);
    void SetGratic(TGraticule aGratic);
    TGraticule Gratic() const { return FGratic; }
    void SetNumberDivY(uint8_t n) { FNumberDivY = n; }
    uint32_t GetColorOfPoint(int ImageIndex, int x, int y) const override;
    TRowColours ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t* out) const override;

    // The fixed colour of the border, whatever the graticule kind.
    static constexpr uint32_t kBorderColor = 0xFF3F7FFFu;

private:
    void DrawGraticule();
    void Mark(int x, int y);
    TGraticule FGratic = tgUndefined;
    uint8_t FNumberDivY = 8;
};

// The rubber-band frame drawn with the mouse on an empty part of a screen.
class TMagnifierLayer : public TScreenLayer {
public:
    using TScreenLayer::TScreenLayer;
    // The frame is drawn in the layer's one colour.
    TRowColours ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t*) const override
    {
        return CellColumnColours(x, imageBase, y0, rows);
    }
    // On a main screen the frame also shows the trigger column.
    void AssignWithPretrig(bool Value) { FWithPretrig = Value; }
    // The frame spanned by the press point (X0, Y0) and the mouse (X, Y).
    void PaintFrame(int X0, int Y0, int X, int Y);
    int FrameLeft() const { return Fxl; }
    int FrameRight() const { return Fxr; }
    int FrameTop() const { return Fyt; }
    int FrameBottom() const { return Fyb; }

private:
    int Fxl = 0, Fxr = 0, Fyt = 0, Fyb = 0;
    int Fx0t = -1;
    int FX_OfTime0 = -1;
    bool FWithPretrig = false;
};

// The bars of the one-dimensional histogram: over X one bar per column rising
// from the bottom edge, over Y one bar per row growing from the left edge.
class THistLayer : public TScreenLayer {
public:
    THistLayer(const QString& aName, int Width, int Height, uint8_t aLayerRank, bool aXY);
    TRowColours ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t*) const override
    {
        return CellColumnColours(x, imageBase, y0, rows);
    }
    void HistPainting(bool aX_Hist, int aHistLength, double points10div, const uint32_t* aHist, bool aLogarithm,
                      double aOffset, double aScale, uint32_t aMaxOfHist);
    void ClearMe() override;
    int BarLength(int position) const;

    static constexpr int kMaxBins = 250000;

private:
    void SetBarLength(int position, int length);
    double FKStb = 0;
    int FHistLength = 0;
    bool FX_Hist = true;
    std::vector<int> FArrayOfHistPoints;
    std::vector<int> FArgumentsOfHistBars;
};

// Text labels of a source; each cell holds the text's coverage (opacity).
class TLabelOfSignalLayer : public TScreenLayer {
public:
    using TScreenLayer::TScreenLayer;
    // Line nStr (1..) of the label block; Align 0 left, 1 centre, 2 right.
    void DrawLabelText(const QString& Lbl, uint8_t nStr, uint8_t Align);
    uint32_t GetColorOfPoint(int ImageIndex, int x, int y) const override;
};

enum TDragMode : uint8_t { dmMove, dmSizeLeft, dmSizeRight };

// What a zoom frame drag changes: the zone's horizontal factor and position
// (frame centre in percent of the width), filled by the zoom feature.
struct TZoomFrameHooks {
    void (*MakeZoneCurrent)(int zone) = nullptr;
    void (*StartUndoStep)() = nullptr;
    void (*SetFactorAndPosition)(int zone, double factor, double positionPercent) = nullptr;
    void (*ShiftPosition)(int zone, double deltaPercent) = nullptr;
};
TZoomFrameHooks& ZoomFrameHooks();

// The frame of a zoom zone on the main screen with its handle at the bottom.
class TZoomFrameLayer : public TScreenLayer {
public:
    TZoomFrameLayer(const QString& aName, int Width, int Height, uint8_t aLayerRank, bool aXY);
    // Left/Right in horizontal divisions 0..10, Top/Bot in vertical divisions from the middle row.
    void PaintZoomWindow(double Left, double Top, double Right, double Bot);
    void AssignZone(int Value) { FMyZone = Value; }
    int Zone() const { return FMyZone; }
    void SetSecondZoomScreen(bool v) { FSecondZoomScreen = v; }
    bool SecondZoomScreen() const { return FSecondZoomScreen; }
    void SetMouseDownPos(int x0, int y0) override;
    void MouseMovedNonSignalLayer(int X, int Y) override;
    uint32_t GetColorOfPoint(int ImageIndex, int x, int y) const override;
    TDragMode DragMode() const { return FDragMode; }
    int FrameLeft() const { return Fxl; }
    int FrameRight() const { return Fxr; }
    int FrameTop() const { return Fyt; }
    int FrameBottom() const { return Fyb; }

private:
    void Draw(bool set);
    int Fxl = -1, Fxr = -1, Fyt = -1, Fyb = -1;
    bool FSecondZoomScreen = false;
    int FMyZone = 1;
    int FXPredMouse = 0;
    TDragMode FDragMode = dmMove;
    bool FFirstMove = false;
};
