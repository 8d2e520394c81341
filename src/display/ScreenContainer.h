#pragma once
// The screen area of the main window: up to four graticule screens laid out
// by the screen format, with sizes rounded so that divisions are whole
// pixels, the screen on which each source is drawn, the screen and graticule
// colours, and the trace layers it creates on request.
#include <QFrame>
#include <QRect>
#include <array>
#include <cstdint>

#include "display/ScreenLayers.h"
#include "display/TraceLayer.h"
#include "framework/HandlerEnums.h"

class TSignalScreen;
class TMyMemoBar;
class TMarkerLayer;
class T_X_MarkerLayer;
class T_Y_MarkerLayer;
class T_XY_MarkerLayer;
class T_Krest_MarkerLayer_XY_Scr;
class THistWindowLayer;
class T_Meas_ParamLayer;
class T_FFT_Meas_ParamLayer;
class T_Eye_ParamLayer;
class T_TDR_MarginsLayer;
class TMaskLayer;
class TMaskEditLayer;
class TMaskErrorLayer;
class TAnnotationLayer;

using TScreenFormat = TBaseScreenFormats;       // sfAuto..sf2YTXY
using TZoomScreenFormat = TBaseScreenFormats;   // sfz0_5YT1Z..sfzOff

// The trace layers of the sources 0..13 (12 XY, 13 DB), with a callback run
// after every change of an entry.
using TCallBackChangeProc = void (*)();
class TLayersOfSignals {
public:
    TTotalSignalLayer* GetLayerOfSignal(int index) const;
    void SetLayerOfSignal(int index, TTotalSignalLayer* Value);
    void ClearLayer(int Sn);
    void ClearLayerOfScreen(int Sn, const TSignalScreen* Screen);
    void SetCallBackChangeProc(TCallBackChangeProc p) { FCallBackChangeProc = p; }

private:
    std::array<TTotalSignalLayer*, 14> FLayersOfSignals{};
    TCallBackChangeProc FCallBackChangeProc = nullptr;
};
TLayersOfSignals& LayersOfSignals();

class TScopeCRT : public QFrame {
public:
    explicit TScopeCRT(QWidget* AOwner);
    ~TScopeCRT() override;

    void SetSizeAndPosition(int aLeft, int aTop, int awidth, int aheight);
    void SetScreenFormat(TScreenFormat aScreenFormat);
    void SetZoomFormat(TZoomScreenFormat Value);
    void SetAutoFormatChoice(int Value);
    void SetTwoColumnLayout(bool Value);
    void SetScreenGratic(int ScreenN, TGraticule aGratic);
    void SetGraticOrCRT_Color(bool aCRT, uint32_t aColor);
    void SetExtraLayer(uint8_t aExtraLayer);
    // A colour element of the display colour table changed: 63 the screen,
    // 18 the graticule, a source's element the colour of its trace.
    void ApplyColorElement(int element);

    TScreenFormat MasterFormat() const { return FMasterScreenFormat; }
    int AutoFormatChoice() const { return FScreenFormatForAutoMd; }
    TZoomScreenFormat ZoomFormat() const { return FZoomScreenFormat; }
    // The format in effect: the zoom format, else the master format, else the auto choice.
    TBaseScreenFormats FactScreenFormat() const;
    int NumberOfSignalScreens() const { return FNumberOfSignalScreens; }
    int GetNumberOf_YT_Screens() const { return FNumberOf_YT_Screens; }
    int IndexOfXYScreen() const { return FIndexOfXY_Screen; }
    bool IsZoomScreensEnable() const;
    bool IsZoomModeWithMainScreen() const;
    // Screen number (1..4) of a zoom zone 1..4, 0 when there is none.
    int GetScrForZoom(int Zoom) const;
    bool TwoColumns() const { return FColumns == 2; }

    // Screen n (1..4), or null.
    TSignalScreen* Screen(int n) const;
    QRect ScreenGeometry(int n) const;
    QRect RecordBarGeometry(int bar) const;
    bool RecordBarShown(int bar) const;
    // Record overview bar 1 or 2.
    TMyMemoBar* RecordBar(int bar) const;
    TGraticLayer* GraticuleLayer(int n) const;
    int ScreenNumberOf(const TSignalScreen* screen) const;

