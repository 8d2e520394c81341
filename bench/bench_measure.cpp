// Measuring every parameter of the table on four 4,000-point channels, as the
// program's measurement cycle does after each acquisition.
#include <benchmark/benchmark.h>

#include <QString>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/PageControl.h"
#include "measurements/MeasAlgorithms.h"
#include "measurements/MeasCycle.h"
#include "measurements/MeasLevels.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasResultPage.h"
#include "measurements/MeasStatistics.h"
#include "measurements/MeasurementServices.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace {

double Pulse(int i)
{
    if (i < 20) return 0;
    const int k = (i - 20) % 200;
    if (k <= 25) return k / 25.0;
    if (k < 60) return k == 30 ? 1.2 : 1.0;
    if (k <= 85) return 1.0 - (k - 60) / 25.0;
    return k == 90 ? -0.1 : 0.0;
}

// The measurement layers set up with a result area, their statistics page
// shown once the channels are shaped, and finished again at the end.
class TMeasuringBench {
public:
    TMeasuringBench()
    {
        InitSignalObjects();
        InitSignalSources();
        InitMeasurements();
        FArea.resize(800, 200);
        SetResultAreaPageControl(&FArea);
    }
    ~TMeasuringBench()
    {
        ShowMeasPage(false, false);
        SetResultAreaPageControl(nullptr);
        FinalizeMeasurements();
        FinalizeSignalSources();
        FinalizeSignalObjects();
    }
    TMeasuringBench(const TMeasuringBench&) = delete;
    TMeasuringBench& operator=(const TMeasuringBench&) = delete;

    // A channel of n points, 1 ns apart, ten divisions across the record,
    // switched on.
    static void ShapeChannel(int ch, int n, double voltsPerDiv, double middle)
    {
        TSignalObj& s = SignalObj(ch);
        s.SetKolPointsAbs(n);
        s.SetArgNaTchkMain(1e-9);
        s.SetKSecToAux(1);
        s.SetFactFirstPointTime(0);
        s.SetTime_LeftScreen_Main(0);
        s.SetTimeFreq_ToDiv(n * 1e-9 / 10);
        s.SetVoltNaDelenieAbs(voltsPerDiv);
        s.SetVerticalZoom(1);
        s.SetMiddle_Y_Value(middle);
        s.Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
        s.SetDimens_X_Auxiliary(QStringLiteral("s"));
        SignalSources().FEnablity[ch] = true;
    }
    // Permanent measuring with statistics, on the open Measure page.
    static void ShowStatistics()
    {
        MeasSettings().Display = mdStatistic;
        MeasSettings().Mode = mmPermanent;
        MeasStatModesChanged();
        ShowMeasPage(true, true);
    }

private:
    TMyPageControl FArea;
};

