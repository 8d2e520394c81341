// Clients that send without waiting for their answers, one long call, an
// answer too long for the bus and clients that leave, tried on the real
// program from outside with bus clients of their own: every call gets an
// answer from the program (an error counts) before its client gives up, one
// client cannot lock out another, the memory stays bounded whatever a call
// holds, the program stays on the bus, and a SIGTERM in the middle ends it
// with its close steps.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <csignal>
#include <sched.h>
#include <thread>
#include <vector>

#include "ProgramProcess.h"
#include "TestSupport.h"

namespace {

// The bus's own reply time-out, which a client waits by default.
constexpr int kClientWaitsMs = 25000;

class RemoteFloodTest : public ProgramProcessTest {
protected:
    void SetUp() override
    {
        // Memory freed by the program is reused at once, also in the
        // sanitizer build, so that what it holds is what its size shows.
        qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=0");
        ProgramProcessTest::SetUp();
    }
    void TearDown() override
    {
        // A test that stopped the program and failed before it let it go on.
        if (FProcess.state() != QProcess::NotRunning) ::kill(pid_t(FProcess.processId()), SIGCONT);
        for (const QString& name : FClients) QDBusConnection::disconnectFromBus(name);
        ProgramProcessTest::TearDown();
    }

    // A client of its own on the bus.
    QDBusConnection Client(const QString& name)
    {
        FClients << name;
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }
    QDBusPendingCall Send(const QString& command, int timeoutMs = testsupport::kGuardMs)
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
    void Stop() { ASSERT_EQ(::kill(pid_t(FProcess.processId()), SIGSTOP), 0); }
    void Continue() { ASSERT_EQ(::kill(pid_t(FProcess.processId()), SIGCONT), 0); }

    QStringList FClients;
};

bool IsProgramError(const QDBusPendingCall& c) { return c.isError() && c.error().name() == QLatin1String("org.carrow.Kestra4.Error"); }
bool StartsWith(const QDBusPendingCall& c, const char* text)
{
    return IsProgramError(c) && c.error().message().startsWith(QLatin1String(text));
}
constexpr const char* kBusy = "Busy: the calls waiting before this one would keep it from starting within 5 s";
constexpr const char* kStale = "Not run: the call waited 15 s";
constexpr const char* kCut = "Not finished: the call ran for 20 s";

// The answers of calls sent one after another without waiting: done, or
// refused at once as busy, or not run because their turn did not come.
struct TTally {
    int Done = 0, Busy = 0, Stale = 0;
    void Add(QDBusPendingCall& c)
    {
        c.waitForFinished();
        if (!c.isError()) ++Done;
        else if (StartsWith(c, kBusy)) ++Busy;
        else if (StartsWith(c, kStale)) ++Stale;
        else ADD_FAILURE() << c.error().name().toStdString() << ": " << c.error().message().toStdString();
    }
    int All() const { return Done + Busy + Stale; }
};

QString Joined(const char* command, int times)
{
    QStringList parts;
    for (int i = 0; i < times; ++i) parts << QLatin1String(command);
    return parts.join(QLatin1Char(';'));
}

} // namespace

// Screen rebuilds sent one on another's heels: each frees what it replaced
// before the next runs, so the program's size does not grow with the number
// of calls waiting (before, every waiting rebuild kept its 3 MB of screens
// until the last one had run). Every call is answered by the program, none
// by the bus's time-out, and the program answers a query afterwards.
TEST_F(RemoteFloodTest, PipelinedScreenRebuildsKeepTheMemoryBounded)
{
    constexpr int kCalls = 80;
    WaitAnswering();
    ASSERT_TRUE(ResetPeak());
    const double before = StatusMb("VmRSS");
    ASSERT_GT(before, 0);
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < kCalls; ++i) calls.push_back(Send(QStringLiteral(":Zooms:AddZone;:Zooms:DelAllZones"), kClientWaitsMs));
    TTally tally;
    for (QDBusPendingCall& c : calls) tally.Add(c);
    EXPECT_EQ(tally.All(), kCalls);
    EXPECT_GT(tally.Done, 0);
    const double growth = StatusMb("VmHWM") - before;
    EXPECT_LT(growth, 100.0) << "the program grew by " << growth << " MB for " << kCalls << " waiting rebuilds";
    EXPECT_EQ(Ask(QStringLiteral(":Header?")), QStringLiteral("OFF"));
}

