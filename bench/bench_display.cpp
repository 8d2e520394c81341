// Pixel composition of a screen from its layers, and the painting of a trace:
// the acquisition recomposes every pixel a sample touches, and a change of
// layer order or screen colour recomposes the whole screen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "display/Inks.h"
#include "display/ScreenLayers.h"
#include "display/SignalScreen.h"
#include "display/TraceLayer.h"

namespace {

// Widgets need the widget application object; without it there is nothing to measure.
bool CanMakeWidgets(benchmark::State& state)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    state.SkipWithError("the benchmark program runs without a widget application");
    return false;
}

// The trace of channel 1 in cyan, of the kind given, on a screen: taken off
// it again at the end.
struct TBenchTrace {
    TTotalSignalLayer layer;
    TBenchTrace(TSignalScreen* scr, int w, int h, TPlotterKind plotter, double persistTime, TInkKind ink,
                int signal = 0)
        : layer(QStringLiteral("SignalLayer_Ch%1").arg(signal + 1), w, h, uint8_t(18 + signal), false)
    {
        layer.SetSignalOfLayer(signal);
        layer.SetSignalScreenAndRegisterSelfInIt(scr);
        layer.SetLayerColorAndOpacity(0xFF00FFFFu);
        layer.ChangeKindOfSignalLayer(plotter, persistTime, ink, 0);
    }
    ~TBenchTrace()
    {
        layer.ClearMe();
        layer.UnRegisterSelfFromScreen();
    }
};

// A 1000 x 500 screen with 8 half-transparent layers, each showing a different pattern.
void BM_ComposeLayers(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    constexpr int W = 1000, H = 500;
    QWidget parent;
    auto* scr = new TSignalScreen(&parent);
    scr->SetXY(true);  // no margins: every screen pixel is a layer pixel
    scr->SetColor(0x202020);
    scr->SetDimensionAndScreenColor(0, 0, W, H);
    std::vector<std::unique_ptr<TScreenLayer>> layers;
    const uint8_t ranks[8] = {47, 18, 19, 20, 21, 12, 11, 5};
    for (int k = 0; k < 8; ++k) {
        auto l = std::make_unique<TScreenLayer>(QStringLiteral("L%1").arg(k), W, H, ranks[k], true);
        auto& cells = l->GetExistPoints();
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H; ++y)
                if ((x * (k + 3) + y * (k + 1)) % (k + 2) == 0) cells[size_t(x) * H + size_t(y)] = 1;
        l->SetSignalScreenAndRegisterSelfInIt(scr);
        l->SetLayerColorAndOpacity((uint32_t(0x60 + 0x10 * k) << 24) | (0x00FFFFFFu >> (k % 3)));
        layers.push_back(std::move(l));
    }
    for (auto _ : state) scr->RecomposeScreen();
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
    for (auto& l : layers) l->UnRegisterSelfFromScreen();
}
BENCHMARK(BM_ComposeLayers)->Unit(benchmark::kMillisecond);

// A 4000-point sine moving by a quarter division per pass over a screen with a graticule.
void BM_TracePaint(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    constexpr int N = 4000;
    QWidget parent;
    auto* scr = new TSignalScreen(&parent);
    scr->SetDimensionAndScreenColor(0, 0, 751 + 36, 577);
    TGraticLayer gratic(QStringLiteral("Grig_Scr1"), 751, 577, kGraticuleRank, false);
    gratic.SetSignalScreenAndRegisterSelfInIt(scr);
    gratic.SetLayerColorAndOpacity(0xFF808080u);
    gratic.SetGratic(tgFull);
    TBenchTrace bench(scr, 751, 577, tpkPoint, 0, tikSimple);
    TTotalSignalLayer& trace = bench.layer;
    int pass = 0;
    for (auto _ : state) {
        scr->BeginUpdate();
        trace.NewBeginSignalPainting(N, 0.0, 0.0, 1.0, true, 0.5, 1e-6, 0.0, false, 1.0);
        const double phase = 0.25 * (pass++ % 8);
        for (int i = 0; i < N; ++i) {
            const double t = i * 1e-5 / N;
            trace.NewAddPoint_Or_NaN_OfSignal(t, i, 3.0 * std::sin(2 * M_PI * (t * 3e5 + phase)));
        }
        trace.FinishOfSignal(false);
        scr->EndUpdate();
        benchmark::DoNotOptimize(&scr->BMP());
    }
    state.SetItemsProcessed(state.iterations() * N);
    gratic.UnRegisterSelfFromScreen();
}
BENCHMARK(BM_TracePaint);

