/*
 * Registers the settings of the TDR/TDT feature in the command tree and holds the rules that keep
 * them consistent with each other. Registration attaches before- and after-change actions to the
 * handlers; an after-action often writes further settings, whose own actions then run, so one
 * change can cascade through several functions. What the tree cannot hold, such as the mode before
 * a change or the averaging to go back to, lives in one shared state object. The handlers have to
 * be created first; the rules are then applied once to bring enabling and visibility in line with
 * the values.
 */
#include "tdr/TdrSettings.h"

#include <algorithm>
#include <cmath>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/TimebaseCommands.h"
#include "common/EngNumber.h"
#include "display/DisplayServices.h"
#include "display/ScreenContainer.h"
#include "framework/CommandTree.h"
#include "instrument/ModelCatalogue.h"
#include "framework/LanguageStrings.h"
#include "framework/ProgramState.h"
#include "tdr/ExcessLC.h"
#include "tdr/StepGenerator.h"
#include "tdr/TdrMeasurements.h"
#include "tdr/TdrNormalization.h"
#include "tdr/TdrWizard.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/MathSettings.h"
#include "waveforms/Operations.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "framework/TreeLookup.h"

namespace {

// State kept beside the settings tree. PrevMode and PrevNormalize hold the values from before a
// change, for the after-change action to compare with; SavedAcqMode and SavedNAvg hold the
// acquisition set-up that comes back when TDR/TDT goes off.
struct TTdrState {
    int PrevMode = tdrmOff;
    int SavedAcqMode = 0;  // Sample
    int SavedNAvg = 2;
    bool PrevNormalize[kTdrChannels] = {};
    TTdrChannelFlags Flags[kTdrChannels];
    TTdrBaselineWindow Baseline[kTdrChannels];
    // True from the moment Ch1 and Ch2 are hidden in favour of F1 until ApplyTdrDifferentialSetup
    // shows them again. It can therefore lag behind the DUT setting during a change, and
    // ReleaseNormalizedChannel depends on that.
    bool ChannelsHidden = false;
    bool UnitsLocked = false;
    bool WizardRunning = false;
};

TTdrState& TdrState()
{
    static TTdrState s;
    return s;
}

const QString kSourceItems = QStringLiteral("Ch1,Ch2,Ch3,Ch4,F1,F2,F3,F4,M1,M2,M3,M4,XY,DB,Hist,Constant,\"Don't Care\"");
// Position of "Don't Care" in kSourceItems, counted from 0: Ch1..Ch4 are 0..3, F1..F4 are 4..7,
// M1..M4 are 8..11, and XY, DB, Hist and Constant are 12..15. An item added to the list before it
// moves this number.
constexpr int kDontCare = 16;
// Path parts of the four measurement sources. The order has to match the items of "TDR:Source" and
// the numbering in RegisterSource.
const char* const kSourceNames[4] = {"Ch1", "Ch2", "NormCh1", "NormCh2"};

TAppleHandler* ChH(int c, const char* suffix) { return HandlerAt(TdrChannelPath(c, suffix)); }

// A missing handler is skipped, so the rules below can address any path without checking first.
void SetDisabled(TAppleHandler* h, bool disabled)
{
    if (h) h->SetDisabled(disabled);
}
void SetInvisible(TAppleHandler* h, bool invisible)
{
    if (h) h->SetInvisible(invisible);
}

// The channel (0..3) of a per-channel handler by its "TDR:Ch<n>:" path.
int ChannelOfHandler(const TAppleHandler* h)
{
    // The path is upper-cased before the comparison, hence "CH" in the pattern. The colon after
    // the number belongs to the match. A handler outside the per-channel groups falls through to 0
    // and is treated as Ch1's.
    const QString path = UpperAscii(h->Command());
    for (int c = 0; c < kTdrChannelHandlers; ++c)
        if (path.startsWith(QStringLiteral("TDR:CH%1:").arg(c + 1))) return c;
    return 0;
}

// True while change actions are forced outside the start phase of the unit. AveragingSwitch then
// records the acquisition mode but does not change it.
bool InitPassRunning() { return ForceChangeActionsFlag() && !IsUnitStartPhase(); }

// ---- the math function of a correction ---------------------------------------------------

TMathFunctionHandlers* MathHandlersOf(int f) { return MathHandlers(f); }

void SetFunctionOn(int f, bool on)
{
    if (TMathFunctionHandlers* x = MathHandlersOf(f)) x->On->ChangeValueFromProgram(on);
}

// A function taken by a correction goes back to a plain arithmetic function.
void ResetCorrectionFunction(int f)
{
    TMathFunctionHandlers* x = MathHandlersOf(f);
    if (!x) return;
    x->On->ChangeValueFromProgram(false);
    x->Category->ChangeValueFromProgram(mcArithm);
    // Item 8 is written first so that the following 0 is a change of value even when 0 was already
    // selected.
    x->OpList[mcArithm]->ChangeValueFromProgram(8);
    x->OpList[mcArithm]->ChangeValueFromProgram(0);
}

// ---- channel rules ---------------------------------------------------------------------------

void ApplyChannelEnabling(int c, int m)
{
    // Exactly one of the two vertical scales is visible in each mode: the TDT scale in TDT, the
    // TDR scale in TDR and also in Off, where it is shown disabled.
    TAppleHandler* tdr = ChH(c, "VertScaleTDR");
    SetDisabled(tdr, m != tdrmTDR);
    SetInvisible(tdr, m == tdrmTDT);
    TAppleHandler* tdt = ChH(c, "VertScaleTDT");
    SetDisabled(tdt, m != tdrmTDT);
    SetInvisible(tdt, m != tdrmTDT);
    // These four serve both modes and are closed only in Off; the reference amplitude of TDR and
    // the three TDT settings after them are open only in their own mode.
    for (const char* s : {"RefPlane", "BaseLineTDR", "CorrectTime", "Normalize"}) SetDisabled(ChH(c, s), m == tdrmOff);
    SetDisabled(ChH(c, "RefAmplTDR"), m == tdrmOff || m == tdrmTDT);
    for (const char* s : {"RefAmplTDT", "RefZeroTDT", "SaveRefWfm"}) SetDisabled(ChH(c, s), m == tdrmOff || m == tdrmTDR);
}

void ApplyCalibrationCommandVisibility(int c)
{
    // Reads the mode setting itself, not IsTdrModeTDT, so the choice follows the setting even
    // without a step generator. Calibration and saving a reference waveform swap places: one is
    // shown exactly when the other is hidden.
    const bool tdt = GetTdrModeValue() == tdrmTDT;
    TAppleHandler* cal = ChH(c, "DoCalibrateRho");
    SetDisabled(cal, tdt);
    SetInvisible(cal, tdt);
    SetInvisible(ChH(c, "SaveRefWfm"), !tdt);
}

// Drops the channel's correction, reference plane and flags, then ties the polarity to the output
// that drives the channel. Turning "Normalize" off runs NormalizeChanged, which may hand the math
// function back through ReleaseNormalizedChannel.
void ResetChannel(int c)
{
    SetTdrChannelOn(c, "Normalize", false);
    SetTdrChannelValue(c, "RefPlane", 0);
    // Flags has an entry for the TDR channels only, while the handlers exist for
    // kTdrChannelHandlers channels.
    if (c < kTdrChannels) TdrState().Flags[c] = TTdrChannelFlags();
    if (auto* polar = HandlerAt<TRadioSwApplHandler>(TdrChannelPath(c, "Polar"))) {
        const int dest = TdrChannelItem(c, "Destination");
        if (dest == tdstOff) {
            polar->SetDisableBtns(0);
        } else {
            const bool negative = IsTdrHeadNegative(dest);
            // Both polarities are released before the write, so that it does not meet a barred
            // item, and the opposite one is barred afterwards. Bit n of the mask bars item n of
            // "Pos,Neg": a negative head selects 1 and bars Pos with mask 1, a positive one
            // selects 0 and bars Neg with mask 2.
            polar->SetDisableBtns(0);
            polar->ChangeValueFromProgram(negative ? 1 : 0);
            polar->SetDisableBtns(negative ? 1 : 2);
        }
    }
    ApplyCalibrationCommandVisibility(c);
}

// ---- after-change actions ----------------------------------------------------------------------

void HorizontalUnitRules()
{
    const bool on = IsTdrModeOn();
    auto* hs = KeptHandlerAt("TDR:HorScale");
    const int scale = TdrItem("TDR:HorScale");
    // Tests the disabled state of "TDR:HorScale" as well as its value, so callers that change that
    // state have to do it before calling this function.
    SetDisabled(KeptHandlerAt("TDR:Unit"), !(hs && !hs->Disabled() && scale != thsTime));
    const int unit = TdrItem("TDR:Unit");
    SetDisabled(KeptHandlerAt("TDR:Veloc"), !(on && scale != thsTime && unit == 0));
    SetDisabled(KeptHandlerAt("TDR:DielConst"), !(on && scale != thsTime && unit == 1));
}

void HorScaleChanged(TAppleHandler*)
{
    RederiveHorizontalUnitScales();
    ApplyHorizontalUnitsChange(false);
    HorizontalUnitRules();
}

void UnitChanged(TAppleHandler*) { HorizontalUnitRules(); }

// Keeps velocity factor v and dielectric constant e in step by e = 1 / v^2. Entering v = 0.5 sets
// e to 4, and entering e = 4 sets v to 0.5.
void VelocityChanged(TAppleHandler* h)
{
    // The write to the partner setting below comes back here as a change from the program. Without
    // this return the two would keep rewriting each other, and rounding could alter the value just
    // entered.
    if (h->GetWhoChangedVariableWithoutAssert() == wcvFromProgramA) return;
    auto* veloc = HandlerAt<TDoubleEditApplHandler>(QStringLiteral("TDR:Veloc"));
    auto* diel = HandlerAt<TDoubleEditApplHandler>(QStringLiteral("TDR:DielConst"));
    if (!veloc || !diel) return;
    if (h == veloc) {
        const double v = veloc->GetValueForProgram();
        if (v > 0) diel->ChangeValueFromProgram(1.0 / (v * v));
    } else {
        const double e = diel->GetValueForProgram();
        if (e > 0) veloc->ChangeValueFromProgram(1.0 / std::sqrt(e));
    }
    RederiveHorizontalUnitScales();
}

// Acquisition averaging while TDR/TDT is on; the user's mode comes back when
// it goes off. The setup replay and the per-instrument pass only note the
// mode that holds.
void AveragingSwitch(bool now)
{
    TTdrState& s = TdrState();
    // PrevMode still holds the mode before the change at this point; ModeChanged updates it only
    // after this call.
    const bool was = HasStepGenerator() && s.PrevMode != tdrmOff;
    // Going between TDR and TDT leaves the acquisition alone. Saving here would record the
    // averaging set by this function in place of the user's mode.
    if (was && now) return;
    const bool pass = SetupLoading || InitPassRunning();
    if (pass || now) {
        const int mode = TdrItem("Acq:Mode");
        // The values are saved before they are overwritten below. Mode 7 is not kept for the way
        // back; Sample is stored in its place.
        s.SavedAcqMode = mode == 7 ? 0 : mode;
        s.SavedNAvg = int(TdrValue("Acq:NAvg"));
    }
    if (pass) return;
    if (now) {
        SetTdrItem("Acq:Mode", 1);
        SetTdrValue("Acq:NAvg", 16);
    } else if (was) {
        SetTdrItem("Acq:Mode", s.SavedAcqMode);
        SetTdrValue("Acq:NAvg", s.SavedNAvg);
    }
}

// Gives each channel without an output one that is on and that the other channel does not use.
// With both outputs on and both channels at Off, Ch1 takes G1 and Ch2, seeing G1 taken, gets G2.
// With only the first output on, Ch1 takes G1 and Ch2 stays at Off.
void RouteUnroutedChannels()
{
    for (int c = 0; c < kTdrChannels; ++c) {
        if (TdrChannelItem(c, "Destination") != tdstOff) continue;
        // 1 - c names the other channel only as long as there are two of them.
        const int other = TdrChannelItem(1 - c, "Destination");
        if (IsTdrOutputOn(0) && other != tdstG1) SetTdrChannelItem(c, "Destination", tdstG1);
        else if (IsTdrOutputOn(1) && other != tdstG2) SetTdrChannelItem(c, "Destination", tdstG2);
    }
}

// Runs while the old mode still stands. This is how AveragingSwitch can tell switching on from a
// change between TDR and TDT.
void ModeBefore(TAppleHandler*) { TdrState().PrevMode = GetTdrModeValue(); }

// Applies a new mode in order: enabling of the controls, reset of both channels, horizontal units,
// averaging, then outputs and the differential set-up. It is also called directly by
// ApplyTdrSettings, without ModeBefore, so it must give the same result when the mode has not
// changed.
void ModeChanged(TAppleHandler*)
{
    const bool on = IsTdrModeOn();
    SetDisabled(KeptHandlerAt("TDR:DUT"), !on);
    // With this kind of generator the pre-trigger is held at 25 ns and closed to the user while
    // TDR/TDT is on.
    if (IsSRDGenBuild()) {
        auto* pre = HandlerAt<TDoubleEditApplHandler>(QStringLiteral("TDR:Stimul:PreTrig"));
        if (pre) {
            pre->SetDisabled(on);
            if (on) pre->ChangeValueFromProgram(2.5e-8);
        }
    }
    SetDisabled(KeptHandlerAt("Shadow:TDR:ChSelect"), !on);
    for (int c = 0; c < kTdrChannelHandlers; ++c) {
        SetDisabled(ChH(c, "Polar"), !on);
        SetDisabled(ChH(c, "Destination"), !on);
    }
    // Without a step generator the mode counts as Off here, whatever the setting says.
    const int m = on ? GetTdrModeValue() : tdrmOff;
    for (int c = 0; c < kTdrChannelHandlers; ++c) ApplyChannelEnabling(c, m);

    // Has to come before HorizontalUnitRules, which reads whether this handler is disabled.
    SetDisabled(KeptHandlerAt("TDR:HorScale"), !on);
    HorizontalUnitRules();
    // The correction and the reference plane do not survive a change of mode. The channel's flags
    // go with them.
    ResetChannel(0);
    ResetChannel(1);
    // The path factor differs between TDR (2) and TDT (1), so distance scales have to be derived
    // again although the chosen unit is the same. Going through Time makes the second write a
    // change of value, and HorScaleChanged does the work.
    if (auto* hs = HandlerAt<TRadioSwApplHandler>(QStringLiteral("TDR:HorScale")); hs && hs->GetValueForProgram() != thsTime) {
        const int v = hs->GetValueForProgram();
        hs->ChangeValueFromProgram(thsTime);
        hs->ChangeValueFromProgram(v);
    }
    ApplyHorizontalUnitsChange(false);
    RetargetChannelKnobMnemonics(0, false);
    RetargetChannelKnobMnemonics(1, false);

    if (!TdrWizardExists() && !TdrState().WizardRunning)
        for (int c = 0; c < kTdrChannels; ++c) SetTdrChannelOn(c, "Normalize", false);
    AveragingSwitch(on);
    // Noted after AveragingSwitch has used the old value. A later direct call of ModeChanged then
    // finds the present mode here.
    TdrState().PrevMode = GetTdrModeValue();

    ConditionOfHeterogeneityChanged();
    TdrMeasureChanged(nullptr);
    // The destinations are opened according to the outputs first; channels still at Off are then
    // routed.
    if (on) {
        ApplyTdrDestinationEnabling();
        RouteUnroutedChannels();
    }
    // Also needed when the mode goes off: the device then counts as single, so F1 is released and
    // Ch1 and Ch2 are shown again.
    ApplyTdrDifferentialSetup();
}

// Has to run before the change, because which function carries a correction depends on the old
// device kind. For a differential or common-mode device both F1 and F2 are in use: F1 combines the
// channels and F2 takes the correction.
void DutBefore(TAppleHandler*)
{
    if (IsTdrDifferentialDut()) {
        ResetCorrectionFunction(0);
        ResetCorrectionFunction(1);
        return;
    }
    for (int c = 0; c < kTdrChannels; ++c)
        if (TdrChannelOn(c, "Normalize")) ResetCorrectionFunction(TdrNormalizedFunction(c));
}

void DutChanged(TAppleHandler*)
{
    // Corrections made for the former device kind are dropped first, while ChannelsHidden still
    // tells the old set-up. ApplyTdrDifferentialSetup below then changes it.
    for (int c = 0; c < kTdrChannels; ++c) SetTdrChannelOn(c, "Normalize", false);
    ApplyTdrDestinationEnabling();
    ApplyTdrDifferentialSetup();
    if (IsTdrDifferentialDut()) {
        // A device of two lines uses one scale and one amplitude, so Ch2 starts from Ch1's values.
        // Later changes of Ch1 are copied by the after-change actions of those settings.
        SetTdrChannelItem(1, "VertScaleTDT", TdrChannelItem(0, "VertScaleTDT"));
        SetTdrChannelValue(1, "RefAmplTDT", TdrChannelValue(0, "RefAmplTDT"));
    }
}

// Also the after-change action of each channel's polarity, since the device kinds on offer depend
// on both polarities.
void ChannelSelectorChanged(TAppleHandler*) { UpdateTdrDutItems(); }

// Turns averaging on when at least one channel is shown in rho or ohm. The count is only ever
// raised: 4 becomes 16, while 64 stays.
void SetAverageForReflection()
{
    if (!IsTdrModeOn()) return;
    bool any = false;
    for (int c = 0; c < kTdrChannels; ++c) any = any || TdrChannelItem(c, "VertScaleTDR") != 0;
    if (!any) return;
    SetTdrItem("Acq:Mode", 1);
    if (TdrValue("Acq:NAvg") < 16) SetTdrValue("Acq:NAvg", 16);
}

void VertScaleChanged(TAppleHandler* h, bool tdr)
{
    const int c = ChannelOfHandler(h);
    if (tdr) SetAverageForReflection();
    // The scale that does not belong to the current mode is disabled, and its changes must not
    // retarget the knobs or reach Ch2.
    if (!h->Disabled()) {
        RetargetChannelKnobMnemonics(c, false);
        const char* name = tdr ? "VertScaleTDR" : "VertScaleTDT";
        // Only Ch1 is copied to Ch2, not the reverse, so the action started by this write ends
        // there and cannot loop.
        if (c == 0 && IsTdrDifferentialDut()) SetTdrChannelItem(1, name, TdrChannelItem(0, name));
    }
    ConditionOfHeterogeneityChanged();
}
void VertScaleTdrChanged(TAppleHandler* h) { VertScaleChanged(h, true); }
void VertScaleTdtChanged(TAppleHandler* h) { VertScaleChanged(h, false); }

void RefPlaneChanged(TAppleHandler* h)
{
    if (ChannelOfHandler(h) == 0 && IsTdrDifferentialDut()) SetTdrChannelValue(1, "RefPlane", TdrChannelValue(0, "RefPlane"));
}

void RefAmplTdtChanged(TAppleHandler* h)
{
    if (ChannelOfHandler(h) == 0 && IsTdrDifferentialDut())
        SetTdrChannelValue(1, "RefAmplTDT", TdrChannelValue(0, "RefAmplTDT"));
}

QString RefPlaneText(double v, TAppleHandler*)
{
    // The lower limit of the setting, 9.99e-10, lies just under this threshold. A plane at its
    // minimum or reset to 0 thus reads as undefined, while 1 ns is shown as a time.
    if (v < 9.999999e-10) return GetS(QStringLiteral("Undefined"));
    return FormatValueWithEngPrefix(ammBoth, 5, false, v) + QStringLiteral("s");
}

// Keeps the switch as it was, so that NormalizeChanged can recognise an undo that would turn on a
// correction which was off before.
void NormalizeBefore(TAppleHandler* h)
{
    const int c = ChannelOfHandler(h);
    if (c < kTdrChannels) TdrState().PrevNormalize[c] = TdrChannelOn(c, "Normalize");
}

// The channel gives its corrected signal up.
void ReleaseNormalizedChannel(int c)
{
    const int f = TdrNormalizedFunction(c);
    TMathFunctionHandlers* x = MathHandlersOf(f);
    // While a setup loads, a function that still holds the correction operation is turned off as
    // well and its category applied again.
    if (x && x->Operation->GetValueForProgram() == MathOp::t1oAdditionNorm && SetupLoading) {
        x->On->ChangeValueFromProgram(false);
        ApplyFunctionCategory(f);
    }
    // In TDR the amplitude and the base line go back to the user once the correction is gone.
    if (IsTdrModeTDR()) {
        SetDisabled(ChH(c, "RefAmplTDR"), false);
        SetDisabled(ChH(c, "BaseLineTDR"), false);
    }
    // F1 keeps its mark while the differential set-up is in force. When the device goes back to
    // single, this runs before ApplyTdrDifferentialSetup, which frees F1's On switch only if it
    // still finds the mark set; clearing it here would leave that switch disabled.
    if (x && x->SpecOperat && !(f == 0 && TdrDifferentialMode())) x->SpecOperat->ChangeValueFromProgram(false);
    RetargetChannelKnobMnemonics(c, false);
    if (x) RefreshFunctionFormulaHandlers(f);
    // Undoes LockTdrHorizontalUnits. "TDR:HorScale" is opened before HorizontalUnitRules runs,
    // because those rules keep the velocity settings closed while it is disabled.
    SetDisabled(KeptHandlerAt("TB:Units"), false);
    TdrState().UnitsLocked = false;
    ApplyHorizontalUnitsChange(false);
    SetDisabled(KeptHandlerAt("TDR:HorScale"), !IsTdrModeOn());
    HorizontalUnitRules();
}

// Turning the switch on opens the correction wizard for the channel; turning it off gives the
// corrected signal up. The acquisition is interrupted first in both cases, even if one of the
// checks below then ends the call.
void NormalizeChanged(TAppleHandler* h)
{
    const int c = ChannelOfHandler(h);
    if (c >= kTdrChannels) return;
    BreakAcquisition(true);
    // Without a step generator nothing was ever corrected, and nothing is opened.
    if (!UnitRunning() || StoppingUnit() || !HasStepGenerator()) return;
    const bool on = TdrChannelOn(c, "Normalize");
    if (on && !IsTdrModeOn()) return;
    if (on && TdrWizardExists()) {
        // One wizard at a time: the second request is taken back.
        auto* n = static_cast<TOnOffAppleHandler*>(h);
        n->SetInitValue(false);
        n->UpdateAllSwitchers();
        return;
    }
    // An undo that turns the switch on from off does not start a wizard.
    if (on && h->GetWhoChangedVariableWithoutAssert() == wcvFromSetupUndoA && !TdrState().PrevNormalize[c]) return;
    // The layers drawn from the function belong to the earlier correction, so they go in both
    // directions, before the function is set up anew or released.
    DestroyAllLayersOfSignal(MathFunctionSignals[TdrNormalizedFunction(c)]);
    if (on) OpenTdrWizard(c, GetTdrDutMode(), false);
    else ReleaseNormalizedChannel(c);
}

// ---- registration ----------------------------------------------------------------------

void RegisterChannel(TRootTreeSpider* r, int c)
{
    const uint64_t bits = GetSourceColorBits(c, false, false);
    auto p = [c](const char* s) { return TdrChannelPath(c, s); };
    // Starts at Off and hidden. RouteUnroutedChannels picks an output when TDR/TDT is switched on.
    r->AddRadioSwCommand(tdstOff, p("Destination"), QStringLiteral("G1, G2, Off"))->SetInvisible(true);
    r->AddRadioSwCommand(0, p("Polar"), QStringLiteral("Pos,Neg"), &ChannelSelectorChanged);
    // GetTdrVerticalUnit returns this item number directly as the unit code, so Volt, Rho and Ohm
    // have to stay at 0, 1 and 2.
    r->AddRadioSwCommand(0, p("VertScaleTDR"), QStringLiteral("Volt,Rho,Ohm"), &VertScaleTdrChanged);
    r->AddRadioSwCommand(0, p("VertScaleTDT"), QStringLiteral("Volt,Gain,dBGain"), &VertScaleTdtChanged);
    r->AddSideMenuCommand(p("DoCalibrateRho"), &DoCalibrateRhoCommand);
    r->AddSideMenuCommand(p("SaveRefWfm"), &SaveRefWfmCommand);
    r->AddOnOffCommand(false, p("Normalize"), &NormalizeChanged, &NormalizeBefore);
    r->AddNumericSetting({.Path = p("CorrectTime"), .Initial = 5e-11, .Unit = QStringLiteral("s"), .MegaMicro = ammBoth,
                          .Digits = 4, .Min = 1e-11, .Mid = 5e-11, .Max = 1e-8, .CoarseMode = tasm12510,
                          .FineMode = tasmAccurasy, .FineStep = 0.05, .Atom = 5e-13, .Increment = itHorizontal,
                          .SourceBits = bits, .AfterChange = &CorrectTimeChanged});
    // Runs from just under 1 ns to 100 ns, in steps of 100 ps coarse and 1 ps fine. The odd lower
    // limit gives RefPlaneText a value to show as undefined.
    r->AddNumericSetting({.Path = p("RefPlane"), .Initial = 7e-9, .Unit = QStringLiteral("s"), .MegaMicro = ammBoth,
                          .Digits = 5, .Min = 9.99e-10, .Mid = 1.2e-8, .Max = 1e-7, .CoarseMode = tasmValueAbs,
                          .CoarseStep = 1e-10, .FineMode = tasmValueAbs, .FineStep = 1e-12, .Atom = 1e-13,
                          .Increment = itHorizontal, .SourceBits = bits, .AfterChange = &RefPlaneChanged,
                          .ToText = &RefPlaneText});
    r->AddNumericSetting({.Path = p("RefAmplTDR"), .Initial = 0.1, .Unit = QStringLiteral("V"), .MegaMicro = ammBoth,
                          .Digits = 5, .Min = 0.001, .Mid = 0.2, .Max = 10, .CoarseMode = tasmValueAbs,
                          .CoarseStep = 0.01, .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 1e-4,
                          .SourceBits = bits});
    r->AddNumericSetting({.Path = p("BaseLineTDR"), .Initial = -0.2, .Unit = QStringLiteral("V"), .MegaMicro = ammBoth,
                          .Digits = 5, .Min = -10, .Mid = 0, .Max = 10, .CoarseMode = tasmValueAbs, .CoarseStep = 0.01,
                          .FineMode = tasmValueAbs, .FineStep = 5e-4, .Atom = 5e-5, .SourceBits = bits});
    r->AddNumericSetting({.Path = p("RefAmplTDT"), .Initial = 0.4, .Unit = QStringLiteral("V"), .MegaMicro = ammBoth,
                          .Digits = 5, .Min = -10, .Mid = 0, .Max = 10, .CoarseMode = tasmValueAbs, .CoarseStep = 0.01,
                          .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 1e-4, .SourceBits = bits,
                          .AfterChange = &RefAmplTdtChanged});
    r->AddNumericSetting({.Path = p("RefZeroTDT"), .Initial = 0, .Unit = QStringLiteral("V"), .MegaMicro = ammBoth,
                          .Digits = 5, .Min = -10, .Mid = 0, .Max = 10, .CoarseMode = tasmValueAbs, .CoarseStep = 0.01,
                          .FineMode = tasmValueAbs, .FineStep = 5e-4, .Atom = 5e-5, .SourceBits = bits});
}

void RegisterOutput(TRootTreeSpider* r, int o)
{
    // This is the switch that IsTdrOutputOn reads, and the one ResetTdrAfterSetupLoad turns off.
    auto on = r->AddOnOffCommand(false, TdrOutputPath(o, "Shadow:TDR:Stimul:Out%d:", "On"), &TdrOutputOnChanged,
                                 &TdrOutputOnBefore);
    (void)on;
    // The same switch for remote clients, which reach no controls-only
    // setting; it is kept out of setups and undo like the switch itself.
    r->AddOnOffCommand(false, TdrOutputPath(o, "TDR:Stimul:Out%d:", "On"), &TdrRemoteOutputOnChanged)
        ->SetUndoDisabled(true);
    // The amplitude starts at its lower limit of 2.5 V, the value ResetTdrAfterSetupLoad goes back
    // to. The limit setting below covers the same 2.5 to 8 V.
    auto* ampl = r->AddNumericSetting({.Path = TdrOutputPath(o, "Shadow:TDR:Stimul:Srd:Out%d:", "Ampl"), .Initial = 2.5,
                                       .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 5, .Min = 2.5,
                                       .Mid = 2.5, .Max = 8, .CoarseMode = tasmValueAbs, .CoarseStep = 0.1,
                                       .FineMode = tasmValueAbs, .FineStep = 0.005, .Atom = 0.0025,
                                       .AfterChange = &TdrAmplChanged});
    ampl->SetCalculatorSensitive(true);
    auto* limit = r->AddNumericSetting({.Path = TdrOutputPath(o, "Shadow:TDR:Stimul:Srd:Out%d:", "Limit"),
                                        .Initial = 2.5, .Unit = QStringLiteral("V"), .MegaMicro = ammBoth, .Digits = 5,
                                        .Min = 2.5, .Mid = 2.5, .Max = 8, .CoarseMode = tasmValueAbs, .CoarseStep = 0.1,
                                        .FineMode = tasmValueAbs, .FineStep = 0.02, .Atom = 1e-4,
                                        .AfterChange = &TdrLimitChanged});
    limit->SetCalculatorSensitive(true);
    r->AddRadioSwCommand(0, TdrOutputPath(o, "TDR:Stimul:Srd:Out%d:", "Perform"), QStringLiteral("Flat,Fast"),
                         &TdrPerformChanged);
    r->AddSideMenuCommand(TdrOutputPath(o, "TDR:Stimul:Td:Out%d:", "Autocal"), &TdrAutocalCommand);
    // Disabled for good, as the text only reports the head and is not an input.
    r->AddLabelApplHandler(QStringLiteral("Polar Label Out%1").arg(o + 1), QStringLiteral("No Head"),
                           TdrOutputPath(o, "TDR:Stimul:Td:Out%d:", "Head"))
        ->SetDisabled(true);
    r->AddRadioSwCommand(1, TdrOutputPath(o, "TDR:Stimul:Td:Out%d:", "CurrentMode"), QStringLiteral("Auto,Manual"),
                         &TdrCurrentModeChanged);
    // The range is -60 to 60 mA, starting at 56 mA, with steps of 0.5 mA coarse and 0.1 mA fine.
    r->AddNumericSetting({.Path = TdrOutputPath(o, "TDR:Stimul:Td:Out%d:", "Sensitive"), .Initial = 0.056,
                          .Unit = QStringLiteral("A"), .MegaMicro = ammBoth, .Digits = 5, .Min = -0.06, .Mid = 0.056,
                          .Max = 0.06, .CoarseMode = tasmValueAbs, .CoarseStep = 5e-4, .FineMode = tasmValueAbs,
                          .FineStep = 1e-4, .Atom = 1e-5, .AfterChange = &TdrSensitiveChanged});
}

void RegisterSource(TRootTreeSpider* r, int s)
{
    // Sources 0 and 1 are Ch1 and Ch2; 2 and 3 take their colours from F1 and F2, the functions
    // that hold the corrected signals of single channels.
    const int signal = s < 2 ? s : MathFunctionSignals[s - 2];
    const uint64_t bits = GetSourceColorBits(signal, false, false);
    r->AddCheckSwCommand(0, TdrSourcePath(s, "TdrParams"), QStringLiteral("MinReflect,MaxReflect"), &TdrParamsChanged);
    r->AddCheckSwCommand(0, TdrSourcePath(s, "TdtParams"), QStringLiteral("PropDelay,Gain,DbGain"), &TdrParamsChanged);
    // The left margin ends at 3999 and the right one starts at 1, so each leaves at least one step
    // to the other end of the 0..4000 span. The initial values 0 and 4000 cover the whole span,
    // and a coarse step of 80 is a fiftieth of it.
    r->AddNumericSetting<TIntEditApplHandler>({.Path = TdrSourcePath(s, "LeftMargins"), .Initial = 0,
                                               .MegaMicro = ammBoth, .Digits = 5, .Min = 0, .Mid = 2000, .Max = 3999,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 80, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .SourceBits = bits, .AfterChange = &TdrMarginChanged,
                                               .ToText = &TdrMarginToText, .AdjustTyped = &TdrMarginFromText});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = TdrSourcePath(s, "RightMargins"), .Initial = 4000,
                                               .MegaMicro = ammBoth, .Digits = 5, .Min = 1, .Mid = 2001, .Max = 4000,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 80, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .SourceBits = bits, .AfterChange = &TdrMarginChanged,
                                               .ToText = &TdrMarginToText, .AdjustTyped = &TdrMarginFromText});
}

} // namespace

