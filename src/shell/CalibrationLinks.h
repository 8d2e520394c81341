#pragma once
// What the shell gives the calibration: the main window, the run control,
// undo, the language list, and the close query's calibration questions; and
// the calibration windows the English language file records.

// Fills the calibration's host services and the shutdown and setup-recall
// hooks the calibration owns (start-up, before the command tree is built).
void InstallCalibrationLinks();

class QWidget;
// The time-base and the channel calibration windows, owned by the main window
// and named as their sections of the language files (for the English file).
QWidget* CreateAutocalTBForLanguageFile();
QWidget* CreateAutocalChsForLanguageFile();