// Every parameter of the table on the four channels, 4,000 points each, with
// the Measure page open and statistics shown. The list holds at most 12
// entries, so the parameters go through it in lists of 12, three per
// channel; each list is measured by one pass of the measurement cycle after
// an acquisition of the four channels: the levels of every channel, then each
// entry measured, added to its statistics and written to the page.
void BM_MeasureAll(benchmark::State& state)
{
    TMeasuringBench bench;
    const int n = 4000;
    for (int ch = 0; ch < 4; ++ch) {
        TMeasuringBench::ShapeChannel(ch, n, 0.25, 0.5);
        for (int i = 0; i < n; ++i) SignalObj(ch).SetReAbs(i, Pulse(i + 7 * ch));
        MeasDefs(ch).Source2 = (ch + 1) % 4;
    }
    TMeasuringBench::ShowStatistics();

    struct TRef {
        int source, group, number;
    };
    std::vector<TRef> perChannel[4];
    for (int ch = 0; ch < 4; ++ch)
        for (int g = 0; g < kParamGroupCount; ++g)
            for (int p = 0; p < MeasParamCount(g); ++p) perChannel[ch].push_back({ch, g, p});
    std::vector<std::vector<TRef>> lists;
    size_t total = 0;
    for (size_t first = 0; first < perChannel[0].size(); first += kMaxMeasEntries / 4) {
        std::vector<TRef> list;
        for (int ch = 0; ch < 4; ++ch)
            for (size_t i = first; i < perChannel[ch].size() && i < first + kMaxMeasEntries / 4; ++i)
                list.push_back(perChannel[ch][i]);
        total += list.size();
        lists.push_back(list);
    }

    double sum = 0;
    for (auto _ : state) {
        for (const std::vector<TRef>& list : lists) {
            state.PauseTiming();
            MeasList().Clear();
            for (const TRef& r : list) AddMeasParameter(r.source, r.group, r.number);
            RebuildMeasResultPage(false);
            // The acquisition delivered new points of the four channels.
            for (int ch = 0; ch < 4; ++ch) SignalObj(ch).SetMeasureIsOld(true);
            state.ResumeTiming();
            RunMeasurementCycle();
            sum += MeasList().GetParams(0)->FResultat;
        }
    }
    benchmark::DoNotOptimize(sum);
    // The first list once more: its period has a result, statistics and a cell.
    MeasList().Clear();
    for (const TRef& r : lists.front()) AddMeasParameter(r.source, r.group, r.number);
    RebuildMeasResultPage(false);
    for (int ch = 0; ch < 4; ++ch) SignalObj(ch).SetMeasureIsOld(true);
    RunMeasurementCycle();
    const TParameterOfMeas* period = MeasList().GetParams(MeasList().IndexOfKey(MakeMeasParamKey(0, tpgXParams, xpPeriod) + QStringLiteral(":Age00")));
    if (period->FStatOfParam->n() != 1 || GetMeasAreaPage(mrtMeas)->GetCellValue(1, 2).trimmed() != QLatin1String("1"))
        state.SkipWithError("the cycle wrote no statistics");
    state.SetItemsProcessed(state.iterations() * int64_t(total));
    state.counters["params"] = double(total);
    state.counters["cycles"] = double(lists.size());
}
BENCHMARK(BM_MeasureAll);

// The measurement part of an acquisition cycle of the demo: frequency, rise
// time and amplitude of the first channel with statistics, after each
// acquisition of four 4,000-point channels that carry a noisy clock of 267
// periods (the levels of every channel are found anew each time), with the
// caches taken by other work in between (argument 1) or, to see the
// arithmetic alone, with the points and tables left in the caches (0).
// Two sets of points of four channels, each a noisy clock of 267 periods
// over n points, so that each cycle measures points it has not seen.
struct TNoisyClocks {
    std::vector<double> Sets[2][4];
    explicit TNoisyClocks(int n)
    {
        uint32_t seed = 12345;
        auto noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return (double(seed >> 8) / double(1 << 24) - 0.5) * 0.06;
        };
        for (int set = 0; set < 2; ++set)
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < n; ++i) {
                    const double phase = std::fmod((i + 3 * ch) / 15.0, 1.0);
                    const double clean =
                        phase < 0.1 ? phase * 10 : phase < 0.5 ? 1.0 : phase < 0.6 ? (0.6 - phase) * 10 : 0.0;
                    Sets[set][ch].push_back(0.4 * clean - 0.2 + noise());
                }
    }
    // The four channels shaped for n points and holding the first set.
    void LoadFirstSet(int n) const
    {
        for (int ch = 0; ch < 4; ++ch) {
            TMeasuringBench::ShapeChannel(ch, n, 0.05, 0);
            for (int i = 0; i < n; ++i) SignalObj(ch).SetReAbs(i, Sets[0][ch][size_t(i)]);
        }
    }
};

