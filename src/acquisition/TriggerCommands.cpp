#include "acquisition/TriggerCommands.h"

#include <algorithm>
#include <cmath>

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
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalSources.h"

namespace {

constexpr int kSources = 5;
const char* const kKinds[4] = {"Level", "Slope", "Sensitivity", "Hyst"};
constexpr qint64 kNotTrigNs = 1000LL * 1000000LL;

struct TTrigState {
    double RememberedHyst[4] = {70, 70, 70, 70};
    qint64 LastTriggerNs = 0;
    // Values used while no command tree exists.
    int Mode = 0;
};

TTrigState& TriggerState()
{
    static TTrigState s;
    return s;
}

// The trigger mode is read at every run and every trigger block.
TRadioSwApplHandler* TrigModeHandler()
{
    static TKeptHandlerOf<TRadioSwApplHandler> kept;
    return kept.Get([] { return QStringLiteral("Trig:Mode"); });
}

template <class T>
T* SourceHandler(int source, const char* kind)
{
    if (source < 0 || source >= kSources) return nullptr;
    return FindHandlerAt<T>(TrigSourcePath(source, kind));
}

int SourceOfHandler(const TAppleHandler* h)
{
    const int c = GetChannelIndexOfHandler(h, false);
    return std::clamp(c, 0, 4);
}

bool IsLowJitterFreeRun() { return GetLowJitterFullMode() == ljmFreeRun; }

// The external trigger input: source 4, or source 3 ("Ext", the fourth item)
// on models without four inputs, where no Ch4 stands in front of it.
bool IsExternalSource(int source) { return source == 4 || (source == 3 && !HasFourInputs()); }

// The channel whose attenuation a source takes; the external input has none.
double AttenuationOfSource(int source)
{
    return source >= 0 && source < 4 && !IsExternalSource(source) ? GetChannelAttenuation(source) : 1.0;
}

void Disable(TAppleHandler* h, bool disabled)
{
    if (h) h->SetDisabled(disabled);
}

// ---- level text converters: the level is stored at the input, shown at the probe tip ----

QString LevelToText(double v, TAppleHandler* h)
{
    const int s = SourceOfHandler(h);
    const QString unit = IsExternalSource(s) ? QStringLiteral("V") : GetChannelUnitText(s, false);
    return FormatValueWithEngPrefix(ammBoth, 4, false, v * AttenuationOfSource(s)) + unit;
}

void LevelFromText(double& v, TAppleHandler* h)
{
    const double att = AttenuationOfSource(SourceOfHandler(h));
    if (att > 0 && std::isfinite(att)) v /= att;
}

// ---- copying to all sources ----

void CopyTrigSettingsToAllSources()
{
    if (!IsTrigShared()) return;
    const int cur = GetTrigSource();
    auto* level = SourceHandler<TDoubleEditApplHandler>(cur, "Level");
    auto* slope = SourceHandler<TRadioSwApplHandler>(cur, "Slope");
    auto* sens = SourceHandler<TRadioSwApplHandler>(cur, "Sensitivity");
    auto* hyst = SourceHandler<TDoubleEditApplHandler>(cur, "Hyst");
    if (!level || !slope || !sens || !hyst) return;
    const double lv = level->GetValueForProgram();
    const int sl = slope->GetValueForProgram();
    const int se = sens->GetValueForProgram();
    const double hy = hyst->GetValueForProgram();
    const bool force = ForceChangeActions;
    ForceChangeActions = false;
    struct TRestore {
        bool v;
        ~TRestore() { ForceChangeActions = v; }
    } restore{force};
    for (int s = 0; s < kSources; ++s) {
        if (s == cur) continue;
        if (auto* h = SourceHandler<TDoubleEditApplHandler>(s, "Level")) h->ChangeValueFromProgram(lv);
        if (auto* h = SourceHandler<TRadioSwApplHandler>(s, "Slope")) h->ChangeValueFromProgram(sl);
        if (auto* h = SourceHandler<TRadioSwApplHandler>(s, "Sensitivity")) h->ChangeValueFromProgram(se);
        if (auto* h = SourceHandler<TDoubleEditApplHandler>(s, "Hyst")) h->ChangeValueFromProgram(hy);
    }
}

// ---- enabling rules ----

bool ClockStyle(TTrigBasicStyle s) { return s == tasIntClock || s == tasExtPrescaler; }

void ApplyHystRule(int i)
{
    const TTrigBasicStyle style = GetTrigBasicStyle();
    Disable(TrigSourceHandler(i, "Hyst"), GetTrigSensitivity(i) != 2 || ClockStyle(style));
}

void ApplyEnablingRules()
{
    const bool freeRun = IsLowJitterFreeRun();
    const bool roll = IsRollSampling();
    const TTrigBasicStyle style = GetTrigBasicStyle();
    Disable(HandlerAt(QStringLiteral("Trig:Mode")), freeRun || roll || style == tasIntClock);
    Disable(HandlerAt(QStringLiteral("Trig:Analog:Source")), freeRun || roll || ClockStyle(style));
    const uint8_t inputs = GetInputMask();
    for (int i = 0; i < kSources; ++i) {
        if (!(inputs & (1u << i))) continue;
        if (!(i <= GetLastChannelIndex() || i == 3 || i == 4)) continue;
        Disable(TrigSourceHandler(i, "Level"), freeRun || roll || ClockStyle(style));
        Disable(TrigSourceHandler(i, "Slope"), freeRun || roll || style != tasEdge);
        Disable(TrigSourceHandler(i, "Sensitivity"), ClockStyle(style));
        ApplyHystRule(i);
    }
}

// In roll and in the low-jitter free run the trigger page cannot be used.
void UpdateToolbarTriggerButton()
{
    // Only the trigger button: the other buttons keep what the window disabled.
    if (auto* t = FindHandlerAt<TCheckSwApplHandler>("SHADOW:Toolbar"))
        t->SetDisableBtns((t->DisableBtns() & ~ItemBit(2)) | (IsRollSampling() || IsLowJitterFreeRun() ? ItemBit(2) : 0));
}

void CloseTriggerPages()
{
    for (TSideOfMenu side : {somLeft, somRight})
        if (ShownSideMenuKinds[side] == SMTrig) SetSideMenuByProgram(SMNone, 0, 0, side);
}

// The plain values lower layers read (waveforms/AcquisitionState.h) follow the
// settings: every action that changes one of them publishes them first.
void PublishTriggerState()
{
    auto* st = FindHandlerAt<TRadioSwApplHandler>("Trig:Analog:Style");
    const TTrigBasicStyle style = st ? TTrigBasicStyle(std::clamp(st->GetValueForProgram(), 0, 4)) : GetTrigBasicStyle();
    SetTrigBasicStyle(style);
    const int raw = GetTrigSourceRaw();
    SetTrigHardwareSource(ClockStyle(style) || raw == 4 ? 5 : raw);
    for (int s = 0; s < kSources; ++s) {
        if (auto* l = SourceHandler<TDoubleEditApplHandler>(s, "Level")) SetTrigLevel(s, l->GetValueForProgram());
        if (auto* sl = SourceHandler<TRadioSwApplHandler>(s, "Slope")) SetTrigSlope(s, sl->GetValueForProgram());
    }
}

int FreqMeterDividerOfSettings()
{
    switch (GetTrigBasicStyle()) {
    case tasDivider: return GetTrigDividerRatio();
    case tasClockRecovery: return 8;
    case tasExtPrescaler: return 32;
    default: return 1;
    }
}

// ---- change actions ----

void ModeAction(TAppleHandler* h)
{
    if (h) TriggerState().Mode = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    const int eff = GetEffectiveTrigMode();
    // The waiting second for "Not trig" starts with the switch to Trig.
    if (eff == 1) TriggerState().LastTriggerNs = platform::Clock().MonotonicNs();
    ShowTriggerSourceTopText();
    ShowTriggerStateTopText(eff == 1 ? 1 : 3);
    SendTrigMode(eff == 1);
}

void SharedAction(TAppleHandler*)
{
    if (IsTrigShared()) CopyTrigSettingsToAllSources();
}

void SourceAction(TAppleHandler* h)
{
    if (h) TriggerSourceFallback() = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    PublishTriggerState();
    BreakAcquisition(true);
    ShowTriggerSourceTopText();
    const int s = GetTrigSource();
    BindMainTrigLevelControls();
    SendTrigSourceChannel(s);
    RestartTrigFreqMeasure();
    RefreshShownPages(SMTrig);
}

void IntClkAction(TAppleHandler*)
{
    if (GetTrigBasicStyle() == tasIntClock) SendTrigIntClkPeriod(kSendNormal, GetIntClkPeriod());
    RestartTrigFreqMeasure();
}

void StyleAction(TAppleHandler*)
{
    PublishTriggerState();
    ShowTriggerSourceTopText();
    ApplyEnablingRules();
    SendTrigStyle(uint8_t(GetTrigBasicStyle()), kSendNormal);
    ModeAction(nullptr);
    IntClkAction(nullptr);
    RefreshShownPages(SMTrig);
}

void LevelAction(TAppleHandler* h)
{
    const int s = SourceOfHandler(h);
    PublishTriggerState();
    CopyTrigSettingsToAllSources();
    SendTrigLevel(s, GetTrigLevel(s));
    // The label of the source's trace moves with the level.
    if (s < 4 && IsTrigHardwareSource(s))
        if (TAcqTraceSink* sink = AcqTraceSink()) sink->MoveTriggerLabel(s, GetTrigLevelAtProbe(s));
}

void SlopeAction(TAppleHandler* h)
{
    const int s = SourceOfHandler(h);
    PublishTriggerState();
    if (!IsInputPresent(s)) return;
    CopyTrigSettingsToAllSources();
    ShowTriggerSourceTopText();
    SendTrigSlope(s, GetTrigSlope(s));
}

void SensitivityBefore(TAppleHandler* h)
{
    const int s = SourceOfHandler(h);
    if (s < 4 && GetTrigSensitivity(s) == 2) TriggerState().RememberedHyst[s] = GetTrigHysteresis(s);
}

void SensitivityAction(TAppleHandler* h)
{
    const int s = SourceOfHandler(h);
    CopyTrigSettingsToAllSources();
    ShowTriggerSourceTopText();
    const int sens = GetTrigSensitivity(s);
    const double hyst = sens == 0 ? 70.0 : sens == 1 ? 95.0 : TriggerState().RememberedHyst[s < 4 ? s : 0];
    ApplyHystRule(s);
    if (auto* hy = SourceHandler<TDoubleEditApplHandler>(s, "Hyst")) hy->ChangeValueFromProgram(hyst);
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
    const int style = GetValueForProgram(HandlerAt<TRadioSwApplHandler>("Trig:Logic:Style"));
    const int when = GetValueForProgram(HandlerAt<TRadioSwApplHandler>("Trig:Logic:TriggerWhen"));
    if (auto* t = HandlerAt(QStringLiteral("Trig:Logic:PattTime"))) {
        t->SetInvisible(style != 0);
        t->SetDisabled(when < 2);
    }
    if (auto* w = HandlerAt<TRadioSwApplHandler>("Trig:Logic:TriggerWhen")) w->SetDisableBtns(style != 0 ? ItemBit(2) | ItemBit(3) : 0);
}

void PulseVisibility(TAppleHandler*)
{
    const int style = GetValueForProgram(HandlerAt<TRadioSwApplHandler>("Trig:Pulse:Style"));
    if (auto* s = HandlerAt<TRadioSwApplHandler>("Trig:Pulse:Slope")) s->SetDisableBtns(style == 2 ? ItemBit(2) : 0);
    auto vis = [](const char* p, bool v) {
        if (auto* h = HandlerAt(QLatin1String(p))) h->SetInvisible(!v);
    };
    vis("Trig:Pulse:GlitchWhen", style == 0);
    vis("Trig:Pulse:GlitchWhatDo", style == 0);
    vis("Trig:Pulse:RuntWhen", style == 1);
    vis("Trig:Pulse:WidthWhen", style == 2);
    vis("Trig:Pulse:LowerLim", style == 2);
    vis("Trig:Pulse:SlewRateWhen", style == 3);
    vis("Trig:Pulse:SlewDataRate", style == 3);
}

// The levels a preset governs.
QStringList GovernedLevels(const QString& presetPath)
{
    const QString p = presetPath.toUpper();
    if (p.startsWith(QLatin1String("TRIG:LOGIC:CH"))) {
        const QString n = p.mid(13, 1);
        return {QStringLiteral("Trig:Logic:Ch") + n + QStringLiteral(":Level")};
    }
    if (p == QLatin1String("TRIG:LOGIC:STPHLD:LVLPRESET")) {
        const int clk = GetValueForProgram(HandlerAt<TRadioSwApplHandler>("Trig:Logic:StpHld:ClkSource")) + 1;
        const int data = GetValueForProgram(HandlerAt<TRadioSwApplHandler>("Trig:Logic:StpHld:DataSource")) + 1;
        return {QStringLiteral("Trig:Logic:StpHld:Ch%1:ClockLevel").arg(clk),
                QStringLiteral("Trig:Logic:StpHld:Ch%1:DataLevel").arg(data)};
    }
    const int src = GetValueForProgram(HandlerAt<TRadioSwApplHandler>("Trig:Pulse:Source")) + 1;
    return {QStringLiteral("Trig:Pulse:Ch%1:Level").arg(src), QStringLiteral("Trig:Pulse:Ch%1:LowLevel").arg(src)};
}

void PresetAction(TAppleHandler* h)
{
    auto* r = static_cast<TRadioSwApplHandler*>(h);
    const int preset = r->GetValueForProgram();
    if (preset < 2) return;
    const double v = TrigLevelPresetValue(preset);
    for (const QString& path : GovernedLevels(h->Command())) {
        auto* l = HandlerAt<TDoubleEditApplHandler>(path);
        if (!l) continue;
        l->ChangeValueFromProgram(v);
        if (std::fabs(l->GetValueForProgram() - v) > 0.05) r->ChangeValueFromProgram(0);
    }
}

// A governed level moved away from its preset makes the preset a user value.
void GovernedLevelAction(TAppleHandler* h)
{
    const QString path = h->Command().toUpper();
    QString preset;
    if (path.startsWith(QLatin1String("TRIG:LOGIC:STPHLD:"))) preset = QStringLiteral("Trig:Logic:StpHld:LvlPreset");
    else if (path.startsWith(QLatin1String("TRIG:LOGIC:CH"))) preset = QStringLiteral("Trig:Logic:Ch") + path.mid(13, 1) + QStringLiteral(":LvlPreset");
    else preset = QStringLiteral("Trig:Pulse:LvlPreset");
    auto* p = HandlerAt<TRadioSwApplHandler>(preset);
    auto* l = static_cast<TDoubleEditApplHandler*>(h);
    if (p && p->GetValueForProgram() >= 2 && std::fabs(l->GetValueForProgram() - TrigLevelPresetValue(p->GetValueForProgram())) > 0.0233)
        p->ChangeValueFromProgram(0);
}

void RegisterInactiveTrees(TRootTreeSpider* r)
{
    auto radio = [&](const char* path, const char* items, TApplChangeProc action = nullptr) {
        return r->AddRadioSwCommand(0, QLatin1String(path), QLatin1String(items), action);
    };
    auto level = [&](const QString& path) {
        r->AddNumericSetting({.Path = path, .Initial = 0, .Unit = QStringLiteral("V"), .MegaMicro = ammBoth,
                              .Digits = 4, .Min = -10, .Mid = 0, .Max = 10, .CoarseMode = tasmValueAbs,
                              .CoarseStep = 0.05, .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 1e-4,
                              .AfterChange = &GovernedLevelAction});
    };
    auto pulseTime = [&](const char* path) {
        r->AddNumericSetting({.Path = QLatin1String(path), .Initial = 1e-6, .Unit = QStringLiteral("s"),
                              .MegaMicro = ammBoth, .Digits = 6, .Min = 4e-9, .Mid = 1e-6, .Max = 1,
                              .CoarseMode = tasm12510, .FineMode = tasmAccurasy, .FineStep = 0.005, .Atom = 4e-9,
                              .Increment = itHorizontal});
    };

    radio("Trig:Advanc:Style", "Giltch,Pattern,Runt,SetupHold,SlewRate,State,Timeout,Width");
    radio("Trig:Logic:Style", "Pattern,State,SetupHold", &LogicVisibility);
    radio("Trig:Logic:PattType", "AND,NAND,OR,NOR");
    radio("Trig:Logic:State:ClkSource", "Ch1,Ch2,Ch3,Ch4");
    radio("Trig:Logic:State:Slope", "Pos,Neg");
    r->AddSourceListBoxHandler(0, QStringLiteral("SHADOW:Logic:SrcForLvl"),
                               QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\""),
                               &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals, nullptr);
    radio("Trig:Logic:TriggerWhen", "GoesTrue,GoesFalse,TrueForLess,TrueForMore", &LogicVisibility);
    pulseTime("Trig:Logic:PattTime");
    radio("Trig:Logic:StpHld:ClkSource", "Ch1,Ch2,Ch3,Ch4");
    radio("Trig:Logic:StpHld:DataSource", "Ch1,Ch2,Ch3,Ch4");
    radio("Trig:Logic:StpHld:LvlPreset", kLevelPresets, &PresetAction);
    r->AddNumericSetting({.Path = QStringLiteral("Trig:Logic:StpHld:SetupTime"), .Initial = 0,
                          .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 6, .Min = -1e-7, .Mid = 0,
                          .Max = 1e-7, .CoarseMode = tasmValueAbs, .CoarseStep = 2e-8, .FineMode = tasmAccurasy,
                          .FineStep = 4e-9, .Atom = 4e-9, .Increment = itHorizontal});
    r->AddNumericSetting({.Path = QStringLiteral("Trig:Logic:StpHld:HoldTime"), .Initial = 0,
                          .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 6, .Min = -4e-9, .Mid = 0,
                          .Max = 1e-7, .CoarseMode = tasmValueAbs, .CoarseStep = 2e-8, .FineMode = tasmAccurasy,
                          .FineStep = 4e-9, .Atom = 4e-9, .Increment = itHorizontal});
    radio("Trig:Logic:StpHld:Slope", "Pos,Neg");
    for (int n = 1; n <= 5; ++n) {
        r->AddRadioSwCommand(0, QStringLiteral("Trig:Logic:Ch%1:Threshold").arg(n), QStringLiteral("High,Low,NotUsed"));
        level(QStringLiteral("Trig:Logic:Ch%1:Level").arg(n));
        level(QStringLiteral("Trig:Logic:StpHld:Ch%1:ClockLevel").arg(n));
        level(QStringLiteral("Trig:Logic:StpHld:Ch%1:DataLevel").arg(n));
        r->AddRadioSwCommand(0, QStringLiteral("Trig:Logic:Ch%1:LvlPreset").arg(n), QLatin1String(kLevelPresets), &PresetAction);
    }
    radio("Trig:Pulse:Style", "Glitch,Runt,Width,SlewRate,Timeout", &PulseVisibility);
    radio("Trig:Pulse:Source", "Ch1,Ch2,Ch3,Ch4");
    radio("Trig:Pulse:Slope", "Pos,Neg,Either");
    radio("Trig:Pulse:LvlPreset", kLevelPresets, &PresetAction);
    radio("Trig:Pulse:GlitchWhen", "GreaterThan,LessThan");
    radio("Trig:Pulse:GlitchWhatDo", "AcceptGlitch,RejectGlitch");
    radio("Trig:Pulse:RuntWhen", "Occurs,WiderThan");
    radio("Trig:Pulse:WidthWhen", "WithinLim,OutOfLim");
    radio("Trig:Pulse:SlewRateWhen", "Faster,Slower");
    for (const char* p : {"Trig:Pulse:GlitchWidth", "Trig:Pulse:RuntWiderThan", "Trig:Pulse:UpperLim", "Trig:Pulse:LowerLim",
                          "Trig:Pulse:SlewRateDTime", "Trig:Pulse:Timeout"})
        pulseTime(p);
    r->AddLabelApplHandler(QStringLiteral("Pulse Slew Data Rate"), QStringLiteral("  ?????"), QStringLiteral("Trig:Pulse:SlewDataRate"));
    for (int n = 1; n <= 5; ++n) {
        level(QStringLiteral("Trig:Pulse:Ch%1:Level").arg(n));
        level(QStringLiteral("Trig:Pulse:Ch%1:LowLevel").arg(n));
    }
}

