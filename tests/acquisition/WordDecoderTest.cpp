// Decoding hand-made word streams as an instrument delivers them: channel
// turns, special codes, blocks split anywhere, and malformed streams.
#include "AcqFixture.h"

#include <cmath>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcquisitionCommands.h"
#include "acquisition/RunState.h"
#include "acquisition/Segments.h"
#include "calibration/CalibrationServices.h"
#include "platform/Errors.h"

namespace {

constexpr double A = kAbsentPoint;

struct WordDecoder : AcqFixture {
    void SetUp() override
    {
        AcqFixture::SetUp();
        // 50 points of 2 ns, trigger at 10 %: pre-trigger 5 + 3 margin points.
        SetTBModeLenResolution(smsRealTime, 50, 2e-9);
        SetInterpLevels(10000, 50000);
    }
    // code (volts) of the nominal ADC: 2 V over 32000 codes, zero at 20480
    static uint16_t Code(double v) { return uint16_t(20480 + v / 2.0 * 32000); }
    static std::vector<uint16_t> Timing(uint32_t coarse, uint16_t interp)
    {
        return {0, 7453, uint16_t(coarse & 0xFFFF), uint16_t(coarse >> 16), interp};
    }
    static void Append(std::vector<uint16_t>& to, const std::vector<uint16_t>& w) { to.insert(to.end(), w.begin(), w.end()); }
    static std::vector<double> Points(int c, int n)
    {
        return std::vector<double>(SignalObj(c).FReVAW.begin(), SignalObj(c).FReVAW.begin() + n);
    }
};

TEST_F(WordDecoder, ChannelsTakeTurnsAndEndOfSignalStopsTheBlock)
{
    EnableChannels(0b0101);
    PrepareHandMadeRun(0b0101);
    std::vector<uint16_t> w = Timing(10, 10000);  // coarse 0, interpolator at its low end
    for (int i = 0; i < 20; ++i) {
        w.push_back(Code(0.01 * i));   // Ch1
        w.push_back(Code(-0.01 * i));  // Ch3
    }
    Append(w, {0, 2827, Code(0.5), Code(0.5)});
    FeedBlock(w);
    EXPECT_FALSE(AcquisitionRunning()) << "the end of signal clears the receiving mark";
    EXPECT_EQ(AcqPassCount, 1);
    EXPECT_EQ(GetSingalBuffer().ReadyAllPoints(), 2u) << "words after the end are not decoded";
    // Pre-trigger 8 points at 2 ns and a trigger at the interpolator's low end:
    // the series starts 16 ns before the trigger, its first 3 samples lie
    // before the record's left edge (-10 ns) and are skipped.
    EXPECT_EQ(SignalObj(0).PointsBeforeLeft(), 3);
    EXPECT_NEAR(SignalObj(0).FactFirstPointTime(), -10e-9, 1e-12);
    for (int i = 0; i < 17; ++i) {
        EXPECT_NEAR(SignalObj(0).FReVAW[size_t(i)], 0.01 * (i + 3), 3e-4) << i;
        EXPECT_NEAR(SignalObj(2).FReVAW[size_t(i)], -0.01 * (i + 3), 3e-4) << i;
    }
    EXPECT_EQ(SignalObj(0).FReVAW[17], A);
    EXPECT_EQ(SignalObj(1).FReVAW[0], A) << "channel 2 is not acquired";
    EXPECT_EQ(sink.Finished, 2) << "both acquired traces are finished";
    EXPECT_EQ(sink.OpenUpdates, 0);
}

TEST_F(WordDecoder, SplitBlocksDecodeLikeOneBlock)
{
    EnableChannels(0b0011);
    std::vector<uint16_t> w;
    Append(w, {0, 0x3A02, 0, 0x0000});  // status block, status word 0
    Append(w, Timing(12, 30000));
    Append(w, {0, 11308, 0, 2827});     // a 32-bit value whose words look like an end code
    for (int i = 0; i < 60; ++i) w.push_back(Code(std::sin(i * 0.3) * 0.4));
    Append(w, {0, 0});                  // code 0: no sample, no effect
    Append(w, {0, 5654, 0, 10023, 0, 1234});
    for (int i = 0; i < 20; ++i) w.push_back(Code(0.2));
    Append(w, {0, 2827});

    PrepareHandMadeRun(0b0011);
    GlobalRandom().Seed(1);
    FeedBlock(w);
    ASSERT_FALSE(AcquisitionRunning());
    const std::vector<double> whole0 = Points(0, 50), whole1 = Points(1, 50);
    const double first = SignalObj(0).FactFirstPointTime();

    TFastRandom cut(7);
    for (int round = 0; round < 30; ++round) {
        SignalObj(0).ClearAllPoints();
        SignalObj(1).ClearAllPoints();
        PrepareHandMadeRun(0b0011);
        size_t at = 0;
        while (at < w.size()) {
            const size_t n = std::min(w.size() - at, size_t(1 + cut.Int(7)));
            FeedBlock(std::vector<uint16_t>(w.begin() + long(at), w.begin() + long(at + n)));
            at += n;
        }
        ASSERT_FALSE(AcquisitionRunning()) << "round " << round;
        EXPECT_NEAR(SignalObj(0).FactFirstPointTime(), first, 1e-12);
        const std::vector<double> p0 = Points(0, 50), p1 = Points(1, 50);
        for (size_t i = 0; i < p0.size(); ++i) {
            ASSERT_EQ(p0[i] == A, whole0[i] == A) << "round " << round << " point " << i;
            if (p0[i] != A) {
                ASSERT_NEAR(p0[i], whole0[i], 6e-4);
            }
            if (p1[i] != A) {
                ASSERT_NEAR(p1[i], whole1[i], 6e-4);
            }
        }
    }
    EXPECT_EQ(sink.OpenUpdates, 0);
}

TEST_F(WordDecoder, ChannelsGetTheirWordsInTurnAroundEscapesAnywhere)
{
    // Channel c of set i carries 1000 (c + 1) + i; escaped codes sit between
    // any two data words, inside sets too (often, or rarely enough for long
    // runs of whole sets), and blocks end anywhere.
    constexpr int kSets = 300;
    for (const int mask : {0b1111, 0b0011, 0b0101, 0b1010, 0b0111, 0b0100}) {
        for (const int escapeEvery : {37, 997}) {
            SCOPED_TRACE(testing::Message() << "channels " << mask << ", an escape every " << escapeEvery << " words");
            EnableChannels(uint8_t(mask));
            std::vector<uint16_t> w = Timing(10, 10000);
            for (int i = 0, k = 0; i < kSets; ++i)
                for (int c = 0; c < 4; ++c) {
                    if (!(mask & (1 << c))) continue;
                    if (k % escapeEvery == 5) Append(w, {0, 5654});
                    if (k % (escapeEvery * 3) == 50) Append(w, {0, 0x3A01, 7});
                    w.push_back(uint16_t(1000 * (c + 1) + i));
                    ++k;
                }
            Append(w, {0, 2827});
            for (size_t cut : {w.size(), size_t(29), size_t(64), size_t(97)}) {
                SCOPED_TRACE(cut);
                PrepareHandMadeRun(uint8_t(mask));
                for (size_t at = 0; at < w.size(); at += cut)
                    FeedBlock(std::vector<uint16_t>(w.begin() + long(at), w.begin() + long(std::min(w.size(), at + cut))));
                ASSERT_FALSE(AcquisitionRunning());
                for (int c = 0; c < 4; ++c) {
                    if (!(mask & (1 << c))) continue;
                    ASSERT_EQ(InputBuffer(c)->WrittenCount(), uint32_t(kSets)) << "channel " << c;
                    for (int i = 0; i < kSets; ++i)
                        ASSERT_EQ(InputBuffer(c)->GetVal(uint32_t(i)), 1000 * (c + 1) + i) << c << " " << i;
                }
            }
        }
    }
}

TEST_F(WordDecoder, StreamLongerThanTheBuffersIsCutAndReportedOnce)
{
    EnableChannels(0b0011);
    PrepareHandMadeRun(0b0011);
    std::vector<uint16_t> w = Timing(10, 10000);
    const uint32_t sets = TInputSignalBuff::kCapacity + 5;
    for (uint32_t i = 0; i < sets; ++i) {
        w.push_back(Code(0.1));
        w.push_back(Code(-0.1));
    }
    Append(w, {0, 2827});
    uint32_t used = 0;
    EXPECT_TRUE(DecodeWords(w.data(), uint32_t(w.size()), used));
    EXPECT_EQ(used, w.size());
    EXPECT_EQ(InputBuffer(0)->WrittenCount(), TInputSignalBuff::kCapacity);
    EXPECT_EQ(InputBuffer(1)->WrittenCount(), TInputSignalBuff::kCapacity);
    QStringList shown;
    for (const auto& d : platform::HeadlessDialogs()->Shown()) shown << d.Text;
    EXPECT_EQ(shown, QStringList({QStringLiteral("PutNextChPoint : x = 250041"),
                                  QStringLiteral("PutNextChPoint : x = 250041")}))
        << "once per buffer and acquisition";
}

TEST_F(WordDecoder, HighResolutionChannelBesideAPlainOneInBlocksCutAnywhere)
{
    // Ch1 averages windows of 4 codes (13 bits), Ch2 is plain: a step on Ch1
    // becomes a ramp of window means, whatever the blocks.
    EnableChannels(0b0011);
    SetAcqModeRaw(6);  // HighRes
    SetAcqHiResChs(0b0001);
    SetAcqHiResBits(13);
    std::vector<uint16_t> w = Timing(10, 10000);
    for (int i = 0; i < 40; ++i) {
        w.push_back(Code(i < 20 ? 0.0 : 0.4));
        w.push_back(Code(0.01 * i));
    }
    Append(w, {0, 2827});
    for (size_t cut : {w.size(), size_t(7)}) {
        SCOPED_TRACE(cut);
        PrepareHandMadeRun(0b0011);
        ASSERT_TRUE(InputBuffer(0)->IsHiRes());
        ASSERT_FALSE(InputBuffer(1)->IsHiRes());
        for (size_t at = 0; at < w.size(); at += cut)
            FeedBlock(std::vector<uint16_t>(w.begin() + long(at), w.begin() + long(std::min(w.size(), at + cut))));
        ASSERT_FALSE(AcquisitionRunning());
        // Record point i holds buffer value i + 3; the means of codes 17..20, 18..21, 19..22.
        EXPECT_NEAR(SignalObj(0).FReVAW[14], 0.0, 3e-4);
        EXPECT_NEAR(SignalObj(0).FReVAW[15], 0.1, 3e-4);
        EXPECT_NEAR(SignalObj(0).FReVAW[16], 0.2, 3e-4);
        EXPECT_NEAR(SignalObj(0).FReVAW[17], 0.3, 3e-4);
        EXPECT_NEAR(SignalObj(0).FReVAW[18], 0.4, 3e-4);
        for (int i = 0; i < 30; ++i) EXPECT_NEAR(SignalObj(1).FReVAW[size_t(i)], 0.01 * (i + 3), 3e-4) << i;
    }
    SetAcqModeRaw(0);
}

TEST_F(WordDecoder, StatusAndCountedBlocks)
{
    EnableChannels(0b0001);
    const struct {
        const char* name;
        std::vector<uint16_t> words;
        uint16_t status;
        int samples;  // data words that reached the channel buffer
    } cases[] = {
        {"status word after a leading 0", {0, 0x3A02, 0, 0x0001, 100, 200}, 1, 2},
        {"0x3A05 takes five words", {0, 0x3A05, 7, 0, 5, 5, 5, 100}, 0, 1},
        {"0x3A00 still takes one word", {0, 0x3A00, 9, 100, 200}, 0, 2},
        {"a counted block of 0x3A20 (48 words) swallows them all", {0, 0x3A20}, 0, 0},
        {"unknown codes carry nothing", {0, 4444, 100, 0, 65535, 200}, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrepareHandMadeRun(0b0001);
        AcqStatusWord = 0;
        std::vector<uint16_t> w = c.words;
        if (w.size() == 2) w.insert(w.end(), 48, 0);  // 48 zero words: no escapes, no samples
        FeedBlock(w);
        EXPECT_EQ(AcqStatusWord, c.status);
        EXPECT_EQ(InputBuffer(0)->WrittenCount(), uint32_t(c.samples));
        EXPECT_FALSE(SpecCodeObj().FReceivingAdditionalCommandData);
        EXPECT_TRUE(AcquisitionRunning());
    }
}

TEST_F(WordDecoder, CoarseCounterAndNoFineTiming)
{
    EnableChannels(0b0001);
    // A slow record (1 ms per point) leaves room for large coarse counts:
    // the delay is coarse x 2 ns plus the interpolator part.
    SetTrigPosPercent(0);
    SetTBModeLenResolution(smsRealTime, 50, 1e-3);
    const struct {
        uint32_t raw;
        int64_t coarse;
    } cases[] = {{0, 555}, {5, 10005}, {100, 90}, {70000, 69990}};
    for (const auto& c : cases) {
        PrepareHandMadeRun(0b0001);
        std::vector<uint16_t> w = Timing(c.raw, 10000);
        Append(w, {100, 100, 100, 100, 0, 2827});
        FeedBlock(w);
        EXPECT_NEAR(SignalObj(0).FactFirstPointTime(), double(c.coarse) * 2e-9, 1e-12) << c.raw;
    }

    // Real-time Average ignores coarse count and interpolator: only the pre-trigger offset is left.
    SetTrigPosPercent(10);
    SetTBModeLenResolution(smsRealTime, 50, 4e-9);
    SetAcqModeRaw(1);
    for (uint16_t interp : {10000, 30000, 49999}) {
        PrepareHandMadeRun(0b0001);
        std::vector<uint16_t> w = Timing(3, interp);
        Append(w, {100, 100, 100, 100, 100, 0, 2827});
        FeedBlock(w);
        EXPECT_NEAR(SignalObj(0).FactFirstPointTime(), -20e-9, 1e-15) << interp;
        EXPECT_EQ(SignalObj(0).PointsBeforeLeft(), 3);
    }
    SetAcqModeRaw(0);
}

TEST_F(WordDecoder, RandomSeriesInterleaveIntoTheRecord)
{
    EnableChannels(0b0001);
    // 500 points of 0.5 ns: interleave factor 4, 125 points per pass.
    SetTrigPosPercent(0);
    ASSERT_TRUE(SetTBModeLenResolution(smsRandom, 500, 5e-10)) << GetTBSetMessage().toStdString();
    ASSERT_EQ(GetRandomInterleaveFactor(), 4);
    PrepareHandMadeRun(0b0001);
    // Interpolator codes placing the trigger 0.1, 0.6, 1.1 and 1.6 ns into the
    // granule: series offsets 0, 1, 2, 3 (in 0.5 ns points).
    std::vector<uint16_t> w;
    for (int s = 0; s < 4; ++s) {
        const uint16_t code = uint16_t(10000 + (0.1 + 0.5 * s) / 2.0 * 40000);
        Append(w, Timing(10, code));
        for (int i = 0; i < 131; ++i) w.push_back(Code(0.01 * s + 0.002 * i));
    }
    Append(w, {0, 2827});
    FeedBlock(w);
    EXPECT_EQ(AcqPassCount, 4) << "three new series after data plus the end of signal";
    for (int i = 0; i < 500; ++i) {
        const int series = i % 4, sample = i / 4;
        ASSERT_NEAR(SignalObj(0).FReVAW[size_t(i)], 0.01 * series + 0.002 * (sample + 3), 3e-4) << i;
    }
    EXPECT_EQ(SignalObj(0).FactFirstPointTime(), 0.0);
    EXPECT_EQ(sink.NewParts, 3);
}

// The miniature traces of the channel zones follow a running acquisition at
// most 15 times a second: looked at once a block has been placed, they show
// every series of it, and a block within 1/15 s of the last look shows nothing.
TEST_F(WordDecoder, ChannelPreviewsShowWholeBlocksAtMostFifteenTimesASecond)
{
    static int looks;
    static bool lastSeriesSeen;
    looks = 0;
    const auto saved = UpdateChannelTopTextPreviewsHook.Get();
    UpdateChannelTopTextPreviewsHook.Set([] {
        ++looks;
        // Index 3: the first sample of the block's last series.
        lastSeriesSeen = !IsAbsentPoint(SignalObj(0).FReVAW[3]);
    });
    EnableChannels(0b0001);
    SetTrigPosPercent(0);
    ASSERT_TRUE(SetTBModeLenResolution(smsRandom, 500, 5e-10)) << GetTBSetMessage().toStdString();
    // Four series a block, at offsets 0 to 3 on the raster of four.
    std::vector<uint16_t> w;
    for (int s = 0; s < 4; ++s) {
        Append(w, Timing(10, uint16_t(10000 + (0.1 + 0.5 * s) / 2.0 * 40000)));
        for (int i = 0; i < 131; ++i) w.push_back(Code(0.01 * s));
    }
    Append(w, {0, 2827});
    // Well past any look of an earlier test.
    clock.AdvanceMs(1e7);
    const struct {
        double afterMs;
        int looks;
    } blocks[] = {{0, 1}, {0, 1}, {30, 1}, {40, 2}, {100, 3}};
    for (const auto& b : blocks) {
        clock.AdvanceMs(b.afterMs);
        PrepareHandMadeRun(0b0001);
        lastSeriesSeen = false;
        FeedBlock(w);
        EXPECT_EQ(looks, b.looks) << b.afterMs;
    }
    EXPECT_TRUE(lastSeriesSeen);
    UpdateChannelTopTextPreviewsHook.Set(saved);
}

TEST_F(WordDecoder, MalformedStreamsNeverCrash)
{
    TFastRandom rnd(31337);
    for (int round = 0; round < 300; ++round) {
        const uint8_t mask = uint8_t(1 + rnd.Int(15));
        EnableChannels(mask);
        PrepareHandMadeRun(mask);
        std::vector<uint16_t> w;
        const int len = 1 + rnd.Int(3000);
        for (int i = 0; i < len; ++i) {
            const int r = rnd.Int(100);
            if (r < 4) w.push_back(0);
            else if (r < 8) w.push_back(uint16_t(rnd.Int(5) == 0 ? 0x3A00 + rnd.Int(256) : 7453 + 15 * rnd.Int(2)));
            else if (r < 9) w.push_back(uint16_t(rnd.Int(65536)));
            else w.push_back(uint16_t(8 + 8 * rnd.Int(5000)));
        }
        // Feed in random pieces; the decoder may only end a signal or keep going.
        size_t at = 0;
        while (at < w.size()) {
            const size_t n = std::min(w.size() - at, size_t(1 + rnd.Int(500)));
            ASSERT_NO_THROW(FeedBlock(std::vector<uint16_t>(w.begin() + long(at), w.begin() + long(at + n))))
                << "round " << round;
            at += n;
            if (!AcquisitionRunning()) break;
        }
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 60; ++i) {
                const double v = SignalObj(c).FReVAW[size_t(i)];
                ASSERT_TRUE(v == A || (v > -1.3 && v < 2.9)) << "round " << round << " ch " << c << " point " << i;
            }
    }
    EXPECT_EQ(sink.OpenUpdates, 0);
}

} // namespace

