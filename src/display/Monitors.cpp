/*
 * Turns a window, a monitor or the whole desktop into an image and passes it to the clipboard or
 * to a file. CopyScreenShotToClipboard asks GetFormScreenShot for the picture and treats a null
 * image as the signal to fall back to WholeScreen. Monitor pictures depend on one shared snapshot
 * of monitor bounds, made by the first MyMonitors call and kept until FinalizeMyMonitors, so a
 * later change of the desktop layout is not seen. SaveImageFileSafely is independent of the rest
 * and takes an image from its caller.
 */
#include "display/Monitors.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <memory>

#include "platform/Errors.h"
#include "platform/FileAccess.h"
#include "waveforms/ScreenElements.h"

namespace {
std::unique_ptr<TMyMonitors>& Instance()
{
    static std::unique_ptr<TMyMonitors> m;
    return m;
}

// The isEmpty test matters when w or h is 0: rectangles that do not overlap would otherwise pass
// with a width of 0.
bool Fits(const QRect& i, int w, int h) { return !i.isEmpty() && i.width() >= w && i.height() >= h; }

// Inside r: NOT(screen colour XOR picture).
void InvertAgainstScreen(QImage& image, const QRect& r)
{
    // A pixel equal to the screen colour gives XOR 0 and so turns white; inverting the same region
    // twice restores the picture.
    const QRgb screen = ColorWordToQRgb(GetScrElementColor(kScreenElementBackground) | 0xFF000000u);
    const QRect area = r.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The cast needs 32-bit pixels, which ClientImage provides by converting to RGB32.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) line[x] = 0xFF000000u | ~((line[x] ^ screen) & 0xFFFFFFu);
    }
}

QImage ClientImage(QWidget* form) { return form->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The whole desktop, as the platform's own screen copy takes it: every
// monitor at its place in the virtual desktop.
QImage WholeScreen()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QRect all;
    for (QScreen* s : screens) all = all.united(s->geometry());
    if (all.isEmpty()) return QImage();
    QImage out(all.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    // Monitors left of or above the primary one have negative coordinates, so the union's corner
    // is subtracted: with all.left() at -1920, a monitor at -1920 is drawn at 0 and the one at 0
    // at 1920.
    for (QScreen* s : screens) p.drawImage(s->geometry().topLeft() - all.topLeft(), s->grabWindow(0).toImage());
    return out;
}
} // namespace

TMyMonitors::TMyMonitors()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    FMonitCount = std::min<int>(int(screens.size()), 5);
    for (int i = 0; i < FMonitCount; ++i) FMonitRects[i] = screens[i]->geometry();
}

QRect TMyMonitors::GetMonitRects(int index) const
{
    // The limit is the array size, not FMonitCount: an index past the attached monitors but below
    // 5 gives an empty rectangle.
    if (index < 0 || index > 4) throw ERangeError();
    return FMonitRects[index];
}

bool TMyMonitors::RectVisibleOnAnyMonitors(const QRect& r, int MinX, int MinY) const
{
    for (int i = 0; i < FMonitCount; ++i)
        if (Fits(FMonitRects[i].intersected(r), MinX, MinY)) return true;
    return false;
}

int TMyMonitors::HowManyMonitorsTheRectangleOccupy(const QRect& r, int MaxIgnoredXOrY) const
{
    int n = 0;
    for (int i = 0; i < FMonitCount; ++i)
        if (Fits(FMonitRects[i].intersected(r), MaxIgnoredXOrY, MaxIgnoredXOrY)) ++n;
    return n;
}

QRect TMyMonitors::GetMonitorRectForForm(const QWidget* form) const
{
    const QRect bounds = form->frameGeometry();
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < FMonitCount; ++i) {
        const QRect in = FMonitRects[i].intersected(bounds);
        const qint64 area = in.isEmpty() ? 0 : qint64(in.width()) * in.height();
        // Strictly greater keeps the earlier monitor on a tie. A window that overlaps no recorded
        // monitor leaves best at -1, so callers need a window that is at least partly on one.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    KASSERT(best >= 0, QStringLiteral("Assertion failure"));
    return FMonitRects[best];
}

TMyMonitors& MyMonitors()
{
    if (!Instance()) Instance() = std::make_unique<TMyMonitors>();
    return *Instance();
}

// References obtained from MyMonitors() dangle after this; a later call makes a new snapshot.
void FinalizeMyMonitors() { Instance().reset(); }

QImage GetFormScreenShot(QWidget* form, const QRect& rect, int mode)
{
    if (!form) return QImage();
    switch (mode) {
    case 0: {
        // An overlap of 9 pixels onto a second monitor is ignored, one of 10 in both directions
        // counts and gives a null image.
        if (MyMonitors().HowManyMonitorsTheRectangleOccupy(form->frameGeometry(), 10) > 1) return QImage();
        QScreen* s = form->screen();
        if (!s) return QImage();
        const QRect m = MyMonitors().GetMonitorRectForForm(form);
        // The snapshot holds desktop coordinates, while grabWindow expects an offset from the
        // screen's own corner.
        return s->grabWindow(0, m.x() - s->geometry().x(), m.y() - s->geometry().y(), m.width(), m.height()).toImage();
    }
    case 2: return ClientImage(form);
    case 3: {
        QImage image = ClientImage(form);
        InvertAgainstScreen(image, rect);
        return image;
    }
    case 4:
    case 5: {
        QImage image = ClientImage(form).copy(rect);
        // The cut-out starts at its own origin, so its whole rect() is inverted rather than rect.
        if (mode == 5) InvertAgainstScreen(image, image.rect());
        return image;
    }
    default:
        // Mode 1 (the whole window) is the platform's own copy.
        return QImage();
    }
}

void CopyScreenShotToClipboard(QWidget* form, const QRect& rect, int mode)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    QImage image;
    if (mode == 1) image = form ? form->window()->grab().toImage() : QImage();
    else image = GetFormScreenShot(form, rect, mode);
    if (image.isNull()) image = WholeScreen();
    if (!image.isNull()) clipboard->setImage(image);
}

bool SaveImageFileSafely(const QImage& image, const QString& fileName)
{
    if (image.isNull()) return false;
    platform::TFileWriter file(fileName);
    if (!file.Open()) return false;
    // The suffix chooses the format, so "a.jpg" is written as JPEG and a name without a suffix as
    // PNG. The array has to outlive save(), which reads its characters.
    const QByteArray format = QFileInfo(fileName).suffix().toLatin1();
    if (!image.save(&file.Device(), format.isEmpty() ? "PNG" : format.constData())) {
        file.Cancel();
        return false;
    }
    return file.Commit();
}
