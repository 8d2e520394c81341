/*
 * Turns typed instrument settings into text commands and hands most of the same values to the demo
 * instrument, so both follow one set of calls. A shared cache of last values lets many setters
 * skip a value that has not changed, and the send mode decides whether a call uses, bypasses or
 * replays that cache. Low-jitter free run relies on this: it suspends normal sending, sends its
 * own values past the cache and later replays what the cache holds. The queries take their answers
 * from the connected instrument, and several have a simulated or fixed result without one.
 */
#include "instrument/TypedSetters.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "waveforms/AcquisitionState.h"
#include "instrument/AcquisitionHooks.h"
#include "instrument/CalibrationState.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/demo/DemoCalibration.h"
#include "instrument/demo/GssSimulator.h"
#include "platform/Errors.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "framework/ProgramState.h"
#include "instrument/FirmwareVersions.h"

// ---- cache and flags -------------------------------------------------------------

void TOldValueOfPriborParameters::ClearAll()
{
    // Values such as -555555 points or 555 volts are there to differ from the next request, so
    // that it is sent. The filter and zones instead go back to off, 1 and 0, so a request for just
    // these sends nothing. Fields not listed here, such as the holdoff time and the time per
    // point, keep their values.
    FRecLen = 0;
    FChannels = 0;
    FPreTrigPnts = -555555;
    FEvents = -555;
    FHiL = 555.0;
    FLoL = 555.0;
    FK_Rast = -1;
    FRandInterpFilter = rifOff;
    FRandomInterpHiZone = 0;
    FRandomInterpLoZone = 1;
}

namespace {
TOldValueOfPriborParameters gOld;
// Makes Decide send a value equal to the cached one. Setters that compare with the cache
// themselves, such as the channel set or the expand factor, do not look at it.
bool gForce = false;
// While set, normal calls through Decide and SendTimebaseMode update the cache but send nothing.
// The other setters here go on sending.
bool gSuspended = false;

// Temperature smoothing and frequency-meter state.
double gKeptTemperature = -1000;
// Stays invalid until the first StartFreqMeter, and the time-out is not applied while it is
// invalid.
QDateTime gFreqStart;
bool gFreqTimedOut = false;
// Zero means not asked yet; a value below 16 is asked for again at the next call.
int gMaxDivider = 0;

bool SuspendedQuery() { return gSuspended; }

// A short wait of the wire protocol; nothing waits without a person watching.
void PauseMs(int ms)
{
    if (ms > 0 && !platform::IsHeadless()) QThread::msleep(ulong(ms));
}

bool FirmwareAtLeast(int a, int b, int c, int d)
{
    return VersionAtLeast(InstrumentFirmwareVersion(), {a, b, c, d}, 3);
}

// Channels count from 0 in the program and from 1 on the wire: channel 0 gives "Ch1:".
QString ChannelPrefix(int channel) { return QStringLiteral("Ch%1:").arg(channel + 1); }

// The decision of a cached setter. Returns whether to send, and the value to send.
template <class T>
bool Decide(T& cache, const T& value, int sendMode, T& toSend)
{
    // A resend ignores the value passed in, the force flag and the suspension, and sends what the
    // cache holds.
    if (sendMode == kSendResend) {
        toSend = cache;
        return true;
    }
    // This also holds for uncached sends: a value equal to the cached one is skipped unless
    // forced.
    if (value == cache && !gForce) return false;
    toSend = value;
    // The cache keeps the user's setting, so that a later resend can bring it back.
    if (sendMode == kSendUncached) return true;
    cache = value;
    // The value is remembered even when it is not sent. With 4000 cached, a normal call with 8000
    // during suspension sends nothing, and the later resend sends 8000.
    return !gSuspended;
}
} // namespace

// Hands out the live cache: writing through this reference changes what the setters compare with
// next.
TOldValueOfPriborParameters& OldValueOfPriborParameters() { return gOld; }
bool SettersForceFlag() { return gForce; }
void SetSettersForceFlag(bool value) { gForce = value; }
bool SettersSuspended() { return gSuspended; }

QString TriggerSourceName(int source) { return QStringLiteral("Ch%1").arg(std::clamp(source, 0, 4) + 1); }

// ---- trigger and holdoff -------------------------------------------------------

void SendHoldoffMode(THoldoffAndPatternMode mode, int sendMode)
{
    THoldoffAndPatternMode v;
    if (!Decide(gOld.FHoldoffMode, mode, sendMode, v)) return;
    // Decide has already updated the cache, so a mode that ends here still counts as the last one
    // set.
    if (!FWHasHoldoffTime()) return;
    const char* text = v == hpmTime ? "Time" : v == hpmRandom ? "Random" : "Events";
    SendCommand(QStringLiteral("Trig:Holdoff:Mode ") + QLatin1String(text));
}

