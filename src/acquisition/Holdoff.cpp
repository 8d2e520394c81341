/*
 * Keeps the trigger holdoff and the pattern lock: one mode setting (time, random, events or one of
 * the two pattern modes) leads, and two narrower selectors mirror it. A change runs through the
 * before and after actions of the mode's handler, which compare old and new mode, measure the
 * trigger frequency when event counting begins and send the result to the instrument. From that
 * frequency and the pattern length follow the event multiplicity, the register codes and the
 * limits of the pattern delay. The handler table, the state struct and the singleton are shared by
 * all of it, and registration resets them, so it must come first. The last part steps the eye-line
 * scan through the pattern's bits and keeps each bit's averages apart.
 */
#include "acquisition/Holdoff.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcqTopTexts.h"
#include "acquisition/AcqTraceSink.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/RunBreak.h"
#include "acquisition/TrigFreqMeasure.h"
#include "acquisition/TriggerSettings.h"
#include "common/EngNumber.h"
#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/Dlg555.h"
#include "framework/EditHandlers.h"
#include "framework/LanguageStrings.h"
#include "framework/OtherHandlers.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "framework/TreeLookup.h"
#include "framework/UndoBuffer.h"
#include "instrument/demo/DemoWordStream.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/EyeLineBuffers.h"
#include "waveforms/SetupFiles.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

// Called with the bit rate after the automatic pattern mode was applied, except while the lock
// reset action passes through Time and back.
THook<void(double)> AutoPatternModeEnteredHook{"AutoPatternModeEntered"};

// The pointers belong to one command tree. When the tree's generation has moved on, the whole
// table is emptied, so that a handler of a discarded tree is not used; the accessors then fall
// back to the values in the state struct or to fixed defaults.
THoldoffHandlers& HoldoffHandlers()
{
    static THoldoffHandlers h;
    if (h.Generation != RootTreeGeneration()) h = THoldoffHandlers();
    return h;
}
THook<bool()> PatternSearchWindowOpenHook{"PatternSearchWindowOpen"};

namespace {

// What must outlive one change action. PrevMode is where a failed entry into event counting
// returns, LastNonPatternMode is where switching the pattern lock off returns, and EventModeBefore
// tells the after action whether event counting was already in effect.
struct THoldoffState {
    THoldoffAndPatternMode PrevMode = hpmTime;
    THoldoffAndPatternMode LastNonPatternMode = hpmTime;
    bool EventModeBefore = false;
    bool ScanRestart = false;
    // Set only while the reset action re-enters its mode, to hold back the call of
    // AutoPatternModeEnteredHook.
    bool PattLockReset = false;
    // Values used while no command tree exists.
    THoldoffAndPatternMode Mode = hpmTime;
    double HoldoffTime = 2e-6;
    int PatternLength = 127;
};

THoldoffState& Holdoff()
{
    static THoldoffState s;
    return s;
}

// Both pattern modes count events too, so a step from Events to Pattern does not leave the event
// mode.
bool IsEventMode(int m) { return m == hpmEvents || m == hpmPattern || m == hpmAutoPatt; }
bool IsPatternMode(int m) { return m == hpmPattern || m == hpmAutoPatt; }

// True for a change by a control or a remote command. Changes by the program, a setup or undo do
// not count, which keeps the mirrors from acting on their own updates and the user's values from
// being overwritten by limits.
bool FromControlOrRemote(const TAppleHandler* h)
{
    const TWhoChangedVariable w = h->GetWhoChangedVariableWithoutAssert();
    return w == wcvFromSwitcherA || w == wcvFromGPIBA;
}

bool NotFromProgram(const TAppleHandler* h)
{
    const TWhoChangedVariable w = h->GetWhoChangedVariableWithoutAssert();
    return w == wcvFromSwitcherA || w == wcvFromGPIBA || w == wcvFromSetupUndoA;
}

bool IsLowJitterFreeRun() { return GetLowJitterFullMode() == ljmFreeRun; }

// The demo instrument's signal repeats the pattern length while the holdoff
// counts events.
void TellDemoPatternLength()
{
    SetDemoTriggerPattern(IsEventMode(GetHoldoffAndPatternMode()),
                          ValueOr(HoldoffHandlers().PattLen, Holdoff().PatternLength));
}

// The plain values lower layers read (waveforms/AcquisitionState.h) follow the settings.
void PublishHoldoffState();

} // namespace

// ============================================================================
// THoldoffModeObj
// ============================================================================

THoldoffModeObj::THoldoffModeObj() = default;

THoldoffModeObj::~THoldoffModeObj() { delete FTimer; }

THoldoffModeObj& THoldoffModeObj::Instance()
{
    static THoldoffModeObj o;
    return o;
}

// Deleting the timer also drops a frequency check that is still pending. The frequency 0 stands
// for "not measured yet", which the multiplicity and the holdoff time test for.
void THoldoffModeObj::Reset()
{
    delete FTimer;
    FTimer = nullptr;
    FHoldoffByEventsFreq = 0;
    FExtDivider = 1;
    FEventsOrPatternLength = 127;
    FPatternLock = false;
    FMinHoldoffSec = 2e-6;
    FEveryBit = false;
    FHoff_By_Events = false;
    FKratnostjPatternaOrEvents = 1;
    FMustMeasFreq = false;
    FFindPatternTrigger_Calibration_Process = false;
    FTriggerFreq = 0;
    FInputDividerForTrig = 1;
    FFreqMeterDivider = 1;
}

double THoldoffModeObj::GetFreqMeterFreq() const
{
    return FTriggerFreq / (FFreqMeterDivider <= 0 ? 1 : FFreqMeterDivider);
}

// The ratio of the input frequency to the frequency at which events are counted, rounded and at
// least 1: 2.5 GHz against 156.25 MHz gives 16. Before a usable measurement it is 1 or 2, matching
// the halving that MeasureHoldoffByEventsFreq applies without the full-rate meter.
int32_t THoldoffModeObj::SummaryInternalHoffByEventsDivideger() const
{
    const double input = GetInputFreq();
    if (FHoldoffByEventsFreq > 100 && input > 1000) {
        const int64_t d = NearestInt64(input / FHoldoffByEventsFreq);
        return d == 0 ? 1 : int32_t(std::clamp<int64_t>(d, -2147483647, 2147483647));
    }
    return IsFreqMeterFullRate() ? 1 : 2;
}

