// Top text zones: cell geometry of both layouts, cell fonts, repaint economy,
// the pixels a changed cell leaves in the window, the miniature trace and the
// delay timer.
#include "ControlBindingTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>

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

// A text wider than its column is not cut: it moves the texts after it to
// the right, and the last one is drawn smaller where the zone would cut it.
// The trigger box of a segmented run: its state, the segment in the column
// of the trigger dot (8 pixels), the trigger frequency.
TEST_F(ControlsTest, TopTextZoneTextsWiderThanTheirColumnsAreWhole)
{
    TTopTextZone z(Form);
    z.resize(146, 40);
    z.SetNewStyle(3, 3);
    z.SetNewStyleColWidth(1, {47, 8});
    const QString texts[3] = {QStringLiteral("Trig'd"), QStringLiteral("Sg 12"), QStringLiteral("f=33.33333 MHz")};
    for (int c = 0; c < 3; ++c) z.SetStrVal(1, c, texts[c]);
    int last = -1;
    for (int c = 0; c < 3; ++c) {
        const TTopTextZone::TPlacedText t = z.PlacedText(1, c);
        SCOPED_TRACE(texts[c].toStdString());
        EXPECT_GT(t.Area.left(), last);
        EXPECT_LE(QFontMetrics(t.Font).horizontalAdvance(texts[c]), t.Area.width());
        EXPECT_LE(t.Area.right(), z.CellRect(1, 2).right());
        last = t.Area.right();
    }
    // The state fits its column: drawn as before, in its place and size.
    EXPECT_EQ(z.PlacedText(1, 0).Area, z.CellRect(1, 0));
    EXPECT_EQ(z.PlacedText(1, 0).Font.pixelSize(), 11);
    // The segment runs over the dot's column, in full size.
    EXPECT_GT(z.PlacedText(1, 1).Area.right(), z.CellRect(1, 1).right());
    EXPECT_EQ(z.PlacedText(1, 1).Font.pixelSize(), 11);
    // Without the segment the frequency is back in its column.
    z.SetStrVal(1, 1, QStringLiteral("●"));
    EXPECT_EQ(z.PlacedText(1, 2).Area, z.CellRect(1, 2));
    EXPECT_EQ(z.PlacedText(1, 2).Font.pixelSize(), 11);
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
    ASSERT_TRUE(testsupport::WaitFor([&z] { return z.DelayFinished(); })) << "the end of the delay";
    EXPECT_EQ(fired, 1);
}

TEST_F(ControlsTest, TopTextZoneChangingFasterThanTheMonitorIsPaintedOnceAFrame)
{
    TTopTextZone z(Form);
    z.resize(203, 40);
    {
        // The paints of the showing are not counted.
        testsupport::TPaintCounter<> shown;
        z.installEventFilter(&shown);
        z.show();
        ASSERT_TRUE(testsupport::WaitFor([&] { return shown.Most() >= 1; })) << "the zone's first paint";
    }
    testsupport::TPaintCounter<> count;
    z.installEventFilter(&count);
    QElapsedTimer clock;
    clock.start();
    int changes = 0;
    // At least 200 ms of changes, and more than two a frame: otherwise the
    // test shows nothing (a loaded machine gives the loop fewer turns).
    while (clock.elapsed() < 200 ||
           (changes <= 2 * (double(clock.elapsed()) / 16.7 + 2) && clock.elapsed() < testsupport::kGuardMs)) {
        z.SetStrVal(0, 1, QString::number(++changes));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const double ms = double(clock.elapsed());
    ASSERT_GT(changes, 2 * (ms / 16.7 + 2)) << "the loop never outran the frames";
    EXPECT_LE(count.Most(), ms / 16.7 + 2);
    // The last text is not lost: it is painted within a frame.
    // (A change after the last paint, waited for with room to spare: a loaded
    // machine may be late by more than a frame.)
    const int before = count.Most();
    z.SetStrVal(0, 1, QString::number(++changes));
    ASSERT_TRUE(testsupport::WaitFor([&] { return count.Most() > before; })) << "the paint of the last text";
    EXPECT_GE(count.Most(), 2);
    // Only the changing cell was painted again.
    EXPECT_TRUE(z.CellRect(0, 1).contains(count.Areas[&z])) << count.Areas[&z].x() << "," << count.Areas[&z].width();
    // A program busy between two turns of its event loop: a frame's paint
    // comes a turn after the frame began, and a change made in between waits
    // for the next frame instead of bringing a second paint right after it.
    // The busy program goes on until ten frames were painted: every frame
    // still gets its paint, and never more than one.
    const int paced = count.Most();
    clock.restart();
    while (count.Most() - paced < 10 && clock.elapsed() < testsupport::kGuardMs) {
        z.SetStrVal(0, 1, QString::number(++changes));
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 2'000'000) {
        }
        QCoreApplication::processEvents();
    }
    EXPECT_GE(count.Most() - paced, 10);
    EXPECT_LE(count.Most() - paced, double(clock.elapsed()) / 16.7 + 2);
}

