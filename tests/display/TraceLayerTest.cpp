// The trace layer: sample placement, moving samples between passes, gaps,
// 3x3 dots, the zero and trigger labels.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "acquisition/AcquisitionServices.h"
#include "display/Inks.h"
#include "display/SignalScreen.h"
#include "display/TraceLayer.h"
#include "platform/Errors.h"
#include "TestSupport.h"
#include "waveforms/BaseTypes.h"
#include "waveforms/ScreenElements.h"

namespace {

// Layer 501 x 257: FXLast 500 (50 columns per division), FYLast 256 (32 rows per division).
struct TTrace : ::testing::Test {
    QWidget parent;
    TSignalScreen* scr = nullptr;
    std::unique_ptr<TTotalSignalLayer> l;
    // A screen for such a layer, owned by its parent widget.
    static TSignalScreen* NewScreen(QWidget& on)
    {
        auto* screen = new TSignalScreen(&on);
        screen->SetDimensionAndScreenColor(0, 0, 501 + 36, 257);
        screen->FillScrWithDefaultColor();
        return screen;
    }
    // Ch1's trace layer on the screen.
    static std::unique_ptr<TTotalSignalLayer> NewLayer(TSignalScreen* on)
    {
        auto layer = std::make_unique<TTotalSignalLayer>(QStringLiteral("SignalLayer_Ch1"), 501, 257, 18, false);
        layer->SetSignalOfLayer(0);
        layer->SetSignalScreenAndRegisterSelfInIt(on);
        layer->SetLayerColorAndOpacity(0xFF00FFFFu);
        return layer;
    }
    void SetUp() override
    {
        scr = NewScreen(parent);
        l = NewLayer(scr);
        l->ChangeKindOfSignalLayer(tpkPoint, 0, tikSimple, 0);
    }
    void TearDown() override
    {
        l->ClearMe();
        l->UnRegisterSelfFromScreen();
    }
    // 1 V per division, 1 us per division from t = 0.
    void Begin(int n, double timeByDiv = 1e-6, double position = 0, double zoom = 1, bool trig = false,
               double level = 0)
    {
        l->NewBeginSignalPainting(n, 0.0, position, 1.0, trig, level, timeByDiv, 0.0, false, zoom);
    }
    int Count(int x, int y) const { return int(l->Cell(x, y)); }
    // Column of a time: 5e7 columns per second.
    static double T(double column) { return column / 5e7; }
};

TEST_F(TTrace, SamplesLandOnTheirPixelsAndOffScreenValuesAreClamped)
{
    Begin(10);
    const struct {
        double column, volts;
        int x, y;
    } table[] = {
        {100, 1.0, 100, 96},     // one division up
        {200, 10.0, 200, 1},     // above the screen: top row
        {300, -10.0, 300, 255},  // below the screen: bottom row
        {-0.4, 0.0, 1, 128},     // 0.4 column left of the screen: first column
        {499.3, 0.0, 499, 128},  // close to the right edge: last drawn column
    };
    int i = 0;
    for (const auto& r : table) {
        l->NewAddPoint_Or_NaN_OfSignal(T(r.column), i, r.volts);
        int x = 0, y = 0;
        l->GetScreenCoordinatesOfSignalPoint(i, x, y);
        EXPECT_EQ(x, r.x) << r.column;
        EXPECT_EQ(y, r.y) << r.volts;
        EXPECT_EQ(Count(r.x, r.y), 1);
        ++i;
    }
    // 0.6 column left of the screen is not drawn.
    l->NewAddPoint_Or_NaN_OfSignal(T(-0.6), 5, 0.0);
    EXPECT_EQ(l->GetArrayOfPoints(5), 128);
    EXPECT_EQ(Count(1, 128), 1);
    EXPECT_THROW(l->NewAddPoint_Or_NaN_OfSignal(0, kMaxSignalPoints, 0.0), ERangeError);
    EXPECT_THROW(l->NewAddPoint_Or_NaN_OfSignal(0, -1, 0.0), ERangeError);
}

// A run of samples in one call lands where the samples one by one land, across
// the layer's chunks, with gaps, absent values and a step between indexes,
// and moves them again on the next pass. With the persistence ink, the pixels
// left behind are kept and shaded alike, and a pixel one sample of the run
// leaves and another takes stays live, out of the ink's index. Two passes
// without a look at the layer in between (the second pass) keep the pixels
// the first took and the second left, as the samples one by one do, and the
// screen is asked to show the trace area.
TEST_F(TTrace, ARunOfSamplesInOneCallLandsAsTheSamplesOneByOne)
{
    for (const TInkKind ink : {tikSimple, tikPersist}) {
        SCOPED_TRACE(ink == tikSimple ? "simple ink" : "persistence ink");
        l->ChangeKindOfSignalLayer(tpkPoint, 10, ink, 0);
        TTotalSignalLayer single(QStringLiteral("SignalLayer_Ch2"), 501, 257, 19, false);
        single.SetSignalOfLayer(1);
        single.SetSignalScreenAndRegisterSelfInIt(scr);
        single.SetLayerColorAndOpacity(0xFF00FF00u);
        single.ChangeKindOfSignalLayer(tpkPoint, 10, ink, 0);
        constexpr int kRun = 700, kStep = 3;
        // From left of the screen to beyond its right edge, past the band
        // where samples still get a column; rows clipped at top and bottom.
        const double dt = T(0.3), t0 = T(-4);
        std::vector<double> volts(kRun), held;
        const auto placeOneByOne = [&](const std::vector<double>& v) {
            single.NewBeginSignalPainting(kRun * kStep, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0);
            for (int q = 0, i = 2; q < kRun; ++q, i += kStep)
                single.NewAddPoint_Or_NaN_OfSignal(double(i) * dt + t0, i, v[size_t(q)]);
        };
        for (int pass = 0; pass < 4; ++pass) {
            for (int q = 0; q < kRun; ++q)
                volts[size_t(q)] =
                    q % 97 == 5 ? NAN : q % 89 == 7 ? kAbsentPoint : 5.3 * std::sin(q * (0.05 + 0.02 * pass));
            l->NewBeginSignalPainting(kRun * kStep, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0);
            const int copies = scr->WindowCopyCount();
            l->NewAddPoints(2, kStep, kRun, volts.data(), dt, t0);
            if (pass != 2) {
                ASSERT_EQ(scr->WindowCopyCount(), copies + 1) << "pass " << pass;
                EXPECT_EQ(scr->LastWindowCopy(), QRect(kLeftMargin + 1, 1, 499, 255)) << "pass " << pass;
            }
            // The other layer's pixels would have the screen look at this one.
            if (pass == 1) {
                held = volts;
                continue;
            }
            if (pass == 2) placeOneByOne(held);
            placeOneByOne(volts);
            for (int i = 0; i < kRun * kStep + 2; ++i) {
                int x = 0, y = 0, xSingle = 0, ySingle = 0;
                l->GetScreenCoordinatesOfSignalPoint(i, x, y);
                single.GetScreenCoordinatesOfSignalPoint(i, xSingle, ySingle);
                ASSERT_EQ(std::pair(x, y), std::pair(xSingle, ySingle)) << "pass " << pass << " sample " << i;
            }
            int kept = 0;
            for (int x = 0; x <= 500; ++x)
                for (int y = 0; y <= 256; ++y) {
                    ASSERT_EQ(Count(x, y), int(single.Cell(x, y))) << x << "," << y;
                    if (ink != tikPersist) continue;
                    const bool indexed = l->PersistInk()->IsIndexed(x, y);
                    ASSERT_EQ(indexed, single.PersistInk()->IsIndexed(x, y)) << x << "," << y;
                    ASSERT_FALSE(indexed && Count(x, y) != 0) << x << "," << y;
                    if (indexed) {
                        ASSERT_EQ(l->PersistInk()->KeptValue(x, y), single.PersistInk()->KeptValue(x, y));
                    }
                    kept += indexed;
                }
            if (ink == tikPersist && pass > 0) {
                EXPECT_GT(kept, 100) << "pass " << pass;
            }
        }
        EXPECT_THROW(l->NewAddPoints(kMaxSignalPoints - 2, 1, 3, volts.data(), dt, t0), ERangeError);
        // A run whose end lies beyond the last sample changes nothing, not
        // even its first chunk.
        std::vector<double> many(600, 1.0);
        EXPECT_THROW(l->NewAddPoints(kMaxSignalPoints - 500, 1, 600, many.data(), dt, t0), ERangeError);
        EXPECT_EQ(l->GetArrayOfPoints(kMaxSignalPoints - 500), 0);
        // A layer on no screen takes the last pass at once, to the same counts.
        TTotalSignalLayer alone(QStringLiteral("SignalLayer_Ch3"), 501, 257, 20, false);
        alone.ChangeKindOfSignalLayer(tpkPoint, 10, ink, 0);
        alone.NewBeginSignalPainting(kRun * kStep, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0);
        alone.NewAddPoints(2, kStep, kRun, volts.data(), dt, t0);
        EXPECT_FALSE(alone.PutOffWork());
        for (int x = 0; x <= 500; ++x)
            for (int y = 0; y <= 256; ++y) ASSERT_EQ(alone.Cell(x, y), l->Cell(x, y)) << x << "," << y;
        l->ClearMe();
        single.ClearMe();
        single.UnRegisterSelfFromScreen();
    }
}

// A run's pixels are those of its samples one by one on any scale and
// offset: the run works its pixels out several samples at a time, with
// every constant of the scale in play, and runs of every length leave
// samples to the one-at-a-time rule at their ends.
TEST_F(TTrace, ARunsPixelsAreThoseOfItsSamplesOneByOneOnEveryScale)
{
    TTotalSignalLayer single(QStringLiteral("SignalLayer_Ch2"), 501, 257, 19, false);
    single.SetSignalOfLayer(1);
    single.ChangeKindOfSignalLayer(tpkPoint, 0, tikSimple, 0);
    // Times in columns (50 a division) from the screen's left edge.
    const struct {
        double zeroVolts, position, voltsPerDiv, timePerDiv, leftTime, dtColumns, t0Columns;
        int first, step, count;
    } table[] = {
        {0.3, 1.5, 0.2, 2e-6, -1e-6, 0.13, -30.2, 5, 1, 4003},
        {-2.0, -3.0, 5.0, 1e-3, 0.5e-3, 1.7, -100.3, 0, 7, 331},
        {1e3, 0.0, 1e-3, 1e-9, 2e-9, 0.5, 480.25, 11, 2, 61},
        {0.0, 2.5, 0.05, 5e-6, 0.0, 0.9, -0.95, 3, 3, 17},
        {0.0, 0.0, 1.0, 1e-6, 0.0, 0.3, 498.6, 0, 1, 9},
        {-0.5, -1.0, 2.0, 1e-6, 0.0, 12.5, -2.0, 40, 40, 45},
        {0.1, 0.0, 1.0, 1e-6, 0.0, 1.0, 10.0, 7, 1, 1},
        {0.1, 0.0, 1.0, 1e-6, 0.0, 1.0, 10.0, 7, 1, 3},
        {0.1, 0.0, 1.0, 1e-6, 0.0, 1.0, 10.0, 7, 1, 7},
        // Every column inside the layer, forwards and backwards; and runs
        // inside but for a first or last column that rounds off the layer.
        {0.0, 0.5, 0.5, 1e-6, 0.0, 0.37, 20.3, 0, 1, 1201},
        {0.2, -1.0, 0.1, 2e-6, 1e-6, 0.11, 1.0, 4, 3, 700},
        {0.0, 0.0, 1.0, 1e-6, 0.0, -0.3, 490.0, 0, 1, 1500},
        {0.0, 0.0, 1.0, 1e-6, 0.0, 1.0, 0.3, 0, 1, 64},
        {0.0, 0.0, 1.0, 1e-6, 0.0, 1.0, 244.6, 0, 1, 256},
    };
    uint32_t seed = 2024;
    const auto uniform = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (size_t row = 0; row < std::size(table); ++row) {
        const auto& r = table[row];
        SCOPED_TRACE(row);
        const int length = r.first + (r.count - 1) * r.step + 1;
        const double column = r.timePerDiv / 50.0, dt = r.dtColumns * column, t0 = r.leftTime + r.t0Columns * column;
        // Up to seven divisions either side of the zero (rows clipped
        // beyond four), with gaps, absent samples and values far off.
        std::vector<double> volts(size_t(r.count));
        for (double& v : volts) {
            const double u = uniform();
            v = u < 0.03 ? NAN : u < 0.06 ? kAbsentPoint : u < 0.08 ? (u < 0.07 ? 1e300 : -INFINITY)
                                                                     : r.zeroVolts + (14 * uniform() - 7) * r.voltsPerDiv;
        }
        for (TTotalSignalLayer* layer : {l.get(), &single})
            layer->NewBeginSignalPainting(length, r.zeroVolts, r.position, r.voltsPerDiv, false, 0, r.timePerDiv,
                                          r.leftTime, false, 1.0);
        l->NewAddPoints(r.first, r.step, r.count, volts.data(), dt, t0);
        for (int q = 0, i = r.first; q < r.count; ++q, i += r.step)
            single.NewAddPoint_Or_NaN_OfSignal(double(i) * dt + t0, i, volts[size_t(q)]);
        for (int q = 0, i = r.first; q < r.count; ++q, i += r.step) {
            int x = 0, y = 0, xSingle = 0, ySingle = 0;
            l->GetScreenCoordinatesOfSignalPoint(i, x, y);
            single.GetScreenCoordinatesOfSignalPoint(i, xSingle, ySingle);
            ASSERT_EQ(std::pair(x, y), std::pair(xSingle, ySingle)) << "sample " << i << " volts " << volts[size_t(q)];
        }
    }
    single.ClearMe();
}

// Runs of consecutive samples (the layer's commonest form) and of every
// second or third sample, two or sixteen to a column, against a plain model
// of what they leave: the pixel of each sample by the placement rules, at
// the look the counts of the samples' last pixels, and with the persistence
// ink every pixel a sample had at the last look or took since, and no sample
// covers now, kept with the stamp of the runs. The runs have every length
// around the layer's chunks and groups, start at various samples, come one
// to three between two looks, repeat themselves (nothing moves), drop
// samples (row 0) and take them back, and reach off the screen. What the
// screen shows after each look is what composing it afresh shows.
TEST_F(TTrace, RunsPutOffUntilALookLeaveWhatAPlainModelOfTheirSamplesLeaves)
{
    constexpr int kSamples = 1300;
    // Column i / 2 - 20.25 (or, many samples to a column, i / 16 - 20 -
    // 1 / 32) and row 128 - k - 0.25 for k / 32 + 1 / 128 volt: never halfway
    // between two pixels.
    const auto columnOf = [](int i, bool dense) {
        const double c = dense ? i / 16.0 - 20.03125 : i * 0.5 - 20.25;
        if (c > -0.5 && c < 1) return 1;
        if (c > 499 && c < 500.5) return 499;
        if (c > 600 || c < -100) return -100;
        return int(std::lround(c));
    };
    const auto rowOf = [](double v) {
        if (std::isnan(v) || v == kAbsentPoint) return 0;
        const double y = 128 - v * 32;
        if (y < 1) return 1;
        if (y >= 255) return 255;
        return int(std::lround(y));
    };
    const auto voltsOf = [](int k) { return k / 32.0 + 1 / 128.0; };
    uint32_t seed = 7;
    const auto pick = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (const TInkKind ink : {tikSimple, tikPersist}) {
        SCOPED_TRACE(ink == tikSimple ? "simple ink" : "persistence ink");
        l->ChangeKindOfSignalLayer(tpkPoint, 10, ink, 0);
        // The pixel of each sample (a column only once it was placed).
        std::vector<int> sx(kSamples, 0), sy(kSamples, 0);
        std::vector<uint8_t> placed(kSamples, 0);
        std::vector<uint8_t> liveBefore(501 * 257, 0), taken(501 * 257, 0), indexed(501 * 257, 0);
        std::vector<uint32_t> kept(501 * 257, 0);
        std::vector<double> volts(kSamples);
        const auto inside = [](int x, int y) { return x >= 1 && x <= 499 && y >= 1 && y <= 255; };
        int first = 0, count = 0, step = 1;
        bool dense = false;
        for (int look = 0; look < 36; ++look) {
            const uint32_t stamp = 1000 + 10 * uint32_t(look);
            SetTekTime(stamp);
            // Every third look: runs of one step over the same samples with
            // other volts, so that pixels are taken and left again between
            // two looks.
            const bool sameSamples = look % 3 == 2;
            const int runs = sameSamples ? 2 + int(pick(3)) : 1 + int(pick(3));
            for (int r = 0; r < runs; ++r) {
                // Look 5 and the runs after the first of look 9 repeat the
                // last run: no sample moves.
                const bool repeat = look == 5 || (look == 9 && r > 0);
                static constexpr int kCounts[] = {1, 15, 16, 17, 31, 255, 256, 257, 700, 1300};
                if (!repeat) {
                    if (!sameSamples || r == 0) {
                        // Steps up to 40, as equivalent-time runs hand samples over.
                        step = sameSamples || pick(3) == 0 ? 2 + int(pick(39)) : 1;
                        dense = pick(3) == 0;
                        count = std::min(kCounts[pick(10)], (kSamples - 1) / step + 1);
                        first = int(pick(uint32_t(kSamples - (count - 1) * step)));
                    }
                    const int level = int(pick(200)) - 100, wave = int(pick(4)), flat = int(pick(3));
                    for (int q = 0; q < count; ++q) {
                        const int k = flat == 0 ? level : level + int(std::lround(wave * 20 * std::sin(q * 0.05))) +
                                                              int(pick(uint32_t(1 + 2 * wave))) - wave;
                        volts[size_t(q)] = pick(23) == 0 ? NAN : pick(29) == 0 ? kAbsentPoint : voltsOf(k);
                    }
                }
                Begin(kSamples);
                l->NewAddPoints(first, step, count, volts.data(), dense ? T(1 / 16.0) : T(0.5),
                                dense ? T(-20.03125) : T(-20.25));
                for (int q = 0; q < count; ++q) {
                    const int i = first + q * step;
                    sx[size_t(i)] = columnOf(i, dense);
                    sy[size_t(i)] = rowOf(volts[size_t(q)]);
                    placed[size_t(i)] = 1;
                    if (sy[size_t(i)] > 0 && inside(sx[size_t(i)], sy[size_t(i)]))
                        taken[size_t(sx[size_t(i)] * 257 + sy[size_t(i)])] = 1;
                }
            }
            // The look.
            scr->BMP();
            std::vector<int> counts(501 * 257, 0);
            for (int i = 0; i < kSamples; ++i)
                if (sy[size_t(i)] > 0 && inside(sx[size_t(i)], sy[size_t(i)]))
                    ++counts[size_t(sx[size_t(i)] * 257 + sy[size_t(i)])];
            for (size_t p = 0; p < counts.size(); ++p) {
                if (ink == tikPersist && counts[p] == 0 && (liveBefore[p] || taken[p])) {
                    kept[p] = stamp;
                    indexed[p] = 1;
                }
                if (counts[p] != 0) indexed[p] = 0;
                liveBefore[p] = counts[p] != 0;
                taken[p] = 0;
            }
            for (int i = 0; i < kSamples; ++i) {
                int x = 0, y = 0;
                l->GetScreenCoordinatesOfSignalPoint(i, x, y);
                if (!placed[size_t(i)]) x = 0;
                ASSERT_EQ(std::pair(x, y), std::pair(sx[size_t(i)], sy[size_t(i)])) << "look " << look << " sample " << i;
            }
            for (int x = 0; x <= 500; ++x)
                for (int y = 0; y <= 256; ++y) {
                    const size_t p = size_t(x * 257 + y);
                    ASSERT_EQ(Count(x, y), counts[p]) << "look " << look << " pixel " << x << "," << y;
                    if (ink != tikPersist) continue;
                    ASSERT_EQ(l->PersistInk()->IsIndexed(x, y), bool(indexed[p]))
                        << "look " << look << " pixel " << x << "," << y;
                    if (!indexed[p]) continue;
                    ASSERT_EQ(l->PersistInk()->KeptValue(x, y), kept[p]) << x << "," << y;
                    // Kept at this look or an earlier one, never aged: the first level.
                    ASSERT_EQ(l->PersistInk()->ShadeColour(p), l->PersistInk()->LevelColor(0)) << x << "," << y;
                }
            // The index's squares lead to every indexed pixel, and to no other.
            if (ink == tikPersist) {
                ASSERT_EQ(l->PersistInk()->IndexedPixelCount(), int(std::count(indexed.begin(), indexed.end(), 1)))
                    << "look " << look;
            }
            std::vector<TScreenColor> shown;
            for (int x = 0; x < 501 + 36; ++x)
                for (int y = 0; y < 257; ++y) shown.push_back(scr->BMP().GetSLPixels(x, y));
            scr->RecomposeScreen();
            for (int x = 0, k = 0; x < 501 + 36; ++x)
                for (int y = 0; y < 257; ++y, ++k)
                    ASSERT_EQ(shown[size_t(k)], scr->BMP().GetSLPixels(x, y)) << "look " << look << " " << x << "," << y;
        }
        l->ClearMe();
    }
}

// A frame prepared in slices settles a persistence layer in two pieces, and
// runs come in between (an ageing tick too): what it shows, counts and keeps
// is what settling at once where the first piece ran leaves, with the same
// runs after it.
TEST_F(TTrace, ASettlingInTwoPiecesLeavesWhatSettlingAtOnceLeaves)
{
    QWidget otherParent;
    TSignalScreen* const otherScr = NewScreen(otherParent);
    const std::unique_ptr<TTotalSignalLayer> otherLayer = NewLayer(otherScr);
    TTotalSignalLayer& other = *otherLayer;
    TTotalSignalLayer* const layers[2] = {l.get(), &other};
    for (TTotalSignalLayer* t : layers) t->ChangeKindOfSignalLayer(tpkPoint, 1.6, tikPersist, 0);
    uint32_t seed = 11;
    const auto noise = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 16) % 41) / 64.0 - 0.3125;
    };
    std::vector<double> volts(1000);
    // A run on both layers: every sample (step 1) or every 7th from an offset.
    const auto run = [&](int step, int first) {
        const int count = (1000 - first + step - 1) / step;
        for (int q = 0; q < count; ++q) volts[size_t(q)] = std::sin((first + q * step) * 0.02) + noise();
        for (TTotalSignalLayer* t : layers) {
            t->NewBeginSignalPainting(1000, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0);
            t->NewAddPoints(first, step, count, volts.data(), T(0.5), T(0));
        }
    };
    uint32_t now = 1000;
    for (const bool strided : {false, true})
        for (const bool ageing : {false, true})
            for (int look = 0; look < 6; ++look) {
                SCOPED_TRACE(testing::Message() << (strided ? "strided" : "step 1") << (ageing ? ", ageing" : "")
                                                << ", look " << look);
                SetTekTime(now += 7);
                for (int r = 0; r < 5; ++r) run(strided ? 7 : 1, strided ? r % 7 : 0);
                // The first piece on one, the whole settling on the other.
                ASSERT_FALSE(l->SettleSlice());
                EXPECT_TRUE(l->SettleRest());
                other.Settle();
                ASSERT_FALSE(other.SettleRest());
                // Runs, and a tick of the ink, before the second piece.
                SetTekTime(now += 7);
                run(strided ? 7 : 1, 3);
                if (ageing) {
                    // The tick keeps what the first piece left first.
                    for (TTotalSignalLayer* t : layers) t->SostaritjTochki(false);
                } else {
                    EXPECT_TRUE(l->SettleSlice());
                }
                EXPECT_FALSE(l->SettleRest());
                for (int x = 0; x <= 500; ++x)
                    for (int y = 0; y <= 256; ++y) {
                        ASSERT_EQ(l->Cell(x, y), other.Cell(x, y)) << x << "," << y;
                        const bool indexed = other.PersistInk()->IsIndexed(x, y);
                        ASSERT_EQ(l->PersistInk()->IsIndexed(x, y), indexed) << x << "," << y;
                        if (indexed) {
                            ASSERT_EQ(l->PersistInk()->KeptValue(x, y), other.PersistInk()->KeptValue(x, y));
                        }
                    }
                for (int x = 0; x < 501 + 36; ++x)
                    for (int y = 0; y < 257; ++y)
                        ASSERT_EQ(scr->BMP().GetSLPixels(x, y), otherScr->BMP().GetSLPixels(x, y)) << x << "," << y;
            }
    other.ClearMe();
    other.UnRegisterSelfFromScreen();
}