// ---- registration and lifecycle -------------------------------------------------------------

void CreateTdrHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    // Puts the state back to its defaults before registration, so values from an earlier set of
    // handlers do not carry over. PrevMode is Off again, as is the mode registered next.
    TdrState() = TTdrState();
    ResetStepGeneratorState();
    r->AddRadioSwCommand(tdrmOff, QStringLiteral("TDR:Mode"), QStringLiteral("Off,TDR,TDT"), &ModeChanged, &ModeBefore);
    r->AddRadioSwCommand(tdutSingle, QStringLiteral("TDR:DUT"), QStringLiteral("Single,Differ,Common"), &DutChanged,
                         &DutBefore, false, 6);
    r->AddRadioSwCommand(0, QStringLiteral("Shadow:TDR:ChSelect"), QStringLiteral("Ch1,Ch2, Ch3, Ch4"));
    // Bits 4 to 15 are set, one per item of kSourceItems. Ch1..Ch4 (0 to 3) and "Don't Care" (16)
    // are outside the mask.
    const uint64_t onlyChannels = uint64_t(0xFFF0);  // F1..Constant
    r->AddSourceListBoxHndlr(QStringLiteral("First Channel"), Ch1, QStringLiteral("Shadow:TDR:ChFirst"), kSourceItems,
                             &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals, &ChannelSelectorChanged,
                             onlyChannels);
    // Both selectors start at Ch1. UpdateTdrDutItems offers only a single device while they name
    // the same channel.
    r->AddSourceListBoxHndlr(QStringLiteral("Second Channel"), Ch1, QStringLiteral("Shadow:TDR:ChSec"), kSourceItems,
                             &GetSourceItemsDelimitedStrings, &GetTextAndBgColorOfSignals, &ChannelSelectorChanged,
                             onlyChannels);
    for (int c = 0; c < kTdrChannelHandlers; ++c) RegisterChannel(r, c);
    r->AddRadioSwCommand(thsTime, QStringLiteral("TDR:HorScale"), QStringLiteral("Time,Meter,Foot,Inch"), &HorScaleChanged);
    r->AddRadioSwCommand(0, QStringLiteral("TDR:Unit"), QStringLiteral("Velocity, DielConst"), &UnitChanged);
    // The limits match those of the dielectric constant through e = 1 / v^2: 0.1 corresponds to
    // 100 and 1 to 1. Change them together, or a value valid in one setting has no valid partner
    // in the other.
    r->AddNumericSetting({.Path = QStringLiteral("TDR:Veloc"), .Initial = 1, .Unit = QStringLiteral(""),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = 0.1, .Mid = 0.3, .Max = 1,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 0.05, .FineMode = tasmValueAbs, .FineStep = 0.005,
                          .Atom = 1e-7, .Increment = itHorizontal, .AfterChange = &VelocityChanged});
    r->AddNumericSetting({.Path = QStringLiteral("TDR:DielConst"), .Initial = 1, .Unit = QStringLiteral(""),
                          .MegaMicro = ammBoth, .Digits = 4, .Min = 1, .Mid = 10, .Max = 100,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 0.01,
                          .Atom = 1e-6, .Increment = itHorizontal, .AfterChange = &VelocityChanged});
    r->AddRadioSwCommand(0, QStringLiteral("TDR:Stimul:G1VsG2"), QStringLiteral("Separate,Paired"), &TdrPairingChanged);
    r->AddNumericSetting({.Path = QStringLiteral("TDR:Stimul:Period"), .Initial = 1e-5, .Unit = QStringLiteral("s"),
                          .MegaMicro = ammBoth, .Digits = 5, .Min = 1e-6, .Mid = 1e-5, .Max = 0.06,
                          .CoarseMode = tasm12510, .FineMode = tasmValueAbs, .FineStep = 2.5e-8, .Atom = 4e-9,
                          .Increment = itHorizontal});
    r->AddNumericSetting({.Path = QStringLiteral("TDR:Stimul:Width"), .Initial = 1e-6, .Unit = QStringLiteral("s"),
                          .MegaMicro = ammBoth, .Digits = 5, .Min = 2e-7, .Mid = 1e-6, .Max = 4e-6,
                          .CoarseMode = tasm12510, .FineMode = tasmValueAbs, .FineStep = 2.5e-8, .Atom = 2.5e-8,
                          .Increment = itHorizontal, .AfterChange = &TdrWidthChanged});
    // The range is 15 to 40 ns. The initial 25 ns is also the value ModeChanged imposes for an SRD
    // generator.
    r->AddNumericSetting({.Path = QStringLiteral("TDR:Stimul:PreTrig"), .Initial = 2.5e-8, .Unit = QStringLiteral("s"),
                          .MegaMicro = ammBoth, .Digits = 5, .Min = 1.5e-8, .Mid = 2.5e-8, .Max = 4e-8,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 1e-10, .FineMode = tasmValueAbs, .FineStep = 5e-12,
                          .Atom = 1e-12, .Increment = itHorizontal, .AfterChange = &TdrPreTrigChanged});
    r->AddNumericSetting({.Path = QStringLiteral("TDR:Stimul:Deskew"), .Initial = 0, .Unit = QStringLiteral("s"),
                          .MegaMicro = ammBoth, .Digits = 3, .Min = -5e-10, .Mid = 0, .Max = 5e-10,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 2e-11, .FineMode = tasmValueAbs, .FineStep = 1e-12,
                          .Atom = 5e-14, .Increment = itHorizontal, .AfterChange = &TdrDeskewChanged});
    r->AddOnOffCommand(false, QStringLiteral("Shadow:TDR:SRD:SamplerTB"))->SetInvisible(true);
    for (int o = 0; o < 2; ++o) RegisterOutput(r, o);
    r->AddOnOffCommand(false, QStringLiteral("TDR:Measure"), &TdrMeasureChanged);
    // The items stand in the order of kSourceNames, so the item number can serve as the source
    // argument of TdrSourcePath.
    r->AddRadioSwCommand(tsrcCh1, QStringLiteral("TDR:Source"), QStringLiteral("Ch1,Ch2,NormCh1,NormCh2"));
    r->AddOnOffCommand(true, QStringLiteral("TDR:ViewMargins"), &TdrViewMarginsChanged);
    for (int s = 0; s < 4; ++s) RegisterSource(r, s);
}

