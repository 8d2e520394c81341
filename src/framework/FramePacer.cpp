#include "framework/FramePacer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {
constexpr qint64 kFrameNs = 16'666'667;  // a frame of a 60 Hz monitor

// The real clock: frames are those of the monitor, whatever clock the
// program's own time runs on.
qint64 FrameClockNs()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.nsecsElapsed();
}
} // namespace

void TFramePacer::Update(const QRect& area)
{
    if (area.isEmpty()) return;
    FWaiting = FWaiting.united(area);
    Schedule();
}

void TFramePacer::UpdateAll() { Update(FWidget->rect()); }

void TFramePacer::Painted() { FPaintedAtNs = FrameClockNs(); }

void TFramePacer::Schedule()
{
    if (!FTimer) {
        FTimer = new QTimer(FWidget);
        FTimer->setSingleShot(true);
        FTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(FTimer, &QTimer::timeout, FWidget, [this] {
            const QRect area = FWaiting;
            FWaiting = QRect();
            if (!area.isEmpty()) FWidget->update(area);
        });
    }
    if (FTimer->isActive()) return;
    // Whole milliseconds, rounded up: never sooner than a frame after the last paint.
    const qint64 left = kFrameNs - (FrameClockNs() - FPaintedAtNs);
    FTimer->start(int(std::clamp<qint64>((left + 999'999) / 1'000'000, 0, (kFrameNs + 999'999) / 1'000'000)));
}