// One call of a thousand rebuilds: what each command lets go of is freed
// before the next runs (before, the program grew by 2 MB a rebuild until the
// call ended, past 3.5 GB), another client's queries are answered between its
// commands, the call is answered before its client's time-out (done, or ended
// where a call may run no longer, saying how many commands were done), and a
// SIGTERM in the middle of a second such call ends the program by its close
// steps, answering the call.
TEST_F(RemoteFloodTest, OneLongCallHoldsNeitherTheMemoryNorTheProgram)
{
    WaitAnswering();
    const QString chain = Joined(":Zooms:AddZone;:Zooms:DelAllZones", 1000);
    ASSERT_TRUE(ResetPeak());
    const double before = StatusMb("VmRSS");
    QDBusPendingCall longCall = Send(chain, kClientWaitsMs);
    QDBusConnection other = Client(QStringLiteral("asker"));
    for (int i = 0; i < 5; ++i) {
        QDBusPendingCall query = other.asyncCall(Call(QStringLiteral(":Header?")), kClientWaitsMs);
        query.waitForFinished();
        EXPECT_FALSE(query.isError()) << query.error().message().toStdString();
        EXPECT_FALSE(longCall.isFinished()) << "the long call was over before the other client's query " << i;
    }
    longCall.waitForFinished();
    if (longCall.isError()) {
        EXPECT_TRUE(StartsWith(longCall, kCut)) << longCall.error().message().toStdString();
        EXPECT_TRUE(longCall.error().message().contains(QRegularExpression(QStringLiteral("\nThe first \\d+ commands of the call were done\\.$"))))
            << longCall.error().message().toStdString();
    }
    const double growth = StatusMb("VmHWM") - before;
    EXPECT_LT(growth, 60.0) << "the program grew by " << growth << " MB during one call";

    ASSERT_TRUE(PowerOffSetups().isEmpty());
    QDBusPendingCall second = Send(chain, kClientWaitsMs);
    // Under way: a query of another client is answered after some of its commands.
    QDBusPendingCall query = other.asyncCall(Call(QStringLiteral(":Header?")), kClientWaitsMs);
    query.waitForFinished();
    ASSERT_FALSE(second.isFinished());
    FProcess.terminate();
    ASSERT_TRUE(FProcess.waitForFinished(testsupport::kGuardMs));
    EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FProcess.exitCode(), 0);
    EXPECT_EQ(PowerOffSetups().size(), 1);
    second.waitForFinished();
    EXPECT_TRUE(StartsWith(second, "Not run: the program is ending")) << second.error().message().toStdString();
}

// A client that floods the program cannot lock another out: each client has
// its share, so the other's queries, asked one after another, are all run
// (before, the shared queue answered them "busy" 17 times out of 18), while
// the flooding client's calls beyond its share are refused at once.
TEST_F(RemoteFloodTest, AFloodingClientLeavesAnotherItsTurns)
{
    WaitAnswering();
    std::vector<QDBusPendingCall> flood;
    for (int i = 0; i < 600; ++i) flood.push_back(Send(QStringLiteral(":Zooms:AddZone;:Zooms:DelAllZones"), kClientWaitsMs));
    QDBusConnection other = Client(QStringLiteral("other"));
    for (int i = 0; i < 10; ++i) {
        QDBusPendingCall query = other.asyncCall(Call(QStringLiteral(":Header?")), kClientWaitsMs);
        query.waitForFinished();
        EXPECT_FALSE(query.isError()) << i << ": " << query.error().message().toStdString();
    }
    TTally tally;
    for (QDBusPendingCall& c : flood) tally.Add(c);
    EXPECT_EQ(tally.All(), int(flood.size()));
    EXPECT_GT(tally.Busy, 0) << "the flood was not refused beyond its share";
}

