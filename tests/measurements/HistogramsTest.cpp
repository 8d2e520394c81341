// Hit histograms of known waveforms: the window histogram, the full
// histogram in both axes and its one-axis projection.
#include "MeasFixture.h"

#include <cmath>
#include <limits>

#include "measurements/Histograms.h"
#include "platform/Errors.h"

using meastest::MeasFixture;
using meastest::kDt;
using meastest::kUndef;
using WindowHist::TInterval;

namespace {

// Load() puts 0.5 V on row 512 with 512 rows per volt (0.25 V/div) and spreads
// the record over the 4000 columns.
constexpr double kRowsPerVolt = 512;
double VoltOfRow(int row) { return 0.5 + (row - 512) / kRowsPerVolt; }

// 600 points on row 200, then 400 points on row 800: columns 4 i.
std::vector<double> TwoLevels()
{
    return MeasFixture::Make(1000, [](int i) { return VoltOfRow(i < 600 ? 200 : 800); });
}

class HistogramsTest : public MeasFixture {};

} // namespace

TEST_F(HistogramsTest, WindowHistogramOfAFlatLineAndItsWindow)
{
    // A flat line two divisions above the centre fills one row.
    Load(0, Make(500, [](int) { return 1.0; }));
    WindowHist::TVertHist h;
    h.SetWindowEnable(true);
    ASSERT_TRUE(h.AddHotOfSignal(0));
    h.AddSignal(0);
    EXPECT_EQ(h.GetHits(), 500);
    EXPECT_EQ(h.GetHist(768), 500u);
    for (double v : {h.GetMin_Abs(), h.GetMax_Abs(), h.GetMean_Abs(), h.GetMiddle_Abs()}) EXPECT_DOUBLE_EQ(v, 1.0);

    h.SetWindowQuant(800, 200);
    EXPECT_EQ(h.WindowQuant().Val1, 200);
    EXPECT_EQ(h.WindowQuant().Val2, 800);
    EXPECT_EQ(h.GetWindHits(), 500);
    h.SetWindowQuant(0, 2000);
    EXPECT_EQ(h.WindowQuant().Val1, 1);
    EXPECT_EQ(h.WindowQuant().Val2, 1023);
    h.SetWindowAbs(TInterval{-0.4, 0.2});  // rows 51..358: nothing there
    EXPECT_EQ(h.GetWindHits(), 0);
    EXPECT_EQ(h.GetWindMean_Abs(), kUndef);

    // A new vertical scale never mixes with the old one.
    SignalObj(0).SetVoltNaDelenieAbs(0.5);
    ASSERT_TRUE(h.AddHotOfSignal(0));
    EXPECT_EQ(h.GetHits(), 0);
    h.AddSignal(0);
    EXPECT_EQ(h.GetHist(640), 500u);

    // Windows need the permission; bins outside are range errors.
    WindowHist::TVertHist closed;
    EXPECT_THROW(closed.SetWindowQuant(1, 2), EAssertionFailed);
    EXPECT_THROW(h.GetHist(1025), ERangeError);
    // An empty record gives nothing to prepare.
    SignalObj(1).SetKolPointsAbs(0);
    EXPECT_FALSE(h.AddHotOfSignal(1));
}

