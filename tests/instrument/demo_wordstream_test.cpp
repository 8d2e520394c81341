// The demo instrument's word stream, read the way the acquisition decoder reads it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "acquisition/AcquisitionServices.h"
#include "instrument/demo/DemoWordStream.h"
#include "instrument/demo/GssSimulator.h"
#include "platform/Errors.h"
#include "platform/Random.h"
#include "platform/Services.h"

namespace {

// One decoded element of the stream: a special block or a point set.
struct TBlock {
    uint16_t code = 0;             // 0 for a data word
    std::vector<uint16_t> extra;   // the words that follow the code
    uint16_t data = 0;
};

// Splits a word sequence into escape blocks and data words.
std::vector<TBlock> Decode(const std::vector<uint16_t>& w)
{
    std::vector<TBlock> out;
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] != 0) {
            out.push_back({0, {}, w[i]});
            continue;
        }
        EXPECT_LT(i + 1, w.size()) << "escape at the end";
        if (i + 1 >= w.size()) break;
        TBlock b;
        b.code = w[++i];
        const int n = (b.code == kWordTriggerBlock || b.code == kWordSegmentTimeStamp) ? 3 : 0;
        for (int k = 0; k < n && i + 1 < w.size(); ++k) b.extra.push_back(w[++i]);
        out.push_back(b);
    }
    return out;
}

struct DemoStream : ::testing::Test {
    platform::TManualClock clock;
    gss::TGssPlainSource src;

    void SetUp() override
    {
        platform::SetClock(&clock);
        GlobalRandom().Seed(2024);
        FinalizeDemoInstrument();
        InitializeDemoInstrument();
        gss::Gss().SetParameterSource(&src);
        SetAcquisitionRunning(false);
        SetDemoTrigMode(true);
        SetDemoTimeByPoint(1e-9);
        SetDemoAcquiredChannels(0x1);
        SetDemoPeakDetectRatio(0);
    }
    void TearDown() override
    {
        SetAcquisitionRunning(false);
        gss::Gss().SetParameterSource(nullptr);
        platform::SetClock(nullptr);
    }

    // Reads a non-segmented run to its end, moving the clock while nothing is due.
    std::vector<uint16_t> ReadRun(size_t limit = 1000000)
    {
        std::vector<uint16_t> w;
        for (int idle = 0; w.size() < limit && idle < 100000;) {
            if (!IsDemoDataDue()) {
                clock.AdvanceMs(1);
                ++idle;
                continue;
            }
            w.push_back(GetDemoDataWord());
            if (w.size() >= 2 && w[w.size() - 2] == 0 && w.back() == kWordEndOfSignal) break;
        }
        return w;
    }
    std::vector<uint16_t> ReadSegmentedRun()
    {
        std::vector<uint16_t> w;
        for (int idle = 0; DemoSegmentState() != 3 && idle < 100000;) {
            if (!IsDemoSegmentDataDue()) {
                clock.AdvanceMs(1);
                ++idle;
                continue;
            }
            w.push_back(GetDemoDataWord());
        }
        return w;
    }
    static void ExpectCode(uint16_t c)
    {
        EXPECT_EQ(c % 8, 0) << c;
        EXPECT_GE(c, 4096);
        EXPECT_LE(c, 36864);
    }
};

} // namespace

TEST_F(DemoStream, RealTimeRunIsTriggerBlockCodesAndEnd)
{
    SetDemoRecordLength(512);
    StartDemoRun();
    EXPECT_TRUE(AcquisitionRunning());
    EXPECT_FALSE(IsDemoDataDue()) << "nothing is due before the run duration has passed";
    const std::vector<uint16_t> w = ReadRun();
    ASSERT_EQ(w.size(), 5u + 512u + 2u);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], kWordTriggerBlock);
    EXPECT_GE(w[2] + 65536 * w[3], 10) << "coarse count carries 10";
    EXPECT_NE(w[4], 0xFFFF) << "the trigger fired";
    for (size_t i = 5; i < 5 + 512; ++i) ExpectCode(w[i]);
    EXPECT_EQ(w[517], 0);
    EXPECT_EQ(w[518], kWordEndOfSignal);

    // A 0.6 V sine stays within its range plus noise (codes back to volts at 2 V full scale).
    const double noise = src.Settings.Gen[0].Noise[0];
    double hi = -1, lo = 1;
    for (size_t i = 5; i < 517; ++i) {
        const double v = (w[i] - 20480) / 32000.0 * 2.0;
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    EXPECT_LE(hi, 0.3 + 4 * noise + 0.001);
    EXPECT_GE(lo, -0.3 - 4 * noise - 0.001);
    EXPECT_GT(hi - lo, 0.5) << "512 ns cover many periods of the 33 MHz sine";

    EXPECT_THROW(StartDemoRun(), EAssertionFailed) << "a run is already marked running";
}

