/*
 * Keeps the low-jitter timebase's settings, mode switching, drift check and readouts consistent
 * with each other. A change of the Mode selector runs ModeChanged, which passes the mode on to the
 * FullMode selector; FullModeChanged then applies it to the acquisition, the instrument and the
 * trigger. During acquisition, CheckLowJitterCharacterization compares the running fit with the
 * reference values in TLowJitterState and can ask, through a posted message, for a new
 * characterisation. That state is one static object living as long as the process, so
 * CreateLowJitterObjects resets its guard and lamp, and CreateLowJitterHandlers its remembered
 * modes, when the program starts anew.
 */
#include "acquisition/LowJitter.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <memory>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcqTopTexts.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/Holdoff.h"
#include "acquisition/Lissajous.h"
#include "acquisition/LowJitterAdaptation.h"
#include "acquisition/LowJitterFreeRun.h"
#include "acquisition/LowJitterMath.h"
#include "acquisition/LowJitterReference.h"
#include "acquisition/RunState.h"
#include "acquisition/TimebaseCommands.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TriggerCommands.h"
#include "common/EngNumber.h"
#include "common/NumericHelpers.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/LanguageStrings.h"
#include "framework/OtherHandlers.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "framework/SideMenuPage.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "platform/Retire.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/ScreenElements.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TLowJitterState {
    TLowJitterSwither Swither;
    // The reference values of the last successful characterisation.
    double RefAmpl[2] = {0.2, 0.2};
    // Both arrays are indexed by channel index minus 2, so [0] is Ch3 and [1] is Ch4.
    double RefOffset[2] = {0, 0};
    double RefPhase = 90;
    // The two remembered modes are written just before a selector changes and again by its
    // after-change action, which needs the old value to tell a real transition from a repeated
    // call.
    TLowJitterModeAll FullModeBefore = ljmOff;
    TLowJitterModeAll ModeBefore = ljmOff;
    int Led = 0;
};

TLowJitterState& LowJitterState()
{
    static TLowJitterState s;
    return s;
}

const QString kPrefix = QStringLiteral("LowJitter:");

QString Path(const char* leaf) { return kPrefix + QLatin1String(leaf); }
// "LowJitter:Ch3:Ampl" for channel index 2.
QString ChPath(int c, const char* leaf) { return kPrefix + GetChannelMnemonic(c) + QLatin1String(leaf); }

// The reference channels' index in the handlers' arrays: 0 for Ch3 (channel 2), 1 for Ch4.
int RefIndex(int c) { return c == 3 ? 1 : 0; }

// Separates the operator's own changes, from the panel or over GPIB, from those the program makes.
// The actions that may open the modal characterisation test this first, so setting a selector from
// code does not start one.
bool ByOperator(const TAppleHandler* h)
{
    const TWhoChangedVariable w = h->GetWhoChangedVariableWithoutAssert();
    return w == wcvFromSwitcherA || w == wcvFromGPIBA;
}

// Work with the instrument is running: not during the instrument start.
bool AcqWorkEnabled() { return NormalOperation() && UnitRunning() && !IsUnitStartPhase(); }

// The engineering text without its trailing blank.
QString Trimmed(const QString& text) { return text.endsWith(QLatin1Char(' ')) ? text.chopped(1) : text; }

// ---- the timebase after the mode went Off --------------------------------------------------------

void RestoreTimebaseAfterLowJitter()
{
    // Everything is read before the detour below, because the two SetTBModeLenResolution calls
    // overwrite mode, length and resolution and may move the delay and trigger position as well.
    TTimeBaser& tb = TimeBaser();
    const TSamplingModeSelector selector = tb.GetSelector();
    const TTBSmplMode mode = tb.GetSamplingMode();
    const double resolution = tb.GetResolution();
    const int32_t length = tb.GetRecLen();
    const TTimebaseHandlers& k = TimebaseHandlers();
    const double delay = ValueOr(k.Delay, GetTBDelay());
    const double trigPos = ValueOr(k.TrigPos, GetTrigPosPercent());
    // A detour through real time makes the solver take its limits without the low-jitter ones.
    SetTBModeLenResolution(smsRealTime, 50, 2e-9);
    SetTBModeLenResolution(int(mode), length, resolution);
    ChangeHandler(k.Delay, delay);
    ChangeHandler(k.TrigPos, trigPos);
    // The selector comes last: the calls above set a concrete sampling mode, while the selector
    // holds what the user chose.
    tb.SetSmplingModeSelectorFromSwitherOrProgram(selector, false);
}