// Runs the after-change actions by hand, since creating the handlers leaves enabling, visibility
// and the derived items still to be set. Call it once CreateTdrHandlers has built the tree.
void ApplyTdrSettings()
{
    for (int c = 0; c < kTdrChannelHandlers; ++c) {
        ApplyCalibrationCommandVisibility(c);
        if (TAppleHandler* h = ChH(c, "VertScaleTDT")) VertScaleTdtChanged(h);
        if (TAppleHandler* h = ChH(c, "VertScaleTDR")) VertScaleTdrChanged(h);
    }
    SetInvisible(KeptHandlerAt("Shadow:TDR:SRD:SamplerTB"), true);
    // The callback refreshes the source items on later changes of the layers; the direct call
    // after it covers the layers that exist already.
    LayersOfSignals().SetCallBackChangeProc(&UpdateTdrSourceItems);
    UpdateTdrSourceItems();
    if (TAppleHandler* mode = KeptHandlerAt("TDR:Mode")) ModeChanged(mode);
    ApplyStepGeneratorSettings();
}

// Ends corrections and stimulus after a setup load: a corrected channel loses its function layers,
// its switch and its reference plane, and both outputs go off with the amplitude at 2.5 V.
// Channels without a correction keep their reference plane.
void ResetTdrAfterSetupLoad()
{
    for (int c = 0; c < kTdrChannels; ++c) {
        if (!TdrChannelOn(c, "Normalize")) continue;
        const int f = TdrNormalizedFunction(c);
        DestroyAllLayersOfSignal(MathFunctionSignals[f]);
        SetFunctionOn(f, false);
        ApplyFunctionCategory(f);
        SetTdrChannelOn(c, "Normalize", false);
        SetTdrChannelValue(c, "RefPlane", 0);
    }
    for (int o = 0; o < 2; ++o) {
        if (auto* on = HandlerAt<TOnOffAppleHandler>(TdrOutputPath(o, "Shadow:TDR:Stimul:Out%d:", "On")))
            on->ChangeValueFromProgram(false);
        if (auto* a = HandlerAt<TDoubleEditApplHandler>(TdrOutputPath(o, "Shadow:TDR:Stimul:Srd:Out%d:", "Ampl")))
            a->ChangeValueFromProgram(2.5);
    }
}

