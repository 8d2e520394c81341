// The real FFT behind the spectra: bins against the defining sum for even and
// odd lengths, the inverse with the phases a real signal cannot have, and
// lengths planned again after more lengths than are kept were used.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "platform/Random.h"
#include "waveforms/RealFft.h"

namespace {

std::vector<double> Noise(int n, uint64_t seed)
{
    TFastRandom rnd(seed);
    std::vector<double> x(static_cast<size_t>(n));
    for (auto& v : x) v = rnd.Uniform() * 2 - 1;
    return x;
}

// Bins 0 .. n/2 of the defining sum.
void ExpectBinsOfTheSum(const std::vector<double>& x)
{
    const int n = int(x.size());
    TRealFft& fft = TRealFft::OfLength(n);
    ASSERT_EQ(fft.Length(), n);
    ASSERT_EQ(fft.BinCount(), n / 2 + 1);
    std::copy(x.begin(), x.end(), fft.Samples());
    fft.Forward();
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0;
        for (int j = 0; j < n; ++j) sum += x[size_t(j)] * std::polar(1.0, -2 * M_PI * double(j) * k / n);
        EXPECT_NEAR(fft.Bins()[k].real(), sum.real(), 1e-9 * n) << "n " << n << " bin " << k;
        EXPECT_NEAR(fft.Bins()[k].imag(), sum.imag(), 1e-9 * n) << "n " << n << " bin " << k;
    }
}

TEST(RealFft, BinsAreTheDefiningSum)
{
    for (int n : {1, 2, 3, 5, 8, 100, 243, 1000}) ExpectBinsOfTheSum(Noise(n, uint64_t(n)));
}

TEST(RealFft, InverseIgnoresThePhaseOfTheMeanAndOfTheHighestBin)
{
    for (int n : {6, 7}) {
        const std::vector<double> x = Noise(n, 3);
        TRealFft& fft = TRealFft::OfLength(n);
        std::copy(x.begin(), x.end(), fft.Samples());
        fft.Forward();
        fft.Bins()[0].imag(5);
        if (n % 2 == 0) fft.Bins()[n / 2].imag(-7);
        fft.Inverse();
        for (int j = 0; j < n; ++j) EXPECT_NEAR(fft.Samples()[j], x[size_t(j)], 1e-12) << "n " << n << " sample " << j;
    }
}

TEST(RealFft, LengthsBeyondTheKeptOnesArePlannedAgain)
{
    // More lengths than are kept, twice over: each still transforms right.
    for (int round = 0; round < 2; ++round)
        for (int n = 10; n < 30; ++n) ExpectBinsOfTheSum(Noise(n, uint64_t(100 + n)));
    EXPECT_EQ(&TRealFft::OfLength(29), &TRealFft::OfLength(29)) << "a length used again keeps its plan";
    TRealFft::ForgetAll();
    ExpectBinsOfTheSum(Noise(29, 1));
}

} // namespace