int32_t THoldoffModeObj::GetSummaryAllHoffByEventsDividers() const
{
    return SummaryInternalHoffByEventsDivideger() * FExtDivider;
}

void THoldoffModeObj::SetExtDivider(int32_t v)
{
    if (v == FExtDivider) return;
    FExtDivider = v;
    RecalcEventsMultiplicity();
    UpdateDataRateText();
}

void THoldoffModeObj::SetFindPatternTrigger_Calibration_Process(bool v)
{
    if (v == FFindPatternTrigger_Calibration_Process) return;
    FFindPatternTrigger_Calibration_Process = v;
    RecalcEventsMultiplicity();
}

// Valid are the powers of two from 1 to 32 that do not exceed the instrument's own maximum.
void THoldoffModeObj::SetFreqMeterDivider(int32_t d)
{
    FFreqMeterDivider = d;
    const bool ok = (d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32) && d <= QueryFreqMeterMaxDivider();
    if (!ok) KASSERT_FAIL(QStringLiteral("Bad Divider Value (") + QString::number(d) + QLatin1Char(')'));
}

void THoldoffModeObj::SetHoff_By_Events(bool v)
{
    if (v == FHoff_By_Events) return;
    FHoff_By_Events = v;
    RecalcEventsMultiplicity();
}

// Changes within about one percent are taken as the same frequency, so small differences between
// measurements do not send a new length: 100 MHz stored and 100.5 MHz measured give 0.995 and
// nothing happens. After a reset the stored 0 gives the ratio 0, so the first value is taken.
void THoldoffModeObj::SetHoldoffByEventsFreq(double f)
{
    if (std::fabs(f) < 1e-15) return;
    const double r = FHoldoffByEventsFreq / f;
    if (r >= 0.99 && r <= 1.01) return;
    FHoldoffByEventsFreq = f;
    RecalcEventsMultiplicity();
}

void THoldoffModeObj::SetInputDividerForTrig(int32_t v)
{
    if (v == FInputDividerForTrig) return;
    FInputDividerForTrig = v;
    UpdateDataRateText();
}

// The same one percent band as for the frequency; a minimum of 0 is ignored because it would be
// divided by.
void THoldoffModeObj::SetMinHoldoffSec(double s)
{
    if (s == 0) return;
    const double r = FMinHoldoffSec / s;
    if (r >= 0.99 && r <= 1.01) return;
    FMinHoldoffSec = s;
    RecalcEventsMultiplicity();
}

void THoldoffModeObj::SetEventsOrPatternLength(int32_t v)
{
    if (v == FEventsOrPatternLength) return;
    FEventsOrPatternLength = v;
    RecalcEventsMultiplicity();
}

// While the lock is on, a timer asks for a frequency check after three seconds. The timeout only
// sets a flag and stops the timer; the measured frequency is judged later in
// CheckAndCorrectFreqForPatternLockMode, which starts the timer again.
void THoldoffModeObj::SetPatternLock(bool on)
{
    if (on) {
        if (!FTimer) {
            FTimer = new QTimer();
            FTimer->setInterval(3000);
            QObject::connect(FTimer, &QTimer::timeout, [this] {
                FMustMeasFreq = true;
                FTimer->stop();
            });
        }
        // A repeated switching on starts the three seconds anew, even when the lock was on
        // already.
        FTimer->start();
    } else {
        if (FTimer) FTimer->stop();
        FMustMeasFreq = false;
    }
    // The multiplicity depends on the lock, so it is worked out again only when the lock really
    // changed.
    if (on != FPatternLock) {
        FPatternLock = on;
        RecalcEventsMultiplicity();
    }
}

void THoldoffModeObj::SetTriggerFreq(double f)
{
    if (f == FTriggerFreq) return;
    FTriggerFreq = f;
    UpdateDataRateText();
}

void THoldoffModeObj::UpdateDataRateText()
{
    if (auto* l = HoldoffHandlers().DataRateLabel)
        l->ChangeValueFromProgram(FormatValueWithEngPrefix(ammBoth, 6, false, GetBitRate()) + QStringLiteral("Bit/s"));
}

// Finds how many repetitions of the pattern (or event count) the holdoff must span to reach the
// minimum holdoff time, then sends the total number of events. Without event counting, or with no
// measured frequency, nothing is touched and the last multiplicity stays.
void THoldoffModeObj::RecalcEventsMultiplicity()
{
    if (!FHoff_By_Events) return;
    const double f = FHoldoffByEventsFreq;
    if (std::fabs(f) < 1) return;
    const int32_t L = FEventsOrPatternLength;
    // Duration of one repetition. With 127 events at 150 MHz it is about 0.847 us.
    const double T = double(L) / f;
    if (T < 3.5e-10) return;
    int64_t k = 1;
    if (T < FMinHoldoffSec) {
        // The rounded quotient may fall short, so it is raised by one if needed: 2 us / 0.847 us
        // is 2.36, rounded 2, but two repetitions last only 1.69 us, so 3 are used.
        k = NearestInt64(FMinHoldoffSec / T);
        if (T * double(k) < FMinHoldoffSec) ++k;
    }
    // Under the pattern lock a pattern of up to 32767 bits is spanned at least twice, except
    // during the calibration process that sets the flag.
    if (!FFindPatternTrigger_Calibration_Process && FPatternLock && L <= 32767 && k == 1) k = 2;
    FKratnostjPatternaOrEvents = int32_t(std::clamp<int64_t>(k, 1, 2147483647));
    // Must follow the new frequency and length, since the divider and the pattern's form decide
    // how far the delay can go.
    CorrectLimitsOfStartBitAndScanBits();
    // The product is formed in 64 bits and clamped, because 8000000 events times a multiplicity of
    // 269 already exceed a 32-bit number.
    SendHoldoffPatternLength(int32_t(std::clamp<int64_t>(int64_t(GetHoldoffEvents()) * k, 0, 2147483647)));
    // The text of the event setting contains the multiplicity, so it is redrawn although its value
    // is unchanged.
    if (auto* e = HoldoffHandlers().Events) e->UpdateAllSwitchers();
}

