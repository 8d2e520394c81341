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

// A request still waiting dies with the task.
TFrameTask::~TFrameTask() { delete FTimer; }

void TFrameTask::Request()
{
    if (!FTimer) {
        FTimer = new QTimer(FOwner);
        FTimer->setSingleShot(true);
        FTimer->setTimerType(Qt::PreciseTimer);
        // The frame starts when the action runs: what it stands for may only
        // follow on a later turn of the event loop (a paint after an update),
        // and a request in between must wait a frame from now, not from the
        // run before.
        QObject::connect(FTimer, &QTimer::timeout, FOwner, [this] {
            Done();
            FAction();
        });
    }
    if (FTimer->isActive()) return;
    // Whole milliseconds, rounded up: never sooner than a frame after the last run.
    const qint64 left = kFrameNs - (FrameClockNs() - FDoneAtNs);
    FTimer->start(int(std::clamp<qint64>((left + 999'999) / 1'000'000, 0, (kFrameNs + 999'999) / 1'000'000)));
}

void TFrameTask::Done() { FDoneAtNs = FrameClockNs(); }

TFramePacer::TFramePacer(QWidget* widget)
    : FWidget(widget), FTask(widget, [this] {
          const QRect area = FWaiting;
          FWaiting = QRect();
          if (!area.isEmpty()) FWidget->update(area);
      })
{
}

void TFramePacer::Update(const QRect& area)
{
    if (area.isEmpty()) return;
    FWaiting = FWaiting.united(area);
    FTask.Request();
}
