#pragma once
// What the instrument link and the waveform objects need of the acquisition,
// timebase and trigger feature. Until that feature is built these hold plain
// process-wide values that the program (and tests) set through the setters
// below; the names and effects are the ones the callers rely on, so the real
// feature replaces the bodies without changing any caller.
#include <QDateTime>
#include <cstdint>

#include "waveforms/BaseTypes.h"

// ---- acquisition control -------------------------------------------------------
// Ends the acquisition in progress. With resetCounter the count of waveforms
// acquired since the last change restarts. When a run is in progress its mark
// is cleared and, with an instrument, "ACQ:BREAK" is sent and the rest of the
// data stream drained. Installed as the command sender's pre-send hook.
void BreakAcquisition(bool resetCounter);
bool AcquisitionRunning();
void SetAcquisitionRunning(bool value);
bool AcquisitionDraining();
// Waveforms acquired since the last change of settings.
int64_t AcquisitionCount();
void SetAcquisitionCount(int64_t value);
// Drains the rest of a broken run from the instrument; false when a read
// failed. The receive buffer installs the real reader here.
using TDrainProc = bool (*)();
void SetAcquisitionDrainProc(TDrainProc proc);

// The acquisition start uses the demo instrument while this is false.
bool RealDataFlag();
void SetRealDataFlag(bool value);
QDateTime FirstAcquisitionTime();  // invalid until the first run
void SetFirstAcquisitionTime(const QDateTime& t);
void OnAcquisitionEvent(int kind, int value);
int32_t LastPretriggerPoints();
void SetLastPretriggerPoints(int32_t points);
int GetAcqModeForCalc();
// The normal-operation flag that lets the acquisition loop run.
bool NormalOperation();
void SetNormalOperation(bool value);

// ---- run control ("*RunControl": 0 Stop, 1 Single, 2 Run) --------------------
int GetRunControl();
void SetRunControl(int value);
void RunControlStop();
void RunControlSingle();

// ---- services flags ---------------------------------------------------------------
bool IsServiceTestActive();
void SetServiceTestActive(bool value);
bool AutoscaleRunning();
void SetAutoscaleRunning(bool value);
void ResetStatsOfChangedSignals(bool all);

// ---- channels ------------------------------------------------------------------------
double GetChannelScale(int channel);
double GetChannelOffset(int channel);
double GetChannelPosition(int channel);
void SetChannelScale(int channel, double value);
void SetChannelOffset(int channel, double value);
void SetChannelPosition(int channel, double value);
// Limits of a channel's offset setting.
void SetChannelOffsetLimits(int channel, double minimum, double maximum);
double GetChannelOffsetMin(int channel);
double GetChannelOffsetMax(int channel);

// ---- timebase -------------------------------------------------------------------------
// Tells the timebase how many channels are acquired.
void SetTBNumberOfChannels(int count);
int TBNumberOfChannels();
class TPeakDetectParameters {
public:
    static void SetNChannels(int count);
    static int NChannels();
};
// The channel bit set of the eye-line averaging buffers.
class TSignal_Avg_Events {
public:
    static void SetChannels(TChannelsInputSet set);
    static TChannelsInputSet Channels();
};
bool IsRealTimeSampling();
bool IsRandomSampling();
void SetRandomSampling(bool value);

// ---- trigger and holdoff -----------------------------------------------------------------
enum TTrigBasicStyle : uint8_t { tasEdge, tasDivider, tasClockRecovery, tasIntClock, tasExtPrescaler };
TTrigBasicStyle GetTrigBasicStyle();
void SetTrigBasicStyle(TTrigBasicStyle style);
// Upper limit of the holdoff time setting, seconds.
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
