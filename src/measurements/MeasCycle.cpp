#include "measurements/MeasCycle.h"

#include "waveforms/WaveformSave.h"

#include <QString>

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/HandOver.h"
#include "framework/Handlers.h"
#include "measurements/MeasAlgorithms.h"
#include "measurements/MeasAnnotations.h"
#include "measurements/MeasLevels.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasSettings.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/Operations.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/WaveformDatabase.h"
#include "framework/TreeLookup.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"

namespace {
bool gForced = false;
int gNesting = 0;
TMeasLimitsWantedQuery gLimitsWanted = nullptr;
TMeasLimitPassProc gLimitPass = nullptr;

bool gInitialized = false;

bool SourceEnabled(int Ch) { return SignalSources().GetEnablity(Ch); }

bool HisticonLookup(const QString& name, QString& unit, double& latest);

// Without an explicit start-up initialization the level cache and the
// Histicon lookup are set up on first use; settings and list are kept.
void EnsureInitialized()
{
    if (gInitialized) return;
    InitMeasLevels();
    SetHisticonMeasurementLookup(HisticonLookup);
    gInitialized = true;
}

// The Histicon operation follows one listed measurement by its name with
// source: its unit and latest result.
bool HisticonLookup(const QString& name, QString& unit, double& latest)
{
    TMeasList& l = MeasList();
    for (int i = 0; i < l.Count(); ++i) {
        const TParameterOfMeas* p = l.GetParams(i);
        if (p->FNameWithSource != name) continue;
        unit = p->FRazmernostj;
        latest = p->FResultat;
        return true;
    }
    return false;
}
} // namespace

THook<void(int)> UpdateMeasSpectrumEnablingHook{"UpdateMeasSpectrumEnabling"};
THook<void(int)> RefreshLevelEditorsOfSourceHook{"RefreshLevelEditorsOfSource"};

void SetForcedMeasurement() { gForced = true; }
bool ForcedMeasurementPending() { return gForced; }
int MeasDefinitionNesting() { return gNesting; }
void IncMeasDefinitionNesting() { ++gNesting; }
void DecMeasDefinitionNesting()
{
    if (gNesting > 0) --gNesting;
}

void SetMeasLimitTest(TMeasLimitsWantedQuery wanted, TMeasLimitPassProc pass)
{
    gLimitsWanted = wanted;
    gLimitPass = pass;
}

namespace {
// Measures what the pass must measure; true when a source was measured.
bool MeasureChangedSources()
{
    // The points of every source are read once per pass: a two-source
    // parameter finds its second source's points, crossings and sums ready.
    const TMeasPointScope points;
    bool measured = false;
    TDefineParams& d = DefineParams();
    if (gForced) {
        for (int ch = 0; ch < kMeasSourceCount; ++ch) {
            if (!SourceEnabled(ch)) continue;
            UpdateMeasSpectrumEnablingHook(ch);
            MeasureSource(ch, 3);
            SignalObj(ch).SetMeasureIsOld(false);
            measured = true;
        }
        gForced = false;
    }
    if (MeasSettings().Mode == mmPermanent) {
        for (int ch = 0; ch < kMeasSourceCount; ++ch) {
            if (!SourceEnabled(ch) || !SignalObj(ch).MeasureIsOld()) continue;
            UpdateMeasSpectrumEnablingHook(ch);
            MeasureSource(ch, 3);
            measured = true;
        }
    }
    for (int ch = 0; ch < kMeasSourceCount; ++ch) {
        if (!SourceEnabled(ch)) continue;
        int level = -1;
        if (d.GetMarginsChanged(ch))
            level = 0;
        else if (d.GetTopBottomChanged(ch))
            level = 2;
        else if (d.GetThresholdsChanged(ch))
            level = 1;
        if (level < 0) continue;
        UpdateMeasSpectrumEnablingHook(ch);
        MeasureSource(ch, level);
        measured = true;
    }
    return measured;
}
} // namespace

void RunMeasurementCycle()
{
    // A calibration's acquisitions are of its own signals and settings: they
    // would only put junk into the user's results and statistics.
    if (IsMeasOff() || CalibrationProcedureRunning()) return;
    EnsureInitialized();
    const bool limitsWanted = gLimitsWanted && gLimitsWanted();
    const bool measured = MeasureChangedSources();
    if (measured && limitsWanted && gLimitPass) gLimitPass();
}

