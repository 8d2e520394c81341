/*
 * Decides whether markers 1 and 2 allow an excess L or C readout and builds its two texts.
 * ConditionOfHeterogeneityChanged checks the TDR mode, marker type, common source and vertical
 * unit, stores the waveform and unit in the shared THeterogeneity, and redraws when the answer
 * flips. ReDrawHotAndDigit turns the marker positions into points and hands them to CalcExcessLC,
 * which integrates the reflection coefficient and picks the letter. The free functions forward to
 * the one shared object.
 */
#include "tdr/ExcessLC.h"

#include <algorithm>
#include <cmath>

#include "acquisition/TdrHooks.h"
#include "common/EngNumber.h"
#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Handlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "instrument/ModelCatalogue.h"
#include "framework/LanguageStrings.h"
#include "tdr/TdrScales.h"
#include "waveforms/Impedance.h"
#include "tdr/TdrSettings.h"
#include "waveforms/SignalObj.h"
#include "framework/TreeLookup.h"

namespace {

constexpr double kZ0 = 50.0;

// Marker 1 or 2's source (read after every acquisition).
int MarkerSource(int n)
{
    static TKeptHandler kept[2];
    // The lookup is kept per marker, so n must be 1 or 2. The result is -1 when the source handler
    // is neither kind of selector.
    TAppleHandler* h = kept[n - 1].Get([n] { return QStringLiteral("Mark:M%1:Source").arg(n); });
    if (auto* s = dynamic_cast<TSourceApplHandler*>(h)) return s->GetValueForProgram();
    if (auto* r = dynamic_cast<TRadioSwApplHandler*>(h)) return r->GetValueForProgram();
    return -1;
}

// The point of marker n on a waveform; -1 without the marker.
int MarkerPoint(int n, const TSignalObj& s)
{
    auto* x = HandlerAt<TDoubleEditApplHandler>(QStringLiteral("Mark:M%1:XPos").arg(n));
    if (!x) return -1;
    const double p = s.GetPointOfSignal_for_X_Marker_0_1(x->GetValueForProgram());
    if (!std::isfinite(p)) return -1;
    // Clamped before rounding so that a far-off position still fits an int. The point may lie past
    // the waveform's end; CalcExcessLC limits it.
    return NearestInt(std::clamp(p, -1e9, 1e9));
}

} // namespace

THeterogeneity& Heterogeneity()
{
    static THeterogeneity h;
    return h;
}

void THeterogeneity::ConditionOfHeterogeneityChanged()
{
    bool enable = false;
    int signal = 0;
    bool ohm = false;
    const int type = TdrItem("Mark:Type");
    if (IsTdrModeOn() && (type == 1 || type == 3)) {
        const int m1 = MarkerSource(1), m2 = MarkerSource(2);
        if (m1 >= 0 && m1 == m2 && m1 <= GetLastChannelIndex()) {
            const int unit = GetTdrVerticalUnit(m1, false);
            if (unit == 1 || unit == 2) {
                enable = true;
                signal = m1;
                ohm = unit == 2;
            }
        }
    }
    FSignal = signal;
    FOhm = ohm;
    // The waveform and unit are stored before this because the redraw reads them.
    if (enable != FHeterogeneityEnable) {
        FHeterogeneityEnable = enable;
        ReDrawHotAndDigit();
    }
}

void THeterogeneity::ReDrawHotAndDigit()
{
    LabelText.clear();
    ValueText.clear();
    if (!FHeterogeneityEnable) return;
    const TSignalObj& s = SignalObj(FSignal);
    const int a = MarkerPoint(1, s), b = MarkerPoint(2, s);
    double value = 0;
    char letter = 'L';
    if (a < 0 || b < 0 || !CalcExcessLC(s, a, b, FOhm, value, letter)) return;
    TdrExcessReadoutPending = false;
    LabelText = GetS(QStringLiteral("Excess")) + QLatin1Char(' ') + QLatin1Char(letter);
    ValueText = FormatValueWithEngPrefix(ammBoth, 3, false, value) + (letter == 'L' ? QStringLiteral("H") : QStringLiteral("F"));
}

void ConditionOfHeterogeneityChanged() { Heterogeneity().ConditionOfHeterogeneityChanged(); }
void ReDrawHotAndDigit() { Heterogeneity().ReDrawHotAndDigit(); }

bool CalcExcessLC(const TSignalObj& s, int first, int last, bool ohm, double& value, char& letter)
{
    const int n = s.KolPointsAbs();
    if (n <= 0) return false;
    int lo = std::clamp(std::min(first, last), 0, n - 1);
    int hi = std::clamp(std::max(first, last), 0, n - 1);
    double rho0 = kAbsentPoint;
    double sum = 0;
    for (int i = lo; i <= hi; ++i) {
        double v = s.GetReAbs(i);
        if (!IsAbsentPoint(v) && ohm) v = OhmToRho(v);
        if (IsAbsentPoint(v) || !std::isfinite(v)) continue;
        // The first present point is the baseline, so it adds 0 itself and a flat line sums to 0.
        if (IsAbsentPoint(rho0)) rho0 = v;
        sum += v - rho0;
    }
    if (IsAbsentPoint(rho0)) return false;
    const double z0 = RhoToOhm(rho0);
    if (IsAbsentPoint(z0) || std::fabs(z0) <= 1e-10) return false;
    const double area = sum * s.ArgNaTchkMain();
    // The factor is 1 at 50 ohm (100 * 100 / 4 / 50 / 50). There an area of -1e-12 s gives 2e-12 /
    // 50 = 40 fF, and one of +1e-12 s gives 2e-12 * 50 = 100 pH.
    const double f = (z0 + kZ0) * (z0 + kZ0) / 4 / kZ0 / z0;
    if (area < 0) {
        value = f * (-2 * area / z0);
        letter = 'C';
    } else {
        value = f * (2 * area * z0);
        letter = 'L';
    }
    return std::isfinite(value);
}
