#pragma once
// The trace layer of one waveform on one screen. A painting pass is opened by
// NewBeginSignalPainting, each sample is handed over by
// NewAddPoint_Or_NaN_OfSignal (in any order, any number of times) and the pass
// is closed by FinishOfSignal. The layer remembers the pixel of every sample,
// so a new pass moves samples from their old pixel to the new one instead of
// erasing the trace; each cell counts the live samples covering its pixel.
// Beside the trace area the layer draws the zero label (left margin) and the
// trigger-level label (right margin) of its signal.
#include <QImage>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "display/PutOffRuns.h"
#include "display/ScreenLayers.h"
#include "waveforms/BaseTypes.h"

enum TPlotterKind : uint8_t { tpkNone, tpkPoint, tpkVector };
enum TInkKind : uint8_t { tikNone, tikSimple, tikPersist, tikGradient };

// The ink and plotter the display settings ask for a signal's trace (0..13).
TInkKind GetInkKindOfSignal(int signal);
TPlotterKind GetPlotterKindOfSignal(int signal);

class TInk;
class TArtfulInk;
class TPersistInk;
class TGradientInk;
class TPlotter;
class TVectoredPlotter;

class TTotalSignalLayer : public TScreenLayer {
public:
    TTotalSignalLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY);
    ~TTotalSignalLayer() override;

    bool IsTraceLayer() const override { return true; }

    // ---- kind and identity ------------------------------------------------------------
    void ChangeKindOfSignalLayer(TPlotterKind aPlotter, double aPersistTime, TInkKind aInk, double aRefreshTime);
    TPlotterKind GetPlotterKind() const { return FPlotterKind; }
    TInkKind GetInkKind() const { return FInkKind; }
    void SetSignalOfLayer(int signal);
    int SignalOfLayer() const { return FSignalOfLayer; }
    void SetZoomZoneOfLayer(int zone) { FZoomZoneOfLayer = zone; }
    int ZoomZoneOfLayer() const { return FZoomZoneOfLayer; }
    void SetEnPoint3x3(bool v) { FEnPoint3x3 = v; }
    void SuppressZeroLabel() { FWithoutZeroLabel = true; }
    bool PaintedPoint3x3() const { return FPaintedPoint3x3; }
    int SignalLength() const { return FSignalLength; }

    // ---- painting --------------------------------------------------------------------------
    void NewBeginSignalPainting(int aSignalLength, double aVoltOfZeroPosition, double aPosition, double aVolt_YDiv,
                                bool TrigLabelOn, double TrigLabelVoltage, double TimeByDiv, double Time_LeftScreen,
                                bool aRandom, double XZoomFactor);
    void NewAddPoint_Or_NaN_OfSignal(double Time, int PointIndex, double Voltage);
    // The same for count samples in turn: sample q has the index
    // first + q x step, the time index x dt + t0 and the voltage volts[q].
    void NewAddPoints(int first, int step, int count, const double* volts, double dt, double t0);
    void ContinueNewPartOfRandomSignal();
    void FinishOfSignal(bool Extreme);
    void BeginXY_SignalPainting(int aSignalLength, double aMidY_Value, double aVertPosition, double aVolt_YDiv,
                                int aXAsisSignalLength, double aXAsisMidY_Value, double aXAsisVertPosition,
                                double aXAsisVolt_YDiv);
    void Add_XY_PointOfSignal(int Abscissa, double Value, int aXAxisAbscissa, double aXAxisValue);
    // Clears only the live trace.
    void FadeLiveGraph();
    // Counts of the columns for the colour grading of a pass (gradient ink only).
    void FillAbscissDensityArray(int Sn);
    void FillOne_XY_AbscissDensityArray();
    // One database cell with its hit count (gradient ink only).
    void Add_DB_Point(double Time, int Xi, double Voltage, int Krat);
    void SetDBLayer(bool v) { FDB_Layer = v; }
    bool IsDBLayer() const { return FDB_Layer; }
    void UpdateDatabase() {}

    // ---- ink and plotter -------------------------------------------------------------------
    void SetPersistanceTime(double Time);
    void SetRefreshTime(double Time);
    void SetZoneColors(int index, uint32_t Value);
    uint32_t GetZoneColors(int index) const;
    uint32_t GetMaxZoneDensity(int index) const;
    // Ages the persistence ink (not while the screen shows the drag image).
    void SostaritjTochki(bool ClearAll);
    // The ink and the plotter, with the work put off done.
    TInk* Ink() const
    {
        Settle();
        return FInk.get();
    }
    TArtfulInk* ArtfulInk() const
    {
        Settle();
        return Artful();
    }
    TPersistInk* PersistInk() const
    {
        Settle();
        return Persist();
    }
    TGradientInk* GradientInk() const
    {
        Settle();
        return Gradient();
    }
    TVectoredPlotter* VectorPlotter() const
    {
        Settle();
        return Vectors();
    }
    const int32_t* GetPointerToArrayOfPoints() const { return FArrayOfPoints.data(); }

    // ---- overrides of the layer base -----------------------------------------------------
    void ClearMe() override;
    void RepaintExistPoints() override;
    uint32_t GetColorOfPoint(int ImageIndex, int x, int y) const override;
    TRowColours ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t* out) const override;
    bool ExistPointInRegion(int xl, int xr, int yt, int yb) const override;
    bool NearThePoint(uint8_t Radius, int X, int Y) const override;
    int DetectZoomZone() const override { return FZoomZoneOfLayer; }
    void SetLayerColorAndOpacity(uint32_t aColorAndOpacity) override;

    // ---- conversions and queries ---------------------------------------------------------
    double Time_to_LyrX(double Time) const;
    double Voltage_to_LyrY(double Voltage) const;
    void GetScreenCoordinatesOfSignalPoint(int Abscissa, int& x, int& y) const;
    int GetArrayOfPoints(int PointIndex) const;
    int GetTrigY() const { return FTrigY; }
    int GetZeroY() const { return FZeroY2; }
    bool IsThereTriggerImage(int x, int y) const;
    uint32_t SignalPointsColorAndOpacity() const { return FSignalPointsColorAndOpacity; }

    // ---- labels ---------------------------------------------------------------------------------
    // YZero / YTrig = kKeepLabelRow keeps the stored row.
    static constexpr int kKeepLabelRow = -555555;
    void PaintZero(bool Select, int YZero);
    void PaintTrigLevel(bool Select, int YTrig);
    void MoveTriggerLabel(int y);
    // The label at a trigger level (volts at the probe), on the current scale.
    void RepaintTriggerLabel(double volts);
    bool NearyZeroLabel(uint8_t Radius, int X, int Y) const;
    bool NearyTriggerLabel(uint8_t Radius, int X, int Y) const;
    bool ZeroSelected() const { return FZeroSelect; }
    bool TrigSelected() const { return FTrigSelect; }

    // The drag image: a 1-bit picture of the screen's size (white where the
    // trace shows, at screen column x + 21).
    void CopyLayerToDublBMP(QImage& aBMP, bool WithNulLabel) const;

    // The moves put off, then in a piece of its own (persistence ink only)
    // the keeping of the pixels taken and left on the way.
    bool SettleSlice() override;

