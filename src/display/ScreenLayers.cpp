/*
 * Keeps the pixels of screen layers and tells composition what colour each pixel has, then builds
 * the graticule, magnifier frame, histogram, labels and zoom frames on that base. A layer owns an
 * array of 32-bit cells stored column by column, where zero means nothing is drawn. Drawing code
 * changes cells and then asks the screen to recalculate those pixels, usually between BeginUpdate
 * and EndUpdate. Colours are read back pixel by pixel or up to 64 rows of a column at once, and
 * both ways must agree. A layer has to be registered with a screen before it is given a new
 * colour.
 */
#include "display/ScreenLayers.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <bit>
#include <typeinfo>
#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "acquisition/AcquisitionServices.h"
#include "common/Rounding.h"
#include "display/SignalScreen.h"
#include "framework/Hooks.h"
#include "platform/VectorUnit.h"
#include "platform/Errors.h"
#include "platform/Prefetch.h"

namespace {
#if defined(KESTRA_X86_SIMD)
// Sixteen rows a step, the steps without a row asked left out.
KESTRA_TARGET_AVX512 uint64_t NonZeroCellsAvx512(const uint32_t* cells, uint64_t rows)
{
    // Bit k stands for cells[k]. With only row 20 asked, the step at 16 alone runs and reads cells
    // 16 to 31, so cells that were not asked for are read too; the final mask drops their bits.
    uint64_t found = 0;
    for (int k = 0; k < 64; k += 16) {
        if (!((rows >> k) & 0xFFFF)) continue;
        const __m512i v = _mm512_loadu_si512(cells + k);
        found |= uint64_t(_mm512_test_epi32_mask(v, v)) << k;
    }
    return found & rows;
}
#endif

// Row by row.
uint64_t NonZeroCellsPlain(const uint32_t* cells, uint64_t rows)
{
    uint64_t found = 0;
    // The step clears the lowest set bit, 1010 becoming 1000, so only the asked rows are visited
    // and countr_zero never sees zero.
    for (; rows; rows &= rows - 1) {
        const int k = std::countr_zero(rows);
        found |= uint64_t(cells[k] != 0) << k;
    }
    return found;
}

// The first two forms are the same plain loop; only the third is vector code.
constexpr platform::TVectorForms<uint64_t (*)(const uint32_t*, uint64_t)> kNonZeroCells =
    KESTRA_VECTOR_FORMS(NonZeroCellsPlain, NonZeroCellsPlain, NonZeroCellsAvx512);
} // namespace

// Returns the asked rows whose cell is not zero. The readable count runs from the pointer to the
// end of the store: with 40 cells left the plain loop is used, which touches nothing beyond the
// asked rows.
uint64_t NonZeroCells(const uint32_t* cells, uint64_t rows, int64_t readable)
{
    // The vector form reads all 64 cells.
    return (readable >= 64 ? kNonZeroCells.Form() : NonZeroCellsPlain)(cells, rows);
}

namespace {
const std::array<QString, kLayerRankCount>& RankNames()
{
    // The position in this list is the rank itself, so an entry moved or inserted shifts the names
    // of those after it. The ranks given to layers have to match: Hist stands at 16, the mask
    // editor at 17.
    static const std::array<QString, kLayerRankCount> names = {
        QStringLiteral("Экстра слой (рамки)"), QStringLiteral("ZoomFrame1"), QStringLiteral("ZoomFrame2"),
        QStringLiteral("ZoomFrame3"), QStringLiteral("ZoomFrame4"), QStringLiteral("Аннотации"),
        QStringLiteral("Аннотации 2"), QStringLiteral("Slope Model"), QStringLiteral("Slope Jitter L"),
        QStringLiteral("Slope Jitter R"), QStringLiteral("Rezerv"), QStringLiteral("Курсоры 2"),
        QStringLiteral("Курсоры"), QStringLiteral("КурсорыZone2_2"), QStringLiteral("КурсорыZone2"),
        QStringLiteral("Точки маск теста"), QStringLiteral("Hist"), QStringLiteral("Редактор маски"),
        QStringLiteral("Channel 1"), QStringLiteral("Channel 2"), QStringLiteral("Channel 3"),
        QStringLiteral("Channel 4"), QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3"),
        QStringLiteral("F4"), QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3"), QStringLiteral("M4"),
        QStringLiteral("Дата Базе"), QStringLiteral("Маска"), QStringLiteral("Channel 1 Dubl"),
        QStringLiteral("Channel 2 Dubl"), QStringLiteral("Channel 3 Dubl"), QStringLiteral("Channel 4 Dubl"),
        QStringLiteral("F1 Dubl"), QStringLiteral("F2 Dubl"), QStringLiteral("F3 Dubl"), QStringLiteral("F4 Dubl"),
        QStringLiteral("M1 Dubl"), QStringLiteral("M2 Dubl"), QStringLiteral("M3 Dubl"), QStringLiteral("M4 Dubl"),
        QStringLiteral("DBLabelLyr"), QStringLiteral("HistLabelLyr"), QStringLiteral("OverlayLyr"),
        QStringLiteral("Шкала"), QStringLiteral("LastLayer"),
    };
    return names;
}
} // namespace

const QString& LayerRankName(int rank)
{
    if (rank < 0 || rank >= kLayerRankCount) throw ERangeError();
    return RankNames()[size_t(rank)];
}

// XY and source 0 share the first signal rank, and a screen holds one layer per rank, so the two
// cannot be registered on the same screen.
uint8_t SignalLayerRank(int source)
{
    if (source < 0 || source > 13) throw ERangeError();
    if (source == 12) return kFirstSignalRank;  // XY
    // The database follows M4 (30); the mask, which may share its screen, is 31.
    if (source == 13) return kDatabaseRank;
    return uint8_t(kFirstSignalRank + source);
}

