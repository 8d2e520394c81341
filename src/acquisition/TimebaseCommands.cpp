/*
 * Carries timebase changes to the instrument, the display and the related editors, and keeps
 * trigger position, delay and horizontal units in step with the scale. CreateTBHandlers installs
 * the change actions in the timebase object and registers the editors, whose own actions feed
 * values back to the timebase. DrivingUnit, the delay mode and the cause of a change decide which
 * value is the source and which is derived, so that these mutual updates come to an end. Setters
 * go through a handler when one exists and mostly write the mirrored state when none does.
 * CreateTimeBaser must come before CreateTBHandlers, which installs the actions in the instance
 * then in force.
 */
#include "acquisition/TimebaseCommands.h"

#include <algorithm>
#include <cmath>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcqTopTexts.h"
#include "acquisition/AcquisitionCommands.h"
#include "acquisition/MainWindowBinding.h"
#include "acquisition/RunBreak.h"
#include "acquisition/RunState.h"
#include "acquisition/Segments.h"
#include "acquisition/TdrHooks.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TrigFreqMeasure.h"
#include "acquisition/TriggerCommands.h"
#include "common/EngNumber.h"
#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/LanguageStrings.h"
#include "framework/ProgramState.h"
#include "framework/SideMenuPage.h"
#include "framework/TreeLookup.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/BitRateValues.h"
#include "waveforms/EyeLineBuffers.h"

