/*
 * Answers whether a screen point lies in a mask or margin polygon, and keeps the one raster the
 * program works with. AddCurveOfPolygon turns outlines into edges and files them under the columns
 * they cross; the point queries then go through IsPointInPolygon, which reads just the list of the
 * point's column. Margin polygon i shares its column table with mask polygon 4 + i.
 * CreateMaskImage and FreeMaskImage destroy the old raster, so a pointer from MaskImage must not
 * be kept across them.
 */
#include "masks_eye_jitter/MaskRaster.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/Rounding.h"
#include "framework/DataFolders.h"
#include "framework/ProgramState.h"

TMask_Image::TMask_Image()
{
    for (auto& s : FPolySides)
        s.resize(kMaskColumns);
}

TMask_Image::~TMask_Image() = default;

void TMask_Image::AddCurveOfPolygon(bool Margins, int NPoint, const double* MX, const double* MY, bool Contin)
{
    const int kind = Margins ? 1 : 0;
    if (NPoint < 0 || ((MX == nullptr || MY == nullptr) && NPoint > 0))
        return;
    if (!Contin || FNPolygons[kind] == 0) {
        if (FNPolygons[kind] >= (Margins ? 4 : 8))
            return;
        // With margins on, tables and result bits 4 to 7 belong to the margin polygons, so a fifth
        // mask polygon is refused.
        if (!Margins && FNPolygons[kind] >= 4 && FMarginsEnable)
            return;
        ++FNPolygons[kind];
    }
    const int index = FNPolygons[kind] - 1;
    const int slot = SlotOf(index, kind);
    TPolySlot& poly = FPolygons[index][kind];
    if (!Contin) {
        poly = TPolySlot();
        for (auto& col : FPolySides[slot])
            col.clear();
    }
    // An empty polygon keeps its place so that the bit numbers stay those of the mask.
    if (NPoint == 0)
        return;

    std::vector<int32_t> vx(NPoint), vy(NPoint);
    for (int i = 0; i < NPoint; ++i) {
        // Clamping before the conversion keeps 32 * y within 32 bits; a NaN or infinite coordinate
        // becomes 0.
        const double x = std::isfinite(MX[i]) ? std::clamp(MX[i], -1e6, 1e6) : 0.0;
        const double y = std::isfinite(MY[i]) ? std::clamp(MY[i], -1e6, 1e6) : 0.0;
        vx[i] = NearestInt(x);
        vy[i] = NearestInt(32.0 * y);
        // Keep the column lists inside the screen even for a careless caller.
        vx[i] = std::clamp<int32_t>(vx[i], 0, kMaskColumns - 1);
    }

    const int base = poly.NEdges;
    poly.X1.resize(base + NPoint);
    poly.Y1.resize(base + NPoint);
    poly.X2.resize(base + NPoint);
    poly.Y2.resize(base + NPoint);
    // Starts with the closing edge between the last vertex and the first, then walks down, so edge
    // base + i joins vertex i to its successor. Ends are swapped where needed to keep X1 <= X2.
    int px = vx[0], py = vy[0];
    for (int i = NPoint - 1; i >= 0; --i) {
        int x1 = vx[i], y1 = vy[i], x2 = px, y2 = py;
        if (px < vx[i]) {
            x1 = px; y1 = py; x2 = vx[i]; y2 = vy[i];
        }
        const int e = base + i;
        poly.X1[e] = x1; poly.Y1[e] = y1; poly.X2[e] = x2; poly.Y2[e] = y2;
        // The left end column is left out, so a vertex shared by two edges is not counted twice:
        // edges from 10 to 20 and from 20 to 30 fill columns 11..20 and 21..30. A vertical edge
        // enters no list.
        for (int c = x1 + 1; c <= x2; ++c)
            FPolySides[slot][c].push_back(e);
        px = vx[i];
        py = vy[i];
    }
    poly.NEdges = base + NPoint;

    const auto [mnx, mxx] = std::minmax_element(vx.begin(), vx.end());
    const auto [mny, mxy] = std::minmax_element(vy.begin(), vy.end());
    if (base == 0) {
        poly.MinX = *mnx; poly.MaxX = *mxx; poly.MinY = *mny; poly.MaxY = *mxy;
    } else {
        poly.MinX = std::min(poly.MinX, *mnx); poly.MaxX = std::max(poly.MaxX, *mxx);
        poly.MinY = std::min(poly.MinY, *mny); poly.MaxY = std::max(poly.MaxY, *mxy);
    }
}

