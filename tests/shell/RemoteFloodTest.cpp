// A client that sends without waiting for its answers, tried on the real
// program from outside: every call gets an answer (an error counts), the
// calls that wait are bounded, a call whose client has given up is not run,
// the memory stays bounded while screens are rebuilt call after call, and a
// SIGTERM in the middle ends the program with its close steps.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <vector>

#include "ProgramProcess.h"
#include "TestSupport.h"

namespace {

// The bus's reply time-out: a call that waited longer has been given up by
// its client.
constexpr int kReplyTimeOutS = 25;
// How many calls may wait for their turn.
constexpr int kQueueLimit = 256;

class RemoteFloodTest : public ProgramProcessTest {
protected:
    void SetUp() override
    {
        // Memory freed by the program is reused at once, also in the
        // sanitizer build, so that what it holds is what its size shows.
        qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=0");
        ProgramProcessTest::SetUp();
    }

    QDBusPendingCall Send(const QString& command, int timeoutMs = 600000)
    {
        return QDBusConnection::sessionBus().asyncCall(Call(command), timeoutMs);
    }
    QString Ask(const QString& command)
    {
        QDBusPendingCall c = Send(command);
        c.waitForFinished();
        EXPECT_FALSE(c.isError()) << command.toStdString() << ": " << c.error().message().toStdString();
        const QDBusMessage r = c.reply();
        return r.arguments().isEmpty() ? QString() : r.arguments().front().toString();
    }
    // Until the program's start has finished and it answers.
    void WaitAnswering() { EXPECT_EQ(Ask(QStringLiteral(":Header OFF;:Header?")), QStringLiteral("OFF")); }

    // A size of the program's memory from its status file, in MB.
    double StatusMb(const char* field) const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(FProcess.processId()));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        const QRegularExpression re(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                    QRegularExpression::MultilineOption);
        const auto m = re.match(QString::fromLatin1(f.readAll()));
        return m.hasMatch() ? m.captured(1).toDouble() / 1024 : -1;
    }
    // The peak size starts again from the present one.
    bool ResetPeak() const
    {
        QFile f(QStringLiteral("/proc/%1/clear_refs").arg(FProcess.processId()));
        return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
    }
    QString SetupFolder() const { return FDir.File(QStringLiteral("data/Carrow SW/DRVL_1k-2k/Setup Files")); }
    QStringList PowerOffSetups() const
    {
        return QDir(SetupFolder()).entryList({QStringLiteral("~SetpPwrOffFor*.set")}, QDir::Files);
    }
};

bool IsProgramError(const QDBusPendingCall& c) { return c.isError() && c.error().name() == QLatin1String("org.carrow.Kestra4.Error"); }
bool StartsWith(const QDBusPendingCall& c, const char* text)
{
    return IsProgramError(c) && c.error().message().startsWith(QLatin1String(text));
}
constexpr const char* kStale = "Not run: the call waited more than 25 s";

} // namespace

// Screen rebuilds sent one on another's heels: each frees what it replaced
// before the next runs, so the program's size does not grow with the number
// of calls waiting (before, every waiting rebuild kept its 3 MB of screens
// until the last one had run). Every call is answered by the program (done,
// or not run because it waited longer than its client does), none by the
// bus's time-out, and the program answers a query afterwards.
TEST_F(RemoteFloodTest, PipelinedScreenRebuildsKeepTheMemoryBounded)
{
    constexpr int kCalls = 80;
    WaitAnswering();
    ASSERT_TRUE(ResetPeak());
    const double before = StatusMb("VmRSS");
    ASSERT_GT(before, 0);
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < kCalls; ++i) calls.push_back(Send(QStringLiteral(":Zooms:AddZone;:Zooms:DelAllZones")));
    int ok = 0, stale = 0;
    for (QDBusPendingCall& c : calls) {
        c.waitForFinished();
        if (!c.isError()) ++ok;
        else if (StartsWith(c, kStale)) ++stale;
        else ADD_FAILURE() << c.error().name().toStdString() << ": " << c.error().message().toStdString();
    }
    EXPECT_EQ(ok + stale, kCalls);
    EXPECT_GT(ok, 0);
    const double growth = StatusMb("VmHWM") - before;
    EXPECT_LT(growth, 100.0) << "the program grew by " << growth << " MB for " << kCalls << " waiting rebuilds";
    EXPECT_EQ(Ask(QStringLiteral(":Header?")), QStringLiteral("OFF"));
}

