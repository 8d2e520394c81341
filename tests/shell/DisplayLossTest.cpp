// The program on a real X display that goes away under it (the X server
// ends): the process ends, by the display platform's own exit or, should it
// stay, by the SIGTERM a session manager then sends. It must never be left
// running with nothing to serve it.
#include "ProgramProcess.h"

#include <QStandardPaths>

namespace {

TEST(DisplayLossTest, AProgramWhoseDisplayWentAwayEnds)
{
    if (!QFile::exists(ProgramFile())) GTEST_SKIP() << "the program is not built";
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) GTEST_SKIP() << "no X server to run the program on";

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The X server chooses a free display and writes its number out.
        QProcess server;
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x1024x24")});
        ASSERT_TRUE(server.waitForStarted(testsupport::kGuardMs));
        QByteArray display;
        while (!display.contains('\n')) {
            ASSERT_TRUE(server.waitForReadyRead(testsupport::kGuardMs)) << "the X server's display number";
            display += server.readAllStandardOutput();
        }

        testsupport::TTempDir dir;
        QProcessEnvironment env = ProgramEnvironment(dir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display.trimmed()));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        program.start(ProgramFile(), {QStringLiteral("Demo")});
        ASSERT_TRUE(program.waitForStarted(testsupport::kGuardMs));
        const QString service = QStringLiteral("org.carrow.Kestra4.pid") + QString::number(program.processId());
        auto* bus = QDBusConnection::sessionBus().interface();
        QDeadlineTimer deadline(testsupport::kGuardMs);
        while (!bus->isServiceRegistered(service).value()) {
            ASSERT_FALSE(deadline.hasExpired()) << "the program did not come up on the X display";
            ASSERT_EQ(program.state(), QProcess::Running);
            QThread::msleep(20);
        }

        server.terminate();
        ASSERT_TRUE(server.waitForFinished(testsupport::kGuardMs));
        // A program left running after its display went: the session's end
        // asks it to go, and it goes within the time it gives itself.
        if (!program.waitForFinished(20000)) {
            program.terminate();
            EXPECT_TRUE(program.waitForFinished(60000)) << "a SIGTERM did not end the program";
        }
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(testsupport::kGuardMs);
        }
    }
}

} // namespace
