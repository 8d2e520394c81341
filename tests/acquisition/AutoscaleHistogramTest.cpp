// Autoscale's vertical histogram on constructed channel waveforms: only
// points on the screen count, and an empty histogram answers the absent
// value rather than a level.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "acquisition/AutoscaleAnalysis.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/SignalObj.h"

namespace {

constexpr double kDt = 1e-9;

// Ch1 holds values(i) for n points, one per ns from time 0. The screen shows
// 0.25 V/div around 0.5 V: quantum 0 is -0.5 V, quantum 1024 is 1.5 V, so a
// value v lies on quantum (v + 0.5) * 512. The ten divisions span
// screenPoints points starting at point firstOnScreen.
void Load(int n, const std::function<double(int)>& values, int screenPoints, int firstOnScreen = 0)
{
    TSignalObj& s = SignalObj(0);
    s.SetKolPointsAbs(n);
    s.SetArgNaTchkMain(kDt);
    s.SetKSecToAux(1);
    s.SetFactFirstPointTime(0);
    s.SetTime_LeftScreen_Main(firstOnScreen * kDt);
    s.SetTimeFreq_ToDiv(screenPoints * kDt / 10);
    s.SetVoltNaDelenieAbs(0.25);
    s.SetVerticalZoom(1);
    s.SetMiddle_Y_Value(0.5);
    s.SetVerticalPosition(0);
    s.SetSpectrum(false);
    for (int i = 0; i < n; ++i) s.SetReAbs(i, values(i));
}

class AutoscaleHistogram : public ::testing::Test {
protected:
    void SetUp() override { InitSignalObjects(); }
    void TearDown() override { FinalizeSignalObjects(); }
};

} // namespace

TEST_F(AutoscaleHistogram, CountsOnlyThePointsOnTheScreen)
{
    struct TCase {
        const char* Name;
        std::function<double(int)> Values;
        int ScreenPoints, FirstOnScreen;
        int64_t Hits;
        double Max, Min;  // volts
    };
    // 1000 points; quanta by (v + 0.5) * 512.
    const std::vector<TCase> cases = {
        // 1.0 V is quantum 768: one bin, min = max = 1.0 V.
        {"flat line on the screen", [](int) { return 1.0; }, 1000, 0, 1000, 1.0, 1.0},
        // Half at 0 V (quantum 256), half at 2 V (quantum 1280, above the
        // screen): the clipped half is not piled into the top row.
        {"clipped half", [](int i) { return i < 500 ? 0.0 : 2.0; }, 1000, 0, 500, 0.0, 0.0},
        // -0.6 V is quantum -51.2, below the screen.
        {"half below the screen", [](int i) { return i < 500 ? -0.6 : 0.5; }, 1000, 0, 500, 0.5, 0.5},
        // The ten divisions span points 0..500 (point 500 on the right edge,
        // column 4000); the 1.0 V points right of the screen do not count.
        {"right of the screen", [](int i) { return i <= 500 ? 0.0 : 1.0; }, 500, 0, 501, 0.0, 0.0},
        // The screen starts at point 500: the 1.0 V half left of it does not count.
        {"left of the screen", [](int i) { return i < 500 ? 1.0 : 0.0; }, 500, 500, 500, 0.0, 0.0},
        // Quanta 0 and 1024 are the screen's edges, outside the counted 1..1023.
        {"on the edges", [](int i) { return i % 2 ? -0.5 : 1.5; }, 1000, 0, 0, kAbsentPoint, kAbsentPoint},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Load(1000, c.Values, c.ScreenPoints, c.FirstOnScreen);
        TAutoVertHist h;
        ASSERT_TRUE(h.AddSignal(SignalObj(0)));
        EXPECT_EQ(h.GetHits(), c.Hits);
        EXPECT_DOUBLE_EQ(h.GetMax_Abs(), c.Max);
        EXPECT_DOUBLE_EQ(h.GetMin_Abs(), c.Min);
    }
}

TEST_F(AutoscaleHistogram, AnEmptyHistogramAnswersNoLevel)
{
    // Every value 3 V above the screen's top (1.5 V).
    Load(1000, [](int) { return 3.0; }, 1000);
    TAutoVertHist h;
    ASSERT_TRUE(h.AddSignal(SignalObj(0)));
    EXPECT_EQ(h.GetHits(), 0);
    for (double v : {h.GetMax_Abs(), h.GetMin_Abs(), h.GetMiddle_Abs()}) EXPECT_EQ(v, kAbsentPoint);
    // No top or base either: not found, and no level made up for them.
    double relation = 0, base = 0, top = 0;
    EXPECT_FALSE(FindTopAndBase(h, false, relation, base, top));
    EXPECT_EQ(top, kAbsentPoint);
    EXPECT_EQ(base, kAbsentPoint);

    // A window without hits has no mean: 0.75 V is quantum 640, empty here.
    Load(1000, [](int) { return 0.0; }, 1000);
    ASSERT_TRUE(h.AddSignal(SignalObj(0)));
    h.SetWindowAbs(1.0, 0.5);
    EXPECT_EQ(h.GetWindHits(), 0);
    EXPECT_EQ(h.GetWindMean_Abs(), kAbsentPoint);
    h.SetWindowAbs(-0.1, 0.1);
    EXPECT_EQ(h.GetWindHits(), 1000);
    EXPECT_DOUBLE_EQ(h.GetWindMean_Abs(), 0.0);

    // A waveform of another scale starts the histogram again rather than
    // mixing rows of two scales: at 0.5 V/div around 0.5 V the screen spans
    // -1.5..2.5 V, so 1.0 V is quantum (1.0 + 1.5) * 256 = 640.
    Load(1000, [](int) { return 1.0; }, 1000);
    SignalObj(0).SetVoltNaDelenieAbs(0.5);
    ASSERT_TRUE(h.AddSignal(SignalObj(0)));
    EXPECT_EQ(h.GetHits(), 1000);
    EXPECT_DOUBLE_EQ(h.GetMin_Abs(), 1.0);
    EXPECT_DOUBLE_EQ(h.GetMax_Abs(), 1.0);
    EXPECT_DOUBLE_EQ(h.AbsToQuant(1.0), 640);

    // A waveform without points is refused.
    SignalObj(0).SetKolPointsAbs(0);
    EXPECT_FALSE(h.AddSignal(SignalObj(0)));
}
