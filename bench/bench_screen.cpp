// A full 1600 x 900 screen composed from its visible layers against filling
// the same image once, one persistence tick over a million kept pixels, and
// the screen after one new trace.
//
// The composed screen holds what such a screen shows: the graticule, nine
// traces (eight live ones joined by vectors, a memory trace with fading
// persistence), two markers, histogram bars, an annotation and an eye mask.
// The dense variant fills every layer with cells all over the screen: the
// worst case, which no real screen reaches.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/AnnotationLayer.h"
#include "display/Inks.h"
#include "display/MarkerLayers.h"
#include "display/ScreenLayers.h"
#include "display/SignalScreen.h"
#include "display/TraceLayer.h"

namespace {

bool CanMakeWidgets(benchmark::State& state)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    state.SkipWithError("the benchmark program runs without a widget application");
    return false;
}

constexpr int kW = 1600, kH = 900;
// The layers of a YT screen leave the zero and trigger label margins free.
constexpr int kLayerW = kW - kLeftMargin - kRightMargin;
constexpr int kPoints = 4000;

// Noise that is the same on every run.
struct TNoise {
    uint32_t s = 12345;
    double operator()()
    {
        s = s * 1664525u + 1013904223u;
        return double(s >> 8) / double(1u << 24) - 0.5;
    }
};

// Trace k's waveform at time fraction f (0..1 over the screen), in divisions.
double Wave(int k, double f)
{
    const double p = f * (2 + k);
    switch (k % 3) {
    case 0: return (1.2 + 0.2 * k) * std::sin(2 * M_PI * p);
    case 1: return std::tanh(6 * std::sin(2 * M_PI * p)) * (0.8 + 0.15 * k);
    default: return (1.0 + 0.1 * k) * (4 * std::fabs(p - std::floor(p + 0.5)) - 1);
    }
}

// One acquisition of trace k: its waveform with noise, at its own position.
void PaintTrace(TTotalSignalLayer& t, int k, TNoise& noise)
{
    const double position = -3.0 + 0.75 * (k % 9);
    t.NewBeginSignalPainting(kPoints, 0.0, position, 1.0, false, 0.0, 1e-6, 0.0, false, 1.0);
    for (int i = 0; i < kPoints; ++i) {
        const double f = double(i) / kPoints;
        t.NewAddPoint_Or_NaN_OfSignal(f * 1e-5, i, Wave(k, f) + 0.04 * noise());
    }
    t.FinishOfSignal(false);
}

// The screen with its fifteen layers, built as the program builds them.
struct TRealScreen {
    QWidget parent;
    TSignalScreen* scr = nullptr;
    std::unique_ptr<TGraticLayer> gratic;
    std::vector<std::unique_ptr<TTotalSignalLayer>> traces;
    std::unique_ptr<T_X_MarkerLayer> markerX;
    std::unique_ptr<T_Y_MarkerLayer> markerY;
    std::unique_ptr<THistLayer> hist;
    std::unique_ptr<TAnnotationLayer> annotation;
    std::unique_ptr<TMaskLayer> mask;
    TNoise noise;

