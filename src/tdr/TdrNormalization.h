#pragma once
// The corrected ("normalized") TDR or TDT signal: the measured response of a
// known reference (a short for TDR, a direct connection for TDT) defines a
// correction filter in the frequency domain that turns that response into an
// ideal step of the rise time "CorrectTime"; applied after every acquisition
// to the channel's trace by the math operation Normalize of F1 or F2, it
// divides out the imperfections of generator, cables and fixtures.
//
// The work waveforms live here: the wizard averages into them and builds the
// reference from them. A spectrum is taken over 2n points after a periodic
// extension of the n-point trace, so that the transform sees no jump.
class TAppleHandler;
class TSignalObj;

enum TTdrWork { twScratch, twSecond, twProduct, twShort };  // W1, W2, W3, W8
TSignalObj& TdrWork(TTdrWork which);
TSignalObj& TdrReferenceSpectrum(int channel);  // W4
TSignalObj& TdrLoadResponse(int channel);       // W6: averaged 50-ohm load
TSignalObj& TdrCorrectionFilter(int channel);   // W9
bool HasTdrCorrectionFilter(int channel);
// Frees every work waveform and forgets the filters (end of the program).
void FreeTdrWorkWaveforms();

// Point 0 and n-1 become the means of their neighbours (1..5, n-6..n-2), the
// record doubles and point n+i = (point 0 + point n-1) - point i. n is limited
// to 65,535 points.
void TdrPeriodicExtension(TSignalObj& s);
// An ideal step of n points: w * NormalCdf(2.56 * (i - (u - 1)) / r); its
// 10 %-90 % rise takes r points.
void FillTdrIdealStep(TSignalObj& s, int n, double r, double u, double w);

// The reference spectrum of channel c from the wizard's last phase, then its
// correction filter. TDR: the averaged short (W8) minus the averaged load of
// the channel, minus (shortLevel - loadLevel). TDT: the averaged step in W1
// minus its zero level.
void BuildTdrReferenceSpectrum(int channel, double shortLevel, double loadLevel);
void BuildTdtReferenceSpectrum(int channel, double zeroLevel);
// The filter of channel c from its reference spectrum; false (the previous
// filter kept) when there is no reference or the trace has no time step.
bool BuildTdrCorrectionFilter(int channel);
// The math operation Normalize for F1 (0) or F2 (1); false for F3, F4, without
// TDR/TDT or without a filter matching the trace.
bool CalcTdrNormalizedSignal(int functionIndex);
// After-change of "CorrectTime": rebuilds that channel's filter while its
// correction is on.
void CorrectTimeChanged(TAppleHandler* h);