// Samples given their pixels plainly between runs put off (one by one,
// faded, cleared), then put off again before the next look: the look moves
// each from the pixel the counts hold, the one it got plainly. Two samples
// to a column and a few rows, so that samples often share a pixel and a move
// from a wrong pixel takes a count from another sample.
TEST_F(TTrace, SamplesGivenPixelsPlainlyBetweenRunsPutOffMoveOnFromThem)
{
    constexpr int kSamples = 400, kStep = 8;
    // Column i / 2 + 20.1 rounded (samples 2c and 2c + 1 share one), row 128
    // - k for k / 32 + 1 / 128 volt.
    const double dt = T(0.5), t0 = T(20.1);
    const auto columnOf = [](int i) { return int(std::lround(i * 0.5 + 20.1)); };
    const auto voltsOf = [](int k) { return k / 32.0 + 1 / 128.0; };
    uint32_t seed = 5;
    const auto pick = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    enum TPlain { tpOneByOne, tpFade, tpClear };
    for (const TInkKind ink : {tikSimple, tikPersist})
        for (const TPlain plain : {tpOneByOne, tpFade, tpClear}) {
            SCOPED_TRACE(testing::Message() << (ink == tikSimple ? "simple ink" : "persistence ink") << ", "
                                            << (plain == tpOneByOne   ? "one by one"
                                                : plain == tpFade ? "faded"
                                                                  : "cleared"));
            l->ChangeKindOfSignalLayer(tpkPoint, 10, ink, 0);
            std::vector<int> sy(kSamples, 0);
            std::vector<double> volts(kSamples / kStep);
            Begin(kSamples);
            const auto runs = [&] {
                for (int r = 0; r < 3; ++r) {
                    const int first = int(pick(kStep));
                    for (int q = 0, i = first; i < kSamples; ++q, i += kStep) {
                        const int k = int(pick(4));
                        volts[size_t(q)] = voltsOf(k);
                        sy[size_t(i)] = 128 - k;
                    }
                    l->NewAddPoints(first, kStep, kSamples / kStep, volts.data(), dt, t0);
                }
            };
            const auto check = [&](int look) {
                scr->BMP();
                std::vector<int> counts(501 * 257, 0);
                for (int i = 0; i < kSamples; ++i)
                    if (sy[size_t(i)] > 0) ++counts[size_t(columnOf(i) * 257 + sy[size_t(i)])];
                for (int x = 0; x <= 500; ++x)
                    for (int y = 0; y <= 256; ++y)
                        ASSERT_EQ(Count(x, y), counts[size_t(x * 257 + y)])
                            << "look " << look << " pixel " << x << "," << y;
            };
            for (int look = 0; look < 8; ++look) {
                runs();
                ASSERT_NO_FATAL_FAILURE(check(2 * look));
                if (plain == tpOneByOne) {
                    for (int i = 0; i < kSamples; ++i) {
                        if (pick(3) != 0) continue;
                        const int k = int(pick(4));
                        l->NewAddPoint_Or_NaN_OfSignal(double(i) * dt + t0, i, voltsOf(k));
                        sy[size_t(i)] = 128 - k;
                    }
                } else {
                    if (plain == tpFade) l->FadeLiveGraph();
                    else l->ClearMe();
                    std::fill(sy.begin(), sy.end(), 0);
                }
                // The runs put off come before any look.
                runs();
                ASSERT_NO_FATAL_FAILURE(check(2 * look + 1));
            }
            l->ClearMe();
        }
}

