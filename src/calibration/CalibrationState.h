#pragma once
// Process-wide state shared by the calibration units: the values the lower
// layers read through CalibrationServices.h (kept up to date by the constants'
// change procedures) and the flags of the procedures.
#include <cstdint>

struct TCalibrationState {
    // interpolator
    int InterpLow = 10000;
    int InterpHigh = 50000;
    bool InterpInversion = false;
    bool InterpAutoAdjust = false;
    int Amplitude100 = 40000;  // the calibrated interpolator amplitude (100 %)
    // zero times, seconds
    double OldTime0[4] = {};
    double CommonZero = 0;
    double DTimeMid = 0;
    double DTimeNarr = 0;
    double TrigZero[4] = {};  // trigger inputs 1..4 ("ZeroTime:Trig2".."Trig5")
    // features
    uint32_t FeatureWord = 854;
    uint32_t FeatureValue = 0;
    bool FastRandomMark = false;
    bool InstallLowJitter = false;
    bool InstallCdr = false;
    // procedures
    bool TBCalRunning = false;     // the time-base calibration window runs its steps
    bool TBWindowOpen = false;     // around the time-base run: level changes count as a control's
    int FlashReads = 0;
    double Temperature = 0;        // the instrument temperature last read, °C
};
TCalibrationState& CalState();