TEST_F(DemoStream, BlocksOfDueWordsAreTheWordsOneByOne)
{
    // The same run twice from the same seed: word by word, and in blocks of
    // seven words that cut point sets and trigger blocks apart.
    const struct {
        int mode, expand, peakRatio;
        uint8_t channels;
    } cases[] = {{0, 0, 0, 0b0111}, {1, 5, 0, 0b0011}, {0, 0, 4, 0b0001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " peak " << c.peakRatio);
        SetDemoSamplingMode(c.mode);
        SetDemoRandomExpandFactor(c.expand);
        SetDemoPeakDetectRatio(c.peakRatio);
        SetDemoAcquiredChannels(c.channels);
        SetDemoRecordLength(100);
        SetAcquisitionRunning(false);
        GlobalRandom().Seed(7);
        StartDemoRun();
        const std::vector<uint16_t> single = ReadRun();

        SetAcquisitionRunning(false);
        GlobalRandom().Seed(7);
        StartDemoRun();
        uint16_t none[7];
        EXPECT_EQ(TakeDueDemoWords(none, 7), 0) << "nothing is due before the run duration has passed";
        std::vector<uint16_t> blocks;
        for (int idle = 0; idle < 100000;) {
            uint16_t block[7];
            const int n = TakeDueDemoWords(block, 7);
            blocks.insert(blocks.end(), block, block + n);
            if (n < 7) {
                if (blocks.size() >= 2 && blocks[blocks.size() - 2] == 0 && blocks.back() == kWordEndOfSignal) break;
                clock.AdvanceMs(1);
                ++idle;
            }
        }
        EXPECT_EQ(blocks, single);
        clock.AdvanceMs(1000);
        EXPECT_EQ(TakeDueDemoWords(none, 7), 0) << "no word after the end of signal";
    }
}

// Another user of the random source draws between two reads of the stream
// (the decoder does, for each trigger block). Reading in blocks must leave
// those draws, and the words, as reading word by word leaves them: a block
// may not draw a point set earlier or later than the word-by-word reading,
// whether the clock lets the reads run over many passes of an
// equivalent-time run or stops them at the start of a pass.
TEST_F(DemoStream, BlocksKeepTheOrderOfTheRandomDrawsBetweenReads)
{
    struct TRead {
        std::vector<uint16_t> words;
        std::vector<double> others;  // what the other user drew after each read
    };
    auto run = [this](int count, qint64 stepNs, bool blocks) {
        FinalizeDemoInstrument();
        gss::FinalizeGss();
        InitializeDemoInstrument();
        gss::Gss().SetParameterSource(&src);
        GlobalRandom().Seed(99);
        SetAcquisitionRunning(false);
        SetDemoTrigMode(true);
        SetDemoTimeByPoint(1e-9);
        SetDemoPeakDetectRatio(0);
        SetDemoAcquiredChannels(0b0011);
        SetDemoSamplingMode(1);
        SetDemoRandomExpandFactor(12);
        SetDemoRecordLength(20);
        StartDemoRun();
        TRead r;
        std::vector<uint16_t> block(static_cast<size_t>(count));
        for (int idle = 0; idle < 200000;) {
            int n = 0;
            bool ended = false;
            if (blocks) {
                n = TakeDueDemoWords(block.data(), count);
                ended = n >= 2 && block[size_t(n) - 2] == 0 && block[size_t(n) - 1] == kWordEndOfSignal &&
                        DemoOutputBuffer().LiveCount() == 0;
            } else {
                while (n < count && IsDemoDataDue() && !ended) {
                    block[size_t(n++)] = GetDemoDataWord();
                    ended = n >= 2 && block[size_t(n) - 2] == 0 && block[size_t(n) - 1] == kWordEndOfSignal &&
                            DemoOutputBuffer().LiveCount() == 0;
                }
            }
            r.words.insert(r.words.end(), block.begin(), block.begin() + n);
            r.others.push_back(RandomUniform());
            if (ended) break;
            if (n < count) {
                clock.AdvanceNs(stepNs);
                ++idle;
            }
        }
        SetAcquisitionRunning(false);
        return r;
    };
    // A pass is 5 trigger words and 20 point sets of 2 words, about 1 us.
    const struct {
        int count;
        qint64 stepNs;
    } cases[] = {{25000, 1000000}, {25000, 300}, {7, 1000000}, {7, 300}, {45, 1000000}, {46, 1000000}, {48, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "blocks of " << c.count << ", clock steps of " << c.stepNs << " ns");
        const TRead single = run(c.count, c.stepNs, false);
        const TRead blocks = run(c.count, c.stepNs, true);
        ASSERT_GT(single.words.size(), 12u * 45u) << "all twelve passes";
        EXPECT_EQ(blocks.words, single.words);
        EXPECT_EQ(blocks.others, single.others);
    }
}

