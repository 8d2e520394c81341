#pragma once
// What the acquisition needs of the TDR/TDT feature, which sits above it. The
// feature fills these at its initialization; while one is unset the
// acquisition behaves as on an instrument without a step generator: channels
// in volts, a time axis, nothing to step or to measure.
class TSignalObj;

struct TTdrAcqHooks {
    // Vertical unit code of channel 0..3: 0 volts, 1 rho, 2 ohm, 3 gain. The
    // channel a running normalization wizard works on reports volts unless
    // includeWizardChannel.
    int (*VerticalUnit)(int channel, bool includeWizardChannel) = nullptr;
    // The horizontal unit while the distance display is on: 0 time, 2 metre,
    // 3 foot, 4 inch; -1 while TDR/TDT is off.
    int (*DistanceUnit)() = nullptr;
    // Seconds of a distance in unit 2..4 and back (the absent value when the
    // conversion has no answer).
    double (*DistanceToTime)(int unit, double distance) = nullptr;
    double (*TimeToDistance)(int unit, double seconds) = nullptr;
    // Run preparation: copies a channel's TDR settings into its waveform.
    void (*PrepareChannel)(int channel, TSignalObj& signal) = nullptr;
    // Hand-over, after the derived waveforms were recalculated: the step of
    // an open calibration or correction wizard.
    void (*WizardStep)() = nullptr;
    // Hand-over: the excess inductance/capacitance readout, when run
    // preparation flagged a new waveform.
    void (*ExcessReadout)() = nullptr;
    // Refresh pass, after the measurement cycle: the TDR/TDT measurements.
    void (*Measurements)() = nullptr;
};
TTdrAcqHooks& TdrAcqHooks();

// Set by run preparation for every prepared channel, cleared by a
// successful excess L/C calculation.
extern bool TdrExcessReadoutPending;
