// The program on a real X display that goes away under it (the X server
// ends): the process ends, by the display platform's own exit or, should it
// stay, by the SIGTERM a session manager then sends. It must never be left
// running with nothing to serve it.
#include "ProgramProcess.h"

#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

class DisplayLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(ProgramFile())) GTEST_SKIP() << "the program is not built";
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
        FXvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (FXvfb.isEmpty()) GTEST_SKIP() << "no X server to run the program on";
    }
    void TearDown() override
    {
        for (QProcess* p : {&FProgram, &FServer}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(testsupport::kGuardMs);
        }
    }
    // An X server on a free display (it writes the number out), and the
    // program on it; errorTo is the program's error stream, -1 for none.
    void Start(int errorTo = -1)
    {
        FServer.start(FXvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1280x1024x24")});
        ASSERT_TRUE(FServer.waitForStarted(testsupport::kGuardMs));
        QByteArray display;
        while (!display.contains('\n')) {
            ASSERT_TRUE(FServer.waitForReadyRead(testsupport::kGuardMs)) << "the X server's display number";
            display += FServer.readAllStandardOutput();
        }

        QProcessEnvironment env = ProgramEnvironment(FDir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display.trimmed()));
        FProgram.setProcessEnvironment(env);
        FProgram.setStandardOutputFile(QProcess::nullDevice());
        FProgram.setStandardErrorFile(QProcess::nullDevice());
        if (errorTo >= 0) FProgram.setChildProcessModifier([errorTo] { ::dup2(errorTo, STDERR_FILENO); });
        FProgram.start(ProgramFile(), {QStringLiteral("Demo")});
        ASSERT_TRUE(FProgram.waitForStarted(testsupport::kGuardMs));
        const QString service = Service();
        auto* bus = QDBusConnection::sessionBus().interface();
        QDeadlineTimer deadline(testsupport::kGuardMs);
        while (!bus->isServiceRegistered(service).value()) {
            ASSERT_FALSE(deadline.hasExpired()) << "the program did not come up on the X display";
            ASSERT_EQ(FProgram.state(), QProcess::Running);
            QThread::msleep(20);
        }
    }
    QString Service() const { return QStringLiteral("org.carrow.Kestra4.pid") + QString::number(FProgram.processId()); }
    void EndServer()
    {
        FServer.terminate();
        ASSERT_TRUE(FServer.waitForFinished(testsupport::kGuardMs));
    }
    // What the kernel says the program's main thread waits in.
    QByteArray WaitsIn() const
    {
        QFile f(QStringLiteral("/proc/%1/wchan").arg(FProgram.processId()));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }

    testsupport::TTempDir FDir;
    QString FXvfb;
    QProcess FServer, FProgram;
};

// The display platform ends the process by its own exit when its display
// goes, whether the start is still under way or over with a remote client
// served: the exit handlers run to their end and the process ends with a
// status, neither hung nor ended by a signal. Each twice, since an end that
// only happens now and then is what this guards against.
TEST_F(DisplayLossTest, AProgramWhoseDisplayWentAwayEnds)
{
    for (const bool served : {false, false, true, true}) {
        SCOPED_TRACE(served ? "after a remote call" : "while it starts");
        ASSERT_NO_FATAL_FAILURE(Start());
        if (served) ASSERT_NO_FATAL_FAILURE(WaitAnsweringAt(Service()));
        ASSERT_NO_FATAL_FAILURE(EndServer());
        ASSERT_TRUE(FProgram.waitForFinished(testsupport::kGuardMs)) << "the program stayed after its display went";
        EXPECT_EQ(FProgram.exitStatus(), QProcess::NormalExit);
        TearDown();
    }
}

// Nothing reads the program's error stream (a terminal held with Ctrl+S, a
// log pipe whose reader is stuck): the words the display platform says when
// its display goes stop the program in its write, before its own exit, and
// no event loop serves the signals any more. The SIGTERM of the session's
// end still ends it, by the signal, once it has done no work for a while.
TEST_F(DisplayLossTest, AProgramStuckAfterItsDisplayWentAwayEndsOnSigterm)
{
    // The test holds the reading end and never reads.
    struct TPipe {
        int End[2] = {-1, -1};
        ~TPipe()
        {
            for (int fd : End)
                if (fd >= 0) ::close(fd);
        }
    } pipe;
    ASSERT_EQ(::pipe2(pipe.End, O_CLOEXEC), 0);
    ASSERT_NO_FATAL_FAILURE(Start(pipe.End[1]));
    // Filled to the brim through a description of its own, which gives up
    // where the program's waits.
    const int filler = ::open(QStringLiteral("/proc/self/fd/%1").arg(pipe.End[1]).toLocal8Bit().constData(),
                              O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const QByteArray block(4096, 'x');
    while (::write(filler, block.constData(), size_t(block.size())) > 0) {
    }
    ::close(filler);

    ASSERT_NO_FATAL_FAILURE(EndServer());
    ASSERT_TRUE(testsupport::WaitFor([&] { return FProgram.state() != QProcess::Running || WaitsIn().contains("pipe_write"); }));
    ASSERT_EQ(FProgram.state(), QProcess::Running) << "the program ended: nothing held it";
    FProgram.terminate();
    ASSERT_TRUE(FProgram.waitForFinished(testsupport::kGuardMs)) << "a SIGTERM did not end the program";
    EXPECT_EQ(FProgram.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(FProgram.exitCode(), SIGTERM);
}

} // namespace
