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
    QString AdcText[kChannelCount];
    TChannelAdcInfo Adc[kChannelCount];
    bool Adc8Bit = false;
    bool AdcFaulty[kChannelCount] = {};
    uint8_t Present = 0x0F;
};

TChanState& ChannelsState()
{
    static TChanState s;
    return s;
}

bool ValidChannel(int c) { return c >= 0 && c < kChannelCount; }

QString ChPath(int c, const char* name) { return GetChannelMnemonic(c) + QLatin1String(name); }

// The handler of a channel's setting (name: a string literal, which also
// keys what is kept). The settings are read at every run: each handler is
// kept for the command tree it was found in.
template <class T>
T* ChHandler(int c, const char* name)
{
    if (!ValidChannel(c)) return nullptr;
    static TKeptHandlersByLiteral<T> kept[kChannelCount];
    return kept[c].Get(name, [&] { return ChPath(c, name); });
}

double ReadDouble(int c, const char* name, const double* stored)
{
    if (!ValidChannel(c)) return 0.0;
    if (auto* h = ChHandler<TDoubleEditApplHandler>(c, name)) return h->GetValueForProgram();
    return stored[c];
}

void WriteDouble(int c, const char* name, double* stored, double v)
{
    if (!ValidChannel(c)) return;
    stored[c] = v;
    if (auto* h = ChHandler<TDoubleEditApplHandler>(c, name)) h->ChangeValueFromProgram(v);
}

int ReadRadio(int c, const char* name, int fallback)
{
    if (auto* h = ChHandler<TRadioSwApplHandler>(c, name)) return h->GetValueForProgram();
    return fallback;
}

// One number of the ADC answer: text up to the next ',' or blank.
bool TakeNumber(const QString& text, qsizetype& pos, double& value)
{
    while (pos < text.size() && (text[pos] == QLatin1Char(' ') || text[pos] == QLatin1Char(','))) ++pos;
    const qsizetype start = pos;
    while (pos < text.size() && text[pos] != QLatin1Char(' ') && text[pos] != QLatin1Char(',')) ++pos;
    if (pos == start) return false;
    bool ok = false;
    value = text.mid(start, pos - start).trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

// ---- basic getters and setters ----

double GetChannelScale(int c) { return ReadDouble(c, "Scale", ChannelsState().Scale); }
double GetChannelOffset(int c) { return ReadDouble(c, "Offset", ChannelsState().Offset); }
double GetChannelPosition(int c) { return ReadDouble(c, "Position", ChannelsState().Position); }
void SetChannelScale(int c, double v) { WriteDouble(c, "Scale", ChannelsState().Scale, v); }
void SetChannelOffset(int c, double v) { WriteDouble(c, "Offset", ChannelsState().Offset, v); }
void SetChannelPosition(int c, double v) { WriteDouble(c, "Position", ChannelsState().Position, v); }

void SetChannelOffsetLimits(int c, double minimum, double maximum)
{
    if (!ValidChannel(c)) return;
    ChannelsState().OffsetMin[c] = minimum;
    ChannelsState().OffsetMax[c] = maximum;
    if (auto* h = ChHandler<TDoubleEditApplHandler>(c, "Offset")) {
        h->SetMin(minimum);
        h->SetMax(maximum);
    }
}
double GetChannelOffsetMin(int c)
{
    if (auto* h = ChHandler<TDoubleEditApplHandler>(c, "Offset")) return h->Min();
    return ValidChannel(c) ? ChannelsState().OffsetMin[c] : 0.0;
}
double GetChannelOffsetMax(int c)
{
    if (auto* h = ChHandler<TDoubleEditApplHandler>(c, "Offset")) return h->Max();
    return ValidChannel(c) ? ChannelsState().OffsetMax[c] : 0.0;
}

bool GetChannelDisplay(int c)
{
    if (!ValidChannel(c)) return false;
    if (auto* h = ChHandler<TOnOffAppleHandler>(c, "Display")) return h->GetValueForProgram();
    return ChannelsState().Display[c];
}
void SetChannelDisplay(int c, bool on)
{
    if (!ValidChannel(c)) return;
    ChannelsState().Display[c] = on;
    if (auto* h = ChHandler<TOnOffAppleHandler>(c, "Display")) h->ChangeValueFromProgram(on);
}

double GetChannelAttenuation(int c)
{
    if (!ValidChannel(c)) return 1.0;
    if (GetChannelTdrVerticalUnit(c) != 0) return 1.0;
    auto* unit = ChHandler<TRadioSwApplHandler>(c, "Atten:Unit");
    if (!unit) return ChannelsState().Attenuation[c];
    switch (unit->GetValueForProgram()) {
    case 1:
        if (auto* r = ChHandler<TDoubleEditApplHandler>(c, "Atten:Ratio")) return r->GetValueForProgram();
        return 1.0;
    case 2:
        if (auto* d = ChHandler<TDoubleEditApplHandler>(c, "Atten:DB")) return std::pow(10.0, d->GetValueForProgram() / 20.0);
        return 1.0;
    default: return 1.0;
    }
}
void SetChannelAttenuation(int c, double factor)
{
    if (ValidChannel(c) && factor > 0) ChannelsState().Attenuation[c] = factor;
}
// Read for every series of an acquisition (with the band, below): a kept
// handler of its own, without the probe of the shared table.
double GetChannelDeskew(int c)
{
    if (!ValidChannel(c)) return 0.0;
    static TKeptHandlerOf<TDoubleEditApplHandler> kept[kChannelCount];
    if (auto* h = kept[c].Get([&] { return ChPath(c, "Deskew"); })) return h->GetValueForProgram();
    return ChannelsState().Deskew[c];
}
void SetChannelDeskew(int c, double seconds) { WriteDouble(c, "Deskew", ChannelsState().Deskew, seconds); }

// ---- accessors ----

int GetChannelBand(int c)
{
    if (!ValidChannel(c)) return 0;
    static TKeptHandlerOf<TRadioSwApplHandler> kept[kChannelCount];
    const auto* h = kept[c].Get([&] { return ChPath(c, "Band"); });
    return std::clamp(h ? h->GetValueForProgram() : 0, 0, 2);
}
int GetChannelTdrVerticalUnit(int c)
{
    return TdrVerticalUnitHook(c, false);
}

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
    if (ReadRadio(c, "Atten:Unit", 0) == 0) return QStringLiteral("V");
    switch (ReadRadio(c, "Atten:Dimens", 0)) {
    case 0: return QStringLiteral("V");
    case 1: return QStringLiteral("A");
    case 2: return QStringLiteral("W");
    default: return QStringLiteral("?");
    }
}