// ---- after-change actions --------------------------------------------------------------------------

void NoteModeBefore(TAppleHandler*) { LowJitterState().ModeBefore = GetLowJitterMode(); }

// Carries a change of the Mode selector to all that depends on it. For Triggered to Off, before is
// ljmTriggered and m is ljmOff: the full mode goes Off, readouts and lamp are cleared, the
// timebase is restored, and the locked selectors are released. Off to Off skips the timebase work
// because before is already ljmOff.
void ModeChanged(TAppleHandler* h)
{
    const TLowJitterModeAll m = GetLowJitterMode();
    const TLowJitterModeAll before = LowJitterState().ModeBefore;
    // Stored before the nested changes below, so a further call that no note preceded sees equal
    // modes and does not restore the timebase twice.
    LowJitterState().ModeBefore = m;
    // Must precede the timebase work: the full mode has to be Off when
    // RestoreTimebaseAfterLowJitter asks the solver for limits without the low-jitter ones.
    SetLowJitterFullModeFromProgram(m);
    EnableHandler(LowJitterHandlers().StartAdaptat, m != ljmOff);
    if (m == ljmOff) {
        EnableLowJitterReadouts(false);
        SetLowJitterLedState(0);
        if (before != ljmOff) RestoreTimebaseAfterLowJitter();
    } else {
        // The reference sine arrives on channels 3 and 4, so both have to be acquired even when
        // they are not displayed. The switches are locked further down so that nobody turns them
        // off while the mode is on.
        for (int c = 2; c <= 3; ++c)
            if (auto* acq = ChannelHandlers().Ch[c].AcqOnlyEn) acq->ChangeValueFromProgram(true);
        // The mode works in random sampling; the selector is set here and disabled below for as
        // long as the mode lasts.
        SetSampleModeSelector(smsRandom);
        RestartLissajousCharacterizer();
    }
    for (int c = 2; c <= 3; ++c) EnableHandler(ChannelHandlers().Ch[c].AcqOnlyEn, m == ljmOff);
    EnableHandler(TimebaseHandlers().SampleMode, m == ljmOff);
    if (m == ljmOff) {
        if (before != ljmOff) TimeBaser().ChangeLimitsAndRecalcParams();
        FreeLissajousCharacterizer();
        // PublishAdaptationResults locks the bandwidth selectors of the reference channels after a
        // successful characterisation; this is where they are released.
        for (int c = 2; c <= 3; ++c) EnableHandler(ChannelHandlers().Ch[c].Band, true);
    }
    // Deskew is locked on all four channels in Triggered mode and stays adjustable in Off and
    // Free.
    for (int c = 0; c < 4; ++c) EnableHandler(ChannelHandlers().Ch[c].Deskew, m != ljmTriggered);
    // The timebase's name above the screens ("PTB" or the sampling mode's)
    // follows the mode even when the sampling mode stays as it was.
    ShowAcquisitionKindTopTextHook();
    // Restoring the mode from the program, as the switch-off guard does, must not open a modal
    // window, hence the test for the operator.
    if (ByOperator(h) && m != ljmOff && !IsUnitStartPhase()) StartLowJitterAdaptation(nullptr);
}

void NoteFullModeBefore(TAppleHandler*) { LowJitterState().FullModeBefore = GetLowJitterFullMode(); }

// Applies the full mode in a fixed order: acquisition state, leaving free run, the instrument,
// entering free run, trigger. Going from FreeRun to FreeCal leaves the free-run settings, and the
// return to FreeRun enters them again. FreeRun to FreeRun does neither, so the held-back settings
// are not taken twice.
void FullModeChanged(TAppleHandler*)
{
    const TLowJitterModeAll f = GetLowJitterFullModeSetting();
    const TLowJitterModeAll old = LowJitterState().FullModeBefore;
    LowJitterState().FullModeBefore = f;
    SetLowJitterFullMode(f);
    // Leaving also resends the record length and trigger position, which the
    // characterisation modes keep from the instrument.
    if ((old == ljmFreeRun && f != ljmFreeRun) || (old != ljmOff && f == ljmOff)) LeaveLowJitterFreeRunSettings();
    SendLowJitterMode(f);
    if (f == ljmFreeRun && old != ljmFreeRun) EnterLowJitterFreeRunSettings();
    ApplyLowJitterModeToTrigger();
}

