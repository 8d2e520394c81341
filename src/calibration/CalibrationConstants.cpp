/*
 * Registers the calibration constants of the vertical, time-base and calibrator modules as
 * handlers in the command tree and carries each change on to the instrument. A change action
 * usually marks the flash module named by the handler's path as changed and then sends the value,
 * to the connected instrument or else to the demo target. When the instrument answers with another
 * value, that answer is written back into the handler under gSendGuard, which stops the correction
 * from being sent again. Interpolator levels and zero times are also cached, and the actions
 * refresh these copies from the handlers before using them. CreateCalibrationHandlers builds the
 * handlers once; InitCalibrationHandlers then enables or disables them to suit the instrument.
 */
#include "calibration/CalibrationConstants.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/CalibratorOut.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/RunPreparation.h"
#include "acquisition/TimebaseCommands.h"
#include "calibration/AutocalADC.h"
#include "calibration/AutocalChannels.h"
#include "calibration/AutocalTB.h"
#include "calibration/CalibrationHandlers.h"
#include "calibration/CalibrationHost.h"
#include "calibration/CalibrationServices.h"
#include "calibration/CalibrationState.h"
#include "calibration/FlashStorage.h"
#include "calibration/ServiceTests.h"
#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "common/Rounding.h"
#include "display/DisplayServices.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "instrument/demo/DemoCalibration.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "framework/ProgramState.h"
#include "instrument/FirmwareVersions.h"
#include "waveforms/ScreenElements.h"

