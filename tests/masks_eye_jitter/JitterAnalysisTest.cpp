// The pure parts of the jitter decomposition: edge classes, bit centres from
// slope flags, histogram spans and binning, and the zoom of the DDJ-versus-bit graph.
#include <gtest/gtest.h>

#include "masks_eye_jitter/JitterAnalysis.h"
#include "platform/Errors.h"

TEST(JitterAnalysis, EdgeClassesOfShortPatterns)
{
    struct Row {
        std::vector<uint8_t> bits;
        int bit;
        TClassOfSlope expected;
    } rows[] = {
        {{0, 0, 1, 1}, 0, Fall0011}, {{0, 0, 1, 1}, 1, NoSlope0}, {{0, 0, 1, 1}, 2, Rise1100},
        {{0, 0, 1, 1}, 3, NoSlope1}, {{0, 1}, 0, Fall0101},       {{0, 1}, 1, Rise1010},
        // 1,0,0,0,0 then a one: a rise after four zeros, the oldest bit first.
        {{1, 0, 0, 0, 0, 1, 1}, 5, Rise0000},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ClassOfSlopeAt(r.bits.data(), int(r.bits.size()), r.bit), r.expected)
            << "pattern of " << r.bits.size() << " bits, bit " << r.bit;
}

TEST(JitterAnalysis, BitCentresLieBetweenTheTransitions)
{
    // Ones and zeros of 10 points with a two-point transition between them.
    std::vector<double> v;
    for (int bit = 0; bit < 6; ++bit) {
        for (int i = 0; i < 10; ++i) v.push_back(bit % 2 ? 1.0 : 0.0);
        v.push_back(0.5);
        v.push_back(0.5);
    }
    std::vector<bool> slopes;
    FlagSlopePoints(v.data(), int(v.size()), 0.66, 0.33, slopes);
    EXPECT_TRUE(slopes[0]) << "the end points of a run are slope points";
    EXPECT_FALSE(slopes[5]);
    std::array<double, 50> centres{};
    // Run centres at 0, 10.5, 22.5, ...: the bits between them.
    const int bits = BitCentresFromSlopes(slopes, centres);
    EXPECT_EQ(bits, 6);
    EXPECT_DOUBLE_EQ(centres[1], (10.5 + 22.5) / 2);
    EXPECT_EQ(centres[6], -2);
}

TEST(JitterAnalysis, HistogramSpansFollowTheLargerPart)
{
    // Mostly random: the DDJ part gets its own narrow span.
    TJitterSpans s = JitterHistSpans(-1e-12, 1e-12, -100e-12, 100e-12, 20e-12);
    EXPECT_NEAR(s.Total, 200e-12, 1e-18);  // (1.3 + 100) x 2.2 = 222.9 ps, E12 below
    EXPECT_LT(s.DDJ, s.Total);
    EXPECT_DOUBLE_EQ(s.RJ, s.Total);
    // Decreasing edge means give the same span as increasing ones.
    const TJitterSpans a = JitterHistSpans(-40e-12, 10e-12, -10e-12, 10e-12, 3e-12);
    const TJitterSpans b = JitterHistSpans(-10e-12, 40e-12, -10e-12, 10e-12, 3e-12);
    EXPECT_DOUBLE_EQ(a.Total, b.Total);
    // Without any spread there is no span: never an empty DDJ or RJ span beside a total one.
    s = JitterHistSpans(0, 0, -50e-12, 50e-12, 10e-12);
    EXPECT_GT(s.DDJ, 0);
}

TEST(JitterAnalysis, HistogramBinsAndRefusesAnEmptySpan)
{
    TJitterHist h(QStringLiteral("RJ Hist"));
    EXPECT_THROW(h.AddPointTime(1e-12), EAssertionFailed);
    h.ResetHist();
    h.SetFullTime(513e-12);
    h.AddPointTime(0);
    h.AddPointTime(0);
    h.AddPointTime(1);  // far beyond the span: the last bin
    EXPECT_EQ(h.Bin(256) + h.Bin(257), 2u);
    EXPECT_EQ(h.Bin(512), 1u);
    EXPECT_EQ(h.GetMaxHighOfHist(), 2u);
    EXPECT_EQ(h.GetAllHistPoints(), 3);
}

TEST(JitterAnalysis, ZoomOfTheBitGraph)
{
    TBitRange r{0, 126, 1};
    ZoomOutBitRange(r, 127);
    EXPECT_EQ(r.Bit0, 0);
    EXPECT_EQ(r.BitLast, 126) << "no zoom out of the whole pattern";
    ZoomInBitRange(r, 127, 43 + 200, 451);
    EXPECT_EQ(r.BitLast - r.Bit0 + 1, 31);
    EXPECT_EQ(r.Expand, 4);
    const TBitRange once = r;
    ZoomInBitRange(r, 127, 43, 451);
    EXPECT_EQ(r.Bit0, once.Bit0) << "32 bits or fewer do not zoom further";
    EXPECT_EQ(r.BitLast, once.BitLast);
    ZoomOutBitRange(r, 127);
    EXPECT_EQ(r.Expand, 1);
    EXPECT_EQ(r.BitLast - r.Bit0 + 1, 127);
}
