#pragma once
// The end of the program: what must happen before the main window may close
// (acquisition broken, instrument stopped, changed calibration offered for
// storing, power-off setup saved, acquisition steps blocked) and what happens
// when it closes.

// Set while the close query runs and left set when closing goes on.
bool ClosingFlag();
void SetClosingFlag(bool value);

// The desktop session is ending (SIGTERM): the close goes on even while
// remote clients are attached, since they cannot keep the session alive.
bool SessionEnding();
void SetSessionEnding(bool value);

// The settings are the user's: the instrument start has restored the user's
// setup, after the window took its saved place. Until then the close saves
// neither the power-off setup nor the window position, which would replace
// the user's with the factory settings and the window's first place.
bool UserSetupInPlace();
void SetUserSetupInPlace(bool value);

// The close query. Throws EKestraError while remote clients hold automation
// objects (nothing is stopped then), unless the session is ending. False when
// the user cancelled.
bool FormCloseQuery();
// The close itself: the window position is saved (once the user's setup is in place).
void FormClose();

// Features that own the pieces of the close hook in here: the warning that
// unapplied adjustments are lost, the calibration change marks and their
// store, the power-off setup, the window position. A null hook is a piece
// this build does not have.
extern void (*OnWarnAdjustmentChangesLost)();
extern bool (*OnCalibrationChanged)();
extern void (*OnStoreCalibration)();
extern void (*OnSavePowerOffSetup)();
extern void (*OnSaveMainWindowPosition)();