namespace {

// Turns a zero-based channel index into the one-based path part, so 0 gives "Ch1:". Callers that
// need the name at the end of a path cut the colon off with chopped(1).
QString ChannelPrefix(int c) { return QStringLiteral("Ch%1:").arg(c + 1); }

// The position in this list is the band index of Ch[c].Band[b], and the text becomes part of the
// handler's path, so neither the order nor the spelling can change alone.
const char* const kBands[3] = {"Full", "Middle", "Narrow"};

// Sends are suppressed while a send corrects its own handler.
bool gSendGuard = false;
// "SHADOW:AllChsBand" re-entry guard and the forced-change flag.
bool gAllChsBandBusy = false;
// Raised only for the duration of SetAllChannelsBandForced. It makes AllChsBandChanged treat a
// change by the program like one made at the control.
bool gAllChsBandForced = false;
// Saved display of the phasing mode.
struct TPhasingSaved {
    // Stays false until PhasingBeforeChange has saved a state once. Until then, switching phasing
    // off restores nothing, so the zeros below do not reach the display.
    bool Valid = false;
    double Scale[4] = {}, PersistTime[4] = {};
    // The display switch is kept as 0 or 1 and compared with 0 when it is restored.
    double Display[4] = {}, Persistence[4] = {}, Style[4] = {};
    double Dot3x3 = 0;
} gPhasing;

bool StartsWithNoCase(const QString& s, const QString& prefix) { return s.startsWith(prefix, Qt::CaseInsensitive); }

// Cuts the module prefix off a handler's path, leaving for example "Interp:LowLvl". The first
// matching prefix wins, so kFlashAll counts only when none of the three module prefixes fits; a
// path without any of them comes back whole.
QString KeyOf(TAppleHandler* h)
{
    const QString p = h->Command();
    for (const QString* prefix : {&kFlashVertical, &kFlashTB, &kFlashCalibrat, &kFlashAll})
        if (StartsWithNoCase(p, *prefix)) return p.mid(prefix->size());
    return p;
}

TCalAdjModuleWithAll ModuleOf(TAppleHandler* h) { return GetFlashModuleOfPath(h->Command()); }

void Mark(TAppleHandler* h)
{
    // The module follows from the path alone. camAll here means that the path belongs to none of
    // the three modules, and then there is nothing to mark.
    const TCalAdjModuleWithAll m = ModuleOf(h);
    if (m != camAll) MarkModuleChanged(m);
}

bool DiffersMorePercent(double a, double b, double percent)
{
    // The limit is relative to the larger magnitude. For 100 and 100.0002 at 0.0001 percent the
    // limit is about 0.0001, so they differ; two zeros give 0 > 0 and count as equal.
    return std::fabs(a - b) > percent / 100 * std::max(std::fabs(a), std::fabs(b));
}

// ---- sending --------------------------------------------------------------------------

void SendInt(TAppleHandler* h, const QString& path)
{
    auto* e = dynamic_cast<TIntEditApplHandler*>(h);
    // The write-back below can run the change action again and so lead back here. The guard ends
    // that second pass, otherwise the instrument's answer would be sent to it as a new value.
    if (!e || gSendGuard) return;
    const int v = e->GetValueForProgram();
    if (IsInstrumentConnected()) {
        // The query carries the new value and returns the one the instrument holds afterwards,
        // which may differ, for example where it limits the setting.
        const int a = QueryIntWithArg(path, v);
        // An answer that never came is no value the instrument stored.
        if (a != v && a != kFailedQueryValue) {
            gSendGuard = true;
            e->ChangeValueFromProgram(a);
            gSendGuard = false;
        }
    } else if (IsDemoCalibrationTarget()) {
        // Without an instrument the value goes to the demo target, if there is one; there is no
        // answer to compare, so the handler keeps what was set.
        SetDemoCalibrationValue(path, v);
    }
}

void SendFloat(TAppleHandler* h, const QString& path)
{
    auto* e = dynamic_cast<TDoubleEditApplHandler*>(h);
    if (!e || gSendGuard) return;
    const double v = e->GetValueForProgram();
    if (IsInstrumentConnected()) {
        const double a = QueryFloatWithArg(path, false, v);
        // The answer is compared with a tolerance of 0.0001 percent, so a small rounding
        // difference does not rewrite the handler. For a value of 100 the answer has to be off by
        // more than about 0.0001. The failure value is excluded as in SendInt.
        if (DiffersMorePercent(a, v, 0.0001) && a != double(kFailedQueryValue)) {
            gSendGuard = true;
            e->ChangeValueFromProgram(a);
            gSendGuard = false;
        }
    } else if (IsDemoCalibrationTarget()) {
        SetDemoCalibrationValue(path, v);
    }
}

void SendOnOff(TAppleHandler* h, const QString& path)
{
    auto* e = dynamic_cast<TOnOffAppleHandler*>(h);
    if (!e || gSendGuard) return;
    const bool v = e->GetValueForProgram();
    if (IsInstrumentConnected()) {
        const bool lostBefore = IsConnectionLost();
        const bool a = QueryOnOffWithArg(path, v);
        // An on/off answer has no spare value that could mean failure, so the state of the
        // connection decides. The answer is dropped only when the connection was lost during this
        // very query; otherwise a differing answer is taken over.
        if (a != v && (lostBefore || !IsConnectionLost())) {
            gSendGuard = true;
            e->ChangeValueFromProgram(a);
            gSendGuard = false;
        }
    } else if (IsDemoCalibrationTarget()) {
        SetDemoCalibrationValue(path, v ? 1 : 0);
    }
}

void Send(TAppleHandler* h, const QString& path)
{
    // Picks the sender by the handler's actual type. Whatever is neither an integer nor a
    // floating-point edit goes to SendOnOff, which ignores handlers that are not on/off switches.
    if (dynamic_cast<TIntEditApplHandler*>(h)) SendInt(h, path);
    else if (dynamic_cast<TDoubleEditApplHandler*>(h)) SendFloat(h, path);
    else SendOnOff(h, path);
}

// ---- value conversions of code handlers -------------------------------------------

QString Eng(double v, int digits, TAMegaMicro mm, const char* unit)
{
    return FormatValueWithEngPrefix(mm, static_cast<unsigned char>(digits), false, v) + QLatin1String(unit);
}

// Shows a 16-bit code as its distance from the middle code 32768 in percent of the full range. The
// limits 26214 and 39322 used with it read as about -10 % and +10 %.
QString PercentOfMidCode(double v, TAppleHandler*) { return Eng((v - 32768) / 65536 * 100, 4, ammNone, "%"); }
// Inverse of PercentOfMidCode for typed values: 10 becomes 10 / 100 * 65536 + 32768 = 39321.6. The
// two formulas have to be changed together, or a typed value would be shown back as another one.
void PercentToMidCode(double& v, TAppleHandler*) { v = v / 100 * 65536 + 32768; }
QString PercentOfFullCode(double v, TAppleHandler*) { return Eng(v / 65535 * 100, 5, ammBoth, "%"); }
void PercentToFullCode(double& v, TAppleHandler*) { v = v / 100 * 65535; }
// One code step is 0.3 %, counted from 32. The handler's range 0..63 therefore reads as -9.6 % to
// +9.3 %.
QString AdcRefText(double v, TAppleHandler*) { return Eng((v - 32) * 0.3, 5, ammNone, "%"); }
void AdcRefValue(double& v, TAppleHandler*) { v = v / 0.3 + 32; }
// The scale runs backwards: code 0 is 0 V, 32768 is -2.5 V, and higher codes give more negative
// voltages towards -5 V.
QString ZeroVoltText(double v, TAppleHandler*) { return Eng(v / 65536 * -5, 4, ammBoth, "V"); }
void ZeroVoltValue(double& v, TAppleHandler*) { v = v / -5 * 65536; }
// The 16-bit range covers -5 V to just under +5 V, with 32768 as 0 V.
QString InterpOffsetText(double v, TAppleHandler*) { return Eng((v - 32768) / 65536 * 10, 4, ammBoth, "V"); }
void InterpOffsetValue(double& v, TAppleHandler*) { v = v / 10 * 65536 + 32768; }

// ---- change actions ---------------------------------------------------------------------

void MarkSend(TAppleHandler* h)
{
    // The usual change action, for handlers whose own path is also the instrument's command.
    // Handlers that go out under another name build the command themselves and call Send directly.
    Mark(h);
    Send(h, h->Command());
}

void OffsetZeroChanged(TAppleHandler* h)
{
    Mark(h);
    // The change is marked in any case, but it is sent only when the channel mask for the
    // handler's band is not empty.
    if (GetBandwidthRowChannelMask(TBandwidth(GetBandIndexOfHandler(h))) != 0) Send(h, h->Command());
}

void BranchChanged(TAppleHandler* h)
{
    MarkSend(h);
    // What was worked out from the branch values no longer holds once a gain or offset has
    // changed, so it is invalidated after each change.
    InvalidateBranchInfo();
}

void FutureChanged(TAppleHandler* h)
{
    Mark(h);
    // On hardware version 2 the value is only kept and marked as changed; the command goes out to
    // the other version alone.
    if (!IsHardwareVersion2()) Send(h, h->Command());
}

void UpdateInterpCache()
{
    // Each value starts from the cached one and is replaced only when its handler exists, so a
    // missing handler leaves its part of the cache as it was. Levels and switches are each written
    // as a pair, which is why both members are collected first.
    const TCalibrationHandlers& t = CalHandlers();
    int low = GetInterpLowLevel(), high = GetInterpHighLevel();
    if (t.InterpLowLvl) low = t.InterpLowLvl->GetValueForProgram();
    if (t.InterpHighLvl) high = t.InterpHighLvl->GetValueForProgram();
    SetInterpLevels(low, high);
    bool inversion = GetInterpInversion(), autoAdjust = GetInterpAutoAdjust();
    if (t.InterpInversion) inversion = t.InterpInversion->GetValueForProgram();
    if (t.InterpAutoAdjust) autoAdjust = t.InterpAutoAdjust->GetValueForProgram();
    SetInterpSwitches(inversion, autoAdjust);
}

void RequestInterpWindowResend()
{
    // Only raises a flag, and only when the fast-random feature bit is set; nothing is sent at
    // this point.
    if (GetFeatureValue() & kFeatureFastRandom) EtWindowResendPending = true;
}

void InterpLevelChanged(TAppleHandler* h)
{
    // The same action serves both levels, and the end of the path tells which one moved. That
    // decides below which limit has to give way.
    const bool low = KeyOf(h).endsWith(QLatin1String("LowLvl"), Qt::CaseInsensitive);
    // The cache has to be current before RefreshInterpAmplitudeLabels, which computes the
    // amplitude from the cached levels and not from the handlers.
    UpdateInterpCache();
    // A level set by the program is marked and sent only while the time-base window is open. A
    // change at the control passes at any time; other changes only reach the cache and the gap
    // check below.
    if (h->GetWhoChangedVariableWithoutAssert() == wcvFromSwitcherA || CalState().TBWindowOpen) {
        Mark(h);
        Send(h, h->Command());
        RefreshInterpAmplitudeLabels();
    }
    RequestInterpWindowResend();
    // At least 1600 codes between the limits: the other limit moves.
    TIntEditApplHandler* l = CalHandlers().InterpLowLvl;
    TIntEditApplHandler* hi = CalHandlers().InterpHighLvl;
    if (l && hi && hi->GetValueForProgram() - l->GetValueForProgram() < 1600) {
        // Raising low to 49000 while high is 50000 leaves a gap of 1000, so high moves to 50600.
        // If the move runs this action for the other level, the gap is then exactly 1600 and the
        // chain ends. The registered limits leave room for it: low ends at 63935, which is 65535 -
        // 1600, and high starts at 1600.
        if (low) hi->ChangeValueFromProgram(l->GetValueForProgram() + 1600);
        else l->ChangeValueFromProgram(hi->GetValueForProgram() - 1600);
    }
    // The other limit may have moved since the first update, so the cache is read from the
    // handlers once more.
    UpdateInterpCache();
}

void InterpSwitchChanged(TAppleHandler* h)
{
    UpdateInterpCache();
    RequestInterpWindowResend();
    MarkSend(h);
}

void InterpDelayChanged(TAppleHandler* h)
{
    Mark(h);
    // The handler keeps the path "Interp:Delay", but the command depends on the firmware: without
    // the interpolator delay command the value goes out as "Future". That is why MarkSend does not
    // fit here.
    Send(h, kFlashTB + GetInterpDelayKey());
}

void DitherChanged(TAppleHandler* h)
{
    // Without the dither function the setting stays local: it is neither marked for writing nor
    // sent.
    if (!HasVcxoDither()) return;
    MarkSend(h);
    SendVcxoAmplitude();
}

void UpdateZeroTimeCache()
{
    TCalibrationState& s = CalState();
    const TCalibrationHandlers& t = CalHandlers();
    for (int c = 0; c < 4; ++c) {
        s.OldTime0[c] = SilentValue(t.OldTime0[c]);
        // Index 0 stands for Trig2 and index 3 for Trig5, the same shift by two that the
        // registration uses.
        s.TrigZero[c] = SilentValue(t.TrigZeroTime[c]);
    }
    s.CommonZero = SilentValue(t.CommonZeroTime);
    s.DTimeMid = SilentValue(t.DTimeMidBw);
    s.DTimeNarr = SilentValue(t.DTimeNarrBw);
}

// Resends every channel's absolute zero time of the first hardware version;
// a channel the instrument took differently is read back and split again.
void ResendChannelZeroTimes(TAppleHandler* h)
{
    // The cache comes first, as both the common time and the channel offsets of the loop are read
    // from it. On hardware version 2 this refresh is all that happens, because the channel times
    // have their own handlers there.
    UpdateZeroTimeCache();
    if (IsHardwareVersion2()) return;
    MarkModuleChanged(camTB);
    // The guard also covers the write-back further down. Changing OldTime0 from the program can
    // call this action again, and that call ends here after refreshing the cache.
    if (!IsInstrumentConnected() || gSendGuard) return;
    const double common = GetCommonZeroTime();
    for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) {
        // The instrument takes one absolute time per channel, so the two parts are added: a common
        // time of 1 ns and a channel offset of 50 ps go out as 1.05 ns.
        const double t = common + CalState().OldTime0[c];
        const QString path = kFlashTB + QStringLiteral("ZeroTime:") + ChannelPrefix(c).chopped(1);
        const double a = QueryFloatWithArg(path, false, t);
        // Half a picosecond is half the 1 ps step of the handlers, so a smaller difference cannot
        // be a different setting.
        if (std::fabs(a - t) > 5e-13) {
            gSendGuard = true;
            // The whole deviation is put on the channel and the common time stays, since the other
            // channels share it. If 1.05 ns was sent and 1.10 ns came back with a common time of 1
            // ns, the channel offset becomes 100 ps.
            const double d = a - common;
            if (TDoubleEditApplHandler* old = CalHandlers().OldTime0[c]) old->ChangeValueFromProgram(d);
            // The offset handlers end at 200 ps either way. The slight excess in the limit keeps a
            // value of exactly 200 ps from raising the warning through floating-point rounding.
            if (std::fabs(d) > 2.001e-10)
                platform::Dialogs().MessageDlg(DotFormat(QStringLiteral("Delta Zero Time in %s = %d ps при допуске ± 200 ps"),
                                                         ChannelPrefix(c).chopped(1), NearestInt(d * 1e12)),
                                               platform::TMsgDlgType::mtWarning, platform::mbOK);
            gSendGuard = false;
        }
    }
    UpdateZeroTimeCache();
    (void)h;
}

