/*
 * Converts between trace time and distance along the line, and picks the vertical unit a channel
 * is shown in. The conversions share one factor, seconds per metre, which is built at each call
 * from the path factor and the velocity setting, so a changed setting counts at once. A factor
 * that cannot be formed is passed on as 0 and ends as the absent value.
 */
#include "tdr/TdrScales.h"

#include <cmath>

#include "tdr/TdrSettings.h"
#include "tdr/TdrWizard.h"
#include "waveforms/BaseTypes.h"

namespace {

bool Usable(double v) { return std::isfinite(v) && !IsAbsentPoint(v); }

// Seconds per metre of line: k / (c * v); 0 when there is none.
double SecondsPerMeter()
{
    const double v = GetTdrVelocityFactor();
    // The negated test also catches a NaN velocity, which a plain v <= 0 would let through.
    if (!(v > 0) || !std::isfinite(v)) return 0;
    return GetTdrPathFactor() / (kTdrLightSpeed * v);
}

double ToTime(double distance, double metersPerUnit)
{
    const double k = SecondsPerMeter();
    if (!Usable(distance) || k == 0) return kAbsentPoint;
    // One foot in TDR at velocity 1 gives 0.3048 * 2 / 2.997925e8, about 2.03 ns.
    return distance * metersPerUnit * k;
}

double ToDistance(double seconds, double metersPerUnit)
{
    const double k = SecondsPerMeter();
    if (!Usable(seconds) || k == 0) return kAbsentPoint;
    return seconds / k / metersPerUnit;
}

} // namespace

double GetTdrVelocityFactor()
{
    if (TdrItem("TDR:Unit") == 1) {
        const double e = TdrValue("TDR:DielConst");
        return e > 0 ? 1.0 / std::sqrt(e) : 0.0;
    }
    return TdrValue("TDR:Veloc");
}

int GetTdrPathFactor() { return IsTdrModeTDR() ? 2 : 1; }

double MetersToTdrTime(double meters) { return ToTime(meters, 1); }
double TdrTimeToMeters(double seconds) { return ToDistance(seconds, 1); }
double FeetToTdrTime(double feet) { return ToTime(feet, kTdrFoot); }
double TdrTimeToFeet(double seconds) { return ToDistance(seconds, kTdrFoot); }
double InchesToTdrTime(double inches) { return ToTime(inches, kTdrInch); }
double TdrTimeToInches(double seconds) { return ToDistance(seconds, kTdrInch); }

int GetTdtVertScale(int channel)
{
    if (IsTdrDifferentialDut()) channel = 0;
    return TdrChannelItem(channel, "VertScaleTDT");
}

int GetTdrVerticalUnit(int channel, bool includeWizardChannel)
{
    if (!IsTdrModeOn() || channel < 0 || channel >= kTdrChannels) return 0;
    if (TdrChannelItem(channel, "Destination") == tdstOff) return 0;
    if (!includeWizardChannel && TdrWizardWorksOn(channel)) return 0;
    // The item numbers of "VertScaleTDR" are themselves the unit codes 0 to 2.
    if (IsTdrModeTDR()) return TdrChannelItem(channel, "VertScaleTDR");
    return GetTdtVertScale(channel) == 1 ? 3 : 0;
}