namespace {

// Values of the feature, mirrored from the handlers by their change actions
// so that the getters work with and without a command tree.
struct TTBState {
    double Delay = 0;
    int DelayMode = 0;  // 0 TrPos, 1 Delay
    // Set during SetTBDelayFromZoomRect; DelayAfter then treats the program's change like an
    // operator's.
    bool ZoomChange = false;  // a screen rectangle sets the delay as a user would
    int Units = 0;
    int UnitsBefore = 0;
    // The unit whose editor is the source of the scale. Its editor is left alone by
    // SyncUnitScalesFromTime, and UnitScaleAfter acts on no other editor.
    int DrivingUnit = 5;  // 5: none
    // Set during SetTBScaleFromMask, so that ScaleChanged takes time as the driving unit.
    bool FromMask = false;
    // Record length with its extra point and deskew margins, as computed by SendRecLenAndTrigPos.
    int LastSentRecLen = 0;
    int VcxoDither = 0;
};

TTBState& TimebaseState()
{
    static TTBState s;
    return s;
}

struct TPeakState {
    // No ratio sent yet. Recalc yields 0 or more, so its first result differs from -1 and is sent
    // even when peak detect is off.
    int Current = -1;
    // The length including margins, not the timebase's record length.
    int RecLen = 0;
    int NChannels = 1;
    double TimeByPoint = 0;
    bool Possible = false;
    bool ModeOn = false;
};

TPeakState& PeakDetectState()
{
    static TPeakState s;
    return s;
}

bool Differs(double a, double b, double relative)
{
    return std::fabs(a - b) > relative * std::max(std::fabs(a), std::fabs(b));
}

// The editor of the scale in a horizontal unit: the timebase's own for time (0).
TAppleHandler* UnitEditor(int unit)
{
    const TTimebaseHandlers& k = TimebaseHandlers();
    return unit == 0 ? k.ScaleT : unit > 0 && unit < 5 ? k.UnitScale[unit] : nullptr;
}
// Indexed by the horizontal unit, in the same order as UnitEditor: time, bits, metre, foot, inch.
const char* const kUnitEditorPaths[5] = {":Instr:TimeBase:ScaleT", ":TB:BitScale", ":TB:ScaleMetre", ":TB:ScaleFoot",
                                         ":TB:ScaleInch"};

double BitRate() { return double(TBitRateValues::GetFreqBitRates(GetValueForProgram(TimebaseHandlers().BitRate))); }

// Time scale (s/div) in a horizontal unit and back; the distance units go
// through the reflection display's conversions and stay with time without it.
double DistanceConversion(const THook<double(int, double)>& convert, int unit, double value)
{
    const double r = convert(unit, value);
    return std::isfinite(r) && !IsAbsentPoint(r) ? r : value;
}
// At 1e9 b/s a scale of 1e-6 s/div is 1000 bits per division; UnitToTime takes the same way back.
double TimeToUnit(int unit, double seconds)
{
    if (unit == 1) return seconds * BitRate();
    if (unit >= 2 && unit <= 4) return DistanceConversion(TdrTimeToDistanceHook, unit, seconds);
    return seconds;
}
double UnitToTime(int unit, double value)
{
    if (unit == 1) return value / BitRate();
    if (unit >= 2 && unit <= 4) return DistanceConversion(TdrDistanceToTimeHook, unit, value);
    return value;
}

void WriteLabel(TLabelApplHandler* label, const QString& text)
{
    if (label) label->ChangeValueFromProgram(text);
}

void WriteDuration()
{
    const TTimeBaser& tb = TimeBaser();
    // Indexed by the sampling mode: real time 0, random 1, roll 2.
    static const char* const kinds[3] = {"RT", "ET", "Roll"};
    WriteLabel(TimebaseHandlers().Duration, FormatValueWithEngPrefix(ammBoth, 5, false, tb.GetRecLen() * tb.GetResolution()) +
                                   QStringLiteral("s  ") + QLatin1String(kinds[tb.GetSamplingMode()]));
}

void SyncUnitScalesFromTime()
{
    // Every unit editor but the driving one follows the time scale; the
    // distance editors only while the reflection display gives distances.
    const bool distances = TdrDistanceUnitHook() >= 0;
    // Each write may run UnitScaleAfter, which returns because that editor's unit is not the
    // driving one; otherwise a derived value would set the time scale again.
    for (int u = 1; u <= 4; ++u) {
        if (u == TimebaseState().DrivingUnit || (u >= 2 && !distances)) continue;
        if (auto* e = TimebaseHandlers().UnitScale[u]) e->ChangeValueFromProgram(TimeToUnit(u, TTimeBaser::GetScale()));
    }
}

void SetTimeScaleFromUnit(int unit, double value)
{
    double t = UnitToTime(unit, value);
    // A reflection display resolves lines of centimetres: its distances may
    // ask for the short time scales the timebase itself allows.
    if (unit == 1) t = std::clamp(t, 5e-8, 0.0032);
    else if (unit != 0) t = std::min(t, 0.0032);
    SetTBScale(t);
    // A scale asked for in bits or distances is the user's scale as much as
    // one typed in seconds: it becomes the solver's fixed values, so that a
    // recalculation (another channel count) keeps it.
    FixAllTBParameters();
}

// Lets the operator work on the scale in the unit in force: the editors of the other units are
// disabled and the main window's scale control is bound to the right one.
void OnHorizontalUnitsChange(bool fromUser)
{
    BreakAcquisition(true);
    const int unit = GetHorizontalUnits();
    for (int u = 0; u < 5; ++u)
        if (auto* e = UnitEditor(u)) e->SetDisabled(u != unit);
    // The bit rate control is switched on or off for a user's change; refreshes from the program
    // leave it as it is.
    if (fromUser)
        if (auto* r = TimebaseHandlers().BitRate) r->SetDisabled(unit != 1);
    // The clamp keeps the table index valid for an unexpected unit code from the hook.
    BindMainWindowControl("edTbScale", QLatin1String(kUnitEditorPaths[std::clamp(unit, 0, 4)]));
}

// Used when the conversion itself changes, as with a new bit rate. The number in the unit's editor
// is kept and the time scale moves: 1000 bits per division are 1e-6 s at 1e9 b/s and 5e-7 s at 2e9
// b/s.
void SyncHorizontalUnitScale(TAppleHandler* = nullptr)
{
    const int unit = GetHorizontalUnits();
    // Marks this editor as the source before the time scale is touched, so that the
    // synchronization does not overwrite it.
    TimebaseState().DrivingUnit = unit;
    auto* e = unit > 0 && unit < 5 ? TimebaseHandlers().UnitScale[unit] : nullptr;
    if (unit != 0 && e) {
        const double remembered = e->GetValueForProgram();
        SetTimeScaleFromUnit(unit, remembered);
        SyncUnitScalesFromTime();
        // Puts the number back in case the time scale was limited or rounded on the way.
        e->ChangeValueFromProgram(remembered);
    } else {
        SyncUnitScalesFromTime();
    }
    // With no driving unit, later program changes of the scale update the unit editors without
    // being fed back.
    TimebaseState().DrivingUnit = 5;
}

// Runs ahead of the change and keeps the old unit, which UnitsAfter needs to choose the direction
// of conversion.
void UnitsBefore(TAppleHandler*) { TimebaseState().UnitsBefore = TimebaseState().Units; }

void UnitsAfter(TAppleHandler* h)
{
    TimebaseState().Units = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    // Coming from time, the bit editor takes over the present scale, 1e-6 s/div at 1e9 b/s giving
    // 1000, so the picture stays. When bits were in force before and still are, as in
    // RefreshTBHandlers, the bit value sets the time scale.
    if (TimebaseState().UnitsBefore == 0) {
        if (auto* b = TimebaseHandlers().UnitScale[1]) b->ChangeValueFromProgram(TTimeBaser::GetScale() * BitRate());
    } else if (TimebaseState().Units == 1) {
        SetTBScale(GetValueForProgram(TimebaseHandlers().UnitScale[1]) / BitRate());
    }
    OnHorizontalUnitsChange(true);
}

// An operator's entry makes its unit the driving one, and it stays so after the return. A
// program's write counts only if that unit already drives; values written by
// SyncUnitScalesFromTime therefore stop here.
void UnitScaleAfter(TAppleHandler* h)
{
    if (h->ChangeByOperator()) TimebaseState().DrivingUnit = GetHorizontalUnits();
    const int unit = TimebaseState().DrivingUnit;
    if (unit < 1 || unit > 4) return;
    if (UnitEditor(unit) != h) return;
    SetTimeScaleFromUnit(unit, static_cast<TDoubleEditApplHandler*>(h)->GetValueForProgram());
}

void StartBitAfter(TAppleHandler* h);
void StopBitAfter(TAppleHandler*)
{
    const int stop = GetValueForProgram(TimebaseHandlers().StopBit);
    // Fits the stop bit plus 20 more bits into ten divisions: stop bit 30 gives 5 bits per
    // division.
    if (auto* b = TimebaseHandlers().UnitScale[1]) b->ChangeValueFromProgram((stop + 20) / 10.0);
}
void StartBitAfter(TAppleHandler* h)
{
    // The stop bit may not lie before the start bit, so its minimum follows. The scale is then
    // worked out again, since the new minimum may have moved the stop bit.
    if (auto* stop = TimebaseHandlers().StopBit)
        stop->ChangeConditions(TChangedConditions{.Min = static_cast<TIntEditApplHandler*>(h)->GetValueForProgram()});
    StopBitAfter(h);
}

// Shared by both priority selectors, whose items have the numbers of TTB_Params. The two must
// differ before they go to the solver.
void PriorityAfter(TAppleHandler* h)
{
    auto* pri = TimebaseHandlers().Primary;
    auto* sec = TimebaseHandlers().Secondary;
    // While the second selector is not registered yet, there is no pair to pass on.
    if (!pri || !sec) return;
    const int p = pri->GetValueForProgram();
    if (sec->GetValueForProgram() == p) {
        // The secondary's own change action completes the change; its item
        // equal to the primary is disabled only once it moved away from it.
        sec->SetDisableBtns(0);
        // Record length steps in, or the scale if record length is the primary. With the scale
        // chosen as primary while also secondary, the secondary becomes record length.
        sec->ChangeValueFromProgram(p == ttbpRecLen ? ttbpScale : ttbpRecLen);
        sec->SetDisableBtns(ItemBit(p));
        return;
    }
    if (h == pri) sec->SetDisableBtns(ItemBit(p));
    TimeBaser().SetPriority(TTB_Params(p), TTB_Params(sec->GetValueForProgram()));
}

// The position counts from the left edge of ten divisions and delay 0 is the centre. At 1e-6
// s/div, delay 0 is 50 %, 5e-6 s is 0 % and 1e-5 s is -50 %.
double TrigPosFromDelay(double delay)
{
    return -(delay / (TTimeBaser::GetScale() * 10) - 0.5) * 100;
}
// The inverse of TrigPosFromDelay; 100 % gives -5 divisions, the minimum RefreshTBDelayLimits sets
// for the delay.
double DelayFromTrigPos(double pos) { return -(pos / 100 - 0.5) * TTimeBaser::GetScale() * 10; }

void DelayModeAfter(TAppleHandler*)
{
    TimebaseState().DelayMode = GetValueForProgram(TimebaseHandlers().DelayMode);
    auto* tp = TimebaseHandlers().TrigPos;
    // A delay of more than five divisions puts the trigger left of the record, a negative
    // percentage, so the lower limit is opened in delay mode. It has to happen before the position
    // is written below.
    if (tp) tp->ChangeConditions(TChangedConditions{.Min = TimebaseState().DelayMode == 1 ? -1e15 : 0});
    if (TimebaseState().DelayMode == 1) {
        // In delay mode the delay is kept and the position follows; in position mode it is the
        // other way round. Calling this after a scale change therefore preserves whichever the
        // user set.
        const double pos = TrigPosFromDelay(TimebaseState().Delay);
        if (tp) tp->ChangeValueFromProgram(pos);
        else TrigPosPercentSetting() = pos;
    } else {
        SetDelayFromTrigPos();
    }
    const bool delay = TimebaseState().DelayMode == 1;
    BindMainWindowEditor("edTbPosition", delay ? QStringLiteral(":TB:Delay") : QStringLiteral(":TB:TrigPos"),
                         QStringLiteral("Timebase ") + (delay ? QStringLiteral("Delay") : QStringLiteral("Trigger Position")));
}

// An operator's entry switches to position mode and derives the delay. A plain program write
// changes the position alone, so that DelayAfter can write it without getting its own delay
// changed.
void TrigPosAfter(TAppleHandler* h)
{
    TrigPosPercentSetting() = static_cast<TDoubleEditApplHandler*>(h)->GetValueForProgram();
    if (h->ChangeByOperator()) {
        if (auto* m = TimebaseHandlers().DelayMode) m->ChangeValueFromProgram(0);
        // Written directly as well, for the case without a mode handler and before the delay is
        // derived.
        TimebaseState().DelayMode = 0;
        SetDelayFromTrigPos();
    } else if (h->GetWhoChangedVariableWithoutAssert() == wcvFromSetupUndoA && TimebaseState().DelayMode == 0) {
        // A position given back (an undo, a procedure's end, a setup) brings
        // its delay along: the timebase given back before it derived the
        // delay from the position it found, which may be the procedure's.
        SetDelayFromTrigPos();
    }
    SendRecLenAndTrigPos();
}

// The listed causes count as a wish for a delay: they switch to delay mode and move the position.
// Other program writes, such as those of SetDelayFromTrigPos, are stored and sent without going
// back to the position, which ends the mutual update.
void DelayAfter(TAppleHandler* h)
{
    TimebaseState().Delay = static_cast<TDoubleEditApplHandler*>(h)->GetValueForProgram();
    if (h->ChangeByOperator() || AutoscaleRunning() || TimebaseState().ZoomChange || LowJitterAdaptationActive) {
        if (auto* m = TimebaseHandlers().DelayMode) m->ChangeValueFromProgram(1);
        TimebaseState().DelayMode = 1;
        const double pos = TrigPosFromDelay(TimebaseState().Delay);
        if (auto* tp = TimebaseHandlers().TrigPos) tp->ChangeValueFromProgram(pos);
        else TrigPosPercentSetting() = pos;
    }
    SendRecLenAndTrigPos();
    // The amplitude sent depends on the delay, so it is sent again with each change.
    SendVcxoAmplitude();
    BreakAcquisition(true);
}

// Roll draws every trace as a plain scrolling line on YT screens only. The
// persistence and the screen format belong to the display, a layer above,
// and are reached by their paths.
void AdaptDisplayToRoll(bool roll)
{
    static const char* const traces[12] = {"Ch1", "Ch2", "Ch3", "Ch4", "F1", "F2", "F3", "F4", "M1", "M2", "M3", "M4"};
    for (const char* t : traces) {
        auto* p = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("Displ:%1:Persistence").arg(QLatin1String(t)));
        if (!p) continue;
        // Looked up by its text because the item lists may differ between traces; a trace without
        // this item is left alone.
        const int simple = IndexOfItem(p->Items(), QStringLiteral("Simple"));
        if (simple < 0) continue;
        if (roll) {
            // Selects the item before disabling the others, so that no disabled item stays
            // selected. Leaving roll enables all items again but does not bring back the earlier
            // persistence.
            p->ChangeValueFromProgram(simple);
            p->SetDisableBtns(~ItemBit(simple));
        } else {
            p->SetDisableBtns(0);
        }
    }
    if (auto* f = FindHandlerAt<TRadioSwApplHandler>("Displ:Format")) {
        // The formats after sf4YT are taken as unusable in roll and fall back to sfAuto; the XY
        // formats are also disabled until roll ends.
        if (roll && f->GetValueForProgram() > sf4YT) f->ChangeValueFromProgram(sfAuto);
        f->SetDisableBtns(roll ? ItemBit(sfXY) | ItemBit(sfYTXY) | ItemBit(sf2YTXY) : 0);
    }
}