// Equivalent-time runs (40 samples at step 40) far more between two looks
// than samples, as when the screen is not looked at for a while: every pixel
// a sample took on the way and none covers at the look is kept with the
// stamp of the runs, and only those.
TEST_F(TTrace, ManyStridedRunsBetweenTwoLooksKeepEveryPixelLeftOnTheWay)
{
    constexpr int kSamples = 1600, kStep = 40, kCount = kSamples / kStep;
    l->ChangeKindOfSignalLayer(tpkPoint, 10, tikPersist, 0);
    // Column i / 4 + 50.1 rounded, row 128 - k for k / 32 + 1 / 128 volt.
    const double dt = T(0.25), t0 = T(50.1);
    const auto pixelOf = [](int i, int k) { return size_t(std::lround(i * 0.25 + 50.1) * 257 + 128 - k); };
    uint32_t seed = 3;
    const auto pick = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::vector<size_t> at(kSamples, 0);
    std::vector<uint8_t> liveBefore(501 * 257, 0), taken(501 * 257, 0);
    std::vector<uint32_t> kept(501 * 257, 0);
    std::vector<double> volts(kCount);
    Begin(kSamples);
    for (int look = 0; look < 4; ++look) {
        const uint32_t stamp = 1000 + 10 * uint32_t(look);
        SetTekTime(stamp);
        const int runs = look % 2 == 0 ? 40 : 1200;
        for (int r = 0; r < runs; ++r) {
            const int first = int(pick(kStep));
            for (int q = 0, i = first; q < kCount; ++q, i += kStep) {
                const int k = int(pick(40)) - 20;
                volts[size_t(q)] = k / 32.0 + 1 / 128.0;
                at[size_t(i)] = pixelOf(i, k);
                taken[at[size_t(i)]] = 1;
            }
            l->NewAddPoints(first, kStep, kCount, volts.data(), dt, t0);
        }
        scr->BMP();
        std::vector<int> counts(501 * 257, 0);
        for (int i = 0; i < kSamples; ++i)
            if (at[size_t(i)] != 0) ++counts[at[size_t(i)]];
        for (size_t p = 0; p < counts.size(); ++p) {
            if (counts[p] == 0 && (liveBefore[p] || taken[p])) kept[p] = stamp;
            if (counts[p] != 0) kept[p] = 0;
            liveBefore[p] = counts[p] != 0;
            taken[p] = 0;
            const int x = int(p / 257), y = int(p % 257);
            ASSERT_EQ(Count(x, y), counts[p]) << "look " << look << " pixel " << x << "," << y;
            ASSERT_EQ(l->PersistInk()->IsIndexed(x, y), kept[p] != 0) << "look " << look << " pixel " << x << "," << y;
            if (kept[p] != 0) {
                ASSERT_EQ(l->PersistInk()->KeptValue(x, y), kept[p]) << x << "," << y;
            }
        }
    }
}