// ---- predicates ----------------------------------------------------------------------------------

int GetTdrModeValue() { return TdrItem("TDR:Mode"); }
// The setting alone is not enough: without a step generator TDR/TDT counts as off in all three
// predicates. GetTdrModeValue gives the bare setting.
bool IsTdrModeOn() { return HasStepGenerator() && GetTdrModeValue() != tdrmOff; }
bool IsTdrModeTDR() { return HasStepGenerator() && GetTdrModeValue() == tdrmTDR; }
bool IsTdrModeTDT() { return HasStepGenerator() && GetTdrModeValue() == tdrmTDT; }

int GetTdrDutMode()
{
    TAppleHandler* h = KeptHandlerAt("TDR:DUT");
    // ModeChanged disables this handler while TDR/TDT is off, so the device then counts as single
    // although the setting keeps its value.
    return h && !h->Disabled() ? TdrItem("TDR:DUT") : tdutSingle;
}

// True for a common-mode device too, as both kinds use the two channels together.
bool IsTdrDifferentialDut() { return IsTdrModeOn() && GetTdrDutMode() != tdutSingle; }

bool IsTdrNormalizedSource(int channel)
{
    return channel >= 0 && channel < kTdrChannels && IsTdrModeOn() && TdrChannelOn(channel, "Normalize");
}

