#pragma once
// Overlay layers drawn over the traces: marker lines and crosses, the
// histogram window, the measurement gate, FFT and TDR bounds, the eye box,
// the mask with its margins, mask violations and the polygons of the mask
// editor.
//
// Positions arrive in screen quanta: horizontally 0..4000 over the ten
// divisions, vertically 0..1024 over the eight divisions counted upwards.
// Pixel rows count downwards from the top of the layer. Drawing helpers never
// touch the layer's border (column 0 and XLast, row 0 and YLast).
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "display/ScreenLayers.h"

class QFont;
class TTotalSignalLayer;

class TMarkerLayer : public TScreenLayer {
public:
    TMarkerLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY);

    void SetFirstMarker(bool aFirstMarker) { FFirstMarker = aFirstMarker; }
    bool FirstMarker() const { return FFirstMarker; }
    void SetParentSignalLayer(TTotalSignalLayer* Value) { FParentSignalLayer = Value; }
    TTotalSignalLayer* ParentSignalLayer() const { return FParentSignalLayer; }

    int ScrAbscissa_To_X4000(int x) const;
    int ScrOrdinata_To_Y(int y) const;
    int X4000_To_ScrAbscissa(double q) const;
    int Y_To_ScrOrdinata(double q) const;

    void SetMarkerPixel(int x, int y);
    void ClearMarkerPixel(int x, int y);
    void SetFrameRect(int left, int top, bool force, int bottom, int right);
    void ClearLabelBox(int x, int y);
    void PaintMarkerLabel(int x, int y);

    int DetectZoomZone() const override;
    void ClearMe() override;
    // Markers are drawn in the layer's one colour, so the cells tell the
    // colours of a whole word at once; a kind with colours of its own
    // (GetColorOfPoint) answers with PixelColumnColours or its own.
    TRowColours ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t*) const override
    {
        return CellColumnColours(x, imageBase, y0, rows);
    }

    int Left() const
    {
        Settle();
        return Fxb;
    }
    int Right() const
    {
        Settle();
        return Fxe;
    }
    int Top() const
    {
        Settle();
        return Fyv;
    }
    int Bottom() const
    {
        Settle();
        return Fyn;
    }

protected:
    // The font of texts a layer keeps as lit or dark pixels (captions, the
    // numbers of mask polygons): drawn without smoothing, since a smoothed
    // thin stroke between two pixel columns falls below half brightness in
    // both and would be lost.
    static QFont BitTextFont();
    // Between these, set and cleared pixels are only written; the end
    // recomposes those whose cell differs from what it was before, so a
    // figure cleared and drawn again where it was costs no composition.
    void BeginNetChange() { ++FNetDepth; }
    void EndNetChange();
    class TNetChange {
    public:
        explicit TNetChange(TMarkerLayer* l) : FLayer(l) { FLayer->BeginNetChange(); }
        ~TNetChange() { FLayer->EndNetChange(); }
        TNetChange(const TNetChange&) = delete;
        TNetChange& operator=(const TNetChange&) = delete;

    private:
        TMarkerLayer* FLayer;
    };
    void Outline(bool set);
    // Solid or dotted (odd coordinates only) lines, set or cleared.
    void HLine(int y, int x0, int x1, bool dotted, bool set);
    void VLine(int x, int y0, int y1, bool dotted, bool set);

    bool FFirstMarker = true;
    int Fxb = -100, Fxe = -100, Fyv = -100, Fyn = -100;
    TTotalSignalLayer* FParentSignalLayer = nullptr;

private:
    void WriteMarkerCell(int x, int y, uint32_t value);
    int FNetDepth = 0;
    // The cells written in the open net change, with what each held first.
    std::vector<uint32_t> FNetCells, FNetWas;
    std::vector<uint8_t> FNetSeen;
};

