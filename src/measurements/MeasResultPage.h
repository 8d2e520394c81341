#pragma once
// The "Measure" page of the measurement area: one line per listed parameter
// with its name and source, the last result and, in statistics display, the
// statistics columns (or the limit counters while the limit test runs).
#include <QString>

// Rebuilds header and name column; with flag also the limit slots and the
// parameter lists of the Trend operations.
void RebuildMeasResultPage(bool flag);
// Opens (on) or deletes the page; fromUser also makes it the active page.
void ShowMeasPage(bool on, bool fromUser);
// The page's close procedure: the user closed it.
void MeasPageClosedByUser();
bool IsMeasResultPageOpen();
// The page reported that all its lines were cleared.
bool MeasResultPageLinesDestroyed();
// Cell text of line (1-based) and column.
void WriteMeasResultCell(int line, int column, const QString& text);
// The result of list entry index (and its statistics cells, when asked)
// written to the page when it is next read or shown: a list measured at every
// acquisition formats its texts once a display frame at most.
void MarkMeasResultDue(int index, double value, const QString& unit, bool mixed, bool statistics);