// While one call runs a procedure that takes acquisitions (autoscale), the
// calls its client sent behind it wait, at most 256 of them: the next one is
// answered busy at once. The program is then held (SIGSTOP) longer than a
// call may wait for its turn, as a loaded machine might hold it: the waiting
// calls are answered as not run, and the setting among them is not made.
TEST_F(RemoteFloodTest, CallsBeyondAClientsShareAreRefusedAtOnceAndStaleCallsAreNotRun)
{
    constexpr int kShare = 256;
    WaitAnswering();
    const QString trigPos = Ask(QStringLiteral(":TB:TrigPos?"));
    ASSERT_NE(trigPos, QStringLiteral("33 %"));
    QDBusPendingCall autoscale = Send(QStringLiteral(":*Autoscale"));
    std::vector<QDBusPendingCall> held;
    for (int i = 0; i < kShare - 1; ++i) held.push_back(Send(QStringLiteral(":Header?")));
    held.push_back(Send(QStringLiteral(":TB:TrigPos 33")));
    QDBusPendingCall over = Send(QStringLiteral(":Header?"));
    over.waitForFinished();
    ASSERT_NO_FATAL_FAILURE(Stop());
    EXPECT_TRUE(StartsWith(over, kBusy)) << "the call beyond the share was not refused: " << over.error().message().toStdString();
    QThread::sleep(17);
    ASSERT_NO_FATAL_FAILURE(Continue());

    autoscale.waitForFinished();
    int stale = 0, busy = 0;
    for (QDBusPendingCall& c : held) {
        c.waitForFinished();
        if (StartsWith(c, kStale)) ++stale;
        else if (StartsWith(c, kBusy)) ++busy;
    }
    // A few may have run before the hold, and on a slow machine the last
    // ones may have been judged too many to start in time; the setting, the
    // last in the queue, was refused or still waiting.
    EXPECT_GT(stale, 0);
    EXPECT_GT(stale + busy, kShare - 16);
    EXPECT_TRUE(IsProgramError(held.back())) << "the stale setting ran";
    EXPECT_EQ(Ask(QStringLiteral(":TB:TrigPos?")), trigPos);
}

// A client that sent calls and left the bus before the program took them
// (the program held, as a busy one would be): nobody waits for their
// answers, so they are dropped unrun; the setting among them is not made.
TEST_F(RemoteFloodTest, TheCallsOfAClientThatLeftAreNotRun)
{
    WaitAnswering();
    const QString trigPos = Ask(QStringLiteral(":TB:TrigPos?"));
    ASSERT_NE(trigPos, QStringLiteral("33 %"));
    ASSERT_NO_FATAL_FAILURE(Stop());
    {
        QDBusConnection leaving = Client(QStringLiteral("leaving"));
        QDBusPendingCall set = leaving.asyncCall(Call(QStringLiteral(":TB:TrigPos 33")), kClientWaitsMs);
        // The call has left this process before the client goes.
        leaving.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("leaving"));
    ASSERT_NO_FATAL_FAILURE(Continue());
    EXPECT_EQ(Ask(QStringLiteral(":TB:TrigPos?")), trigPos);
    // Asked again after a turn of the program: the call was dropped, not put off.
    EXPECT_EQ(Ask(QStringLiteral(":Header?;:TB:TrigPos?")), QStringLiteral("OFF;") + trigPos);
}

// An answer longer than one bus message carries would cost the program its
// connection (before, the client got no answer and the program lost its bus
// names for good): it is refused with an error naming the bound, and the
// program stays on the bus. A call too long to hold is refused as such.
TEST_F(RemoteFloodTest, AnAnswerBeyondTheBusBoundIsRefusedAndTheProgramStaysOnTheBus)
{
    WaitAnswering();
    // One text of 700,000 characters of three bytes each as the bus carries
    // them (2.1 MB), asked 70 times: 147 MB, though only 49 million
    // characters.
    const QString text(700000, QChar(0x20AC));
    Ask(QStringLiteral(":Label:Ch1:Text ") + text);
    ASSERT_EQ(Ask(QStringLiteral(":Label:Ch1:Text?")).size(), text.size());
    // A client of its own takes the big answers (after one, Qt's side of its
    // connection takes no further answer); it leaves with the test. Carrying
    // 126 MB through the bus between two sanitized processes takes its time
    // on a loaded machine, so this client waits longer than the others.
    constexpr int kBigAnswerWaitsMs = 120000;
    QDBusConnection reader = Client(QStringLiteral("reader"));
    QDBusPendingCall big = reader.asyncCall(Call(Joined(":Label:Ch1:Text?", 70)), kBigAnswerWaitsMs);
    big.waitForFinished();
    EXPECT_TRUE(StartsWith(big, "Not answered: the answer would be longer than the 128 MiB one bus message carries"))
        << big.error().name().toStdString() << ": " << big.error().message().left(300).toStdString();
    EXPECT_EQ(Ask(QStringLiteral(":Header?")), QStringLiteral("OFF"));
    // Just inside the bound, the answer comes whole.
    QDBusPendingCall inside = reader.asyncCall(Call(Joined(":Label:Ch1:Text?", 60)), kBigAnswerWaitsMs);
    inside.waitForFinished();
    ASSERT_FALSE(inside.isError()) << inside.error().message().toStdString();
    EXPECT_EQ(inside.reply().arguments().value(0).toString().size(), 60 * text.size() + 59);
    EXPECT_EQ(Ask(QStringLiteral(":Header?")), QStringLiteral("OFF"));
    // A call longer than one call may hold is told so, not to try again.
    QDBusPendingCall tooLong = Client(QStringLiteral("writer")).asyncCall(Call(QStringLiteral(":Label:Ch1:Text ") + QString(16 * 1024 * 1024, QLatin1Char('y'))),
                                                kClientWaitsMs);
    tooLong.waitForFinished();
    EXPECT_TRUE(StartsWith(tooLong, "Not run: the call is longer than 16777216 characters")) << tooLong.error().message().toStdString();
    EXPECT_EQ(Ask(QStringLiteral(":Label:Ch1:Text?")).size(), text.size());
}

