#pragma once
// The acquisition's plain process-wide state that lower layers read (the
// waveform objects, the instrument link and the demo instrument): the run
// marks, run control, trigger, holdoff, calibrator output and bit-rate list.
// The acquisition, timebase and trigger features set it. Below it are the hooks
// for the acquisition functions the waveform objects call, each standing for
// the acquisition function of the same name without "Hook".
#include <QDateTime>
#include <QString>
#include <cstdint>

#include "framework/HandlerEnums.h"
#include "framework/Hooks.h"
#include "waveforms/AcqStamp.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/BitRateValues.h"   // the standard bit rates
#include "waveforms/EyeLineBuffers.h"  // the eye-line averaging buffers and their channel set

// ---- acquisition control -------------------------------------------------------
bool AcquisitionRunning();
void SetAcquisitionRunning(bool value);
bool AcquisitionDraining();
void SetAcquisitionDraining(bool value);
// Waveforms acquired since the last change of settings.
int64_t AcquisitionCount();
void SetAcquisitionCount(int64_t value);
// Drains the rest of a broken run from the instrument; false when a read
// failed. The receive buffer installs the real reader here.
using TDrainProc = bool (*)();
void SetAcquisitionDrainProc(TDrainProc proc);
TDrainProc AcquisitionDrainProc();

// The acquisition start uses the demo instrument while this is false.
bool RealDataFlag();
void SetRealDataFlag(bool value);
// When the current run's acquisition started, kNoAcqStamp before it did.
qint64 FirstAcquisitionMs();
void SetFirstAcquisitionMs(qint64 ms);
void OnAcquisitionEvent(int kind, int value);
int32_t LastPretriggerPoints();
void SetLastPretriggerPoints(int32_t points);
// The normal-operation flag that lets the acquisition loop run.
bool NormalOperation();
void SetNormalOperation(bool value);

// ---- run control ("*RunControl": 0 Stop, 1 Single, 2 Run) --------------------
// The bare value; a change of it is told to RunControlValueChangedHook.
int GetRunControl();
void SetRunControl(int value);
void RunControlStop();
void RunControlSingle();
// Called after every change of the value, whoever makes it (the loop ending a
// Single run, a procedure that runs single acquisitions and puts the value
// back): the shell's Run/Stop/Single buttons follow it.
extern THook<void(int value)> RunControlValueChangedHook;

// ---- services flags ---------------------------------------------------------------
bool IsServiceTestActive();
void SetServiceTestActive(bool value);
// A calibration procedure (or the low-jitter characterization) is running:
// the refresh pass measures no trigger frequency and checks no calibration
// schedule meanwhile.
bool CalibrationProcedureRunning();
void SetCalibrationProcedureRunning(bool value);
bool AutoscaleRunning();
void SetAutoscaleRunning(bool value);

// ---- timebase -------------------------------------------------------------------------
// Times the record length and pre-trigger points were sent again.
int SendRecLenAndTrigPosCount();
int& RecLenAndTrigPosSends();
// The low-jitter timebase mode in force (ljmOff without that timebase).
TLowJitterModeAll GetLowJitterFullMode();
void SetLowJitterFullMode(TLowJitterModeAll mode);

// ---- trigger and holdoff -----------------------------------------------------------------
// The trigger feature keeps the plain values here in step with its settings
// (style, hardware source, levels, slopes, holdoff by events, pattern length
// and delay); the rest it answers through the hooks below.
TTrigBasicStyle GetTrigBasicStyle();
void SetTrigBasicStyle(TTrigBasicStyle style);
// The style is clock recovery and no advanced trigger is chosen.
bool IsTrigClockRecoveryStyle();
// Trigger source for the hardware: channel 0..3, or 5 for the external input
// and the styles IntClock and ExtPrescaler.
int GetTrigHardwareSource();
void SetTrigHardwareSource(int source);
// Per trigger source 0..4: level in volts; slope 0 rising, 1 falling, 2 both.
double GetTrigLevel(int source);
void SetTrigLevel(int source, double volts);
int GetTrigSlope(int source);
void SetTrigSlope(int source, int slope);
// Divider of the trigger frequency meter for the current style.
int GetTrigFreqMeterDivider();
// The trigger frequency is measured anew.
void RestartTrigFreqMeasure();
// The holdoff counts events (Events, Pattern, AutoPatt).
bool IsHoldoffByEvents();
void SetHoldoffByEvents(bool value);
int GetTrigPatternLength();  // "Trig:PattLen", bits
void SetTrigPatternLength(int bits);
int GetTrigPatternDelay();  // bits
void SetTrigPatternDelay(int bits);
// The holdoff in seconds (by events: events over the measured event rate).
double GetHoldoffTimeSec();
// Through the setting: its after-change action sends it.
void SetHoldoffTime(double seconds);
// Corrects the frequency of the pattern-lock holdoff before a run.
void CheckAndCorrectFreqForPatternLockMode();
// Upper limit of the holdoff time setting, seconds (0 until the instrument
// start sets it); the setting follows.
void SetHoldoffTimeMax15s();
double HoldoffTimeMax();

// ---- calibrator output ----------------------------------------------------------------------
// 0 off, 1 single DC level, 2 and 3 two levels.
int GetCalibratorWaveform();
void SetCalibratorWaveform(int value);
double GetCalibratorSingleLevel();
double GetCalibratorHighLevel();
double GetCalibratorLowLevel();
void SetCalibratorLevels(double single, double high, double low);

// ---- bit rates and low jitter -------------------------------------------------------------------
// "LowJitter:RefDeskew", -1..1.
double GetLowJitterRefDeskew();
void SetLowJitterRefDeskew(double value);

// ---- hooks the acquisition fills ---------------------------------------------------------------
extern THook<void(bool resetCounter)> BreakAcquisitionHook;
extern THook<void(int channel, bool on)> SetChannelDisplayHook;
extern THook<double(int channel)> GetChannelOffsetHook;
extern THook<void(int channel, double value)> SetChannelOffsetHook;
extern THook<void(int count)> SetTBNumberOfChannelsHook;
// TPeakDetectParameters::SetNChannels.
extern THook<void(int count)> SetPeakDetectNChannelsHook;
extern THook<bool()> IsRealTimeSamplingHook;
extern THook<void()> FixAllTBParametersHook;
// The trigger feature's answers: the frequency meter's divider, the restart
// of the trigger frequency measurement, the holdoff time read and changed
// through its setting, the pattern-lock frequency check and the new upper
// limit of the holdoff time.
extern THook<int()> GetTrigFreqMeterDividerHook;
extern THook<void()> RestartTrigFreqMeasureHook;
extern THook<double()> GetHoldoffTimeSecHook;
extern THook<void(double seconds)> SetHoldoffTimeHook;
extern THook<void()> CheckAndCorrectFreqForPatternLockModeHook;
extern THook<void()> HoldoffTimeMaxChangedHook;
