#pragma once
// The room check of the automatic saves: the files an acquisition count, a
// failed mask test or a limit hit write on their own, one or more at every
// waveform, until the user stops them.
#include <QString>
#include <cstdint>

// The free room (bytes) an automatic save leaves on the disk at the least: a
// save that would start below it is not made.
inline constexpr int64_t kAutoSaveReserveBytes = int64_t(64) << 20;

// Whether an automatic save of the file (its name with or without extension)
// may be made: false when the disk that holds it has less than
// kAutoSaveReserveBytes free, and then the user is told that the automatic
// saving stops; the caller switches its saving off.
bool RoomForAutomaticSave(const QString& file);