void CommonZeroChanged(TAppleHandler* h)
{
    // The first hardware version gets no command for the common time, which is contained in each
    // channel's absolute time. A change therefore means resending every channel, while version 2
    // takes it as "ComTime0".
    if (!IsHardwareVersion2()) {
        ResendChannelZeroTimes(h);
        return;
    }
    UpdateZeroTimeCache();
    Mark(h);
    Send(h, kFlashTB + QStringLiteral("ComTime0"));
}

void Time0V2Changed(TAppleHandler* h)
{
    Mark(h);
    QString key = KeyOf(h);
    // The instrument knows this code under the name "ZeroTime", so "Time0V2:Ch1" is sent as
    // "ZeroTime:Ch1". The first hardware version uses the same command name for a time in seconds,
    // hence the separate handlers and the need to use only the set that fits the hardware.
    key.replace(QStringLiteral("Time0V2"), QStringLiteral("ZeroTime"), Qt::CaseInsensitive);
    Send(h, kFlashTB + key);
}

// The time offsets (the trigger inputs' zero times "ZeroTime:Trig2".."Trig5"
// and the band corrections) go to the instrument under their own names.
void TimeOffsetChanged(TAppleHandler* h)
{
    UpdateZeroTimeCache();
    MarkSend(h);
}

// ---- phasing ------------------------------------------------------------------------------

void PhasingBeforeChange(TAppleHandler* h)
{
    auto* p = dynamic_cast<TOnOffAppleHandler*>(h);
    // This runs before the switch changes, so the value read is still the old one. When phasing is
    // already on, the display shows the phasing settings, and saving them would overwrite the
    // user's own.
    if (!p || p->GetValueForProgram()) return;
    const TDisplayHandlers& d = DisplayHandlers();
    for (int c = 0; c < 4; ++c) {
        gPhasing.Scale[c] = GetChannelScale(c);
        gPhasing.Display[c] = GetChannelDisplay(c) ? 1 : 0;
        gPhasing.PersistTime[c] = SilentValue(d.PersistTime[size_t(c)]);
        gPhasing.Persistence[c] = SilentValue(d.Persistence[size_t(c)]);
        gPhasing.Style[c] = SilentValue(d.Style[size_t(c)]);
    }
    gPhasing.Dot3x3 = SilentValue(d.Dot3x3);
    gPhasing.Valid = true;
}

bool PhasingOn() { return SilentValue(CalHandlers().Phasing) != 0; }
int PhasingSource() { return int(SilentValue(CalHandlers().PhasSource)); }

void PhasingChanged(TAppleHandler*)
{
    // While the unit starts, the display settings are left alone and only the command at the end
    // goes out.
    if (!IsUnitStartPhase()) {
        const bool on = PhasingOn();
        const TDisplayHandlers& d = DisplayHandlers();
        for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) {
            const auto s = size_t(c);
            if (on) {
                // Phasing puts the same scale, persistence and style on each present channel and
                // turns it on. PhasingBeforeChange has to save whatever is changed here, otherwise
                // it cannot be brought back.
                SetChannelScale(c, 0.2);
                SetChannelDisplay(c, true);
                SilentSet(d.PersistTime[s], 0.5);
                SilentSet(d.Persistence[s], 1);
                SilentSet(d.Style[s], 0);
            } else if (gPhasing.Valid) {
                // Restores what PhasingBeforeChange saved. The saved state stays valid afterwards
                // and is replaced the next time phasing is switched on.
                SetChannelScale(c, gPhasing.Scale[c]);
                SetChannelDisplay(c, gPhasing.Display[c] != 0);
                SilentSet(d.PersistTime[s], gPhasing.PersistTime[c]);
                SilentSet(d.Persistence[s], gPhasing.Persistence[c]);
                SilentSet(d.Style[s], gPhasing.Style[c]);
            }
        }
        if (on) SilentSet(d.Dot3x3, 0);
        else if (gPhasing.Valid) SilentSet(d.Dot3x3, gPhasing.Dot3x3);
    }
    // The send does not depend on the display part, and the handler argument is not used, so
    // InitCalibrationHandlers can pass null to bring the instrument to the current state.
    SendFlashTbPhasing(PhasingOn(), PhasingSource());
}

void PhasSourceChanged(TAppleHandler*)
{
    // While phasing is off the new source is only kept. It reaches the instrument with the next
    // switch-on, since PhasingChanged sends the switch and the source together.
    if (PhasingOn()) SendFlashTbPhasing(true, PhasingSource());
}

// ---- calibrator group ----------------------------------------------------------------------

void CalVoltageChanged(TAppleHandler* h)
{
    MarkSend(h);
    // With the adjustment voltage on, the channels' calibrator outputs follow this constant, so
    // they are set again at once. With it off, the call applies 0 V again.
    ApplyAdjCalVolt(SilentValue(CalHandlers().AdjCalVolt) != 0);
    if (CalibrationHost().RetargetAdjustmentPage) CalibrationHost().RetargetAdjustmentPage();
}

void InstallCdrChanged(TAppleHandler* h)
{
    // The setting takes effect in the program first. Firmware that has the feature value gets no
    // separate command for this switch, and the module is not marked either.
    SetInstallCdrSetting(SilentValue(h) != 0);
    if (FWHasFeatureValue()) return;
    MarkSend(h);
}

void InstLowJitChanged(TAppleHandler* h)
{
    SetInstallLowJitterSetting(SilentValue(h) != 0);
    // The local setting follows the switch even when the firmware lacks the command; marking and
    // sending are left out then.
    if (!FWHasInstallLowJitter()) return;
    MarkSend(h);
}

void FeatureValueChanged(TAppleHandler* h)
{
    if (!FWHasFeatureValue()) return;
    Mark(h);
    // Converting a negative double to an unsigned integer is undefined in C++, so the value is
    // raised to 0 first.
    const auto v = uint32_t(std::max(0.0, SilentValue(h)));
    // The label shows the number in hexadecimal with at least four digits, so 5 appears as 0x0005.
    if (TLabelApplHandler* show = CalHandlers().FeatValShow)
        show->ChangeValueFromProgram(QString::asprintf("0x%.4X", v));
    // The program's own copy and the fast-random mark are updated before the send, so code that
    // runs during the send already works with the new bits.
    SetFeatureValue(v);
    SetFastRandomFeatureMark((v & kFeatureFastRandom) != 0);
    Send(h, h->Command());
}

// ---- shadow switches ----------------------------------------------------------------------

void AdjCalVoltChanged(TAppleHandler*) { ApplyAdjCalVolt(SilentValue(CalHandlers().AdjCalVolt) != 0); }

void AllChsBandChanged(TAppleHandler* h)
{
    // Setting the channels' bands and rewriting the switch below can lead back to this action. The
    // nested call ends here, and the outer one finishes the work.
    if (gAllChsBandBusy) return;
    auto* r = dynamic_cast<TRadioSwApplHandler*>(h);
    if (!r) return;
    const int v = r->GetValueForProgram();
    const bool fromControl = h->GetWhoChangedVariableWithoutAssert() == wcvFromSwitcherA;
    // Item 0, "Differ", names no band and so sets none. Other items act when chosen at the control
    // or forced through SetAllChannelsBandForced; any other change only updates what the switch
    // shows.
    if ((fromControl || gAllChsBandForced) && v != 0) {
        gAllChsBandBusy = true;
        // The destructor clears the flag on each way out of the block, including an exception from
        // one of the setters. A flag left standing would make this switch dead from then on.
        struct TEnd {
            ~TEnd() { gAllChsBandBusy = false; }
        } end;
        // Item 0 describes a state and cannot be asked for, so its button is disabled once a
        // common band has been chosen.
        r->SetDisableBtns(r->DisableBtns() | ItemBit(0));
        // The items after "Differ" follow the band order, so item v stands for band v - 1:
        // "Middle" is item 2 and sets band 1.
        for (int c = 0; c <= GetLastChannelIndex() && c < 4; ++c) SetChannelBandSetting(c, v - 1);
        // The switch is set to the chosen item once more after the channels, in case setting them
        // one by one has moved it.
        r->ChangeValueFromProgram(v);
        SyncAllChannelsBand(true);
    }
    if (CalibrationHost().RetargetAdjustmentPage) CalibrationHost().RetargetAdjustmentPage();
}

void AdjustChannelChanged(TAppleHandler*)
{
    const int c = GetAdjustChannel();
    // The selection itself sends nothing; it makes the branch information follow the newly chosen
    // channel.
    RefreshBranchInfo(c);
}

void ResetBranchesCommand(TAppleHandler*) { ResetBranchValues(); }

// A set does nothing; the query answers the temperature last read.
QString TemperatureCommand(TAppleHandler*, const QString&, bool Querry, int)
{
    // The answer begins with a blank and has two decimals, so 36.5 is returned as " 36.50".
    return Querry ? DotFormat(QStringLiteral(" %.2f"), CalState().Temperature) : QString();
}

