/*
 * Registers the trigger settings in the command tree and carries each change on to the instrument,
 * the screen texts and the plain values that lower layers read. CreateTrigHandlers builds the
 * settings, and RefreshTrigHandlers then fits their items, colours and locks to the model. After
 * that a change arrives in an action function, which typically publishes the value, copies it to
 * the other sources when they are shared, and sends it. The style has the widest effect: its
 * action reapplies the enabling rules, the mode and the internal clock. The handler pointers
 * belong to one generation of the tree and have to be taken again when the tree is rebuilt.
 */
#include "acquisition/TriggerCommands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "acquisition/AcqTopTexts.h"
#include "acquisition/AcqTraceSink.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/Holdoff.h"
#include "acquisition/MainWindowBinding.h"
#include "acquisition/RunBreak.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TrigFreqMeasure.h"
#include "acquisition/TriggerSettings.h"
#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "framework/TreeLookup.h"
#include "instrument/CalibrationState.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalSources.h"

namespace {

constexpr int kSources = kTrigSources;
// One second in nanoseconds. UpdateTriggerStateText lets this much time pass without a trigger
// before it changes the text.
constexpr qint64 kNotTrigNs = 1000LL * 1000000LL;

struct TTrigState {
    // The user's own hysteresis per channel in percent, kept while the sensitivity is High or Low.
    // There is no entry for source 4, so code that indexes it has to test s < 4 first.
    double RememberedHyst[4] = {70, 70, 70, 70};
    // Monotonic time of the last trigger, or of the last switch to an effective mode of 1.
    qint64 LastTriggerNs = 0;
    // Values used while no command tree exists.
    int Mode = 0;
};

TTrigState& TriggerState()
{
    static TTrigState s;
    return s;
}

// The logic, pulse and advanced trees: they only hold values, and their
// change actions keep their own controls consistent. Per channel 1..5 the
// arrays hold index 0..4.
struct TInactiveTrigHandlers {
    // The tree generation the pointers below were taken from. A mismatch with RootTreeGeneration()
    // empties the whole struct.
    int Generation = -1;
    TRadioSwApplHandler* AdvancedStyle = nullptr;
    TRadioSwApplHandler* LogicStyle = nullptr;
    TRadioSwApplHandler* LogicStateClkSource = nullptr;
    TRadioSwApplHandler* LogicWhen = nullptr;
    TDoubleEditApplHandler* LogicPattTime = nullptr;
    TRadioSwApplHandler* StpHldClkSource = nullptr;
    TRadioSwApplHandler* StpHldDataSource = nullptr;
    TRadioSwApplHandler* StpHldPreset = nullptr;
    TRadioSwApplHandler* LogicThreshold[kSources] = {};
    TDoubleEditApplHandler* LogicLevel[kSources] = {};
    TDoubleEditApplHandler* StpHldClockLevel[kSources] = {};
    TDoubleEditApplHandler* StpHldDataLevel[kSources] = {};
    TRadioSwApplHandler* LogicPreset[kSources] = {};
    TRadioSwApplHandler* PulseStyle = nullptr;
    TRadioSwApplHandler* PulseSource = nullptr;
    TRadioSwApplHandler* PulseSlope = nullptr;
    TRadioSwApplHandler* PulsePreset = nullptr;
    // What the pulse style shows: GlitchWhen, GlitchWhatDo, RuntWhen,
    // WidthWhen, LowerLim, SlewRateWhen, SlewDataRate.
    TAppleHandler* PulseStyleRows[7] = {};
    TDoubleEditApplHandler* PulseLevel[kSources] = {};
    TDoubleEditApplHandler* PulseLowLevel[kSources] = {};
};

// Empties the struct in place when the root tree has been replaced, so no pointer into an old tree
// is handed out. Callers therefore have to expect null members, and until RegisterInactiveTrees
// stamps the new generation they get an empty struct.
TInactiveTrigHandlers& InactiveTrigHandlers()
{
    static TInactiveTrigHandlers h;
    if (h.Generation != RootTreeGeneration()) h = TInactiveTrigHandlers();
    return h;
}

// The source a per-source handler was registered for.
int SourceOfHandler(const TAppleHandler* h)
{
    // The search is by pointer over the four per-source settings, so only a level, slope,
    // sensitivity or hysteresis handler may be passed. Null or any other handler ends in the
    // assertion.
    const TTriggerHandlers& t = TriggerHandlers();
    for (int s = 0; s < kSources; ++s)
        if (h && (h == t.Level[s] || h == t.Slope[s] || h == t.Sensitivity[s] || h == t.Hyst[s])) return s;
    // No value is returned after this line, so the call is relied on not to come back.
    RaiseAssertion(QStringLiteral("Bad Chs Handler"), "GUI/Sources/Chan_4", __LINE__);
}

bool ValidSource(int source) { return source >= 0 && source < kSources; }

bool IsLowJitterFreeRun() { return GetLowJitterFullMode() == ljmFreeRun; }

// The external trigger input: source 4, or source 3 ("Ext", the fourth item)
// on models without four inputs, where no Ch4 stands in front of it.
bool IsExternalSource(int source) { return source == 4 || (source == 3 && !HasFourInputs()); }

// The channel whose attenuation a source takes; the external input has none.
double AttenuationOfSource(int source)
{
    return source >= 0 && source < 4 && !IsExternalSource(source) ? GetChannelAttenuation(source) : 1.0;
}

// Accepts null, so the enabling rules can run whether or not a setting is registered.
void Disable(TAppleHandler* h, bool disabled)
{
    if (h) h->SetDisabled(disabled);
}

// ---- level text converters: the level is stored at the input, shown at the probe tip ----

QString LevelToText(double v, TAppleHandler* h)
{
    // With an attenuation of 10, a stored level of 0.05 V is formatted as 0.5 V. The external
    // input has a factor of 1 and is shown in volts, while a channel uses its own unit.
    const int s = SourceOfHandler(h);
    const QString unit = IsExternalSource(s) ? QStringLiteral("V") : GetChannelUnitText(s, false);
    return FormatValueWithEngPrefix(ammBoth, 4, false, v * AttenuationOfSource(s)) + unit;
}

// The inverse of LevelToText for typed values: 0.5 typed at an attenuation of 10 becomes 0.05. An
// attenuation that is zero, negative or not finite leaves the value as typed, which avoids a
// division that would spoil the level.
void LevelFromText(double& v, TAppleHandler* h)
{
    const double att = AttenuationOfSource(SourceOfHandler(h));
    if (att > 0 && std::isfinite(att)) v /= att;
}

// ---- copying to all sources ----

void CopyTrigSettingsToAllSources()
{
    // Does nothing while the sources are independent, so the actions can call it without testing
    // first. The current source is always the origin, even when the action that called it belongs
    // to another source.
    if (!IsTrigShared()) return;
    const int cur = GetTrigSource();
    const TTriggerHandlers& t = TriggerHandlers();
    auto* level = t.Level[cur];
    auto* slope = t.Slope[cur];
    auto* sens = t.Sensitivity[cur];
    auto* hyst = t.Hyst[cur];
    // A partly registered source copies nothing at all, so the others never receive just some of
    // the four values.
    if (!level || !slope || !sens || !hyst) return;
    // All four values are read before the first write, so every target gets the same snapshot even
    // if writing a target sets off further actions.
    const double lv = level->GetValueForProgram();
    const int sl = slope->GetValueForProgram();
    const int se = sens->GetValueForProgram();
    const double hy = hyst->GetValueForProgram();
    // The level, slope, sensitivity and hysteresis actions call this function themselves, so
    // actions forced during the copy would lead back into it. The flag is therefore cleared here,
    // and the restore object puts the old value back on every way out, an exception included.
    const bool force = ForceChangeActions;
    ForceChangeActions = false;
    struct TRestore {
        bool v;
        ~TRestore() { ForceChangeActions = v; }
    } restore{force};
    for (int s = 0; s < kSources; ++s) {
        if (s == cur) continue;
        if (auto* h = t.Level[s]) h->ChangeValueFromProgram(lv);
        if (auto* h = t.Slope[s]) h->ChangeValueFromProgram(sl);
        if (auto* h = t.Sensitivity[s]) h->ChangeValueFromProgram(se);
        if (auto* h = t.Hyst[s]) h->ChangeValueFromProgram(hy);
    }
}

// ---- enabling rules ----

bool ClockStyle(TTrigBasicStyle s) { return s == tasIntClock || s == tasExtPrescaler; }

// The hysteresis can be edited only with sensitivity 2 (Var) and a style that does not run on a
// clock. With High or Low it stays locked, because SensitivityAction sets the value itself.
void ApplyHystRule(int i)
{
    const TTrigBasicStyle style = GetTrigBasicStyle();
    Disable(TriggerHandlers().Hyst[i], GetTrigSensitivity(i) != 2 || ClockStyle(style));
}

// Recomputes the locks from the current state instead of toggling them, so it can be called at any
// time and in any number. It reads the published style, which must be up to date before the call.
void ApplyEnablingRules()
{
    const bool freeRun = IsLowJitterFreeRun();
    const bool roll = IsRollSampling();
    const TTrigBasicStyle style = GetTrigBasicStyle();
    const TTriggerHandlers& t = TriggerHandlers();
    // The internal clock locks the mode because GetEffectiveTrigMode then returns 1 whatever the
    // selector holds.
    Disable(t.Mode, freeRun || roll || style == tasIntClock);
    Disable(t.Source, freeRun || roll || ClockStyle(style));
    const uint8_t inputs = GetInputMask();
    for (int i = 0; i < kSources; ++i) {
        // Bit i stands for source i: a mask of 0x09 lets sources 0 and 3 through. The settings of
        // a skipped source keep the lock they had.
        if (!(inputs & (1u << i))) continue;
        // Positions 3 and 4 pass in addition to the model's channels, since the external input
        // sits at one of them.
        if (!(i <= GetLastChannelIndex() || i == 3 || i == 4)) continue;
        Disable(t.Level[i], freeRun || roll || ClockStyle(style));
        // The slope is stricter than the level: it is open for the edge style alone, so the
        // divider and clock recovery styles lock it while the level stays usable.
        Disable(t.Slope[i], freeRun || roll || style != tasEdge);
        Disable(t.Sensitivity[i], ClockStyle(style));
        ApplyHystRule(i);
    }
}

// In roll and in the low-jitter free run the trigger page cannot be used.
void UpdateToolbarTriggerButton()
{
    // Only the trigger button: the other buttons keep what the window disabled.
    // The toolbar's switch belongs to the shell, a layer above, that may not
    // have registered it: it is reached by its path.
    if (auto* t = FindHandlerAt<TCheckSwApplHandler>("SHADOW:Toolbar"))
        t->SetDisableBtns((t->DisableBtns() & ~ItemBit(2)) | (IsRollSampling() || IsLowJitterFreeRun() ? ItemBit(2) : 0));
}

void CloseTriggerPages()
{
    // A side that shows some other page is left as it is.
    for (TSideOfMenu side : {somLeft, somRight})
        if (ShownSideMenuKinds[side] == SMTrig) SetSideMenuByProgram(SMNone, 0, 0, side);
}

// The plain values lower layers read (waveforms/AcquisitionState.h) follow the
// settings: the change action of each publishes its own. The hardware source
// is the source unless the style runs on a clock or the external input is chosen.
void PublishTrigHardwareSource()
{
    const int raw = GetTrigSourceRaw();
    // 5 lies outside the valid sources 0..4, so IsTrigHardwareSource is false for each of them.
    // Example: raw source 2 gives 2 with the edge style, but 5 with the internal clock.
    SetTrigHardwareSource(ClockStyle(GetTrigBasicStyle()) || raw == 4 ? 5 : raw);
}

// Every value at once, when a new tree holds the settings' first values.
void PublishTriggerSettings()
{
    const TTriggerHandlers& t = TriggerHandlers();
    // The style goes first, because PublishTrigHardwareSource on the next line decides by it. The
    // clamp keeps the cast within the five style items.
    if (t.Style) SetTrigBasicStyle(TTrigBasicStyle(std::clamp(t.Style->GetValueForProgram(), 0, 4)));
    PublishTrigHardwareSource();
    for (int s = 0; s < kSources; ++s) {
        if (t.Level[s]) SetTrigLevel(s, t.Level[s]->GetValueForProgram());
        if (t.Slope[s]) SetTrigSlope(s, t.Slope[s]->GetValueForProgram());
    }
}

int FreqMeterDividerOfSettings() { return TrigFreqMeterDividerOfStyle(GetTrigBasicStyle()); }

// ---- change actions ----

void ModeAction(TAppleHandler* h)
{
    // StyleAction calls with null to reapply the mode without touching the stored setting.
    if (h) TriggerState().Mode = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    // The effective mode can differ from the selector: with the internal clock, a selector at Free
    // (0) still gives 1 here.
    const int eff = GetEffectiveTrigMode();
    // The waiting second for "Not trig" starts with the switch to Trig.
    if (eff == 1) TriggerState().LastTriggerNs = platform::Clock().MonotonicNs();
    ShowTriggerSourceTopText();
    // The text starts at state 1 as if a trigger had just come. UpdateTriggerStateText changes it
    // to 2 once a second passes without one.
    ShowTriggerStateTopText(eff == 1 ? 1 : 3);
    SendTrigMode(eff == 1);
}

void SharedAction(TAppleHandler*)
{
    // Switching to Shared levels all sources to the current one at once. Switching to Independ
    // changes no value, so the sources start out from what was last shared.
    if (IsTrigShared()) CopyTrigSettingsToAllSources();
}

void SourceAction(TAppleHandler* h)
{
    // The fallback is kept in step with the selector.
    if (h) TriggerSourceFallback() = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    PublishTrigHardwareSource();
    BreakAcquisition(true);
    ShowTriggerSourceTopText();
    const int s = GetTrigSource();
    // The main window's level and slope controls have to follow the source; otherwise they would
    // go on editing the settings of the previous one.
    BindMainTrigLevelControls();
    SendTrigSourceChannel(s);
    // A measurement still running was started on the previous source, so it is abandoned.
    RestartTrigFreqMeasure();
    RefreshShownPages(SMTrig);
}

void IntClkAction(TAppleHandler*)
{
    // Under any other style a new period is merely stored. It reaches the instrument when the
    // style turns to the internal clock, since StyleAction calls this function.
    if (GetTrigBasicStyle() == tasIntClock) SendTrigIntClkPeriod(kSendNormal, GetIntClkPeriod());
    RestartTrigFreqMeasure();
}

void StyleAction(TAppleHandler* h)
{
    // The style is published first because everything below reads it through GetTrigBasicStyle:
    // the hardware source, the locks, the style sent and the effective mode.
    if (h) SetTrigBasicStyle(TTrigBasicStyle(std::clamp(static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram(), 0, 4)));
    PublishTrigHardwareSource();
    ShowTriggerSourceTopText();
    ApplyEnablingRules();
    SendTrigStyle(uint8_t(GetTrigBasicStyle()), kSendNormal);
    // Entering the internal clock style forces the effective mode to 1 and leaving it brings back
    // the selector's value, so the mode is sent again with every style change.
    ModeAction(nullptr);
    IntClkAction(nullptr);
    RefreshShownPages(SMTrig);
}

void LevelAction(TAppleHandler* h)
{
    const int s = SourceOfHandler(h);
    const double level = static_cast<TDoubleEditApplHandler*>(h)->GetValueForProgram();
    // Published before the rest, because GetTrigLevelAtProbe below computes the label's position
    // from the published level.
    SetTrigLevel(s, level);
    CopyTrigSettingsToAllSources();
    SendTrigLevel(s, level);
    // The label of the source's trace moves with the level.
    if (s < 4 && IsTrigHardwareSource(s))
        if (TAcqTraceSink* sink = AcqTraceSink()) sink->MoveTriggerLabel(s, GetTrigLevelAtProbe(s));
}

void SlopeAction(TAppleHandler* h)
{
    const int s = SourceOfHandler(h);
    const int slope = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    // The plain value is published even for an absent input, but the copy, the text and the
    // command to the instrument are skipped for it.
    SetTrigSlope(s, slope);
    if (!IsInputPresent(s)) return;
    CopyTrigSettingsToAllSources();
    ShowTriggerSourceTopText();
    SendTrigSlope(s, slope);
}

void SensitivityBefore(TAppleHandler* h)
{
    const int s = SourceOfHandler(h);
    // Has to run while the old sensitivity is still set: the hysteresis is saved when Var is being
    // left, before SensitivityAction overwrites it. Example: 40 % under Var is remembered, High
    // then sets 70, and a return to Var brings back 40.
    if (s < 4 && GetTrigSensitivity(s) == 2) TriggerState().RememberedHyst[s] = GetTrigHysteresis(s);
}

void SensitivityAction(TAppleHandler* h)
{
    const int s = SourceOfHandler(h);
    // This copy still carries the old hysteresis, as the new one is set at the end. HystAction
    // copies again for the new value.
    CopyTrigSettingsToAllSources();
    ShowTriggerSourceTopText();
    const int sens = GetTrigSensitivity(s);
    // High gives 70 %, Low gives 95 %, and Var gives the remembered value. Source 4 has no entry
    // of its own and takes that of source 0.
    const double hyst = sens == 0 ? 70.0 : sens == 1 ? 95.0 : TriggerState().RememberedHyst[s < 4 ? s : 0];
    ApplyHystRule(s);
    // Nothing is sent to the instrument from here. The value goes through the hysteresis setting,
    // whose HystAction does the sending.
    if (auto* hy = TriggerHandlers().Hyst[s]) hy->ChangeValueFromProgram(hyst);
}

void HystAction(TAppleHandler* h)
{
    const int s = SourceOfHandler(h);
    SendTrigHysteresis(s, GetTrigHysteresis(s));
    CopyTrigSettingsToAllSources();
}

// ---- inactive trees ----

const char* const kLevelPresets =
    "User,Set50,TTL,ECL,Pecl5V,Pecl3_3V,Pecl2_5V,CmlNeg,CmlPlus3_3V,CmlPlus2_5V, CmlPlus1_8V,Lvds3_3V,Lvds2_5V";

void LogicVisibility(TAppleHandler*)
{
    const TInactiveTrigHandlers& t = InactiveTrigHandlers();
    const int style = GetValueForProgram(t.LogicStyle);
    const int when = GetValueForProgram(t.LogicWhen);
    // The pattern time belongs to style 0 (Pattern) and is usable with conditions 2 and 3,
    // TrueForLess and TrueForMore, which compare against a time.
    if (auto* pt = t.LogicPattTime) {
        pt->SetInvisible(style != 0);
        pt->SetDisabled(when < 2);
    }
    // The two timed conditions are withdrawn for the styles that hide the pattern time.
    if (auto* w = t.LogicWhen) w->SetDisableBtns(style != 0 ? ItemBit(2) | ItemBit(3) : 0);
}

void PulseVisibility(TAppleHandler*)
{
    const TInactiveTrigHandlers& t = InactiveTrigHandlers();
    const int style = GetValueForProgram(t.PulseStyle);
    // Style 2 (Width) does not offer the third slope item, Either.
    if (auto* s = t.PulseSlope) s->SetDisableBtns(style == 2 ? ItemBit(2) : 0);
    // The style each row belongs to, in the order of PulseStyleRows.
    static const int kStyleOfRow[7] = {0, 0, 1, 2, 2, 3, 3};
    // Example: style 2 shows rows 3 and 4, WidthWhen and LowerLim, and hides the other five. Style
    // 4 (Timeout) matches no row, so all seven are hidden.
    for (int i = 0; i < 7; ++i)
        if (auto* h = t.PulseStyleRows[i]) h->SetInvisible(style != kStyleOfRow[i]);
}

// The levels a preset governs: a logic channel's level, the setup-and-hold
// clock and data levels of the chosen channels, or the pulse source's two.
std::vector<TDoubleEditApplHandler*> GovernedLevels(const TAppleHandler* preset)
{
    // The result may contain null entries, which the caller has to skip. A preset that is neither
    // a logic nor the setup-and-hold one is taken as the pulse preset.
    const TInactiveTrigHandlers& t = InactiveTrigHandlers();
    for (int n = 0; n < kSources; ++n)
        if (preset == t.LogicPreset[n]) return {t.LogicLevel[n]};
    if (preset == t.StpHldPreset) {
        // The clamp keeps the selector's value usable as an index into the level arrays.
        const int clk = std::clamp(GetValueForProgram(t.StpHldClkSource), 0, kSources - 1);
        const int data = std::clamp(GetValueForProgram(t.StpHldDataSource), 0, kSources - 1);
        return {t.StpHldClockLevel[clk], t.StpHldDataLevel[data]};
    }
    const int src = std::clamp(GetValueForProgram(t.PulseSource), 0, kSources - 1);
    return {t.PulseLevel[src], t.PulseLowLevel[src]};
}

void PresetAction(TAppleHandler* h)
{
    auto* r = static_cast<TRadioSwApplHandler*>(h);
    const int preset = r->GetValueForProgram();
    // Items 0 and 1, User and Set50, stand for no fixed voltage, so the levels stay as they are.
    if (preset < 2) return;
    const double v = TrigLevelPresetValue(preset);
    for (TDoubleEditApplHandler* l : GovernedLevels(h)) {
        if (!l) continue;
        l->ChangeValueFromProgram(v);
        // The level is read back because a setting may hold something other than what was written.
        // If it is more than 0.05 V off, the preset falls back to User. Setting the level can run
        // GovernedLevelAction, which finds the new preset already selected and no difference, so
        // it leaves the preset alone.
        if (std::fabs(l->GetValueForProgram() - v) > 0.05) r->ChangeValueFromProgram(0);
    }
}

// The preset that governs a level.
TRadioSwApplHandler* PresetOfLevel(const TAppleHandler* level)
{
    const TInactiveTrigHandlers& t = InactiveTrigHandlers();
    for (int n = 0; n < kSources; ++n) {
        // Setup-and-hold has one preset for the clock and data levels of all channels, while each
        // logic channel has its own. Whatever matches neither falls through to the pulse preset.
        if (level == t.StpHldClockLevel[n] || level == t.StpHldDataLevel[n]) return t.StpHldPreset;
        if (level == t.LogicLevel[n]) return t.LogicPreset[n];
    }
    return t.PulsePreset;
}

// A governed level moved away from its preset makes the preset a user value.
void GovernedLevelAction(TAppleHandler* h)
{
    auto* p = PresetOfLevel(h);
    auto* l = static_cast<TDoubleEditApplHandler*>(h);
    // Example: with TTL (1.4 V) a level of 1.42 V keeps the preset, since 0.02 is within the
    // tolerance, while 1.45 V turns it to User. Presets 0 and 1 are left out because they have no
    // voltage to compare with.
    if (p && p->GetValueForProgram() >= 2 && std::fabs(l->GetValueForProgram() - TrigLevelPresetValue(p->GetValueForProgram())) > 0.0233)
        p->ChangeValueFromProgram(0);
}

void RegisterInactiveTrees(TRootTreeSpider* r)
{
    TInactiveTrigHandlers& t = InactiveTrigHandlers();
    t = TInactiveTrigHandlers();
    // Stamped before the first registration. With a stale generation, the next
    // InactiveTrigHandlers() call would empty the struct that t refers to and lose the pointers
    // stored so far.
    t.Generation = RootTreeGeneration();
    auto radio = [&](const char* path, const char* items, TApplChangeProc action = nullptr) {
        return r->AddRadioSwCommand(0, QLatin1String(path), QLatin1String(items), action);
    };
    // Every level made here reports to GovernedLevelAction, so moving it can reset its preset to
    // User.
    auto level = [&](const QString& path) {
        return r->AddNumericSetting({.Path = path, .Initial = 0, .Unit = QStringLiteral("V"), .MegaMicro = ammBoth,
                                     .Digits = 4, .Min = -10, .Mid = 0, .Max = 10, .CoarseMode = tasmValueAbs,
                                     .CoarseStep = 0.05, .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 1e-4,
                                     .AfterChange = &GovernedLevelAction});
    };
    auto pulseTime = [&](const char* path) {
        return r->AddNumericSetting({.Path = QLatin1String(path), .Initial = 1e-6, .Unit = QStringLiteral("s"),
                                     .MegaMicro = ammBoth, .Digits = 6, .Min = 4e-9, .Mid = 1e-6, .Max = 1,
                                     .CoarseMode = tasm12510, .FineMode = tasmAccurasy, .FineStep = 0.005, .Atom = 4e-9,
                                     .Increment = itHorizontal});
    };

    t.AdvancedStyle = radio("Trig:Advanc:Style", "Giltch,Pattern,Runt,SetupHold,SlewRate,State,Timeout,Width");
    t.LogicStyle = radio("Trig:Logic:Style", "Pattern,State,SetupHold", &LogicVisibility);
    // Settings whose result is not stored merely hold their value; no rule in the functions above
    // needs to reach them.
    radio("Trig:Logic:PattType", "AND,NAND,OR,NOR");
    t.LogicStateClkSource = radio("Trig:Logic:State:ClkSource", "Ch1,Ch2,Ch3,Ch4");
    radio("Trig:Logic:State:Slope", "Pos,Neg");
    r->AddSourceListBoxHandler(0, QStringLiteral("SHADOW:Logic:SrcForLvl"),
                               QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\""),
                               &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals, nullptr);
    t.LogicWhen = radio("Trig:Logic:TriggerWhen", "GoesTrue,GoesFalse,TrueForLess,TrueForMore", &LogicVisibility);
    t.LogicPattTime = pulseTime("Trig:Logic:PattTime");
    t.StpHldClkSource = radio("Trig:Logic:StpHld:ClkSource", "Ch1,Ch2,Ch3,Ch4");
    t.StpHldDataSource = radio("Trig:Logic:StpHld:DataSource", "Ch1,Ch2,Ch3,Ch4");
    t.StpHldPreset = radio("Trig:Logic:StpHld:LvlPreset", kLevelPresets, &PresetAction);
    r->AddNumericSetting({.Path = QStringLiteral("Trig:Logic:StpHld:SetupTime"), .Initial = 0,
                          .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 6, .Min = -1e-7, .Mid = 0,
                          .Max = 1e-7, .CoarseMode = tasmValueAbs, .CoarseStep = 2e-8, .FineMode = tasmAccurasy,
                          .FineStep = 4e-9, .Atom = 4e-9, .Increment = itHorizontal});
    r->AddNumericSetting({.Path = QStringLiteral("Trig:Logic:StpHld:HoldTime"), .Initial = 0,
                          .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 6, .Min = -4e-9, .Mid = 0,
                          .Max = 1e-7, .CoarseMode = tasmValueAbs, .CoarseStep = 2e-8, .FineMode = tasmAccurasy,
                          .FineStep = 4e-9, .Atom = 4e-9, .Increment = itHorizontal});
    radio("Trig:Logic:StpHld:Slope", "Pos,Neg");
    for (int i = 0; i < kSources; ++i) {
        // Paths count channels from 1 and the arrays from 0: index 0 registers Ch1 and index 4
        // registers Ch5.
        const int n = i + 1;
        t.LogicThreshold[i] =
            r->AddRadioSwCommand(0, QStringLiteral("Trig:Logic:Ch%1:Threshold").arg(n), QStringLiteral("High,Low,NotUsed"));
        t.LogicLevel[i] = level(QStringLiteral("Trig:Logic:Ch%1:Level").arg(n));
        t.StpHldClockLevel[i] = level(QStringLiteral("Trig:Logic:StpHld:Ch%1:ClockLevel").arg(n));
        t.StpHldDataLevel[i] = level(QStringLiteral("Trig:Logic:StpHld:Ch%1:DataLevel").arg(n));
        t.LogicPreset[i] =
            r->AddRadioSwCommand(0, QStringLiteral("Trig:Logic:Ch%1:LvlPreset").arg(n), QLatin1String(kLevelPresets), &PresetAction);
    }
    t.PulseStyle = radio("Trig:Pulse:Style", "Glitch,Runt,Width,SlewRate,Timeout", &PulseVisibility);
    t.PulseSource = radio("Trig:Pulse:Source", "Ch1,Ch2,Ch3,Ch4");
    t.PulseSlope = radio("Trig:Pulse:Slope", "Pos,Neg,Either");
    t.PulsePreset = radio("Trig:Pulse:LvlPreset", kLevelPresets, &PresetAction);
    t.PulseStyleRows[0] = radio("Trig:Pulse:GlitchWhen", "GreaterThan,LessThan");
    t.PulseStyleRows[1] = radio("Trig:Pulse:GlitchWhatDo", "AcceptGlitch,RejectGlitch");
    t.PulseStyleRows[2] = radio("Trig:Pulse:RuntWhen", "Occurs,WiderThan");
    t.PulseStyleRows[3] = radio("Trig:Pulse:WidthWhen", "WithinLim,OutOfLim");
    // Row 5 is filled before row 4, which comes with the pulse times below. PulseVisibility goes
    // by index, so each setting must keep its place in PulseStyleRows, whatever the order of
    // registration.
    t.PulseStyleRows[5] = radio("Trig:Pulse:SlewRateWhen", "Faster,Slower");
    pulseTime("Trig:Pulse:GlitchWidth");
    pulseTime("Trig:Pulse:RuntWiderThan");
    pulseTime("Trig:Pulse:UpperLim");
    t.PulseStyleRows[4] = pulseTime("Trig:Pulse:LowerLim");
    pulseTime("Trig:Pulse:SlewRateDTime");
    pulseTime("Trig:Pulse:Timeout");
    t.PulseStyleRows[6] =
        r->AddLabelApplHandler(QStringLiteral("Pulse Slew Data Rate"), QStringLiteral("  ?????"), QStringLiteral("Trig:Pulse:SlewDataRate"));
    for (int i = 0; i < kSources; ++i) {
        t.PulseLevel[i] = level(QStringLiteral("Trig:Pulse:Ch%1:Level").arg(i + 1));
        t.PulseLowLevel[i] = level(QStringLiteral("Trig:Pulse:Ch%1:LowLevel").arg(i + 1));
    }
}