    int GetScreenDest(int Signal) const;
    TSignalScreen* GetSignalScreenForSignal(int Signal, bool MayBeNil) const;
    void SetDisplayScreenForSignal(int aSignal, int DisplayNum);

    void BeginUpdate();
    void EndUpdate();
    void UpdateAllScreens();
    uint32_t ContainerColor() const { return FColor; }
    uint32_t GraticColor() const { return FGraticColor; }
    int GetScopeCRTMinHeight() const;

    // ---- layers made on request --------------------------------------------------------
    TTotalSignalLayer* GetSignalLayer(int aSignal, TPlotterKind aPlotter, TInkKind aInk);
    TTotalSignalLayer* GetLayerOfSignal(int aSignal) const;
    bool IsTheSignalOnTheScreen(int aSignal, const TSignalScreen* aScreen) const;
    void DestroySignalLayer(int aSignal);
    void DestroyAllLayersOfSignal(int aSignal);
    void FinishAllSignalLayers();
    TMagnifierLayer* GetMagnifierLayer(TSignalScreen* Scr);
    void DestroyFrameLayer(bool WithResetZoomFrameVar);
    bool FrameLayerExist() const { return FMagnifier != nullptr; }

    // Zoom traces: source 0..11 in zone 1..4.
    TTotalSignalLayer* GetZoomSignalLayer(int aSignal, int Zoom, TPlotterKind aPlotter, TInkKind aInk);
    TTotalSignalLayer* GetZoomLayerOfSignal(int aSignal, int Zoom) const;
    void DestroyZoomSignalLayer(int aSignal, int Zoom);
    void DestroyZoneLayers(int Z);
    void DestroyZone2Layers() { DestroyZoneLayers(2); }
    bool IsTheZoomZoneSignalOnTheZoomScreen(int aSignal, int Zone, const TSignalScreen* aScreen) const;
    // Zone Z shares its zoom screen with a lower zone.
    bool IsSecondZoneOfZoomScreen(int Z) const;
    uint8_t GetLayerNumberForZoomSignal(int aSignal, bool SecondZoom) const;
    // The XY trace (always points).
    TTotalSignalLayer* Get_XY_SignalLayer(TInkKind aInk);
    void Destroy_XY_SignalLayer() { DestroySignalLayer(12); }
    // The segment overlay of a YT screen 1..4.
    TTotalSignalLayer* GetOverlayLayerOnScr(int Scr, TPlotterKind aPlotter, TInkKind aInk);
    TTotalSignalLayer* OverlayLayerOnScr(int Scr) const;
    void DestroyOverlayLayerOnScr(int Scr);