void SendHoldoffTime(int sendMode, double seconds)
{
    double v;
    if (!Decide(gOld.FHoldoffTime, seconds, sendMode, v)) return;
    // The same setting has two command names, and the firmware check picks the one to use.
    SendCommandFloat(FWHasHoldoffTime() ? QStringLiteral("Trig:HoldOff:Time") : QStringLiteral("Trig:HoldOff"), false, v);
    SetDemoHoldoffTime(v);
}

void SendHoldoffRandomLimit(bool isMaximum, double seconds)
{
    if (!FWHasHoldoffTime()) return;
    SendCommandFloat(isMaximum ? QStringLiteral("Trig:HoldOff:RandTMax") : QStringLiteral("Trig:HoldOff:RandTMin"), false,
                     seconds);
}

void SendHoldoffPatternLength(int32_t count)
{
    // Compared directly, so neither the force flag nor the suspension matters here; ClearAll's
    // -555 makes the next real count go out.
    if (count == gOld.FEvents) return;
    gOld.FEvents = count;
    SendCommandInt(QStringLiteral("Trig:Holdoff:Events:PatLength"), count);
    SetDemoHoldoffPatternLength(count);
}

void SendHoldoffEventsDelay(int32_t code, int bit, bool skipReset)
{
    if (!skipReset) ResetStatsOfChangedSignalsHook(true);
    // The instrument gets the code and the demo gets the bit; the two describe the delay in
    // different forms and are not interchangeable.
    SendCommandInt(QStringLiteral("Trig:Holdoff:Events:Delay"), code, true);
    SetDemoPatternDelay(bit);
}

void SendHoldoffEventsAddDelay(bool value, int startBit)
{
    SendCommandOnOff(QStringLiteral("Trig:Holdoff:Events:AddDelay"), value);
    SetDemoPatternDelay(startBit);
}

void QueryHoldoffEventsSetCount(int highByte, int lowWord)
{
    // Packs both parts into one number: high byte 2 and low word 5 give 2 * 65536 + 5 = 131077.
    QueryIntWithArg(QStringLiteral("Trig:Holdoff:Events:Setcount"), int32_t(highByte) * 65536 + lowWord);
}

double QueryHoldoffEventsTrigFreq(bool /*force*/)
{
    if (!IsInstrumentConnected()) return gss::Gss().GetTriggerFreqMeterHz(gss::trNone);
    return QueryFloatWithArg(QStringLiteral("Trig:Holdoff:Events:TrigFreq"), true, 0);
}

// The trigger lines go to SendCommand with or without an instrument: its
// pre-send hook breaks the running acquisition and clears the record, so no
// record holds points of two trigger settings, the demo's no more than an
// instrument's. SendCommand itself sends nothing while none is connected.
void SendTrigSourceChannel(int source)
{
    int n = source + 1;
    // Source 4 would normally be sent as Ch5. When the external trigger input index is 3 it goes
    // out as Ch4, while the demo still receives source 4.
    if (source == 4 && GetExtTriggerInputIndex() == 3) n = 4;
    SendCommand(QStringLiteral("Trig:HF:Channel Ch%1").arg(n));
    SetDemoTrigSource(source);
}

void SendTrigIntClkPeriod(int sendMode, double seconds)
{
    double v;
    if (!Decide(gOld.FIntClkPeriod, seconds, sendMode, v)) return;
    SendCommandFloat(QStringLiteral("Trig:HF:IntClkPeriod"), false, v);
    SetDemoIntClkPeriod(v);
}

void SendTrigSlope(int source, int slope)
{
    // A slope outside 0 to 2 is brought to the nearest end for the command text, so 5 sends
    // "BiSlope"; the demo gets the number as passed.
    static const char* const kSlopes[3] = {"Pos", "Neg", "BiSlope"};
    SendCommand(QStringLiteral("Trig:HF:") + TriggerSourceName(source) + QStringLiteral(":Slope ") +
                QLatin1String(kSlopes[std::clamp(slope, 0, 2)]));
    SetDemoTrigSlope(source, slope);
}

