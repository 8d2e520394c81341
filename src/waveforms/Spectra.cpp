#include "waveforms/Spectra.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/NumericHelpers.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "platform/Errors.h"
#include "waveforms/RealFft.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalStatus.h"
#include "framework/TreeLookup.h"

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

// The values of window kind w for an n-sample record, computed once per
// kind and length (a spectrum is taken of the same record length again and
// again); null for the rectangular window. The window is symmetric, to the
// bit (sample n - 1 - j sits at -x of sample j), so only its first (n + 1) / 2
// values are kept: the second half reads them backwards.
const double* WindowValues(TWindowsOfFFT w, int n)
{
    if (w == wfRectang) return nullptr;
    struct TKept {
        TWindowsOfFFT Kind;
        int Length;
        std::vector<double> Values;
    };
    static std::vector<TKept> kept;  // most recently used last
    const auto it =
        std::find_if(kept.begin(), kept.end(), [&](const TKept& k) { return k.Kind == w && k.Length == n; });
    if (it != kept.end()) {
        std::rotate(it, it + 1, kept.end());
        return kept.back().Values.data();
    }
    if (kept.size() >= 4) kept.erase(kept.begin());
    const int h = (n + 1) / 2;
    TKept k{w, n, std::vector<double>(size_t(h))};
    for (int j = 0; j < h; ++j) k.Values[size_t(j)] = FftWindowValue(w, j, n);
    kept.push_back(std::move(k));
    return kept.back().Values.data();
}

// x = v times the window of the half table win (null: v as it is), in one
// pass that also counts the absent values; false when there is one. The
// count is a double and the loops have no early exit, so that they vectorise.
bool WindowInto(double* x, const double* v, const double* win, int n)
{
    double absent = 0;
    if (!win) {
        for (int j = 0; j < n; ++j) {
            absent += v[j] == kAbsentPoint ? 1.0 : 0.0;
            x[j] = v[j];
        }
        return absent == 0;
    }
    const int h = (n + 1) / 2;
    for (int j = 0; j < h; ++j) {
        absent += v[j] == kAbsentPoint ? 1.0 : 0.0;
        x[j] = v[j] * win[j];
    }
    const double* back = win + (n - 1);
    for (int j = h; j < n; ++j) {
        absent += v[j] == kAbsentPoint ? 1.0 : 0.0;
        x[j] = v[j] * back[-j];
    }
    return absent == 0;
}

// The windowed source in the transform's samples; false when a value is absent.
bool ReadWindowed(const TSignalObj& s, int n, TWindowsOfFFT w, TRealFft& fft)
{
    double* x = fft.Samples();
    const double* win = WindowValues(w, n);
    const int64_t first = s.FSegmentedSignal ? s.FCurrSegmentFirstIndex : 0;
    const bool plain = s.TDRTDT_Vert_Scale() == tvsVAW || s.TDRTDT_SuppressionVerticalScale();
    if (plain && first >= 0 && first + n <= kMaxSignalPoints) return WindowInto(x, s.FReVAW.data() + first, win, n);
    bool allPresent = true;
    const int h = (n + 1) / 2;
    for (int j = 0; j < n; ++j) {
        const double v = s.GetReAbs(j);
        if (IsAbsentPoint(v)) allPresent = false;
        x[j] = win ? v * win[j < h ? j : n - 1 - j] : v;
    }
    return allPresent;
}

// The largest of n moduli (NaN does not count; 0 when none is above it), two
// lanes at a time.
double LargestModulus(const double* r, int n)
{
    using TPair = double __attribute__((vector_size(16)));
    TPair m = {0, 0};
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        TPair q;
        std::memcpy(&q, r + i, sizeof q);
        m = q > m ? q : m;
    }
    double best = m[0] > m[1] ? m[0] : m[1];
    for (; i < n; ++i) best = r[i] > best ? r[i] : best;
    return best;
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

