// The simulator's serial-data, step-response and generator computations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "instrument/demo/GssSerialData.h"
#include "instrument/demo/GssSimulator.h"
#include "instrument/demo/GssTrig.h"
#include "platform/Errors.h"
#include "platform/Random.h"

using namespace gss;

TEST(DemoGssPrbs, EveryOrderIsMaximalLengthAndFollowsItsTaps)
{
    for (int order = 5; order <= 15; ++order) {
        SCOPED_TRACE(order);
        const int L = (1 << order) - 1;
        EXPECT_EQ(GetGssPatternLength(order - 5), L);
        EXPECT_EQ(GetGssPatternOrder(order - 5), order);
        std::vector<uint8_t> bits(size_t(2 * L));
        GenerateGssPrbsBits(order, 2 * L, bits.data());
        int ones = 0;
        for (int i = 0; i < L; ++i) {
            ASSERT_EQ(bits[size_t(i)], bits[size_t(i + L)]) << i;
            ones += bits[size_t(i)];
        }
        EXPECT_EQ(ones, 1 << (order - 1)) << "a maximal-length sequence has 2^(n-1) ones";
        // No shorter period divides the pattern.
        for (int p = 1; p < L; ++p) {
            if (L % p) continue;
            bool periodic = true;
            for (int i = 0; i + p < L && periodic; ++i) periodic = bits[size_t(i)] == bits[size_t(i + p)];
            EXPECT_FALSE(periodic) << p;
        }
    }
}

TEST(DemoGssPrbs, Prbs7IsX7PlusX6FromAllOnes)
{
    std::vector<uint8_t> b(127);
    GenerateGssPrbsBits(7, 127, b.data());
    // The register starts with ones in every earlier position, so the first
    // bits are 1 xor 1 = 0 until the zeros reach the taps.
    EXPECT_EQ(b[0], 0);
    for (int i = 7; i < 127; ++i) ASSERT_EQ(b[size_t(i)], b[size_t(i - 7)] ^ b[size_t(i - 6)]) << i;
}

TEST(DemoGssPrbs, Pam4SymbolsAreGrayCodedBitPairs)
{
    std::vector<uint8_t> bits(127), sym(127);
    GenerateGssPrbsBits(7, 127, bits.data());
    BuildGssPam4Symbols(2, 7, 127, bits.data(), sym.data());
    // Symbol i pairs bit i + 3 (more significant) with bit i: 00 0, 01 1, 11 2, 10 3.
    const int gray[2][2] = {{0, 1}, {3, 2}};
    std::set<int> seen;
    for (int i = 0; i < 127; ++i) {
        ASSERT_EQ(sym[size_t(i)], gray[bits[size_t((i + 3) % 127)]][bits[size_t(i)]]) << i;
        seen.insert(sym[size_t(i)]);
    }
    EXPECT_EQ(seen.size(), 4u);

    // A table pattern comes from the fixed tables.
    std::vector<uint8_t> sq(16);
    BuildGssPam4Symbols(tpSquare, 4, 16, nullptr, sq.data());
    EXPECT_EQ(sq[0], 3);
    EXPECT_EQ(sq[15], 0);
}

namespace {

TGssSerialRecord Nrz(double dcd, double T, TGssPulseShape& shape)
{
    shape = BuildGssPulseShape(T / 2, 0.005 * T, 0.005 * T, 0, 0, 0, 100);
    TGssSerialRecord r;
    TGssSerialParams p;
    p.TestPatt = 2;  // PRBS7
    p.DcdUI = dcd;
    BuildGssSerialRecord(r, p, shape, T);
    return r;
}

} // namespace

TEST(DemoGssSerial, NrzBitsSitOnWholeUnitIntervals)
{
    const double T = 1e-9;
    TGssPulseShape shape;
    const TGssSerialRecord r = Nrz(0, T, shape);
    ASSERT_EQ(r.Length, 127);
    for (int i = 0; i < 127; ++i) {
        ASSERT_NEAR(GssNrzRzValue(r, shape, T, i + 0.5), r.Bits[size_t(i)], 1e-9) << i;
        ASSERT_NEAR(GssNrzRzValue(r, shape, T, i + 0.98), r.Bits[size_t(i)], 1e-9) << i;
    }
    // Positions beyond the pattern wrap.
    EXPECT_NEAR(GssNrzRzValue(r, shape, T, 127 + 3.5), r.Bits[3], 1e-9);
}

TEST(DemoGssSerial, DutyCycleDistortionLengthensOnes)
{
    const double T = 1e-9;
    TGssPulseShape shape;
    const TGssSerialRecord plain = Nrz(0, T, shape);
    const TGssSerialRecord dcd = Nrz(0.1, T, shape);
    int checked = 0;
    for (int i = 1; i + 1 < 127; ++i) {
        if (plain.Bits[size_t(i)] == 1 && plain.Bits[size_t(i + 1)] == 0) {
            // The one holds 0.1 UI into the next bit, the zero after it is 0.1 UI shorter.
            EXPECT_NEAR(GssNrzRzValue(dcd, shape, T, i + 1.05), 1.0, 1e-9);
            EXPECT_LT(GssNrzRzValue(plain, shape, T, i + 1.05), 0.5);
            ++checked;
        }
    }
    EXPECT_GT(checked, 10);
}

TEST(DemoGssSerial, SubRateJitterWithSmallDividerStaysFinite)
{
    const double T = 1e-9;
    TGssPulseShape shape = BuildGssPulseShape(T / 2, 0.05 * T, 0.05 * T, 0, 0, 0, 100);
    TGssSerialRecord r;
    TGssSerialParams p;
    p.TestPatt = 0;
    p.SrjUI = 0.1;
    p.SubRateDiv = 0;  // brought to the smallest divider, never a division by zero
    BuildGssSerialRecord(r, p, shape, T);
    EXPECT_EQ(r.SubRateDiv, 2);
    EXPECT_TRUE(r.SubRateActive);
    for (double x = 0; x < 31; x += 0.37) ASSERT_TRUE(std::isfinite(GssNrzRzValue(r, shape, T, x)));
}