void RunAction(TAppleHandler* h)
{
    // Runs the change action with the value unchanged, to reapply its consequences. A null handler
    // or one without an action is skipped.
    if (h && h->AfterChange()) h->AfterChange()(h);
}

} // namespace

// ============================================================================
// Registration and instrument start
// ============================================================================

void CreateTrigHandlers()
{
    // Without a root tree nothing is registered or reset, and the accessors go on with their
    // fallback values.
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    // A new tree starts with fresh state: the remembered hysteresis returns to 70 % and the time
    // of the last trigger to 0.
    TriggerState() = TTrigState();
    ForgetTrigFreqMeasurement();
    RegisterHoldoffHandlers(r);

    TTriggerHandlers& t = TriggerHandlers();
    t = TTriggerHandlers();
    t.Generation = RootTreeGeneration();
    t.Mode = r->AddRadioSwCommand(0, QStringLiteral("Trig:Mode"), QStringLiteral("Free,Trig"), &ModeAction);
    t.Shared = r->AddRadioSwCommand(1, QStringLiteral("Trig:Shared"), QStringLiteral("Shared,Independ"), &SharedAction);
    t.Source = r->AddRadioSwCommand(0, QStringLiteral("Trig:Analog:Source"),
                                    HasFourChannelsAndExtInput() ? QStringLiteral("Ch1,Ch2,Ch3,Ch4,Ext")
                                                                 : QStringLiteral("Ch1,Ch2,Ch3,Ch4"),
                                    &SourceAction);
    t.Style = r->AddRadioSwCommand(0, QStringLiteral("Trig:Analog:Style"),
                                   QStringLiteral("Edge,Divider,ClkRecovery,IntClock,ExtPrescal"), &StyleAction);
    t.IntClkPeriod = r->AddNumericSetting({.Path = QStringLiteral("Trig:Analog:IntClkPeriod"), .Initial = 2e-6,
                          .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 10, .Min = 2e-6, .Mid = 1e-5,
                          .Max = 0.065505, .CoarseMode = tasm12510, .FineMode = tasmAccurasy, .FineStep = 0.001,
                          .Atom = 1e-6, .Increment = itHorizontal, .AfterChange = &IntClkAction});
    for (int s = 0; s < kSources; ++s) {
        // The external input takes Ch4's colour until the instrument start recolours it.
        const uint64_t bits = GetSourceColorBits(std::min(s, 3), false, false);
        // The limits of -1 to 1 V apply at the input. With an attenuation of 10 the user therefore
        // sees and types -10 to 10 V, converted by LevelToText and LevelFromText.
        t.Level[s] = r->AddNumericSetting({.Path = TrigSourcePath(s, "Level"), .Initial = 0, .Unit = QStringLiteral("V"),
                              .MegaMicro = ammBoth, .Digits = 4, .Min = -1, .Mid = 0, .Max = 1,
                              .CoarseMode = tasmValueAbs, .CoarseStep = 0.01, .FineMode = tasmValueAbs,
                              .FineStep = 0.001, .Atom = 1e-4, .SourceBits = bits, .AfterChange = &LevelAction,
                              .ToText = &LevelToText, .AdjustTyped = &LevelFromText});
        t.Slope[s] = r->AddRadioSwHandler(QStringLiteral("TrigSlope_Ch%1").arg(s + 1), 0, TrigSourcePath(s, "Slope"),
                                          QStringLiteral("Pos,Neg,BiSlope"), &SlopeAction);
        t.Slope[s]->SetColorBits(bits);
        t.Sensitivity[s] = r->AddRadioSwCommand(0, TrigSourcePath(s, "Sensitivity"), QStringLiteral("High,Low,Var"),
                                                &SensitivityAction, &SensitivityBefore);
        t.Sensitivity[s]->SetColorBits(bits);
        // The initial 70 % agrees with the High sensitivity, with the first remembered value and
        // with the answer of GetTrigHysteresis when there is no setting.
        t.Hyst[s] = r->AddNumericSetting({.Path = TrigSourcePath(s, "Hyst"), .Initial = 70, .Unit = QStringLiteral("%"),
                              .MegaMicro = ammBoth, .Digits = 4, .Min = 0, .Mid = 70, .Max = 100,
                              .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 1,
                              .Atom = 0.01, .SourceBits = bits, .AfterChange = &HystAction});
    }
    RegisterPatternLockHandlers(r);
    RegisterTrigGetFreqCommand(r);
    RegisterInactiveTrees(r);
    RegisterTrigFreqQueryCommands(r);
    // Has to follow the registration of the style, source, levels and slopes, whose values it
    // reads.
    PublishTriggerSettings();
}