// ---- TScreenLayer --------------------------------------------------------------------------

TScreenLayer::TScreenLayer(const QString& aName, int Width, int Height, uint8_t aLayerRank, bool aXY)
    : FName(aName), FXY(aXY), FLayerRank(aLayerRank), FX_Factor_PP(Height), FXLast(Width - 1), FYLast(Height - 1)
{
    // Refuses bad sizes before the cells are allocated, as a negative width would turn into a huge
    // size_t. The rank must be a valid index, because it is also the layer's place in the screen's
    // table.
    if (Width < 1 || Height < 1 || aLayerRank >= kLayerRankCount) throw ERangeError();
    FYmid = FYLast / 2;
    // Cells run down each column, so (x, y) lies at x * Height + y: with a height of 400, pixel
    // (3, 10) is cell 1210.
    FExistPoints.assign(size_t(Width) * size_t(Height), 0u);
    FShown.Resize(Width + kLeftMargin + kRightMargin, Height, true);
}

TScreenLayer::~TScreenLayer() = default;

// Empties the cells without telling the screen, so a caller on a screen must have the old pixels
// recalculated itself. Kept cell bits are emptied too and count as up to date, since all clear is
// then their true state.
void TScreenLayer::ClearExistPoints()
{
    std::fill(FExistPoints.begin(), FExistPoints.end(), 0u);
    if (FKeepsCellBits) {
        FCellBits.Fill(false);
        FCellBitsStale = false;
    }
}

// Builds the one-bit copy of the cells at first need, in one pass over the whole layer. Later cell
// writes must update their bit as well, or colours read from the bits will differ from the cells.
const TPixelBits& TScreenLayer::CellBits() const
{
    if (!FCellBitsStale) return FCellBits;
    FCellBits.Resize(FXLast + 1, FYLast + 1, false);
    for (int x = 0; x <= FXLast; ++x) {
        const uint32_t* cells = FExistPoints.data() + size_t(x) * size_t(FX_Factor_PP);
        for (int y = 0; y <= FYLast; ++y)
            if (cells[y] != 0) FCellBits.Set(x, y);
    }
    FCellBitsStale = false;
    return FCellBits;
}

// Only marks the bits as stale; the pass over the cells waits until CellBits is first asked.
void TScreenLayer::KeepCellBits()
{
    FKeepsCellBits = true;
    FCellBits.Resize(FXLast + 1, FYLast + 1, false);
    FCellBitsStale = true;
}

uint32_t TScreenLayer::Cell(int x, int y) const
{
    Settle();
    if (x < 0 || x > FXLast || y < 0 || y > FYLast) throw ERangeError();
    return FExistPoints[size_t(x) * size_t(FX_Factor_PP) + size_t(y)];
}

void TScreenLayer::SetCell(int x, int y, uint32_t value)
{
    Settle();
    if (x < 0 || x > FXLast || y < 0 || y > FYLast) throw ERangeError();
    uint32_t& c = FExistPoints[size_t(x) * size_t(FX_Factor_PP) + size_t(y)];
    // An unchanged cell ends here, so drawing the same shape again causes no recalculation.
    if (c == value) return;
    c = value;
    ++FCellsWrittenPlainly;
    // The bit is brought up to date before the pixel is recalculated, because the colour may be
    // read back through the bits.
    KeepCellBit(x, y, value != 0);
    RecalcPixel(x, y);
}

// A layer without a screen just keeps its cells; RepaintExistPoints shows them once it is
// registered.
void TScreenLayer::RecalcNow(int ImageIndex, int x, int y)
{
    if (FSignalScreen) FSignalScreen->RecalcPixelOf(this, ImageIndex, x, y);
}

// Bit k of rows means row y0 + k. The rows are noted as possibly shown before the screen is asked
// to recalculate them later.
void TScreenLayer::DeferRecalcRows(int x, int y0, uint64_t rows)
{
    if (!FSignalScreen || rows == 0) return;
    // They may show until the screen has asked.
    const int c = x + kLeftMargin;
    if (c >= 0 && c < FShown.Columns() && y0 >= 0) FShown.SetRows(c, y0, rows);
    FSignalScreen->DeferRecalcRows(x, y0, rows);
}

// Opens a shortcut for marking long runs straight in the screen's pending bits. A null pending
// pointer in the result means the shortcut is closed and the ordinary way must be used. A
// successful start must be followed by EndRunMarks.
TScreenLayer::TRunMarks TScreenLayer::BeginRunMarks() const
{
    TRunMarks m;
    TPendingPixels* p = FPendingOf;
    // Every pixel of the trace area must lie on the marks and on the map of
    // shown pixels; otherwise each goes the checked way.
    if (!p || !p->Open() || FXLast < 2 || FYLast < 2) return m;
    // Checks the last inner column and row once, so that single marks need no check. With a margin
    // of 20 and FXLast 599 the last inner column lands at 618, so 619 columns are needed.
    if (p->margin + FXLast - 1 >= p->columns || FYLast - 1 >= p->rows || p->margin + 1 < 0) return m;
    if (kLeftMargin + FXLast - 1 >= FShown.Columns() || FYLast - 1 >= FShown.Words() * 64) return m;
    m.pending = p->bits.data();
    m.words = size_t(p->words);
    m.margin = p->margin;
    return m;
}

// Both column numbers are inclusive, so the range ends one byte before the column after c1. The
// per-column summary is fetched along with the bits.
void TPixelBits::Prefetch(int c0, int c1) const
{
    if (c0 > c1) return;
    platform::PrefetchRangeForWrite(Column(c0), reinterpret_cast<const char*>(Column(c1) + FWords) - 1);
    platform::PrefetchRangeForWrite(FSummary.data() + c0, FSummary.data() + c1);
}