// ---- change actions of the timebase object ----

void SamplingModeChanged(TTimeBaser*, TTBSmplMode mode, TTBSmplMode)
{
    DisableAcqModesForSampling(mode);
    TPeakDetectParameters::SetPossible(mode == smsRealTime);
    AdaptDisplayToRoll(mode == smsRoll);
    // The timebase pages mark the mode in force among the sampling modes.
    RefreshShownPages(SMTbAcq);
    UpdateTriggerForSamplingMode();
    // Segment overlays survive only while segmented acquisition is on and sampling is real time.
    if (!IsSegmentedAcqMode() || mode != smsRealTime) DestroySegmentOverlays(false);
    if (!IsUnitStartPhase()) MeasureTrigFreqIfDue(true);
    SendTimebaseModeForAcq();
    const bool roll = mode == smsRoll;
    const TTimebaseHandlers& k = TimebaseHandlers();
    if (auto* m = k.DelayMode) {
        m->SetDisabled(roll);
        // Roll has no trigger position to keep, so it goes to delay mode; the mode, position and
        // delay controls are all disabled meanwhile.
        if (roll) m->ChangeValueFromProgram(1);
    }
    if (auto* u = k.Units) {
        u->ChangeValueFromProgram(0);
        u->SetDisabled(true);
    }
    // Repeated on the mirrored value, since without a handler no change action would set it.
    TimebaseState().Units = 0;
    if (auto* tp = k.TrigPos) tp->SetDisabled(roll);
    if (auto* d = k.Delay) d->SetDisabled(roll);
    if (!roll)
        if (auto* tp = k.TrigPos) {
            // TrigPosAfter asks who changed the editor. The scope makes the program the cause, so
            // that an earlier entry by the operator is not mistaken for a new one that would force
            // position mode.
            TAppleHandler::TCauseScope cause(tp, wcvFromProgramA);
            TrigPosAfter(tp);
        }
    OnHorizontalUnitsChange(false);
    SendTimeByPoint(kSendNormal, 1.0 / GetSampleRateOrRTBase());
    RefreshTBDelayLimits();
    // Needed besides the call inside TrigPosAfter, which does not run in roll or without a
    // position editor.
    SendRecLenAndTrigPos();
    // After the new delay limits are in place, position or delay is derived again from the one in
    // force.
    if (auto* m = k.DelayMode) DelayModeAfter(m);
    WriteDuration();
    ShowAcquisitionKindTopTextHook();
}

