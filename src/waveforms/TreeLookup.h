#pragma once
// The waveform module reaches other features' settings by their command path.
#include <QString>
#include <cstdint>

class TAppleHandler;

// The handler at a command path, or null (no command tree yet, or no such path).
TAppleHandler* FindTreeHandler(const QString& path);
// The handler at a path when it is of kind T, else null.
template <class T>
T* FindTreeHandlerOf(const QString& path)
{
    return dynamic_cast<T*>(FindTreeHandler(path));
}

// Program changes of a setting at a command path; a missing handler (or, for
// the item, a missing item) changes nothing.
void SetTreeDouble(const QString& path, double value);
void SetTreeRadio(const QString& path, int item);
void SetTreeRadioItem(const QString& path, const char* item);
void SetTreeOnOff(const QString& path, bool on);

// Sets the common disabled-sources (or hidden-sources) mask of every source
// handler in the command tree.
void SetSourceMaskInTree(bool hidden, uint64_t mask);
