#pragma once
// The settings as read: the values of the "Meas:" settings that the
// measurement code reads: the
// global display, mode and statistics settings and the reference-level
// definitions of each of the twelve measurable sources. The command handlers
// that own these settings store their values here; the measurement code
// reads them and, where a computation changes an editor (levels computed from
// a histogram, markers following an edge gate), writes them back through the
// setters, which keep each value inside its editor's range.
#include <QString>
#include <cstdint>

#include "framework/HandlerEnums.h"

inline constexpr int kMeasSourceCount = 12;  // Ch1..M4
inline constexpr int kMeasAllSources = 16;   // "every source" in the reset calls

enum TMeasDisplayMode { mdOff = 0, mdParam = 1, mdStatistic = 2 };
enum TMeasMode { mmPermanent = 0, mmSingle = 1 };
enum TMeasMethod { mmeHist = 0, mmeMinMax = 1, mmeMarker = 2 };
enum TMeasThresh { mth10_90 = 0, mth20_80 = 1, mthCustom = 2 };
enum TMeasThreshUnit { mtuPercent = 0, mtuVolt = 1, mtuDivision = 2 };
enum TMeasMargMode { mmmSlope = 0, mmmMarker = 1 };

// The definition settings of one source.
struct TMeasSourceDefs {
    TMeasMethod Method = mmeHist;
    int Base = 256;  // vertical quanta 1..1022
    int Top = 768;   // vertical quanta 2..1023
    TMeasThresh Thresh = mth10_90;
    TMeasThreshUnit Unit = mtuPercent;
    int QuantThresh[3] = {683, 512, 341};      // by TPorog, vertical quanta
    double PercThresh[3] = {90.0, 50.0, 10.0};  // by TPorog, percent
    TMeasMargMode MargMode = mmmMarker;
    int LeftSlope = 0, RightSlope = 0;           // edge-number values 0..127
    TPorog LeftTresh = prgMiddle, RightTresh = prgMiddle;
    int LeftMarker = 0, RightMarker = 4000;      // horizontal quanta
    int Source2 = 1;                             // second source of the dual groups
    // Spectrum definitions (F1..M4).
    int FFTMethod = 0;                           // 0 Harmonic, 1 Peak
    int FFTLeft = 0, FFTRight = 4000;            // horizontal quanta
    double PeakLevel = -20;                      // dB
    int PeakLeft = 1, PeakRight = 3;             // harmonic or peak-region numbers
};

struct TMeasSettings {
    TMeasDisplayMode Display = mdOff;
    TMeasMode Mode = mmPermanent;
    int DisplSrc = 0;
    bool View = true;
    int StatMode = 0;  // TStatisticMode
    int Window = 8;
    int Weight = 8;
    int SortResult = 0;   // TMeasureSortType
    int FMeterParam = 0;  // 0 Frequency, 1 Period
    QString History;  // "Meas:History": comma text of the list keys
    TMeasSourceDefs Src[kMeasSourceCount];
};

// The process-wide settings (zero-argument construction gives the defaults).
TMeasSettings& MeasSettings();
// Back to the defaults (tests, instrument change).
void ResetMeasSettings();
TMeasSourceDefs& MeasDefs(int Ch);

bool IsMeasOff();
bool IsMeasDisplayOn();
bool IsMeasStatisticDisplay();
int GetMeasDisplaySource();

// Program-side setters of the editors the measurement code moves; each keeps
// the value inside its editor's range. Once the "Meas:" handlers exist the
// value goes through its handler (whose after-change action applies it).
void SetMeasBaseTopFromProgram(int Ch, int base, int top);
void SetMeasMarkersFromProgram(int Ch, int left, int right);
void SetMeasSlopesFromProgram(int Ch, int left, int right);
void SetMeasQuantThreshFromProgram(int Ch, TPorog index, int quantum);
void SetMeasPercThreshFromProgram(int Ch, TPorog index, double percent);
// "Meas:Display" Off as a program change (a procedure that needs the screen to itself).
void SetMeasDisplayOffFromProgram();

// ---- hooks of features that are optional for the measurement code ------------
// Each one is installed by the feature that owns what it stands for; while it
// is missing the measurement code does what its comment says.

// Clears (or sets) a parameter item of a source's check handler as a program
// change; returns false when no such handler exists, and the list then
// removes (or adds) the entry itself.
using TMeasCheckItemProc = bool (*)(int source, int group, int number, bool checked);
void SetMeasCheckItemProc(TMeasCheckItemProc proc);
TMeasCheckItemProc MeasCheckItemProc();

// Enables or disables the limit switch of a limit slot (list index); nothing
// without it.
using TMeasLimitSlotProc = void (*)(int slot, bool enabled);
void SetMeasLimitSlotProc(TMeasLimitSlotProc proc);
TMeasLimitSlotProc MeasLimitSlotProc();

// The definition layer of the screen: the gate bounds and the top, upper,
// middle, lower and base lines of a time-domain source, in screen quanta; for
// a spectrum the peak level (Level, -1 for none) or the search margins (Left
// and Right, -1 for none).
struct TMeasDefinitionLines {
    int Left = 0, Top = 0, Low = 0, Mid = 0, Up = 0, Bot = 0, Right = 0;
    bool Spectrum = false;
    int Level = -1;
};
// Draws the lines of source Ch, or (lines null) removes the layer. The
// measurements install the one that draws on the screens at their
// registration (InstallScreenDefinitionPainter); while none is installed
// nothing is drawn. The page query tells whether the Meas page of the
// measurement area shows (the area's own answer without it).
using TMeasDefinitionPainter = void (*)(int Ch, const TMeasDefinitionLines* lines);
using TMeasPageVisibleQuery = bool (*)();
void SetMeasDefinitionPainter(TMeasDefinitionPainter painter, TMeasPageVisibleQuery pageVisible);
TMeasDefinitionPainter MeasDefinitionPainter();
bool IsMeasPageVisible();
// The painter that draws into the definition layers of the screen container.
void InstallScreenDefinitionPainter();

