/*
 * Serves the trigger settings as plain reads and program changes, both through the handlers kept
 * in one shared struct. The source and the internal-clock period have a fallback for when their
 * handler is null. The zero time for a run goes by the published source and style instead of the
 * handlers.
 */
#include "acquisition/TriggerSettings.h"

#include <algorithm>

#include "acquisition/AcqSettings.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
#include "instrument/CalibrationState.h"
#include "instrument/ModelCatalogue.h"
#include "waveforms/AcquisitionState.h"

TTriggerHandlers& TriggerHandlers()
{
    static TTriggerHandlers h;
    // A new tree generation drops every kept pointer at once. The reset leaves Generation at -1,
    // so the struct is cleared again on each call until the current generation is stored in it.
    if (h.Generation != RootTreeGeneration()) h = TTriggerHandlers();
    return h;
}

int& TriggerSourceFallback()
{
    static int raw = 0;
    return raw;
}

QString TrigSourcePath(int source, const char* kind)
{
    // Index 4 gives "Ch5"; an index out of range is pulled to the nearest end, so -1 gives "Ch1".
    return QStringLiteral("Trig:Analog:Ch%1:").arg(std::clamp(source, 0, 4) + 1) + QLatin1String(kind);
}

int GetTrigSourceRaw()
{
    auto* h = TriggerHandlers().Source;
    int raw = h ? h->GetValueForProgram() : TriggerSourceFallback();
    // The external input is item 3 in the shorter source lists, so a 4 becomes 3 there.
    if (HasTwoInputs() || IsOneChannelModel()) {
        if (raw == 4) raw = 3;
    } else if (!HasFourInputs()) {
        if (raw == 3) raw = 4;
    }
    return std::clamp(raw, 0, 4);
}

int GetTrigSource() { return GetTrigSourceRaw(); }

QString GetTrigSourceName()
{
    static const char* const kNames[5] = {"Ch1", "Ch2", "Ch3", "Ch4", "Extern"};
    const int raw = GetTrigSourceRaw();
    // Item 3 is the external input on these models, where the table would say "Ch4".
    if (raw == 3 && (HasTwoInputs() || IsOneChannelModel())) return QStringLiteral("Extern");
    return QLatin1String(kNames[raw]);
}

int GetTrigSensitivity(int source)
{
    if (source < 0 || source >= kTrigSources) return 0;
    return GetValueForProgram(TriggerHandlers().Sensitivity[source]);
}

double GetIntClkPeriod()
{
    return ValueOr(TriggerHandlers().IntClkPeriod, 2e-6);
}

namespace {
template <class T>
T* OfSource(T* const (&handlers)[kTrigSources], int source)
{
    // A bad index gives the same null as a setting that is not registered.
    return source >= 0 && source < kTrigSources ? handlers[source] : nullptr;
}
} // namespace

void ChangeTrigMode(int mode) { ChangeHandler(TriggerHandlers().Mode, mode); }
void ChangeTrigShared(int item) { ChangeHandler(TriggerHandlers().Shared, item); }
void ChangeTrigSource(int source) { ChangeHandler(TriggerHandlers().Source, source); }
void ChangeTrigStyle(int style) { ChangeHandler(TriggerHandlers().Style, style); }
void ChangeTrigIntClkPeriod(double seconds) { ChangeHandler(TriggerHandlers().IntClkPeriod, seconds); }
void ChangeTrigLevel(int source, double volts) { ChangeHandler(OfSource(TriggerHandlers().Level, source), volts); }
void ChangeTrigSlope(int source, int slope) { ChangeHandler(OfSource(TriggerHandlers().Slope, source), slope); }
void ChangeTrigSensitivity(int source, int sensitivity)
{
    ChangeHandler(OfSource(TriggerHandlers().Sensitivity, source), sensitivity);
}

// The tuning value counts in millionths: 5 gives 1.000005.
double GetFreqCounterCorrection()
{
    // The tuning constant belongs to the calibration, a layer above: its
    // handler is reached by its path, and is absent until that layer registers it.
    return 1 + GetValueForProgram(FindHandlerAt<TDoubleEditApplHandler>("Flash:TB:TuneFCount")) * 1e-6;
}

TPatternScanBits& PatternScanBits()
{
    static TPatternScanBits bits;
    return bits;
}

int GetPatternBitOffset() { return PatternScanBits().ScanBit - PatternScanBits().PatternDelay; }

double TriggerSourceZeroTimeForRun()
{
    // Ch1 is the reference; the internal clock has no input of its own.
    const int source = GetTrigHardwareSource();
    if (source >= 1 && source <= 3) return GetTriggerZeroTime(source);
    // Hardware source 5 has its zero time at index 4; source 4 falls through to 0.
    if (source == 5 && GetTrigBasicStyle() != tasIntClock) return GetTriggerZeroTime(4);
    return 0;
}
