#pragma once
// The descriptor of every measurable parameter: one row per parameter, in
// the order of its group's check items (the order of command items, setup
// lines and list keys). Everything the program knows of a parameter comes
// from its row: command item, display-name key, check-grid caption and
// picture, unit kind, value class, annotation labels and the function that
// measures it. The rows and the functions stand together in
// MeasAlgorithms.cpp.
#include <cstdint>

class TAnnsAray;

// What a parameter's function measures: its source, the second source of the
// two-source groups, and the labels it places (null: none).
struct TMeasArgs {
    int Ch;
    int Ch2;
    TAnnsAray* Anns;
};
// The value, or the absent value when it cannot be measured.
using TMeasFunction = double (*)(const TMeasArgs&);

// The unit of a result (GetMeasUnitText); the numbers are the codes the
// limit test keeps.
enum TMeasUnitKind : uint8_t {
    mukNoUnit = 1,     // a ratio (Gain)
    mukDB = 2,         // "dB"
    mukPercent = 3,    // "%"
    mukVertical = 4,   // the source's vertical unit
    mukNone = 5,       // a count (Cycles)
    mukTime = 6,       // the source's auxiliary X unit
    mukHz = 7,         // "Hz"
    mukDegrees = 8,    // "°"
    mukRad = 9,        // "rad"
    mukVertTime = 10,  // vertical unit times auxiliary X unit
};

// The range of a result, from which the limit test derives its limits.
enum TMeasValueClass : uint8_t { mvcSigned = 0, mvcNonNegative = 1, mvcPercent = 2 };

// The labels a parameter's annotation shows (their places are set by its
// function as it measures).
enum TMeasAnnKind : uint8_t {
    makNone,
    makCrossings,      // left and right crossing
    makPosDuty,        // the crossings and the width of the positive part
    makNegDuty,        // the crossings and the width of the negative part
    makPosCross,       // one rising crossing
    makNegCross,       // one falling crossing
    makPosPeak,        // the largest point
    makNegPeak,        // the smallest point
    makJitter,         // the two sides of the jitter window
    makLevel,          // one level line, labelled by the row's label key
    makCycleLevel,     // one level line over the cycle window, likewise
    makMaxMin,         // lines at the largest and the smallest point
    makTopBase,        // top and base lines
    makPosOvershoot,   // top, base and the largest point
    makNegOvershoot,   // top, base and the smallest point
    makDelay,          // a crossing of each source
    makPhase,          // a crossing of each source and the next of the first
    makGain,           // top and base of each source
    makSpectrumPeak,   // the peak and the fundamental
    makSpectrumPeaks,  // two peaks and the fundamental
    makFundamental,    // the fundamental only
};

struct TMeasParamDef {
    int Number;             // its number in the group (the enum value where code names it)
    const char* Item;       // mnemonic in the group's check handler ("Period")
    const char* NameKey;    // message key of the display name ("RiseTime")
    const char* Caption;    // caption of its check-grid item on the page
    const char* Picture;    // picture drawn after the caption, or nullptr
    TMeasUnitKind Unit;
    TMeasValueClass Class;
    TMeasAnnKind Ann;
    const char* AnnLabel;   // message key of a level line's label, or nullptr
    TMeasFunction Measure;
};

struct TMeasGroupDef {
    const TMeasParamDef* Params;
    int Count;
    const char* Item;   // item of the group's check handler ("XParam")
    const char* Token;  // token of the group in list keys ("aXPar")
};

// The group's descriptor; an assertion beyond the seven groups.
const TMeasGroupDef& MeasGroupDef(int group);
// The row of parameter n of the group; ERangeError beyond the table.
const TMeasParamDef& MeasParamDef(int group, int n);
