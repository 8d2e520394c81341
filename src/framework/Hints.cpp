#include "framework/Hints.h"

#include <algorithm>

namespace {
struct THintState {
    std::vector<THintEntry> Hints;
    int NextKey = 1;
};
THintState& H()
{
    static THintState s;
    return s;
}
} // namespace

int THintStack::AddHint(const QString& text, int timeMs, THintType type, bool)
{
    THintState& h = H();
    const int key = h.NextKey++;
    h.Hints.push_back({key, text, timeMs, type});
    return key;
}

int THintStack::UpdateHint(int key, const QString& text, THintType type, bool stacked, int timeMs)
{
    for (THintEntry& h : H().Hints)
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
    auto& v = H().Hints;
    v.erase(std::remove_if(v.begin(), v.end(), [key](const THintEntry& h) { return h.Key == key; }), v.end());
}

const std::vector<THintEntry>& THintStack::Hints() { return H().Hints; }
void THintStack::Clear() { H().Hints.clear(); }