void RunAction(TAppleHandler* h)
{
    if (h && h->AfterChange()) h->AfterChange()(h);
}

} // namespace

// ============================================================================
// Registration and instrument start
// ============================================================================

void CreateTrigHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    TriggerState() = TTrigState();
    ForgetTrigFreqMeasurement();
    RegisterHoldoffHandlers(r);

    r->AddRadioSwCommand(0, QStringLiteral("Trig:Mode"), QStringLiteral("Free,Trig"), &ModeAction);
    r->AddRadioSwCommand(1, QStringLiteral("Trig:Shared"), QStringLiteral("Shared,Independ"), &SharedAction);
    r->AddRadioSwCommand(0, QStringLiteral("Trig:Analog:Source"),
                         HasFourChannelsAndExtInput() ? QStringLiteral("Ch1,Ch2,Ch3,Ch4,Ext") : QStringLiteral("Ch1,Ch2,Ch3,Ch4"),
                         &SourceAction);
    r->AddRadioSwCommand(0, QStringLiteral("Trig:Analog:Style"), QStringLiteral("Edge,Divider,ClkRecovery,IntClock,ExtPrescal"),
                         &StyleAction);
    r->AddNumericSetting({.Path = QStringLiteral("Trig:Analog:IntClkPeriod"), .Initial = 2e-6,
                          .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 10, .Min = 2e-6, .Mid = 1e-5,
                          .Max = 0.065505, .CoarseMode = tasm12510, .FineMode = tasmAccurasy, .FineStep = 0.001,
                          .Atom = 1e-6, .Increment = itHorizontal, .AfterChange = &IntClkAction});
    for (int s = 0; s < kSources; ++s) {
        // The external input takes Ch4's colour until the instrument start recolours it.
        const uint64_t bits = GetSourceColorBits(std::min(s, 3), false, false);
        r->AddNumericSetting({.Path = TrigSourcePath(s, "Level"), .Initial = 0, .Unit = QStringLiteral("V"),
                              .MegaMicro = ammBoth, .Digits = 4, .Min = -1, .Mid = 0, .Max = 1,
                              .CoarseMode = tasmValueAbs, .CoarseStep = 0.01, .FineMode = tasmValueAbs,
                              .FineStep = 0.001, .Atom = 1e-4, .SourceBits = bits, .AfterChange = &LevelAction,
                              .ToText = &LevelToText, .AdjustTyped = &LevelFromText});
        r->AddRadioSwHandler(QStringLiteral("TrigSlope_Ch%1").arg(s + 1), 0, TrigSourcePath(s, "Slope"),
                             QStringLiteral("Pos,Neg,BiSlope"), &SlopeAction)
            ->SetColorBits(bits);
        r->AddRadioSwCommand(0, TrigSourcePath(s, "Sensitivity"), QStringLiteral("High,Low,Var"), &SensitivityAction,
                             &SensitivityBefore)
            ->SetColorBits(bits);
        r->AddNumericSetting({.Path = TrigSourcePath(s, "Hyst"), .Initial = 70, .Unit = QStringLiteral("%"),
                              .MegaMicro = ammBoth, .Digits = 4, .Min = 0, .Mid = 70, .Max = 100,
                              .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 1,
                              .Atom = 0.01, .SourceBits = bits, .AfterChange = &HystAction});
    }
    RegisterPatternLockHandlers(r);
    RegisterTrigGetFreqCommand(r);
    RegisterInactiveTrees(r);
    RegisterTrigFreqQueryCommands(r);
    PublishTriggerState();
}