// A pixel kept and faded, then taken and left again between two looks at the
// screen, shows the first level of the ink again.
TEST_F(TTrace, APixelTakenAndLeftBetweenTwoLooksShowsTheFirstLevelAgain)
{
    l->ChangeKindOfSignalLayer(tpkPoint, 1.6, tikPersist, 0);
    SetTekTime(1000);
    const auto run = [this](double volts) {
        Begin(4);
        const std::vector<double> v(4, volts);
        l->NewAddPoints(0, 1, 4, v.data(), T(100), T(100));
    };
    // Column 100, 1 V: row 96.
    const auto shown = [this] { return scr->BMP().GetSLPixels(100 + kLeftMargin, 96); };
    const TScreenColor empty = shown();
    run(1.0);
    const TScreenColor live = shown();
    run(0.0);
    const TScreenColor fresh = shown();
    SetTekTime(1050);
    l->SostaritjTochki(false);
    const TScreenColor faded = shown();
    ASSERT_EQ(std::set<TScreenColor>({empty, live, fresh, faded}).size(), 4u);
    run(1.0);
    run(0.0);
    EXPECT_EQ(shown(), fresh);
}

// Samples arriving faster than the monitor shows them: the screen is painted
// at most once a frame, and once they stop, what the window shows catches up
// with the last of them within a few frames, without a look at the screen.
TEST_F(TTrace, AFastTraceIsShownOnceAFrameAndCatchesUp)
{
    l->ChangeKindOfSignalLayer(tpkPoint, 1.6, tikPersist, 0);
    parent.resize(501 + 36, 257);
    {
        // The paints of the showing are not counted.
        testsupport::TPaintCounter<> shown;
        scr->installEventFilter(&shown);
        parent.show();
        ASSERT_TRUE(testsupport::WaitFor([&] { return shown.Most() >= 1; })) << "the screen's first paint";
    }
    testsupport::TPaintCounter<> count;
    scr->installEventFilter(&count);
    QElapsedTimer clock;
    std::vector<double> volts(400);
    const auto run = [&](double level) {
        Begin(400);
        for (size_t q = 0; q < volts.size(); ++q) volts[q] = level + 0.5 * std::sin(double(q) * 0.1 + level);
        l->NewAddPoints(0, 1, 400, volts.data(), T(1), T(50));
    };
    int runs = 0;
    clock.start();
    // Several runs per turn of the event loop, and on until there are many
    // more runs than frames and a few frames were shown: a loaded machine
    // turns the loop slowly.
    const auto enough = [&] {
        return clock.elapsed() >= 200 && runs > 2 * (double(clock.elapsed()) / 16.7 + 2) && count.Most() >= 3;
    };
    while (!enough() && clock.elapsed() < testsupport::kGuardMs) {
        for (int i = 0; i < 4; ++i) run(-2.0 + 0.01 * (++runs % 400));
        QCoreApplication::processEvents();
    }
    const double ms = double(clock.elapsed());
    EXPECT_GT(runs, 2 * (ms / 16.7 + 2));  // otherwise the test shows nothing
    EXPECT_LE(count.Most(), ms / 16.7 + 2);
    EXPECT_GE(count.Most(), 3);
    // The last run, a flat line two divisions up (row 64), shown within a few frames.
    const int paintsBefore = count.Most();
    Begin(400);
    std::fill(volts.begin(), volts.end(), 2.0);
    l->NewAddPoints(0, 1, 400, volts.data(), T(1), T(50));
    const auto colourShown = [&](int x) {
        const QImage shown = parent.screen()->grabWindow(parent.winId()).toImage();
        return shown.isNull() ? 0u : QRgbToColorWord(shown.pixel(scr->mapTo(&parent, QPoint(x + kLeftMargin, 64))));
    };
    // Earlier runs persist, and the last of them reach row 64 here and there:
    // the wait is over only when all the columns looked at show the flat line.
    const auto allShown = [&] {
        for (const int x : {60, 200, 440})
            if ((colourShown(x) & 0xFFFFFFu) != 0x00FFFFu) return false;
        return true;
    };
    constexpr int kFewFrames = 10;
    ASSERT_TRUE(testsupport::WaitFor([&] { return allShown() || count.Most() >= paintsBefore + kFewFrames; }))
        << "neither the flat line nor another paint of the screen after the last run";
    EXPECT_TRUE(allShown()) << "not caught up after " << count.Most() - paintsBefore << " paints";
    const QImage shown = parent.screen()->grabWindow(parent.winId()).toImage();
    ASSERT_FALSE(shown.isNull());
    for (const int x : {60, 200, 440}) {
        const QPoint at = scr->mapTo(&parent, QPoint(x + kLeftMargin, 64));
        const uint32_t colour = QRgbToColorWord(shown.pixel(at)) & 0xFFFFFFu;
        EXPECT_EQ(colour, uint32_t(scr->BMP().GetSLPixels(x + kLeftMargin, 64))) << x;
        EXPECT_EQ(colour, 0x00FFFFu) << x;  // the trace colour
    }
}

