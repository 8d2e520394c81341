// Point placement: the store rules of every point mode, random interleaving,
// the series skip, roll, and the exact values a four-channel stream leaves.
#include "AcqFixture.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "acquisition/RunState.h"
#include "instrument/CalibrationState.h"
#include "platform/Random.h"
#include "platform/VectorUnit.h"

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

// Every form of the dither kernel this processor runs gives, from the same
// seeds, the plain form's volts bit for bit: one channel alone and two
// channels together (the pair form, where the level has one, against two
// plain runs), for a dither width that is a power of two (8 codes) and one
// that is not (8/3, a high-resolution mean of 3), for counts within a step
// of 8 points, at its ends and over many steps. The plain volts lie within
// half a dither width of the code's own volts (code x k + b).
TEST_F(PointPlacement, EveryDitherFormGivesThePlainVolts)
{
    using platform::EVectorLevel;
    std::vector<EVectorLevel> levels{EVectorLevel::Avx2, EVectorLevel::Avx512};
    std::erase_if(levels, [](EVectorLevel l) { return l > platform::ProcessorVectorLevel(); });
    const auto bits = [](const std::vector<double>& v) {
        std::vector<uint64_t> b;
        for (double x : v) b.push_back(std::bit_cast<uint64_t>(x));
        return b;
    };
    for (const double w : {8.0, 8.0 / 3}) {
        for (const int n : {0, 1, 7, 8, 9, 63, 1027}) {
            SCOPED_TRACE(testing::Message() << "width " << w << ", " << n << " codes");
            std::vector<float> codes(size_t(n) + 1), other(size_t(n) + 5);
            for (int i = 0; i < n + 5; ++i) {
                if (i <= n) codes[size_t(i)] = float(1 + (i * 7919) % 65535);
                other[size_t(i)] = float(1 + (i * 104729) % 65535);
            }
            const double k = 6.103515625e-5, b = -1.25, k2 = 1.3e-4, b2 = 0.4;
            const auto single = [&](EVectorLevel level) {
                std::vector<double> v(static_cast<size_t>(n));
                TFastRandom seeds(2024);
                DitheredVoltsAt(level, seeds, {codes.data(), v.data(), n, w, k, b});
                return v;
            };
            const auto pair = [&](EVectorLevel level) {
                std::vector<double> va(static_cast<size_t>(n)), vb(static_cast<size_t>(n) + 5);
                TFastRandom seeds(77);
                PairDitheredVoltsAt(level, seeds, {codes.data(), va.data(), n, w, k, b},
                                    {other.data(), vb.data(), n + 5, w, k2, b2});
                return std::pair(va, vb);
            };
            const std::vector<double> plain = single(EVectorLevel::Plain);
            for (int i = 0; i < n; ++i)
                ASSERT_LE(std::fabs(plain[size_t(i)] - (codes[size_t(i)] * k + b)), 0.5 * w * k * (1 + 1e-9)) << i;
            const auto plainPair = pair(EVectorLevel::Plain);
            for (const EVectorLevel level : levels) {
                SCOPED_TRACE(platform::VectorLevelTitle(level));
                EXPECT_EQ(bits(single(level)), bits(plain));
                const auto p = pair(level);
                EXPECT_EQ(bits(p.first), bits(plainPair.first)) << "first of two channels";
                EXPECT_EQ(bits(p.second), bits(plainPair.second)) << "second of two channels";
            }
        }
    }
}

