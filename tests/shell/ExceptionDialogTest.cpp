#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <vector>

#include "platform/Errors.h"
#include "platform/LargeBlocks.h"
#include "platform/Services.h"
#include "shell/ExceptionDialog.h"

namespace {
// A window whose event handler fails a consistency check.
class TFailingObject : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) KASSERT(false, QStringLiteral("Deliberate failure"));
        return QObject::event(e);
    }
};
// An object whose event handler fails as the given work does.
class TThrowingObject : public QObject {
public:
    explicit TThrowingObject(std::function<void()> fail) : FFail(std::move(fail)) {}
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) FFail();
        return QObject::event(e);
    }

private:
    std::function<void()> FFail;
};
} // namespace

TEST(ExceptionDialogTest, MessageGetsAPeriodOnlyAfterALetterOrDigit)
{
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"Range check error", "Range check error."}, {"Done.", "Done."}, {"x-", "x-"},
        {"a,", "a,"}, {"ends ", "ends "}, {"", ""}, {"value 5", "value 5."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ExceptionDialogMessage(QString::fromUtf8(row.in)), QString::fromUtf8(row.out)) << row.in;
}

TEST(ExceptionDialogTest, EscapedAssertionIsShownAndWorkGoesOnAfterContinue)
{
    auto* dialogs = platform::HeadlessDialogs();
    dialogs->Clear();
    SetMainLoopPaused(false);
    TFailingObject target;
    QEvent failing(QEvent::User);
    const int before = ApplicationExceptionHandler().ShownCount();

    const bool delivered = RunGuarded([&] { return QCoreApplication::instance()->notify(&target, &failing); });
    EXPECT_FALSE(delivered);
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    const platform::TShownDialog& shown = dialogs->Shown()[0];
    EXPECT_EQ(shown.Kind, QStringLiteral("exception"));
    EXPECT_EQ(shown.Text, QStringLiteral("Deliberate failure."));
    ASSERT_EQ(shown.Buttons.size(), 3);
    EXPECT_TRUE(shown.Buttons[2].startsWith(QStringLiteral("Lumeral 4 SW ver. ")));
    EXPECT_TRUE(shown.Buttons[2].contains(QStringLiteral("ExceptionDialogTest.cpp")));  // where it was raised
    // The trace is the stack of the raise: the event delivery the failure
    // left is in it, although it was gone when the error was handled.
    EXPECT_TRUE(shown.Buttons[2].contains(QStringLiteral("notify_helper"))) << shown.Buttons[2].toStdString();
    EXPECT_EQ(ApplicationExceptionHandler().ShownCount(), before + 1);
    EXPECT_FALSE(IsMainLoopPaused());

    // The pause flag returns to what it was, also when it was set.
    SetMainLoopPaused(true);
    QEvent ordinary(QEvent::User);
    EXPECT_FALSE(RunGuarded([&] { return QCoreApplication::instance()->notify(&target, &ordinary); }));
    EXPECT_TRUE(IsMainLoopPaused());
    SetMainLoopPaused(false);

    // Ordinary events still pass after the failures.
    QEvent other(QEvent::Timer);
    EXPECT_NO_THROW(RunGuarded([&] { return QCoreApplication::instance()->notify(&target, &other); }));
    dialogs->Clear();
}

// Exceptions other than the program's own errors show the stack of their
// throw as well: a large block the system refuses (std::bad_alloc, thrown by
// the program), an index beyond a vector (thrown inside the standard
// library), and an exception of no known type.
TEST(ExceptionDialogTest, EveryEscapedExceptionShowsTheStackWhereItWasThrown)
{
    auto* dialogs = platform::HeadlessDialogs();
    SetMainLoopPaused(false);
    const struct {
        const char* name;
        std::function<void()> fail;
        const char* thrower;  // where the first frame lies, or null
        const char* message;  // the dialog's text, or null for what() with its period
    } rows[] = {
        {"bad_alloc", [] { platform::AllocateLargeBlock(std::size_t(1) << 62); }, "AllocateLargeBlock", nullptr},
        {"out_of_range", [] { (void)std::vector<int>().at(3); }, "libstdc++", nullptr},
        {"unknown", [] { throw 42; }, nullptr, "Unknown exception."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs->Clear();
        TThrowingObject target(row.fail);
        QEvent failing(QEvent::User);
        EXPECT_FALSE(RunGuarded([&] { return QCoreApplication::instance()->notify(&target, &failing); }));
        ASSERT_EQ(dialogs->Shown().size(), 1u);
        const platform::TShownDialog& shown = dialogs->Shown()[0];
        EXPECT_EQ(shown.Kind, QStringLiteral("exception"));
        if (row.message) {
            EXPECT_EQ(shown.Text, QString::fromLatin1(row.message));
        }
        ASSERT_EQ(shown.Buttons.size(), 3);
        const QString& trace = shown.Buttons[2];
        EXPECT_TRUE(trace.startsWith(QStringLiteral("Lumeral 4 SW ver. ")));
        // The event delivery the exception left, which was gone when it was
        // handled, and never the handler's own frames.
        EXPECT_TRUE(trace.contains(QStringLiteral("notify_helper"))) << trace.toStdString();
        EXPECT_FALSE(trace.contains(QStringLiteral("HandleEscaped"))) << trace.toStdString();
        // The first frame under the version line is the thrower's.
        const QString first = trace.section(QStringLiteral("\r\n"), 1, 1);
        EXPECT_FALSE(first.contains(QStringLiteral("__cxa_throw"))) << trace.toStdString();
        if (row.thrower) {
            EXPECT_TRUE(first.contains(QString::fromLatin1(row.thrower))) << trace.toStdString();
        }
    }
    EXPECT_FALSE(IsMainLoopPaused());
    dialogs->Clear();
}

TEST(ExceptionDialogTest, DetailsButtonGrowsTheDialogOnce)
{
    std::unique_ptr<TExceptionDialog> dialog(
        TExceptionDialog::CreateExcForm(QStringLiteral("Boom"), ExceptionDialogDetails(QStringLiteral("frame 1\r\n"))));
    EXPECT_EQ(dialog->Message->toPlainText(), QStringLiteral("Boom."));
    EXPECT_EQ(dialog->btnOk->text(), QStringLiteral("Continue"));
    EXPECT_EQ(dialog->bntTerminate->text(), QStringLiteral("Terminate Application"));
    EXPECT_TRUE(dialog->mmDetails->toPlainText().startsWith(QStringLiteral("Lumeral 4 SW ver. ")));
    EXPECT_TRUE(dialog->pnlDetails->isHidden());
    const int height = dialog->height();
    dialog->btnDetails->click();
    EXPECT_EQ(dialog->height(), height + 300);
    EXPECT_FALSE(dialog->btnDetails->isEnabled());
    EXPECT_FALSE(dialog->pnlDetails->isHidden());
    dialog->ShowDetails();
    EXPECT_EQ(dialog->height(), height + 300);
}