    TRealScreen()
    {
        scr = new TSignalScreen(&parent);
        scr->SetColor(0x000000);
        scr->SetDimensionAndScreenColor(0, 0, kW, kH);
        gratic = std::make_unique<TGraticLayer>(QStringLiteral("Grig_Scr1"), kLayerW, kH, kGraticuleRank, false);
        gratic->SetSignalScreenAndRegisterSelfInIt(scr);
        gratic->SetLayerColorAndOpacity(0xFF808080u);
        gratic->SetGratic(tgFull);
        static const uint32_t colours[9] = {0xFF00FFFFu, 0xFF00FF00u, 0xFFFF00FFu, 0xFFFF8000u, 0xFF8080FFu,
                                            0xFF80FF80u, 0xFFFF8080u, 0xFFFFFFFFu, 0xFF40C0FFu};
        uint32_t now = 1000;
        for (int k = 0; k < 9; ++k) {
            auto t = std::make_unique<TTotalSignalLayer>(QStringLiteral("SignalLayer_%1").arg(k), kLayerW, kH,
                                                         uint8_t(kFirstSignalRank + k), false);
            t->SetSignalOfLayer(k);
            t->SetSignalScreenAndRegisterSelfInIt(scr);
            t->SetLayerColorAndOpacity(colours[k]);
            if (k == 8) {
                // The memory trace keeps a second of fading history.
                t->ChangeKindOfSignalLayer(tpkPoint, 2.0, tikPersist, 0);
                for (int pass = 0; pass < 20; ++pass) {
                    SetTekTime(now += 5);
                    PaintTrace(*t, k, noise);
                }
            } else {
                t->ChangeKindOfSignalLayer(tpkVector, 0, tikSimple, 0);
                PaintTrace(*t, k, noise);
            }
            traces.push_back(std::move(t));
        }
        markerX = std::make_unique<T_X_MarkerLayer>(QStringLiteral("Marker1"), kLayerW, kH, 12, false);
        markerX->SetSignalScreenAndRegisterSelfInIt(scr);
        markerX->SetLayerColorAndOpacity(0xFFFFFF00u);
        markerX->PaintXMarkerInMarkerPos(0.3);
        markerY = std::make_unique<T_Y_MarkerLayer>(QStringLiteral("Marker2"), kLayerW, kH, 11, false);
        markerY->SetSignalScreenAndRegisterSelfInIt(scr);
        markerY->SetLayerColorAndOpacity(0xFFFFFF00u);
        markerY->PaintYMarkerInMarkerPos(0.6);
        hist = std::make_unique<THistLayer>(QStringLiteral("Hist"), kLayerW, kH, 16, false);
        hist->SetSignalScreenAndRegisterSelfInIt(scr);
        hist->SetLayerColorAndOpacity(0xC0FF8000u);
        std::vector<uint32_t> bins(4001);
        for (size_t i = 0; i < bins.size(); ++i) bins[i] = uint32_t(1000 * std::exp(-std::pow((double(i) - 2000) / 400, 2)));
        // Bars up to two divisions high.
        hist->HistPainting(true, 4001, 4000, bins.data(), false, 0.0, 4.0 / 8.0, 1000);
        annotation = std::make_unique<TAnnotationLayer>(QStringLiteral("Ann1"), kLayerW, kH, 5, false);
        annotation->SetSignalScreenAndRegisterSelfInIt(scr);
        TAnnLabelParam p;
        p.OnA = true;
        p.QuantX = 2200;
        p.QuantY = 700;
        p.NewText = QStringLiteral("Rise 1.25ns");
        annotation->AddMoveOrClearLabel(1, p);
        mask = std::make_unique<TMaskLayer>(QStringLiteral("Mask"), kLayerW, kH, 31, false);
        mask->SetSignalScreenAndRegisterSelfInIt(scr);
        mask->SetLayerColorAndOpacity(0x60FF0000u);
        // An eye mask: a hexagon in the middle and bars along the top and bottom, with margins.
        TMaskPicture picture;
        picture.TypeOfPoint = [](int x, int y) {
            const int dx = std::abs(x - 2000), dy = std::abs(y - 16384);
            const bool hexagon = dx < 900 && dy < 4000 && dx + (dy * 900) / 8000 < 900;
            const bool bars = y > 30000 || y < 2768;
            if (hexagon || bars) return 1;
            const bool margin = (dx < 1000 && dy < 4600 && dx + (dy * 1000) / 9000 < 1000) || y > 29000 || y < 3768;
            return margin ? 2 : 0;
        };
        mask->PaintMaskObject(picture);
    }

    ~TRealScreen()
    {
        for (auto& t : traces) {
            t->ClearMe();
            t->UnRegisterSelfFromScreen();
        }
        for (TScreenLayer* l : {static_cast<TScreenLayer*>(gratic.get()), static_cast<TScreenLayer*>(markerX.get()),
                                static_cast<TScreenLayer*>(markerY.get()), static_cast<TScreenLayer*>(hist.get()),
                                static_cast<TScreenLayer*>(annotation.get()), static_cast<TScreenLayer*>(mask.get())})
            l->UnRegisterSelfFromScreen();
    }
};

void BM_ComposeScreen(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    TRealScreen real;
    if (real.scr->LayerCount() != int(state.range(0))) {
        state.SkipWithError("the screen does not hold the layers it should");
        return;
    }
    for (auto _ : state) real.scr->RecomposeScreen();
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_ComposeScreen)->Arg(15)->Unit(benchmark::kMillisecond);

