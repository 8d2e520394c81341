/*
 * Measures spectral peaks from the bin magnitudes of a source and refines each one between two
 * neighbouring bins. MeasureSpectrum finds its peaks either as multiples of a fundamental or as
 * the n-th region above a level, and MeasureTHD always takes the harmonic route. Both routes pass
 * a rough position through RefineBin, which picks the lower bin of a pair, and then through
 * InterpolatePeak, which reads that pair. A negative bin means "no peak" along the whole path and
 * becomes kUndef at the end. Annotations are optional: labels 1 and 2 mark the measured peaks,
 * label 3 the fundamental.
 */
#include "measurements/MeasSpectrum.h"

#include <algorithm>
#include <cmath>

#include "common/NumericHelpers.h"
#include "common/Rounding.h"
#include "measurements/MeasSettings.h"
#include "framework/LanguageStrings.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalObj.h"
#include "waveforms/Spectra.h"

namespace {

constexpr double kUndef = kAbsentPoint;

int Half(int Ch) { return SignalObj(Ch).KolPointsAbs() / 2; }

double Mag(int Ch, int k)
{
    // An absent point counts as zero, so the peak searches and sums never see the marker value.
    const double m = SignalObj(Ch).GetModulOf_PointOfSignalAbs(k);
    return IsAbsentPoint(m) ? 0 : m;
}

double PointOfQuantum(int Ch, int q) { return SignalObj(Ch).GetPointOfSignal_for_X_Quantum(q); }

// The value a magnitude shows on the source's scale.
double ShownOf(const TSignalObj& s, double amplitude)
{
    if (!s.LogarithmicYScale()) return amplitude;
    double shown = amplitude < 0.001 ? 0 : AmplitudeRatioToDB(amplitude);
    // For a source in W the decibel figure is halved: 20 dB of amplitude reads as 10.
    if (s.OsnEdinicaYAbs() == QLatin1String("W")) shown /= 2;
    return shown;
}

void SwitchOff(TAnnsAray* anns, int label)
{
    if (anns && label >= 1 && label <= kAnnLabels) anns->SetAnnLabelOn(label, false);
}

} // namespace

// The larger neighbour decides on which side of the nearest bin the pair lies. For x = 20.3 with
// bin 19 at 0.5 and bin 21 at 0.2, the result is 19, meaning the pair 19 and 20; equal neighbours
// choose the upper pair.
int RefineBin(int Ch, double x)
{
    const int half = Half(Ch);
    const int k = NearestIntClamped(x);
    if (k > half) return -1;
    if (k > 1 && k < half) return Mag(Ch, k + 1) >= Mag(Ch, k - 1) ? k : k - 1;
    if (k == 1) return 1;
    // k = half, and a position below one half bin (k = 0) lands on the last
    // bracket as well.
    return half - 1;
}

double InterpolatePeak(int label, int Ch, double& amplitude, double& shown, int k, TAnnsAray* anns)
{
    const TSignalObj& s = SignalObj(Ch);
    const TWindowsOfFFT w = s.WindowFnc();
    const int n = s.KolPointsAbs();
    const double c = Mag(Ch, k);
    const double f = Mag(Ch, k + 1);
    // An empty lower bin would divide by zero, so a huge ratio stands for a peak wholly at the
    // upper bin.
    const double l = c == 0 ? 555555555.0 : f / c;
    // Where between the two bins the sine lies follows from how the window's
    // own main lobe shares it out between them.
    const double offset = FftWindowPeakOffset(w, l, n);
    const double bin = k + offset;
    // The higher bin is the nearer one; the window showed the sine there by
    // its coherent gain, lowered by its response that far from the bin.
    const double d = std::max(c, f);
    // Distance to the nearer bin: k = 19 with offset 0.8 gives position 19.8, which is 0.2 away
    // from bin 20.
    const double v = std::min(offset, 1 - offset);
    amplitude = d / (FftWindowCoherentGain(w) * FftWindowResponse(w, v, n));
    shown = ShownOf(s, amplitude);
    if (anns && (label == 1 || label == 2))
        anns->SetAnnLabelYX(label, s.Get_Y_MarkerOfVoltZoom(shown), s.GetX_Quantum_for_PointOfSignal(bin));
    return bin;
}

// Returns the fractional bin of the highest magnitude between the two frequency markers, or -1
// when the range is empty. Label 3 marks the raw highest bin, before refinement.
double FindFundamental(int Ch, TAnnsAray* anns)
{
    const TMeasSourceDefs& d = MeasDefs(Ch);
    const TSignalObj& s = SignalObj(Ch);
    int first = NearestIntClamped(PointOfQuantum(Ch, d.FFTLeft));
    // Bin 0, the constant component, must not win as the fundamental.
    if (first == 0) first = 1;
    if (first < 0) first = 1;
    int last = NearestIntClamped(PointOfQuantum(Ch, d.FFTRight));
    if (last > Half(Ch)) last = Half(Ch);
    if (last < first) return -1;
    int peak = first;
    double best = -1;
    for (int k = first; k <= last; ++k) {
        const double m = Mag(Ch, k);
        if (m > best) best = m, peak = k;
    }
    if (anns) anns->SetAnnLabelYX(3, s.Get_Y_MarkerOfVoltZoom(ShownOf(s, best)), s.GetX_Quantum_for_PointOfSignal(peak));
    const int k = RefineBin(Ch, peak);
    if (k < 0) return -1;
    double amplitude, shown;
    return InterpolatePeak(0, Ch, amplitude, shown, k);
}

