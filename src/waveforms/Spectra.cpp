#include "waveforms/Spectra.h"

#include <QString>
#include <cmath>
#include <libalglib/fasttransforms.h>
#include <vector>

#include "common/NumericHelpers.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "platform/Errors.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/TreeLookup.h"

namespace {

constexpr int kWindowKinds = 6;

// Cosine sums applied to the samples: a0 + a1 cos x + a2 cos 2x + a3 cos 3x.
// The Hamming pair here is the exact 25/46 split, not the rounded constants
// of the table below.
constexpr double kWindowSum[kWindowKinds][4] = {
    {1, 0, 0, 0},
    {0.543478, 0.456522, 0, 0},
    {0.5, 0.5, 0, 0},
    {0.281, 0.521, 0.198, 0},
    {0.35875, 0.48829, 0.14128, 0.01168},
    {0.40243, 0.49804, 0.09831, 0.00122},
};

struct TWindowConstants {
    double Correction[3];
    double CosineCoef[5];
    double GainDb;
};

constexpr TWindowConstants kWindowTable[kWindowKinds] = {
    {{1, 0, 1}, {1, 0, 0, 0, 0}, 0},
    {{1.873259, 0.797869, 1.150778}, {0.54, -0.46, 0, 0, 1}, -5.35},
    {{2, 1, 1}, {0.5, -0.5, 0, 0, 1}, -6.02},
    {{3, 1.95, 1.1}, {0.281, -0.521, 0.198, 0, 2}, -8.48},
    {{3.232614, 2.199934, 1.065358}, {0.35875, -0.48829, 0.14128, -0.01168, 3}, -8.9},
    {{3.232614, 2.199934, 1.065358}, {0.40243, -0.49804, 0.09831, -0.00122, 3}, -7.96},
};

TFftHintPendingProc gFftHintPending = nullptr;

const TWindowConstants& WindowRow(TWindowsOfFFT w)
{
    if (int(w) >= kWindowKinds) throw ERangeError(QStringLiteral("Window kind %1 out of range").arg(int(w)));
    return kWindowTable[w];
}

int PointCount(const TSignalObj& s) { return s.KolPointsAbs(); }

// The source's values as the spectrum sees them (TDR/TDT conversion
// applied); false when one of them is absent.
bool ReadValues(const TSignalObj& s, int n, std::vector<double>& out)
{
    out.resize(size_t(n));
    bool allPresent = true;
    for (int j = 0; j < n; ++j) {
        const double v = s.GetReAbs(j);
        if (IsAbsentPoint(v)) allPresent = false;
        out[size_t(j)] = v;
    }
    return allPresent;
}

void MakeAllAbsent(TSignalObj& r, int n)
{
    if (n < 0) n = 0;
    if (n > kMaxSignalPoints) n = kMaxSignalPoints;
    std::fill_n(r.FReVAW.begin(), n, kAbsentPoint);
}

double PhaseDegrees(double re, double im)
{
    if (im == 0 || std::fabs(re) < 1e-60) return 0;
    double a = std::atan(im / re);
    if (re <= 0) a += im <= 0 ? -M_PI : M_PI;
    return a * 180 / M_PI;
}

} // namespace

double FftWindowValue(TWindowsOfFFT w, int j, int n)
{
    if (w == wfRectang) return 1;
    if (int(w) >= kWindowKinds) throw ERangeError(QStringLiteral("Window kind %1 out of range").arg(int(w)));
    const double* a = kWindowSum[w];
    const double x = (2 * M_PI / n) * (j - (n - 1) / 2.0);
    // cos 2x and cos 3x from cos x (Chebyshev): one cosine per sample.
    const double c = std::cos(x);
    return a[0] + a[1] * c + a[2] * (2 * c * c - 1) + a[3] * (4 * c * c - 3) * c;
}

