#pragma once
// Spectra of waveforms: the windowed real FFT into a complex spectrum, the
// magnitude, phase, real and imaginary views of the FFT math operations, the
// inverse transform back into a waveform, and the FFT windows' gains,
// responses and table constants that spectral measurements correct by.
#include <cstdint>

#include "waveforms/BaseTypes.h"

class TSignalObj;

// Value of window kind w at sample j of an n-sample record (1 for the
// rectangular window). The cosine sum is centred on the record.
double FftWindowValue(TWindowsOfFFT w, int j, int n);

// How window kind w weighs a sine in the spectrum of an n-point record. The
// coherent gain is the window's mean (its constant term): a sine on a bin
// reads that fraction of its amplitude. The response is the amplitude ratio
// |W(v)| / W(0) of a sine v bins away from a bin to one on it, W being the
// transform of the window. The peak offset is where, 0..1 bins above bin k,
// a sine lies whose bins k + 1 and k have the magnitude ratio given (0 at or
// below the ratio of a sine on bin k, 1 at or above that of one on k + 1).
double FftWindowCoherentGain(TWindowsOfFFT w);
double FftWindowResponse(TWindowsOfFFT w, double v, int n);
double FftWindowPeakOffset(TWindowsOfFFT w, double ratio, int n);

// Complex spectrum of Source into Target: n bins of a transform of length n
// (no zero filling), scaled so that a sine of amplitude A gives a bin of
// magnitude A and bin 0 holds the mean; X axis in frequency from 0 with the
// bin spacing as sample interval; the source's time settings are kept for the
// inverse transform. False (Target keeps only the label) for a record of no
// points, of more than the buffer holds or with no positive sample interval.
bool CalcSpectrumOfSignal(TSignalObj& Target, const TSignalObj& Source, TWindowsOfFFT w);

// The settings of a math function the FFT operations use.
struct TFftOpParams {
    TWindowsOfFFT Window = wfRectang;
    uint64_t Suppress = 0;     // bit 0 DC, bit 1 Phase
    double SupprLevel = -50;   // dB below the largest magnitude
};
// "F<n>:Window", "F<n>:Suppress" and "F<n>:SupprLevel" of function 0..3; the
// defaults above for any that is not registered.
TFftOpParams ReadFftOpParams(int functionIndex);

// FFT math operations: 48 complex, 50 magnitude, 51 phase (degrees),
// 52 real part, 53 imaginary part. Any other code fails the assertion.
// False, with every point absent and the result not calculated, when a point
// of the source is absent.
bool DoFftOp(const TSignalObj& Source, TSignalObj& Result, int code, int functionIndex);
bool DoFftOp(const TSignalObj& Source, TSignalObj& Result, int code, const TFftOpParams& params);

// Inverse transform of a complex spectrum made by CalcSpectrumOfSignal back
// into a waveform on the time axis the source had before the transform.
// False when Source is not a complex spectrum or holds absent points.
bool DoInverseFFT(const TSignalObj& Source, TSignalObj& Result);

// A spectrum refused for absent points raises the math functions' FFT hint
// latch through this procedure (none installed: nothing happens).
using TFftHintPendingProc = void (*)();
void SetFftHintPendingProc(TFftHintPendingProc proc);

// Window constants of the window kept in a signal: correction i (0..2),
// cosine coefficient i (0..4: a0, -a1, a2, -a3, highest order) and the gain
// in dB. An index beyond the columns raises ERangeError.
double GetWindowCorrection(const TSignalObj& signal, int i);
double GetWindowCosineCoef(const TSignalObj& signal, int i);
double GetWindowGainDb(const TSignalObj& signal);
// The same for the signal object of a source 0..11.
double GetWindowCorrection(int signal, int i);
double GetWindowCosineCoef(int signal, int i);
double GetWindowGainDb(int signal);