void THoldoffModeObj::CorrectLimitsOfStartBitAndScanBits()
{
    const int64_t L = FEventsOrPatternLength;
    // True for lengths of the form 2^n - 1 up to 32767, such as 127, where 128 & 127 is 0. For
    // these each single bit can be reached even when events are divided, see
    // GetCodeOfRegisterForBit.
    FEveryBit = L > 0 && L < 32768 && ((L + 1) & L) == 0;
    const int64_t D = std::max<int64_t>(1, GetSummaryAllHoffByEventsDividers());
    // The largest delay value is the smaller of a - 7 and b. With 127 bits it is min(247, 126) =
    // 126, one value per bit. With 100 bits and a divider of 16 a step covers 16 bits, so b is 7 -
    // 1 = 6 and the last step starts at bit 96.
    const int64_t a = FEveryBit ? 2 * L : L;
    int64_t b;
    if (FEveryBit) {
        b = L - 1;
    } else {
        b = L / D;
        if (L % D != 0) ++b;
        b -= 1;
    }
    const int64_t m = std::clamp<int64_t>(std::min(a - 7, b), 0, 65535);
    if (auto* d = HoldoffHandlers().PattDelay) d->ChangeConditions(TChangedConditions{.Max = double(m)});
    // The room for scan bits is counted from the delay's maximum, so it is updated after that
    // maximum.
    UpdatePattScanBitsLimit();
}

// Turns a bit number into the delay code, counted in divided events. For lengths 2^n - 1 it looks
// for the code whose product with the divider D leaves the bit as remainder modulo the length.
// With 127 bits and D = 16 bit 1 gives 1 * 8 = 8, and 8 * 16 = 128 is one bit past a whole
// pattern.
int32_t THoldoffModeObj::GetCodeOfRegisterForBit(int32_t bit) const
{
    if (!FEveryBit) return bit;
    const int64_t L = FEventsOrPatternLength;
    const int64_t D = std::max<int64_t>(1, GetSummaryAllHoffByEventsDividers());
    const double x = double(L + 1) / double(D);
    int64_t c = 0;
    // With a divider above L + 1 the factor x is below 1, and whole patterns are added to make the
    // product even out. For 7 bits, D = 16 and bit 1, c is 7 and the code (1 + 7) * 0.5 = 4; 4 *
    // 16 = 64 leaves 1 modulo 7.
    if (D > L + 1) c = L * (int64_t(bit) % (D / (L + 1)));
    const int64_t code = NearestInt64(double(int64_t(bit) + c) * x);
    return int32_t(L > 0 ? code % L : code);
}

// Acts only after the timer has asked for it. An input frequency below 977 kHz ends the event
// mode's pattern lock by going back to the last mode without a pattern; during the start phase
// this happens without the warning.
void THoldoffModeObj::CheckAndCorrectFreqForPatternLockMode()
{
    THoldoffModeObj& o = Instance();
    if (!o.FMustMeasFreq) return;
    o.FMustMeasFreq = false;
    if (IsHoldoffByEvents() && o.GetInputFreq() < 977e3) {
        if (!IsUnitStartPhase()) ShowLowTriggerFrequencyWarning();
        ReturnToLastNonPatternMode();
    }
    // The flag was cleared above and the timer had stopped itself, so the next check needs a new
    // start while the lock is still on.
    if (o.FPatternLock && o.FTimer) o.FTimer->start();
}

// ============================================================================
// THoldoffTimeLimitator
// ============================================================================

THoldoffTimeLimitator& THoldoffTimeLimitator::Instance()
{
    static THoldoffTimeLimitator l;
    return l;
}

namespace {
void UpdateLimitColours();
}

// Takes a new lower limit for the holdoff times, ignoring changes of up to one percent, and gives
// it to the three time settings as their minimum, kept between 0.5 us and 1e10 s.
void THoldoffTimeLimitator::SetHoldoffTimeLimit(double t)
{
    const double old = FHoldoffTimeLimit;
    const bool differs = old == 0 ? t != 0 : std::fabs(t - old) > std::fabs(old) * 0.01;
    if (!differs) return;
    FHoldoffTimeLimit = t;
    const double m = std::min(std::max(5e-7, t), 1e10);
    const THoldoffHandlers& hh = HoldoffHandlers();
    for (TDoubleEditApplHandler* h : {hh.Time, hh.RandMin, hh.RandMax})
        if (h) h->ChangeConditions(TChangedConditions{.Min = m});
    const THoldoffAndPatternMode mode = GetHoldoffAndPatternMode();
    // The settings are set anew from the user's own values, not from their present ones. A time
    // that a higher limit had pushed up thus comes back to the user's choice when the limit falls.
    // In random mode the plain time follows the lower random bound.
    if (mode == hpmTime) {
        ChangeHandler(hh.Time, ValueOr(hh.UserTime, 2e-6));
    } else if (mode == hpmRandom) {
        ChangeHandler(hh.RandMin, ValueOr(hh.UserRandMin, 2e-6));
        ChangeHandler(hh.RandMax, ValueOr(hh.UserRandMax, 1e-3));
        ChangeHandler(hh.Time, ValueOr(hh.UserRandMin, 2e-6));
    }
    UpdateLimitColours();
}

// ============================================================================
// Change actions
// ============================================================================

