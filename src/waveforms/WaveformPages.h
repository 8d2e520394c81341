#pragma once
// The side-menu pages of the waveforms subsystem (math, save/recall) and the
// services those pages ask of later features. A service stays null until its
// feature installs it at start-up; the page's button that needs it does
// nothing meanwhile.
struct TWaveformPageServices {
    // "Measure..": the measurement parameters shown for the signal.
    void (*MeasureSignal)(int Signal) = nullptr;
    // "Label": the waveform-label dialog for the signal.
    void (*ShowLabelsDialog)(int Signal) = nullptr;
};
TWaveformPageServices& WaveformPageServices();

// Registers the page classes of the math and save pages and connects the
// math functions to the formula editor and the pages (start-up).
void RegisterWaveformPages();
