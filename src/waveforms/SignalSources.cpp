/*
 * Keeps an enabled and a hidden flag per signal source and spreads each change to whatever depends
 * on it. A change of the enabled flag is stored first, then passed to switches, handlers, menus
 * and display hooks, which are given values worked out from the stored flags. Handlers receive
 * whole bit masks through callbacks, not single changes. The registry is one shared object: it has
 * to be initialised before the tree callbacks are connected, because initialising replaces the
 * object and drops callbacks set on the old one.
 */
#include "waveforms/SignalSources.h"

#include <memory>

#include "waveforms/AcquisitionState.h"
#include "waveforms/DisplayHooks.h"
#include "framework/Handlers.h"
#include "framework/SelectorHandlers.h"
#include "waveforms/InstrumentHooks.h"
#include "platform/Errors.h"
#include "framework/ProgramState.h"
#include "waveforms/ScreenElements.h"
#include "framework/TreeLookup.h"

namespace {

std::unique_ptr<TSignalSources> gSources;

void CheckIndex(int index)
{
    if (index < 0 || index > kLastSignalWithNone) throw ERangeError();
}

TOnOffAppleHandler* ChannelSwitch(int channel, const char* name)
{
    // Channel numbers count from 0 but the paths count from 1: channel 0 with "Display" gives
    // "Ch1:Display".
    return FindHandlerAt<TOnOffAppleHandler>(QStringLiteral("Ch%1:").arg(channel + 1) + QLatin1String(name));
}

// The screen format setting itself (0 = Auto), not a forced format.
int DisplayFormatSetting()
{
    if (auto* h = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("Displ:Format"))) return h->GetValueForProgram();
    return GetDisplayFormatHook();
}

TColor ColorHookOfSelector(uint64_t bits) { return ColorOfColorBits(bits); }

} // namespace

TSignalSources::TSignalSources()
{
    for (int i = 0; i <= kLastSignalWithNone; ++i) {
        FEnablity[i] = i == Ch1 || i == snHist || i == snConst;
        FHidden[i] = false;
    }
}

bool TSignalSources::GetEnablity(int index) const
{
    CheckIndex(index);
    return FEnablity[index];
}

bool TSignalSources::GetHidden(int index) const
{
    CheckIndex(index);
    return FHidden[index];
}

bool TSignalSources::SignalVisible(int index) const { return GetEnablity(index) && !GetHidden(index); }

void TSignalSources::SetEnablity(int index, bool value)
{
    CheckIndex(index);
    // The flag must be stored before the steps below, since the handler mask, the channel count
    // and the averaging set are all computed from FEnablity.
    FEnablity[index] = value;

    if (index <= snCh4) {
        // A channel that exists is acquired at least; one that does not is
        // neither shown nor acquired.
        TOnOffAppleHandler* display = ChannelSwitch(index, "Display");
        TOnOffAppleHandler* acqOnly = ChannelSwitch(index, "AcqOnlyEn");
        if (value) {
            // Acquire-only is switched on just when both switches are off, so a channel already
            // displayed or acquired keeps its setting.
            if (!GetValueForProgram(display) && !GetValueForProgram(acqOnly) && acqOnly)
                acqOnly->ChangeValueFromProgram(true);
        } else {
            if (display && display->GetValueForProgram()) display->ChangeValueFromProgram(false);
            if (acqOnly && acqOnly->GetValueForProgram()) acqOnly->ChangeValueFromProgram(false);
        }
    }

    UpdateEnablitiOfSourcesHandlers_Set_TB_Smart();

    if (index <= snHist) SetMenuSourcesItemsEnablityHook(index, value);

    if (index == snDB)
        for (const char* path : {"Save:Disk:DBVisible", "Save:Disk:DBClear"})
            if (TAppleHandler* h = FindHandlerAt(QLatin1String(path))) h->SetDisabled(!value);

    // Runs after the flag is cleared and the handlers have been told, so a callback that queries
    // the registry already finds the source disabled.
    if (!value && OnSourceDisabled) OnSourceDisabled(index);

    UpdateScreenAssignmentHandlersHook();

    // Only the Auto setting (0) lets a source change alter the screen format; a format chosen
    // explicitly stays.
    if (DisplayFormatSetting() == 0 && (index <= kLastYtSignal || index == snDB)) UpdateAutoScreenFormatHook(false, index);

    // Bit c stands for channel c: with channels 0 and 2 enabled the set is 1 | 4 = 5. The loop is
    // bounded by both the instrument's last channel and kChannelCount.
    TChannelsInputSet channels = 0;
    const int last = GetLastChannelIndexHook();
    for (int c = 0; c <= last && c < kChannelCount; ++c)
        if (FEnablity[c]) channels |= TChannelsInputSet(1u << c);
    TSignal_Avg_Events::SetChannels(channels);
}

