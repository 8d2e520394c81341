// Layers made on request by the screen container, the persistence clock and
// the colour-grade zone colours it hands to the trace layers.
#include <gtest/gtest.h>

#include <QWidget>

#include "acquisition/AcquisitionServices.h"
#include "display/ColorModel.h"
#include "display/DisplayServices.h"
#include "display/Inks.h"
#include "display/MarkerLayers.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "shell/MainWindow.h"
#include "waveforms/ScreenElements.h"

namespace {

// Checks how a TScopeCRT creates, reuses and removes its trace, overlay, zoom and mask layers, how
// kept pixels age, and where grade colours come from. The fixture builds a container on a plain
// window and replaces the platform clock with a manual one, so time moves only when a test
// advances it. Tests pick a screen layout first, then request layers and compare pointers, ranks
// and screens. Clock, zone count, run control and the layer-change callback are global state, so
// each user puts them back. The last test drives the same persistence clock through the main
// window's timer.
int gCallbacks = 0;
void CountCallback() { ++gCallbacks; }

struct TRegistry : ::testing::Test {
    QWidget window;
    TScopeCRT* crt = nullptr;
    platform::TManualClock clock;
    void SetUp() override
    {
        // The manual clock has to be installed before the origin is taken; otherwise display time
        // would be measured from a different clock.
        platform::SetClock(&clock);
        SetDisplayClockOrigin();
        window.resize(900, 700);
        crt = new TScopeCRT(&window);
        SetNumberOfZoomZones(2);
    }
    void TearDown() override
    {
        // The container goes first, while its window and the manual clock, both fixture members,
        // still exist. The global callback and clock pointer are then cleared so that nothing from
        // this test reaches the next one.
        delete crt;
        LayersOfSignals().SetCallBackChangeProc(nullptr);
        SetNumberOfZoomZones(0);
        platform::SetClock(nullptr);
    }
    void Place(TBaseScreenFormats f)
    {
        crt->SetScreenFormat(f);
        crt->SetSizeAndPosition(0, 0, 801, 604);
    }
    // One sample of the layer drawn at column 100 then moved away: one kept pixel.
    static void LeavePixel(TTotalSignalLayer* l)
    {
        // With 1e-6 s per division and ten divisions across, a column lasts 1e-6 * 10 / XLast()
        // seconds, so the time passed below lands on column 100. The second call repeats that time
        // at another level, which moves the point off its first pixel and leaves that one to the
        // persistence ink.
        l->NewBeginSignalPainting(1, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0);
        l->NewAddPoint_Or_NaN_OfSignal(100 / (l->XLast() / 10.0 / 1e-6), 0, 0.0);
        l->NewAddPoint_Or_NaN_OfSignal(100 / (l->XLast() / 10.0 / 1e-6), 0, 1.0);
    }
};

// With every source on the single screen, each trace, the database's among
// them, and the mask each hold a rank of their own in the screen's table.
TEST_F(TRegistry, EveryTraceAndTheMaskShareOneScreen)
{
    Place(sfYT);
    TSignalScreen* s = crt->Screen(1);
    ASSERT_NE(s, nullptr);
    // The mask is made before the traces and looked up again after the loop, so a trace that took
    // over its rank would be noticed.
    TMaskLayer* mask = crt->GetMaskLayer(0);
    ASSERT_NE(mask, nullptr);
    // Source 12 is left out: it is no ordinary trace number, and the next test expects a zoom
    // request for it to throw.
    for (int source : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}) {
        SCOPED_TRACE(source);
        TTotalSignalLayer* l = nullptr;
        ASSERT_NO_THROW(l = crt->GetSignalLayer(source, tpkPoint, tikGradient));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->GetSignalScreen(), s);
        EXPECT_EQ(s->LayerOfRank(l->LayerRank()), l);
    }
    EXPECT_EQ(s->LayerOfRank(mask->LayerRank()), mask);
    // Ch1..M4, the database, the mask and the graticule.
    EXPECT_EQ(s->LayerCount(), 12 + 1 + 1 + 1);
}