TEST_F(TTrace, AZeroTimeScaleDrawsNothingInsteadOfPilingSamplesOnOneColumn)
{
    Begin(10, 0.0);
    for (int i = 0; i < 10; ++i) l->NewAddPoint_Or_NaN_OfSignal(i * 1e-7, i, 0.0);
    EXPECT_FALSE(l->ExistPointInRegion(0, 500, 0, 256));
    // Scales that are not numbers draw nothing either (and no zero label).
    const double nan = std::nan("");
    l->NewBeginSignalPainting(10, 0.0, nan, nan, true, 0.0, 1e-6, 0.0, false, 1.0);
    for (int i = 0; i < 10; ++i) l->NewAddPoint_Or_NaN_OfSignal(T(10 * i), i, 0.5);
    EXPECT_FALSE(l->ExistPointInRegion(0, 500, 0, 256));
    EXPECT_EQ(l->GetZeroY(), -1);
    EXPECT_EQ(l->GetTrigY(), -1);
    // A later pass with a real scale draws again.
    Begin(10);
    l->NewAddPoint_Or_NaN_OfSignal(T(40), 0, 0.0);
    EXPECT_EQ(Count(40, 128), 1);
}

TEST_F(TTrace, ANewPassMovesSamplesAndOnlyAScaleChangeClears)
{
    Begin(3);
    l->NewAddPoint_Or_NaN_OfSignal(T(10), 0, 0.0);
    l->NewAddPoint_Or_NaN_OfSignal(T(20), 1, 0.0);
    l->NewAddPoint_Or_NaN_OfSignal(T(30), 2, 0.0);
    // Same length and scales: nothing is cleared; a sample moved leaves its old pixel.
    Begin(3);
    EXPECT_EQ(Count(10, 128), 1);
    l->NewAddPoint_Or_NaN_OfSignal(T(10), 0, 1.0);
    EXPECT_EQ(Count(10, 128), 0);
    EXPECT_EQ(Count(10, 96), 1);
    EXPECT_EQ(scr->BMP().GetSLPixels(10 + kLeftMargin, 128), 0);
    EXPECT_EQ(scr->BMP().GetSLPixels(10 + kLeftMargin, 96), 0x00FFFF);
    // An absent sample leaves its pixel and draws nothing: a gap.
    l->NewAddPoint_Or_NaN_OfSignal(T(20), 1, kAbsentPoint);
    EXPECT_EQ(Count(20, 128), 0);
    EXPECT_EQ(l->GetArrayOfPoints(1), 0);
    // A time per division changed by more than 1e-15 s clears before drawing.
    Begin(3, 1e-6 + 1e-14);
    EXPECT_FALSE(l->ExistPointInRegion(0, 500, 0, 256));
    EXPECT_EQ(scr->BMP().GetSLPixels(30 + kLeftMargin, 128), 0);
    l->NewAddPoint_Or_NaN_OfSignal(T(30), 2, 0.0);
    // A different record length clears too.
    Begin(4, 1e-6 + 1e-14);
    EXPECT_FALSE(l->ExistPointInRegion(0, 500, 0, 256));
}