// While one call runs a procedure that takes acquisitions (autoscale), the
// calls behind it wait, at most 256 of them: the next one is answered at
// once with a busy error. The program is then held (SIGSTOP) for longer than
// the bus's reply time-out, as a loaded machine might: the waiting calls,
// whose clients have given up, are answered with an error and not run; the
// setting among them is not made.
TEST_F(RemoteFloodTest, CallsBeyondTheQueueAreRefusedAtOnceAndStaleCallsAreNotRun)
{
    WaitAnswering();
    const QString trigPos = Ask(QStringLiteral(":TB:TrigPos?"));
    ASSERT_NE(trigPos, QStringLiteral("33"));
    QDBusPendingCall autoscale = Send(QStringLiteral(":*Autoscale"));
    std::vector<QDBusPendingCall> held;
    for (int i = 0; i < kQueueLimit - 1; ++i) held.push_back(Send(QStringLiteral(":Header?")));
    held.push_back(Send(QStringLiteral(":TB:TrigPos 33")));
    QDBusPendingCall over = Send(QStringLiteral(":Header?"));
    over.waitForFinished();
    ASSERT_EQ(::kill(pid_t(FProcess.processId()), SIGSTOP), 0);
    ASSERT_TRUE(StartsWith(over, "Busy: 256 remote calls are waiting"))
        << "the call beyond the queue was not refused: " << over.error().message().toStdString();
    QThread::sleep(kReplyTimeOutS + 2);
    ASSERT_EQ(::kill(pid_t(FProcess.processId()), SIGCONT), 0);

    autoscale.waitForFinished();
    int stale = 0;
    for (QDBusPendingCall& c : held) {
        c.waitForFinished();
        if (StartsWith(c, kStale)) ++stale;
    }
    // A few may have run between the busy answer and the hold; the setting,
    // the last in the queue, was still waiting.
    EXPECT_GT(stale, kQueueLimit - 16);
    EXPECT_TRUE(IsProgramError(held.back())) << "the stale setting ran";
    EXPECT_EQ(Ask(QStringLiteral(":TB:TrigPos?")), trigPos);
}

// SIGTERM while rebuilds wait: the program ends by its close steps (the
// power-off setup is written, the exit is the program's own), answers every
// call still waiting with an error, and leaves no call to the bus's time-out.
TEST_F(RemoteFloodTest, SigtermDuringAFloodEndsWithTheCloseStepsAndAnswersEveryCall)
{
    WaitAnswering();
    ASSERT_TRUE(PowerOffSetups().isEmpty());
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < 120; ++i) calls.push_back(Send(QStringLiteral(":Displ:Format CombYTXY;:Displ:Format YT")));
    calls.front().waitForFinished();
    ASSERT_FALSE(calls.back().isFinished()) << "the rebuilds ran out before the signal";
    FProcess.terminate();
    ASSERT_TRUE(FProcess.waitForFinished(testsupport::kGuardMs));
    EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FProcess.exitCode(), 0);
    EXPECT_EQ(PowerOffSetups().size(), 1);
    int ending = 0;
    for (QDBusPendingCall& c : calls) {
        c.waitForFinished();
        if (!c.isError()) continue;
        if (IsProgramError(c)) {
            EXPECT_EQ(c.error().message(), QStringLiteral("Not run: the program is ending"));
            ++ending;
            continue;
        }
        // Calls the program never took from the bus are answered by the bus
        // as it leaves; none waits for the reply time-out.
        EXPECT_TRUE(c.error().message().contains(QLatin1String("disconnected"))) << c.error().message().toStdString();
    }
    EXPECT_GT(ending, 0);
}
