/*
 * Registers the settings of the four channels in the command tree and carries out what follows
 * when one of them changes. A change action finds its channel from the handler, reads the current
 * value back through that channel's handler set, and passes it on to the instrument, the signal
 * objects, the window texts or the enabled state of other controls. CreateChannelHandlers has to
 * run first, as the handler pointers are null until then and the actions skip null ones. Once an
 * instrument is known, RefreshChannelHandlers determines the present channels and their limits,
 * then runs the same actions directly so that the current settings take effect. The pending
 * position flag and the top texts are the state kept here for the window to fetch.
 */
#include "acquisition/ChannelCommands.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>

#include "acquisition/AcqTopTexts.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/MainWindowBinding.h"
#include "acquisition/RunBreak.h"
#include "acquisition/TimebaseCommands.h"
#include "acquisition/TriggerSettings.h"
#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Handlers.h"
#include "framework/LanguageStrings.h"
#include "framework/OtherHandlers.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "framework/TreeLookup.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "instrument/demo/GssCommands.h"
#include "platform/Errors.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/DisplayHooks.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalIndex.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace {

// Shared between the change actions, which write it, and the window's refresh, which reads it
// through the functions at the end. In TopText the second index is the row: 0 holds the scale, 1
// the offset. CreateChannelHandlers resets the whole structure together with the handlers.
struct TChanCmdState {
    bool PositionRefreshPending = false;
    QString TopText[kChannelCount][2];
};

TChanCmdState& ChannelCmdState()
{
    // Built on the first call, so it does not depend on the order in which static objects are
    // initialised.
    static TChanCmdState s;
    return s;
}

// A channel's handlers; none (all null) for a number that is no channel.
const TChannelHandlerSet& Handlers(int c)
{
    // Its pointers are null through their default initialisers, so a caller can take the reference
    // for any number and has to test just the single handler it uses.
    static const TChannelHandlerSet kNone;
    return c >= 0 && c < kChannelCount ? ChannelHandlers().Ch[c] : kNone;
}

// Accepts null, because a lookup by path may find nothing and a channel's handler may not be
// registered.
void Refresh(TAppleHandler* h)
{
    if (h) h->UpdateAllSwitchers();
}

// The channel a change action belongs to; the external input folds to Ch1.
int ChannelOf(TAppleHandler* h)
{
    // The index 4 comes from the calibrator voltage of the fifth input. After the fold the result
    // fits the arrays that have one entry per channel.
    const int c = GetChannelIndexOfHandler(h);
    return c == 4 ? 0 : c;
}

// With run control 0 no new record will bring a changed setting to the screen, so the scale and
// position actions then update the existing signal themselves.
bool Stopped() { return GetRunControl() == 0; }

QString EngText(double v) { return FormatValueWithEngPrefix(ammBoth, 4, false, v); }

// ---- converters: the controls show values at the probe tip ----

QString ScaleToText(double v, TAppleHandler* h)
{
    // The setting is stored as the voltage at the input and multiplied for display: a stored 0.1
    // with an attenuation factor of 10 reads as 1 per division.
    const int c = ChannelOf(h);
    return EngText(GetChannelAttenuation(c) * v) + GetChannelUnitText(c, true) + GetS(QStringLiteral("ByDiv"));
}

QString OffsetToText(double v, TAppleHandler* h)
{
    const int c = ChannelOf(h);
    return EngText(GetChannelAttenuation(c) * v) + GetChannelUnitText(c, true);
}

// The inverse of the two converters above, applied to a typed value: 1 typed with a factor of 10
// is stored as 0.1. A factor that is zero, negative, infinite or not a number leaves the value as
// typed, which avoids a division that would spoil the setting.
void ProbeToInput(double& v, TAppleHandler* h)
{
    const double att = GetChannelAttenuation(ChannelOf(h));
    if (att > 0 && std::isfinite(att)) v /= att;
}

// ---- top texts ----

// Kept for the window's refresh and written at once, so that a new value
// shows even while the run waits for a trigger.
void ShowChannelScaleTopText(int c)
{
    ChannelCmdState().TopText[c][0] =
        EngText(GetChannelAttenuation(c) * GetChannelScale(c)) + GetChannelUnitText(c, true) + QLatin1Char('/');
    WriteChannelZoneTextHook(c, 0, ChannelCmdState().TopText[c][0]);
}

void ShowChannelOffsetTopText(int c)
{
    ChannelCmdState().TopText[c][1] = EngText(GetChannelAttenuation(c) * GetChannelOffset(c)) + GetChannelUnitText(c, true);
    WriteChannelZoneTextHook(c, 1, ChannelCmdState().TopText[c][1]);
}