TEST_F(TRegistry, TraceRequestsReuseRebuildAndReleaseLayers)
{
    Place(sf2YT);
    gCallbacks = 0;
    LayersOfSignals().SetCallBackChangeProc(CountCallback);
    TTotalSignalLayer* l = crt->GetSignalLayer(1, tpkPoint, tikPersist);
    ASSERT_NE(l, nullptr);
    // Creating the layer notifies once; the two repeated requests below must leave the count at 1.
    EXPECT_EQ(gCallbacks, 1);
    EXPECT_EQ(crt->GetSignalLayer(1, tpkPoint, tikPersist), l);
    EXPECT_EQ(crt->GetSignalLayer(1, tpkVector, tikPersist), l);  // same layer, other plotter
    EXPECT_EQ(l->GetPlotterKind(), tpkVector);
    EXPECT_EQ(gCallbacks, 1);
    // The overlay exists only on YT screens.
    EXPECT_NE(crt->GetOverlayLayerOnScr(2, tpkPoint, tikGradient), nullptr);
    EXPECT_EQ(crt->GetOverlayLayerOnScr(3, tpkPoint, tikGradient), nullptr);
    EXPECT_TRUE(crt->OverlayLayerOnScr(2)->IsDBLayer());

    // Zoom traces: zones 1 and 2 share the first zoom screen, 3 and 4 the
    // second; the second zone of a screen takes the " Dubl" rank.
    crt->SetZoomFormat(sfz0_5YT2Z);
    // The fixture allows two zones, so the count is raised before zones 3 and 4 are requested.
    SetNumberOfZoomZones(4);
    TTotalSignalLayer* z2 = crt->GetZoomSignalLayer(1, 2, tpkPoint, tikSimple);
    ASSERT_NE(z2, nullptr);
    EXPECT_EQ(z2->GetSignalScreen(), crt->Screen(2));
    // Zone 1 has no layer yet, so the shifted rank follows from the zone number and not from the
    // order of requests.
    EXPECT_EQ(z2->LayerRank(), SignalLayerRank(1) + 14);
    EXPECT_EQ(z2->ZoomZoneOfLayer(), 2);
    EXPECT_EQ(crt->GetZoomSignalLayer(1, 2, tpkPoint, tikSimple), z2);
    TTotalSignalLayer* z3 = crt->GetZoomSignalLayer(1, 3, tpkPoint, tikSimple);
    ASSERT_NE(z3, nullptr);
    EXPECT_EQ(z3->GetSignalScreen(), crt->Screen(3));
    EXPECT_EQ(z3->LayerRank(), SignalLayerRank(1));
    TTotalSignalLayer* z4 = crt->GetZoomSignalLayer(1, 4, tpkPoint, tikSimple);
    ASSERT_NE(z4, nullptr);
    EXPECT_EQ(z4->GetSignalScreen(), crt->Screen(3));
    EXPECT_EQ(z4->LayerRank(), SignalLayerRank(1) + 14);

    // Switching the source off takes its trace and its zoom traces.
    ASSERT_NE(crt->GetSignalLayer(1, tpkPoint, tikSimple), nullptr);
    // Reset only after the request above, which changes the ink and may notify by itself.
    gCallbacks = 0;
    DestroyAllLayersOfSignal(1);
    EXPECT_EQ(crt->GetLayerOfSignal(1), nullptr);
    EXPECT_EQ(crt->GetZoomLayerOfSignal(1, 2), nullptr);
    // One notification covers the whole removal, although a main trace and three zoom traces were
    // present.
    EXPECT_EQ(gCallbacks, 1);
    EXPECT_EQ(crt->Screen(2)->LayerOfRank(SignalLayerRank(1) + 14), nullptr);
    // Zone 1 is valid here, so it is the source number that is refused, by an exception and not by
    // a null result.
    EXPECT_THROW(crt->GetZoomSignalLayer(12, 1, tpkPoint, tikSimple), ERangeError);
    EXPECT_THROW(crt->Get_XY_SignalLayer(tikSimple), EAssertionFailed);  // no XY screen
}

TEST_F(TRegistry, PersistenceTickAgesEveryTraceOnTheClockAndClearScreensEmptiesThem)
{
    Place(sfz0_5YT1Z);
    crt->SetPersistanceTime(0, 1.6);
    TTotalSignalLayer* main = crt->GetSignalLayer(0, tpkPoint, tikPersist);
    TTotalSignalLayer* zoom = crt->GetZoomSignalLayer(0, 1, tpkPoint, tikPersist);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(zoom, nullptr);
    // Persistence is counted in units of 10 ms: 1.6 s gives 160. The time was set before either
    // layer existed, so both pick it up on creation.
    EXPECT_EQ(main->PersistInk()->PersistanceTime(), 160u);
    EXPECT_EQ(zoom->PersistInk()->PersistanceTime(), 160u);  // the zoom trace follows its main trace
    crt->SetPersistanceTime(0, 2.0);
    // A later change must also reach a zoom layer that already exists.
    EXPECT_EQ(zoom->PersistInk()->PersistanceTime(), 200u);

    clock.AdvanceMs(1000);
    crt->OtrabotatjPreryvaniePoTajmeru();
    EXPECT_EQ(crt->TekTime(), 100u);
    LeavePixel(main);
    LeavePixel(zoom);
    ASSERT_EQ(main->PersistInk()->IndexedPixelCount(), 1);
    ASSERT_EQ(zoom->PersistInk()->IndexedPixelCount(), 1);
    // 38 * 50 ms = 1900 ms, or 190 units, is still below the 200 set above, so the pixel must
    // survive.
    for (int tick = 0; tick < 38; ++tick) {  // 1.9 s of 50 ms ticks
        clock.AdvanceMs(50);
        crt->OtrabotatjPreryvaniePoTajmeru();
    }
    EXPECT_EQ(main->PersistInk()->IndexedPixelCount(), 1);
    // Four more ticks bring the age to 2100 ms, or 210 units, past the limit on both traces.
    for (int tick = 0; tick < 4; ++tick) {
        clock.AdvanceMs(50);
        crt->OtrabotatjPreryvaniePoTajmeru();
    }
    EXPECT_EQ(main->PersistInk()->IndexedPixelCount(), 0);
    EXPECT_EQ(zoom->PersistInk()->IndexedPixelCount(), 0);

    // Clearing drops the trace layers but keeps the screen and its graticule. The old main and
    // zoom pointers are not used from here on; a new request has to supply a layer again.
    crt->ClearScreens();
    EXPECT_EQ(crt->GetLayerOfSignal(0), nullptr);
    EXPECT_EQ(crt->GetZoomLayerOfSignal(0, 1), nullptr);
    ASSERT_NE(crt->Screen(1), nullptr);
    EXPECT_NE(crt->GraticuleLayer(1), nullptr);
    EXPECT_NE(crt->GetSignalLayer(0, tpkPoint, tikPersist), nullptr);
}

