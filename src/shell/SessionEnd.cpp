#include "shell/SessionEnd.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "framework/ProgramState.h"
#include "platform/Services.h"
#include "shell/MainWindow.h"
#include "shell/Shutdown.h"

namespace {

int gPipe[2] = {-1, -1};
QSocketNotifier* gNotifier = nullptr;
bool gRequested = false;
bool gStartFinished = false;
// Caught by the program as its first step (RunProgram): kept until the
// process ends.
bool gCaughtForLife = false;

// A caught signal asks the program to end by its own close, which takes well
// under a second. A process that never gets there (stuck, say, in the exit
// handlers of a display connection that broke, where no event loop serves
// the pipe) must still end when asked: this long after the signal, its
// default action ends the process. The program's own end disarms it.
constexpr unsigned kEndWithinSeconds = 30;
volatile sig_atomic_t gEndAskedBy = 0;

extern "C" void OnEndOverdue(int)
{
    const int sig = gEndAskedBy ? int(gEndAskedBy) : SIGTERM;
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    ::raise(sig);
}

// Only async-signal-safe work here: one byte into the pipe, and the alarm.
extern "C" void OnSessionSignal(int sig)
{
    const char byte = 1;
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    if (!gEndAskedBy) {
        gEndAskedBy = sig;
        ::alarm(kEndWithinSeconds);
    }
    errno = saved;
}

// The program ended, or its window stayed open after the close the signal
// asked for: the alarm is not needed (a later signal arms it again).
void DisarmEndAlarm()
{
    ::alarm(0);
    gEndAskedBy = 0;
}

// Takes what the signals wrote; true when there was something.
bool DrainPipe()
{
    if (gPipe[0] < 0) return false;
    bool any = false;
    char buffer[16];
    while (::read(gPipe[0], buffer, sizeof buffer) > 0) any = true;
    return any;
}

bool OpenPipe()
{
    if (gPipe[0] >= 0) return true;
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) == 0) return true;
    gPipe[0] = gPipe[1] = -1;
    return false;
}

void SetSignals(void (*handler)(int))
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    struct sigaction overdue = {};
    overdue.sa_handler = handler == SIG_DFL ? SIG_DFL : &OnEndOverdue;
    sigemptyset(&overdue.sa_mask);
    sigaction(SIGALRM, &overdue, nullptr);
}

} // namespace

void CatchSessionEndSignals()
{
    if (!gCaughtForLife && OpenPipe()) {
        SetSignals(&OnSessionSignal);
        gCaughtForLife = true;
    }
    // The main routine held them off while it loaded the program: one that
    // came meanwhile reaches the handler now.
    sigset_t sessionEnd;
    sigemptyset(&sessionEnd);
    sigaddset(&sessionEnd, SIGTERM);
    sigaddset(&sessionEnd, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &sessionEnd, nullptr);
}

void InstallSessionEndHandler()
{
    if (gNotifier || !QCoreApplication::instance() || !OpenPipe()) return;
    // What the pipe holds already came before the application object: it
    // stays a request, seen at the start's first point where it may end.
    gStartFinished = false;
    gNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read);
    QObject::connect(gNotifier, &QSocketNotifier::activated, [] {
        if (!SessionEndRequested() || !gStartFinished) return;
        // Served: a later signal asks again.
        gRequested = false;
        if (!EndSessionByClose()) DisarmEndAlarm();
    });
    SetSignals(&OnSessionSignal);
}

void RemoveSessionEndHandler()
{
    DisarmEndAlarm();
    gRequested = false;
    gStartFinished = false;
    if (!gNotifier) return;
    delete gNotifier;
    gNotifier = nullptr;
    // The program ends: a signal from now on is only noted in the pipe, and
    // the end goes on to its exit. Only a start inside another program (which
    // did not catch the signals for its whole life) gives them back.
    if (gCaughtForLife) return;
    SetSignals(SIG_DFL);
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

bool SessionEndRequested()
{
    if (DrainPipe()) gRequested = true;
    return gRequested;
}

bool EndStartIfSessionEnded()
{
    if (!SessionEndRequested()) return false;
    gRequested = false;
    // Before the instrument start nothing runs that a close would stop, and
    // nothing is the user's yet that it could keep.
    if (!UnitRunning() || !Morda_fr()) {
        QCoreApplication::exit(0);
        return true;
    }
    if (EndSessionByClose()) return true;
    DisarmEndAlarm();
    return false;
}

void SetStartFinished(bool value) { gStartFinished = value; }

bool EndSessionByClose()
{
    TMorda_fr* window = Morda_fr();
    if (!window) {
        QCoreApplication::quit();
        return true;
    }
    // Nobody is at the desk any more: the close query's questions take their
    // unattended answers, as in a headless run.
    const bool interactive = !platform::IsHeadless();
    if (interactive) platform::UseHeadlessServices();
    SetSessionEnding(true);
    const bool closed = window->close();
    SetSessionEnding(false);
    if (interactive && !closed) platform::UseInteractiveServices();
    return closed;
}
