#include "waveforms/AcquisitionState.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "common/EngNumber.h"

namespace {

struct TAcqState {
    bool Running = false;
    bool Draining = false;
    int64_t Count = 0;
    TDrainProc Drain = nullptr;
    bool RealData = false;
    QDateTime FirstTime;
    int32_t LastPretrigger = 0;
    bool NormalOperation = true;
    int RunControl = 0;
    bool ServiceTest = false;
    bool Autoscale = false;
    TChannelsInputSet AvgChannels = 0;
    TTrigBasicStyle TrigStyle = tasEdge;
    double HoldoffMax = 0;
    int CalWaveform = 0;
    double CalSingle = 0, CalHigh = 0, CalLow = 0;
    int RecLenAndTrigPosCount = 0;
    int TrigHardwareSource = 0;
    double TrigLevel[5] = {};
    int TrigSlope[5] = {};
    bool HoldoffByEvents = false;
    int TrigPatternLength = 127;
    int TrigPatternDelay = 0;
    double HoldoffTime = 5e-7;
    double RefDeskew = 0;
    TLowJitterModeAll LowJitter = ljmOff;
};

// The built-in standard bit rates, bit/s, ascending.
constexpr int64_t kDefaultBitRates[] = {
    44736000,    51840000,    125000000,   132813000,   139264000,   155520000,   265625000,   270000000,
    393220000,   466560000,   480000000,   531250000,   614400000,   622080000,   786430000,   933120000,
    1062500000,  1228800000,  1244160000,  1250000000,  1485000000,  1500000000,  1572900000,  1866250000,
    2123100000,  2125000000,  2488320000,  2500000000,  2666060000,  2857600000,  2970000000,  3000000000,
    3072000000,  3125000000,  3187000000,  3250000000,  3320000000,  4250000000,  5000000000,  6000000000,
    6250000000,  6375000000,  8500000000,  9953280000,  10312500000, 10518750000, 10664200000, 10709000000,
    11000000000, 11095700000, 11317000000, 12249500000, 17000000000, 19906560000, 25781250000, 27731930000,
    39813120000, 42656910000, 43018410000};
constexpr int kDefaultBitRateCount = int(sizeof kDefaultBitRates / sizeof kDefaultBitRates[0]);

// The item mnemonic of a rate: its engineering text with the prefix letter in
// place of the decimal point, padded so that no two rates read alike.
QString BitRateMnemonic(int64_t rate)
{
    QString t = FormatValueWithEngPrefix(ammBoth, 9, false, double(rate));
    const QChar prefix = t.isEmpty() ? QChar() : t.back();
    t.chop(2);
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        t[dot] = prefix;
    else
        t += prefix;
    if (t.size() < 5) t += QLatin1String("000");
    return t;
}

TAcqState& A()
{
    static TAcqState s;
    return s;
}

bool ValidTrigSource(int s) { return s >= 0 && s < 5; }

} // namespace

bool AcquisitionRunning() { return A().Running; }
void SetAcquisitionRunning(bool value) { A().Running = value; }
bool AcquisitionDraining() { return A().Draining; }
void SetAcquisitionDraining(bool value) { A().Draining = value; }
TDrainProc AcquisitionDrainProc() { return A().Drain; }
int64_t AcquisitionCount() { return A().Count; }
void SetAcquisitionCount(int64_t value) { A().Count = value; }
void SetAcquisitionDrainProc(TDrainProc proc) { A().Drain = proc; }
bool RealDataFlag() { return A().RealData; }
void SetRealDataFlag(bool value) { A().RealData = value; }
QDateTime FirstAcquisitionTime() { return A().FirstTime; }
void SetFirstAcquisitionTime(const QDateTime& t) { A().FirstTime = t; }
void OnAcquisitionEvent(int, int) {}
int32_t LastPretriggerPoints() { return A().LastPretrigger; }
void SetLastPretriggerPoints(int32_t points) { A().LastPretrigger = points; }
bool NormalOperation() { return A().NormalOperation; }
void SetNormalOperation(bool value) { A().NormalOperation = value; }

int GetRunControl() { return A().RunControl; }
void SetRunControl(int value)
{
    if (value >= 0 && value <= 2) A().RunControl = value;
}
void RunControlStop() { SetRunControl(0); }
void RunControlSingle() { SetRunControl(1); }
THook<void(int value)> RunControlThroughCommandHook("RunControlThroughCommand", &SetRunControl);
void SetRunControlThroughCommand(int value) { RunControlThroughCommandHook(value); }

bool IsServiceTestActive() { return A().ServiceTest; }
void SetServiceTestActive(bool value) { A().ServiceTest = value; }
bool AutoscaleRunning() { return A().Autoscale; }
void SetAutoscaleRunning(bool value) { A().Autoscale = value; }