void BM_ComposeScreenDense(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    const int count = int(state.range(0));
    QWidget parent;
    auto* scr = new TSignalScreen(&parent);
    scr->SetXY(true);
    scr->SetColor(0x202020);
    scr->SetDimensionAndScreenColor(0, 0, kW, kH);
    std::vector<std::unique_ptr<TScreenLayer>> layers;
    static const uint8_t ranks[15] = {47, 18, 19, 20, 21, 22, 23, 24, 25, 26, 12, 11, 16, 5, 31};
    for (int k = 0; k < count; ++k) {
        auto l = std::make_unique<TScreenLayer>(QStringLiteral("L%1").arg(k), kW, kH, ranks[k % 15], true);
        auto& cells = l->GetExistPoints();
        for (int x = 0; x < kW; ++x)
            for (int y = 0; y < kH; ++y)
                if ((x * (k + 3) + y * (k + 1)) % (k + 5) == 0) cells[size_t(x) * kH + size_t(y)] = 1;
        l->SetSignalScreenAndRegisterSelfInIt(scr);
        l->SetLayerColorAndOpacity((uint32_t(0x80 + 0x05 * k) << 24) | (0x00FFFFFFu >> (k % 5)));
        layers.push_back(std::move(l));
    }
    for (auto _ : state) scr->RecomposeScreen();
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
    for (auto& l : layers) l->UnRegisterSelfFromScreen();
}
BENCHMARK(BM_ComposeScreenDense)->Arg(15)->Unit(benchmark::kMillisecond);

void BM_FillScreen(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    QWidget parent;
    auto* scr = new TSignalScreen(&parent);
    scr->SetXY(true);
    scr->SetColor(0x202020);
    scr->SetDimensionAndScreenColor(0, 0, kW, kH);
    for (auto _ : state) scr->FillScrWithDefaultColor();
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_FillScreen)->Unit(benchmark::kMillisecond);

