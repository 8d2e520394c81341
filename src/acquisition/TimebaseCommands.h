#pragma once
// The timebase feature around the timebase object: the "TB:" commands
// (horizontal units, priorities, trigger position and delay, information
// labels), the change actions the timebase object calls, and what carries the
// timebase to the instrument. The read-only getters every other part uses are
// declared with the acquisition services.
#include <QString>

#include "framework/HandlerEnums.h"

class TTimeBaser;

// Installs the sampling-mode, record-length, sample-rate and scale actions.
void ConnectTimebaseChangeActions(TTimeBaser* tb);

void CreateTBHandlers();
void RefreshTBHandlers();

// Delay mode "NOGPIB:TbTrPosDel": 0 trigger position, 1 delay.
int GetTrigPosOrDelayMode();
void SetTrigPosOrDelayMode(int Mode);
void SetDelayFromTrigPos();
// Clamped to 0..100; the delay follows.
void SetTrigPosFromProgram(double Percent);
void SetTBDelayFromProgram(double Seconds);
// The delay a rectangle drawn on the screen asks for: it switches to delay
// mode as a change by the user does.
void SetTBDelayFromZoomRect(double Seconds);
// The scale as a program request from mask scaling: the time editor drives.
void SetTBScaleFromMask(double Seconds);
void BreakAcquisitionFromScreen();
// The limits and steps of the "TB:Delay" editor for the scale in force.
void RefreshTBDelayLimits();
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
// The frequency counter's correction factor: 1 + "Flash:TB:TuneFCount" x 1e-6.
double GetFreqCounterCorrection();
double GetPointsPerDivision();
// The record length last sent, margins included.
int GetLastSentRecordLength();
// Answers the VCXO dither adjustment (a code) when the adjustment pages exist.
void SetVcxoDitherCode(int code);