    // ---- overlay layers made on request ----------------------------------------------------
    // Every request returns the existing layer while it still fits, else makes it
    // anew, or returns null when it cannot exist now. Callers never keep them.
    THistLayer* GetHistLayer();
    void DestroyHistLayer();
    THistLayer* HistLayer() const { return FHistLayer; }
    TLabelOfSignalLayer* GetLabelLayer(int aSignal);
    void DestroyLabelLayer(int aSignal);
    bool IsLayerOfLabelIsExist(int aSignal) const;
    TAnnotationLayer* GetAnnotationLayer(int NmAnns, int source);
    void DestroyAnnotationLayer(int NmAnns);
    T_X_MarkerLayer* Get_X_MarkerLayer(int NmMrk, int Source);
    T_Y_MarkerLayer* Get_Y_MarkerLayer(int NmMrk, int Source);
    T_XY_MarkerLayer* Get_XY_MarkerLayer(int NmMrk, int Source);
    THistWindowLayer* GetHistWindowLayer(int source);
    T_Meas_ParamLayer* GetMeasParamsLayer(int source);
    T_FFT_Meas_ParamLayer* GetFFT_MeasParamsLayer(int source);
    T_Eye_ParamLayer* GetEyeParamsLayer(int source);
    T_TDR_MarginsLayer* GetTDR_MarginsLayer(int source);
    T_X_MarkerLayer* Get_X_ZZone_MarkerLayer(int NmMrk, int ZZone, int MainSource);
    T_Y_MarkerLayer* Get_Y_ZZone_MarkerLayer(int NmMrk, int ZZone, int MainSource);
    T_XY_MarkerLayer* Get_XY_ZZone_MarkerLayer(int NmMrk, int ZZone, int MainSource);
    T_X_MarkerLayer* Get_X_Axis_Y_MarkerLayerFor_XY_Scr(int NmMrk, int source);
    T_Y_MarkerLayer* Get_Y_Axis_Y_MarkerLayerFor_XY_Scr(int NmMrk, int source);
    T_Krest_MarkerLayer_XY_Scr* Get_Krest_MarkerLayerFor_XY_Scr(int NmMrk, int source);
    TMaskLayer* GetMaskLayer(int source);
    TMaskEditLayer* GetMaskEditLayer(int source);
    TMaskErrorLayer* GetMaskErrorLayer(int source);
    TZoomFrameLayer* GetZoomFrameLayer(int Z);
    TZoomFrameLayer* ZoomFrameLayer(int Z) const;
    void DestroyMarkerLayer(int NmMrk);
    void DestroyZZoneMarkerLayer(int NmMrk, int ZZone);
    void DestroyMarkerLayer_XY(int NmMrk);
    void DestroyMaskLayer();
    void DestroyMaskEditLayer();
    void DestroyMaskErrorLayer();
    void DestroyZoomFrameLayer(int Z);
    bool IsMaskLayerExist() const { return FMaskLayer != nullptr; }
    bool IsMaskEditLayerExist() const { return FMaskEditLayer != nullptr; }
    // Marker slot 1 or 2 of the YT screens (any kind), or null.
    TMarkerLayer* MarkerSlot(int n) const;
    TMarkerLayer* ZoneMarkerSlot(int n, int zone) const;
    // Zoom zone whose marker slot holds the layer, 0 for none.
    int ZoneOfMarkerLayer(const TMarkerLayer* l) const;
    // The layer that shows an element of the display colour table, or null.
    TScreenLayer* GetLayerOfSource(int element) const;

    // ---- persistence and colour grading ------------------------------------------------
    // The persistence tick: advances the display clock and ages every persistence ink.
    void OtrabotatjPreryvaniePoTajmeru();
    uint32_t TekTime() const { return FTekTime; }
    void SetPersistanceTime(int source, double Time);
    void SetRefreshTime(int source, double Time);
    void SetGrayScaling(int source, bool aGaryScaling);
    void SetColorGradeZoneColor(int nz, uint32_t Color);
    double PersistTime(int source) const;
    double RefreshTime(int source) const;
    bool GrayScaling(int source) const;
    uint32_t ColorGradeZoneColor(int nz) const;
    // Releases every layer and rebuilds the screens of the format.
    void ClearScreens();
    void RepaintSignal(int aSignal);

private:
    void ApplyScreenFormat();
    void LayoutScreens();
    void CountScreens();
    void LayoutVertically();
    void LayoutHorizontally();
    void BuildScreens();
    void ReleaseScreenLayers(int n, TSignalScreen* screen);
    // Releases screen n's layers and lets the screen go (see TSignalScreen::Retire).
    void DropScreen(int n);
    void ReleaseLayer(TTotalSignalLayer*& l);
    // Gives a trace layer the requested plotter and ink with the source's settings.
    void FitKind(TTotalSignalLayer* l, int source, TPlotterKind aPlotter, TInkKind aInk, uint32_t colour);
    void ApplyGradeColors(TTotalSignalLayer* l, bool grey, uint32_t c);
    void CreateGraticuleLayer(int n);
    QString ExpectedScreenName(int n) const;
    int ColumnOf(int n) const;
    int ColumnCount(int column) const;
    // Single-instance layers: slot helpers and their release.
    template <class T>
    T* MarkerRequest(TMarkerLayer*& slot, TSignalScreen* s, TTotalSignalLayer* parent, const QString& name,
                     uint8_t rank, bool xy, bool first, int source, bool zone);
    template <class T>
    T* SingleSlot1Request(int source, const QString& name);
    void FreeLayer(TScreenLayer*& l, bool clear);
    template <class T>
    void FreeSlot(T*& l, bool clear)
    {
        TScreenLayer* b = l;
        FreeLayer(b, clear);
        l = nullptr;
    }
    void ReleaseOverlaysOf(const TSignalScreen* screen);
    void DestroyMarkersOfParent(const TTotalSignalLayer* parent);
    bool SlotFits(const TMarkerLayer* l, TSignalScreen* s, const TTotalSignalLayer* parent) const;

