#pragma once
// Trigger, holdoff, channel and timebase values the demo instrument and the
// instrument setters read from the acquisition feature, which does not offer
// them yet. Plain process-wide values, set by the program (and by tests);
// the acquisition feature takes them over without a change to any caller.
#include <QString>

namespace demonb {

// Trigger source for the hardware: channel 0..3, or 5 for the external input
// and the styles IntClock and ExtPrescaler.
int GetTrigHardwareSource();
void SetTrigHardwareSource(int source);
// Per trigger source 0..4.
double GetTrigLevel(int source);
void SetTrigLevel(int source, double volts);
int GetTrigSlope(int source);  // 0 rising, 1 falling, 2 both
void SetTrigSlope(int source, int slope);
// The style is clock recovery and no advanced trigger is chosen.
bool IsTrigClockRecoveryStyle();
// Divider of the trigger frequency meter for the current style.
int GetTrigFreqMeterDivider();
// "LowJitter:RefDeskew", -1..1.
double GetLowJitterRefDeskew();
void SetLowJitterRefDeskew(double value);

bool IsHoldoffByEvents();
void SetHoldoffByEvents(bool value);
int GetTrigPatternLength();
void SetTrigPatternLength(int bits);
int GetTrigPatternDelay();
void SetTrigPatternDelay(int bits);
double GetHoldoffTimeSec();
void SetHoldoffTime(double seconds);  // through the setting: its action sends it
void CorrectFreqForPatternLockMode();
void RestartTrigFreqMeasure();
void SendRecLenAndTrigPos();
int SendRecLenAndTrigPosCount();

double GetTBScale();
void SetTBScale(double secondsPerDiv);

// "Ch<n>:Display" of a channel 0..3.
bool GetChannelDisplay(int channel);
void SetChannelDisplay(int channel, bool on);

// Takes one channel's ADC information answer (three comma-separated numbers).
void ParseChannelAdcInfo(int channel, const QString& answer);
QString LastChannelAdcInfo(int channel);
void CheckAdcInfoLimits();

// Forgets every value set (for a fresh start).
void ResetDemoNeighbours();

} // namespace demonb

namespace demonb {
// The standard bit rates: comma list of their mnemonics and each rate in bit/s.
QString GetBitRateCommaMnems();
long long GetFreqBitRates(int index);
} // namespace demonb
