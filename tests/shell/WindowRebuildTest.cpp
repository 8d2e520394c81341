// What a user does with the mouse in the started window that makes the window
// rebuild the very screen, menu or page the mouse is on: a frame drawn on the
// main screen becomes zoom zones 1 to 4 from its pop-up menu (each changes the
// screen format), "Scale" rescales from it, a trace drag outlives its screen,
// and a page's own button puts another page in its place. The window must go
// on working and show what was asked for. Run under valgrind by
// `make memcheck`, which sees what Qt's own code does with freed memory.
#include "WindowFixture.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <cmath>
#include <functional>

#include "acquisition/AcquisitionPages.h"
#include "acquisition/AcquisitionServices.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "display/TraceLayer.h"
#include "display/ZoomZones.h"
#include "framework/Buttons.h"
#include "framework/SideMenuPage.h"
#include "waveforms/MathPage.h"

namespace {

class WindowRebuildTest : public WindowTest {
protected:
    void StopAcquisition()
    {
        Remote(QStringLiteral(":*RunControl Stop"));
        ASSERT_TRUE(WaitStoppedAndIdle()) << "the stop";
    }
    // The value of an answer ("2.5", "25 %", "100 mV/div" in volts).
    static double Number(const QString& cmd) { return testsupport::AnswerValue(Remote(cmd)); }
    // Screen quanta of a layer column: 4000 over the graticule.
    static int Quanta(const TSignalScreen* s, int x) { return int(std::nearbyint(x * 4000.0 / (s->width() - 38))); }
    // A point of the screen at column X (screen pixels) with nothing under the
    // mouse, searched downwards from row 4.
    static QPoint EmptyPoint(TSignalScreen* s, int X)
    {
        for (int y = 4; y < s->height() / 2; ++y)
            if (!s->FindLayerAt(X - kLeftMargin, y)) return {X, y};
        return {-1, -1};
    }
    // A frame drawn with the left button from a to b (screen pixels); the
    // pop-up menu it opens.
    static QMenu* DrawFrame(TSignalScreen* s, QPoint a, QPoint b)
    {
        QTest::mouseMove(s, a);
        QTest::mousePress(s, Qt::LeftButton, {}, a);
        QTest::mouseMove(s, (a + b) / 2);
        QTest::mouseMove(s, b);
        QTest::mouseRelease(s, Qt::LeftButton, {}, b);
        return s->ZoomPopup();
    }
    // The event loop's turn ends: what was posted ran, and what was let go
    // is deleted (the test's own mouse events come from outside the loop).
    static void Settle()
    {
        WindowTest::Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Clicks an item of a pop-up menu and lets the event loop run.
    static void Choose(QMenu* menu, const QString& item)
    {
        QAction* a = menu->findChild<QAction*>(item);
        ASSERT_NE(a, nullptr) << item.toStdString();
        ASSERT_TRUE(a->isEnabled()) << item.toStdString();
        const QPoint at = menu->actionGeometry(a).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        Settle();
    }
    // Runs the acquisition until done() holds and it made new waveforms at
    // least twice (its count restarts at every break), then stops it;
    // answers whether that came within 20 s.
    static bool Acquires(const std::function<bool()>& done = [] { return true; })
    {
        Remote(QStringLiteral(":*RunControl Run"));
        int64_t last = AcquisitionCount();
        int grew = 0;
        const bool acquired = WaitFor([&] {
            const int64_t now = AcquisitionCount();
            if (now > last) ++grew;
            last = now;
            return grew >= 2 && done();
        });
        Remote(QStringLiteral(":*RunControl Stop"));
        return WaitStoppedAndIdle() && acquired && done();
    }
};

TEST_F(WindowRebuildTest, FramesOnTheMainScreenBecomeZoomZonesOneToFourThenScaleFromTheMenu)
{
    StopAcquisition();
    TScopeCRT* crt = ScopeCRT();
    ASSERT_NE(crt, nullptr);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        QPointer<TSignalScreen> main = crt->Screen(1);
        ASSERT_NE(main, nullptr);
        // Zone k: a fifth of the graticule, the k-th of four side by side.
        const int L = main->width() - 38;
        const int x1 = L * (2 + 24 * (k - 1)) / 100, x2 = x1 + L / 5;
        const QPoint a = EmptyPoint(main, x1 + kLeftMargin);
        ASSERT_GE(a.y(), 0) << "no empty point at the frame's corner";
        QMenu* menu = DrawFrame(main, a, QPoint(x2 + kLeftMargin, a.y() + main->height() / 3));
        ASSERT_NE(menu, nullptr);
        // Zones offered: those in use and the next one.
        for (int z = 1; z <= 4; ++z)
            EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("zfiZoom%1").arg(z))->isEnabled(), z <= k) << z;
        const int q1 = Quanta(main, x1), q2 = Quanta(main, x2);
        QPointer<QMenu> watched = menu;
        Choose(menu, QStringLiteral("zfiZoom%1").arg(k));

