#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <locale>
#include <random>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

TScopedLocale::TScopedLocale(const char* name)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    FOld = old ? old : "C";
    FActive = std::setlocale(LC_ALL, name) != nullptr;
    if (FActive) {
        try { std::locale::global(std::locale(name)); } catch (...) {}
    }
}

TScopedLocale::~TScopedLocale()
{
    std::setlocale(LC_ALL, FOld.c_str());
    try { std::locale::global(std::locale(FOld.c_str())); } catch (...) { std::locale::global(std::locale::classic()); }
}

TTempDir::TTempDir()
{
    // A name of its own, not the application's: a started program renames the
    // application to one with a space, which a bus address, for one, cannot hold.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kestra-test-XXXXXX"));
    dir.setAutoRemove(false);
    FPath = dir.path();
}

TTempDir::~TTempDir() { QDir(FPath).removeRecursively(); }

TNamedPipe::TNamedPipe(const QString& path) : FPath(path)
{
    const QByteArray name = QFile::encodeName(path);
    ::mkfifo(name.constData(), 0600);
    int tell[2], answer[2];
    if (::pipe2(tell, O_CLOEXEC) != 0) return;
    if (::pipe2(answer, O_CLOEXEC) != 0) {
        ::close(tell[0]);
        ::close(tell[1]);
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only what this helper needs stays open, so that the end of a
        // sibling helper's tell pipe is not held here.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != tell[0] && fd != answer[1]) ::close(fd);
        char verdict = 'N';
        // Every few seconds until told to stop: a writer's open that need
        // not wait finds a reader that holds the pipe open (a reader blocked
        // in its open counts too); the writer's close then ends its read.
        for (;;) {
            pollfd told{tell[0], POLLIN, 0};
            if (::poll(&told, 1, 3000) != 0) break;
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                verdict = 'R';
                ::close(fd);
                break;
            }
        }
        while (::write(answer[1], &verdict, 1) < 0 && errno == EINTR) {}
        ::_exit(0);
    }
    ::close(tell[0]);
    ::close(answer[1]);
    if (pid < 0) {
        ::close(tell[1]);
        ::close(answer[0]);
        return;
    }
    FHelper = int(pid);
    FTell = tell[1];
    FAnswer = answer[0];
}

bool TNamedPipe::ReleasedAReader()
{
    if (FReleased < 0) {
        if (FTell >= 0) ::close(FTell);
        FTell = -1;
        char verdict = 'N';
        if (FAnswer >= 0)
            while (::read(FAnswer, &verdict, 1) < 0 && errno == EINTR) {}
        FReleased = verdict == 'R' ? 1 : 0;
    }
    return FReleased == 1;
}

TNamedPipe::~TNamedPipe()
{
    if (FTell >= 0) ::close(FTell);
    if (FAnswer >= 0) ::close(FAnswer);
    if (FHelper > 0) {
        ::kill(FHelper, SIGKILL);
        ::waitpid(FHelper, nullptr, 0);
    }
    QFile::remove(FPath);
}

TFileSizeLimit::TFileSizeLimit(qint64 limit)
{
    rlimit old {};
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0) return;
    FOldSoft = old.rlim_cur;
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old;
    lower.rlim_cur = rlim_t(limit);
    FActive = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
}

TFileSizeLimit::~TFileSizeLimit()
{
    rlimit now {};
    if (FActive && ::getrlimit(RLIMIT_FSIZE, &now) == 0) {
        now.rlim_cur = rlim_t(FOldSoft);
        ::setrlimit(RLIMIT_FSIZE, &now);
    }
    std::signal(SIGXFSZ, FOldHandler);
}

void MakeSparseFile(const QString& path, qint64 size)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.resize(size);
}

QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

int KillWhileSaving(int rounds, const QString& folder, const std::function<void(int)>& save,
                    const std::function<void(int)>& check, unsigned seed)
{
    std::mt19937 random(seed);
    // The kill comes after the child created its first, second or third file
    // in the folder, at a random moment up to 2 ms later: while that save
    // writes, or already after it.
    std::uniform_int_distribution<int> creations(1, 3);
    std::uniform_int_distribution<int> delayUs(0, 2000);
    int inside = 0;
    for (int round = 0; round < 20 * rounds && inside < rounds; ++round) {
        const int before = int(FilesIn(folder).size());
        const int watch = ::inotify_init1(IN_CLOEXEC);
        if (watch < 0 || ::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE) < 0) {
            if (watch >= 0) ::close(watch);
            return inside;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(watch);
            for (int n = 0;; ++n) save(n);
        }
        // The deadline is a last guard only, for a child that creates nothing.
        for (int wanted = creations(random); wanted > 0;) {
            pollfd p{watch, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) break;
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->mask & IN_CREATE) --wanted;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(watch);
        if (FilesIn(folder).size() > before) ++inside;
        check(round);
    }
    return inside;
}

namespace {
// The test in which a wait gave up.
const ::testing::TestInfo* gGaveUpIn = nullptr;
} // namespace

bool WaitFor(const std::function<bool()>& done, int ms)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test && test == gGaveUpIn) return done();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            gGaveUpIn = test;
            ADD_FAILURE() << "a wait gave up after " << ms << " ms; the later waits of this test give up at once";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double AnswerValue(const QString& answer)
{
    const QString a = answer.trimmed();
    bool ok = false;
    const double v = a.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    if (!ok) return std::nan("");
    const QString unit = a.section(QLatin1Char(' '), 1);
    if (unit.size() < 2) return v;
    switch (unit[0].unicode()) {
    case 'f': return v * 1e-15;
    case 'p': return v * 1e-12;
    case 'n': return v * 1e-9;
    case 0x00B5: return v * 1e-6;
    case 'm': return v * 1e-3;
    case 'k': return v * 1e3;
    case 'M': return v * 1e6;
    case 'G': return v * 1e9;
    case 'T': return v * 1e12;
    default: return v;
    }
}

TPollWhileAlive::TPollWhileAlive(std::function<bool()> look) : FLook(std::move(look))
{
    // One call at a time: a look that runs the event loop itself is not
    // entered again meanwhile.
    FTimer.setSingleShot(true);
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
        if (!FLook()) FTimer.start();
    });
    FTimer.start();
}

} // namespace testsupport
