// Top text zones: cell geometry of both layouts, cell fonts, repaint economy,
// the miniature trace and the delay timer.
#include "ControlBindingTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "TestSupport.h"
#include "framework/TopTextZone.h"

using namespace ctltest;

TEST_F(ControlsTest, TopTextZoneCellsAndFonts)
{
    TTopTextZone z(Form);
    z.resize(203, 40);
    EXPECT_FALSE(z.isEnabled());
    EXPECT_EQ(z.StrVal(0, 0), QStringLiteral("Row nulis"));
    // First layout: two columns sharing the width, the first one fixed when asked.
    EXPECT_EQ(z.CellRect(0, 0), QRect(QPoint(3, 4), QPoint(101, 16)));
    z.SetWidthOfTheFirstColumn(60);
    EXPECT_EQ(z.CellRect(0, 0), QRect(QPoint(3, 4), QPoint(61, 16)));
    EXPECT_EQ(z.CellRect(0, 1), QRect(QPoint(63, 4), QPoint(201, 16)));
    EXPECT_EQ(z.CellRect(1, 0).top(), 22);
    z.SetExtraCell(3);  // row 1, column 0
    z.SetExtraColor(0x00FF00);
    EXPECT_TRUE(z.CellBold(1, 0));
    EXPECT_EQ(z.CellColor(1, 0), 0x00FF00u);
    EXPECT_FALSE(z.CellBold(0, 0));
    EXPECT_THROW(z.StrVal(0, 2), EAssertionFailed);

    // The same text twice repaints once; settings that stay as they are
    // (as the periodic refresh of the channel zones sets them) repaint nothing.
    const int p0 = z.PaintRequests();
    z.SetStrVal(0, 1, QStringLiteral("x"));
    z.SetStrVal(0, 1, QStringLiteral("x"));
    EXPECT_EQ(z.PaintRequests(), p0 + 1);
    z.SetInvisible(z.Invisible());
    z.SetTextOrGraphColor(z.TextOrGraphColor());
    EXPECT_EQ(z.PaintRequests(), p0 + 1);

    // Second layout: three columns in row 1, the first 40 wide, the others 80 each.
    z.SetNewStyle(2, 3);
    z.SetNewStyleColWidth(1, {40});
    struct Span { int col, left, right; };
    for (const Span s : {Span{0, 3, 41}, Span{1, 43, 121}, Span{2, 123, 201}}) {
        const QRect r = z.CellRect(1, s.col);
        EXPECT_EQ(r.left(), s.left) << s.col;
        EXPECT_EQ(r.right(), s.right) << s.col;
    }
    z.SetStrVal(1, 2, QStringLiteral("t"));
    z.SetNewStyleColor(1, 2, 0x0000FF);
    EXPECT_EQ(z.StrVal(1, 2), QString());  // a new colour clears the cell
    EXPECT_EQ(z.CellColor(1, 2), 0x0000FFu);
    EXPECT_EQ(z.CellColor(1, 1), z.TextOrGraphColor());
    z.SetNewStyleBold(1, 1, true);
    EXPECT_TRUE(z.CellBold(1, 1));
    EXPECT_THROW(z.SetExtraCell(1), EAssertionFailed);
    EXPECT_THROW(z.SetNewStyle(0, 2), EAssertionFailed);
    EXPECT_THROW(z.SetNewStyleColWidth(0, {10, 10}), EAssertionFailed);
    EXPECT_FALSE(Grab(&z).isNull());
}

TEST_F(ControlsTest, TopTextZoneGraphAndDelay)
{
    TTopTextZone z(Form);
    z.resize(24, 24);
    z.show();
    z.SetGraphicMode(true);
    z.StartNewSignal(10);  // about two columns per sample
    z.PutPoint(1);         // top row
    z.PutPoint(-1);        // bottom row: height - 4
    for (int i = 2; i < 12; ++i) z.PutPoint(0);  // the last ones run past the graph and are dropped
    EXPECT_EQ(z.GraphTop(0), 0);
    EXPECT_EQ(z.GraphBottom(0), 0);
    EXPECT_EQ(z.GraphTop(1), 20);
    EXPECT_EQ(z.GraphTop(2), 15);  // the gap before the third sample is bridged
    EXPECT_EQ(z.LastAbsc(), 19);
    z.EndNewSignal();
    // The step from row 0 to row 20 becomes continuous.
    EXPECT_EQ(z.GraphBottom(1), 20);
    EXPECT_EQ(z.GraphTop(1), 10);
    EXPECT_EQ(z.GraphBottom(0), 9);
    EXPECT_FALSE(Grab(&z).isNull());

    EXPECT_THROW(z.StartDelay(), EAssertionFailed);
    static int fired = 0;
    fired = 0;
    z.DelayTimerCallBackProcedure = [] { ++fired; };
    z.CreateDelayTimer(1);
    EXPECT_TRUE(z.DelayFinished());
    z.StartDelay();
    EXPECT_FALSE(z.DelayFinished());
    QElapsedTimer t;
    t.start();
    while (!z.DelayFinished() && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(z.DelayFinished());
    EXPECT_EQ(fired, 1);
}

TEST_F(ControlsTest, TopTextZoneChangingFasterThanTheMonitorIsPaintedOnceAFrame)
{
    TTopTextZone z(Form);
    z.resize(203, 40);
    z.show();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 40) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    testsupport::TPaintCounter<> count;
    z.installEventFilter(&count);
    clock.restart();
    int changes = 0;
    while (clock.elapsed() < 200) {
        z.SetStrVal(0, 1, QString::number(++changes));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const double ms = double(clock.elapsed());
    EXPECT_GT(changes, 2 * (ms / 16.7 + 2));  // otherwise the test shows nothing
    EXPECT_LE(count.Most(), ms / 16.7 + 2);
    // The last text is not lost: it is painted within a frame.
    // (Waited for with room to spare: a loaded machine may be late by more than a frame.)
    const int before = count.Most();
    clock.restart();
    while (clock.elapsed() < 40 || (count.Most() <= before && clock.elapsed() < 3000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_GT(count.Most(), before);
    EXPECT_GE(count.Most(), 2);
    // Only the changing cell was painted again.
    EXPECT_TRUE(z.CellRect(0, 1).contains(count.Areas[&z])) << count.Areas[&z].x() << "," << count.Areas[&z].width();
    // A program busy between two turns of its event loop: a frame's paint
    // comes a turn after the frame began, and a change made in between waits
    // for the next frame instead of bringing a second paint right after it.
    const int paced = count.Most();
    clock.restart();
    while (clock.elapsed() < 300) {
        z.SetStrVal(0, 1, QString::number(++changes));
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 2'000'000) {
        }
        QCoreApplication::processEvents();
    }
    EXPECT_LE(count.Most() - paced, double(clock.elapsed()) / 16.7 + 2);
    EXPECT_GE(count.Most() - paced, 10);
}
