/*
 * Registers the calibrator output settings, keeps them consistent with each other and sends the
 * result to the instrument. The handlers are shared through gCal, which counts as valid only for
 * the tree generation it was filled under. A change by the user runs that setting's action, which
 * adjusts the dependent settings from the program, and the recorded cause keeps those from
 * deriving back. Level actions publish the plain values first, since TwoLevels and AfterLevels
 * read them from there. CreateCalibratorOutHandlers must run before a refresh has any effect.
 */
#include "acquisition/CalibratorOut.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "acquisition/TrigFreqMeasure.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "waveforms/AcquisitionState.h"

namespace {

// The order is that of the items "Off,DC,Mndr1k,Freq" registered for Wfm, whose index is compared
// with these values.
enum { cwOff, cwDC, cwMndr1k, cwFreq };

// The settings as their registration returned them, with the tree they belong to.
struct TCalibratorHandlers {
    // -1 means not registered; it is filled in last, so Registered() stays false until every
    // pointer is set.
    int Generation = -1;
    TRadioSwApplHandler* Wfm = nullptr;
    TRadioSwApplHandler* Mode = nullptr;
    TDoubleEditApplHandler* Voltage = nullptr;
    TDoubleEditApplHandler* Amplitude = nullptr;
    TDoubleEditApplHandler* Offset = nullptr;
    TDoubleEditApplHandler* HighLvl = nullptr;
    TDoubleEditApplHandler* LowLvl = nullptr;
    TDoubleEditApplHandler* Period = nullptr;
    TDoubleEditApplHandler* Frequency = nullptr;
};
TCalibratorHandlers gCal;

// Whether the current tree holds them: a refresh may come before they are
// registered, or with no tree at all.
bool Registered() { return gCal.Generation >= 0 && gCal.Generation == RootTreeGeneration(); }

// The plain values the instrument link reads (waveforms/AcquisitionState.h)
// follow the settings: every action that changes one publishes them first.
void PublishCalibratorState()
{
    SetCalibratorWaveform(gCal.Wfm->GetValueForProgram());
    SetCalibratorLevels(gCal.Voltage->GetValueForProgram(), gCal.HighLvl->GetValueForProgram(),
                        gCal.LowLvl->GetValueForProgram());
}

void Enable(TAppleHandler* h, bool enabled) { h->SetDisabled(!enabled); }

double LevelLimit() { return Is25GHzModel() ? 0.8 : 1.0; }

// Tells a change derived by another action from one made by the user. The actions derive other
// settings only for the latter, which ends the circle between amplitude and offset on one side and
// high and low on the other.
bool FromProgram(const TAppleHandler* h) { return h->GetWhoChangedVariableWithoutAssert() == wcvFromProgramA; }

// Reads the published waveform and not the setting, so PublishCalibratorState must have run since
// the last change of Wfm.
bool TwoLevels() { return GetCalibratorWaveform() == cwMndr1k || GetCalibratorWaveform() == cwFreq; }
int LevelMode() { return gCal.Mode->GetValueForProgram(); }

bool OwnRange(const TDoubleEditApplHandler* h) { return h->Max() != h->Min(); }

// Amplitude and offset can be edited in mode 0, high and low level in mode 1, and none of the four
// unless the waveform has two levels.
void UpdateLevelEnabling()
{
    const bool ampl = TwoLevels() && LevelMode() == 0;
    const bool hl = TwoLevels() && LevelMode() == 1;
    Enable(gCal.Amplitude, ampl && OwnRange(gCal.Amplitude));
    Enable(gCal.Offset, ampl && OwnRange(gCal.Offset));
    Enable(gCal.HighLvl, hl);
    Enable(gCal.LowLvl, hl);
}

void WfmAction(TAppleHandler* h)
{
    PublishCalibratorState();
    const int w = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    Enable(gCal.Voltage, w == cwDC);
    Enable(gCal.Mode, w == cwMndr1k || w == cwFreq);
    Enable(gCal.Period, w == cwFreq);
    Enable(gCal.Frequency, w == cwFreq);
    SendCalOutWaveform(w);
    if (w == cwFreq) {
        // A period of 2 µs is preceded by 5 µs, and one of 10 µs by 3 µs, so the first value sent
        // differs from the wanted one in either case.
        const double period = gCal.Period->GetValueForProgram();
        // A different value first, so that the instrument always sees a new one.
        SendCalOutPeriod(period < 4.1e-6 ? 5e-6 : 3e-6);
        AcqPauseMs(10);
        SendCalOutPeriod(period);
    }
    SendCalOutLevels();
    UpdateLevelEnabling();
}

void VoltageAction(TAppleHandler*)
{
    PublishCalibratorState();
    SendCalOutLevels();
}

void ModeAction(TAppleHandler*) { UpdateLevelEnabling(); }

// An amplitude of 0.6 V at offset 0 gives 0.3 V and -0.3 V. The amplitude and offset actions do
// not send anything themselves; publishing and sending belong to AfterLevels, in the actions of
// these two levels.
void DeriveHighLow()
{
    const double a = gCal.Amplitude->GetValueForProgram(), o = gCal.Offset->GetValueForProgram();
    gCal.HighLvl->ChangeValueFromProgram(o + a / 2);
    gCal.LowLvl->ChangeValueFromProgram(o - a / 2);
}

void AmplitudeAction(TAppleHandler* h)
{
    // The offset may move only so far that neither level passes the limit: at 1.0 V and an
    // amplitude of 0.6 V it gets ±0.7 V, which puts the high level at exactly 1.0 V.
    const double m = LevelLimit() - gCal.Amplitude->GetValueForProgram() / 2;
    gCal.Offset->ChangeConditions(TChangedConditions{.Max = m});
    gCal.Offset->ChangeConditions(TChangedConditions{.Min = -m});
    gCal.Offset->UpdateAllSwitchers();
    UpdateLevelEnabling();
    if (!FromProgram(h)) DeriveHighLow();
    UpdateLevelEnabling();
}

void OffsetAction(TAppleHandler* h)
{
    // The counterpart of the rule in AmplitudeAction: with a limit of 1.0 V, an offset of 0.3 V or
    // -0.3 V leaves an amplitude of at most 1.4 V.
    gCal.Amplitude->ChangeConditions(TChangedConditions{.Max = (LevelLimit() - std::fabs(gCal.Offset->GetValueForProgram())) * 2});
    gCal.Amplitude->UpdateAllSwitchers();
    UpdateLevelEnabling();
    if (!FromProgram(h)) DeriveHighLow();
    UpdateLevelEnabling();
}

void AfterLevels(TAppleHandler* h)
{
    PublishCalibratorState();
    // Both levels are taken before the changes below, so amplitude and offset come from the same
    // pair: 0.5 V and 0.1 V give 0.4 V and 0.3 V.
    const double high = GetCalibratorHighLevel(), low = GetCalibratorLowLevel();
    UpdateLevelEnabling();
    if (!FromProgram(h)) {
        gCal.Amplitude->ChangeValueFromProgram(high - low);
        gCal.Offset->ChangeValueFromProgram((high + low) / 2);
    }
    SendCalOutLevels();
}

void HighAction(TAppleHandler* h)
{
    const double hi = gCal.HighLvl->GetValueForProgram();
    // Keeps the levels at least 0.01 V apart, the smallest amplitude, by pushing the other one:
    // high 0.2 V with low 0.195 V moves low to 0.19 V. The 1e-10 keeps rounding from pushing when
    // the gap is exactly 0.01 V.
    if (gCal.LowLvl->GetValueForProgram() > hi - 0.01 + 1e-10) gCal.LowLvl->ChangeValueFromProgram(hi - 0.01);
    AfterLevels(h);
}

void LowAction(TAppleHandler* h)
{
    const double lo = gCal.LowLvl->GetValueForProgram();
    if (lo + 0.01 > gCal.HighLvl->GetValueForProgram() + 1e-10) gCal.HighLvl->ChangeValueFromProgram(lo + 0.01);
    AfterLevels(h);
}

void PeriodAction(TAppleHandler*)
{
    const double p = gCal.Period->GetValueForProgram();
    // FrequencyAction ignores this change, as it answers only to the switcher and GPIB causes;
    // otherwise the two would keep setting each other.
    gCal.Frequency->ChangeValueFromProgram(1 / p);
    SendCalOutPeriod(p);
}

// Turns a typed frequency into the nearest step the period can make in that direction. The wanted
// change c grows by 1.7 until the period really moves. From 10 µs, 101 kHz asks for 9.90 µs; if
// the setting rounds to the nearest 1 µs, it first moves at about 108.35 kHz, to 9 µs. The
// frequency then becomes 111.111 kHz, the reciprocal of that period.
void FrequencyAction(TAppleHandler* h)
{
    if (IsUnitStartPhase()) return;
    const TWhoChangedVariable who = h->GetWhoChangedVariableWithoutAssert();
    if (who != wcvFromSwitcherA && who != wcvFromGPIBA) return;
    TDoubleEditApplHandler* period = gCal.Period;
    const double t0 = period->GetValueForProgram();
    const double b = 1 / t0;
    double c = gCal.Frequency->GetValueForProgram() - b;
    // The period moves in 1 µs steps; a frequency that needs a period beyond its
    // limits would never move it, so the tries are bounded.
    for (int tries = 0; tries < 40 && b + c > 0; ++tries) {
        period->ChangeValueFromProgram(1 / (b + c));
        if (std::fabs(period->GetValueForProgram() - t0) > 1e-8) break;
        c *= 1.7;
    }
    gCal.Frequency->ChangeValueFromProgram(1 / period->GetValueForProgram());
}

// The margins come from the smallest amplitude of 0.01 V: an offset keeps half of it free at each
// end, and the high and low levels each leave room for the other.
void ApplyLevelLimits()
{
    const double m = LevelLimit();
    gCal.Voltage->ChangeConditions(TChangedConditions{.Min = -m});
    gCal.Voltage->ChangeConditions(TChangedConditions{.Max = m});
    gCal.Amplitude->ChangeConditions(TChangedConditions{.Max = 2 * m});
    gCal.Offset->ChangeConditions(TChangedConditions{.Min = -(m - 0.005)});
    gCal.Offset->ChangeConditions(TChangedConditions{.Max = m - 0.005});
    gCal.HighLvl->ChangeConditions(TChangedConditions{.Min = -(m - 0.01)});
    gCal.HighLvl->ChangeConditions(TChangedConditions{.Max = m});
    gCal.LowLvl->ChangeConditions(TChangedConditions{.Min = -m});
    gCal.LowLvl->ChangeConditions(TChangedConditions{.Max = m - 0.01});
}

} // namespace