// Tells whether the differential set-up is applied, not what the setting asks for. The two differ
// while a change of mode or device is being worked through.
bool TdrDifferentialMode() { return TdrState().ChannelsHidden; }

int TdrNormalizedFunction(int channel)
{
    // F1 is taken by the combination of Ch1 and Ch2, so the correction goes to F2 whichever
    // channel is asked for. With a single device Ch1 uses F1 and Ch2 uses F2.
    if (IsTdrDifferentialDut()) return 1;
    return channel == 1 ? 1 : 0;
}

QString FormatTdrOutputSuffix(int output) { return QStringLiteral(":OUT%1:").arg(output + 1); }

// ---- settings access ---------------------------------------------------------------------------

QString TdrChannelPath(int channel, const char* suffix)
{
    // Channels count from 0 and are clamped, so 5 addresses Ch4 and -1 addresses Ch1 instead of
    // giving a path that does not exist.
    return QStringLiteral("TDR:") + GetChannelMnemonic(std::clamp(channel, 0, 3), false) + QLatin1String(suffix);
}

QString TdrSourcePath(int source, const char* suffix)
{
    // Source 2 with "LeftMargins" gives "TDR:NormCh1:LeftMargins".
    return QStringLiteral("TDR:") + QLatin1String(kSourceNames[std::clamp(source, 0, 3)]) + QLatin1Char(':') +
           QLatin1String(suffix);
}