// Where a marker or window drag sends its new position. The features that own
// the settings fill these at their initialization.
struct TMarkerDragHooks {
    // Marker n (1, 2) moved to a main-screen fraction (x from the left, y from the bottom).
    void (*MarkerX)(int n, double fraction) = nullptr;
    void (*MarkerY)(int n, double fraction) = nullptr;
    // Marker n's fraction seen from zoom zone z (x: of the zoom screen; y likewise).
    double (*ZoneXToMain)(int zone, double fraction) = nullptr;
    double (*ZoneYToMain)(int zone, int marker, double fraction) = nullptr;
    // A histogram window edge: edge 0 left, 1 right, 2 top, 3 bottom, in quanta.
    void (*HistWindowEdge)(int edge, int quanta) = nullptr;
    // The measurement gate: line (TNearlyMeasLine), horizontal and vertical quanta.
    void (*MeasLinePressed)(int line) = nullptr;
    void (*MeasLineMoved)(int line, int q, int v) = nullptr;
    // FFT measurement: line 0 level, 1 left, 2 right; quanta of the mouse.
    void (*FftLineMoved)(int line, int q, int v) = nullptr;
    // TDR margins: 0 left, 1 right; horizontal quanta.
    void (*TdrMarginMoved)(int line, int q) = nullptr;
};
TMarkerDragHooks& MarkerDragHooks();

class T_X_MarkerLayer : public TMarkerLayer {
public:
    T_X_MarkerLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY);
    void PaintXMarkerOfTime(double Time);
    void PaintXMarkerInMarkerPos(double X_Pos);
    void MouseMovedNonSignalLayer(int X, int Y) override;
    void SetMouseDownPos(int x0, int y0) override;

protected:
    void MoveXLine(int x);
};

class T_Y_MarkerLayer : public TMarkerLayer {
public:
    T_Y_MarkerLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY);
    void PaintYMarkerOfVoltage(double Volt);
    void PaintYMarkerInMarkerPos(double Y_Pos);
    void MoveYLine(int y);
    void MouseMovedNonSignalLayer(int X, int Y) override;
};

class T_XY_MarkerLayer : public T_X_MarkerLayer {
public:
    using T_X_MarkerLayer::T_X_MarkerLayer;
    void PaintXYMarkerOfTimeAndVoltage(double Time, double Voltage);
    void PaintXYMarkerAt(int x, int y);
};

class T_Krest_MarkerLayer_XY_Scr : public TMarkerLayer {
public:
    using TMarkerLayer::TMarkerLayer;
    void PaintKrest_MarkerLayer_XY_Scr(int X_Pos);
    void PaintKrestAt(int x, int y);
};

class THistWindowLayer : public TMarkerLayer {
public:
    using TMarkerLayer::TMarkerLayer;
    void PaintFrame4000(int Left, int top, int right, int bottom);
    void SetMouseDownPos(int X, int Y) override;
    void MouseMovedNonSignalLayer(int X, int Y) override;
    bool EdgeGrabbed(int edge) const;

private:
    int FdeltaXL = 0, FdeltaXR = 0, FdeltaYT = 0, FdeltaYB = 0;
    bool FDrL = false, FDrR = false, FDrT = false, FDrB = false;
};

enum TNearlyMeasLine : uint8_t { nlLeft, nlRight, nlTop, nlBot, nlUp, nlMid, nlLow, nlNone };

class T_Meas_ParamLayer : public TMarkerLayer {
public:
    using TMarkerLayer::TMarkerLayer;
    // On a screen, only the newest gate is drawn, when the screen is next
    // looked at: levels that move with every acquisition are drawn once a frame.
    void PaintMeas_Params(int Left, int Top, int Right, int Bot, int Up, int Mid, int Low);
    void SetMouseDownPos(int X, int Y) override;
    void MouseMovedNonSignalLayer(int X, int Y) override;
    TNearlyMeasLine NearlyMeasLine() const { return FNearlyMeasLine; }
    void ClearMe() override;

protected:
    void SettleNow() override;

private:
    void DrawGate(const std::array<int, 7>& gate);
    std::array<int, 7> FRequestedGate{};
    int FThrUp = -100, FThrMid = -100, FThrLow = -100;
    TNearlyMeasLine FNearlyMeasLine = nlNone;
};

enum TFFT_MarkerType : uint8_t { fmtNone, fmtLevel, fmtMargins };

class T_FFT_Meas_ParamLayer : public TMarkerLayer {
public:
    using TMarkerLayer::TMarkerLayer;
    // -1 for a value not given; a level and bounds together are refused.
    void PaintMeas_Params(int Lvl, int Left, int Right);
    void SetMouseDownPos(int X, int Y) override;
    void MouseMovedNonSignalLayer(int X, int Y) override;
    TFFT_MarkerType MarkerType() const { return FFFT_MarkerType; }
    int NearlyLine() const { return FNearlyLine; }

private:
    void Draw(bool set);
    TFFT_MarkerType FFFT_MarkerType = fmtNone;
    int FNearlyLine = 0;
};

