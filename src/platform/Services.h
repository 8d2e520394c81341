#pragma once
// Platform services: everything that would wait for a person, make a sound or
// depend on the machine's clock goes through here. Each service has an
// interactive implementation and a headless one; which one runs is chosen once
// at start-up (UseInteractiveServices / UseHeadlessServices), never by the callers.
#include <QString>
#include <QStringList>
#include <QDateTime>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace platform {

// ---- message boxes ---------------------------------------------------------
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message box, as a bit set.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3,
    mbAbort = 1u << 4, mbRetry = 1u << 5, mbIgnore = 1u << 6, mbAll = 1u << 7,
    mbNoToAll = 1u << 8, mbYesToAll = 1u << 9, mbClose = 1u << 10,
};
using TMsgDlgButtons = unsigned;

// Results of modal questions, numbered as the stored and remote answers use them.
enum TModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrClose = 8, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14,
};

// One question or message as it was put to the user (recorded by the headless
// service so that tests can check what the user would have seen).
struct TShownDialog {
    QString Kind;        // "message", "three-button", "open-file", "save-file", "exception"
    QString Caption;
    QString Text;
    QStringList Buttons; // button texts, or the names of the standard buttons
    int Answer = 0;      // what came back
};

class TDialogService {
public:
    virtual ~TDialogService() = default;
    // A message box; returns the modal result of the button pressed.
    virtual int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                           const QString& caption = QString()) = 0;
    // The three-button dialog: up to three button texts ("N/U" or empty hides one);
    // returns 1, 2 or 3 for the button pressed, 0 when closed otherwise.
    virtual int ThreeButtonDialog(const QString& caption, const QString& text,
                                  const QString& b1, const QString& b2, const QString& b3) = 0;
    // File dialogs: the chosen name, or empty when cancelled.
    virtual QString OpenFileName(const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString SaveFileName(const QString& caption, const QString& dir, const QString& filter) = 0;
    // The exception dialog: returns true to continue, false to terminate.
    virtual bool ExceptionDialog(const QString& message, const QString& details) = 0;
};

// How many recorded calls the headless services keep: a program that runs
// headless for days must not grow with every message it shows.
inline constexpr std::size_t kHeadlessHistory = 256;

// Headless dialogs: answers come from a script (FIFO), otherwise a default per
// kind; the last kHeadlessHistory dialogs shown are recorded, oldest first.
class THeadlessDialogs : public TDialogService {
public:
    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                   const QString& caption = QString()) override;
    int ThreeButtonDialog(const QString& caption, const QString& text,
                          const QString& b1, const QString& b2, const QString& b3) override;
    QString OpenFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString SaveFileName(const QString& caption, const QString& dir, const QString& filter) override;
    bool ExceptionDialog(const QString& message, const QString& details) override;
    // A window of the program's own asking a question headless (the three-button
    // window, the calibration choice): recorded under kind, answered by the next
    // scripted answer or else by fallback.
    int AskForm(const QString& kind, const QString& caption, const QString& text, const QStringList& buttons,
                int fallback);

    // Scripted answers, taken in order by the next questions of any kind.
    void QueueAnswer(int answer) { FAnswers.push_back(answer); }
    // Scripted file names, taken in order by the next file dialogs.
    void QueueFileName(const QString& name) { FFileNames.push_back(name); }
    // Scripted texts typed into the program's own forms that ask for text (an
    // access code, say), taken in order; TakeText gives the next, or an empty
    // text with has set false when none is left.
    void QueueText(const QString& text) { FTexts.push_back(text); }
    QString TakeText(bool& has);
    const std::vector<TShownDialog>& Shown() const { return FShown; }
    void Clear();

private:
    int NextAnswer(int fallback);
    void Record(TShownDialog shown);
    std::deque<int> FAnswers;
    std::deque<QString> FFileNames;
    std::deque<QString> FTexts;
    std::vector<TShownDialog> FShown;
};

