/*
 * Divides a measured TDR or TDT trace by the response of a known reference, working on spectra of
 * traces extended to twice their length. Control runs in two stages: the reference builders turn
 * the averaged calibration waveforms into a reference spectrum and at once into a correction
 * filter, and later CalcTdrNormalizedSignal multiplies the spectrum of each new trace by that
 * filter and transforms it back into F1 or F2. Both stages share one set of work waveforms, and
 * the scratch and product ones are overwritten by nearly every step, so nothing may be kept there
 * between calls except the scratch's time base, which the filter builder reads. A filter fits only
 * traces of the length it was built for.
 */
#include "tdr/TdrNormalization.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "framework/Handlers.h"
#include "tdr/TdrSettings.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/Smoothing.h"
#include "waveforms/Spectra.h"
#include "waveforms/SignalObj.h"

namespace {

// Longest trace that may be extended: 65535 points become 131070.
constexpr int kMaxExtended = 65535;

// The ready flags are kept apart from the pointers because merely asking for a waveform creates an
// empty one; a non-null Filter therefore does not mean that a filter has been computed.
struct TWorkSet {
    std::unique_ptr<TSignalObj> Work[4];
    std::unique_ptr<TSignalObj> Reference[kTdrChannels];
    std::unique_ptr<TSignalObj> Load[kTdrChannels];
    std::unique_ptr<TSignalObj> Filter[kTdrChannels];
    bool FilterReady[kTdrChannels] = {};
    bool ReferenceReady[kTdrChannels] = {};
};

TWorkSet& WorkSet()
{
    static TWorkSet w;
    return w;
}

// Creates the waveform on first access, so callers get a valid reference even before calibration;
// it then holds no result yet.
TSignalObj& Lazy(std::unique_ptr<TSignalObj>& p)
{
    if (!p) p = std::make_unique<TSignalObj>(snNone);
    return *p;
}

// An out-of-range channel is served by the nearest valid one, so -1 reads and writes channel 0 and
// raises no error.
int ClampedChannel(int c) { return std::clamp(c, 0, kTdrChannels - 1); }

// Spectrum of s over its doubled record into target; s keeps its own length.
bool ExtendedSpectrum(TSignalObj& s, TSignalObj& target)
{
    const int n = s.KolPointsAbs();
    if (n < 7 || n > kMaxExtended) return false;
    // Work waveforms hold volts; a TDR/TDT view copied with a label stays off.
    s.SetTDRTDT_SuppressionVerticalScale(true);
    TdrPeriodicExtension(s);
    const bool ok = CalcSpectrumOfSignal(target, s, wfRectang);
    // Only the length is restored. Points 0 and n-1 keep the averaged values the extension wrote,
    // so the input is not left unchanged.
    s.SetKolPointsAbs(n);
    return ok;
}

// Mean over first..last inclusive, with both limits pulled into the record and absent points
// skipped. If no point counts the result is 0, so subtracting it changes nothing.
double Mean(const TSignalObj& s, int first, int last)
{
    const int n = s.KolPointsAbs();
    first = std::clamp(first, 0, std::max(0, n - 1));
    last = std::clamp(last, first, std::max(0, n - 1));
    double sum = 0;
    int count = 0;
    for (int i = first; i <= last && i < kMaxSignalPoints; ++i) {
        const double v = s.FReVAW[size_t(i)];
        if (IsAbsentPoint(v)) continue;
        sum += v;
        ++count;
    }
    return count ? sum / count : 0.0;
}

} // namespace

TSignalObj& TdrWork(TTdrWork which) { return Lazy(WorkSet().Work[which]); }
TSignalObj& TdrReferenceSpectrum(int c) { return Lazy(WorkSet().Reference[ClampedChannel(c)]); }
TSignalObj& TdrLoadResponse(int c) { return Lazy(WorkSet().Load[ClampedChannel(c)]); }
TSignalObj& TdrCorrectionFilter(int c) { return Lazy(WorkSet().Filter[ClampedChannel(c)]); }
bool HasTdrCorrectionFilter(int c) { return WorkSet().FilterReady[ClampedChannel(c)]; }

