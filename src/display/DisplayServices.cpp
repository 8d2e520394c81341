#include "display/DisplayServices.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "platform/Services.h"

#include "display/DisplayCommands.h"
#include "display/ScreenContainer.h"
#include "framework/SelectorHandlers.h"
#include "waveforms/TreeLookup.h"

namespace {
struct TDisplayState {
    std::vector<THintEntry> Hints;
    int NextKey = 0;
    double TopStartMs = 0;
    QTimer* Timer = nullptr;
    THintViewProc View = nullptr;
    int ZoomZones = 1;
    int Format = 0;
};
TDisplayState& D()
{
    static TDisplayState s;
    return s;
}
} // namespace

void SetHintViewProc(THintViewProc proc) { D().View = proc; }

namespace {
void ShowTop()
{
    TDisplayState& d = D();
    if (d.Timer) d.Timer->stop();
    if (!d.Hints.empty()) {
        const THintEntry& top = d.Hints.back();
        if (top.TimeMs > 0) {
            d.TopStartMs = MonotonicMs();
            if (!d.Timer && QCoreApplication::instance()) {
                d.Timer = new QTimer();
                d.Timer->setSingleShot(true);
                QObject::connect(d.Timer, &QTimer::timeout, [] { THintStack::RemoveTopHint(); });
            }
            if (d.Timer) d.Timer->start(top.TimeMs);
        }
    }
    if (d.View) d.View();
}

// A new hint arrives: a top hint that is not stacked goes; a stacked one with a
// display time keeps what is left of it, when at least 100 ms are left.
void PruneTop()
{
    TDisplayState& d = D();
    if (d.Hints.empty()) return;
    THintEntry& top = d.Hints.back();
    if (!top.Stacked) {
        d.Hints.pop_back();
    } else if (top.TimeMs > 0) {
        const int left = top.TimeMs - int(MonotonicMs() - d.TopStartMs);
        if (left >= 100) top.TimeMs = left;
        else d.Hints.pop_back();
    }
}
} // namespace

int THintStack::AddHint(const QString& text, int timeMs, THintType type, bool stacked)
{
    TDisplayState& d = D();
    if (d.Timer) d.Timer->stop();
    int key = 0;
    auto same = std::find_if(d.Hints.begin(), d.Hints.end(), [&](const THintEntry& h) { return h.Added == text; });
    if (same != d.Hints.end()) {
        key = same->Key;
        if (same + 1 == d.Hints.end()) {
            // The same text on top: only its display time is renewed.
            same->TimeMs = timeMs;
            same->Stacked = stacked;
            same->Type = type;
            if (timeMs > 0 && d.Timer) d.Timer->start(timeMs);
            else if (timeMs > 0) ShowTop();
            return key;
        }
        d.Hints.erase(same);
    } else {
        PruneTop();
        key = ++d.NextKey;
    }
    d.Hints.push_back({key, text, timeMs, type, stacked, text});
    ShowTop();
    return key;
}

int THintStack::UpdateHint(int key, const QString& text, THintType type, bool stacked, int timeMs)
{
    TDisplayState& d = D();
    if (!d.Hints.empty()) {
        THintEntry& top = d.Hints.back();
        if (top.Key == key && top.Stacked == stacked && top.Type == type) {
            top.Text = text;
            if (timeMs > 0 && d.Timer) d.Timer->start(timeMs);
            if (d.View) d.View();
            return key;
        }
    }
    return AddHint(text, timeMs, type, stacked);
}

void THintStack::DelHint(int key)
{
    TDisplayState& d = D();
    if (!d.Hints.empty() && d.Hints.back().Key == key) {
        RemoveTopHint();
        return;
    }
    auto& v = d.Hints;
    v.erase(std::remove_if(v.begin(), v.end(), [key](const THintEntry& h) { return h.Key == key; }), v.end());
}

void THintStack::RemoveTopHint()
{
    TDisplayState& d = D();
    if (d.Timer) d.Timer->stop();
    if (d.Hints.empty()) return;
    d.Hints.pop_back();
    ShowTop();
}

const std::vector<THintEntry>& THintStack::Hints() { return D().Hints; }
void THintStack::Clear()
{
    TDisplayState& d = D();
    if (d.Timer) d.Timer->stop();
    d.Hints.clear();
    if (d.View) d.View();
}

int GetNumberOfZoomZones() { return D().ZoomZones; }
void SetNumberOfZoomZones(int count) { D().ZoomZones = std::clamp(count, 1, 4); }
int GetDisplayFormat()
{
    const int zoom = DisplayZoomFormat();
    if (zoom < sfzOff) return zoom;
    if (auto* h = FindTreeHandlerOf<TRadioSwApplHandler>(QStringLiteral("Displ:Format"))) return h->GetValueForProgram();
    return D().Format;
}
void SetDisplayFormat(int format) { D().Format = format; }
void UpdateAutoScreenFormat(bool rebuild, int signal) { UpdateAutoScreenFormatNow(rebuild, signal); }
void UpdateScreenAssignmentHandlers() { UpdateScreenAssignmentHandlersNow(); }
void DestroyAllLayersOfSignal(int signal)
{
    if (TScopeCRT* crt = ScopeCRT()) crt->DestroyAllLayersOfSignal(signal);
}
