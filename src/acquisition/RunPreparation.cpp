/*
 * Sets up each acquired channel's waveform, code conversion, point mode and painting before a
 * launch, and works out the equivalent-time window sent for the fast random mode.
 * PrepareSignalsForRun prepares the channels of its mask one by one and then runs the registered
 * steps, which therefore find the channels ready. ComputeEtWindow takes the delay spread of the
 * enabled channels, sends record length, pretrigger and filter, and leaves the window edges in
 * globals from which ResendStoredEtWindow can repeat them. The counters reset here also steer the
 * point mode, since sub-acquisition 0 overwrites where later ones merge.
 */
#include "acquisition/RunPreparation.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "acquisition/AcqSettings.h"
#include "acquisition/AcqTraceSink.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/HandOver.h"
#include "acquisition/PointPlacement.h"
#include "acquisition/RunState.h"
#include "acquisition/Segments.h"
#include "acquisition/TdrHooks.h"
#include "acquisition/TimebaseCommands.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TriggerCommands.h"
#include "acquisition/TriggerSettings.h"
#include "acquisition/WordDecoder.h"
#include "common/Rounding.h"
#include "instrument/CalibrationState.h"
#include "instrument/CommandProtocol.h"
#include "instrument/demo/GssCommands.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/EyeLineBuffers.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/WaveformDatabase.h"

bool AcqAcquiredFlags[4] = {};
// Window edges in seconds from the start of their 2 ns granule. They are renewed only when the
// filter is in use, so with rifOff they keep the values of an earlier window.
double EtWindowLow = 0;
double EtWindowHigh = 0;
TRandomInterpFilter2 EtFilterMode = rifNotDefined;
bool EtWindowRequest = false;
bool EtWindowResendPending = false;
bool LowJitterRestartRequest = false;

namespace {

constexpr int kGeneratorOff = 5;
constexpr double kGranule = 2e-9;
constexpr int kLastStatSignal = 11;  // Ch1..M4

// The switches as last sent. The value -1 equals neither 0 nor 1, so the first call after a reset
// sends both.
struct TFastFlags {
    int WithSegment = -1;  // -1: nothing sent yet
    int Enable = -1;
};
TFastFlags gFast;

bool InMask(uint8_t mask, int c) { return (mask & (1u << c)) != 0; }

} // namespace

TStepList<> AcqRunPreparationSteps{"AcqRunPreparation", {{"MaskNewAcquisition"}}};

void ResetAcqCounters()
{
    AcqAverageCount = 1;
    AcqSubAcqIndex = 0;
    AcqPassCount = 0;
    EyeLineBuffers().ClearNSignalsForAvg();
}

// The counters restart even when no signal changed. Eye sources are told first and regardless of
// the measurement display; the statistics are reset only while that display is on.
void ResetStatsOfChangedSignals(bool all)
{
    ResetAcqCounters();
    const TFlagOfScalesChange& f = FlagOfScalesChange();
    for (int s = 0; s <= kLastStatSignal; ++s)
        if (all || f.GetSignalScaleChanged(s)) EyeSourceScaleChangedHook(s);
    if (!IsMeasDisplayOnHook()) return;
    for (int s = 0; s <= kLastStatSignal; ++s)
        if (all || f.GetSignalScaleChanged(s)) ResetStatisticsOfSourceHook(s);
}

void RunToSingle()
{
    if (GetRunControl() == 2) RunControlSingle();
}

void ChannelCodeConversion(int c, double& k, double& b)
{
    const TChannelAdcInfo& info = ChannelAdcInfo(c);
    const double att = GetChannelAttenuation(c);
    k = info.FullScale / info.CodeCount * att;
    b = (GetChannelOffset(c) - info.FullScale * info.ZeroCode / info.CodeCount) * att;
}

void PrepareSignalsForRun(uint8_t mask)
{
    SpecCodeObj().ClearBeforeStart();
    // The time table's correction follows the sample interval of this run.
    UpdateTimeTableCorrection();
    for (int c = 0; c < 4; ++c)
        if (InMask(mask, c)) PrepareChannelSignalForRun(c);
    AcqRunPreparationSteps.RunAll();
}