namespace {

// Marks a setting that lies more than 1 ns above what the user chose. Without a user value the
// setting is compared with itself and stays unmarked.
void UpdateLimitColours()
{
    const THoldoffHandlers& hh = HoldoffHandlers();
    const struct {
        TDoubleEditApplHandler* Setting;
        TDoubleEditApplHandler* User;
    } rows[] = {{hh.Time, hh.UserTime}, {hh.RandMin, hh.UserRandMin}, {hh.RandMax, hh.UserRandMax}};
    for (const auto& r : rows)
        if (auto* h = r.Setting)
            h->SetColorRedYellow(h->GetValueForProgram() > ValueOr(r.User, h->GetValueForProgram()) + 1e-9);
}

// With a command tree the change goes through the mode's handler and its actions; without one only
// the stored mode and the published values change.
void SetModeFromProgram(THoldoffAndPatternMode mode)
{
    if (auto* m = HoldoffHandlers().Mode) {
        m->ChangeValueFromProgram(int(mode));
    } else {
        Holdoff().Mode = mode;
        PublishHoldoffState();
    }
}

// Runs before the change, while the old mode can still be read. The after action relies on what is
// kept here to tell an entry into event counting from a change within it.
void ModeBefore(TAppleHandler*)
{
    const THoldoffAndPatternMode cur = GetHoldoffAndPatternMode();
    Holdoff().EventModeBefore = IsEventMode(cur);
    Holdoff().PrevMode = cur;
    if (!IsPatternMode(cur)) Holdoff().LastNonPatternMode = cur;
}

// A mirror acts only for a control or a remote command.
void ApplyMirrorResult(THoldoffAndPatternMode mode)
{
    if (mode == GetHoldoffAndPatternMode()) return;
    UndoStartPutting();
    SetModeFromProgram(mode);
}

// The three choices carry the numbers of the first three modes. Choosing Events here while a
// pattern mode is on therefore ends the pattern lock.
void HoldoffMdMirror(TAppleHandler* h)
{
    if (!FromControlOrRemote(h)) return;
    const int v = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    ApplyMirrorResult(THoldoffAndPatternMode(std::clamp(v, 0, 2)));
}

void PatternLockMirror(TAppleHandler* h)
{
    if (!FromControlOrRemote(h)) return;
    const int v = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    // The selector's order is Off, AutoDetect, Manual, so 1 and 2 stand the other way round than
    // the modes Pattern and AutoPatt.
    const THoldoffAndPatternMode mode = v == 0 ? Holdoff().LastNonPatternMode : v == 1 ? hpmAutoPatt : hpmPattern;
    ApplyMirrorResult(mode);
}

// Shows the mode on both selectors; the tables are indexed by mode. AutoPatt (4) reads as Events
// on the first and as 1, AutoDetect, on the second.
void SetMirrors(THoldoffAndPatternMode mode)
{
    static const int kHoldoffMd[5] = {0, 1, 2, 2, 2};
    static const int kLock[5] = {0, 0, 0, 2, 1};
    ChangeHandler(HoldoffHandlers().HoldoffMd, kHoldoffMd[mode]);
    ChangeHandler(HoldoffHandlers().PatternLockMode, kLock[mode]);
}

// Brings events, enabled controls and instrument in line with the mode. Three cases are told
// apart: entering event counting, leaving it, and staying outside it. A change among the event
// modes sends no mode, as counting already runs.
void ApplyHoldoffAndPatternMode()
{
    const THoldoffAndPatternMode mode = GetHoldoffAndPatternMode();
    const bool event = IsEventMode(mode);
    const bool pattern = IsPatternMode(mode);
    const THoldoffHandlers& hh = HoldoffHandlers();
    if (mode == hpmPattern) ChangeHandler(hh.Events, ValueOr(hh.PattLen, 127));
    TellDemoPatternLength();
    if (!pattern) ChangeHandler(hh.PattEyeLine, false);
    EnableHandler(hh.PattEyeLine, pattern);
    EnableHandler(hh.DataRateLabel, pattern);
    EnableHandler(hh.Events, mode == hpmEvents);
    // The holdoff time has no say while events are counted or in the low-jitter free run.
    EnableHandler(hh.Time, !event && !IsLowJitterFreeRun());

    THoldoffModeObj& o = THoldoffModeObj::Instance();
    bool entered = false;
    if (event && !Holdoff().EventModeBefore) {
        SetDemoPatternLock(true);
        BreakAcquisition(true);
        // The frequency must be known before event counting is switched on, since
        // SetHoff_By_Events works out and sends the length from it. If the input is too slow, the
        // previous mode is restored and the rest is skipped.
        if (!SearchFreqMeterDivider()) {
            ShowLowTriggerFrequencyWarning();
            Holdoff().EventModeBefore = false;
            SetModeFromProgram(Holdoff().PrevMode);
            o.SetHoff_By_Events(false);
            return;
        }
        o.SetHoff_By_Events(true);
        // The instrument gets the plain event mode for the pattern modes as well; they differ only
        // in how the program chooses the count.
        SendHoldoffMode(hpmEvents, kSendNormal);
        entered = true;
    } else if (!event && Holdoff().EventModeBefore) {
        o.SetHoff_By_Events(false);
        SendHoldoffMode(mode, kSendNormal);
        SetDemoPatternLock(false);
    } else if (!event) {
        SendHoldoffMode(mode, kSendNormal);
    }
    // Kept here too, because RefreshHoldoffHandlers runs this action without the before action.
    // Its second run of the mode then finds event counting in effect and does not search the
    // frequency again.
    Holdoff().EventModeBefore = event;
    if ((entered || event) && mode == hpmAutoPatt && !Holdoff().PattLockReset) {
        AutoPatternModeEnteredHook(o.GetBitRate());
    }
}

// The published values and mirrors are updated first, as applying the mode may itself change the
// mode. The eye-line state comes after it, because leaving the pattern modes switches that setting
// off.
void OnHoldoffPatternModeChange(TAppleHandler* h)
{
    if (h) Holdoff().Mode = THoldoffAndPatternMode(static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram());
    PublishHoldoffState();
    SetMirrors(GetHoldoffAndPatternMode());
    ApplyHoldoffAndPatternMode();
    UpdateEyeLineMode();
    RefreshShownPages(SMTrig);
}

// In event modes the events follow the pattern length.
void CopyPattLenToEvents()
{
    const THoldoffHandlers& hh = HoldoffHandlers();
    if (IsEventMode(GetHoldoffAndPatternMode())) ChangeHandler(hh.Events, ValueOr(hh.PattLen, 127));
}

// Only a value from a control or a remote command becomes the user's value. One raised by the
// limit must not replace it, or the way back in SetHoldoffTimeLimit would be lost.
void HoldoffTimeAction(TAppleHandler* h)
{
    const double v = static_cast<TDoubleEditApplHandler*>(h)->GetValueForProgram();
    Holdoff().HoldoffTime = v;
    if (FromControlOrRemote(h)) ChangeHandler(HoldoffHandlers().UserTime, v);
    SendHoldoffTime(kSendNormal, v);
    CopyPattLenToEvents();
    UpdateLimitColours();
}

// Keeps the random bounds in order: a minimum of 2 ms with a maximum of 1 ms lifts the maximum to
// 2 ms. The 1 ns tolerance keeps this action and RandMaxAction from pushing each other back and
// forth over rounding.
void RandMinAction(TAppleHandler* h)
{
    const double v = static_cast<TDoubleEditApplHandler*>(h)->GetValueForProgram();
    if (FromControlOrRemote(h)) ChangeHandler(HoldoffHandlers().UserRandMin, v);
    if (GetHoffRandMax() < v - 1e-9) ChangeHandler(HoldoffHandlers().RandMax, v);
    UpdateLimitColours();
    SendHoldoffRandomLimit(false, v);
}

void RandMaxAction(TAppleHandler* h)
{
    const double v = static_cast<TDoubleEditApplHandler*>(h)->GetValueForProgram();
    if (FromControlOrRemote(h)) ChangeHandler(HoldoffHandlers().UserRandMax, v);
    if (GetHoffRandMin() > v + 1e-9) ChangeHandler(HoldoffHandlers().RandMin, v);
    UpdateLimitColours();
    SendHoldoffRandomLimit(true, v);
}

// The running acquisition is broken first, as its waveforms belong to the old count. The new count
// then leads to a new multiplicity and a new length for the instrument.
void EventsAction(TAppleHandler* h)
{
    BreakAcquisition(true);
    TellDemoPatternLength();
    THoldoffModeObj::Instance().SetEventsOrPatternLength(static_cast<TIntEditApplHandler*>(h)->GetValueForProgram());
}

// Shows the count and the factor behind it: 127 events with a total divider of 16 and a
// multiplicity of 2 read "127 × 32".
QString EventsText(double v, TAppleHandler*)
{
    const THoldoffModeObj& o = THoldoffModeObj::Instance();
    return FormatValueWithEngPrefix(ammNone, 12, false, v).trimmed() + QStringLiteral(" × ") +
           QString::number(int64_t(o.GetSummaryAllHoffByEventsDividers()) * o.FKratnostjPatternaOrEvents);
}

void PattLenAction(TAppleHandler* h)
{
    Holdoff().PatternLength = static_cast<TIntEditApplHandler*>(h)->GetValueForProgram();
    PublishHoldoffState();
    // Outside the event modes the length is only remembered and published; the event count keeps
    // its own value.
    if (!IsEventMode(GetHoldoffAndPatternMode())) return;
    ChangeHandler(HoldoffHandlers().Events, Holdoff().PatternLength);
    // A length typed by hand ends the automatic choice.
    if (NotFromProgram(h) && !PatternSearchWindowOpenHook() && GetPatternLockMode() == 1) SetModeFromProgram(hpmPattern);
}

void ExtDividerAction(TAppleHandler* h)
{
    THoldoffModeObj::Instance().SetExtDivider(static_cast<TIntEditApplHandler*>(h)->GetValueForProgram());
}

// Pattern bits per step of the delay setting: 1 where every bit can be reached, otherwise the
// total divider. With 16 a setting of 3 is shown as "48 bit", and PattDelayTyped turns a typed 48
// back into 3.
double PattDelayFactor()
{
    const THoldoffModeObj& o = THoldoffModeObj::Instance();
    return o.FEveryBit ? 1.0 : double(std::max(1, o.GetSummaryAllHoffByEventsDividers()));
}

QString PattDelayText(double v, TAppleHandler*)
{
    return FormatValueWithEngPrefix(ammNone, 6, false, v * PattDelayFactor()).trimmed() + QStringLiteral(" bit");
}

void PattDelayTyped(double& v, TAppleHandler*) { v /= PattDelayFactor(); }

// Also called with null by the eye-line switch, so the value is read from the handler table and
// not from the argument. The channels' points were taken at the old delay and are cleared, and the
// scan starts again at the new one.
void OnPattDelayChange(TAppleHandler*)
{
    PatternScanBits().PatternDelay = ValueOr(HoldoffHandlers().PattDelay, PatternScanBits().PatternDelay);
    PublishHoldoffState();
    Holdoff().ScanRestart = true;
    SendHoldoffEventsDelay(THoldoffModeObj::Instance().GetCodeOfRegisterForBit(PatternScanBits().PatternDelay),
                           PatternScanBits().PatternDelay, false);
    ClearChannelLiveTraces();
    UpdatePattScanBitsLimit();
    PatternScanBits().ScanBit = PatternScanBits().PatternDelay;
}

void PattAddDelayAction(TAppleHandler* h)
{
    const bool v = static_cast<TOnOffAppleHandler*>(h)->GetValueForProgram();
    SendHoldoffEventsAddDelay(v, PatternScanBits().PatternDelay);
}

// Makes the instrument lock anew by leaving event counting for Time and coming back after 30 ms,
// which repeats the whole entry with its frequency search. Outside the event modes it does
// nothing.
void ResetPattLockAction(TAppleHandler*)
{
    const THoldoffAndPatternMode mode = GetHoldoffAndPatternMode();
    if (!IsEventMode(mode)) return;
    if (auto* a = HoldoffHandlers().PattAddDelay) a->ChangeValueFromProgram(!a->GetValueForProgram());
    SetModeFromProgram(hpmTime);
    AcqPauseMs(30);
    Holdoff().PattLockReset = true;
    SetModeFromProgram(mode);
    Holdoff().PattLockReset = false;
}

void PattEyeLineAction(TAppleHandler*)
{
    BreakAcquisition(true);
    OnPattDelayChange(nullptr);
    UpdateEyeLineMode();
}

// Repeats a setting's effect without changing its value; a missing handler or one without an
// action is passed over.
void RunAction(TAppleHandler* h)
{
    if (h && h->AfterChange()) h->AfterChange()(h);
}

} // namespace