TEST_F(TRegistry, GradeColoursComeFromTheCommonZonesOrFromGreyLevelsOfTheTrace)
{
    Place(sf2YT);
    TTotalSignalLayer* common = crt->GetSignalLayer(0, tpkPoint, tikGradient);
    TTotalSignalLayer* grey = crt->GetSignalLayer(1, tpkPoint, tikGradient);
    // Only source 1 turns to grey levels, so the zone 3 colour set next must show on source 0 and
    // leave source 1 at its own lightness of 140.
    crt->SetGrayScaling(1, true);
    crt->SetColorGradeZoneColor(3, 0x123456);
    EXPECT_EQ(common->GetZoneColors(3), 0x123456u);
    const uint32_t c1 = GetSignalColor(1, false);
    // Zones count from 1, so entry 0 is just padding.
    const double levels[6] = {0, 60, 90, 140, 195, 230};
    for (int z = 1; z <= 5; ++z)
        EXPECT_EQ(grey->GetZoneColors(z), ColorWithLightness(c1 & 0xFFFFFF, levels[z])) << z;
    EXPECT_THROW(crt->SetColorGradeZoneColor(6, 0), ERangeError);

    // The colour model: hue, lightness and saturation on 0..240.
    const struct {
        // Red sits in the low byte: 0x0000FF is red and 0xFF0000 is blue.
        uint32_t colour;
        // A full hue circle is 240, so green at 120 degrees gives 80. Red is reported as 240, not
        // 0, and colours without a hue as 160.
        double h, l, s;
    } table[] = {{0x0000FF, 240, 120, 240}, {0x00FF00, 80, 120, 240}, {0xFF0000, 160, 120, 240},
                 {0x00FFFF, 40, 120, 240},  {0xFFFFFF, 160, 240, 0},  {0x000000, 160, 0, 0}};
    for (const auto& r : table) {
        double h = 0, l = 0, s = 0;
        ColorToHLS(r.colour, h, l, s);
        EXPECT_NEAR(h, r.h, 1e-9) << std::hex << r.colour;
        EXPECT_NEAR(l, r.l, 1e-9) << std::hex << r.colour;
        EXPECT_NEAR(s, r.s, 0.01) << std::hex << r.colour;
    }
    // Lightness 60 of 240 is a quarter; at full saturation the strongest channel is twice that,
    // 0.5 * 255, rounded to 0x80. The grey below has no saturation, so its channels become 0.25 *
    // 255, rounded to 0x40.
    EXPECT_EQ(ColorWithLightness(0x00FF00, 60), 0x008000u);
    EXPECT_EQ(ColorWithLightness(0x808080, 60), 0x404040u);
}

TEST(PersistenceTimerTest, TheWindowTickAdvancesTheClockOnlyWhileAcquiring)
{
    platform::TManualClock clock;
    platform::SetClock(&clock);
    SetDisplayClockOrigin();
    {
        // The inner block destroys the window before the manual clock is uninstalled.
        TMorda_fr window;
        window.resize(1200, 700);
        window.FormResize();
        TScopeCRT* crt = ScopeCRT();
        ASSERT_NE(crt, nullptr);
        const struct {
            int run;
            bool advances;
        } table[] = {{0, false}, {1, true}, {2, true}, {0, false}};
        // The rows run in sequence on one window, so the last one checks that display time stops
        // again after acquisition, not merely that it starts out stopped.
        for (const auto& r : table) {
            SetRunControl(r.run);
            const uint32_t before = crt->TekTime();
            clock.AdvanceMs(500);
            window.TimerForVariablePersistTimer();
            EXPECT_EQ(crt->TekTime() != before, r.advances) << r.run;
        }
        SetRunControl(0);
    }
    platform::SetClock(nullptr);
}

} // namespace
