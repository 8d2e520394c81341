// The mask point test (every stored point of the compared source is
// classified against the mask raster) and the eye histogram accumulation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "masks_eye_jitter/EyeHist.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "waveforms/SignalObj.h"

static void BM_MaskTest(benchmark::State& state)
{
    // A typical eye mask: a hexagon in the eye's centre and two bars above and below.
    TMask_Image img;
    const std::vector<double> hx = {1400, 1700, 2300, 2600, 2300, 1700}, hy = {512, 640, 640, 512, 384, 384};
    const std::vector<double> tx = {1, 3999, 3999, 1}, ty = {1023, 1023, 900, 900};
    const std::vector<double> bx = {1, 3999, 3999, 1}, by = {1, 1, 124, 124};
    img.AddCurveOfPolygon(false, hx, hy, false);
    img.AddCurveOfPolygon(false, tx, ty, false);
    img.AddCurveOfPolygon(false, bx, by, false);
    // A 4,000-point waveform: an eye crossing pattern with some noise.
    std::vector<int> xs(4000), ys(4000);
    for (int k = 0; k < 4000; ++k) {
        xs[k] = k;
        ys[k] = int(512 + 300 * std::sin(k * 0.00314159 * 3) + ((k * 7919) % 41) - 20);
    }
    int64_t items = 0;
    int hits = 0;
    for (auto _ : state) {
        for (int k = 0; k < 4000; ++k)
            hits += img.GetMaskOfPoint(xs[k], uint16_t(ys[k])) != 0;
        items += 4000;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_MaskTest);

// The PAM4 eye histogram: one 4,000-point waveform of four levels with noise
// added per iteration (the grid keeps its scale, so nothing is cleared).
static void BM_EyeAccumulate(benchmark::State& state)
{
    TSignalObj s(0);
    const int n = 4000;
    s.SetKolPointsAbs(n);
    s.SetArgNaTchkMain(1e-11);
    s.SetKSecToAux(1);
    s.SetFactFirstPointTime(0);
    s.SetTime_LeftScreen_Main(0);
    s.SetTimeFreq_ToDiv(n * 1e-11 / 10);
    s.SetVoltNaDelenieAbs(0.1);
    s.SetVerticalZoom(1);
    s.SetMiddle_Y_Value(0);
    s.SetVerticalPosition(0);
    std::vector<double> v(n);
    for (int k = 0; k < n; ++k) {
        const int symbol = (k / 400 * 7 + k / 1300) % 4;
        v[size_t(k)] = -0.3 + 0.2 * symbol + 0.001 * (((k * 7919) % 41) - 20);
    }
    TEyeHist h;
    int64_t items = 0;
    for (auto _ : state) {
        h.AddSignalValues(s, v.data(), n);
        items += n;
    }
    benchmark::DoNotOptimize(h.Points());
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_EyeAccumulate);