TEST_F(HistogramsTest, VerticalFullHistogramStatisticsAndPeaks)
{
    Load(0, TwoLevels());
    TFullHist h;
    h.SetAxis(haVertic);
    h.AddNewSignal(0);
    EXPECT_EQ(h.GetN_Wfms(), 1u);
    EXPECT_EQ(h.GetN_Hits(hpFull), 1000u);
    EXPECT_EQ(h.GetHistPointInWindow(200, hpWind), 600u);
    EXPECT_EQ(h.GetHistPointInWindow(800, hpWind), 400u);
    EXPECT_EQ(h.GetMaxPeak_Hits(hpWind), 600u);
    EXPECT_DOUBLE_EQ(h.GetExpectat_Quantums(hpWind), 440);
    EXPECT_NEAR(h.GetDispers_Quantums(hpWind), std::sqrt(86400.0), 1e-9);  // population deviation
    EXPECT_DOUBLE_EQ(h.GetExpectat_Abs(hpWind), VoltOfRow(440));
    EXPECT_DOUBLE_EQ(h.GetMedianOfArg_Abs(hpWind), VoltOfRow(500));
    EXPECT_DOUBLE_EQ(h.GetMinOfArg_Abs(hpWind), VoltOfRow(200));
    EXPECT_DOUBLE_EQ(h.GetMaxOfArg_Abs(hpWind), VoltOfRow(800));
    EXPECT_DOUBLE_EQ(h.GetAmplitudeOfArg_Abs(hpWind), 600 / kRowsPerVolt);
    int first, second;
    ASSERT_TRUE(h.GetMax_Max_Details(first, second, hpWind));
    EXPECT_EQ(first, 200);
    EXPECT_EQ(second, 800);
    EXPECT_DOUBLE_EQ(h.GetMax_Max_Abs(hpWind), 600 / kRowsPerVolt);
    // mean ± 1 sd covers rows 146..734 (only the lower level), ± 2 sd all.
    EXPECT_DOUBLE_EQ(h.GetProbabilityInGateNSigma(1, hpWind), 60);
    EXPECT_DOUBLE_EQ(h.GetProbabilityInGateNSigma(2, hpWind), 100);
    EXPECT_NEAR(h.GetRMSOfVertHist(hpWind),
                std::hypot(VoltOfRow(440), std::sqrt(86400.0) / kRowsPerVolt), 1e-12);
    EXPECT_EQ(h.GetPozitionOfMaxInQuantums(hpWind), 2400);  // first column of row 800
    EXPECT_EQ(h.GetPozitionOfMinInQuantums(hpWind), 0);

    // A window around the upper level keeps the full part and narrows the other.
    h.SetWindowHistogram(THistRect{0, 1023, 4000, 700});
    EXPECT_EQ(h.GetN_Hits(hpWind), 400u);
    EXPECT_EQ(h.GetN_Hits(hpFull), 1000u);
    EXPECT_FALSE(h.GetMax_Max_Details(first, second, hpWind));
    EXPECT_EQ(h.GetMax_Max_Abs(hpWind), 0);

    // A second waveform at another vertical scale restarts the histogram.
    h.AddNewSignal(0);
    EXPECT_EQ(h.GetN_Wfms(), 2u);
    SignalObj(0).SetVoltNaDelenieAbs(0.5);
    h.AddNewSignal(0);
    EXPECT_EQ(h.GetN_Wfms(), 1u);
    EXPECT_EQ(h.GetN_Hits(hpFull), 1000u);
}

TEST_F(HistogramsTest, HorizontalProjectionIsRebuiltFromTheArray)
{
    Load(0, TwoLevels());
    TFullHist h;
    h.SetAxis(haVertic);
    h.AddNewSignal(0);
    // Timing histogram of the lower level only: columns 0, 4, ..., 2396.
    h.SetAxis(haHoriz);
    h.SetWindowHistogram(THistRect{4000, 150, 0, 250});  // unordered: same as ordered
    EXPECT_EQ(h.WindowRect().Left, 0);
    EXPECT_EQ(h.WindowRect().Right, 4000);
    EXPECT_EQ(h.GetN_Hits(hpFull), 1000u);
    EXPECT_EQ(h.GetN_Hits(hpWind), 600u);
    EXPECT_EQ(h.GetHistPointInWindow(2396, hpWind), 1u);
    EXPECT_EQ(h.GetHistPointInWindow(2398, hpWind), 0u);
    EXPECT_EQ(h.GetHistPointInWindow(2400, hpWind), 0u);
    EXPECT_EQ(h.GetHistPointInWindow(2400, hpFull), 1u);
    EXPECT_DOUBLE_EQ(h.GetExpectat_Quantums(hpWind), 1198);
    EXPECT_NEAR(h.GetDispers_Quantums(hpWind), 4 * std::sqrt((600.0 * 600 - 1) / 12), 1e-9);
    EXPECT_DOUBLE_EQ(h.GetMaxOfArg_Abs(hpWind), 2396 * kDt / 4);  // 4 columns per point
    EXPECT_DOUBLE_EQ(h.GetMedianOfArg_Abs(hpWind), 1198 * kDt / 4);
    std::vector<uint32_t> bins;
    EXPECT_EQ(h.GetHistogram(bins, hpWind), 4000);
    EXPECT_THROW(h.GetRMSOfVertHist(hpWind), EAssertionFailed);

    // The row histogram of a column range.
    std::vector<uint32_t> rows(5, 7u);
    EXPECT_EQ(h.Get_Vert_Hist(0, 4000, 0, 1023, 1000, rows), -1);
    EXPECT_EQ(rows.size(), 5u);  // untouched
    EXPECT_EQ(h.Get_Vert_Hist(10, 5, 0, 1023, 1023, rows), -2);
    EXPECT_EQ(h.Get_Vert_Hist(0, 4000, 0, 1024, 1023, rows), -3);
    EXPECT_EQ(h.Get_Vert_Hist(0, 1000, 0, 1023, 1023, rows), 251);
    EXPECT_EQ(rows[200], 251u);
}

