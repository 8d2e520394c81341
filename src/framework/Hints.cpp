/*
 * Keeps one program-wide vector of hints, whose last entry is the one shown, and a single-shot
 * timer that runs for that entry alone. Adding a new text first prunes the old top, then pushes
 * the entry; both a push and a removal of the top end in ShowTop, which restarts the timer and
 * calls the view procedure. When the timer fires, it removes the top hint in the same way.
 */
#include "framework/Hints.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "platform/Errors.h"
#include "platform/Services.h"

namespace {
struct THintState {
    std::vector<THintEntry> Hints;
    int NextKey = 0;
    double TopStartMs = 0;
    QTimer* Timer = nullptr;
    THintViewProc View = nullptr;
};
THintState& HintState()
{
    static THintState s;
    return s;
}
} // namespace

void SetHintViewProc(THintViewProc proc) { HintState().View = proc; }

namespace {
// The display time of the top hint runs from now; the timer is made on first use.
void StartTimer(int ms)
{
    THintState& d = HintState();
    // Without an application object no timer is made, and a timed hint stays until something
    // removes it.
    if (!d.Timer && QCoreApplication::instance()) {
        d.Timer = new QTimer();
        d.Timer->setSingleShot(true);
        QObject::connect(d.Timer, &QTimer::timeout, [] { THintStack::RemoveTopHint(); });
    }
    if (d.Timer) d.Timer->start(ms);
}

void ShowTop()
{
    THintState& d = HintState();
    // Stopped first, or the previous top's timer would remove a new top that has no display time.
    if (d.Timer) d.Timer->stop();
    if (!d.Hints.empty()) {
        const THintEntry& top = d.Hints.back();
        if (top.TimeMs > 0) {
            d.TopStartMs = MonotonicMs();
            StartTimer(top.TimeMs);
        }
    }
    // Called for an empty stack too, so the display learns that nothing is left.
    if (d.View) d.View();
}

// A new hint arrives: a top hint that is not stacked goes; a stacked one with a
// display time keeps what is left of it, when at least 100 ms are left.
void PruneTop()
{
    THintState& d = HintState();
    if (d.Hints.empty()) return;
    THintEntry& top = d.Hints.back();
    if (!top.Stacked) {
        d.Hints.pop_back();
    } else if (top.TimeMs > 0) {
        // A 3000 ms hint covered after 1200 ms keeps 1800 for its return; covered after 2950 ms,
        // it has 50 left and goes.
        const int left = top.TimeMs - int(MonotonicMs() - d.TopStartMs);
        if (left >= 100) top.TimeMs = left;
        else d.Hints.pop_back();
    }
}
} // namespace

int THintStack::AddHint(const QString& text, int timeMs, THintType type, bool stacked)
{
    THintState& d = HintState();
    if (d.Timer) d.Timer->stop();
    int key = 0;
    // Matches the text first added, so a hint reworded by UpdateHint is still found.
    auto same = std::find_if(d.Hints.begin(), d.Hints.end(), [&](const THintEntry& h) { return h.Added == text; });
    if (same != d.Hints.end()) {
        key = same->Key;
        if (same + 1 == d.Hints.end()) {
            // The same text on top: only its display time is renewed.
            KASSERT(same->Stacked == stacked && same->Type == type,
                    QStringLiteral("THintStack.AddHint: the same hint with another kind"));
            same->TimeMs = timeMs;
            if (timeMs > 0) StartTimer(timeMs);
            return key;
        }
        d.Hints.erase(same);
    } else {
        PruneTop();
        key = ++d.NextKey;
    }
    // A text found lower down moves to the top under its old key, so a key the caller holds stays
    // valid.
    d.Hints.push_back({key, text, timeMs, type, stacked, text});
    ShowTop();
    return key;
}

int THintStack::UpdateHint(int key, const QString& text, THintType type, bool stacked, int timeMs)
{
    THintState& d = HintState();
    if (!d.Hints.empty()) {
        THintEntry& top = d.Hints.back();
        if (top.Key == key && top.Stacked == stacked && top.Type == type) {
            top.Text = text;
            if (timeMs > 0) StartTimer(timeMs);
            if (d.View) d.View();
            return key;
        }
    }
    // The key returned may differ from the one passed in.
    return AddHint(text, timeMs, type, stacked);
}

void THintStack::DelHint(int key)
{
    THintState& d = HintState();
    if (!d.Hints.empty() && d.Hints.back().Key == key) {
        RemoveTopHint();
        return;
    }
    auto& v = d.Hints;
    // A covered hint goes without a redraw; an unknown key changes nothing.
    v.erase(std::remove_if(v.begin(), v.end(), [key](const THintEntry& h) { return h.Key == key; }), v.end());
}

void THintStack::RemoveTopHint()
{
    THintState& d = HintState();
    if (d.Timer) d.Timer->stop();
    KASSERT(!d.Hints.empty(), QStringLiteral("THintStack.RemoveTopHint: no hint"));
    d.Hints.pop_back();
    ShowTop();
}

void THintStack::ShowTopAgain() { ShowTop(); }

const std::vector<THintEntry>& THintStack::Hints() { return HintState().Hints; }
void THintStack::Clear()
{
    THintState& d = HintState();
    if (d.Timer) d.Timer->stop();
    // NextKey runs on, so an old key cannot match a later hint.
    d.Hints.clear();
    if (d.View) d.View();
}
