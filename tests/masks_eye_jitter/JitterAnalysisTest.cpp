// The pure parts of the jitter decomposition: edge classes, bit centres from
// slope flags, histogram spans and binning, and the zoom of the DDJ-versus-bit graph.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <vector>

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

namespace {

// Zeros and ones by turns, 10 points each with a two-point transition after them.
std::vector<double> AlternateBits(int bits)
{
    std::vector<double> v;
    for (int bit = 0; bit < bits; ++bit) {
        for (int i = 0; i < 10; ++i) v.push_back(bit % 2 ? 1.0 : 0.0);
        v.push_back(0.5);
        v.push_back(0.5);
    }
    return v;
}

} // namespace

TEST(JitterAnalysis, BitCentresLieBetweenTheTransitions)
{
    const std::vector<double> v = AlternateBits(6);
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

// Equivalent time may hand over records with points not filled (the absent
// value). They decide nothing: the slope flags and the bit centres of such a
// record are those of the whole record.
TEST(JitterAnalysis, UnfilledPointsLeaveTheBitCentresOfTheWholeRecord)
{
    constexpr double kAbsent = -3.4028234663852886e38;
    const std::vector<double> whole = AlternateBits(8);
    std::vector<bool> wholeSlopes;
    FlagSlopePoints(whole.data(), int(whole.size()), 0.66, 0.33, wholeSlopes);
    std::array<double, 50> wholeCentres{};
    ASSERT_EQ(BitCentresFromSlopes(wholeSlopes, wholeCentres), 8);
    const struct {
        const char* name;
        std::vector<int> unfilled;
    } rows[] = {
        {"inside a run of ones", {15, 16}},
        {"the first and the last point", {0, 95}},
        {"on a transition and beside it", {22, 23, 24}},
        {"every seventh point", {0, 7, 14, 21, 28, 35, 42, 49, 56, 63, 70, 77, 84, 91}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<double> v = whole;
        for (int i : r.unfilled) v[size_t(i)] = kAbsent;
        std::vector<bool> slopes;
        FlagSlopePoints(v.data(), int(v.size()), 0.66, 0.33, slopes);
        std::array<double, 50> centres{};
        ASSERT_EQ(BitCentresFromSlopes(slopes, centres), 8);
        for (int b = 0; b < 8; ++b) EXPECT_NEAR(centres[size_t(b)], wholeCentres[size_t(b)], 1.0) << "bit " << b;
    }
    // A record of nothing but unfilled points flags nothing.
    std::vector<double> none(40, kAbsent);
    std::vector<bool> slopes;
    FlagSlopePoints(none.data(), int(none.size()), 0.66, 0.33, slopes);
    EXPECT_EQ(std::count(slopes.begin(), slopes.end(), true), 0);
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

namespace {

// A repeating NRZ pattern as the instrument shows it with the pattern
// trigger: at pattern delay d, time 0 is the start of pattern bit d. The
// coarse view shows 50 bits; the fine views show one bit, centred on the
// edge into bit d, with points one twentieth of the (linear) edge apart and
// placed on the middles of the analysis' ten voltage bands, so that an edge
// without jitter reads the same at every point. Each record may be shifted
// in time by a jitter of its own.
class TPatternHost : public TJitterHost {
public:
    TPatternHost(std::vector<uint8_t> bits, double period, double jitter)
        : FBits(std::move(bits)), FT(period), FJitter(jitter) {}
    void Record(std::vector<double>& values, double& time0, double& timeStep) override
    {
        // Jitter as a repeating run of shifts of -2..2 steps.
        const double shift = FJitter * double(FRecords++ % 5 - 2);
        values.resize(size_t(FPoints));
        for (int i = 0; i < FPoints; ++i) values[size_t(i)] = Level(FT0 + FDt * i - shift);
        // Equivalent time leaves points unfilled, each record others.
        if (UnfilledEvery > 0)
            for (int i = FRecords % UnfilledEvery; i < FPoints; i += UnfilledEvery)
                values[size_t(i)] = -3.4028234663852886e38;
        time0 = FT0;
        timeStep = FDt;
    }
    int PatternDelay() override { return FDelay; }
    void SetPatternDelay(int bits) override { FDelay = std::min(bits, MaxDelay); }
    int StartConfiguration() override
    {
        FPoints = 1024;
        FDt = CoarseBits * FT / FPoints;
        FT0 = -0.25 * FT;
        return FPoints;
    }
    int FineConfiguration(double, double, double) override { return SetRecordLength(512); }
    int SetRecordLength(int) override
    {
        FPoints = 512;
        FDt = FT / FPoints;
        FT0 = -0.5 * FT + 0.5 * FDt;
        return FPoints;
    }
    bool TopAndBase(double& top, double& base) override
    {
        top = 1;
        base = 0;
        return true;
    }
    void ErrorMessage(const QString& text) override { Errors << text; }
    void OutputResults() override {}

    QStringList Errors;
    // Every so many points of a record are not filled (0: none).
    int UnfilledEvery = 0;
    // The bits the coarse view spans, and the trigger's largest pattern delay.
    double CoarseBits = 50.5;
    int MaxDelay = 1 << 20;

private:
    int Bit(int j) const
    {
        const int L = int(FBits.size());
        return FBits[size_t(((FDelay + j) % L + L) % L)];
    }
    double Level(double t) const
    {
        // The edge into bit j runs from j T - 10 steps to j T + 10 steps of the fine view.
        const double rise = 20 * FT / 512;
        const int j = int(std::floor(t / FT + 0.5));
        const double from = j * FT - rise / 2;
        if (t < from) return Bit(j - 1);
        if (t >= from + rise) return Bit(j);
        return Bit(j - 1) + (Bit(j) - Bit(j - 1)) * (t - from) / rise;
    }

    std::vector<uint8_t> FBits;
    double FT, FJitter;
    int FDelay = 0, FPoints = 0, FRecords = 0;
    double FDt = 0, FT0 = 0;
};

// PRBS5: x^5 + x^3 + 1, 31 bits.
std::vector<uint8_t> Prbs5()
{
    std::vector<uint8_t> prbs;
    unsigned r = 0x1F;
    for (int i = 0; i < 31; ++i) {
        prbs.push_back(uint8_t(r & 1));
        r = (r >> 1) | ((((r >> 0) ^ (r >> 2)) & 1) << 4);
    }
    return prbs;
}

} // namespace

// Edges without any jitter give the histograms no span: the spread of the
// edges is measured again, acquisition after acquisition, and the progress
// says why. The same pattern with jitter goes on to the edge positions.
TEST(JitterAnalysis, EdgesWithoutJitterAreMeasuredAgainAndTheProgressSaysWhy)
{
    const std::vector<uint8_t> prbs = Prbs5();
    const double period = 1e-9;
    for (const double jitter : {0.0, 1e-12}) {
        SCOPED_TRACE(jitter);
        TPatternHost host(prbs, period, jitter);
        TJ_Obj jitterObj(&host, 31, period, TJitterLevelSettings{});
        jitterObj.Start();
        int steps = 0;
        while (jitterObj.Phase() != jfFindLimitsOfHist && steps < 100000) {
            jitterObj.CalcJitter();
            ++steps;
        }
        ASSERT_EQ(jitterObj.Phase(), jfFindLimitsOfHist) << jitterObj.ProgressText().toStdString();
        // Every edge of the pattern once, and a good many more steps.
        for (int i = 0; i < 500 && jitterObj.Phase() == jfFindLimitsOfHist; ++i) jitterObj.CalcJitter();
        EXPECT_TRUE(host.Errors.isEmpty());
        if (jitter == 0) {
            EXPECT_EQ(jitterObj.Phase(), jfFindLimitsOfHist);
            EXPECT_TRUE(jitterObj.Waiting());
            EXPECT_EQ(jitterObj.ProgressText(), QStringLiteral("Edge spread: the edges show no jitter"));
        } else {
            EXPECT_EQ(jitterObj.Phase(), jfMeasDataDependedJitter) << jitterObj.ProgressText().toStdString();
            EXPECT_FALSE(jitterObj.Waiting());
        }
    }
}

// The analysis where it cannot go on by the method alone, on PRBS5 at 1 ns
// per bit with 1 ps of jitter: each row gives the phase it must reach, or
// the phase it stays in and the reason its progress gives.
TEST(JitterAnalysis, RecordsThatMissPointsGoOnAndAStandstillSaysWhy)
{
    const std::vector<uint8_t> prbs = Prbs5();
    const double period = 1e-9;
    const struct {
        const char* name;
        int unfilledEvery;
        double coarseBits;
        int maxDelay;
        TJitter_Phase phase;
        const char* why;  // null: the phase is reached and the analysis does not wait
    } rows[] = {
        {"every 20th point unfilled", 20, 50.5, 1 << 20, jfCalcSlopeCurves, nullptr},
        {"every 7th point unfilled", 7, 50.5, 1 << 20, jfCalcSlopeCurves, nullptr},
        // A bit period four times too short: the coarse view shows 12.6 bits.
        {"too few bits on the screen", 0, 50.5 / 4, 1 << 20, jfPred,
         "Levels and bit positions: fewer than 48 bits on the screen"},
        // The bit map asks for the delay of the pattern's last bit, 30.
        {"a delay the trigger cannot take", 0, 50.5, 23, jfBitMap,
         "Pattern delay: bit 30 lies beyond the trigger's delay range"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TPatternHost host(prbs, period, 1e-12);
        host.UnfilledEvery = row.unfilledEvery;
        host.CoarseBits = row.coarseBits;
        host.MaxDelay = row.maxDelay;
        TJ_Obj jitterObj(&host, 31, period, TJitterLevelSettings{});
        jitterObj.Start();
        for (int steps = 0; steps < 200 && jitterObj.Phase() < row.phase; ++steps) jitterObj.CalcJitter();
        // Many more acquisitions change nothing for a standstill.
        if (row.why)
            for (int steps = 0; steps < 50; ++steps) jitterObj.CalcJitter();
        EXPECT_EQ(jitterObj.Phase(), row.phase) << jitterObj.ProgressText().toStdString();
        EXPECT_EQ(jitterObj.Waiting(), row.why != nullptr);
        if (row.why) EXPECT_EQ(jitterObj.ProgressText(), QString::fromUtf8(row.why));
        EXPECT_TRUE(host.Errors.isEmpty()) << host.Errors.join(QLatin1Char('|')).toStdString();
    }
}
