#pragma once
// Process-wide state shared by the calibration units: the calibrated values
// behind the zero times and the interpolator check (kept up to date by the
// constants' change procedures) and the flags of the procedures. What the
// lower layers read as plain values (feature word and values, interpolator
// limits and switches) is in instrument/CalibrationState.h.
#include <cstdint>

struct TCalibrationState {
    // interpolator
    int Amplitude100 = 40000;  // the calibrated interpolator amplitude (100 %)
    // zero times, seconds
    double OldTime0[4] = {};
    double CommonZero = 0;
    double DTimeMid = 0;
    double DTimeNarr = 0;
    double TrigZero[4] = {};  // trigger inputs 1..4 ("ZeroTime:Trig2".."Trig5")
    // procedures
    bool TBCalRunning = false;     // the time-base calibration window runs its steps
    bool TBWindowOpen = false;     // around the time-base run: level changes count as a control's
    int FlashReads = 0;
    double Temperature = 0;        // the instrument temperature last read, °C
};
TCalibrationState& CalState();
