// Spectrum peaks and THD on computed spectra, the cycle-by-cycle edge table
// with the Trend waveform, and the jitter parameters over many acquisitions.
#include "MeasFixture.h"

#include <algorithm>
#include <random>

#include "measurements/MeasSpectrum.h"
#include "measurements/MeasTrend.h"
#include "waveforms/Spectra.h"

namespace meastest {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kN = 1000;

// Ch1 holds the sum of sines (amplitude, bin) over kN points; F1 its spectrum.
void LoadSpectrum(const std::vector<std::pair<double, double>>& tones, TWindowsOfFFT w)
{
    MeasFixture::Load(Ch1, MeasFixture::Make(kN, [&](int i) {
        double v = 0;
        for (const auto& [a, bin] : tones) v += a * std::sin(2 * kPi * bin * i / kN);
        return v;
    }), 1.0, 0);
    ASSERT_TRUE(CalcSpectrumOfSignal(SignalObj(snF1), SignalObj(Ch1), w));
}

double Step() { return SignalObj(snF1).ArgNaTchkAux(); }

TEST_F(MeasFixture, SpectrumPeaksAndDistortion)
{
    LoadSpectrum({{1.0, 10}, {0.1, 20}, {0.05, 30}}, wfRectang);
    // A sine exactly on a bin: no interpolation, the bin's modulus.
    EXPECT_NEAR(MeasureSpectrum(true, snF1, false), 10 * Step(), 1e-6 * Step());
    EXPECT_NEAR(MeasureSpectrum(false, snF1, false), 1.0, 1e-9);
    // Harmonics 1 and 3 of the fundamental.
    EXPECT_NEAR(MeasureSpectrum(true, snF1, true), 20 * Step(), 1e-6 * Step());
    EXPECT_NEAR(MeasureSpectrum(false, snF1, true), 1.0 - 0.05, 1e-9);
    EXPECT_NEAR(MeasureTHD(snF1), std::sqrt(0.1 * 0.1 + 0.05 * 0.05) * 100, 1e-6);

    // Peak regions above a level: the same peak as the harmonic method.
    MeasDefs(snF1).FFTMethod = 1;
    MeasDefs(snF1).PeakLevel = -30;
    MeasDefs(snF1).PeakLeft = 2;
    EXPECT_NEAR(MeasureSpectrum(true, snF1, false), 20 * Step(), 1e-6 * Step());
    MeasDefs(snF1).PeakLevel = 10;  // above every bin
    EXPECT_EQ(MeasureSpectrum(true, snF1, false), kUndef);
    EXPECT_EQ(MeasureSpectrum(false, snF1, true), kUndef);

    // Not a spectrum: undefined.
    EXPECT_EQ(MeasureSpectrum(true, Ch1, false), kUndef);
    EXPECT_EQ(MeasureTHD(Ch1), kUndef);
}

// A sine anywhere between two bins reads its own amplitude and frequency with
// every window. The peak bin alone reads low twice over: by the window's
// coherent gain (its constant term a0) and by how far its main lobe has
// fallen v bins from the centre. For a window sum a0 + a1 cos x + a2 cos 2x +
// a3 cos 3x over whole periods of the record, each term shifts the record's
// sin(pi v)/(pi v) by m bins both ways, which sums to
//   |X[peak]| / A = sinc(v) * (a0 + sum over m of (-1)^m am v^2 / (v^2 - m^2)),
// worked here by hand for v = 0, 1/3 and 1/2 with the coefficients of each
// window (a long record: the record of 1000 points differs below 1e-5).
TEST_F(MeasFixture, SineBetweenBinsReadsItsAmplitudeAndFrequencyWithEveryWindow)
{
    constexpr double kAmplitude = 0.8;
    constexpr double kCentre = 100;
    const struct {
        TWindowsOfFFT window;
        double offset;    // bins above kCentre
        double peakBin;   // |X[peak]| / A, worked as above
    } rows[] = {
        {wfRectang, 0, 1.0},         {wfRectang, 1.0 / 3, 0.82699},   {wfRectang, 0.5, 0.63662},
        {wfHamming, 0, 0.54348},     {wfHamming, 1.0 / 3, 0.49665},   {wfHamming, 0.5, 0.44287},
        {wfHanning, 0, 0.5},         {wfHanning, 1.0 / 3, 0.46518},   {wfHanning, 0.5, 0.42441},
        {wfFlattop, 0, 0.281},       {wfFlattop, 1.0 / 3, 0.28156},   {wfFlattop, 0.5, 0.28105},
        {wfBlackHarr, 0, 0.35875},   {wfBlackHarr, 1.0 / 3, 0.34394}, {wfBlackHarr, 0.5, 0.32622},
        {wfKaiserBess, 0, 0.40243},  {wfKaiserBess, 1.0 / 3, 0.38198}, {wfKaiserBess, 0.5, 0.35773},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "window " << int(r.window) << ", " << r.offset << " bin off");
        LoadSpectrum({{kAmplitude, kCentre + r.offset}}, r.window);
        const TSignalObj& f1 = SignalObj(snF1);
        const double peak = std::max(f1.GetModulOf_PointOfSignalAbs(100), f1.GetModulOf_PointOfSignalAbs(101));
        EXPECT_NEAR(peak / kAmplitude, r.peakBin, 0.005 * r.peakBin) << "the spectrum the measurement starts from";
        // Within 1 % (0.1 dB) of the sine's amplitude, and at its frequency.
        EXPECT_NEAR(MeasureSpectrum(false, snF1, false), kAmplitude, 0.01 * kAmplitude);
        EXPECT_NEAR(MeasureSpectrum(true, snF1, false) / Step(), kCentre + r.offset, 0.02);
        // Half-way the two bins are equal: either one brackets the same peak.
        if (r.offset == 0.5) {
            double amplitude = 0, shown = 0;
            ASSERT_EQ(RefineBin(snF1, kCentre + r.offset), 100);
            EXPECT_NEAR(InterpolatePeak(0, snF1, amplitude, shown, 100), kCentre + 0.5, 0.02);
            EXPECT_NEAR(amplitude, kAmplitude, 0.01 * kAmplitude);
        }
    }
    // The bracketing bin at the top of the spectrum and beyond it.
    EXPECT_EQ(RefineBin(snF1, kN / 2 + 1), -1);
    EXPECT_EQ(RefineBin(snF1, kN / 2), kN / 2 - 1);
}