void TSignal_Avg_Events::SetChannels(TChannelsInputSet set) { A().AvgChannels = set; }
TChannelsInputSet TSignal_Avg_Events::Channels() { return A().AvgChannels; }
TTrigBasicStyle GetTrigBasicStyle() { return A().TrigStyle; }
void SetTrigBasicStyle(TTrigBasicStyle style) { A().TrigStyle = style; }
void SetHoldoffTimeMax15s() { A().HoldoffMax = 15.0; }
double HoldoffTimeMax() { return A().HoldoffMax; }

int GetCalibratorWaveform() { return A().CalWaveform; }
void SetCalibratorWaveform(int value) { A().CalWaveform = value; }
double GetCalibratorSingleLevel() { return A().CalSingle; }
double GetCalibratorHighLevel() { return A().CalHigh; }
double GetCalibratorLowLevel() { return A().CalLow; }
void SetCalibratorLevels(double single, double high, double low)
{
    A().CalSingle = single;
    A().CalHigh = high;
    A().CalLow = low;
}

bool IsTrigClockRecoveryStyle() { return GetTrigBasicStyle() == tasClockRecovery; }
int GetTrigHardwareSource() { return A().TrigHardwareSource; }
void SetTrigHardwareSource(int source) { A().TrigHardwareSource = source; }
double GetTrigLevel(int source) { return ValidTrigSource(source) ? A().TrigLevel[source] : 0.0; }
void SetTrigLevel(int source, double volts)
{
    if (ValidTrigSource(source)) A().TrigLevel[source] = volts;
}
int GetTrigSlope(int source) { return ValidTrigSource(source) ? A().TrigSlope[source] : 0; }
void SetTrigSlope(int source, int slope)
{
    if (ValidTrigSource(source) && slope >= 0 && slope <= 2) A().TrigSlope[source] = slope;
}
int GetTrigFreqMeterDivider()
{
    switch (GetTrigBasicStyle()) {
    case tasDivider: return 4;
    case tasClockRecovery: return 8;
    case tasExtPrescaler: return 32;
    default: return 1;
    }
}
void RestartTrigFreqMeasure() {}
bool IsHoldoffByEvents() { return A().HoldoffByEvents; }
void SetHoldoffByEvents(bool value) { A().HoldoffByEvents = value; }
int GetTrigPatternLength() { return A().TrigPatternLength; }
void SetTrigPatternLength(int bits) { A().TrigPatternLength = bits; }
int GetTrigPatternDelay() { return A().TrigPatternDelay; }
void SetTrigPatternDelay(int bits) { A().TrigPatternDelay = bits; }
double GetHoldoffTimeSec() { return A().HoldoffTime; }
void SetHoldoffTime(double seconds) { A().HoldoffTime = seconds; }
void THoldoffModeObj::CheckAndCorrectFreqForPatternLockMode() {}

int TBitRateValues::Count() { return kDefaultBitRateCount; }
QString TBitRateValues::GetCommaMnems()
{
    QString list;
    for (int i = 0; i < kDefaultBitRateCount; ++i) {
        if (i > 0) list += QLatin1Char(',');
        list += BitRateMnemonic(kDefaultBitRates[i]);
    }
    return list;
}
int64_t TBitRateValues::GetFreqBitRates(int index)
{
    const int64_t rate = index >= 0 && index < kDefaultBitRateCount ? kDefaultBitRates[index] : 0;
    return rate < 1000000 ? 1000000000 : rate;
}
TLowJitterModeAll GetLowJitterFullMode() { return A().LowJitter; }
void SetLowJitterFullMode(TLowJitterModeAll mode) { A().LowJitter = mode; }
int& RecLenAndTrigPosSends() { return A().RecLenAndTrigPosCount; }
int SendRecLenAndTrigPosCount() { return A().RecLenAndTrigPosCount; }
double GetLowJitterRefDeskew() { return A().RefDeskew; }
void SetLowJitterRefDeskew(double value) { A().RefDeskew = value; }

THook<void(bool)> BreakAcquisitionHook{"BreakAcquisition"};
THook<void(int, bool)> SetChannelDisplayHook{"SetChannelDisplay"};
THook<double(int)> GetChannelOffsetHook{"GetChannelOffset"};
THook<void(int, double)> SetChannelOffsetHook{"SetChannelOffset"};
THook<void(int)> SetTBNumberOfChannelsHook{"SetTBNumberOfChannels"};
THook<void(int)> SetPeakDetectNChannelsHook{"TPeakDetectParameters::SetNChannels"};
THook<bool()> IsRealTimeSamplingHook{"IsRealTimeSampling"};
THook<void()> FixAllTBParametersHook{"FixAllTBParameters"};