TEST_F(TTrace, SharedPixelsCountTheirSamples)
{
    Begin(2);
    l->NewAddPoint_Or_NaN_OfSignal(T(50), 0, 0.0);
    l->NewAddPoint_Or_NaN_OfSignal(T(50), 1, 0.0);
    EXPECT_EQ(Count(50, 128), 2);
    l->NewAddPoint_Or_NaN_OfSignal(T(60), 0, 0.0);
    EXPECT_EQ(Count(50, 128), 1);
    EXPECT_EQ(scr->BMP().GetSLPixels(50 + kLeftMargin, 128), 0x00FFFF);  // still shown
    l->NewAddPoint_Or_NaN_OfSignal(T(60), 1, 0.0);
    EXPECT_EQ(Count(50, 128), 0);
    EXPECT_EQ(scr->BMP().GetSLPixels(50 + kLeftMargin, 128), 0);  // released once, gone
    EXPECT_EQ(Count(60, 128), 2);
    // Fading the live trace with the simple ink removes it at once.
    l->FadeLiveGraph();
    EXPECT_EQ(Count(60, 128), 0);
    EXPECT_EQ(scr->BMP().GetSLPixels(60 + kLeftMargin, 128), 0);
}

TEST_F(TTrace, DotsOfThreeByThreeOnlyWithThreeColumnsPerSample)
{
    l->SetEnPoint3x3(true);
    const struct {
        int n;
        double zoom;
        bool dots;
    } table[] = {{166, 1, true}, {167, 1, false}, {332, 2, true}, {333, 2, false}};
    for (const auto& r : table) {
        Begin(r.n, 1e-6, 0, r.zoom);
        EXPECT_EQ(l->PaintedPoint3x3(), r.dots) << r.n << " at zoom " << r.zoom;
    }
    Begin(10);
    l->NewAddPoint_Or_NaN_OfSignal(T(100), 0, 0.0);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) EXPECT_EQ(Count(100 + dx, 128 + dy), 1);
    // Moving one column right: the shared six pixels keep their count.
    l->NewAddPoint_Or_NaN_OfSignal(T(101), 0, 0.0);
    EXPECT_EQ(Count(99, 128), 0);
    EXPECT_EQ(Count(100, 128), 1);
    EXPECT_EQ(Count(102, 129), 1);
    // A dot at the edge is cut to the drawable area.
    l->NewAddPoint_Or_NaN_OfSignal(T(250), 1, 10.0);
    EXPECT_EQ(Count(250, 1), 1);
    EXPECT_EQ(Count(250, 2), 1);
    EXPECT_EQ(Count(250, 0), 0);
    l->ClearMe();
    EXPECT_FALSE(l->ExistPointInRegion(0, 500, 0, 256));
}