// A segmented stream: time stamps and timing codes first, then each segment's
// data after its start code. Segments beyond the asked count (one here) are
// dropped, never written past the segment table.
TEST_F(WordDecoder, SegmentsBeyondTheAskedCountAreDropped)
{
    EnableChannels(0b0001);
    SetAcqModeRaw(7);
    SetSegmentCount(1);
    PrepareHandMadeRun(0b0001);
    ResetSegmentCounters();
    std::vector<uint16_t> w;
    for (uint16_t stamp : {1000, 2000, 3000}) {
        Append(w, {0, 20046, stamp, 0, 0});
        Append(w, Timing(10, 10000));
    }
    for (int seg = 0; seg < 3; ++seg) {
        Append(w, {0, 21331});
        for (int i = 0; i < 50; ++i) w.push_back(Code(0.01 * (seg + 1)));
    }
    Append(w, {0, 2827});
    FeedBlock(w);
    EXPECT_FALSE(AcquisitionRunning());
    EXPECT_EQ(AcqSegmentCounter, 0);
    EXPECT_TRUE(SegmentOverflowInLastRun());
    TSignalObj& s = SignalObj(0);
    ASSERT_TRUE(s.SegmentedSignal());
    EXPECT_EQ(s.NumberOfSegment(), 1);
    s.SetCurrentSegment(0);
    EXPECT_NEAR(s.GetCurrSegmentTriggerTime(), 4e-6, 1e-15) << "1000 ticks of 4 ns";
    EXPECT_NEAR(SegmentTriggerTime(0), 4e-6, 1e-15);
    EXPECT_NEAR(s.GetReAbs(10), 0.01, 3e-4);
    SetAcqModeRaw(0);
}