void AutoOkChanged(TAppleHandler*) { PassAutoFinishToAdaptationWindow(); }

void FreqModeChanged(TAppleHandler* h)
{
    // FrequencyChanged sets this selector to Manual from the program; the operator test keeps that
    // from starting a characterisation.
    if (!AcqWorkEnabled() || !ByOperator(h)) return;
    // Manual needs no measurement, since the entered frequency is used. The two automatic choices
    // do need one, but not while the mode is Off.
    if (GetLowJitterFreqMode() != ljfpManual && IsLowJitterActive()) StartLowJitterAdaptation(nullptr);
}

void FrequencyChanged(TAppleHandler* h)
{
    // A frequency entered by the operator would be overwritten by the next automatic measurement,
    // so the frequency mode drops to Manual. Changes from elsewhere leave the mode as it is.
    if (ByOperator(h))
        if (auto* m = LowJitterHandlers().FreqMode; m && m->GetValueForProgram() != ljfpManual)
            m->ChangeValueFromProgram(ljfpManual);
    LoadLissajousCalculator();
    UpdateLowJitterQuality();
}

void CharzModeChanged(TAppleHandler* h)
{
    if (!AcqWorkEnabled() || !ByOperator(h)) return;
    // The check comes last in the condition because it has side effects: it updates the settings
    // and the lamp and restarts the collection. It returns false while the characteriser is still
    // filling, so choosing Auto starts nothing until a full set of points shows a change.
    if (GetLowJitterCharzMode() == 1 && IsLowJitterActive() && CheckLowJitterCharacterization())
        StartLowJitterAdaptation(nullptr);
}

void StartAdaptatAction(TAppleHandler* h)
{
    // The button is disabled while the mode is Off; a remote request then does nothing either.
    if (h && h->Disabled()) return;
    StartLowJitterAdaptation(h);
}

void PhaseChanged(TAppleHandler*)
{
    const double p = GetLowJitterPhaseSetting();
    // The formatter leaves a blank for a unit; it is cut so that the degree sign follows the
    // number directly, as in "90°".
    ChangeHandler(LowJitterHandlers().ShowPhase, Trimmed(FormatValueWithEngPrefix(ammNone, 5, false, p)) + QStringLiteral("°"));
}

// The reference channel (index 0 Ch3, 1 Ch4) an amplitude or offset belongs to.
int RefIndexOfHandler(const TAppleHandler* h)
{
    const TLowJitterHandlers& k = LowJitterHandlers();
    return h == k.Ampl[1] || h == k.Offset[1] ? 1 : 0;
}

void AmplChanged(TAppleHandler* h)
{
    const int i = RefIndexOfHandler(h);
    const double a = ValueOr(LowJitterHandlers().Ampl[i], 0.2);
    // The setting is a peak value and the label shows peak to peak, so 0.2 V reads as 0.4 V. The
    // offset label below is not doubled.
    ChangeHandler(LowJitterHandlers().ShowAmpl[i], FormatValueWithEngPrefix(ammNone, 4, false, 2 * a) + QStringLiteral("V"));
    UpdateLowJitterEstimates();
    UpdateLowJitterQuality();
}

void OffsetChanged(TAppleHandler* h)
{
    const int i = RefIndexOfHandler(h);
    const double o = ValueOr(LowJitterHandlers().Offset[i], 0);
    ChangeHandler(LowJitterHandlers().ShowOffset[i], FormatValueWithEngPrefix(ammNone, 6, false, o) + QStringLiteral("V"));
}

void RefDeskewChanged(TAppleHandler*)
{
    const double v = std::clamp(ValueOr(LowJitterHandlers().RefDeskew, 0), -1.0, 1.0);
    SetLowJitterRefDeskew(v);
    // Changing the RefDeskew handler is enough to move the instrument: the value is stored for the
    // program and sent from here. The characterisation steps its deskew by this route.
    SendLowJitterRefDeskew(v);
}

void SendLowJitterMessage(int parameter) { HandleLowJitterMessage(parameter); }

} // namespace

// ---- readers ----------------------------------------------------------------------------------------

TLowJitterModeAll GetLowJitterMode()
{
    auto* h = LowJitterHandlers().Mode;
    // Without a handler the mode reads as Off. The clamp keeps the cast within Off, Free and
    // Triggered.
    return h ? TLowJitterModeAll(std::clamp(h->GetValueForProgram(), 0, 2)) : ljmOff;
}

