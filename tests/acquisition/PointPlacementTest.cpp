// Point placement: the store rules of every point mode, random interleaving,
// the series skip and roll.
#include "AcqFixture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double A = kAbsentPoint;

struct PointPlacement : AcqFixture {
    void SetUp() override
    {
        AcqFixture::SetUp();
        TSignalObj& s = SignalObj(0);
        s.ClearAllPoints();
        s.SetKolPointsAbs(100);
        s.SetArgNaTchkMain(1e-9);
        s.SetFactFirstPointTime(-5e-9);
        AcqChannelMask = 1;
    }
    static double At(int i) { return SignalObj(0).FReVAW[size_t(i)]; }
};

// One store into a record prepared with given values: what is stored and drawn.
TEST_F(PointPlacement, StoreRulesOfEveryPointMode)
{
    const struct {
        const char* name;
        TAcqPointMode mode;
        uint16_t avgCount;
        int index;
        double before[2];  // values at the pair (index & ~1, index | 1)
        double v;
        double after[2];
        std::vector<int> drawn;
    } cases[] = {
        {"sample overwrites", apmSample, 1, 4, {0.5, 0.6}, 0.1, {0.1, 0.6}, {4}},
        {"peak detect overwrites", apmPeakDetect, 1, 5, {0.5, 0.6}, 0.1, {0.5, 0.1}, {5}},
        {"high resolution overwrites", apmHighRes, 1, 5, {0.5, 0.6}, 0.6, {0.5, 0.6}, {5}},
        {"average n = 4", apmAverage, 4, 4, {1.0, 0}, 2.0, {1.25, 0}, {4}},
        {"average over an absent point", apmAverage, 4, 4, {A, 0}, 2.0, {2.0, 0}, {4}},
        {"average of an equal value is not redrawn", apmAverage, 4, 4, {1.0, 0}, 1.0, {1.0, 0}, {}},
        {"min/max even index lower", apmMinMax, 1, 10, {0.5, 0.6}, 0.3, {0.3, 0.6}, {10}},
        {"min/max odd index higher", apmMinMax, 1, 11, {0.5, 0.6}, 0.7, {0.5, 0.7}, {11}},
        {"min/max value beyond both", apmMinMax, 1, 10, {0.5, 0.6}, 0.9, {0.5, 0.9}, {11}},
        {"min/max fills an absent pair", apmMinMax, 1, 11, {A, A}, 0.4, {0.4, 0.4}, {11, 10}},
        {"maximum keeps the larger", apmMax, 1, 4, {0.5, 0}, 0.4, {0.5, 0}, {}},
        {"maximum takes a larger", apmMax, 1, 4, {0.5, 0}, 0.7, {0.7, 0}, {4}},
        {"minimum takes a smaller", apmMin, 1, 4, {0.5, 0}, 0.4, {0.4, 0}, {4}},
        {"minimum fills an absent point", apmMin, 1, 4, {A, 0}, 0.9, {0.9, 0}, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int even = c.index & ~1;
        SignalObj(0).FReVAW[size_t(even)] = c.before[0];
        SignalObj(0).FReVAW[size_t(even + 1)] = c.before[1];
        AcqPointMode = c.mode;
        AcqAverageCount = c.avgCount;
        sink.Points.clear();
        StoreAcquiredPoint(0, c.index, true, c.v);
        EXPECT_DOUBLE_EQ(At(even), c.after[0]);
        EXPECT_DOUBLE_EQ(At(even + 1), c.after[1]);
        std::vector<int> drawn;
        for (const auto& p : sink.Points) {
            drawn.push_back(p.Index);
            EXPECT_DOUBLE_EQ(p.Time, p.Index * 1e-9 - 5e-9) << "drawn at the point's own time";
            EXPECT_DOUBLE_EQ(p.Volts, At(p.Index));
        }
        EXPECT_EQ(drawn, c.drawn);
    }
    AcqPointMode = apmSample;
    sink.Points.clear();
    StoreAcquiredPoint(0, 250000, true, 1.0);
    StoreAcquiredPoint(0, -1, true, 1.0);
    StoreAcquiredPoint(0, 249999, false, 1.0);
    EXPECT_TRUE(sink.Points.empty()) << "indexes outside the record are dropped";
    EXPECT_EQ(At(249999), 1.0);
}

TEST_F(PointPlacement, BufferCodesLandByInterleaveAndSkip)
{
    SetChannelCodeConversion(0, 0.001, -1.0);  // code 1000 is 0 V
    RecreateInputBuffers();
    TInputSignalBuff& b = *InputBuffer(0);
    AcqPointMode = apmSample;

    // Real time: the first PointsBeforeLeft samples of a series are not stored.
    b.StartNewAcq();
    for (int i = 0; i < 6; ++i) b.PutNextChPoint(uint16_t(1000 + 100 * i));
    SignalObj(0).SetPointsBeforeLeft(2);
    PlaceChannelBufferPoints(0, true);
    EXPECT_EQ(b.GetUnreadPointsCount(), 0u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(At(i), 0.1 * (i + 2), 0.0041) << "dither stays within half a code step";
    EXPECT_EQ(At(4), A);

    // Random: series offset 1, interleave 4 gives 1, 5, 9, ...; beyond the record dropped.
    SignalObj(0).ClearAllPoints();
    SignalObj(0).SetKolPointsAbs(12);
    SetTBModeLenResolution(smsRandom, 12, 5e-10);
    SetPlacementInterleaveFactor(4);
    AcqSeriesOffset[0] = 1;
    SignalObj(0).SetPointsBeforeLeft(0);
    b.StartNewAcq();
    for (int i = 0; i < 5; ++i) b.PutNextChPoint(uint16_t(1000 + 100 * i));
    PlaceChannelBufferPoints(0, false);
    std::vector<int> present;
    for (int i = 0; i < 20; ++i)
        if (At(i) != A) present.push_back(i);
    EXPECT_EQ(present, (std::vector<int>{1, 5, 9}));
    EXPECT_NEAR(At(9), 0.2, 0.0041);
}

TEST_F(PointPlacement, DitherSpreadsACodeEvenlyOverItsStep)
{
    // 4003 points of one code (runs of every length modulo 4 across the
    // placement's blocks): each lands uniformly within half a step of 8
    // codes around it, 1 mV a code.
    SetChannelCodeConversion(0, 0.001, -1.0);
    RecreateInputBuffers();
    TInputSignalBuff& b = *InputBuffer(0);
    AcqPointMode = apmSample;
    constexpr int kPoints = 4003;
    SignalObj(0).SetKolPointsAbs(kPoints);
    SignalObj(0).SetPointsBeforeLeft(0);
    b.StartNewAcq();
    for (int i = 0; i < kPoints; ++i) b.PutNextChPoint(1000);
    PlaceChannelBufferPoints(0, false);
    int bins[8] = {};
    double sum = 0;
    for (int i = 0; i < kPoints; ++i) {
        const double v = At(i);
        ASSERT_TRUE(v >= -0.004 && v < 0.004) << i << " " << v;
        sum += v;
        ++bins[std::clamp(int((v + 0.004) / 0.001), 0, 7)];
    }
    EXPECT_NEAR(sum / kPoints, 0.0, 2e-4);
    for (int n : bins) EXPECT_TRUE(n > kPoints / 10 && n < kPoints * 15 / 100) << n << " of " << kPoints;
}

TEST_F(PointPlacement, ChannelsPlacedTogetherDitherIndependently)
{
    // Two channels of one code each, placed in one pass (their dither drawn
    // side by side where the processor allows it): each spreads uniformly
    // over its step, unrelated to its neighbours (points 4 apart share a
    // random draw) and to the other channel.
    constexpr int kPoints = 4003;
    RecreateInputBuffers();
    AcqPointMode = apmSample;
    for (int c : {0, 1}) {
        SetChannelCodeConversion(c, 0.001 * (c + 1), -(c + 1.0));  // code 1000 is 0 V
        SignalObj(c).ClearAllPoints();
        SignalObj(c).SetKolPointsAbs(kPoints);
        SignalObj(c).SetPointsBeforeLeft(0);
        InputBuffer(c)->StartNewAcq();
        for (int i = 0; i < kPoints; ++i) InputBuffer(c)->PutNextChPoint(1000);
    }
    AcqChannelMask = 0b0011;
    PlaceUnreadPointsNoDraw();
    std::vector<double> d[2];  // in codes
    for (int c : {0, 1}) {
        SCOPED_TRACE(c);
        int bins[8] = {};
        for (int i = 0; i < kPoints; ++i) {
            const double x = SignalObj(c).FReVAW[size_t(i)] / (0.001 * (c + 1));
            ASSERT_TRUE(x > -4.0 - 1e-9 && x < 4.0) << i << " " << x;
            d[c].push_back(x);
            ++bins[std::clamp(int(x + 4.0), 0, 7)];
        }
        for (int n : bins) EXPECT_TRUE(n > kPoints / 10 && n < kPoints * 15 / 100) << n << " of " << kPoints;
    }
    // Correlation of d[a][i] and d[b][i + lag] (the dither's variance is 16 / 3 codes squared).
    const auto correlation = [&](int a, int b, int lag) {
        double sum = 0;
        for (int i = 0; i + lag < kPoints; ++i) sum += d[a][size_t(i)] * d[b][size_t(i + lag)];
        return sum / (kPoints - lag) / (16.0 / 3);
    };
    for (int lag : {1, 4, 8}) {
        EXPECT_NEAR(correlation(0, 0, lag), 0.0, 0.06) << "channel 1, points " << lag << " apart";
        EXPECT_NEAR(correlation(1, 1, lag), 0.0, 0.06) << "channel 2, points " << lag << " apart";
    }
    for (int lag : {0, 4})
        EXPECT_NEAR(correlation(0, 1, lag), 0.0, 0.06) << "the channels, points " << lag << " apart";
}

TEST_F(PointPlacement, RollShiftsTheRecordLeft)
{
    SetTBModeLenResolution(smsRoll, 8, 1e-3);
    SetChannelCodeConversion(0, 1.0, 0.0);
    SetChannelCodeConversion(2, 1.0, 0.0);
    RecreateInputBuffers();
    for (int c : {0, 2}) {
        SignalObj(c).SetKolPointsAbs(8);
        for (int i = 0; i < 8; ++i) SignalObj(c).FReVAW[size_t(i)] = i;
    }
    AcqChannelMask = 0b0101;
    StartNewAcqAllBuffers();
    for (uint16_t v : {100, 101, 102}) InputBuffer(0)->PutNextChPoint(v);
    for (uint16_t v : {200, 201}) InputBuffer(2)->PutNextChPoint(v);
    PlaceUnreadPoints();
    // Both channels move by the smaller count; the rest waits for the next block.
    EXPECT_EQ(std::vector<double>(SignalObj(0).FReVAW.begin(), SignalObj(0).FReVAW.begin() + 8),
              (std::vector<double>{2, 3, 4, 5, 6, 7, 100, 101}));
    EXPECT_EQ(std::vector<double>(SignalObj(2).FReVAW.begin(), SignalObj(2).FReVAW.begin() + 8),
              (std::vector<double>{2, 3, 4, 5, 6, 7, 200, 201}));
    EXPECT_EQ(InputBuffer(0)->GetUnreadPointsCount(), 1u);
    EXPECT_EQ(InputBuffer(0)->GetIndOfFirstUnreadPoint(), 0u) << "compacted";
    EXPECT_EQ(MainStatusTable().GetSigStatus(0), ssMustRecalc);
    EXPECT_EQ(sink.Repaints, 2);

    // More new points than the record holds: the newest fill it.
    for (uint16_t v = 300; v < 320; ++v) InputBuffer(2)->PutNextChPoint(v);
    ShiftInRollPoints(20, 0b0100);
    EXPECT_EQ(SignalObj(2).FReVAW[0], 312);
    EXPECT_EQ(SignalObj(2).FReVAW[7], 319);
}

} // namespace