void SmplRateChanged(TTimeBaser*, double rate, double)
{
    TPeakDetectParameters::SetTimeByPoint(1.0 / rate);
    WriteLabel(TimebaseHandlers().Resolution, FormatValueWithEngPrefix(ammBoth, 5, false, 1.0 / rate) + QStringLiteral("s"));
    ShowSampleRateTopText();
    // In peak detect the mode's text holds the detect interval, which
    // follows the time per point.
    if (GetAcqModeForCalc() == 5) ShowAcquisitionModeTopTextHook();
    WriteDuration();
    // In random sampling this is the fixed 2 ns, so the finer rate does not show in it; the rate
    // then reaches the instrument through the number of points per pass, which is why length and
    // position follow on the next line.
    SendTimeByPoint(kSendNormal, 1.0 / GetSampleRateOrRTBase());
    if (IsRandomSampling()) SendRecLenAndTrigPos();
}

void ScaleChanged(TTimeBaser* tb, double, double)
{
    // A scale set in seconds makes time the source, so all unit editors follow, including one that
    // was driving until now.
    if (tb->LastChangeByOperator() || TimebaseState().FromMask) TimebaseState().DrivingUnit = 0;
    BreakAcquisition(true);
    SyncUnitScalesFromTime();
    ShowTimebaseScaleTopText();
    RefreshTBDelayLimits();
    // Keeps the position or the delay, whichever mode is in force, for the operator's new scale.
    // Program changes leave this to their callers.
    if (tb->LastChangeByOperator() && !IsRollSampling())
        if (auto* m = TimebaseHandlers().DelayMode) DelayModeAfter(m);
    if (IsRandomSampling()) SendRecLenAndTrigPos();
}

