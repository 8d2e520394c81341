#pragma once
// The registry of the 17 signal sources (0..16): which exist (enabled) and
// which exist but are not shown (hidden). It keeps the channel switches, the
// source handlers, the menu items and the timebase's channel count in step
// with the enabled flags.
#include <QString>
#include <cstdint>
#include <functional>

#include "waveforms/BaseTypes.h"

class TSignalSources {
public:
    // Ch1, Hist and Const enabled, nothing hidden.
    TSignalSources();

    bool GetEnablity(int index) const;
    bool GetHidden(int index) const;
    // Enabled and not hidden.
    bool SignalVisible(int index) const;

    // Stores the flag and brings everything that depends on it in step:
    // channel switches, source handlers, menu items, database commands,
    // trace layers, screen assignment, automatic screen format, averaging set.
    void SetEnablity(int index, bool value);
    void SetHidden(int index, bool value);

    // Tells every source handler which sources are disabled, and the timebase
    // how many channels are acquired.
    void UpdateEnablitiOfSourcesHandlers_Set_TB_Smart();
    void UpdateHiddenOfSourcesHandlers();

    // Installed at the end of the command-tree build: they hand the bit sets
    // of disabled / hidden sources 0..15 to every source handler.
    std::function<void(uint64_t)> OnDisabledSourcesChanged;
    std::function<void(uint64_t)> OnHiddenSourcesChanged;
    // Called with the index of a source that became disabled.
    std::function<void(int)> OnSourceDisabled;

    bool FEnablity[kLastSignalWithNone + 1];
    bool FHidden[kLastSignalWithNone + 1];
};

// The process-wide registry (created by InitSignalSources).
TSignalSources& SignalSources();
// Creates the registry, installs the colour hook of the controls and the zoom
// default colours.
void InitSignalSources();
void FinalizeSignalSources();
// Installs the root's source-mask operations as the registry's callbacks;
// the tree hears of the next change of a source.
void ConnectSourceRegistryCallbacks();
// The same, and tells the tree at once which sources are offered.
void InstallSourceRegistryCallbacks();

// The items of every source selector, in index order.
QString GetSourceItemsDelimitedStrings();
// Default text colour of an item's element and the screen background colour.
void GetTextAndBgColorOfSignals(int item, uint32_t& txtClr, uint32_t& bgClr);
