#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <locale>
#include <random>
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
    QTemporaryDir dir;
    dir.setAutoRemove(false);
    FPath = dir.path();
}

TTempDir::~TTempDir() { QDir(FPath).removeRecursively(); }

TNamedPipe::TNamedPipe(const QString& path) : FPath(path)
{
    const QByteArray name = QFile::encodeName(path);
    ::mkfifo(name.constData(), 0600);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::sleep(5);
        const int fd = ::open(name.constData(), O_WRONLY);
        if (fd >= 0) ::close(fd);
        ::_exit(0);
    }
    FHelper = int(pid);
}

TNamedPipe::~TNamedPipe()
{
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
    std::uniform_int_distribution<int> delayUs(500, 40000);
    int inside = 0;
    for (int round = 0; round < 20 * rounds && inside < rounds; ++round) {
        const int before = int(FilesIn(folder).size());
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int n = 0;; ++n) save(n);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        if (FilesIn(folder).size() > before) ++inside;
        check(round);
    }
    return inside;
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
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