TEST_F(DemoStream, PointSetsFollowTheChannelSetAndEmptyRecordEndsAtOnce)
{
    SetDemoAcquiredChannels(0b1011);
    SetDemoRecordLength(10);
    StartDemoRun();
    const auto blocks = Decode(ReadRun());
    int data = 0;
    for (const TBlock& b : blocks)
        if (b.code == 0) ++data;
    EXPECT_EQ(data, 30);

    SetAcquisitionRunning(false);
    SetDemoRecordLength(0);
    StartDemoRun();
    const std::vector<uint16_t> w = ReadRun();
    ASSERT_EQ(w.size(), 7u);
    EXPECT_EQ(w[1], kWordTriggerBlock);
    EXPECT_EQ(w[6], kWordEndOfSignal);
}

TEST_F(DemoStream, FreeRunWithoutTriggerMarksTheInterpolatorCode)
{
    SetDemoTrigStyle(gss::gtsIntClock);
    SetDemoIntClkPeriod(1e-6);
    SetDemoRecordLength(4);
    StartDemoRun();
    const std::vector<uint16_t> w = ReadRun();
    ASSERT_GE(w.size(), 5u);
    EXPECT_EQ(w[4], 0xFFFF);
    EXPECT_FALSE(DemoTriggered());
}

TEST_F(DemoStream, RandomSamplingCountsItsPasses)
{
    SetDemoSamplingMode(1);
    SetDemoRandomExpandFactor(5);
    SetDemoRecordLength(100);
    StartDemoRun();
    EXPECT_EQ(DemoPassesLimit(), 5);
    int triggers = 0, data = 0;
    for (const TBlock& b : Decode(ReadRun())) {
        triggers += b.code == kWordTriggerBlock;
        data += b.code == 0;
    }
    EXPECT_EQ(triggers, 5);
    EXPECT_EQ(data, 500);

    // Too many points for the queue share: one trigger only.
    SetAcquisitionRunning(false);
    SetDemoRecordLength(12000);
    StartDemoRun();
    triggers = 0;
    for (const TBlock& b : Decode(ReadRun())) triggers += b.code == kWordTriggerBlock;
    EXPECT_EQ(triggers, 1);
}

TEST_F(DemoStream, ZoneFilterKeepsOrGivesUpOnMoments)
{
    SetDemoSamplingMode(1);
    SetDemoRandomExpandFactor(1);
    SetDemoRecordLength(4);
    SetDemoFastRandomEnable(true);
    SetDemoFastRandomFilter(rifInside);
    SetDemoFastRandomZoneLo(20000);
    SetDemoFastRandomZoneHi(30000);
    StartDemoRun();
    std::vector<uint16_t> w = ReadRun();
    ASSERT_GE(w.size(), 5u);
    EXPECT_GE(w[4], 20000);
    EXPECT_LT(w[4], 30000);

    // An empty zone accepts no moment: the run still starts instead of hanging.
    SetAcquisitionRunning(false);
    SetDemoFastRandomZoneLo(30000);
    SetDemoFastRandomZoneHi(30000);
    StartDemoRun();
    w = ReadRun();
    EXPECT_EQ(w.back(), kWordEndOfSignal);
}

