// The hint stack's replacement and display-time rules and the strip that
// shows the top hint over the screens.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QWidget>

#include "display/DisplayServices.h"
#include "display/HintWindow.h"
#include "display/ScreenContainer.h"
#include "platform/Services.h"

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
    window.resize(900, 700);
    auto* crt = new TScopeCRT(&window);
    crt->SetSizeAndPosition(0, 0, 801, 604);
    window.show();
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
