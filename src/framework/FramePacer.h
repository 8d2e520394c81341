#pragma once
// Shows a widget's changes at most once a display frame. A widget that changes
// on every acquisition step would otherwise be painted hundreds of times a
// second, more than any monitor shows and at the cost of the acquisitions; what
// changes between two frames waits in one rectangle.
#include <QRect>
#include <QtGlobal>

class QTimer;
class QWidget;

class TFramePacer {
public:
    explicit TFramePacer(QWidget* widget) : FWidget(widget) {}
    TFramePacer(const TFramePacer&) = delete;
    TFramePacer& operator=(const TFramePacer&) = delete;

    // The area needs painting: at once when a frame has passed since the last
    // paint, else when it has.
    void Update(const QRect& area);
    void UpdateAll();
    // The widget paints now (from its paint event).
    void Painted();

private:
    void Schedule();
    QWidget* FWidget;
    QTimer* FTimer = nullptr;  // a child of the widget
    QRect FWaiting;
    qint64 FPaintedAtNs = 0;
};