void SendTrigStyle(uint8_t style, int sendMode)
{
    uint8_t v;
    if (!Decide(gOld.FAnalogStyle, style, sendMode, v)) return;
    static const char* const kStyles[5] = {"Edge", "Divider", "CDR", "IntClk", "ExtPrescal"};
    // The upper bound keeps the lookup inside the table: any style above 4 is sent as
    // "ExtPrescal".
    SendCommand(QStringLiteral("Trig:HF:Mode ") + QLatin1String(kStyles[std::min<int>(v, 4)]));
    SetDemoTrigStyle(v);
}

void SendTrigLevel(int source, double volts)
{
    SendCommandFloat(QStringLiteral("Trig:HF:") + TriggerSourceName(source) + QStringLiteral(":Level"), false, volts);
    SetDemoTrigLevel(source, volts);
}

void SendTrigHysteresis(int source, double value)
{
    SendCommandFloat(QStringLiteral("Trig:HF:") + TriggerSourceName(source) + QStringLiteral(":Hyst"), false, value);
}

void SendTrigCheckComparator(bool value)
{
    if (!IsInstrumentConnected()) return;
    SendCommandOnOff(QStringLiteral("Trig:Hf:Chkcomparat"), value);
}

int QueryTrigComparatorValue()
{
    if (!IsInstrumentConnected()) return 0;
    // The answer is a byte; anything else (the failed-query value included)
    // is brought into the byte range rather than passed on.
    return std::clamp<int32_t>(QueryInt(QStringLiteral("Trig:Hf:ComparValue")), 0, 255);
}

void SendTrigMode(bool trig)
{
    SendCommand(QStringLiteral("Trig:Mode ") + (trig ? QStringLiteral("Trig") : QStringLiteral("Free")), true);
    SetDemoTrigMode(trig);
}

// ---- acquisition and timebase --------------------------------------------------

void SendRecordLength(int32_t points, bool keepCount, int sendMode)
{
    int32_t v;
    if (!Decide(gOld.FRecLen, points, sendMode, v)) return;
    SendCommandInt(QStringLiteral("Acq:RecordLen"), v, keepCount);
    SetDemoRecordLength(v);
}

void SendRandomExpandFactor(int32_t k)
{
    if (k == gOld.FK_Rast) return;
    gOld.FK_Rast = k;
    SendCommandInt(QStringLiteral("Acq:RandKExpand"), k);
    SetDemoRandomExpandFactor(k);
}

void SendSegmentCount(int32_t n)
{
    SendCommandInt(QStringLiteral("Acq:NSegments"), n);
    SetDemoSegmentCount(n);
}

void StopDemoSegmentAcquisition() { RequestDemoSegmentStop(); }

void SendPeakDetectRatio(int32_t n)
{
    SendCommandInt(QStringLiteral("Acq:PeakDetKrat"), n);
    SetDemoPeakDetectRatio(n);
}

void SendTimebaseMode(uint8_t samplingMode, bool segmented, int sendMode)
{
    // Mode and segmentation share one command, so they are decided here together and not through
    // Decide. Nothing is compared with the cache: a normal call sends even when both are
    // unchanged.
    uint8_t mode = samplingMode;
    bool seg = segmented;
    if (sendMode == kSendResend) {
        mode = gOld.FTBSmplMode;
        seg = gOld.FSegmented;
    } else if (sendMode == kSendNormal) {
        gOld.FTBSmplMode = samplingMode;
        gOld.FSegmented = segmented;
        // Both values are stored before this return, so the resend that ends the suspension picks
        // them up.
        if (gSuspended) return;
    }
    QString text;
    // Segmentation only shows in mode 0: mode 1 with segments on still sends "Random", and any
    // mode above 1 sends "Roll".
    if (mode == 0) text = seg ? QStringLiteral("Segmented") : QStringLiteral("RealTime");
    else if (mode == 1) text = QStringLiteral("Random");
    else text = QStringLiteral("Roll");
    SendCommand(QStringLiteral("TB:MODE ") + text);
    SetDemoSamplingMode(mode);
    SetDemoSegmented(seg);
}

void SendTimeByPoint(int sendMode, double seconds)
{
    double v;
    if (!Decide(gOld.FTimeByPoint, seconds, sendMode, v)) return;
    SendCommandFloat(QStringLiteral("TB:TIMEBYPOINT"), false, v);
    SetDemoTimeByPoint(v);
}

void SendPretriggerPoints(int32_t points, int sendMode)
{
    int32_t v;
    if (!Decide(gOld.FPreTrigPnts, points, sendMode, v)) return;
    SendCommandInt(QStringLiteral("TB:PRETRIGPNT"), v);
    // Follows the value that was sent, which for an uncached call is not the cached one.
    SetLastPretriggerPoints(v);
    SetDemoPretriggerPoints(v);
}

