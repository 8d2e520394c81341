#pragma once
// The optical-to-electrical converter calibration: the dark level search
// (light disconnected), the sensor zero and the wavelength conversion gain
// (light of known power applied), with the user calibration points and the
// conversion-gain lookup of the optical power measurements.
//
// The O/E commands are not part of this build: the registration slot
// registers nothing and no command starts the calibration; the steps, the
// calibration points and the lookup work on the values kept here.
#include <QString>
#include <array>
#include <cstdint>

#include "common/Statistics.h"

// Step code: 0 idle, 1 dark level search, 2 sensor zero, 3 wavelength gain,
// 4 finished, 5 cancelled.
struct TOECalibration {
    bool Running = false;
    int StepCode = 0;
    int Channel = 0;
    TStat Accumulator;
    double SearchStep = 10;   // % of compensation
    uint8_t LastSign = 0;     // 0 none yet, 1 positive, 255 negative
    double SensorZero = 0;
    double Gain = 0;          // V/W
    bool AutoClose = false;
    bool Success = false;
    int Progress = 0;
    // the constants the steps use
    double DarkLvl = 50;      // %, 0.1 .. 99.9
    double Power = 1e-3;      // W
    // user calibration points: wavelength (m) and gain (V/W)
    std::array<double, 8> CalWavelen{};
    std::array<double, 8> CalGain{};
    // standard wavelengths 780 nm, 1.31 um, 1.55 um
    std::array<double, 3> StdGain{};
    int WaveLen = 0;          // 0..2 standard, 3 user defined
    int UserWaveLen = 0;      // entry of the ranged list
};
TOECalibration& OECalibration();

// The registration slot of the converter's commands (empty in this build).
void CreateOEConvHandlers();
// One step after an acquisition while the calibration runs.
void StepOEAutocal();
// Adds the calibration channel's points 2..500 to the accumulator.
void AccumulateOEPoints();
// The values one dark-level decision needs for a search step.
int OEValuesNeeded(double searchStep);
// V/W of the chosen wavelength; a gain below 1e-4 gives 400.
double GetOEConversionGain();
// The defined user points in order: count and point indexes.
int OERangedCount(std::array<uint8_t, 8>* points = nullptr);
QString GetStringOfWavelengthOfRangedCalPoint(int Entry);
