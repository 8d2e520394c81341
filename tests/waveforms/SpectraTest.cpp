// Spectra: window values and constants, levels of a sine in every view of the
// FFT operations, suppression, the inverse transform and refused inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "framework/CommandTree.h"
#include "platform/Errors.h"
#include "platform/Random.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/Spectra.h"

namespace {

constexpr double kDt = 1e-9;

// A time waveform of n points, dt apart, in volts, whose values come from f.
template <class F>
std::unique_ptr<TSignalObj> Wave(int n, F f, int index = Ch1)
{
    auto s = std::make_unique<TSignalObj>(index);
    s->SetKolPointsAbs(n);
    s->SetArgNaTchkMain(kDt);
    s->SetFactFirstPointTime(-3e-7);
    s->SetTime_LeftScreen_Main(-2.5e-7);
    s->SetTimeFreq_ToDiv(1e-7);
    s->SetDimens_X_Main(QStringLiteral("s"));
    s->SetDimens_X_Auxiliary(QStringLiteral("s"));
    s->Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
    s->SetVoltNaDelenieAbs(0.2);
    for (int j = 0; j < n; ++j) s->FReVAW[size_t(j)] = f(j);
    return s;
}

// Amplitude a at bin k of n with phase phi (degrees) as a cosine.
double Cosine(double a, int k, int n, double phiDeg, int j)
{
    return a * std::cos(2 * M_PI * k * j / n + phiDeg * M_PI / 180);
}

double Magnitude(const TSignalObj& s, int k)
{
    return std::hypot(s.FReVAW[size_t(k)], s.FImVAW[size_t(k)]);
}

int gHintRequests = 0;
void CountHint() { ++gHintRequests; }

const TWindowsOfFFT kAllWindows[] = {wfRectang, wfHamming, wfHanning, wfFlattop, wfBlackHarr, wfKaiserBess};

TEST(FftWindows, ValuesAreCosineSumsCentredOnTheRecord)
{
    // a0 is also the coherent gain: the cosine terms average out over the record.
    const struct {
        TWindowsOfFFT w;
        double a0, centre, edge;  // edge: value at j = 0 of a long record, x -> -pi
    } cases[] = {
        {wfRectang, 1, 1, 1},
        {wfHamming, 0.543478, 1, 0.543478 - 0.456522},
        {wfHanning, 0.5, 1, 0},
        {wfFlattop, 0.281, 1, 0.281 - 0.521 + 0.198},
        {wfBlackHarr, 0.35875, 1, 0.35875 - 0.48829 + 0.14128 - 0.01168},
        {wfKaiserBess, 0.40243, 1, 0.40243 - 0.49804 + 0.09831 - 0.00122},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.w));
        for (int n : {9, 10, 1001}) {
            double sum = 0;
            for (int j = 0; j < n; ++j) sum += FftWindowValue(c.w, j, n);
            EXPECT_NEAR(sum / n, c.a0, 1e-12) << n;
            // Symmetric about the record's centre.
            for (int j = 0; j < n; ++j) EXPECT_NEAR(FftWindowValue(c.w, j, n), FftWindowValue(c.w, n - 1 - j, n), 1e-12);
        }
        EXPECT_NEAR(FftWindowValue(c.w, 500, 1001), c.centre, 1e-12);
        EXPECT_NEAR(FftWindowValue(c.w, 0, 100001), c.edge, 1e-6);
    }
}

TEST(FftWindows, ConstantsFollowTheSignalsWindow)
{
    const struct {
        TWindowsOfFFT w;
        double corr[3], coef[5], gainDb;
    } cases[] = {
        {wfRectang, {1, 0, 1}, {1, 0, 0, 0, 0}, 0},
        {wfHamming, {1.873259, 0.797869, 1.150778}, {0.54, -0.46, 0, 0, 1}, -5.35},
        {wfHanning, {2, 1, 1}, {0.5, -0.5, 0, 0, 1}, -6.02},
        {wfFlattop, {3, 1.95, 1.1}, {0.281, -0.521, 0.198, 0, 2}, -8.48},
        {wfBlackHarr, {3.232614, 2.199934, 1.065358}, {0.35875, -0.48829, 0.14128, -0.01168, 3}, -8.9},
        {wfKaiserBess, {3.232614, 2.199934, 1.065358}, {0.40243, -0.49804, 0.09831, -0.00122, 3}, -7.96},
    };
    TSignalObj s(snF1);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.w));
        s.SetWindowFnc(c.w);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(GetWindowCorrection(s, i), c.corr[i]);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(GetWindowCosineCoef(s, i), c.coef[i]);
        EXPECT_EQ(GetWindowGainDb(s), c.gainDb);
        EXPECT_THROW(GetWindowCorrection(s, 3), ERangeError);
        EXPECT_THROW(GetWindowCorrection(s, -1), ERangeError);
        EXPECT_THROW(GetWindowCosineCoef(s, 5), ERangeError);
    }
}

