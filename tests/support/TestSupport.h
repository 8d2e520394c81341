#pragma once
// Small helpers shared by the test suites.
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <functional>
#include <map>
#include <string>

#include "QtPrinters.h"

namespace testsupport {

// The last guard of a wait for an event (an acquisition count, a refresh pass,
// an answer changing): a wait ends when its event comes, and gives up only
// after minutes, on a machine many times slower or busier than a developer's.
// Never the time a test measures: tests check what happens, not how fast.
inline constexpr int kGuardMs = 10 * 60 * 1000;

// Switches the C and C++ locale for the life of the object (numeric formatting
// must not follow it); skips nothing when the locale is missing, but reports it.
class TScopedLocale {
public:
    explicit TScopedLocale(const char* name);
    ~TScopedLocale();
    bool Active() const { return FActive; }

private:
    std::string FOld;
    bool FActive = false;
};

// A fresh temporary folder removed with the object.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    QString Path() const { return FPath; }
    QString File(const QString& name) const { return FPath + QLatin1Char('/') + name; }

private:
    QString FPath;
};

// A named pipe in place of a file. Nothing ever writes to it, except that a
// reader that opens it blocking (the fault under test) is let go by a helper
// process, which looks for one every few seconds, so such a test fails
// instead of hanging.
class TNamedPipe {
public:
    explicit TNamedPipe(const QString& path);
    ~TNamedPipe();
    const QString& Path() const { return FPath; }
    // Whether the helper had to let a reader go that held the pipe open (a
    // read that would have blocked for good). The helper looks no more after
    // this call: ask it once the read under test has returned.
    bool ReleasedAReader();

private:
    QString FPath;
    int FHelper = -1;
    int FTell = -1;    // closed to tell the helper to stop looking
    int FAnswer = -1;  // the helper's answer: 'R' it let a reader go, 'N' not
    int FReleased = -1;
};

// Calls look every 20 ms from the event loop (a modal window's own loop
// included) until it answers true, and never once the object is gone: a test
// that returns early, or fails, leaves no call behind into its finished scope.
class TPollWhileAlive {
public:
    explicit TPollWhileAlive(std::function<bool()> look);
    TPollWhileAlive(const TPollWhileAlive&) = delete;
    TPollWhileAlive& operator=(const TPollWhileAlive&) = delete;

private:
    std::function<bool()> FLook;
    QTimer FTimer;
};

// Counts the paint events of each object of kind W that it watches: installed
// on one widget, or on the application for every widget of that kind.
template <class W = QObject>
class TPaintCounter : public QObject {
public:
    std::map<QObject*, int> Paints;
    std::map<QObject*, QRect> Areas;  // all that each object painted
    // The paints of the object painted most often.
    int Most() const
    {
        int most = 0;
        for (const auto& [object, n] : Paints) most = std::max(most, n);
        return most;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && dynamic_cast<W*>(watched)) {
            ++Paints[watched];
            Areas[watched] |= static_cast<QPaintEvent*>(event)->rect();
        }
        return false;
    }
};

// Runs the event loop until done() answers true; false when the guard ran out
// first. That is a failure of the test (reported here as well), and every
// later wait of the same test gives up at once: a test whose event never came
// says so once, instead of running on into one ten-minute wait after another.
// Callers assert on the result with what they waited for.
bool WaitFor(const std::function<bool()>& done, int ms = kGuardMs);

// The number of an answer such as "799.9 ps", "-300.3 mV" or "20.01 MBit/s"
// in base units: scaled by the prefix its unit begins with, each the program
// writes (f p n micro m k M G T, "MEG" as M); a unit of one letter has none.
// NaN when the answer does not begin with a number.
double AnswerValue(const QString& answer);

// A sparse file of exactly the given size.
void MakeSparseFile(const QString& path, qint64 size);

// The files of a folder, hidden ones included, sorted.
QStringList FilesIn(const QString& folder);

// While the object lives, this process may write no file past limit bytes:
// a write beyond fails (EFBIG), as a write to a full disk fails, and the
// signal the system sends with it is ignored.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(qint64 limit);
    ~TFileSizeLimit();
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
    bool Active() const { return FActive; }

private:
    unsigned long long FOldSoft = 0;
    void (*FOldHandler)(int) = nullptr;
    bool FActive = false;
};

// A child process runs save(n) for n = 0, 1, 2, ... and is killed (SIGKILL)
// at a random moment shortly after it created a file in folder (as a save
// creates its new contents first); after each round, check(round) runs in
// this process.
// A kill that landed inside a save shows by a file that was not in folder
// before (the new contents a save had not put in place yet): rounds go on
// until that many kills landed inside a save, and at most 20 times that many
// rounds. Answers how many kills landed inside a save.
int KillWhileSaving(int rounds, const QString& folder, const std::function<void(int)>& save,
                    const std::function<void(int)>& check, unsigned seed = 1);

} // namespace testsupport
