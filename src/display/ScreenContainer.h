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

private:
    void ApplyScreenFormat();
    void LayoutScreens();
    void CountScreens();
    void LayoutVertically();
    void LayoutHorizontally();
    void BuildScreens();
    void ReleaseScreenLayers(int n, TSignalScreen* screen);
    void CreateGraticuleLayer(int n);
    QString ExpectedScreenName(int n) const;
    int ColumnOf(int n) const;
    int ColumnCount(int column) const;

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
    TMagnifierLayer* FMagnifier = nullptr;
    int FNScreenForFrame = 0;
    int FRecordBarsTop = 0;
};

// The one container, or null before the main window's first resize.
TScopeCRT* ScopeCRT();
// After an acquisition: refreshes the hover state of every screen under a resting mouse.
void CheckMousedSignalOnAllScreens();

// Installs the display as what the acquisition draws into (and removes it).
// The container does both itself when it is created and freed.
void InstallDisplayTraceSink();
void RemoveDisplayTraceSink();