// Ch1 holds the pulse train of the fixture; F1 receives the trend.
void LoadTrend(int n, int shift)
{
    MeasFixture::Load(Ch1, MeasFixture::Make(n, [shift](int i) { return MeasFixture::Pulse(i + shift); }));
    MeasFixture::Load(snF1, std::vector<double>(size_t(n), 0.0));
    SignalObj(snF1).Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
    ASSERT_FALSE(BuildVertHistOfSignal(Ch1));
    CountBaseTopOfSignal(Ch1);
    CountThresholdsOfSignal(Ch1);
    BuildCycleEdgeTable(Ch1);
}

TEST_F(MeasFixture, TrendHoldsEachCycleUntilTheNextEdge)
{
    // Rising middle crossings at 32.5, 232.5 and 432.5: two periods.
    LoadTrend(500, 0);
    ASSERT_EQ(CycleEdgeTableRows(), 3);
    EXPECT_FLOAT_EQ(CycleEdge(1, ecRiseMid), 232.5f);
    EXPECT_FLOAT_EQ(CycleEdge(0, ecFallMid), 92.5f);
    EXPECT_EQ(CycleEdge(3, ecRiseLow), -1.0f);
    ASSERT_TRUE(BuildTrendWaveform(0, ttPeriod));
    EXPECT_EQ(TrendStatCount(0), 2);
    for (int i : {0, 232, 233, 499}) EXPECT_NEAR(SignalObj(snF1).GetReAbs(i), 200 * kDt, 1e-15) << i;
    EXPECT_EQ(SignalObj(snF1).Get_Non_TDR_OsnEdinicaY(), QStringLiteral("V")) << "fewer than 5 values";
    FreeTrendStat(0);

    // Duty cycle: 60 points high of 200.
    ASSERT_TRUE(BuildTrendWaveform(0, ttPosDutyCycle));
    EXPECT_NEAR(SignalObj(snF1).GetReAbs(300), 30, 1e-9);

    // A record that starts high: its first row has no rising edges and the
    // trend starts with the second.
    LoadTrend(600, 60);
    EXPECT_EQ(CycleEdge(0, ecRiseMid), -1.0f);
    EXPECT_GT(CycleEdge(0, ecFallMid), 0.0f);
    EXPECT_GT(CycleEdge(1, ecRiseMid), CycleEdge(0, ecFallMid));

    // Enough values take over the unit and the scale.
    LoadTrend(4000, 0);
    FreeTrendStat(0);
    ASSERT_TRUE(BuildTrendWaveform(0, ttFrequency));
    EXPECT_EQ(SignalObj(snF1).Get_Non_TDR_OsnEdinicaY(), QStringLiteral("Hz"));
    EXPECT_NEAR(SignalObj(snF1).Middle_Y_Value(), 5e6, 1);
    EXPECT_EQ(SignalObj(snF1).VoltNaDelenieAbs(), 1e-12);
}