// Replaces waveforms and ready flags together, so no flag outlives its data. References obtained
// earlier from the accessors dangle afterwards.
void FreeTdrWorkWaveforms() { WorkSet() = TWorkSet(); }

// Appends the trace turned upside down so that the doubled record closes on itself. For a step
// from 0 to 1 the ends are 0 and 1 with sum 1: point n becomes 1 - 0 = 1, equal to point n-1, and
// point 2n-1 becomes 1 - 1 = 0, equal to point 0. The buffer must have room for 2n points.
void TdrPeriodicExtension(TSignalObj& s)
{
    const int n = s.KolPointsAbs();
    if (n < 7 || n > kMaxExtended) return;
    double* p = s.Ptr();
    double head = 0, tail = 0;
    // Seven points are the least that work: with n = 7 both windows are points 1..5 and neither
    // includes the end point it replaces.
    for (int i = 1; i <= 5; ++i) head += p[i];
    for (int i = n - 6; i <= n - 2; ++i) tail += p[i];
    p[0] = head / 5;
    p[n - 1] = tail / 5;
    const double ends = p[0] + p[n - 1];
    for (int i = 0; i < n; ++i) p[n + i] = ends - p[i];
    s.SetKolPointsAbs(2 * n);
}

// The step passes w/2 at i = u - 1. With r = 10 and u = 101, point 100 is at half height, and
// points 95 and 105 give arguments -1.28 and 1.28, about 10 % and 90 % of w.
void FillTdrIdealStep(TSignalObj& s, int n, double r, double u, double w)
{
    n = std::clamp(n, 0, kMaxSignalPoints);
    s.SetKolPointsAbs(n);
    // Written as a negation so that NaN, like zero or a negative rise time, falls back to one
    // point.
    if (!(r > 0)) r = 1;
    for (int i = 0; i < n; ++i) s.FReVAW[size_t(i)] = w * NormalCdf(2.56 * (i - (u - 1)) / r);
}

void BuildTdrReferenceSpectrum(int c, double shortLevel, double loadLevel)
{
    c = ClampedChannel(c);
    TSignalObj& w1 = TdrWork(twScratch);
    const TSignalObj& load = TdrLoadResponse(c);
    w1.CopySignalIntoMe(&TdrWork(twShort));
    const int n = w1.KolPointsAbs();
    const double step = shortLevel - loadLevel;
    for (int i = 0; i < n && i < kMaxSignalPoints; ++i) w1.FReVAW[size_t(i)] -= load.FReVAW[size_t(i)] + step;
    WorkSet().ReferenceReady[c] = ExtendedSpectrum(w1, TdrReferenceSpectrum(c));
    BuildTdrCorrectionFilter(c);
}

// Unlike the TDR builder this copies nothing in: the averaged step must already be in the scratch
// waveform, which is changed in place.
void BuildTdtReferenceSpectrum(int c, double zeroLevel)
{
    c = ClampedChannel(c);
    TSignalObj& w1 = TdrWork(twScratch);
    const int n = w1.KolPointsAbs();
    for (int i = 0; i < n && i < kMaxSignalPoints; ++i) w1.FReVAW[size_t(i)] -= zeroLevel;
    WorkSet().ReferenceReady[c] = ExtendedSpectrum(w1, TdrReferenceSpectrum(c));
    BuildTdrCorrectionFilter(c);
}

