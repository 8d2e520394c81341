// Tab order by position on screen.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <vector>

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

// Tab walks the stops in that order across nested panels: a panel's stops
// come at the panel's place in its parent's order, whatever order the
// controls were made in.
TEST(TabOrder, TheFocusChainRunsThroughNestedPanelsInReadingOrder)
{
    QWidget form;
    auto* panel = new TPanel(&form);
    panel->setGeometry(0, 0, 300, 300);
    auto* low = new TPanel(panel);
    low->setGeometry(150, 100, 100, 40);
    QWidget* e = Stop(low, 5, 5);
    QWidget* a = Stop(panel, 10, 50);
    auto* top = new TPanel(panel);  // above everything else on the panel
    top->setGeometry(5, 0, 100, 40);
    QWidget* c = Stop(top, 40, 10);
    QWidget* d = Stop(top, 5, 10);
    QWidget* b = Stop(panel, 120, 20);
    QWidget* f = Stop(&form, 10, 310);  // below the panel

    SetTabStopOrderForContainer(&form, false);
    const std::vector<QWidget*> stops{d, c, b, a, e, f};
    auto next = [&](QWidget* w) {
        for (QWidget* n = w->nextInFocusChain(); n != w; n = n->nextInFocusChain())
            if (std::find(stops.begin(), stops.end(), n) != stops.end()) return n;
        return w;
    };
    for (size_t i = 0; i + 1 < stops.size(); ++i)
        EXPECT_EQ(next(stops[i]), stops[i + 1]) << i;
}
