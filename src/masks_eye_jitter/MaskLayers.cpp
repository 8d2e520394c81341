#include "masks_eye_jitter/MaskLayers.h"

#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskRaster.h"

namespace {
bool GMaskLayerShown = false;
bool GEditLayerShown = false;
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
    if (!img || GMaskLayerShown)
        return;
    GMaskLayerShown = true;
    img->SetDataBaseMaskTestRealized(false);
    ShowMaskTopText();
}

void DestroyMaskLayers()
{
    GMaskLayerShown = false;
}

void PaintMaskErrorPoint(int, int, int) {}

bool MaskLayerShown()
{
    return GMaskLayerShown && MaskImage();
}

bool IsMaskEditSourceDrawable()
{
    const int s = GetMaskCompareWith();
    return s >= 0 && s <= 11;
}

void DisplayEditMask()
{
    if (IsMaskEditSourceDrawable())
        GEditLayerShown = true;
}

void RepaintSelectedPolygon() {}

void RepaintPolygon(int) {}

void DestroyMaskEditLayer()
{
    GEditLayerShown = false;
}

void ShowMaskTopText() {}