// ---- sound -------------------------------------------------------------------
struct TToneCall {
    int FrequencyHz;  // 0 for the default beep
    int DurationMs;
};

class TSoundService {
public:
    virtual ~TSoundService() = default;
    virtual void PlayTone(int frequencyHz, int durationMs) = 0;
    virtual void DefaultBeep() = 0;
};

class THeadlessSound : public TSoundService {
public:
    void PlayTone(int frequencyHz, int durationMs) override { Record({frequencyHz, durationMs}); }
    void DefaultBeep() override { Record({0, 0}); }
    // The last kHeadlessHistory calls, oldest first.
    const std::vector<TToneCall>& Calls() const { return FCalls; }
    void Clear() { FCalls.clear(); }

private:
    void Record(TToneCall call)
    {
        if (FCalls.size() >= kHeadlessHistory) FCalls.erase(FCalls.begin());
        FCalls.push_back(call);
    }
    std::vector<TToneCall> FCalls;
};

// ---- clocks ------------------------------------------------------------------
class TClockService {
public:
    virtual ~TClockService() = default;
    virtual QDateTime WallNow() = 0;
    // The same moment in milliseconds since the epoch.
    virtual qint64 WallNowMs() { return WallNow().toMSecsSinceEpoch(); }
    virtual qint64 MonotonicNs() = 0;
};

// A clock that moves only when a test moves it.
class TManualClock : public TClockService {
public:
    TManualClock();
    QDateTime WallNow() override;
    qint64 MonotonicNs() override { return FMonoNs; }
    void AdvanceMs(double ms);
    void AdvanceNs(qint64 ns);
    void SetWall(const QDateTime& t) { FWallStart = t; FWallOffsetNs = 0; }

private:
    QDateTime FWallStart;
    qint64 FWallOffsetNs = 0;
    qint64 FMonoNs = 0;
};

// ---- selection ------------------------------------------------------------------
// A file name chosen in a save dialog under the filter entry "Text (*.a *.b)":
// the name itself when it has an extension, else the name with ".a" (the
// first extension of the entry; nothing for "*" or "*.*").
QString WithSuffixOfFilter(const QString& name, const QString& filterEntry);

// While one lives nobody is there to answer a window (a remote command runs:
// a window would wait inside the call for no one). The interactive dialogs
// then open none: a message box gives the answer the headless one gives when
// nothing is scripted, the other questions and the file dialogs give none.
class TNobodyToAsk {
public:
    TNobodyToAsk();
    ~TNobodyToAsk();
    TNobodyToAsk(const TNobodyToAsk&) = delete;
    TNobodyToAsk& operator=(const TNobodyToAsk&) = delete;
};
bool NobodyToAsk();
// The answer of a message box with these buttons that nobody answered: the
// affirmative button of the set.
int UnansweredMessageResult(TMsgDlgButtons buttons);

void UseInteractiveServices();  // real dialogs, sounds and clocks
void UseHeadlessServices();     // headless dialogs and sounds, real clocks
TDialogService& Dialogs();
TSoundService& Sound();
TClockService& Clock();
bool IsHeadless();
// The installed headless services (null while interactive services run).
THeadlessDialogs* HeadlessDialogs();
THeadlessSound* HeadlessSound();
// Replaces the clock (tests install a TManualClock); null restores the system clock.
// The service does not take ownership.
void SetClock(TClockService* clock);

} // namespace platform

// ---- convenience entry points used throughout the system -------------------------
// The system beep at a frequency for a duration; negative values are a range error.
void PlayTone(int frequencyHz, int durationMs);
// The default beep.
void DefaultBeep();
// Monotonic time since an arbitrary origin.
qint64 MonotonicNs();
double MonotonicMs();
// The wall clock.
QDateTime WallClockNow();
// The wall clock in milliseconds since the epoch: without the time-zone work
// of a local date and time, for stamps taken many times a second.
qint64 WallClockNowMs();
