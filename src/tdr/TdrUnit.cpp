/*
 * Connects TDR/TDT to the acquisition, the math functions, the markers and the side menu by
 * handing them function pointers. InitTdrUnit fills the hooks and slots; after that the other
 * layers call in here: run preparation copies a channel's settings into its waveform, and the
 * hand-over advances the wizard and the excess readout. FinalizeTdrUnit closes the wizard, takes
 * the math and marker pointers back and only then releases the measurements and work waveforms.
 */
#include "tdr/TdrUnit.h"

#include "acquisition/HandOver.h"
#include "acquisition/TdrHooks.h"
#include "display/MarkerLayers.h"
#include "display/Markers.h"
#include "display/ScreenContainer.h"
#include "tdr/ExcessLC.h"
#include "tdr/StepGenerator.h"
#include "tdr/TdrMeasurements.h"
#include "tdr/TdrNormalization.h"
#include "tdr/TdrPage.h"
#include "tdr/TdrScales.h"
#include "tdr/TdrSettings.h"
#include "tdr/TdrWizard.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/Operations.h"
#include "waveforms/SignalObj.h"

namespace {

// The codes returned here are the ones the two conversions below switch on: 2 metres, 3 feet, 4
// inches, 0 time. With the mode off the answer is -1, and both conversions then return their
// argument unchanged.
int DistanceUnit()
{
    if (!IsTdrModeOn()) return -1;
    static const int kUnits[4] = {0, 2, 3, 4};
    const int item = TdrItem("TDR:HorScale");
    return item >= 0 && item < 4 ? kUnits[item] : 0;
}

double DistanceToTime(int unit, double d)
{
    switch (unit) {
    case 2: return MetersToTdrTime(d);
    case 3: return FeetToTdrTime(d);
    case 4: return InchesToTdrTime(d);
    default: return d;
    }
}

double TimeToDistance(int unit, double t)
{
    switch (unit) {
    case 2: return TdrTimeToMeters(t);
    case 3: return TdrTimeToFeet(t);
    case 4: return TdrTimeToInches(t);
    default: return t;
    }
}

// The hand-over redraws the readout while run preparation flagged a new waveform.
void ExcessReadoutStep(bool)
{
    if (!TdrExcessReadoutPending) return;
    ConditionOfHeterogeneityChanged();
    ReDrawHotAndDigit();
}

void WizardStep(bool) { TdrWizardStep(); }

bool UsesFunction(int f)
{
    for (int c = 0; c < kTdrChannels; ++c)
        if (IsTdrNormalizedSource(c) && TdrNormalizedFunction(c) == f) return true;
    return false;
}

} // namespace

void CopyTdrSettingsIntoSignal(int c, TSignalObj& s)
{
    const double veloc = TdrValue("TDR:Veloc");
    // Permittivity follows from the relative velocity as 1 / v², so 0.5 gives 4; a velocity of
    // zero or less falls back to 1 instead of dividing. It is set before the mode check, so a
    // waveform gets it with TDR/TDT off too.
    s.SetEpsilon(TdrItem("TDR:Unit") == 1 ? TdrValue("TDR:DielConst") : veloc > 0 ? 1.0 / (veloc * veloc) : 1.0);
    if (!IsTdrModeOn() || c < 0 || c >= kTdrChannels) return;
    s.SetTDR_RefPlaneTime(TdrChannelValue(c, "RefPlane"));
    if (IsTdrModeTDR()) {
        const double sign = TdrChannelItem(c, "Polar") == 1 ? -1.0 : 1.0;
        s.SetTDRTDT_AmplitudeWithPolarity(TdrChannelValue(c, "RefAmplTDR") * sign);
        s.SetTDRTDT_Zero(TdrChannelValue(c, "BaseLineTDR"));
    } else {
        s.SetTDRTDT_AmplitudeWithPolarity(TdrChannelValue(c, "RefAmplTDT"));
        s.SetTDRTDT_Zero(TdrChannelValue(c, "RefZeroTDT"));
    }
    const bool normalized = TdrChannelOn(c, "Normalize");
    // The 50-ohm zone is copied only for a corrected channel, because its window is measured
    // during a correction.
    if (normalized) {
        s.SetTDRZone50OhmBegin(TdrBaselineWindow(c).First);
        s.SetTDRZone50OhmEnd(TdrBaselineWindow(c).Last);
    }
    s.SetTDR_Normalization(normalized);
    s.SetTDRTDT_SuppressZero_Gain_or_RhoOhm(false);
}

void InstallTdrHooks()
{
    TdrVerticalUnitHook.Set(&GetTdrVerticalUnit);
    TdrDistanceUnitHook.Set(&DistanceUnit);
    TdrDistanceToTimeHook.Set(&DistanceToTime);
    TdrTimeToDistanceHook.Set(&TimeToDistance);
    TdrPrepareChannelHook.Set(&CopyTdrSettingsIntoSignal);
    AcqHandOverSteps.Fill("TdrNormalization", &WizardStep);
    AcqHandOverSteps.Fill("TdrExcessReadout", &ExcessReadoutStep);
    AcqIdleRefreshSteps.Fill("TdrMeasurements", &UpdateTdrMeasurements);
    ConditionOfHeterogeneityChangedHook.Set(&ConditionOfHeterogeneityChanged);
    ReDrawHotAndDigitHook.Set(&ReDrawHotAndDigit);
}

void InitTdrUnit()
{
    InstallTdrHooks();
    SetTdrNormalizer(&CalcTdrNormalizedSignal);
    SetTdrDifferentialModeQuery(&TdrDifferentialMode);
    // The services are copied, two entries changed and the whole set written back, which keeps the
    // entries other modules filled.
    TMathServices math = MathServices();
    math.TdrUsesFunction = &UsesFunction;
    math.TdrDutDifferentialOrCommon = &IsTdrDifferentialDut;
    SetMathServices(math);
    MarkerDragHooks().TdrMarginMoved = &MoveTdrMargin;
    RegisterTdrSideMenuPage();
}

void FinalizeTdrUnit()
{
    CloseTdrWizard();
    SetTdrNormalizer(nullptr);
    SetTdrDifferentialModeQuery(nullptr);
    TMathServices math = MathServices();
    math.TdrUsesFunction = nullptr;
    math.TdrDutDifferentialOrCommon = nullptr;
    SetMathServices(math);
    MarkerDragHooks().TdrMarginMoved = nullptr;
    LayersOfSignals().SetCallBackChangeProc(nullptr);
    ClearTdrMeasurements();
    ResetStepGeneratorState();
    FreeTdrWorkWaveforms();
    Heterogeneity() = THeterogeneity();
}
