#pragma once
// Typed instrument setters: every setting that reaches the instrument goes
// through one of these. Each builds the command line, sends it and hands the
// same value to the demo instrument. The settings in TOldValueOfPriborParameters
// keep the value last sent and go out again only when it changed, while the
// force flag is set, or on an explicit resend.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "instrument/demo/DemoWordStream.h"
#include "framework/HandlerEnums.h"

// Trigger styles: TTrigBasicStyle order (Edge, Divider, ClockRecovery, IntClock, ExtPrescaler).

// Send modes of the cached setters.
inline constexpr int kSendResend = -1;  // send the cached value (also while suspended)
inline constexpr int kSendNormal = 0;   // send a changed value and cache it
inline constexpr int kSendUncached = 1; // send a changed value, keep the cache

class TOldValueOfPriborParameters {
public:
    TOldValueOfPriborParameters() { ClearAll(); }
    void ClearAll();

    int32_t FRecLen = 0;
    uint8_t FChannels = 0;
    int32_t FPreTrigPnts = -555555;
    int32_t FEvents = -555;
    double FHiL = 555.0;
    double FLoL = 555.0;
    int32_t FK_Rast = -1;
    TRandomInterpFilter2 FRandInterpFilter = rifOff;
    uint16_t FRandomInterpHiZone = 0;
    uint16_t FRandomInterpLoZone = 1;
    double FTimeByPoint = 0;
    uint8_t FTBSmplMode = 0;
    bool FSegmented = false;
    THoldoffAndPatternMode FHoldoffMode = hpmTime;
    double FHoldoffTime = 0;
    uint8_t FAnalogStyle = 0;
    double FIntClkPeriod = 0;
};

TOldValueOfPriborParameters& OldValueOfPriborParameters();

// The force flag (per-instrument initialization: cached setters send unchanged
// values too) and the suspension flag (low-jitter free-run settings in force).
bool SettersForceFlag();
void SetSettersForceFlag(bool value);
bool SettersSuspended();
// Start-up: lets the model predicates ask the suspension flag.
void InitializeTypedSetters();

// ---- trigger and holdoff -------------------------------------------------------
void SendHoldoffMode(THoldoffAndPatternMode mode, int sendMode = kSendNormal);
void SendHoldoffTime(int sendMode, double seconds);
void SendHoldoffRandomLimit(bool isMaximum, double seconds);
void SendHoldoffPatternLength(int32_t count);
// The start of the pattern lock: the register code of the start bit (bits
// from the pattern's start); the demo instrument takes the bit itself.
void SendHoldoffEventsDelay(int32_t code, int bit, bool skipReset);
// The added delay, after which the pattern starts again at the start bit.
void SendHoldoffEventsAddDelay(bool value, int startBit);
void QueryHoldoffEventsSetCount(int highByte, int lowWord);
double QueryHoldoffEventsTrigFreq(bool force);
void SendTrigSourceChannel(int source);
void SendTrigIntClkPeriod(int sendMode, double seconds);
void SendTrigSlope(int source, int slope);
void SendTrigStyle(uint8_t style, int sendMode = kSendNormal);
void SendTrigLevel(int source, double volts);
void SendTrigHysteresis(int source, double value);
void SendTrigCheckComparator(bool value);
int QueryTrigComparatorValue();
void SendTrigMode(bool trig);

// ---- acquisition and timebase --------------------------------------------------
void SendRecordLength(int32_t points, bool keepCount, int sendMode = kSendNormal);
void SendRandomExpandFactor(int32_t k);
void SendSegmentCount(int32_t n);
void StopDemoSegmentAcquisition();
void SendPeakDetectRatio(int32_t n);
void SendTimebaseMode(uint8_t samplingMode, bool segmented, int sendMode = kSendNormal);
void SendTimeByPoint(int sendMode, double seconds);
void SendPretriggerPoints(int32_t points, int sendMode = kSendNormal);
void SendFrameIpDisable(bool value);
void SendFlashTbPhasing(bool on, int index);
void SendFastRandomEnable(bool value);
void SendFastRandomWithSegment(bool value);
void SendFastRandomFilter(TRandomInterpFilter2 filter);
void SendFastRandomZones(uint16_t lowCode, uint16_t highCode);
void SendLowJitterMode(TLowJitterModeAll mode);
void SendLowJitterRefDeskew(double seconds);
void SendLowJitterVcxoControl(int control);
void SendAcquiredChannels(uint8_t channelSet, bool keepCount);

// ---- channels and outputs ------------------------------------------------------
void SendCalibratorVoltage(int source, double volts);
void SendChannelOffset(int channel, double volts);
void SendChannelBandwidth(int channel, int bandwidth);
void SendChannelInvert(int channel, bool invert);
void SendCalOutWaveform(int waveform);
void SendCalOutLevels();
void SendCalOutPeriod(double seconds);
void SendAdcCommand(bool value);
QString QueryDebugInfo(int index);
void SendRunDebug(bool value);

// ---- whole-instrument operations ----------------------------------------------
void ForceResendInstrumentSettings();
void EnterLowJitterFreeRunSettings();
void LeaveLowJitterFreeRunSettings();
// Ends free run's hold on the cached setters without sending anything: the
// program ends, and a later start in this process sends every setting anew.
void ForgetLowJitterFreeRunSettings();

// ---- queries ---------------------------------------------------------------------
void StartFreqMeter(bool force);
bool IsFreqMeterReady(bool force);
double QueryFreqMeterResult(bool force);
void BreakFreqMeter();
int QueryFreqMeterMaxDivider();
double QueryInstrumentTemperature(bool reset, bool keepCount);
void ReadAdcInfoAllChannels(bool force);
int QueryPllInitialized();
struct TDACsInfo {
    int32_t ARM_Index = 0;
    QString Caption;
    double FullScaleVoltage = 0;
    bool Bipolar = false;
    bool Invert = false;
};
void GetModelDacList(std::vector<TDACsInfo>& list);
void ReportRespondingEquipment();
// Repetitions of an all-FF answer before ProbeTransact gives up waiting.
inline constexpr int kProbeAllFfRepeats = 100;
QString ProbeTransact(const QString& commandBytes, int answerLength, bool waitForData, int pauseMs);
void SendProbeInterruptEnable(bool value);
int GetSimulatedSensorCode();
void ApplyModelBandwidthTable();

// The source names of the trigger commands: "Ch1" .. "Ch5".
QString TriggerSourceName(int source);
