/*
 * Owns the oscilloscope's one to four signal screens, their graticules, record bars and zoom
 * frame, and hands out the trace layers drawn on them. A format (zoom, else master, else automatic
 * choice) gives the screen count, the layout turns the client size into rectangles, and the build
 * step keeps each screen that still fits and replaces the rest. Layers are made when first asked
 * for and found again in tables: main traces in the one shared by the program, zone and overlay
 * traces in the container's own. Dropping a screen deletes its layers, so callers should ask for a
 * layer again after a format or size change rather than keep the pointer.
 */
#include "display/ScreenContainer.h"

#include <algorithm>
#include <memory>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/TriggerCommands.h"
#include "display/ColorModel.h"
#include "display/DisplaySettings.h"
#include "display/DisplayTraceSink.h"
#include "display/HintWindow.h"
#include "display/Inks.h"
#include "display/RecordBar.h"
#include "display/SignalScreen.h"
#include "display/ZoomSettings.h"
#include "framework/CommandTree.h"
#include "framework/SelectorHandlers.h"
#include "platform/Errors.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalObj.h"
#include "waveforms/WaveformDatabase.h"

namespace {
// The container constructed last. Its destructor clears the pointer, so ScopeCRT() can return null
// before the first container and after the last.
TScopeCRT* gCRT = nullptr;

// One row of the format table, describing how many screens a format has and what each is for.
// Screen numbers start at 1, which leaves 0 free to mean "none".
struct TFormatInfo {
    int Count;
    int XY;          // number of the XY screen, 0 for none
    int ZoomFirst;   // number of the first zoom screen, 0 for none
    bool MainScreen; // a zoom format whose screen 1 is the main YT screen
    // Heights of screens 1 to 4 in eighths of the column, adding up to 8 in each row. They apply
    // to the one-column layout; with two columns CountScreens divides each column evenly instead.
    std::array<int, 4> Shares;
};

const TFormatInfo& FormatInfo(TBaseScreenFormats f)
{
    // Indexed directly by the enum value, so the rows must stay in the order of
    // TBaseScreenFormats, and a new format needs its row at the same position.
    static const TFormatInfo table[] = {
        {1, 0, 0, false, {8, 0, 0, 0}},  // sfAuto (never effective)
        {1, 0, 0, false, {8, 0, 0, 0}},  // sfYT
        {2, 0, 0, false, {4, 4, 0, 0}},  // sf2YT
        {4, 0, 0, false, {2, 2, 2, 2}},  // sf4YT
        {1, 1, 0, false, {8, 0, 0, 0}},  // sfXY
        {2, 2, 0, false, {4, 4, 0, 0}},  // sfYTXY
        {3, 3, 0, false, {2, 2, 4, 0}},  // sf2YTXY
        {2, 0, 2, true, {4, 4, 0, 0}},   // sfz0_5YT1Z
        {2, 0, 2, true, {2, 6, 0, 0}},   // sfz0_25YT1Z
        {1, 0, 1, false, {8, 0, 0, 0}},  // sfz1Z
        {3, 0, 2, true, {4, 2, 2, 0}},   // sfz0_5YT2Z
        {3, 0, 2, true, {2, 3, 3, 0}},   // sfz0_25YT2Z
        {2, 0, 1, false, {4, 4, 0, 0}},  // sfz2Z
    };
    // sfAuto has a row only to keep the indexes aligned. FactScreenFormat replaces it by the
    // automatic choice before the table is asked.
    KASSERT(f >= sfYT && f <= sfz2Z, QStringLiteral("Assertion failure"));
    return table[f];
}

// Relies on the zoom formats being neighbours in the enum, from sfz0_5YT1Z to sfz2Z.
bool IsZoomFormat(TBaseScreenFormats f) { return f >= sfz0_5YT1Z && f <= sfz2Z; }

// The one screen of a zoom format that takes main traces: the main screen, or
// none in the formats of zoom screens only. The zoom screens are the zones':
// their traces take the ranks of the main traces, so a main trace on a zoom
// screen would hold the rank its zone's trace of the same source needs.
uint8_t MainTraceScreenOfZoomFormat(TBaseScreenFormats f) { return FormatInfo(f).MainScreen ? 1 : 0; }

// Sources whose trace layer lies on their destination screen (the XY trace
// lives on the XY screen whatever its destination).
bool HasDestinationLayer(int source) { return source <= 11 || source == 13; }

} // namespace

TScopeCRT* ScopeCRT() { return gCRT; }

namespace {
// Raised by BuildScreens among others and kept until it is cleared explicitly, so several requests
// before the labels are drawn again merge into one.
bool gLabelsRedrawRequest = false;
} // namespace

void RequestSignalLabelsRedraw() { gLabelsRedrawRequest = true; }
bool SignalLabelsRedrawAsked() { return gLabelsRedrawRequest; }
void ClearSignalLabelsRedrawRequest() { gLabelsRedrawRequest = false; }

// ---- TLayersOfSignals -------------------------------------------------------------------------

TLayersOfSignals& LayersOfSignals()
{
    // Created at the first call and shared by the whole program, not by one container.
    static TLayersOfSignals layers;
    return layers;
}

TTotalSignalLayer* TLayersOfSignals::GetLayerOfSignal(int index) const
{
    // The table has slots 0 to 13. Source 14 can have a destination screen but no slot here, so
    // asking for its layer throws.
    if (index < 0 || index > 13) throw ERangeError();
    return FLayersOfSignals[size_t(index)];
}

void TLayersOfSignals::SetLayerOfSignal(int index, TTotalSignalLayer* Value)
{
    // Only the pointer is replaced: a layer already in the slot is not deleted, so release it
    // first through ClearLayer or DestroySignalLayer. The callback runs even when the value is
    // unchanged.
    if (index < 0 || index > 13) throw ERangeError();
    FLayersOfSignals[size_t(index)] = Value;
    if (FCallBackChangeProc) FCallBackChangeProc();
}

void TLayersOfSignals::ClearLayer(int Sn)
{
    // Deletes the layer without clearing its pixels or unregistering it from its screen.
    // DestroySignalLayer does both before coming here; ReleaseScreenLayers calls it when the
    // screen itself is going away.
    TTotalSignalLayer* l = GetLayerOfSignal(Sn);
    if (!l) return;
    // The slot is emptied before the delete, so code that looks the source up during the
    // destruction does not find a half-destroyed layer.
    FLayersOfSignals[size_t(Sn)] = nullptr;
    delete l;
    if (FCallBackChangeProc) FCallBackChangeProc();
}

void TLayersOfSignals::ClearLayerOfScreen(int Sn, const TSignalScreen* Screen)
{
    // The screen is compared because a source's layer may lie on another screen, which must keep
    // it when this one goes.
    TTotalSignalLayer* l = GetLayerOfSignal(Sn);
    if (l && l->GetSignalScreen() == Screen) ClearLayer(Sn);
}

// ---- TScopeCRT ----------------------------------------------------------------------------

