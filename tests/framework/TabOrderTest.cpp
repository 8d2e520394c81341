// Tab order by position on screen.
#include <gtest/gtest.h>

#include <QWidget>

#include "framework/ControlBinding.h"
#include "framework/TabOrder.h"
#include "platform/Errors.h"

namespace {
QWidget* Stop(QWidget* parent, int x, int y)
{
    auto* w = new QWidget(parent);
    w->setGeometry(x, y, 20, 20);
    w->setFocusPolicy(Qt::StrongFocus);
    return w;
}
} // namespace

TEST(TabOrder, RowWiseAndColumnWiseAndNestedPanels)
{
    QWidget form;
    auto* panel = new TPanel(&form);
    panel->setGeometry(0, 0, 300, 300);
    QWidget* a = Stop(panel, 10, 50);
    QWidget* b = Stop(panel, 120, 20);
    auto* inner = new TPanel(panel);
    inner->setGeometry(5, 200, 100, 80);
    QWidget* c = Stop(inner, 40, 10);
    QWidget* d = Stop(inner, 5, 10);
    auto* noStop = new QWidget(panel);
    noStop->setGeometry(0, 0, 5, 5);  // no tab stop: not numbered

    SetTabStopOrderForContainer(&form, false);
    EXPECT_EQ(TabOrderOf(b), 0);
    EXPECT_EQ(TabOrderOf(a), 1);
    EXPECT_EQ(TabOrderOf(inner), 2);
    EXPECT_EQ(TabOrderOf(d), 0);
    EXPECT_EQ(TabOrderOf(c), 1);
    EXPECT_EQ(TabOrderOf(noStop), -1);

    SetTabStopOrderForContainer(&form, true);
    EXPECT_EQ(TabOrderOf(inner), 0);
    EXPECT_EQ(TabOrderOf(a), 1);
    EXPECT_EQ(TabOrderOf(b), 2);

    QWidget notAContainer(&form);
    EXPECT_THROW(SetTabStopOrderForContainer(&notAContainer, false), EAssertionFailed);
}