void TScreenLayer::PrefetchRunMarks(const TRunMarks& m) const
{
    if (!m.pending) return;
    FShown.Prefetch(kLeftMargin + 1, kLeftMargin + FXLast - 1);
    // Covers layer columns 1 to FXLast - 1, shifted by the margin. It only warms the cache;
    // leaving it out would change no result.
    platform::PrefetchRangeForWrite(m.pending + size_t(1 + m.margin) * m.words,
                                    reinterpret_cast<const char*>(m.pending + size_t(FXLast + m.margin) * m.words) - 1);
}

void TScreenLayer::EndRunMarks(const TRunMarks& m)
{
    // A negative last column is taken to mean that no run was marked, and then the bounds must
    // stay as they are.
    if (!m.pending || m.last < 0) return;
    TPendingPixels* p = FPendingOf;
    // Runs set bits without touching the bounds of the pending area, so the bounds are widened
    // here to take them in. Columns are shifted by the margin; rows are the same in layer and
    // screen.
    p->first = std::min(p->first, m.first + m.margin);
    p->last = std::max(p->last, m.last + m.margin);
    p->top = std::min(p->top, m.top);
    p->bottom = std::max(p->bottom, m.bottom);
}

// Notes that work on the rectangle was left for later and reports it to the screen in screen
// columns. Both corners belong to the rectangle.
void TScreenLayer::PutOff(int x0, int y0, int x1, int y1)
{
    FPutOff = true;
    if (FSignalScreen) {
        const int margin = FPendingOf ? FPendingOf->margin : 0;
        FSignalScreen->LayerPutOff(QRect(QPoint(x0 + margin, y0), QPoint(x1 + margin, y1)));
    }
}

void TScreenLayer::BeginUpdate()
{
    if (FSignalScreen) FSignalScreen->BeginUpdate();
}

void TScreenLayer::EndUpdate()
{
    if (FSignalScreen) FSignalScreen->EndUpdate();
}

// Asks only for pixels whose cell is set. Pixels that were just emptied are not covered, so
// erasing has to go through ClearMe or SetCell.
void TScreenLayer::RepaintExistPoints()
{
    if (!FSignalScreen) return;
    BeginUpdate();
    for (int x = 0; x <= FXLast; ++x) {
        const size_t base = size_t(x) * size_t(FX_Factor_PP);
        for (int y = 0; y <= FYLast; ++y)
            if (FExistPoints[base + size_t(y)] != 0) RecalcAt(int(base) + y, x, y);
    }
    EndUpdate();
}

// Setting the colour the layer already has returns before the assertion, so that passes even
// without a screen. A new colour needs the screen and repaints the lit cells.
void TScreenLayer::SetLayerColorAndOpacity(uint32_t aColorAndOpacity)
{
    if (aColorAndOpacity == FColorAndOpacity) return;
    FColorAndOpacity = aColorAndOpacity;
    KASSERT(FSignalScreen != nullptr,
            QStringLiteral("SetLayerColorAndOpacity Must be after SetSignalScreenAndRegisterSelfInIt"));
    RepaintExistPoints();
}

// The first and last columns never get a colour from a plain layer. ImageIndex is used unchecked
// and must lie inside the cell array.
uint32_t TScreenLayer::GetColorOfPoint(int ImageIndex, int x, int) const
{
    if (x <= 0 || x >= FXLast) return 0;
    return FExistPoints[size_t(ImageIndex)] != 0 ? FColorAndOpacity : 0;
}

TRowColours TScreenLayer::ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t* out) const
{
    // The exact type is looked up at the first call and remembered. It cannot be settled in the
    // constructor, where typeid still reports the base class.
    if (FPlainKind < 0) FPlainKind = typeid(*this) == typeid(TScreenLayer) ? 1 : 0;
    if (FPlainKind) return CellColumnColours(x, imageBase, y0, rows);
    // A kind with colours of its own answers pixel by pixel.
    return PixelColumnColours(x, imageBase, y0, rows, out);
}

// Fills out[k] for row y0 + k and returns colour 0, which tells the caller to read the array
// instead of one common colour.
TRowColours TScreenLayer::PixelColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t* out) const
{
    uint64_t coloured = 0;
    for (; rows; rows &= rows - 1) {
        const int k = std::countr_zero(rows);
        const uint32_t c = GetColorOfPoint(imageBase + y0 + k, x, y0 + k);
        out[k] = c;
        coloured |= uint64_t(c != 0) << k;
    }
    return {coloured, 0};
}

TRowColours TScreenLayer::CellColumnColours(int x, int imageBase, int y0, uint64_t rows) const
{
    // Must refuse the same edge columns as GetColorOfPoint. A zero colour shows nothing, so the
    // cells need not be read at all.
    if (x <= 0 || x >= FXLast || FColorAndOpacity == 0) return {};
    const uint64_t coloured = NonZeroRows(x, imageBase, y0, rows);
    return {coloured, coloured ? FColorAndOpacity : 0u};
}