// One persistence tick over a 1000 x 500 trace whose every pixel is kept and
// moves to its next fading level (each recomposed on the screen).
void BM_InkPersistence(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    constexpr int W = 1000, H = 500;
    QWidget parent;
    auto* scr = new TSignalScreen(&parent);
    scr->SetDimensionAndScreenColor(0, 0, W + 36, H);
    TBenchTrace bench(scr, W, H, tpkPoint, 1.6, tikPersist);  // one level per 100 ms
    TTotalSignalLayer& trace = bench.layer;
    TPersistInk* ink = trace.PersistInk();
    uint32_t now = 1000;
    const auto fill = [&] {
        SetTekTime(now);
        scr->BeginUpdate();
        for (int x = 1; x < W - 1; ++x)
            for (int y = 1; y < H - 1; ++y) ink->PixelFades(x, y, uint32_t(x * H + y));
        scr->EndUpdate();
        benchmark::DoNotOptimize(&scr->BMP());
    };
    fill();
    int ticks = 0;
    for (auto _ : state) {
        now += 10;
        SetTekTime(now);
        scr->BeginUpdate();
        trace.SostaritjTochki(false);
        scr->EndUpdate();
        benchmark::DoNotOptimize(&scr->BMP());
        if (++ticks == 15) {  // before the last level goes, start again
            state.PauseTiming();
            fill();
            ticks = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_InkPersistence)->Unit(benchmark::kMillisecond);

// A 1001 x 513 screen showing one point trace with the persistence ink (a
// second) or the simple one.
struct TRunsScreen {
    QWidget parent;
    TSignalScreen* scr;
    TBenchTrace bench;
    explicit TRunsScreen(bool persist)
        : scr(new TSignalScreen(&parent)),
          bench((scr->SetDimensionAndScreenColor(0, 0, 1001 + 36, 513), scr), 1001, 513, tpkPoint, 1.0,
                persist ? tikPersist : tikSimple)
    {
    }
};

// 3 V sine at the phase given (in turns), with noise of a few rows.
double NoisySine(uint32_t& seed, double turns)
{
    seed = seed * 1664525u + 1013904223u;
    const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * 0.1;
    return 3.0 * std::sin(2 * M_PI * turns) + noise;
}

// Runs of a noisy 4000-point sine handed over whole, as the acquisition hands
// them, eight runs to each look at the screen: the samples take their pixels
// at once, the counts, the ink and the screen follow at the look. Argument:
// 1 with the persistence ink (aged every fifth look), 0 without.
void BM_TraceRuns(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    constexpr int N = 4000, kRunsPerLook = 8;
    const bool persist = state.range(0) != 0;
    TRunsScreen screen(persist);
    TSignalScreen* scr = screen.scr;
    TTotalSignalLayer& trace = screen.bench.layer;
    // Runs with a drifting phase and noise of a few rows, made beforehand.
    constexpr int kRuns = 64;
    std::vector<std::vector<double>> runs(kRuns, std::vector<double>(N));
    uint32_t seed = 12345;
    for (int r = 0; r < kRuns; ++r)
        for (int i = 0; i < N; ++i) runs[size_t(r)][size_t(i)] = NoisySine(seed, 3.0 * i / N + 0.01 * r);
    uint32_t now = 1000;
    int run = 0;
    for (auto _ : state) {
        SetTekTime(now += 2);
        for (int k = 0; k < kRunsPerLook; ++k) {
            trace.NewBeginSignalPainting(N, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0);
            trace.NewAddPoints(0, 1, N, runs[size_t(run++ % kRuns)].data(), 1e-5 / N, 0.0);
            trace.FinishOfSignal(false);
        }
        benchmark::DoNotOptimize(&scr->BMP());
        if (persist && run % 40 == 0) trace.SostaritjTochki(false);
    }
    state.SetItemsProcessed(state.iterations() * N * kRunsPerLook);
}
BENCHMARK(BM_TraceRuns)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The runs alone of 4000-point sines handed over whole to a persistence
// layer of 751 x 353, some 70 runs to each look at the screen (the look is
// not timed): the samples take their pixels and note them for the look.
// Arguments: turns of the sine across the screen: 3 (a few samples to a
// word of rows in turn) or 280 (a band, as a fast signal fills it: every
// sample in another word, most of its pixels noted by earlier runs); and 1
// with other work between two runs that pushes the layer out of the
// processor's own caches, as the acquisition of the other channels, the
// measurements and the composition do in the program; 0 without.
void BM_TracePutOffRuns(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    constexpr int N = 4000, W = 751, H = 353, kRuns = 64, kRunsPerLook = 70;
    const double turns = double(state.range(0));
    const bool cold = state.range(1) != 0;
    std::vector<uint64_t> other(cold ? size_t(2) << 17 : 0);  // 2 MB
    QWidget parent;
    auto* scr = new TSignalScreen(&parent);
    scr->SetDimensionAndScreenColor(0, 0, W + 36, H);
    TBenchTrace bench(scr, W, H, tpkPoint, 1.0, tikPersist);
    TTotalSignalLayer& trace = bench.layer;
    std::vector<std::vector<double>> runs(kRuns, std::vector<double>(N));
    uint32_t seed = 12345;
    for (int r = 0; r < kRuns; ++r)
        for (int i = 0; i < N; ++i) runs[size_t(r)][size_t(i)] = NoisySine(seed, turns * i / N + 0.01 * r);
    uint32_t now = 1000;
    int run = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < other.size(); i += 8) other[i] += i;
        benchmark::ClobberMemory();
        const auto start = std::chrono::steady_clock::now();
        trace.NewBeginSignalPainting(N, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0);
        trace.NewAddPoints(0, 1, N, runs[size_t(run % kRuns)].data(), 1e-5 / N, 0.0);
        trace.FinishOfSignal(false);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (++run % kRunsPerLook == 0) {
            SetTekTime(now += 17);
            benchmark::DoNotOptimize(trace.PersistInk());
            benchmark::DoNotOptimize(&scr->BMP());
        }
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_TracePutOffRuns)->Args({3, 0})->Args({280, 0})->Args({280, 1})->UseManualTime()->Unit(benchmark::kMicrosecond);

// A look at the screen of persistence layers: answers how long settling them
// took, in seconds; then composes the screen, and every ageing-th look ages
// the layers' ink.
double SettleAndLook(std::vector<std::unique_ptr<TBenchTrace>>& traces, TSignalScreen* scr, int& looks, int ageing)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto& t : traces) benchmark::DoNotOptimize(t->layer.PersistInk());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(&scr->BMP());
    if (++looks % ageing == 0)
        for (auto& t : traces) t->layer.SostaritjTochki(false);
    return seconds;
}