// ---- procedure commands ---------------------------------------------------------------------

int ReasonOfCause(TAppleHandler* h)
{
    // Translates who made the change into the reason code of the calibration procedures. A program
    // change and an undo of the setup share code 3, and a cause without a code of its own gives 0.
    switch (h->GetWhoChangedVariableWithoutAssert()) {
    case wcvFromProgramA:
    case wcvFromSetupUndoA: return 3;
    case wcvFromSwitcherA: return 2;
    case wcvFromGPIBA: return 4;
    default: return 0;
    }
}

void ChannelsAutocalCommand(TAppleHandler* h)
{
    const TWhoChangedVariable cause = h->GetWhoChangedVariableWithoutAssert();
    RunChannelsAutocalibration(uint8_t(ReasonOfCause(h)), cause == wcvFromSwitcherA, cause == wcvFromGPIBA);
}

void TBAutocalCommand(TAppleHandler* h)
{
    // The full procedure runs only while the adjustment menu is checked. Without a host callback
    // that counts as not checked, so the short mode is asked for. The last argument confirms the
    // result automatically for a start over GPIB.
    const bool adjustment = CalibrationHost().AdjustmentMenuChecked && CalibrationHost().AdjustmentMenuChecked();
    RunTBAutocalibration(uint8_t(ReasonOfCause(h)), !adjustment,
                         h->GetWhoChangedVariableWithoutAssert() == wcvFromGPIBA);
}

void AdcCalCommand(TAppleHandler* h)
{
    auto* m = dynamic_cast<TMainCommandAppleHandler*>(h);
    int a = m ? m->GetLastMenuItem() : -1;
    // A press of the button itself, or the command without an item, runs the
    // item chosen last (Full before any was chosen), as the button's caption says.
    if (a < 0 && m) a = m->GetRadioMenuChoicedItem();
    if (a < 0) a = 1;
    // From here on the item is also the mode: 1 to 3 are cast directly to TAutocalADC_Mode2 below.
    // The order of the menu texts in RegisterVertical must therefore match that enumeration, with
    // item 0 as the one exception.
    KASSERT(a >= 0 && a <= 3, QStringLiteral("Shadow:ADCCal: bad item"));
    if (a == 0) {
        RunADCGainsEverywhere();
        return;
    }
    const int c = GetAdjustChannel();
    // The calibration covers the channel chosen for adjustment in the band it is set to now, not
    // all three bands.
    RunADCAutocalibration(c, GetChannelBand(c), true, true, TAutocalADC_Mode2(a));
}

// ---- registration helpers ---------------------------------------------------------------------

TRootTreeSpider* TreeRoot() { return RootTreeSpider; }

uint64_t ChannelBits(int c) { return GetSourceColorBits(c, false, false); }

void RegisterVertical()
{
    TRootTreeSpider* r = TreeRoot();
    TCalibrationHandlers& t = CalHandlers();
    // CreateCalibrationHandlers tests this pointer to see whether the handlers already exist, so
    // it has to be filled by the registration. The range has to take in the result codes used by
    // the procedures, including -1.
    t.AutocalResult = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("FLASH:Calibr:AutocalResult"),
                                                                 .Name = QString(), .Initial = 0, .Digits = 3,
                                                                 .Min = -1, .Mid = 0, .Max = 10,
                                                                 .CoarseMode = tasmValueAbs, .CoarseStep = 1});
    t.Module = r->AddRadioSwCommand(0, QStringLiteral("SHADOW:Calibr:Module"), QStringLiteral("Channels+ADC,TimeBase"));
    r->AddGpibStringHandler(QStringLiteral("Calibr:Temperature"), &TemperatureCommand);
    t.AdjCalVolt = r->AddOnOffCommand(false, QStringLiteral("SHADOW:AdjCalVolt"), &AdjCalVoltChanged);
    // AllChsBandChanged computes the band from the position in this list, so a new item may not be
    // put between the existing ones.
    t.AllChsBand = r->AddRadioSwCommand(0, QStringLiteral("SHADOW:AllChsBand"),
                                        QStringLiteral("Differ,Fill,Middle,Narrow"), &AllChsBandChanged);
    r->AddSideMenuCommand(kFlashVertical + QStringLiteral("Autocal:Start"), &ChannelsAutocalCommand);
    t.AdjustChannel = r->AddRadioSwCommand(0, QStringLiteral("SHADOW:Flash:Vertical:Channel"),
                                           QStringLiteral("Ch1,Ch2,Ch3,Ch4"), &AdjustChannelChanged);
    r->AddRadioSwCommand(0, QStringLiteral("SHADOW:Flash:Vertical:BW"), QStringLiteral("Full,Middle,Narrow"));
    r->AddSideMenuCommand(QStringLiteral("SHADOW:Flash:Vertical:RstBranches"), &ResetBranchesCommand);
    // The initial 0 lies below the minimum of 1, and InitialOutsideLimits admits it. StrobDly is
    // registered in the same way.
    t.StrobWidth = r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashVertical + QStringLiteral("StrobWidth"),
                                                              .Name = QString(), .Initial = 0, .Digits = 3, .Min = 1,
                                                              .Mid = 256, .Max = 512, .CoarseMode = tasmValueAbs,
                                                              .CoarseStep = 8, .FineMode = tasmValueAbs, .FineStep = 1,
                                                              .AfterChange = &MarkSend, .InitialOutsideLimits = true});
    t.StrobDly = r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashVertical + QStringLiteral("StrobDly"),
                                                            .Name = QString(), .Initial = 0, .Digits = 3, .Min = 1,
                                                            .Mid = 256, .Max = 512, .CoarseMode = tasmValueAbs,
                                                            .CoarseStep = 8, .FineMode = tasmValueAbs, .FineStep = 1,
                                                            .AfterChange = &MarkSend, .InitialOutsideLimits = true});
    // Handlers are made for four channels whatever the instrument has, so the paths exist on each
    // model. Each channel has three bands, and each band has its own offset, gain and branch
    // constants.
    for (int c = 0; c < 4; ++c) {
        const uint64_t bits = ChannelBits(c);
        for (int b = 0; b < 3; ++b) {
            const QString p = kFlashVertical + ChannelPrefix(c) + QLatin1String(kBands[b]) + QLatin1Char(':');
            TCalBandHandlers& band = t.Ch[c].Band[b];
            band.OffstZero = r->AddNumericSetting<TIntEditApplHandler>(
                    {.Path = p + QStringLiteral("OffstZero"), .Name = QString(), .Initial = 32768, .MegaMicro = ammBoth,
                     .Digits = 5, .Min = 26214, .Mid = 32768, .Max = 39322, .CoarseMode = tasmValueAbs,
                     .CoarseStep = 256, .FineMode = tasmValueAbs, .FineStep = 16, .SourceBits = bits,
                     .AfterChange = &OffsetZeroChanged, .ToText = &PercentOfMidCode, .AdjustTyped = &PercentToMidCode});
            // The limits are reciprocal: a factor of 0.8 is undone by 1.25, so the range allows
            // the same correction in both directions.
            band.OffstGain = r->AddNumericSetting({.Path = p + QStringLiteral("OffstGain"), .Name = QString(),
                                                   .Initial = 100, .Unit = QStringLiteral("%"), .MegaMicro = ammBoth,
                                                   .Digits = 5, .Min = 80, .Mid = 100, .Max = 125,
                                                   .CoarseMode = tasmValueAbs, .CoarseStep = 0.2,
                                                   .FineMode = tasmValueAbs, .FineStep = 0.01, .Atom = 0.001,
                                                   .SourceBits = bits, .AfterChange = &MarkSend});
            band.AdcGain = r->AddNumericSetting<TIntEditApplHandler>({.Path = p + QStringLiteral("AdcGain"),
                                                                      .Name = QString(), .Initial = 0,
                                                                      .Unit = QStringLiteral("dB"), .Digits = 3,
                                                                      .Min = 0, .Mid = 0, .Max = 12,
                                                                      .CoarseMode = tasmValueAbs, .CoarseStep = 1,
                                                                      .FineMode = tasmValueAbs, .FineStep = 1,
                                                                      .SourceBits = bits, .AfterChange = &MarkSend});
            band.AdcRef = r->AddNumericSetting<TIntEditApplHandler>({.Path = p + QStringLiteral("AdcRef"),
                                                                     .Name = QString(), .Initial = 32, .Digits = 3,
                                                                     .Min = 0, .Mid = 32, .Max = 63,
                                                                     .CoarseMode = tasmValueAbs, .CoarseStep = 2,
                                                                     .FineMode = tasmValueAbs, .FineStep = 1,
                                                                     .SourceBits = bits, .AfterChange = &MarkSend,
                                                                     .ToText = &AdcRefText,
                                                                     .AdjustTyped = &AdcRefValue});
            // The path counts the branches from 1 to 8 while the arrays count from 0, hence the k
            // - 1 below. A change of either branch value also invalidates the branch information
            // through BranchChanged.
            for (int k = 1; k <= 8; ++k) {
                const QString br = p + QStringLiteral("Brnch%1:").arg(k);
                band.BranchGain[k - 1] = r->AddNumericSetting<TIntEditApplHandler>(
                        {.Path = br + QStringLiteral("Gain"), .Name = QString(), .Initial = 0, .Digits = 3, .Min = -64,
                         .Mid = 0, .Max = 63, .CoarseMode = tasmValueAbs, .CoarseStep = 4, .FineMode = tasmValueAbs,
                         .FineStep = 1, .SourceBits = bits, .AfterChange = &BranchChanged});
                band.BranchOffset[k - 1] = r->AddNumericSetting<TIntEditApplHandler>(
                        {.Path = br + QStringLiteral("Offset"), .Name = QString(), .Initial = 0, .Digits = 3,
                         .Min = -128, .Mid = 0, .Max = 127, .CoarseMode = tasmValueAbs, .CoarseStep = 8,
                         .FineMode = tasmValueAbs, .FineStep = 1, .SourceBits = bits, .AfterChange = &BranchChanged});
            }
        }
        // Only the first three channels get this constant; the handler pointer of the fourth is
        // not filled here.
        if (c < 3)
            t.Ch[c].Future = r->AddNumericSetting<TIntEditApplHandler>(
                    {.Path = kFlashVertical + ChannelPrefix(c) + QStringLiteral("Future"), .Name = QString(),
                     .Initial = 32760, .Digits = 3, .Min = 0, .Mid = 32768, .Max = 65535, .CoarseMode = tasmValueAbs,
                     .CoarseStep = 512, .FineMode = tasmValueAbs, .FineStep = 16, .SourceBits = bits,
                     .AfterChange = &FutureChanged});
    }
    for (int n = 0; n < 5; ++n) {
        // The fifth trigger level, with "Ch5" in its path, has no channel behind it and so gets no
        // channel colour.
        const uint64_t bits = n < 4 ? ChannelBits(n) : 0;
        const QString p = kFlashVertical + QStringLiteral("Ch%1:TrigLevel:").arg(n + 1);
        // The limits are 3200 codes on either side of the middle, which the text conversion shows
        // as about -4.88 % to +4.88 %.
        t.TrigLevel[n].Zero = r->AddNumericSetting<TIntEditApplHandler>(
                {.Path = p + QStringLiteral("Zero"), .Name = QString(), .Initial = 32768, .Digits = 6, .Min = 29568,
                 .Mid = 32768, .Max = 35968, .CoarseMode = tasmValueAbs, .CoarseStep = 256, .FineMode = tasmValueAbs,
                 .FineStep = 16, .SourceBits = bits, .AfterChange = &MarkSend, .ToText = &PercentOfMidCode,
                 .AdjustTyped = &PercentToMidCode});
        t.TrigLevel[n].Gain = r->AddNumericSetting({.Path = p + QStringLiteral("Gain"), .Name = QString(),
                                                    .Initial = 100, .Unit = QStringLiteral("%"), .MegaMicro = ammBoth,
                                                    .Digits = 5, .Min = 80, .Mid = 100, .Max = 125,
                                                    .CoarseMode = tasmValueAbs, .CoarseStep = 0.2,
                                                    .FineMode = tasmValueAbs, .FineStep = 0.01, .Atom = 0.001,
                                                    .SourceBits = bits, .AfterChange = &MarkSend});
    }
    // The items are evaluated by position in AdcCalCommand, not by their texts.
    r->AddMainMenuCommand(QStringLiteral("Shadow:ADCCal"),
                          QStringLiteral("GainsEverywhere,FullCalibr,GainCalibr,ZeroCalibr"), &AdcCalCommand);
}

