#pragma once
// The stack of on-screen hints every layer may post to; the display draws them.
#include <QString>
#include <cstdint>
#include <vector>

enum THintType : uint8_t { htInfo = 0, htError = 1 };

struct THintEntry {
    int Key;
    QString Text;
    int TimeMs;  // 0: until removed
    THintType Type;
};

// Keys are unique for the program's life.
class THintStack {
public:
    static int AddHint(const QString& text, int timeMs, THintType type, bool stacked);
    // Replaces the text of the hint with that key, or adds it when the key is unknown.
    static int UpdateHint(int key, const QString& text, THintType type, bool stacked, int timeMs);
    static void DelHint(int key);
    static const std::vector<THintEntry>& Hints();
    static void Clear();
};
