// The free-run fill checker of the low-jitter timebase on a channel's
// waveform: which points are placed, when a record may be finished, and how
// the gaps left are filled.
#include "AcqFixture.h"

#include "acquisition/LowJitterFreeRun.h"
#include "acquisition/LowJitterMath.h"

#include <cmath>

namespace {

struct LowJitterChecker : AcqFixture {
    TSignalObj& Wave() { return SignalObj(0); }
    void Place(TLowJitterFreeRunChecker& c, int i, double v)
    {
        ASSERT_FALSE(c.CheckAndAddPointsNo(i)) << i;
        StoreAcquiredPoint(0, i, false, v);
    }
};

} // namespace

TEST_F(LowJitterChecker, FirstSampleWinsAndTheRecordWaitsASecondAtNinetyNinePercent)
{
    TLowJitterFreeRunChecker c(0);
    c.StartNewAcq(10000);
    Wave().SetKolPointsAbs(10000);
    EXPECT_FALSE(c.CheckAndAddPointsNo(7));
    EXPECT_TRUE(c.CheckAndAddPointsNo(7)) << "a point already placed is not placed again";
    EXPECT_TRUE(c.CheckAndAddPointsNo(-1));
    EXPECT_TRUE(c.CheckAndAddPointsNo(10000)) << "outside the record";
    EXPECT_EQ(c.FilledPointsCount(), 1);
    for (int i = 0; i < 9900; ++i)
        if (i != 7) c.CheckAndAddPointsNo(i);
    EXPECT_TRUE(c.AcqReachedSpecifiedFillPerscents(99));
    EXPECT_FALSE(c.AcqReachedSpecifiedFillPerscents(100));
    EXPECT_FALSE(c.AcqReachedSpecifiedFillPerscents(150)) << "more than 100 percent counts as 100";
    clock.AdvanceMs(500);
    EXPECT_FALSE(c.FinishTheSignal());
    EXPECT_FALSE(c.AcqIsFull());
    clock.AdvanceMs(600);
    EXPECT_TRUE(c.FinishTheSignal());
    EXPECT_TRUE(c.AcqIsFull());
    // A record longer than a fixed bit set would hold is tracked whole.
    c.StartNewAcq(200000);
    EXPECT_FALSE(c.CheckAndAddPointsNo(199999));
    EXPECT_FALSE(c.AcqIsFull());
}

TEST_F(LowJitterChecker, GapsTakeTheLineThroughTheNearestPlacedPoints)
{
    TLowJitterFreeRunChecker c(0);
    c.StartNewAcq(12);
    Wave().SetKolPointsAbs(12);
    // Placed: 1, 2, 4, 6, 9; gaps: 0, 3, 5, 7, 8, 10, 11.
    const std::pair<int, double> placed[] = {{1, 1.0}, {2, 2.0}, {4, 4.0}, {6, 8.0}, {9, 9.0}};
    for (auto [i, v] : placed) Place(c, i, v);
    c.FillGapsByInterpolation();
    EXPECT_TRUE(c.AcqIsFull());
    const struct {
        int i;
        double v;
    } rows[] = {
        {0, 0.0},   // before the first: the line through 1 and 2
        {3, 3.0},   // between 2 and 4
        {5, 6.0},   // between 4 and 6
        {7, 8.3333333333333333},  // nearest 6, then 9
        {8, 8.6666666666666667},  // nearest 9, then 6
        {10, 9.0 + 1.0 / 3},  // after the last: the line through 6 and 9
        {11, 9.0 + 2.0 / 3},
    };
    for (const auto& r : rows) EXPECT_NEAR(Wave().GetReAbs(r.i), r.v, 1e-9) << r.i;
    // The placed points keep their values.
    for (auto [i, v] : placed) EXPECT_DOUBLE_EQ(Wave().GetReAbs(i), v);
}

TEST_F(LowJitterChecker, MathOperationWaitsForEnoughReferencePointsAndNeverDividesByZero)
{
    // 1,000-point records: the levels come from the first 5,000 points and the
    // phase from more than 100 pairs near each diagonal, so several waveforms
    // pass without a result.
    const int n = 1000;
    for (int c : {0, 2, 3}) {
        TSignalObj& s = SignalObj(c);
        s.SetKolPointsAbs(n);
        s.SetArgNaTchkMain(2e-12);
        s.SetFactFirstPointTime(0);
    }
    auto fill = [&](double a3, double a4) {
        for (int i = 0; i < n; ++i) {
            // Phases spread without a pattern, as jittered samples would be.
            const double w = 2 * 3.14159265358979323846 * std::fmod(i * 0.6180339887498949, 1.0);
            SignalObj(0).FReVAW[size_t(i)] = 0.2 * std::sin(w);
            SignalObj(2).FReVAW[size_t(i)] = a3 * std::cos(w);
            SignalObj(3).FReVAW[size_t(i)] = a4 * std::sin(w);
        }
    };
    TSignalObj& result = SignalObj(snF1);
    FreeLowJitterSolver();
    ResetLowJitterPhaseOrigin();
    fill(0, 0);
    for (int k = 0; k < 8; ++k) EXPECT_FALSE(CalcLowJitterOperation(0, 2, 3, 0, result)) << "flat references " << k;
    FreeLowJitterSolver();
    fill(0.3, 0.3);
    result.FReVAW.assign(result.FReVAW.size(), kAbsentPoint);
    int calls = 1;
    while (!CalcLowJitterOperation(0, 2, 3, 0, result) && calls < 30) ++calls;
    EXPECT_GE(calls, 5);
    EXPECT_LT(calls, 30);
    ASSERT_NE(LowJitterSolver(), nullptr);
    double ra, r0, rda, rd0, phase;
    LowJitterSolver()->GetReferenceParameters(ra, r0, rda, rd0, phase);
    EXPECT_NEAR(ra, 0.6, 0.02);
    EXPECT_NEAR(rda, 0.6, 0.02);
    EXPECT_NEAR(phase, 90, 2);
    int present = 0;
    for (int i = 0; i < n; ++i)
        if (!IsAbsentPoint(result.FReVAW[size_t(i)])) {
            ++present;
            EXPECT_LE(std::fabs(result.FReVAW[size_t(i)]), 0.2 + 1e-9);
        }
    EXPECT_GT(present, n / 2);
    // Another reference source builds a new solver, which waits again.
    EXPECT_FALSE(CalcLowJitterOperation(0, 3, 2, 0, result));
    FreeLowJitterSolver();
}
