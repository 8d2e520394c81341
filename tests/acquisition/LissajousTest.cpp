// The reference-phase mathematics of the low-jitter timebase on constructed
// reference pairs: the phase of one pair, the fit of a whole figure with its
// failures, the coverage rule, and the phase-zero centre of the triggered mode.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "acquisition/Lissajous.h"
#include "acquisition/LowJitterFreeRun.h"
#include "acquisition/LowJitterPage.h"
#include "platform/Errors.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;

// One pair of references: amplitude and offset of the signal on channel 3 and on channel 4, and
// the phase in degrees by which channel 4 leads channel 3.
struct TRef {
    double A3, O3, A4, O4, DeltaGrad;
};

// n pairs of the references at phases spread evenly round the circle.
void Fill(TLissaguCharacterizer& ch, const TRef& r, uint32_t n)
{
    // A characterizer of capacity n fits the figure by itself on the last pair added here, so a
    // caller gets a finished result when n equals its size.
    for (uint32_t i = 0; i < n; ++i) {
        // The golden ratio spreads the phases without a pattern.
        const double theta = std::fmod(i * 0.6180339887498949, 1.0) * 2 * kPi;
        ch.AddRefSignalsPoint_CalculateIfFull(r.A3 * std::cos(theta) + r.O3,
                                              r.A4 * std::cos(theta + r.DeltaGrad * kDeg) + r.O4);
    }
}

} // namespace

TEST(LissajousCalculator, PhaseAndDelayOfAPair)
{
    // One reference alone leaves two candidates, since cos 200° equals cos 160°; the second one
    // decides. The sign of the shift matters too: the pair made from -90 and 300 degrees would
    // read as 60 degrees with a shift of +90.
    const struct {
        TRef ref;
        double thetaGrad;
    } rows[] = {
        {{1, 0, 1, 0, 90}, 0},        {{1, 0, 1, 0, 90}, 45},      {{1, 0, 1, 0, 90}, 135},
        {{1, 0, 1, 0, 90}, 200},      {{1, 0, 1, 0, 90}, 359.5},   {{1, 0, 1, 0, -90}, 300},
        {{0.3, 0.05, 0.2, -0.02, 60}, 10}, {{0.3, 0.05, 0.2, -0.02, 60}, 250},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.thetaGrad);
        TLissaguCalculator c;
        c.SetAmplAndOffset(2, row.ref.A3, row.ref.O3);
        c.SetAmplAndOffset(3, row.ref.A4, row.ref.O4);
        c.SetDeltaPhaseGrad(row.ref.DeltaGrad);
        c.SetFrequency(5e9);
        const double t = row.thetaGrad * kDeg;
        const double v3 = row.ref.A3 * std::cos(t) + row.ref.O3;
        const double v4 = row.ref.A4 * std::cos(t + row.ref.DeltaGrad * kDeg) + row.ref.O4;
        EXPECT_NEAR(c.GetPhaseGrad_forRefValues(v3, v4), row.thetaGrad, 1e-6);
        EXPECT_NEAR(c.GetDelay_forRefValues(v3, v4), row.thetaGrad / 360 * 2e-10, 1e-20);
    }
    // References in phase leave no second axis: still a phase within the period, never NaN.
    TLissaguCalculator flat;
    flat.SetDeltaPhaseGrad(0);
    flat.SetFrequency(5e9);
    for (double v : {-1.0, 0.0, 0.5}) {
        const double d = flat.GetDelay_forRefValues(v, v);
        EXPECT_TRUE(d >= 0 && d < 2e-10) << v;
    }
}

