// The overlay layers the container makes on request: histogram, labels,
// annotations, markers and the single kinds sharing marker slot 1, mask
// layers and zoom frames.
#include <type_traits>
#include <typeinfo>

#include "display/AnnotationLayer.h"
#include "display/MarkerLayers.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "platform/Errors.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalObj.h"

namespace {
// Marker arrays are indexed directly by the number, so 0 and 3 have to be refused before a slot is
// touched. The line argument is put into the error and tells which of the callers refused.
void CheckMarker(int NmMrk, int line)
{
    if (NmMrk < 1 || NmMrk > 2)
        throw EAssertionFailed(QStringLiteral("??? Bad marker Number !!!"), "ScreenContainer", line);
}

// Label layers of Ch1..M4 take ranks 32..43, XY 32, DB 44, Hist 45.
uint8_t LabelLayerRank(int source)
{
    // Source 3 gets 35. XY and source 0 both get 32, which works only while the two labels stand
    // on different screens, because a screen holds one layer per rank.
    if (source <= 11) return uint8_t(32 + source);
    if (source == 12) return 32;
    return source == 13 ? 44 : 45;
}
} // namespace

// Takes the pointer by reference and leaves it null, so a slot never keeps the address of a
// deleted layer. Pass clear as true while the screen lives on and its pixels must be composed
// again, and as false when the screen is going away. A null layer is accepted and ignored.
void TScopeCRT::FreeLayer(TScreenLayer*& l, bool clear)
{
    if (!l) return;
    if (clear) {
        // Clearing comes before unregistering: ClearMe asks the screen to recalculate each pixel
        // the layer gives up, and that needs the layer to be still attached.
        l->ClearMe();
        if (l->GetSignalScreen()) l->UnRegisterSelfFromScreen();
    } else if (l->GetSignalScreen()) {
        // The screen goes away with it; only its table entry must go.
        l->UnRegisterSelfFromScreen();
    }
    // FMagnifier may be a second pointer to this same layer. It is compared and emptied before the
    // delete, or it would dangle.
    if (FMagnifier == l) FMagnifier = nullptr;
    delete l;
    l = nullptr;
}

// Tells whether a standing marker may be reused as it is. A null screen or parent never fits, so a
// request for a source that is not shown leads the caller to drop the old marker.
bool TScopeCRT::SlotFits(const TMarkerLayer* l, TSignalScreen* s, const TTotalSignalLayer* parent) const
{
    return l && s && parent && l->GetSignalScreen() == s && l->ParentSignalLayer() == parent;
}

// Drops the overlays bound to one signal layer, matched by parent address. Labels, zoom frames and
// the histogram layer are not covered here; ReleaseOverlaysOf finds those by screen.
void TScopeCRT::DestroyMarkersOfParent(const TTotalSignalLayer* parent)
{
    // Without this test a null parent would match those overlays that have no parent set.
    if (!parent) return;
    // The parameter is a reference to the pointer, so the slot itself is handed to FreeSlot, and
    // one lambda serves slots of different layer types.
    auto drop = [&](auto*& l) {
        if (l && l->ParentSignalLayer() == parent) FreeSlot(l, true);
    };
    for (auto& l : FMarkerSlots) drop(l);
    for (auto& l : FXYMarkerSlots) drop(l);
    for (auto& row : FZoneMarkerSlots)
        for (auto& l : row) drop(l);
    for (auto& l : FAnnotationLayers) drop(l);
    drop(FMaskErrorLayer);
    drop(FMaskLayer);
    drop(FMaskEditLayer);
}

// Matches by screen instead of parent and passes false for clearing, as there is no use in
// recalculating pixels of a screen that is being removed. Layers on other screens stay.
void TScopeCRT::ReleaseOverlaysOf(const TSignalScreen* screen)
{
    auto drop = [&](auto*& l) {
        if (l && l->GetSignalScreen() == screen) FreeSlot(l, false);
    };
    for (auto& l : FLabelLayers) drop(l);
    for (auto& l : FZoomFrameLayers) drop(l);
    for (auto& l : FMarkerSlots) drop(l);
    for (auto& l : FXYMarkerSlots) drop(l);
    for (auto& l : FAnnotationLayers) drop(l);
    for (auto& row : FZoneMarkerSlots)
        for (auto& l : row) drop(l);
    drop(FHistLayer);
    drop(FMaskLayer);
    drop(FMaskEditLayer);
    drop(FMaskErrorLayer);
}

