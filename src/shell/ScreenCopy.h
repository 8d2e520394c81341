#pragma once
// What the main window needs of the monitors and of its own picture: whether a
// saved caption bar still lies on a monitor, and a copy of the window in one
// of the copy modes put on the clipboard. Rectangles are pixels of the virtual
// desktop (monitors) or of the window's client area (copies).
#include <QImage>
#include <QRect>

class QWidget;

// Some monitor attached when the program started overlaps rect by at least
// minX by minY pixels.
bool RectOnSomeMonitor(const QRect& rect, int minX, int minY);

// The copy modes of "*Copy": the monitor, the whole window, the client area
// with the region inverted, the region alone, the region inverted.
enum TScreenCopyMode : int {
    scmMonitor = 0, scmWholeWindow = 1, scmClientArea = 2, scmInvertedClientArea = 3,
    scmRegion = 4, scmInvertedRegion = 5,
};

// The picture of a mode; null for the whole window, for a monitor copy of a
// window across two monitors and for an unknown mode.
QImage WindowPicture(QWidget* form, const QRect& region, int mode);
// Puts the picture of a mode on the clipboard; where a mode has no picture of
// its own the whole window (mode 1) or the whole desktop is copied instead.
void CopyWindowPictureToClipboard(QWidget* form, const QRect& region, int mode);
