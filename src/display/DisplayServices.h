#pragma once
// What the waveform objects and the instrument link need of the display.
#include <QString>
#include <cstdint>
#include <vector>

// ---- on-screen hints ----------------------------------------------------------------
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
    static int AddHint(const QString& text, int timeMs, THintType type, bool stacked);
    // Redraws the top hint in place when it has that key, else adds the text as a new hint.
    static int UpdateHint(int key, const QString& text, THintType type, bool stacked, int timeMs);
    static void DelHint(int key);
    static void RemoveTopHint();
    static const std::vector<THintEntry>& Hints();
    static void Clear();
};
// Called after every change of the shown hint; the display fills it.
using THintViewProc = void (*)();
void SetHintViewProc(THintViewProc proc);

// ---- screen settings the waveform objects read ----------------------------------------
// Number of zoom zones in use, 1..4.
int GetNumberOfZoomZones();
void SetNumberOfZoomZones(int count);
// The screen format in effect; 0 is the automatic format.
int GetDisplayFormat();
void SetDisplayFormat(int format);
// Recounts the screens the shown signals need in the automatic format.
void UpdateAutoScreenFormat(bool rebuild, int signal);
// Enables the per-source screen assignment handlers for enabled sources.
void UpdateScreenAssignmentHandlers();
// Destroys every trace layer of a source (its source-disabled callback).
void DestroyAllLayersOfSignal(int signal);
