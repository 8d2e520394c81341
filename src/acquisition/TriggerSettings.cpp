#include "acquisition/TriggerSettings.h"

#include <algorithm>

#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
#include "instrument/ModelCatalogue.h"

int& TriggerSourceFallback()
{
    static int raw = 0;
    return raw;
}

QString TrigSourcePath(int source, const char* kind)
{
    return QStringLiteral("Trig:Analog:Ch%1:").arg(std::clamp(source, 0, 4) + 1) + QLatin1String(kind);
}

int GetTrigSourceRaw()
{
    auto* h = FindHandlerAt<TRadioSwApplHandler>("Trig:Analog:Source");
    int raw = h ? h->GetValueForProgram() : TriggerSourceFallback();
    if (HasTwoInputs() || IsOneChannelModel()) {
        if (raw == 4) raw = 3;
    } else if (!HasFourInputs()) {
        if (raw == 3) raw = 4;
    }
    return std::clamp(raw, 0, 4);
}

int GetTrigSource() { return GetTrigSourceRaw(); }

QString GetTrigSourceName()
{
    static const char* const kNames[5] = {"Ch1", "Ch2", "Ch3", "Ch4", "Extern"};
    const int raw = GetTrigSourceRaw();
    if (raw == 3 && (HasTwoInputs() || IsOneChannelModel())) return QStringLiteral("Extern");
    return QLatin1String(kNames[raw]);
}

int GetTrigSensitivity(int source)
{
    if (source < 0 || source > 4) return 0;
    return GetValueForProgram(FindHandlerAt<TRadioSwApplHandler>(TrigSourcePath(source, "Sensitivity")));
}

double GetIntClkPeriod()
{
    auto* h = HandlerAt<TDoubleEditApplHandler>("Trig:Analog:IntClkPeriod");
    return h ? h->GetValueForProgram() : 2e-6;
}

double GetFreqCounterCorrection()
{
    return 1 + GetValueForProgram(FindHandlerAt<TDoubleEditApplHandler>("Flash:TB:TuneFCount")) * 1e-6;
}
