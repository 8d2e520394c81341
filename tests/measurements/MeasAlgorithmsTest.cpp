// Time, level and two-source parameters on constructed waveforms with known
// answers, through the full measurement of their sources.
#include "MeasFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <utility>

#include "common/EngNumber.h"
#include "display/SignalPainting.h"

namespace meastest {
namespace {

struct TCase {
    int group, number;
    double expected, tolerance;
    const char* unit;
};

void ExpectTable(int Ch, const std::vector<TCase>& table)
{
    for (const TCase& c : table) {
        SCOPED_TRACE(MeasParamItem(c.group, c.number).toStdString());
        QString unit;
        const double v = MeasFixture::Measure(Ch, c.group, c.number, &unit);
        if (c.expected == kUndef) {
            EXPECT_EQ(v, kUndef);
            EXPECT_TRUE(unit.isEmpty());
        } else {
            EXPECT_NEAR(v, c.expected, c.tolerance);
            EXPECT_EQ(unit, QString::fromUtf8(c.unit));
        }
    }
}

TEST_F(MeasFixture, SineTimeAndLevelParameters)
{
    // 40 cycles of 100 points, 1 V amplitude; the phase keeps samples off the
    // crossings. The first edge is the falling one near point 45; the 40th
    // falling edge near 3945 is the last complete one: 39 periods.
    Load(Ch1, Make(4000, [](int i) { return std::sin(2 * M_PI * i / 100 + 0.3); }), 0.5, 0.0);
    ExpectTable(Ch1, {
                         {tpgXParams, xpPeriod, 100e-9, 1e-15, "s"},
                         {tpgXParams, xpFreq, 10e6, 1e-3, "Hz"},
                         {tpgXParams, xpCycles, 39, 0, ""},
                         {tpgXParams, xpPosDuty, 50, 0.5, "%"},
                         {tpgXParams, xpNegDuty, 50, 0.5, "%"},
                         {tpgYParams, ypMean, 0, 1e-12, "V"},
                         {tpgYParams, ypDcRMS, M_SQRT1_2, 1e-9, "V"},
                         {tpgYParams, ypAcRMS, M_SQRT1_2, 1e-9, "V"},
                         {tpgYParams, ypCycMean, 0, 1e-3, "V"},
                         {tpgYParams, ypCycAcRMS, M_SQRT1_2, 1e-3, "V"},
                         {tpgYParams, ypMax, 1, 1e-3, "V"},
                         {tpgYParams, ypMin, -1, 1e-3, "V"},
                         {tpgYParams, ypPP, 2, 2e-3, "V"},
                         {tpgYParams, ypAmpl, 2, 0.04, "V"},
                         {tpgYParams, ypArea, 0, 1e-18, "Vs"},
                     });
}

TEST_F(MeasFixture, PulseTimeParameters)
{
    Load(Ch1, Make(4000, [](int i) { return Pulse(i); }));
    ExpectTable(Ch1, {
                         {tpgXParams, xpPeriod, 200e-9, 1e-15, "s"},
                         {tpgXParams, xpFreq, 5e6, 1e-3, "Hz"},
                         {tpgXParams, xpCycles, 19, 0, ""},
                         {tpgXParams, xpRise, 20e-9, 1e-15, "s"},
                         {tpgXParams, xpFall, 20e-9, 1e-15, "s"},
                         {tpgXParams, xpPosWidth, 60e-9, 1e-15, "s"},
                         {tpgXParams, xpNegWidth, 140e-9, 1e-15, "s"},
                         {tpgXParams, xpPosDuty, 30, 1e-9, "%"},
                         {tpgXParams, xpNegDuty, 70, 1e-9, "%"},
                         {tpgXParams, xpPosCross, 32.5e-9, 1e-15, "s"},
                         {tpgXParams, xpNegCross, 92.5e-9, 1e-15, "s"},
                         {tpgXParams, xpBurstWidth, (3892.5 - 32.5) * 1e-9, 1e-15, "s"},
                         {tpgXParams, xpTimeOfMax, 50e-9, 1e-15, "s"},
                         {tpgXParams, xpTimeOfMin, 110e-9, 1e-15, "s"},
                         // Jitter needs many acquisitions of a hit histogram.
                         {tpgXParams, xpPosJitterRMS, kUndef, 0, ""},
                     });
}

TEST_F(MeasFixture, PulseLevelParameters)
{
    Load(Ch1, Make(4000, [](int i) { return Pulse(i); }));
    ExpectTable(Ch1, {
                         {tpgYParams, ypTop, 1, 1e-12, "V"},
                         {tpgYParams, ypBase, 0, 1e-12, "V"},
                         {tpgYParams, ypAmpl, 1, 1e-12, "V"},
                         {tpgYParams, ypMax, 1.2, 1e-12, "V"},
                         {tpgYParams, ypMin, -0.1, 1e-12, "V"},
                         {tpgYParams, ypPP, 1.3, 1e-12, "V"},
                         {tpgYParams, ypMiddle, 0.55, 1e-12, "V"},
                         {tpgYParams, ypPosOver, 20, 1e-9, "%"},
                         {tpgYParams, ypNegOver, 10, 1e-9, "%"},
                     });
    // By the extreme bins the whole-record levels follow the spikes (the
    // bins of 1.2 V and -0.1 V) and the level editors show them; the gate
    // levels of Top and Base stay on the plateaus.
    MeasDefs(Ch1).Method = mmeMinMax;
    EXPECT_DOUBLE_EQ(Measure(Ch1, tpgYParams, ypTop), 1);
    EXPECT_DOUBLE_EQ(DefineParams().GetCountedBaseTopGlobV(Ch1, mtbTop), SignalObj(Ch1).GetVoltOf_Y_MarkerZoom(873.5));
    EXPECT_EQ(MeasDefs(Ch1).Top, 874);
    EXPECT_EQ(MeasDefs(Ch1).Base, 206);
}

TEST_F(MeasFixture, TwoSourceDelayPhaseAndGain)
{
    // Ch2 is Ch1 delayed by 7 points at twice the amplitude.
    Load(Ch1, Make(4000, [](int i) { return Pulse(i); }));
    Load(snCh2, Make(4000, [](int i) { return 2 * Pulse(i - 7 < 0 ? 0 : i - 7); }), 0.5, 1.0);
    MeasDefs(Ch1).Source2 = snCh2;
    ExpectTable(Ch1, {
                         {tpgDualSignDelay, 0, 7e-9, 1e-15, "s"},                         // 1R-1R
                         {tpgDualSignDelay, 1, (92.5 + 7 - 32.5) * 1e-9, 1e-15, "s"},    // 1R-1F
                         {tpgDualSignDelay, 3, 7e-9, 1e-15, "s"},                         // 1F-1F
                         {tpgDualSignDelay, 4, (3832.5 + 7 - 32.5) * 1e-9, 1e-15, "s"},  // 1R-nR
                         {tpgDualSignPhase, 0, 7.0 / 200 * 360, 1e-9, "\u00B0"},
                         {tpgDualSignPhase, 1, 7.0 / 200 * 2 * M_PI, 1e-9, "rad"},
                         {tpgDualSignPhase, 2, 7.0 / 200 * 100, 1e-9, "%"},
                         {tpgDualSignGain, 0, 2, 1e-12, ""},
                         {tpgDualSignGain, 1, 20 * std::log10(2.0), 1e-9, "dB"},
                     });
    // Against itself, 1R-nR spans from the first to the last rising edge.
    MeasDefs(Ch1).Source2 = Ch1;
    ExpectTable(Ch1, {{tpgDualSignDelay, 4, 3800e-9, 1e-15, "s"}});
}

TEST_F(MeasFixture, TimeSourceAgainstSpectrumIsMixed)
{
    Load(Ch1, Make(4000, [](int i) { return Pulse(i); }));
    Load(snF1, Make(4000, [](int i) { return Pulse(i); }));
    SignalObj(snF1).SetSpectrum(true);
    SignalObj(snF1).SetSpectrFormat(sfRe);
    MeasDefs(Ch1).Source2 = snF1;
    bool mixed = false;
    EXPECT_EQ(Measure(Ch1, tpgDualSignDelay, 0, nullptr, &mixed), kUndef);
    EXPECT_TRUE(mixed);
}

TEST_F(MeasFixture, HysteresisIgnoresGlitchesBetweenTheOuterThresholds)
{
    // Dips to 0.3 V in the middle of each high level and bumps to 0.7 V in
    // each low level cross the middle threshold but never the outer ones.
    Load(Ch1, Make(4000, [](int i) {
             const int k = (i - 20) % 200;
             if (i >= 20 && k >= 40 && k < 44) return 0.3;
             if (i >= 20 && k >= 140 && k < 144) return 0.7;
             return Pulse(i, false);
         }));
    ExpectTable(Ch1, {
                         {tpgXParams, xpPeriod, 200e-9, 1e-15, "s"},
                         {tpgXParams, xpCycles, 19, 0, ""},
                         {tpgXParams, xpPosWidth, 60e-9, 1e-15, "s"},
                     });
}

TEST_F(MeasFixture, CustomThresholdsInPercentAndInQuanta)
{
    Load(Ch1, Make(4000, [](int i) { return Pulse(i); }));
    TMeasSourceDefs& d = MeasDefs(Ch1);
    d.Thresh = mth20_80;
    ExpectTable(Ch1, {{tpgXParams, xpRise, 15e-9, 1e-15, "s"}});
    d.Thresh = mthCustom;
    d.Unit = mtuPercent;
    d.PercThresh[prgUpper] = 70;
    d.PercThresh[prgMiddle] = 50;
    d.PercThresh[prgLower] = 30;
    ExpectTable(Ch1, {{tpgXParams, xpRise, 10e-9, 1e-15, "s"}});
    EXPECT_EQ(ThresholdLabelText(prgLower), QStringLiteral("30.0%"));
    // Quanta 640 / 512 / 384 are 0.75 / 0.5 / 0.25 V at 0.25 V/div around 0.5 V.
    d.Unit = mtuVolt;
    d.QuantThresh[prgUpper] = 640;
    d.QuantThresh[prgMiddle] = 512;
    d.QuantThresh[prgLower] = 384;
    ExpectTable(Ch1, {{tpgXParams, xpRise, 12.5e-9, 1e-15, "s"}, {tpgXParams, xpPosWidth, 60e-9, 1e-15, "s"}});
    EXPECT_DOUBLE_EQ(DefineParams().GetCountedThresholds(Ch1, prgUpper), 0.75);
    EXPECT_NEAR(d.PercThresh[prgUpper], 75, 1e-9) << "the percent editor follows the level";
    EXPECT_TRUE(ThresholdLabelText(prgUpper).startsWith(QStringLiteral("750")));
    d.Unit = mtuDivision;
    MeasureSource(Ch1, 3);
    EXPECT_TRUE(ThresholdLabelText(prgUpper).startsWith(QStringLiteral("1 ")));
}

TEST_F(MeasFixture, ThresholdsInVoltsWorkOnSmallSignals)
{
    // A 5 mV pulse at 1 mV/div: custom thresholds given as levels still apply.
    Load(Ch1, Make(4000, [](int i) { return 0.005 * Pulse(i); }), 0.001, 0.0025);
    TMeasSourceDefs& d = MeasDefs(Ch1);
    d.Thresh = mthCustom;
    d.Unit = mtuVolt;
    d.QuantThresh[prgUpper] = 704;   // 4 mV, 80 %
    d.QuantThresh[prgMiddle] = 512;  // 2.5 mV
    d.QuantThresh[prgLower] = 320;   // 1 mV, 20 %
    ExpectTable(Ch1, {{tpgXParams, xpPeriod, 200e-9, 1e-15, "s"}, {tpgXParams, xpRise, 15e-9, 1e-15, "s"}});
}

TEST_F(MeasFixture, GateByMarkersAndByEdgeNumbers)
{
    Load(Ch1, Make(4000, [](int i) { return Pulse(i); }));
    TMeasSourceDefs& d = MeasDefs(Ch1);
    d.LeftMarker = 0;
    d.RightMarker = 1000;  // points 0..1000: rising edges at 32.5 .. 832.5
    ExpectTable(Ch1, {{tpgXParams, xpCycles, 4, 0, ""}, {tpgXParams, xpBurstWidth, (892.5 - 32.5) * 1e-9, 1e-15, "s"}});
    EXPECT_EQ(DefineParams().GetCountedMargins(Ch1, mmlrRight), 1000);

    // Edge 1 rising to edge 2 falling: one point before 32.5 (rounded to 32)
    // up to 292.5 (rounded to 292); the markers follow the gate.
    d.MargMode = mmmSlope;
    d.LeftSlope = 0;
    d.RightSlope = 3;
    MeasureSource(Ch1, 3);
    EXPECT_EQ(DefineParams().GetCountedMargins(Ch1, mmlrLeft), 31);
    EXPECT_EQ(DefineParams().GetCountedMargins(Ch1, mmlrRight), 292);
    EXPECT_EQ(d.LeftMarker, 31);
    EXPECT_EQ(d.RightMarker, 292);
    // The gate starts on the first ramp, above the lower threshold, so the
    // first complete rising edge inside it is the second one.
    ExpectTable(Ch1, {{tpgXParams, xpPosCross, 232.5e-9, 1e-15, "s"},
                      {tpgXParams, xpNegCross, 92.5e-9, 1e-15, "s"},
                      {tpgYParams, ypMax, 1.2, 1e-12, "V"}});
    EXPECT_EQ(EdgeNumberText(0), QStringLiteral("  1 Rising"));
    EXPECT_EQ(EdgeNumberText(3), QStringLiteral("  2 Falling"));

    // Back to markers: the table of edges finds the edge numbers of the gate.
    DefineParams().SetCountedMargins(Ch1, mmlrLeft, 440);
    DefineParams().SetCountedMargins(Ch1, mmlrRight, 700);
    SyncSlopesToMargins(Ch1);
    EXPECT_EQ(d.LeftSlope, 4);   // rising edge at 432.5
    EXPECT_EQ(d.RightSlope, 7);  // falling edge at 692.5
}

TEST_F(MeasFixture, AbsentPointsAndShortRecords)
{
    // The point before a step is absent: the crossing is interpolated from the
    // nearest present point, not from the absent value.
    std::vector<double> step = Make(400, [](int i) { return (i % 200) < 100 ? 0.0 : 1.0; });
    step[99] = kUndef;
    step[100 - 1 + 200] = kUndef;
    Load(Ch1, step);
    ExpectTable(Ch1, {{tpgXParams, xpPosCross, 99e-9, 1e-15, "s"}, {tpgXParams, xpPeriod, 200e-9, 1e-15, "s"}});

    // Area counts the mean of the present points over the whole gate.
    std::vector<double> flat(1000, 1.0);
    for (int i = 100; i < 300; ++i) flat[size_t(i)] = kUndef;
    Load(Ch1, flat);
    ExpectTable(Ch1, {{tpgYParams, ypArea, 1000e-9, 1e-18, "Vs"},
                      {tpgYParams, ypMean, 1, 1e-12, "V"},
                      {tpgXParams, xpPeriod, kUndef, 0, ""},
                      {tpgYParams, ypPosOver, kUndef, 0, ""}});
    // Mean and RMS values count the present points only, also in the last
    // few points of a record whose length is not a multiple of eight.
    std::vector<double> saw = Make(1003, [](int i) { return 0.01 * (i % 37) - 0.1; });
    double sum = 0, sum2 = 0;
    int present = 0;
    for (int i = 0; i < 1003; ++i) {
        if (i % 11 == 5 || i == 1001) {
            saw[size_t(i)] = kUndef;
            continue;
        }
        sum += saw[size_t(i)];
        sum2 += saw[size_t(i)] * saw[size_t(i)];
        ++present;
    }
    const double mean = sum / present;
    double ac2 = 0;
    for (double v : saw)
        if (v != kUndef) ac2 += (v - mean) * (v - mean);
    Load(Ch1, saw);
    ExpectTable(Ch1, {{tpgYParams, ypMean, mean, 1e-12, "V"},
                      {tpgYParams, ypDcRMS, std::sqrt(sum2 / present), 1e-12, "V"},
                      {tpgYParams, ypAcRMS, std::sqrt(ac2 / present), 1e-12, "V"}});

    // The extremes are those of the present points.
    flat[517] = 1.5;
    flat[518] = 0.25;
    Load(Ch1, flat);
    ExpectTable(Ch1, {{tpgYParams, ypMax, 1.5, 0, "V"}, {tpgYParams, ypMin, 0.25, 0, "V"}});

    // One edge only: nothing periodic can be measured.
    Load(Ch1, Make(300, [](int i) { return i < 150 ? 0.0 : 1.0; }));
    ExpectTable(Ch1, {{tpgXParams, xpPeriod, kUndef, 0, ""},
                      {tpgXParams, xpFreq, kUndef, 0, ""},
                      {tpgXParams, xpCycles, kUndef, 0, ""},
                      {tpgXParams, xpPosWidth, kUndef, 0, ""},
                      {tpgXParams, xpPosCross, 149.5e-9, 1e-15, "s"}});

    // A record of absent points, or one point: no level parameter either.
    Load(Ch1, std::vector<double>(500, kUndef));
    ExpectTable(Ch1, {{tpgYParams, ypMax, kUndef, 0, ""}, {tpgYParams, ypMean, kUndef, 0, ""}});
    EXPECT_TRUE(IsWholeRecordEmpty(Ch1));
    Load(Ch1, std::vector<double>(1, 0.3));
    ExpectTable(Ch1, {{tpgYParams, ypMean, 0.3, 1e-12, "V"}, {tpgXParams, xpPeriod, kUndef, 0, ""}});
}

TEST_F(MeasFixture, HistogramTopAndBaseOfAFlatSignal)
{
    // All points in one bin: both methods give 4 x bin + 1.5 quanta.
    Load(Ch1, std::vector<double>(1000, 0.5));  // quantum 512, bin 128
    BuildVertHistOfSignal(Ch1);
    for (bool hist : {true, false}) {
        double base, top;
        CountBaseTop(WholeRecordHist(Ch1), hist, Ch1, base, top);
        EXPECT_DOUBLE_EQ(top, SignalObj(Ch1).GetVoltOf_Y_MarkerZoom(4 * 128 + 1.5));
        EXPECT_DOUBLE_EQ(base, top);
    }
}

// The histogram method takes the top from the upper half of the occupied
// bins and the base from the lower half, each at the largest count smoothed
// over five bins (ties: the highest bin for the top, the lowest for the
// base, the middle bin in both halves), then the fullest bin within three of
// it; fewer than four occupied bins give the outermost ones. Histograms with
// ties, plateaus, lone spikes and bins at the ends of the range.
TEST_F(MeasFixture, HistogramTopAndBaseAreTheSmoothedPeaksOfTheirHalves)
{
    Load(Ch1, {0.0});
    // The quanta of base and top as the definition gives them, bin by bin.
    auto reference = [](const std::vector<int32_t>& H, double& baseQ, double& topQ) {
        int lo = 2, hi = 254;
        while (lo < 254 && H[size_t(lo)] == 0) ++lo;
        while (hi > 2 && H[size_t(hi)] == 0) --hi;
        if (hi - lo < 3) {
            topQ = 4.0 * hi + 1.5, baseQ = 4.0 * lo + 1.5;
            return;
        }
        auto smoothed = [&](int i) {
            return 2 * H[size_t(i - 2)] + 5 * H[size_t(i - 1)] + 10 * H[size_t(i)] + 5 * H[size_t(i + 1)] +
                   2 * H[size_t(i + 2)];
        };
        const int mid = (hi + lo) / 2;
        int t = hi, b = lo;
        for (int i = hi; i >= mid; --i)
            if (smoothed(i) > smoothed(t)) t = i;
        for (int i = lo; i <= mid; ++i)
            if (smoothed(i) > smoothed(b)) b = i;
        auto fullest = [&](int c) {
            int bin = 0, count = 0;
            for (int i = c - 3; i <= c + 3; ++i)
                if (H[size_t(i)] > count) count = H[size_t(i)], bin = i;
            return bin;
        };
        topQ = 4.0 * fullest(std::min(t, 253));
        baseQ = 4.0 * fullest(std::max(b, 3));
    };
    std::mt19937 random(11);
    std::vector<std::vector<int32_t>> hists;
    auto empty = [] { return std::vector<int32_t>(kVertHistBins, 0); };
    // Two equal peaks in each half; one peak on the middle bin; a plateau;
    // lone spikes at both ends of the range; three occupied bins.
    for (const std::vector<std::pair<int, int32_t>>& bins :
         {std::vector<std::pair<int, int32_t>>{{40, 9}, {60, 9}, {150, 7}, {180, 7}},
          {{20, 3}, {100, 50}, {180, 3}},
          {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}},
          {{2, 5}, {128, 1}, {254, 5}},
          {{50, 4}, {51, 4}, {52, 4}}}) {
        hists.push_back(empty());
        for (const auto& [bin, count] : bins) hists.back()[size_t(bin)] = count;
    }
    // Sparse and dense random histograms with many equal counts.
    for (int round = 0; round < 300; ++round) {
        hists.push_back(empty());
        const int first = 2 + int(random() % 120), last = first + int(random() % unsigned(253 - first));
        const unsigned fill = 1 + random() % 4;
        for (int i = first; i <= last; ++i)
            if (random() % fill == 0) hists.back()[size_t(i)] = int32_t(random() % 4);
    }
    for (size_t k = 0; k < hists.size(); ++k) {
        SCOPED_TRACE(k);
        const std::vector<int32_t>& H = hists[k];
        if (std::all_of(H.begin(), H.end(), [](int32_t c) { return c == 0; })) continue;
        double baseQ, topQ, base, top;
        reference(H, baseQ, topQ);
        CountBaseTop(H.data(), true, Ch1, base, top);
        ASSERT_EQ(top, SignalObj(Ch1).GetVoltOf_Y_MarkerZoom(topQ));
        ASSERT_EQ(base, SignalObj(Ch1).GetVoltOf_Y_MarkerZoom(baseQ));
    }
}

// The level histogram counts each point in the bin of its quantum as the
// source shows it: halves of a quantum round to even, and values off the
// screen, absent or not numbers are not counted, whatever the scale. A gate
// over part of the record counts its part, one over all of it the same as the
// whole record.
TEST_F(MeasFixture, HistogramBinsAreThoseOfTheShownQuanta)
{
    struct TScale {
        double voltsPerDiv, middle, position, zoom;
        bool logSpectrum;
    } const scales[] = {{0.25, 0.5, 0, 1, false},
                        {0.3, 0.123, 1.7, 1, false},
                        {1e-3, -2.5, -3.25, 2.5, false},
                        {7.0, 1e6, 0.5, 0.1, false},
                        {0.25, 0.5, 0, 1, true}};
    const double inf = std::numeric_limits<double>::infinity();
    for (const TScale& sc : scales) {
        SCOPED_TRACE(sc.voltsPerDiv);
        Load(Ch1, {0.0}, sc.voltsPerDiv, sc.middle);
        TSignalObj& s = SignalObj(Ch1);
        s.SetVerticalPosition(sc.position);
        s.SetVerticalZoom(sc.zoom);
        if (sc.logSpectrum) {
            s.SetSpectrum(true);
            s.SetSpectrFormat(sfModul);
            s.SetVertScale_is_Logarithmic(true);
            s.SetdB_Scale(10);
            s.SetdB_Offset(-20);
        }
        // Every half quantum of the screen and its neighbours, then values
        // that no quantum holds.
        std::vector<double> v;
        for (int k = 0; k <= 1024; ++k) {
            double u = s.GetVoltOf_Y_MarkerZoom(k + 0.5);
            if (sc.logSpectrum) u = std::pow(10.0, u / 20);  // the stored amplitude of that level
            v.insert(v.end(), {u, std::nextafter(u, inf), std::nextafter(u, -inf)});
        }
        v.insert(v.end(), {kUndef, std::nan(""), inf, -inf, 1e300, -1e300});
        if (sc.logSpectrum) v.resize(v.size() * 2, 0.0);  // a spectrum shows half its points
        const int n = int(v.size());
        s.SetKolPointsAbs(n);
        for (int i = 0; i < n; ++i) s.SetReAbs(i, v[size_t(i)]);

        const int shown = s.KolPointsZoom();
        auto reference = [&](int first, int last) {
            std::vector<int32_t> h(kVertHistBins, 0);
            for (int i = first; i <= last; ++i) {
                const double q = s.Get_Y_MarkerOfVoltZoom(s.GetZoomPointValue(i));
                if (IsAbsentPoint(q)) continue;
                const long long y = std::llround(std::nearbyint(q));
                const long long b = y < 512 ? (y + 1) / 4 : (y + 2) / 4;
                if (b >= 2 && b <= 254) ++h[size_t(b)];
            }
            return h;
        };
        const TMeasPointScope pass;
        BuildVertHistOfSignal(Ch1);
        EXPECT_EQ(std::vector<int32_t>(WholeRecordHist(Ch1), WholeRecordHist(Ch1) + kVertHistBins), reference(0, shown - 1));
        for (const auto& [left, right] : {std::pair{0, shown - 1}, std::pair{100, shown / 2}}) {
            DefineParams().SetCountedMargins(Ch1, mmlrLeft, left);
            DefineParams().SetCountedMargins(Ch1, mmlrRight, right);
            CountGateLevels(Ch1);
            EXPECT_EQ(std::vector<int32_t>(GateHist(Ch1), GateHist(Ch1) + kVertHistBins), reference(left, right));
        }
    }
}

// The bins of many values at once are those of each value alone, whichever
// arithmetic the processor's path takes: values on the screen, within a few
// thousandths of a quantum of a half, off it by far and not numbers, at
// scales near the limits of the faster paths.
TEST_F(MeasFixture, BinsOfManyValuesAreThoseOfEachValue)
{
    struct TScale {
        double voltsPerDiv, middle, position;
    } const scales[] = {{0.25, 0.5, 0}, {1e-3, -2.5, 12}, {7.0, 1e6, -20}, {1e-31, 0, 0}, {3e29, -1e30, 12.5}, {0.1, 0, -20.5}};
    std::mt19937_64 rnd(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const TScale& sc : scales) {
        SCOPED_TRACE(sc.voltsPerDiv);
        Load(Ch1, {0.0}, sc.voltsPerDiv, sc.middle);
        SignalObj(Ch1).SetVerticalPosition(sc.position);
        const TSignalObj& s = SignalObj(Ch1);
        const TVerticalQuantizer q(s);
        std::vector<double> v;
        for (int k = 0; k < 4000; ++k) {
            // A quantum of the screen and its neighbourhood, a half with a small step off it.
            const double quantum = -50 + 1125 * unit(rnd);
            v.push_back(s.GetVoltOf_Y_MarkerZoom(quantum));
            const double half = std::floor(quantum) + 0.5 + (unit(rnd) - 0.5) * 6e-3;
            v.push_back(s.GetVoltOf_Y_MarkerZoom(half));
        }
        const double inf = std::numeric_limits<double>::infinity();
        for (double odd : {kUndef, std::nan(""), inf, -inf, 1e300, -1e300, 3e38, -3e38, 1e-300, 0.0})
            v.insert(v.begin() + std::ptrdiff_t(rnd() % v.size()), odd);
        std::vector<uint8_t> bins(v.size());
        q.BinsOf(v.data(), int(v.size()), bins.data());
        for (size_t i = 0; i < v.size(); ++i)
            ASSERT_EQ(int(bins[i]), q.BinOf(v[i])) << i << ": " << v[i];
    }
}

// Flat stretches (runs of one bin, absent runs, runs that start anywhere and
// end inside a group of eight) count as many points as they hold.
TEST_F(MeasFixture, HistogramCountsRunsOfOneBin)
{
    std::vector<double> v;
    std::vector<int32_t> expected(kVertHistBins, 0);
    Load(Ch1, {0.0});
    const TVerticalQuantizer q(SignalObj(Ch1));
    const double levels[] = {0.0, 1.0, -0.3, kUndef, 0.62, 1.9};
    for (int run = 1; run <= 21; ++run) {
        const double u = levels[run % 6];
        v.insert(v.end(), size_t(run), u);
        if (const int b = q.BinOf(u); b >= 2 && b <= 254) expected[size_t(b)] += run;
    }
    ASSERT_GT(expected[size_t(q.BinOf(0.0))], 8);
    Load(Ch1, v);
    const TMeasPointScope pass;
    BuildVertHistOfSignal(Ch1);
    EXPECT_EQ(std::vector<int32_t>(WholeRecordHist(Ch1), WholeRecordHist(Ch1) + kVertHistBins), expected);
}

// Inside one measurement pass the crossings found are remembered; thresholds
// or a gate changed in the same pass give the crossings of the new ones.
TEST_F(MeasFixture, CrossingsFollowThresholdAndGateChangesInsideAPass)
{
    Load(Ch1, Make(4000, [](int i) { return Pulse(i); }));
    MeasureSource(Ch1, 3);
    const TMeasPointScope pass;
    int ly = 0, cx = 0;
    auto firstRising = [&] {
        int pos = 0;
        return FindRisingCrossing(Ch1, pos, prgMiddle, ly, cx, false);
    };
    EXPECT_DOUBLE_EQ(firstRising(), 32.5);
    EXPECT_DOUBLE_EQ(EdgeTime(Ch1, true, true), 3832.5e-9);
    DefineParams().SetCountedThresholds(Ch1, prgMiddle, 0.8);
    EXPECT_DOUBLE_EQ(firstRising(), 40);
    EXPECT_DOUBLE_EQ(EdgeTime(Ch1, true, true), 3840e-9);
    DefineParams().SetCountedMargins(Ch1, mmlrRight, 30);
    EXPECT_EQ(firstRising(), -1);
    DefineParams().SetCountedMargins(Ch1, mmlrRight, 3999);
    EXPECT_DOUBLE_EQ(firstRising(), 40);
}

// What a crossing search gave: the crossing, where the search stopped, and
// the quanta it set (-7 where it set none).
struct TFound {
    double ps = -1;
    int pos = 0, levelY = -7, crossX = -7;
    bool operator==(const TFound& o) const
    {
        return (ps == o.ps || (std::isnan(ps) && std::isnan(o.ps))) && pos == o.pos && levelY == o.levelY &&
               crossX == o.crossX;
    }
};
std::ostream& operator<<(std::ostream& out, const TFound& f)
{
    return out << f.ps << " to " << f.pos << " y " << f.levelY << " x " << f.crossX;
}

// The crossing searches give what a scan of the points one by one gives, on
// noisy records with absent points, values that are not numbers and
// thresholds in any order, from every start (in order and in any order),
// outside and inside a pass.
TEST_F(MeasFixture, CrossingSearchesFollowThePointByPointScan)
{
    // The searches as the definition gives them, point by point.
    auto scan = [](const std::vector<double>& v, int last, double up, double low, double lv, bool rising, int pos) {
        TFound f;
        f.pos = pos;
        const TSignalObj& s = SignalObj(Ch1);
        if (last < pos || !(std::fabs(up - low) >= s.VoltByDivZoom() * 0.1)) return f;
        if (pos < 0) pos = 0;
        const int start = pos;
        f.levelY = int(std::nearbyint(s.Get_Y_MarkerOfVoltZoom(lv)));
        auto present = [&](int i) { return !IsAbsentPoint(v[size_t(i)]); };
        const double armAt = rising ? low : up;
        while (pos <= last && !(present(pos) && (rising ? v[size_t(pos)] <= armAt : v[size_t(pos)] >= armAt))) ++pos;
        if (pos > last) {
            f.pos = pos;
            return f;
        }
        if (!rising) ++pos;
        int cand = -1;
        for (; pos <= last; ++pos) {
            if (!present(pos)) continue;
            const double x = v[size_t(pos)];
            if (rising ? x <= low : x >= up) cand = -1;
            if ((rising ? x >= lv : x <= lv) && cand < 0) cand = pos;
            if (rising ? x >= up : x <= low) break;
        }
        f.pos = pos;
        if (pos > last || cand < 0) return f;
        if (rising && pos <= start) f.pos = start + 1;
        int before = cand - 1;
        while (before >= 0 && !present(before)) --before;
        const double vc = v[size_t(cand)];
        f.ps = before < 0 || vc == v[size_t(before)] ? cand - 0.5
                                                     : cand - (vc - lv) / (vc - v[size_t(before)]) * (cand - before);
        if (f.ps > 0) f.crossX = int(std::nearbyint(s.GetX_Quantum_for_PointOfSignal(f.ps)));
        return f;
    };
    std::mt19937 random(7);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        // The last record has more edges than a pass remembers.
        const int n = round == 29 ? 5000 : 40 + int(random() % 200);
        std::vector<double> v = Make(n, [&](int i) {
            const double r = uniform(0, 1);
            if (r < 0.05) return kUndef;
            if (r < 0.07) return std::nan("");
            return ((i / 9) % 2 ? 1.0 : 0.0) + uniform(-0.3, 0.3);
        });
        // Some records end on an edge: a rising one (armed on the last but
        // one point, reaching every level on the last) or a falling one.
        if (round % 5 == 2) v[size_t(n - 2)] = -1.0, v[size_t(n - 1)] = 2.0;
        if (round % 5 == 3) v[size_t(n - 2)] = 2.0, v[size_t(n - 1)] = -1.0;
        Load(Ch1, v);
        double levels[3] = {uniform(-0.2, 1.2), uniform(-0.2, 1.2), uniform(-0.2, 1.2)};
        // Levels right on points of the record: a point at a level is its crossing.
        if (round % 5 == 1)
            for (double& l : levels)
                do l = v[random() % unsigned(n)];
                while (IsAbsentPoint(l) || std::isnan(l));
        if (round % 3 != 0) std::sort(levels, levels + 3, std::greater<double>());  // upper, middle, lower
        if (round == 29) levels[0] = 0.8, levels[1] = 0.5, levels[2] = 0.2;
        for (int t = 0; t < 3; ++t) DefineParams().SetCountedThresholds(Ch1, TPorog(t), levels[t]);
        const int right = round % 2 ? n - 1 : int(random() % unsigned(n));
        DefineParams().SetCountedMargins(Ch1, mmlrLeft, 0);
        DefineParams().SetCountedMargins(Ch1, mmlrRight, right);
        std::vector<int> starts;
        for (int start = -1; start <= n + 1; ++start) starts.push_back(start);
        if (round % 4 >= 2) std::shuffle(starts.begin(), starts.end(), random);
        for (bool inPass : {false, true}) {
            std::optional<TMeasPointScope> pass;
            if (inPass) pass.emplace();
            for (bool whole : {false, true}) {
                // Searches one after another, as the parameters walk the edges.
                TCrossingSearches searches(Ch1, whole);
                for (bool rising : {false, true})
                    for (const int start : starts) {
                        TFound expected[3];
                        for (int level = 0; level < 3; ++level) {
                            expected[level] =
                                scan(v, whole ? n - 1 : std::min(right, n - 1), levels[0], levels[2], levels[level], rising, start);
                            TFound got;
                            got.pos = start;
                            got.ps = rising ? FindRisingCrossing(Ch1, got.pos, level, got.levelY, got.crossX, whole)
                                            : FindFallingCrossing(Ch1, got.pos, level, got.levelY, got.crossX, whole);
                            ASSERT_EQ(got, expected[level]) << inPass << whole << rising << level << " from " << start;
                            TFound walked;
                            walked.pos = start;
                            walked.ps = searches.Find(rising, walked.pos, level, walked.levelY);
                            walked.crossX = expected[level].crossX;  // (not asked for)
                            ASSERT_EQ(walked, expected[level]) << inPass << whole << rising << level << " from " << start;
                        }
                        // Two levels of the search asked together: each as
                        // asked alone, the end that of the second.
                        for (int a = 0; a < 3; ++a)
                            for (int b = 0; b < 3; ++b) {
                                const int pair[2] = {a, b};
                                double ps[2];
                                int levelY[2] = {-7, -7};
                                int pos = start;
                                searches.FindTwo(rising, pos, pair, ps, levelY);
                                TFound gotA, gotB;
                                gotA.ps = ps[0], gotA.levelY = levelY[0], gotA.pos = expected[a].pos;
                                gotB.ps = ps[1], gotB.levelY = levelY[1], gotB.pos = pos;
                                gotA.crossX = expected[a].crossX, gotB.crossX = expected[b].crossX;
                                ASSERT_EQ(gotA, expected[a]) << inPass << whole << rising << a << b << " from " << start;
                                ASSERT_EQ(gotB, expected[b]) << inPass << whole << rising << a << b << " from " << start;
                            }
                    }
            }
        }
    }
}