// ---- change actions ----

void SetOffsetRangeForScale(int c)
{
    // The range is a fixed -1 to 1 whatever the scale, with a coarse step of 1/100 = 0.01 and a
    // fine step of max(1/500, 0.0005) = 0.002. The limits are set before the value is clamped, so
    // a stored offset of 3 becomes 1.
    auto* o = Handlers(c).Offset;
    if (!o) return;
    constexpr double L = 1.0;
    o->ChangeConditions(TChangedConditions{.Max = L});
    o->ChangeConditions(TChangedConditions{.Min = -L});
    o->ChangeValueFromProgram(std::clamp(o->GetValueForProgram(), -L, L));
    o->ChangeConditions(TChangedConditions{.CoarseStep = L / 100});
    o->ChangeConditions(TChangedConditions{.FineStep = std::max(L / 500, 0.0005)});
}

void ScaleAction(TAppleHandler* h)
{
    const int c = ChannelOf(h);
    // Comes before the early return, so the acquisition is broken even during the unit start phase
    // or for a channel the model lacks; the texts, the offset range and the signal are then left
    // alone.
    BreakAcquisition(true);
    if (IsUnitStartPhase() || !IsChannelPresent(c)) return;
    ShowChannelScaleTopText(c);
    BreakIfGradedPersistence(c);
    Refresh(Handlers(c).Offset);
    SetOffsetRangeForScale(c);
    // The stopped signal is given the scale at the probe tip, with the attenuation included, and
    // its drawn layers are dropped because they were made with the former scale.
    if (Stopped()) {
        SignalObj(c).SetVoltNaDelenieAbs(GetChannelAttenuation(c) * GetChannelScale(c));
        DestroyAllLayersOfSignalHook(c);
    }
}

void OffsetAction(TAppleHandler* h)
{
    const int c = ChannelOf(h);
    if (!IsChannelPresent(c)) return;
    // A channel whose full bandwidth is above 24 GHz accepts offsets of -0.8 to 0.8, others -1 to
    // 1; exactly 24 GHz still gets 1. ScaleAction puts the range back to 1, so where both actions
    // run the offset action has to come second.
    const double limit = GetChannelBandwidthHz(bwFull, c) > 2.4e10 ? 0.8 : 1.0;
    if (auto* o = Handlers(c).Offset) {
        o->ChangeConditions(TChangedConditions{.Max = limit});
        o->ChangeConditions(TChangedConditions{.Min = -limit});
    }
    BreakAcquisition(true);
    ShowChannelOffsetTopText(c);
    SendChannelOffset(c, GetChannelOffset(c));
}

// Sends nothing to the instrument, as the position is a matter of display. The controls that show
// positions are not redrawn here: the pending flag leaves that to whoever reads it. A stopped
// signal is moved at once.
void PositionAction(TAppleHandler* h)
{
    const int c = ChannelOf(h);
    BreakAcquisition(true);
    ChannelCmdState().PositionRefreshPending = true;
    if (Stopped()) {
        SignalObj(c).SetVerticalPosition(GetChannelPosition(c));
        DestroyAllLayersOfSignalHook(c);
    }
}

void DeskewAction(TAppleHandler* h)
{
    const int c = ChannelOf(h);
    // The deskew reaches the instrument as extra record points, so a change that leaves the
    // margins as they were needs no new record length or trigger position.
    if (DeskewControl().SetDeskewS(c, GetChannelDeskew(c))) SendRecLenAndTrigPos();
}

// The false tells the sync that a channel's own switch was changed, so the common switch follows
// the channels instead of keeping its own value.
void BandAction(TAppleHandler* h)
{
    const int c = ChannelOf(h);
    SendChannelBandwidth(c, GetChannelBand(c));
    SyncAllChannelsBand(false);
}

void InvertAction(TAppleHandler* h)
{
    const int c = ChannelOf(h);
    SendChannelInvert(c, GetValueForProgram(Handlers(c).Invert));
}

// The stored scale, offset and trigger level refer to the input and do not change with the probe.
// Just their displayed figures and units do, so the controls and top texts are redrawn and nothing
// is sent. The actions for the ratio, the decibels and the dimension all end up here.
void AttenuationAction(TAppleHandler* h)
{
    const int c = ChannelOf(h);
    Refresh(Handlers(c).Scale);
    Refresh(Handlers(c).Offset);
    Refresh(TriggerHandlers().Level[c]);
    ShowChannelScaleTopText(c);
    ShowChannelOffsetTopText(c);
}