TEST(LissajousCharacterizer, FitsTheFigureOrNamesWhatIsWrong)
{
    // The error flags add up when both references are weak. The expected angle is a magnitude, so
    // -90 gives 90. The value k is the axis ratio of the figure with the amplitudes scaled out,
    // the cotangent of half the angle: 1 at 90 degrees, even for amplitudes 0.2 and 0.4, and cot
    // 30° = 1.732 at 60 degrees.
    const struct {
        const char* name;
        TRef ref;
        uint32_t error;
        double grad, k;
    } rows[] = {
        {"circle", {0.3, 0.02, 0.25, -0.01, 90}, 0, 90, 1},
        {"ellipse of 60 degrees", {0.3, 0, 0.3, 0, 60}, 0, 60, 1.7320508},
        {"delayed the other way", {0.2, 0, 0.4, 0, -90}, 0, 90, 1},
        {"weak channel 4", {0.3, 0, 0.01, 0, 90}, kLissNoRefCh4, 0, 0},
        {"both weak", {0.01, 0, 0.01, 0, 90}, kLissNoRefCh3 + kLissNoRefCh4, 0, 0},
        {"identical references", {0.3, 0, 0.3, 0, 0}, kLissBadFigure, 0, 0},
        {"flat references", {0, 0.1, 0, -0.1, 90}, kLissNoRefCh3 + kLissNoRefCh4, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TLissaguCharacterizer ch(30000);
        Fill(ch, row.ref, 30000);
        ASSERT_TRUE(ch.IsAllPointsCollected());
        EXPECT_EQ(ch.GetLissaguError(), row.error);
        EXPECT_EQ(ch.IsLissazuCalculated(), row.error == 0);
        if (row.error != 0) {
            // A failed fit gives no partial result: in the row with a weak channel 4 the amplitude
            // of channel 3 is withheld too, although that signal is strong.
            EXPECT_EQ(ch.GetAmpl(2), kLissNoResult);
            continue;
        }
        EXPECT_NEAR(ch.GetAmpl(2), row.ref.A3, 0.01 * row.ref.A3);
        EXPECT_NEAR(ch.GetAmpl(3), row.ref.A4, 0.01 * row.ref.A4);
        EXPECT_NEAR(ch.GetOffset(2), row.ref.O3, 0.003);
        EXPECT_NEAR(ch.GetOffset(3), row.ref.O4, 0.003);
        EXPECT_NEAR(ch.GetDeltaPhaseGrad(), row.grad, 1);
        EXPECT_NEAR(ch.GetCoeff_K(), row.k, 0.03);
        EXPECT_LT(ch.GetMaxNoiseRms(), 0.05);
    }
    // Channels are given by zero-based index, so the references are 2 and 3, and index 1 is out of
    // range.
    EXPECT_THROW(TLissaguCharacterizer(10).GetAmpl(1), ERangeError);
}

TEST(LissajousCharacterizer, CalculatesOnceAndRestartsEmpty)
{
    TLissaguCharacterizer ch(20000);
    Fill(ch, {0.3, 0, 0.3, 0, 60}, 20000);
    const double grad = ch.GetDeltaPhaseGrad();
    // More pairs of another figure change nothing until the restart.
    EXPECT_TRUE(ch.AddRefSignalsPoint_CalculateIfFull(0.1, 0.1));
    ch.CalculateIfManyPoints();
    EXPECT_DOUBLE_EQ(ch.GetDeltaPhaseGrad(), grad);
    // Size 0 keeps the present capacity; a nonzero size, as below, replaces it.
    ch.RestartWithSize(0);
    EXPECT_EQ(ch.GetSize(), 20000u);
    EXPECT_EQ(ch.GetPointCount(), 0u);
    EXPECT_EQ(ch.GetLissaguError(), kLissNotCalculated);
    EXPECT_FALSE(ch.IsLissazuCalculated());
    ch.RestartWithSize(100);
    EXPECT_EQ(ch.GetSize(), 100u);
    ch.SetPartLimit(500);
    EXPECT_EQ(ch.PartLimit(), 100u);
    // Too few pairs for a fit is an internal error, not a result.
    EXPECT_THROW(ch.CalculateIfManyPoints(), EAssertionFailed);
}

TEST(LissajousCharacterizer, CoverageRuleDependsOnTheFrequency)
{
    // The 1080 pairs make 3 a degree over the full circle. Over half the circle they make 6 a
    // degree, so that row fails for its empty half and not for thin coverage.
    const struct {
        const char* name;
        double ampl, spanGrad, freq;
        bool complete;
    } rows[] = {
        {"three pairs a degree suffice below 4 GHz", 0.3, 360, 3e9, true},
        {"above it more than five are needed", 0.3, 360, 5e9, false},
        {"half the circle is never complete", 0.3, 180, 3e9, false},
        {"references weaker than characterised", 0.1, 360, 3e9, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A little more room than pairs: the collection does not fit on its own.
        TLissaguCharacterizer ch(1090);
        for (uint32_t i = 0; i < 1080; ++i) {
            // The extra 0.1 keeps the phases off whole degrees: steps of 1/3 fall at .1, .433 and
            // .767 of each degree, so rounding cannot move a pair into the neighbouring one.
            const double theta = (i * row.spanGrad / 1080.0 + 0.1) * kDeg;
            ch.AddRefSignalsPoint_CalculateIfFull(row.ampl * std::cos(theta), row.ampl * std::sin(theta));
        }
        ASSERT_FALSE(ch.IsLissazuCalculated());
        ch.CalculateCompletenessIfManyPoints({0.3, 0.3}, row.freq);
        // Too little coverage is not an error: the code stays 0 and the shortfall shows in the
        // completeness flag alone.
        EXPECT_EQ(ch.GetLissaguError(), 0u);
        EXPECT_EQ(ch.GetLissazuComplete(), row.complete);
    }
}

TEST(LowJitterPhaseZero, CentreOverOnePeriodThenUnwrappedMean)
{
    auto table = [](std::function<double(int)> f) {
        std::vector<double> t(kPhaseZeroPoints);
        for (int i = 0; i < kPhaseZeroPoints; ++i) t[size_t(i)] = f(i);
        return t;
    };
    const double E = kPhaseZeroEmpty;
    // Values are brought within half a period of a centre value before they are averaged. In the
    // first row -0.70 becomes 0.30. In the second the middle point is empty, its neighbour 0.4
    // leads, and -0.6 becomes 0.4. In the third 0, 0.5 and -0.5 average to 0, where rounding
    // halves up would give -1/3. A table without values gives 0.
    const struct {
        const char* name;
        std::vector<double> t;
        double periods;
    } rows[] = {
        {"values wrap by one period", table([](int i) { return i >= 400 && i < 600 ? 0.30 : -0.70; }), 0.30},
        {"the centre starts next to an empty middle",
         table([E](int i) { return i == 500 ? E : i == 499 ? 0.4 : i < 499 ? E : -0.6; }), 0.4},
        // 0.5 stays 0.5, 1.5 becomes -0.5: halves go to the even period.
        {"half periods round to even", table([E](int i) { return i == 500 ? 0.0 : i == 10 ? 0.5 : i == 20 ? 1.5 : E; }), 0.0},
        {"no point with both references", table([E](int) { return E; }), 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(PhaseZeroPeriodsOfTable(row.t), row.periods, 1e-12);
    }
}

TEST(LowJitterFrequencyList, LinesAndTheNearestEntry)
{
    // Units are read without regard to case, the Hz may be left out, and a bare number is in
    // hertz; unreadable text gives 0, not an exception.
    const struct {
        const char* line;
        int64_t hz;
    } lines[] = {{"2123100000", 2123100000}, {"2.48832 GHz", 2488320000}, {"10G", 10000000000},
                 {"1.5khz", 1500},           {"abc", 0},                  {" 5 GHz ", 5000000000}};
    for (const auto& l : lines) EXPECT_EQ(ParseLowJitterFrequency(QString::fromUtf8(l.line)), l.hz) << l.line;
    EXPECT_EQ(ParseLowJitterFrequency(LowJitterFrequencyText(2.48832e9)), 2488320000);

    const std::vector<int64_t> list = {2000000000, 5000000000, 10000000000};
    // The nearest entry counts only when it is very close: 1 Hz away from 5 GHz is a match, 10 kHz
    // (2 ppm) away is not, and the result is then -1, as for an empty list.
    const struct {
        int64_t f;
        int index;
    } rows[] = {{5000000001, 1}, {5000010000, -1}, {10000000000, 2}, {1999999999, 0}, {20000000000, -1}, {3200000000, -1}};
    for (const auto& r : rows) EXPECT_EQ(FindNearestFreqIndex(list, r.f), r.index) << r.f;
    EXPECT_EQ(FindNearestFreqIndex({}, 5000000000), -1);
}