TLowJitterModeAll GetLowJitterFullModeSetting()
{
    auto* h = LowJitterHandlers().FullMode;
    // The range is wider than that of Mode because the program also puts the two calibration modes
    // and the phase-zero measurement here.
    return h ? TLowJitterModeAll(std::clamp(h->GetValueForProgram(), 0, 5)) : ljmOff;
}

bool IsLowJitterActive()
{
    // Looks at the user's Mode, not the full mode, so it stays true while a characterisation has
    // the full mode in one of its calibration states.
    const TLowJitterModeAll m = GetLowJitterMode();
    return m == ljmFreeRun || m == ljmTriggered;
}

bool IsLowJitterFreeRunMode() { return GetLowJitterMode() == ljmFreeRun; }

TLJFreqMode_Presc GetLowJitterFreqMode()
{
    auto* h = LowJitterHandlers().FreqMode;
    return h ? TLJFreqMode_Presc(std::clamp(h->GetValueForProgram(), 0, 2)) : ljfpManual;
}

int GetLowJitterCharzMode() { return GetValueForProgram(LowJitterHandlers().CharzMode); }
double GetLowJitterPhaseSetting() { return ValueOr(LowJitterHandlers().Phase, 90); }
bool GetLowJitterCh4Delayed() { return GetValueForProgram(LowJitterHandlers().Ch4Del); }

// ---- registration ------------------------------------------------------------------------------------

void CreateLowJitterHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    const uint64_t ch4Bits = GetSourceColorBits(3, false, false);
    TLowJitterHandlers& k = LowJitterHandlers();
    // Drops the pointers into a former tree before new ones are stored. The readers treat null as
    // "use the default", whereas an old pointer would still be followed.
    k = TLowJitterHandlers();
    k.Generation = RootTreeGeneration();
    k.Mode = r->AddRadioSwHandler(QStringLiteral("Low Jitter Mode"), ljmOff, Path("Mode"),
                                  QStringLiteral("Off,Free,Triggered"), &ModeChanged, &NoteModeBefore);
    k.FullMode = r->AddRadioSwHandler(QStringLiteral("LJ Full Mode"), ljmOff, QStringLiteral("SHADOW:LowJitter:FullMode"),
                                      QStringLiteral("Off,Free,Triggered,FreeCal,TrigCal"), &FullModeChanged,
                                      &NoteFullModeBefore);
    k.AutoOkDbgDlg = r->AddOnOffHandler(QStringLiteral("LJ Auto OK Dbg Dlg"), true,
                                        QStringLiteral("SHADOW:LowJitter:AutoOkDbgDlg"), &AutoOkChanged);
    k.FreqMode = r->AddRadioSwHandler(QStringLiteral("LJ Freq Mode"), ljfpManual, Path("FreqMode"),
                                      QStringLiteral("Manual,AutoCh4,PrescAuto"), &FreqModeChanged);
    k.Frequency = r->AddNumericSetting({.Path = Path("Frequency"), .Name = QStringLiteral("LJ Ref Freq"), .Initial = 5e9,
                          .Unit = QStringLiteral("Hz"), .MegaMicro = ammBoth, .Digits = 7,
                          .Min = kLowJitterMinFrequency, .Mid = 5e9, .Max = kLowJitterMaxFrequency,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 5e8, .FineMode = tasmValueAbs, .FineStep = 1e8,
                          .Atom = 1, .Increment = itHorizontal, .AfterChange = &FrequencyChanged});
    k.CharzMode = r->AddRadioSwHandler(QStringLiteral("LJ Char-ze Mode"), 0, Path("CharzMode"),
                                       QStringLiteral("Manual,Auto"), &CharzModeChanged);
    k.StartAdaptat =
        r->AddSideMenuExecHandler(QStringLiteral("Low Jitter Start adaptation"), Path("StartAdaptat"), &StartAdaptatAction);
    // The mode starts Off, where there is nothing to characterise; ModeChanged enables the button
    // once the mode is on.
    k.StartAdaptat->SetDisabled(true);
    k.Phase = r->AddNumericSetting({.Path = Path("Phase"), .Name = QStringLiteral("LJ Phase"), .Initial = 90,
                          .Unit = QStringLiteral("°"), .Digits = 5, .Min = -180, .Mid = 0, .Max = 180,
                          .CoarseMode = tasmValueAbs, .CoarseStep = 5, .FineMode = tasmValueAbs, .FineStep = 1,
                          .Atom = 0.0001, .Increment = itHorizontal, .SourceBits = ch4Bits,
                          .AfterChange = &PhaseChanged});
    k.Ch4Del = r->AddOnOffHandler(QStringLiteral("LJ Ch4 Delayed"), false, Path("Ch4Del"));
    k.ShowPhase = r->AddLabelApplHandler(QStringLiteral("LJ Phase Show"), QStringLiteral("90°"), Path("ShowPhase"), ch4Bits);
    for (int c = 2; c <= 3; ++c)
        k.Ampl[RefIndex(c)] = r->AddNumericSetting({.Path = ChPath(c, "Ampl"), .Name = QStringLiteral("LJ Ampl."), .Initial = 0.2,
                              .Unit = QStringLiteral("V"), .Digits = 5, .Min = 0.02, .Mid = 0.2, .Max = 1,
                              .CoarseMode = tasm3456810, .FineMode = tasmValueAbs, .FineStep = 1, .Atom = 1e-6,
                              .SourceBits = GetSourceColorBits(c, false, false), .AfterChange = &AmplChanged});
    for (int c = 2; c <= 3; ++c)
        k.ShowAmpl[RefIndex(c)] = r->AddLabelApplHandler(QStringLiteral("LJ Ampl. Show") + GetChannelMnemonic(c, true), QStringLiteral("1 V"),
                               ChPath(c, "ShowAmpl"), GetSourceColorBits(c, false, false));
    for (int c = 2; c <= 3; ++c)
        k.Offset[RefIndex(c)] = r->AddNumericSetting({.Path = ChPath(c, "Offset"), .Name = QStringLiteral("LJ Offset"), .Initial = 0,
                              .Unit = QStringLiteral("V"), .Digits = 5, .Min = -1, .Mid = 0, .Max = 1,
                              .CoarseMode = tasmValueAbs, .CoarseStep = 0.01, .FineMode = tasmValueAbs,
                              .FineStep = 0.0005, .Atom = 1e-6, .SourceBits = GetSourceColorBits(c, false, false),
                              .AfterChange = &OffsetChanged});
    for (int c = 2; c <= 3; ++c)
        k.ShowOffset[RefIndex(c)] = r->AddLabelApplHandler(QStringLiteral("LJ Offset Show") + GetChannelMnemonic(c, true), QStringLiteral("0 V"),
                               ChPath(c, "ShowOffset"), GetSourceColorBits(c, false, false));
    k.ShowEstimAmpl = r->AddLabelApplHandler(QStringLiteral("LJ Estim.Ampl. Show"), QStringLiteral("1 V"), Path("ShowEstimAmpl"));
    k.ShowPower = r->AddLabelApplHandler(QStringLiteral("LJ Estim.Pwr. Show"), QStringLiteral("1 mW"), Path("ShowPower"));
    k.ShowEstimQual = r->AddLabelApplHandler(QStringLiteral("LJ Estim.Qual. Show"), QStringLiteral("1 V"), Path("ShowEstimQual"));
    k.RefDeskew = r->AddNumericSetting({.Path = Path("RefDeskew"), .Name = QStringLiteral("LJ Ref. Deskew"), .Initial = 0,
                          .Digits = 6, .Min = -1, .Mid = 0, .Max = 1, .CoarseMode = tasmValueAbs, .CoarseStep = 0.1,
                          .FineMode = tasmValueAbs, .FineStep = 0.01, .Atom = 1e-5, .Increment = itHorizontal,
                          .AfterChange = &RefDeskewChanged});
    // Matches the Off that both selectors were just created with, so the first change is not taken
    // for leaving an active mode.
    LowJitterState().ModeBefore = ljmOff;
    LowJitterState().FullModeBefore = ljmOff;
    // The acquisition follows the mode the new handlers hold, not the one a
    // former start of the program in this process left.
    SetLowJitterFullMode(ljmOff);
}