// ---- histogram and labels ----------------------------------------------------------------------

THistLayer* TScopeCRT::GetHistLayer()
{
    // Number 14 stands for the histogram in the signal lookups. A layer that stands on another
    // screen is destroyed, not moved, because its cell array was sized for the old screen.
    TSignalScreen* s = GetSignalScreenForSignal(14, true);
    if (FHistLayer && FHistLayer->GetSignalScreen() != s) DestroyHistLayer();
    // With no screen the old layer has just been destroyed, so this returns null; otherwise it
    // returns the layer that may stay.
    if (FHistLayer || !s) return FHistLayer;
    const int n = ScreenNumberOf(s);
    const bool xy = n == FIndexOfXY_Screen;
    // The XY screen gives the layer its full width, other screens 36 columns less: a 636 wide
    // screen yields 600 columns of cells.
    FHistLayer = new THistLayer(QStringLiteral("Hist Layer"), xy ? s->width() : s->width() - 36, s->height(), 16, xy);
    FHistLayer->SetSignalScreenAndRegisterSelfInIt(s);
    // The colour has to follow the registration, since SetLayerColorAndOpacity asserts that the
    // layer already has a screen.
    FHistLayer->SetLayerColorAndOpacity(GetSignalColor(14, false));
    return FHistLayer;
}

// Slot 1 is tested by kind, so an ordinary marker in it outlives the histogram. SingleSlot1Request
// keeps the other half of the rule by refusing a histogram window while there is no histogram
// layer.
void TScopeCRT::DestroyHistLayer()
{
    // The histogram window lives only while the histogram is shown.
    if (FHistLayer && dynamic_cast<THistWindowLayer*>(FMarkerSlots[1])) FreeSlot(FMarkerSlots[1], true);
    FreeSlot(FHistLayer, true);
}

TLabelOfSignalLayer* TScopeCRT::GetLabelLayer(int aSignal)
{
    // Number 14 is refused here, although the label slot for it exists and the two methods below
    // accept it.
    if (aSignal < 0 || aSignal > 13) throw ERangeError();
    TLabelOfSignalLayer*& l = FLabelLayers[size_t(aSignal)];
    // XY goes straight to its own screen; the other sources are looked up by where their signal is
    // shown.
    TSignalScreen* s = aSignal == 12 ? Screen(FIndexOfXY_Screen) : GetSignalScreenForSignal(aSignal, true);
    // A label left on another screen is dropped first. If the source now has no screen, the slot
    // stays empty and null is returned.
    if (l && l->GetSignalScreen() != s) FreeSlot(l, true);
    if (l || !s) return l;
    const bool xy = ScreenNumberOf(s) == FIndexOfXY_Screen;
    l = new TLabelOfSignalLayer(QStringLiteral("Label_Lyr_") + SignalShortName(aSignal),
                                xy ? s->width() : s->width() - 36, s->height(), LabelLayerRank(aSignal), xy);
    l->SetSignalScreenAndRegisterSelfInIt(s);
    l->SetLayerColorAndOpacity(GetSignalColorOpaque(aSignal, false));
    return l;
}

void TScopeCRT::DestroyLabelLayer(int aSignal)
{
    if (aSignal < 0 || aSignal > 14) throw ERangeError();
    FreeSlot(FLabelLayers[size_t(aSignal)], true);
}

bool TScopeCRT::IsLayerOfLabelIsExist(int aSignal) const
{
    // An unknown number gives false instead of an error, and the range test must stand first
    // because it guards the index.
    return aSignal >= 0 && aSignal <= 14 && FLabelLayers[size_t(aSignal)] != nullptr;
}

// ---- annotations -------------------------------------------------------------------------------