// ============================================================================
// Registration
// ============================================================================

void RegisterHoldoffHandlers(TRootTreeSpider* r)
{
    // State left by an earlier tree is dropped before the new handlers are created, since their
    // actions read it.
    Holdoff() = THoldoffState();
    PatternScanBits() = TPatternScanBits();
    THoldoffModeObj::Instance().Reset();
    THoldoffTimeLimitator::Instance().FHoldoffTimeLimit = 0;
    THoldoffHandlers& hh = HoldoffHandlers();
    hh = THoldoffHandlers();
    // Without the current generation the next call of HoldoffHandlers would empty the table while
    // it is being filled.
    hh.Generation = RootTreeGeneration();
    hh.Mode = r->AddRadioSwCommand(0, QStringLiteral("NOGPIB:Trig:HoffPattMd"),
                                   QStringLiteral("Time,Random,Events,Pattern,AutoPatt"), &OnHoldoffPatternModeChange,
                                   &ModeBefore);
    hh.HoldoffMd = r->AddRadioSwCommand(0, QStringLiteral("INSTR:Trig:HoldoffMd"), QStringLiteral("Time,Random,Events"),
                                        &HoldoffMdMirror);
    // Each time setting has a twin under NOGPIB without an action. The twin keeps the user's
    // choice, while the setting itself may be moved by limits or by the other random bound.
    auto time = [&](const char* path, double init, TApplChangeProc action) {
        return r->AddNumericSetting({.Path = QLatin1String(path), .Initial = init, .Unit = QStringLiteral("s"),
                              .MegaMicro = ammBoth, .Digits = 10, .Min = 5e-7, .Mid = 2e-6, .Max = 15,
                              .CoarseMode = tasm12510, .FineMode = tasmAccurasy, .FineStep = 0.002, .Atom = 4e-9,
                              .Increment = itHorizontal, .AfterChange = action});
    };
    hh.Time = time("Trig:HoldoffTime", 2e-6, &HoldoffTimeAction);
    hh.UserTime = time("NOGPIB:HoldoffTime", 2e-6, nullptr);
    hh.RandMin = time("Trig:HoffRandMin", 2e-6, &RandMinAction);
    hh.UserRandMin = time("NOGPIB:HoffRandMin", 2e-6, nullptr);
    hh.RandMax = time("Trig:HoffRandMax", 0.001, &RandMaxAction);
    hh.UserRandMax = time("NOGPIB:HoffRandMax", 0.001, nullptr);
    hh.Events = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Trig:HoldoffEvents"), .Initial = 127,
                                               .Digits = 9, .Min = 7, .Mid = 250, .Max = 8000000,
                                               .CoarseMode = tasm12510, .FineMode = tasmValueAbs, .FineStep = 1,
                                               .AfterChange = &EventsAction, .ToText = &EventsText});
}

