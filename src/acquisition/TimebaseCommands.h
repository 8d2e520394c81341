#pragma once
// The timebase feature around the timebase object: the "TB:" commands
// (horizontal units, priorities, trigger position and delay, information
// labels), the change actions the timebase object calls, and what carries the
// timebase to the instrument, and the read-only getters of the timebase in
// force.
#include <QString>
#include <cstdint>

#include "framework/HandlerEnums.h"

class TTimeBaser;

// The timebase object's sampling-mode, record-length, sample-rate and scale
// actions are these commands': the acquisition's start installs them on the
// instance in force, the registration first of all on the tree's own.
void ConnectTimebaseChangeActions(TTimeBaser& tb);
void CreateTBHandlers();
void RefreshTBHandlers();

// Delay mode "NOGPIB:TbTrPosDel": 0 trigger position, 1 delay.
int GetTrigPosOrDelayMode();
void SetTrigPosOrDelayMode(int Mode);
void SetDelayFromTrigPos();
// Clamped to 0..100; the delay follows.
void SetTrigPosFromProgram(double Percent);
void SetTBDelayFromProgram(double Seconds);
// "TB:TrigPos" changed from the program through its handler alone: its change
// action decides what follows (nothing while no command tree holds it).
void ChangeTrigPos(double Percent);
// The delay a rectangle drawn on the screen asks for: it switches to delay
// mode as a change by the user does.
void SetTBDelayFromZoomRect(double Seconds);
// The scale as a program request from mask scaling: the time editor drives.
void SetTBScaleFromMask(double Seconds);
void BreakAcquisitionFromScreen();
// The horizontal-unit action (scale editors, bit-rate selector, knob path).
void RefreshHorizontalUnits(bool fromUser);
void SendVcxoAmplitude();
// 0 Time, 1 Bit, 2 Metre, 3 Foot, 4 Inch; while the reflection display is on
// its horizontal scale decides.
int GetHorizontalUnits();
// The units refresh: only the current unit's scale editor stays enabled.
void ApplyHorizontalUnitsChange(bool fromUser);
// The current unit's editor drives the time scale; the others follow it.
void RederiveHorizontalUnitScales();
double GetPointsPerDivision();
// The record length last sent, margins included.
int GetLastSentRecordLength();
// Answers the VCXO dither adjustment (a code) when the adjustment pages exist.
void SetVcxoDitherCode(int code);

// Sends record length (with the deskew margins) and pre-trigger points again.
void SendRecLenAndTrigPos();
// The peak-detect parameter sent as "Acq:PeakDetKrat": 0 while peak detect
// is off, else recalculated whenever one of its inputs changes.
class TPeakDetectParameters {
public:
    static void SetNChannels(int count);
    static int NChannels();
    static void SetRecLen(int points);
    static void SetTimeByPoint(double seconds);
    static void SetPossible(bool value);
    static void SetModeOn(bool value);
    static int CurrentParameter();
    // 2 x time per point / parameter; 1 while the parameter is 0.
    static double GetDetectInterval();
    static void Reset();

private:
    static void Recalc();
};
// Segmented acquisition mode in real-time sampling.
bool IsSegmentedAcq();
// True selects random sampling, false real time (the sampling selector).
void SetRandomSampling(bool value);
double GetTBDelay();
// The trigger position's getters stand with the timebase object
// (acquisition/TimeBaser.h). Sets it as a program change (clamped to 0..100).
void SetTrigPosPercent(double percent);
