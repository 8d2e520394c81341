#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/Errors.h"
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
