// The screen container: screen geometry of each format, screen reuse, source
// destinations and a trace drawn into a grabbed widget.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "platform/Errors.h"
#include "shell/MainWindow.h"
#include "waveforms/ScreenElements.h"

namespace {

// Drives a TScopeCRT from outside: a layout, a format and a size go in, and the tests read back
// the screens, their geometry and names, and the trace layers on them. Screens count from 1,
// sources from 0. SetDisplayScreenForSignal ties a source to a screen, and GetSignalLayer then
// yields its trace layer there. One test follows samples all the way to the pixels of a grabbed
// screen; the last uses the container that the main window builds for itself.
struct TContainer : ::testing::Test {
    QWidget window;
    TScopeCRT* crt = nullptr;
    void SetUp() override
    {
        window.resize(900, 700);
        crt = new TScopeCRT(&window);
    }
    // Deleted while the window still lives; a Qt child leaves its parent on destruction, so the
    // window does not delete it again.
    void TearDown() override { delete crt; }
    // The default size is the one the expected rectangles and pixel positions below are worked out
    // for.
    void Place(TBaseScreenFormats f, bool twoColumns, int w = 801, int h = 604)
    {
        crt->SetTwoColumnLayout(twoColumns);
        crt->SetScreenFormat(f);
        crt->SetSizeAndPosition(0, 0, w, h);
    }
};

struct TLayoutCase {
    const char* name;
    TBaseScreenFormats format;
    bool twoColumns;
    std::vector<QRect> screens;  // left, top, width, height of screens 1..n
    QRect bar1;
    // Number of the XY screen, counted from 1; 0 when the format has none.
    int xyScreen;
};

TEST_F(TContainer, EachFormatLaysOutItsScreensWithWholePixelDivisions)
{
    // Container 801 x 604: 800 x 600 for the screens.
    const TLayoutCase cases[] = {
        {"YT", sfYT, false, {{6, 4, 787, 577}}, {22, 585, 760, 11}, 0},
        {"2YT", sf2YT, false, {{6, 3, 787, 289}, {6, 295, 787, 289}}, {22, 587, 760, 11}, 0},
        {"4YT two columns",
         sf4YT,
         true,
         {{8, 3, 387, 289}, {8, 295, 387, 289}, {404, 3, 387, 289}, {404, 295, 387, 289}},
         {24, 587, 360, 11},
         0},
        {"YT+XY two columns", sfYTXY, true, {{15, 4, 237, 577}, {269, 36, 513, 513}}, {31, 585, 210, 11}, 2},
        {"YT+XY one column", sfYTXY, false, {{6, 3, 787, 289}, {255, 295, 289, 289}}, {22, 587, 760, 11}, 2},
        {"2YT+XY one column",
         sf2YTXY,
         false,
         {{6, 2, 787, 129}, {6, 133, 787, 129}, {239, 264, 321, 321}},
         {22, 587, 760, 11},
         3},
        {"XY", sfXY, false, {{111, 4, 577, 577}}, {5, 585, 790, 11}, 1},
    };
    // One container passes through all the rows, so each row also tests the change from the format
    // before it, such as four screens going down to two.
    for (const TLayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Place(c.format, c.twoColumns);
        // The loop below asks for every expected screen, so a wrong count ends the test here.
        ASSERT_EQ(crt->NumberOfSignalScreens(), int(c.screens.size()));
        EXPECT_EQ(crt->IndexOfXYScreen(), c.xyScreen);
        for (int n = 1; n <= int(c.screens.size()); ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(crt->ScreenGeometry(n), c.screens[size_t(n - 1)]);
            TSignalScreen* s = crt->Screen(n);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->geometry(), c.screens[size_t(n - 1)]);
            // Eight equal divisions plus the closing line: 577 = 8 * 72 + 1, 289 = 8 * 36 + 1.
            EXPECT_EQ((s->height() - 1) % 8, 0);
            if (n != c.xyScreen) {
                // 36 columns of margins and one closing line; the rest grows in steps of 50: 787 =
                // 37 + 15 * 50.
                EXPECT_EQ((s->width() - 37) % 50, 0);
                EXPECT_EQ(crt->GraticuleLayer(n)->GetScreenWidth(), s->width() - 36);
            } else {
                // The XY screen is square and has no margins to subtract.
                EXPECT_EQ(s->width(), s->height());
                EXPECT_TRUE(s->IsXY());
            }
        }
        // Screens left over from a larger format must be gone, not merely unused.
        for (int n = int(c.screens.size()) + 1; n <= 4; ++n) EXPECT_EQ(crt->Screen(n), nullptr);
        EXPECT_EQ(crt->RecordBarGeometry(1), c.bar1);
        EXPECT_EQ(crt->RecordBarShown(2), crt->TwoColumns());
    }
}

