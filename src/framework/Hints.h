#pragma once
// The stack of on-screen hints every layer may post to; the display shows the
// top one.
#include <QString>
#include <cstdint>
#include <vector>

enum THintType : uint8_t { htInfo = 0, htError = 1 };

struct THintEntry {
    int Key;
    QString Text;  // what the strip shows
    int TimeMs;    // 0: until removed
    THintType Type;
    bool Stacked = true;
    QString Added;  // the text it was added with (an update in place keeps it)
};

// The stack of on-screen hints; the last entry is the one shown. A hint with
// a display time disappears after it and the one below shows again; a hint
// that is not stacked is replaced by the next one. Keys are unique for the
// program's life.
class THintStack {
public:
    // A text already on top only has its display time renewed; it must come
    // with the same kind and stacked flag (an assertion).
    static int AddHint(const QString& text, int timeMs, THintType type, bool stacked);
    // Redraws the top hint in place when it has that key, else adds the text as a new hint.
    static int UpdateHint(int key, const QString& text, THintType type, bool stacked, int timeMs);
    static void DelHint(int key);
    // Removes the top hint; the stack must not be empty (an assertion).
    static void RemoveTopHint();
    // Shows the top hint again and restarts its display time (the strip was rebuilt).
    static void ShowTopAgain();
    static const std::vector<THintEntry>& Hints();
    static void Clear();
};
// Called after every change of the shown hint; the display fills it.
using THintViewProc = void (*)();
void SetHintViewProc(THintViewProc proc);