void RegisterTimeBase()
{
    TRootTreeSpider* r = TreeRoot();
    TCalibrationHandlers& t = CalHandlers();
    r->AddSideMenuCommand(kFlashTB + QStringLiteral("Calibr:Autocal"), &TBAutocalCommand);
    // The upper limit of 63935 leaves exactly the 1600 codes that InterpLevelChanged keeps free
    // below the highest possible level, 65535.
    t.InterpLowLvl = r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashTB + QStringLiteral("Interp:LowLvl"),
                                                                .Name = QString(), .Initial = 10000, .Digits = 6,
                                                                .Min = 0, .Mid = 20000, .Max = 63935,
                                                                .CoarseMode = tasmValueAbs, .CoarseStep = 500,
                                                                .FineMode = tasmValueAbs, .FineStep = 50,
                                                                .AfterChange = &InterpLevelChanged});
    t.InterpHighLvl = r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashTB + QStringLiteral("Interp:HighLvl"),
                                                                 .Name = QString(), .Initial = 50000, .Digits = 6,
                                                                 .Min = 1600, .Mid = 45000, .Max = 65535,
                                                                 .CoarseMode = tasmValueAbs, .CoarseStep = 500,
                                                                 .FineMode = tasmValueAbs, .FineStep = 50,
                                                                 .AfterChange = &InterpLevelChanged});
    t.InterpAmplit100 = r->AddLabelApplHandler(QStringLiteral("Interp. Ampl 100%."), QStringLiteral("?"),
                                               kFlashTB + QStringLiteral("Interp:Amplit100"));
    t.InterpLastAmplit = r->AddLabelApplHandler(QStringLiteral("Interp. Last Ampl."), QStringLiteral("?"),
                                                kFlashTB + QStringLiteral("Interp:LastAmplit"));
    t.InterpInversion = r->AddOnOffCommand(true, kFlashTB + QStringLiteral("Interp:Inversion"), &InterpSwitchChanged);
    t.InterpAutoAdjust = r->AddOnOffCommand(true, kFlashTB + QStringLiteral("Interp:AutoAdjust"), &InterpSwitchChanged);
    auto* zv = t.InterpZeroVolt =
            r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashTB + QStringLiteral("Interp:ZeroVolt"),
                                                       .Name = QString(), .Initial = 32768, .MegaMicro = ammBoth,
                                                       .Digits = 4, .Min = 0, .Mid = 32768, .Max = 65535,
                                                       .CoarseMode = tasmValueAbs, .CoarseStep = 1024,
                                                       .FineMode = tasmValueAbs, .FineStep = 64,
                                                       .AfterChange = &MarkSend, .ToText = &ZeroVoltText,
                                                       .AdjustTyped = &ZeroVoltValue});
    // The voltage shown falls as the code rises, unlike the other codes of this module, so this
    // handler is marked as reversed.
    zv->SetReverse(true);
    t.InterpOffset = r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashTB + QStringLiteral("Interp:Offset"),
                                                                .Name = QString(), .Initial = 32768,
                                                                .MegaMicro = ammBoth, .Digits = 6, .Min = 0,
                                                                .Mid = 32768, .Max = 65535, .CoarseMode = tasmValueAbs,
                                                                .CoarseStep = 512, .FineMode = tasmValueAbs,
                                                                .FineStep = 64, .AfterChange = &MarkSend,
                                                                .ToText = &InterpOffsetText,
                                                                .AdjustTyped = &InterpOffsetValue});
    // Five 16-bit codes around the middle one, in this order.
    const struct {
        // The last part of the path. Apart from it and the change action, the five handlers share
        // the same limits and steps.
        const char* leaf;
        TApplChangeProc action;
        // Points to the field of CalHandlers that receives the created handler, so the loop can
        // fill five different fields.
        TIntEditApplHandler** kept;
    } codes[] = {{"TuneVCXO", &MarkSend, &t.TuneVCXO},
                 {"DacPhasing", &MarkSend, &t.DacPhasing},
                 {"Interp:Delay", &InterpDelayChanged, &t.InterpDelay},
                 {"BFuture", &MarkSend, &t.BFuture},
                 {"CFuture", &MarkSend, &t.CFuture}};
    for (const auto& c : codes)
        *c.kept = r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashTB + QLatin1String(c.leaf),
                                                             .Name = QString(), .Initial = 32768, .Digits = 6, .Min = 0,
                                                             .Mid = 32768, .Max = 65535, .CoarseMode = tasmValueAbs,
                                                             .CoarseStep = 256, .FineMode = tasmValueAbs,
                                                             .FineStep = 16, .AfterChange = c.action});
    t.DitherVCXO = r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashTB + QStringLiteral("DitherVCXO"),
                                                              .Name = QString(), .Initial = 512, .Digits = 6, .Min = 0,
                                                              .Mid = 512, .Max = 16384, .CoarseMode = tasmValueAbs,
                                                              .CoarseStep = 64, .FineMode = tasmValueAbs,
                                                              .FineStep = 16, .AfterChange = &DitherChanged});
    // The initial 32768 is far outside the range of -50 to 50 ppm, so InitialOutsideLimits is
    // needed for it here as well.
    t.TuneFCount = r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("TuneFCount"), .Name = QString(),
                                         .Initial = 32768, .Unit = QStringLiteral("ppm"), .Digits = 6, .Min = -50,
                                         .Mid = 0, .Max = 50, .CoarseMode = tasmValueAbs, .CoarseStep = 2,
                                         .FineMode = tasmValueAbs, .FineStep = 0.5, .Atom = 0.1,
                                         .Increment = itHorizontal, .AfterChange = &MarkSend,
                                         .InitialOutsideLimits = true});
    // With the 200 ps allowed for each channel, the sum sent by ResendChannelZeroTimes can reach
    // 1.8 ns + 0.2 ns = 2 ns in either direction.
    t.CommonZeroTime = r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("ZeroTime:Common"), .Name = QString(),
                                             .Initial = 0, .Unit = QStringLiteral("s"), .MegaMicro = ammBoth,
                                             .Digits = 4, .Min = -1.8e-9, .Mid = 0, .Max = 1.8e-9,
                                             .CoarseMode = tasmValueAbs, .CoarseStep = 5e-11, .FineMode = tasmValueAbs,
                                             .FineStep = 1e-12, .Atom = 1e-12, .Increment = itHorizontal,
                                             .AfterChange = &CommonZeroChanged});
    // Both kinds of channel zero time are registered for each channel, this one in seconds and the
    // next one as a 16-bit code. InitCalibrationHandlers later leaves only the kind enabled that
    // fits the hardware version.
    auto oldTime0 = [r, &t](int c) {
        t.OldTime0[c] =
                r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("OldTime0:") + ChannelPrefix(c).chopped(1),
                                      .Name = QString(), .Initial = 0, .Unit = QStringLiteral("s"),
                                      .MegaMicro = ammBoth, .Digits = 4, .Min = -2e-10, .Mid = 0, .Max = 2e-10,
                                      .CoarseMode = tasmValueAbs, .CoarseStep = 5e-11, .FineMode = tasmValueAbs,
                                      .FineStep = 1e-12, .Atom = 1e-12, .Increment = itHorizontal,
                                      .SourceBits = ChannelBits(c), .AfterChange = &ResendChannelZeroTimes});
    };
    auto time0V2 = [r, &t](int c) {
        t.Time0V2[c] = r->AddNumericSetting<TIntEditApplHandler>(
                {.Path = kFlashTB + QStringLiteral("Time0V2:") + ChannelPrefix(c).chopped(1), .Name = QString(),
                 .Initial = 32768, .Digits = 5, .Min = 0, .Mid = 32768, .Max = 65535, .CoarseMode = tasmValueAbs,
                 .CoarseStep = 256, .FineMode = tasmValueAbs, .FineStep = 16, .SourceBits = ChannelBits(c),
                 .AfterChange = &Time0V2Changed});
    };
    auto trigZero = [r, &t](int n) {
        // The trigger inputs are numbered from 2 to 5, so Trig2 lies at index 0.
        // UpdateZeroTimeCache copies the array with the same indexes.
        t.TrigZeroTime[n - 2] = r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("ZeroTime:Trig%1").arg(n),
                                                      .Name = QString(), .Initial = 0, .Unit = QStringLiteral("s"),
                                                      .MegaMicro = ammBoth, .Digits = 4, .Min = -1e-9, .Mid = 0,
                                                      .Max = 1e-9, .CoarseMode = tasmValueAbs, .CoarseStep = 5e-11,
                                                      .FineMode = tasmValueAbs, .FineStep = 1e-12, .Atom = 1e-12,
                                                      .Increment = itHorizontal, .AfterChange = &TimeOffsetChanged});
    };
    // The handlers enter the tree channel by channel, with Trig2 to Trig4 after the channel of the
    // same number. The first channel has no trigger entry, and Trig5 follows without a channel.
    oldTime0(0);
    time0V2(0);
    oldTime0(1);
    time0V2(1);
    trigZero(2);
    oldTime0(2);
    time0V2(2);
    trigZero(3);
    oldTime0(3);
    time0V2(3);
    trigZero(4);
    trigZero(5);
    // This value is held in nanoseconds, so 20 means 20 ns. The neighbouring times are held in
    // seconds and get their prefix only in the text.
    t.PhasePoint = r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("PhasePoint"), .Name = QString(),
                                         .Initial = 0, .Unit = QStringLiteral("ns"), .Digits = 4, .Min = -20, .Mid = 0,
                                         .Max = 20, .CoarseMode = tasmValueAbs, .CoarseStep = 0.05,
                                         .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 0.0001,
                                         .Increment = itHorizontal, .AfterChange = &MarkSend});
    t.DTimeMidBw = r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("dTimeMidBw"), .Name = QString(),
                                         .Initial = 0, .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 4,
                                         .Min = -2e-9, .Mid = 0, .Max = 2e-9, .CoarseMode = tasmValueAbs,
                                         .CoarseStep = 5e-11, .FineMode = tasmValueAbs, .FineStep = 1e-12,
                                         .Atom = 1e-12, .Increment = itHorizontal, .AfterChange = &TimeOffsetChanged});
    t.DTimeNarrBw = r->AddNumericSetting({.Path = kFlashTB + QStringLiteral("dTimeNarrBw"), .Name = QString(),
                                          .Initial = 0, .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 4,
                                          .Min = -2e-9, .Mid = 0, .Max = 2e-9, .CoarseMode = tasmValueAbs,
                                          .CoarseStep = 5e-11, .FineMode = tasmValueAbs, .FineStep = 1e-12,
                                          .Atom = 1e-12, .Increment = itHorizontal, .AfterChange = &TimeOffsetChanged});
    // The second procedure runs before the change. It has to see the old state, as it saves the
    // display settings that PhasingChanged then replaces.
    t.Phasing = r->AddOnOffCommand(false, kFlashTB + QStringLiteral("Phasing"), &PhasingChanged, &PhasingBeforeChange);
    // The position of the item, 0 for "Hoff" and 1 for "Trig", is passed to the instrument command
    // as the source number.
    t.PhasSource = r->AddRadioSwCommand(0, kFlashTB + QStringLiteral("PhasSource"), QStringLiteral("Hoff,Trig"),
                                        &PhasSourceChanged);
}

