#pragma once
// The acquisition, timebase and trigger feature's services to the other
// features. The plain state lower layers read is in waveforms/AcquisitionState.h,
// the hooks they call in waveforms/AcquisitionState.h and
// instrument/AcquisitionHooks.h; the acquisition fills those hooks with the
// functions declared here (InstallAcquisitionHooks, from InitializeAcquisition).
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <exception>

#include "acquisition/TimeBaser.h"
#include "framework/HandlerEnums.h"
#include "instrument/AcquisitionHooks.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/BaseTypes.h"

// Fills the hooks of waveforms/AcquisitionState.h and instrument/AcquisitionHooks.h.
void InstallAcquisitionHooks();

// What the acquisition's own procedures (autoscale, pattern-length search)
// need of the shell, which fills these hooks: "*RunControl" changed through
// its command (0 Stop, 1 Single, 2 Run, with the buttons that mirror it) and
// the replay of the last undo step.
extern THook<void(int value)> ChangeRunControlHook;
extern THook<void(bool redo, bool killRedo)> PerformUndoRedoHook;

// ---- acquisition control -------------------------------------------------------
// Ends the acquisition in progress (acquisition/AcquisitionLoop.cpp). With
// resetCounter the count of waveforms acquired since the last change
// restarts and the next step begins a fresh cycle with cleared traces. When a
// run is in progress its mark is cleared and, with an instrument, "ACQ:BREAK"
// is sent and the rest of the data stream drained. Installed as the command
// sender's pre-send hook.
void BreakAcquisition(bool resetCounter);
// The sub-acquisition of the cycle in progress, running or ended but not yet
// counted, is given up: the cycle goes on with a new launch of it. A break of
// a running stream does this; the Stop of the run control does it too.
void GiveUpSubAcquisition();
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
// ---- services flags ---------------------------------------------------------------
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
// A malformed answer is reported through ReportAdcInfoFaultHook.
void ParseChannelAdcInfo(int channel, const QString& answer);
// Shows an error through the program's exception dialog without unwinding
// the caller (the shell fills it): a malformed ADC answer is reported so,
// and the instrument start goes on.
extern THook<void(const std::exception& error)> ReportAdcInfoFaultHook;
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