// Runs when the attenuation unit is switched and also from UpdateChannelHandlerStates, since the
// ratio and decibel editors depend on whether the channel is enabled. The unit index is 0 Off, 1
// Ratio, 2 DB, so at most one of the two editors is open; the dimension can be chosen with either
// of them.
void AttenuationUnitAction(TAppleHandler* h)
{
    const int c = ChannelOf(h);
    BreakAcquisition(true);
    const TChannelHandlerSet& k = Handlers(c);
    // A channel that is acquired but not displayed must not leave an old trace on the screen.
    if (!GetValueForProgram(k.Display)) DestroyAllLayersOfSignalHook(c);
    const bool enabled = SignalSources().GetEnablity(c);
    const int u = GetValueForProgram(k.AttenUnit);
    if (auto* r = k.AttenRatio) r->SetDisabled(!(enabled && u == 1));
    if (auto* d = k.AttenDB) d->SetDisabled(!(enabled && u == 2));
    if (auto* d = k.AttenDimens) d->SetDisabled(!(u == 1 || u == 2));
    AttenuationAction(h);
}

// Serves the TDR scales and the TDR offsets alike. Nothing is sent for them; the acquisition is
// broken just when graded persistence is shown.
void TdrScaleAction(TAppleHandler* h) { BreakIfGradedPersistence(ChannelOf(h)); }

// The main window's offset knob of a channel follows its knob mode: the
// offset (with the TDR unit word, when asked) or the vertical position.
void BindOffsetKnob(int c, const QString& unitWord)
{
    const bool ofs = IsOffsetKnobMode(c);
    const QString n = QString::number(c + 1);
    // For channel 0 in offset mode with the word "Rho", the editor edCh1Offset is bound to
    // ":Ch1:RhoOffset" and labelled "Ch1 Offset". In position mode the unit word plays no part and
    // the path is ":Ch1:Position".
    BindMainWindowEditor(QStringLiteral("edCh%1Offset").arg(n).toLatin1().constData(),
                         ofs ? QStringLiteral(":Ch%1:%2Offset").arg(n, unitWord) : QStringLiteral(":Ch%1:Position").arg(n),
                         QStringLiteral("Ch%1 ").arg(n) + (ofs ? QStringLiteral("Offset") : QStringLiteral("Position")));
}

// Ch1 and Ch2 knobs also take the TDR vertical unit of their channel.
void RetargetKnobs(int c)
{
    if (c > 1) return;
    const QString n = QString::number(c + 1);
    const QString w = GetTdrUnitWord(c);
    // An empty word gives the plain ":Ch1:Scale", the word "Ohm" gives ":Ch1:OhmScale". The label
    // stays the same in both cases.
    BindMainWindowEditor(QStringLiteral("edCh%1Scale").arg(n).toLatin1().constData(),
                         QStringLiteral(":Ch%1:%2Scale").arg(n, w), QStringLiteral("Ch%1 Scale").arg(n));
    BindOffsetKnob(c, w);
}

void KnobModeAction(TAppleHandler* h) { BindOffsetKnob(ChannelOf(h), QString()); }

void CalVoltAction(TAppleHandler* h)
{
    // Takes the unfolded index, because here 4 means the fifth input; ChannelOf would turn it into
    // 0 and the voltage would go to the first input.
    const int input = GetChannelIndexOfHandler(h);
    if (auto* v = dynamic_cast<TDoubleEditApplHandler*>(h)) SendCalibratorVoltage(input, v->GetValueForProgram());
}