TEST(Spectrum, SineGivesItsAmplitudeInEveryView)
{
    // Amplitude 1 V at bin 10 (a sine: phase -90 degrees) over -0.25 V of DC:
    // the DC bin holds the mean, its sign included, in the magnitude view too.
    const int n = 1000, k = 10;
    auto src = Wave(n, [&](int j) { return -0.25 + std::sin(2 * M_PI * k * j / n); });
    const struct {
        int code;
        TSpectrFormat format;
        double atBin, atDc;
    } views[] = {
        {48, sfComplex, 0, -0.25},  // real part kept in the buffer, checked below as magnitude
        {50, sfModul, 1, -0.25},
        {51, sfPhase, -90, 0},      // a bin with im = 0 has phase 0
        {52, sfRe, 0, -0.25},
        {53, sfIm, -1, 0},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.code);
        TSignalObj r(snF1);
        ASSERT_TRUE(DoFftOp(*src, r, v.code, TFftOpParams{}));
        EXPECT_TRUE(r.Spectrum());
        EXPECT_EQ(r.SpectrFormat(), v.format);
        EXPECT_EQ(r.KolPointsAbs(), n);
        if (v.code == 48) {
            EXPECT_NEAR(Magnitude(r, k), 1, 1e-9);
            EXPECT_NEAR(r.FImVAW[k], -1, 1e-9);
        } else {
            EXPECT_NEAR(r.FReVAW[k], v.atBin, 1e-9);
        }
        EXPECT_NEAR(r.FReVAW[0], v.atDc, 1e-12);
        EXPECT_EQ(r.OsnEdinicaYAbs(), v.code == 51 ? QStringLiteral("Degrees") : QStringLiteral("V"));
        EXPECT_EQ(r.VoltNaDelenieAbs(), v.code == 51 ? 45 : 0.2);
    }
}

TEST(Spectrum, WindowedBinHoldsTheCoherentGainAndTheAxisIsFrequency)
{
    const int n = 1024, k = 64;
    auto src = Wave(n, [&](int j) { return Cosine(2, k, n, 30, j); });
    const double kCoherentGain[] = {1, 0.543478, 0.5, 0.281, 0.35875, 0.40243};
    for (TWindowsOfFFT w : kAllWindows) {
        SCOPED_TRACE(int(w));
        TSignalObj t(snF2);
        t.SetTDRTDT_Vert_Scale(tvsRho);
        ASSERT_TRUE(CalcSpectrumOfSignal(t, *src, w));
        EXPECT_NEAR(Magnitude(t, k), 2 * kCoherentGain[w], 1e-9);
        // Far from the line (beyond the 3-bin reach of every window) nothing leaks.
        EXPECT_NEAR(Magnitude(t, k + 10), 0, 1e-9);
        EXPECT_EQ(t.WindowFnc(), w);
        EXPECT_TRUE(t.IsComplexSpectrum());
        EXPECT_TRUE(t.TDRTDT_SuppressionVerticalScale());
        EXPECT_EQ(t.OsnEdinicaYAbs(), QStringLiteral("V"));
        EXPECT_EQ(t.Dimens_X_Main(), QStringLiteral("Hz"));
        EXPECT_EQ(t.Dimens_X_Auxiliary(), QStringLiteral("Hz"));
        EXPECT_DOUBLE_EQ(t.ArgNaTchkMain(), 1 / (n * kDt));
        EXPECT_DOUBLE_EQ(t.TimeFreq_ToDiv(), 1 / kDt / 20);
        EXPECT_EQ(t.FactFirstPointTime(), 0);
        EXPECT_EQ(t.Time_LeftScreen_Main(), 0);
        EXPECT_EQ(t.KSecToAux(), 1);
        EXPECT_EQ(t.Middle_Y_Value(), 0);
        EXPECT_EQ(t.SecByDivBeforeFFT(), 1e-7);
        EXPECT_EQ(t.ScreenLeftBeforeFFT(), -2.5e-7);
        EXPECT_EQ(t.FirstPointTimeBeforeFFT(), -3e-7);
    }
}

