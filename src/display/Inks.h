#pragma once
// Inks of a trace layer: what becomes of a pixel that the live trace leaves.
//   TInk          the pixel disappears at once;
//   TPersistInk   the pixel keeps the trace colour and fades through 16
//                 opacity levels until the persistence time has passed;
//   TGradientInk  every pixel counts the samples that fell on it, and the
//                 count relative to the busiest pixel selects one of five
//                 zone colours.
// The last two keep a 32-bit value per pixel and a two-level index (8-row
// bands per column, 8-column squares per band) of the pixels that hold one,
// so ageing, repainting and re-zoning visit only those pixels.
#include <QString>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "platform/LargeBlocks.h"
#include "platform/Prefetch.h"

class QImage;
class TTotalSignalLayer;
class TSignalScreen;

// ---- the display clock -----------------------------------------------------------------
// 10 ms units since the clock's origin; every ink reads the same value during one tick.
uint32_t GetTekTime();
void SetTekTime(uint32_t t);
// Takes the origin (the program start) from the monotonic clock.
void SetDisplayClockOrigin();
// Recomputes the clock from the monotonic clock: never 0; a value beyond 32 bits is a range error.
uint32_t UpdateTekTime();

// Longest persistence or refresh time an ink keeps, in seconds.
inline constexpr double kMaxInkTimeSec = 160000.0;

class TInk {
public:
    TInk(TTotalSignalLayer* Papa, int aXLast, int aYLast);
    virtual ~TInk() = default;
    TInk(const TInk&) = delete;
    TInk& operator=(const TInk&) = delete;

    void CopyPropertiesFromLayer(TSignalScreen* aSignalScreen, uint8_t aLayerRank, bool aXY);
    // The pixel lost its last live sample.
    virtual void PixelFades(int x, int y, uint32_t IndexOfImage);
    virtual bool IsArtful() const { return false; }
    const QString& Name() const { return FName; }

protected:
    TSignalScreen* FSignalScreen = nullptr;
    uint8_t FLayerRank = 0;
    QString FName;
    bool FXY = false;
    int FXLast = 0;
    int FYLast = 0;
    TTotalSignalLayer* FPapa = nullptr;
};

class TArtfulInk : public TInk {
public:
    TArtfulInk(TTotalSignalLayer* Papa, int aXLast, int aYLast);
    bool IsArtful() const override { return true; }

    virtual bool IsDragImageValue(uint32_t value) const = 0;
    virtual uint32_t GetArtfulIncColorOfPoint(uint32_t IndexOfImage) const = 0;
    // What GetArtfulIncColorOfPoint answers for cells firstIndex + k, for
    // every bit k set in rows, into out[k]; returns the rows not transparent.
    virtual uint64_t ArtfulColours(size_t firstIndex, uint64_t rows, uint32_t* out) const;
    virtual void ClearArtfulTraces();

    // Puts pixel (x, y) into the index of kept pixels, or takes it out: inline,
    // as a run of samples does either for most of its samples.
    void AddPointToPoloska(int x, int y)
    {
        Cell(x, y);
        uint8_t& b = FMBandsOfImage[size_t(x) * size_t(FX_Factor_Kv) + size_t(y >> 3)];
        if (b == 0) AddPoloskaToKvadrat(x, y >> 3);
        b |= uint8_t(1u << (y & 7));
    }
    void ClrPointFromPoloska(int x, int y)
    {
        Cell(x, y);
        uint8_t& b = FMBandsOfImage[size_t(x) * size_t(FX_Factor_Kv) + size_t(y >> 3)];
        if (b == 0) return;
        b &= uint8_t(~(1u << (y & 7)));
        if (b == 0) DelPoloskaFromKvadrat(x, y >> 3);
    }
    void AddPoloskaToKvadrat(int x, int ypk);
    void DelPoloskaFromKvadrat(int x, int ypk);
    bool IsThereBehaviorPoint(int Index) const;
    bool IsIndexed(int x, int y) const;
    uint32_t KeptValue(int x, int y) const { return FMArtPointsBehavior[Cell(x, y)]; }
    // Asks the memory for what keeping pixel (x, y) touches (kept), or taking
    // it out of the index; (x, y) inside the ink.
    void PrefetchKept(int x, int y, bool kept) const
    {
        const size_t cell = size_t(x) * size_t(FInk_X_Fact) + size_t(y);
        if (kept) {
            platform::PrefetchForWrite(FMArtPointsBehavior.data() + cell);
            platform::PrefetchForWrite(FShade.data() + cell);
        }
        platform::PrefetchForWrite(FMBandsOfImage.data() + size_t(x) * size_t(FX_Factor_Kv) + size_t(y >> 3));
    }
    // Recomposes every indexed pixel.
    void PaintArtfulPixels();
    void CopyArtfulTracesToDublBMP(QImage& aBMP) const;
    // Number of indexed pixels (a walk of the index).
    int IndexedPixelCount() const;

protected:
    size_t Cell(int x, int y) const
    {
        if (x < 0 || x > FXLast || y < 0 || y > FYLast || y >= 2048) ThrowOutside();
        return size_t(x) * size_t(FInk_X_Fact) + size_t(y);
    }
    [[noreturn]] static void ThrowOutside();
    void Recalc(int x, int y);
    // Calls f(x, y) for every indexed pixel, square by square.
    template <class F> void ForEachIndexed(F&& f);