// Shared by the Display and AcqOnlyEn switches, so it reads both from the handler set and does not
// ask which one changed. A channel is enabled when it is displayed or acquired only, and it is
// kept enabled when a function needs it or when no other channel is enabled.
void DisplayAction(TAppleHandler* h)
{
    const int c = ChannelOf(h);
    const TChannelHandlerSet& k = Handlers(c);
    const bool d = GetValueForProgram(k.Display);
    const bool a = GetValueForProgram(k.AcqOnlyEn);
    TSignalSources& src = SignalSources();
    src.SetHidden(c, !d);
    // A channel the model lacks gets both switches turned off and goes no further, so it can't
    // enter the enabled set.
    if (!IsChannelPresent(c)) {
        if (d || a) SetChannelDisplayOff(c);
        return;
    }
    bool e = d || a;
    // Switching off the source of a function would leave that function without data. The channel
    // goes over to acquired only, and the switch is changed too so that the user sees why it is
    // still running.
    if (!e && ProgramReady() && IsSignalUsedByAnyFunction(c)) {
        if (auto* acq = k.AcqOnlyEn) acq->ChangeValueFromProgram(true);
        e = true;
    }
    // The last enabled channel stays acquired, hidden: something must be acquired.
    if (!e && GetOtherEnabledChannels(c) == 0) e = true;
    src.SetEnablity(c, e);
    if (GetDisplayFormatHook() == 0) UpdateAutoScreenFormatHook(false, c);
    // Acquiring without display is no separate choice while the channel is displayed, so the
    // switch is locked then. For Ch3 and Ch4 it is also locked while a low jitter full mode is on.
    if (auto* acq = k.AcqOnlyEn)
        acq->SetDisabled(GetValueForProgram(k.Display) || (c >= 2 && GetLowJitterFullMode() != ljmOff));
    // Has to follow SetEnablity, because it reads the enabled state back to decide which controls
    // are open.
    UpdateChannelHandlerStates(c);
    if (c == 1) RefreshHorizontalUnits(true);
    BreakAcquisition(true);
    BreakIfGradedPersistence(c);
    // The instrument is told the whole set, so it is rebuilt from all channels: Ch1 and Ch3
    // enabled give 1 + 4 = 5. Within the loop k is a channel number and hides the handler set of
    // the same name. The deskew margins count acquired channels, so enabling or disabling one may
    // call for a new record length before the set is sent.
    uint8_t set = 0;
    for (int k = 0; k < kChannelCount; ++k) {
        const bool on = IsChannelPresent(k) && src.GetEnablity(k);
        if (on) set |= uint8_t(1u << k);
        if (DeskewControl().SetChannelAcq(k, on)) SendRecLenAndTrigPos();
    }
    SendAcquiredChannels(set, false);
    RequestSignalLabelsRedrawHook();
}