void SetTrigSourceItems()
{
    auto* src = TriggerHandlers().Source;
    if (!src) return;
    // With four inputs Ext is item 4; otherwise it is item 3, which is where IsExternalSource
    // looks for it. Non and Non2 fill the positions in between, and RefreshTrigHandlers disables
    // them.
    if (HasFourInputs()) src->SetNewItemMnemonics(QStringLiteral("Ch1,Ch2,Ch3,Ch4,Ext"));
    else if (HasTwoInputs()) src->SetNewItemMnemonics(QStringLiteral("Ch1,Ch2,Non,Ext"));
    else src->SetNewItemMnemonics(QStringLiteral("Ch1,Non,Non2,Ext"));
    // New items put the selector back to its first item without its action.
    TriggerSourceFallback() = 0;
    // Since the selector moved without its action, the hardware source has to be published here.
    PublishTrigHardwareSource();
}

void TrigHandlersInitHook() {}

void RefreshTrigHandlers()
{
    // Fits the registered settings to the model: the items on offer, the source colours, and the
    // locks. It reads the model's abilities, so these must be known before the call.
    const TTriggerHandlers& t = TriggerHandlers();
    const TInactiveTrigHandlers& inactive = InactiveTrigHandlers();
    if (auto* m = HoldoffHandlers().HoldoffMd) m->SetDisableBtns(IsHoldoffEventsSupported() ? 0 : ItemBit(2));
    // Divider, ClkRecovery and ExtPrescal are each withdrawn when the model lacks them. Edge and
    // IntClock stay on offer.
    if (auto* st = t.Style)
        st->SetDisableBtns((HasTriggerDivider() ? 0 : ItemBit(1)) | (HasClockDataRecovery() ? 0 : ItemBit(2)) |
                           (HasExtPrescaler() ? 0 : ItemBit(4)));

    // The item list comes first, because the bits collected in disabled below count positions in
    // it.
    SetTrigSourceItems();
    uint64_t disabled = 0;
    auto colourSource = [&t](int s, uint64_t bits) {
        for (TAppleHandler* h : {static_cast<TAppleHandler*>(t.Level[s]), static_cast<TAppleHandler*>(t.Slope[s]),
                                 static_cast<TAppleHandler*>(t.Sensitivity[s]), static_cast<TAppleHandler*>(t.Hyst[s])})
            if (h) h->SetColorBits(bits);
    };
    if (HasFourInputs()) {
        disabled = Is25GHzModel() ? ItemBit(0) | ItemBit(1) : 0;
        colourSource(3, GetSourceColorBits(3, false, false));
    } else {
        // The disabled bits are the filler items: Non at position 2 with two inputs, Non and Non2
        // at 1 and 2 with one.
        disabled = HasTwoInputs() ? ItemBit(2) : ItemBit(1) | ItemBit(2);
        colourSource(3, 0);
    }
    if (HasFourChannelsAndExtInput()) {
        // Replaces the mask chosen above instead of adding to it.
        disabled = GetExtOnlyTriggerMask();
        colourSource(4, 0);
    }
    if (auto* src = t.Source) src->SetDisableBtns(disabled);

    if (!HasFourInputs()) {
        // Without four inputs, Ch3 and Ch4 cannot be chosen as clock, data or pulse source. The
        // loop below also hides the thresholds from index 2 upwards.
        for (TRadioSwApplHandler* h :
             {inactive.LogicStateClkSource, inactive.StpHldClkSource, inactive.StpHldDataSource, inactive.PulseSource})
            if (h) h->SetDisableBtns(ItemBit(2) | ItemBit(3));
        for (int n = 2; n < kSources; ++n)
            if (auto* h = inactive.LogicThreshold[n]) {
                h->SetDisabled(true);
                h->SetInvisible(true);
            }
    }
    // Running the sensitivity actions brings the hysteresis and its lock in line with each present
    // input's sensitivity.
    for (int s = 0; s < kSources; ++s)
        if (IsInputPresent(s)) RunAction(t.Sensitivity[s]);
    RefreshHoldoffHandlers();
    UpdateToolbarTriggerButton();
}