void RefreshLowJitterHandlers()
{
    const TLowJitterHandlers& k = LowJitterHandlers();
    // The argument is a bit mask over the positions: 4 is bit 2, which blocks PrescAuto on
    // instruments without the prescaler input. In the same way 6 below blocks bits 1 and 2, Free
    // and Triggered, and leaves Off.
    if (auto* f = k.FreqMode) f->SetDisableBtns(HasExtPrescaler() ? 0 : 4);
    LoadLissajousCalculator();
    const bool has = HasLowJitterTimebase();
    if (auto* m = k.Mode) m->SetDisableBtns(has ? 0 : 6);
    // Without the timebase its page is not offered either.
    if (has) UnavailableSideMenuPages &= ~(1u << SMLJ);
    else UnavailableSideMenuPages |= 1u << SMLJ;
}

void LowJitterAfterSetup()
{
    LoadLissajousCalculator();
    if (!IsLowJitterActive()) return;
    // A setup can store these switches in any position, so they are forced on and locked again,
    // just as ModeChanged does when the mode is entered.
    for (int c = 2; c <= 3; ++c) {
        TOnOffAppleHandler* acq = ChannelHandlers().Ch[c].AcqOnlyEn;
        if (acq) acq->ChangeValueFromProgram(true);
        EnableHandler(acq, false);
    }
    if (TimeBaser().GetSelector() != smsRandom) SetSampleModeSelector(smsRandom);
    EnableHandler(TimebaseHandlers().SampleMode, false);
}

void CreateLowJitterObjects()
{
    TLowJitterState& s = LowJitterState();
    ResetLowJitterReference();
    s.Swither = TLowJitterSwither();
    s.Led = 0;
    SetLowJitterPhaseZero(0);
}

void FreeLowJitterObjects()
{
    FreeLissajousCharacterizer();
    // With the program gone no timebase places samples and free run holds no
    // setting back: whatever runs next in this process starts from Off.
    SetLowJitterFullMode(ljmOff);
    ForgetLowJitterFreeRunSettings();
    FreeLowJitterSolver();
}

// ---- calculator and characteriser ---------------------------------------------------------------------

void LoadLissajousCalculator()
{
    // Takes the current settings, not the reference values of the last characterisation. It has to
    // be called again after a change the calculator should follow, as FrequencyChanged and the
    // setup replay do.
    TLissaguCalculator& c = LissajousCalculator();
    const TLowJitterHandlers& k = LowJitterHandlers();
    for (int ch = 2; ch <= 3; ++ch)
        c.SetAmplAndOffset(ch, ValueOr(k.Ampl[RefIndex(ch)], 0.2), ValueOr(k.Offset[RefIndex(ch)], 0));
    c.SetFrequency(GetLowJitterRefFrequency());
    c.SetDeltaPhaseGrad(GetLowJitterPhaseSetting());
}

void SetLowJitterReferenceValues(double ampl3, double offset3, double ampl4, double offset4, double phase)
{
    // These values are the baseline for CheckLowJitterCharacterization. The check itself
    // overwrites the settings but leaves the baseline, so slow drift adds up: 0.200 V, 0.207 V,
    // 0.214 V is reported at the third value, 7 percent off, though each step is under 5 percent.
    TLowJitterState& s = LowJitterState();
    s.RefAmpl[0] = ampl3;
    s.RefOffset[0] = offset3;
    s.RefAmpl[1] = ampl4;
    s.RefOffset[1] = offset4;
    s.RefPhase = phase;
}

bool CheckLowJitterCharacterization()
{
    TLowJitterState& s = LowJitterState();
    TLissaguCharacterizer* ch = GlobalLissajousCharacterizer();
    // Until the collection is full nothing is touched: the settings, the lamp and the points
    // gathered so far stay.
    if (!ch || !ch->IsAllPointsCollected()) return false;
    bool renewal = false;
    // A full collection without a usable fit counts as a change, but there are no values to show,
    // so the settings keep their last ones.
    if (!ch->IsLissazuCalculated()) {
        renewal = true;
    } else {
        for (int c = 2; c <= 3; ++c) {
            const int k = c - 2;
            const double a = ch->GetAmpl(c);
            if (DiffersMorePercent(a, s.RefAmpl[k], 5)) renewal = true;
            const double o = ch->GetOffset(c);
            // The tolerance is relative to the amplitude just measured: at 0.2 V the offset may
            // move by 6 mV.
            if (std::fabs(o - s.RefOffset[k]) > 0.03 * a) renewal = true;
            ChangeHandler(LowJitterHandlers().Ampl[k], a);
            ChangeHandler(LowJitterHandlers().Offset[k], o);
        }
        double p = ch->GetDeltaPhaseGrad();
        // The baseline phase carries a sign, and Ch4Del is set when it is negative. A fit of 88°
        // with Ch4 delayed becomes -88°, within 3° of a baseline of -90°; without the sign change
        // it would look 178° away.
        if (GetLowJitterCh4Delayed()) p = -p;
        if (std::fabs(p - s.RefPhase) > 3) renewal = true;
        ChangeHandler(LowJitterHandlers().Phase, p);
        if (DiffersMorePercent(LissajousCalculator().GetFrequency(), GetLowJitterRefFrequency(), 0.15)) renewal = true;
    }
    SetLowJitterLedState(renewal ? 3 : 2);
    // Restarted after the values have been read, whatever the verdict, so the next check judges
    // fresh points.
    ch->RestartWithSize(kLowJitterCheckPairs);
    return renewal;
}