void RegisterPatternLockHandlers(TRootTreeSpider* r)
{
    // Adds to the table that RegisterHoldoffHandlers has emptied, so it must run after that
    // function.
    THoldoffHandlers& hh = HoldoffHandlers();
    hh.PatternLockMode = r->AddRadioSwCommand(0, QStringLiteral("INSTR:Trig:PatternLockMode"),
                                              QStringLiteral("Off,AutoDetect,Manual"), &PatternLockMirror);
    hh.PattLen = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Trig:PattLen"), .Initial = 127,
                                               .MegaMicro = ammBoth, .Digits = 6, .Min = 7, .Mid = 127, .Max = 8388608,
                                               .CoarseMode = tasm24816, .FineMode = tasmValueAbs, .FineStep = 1,
                                               .AfterChange = &PattLenAction});
    hh.ExtDivider = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Trig:ExtDivider"), .Initial = 1, .Digits = 1,
                                               .Min = 1, .Mid = 1, .Max = 16, .CoarseMode = tasm24816,
                                               .AfterChange = &ExtDividerAction});
    hh.DataRateLabel =
        r->AddLabelApplHandler(QStringLiteral("Data Rate Lbl"), QStringLiteral("None"), QStringLiteral("SHADOW:Trig:DRateLabel"));
    hh.PattDelay = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Trig:PattDelay"), .Initial = 0,
                                               .Unit = QStringLiteral("bit"), .Digits = 6, .Min = 0, .Mid = 32,
                                               .Max = 65535, .CoarseMode = tasm24816, .FineMode = tasmValueAbs,
                                               .FineStep = 1, .AfterChange = &OnPattDelayChange,
                                               .ToText = &PattDelayText, .AdjustTyped = &PattDelayTyped});
    hh.PattAddDelay = r->AddOnOffCommand(false, QStringLiteral("Trig:PattAddDelay"), &PattAddDelayAction);
    hh.PattAddDelay->SetInvisible(true);
    r->AddSideMenuCommand(QStringLiteral("Trig:ResetPattLock"), &ResetPattLockAction);
    hh.PattEyeLine = r->AddOnOffCommand(false, QStringLiteral("Trig:PattEyeLine"), &PattEyeLineAction);
    hh.PattScanBits = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("Trig:PattScanBits"), .Initial = 1, .Digits = 6,
                                               .Min = 1, .Mid = 16, .Max = 1024, .CoarseMode = tasm24816,
                                               .FineMode = tasmValueAbs, .FineStep = 1});
    r->AddLabelApplHandler(QStringLiteral("Int Divider Lbl"), QStringLiteral("None"), QStringLiteral("SHADOW:Trig:DividerLabel"))
        ->SetInvisible(true);
    r->AddLabelApplHandler(QStringLiteral("Pattern Bit"), QStringLiteral("Pattern Bit"),
                           QStringLiteral("SHADOW:Trig:PatternBitLabel"));
    ApplyHoldoffTimeMax();
    PublishHoldoffState();
}

void RefreshHoldoffHandlers()
{
    const THoldoffHandlers& hh = HoldoffHandlers();
    const TTriggerHandlers& t = TriggerHandlers();
    // The minimum is opened to its lowest value before the settings are applied; a limit found
    // later raises it again.
    if (hh.Time) hh.Time->ChangeConditions(TChangedConditions{.Min = 5e-7});
    // The order matters and some entries stand twice: the holdoff mode runs before the events and
    // delay, which depend on its measured frequency, and again at the end.
    for (TAppleHandler* h : std::initializer_list<TAppleHandler*>{
             t.Style, t.Source, t.Mode, hh.Time, t.Mode, hh.Mode, hh.RandMin, hh.RandMax, hh.Events, hh.PattAddDelay,
             hh.PattDelay, hh.Mode})
        RunAction(h);
    // Sent explicitly, as the mode's action sends nothing when event counting was already in
    // effect.
    SendHoldoffMode(GetHoldoffAndPatternMode(), kSendNormal);
    PublishHoldoffState();
}

void ForgetHoldoffState()
{
    Holdoff() = THoldoffState();
    PatternScanBits() = TPatternScanBits();
    THoldoffModeObj::Instance().Reset();
    PublishHoldoffState();
}

