#pragma once
// The demo instrument's analog front end and its answers to the calibration
// commands, so that every calibration runs on the demo as on hardware.
//
// The front end follows the calibration constants the program sends (the
// calibration feature mirrors every constant it would send to an instrument
// into SetDemoCalibrationValue): coarse and fine gain, zero and offset DACs,
// the eight ADC branch corrections per channel and bandwidth row, and the
// trigger comparator zero and gain. With the constants at their initial
// values and no simulated imperfection the front end is ideal, and the
// channels read exactly what the signal simulator produces.
//
// While a calibration procedure owns the inputs (SetDemoInputsFree) the
// simulator's generators are disconnected, as the user is asked to do with
// real connectors; the inputs then see the internal calibrator voltage of
// each channel and, while the phasing test is on, the internal phasing edge.
//
// Answers (command lines as the calibration feature sends them):
//   "Run:Interpol:Clearstat"             -> none (clears the test counts)
//   "Run:Interpol:StartTest? <n>"        -> "<count1> <count2> <Lo> <Hi>"
//   "Run:Interpol:GetHist? <first> <n>"  -> n hexadecimal bin counts
//   "TEST:OTHER:DEBUGINF? <11..14>"      -> "1 <ch> v1,...,v8" (branch means)
//   "Test:COMNDADC <n>", "TB:DEFECTIS On|Off", "Trig:Hf:Chkcomparat ..." -> none
//   "TB:DEFECTIS?"                       -> "ON" or "OFF"
//   "Flash:TB:FineDTime<i>? <code>"      -> the code (stored as sent)
#include <QString>
#include <cstdint>

// Imperfections of the simulated hardware (all 0: an ideal instrument). Tests
// give the demo a front end that needs calibrating.
struct TDemoHardwareErrors {
    double Gain[4][3] = {};          // relative gain error per channel and band
    double ZeroVolts[4][3] = {};     // input-referred zero offset, V
    double OffsetGain[4][3] = {};    // relative error of the offset DAC
    double BranchGain[4][3][8] = {}; // per ADC branch, 1/8192 steps
    double BranchOffset[4][3][8] = {}; // per ADC branch, ADC codes
    double TrigZeroVolts[5] = {};    // trigger comparator offset per input, V
    double TrigGain[5] = {};         // relative comparator input gain error
    double EdgeShiftNs = 0;          // phasing edge position error, ns
};
TDemoHardwareErrors& DemoHardwareErrors();
// Call after changing the errors.
void DemoHardwareErrorsChanged();

// The program's copy of a calibration constant reached the instrument's
// working copy: path as sent ("Flash:Vertical:Ch1:Full:AdcGain", ...).
// Paths the front end does not model are ignored.
void SetDemoCalibrationValue(const QString& Path, double Value);
// Mirrors of the typed setters.
void SetDemoCalibratorVoltage(int Input, double Volts);
void SetDemoChannelBand(int Channel, int Band);
void SetDemoPhasingTest(bool On);
// The inputs are free of external connections (the generators disconnected).
void SetDemoInputsFree(bool Free);
bool DemoInputsFree();

// One command line of the calibration feature; the answer line, empty when
// the command has none.
QString AnswerDemoCalibrationCommand(const QString& Line);
// Comparator output of a trigger input (0..4) at a trigger level, V.
int DemoTrigComparatorValue(int Input, double LevelVolts);

// ---- used by the word-stream generator ---------------------------------------------
// True when any channel reads something other than the plain simulator value.
extern bool gDemoFrontEndActive;
// The phasing test edge is on (the internal-clock trigger then fires).
bool DemoPhasingTestOn();
// Start of a run: clears the branch statistics.
void DemoFrontEndStartRun();
// ADC code of a channel at a sample: Generator is the simulator's value (used
// unless the inputs are free), Time the sample's simulated time, Sample the
// raw sample number of the run (its branch is Sample mod 8).
uint16_t DemoFrontEndCode(int Channel, double Generator, double Time, int64_t Sample, double OffsetVolts,
                          double FullScale, bool Invert, bool RealTime);
