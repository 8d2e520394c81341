// A full 1600 x 900 screen composed from its visible layers against filling the
// same image once, and one persistence tick over a million kept pixels.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <memory>
#include <vector>

#include "display/Inks.h"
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

void BM_ComposeScreen(benchmark::State& state)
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
BENCHMARK(BM_ComposeScreen)->Arg(15)->Unit(benchmark::kMillisecond);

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
    };
    fill();
    int ticks = 0;
    for (auto _ : state) {
        now += 5;
        SetTekTime(now);
        scr->BeginUpdate();
        trace.SostaritjTochki(false);
        scr->EndUpdate();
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
