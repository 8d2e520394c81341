// The run control of the started demo program as its users meet it: a remote
// client's Stop and Single, and the Run, Stop and Single buttons of the
// window's system strip, which show the state "*RunControl?" answers also
// after an autoscale that ran single acquisitions of its own.
#include "WindowFixture.h"

#include <QTest>
#include <functional>

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/HandOver.h"
#include "display/ScreenContainer.h"
#include "display/ScreenLayers.h"
#include "display/SignalScreen.h"
#include "framework/ButtonGrids.h"
#include "framework/Buttons.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/ScreenElements.h"

namespace {

using testsupport::WaitFor;

class RunButtonsTest : public WindowTest {
protected:
    // The lit buttons of "SHADOW:RunStop" for an answer of "*RunControl?":
    // Run (item value 1) while running, Single (4) during a single
    // acquisition, none while stopped.
    static std::uint64_t LitFor(const QString& answer)
    {
        if (answer == QLatin1String("RUN")) return 1;
        if (answer == QLatin1String("SINGLE")) return 4;
        return 0;
    }
    // What the user sees of the run buttons: the strip's picture.
    QImage RunButtons() const { return Grab(W->acbgRunStop); }
};

// A Stop, a change of the signal, then Single: the one record the Single
// gives holds the changed signal. The demo's sine on Ch1 (0.6 V peak to
// peak about 0 V) spans -3..+3 divisions at 100 mV/div; made 50 mV peak to
// peak about +370 mV, it lies at 3.45..3.95 divisions, in rows the old
// trace never reached (above 3.2 divisions, with eight divisions over the
// screen's height). The trigger is Ch2's pulse, which the change leaves
// alone; a long real-time record streams over many steps, so the Stop
// breaks a record off in its middle.
TEST_F(RunButtonsTest, StopThenSingleAcquiresExactlyOneNewRecord)
{
    Remote(QStringLiteral(":Ch1:Scale 0.1;:Ch1:Offset 0;:Ch1:Position 0;:Ch2:Display ON;:Trig:Analog:Source Ch2;"
                          ":INSTR:TimeBase:SampleModeSet RealTime;:INSTR:TimeBase:RecLen 100000"));
    const int64_t started = CompletedAcquisitions();
    ASSERT_TRUE(WaitFor([started] { return CompletedAcquisitions() >= started + 2; }));
    // The Stop comes while a record streams in.
    ASSERT_TRUE(WaitFor([] { return AcquisitionRunning(); }));
    Remote(QStringLiteral(":*RunControl Stop"));
    ASSERT_EQ(Remote(QStringLiteral("*RunControl?")), QStringLiteral("STOP"));

    TScopeCRT* crt = ScopeCRT();
    const QRgb ch1 = ColorWordToQRgb(GetScrElementColor(0));
    // Ch1's pixels over the graticule in the rows above 3.2 divisions.
    auto highPixels = [&] {
        TSignalScreen* s = crt->Screen(crt->GetScreenDest(0));
        if (!s) return -1;
        const QImage img = Grab(s);
        const int rows = int((img.height() - 1) * (4.0 - 3.2) / 8.0);
        return CountColour(img.copy(kLeftMargin + 1, 0, img.width() - 37, rows), ch1);
    };
    ASSERT_EQ(highPixels(), 0) << "the sine stays below 3.2 divisions";
    Remote(QStringLiteral(":GSS:A:Vert:Ch1:Amplitude 0.05;:GSS:A:Vert:Ch1:Offset 0.37"));

    const int64_t before = CompletedAcquisitions();
    Remote(QStringLiteral(":*RunControl Single"));
    ASSERT_TRUE(WaitFor([before] {
        return CompletedAcquisitions() > before && Remote(QStringLiteral("*RunControl?")) == QLatin1String("STOP");
    }));
    EXPECT_EQ(CompletedAcquisitions(), before + 1);
    EXPECT_GT(highPixels(), 50) << "the record shows the signal of after the Stop";
    // Stopped: the refresh passes go on, no further record comes.
    const int64_t refreshes = AcqIdleRefreshCount();
    ASSERT_TRUE(WaitFor([refreshes] { return AcqIdleRefreshCount() >= refreshes + 3; }));
    EXPECT_EQ(CompletedAcquisitions(), before + 1);
}

// The buttons light as "*RunControl?" answers: after an autoscale started
// with the Autoscale button while running (the run goes on, the waveform
// count climbs), and after each of the run buttons pressed with the mouse.
TEST_F(RunButtonsTest, TheRunButtonsShowTheRunControlAfterAutoscaleAndEveryPress)
{
    TApplCheckBtnsGrid* grid = W->acbgRunStop;
    auto expectMirrored = [&](const char* when) {
        SCOPED_TRACE(when);
        const QString answer = Remote(QStringLiteral("*RunControl?"));
        EXPECT_EQ(grid->DownedBtns(), LitFor(answer)) << answer.toStdString();
    };
    const int64_t started = CompletedAcquisitions();
    ASSERT_TRUE(WaitFor([started] { return CompletedAcquisitions() >= started + 2; }));
    ASSERT_EQ(Remote(QStringLiteral("*RunControl?")), QStringLiteral("RUN"));
    expectMirrored("started");
    const QImage runLit = RunButtons();

    ClickMiddle(W->mcbAutoScale);
    const int64_t afterAutoscale = CompletedAcquisitions();
    ASSERT_TRUE(WaitFor([afterAutoscale] { return CompletedAcquisitions() >= afterAutoscale + 3; }));
    EXPECT_EQ(Remote(QStringLiteral("*RunControl?")), QStringLiteral("RUN"));
    expectMirrored("after the autoscale");
    EXPECT_EQ(RunButtons(), runLit) << "the Run button is lit as at the start";

    ClickGridButton(grid, 1);  // Stop
    EXPECT_EQ(Remote(QStringLiteral("*RunControl?")), QStringLiteral("STOP"));
    expectMirrored("Stop pressed");
    const QImage noneLit = RunButtons();
    EXPECT_NE(noneLit, runLit);

    const int64_t stopped = CompletedAcquisitions();
    ClickGridButton(grid, 2);  // Single
    expectMirrored("Single pressed");
    ASSERT_TRUE(WaitFor([stopped] {
        return CompletedAcquisitions() > stopped && Remote(QStringLiteral("*RunControl?")) == QLatin1String("STOP");
    }));
    EXPECT_EQ(CompletedAcquisitions(), stopped + 1);
    expectMirrored("the single acquisition done");
    EXPECT_EQ(RunButtons(), noneLit);

    ClickGridButton(grid, 0);  // Run
    const int64_t running = CompletedAcquisitions();
    ASSERT_TRUE(WaitFor([running] { return CompletedAcquisitions() >= running + 2; }));
    EXPECT_EQ(Remote(QStringLiteral("*RunControl?")), QStringLiteral("RUN"));
    expectMirrored("Run pressed");
    EXPECT_EQ(RunButtons(), runLit);
}

} // namespace