void BM_MeasureCycle(benchmark::State& state)
{
    const bool othersBetween = state.range(0) != 0;
    TMeasuringBench bench;
    const int n = 4000;
    const TNoisyClocks clocks(n);
    const auto& sets = clocks.Sets;
    for (int ch = 0; ch < 4; ++ch) TMeasuringBench::ShapeChannel(ch, n, 0.05, 0);
    TMeasuringBench::ShowStatistics();
    MeasList().Clear();
    AddMeasParameter(0, tpgXParams, xpFreq);
    AddMeasParameter(0, tpgXParams, xpRise);
    AddMeasParameter(0, tpgYParams, ypAmpl);
    RebuildMeasResultPage(false);
    int set = 0;
    double sum = 0;
    // Between two passes the program composes and paints its screens, which
    // takes the processor's caches for their pixels.
    std::vector<uint32_t> pixels(size_t(8) << 20);
    for (auto _ : state) {
        state.PauseTiming();
        if (othersBetween)
            for (size_t i = 0; i < pixels.size(); i += 16) pixels[i] += uint32_t(i);
        set ^= 1;
        for (int ch = 0; ch < 4; ++ch) {
            TSignalObj& s = SignalObj(ch);
            for (int i = 0; i < n; ++i) s.SetReAbs(i, sets[set][ch][size_t(i)]);
            s.SetMeasureIsOld(true);
        }
        state.ResumeTiming();
        RunMeasurementCycle();
        sum += MeasList().GetParams(1)->FResultat;
    }
    benchmark::DoNotOptimize(sum);
    if (!(MeasList().GetParams(0)->FResultat > 0) || !(MeasList().GetParams(1)->FResultat > 0))
        state.SkipWithError("no frequency or rise time was measured");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeasureCycle)->Arg(1)->Arg(0);

// The whole-record histograms that the levels of the four channels of the
// measurement cycle above start from, with the points in the caches: the
// bins of the points and their counts.
void BM_VertHist(benchmark::State& state)
{
    TMeasuringBench bench;
    const int n = 4000;
    TNoisyClocks(n).LoadFirstSet(n);
    const TMeasPointScope points;
    bool empty = false;
    for (auto _ : state)
        for (int ch = 0; ch < 4; ++ch) empty |= BuildVertHistOfSignal(ch);
    if (empty) state.SkipWithError("a histogram was empty");
    state.SetItemsProcessed(state.iterations() * 4 * n);
}
BENCHMARK(BM_VertHist);

// The top and base that the histogram method finds in the whole-record
// histograms of the benchmark above.
void BM_HistogramLevels(benchmark::State& state)
{
    TMeasuringBench bench;
    const int n = 4000;
    TNoisyClocks(n).LoadFirstSet(n);
    const TMeasPointScope points;
    for (int ch = 0; ch < 4; ++ch)
        if (BuildVertHistOfSignal(ch)) state.SkipWithError("a histogram was empty");
    double sum = 0;
    for (auto _ : state)
        for (int ch = 0; ch < 4; ++ch) {
            double base, top;
            CountBaseTop(WholeRecordHist(ch), true, ch, base, top);
            sum += top - base;
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_HistogramLevels);

// The time parameters of the measurement cycle above, frequency and rise time
// of the first channel, on points read anew (every crossing search is new to
// the pass), with the points in the caches: the crossing searches of every
// edge of the record.
void BM_EdgeParams(benchmark::State& state)
{
    TMeasuringBench bench;
    const int n = 4000;
    TNoisyClocks(n).LoadFirstSet(n);
    TMeasuringBench::ShowStatistics();
    MeasList().Clear();
    AddMeasParameter(0, tpgXParams, xpFreq);
    AddMeasParameter(0, tpgXParams, xpRise);
    RebuildMeasResultPage(false);
    // The levels and the gate of the channel.
    SignalObj(0).SetMeasureIsOld(true);
    RunMeasurementCycle();
    double values[2] = {0, 0}, sum = 0;
    QString unit;
    for (auto _ : state) {
        const TMeasPointScope points;
        for (int i = 0; i < 2; ++i) {
            bool mixed;
            MeasureParameter(i, values[i], unit, mixed);
            sum += values[i];
        }
    }
    benchmark::DoNotOptimize(sum);
    if (!(values[0] > 0) || !(values[1] > 0)) state.SkipWithError("no frequency or rise time was measured");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EdgeParams);

} // namespace
