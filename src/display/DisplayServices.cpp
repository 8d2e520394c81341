#include "display/DisplayServices.h"

#include <algorithm>

#include "display/ScreenContainer.h"

namespace {
struct TDisplayState {
    std::vector<THintEntry> Hints;
    int NextKey = 1;
    int ZoomZones = 1;
    int Format = 0;
};
TDisplayState& D()
{
    static TDisplayState s;
    return s;
}
} // namespace

int THintStack::AddHint(const QString& text, int timeMs, THintType type, bool)
{
    TDisplayState& d = D();
    const int key = d.NextKey++;
    d.Hints.push_back({key, text, timeMs, type});
    return key;
}

int THintStack::UpdateHint(int key, const QString& text, THintType type, bool stacked, int timeMs)
{
    for (THintEntry& h : D().Hints)
        if (h.Key == key) {
            h.Text = text;
            h.Type = type;
            h.TimeMs = timeMs;
            return key;
        }
    return AddHint(text, timeMs, type, stacked);
}

void THintStack::DelHint(int key)
{
    auto& v = D().Hints;
    v.erase(std::remove_if(v.begin(), v.end(), [key](const THintEntry& h) { return h.Key == key; }), v.end());
}

const std::vector<THintEntry>& THintStack::Hints() { return D().Hints; }
void THintStack::Clear() { D().Hints.clear(); }

int GetNumberOfZoomZones() { return D().ZoomZones; }
void SetNumberOfZoomZones(int count) { D().ZoomZones = std::clamp(count, 1, 4); }
int GetDisplayFormat() { return D().Format; }
void SetDisplayFormat(int format) { D().Format = format; }
void UpdateAutoScreenFormat(bool, int) {}
void UpdateScreenAssignmentHandlers() {}
void DestroyAllLayersOfSignal(int signal)
{
    if (TScopeCRT* crt = ScopeCRT()) crt->DestroyAllLayersOfSignal(signal);
}