void MeasureSource(int Ch, int level)
{
    struct TFinally {
        int ch;
        ~TFinally()
        {
            gNesting = 0;
            SignalObj(ch).SetMeasureIsOld(false);
            TDefineParams& d = DefineParams();
            d.SetMarginsChanged(ch, false);
            d.SetTopBottomChanged(ch, false);
            d.SetThresholdsChanged(ch, false);
        }
    } finally{Ch};
    const TMeasPointScope points;
    EnsureInitialized();
    if (FlagOfScalesChange().GetSignalScaleChangedSinceHandOver(Ch)) RefreshLevelEditorsOfSourceHook(Ch);
    if (!SourceEnabled(Ch)) return;
    if (level == 3) SetWholeRecordEmpty(Ch, true);
    if (IsWholeRecordEmpty(Ch)) level = 3;
    if (level == 3 && BuildVertHistOfSignal(Ch)) {
        // A function that cannot be computed has no waveform: its results
        // are undefined rather than those of a waveform it no longer has.
        if (IsFunctionWithoutWaveform(Ch)) WriteResultsOfSource(Ch, false);
        return;
    }
    ++gNesting;
    {
        // The levels found on this waveform go into their editors.
        const TUncountedSettingChanges measured;
        if (level >= 2) CountBaseTopOfSignal(Ch);
        if (level >= 1) CountThresholdsOfSignal(Ch);
        if (SignalObj(Ch).Spectrum()) {
            SetGateEmpty(Ch, false);
        } else {
            CountMarginsOfSignal(Ch);
            CountGateLevels(Ch);
        }
    }
    if (!SignalObj(Ch).Spectrum() && Ch == GetMeasDisplaySource()) ShowMeasDefinitions(Ch);
    WriteResultsOfSource(Ch, false);
}

void WriteResultsOfSource(int Ch, bool all)
{
    if (!MeasResultPageOpenHook()) return;
    if (MeasResultPageLinesDestroyedHook()) RebuildMeasResultPageHook(false);
    SetJitterRestart(Ch);
    TMeasList& l = MeasList();
    const bool statistics = IsMeasStatisticDisplay();
    for (int i = 0; i < l.Count(); ++i) {
        TParameterOfMeas* p = l.GetParams(i);
        if (!all && p->FIstoch != Ch) continue;
        double value;
        QString unit;
        bool mixed;
        MeasureParameter(i, value, unit, mixed);
        if (!mixed) p->AddNextMeasure(i, unit, value);
        p->FLastMeasure = mixed ? TParameterOfMeas::TLastMeasure::Mixed : TParameterOfMeas::TLastMeasure::Result;
        // The page's texts are made when it is next shown or read.
        MarkMeasResultDueHook(i, value, unit, mixed, statistics && !mixed);
    }
}

void MeasureSignalParameters(int signal)
{
    if (signal < 0 || signal >= kMeasSourceCount) return;
    if (auto* d = HandlerAt<TRadioSwApplHandler>(QStringLiteral("Meas:Display"))) d->ChangeValueFromProgram(1);
    if (auto* s = HandlerAt<TSourceApplHandler>(QStringLiteral("Meas:DisplSrc"))) s->ChangeValueFromProgram(signal);
    // The first five of each axis: period, frequency, widths, rise; maximum, minimum, top, base, peak to peak.
    for (const char* axis : {"XParam", "YParam"})
        if (auto* g = HandlerAt<TCheckSwApplHandler>(QStringLiteral("Meas:") + MeasSourceName(signal) +
                                                             QLatin1Char(':') + QLatin1String(axis)))
            g->ChangeValueFromProgram(31);
}

void StartMeasurementCycle()
{
    ResetMeasSettings();
    InitMeasList();
    InitAnnotations();
    InitMeasLevels();
    gForced = false;
    gNesting = 0;
    SetHisticonMeasurementLookup(HisticonLookup);
    gInitialized = true;
}

void EndMeasurementCycle()
{
    MeasSettings().Display = mdOff;  // frees every jitter accumulation
    FreeUnusedJitterHists();
    SetHisticonMeasurementLookup(nullptr);
    FinalizeMeasList();
    gInitialized = false;
}
