// Windows that wait for a person: the local modal loop ends however its window
// goes, and while a window waits it is counted, nested ones each once, and
// uncounted as soon as it is gone. A count left too high would refuse every
// remote setting for the rest of the program; one too low would hold remote
// calls while a person answers a window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "TestSupport.h"
#include "platform/ModalLoop.h"
#include "platform/Retire.h"

namespace {

// What was seen from inside the loop, once the window was up.
struct TSeenInside {
    bool Ran = false;
    int Waiting = -1;
    bool Modal = false;
};

// Runs look and then ending from the loop the window runs on.
void FromTheLoop(QWidget* window, TSeenInside& seen, const std::function<void(QWidget*)>& ending)
{
    QTimer::singleShot(0, window, [window, &seen, ending] {
        seen.Ran = true;
        seen.Waiting = platform::WindowsWaitingForPerson();
        seen.Modal = QApplication::activeModalWidget() == window;
        ending(window);
    });
}

} // namespace

TEST(ModalLoop, TheLocalLoopEndsHoweverItsWindowGoesAndCountsItWhileOpen)
{
    struct TRow {
        const char* Name;
        std::function<void(QWidget*)> Ending;
        bool Frees;
    };
    const TRow rows[] = {
        {"closed", [](QWidget* w) { w->close(); }, false},
        {"hidden", [](QWidget* w) { w->hide(); }, false},
        {"retired from its own event", [](QWidget* w) { platform::RetireObject(w); }, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        ASSERT_EQ(platform::WindowsWaitingForPerson(), 0);
        QPointer<QWidget> window = new QWidget;
        window->resize(120, 80);
        TSeenInside seen;
        FromTheLoop(window, seen, row.Ending);
        platform::ShowModalOnLocalLoop(window);
        EXPECT_TRUE(seen.Ran);
        EXPECT_EQ(seen.Waiting, 1);
        EXPECT_TRUE(seen.Modal);
        EXPECT_EQ(platform::WindowsWaitingForPerson(), 0);
        if (row.Frees) {
            EXPECT_TRUE(testsupport::WaitFor([&window] { return window.isNull(); }));
        } else {
            ASSERT_FALSE(window.isNull());
            EXPECT_FALSE(window->isVisible());
            delete window.data();
        }
    }
}

TEST(ModalLoop, ADialogRunModallyGivesItsResultAndNestedWindowsEachCount)
{
    QWidget outer;
    outer.resize(120, 80);
    QDialog inner;
    TSeenInside seenInner;
    int innerResult = -1;
    TSeenInside seenOuter;
    // The outer window opens the dialog from its loop; the dialog answers 7.
    FromTheLoop(&outer, seenOuter, [&](QWidget* w) {
        FromTheLoop(&inner, seenInner, [](QWidget* d) { static_cast<QDialog*>(d)->done(7); });
        innerResult = platform::ExecModal(inner);
        EXPECT_EQ(platform::WindowsWaitingForPerson(), 1);
        w->close();
    });
    platform::ShowModalOnLocalLoop(&outer);
    EXPECT_EQ(seenOuter.Waiting, 1);
    EXPECT_TRUE(seenInner.Ran);
    EXPECT_EQ(seenInner.Waiting, 2);
    EXPECT_TRUE(seenInner.Modal);
    EXPECT_EQ(innerResult, 7);
    EXPECT_EQ(platform::WindowsWaitingForPerson(), 0);
}

TEST(ModalLoop, AWindowRunAnotherWayCountsWhileItsScopeLives)
{
    {
        const platform::TWindowWaitsForPerson first;
        {
            const platform::TWindowWaitsForPerson second;
            EXPECT_EQ(platform::WindowsWaitingForPerson(), 2);
        }
        EXPECT_EQ(platform::WindowsWaitingForPerson(), 1);
    }
    EXPECT_EQ(platform::WindowsWaitingForPerson(), 0);
}

// A dialog that edits one setting (the keypad) is modal but asks the person
// nothing the rest of the program waits on: it is not counted.
TEST(ModalLoop, ADialogThatEditsOneSettingIsNotCounted)
{
    QDialog tool;
    TSeenInside seen;
    FromTheLoop(&tool, seen, [](QWidget* d) { static_cast<QDialog*>(d)->done(3); });
    EXPECT_EQ(platform::ExecModal(tool, platform::TModalKind::EditsOneSetting), 3);
    EXPECT_TRUE(seen.Ran);
    EXPECT_TRUE(seen.Modal);
    EXPECT_EQ(seen.Waiting, 0);
}