// Samples of a pattern taken many at a time are bit for bit the samples taken
// one at a time, whose bit is found by the plain table walk: for NRZ and RZ,
// with droop, shifted edges and patterns short enough for their bits to be
// held in registers (up to 32 and up to 64 bits) and longer, at every bit
// including the last three of the pattern, before its start and one pattern on.
TEST(DemoGssSerial, BlocksOfSamplesAreTheSamplesOneByOne)
{
    const double T = 1e-9;
    struct Case {
        const char* name;
        int testPatt, mode;
        double dcd, isij, droop, overshoot;
    };
    const Case cases[] = {
        {"NRZ PRBS7", 2, pmNRZ, 0, 0, 0, 0},
        {"NRZ with droop, shifted edges and overshoot", 2, pmNRZ, 0.08, 0.1, 0.1, 12},
        {"NRZ square pattern of 16 bits", tpSquare, pmNRZ, 0, 0, 0.05, 5},
        {"NRZ PRBS6 with droop and shifted edges", 1, pmNRZ, 0.05, 0.2, 0.07, 8},
        {"RZ table pattern of 62 bits with droop", tpJPo3B, pmRZ, 0, 0, 0.1, 0},
        {"RZ PRBS5 with droop", 0, pmRZ, 0, 0, 0.1, 10},
        {"NRZ with full droop", 0, pmNRZ, 0, 0, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TGssPulseShape shape = BuildGssPulseShape(T / 2, 0.3 * T, 0.25 * T, c.overshoot, c.overshoot, c.droop * 100, 100);
        TGssSerialRecord r;
        TGssSerialParams p;
        p.TestPatt = c.testPatt;
        p.Mode = c.mode;
        p.DcdUI = c.dcd;
        p.IsijUI = c.isij;
        BuildGssSerialRecord(r, p, shape, T);
        const int L = r.Length;
        std::vector<double> x;
        for (int i = 0; i < L; ++i)
            for (const double f : {0.02, 0.2, 0.5, 0.93}) x.push_back(i + f);
        TFastRandom rnd(31);
        for (int i = 0; i < 3000; ++i) x.push_back((rnd.Uniform() * 3 - 1) * L);
        x.push_back(r.Edges[0]);
        x.push_back(std::nextafter(r.Edges[0], -1.0));
        x.push_back(r.Edges[0] + L);
        x.push_back(std::nextafter(L - 1.0, 0.0));
        std::vector<double> block(x.size());
        GssNrzRzValues(r, shape, T, x.data(), nullptr, int(x.size()), block.data());
        for (size_t k = 0; k < x.size(); ++k) {
            const double want = GssNrzRzValue(r, shape, T, x[k]);
            ASSERT_EQ(std::memcmp(&block[k], &want, sizeof want), 0)
                << "x " << x[k] << " gives " << block[k] << ", not " << want;
        }
    }
}

TEST(DemoGssSerial, Pam4LevelsAndBadSymbol)
{
    EXPECT_DOUBLE_EQ(Pam4BodToValue(0, 33.33, 66.67), 0);
    EXPECT_DOUBLE_EQ(Pam4BodToValue(1, 33.33, 66.67), 0.3333);
    EXPECT_DOUBLE_EQ(Pam4BodToValue(2, 33.33, 66.67), 0.6667);
    EXPECT_DOUBLE_EQ(Pam4BodToValue(3, 33.33, 66.67), 1);
    EXPECT_THROW(Pam4BodToValue(4, 33.33, 66.67), EAssertionFailed);
    EXPECT_THROW(CalcDistorsionFactor(10, 1.5), EAssertionFailed);
    EXPECT_DOUBLE_EQ(CalcDistorsionFactor(20, 1.0), 1.1);
}

TEST(DemoGssTdr, ReflectionAndTransmissionSteps)
{
    struct Case { int tdr; double before, firstStep, afterEcho; };
    const Case cases[] = {{tdrOpen, 0, 0.5, 0.75}, {tdrShort, 0, 0.5, 0.25}, {tdrR50, 0, 0.5, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tdr);
        TGssTdrRecord r;
        BuildGssTdrRecord(r, c.tdr, tdtStimul, 10, 0);
        EXPECT_NEAR(GssTdrValue(r, 9e-9, false), c.before, 1e-9);
        EXPECT_NEAR(GssTdrValue(r, 12e-9, false), c.firstStep, 1e-3);
        EXPECT_NEAR(GssTdrValue(r, 30e-9, false), c.afterEcho, 1e-3);
        EXPECT_NEAR(GssTdrValue(r, 30e-9, true), -c.afterEcho, 1e-3);
    }
    TGssTdrRecord stim, half;
    BuildGssTdrRecord(stim, tdrOpen, tdtStimul, 10, 0);
    BuildGssTdrRecord(half, tdrOpen, tdtDB6NS3, 10, 0);
    EXPECT_NEAR(GssTdtValue(stim, 15e-9, false), 1.0, 1e-3);
    EXPECT_NEAR(GssTdtValue(half, 12.5e-9, false), 0.0, 1e-9) << "3 ns later";
    EXPECT_NEAR(GssTdtValue(half, 18e-9, false), 0.5, 1e-3) << "half the step";
    // A tilted step still settles at its full height.
    TGssTdrRecord tilt;
    BuildGssTdrRecord(tilt, tdrR50, tdtStimul, 10, 20);
    EXPECT_LT(GssTdrValue(tilt, 11e-9, false), 0.45);
    EXPECT_NEAR(GssTdrValue(tilt, 40e-9, false), 0.5, 1e-3);
}

namespace {

struct DemoGssSim : ::testing::Test {
    TGssPlainSource src;
    TGSS sim{&src};
    void SetUp() override { GlobalRandom().Seed(12345); }
    void Recalc()
    {
        sim.MarkAllChanged();
        sim.ReadAllGssHandlers_CalcAllSignalsAndDelays();
    }
};

} // namespace

TEST_F(DemoGssSim, SineOfOneGeneratorSharesPhaseButNotLevel)
{
    src.Settings.Ch[1].Generator = 0;
    src.Settings.Ch[1].Output = goSinewave;
    src.Settings.Gen[0].Amplitude[0] = 0.6;
    src.Settings.Gen[0].Amplitude[1] = 0.2;
    src.Trigger.HardwareSource = 0;
    Recalc();
    EXPECT_DOUBLE_EQ(sim.Phases().Sum_d_Time_s[0], sim.Phases().Sum_d_Time_s[1]);
    const double T = sim.Period(0);
    double hi = -1, lo = 1;
    for (int k = 0; k < 200; ++k) {
        const double t = k * T / 200;
        const double v0 = sim.GetChannelValue(0, false, t);
        const double v1 = sim.GetChannelValue(1, false, t);
        EXPECT_NEAR(v1, v0 / 3, 1e-12);
        hi = std::max(hi, v0);
        lo = std::min(lo, v0);
    }
    EXPECT_NEAR(hi, 0.3, 1e-3);
    EXPECT_NEAR(lo, -0.3, 1e-3);
    // The trigger point puts the rising zero crossing of the trigger channel at time 0.
    EXPECT_NEAR(sim.GetChannelValue(0, false, sim.Phases().TrigPointDelay_s), 0.0, 2e-3);
}

TEST_F(DemoGssSim, LissajousStepsOfAHarmonicallyLockedChannel)
{
    src.Settings.Ch[1].Output = goSinewave;
    src.Settings.Gen[1].Frequency = src.Settings.Gen[0].Frequency * 3 / 7;
    src.Trigger.HardwareSource = 0;
    Recalc();
    EXPECT_EQ(sim.Phases().NStepsLissajous[1], 7);
    std::set<long> phases;
    for (int k = 0; k < 300; ++k) {
        sim.ReadAllGssHandlers_CalcAllSignalsAndDelays();
        phases.insert(std::lround(sim.Phases().PhLissajous_Per[1] * 7));
    }
    EXPECT_EQ(phases.size(), 7u);
    EXPECT_EQ(sim.Phases().PhLissajous_Per[0], 0) << "the trigger channel keeps its phase";
}

TEST_F(DemoGssSim, CableDelayIsRelativeToTheTriggerChannel)
{
    src.Trigger.HardwareSource = 0;
    Recalc();
    // Cable settings have no change action; the next trigger takes them.
    src.Settings.Ch[1].CableLengthS = sim.Period(1) / 4;
    src.Settings.Ch[0].CableLengthS = 1e-9;
    sim.ReadAllGssHandlers_CalcAllSignalsAndDelays();
    EXPECT_NEAR(sim.Phases().PhCable_Per[1], 0.25 - 1e-9 / sim.Period(1), 1e-9);
    EXPECT_EQ(sim.Phases().PhCable_Per[0], 0);
    src.Settings.Ch[2].CablePhaseMode = true;
    src.Settings.Ch[2].CablePhaseDeg = 90;
    sim.ReadAllGssHandlers_CalcAllSignalsAndDelays();
    EXPECT_NEAR(sim.Phases().PhCable_Per[2], 0.25 - 1e-9 / sim.Period(2), 1e-9);
}

TEST_F(DemoGssSim, DeltaPhaseDriftsAgainstTheTrigger)
{
    src.Settings.Gen[1].DeltaPhase = 10;
    src.Trigger.HardwareSource = 0;
    Recalc();
    const double first = sim.Phases().SummDeltaPhs_Per[1];
    sim.ReadAllGssHandlers_CalcAllSignalsAndDelays();
    EXPECT_NEAR(sim.Phases().SummDeltaPhs_Per[1] - first, 1.0 / 36, 1e-12);
    EXPECT_EQ(sim.Phases().SummDeltaPhs_Per[0], 0);
}

TEST_F(DemoGssSim, ZeroFrequencyOffAndClockShapes)
{
    src.Settings.Gen[0].Frequency = 0;
    src.Settings.Ch[2].Generator = kGenOff;
    src.Settings.Ch[3].Output = goClk16;
    src.Trigger.HardwareSource = 3;
    Recalc();
    EXPECT_NEAR(sim.Period(0), 5555, 1e-6);
    EXPECT_EQ(sim.GetChannelValue(2, true, 1e-6), 0);
    // Clk16: high for half a period once every 16 periods, at its fixed amplitude.
    const double T = sim.Period(3);
    EXPECT_DOUBLE_EQ(sim.Amplitude(3), 0.45);
    EXPECT_NEAR(sim.GetChannelValue(3, false, 0.25 * T), 0.45 * 2 / 3, 1e-12);
    EXPECT_NEAR(sim.GetChannelValue(3, false, 0.75 * T), -0.15, 1e-12);
    EXPECT_NEAR(sim.GetChannelValue(3, false, 5.25 * T), -0.15, 1e-12);
    EXPECT_NEAR(sim.GetChannelValue(3, false, 16.25 * T), 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(sim.GetTriggerFreqMeterHz(trNone), src.Settings.Gen[3].Frequency / 16);
    src.Trigger.HardwareSource = 5;
    EXPECT_DOUBLE_EQ(sim.GetTriggerFreqMeterHz(trNone), kNoTriggerFreqHz);
}

TEST_F(DemoGssSim, AutoscaleTriggerNeedsTheLevelInsideTheSignal)
{
    src.Trigger.HardwareSource = 0;
    src.Trigger.AutoscaleRunning = true;
    src.Trigger.Level[0] = 0.5;  // above a 0.6 V peak-to-peak sine
    Recalc();
    EXPECT_EQ(sim.CalcWaitingTriggerMoment(), 1e6);
    src.Trigger.Level[0] = 0.1;
    const double w = sim.CalcWaitingTriggerMoment();
    EXPECT_GE(w, 0);
    EXPECT_LT(w, sim.Period(0));
}

TEST_F(DemoGssSim, NoisySineStaysWithinItsRange)
{
    src.Trigger.HardwareSource = 0;
    Recalc();
    const double noise = src.Settings.Gen[0].Noise[0];
    for (int k = 0; k < 20000; ++k) {
        const double v = sim.GetChannelValue(0, true, k * 1.7e-10);
        ASSERT_LE(std::fabs(v), 0.3 + 4 * noise + 1e-12);
    }
}

TEST_F(DemoGssSim, Pam4ChannelShowsFourLevels)
{
    src.Settings.Gen[2].PrbsMode = pmPAM4;
    src.Settings.Gen[2].TestPatt = tpSEQ160;
    src.Settings.Gen[2].Noise[2] = 0;
    src.Trigger.HardwareSource = 0;
    Recalc();
    const double T = sim.Period(2);
    const double A = sim.Amplitude(2);
    // Ideal curve at the end of each run of 16 equal symbols.
    const int levels[10] = {0, 1, 2, 3, 0, 3, 0, 3, 2, 1};
    const double value[4] = {0, 0.3333, 0.6667, 1};
    for (int run = 0; run < 10; ++run)
        EXPECT_NEAR(sim.GetChannelValue(2, false, (run * 16 + 15.5) * T), -A / 2 + A * value[levels[run]], 1e-9) << run;
}

TEST(DemoGssTrig, SineAndCosineFollowTheLibrary)
{
    // A wrong reduction constant or polynomial term shows as an error far
    // above a few units in the last place somewhere in these ranges.
    const double ranges[] = {1e-6, 1.0, 3.2, 50.0, 1e4, 1e7};
    TFastRandom r(5);
    for (const double range : ranges) {
        SCOPED_TRACE(range);
        for (int i = 0; i < 20000; ++i) {
            const double x = (2 * r.Uniform() - 1) * range;
            ASSERT_NEAR(FastSin(x), std::sin(x), 4.5e-16) << x;
            ASSERT_NEAR(FastCos(x), std::cos(x), 4.5e-16) << x;
        }
    }
    // Quadrant edges and tiny arguments.
    const double pi = 3.14159265358979323846;
    for (int k = -8; k <= 8; ++k) {
        ASSERT_NEAR(FastSin(k * pi / 2), std::sin(k * pi / 2), 4.5e-16) << k;
        ASSERT_NEAR(FastCos(k * pi / 2), std::cos(k * pi / 2), 4.5e-16) << k;
    }
    EXPECT_EQ(FastSin(1e-300), 1e-300);
    EXPECT_NEAR(FastCos(0.0), 1.0, 2.3e-16);
}

// The sign of the reduced sine is (-1)^k of the nearest whole k (half to
// even): bit for bit the reduced value times 1 or -1, also at the half-way
// points where k changes, for negative arguments and for signed zeros.
TEST(DemoGssTrig, SineAndCosineCarryTheSignOfTheWholeNumberOfHalfTurns)
{
    auto sign = [](double k) { return std::fmod(k, 2.0) == 0 ? 1.0 : -1.0; };
    auto plainSin = [&](double x) {
        const double k = trig::RoundToInteger(x * trig::kInvPi);
        return sign(k) * trig::SinOfReduced(trig::Reduce(x, 2 * k));
    };
    auto plainCos = [&](double x) {
        const double k = trig::RoundToInteger(x * trig::kInvPi - 0.5);
        return -sign(k) * trig::SinOfReduced(trig::Reduce(x, 2 * k + 1));
    };
    const double pi = 3.14159265358979323846;
    std::vector<double> xs = {0.0, -0.0, 1e-300, -1e-300, 1e8, -1e8};
    for (int k = -9; k <= 9; ++k)
        for (const double at : {k * pi / 2, k * pi})
            for (const double x : {std::nextafter(at, -1e9), at, std::nextafter(at, 1e9)}) xs.push_back(x);
    TFastRandom r(8);
    for (const double range : {1.0, 10.0, 1e4, 1e8})
        for (int i = 0; i < 5000; ++i) xs.push_back((2 * r.Uniform() - 1) * range);
    for (const double x : xs) {
        const double s = FastSin(x), wantS = plainSin(x), c = FastCos(x), wantC = plainCos(x);
        ASSERT_EQ(std::memcmp(&s, &wantS, sizeof s), 0) << "sin " << x << " gives " << s << ", not " << wantS;
        ASSERT_EQ(std::memcmp(&c, &wantC, sizeof c), 0) << "cos " << x << " gives " << c << ", not " << wantC;
    }
}

// The choice of the branch-free modulo decides as the plain largest
// magnitude does, also for NaNs (passed over), infinities, signed zeros and
// magnitudes at the limit, and for any inverse modulus.
TEST(DemoGssTrig, SelectModuloFitsAsThePlainLargestMagnitude)
{
    auto plain = [](const std::vector<double>& x, double invM) {
        double most = 0;
        for (const double v : x) most = std::max(most, std::fabs(v));
        return most * invM < 0x1p51;
    };
    const double nan = std::nan(""), inf = INFINITY;
    const std::vector<std::vector<double>> fixed = {
        {},
        {0.0, -0.0},
        {nan},
        {nan, -nan, 1.0},
        {1.0, nan, -3.0},
        {-inf, 2.0},
        {inf},
        {0x1p51, -1.0},
        {-0x1p51, nan},
        {0x1.fffffffffffffp50},
        {-0x1.fffffffffffffp50, 0x1p-1074},
        {1e300, -1e-300},
    };
    const double inverses[] = {1.0, 0.5, 2.0, 0.0, -1.0, 1e-300, inf, -inf, nan, 0x1p-52};
    for (const auto& x : fixed)
        for (const double invM : inverses)
            EXPECT_EQ(FloorModRealInvSelectFits(x.data(), int(x.size()), invM), plain(x, invM))
                << x.size() << " values, first " << (x.empty() ? 0.0 : x[0]) << ", inverse " << invM;
    // Blocks of random magnitudes around the limit, some with a NaN or an infinity.
    TFastRandom r(11);
    for (int run = 0; run < 2000; ++run) {
        std::vector<double> x(size_t(1 + r.Int(300)));
        const double scale = std::ldexp(1.0, 40 + r.Int(14));
        for (double& v : x) v = (2 * r.Uniform() - 1) * scale;
        if (run % 7 == 0) x[size_t(r.Int(int(x.size())))] = nan;
        if (run % 29 == 0) x[size_t(r.Int(int(x.size())))] = -inf;
        const double invM = std::ldexp(r.Uniform() + 0.5, r.Int(4) - 2);
        ASSERT_EQ(FloorModRealInvSelectFits(x.data(), int(x.size()), invM), plain(x, invM)) << run;
    }
}

// The cosines taken only where they are needed, and the blends built on them,
// are bit for bit the plain ones: for none, a few, most and all samples
// needing one, for lengths that are and are not whole groups of eight or
// whole pieces, and for flat, stepped, moving and not-a-number blends.
TEST(DemoGssTrig, CosinesWhereNeededAreThePlainOnes)
{
    const double pi = 3.14159265358979323846;
    auto plainBlend = [&](double ys, double ye, double xs, double xe, double x) {
        if (std::fabs(ys - ye) < 0.001) return ys;
        if (xe == xs) return ye;
        return FastCos(pi * (x - xs) / (xe - xs)) * (ys - ye) / 2 + (ys + ye) / 2;
    };
    const double nan = std::nan(""), inf = INFINITY;
    TFastRandom r(41);
    for (const int n : {0, 1, 7, 8, 9, 63, 255, 256, 257, 600}) {
        for (const double share : {0.0, 0.05, 0.5, 0.95, 1.0}) {
            SCOPED_TRACE(testing::Message() << n << " samples, " << share << " needing a cosine");
            const size_t m = size_t(n);
            std::vector<double> arg(m), cosine(m, -7.0), ys(m), ye(m), xs(m), xe(m), x(m);
            std::vector<int64_t> need(m);
            for (int k = 0; k < n; ++k) {
                arg[size_t(k)] = (2 * r.Uniform() - 1) * 50;
                need[size_t(k)] = r.Uniform() < share ? (k % 2 ? -1 : 1) : 0;
                // Moving blends where the share says so; the others flat,
                // stepped (no width) or just inside the flatness limit.
                const bool moving = r.Uniform() < share;
                ys[size_t(k)] = r.Uniform() * 2 - 0.5;
                xs[size_t(k)] = r.Uniform();
                xe[size_t(k)] = xs[size_t(k)] + (moving || k % 3 ? r.Uniform() + 1e-3 : 0.0);
                ye[size_t(k)] = moving ? ys[size_t(k)] + (r.Uniform() < 0.5 ? -1 : 1) * (0.001 + r.Uniform())
                                       : ys[size_t(k)] + (k % 3 == 1 ? 0.000999 : 0.0);
                x[size_t(k)] = xs[size_t(k)] + (r.Uniform() * 1.2 - 0.1) * (xe[size_t(k)] - xs[size_t(k)]);
            }
            // A few odd values in longer runs.
            if (n > 20) {
                ys[3] = nan;
                x[5] = nan;
                xe[7] = inf;
                arg[9] = nan;
                need[9] = -1;
                ys[11] = inf, ye[11] = inf;
                xs[13] = -inf, xe[13] = -inf;
            }
            // Bit for bit, except that any not-a-number stands for another.
            auto same = [](double a, double b) {
                return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
            };
            FastCosWhere(arg.data(), need.data(), n, cosine.data());
            for (int k = 0; k < n; ++k) {
                if (!need[size_t(k)]) continue;
                const double want = FastCos(arg[size_t(k)]);
                ASSERT_TRUE(same(cosine[size_t(k)], want))
                    << "cos " << arg[size_t(k)] << " gives " << cosine[size_t(k)] << ", not " << want;
            }
            std::vector<double> blend(m);
            RaisedCosineBlends(ys.data(), ye.data(), xs.data(), xe.data(), x.data(), n, blend.data());
            for (int k = 0; k < n; ++k) {
                const size_t i = size_t(k);
                const double want = plainBlend(ys[i], ye[i], xs[i], xe[i], x[i]);
                ASSERT_TRUE(same(blend[i], want))
                    << k << ": blend " << ys[i] << " .. " << ye[i] << " over " << xs[i] << " .. " << xe[i] << " at "
                    << x[i] << " gives " << blend[i] << ", not " << want;
                ASSERT_TRUE(same(RaisedCosineBlendSelect(ys[i], ye[i], xs[i], xe[i], x[i]), want)) << k;
            }
        }
    }
}

// The noise variates, taken many at a time, are bit for bit the plain table
// interpolation: the standard normal distribution at z = 0, 0.2, .. 3.8 and 1
// for z = 4, mirrored for draws below one half.
namespace {
constexpr double kNormalTable[21] = {0.5,     0.57926, 0.65542, 0.72575, 0.78814, 0.84134, 0.88493,
                                     0.91924, 0.9452,  0.96407, 0.97725, 0.9861,  0.9918,  0.99534,
                                     0.99744, 0.99865, 0.99931, 0.99966, 0.99984, 0.99993, 1.0};
// The noise variate of a uniform draw u by the plain table interpolation.
double PlainNoiseVariate(double u)
{
    const double* table = kNormalTable;
    const bool mirrored = u < 0.5;
    const double g = mirrored ? u + 0.5 : u;
    int i = 0;
    while (i < 19 && g > table[i + 1]) ++i;
    const double inverseSlope = 0.2 / (table[i + 1] - table[i]);
    const double z = 0.2 * (i + 1) - (table[i + 1] - g) * inverseSlope;
    return mirrored ? -z : z;
}

// The uniform draw of a noise call from R, counted in Calls: every 9,973rd
// call takes the draw after its own.
double NoiseUniformInTurn(TFastRandom& R, int& Calls)
{
    double u = R.Uniform();
    if (Calls == 9972) {
        u = R.Uniform();
        Calls = 0;
    } else {
        ++Calls;
    }
    return u;
}
} // namespace

TEST(DemoGssTrig, NoiseVariatesAreThePlainTableInterpolation)
{
    const double* table = kNormalTable;
    auto plain = PlainNoiseVariate;
    std::vector<double> u = {0.0, 0x1p-60, 0.5, std::nextafter(0.5, 0.0), std::nextafter(1.0, 0.0)};
    // Every step boundary, on both sides of the mirror, and its neighbours.
    for (int j = 1; j < 20; ++j)
        for (const double b : {table[j], table[j] - 0.5})
            for (const double x : {std::nextafter(b, 0.0), b, std::nextafter(b, 1.0)}) u.push_back(x);
    TFastRandom r(23);
    while (u.size() < 20011) u.push_back(r.Uniform());  // not a whole number of vectors
    std::vector<double> z = u;
    TabulatedNoiseVariates(z.data(), int(z.size()));
    for (size_t k = 0; k < u.size(); ++k) {
        const double want = plain(u[k]);
        ASSERT_EQ(std::memcmp(&z[k], &want, sizeof want), 0) << "u " << u[k] << " gives " << z[k] << ", not " << want;
        // One at a time, as the single draws take them.
        double one = u[k];
        TabulatedNoiseVariates(&one, 1);
        ASSERT_EQ(std::memcmp(&one, &want, sizeof want), 0) << "u " << u[k] << " alone gives " << one << ", not " << want;
    }
}

TEST_F(DemoGssSim, SampledBlocksAreTheValuesOneByOne)
{
    // The block sampler must give what rounds of GetChannelValue over the
    // channels give from the same random state: the same draws in the same
    // order, whatever each output kind draws.
    struct Case {
        const char* name;
        void (*setup)(TGssPlainSource&);
    };
    const Case cases[] = {
        {"default generators", [](TGssPlainSource&) {}},
        {"PAM4 with ISI noise, RZ, pusto",
         [](TGssPlainSource& s) {
             s.Settings.Gen[2].PrbsMode = pmPAM4;
             s.Settings.Gen[2].TestPatt = tpSEQ160;
             s.Settings.Gen[2].IsiLevel = 40;
             s.Settings.Ch[1].Generator = 3;
             s.Settings.Ch[1].Output = goPRBS;
             s.Settings.Ch[3].Output = goPusto;
         }},
        {"serial jitter of every kind, pattern lock, inverted, generator off",
         [](TGssPlainSource& s) {
             TGssGeneratorSettings& g = s.Settings.Gen[2];
             g.PeriodJitter = 20;
             g.InterSymbIJ = 10;
             g.DutyCycleDist = 5;
             g.SubRateJit = 10;
             g.SubRateDiv = 4;
             g.Droop = 5;
             s.Settings.Ch[0].Negative = true;
             s.Settings.Ch[1].Generator = kGenOff;
         }},
        {"patterns of 62, 63 and 127 bits, the first in step with the trigger channel",
         [](TGssPlainSource& s) {
             s.Settings.Ch[1].Generator = 0;  // the trigger channel's generator
             s.Settings.Ch[1].Output = goPRBS;
             s.Settings.Gen[0].TestPatt = tpJPo3B;
             s.Settings.Gen[2].TestPatt = 1;
             s.Settings.Ch[3].Output = goPRBS;
             s.Settings.Gen[3].TestPatt = 2;
         }},
        {"clocks and step responses",
         [](TGssPlainSource& s) {
             s.Settings.Ch[0].Output = goClk16;
             s.Settings.Ch[1].Output = goTDR;
             s.Settings.Ch[3].Output = goTDT;
             s.Settings.Ch[2].Output = goPattern;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        src.Settings = DefaultGssSettings();
        c.setup(src);
        src.Trigger.HardwareSource = 0;
        Recalc();
        sim.Pattern().Lock = std::string(c.name).find("lock") != std::string::npos;

        const int list[4] = {0, 1, 2, 3};
        const int N = 600;  // more than two blocks
        const double step = 2e-9;
        int noisy = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const int g = src.Settings.Ch[ch].Generator;
            noisy += g != kGenOff && src.Settings.Gen[g].Noise[ch] != 0;
        }
        // The noise takes a second draw every 9,973rd time: the runs start
        // where no block holds that skip, where a block holds it after many
        // draws, and where the first or second draw takes it.
        for (const int position : {0, 9972 - 1500, 9971, 9972}) {
            SCOPED_TRACE(position);
            FinalizeGss();  // the count of noise calls starts afresh
            for (int k = 0; k < position; ++k) TabulatedNoise(0, 1);
            auto start = [&](double* times) {
                // Fresh serial state, then the same random state.
                sim.MarkAllChanged();
                sim.Pattern().Phase = 3;
                GlobalRandom().Seed(99);
                for (int ch = 0; ch < 4; ++ch) times[ch] = -1e-7 + ch * 1e-10;
            };
            double times[4];
            start(times);
            std::vector<double> blocks(size_t(N) * 4);
            sim.SampleChannels(list, 4, times, step, N, blocks.data());
            EXPECT_NEAR(times[1], -1e-7 + 1e-10 + N * step, 1e-15) << "the times move on by N steps";
            // The one-by-one run starts at the same place in that cycle.
            for (int k = (9973 - (N * noisy) % 9973) % 9973; k > 0; --k) TabulatedNoise(0, 1);

            start(times);
            std::vector<double> single;
            for (int k = 0; k < N; ++k) {
                for (int ch : list) single.push_back(sim.GetChannelValue(ch, true, times[ch]));
                for (double& t : times) t += step;
            }
            ASSERT_EQ(blocks.size(), single.size());
            for (int k = 0; k < N; ++k)
                for (int ch : list)
                    ASSERT_EQ(blocks[size_t(ch * N + k)], single[size_t(k * 4 + ch)]) << "sample " << k << " ch " << ch;
        }
    }
}

TEST_F(DemoGssSim, SampledSinesAndPulsesAreTheGeneralPathsValues)
{
    // Sines and pulses have block paths of their own. Without noise and
    // before any trigger (no delay) a sampled block must hold, bit for bit,
    // what the general path gives one moment at a time: the same modulo (the
    // branchy one for moments too large for the other), segment, blend,
    // sign and level, whatever the block's length.
    struct Case {
        const char* name;
        int out;
        int gen;
        bool negative;
        double start;
    };
    const Case cases[] = {
        {"sine", goSinewave, 0, false, -3.3e-7},
        {"inverted sine", goSinewave, 0, true, 1.25e-6},
        {"pulse", goPulse, 1, false, -3.3e-7},
        {"inverted pulse", goPulse, 1, true, 0},
        {"pulse with overshoots and droop", goPulse, 3, false, 7.7e-9},
        {"pulse without rise time", goPulse, 4, true, -1e-8},
        {"pulse at a moment past the plain modulo's range", goPulse, 1, false, 1e9},
        {"pulse before a moment past that range", goPulse, 1, true, -1e9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int N : {1, 7, 8, 50, 269}) {
            SCOPED_TRACE(N);
            src.Settings = DefaultGssSettings();
            src.Settings.Ch[1].Generator = c.gen;
            src.Settings.Ch[1].Output = c.out;
            src.Settings.Ch[1].Negative = c.negative;
            TGssGeneratorSettings& g = src.Settings.Gen[c.gen];
            g.Noise[1] = 0;
            g.Offset[1] = 0.125;
            if (c.gen == 4) g.PulseRiseT = 0;
            TGSS fresh(&src);
            const int list[1] = {1};
            const double step = 3.7e-10;
            double times[4] = {0, c.start, 0, 0};  // by channel
            std::vector<double> block(static_cast<size_t>(N));
            fresh.SampleChannels(list, 1, times, step, N, block.data());
            double t = c.start;
            for (int k = 0; k < N; ++k) {
                const double want = fresh.GetChannelValue(1, false, t);
                ASSERT_EQ(std::memcmp(&block[size_t(k)], &want, sizeof want), 0)
                    << "sample " << k << ": " << block[size_t(k)] << ", not " << want;
                t += step;
            }
        }
    }
}

TEST_F(DemoGssSim, SampledNoiseIsTheSourcesDrawsInTurn)
{
    // Sines of no amplitude at no offset with a noise of 1 V show the noise
    // variates themselves. The block sampler must take one uniform draw per
    // noisy channel and moment, the moments in turn and the channels in the
    // list's order, a serial channel's pattern start drawn before its noise,
    // and every 9,973rd noise draw the draw after it; each draw becomes its
    // variate by the plain table interpolation.
    struct Case {
        const char* name;
        bool serial;  // channel 1 a PRBS of generator C, which draws its pattern start
        bool noisy[4];
    };
    const Case cases[] = {
        {"four noisy sines", false, {true, true, true, true}},
        {"one noisy sine among quiet ones", false, {false, false, true, false}},
        {"a serial channel between noisy sines", true, {true, false, true, true}},
        {"a noisy serial channel", true, {true, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        src.Settings = DefaultGssSettings();
        for (int ch = 0; ch < 4; ++ch) {
            src.Settings.Ch[ch].Generator = ch;
            src.Settings.Ch[ch].Output = goSinewave;
            src.Settings.Gen[ch].Amplitude[ch] = 0;
            src.Settings.Gen[ch].Offset[ch] = 0;
            src.Settings.Gen[ch].Noise[ch] = c.noisy[ch] ? 1 : 0;
        }
        if (c.serial) {
            src.Settings.Ch[1].Generator = 2;
            src.Settings.Ch[1].Output = goPRBS;
            src.Settings.Gen[2].Noise[1] = c.noisy[1] ? 1 : 0;
        }
        src.Trigger.HardwareSource = 0;
        Recalc();
        const int list[4] = {0, 1, 2, 3};
        const int N = 700;
        // Where the runs start in the cycle of 9,973 noise calls: no skip in
        // the run, a skip within a later block, at the first draw after a
        // whole first block of four noisy channels (256 moments) or at its
        // last, at the first and second call.
        for (const int position : {0, 9972 - 1500, 9972 - 1024, 9972 - 1023, 9971, 9972}) {
            SCOPED_TRACE(position);
            FinalizeGss();  // the count of noise calls starts afresh
            for (int k = 0; k < position; ++k) TabulatedNoise(0, 1);
            GlobalRandom().Seed(77);
            double times[4] = {};
            std::vector<double> out(size_t(N) * 4);
            sim.SampleChannels(list, 4, times, 2e-9, N, out.data());

            TFastRandom r(77);
            int calls = position;
            for (int k = 0; k < N; ++k) {
                for (int ch = 0; ch < 4; ++ch) {
                    if (c.serial && ch == 1) r.Next64();
                    if (!c.noisy[ch]) continue;
                    const double u = NoiseUniformInTurn(r, calls);
                    if (c.serial && ch == 1) continue;  // its value is the pattern's, not the noise alone
                    ASSERT_EQ(out[size_t(ch * N + k)], PlainNoiseVariate(u)) << "moment " << k << " ch " << ch;
                }
            }
        }
    }
}

TEST_F(DemoGssSim, PocketJitterIsTheSourcesNoiseDrawsInTurn)
{
    // Each trigger draws one noise variate per generator, in the generators'
    // order, after the six uniform draws of the Lissajous phases: the same
    // draws TabulatedNoise makes, every 9,973rd taking the draw after it.
    for (int g = 0; g < kGenerators; ++g) src.Settings.Gen[g].Jitter = 1e-9 * (g + 1);
    src.Settings.Ch[3].Generator = 4;
    src.Trigger.HardwareSource = 0;
    Recalc();
    for (const int position : {0, 9968, 9970, 9972}) {
        SCOPED_TRACE(position);
        FinalizeGss();  // the count of noise calls starts afresh
        for (int k = 0; k < position; ++k) TabulatedNoise(0, 1);
        GlobalRandom().Seed(31);
        sim.ReadAllGssHandlers_CalcAllSignalsAndDelays();

        TFastRandom r(31);
        for (int k = 0; k < 6; ++k) r.Next64();
        double pocket[kGenerators];
        int calls = position;
        for (double& p : pocket) p = PlainNoiseVariate(NoiseUniformInTurn(r, calls));
        for (int ch = 0; ch < kChannels; ++ch) {
            const int g = src.Settings.Ch[ch].Generator;
            EXPECT_EQ(sim.Phases().PocketJitterValues[ch], pocket[g] * src.Settings.Gen[g].Jitter) << "ch " << ch;
        }
    }
}

namespace {
// A source whose mark moves with its settings, as the command tree's does:
// the simulator reads the settings and the channel map again only when it moved.
struct TMarkedSource : TGssPlainSource {
    uint64_t Mark = 1;
    int MapReads = 0;
    uint64_t SettingsMark() const override { return Mark; }
    void ReadChannelMap(int Generator[kChannels], int Output[kChannels]) override
    {
        ++MapReads;
        TGssPlainSource::ReadChannelMap(Generator, Output);
    }
};
} // namespace

TEST(DemoGssKeptSettings, EveryKindOfChangeReachesTheNextTrigger)
{
    // A simulator that keeps what it read while its source's mark stays must
    // give, trigger after trigger, what one that reads everything every time
    // gives: after a change of each kind of setting it reads, with the change
    // action the command tree runs for it (or none, where the tree has none),
    // and at the trigger after that with nothing changed.
    TMarkedSource marked;
    TGssPlainSource plain;  // no mark: everything is read every time
    TGSS kept{&marked}, fresh{&plain};
    using TSet = TGssSettings;
    using TTrig = TGssTriggerSettings;
    struct TChange {
        const char* what;
        void (*apply)(TSet&, TTrig&);
        bool setting;    // a setting the mark covers (the trigger's are read every time)
        int channel;     // ChannelParameterChanged of this channel, or -1
        int generator;   // GeneratorParameterChanged of this generator, or -1
    };
    const TChange changes[] = {
        {"generator of a channel (no action)", [](TSet& s, TTrig&) { s.Ch[2].Generator = 4; }, true, -1, -1},
        {"output of a channel (no action)", [](TSet& s, TTrig&) { s.Ch[1].Output = goClock; }, true, -1, -1},
        {"output of a channel", [](TSet& s, TTrig&) { s.Ch[0].Output = goPulse; }, true, 0, -1},
        {"generator switched off", [](TSet& s, TTrig&) { s.Ch[3].Generator = kGenOff; }, true, -1, -1},
        {"generator back on", [](TSet& s, TTrig&) { s.Ch[3].Generator = 1; }, true, -1, -1},
        {"frequency", [](TSet& s, TTrig&) { s.Gen[0].Frequency = 3e7 * 3 / 7; }, true, -1, 0},
        {"amplitude and offset", [](TSet& s, TTrig&) { s.Gen[1].Amplitude[1] = 0.3, s.Gen[1].Offset[1] = 0.1; }, true, -1, 1},
        {"jitter", [](TSet& s, TTrig&) { s.Gen[4].Jitter = 3e-10; }, true, -1, 4},
        {"delta phase", [](TSet& s, TTrig&) { s.Gen[1].DeltaPhase = 7; }, true, -1, 1},
        {"polarity", [](TSet& s, TTrig&) { s.Ch[1].Negative = true; }, true, 1, -1},
        {"cable length (no action)", [](TSet& s, TTrig&) { s.Ch[3].CableLengthS = 3e-9; }, true, -1, -1},
        {"cable phase (no action)", [](TSet& s, TTrig&) { s.Ch[2].CablePhaseMode = true, s.Ch[2].CablePhaseDeg = 45; }, true, -1, -1},
        {"trigger source", [](TSet&, TTrig& t) { t.HardwareSource = 1; }, false, -1, -1},
        {"trigger level", [](TSet&, TTrig& t) { t.Level[1] = 0.05; }, false, -1, -1},
        {"trigger slope", [](TSet&, TTrig& t) { t.Slope[1] = 1; }, false, -1, -1},
        {"trigger style", [](TSet&, TTrig& t) { t.Style = gtsClockRecovery, t.ClockRecoveryStyle = true; }, false, -1, -1},
        {"low-jitter deskew", [](TSet&, TTrig& t) { t.LowJitterRefDeskew = 0.5; }, false, -1, -1},
        {"low-jitter deskew of the other sign", [](TSet&, TTrig& t) { t.LowJitterRefDeskew = -0.25; }, false, -1, -1},
        {"no trigger channel", [](TSet&, TTrig& t) { t.HardwareSource = 5; }, false, -1, -1},
    };
    auto expectSame = [&](const char* when) {
        SCOPED_TRACE(when);
        const TGssPhasing& a = kept.Phases();
        const TGssPhasing& b = fresh.Phases();
        EXPECT_EQ(kept.TriggerChannelOrNone(), fresh.TriggerChannelOrNone());
        EXPECT_EQ(a.TrigPointDelay_s, b.TrigPointDelay_s);
        for (int c = 0; c < kChannels; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(kept.Generator(c), fresh.Generator(c));
            EXPECT_EQ(kept.Output(c), fresh.Output(c));
            EXPECT_EQ(kept.Amplitude(c), fresh.Amplitude(c));
            EXPECT_EQ(a.PhCable_Per[c], b.PhCable_Per[c]);
            EXPECT_EQ(a.NStepsLissajous[c], b.NStepsLissajous[c]);
            EXPECT_EQ(a.PhLissajous_Per[c], b.PhLissajous_Per[c]);
            EXPECT_EQ(a.SummDeltaPhs_Per[c], b.SummDeltaPhs_Per[c]);
            EXPECT_EQ(a.PocketJitterValues[c], b.PocketJitterValues[c]);
            EXPECT_EQ(a.Sum_d_Time_s[c], b.Sum_d_Time_s[c]);
        }
        for (int c = 0; c < 2; ++c) EXPECT_EQ(a.Deskew_LJ_s[c], b.Deskew_LJ_s[c]);
    };
    // One trigger of each simulator from the same random state, then a few samples of every channel.
    uint64_t seed = 1;
    auto trigger = [&](const char* when) {
        const int list[4] = {0, 1, 2, 3};
        std::vector<double> out[2];
        TGSS* sims[2] = {&kept, &fresh};
        for (int i = 0; i < 2; ++i) {
            FinalizeGss();  // the count of noise calls starts afresh
            GlobalRandom().Seed(seed);
            sims[i]->ReadAllGssHandlers_CalcAllSignalsAndDelays();
            double times[4] = {};
            out[i].resize(4 * 32);
            sims[i]->SampleChannels(list, 4, times, 1e-9, 32, out[i].data());
        }
        expectSame(when);
        EXPECT_EQ(out[0], out[1]) << when;
        // What depends on the settings alone, not on the triggers before,
        // is also what a new simulator makes of them.
        TGSS first{&plain};
        FinalizeGss();
        GlobalRandom().Seed(seed);
        first.ReadAllGssHandlers_CalcAllSignalsAndDelays();
        ++seed;
        SCOPED_TRACE(when);
        EXPECT_EQ(kept.TriggerChannelOrNone(), first.TriggerChannelOrNone());
        for (int c = 0; c < kChannels; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(kept.Generator(c), first.Generator(c));
            EXPECT_EQ(kept.Output(c), first.Output(c));
            EXPECT_EQ(kept.Amplitude(c), first.Amplitude(c));
            EXPECT_EQ(kept.Phases().PhCable_Per[c], first.Phases().PhCable_Per[c]);
            EXPECT_EQ(kept.Phases().NStepsLissajous[c], first.Phases().NStepsLissajous[c]);
        }
        for (int c = 0; c < 2; ++c) EXPECT_EQ(kept.Phases().Deskew_LJ_s[c], first.Phases().Deskew_LJ_s[c]);
    };
    marked.Trigger.HardwareSource = plain.Trigger.HardwareSource = 0;
    trigger("first");
    for (const TChange& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply(marked.Settings, marked.Trigger);
        c.apply(plain.Settings, plain.Trigger);
        if (c.setting) ++marked.Mark;
        for (TGSS* s : {&kept, &fresh}) {
            if (c.channel >= 0) s->ChannelParameterChanged(c.channel);
            if (c.generator >= 0) s->GeneratorParameterChanged(c.generator);
        }
        trigger("at the change");
        const int reads = marked.MapReads;
        trigger("at the trigger after it");
        EXPECT_EQ(marked.MapReads, reads) << "the channel map is kept while the mark stays";
    }
}