// A rising edge 1 -> 3 V between points 4 and 5 crosses a 2 V level half
// way, at point 4.5, as the display's crossing of two shown values gives it;
// two equal values cross half a point before the second, and a point right at
// the level is its own crossing.
TEST_F(MeasFixture, ACrossingIsInterpolatedBetweenTheTwoShownValues)
{
    Load(Ch1, {0, 0, 0, 0, 1, 3, 3, 3, 0, 0, 2, 2, 3, 3}, 1.0, 1.5);
    EXPECT_DOUBLE_EQ(GetZoomLevelCrossingX(Ch1, 5, 2.0), 4.5);
    EXPECT_DOUBLE_EQ(GetZoomLevelCrossingX(Ch1, 11, 2.0), 10.5);
    for (int t = 0; t < 3; ++t) DefineParams().SetCountedThresholds(Ch1, TPorog(t), 2.5 - 0.5 * t);
    int pos = 0, levelY = 0, crossX = 0;
    EXPECT_DOUBLE_EQ(FindRisingCrossing(Ch1, pos, 1, levelY, crossX, true), 4.5);
    EXPECT_DOUBLE_EQ(FindRisingCrossing(Ch1, pos, 1, levelY, crossX, true), 10.0);
}

// Past an absent neighbour the crossing lies on the line from the nearest
// present value before the point, not on a line to the absent value: from
// (1, 1 V) over the absent point 2 to (3, 3 V) a 2 V level is crossed at
// point 2; with no present value before the point, half a point before it.
// The threshold-crossing search takes the same crossing: from (3, 1 V) over
// the absent point 4 to (5, 3 V) its middle threshold of 2 V lies at point 4.
TEST_F(MeasFixture, ACrossingPastAnAbsentNeighbourLiesOnTheLineOverTheGap)
{
    Load(Ch1, {kUndef, kUndef, 3, 3, 3, 3, 3, 3}, 1.0, 1.5);
    EXPECT_DOUBLE_EQ(GetZoomLevelCrossingX(Ch1, 2, 2.0), 1.5);
    Load(Ch1, {0, 1, kUndef, 3, 0, 0, 0, 0}, 1.0, 1.5);
    EXPECT_DOUBLE_EQ(GetZoomLevelCrossingX(Ch1, 3, 2.0), 2.0);
    Load(Ch1, {0, 0, 0, 1, kUndef, 3, 3, 3}, 1.0, 1.5);
    for (int t = 0; t < 3; ++t) DefineParams().SetCountedThresholds(Ch1, TPorog(t), 2.5 - 0.5 * t);
    int pos = 0, levelY = 0, crossX = 0;
    EXPECT_DOUBLE_EQ(FindRisingCrossing(Ch1, pos, prgMiddle, levelY, crossX, true), 4.0);
    EXPECT_DOUBLE_EQ(GetZoomLevelCrossingX(Ch1, 5, 2.0), 4.0);
}