TAnnotationLayer* TScopeCRT::GetAnnotationLayer(int NmAnns, int source)
{
    if (NmAnns < 1 || NmAnns > 2)
        throw EAssertionFailed(QStringLiteral("??? Bad Annotation Number !!!"), "ScreenContainer", 1832);
    TAnnotationLayer*& l = FAnnotationLayers[size_t(NmAnns)];
    TSignalScreen* s = source >= 0 && source <= 14 ? GetSignalScreenForSignal(source, true) : nullptr;
    // Both a screen and a parent are needed. Source 14 finds a screen at most but gets no parent,
    // and -1 gets neither, so either one drops the standing annotation and returns null.
    TTotalSignalLayer* parent = source >= 0 && source <= 13 ? GetLayerOfSignal(source) : nullptr;
    if (l && (l->GetSignalScreen() != s || l->ParentSignalLayer() != parent)) FreeSlot(l, true);
    if (l || !s || !parent) return l;
    // Annotation 1 takes rank 5 and annotation 2 rank 6, so both can stand on one screen.
    l = new TAnnotationLayer(QStringLiteral("Ann.Lyr%1_").arg(NmAnns) + SignalShortName(source), s->width() - 36,
                             s->height(), uint8_t(4 + NmAnns), false);
    l->SetParentSignalLayer(parent);
    l->SetFirstMarker(NmAnns == 1);
    l->SetSignalScreenAndRegisterSelfInIt(s);
    return l;
}

void TScopeCRT::DestroyAnnotationLayer(int NmAnns)
{
    if (NmAnns < 1 || NmAnns > 2)
        throw EAssertionFailed(QStringLiteral("??? Bad Annot. Number !!!"), "ScreenContainer", 1874);
    FreeSlot(FAnnotationLayers[size_t(NmAnns)], true);
}

// ---- markers -----------------------------------------------------------------------------------

template <class T>
T* TScopeCRT::MarkerRequest(TMarkerLayer*& slot, TSignalScreen* s, TTotalSignalLayer* parent, const QString& name,
                            uint8_t rank, bool xy, bool first, int source, bool zone)
{
    // A slot holds one marker of whichever kind was asked for last. It is reused only if kind,
    // screen and parent all match; otherwise the old one goes first, because the new one usually
    // wants the same rank and the screen refuses a rank that is still held.
    if (slot) {
        auto* mine = dynamic_cast<T*>(slot);
        // A derived kind (the XY marker is an X marker) is another kind here.
        if (mine && typeid(*slot) == typeid(T) && SlotFits(slot, s, parent)) return mine;
        FreeSlot(slot, true);
    }
    // Tested after the old marker is gone, so asking for a source without a screen or layer
    // empties the slot.
    if (!s || !parent) return nullptr;
    const int w = xy ? s->width() : s->width() - 36;
    auto* l = new T(name, w, s->height(), rank, xy);
    l->SetParentSignalLayer(parent);
    l->SetFirstMarker(first);
    l->SetSignalScreenAndRegisterSelfInIt(s);
    uint32_t colour = GetSignalColorOpaque(source, zone);
    // The cross marker always takes the colour of signal 12, whatever source was passed. The test
    // is settled at compile time for each kind.
    if constexpr (std::is_same_v<T, T_Krest_MarkerLayer_XY_Scr>) colour = GetSignalColorOpaque(12, false);
    l->SetLayerColorAndOpacity(colour);
    slot = l;
    return l;
}

// Serves the kinds that exist once and live in marker slot 1. The same kind on the same screen and
// parent is returned as it stands. Anything else found in slot 1 is removed together with the
// marker in slot 2, as the new layer does not form a pair with it.
template <class T>
T* TScopeCRT::SingleSlot1Request(int source, const QString& name)
{
    if (source < 0 || source > 13) throw ERangeError();
    TSignalScreen* s = GetSignalScreenForSignal(source, true);
    TTotalSignalLayer* parent = GetLayerOfSignal(source);
    TMarkerLayer*& slot = FMarkerSlots[1];
    // The exact type comparison is what makes the static_cast valid. A null slot is tested first,
    // since typeid of a null dereference throws.
    if (slot && typeid(*slot) == typeid(T) && SlotFits(slot, s, parent)) return static_cast<T*>(slot);
    if (slot) {
        FreeSlot(FMarkerSlots[1], true);
        FreeSlot(FMarkerSlots[2], true);
    }
    if (!s || !parent) return nullptr;
    // A histogram window needs a histogram to stand on. The test comes after the slots are
    // emptied, so a refused request still removes the old markers.
    if constexpr (std::is_same_v<T, THistWindowLayer>)
        if (!FHistLayer) return nullptr;
    // Rank 12 is also the rank of marker 1, so slot 1 has to be free by now.
    auto* l = new T(name, s->width() - 36, s->height(), 12, false);
    l->SetParentSignalLayer(parent);
    l->SetFirstMarker(true);
    l->SetSignalScreenAndRegisterSelfInIt(s);
    uint32_t colour = GetSignalColorOpaque(source, false);
    // Setting the top byte makes the colour fully opaque whatever opacity was stored: 0x4000FF00
    // becomes 0xFF00FF00.
    if constexpr (std::is_same_v<T, T_Eye_ParamLayer>) colour = GetScrElementColor(14) | 0xFF000000u;
    l->SetLayerColorAndOpacity(colour);
    slot = l;
    return l;
}

