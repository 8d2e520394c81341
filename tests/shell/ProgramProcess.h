#pragma once
// The built program `kestra4 Demo` in a process of its own, on folders of
// its own, and its automation object reached over the session bus as any
// client outside the program reaches it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include "TestSupport.h"

inline QString ProgramFile() { return QCoreApplication::applicationDirPath() + QStringLiteral("/kestra4"); }

// The environment of the program: its data and configuration folders below
// dir, no display.
inline QProcessEnvironment ProgramEnvironment(const testsupport::TTempDir& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.File(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.File(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("KESTRA_EXIT_AFTER_START"));
    return env;
}

// The call of ExecCommand with a command string to the program that serves
// the bus name service.
inline QDBusMessage CallAt(const QString& service, const QString& command)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/COMRC"),
                                                       QStringLiteral("org.carrow.Kestra4.ICOMRC"),
                                                       QStringLiteral("ExecCommand"));
    call << command;
    return call;
}

// Until the start of the program that serves service has finished and it
// answers, with the header off. A call told to be sent again later (the
// start outlasted how long a call is held, on a loaded machine) is sent
// again, as a client does.
inline void WaitAnsweringAt(const QString& service)
{
    QDeadlineTimer deadline(testsupport::kGuardMs);
    for (;;) {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
                CallAt(service, QStringLiteral(":Header OFF;:Header?")), QDBus::Block, testsupport::kGuardMs);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            ASSERT_EQ(reply.arguments().value(0).toString(), QStringLiteral("OFF"));
            return;
        }
        ASSERT_TRUE(reply.errorMessage().endsWith(QLatin1String("send it again later")) && !deadline.hasExpired())
            << reply.errorMessage().toStdString();
    }
}

// The program started for each test and ended after it.
class ProgramProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(ProgramFile())) GTEST_SKIP() << "the program is not built";
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
        Launch();
    }
    // Starts the program on the test's folders (again, once it has ended)
    // and waits until it serves its bus name.
    void Launch() { LaunchIn(FProcess, FService); }
    // The same with a process of the test's own (a second program on the
    // same folders); service is the name it serves.
    void LaunchIn(QProcess& process, QString& service) const
    {
        process.setProcessEnvironment(ProgramEnvironment(FDir));
        if (FErrorFile.isEmpty()) {
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        } else {
            process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            process.setStandardErrorFile(FErrorFile, QIODevice::Append);
        }
        process.start(ProgramFile(), {QStringLiteral("Demo")});
        ASSERT_TRUE(process.waitForStarted(testsupport::kGuardMs));
        service = QStringLiteral("org.carrow.Kestra4.pid") + QString::number(process.processId());
        // Waits for the program to come up; the deadline only keeps a broken
        // start from hanging the suite.
        QDeadlineTimer deadline(testsupport::kGuardMs);
        auto* bus = QDBusConnection::sessionBus().interface();
        while (!bus->isServiceRegistered(service).value()) {
            ASSERT_FALSE(deadline.hasExpired()) << "the program did not register " << service.toStdString();
            ASSERT_EQ(process.state(), QProcess::Running);
            QThread::msleep(20);
        }
    }
    void TearDown() override
    {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(testsupport::kGuardMs)) FProcess.kill();
        FProcess.waitForFinished(testsupport::kGuardMs);
    }

    // The call of ExecCommand with a command string.
    QDBusMessage Call(const QString& command) const { return CallAt(FService, command); }
    // Until the program's start has finished and it answers (WaitAnsweringAt).
    void WaitAnswering() const { WaitAnsweringAt(FService); }

    testsupport::TTempDir FDir;
    QProcess FProcess;
    QString FService;
    // Where the program's error stream goes, when set before it starts; it
    // is forwarded to the test's own otherwise.
    QString FErrorFile;
};
