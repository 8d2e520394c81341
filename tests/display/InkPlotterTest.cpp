// Inks and plotters of a trace layer: persistence ageing on the display clock,
// infinite persistence, colour grading by hit density, refresh of the grade
// picture, and the vector plotter joining samples and breaking at gaps.
#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <memory>
#include <vector>

#include "display/Inks.h"
#include "display/Plotters.h"
#include "display/SignalScreen.h"
#include "display/TraceLayer.h"
#include "platform/Errors.h"
#include "waveforms/BaseTypes.h"

namespace {

// Layer 501 x 257: FXLast 500 (50 columns per division), FYLast 256 (row 128 is 0 V, 32 rows per volt).
struct TInkLayer : ::testing::Test {
    QWidget parent;
    TSignalScreen* scr = nullptr;
    std::unique_ptr<TTotalSignalLayer> l;
    int H = 257;  // rows of the layer
    static constexpr uint32_t kColour = 0xFF406080u;
    void SetUp() override
    {
        SetTekTime(1000);
        Make(257);
    }
    // A layer of the given height on a screen of its own, in place of the last.
    void Make(int height)
    {
        if (l) {
            l->ClearMe();
            l->UnRegisterSelfFromScreen();
        }
        H = height;
        scr = new TSignalScreen(&parent);
        scr->SetDimensionAndScreenColor(0, 0, 501 + 36, H);
        scr->FillScrWithDefaultColor();
        l = std::make_unique<TTotalSignalLayer>(QStringLiteral("SignalLayer_Ch1"), 501, H, 18, false);
        l->SetSignalOfLayer(0);
        l->SetSignalScreenAndRegisterSelfInIt(scr);
        l->SetLayerColorAndOpacity(kColour);
    }
    void TearDown() override
    {
        l->ClearMe();
        l->UnRegisterSelfFromScreen();
    }
    void Kind(TPlotterKind p, TInkKind i, double persist = 2.0, double refresh = 0.0)
    {
        l->ChangeKindOfSignalLayer(p, persist, i, refresh);
    }
    void Begin(int n) { l->NewBeginSignalPainting(n, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0); }
    // Sample i at screen column x and row y (NaN row: absent).
    void Put(int i, int x, double y)
    {
        const double volts = std::isnan(y) ? kAbsentPoint : (128.0 - y) / 32.0;
        l->NewAddPoint_Or_NaN_OfSignal(x / 5e7, i, volts);
    }
    uint32_t Colour(int x, int y) const { return l->GetColorOfPoint(x * H + y, x, y); }
    int Level(int x, int y) const
    {
        const uint32_t v = l->PersistInk()->KeptValue(x, y);
        return v == 0 ? -1 : int(v >> 28);
    }
    void Tick(uint32_t t)
    {
        SetTekTime(t);
        l->SostaritjTochki(false);
    }
    void AgeAgainstAPlainModel();
};

TEST_F(TInkLayer, PersistencePixelsFadeOneLevelPerStepAndVanishAfterThePersistenceTime)
{
    const struct {
        double seconds;
        uint32_t step;     // clock units per level
        uint32_t goneAge;  // first age (10 ms units) at which the pixel has gone
    } table[] = {{2.0, 12, 193}, {1.6, 10, 161}};
    for (const auto& r : table) {
        Kind(tpkPoint, tikPersist, r.seconds);
        SetTekTime(1000);
        Begin(1);
        Put(0, 100, 128);
        Put(0, 100, 96);  // the sample leaves (100, 128) at clock 1000
        ASSERT_EQ(Level(100, 128), 0);
        EXPECT_EQ(Colour(100, 128), l->PersistInk()->LevelColor(0));
        int level = 0;
        uint32_t age = 1;
        for (; age < 400 && Level(100, 128) >= 0; ++age) {
            Tick(1000 + age);
            const int now = Level(100, 128);
            if (now == level + 1) {
                // Level L is reached once older than L steps.
                EXPECT_EQ(age, uint32_t(now) * r.step + 1) << r.seconds;
                level = now;
            }
        }
        EXPECT_EQ(level, 15) << r.seconds;
        EXPECT_EQ(age - 1, r.goneAge) << r.seconds;
        EXPECT_EQ(Colour(100, 128), 0u);
        EXPECT_EQ(l->PersistInk()->IndexedPixelCount(), 0);
        Kind(tpkPoint, tikSimple);
    }
    // The level colours of an opaque trace colour keep its RGB and lose opacity.
    Kind(tpkPoint, tikPersist, 2.0);
    const uint32_t opacity[16] = {246, 237, 228, 220, 212, 204, 197, 190, 183, 176, 170, 164, 158, 152, 147, 142};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(l->PersistInk()->LevelColor(i), (opacity[i] << 24) | (kColour & 0xFFFFFF));
}

// Many kept pixels of various stamps and levels, in every band of a column
// (the first and the last row, the last band cut by the bottom, the first
// and last columns), some kept again on the way, aged by ticks at uneven
// times against a plain model: a pixel older than its level's steps moves a
// level on, the last level to nothing, a clear drops all. What the screen
// shows after each tick is what composing it afresh shows. Heights: a
// column of fewer than 64 bands, and one of more, whose last band is cut.
TEST_F(TInkLayer, KeptPixelsAgeAsAPlainModelOfTheirStampsAndLevels)
{
    for (const int height : {257, 700}) {
        SCOPED_TRACE(height);
        if (height != H) Make(height);
        ASSERT_NO_FATAL_FAILURE(AgeAgainstAPlainModel());
    }
}

void TInkLayer::AgeAgainstAPlainModel()
{
    SetTekTime(1000);
    Kind(tpkPoint, tikPersist, 1.6);  // 10 clock units a level
    TPersistInk* ink = l->PersistInk();
    uint32_t seed = 99;
    const auto pick = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::vector<int> columns = {0, 1, 7, 8, 9, 63, 64, 250, 499, 500};
    for (int k = 0; k < 10; ++k) columns.push_back(10 + int(pick(480)));
    // The model: per pixel of the columns, its stamp and level (-1: nothing kept).
    struct TKept {
        uint32_t stamp = 0;
        int level = -1;
    };
    std::vector<std::vector<TKept>> model(columns.size(), std::vector<TKept>(size_t(H)));
    uint32_t now = 1000;
    const auto keep = [&](size_t c, int y) {
        SetTekTime(now);
        ink->PixelFades(columns[c], y, uint32_t(columns[c] * H + y));
        model[c][size_t(y)] = {now, 0};
    };
    for (; now < 1160; now += 1 + pick(9))
        for (size_t c = 0; c < columns.size(); ++c)
            for (int y = 0; y < H; ++y)
                if (pick(40) == 0 || (y == H - 1 && pick(4) == 0)) keep(c, y);
    const auto check = [&](const char* when) {
        int held = 0;
        for (size_t c = 0; c < columns.size(); ++c)
            for (int y = 0; y < H; ++y) {
                const TKept& m = model[c][size_t(y)];
                const uint32_t value = m.level < 0 ? 0 : (uint32_t(m.level) << 28) | m.stamp;
                ASSERT_EQ(ink->KeptValue(columns[c], y), value) << when << " " << columns[c] << "," << y;
                ASSERT_EQ(ink->IsIndexed(columns[c], y), m.level >= 0) << when << " " << columns[c] << "," << y;
                held += m.level >= 0;
            }
        EXPECT_EQ(ink->IndexedPixelCount(), held) << when;
        std::vector<TScreenColor> shown;
        for (const int x : columns)
            for (int y = 0; y < H; ++y) shown.push_back(scr->BMP().GetSLPixels(x + kLeftMargin, y));
        scr->RecomposeScreen();
        size_t k = 0;
        for (const int x : columns)
            for (int y = 0; y < H; ++y, ++k)
                ASSERT_EQ(shown[k], scr->BMP().GetSLPixels(x + kLeftMargin, y)) << when << " " << x << "," << y;
    };
    for (int tick = 0; tick < 40; ++tick) {
        now += 1 + pick(25);
        SetTekTime(now);
        l->SostaritjTochki(false);
        for (auto& column : model)
            for (TKept& m : column) {
                if (m.level < 0 || now - m.stamp <= 10 * uint32_t(m.level + 1)) continue;
                m.level = m.level == 15 ? -1 : m.level + 1;
            }
        ASSERT_NO_FATAL_FAILURE(check("tick"));
        // Some pixels kept again: the first level, from now.
        for (int k = 0; k < 30; ++k) keep(pick(uint32_t(columns.size())), int(pick(H)));
    }
    l->SostaritjTochki(true);
    for (auto& column : model)
        for (TKept& m : column) m.level = -1;
    ASSERT_NO_FATAL_FAILURE(check("clear"));
}

TEST_F(TInkLayer, InfinitePersistenceKeepsPointsAndSurvivesTheStampRange)
{
    Kind(tpkPoint, tikPersist, 1e6);  // limited to 160,000 s
    EXPECT_EQ(l->PersistInk()->PersistanceTime(), 16000000u);
    Begin(1);
    Put(0, 50, 60);
    Put(0, 50, 70);
    for (uint32_t t = 1000; t < 1000 + 15999000; t += 1000000) Tick(t);
    Tick(1000 + 15999999);
    EXPECT_GE(Level(50, 60), 0);  // still there after about 44 hours
    for (int i = 0; i < 17; ++i) Tick(1000 + 16000001 + i);
    EXPECT_EQ(Level(50, 60), -1);

    // A pixel left just before the 28-bit stamp wraps still ages by its true age.
    l->ClearMe();
    l->SetPersistanceTime(2.0);
    SetTekTime((1u << 28) - 5);
    Begin(1);
    Put(0, 60, 60);
    Put(0, 60, 70);
    Tick((1u << 28) + 5);
    EXPECT_EQ(Level(60, 60), 0);
    Tick((1u << 28) + 20);
    EXPECT_EQ(Level(60, 60), 1);
}

// Keeping a word of rows at once: each row set takes the stamp at the first
// level and joins the index (a band already held, one empty, the word cut by
// the bottom), the answer names the rows whose shade changed, and the index
// holds the rows kept and no others, as the walk of its squares finds them.
TEST_F(TInkLayer, KeepRowsStampsAndIndexesTheRowsOfAWord)
{
    Kind(tpkPoint, tikPersist, 1.6);  // 10 clock units a level
    TPersistInk* ink = l->PersistInk();
    SetTekTime(1000);
    ink->PixelFades(40, 9, uint32_t(40 * H + 9));  // band 1 of column 40 already held
    Tick(1015);                                    // and at the second level
    ASSERT_EQ(Level(40, 9), 1);
    const struct {
        int x, y0;
        uint64_t rows, changed;
        uint32_t stamp;
    } table[] = {
        {40, 0, (1ull << 0) | (1ull << 9) | (1ull << 63), (1ull << 0) | (1ull << 9) | (1ull << 63), 2000},
        {40, 0, (1ull << 0) | (1ull << 10), 1ull << 10, 2001},  // row 0 shows the first level already
        {41, 192, ~0ull, ~0ull, 2002},                         // every band of the word
        {40, 256, 1, 1, 2003},                                 // the last row, alone in its word
    };
    std::vector<std::vector<uint32_t>> model(2, std::vector<uint32_t>(size_t(H), 0));
    model[0][9] = ink->KeptValue(40, 9);
    for (const auto& r : table) {
        SCOPED_TRACE(r.stamp);
        EXPECT_EQ(ink->KeepRows(r.x, r.y0, r.rows, r.stamp), r.changed);
        for (int k = 0; k < 64; ++k)
            if ((r.rows >> k) & 1) model[size_t(r.x - 40)][size_t(r.y0 + k)] = r.stamp;
        int held = 0;
        for (int c = 0; c < 2; ++c)
            for (int y = 0; y < H; ++y) {
                const uint32_t v = model[size_t(c)][size_t(y)];
                ASSERT_EQ(ink->KeptValue(40 + c, y), v) << 40 + c << "," << y;
                ASSERT_EQ(ink->IsIndexed(40 + c, y), v != 0) << 40 + c << "," << y;
                held += v != 0;
            }
        EXPECT_EQ(ink->IndexedPixelCount(), held);
    }
}

TEST_F(TInkLayer, ALiveSampleHidesAKeptPixelAndRestartsItWhenLeaving)
{
    Kind(tpkPoint, tikPersist, 2.0);
    Begin(2);
    Put(0, 100, 128);
    Put(0, 100, 96);
    // A neighbour in the same band of eight rows, kept from the same moment.
    Put(1, 100, 129);
    Put(1, 100, 97);
    for (uint32_t t = 1001; t <= 1040; ++t) Tick(t);
    ASSERT_EQ(Level(100, 128), 3);
    ASSERT_EQ(Level(100, 129), 3);
    Put(0, 100, 128);  // back on the kept pixel: live colour, out of the ageing index
    EXPECT_EQ(Colour(100, 128), kColour);
    EXPECT_FALSE(l->PersistInk()->IsIndexed(100, 128));
    for (uint32_t t = 1041; t <= 1100; ++t) Tick(t);
    EXPECT_EQ(Level(100, 128), 3);  // no ageing while covered
    EXPECT_EQ(Level(100, 129), 8);  // while the neighbour ages on
    Put(0, 100, 96);
    EXPECT_EQ(Level(100, 128), 0);
    EXPECT_TRUE(l->PersistInk()->IsIndexed(100, 128));
    // A clear of the layer drops every kept pixel.
    l->ClearMe();
    EXPECT_EQ(Level(100, 128), -1);
    EXPECT_EQ(Colour(100, 128), 0u);
}

TEST(GradientZones, BoundsAndZonesOfTheMaximumDensity)
{
    const struct {
        uint32_t m;
        std::array<uint32_t, 5> bounds;
    } table[] = {
        {1, {1, 0, 0, 0, 0}}, {5, {1, 2, 3, 4, 5}},       {9, {1, 2, 3, 5, 9}},
        {13, {1, 2, 4, 7, 13}}, {15, {1, 2, 4, 8, 15}}, {64, {4, 8, 16, 32, 64}}, {1000, {62, 125, 250, 500, 1000}},
    };
    for (const auto& r : table) EXPECT_EQ(TGradientInk::ZoneBounds(r.m), r.bounds) << r.m;
}

TEST_F(TInkLayer, ColourGradingMapsHitCountsToZoneColours)
{
    Kind(tpkPoint, tikGradient);
    const uint32_t zoneColour[6] = {0, 0xFF000011u, 0xFF000022u, 0xFF000033u, 0xFF000044u, 0xFF000055u};
    for (int z = 1; z <= 5; ++z) l->SetZoneColors(z, zoneColour[z]);
    Begin(1);
    l->FillOne_XY_AbscissDensityArray();  // every column counts once
    TGradientInk* g = l->GradientInk();
    const struct {
        int x, y;
        uint32_t hits;
        int zone;  // 0: never coloured
    } table[] = {
        {10, 50, 64, 5}, {11, 50, 33, 5}, {12, 50, 17, 4}, {13, 50, 10, 3},
        {14, 50, 5, 2},  {15, 50, 4, 1},  {16, 1, 500, 0}, {17, 255, 500, 0},  // border rows
    };
    for (const auto& r : table) {
        g->IncrementFrequency(r.x, r.y, r.hits);
        g->PixelFades(r.x, r.y, uint32_t(r.x * 257 + r.y));
    }
    l->FinishOfSignal(false);
    EXPECT_EQ(l->GetMaxZoneDensity(5), 64u);  // the border hits do not count
    for (const auto& r : table) EXPECT_EQ(Colour(r.x, r.y), zoneColour[r.zone]) << r.x;

    // With a maximum of 5 or less the zone is the density itself.
    Kind(tpkPoint, tikPersist);
    Kind(tpkPoint, tikGradient);
    Begin(1);
    l->FillOne_XY_AbscissDensityArray();
    g = l->GradientInk();
    for (uint32_t d = 1; d <= 5; ++d) {
        g->IncrementFrequency(int(20 + d), 80, d);
        g->PixelFades(int(20 + d), 80, uint32_t((20 + d) * 257 + 80));
    }
    l->FinishOfSignal(false);
    for (uint32_t d = 1; d <= 5; ++d) EXPECT_EQ(g->KeptValue(int(20 + d), 80) >> 28, d);

    // Database counts: the largest count of a screen pixel wins.
    g->Add_DB_PointToGradientInk(30, 90, 10);
    g->Add_DB_PointToGradientInk(30, 90, 7);
    EXPECT_EQ(g->KeptValue(30, 90) & 0x0FFFFFFF, 10u);
    EXPECT_THROW(g->IncrementFrequency(4112, 90, 1), ERangeError);
}

TEST_F(TInkLayer, LiveHitsAccumulateAndTheRefreshTimeRestartsTheGradePicture)
{
    const struct {
        double refresh;
        bool clearedAt6999, clearedAt7001;
    } table[] = {{20.0, false, true}, {0.0, false, false}};
    for (const auto& r : table) {
        Kind(tpkPoint, tikSimple);
        Kind(tpkPoint, tikGradient, 0, r.refresh);
        SetTekTime(5000);
        for (int pass = 0; pass < 3; ++pass) {  // a sample that alternates between two rows
            Begin(1);
            l->FillOne_XY_AbscissDensityArray();
            Put(0, 40, pass % 2 ? 60 : 70);
            l->FinishOfSignal(false);
        }
        TGradientInk* g = l->GradientInk();
        EXPECT_EQ(g->KeptValue(40, 70) & 0x0FFFFFFF, 2u);
        EXPECT_NE(Colour(40, 60), 0u);  // the live sample
        SetTekTime(6999);
        Begin(1);
        EXPECT_EQ(g->KeptValue(40, 70) == 0, r.clearedAt6999) << r.refresh;
        SetTekTime(7001);
        Begin(1);
        EXPECT_EQ(g->KeptValue(40, 70) == 0, r.clearedAt7001) << r.refresh;
    }
    EXPECT_THROW(Kind(tpkVector, tikGradient), EAssertionFailed);
}

struct TVectorCase {
    const char* name;
    std::vector<double> rows;  // row of samples 0.. in columns 10, 14, 18 ...; NaN absent
    std::vector<std::array<int, 3>> runs;  // column, top, bottom (0, 0: none)
};

TEST_F(TInkLayer, VectorPlotterJoinsConsecutiveSamplesAndBreaksAtAbsentOnes)
{
    const double gap = std::nan("");
    const TVectorCase cases[] = {
        {"rising segment", {100, 60}, {{10, 95, 100}, {11, 85, 94}, {12, 75, 84}, {13, 65, 74}, {14, 60, 64}, {15, 0, 0}}},
        {"falling segment", {60, 100}, {{10, 60, 64}, {11, 65, 74}, {12, 75, 84}, {13, 85, 94}, {14, 95, 100}}},
        {"absent sample between", {100, gap, 60}, {{10, 100, 100}, {12, 0, 0}, {14, 0, 0}, {18, 60, 60}}},
        {"flat", {50, 50}, {{10, 50, 50}, {12, 50, 50}, {14, 50, 50}}},
    };
    for (const auto& c : cases) {
        Kind(tpkPoint, tikSimple);
        Kind(tpkVector, tikSimple);
        Begin(int(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) Put(int(i), 10 + 4 * int(i), c.rows[i]);
        l->FinishOfSignal(false);
        const TVectoredPlotter* v = l->VectorPlotter();
        for (const auto& r : c.runs) {
            int t = 0, b = 0;
            const bool drawn = v->DrawnRun(r[0], t, b);
            EXPECT_EQ(drawn ? t : 0, r[1]) << c.name << " column " << r[0];
            EXPECT_EQ(drawn ? b : 0, r[2]) << c.name << " column " << r[0];
            if (drawn) {
                EXPECT_TRUE(v->isVectorPixel(r[0], t));
                EXPECT_FALSE(v->isVectorPixel(r[0], b + 1));
            }
        }
    }
    // Line pixels show in the layer colour, samples brighter on top of them.
    EXPECT_EQ(Colour(12, 50), kColour);
    EXPECT_NE(Colour(10, 50), kColour);
}

TEST_F(TInkLayer, ShorterPassRemovesOldLinesUnlessCutShortAndFadingKeepsThemWithPersistence)
{
    Kind(tpkVector, tikPersist, 2.0);
    const auto pass = [this](int samples, bool extreme) {
        Begin(40);
        for (int i = 0; i < samples; ++i) Put(i, 10 + 10 * i, 100 + (i % 2) * 20);
        l->FinishOfSignal(extreme);
    };
    pass(40, false);
    const TVectoredPlotter* v = l->VectorPlotter();
    int t = 0, b = 0, t305 = 0, t105 = 0;
    ASSERT_TRUE(v->DrawnRun(305, t305, b));
    ASSERT_TRUE(v->DrawnRun(105, t105, b));
    pass(20, true);  // a break of the acquisition: old lines stay on the right
    EXPECT_TRUE(v->DrawnRun(305, t, b));
    pass(20, false);  // a normal end: nothing is left behind the last sample
    EXPECT_FALSE(v->DrawnRun(305, t, b));
    EXPECT_TRUE(v->DrawnRun(105, t, b));
    // The removed line keeps fading with the persistence ink.
    EXPECT_GE(Level(305, t305), 0);
    l->FadeLiveGraph();
    EXPECT_FALSE(v->DrawnRun(105, t, b));
    EXPECT_GE(Level(105, t105), 0);
    EXPECT_GE(Level(100, 120), 0);  // a former live sample
}

} // namespace