void RegisterCalibrator()
{
    TRootTreeSpider* r = TreeRoot();
    TCalibrationHandlers& t = CalHandlers();
    // The initial 0.15 V is repeated as the fallback in GetCalVoltage, which applies when this
    // handler is missing; the two should stay equal.
    t.CalVoltage = r->AddNumericSetting({.Path = kFlashCalibrat + QStringLiteral("CalVoltage"), .Name = QString(),
                                         .Initial = 0.15, .Unit = QStringLiteral("V"), .MegaMicro = ammBoth,
                                         .Digits = 3, .Min = 0.05, .Mid = 0.15, .Max = 0.25, .CoarseMode = tasmValueAbs,
                                         .CoarseStep = 0.01, .FineMode = tasmValueAbs, .FineStep = 0.002, .Atom = 0.001,
                                         .AfterChange = &CalVoltageChanged});
    for (int c = 0; c < 4; ++c)
        t.ZeroCode[c] = r->AddNumericSetting<TIntEditApplHandler>(
                {.Path = kFlashCalibrat + ChannelPrefix(c) + QStringLiteral("ZeroCode"), .Name = QString(),
                 .Initial = 32768, .Digits = 6, .Min = 26214, .Mid = 32768, .Max = 39322, .CoarseMode = tasmValueAbs,
                 .CoarseStep = 256, .FineMode = tasmValueAbs, .FineStep = 16, .SourceBits = ChannelBits(c),
                 .AfterChange = &MarkSend, .ToText = &PercentOfMidCode, .AdjustTyped = &PercentToMidCode});
    // A second loop, so the four voltage codes follow after the four zero codes. The range of
    // 30000 to 65535 reads as about 45.78 % to 100 % of the full code.
    for (int c = 0; c < 4; ++c)
        t.VoltageCode[c] = r->AddNumericSetting<TIntEditApplHandler>(
                {.Path = kFlashCalibrat + ChannelPrefix(c) + QStringLiteral("VoltageCode"), .Name = QString(),
                 .Initial = 44444, .MegaMicro = ammBoth, .Digits = 6, .Min = 30000, .Mid = 44444, .Max = 65535,
                 .CoarseMode = tasmValueAbs, .CoarseStep = 256, .FineMode = tasmValueAbs, .FineStep = 16,
                 .SourceBits = ChannelBits(c), .AfterChange = &MarkSend, .ToText = &PercentOfFullCode,
                 .AdjustTyped = &PercentToFullCode});
    // The range is 512 codes to either side of the middle, much narrower than that of the
    // channels' zero codes.
    t.OutCalZero = r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashCalibrat + QStringLiteral("OutCalZero"),
                                                              .Name = QString(), .Initial = 32768, .Digits = 5,
                                                              .Min = 32256, .Mid = 32768, .Max = 33280,
                                                              .CoarseMode = tasmValueAbs, .CoarseStep = 256,
                                                              .FineMode = tasmValueAbs, .FineStep = 16,
                                                              .AfterChange = &MarkSend});
    t.OutCal1V = r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashCalibrat + QStringLiteral("OutCal1V"),
                                                            .Name = QString(), .Initial = 58976, .Digits = 5,
                                                            .Min = 58000, .Mid = 58976, .Max = 61000,
                                                            .CoarseMode = tasmValueAbs, .CoarseStep = 256,
                                                            .FineMode = tasmValueAbs, .FineStep = 16,
                                                            .AfterChange = &MarkSend});
    t.InstallCDR = r->AddOnOffHandler(QStringLiteral("ooInstallCDR"), true,
                                      kFlashCalibrat + QStringLiteral("InstallCDR"), &InstallCdrChanged);
    t.InstLowJit = r->AddOnOffHandler(QStringLiteral("Install Low Jitter"), false,
                                      kFlashCalibrat + QStringLiteral("InstLowJit"), &InstLowJitChanged);
    // The maximum is the largest signed 32-bit number, so the top bit of the feature word cannot
    // be set through this handler.
    t.FeaValue = r->AddNumericSetting<TIntEditApplHandler>({.Path = kFlashCalibrat + QStringLiteral("FeaValue"),
                                                            .Name = QStringLiteral("Features Value"), .Initial = 0,
                                                            .Digits = 5, .Min = 0, .Mid = 0, .Max = 2147483647,
                                                            .CoarseMode = tasmValueAbs, .CoarseStep = 1,
                                                            .AfterChange = &FeatureValueChanged});
    t.FeatValShow = r->AddLabelApplHandler(QStringLiteral("HW Feat Val Show"), QStringLiteral("?"),
                                           QStringLiteral("SHADOW:FeatValShow"));
}

} // namespace