// Finds the lit cells among the asked rows in the cheapest way that fits: the kept bits, then a
// direct read, then a checked walk.
uint64_t TScreenLayer::NonZeroRows(int x, int imageBase, int y0, uint64_t rows) const
{
    if (rows == 0) return 0;
    // The highest row asked. For y0 = 64 and rows = 101 binary there are 61 leading zeros, which
    // gives row 66.
    const int high = y0 + 63 - std::countl_zero(rows);
    // The bits answer for the rows of one word of the layer's own column.
    if (FKeepsCellBits && x >= 0 && x <= FXLast && imageBase == x * FX_Factor_PP && y0 >= 0 && (y0 & 63) == 0 &&
        high <= FYLast)
        return CellBits().Column(x)[y0 >> 6] & rows;
    const int64_t first = int64_t(imageBase) + y0;
    const int64_t size = int64_t(FExistPoints.size());
    // The whole span up to the highest asked row lies in the store, so one test replaces a check
    // per cell.
    if (first >= 0 && first + 63 - std::countl_zero(rows) < size)
        return NonZeroCells(FExistPoints.data() + first, rows, size - first);
    // Here part of the span lies outside the store. Rows beyond it count as empty.
    uint64_t coloured = 0;
    for (uint64_t b = rows; b; b &= b - 1) {
        const int k = std::countr_zero(b);
        const int64_t i = first + k;
        coloured |= uint64_t(i >= 0 && i < size && FExistPoints[size_t(i)] != 0) << k;
    }
    return coloured;
}

void TScreenLayer::MouseMovedNonSignalLayer(int, int) {}

void TScreenLayer::SetMouseDownPos(int x0, int y0)
{
    FLyr_MouseDownPosX = x0;
    FLyr_MouseDownPosY = y0;
}

// Walks the cells instead of filling the array, because each pixel that was lit must be
// recalculated. A cell is zeroed before its pixel is asked for, or the old colour would come back.
void TScreenLayer::ClearMe()
{
    Settle();
    const bool onScreen = FSignalScreen != nullptr;
    if (onScreen) FSignalScreen->BeginUpdate();
    for (int x = 0; x <= FXLast; ++x) {
        const size_t base = size_t(x) * size_t(FX_Factor_PP);
        for (int y = 0; y <= FYLast; ++y) {
            uint32_t& c = FExistPoints[base + size_t(y)];
            if (c == 0) continue;
            c = 0;
            KeepCellBit(x, y, false);
            if (onScreen) RecalcAt(int(base) + y, x, y);
        }
    }
    if (onScreen) FSignalScreen->EndUpdate();
}

// The region is inclusive and is cut to the layer first, so one that lies outside or is inverted
// simply gives false.
bool TScreenLayer::ExistPointInRegion(int xl, int xr, int yt, int yb) const
{
    Settle();
    xl = std::max(xl, 0);
    xr = std::min(xr, FXLast);
    yt = std::max(yt, 0);
    yb = std::min(yb, FYLast);
    for (int x = xl; x <= xr; ++x) {
        const size_t base = size_t(x) * size_t(FX_Factor_PP);
        for (int y = yt; y <= yb; ++y)
            if (FExistPoints[base + size_t(y)] != 0) return true;
    }
    return false;
}

bool TScreenLayer::NearThePoint(uint8_t Radius, int X, int Y) const
{
    if (X <= 0 || X > FXLast) return false;
    // The square stays off the border: radius 3 around X = 2 searches columns 1 to 5. A Y far
    // outside leaves no rows and gives false below.
    const int xl = std::max(X - Radius, 1), xr = std::min(X + Radius, FXLast - 1);
    const int yt = std::max(Y - Radius, 1), yb = std::min(Y + Radius, FYLast - 1);
    if (xr < xl || yb < yt) return false;
    // The qualified name calls the base search even if a derived layer overrides it.
    return TScreenLayer::ExistPointInRegion(xl, xr, yt, yb);
}

// Moves the layer between screens, or takes it off when null is passed. Leaving a screen wipes the
// cells, so the layer starts empty on the next one and has to be drawn again.
void TScreenLayer::SetSignalScreenAndRegisterSelfInIt(TSignalScreen* aSS)
{
    if (aSS == FSignalScreen) return;
    if (FSignalScreen) {
        // Cleared while still registered, so that the old screen recalculates the pixels the layer
        // gives up.
        ClearMe();
        UnRegisterSelfFromScreen();
        FSignalScreen = nullptr;
        FPendingOf = nullptr;
    }
    if (!aSS) return;
    // A screen that refuses the rank (another layer holds it) leaves the
    // layer on no screen: unregistering it later must not take the other one.
    aSS->Register_Unregister_Layer(FLayerRank, this);
    FSignalScreen = aSS;
    // A plain pointer into the screen, so the layer must be detached or freed before that screen
    // goes.
    FPendingOf = &aSS->PendingPixels();
    RepaintExistPoints();
}

// Removes only the entry in the screen's table and leaves FSignalScreen set. The caller must then
// null that pointer or delete the layer.
void TScreenLayer::UnRegisterSelfFromScreen()
{
    KASSERT(FSignalScreen != nullptr, QStringLiteral("Screen Undefined???????"));
    FSignalScreen->Register_Unregister_Layer(FLayerRank, nullptr);
}

void TScreenLayer::RepaintMe()
{
    if (!FSignalScreen) return;
    ClearMe();
    RepaintExistPoints();
}

// Edge columns are pulled inside first, so the fraction stays clear of 0 and 1 on a layer of three
// or more columns: with FXLast 500, x = 0 gives 0.002.
double TScreenLayer::ScrAbscissa_To_X_0_1(int x) const
{
    x = std::clamp(x, 1, std::max(FXLast - 1, 1));
    return double(x) / FXLast;
}

// Rows count downwards and the fraction upwards, hence the subtraction: with FYLast 400, row 100
// gives 0.75.
double TScreenLayer::ScrOrdinata_To_Y_0_1(int y) const
{
    y = std::clamp(y, 1, std::max(FYLast - 1, 1));
    return 1.0 - double(y) / FYLast;
}

// ---- TGraticLayer -------------------------------------------------------------------------