void InstallTriggerHooks()
{
    // The layer that owns the hook gets the divider of the current style through it, without
    // depending on this code.
    GetTrigFreqMeterDividerHook.Set(&FreqMeterDividerOfSettings);
    InstallHoldoffHooks();
    InstallTrigFreqMeasureHooks();
}

// ============================================================================
// Accessors
// ============================================================================

bool IsTrigHardwareSource(int source) { return source == GetTrigHardwareSource(); }

double GetTrigHysteresis(int source)
{
    // An invalid source or a missing setting gives 70 %, the same as the setting's initial value.
    auto* h = ValidSource(source) ? TriggerHandlers().Hyst[source] : nullptr;
    return h ? h->GetValueForProgram() : 70.0;
}

double GetTrigLevelAtProbe(int source) { return GetTrigLevel(source) * AttenuationOfSource(source); }

void SetTrigLevelFromScreen(int channel, double level)
{
    // The screen gives the level at the probe tip, so it is divided back to the input: 2 V at an
    // attenuation of 10 is stored as 0.2 V. An unusable attenuation leaves the level unscaled.
    const double att = AttenuationOfSource(channel);
    const double volts = att > 0 && std::isfinite(att) ? level / att : level;
    // Through the setting, LevelAction does the publishing and sending. Without one the level is
    // just published.
    if (auto* h = ValidSource(channel) ? TriggerHandlers().Level[channel] : nullptr) h->ChangeValueFromProgram(volts);
    else SetTrigLevel(channel, volts);
}