// Marker 1 gets rank 12 and marker 2 rank 11. The X, Y and XY getters share the same two slots, so
// asking for an X marker 1 removes a Y or XY marker 1.
T_X_MarkerLayer* TScopeCRT::Get_X_MarkerLayer(int NmMrk, int Source)
{
    CheckMarker(NmMrk, 2041);
    return MarkerRequest<T_X_MarkerLayer>(FMarkerSlots[size_t(NmMrk)], GetSignalScreenForSignal(Source, true),
                                          GetLayerOfSignal(Source), QStringLiteral("X_Mrk%1 Layer").arg(NmMrk),
                                          uint8_t(13 - NmMrk), false, NmMrk == 1, Source, false);
}

T_Y_MarkerLayer* TScopeCRT::Get_Y_MarkerLayer(int NmMrk, int Source)
{
    CheckMarker(NmMrk, 2065);
    return MarkerRequest<T_Y_MarkerLayer>(FMarkerSlots[size_t(NmMrk)], GetSignalScreenForSignal(Source, true),
                                          GetLayerOfSignal(Source), QStringLiteral("Y_Mrk%1 Layer").arg(NmMrk),
                                          uint8_t(13 - NmMrk), false, NmMrk == 1, Source, false);
}

T_XY_MarkerLayer* TScopeCRT::Get_XY_MarkerLayer(int NmMrk, int Source)
{
    CheckMarker(NmMrk, 2089);
    return MarkerRequest<T_XY_MarkerLayer>(FMarkerSlots[size_t(NmMrk)], GetSignalScreenForSignal(Source, true),
                                           GetLayerOfSignal(Source), QStringLiteral("XY_Mrk%1 Layer").arg(NmMrk),
                                           uint8_t(13 - NmMrk), false, NmMrk == 1, Source, false);
}

THistWindowLayer* TScopeCRT::GetHistWindowLayer(int source)
{
    return SingleSlot1Request<THistWindowLayer>(source, QStringLiteral("HistWind Layer"));
}

T_Meas_ParamLayer* TScopeCRT::GetMeasParamsLayer(int source)
{
    return SingleSlot1Request<T_Meas_ParamLayer>(source, QStringLiteral("Meas Params Layer"));
}

T_FFT_Meas_ParamLayer* TScopeCRT::GetFFT_MeasParamsLayer(int source)
{
    // This layer has the same name as the plain measurement layer. The slot tells the two apart by
    // type, never by name, so switching between them rebuilds the layer.
    return SingleSlot1Request<T_FFT_Meas_ParamLayer>(source, QStringLiteral("Meas Params Layer"));
}

T_Eye_ParamLayer* TScopeCRT::GetEyeParamsLayer(int source)
{
    return SingleSlot1Request<T_Eye_ParamLayer>(source, QStringLiteral("Eye Params Layer"));
}

T_TDR_MarginsLayer* TScopeCRT::GetTDR_MarginsLayer(int source)
{
    return SingleSlot1Request<T_TDR_MarginsLayer>(source, QStringLiteral("TDR Meas Margins Layer"));
}

namespace {
// The text takes the zone first and the marker second: zone 3 with marker 2 gives
// ZZone3_X_Mrk2_Lyr. A type other than X or Y falls through to the XY name.
template <class T>
const char* ZoneMarkerName()
{
    if constexpr (std::is_same_v<T, T_X_MarkerLayer>) return "ZZone%1_X_Mrk%2_Lyr";
    else if constexpr (std::is_same_v<T, T_Y_MarkerLayer>) return "ZZone%1_Y_Mrk%2_Lyr";
    else return "ZZone%1_XY_Mrk%2_Lyr";
}
} // namespace