void SendFrameIpDisable(bool value) { SendCommandOnOff(QStringLiteral("TB:Frame:IpDis"), value); }

void SendFlashTbPhasing(bool on, int index)
{
    // Zero means off on the wire, so the index is shifted by one: index 0 sends 1.
    SendCommandInt(QStringLiteral("Flash:TB:Phasing"), on ? index + 1 : 0);
    SetDemoPhasingTest(on);
}

void SendFastRandomEnable(bool value)
{
    // With the filter marked as not defined, the next call for any real filter differs from the
    // cache and is sent. The zones restart at 1 and 0, so only other codes are sent after this.
    gOld.FRandInterpFilter = rifNotDefined;
    gOld.FRandomInterpLoZone = 1;
    gOld.FRandomInterpHiZone = 0;
    if (!IsInstrumentConnected() || FirmwareAtLeast(4, 2, 5, 0))
        SendCommandOnOff(QStringLiteral("TB:FASTRAND:HARDOK"), value);
    else if (IsFastRandomSupported())
        SendCommandOnOff(QStringLiteral("TB:FASTRAND:ENABLE"), value);
    SetDemoFastRandomEnable(value);
}

void SendFastRandomWithSegment(bool value)
{
    if (IsFastRandomSupported()) SendCommandOnOff(QStringLiteral("TB:FASTRAND:WITHSEGMENT"), value);
}

void SendFastRandomFilter(TRandomInterpFilter2 filter)
{
    if (filter == gOld.FRandInterpFilter) return;
    gOld.FRandInterpFilter = filter;
    // Without an active filter the zone cache returns to 1 and 0, so zones wanted for a later
    // filter must be sent after that filter is chosen, not before.
    if (filter == rifNotDefined || filter == rifOff) {
        gOld.FRandomInterpLoZone = 1;
        gOld.FRandomInterpHiZone = 0;
    }
    // Not defined is a state of the cache only: it has no command text, and the demo is not told
    // either.
    if (filter == rifNotDefined) return;
    if (IsFastRandomSupported()) {
        const char* text = filter == rifOff ? "OFF" : filter == rifInside ? "INSIDE" : "OUTSIDE";
        SendCommand(QStringLiteral("TB:FASTRAND:FILTER ") + QLatin1String(text));
    }
    SetDemoFastRandomFilter(filter);
}

void SendFastRandomZones(uint16_t lowCode, uint16_t highCode)
{
    // Each limit is compared and sent on its own: from 1 and 0, a call with 1 and 500 sends only
    // the high one. Cache and demo follow even where the instrument has no fast random.
    if (lowCode != gOld.FRandomInterpLoZone) {
        gOld.FRandomInterpLoZone = lowCode;
        if (IsFastRandomSupported()) SendCommandInt(QStringLiteral("TB:FASTRAND:ZONE:LO"), lowCode, true);
        SetDemoFastRandomZoneLo(lowCode);
    }
    if (highCode != gOld.FRandomInterpHiZone) {
        gOld.FRandomInterpHiZone = highCode;
        if (IsFastRandomSupported()) SendCommandInt(QStringLiteral("TB:FASTRAND:ZONE:HI"), highCode, true);
        SetDemoFastRandomZoneHi(highCode);
    }
}

void SendLowJitterMode(TLowJitterModeAll mode)
{
    static const char* const kModes[6] = {"Off", "FreeRun", "Triggered", "FreeCal", "TrigCal", "TrigMeasFi0"};
    if (HasLowJitterTimebase())
        SendCommand(QStringLiteral("TB:LowJitter:Mode ") + QLatin1String(kModes[std::min<int>(mode, 5)]));
    SetDemoLowJitterMode(mode);
}

void SendLowJitterRefDeskew(double seconds)
{
    if (HasLowJitterTimebase()) SendCommandFloat(QStringLiteral("TB:LowJitter:RefDeskew"), false, seconds);
    SetDemoLowJitterRefDeskew(seconds);
}

void SendLowJitterVcxoControl(int control)
{
    // A control outside Norm, MinLim and MaxLim is not sent at all.
    if (!HasLowJitterTimebase() || control < 0 || control > 2) return;
    static const char* const kCtrl[3] = {"Norm", "MinLim", "MaxLim"};
    SendCommand(QStringLiteral("TB:LowJitter:VcxoCtrl ") + QLatin1String(kCtrl[control]));
    PauseMs(10);
}