// On a spectrum shown in decibels the crossing lies between the two shown
// values: from -40 dB to -20 dB a level of -30 dB is crossed half way, at
// point 2.5, as the display's crossing gives it (the amplitudes 0.01 and 0.1
// themselves would put it near 2.24).
TEST_F(MeasFixture, ACrossingOfASpectrumInDecibelsLiesBetweenTheShownValues)
{
    std::vector<double> amplitudes = {0.01, 0.01, 0.01, 0.1, 1, 1, 1, 1};
    amplitudes.resize(amplitudes.size() * 2, 1.0);  // a spectrum shows half its points
    Load(Ch1, amplitudes);
    TSignalObj& s = SignalObj(Ch1);
    s.SetSpectrum(true);
    s.SetSpectrFormat(sfModul);
    s.SetVertScale_is_Logarithmic(true);
    s.SetdB_Scale(10);
    s.SetdB_Offset(0);
    const double levels[3] = {-10, -30, -35};
    for (int t = 0; t < 3; ++t) DefineParams().SetCountedThresholds(Ch1, TPorog(t), levels[t]);
    for (bool inPass : {false, true}) {
        SCOPED_TRACE(inPass);
        std::optional<TMeasPointScope> pass;
        if (inPass) pass.emplace();
        int pos = 0, levelY = 0, crossX = 0;
        const double found = FindRisingCrossing(Ch1, pos, prgMiddle, levelY, crossX, true);
        // (The decibels of the amplitudes are those values within rounding.)
        EXPECT_NEAR(found, 2.5, 1e-9);
        EXPECT_EQ(found, GetZoomLevelCrossingX(Ch1, 3, -30));
        EXPECT_EQ(pos, 4);
    }
}

