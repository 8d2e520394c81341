#pragma once
// The calibration data in the instrument's flash: three modules (Vertical,
// Time Base, Calibrator), each in a calibration copy and a factory adjustment
// copy, and the initial values. Reading makes the instrument load a copy and
// then reads every value back into its handler; storing makes the instrument
// write its working values (which reached it one by one as they changed).
// The demo instrument keeps the same data in "CalibrImit.ini" in the Others
// data folder: one section per model, module and copy, dot decimals.
//
// The demo's image is checked on reading: a value that is no number of its
// kind (or outside the range a value can take) refuses the whole module with
// the read-error message, and the module takes the defaults. A new image is
// written beside the old, read back and compared, and only then renamed over
// it, so a failed store leaves the old image whole.
#include <QString>

#include "framework/HandlerEnums.h"

// Copy index: 0 calibration ("Calibre"), 1 factory adjustment ("Adjust"),
// 2 initial values ("SetInit").
inline constexpr int kCopyCalibre = 0;
inline constexpr int kCopyAdjust = 1;
inline constexpr int kCopySetInit = 2;

// Reads the module(s) in the order Vertical, Time Base, Calibrator. Reading
// the adjustment copy runs every handler's change action even for an
// unchanged value, so that every value reaches the instrument.
void ReadCalibration(TCalAdjModuleWithAll module, int copy);
// Stores the module(s); for camAll only those whose mark of that copy is set.
// False when a module could not be stored (the demo image could not be
// written); the marks are the callers'.
bool StoreCalibrationModules(TCalAdjModuleWithAll module, int copy);
// Registers the five flash commands of a module's prefix ("CalRead",
// "CalWrite", "AdjWrite", "AdjRead", "SetInit"; camAll: "Flash:All:").
void RegisterFlashCommands(TCalAdjModuleWithAll module);

// The identification stamps as one text, and the message box showing it.
QString FlashIdentReportText();
void ShowFlashIdentReport();

// The demo instrument's flash image and its section of a module and copy.
QString CalibrImitFileName();
// The copy a store writes beside the image before it takes the image's place;
// the start-up removes one that a killed store left behind.
QString CalibrImitCopyFileName(const QString& image = CalibrImitFileName());
// Removes the copy a killed store left, unless a store of another program
// on the same folders is under way.
void RemoveLeftoverCalibrImitCopy();
QString GetCalibrImitSection(TCalAdjModuleWithAll module, int copy);
// "Vertical", "Time Base", "Calibrator".
QString FlashModuleName(TCalAdjModuleWithAll module);
