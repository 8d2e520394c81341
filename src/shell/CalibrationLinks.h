#pragma once
// What the shell gives the calibration: the main window, the run control,
// undo, the language list, and the close query's calibration questions.

// Fills the calibration's host services and the shutdown and setup-recall
// hooks the calibration owns (start-up, before the command tree is built).
void InstallCalibrationLinks();