// ---- TSmFlashChange -------------------------------------------------------------------------

bool TSmFlashChange::GetChangeFactory(TCalAdjModuleWithAll m) const
{
    // camAll has no entry of its own in the arrays; it stands for "at least one of the three
    // modules" and has to be caught before the index is used.
    if (m == camAll) return FChangeFactory[0] || FChangeFactory[1] || FChangeFactory[2];
    return FChangeFactory[m];
}

bool TSmFlashChange::GetChange(TCalAdjModuleWithAll m) const
{
    // A factory change also counts as a change of the module, so this can be true although
    // SetChange was not called for it. GetChangeFactory answers only for its own marks.
    if (GetChangeFactory(m)) return true;
    if (m == camAll) return FChanges[0] || FChanges[1] || FChanges[2];
    return FChanges[m];
}

void TSmFlashChange::SetChange(TCalAdjModuleWithAll m, bool v)
{
    if (m == camAll) {
        for (int i = 0; i < 3; ++i) SetChange(TCalAdjModuleWithAll(i), v);
        return;
    }
    FChanges[m] = v;
    // A module's write command is available only while the module is marked.
    SilentDisable(CalHandlers().CalWrite[m], !v);
    // Clearing one module disables the common write command only when nothing is left to write. If
    // the vertical and time-base modules are marked and the latter is cleared, GetChange(camAll)
    // is still true and the command stays available. The new mark has to be stored before this
    // test.
    SilentDisable(CalHandlers().CalWrite[camAll], !v && !GetChange(camAll));
}

void TSmFlashChange::SetChangeFactory(TCalAdjModuleWithAll m, bool v)
{
    if (m == camAll) {
        for (int i = 0; i < 3; ++i) SetChangeFactory(TCalAdjModuleWithAll(i), v);
        return;
    }
    FChangeFactory[m] = v;
    SilentDisable(CalHandlers().AdjWrite[m], !v);
    // Works like the common command in SetChange, but looks at the factory marks alone.
    SilentDisable(CalHandlers().AdjWrite[camAll], !v && !GetChangeFactory(camAll));
}

void TSmFlashChange::ClearAllChanges()
{
    SetChange(camAll, false);
    SetChangeFactory(camAll, false);
}

TSmFlashChange& SmFlashChange()
{
    // The object is made at the first call, so it can be used by code that runs before the other
    // statics of this program exist. Callers share the one instance.
    static TSmFlashChange s;
    return s;
}

TCalibrationState& CalState()
{
    static TCalibrationState s;
    return s;
}

// ---- modules ---------------------------------------------------------------------------------

TCalAdjModuleWithAll GetFlashModuleOfPath(const QString& path)
{
    // The module name is searched anywhere in the path and without regard to case.
    // "SHADOW:Flash:Vertical:Channel" therefore belongs to the vertical module too, while
    // "FLASH:Calibr:AutocalResult" matches none and gives camAll, as the calibrator's name is
    // "FLASH:CALIBRAT:".
    const QString p = path.toUpper();
    if (p.contains(QLatin1String("FLASH:VERTICAL:"))) return camVertical;
    if (p.contains(QLatin1String("FLASH:TB:"))) return camTB;
    if (p.contains(QLatin1String("FLASH:CALIBRAT:"))) return camCalibrator;
    return camAll;
}

QString FlashPrefixOfModule(TCalAdjModuleWithAll m)
{
    switch (m) {
    case camVertical: return kFlashVertical;
    case camTB: return kFlashTB;
    case camCalibrator: return kFlashCalibrat;
    default: return kFlashAll;
    }
}

bool IsAdjustmentPageShown()
{
    // The host may not have set the callback, and calling an empty std::function would throw;
    // without it the page counts as not shown.
    return CalibrationHost().AdjustmentPageShown && CalibrationHost().AdjustmentPageShown();
}

void MarkModuleChanged(TCalAdjModuleWithAll m)
{
    // The page on view decides which set of marks gets the change: with the adjustment page shown
    // it is a factory change, otherwise an ordinary calibration change. Each set has its own write
    // commands.
    if (IsAdjustmentPageShown()) SmFlashChange().SetChangeFactory(m, true);
    else SmFlashChange().SetChange(m, true);
}

void MarkTBCalibrationChanged() { MarkModuleChanged(camTB); }

// ---- predicates ------------------------------------------------------------------------------

bool IsHardwareVersion2() { return InstrumentDefinition().contains(QLatin1String("VER2")); }
QString GetInterpDelayKey() { return FWHasInterpDelay() ? QStringLiteral("Interp:Delay") : QStringLiteral("Future"); }

// ---- registration ------------------------------------------------------------------------------

void CreateCalibrationHandlers()
{
    if (!TreeRoot()) return;
    // A second call returns here, so the paths are not registered twice.
    if (CalHandlers().AutocalResult) return;
    RegisterVertical();
    RegisterTimeBase();
    RegisterCalibrator();
    for (TCalAdjModuleWithAll m : {camVertical, camTB, camCalibrator, camAll}) RegisterFlashCommands(m);
    // Clearing the marks also disables the write commands, so it comes after the registrations
    // that precede it.
    SmFlashChange().ClearAllChanges();
    // Seeds the caches from the handlers' initial values, for example 10000 and 50000 for the
    // interpolator levels, so that readers have usable numbers before the first change.
    UpdateInterpCache();
    UpdateZeroTimeCache();
}

void CreateAdjustExtraHandlers() {}
void InitAdjustExtraHandlers() {}