TEST_F(MeasFixture, AFullEdgeTableKeepsItsFirstRowsAndTheRecordsEndRow)
{
    // 50,010 cycles of 4 points (rising middle crossing at 4k + 1.5, falling
    // at 4k + 3.5), then a last rising edge at 200,041.5 that never falls.
    constexpr int kCycles = 50'010;
    Load(Ch1, Make(4 * kCycles + 3, [](int i) { return i % 4 >= 2 ? 1.0 : 0.0; }));
    ASSERT_FALSE(BuildVertHistOfSignal(Ch1));
    CountBaseTopOfSignal(Ch1);
    CountThresholdsOfSignal(Ch1);
    BuildCycleEdgeTable(Ch1);
    ASSERT_EQ(CycleEdgeTableRows(), 50'000);
    EXPECT_FLOAT_EQ(CycleEdge(0, ecRiseMid), 1.5f);
    EXPECT_FLOAT_EQ(CycleEdge(49'998, ecRiseMid), 4 * 49'998 + 1.5f);
    EXPECT_FLOAT_EQ(CycleEdge(49'998, ecFallMid), 4 * 49'998 + 3.5f);
    // The last row is the record's end, not the 50,000th cycle.
    EXPECT_FLOAT_EQ(CycleEdge(49'999, ecRiseMid), 200'041.5f);
    EXPECT_EQ(CycleEdge(49'999, ecFallMid), -1.0f);
    EXPECT_EQ(CycleEdge(50'000, ecRiseMid), -1.0f);
}

TEST_F(MeasFixture, JitterNeedsFiftyWaveformsOfItsSource)
{
    // A slow edge from point 1000 to 1200 that moves by up to two points from
    // acquisition to acquisition.
    std::mt19937 random(7);
    auto edge = [](int shift) {
        return Make(4000, [shift](int i) {
            const int x = i - shift;
            if (x < 1000) return 0.0;
            if (x < 1200) return (x - 1000) / 200.0;
            if (x < 2500) return 1.0;
            if (x < 2700) return 1.0 - (x - 2500) / 200.0;
            return 0.0;
        });
    };
    MeasSettings().Display = mdParam;
    AddMeasParameter(Ch1, tpgXParams, xpPosJitterRMS);
    AddMeasParameter(Ch1, tpgXParams, xpPosJitterPp);
    TParameterOfMeas* rms = MeasList().GetParams(1);
    TParameterOfMeas* pp = MeasList().GetParams(0);
    ASSERT_EQ(rms->FParamsNumber, xpPosJitterRMS);
    for (int acq = 1; acq <= 50; ++acq) {
        Load(Ch1, edge(int(random() % 5) - 2));
        MeasureSource(Ch1, 3);
        if (acq < 50) {
            ASSERT_EQ(rms->FResultat, kUndef) << acq;
        }
    }
    EXPECT_GT(rms->FResultat, 0.5 * kDt);
    EXPECT_LT(rms->FResultat, 3 * kDt);
    EXPECT_GE(pp->FResultat, 4 * kDt);
    EXPECT_LT(pp->FResultat, 12 * kDt);
    // Removing the parameters frees the accumulation.
    RemoveMeasParameter(Ch1, tpgXParams, xpPosJitterRMS);
    RemoveMeasParameter(Ch1, tpgXParams, xpPosJitterPp);
    FreeUnusedJitterHists();
    EXPECT_FALSE(JitterHistExists(Ch1));
}

} // namespace
} // namespace meastest
