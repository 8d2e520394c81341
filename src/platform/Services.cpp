/*
 * Holds the one installed set of dialog, sound and clock services and routes the program's free
 * functions to it. Dialogs and sound are switched together between interactive and headless, and
 * headless is installed on first use if nothing was chosen; the clock is replaced separately. The
 * headless dialogs take their answers from scripted queues and record what was asked, so a test
 * fills the queues before the code under test runs and reads the record afterwards. The manual
 * clock moves only when it is advanced.
 */
#include "platform/Services.h"
#include "platform/Errors.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <memory>

namespace platform {

std::unique_ptr<TDialogService> CreateInteractiveDialogs();  // InteractiveServices.cpp
std::unique_ptr<TSoundService> CreateInteractiveSound();      // InteractiveServices.cpp

namespace {

class TSystemClock : public TClockService {
public:
    // Monotonic time counts from here, the first use of State(), so only differences between
    // readings mean anything.
    TSystemClock() { FTimer.start(); }
    QDateTime WallNow() override { return QDateTime::currentDateTime(); }
    qint64 WallNowMs() override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 MonotonicNs() override { return FTimer.nsecsElapsed(); }

private:
    QElapsedTimer FTimer;
};

// The two headless pointers are views into the objects Dialogs and Sound own, and are null in
// interactive mode; IsHeadless() relies on that. Clock is not owned, and null selects SystemClock.
struct TServices {
    std::unique_ptr<TDialogService> Dialogs;
    std::unique_ptr<TSoundService> Sound;
    TSystemClock SystemClock;
    TClockService* Clock = nullptr;
    THeadlessDialogs* HeadlessDialogs = nullptr;
    THeadlessSound* HeadlessSound = nullptr;
};

TServices& State()
{
    static TServices s;
    return s;
}

void EnsureInstalled()
{
    // Nothing chosen yet: headless is the safe default (never blocks).
    if (!State().Dialogs) UseHeadlessServices();
}

} // namespace

void UseInteractiveServices()
{
    auto& s = State();
    s.Dialogs = CreateInteractiveDialogs();
    s.Sound = CreateInteractiveSound();
    // The assignments above destroyed any headless services, so the plain pointers to them must be
    // cleared with them.
    s.HeadlessDialogs = nullptr;
    s.HeadlessSound = nullptr;
}

void UseHeadlessServices()
{
    auto& s = State();
    auto dialogs = std::make_unique<THeadlessDialogs>();
    auto sound = std::make_unique<THeadlessSound>();
    // Taken before the moves below, which leave the local pointers empty.
    s.HeadlessDialogs = dialogs.get();
    s.HeadlessSound = sound.get();
    s.Dialogs = std::move(dialogs);
    s.Sound = std::move(sound);
}

// The reference is good only until services are installed again, which destroys the object behind
// it.
TDialogService& Dialogs() { EnsureInstalled(); return *State().Dialogs; }
TSoundService& Sound() { EnsureInstalled(); return *State().Sound; }
TClockService& Clock()
{
    auto& s = State();
    return s.Clock ? *s.Clock : s.SystemClock;
}
bool IsHeadless() { EnsureInstalled(); return State().HeadlessDialogs != nullptr; }
THeadlessDialogs* HeadlessDialogs() { EnsureInstalled(); return State().HeadlessDialogs; }
THeadlessSound* HeadlessSound() { EnsureInstalled(); return State().HeadlessSound; }
// The clock is borrowed: it must outlive its use here, and passing null returns to the system
// clock.
void SetClock(TClockService* clock) { State().Clock = clock; }

// ---- headless dialogs ------------------------------------------------------------

static QStringList ButtonNames(TMsgDlgButtons b)
{
    // The order of this table, not that of the bits, is the order of the names in the record.
    static const std::pair<unsigned, const char*> names[] = {
        {mbYes, "Yes"}, {mbNo, "No"}, {mbOK, "OK"}, {mbCancel, "Cancel"}, {mbAbort, "Abort"},
        {mbRetry, "Retry"}, {mbIgnore, "Ignore"}, {mbAll, "All"}, {mbNoToAll, "NoToAll"},
        {mbYesToAll, "YesToAll"}, {mbClose, "Close"}};
    QStringList out;
    for (auto& [bit, name] : names)
        if (b & bit) out << QString::fromLatin1(name);
    return out;
}

namespace {
// A count rather than a flag, so that the end of an inner guard does not cancel an outer one.
int gNobodyToAsk = 0;
} // namespace

TNobodyToAsk::TNobodyToAsk() { ++gNobodyToAsk; }
TNobodyToAsk::~TNobodyToAsk() { --gNobodyToAsk; }
bool NobodyToAsk() { return gNobodyToAsk > 0; }

// The answer a person would most likely give when nothing is scripted: the
// affirmative button of the set.
int UnansweredMessageResult(TMsgDlgButtons b)
{
    // The order of the tests is the preference: Yes, No and Cancel together give mrYes, while No
    // and Cancel give mrNo.
    if (b & mbOK) return mrOk;
    if (b & mbYes) return mrYes;
    if (b & mbRetry) return mrRetry;
    if (b & mbIgnore) return mrIgnore;
    if (b & mbClose) return mrClose;
    if (b & mbNo) return mrNo;
    if (b & mbCancel) return mrCancel;
    return mrOk;
}

int THeadlessDialogs::NextAnswer(int fallback)
{
    // Message boxes, three-button dialogs, forms and exception dialogs all draw from this one
    // queue, so answers must be scripted in the order the dialogs appear.
    if (FAnswers.empty()) return fallback;
    const int a = FAnswers.front();
    FAnswers.pop_front();
    return a;
}

int THeadlessDialogs::MessageDlg(const QString& text, TMsgDlgType, TMsgDlgButtons buttons,
                                 const QString& caption)
{
    const int answer = NextAnswer(UnansweredMessageResult(buttons));
    Record({QStringLiteral("message"), caption, text, ButtonNames(buttons), answer});
    return answer;
}

int THeadlessDialogs::ThreeButtonDialog(const QString& caption, const QString& text,
                                        const QString& b1, const QString& b2, const QString& b3)
{
    const int answer = NextAnswer(1);
    Record({QStringLiteral("three-button"), caption, text, {b1, b2, b3}, answer});
    return answer;
}

int THeadlessDialogs::AskForm(const QString& kind, const QString& caption, const QString& text,
                              const QStringList& buttons, int fallback)
{
    const int answer = NextAnswer(fallback);
    Record({kind, caption, text, buttons, answer});
    return answer;
}

QString THeadlessDialogs::TakeText(bool& has)
{
    // Tells a scripted empty text from no scripted text at all, as both return an empty string.
    has = !FTexts.empty();
    if (!has) return QString();
    QString text = FTexts.front();
    FTexts.pop_front();
    return text;
}

QString WithSuffixOfFilter(const QString& name, const QString& filterEntry)
{
    const QFileInfo info(name);
    // "plot.txt" is returned unchanged. In a name such as ".plot" the part after the dot would
    // count as a suffix, so names starting with a dot go on to the filter.
    if (!info.suffix().isEmpty() && !info.fileName().startsWith(QLatin1Char('.'))) return name;
    // Looks for the last parentheses, since the description may hold some too: "Image (8 bit)
    // (*.png *.jpg)" gives "*.png *.jpg", of which the first pattern counts. Without parentheses
    // the whole entry is read as patterns.
    const qsizetype open = filterEntry.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filterEntry.lastIndexOf(QLatin1Char(')'));
    const QString patterns = open >= 0 && close > open ? filterEntry.mid(open + 1, close - open - 1) : filterEntry;
    const QString first = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
    const QString extension = first.mid(2);
    // Patterns such as "*", "*.*" or "*.tx?" name no definite extension, so the name stays as
    // typed.
    if (!first.startsWith(QLatin1String("*.")) || extension.isEmpty() || extension.contains(QLatin1Char('*')) ||
        extension.contains(QLatin1Char('?')))
        return name;
    // Drops only the star, so the dot comes from the pattern: "plot" and "*.png" make "plot.png".
    return name + first.mid(1);
}

QString THeadlessDialogs::OpenFileName(const QString& caption, const QString& dir, const QString& filter)
{
    QString name;
    if (!FFileNames.empty()) { name = FFileNames.front(); FFileNames.pop_front(); }
    // An empty name, scripted or for want of one, stands for a cancelled dialog and is recorded as
    // 0.
    Record({QStringLiteral("open-file"), caption, dir, {filter}, name.isEmpty() ? 0 : 1});
    return name;
}

QString THeadlessDialogs::SaveFileName(const QString& caption, const QString& dir, const QString& filter)
{
    QString name;
    if (!FFileNames.empty()) { name = FFileNames.front(); FFileNames.pop_front(); }
    Record({QStringLiteral("save-file"), caption, dir, {filter}, name.isEmpty() ? 0 : 1});
    return name;
}

bool THeadlessDialogs::ExceptionDialog(const QString& message, const QString& details)
{
    // Scripted answer 0 means "Terminate Application"; anything else continues.
    const int answer = NextAnswer(1);
    Record({QStringLiteral("exception"), QString(), message,
                      {QStringLiteral("Continue"), QStringLiteral("Terminate Application"), details}, answer});
    return answer != 0;
}

void THeadlessDialogs::Record(TShownDialog shown)
{
    // Drops the oldest entry at the limit, so a long headless run does not grow the record without
    // end.
    if (FShown.size() >= kHeadlessHistory) FShown.erase(FShown.begin());
    FShown.push_back(std::move(shown));
}

void THeadlessDialogs::Clear()
{
    FAnswers.clear();
    FFileNames.clear();
    FTexts.clear();
    FShown.clear();
}

// ---- manual clock -----------------------------------------------------------------

TManualClock::TManualClock()
    : FWallStart(QDate(2026, 1, 1), QTime(12, 0, 0)) {}

// Whole milliseconds only: 1500000 ns shows as 1 ms, but the rest stays in the offset, so small
// steps still add up.
QDateTime TManualClock::WallNow() { return FWallStart.addMSecs(FWallOffsetNs / 1000000); }

void TManualClock::AdvanceNs(qint64 ns)
{
    // Both times move by the same step, so wall and monotonic differences agree.
    FMonoNs += ns;
    FWallOffsetNs += ns;
}

void TManualClock::AdvanceMs(double ms) { AdvanceNs(qint64(ms * 1e6)); }

} // namespace platform

void PlayTone(int frequencyHz, int durationMs)
{
    // Checked before the service is fetched, so a negative value throws in headless mode as well;
    // zero is let through.
    if (frequencyHz < 0 || durationMs < 0) throw ERangeError();
    platform::Sound().PlayTone(frequencyHz, durationMs);
}

void DefaultBeep() { platform::Sound().DefaultBeep(); }
qint64 MonotonicNs() { return platform::Clock().MonotonicNs(); }
double MonotonicMs() { return double(platform::Clock().MonotonicNs()) * 1e-6; }
QDateTime WallClockNow() { return platform::Clock().WallNow(); }
qint64 WallClockNowMs() { return platform::Clock().WallNowMs(); }