struct TEyeBoxParameters {
    int Left = 0, Right = 0, LeftBound = 0, RightBound = 0;
    int Top_Lvl3 = 0, Bot_Lvl0 = 0;
    bool PAM4 = false;
    // NRZ: the low and up thresholds; PAM4: levels 1 and 2.
    int LowThresh_Lvl1 = 0, UpThresh_Lvl2 = 0;
};

class T_Eye_ParamLayer : public TMarkerLayer {
public:
    T_Eye_ParamLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY);
    void PaintEye_Params(const TEyeBoxParameters& BoxParam);
    bool PAM4() const { return FPAM4; }

private:
    void Lines(bool set);
    bool FPAM4 = false;
    int FThrUp = -100, FThrLow = -100, FBndLeft = -100, FBndRight = -100;
};

enum T_TDR_MarginsType : uint8_t { tmtNone, tmtOn };

class T_TDR_MarginsLayer : public TMarkerLayer {
public:
    using TMarkerLayer::TMarkerLayer;
    // Left = -1: no margins.
    void PaintTDR_Margins(int Left, int Right);
    void SetMouseDownPos(int X, int Y) override;
    void MouseMovedNonSignalLayer(int X, int Y) override;
    T_TDR_MarginsType MarginsType() const { return FTDR_MarginsType; }

private:
    void Draw(bool set);
    T_TDR_MarginsType FTDR_MarginsType = tmtNone;
    int FNearlyLine = 0;
};

// What the mask layer needs of a mask: the class of a point (0 none, 1 mask,
// 2 margin) at a horizontal quantum 0..4000 and a vertical 1/32 quantum
// 0..32768, and the centres of polygons 1..8 in quanta (x + y = 0 ends the list).
struct TMaskPicture {
    std::function<int(int x4000, int y32768)> TypeOfPoint;
    std::vector<std::pair<int, int>> PolygonCentres;
};

class TMaskLayer : public TMarkerLayer {
public:
    TMaskLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY);
    void PaintMaskObject(const TMaskPicture& picture);
    void SetLayerColorAndOpacity(uint32_t aColorAndOpacity) override;
    uint32_t GetColorOfPoint(int ImageIndex, int x, int y) const override;
    TRowColours ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t* out) const override;
    uint32_t MarginColor() const { return FColorAndOpacityOfMargins; }
    uint32_t DigitColor() const { return FColorAndOpacityOfDigits; }

private:
    int FKX4000 = 4000, FKY32768 = 32768;
    uint32_t FColorAndOpacityOfMargins = 0;
    uint32_t FColorAndOpacityOfDigits = 0;
};

class TMaskErrorLayer : public TMarkerLayer {
public:
    TMaskErrorLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY);
    void PaintErrorPoint4000(int x, int y);
};

enum TEditColorsN : uint8_t { tecNonSelect, tecSelectPoly, tecClosedSide, tecVertex, tecSelVertex };

struct TMaskEditPolyRec {
    int nOfVertex = 0;
    std::vector<int> MX, MY;
};

class TMaskEditLayer : public TMarkerLayer {
public:
    TMaskEditLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY);
    void ReBulildAndPaintPoly(int Number, int nVert, const std::vector<double>& MX, const std::vector<double>& MY,
                              bool SelectedPoly, int SelectedVert);
    void ClearAndDestroyPolygon(int Number, bool Shift);
    // Polygon number (bit index) near the point and its nearest vertex (-1 none).
    int CheckMousePosition(int X, int Y, int& Vertex) const;
    uint32_t GetColorOfPoint(int ImageIndex, int x, int y) const override;
    TRowColours ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t* out) const override
    {
        return PixelColumnColours(x, imageBase, y0, rows, out);
    }
    const TMaskEditPolyRec& Polygon(int n) const { return FPolygons.at(size_t(n)); }

private:
    void PaintPolygon(int n, bool set);
    void Side(int n, int x0, int y0, int x1, int y1, TEditColorsN cls, bool set);
    void Pixel(int n, int x, int y, TEditColorsN cls, bool set);
    std::array<TMaskEditPolyRec, 8> FPolygons{};
    int FSelectedPoly = -1;
    int FSelectedVertex = -1;
    std::array<uint32_t, 5> FSelColors{};
    std::vector<uint8_t> FSelPoints;
};