TEST_F(DemoStream, PeakDetectPairsAreTheExtremesInTimeOrder)
{
    // Without noise and jitter the peak-detect run samples exactly what a plain
    // run at half the point time samples, so its pairs can be recomputed.
    for (auto& n : src.Settings.Gen[0].Noise) n = 0;
    src.Settings.Gen[0].Jitter = 0;
    src.Settings.Gen[0].Frequency = 2e6;
    const int R = 64;

    GlobalRandom().Seed(7);
    SetDemoTimeByPoint(2e-8);
    SetDemoRecordLength(2 * R);
    StartDemoRun();
    std::vector<uint16_t> raw;
    for (const TBlock& b : Decode(ReadRun()))
        if (b.code == 0) raw.push_back(b.data);
    ASSERT_EQ(raw.size(), size_t(2 * R));

    SetAcquisitionRunning(false);
    GlobalRandom().Seed(7);
    SetDemoTimeByPoint(4e-8);
    SetDemoRecordLength(R);
    SetDemoPeakDetectRatio(4);
    StartDemoRun();
    std::vector<uint16_t> pd;
    for (const TBlock& b : Decode(ReadRun()))
        if (b.code == 0) pd.push_back(b.data);
    ASSERT_EQ(pd.size(), size_t(R));

    for (int p = 0; p < R / 2; ++p) {
        const uint16_t* q = &raw[size_t(4 * p)];
        int iMax = 0, iMin = 0;
        for (int k = 1; k < 4; ++k) {
            if (q[k] > q[iMax]) iMax = k;
            if (q[k] < q[iMin]) iMin = k;
        }
        const uint16_t first = iMin < iMax ? q[iMin] : q[iMax];
        const uint16_t second = iMin < iMax ? q[iMax] : q[iMin];
        EXPECT_EQ(pd[size_t(2 * p)], first) << p;
        EXPECT_EQ(pd[size_t(2 * p + 1)], second) << p;
    }
}

TEST_F(DemoStream, SegmentedRunStampsEachSegmentAndReadsThemOutAtTheEnd)
{
    SetDemoSegmented(true);
    SetDemoSegmentCount(3);
    SetDemoAcquiredChannels(0b11);
    SetDemoRecordLength(50);
    StartDemoRun();
    EXPECT_FALSE(IsDemoSegmentDataDue());
    const auto blocks = Decode(ReadSegmentedRun());
    // Per segment a time stamp and a trigger block, then the read-out: a start
    // and 50 point sets of two channels per segment, and the end.
    std::vector<uint64_t> stamps;
    int triggers = 0, starts = 0, data = 0, ends = 0;
    for (const TBlock& b : blocks) {
        if (b.code == kWordSegmentTimeStamp)
            stamps.push_back(b.extra[0] + (uint64_t(b.extra[1]) << 16) + (uint64_t(b.extra[2]) << 32));
        triggers += b.code == kWordTriggerBlock;
        starts += b.code == kWordSegmentStart;
        ends += b.code == kWordEndOfSignal;
        if (b.code == 0) {
            ++data;
            ExpectCode(b.data);
        }
    }
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(stamps[0], 500000u) << "2 ms in 4 ns ticks";
    for (int i = 1; i < 3; ++i) {
        const double gap = double(stamps[size_t(i)] - stamps[size_t(i - 1)]);
        EXPECT_GE(gap, 0.9 * 500000 - 1);
        EXPECT_LE(gap, 1.1 * 500000 + 1);
    }
    EXPECT_EQ(triggers, 3);
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(data, 300);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(blocks.back().code, kWordEndOfSignal);
    EXPECT_EQ(blocks[2 * 3].code, kWordSegmentStart) << "the read-out follows the live blocks";
}

