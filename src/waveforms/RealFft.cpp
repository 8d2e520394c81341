#include "waveforms/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

// A handful of lengths covers the spectra shown at once; planning is quick
// enough (estimated, not measured) that a dropped length costs little.
constexpr size_t kKeptLengths = 6;

// Most recently used last.
std::vector<std::unique_ptr<TRealFft>>& Kept()
{
    static std::vector<std::unique_ptr<TRealFft>> kept;
    return kept;
}

} // namespace

TRealFft& TRealFft::OfLength(int n)
{
    auto& kept = Kept();
    const auto it = std::find_if(kept.begin(), kept.end(), [n](const auto& t) { return t->Length() == n; });
    if (it != kept.end()) {
        std::rotate(it, it + 1, kept.end());
        return *kept.back();
    }
    if (kept.size() >= kKeptLengths) kept.erase(kept.begin());
    kept.push_back(std::unique_ptr<TRealFft>(new TRealFft(n)));
    return *kept.back();
}

void TRealFft::ForgetAll() { Kept().clear(); }

TRealFft::TRealFft(int n) : FLength(std::max(n, 1))
{
    FSamples = fftw_alloc_real(size_t(FLength));
    FBins = reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(size_t(BinCount())));
    if (!FSamples || !FBins) {
        fftw_free(FSamples);
        fftw_free(FBins);
        throw std::bad_alloc();
    }
    // Estimated plans: measuring would stall the first spectrum of a length
    // for seconds.
    FForward = fftw_plan_dft_r2c_1d(FLength, FSamples, reinterpret_cast<fftw_complex*>(FBins), FFTW_ESTIMATE);
}

TRealFft::~TRealFft()
{
    if (FForward) fftw_destroy_plan(FForward);
    if (FInverse) fftw_destroy_plan(FInverse);
    fftw_free(FSamples);
    fftw_free(FBins);
}

void TRealFft::Forward() { fftw_execute(FForward); }

void TRealFft::Inverse()
{
    if (!FInverse)
        FInverse = fftw_plan_dft_c2r_1d(FLength, reinterpret_cast<fftw_complex*>(FBins), FSamples, FFTW_ESTIMATE);
    // The mean and, for an even length, the highest frequency are real in a
    // conjugate-symmetric spectrum.
    FBins[0].imag(0);
    if (FLength % 2 == 0) FBins[FLength / 2].imag(0);
    fftw_execute(FInverse);
    const double k = 1.0 / FLength;
    for (int j = 0; j < FLength; ++j) FSamples[j] *= k;
}
