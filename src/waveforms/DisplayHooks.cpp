#include "waveforms/DisplayHooks.h"

#include <algorithm>

namespace {
struct TScreenSettings {
    int ZoomZones = 1;
    int Format = 0;
};
TScreenSettings& D()
{
    static TScreenSettings s;
    return s;
}
} // namespace

int GetNumberOfZoomZones() { return D().ZoomZones; }
void SetNumberOfZoomZones(int count) { D().ZoomZones = std::clamp(count, 1, 4); }
int GetDisplayFormat() { return D().Format; }
void SetDisplayFormat(int format) { D().Format = format; }

THook<void(bool, int)> UpdateAutoScreenFormatHook{"UpdateAutoScreenFormat"};
THook<void()> UpdateScreenAssignmentHandlersHook{"UpdateScreenAssignmentHandlers"};
THook<void(int)> DestroyAllLayersOfSignalHook{"DestroyAllLayersOfSignal"};
THook<void(int)> DestroySignalLayerHook{"DestroySignalLayer"};
