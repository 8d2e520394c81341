#pragma once
// A client of its own on the session bus, beside the one a test drives the
// program with: its calls go through the program's queue like any client's.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>

#include "TestSupport.h"
#include "framework/AutomationObject.h"

// What the client got: the answer, or the error's text.
struct TClientAnswer {
    bool Ok = false;
    QString Text;
};

// One call on the named connection, waited for by the loop that runs now
// (a modal window's own, say). The client waits as long as the bus lets it
// (its reply time-out): a call not answered by then counts as not answered.
inline TClientAnswer CallFromOtherClient(const QString& connection, const QString& command)
{
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
    QDBusMessage call = QDBusMessage::createMethodCall(AutomationServer()->ProcessServiceName(), QStringLiteral("/COMRC"),
                                                       QStringLiteral("org.carrow.Kestra4.ICOMRC"),
                                                       QStringLiteral("ExecCommand"));
    call << command;
    QDBusPendingCall pending = client.asyncCall(call);
    testsupport::WaitFor([&] { return pending.isFinished(); });
    if (!pending.isFinished()) return {false, QStringLiteral("no answer")};
    if (pending.isError()) return {false, pending.error().message()};
    const QDBusMessage reply = pending.reply();
    return {true, reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString()};
}