int GetEffectiveTrigMode()
{
    // The internal clock overrides the selector. GetTrigModeSetting returns the selector's own
    // value instead.
    if (GetTrigBasicStyle() == tasIntClock) return 1;
    auto* h = TriggerHandlers().Mode;
    return h ? h->GetValueForProgram() : TriggerState().Mode;
}

bool IsTrigShared()
{
    auto* h = TriggerHandlers().Shared;
    // Item 0 is Shared. Without the setting the sources count as independent, so nothing is
    // copied.
    return h && h->GetValueForProgram() == 0;
}

int GetTrigModeSetting()
{
    auto* h = TriggerHandlers().Mode;
    return h ? h->GetValueForProgram() : TriggerState().Mode;
}

bool IsTrigStyleDivider() { return GetTrigBasicStyle() == tasDivider; }

TTrigBasicStyle GetHighFrequencyTrigStyle()
{
    // Tested first, so a one-channel model gets the edge style even if it has clock recovery.
    if (IsOneChannelModel()) return tasEdge;
    return HasClockDataRecovery() ? tasClockRecovery : tasDivider;
}

// The trigger path's zero time is a calibration constant this build keeps at 0.
double GetTrigSourceZeroTime() { return 0.0; }

int GetAdvancedTrigStyle() { return GetValueForProgram(InactiveTrigHandlers().AdvancedStyle); }