TEST_F(HistogramsTest, OverflowExponentialWeightingAndEmptyState)
{
    TFullHist h;
    h.SetAxis(haVertic);
    EXPECT_EQ(h.GetN_Hits(hpFull), 0u);
    EXPECT_EQ(h.GetMinOfArg_Quantums(hpFull), 1024u);
    EXPECT_EQ(h.GetMaxOfArg_Quantums(hpFull), 0u);
    int a, b;
    EXPECT_FALSE(h.GetMax_Max_Details(a, b, hpFull));
    EXPECT_EQ(h.GetProbabilityInGateNSigma(1, hpWind), 0);

    // 1 V/div, 0 V in the middle row 512, 1 column per point.
    h.BeginAddingNewSignalOrStartNewHistogram(1, 0, 1, 0, 0, 1, 0, 400);
    h.AddValue(10, 1, 5.0);  // above the screen: dropped
    h.AddValue(10, 1, kUndef);
    EXPECT_EQ(h.GetN_Hits(hpFull), 0u);
    h.SetWithOverflow(true);
    h.AddValue(10, 1, 5.0);
    h.AddValue(11, 1, -5.0);
    EXPECT_EQ(h.GetHistPointInWindow(1022, hpFull), 0u);
    std::vector<uint32_t> rows;
    h.Get_Vert_Hist(0, 4000, 0, 1023, 1023, rows);
    EXPECT_EQ(rows[1023], 1u);
    EXPECT_EQ(rows[1], 1u);
    h.AddValue(4001, 1, 0);  // beyond the right edge
    EXPECT_EQ(h.GetN_Hits(hpFull), 2u);

    // Weight 32: a window peak of 64 halves every weighted bin; 20 stays.
    h.ClearOldAndStartNewHistogramm();
    h.SetWeightOfExponential(32);
    h.AddValue(100, 64, 0);    // row 512
    h.AddValue(100, 20, 1.0);  // row 640
    EXPECT_EQ(h.GetMaxPeak_Hits(hpWind), 32u);
    EXPECT_EQ(h.GetHistPointInWindow(640, hpWind), 10u);
    EXPECT_EQ(h.GetHistPointInWindow(512, hpFull), 64u);
    EXPECT_EQ(h.GetN_Hits(hpWind), 84u);
    // The mean follows the weighted bins themselves.
    EXPECT_NEAR(h.GetExpectat_Quantums(hpWind), (512.0 * 32 + 640 * 10) / 42, 1e-9);
    h.ClearOldAndStartNewHistogramm();
    h.AddValue(100, 20, 0);
    EXPECT_EQ(h.GetMaxPeak_Hits(hpWind), 20u);
    // Weight 0 switches weighting off: the window shows the plain counts again.
    h.AddValue(100, 60, 0);
    h.SetWeightOfExponential(0);
    EXPECT_EQ(h.GetMaxPeak_Hits(hpWind), 80u);
}

TEST_F(HistogramsTest, AxisHistogramAndCentreOfMass)
{
    TAxisHist axis(haVertic);
    axis.BeginAddingNewSignalOrStartNewHistogram(1, 0, 1, 0, 0, 1, 0, 400);
    for (int i = 0; i < 10; ++i) axis.AddValue(i * 100, 1, (i % 2) ? 1.0 : -1.0);  // rows 640, 384
    EXPECT_EQ(axis.GetN_Hits(hpFull), 10u);
    axis.SetWindowHistogram(THistRect{0, 1023, 4000, 600});
    EXPECT_EQ(axis.GetN_Hits(hpWind), 5u);
    EXPECT_DOUBLE_EQ(axis.GetExpectat_Abs(hpWind), 1.0);
    EXPECT_THROW(TAxisHist bad(haOff), EAssertionFailed);

    T_XY_Hist xy;
    xy.SetAxis(haVertic);
    xy.BeginAddingNewSignalOrStartNewHistogram(1, 0, 1, 0, 0, 1, 0, 400);
    xy.AddValue(100, 3, 0);    // (100, 512)
    xy.AddValue(200, 1, 1.0);  // (200, 640)
    double mx, my;
    EXPECT_EQ(xy.CountMiddleRectValue_Quants(THistRect{0, 1023, 300, 1}, mx, my), 4u);
    EXPECT_DOUBLE_EQ(mx, 125);
    EXPECT_DOUBLE_EQ(my, 544);
    EXPECT_EQ(xy.CountMiddleRectValue_Quants(THistRect{400, 1023, 300, 1}, mx, my), 0u);
    EXPECT_DOUBLE_EQ(mx, 350);
    EXPECT_EQ(my, -1);
}

