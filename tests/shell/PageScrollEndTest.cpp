// How far a side-menu page scrolls, as the user sees it in the default
// window: the wheel, like a drag, moves a page longer than the window until
// its last control stands whole above the lower edge and no further, and back
// until its first control is in its place. A page whose groups take turns in
// one place (the Eye page's parameter groups, the Demo page's vertical and
// horizontal parameters) ends where the controls shown now end.
#include "WindowFixture.h"

#include <QApplication>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include "framework/ControlBinding.h"
#include "framework/LabelPanels.h"
#include "framework/SideMenuPage.h"

namespace {

class PageScrollEndTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        W->resize(1280, 730);  // the default window
        Settle();
    }
    TAppleSideMenuForm* ShowLeft(const QString& kind, int panel)
    {
        Remote(QStringLiteral(":Gui:SideMenu:Left:Menu %1;:Gui:SideMenu:Left:Page %2").arg(kind).arg(panel));
        Settle();
        return SideMenuPageForms[0];
    }
    // One notch of the wheel with the pointer over the middle of the panel,
    // given to the window as the system gives it: the window hands it to the
    // widget under the pointer, and from there it goes up to whichever takes it.
    static void Turn(TApplMenuPanel* panel, int notches)
    {
        QWidget* top = panel->window();
        const QPoint at = panel->mapTo(top, QPoint(panel->width() / 2, panel->height() / 2));
        QWheelEvent e(at, top->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // Sent as the system sends it: QCoreApplication::sendEvent would mark
        // it as the program's own, which no widget passes on to its parent.
        QSpontaneKeyEvent::setSpontaneous(&e);
        qApp->notify(top->windowHandle(), &e);
        QCoreApplication::processEvents();
    }
    // Turns the wheel a notch at a time until the panel stops moving.
    static void TurnToTheEnd(TApplMenuPanel* panel, int way)
    {
        for (int notches = 0; notches < 100; ++notches) {
            const int before = panel->ScrollOffset();
            Turn(panel, way);
            if (panel->ScrollOffset() == before) break;
        }
    }
    // The span of the panel the user sees filled: from the top of the first
    // to the bottom of the last widget shown on it (a control, its label, a
    // picture), each cut by the sub-panels it sits in. Panels themselves only
    // take the colour of what they sit on.
    static std::pair<int, int> ShownSpan(TApplMenuPanel* panel)
    {
        int top = 1 << 20, bottom = -(1 << 20);
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            if (!w->isVisible() || w == panel->ScrollBarMarker() || dynamic_cast<TPanel*>(w)) continue;
            if (!dynamic_cast<TPanel*>(w->parentWidget())) continue;  // a part of a control
            QRect r(w->mapTo(panel, QPoint(0, 0)), w->size());
            for (QWidget* a = w->parentWidget(); a && a != panel; a = a->parentWidget())
                r &= QRect(a->mapTo(panel, QPoint(0, 0)), a->size());
            if (r.isEmpty()) continue;
            top = std::min(top, r.top());
            bottom = std::max(bottom, r.top() + r.height());
        }
        return {top, bottom};
    }
    // Drags the panel up by Distance pixels from a place between its
    // controls, releases, and waits for the spring back to end.
    static void DragUp(TApplMenuPanel* panel, int Distance)
    {
        QPoint from;
        QWidget* target = nullptr;
        for (int y = panel->height() - 20; y > 20 && !target; --y) {
            QWidget* under = panel->childAt(QPoint(panel->width() / 2, y));
            if (!under) target = panel;
            else if (dynamic_cast<TMnemonicPanel*>(under)) target = under;  // nothing on it there
            from = QPoint(panel->width() / 2, y);
        }
        ASSERT_NE(target, nullptr) << "no free place on the panel to drag from";
        const QPoint p = target->mapFrom(panel, from);
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, p);
        for (int d = 20; d <= Distance; d += 20) QTest::mouseMove(target, p - QPoint(0, d));
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, p - QPoint(0, Distance));
        EXPECT_TRUE(testsupport::WaitFor([&] { return !panel->SpringBackRunning(); }));
        QCoreApplication::processEvents();
    }
};

