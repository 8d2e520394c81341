/*
 * Gives the rest of the program access to the channels by number: their settings, presence, ADC
 * figures and deskew. Settings are read from the handlers of the current command tree where these
 * exist, and otherwise from the values in ChannelsState(); the setters that have a stored value
 * write both. ADC figures and the presence set live only in that state, filled by
 * ParseChannelAdcInfo and SetPresentChannelSet. TDeskewControl works separately, on its own deskew
 * values, and tells its callers when the number of extra points changes.
 */
#include "acquisition/ChannelAccess.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "acquisition/TdrHooks.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/Handlers.h"
#include "framework/SelectorHandlers.h"
#include "framework/TreeLookup.h"
#include "instrument/ModelCatalogue.h"
#include "platform/Errors.h"
#include "waveforms/SignalIndex.h"
#include "waveforms/SignalSources.h"

namespace {

// Values that stand while no command tree holds the channel handlers
// (programs and tests that run parts of the system without it).
struct TChanState {
    double Scale[kChannelCount] = {0.2, 0.2, 0.2, 0.2};
    double Offset[kChannelCount] = {0, 0, 0, 0};
    double Position[kChannelCount] = {0, 0, 0, 0};
    double OffsetMin[kChannelCount] = {-1, -1, -1, -1};
    double OffsetMax[kChannelCount] = {1, 1, 1, 1};
    double Attenuation[kChannelCount] = {1, 1, 1, 1};
    double Deskew[kChannelCount] = {0, 0, 0, 0};
    bool Display[kChannelCount] = {true, false, false, false};
    // From here on the members have no handler behind them; they are the only copy, with or
    // without a tree.
    QString AdcText[kChannelCount];
    TChannelAdcInfo Adc[kChannelCount];
    bool Adc8Bit = false;
    bool AdcFaulty[kChannelCount] = {};
    // Bit c stands for channel c, so 0x0F means that all four are there.
    uint8_t Present = 0x0F;
};

TChanState& ChannelsState()
{
    static TChanState s;
    return s;
}

bool ValidChannel(int c) { return c >= 0 && c < kChannelCount; }

// A channel's handler of one kind, null for no channel or no tree.
template <class T>
T* ChannelField(int c, T* TChannelHandlerSet::*field)
{
    return ValidChannel(c) ? ChannelHandlers().Ch[c].*field : nullptr;
}

// The handler's value wins over the stored one, which counts only while there is no handler. A
// channel number out of range reads as 0.
double ReadDouble(TDoubleEditApplHandler* h, int c, const double* stored)
{
    if (!ValidChannel(c)) return 0.0;
    if (h) return h->GetValueForProgram();
    return stored[c];
}

void WriteDouble(TDoubleEditApplHandler* h, int c, double* stored, double v)
{
    if (!ValidChannel(c)) return;
    // Stored first and as given, so the value is still there when the tree goes, even if the
    // handler settles on a different one.
    stored[c] = v;
    if (h) h->ChangeValueFromProgram(v);
}

// One number of the ADC answer: text up to the next ',' or blank.
bool TakeNumber(const QString& text, qsizetype& pos, double& value)
{
    while (pos < text.size() && (text[pos] == QLatin1Char(' ') || text[pos] == QLatin1Char(','))) ++pos;
    // The scan stops on the separator and leaves pos there; the next call skips it. From "1.6,
    // 128" the first call takes "1.6" and the second "128".
    const qsizetype start = pos;
    while (pos < text.size() && text[pos] != QLatin1Char(' ') && text[pos] != QLatin1Char(',')) ++pos;
    // Nothing but separators was left, so the answer has fewer numbers than expected.
    if (pos == start) return false;
    bool ok = false;
    value = text.mid(start, pos - start).trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

TChannelHandlers& ChannelHandlers()
{
    static TChannelHandlers h;
    // The pointers belong to one tree. As soon as the generation differs, the whole set is
    // replaced by an empty one, so no handler of an earlier tree is handed out.
    if (h.Generation != RootTreeGeneration()) h = TChannelHandlers();
    return h;
}

// ---- basic getters and setters ----

using TSet = TChannelHandlerSet;

double GetChannelScale(int c) { return ReadDouble(ChannelField(c, &TSet::Scale), c, ChannelsState().Scale); }
double GetChannelOffset(int c) { return ReadDouble(ChannelField(c, &TSet::Offset), c, ChannelsState().Offset); }
double GetChannelPosition(int c) { return ReadDouble(ChannelField(c, &TSet::Position), c, ChannelsState().Position); }
void SetChannelScale(int c, double v) { WriteDouble(ChannelField(c, &TSet::Scale), c, ChannelsState().Scale, v); }
void SetChannelOffset(int c, double v) { WriteDouble(ChannelField(c, &TSet::Offset), c, ChannelsState().Offset, v); }
void SetChannelPosition(int c, double v) { WriteDouble(ChannelField(c, &TSet::Position), c, ChannelsState().Position, v); }

void SetChannelOffsetLimits(int c, double minimum, double maximum)
{
    if (!ValidChannel(c)) return;
    // Kept besides the handler's limits so that the two getters below have an answer without a
    // tree.
    ChannelsState().OffsetMin[c] = minimum;
    ChannelsState().OffsetMax[c] = maximum;
    if (auto* h = ChannelField(c, &TSet::Offset)) {
        h->ChangeConditions(TChangedConditions{.Min = minimum});
        h->ChangeConditions(TChangedConditions{.Max = maximum});
    }
}
double GetChannelOffsetMin(int c)
{
    if (auto* h = ChannelField(c, &TSet::Offset)) return h->Min();
    return ValidChannel(c) ? ChannelsState().OffsetMin[c] : 0.0;
}
double GetChannelOffsetMax(int c)
{
    if (auto* h = ChannelField(c, &TSet::Offset)) return h->Max();
    return ValidChannel(c) ? ChannelsState().OffsetMax[c] : 0.0;
}

bool GetChannelDisplay(int c)
{
    if (!ValidChannel(c)) return false;
    if (auto* h = ChannelField(c, &TSet::Display)) return h->GetValueForProgram();
    return ChannelsState().Display[c];
}
void SetChannelDisplay(int c, bool on)
{
    if (!ValidChannel(c)) return;
    ChannelsState().Display[c] = on;
    if (auto* h = ChannelField(c, &TSet::Display)) h->ChangeValueFromProgram(on);
}

// There is no stored value for this setting or for the band: without a handler the call changes
// nothing.
void SetChannelAcqOnly(int c, bool on)
{
    if (auto* h = ChannelField(c, &TSet::AcqOnlyEn)) h->ChangeValueFromProgram(on);
}

void SetChannelBand(int c, int band)
{
    if (auto* h = ChannelField(c, &TSet::Band)) h->ChangeValueFromProgram(band);
}

// Gives the factor between the input and the displayed signal as a plain ratio. Unit item 1 takes
// the ratio setting as it is, item 2 converts decibels, so 20 dB gives 10 and 6 dB about 1.995.
// Any other item gives 1.0, and so does a TDR vertical unit other than 0. The stored factor counts
// only while the unit handler is missing.
double GetChannelAttenuation(int c)
{
    if (!ValidChannel(c)) return 1.0;
    if (GetChannelTdrVerticalUnit(c) != 0) return 1.0;
    const TSet& h = ChannelHandlers().Ch[c];
    auto* unit = h.AttenUnit;
    if (!unit) return ChannelsState().Attenuation[c];
    switch (unit->GetValueForProgram()) {
    case 1:
        if (auto* r = h.AttenRatio) return r->GetValueForProgram();
        return 1.0;
    case 2:
        if (auto* d = h.AttenDB) return std::pow(10.0, d->GetValueForProgram() / 20.0);
        return 1.0;
    default: return 1.0;
    }
}
void SetChannelAttenuation(int c, double factor)
{
    // Changes only the stored factor and not the attenuation handlers. Zero, negative and NaN
    // factors fail the comparison and are ignored.
    if (ValidChannel(c) && factor > 0) ChannelsState().Attenuation[c] = factor;
}
// Read for every series of an acquisition (with the band, below).
double GetChannelDeskew(int c)
{
    return ReadDouble(ChannelField(c, &TSet::Deskew), c, ChannelsState().Deskew);
}
void SetChannelDeskew(int c, double seconds)
{
    WriteDouble(ChannelField(c, &TSet::Deskew), c, ChannelsState().Deskew, seconds);
}

// ---- accessors ----

int GetChannelBand(int c)
{
    if (!ValidChannel(c)) return 0;
    const auto* h = ChannelHandlers().Ch[c].Band;
    // Callers can rely on 0, 1 or 2, the three bands GetBandwidthName can name; without a handler
    // the band is 0.
    return std::clamp(h ? h->GetValueForProgram() : 0, 0, 2);
}
int GetChannelTdrVerticalUnit(int c)
{
    return TdrVerticalUnitHook(c, false);
}

// With tdrAware the TDR unit decides first, and its item 3, a gain, has no unit and gives an empty
// text. Only TDR unit 0 goes on to the attenuator: without one the unit is volts, with one its
// dimension setting chooses.
QString GetChannelUnitText(int c, bool tdrAware)
{
    if (tdrAware) {
        switch (GetChannelTdrVerticalUnit(c)) {
        case 1: return QStringLiteral("Rho");
        case 2: return QStringLiteral("Ohm");
        case 3: return QString();
        default: break;
        }
    }
    if (GetValueForProgram(ChannelField(c, &TSet::AttenUnit)) == 0) return QStringLiteral("V");
    switch (GetValueForProgram(ChannelField(c, &TSet::AttenDimens))) {
    case 0: return QStringLiteral("V");
    case 1: return QStringLiteral("A");
    case 2: return QStringLiteral("W");
    default: return QStringLiteral("?");
    }
}

QString GetTdrUnitWord(int c)
{
    static const char* const kWords[4] = {"", "Rho", "Ohm", "Gain"};
    // The clamp keeps whatever the hook returns inside the table of four words.
    return QLatin1String(kWords[std::clamp(GetChannelTdrVerticalUnit(c), 0, 3)]);
}

bool IsOffsetKnobMode(int c)
{
    if (!ValidChannel(c)) return false;
    auto* h = ChannelHandlers().Ch[c].OfsPos;
    return h && h->GetValueForProgram() == 1;
}

double GetChannelFullScale(int c) { return ValidChannel(c) ? ChannelsState().Adc[c].FullScale : 0.0; }

double GetChannelTdrScale(int c, int unit)
{
    // The unit is also the array index, in the numbering of GetChannelTdrVerticalUnit. Unit 0 has
    // no TDR scale and gives 0, as a bad channel does.
    if (!ValidChannel(c) || unit < 1 || unit > 3) return 0.0;
    return GetValueForProgram(ChannelHandlers().Ch[c].TdrScale[unit]);
}

double GetChannelTdrOffset(int c, int unit)
{
    if (!ValidChannel(c) || unit < 1 || unit > 3) return 0.0;
    return GetValueForProgram(ChannelHandlers().Ch[c].TdrOffset[unit]);
}

double GetMaxVoltsPerDivOfChannels()
{
    // Takes an eighth of the full scale per division, so 1.6 V gives 0.2 V. With no channel
    // present the result is 0, which a caller must not divide by.
    double m = 0;
    for (int c = 0; c < kChannelCount; ++c)
        if (IsChannelPresent(c)) m = std::max(m, ChannelsState().Adc[c].FullScale / 8.0);
    return m;
}

QString GetChannelMnemonic(int c, bool noColon)
{
    QString s = FormatChannelName(c);
    if (!noColon) s += QLatin1Char(':');
    return s;
}

QString GetInputMnemonic(int input, bool noColon)
{
    QString s;
    ChannelShortName(input, s);
    if (!noColon) s += QLatin1Char(':');
    return s;
}

QString GetBandwidthName(int band, bool noColon)
{
    QString s = band == 0 ? QStringLiteral("Full") : band == 1 ? QStringLiteral("Middle") : QStringLiteral("Narrow");
    if (!noColon) s += QLatin1Char(':');
    return s;
}

uint8_t PresentChannelSet() { return ChannelsState().Present; }
// Drops the bits above the four channels.
void SetPresentChannelSet(uint8_t set) { ChannelsState().Present = set & 0x0F; }
bool IsChannelPresent(int c)
{
    // Both conditions must hold: if the last channel index is 1, a set of 0x0F still means only
    // channels 0 and 1. Testing the number first also keeps the shift in range.
    return ValidChannel(c) && c <= GetLastChannelIndex() && (ChannelsState().Present & (1u << c)) != 0;
}

int CountEnabledChannels()
{
    int n = 0;
    for (int c = 0; c < kChannelCount; ++c)
        if (IsChannelPresent(c) && SignalSources().GetEnablity(c)) ++n;
    return n;
}

// Returns 0 both for channel 0 and for no enabled channel; CountEnabledChannels tells the two
// apart.
int GetFirstEnabledChannel()
{
    for (int c = 0; c < kChannelCount; ++c)
        if (IsChannelPresent(c) && SignalSources().GetEnablity(c)) return c;
    return 0;
}

// Bits of absent channels do not count: a set of 5 names channels 0 and 2, and gives 1 if channel
// 2 is absent.
int CountChannelsInSet(uint8_t set)
{
    int n = 0;
    for (int c = 0; c < kChannelCount; ++c)
        if (IsChannelPresent(c) && (set & (1u << c))) ++n;
    return n;
}

// The result has bit c set for channel c. With 0, 1 and 3 enabled and channel 1 given, it is 9.
uint8_t GetOtherEnabledChannels(int channel)
{
    uint8_t set = 0;
    for (int c = 0; c < kChannelCount; ++c)
        if (c != channel && IsChannelPresent(c) && SignalSources().GetEnablity(c)) set |= uint8_t(1u << c);
    return set;
}

// ---- handler to channel ----

int GetChannelIndexOfHandler(const TAppleHandler* handler)
{
    const TChannelHandlers& h = ChannelHandlers();
    if (handler) {
        for (int c = 0; c < kChannelCount; ++c) {
            const TSet& k = h.Ch[c];
            // The casts bring the different handler types to one type, which a braced list in a
            // range loop needs.
            for (const TAppleHandler* x :
                 {static_cast<const TAppleHandler*>(k.OfsPos), static_cast<const TAppleHandler*>(k.Display),
                  static_cast<const TAppleHandler*>(k.AcqOnlyEn), static_cast<const TAppleHandler*>(k.Scale),
                  static_cast<const TAppleHandler*>(k.Offset), static_cast<const TAppleHandler*>(k.Band),
                  static_cast<const TAppleHandler*>(k.Deskew), static_cast<const TAppleHandler*>(k.Position),
                  static_cast<const TAppleHandler*>(k.Invert), static_cast<const TAppleHandler*>(k.AttenUnit),
                  static_cast<const TAppleHandler*>(k.AttenRatio), static_cast<const TAppleHandler*>(k.AttenDB),
                  static_cast<const TAppleHandler*>(k.AttenDimens)})
                if (x == handler) return c;
            for (int u = 1; u <= 3; ++u)
                if (handler == k.TdrScale[u] || handler == k.TdrOffset[u]) return c;
        }
        // For these handlers the result is the place in CalVolt, 0 to 4, and not a position found
        // among the channels.
        for (int k = 0; k < 5; ++k)
            if (handler == h.CalVolt[k]) return k;
    }
    RaiseAssertion(QStringLiteral("Bad Chs Handler"), "GUI/Sources/Chan_4", __LINE__);
}

int GetBandIndexOfPath(const QString& path)
{
    // Made upper case so that the spelling in the path does not matter. The words are searched
    // anywhere in the path, and FULL is tried first.
    const QString s = UpperAscii(path);
    if (s.contains(QLatin1String("FULL"))) return 0;
    if (s.contains(QLatin1String("MIDDLE"))) return 1;
    if (s.contains(QLatin1String("NARROW"))) return 2;
    RaiseAssertion(QStringLiteral("Bad Bandwidth Handler"), "GUI/Sources/Chan_4", __LINE__);
}

int GetBandIndexOfHandler(const TAppleHandler* handler)
{
    // A null handler becomes an empty path, which holds none of the words and so ends in the
    // assertion.
    return GetBandIndexOfPath(handler ? handler->Command() : QString());
}

// ---- ADC information ----

THook<void(const std::exception&)> ReportAdcInfoFaultHook{"ReportAdcInfoFault"};

// Reads full scale, zero code and code count from the answer, in this order: "1.6,2048,4096" gives
// 1.6, 2048 and 4096. Each figure is stored as soon as it is read.
void ParseChannelAdcInfo(int c, const QString& answer)
{
    if (!ValidChannel(c)) return;
    // Kept before any check, so LastChannelAdcInfo also shows an answer that was damaged or was
    // only a link failure.
    ChannelsState().AdcText[c] = answer;
    // No answer at all is the link's failure, which the link reports itself;
    // the channel keeps its figures.
    static const char* const kLinkFailures[] = {"Not Pribor", "Disconnect", "Disconnection", "Timeout",
                                                "Stop Busy LAN Device", "Stop Device and Close SW"};
    // An empty answer or a failure text returns before the fault flag is touched, so the flag
    // still describes the last real answer.
    const QString trimmed = answer.trimmed();
    if (trimmed.isEmpty()) return;
    for (const char* f : kLinkFailures)
        if (trimmed == QLatin1String(f)) return;
    // A damaged answer is reported through the exception dialog, but it must
    // not stop the instrument start half-way: the channel keeps what was read
    // before the fault and its other figures, the start goes on, and the
    // fault is remembered for the service pages.
    TChannelAdcInfo& info = ChannelsState().Adc[c];
    // Set in advance and cleared only after the third number, so that each early return below
    // leaves the channel marked.
    ChannelsState().AdcFaulty[c] = true;
    const auto fault = [] { ReportAdcInfoFaultHook(EAssertionFailed(QStringLiteral("Assertion failure"), __FILE__, __LINE__)); };
    qsizetype pos = 0;
    double v = 0;
    if (!TakeNumber(answer, pos, v)) return fault();
    info.FullScale = v;
    if (!TakeNumber(answer, pos, v)) return fault();
    const double zero = std::nearbyint(v);
    // Checked before the conversion, because converting a double outside the int32_t range is
    // undefined.
    if (zero < double(std::numeric_limits<int32_t>::min()) || zero > double(std::numeric_limits<int32_t>::max()))
        return ReportAdcInfoFaultHook(ERangeError());
    info.ZeroCode = int32_t(zero);
    // A code count of 0 would make every sample infinite volts.
    if (!TakeNumber(answer, pos, v) || v == 0) return fault();
    info.CodeCount = v;
    ChannelsState().AdcFaulty[c] = false;
}

bool AdcInfoFaulty(int c) { return ValidChannel(c) && ChannelsState().AdcFaulty[c]; }

QString LastChannelAdcInfo(int c) { return ValidChannel(c) ? ChannelsState().AdcText[c] : QString(); }

// One channel with more than 256 codes is enough to clear the flag for all. Exactly 256 still
// counts as 8 bits, 4096 does not. To be called after the answers are parsed, as the flag does not
// follow later changes by itself.
void CheckAdcInfoLimits()
{
    ChannelsState().Adc8Bit = true;
    for (int c = 0; c <= GetLastChannelIndex() && c < kChannelCount; ++c)
        if (std::nearbyint(ChannelsState().Adc[c].CodeCount) > 256) {
            ChannelsState().Adc8Bit = false;
            break;
        }
}

// A number out of range gives the nearest channel's record instead of failing. The reference is to
// the live record, so a later parse or reset shows through it.
const TChannelAdcInfo& ChannelAdcInfo(int c) { return ChannelsState().Adc[std::clamp(c, 0, kChannelCount - 1)]; }
bool AdcHas8BitCodes() { return ChannelsState().Adc8Bit; }
// Forgets the figures, texts and fault marks of all channels, but leaves the presence set and the
// stored settings as they are.
void ResetChannelAdcInfo()
{
    for (int c = 0; c < kChannelCount; ++c) {
        ChannelsState().Adc[c] = TChannelAdcInfo();
        ChannelsState().AdcText[c].clear();
        ChannelsState().AdcFaulty[c] = false;
    }
    ChannelsState().Adc8Bit = false;
}

void GetChannelAdcFigures(int c, double& fullScale, double& zeroCode, double& gain)
{
    const TChannelAdcInfo& info = ChannelAdcInfo(c);
    fullScale = info.FullScale;
    zeroCode = info.ZeroCode;
    // The value passed out as gain is the channel's code count.
    gain = info.CodeCount;
}

// ---- deskew ----

TDeskewControl& DeskewControl()
{
    static TDeskewControl d;
    return d;
}

void TDeskewControl::Reset() { *this = TDeskewControl(); }

double TDeskewControl::GetDeskewS(int c) const { return ValidChannel(c) ? FMDeskew[size_t(c)] : 0.0; }

// The result does not say whether the value was stored but whether the number of deskew points
// changed. With 2 ns per point, going from 3 ns to 3.5 ns on the only acquired channel stores the
// new value and returns false, as both need two points. A bad channel or an equal value also gives
// false.
bool TDeskewControl::SetDeskewS(int c, double seconds)
{
    if (!ValidChannel(c) || FMDeskew[size_t(c)] == seconds) return false;
    FMDeskew[size_t(c)] = seconds;
    return RecalcDeskewPoints();
}

bool TDeskewControl::GetChannelAcq(int c) const { return ValidChannel(c) && FMChannelAcq[size_t(c)]; }

// Only acquired channels count towards the points, so switching one on or off can change them
// without any deskew being altered.
bool TDeskewControl::SetChannelAcq(int c, bool acquired)
{
    if (!ValidChannel(c) || FMChannelAcq[size_t(c)] == acquired) return false;
    FMChannelAcq[size_t(c)] = acquired;
    return RecalcDeskewPoints();
}

bool TDeskewControl::SetPhysSecByPoint(double seconds)
{
    if (FPhysSecByPoint == seconds) return false;
    FPhysSecByPoint = seconds;
    return RecalcDeskewPoints();
}

bool TDeskewControl::SetRealRandom(bool flag)
{
    if (FRealRandom == flag) return false;
    FRealRandom = flag;
    return RecalcDeskewPoints();
}

// Takes over both timing values without reporting a change. The counts are renewed along with
// them, so that the next setter compares with the new timing and does not return true because of
// this one.
void TDeskewControl::SyncTiming(double seconds, bool realRandom)
{
    FPhysSecByPoint = seconds;
    FRealRandom = realRandom;
    FCalcMinDeskewPoints = DeskewPointsOfSide(true);
    FCalcMaxDeskewPoints = DeskewPointsOfSide(false);
}

// Gives the points needed to cover the largest shift to one side, rounded up. At 2 ns per point,
// deskews of -3 ns and 5 ns give 2 points on the negative side and 3 on the positive. Since the
// maximum starts at 0, a side without a shift gives 0.
uint32_t TDeskewControl::DeskewPointsOfSide(bool negative) const
{
    double m = 0;
    for (int c = 0; c < kChannelCount; ++c)
        if (IsChannelPresent(c) && FMChannelAcq[size_t(c)]) m = std::max(m, negative ? -FMDeskew[size_t(c)] : FMDeskew[size_t(c)]);
    // Avoids dividing by zero or by a tiny step: below 1e-10 the divisor is 1.0, and any shift of
    // up to one second then gives one point.
    const double t = FPhysSecByPoint < 1e-10 ? 1.0 : FPhysSecByPoint;
    return uint32_t(std::ceil(m / t));
}

// Compares before storing, so true comes back once per change and a repeated call gives false.
bool TDeskewControl::RecalcDeskewPoints()
{
    const uint32_t mn = DeskewPointsOfSide(true);
    const uint32_t mx = DeskewPointsOfSide(false);
    if (mn == FCalcMinDeskewPoints && mx == FCalcMaxDeskewPoints) return false;
    FCalcMinDeskewPoints = mn;
    FCalcMaxDeskewPoints = mx;
    return true;
}

// Goes by the last channel index and the enable state, and unlike CountEnabledChannels does not
// ask the presence set. The mask is cleared first, so the caller's old bits are lost; channels 0
// and 2 enabled give mask 5 and the result 2.
int CountEnabledChannelsIntoMask(uint8_t& mask)
{
    mask = 0;
    int n = 0;
    for (int c = 0; c <= GetLastChannelIndex() && c < kChannelCount; ++c)
        if (SignalSources().GetEnablity(c)) {
            mask |= uint8_t(1u << c);
            ++n;
        }
    return n;
}