// Holds the whole body of the three zone getters, including their return. Two zones can share a
// zoom screen, so the second one is given ranks two higher: markers 1 and 2 take 12 and 11 in the
// first zone, 14 and 13 in the second. Only sources 0 to 11 are accepted.
#define KESTRA_ZONE_MARKER(KIND, LINE)                                                                              \
    CheckMarker(NmMrk, LINE);                                                                                       \
    if (ZZone < 1 || ZZone > 4 || MainSource < 0 || MainSource > 11) throw ERangeError();                           \
    const bool second = IsSecondZoneOfZoomScreen(ZZone);                                                            \
    return MarkerRequest<KIND>(FZoneMarkerSlots[size_t(NmMrk)][size_t(ZZone)], Screen(GetScrForZoom(ZZone)),       \
                               GetZoomLayerOfSignal(MainSource, ZZone),                                             \
                               QString::fromLatin1(ZoneMarkerName<KIND>()).arg(ZZone).arg(NmMrk),                   \
                               uint8_t(13 - NmMrk + (second ? 2 : 0)), false, NmMrk == 1, MainSource, second);

T_X_MarkerLayer* TScopeCRT::Get_X_ZZone_MarkerLayer(int NmMrk, int ZZone, int MainSource)
{
    KESTRA_ZONE_MARKER(T_X_MarkerLayer, 2181)
}

T_Y_MarkerLayer* TScopeCRT::Get_Y_ZZone_MarkerLayer(int NmMrk, int ZZone, int MainSource)
{
    KESTRA_ZONE_MARKER(T_Y_MarkerLayer, 2227)
}

T_XY_MarkerLayer* TScopeCRT::Get_XY_ZZone_MarkerLayer(int NmMrk, int ZZone, int MainSource)
{
    KESTRA_ZONE_MARKER(T_XY_MarkerLayer, 2273)
}
#undef KESTRA_ZONE_MARKER

// Markers of the XY screen have slots of their own and so stand beside the ordinary ones. Their
// parent is the layer of signal 12; source only picks the colour when the marker is made.
T_X_MarkerLayer* TScopeCRT::Get_X_Axis_Y_MarkerLayerFor_XY_Scr(int NmMrk, int source)
{
    CheckMarker(NmMrk, 2310);
    return MarkerRequest<T_X_MarkerLayer>(FXYMarkerSlots[size_t(NmMrk)], Screen(FIndexOfXY_Screen),
                                          GetLayerOfSignal(12), QStringLiteral("X_Mrk%1 for XY scr. Lyr").arg(NmMrk),
                                          uint8_t(13 - NmMrk), true, NmMrk == 1, source, false);
}

T_Y_MarkerLayer* TScopeCRT::Get_Y_Axis_Y_MarkerLayerFor_XY_Scr(int NmMrk, int source)
{
    CheckMarker(NmMrk, 2352);
    return MarkerRequest<T_Y_MarkerLayer>(FXYMarkerSlots[size_t(NmMrk)], Screen(FIndexOfXY_Screen),
                                          GetLayerOfSignal(12), QStringLiteral("Y_Mrk%1 for XY scr. Lyr").arg(NmMrk),
                                          uint8_t(13 - NmMrk), true, NmMrk == 1, source, false);
}

// Shares its slots with the X and Y markers of the XY screen, so it replaces them. The source does
// not affect its colour, which MarkerRequest takes from signal 12.
T_Krest_MarkerLayer_XY_Scr* TScopeCRT::Get_Krest_MarkerLayerFor_XY_Scr(int NmMrk, int source)
{
    CheckMarker(NmMrk, 2481);
    return MarkerRequest<T_Krest_MarkerLayer_XY_Scr>(
        FXYMarkerSlots[size_t(NmMrk)], Screen(FIndexOfXY_Screen), GetLayerOfSignal(12),
        QStringLiteral("krest_Mrk%1 for XY scr. Lyr").arg(NmMrk), uint8_t(13 - NmMrk), true, NmMrk == 1, source, false);
}

// For number 1 this also removes a histogram window or a parameter or margins layer, since those
// live in the same slot.
void TScopeCRT::DestroyMarkerLayer(int NmMrk)
{
    CheckMarker(NmMrk, 1674);
    FreeSlot(FMarkerSlots[size_t(NmMrk)], true);
}

