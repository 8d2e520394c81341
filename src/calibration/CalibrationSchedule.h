#pragma once
// When an automatic calibration is due while the program runs: after power-on
// (at 0.1, 10 and 30 minutes), after a temperature change and after a period,
// as chosen by "Util:CalibrWhen". The check runs from the refresh pass of the
// acquisition loop once the 2 s schedule timer has fired; it asks the user
// which calibrations to run and runs them one after another.
//
// Also "Shadow:Lang", the language selection whose change the refresh pass
// carries out.
#include <QString>
#include <cstdint>

// Registration (start-up) and per-instrument initialization.
void CreateCalibrWhenHandlers();
void InitCalibrWhenHandlers();

// The schedule check (minutes since start, temperature, reason, run).
void CheckAutoCalibrationSchedule();
// Asks (when Ask) and runs the time base and/or the channels calibration.
void PerformScheduledCalibration(uint8_t Reason, bool Ask);
// The choice dialog: 222 time base, 555 channels, 1 both, 2 none (and close).
int AskAutocalibrationChoice(const QString& Text);
QString GetCalibrationReasonText(uint8_t Reason);
// After a setup recall: the demo generators (instrument) or "Util:CalibrWhen" (demo).
void ResetGeneratorsOrCalibrWhen();

// The 2 s schedule timer: SetGuiReady switches it; its tick requests the
// check and stops the timer until the check ran.
void StartAutoCalTimer();
void StopAutoCalTimer();
bool AutoCalTimerActive();
bool AutoCalCheckRequested();
// The refresh pass's calibration work: the schedule check when requested
// (not inside an acquisition, no procedure open).
void CalibrationRefreshStep(bool inside);
// The refresh pass's language change, when one is pending.
void LanguageChangeRefreshStep();

// State of the schedule, for the window and for checks.
struct TScheduleState {
    double StartDays = 0;
    double Minutes = 0;
    double Temperature = 0;
    double SimulatedTemperature = 20.0;
    double LastMinutes = -1000000;
    double LastTemperature = -1000000;
    struct TPoint {
        double Threshold;
        bool Done;
    } Points[3] = {{0.1, false}, {10, false}, {30, false}};
    bool LanguageChangePending = false;
};
TScheduleState& ScheduleState();
// The reason the rules give for a time and temperature (0 none, 5, 6, 7);
// moves the power-on points and the baselines as the check does.
uint8_t EvaluateScheduleRules(double minutes, double temperature);
