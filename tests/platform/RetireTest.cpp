// Letting go of a window, menu or page from inside its own signal or event,
// and posting work to the event loop. The sanitizer build catches an object
// freed while its own click is still running (the button goes on using
// itself after it emitted clicked).
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "TestSupport.h"
#include "platform/Retire.h"

namespace {

// Turns the event loop until the object is gone; false if it never goes.
bool TurnsUntilGone(const QPointer<QObject>& object)
{
    if (!object) return true;
    QEventLoop loop;
    QObject::connect(object.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(testsupport::kGuardMs, &loop, &QEventLoop::quit);
    loop.exec();
    return object.isNull();
}

// An owner that holds its button and lets go of it from the button's own click.
struct TOwner {
    QWidget Window;
    QPointer<QPushButton> Button;
    int ClicksSeen = 0;
    bool HiddenInItsClick = false;
    bool AliveInItsClick = false;
};

TEST(Retire, FromTheObjectsOwnClickTheOwnerLetsGoAndTheObjectGoesOnceTheLoopTurns)
{
    TOwner owner;
    owner.Window.resize(200, 100);
    owner.Button = new QPushButton(QStringLiteral("Close"), &owner.Window);
    owner.Button->setGeometry(10, 10, 80, 30);
    QPointer<QObject> watch(owner.Button.data());
    bool destroyedSeen = false;
    QObject::connect(owner.Button.data(), &QObject::destroyed, [&destroyedSeen] { destroyedSeen = true; });
    QObject::connect(owner.Button.data(), &QPushButton::clicked, [&owner, &watch] {
        ++owner.ClicksSeen;
        auto* self = static_cast<QPushButton*>(watch.data());
        platform::RetireLater(owner.Button);
        owner.HiddenInItsClick = !self->isVisible();
        owner.AliveInItsClick = !watch.isNull() && platform::IsRetired(self);
    });
    owner.Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner.Window, testsupport::kGuardMs));

    QTest::mouseClick(owner.Button.data(), Qt::LeftButton);
    EXPECT_EQ(owner.ClicksSeen, 1);
    EXPECT_TRUE(owner.Button.isNull()) << "the owner's pointer is cleared at once";
    EXPECT_TRUE(owner.HiddenInItsClick);
    EXPECT_TRUE(owner.AliveInItsClick) << "freed inside its own click";
    ASSERT_FALSE(watch.isNull());

    // Silent from here on: a signal of the retired button reaches nobody.
    Q_EMIT static_cast<QPushButton*>(watch.data())->clicked();
    EXPECT_EQ(owner.ClicksSeen, 1);

    ASSERT_TRUE(TurnsUntilGone(watch));
    EXPECT_TRUE(destroyedSeen) << "destroyed still reaches who waits for the end";
}

TEST(Retire, RawPointerMenuFromItsOwnActionAndRetiringTwice)
{
    QWidget window;
    auto* menu = new QMenu(&window);
    QMenu* held = menu;
    QPointer<QObject> watch(menu);
    QAction* item = menu->addAction(QStringLiteral("Cancel"));
    QObject::connect(item, &QAction::triggered, [&held] { platform::RetireLater(held); });
    // The owner's handler of the menu's closing: a retired menu is silent,
    // so its hiding does not reach it.
    int closingsSeen = 0;
    QObject::connect(menu, &QMenu::aboutToHide, [&closingsSeen] { ++closingsSeen; });
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, testsupport::kGuardMs));

    item->trigger();
    EXPECT_EQ(held, nullptr);
    ASSERT_FALSE(watch.isNull());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(closingsSeen, 0);
    platform::RetireObject(menu);  // twice: still goes once
    ASSERT_TRUE(TurnsUntilGone(watch));

    // Nothing held: nothing happens.
    QMenu* none = nullptr;
    platform::RetireLater(none);
    platform::RetireObject(nullptr);
    EXPECT_FALSE(platform::IsRetired(nullptr));
}

TEST(Retire, PostedWorkRunsAfterTheCallerInOrderAndIsDroppedWithItsContext)
{
    std::vector<int> ran;
    QObject context;
    auto* doomed = new QObject;
    platform::PostToEventLoop(&context, [&ran] { ran.push_back(1); });
    platform::PostToEventLoop(doomed, [&ran] { ran.push_back(99); });
    platform::PostToEventLoop(&context, [&ran] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty()) << "work runs from the event loop, not inside the caller";
    delete doomed;

    QObject last;
    bool lastRan = false;
    platform::PostToEventLoop(&last, [&lastRan] { lastRan = true; });
    ASSERT_TRUE(testsupport::WaitFor([&lastRan] { return lastRan; }, testsupport::kGuardMs));
    EXPECT_EQ(ran, (std::vector<int>{1, 2})) << "the work of the deleted context is dropped";
}

} // namespace
