// Autoscale pressed in the window on serial data: the clock on Ch1 and NRZ
// data on Ch2 of the demo's generator C. Both are found, so the result shows
// two screens, the master channel (Ch1, the trigger source in use) on the
// first and Ch2 on the second; while a mask is defined every source is drawn
// on the first screen, so the result is one screen, and while a zoom zone is
// shown both stay on the main screen above the zone's. What counts is the
// window's picture: whose trace pixels lie on which screen.
#include "WindowFixture.h"

#include <QFile>
#include <functional>

#include "acquisition/AcquisitionLoop.h"
#include "display/ScreenContainer.h"
#include "display/ScreenLayers.h"
#include "display/SignalScreen.h"
#include "framework/Buttons.h"
#include "framework/SideMenuPage.h"
#include "display/RecordBar.h"
#include "waveforms/ScreenElements.h"

namespace {

using testsupport::WaitFor;

// What the user did with masks before pressing Autoscale, and whether Ch1
// and Ch2 then get screens of their own.
struct TMaskHistory {
    const char* name;
    const char* commands;  // %1 stands for a user mask file that cannot be read
    bool refused;          // the commands answer with an error
    bool split;
};

class AutoscaleWindow : public WindowTest {
protected:
    // The clock on Ch1 and NRZ data on Ch2, both shown.
    void ShowSerialData()
    {
        Remote(QStringLiteral(":GSS:Ch1:Generator C;:GSS:Ch1:Output Clock;:GSS:Ch2:Generator C;:GSS:Ch2:Output PRBS;"
                              ":GSS:C:Vert:PrbsMode NRZ;:Ch2:Display ON;:GSS:C:Horiz:Frequency 16.6667MEG;"
                              ":GSS:C:Horiz:Jitter 5p;:TB:TrigPos 15;:GSS:C:Vert:Ch2:Amplitude 0.4"));
        ASSERT_TRUE(NextRecords(2));
    }
    static bool NextRecords(int n)
    {
        const int64_t from = CompletedAcquisitions();
        return WaitFor([from, n] { return CompletedAcquisitions() >= from + n; });
    }
    // Pixels of channel c's colour over the graticule of screen n in the
    // window's picture; -1 when there is no such screen.
    int TracePixels(int n, int c) const
    {
        TSignalScreen* s = ScopeCRT()->Screen(n);
        if (!s) return -1;
        const QImage window = Grab(W);
        const QPoint at = s->mapTo(W, QPoint(kLeftMargin + 1, 0));
        const QImage graticule = window.copy(at.x(), at.y(), s->width() - 37, s->height());
        return CountColour(graticule, ColorWordToQRgb(GetScrElementColor(c)));
    }
    // The two-screen result: Ch1 alone on the upper screen, Ch2 alone on the lower.
    void ExpectEachChannelOnItsOwnScreen() const
    {
        EXPECT_GT(TracePixels(1, 0), 100) << "Ch1 on the upper screen";
        EXPECT_EQ(TracePixels(2, 0), 0);
        EXPECT_GT(TracePixels(2, 1), 100) << "Ch2 on the lower screen";
        EXPECT_EQ(TracePixels(1, 1), 0);
    }
};

class AutoscaleScreensTest : public AutoscaleWindow, public ::testing::WithParamInterface<TMaskHistory> {};

TEST_P(AutoscaleScreensTest, TheFoundChannelsAreDrawnOnTheScreensTheResultGivesThem)
{
    const TMaskHistory& row = GetParam();
    const QString damaged = FDir.File(QStringLiteral("damaged.pcm"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[COMMON]\r\nSignature=User Mask\r\nTime by Division=fast\r\n");
    }
    ASSERT_NO_FATAL_FAILURE(ShowSerialData());
    const QString commands = QString::fromLatin1(row.commands).replace(QStringLiteral("%1"), damaged);
    if (!commands.isEmpty()) {
        EXPECT_EQ(!Remote(commands).isEmpty(), row.refused);
    }

    ClickMiddle(W->mcbAutoScale);
    ASSERT_TRUE(NextRecords(3));
    if (!row.split) {
        EXPECT_EQ(Remote(QStringLiteral(":Displ:Format?")), QStringLiteral("YT"));
        EXPECT_EQ(ScopeCRT()->Screen(2), nullptr) << "no screen is left empty";
        EXPECT_GT(TracePixels(1, 0), 100);
        EXPECT_GT(TracePixels(1, 1), 100);
        return;
    }
    EXPECT_EQ(Remote(QStringLiteral(":Displ:Format?")), QStringLiteral("2YT"));
    EXPECT_EQ(Remote(QStringLiteral(":Displ:Screen2:Ch2?")), QStringLiteral("2"));
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "after Single YT and back" : "after the autoscale");
        if (again) {
            Remote(QStringLiteral(":Displ:Format YT"));
            ASSERT_TRUE(NextRecords(2));
            Remote(QStringLiteral(":Displ:Format 2YT"));
            ASSERT_TRUE(NextRecords(2));
        }
        ExpectEachChannelOnItsOwnScreen();
    }
}

