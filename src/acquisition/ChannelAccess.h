#pragma once
// Read-only access to the channel settings for the rest of the program, the
// mapping from a handler back to its channel, the per-channel ADC information
// the instrument reports at start, and the deskew bookkeeping that turns the
// channels' deskews into extra record points, and the basic getters and
// setters (scale, offset, position, display, probe).
#include <QString>
#include <array>
#include <cstdint>
#include <exception>

#include "framework/Hooks.h"
#include "waveforms/BaseTypes.h"

class TAppleHandler;
class TDoubleEditApplHandler;
class TLabelApplHandler;
class TOnOffAppleHandler;
class TRadioSwApplHandler;

// One channel's handlers ("Ch<n>:..."), kept as their registration returns them.
struct TChannelHandlerSet {
    TRadioSwApplHandler* OfsPos = nullptr;  // "SHADOW:Ch<n>:OfsPos"
    TOnOffAppleHandler* Display = nullptr;
    TOnOffAppleHandler* AcqOnlyEn = nullptr;
    TDoubleEditApplHandler* Scale = nullptr;
    TDoubleEditApplHandler* Offset = nullptr;
    TRadioSwApplHandler* Band = nullptr;
    TDoubleEditApplHandler* Deskew = nullptr;
    TDoubleEditApplHandler* Position = nullptr;
    TOnOffAppleHandler* Invert = nullptr;
    // The TDR scales and offsets by vertical unit 1 Rho, 2 Ohm, 3 Gain (index 0 unused).
    TDoubleEditApplHandler* TdrScale[4] = {};
    TDoubleEditApplHandler* TdrOffset[4] = {};
    TRadioSwApplHandler* AttenUnit = nullptr;
    TDoubleEditApplHandler* AttenRatio = nullptr;
    TDoubleEditApplHandler* AttenDB = nullptr;
    TRadioSwApplHandler* AttenDimens = nullptr;
};

// The channel handlers of the current command tree (all null while none is
// registered), kept by CreateChannelHandlers; a handler's channel is found by
// finding the handler here.
struct TChannelHandlers {
    int Generation = -1;
    TChannelHandlerSet Ch[kChannelCount];
    TOnOffAppleHandler* Select[kChannelCount] = {};  // "SHADOW:Select:Ch<n>"
    // "SHADOW:Ch<n>:CalVolt" of the inputs 0..4 the model has.
    TDoubleEditApplHandler* CalVolt[5] = {};
};
TChannelHandlers& ChannelHandlers();

// "Ch<n>:Band" index: 0 Full, 1 Middle, 2 Narrow.
int GetChannelBand(int channel);
// TDR vertical unit of a channel: 0 none (always without a step generator), 1 Rho, 2 Ohm, 3 Gain.
int GetChannelTdrVerticalUnit(int channel);
// "Rho", "Ohm", empty for Gain when tdrAware and a TDR unit is shown; else
// "V" without attenuation unit, or by "Atten:Dimens": "V", "A", "W", "?".
QString GetChannelUnitText(int channel, bool tdrAware);
// Empty, "Rho", "Ohm" or "Gain" for the TDR vertical unit 0..3.
QString GetTdrUnitWord(int channel);
// The offset knob controls the offset ("SHADOW:Ch<n>:OfsPos" is Ofs).
bool IsOffsetKnobMode(int channel);
double GetChannelFullScale(int channel);
// The scale (per division) and offset of a channel's TDR vertical unit 1..3
// ("RhoScale", "OhmOffset", ...); 0 when absent.
double GetChannelTdrScale(int channel, int unit);
double GetChannelTdrOffset(int channel, int unit);
// Largest full scale / 8 over the present channels (0 when none).
double GetMaxVoltsPerDivOfChannels();
// "Ch<n>" then ":" unless noColon.
QString GetChannelMnemonic(int channel, bool noColon = false);
// "Ch1".."Ch5" for the inputs 0..4, then ":" unless noColon.
QString GetInputMnemonic(int input, bool noColon = false);
// "Full", "Middle" or "Narrow" (0, 1, anything else), then ":" unless noColon.
QString GetBandwidthName(int band, bool noColon = false);
int CountEnabledChannels();
int GetFirstEnabledChannel();
int CountChannelsInSet(uint8_t set);
uint8_t GetOtherEnabledChannels(int channel);
inline bool IsFlagClear(bool flag) { return !flag; }
// The channels the model has (bit c = channel c), filled by ApplyNumberOfChannels.
uint8_t PresentChannelSet();
void SetPresentChannelSet(uint8_t set);
bool IsChannelPresent(int channel);

// The channel 0..3 a channel handler was registered for (4 for the calibrator
// voltage of the fifth input); "Bad Chs Handler" is asserted for any other.
int GetChannelIndexOfHandler(const TAppleHandler* handler);
// 0, 1 or 2 for a path holding FULL, MIDDLE or NARROW; "Bad Bandwidth Handler" otherwise.
int GetBandIndexOfPath(const QString& path);
int GetBandIndexOfHandler(const TAppleHandler* handler);

// ---- ADC information ----
struct TChannelAdcInfo {
    double FullScale = 2.0;
    int32_t ZeroCode = 20480;
    double CodeCount = 32000;
};
const TChannelAdcInfo& ChannelAdcInfo(int channel);
// The channel's last ADC answer was damaged (it keeps what was read before the fault).
bool AdcInfoFaulty(int channel);
// Every present channel's code count rounds to at most 256.
bool AdcHas8BitCodes();
// Back to the nominal figures (tests, a fresh instrument).
void ResetChannelAdcInfo();

// ---- deskew ----
class TDeskewControl {
public:
    // The setters answer whether the margins changed: the record length and
    // trigger position are then to be sent again.
    double GetDeskewS(int channel) const;
    [[nodiscard]] bool SetDeskewS(int channel, double seconds);
    bool GetChannelAcq(int channel) const;
    [[nodiscard]] bool SetChannelAcq(int channel, bool acquired);
    uint32_t GetMaxDeskewPoints() const { return FCalcMaxDeskewPoints; }
    uint32_t GetMinDeskewPoints() const { return FCalcMinDeskewPoints; }
    double PhysSecByPoint() const { return FPhysSecByPoint; }
    [[nodiscard]] bool SetPhysSecByPoint(double seconds);
    bool RealRandom() const { return FRealRandom; }
    [[nodiscard]] bool SetRealRandom(bool flag);
    void Reset();
    // Takes the timebase's point time and sampling kind and recounts the
    // margins without sending anything (the caller is sending the record).
    void SyncTiming(double seconds, bool realRandom);

private:
    uint32_t DeskewPointsOfSide(bool negative) const;
    bool RecalcDeskewPoints();

    std::array<double, 4> FMDeskew{};
    std::array<bool, 4> FMChannelAcq{};
    double FPhysSecByPoint = 0;
    bool FRealRandom = false;
    uint32_t FCalcMaxDeskewPoints = 0;
    uint32_t FCalcMinDeskewPoints = 0;
};
TDeskewControl& DeskewControl();

// ---- the basic settings ----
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
// "Ch<n>:AcqOnlyEn" and "Ch<n>:Band" (0 Full, 1 Middle, 2 Narrow) changed
// from the program; nothing while no command tree holds them.
void SetChannelAcqOnly(int channel, bool on);
void SetChannelBand(int channel, int band);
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
// Sets bit c for every enabled input channel of the model; returns their number.
int CountEnabledChannelsIntoMask(uint8_t& mask);
