#pragma once
// What the instrument link and the waveform objects need of the acquisition,
// timebase and trigger feature. Until that feature is built these hold plain
// process-wide values that the program (and tests) set through the setters
// below; the names and effects are the ones the callers rely on, so the real
// feature replaces the bodies without changing any caller.
#include <QDateTime>
#include <QString>
#include <cstdint>

#include "waveforms/BaseTypes.h"
#include "framework/HandlerEnums.h"
#include "acquisition/TimeBaser.h"

// ---- acquisition control -------------------------------------------------------
// Ends the acquisition in progress (acquisition/AcquisitionLoop.cpp). With
// resetCounter the count of waveforms acquired since the last change
// restarts and the next step begins a fresh cycle with cleared traces. When a
// run is in progress its mark is cleared and, with an instrument, "ACQ:BREAK"
// is sent and the rest of the data stream drained. Installed as the command
// sender's pre-send hook.
void BreakAcquisition(bool resetCounter);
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
QDateTime FirstAcquisitionTime();  // invalid until the first run
void SetFirstAcquisitionTime(const QDateTime& t);
void OnAcquisitionEvent(int kind, int value);
int32_t LastPretriggerPoints();
void SetLastPretriggerPoints(int32_t points);
// "Acq:Mode": 0 Sample, 1 Average, 2 EnvMinMax, 3 EnvMin, 4 EnvMax,
// 5 PeakDetect, 6 HighRes, 7 Segmented; ForCalc reports Segmented as Sample.
int GetAcqModeRaw();
int GetAcqModeForCalc();
void SetAcqModeRaw(int mode);
// "Acq:NAvg" 2..4096, "Acq:NEnv" 2..8192, "Acq:HiResBits" 12.5..16 and the
// channel set of "Acq:HiResChs" (bit c = channel c).
int GetAcqNAvg();
void SetAcqNAvg(int n);
int GetAcqNEnv();
void SetAcqNEnv(int n);
double GetAcqHiResBits();
void SetAcqHiResBits(double bits);
void SetAcqHiResChs(uint8_t channelSet);
// The high-resolution channels the model has; whether channel c averages now;
// the window N of the mean (12.5 bits: 2 ... 16 bits: 256).
uint8_t GetHiResChannelMask();
bool IsHiResChannel(int channel);
int GetHiResPoints();
// Sub-acquisitions per displayed waveform (Average 2, 4 or 8; envelopes NEnv,
// or 1,000,000 from 6001 on; else 1), the random interleave factor and the
// passes that complete one random sub-acquisition.
uint32_t GetSubAcqPerWaveform();
int32_t GetRandomInterleaveFactor();
int32_t GetRandomPassesPerAcq();
// The normal-operation flag that lets the acquisition loop run.
bool NormalOperation();
void SetNormalOperation(bool value);

// ---- run control ("*RunControl": 0 Stop, 1 Single, 2 Run) --------------------
int GetRunControl();
void SetRunControl(int value);
void RunControlStop();
void RunControlSingle();
// The run control as a program change of "*RunControl", so that its
// after-change steps (the break, the buttons) run; the top commands install
// it. Without it only the value is stored.
extern void (*RunControlProgramChange)(int value);
void SetRunControlThroughCommand(int value);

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
// "Ch<n>:Display" of a channel 0..3.
bool GetChannelDisplay(int channel);
void SetChannelDisplay(int channel, bool on);
// Takes one channel's ADC information answer (three comma-separated numbers:
// full scale, zero code and gain), read at instrument start; then the limits
// of all channels are checked.
void ParseChannelAdcInfo(int channel, const QString& answer);
QString LastChannelAdcInfo(int channel);
void CheckAdcInfoLimits();
// The channel's ADC figures from its last information answer: full-scale
// value, zero code and gain (codes per full scale). Until a valid answer
// arrived (three numbers, gain not 0) the nominal 2 / 20480 / 32000 stand.
void GetChannelAdcFigures(int channel, double& fullScale, double& zeroCode, double& gain);
// Probe attenuation factor (1 without a probe) and deskew (seconds) of a channel.
double GetChannelAttenuation(int channel);
void SetChannelAttenuation(int channel, double factor);
double GetChannelDeskew(int channel);
void SetChannelDeskew(int channel, double seconds);

