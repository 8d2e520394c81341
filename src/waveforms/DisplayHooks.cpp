/*
 * Holds the zoom zone count behind a getter and a clamping setter, and defines the hook objects,
 * each constructed with the name of the display function it stands for.
 */
#include "waveforms/DisplayHooks.h"

#include <algorithm>

namespace {
int gZoomZones = 0;
} // namespace

int GetNumberOfZoomZones() { return gZoomZones; }
// Out-of-range counts go to the nearest bound: -1 stores 0 and 7 stores 4.
void SetNumberOfZoomZones(int count) { gZoomZones = std::clamp(count, 0, 4); }

THook<int()> GetDisplayFormatHook{"GetDisplayFormat"};
THook<void(bool, int)> UpdateAutoScreenFormatHook{"UpdateAutoScreenFormat"};
THook<void()> UpdateScreenAssignmentHandlersHook{"UpdateScreenAssignmentHandlers"};
THook<void(int)> DestroyAllLayersOfSignalHook{"DestroyAllLayersOfSignal"};
THook<void(int)> DestroySignalLayerHook{"DestroySignalLayer"};
THook<void()> RequestSignalLabelsRedrawHook{"RequestSignalLabelsRedraw"};
