// Tool tips with timings of the program's own: the tip of the control under
// the resting mouse shows after the pause, with the colour set; going back to
// the toolkit's timings leaves its own tips alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include "TestSupport.h"
#include "platform/ToolTips.h"

namespace {

TEST(ToolTips, OwnPauseShowsTheTipOfTheControlUnderTheMouse)
{
    const platform::TToolTipSettings toolkit = platform::ToolTipSettings();
    QWidget window;
    window.resize(200, 100);
    auto* control = new QWidget(&window);
    control->setGeometry(10, 10, 80, 40);
    control->setToolTip(QStringLiteral("the control's tip"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::kGuardMs));

    platform::SetToolTipSettings({QColor(0, 255, 255), 250, 30000});
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0, 255, 255));
    QTest::mouseMove(&window, QPoint(30, 30));
    ASSERT_TRUE(testsupport::WaitFor([] { return QToolTip::isVisible(); }, testsupport::kGuardMs));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("the control's tip"));
    QToolTip::hideText();
    ASSERT_TRUE(testsupport::WaitFor([] { return !QToolTip::isVisible(); }, testsupport::kGuardMs));

    // Over a place without a tip, nothing shows: the pause ends by hiding
    // whatever tip stood there (one put up by hand here, so that its going
    // shows the pause has passed) and putting up none.
    QToolTip::showText(window.mapToGlobal(QPoint(150, 80)), QStringLiteral("a tip of before"));
    ASSERT_TRUE(QToolTip::isVisible());
    QTest::mouseMove(&window, QPoint(150, 80));
    ASSERT_TRUE(testsupport::WaitFor([] { return !QToolTip::isVisible(); }, testsupport::kGuardMs));
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_NE(QToolTip::text(), QStringLiteral("the control's tip"));

    platform::SetToolTipSettings(toolkit);
    EXPECT_EQ(platform::ToolTipSettings().PauseMs, -1);
    EXPECT_EQ(platform::ToolTipSettings().HidePauseMs, -1);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), toolkit.Color);
}

} // namespace