void TScopeCRT::DestroyZZoneMarkerLayer(int NmMrk, int ZZone)
{
    CheckMarker(NmMrk, 2525);
    if (ZZone < 1 || ZZone > 4) throw ERangeError();
    FreeSlot(FZoneMarkerSlots[size_t(NmMrk)][size_t(ZZone)], true);
}

void TScopeCRT::DestroyMarkerLayer_XY(int NmMrk)
{
    CheckMarker(NmMrk, 2565);
    FreeSlot(FXYMarkerSlots[size_t(NmMrk)], true);
}

// Answers null for a bad number instead of throwing. Slot 1 may hold one of the single kinds, so a
// caller must test the type before relying on it.
TMarkerLayer* TScopeCRT::MarkerSlot(int n) const { return n >= 1 && n <= 2 ? FMarkerSlots[size_t(n)] : nullptr; }

TMarkerLayer* TScopeCRT::ZoneMarkerSlot(int n, int zone) const
{
    return n >= 1 && n <= 2 && zone >= 1 && zone <= 4 ? FZoneMarkerSlots[size_t(n)][size_t(zone)] : nullptr;
}

// Finds the zone by address. The first-marker flag, set when the marker was made, picks the row to
// search; 0 means null or a marker that is in no zone slot.
int TScopeCRT::ZoneOfMarkerLayer(const TMarkerLayer* l) const
{
    if (!l) return 0;
    const int n = l->FirstMarker() ? 1 : 2;
    for (int z = 1; z <= 4; ++z)
        if (FZoneMarkerSlots[size_t(n)][size_t(z)] == l) return z;
    return 0;
}

// ---- mask layers ---------------------------------------------------------------------------------

TMaskLayer* TScopeCRT::GetMaskLayer(int source)
{
    if (source < 0 || source > 13) throw ERangeError();
    TSignalScreen* s = GetSignalScreenForSignal(source, true);
    // The XY screen counts as no screen here, so a mask is never made on it, and one standing
    // elsewhere is dropped when its source moves there.
    if (s && ScreenNumberOf(s) == FIndexOfXY_Screen) s = nullptr;
    if (FMaskLayer && FMaskLayer->GetSignalScreen() != s) FreeSlot(FMaskLayer, true);
    if (FMaskLayer || !s) return FMaskLayer;
    FMaskLayer = new TMaskLayer(QStringLiteral("Mask Layer"), s->width() - 36, s->height(), kMaskRank, false);
    // The parent is recorded so that DestroyMarkersOfParent can remove the mask along with its
    // signal layer.
    FMaskLayer->SetParentSignalLayer(GetLayerOfSignal(source));
    FMaskLayer->SetSignalScreenAndRegisterSelfInIt(s);
    FMaskLayer->SetLayerColorAndOpacity(GetScrElementColor(16));
    return FMaskLayer;
}

TMaskEditLayer* TScopeCRT::GetMaskEditLayer(int source)
{
    if (source < 0 || source > 13) throw ERangeError();
    TSignalScreen* s = GetSignalScreenForSignal(source, true);
    // Same rule as for the mask: no editing layer on the XY screen. Rank 17 differs from the
    // mask's own, so both can be shown together.
    if (s && ScreenNumberOf(s) == FIndexOfXY_Screen) s = nullptr;
    if (FMaskEditLayer && FMaskEditLayer->GetSignalScreen() != s) FreeSlot(FMaskEditLayer, true);
    if (FMaskEditLayer || !s) return FMaskEditLayer;
    FMaskEditLayer = new TMaskEditLayer(QStringLiteral("Mask Edit Layer"), s->width() - 36, s->height(), 17, false);
    FMaskEditLayer->SetParentSignalLayer(GetLayerOfSignal(source));
    FMaskEditLayer->SetSignalScreenAndRegisterSelfInIt(s);
    return FMaskEditLayer;
}

