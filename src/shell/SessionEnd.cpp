#include "shell/SessionEnd.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Services.h"
#include "shell/MainWindow.h"
#include "shell/Shutdown.h"

namespace {

int gPipe[2] = {-1, -1};
QSocketNotifier* gNotifier = nullptr;

// Only async-signal-safe work here: one byte into the pipe.
extern "C" void OnSessionSignal(int)
{
    const char byte = 1;
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

void DrainPipe()
{
    char buffer[16];
    while (::read(gPipe[0], buffer, sizeof buffer) > 0) {
    }
}

void SetSignals(void (*handler)(int))
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

void InstallSessionEndHandler()
{
    if (gNotifier || !QCoreApplication::instance()) return;
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    gNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read);
    QObject::connect(gNotifier, &QSocketNotifier::activated, [] {
        DrainPipe();
        EndSessionByClose();
    });
    SetSignals(&OnSessionSignal);
}

void RemoveSessionEndHandler()
{
    if (!gNotifier) return;
    SetSignals(SIG_DFL);
    delete gNotifier;
    gNotifier = nullptr;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void EndSessionByClose()
{
    TMorda_fr* window = Morda_fr();
    if (!window) {
        QCoreApplication::quit();
        return;
    }
    // Nobody is at the desk any more: the close query's questions take their
    // unattended answers, as in a headless run.
    const bool interactive = !platform::IsHeadless();
    if (interactive) platform::UseHeadlessServices();
    SetSessionEnding(true);
    const bool closed = window->close();
    SetSessionEnding(false);
    if (interactive && !closed) platform::UseInteractiveServices();
}