void MeasureHarmonic(int Ch, int n, double& amplitude, double& shown, double& bin, const QString& prefix, int label,
                     double fundamental, TAnnsAray* anns)
{
    // The product is only a starting point, refined afresh on the bins there: a fundamental at
    // 10.4 puts harmonic 3 near 31.2, so the search centres on bin 31. When no bin results,
    // amplitude and shown keep the caller's values.
    const int k = fundamental > 0 ? RefineBin(Ch, fundamental * n) : -1;
    if (k <= 0) {
        bin = -1;
    } else {
        bin = InterpolatePeak(label, Ch, amplitude, shown, k, anns);
    }
    if (anns && (label == 1 || label == 2)) {
        if (!(bin > 0))
            SwitchOff(anns, label);
        else
            anns->SetAnnLabelText(label, prefix + QString::number(n));
    }
}

void MeasureNthPeak(int Ch, int n, double& shown, double& bin, const QString& prefix, int label, TAnnsAray* anns)
{
    // PeakLevel is in decibels while the bins are linear; -40 gives 0.01.
    const double level = std::pow(10.0, MeasDefs(Ch).PeakLevel / 20);
    const int half = Half(Ch);
    int run = 0, from = -1, to = -1;
    bool inside = false;
    for (int k = 1; k <= half && to < 0; ++k) {
        const bool above = Mag(Ch, k) >= level;
        if (above && !inside) {
            ++run;
            if (run == n) from = k;
        }
        // The region ends at the bin before the first one below the level: with bins 5 to 7 above
        // it, k = 8 sets to = 7 and stops the scan.
        if (!above && inside && run == n) to = k - 1;
        inside = above;
    }
    // A region still open at the end of the spectrum closes at its last bin.
    if (from >= 0 && to < 0) to = half;
    bin = -1;
    if (from >= 0) {
        int peak = from;
        double best = -1;
        for (int k = from; k <= to; ++k)
            if (Mag(Ch, k) > best) best = Mag(Ch, k), peak = k;
        const int k = RefineBin(Ch, peak);
        if (k >= 0) {
            // The same peak gives the same bin as with the harmonic method.
            double amplitude;
            bin = InterpolatePeak(label, Ch, amplitude, shown, k, anns);
        }
    }
    if (anns && (label == 1 || label == 2)) {
        if (!(bin > 0))
            SwitchOff(anns, label);
        else
            anns->SetAnnLabelText(label, prefix + QString::number(n));
    }
}

double MeasureSpectrum(bool frequencyGroup, int Ch, bool difference, TAnnsAray* anns)
{
    const TSignalObj& s = SignalObj(Ch);
    if (!s.Spectrum()) return kUndef;
    const TMeasSourceDefs& d = MeasDefs(Ch);
    const QString left = GetS(QStringLiteral("anPeak_L_")), right = GetS(QStringLiteral("anPeak_R_"));
    double shownA = 0, binA = -1, shownB = 0, binB = -1, amplitude = 0;
    if (d.FFTMethod == 1) {
        // This method has no fundamental to mark.
        SwitchOff(anns, 3);
        MeasureNthPeak(Ch, d.PeakLeft, shownA, binA, left, 1, anns);
        if (difference) MeasureNthPeak(Ch, d.PeakRight, shownB, binB, right, 2, anns);
    } else {
        const double fundamental = FindFundamental(Ch, anns);
        MeasureHarmonic(Ch, d.PeakLeft, amplitude, shownA, binA, left, 1, fundamental, anns);
        if (difference) MeasureHarmonic(Ch, d.PeakRight, amplitude, shownB, binB, right, 2, fundamental, anns);
    }
    if (binA < 0) return kUndef;
    const double step = s.ArgNaTchkAux();
    if (!difference) return frequencyGroup ? step * binA : shownA;
    if (binB < 0) return kUndef;
    // The operand order differs: frequency is right minus left, magnitude left minus right.
    return frequencyGroup ? step * (binB - binA) : shownA - shownB;
}

double MeasureTHD(int Ch)
{
    if (!SignalObj(Ch).Spectrum()) return kUndef;
    const double fundamental = FindFundamental(Ch);
    if (!(fundamental > 0)) return kUndef;
    double a1 = 0, shown = 0, bin = -1;
    MeasureHarmonic(Ch, 1, a1, shown, bin, QString(), 0, fundamental);
    if (bin < 0 || a1 <= 0) return kUndef;
    double sum = 0;
    for (int n = 2; n <= 10; ++n) {
        double a = 0;
        MeasureHarmonic(Ch, n, a, shown, bin, QString(), 0, fundamental);
        // Harmonics beyond the spectrum are left out of the sum without failing the measurement.
        if (bin > 0) sum += a * a;
    }
    // Linear amplitudes are used here, not shown values: a1 = 1 with harmonics of 0.03 and 0.04
    // gives 5 percent.
    return std::sqrt(sum) / a1 * 100;
}
