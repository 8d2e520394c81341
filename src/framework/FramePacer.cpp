#include "framework/FramePacer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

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

// The pacers of the thread's widgets, for those that paint with another's frame.
std::vector<TFramePacer*>& Pacers()
{
    static std::vector<TFramePacer*> all;
    return all;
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

TFramePacer::TFramePacer(QWidget* widget) : FWidget(widget), FTask(widget, [this] { Show(); })
{
    Pacers().push_back(this);
}

// A slice still waiting dies with the pacer; what rides with its frame is
// painted without it.
TFramePacer::~TFramePacer()
{
    delete FNextSlice;
    std::erase(Pacers(), this);
    if (FSlice && !FWaiting.isEmpty()) ReleaseRiders();
}

bool TFramePacer::WindowFrameComing() const
{
    const QWidget* window = FWidget->window();
    for (const TFramePacer* p : Pacers())
        if (p != this && p->FSlice && !p->FWaiting.isEmpty() && p->FWidget->isVisible() && p->FWidget->window() == window)
            return true;
    return false;
}

void TFramePacer::ReleaseRiders()
{
    const QWidget* window = FWidget->window();
    for (TFramePacer* p : Pacers()) {
        if (!p->FRiding || p->FWidget->window() != window) continue;
        p->FRiding = false;
        const QRect area = p->FWaiting;
        p->FWaiting = QRect();
        if (!area.isEmpty()) p->FWidget->update(area);
    }
}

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
    if (!FSlice) {
        if (area.isEmpty()) return;
        if (WindowFrameComing()) {
            FWaiting = area;
            FRiding = true;
            return;
        }
        FWidget->update(area);
        return;
    }
    // The areas of the window that wait for this paint are marked first: the
    // paint below then paints them too, in one pass over the window.
    ReleaseRiders();
    if (area.isEmpty()) return;
    // What the slices prepared is shown before anything else changes it.
    FPaintingPrepared = true;
    FWidget->repaint(area);
    FPaintingPrepared = false;
}

void TFramePacer::Update(const QRect& area)
{
    if (area.isEmpty()) return;
    FWaiting = FWaiting.united(area);
    if (FRiding) return;
    // A screen's frame on its way paints the window anyway: no frame of its
    // own is asked for.
    if (!FSlice && WindowFrameComing()) {
        FRiding = true;
        return;
    }
    FTask.Request();
}
