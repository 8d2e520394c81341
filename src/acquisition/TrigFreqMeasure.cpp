/*
 * Measures the trigger frequency with the instrument's counter, for the on-screen top text and for
 * command queries. The periodic path, MeasureTrigFreqIfDue, starts the counter, waits briefly and,
 * if no result is ready, leaves a pending flag so that a later call collects it. The flag, the
 * time of the last measurement and the query result live in one shared state. The direct
 * measurements MeasureTrigFreqNow and MeasureTrigFreqQuick wait for their own result and leave
 * that state alone.
 */
#include "acquisition/TrigFreqMeasure.h"

#include <QThread>
#include <algorithm>
#include <cmath>

#include "acquisition/AcqTopTexts.h"
#include "acquisition/Holdoff.h"
#include "acquisition/TriggerSettings.h"
#include "common/EngNumber.h"
#include "framework/CommandTree.h"
#include "framework/Handlers.h"
#include "instrument/CommandProtocol.h"
#include "instrument/demo/GssSimulator.h"
#include "instrument/TypedSetters.h"
#include "platform/Services.h"
#include "waveforms/AcquisitionState.h"

namespace {

constexpr qint64 kDayNs = 86400LL * 1000000000LL;
constexpr qint64 kDueNs = 1500LL * 1000000LL;

struct TFreqState {
    // The first check measures at once.
    qint64 LastNs = -kDayNs;
    // While false, a measurement is due whatever the clock reads, so LastNs is compared only after
    // SetLast has run.
    bool LastSet = false;
    bool Pending = false;
    double QueryResult = 0;
};

TFreqState& FreqMeasure()
{
    static TFreqState s;
    return s;
}

qint64 Now() { return platform::Clock().MonotonicNs(); }

bool DueSinceLast()
{
    if (!FreqMeasure().LastSet) return true;
    return Now() - FreqMeasure().LastNs > kDueNs;
}

void SetLast(qint64 ns)
{
    FreqMeasure().LastNs = ns;
    FreqMeasure().LastSet = true;
}

enum TTarget { ttShown, ttQuery };

// Both targets store the corrected frequency and the divider in the shared holdoff object before
// GetBitRate is read, so a query refreshes that object too. Only the destination of the result
// differs.
void ReadTrigFreqResult(TTarget target)
{
    const double f = QueryFreqMeterResult(false) * GetFreqCounterCorrection();
    THoldoffModeObj& o = THoldoffModeObj::Instance();
    o.SetTriggerFreq(f);
    o.SetInputDividerForTrig(GetTrigFreqMeterDivider());
    if (target == ttQuery) FreqMeasure().QueryResult = o.GetBitRate();
    else SetTriggerFrequencyTopText(o.GetBitRate());
}

void StartTrigFreqMeasurement(TTarget target)
{
    StartFreqMeter(false);
    AcqPauseMs(10);
    if (IsFreqMeterReady(false)) {
        ReadTrigFreqResult(target);
        return;
    }
    // Clears the previous answer, so a query whose counter isn't ready returns 0 instead of a
    // stale frequency.
    if (target == ttQuery) FreqMeasure().QueryResult = 0;
    FreqMeasure().Pending = true;
    BlinkTriggerDotTopText();
}

bool LowJitterRunsFree() { return GetLowJitterFullMode() == ljmFreeRun; }

void TrigFreqMeasureStep()
{
    if (IsConnectionLost()) return;
    if (!FreqMeasure().Pending) {
        if (GetTrigBasicStyle() == tasIntClock || LowJitterRunsFree()) {
            const double period = GetIntClkPeriod();
            // No counter is needed here: free run takes the fixed value, otherwise the clock
            // period is inverted, so 0.001 s shows 1000 Hz and a zero period shows 0.
            SetTriggerFrequencyTopText(LowJitterRunsFree() ? 1e6 / 3 : (period > 0 ? 1.0 / period : 0.0));
            // A stamp one day ahead stops the periodic remeasuring of a value that is computed,
            // not counted. RestartTrigFreqMeasurement ends this by moving the stamp into the past.
            SetLast(Now() + kDayNs);
            return;
        }
        StartTrigFreqMeasurement(ttShown);
        return;
    }
    if (IsFreqMeterReady(false)) {
        ReadTrigFreqResult(ttShown);
        FreqMeasure().Pending = false;
    }
}

void MeasureNowByMode()
{
    if (THoldoffModeObj::Instance().FHoff_By_Events) RecheckHoldoffByEventsFreq();
    else TrigFreqMeasureStep();
}

QString HertzText(double f, int digits) { return FormatValueWithEngPrefix(ammBoth, uchar(digits), false, f) + QStringLiteral("Hz"); }

QString GetFreqFunction(TAppleHandler*, const QString& ins, bool, int)
{
    bool ok = false;
    int t = ins.trimmed().toInt(&ok);
    // Text that isn't an integer, including an empty argument, selects a 50 ms timeout.
    if (!ok) t = 50;
    return QStringLiteral(" F=") + HertzText(MeasureTrigFreqNow(t), 7);
}

QString QueryPrefix(const QString& ins) { return IsHeaderWanted(false) ? QLatin1Char(':') + ins + QLatin1Char(' ') : QString(); }

QString FreqLastFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    if (!Querry) return QString();
    return QueryPrefix(ins) + HertzText(ShownTriggerFrequency(), 9);
}