bool CalcSpectrumOfSignal(TSignalObj& T, const TSignalObj& S, TWindowsOfFFT w)
{
    // Everything the target takes from the source is read before the label
    // copy, so that a spectrum computed in place sees the source unchanged.
    const int n = PointCount(S);
    const double dt = S.ArgNaTchkMain();
    const bool timeAxis = S.Dimens_X_Main() == QLatin1String("s");
    const QString unit = S.OsnEdinicaYAbs();
    const double secByDiv = S.TimeFreq_ToDiv(), left = S.Time_LeftScreen_Main(), first = S.FactFirstPointTime();

    std::vector<double> x;
    const bool usable = n >= 1 && n <= kMaxSignalPoints && dt > 0 && std::isfinite(dt) && ReadValues(S, n, x);

    CopySignalLabel(&T, &S);
    T.SetTDRTDT_SuppressionVerticalScale(true);
    T.Set_Non_TDR_OsnEdinicaY(unit);
    if (!usable) {
        // No spectrum: a record the transform cannot take shows as absent
        // rather than as stale or made-up bins.
        MakeAllAbsent(T, n);
        return false;
    }

    alglib::real_1d_array a;
    a.setlength(n);
    double* pa = a.getcontent();
    if (w == wfRectang) {
        std::copy(x.begin(), x.end(), pa);
    } else {
        for (int j = 0; j < n; ++j) pa[j] = x[size_t(j)] * FftWindowValue(w, j, n);
    }
    alglib::complex_1d_array f;
    alglib::fftr1d(a, n, f);

    T.SetKolPointsAbs(n);
    const double k0 = 1.0 / n, k = 2.0 / n;
    T.FReVAW[0] = f[0].x * k0;
    T.FImVAW[0] = f[0].y * k0;
    for (int i = 1; i < n; ++i) {
        T.FReVAW[size_t(i)] = f[i].x * k;
        T.FImVAW[size_t(i)] = f[i].y * k;
    }

    T.SetSpectrum(true);
    T.SetSpectrFormat(sfComplex);
    T.SetWindowFnc(w);
    T.SetMiddle_Y_Value(0);
    if (timeAxis) {
        T.SetDimens_X_Main(QStringLiteral("Hz"));
        T.SetDimens_X_Auxiliary(QStringLiteral("Hz"));
    }
    T.SetSecByDivBeforeFFT(secByDiv);
    T.SetScreenLeftBeforeFFT(left);
    T.SetFirstPointTimeBeforeFFT(first);
    T.SetArgNaTchkMain(1.0 / (n * dt));
    T.SetFactFirstPointTime(0);
    T.SetKSecToAux(1);
    T.SetTime_LeftScreen_Main(0);
    T.SetTimeFreq_ToDiv((1.0 / dt) / 20);
    return true;
}

TFftOpParams ReadFftOpParams(int f)
{
    TFftOpParams p;
    const QString node = QStringLiteral("F%1:").arg(f + 1);
    if (auto* h = FindTreeHandlerOf<TRadioSwApplHandler>(node + QStringLiteral("Window"))) {
        const int v = h->GetValueForProgram();
        p.Window = v >= 0 && v < kWindowKinds ? TWindowsOfFFT(v) : wfRectang;
    }
    if (auto* h = FindTreeHandlerOf<TCheckSwApplHandler>(node + QStringLiteral("Suppress"))) p.Suppress = h->GetValueForProgram();
    if (auto* h = FindTreeHandlerOf<TDoubleEditApplHandler>(node + QStringLiteral("SupprLevel")))
        p.SupprLevel = h->GetValueForProgram();
    return p;
}

bool DoFftOp(const TSignalObj& S, TSignalObj& R, int code, int functionIndex)
{
    return DoFftOp(S, R, code, ReadFftOpParams(functionIndex));
}