TEST(Spectrum, SuppressionOfDcAndOfThePhaseOfSmallBins)
{
    // Lines of 1 (bin 10), 0.01 at 45 degrees (bin 30, above -50 dB) and
    // 0.001 at 60 degrees (bin 50, below -50 dB = 0.00316).
    const int n = 800;
    auto src = Wave(n, [&](int j) {
        return 0.5 + Cosine(1, 10, n, 0, j) + Cosine(0.01, 30, n, 45, j) + Cosine(0.001, 50, n, 60, j);
    });
    const struct {
        int code;
        uint64_t suppress;
        double dc, bin30, bin50;
    } cases[] = {
        {51, 0, 0, 45, 60},
        {51, 2, 0, 45, 0},
        {50, 0, 0.5, 0.01, 0.001},
        {50, 1, 0, 0.01, 0.001},
        {50, 2, 0.5, 0.01, 0.001},  // the phase bit does not touch magnitudes
        {48, 1, 0, 0.01, 0.001},
        {48, 2, 0.5, 0.01, 0},      // small bins vanish from the complex spectrum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " suppress " << c.suppress);
        TSignalObj r(snF1);
        ASSERT_TRUE(DoFftOp(*src, r, c.code, TFftOpParams{wfRectang, c.suppress, -50}));
        auto view = [&](int k) { return c.code == 48 ? Magnitude(r, k) : r.FReVAW[size_t(k)]; };
        EXPECT_NEAR(view(0), c.dc, 1e-9);
        EXPECT_NEAR(view(30), c.bin30, 1e-9);
        EXPECT_NEAR(view(50), c.bin50, 1e-9);
        if (c.code == 51 && c.suppress == 2) {
            // Every bin below the level has phase 0; the big line keeps its own.
            for (int k = 1; k < n; ++k) {
                if (k == 10 || k == 30 || k == 790 || k == 770) continue;
                EXPECT_EQ(r.FReVAW[size_t(k)], 0) << k;
            }
            EXPECT_NEAR(r.FReVAW[10], 0, 1e-6);
        }
    }
}

TEST(Spectrum, MagnitudeAndItsLargestBinAgreeWithTheComplexSpectrum)
{
    // Even and odd lengths (the upper half mirrors the lower), a window, and
    // the result in the source's own object.
    for (int n : {1000, 999}) {
        SCOPED_TRACE(n);
        TFastRandom rnd(5);
        std::vector<double> v(static_cast<size_t>(n));
        for (auto& x : v) x = rnd.Uniform() - 0.7;
        auto src = Wave(n, [&](int j) { return v[size_t(j)]; });
        const TFftOpParams params{wfHanning, 0, -50};
        TSignalObj complex(snF1), magnitude(snF2);
        ASSERT_TRUE(DoFftOp(*src, complex, 48, params));
        ASSERT_TRUE(DoFftOp(*src, magnitude, 50, params));
        double largest = 0;
        for (int k = 0; k < n; ++k) {
            const double re = complex.FReVAW[size_t(k)], im = complex.FImVAW[size_t(k)];
            EXPECT_EQ(magnitude.FReVAW[size_t(k)], k == 0 ? re : std::sqrt(re * re + im * im)) << k;
            EXPECT_EQ(magnitude.FImVAW[size_t(k)], im) << k;
            if (k > 0) largest = std::max(largest, std::sqrt(re * re + im * im));
        }
        EXPECT_EQ(magnitude.GetMaxModul(), largest) << "bin 0 does not count";
        complex.CalcMaxOfModul();
        EXPECT_EQ(complex.GetMaxModul(), largest);
        ASSERT_TRUE(DoFftOp(*src, *src, 50, params));
        for (int k = 0; k < n; ++k) EXPECT_EQ(src->FReVAW[size_t(k)], magnitude.FReVAW[size_t(k)]) << k;
    }
}

TEST(Spectrum, InverseRestoresSamplesAndTimeAxis)
{
    TFastRandom rnd(11);
    for (int n : {1, 2, 3, 7, 64, 999, 1000, 997}) {
        for (TWindowsOfFFT w : {wfRectang, wfHanning}) {
            SCOPED_TRACE(testing::Message() << n << " window " << int(w));
            std::vector<double> v(static_cast<size_t>(n));
            for (auto& x : v) x = rnd.Uniform() * 2 - 1;
            auto src = Wave(n, [&](int j) { return v[size_t(j)]; });
            TSignalObj spec(snF1), back(snF2);
            ASSERT_TRUE(DoFftOp(*src, spec, 48, TFftOpParams{w, 0, -50}));
            ASSERT_TRUE(DoInverseFFT(spec, back));
            EXPECT_FALSE(back.Spectrum());
            ASSERT_EQ(back.KolPointsAbs(), n);
            for (int j = 0; j < n; ++j) EXPECT_NEAR(back.FReVAW[size_t(j)], v[size_t(j)] * FftWindowValue(w, j, n), 1e-12);
            EXPECT_NEAR(back.ArgNaTchkMain(), kDt, 1e-24);
            EXPECT_EQ(back.FactFirstPointTime(), -3e-7);
            EXPECT_EQ(back.Time_LeftScreen_Main(), -2.5e-7);
            EXPECT_EQ(back.TimeFreq_ToDiv(), 1e-7);
            EXPECT_EQ(back.Dimens_X_Main(), QStringLiteral("s"));
            EXPECT_EQ(back.Dimens_X_Auxiliary(), QStringLiteral("s"));
            EXPECT_EQ(back.KSecToAux(), 1);
        }
    }
}

