// The hint stack's replacement and display-time rules and the strip that
// shows the top hint over the screens.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>

#include "display/DisplayServices.h"
#include "display/HintWindow.h"
#include "display/SignalScreen.h"
#include "display/ScreenContainer.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "TestSupport.h"

namespace {

struct THints : ::testing::Test {
    platform::TManualClock clock;
    void SetUp() override
    {
        platform::SetClock(&clock);
        THintStack::Clear();
    }
    void TearDown() override
    {
        THintStack::Clear();
        platform::SetClock(nullptr);
    }
    // The window shown with a screen container on it, where the strip goes.
    static TScopeCRT* ShownContainer(QWidget& window)
    {
        window.resize(900, 700);
        auto* crt = new TScopeCRT(&window);
        crt->SetSizeAndPosition(0, 0, 801, 604);
        window.show();
        return crt;
    }
};

TEST_F(THints, NewHintsReplaceOrStackAndStackedOnesKeepTheirTimeLeft)
{
    const int a = THintStack::AddHint(QStringLiteral("eye notice"), 0, htInfo, false);
    THintStack::AddHint(QStringLiteral("fft notice"), 0, htInfo, false);
    ASSERT_EQ(THintStack::Hints().size(), 1u);  // not stacked: replaced
    THintStack::Clear();
    const int s = THintStack::AddHint(QStringLiteral("start-up"), 5000, htInfo, true);
    clock.AdvanceMs(1000);
    const int n = THintStack::AddHint(QStringLiteral("link lost"), 0, htError, true);
    EXPECT_GT(n, s);
    EXPECT_NE(a, s);
    ASSERT_EQ(THintStack::Hints().size(), 2u);
    EXPECT_EQ(THintStack::Hints()[0].TimeMs, 4000);
    THintStack::DelHint(n);
    ASSERT_EQ(THintStack::Hints().size(), 1u);
    EXPECT_EQ(THintStack::Hints().back().Key, s);
    // Less than 100 ms left: dropped when a new hint arrives.
    clock.AdvanceMs(3950);
    THintStack::AddHint(QStringLiteral("saving"), 3000, htInfo, false);
    ASSERT_EQ(THintStack::Hints().size(), 1u);
    // The same text again reuses its key; an update in place keeps the stored text.
    const int k = THintStack::Hints().back().Key;
    EXPECT_EQ(THintStack::AddHint(QStringLiteral("saving"), 3000, htInfo, false), k);
    EXPECT_EQ(THintStack::UpdateHint(k, QStringLiteral("saved"), htInfo, false, 0), k);
    EXPECT_EQ(THintStack::Hints().back().Added, QStringLiteral("saving"));
    EXPECT_EQ(THintStack::Hints().back().Text, QStringLiteral("saved"));
}

TEST_F(THints, TheStripShowsTheTopHintInItsColoursOnTwoLinesWhenLong)
{
    QWidget window;
    TScopeCRT* crt = ShownContainer(window);
    THintStack::AddHint(QStringLiteral("Cannot read C:\\data\\waveforms\\") + QString(60, QChar('x')) +
                            QStringLiteral(".wfm because the file is damaged"),
                        0, htError, true);
    TMyHintWindow* w = ShownHintWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->TwoLines());
    EXPECT_TRUE(w->FirstLine().endsWith(QChar('\\')) || w->FirstLine().endsWith(QChar(' ')));
    const QImage img = w->grab().toImage();
    EXPECT_EQ(img.pixelColor(1, 1), QColor(0x7F, 0, 0));  // dark red behind an error
    THintStack::Clear();
    EXPECT_EQ(ShownHintWindow(), nullptr);
    delete crt;
}