// ============================================================================
// Accessors
// ============================================================================

THoldoffAndPatternMode GetHoldoffAndPatternMode()
{
    if (auto* m = HoldoffHandlers().Mode)
        return THoldoffAndPatternMode(std::clamp(m->GetValueForProgram(), 0, 4));
    return Holdoff().Mode;
}

void SetHoldoffAndPatternMode(THoldoffAndPatternMode mode) { SetModeFromProgram(mode); }

bool IsPatternHoldoffMode() { return IsPatternMode(GetHoldoffAndPatternMode()); }
int GetPatternLockMode() { return GetValueForProgram(HoldoffHandlers().PatternLockMode); }
int GetInstrHoldoffMode() { return GetValueForProgram(HoldoffHandlers().HoldoffMd); }
int GetHoldoffEvents() { return ValueOr(HoldoffHandlers().Events, 127); }
void ChangeTrigPatternLength(int bits)
{
    if (auto* h = HoldoffHandlers().PattLen) {
        h->ChangeValueFromProgram(bits);
    } else {
        Holdoff().PatternLength = bits;
        PublishHoldoffState();
    }
}
void ChangeTrigPatternDelay(int bits)
{
    if (auto* h = HoldoffHandlers().PattDelay) {
        h->ChangeValueFromProgram(bits);
    } else {
        PatternScanBits().PatternDelay = bits;
        PublishHoldoffState();
    }
}
double GetHoffRandMin() { return ValueOr(HoldoffHandlers().RandMin, 2e-6); }
double GetHoffRandMax() { return ValueOr(HoldoffHandlers().RandMax, 1e-3); }

bool IsPatternEyeLineMode()
{
    return IsPatternHoldoffMode() && GetValueForProgram(HoldoffHandlers().PattEyeLine);
}
bool IsPatternEyeLineAveraging() { return IsPatternEyeLineMode() && GetAcqModeRaw() == 1; }

// The length's own action copies it to the events only in an event mode; setting both here keeps
// them equal in the other modes too.
void SetPatternLength(int n)
{
    ChangeTrigPatternLength(n);
    ChangeHandler(HoldoffHandlers().Events, n);
}

void ReturnToLastNonPatternMode() { SetModeFromProgram(Holdoff().LastNonPatternMode); }

// The holdoff in seconds. While events are counted it is events times multiplicity over the event
// frequency: 127 * 2 / 100 MHz = 2.54 us. Until a frequency is known the time setting is returned.
double HoldoffTimeOfSettings()
{
    if (!IsHoldoffByEvents()) return ValueOr(HoldoffHandlers().Time, Holdoff().HoldoffTime);
    const THoldoffModeObj& o = THoldoffModeObj::Instance();
    if (o.FHoldoffByEventsFreq == 0) return ValueOr(HoldoffHandlers().Time, Holdoff().HoldoffTime);
    return double(GetHoldoffEvents()) * o.FKratnostjPatternaOrEvents / o.FHoldoffByEventsFreq;
}

void ChangeHoldoffTime(double seconds)
{
    if (auto* h = HoldoffHandlers().Time) h->ChangeValueFromProgram(seconds);
    else Holdoff().HoldoffTime = seconds;
}

// A maximum of 0 or less leaves the registered one in place.
void ApplyHoldoffTimeMax()
{
    if (HoldoffTimeMax() <= 0) return;
    if (auto* h = HoldoffHandlers().Time) h->ChangeConditions(TChangedConditions{.Max = HoldoffTimeMax()});
}

void InstallHoldoffHooks()
{
    GetHoldoffTimeSecHook.Set(&HoldoffTimeOfSettings);
    SetHoldoffTimeHook.Set(&ChangeHoldoffTime);
    CheckAndCorrectFreqForPatternLockModeHook.Set(&THoldoffModeObj::CheckAndCorrectFreqForPatternLockMode);
    HoldoffTimeMaxChangedHook.Set(&ApplyHoldoffTimeMax);
    EyeLineBufferSizesChangedHook.Set(&UpdatePattScanBitsLimit);
}

namespace {
// Lower layers read these plain values instead of the handlers, so each path that changes mode,
// length or delay has to come through here.
void PublishHoldoffState()
{
    SetHoldoffByEvents(IsEventMode(GetHoldoffAndPatternMode()));
    SetTrigPatternLength(ValueOr(HoldoffHandlers().PattLen, Holdoff().PatternLength));
    SetTrigPatternDelay(ValueOr(HoldoffHandlers().PattDelay, PatternScanBits().PatternDelay));
}
} // namespace

// ============================================================================
// Eye-line scan
// ============================================================================

bool PatternScanRestartRequested() { return Holdoff().ScanRestart; }
void ClearPatternScanRestart() { Holdoff().ScanRestart = false; }
void RequestPatternScanRestart() { Holdoff().ScanRestart = true; }

// The scan may cover the bits from the delay up to its maximum, both included: a maximum of 126
// and a delay of 120 leave 7. The eye-line buffers may allow fewer, and at least 1 remains.
void UpdatePattScanBitsLimit()
{
    auto* d = HoldoffHandlers().PattDelay;
    auto* n = HoldoffHandlers().PattScanBits;
    if (!d || !n) return;
    const int room = int(d->Max()) - d->GetValueForProgram() + 1;
    n->ChangeConditions(TChangedConditions{.Max = std::max(1, std::min(EyeLineBuffers().GetMaxBitCount(), room))});
}