        EXPECT_EQ(GetZoomZoneCount(), k);
        EXPECT_NEAR(Number(QStringLiteral(":Zoom%1:HorFactor?").arg(k)), 4000.0 / (q2 - q1), 0.01);
        EXPECT_NEAR(Number(QStringLiteral(":Zoom%1:HorPosition?").arg(k)), (q1 + q2) / 2.0 / 40.0, 0.01);
        // One zoom screen for one or two zones (combined), two from three on.
        ASSERT_NE(crt->Screen(2), nullptr);
        EXPECT_EQ(crt->Screen(1)->objectName(), QStringLiteral("SignalScreen1"));
        EXPECT_EQ(crt->Screen(2)->objectName(), QStringLiteral("ZoomScreen1"));
        if (k >= 3) {
            ASSERT_NE(crt->Screen(3), nullptr);
            EXPECT_EQ(crt->Screen(3)->objectName(), QStringLiteral("ZoomScreen2"));
        }
        // The menu is freed after its click; the first zone's format change
        // replaced the screen it was opened on.
        EXPECT_TRUE(watched.isNull());
        if (k == 1) {
            EXPECT_TRUE(main.isNull());
        }
        EXPECT_EQ(crt->Screen(1)->ZoomPopup(), nullptr);
    }

    // "Scale" from a frame over the upper part of the main screen: both axes.
    TSignalScreen* main = crt->Screen(1);
    const double scale0 = Number(QStringLiteral(":Ch1:Scale?"));
    const int L = main->width() - 38;
    const QPoint a = EmptyPoint(main, kLeftMargin + L / 3);
    ASSERT_GE(a.y(), 0);
    QMenu* menu = DrawFrame(main, a, QPoint(kLeftMargin + 2 * L / 3, a.y() + (main->height() - a.y()) / 3));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->defaultAction()->objectName(), QStringLiteral("zfiScaleXY"));
    Choose(menu, QStringLiteral("zfiScaleXY"));
    EXPECT_LT(Number(QStringLiteral(":Ch1:Scale?")), scale0 * 0.6);
    EXPECT_EQ(GetZoomZoneCount(), 4);

    // The window goes on: the acquisition draws channel 1 in every zone.
    ASSERT_TRUE(Acquires([crt] {
        for (int z = 1; z <= 4; ++z)
            if (!crt->GetZoomLayerOfSignal(0, z)) return false;
        return true;
    }));
    ASSERT_EQ(Morda_fr(), W);
    EXPECT_TRUE(W->isVisible());
}

TEST_F(WindowRebuildTest, FrameMenuOpensBesideTheReleaseAndIsFreedAfterAClick)
{
    StopAcquisition();
    TSignalScreen* main = ScopeCRT()->Screen(1);
    const int L = main->width() - 38;
    const int layers = main->LayerCount();
    // Released right of the press: the menu's left edge 5 pixels right of
    // the release, its top 30 pixels above it.
    QPoint a = EmptyPoint(main, kLeftMargin + L / 10);
    ASSERT_GE(a.y(), 0);
    QPoint b(kLeftMargin + L / 3, a.y() + 100);
    QMenu* menu = DrawFrame(main, a, b);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->geometry().topLeft(), main->mapToGlobal(b + QPoint(5, -30)));
    QPointer<QMenu> first = menu;
    Choose(menu, QStringLiteral("zfiCancel"));
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(main->findChildren<QMenu*>().isEmpty());
    EXPECT_EQ(main->LayerCount(), layers);  // the frame is gone with it

    // Released left of the press: the menu's right edge 3 pixels left of the release.
    a = EmptyPoint(main, kLeftMargin + 2 * L / 3);
    ASSERT_GE(a.y(), 0);
    b = QPoint(kLeftMargin + L / 3, a.y() + 100);
    menu = DrawFrame(main, a, b);
    ASSERT_NE(menu, nullptr);
    const QPoint release = main->mapToGlobal(b);
    EXPECT_EQ(menu->geometry().right() + 1, release.x() - 3);
    EXPECT_EQ(menu->geometry().top(), release.y() - 30);
    // Closed without a choice (Escape): freed as well, nothing changed.
    const QString scale = Remote(QStringLiteral(":Ch1:Scale?"));
    QTest::keyClick(menu, Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(main->findChildren<QMenu*>().isEmpty());
    EXPECT_EQ(main->LayerCount(), layers);
    EXPECT_EQ(Remote(QStringLiteral(":Ch1:Scale?")), scale);
}

