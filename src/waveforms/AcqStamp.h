#pragma once
// When an acquisition started: milliseconds since the epoch, stamped at every
// acquisition without the time-zone work of a local date and time, and turned
// into one only when read.
#include <QDateTime>
#include <limits>

inline constexpr qint64 kNoAcqStamp = std::numeric_limits<qint64>::min();

inline QDateTime AcqStampTime(qint64 ms) { return ms == kNoAcqStamp ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms); }
