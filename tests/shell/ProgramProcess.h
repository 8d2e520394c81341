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

class ProgramProcessTest : public ::testing::Test {
protected:
    static QString ProgramFile() { return QCoreApplication::applicationDirPath() + QStringLiteral("/kestra4"); }

    void SetUp() override
    {
        if (!QFile::exists(ProgramFile())) GTEST_SKIP() << "the program is not built";
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), FDir.File(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.File(QStringLiteral("config")));
        env.insert(QStringLiteral("HOME"), FDir.File(QStringLiteral("home")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(ProgramFile(), {QStringLiteral("Demo")});
        ASSERT_TRUE(FProcess.waitForStarted(30000));
        FService = QStringLiteral("org.carrow.Kestra4.pid") + QString::number(FProcess.processId());
        // Waits for the program to come up; the deadline only keeps a broken
        // start from hanging the suite.
        QDeadlineTimer deadline(60000);
        auto* bus = QDBusConnection::sessionBus().interface();
        while (!bus->isServiceRegistered(FService).value()) {
            ASSERT_FALSE(deadline.hasExpired()) << "the program did not register " << FService.toStdString();
            ASSERT_EQ(FProcess.state(), QProcess::Running);
            QThread::msleep(20);
        }
    }
    void TearDown() override
    {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(30000)) FProcess.kill();
        FProcess.waitForFinished(30000);
    }

    QDBusMessage Call(const QString& command) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(FService, QStringLiteral("/COMRC"),
                                                           QStringLiteral("org.carrow.Kestra4.ICOMRC"),
                                                           QStringLiteral("ExecCommand"));
        call << command;
        return call;
    }
    // The answer of a command, or "error: " and the text the call failed with.
    static QString Answer(const QDBusMessage& reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage) return QStringLiteral("error: ") + reply.errorMessage();
        return reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString();
    }

    testsupport::TTempDir FDir;
    QProcess FProcess;
    QString FService;
};
