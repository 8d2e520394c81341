/*
 * Takes pictures of the main window, its client area, a region of it or the screens, and puts them
 * on the clipboard. CopyWindowPictureToClipboard serves the whole-window mode itself and leaves
 * the other modes to WindowPicture; a null image from there makes it copy the whole desktop
 * instead. The monitor rectangles used for counting and placing windows are read once and kept,
 * while the screens to be grabbed are asked for at each copy.
 */
#include "shell/ScreenCopy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "waveforms/ScreenElements.h"

namespace {

// The screen background's element: an inverted copy turns it white.
constexpr int kScreenElement = 63;

// The monitors as they were at start-up (the list is not refreshed later).
const std::vector<QRect>& Monitors()
{
    static const std::vector<QRect> monitors = [] {
        std::vector<QRect> out;
        for (QScreen* s : QGuiApplication::screens()) {
            // At most five monitors are kept; a window lying only on a sixth counts as being on
            // none.
            if (out.size() == 5) break;
            out.push_back(s->geometry());
        }
        return out;
    }();
    return monitors;
}

// An overlap counts only when it reaches the minimum in both directions: with 10, a window
// reaching 6 pixels into the neighbouring monitor still occupies one.
int MonitorsOccupied(const QRect& rect, int minimum)
{
    int n = 0;
    for (const QRect& m : Monitors()) {
        const QRect o = m.intersected(rect);
        if (!o.isEmpty() && o.width() >= minimum && o.height() >= minimum) ++n;
    }
    return n;
}

// Inside area: NOT(background XOR picture), so the background turns white and
// every other colour into its inverted difference from it.
void InvertAgainstBackground(QImage& image, const QRect& area)
{
    const QRgb background = ColorWordToQRgb(GetScrElementStoredColor(kScreenElement)) & 0xFFFFFFu;
    // Clipping keeps the writes below inside the image; an empty overlap leaves both loops without
    // a pass.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The cast needs 32-bit pixels, which ClientImage provides. With background 000000, a
        // pixel 000000 becomes FFFFFF and 00FF00 becomes FF00FF.
        for (int x = r.left(); x <= r.right(); ++x) line[x] = 0xFF000000u | (~(line[x] ^ background) & 0xFFFFFFu);
    }
}

QImage ClientImage(QWidget* form) { return form->grab().toImage().convertToFormat(QImage::Format_RGB32); }

QImage ScreenImage(QScreen* screen) { return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); }

// The whole desktop: every screen at its place.
QImage DesktopImage()
{
    QRect all;
    const auto screens = QGuiApplication::screens();
    for (QScreen* s : screens) all = all.united(s->geometry());
    // At least 1 x 1, so the painter has a valid image even without a screen.
    QImage out(all.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    // Screens may lie left of or above the origin: with one starting at x = -1920, it is drawn at
    // 0 and the one at 0 is drawn at 1920.
    for (QScreen* s : screens) p.drawImage(s->geometry().topLeft() - all.topLeft(), ScreenImage(s));
    return out;
}

// The monitor holding the largest part of the window (the first on equal areas).
QScreen* ScreenOfWindow(const QWidget* form)
{
    const QRect bounds = form->frameGeometry();
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect o = s->geometry().intersected(bounds);
        const qint64 area = o.isEmpty() ? 0 : qint64(o.width()) * o.height();
        if (area > bestArea) {
            best = s;
            bestArea = area;
        }
    }
    return best;
}

} // namespace

// One monitor alone must show both minimums; parts on two monitors are not added up.
bool RectOnSomeMonitor(const QRect& rect, int minX, int minY)
{
    for (const QRect& m : Monitors()) {
        const QRect o = m.intersected(rect);
        if (!o.isEmpty() && o.width() >= minX && o.height() >= minY) return true;
    }
    return false;
}

QImage WindowPicture(QWidget* form, const QRect& region, int mode)
{
    if (!form) return QImage();
    switch (mode) {
    case scmMonitor: {
        // A window spread over several monitors has no single one to show; the null image makes
        // the clipboard copy take the desktop.
        if (MonitorsOccupied(form->frameGeometry(), 10) > 1) return QImage();
        QScreen* screen = ScreenOfWindow(form);
        return screen ? ScreenImage(screen) : QImage();
    }
    case scmClientArea: return ClientImage(form);
    case scmInvertedClientArea: {
        QImage image = ClientImage(form);
        InvertAgainstBackground(image, region);
        return image;
    }
    case scmRegion: return ClientImage(form).copy(region);
    case scmInvertedRegion: {
        // After the cut the picture starts at 0,0, so its own rectangle is inverted, not the
        // region.
        QImage image = ClientImage(form).copy(region);
        InvertAgainstBackground(image, image.rect());
        return image;
    }
    default: return QImage();
    }
}

void CopyWindowPictureToClipboard(QWidget* form, const QRect& region, int mode)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !form) return;
    if (mode == scmWholeWindow) {
        clipboard->setImage(ClientImage(form->window()));
        return;
    }
    const QImage image = WindowPicture(form, region, mode);
    clipboard->setImage(image.isNull() ? DesktopImage() : image);
}