void RecLenChanged(TTimeBaser*, double length, double)
{
    ShowRecordLengthTopText();
    BreakAcquisition(true);
    ShowAcquisitionModeTopTextHook();
    // Also hands the new length to peak detect, whose ratio depends on it.
    SendRecLenAndTrigPos();
    WriteDuration();
    // The possible number of segments depends on the record length and is worked out again.
    TMaxNSegments::Instance().Calculate();
    EyeLineBuffers().SetSignalLength(NearestInt(length));
}

} // namespace

// ---- peak detect ----

void TPeakDetectParameters::Recalc()
{
    TPeakState& p = PeakDetectState();
    int par = 0;
    if (p.Possible && p.ModeOn) {
        // The fallback: one detect interval per point. It stays when the budget has no room for at
        // least two or no table period fits.
        par = 2;
        // Widened before multiplying so that length times channels cannot overflow an int.
        const long long load = (long long)p.RecLen * p.NChannels;
        // The number of intervals per point that fit into 256000 samples: 32000 points on 2
        // channels make 64000, so 4. An empty record gives 0 and avoids the division.
        const long long k = load > 0 ? 256000 / load : 0;
        if (k >= 2 && p.TimeByPoint > 0) {
            double b = NextRTTablePeriod(true, p.TimeByPoint / double(k));
            // The small factor lets a period equal to the time per point take part despite
            // rounding; it gives the ratio 2.
            while (p.TimeByPoint * 1.00001 > b) {
                // With 10 ns per point, a period of 4 ns gives 5 and is taken, while 3 ns gives
                // 6.67 and the search goes on to the next period.
                const double r = p.TimeByPoint * 2 / b;
                if (std::fabs(r - std::nearbyint(r)) < 1e-5) {
                    par = NearestInt(r);
                    break;
                }
                const double next = NextRTTablePeriod(false, b);
                // At the end of the table the period no longer grows; without this check the loop
                // would not end.
                if (!(next > b)) break;
                b = next;
            }
        }
    }
    // The instrument is told only of a new ratio, but the shown interval also depends on the time
    // per point and is refreshed either way.
    if (par != p.Current) {
        p.Current = par;
        SendPeakDetectRatio(par);
    }
    ShowPeakDetectInterval();
}

void TPeakDetectParameters::SetRecLen(int v)
{
    if (v == PeakDetectState().RecLen) return;
    PeakDetectState().RecLen = v;
    Recalc();
}
void TPeakDetectParameters::SetNChannels(int count)
{
    if (count == PeakDetectState().NChannels) return;
    PeakDetectState().NChannels = count;
    Recalc();
}
void TPeakDetectParameters::SetTimeByPoint(double v)
{
    // Differences below a relative 1e-4 are ignored, and the stored value stays, so small steps
    // add up until they count.
    if (!Differs(v, PeakDetectState().TimeByPoint, 1e-4)) return;
    PeakDetectState().TimeByPoint = v;
    Recalc();
}
void TPeakDetectParameters::SetPossible(bool v)
{
    if (v == PeakDetectState().Possible) return;
    PeakDetectState().Possible = v;
    Recalc();
}
void TPeakDetectParameters::SetModeOn(bool v)
{
    if (v == PeakDetectState().ModeOn) return;
    PeakDetectState().ModeOn = v;
    Recalc();
}
int TPeakDetectParameters::NChannels() { return PeakDetectState().NChannels; }
int TPeakDetectParameters::CurrentParameter() { return PeakDetectState().Current; }
double TPeakDetectParameters::GetDetectInterval()
{
    // The reverse of the ratio in Recalc: 10 ns per point and ratio 5 give 4 ns. With the ratio 0
    // or not yet worked out the answer is 1.0, which also avoids dividing by zero.
    return PeakDetectState().Current < 1e-12 ? 1.0 : 2 * PeakDetectState().TimeByPoint / PeakDetectState().Current;
}
void TPeakDetectParameters::Reset() { PeakDetectState() = TPeakState(); }