// The real screen after one new acquisition of Ch1, composed and copied to the window.
void BM_ScreenAfterNewTrace(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    TRealScreen real;
    TTotalSignalLayer& ch1 = *real.traces[0];
    for (auto _ : state) {
        real.scr->BeginUpdate();
        PaintTrace(ch1, 0, real.noise);
        real.scr->EndUpdate();
        benchmark::DoNotOptimize(&real.scr->BMP());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ScreenAfterNewTrace)->Unit(benchmark::kMicrosecond);

// The pixels one new acquisition of every trace marks, composed and copied to
// the window: the traces are drawn and settled outside the timing, so that
// what is timed is the composition of the marked columns alone.
void BM_ComposeMarked(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    TRealScreen real;
    uint32_t now = 100000;
    for (auto _ : state) {
        state.PauseTiming();
        real.scr->BeginUpdate();
        SetTekTime(now += 5);
        for (size_t k = 0; k < real.traces.size(); ++k) {
            PaintTrace(*real.traces[k], int(k), real.noise);
            real.traces[k]->Settle();
        }
        state.ResumeTiming();
        real.scr->EndUpdate();
        benchmark::DoNotOptimize(&real.scr->BMP());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_ComposeMarked)->Unit(benchmark::kMicrosecond);

// The screen of the running demo at one frame: six sources kept with
// fading persistence (noisy clouds that overlap), the measurement gate and
// the annotations of the measured levels over them. What a frame composes:
// the pixels that new acquisitions lit, those the persistence aged, the
// gate's moved levels and the changed captions. The acquisitions, the
// ageing and the settling of the layers are left out of the timing.
struct TFadingScreen {
    static constexpr int kWidth = 787, kHeight = 353;
    QWidget parent;
    TSignalScreen* scr = nullptr;
    std::unique_ptr<TGraticLayer> gratic;
    std::vector<std::unique_ptr<TTotalSignalLayer>> traces;
    std::unique_ptr<T_Meas_ParamLayer> gate;
    std::unique_ptr<TAnnotationLayer> annotation;
    TNoise noise;
    uint32_t now = 1000;
    int frame = 0;

    TFadingScreen()
    {
        const int w = kWidth - kLeftMargin - kRightMargin;
        scr = new TSignalScreen(&parent);
        scr->SetColor(0x000000);
        scr->SetDimensionAndScreenColor(0, 0, kWidth, kHeight);
        gratic = std::make_unique<TGraticLayer>(QStringLiteral("Grid"), w, kHeight, kGraticuleRank, false);
        gratic->SetSignalScreenAndRegisterSelfInIt(scr);
        gratic->SetLayerColorAndOpacity(0xFF1F2F00u);
        gratic->SetGratic(tgFull);
        static const uint32_t colours[6] = {0xFF80FFFFu, 0xFFFFFF80u, 0xFF92FF6Cu, 0xFFC58AFFu, 0xFF00FFFFu, 0xFFFFFF00u};
        for (int k = 0; k < 6; ++k) {
            auto t = std::make_unique<TTotalSignalLayer>(QStringLiteral("Trace%1").arg(k), w, kHeight,
                                                         uint8_t(kFirstSignalRank + k), false);
            t->SetSignalOfLayer(k);
            t->SetSignalScreenAndRegisterSelfInIt(scr);
            t->SetLayerColorAndOpacity(colours[k]);
            t->ChangeKindOfSignalLayer(tpkPoint, 1.0, tikPersist, 0);
            traces.push_back(std::move(t));
        }
        gate = std::make_unique<T_Meas_ParamLayer>(QStringLiteral("Gate"), w, kHeight, 12, false);
        gate->SetSignalScreenAndRegisterSelfInIt(scr);
        gate->SetLayerColorAndOpacity(0xFF80FFFFu);
        annotation = std::make_unique<TAnnotationLayer>(QStringLiteral("Ann"), w, kHeight, 5, false);
        annotation->SetSignalScreenAndRegisterSelfInIt(scr);
        // A second of history before the first frame.
        for (int f = 0; f < 60; ++f) Frame();
        scr->RecomposeScreen();
    }

    // The waveforms of the four channels, worked out once.
    std::vector<double> waves;

    // One acquisition of every source: the four channels at their own
    // positions, the two functions over the first of them, all with noise
    // that spreads them into clouds.
    void Acquire()
    {
        if (waves.empty())
            for (int k = 0; k < 4; ++k)
                for (int i = 0; i < kPoints; ++i) waves.push_back(Wave(k, double(i) / kPoints));
        for (int k = 0; k < 6; ++k) {
            TTotalSignalLayer& t = *traces[size_t(k)];
            const double position = k < 4 ? -1.5 + 1.0 * k : 0.5 * (k - 4);
            const double* wave = waves.data() + size_t(k % 4) * kPoints;
            t.NewBeginSignalPainting(kPoints, 0.0, position, 1.0, false, 0.0, 1e-6, 0.0, false, 1.0);
            for (int i = 0; i < kPoints; ++i)
                t.NewAddPoint_Or_NaN_OfSignal(double(i) / kPoints * 1e-5, i, wave[i] * (k < 4 ? 1.0 : 1.5) + 0.5 * noise());
            t.FinishOfSignal(false);
        }
    }

    // What happens on the screen between two frames, up to the composition:
    // a few acquisitions, the ageing on every third frame, and the gate and
    // the captions of the measured levels, which move a little each time.
    void Frame()
    {
        scr->BeginUpdate();
        for (int a = 0; a < 3; ++a) {
            SetTekTime(now += 1);
            Acquire();
        }
        SetTekTime(now += 1);
        if (++frame % 3 == 0)
            for (auto& t : traces) t->SostaritjTochki(false);
        const int jitter = int(8 * noise());
        gate->PaintMeas_Params(400, 900, 3600, 124, 780 + jitter, 512 + jitter, 244 + jitter);
        for (int n = 1; n <= 3; ++n) {
            TAnnLabelParam p;
            p.OnA = true;
            p.QuantX = 600 + 1200 * n;
            p.QuantY = n == 3 ? 780 + jitter : 400 + 100 * n;
            p.View = n == 3 ? avVolt : avLeft;
            p.NewText = QStringLiteral("%1 %2").arg(n == 3 ? QStringLiteral("Ampl") : QStringLiteral("Freq")).arg(
                1.25 + 0.01 * double(std::abs(jitter + n)), 0, 'f', 3);
            annotation->AddMoveOrClearLabel(n, p);
        }
        for (auto& t : traces) t->Settle();
        gate->Settle();
        annotation->Settle();
    }
};

void BM_ComposeFadingFrame(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    TFadingScreen screen;
    const TPendingPixels& marks = screen.scr->PendingPixels();
    int64_t marked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        screen.Frame();
        for (uint64_t rows : marks.bits) marked += std::popcount(rows);
        state.ResumeTiming();
        screen.scr->EndUpdate();
        benchmark::DoNotOptimize(&screen.scr->BMP());
    }
    state.SetItemsProcessed(marked);
    state.counters["marked"] = benchmark::Counter(double(marked) / double(std::max<int64_t>(state.iterations(), 1)));
    for (auto& t : screen.traces) {
        t->ClearMe();
        t->UnRegisterSelfFromScreen();
    }
    for (TScreenLayer* l : {static_cast<TScreenLayer*>(screen.gratic.get()), static_cast<TScreenLayer*>(screen.gate.get()),
                            static_cast<TScreenLayer*>(screen.annotation.get())})
        l->UnRegisterSelfFromScreen();
}
BENCHMARK(BM_ComposeFadingFrame)->Unit(benchmark::kMicrosecond);

// The screen of the program as a fresh data folder starts it, at one frame:
// the graticule and two channels of 2000 points kept with the persistence
// ink, each acquisition handing over every 40th sample from each of 40
// offsets in turn (seven acquisitions a frame), so that every sample moves
// between two frames; a persistence tick every third frame. What is timed is
// the frame: the tick when due, the layers' settling and the composition of
// what they marked (each also a counter, in microseconds a frame). Between two frames the acquisitions, and a walk over
// more memory than the processor's caches hold, leave the screen's data
// cold, as the running program's ticks leave it.
void BM_FactoryFrame(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    constexpr int kWidth = 787, kHeight = 353, kPoints = 2000, kStep = 40, kCount = kPoints / kStep;
    constexpr int kAcquisitionsPerFrame = 7;
    const int w = kWidth - kLeftMargin - kRightMargin;
    QWidget parent;
    auto* scr = new TSignalScreen(&parent);
    scr->SetColor(0x000000);
    scr->SetDimensionAndScreenColor(0, 0, kWidth, kHeight);
    TGraticLayer gratic(QStringLiteral("Grid"), w, kHeight, kGraticuleRank, false);
    gratic.SetSignalScreenAndRegisterSelfInIt(scr);
    gratic.SetLayerColorAndOpacity(0xFF606060u);
    gratic.SetGratic(tgFull);
    std::vector<std::unique_ptr<TTotalSignalLayer>> traces;
    static const uint32_t colours[2] = {0xFFFFFF00u, 0xFF00FFFFu};
    for (int k = 0; k < 2; ++k) {
        auto t = std::make_unique<TTotalSignalLayer>(QStringLiteral("SignalLayer_Ch%1").arg(k + 1), w, kHeight,
                                                     uint8_t(kFirstSignalRank + k), false);
        t->SetSignalOfLayer(k);
        t->SetSignalScreenAndRegisterSelfInIt(scr);
        t->SetLayerColorAndOpacity(colours[k]);
        t->ChangeKindOfSignalLayer(tpkPoint, 1.0, tikPersist, 0);
        t->NewBeginSignalPainting(kPoints, 0.0, k == 0 ? 1.0 : -1.5, 1.0, false, 0, 1e-6, 0.0, true, 1.0);
        traces.push_back(std::move(t));
    }
    // Each channel's volts at every offset, with noise of a few rows, for a
    // few passes over the offsets.
    constexpr int kPasses = 4;
    std::vector<double> volts(size_t(2 * kPasses * kStep * kCount));
    TNoise noise;
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < kPasses * kStep; ++r)
            for (int q = 0; q < kCount; ++q) {
                const double f = double(r % kStep + q * kStep) / kPoints;
                volts[(size_t(c) * kPasses * kStep + size_t(r)) * kCount + size_t(q)] = Wave(c, f) + 0.08 * noise();
            }
    std::vector<uint8_t> evict(size_t(64) << 20);
    uint32_t now = 1000;
    int run = 0, frame = 0;
    int64_t marked = 0;
    double tickUs = 0, settleUs = 0, composeUs = 0;
    const TPendingPixels& marks = scr->PendingPixels();
    const auto acquire = [&] {
        for (int a = 0; a < kAcquisitionsPerFrame; ++a)
            for (int k = 0; k < kStep; ++k, ++run) {
                const int r = (run * 17) % (kPasses * kStep);
                for (int c = 0; c < 2; ++c)
                    traces[size_t(c)]->NewAddPoints(r % kStep, kStep, kCount,
                                                    volts.data() + (size_t(c) * kPasses * kStep + size_t(r)) * kCount,
                                                    1e-5 / kPoints, 0.0);
            }
    };
    // A second of frames first, so that the ink holds every level.
    for (int f = 0; f < 60; ++f) {
        SetTekTime(now += 2);
        acquire();
        if (f % 3 == 0)
            for (auto& t : traces) t->SostaritjTochki(false);
        benchmark::DoNotOptimize(&scr->BMP());
    }
    for (auto _ : state) {
        SetTekTime(now += 2);
        acquire();
        for (size_t i = 0; i < evict.size(); i += 64) evict[i] = uint8_t(evict[i] + 1);
        benchmark::DoNotOptimize(evict.data());
        using TClock = std::chrono::steady_clock;
        const auto start = TClock::now();
        if (++frame % 3 == 0)
            for (auto& t : traces) t->SostaritjTochki(false);
        const auto aged = TClock::now();
        scr->BeginUpdate();
        for (auto& t : traces) t->Settle();
        const auto settled = TClock::now();
        // The marks are counted outside the time.
        for (uint64_t rows : marks.bits) marked += std::popcount(rows);
        const auto counted = TClock::now();
        scr->EndUpdate();
        benchmark::DoNotOptimize(&scr->BMP());
        const auto composed = TClock::now();
        const std::chrono::duration<double, std::micro> tookTick = aged - start, tookSettle = settled - aged,
                                                        tookCompose = composed - counted;
        tickUs += tookTick.count();
        settleUs += tookSettle.count();
        composeUs += tookCompose.count();
        state.SetIterationTime((tookTick + tookSettle + tookCompose).count() / 1e6);
    }
    // Per frame: the pixels marked, and what the tick, the settling and the
    // composition took.
    const double frames = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["marked"] = benchmark::Counter(double(marked) / frames);
    state.counters["tick_us"] = benchmark::Counter(tickUs / frames);
    state.counters["settle_us"] = benchmark::Counter(settleUs / frames);
    state.counters["compose_us"] = benchmark::Counter(composeUs / frames);
    for (auto& t : traces) {
        t->ClearMe();
        t->UnRegisterSelfFromScreen();
    }
    gratic.UnRegisterSelfFromScreen();
}
BENCHMARK(BM_FactoryFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PersistenceTick(benchmark::State& state)
{
    if (!CanMakeWidgets(state)) return;
    const int kept = int(state.range(0));
    const int W = 1600, H = (kept + W - 1) / W + 2;
    QWidget parent;
    auto* scr = new TSignalScreen(&parent);
    scr->SetDimensionAndScreenColor(0, 0, W + 36, H);
    TTotalSignalLayer trace(QStringLiteral("SignalLayer_Ch1"), W, H, 18, false);
    trace.SetSignalOfLayer(0);
    trace.SetSignalScreenAndRegisterSelfInIt(scr);
    trace.SetLayerColorAndOpacity(0xFF00FFFFu);
    trace.ChangeKindOfSignalLayer(tpkPoint, 1.6, tikPersist, 0);
    TPersistInk* ink = trace.PersistInk();
    uint32_t now = 1000;
    const auto fill = [&] {
        SetTekTime(now);
        scr->BeginUpdate();
        int n = 0;
        for (int x = 1; x < W - 1 && n < kept; ++x)
            for (int y = 1; y < H - 1 && n < kept; ++y, ++n) ink->PixelFades(x, y, uint32_t(x * H + y));
        scr->EndUpdate();
        benchmark::DoNotOptimize(&scr->BMP());
    };
    fill();
    int ticks = 0;
    for (auto _ : state) {
        now += 5;
        SetTekTime(now);
        scr->BeginUpdate();
        trace.SostaritjTochki(false);
        scr->EndUpdate();
        benchmark::DoNotOptimize(&scr->BMP());
        if (++ticks == 15) {
            state.PauseTiming();
            fill();
            ticks = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kept));
    trace.ClearMe();
    trace.UnRegisterSelfFromScreen();
}
BENCHMARK(BM_PersistenceTick)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