void SetTrigSourceItems()
{
    auto* src = FindHandlerAt<TRadioSwApplHandler>("Trig:Analog:Source");
    if (!src) return;
    if (HasFourInputs()) src->SetNewItemMnemonics(QStringLiteral("Ch1,Ch2,Ch3,Ch4,Ext"));
    else if (HasTwoInputs()) src->SetNewItemMnemonics(QStringLiteral("Ch1,Ch2,Non,Ext"));
    else src->SetNewItemMnemonics(QStringLiteral("Ch1,Non,Non2,Ext"));
    // New items put the selector back to its first item without its action.
    TriggerSourceFallback() = 0;
    PublishTriggerState();
}

void TrigHandlersInitHook() {}

void RefreshTrigHandlers()
{
    if (auto* m = FindHandlerAt<TRadioSwApplHandler>("INSTR:Trig:HoldoffMd")) m->SetDisableBtns(IsHoldoffEventsSupported() ? 0 : ItemBit(2));
    if (auto* st = FindHandlerAt<TRadioSwApplHandler>("Trig:Analog:Style"))
        st->SetDisableBtns((HasTriggerDivider() ? 0 : ItemBit(1)) | (HasClockDataRecovery() ? 0 : ItemBit(2)) |
                           (HasExtPrescaler() ? 0 : ItemBit(4)));

    SetTrigSourceItems();
    uint64_t disabled = 0;
    auto colourSource = [](int s, uint64_t bits) {
        for (const char* k : kKinds)
            if (TAppleHandler* h = TrigSourceHandler(s, k)) h->SetColorBits(bits);
    };
    if (HasFourInputs()) {
        disabled = Is25GHzModel() ? ItemBit(0) | ItemBit(1) : 0;
        colourSource(3, GetSourceColorBits(3, false, false));
    } else {
        disabled = HasTwoInputs() ? ItemBit(2) : ItemBit(1) | ItemBit(2);
        colourSource(3, 0);
    }
    if (HasFourChannelsAndExtInput()) {
        disabled = GetExtOnlyTriggerMask();
        colourSource(4, 0);
    }
    if (auto* src = FindHandlerAt<TRadioSwApplHandler>("Trig:Analog:Source")) src->SetDisableBtns(disabled);

    if (!HasFourInputs()) {
        for (const char* p : {"Trig:Logic:State:ClkSource", "Trig:Logic:StpHld:ClkSource", "Trig:Logic:StpHld:DataSource",
                              "Trig:Pulse:Source"})
            if (auto* h = FindHandlerAt<TRadioSwApplHandler>(QLatin1String(p))) h->SetDisableBtns(ItemBit(2) | ItemBit(3));
        for (int n = 3; n <= 5; ++n)
            if (auto* h = FindHandlerAt(QStringLiteral("Trig:Logic:Ch%1:Threshold").arg(n))) {
                h->SetDisabled(true);
                h->SetInvisible(true);
            }
    }
    for (int s = 0; s < kSources; ++s)
        if (IsInputPresent(s)) RunAction(TrigSourceHandler(s, "Sensitivity"));
    RefreshHoldoffHandlers();
    UpdateToolbarTriggerButton();
    PublishTriggerState();
}