TGraticLayer::TGraticLayer(const QString& aName, int Width, int Height, uint8_t aLayerRank, bool aXY)
    : TScreenLayer(aName, Width, Height, aLayerRank, aXY)
{
    // Composition asks the graticule about every pixel a trace leaves.
    KeepCellBits();
}

void TGraticLayer::SetGratic(TGraticule aGratic)
{
    if (aGratic == FGratic) return;
    FGratic = aGratic;
    DrawGraticule();
}

uint32_t TGraticLayer::GetColorOfPoint(int ImageIndex, int x, int y) const
{
    if (x < 0 || x > FXLast) return 0;
    // The border has its own colour whatever the cells hold, unlike the base layer, which leaves
    // its edge columns empty.
    if (x == 0 || x == FXLast || y == 0 || y == FYLast) return kBorderColor;
    // The bits can answer only when the index belongs to this very pixel; for another index the
    // cell itself is read.
    if (ImageIndex == x * FX_Factor_PP + y) return CellBits().Test(x, y) ? FColorAndOpacity : 0;
    return FExistPoints[size_t(ImageIndex)] != 0 ? FColorAndOpacity : 0;
}

TRowColours TGraticLayer::ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t* out) const
{
    // GetColorOfPoint for a word at once: the border in its own colour,
    // inside it the marked cells.
    if (x < 0 || x > FXLast || rows == 0) return {};
    if (x == 0 || x == FXLast) return {rows, kBorderColor};
    uint64_t edge = 0;
    if (y0 == 0) edge |= 1;
    // The bottom row counts only if it falls in this word: with FYLast 399 and y0 = 384 it is bit
    // 15.
    if (FYLast >= y0 && FYLast - y0 < 64) edge |= uint64_t(1) << (FYLast - y0);
    edge &= rows;
    // Edge rows are taken out first, since the graticule marks its border cells too and they would
    // pass as grid.
    const uint64_t marked = FColorAndOpacity != 0 ? NonZeroRows(x, imageBase, y0, rows & ~edge) : 0;
    if (!edge) return {marked, marked ? FColorAndOpacity : 0u};
    if (!marked) return {edge, kBorderColor};
    // Both colours occur in this word, so the array is filled and colour 0 returned. In the two
    // cases above a single colour is enough.
    for (uint64_t b = marked; b; b &= b - 1) out[std::countr_zero(b)] = FColorAndOpacity;
    for (uint64_t b = edge; b; b &= b - 1) out[std::countr_zero(b)] = kBorderColor;
    return {edge | marked, 0};
}

// Points outside are dropped silently, so the tick loops need no limits of their own. The screen
// is not told; DrawGraticule repaints once at its end.
void TGraticLayer::Mark(int x, int y)
{
    if (x < 0 || x > FXLast || y < 0 || y > FYLast) return;
    FExistPoints[size_t(x) * size_t(FX_Factor_PP) + size_t(y)] = 1;
    KeepCellBit(x, y, true);
}

void TGraticLayer::DrawGraticule()
{
    ClearMe();
    const int L = FXLast, H = FYLast;
    // H is cut into s steps of n pixels, and m steps make one division. If GridStep gave 40 for H
    // = 400, n would be 10, m would be 5, and grid lines would lie 50 rows apart.
    const int s = GridStep(H), n = H / s, m = s / 8;
    const int a = H < 32 ? 1 : 2;
    const int b = H < 32 ? 2 : (H < 64 ? 3 : 4);
    for (int x = 0; x <= L; ++x) {
        Mark(x, 0);
        Mark(x, H);
    }
    for (int y = 0; y <= H; ++y) {
        Mark(0, y);
        Mark(L, y);
    }
    const bool full = FGratic == tgFull, axis = FGratic == tgAxis;
    if (full || FGratic == tgFrame || axis) {
        if (!FXY) {
            // Ticks stand at fiftieths of the width, each fifth one longer. With L = 500 they are
            // 10 columns apart and the long ones fall on the grid lines at 50, 100 and so on.
            for (int j = 1; j <= 49; ++j) {
                const int x = j * (L / 50);
                const int len = j % 5 == 0 ? b : a;
                for (int k = 1; k <= len; ++k) {
                    Mark(x, k);
                    Mark(x, H - k);
                    if (full || axis) {
                        Mark(x, FYmid - k);
                        Mark(x, FYmid + k);
                    }
                }
            }
        }
        for (int f = 1; f <= s - 1; ++f) {
            const int y = f * n;
            // The test of m guards the remainder against division by zero when s is below 8.
            const int len = (m > 0 && f % m == 0) ? 4 : 2;
            for (int k = 1; k <= len; ++k) {
                Mark(k, y);
                Mark(L - k, y);
                if (full || axis) {
                    Mark(L / 2 - k, y);
                    Mark(L / 2 + k, y);
                }
                // On the XY screen the row offsets serve as column offsets too, so both axes get
                // the same scale.
                if (FXY) {
                    Mark(y, k);
                    Mark(y, H - k);
                    if (full || axis) {
                        Mark(y, FYmid - k);
                        Mark(y, FYmid + k);
                    }
                }
            }
        }
    }
    if (full || axis) {
        if (!FXY) {
            for (int j = 1; j <= 9; ++j) {
                // The axis style keeps only the middle line of the nine.
                if (axis && j != 5) continue;
                for (int y = 1; y <= H - 1; ++y) Mark(j * (L / 10), y);
            }
        }
        for (int j = 1; j <= FNumberDivY - 1; ++j) {
            if (axis && j != FNumberDivY / 2) continue;
            const int y = j * m * n;
            for (int x = 1; x <= L - 1; ++x) Mark(x, y);
            if (FXY)
                for (int yy = 1; yy <= H - 1; ++yy) Mark(y, yy);
        }
    }
    // ClearMe has already recalculated the old pixels; this adds the newly marked ones.
    RepaintExistPoints();
}