    int FNumberOfSignalScreens = 1;
    int FNumberOf_YT_Screens = 1;
    int FClientCRT_Width = 0;
    int FClientCRT_Height = 0;
    TZoomScreenFormat FZoomScreenFormat = sfzOff;
    TScreenFormat FMasterScreenFormat = sfYT;
    TScreenFormat FScreenFormatForAutoMd = sfYT;
    bool FTwoColumnsMayBe = false;
    int FColumns = 1;
    int FColumn2First = 0;
    std::array<int, 5> FSignalScreensTop{};
    std::array<int, 5> FSignalScreensHeight{};
    std::array<int, 5> FSignalScreensLeft{};
    std::array<int, 5> FSignalScreensWidth{};
    std::array<int, 5> FSignalScreensHeight_8{};
    std::array<TGraticule, 5> FSignalScreensGratic{};
    std::array<TSignalScreen*, 5> FSignalScreens{};
    std::array<TGraticLayer*, 5> FGraticLayers{};
    int FIndexOfXY_Screen = 0;
    std::array<uint8_t, 15> FScreenDest{};
    uint32_t FColor = 0;
    uint32_t FGraticColor = 0;
    int FZoneWidth1 = 0;
    int FZoneBegin1 = 0;
    std::array<QRect, 3> FRecordBars{};
    std::array<bool, 3> FRecordBarShown{};
    std::array<TMyMemoBar*, 3> FMemoBars{};
    TMagnifierLayer* FMagnifier = nullptr;
    int FNScreenForFrame = 0;
    int FRecordBarsTop = 0;
    // Zoom traces [zone 1..4][source 0..11] and whether each was made as a second zone.
    std::array<std::array<TTotalSignalLayer*, 12>, 5> FZoomLayers{};
    std::array<std::array<bool, 12>, 5> FZoomSecond{};
    std::array<TTotalSignalLayer*, 5> FOverlayLayers{};
    uint32_t FTekTime = 1;
    std::array<double, 14> FPersistTime{};
    std::array<double, 14> FRefreshTime{};
    std::array<bool, 14> FGrayScalins{};
    std::array<uint32_t, 6> FColorGradeColor{};
    THistLayer* FHistLayer = nullptr;
    std::array<TLabelOfSignalLayer*, 15> FLabelLayers{};
    std::array<TAnnotationLayer*, 3> FAnnotationLayers{};
    std::array<TMarkerLayer*, 3> FMarkerSlots{};
    std::array<TMarkerLayer*, 3> FXYMarkerSlots{};
    std::array<std::array<TMarkerLayer*, 5>, 3> FZoneMarkerSlots{};
    TMaskLayer* FMaskLayer = nullptr;
    TMaskEditLayer* FMaskEditLayer = nullptr;
    TMaskErrorLayer* FMaskErrorLayer = nullptr;
    std::array<TZoomFrameLayer*, 5> FZoomFrameLayers{};
    std::array<bool, 5> FZoomFrameSecond{};
};

// The one container, or null before the main window's first resize.
TScopeCRT* ScopeCRT();
// The signal labels on the screens are drawn again at the next refresh pass
// (the screens were laid out anew, a label or a signal changed); the labels
// (display/SignalLabels.h) take the request when they are drawn.
void RequestSignalLabelsRedraw();
bool SignalLabelsRedrawAsked();
void ClearSignalLabelsRedrawRequest();
// Puts every source on its screen for the current format.
void AssignAllSourcesToScreens();