// Registers one channel's handlers in their fixed order.
void RegisterChannel(TRootTreeSpider* r, int c)
{
    // Ends in a colon, "Ch1:" for channel 0, so that path() can append the bare setting name.
    const QString p = GetChannelMnemonic(c);
    const uint64_t bits = GetSourceColorBits(c, false, false);
    auto path = [&](const char* name) -> QString { return p + QLatin1String(name); };
    TChannelHandlerSet& k = ChannelHandlers().Ch[c];

    // The order of the two names matters: the switch decides whether the window's knob is bound to
    // the position or to the offset.
    k.OfsPos = r->AddRadioSwCommand(0, QStringLiteral("SHADOW:") + p + QStringLiteral("OfsPos"), QStringLiteral("Pos,Ofs"),
                                    &KnobModeAction);
    k.OfsPos->SetColorBits(bits);
    k.Display = r->AddOnOffCommand(true, path("Display"), &DisplayAction);
    k.Display->SetColorBits(bits);
    k.AcqOnlyEn = r->AddOnOffCommand(false, path("AcqOnlyEn"), &DisplayAction);
    k.AcqOnlyEn->SetColorBits(bits);
    // Stored in volts per division at the input; ToText and AdjustTyped convert to and from the
    // probe tip and have to stay inverse to each other. The maximum of 0.25 holds until
    // RefreshChannelHandlers replaces it with an eighth of the channel's full scale.
    k.Scale = r->AddNumericSetting({.Path = path("Scale"), .Initial = 0.1, .Unit = QStringLiteral("V"), .MegaMicro = ammBoth,
                          .Digits = 4, .Min = 0.01, .Mid = 0.1, .Max = 0.25, .CoarseMode = tasm3456810,
                          .FineMode = tasmAccurasy, .FineStep = 0.01, .Atom = 1e-7, .SourceBits = bits,
                          .AfterChange = &ScaleAction, .ToText = &ScaleToText, .AdjustTyped = &ProbeToInput});
    // The limits of -50 and 50 are just starting values: the scale and offset actions narrow them
    // to 1 or 0.8 on either side.
    k.Offset = r->AddNumericSetting({.Path = path("Offset"), .Initial = 0, .Unit = QStringLiteral("V"), .MegaMicro = ammBoth,
                          .Digits = 4, .Min = -50, .Mid = 0, .Max = 50, .CoarseMode = tasmValueAbs, .CoarseStep = 0.25,
                          .FineMode = tasmValueAbs, .FineStep = 0.05, .Atom = 1e-5, .SourceBits = bits,
                          .AfterChange = &OffsetAction, .ToText = &OffsetToText, .AdjustTyped = &ProbeToInput});
    k.Offset->SetReverse(true);
    k.Band = r->AddRadioSwCommand(0, path("Band"), QStringLiteral("Full,Middle,Narrow"), &BandAction);
    k.Band->SetColorBits(bits);
    // In seconds: the range is 50 ns either way, with a coarse step of 100 ps and a fine step of
    // 10 ps.
    k.Deskew = r->AddNumericSetting({.Path = path("Deskew"), .Initial = 0, .Unit = QStringLiteral("s"), .MegaMicro = ammBoth,
                          .Digits = 4, .Min = -5e-8, .Mid = 0, .Max = 5e-8, .CoarseMode = tasmValueAbs,
                          .CoarseStep = 1e-10, .FineMode = tasmValueAbs, .FineStep = 1e-11, .Atom = 1e-12,
                          .Increment = itHorizontal, .SourceBits = bits, .AfterChange = &DeskewAction});
    // Counted in screen divisions, so unlike the scale and offset it needs no conversion for the
    // probe.
    k.Position = r->AddNumericSetting({.Path = path("Position"), .Initial = 0, .Unit = QStringLiteral("div"), .Digits = 3,
                          .Min = -5, .Mid = 0, .Max = 5, .CoarseMode = tasmValueAbs, .CoarseStep = 0.25,
                          .FineMode = tasmValueAbs, .FineStep = 0.01, .Atom = 0.001, .SourceBits = bits,
                          .AfterChange = &PositionAction});
    k.Invert = r->AddOnOffCommand(false, path("Invert"), &InvertAction);
    k.Invert->SetColorBits(bits);
    // The array index is the number of the TDR vertical unit, which UpdateChannelHandlerStates
    // compares with the unit in use. These settings have no text converters: the probe attenuation
    // does not enter into them.
    k.TdrScale[1] = r->AddNumericSetting({.Path = path("RhoScale"), .Initial = 1, .Unit = QStringLiteral("Rho/div"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = 0.01, .Mid = 1, .Max = 2, .CoarseMode = tasm12510,
                          .FineMode = tasmAccurasy, .FineStep = 0.001, .Atom = 1e-6, .SourceBits = bits,
                          .AfterChange = &TdrScaleAction});
    k.TdrOffset[1] = r->AddNumericSetting({.Path = path("RhoOffset"), .Initial = 0, .Unit = QStringLiteral("Rho"), .MegaMicro = ammBoth,
                          .Digits = 4, .Min = -8, .Mid = 0, .Max = 8, .CoarseMode = tasmValueRel, .CoarseStep = 0.5,
                          .FineMode = tasmValueRel, .FineStep = 0.1, .Atom = 0.001, .SourceBits = bits,
                          .AfterChange = &TdrScaleAction});
    k.TdrOffset[1]->SetReverse(true);
    k.TdrScale[2] = r->AddNumericSetting({.Path = path("OhmScale"), .Initial = 20, .Unit = QStringLiteral("Ohm/div"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = 1, .Mid = 20, .Max = 100, .CoarseMode = tasm12510,
                          .FineMode = tasmAccurasy, .FineStep = 0.1, .Atom = 0.1, .SourceBits = bits,
                          .AfterChange = &TdrScaleAction});
    k.TdrOffset[2] = r->AddNumericSetting({.Path = path("OhmOffset"), .Initial = 50, .Unit = QStringLiteral("Ohm"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = -400, .Mid = 50, .Max = 400,
                          .CoarseMode = tasmValueRel, .CoarseStep = 10, .FineMode = tasmValueRel, .FineStep = 1,
                          .Atom = 0.1, .SourceBits = bits, .AfterChange = &TdrScaleAction});
    k.TdrOffset[2]->SetReverse(true);
    k.TdrScale[3] = r->AddNumericSetting({.Path = path("GainScale"), .Initial = 0.5, .Unit = QStringLiteral("/div"),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = 0.01, .Mid = 0.5, .Max = 100,
                          .CoarseMode = tasm12510, .FineMode = tasmAccurasy, .FineStep = 0.005, .Atom = 0.0001,
                          .SourceBits = bits, .AfterChange = &TdrScaleAction});
    k.TdrOffset[3] = r->AddNumericSetting({.Path = path("GainOffset"), .Initial = 0, .MegaMicro = ammBoth, .Digits = 4, .Min = -400,
                          .Mid = 0, .Max = 400, .CoarseMode = tasmValueAbs, .CoarseStep = 0.1,
                          .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 0.0001, .SourceBits = bits,
                          .AfterChange = &TdrScaleAction});
    // AttenuationUnitAction relies on this order: 1 must stay Ratio and 2 must stay DB.
    k.AttenUnit = r->AddRadioSwCommand(0, path("Atten:Unit"), QStringLiteral(" Off , Ratio , DB"), &AttenuationUnitAction);
    k.AttenUnit->SetColorBits(bits);
    k.AttenRatio = r->AddNumericSetting({.Path = path("Atten:Ratio"), .Initial = 1, .Unit = QStringLiteral(":1"), .Digits = 7,
                          .Min = 0.0001, .Mid = 1, .Max = 1000000, .CoarseMode = tasm12510, .FineMode = tasmAccurasy,
                          .FineStep = 0.0001, .Atom = 1e-6, .SourceBits = bits, .AfterChange = &AttenuationAction});
    k.AttenDB = r->AddNumericSetting({.Path = path("Atten:DB"), .Initial = 0, .Unit = QStringLiteral("dB"), .Digits = 6,
                          .Min = -80, .Mid = 0, .Max = 120, .CoarseMode = tasm6101520, .FineMode = tasmValueAbs,
                          .FineStep = 0.2, .Atom = 0.05, .SourceBits = bits, .AfterChange = &AttenuationAction});
    k.AttenDimens = r->AddRadioSwCommand(0, path("Atten:Dimens"), QStringLiteral("Volt, Watt, Ampere, Unknown"), &AttenuationAction);
    k.AttenDimens->SetColorBits(bits);
    // Impedance and coupling are shown as fixed texts, so there is no change action and the
    // handlers are not kept.
    r->AddLabelApplHandler(p + QStringLiteral("Impedance"), QStringLiteral("50 Ω"), path("FixImpedance"), bits);
    r->AddLabelApplHandler(p + QStringLiteral("Coupling"), QStringLiteral("DC"), path("FixCoupling"), bits);
}

// Calls the action without changing the value, which makes an existing setting take effect again.
// Handlers that were not registered are skipped.
void RunAction(TAppleHandler* h, void (*action)(TAppleHandler*))
{
    if (h) action(h);
}

} // namespace

// ---- registration ----

void CreateChannelHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    LoadModelBandwidthTable();
    // The old texts and pointers belong to the previous command tree. They are cleared before
    // anything is registered, because RegisterChannel writes straight into the shared handler set.
    ChannelCmdState() = TChanCmdState();
    TChannelHandlers& h = ChannelHandlers();
    h = TChannelHandlers();
    h.Generation = RootTreeGeneration();
    for (int n = 1; n <= 4; ++n)
        h.Select[n - 1] = r->AddSourceButtonCommand(n == 2, QStringLiteral("SHADOW:Select:Ch%1").arg(n),
                                                    GetSourceColorBits(n - 1, false, false));
    for (int c = 0; c < kChannelCount; ++c) RegisterChannel(r, c);
    // Bit k stands for input k. A mask of 19 = 16 + 2 + 1 registers the voltages of inputs 0, 1
    // and 4; the remaining entries stay null and are passed over later.
    const uint8_t inputs = GetInputMask();
    for (int k = 0; k < 5; ++k)
        if (inputs & (1u << k))
            h.CalVolt[k] = r->AddNumericSetting({.Path = QStringLiteral("SHADOW:") + GetInputMnemonic(k) + QStringLiteral("CalVolt"),
                                  .Initial = 0, .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 4,
                                  .Min = -0.25, .Mid = 0, .Max = 0.25, .CoarseMode = tasmValueAbs, .CoarseStep = 0.01,
                                  .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 1e-7,
                                  .AfterChange = &CalVoltAction});
}

// ---- per instrument ----

void RefreshChannelHandlers()
{
    // Comes first because IsChannelPresent depends on the set stored there. The ADC information
    // follows, before the full scale is used for the scale limit.
    ApplyNumberOfChannels();
    ReadAdcInfoAllChannels(true);
    for (int c = 0; c < kChannelCount; ++c) {
        if (!IsChannelPresent(c)) continue;
        const TChannelHandlerSet& k = Handlers(c);
        // The full scale spans eight divisions: a full scale of 2 V allows at most 0.25 V per
        // division.
        if (auto* s = k.Scale) s->ChangeConditions(TChangedConditions{.Max = GetChannelFullScale(c) / 8});
        RunAction(ChannelHandlers().CalVolt[c], &CalVoltAction);
        RunAction(k.Scale, &ScaleAction);
        // Runs after the scale action, which resets the offset range to 1; the narrower range of a
        // channel with a very wide bandwidth would otherwise be lost.
        RunAction(k.Offset, &OffsetAction);
        RetargetChannelKnobMnemonics(c, false);
        RunAction(k.Display, &DisplayAction);
        RunAction(k.OfsPos, &KnobModeAction);
        RunAction(k.Band, &BandAction);
        RunAction(k.Invert, &InvertAction);
        if (auto* band = k.Band) {
            // Each bit disables the button of the same index. A bandwidth of 1 Hz or less marks a
            // band the channel does not have, so a channel with neither Middle nor Narrow gets 2 +
            // 4 = 6. Full remains selectable.
            uint64_t off = 0;
            if (GetChannelBandwidthHz(bwMiddle, c) <= 1) off |= 2;
            if (GetChannelBandwidthHz(bwNarrow, c) <= 1) off |= 4;
            band->SetDisableBtns(off);
        }
    }
    // Starts at Ch2, as Ch1 is not hidden for any model. With two channels just Ch2 is shown, with
    // four all are, and with one none of these.
    for (int c = 1; c < kChannelCount; ++c) {
        const bool visible = (GetChannelCount() == 2 && c == 1) || GetChannelCount() == 4;
        const TChannelHandlerSet& k = Handlers(c);
        for (TAppleHandler* h : std::initializer_list<TAppleHandler*>{
                 k.Display, k.AcqOnlyEn, k.Scale, k.Offset, k.Position, k.TdrScale[1], k.TdrOffset[1], k.TdrScale[2],
                 k.TdrOffset[2], k.TdrScale[3], k.TdrOffset[3], k.AttenUnit, k.AttenRatio, k.AttenDB, k.AttenDimens})
            if (h) h->SetInvisible(!visible);
        if (auto* h = k.OfsPos) h->SetInvisible(!visible);
        if (!visible) continue;
        // Keeps the order of scale before offset for the same reason as in the loop above.
        RunAction(k.Scale, &ScaleAction);
        RunAction(k.Display, &DisplayAction);
        RunAction(k.Offset, &OffsetAction);
        RunAction(k.Deskew, &DeskewAction);
    }
}

// Called with the channel count at the end of ApplyNumberOfChannels, when the present set and the
// selection buttons already match the model.
THook<void(int)> NumberOfChannelsAppliedHook{"NumberOfChannelsApplied"};

void ApplyNumberOfChannels()
{
    // The model is known only now that the instrument's identity has been read.
    LoadModelBandwidthTable();
    const int n = GetChannelCount();
    // One bit per button: 14 = 2 + 4 + 8 leaves the first button, 12 = 4 + 8 leaves the first two,
    // 0 leaves them all open.
    if (auto* gss = GssHandlers().Channel)
        gss->SetDisableBtns(n == 1 ? 14 : n == 2 ? 12 : 0);
    // Bits 0 up to the last channel index are set, so a last index of 1 gives 1 + 2 = 3. The
    // second condition keeps the index within the handler arrays.
    uint8_t set = 0;
    for (int c = 0; c <= GetLastChannelIndex() && c < kChannelCount; ++c) set |= uint8_t(1u << c);
    SetPresentChannelSet(set);
    // Ch1 can be selected on any model, so the loop begins with Ch2; with two channels Ch3 and Ch4
    // are locked.
    for (int k = 2; k <= 4; ++k)
        if (auto* b = ChannelHandlers().Select[k - 1])
            b->SetDisabled(n == 1 || (n == 2 && k >= 3));
    NumberOfChannelsAppliedHook(n);
}

void SyncAllChannelsBand(bool fromCommonSwitch)
{
    // The common band switch belongs to the calibration, a layer above, which
    // registers it after the channels: it is reached by its path.
    auto* common = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("SHADOW:AllChsBand"));
    if (!common) return;
    // On the common switch position 0 means that the channels differ, and 1, 2, 3 are the channel
    // bands 0, 1, 2 moved up by one. Bit value 4 therefore locks position 2, Middle, for a model
    // without that bandwidth.
    const uint64_t m = HasMiddleBandwidth() ? 0 : 4;
    int v = 0;
    if (fromCommonSwitch) {
        v = common->GetValueForProgram();
    } else {
        // Both channels on Narrow give 2 + 1 = 3; one on Full and one on Narrow give 0. Once 0,
        // the value stays 0, since a band plus one is at least 1 and can't match it again.
        v = GetChannelBand(0) + 1;
        for (int c = 1; c < kChannelCount; ++c)
            if (IsChannelPresent(c) && GetChannelBand(c) + 1 != v) v = 0;
    }
    // The order differs on purpose between the branches. Position 0 is unlocked before the switch
    // moves to it, and it is locked just after the switch has moved away, so the selected button
    // is not a locked one at either step.
    if (v == 0) {
        common->SetDisableBtns(m);
        common->ChangeValueFromProgram(0);
    } else {
        common->ChangeValueFromProgram(v);
        common->SetDisableBtns(1 | m);
    }
}

