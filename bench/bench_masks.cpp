// The mask point test: every stored point of the compared source is classified
// against the mask raster during acquisition.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "masks_eye_jitter/MaskRaster.h"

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