namespace {

// The transform of an n-point record of ones, centred on the record, at u
// bins from bin 0, over its value at 0 (the Dirichlet kernel; sin(pi u)/(pi u)
// for a long record). Where both sines vanish, their ratio's limit.
double CentredKernel(double u, int n)
{
    if (u == 0) return 1;
    const double den = n * std::sin(M_PI * u / n);
    if (std::fabs(den) < 1e-12) return std::cos(M_PI * u) / std::cos(M_PI * u / n);
    return std::sin(M_PI * u) / den;
}

// The transform of window kind w at u bins, per sample: the window is a sum
// of cosines of whole periods per record, so each term m shifts the kernel
// by m bins either way with half its weight. Real, since the window is
// centred on the record.
double WindowTransform(TWindowsOfFFT w, double u, int n)
{
    const double* a = kWindowSum[w];
    double t = a[0] * CentredKernel(u, n);
    for (int m = 1; m < 4; ++m)
        if (a[m] != 0) t += a[m] / 2 * (CentredKernel(u - m, n) + CentredKernel(u + m, n));
    return t;
}

TWindowsOfFFT CheckedWindow(TWindowsOfFFT w)
{
    if (int(w) >= kWindowKinds)
        throw ERangeError(QStringLiteral("Window kind %1 out of range").arg(int(w)));
    return w;
}

} // namespace

double FftWindowCoherentGain(TWindowsOfFFT w) { return kWindowSum[CheckedWindow(w)][0]; }

double FftWindowResponse(TWindowsOfFFT w, double v, int n)
{
    CheckedWindow(w);
    if (n < 1) n = 1;
    return std::fabs(WindowTransform(w, v, n)) / std::fabs(WindowTransform(w, 0, n));
}