bool BuildTdrCorrectionFilter(int c)
{
    c = ClampedChannel(c);
    if (!WorkSet().ReferenceReady[c]) return false;
    TSignalObj& w1 = TdrWork(twScratch);
    // The time step and the reference plane's position come from the scratch waveform, so it must
    // still carry the time base of the trace. The rise time is then converted to points: 100 ps at
    // 1 ps per point gives r = 100.
    const double h = w1.ArgNaTchkMain();
    if (std::fabs(h) < 1e-15 || !std::isfinite(h)) return false;
    const double r = TdrChannelValue(c, "CorrectTime") / h;
    const double u = w1.GetPointOfSignal_for_MainTime(TdrChannelValue(c, "RefPlane"));
    double w;
    if (IsTdrModeTDT()) {
        w = TdrChannelValue(c, "RefAmplTDT");
    } else {
        // The ideal short reflects the step with the opposite sign.
        w = TdrChannelValue(c, "RefAmplTDR") * (TdrChannelItem(c, "Polar") == 1 ? 1.0 : -1.0);
    }
    const int n = SignalObj(c).KolPointsAbs();
    FillTdrIdealStep(w1, n, r, u, w);
    TSignalObj& ideal = TdrWork(twProduct);
    if (!ExtendedSpectrum(w1, ideal)) return false;
    const TSignalObj& ref = TdrReferenceSpectrum(c);
    // Bins can be divided only pairwise. If the channel's record length has changed since the
    // reference was taken, the counts differ and the earlier filter stays untouched.
    if (ref.KolPointsAbs() != ideal.KolPointsAbs()) return false;
    TSignalObj& filter = TdrCorrectionFilter(c);
    filter.CopySignalIntoMe(&ideal);
    const int m = ideal.KolPointsAbs();
    for (int i = 0; i < m; ++i) {
        const double a = ideal.FReVAW[size_t(i)], b = ideal.FImVAW[size_t(i)];
        const double x = ref.FReVAW[size_t(i)], y = ref.FImVAW[size_t(i)];
        const double d = x * x + y * y;
        // A bin the reference never reached passes nothing rather than infinity.
        if (!(d > 1e-300) || !std::isfinite(d)) {
            filter.FReVAW[size_t(i)] = filter.FImVAW[size_t(i)] = 0;
            continue;
        }
        // Complex quotient ideal / reference, (a + ib)(x - iy) / d. For ideal 1 and reference 2i,
        // d is 4 and the result is 0 - 0.5i.
        filter.FReVAW[size_t(i)] = (a * x + b * y) / d;
        filter.FImVAW[size_t(i)] = (b * x - a * y) / d;
    }
    // Set only here and cleared only by FreeTdrWorkWaveforms, so after a failed rebuild the
    // channel goes on using its last good filter.
    WorkSet().FilterReady[c] = true;
    return true;
}

