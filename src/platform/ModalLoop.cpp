/*
 * Runs windows modally while a scoped guard keeps count of those that wait for a person, so nested
 * windows add up.
 */
#include "platform/ModalLoop.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {
// A plain int without a lock, so the guards belong on one thread.
int gWindowsWaiting = 0;
} // namespace

TWindowWaitsForPerson::TWindowWaitsForPerson() { ++gWindowsWaiting; }
TWindowWaitsForPerson::~TWindowWaitsForPerson() { --gWindowsWaiting; }

int WindowsWaitingForPerson() { return gWindowsWaiting; }

void ShowModalOnLocalLoop(QWidget* window)
{
    const TWindowWaitsForPerson waiting;
    // The window may free itself when it closes.
    QPointer<QWidget> guard(window);
    // Set before show(), since a visible window takes up a new modality only after being hidden
    // and shown again.
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    QEventLoop loop;
    while (guard && guard->isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
}

int ExecModal(QDialog& dialog, TModalKind kind)
{
    if (kind == TModalKind::EditsOneSetting) return dialog.exec();
    const TWindowWaitsForPerson waiting;
    return dialog.exec();
}

} // namespace platform
