/*
 * Connects the display to the acquisition and waveform layers by storing its functions in their
 * hooks and named step lists, so that those layers call through the slots. InstallDisplayHooks
 * fills them all in one go. The other functions are thin forwards to the display's commands or to
 * the screen container, and those that need the container do nothing while it does not exist.
 */
#include "display/DisplayServices.h"

#include "acquisition/AcqTopTexts.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/HandOver.h"
#include "display/DisplayCommands.h"
#include "display/DisplayRefresh.h"
#include "display/Markers.h"
#include "display/SignalLabels.h"
#include "display/TopTexts.h"
#include "acquisition/PointPlacement.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreenMouse.h"
#include "framework/Languages.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/WaveformPages.h"

namespace {
// Gives the container's member function the plain function form that the hook stores.
void DestroyLayerOfSignal(int signal)
{
    if (TScopeCRT* crt = ScopeCRT()) crt->DestroySignalLayer(signal);
}
} // namespace

void InstallDisplayHooks()
{
    GetDisplayFormatHook.Set(&GetDisplayFormat);
    UpdateAutoScreenFormatHook.Set(&UpdateAutoScreenFormat);
    UpdateScreenAssignmentHandlersHook.Set(&UpdateScreenAssignmentHandlers);
    DestroyAllLayersOfSignalHook.Set(&DestroyAllLayersOfSignal);
    DestroySignalLayerHook.Set(&DestroyLayerOfSignal);
    RequestSignalLabelsRedrawHook.Set(&RequestSignalLabelsRedraw);
    AcqIdleRefreshSteps.Fill("MousedSignal", &CheckMousedSignalOnAllScreens);
    // The hand-over passes a flag to its steps; the lambdas drop it because the display's
    // functions take no argument.
    AcqHandOverSteps.Fill("XYDisplay", [](bool) { XYDisplayAfterAcquisition(); });
    AcqHandOverSteps.Fill("Display", [](bool) { DisplayAfterAcquisition(); });
    AcqScaleChangeEditorSteps.Fill("MarkerEditors", &UpdateMarkerEditorsOnScaleChange);
    AcqIdleRefreshSteps.Fill("Display", &DisplayIdleRefresh);
    UpdateChannelTopTextPreviewsHook.Set(&UpdateChannelTopTextPreviews);
    WriteChannelZoneTextHook.Set(&WriteChannelZoneText);
    SetAcqTimebaseTopTextHook.Set(&SetAcqTimebaseTopText);
    ShowAcquisitionKindTopTextHook.Set(&ShowAcquisitionKindTopText);
    ShowAcquisitionModeTopTextHook.Set(&ShowAcquisitionModeTopText);
    ShowChannelBitsTopTextHook.Set(&ShowChannelBitsTopText);
    // This slot is a plain field of a services record, hence the assignment instead of Set or
    // Fill.
    WaveformPageServices().ShowLabelsDialog = &ShowLabelsDialog;
    CommandWordChecks.Fill("SignalLabels", &CheckLabelWords);
    CommandWordChecks.Fill("ScreenElements", &CheckScrElementWords);
}

void UpdateAutoScreenFormat(bool rebuild, int signal) { UpdateAutoScreenFormatNow(rebuild, signal); }
void UpdateScreenAssignmentHandlers() { UpdateScreenAssignmentHandlersNow(); }
void DestroyAllLayersOfSignal(int signal)
{
    // The container is looked up on each call and never kept, so a call before its creation or
    // after its removal is harmless.
    if (TScopeCRT* crt = ScopeCRT()) crt->DestroyAllLayersOfSignal(signal);
}