// The settling alone of six persistence layers (four channels and two
// functions) over a 750 x 352 trace area at each look at the screen, after
// the runs of the acquisitions between two looks (argument: how many; some
// 55 at 3,300 acquisitions and 60 looks a second): every sample has moved.
// The layers' counts, kept values and shades, some 15 MB together, lie
// beyond the processor's own cache, as in the program, where much else runs
// between two looks. The runs, the composition and the persistence tick
// (every third look) are not timed.
void BM_TraceSettle(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    constexpr int N = 4000, W = 750, H = 352, kLayers = 6, kRuns = 64;
    const int runsPerLook = int(state.range(0));
    QWidget parent;
    auto* scr = new TSignalScreen(&parent);
    scr->SetDimensionAndScreenColor(0, 0, W + 36, H);
    std::vector<std::unique_ptr<TBenchTrace>> traces;
    for (int l = 0; l < kLayers; ++l)
        traces.push_back(std::make_unique<TBenchTrace>(scr, W, H, tpkPoint, 1.0, tikPersist, l));
    std::vector<std::vector<double>> runs(kRuns, std::vector<double>(N));
    uint32_t seed = 12345;
    for (int r = 0; r < kRuns; ++r)
        for (int i = 0; i < N; ++i) runs[size_t(r)][size_t(i)] = NoisySine(seed, 3.0 * i / N + 0.01 * r);
    uint32_t now = 1000;
    int run = 0, looks = 0;
    for (auto _ : state) {
        SetTekTime(now += 2);
        for (int k = 0; k < runsPerLook; ++k, ++run)
            for (int l = 0; l < kLayers; ++l) {
                TTotalSignalLayer& trace = traces[size_t(l)]->layer;
                trace.NewBeginSignalPainting(N, 0.3 * (l - 2.5), 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0);
                trace.NewAddPoints(0, 1, N, runs[size_t((run + 11 * l) % kRuns)].data(), 1e-5 / N, 0.0);
                trace.FinishOfSignal(false);
            }
        state.SetIterationTime(SettleAndLook(traces, scr, looks, 3));
    }
    state.SetItemsProcessed(state.iterations() * kLayers);
    traces.clear();
}
BENCHMARK(BM_TraceSettle)->Arg(8)->Arg(55)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Equivalent-time runs of the same kind of sine: each acquisition hands over
// every 40th sample of the 4000 from another offset, seven runs to each look
// at the screen, so a sample's pixel, row and column sit apart from those of
// the next sample in the run. Argument: persistence ink or not, as above.
void BM_TraceStridedRuns(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    constexpr int N = 4000, kStep = 40, kCount = N / kStep, kRunsPerLook = 7;
    const bool persist = state.range(0) != 0;
    TRunsScreen screen(persist);
    TSignalScreen* scr = screen.scr;
    TTotalSignalLayer& trace = screen.bench.layer;
    // A run's volts for each offset, made beforehand (a different noise on
    // every pass over the offsets).
    constexpr int kPasses = 4;
    std::vector<std::vector<double>> runs(size_t(kStep * kPasses), std::vector<double>(kCount));
    uint32_t seed = 12345;
    for (int r = 0; r < kStep * kPasses; ++r)
        for (int q = 0; q < kCount; ++q) runs[size_t(r)][size_t(q)] = NoisySine(seed, 3.0 * (r % kStep + q * kStep) / N);
    trace.NewBeginSignalPainting(N, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, true, 1.0);
    uint32_t now = 1000;
    int run = 0;
    for (auto _ : state) {
        SetTekTime(now += 2);
        for (int k = 0; k < kRunsPerLook; ++k, ++run) {
            // The offsets in a scrambled order, as trigger times fall.
            const int r = (run * 17) % (kStep * kPasses);
            trace.NewAddPoints(r % kStep, kStep, kCount, runs[size_t(r)].data(), 1e-5 / N, 0.0);
        }
        benchmark::DoNotOptimize(&scr->BMP());
        if (persist && run % 35 == 0) trace.SostaritjTochki(false);
    }
    state.SetItemsProcessed(state.iterations() * kCount * kRunsPerLook);
}
BENCHMARK(BM_TraceStridedRuns)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The equivalent-time acquisitions of the program's factory setup on its two
// channels' persistence layers: each acquisition a series of 50 samples at
// step 40 from every offset of a 2000-point record, in a scrambled order,
// seven acquisitions to each look at the screen. Timed: the runs and the
// layers' settling at the look; not the composition. Argument: 1 with other
// work between two acquisitions that pushes the layers out of the caches,
// as in the running program; 0 without.
void BM_TraceEquivalentTime(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    constexpr int N = 2000, kStep = 40, kCount = N / kStep, kChannels = 2, kAcquisitionsPerLook = 7, kPasses = 4;
    const bool cold = state.range(0) != 0;
    QWidget parent;
    auto* scr = new TSignalScreen(&parent);
    scr->SetDimensionAndScreenColor(0, 0, 1001 + 36, 513);
    std::vector<std::unique_ptr<TBenchTrace>> traces;
    for (int c = 0; c < kChannels; ++c)
        traces.push_back(std::make_unique<TBenchTrace>(scr, 1001, 513, tpkPoint, 1.0, tikPersist, c));
    std::vector<std::vector<double>> runs(size_t(kStep * kPasses), std::vector<double>(kCount));
    uint32_t seed = 12345;
    for (int r = 0; r < kStep * kPasses; ++r)
        for (int q = 0; q < kCount; ++q) runs[size_t(r)][size_t(q)] = NoisySine(seed, 3.0 * (r % kStep + q * kStep) / N);
    for (auto& t : traces) t->layer.NewBeginSignalPainting(N, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, true, 1.0);
    std::vector<uint64_t> other(size_t(8) << 17);  // 8 MB
    uint32_t now = 1000;
    int run = 0, looks = 0;
    for (auto _ : state) {
        SetTekTime(now += 2);
        double seconds = 0;
        for (int a = 0; a < kAcquisitionsPerLook; ++a) {
            if (cold)
                for (size_t i = 0; i < other.size(); i += 8) other[i] += i;
            benchmark::ClobberMemory();
            const auto start = std::chrono::steady_clock::now();
            for (int k = 0; k < kStep; ++k, ++run) {
                const int r = (run * 17) % (kStep * kPasses);
                for (int c = 0; c < kChannels; ++c)
                    traces[size_t(c)]->layer.NewAddPoints(r % kStep, kStep, kCount, runs[size_t(r)].data(),
                                                          1e-5 / N, 1e-8 * c);
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(seconds + SettleAndLook(traces, scr, looks, 5));
    }
    state.SetItemsProcessed(state.iterations() * kAcquisitionsPerLook);
    traces.clear();
}
BENCHMARK(BM_TraceEquivalentTime)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One persistence tick of what noisy 4000-point sines leave on a 1001 x 513
// screen: a band of kept pixels a few rows high along the trace, at various
// levels, most of which move on a level a tick; the screen composes it after
// each tick, outside the time measured.
void BM_PersistenceTickOfATrace(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    constexpr int N = 4000, kRuns = 64;
    TRunsScreen screen(true);
    TSignalScreen* scr = screen.scr;
    TTotalSignalLayer& trace = screen.bench.layer;
    trace.SetPersistanceTime(1.6);  // a level per 100 ms
    std::vector<std::vector<double>> runs(kRuns, std::vector<double>(N));
    uint32_t seed = 12345;
    for (int r = 0; r < kRuns; ++r)
        for (int i = 0; i < N; ++i) runs[size_t(r)][size_t(i)] = NoisySine(seed, 3.0 * i / N + 0.01 * r);
    uint32_t now = 1000;
    // The runs left at times a level apart, so that the kept pixels hold
    // every level.
    const auto fill = [&] {
        for (int r = 0; r < kRuns; ++r) {
            SetTekTime(now += 2);
            trace.NewBeginSignalPainting(N, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0);
            trace.NewAddPoints(0, 1, N, runs[size_t(r)].data(), 1e-5 / N, 0.0);
            trace.FinishOfSignal(false);
            benchmark::DoNotOptimize(&scr->BMP());
        }
    };
    fill();
    int ticks = 0;
    for (auto _ : state) {
        SetTekTime(now += 10);
        trace.SostaritjTochki(false);
        state.PauseTiming();
        benchmark::DoNotOptimize(&scr->BMP());
        if (++ticks == 12) {  // before the kept pixels are gone, leave new ones
            fill();
            ticks = 0;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PersistenceTickOfATrace)->Unit(benchmark::kMicrosecond);

// A 4000-point sine joined by vectors, moving by a quarter division per pass.
void BM_VectorPlot(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    constexpr int N = 4000;
    QWidget parent;
    auto* scr = new TSignalScreen(&parent);
    scr->SetDimensionAndScreenColor(0, 0, 751 + 36, 577);
    TBenchTrace bench(scr, 751, 577, tpkVector, 1.0, tikPersist);
    TTotalSignalLayer& trace = bench.layer;
    int pass = 0;
    for (auto _ : state) {
        scr->BeginUpdate();
        trace.NewBeginSignalPainting(N, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0);
        const double phase = 0.25 * (pass++ % 8);
        for (int i = 0; i < N; ++i) {
            const double t = i * 1e-5 / N;
            trace.NewAddPoint_Or_NaN_OfSignal(t, i, 3.0 * std::sin(2 * M_PI * (t * 3e5 + phase)));
        }
        trace.FinishOfSignal(false);
        scr->EndUpdate();
        benchmark::DoNotOptimize(&scr->BMP());
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_VectorPlot);

} // namespace