void PrepareChannelSignalForRun(int c)
{
    TSignalObj& s = SignalObj(c);
    const double scale = GetChannelScale(c);
    const double offset = GetChannelOffset(c);
    // The data count as real only with an instrument connected and this channel's generator off.
    SetRealDataFlag(IsInstrumentConnected() && GetGssChannelGenerator(c) == kGeneratorOff);
    s.SostaritjOldMeasurementsAndEye();
    SetFirstAcquisitionMs(kNoAcqStamp);
    const bool segmented = IsSegmentedRun();
    if (s.SegmentedSignal() != segmented) s.SetSegmentedSignal(segmented);
    if (segmented) s.SetCurrentSegment(-1);
    const int32_t length = GetTBRecLen();
    s.SetKolPointsAbs(length);
    const double tbScale = TTimeBaser::GetScale();
    s.SetTimeFreq_ToDiv(tbScale);
    AcqAcquiredFlags[c] = true;
    TdrExcessReadoutPending = true;
    s.Set_Non_TDR_OsnEdinicaY(GetChannelUnitText(c, false));
    const int tdrUnit = std::clamp(GetChannelTdrVerticalUnit(c), 0, 3);
    s.SetTDRTDT_Vert_Scale(TTDRTDT_Vert_Scale(tdrUnit));

    double k, b;
    ChannelCodeConversion(c, k, b);
    SetChannelCodeConversion(c, k, b);

    TdrPrepareChannelHook(c, s);

    const double att = GetChannelAttenuation(c);
    s.SetVerticalPosition(GetChannelPosition(c));
    // Reflection and gain traces keep their own scale and offset per channel.
    if (tdrUnit == 0) {
        s.SetVoltNaDelenieAbs(att * scale);
        s.SetMiddle_Y_Value(att * offset);
    } else {
        const double perDiv = GetChannelTdrScale(c, tdrUnit);
        const double middle = GetChannelTdrOffset(c, tdrUnit);
        s.SetVoltNaDelenieAbs(perDiv);
        s.SetMiddle_Y_Value(tdrUnit == 3 ? -middle : middle);
    }

    const double left = GetTrigTimeOffset();
    SetPlacementInterleaveFactor(GetRandomInterleaveFactor());
    s.SetTime_LeftScreen_Main(left);
    // Time per point, with the record spread over ten divisions: 1 ns per division and 500 points
    // give 1 ns / 50 = 20 ps.
    s.SetArgNaTchkMain(tbScale / (double(length) / 10.0));
    if (!segmented) {
        // Placement skips this many leading points of a series, so the largest deskew has to be
        // covered.
        s.SetPointsBeforeLeft(int32_t(DeskewControl().GetMaxDeskewPoints()) + 3);
        s.SetFactFirstPointTime(left);
    }
    s.SetDimens_X_Main(QStringLiteral("s"));
    // The distance units of the reflection display: distance per second.
    static const char* const kDistanceUnits[3] = {"m", "ft", "in"};
    const int hUnit = GetHorizontalUnits();
    // Units 2 to 4 select m, ft and in, hence the index hUnit - 2 below. Any other unit, or a
    // factor that is not positive and finite, falls back to seconds with factor 1.
    const double perSecond = hUnit >= 2 && hUnit <= 4 ? TdrTimeToDistanceHook(hUnit, 1.0) : 0.0;
    if (perSecond > 0 && std::isfinite(perSecond)) {
        s.SetDimens_X_Auxiliary(QLatin1String(kDistanceUnits[hUnit - 2]));
        s.SetKSecToAux(perSecond);
    } else {
        s.SetDimens_X_Auxiliary(QStringLiteral("s"));
        s.SetKSecToAux(1);
    }
    s.SetSpectrum(false);

    // The minimum and maximum modes store the first sub-acquisition as plain samples, so that
    // points of the previous record cannot survive the comparison; from the second on they merge.
    // Modes 3 and 4 map to apmMin (4) and apmMax (3), so the number cannot simply be cast to the
    // enum.
    switch (GetAcqModeForCalc()) {
    case 0: AcqPointMode = apmSample; break;
    case 1: AcqPointMode = apmAverage; break;
    case 2: AcqPointMode = AcqSubAcqIndex == 0 ? apmSample : apmMinMax; break;
    case 3: AcqPointMode = AcqSubAcqIndex == 0 ? apmSample : apmMin; break;
    case 4: AcqPointMode = AcqSubAcqIndex == 0 ? apmSample : apmMax; break;
    case 5: AcqPointMode = apmPeakDetect; break;
    case 6: AcqPointMode = apmHighRes; break;
    default: KASSERT_FAIL(QStringLiteral("Assertion failure (GUI/Sources/SignalAcqCalc_4)"));
    }
    // Only the trace of the trigger's hardware source carries the trigger label.
    const bool label = IsTrigHardwareSource(c);
    if (TAcqTraceSink* sink = AcqTraceSink())
        sink->BeginSignalPainting(c, length, IsRandomSampling(), label, label ? GetTrigLevelAtProbe(c) : 0.0);
}

// ---- equivalent-time window ----

void ComputeChannelDelays(double& minimum, double& maximum)
{
    // Starting extremes outside any expected delay; if they are still crossed after the loop, no
    // channel was counted.
    minimum = 100;
    maximum = -100;
    for (int c = 0; c < 4; ++c) {
        if (!IsChannelPresent(c) || !SignalSources().GetEnablity(c)) continue;
        const double d = GetChannelDeskew(c) + GetChannelZeroTime(c) + TriggerSourceZeroTimeForRun();
        minimum = std::min(minimum, d);
        maximum = std::max(maximum, d);
        // Entries of channels that are absent or disabled keep their former value.
        AcqChannelDelay[c] = d;
    }
    // No channel enabled: no spread instead of a 200 s one.
    if (minimum > maximum) minimum = maximum = 0;
}

