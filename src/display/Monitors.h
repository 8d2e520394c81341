#pragma once
// The monitors attached when the program started, and pictures of a window:
// the monitor it is on, its client area, or a region of it (optionally
// inverted against the screen colour), for the clipboard and for printing.
#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

// The bounds of up to five monitors, taken when the program starts.
class TMyMonitors {
public:
    TMyMonitors();
    int MonitCount() const { return FMonitCount; }
    // Rectangles of monitors 0..4 (a range error beyond).
    QRect GetMonitRects(int index) const;
    // Some monitor shows at least MinX x MinY of the rectangle.
    bool RectVisibleOnAnyMonitors(const QRect& r, int MinX, int MinY) const;
    // Monitors showing at least MaxIgnoredXOrY in both directions of the rectangle.
    int HowManyMonitorsTheRectangleOccupy(const QRect& r, int MaxIgnoredXOrY) const;
    // The monitor with the largest part of the window (the first on a tie).
    QRect GetMonitorRectForForm(const QWidget* form) const;

private:
    int FMonitCount = 0;
    QRect FMonitRects[5];
};

// The process-wide snapshot (made on first use).
TMyMonitors& MyMonitors();
void FinalizeMyMonitors();

// Modes: 0 the monitor of the window, 2 its client area, 3 the client area
// with the region inverted, 4 the region, 5 the region inverted; anything
// else gives a null image. The region is in client coordinates.
QImage GetFormScreenShot(QWidget* form, const QRect& rect, int mode);
// The picture of the mode on the clipboard; where the mode gives none, the
// whole screen (or, for mode 1, the active window) instead.
void CopyScreenShotToClipboard(QWidget* form, const QRect& rect, int mode);
// Writes the picture to a temporary file beside the target and renames it,
// so that a failed write never leaves a damaged file under the name.
bool SaveImageFileSafely(const QImage& image, const QString& fileName);
