#include "platform/Retire.h"

#include <QMetaMethod>
#include <QSet>
#include <QWidget>

namespace platform {

namespace {

// Objects between their retirement and their deletion. Never freed: an object
// may still go after the program's statics did.
QSet<const QObject*>& RetiredObjects()
{
    static auto* objects = new QSet<const QObject*>;
    return *objects;
}

// Every signal of the object is let go of but destroyed, which pointers and
// owners that wait for the object's end still need.
void DisconnectSignals(QObject* object)
{
    static const QMetaMethod destroyed = QMetaMethod::fromSignal(&QObject::destroyed);
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() != QMetaMethod::Signal || m.name() == destroyed.name()) continue;
        QObject::disconnect(object, m, nullptr, QMetaMethod());
    }
}

} // namespace

void RetireObject(QObject* object)
{
    if (!object) return;
    if (!RetiredObjects().contains(object)) {
        RetiredObjects().insert(object);
        DisconnectSignals(object);
        QObject::connect(object, &QObject::destroyed, [object] { RetiredObjects().remove(object); });
    }
    if (object->isWidgetType()) static_cast<QWidget*>(object)->hide();
    object->deleteLater();
}

bool IsRetired(const QObject* object) { return object && RetiredObjects().contains(object); }

} // namespace platform