void RetargetChannelKnobMnemonics(int channel, bool noBreak)
{
    if (!noBreak) BreakAcquisition(true);
    // Comes before the knobs are bound, so the controls for the current TDR unit are already open
    // or locked when the window points to them.
    UpdateChannelHandlerStates(channel);
    RetargetKnobs(channel);
    // The channel pages re-point their scale and offset editors.
    RefreshShownPages(SMUsil);
}

void SetChannelDisplayOff(int c)
{
    // Both have to go off, since either one alone would keep the channel enabled.
    if (auto* d = Handlers(c).Display) d->ChangeValueFromProgram(false);
    if (auto* a = Handlers(c).AcqOnlyEn) a->ChangeValueFromProgram(false);
}

bool ChannelAcqOnlyEnabled(int c) { return c >= 0 && c < 4 && GetValueForProgram(Handlers(c).AcqOnlyEn); }

void UpdateChannelHandlerStates(int c)
{
    BreakAcquisition(true);
    // The TDR unit decides which scale and offset pair can be used: with 0 the voltage pair, with
    // 1 Rho, with 2 Ohm, with 3 Gain. With unit 2, for example, Scale and Offset are locked and
    // OhmScale and OhmOffset are open.
    const int t = GetChannelTdrVerticalUnit(c);
    const bool off = !SignalSources().GetEnablity(c);
    const TChannelHandlerSet& k = Handlers(c);
    auto dis = [](TAppleHandler* h, bool value) {
        if (h) h->SetDisabled(value);
    };
    dis(k.Scale, off || t != 0);
    dis(k.Offset, off || t != 0);
    dis(k.OfsPos, off);
    dis(k.Position, off);
    dis(k.AttenUnit, off);
    dis(k.TdrScale[1], !(!off && t == 1));
    dis(k.TdrOffset[1], !(!off && t == 1));
    dis(k.TdrScale[2], t != 2);
    dis(k.TdrOffset[2], t != 2);
    dis(k.TdrScale[3], t != 3);
    dis(k.TdrOffset[3], t != 3);
    // The attenuation editors also depend on the enabled state, so their action is run again; it
    // redraws the top texts as well.
    RunAction(k.AttenUnit, &AttenuationUnitAction);
}

