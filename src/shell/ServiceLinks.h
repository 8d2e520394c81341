#pragma once
// What the shell gives the calibration's service side: the instrument's
// identity record and the demo instrument's identity file.

// Fills the individual-data hooks of calibration/IndividualData.h (start-up).
void InstallServiceLinks();