TScopeCRT::TScopeCRT(QWidget* AOwner) : QFrame(AOwner)
{
    setObjectName(QStringLiteral("ScopeCRT"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    FSignalScreensGratic.fill(tgFull);
    // Until a format is chosen, every source goes to the single YT screen.
    FScreenDest.fill(1);
    // The setters strip the top byte before they compare, so this start value can never equal an
    // incoming colour, not even white (0xFFFFFF).
    FColor = 0xFFFFFFFFu;  // differs from any colour: the first setting applies
    FGraticColor = 0xFFFFFFFFu;
    SetGraticOrCRT_Color(true, GetScrElementColor(kScreenElementBackground));
    SetGraticOrCRT_Color(false, GetScrElementColor(18));
    FPersistTime.fill(1.0);
    FRefreshTime.fill(10.0);
    FColorGradeColor = {0, 0x800000u, 0x000080u, 0x008080u, 0x800080u, 0x808000u};
    FTekTime = UpdateTekTime();
    for (int n = 1; n <= 2; ++n) {
        FMemoBars[size_t(n)] = new TMyMemoBar(this);
        FMemoBars[size_t(n)]->setObjectName(QStringLiteral("MemoBar%1").arg(n));
        FMemoBars[size_t(n)]->hide();
    }
    // A later container takes over the global pointer from an earlier one.
    gCRT = this;
    InstallDisplayTraceSink();
}

TScopeCRT::~TScopeCRT()
{
    // A container that has been replaced by a newer one leaves the pointer, the trace sink and the
    // hint strip to its successor.
    if (gCRT == this) {
        gCRT = nullptr;
        RemoveDisplayTraceSink();
        SetHintScrAndDimensions(nullptr, 0, 0, 0);
    }
    // The screens are child widgets and Qt would delete them, but only after this object's members
    // are gone. Releasing the layers needs both the tables and the living screens, so it is done
    // here.
    for (int n = 1; n <= 4; ++n)
        if (FSignalScreens[size_t(n)]) {
            ReleaseScreenLayers(n, FSignalScreens[size_t(n)]);
            delete FSignalScreens[size_t(n)];
            FSignalScreens[size_t(n)] = nullptr;
        }
}

TBaseScreenFormats TScopeCRT::FactScreenFormat() const
{
    // The zoom format wins over the master format, and the automatic choice counts only while the
    // master is sfAuto. Switching the zoom off therefore brings the earlier format back without
    // its having been saved.
    if (FZoomScreenFormat != sfzOff) return FZoomScreenFormat;
    if (FMasterScreenFormat != sfAuto) return FMasterScreenFormat;
    return FScreenFormatForAutoMd;
}

bool TScopeCRT::IsZoomScreensEnable() const { return IsZoomFormat(FactScreenFormat()); }

bool TScopeCRT::IsZoomModeWithMainScreen() const
{
    const TBaseScreenFormats f = FactScreenFormat();
    // Callers must check IsZoomScreensEnable first; outside the zoom formats this asserts instead
    // of returning false.
    KASSERT(IsZoomFormat(f), QStringLiteral("Нельзя вызывать для не ZOOM-режимов"));
    return FormatInfo(f).MainScreen;
}

int TScopeCRT::GetScrForZoom(int Zoom) const
{
    // Returns the number of the screen that shows a zone, or 0 when the format is not a zoom
    // format or has no screen for that zone.
    if (!IsZoomScreensEnable() || Zoom < 1 || Zoom > 4) return 0;
    const TFormatInfo& info = FormatInfo(FactScreenFormat());
    const int first = info.ZoomFirst;
    const int zoomScreens = FNumberOfSignalScreens - first + 1;
    // Zone 2 joins zone 1 when the zones are combined; zones 3 and 4 go to the second zoom screen.
    // With sfz0_5YT2Z (3 screens, zoom from 2) zone 1 is on screen 2 and zone 3 on screen 3. With
    // sfz0_5YT1Z there is one zoom screen, so zone 2 gives 2 when combined and 0 otherwise.
    int idx;  // 0 the first zoom screen, 1 the second
    if (Zoom == 1) idx = 0;
    else if (Zoom == 2) idx = AreZoomZonesCombined() ? 0 : 1;
    else idx = 1;
    if (idx >= zoomScreens) return 0;
    return first + idx;
}

void TScopeCRT::SetSizeAndPosition(int aLeft, int aTop, int awidth, int aheight)
{
    // The lower bound of 4 just keeps the client height from going negative. The layout needs
    // more: LayoutVertically asserts at least 64 usable pixels, which for one screen means a
    // height of 81.
    if (awidth <= 0 || aheight < 4 || awidth > 65535 || aheight > 65535) throw ERangeError();
    setGeometry(aLeft, aTop, awidth, aheight);
    show();
    FClientCRT_Width = awidth - 1;
    FClientCRT_Height = aheight - 4;
    LayoutScreens();
    BuildScreens();
}

void TScopeCRT::SetScreenFormat(TScreenFormat aScreenFormat)
{
    // Acquisition is stopped before anything changes, because applying the format may delete
    // screens and layers that it draws into.
    BreakAcquisition(true);
    FMasterScreenFormat = aScreenFormat;
    ApplyScreenFormat();
}

void TScopeCRT::SetZoomFormat(TZoomScreenFormat Value)
{
    BreakAcquisition(true);
    FZoomScreenFormat = Value;
    ApplyScreenFormat();
}

void TScopeCRT::SetAutoFormatChoice(int Value)
{
    // The value is used directly as an enum number: 1 is sfYT, 2 is sf2YT and 3 is sf4YT. It has a
    // visible effect only while the zoom is off and the master format is sfAuto.
    KASSERT(Value >= 1 && Value <= 3, QStringLiteral("Assertion failure"));
    BreakAcquisition(true);
    FScreenFormatForAutoMd = TBaseScreenFormats(Value);
    ApplyScreenFormat();
}

void TScopeCRT::SetTwoColumnLayout(bool Value)
{
    if (Value == FTwoColumnsMayBe) return;
    FTwoColumnsMayBe = Value;
    // A single screen uses one column whatever the flag says, and before the first size there is
    // nothing to lay out. In both cases the stored flag is picked up by the next CountScreens.
    if (FNumberOfSignalScreens > 1 && FClientCRT_Width > 0) {
        LayoutScreens();
        BuildScreens();
    }
}

void TScopeCRT::SetScreenGratic(int ScreenN, TGraticule aGratic)
{
    if (ScreenN < 1 || ScreenN > 4) throw ERangeError();
    // Stored even when the screen does not exist at the moment; CreateGraticuleLayer applies it
    // when the screen is built.
    FSignalScreensGratic[size_t(ScreenN)] = aGratic;
    if (FSignalScreens[size_t(ScreenN)] && FGraticLayers[size_t(ScreenN)])
        FGraticLayers[size_t(ScreenN)]->SetGratic(aGratic);
}

void TScopeCRT::SetGraticOrCRT_Color(bool aCRT, uint32_t aColor)
{
    // Colours are stored without their top byte, the opacity. Where a layer or the palette needs
    // it, full opacity is put back with 0xFF000000.
    aColor &= 0xFFFFFFu;
    if (aCRT) {
        if (aColor == FColor) return;
        FColor = aColor;
        QPalette p = palette();
        // The container's own background shows between the screens, so it takes the same colour as
        // they do.
        p.setColor(QPalette::Window, QColor::fromRgb(ColorWordToQRgb(aColor | 0xFF000000u)));
        setPalette(p);
        for (int n = 1; n <= 4; ++n)
            if (TSignalScreen* s = FSignalScreens[size_t(n)]) s->SetColor(TScreenColor(aColor));
    } else {
        if (aColor == FGraticColor) return;
        FGraticColor = aColor;
        for (int n = 1; n <= 4; ++n)
            if (FGraticLayers[size_t(n)]) FGraticLayers[size_t(n)]->SetLayerColorAndOpacity(aColor | 0xFF000000u);
    }
}

void TScopeCRT::SetExtraLayer(uint8_t aExtraLayer)
{
    for (int n = 1; n <= 4; ++n)
        if (TSignalScreen* s = FSignalScreens[size_t(n)]) s->SetExtraLayer(aExtraLayer);
}

void TScopeCRT::ApplyColorElement(int element)
{
    if (element == kScreenElementBackground) {
        SetGraticOrCRT_Color(true, GetScrElementColor(element));
        if (DisplayWindowHooks().ScreenColor) DisplayWindowHooks().ScreenColor(GetScrElementColor(element) & 0xFFFFFFu);
    } else if (element == 18) {
        SetGraticOrCRT_Color(false, GetScrElementColor(element));
    } else if (element >= 0 && element <= 17) {
        // Only the elements that have a layer of their own: the colour of an
        // element without one never lands on the histogram.
        if (TScreenLayer* l = GetLayerOfSource(element)) l->SetLayerColorAndOpacity(GetScrElementColor(element));
    }
}

TSignalScreen* TScopeCRT::Screen(int n) const { return n >= 1 && n <= 4 ? FSignalScreens[size_t(n)] : nullptr; }

QRect TScopeCRT::ScreenGeometry(int n) const
{
    // Gives the result of the last layout. Numbers above the current screen count are not touched
    // by the layout, so they can still hold the rectangle of an earlier format.
    if (n < 1 || n > 4) throw ERangeError();
    return {FSignalScreensLeft[size_t(n)], FSignalScreensTop[size_t(n)], FSignalScreensWidth[size_t(n)],
            FSignalScreensHeight[size_t(n)]};
}

QRect TScopeCRT::RecordBarGeometry(int bar) const
{
    if (bar < 1 || bar > 2) throw ERangeError();
    // With one column, bar 2 has an empty, invalid rectangle.
    return FRecordBars[size_t(bar)];
}

bool TScopeCRT::RecordBarShown(int bar) const { return bar >= 1 && bar <= 2 && FRecordBarShown[size_t(bar)]; }

TMyMemoBar* TScopeCRT::RecordBar(int bar) const { return bar >= 1 && bar <= 2 ? FMemoBars[size_t(bar)] : nullptr; }

TGraticLayer* TScopeCRT::GraticuleLayer(int n) const { return n >= 1 && n <= 4 ? FGraticLayers[size_t(n)] : nullptr; }

int TScopeCRT::ScreenNumberOf(const TSignalScreen* screen) const
{
    // Returns 0 for null and for a screen that is not in the table, including one that was dropped
    // but not yet deleted by the event loop.
    for (int n = 1; n <= 4; ++n)
        if (screen && FSignalScreens[size_t(n)] == screen) return n;
    return 0;
}

int TScopeCRT::GetScreenDest(int Signal) const
{
    if (Signal < 0 || Signal > 14) throw ERangeError();
    return FScreenDest[size_t(Signal)];
}

// A destination of 0 is outside the range of Screen, so a source without a screen gives null.
TSignalScreen* TScopeCRT::GetSignalScreenForSignal(int Signal, bool) const { return Screen(GetScreenDest(Signal)); }

void TScopeCRT::SetDisplayScreenForSignal(int aSignal, int DisplayNum)
{
    if (aSignal < 0 || aSignal > 14) throw ERangeError();
    // Only YT screens may be a destination. With sfYTXY there is one, so a request for screen 2
    // becomes 1; with sfXY there are none and it becomes 0.
    if (FMasterScreenFormat != sfAuto) DisplayNum = std::min(DisplayNum, FNumberOf_YT_Screens);
    // While the zones are shown, the master format's choice (two screens of
    // an autoscale, say) waits: it names screens that are now the zones'.
    // Leaving the zoom format assigns every source again.
    if (IsZoomScreensEnable()) DisplayNum = MainTraceScreenOfZoomFormat(FactScreenFormat());
    DisplayNum = std::max(DisplayNum, 0);
    const int old = FScreenDest[size_t(aSignal)];
    // A layer is not moved between screens: it is destroyed here, and GetSignalLayer makes a new
    // one on the new screen when it is next asked for. An unchanged destination keeps its trace.
    if (old != DisplayNum && HasDestinationLayer(aSignal)) DestroySignalLayer(aSignal);
    FScreenDest[size_t(aSignal)] = uint8_t(DisplayNum);
}

void TScopeCRT::BeginUpdate()
{
    // Calls must be paired, and no screen may be built or dropped in between: EndUpdate goes
    // through the table as it is then, so a new screen would get an end without a beginning.
    for (int n = 1; n <= 4; ++n)
        if (TSignalScreen* s = FSignalScreens[size_t(n)]) s->BeginUpdate();
}

void TScopeCRT::EndUpdate()
{
    for (int n = 1; n <= 4; ++n)
        if (TSignalScreen* s = FSignalScreens[size_t(n)]) s->EndUpdate();
}

void TScopeCRT::UpdateAllScreens()
{
    for (int n = 1; n <= 4; ++n)
        if (TSignalScreen* s = FSignalScreens[size_t(n)]) s->UpdateAllScreen();
}

// Above what LayoutVertically asserts for one column, which works out as 80 plus the number of
// screens. Four screens need 84, and this gives 88.
int TScopeCRT::GetScopeCRTMinHeight() const { return 2 * FNumberOfSignalScreens + 80; }

// ---- layout ----------------------------------------------------------------------------------

void TScopeCRT::ApplyScreenFormat()
{
    // The layout comes first because BuildScreens compares the existing screens with the new
    // counts and rectangles. Before the first size is known only the counts are set, and the
    // screens follow from SetSizeAndPosition.
    LayoutScreens();
    if (FClientCRT_Width > 0) BuildScreens();
    const TBaseScreenFormats f = FactScreenFormat();
    if (IsZoomFormat(f)) {
        const uint8_t d = MainTraceScreenOfZoomFormat(f);
        for (int s = 0; s <= 14; ++s) {
            // Traces on dropped screens went with them in BuildScreens; this removes those on a
            // surviving screen that is no longer the source's destination. Destination 0 means
            // there is no layer to remove.
            if (FScreenDest[size_t(s)] != d && FScreenDest[size_t(s)] != 0 && HasDestinationLayer(s)) DestroySignalLayer(s);
            FScreenDest[size_t(s)] = d;
        }
    } else if (FNumberOf_YT_Screens <= 1) {
        // With one YT screen, or none as in sfXY, there is no choice and every source gets 1 or 0.
        // With several YT screens the destinations stay as they are until
        // SetDisplayScreenForSignal is called.
        for (int s = 0; s <= 14; ++s) {
            const uint8_t d = uint8_t(FNumberOf_YT_Screens);
            if (FScreenDest[size_t(s)] != d && FScreenDest[size_t(s)] != 0 && HasDestinationLayer(s)) DestroySignalLayer(s);
            FScreenDest[size_t(s)] = d;
        }
    }
}

int TScopeCRT::ColumnOf(int n) const { return (FColumns == 2 && n >= FColumn2First) ? 2 : 1; }

int TScopeCRT::ColumnCount(int column) const
{
    int k = 0;
    for (int n = 1; n <= FNumberOfSignalScreens; ++n)
        if (ColumnOf(n) == column) ++k;
    return k;
}

void TScopeCRT::CountScreens()
{
    // Derives the counts and the columns from the format. It needs no size, so other methods can
    // rely on the numbers before the container has been given one.
    const TFormatInfo& info = FormatInfo(FactScreenFormat());
    FNumberOfSignalScreens = info.Count;
    FIndexOfXY_Screen = info.XY;
    FNumberOf_YT_Screens = info.Count - (info.XY ? 1 : 0);
    FColumns = (FTwoColumnsMayBe && info.Count > 1) ? 2 : 1;
    // An XY screen has column 2 to itself; otherwise the screens are split with the larger part on
    // the right. Four screens give 3, so two in each column; three zoom screens give 2, so the
    // main screen is left and both zoom screens are right.
    FColumn2First = info.XY ? info.XY : info.Count / 2 + 1;
    // The columns must be settled before this loop, since ColumnOf and ColumnCount read them. For
    // sf2YTXY in two columns the heights become 4, 4 and 8 eighths instead of the table's 2, 2 and
    // 4.
    for (int n = 1; n <= 4; ++n) {
        if (n > info.Count) FSignalScreensHeight_8[size_t(n)] = 0;
        else if (info.Count == 1) FSignalScreensHeight_8[size_t(n)] = 8;
        else if (FColumns == 2) FSignalScreensHeight_8[size_t(n)] = 8 / ColumnCount(ColumnOf(n));
        else FSignalScreensHeight_8[size_t(n)] = info.Shares[size_t(n - 1)];
    }
}

void TScopeCRT::LayoutScreens()
{
    CountScreens();
    if (FClientCRT_Width <= 0) return;
    // Vertical first: the XY screen is square, and its width is worked out from the height found
    // here.
    LayoutVertically();
    LayoutHorizontally();
    for (int n = 1; n <= 2; ++n) {
        TMyMemoBar* bar = FMemoBars[size_t(n)];
        const QRect r = FRecordBars[size_t(n)];
        if (FRecordBarShown[size_t(n)] && r.isValid()) {
            bar->setGeometry(r);
            bar->show();
        } else {
            bar->hide();
        }
    }
}

void TScopeCRT::LayoutVertically()
{
    const int H = FClientCRT_Height;
    // The column with more screens sets the common top and the position of the record bars; column
    // 1 does so on a tie.
    const int ref = (FColumns == 2 && ColumnCount(2) > ColumnCount(1)) ? 2 : 1;
    FRecordBarShown[1] = true;
    FRecordBarShown[2] = FColumns == 2;
    // What is left for screens and gaps after one spare pixel, the 11-pixel record bar and one
    // pixel per screen. A client height of 400 with four screens in one column gives 400 - 1 - 11
    // - 4 = 384.
    const int E = H - 1 - 11 - ColumnCount(ref);
    KASSERT(E >= 64, QStringLiteral("Assertion failure"));
    std::array<int, 3> total{}, gap{};
    for (int col = 1; col <= FColumns; ++col) {
        std::vector<int> members;
        for (int n = 1; n <= FNumberOfSignalScreens; ++n)
            if (ColumnOf(n) == col) members.push_back(n);
        const int k = int(members.size());
        // One pixel per screen is held back for the +1 added to each height below, so the sum
        // cannot exceed E. With E = 384 and four screens, Y is 380 and a share of 2 eighths is 95
        // pixels before rounding.
        const int Y = E - k;
        int sum = 0;
        for (int n : members) {
            const int h = RoundDownToStep(int(double(Y) / 8.0 * FSignalScreensHeight_8[size_t(n)])) + 1;
            FSignalScreensHeight[size_t(n)] = h;
            sum += h;
        }
        // Rounding down leaves pixels over. Each screen is served once, the tallest first and the
        // lower number on a tie, and grows by one grid step if that is less than what remains. A
        // lone screen is not enlarged.
        if (k >= 2) {
            int R = E - sum;
            std::vector<bool> served(size_t(k), false);
            for (int round = 0; round < k; ++round) {
                int best = -1;
                for (int i = 0; i < k; ++i)
                    if (!served[size_t(i)] &&
                        (best < 0 || FSignalScreensHeight[size_t(members[size_t(i)])] >
                                         FSignalScreensHeight[size_t(members[size_t(best)])]))
                        best = i;
                if (best < 0) break;
                int& h = FSignalScreensHeight[size_t(members[size_t(best)])];
                // The heights are a rounded value plus 1, so the step is looked up for h - 1.
                const int s = GridStep(h - 1);
                if (s < R) {
                    h += s;
                    R -= s;
                }
                served[size_t(best)] = true;
            }
        }
        total[size_t(col)] = 0;
        for (int n : members) total[size_t(col)] += FSignalScreensHeight[size_t(n)];
        // The gaps lie above the first screen, below each screen and below the record bar, which
        // makes k + 2. With E = 384, four screens and a total of 364, each gap is 20 / 6 = 3
        // pixels.
        gap[size_t(col)] = (E - total[size_t(col)]) / (k + 2);
    }
    // Both columns start at the same top even if their gaps differ. In the example above the top
    // is 4 and the bar starts at 4 + 364 + 4 * 4 = 384, leaving 5 pixels under its 11 in a height
    // of 400.
    const int firstTop = gap[size_t(ref)] + 1;
    for (int col = 1; col <= FColumns; ++col) {
        int y = firstTop;
        for (int n = 1; n <= FNumberOfSignalScreens; ++n) {
            if (ColumnOf(n) != col) continue;
            FSignalScreensTop[size_t(n)] = y;
            y += FSignalScreensHeight[size_t(n)] + gap[size_t(col)] + 1;
        }
        // Both bars use this one position, so they stand level even when the columns hold
        // different numbers of screens.
        if (col == ref) FRecordBarsTop = y;
    }
}

void TScopeCRT::LayoutHorizontally()
{
    const int W = FClientCRT_Width;
    const int xy = FIndexOfXY_Screen;
    const int xyHeight = xy ? FSignalScreensHeight[size_t(xy)] : 0;
    std::array<int, 3> colWidth{}, colLeft{}, scrWidth{}, scrLeft{};
    std::array<bool, 3> xyOnly{};
    // A column holds only the XY screen with sfXY, or as column 2 of an XY format.
    xyOnly[1] = FNumberOfSignalScreens == 1 && xy == 1;
    xyOnly[2] = FColumns == 2 && xy != 0;
    if (FColumns == 1) {
        colWidth[1] = W;
    } else {
        // The XY column gets just the width of its square plus 4 pixels, but at most 65 percent of
        // the whole; without an XY screen the columns are halves.
        colWidth[2] = xy ? std::min(W * 65 / 100, xyHeight + 4) : W / 2;
        colWidth[1] = W - colWidth[2];
    }
    for (int col = 1; col <= FColumns; ++col) {
        // An XY screen alone in its column has 2 extra pixels on each side, taken off again below.
        // Other widths are 37 plus a multiple of 50, so that 36 pixels beside the graticule leave
        // it 50 * m + 1 wide: a column of 999 gives a screen of 987 and a graticule of 951.
        if (xyOnly[size_t(col)])
            scrWidth[size_t(col)] = std::min(RoundDownToStep(colWidth[size_t(col)] - 5) + 1, xyHeight) + 4;
        else
            scrWidth[size_t(col)] = (colWidth[size_t(col)] - 37) / 50 * 50 + 37;
    }
    if (FColumns == 2) {
        const int left1 = colWidth[1] - scrWidth[1], left2 = colWidth[2] - scrWidth[2];
        // Two leftovers too small for a step may be enough together, and column 1 then gets it.
        // For W = 1040 each half of 520 fits 487 and leaves 33; together that is 66, so screen 1
        // becomes 537 wide.
        if (left1 + left2 >= 50 && !xyOnly[1]) scrWidth[1] += 50;
        // The rest is shared so that the screens stand closer to each other than to the outer
        // edges. With 537 and 487 in 1040, S is 16, screen 1 starts at 5 and column 2 at 545, with
        // its screen at 547.
        const int S = W - scrWidth[1] - scrWidth[2];
        const int share2 = S / 2, share1 = S - share2;
        colWidth[1] = scrWidth[1] + share1;
        colWidth[2] = scrWidth[2] + share2;
        colLeft[1] = 0;
        colLeft[2] = colWidth[1];
        scrLeft[1] = share1 * 2 / 3;
        scrLeft[2] = colLeft[2] + share2 / 3;
    } else {
        colLeft[1] = 0;
        scrLeft[1] = (colWidth[1] - scrWidth[1]) / 2;
    }
    for (int n = 1; n <= FNumberOfSignalScreens; ++n) {
        const int col = ColumnOf(n);
        if (n != xy) {
            if (scrWidth[size_t(col)] < 37) throw ERangeError();
            FSignalScreensWidth[size_t(n)] = scrWidth[size_t(col)];
            FSignalScreensLeft[size_t(n)] = scrLeft[size_t(col)];
            continue;
        }
        if (xyOnly[size_t(col)]) {
            FSignalScreensWidth[size_t(n)] = scrWidth[size_t(col)] - 4;
            FSignalScreensLeft[size_t(n)] = scrLeft[size_t(col)] + 2;
        } else {
            // An XY screen shares a column with YT screens only in the one-column layout; with two
            // columns it is alone in column 2.
            KASSERT(col == 1, QStringLiteral("Assertion failure"));
            const int cw = colWidth[size_t(col)];
            // As wide as it is high if that leaves 4 pixels of the column free, otherwise narrowed
            // to the grid.
            const int w = xyHeight <= cw - 4 ? xyHeight : std::min(xyHeight, RoundDownToStep(cw - 5) + 1);
            FSignalScreensWidth[size_t(n)] = w;
            FSignalScreensLeft[size_t(n)] = colLeft[size_t(col)] + (cw - w) / 2;
        }
        // The XY screen is square.
        const int w = FSignalScreensWidth[size_t(n)];
        // The width is at most the height by now, so cutting the height is enough to make the
        // square. It is then centred in its slot: 301 high and 251 wide moves the top down by 25.
        if (w < FSignalScreensHeight[size_t(n)]) {
            FSignalScreensTop[size_t(n)] += (FSignalScreensHeight[size_t(n)] - w) / 2;
            FSignalScreensHeight[size_t(n)] = w;
        }
    }
    // The height of 11 must match the 11 pixels reserved in LayoutVertically. Under a YT screen
    // the bar starts 16 pixels inside the left edge and ends 11 before the right one.
    for (int col = 1; col <= 2; ++col) {
        if (col > FColumns) {
            FRecordBars[size_t(col)] = QRect();
            continue;
        }
        if (xyOnly[size_t(col)])
            FRecordBars[size_t(col)] = QRect(colLeft[size_t(col)] + 5, FRecordBarsTop, colWidth[size_t(col)] - 10, 11);
        else
            FRecordBars[size_t(col)] = QRect(scrLeft[size_t(col)] + 16, FRecordBarsTop, scrWidth[size_t(col)] - 27, 11);
    }
}

QString TScopeCRT::ExpectedScreenName(int n) const
{
    // The index is 0 in formats without an XY screen, which no screen number matches.
    if (n == FIndexOfXY_Screen) return QStringLiteral("Screen_XY");
    const TBaseScreenFormats f = FactScreenFormat();
    // Zoom screens are numbered from 1 among themselves: with a main screen, screen 2 is
    // ZoomScreen1. BuildScreens compares these names, so a screen whose role changes is rebuilt
    // even if its size stays the same.
    if (IsZoomFormat(f) && n >= FormatInfo(f).ZoomFirst)
        return QStringLiteral("ZoomScreen%1").arg(FormatInfo(f).MainScreen ? n - 1 : n);
    return QStringLiteral("SignalScreen%1").arg(n);
}

void TScopeCRT::CreateGraticuleLayer(int n)
{
    TSignalScreen* s = FSignalScreens[size_t(n)];
    const bool xy = n == FIndexOfXY_Screen;
    // A YT screen keeps 36 pixels of its width outside the graticule, while an XY screen is
    // covered completely. The trace layers use the same widths and must be changed together with
    // this one.
    const int w = xy ? FSignalScreensWidth[size_t(n)] : FSignalScreensWidth[size_t(n)] - 36;
    auto* g = new TGraticLayer(QStringLiteral("Grig_Scr%1").arg(n), w, FSignalScreensHeight[size_t(n)],
                               kGraticuleRank, xy);
    FGraticLayers[size_t(n)] = g;
    g->SetSignalScreenAndRegisterSelfInIt(s);
    g->SetLayerColorAndOpacity(FGraticColor | 0xFF000000u);
    g->SetNumberDivY(8);
    g->SetGratic(FSignalScreensGratic[size_t(n)]);
    s->AssignGraticuleWidth(w);
}

void TScopeCRT::ReleaseScreenLayers(int n, TSignalScreen* screen)
{
    // One batch around the whole release, so the screen is not copied to the window after each
    // layer.
    screen->BeginUpdate();
    // Overlays first: they refer to the traces of the screen.
    ReleaseOverlaysOf(screen);
    // Released while every other layer of the screen still exists: their pixels are recomposed.
    for (auto& zone : FZoomLayers)
        for (TTotalSignalLayer*& l : zone)
            if (l && l->GetSignalScreen() == screen) ReleaseLayer(l);
    for (TTotalSignalLayer*& l : FOverlayLayers)
        if (l && l->GetSignalScreen() == screen) ReleaseLayer(l);
    // Main traces are in the shared table, where only those lying on this screen may be deleted.
    for (int src = 0; src <= 13; ++src) LayersOfSignals().ClearLayerOfScreen(src, screen);
    // The pixels of the released traces are composed when the batch ends,
    // so the graticule and the frame, which leave the screen's table without
    // being unregistered, go after it.
    screen->EndUpdate();
    delete FGraticLayers[size_t(n)];
    FGraticLayers[size_t(n)] = nullptr;
    // FNScreenForFrame can keep its old number, because GetMagnifierLayer tests the pointer before
    // it.
    if (FMagnifier && FMagnifier->GetSignalScreen() == screen) {
        delete FMagnifier;
        FMagnifier = nullptr;
    }
}

void TScopeCRT::DropScreen(int n)
{
    // A reference to the table slot, so that clearing it at the end lets BuildScreens see the
    // place as free. The screen must exist when this is called.
    TSignalScreen*& s = FSignalScreens[size_t(n)];
    ReleaseScreenLayers(n, s);
    // The screen may be on the call stack now (its mouse, its pop-up): it
    // goes from the event loop, and the new screens are built at once.
    s->Retire();
    s = nullptr;
}

void TScopeCRT::BuildScreens()
{
    const TBaseScreenFormats f = FactScreenFormat();
    for (int n = 1; n <= 4; ++n) {
        TSignalScreen*& s = FSignalScreens[size_t(n)];
        const bool wanted = n <= FNumberOfSignalScreens;
        const QString name = wanted ? ExpectedScreenName(n) : QString();
        // A screen survives, traces included, only if its size and name are unchanged, since the
        // layers were made for that size. A different position alone is handled below by moving
        // it.
        if (s && (!wanted || s->width() != FSignalScreensWidth[size_t(n)] ||
                  s->height() != FSignalScreensHeight[size_t(n)] || s->objectName() != name))
            DropScreen(n);
        if (!wanted) continue;
        if (!s) {
            s = new TSignalScreen(this);
            int zoomNr = 0;
            if (IsZoomFormat(f) && n >= FormatInfo(f).ZoomFirst) zoomNr = FormatInfo(f).MainScreen ? n - 1 : n;
            s->AssignZoomScreenNumber(zoomNr);
            s->setObjectName(name);
            s->SetColor(TScreenColor(FColor));
            s->SetDimensionAndScreenColor(FSignalScreensLeft[size_t(n)], FSignalScreensTop[size_t(n)],
                                          FSignalScreensWidth[size_t(n)], FSignalScreensHeight[size_t(n)]);
            s->FillScrWithDefaultColor();
            s->SetXY(n == FIndexOfXY_Screen);
            // The graticule reads the screen's rectangle and the XY index, and registers with the
            // screen, so it comes after the dimensions are set.
            CreateGraticuleLayer(n);
            s->SetTB_AB_Zone(FZoneWidth1, FZoneBegin1);
            s->show();
        } else if (s->x() != FSignalScreensLeft[size_t(n)] || s->y() != FSignalScreensTop[size_t(n)]) {
            s->move(FSignalScreensLeft[size_t(n)], FSignalScreensTop[size_t(n)]);
        }
    }
    // Requested on every build, because new or moved screens need their signal labels drawn again.
    RequestSignalLabelsRedraw();
    // The hint strip is made again over the new screens.
    SetHintScrAndDimensions(this, 0, 0, FClientCRT_Width);
}

// ---- layers made on request ------------------------------------------------------------------

TTotalSignalLayer* TScopeCRT::GetLayerOfSignal(int aSignal) const { return LayersOfSignals().GetLayerOfSignal(aSignal); }

bool TScopeCRT::IsTheSignalOnTheScreen(int aSignal, const TSignalScreen* aScreen) const
{
    const TTotalSignalLayer* l = GetLayerOfSignal(aSignal);
    return l && aScreen && l->GetSignalScreen() == aScreen;
}

TTotalSignalLayer* TScopeCRT::GetSignalLayer(int aSignal, TPlotterKind aPlotter, TInkKind aInk)
{
    // Returns the main trace layer of a source, making it on its destination screen if there is
    // none. Null means the source has no screen now, or for source 12 that the format has no XY
    // screen; callers must expect it.
    if (aSignal < 0 || aSignal > 13) throw ERangeError();
    if (aSignal == 12) return FIndexOfXY_Screen ? Get_XY_SignalLayer(aInk) : nullptr;
    TTotalSignalLayer* l = GetLayerOfSignal(aSignal);
    if (!l) {
        TSignalScreen* s = GetSignalScreenForSignal(aSignal, true);
        if (!s) return nullptr;
        // A new database layer shows the whole picture again.
        if (aSignal == snDB) InvalidateDataBase();
        const int n = ScreenNumberOf(s);
        const bool xy = n == FIndexOfXY_Screen;
        const int w = xy ? s->width() : s->width() - 36;
        // Held here until the list of traces has it: a layer the screen
        // refused, or one whose first painting failed, goes again.
        auto made = std::make_unique<TTotalSignalLayer>(QStringLiteral("SignalLayer_") + SignalShortName(aSignal),
                                                        w, s->height(), SignalLayerRank(aSignal), xy);
        made->SetSignalOfLayer(aSignal);
        made->SetZoomZoneOfLayer(0);
        try {
            made->SetSignalScreenAndRegisterSelfInIt(s);
            made->SetLayerColorAndOpacity(GetSignalColorOpaque(aSignal, false));
        } catch (...) {
            // The screen must forget the layer before the unique_ptr deletes it during unwinding,
            // or it would keep a pointer to freed memory.
            if (made->GetSignalScreen()) made->UnRegisterSelfFromScreen();
            throw;
        }
        l = made.release();
        LayersOfSignals().SetLayerOfSignal(aSignal, l);
    }
    // Also done for a layer that already existed, so asking with another plotter or ink converts
    // it in place.
    FitKind(l, aSignal, aPlotter, aInk, GetSignalColor(aSignal, false));
    return l;
}

void TScopeCRT::DestroySignalLayer(int aSignal)
{
    TTotalSignalLayer* l = GetLayerOfSignal(aSignal);
    if (!l) return;
    // Markers refer to their parent trace and go first. Clearing and unregistering need the layer
    // alive, so the table deletes it last.
    DestroyMarkersOfParent(l);
    l->ClearMe();
    if (l->GetSignalScreen()) l->UnRegisterSelfFromScreen();
    LayersOfSignals().ClearLayer(aSignal);
}

void TScopeCRT::DestroyAllLayersOfSignal(int aSignal)
{
    // Source 14 has only its histogram layer, and source 13 is not handled by this call. Zone
    // layers exist for sources 0 to 11, so source 12 ends after its main layer.
    if (aSignal == 14) DestroyHistLayer();
    if (aSignal < 0 || aSignal > 12) return;
    DestroySignalLayer(aSignal);
    if (aSignal <= 11)
        for (int z = 1; z <= 4; ++z) DestroyZoomSignalLayer(aSignal, z);
}

void TScopeCRT::FinishAllSignalLayers()
{
    for (int s = 0; s <= 13; ++s)
        if (TTotalSignalLayer* l = GetLayerOfSignal(s)) l->FinishOfSignal(true);
    for (int z = 1; z <= 4; ++z)
        for (TTotalSignalLayer* l : FZoomLayers[size_t(z)])
            if (l) l->FinishOfSignal(true);
}

void TScopeCRT::ReleaseLayer(TTotalSignalLayer*& l)
{
    // For layers held in the container's own tables. The pointer is taken by reference, so the
    // slot itself becomes null and the next request makes a new layer.
    if (!l) return;
    DestroyMarkersOfParent(l);
    l->ClearMe();
    if (l->GetSignalScreen()) l->UnRegisterSelfFromScreen();
    delete l;
    l = nullptr;
}

void TScopeCRT::ApplyGradeColors(TTotalSignalLayer* l, bool grey, uint32_t c)
{
    // Indexed by zone from 1 to 5, with entry 0 as filler. In grey mode the source's own colour is
    // taken at these lightness levels; otherwise the grade colours common to all sources are used.
    static const double GradeGreyLevels[6] = {0, 60, 90, 140, 195, 230};
    // The zones take their opacity from the source colour, so a half-transparent trace stays so
    // when graded.
    const uint32_t opacity = c & 0xFF000000u;
    for (int z = 1; z <= 5; ++z) {
        const uint32_t rgb = grey ? ColorWithLightness(c & 0xFFFFFFu, GradeGreyLevels[z])
                                  : (FColorGradeColor[size_t(z)] & 0xFFFFFFu);
        l->SetZoneColors(z, rgb | opacity);
    }
}

void TScopeCRT::FitKind(TTotalSignalLayer* l, int source, TPlotterKind aPlotter, TInkKind aInk, uint32_t colour)
{
    // Nothing is done when plotter and ink already match, so the layer getters can call this on
    // every request without changing the layer.
    if (l->GetPlotterKind() == aPlotter && l->GetInkKind() == aInk) return;
    // Overlays pass -1 because they belong to no source. They get fixed times of 2 and 10 and no
    // grey scaling, and must not index the per-source arrays.
    const bool overlay = source < 0;
    l->ChangeKindOfSignalLayer(aPlotter, overlay ? 2.0 : FPersistTime[size_t(source)], aInk,
                               overlay ? 10.0 : FRefreshTime[size_t(source)]);
    ApplyGradeColors(l, !overlay && FGrayScalins[size_t(source)], colour);
}

bool TScopeCRT::IsSecondZoneOfZoomScreen(int Z) const
{
    // True if a lower-numbered zone is on the same screen. With combined zones in sfz0_5YT2Z,
    // zones 1 and 2 share screen 2 and zones 3 and 4 share screen 3, so 2 and 4 are second.
    const int scr = GetScrForZoom(Z);
    if (scr == 0) return false;
    for (int z = 1; z < Z; ++z)
        if (GetScrForZoom(z) == scr) return true;
    return false;
}

uint8_t TScopeCRT::GetLayerNumberForZoomSignal(int aSignal, bool SecondZoom) const
{
    // Two zones on one screen may both show the same source; the offset keeps their layers from
    // asking for the same rank.
    return uint8_t(SignalLayerRank(aSignal) + (SecondZoom ? kSecondZoneRankOffset : 0));
}

TTotalSignalLayer* TScopeCRT::GetZoomLayerOfSignal(int aSignal, int Zoom) const
{
    if (aSignal < 0 || aSignal > 11 || Zoom < 1 || Zoom > 4) throw ERangeError();
    return FZoomLayers[size_t(Zoom)][size_t(aSignal)];
}

TTotalSignalLayer* TScopeCRT::GetZoomSignalLayer(int aSignal, int Zoom, TPlotterKind aPlotter, TInkKind aInk)
{
    if (aSignal < 0 || aSignal > 11 || Zoom < 1 || Zoom > 4) throw ERangeError();
    TTotalSignalLayer*& l = FZoomLayers[size_t(Zoom)][size_t(aSignal)];
    const bool second = IsSecondZoneOfZoomScreen(Zoom);
    TSignalScreen* s = Screen(GetScrForZoom(Zoom));
    // The rank and the size are fixed when a layer is made, so a change of role or screen means a
    // new layer. If the zone has no screen any more, the old layer is released and the result is
    // null.
    if (l && (FZoomSecond[size_t(Zoom)][size_t(aSignal)] != second || l->GetSignalScreen() != s))
        ReleaseLayer(l);
    if (!l) {
        if (!s) return nullptr;
        l = new TTotalSignalLayer(QStringLiteral("GignalLayer_Z%1_").arg(Zoom) + SignalShortName(aSignal),
                                  s->width() - 36, s->height(), GetLayerNumberForZoomSignal(aSignal, second), false);
        // Remembered next to the layer, to notice on a later request that the zone has become
        // first or second.
        FZoomSecond[size_t(Zoom)][size_t(aSignal)] = second;
        l->SetSignalOfLayer(aSignal);
        l->SetZoomZoneOfLayer(Zoom);
        l->SetSignalScreenAndRegisterSelfInIt(s);
        l->SetLayerColorAndOpacity(GetSignalColorOpaque(aSignal, second));
    }
    FitKind(l, aSignal, aPlotter, aInk, GetSignalColor(aSignal, second));
    return l;
}

void TScopeCRT::DestroyZoomSignalLayer(int aSignal, int Zoom)
{
    if (aSignal < 0 || aSignal > 11 || Zoom < 1 || Zoom > 4) throw ERangeError();
    ReleaseLayer(FZoomLayers[size_t(Zoom)][size_t(aSignal)]);
}

void TScopeCRT::DestroyZoneLayers(int Z)
{
    for (int s = 0; s <= 11; ++s) DestroyZoomSignalLayer(s, Z);
}

bool TScopeCRT::IsTheZoomZoneSignalOnTheZoomScreen(int aSignal, int Zone, const TSignalScreen* aScreen) const
{
    const TTotalSignalLayer* l = GetZoomLayerOfSignal(aSignal, Zone);
    return l && aScreen && l->GetSignalScreen() == aScreen;
}

TTotalSignalLayer* TScopeCRT::Get_XY_SignalLayer(TInkKind aInk)
{
    KASSERT(FIndexOfXY_Screen != 0 && Screen(FIndexOfXY_Screen), QStringLiteral("XY-Screen is absent"));
    TSignalScreen* s = Screen(FIndexOfXY_Screen);
    TTotalSignalLayer* l = GetLayerOfSignal(12);
    // The layer can still belong to another screen, and is then destroyed and made again on the
    // present XY screen.
    if (l && l->GetSignalScreen() != s) {
        DestroySignalLayer(12);
        l = nullptr;
    }
    if (!l) {
        l = new TTotalSignalLayer(QStringLiteral("XY-SignalLayer"), s->width(), s->height(), 18, true);
        l->SetSignalOfLayer(12);
        l->SetZoomZoneOfLayer(0);
        l->SetSignalScreenAndRegisterSelfInIt(s);
        l->SetLayerColorAndOpacity(GetSignalColorOpaque(12, false));
        LayersOfSignals().SetLayerOfSignal(12, l);
    }
    // The XY trace is drawn as points whatever plotter the caller of GetSignalLayer asked for;
    // only the ink is passed on.
    FitKind(l, 12, tpkPoint, aInk, GetSignalColor(12, false));
    return l;
}

TTotalSignalLayer* TScopeCRT::OverlayLayerOnScr(int Scr) const
{
    if (Scr < 1 || Scr > 4) throw ERangeError();
    return FOverlayLayers[size_t(Scr)];
}

TTotalSignalLayer* TScopeCRT::GetOverlayLayerOnScr(int Scr, TPlotterKind aPlotter, TInkKind aInk)
{
    if (Scr < 1 || Scr > 4) throw ERangeError();
    TTotalSignalLayer*& l = FOverlayLayers[size_t(Scr)];
    // After a change to a format with fewer YT screens, the overlay of a number that is no longer
    // a YT screen is released, and null is returned below.
    if (l && Scr > FNumberOf_YT_Screens) ReleaseLayer(l);
    if (!l) {
        TSignalScreen* s = Screen(Scr);
        if (!s || Scr > FNumberOf_YT_Screens || Scr == FIndexOfXY_Screen) return nullptr;
        l = new TTotalSignalLayer(QStringLiteral("OverlayLayer_Scr%1").arg(Scr), s->width() - 36, s->height(), 46,
                                  false);
        l->SetSignalScreenAndRegisterSelfInIt(s);
        // The top byte is the opacity, so this is white at about half strength.
        l->SetLayerColorAndOpacity(0x80FFFFFFu);
    }
    FitKind(l, -1, aPlotter, aInk, 0x80FFFFFFu);
    l->SetDBLayer(true);
    return l;
}

void TScopeCRT::DestroyOverlayLayerOnScr(int Scr)
{
    if (Scr < 1 || Scr > 4) throw ERangeError();
    ReleaseLayer(FOverlayLayers[size_t(Scr)]);
}

// ---- persistence and colour grading ---------------------------------------------------------------

void TScopeCRT::OtrabotatjPreryvaniePoTajmeru()
{
    // Ages the points of the main traces 0 to 12 and of all zone traces in one batch, so each
    // screen is copied at most once per timer tick.
    BeginUpdate();
    try {
        FTekTime = UpdateTekTime();
        for (int s = 0; s <= 11; ++s) {
            if (TTotalSignalLayer* l = GetLayerOfSignal(s)) l->SostaritjTochki(false);
            for (int z = 1; z <= 4; ++z)
                if (TTotalSignalLayer* l = FZoomLayers[size_t(z)][size_t(s)]) l->SostaritjTochki(false);
        }
        if (TTotalSignalLayer* l = GetLayerOfSignal(12)) l->SostaritjTochki(false);
    } catch (...) {
        // The batch must be closed on failure too, otherwise the screens would stay inside it and
        // stop copying to their windows.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TScopeCRT::SetPersistanceTime(int source, double Time)
{
    if (source < 0 || source > 13) throw ERangeError();
    // Kept for layers that do not exist yet: FitKind passes it on when it sets a layer's kind.
    // Layers that exist get the new time at once.
    FPersistTime[size_t(source)] = Time;
    if (TTotalSignalLayer* l = GetLayerOfSignal(source)) l->SetPersistanceTime(Time);
    if (source <= 11)
        for (int z = 1; z <= 4; ++z)
            if (TTotalSignalLayer* l = FZoomLayers[size_t(z)][size_t(source)]) l->SetPersistanceTime(Time);
}

void TScopeCRT::SetRefreshTime(int source, double Time)
{
    if (source < 0 || source > 13) throw ERangeError();
    FRefreshTime[size_t(source)] = Time;
    if (TTotalSignalLayer* l = GetLayerOfSignal(source)) l->SetRefreshTime(Time);
    if (source <= 11)
        for (int z = 1; z <= 4; ++z)
            if (TTotalSignalLayer* l = FZoomLayers[size_t(z)][size_t(source)]) l->SetRefreshTime(Time);
}

void TScopeCRT::SetGrayScaling(int source, bool aGaryScaling)
{
    if (source < 0 || source > 13) throw ERangeError();
    FGrayScalins[size_t(source)] = aGaryScaling;
    TTotalSignalLayer* l = GetLayerOfSignal(source);
    if (!l) return;
    ApplyGradeColors(l, aGaryScaling, GetSignalColor(source, false));
    if (source <= 11)
        for (int z = 1; z <= 4; ++z)
            if (TTotalSignalLayer* zl = FZoomLayers[size_t(z)][size_t(source)])
                ApplyGradeColors(zl, aGaryScaling, GetSignalColor(source, false));
    // The database picture was made with the old zone colours, so it is brought up to date here.
    if (source == 13) l->UpdateDatabase();
}

void TScopeCRT::SetColorGradeZoneColor(int nz, uint32_t Color)
{
    if (nz < 1 || nz > 5) throw ERangeError();
    FColorGradeColor[size_t(nz)] = Color;
    // The grey flags do not change: setting each one again is the way to have the new colour
    // applied.
    for (int s = 0; s <= 13; ++s) SetGrayScaling(s, FGrayScalins[size_t(s)]);
}

double TScopeCRT::PersistTime(int source) const
{
    if (source < 0 || source > 13) throw ERangeError();
    return FPersistTime[size_t(source)];
}

double TScopeCRT::RefreshTime(int source) const
{
    if (source < 0 || source > 13) throw ERangeError();
    return FRefreshTime[size_t(source)];
}

bool TScopeCRT::GrayScaling(int source) const
{
    if (source < 0 || source > 13) throw ERangeError();
    return FGrayScalins[size_t(source)];
}

uint32_t TScopeCRT::ColorGradeZoneColor(int nz) const
{
    if (nz < 1 || nz > 5) throw ERangeError();
    return FColorGradeColor[size_t(nz)];
}

void TScopeCRT::ClearScreens()
{
    // The frame goes before the screens, while its screen can still be told and its zoom frame
    // variable reset; ReleaseScreenLayers would just delete it.
    DestroyFrameLayer(true);
    for (int n = 1; n <= 4; ++n)
        if (FSignalScreens[size_t(n)]) DropScreen(n);
    // The new screens start without traces. The destinations are kept, so each trace returns to
    // its screen when its layer is next requested.
    BuildScreens();
}

void TScopeCRT::RepaintSignal(int aSignal)
{
    if (TTotalSignalLayer* l = GetLayerOfSignal(aSignal)) l->RepaintMe();
}

TMagnifierLayer* TScopeCRT::GetMagnifierLayer(TSignalScreen* Scr)
{
    const int n = ScreenNumberOf(Scr);
    KASSERT(n != 0, QStringLiteral("Scr not found"));
    KASSERT(n != FIndexOfXY_Screen, QStringLiteral("For XY - nizzja!"));
    // There is one frame for the whole container. Asking for it on another screen destroys the
    // first, but keeps that screen's zoom frame variable.
    if (FMagnifier && FNScreenForFrame == n) return FMagnifier;
    DestroyFrameLayer(false);
    FNScreenForFrame = n;
    FMagnifier = new TMagnifierLayer(QStringLiteral("Frame_Layer"), Scr->width() - 36, Scr->height(), 0, false);
    // True for the YT screens that are not zoom screens, whose number is 0.
    FMagnifier->AssignWithPretrig(Scr->ZoomScreenNumber() == 0);
    FMagnifier->SetSignalScreenAndRegisterSelfInIt(Scr);
    FMagnifier->SetLayerColorAndOpacity(0xFFFFFFFFu);
    Scr->SetZoomFrameAtTheScreen(true);
    return FMagnifier;
}

void TScopeCRT::DestroyFrameLayer(bool WithResetZoomFrameVar)
{
    if (!FMagnifier) return;
    // Read before the layer is unregistered, because the screen is still needed afterwards to
    // reset its frame flag.
    TSignalScreen* s = FMagnifier->GetSignalScreen();
    FMagnifier->ClearMe();
    if (s) {
        FMagnifier->UnRegisterSelfFromScreen();
        s->SetZoomFrameAtTheScreen(false);
        if (WithResetZoomFrameVar) s->ClearZoomFrameVar();
    }
    delete FMagnifier;
    FMagnifier = nullptr;
    FNScreenForFrame = 0;
}

void AssignAllSourcesToScreens()
{
    TScopeCRT* crt = ScopeCRT();
    // Does nothing until both the container and the format settings exist, so it can be called
    // during start-up.
    if (!crt || !DisplayHandlers().Format) return;
    // Covers all 15 sources; SetDisplayScreenForSignal limits each choice to what the format
    // allows and destroys the traces whose screen changes.
    for (int s = 0; s <= 14; ++s) crt->SetDisplayScreenForSignal(s, ScreenOfSource(s));
}