QString GetTdrUnitWord(int c)
{
    static const char* const kWords[4] = {"", "Rho", "Ohm", "Gain"};
    return QLatin1String(kWords[std::clamp(GetChannelTdrVerticalUnit(c), 0, 3)]);
}

bool IsOffsetKnobMode(int c)
{
    if (!ValidChannel(c)) return false;
    auto* h = FindHandlerAt<TRadioSwApplHandler>(QStringLiteral("SHADOW:") + GetChannelMnemonic(c) +
                                                     QStringLiteral("OfsPos"));
    return h && h->GetValueForProgram() == 1;
}

double GetChannelFullScale(int c) { return ValidChannel(c) ? ChannelsState().Adc[c].FullScale : 0.0; }

double GetChannelTdrSetting(int c, const char* name)
{
    if (!ValidChannel(c) || !name) return 0.0;
    return GetValueForProgram(HandlerAt<TDoubleEditApplHandler>(GetChannelMnemonic(c) + QLatin1String(name)));
}

double GetMaxVoltsPerDivOfChannels()
{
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
void SetPresentChannelSet(uint8_t set) { ChannelsState().Present = set & 0x0F; }
bool IsChannelPresent(int c)
{
    return ValidChannel(c) && c <= GetLastChannelIndex() && (ChannelsState().Present & (1u << c)) != 0;
}

int CountEnabledChannels()
{
    int n = 0;
    for (int c = 0; c < kChannelCount; ++c)
        if (IsChannelPresent(c) && SignalSources().GetEnablity(c)) ++n;
    return n;
}

int GetFirstEnabledChannel()
{
    for (int c = 0; c < kChannelCount; ++c)
        if (IsChannelPresent(c) && SignalSources().GetEnablity(c)) return c;
    return 0;
}

int CountChannelsInSet(uint8_t set)
{
    int n = 0;
    for (int c = 0; c < kChannelCount; ++c)
        if (IsChannelPresent(c) && (set & (1u << c))) ++n;
    return n;
}

uint8_t GetOtherEnabledChannels(int channel)
{
    uint8_t set = 0;
    for (int c = 0; c < kChannelCount; ++c)
        if (c != channel && IsChannelPresent(c) && SignalSources().GetEnablity(c)) set |= uint8_t(1u << c);
    return set;
}

// ---- handler to channel ----

int GetChannelIndexOfPath(const QString& path, bool exact)
{
    QString s = UpperAscii(path);
    for (;;) {
        const qsizetype a = s.indexOf(QLatin1String("CH"));
        if (a < 0) {
            if (s.contains(QLatin1String("EXT"))) return 4;
            RaiseAssertion(QStringLiteral("Bad Chs Handler"), "GUI/Sources/Chan_4", __LINE__);
        }
        if (a == 0 && s.size() > 2) {
            const QChar c = s[2];
            if (c >= QLatin1Char('1') && c <= QLatin1Char('4') &&
                (exact || s.size() == 3 || s[3] == QLatin1Char(':')))
                return c.unicode() - '1';
            if (c == QLatin1Char('5')) return 4;
        }
        if (a > 0 && s[a - 1] == QLatin1Char(':')) {
            s.remove(0, a);
        } else {
            const qsizetype colon = s.indexOf(QLatin1Char(':'));
            if (colon < 0) RaiseAssertion(QStringLiteral("Bad Chs Handler"), "GUI/Sources/Chan_4", __LINE__);
            s.remove(0, colon + 1);
        }
    }
}

int GetChannelIndexOfHandler(const TAppleHandler* handler, bool exact)
{
    if (!handler) RaiseAssertion(QStringLiteral("Bad Chs Handler"), "GUI/Sources/Chan_4", __LINE__);
    return GetChannelIndexOfPath(handler->Command(), exact);
}

int GetBandIndexOfPath(const QString& path)
{
    const QString s = UpperAscii(path);
    if (s.contains(QLatin1String("FULL"))) return 0;
    if (s.contains(QLatin1String("MIDDLE"))) return 1;
    if (s.contains(QLatin1String("NARROW"))) return 2;
    RaiseAssertion(QStringLiteral("Bad Bandwidth Handler"), "GUI/Sources/Chan_4", __LINE__);
}

int GetBandIndexOfHandler(const TAppleHandler* handler)
{
    return GetBandIndexOfPath(handler ? handler->Command() : QString());
}

// ---- ADC information ----

THook<void(const std::exception&)> ReportAdcInfoFaultHook{"ReportAdcInfoFault"};

void ParseChannelAdcInfo(int c, const QString& answer)
{
    if (!ValidChannel(c)) return;
    ChannelsState().AdcText[c] = answer;
    // No answer at all is the link's failure, which the link reports itself;
    // the channel keeps its figures.
    static const char* const kLinkFailures[] = {"Not Pribor", "Disconnect", "Disconnection", "Timeout",
                                                "Stop Busy LAN Device", "Stop Device and Close SW"};
    const QString trimmed = answer.trimmed();
    if (trimmed.isEmpty()) return;
    for (const char* f : kLinkFailures)
        if (trimmed == QLatin1String(f)) return;
    // A damaged answer is reported through the exception dialog, but it must
    // not stop the instrument start half-way: the channel keeps what was read
    // before the fault and its other figures, the start goes on, and the
    // fault is remembered for the service pages.
    TChannelAdcInfo& info = ChannelsState().Adc[c];
    ChannelsState().AdcFaulty[c] = true;
    const auto fault = [] { ReportAdcInfoFaultHook(EAssertionFailed(QStringLiteral("Assertion failure"), __FILE__, __LINE__)); };
    qsizetype pos = 0;
    double v = 0;
    if (!TakeNumber(answer, pos, v)) return fault();
    info.FullScale = v;
    if (!TakeNumber(answer, pos, v)) return fault();
    const double zero = std::nearbyint(v);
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

void CheckAdcInfoLimits()
{
    ChannelsState().Adc8Bit = true;
    for (int c = 0; c <= GetLastChannelIndex() && c < kChannelCount; ++c)
        if (std::nearbyint(ChannelsState().Adc[c].CodeCount) > 256) {
            ChannelsState().Adc8Bit = false;
            break;
        }
}

const TChannelAdcInfo& ChannelAdcInfo(int c) { return ChannelsState().Adc[std::clamp(c, 0, kChannelCount - 1)]; }
bool AdcHas8BitCodes() { return ChannelsState().Adc8Bit; }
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

bool TDeskewControl::SetDeskewS(int c, double seconds)
{
    if (!ValidChannel(c) || FMDeskew[size_t(c)] == seconds) return false;
    FMDeskew[size_t(c)] = seconds;
    return RecalcDeskewPoints();
}

bool TDeskewControl::GetChannelAcq(int c) const { return ValidChannel(c) && FMChannelAcq[size_t(c)]; }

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

void TDeskewControl::SyncTiming(double seconds, bool realRandom)
{
    FPhysSecByPoint = seconds;
    FRealRandom = realRandom;
    FCalcMinDeskewPoints = DeskewPointsOfSide(true);
    FCalcMaxDeskewPoints = DeskewPointsOfSide(false);
}

uint32_t TDeskewControl::DeskewPointsOfSide(bool negative) const
{
    double m = 0;
    for (int c = 0; c < kChannelCount; ++c)
        if (IsChannelPresent(c) && FMChannelAcq[size_t(c)]) m = std::max(m, negative ? -FMDeskew[size_t(c)] : FMDeskew[size_t(c)]);
    const double t = FPhysSecByPoint < 1e-10 ? 1.0 : FPhysSecByPoint;
    return uint32_t(std::ceil(m / t));
}

bool TDeskewControl::RecalcDeskewPoints()
{
    const uint32_t mn = DeskewPointsOfSide(true);
    const uint32_t mx = DeskewPointsOfSide(false);
    if (mn == FCalcMinDeskewPoints && mx == FCalcMaxDeskewPoints) return false;
    FCalcMinDeskewPoints = mn;
    FCalcMaxDeskewPoints = mx;
    return true;
}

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
