/*
 * Keeps trigger, holdoff, timebase and channel values in one process-wide TState, reached through
 * S(). Setters store what they are given and send nothing; where a source or channel index is
 * taken, a bad one is ignored on writing and reads as 0, false or an empty string. The trigger
 * style is the exception: it is asked from GetTrigBasicStyle at each call and is not part of this
 * state.
 */
#include "instrument/demo/DemoNeighbours.h"

#include "acquisition/AcquisitionServices.h"

namespace demonb {

namespace {
// The initialisers are also what ResetDemoNeighbours restores.
struct TState {
    int HardwareSource = 0;
    double Level[5] = {};
    int Slope[5] = {};
    double RefDeskew = 0;
    bool ByEvents = false;
    int PatternLength = 127;
    int PatternDelay = 0;
    double HoldoffTime = 5e-7;
    double TBScale = 1e-8;
    bool Display[4] = {true, false, false, false};
    QString AdcInfo[4];
    int RecLenAndTrigPosCount = 0;
};
TState& S()
{
    static TState s;
    return s;
}
// The hardware source may be 5, which is no valid index here: GetTrigLevel(5) returns 0.
bool ValidSource(int s) { return s >= 0 && s < 5; }
} // namespace

int GetTrigHardwareSource() { return S().HardwareSource; }
void SetTrigHardwareSource(int source) { S().HardwareSource = source; }
double GetTrigLevel(int source) { return ValidSource(source) ? S().Level[source] : 0; }
void SetTrigLevel(int source, double volts)
{
    if (ValidSource(source)) S().Level[source] = volts;
}
int GetTrigSlope(int source) { return ValidSource(source) ? S().Slope[source] : 0; }
void SetTrigSlope(int source, int slope)
{
    if (ValidSource(source)) S().Slope[source] = slope;
}
bool IsTrigClockRecoveryStyle() { return GetTrigBasicStyle() == tasClockRecovery; }
// Follows the current style at each call, so a caller must ask again after a style change.
int GetTrigFreqMeterDivider()
{
    switch (GetTrigBasicStyle()) {
    case tasDivider: return 4;
    case tasClockRecovery: return 8;
    case tasExtPrescaler: return 32;
    default: return 1;
    }
}
double GetLowJitterRefDeskew() { return S().RefDeskew; }
void SetLowJitterRefDeskew(double value) { S().RefDeskew = value; }
bool IsHoldoffByEvents() { return S().ByEvents; }
void SetHoldoffByEvents(bool value) { S().ByEvents = value; }
int GetTrigPatternLength() { return S().PatternLength; }
void SetTrigPatternLength(int bits) { S().PatternLength = bits; }
int GetTrigPatternDelay() { return S().PatternDelay; }
void SetTrigPatternDelay(int bits) { S().PatternDelay = bits; }
double GetHoldoffTimeSec() { return S().HoldoffTime; }
void SetHoldoffTime(double seconds) { S().HoldoffTime = seconds; }
void CorrectFreqForPatternLockMode() {}
void RestartTrigFreqMeasure() {}
// Only counts the calls; SendRecLenAndTrigPosCount reads the total since the last reset.
void SendRecLenAndTrigPos() { ++S().RecLenAndTrigPosCount; }
int SendRecLenAndTrigPosCount() { return S().RecLenAndTrigPosCount; }
double GetTBScale() { return S().TBScale; }
void SetTBScale(double secondsPerDiv) { S().TBScale = secondsPerDiv; }
// The range test comes first, so a bad channel never indexes the array.
bool GetChannelDisplay(int channel) { return channel >= 0 && channel < 4 && S().Display[channel]; }
void SetChannelDisplay(int channel, bool on)
{
    if (channel >= 0 && channel < 4) S().Display[channel] = on;
}
void ParseChannelAdcInfo(int channel, const QString& answer)
{
    // Stores the answer as it came, without splitting or checking its numbers.
    if (channel >= 0 && channel < 4) S().AdcInfo[channel] = answer;
}
QString LastChannelAdcInfo(int channel) { return channel >= 0 && channel < 4 ? S().AdcInfo[channel] : QString(); }
void CheckAdcInfoLimits() {}
// Also zeroes the call counter and leaves only channel 0 displayed.
void ResetDemoNeighbours() { S() = TState{}; }

} // namespace demonb

namespace demonb {
QString GetBitRateCommaMnems() { return QString(); }
long long GetFreqBitRates(int /*index*/) { return 0; }
} // namespace demonb