void SendAcquiredChannels(uint8_t channelSet, bool keepCount)
{
    // Only four channels exist in the set, so higher bits are dropped before the empty check: 0x10
    // counts as empty.
    channelSet &= 0x0F;
    if (channelSet == 0) {
        // Nothing to acquire: channel 1 comes back on instead.
        SetChannelDisplayHook(0, true);
        // The cache is left alone, so the set last sent still counts as the current one.
        return;
    }
    if (channelSet == gOld.FChannels) return;
    gOld.FChannels = channelSet;
    // Bit i becomes number i + 1: the set 5, bits 0 and 2, is sent as "Acq:Channels? 1 3".
    QString text = QStringLiteral("Acq:Channels?");
    for (int c = 0; c < 4; ++c)
        if (channelSet & (1u << c)) text += QLatin1Char(' ') + QString::number(c + 1);
    SendCommand(text, keepCount);
    // The command has the form of a query, so its answer line is read here and dropped rather than
    // left for the next query to find.
    ReadAnswerLine(false);
    SetDemoAcquiredChannels(channelSet);
}

// ---- channels and outputs ------------------------------------------------------

void SendCalibratorVoltage(int source, double volts)
{
    SendCommandFloat(TriggerSourceName(source) + QStringLiteral(":CalVoltage"), false, volts);
    SetDemoCalibratorVoltage(source, volts);
}

void SendChannelOffset(int channel, double volts)
{
    SendCommandFloat(ChannelPrefix(channel) + QStringLiteral("Offset"), false, volts);
    SetDemoChannelOffset(channel, volts);
}

void SendChannelBandwidth(int channel, int bandwidth)
{
    static const char* const kBands[3] = {"Full", "Middle", "Narrow"};
    SendCommand(ChannelPrefix(channel) + QStringLiteral("Band ") + QLatin1String(kBands[std::clamp(bandwidth, 0, 2)]));
    SetDemoChannelBand(channel, bandwidth);
}

void SendChannelInvert(int channel, bool invert)
{
    SendCommandOnOff(ChannelPrefix(channel) + QStringLiteral("Invert"), invert);
    SetDemoChannelInvert(channel, invert);
}

void SendCalOutWaveform(int waveform)
{
    static const char* const kWfm[4] = {"Off", "DC", "Mndr1k", "Freq"};
    SendCommand(QStringLiteral("InOut:Wfm ") + QLatin1String(kWfm[std::clamp(waveform, 0, 3)]));
}

void SendCalOutLevels()
{
    // Off sets both levels to 0 and DC sets both to the single level, so a DC level of 0.5 gives
    // high and low 0.5. The other waveforms use the separate high and low levels.
    double hi, lo;
    switch (GetCalibratorWaveform()) {
    case 0: hi = lo = 0; break;
    case 1: hi = lo = GetCalibratorSingleLevel(); break;
    default:
        hi = GetCalibratorHighLevel();
        lo = GetCalibratorLowLevel();
        break;
    }
    // Each level is sent only when it moves by more than a microvolt, so rounding noise causes no
    // traffic. After ClearAll both caches hold 555 and both levels go out.
    if (std::fabs(hi - gOld.FHiL) > 1e-6) {
        gOld.FHiL = hi;
        SendCommandFloat(QStringLiteral("InOut:Level"), false, hi);
    }
    if (std::fabs(lo - gOld.FLoL) > 1e-6) {
        gOld.FLoL = lo;
        SendCommandFloat(QStringLiteral("InOut:Lvl2"), false, lo);
    }
}

void SendCalOutPeriod(double seconds) { SendCommandFloat(QStringLiteral("InOut:Period"), false, seconds); }

void SendAdcCommand(bool value) { SendCommandInt(QStringLiteral("Test:ComndADC"), value ? 10 : 11); }

QString QueryDebugInfo(int index)
{
    // Index 0 to 3 is sent as 11 to 14; anything else is an internal failure.
    KASSERT(index >= 0 && index <= 3, QStringLiteral("QueryDebugInfo: index out of range"));
    SendCommandInt(QStringLiteral("TEST:OTHER:DEBUGINF?"), index + 11);
    return ReadAnswerLine(false);
}

void SendRunDebug(bool value) { SendCommandOnOff(QStringLiteral("Test:Other:RunDebug"), value); }

// ---- whole-instrument operations ----------------------------------------------

