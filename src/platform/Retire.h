#pragma once
// Letting go of a window, menu or page from inside its own signal or event,
// and running work from the event loop once what runs now has returned.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <utility>

namespace platform {

// Takes the object out of use at once and frees it once the event loop turns,
// so it may be the object whose signal or event is running now: it is marked
// retired, none of its signals reaches anyone any more (but destroyed, which
// guards follow), a widget is hidden, and its deletion waits for the event
// loop. Null does nothing; retiring twice is harmless.
void RetireObject(QObject* object);
// True from the object's retirement until it is gone.
bool IsRetired(const QObject* object);

// The owner lets go of what it holds: its pointer is cleared first, so what
// the hiding sets off finds the object no longer held, then it is retired.
template <class T>
void RetireLater(QPointer<T>& held)
{
    T* object = held.data();
    held = nullptr;
    RetireObject(object);
}

template <class T>
void RetireLater(T*& held)
{
    T* object = held;
    held = nullptr;
    RetireObject(object);
}

// Runs work from the event loop, after the event or signal running now; the
// work is dropped when context is gone by then. Works posted with the same
// context run in the order they were posted.
template <class F>
void PostToEventLoop(QObject* context, F&& work)
{
    QMetaObject::invokeMethod(context, std::forward<F>(work), Qt::QueuedConnection);
}

} // namespace platform
