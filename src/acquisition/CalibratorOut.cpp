#include "acquisition/CalibratorOut.h"

#include <algorithm>
#include <cmath>

#include "acquisition/AcquisitionServices.h"
#include "acquisition/TrigFreqMeasure.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "framework/ProgramState.h"
#include "framework/TreeLookup.h"

namespace {

enum { cwOff, cwDC, cwMndr1k, cwFreq };

TDoubleEditApplHandler* NumberHandler(const char* leaf)
{
    return FindHandlerAt<TDoubleEditApplHandler>(QStringLiteral("InOut:Calibr:") + QLatin1String(leaf));
}

TRadioSwApplHandler* SelectorHandler(const char* leaf)
{
    return FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("InOut:Calibr:") + QLatin1String(leaf));
}

double NumberValue(const char* leaf, double fallback)
{
    auto* h = NumberHandler(leaf);
    return h ? h->GetValueForProgram() : fallback;
}

void SetNumberValue(const char* leaf, double v)
{
    if (auto* h = NumberHandler(leaf)) h->ChangeValueFromProgram(v);
}

// The plain values the instrument link reads (waveforms/AcquisitionState.h)
// follow the settings: every action that changes one publishes them first.
void PublishCalibratorState()
{
    if (auto* w = SelectorHandler("Wfm")) SetCalibratorWaveform(w->GetValueForProgram());
    SetCalibratorLevels(NumberValue("Voltage", GetCalibratorSingleLevel()),
                        NumberValue("HighLvl", GetCalibratorHighLevel()), NumberValue("LowLvl", GetCalibratorLowLevel()));
}

void Enable(TAppleHandler* h, bool enabled)
{
    if (h) h->SetDisabled(!enabled);
}

double LevelLimit() { return Is25GHzModel() ? 0.8 : 1.0; }

bool FromProgram(const TAppleHandler* h) { return h->GetWhoChangedVariableWithoutAssert() == wcvFromProgramA; }

bool TwoLevels() { return GetCalibratorWaveform() == cwMndr1k || GetCalibratorWaveform() == cwFreq; }
int LevelMode() { return GetValueForProgram(SelectorHandler("Mode")); }

bool OwnRange(TDoubleEditApplHandler* h) { return h && h->Max() != h->Min(); }

void UpdateLevelEnabling()
{
    const bool ampl = TwoLevels() && LevelMode() == 0;
    const bool hl = TwoLevels() && LevelMode() == 1;
    Enable(NumberHandler("Amplitude"), ampl && OwnRange(NumberHandler("Amplitude")));
    Enable(NumberHandler("Offset"), ampl && OwnRange(NumberHandler("Offset")));
    Enable(NumberHandler("HighLvl"), hl);
    Enable(NumberHandler("LowLvl"), hl);
}

