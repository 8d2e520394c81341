// Measuring every parameter of the table on four 4,000-point channels.
#include <benchmark/benchmark.h>

#include <QString>

#include "measurements/MeasAlgorithms.h"
#include "measurements/MeasCycle.h"
#include "measurements/MeasLevels.h"
#include "measurements/MeasParams.h"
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

// Every parameter of the table on the four channels, 4,000 points each, with
// statistics collected: the levels of each channel once per pass, then each
// listed parameter measured and added to its statistics. The list holds at
// most 12 entries, so the parameters go through it in batches.
void BM_MeasureAll(benchmark::State& state)
{
    InitSignalObjects();
    InitSignalSources();
    InitMeasurements();
    const int n = 4000;
    for (int ch = 0; ch < 4; ++ch) {
        TSignalObj& s = SignalObj(ch);
        s.SetKolPointsAbs(n);
        s.SetArgNaTchkMain(1e-9);
        s.SetKSecToAux(1);
        s.SetFactFirstPointTime(0);
        s.SetTime_LeftScreen_Main(0);
        s.SetTimeFreq_ToDiv(n * 1e-9 / 10);
        s.SetVoltNaDelenieAbs(0.25);
        s.SetVerticalZoom(1);
        s.SetMiddle_Y_Value(0.5);
        s.Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
        s.SetDimens_X_Auxiliary(QStringLiteral("s"));
        for (int i = 0; i < n; ++i) s.SetReAbs(i, Pulse(i + 7 * ch));
        SignalSources().FEnablity[ch] = true;
        MeasDefs(ch).Source2 = (ch + 1) % 4;
    }
    MeasSettings().Display = mdStatistic;
    MeasStatModesChanged();

    struct TRef {
        int source, group, number;
    };
    std::vector<TRef> params;
    for (int ch = 0; ch < 4; ++ch)
        for (int g = 0; g < kParamGroupCount; ++g)
            for (int p = 0; p < MeasParamCount(g); ++p) params.push_back({ch, g, p});

    for (auto _ : state) {
        // One pass reads each channel's points once, as a measurement pass does.
        const TMeasPointScope points;
        double sum = 0;
        for (int ch = 0; ch < 4; ++ch) {
            MeasureSource(ch, 3);
            SetJitterRestart(ch);
        }
        for (size_t first = 0; first < params.size(); first += kMaxMeasEntries) {
            state.PauseTiming();
            MeasList().Clear();
            for (size_t i = first; i < params.size() && i < first + kMaxMeasEntries; ++i)
                AddMeasParameter(params[i].source, params[i].group, params[i].number);
            state.ResumeTiming();
            for (int i = 0; i < MeasList().Count(); ++i) {
                double v;
                QString unit;
                bool mixed;
                MeasureParameter(i, v, unit, mixed);
                MeasList().GetParams(i)->AddNextMeasure(i, unit, v);
                sum += v;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(params.size()));
    state.counters["params"] = double(params.size());
    FinalizeMeasurements();
    FinalizeSignalSources();
    FinalizeSignalObjects();
}
BENCHMARK(BM_MeasureAll);

} // namespace