TEST_F(WindowRebuildTest, ATraceDragEndsWhenItsScreenGoesOrItsReleaseIsLost)
{
    StopAcquisition();
    ASSERT_TRUE(Acquires());
    // A point of channel 1's trace well inside the screen, hovered and pressed.
    auto pressOnTrace = [](TSignalScreen* screen) {
        TTotalSignalLayer* trace = ScopeCRT()->GetLayerOfSignal(0);
        if (!trace || trace->GetSignalScreen() != screen) return QPoint(-1, -1);
        for (int i = 0; i < trace->SignalLength(); ++i) {
            int x = 0, y = 0;
            trace->GetScreenCoordinatesOfSignalPoint(i, x, y);
            if (x > trace->XLast() / 3 && x < trace->XLast() / 2 && y > 20 && y < trace->YLast() - 40) {
                const QPoint at(x + kLeftMargin, y);
                QTest::mouseMove(screen, at);
                if (screen->LayerUnderTheMouse() != trace) continue;
                QTest::mousePress(screen, Qt::LeftButton, {}, at);
                QTest::mouseMove(screen, at + QPoint(0, -10));
                return at;
            }
        }
        return QPoint(-1, -1);
    };
    QPointer<TSignalScreen> screen = ScopeCRT()->Screen(1);
    ASSERT_GE(pressOnTrace(screen).x(), 0);
    ASSERT_TRUE(screen->DublBMP_on_the_Screen());
    // The format changes under the drag: the screen goes, the acquisition goes on.
    Remote(QStringLiteral(":Displ:Format 2YT"));
    Settle();
    EXPECT_TRUE(screen.isNull());
    QTest::mouseRelease(ScopeCRT()->Screen(1), Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_TRUE(Acquires());

    // A drag whose release went elsewhere ends at the next move without the
    // button, without moving the trace.
    screen = ScopeCRT()->Screen(1);
    const QString position = Remote(QStringLiteral(":Ch1:Position?"));
    const QPoint at = pressOnTrace(screen);
    ASSERT_GE(at.x(), 0);
    ASSERT_TRUE(screen->DublBMP_on_the_Screen());
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(0, -30)), screen->mapToGlobal(QPointF(at + QPoint(0, -30))),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen, &move);
    EXPECT_FALSE(screen->DublBMP_on_the_Screen());
    ASSERT_TRUE(Acquires());
    EXPECT_EQ(Remote(QStringLiteral(":Ch1:Position?")), position);
    QTest::mouseRelease(screen, Qt::LeftButton, {}, at);  // the test's own button state
    EXPECT_EQ(Remote(QStringLiteral(":Ch1:Position?")), position);
}

TEST_F(WindowRebuildTest, APageButtonPutsAnotherPageInItsOwnPlace)
{
    Remote(QStringLiteral(":Gui:SideMenu:Left:Menu Ch"));
    QPointer<QWidget> channels = dynamic_cast<TChan_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(channels, nullptr);
    auto* math = channels->findChild<TApplePassiveBtn*>(QStringLiteral("bpActionMath"));
    ASSERT_NE(math, nullptr);
    // "Math.." of the channel page makes the page's channel every function's
    // operand and shows the math page on the same side.
    // The page changes once the click is over.
    ClickMiddle(math);
    Settle();
    EXPECT_NE(dynamic_cast<TMath_SM_Apple*>(SideMenuPageForms[0]), nullptr);
    EXPECT_EQ(Remote(QStringLiteral(":Gui:SideMenu:Left:Menu?")).toUpper(), QStringLiteral("MATH"));
    EXPECT_EQ(Remote(QStringLiteral(":F1:Source1?;:F4:Source1?")), QStringLiteral("Ch1;Ch1"));
    EXPECT_TRUE(channels.isNull());
    // The new page works: its function buttons choose the function.
    auto* page = dynamic_cast<TMath_SM_Apple*>(SideMenuPageForms[0]);
    ASSERT_NE(page, nullptr);
    ClickMiddle(page->asooF[1]);
    EXPECT_EQ(Remote(QStringLiteral(":Gui:SideMenu:Left:Signal?")).simplified(), QStringLiteral("2"));
}

} // namespace
