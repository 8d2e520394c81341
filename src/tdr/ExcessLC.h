#pragma once
// Excess inductance or capacitance between the markers: a discontinuity on a
// 50-ohm line shows in a TDR trace as a bump (series inductance) or a dip
// (parallel capacitance) of the reflection coefficient; its area over time
// gives the excess L (henry) or C (farad). The readout applies while TDR/TDT
// is on and both markers (X or XY kind) measure one input channel shown in
// rho or ohm; it integrates between the two markers.
#include <QString>

class TAppleHandler;
class TSignalObj;

class THeterogeneity {
public:
    bool FHeterogeneityEnable = false;
    int FSignal = 0;     // the waveform the markers measure
    bool FOhm = false;   // that waveform is shown in ohm (else in rho)
    // The readout: "Excess L" / "Excess C" and the value with its unit; both
    // empty while the readout does not apply or has no answer.
    QString LabelText;
    QString ValueText;

    void ConditionOfHeterogeneityChanged();
    void ReDrawHotAndDigit();
};
THeterogeneity& Heterogeneity();

void ConditionOfHeterogeneityChanged();
void ReDrawHotAndDigit();

// The excess L or C of a waveform over the points first..last (either order,
// both included), its values read as shown (ohm converted to rho when ohm).
// False, with nothing produced, when the window has no present point or its
// first point is a short (impedance 0). letter is 'L' or 'C'.
bool CalcExcessLC(const TSignalObj& signal, int first, int last, bool ohm, double& value, char& letter);