// ---- timebase -------------------------------------------------------------------------
// The timebase object (TTimeBaser::GetScale gives seconds per division) and
// its program requests live in acquisition/TimeBaser.h.
// Sets the scale as a program request; the timebase's consistency check.
bool SetTBScale(double secondsPerDiv);
// Sends record length (with the deskew margins) and pre-trigger points again.
void SendRecLenAndTrigPos();
int SendRecLenAndTrigPosCount();
int& RecLenAndTrigPosSends();
// Tells the timebase how many channels are acquired (1, 2, else 3 or 4).
void SetTBNumberOfChannels(int count);
int TBNumberOfChannels();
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
// The channel bit set of the eye-line averaging buffers.
class TSignal_Avg_Events {
public:
    static void SetChannels(TChannelsInputSet set);
    static TChannelsInputSet Channels();
};
// Sampling mode in force: 0 real time, 1 random equivalent time, 2 roll.
int GetSamplingMode();
bool IsRealTimeSampling();
bool IsRandomSampling();
bool IsRollSampling();
bool IsNotRollSampling();
// Segmented acquisition mode in real-time sampling.
bool IsSegmentedAcq();
// True selects random sampling, false real time (the sampling selector).
void SetRandomSampling(bool value);
// Record length in points; time per point (resolution) in seconds; the
// timebase sample rate is its inverse. In random sampling the instrument
// samples every 2 ns (GetSampleRateOrRTBase) and the record interleaves
// GetRandomInterleaveFactor passes.
int32_t GetTBRecLen();
double GetTimePerPoint();
double GetTBSampleRate();
double GetSampleRateOrRTBase();
double GetTBScale();
double GetTBScaleSec();
double GetTBDelay();
// "TB:TrigPos" in percent (0 in roll) and the time of the record's first
// point relative to the trigger, -TrigPos / 100 x scale x 10.
double GetTrigPosPercent();
// Sets the trigger position as a program change (clamped to 0..100).
void SetTrigPosPercent(double percent);
double GetTrigTimeOffset();
// Forces a timebase: selector (0 real time, 1 random, 2 roll, 3 automatic),
// record length and resolution in seconds per point. False when a value did
// not come out as asked; GetTBSetMessage tells which.
bool SetTBModeLenResolution(int selector, int32_t length, double resolution);
// The low-jitter timebase mode in force (ljmOff without that timebase).
TLowJitterModeAll GetLowJitterFullMode();
void SetLowJitterFullMode(TLowJitterModeAll mode);

// ---- trigger and holdoff -----------------------------------------------------------------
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
void RestartTrigFreqMeasure();
// The holdoff counts events (Events, Pattern, AutoPatt).
bool IsHoldoffByEvents();
void SetHoldoffByEvents(bool value);
int GetTrigPatternLength();  // "Trig:PattLen", bits
void SetTrigPatternLength(int bits);
int GetTrigPatternDelay();  // bits
void SetTrigPatternDelay(int bits);
double GetHoldoffTimeSec();
// Through the setting: its after-change action sends it.
void SetHoldoffTime(double seconds);
class THoldoffModeObj {
public:
    // Corrects the frequency of the pattern-lock holdoff before a run.
    static void CheckAndCorrectFreqForPatternLockMode();
};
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

// ---- bit rates and low jitter -------------------------------------------------------------------
// The standard bit rates (the built-in list until a list file is loaded).
class TBitRateValues {
public:
    static int Count();
    // Comma list of the item mnemonics, one per entry.
    static QString GetCommaMnems();
    // The entry in bit/s; an entry below 1e6 gives 1e9.
    static int64_t GetFreqBitRates(int index);
};
// "LowJitter:RefDeskew", -1..1.
double GetLowJitterRefDeskew();
void SetLowJitterRefDeskew(double value);