QString TdrOutputPath(int output, const char* format, const char* suffix)
{
    // "%d" is replaced as plain text by the output number counted from 1: output 0 with
    // "TDR:Stimul:Out%d:" and "On" gives "TDR:Stimul:Out1:On".
    return QString::fromLatin1(format).replace(QLatin1String("%d"), QString::number(output + 1)) + QLatin1String(suffix);
}

TAppleHandler* TdrHandler(const QString& path) { return HandlerAt(path); }

double TdrChannelValue(int channel, const char* suffix)
{
    return GetValueForProgram(HandlerAt<TDoubleEditApplHandler>(TdrChannelPath(channel, suffix)));
}
void SetTdrChannelValue(int channel, const char* suffix, double value)
{
    // A path without a handler of this type is ignored and the write is lost without notice. The
    // item and on/off setters below do the same.
    if (auto* h = HandlerAt<TDoubleEditApplHandler>(TdrChannelPath(channel, suffix))) h->ChangeValueFromProgram(value);
}
int TdrChannelItem(int channel, const char* suffix)
{
    return GetValueForProgram(HandlerAt<TRadioSwApplHandler>(TdrChannelPath(channel, suffix)));
}
void SetTdrChannelItem(int channel, const char* suffix, int item)
{
    if (auto* h = HandlerAt<TRadioSwApplHandler>(TdrChannelPath(channel, suffix))) h->ChangeValueFromProgram(item);
}
bool TdrChannelOn(int channel, const char* suffix)
{
    return GetValueForProgram(HandlerAt<TOnOffAppleHandler>(TdrChannelPath(channel, suffix)));
}
void SetTdrChannelOn(int channel, const char* suffix, bool on)
{
    if (auto* h = HandlerAt<TOnOffAppleHandler>(TdrChannelPath(channel, suffix))) h->ChangeValueFromProgram(on);
}