void BreakIfGradedPersistence(int c)
{
    QString name;
    ChannelShortName(c, name);
    // The persistence belongs to the display, a layer above: reached by its path.
    auto* p = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("Displ:") + name + QStringLiteral(":Persistence"));
    // Positions 3 to 6 of the persistence switch count as graded. Where no such switch is
    // registered, nothing is broken off.
    if (p && p->GetValueForProgram() >= 3 && p->GetValueForProgram() <= 6) BreakAcquisition(true);
}

void RefreshScaleAndOffsetControls()
{
    for (int c = 0; c < kChannelCount; ++c) {
        if (!IsChannelPresent(c)) continue;
        Refresh(Handlers(c).Scale);
        Refresh(Handlers(c).Offset);
    }
}

void RefreshPositionDependentControls()
{
    // The markers' and the histogram window's settings belong to the layers
    // above, whose controls show positions in divisions: reached by their paths.
    for (const char* path : {"Mark:M1:YPos", "Mark:M2:YPos", "Hist:WVert:Top", "Hist:WVert:Bottom", "Hist:WHor:Left",
                             "Hist:WHor:Right"})
        Refresh(FindHandlerAt(QLatin1String(path)));
    // The scale controls are redrawn together with the positions. No value is changed, and entries
    // without a handler are skipped.
    for (int c = 0; c < kChannelCount; ++c) {
        Refresh(Handlers(c).Position);
        Refresh(Handlers(c).Scale);
    }
}

// The flag is raised by PositionAction and stays up until the setter lowers it. Several position
// changes before it is read therefore count as one pending refresh.
bool ChannelPositionRefreshPending() { return ChannelCmdState().PositionRefreshPending; }
void SetChannelPositionRefreshPending(bool value) { ChannelCmdState().PositionRefreshPending = value; }

QString ChannelTopText(int channel, int row)
{
    // Row 0 is the scale and row 1 the offset. Any other row or channel gives an empty text, as
    // does a valid one whose action has not run since the handlers were registered.
    if (channel < 0 || channel >= kChannelCount || row < 0 || row > 1) return QString();
    return ChannelCmdState().TopText[channel][row];
}