void InitCalibrationHandlers()
{
    if (!TreeRoot()) return;
    InitRampDacForInstrument();
    const int last = GetLastChannelIndex();
    TCalibrationHandlers& t = CalHandlers();
    // last is an index: 1 means two channels and disables the items of the third and fourth, 2
    // disables the fourth alone, and any other value leaves the four items enabled.
    if (TRadioSwApplHandler* sel = t.AdjustChannel)
        sel->SetDisableBtns(last == 1 ? (ItemBit(2) | ItemBit(3)) : last == 2 ? ItemBit(3) : 0);
    const bool ver2 = IsHardwareVersion2();
    SilentDisable(t.BFuture, !ver2);
    SilentDisable(t.CFuture, !ver2);
    for (int c = 0; c < 4; ++c) {
        const bool absent = c > last;
        // The two kinds of zero time exclude each other. Version 2 works with the Time0V2 codes
        // and the first version with OldTime0; for an absent channel both are disabled.
        SilentDisable(t.OldTime0[c], ver2 || absent);
        SilentDisable(t.Time0V2[c], !ver2 || absent);
        // "ZeroTime:Trig2".."Trig4" of the channels 1..3.
        if (c >= 1) SilentDisable(t.TrigZeroTime[c - 1], absent);
    }
    SilentDisable(t.TrigZeroTime[3], GetExtTriggerInputIndex() != 4);
    // This overrides what the loop has just set for Trig4, since that input can be the external
    // trigger on an instrument without a fourth channel. It has to stay after the loop.
    SilentDisable(t.TrigZeroTime[2], !(GetExtTriggerInputIndex() == 3 || HasFourInputs()));
    // Sends the phasing state held by the handlers, so the instrument and the switch agree from
    // the start.
    PhasingChanged(nullptr);
    SilentDisable(t.DitherVCXO, !HasVcxoDither());
    if (!FWHasInstallLowJitter()) {
        SilentDisable(t.InstLowJit, true);
        SilentSet(t.InstLowJit, 0);
        // Clears the calibrator module's ordinary change mark after the forced switch-off. The
        // mark is one per module, so an earlier change to another calibrator constant loses its
        // mark as well.
        SmFlashChange().SetChange(camCalibrator, false);
    }
    UpdateInterpCache();
    UpdateZeroTimeCache();
}

// ---- values ------------------------------------------------------------------------------------

double GetCommonZeroTime() { return CalState().CommonZero; }
double GetCalVoltage() { return SilentValue(CalHandlers().CalVoltage, 0.15); }
int GetAdjustChannel() { return int(SilentValue(CalHandlers().AdjustChannel)); }

void SetAdjustChannel(int channel)
{
    // The index is limited to the four items of the switch, so a number out of range selects the
    // first or the last channel.
    if (TRadioSwApplHandler* sel = CalHandlers().AdjustChannel) sel->ChangeValueFromProgram(std::clamp(channel, 0, 3));
}

void SetAllChannelsBandForced(int value)
{
    gAllChsBandForced = true;
    // The destructor lowers the flag on the early return below as well as after an exception.
    struct TEnd {
        ~TEnd() { gAllChsBandForced = false; }
    } end;
    TRadioSwApplHandler* r = CalHandlers().AllChsBand;
    if (!r) return;
    // When the switch already shows the wanted item, setting it again would change nothing, so the
    // action is called directly and the channels still get the band.
    if (r->GetValueForProgram() == value) AllChsBandChanged(r);
    else r->ChangeValueFromProgram(value);
}

void ResetBranchValues()
{
    // Affects only the channel chosen for adjustment, but there every band: 3 bands with 8
    // branches of gain and offset make 48 values.
    const int c = GetAdjustChannel();
    for (int b = 0; b < 3; ++b)
        for (int j = 0; j < 8; ++j) {
            SilentSet(BranchGain(c, b, j), 0);
            SilentSet(BranchOffset(c, b, j), 0);
        }
}

void ApplyAdjCalVolt(bool on)
{
    // Runs one step and turns an exception into a message with the step's name. The steps after it
    // still run, so an error on one channel does not keep the others or the calibrator output from
    // being set.
    auto guarded = [](const char* prefix, auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            platform::Dialogs().MessageDlg(QLatin1String(prefix) + QString::fromUtf8(e.what()),
                                           platform::TMsgDlgType::mtError, platform::mbOK);
        }
    };
    const int last = GetLastChannelIndex();
    guarded("trch ", [&] {
        // Each present channel has a guard of its own inside the common one, so an error on the
        // second channel leaves the third to be set as usual. Switching off sets 0 V.
        for (int c = 0; c <= last && c < 4; ++c)
            guarded("hnd_ChsCalVoltage ", [&] { SetCalibratorVoltSetting(c, on ? GetCalVoltage() : 0.0); });
    });
    guarded("hnd_IP_calwfm ", [&] { SetCalibratorOutWfmSetting(on ? 1 : 0); });
    guarded("hnd_IO_CalVoltage ", [&] { SetCalibratorOutVoltageSetting(on ? 1.0 : 0.0); });
    const TCalibrationHandlers& t = CalHandlers();
    // The state of the switch decides which constants make sense to edit. With the voltage on, the
    // voltage codes are open and the zero codes closed; with it off, the reverse holds. For an
    // absent channel both are disabled.
    SilentDisable(t.CalVoltage, !on);
    for (int c = 0; c < 4; ++c) {
        const bool present = c <= last;
        SilentDisable(t.ZeroCode[c], !present || on);
        SilentDisable(t.VoltageCode[c], !present || !on);
    }
    SilentDisable(t.OutCalZero, on);
    SilentDisable(t.OutCal1V, !on);
}

void SwitchAdjCalVoltOff()
{
    TOnOffAppleHandler* s = CalHandlers().AdjCalVolt;
    if (!s) return;
    // When the switch is already off, the action is called directly, so the outputs are put to
    // their off state even if something else has set them meanwhile.
    if (s->GetValueForProgram()) s->ChangeValueFromProgram(false);
    else AdjCalVoltChanged(s);
}

void ShowInterpLastAmplitude(int amplitude)
{
    TLabelApplHandler* l = CalHandlers().InterpLastAmplit;
    if (!l) return;
    // At least 1 is used as the divisor, so equal or crossed levels cannot cause a division by
    // zero or a negative percentage base.
    const double full = std::max(1.0, double(GetInterpHighLevel() - GetInterpLowLevel()));
    // With the levels 10000 and 50000 the full amplitude is 40000. An amplitude of 39000 gives
    // 97.50 % and stays plain, while 38000 gives 95.00 % and turns the label red.
    const double percent = amplitude / full * 100;
    l->ChangeValueFromProgram(DotFormat(QStringLiteral("%d (%.2f%%)"), amplitude, percent));
    // Red (red in the low byte) beyond 4 % from the full amplitude.
    if (std::fabs(percent - 100) > 4) l->setBG_Color(0x0000FF);
    else l->setBG_Color(0);
}

void RefreshInterpAmplitudeLabels()
{
    // Works on the cached levels, so UpdateInterpCache has to run before this after a change. With
    // 10000 and 50000 the label reads "40000 (10000)", the second number being a quarter in whole
    // codes.
    const int d = GetInterpHighLevel() - GetInterpLowLevel();
    if (TLabelApplHandler* l = CalHandlers().InterpAmplit100)
        l->ChangeValueFromProgram(QStringLiteral("%1 (%2)").arg(d).arg(d / 4));
    CalState().Amplitude100 = d;
    // The full amplitude is shown as the last one too, so the label starts again at 100.00 % until
    // a measured amplitude replaces it.
    ShowInterpLastAmplitude(d);
}

void SetInterpLevelsFromCalibration(int low, int high)
{
    TIntEditApplHandler* l = CalHandlers().InterpLowLvl;
    TIntEditApplHandler* h = CalHandlers().InterpHighLvl;
    if (!l || !h) {
        // Before the handlers exist, the levels go only to the cache; no limits are checked and
        // nothing is marked.
        SetInterpLevels(low, high);
        return;
    }
    // Set the one that keeps the gap first.
    if (low >= h->GetValueForProgram()) {
        // With 10000 and 50000 set and 52000 and 60000 wanted, high goes first. Setting low first
        // would leave high below it, and InterpLevelChanged would push high to 53600 before its
        // real value arrived.
        h->ChangeValueFromProgram(high);
        l->ChangeValueFromProgram(low);
    } else {
        l->ChangeValueFromProgram(low);
        h->ChangeValueFromProgram(high);
    }
}

void WarnAdjustmentChangesLost()
{
    const bool access = CalibrationHost().AdjustmentAccessGranted && CalibrationHost().AdjustmentAccessGranted();
    // The warning appears only when factory changes are pending and the adjustment access is
    // granted. In the other cases the marks stay untouched.
    if (!SmFlashChange().GetChangeFactory(camAll) || !access) return;
    platform::Dialogs().MessageDlg(QStringLiteral("Adjustmet changes will be lost!"),
                                   platform::TMsgDlgType::mtInformation, platform::mbYes);
    // Only the marks are dropped, after the message has been closed, which also disables the
    // factory write commands. The constants themselves are not restored here.
    SmFlashChange().SetChangeFactory(camAll, false);
}

void SetAutocalResult(int value) { SilentSet(CalHandlers().AutocalResult, value); }
int GetAutocalResult() { return int(SilentValue(CalHandlers().AutocalResult)); }