TMaskErrorLayer* TScopeCRT::GetMaskErrorLayer(int source)
{
    if (source < 0 || source > 13) throw ERangeError();
    TSignalScreen* s = GetSignalScreenForSignal(source, true);
    TTotalSignalLayer* parent = GetLayerOfSignal(source);
    // Unlike the two mask getters above, a change of parent also replaces this layer, and the XY
    // screen is allowed.
    if (FMaskErrorLayer &&
        (FMaskErrorLayer->GetSignalScreen() != s || FMaskErrorLayer->ParentSignalLayer() != parent))
        FreeSlot(FMaskErrorLayer, true);
    if (FMaskErrorLayer || !s || !parent) return FMaskErrorLayer;
    const bool xy = ScreenNumberOf(s) == FIndexOfXY_Screen;
    FMaskErrorLayer = new TMaskErrorLayer(QStringLiteral("MaskError Layer"), xy ? s->width() : s->width() - 36,
                                          s->height(), 15, xy);
    FMaskErrorLayer->SetParentSignalLayer(parent);
    FMaskErrorLayer->SetFirstMarker(true);
    FMaskErrorLayer->SetSignalScreenAndRegisterSelfInIt(s);
    FMaskErrorLayer->SetLayerColorAndOpacity(GetScrElementColor(17) | 0xFF000000u);
    return FMaskErrorLayer;
}

void TScopeCRT::DestroyMaskLayer() { FreeSlot(FMaskLayer, true); }
void TScopeCRT::DestroyMaskEditLayer() { FreeSlot(FMaskEditLayer, true); }
void TScopeCRT::DestroyMaskErrorLayer() { FreeSlot(FMaskErrorLayer, true); }

// ---- zoom frames -----------------------------------------------------------------------------------

TZoomFrameLayer* TScopeCRT::ZoomFrameLayer(int Z) const
{
    // Only looks the frame up and may return null; GetZoomFrameLayer is the one that creates it.
    if (Z < 1 || Z > 4) throw ERangeError();
    return FZoomFrameLayers[size_t(Z)];
}

TZoomFrameLayer* TScopeCRT::GetZoomFrameLayer(int Z)
{
    if (Z < 1 || Z > 4) throw ERangeError();
    TZoomFrameLayer*& l = FZoomFrameLayers[size_t(Z)];
    // True for the second zone of a shared zoom screen, and also for a zone whose screen comes
    // after that of zone 1. The frame is then drawn dashed.
    const bool second = IsSecondZoneOfZoomScreen(Z) || GetScrForZoom(Z) > GetScrForZoom(1);
    // Frames stand on screen 1 alone. When either mode test fails the screen is null, so a
    // standing frame is dropped and null returned.
    TSignalScreen* s = IsZoomScreensEnable() && IsZoomModeWithMainScreen() ? Screen(1) : nullptr;
    // The flag is remembered beside the slot because a change of style rebuilds the frame even if
    // its screen is the same.
    if (l && (FZoomFrameSecond[size_t(Z)] != second || l->GetSignalScreen() != s)) FreeSlot(l, true);
    if (l || !s) return l;
    l = new TZoomFrameLayer(QStringLiteral("Zoom-Zone %1 Layer").arg(Z), s->width() - 36, s->height(), uint8_t(Z),
                            false);
    FZoomFrameSecond[size_t(Z)] = second;
    l->AssignZone(Z);
    l->SetSecondZoomScreen(second);
    l->SetSignalScreenAndRegisterSelfInIt(s);
    return l;
}

void TScopeCRT::DestroyZoomFrameLayer(int Z)
{
    if (Z < 1 || Z > 4) throw ERangeError();
    FreeSlot(FZoomFrameLayers[size_t(Z)], true);
}

// ---- element lookup --------------------------------------------------------------------------------

TScreenLayer* TScopeCRT::GetLayerOfSource(int element) const
{
    if (element >= 0 && element <= 11) return GetLayerOfSignal(element);
    // Element numbers are not signal numbers: 12 and 13 are swapped against them, so element 12 is
    // the layer of signal 13 and element 13 that of signal 12.
    if (element == 12) return GetLayerOfSignal(13);
    if (element == 13) return GetLayerOfSignal(12);
    // Gives null if slot 1 is empty or holds another kind.
    if (element == 14) return dynamic_cast<T_Eye_ParamLayer*>(FMarkerSlots[1]);
    if (element == 16) return FMaskLayer;
    if (element == 17) return FMaskErrorLayer;
    // Number 15 ends here, and so does a number outside the list.
    return FHistLayer;
}
