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
        // and a request in between waits for the next frame.
        QObject::connect(FTimer, &QTimer::timeout, FOwner, [this] {
            StartFrame();
            FAction();
        });
    }
    if (FTimer->isActive()) return;
    // Whole milliseconds, rounded up: never before the next frame.
    const qint64 left = FNextFrameNs - FrameClockNs();
    FTimer->start(int(std::clamp<qint64>((left + 999'999) / 1'000'000, 0, (kFrameNs + 999'999) / 1'000'000)));
}

void TFrameTask::StartFrame()
{
    // Frames follow each other a frame apart, as a monitor's do: a run that
    // comes late (the timer's whole milliseconds, a busy event loop) belongs
    // to the frame that was due, unless it is a whole frame late, so a widget
    // that changes all the time is shown at the monitor's rate. A run before
    // its frame was due (a frame begun by Done meanwhile) starts one now.
    const qint64 now = FrameClockNs();
    const bool due = now >= FNextFrameNs && now - FNextFrameNs < kFrameNs;
    FNextFrameNs = (due ? FNextFrameNs : now) + kFrameNs;
}

void TFrameTask::Done()
{
    // Within the frame of the last run it is that run's work; otherwise it
    // starts a frame of its own.
    const qint64 now = FrameClockNs();
    if (now >= FNextFrameNs) FNextFrameNs = now + kFrameNs;
}

TFramePacer::TFramePacer(QWidget* widget) : FWidget(widget), FTask(widget, [this] { Show(); }) {}

// A slice still waiting dies with the pacer.
TFramePacer::~TFramePacer() { delete FNextSlice; }

void TFramePacer::Show()
{
    if (FSlice && !FSlice()) {
        if (!FNextSlice) {
            FNextSlice = new QTimer(FWidget);
            FNextSlice->setSingleShot(true);
            QObject::connect(FNextSlice, &QTimer::timeout, FWidget, [this] { Show(); });
        }
        FNextSlice->start(0);
        return;
    }
    // A slice the frame's own run did last: none is owed any more.
    if (FNextSlice) FNextSlice->stop();
    const QRect area = FWaiting;
    FWaiting = QRect();
    if (area.isEmpty()) return;
    if (!FSlice) {
        FWidget->update(area);
        return;
    }
    // What the slices prepared is shown before anything else changes it.
    FPaintingPrepared = true;
    FWidget->repaint(area);
    FPaintingPrepared = false;
}

void TFramePacer::Update(const QRect& area)
{
    if (area.isEmpty()) return;
    FWaiting = FWaiting.united(area);
    FTask.Request();
}