int TdrItem(const char* path) { return GetValueForProgram(dynamic_cast<TRadioSwApplHandler*>(KeptHandlerAt(path))); }
void SetTdrItem(const char* path, int item)
{
    if (auto* h = HandlerAt<TRadioSwApplHandler>(QLatin1String(path))) h->ChangeValueFromProgram(item);
}
// Reads real and integer editors alike, so callers need not know the type behind the path. A
// missing handler or one of another type reads as 0.
double TdrValue(const char* path)
{
    TAppleHandler* h = KeptHandlerAt(path);
    if (auto* d = dynamic_cast<TDoubleEditApplHandler*>(h)) return d->GetValueForProgram();
    if (auto* i = dynamic_cast<TIntEditApplHandler*>(h)) return i->GetValueForProgram();
    return 0;
}
void SetTdrValue(const char* path, double value)
{
    TAppleHandler* h = KeptHandlerAt(path);
    if (auto* d = dynamic_cast<TDoubleEditApplHandler*>(h)) d->ChangeValueFromProgram(value);
    else if (auto* i = dynamic_cast<TIntEditApplHandler*>(h)) i->ChangeValueFromProgram(value);
}
bool TdrOn(const char* path) { return GetValueForProgram(dynamic_cast<TOnOffAppleHandler*>(KeptHandlerAt(path))); }
bool IsTdrOutputOn(int output)
{
    return GetValueForProgram(HandlerAt<TOnOffAppleHandler>(TdrOutputPath(output, "Shadow:TDR:Stimul:Out%d:", "On")));
}