QString FreqMeasFunction(TAppleHandler*, const QString& ins, bool Querry, int)
{
    if (!Querry) return QString();
    // The counter is started only when run control is 0; otherwise the reply repeats the frequency
    // already shown.
    const double f = GetRunControl() == 0 ? MeasureTrigFreqForQuery() : ShownTriggerFrequency();
    return QueryPrefix(ins) + HertzText(f, 9);
}

} // namespace

void AcqPauseMs(int ms)
{
    if (ms > 0 && !platform::IsHeadless()) QThread::msleep(ulong(ms));
}

void MeasureTrigFreqIfDue(bool forced)
{
    if (IsConnectionLost()) return;
    // A leftover pending flag would send every call into the branch below, since the by-events
    // path does not go through TrigFreqMeasureStep, which clears it.
    if (THoldoffModeObj::Instance().FHoff_By_Events) FreqMeasure().Pending = false;
    if (FreqMeasure().Pending || forced) {
        MeasureNowByMode();
        SetLast(Now());
    } else if (DueSinceLast()) {
        // Stamped before measuring, because TrigFreqMeasureStep may set a stamp one day ahead that
        // must survive. Stamping afterwards would bring the check back every 1.5 s.
        SetLast(Now());
        MeasureNowByMode();
    }
}

void RestartTrigFreqMeasurement()
{
    BreakFreqMeter();
    FreqMeasure().Pending = false;
    SetLast(Now() - kDayNs);
}

double MeasureTrigFreqNow(int timeoutMs)
{
    StartFreqMeter(false);
    const int t = std::clamp(timeoutMs, 10, 1000);
    // One poll per 10 ms, rounded: 50 gives 5 polls and 16 gives 2. The clamp above guarantees at
    // least one.
    const int polls = (t + 4) / 10;
    for (int i = 0; i < polls; ++i) {
        AcqPauseMs(10);
        if (IsFreqMeterReady(false)) {
            // An external divider below 1 counts as 1, so an unset zero can't wipe out the result.
            const int ext = std::max(1, THoldoffModeObj::Instance().FExtDivider);
            return QueryFreqMeterResult(false) * GetFreqCounterCorrection() * GetTrigFreqMeterDivider() * ext;
        }
    }
    BreakFreqMeter();
    return 0;
}

double MeasureTrigFreqQuick()
{
    double f;
    if (IsInstrumentConnected()) {
        StartFreqMeter(false);
        AcqPauseMs(10);
        bool ready = QueryOnOff(QStringLiteral("Freq:Ready"));
        if (!ready) {
            AcqPauseMs(10);
            ready = QueryOnOff(QStringLiteral("Freq:Ready"));
        }
        if (ready) {
            f = QueryFreqMeterResult(false) * GetFreqCounterCorrection();
        } else {
            BreakFreqMeter();
            f = -1;
        }
    } else {
        f = gss::Gss().GetTriggerFreqMeterHz(2);
        if (f > 7e9) f = 0;
    }
    return f * GetTrigFreqMeterDivider();
}

double MeasureTrigFreqForQuery()
{
    if (IsConnectionLost()) return -1;
    // Abandons a measurement begun for the display, so the counter starts afresh for this query.
    if (FreqMeasure().Pending) {
        BreakFreqMeter();
        FreqMeasure().Pending = false;
    }
    if (GetTrigBasicStyle() == tasIntClock) {
        const double p = GetIntClkPeriod();
        return p > 0 ? 1.0 / p : 0.0;
    }
    StartTrigFreqMeasurement(ttQuery);
    // If the counter wasn't ready, this is 0 and the measurement stays pending; a later periodic
    // step then delivers it to the top text, not to the query.
    return FreqMeasure().QueryResult;
}

bool TrigFreqMeasurementPending() { return FreqMeasure().Pending; }

void ForgetTrigFreqMeasurement() { FreqMeasure() = TFreqState(); }

void InstallTrigFreqMeasureHooks() { RestartTrigFreqMeasureHook.Set(&RestartTrigFreqMeasurement); }

void RegisterTrigGetFreqCommand(TRootTreeSpider* r)
{
    r->AddGpibStringHandler(QStringLiteral("Trig:GetFreq"), &GetFreqFunction)->SetUndoDisabled(true);
}

void RegisterTrigFreqQueryCommands(TRootTreeSpider* r)
{
    r->AddGpibStringHandler(QStringLiteral("Trig:Freq:Last"), &FreqLastFunction)->SetUndoDisabled(true);
    r->AddGpibStringHandler(QStringLiteral("Trig:Freq:Meas"), &FreqMeasFunction)->SetUndoDisabled(true);
}