void CreateCalibratorOutHandlers()
{
    // Emptied before the tree is checked, so that without a tree Registered() is false and old
    // pointers are gone.
    gCal = TCalibratorHandlers();
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    // The narrower of the two model limits; RefreshCalibratorOutHandlers sets the limit of the
    // actual model.
    const double M = 0.8;
    const QString p = QStringLiteral("InOut:Calibr:");
    // The levels share their unit, digits and steps; each copies them and adds its own.
    const TNumericSetting level{.Unit = QStringLiteral("V"), .Digits = 4, .CoarseMode = tasmValueAbs,
                                .CoarseStep = 0.05, .FineMode = tasmValueAbs, .FineStep = 0.001};
    TNumericSetting s;

    gCal.Wfm = r->AddRadioSwCommand(0, p + QStringLiteral("Wfm"), QStringLiteral("Off,DC,Mndr1k,Freq"), &WfmAction);

    s = level;
    s.Path = p + QStringLiteral("Voltage");
    s.Min = -M;
    s.Max = M;
    s.Atom = 0.001;
    s.AfterChange = &VoltageAction;
    gCal.Voltage = r->AddNumericSetting(s);

    gCal.Mode = r->AddRadioSwCommand(0, p + QStringLiteral("Mode"), QStringLiteral("AmplOffset,HighLow"), &ModeAction);

    gCal.Amplitude = r->AddNumericSetting({.Path = p + QStringLiteral("Amplitude"), .Initial = 0.6,
                                           .Unit = QStringLiteral("V"), .Digits = 4, .Min = 0.01, .Mid = 1,
                                           .Max = 2 * M, .CoarseMode = tasmValueAbs, .CoarseStep = 0.05,
                                           .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 0.0005,
                                           .AfterChange = &AmplitudeAction});

    s = level;
    s.Path = p + QStringLiteral("Offset");
    s.Min = -(M - 0.005);
    s.Max = M - 0.005;
    s.Atom = 0.0005;
    s.AfterChange = &OffsetAction;
    gCal.Offset = r->AddNumericSetting(s);

    s = level;
    s.Path = p + QStringLiteral("HighLvl");
    s.Initial = 0.3;
    s.Min = -(M - 0.01);
    s.Max = M;
    s.Atom = 0.0005;
    s.AfterChange = &HighAction;
    gCal.HighLvl = r->AddNumericSetting(s);

    s = level;
    s.Path = p + QStringLiteral("LowLvl");
    s.Initial = -0.3;
    s.Min = -M;
    s.Max = M - 0.01;
    s.Atom = 0.0005;
    s.AfterChange = &LowAction;
    gCal.LowLvl = r->AddNumericSetting(s);

    // Period and frequency limits are reciprocal: 2 µs belongs to 500 kHz, and 0.065505 s to the
    // lowest frequency, about 15.27 Hz.
    gCal.Period = r->AddNumericSetting({.Path = p + QStringLiteral("Period"), .Initial = 2e-6,
                                        .Unit = QStringLiteral("s"), .MegaMicro = ammBoth, .Digits = 5, .Min = 2e-6,
                                        .Mid = 2e-6, .Max = 0.065505, .CoarseMode = tasm3456810,
                                        .FineMode = tasmValueAbs, .FineStep = 1e-6, .Atom = 1e-6,
                                        .Increment = itHorizontal, .AfterChange = &PeriodAction});
    gCal.Frequency = r->AddNumericSetting({.Path = p + QStringLiteral("Frequency"), .Initial = 500000,
                                           .Unit = QStringLiteral("Hz"), .MegaMicro = ammBoth, .Digits = 6,
                                           .Min = 1 / 0.065505, .Mid = 500000, .Max = 500000,
                                           .CoarseMode = tasm3456810, .CoarseStep = 0.001, .FineMode = tasmAccurasy,
                                           .FineStep = 0.001, .Atom = 0.0001, .Increment = itHorizontal,
                                           .AfterChange = &FrequencyAction});
    gCal.Generation = RootTreeGeneration();
    // Reads Wfm, Voltage, HighLvl and LowLvl through their pointers, so it can come only after all
    // are registered.
    PublishCalibratorState();
}

void RefreshCalibratorOutHandlers()
{
    if (!Registered()) return;
    // Opens the ranges to the model's limits first; the amplitude and offset actions below then
    // narrow each other's range to the present values.
    ApplyLevelLimits();
    // Wfm comes first because it publishes the waveform that the level actions depend on.
    // Frequency is left out, as the action of Period sets it.
    for (TAppleHandler* h : std::initializer_list<TAppleHandler*>{gCal.Wfm, gCal.Voltage, gCal.Mode, gCal.Amplitude,
                                                                  gCal.Offset, gCal.HighLvl, gCal.LowLvl, gCal.Period})
        if (h->AfterChange()) {
            // Marks the run as a program change, so that amplitude, offset and levels are not
            // derived from each other here.
            TAppleHandler::TCauseScope cause(h, wcvFromProgramA);
            h->AfterChange()(h);
        }
    PublishCalibratorState();
}

bool SetCalibratorOutWfmSetting(int item)
{
    if (!Registered()) return false;
    gCal.Wfm->ChangeValueFromProgram(item);
    return true;
}

bool SetCalibratorOutVoltageSetting(double volts)
{
    if (!Registered()) return false;
    gCal.Voltage->ChangeValueFromProgram(volts);
    return true;
}