// ---- getters ----

bool IsSegmentedAcq()
{
    if (!IsSegmentedAcqMode()) return false;
    if (!IsRealTimeSampling()) {
        KASSERT_FAIL(QStringLiteral("segmented acquisition outside real time"));
        return false;
    }
    return true;
}
double GetTBDelay() { return TimebaseState().Delay; }
double GetPointsPerDivision() { return GetTBRecLen() / 10.0; }
// 0 time, 1 bits, or the unit code of the reflection display.
int GetHorizontalUnits()
{
    // While the reflection display is on its horizontal scale decides.
    if (const int u = TdrDistanceUnitHook(); u >= 0) return u;
    return TimebaseState().Units == 1 ? 1 : 0;
}
int GetLastSentRecordLength() { return TimebaseState().LastSentRecLen; }
void SetVcxoDitherCode(int code) { TimebaseState().VcxoDither = code; }
void SetRandomSampling(bool value) { SetSampleModeSelector(value ? smsRandom : smsRealTime); }

// ---- setters ----

int GetTrigPosOrDelayMode() { return TimebaseState().DelayMode; }

void SetTrigPosOrDelayMode(int Mode)
{
    if (auto* m = TimebaseHandlers().DelayMode) {
        // The handler's change action, DelayModeAfter, updates the mirrored mode and derives
        // position or delay; without a handler just the mode is stored.
        m->ChangeValueFromProgram(Mode);
        return;
    }
    TimebaseState().DelayMode = Mode == 1 ? 1 : 0;
}

// Holds the position and moves the delay to match it at the present scale. Through the editor this
// ends in DelayAfter, which sends the values but leaves the position alone.
void SetDelayFromTrigPos()
{
    const double d = DelayFromTrigPos(TrigPosPercentSetting());
    if (auto* h = TimebaseHandlers().Delay)
        h->ChangeValueFromProgram(d);
    else
        TimebaseState().Delay = d;
}

void SetTrigPosFromProgram(double Percent)
{
    // Programs are held to the record, 0 to 100 %, even in delay mode, where the editor itself
    // would take negative positions.
    Percent = std::clamp(Percent, 0.0, 100.0);
    if (auto* h = TimebaseHandlers().TrigPos) {
        h->ChangeValueFromProgram(Percent);
    } else {
        TrigPosPercentSetting() = Percent;
        // With an editor its change action does the sending; here it has to be done by hand.
        SendRecLenAndTrigPos();
    }
    SetDelayFromTrigPos();
}

void SetTrigPosPercent(double percent) { SetTrigPosFromProgram(percent); }

// Writes the position as given, without the clamp and the derived delay of SetTrigPosFromProgram,
// and does nothing when there is no editor.
void ChangeTrigPos(double Percent)
{
    if (auto* h = TimebaseHandlers().TrigPos) h->ChangeValueFromProgram(Percent);
}

void SetTBDelayFromProgram(double Seconds)
{
    if (auto* h = TimebaseHandlers().Delay) h->ChangeValueFromProgram(Seconds);
    else TimebaseState().Delay = Seconds;
}

void SetTBDelayFromZoomRect(double Seconds)
{
    TimebaseState().ZoomChange = true;
    // The destructor clears the flag on each way out, including an exception; left set, later
    // program changes of the delay would count as the user's.
    struct TEnd {
        ~TEnd() { TimebaseState().ZoomChange = false; }
    } end;
    SetTBDelayFromProgram(Seconds);
}

void SetTBScaleFromMask(double Seconds)
{
    TimebaseState().FromMask = true;
    SetTBScale(Seconds);
    TimebaseState().FromMask = false;
}

void BreakAcquisitionFromScreen() { BreakAcquisition(true); }

void RefreshHorizontalUnits(bool fromUser) { OnHorizontalUnitsChange(fromUser); }

// Works out the record length and the points before the trigger from the present settings and
// sends them. It is called after every change that touches either, so it takes no arguments and
// relies on the getters being up to date.
void SendRecLenAndTrigPos()
{
    // Counts each request, including those that return early below.
    ++RecLenAndTrigPosSends();
    if (IsFastRandomModeActive()) return;
    // Each pass of random sampling brings its share of the record: 1001 points at an interleave of
    // 4 are 250.25 per pass.
    const double points =
        IsRandomSampling() ? double(GetTBRecLen()) / GetRandomInterleaveFactor() : double(GetTBRecLen());
    const int32_t maxMargin = GetMaxDeskewMargin();
    const int32_t minMargin = GetMinDeskewMargin();
    // Rounds up and adds one point and both deskew margins. 250.25 with margins of 10 and 10 gives
    // 251 + 1 + 20 = 272. The 1e-9 keeps a rounding error above a whole number from costing a
    // point.
    const int32_t length = int32_t(std::ceil(points - 1e-9)) + 1 + maxMargin + minMargin;
    TimebaseState().LastSentRecLen = length;
    // Comes before the calibration check, so peak detect knows the length even when it is not
    // sent.
    TPeakDetectParameters::SetRecLen(length);
    const TLowJitterModeAll lj = GetLowJitterFullMode();
    if (lj == ljmFreeCal || lj == ljmTrigCal) return;
    SendRecordLength(length, false);
    // Roll has no trigger position, so no pretrigger points are sent.
    if (IsRollSampling()) return;
    double pre = GetTrigPosPercent() * points / 100.0;
    const double whole = std::floor(pre);
    // Rounds up unless the value is whole within 1e-5: 50 % of 250.25 is 125.125 and becomes 126,
    // to which the margin is added on sending.
    pre = pre - whole <= 1e-5 ? whole : whole + 1;
    // A delay far off can ask for more points than 32 bits hold. The bounds leave room for the
    // margin, so neither the conversion nor the addition overflows.
    pre = std::clamp(pre, -2147483647.0 + maxMargin, 2147483647.0 - maxMargin);
    SendPretriggerPoints(int32_t(pre) + maxMargin);
}

