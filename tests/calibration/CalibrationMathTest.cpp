// The computing parts of the calibrations: half-precision codes, the
// interpolator statistics, the phasing analysis, the gain step, the branch
// report and the interpolator plausibility.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

#include "calibration/AutocalADC.h"
#include "calibration/AutocalChannels.h"
#include "calibration/AutocalTB.h"
#include "calibration/CalibrationServices.h"
#include "calibration/CalibrationState.h"
#include "calibration/InterpolAutoAdjust.h"
#include "calibration/OEConverter.h"
#include "calibration/TimeTable.h"
#include "platform/Errors.h"
#include "platform/Services.h"

namespace {

TEST(CalibrationMath, HalfPrecisionCodes)
{
    const struct {
        float value;
        uint16_t half;
    } rows[] = {
        {1.0f, 0x3C00},     {-2.0f, 0xC000},   {65504.0f, 0x7BFF}, {65520.0f, 0x7C00},  // rounds up into infinity
        {1e-8f, 0},         {-1e-8f, 0},       {-0.0f, 0},         {5.9604645e-8f, 0x0001},
        {6.1035156e-5f, 0x0400}, {0.1f, 0x2E66}, {1.0009766f, 0x3C01}, {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(FloatToHalf(r.value), r.half);
    }
    for (uint16_t h : {uint16_t(0x3C00), uint16_t(0x0001), uint16_t(0x03FF), uint16_t(0x7BFF), uint16_t(0xB555)})
        EXPECT_EQ(FloatToHalf(HalfToFloat(h)), h) << h;
    EXPECT_TRUE(IsHalfInfOrNaN(65535));
    EXPECT_TRUE(IsHalfInfOrNaN(0x7C00));
    EXPECT_FALSE(IsHalfInfOrNaN(0x7BFF));
    EXPECT_TRUE(IsHalfInfOrNaN(FloatToHalf(std::numeric_limits<float>::quiet_NaN())));
}

// Closes one layer with n values spread over codes first..first+spread-1.
void FillLayer(TInterpolAutoAdjust& a, int n, int first, int spread)
{
    for (int i = 0; i < n; ++i) a.AddValue(uint16_t(first + i % spread), 1);
    a.EndOfSignal();
}

TEST(CalibrationMath, InterpolatorStatisticsCloseLayersAndDeriveLimits)
{
    platform::TManualClock clock;
    platform::SetClock(&clock);
    TInterpolAutoAdjust a;
    // 5999 values keep the layer open, 6000 close it.
    FillLayer(a, 5999, 10000, 2000);
    EXPECT_EQ(a.FFilledLyrs, 0);
    a.AddValue(10000, 1);
    a.EndOfSignal();
    EXPECT_EQ(a.FFilledLyrs, 1);
    // 999 values never close; 1000 close once their first value is older than 30 s.
    FillLayer(a, 999, 10000, 999);
    clock.AdvanceMs(31000);
    a.EndOfSignal();
    EXPECT_EQ(a.FFilledLyrs, 1);
    a.AddValue(10000, 1);
    a.EndOfSignal();
    EXPECT_EQ(a.FFilledLyrs, 2);
    EXPECT_FALSE(a.StatisticsReady());
    // Three more closings make five: the limits are the half-height edges.
    for (int i = 0; i < 3; ++i) FillLayer(a, 6000, 10000, 2000);
    EXPECT_TRUE(a.StatisticsReady());
    EXPECT_EQ(a.FLowIPCode, 10000);
    EXPECT_EQ(a.FHighIPCode, 11999);
    // A restart needs five closings again; a saturated counter ignores more hits.
    a.Restart();
    EXPECT_FALSE(a.StatisticsReady());
    const int sum = a.FLyrSum;
    for (int i = 0; i < 300; ++i) a.AddValue(7, 1);
    EXPECT_EQ(a.FLyrSum, sum + 255);
    EXPECT_EQ(a.LayerCount(a.FLyr, 7), 255);
    platform::SetClock(nullptr);
}

TEST(CalibrationMath, SparseInterpolatorHistogramKeepsLimitsAndLayer)
{
    TInterpolAutoAdjust a;
    for (int i = 0; i < 5; ++i) FillLayer(a, 6000, 20000, 2000);
    ASSERT_TRUE(a.StatisticsReady());
    const uint16_t low = a.FLowIPCode, high = a.FHighIPCode;
    a.Restart();
    for (int i = 0; i < 5; ++i) FillLayer(a, 6000, 30000, 100);  // only 100 distinct codes
    EXPECT_EQ(a.FHystMeanHeight, 0);
    EXPECT_EQ(a.FLowIPCode, low);
    EXPECT_EQ(a.FHighIPCode, high);
    // The layer that failed to give statistics stays current.
    const int layer = a.FLyr;
    FillLayer(a, 6000, 30000, 100);
    EXPECT_EQ(a.FLyr, layer);
}

TEST(CalibrationMath, PhasingTimeCorrectionAndClasses)
{
    double r = 0;
    bool all = false;
    // 6 is not below 100 div 15: all three classes remain, which is an error.
    EXPECT_FALSE(CalcTimeCorrectionFromClasses({100, 6, 50}, {0.1, 1.0, 1.9}, r, all));
    EXPECT_TRUE(all);
    // 5 is dropped; classes 0 and 2 merge around 0.
    EXPECT_TRUE(CalcTimeCorrectionFromClasses({100, 5, 50}, {0.1, 1.0, 1.9}, r, all));
    EXPECT_NEAR(r, (0.1 * 100 + (1.9 - 2) * 50) / 150, 1e-12);
    EXPECT_TRUE(CalcTimeCorrectionFromClasses({0, 30, 0}, {0, 1.2, 0}, r, all));
    EXPECT_NEAR(r, 0.2, 1e-12);
    EXPECT_FALSE(CalcTimeCorrectionFromClasses({0, 0, 0}, {0, 0, 0}, r, all));
    EXPECT_FALSE(all);

    EXPECT_EQ(PositionClass(1.0, 0.0), 1);
    EXPECT_EQ(PositionClass(-1.0, 0.0), 3);
    EXPECT_EQ(PositionClass(2.1, 0.1), 2);

    // The widest run of good steps of one class wins; a bad step separates.
    std::array<TPhasingStepStat, 34> steps{};
    for (int i = 0; i < 33; ++i) {
        steps[size_t(i)].DacCode = uint16_t(std::min(i * 2048, 65535));
        steps[size_t(i)].Class = i < 10 ? 1 : i < 14 ? 4 : 3;
    }
    steps[20].BadCount = 6;  // splits the class-3 run into 14..19 and 21..32
    int cls = -1;
    EXPECT_EQ(FindBestPhasingDACOf(steps, cls), (21 * 2048 + 65535) / 2);
    EXPECT_EQ(cls, 3);
    for (auto& s : steps) s.BadCount = 6;
    EXPECT_EQ(FindBestPhasingDACOf(steps, cls), -1);
}

TEST(CalibrationMath, GainStepCarriesIntoTheCoarseGain)
{
    // fine 63 - AdcRef = 40, a gain 20 fine steps low: f = 60 is above 50, so
    // the coarse gain rises and f becomes 16.47.
    int coarse = 0;
    double f = 0;
    const double d = std::pow(1.002657619, -20);
    EXPECT_TRUE(ComputeChannelGainAdjust(2, 23, d, coarse, f));
    EXPECT_EQ(coarse, 3);
    EXPECT_NEAR(f, 16.47, 0.01);
    EXPECT_EQ(63 - int(std::nearbyint(f)), 47);
    // A gain that needs more than the coarse range leaves 0..63.
    EXPECT_FALSE(ComputeChannelGainAdjust(0, 0, 2.5, coarse, f));
}

TEST(CalibrationMath, BranchReportsAreCheckedAndParsed)
{
    std::array<double, 8> v{};
    EXPECT_DOUBLE_EQ(ParseBranchValues(1, QStringLiteral("1 2 10,20 30 40,50,60,70,80"), v), 45);
    EXPECT_EQ(v[7], 80);
    EXPECT_DOUBLE_EQ(ParseBranchValues(0, QStringLiteral("1 1 4,8"), v), 6);
    EXPECT_EQ(v[2], 0);
    EXPECT_THROW(ParseBranchValues(0, QStringLiteral("1 2 1,2,3"), v), EAssertionFailed);
    EXPECT_THROW(ParseBranchValues(0, QStringLiteral("0 1 1,2,3"), v), EAssertionFailed);
}

TEST(CalibrationMath, InterpolatorAmplitudePlausibility)
{
    TCalibrationState& s = CalState();
    const int saved = s.Amplitude100;
    s.Amplitude100 = 40000;
    EXPECT_TRUE(IsInterpAmplitudePlausible(10000, 48400));   // 96.0 %
    EXPECT_FALSE(IsInterpAmplitudePlausible(10000, 48399));
    EXPECT_TRUE(IsInterpAmplitudePlausible(10000, 51600));   // 104.0 %
    EXPECT_FALSE(IsInterpAmplitudePlausible(10000, 51601));
    s.Amplitude100 = saved;
}

TEST(CalibrationMath, OpticalGainLookupAndDecisionSizes)
{
    TOECalibration& oe = OECalibration();
    const TOECalibration saved = oe;
    EXPECT_EQ(OEValuesNeeded(0.02), 4000 / 2);
    EXPECT_EQ(OEValuesNeeded(0.01), 4000);
    oe.WaveLen = 1;
    oe.StdGain[1] = 5e-5;
    EXPECT_EQ(GetOEConversionGain(), 400);
    oe.StdGain[1] = 150;
    EXPECT_EQ(GetOEConversionGain(), 150);
    oe.CalWavelen.fill(0);
    oe.CalWavelen[3] = 1.31e-6;
    oe.CalGain[3] = 77;
    oe.WaveLen = 3;
    oe.UserWaveLen = 0;
    EXPECT_EQ(GetOEConversionGain(), 77);
    EXPECT_EQ(OERangedCount(), 1);
    EXPECT_TRUE(GetStringOfWavelengthOfRangedCalPoint(0).endsWith(QStringLiteral("m")));
    EXPECT_THROW(GetStringOfWavelengthOfRangedCalPoint(1), EAssertionFailed);
    oe = saved;
}

} // namespace