TEST_F(TContainer, ScreensAreKeptWhenTheirRoundedSizeDoesNotChange)
{
    Place(sfYT, false);
    TSignalScreen* before = crt->Screen(1);
    crt->SetSizeAndPosition(0, 0, 802, 604);  // same rounded width, new left
    EXPECT_EQ(crt->Screen(1), before);
    crt->SetSizeAndPosition(0, 0, 860, 604);  // one more division step
    // 58 more columns than before have room for one more step of 50: 787 + 50.
    EXPECT_EQ(crt->ScreenGeometry(1).width(), 837);
    EXPECT_EQ(crt->Screen(1)->width(), 837);
    EXPECT_EQ(crt->Screen(1)->objectName(), QStringLiteral("SignalScreen1"));
    EXPECT_THROW(crt->SetSizeAndPosition(0, 0, 0, 604), ERangeError);
    EXPECT_THROW(crt->SetAutoFormatChoice(4), EAssertionFailed);
}

TEST_F(TContainer, ZoomFormatsNameScreensAndSetDestinations)
{
    Place(sf2YT, false);
    crt->SetDisplayScreenForSignal(1, 2);
    EXPECT_EQ(crt->GetScreenDest(1), 2);
    crt->SetDisplayScreenForSignal(2, 4);  // limited to the YT screens
    EXPECT_EQ(crt->GetScreenDest(2), 2);

    crt->SetZoomFormat(sfz0_5YT2Z);
    EXPECT_EQ(crt->Screen(1)->objectName(), QStringLiteral("SignalScreen1"));
    EXPECT_EQ(crt->Screen(2)->objectName(), QStringLiteral("ZoomScreen1"));
    EXPECT_EQ(crt->Screen(3)->objectName(), QStringLiteral("ZoomScreen2"));
    // Source 1 was on screen 2, which is now a zoom screen, so it returns to the main screen.
    EXPECT_EQ(crt->GetScreenDest(1), 1);
    EXPECT_TRUE(crt->IsZoomModeWithMainScreen());
    EXPECT_EQ(crt->GetScrForZoom(1), 2);
    EXPECT_EQ(crt->GetScrForZoom(2), 2);  // two zones share the first zoom screen
    // Screen 1 is the main one, so the second zoom screen, for zones 3 and 4, is number 3.
    EXPECT_EQ(crt->GetScrForZoom(3), 3);
    EXPECT_EQ(crt->GetScrForZoom(4), 3);

    crt->SetZoomFormat(sfz1Z);
    // Without a main screen the sources have nowhere to go: 0 means no screen.
    for (int s = 0; s <= 14; ++s) EXPECT_EQ(crt->GetScreenDest(s), 0) << s;
    EXPECT_EQ(crt->Screen(1)->objectName(), QStringLiteral("ZoomScreen1"));
    EXPECT_FALSE(crt->IsZoomModeWithMainScreen());

    crt->SetZoomFormat(sfzOff);
    // The question is valid only while a zoom format is on, so callers must check that first.
    EXPECT_THROW(crt->IsZoomModeWithMainScreen(), EAssertionFailed);
}

TEST_F(TContainer, MovingASourceToAnotherScreenDestroysItsTrace)
{
    Place(sf2YT, false);
    crt->SetDisplayScreenForSignal(0, 1);
    TTotalSignalLayer* l = crt->GetSignalLayer(0, tpkPoint, tikSimple);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(crt->IsTheSignalOnTheScreen(0, crt->Screen(1)));
    EXPECT_EQ(crt->GetSignalLayer(0, tpkPoint, tikSimple), l);  // reused while it exists
    // The layer behind l dies here; l must not be used until it is assigned again.
    crt->SetDisplayScreenForSignal(0, 2);
    // GetLayerOfSignal only looks the layer up, whereas GetSignalLayer would create a new one and
    // hide the loss.
    EXPECT_EQ(crt->GetLayerOfSignal(0), nullptr);
    l = crt->GetSignalLayer(0, tpkPoint, tikSimple);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(crt->IsTheSignalOnTheScreen(0, crt->Screen(2)));
    EXPECT_EQ(crt->Screen(2)->LayerOfRank(18), l);
}