// ---- TMagnifierLayer ----------------------------------------------------------------------

void TMagnifierLayer::PaintFrame(int X0, int Y0, int X, int Y)
{
    if (FWithPretrig) {
        // The trigger position is a percentage of the width: 25 with FXLast 600 gives column 150.
        // A negative one gives -1, which draws no extension.
        const double pos = GetTrigPosPercent();
        FX_OfTime0 = pos < 0 ? -1 : NearestInt(pos * FXLast / 100.0);
    }
    X = std::clamp(X, 1, std::max(FXLast - 1, 1));
    Y = std::clamp(Y, 1, std::max(FYLast - 1, 1));
    X0 = std::clamp(X0, 0, FXLast);
    Y0 = std::clamp(Y0, 0, FYLast);
    // The old frame is remembered before it is wiped, because its pixels must be recalculated
    // along with the new ones.
    const int oxl = Fxl, oxr = Fxr, oyt = Fyt, oyb = Fyb, ox0 = Fx0t;
    ClearExistPoints();
    Fxl = std::min(X0, X);
    Fxr = std::max(X0, X);
    Fyt = std::min(Y0, Y);
    Fyb = std::max(Y0, Y);
    Fx0t = -1;
    // Writes cells without asking for a recalculation; the rectangle pass at the end does that for
    // old and new pixels together.
    const auto mark = [this](int x, int y) {
        if (x >= 0 && x <= FXLast && y >= 0 && y <= FYLast) FExistPoints[size_t(x) * size_t(FX_Factor_PP) + size_t(y)] = 1;
    };
    for (int x = Fxl; x <= Fxr; ++x) {
        mark(x, Fyt);
        mark(x, Fyb);
    }
    for (int y = Fyt; y <= Fyb; ++y) {
        mark(Fxl, y);
        mark(Fxr, y);
    }
    if (FWithPretrig && FX_OfTime0 > Fxr) {
        // Dotted extensions to the trigger column, which the frame does not reach.
        Fx0t = FX_OfTime0;
        for (int x = Fxr; x <= Fx0t; x += 3) {
            mark(x, Fyt);
            mark(x, Fyb);
        }
        for (int y = Fyt; y <= Fyb; y += 3) mark(Fx0t, y);
    }
    if (!FSignalScreen) return;
    BeginUpdate();
    // Takes in the old and the new frame with their extensions. An extension column of -1 has no
    // effect on the maximum.
    const int l = std::min({oxl, Fxl}), r = std::min(std::max({oxr, Fxr, ox0, Fx0t}), FXLast);
    const int t = std::min(oyt, Fyt), b = std::max(oyb, Fyb);
    for (int x = std::max(l, 0); x <= r; ++x)
        for (int y = std::max(t, 0); y <= std::min(b, FYLast); ++y)
            RecalcPixel(x, y);
    EndUpdate();
}

// ---- THistLayer ------------------------------------------------------------------------------

THistLayer::THistLayer(const QString& aName, int Width, int Height, uint8_t aLayerRank, bool aXY)
    : TScreenLayer(aName, Width, Height, aLayerRank, aXY)
{
}

int THistLayer::BarLength(int position) const
{
    if (position < 0 || size_t(position) >= FArrayOfHistPoints.size()) return 0;
    return FArrayOfHistPoints[size_t(position)];
}

// The bar lengths must go together with the cells. SetBarLength draws only differences and would
// otherwise leave out parts of bars it believed were still there.
void THistLayer::ClearMe()
{
    TScreenLayer::ClearMe();
    std::fill(FArrayOfHistPoints.begin(), FArrayOfHistPoints.end(), 0);
}

// Repaints only the change: going from 10 to 14 sets steps 10 to 13, going from 10 to 6 clears
// steps 6 to 9. The position is not checked and must come from the bar table.
void THistLayer::SetBarLength(int position, int length)
{
    const int limit = FX_Hist ? FYLast - 1 : FXLast - 1;
    length = std::clamp(length, 0, std::max(limit, 0));
    int& old = FArrayOfHistPoints[size_t(position)];
    if (old == length) return;
    const int a = std::min(old, length), b = std::max(old, length);
    const uint32_t v = length > old ? 1u : 0u;
    for (int k = a; k < b; ++k) {
        // Vertical bars grow up from the row above the bottom border, horizontal ones right from
        // column 1 with positions counted from the bottom.
        if (FX_Hist) SetCell(position, FYLast - 1 - k, v);
        else SetCell(1 + k, FYLast - position, v);
    }
    old = length;
}