void InstallTriggerHooks()
{
    GetTrigFreqMeterDividerHook.Set(&FreqMeterDividerOfSettings);
    InstallHoldoffHooks();
    InstallTrigFreqMeasureHooks();
}

// ============================================================================
// Accessors
// ============================================================================

TAppleHandler* TrigSourceHandler(int source, const char* kind)
{
    if (source < 0 || source >= kSources) return nullptr;
    return FindHandlerAt(TrigSourcePath(source, kind));
}

bool IsTrigHardwareSource(int source) { return source == GetTrigHardwareSource(); }

double GetTrigHysteresis(int source)
{
    auto* h = SourceHandler<TDoubleEditApplHandler>(source, "Hyst");
    return h ? h->GetValueForProgram() : 70.0;
}

double GetTrigLevelAtProbe(int source) { return GetTrigLevel(source) * AttenuationOfSource(source); }

void SetTrigLevelFromScreen(int channel, double level)
{
    const double att = AttenuationOfSource(channel);
    const double volts = att > 0 && std::isfinite(att) ? level / att : level;
    if (auto* h = SourceHandler<TDoubleEditApplHandler>(channel, "Level")) h->ChangeValueFromProgram(volts);
    else SetTrigLevel(channel, volts);
}

int GetEffectiveTrigMode()
{
    if (GetTrigBasicStyle() == tasIntClock) return 1;
    auto* h = TrigModeHandler();
    return h ? h->GetValueForProgram() : TriggerState().Mode;
}