TEST_F(PointPlacement, ChannelsPlacedTogetherStoreWhatEachStoresAlone)
{
    // Placed in one pass, two channels share their dither's steps where they
    // can (their whole steps, and a last partial step of both); placed one
    // after the other, each uses its own. From the same seeds the records
    // are the same, bit for bit, whatever the counts leave over: runs that
    // end together or apart, within a step or whole steps apart, shorter and
    // longer than a placement chunk.
    const struct {
        int a, b;
    } counts[] = {{1027, 1027}, {1029, 1026}, {1032, 1029}, {1029, 1032}, {1030, 1013},
                  {3, 5},       {8, 5},       {2500, 2497}, {17, 0}};
    RecreateInputBuffers();
    AcqPointMode = apmSample;
    for (const auto& n : counts) {
        SCOPED_TRACE(testing::Message() << n.a << " and " << n.b << " codes");
        const int count[2] = {n.a, n.b};
        const auto fill = [&] {
            for (int c : {0, 1}) {
                SetChannelCodeConversion(c, 6.103515625e-5 * (c + 1.3), -1.25 + 0.4 * c);
                SignalObj(c).ClearAllPoints();
                SignalObj(c).SetKolPointsAbs(3000);
                SignalObj(c).SetPointsBeforeLeft(2);
                InputBuffer(c)->StartNewAcq();
                for (int i = 0; i < count[c]; ++i)
                    InputBuffer(c)->PutNextChPoint(uint16_t(1 + (i * 7919 + c * 104729) % 65535));
            }
        };
        const TFastRandom start = GlobalRandom();
        fill();
        AcqChannelMask = 0b0011;
        PlaceUnreadPointsNoDraw();
        std::vector<double> together[2];
        for (int c : {0, 1}) together[c].assign(SignalObj(c).FReVAW.begin(), SignalObj(c).FReVAW.begin() + 3000);

        GlobalRandom() = start;
        fill();
        for (int c : {0, 1}) PlaceChannelBufferPoints(c, false);
        for (int c : {0, 1})
            for (int i = 0; i < 3000; ++i)
                ASSERT_EQ(std::bit_cast<uint64_t>(together[c][size_t(i)]),
                          std::bit_cast<uint64_t>(SignalObj(c).FReVAW[size_t(i)]))
                    << "channel " << c + 1 << ", point " << i;
    }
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

// The values a four-channel stream leaves in the records, in every point
// mode, worked out apart from the program: a reference decoder hands each
// channel its words in turn, and a reference placement stores them whenever
// the program places (at a new series and at the end of each block), with
// the random numbers the global source gives from where it stood at the
// block's start.
//   The overwriting modes dither a channel's run of codes (at most 1024 of
// a placement, those that land in the record) from four xoshiro256** streams
// seeded by sixteen draws, channel by channel before any is placed: step s of
// the streams gives points 8s .. 8s + 3 from the low 32 bits h of the four
// outputs and 8s + 4 .. 8s + 7 from the high ones; the dither is
// (h / 2^32 - 0.5) x 8 codes. The other modes draw one uniform number a code,
// code + (u - 0.5) x 8, channel by channel, and merge by the mode's rule.
// Volts are (code + dither) x k + b, each step rounded.
struct FourChannelStream : AcqFixture {
    static constexpr int kRecord = 2000;
    static constexpr int kBufferRun = 1024;
    double k[4] = {}, b[4] = {};

    void SetUp() override
    {
        AcqFixture::SetUp();
        SetTBModeLenResolution(smsRealTime, kRecord, 2e-9);
        SetInterpLevels(10000, 50000);
        EnableChannels(0b1111);
    }

    struct TStreams {
        uint64_t s[4][4];  // stream, state word
        explicit TStreams(TFastRandom& from)
        {
            for (auto& lane : s) {
                for (uint64_t& v : lane) v = from.Next64();
                lane[3] |= 1;
            }
        }
        uint64_t Next(int l)
        {
            uint64_t* q = s[l];
            const uint64_t result = std::rotl(q[1] * 5, 7) * 9;
            const uint64_t t = q[1] << 17;
            q[2] ^= q[0];
            q[3] ^= q[1];
            q[1] ^= q[2];
            q[0] ^= q[3];
            q[2] ^= t;
            q[3] = std::rotl(q[3], 45);
            return result;
        }
    };

    // The reference records and the codes each channel has received and not
    // yet placed (with their sample numbers in the series).
    struct TReference {
        std::vector<double> rec[4];
        std::vector<std::pair<int, uint16_t>> unread[4];
        int received[4] = {};
        int turn = 0;
    };

    void Store(TReference& r, int c, int i, double v) const
    {
        std::vector<double>& p = r.rec[c];
        const double old = p[size_t(i)];
        const bool absent = old == kAbsentPoint;
        switch (AcqPointMode) {
        case apmAverage: p[size_t(i)] = absent ? v : old + (v - old) / double(AcqAverageCount); break;
        case apmMax:
            if (absent || v > old) p[size_t(i)] = v;
            break;
        case apmMin:
            if (absent || v < old) p[size_t(i)] = v;
            break;
        case apmMinMax: {
            // The even point of a pair keeps the smaller, the odd one the larger.
            const int even = i & ~1;
            double& lo = p[size_t(even)];
            double& hi = p[size_t(even + 1)];
            if (lo == kAbsentPoint || v < lo) lo = v;
            if (hi == kAbsentPoint || v > hi) hi = v;
            break;
        }
        default: p[size_t(i)] = v; break;
        }
    }

    void Place(TReference& r, TFastRandom& rnd) const
    {
        const bool overwriting = AcqPointMode == apmSample || AcqPointMode == apmPeakDetect;
        std::vector<TStreams> streams;
        if (overwriting)
            for (int c = 0; c < 4; ++c)
                if (!r.unread[c].empty()) streams.emplace_back(rnd);
        for (int c = 0, n = 0; c < 4; ++c) {
            if (r.unread[c].empty()) continue;
            const int skip = SignalObj(c).PointsBeforeLeft();
            const auto& codes = r.unread[c];
            if (!overwriting) {
                for (const auto& [j, code] : codes) {
                    const double u = double(rnd.Next64() >> 11) * 0x1.0p-53;
                    const double x = double(code) + (u - 0.5) * 8.0;
                    if (j - skip >= 0) Store(r, c, j - skip, x * k[c] + b[c]);
                }
                continue;
            }
            TStreams& st = streams[size_t(n++)];
            for (size_t from = 0; from < codes.size(); from += kBufferRun) {
                // The codes of this run that land in the record, dithered from a fresh step.
                std::vector<std::pair<int, uint16_t>> run;
                for (size_t q = from; q < std::min(codes.size(), from + kBufferRun); ++q)
                    if (codes[q].first - skip >= 0) run.push_back(codes[q]);
                uint64_t out[4] = {};
                for (size_t q = 0; q < run.size(); ++q) {
                    if (q % 8 == 0)
                        for (int l = 0; l < 4; ++l) out[l] = st.Next(l);
                    const uint64_t h = q % 8 < 4 ? out[q % 4] & 0xFFFFFFFFu : out[q % 4] >> 32;
                    const double dither = (double(h) * 0x1.0p-32 - 0.5) * 8.0;
                    const double scaled = (double(run[q].second) + dither) * k[c];
                    Store(r, c, run[q].first - skip, scaled + b[c]);
                }
            }
        }
        for (auto& u : r.unread) u.clear();
    }

    // Decodes a block as the stream's rule gives it, placing at each new
    // series and at the block's end; rnd is the global source at its start.
    void DecodeBlock(TReference& r, const std::vector<uint16_t>& w, size_t& at, size_t n, bool& escaped,
                     int& extra, uint16_t& code, TFastRandom rnd) const
    {
        for (size_t e = at + n; at < e; ++at) {
            const uint16_t x = w[at];
            if (extra > 0) {
                if (--extra == 0 && code == 7453) {
                    // A new series: the trigger's place within the interpolator
                    // step takes a random number, what arrived is placed, and a
                    // series that had codes gives way to a fresh one from the
                    // first channel.
                    rnd.Next64();
                    Place(r, rnd);
                    if (r.received[0] + r.received[1] + r.received[2] + r.received[3] > 0) {
                        std::fill(std::begin(r.received), std::end(r.received), 0);
                        r.turn = 0;
                    }
                }
            } else if (escaped) {
                escaped = false;
                code = x;
                extra = x == 7453 ? 3 : x == 11308 ? 2 : 0;
            } else if (x == 0) {
                escaped = true;
            } else {
                r.unread[r.turn].push_back({r.received[r.turn]++, x});
                r.turn = (r.turn + 1) % 4;
            }
        }
        Place(r, rnd);
    }

    // The codes of channel c in set i of series s: spread over the ADC range, never 0.
    static uint16_t CodeOf(int s, int i, int c)
    {
        return uint16_t(1 + (uint32_t(i) * 40503u + uint32_t(c) * 9973u + uint32_t(s) * 31u) % 65535u);
    }
};

TEST_F(FourChannelStream, EveryPointModeStoresTheReferenceValues)
{
    // Two series of the same trigger (so that the second merges into the
    // first), escapes between and inside the point sets, the end of signal.
    constexpr int kSets = kRecord + 40;
    const std::vector<uint16_t> timing = {0, 7453, 10, 0, 10000};
    std::vector<uint16_t> w;
    for (int s = 0; s < 2; ++s) {
        w.insert(w.end(), timing.begin(), timing.end());
        for (int i = 0, word = 0; i < kSets; ++i)
            for (int c = 0; c < 4; ++c, ++word) {
                if (word % 1601 == 700) w.insert(w.end(), {0, 5654});
                if (word % 2903 == 1201) w.insert(w.end(), {0, 11308, 0, 2827});
                w.push_back(CodeOf(s, i, c));
            }
    }
    w.insert(w.end(), {0, 2827});
    // Blocks of every kind: empty, a word, partial point sets, more than a
    // placement run, more than the decoder takes at once from the ring.
    const size_t cuts[] = {0, 1, 7, 4099, 0, 3, 5000, 1030, 2, 9000};

    const struct {
        const char* name;
        TAcqPointMode mode;
    } modes[] = {{"sample", apmSample},   {"peak detect", apmPeakDetect}, {"average", apmAverage},
                 {"min/max", apmMinMax}, {"maximum", apmMax},             {"minimum", apmMin}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        PrepareHandMadeRun(0b1111);
        AcqPointMode = m.mode;
        AcqAverageCount = 3;
        for (int c = 0; c < 4; ++c) {
            k[c] = 6.103515625e-5 * (c + 1) * 1.1;
            b[c] = -1.25 + 0.3 * c;
            SetChannelCodeConversion(c, k[c], b[c]);
        }
        TReference r;
        for (auto& rec : r.rec) rec.assign(kMaxSignalPoints, kAbsentPoint);
        size_t at = 0, ref = 0;
        bool escaped = false;
        int extra = 0;
        uint16_t code = 0;
        for (size_t q = 0; at < w.size(); ++q) {
            const size_t n = std::min(cuts[q % std::size(cuts)], w.size() - at);
            const TFastRandom before = GlobalRandom();
            FeedBlock(std::vector<uint16_t>(w.begin() + long(at), w.begin() + long(at + n)));
            DecodeBlock(r, w, ref, n, escaped, extra, code, before);
            at += n;
        }
        ASSERT_FALSE(AcquisitionRunning());
        ASSERT_GT(SignalObj(0).PointsBeforeLeft(), 0) << "the series begin before the record";
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(c);
            int stored = 0;
            for (int i = 0; i < kRecord + 40; ++i) {
                const double got = SignalObj(c).FReVAW[size_t(i)], want = r.rec[c][size_t(i)];
                ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want))
                    << "point " << i << ": " << got << " instead of " << want;
                stored += got != kAbsentPoint;
            }
            EXPECT_GT(stored, kRecord) << "the record is filled";
        }
    }
    AcqPointMode = apmSample;
}

} // namespace