TEST(Spectrum, RefusedInputs)
{
    gHintRequests = 0;
    SetFftHintPendingProc(&CountHint);
    // A waveform with a point still missing: no spectrum, the function shows
    // as not calculated with every point absent, and the hint is requested.
    auto holed = Wave(100, [](int j) { return j == 37 ? kAbsentPoint : 0.1 * j; });
    for (int code : {48, 50, 51}) {
        SCOPED_TRACE(code);
        TSignalObj r(snF3);
        r.FReVAW[5] = 1.5;
        MainStatusTable().SetSigStatus(snF3, ssMustRecalc);
        EXPECT_FALSE(DoFftOp(*holed, r, code, TFftOpParams{}));
        EXPECT_EQ(MainStatusTable().GetSigStatus(snF3), ssNotCalc);
        EXPECT_EQ(r.KolPointsAbs(), 100);
        for (int j = 0; j < 100; ++j) EXPECT_TRUE(IsAbsentPoint(r.FReVAW[size_t(j)])) << j;
        EXPECT_EQ(r.OsnEdinicaYAbs(), code == 51 ? QStringLiteral("Degrees") : QStringLiteral("V"));
    }
    EXPECT_EQ(gHintRequests, 3);
    SetFftHintPendingProc(nullptr);

    // A record without points or without a sample interval has no spectrum.
    auto empty = Wave(0, [](int) { return 0.0; });
    auto noDt = Wave(16, [](int) { return 1.0; });
    noDt->SetArgNaTchkMain(0);
    for (TSignalObj* s : {empty.get(), noDt.get()}) {
        TSignalObj t(snF1);
        EXPECT_FALSE(CalcSpectrumOfSignal(t, *s, wfHanning));
        EXPECT_FALSE(t.Spectrum());
    }

    // The inverse needs a complex spectrum; the other views are refused.
    auto wave = Wave(32, [](int j) { return std::sin(j * 0.3); });
    TSignalObj magn(snF1), out(snF2);
    EXPECT_FALSE(DoInverseFFT(*wave, out));
    ASSERT_TRUE(DoFftOp(*wave, magn, 50, TFftOpParams{}));
    EXPECT_FALSE(DoInverseFFT(magn, out));

    // 49 is the inverse, not a view of the forward transform.
    for (int code : {49, 47, 54}) EXPECT_THROW(DoFftOp(*wave, out, code, TFftOpParams{}), EAssertionFailed) << code;
}

TEST(Spectrum, OperationReadsTheFunctionsSettings)
{
    TRootTreeSpider* root = CreateRootTreeSpider();
    root->AddRadioSwCommand(2, QStringLiteral("F2:Window"), QStringLiteral("Rectang,Hamming,Hanning,Flattop,BlackHarr,KaiserBess"));
    root->AddCheckSwCommand(1, QStringLiteral("F2:Suppress"), QStringLiteral("DC,Phase"));
    root->AddNumericSetting({.Path = QStringLiteral("F2:SupprLevel"), .Initial = -30, .Unit = QStringLiteral("dB"),
                             .Digits = 4, .Min = -120, .Mid = -50, .Max = -10, .CoarseMode = tasmValueAbs,
                             .CoarseStep = 1, .FineMode = tasmValueAbs, .FineStep = 1, .Atom = 1e-13,
                             .Increment = itHorizontal});
    const TFftOpParams p = ReadFftOpParams(1);
    EXPECT_EQ(p.Window, wfHanning);
    EXPECT_EQ(p.Suppress, 1u);
    EXPECT_EQ(p.SupprLevel, -30);
    // Function 1 has no settings registered: the defaults.
    const TFftOpParams d = ReadFftOpParams(0);
    EXPECT_EQ(d.Window, wfRectang);
    EXPECT_EQ(d.Suppress, 0u);
    EXPECT_EQ(d.SupprLevel, -50);

    const int n = 400;
    auto src = Wave(n, [&](int j) { return 1 + Cosine(1, 20, n, 0, j); });
    TSignalObj r(snF2);
    ASSERT_TRUE(DoFftOp(*src, r, 50, 1));
    EXPECT_NEAR(r.FReVAW[20], 0.5, 1e-9);  // Hann's coherent gain
    EXPECT_EQ(r.FReVAW[0], 0);             // DC suppressed
    DestroyRootTreeSpider();
}

} // namespace