void THistLayer::HistPainting(bool aX_Hist, int aHistLength, double points10div, const uint32_t* aHist,
                              bool aLogarithm, double aOffset, double aScale, uint32_t aMaxOfHist)
{
    if (aHistLength < 1 || aHistLength > kMaxBins || !aHist) throw ERangeError();
    const int span = aX_Hist ? FXLast : FYLast;
    // A new direction or bin count moves the bars, so the old ones are erased and the position
    // table rebuilt. Otherwise lengths are kept and only differences are drawn.
    if (aX_Hist != FX_Hist || aHistLength != FHistLength || FArrayOfHistPoints.empty()) {
        ClearMe();
        FX_Hist = aX_Hist;
        FHistLength = aHistLength;
        FArrayOfHistPoints.assign(size_t(std::max(FXLast, FYLast) + 1), 0);
        FArgumentsOfHistBars.assign(size_t(aHistLength), 0);
        for (int i = 0; i < aHistLength; ++i) {
            // For a horizontal histogram the bins share the height: with FYLast 400 and 200 bins,
            // bin 50 lands at 100. The clamp below keeps bars off the border.
            const double p = aX_Hist ? double(FXLast) / points10div * i : double(FYLast) / aHistLength * i;
            FArgumentsOfHistBars[size_t(i)] = std::clamp(NearestInt(p), 1, std::max(span - 1, 1));
        }
    }
    // Pixels per unit of value. With FYLast 400 and a scale of 0.125 this is 400, so a bin at half
    // the maximum is 200 pixels long at offset 0.
    FKStb = aX_Hist ? FYLast / (aScale * 8.0) : FXLast / (aScale * 10.0);
    auto lengthOf = [&](uint32_t c) {
        if (aMaxOfHist == 0) return 0;
        double v = double(c) / aMaxOfHist;
        // Decibels relative to the highest bin: a tenth gives -20. Empty bins get a very low value
        // in place of the logarithm of zero.
        if (aLogarithm) v = v < 1e-200 ? -4444.0 : 20.0 * std::log10(v);
        const double len = (v - aOffset) * FKStb;
        // A zero scale gives infinity or no number, which becomes no bar. The clamp that follows
        // keeps the conversion to int within range.
        if (!std::isfinite(len)) return 0;
        int l = NearestInt(std::clamp(len, -1e9, 1e9));
        // A positive length that rounds to zero still shows one pixel, so rare hits stay visible.
        if (l == 0 && len > 1e-6) l = 1;
        return l;
    };
    BeginUpdate();
    int pos = FArgumentsOfHistBars[0];
    uint32_t merged = aHist[0];
    for (int i = 1; i < aHistLength; ++i) {
        const int p = FArgumentsOfHistBars[size_t(i)];
        // Bins that share a position are merged by their maximum, or the last would overwrite the
        // others. Positions never decrease, so equal ones are neighbours: 5, 5, 6, 6 with counts
        // 2, 9, 4, 1 draw 9 and 4.
        if (p == pos) {
            merged = std::max(merged, aHist[i]);
            continue;
        }
        SetBarLength(pos, lengthOf(merged));
        pos = p;
        merged = aHist[i];
    }
    // The last group has no follower to trigger its drawing.
    SetBarLength(pos, lengthOf(merged));
    EndUpdate();
}

// ---- TLabelOfSignalLayer -----------------------------------------------------------------------

void TLabelOfSignalLayer::DrawLabelText(const QString& Lbl, uint8_t nStr, uint8_t Align)
{
    // The text is painted white on black in a separate image, so the brightness of each pixel
    // gives its coverage. The cells keep that value and GetColorOfPoint turns it into opacity.
    const int bw = std::max(FXLast - 10, 1), bh = 20;
    QImage bmp(bw, bh, QImage::Format_RGB32);
    bmp.fill(Qt::black);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    QPainter p(&bmp);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, bw, bh), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Lbl);
    const QFontMetrics fm = p.fontMetrics();
    p.end();
    const int w = std::min(fm.horizontalAdvance(Lbl), bw), h = std::min(fm.height(), bh);
    const int left = Align == 0 ? 5 : (Align == 1 ? FXLast / 2 - w / 2 : FXLast - w - 5);
    const int top = nStr * 16 - 10;
    // A line below the layer has no place: refused before anything is drawn.
    if (top < 0 || top + h - 1 > FYLast) throw ERangeError();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb px = bmp.pixel(x, y);
            // Black pixels are skipped, so text is laid over what the layer already holds; clear
            // it first to replace a label.
            if ((px & 0xFFFFFFu) == 0) continue;
            const int cx = left + x;
            if (cx < 0 || cx > FXLast) continue;
            FExistPoints[size_t(cx) * size_t(FX_Factor_PP) + size_t(top + y)] = uint32_t(qRed(px));
        }
    RepaintExistPoints();
}

uint32_t TLabelOfSignalLayer::GetColorOfPoint(int ImageIndex, int x, int) const
{
    if (x <= 0 || x >= FXLast) return 0;
    const uint32_t a = FExistPoints[size_t(ImageIndex)];
    // The cell supplies the opacity and replaces the one in the layer colour: cell 0x80 with green
    // gives 0x8000FF00.
    return a ? ((FColorAndOpacity & 0xFFFFFFu) | (a << 24)) : 0;
}

// ---- TZoomFrameLayer ----------------------------------------------------------------------------

TZoomFrameHooks& ZoomFrameHooks()
{
    // One record shared by all zoom frames, made at the first call. Its entries may be empty, so
    // they are tested before use.
    static TZoomFrameHooks hooks;
    return hooks;
}

namespace {
// Every entry in the list of slots, so that the start-up check sees an empty
// one; the size check asks for a view of each entry added to the record.
static_assert(sizeof(TZoomFrameHooks) == 4 * sizeof(void (*)()));
KESTRA_RECORD_FIELD_VIEW(ZoomFrameHooks, MakeZoneCurrent);
KESTRA_RECORD_FIELD_VIEW(ZoomFrameHooks, StartUndoStep);
KESTRA_RECORD_FIELD_VIEW(ZoomFrameHooks, SetFactorAndPosition);
KESTRA_RECORD_FIELD_VIEW(ZoomFrameHooks, ShiftPosition);
} // namespace

TZoomFrameLayer::TZoomFrameLayer(const QString& aName, int Width, int Height, uint8_t aLayerRank, bool aXY)
    : TScreenLayer(aName, Width, Height, aLayerRank, aXY)
{
    FIsMouseSensitive = true;
    FMouseMoveDirection = tmmd_WO;
}