TEST_F(TTrace, ZeroAndTriggerLabelsPointOffScreenLevels)
{
    // Position +5 divisions puts the zero line above the screen: up arrow on rows 1..8.
    Begin(10, 1e-6, 5.0, 1, true, -10.0);
    EXPECT_EQ(l->GetZeroY(), -2);
    EXPECT_EQ(l->GetTrigY(), -3);
    int top = 1000, bottom = -1;
    for (int c = 0; c < kLeftMargin; ++c)
        for (int y = 0; y <= 256; ++y)
            if (scr->BMP().GetSLPixels(c, y) != 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 8);
    // The trigger label below the screen ends on row FYLast - 1 and occupies zone columns 1..14.
    bottom = -1;
    for (int c = 0; c < 15; ++c)
        for (int y = 0; y <= 256; ++y)
            if (l->IsThereTriggerImage(c, y)) {
                EXPECT_GE(c, 1);
                bottom = std::max(bottom, y);
            }
    EXPECT_EQ(bottom, 255);
    EXPECT_NE(scr->BMP().GetSLPixels(kLeftMargin + 500 + 12, 255 - 4), 0);  // the T's stem

    // In range: the zero label is centred on the zero row with a right arrow.
    Begin(10, 1e-6, 0.0, 1, true, 1.0);
    EXPECT_EQ(l->GetZeroY(), 128);
    EXPECT_EQ(l->GetTrigY(), 96);
    EXPECT_TRUE(l->NearyZeroLabel(0, -3, 128));
    EXPECT_FALSE(l->NearyZeroLabel(2, -3, 140));
    EXPECT_TRUE(l->NearyTriggerLabel(1, 500 + 7, 96));
}