// ---- feature state ---------------------------------------------------------------------------

TTdrChannelFlags& TdrChannelFlags(int channel) { return TdrState().Flags[std::clamp(channel, 0, kTdrChannels - 1)]; }
// The reference points into the static state and stays valid for the whole run, but
// CreateTdrHandlers resets what it refers to. The index is clamped, so Ch3 and Ch4 would share the
// last entry.
TTdrBaselineWindow& TdrBaselineWindow(int channel) { return TdrState().Baseline[std::clamp(channel, 0, kTdrChannels - 1)]; }
bool TdrWizardRunningFlag() { return TdrState().WizardRunning; }
void SetTdrWizardRunningFlag(bool running) { TdrState().WizardRunning = running; }

// ---- shared operations ---------------------------------------------------------------------

void ApplyTdrDifferentialSetup()
{
    TMathFunctionHandlers* x = MathHandlersOf(0);
    if (IsTdrDifferentialDut()) {
        if (x) {
            x->SpecOperat->ChangeValueFromProgram(true);
            // The user cannot switch F1 off while it stands in for the two hidden channels.
            x->On->SetDisabled(true);
            x->VoltScale->ChangeValueFromProgram(1);
            x->VoltPosit->ChangeValueFromProgram(0);
            x->VoltOffset->ChangeValueFromProgram(0);
            x->Category->ChangeValueFromProgram(mcArithm);
            // The category is written before the operation, which is chosen from that category's
            // own list: item 1 for a differential device, item 0 for a common-mode one.
            x->OpList[mcArithm]->ChangeValueFromProgram(GetTdrDutMode() == tdutDiffer ? 1 : 0);
            x->Source[0]->ChangeValueFromProgram(Ch1);
            x->Source[1]->ChangeValueFromProgram(snCh2);
        }
        SetChannelDisplay(0, false);
        SetChannelDisplay(1, false);
        TdrState().ChannelsHidden = true;
        return;
    }
    // The channels are shown again only if this function hid them. Repeated calls with a single
    // device thus leave alone a channel the user has switched off.
    const bool wasHidden = TdrState().ChannelsHidden;
    if (x && wasHidden && x->SpecOperat->GetValueForProgram()) {
        x->SpecOperat->ChangeValueFromProgram(false);
        x->On->SetDisabled(false);
    }
    if (wasHidden) {
        TdrState().ChannelsHidden = false;
        SetChannelDisplay(0, true);
        SetChannelDisplay(1, true);
    }
}

// Holds the horizontal axis in time while a correction is in use; ReleaseNormalizedChannel opens
// it again.
void LockTdrHorizontalUnits()
{
    SetTdrItem("TDR:HorScale", thsTime);
    SetDisabled(KeptHandlerAt("TB:Units"), true);
    TdrState().UnitsLocked = true;
    ApplyHorizontalUnitsChange(false);
    // Comes after the write of Time above, whose action runs HorizontalUnitRules and sets the
    // state of three of these handlers itself.
    for (const char* p : {"TDR:HorScale", "TDR:Unit", "TDR:Veloc", "TDR:DielConst"}) SetDisabled(KeptHandlerAt(p), true);
}

void SetUpTdrNormalizedFunction(int c, int dut)
{
    // Follows the device kind passed in, not the setting, but by the same rule as
    // TdrNormalizedFunction: channel 0 goes to F1 for a single device and to F2 otherwise.
    const int f = dut != tdutSingle ? 1 : std::clamp(c, 0, 1);
    TMathFunctionHandlers* x = MathHandlersOf(f);
    if (!x) return;
    x->SpecOperat->ChangeValueFromProgram(true);
    SignalObj(MathFunctionSignals[f]).SetSpectrum(false);
    // Scale 1 with position and offset 0 clears whatever the user had set on this function before.
    x->VoltScale->ChangeValueFromProgram(1);
    x->VoltPosit->ChangeValueFromProgram(0);
    x->VoltOffset->ChangeValueFromProgram(0);
    x->On->ChangeValueFromProgram(true);
    x->Visible->ChangeValueFromProgram(true);
    // This operation also marks the function as a correction; ReleaseNormalizedChannel looks for
    // it while a setup loads.
    x->Operation->ChangeValueFromProgram(MathOp::t1oAdditionNorm);
    SignalObj(MathFunctionSignals[f])
        .SetSignalFullName(QStringLiteral("Corrected ") + (IsTdrModeTDR() ? QStringLiteral("TDR") : QStringLiteral("TDT")) +
                           QStringLiteral(" (F%1)").arg(f + 1));
    x->Source[0]->ChangeValueFromProgram(c);
    RetargetChannelKnobMnemonics(c, false);
    RefreshFunctionFormulaHandlers(f);
}

void ApplyTdrDestinationEnabling()
{
    const bool single = GetTdrDutMode() == tdutSingle;
    // Bit n bars item n of "G1, G2, Off". Off is barred for a device of two lines, as both
    // channels need a stimulus. With a single device and only the first output on, the mask is 2
    // and bars G2; with two lines and no output on, 7 is cut to 3, which leaves Off.
    uint64_t off = 0;
    if (!IsTdrOutputOn(0)) off |= 1;
    if (!IsTdrOutputOn(1)) off |= 2;
    if (!single) off |= 4;
    // Something must stay selectable.
    if (off == 7) off = 3;
    for (int c = 0; c < kTdrChannels; ++c)
        if (auto* d = HandlerAt<TRadioSwApplHandler>(TdrChannelPath(c, "Destination"))) d->SetDisableBtns(off);
}

// Bars the device kinds that the chosen pair of channels and its polarities cannot serve. Bit n
// stands for item n of "Single,Differ,Common", so 6 leaves only Single, 2 bars Differ and 4 bars
// Common.
void UpdateTdrDutItems()
{
    auto* dut = HandlerAt<TRadioSwApplHandler>(QStringLiteral("TDR:DUT"));
    if (!dut) return;
    const int first = GetValueForProgram(HandlerAt<TSourceApplHandler>(QStringLiteral("Shadow:TDR:ChFirst")));
    const int second = GetValueForProgram(HandlerAt<TSourceApplHandler>(QStringLiteral("Shadow:TDR:ChSec")));
    uint64_t off = 0;
    // A pair needs two different real channels; otherwise only Single is offered. Equal polarities
    // leave Common open and opposite ones leave Differ open.
    if (first == kDontCare || second == kDontCare || first == second || first > 3 || second > 3)
        off = 6;
    else
        off = TdrChannelItem(first, "Polar") == TdrChannelItem(second, "Polar") ? 2 : 4;
    // Two stimuli are needed for a device of two lines.
    if (HasStepGenerator() && !(IsTdrOutputOn(0) && IsTdrOutputOn(1))) off = 6;
    // Only the choice on offer is changed here. The selected device kind is not written, even if
    // it is now barred.
    dut->SetDisableBtns(off);
}
