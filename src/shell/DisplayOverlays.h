#pragma once
// Drags of the measurement lines drawn over the traces (the gate sides, the
// top and base levels, the thresholds, and the FFT measurement's level and
// bounds) turned back into the measurement settings.
void InstallDisplayOverlays();