void CheckLowJitterRenewalFromAcquisition(bool freeRunOnly)
{
    // The applied full mode is used here, so the check rests during the calibration and phase-zero
    // states even though the user's Mode is already on.
    const TLowJitterModeAll f = GetLowJitterFullMode();
    if (f != ljmFreeRun && (freeRunOnly || f != ljmTriggered)) return;
    // The check runs before the Manual/Auto test on purpose of its side effects: in Manual the
    // lamp and the values still follow the signal, and just the automatic renewal is left out.
    if (!CheckLowJitterCharacterization() || GetLowJitterCharzMode() != 1) return;
    RestartLissajousCharacterizer();
    // Posted and not called directly, because the characterisation is modal and must not run
    // inside the acquisition step that found the change.
    PostLowJitterMessage(0);
}

void StartLowJitterAdaptation(TAppleHandler*)
{
    if (LowJitterAdaptationActive || !HasLowJitterTimebase()) return;
    const TLowJitterModeAll m = GetLowJitterMode();
    // Nothing to characterise while the timebase is off.
    if (m == ljmOff) return;
    // When an acquisition step is busy the call is repeated later; the guards above then run
    // again, so a mode switched Off in the meantime cancels the request.
    if (PutOffWhileAcqStepBusy([] { StartLowJitterAdaptation(nullptr); })) return;
    if (!RunLowJitterCharacterization(m == ljmTriggered, true)) SetLowJitterModeFromProgram(ljmOff);
}

void HandleLowJitterMessage(int parameter)
{
    if (parameter == 0) StartLowJitterAdaptation(nullptr);
    else if (parameter == 1) SetLowJitterModeFromProgram(ljmOff);
}

void PostLowJitterMessage(int parameter)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        platform::PostToEventLoop(app, [parameter] { SendLowJitterMessage(parameter); });
}

void PostHoldoffPatternModeMessage(int mode)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || mode >= 5) return;
    // The handler is looked up when the message runs, not when it is posted, since the tree may
    // have been rebuilt in between.
    platform::PostToEventLoop(app, [mode] {
        if (auto* h = HoldoffHandlers().Mode) h->ChangeValueFromProgram(mode);
    });
}

// ---- readouts --------------------------------------------------------------------------------------------

namespace {
double SumOfAmplitudes()
{
    return ValueOr(LowJitterHandlers().Ampl[0], 0.2) + ValueOr(LowJitterHandlers().Ampl[1], 0.2);
}
} // namespace

void UpdateLowJitterEstimates()
{
    // With 0.2 V on both channels x is 0.4 V: the labels show 0.8 V peak to peak and 0.4 * 0.4 /
    // 100 = 1.6 mW, about 2.04 dBm.
    const double x = SumOfAmplitudes();
    ChangeHandler(LowJitterHandlers().ShowEstimAmpl, FormatValueWithEngPrefix(ammBoth, 4, false, 2 * x) + QStringLiteral("V"));
    // A sine of peak amplitude x into 50 Ω, in dBm.
    const double dbm = PowerRatioToDB((x * x / 100) / 0.001);
    ChangeHandler(LowJitterHandlers().ShowPower, FormatValueWithEngPrefix(ammNone, 3, false, dbm) + QStringLiteral("dBm"));
}