// SIGTERM while rebuilds wait: the program ends by its close steps (the
// power-off setup is written, the exit is the program's own), answers every
// call still waiting with an error, and leaves no call to the bus's time-out.
TEST_F(RemoteFloodTest, SigtermDuringAFloodEndsWithTheCloseStepsAndAnswersEveryCall)
{
    WaitAnswering();
    ASSERT_TRUE(PowerOffSetups().isEmpty());
    // One call of many rebuilds, surely under way at the signal, and many
    // calls behind it.
    std::vector<QDBusPendingCall> calls;
    calls.push_back(Send(Joined(":Displ:Format CombYTXY;:Displ:Format YT", 200)));
    for (int i = 0; i < 120; ++i) calls.push_back(Send(QStringLiteral(":Displ:Format CombYTXY;:Displ:Format YT")));
    // Answered between two of its commands.
    QDBusPendingCall query = Client(QStringLiteral("asker")).asyncCall(Call(QStringLiteral(":Header?")), kClientWaitsMs);
    query.waitForFinished();
    ASSERT_FALSE(calls.front().isFinished()) << "the rebuilds ran out before the signal";
    FProcess.terminate();
    ASSERT_TRUE(FProcess.waitForFinished(testsupport::kGuardMs));
    EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FProcess.exitCode(), 0);
    EXPECT_EQ(PowerOffSetups().size(), 1);
    int ending = 0;
    for (QDBusPendingCall& c : calls) {
        c.waitForFinished();
        if (!c.isError() || StartsWith(c, kBusy)) continue;
        if (IsProgramError(c)) {
            EXPECT_TRUE(c.error().message().startsWith(QStringLiteral("Not run: the program is ending"))) << c.error().message().toStdString();
            ++ending;
            continue;
        }
        // Calls the program never took from the bus are answered by the bus
        // as it leaves; none waits for the reply time-out.
        EXPECT_TRUE(c.error().message().contains(QLatin1String("disconnected"))) << c.error().message().toStdString();
    }
    EXPECT_GT(ending, 0);
}

// A loaded machine: the program shares one core with two busy loops, and a
// client sends rebuilds faster than it can run them. Each call is answered
// by the program (done, busy at once, or not run because its turn did not
// come) before the client's own time-out; before, hundreds were left to the
// time-out.
TEST_F(RemoteFloodTest, UnderLoadEveryCallIsAnsweredBeforeItsClientGivesUp)
{
    WaitAnswering();
    // The program's threads on one core, and two loops beside them.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int core = -1;
    for (int c = CPU_SETSIZE - 1; c >= 0 && core < 0; --c)
        if (CPU_ISSET(c, &all)) core = c;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(FProcess.processId())).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ASSERT_EQ(sched_setaffinity(pid_t(task.toInt()), sizeof one, &one), 0);
    std::atomic<bool> loading{true};
    std::vector<std::thread> loops;
    for (int i = 0; i < 2; ++i)
        loops.emplace_back([&] {
            sched_setaffinity(0, sizeof one, &one);
            while (loading.load(std::memory_order_relaxed)) {
            }
        });
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < 500; ++i) {
        calls.push_back(Send(QStringLiteral(":Zooms:AddZone;:Zooms:DelAllZones"), kClientWaitsMs));
        // A hundred calls a second, sent as the client's own loop would.
        if (i % 10 == 9) QThread::msleep(100);
    }
    TTally tally;
    for (QDBusPendingCall& c : calls) tally.Add(c);
    loading = false;
    for (std::thread& t : loops) t.join();
    EXPECT_EQ(tally.All(), int(calls.size())) << "done " << tally.Done << ", busy " << tally.Busy << ", not run " << tally.Stale;
    EXPECT_GT(tally.Done, 0);
}