INSTANTIATE_TEST_SUITE_P(
    MaskHistories, AutoscaleScreensTest,
    ::testing::Values(TMaskHistory{"NoMask", "", false, true},
                      // Refused with its damage message: no mask is left.
                      TMaskHistory{"UnreadableUserMask", ":Mask:MaskFile %1;:Mask:LoadUser", true, true},
                      // Switching the test off keeps the mask.
                      TMaskHistory{"AutomaticMaskWithItsTestOff",
                                   ":Mask:TestOn ON;:Mask:CompareWith Ch2;:Mask:CreateAs Auto;:Mask:Auto:Source Ch2;"
                                   ":Mask:Auto:Build;:Mask:TestOn OFF",
                                   false, false}),
    [](const ::testing::TestParamInfo<TMaskHistory>& info) { return std::string(info.param.name); });

using AutoscaleWithZoneTest = AutoscaleWindow;

// A zoom zone shown while Autoscale finds both channels: the result's two
// screens wait until the zone goes. Meanwhile the screen under the main one
// is the zone's, so both main traces stay on the main screen and the zone's
// screen shows the zone's traces of both.
TEST_F(AutoscaleWithZoneTest, BothChannelsStayOnTheMainScreenUntilTheZoneGoes)
{
    ASSERT_NO_FATAL_FAILURE(ShowSerialData());
    EXPECT_EQ(Remote(QStringLiteral(":Zooms:AddZone")), QString());
    ASSERT_TRUE(NextRecords(2));

    ClickMiddle(W->mcbAutoScale);
    ASSERT_TRUE(NextRecords(3));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ScopeCRT()->FactScreenFormat(), sfz0_5YT1Z);
    ASSERT_NE(ScopeCRT()->Screen(2), nullptr);
    EXPECT_EQ(ScopeCRT()->Screen(2)->objectName(), QStringLiteral("ZoomScreen1"));
    EXPECT_GT(TracePixels(1, 0), 100) << "Ch1 on the main screen";
    EXPECT_GT(TracePixels(1, 1), 100) << "Ch2 on the main screen";
    EXPECT_GT(TracePixels(2, 0), 100) << "the zone's Ch1";
    EXPECT_GT(TracePixels(2, 1), 100) << "the zone's Ch2";

    EXPECT_EQ(Remote(QStringLiteral(":Zooms:DelAllZones")), QString());
    ASSERT_TRUE(NextRecords(2));
    EXPECT_EQ(Remote(QStringLiteral(":Displ:Format?")), QStringLiteral("2YT"));
    ExpectEachChannelOnItsOwnScreen();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
}

// The zone's frame on the main screen, with its bar along the bottom edge
// (the handle a drag moves it by), goes with the zone: "Delete All Zoom
// Zones" pressed on the Display page leaves neither of them on the main
// screen, nor the zone's bracket on the record bar, also when Autoscale,
// pressed while the zone was shown, keeps the main screen in the format the
// deletion leaves.
TEST_F(AutoscaleWithZoneTest, DeletingTheZoneTakesItsFrameAndBarOffTheMainScreen)
{
    ASSERT_NO_FATAL_FAILURE(ShowSerialData());
    // The page is shown first: the screens then keep their width throughout.
    Remote(QStringLiteral(":Gui:SideMenu:Left:Menu Displ;:Gui:SideMenu:Left:Page 1"));
    QWidget* deleteAll = SideMenuPageForms[0] ? SideMenuPageForms[0]->findChild<QWidget*>(QStringLiteral("cmdDelAllZones")) : nullptr;
    ASSERT_NE(deleteAll, nullptr);
    // Pixels of the frame's colour (Ch1's, the zone's source) in the bottom
    // eight rows of the main screen's graticule, where the bar lies; white
    // pixels of the record bar, where the bracket lies.
    const auto barPixels = [this] {
        TSignalScreen* s = ScopeCRT()->Screen(1);
        const QPoint at = s->mapTo(W, QPoint(kLeftMargin + 1, s->height() - 8));
        return CountColour(Grab(W).copy(at.x(), at.y(), s->width() - 37, 8), ColorWordToQRgb(GetScrElementColor(0)));
    };
    const auto bracketPixels = [this] { return CountColour(Grab(ScopeCRT()->RecordBar(1)), qRgb(255, 255, 255)); };
    for (const bool autoscale : {false, true}) {
        SCOPED_TRACE(autoscale ? "Autoscale pressed while the zone was shown" : "the zone alone");
        EXPECT_EQ(Remote(QStringLiteral(":Zooms:AddZone")), QString());
        ASSERT_TRUE(NextRecords(2));
        if (autoscale) {
            ClickMiddle(W->mcbAutoScale);
            ASSERT_TRUE(NextRecords(3));
        }
        ASSERT_EQ(ScopeCRT()->FactScreenFormat(), sfz0_5YT1Z);
        EXPECT_GT(barPixels(), 50) << "the bar of the zone shown";
        EXPECT_GT(bracketPixels(), 0) << "the bracket of the zone shown";

        ClickMiddle(deleteAll);
        ASSERT_TRUE(NextRecords(3));
        EXPECT_FALSE(ScopeCRT()->IsZoomScreensEnable());
        EXPECT_EQ(barPixels(), 0);
        EXPECT_EQ(bracketPixels(), 0);
    }
}

} // namespace
