#pragma once
// Spectrum measurements of sources F1..F4 and M1..M4 that hold a spectrum:
// frequency and magnitude of spectral peaks (harmonics of the fundamental
// found between two frequency markers, or the n-th region above a level),
// their differences, and the total harmonic distortion. Peak positions and
// heights are refined between the peak bin and its neighbour by the shape of
// the source's FFT window (its transform and coherent gain), so that a sine
// reads its frequency and amplitude wherever it lies between bins. Bins are
// spectrum points by absolute index; frequencies in Hz, shown values in the
// source's vertical unit (dB on a logarithmic scale), THD in percent.
#include "measurements/MeasAnnotations.h"

// The lower bin of the pair that brackets a peak near position x; -1 beyond
// the spectrum.
int RefineBin(int Ch, double x);
// Fractional bin of the peak between bins k and k+1, with its linear
// amplitude and shown value; label 1 or 2 of anns is placed at it.
double InterpolatePeak(int label, int Ch, double& amplitude, double& shown, int k, TAnnsAray* anns = nullptr);
double FindFundamental(int Ch, TAnnsAray* anns = nullptr);
// Harmonic n of the fundamental; bin -1 when beyond the spectrum.
void MeasureHarmonic(int Ch, int n, double& amplitude, double& shown, double& bin, const QString& prefix, int label,
                     double fundamental, TAnnsAray* anns = nullptr);
// The n-th region of bins at or above PeakLevel; bin -1 when missing.
void MeasureNthPeak(int Ch, int n, double& shown, double& bin, const QString& prefix, int label,
                    TAnnsAray* anns = nullptr);
// FFT Freq / FFT Magnit, or with difference FFT dFreq / FFT dMagnit.
double MeasureSpectrum(bool frequencyGroup, int Ch, bool difference, TAnnsAray* anns = nullptr);
double MeasureTHD(int Ch);
