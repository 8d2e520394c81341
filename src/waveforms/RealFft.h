#pragma once
// The one-dimensional real discrete Fourier transform the spectra use, of any
// length n >= 1, with its inverse. Each length is planned once, at its first
// use, and the plan and its buffers are kept for the next transform of that
// length (the few lengths used last are kept).
//   Forward: bins X_k = sum_j x_j e^(-2 pi i j k / n), k = 0 .. n/2 (the others
//            are the complex conjugates X_(n-k)).
//   Inverse: x_j = 1/n sum_k X_k e^(2 pi i j k / n) over the whole conjugate-
//            symmetric spectrum made from bins 0 .. n/2; the imaginary parts
//            of bin 0 and, for even n, of bin n/2 are ignored.
#include <complex>

struct fftw_plan_s;

class TRealFft {
public:
    // The transform of length n (n >= 1); valid until the next call for
    // another length may drop it.
    static TRealFft& OfLength(int n);
    // Drops every kept plan.
    static void ForgetAll();

    int Length() const { return FLength; }
    int BinCount() const { return FLength / 2 + 1; }
    // The n samples: the input of Forward, the output of Inverse.
    double* Samples() { return FSamples; }
    // The bins 0 .. n/2: the output of Forward, the input of Inverse (which
    // overwrites them).
    std::complex<double>* Bins() { return FBins; }
    void Forward();
    void Inverse();

    ~TRealFft();
    TRealFft(const TRealFft&) = delete;
    TRealFft& operator=(const TRealFft&) = delete;

private:
    explicit TRealFft(int n);
    int FLength;
    double* FSamples = nullptr;
    std::complex<double>* FBins = nullptr;
    fftw_plan_s* FForward = nullptr;
    fftw_plan_s* FInverse = nullptr;
};
