#pragma once
// The raster of the current mask: for every screen column the edges of every
// polygon that cross it, so that a point test visits only a few edges.
// X is in screen quanta (0..4000), Y inside the raster in 1/32 quantum.
#include <array>
#include <cstdint>
#include <vector>

enum TTypeOfPoint { topNone, topMask, topMargins };

inline constexpr int kMaskColumns = 4001;
inline constexpr int kMaskRasterSlots = 8;

class TMask_Image {
public:
    TMask_Image();
    ~TMask_Image();
    TMask_Image(const TMask_Image&) = delete;
    TMask_Image& operator=(const TMask_Image&) = delete;

    // Adds one closed polygon (vertices in screen quanta) as the next mask
    // polygon or the next margin polygon; Contin appends its edges to the last
    // polygon of that kind instead. Polygons past the eighth of a kind, and
    // vertices outside the screen columns, are refused (the builders never
    // produce them).
    void AddCurveOfPolygon(bool Margins, int NPoint, const double* MX, const double* MY, bool Contin);
    void AddCurveOfPolygon(bool Margins, const std::vector<double>& MX, const std::vector<double>& MY,
                           bool Contin)
    {
        AddCurveOfPolygon(Margins, static_cast<int>(std::min(MX.size(), MY.size())), MX.data(), MY.data(), Contin);
    }

    // Bit set of the polygons holding the point (bits 0.. mask polygons,
    // 4 + i margin polygon i while margins are enabled); y in whole quanta.
    uint8_t GetMaskOfPoint(int x, uint16_t y) const;
    TTypeOfPoint GetTypeOfPoint(uint16_t x, uint16_t y32) const;
    // Centre of mask polygon nop (1-based) in quanta; (0, 0) past the count.
    void GetCoordinateOfPolygonCenter(uint8_t nop, int& x, int& y) const;
    // Even-odd test of one polygon (Kind 0 mask, 1 margin).
    bool IsPointInPolygon(int Index, int Kind, int x, int y32) const;

    int PolygonCount(int Kind) const { return FNPolygons[Kind & 1]; }
    bool MarginsEnable() const { return FMarginsEnable; }
    bool MarginsIsNegative() const { return FMarginsIsNegative; }
    bool DataBaseBuilded() const { return FDataBaseBuilded; }
    void SetMarginsEnable(bool v) { FMarginsEnable = v; }
    void SetMarginsIsNegative(bool v) { FMarginsIsNegative = v; }
    void SetDataBaseMaskTestRealized(bool v) { FDataBaseBuilded = v; }

private:
    struct TPolySlot {
        int NEdges = 0;
        std::vector<int32_t> X1, Y1, X2, Y2;
        int32_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
    };
    static int SlotOf(int Index, int Kind) { return Kind == 0 ? Index : Index + 4; }

    uint8_t FNPolygons[2] = {0, 0};
    std::array<std::array<TPolySlot, 2>, 8> FPolygons;
    // Per raster slot and column: the edges crossing the column.
    std::array<std::vector<std::vector<int32_t>>, kMaskRasterSlots> FPolySides;
    bool FMarginsIsNegative = false;
    bool FMarginsEnable = false;
    bool FDataBaseBuilded = false;
};

// The one raster of the program (null while no built mask exists).
TMask_Image* MaskImage();
// Replaces the raster by a new empty one and returns it.
TMask_Image* CreateMaskImage();
// Frees the raster (nothing when none exists).
void FreeMaskImage();
// Run after a raster was created or freed (the mask commands refresh their states).
using TMaskImageChangedHook = void (*)(bool Exists);
void SetMaskImageChangedHook(TMaskImageChangedHook Hook);