void UpdateLowJitterQuality()
{
    // The slope of the reference at its crossing, in volts per nanosecond:
    // the steeper, the finer the phase reads. Over the references' range
    // (0.04..2 V at 2..25 GHz) it runs from about 0.5 to about 314, so the
    // thresholds 2 and 4 tell weak references from good ones; in volts per
    // second every setting would read "High".
    const double q = SumOfAmplitudes() * 2 * kPi * GetLowJitterRefFrequency() / 1e9;
    // At 5 GHz a sum of 0.4 V gives about 12.6, "High"; 0.08 V gives 2.5, "Med"; 0.04 V gives
    // 1.26, "Low". A value of exactly 4 or 2 falls into the lower class.
    ChangeHandler(LowJitterHandlers().ShowEstimQual, q > 4 ? QStringLiteral("High") : q > 2 ? QStringLiteral("Med") : QStringLiteral("Low"));
}

void EnableLowJitterReadouts(bool enabled)
{
    const TLowJitterHandlers& k = LowJitterHandlers();
    for (TLabelApplHandler* h : {k.ShowEstimAmpl, k.ShowPower, k.ShowEstimQual, k.ShowPhase}) EnableHandler(h, enabled);
    for (int i = 0; i < 2; ++i) {
        EnableHandler(k.ShowAmpl[i], enabled);
        EnableHandler(k.ShowOffset[i], enabled);
    }
}

void SetLowJitterLedState(int state)
{
    if (LowJitterLedColor(state) == LowJitterLedColor(LowJitterState().Led) && state == LowJitterState().Led) return;
    // Stored before the refresh, because the pages read the state back while they redraw.
    LowJitterState().Led = state;
    // The low-jitter pages show the lamp.
    RefreshShownPages(SMLJ);
}

int LowJitterLedState() { return LowJitterState().Led; }

uint32_t LowJitterLedColor(int state)
{
    switch (state) {
    case 0: return 0xD4D0C8;  // button face
    case 1: return 0x0000FF;
    case 2: return 0x00C000;
    case 3: return 0xFF0000;
    default: return 0x000000;
    }
}

void SetLowJitterModeFromProgram(TLowJitterModeAll mode)
{
    // The change does not count as the operator's, so ModeChanged does all its switching but
    // starts no characterisation. Values beyond Triggered are clamped to it.
    if (auto* h = LowJitterHandlers().Mode) h->ChangeValueFromProgram(std::clamp(int(mode), 0, 2));
}

void SetLowJitterFullModeFromProgram(TLowJitterModeAll mode)
{
    if (auto* h = LowJitterHandlers().FullMode) h->ChangeValueFromProgram(std::clamp(int(mode), 0, 5));
}

// ---- switch-off guard ------------------------------------------------------------------------------------

namespace {
void GuardMessage(const char* where, const char* what)
{
    platform::Dialogs().MessageDlg(QLatin1String(where) + QStringLiteral("\r\r\n") + QLatin1String(what),
                                   platform::TMsgDlgType::mtWarning, platform::mbOK);
}
} // namespace

void TLowJitterSwither::TemporarySwitchOff_LowJitter()
{
    // The guard holds one saved state and does not nest. A second switch-off is refused with a
    // message, which keeps the values saved by the first.
    if (FOrder != 0) {
        GuardMessage("TLowJitterSwither.TemporarySwitchOff_LowJitter", "FOrder <> 0");
        return;
    }
    // Marked even when the mode was Off, so the matching restore call is accepted and simply has
    // nothing to do.
    FOrder = 1;
    FBeforeLJ_Mode = GetLowJitterMode();
    if (FBeforeLJ_Mode == ljmOff) return;
    // Read before the mode goes Off, since ModeChanged then takes the timebase through real time.
    FBefore_RecLen = uint32_t(std::max(0, TimeBaser().GetRecLen()));
    FBefore_Resolution = TimeBaser().GetResolution();
    SetLowJitterModeFromProgram(ljmOff);
}

void TLowJitterSwither::Restore_LowJitterAfterSwitchOff()
{
    if (FOrder != 1) {
        GuardMessage("TLowJitterSwither.Restore_LowJitterAfterSwitchOff", "FOrder <> 1");
        return;
    }
    FOrder = 0;
    if (FBeforeLJ_Mode == ljmOff) return;
    SetLowJitterModeFromProgram(FBeforeLJ_Mode);
    // The limits have to be those of the low-jitter mode before the saved length and resolution
    // are set; otherwise the solver could adjust them to the wrong limits.
    TimeBaser().ChangeLimitsAndRecalcParams();
    SetTBModeLenResolution(smsRandom, int32_t(FBefore_RecLen), FBefore_Resolution);
}

TLowJitterSwither& LowJitterSwither() { return LowJitterState().Swither; }