// Covers the record plus the delay spread with whole 2 ns granules and, for short spans, limits
// the interpolator to the part needed. Example: 100 points of 10 ps, trigger at 50 %, no delays,
// no low-jitter margin: lo is -0.5 ns and hi 0.5 ns, so a = -1, e = 0 and g = 1, which sends
// pretrigger 1 and length 2.
void ComputeEtWindow()
{
    const double r = GetTimePerPoint();
    const int32_t len = GetTBRecLen();
    const double w = len * r;
    // Number of series that fill a record: at 10 ps per point a 2 ns granule holds 200 of them,
    // while a record shorter than a granule needs one per point.
    int32_t series = w < kGranule ? len : NearestInt(kGranule / r);
    // The checkers hold at most 10,016 series; a finer record counts as full
    // once 10,016 of its series arrived instead of writing past the bits.
    series = std::clamp(series, 1, TFastRandomChecker::kMaxSeries);
    for (int c = 0; c < 4; ++c) FastRandomChecker(c).StartNewAcq(series);
    double mn, mx;
    ComputeChannelDelays(mn, mx);
    const double left = -w * GetTrigPosPercent() / 100.0;
    if (!IsInstrumentConnected() || IsFastRandomSupported()) SendFastRandomModeFlags(w < kGranule, left < 1e-6);
    const double span = w + mx - mn;
    int32_t g = int32_t(std::trunc(span / kGranule));
    // Rounds up to whole granules; a remainder up to 0.1 ps is taken as rounding error and adds
    // none.
    if (span - g * kGranule > 1e-13) ++g;
    double lo = left - mx;
    double hi = span <= kGranule ? lo + span : lo + kGranule;
    if (GetLowJitterFullMode() == ljmTriggered) {
        lo -= 20e-12;
        hi += 20e-12;
    }
    const double a = std::floor(lo / kGranule + 1e-15);
    const double e = std::floor((hi - r) / kGranule + 1e-15);
    SendPretriggerPoints(int32_t(-a));
    SendRecordLength(int32_t(g + (e - a)), false);
    if (span > 1.4e-9) {
        EtFilterMode = rifOff;
    } else {
        EtWindowLow = lo - a * kGranule;
        EtWindowHigh = hi - e * kGranule;
        // A window that crosses a granule boundary comes out with its edges swapped. In the
        // example above they are 1.5 ns and 0.5 ns, so the wanted times lie outside the zone
        // between them; with the trigger at 0 % they are 0 and 1 ns, which is inside.
        EtFilterMode = EtWindowLow < EtWindowHigh ? rifInside : rifOutside;
        SendEtWindowZones(EtWindowLow, EtWindowHigh);
    }
    SendFastRandomFilter(EtFilterMode);
    EtWindowResendPending = false;
}

// Scales a time within the granule linearly to the interpolator's codes. With levels 1000 and
// 5000, 0.5 ns gives 2000, or 4000 when inverted.
int32_t EtIntervalToCode(double x)
{
    const double low = GetInterpLowLevel();
    const double range = std::fabs(double(GetInterpHighLevel()) - low);
    // An interpolator that counts backwards puts the window at the other end.
    const double share = GetInterpInversion() ? 1 - x / kGranule : x / kGranule;
    return NearestInt(low + range * share);
}

void SendEtWindowZones(double a, double b)
{
    // Clamped before the narrowing to 16 bits, where a code out of range would wrap round.
    const int32_t ca = std::clamp(EtIntervalToCode(a), 0, 65535);
    const int32_t cb = std::clamp(EtIntervalToCode(b), 0, 65535);
    // The edges go out in ascending order, since an inverted interpolator or a wrapped window
    // swaps them; EtFilterMode tells which side of them is wanted.
    SendFastRandomZones(uint16_t(std::min(ca, cb)), uint16_t(std::max(ca, cb)));
    EtWindowResendPending = false;
}

void ResendStoredEtWindow() { SendEtWindowZones(EtWindowLow, EtWindowHigh); }

// Sends a switch only when it differs from the value last sent, so repeated window computations
// cause no repeated commands.
void SendFastRandomModeFlags(bool shortRecord, bool earlyLeftEdge)
{
    if (gFast.WithSegment != int(shortRecord)) {
        gFast.WithSegment = int(shortRecord);
        SendFastRandomWithSegment(shortRecord);
    }
    if (gFast.Enable != int(earlyLeftEdge)) {
        gFast.Enable = int(earlyLeftEdge);
        SendFastRandomEnable(earlyLeftEdge);
    }
}

void ResetFastRandomFlagCache() { gFast = TFastFlags(); }