void ForceResendInstrumentSettings()
{
    for (int c = 0; c <= GetLastChannelIndex(); ++c) SendChannelOffset(c, GetChannelOffsetHook(c));
    const double t = GetHoldoffTimeSec();
    // The holdoff time is first moved elsewhere and then set back, so that the final value arrives
    // as a change. The interim value cannot equal t: 5e-6 goes by way of 1.4e-5, and 1.4e-5 by way
    // of 1e-5.
    SetHoldoffTime(t < 1.2e-5 ? 1.4e-5 : 1e-5);
    SetHoldoffTime(t);
    const double s = GetTBScaleHook();
    // The same detour for the timebase scale: a scale below 1e-9 goes by way of 1.2e-9, any other
    // by way of 8e-10.
    SetTBScaleHook(s < 1e-9 ? 1.2e-9 : 8e-10);
    SetTBScaleHook(s);
    // Cleared last, so the steps above still run against the old values. Nothing is sent by this
    // line: it makes later calls of the setters with cleared fields send.
    gOld.ClearAll();
}

void InitializeTypedSetters()
{
    // Gives other modules a way to ask for the suspension without access to the flag itself.
    SetSettersSuspendedQuery(SuspendedQuery);
}

void EnterLowJitterFreeRunSettings()
{
    InitializeTypedSetters();
    // Set before the first send, so that from here on normal calls are only remembered. The
    // uncached sends below pass the suspension and leave the user's values in the cache.
    gSuspended = true;
    SendTimebaseMode(0, false, kSendUncached);
    SendRecordLength(15000, false, kSendUncached);
    SendPretriggerPoints(0, kSendUncached);
    SendTimeByPoint(kSendUncached, 2e-9);
    SendHoldoffMode(hpmTime, kSendUncached);
    SendHoldoffTime(kSendUncached, 2e-6);
    SendTrigStyle(uint8_t(tasIntClock), kSendUncached);
    SendTrigIntClkPeriod(kSendUncached, 3e-6);
}

// Ends the suspension without resending anything, unlike the function below: the cached settings
// are not brought back to the instrument here.
void ForgetLowJitterFreeRunSettings() { gSuspended = false; }

void LeaveLowJitterFreeRunSettings()
{
    // The values passed in these calls are ignored, since a resend takes the cached ones: with
    // 4000 points cached, the record length goes out as 4000 and not 0. Changes made during the
    // suspension are therefore included.
    SendTimebaseMode(0, false, kSendResend);
    SendRecordLength(0, false, kSendResend);
    SendPretriggerPoints(0, kSendResend);
    SendTimeByPoint(kSendResend, 0);
    SendHoldoffMode(hpmTime, kSendResend);
    SendHoldoffTime(kSendResend, 0);
    SendTrigStyle(0, kSendResend);
    SendTrigIntClkPeriod(kSendResend, 0);
    // Lifted after the resends and before the measurement restart and the hook, so that normal
    // setter calls made from those are sent again.
    gSuspended = false;
    RestartTrigFreqMeasure();
    SendRecLenAndTrigPosHook();
}

// ---- queries ---------------------------------------------------------------------

void StartFreqMeter(bool /*force*/)
{
    // The order is start, then IsFreqMeterReady until it returns true, then the result. A new
    // start also clears an earlier time-out.
    if (IsInstrumentConnected()) SendCommand(QStringLiteral("Freq:Start"), true);
    gFreqStart = WallClockNow();
    gFreqTimedOut = false;
}

bool IsFreqMeterReady(bool /*force*/)
{
    if (!IsInstrumentConnected()) return true;
    if (QueryOnOff(QStringLiteral("Freq:Ready"), false, true)) return true;
    // After 20 seconds the measurement is broken off and reported as ready, so that a polling
    // caller ends. The flag then makes QueryFreqMeterResult return 0 without asking the
    // instrument.
    if (gFreqStart.isValid() && gFreqStart.msecsTo(WallClockNow()) > 20000) {
        SendCommand(QStringLiteral("Freq:Break"), true);
        gFreqTimedOut = true;
        return true;
    }
    return false;
}

double QueryFreqMeterResult(bool /*force*/)
{
    if (!IsInstrumentConnected()) return gss::Gss().GetTriggerFreqMeterHz(gss::trNone);
    if (gFreqTimedOut) return 0;
    return QueryFloat(QStringLiteral("Freq:Result"), false, true);
}

void BreakFreqMeter()
{
    if (IsInstrumentConnected()) SendCommand(QStringLiteral("Freq:Break"), true);
}

int QueryFreqMeterMaxDivider()
{
    if (!IsInstrumentConnected() || !FirmwareAtLeast(4, 2, 2, 6)) return 16;
    // The answer is kept once it reaches 16, so the instrument is normally asked once; a smaller
    // one is returned as it is and asked for again next time.
    if (gMaxDivider < 16) gMaxDivider = QueryIntWithArg(QStringLiteral("Freq:MaxDivider"), 0);
    return gMaxDivider;
}