namespace {
// What the window shows of a widget's rectangle.
QImage Shown(QWidget* window, const QRect& area)
{
    return window->screen()->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The box drawn over what lies behind it: a rounded frame in the text colour
// around the zone colour, without smoothing, and each cell's text at the left
// of its span (the right in a right-to-left program), centred on its height,
// in 11 pixel Liberation Sans with what the zone's own font adds to it.
QImage ExpectedZone(const QImage& behind, const TTopTextZone& z, int columns0, int columns1)
{
    QImage img = behind.copy();
    QPainter p(&img);
    // A widget's painter takes the program's direction.
    p.setLayoutDirection(QGuiApplication::layoutDirection());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(ColorWordToQColor(z.TextOrGraphColor()));
    p.setBrush(z.Color());
    p.drawRoundedRect(QRect(0, 0, z.width() - 1, z.height() - 1), 5, 5);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < (r == 0 ? columns0 : columns1); ++c) {
            // Where the zone places the text and its size (the placement
            // itself is checked on its own below).
            const TTopTextZone::TPlacedText placed = z.PlacedText(r, c);
            f.setBold(z.CellBold(r, c));
            f.setPixelSize(placed.Font.pixelSize());
            QFont resolved = f.resolve(z.font());
            resolved.setResolveMask(QFont::AllPropertiesResolved);
            p.setFont(resolved);
            p.setPen(ColorWordToQColor(z.CellColor(r, c)));
            p.drawText(placed.Area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, z.StrVal(r, c));
        }
    return img;
}
} // namespace