void WfmAction(TAppleHandler* h)
{
    PublishCalibratorState();
    const int w = static_cast<TRadioSwApplHandler*>(h)->GetValueForProgram();
    Enable(NumberHandler("Voltage"), w == cwDC);
    Enable(SelectorHandler("Mode"), w == cwMndr1k || w == cwFreq);
    Enable(NumberHandler("Period"), w == cwFreq);
    Enable(NumberHandler("Frequency"), w == cwFreq);
    SendCalOutWaveform(w);
    if (w == cwFreq) {
        const double period = NumberValue("Period", 2e-6);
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

void DeriveHighLow()
{
    const double a = NumberValue("Amplitude", 0.6), o = NumberValue("Offset", 0);
    SetNumberValue("HighLvl", o + a / 2);
    SetNumberValue("LowLvl", o - a / 2);
}

void AmplitudeAction(TAppleHandler* h)
{
    const double a = NumberValue("Amplitude", 0.6);
    if (auto* o = NumberHandler("Offset")) {
        const double m = LevelLimit() - a / 2;
        o->SetMax(m);
        o->SetMin(-m);
        o->UpdateAllSwitchers();
    }
    UpdateLevelEnabling();
    if (!FromProgram(h)) DeriveHighLow();
    UpdateLevelEnabling();
}

void OffsetAction(TAppleHandler* h)
{
    const double o = NumberValue("Offset", 0);
    if (auto* a = NumberHandler("Amplitude")) {
        a->SetMax((LevelLimit() - std::fabs(o)) * 2);
        a->UpdateAllSwitchers();
    }
    UpdateLevelEnabling();
    if (!FromProgram(h)) DeriveHighLow();
    UpdateLevelEnabling();
}

void AfterLevels(TAppleHandler* h)
{
    PublishCalibratorState();
    const double high = GetCalibratorHighLevel(), low = GetCalibratorLowLevel();
    UpdateLevelEnabling();
    if (!FromProgram(h)) {
        SetNumberValue("Amplitude", high - low);
        SetNumberValue("Offset", (high + low) / 2);
    }
    SendCalOutLevels();
}

void HighAction(TAppleHandler* h)
{
    const double hi = NumberValue("HighLvl", GetCalibratorHighLevel());
    if (NumberValue("LowLvl", GetCalibratorLowLevel()) > hi - 0.01 + 1e-10) SetNumberValue("LowLvl", hi - 0.01);
    AfterLevels(h);
}

void LowAction(TAppleHandler* h)
{
    const double lo = NumberValue("LowLvl", GetCalibratorLowLevel());
    if (lo + 0.01 > NumberValue("HighLvl", GetCalibratorHighLevel()) + 1e-10) SetNumberValue("HighLvl", lo + 0.01);
    AfterLevels(h);
}

void PeriodAction(TAppleHandler*)
{
    const double p = NumberValue("Period", 2e-6);
    SetNumberValue("Frequency", 1 / p);
    SendCalOutPeriod(p);
}

void FrequencyAction(TAppleHandler* h)
{
    if (IsUnitStartPhase()) return;
    const TWhoChangedVariable who = h->GetWhoChangedVariableWithoutAssert();
    if (who != wcvFromSwitcherA && who != wcvFromGPIBA) return;
    auto* period = NumberHandler("Period");
    if (!period) return;
    const double t0 = period->GetValueForProgram();
    const double b = 1 / t0;
    double c = NumberValue("Frequency", b) - b;
    // The period moves in 1 µs steps; a frequency that needs a period beyond its
    // limits would never move it, so the tries are bounded.
    for (int tries = 0; tries < 40 && b + c > 0; ++tries) {
        period->ChangeValueFromProgram(1 / (b + c));
        if (std::fabs(period->GetValueForProgram() - t0) > 1e-8) break;
        c *= 1.7;
    }
    SetNumberValue("Frequency", 1 / period->GetValueForProgram());
}

void ApplyLevelLimits()
{
    const double m = LevelLimit();
    if (auto* h = NumberHandler("Voltage")) { h->SetMin(-m); h->SetMax(m); }
    if (auto* h = NumberHandler("Amplitude")) h->SetMax(2 * m);
    if (auto* h = NumberHandler("Offset")) { h->SetMin(-(m - 0.005)); h->SetMax(m - 0.005); }
    if (auto* h = NumberHandler("HighLvl")) { h->SetMin(-(m - 0.01)); h->SetMax(m); }
    if (auto* h = NumberHandler("LowLvl")) { h->SetMin(-m); h->SetMax(m - 0.01); }
}

} // namespace

void CreateCalibratorOutHandlers()
{
    TRootTreeSpider* r = RootTreeSpider;
    if (!r) return;
    const double M = 0.8;
    const QString p = QStringLiteral("InOut:Calibr:");
    // The levels share their unit, digits and steps.
    auto level = [&](TNumericSetting s) {
        s.Unit = QStringLiteral("V");
        s.Digits = 4;
        s.CoarseMode = tasmValueAbs;
        s.CoarseStep = 0.05;
        s.FineMode = tasmValueAbs;
        s.FineStep = 0.001;
        r->AddNumericSetting(s);
    };
    r->AddRadioSwCommand(0, p + QStringLiteral("Wfm"), QStringLiteral("Off,DC,Mndr1k,Freq"), &WfmAction);
    level({.Path = p + QStringLiteral("Voltage"), .Initial = 0, .Min = -M, .Max = M, .Atom = 0.001,
           .AfterChange = &VoltageAction});
    r->AddRadioSwCommand(0, p + QStringLiteral("Mode"), QStringLiteral("AmplOffset,HighLow"), &ModeAction);
    r->AddNumericSetting({.Path = p + QStringLiteral("Amplitude"), .Initial = 0.6, .Unit = QStringLiteral("V"),
                          .Digits = 4, .Min = 0.01, .Mid = 1, .Max = 2 * M, .CoarseMode = tasmValueAbs,
                          .CoarseStep = 0.05, .FineMode = tasmValueAbs, .FineStep = 0.001, .Atom = 0.0005,
                          .AfterChange = &AmplitudeAction});
    level({.Path = p + QStringLiteral("Offset"), .Initial = 0, .Min = -(M - 0.005), .Max = M - 0.005, .Atom = 0.0005,
           .AfterChange = &OffsetAction});
    level({.Path = p + QStringLiteral("HighLvl"), .Initial = 0.3, .Min = -(M - 0.01), .Max = M, .Atom = 0.0005,
           .AfterChange = &HighAction});
    level({.Path = p + QStringLiteral("LowLvl"), .Initial = -0.3, .Min = -M, .Max = M - 0.01, .Atom = 0.0005,
           .AfterChange = &LowAction});
    r->AddNumericSetting({.Path = p + QStringLiteral("Period"), .Initial = 2e-6, .Unit = QStringLiteral("s"),
                          .MegaMicro = ammBoth, .Digits = 5, .Min = 2e-6, .Mid = 2e-6, .Max = 0.065505,
                          .CoarseMode = tasm3456810, .FineMode = tasmValueAbs, .FineStep = 1e-6, .Atom = 1e-6,
                          .Increment = itHorizontal, .AfterChange = &PeriodAction});
    r->AddNumericSetting({.Path = p + QStringLiteral("Frequency"), .Initial = 500000, .Unit = QStringLiteral("Hz"),
                          .MegaMicro = ammBoth, .Digits = 6, .Min = 1 / 0.065505, .Mid = 500000, .Max = 500000,
                          .CoarseMode = tasm3456810, .CoarseStep = 0.001, .FineMode = tasmAccurasy, .FineStep = 0.001,
                          .Atom = 0.0001, .Increment = itHorizontal, .AfterChange = &FrequencyAction});
    PublishCalibratorState();
}

void RefreshCalibratorOutHandlers()
{
    ApplyLevelLimits();
    for (const char* leaf : {"Wfm", "Voltage", "Mode", "Amplitude", "Offset", "HighLvl", "LowLvl", "Period"})
        if (auto* h = FindHandlerAt(QStringLiteral("InOut:Calibr:") + QLatin1String(leaf)))
            if (h->AfterChange()) {
                TAppleHandler::TCauseScope cause(h, wcvFromProgramA);
                h->AfterChange()(h);
            }
    PublishCalibratorState();
}