TEST_F(TContainer, GrabbedScreenShowsATraceWhereItWasPainted)
{
    Place(sfYT, false);
    TSignalScreen* s = crt->Screen(1);
    ASSERT_NE(s, nullptr);
    TTotalSignalLayer* l = crt->GetSignalLayer(0, tpkPoint, tikSimple);
    ASSERT_NE(l, nullptr);
    // 787 columns less 36 of margins leave 0..750, ten divisions of 75; the columns checked below
    // rest on this.
    ASSERT_EQ(l->XLast(), 750);
    ASSERT_EQ(l->YLast(), 576);
    // 1 V per division, position 0, 1 us per division from t = 0; 75 columns per division.
    crt->BeginUpdate();
    l->NewBeginSignalPainting(1000, 0.0, 0.0, 1.0, false, 0, 1e-6, 0.0, false, 1.0);
    // 100 samples per division, 0.75 column apart, so no column in between stays empty: sample
    // 500, at 5 us, lands on column 375.
    for (int i = 0; i < 1000; ++i) l->NewAddPoint_Or_NaN_OfSignal(i * 1e-8, i, 2.0);
    crt->EndUpdate();

    const QImage shot = s->grab().toImage();
    // A display scale other than 1 would enlarge the grab and shift the pixels read below.
    ASSERT_EQ(shot.size(), QSize(787, 577));
    // QImage::pixel returns opaque pixels with alpha 0xFF, so the expected colours need it too.
    const QRgb traceColour = ColorWordToQRgb(GetSignalColorOpaque(0, false)) | 0xFF000000u;
    const QRgb screenColour = ColorWordToQRgb(GetScrElementColor(kScreenElementBackground) | 0xFF000000u);
    // 2 V lies two divisions above the middle: row 288 - 144 = 144; time 5 us at column 375.
    EXPECT_EQ(shot.pixel(375 + kLeftMargin, 144), traceColour);
    EXPECT_EQ(shot.pixel(100 + kLeftMargin, 144), traceColour);
    EXPECT_EQ(shot.pixel(376 + kLeftMargin, 150), screenColour);  // off the grid lines
    // The graticule border frames the trace area in its fixed colour.
    EXPECT_EQ(shot.pixel(kLeftMargin, 300), ColorWordToQRgb(TGraticLayer::kBorderColor));
}

TEST(ScreenContainerInWindowTest, FillsTheScreensStripAndFollowsItsSize)
{
    TMorda_fr window;
    // Adding ClientTop keeps the expected heights independent of its value.
    window.resize(1200, 700 + window.ClientTop());
    window.SetMeasurementAreaHeight(0);
    // The window owns this container, so unlike the fixture the test does not delete it.
    auto* crt = window.pnlScreens->findChild<TScopeCRT*>();
    ASSERT_NE(crt, nullptr);
    EXPECT_EQ(ScopeCRT(), crt);
    EXPECT_EQ(crt->geometry(), QRect(0, 0, 1200, 485));
    ASSERT_NE(crt->Screen(1), nullptr);
    // 1199 x 481 for the screens: 23 divisions of 50 plus margins, 448 + 1 rows.
    EXPECT_EQ(crt->Screen(1)->size(), QSize(1187, 449));
    window.SetMeasurementAreaHeight(100);
    EXPECT_EQ(crt->geometry(), QRect(0, 0, 1200, 385));
    // The container loses 100 rows but the screen 96, as its height keeps to whole divisions: 449
    // = 8 * 56 + 1 becomes 353 = 8 * 44 + 1.
    EXPECT_EQ(crt->Screen(1)->size(), QSize(1187, 353));

    // Colour elements reach the screen and the traces.
    crt->ApplyColorElement(kScreenElementBackground);
    // The top byte is masked off, so only red, green and blue are compared.
    EXPECT_EQ(uint32_t(crt->Screen(1)->Color()), GetScrElementColor(kScreenElementBackground) & 0xFFFFFFu);
}

} // namespace