double QueryInstrumentTemperature(bool reset, bool keepCount)
{
    // A service test gets a fixed value, and the smoothed temperature is left untouched.
    if (IsServiceTestActive()) return 55.55;
    double t;
    if (IsInstrumentConnected()) {
        SendCommand(QStringLiteral("Info:GetTemp?"), keepCount);
        bool ok = false;
        t = ReadAnswerLine(false).trimmed().toDouble(&ok);
        // An answer that is not a number counts as 0 and enters the average like any other
        // reading.
        if (!ok) t = 0;
    } else {
        t = 20 + RandomInt(80) / 4.0;
    }
    // The starting value of -1000 makes the first reading count in full. After that a new reading
    // has a weight of one eighth: 40 kept and 48 read give (280 + 48) / 8 = 41.
    if (reset || gKeptTemperature < -100) gKeptTemperature = t;
    else gKeptTemperature = (7 * gKeptTemperature + t) / 8;
    return gKeptTemperature;
}

void ReadAdcInfoAllChannels(bool force)
{
    if (IsUnitStartPhase() && !force) return;
    for (int c = 0; c <= GetLastChannelIndex(); ++c) {
        const QString query = ChannelPrefix(c) + QStringLiteral("GetAdcInfo?");
        QString answer;
        if (IsInstrumentConnected()) {
            SendCommand(query);
            answer = ReadAnswerLine(false);
        } else {
            AnswerDemoQuery(query, answer);
        }
        ParseChannelAdcInfoHook(c, answer);
    }
    // Runs once after the loop, when the information of all channels has been handed to the
    // parser.
    CheckAdcInfoLimitsHook();
}

namespace {
// Reads a hexadecimal number with or without a leading dollar sign, so "$1F" and "1F" both give
// 31. Text that is not hexadecimal gives -5555.
int ParseDollarHex(QString text)
{
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('$'))) text.remove(0, 1);
    bool ok = false;
    const int v = text.toInt(&ok, 16);
    return ok ? v : -5555;
}
} // namespace

int QueryPllInitialized()
{
    if (!IsInstrumentConnected()) return 1;
    SendCommand(QStringLiteral("Test:PLL:Initial?"));
    if (ParseDollarHex(ReadAnswerLine(false)) & 1) return 1;
    // The form with the argument 1 is sent only when bit 0 of the first parsed answer is clear,
    // and its own answer then decides the result.
    SendCommand(QStringLiteral("Test:PLL:Initial? 1"));
    return (ParseDollarHex(ReadAnswerLine(false)) & 1) ? 1 : -256;
}

void GetModelDacList(std::vector<TDACsInfo>& list)
{
    // Per input the offset, trigger-level and sampler-bias converters, then
    // the timebase converters; the I/O expanders close every table.
    list.clear();
    // Indexes run over the odd numbers in the order of adding. A one-channel model gets 1 to 7 for
    // its input, 9 to 19 for six timebase converters, and 21 and 23 for the expanders.
    // ReportRespondingEquipment picks entries by these numbers, so changing the order or the
    // counts means changing its sets too.
    int index = 1;
    auto add = [&](const QString& caption, double fs, bool bipolar, bool invert) {
        list.push_back({index, caption, fs, bipolar, invert});
        index += 2;
    };
    int inputs, perInput, extra, expanders;
    // The first matching test wins, and the definition text is only looked at when none of the
    // three model tests holds.
    if (IsOneChannelModel()) { inputs = 1; perInput = 4; extra = 6; expanders = 2; }
    else if (IsTwoChannelModel()) { inputs = 2; perInput = 6; extra = 9; expanders = 2; }
    else if (Is25GHzModel()) { inputs = 4; perInput = 5; extra = 4; expanders = 3; }
    else if (InstrumentDefinition().contains(QLatin1String("VER2"))) { inputs = 4; perInput = 6; extra = 4; expanders = 3; }
    else { inputs = 4; perInput = 6; extra = 2; expanders = 3; }
    static const char* const kInput[6] = {"Offset", "TrigLevel", "Bias", "Hysteresis", "Balance", "Deskew"};
    // perInput cuts the name table from the end: 5 leaves out Deskew, 4 also Balance. Offset has a
    // full scale of 2.5 and the others 5.0, and Bias is the only unipolar one.
    for (int c = 0; c < inputs; ++c)
        for (int k = 0; k < perInput; ++k)
            add(QStringLiteral("Ch%1 %2").arg(c + 1).arg(QLatin1String(kInput[k])).leftJustified(25) +
                    QStringLiteral("D9%1.%2 ").arg(c + 1).arg(k + 1),
                k == 0 ? 2.5 : 5.0, k != 2, false);
    // The timebase converters are all unipolar, and every second one, starting with "TB Ramp 2",
    // is inverted.
    for (int k = 0; k < extra; ++k)
        add(QStringLiteral("TB Ramp %1").arg(k + 1).leftJustified(25) + QStringLiteral("D12%1.1 ").arg(k), 2.5, false, k % 2);
    // Each expander covers eight numbers: the first caption reads 1 .. 8, the second 9 .. 16.
    // Their full scale is 0, as they are not converters.
    for (int k = 0; k < expanders; ++k)
        add(QStringLiteral("RG PCA9555A /0x D14%1:   %2 .. %3 ").arg(5 + k).arg(8 * k + 1).arg(8 * k + 8), 0, false, false);
}