double TrigLevelPresetValue(int preset)
{
    // Indexed in step with kLevelPresets: 2 is TTL with 1.4 V, 12 is Lvds2_5V with 1.111 V. A new
    // preset has to be inserted at the same position in both, and the array size and the bound
    // below adjusted.
    static const double kValues[13] = {0, 0, 1.4, -1.3, 3.7, 2.0, 1.2, -0.2, 3.1, 2.3, 1.6, 1.333, 1.111};
    return preset >= 0 && preset < 13 ? kValues[preset] : 0.0;
}

void UpdateTriggerStateText(bool triggered)
{
    const qint64 now = platform::Clock().MonotonicNs();
    if (triggered) {
        TriggerState().LastTriggerNs = now;
        ShowTriggerStateTopText(1);
    } else if (now - TriggerState().LastTriggerNs > kNotTrigNs) {
        ShowTriggerStateTopText(2);
    }
}

void ApplyLowJitterModeToTrigger()
{
    const bool freeRun = IsLowJitterFreeRun();
    const TTriggerHandlers& t = TriggerHandlers();
    Disable(HoldoffHandlers().HoldoffMd, freeRun);
    Disable(t.Shared, freeRun);
    Disable(t.Style, freeRun);
    // The holdoff time has a second reason to be locked, holdoff by events, so leaving the free
    // run does not unlock it by itself.
    Disable(HoldoffHandlers().Time, IsHoldoffByEvents() || freeRun);
    ApplyEnablingRules();
    UpdateTriggerForSamplingMode();
}

void UpdateTriggerForSamplingMode()
{
    UpdateToolbarTriggerButton();
    if (IsRollSampling() || IsLowJitterFreeRun()) CloseTriggerPages();
    // Running the style's action reapplies the locks and sends the style and mode again for the
    // new sampling mode.
    RunAction(TriggerHandlers().Style);
}

void BindMainTrigLevelControls()
{
    // The controls are bound to the paths of the source chosen at this moment, so this has to be
    // called again after each change of source, as SourceAction does.
    const int s = GetTrigSource();
    BindMainWindowControl("edTrigLevel", QLatin1Char(':') + TrigSourcePath(s, "Level"));
    BindMainWindowControl("rbgTrigSlope", QLatin1Char(':') + TrigSourcePath(s, "Slope"));
}