void TSignalSources::SetHidden(int index, bool value)
{
    CheckIndex(index);
    FHidden[index] = value;
    UpdateHiddenOfSourcesHandlers();
}

void TSignalSources::UpdateEnablitiOfSourcesHandlers_Set_TB_Smart()
{
    // A set bit means disabled. Right after construction only bits 0, 14 and 15 are clear, which
    // gives 0x3FFE. The "Don't Care" entry, index 16, has no bit.
    uint64_t disabled = 0;
    for (int i = 0; i <= snConst; ++i)
        if (!FEnablity[i]) disabled |= uint64_t(1) << i;
    // Counts all enabled channels up to kChannelCount, without the last-channel limit that
    // SetEnablity applies to the averaging set.
    int channels = 0;
    for (int c = 0; c < kChannelCount; ++c)
        if (FEnablity[c]) ++channels;
    SetTBNumberOfChannelsHook(channels);
    SetPeakDetectNChannelsHook(channels);
    if (OnDisabledSourcesChanged) OnDisabledSourcesChanged(disabled);
}

void TSignalSources::UpdateHiddenOfSourcesHandlers()
{
    uint64_t hidden = 0;
    for (int i = 0; i <= snConst; ++i)
        if (FHidden[i]) hidden |= uint64_t(1) << i;
    if (OnHiddenSourcesChanged) OnHiddenSourcesChanged(hidden);
}

TSignalSources& SignalSources()
{
    // A registry created here on demand has the default flags but no callbacks; OnSourceDisabled
    // is set only by InitSignalSources.
    if (!gSources) gSources = std::make_unique<TSignalSources>();
    return *gSources;
}

void InitSignalSources()
{
    OnColorOfSelector = ColorHookOfSelector;
    gSources = std::make_unique<TSignalSources>();
    gSources->OnSourceDisabled = [](int signal) { DestroyAllLayersOfSignalHook(signal); };
    InitZoomDefaultColors();
}

void FinalizeSignalSources()
{
    gSources.reset();
    // The colour hook is cleared only while it is still the one installed here, so a replacement
    // set by other code survives.
    if (OnColorOfSelector == ColorHookOfSelector) OnColorOfSelector = nullptr;
}

QString GetSourceItemsDelimitedStrings()
{
    QString items = QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,") +
                    QLatin1Char('"') + QStringLiteral("Don't Care") + QLatin1Char('"');
    // The commas around DB make the search match the whole item. It is found at 42, so the two
    // letters replaced start at 43.
    const qsizetype at = items.indexOf(QStringLiteral(",DB,"));
    KASSERT(at > 10, QStringLiteral("GetSourceItemsDelimitedStrings: DB not found"));
    items.replace(at + 1, 2, QStringLiteral("Database"));
    return items;
}

void GetTextAndBgColorOfSignals(int item, uint32_t& txtClr, uint32_t& bgClr)
{
    const int element = ScrElementOfSource(item);
    KASSERT(element <= 55, QStringLiteral("Bad Item"));
    txtClr = DefaultScrElementColor(element);
    bgClr = DefaultScrElementColor(kScreenElementBackground);
}

void ConnectSourceRegistryCallbacks()
{
    TSignalSources& s = SignalSources();
    s.OnDisabledSourcesChanged = [](uint64_t mask) { SetSourceMaskInTree(false, mask); };
    s.OnHiddenSourcesChanged = [](uint64_t mask) { SetSourceMaskInTree(true, mask); };
}

void InstallSourceRegistryCallbacks()
{
    ConnectSourceRegistryCallbacks();
    // Only the disabled mask is sent at once; the hidden mask follows with the next SetHidden.
    SignalSources().UpdateEnablitiOfSourcesHandlers_Set_TB_Smart();
}
