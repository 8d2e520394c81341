// Mouse gestures on the running program's screen: dragging a trace moves its
// position, a frame drawn on an empty part rescales the channel, and undo
// takes each back.
#include "ShellFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include "acquisition/AcquisitionServices.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "framework/AutomationObject.h"
#include "shell/DataFolders.h"
#include "shell/ShellServices.h"
#include "shell/Startup.h"

namespace {

class ScreenMouseTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        int exitCode = -1;
        ASSERT_EQ(StartProgram({QStringLiteral("Demo")}, exitCode), TStartResult::RunLoop);
        QElapsedTimer clock;
        clock.start();
        while (AcquisitionCount() < 3 && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Ask(QStringLiteral(":*RunControl Stop"));
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        FinishProgram();
        SetApplicationTerminated(false);
        SetInitializationDone(false);
        ShellFixture::TearDown();
    }
    QString Ask(const QString& cmd)
    {
        QString respond, error;
        EXPECT_TRUE(TCOMRC::Execute(QStringLiteral(":Header OFF;") + cmd, respond, error)) << error.toStdString();
        return respond;
    }
    // The number at the start of an answer ("0.25div", "100mV").
    double Number(const QString& cmd)
    {
        const QString a = Ask(cmd).trimmed();
        int n = 0;
        while (n < a.size() && (a[n].isDigit() || a[n] == QLatin1Char('.') || a[n] == QLatin1Char('-') ||
                                a[n] == QLatin1Char('+') || a[n] == QLatin1Char('E') || a[n] == QLatin1Char('e')))
            ++n;
        double v = a.left(n).toDouble();
        const QString unit = a.mid(n).trimmed();
        if (unit.startsWith(QLatin1Char('m'))) v *= 1e-3;
        else if (unit.startsWith(QLatin1Char('u'))) v *= 1e-6;
        return v;
    }
};

TEST_F(ScreenMouseTest, DragATraceAndDrawAZoomRectangleThenUndoBoth)
{
    TScopeCRT* crt = ScopeCRT();
    ASSERT_NE(crt, nullptr);
    TSignalScreen* screen = crt->Screen(1);
    TTotalSignalLayer* trace = crt->GetLayerOfSignal(0);
    ASSERT_TRUE(screen && trace);
    // A column of the trace well inside the screen.
    int tx = -1, ty = -1;
    for (int i = 0; i < trace->SignalLength() && tx < 0; ++i) {
        int x = 0, y = 0;
        trace->GetScreenCoordinatesOfSignalPoint(i, x, y);
        if (x > trace->XLast() / 3 && x < trace->XLast() / 2 && y > 20 && y < trace->YLast() - 60) {
            tx = x;
            ty = y;
        }
    }
    ASSERT_GE(tx, 0);
    // Layers are made anew on request: only their sizes are kept.
    const int L = trace->XLast(), H = trace->YLast();
    const double pos0 = Number(QStringLiteral(":Ch1:Position?"));
    const QPoint at(tx + kLeftMargin, ty);
    const int step = H / 8;  // one division up
    QTest::mouseMove(screen, at);  // hovering finds the trace under the mouse
    ASSERT_EQ(screen->LayerUnderTheMouse(), trace);
    QTest::mousePress(screen, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(screen, at + QPoint(0, -step / 2));
    QTest::mouseMove(screen, at + QPoint(0, -step));
    QTest::mouseRelease(screen, Qt::LeftButton, Qt::NoModifier, at + QPoint(0, -step));
    const double pos1 = Number(QStringLiteral(":Ch1:Position?"));
    EXPECT_NEAR(pos1 - pos0, 1.0, 0.05);
    Ask(QStringLiteral(":*Undo"));
    EXPECT_NEAR(Number(QStringLiteral(":Ch1:Position?")), pos0, 1e-9);

    // A single acquisition draws the trace again after the undo.
    const int before = AcquisitionCount();
    Ask(QStringLiteral(":*RunControl Single"));
    QElapsedTimer clock;
    clock.start();
    while ((AcquisitionCount() == before || !crt->GetLayerOfSignal(0)) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A frame over the upper half: scale both axes from the pop-up's default item.
    const double scale0 = Number(QStringLiteral(":Ch1:Scale?"));
    const QPoint a(kLeftMargin + L / 10, 4), b(kLeftMargin + 9 * L / 10, H / 2);
    ASSERT_EQ(screen->FindLayerAt(a.x() - kLeftMargin, a.y()), nullptr);
    QTest::mouseMove(screen, a);  // nothing under the mouse there
    QTest::mousePress(screen, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(screen, (a + b) / 2);
    QTest::mouseMove(screen, b);
    QTest::mouseRelease(screen, Qt::LeftButton, Qt::NoModifier, b);
    QMenu* popup = screen->findChild<QMenu*>();
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->defaultAction(), nullptr);
    EXPECT_EQ(popup->defaultAction()->objectName(), QStringLiteral("zfiScaleXY"));
    popup->defaultAction()->trigger();
    const double scale1 = Number(QStringLiteral(":Ch1:Scale?"));
    EXPECT_LT(scale1, scale0 * 0.6);
    Ask(QStringLiteral(":*Undo"));
    EXPECT_NEAR(Number(QStringLiteral(":Ch1:Scale?")), scale0, 1e-12);
}

} // namespace