// What a change of one cell leaves in the window: the whole box as drawn in
// full, the cell's new text on it, nothing of the old, the corners showing
// what lies behind the box; for both layouts, bold and coloured cells, texts
// longer than their cell, texts of other scripts and with line breaks or
// tabs, and after a change of the box's colours; cells whose texts stayed
// are drawn as before when the box is painted again, and as new once their
// font, their place or the program's direction changed.
TEST_F(ControlsTest, TopTextZoneShowsEachChangeAsTheWholeBoxDrawnAgain)
{
    // Behind the box, a colour of its own, so that its corners show.
    testsupport::TPaintCounter<> formPaints;
    Form->installEventFilter(&formPaints);
    QPalette palette = Form->palette();
    palette.setColor(QPalette::Window, QColor(40, 90, 160));
    Form->setPalette(palette);
    Form->setAutoFillBackground(true);
    const QRect at(30, 50, 170, 36);
    testsupport::TPaintCounter<TTopTextZone> count;
    TTopTextZone z(Form);
    z.installEventFilter(&count);
    z.setGeometry(at);
    z.hide();
    ASSERT_TRUE(testsupport::WaitFor([&] { return formPaints.Most() >= 1; })) << "the form painted in its colour";
    Form->removeEventFilter(&formPaints);
    const QImage behind = Shown(Form, at);
    z.SetDefaultBold(false);
    z.SetTextOrGraphColor(0xF0FBFF);
    z.show();
    int columns0 = 2, columns1 = 2;
    // The program's direction is the painter's, whatever the widget's.
    struct TRestoreDirection {
        Qt::LayoutDirection was = QGuiApplication::layoutDirection();
        ~TRestoreDirection() { QGuiApplication::setLayoutDirection(was); }
    } restoreDirection;
    const auto shownAfter = [&](const std::function<void()>& change) {
        const int before = count.Paints[&z];
        change();
        EXPECT_TRUE(testsupport::WaitFor([&] { return count.Paints[&z] > before; })) << "a paint after the change";
        QCoreApplication::processEvents();
        return Shown(Form, at);
    };
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"texts of the first layout",
         [&] {
             z.SetStrVal(0, 0, QStringLiteral("100 mV/"));
             z.SetStrVal(0, 1, QStringLiteral("5 GHz"));
             z.SetStrVal(1, 0, QStringLiteral(" 0 V"));
             z.SetStrVal(1, 1, QString());
         }},
        {"one cell changed", [&] { z.SetStrVal(0, 1, QStringLiteral("12.5 GHz")); }},
        {"a bold coloured cell", [&] {
             z.SetExtraCell(3);
             z.SetExtraColor(0x00FF00);
             z.SetStrVal(1, 0, QStringLiteral("-1.25 V"));
         }},
        {"a text longer than its cell", [&] { z.SetStrVal(0, 0, QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWW")); }},
        {"the box painted again with it", [&] { z.update(); }},
        {"the second layout", [&] {
             z.SetNewStyle(3, 3);
             columns0 = columns1 = 3;
             z.SetNewStyleColWidth(0, {67, 42});
             z.SetNewStyleColWidth(1, {60, 42});
             z.SetStrVal(0, 0, QStringLiteral("10 ns/"));
             z.SetStrVal(0, 1, QStringLiteral("ET"));
             z.SetStrVal(0, 2, QStringLiteral("Sample"));
             z.SetStrVal(1, 0, QStringLiteral("20 GSampl/"));
             z.SetStrVal(1, 1, QStringLiteral("2 KS"));
             z.SetNewStyleColor(1, 2, 0x00FF00);
             z.SetNewStyleBold(1, 2, true);
             z.SetStrVal(1, 2, QStringLiteral("935 Wfm"));
         }},
        {"a running count", [&] { z.SetStrVal(1, 2, QStringLiteral("3.022 kWfm")); }},
        {"the next count", [&] { z.SetStrVal(1, 2, QStringLiteral("3.03 kWfm")); }},
        {"the box's colours", [&] {
             z.SetColor(QColor(0x50, 0x20, 0x20));
             z.SetTextOrGraphColor(0x00FFFF);
         }},
        {"a count after them", [&] { z.SetStrVal(1, 2, QStringLiteral("1.235 MWfm")); }},
        {"the box painted again with nothing changed", [&] { z.update(); }},
        {"texts of other scripts and signs", [&] {
             z.SetStrVal(0, 0, QStringLiteral("Δt 5 µs"));
             z.SetStrVal(0, 1, QStringLiteral("●"));
             z.SetStrVal(0, 2, QStringLiteral("Не вид"));
             z.SetStrVal(1, 0, QStringLiteral("שלום 12"));
             z.SetStrVal(1, 1, QStringLiteral("e\u0301A"));
         }},
        {"texts with tabs, line breaks and a trailing space", [&] {
             z.SetStrVal(0, 0, QStringLiteral("a\tb"));
             z.SetStrVal(0, 1, QStringLiteral("1\n2"));
             z.SetStrVal(0, 2, QStringLiteral("Avg "));
             z.SetStrVal(1, 0, QStringLiteral("A&B\r"));
         }},
        {"a text left as it is", [&] { z.SetStrVal(1, 1, QStringLiteral("2 KS")); }},
        {"its cell made bold", [&] { z.SetNewStyleBold(1, 1, true); }},
        {"cells moved with their texts", [&] { z.SetNewStyleColWidth(1, {30, 70}); }},
        {"the zone's own font spaced wider", [&] {
             QFont f = z.font();
             f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
             z.setFont(f);
         }},
        {"the zone's font back", [&] { z.setFont(QFont()); }},
        {"the program right to left", [&] {
             QGuiApplication::setLayoutDirection(Qt::RightToLeft);
             z.update();
         }},
        {"left to right again", [&] {
             QGuiApplication::setLayoutDirection(Qt::LeftToRight);
             z.update();
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const QImage shown = shownAfter(step.change);
        const QImage expected = ExpectedZone(behind, z, columns0, columns1);
        ASSERT_EQ(shown.size(), expected.size());
        int differ = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) differ += shown.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
}