// The Eye page with the NRZ and with the PAM4 groups (each group of types
// in the one place the others leave hidden) and the Demo page with its
// vertical and then its horizontal parameters.
TEST_F(PageScrollEndTest, WheelAndDragStopWhereTheLastControlShows)
{
    const struct {
        const char* kind;
        int panel;
        const char* grid;  // a selector pressed first (none: nullptr)
        int item;
    } cases[] = {{"Eye", 1, "Measure", 1}, {"Eye", 1, "Measure", 3},  // NRZ, PAM4
                 {"Util", 2, nullptr, 0}, {"Util", 2, "rgParameters", 1}};   // vertical, horizontal
    int longPanels = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2 %3").arg(QLatin1String(c.kind)).arg(c.panel).arg(c.item).toStdString());
        ShowLeft(QStringLiteral("Trig"), 1);  // the page made afresh, at its top
        TAppleSideMenuForm* page = ShowLeft(QLatin1String(c.kind), c.panel);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->TopPanel()->ScrollOffset(), 0);
        if (c.grid) {
            auto* grid = dynamic_cast<TApplButtonsGrid*>(page->findChild<QWidget*>(QLatin1String(c.grid)));
            ASSERT_NE(grid, nullptr);
            ClickGridButton(grid, c.item);
            Settle();
        }
        TApplMenuPanel* panel = page->TopPanel();
        ASSERT_NE(panel, nullptr);
        const int L = panel->height();
        const auto [top0, bottom0] = ShownSpan(panel);
        const bool fits = bottom0 <= L;
        longPanels += !fits;

        // Down, a notch at a time: the content rises until the bottom of the
        // last control shown is one pixel above the panel's lower edge (the
        // content's extent is one more than its far edge, and the drag's
        // spring back brings that extent to the edge), never past it. A page
        // that fits does not move.
        int before = bottom0, notches = 0;
        for (; notches < 200; ++notches) {
            Turn(panel, -1);
            const int now = ShownSpan(panel).second;
            ASSERT_GE(now, fits ? bottom0 : L - 1) << "after notch " << notches + 1;
            if (now == before) break;
            before = now;
        }
        EXPECT_EQ(ShownSpan(panel).second, fits ? bottom0 : L - 1);
        EXPECT_FALSE(page->MoreBelowSign()->isVisible()) << "nothing lies below";
        EXPECT_EQ(page->MoreAboveSign()->isVisible(), !fits);

        // Up: the first control back in its place, and no further.
        for (int i = 0; i < notches + 3; ++i) Turn(panel, 1);
        EXPECT_EQ(ShownSpan(panel), std::make_pair(top0, bottom0));
        EXPECT_EQ(page->MoreBelowSign()->isVisible(), !fits);
        EXPECT_FALSE(page->MoreAboveSign()->isVisible());

        // A drag far beyond the end springs back to the same place.
        DragUp(panel, 2 * L);
        EXPECT_EQ(ShownSpan(panel).second, fits ? bottom0 : L - 1);
        EXPECT_FALSE(page->MoreBelowSign()->isVisible());
    }
    EXPECT_GE(longPanels, 1);
}

// Every panel of every page the demo offers, as it first shows: a panel
// longer than the window ends on its last control shown, one that fits does
// not move.
TEST_F(PageScrollEndTest, EveryPageEndsOnItsLastControl)
{
    const QStringList kinds =
        QStringLiteral("Ch,Acq,Trig,Displ,Save,Mark,Meas,Math,Hist,Eye,Mask,LJ,AWG,R1,R2,Util").split(QLatin1Char(','));
    int longPanels = 0;
    for (const QString& kind : kinds) {
        for (int n = 1; n <= 6; ++n) {
            TAppleSideMenuForm* page = ShowLeft(kind, n);
            if (!page || page->ActivePanel() != n || !page->TopPanel() || !page->TopPanel()->isVisible()) continue;
            SCOPED_TRACE(QStringLiteral("%1/%2").arg(kind).arg(n).toStdString());
            TApplMenuPanel* panel = page->TopPanel();
            const int L = panel->height();
            const auto span0 = ShownSpan(panel);
            TurnToTheEnd(panel, -1);
            if (span0.second <= L) {
                EXPECT_EQ(ShownSpan(panel), span0) << "a page that fits stays";
                continue;
            }
            ++longPanels;
            EXPECT_EQ(ShownSpan(panel).second, L - 1);
            TurnToTheEnd(panel, 1);
            EXPECT_EQ(ShownSpan(panel), span0);
        }
    }
    EXPECT_GE(longPanels, 2);
}

} // namespace