bool DoFftOp(const TSignalObj& S, TSignalObj& R, int code, const TFftOpParams& params)
{
    if (code != 48 && (code < 50 || code > 53)) KASSERT_FAIL(QStringLiteral("Assertion failure"));
    bool result = false;
    CopySignalLabel(&R, &S);
    std::vector<double> probe;
    const int n = PointCount(S);
    const bool present = n >= 1 && n <= kMaxSignalPoints && ReadValues(S, n, probe);
    if (!present) {
        if (R.GetSignal() <= kLastSignalDB) MainStatusTable().SetSigStatus(R.GetSignal(), ssNotCalc);
        MakeAllAbsent(R, n);
        if (gFftHintPending) gFftHintPending();
    } else if (CalcSpectrumOfSignal(R, S, params.Window)) {
        R.CalcMaxOfModul();
        const bool dc = (params.Suppress & 1) != 0;
        const bool phase = (params.Suppress & 2) != 0;
        const double c = phase ? R.GetMaxModul() * DBToAmplitudeRatio(params.SupprLevel) : 0;
        double* re = R.FReVAW.data();
        double* im = R.FImVAW.data();
        const int m = R.KolPointsAbs();
        if (code != 48 || dc || phase) {
            switch (code) {
            case 48:
                if (dc) re[0] = 0;
                if (phase) {
                    for (int k = 0; k < m; ++k)
                        if (std::sqrt(re[k] * re[k] + im[k] * im[k]) < c) re[k] = im[k] = 0;
                }
                break;
            case 50:
                for (int k = 0; k < m; ++k) re[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
                if (dc) re[0] = 0;
                break;
            case 51:
                for (int k = 0; k < m; ++k) {
                    const bool low = phase && std::sqrt(re[k] * re[k] + im[k] * im[k]) < c;
                    re[k] = low ? 0 : PhaseDegrees(re[k], im[k]);
                }
                break;
            case 52: break;
            case 53: std::copy_n(im, m, re); break;
            }
            switch (code) {
            case 50: R.SetSpectrFormat(sfModul); break;
            case 51: R.SetSpectrFormat(sfPhase); break;
            case 52: R.SetSpectrFormat(sfRe); break;
            case 53: R.SetSpectrFormat(sfIm); break;
            default: break;
            }
        }
        result = true;
    }
    if (code == 51) {
        R.Set_Non_TDR_OsnEdinicaY(QStringLiteral("Degrees"));
        R.SetVoltNaDelenieAbs(45);
    }
    R.SetMiddle_Y_Value(R.Middle_Y_Value());
    return result;
}

bool DoInverseFFT(const TSignalObj& S, TSignalObj& R)
{
    const int n = PointCount(S);
    const double binSpacing = S.ArgNaTchkMain();
    if (!S.IsComplexSpectrum() || n < 1 || n > kMaxSignalPoints || !(binSpacing > 0) || !std::isfinite(binSpacing)) return false;
    const int half = n / 2;
    alglib::complex_1d_array f;
    f.setlength(half + 1);
    for (int k = 0; k <= half; ++k) {
        const double re = S.FReVAW[size_t(k)], im = S.FImVAW[size_t(k)];
        if (IsAbsentPoint(re)) return false;
        // Undo the forward scaling: bin 0 by n, the others by n / 2.
        const double g = k == 0 ? n : n / 2.0;
        f[k] = alglib::complex(re * g, im * g);
    }
    const double secByDiv = S.SecByDivBeforeFFT(), left = S.ScreenLeftBeforeFFT(), first = S.FirstPointTimeBeforeFFT();
    const QString mainUnit = S.Dimens_X_Main();

    alglib::real_1d_array a;
    alglib::fftr1dinv(f, n, a);

    CopySignalLabel(&R, &S);
    R.SetKolPointsAbs(n);
    std::copy_n(a.getcontent(), n, R.FReVAW.begin());
    R.SetSpectrum(false);
    // A spectrum taken of a time waveform gets its time axis back.
    if (mainUnit == QLatin1String("Hz")) R.SetDimens_X_Main(QStringLiteral("s"));
    R.SetDimens_X_Auxiliary(QStringLiteral("s"));
    R.SetKSecToAux(1);
    R.SetArgNaTchkMain(1.0 / (n * binSpacing));
    R.SetTimeFreq_ToDiv(secByDiv);
    R.SetTime_LeftScreen_Main(left);
    R.SetFactFirstPointTime(first);
    R.SetVoltNaDelenieAbs(R.VoltNaDelenieAbs());
    R.SetMiddle_Y_Value(R.Middle_Y_Value());
    return true;
}

void SetFftHintPendingProc(TFftHintPendingProc proc) { gFftHintPending = proc; }

double GetWindowCorrection(const TSignalObj& signal, int i)
{
    if (i < 0 || i >= 3) throw ERangeError(QStringLiteral("Window correction %1 out of range").arg(i));
    return WindowRow(signal.WindowFnc()).Correction[i];
}

double GetWindowCosineCoef(const TSignalObj& signal, int i)
{
    if (i < 0 || i >= 5) throw ERangeError(QStringLiteral("Window coefficient %1 out of range").arg(i));
    return WindowRow(signal.WindowFnc()).CosineCoef[i];
}

double GetWindowGainDb(const TSignalObj& signal) { return WindowRow(signal.WindowFnc()).GainDb; }

double GetWindowCorrection(int signal, int i) { return GetWindowCorrection(SignalObj(signal), i); }
double GetWindowCosineCoef(int signal, int i) { return GetWindowCosineCoef(SignalObj(signal), i); }
double GetWindowGainDb(int signal) { return GetWindowGainDb(SignalObj(signal)); }
