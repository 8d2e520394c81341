#include "instrument/GssGeneratorSelection.h"

#include "framework/SelectorHandlers.h"
#include "waveforms/BaseTypes.h"
#include "framework/TreeLookup.h"

namespace {
struct TSelection {
    uint64_t Mask = 0;
    int Value = kGssGeneratorOff;
    bool Chosen = false;  // set at least once; otherwise the registered default stands
};
TSelection gSel[kChannelCount];

bool Valid(int c) { return c >= 0 && c < kChannelCount; }

// The selection lives in the simulator's command tree once it is registered;
// the mask goes first so that the value is not refused as a disabled item.
void Apply(int channel)
{
    auto* h = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("GSS:Ch%1:Generator").arg(channel + 1));
    if (!h) return;
    h->SetDisableBtns(gSel[channel].Mask);
    h->ChangeValueFromProgram(gSel[channel].Value);
}
} // namespace

void SetGssGeneratorSelection(int channel, uint64_t disabledMask, int value)
{
    if (!Valid(channel)) return;
    gSel[channel] = {disabledMask, value, true};
    Apply(channel);
}

void SetGssGeneratorValue(int channel, int value)
{
    if (!Valid(channel)) return;
    gSel[channel].Value = value;
    gSel[channel].Chosen = true;
    Apply(channel);
}

void ApplyGssGeneratorSelections()
{
    for (int c = 0; c < kChannelCount; ++c)
        if (gSel[c].Chosen) Apply(c);
}

uint64_t GssGeneratorDisabledMask(int channel) { return Valid(channel) ? gSel[channel].Mask : 0; }
int GssGeneratorValue(int channel) { return Valid(channel) ? gSel[channel].Value : kGssGeneratorOff; }