// The extremes of the gate are the first points of the largest and smallest
// values, with absent points skipped and ties (zeros of either sign among
// them) going to the first; a value that is not a number counts only where
// it comes first.
TEST_F(MeasFixture, GateExtremesFollowThePointByPointScan)
{
    std::mt19937 random(11);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int n = 1 + int(random() % 60);
        std::vector<double> v = Make(n, [&](int) {
            const int r = int(random() % 40);
            if (r == 0) return kUndef;
            if (r == 1 && round % 3 == 0) return std::nan("");
            if (r == 2) return -0.0;
            return (int(random() % 9) - 4) * 0.25;  // ties are common
        });
        Load(Ch1, v);
        const int left = int(random() % unsigned(n)), right = left + int(random() % unsigned(n - left));
        DefineParams().SetCountedMargins(Ch1, mmlrLeft, left);
        DefineParams().SetCountedMargins(Ch1, mmlrRight, right);
        const TMeasPointScope pass;
        for (bool max : {true, false}) {
            int expectedPoint = -1;
            double expected = kUndef;
            for (int i = left; i <= right; ++i) {
                const double x = v[size_t(i)];
                if (IsAbsentPoint(x)) continue;
                if (expectedPoint < 0 || (max ? x > expected : x < expected)) expected = x, expectedPoint = i;
            }
            int point;
            const double got = ExtremeInGate(Ch1, max, point);
            EXPECT_EQ(point, expectedPoint) << max;
            if (expectedPoint >= 0) {
                EXPECT_EQ(std::memcmp(&got, &v[size_t(expectedPoint)], sizeof got), 0) << max;
            }
        }
    }
}

} // namespace
} // namespace meastest