void SendVcxoAmplitude()
{
    if (!HasVcxoDither()) return;
    int c = TimebaseState().VcxoDither;
    const double delay = GetTBDelay();
    // From 100 ns on the code falls in inverse proportion to the delay: code 100 at 1e-6 s becomes
    // 10. The division is reached only for such delays, so zero and negative ones cannot get
    // there.
    if (delay >= 1e-7) c = NearestInt(c * 1e-7 / delay);
    // Half the code, rounded up: 10 is sent as 5 and 9 also as 5.
    const int32_t answer = QueryIntWithArg(QStringLiteral("TB:AMPLVCXO"), (c + 1) / 2);
    (void)answer;  // a negative answer is ignored, a positive one needs nothing
}

// ---- registration ----

void ConnectTimebaseChangeActions(TTimeBaser& tb)
{
    tb.SetAfrerSmplrModeChange(&SamplingModeChanged);
    tb.SetAfrerTbParamChange(ttbpRecLen, &RecLenChanged);
    tb.SetAfrerTbParamChange(ttbpSmplRate, &SmplRateChanged);
    tb.SetAfrerTbParamChange(ttbpScale, &ScaleChanged);
}

// Registers the editors with starting values that match the state reset here. Without a command
// tree it does nothing, and the change actions are not installed either.
void CreateTBHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    // Values left from an earlier tree would disagree with the fresh editors, which start at time
    // units, delay 0 and 50 %.
    TimebaseState() = TTBState();
    TrigPosPercentSetting() = 50;
    ConnectTimebaseChangeActions(TimeBaser());
    const QString byDiv = GetS(QStringLiteral("ByDiv"));
    TTimebaseHandlers& k = TimebaseHandlers();
    // Makes the struct valid for this tree before it is filled; fields set by
    // CreateTimeBaserHandlers for the same tree are kept.
    k.Generation = RootTreeGeneration();
    k.Units = r->AddRadioSwCommand(0, QStringLiteral("TB:Units"), QStringLiteral("Time,Bit"), &UnitsAfter, &UnitsBefore);
    // A new bit rate keeps the bits per division and moves the time scale, as does the custom rate
    // below.
    k.BitRate =
        r->AddRadioSwCommand(0, QStringLiteral("TB:BitRate"), TBitRateValues::GetCommaMnems(), &SyncHorizontalUnitScale);
    r->AddLabelApplHandler(QStringLiteral("MeasFRreq"), QStringLiteral("Value"), QStringLiteral("TB:MeasFreq"));
    r->AddNumericSetting({.Path = QStringLiteral("TB:CustomBit"), .Initial = 2.5e9, .Unit = QStringLiteral("b/s"),
                          .MegaMicro = ammBoth, .Digits = 6, .Min = 1e6, .Mid = 2.5e9, .Max = 4.4e10,
                          .CoarseMode = tasm12510, .FineMode = tasmAccurasy, .FineStep = 1e-4, .Atom = 500,
                          .Increment = itHorizontal, .AfterChange = &SyncHorizontalUnitScale});
    // Bits and distances per division: bounds that suit those units.
    k.UnitScale[1] = r->AddNumericSetting({.Path = QStringLiteral("TB:BitScale"), .Initial = 1, .Unit = QStringLiteral("Bit") + byDiv,
                          .MegaMicro = ammBoth, .Digits = 6, .Min = 1e-3, .Mid = 1, .Max = 1e9,
                          .CoarseMode = tasm12510, .FineMode = tasmAccurasy, .FineStep = 1e-4, .Atom = 1e-6,
                          .Increment = itHorizontal, .AfterChange = &UnitScaleAfter});
    const struct {
        const char* path;
        const char* unit;
        double init;
    } dist[] = {{"TB:ScaleMetre", "m", 1}, {"TB:ScaleFoot", "ft", 5}, {"TB:ScaleInch", "in", 20}};
    for (int u = 2; u <= 4; ++u) {
        // Units 2 to 4 sit at indices 0 to 2 of the table.
        const auto& d = dist[u - 2];
        k.UnitScale[u] = r->AddNumericSetting({.Path = QLatin1String(d.path), .Initial = d.init, .Unit = QLatin1String(d.unit) + byDiv,
                              .MegaMicro = ammBoth, .Digits = 6, .Min = 1e-5, .Mid = 1, .Max = 1e6,
                              .CoarseMode = tasm12510, .FineMode = tasmAccurasy, .FineStep = 1e-4, .Atom = 1e-5,
                              .Increment = itHorizontal, .AfterChange = &UnitScaleAfter});
    }
    r->AddNumericSetting({.Path = QStringLiteral("TB:BitDelay"), .Initial = 1, .Unit = QStringLiteral("bits"),
                          .MegaMicro = ammBoth, .Digits = 3, .Min = 0, .Mid = 1, .Max = 3, .CoarseMode = tasmValueAbs,
                          .CoarseStep = 0.1, .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 1e-4,
                          .Increment = itHorizontal});
    r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("TB:StartBit"), .Initial = 0,
                                               .MegaMicro = ammBoth, .Digits = 6, .Min = 0, .Mid = 0, .Max = 1000,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 1,
                                               .AfterChange = &StartBitAfter});
    // The middle value 0 lies below the minimum 1, which needs the explicit permission at the end.
    k.StopBit = r->AddNumericSetting<TIntEditApplHandler>({.Path = QStringLiteral("TB:StopBit"), .Initial = 1,
                                               .MegaMicro = ammBoth, .Digits = 6, .Min = 1, .Mid = 0, .Max = 1000,
                                               .CoarseMode = tasmValueAbs, .CoarseStep = 1,
                                               .AfterChange = &StopBitAfter, .MidOutsideLimits = true});
    k.Primary = r->AddRadioSwHandler(QStringLiteral("Prior 1"), ttbpScale, QStringLiteral("TB:Priority:Primary"),
                                     QStringLiteral("RecLength,SmplRate,HorScale"), &PriorityAfter);
    k.Secondary = r->AddRadioSwHandler(QStringLiteral("Prior 2"), ttbpRecLen, QStringLiteral("TB:Priority:Secondary"),
                                       QStringLiteral("RecLength,SmplRate,HorScale"), &PriorityAfter);
    k.Resolution = r->AddLabelApplHandler(QStringLiteral("Resolution"), QString(), QStringLiteral("SHADOW:TBRes"));
    r->AddLabelApplHandler(QStringLiteral("Expansion"), QString(), QStringLiteral("SHADOW:TBExpand"))->SetInvisible(true);
    k.Duration = r->AddLabelApplHandler(QStringLiteral("Duration"), QString(), QStringLiteral("SHADOW:TBDur"));
    // Its change derives the position or the delay from the other one: an
    // undo step replays it before them, so that the values it holds win.
    k.DelayMode = r->AddRadioSwCommand(0, QStringLiteral("NOGPIB:TbTrPosDel"), QStringLiteral("TrPos,Delay"), &DelayModeAfter);
    k.DelayMode->SetUndoRedoAge(-1);
    k.TrigPos = r->AddNumericSetting({.Path = QStringLiteral("TB:TrigPos"), .Initial = 50, .Unit = QStringLiteral("%"),
                          .MegaMicro = ammBoth, .Digits = 6, .Min = 0, .Mid = 50, .Max = 100,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 0.1,
                          .Atom = 1e-4, .Increment = itHorizontal, .AfterChange = &TrigPosAfter});
    // These limits are provisional: RefreshTBDelayLimits replaces minimum, maximum and steps once
    // the scale is announced.
    k.Delay = r->AddNumericSetting({.Path = QStringLiteral("TB:Delay"), .Initial = 0, .Unit = QStringLiteral("s"),
                          .MegaMicro = ammBoth, .Digits = 12, .Min = 0, .Mid = 0, .Max = 8, .CoarseMode = tasmValueAbs,
                          .CoarseStep = 5e-8, .FineMode = tasmValueAbs, .FineStep = 2e-9, .Atom = 2e-10,
                          .Increment = itHorizontal, .AfterChange = &DelayAfter});
}

// Brings instrument and editors in line with the values the handlers hold after start-up, calling
// the change actions by hand because no value changes.
void RefreshTBHandlers()
{
    SendTimeByPoint(kSendResend, 0);
    const TTimebaseHandlers& k = TimebaseHandlers();
    if (auto* u = k.Units) {
        // Called first so that old and new unit are the same. If bits are in force, UnitsAfter
        // then sets the time scale from the bit editor instead of overwriting it.
        UnitsBefore(u);
        UnitsAfter(u);
        u->SetDisableBtns(0);
    }
    SyncHorizontalUnitScale();
    OnHorizontalUnitsChange(false);
    if (auto* pri = k.Primary) PriorityAfter(pri);
    // Follows the unit steps, which may still move the scale that position and delay are converted
    // with.
    if (auto* m = k.DelayMode) DelayModeAfter(m);
    SendVcxoAmplitude();
}

void ApplyHorizontalUnitsChange(bool fromUser) { OnHorizontalUnitsChange(fromUser); }
void RederiveHorizontalUnitScales() { SyncHorizontalUnitScale(); }
