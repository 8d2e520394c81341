#pragma once
// Shows a widget's changes at most once a display frame. A widget that changes
// on every acquisition step would otherwise be painted hundreds of times a
// second, more than any monitor shows and at the cost of the acquisitions; what
// changes between two frames waits in one rectangle. A widget whose frames
// are prepared in slices paints its window when they are ready; the changes
// of other paced widgets of that window, due meanwhile, are painted with it,
// so that the window is painted once a frame, not once for each of them.
#include <QRect>
#include <QtGlobal>
#include <functional>

class QObject;
class QTimer;
class QWidget;

// Runs an action at most once a display frame, from the event loop: frames
// follow each other a monitor's frame apart; requests made within the frame of
// the last run wait for the next frame and are run as one; a request after
// that runs when the program next returns to its event loop.
class TFrameTask {
public:
    // The owner outlives the task (the task is one of its members).
    TFrameTask(QObject* owner, std::function<void()> action) : FOwner(owner), FAction(std::move(action)) {}
    ~TFrameTask();
    TFrameTask(const TFrameTask&) = delete;
    TFrameTask& operator=(const TFrameTask&) = delete;

    void Request();
    // What the action stands for was done now (the action or its effect).
    void Done();

private:
    QObject* FOwner;
    std::function<void()> FAction;
    void StartFrame();

    QTimer* FTimer = nullptr;  // a child of the owner
    qint64 FNextFrameNs = 0;   // on the frame clock: when the next frame may start
};

class TFramePacer {
public:
    explicit TFramePacer(QWidget* widget);
    ~TFramePacer();
    TFramePacer(const TFramePacer&) = delete;
    TFramePacer& operator=(const TFramePacer&) = delete;

    // The area needs painting: at once when a frame has passed since the last
    // paint, else when it has.
    // While a widget of the same window has a frame prepared in slices on
    // its way, the area waits for that frame's paint.
    void Update(const QRect& area);
    // The widget paints now (from its paint event).
    void Painted() { FTask.Done(); }
    // Work the widget does ahead of a frame's paint, one slice per turn of
    // the event loop, so that no turn holds the loop long: the slice answers
    // true when the paint may come. The paint then follows the last slice at
    // once, on the same turn, and PaintingPrepared() answers true during it.
    void SetPreparation(std::function<bool()> slice) { FSlice = std::move(slice); }
    bool PaintingPrepared() const { return FPaintingPrepared; }

private:
    void Show();
    // A frame prepared in slices for this pacer's window is on its way.
    bool WindowFrameComing() const;
    // Hands what waits to ride with this pacer's paint to the window.
    void ReleaseRiders();
    QWidget* FWidget;
    QRect FWaiting;
    TFrameTask FTask;
    std::function<bool()> FSlice;
    QTimer* FNextSlice = nullptr;  // a child of the widget
    bool FPaintingPrepared = false;
    // What waits is painted with the next prepared frame of the window.
    bool FRiding = false;
};