TEST_F(TTrace, DraggingTheTriggerLabelSetsTheLevelOfItsRow)
{
    Begin(10, 1e-6, 0.0, 1, true, 0.0);
    l->MoveTriggerLabel(64);  // two divisions above the middle
    EXPECT_DOUBLE_EQ(GetTrigLevel(0), 2.0);
    SetTrigLevel(0, 0.0);
}

TEST(XYTraceTest, PointPairsTakeRowFromOneSignalAndColumnFromTheOther)
{
    QWidget parent;
    auto* scr = new TSignalScreen(&parent);
    scr->SetXY(true);
    scr->SetDimensionAndScreenColor(0, 0, 257, 257);
    TTotalSignalLayer xy(QStringLiteral("XY-SignalLayer"), 257, 257, 18, true);
    xy.SetSignalOfLayer(12);
    xy.SetSignalScreenAndRegisterSelfInIt(scr);
    xy.SetLayerColorAndOpacity(0xFFFFFFFFu);
    xy.ChangeKindOfSignalLayer(tpkPoint, 0, tikSimple, 0);
    xy.BeginXY_SignalPainting(3, 0.0, 0.0, 1.0, 3, 0.0, 0.0, 2.0);  // 32 rows per volt, 16 columns per volt
    const struct {
        double y, x;
        int row, column;
    } table[] = {{1.0, 2.0, 96, 160}, {-10.0, -1.0, 255, 112}, {0.0, 100.0, 128, 255}};
    for (int i = 0; i < 3; ++i) {
        xy.Add_XY_PointOfSignal(i, table[i].y, i, table[i].x);
        int x = 0, y = 0;
        xy.GetScreenCoordinatesOfSignalPoint(i, x, y);
        EXPECT_EQ(y, table[i].row) << i;
        EXPECT_EQ(x, table[i].column) << i;
        EXPECT_EQ(scr->BMP().GetSLPixels(x, y), 0xFFFFFF) << i;  // no margins on the XY screen
    }
    // A longer record starts from an empty layer.
    xy.BeginXY_SignalPainting(4, 0.0, 0.0, 1.0, 4, 0.0, 0.0, 2.0);
    EXPECT_FALSE(xy.ExistPointInRegion(0, 256, 0, 256));
    xy.UnRegisterSelfFromScreen();
}

TEST_F(TTrace, VectorsWithColourGradingAreRefused)
{
    try {
        l->ChangeKindOfSignalLayer(tpkVector, 0, tikGradient, 0);
        FAIL() << "accepted";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Text(), QStringLiteral("Недопустимая комбинация"));
    }
    // The vector plotter brightens the samples over their joining lines.
    l->ChangeKindOfSignalLayer(tpkVector, 0, tikSimple, 0);
    EXPECT_EQ(l->SignalPointsColorAndOpacity(), 0xFF00FFFFu);
    l->SetLayerColorAndOpacity(0xFF464646u);
    EXPECT_EQ(l->SignalPointsColorAndOpacity(), 0xFF646464u);  // 70 / 0.7 = 100
}

} // namespace