// Draws or erases the same shape. Erasing works only while the bounds and the dash setting are
// those it was drawn with. A negative Fxl means there is no frame yet.
void TZoomFrameLayer::Draw(bool set)
{
    if (Fxl < 0) return;
    const int H = FYLast;
    const bool dashed = FSecondZoomScreen;
    auto put = [&](int x, int y) {
        if (x < 0 || x > FXLast || y < 0 || y > FYLast) return;
        SetCell(x, y, set ? 1u : 0u);
    };
    for (int x = Fxl; x <= Fxr; ++x) {
        if (dashed && (x & 1)) continue;
        // A horizontal edge on or beyond the border is left out, which is how a window taller than
        // the screen appears open there.
        if (Fyt > 0 && Fyt < H) put(x, Fyt);
        if (Fyb > 0 && Fyb < H) put(x, Fyb);
    }
    const int y0 = std::max(Fyt + 1, 1), y1 = std::min(Fyb - 1, H - 1);
    for (int y = y0; y <= y1; ++y) {
        if (dashed && (y & 1)) continue;
        put(Fxl, y);
        put(Fxr, y);
    }
    // The grip band fills the seven rows above the bottom border. In the dashed style its top
    // three rows show six columns and skip two in turn.
    for (int y = H - 7; y <= H - 1; ++y)
        for (int x = Fxl; x <= Fxr; ++x) {
            if (dashed && y < H - 4 && (x - Fxl) % 8 > 5) continue;
            put(x, y);
        }
}

void TZoomFrameLayer::PaintZoomWindow(double Left, double Top, double Right, double Bot)
{
    const int L = FXLast, H = FYLast;
    // Horizontal values run from 0 to 10 across the layer: 2.5 with L = 600 is column 150.
    const int xl = std::clamp(NearestInt(Left / 10.0 * L), 1, std::max(L - 1, 1));
    const int xr = std::clamp(NearestInt(Right / 10.0 * L), 1, std::max(L - 1, 1));
    auto row = [&](double v) {
        // Vertical values are measured from the middle, eight to the full height: with H = 400, 2
        // gives row 100. A value of 4 hits the border at row 0 and is moved to row 1.
        int r = FYmid - NearestInt(v / 8.0 * H);
        if (r == 0) r = 1;
        if (r == H) r = H - 1;
        return r;
    };
    const int yt = row(Top), yb = row(Bot);
    if (xl == Fxl && xr == Fxr && yt == Fyt && yb == Fyb) return;
    BeginUpdate();
    // The old frame is erased before the bounds change, since Draw finds its cells through them.
    Draw(false);
    Fxl = std::min(xl, xr);
    Fxr = std::max(xl, xr);
    Fyt = std::min(yt, yb);
    Fyb = std::max(yt, yb);
    Draw(true);
    EndUpdate();
}

uint32_t TZoomFrameLayer::GetColorOfPoint(int ImageIndex, int x, int y) const
{
    if (x <= 0 || x >= FXLast || FExistPoints[size_t(ImageIndex)] == 0) return 0;
    const uint32_t rgb = FColorAndOpacity & 0xFFFFFFu;
    const int H = FYLast;
    if (x == Fxl || x == Fxr || y == Fyt || y == Fyb || y == H - 1) return rgb | 0xFF000000u;
    // The grip band fades upwards by 30 a row: opaque at H - 1, 165 at H - 4 and 75 at H - 7.
    const int a = std::clamp(255 - 30 * (H - 1 - y), 0, 255);
    return rgb | (uint32_t(a) << 24);
}

void TZoomFrameLayer::SetMouseDownPos(int x0, int y0)
{
    TScreenLayer::SetMouseDownPos(x0, y0);
    FXPredMouse = x0;
    // Pressing in the grip band moves the window. Elsewhere a horizontal edge nearer than both
    // sides also moves it; otherwise the nearer side is resized, the right one on a tie.
    if (y0 > FYLast - 9) {
        FDragMode = dmMove;
    } else {
        const int dt = std::abs(y0 - Fyt), db = std::abs(y0 - Fyb);
        const int dl = std::abs(x0 - Fxl), dr = std::abs(x0 - Fxr);
        if (std::min(dt, db) < dl && std::min(dt, db) < dr) FDragMode = dmMove;
        else FDragMode = dl < dr ? dmSizeLeft : dmSizeRight;
    }
    FFirstMove = true;
}

void TZoomFrameLayer::MouseMovedNonSignalLayer(int X, int)
{
    const TZoomFrameHooks& h = ZoomFrameHooks();
    if (h.MakeZoneCurrent) h.MakeZoneCurrent(FMyZone);
    // Only a change of column counts, so vertical movement neither shifts the window nor opens an
    // undo step.
    if (X == FXPredMouse) return;
    // The undo step opens with the first real movement after the press, so a mere click leaves
    // none and a whole drag makes one.
    if (FFirstMove) {
        if (h.StartUndoStep) h.StartUndoStep();
        FFirstMove = false;
    }
    const double L = FXLast;
    if (FDragMode == dmMove) {
        // The shift is relative to the last mouse column and in percent of the width: 6 columns of
        // 600 are 1 percent.
        if (h.ShiftPosition) h.ShiftPosition(FMyZone, (X - FXPredMouse) / L * 100.0);
    } else {
        int xl = Fxl, xr = Fxr;
        // The opposite edge stays put and at least one column remains between them, which keeps
        // the division below away from zero.
        if (FDragMode == dmSizeLeft) xl = std::clamp(X, 1, std::max(xr - 1, 1));
        else xr = std::clamp(X, xl + 1, std::max(FXLast - 1, xl + 1));
        // Reports the magnification and the centre in percent: edges 150 and 300 with L = 600 give
        // 4 and 37.5. The frame itself is not redrawn here.
        if (h.SetFactorAndPosition) h.SetFactorAndPosition(FMyZone, L / (xr - xl), (xl + xr) / 2.0 / L * 100.0);
    }
    FXPredMouse = X;
}
