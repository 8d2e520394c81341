/*
 * Keeps one process-wide table of handler pointers and hands out its entries with index checks.
 * The entry functions reach the table through CalHandlers, which compares generations first, so
 * pointers from an earlier command tree are dropped before they are indexed. The Silent functions
 * take whatever pointer results, null included, and find its concrete kind by trying casts in
 * turn.
 */
#include "calibration/CalibrationHandlers.h"

#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"

TCalibrationHandlers& CalHandlers()
{
    static TCalibrationHandlers t;
    // References into a tree that is gone are forgotten; a new tree starts empty.
    if (t.Generation != RootTreeGeneration()) {
        // The fresh table also resets Generation to -1, so the current number must be stored after
        // this assignment, not before it.
        t = TCalibrationHandlers();
        t.Generation = RootTreeGeneration();
    }
    return t;
}

namespace {
const TCalChannelHandlers kNoChannel;
const TCalTrigLevelHandlers kNoTrigLevel;
} // namespace

const TCalChannelHandlers& ChannelConstants(int channel)
{
    return channel >= 0 && channel < 4 ? CalHandlers().Ch[channel] : kNoChannel;
}

const TCalBandHandlers& BandConstants(int channel, int band)
{
    // ChannelConstants checks only the channel, so band 3 of channel 1 would otherwise index past
    // Band[2].
    if (band < 0 || band > 2) return kNoChannel.Band[0];
    return ChannelConstants(channel).Band[band];
}

const TCalTrigLevelHandlers& TrigLevelConstants(int input)
{
    return input >= 0 && input < 5 ? CalHandlers().TrigLevel[input] : kNoTrigLevel;
}

TIntEditApplHandler* BranchGain(int channel, int band, int branch)
{
    return branch >= 0 && branch < 8 ? BandConstants(channel, band).BranchGain[branch] : nullptr;
}

TIntEditApplHandler* BranchOffset(int channel, int band, int branch)
{
    return branch >= 0 && branch < 8 ? BandConstants(channel, band).BranchOffset[branch] : nullptr;
}

double SilentValue(const TAppleHandler* h, double def)
{
    // A dynamic_cast of null gives null, so a missing handler falls through every test to def.
    if (auto* e = dynamic_cast<const TEditApplHandler*>(h)) return e->GetValueD();
    if (auto* o = dynamic_cast<const TOnOffAppleHandler*>(h)) return o->GetValueForProgram() ? 1 : 0;
    if (auto* r = dynamic_cast<const TRadioSwApplHandler*>(h)) return r->GetValueForProgram();
    if (auto* c = dynamic_cast<const TCheckSwApplHandler*>(h)) return double(c->GetValueForProgram());
    if (auto* s = dynamic_cast<const TSourceApplHandler*>(h)) return s->GetValueForProgram();
    return def;
}

bool SilentSet(TAppleHandler* h, double value)
{
    // Selectors and sources drop the fraction (2.9 selects 2), while an on/off handler takes any
    // nonzero value as on.
    if (auto* i = dynamic_cast<TIntEditApplHandler*>(h)) i->ChangeValueFromProgram(value);
    else if (auto* d = dynamic_cast<TDoubleEditApplHandler*>(h)) d->ChangeValueFromProgram(value);
    else if (auto* o = dynamic_cast<TOnOffAppleHandler*>(h)) o->ChangeValueFromProgram(value != 0);
    else if (auto* r = dynamic_cast<TRadioSwApplHandler*>(h)) r->ChangeValueFromProgram(int(value));
    else if (auto* c = dynamic_cast<TCheckSwApplHandler*>(h)) c->ChangeValueFromProgram(uint64_t(value));
    else if (auto* s = dynamic_cast<TSourceApplHandler*>(h)) s->ChangeValueFromProgram(int(value));
    else return false;
    return true;
}

void SilentDisable(TAppleHandler* h, bool disabled)
{
    if (h) h->SetDisabled(disabled);
}