TEST_F(DemoStream, SegmentStopEndsAfterTheCurrentSegment)
{
    SetDemoSegmented(true);
    SetDemoSegmentCount(5);
    SetDemoRecordLength(8);
    RequestDemoSegmentStop();
    StartDemoRun();
    int starts = 0, ends = 0;
    for (const TBlock& b : Decode(ReadSegmentedRun())) {
        starts += b.code == kWordSegmentStart;
        ends += b.code == kWordEndOfSignal;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(DemoMirrors().SegmentStop) << "the run consumed the request";
}

TEST_F(DemoStream, QueuesRefuseWordsPastTheirEnd)
{
    // 2001 segments need 20010 live words: the queue refuses the excess
    // instead of writing past its end.
    SetDemoSegmented(true);
    SetDemoSegmentCount(2001);
    SetDemoRecordLength(1);
    StartDemoRun();
    EXPECT_THROW(ReadSegmentedRun(), ERangeError);
    EXPECT_LE(DemoOutputBuffer().WordsSended(), TOutputBuffer::kLiveWords);

    TOutputBuffer b;
    for (int i = 0; i < TOutputBuffer::kSegmentWords; ++i) b.PutSegmentPointToBuff(8);
    EXPECT_THROW(b.PutSegmentPointToBuff(8), ERangeError);
}

TEST_F(DemoStream, RollModeDeliversOnePointSetPerStep)
{
    SetDemoSamplingMode(2);
    SetDemoTimeByPoint(1e-3);
    SetDemoRecordLength(100);
    StartDemoRun();
    std::vector<uint16_t> w;
    clock.AdvanceMs(10.5);
    while (IsDemoDataDue() && w.size() < 1000) w.push_back(GetDemoDataWord());
    EXPECT_EQ(w.size(), 11u);
    for (uint16_t c : w) ExpectCode(c);
}

TEST(DemoAdc, CodesClampInvertAndFollowTheOffset)
{
    FinalizeDemoInstrument();
    InitializeDemoInstrument();
    SetDemoChannelOffset(1, 0.25);
    SetDemoChannelInvert(2, true);
    struct Case { int ch; double v; uint16_t code; };
    const Case cases[] = {
        {0, 0.0, 20480},           {0, 2.0 * 0.51175, 36856}, {0, 5.0, 36856},   {0, -5.0, 4096},
        {0, std::nan(""), 4096},   {1, 0.25, 20480},          {1, 0.25 + 2.0, 36856},
        {2, -2.0 * 0.512, 36864},  {2, 0.0, 20480},           {2, 5.0, 4104},  // clipped at +0.51175 before the inversion
        {0, 0.001, 20496},  // 20480 + 16 = 20496, already a multiple of 8
    };
    for (const Case& c : cases) EXPECT_EQ(VoltsToDemoAdcCode(c.ch, c.v), c.code) << c.ch << " " << c.v;
}

// The codes of whole point sets are, word for word, the plain conversion of
// each voltage: the offset taken off, the full scale applied, clipped to
// -0.512 .. 0.51175 (NaN to the bottom), the inversion, 20480 + 32000 v
// rounded half to even, the low three bits cleared; the first channel first.
TEST(DemoAdc, PointSetCodesAreEachVoltagesCode)
{
    auto plain = [](double volts, double offset, double invFullScale, double sign) {
        double v = (volts - offset) * invFullScale;
        if (!(v >= -0.512)) v = -0.512;
        if (v > 0.51175) v = 0.51175;
        return uint16_t(int(std::nearbyint(20480 + 32000 * (v * sign))) & 0xFFF8);
    };
    const double invFullScale = 0.5;
    // Voltages at the clips and their neighbours, halves of a code, NaN and
    // infinities, then random ones over and past the range.
    std::vector<double> special = {0.0, -0.0, 1.0235, -1.024, std::nextafter(1.0235, 2.0), std::nextafter(-1.024, -2.0),
                                   std::nan(""), HUGE_VAL, -HUGE_VAL, 2 * 0.5 / 32000, 2 * 7.5 / 32000, -2 * 8.5 / 32000};
    TFastRandom r(31);
    for (const int channels : {2, 4}) {
        for (const int n : {1, 8, 37, 1000}) {  // whole groups of eight and a remainder
            SCOPED_TRACE(testing::Message() << channels << " channels, " << n << " points");
            std::vector<double> volts(size_t(channels) * size_t(n));
            for (size_t i = 0; i < volts.size(); ++i)
                volts[i] = i < special.size() ? special[i] : (2 * r.Uniform() - 1) * 1.5;
            const double offset[4] = {0, 0.25, -0.125, 0.3};
            const double sign[4] = {1, -1, 1, -1};
            std::vector<uint16_t> out(volts.size(), 0x1234);
            PutDemoPointSetCodes(channels, volts.data(), n, offset, invFullScale, sign, out.data());
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < channels; ++c) {
                    const double v = volts[size_t(c) * size_t(n) + size_t(k)];
                    ASSERT_EQ(out[size_t(k) * size_t(channels) + size_t(c)], plain(v, offset[c], invFullScale, sign[c]))
                        << "point " << k << " channel " << c << " volts " << v;
                }
        }
    }
}

TEST(DemoAdc, AdcInfoQuery)
{
    QString answer = QStringLiteral("untouched");
    AnswerDemoQuery(QStringLiteral("Ch3:GetAdcInfo?"), answer);
    EXPECT_EQ(answer, QStringLiteral("2,20480,32000"));
    answer = QStringLiteral("untouched");
    AnswerDemoQuery(QStringLiteral("ch1:GetSomething?"), answer);
    EXPECT_EQ(answer, QStringLiteral("untouched"));
    for (const char* bad : {"Ch5:GetAdcInfo?", "Ch1GetAdcInfo??", "Ch1:Get?", "XX1:GetAdcInfo?"})
        EXPECT_THROW(AnswerDemoQuery(QString::fromLatin1(bad), answer), EAssertionFailed) << bad;
}
