#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/Random.h"
#include "waveforms/Smoothing.h"

namespace {

// Mean of the w values centred on each point of p[0..L], the ends extended by
// repeating the first and last point.
std::vector<double> Reference(const std::vector<double>& p, int w, int L)
{
    std::vector<double> out = p;
    const int h = w / 2;
    for (int j = 0; j <= L; ++j) {
        double s = 0;
        for (int k = j - h; k <= j + h; ++k) s += p[std::size_t(std::clamp(k, 0, L))];
        out[std::size_t(j)] = s / w;
    }
    return out;
}

} // namespace

TEST(Smoothing, MovingAverageMatchesTheCentredMean)
{
    TFastRandom rnd(3);
    // Windows below 3 count as 3, even ones as one less; short arrays hold the ends.
    const struct {
        int size, w, e, effective;
    } cases[] = {
        {50, 0, 0, 3}, {50, 1, 0, 3}, {50, 2, 0, 3}, {50, 8, 0, 7}, {50, 7, 0, 7}, {50, 255, 0, 255},
        {50, 5, 10, 5}, {2, 7, 0, 7}, {1, 9, 0, 9}, {3, 255, 0, 255}, {20, 7, 25, 7},
    };
    for (const auto& c : cases) {
        std::vector<double> p(std::size_t(c.size));
        for (auto& v : p) v = rnd.Uniform() * 100 - 50;
        const int H = c.size - 1;
        const int L = (c.e != 0 && H >= c.e) ? c.e - 1 : H;
        const std::vector<double> expected = Reference(p, c.effective, L);
        SmoothDoubleArray(p.data(), H, uint8_t(c.w), c.e);
        for (int i = 0; i < c.size; ++i)
            ASSERT_NEAR(p[std::size_t(i)], expected[std::size_t(i)], 1e-9) << "size " << c.size << " w " << c.w << " i " << i;
    }
}

TEST(Smoothing, IntegerSmootherRoundsAndKeepsConstants)
{
    std::vector<int32_t> spike(15, 0);
    spike[7] = 7;
    SmoothIntArray(spike.data(), 14, 7, 0);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(spike[std::size_t(i)], (i >= 4 && i <= 10) ? 1 : 0) << i;

    std::vector<int32_t> flat(9, -123456);
    SmoothIntArray(flat.data(), 8, 5, 0);
    for (int32_t v : flat) EXPECT_EQ(v, -123456);

    std::vector<int32_t> ramp = {0, 1, 1, 0, 100, 0};
    SmoothIntArray(ramp.data(), 5, 3, 3);  // points 0..2 only
    EXPECT_EQ(ramp, (std::vector<int32_t>{0, 1, 1, 0, 100, 0}));
    SmoothIntArray(ramp.data(), 5, 3, 0);
    EXPECT_EQ(ramp, (std::vector<int32_t>{0, 1, 1, 34, 33, 33}));  // 100/3 and 101/3 rounded
}

TEST(Smoothing, ErrorFunctions)
{
    EXPECT_EQ(Erf(0), 0);
    EXPECT_EQ(Erf(10), 1);
    EXPECT_EQ(Erf(-10), -1);
    EXPECT_DOUBLE_EQ(Erfc(0.5), 1 - Erf(0.5));
    EXPECT_DOUBLE_EQ(NormalCdf(0), 0.5);
    EXPECT_EQ(SignOf(-0.1), -1);
    EXPECT_EQ(SignOf(0), 0);
    EXPECT_EQ(SignOf(3), 1);
    // The rational approximation near zero is good to a few 1e-9; the
    // complementary one further out to double precision (relative 2e-8 in
    // the far tail).
    for (double x = -9.5; x <= 9.5; x += 0.0137) {
        const bool nearZero = std::fabs(x) < 0.5;
        EXPECT_NEAR(Erf(x), std::erf(x), nearZero ? 5e-9 : 1e-15) << x;
        if (x >= 0.5) EXPECT_NEAR(Erfc(x), std::erfc(x), 2e-8 * std::erfc(x)) << x;
        else EXPECT_NEAR(Erfc(x), std::erfc(x), 5e-9) << x;
    }
    EXPECT_NEAR(NormalCdf(1.96), 0.9750021048517795, 1e-14);
    EXPECT_TRUE(std::isnan(Erf(NAN)));
}