// Every check that can fail before the inverse transform leaves F as it was; F is first written by
// DoInverseFFT.
bool CalcTdrNormalizedSignal(int k)
{
    if (k < 0 || k > 1 || !IsTdrModeOn()) return false;
    const bool differential = IsTdrDifferentialDut();
    const int c = (k == 0 || differential) ? 0 : 1;
    if (!HasTdrCorrectionFilter(c)) return false;
    // With a differential DUT the second function reads F1 and shares filter 0, so F1 must be
    // computed before F2.
    const int source = k == 0 ? Ch1 : differential ? snF1 : snCh2;
    const TSignalObj& S = SignalObj(source);
    const int n = S.KolPointsAbs();
    const TSignalObj& filter = TdrCorrectionFilter(c);
    if (n < 7 || n > kMaxExtended || filter.KolPointsAbs() != 2 * n) return false;

    TSignalObj& w1 = TdrWork(twScratch);
    w1.CopySignalIntoMe(&S);
    const bool calibrated = !IsTdrModeTDT();
    // Baseline window for TDT: the first twentieth of the trace without point 0, so points 1..50
    // for n = 1000. TDR uses the channel's own baseline window instead.
    int first = 1, last = n / 20;
    if (calibrated) {
        const TSignalObj& load = TdrLoadResponse(c);
        if (load.KolPointsAbs() != n) return false;
        for (int i = 0; i < n; ++i) w1.FReVAW[size_t(i)] -= load.FReVAW[size_t(i)];
        first = TdrBaselineWindow(c).First;
        last = TdrBaselineWindow(c).Last;
    }
    // One absent point rejects the whole trace, because the transform would spread it over every
    // bin.
    for (int i = 0; i < n; ++i)
        if (IsAbsentPoint(S.FReVAW[size_t(i)])) return false;
    const double m = Mean(w1, first, last);
    for (int i = 0; i < n; ++i) w1.FReVAW[size_t(i)] -= m;
    double q = 0;
    // The offset is -2 times the amplitude w used for the ideal TDR step: an amplitude of 0.2 adds
    // 0.4 to each point, or -0.4 when "Polar" is item 1. TDT adds nothing.
    if (!IsTdrModeTDT()) q = 2 * TdrChannelValue(c, "RefAmplTDR") * (TdrChannelItem(c, "Polar") == 1 ? -1.0 : 1.0);

    TSignalObj& F = SignalObj(MathFunctionSignals[k]);
    TSignalObj& product = TdrWork(twProduct);
    if (!ExtendedSpectrum(w1, product)) return false;
    const int m2 = product.KolPointsAbs();
    for (int i = 0; i < m2; ++i) {
        const double a = product.FReVAW[size_t(i)], b = product.FImVAW[size_t(i)];
        const double x = filter.FReVAW[size_t(i)], y = filter.FImVAW[size_t(i)];
        product.FReVAW[size_t(i)] = a * x - b * y;
        product.FImVAW[size_t(i)] = a * y + b * x;
    }
    if (!DoInverseFFT(product, F)) return false;
    for (int i = 0; i < n; ++i) F.FReVAW[size_t(i)] += q;

    // Only the first n points belong to the trace; the second half came from the extension and is
    // cut off. F then takes over the source's time axis and vertical scale settings, so both read
    // alike on the screen.
    F.SetKolPointsAbs(n);
    F.SetSpectrum(false);
    F.SetFactFirstPointTime(S.FactFirstPointTime());
    F.SetTime_LeftScreen_Main(S.Time_LeftScreen_Main());
    F.SetTimeFreq_ToDiv(S.TimeFreq_ToDiv());
    F.SetDimens_X_Main(S.Dimens_X_Main());
    F.SetDimens_X_Auxiliary(S.Dimens_X_Auxiliary());
    F.SetArgNaTchkMain(S.ArgNaTchkMain());
    F.SetKSecToAux(S.KSecToAux());
    F.Set_Non_TDR_OsnEdinicaY(S.Get_Non_TDR_OsnEdinicaY());
    F.SetMiddle_Y_Value(S.Middle_Y_Value());
    F.SetVoltNaDelenieAbs(S.VoltNaDelenieAbs());
    F.SetTDRTDT_Vert_Scale(S.TDRTDT_Vert_Scale());
    F.SetTDRTDT_AmplitudeWithPolarity(S.TDRTDT_AmplitudeWithPolarity());
    F.SetTDRTDT_Zero(S.TDRTDT_Zero());
    F.SetTDRTDT_SuppressionVerticalScale(S.TDRTDT_SuppressionVerticalScale());
    F.SetTDRTDT_SuppressZero_Gain_or_RhoOhm(true);
    return true;
}

// The channel is found from the command path of the changed setting, e.g. "TDR:Ch2:..." gives 1.
// The reference spectrum is reused, so no new calibration is needed for another rise time.
void CorrectTimeChanged(TAppleHandler* h)
{
    const QString path = UpperAscii(h->Command());
    const int c = path.startsWith(QLatin1String("TDR:CH2:")) ? 1 : path.startsWith(QLatin1String("TDR:CH1:")) ? 0 : -1;
    if (c < 0 || !TdrChannelOn(c, "Normalize") || !IsTdrModeOn()) return;
    BuildTdrCorrectionFilter(c);
}
