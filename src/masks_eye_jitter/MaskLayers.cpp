/*
 * Draws the mask, the points that failed the test and the polygons being edited as layers of the
 * scope screen, and hands the editor's mouse events to the current mask. UpdateMaskLayer chooses
 * from the test switch and the editing flag whether to show a layer, leave the editor or remove
 * the layers. The layers are reached through the screen object, which is asked for on each call
 * and may be null, so no layer pointer is kept here between calls. A layer lookup that throws
 * EKestraError counts as having nothing to draw on.
 */
#include "masks_eye_jitter/MaskLayers.h"

#include "display/MarkerLayers.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "display/TopTexts.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskSwitches.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "platform/Errors.h"

namespace {

int MaskSource()
{
    return GetMaskCompareWith();
}

// The editing layer of the compared source, created when needed (null without a screen).
TMaskEditLayer* EditLayer(bool create)
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt || !IsMaskEditSourceDrawable())
        return nullptr;
    if (!create && !crt->IsMaskEditLayerExist())
        return nullptr;
    // A failed lookup becomes null, which DisplayEditMask and PaintPolygon both accept.
    try {
        return crt->GetMaskEditLayer(MaskSource());
    } catch (const EKestraError&) {
        return nullptr;
    }
}

// A slot outside 0..FQuantityOfPolyGons-1 is ignored, so callers may pass the selected polygon
// without checking it first.
void PaintPolygon(TMaskEditLayer* l, int n)
{
    const TCurrentMask& m = CurrentMask();
    if (!l || n < 0 || n >= m.FQuantityOfPolyGons)
        return;
    const TMaskPolyRec& p = m.FPolygons[size_t(n)];
    const bool selected = n == m.FSelectedPoly;
    // The selected vertex belongs to the selected polygon alone; the others get -1.
    l->ReBulildAndPaintPoly(n, p.nOfVertex, p.MX, p.MY, selected, selected ? m.FSelectedVertex : -1);
}

} // namespace

void UpdateMaskLayer()
{
    if (IsMaskTestOn()) {
        ShowMaskLayer();
        return;
    }
    if (CurrentMask().FEditindMode)
        MaskEditingOffFromProgram();
    else
        DestroyMaskLayers();
}

void ShowMaskLayer()
{
    if (CurrentMask().FEditindMode) {
        DisplayEditMask();
        return;
    }
    TMask_Image* img = MaskImage();
    TScopeCRT* crt = ScopeCRT();
    // A layer already on the screen is not repainted: to show a changed mask, destroy the layer
    // first.
    if (!img || !crt || crt->IsMaskLayerExist())
        return;
    TMaskLayer* layer = nullptr;
    try {
        layer = crt->GetMaskLayer(MaskSource());
    } catch (const EKestraError&) {
        return;
    }
    if (!layer)
        return;
    TMaskPicture picture;
    picture.TypeOfPoint = [img](int x, int y32) {
        return int(img->GetTypeOfPoint(uint16_t(x), uint16_t(y32)));
    };
    // The centre (0, 0) ends the list and is itself appended. With centres for polygons 1 and 2
    // only, the list gets three entries, the last being the end mark; eight polygons fill it
    // without one.
    for (int n = 1; n <= 8; ++n) {
        int x = 0, y = 0;
        img->GetCoordinateOfPolygonCenter(uint8_t(n), x, y);
        picture.PolygonCentres.emplace_back(x, y);
        if (x == 0 && y == 0)
            break;
    }
    layer->PaintMaskObject(picture);
    img->SetDataBaseMaskTestRealized(false);
    UpdateMaskTopText();
}

void DestroyMaskLayers()
{
    if (TScopeCRT* crt = ScopeCRT()) {
        crt->DestroyMaskLayer();
        crt->DestroyMaskErrorLayer();
    }
}

void PaintMaskErrorPoint(int Source, int X, int Y)
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt)
        return;
    try {
        if (TMaskErrorLayer* l = crt->GetMaskErrorLayer(Source))
            l->PaintErrorPoint4000(X, Y);
    } catch (const EKestraError&) {
    }
}

void DropMaskLayersOnSourceChange(int OldSource, int NewSource)
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt || OldSource == NewSource)
        return;
    // The marks are the failures of a test of the source left; the counters
    // start again for the new one, and the marks must not outlive them.
    crt->DestroyMaskErrorLayer();
    // Sources on the same screen share the layers, so these stay. When either source has no screen
    // to compare, the lookup throws and the layers also stay; the error layer is already gone by
    // then.
    try {
        if (crt->GetScreenDest(OldSource) == crt->GetScreenDest(NewSource))
            return;
    } catch (const EKestraError&) {
        return;
    }
    crt->DestroyMaskLayer();
    crt->DestroyMaskEditLayer();
}

bool MaskLayerShown()
{
    TScopeCRT* crt = ScopeCRT();
    return crt && crt->IsMaskLayerExist();
}

bool IsMaskEditSourceDrawable()
{
    const int s = GetMaskCompareWith();
    return s >= 0 && s <= 11;
}

void DisplayEditMask()
{
    TMaskEditLayer* l = EditLayer(true);
    if (!l)
        return;
    for (int n = 0; n < CurrentMask().FQuantityOfPolyGons; ++n)
        PaintPolygon(l, n);
}

void RepaintSelectedPolygon()
{
    RepaintPolygon(CurrentMask().FSelectedPoly);
}

void RepaintPolygon(int n)
{
    PaintPolygon(EditLayer(true), n);
}

void DestroyMaskEditLayer()
{
    if (TScopeCRT* crt = ScopeCRT())
        crt->DestroyMaskEditLayer();
}

void UpdateMaskTopText()
{
    ShowMaskTopText();
}

void InstallMaskEditMouse()
{
    // The handlers capture nothing and ask for CurrentMask() at each event, so they follow the
    // editing flag without being installed again.
    MaskEditingHook.Set([] { return CurrentMask().FEditindMode; });
    MaskEditLeftDownHook.Set([](int x, int y) { CurrentMask().EditorLeftButtonDown(x, y); });
    MaskEditRightDownHook.Set([] { CurrentMask().EditorRightButtonDown(); });
    MaskEditMoveHook.Set([](int x, int y) { CurrentMask().EditorMouseMove(x, y); });
    MaskEditUpHook.Set([] { CurrentMask().EditorButtonUp(); });
}
