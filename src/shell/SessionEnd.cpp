#include "shell/SessionEnd.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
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

// A caught signal asks the program to end by its own close. That close may
// take long (a large setup saved on a busy machine, a sanitizer build) and is
// never cut while it works. A process that never gets there must still end
// when asked: stuck, say, in the exit handlers of a display connection that
// broke, waiting for a thread that is gone, or in a write to an error stream
// nobody reads, where no event loop serves the pipe. The program does all
// its work on its main thread, so the close works while that thread uses
// the processor, and hangs while it waits on something that does not come.
// A watchdog thread, idle until a signal comes, then looks at the main
// thread's processor time every second; when it has not moved for
// kStalledSeconds, the signal's default action ends the process. (A signal
// handler could not look: run on the main thread, it would itself move the
// time it looks at.) The program's own end disarms it.
constexpr unsigned kStalledSeconds = 20;
std::atomic<int> gEndAskedBy{0};
std::atomic<bool> gWatchdogRuns{false};
sem_t gWatchdogWake;
clockid_t gMainThreadClock = CLOCK_PROCESS_CPUTIME_ID;

// The main thread's processor time in nanoseconds.
long long MainThreadWork()
{
    struct timespec t = {};
    ::clock_gettime(gMainThreadClock, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void* WatchTheClose(void*)
{
    for (;;) {
        while (::sem_wait(&gWatchdogWake) != 0) {
        }
        long long last = MainThreadWork();
        unsigned stalled = 0;
        while (const int sig = gEndAskedBy.load()) {
            struct timespec second = {1, 0};
            while (::nanosleep(&second, &second) != 0) {
            }
            const long long work = MainThreadWork();
            if (work != last) {
                last = work;
                stalled = 0;
            } else if (++stalled >= kStalledSeconds && gEndAskedBy.load()) {
                struct sigaction sa = {};
                sa.sa_handler = SIG_DFL;
                sigemptyset(&sa.sa_mask);
                sigaction(sig, &sa, nullptr);
                ::kill(::getpid(), sig);
            }
        }
    }
    return nullptr;
}

// On the main thread, once per process: the watchdog thread, which takes
// no signal itself.
void StartWatchdog()
{
    if (gWatchdogRuns) return;
    clockid_t clock;
    if (pthread_getcpuclockid(pthread_self(), &clock) == 0) gMainThreadClock = clock;
    if (::sem_init(&gWatchdogWake, 0, 0) != 0) return;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t thread;
    const bool started = pthread_create(&thread, nullptr, &WatchTheClose, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started) return;
    pthread_detach(thread);
    gWatchdogRuns = true;
}

// Only async-signal-safe work here: one byte into the pipe, and the
// watchdog woken.
extern "C" void OnSessionSignal(int sig)
{
    const char byte = 1;
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    int none = 0;
    if (gEndAskedBy.compare_exchange_strong(none, sig) && gWatchdogRuns) ::sem_post(&gWatchdogWake);
    errno = saved;
}

// The program ended, or its window stayed open after the close the signal
// asked for: the watchdog is not needed (a later signal wakes it again).
void DisarmWatchdog() { gEndAskedBy = 0; }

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
}

} // namespace

void CatchSessionEndSignals()
{
    if (!gCaughtForLife && OpenPipe()) {
        StartWatchdog();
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
    StartWatchdog();
    gNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read);
    QObject::connect(gNotifier, &QSocketNotifier::activated, [] {
        if (!SessionEndRequested() || !gStartFinished) return;
        // Served: a later signal asks again.
        gRequested = false;
        if (!EndSessionByClose()) DisarmWatchdog();
    });
    SetSignals(&OnSessionSignal);
}

void RemoveSessionEndHandler()
{
    DisarmWatchdog();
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
    DisarmWatchdog();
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