protected:
    void SettleNow() override;

private:
    TArtfulInk* Artful() const;
    TPersistInk* Persist() const;
    TGradientInk* Gradient() const;
    TVectoredPlotter* Vectors() const;
    // The pixel of a sample (row 0: none), as NewAddPoint_Or_NaN_OfSignal places it.
    int ColumnOfTime(double Time) const;
    int RowOfVoltage(double Voltage) const;
    // The pixels of n samples in turn (sample k: index i0 + k x step, time
    // index x dt + t0, voltage volts[k]), as the two above place them.
    void PixelsOfRun(int i0, int step, int n, const double* volts, double dt, double t0, int* xs, int* ys) const;
    // Moves the sample to its new pixel.
    void PlaceSample(int PointIndex, int x, int y);
    // Gives the sample pixel (x, y) (row 0: none) and answers the pixel it had.
    std::pair<int, int> SwapPixel(int PointIndex, int x, int y);
    // Whether a sample going from (x0, y0) to (x1, y1) changes any count.
    static bool Moves(int x0, int y0, int x1, int y1) { return !(x0 == x1 && y0 == y1) && !(y0 == 0 && y1 == 0); }
    // Asks the memory for what moving a sample from the pixel it took on the
    // former pass to (x, y) reads and writes (the counts, what the ink keeps
    // there): samples move on in an order known ahead, their pixels are
    // scattered over the layer.
    void PrefetchMove(int PointIndex, int x, int y) const;
    // The same for one pixel the sample leaves (former) or takes.
    void PrefetchPixel(int x, int y, bool former) const;
    void MovePoint(int x0, int y0, int x1, int y1);
    void IncPixel(int x, int y);
    // IncPixel with the pixel's recomposition through a run's marks.
    void TakePixel(int x, int y, TRunMarks& marks);
    void DecPixel(int x, int y);
    void ReleasePixel(int x, int y);
    void CheckIndex(int PointIndex) const;
    void PaintLabel(std::vector<uint8_t>& zone, int zoneWidth, int Y, bool Select, const std::vector<uint8_t>& glyph);
    void RecomposeZone(int firstColumn, int columns);
    uint8_t& ZoneByte(std::vector<uint8_t>& zone, int column, int row);
    uint8_t ZoneByte(const std::vector<uint8_t>& zone, int column, int row) const;

    TPlotterKind FPlotterKind = tpkNone;
    TInkKind FInkKind = tikNone;
    bool FVectoredMode = false;
    bool FPersistMode = false;
    bool FGradientMode = false;
    bool FArtfulMode = false;
    bool FPointArtfulMode = false;
    int FSignalOfLayer = 0;
    int FZoomZoneOfLayer = 0;
    std::vector<uint8_t> FTriggerImg;  // 15 columns x rows, column-major
    uint8_t FZeroLetterNumber = 1;
    uint8_t FZeroDigitNumber = 1;
    std::vector<uint8_t> FZeroImg;  // 21 columns x rows, column-major
    int FZeroY2 = -1;
    int FTrigY = -1;
    double FTimeLeft_Epsilon = 0;
    double FPixelFreq = 0;
    double FTimeByDiv = 0;
    int FSignalLength = 0;
    double FVoltOfZeroPosition = 0;
    double FVerticalPos = 0;
    double FK_Volt = 0;
    std::vector<int32_t> FArrayOfPoints;
    int FXAxisXYModeSignalLength = 0;
    double FXAxisXYModeMiddleVolt = 0;
    double FXAxisXYModeVerticalPos = 0;
    double FXAxisXYModeK_Volt = 0;
    std::vector<int32_t> FXAxisXYModeArrayOfPoints;
    double FXAxisXYMode_Y_MidSignal = 0;
    bool FZeroSelect = false;
    bool FTrigSelect = false;
    uint32_t FSignalPointsColorAndOpacity = 0;
    bool FDB_Layer = false;
    bool FPoint3x3 = false;
    bool FPaintedPoint3x3 = false;
    bool FEnPoint3x3 = false;
    bool FWithoutZeroLabel = false;
    std::vector<int32_t> FAbscissOfLastSignalPoints;
    std::unique_ptr<TPlotter> FPlotter;
    std::unique_ptr<TInk> FInk;
    // One past the highest sample index ever given a pixel: bounds whole-layer walks.
    int FUsedPoints = 0;
    // One bit per pixel whose count is not 0, so composition need not read
    // the counts; rebuilt from them after cells were written plainly.
    void RebuildLiveBits() const;
    mutable TPixelBits FLiveBits;
    mutable uint32_t FLiveBitsOf = 0;

    // The runs of samples put off until the screen is next looked at.
    friend class TPutOffRuns;
    TPutOffRuns FRuns{*this};
};