// Moves the scan to its next bit. When averaging, the present bit's averages are stored before the
// position moves, and those of the new bit are loaded after the live traces were cleared; another
// order would mix the averages of two bits.
void AdvancePatternScanBit(bool restart)
{
    const int s = GetTrigPatternDelay();
    const int n = ValueOr(HoldoffHandlers().PattScanBits, 1);
    const bool averaging = IsPatternEyeLineAveraging();
    TSignal_Avg_Events& buf = EyeLineBuffers();
    if (averaging && !buf.ReadWriteClearAllSignals(GetPatternBitOffset(), rwcStoreSnsInBuf))
        platform::Dialogs().MessageDlg(QStringLiteral("Error storing signals of bit"), platform::TMsgDlgType::mtError,
                                       platform::mbOK);
    // The scan runs over n bits from s and wraps: with s = 10 and n = 4 it goes 10, 11, 12, 13 and
    // back to 10. A restart goes to s at once.
    if (restart || PatternScanBits().ScanBit >= s + n - 1) PatternScanBits().ScanBit = s;
    else ++PatternScanBits().ScanBit;
    ClearChannelLiveTraces();
    if (averaging) {
        // The offset is read again, since it was the old bit's when storing. A bit whose averaging
        // count is 1 starts from cleared signals instead of the buffer.
        const int bit = GetPatternBitOffset();
        if (buf.GetNSignalsForAvg(bit) == 1) {
            buf.ReadWriteClearAllSignals(bit, rwcClearSignals);
        } else if (!buf.ReadWriteClearAllSignals(bit, rwcReadSnsFromBuf)) {
            platform::Dialogs().MessageDlg(QStringLiteral("Error reading signals of bit"), platform::TMsgDlgType::mtError,
                                           platform::mbOK);
        }
    }
    SendHoldoffEventsDelay(THoldoffModeObj::Instance().GetCodeOfRegisterForBit(PatternScanBits().ScanBit), PatternScanBits().ScanBit,
                           true);
}

// Channels that are absent or switched off are left alone. The trace sink may be missing, and then
// only the points are cleared.
void ClearChannelLiveTraces()
{
    for (int c = 0; c < 4; ++c) {
        if (!IsChannelPresent(c) || !SignalSources().GetEnablity(c)) continue;
        SignalObj(c).ClearAllPoints();
        if (TAcqTraceSink* sink = AcqTraceSink()) sink->ClearLiveSignalEverywhere(c);
    }
}

// ============================================================================
// Event rate
// ============================================================================

bool MeasureHoldoffByEventsFreq()
{
    // Measures with the divider now set and accepts the result only if the meter's rate suits that
    // divider. False asks the caller to search for another divider or to give up event counting.
    THoldoffModeObj& o = THoldoffModeObj::Instance();
    const int maxDiv = QueryFreqMeterMaxDivider();
    const double F = QueryHoldoffEventsTrigFreq(false) * GetFreqCounterCorrection();
    o.SetTriggerFreq(F);
    o.SetInputDividerForTrig(GetTrigFreqMeterDivider());
    const int d = std::max(1, o.FFreqMeterDivider);
    double c = F / d;
    // Refused are a rate above 255 MHz while a larger divider exists, a rate below 97 MHz while a
    // smaller one does, and an input below 970 kHz. 600 MHz with divider 4 gives 150 MHz and
    // passes; 300 MHz with 4 gives 75 MHz and does not.
    if ((c > 255e6 && d < maxDiv) || (c < 97e6 && d > 1) || o.GetInputFreq() < 970e3) {
        o.SetTriggerFreq(0);
        return false;
    }
    if (d == 1 && !IsFreqMeterFullRate()) c /= 2;
    o.SetHoldoffByEventsFreq(c);
    o.SetTriggerFreq(F);
    SetTriggerFrequencyTopText(o.GetBitRate());
    return true;
}

bool SearchFreqMeterDivider()
{
    // The meter's dividers end at 32, whatever larger limit the instrument reports.
    const int maxDiv = std::min(QueryFreqMeterMaxDivider(), 32);
    // The first, shorter measurement uses the largest divider, because the frequency is still
    // unknown; it only serves to choose the divider.
    QueryHoldoffEventsSetCount(maxDiv, 2000);
    const double F = QueryHoldoffEventsTrigFreq(false);
    // The divider doubles until the rate is at most 255 MHz: 2 GHz gives 500 MHz at 4 and 250 MHz
    // at 8, so 8 is taken. A divider above 1 found this way leaves more than 127.5 MHz, clear of
    // the 97 MHz lower bound, so small drifts do not call for a new search.
    int v = 1;
    while (F / v > 255e6 && v < maxDiv) v *= 2;
    // The divider must be stored before the final measurement, which divides by it.
    THoldoffModeObj::Instance().SetFreqMeterDivider(v);
    QueryHoldoffEventsSetCount(v, 20000);
    return MeasureHoldoffByEventsFreq();
}

// Tries the present divider first and searches only if that fails. If the search fails too, the
// mode goes back to the previous one, as after a failed entry.
void RecheckHoldoffByEventsFreq()
{
    if (MeasureHoldoffByEventsFreq()) return;
    if (SearchFreqMeterDivider()) return;
    ShowLowTriggerFrequencyWarning();
    Holdoff().EventModeBefore = false;
    SetModeFromProgram(Holdoff().PrevMode);
    THoldoffModeObj::Instance().SetHoff_By_Events(false);
}

void ShowLowTriggerFrequencyWarning()
{
    // A setup being loaded must not be held up by a dialog.
    if (SetupFileLoading()) return;
    const double f = THoldoffModeObj::Instance().GetInputFreq();
    ShowDlg555(
        QStringLiteral("Low Trigger Frequency"),
        QStringLiteral("Trigger Input Frequency value (%1) is very small for Holdoff By Events or Pattern Lock")
            .arg(FormatValueWithEngPrefix(ammBoth, 4, false, f) + QStringLiteral("Hz")),
        QStringLiteral("Ok"), QStringLiteral("N/U"), QStringLiteral("N/U"));
}
// Eye-line buffering is wanted only with the eye-line switch on in a pattern mode and with
// averaging. The mode is set first and the buffers are checked after it; if they are not ready, it
// is taken back and the acquisition returns to Sample.
void UpdateEyeLineMode()
{
    TSignal_Avg_Events& b = EyeLineBuffers();
    const bool wanted = IsPatternEyeLineMode() && GetAcqModeRaw() == 1;
    b.SetEyeLineMode(wanted);
    if (wanted && !b.BuffersReady()) {
        platform::Dialogs().MessageDlg(QStringLiteral("Не хватает памяти для Eye-Line режима"), platform::TMsgDlgType::mtError,
                                       platform::mbOK);
        b.SetEyeLineMode(false);
        // Back to Sample; this runs from the change actions of the tree's
        // handlers, so the mode's handler is there to take it.
        if (auto* m = AcqHandlers().Mode) m->ChangeValueFromProgram(amSample);
    }
}