bool IsTrigShared()
{
    auto* h = HandlerAt<TRadioSwApplHandler>("Trig:Shared");
    return h && h->GetValueForProgram() == 0;
}

int GetTrigModeSetting()
{
    auto* h = TrigModeHandler();
    return h ? h->GetValueForProgram() : TriggerState().Mode;
}

bool IsTrigStyleDivider() { return GetTrigBasicStyle() == tasDivider; }

TTrigBasicStyle GetHighFrequencyTrigStyle()
{
    if (IsOneChannelModel()) return tasEdge;
    return HasClockDataRecovery() ? tasClockRecovery : tasDivider;
}

// The trigger path's zero time is a calibration constant this build keeps at 0.
double GetTrigSourceZeroTime() { return 0.0; }

int GetAdvancedTrigStyle() { return GetValueForProgram(HandlerAt<TRadioSwApplHandler>("Trig:Advanc:Style")); }

double TrigLevelPresetValue(int preset)
{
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
    for (const char* p : {"INSTR:Trig:HoldoffMd", "Trig:Shared", "Trig:Analog:Style"})
        Disable(HandlerAt(QLatin1String(p)), freeRun);
    Disable(HandlerAt(QStringLiteral("Trig:HoldoffTime")), IsHoldoffByEvents() || freeRun);
    ApplyEnablingRules();
    UpdateTriggerForSamplingMode();
}

void UpdateTriggerForSamplingMode()
{
    UpdateToolbarTriggerButton();
    if (IsRollSampling() || IsLowJitterFreeRun()) CloseTriggerPages();
    RunAction(FindHandlerAt(QStringLiteral("Trig:Analog:Style")));
}

void BindMainTrigLevelControls()
{
    const int s = GetTrigSource();
    BindMainWindowControl("edTrigLevel", QLatin1Char(':') + TrigSourcePath(s, "Level"));
    BindMainWindowControl("rbgTrigSlope", QLatin1Char(':') + TrigSourcePath(s, "Slope"));
}

double TriggerSourceZeroTimeForRun()
{
    // Ch1 is the reference; the internal clock has no input of its own.
    const int source = GetTrigHardwareSource();
    if (source >= 1 && source <= 3) return GetTriggerZeroTime(source);
    if (source == 5 && GetTrigBasicStyle() != tasIntClock) return GetTriggerZeroTime(4);
    return 0;
}