double FftWindowPeakOffset(TWindowsOfFFT w, double ratio, int n)
{
    CheckedWindow(w);
    if (n < 1) n = 1;
    // Over one bin the main lobe falls on the near side and rises on the far
    // side, so the difference below rises with the offset: bisection finds
    // its one zero, or the end it stays beyond.
    const auto excess = [&](double d) {
        return std::fabs(WindowTransform(w, 1 - d, n)) - ratio * std::fabs(WindowTransform(w, d, n));
    };
    if (!(ratio > 0) || excess(0) >= 0) return 0;
    if (excess(1) <= 0) return 1;
    double lo = 0, hi = 1;
    for (int i = 0; i < 52 && hi - lo > 1e-12; ++i) {
        const double mid = (lo + hi) / 2;
        (excess(mid) < 0 ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

namespace {

// The spectrum of S into T. present: null to read S here, else whether the
// transform's samples already hold S windowed by w (true) or S holds absent
// points (false). With maxModulus the real parts become the moduli at once
// (the imaginary parts stay) and the largest modulus of bins 1.. goes there.
bool SpectrumOfSignal(TSignalObj& T, const TSignalObj& S, TWindowsOfFFT w, const bool* present,
                      double* maxModulus = nullptr)
{
    // Everything the target takes from the source is read before the label
    // copy, so that a spectrum computed in place sees the source unchanged.
    const int n = PointCount(S);
    const double dt = S.ArgNaTchkMain();
    const bool timeAxis = S.Dimens_X_Main() == QLatin1String("s");
    const QString unit = S.OsnEdinicaYAbs();
    const double secByDiv = S.TimeFreq_ToDiv(), left = S.Time_LeftScreen_Main(), first = S.FactFirstPointTime();

    const bool fits = n >= 1 && n <= kMaxSignalPoints && dt > 0 && std::isfinite(dt);
    TRealFft* fft = fits ? &TRealFft::OfLength(n) : nullptr;
    const bool usable = fits && (present ? *present : ReadWindowed(S, n, w, *fft));

    CopySignalLabel(&T, &S);
    T.SetTDRTDT_SuppressionVerticalScale(true);
    T.Set_Non_TDR_OsnEdinicaY(unit);
    if (!usable) {
        // No spectrum: a record the transform cannot take shows as absent
        // rather than as stale or made-up bins.
        MakeAllAbsent(T, n);
        return false;
    }

    fft->Forward();
    T.SetKolPointsAbs(n);
    // A sine of amplitude A gives bins of magnitude A / 2 at +f and -f: the
    // bins count twice, the mean once. Bin n - q mirrors bin q (the same real
    // part or modulus, the opposite imaginary part) and is written in the
    // pass that scales bin q. The bins as pairs of doubles (the layout of a
    // complex number), which the loops below can vectorise.
    const double* f = reinterpret_cast<const double*>(fft->Bins());
    double* re = T.FReVAW.data();
    double* im = T.FImVAW.data();
    double* reTop = re + n;
    double* imTop = im + n;
    const double k0 = 1.0 / n, k = 2.0 / n;
    re[0] = f[0] * k0;
    im[0] = f[1] * k0;
    const int half = n / 2;
    // Bins 1 .. mirrored - 1 have a partner; for an even n bin n/2 is its own.
    const int mirrored = n - half;
    if (!maxModulus) {
        for (int i = 1; i < mirrored; ++i) {
            const double a = f[2 * i] * k, b = f[2 * i + 1] * k;
            re[i] = a;
            im[i] = b;
            reTop[-i] = a;
            imTop[-i] = -b;
        }
        if (mirrored == half) {
            re[half] = f[2 * half] * k;
            im[half] = f[2 * half + 1] * k;
        }
    } else {
        // The moduli, in blocks whose largest one is then taken while the
        // block is still in the cache. Bin 0 keeps the signed mean.
        double m = 0;
        constexpr int kBlock = 2048;
        for (int from = 1; from < mirrored; from += kBlock) {
            const int to = std::min(mirrored, from + kBlock);
            for (int i = from; i < to; ++i) {
                const double a = f[2 * i] * k, b = f[2 * i + 1] * k;
                const double r = std::sqrt(a * a + b * b);
                re[i] = r;
                im[i] = b;
                reTop[-i] = r;
                imTop[-i] = -b;
            }
            m = std::max(m, LargestModulus(re + from, to - from));
        }
        if (mirrored == half) {
            const double a = f[2 * half] * k, b = f[2 * half + 1] * k;
            re[half] = std::sqrt(a * a + b * b);
            im[half] = b;
            m = std::max(m, LargestModulus(re + half, 1));
        }
        // A bin whose real part is the absent mark does not count; only a
        // modulus about that large can be one.
        if (m >= -kAbsentPoint / 2) {
            m = 0;
            for (int i = 1; i <= half; ++i)
                if (re[i] > m && f[2 * i] * k != kAbsentPoint) m = re[i];
        }
        *maxModulus = m;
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

} // namespace

bool CalcSpectrumOfSignal(TSignalObj& T, const TSignalObj& S, TWindowsOfFFT w)
{
    return SpectrumOfSignal(T, S, w, nullptr);
}

TFftOpParams ReadFftOpParams(int f)
{
    TFftOpParams p;
    const QString node = QStringLiteral("F%1:").arg(f + 1);
    if (auto* h = FindHandlerAt<TRadioSwApplHandler>(node + QStringLiteral("Window"))) {
        const int v = h->GetValueForProgram();
        p.Window = v >= 0 && v < kWindowKinds ? TWindowsOfFFT(v) : wfRectang;
    }
    if (auto* h = FindHandlerAt<TCheckSwApplHandler>(node + QStringLiteral("Suppress"))) p.Suppress = h->GetValueForProgram();
    if (auto* h = FindHandlerAt<TDoubleEditApplHandler>(node + QStringLiteral("SupprLevel")))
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
    const int n = PointCount(S);
    // The source is read once, into the transform's samples, before the
    // label copy below may change it (a spectrum computed in place).
    const bool inRange = n >= 1 && n <= kMaxSignalPoints;
    const bool present = inRange && ReadWindowed(S, n, params.Window, TRealFft::OfLength(n));
    CopySignalLabel(&R, &S);
    if (!present) {
        if (R.GetSignal() <= kLastSignalDB) MainStatusTable().SetSigStatus(R.GetSignal(), ssNotCalc);
        MakeAllAbsent(R, n);
        if (gFftHintPending) gFftHintPending();
    } else if (double maxModulus = 0;
               SpectrumOfSignal(R, S, params.Window, &present, code == 50 ? &maxModulus : nullptr)) {
        // The magnitude spectrum came out as moduli, with its largest one.
        if (code == 50) R.SetMaxModul(maxModulus);
        else R.CalcMaxOfModul();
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
    TRealFft& fft = TRealFft::OfLength(n);
    std::complex<double>* f = fft.Bins();
    for (int k = 0; k <= half; ++k) {
        const double re = S.FReVAW[size_t(k)], im = S.FImVAW[size_t(k)];
        if (IsAbsentPoint(re)) return false;
        // Undo the forward scaling: bin 0 by n, the others by n / 2.
        const double g = k == 0 ? n : n / 2.0;
        f[k] = {re * g, im * g};
    }
    const double secByDiv = S.SecByDivBeforeFFT(), left = S.ScreenLeftBeforeFFT(), first = S.FirstPointTimeBeforeFFT();
    const QString mainUnit = S.Dimens_X_Main();

    fft.Inverse();

    CopySignalLabel(&R, &S);
    R.SetKolPointsAbs(n);
    std::copy_n(fft.Samples(), n, R.FReVAW.begin());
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