// A whole waveform lands in the cells its points land in one by one, with
// absent points, values that are not numbers and points off the screen left
// out, in the window and outside it.
TEST_F(HistogramsTest, AWholeWaveformCountsAsItsPointsOneByOne)
{
    std::vector<double> v = Make(3001, [](int i) { return 0.5 + 1.3 * std::sin(i * 0.01) + (i % 7) * 0.002; });
    v[5] = kUndef;
    v[6] = std::nan("");
    v[7] = 1e300;
    v[8] = -std::numeric_limits<double>::infinity();
    Load(0, v);
    SignalObj(0).SetTime_LeftScreen_Main(400 * kDt);  // the first 400 points lie left of the screen
    const TSignalObj& s = SignalObj(0);
    for (const auto& [axis, weight] : {std::pair{haVertic, 0}, std::pair{haHoriz, 0}, std::pair{haHoriz, 5}}) {
        TFullHist whole, onePerPoint;
        for (TFullHist* h : {&whole, &onePerPoint}) {
            h->SetAxis(axis);
            h->SetWeightOfExponential(weight);
            h->SetWindowHistogram(THistRect{1000, 900, 3000, 300});
        }
        whole.AddNewSignal(0);
        onePerPoint.BeginAddingNewSignalOrStartNewHistogram(1, s.SmartVertPosition(), s.VoltByDivZoom(), s.SmartVertOffset(),
                                                            s.Time_LeftScreen_Main(), s.ArgNaTchkMain(),
                                                            s.FactFirstPointTime(), s.KolPointsByDivAbs());
        for (int i = 0; i < int(v.size()); ++i)
            if (!(v[size_t(i)] < -1e37)) onePerPoint.AddValue(i, 1, v[size_t(i)]);
        for (THistKind part : {hpFull, hpWind}) {
            EXPECT_EQ(whole.GetN_Hits(part), onePerPoint.GetN_Hits(part));
            std::vector<uint32_t> a, b;
            EXPECT_EQ(whole.GetHistogram(a, part), onePerPoint.GetHistogram(b, part));
            EXPECT_EQ(a, b);
        }
        EXPECT_GT(whole.GetN_Hits(hpWind), 0u);
        EXPECT_LT(whole.GetN_Hits(hpFull), 3001u - 400);
        int differing = 0;
        for (int x = 0; x <= 4000; ++x)
            for (int y = 0; y < 1024; ++y) differing += whole.Cell(x, y) != onePerPoint.Cell(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// Waveforms added one after the other land in the columns of their own
// times: a later waveform whose first point lies at another time, or that has
// another point count, is not placed by the columns of the one before.
TEST_F(HistogramsTest, LaterWaveformsLandInTheColumnsOfTheirOwnTimes)
{
    Load(0, Make(2000, [](int i) { return 0.5 + 0.8 * std::sin(i * 0.02); }));
    TSignalObj& s = SignalObj(0);
    TFullHist whole, onePerPoint;
    const std::function<void(TSignalObj&)> steps[] = {
        [](TSignalObj&) {},
        [](TSignalObj& o) { o.SetFactFirstPointTime(37 * kDt); },
        [](TSignalObj& o) { o.SetKolPointsAbs(1500); },
        [](TSignalObj& o) { o.SetFactFirstPointTime(-250.5 * kDt); },
    };
    for (size_t k = 0; k < std::size(steps); ++k) {
        SCOPED_TRACE(k);
        steps[k](s);
        whole.AddNewSignal(0);
        onePerPoint.BeginAddingNewSignalOrStartNewHistogram(1, s.SmartVertPosition(), s.VoltByDivZoom(), s.SmartVertOffset(),
                                                            s.Time_LeftScreen_Main(), s.ArgNaTchkMain(),
                                                            s.FactFirstPointTime(), s.KolPointsByDivAbs());
        for (int i = 0; i < s.KolPointsAbs(); ++i) onePerPoint.AddValue(i, 1, s.GetReAbs(i));
        ASSERT_EQ(whole.GetN_Hits(hpFull), onePerPoint.GetN_Hits(hpFull));
        int differing = 0;
        for (int x = 0; x <= 4000; ++x)
            for (int y = 0; y < 1024; ++y) differing += whole.Cell(x, y) != onePerPoint.Cell(x, y);
        EXPECT_EQ(differing, 0);
    }
    EXPECT_EQ(whole.GetN_Wfms(), 4u);
}