// Counts the edges passing at a smaller y in the point's column; an odd number means inside.
// Outlines added with Contin share one edge list, so a second outline within the first cuts a
// hole. A rectangle from (10, 5) to (20, 8) in quanta holds columns 11..20 and rows 6..8.
bool TMask_Image::IsPointInPolygon(int Index, int Kind, int x, int y32) const
{
    if (Index < 0 || Index >= 8 || Kind < 0 || Kind > 1 || x < 0 || x >= kMaskColumns)
        return false;
    const TPolySlot& p = FPolygons[Index][Kind];
    if (p.NEdges == 0 || x < p.MinX || x > p.MaxX || y32 < p.MinY || y32 > p.MaxY)
        return false;
    bool inside = false;
    for (int32_t e : FPolySides[SlotOf(Index, Kind)][x]) {
        const int32_t x1 = p.X1[e], x2 = p.X2[e];
        if (x1 == x2)
            continue;
        const int32_t y1 = p.Y1[e], y2 = p.Y2[e];
        const bool b1 = y1 < y32, b2 = y2 < y32;
        if (b1 && b2) {
            inside = !inside;
        } else if (b1 != b2) {
            // Edge (10, 320) to (20, 640) at x = 15 gives 320 + 5 * 320 / 10 = 480, so it counts
            // for y32 = 512 but not for 480. The product can exceed 32 bits, hence the 64-bit
            // step.
            const int64_t yc = y1 + static_cast<int64_t>(x - x1) * (y2 - y1) / (x2 - x1);
            if (yc < y32)
                inside = !inside;
        }
    }
    return inside;
}

uint8_t TMask_Image::GetMaskOfPoint(int x, uint16_t y) const
{
    if (y >= 2048)
        return 0;
    const int y32 = 32 * static_cast<int>(y);
    uint8_t bits = 0;
    for (int i = 0; i < FNPolygons[0]; ++i)
        if (IsPointInPolygon(i, 0, x, y32))
            bits |= static_cast<uint8_t>(1u << i);
    // A point in the second mask polygon and the second margin polygon gives 0x02 | 0x20 = 0x22.
    if (FMarginsEnable)
        for (int i = 0; i < FNPolygons[1]; ++i)
            if (IsPointInPolygon(i, 1, x, y32))
                bits |= static_cast<uint8_t>(1u << (4 + i));
    return bits;
}

TTypeOfPoint TMask_Image::GetTypeOfPoint(uint16_t x, uint16_t y32) const
{
    bool inMask = false;
    for (int i = 0; i < FNPolygons[0] && !inMask; ++i)
        inMask = IsPointInPolygon(i, 0, x, y32);
    if (!FMarginsEnable)
        return inMask ? topMask : topNone;
    bool inMargin = false;
    for (int i = 0; i < FNPolygons[1] && !inMargin; ++i)
        inMargin = IsPointInPolygon(i, 1, x, y32);
    if (inMask && inMargin)
        return FMarginsIsNegative ? topMargins : topMask;
    if (inMask)
        return topMask;
    return inMargin ? topMargins : topNone;
}

void TMask_Image::GetCoordinateOfPolygonCenter(uint8_t nop, int& x, int& y) const
{
    x = 0;
    y = 0;
    if (nop == 0 || nop > FNPolygons[0])
        return;
    // The middle of the bounding box, not the centre of area: MinY 320 and MaxY 640 give 480 / 32
    // = 15.
    const TPolySlot& p = FPolygons[nop - 1][0];
    x = (p.MinX + p.MaxX) / 2;
    y = ((p.MinY + p.MaxY) / 2) / 32;
}

// ---- the process-wide raster ------------------------------------------------------

namespace {
std::unique_ptr<TMask_Image> GMaskImage;
TMaskImageChangedHook GImageHook = nullptr;
}  // namespace

TMask_Image* MaskImage()
{
    return GMaskImage.get();
}

TMask_Image* CreateMaskImage()
{
    GMaskImage = std::make_unique<TMask_Image>();
    if (GImageHook)
        GImageHook(true);
    return GMaskImage.get();
}

void FreeMaskImage()
{
    if (!GMaskImage)
        return;
    // The busy cursor while the raster goes, unless the program is ending.
    const bool busy = !ApplicationTerminated();
    if (busy)
        SetHourGlassCursorHook();
    GMaskImage.reset();
    // The hook runs after the reset, so it already finds MaskImage() null.
    if (GImageHook)
        GImageHook(false);
    if (busy)
        SetDefaultCursorHook();
}

void SetMaskImageChangedHook(TMaskImageChangedHook Hook)
{
    GImageHook = Hook;
}
