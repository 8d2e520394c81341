#include "display/DisplayServices.h"

#include "acquisition/HandOver.h"
#include "display/ScreenContainer.h"

void UpdateAutoScreenFormat(bool, int) {}
void UpdateScreenAssignmentHandlers() {}
void DestroyAllLayersOfSignal(int signal)
{
    if (TScopeCRT* crt = ScopeCRT()) crt->DestroyAllLayersOfSignal(signal);
}

namespace {
void DestroyLayerOfSignal(int signal)
{
    if (TScopeCRT* crt = ScopeCRT()) crt->DestroySignalLayer(signal);
}
} // namespace

void InstallDisplayHooks()
{
    UpdateAutoScreenFormatHook.Set(&UpdateAutoScreenFormat);
    UpdateScreenAssignmentHandlersHook.Set(&UpdateScreenAssignmentHandlers);
    DestroyAllLayersOfSignalHook.Set(&DestroyAllLayersOfSignal);
    DestroySignalLayerHook.Set(&DestroyLayerOfSignal);
    AcqIdleRefreshSteps.Fill("MousedSignal", &CheckMousedSignalOnAllScreens);
}