void ReportRespondingEquipment()
{
    std::vector<TDACsInfo> list;
    GetModelDacList(list);
    SendCommand(QStringLiteral("Test:I2C:Response?"));
    const QString answer = ReadAnswerLine(false);
    QString report = QStringLiteral("Next equipment:\r\r\n");
    // The length of the bare heading: a longer report at the end means that something failed to
    // respond.
    const int start = report.size();
    // A short answer says nothing about the EPROM: it did not respond either.
    if (answer.size() < 3 || answer[2] != QLatin1Char('1')) report += QStringLiteral("  - Main EPROM; \r\n");
    // The indexes to ask, in the numbering of GetModelDacList. In the one-channel set 1 and 5 are
    // Offset and Bias, and 9 and 11 the first two timebase converters. A model that matches no
    // test has an empty set, so only the EPROM is checked.
    std::vector<int> set;
    if (IsOneChannelModel()) set = {1, 5, 9, 11};
    else if (IsTwoChannelModel()) set = {1, 5, 9, 13, 17, 19, 21, 23};
    else if (IsUpTo16GHzModel()) {
        set = {1, 5, 17, 21, 23, 27, 29};
        if (HasFourInputs()) set.insert(set.end(), {9, 13, 25});
    } else if (Is25GHzModel()) set = {1, 5, 9, 13, 17, 21, 25, 27, 29};
    for (const TDACsInfo& d : list) {
        if (std::find(set.begin(), set.end(), d.ARM_Index) == set.end()) continue;
        SendCommand(QStringLiteral("Test:RgDAC:Response? %1").arg(d.ARM_Index));
        if (ReadAnswerLine(false).trimmed().toUpper() != QLatin1String("YES")) report += d.Caption + QStringLiteral("\r\n");
    }
    if (report.size() > start)
        platform::Dialogs().MessageDlg(report + QStringLiteral("\r\r\n        not responded"),
                                       platform::TMsgDlgType::mtWarning, platform::mbOK);
}

QString ProbeTransact(const QString& commandBytes, int answerLength, bool waitForData, int pauseMs)
{
    // Limits the wait of each round to half a second, whatever the caller asks for.
    pauseMs = std::min(pauseMs, 500);
    // Builds the all-FF answer to compare with: length 3 gives "FF FF FF". The match is on the
    // exact text, so letter case and single spaces count.
    QString allFf = QStringLiteral("FF");
    for (int i = 1; i < answerLength; ++i) allFf += QStringLiteral(" FF");
    QString answer;
    // An accessory that keeps answering all FF is given up on after a bound.
    for (int round = 0; round <= kProbeAllFfRepeats; ++round) {
        SendCommand(QStringLiteral("Probe:Sendcommand ") + commandBytes, true);
        PauseMs(pauseMs);
        // The length goes out as upper-case hexadecimal without a prefix: 16 bytes are requested
        // as "10".
        SendCommand(QStringLiteral("Probe:GetAnswer? ") + QString::number(answerLength, 16).toUpper(), true);
        answer = ReadAnswerLine(false);
        // Without waitForData the first answer is final. Otherwise the command itself is sent
        // again in each round, not only the request for the answer, and after the last round the
        // all-FF text is returned as it is.
        if (!waitForData || answer != allFf) break;
    }
    return answer;
}

void SendProbeInterruptEnable(bool value) { SendCommandOnOff(QStringLiteral("Probe:IntrptEnbl"), value); }

int GetSimulatedSensorCode() { return 85 + RandomInt(30); }

void ApplyModelBandwidthTable() { LoadModelBandwidthTable(); }