// The strip covers what lies beneath it: a screen that changes under it with
// every frame leaves it as it was painted, and the window goes on showing it.
TEST_F(THints, TheStripIsNotPaintedAgainForTheScreenBeneathIt)
{
    QWidget window;
    TScopeCRT* crt = ShownContainer(window);
    THintStack::AddHint(QStringLiteral("Demo instrument"), 0, htInfo, true);
    TMyHintWindow* strip = ShownHintWindow();
    ASSERT_NE(strip, nullptr);
    TScanLinesScreen* screen = crt->Screen(1);
    ASSERT_NE(screen, nullptr);
    const QRect under = QRect(strip->mapTo(&window, QPoint()) - screen->mapTo(&window, QPoint()), strip->size())
                            .intersected(screen->rect());
    ASSERT_FALSE(under.isEmpty());
    testsupport::TPaintCounter<TMyHintWindow> strips;
    testsupport::TPaintCounter<TScanLinesScreen> screens;
    strip->installEventFilter(&strips);
    screen->installEventFilter(&screens);
    // A first frame of the screen: what the strip still had to paint is
    // painted in the same pass over the window.
    screen->UpdateAllScreen();
    ASSERT_TRUE(testsupport::WaitFor([&] { return screens.Paints[screen] >= 1; })) << "the screen's first frame";
    const int painted = strips.Paints[strip];
    for (int frame = 1; frame <= 3; ++frame) {
        screen->FillRect({0, 0, screen->width(), screen->height()}, frame % 2 ? 0x0000FF : 0x00FF00, false);
        screen->UpdateAllScreen();
        ASSERT_TRUE(testsupport::WaitFor([&] { return screens.Paints[screen] > frame; })) << "frame " << frame;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(strips.Paints[strip], painted);
    const QPoint at = strip->mapTo(&window, QPoint());
    const QImage shown = window.screen()
                             ->grabWindow(window.winId(), at.x(), at.y(), strip->width(), strip->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, strip->grab().toImage().convertToFormat(QImage::Format_RGB32));
    THintStack::Clear();
    delete crt;
}

// A rebuilt strip (the container resized or its screens made again) starts
// the top hint's display time anew: 50 ms before its end it is not pruned.
TEST_F(THints, ARebuiltStripRestartsTheTopHintsDisplayTime)
{
    QWidget window;
    window.resize(900, 700);
    auto* crt = new TScopeCRT(&window);
    crt->SetSizeAndPosition(0, 0, 801, 604);
    const int startUp = THintStack::AddHint(QStringLiteral("start-up"), 5000, htInfo, true);
    clock.AdvanceMs(4950);
    crt->SetSizeAndPosition(0, 0, 701, 504);
    THintStack::AddHint(QStringLiteral("link lost"), 0, htError, true);
    ASSERT_EQ(THintStack::Hints().size(), 2u);
    EXPECT_EQ(THintStack::Hints()[0].Key, startUp);
    EXPECT_EQ(THintStack::Hints()[0].TimeMs, 5000);
    delete crt;
}

// A hint updated in place with a display time goes after that time, also in
// a process that showed no timed hint before; the stack's rules hold by
// assertions.
TEST_F(THints, AnUpdateWithADisplayTimeEndsTheHintAndTheRulesAreAsserted)
{
    const int k = THintStack::AddHint(QStringLiteral("counting"), 0, htInfo, true);
    EXPECT_EQ(THintStack::UpdateHint(k, QStringLiteral("counted"), htInfo, true, 30), k);
    ASSERT_TRUE(testsupport::WaitFor([] { return THintStack::Hints().empty(); })) << "the end of the hint's display time";

    EXPECT_THROW(THintStack::RemoveTopHint(), EAssertionFailed);
    THintStack::AddHint(QStringLiteral("notice"), 0, htInfo, false);
    EXPECT_THROW(THintStack::AddHint(QStringLiteral("notice"), 0, htInfo, true), EAssertionFailed);
    EXPECT_THROW(THintStack::AddHint(QStringLiteral("notice"), 0, htError, false), EAssertionFailed);
}

TEST(THintSplit, BreaksAfterThePreferredSeparatorWhenTheRestFits)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    const QFontMetrics fm(f);
    QString rest;
    const QString one = SplitToFitWidth(QStringLiteral("short"), 500, fm, rest);
    EXPECT_EQ(one, QStringLiteral("short"));
    EXPECT_TRUE(rest.isEmpty());
    const QString text = QStringLiteral("one two three");
    const QString first = SplitToFitWidth(text, fm.horizontalAdvance(QStringLiteral("one two thr")), fm, rest);
    EXPECT_EQ(first, QStringLiteral("one two "));
    EXPECT_EQ(rest, QStringLiteral("three"));
}

} // namespace
