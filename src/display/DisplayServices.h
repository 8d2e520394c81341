#pragma once
// What the waveform objects and the instrument link need of the display.
#include <QString>
#include <cstdint>
#include <vector>

// ---- on-screen hints ----------------------------------------------------------------
enum THintType : uint8_t { htInfo = 0, htError = 1 };

struct THintEntry {
    int Key;
    QString Text;
    int TimeMs;  // 0: until removed
    THintType Type;
};

// The stack of on-screen hints. Keys are unique for the program's life.
class THintStack {
public:
    static int AddHint(const QString& text, int timeMs, THintType type, bool stacked);
    // Replaces the text of the hint with that key, or adds it when the key is unknown.
    static int UpdateHint(int key, const QString& text, THintType type, bool stacked, int timeMs);
    static void DelHint(int key);
    static const std::vector<THintEntry>& Hints();
    static void Clear();
};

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