    // In large pages where the system offers them, as the layers' cells.
    platform::TLargeBlockVector<uint32_t> FMArtPointsBehavior;
    // The persistence ink's level of each kept pixel plus one (0: nothing
    // kept), beside its value: a quarter of the memory for composition to read.
    std::vector<uint8_t> FShade;
    std::vector<uint8_t> FMSquaresOfImage;
    std::vector<uint8_t> FMBandsOfImage;
    int FInk_X_Fact = 0;
    int NKvadratov_X = 0;
    int NPolos_Kvadratov_Y = 0;
    int FX_Factor_Kv = 0;
    int SizeKv = 0;
    int SizeBand = 0;
};

class TPersistInk : public TArtfulInk {
public:
    TPersistInk(TTotalSignalLayer* Papa, int aXLast, int aYLast);
    void SetPersistColor(uint32_t SignalColorAndOpacity);
    void SetPersistanceTime(double Time);
    uint32_t PersistanceTime() const { return FPersistanceTime; }
    uint32_t LevelColor(int level) const { return FPersistColorsAndOpacity[size_t(level)]; }

    void PixelFades(int x, int y, uint32_t IndexOfImage) override;
    // What PixelFades keeps of pixel (x, y), stamped with FadeStamp(), without
    // the pixel's recomposition or a virtual call: for a run of samples that
    // leaves many pixels at once.
    static uint32_t FadeStamp();
    void Keep(int x, int y, uint32_t stamp)
    {
        const size_t cell = Cell(x, y);
        FMArtPointsBehavior[cell] = stamp;
        FShade[cell] = 1;
        AddPointToPoloska(x, y);
    }
    // Keep for rows y0 + k of column x, every bit k set in rows (not 0); y0 a
    // multiple of 64, so that the rows fill whole bands of the index. Answers
    // the rows whose shade changed: the others showed the first level already.
    uint64_t KeepRows(int x, int y0, uint64_t rows, uint32_t stamp);
    // Asks the memory for what KeepRows(x, y0, rows, ...) touches; rows not 0.
    void PrefetchKeptRows(int x, int y0, uint64_t rows) const
    {
        const size_t first = size_t(x) * size_t(FInk_X_Fact) + size_t(y0);
        const uint32_t* kept = FMArtPointsBehavior.data() + first;
        const uint8_t* shade = FShade.data() + first;
        for (uint64_t b = rows; b; b &= ~(uint64_t(0xFFFF) << (std::countr_zero(b) & ~15))) {
            const int k = std::countr_zero(b);
            platform::PrefetchForWrite(kept + k);
            platform::PrefetchForWrite(shade + k);
        }
        platform::PrefetchForWrite(FMBandsOfImage.data() + size_t(x) * size_t(FX_Factor_Kv) + size_t(y0 >> 3));
    }
    uint32_t GetArtfulIncColorOfPoint(uint32_t IndexOfImage) const override;
    // The same, without a virtual call.
    uint32_t ShadeColour(size_t IndexOfImage) const { return FShadeColours[FShade[IndexOfImage]]; }
    uint64_t ArtfulColours(size_t firstIndex, uint64_t rows, uint32_t* out) const override;
    bool IsDragImageValue(uint32_t value) const override;
    // Ages every kept pixel by the clock; ClearAll drops them all.
    void SostaritjTochki(bool ClearAll);

private:
    uint32_t FPersistanceTime = 0;
    std::array<uint32_t, 16> FPersistColorsAndOpacity{};
    // The colour of each shade: nothing, then the 16 levels.
    std::array<uint32_t, 17> FShadeColours{};
};

class TGradientInk : public TArtfulInk {
public:
    static constexpr int kColumns = 4112;
    TGradientInk(TTotalSignalLayer* Papa, int aXLast, int aYLast);

    void SetRefreshTime(double Time);
    uint32_t RefreshTime() const { return FRefreshTime; }
    void SetZoneColors(int index, uint32_t Value);
    uint32_t GetZoneColors(int index) const;
    uint32_t ZoneColorWithOpacity(int index) const;
    uint32_t GetMaxZoneDensity(int index) const;
    uint32_t MaxRelDensity() const { return MaxRelDensityAfterDisplay; }

    void AfterStartNewSignal();
    void IncrementFrequency(int x, int y, uint32_t Krat);
    void Add_DB_PointToGradientInk(int x, int y, uint32_t Krat);
    void AddRepetitionAbscissArrayPoint(uint32_t Absc);
    void FinRepetitionAbscissArray(bool DB_Mode_or_XY_Signal);
    bool RepetitionArrayFilled() const { return FRepetitionArrayFilled; }
    void FinishOfSignal(bool DBLayer);
    // Zone 1..5 of a relative density under the present bounds.
    int ZoneOfDensity(uint32_t d) const;
    static std::array<uint32_t, 5> ZoneBounds(uint32_t m);

    void PixelFades(int x, int y, uint32_t IndexOfImage) override;
    uint32_t GetArtfulIncColorOfPoint(uint32_t IndexOfImage) const override;
    bool IsDragImageValue(uint32_t value) const override;
    void ClearArtfulTraces() override;

private:
    bool IsBorder(int x, int y) const;
    uint32_t RelDensity(uint32_t count, int x) const;
    void CheckColumn(int x) const;

    uint32_t FRefreshTime = 0;
    uint32_t FNextRefresh = 0;
    std::vector<uint32_t> FRepetitionAbscissArray;
    uint32_t FMinRepetition = 0;
    std::vector<bool> FFilledAbscissas;
    std::array<uint32_t, 6> FZoneColors{};   // 1..5
    std::array<uint32_t, 6> FZoneDensity{};  // 1..5
    uint32_t MaxRelDensityAfterAcq = 0;
    uint32_t MaxRelDensityAfterDisplay = 0;
    bool FRepetitionArrayFilled = false;
};
