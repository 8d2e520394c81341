// Clients that send without waiting for their answers, one long call, an
// answer too long for the bus or too slow to reach its client, and clients
// that leave, tried on the real program from outside with bus clients of
// their own: every call gets an answer from the program (an error counts)
// before its client gives up, a call taken runs and one that cannot be served
// in time is turned away at once, one client cannot lock out another, the
// memory stays bounded whatever a call holds, the program stays on the bus,
// and a SIGTERM in the middle ends it with its close steps. Where a test
// needs a call to run longer than a loaded machine allows by default, it
// tells the program how long its clients wait (KESTRA_REMOTE_REPLY_TIMEOUT),
// as a user with patient clients would, and its clients wait that long.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sched.h>
#include <thread>
#include <vector>

#include "ProgramProcess.h"
#include "TestSupport.h"

namespace {

class RemoteFloodTest : public ProgramProcessTest {
protected:
    // How long the test's clients wait for an answer, in seconds, as the
    // program is told; 0: the bus's own reply time-out, which a client waits
    // by default, and the program is told nothing.
    virtual int ClientWaitSeconds() const { return 0; }
    int ClientWaitsMs() const { return ClientWaitSeconds() > 0 ? ClientWaitSeconds() * 1000 : 25000; }

    void SetUp() override
    {
        // Memory freed by the program is reused at once, also in the
        // sanitizer build, so that what it holds is what its size shows.
        qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=0");
        if (ClientWaitSeconds() > 0) qputenv("KESTRA_REMOTE_REPLY_TIMEOUT", QByteArray::number(ClientWaitSeconds()));
        ProgramProcessTest::SetUp();
        qunsetenv("KESTRA_REMOTE_REPLY_TIMEOUT");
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
constexpr const char* kBusy = "Busy: the calls waiting before this one would keep it from starting within ";
constexpr const char* kStale = "Not run: the call waited ";
constexpr const char* kEnding = "Not run: the program is ending";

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

// Clients that wait ten minutes, and a program told so: a call of many
// commands is ended by its end or by a signal, not by the time it takes on a
// loaded machine.
class RemoteFloodPatientTest : public RemoteFloodTest {
protected:
    int ClientWaitSeconds() const override { return 600; }
};

// Clients that wait five seconds, and a program told so.
class RemoteFloodHastyTest : public RemoteFloodTest {
protected:
    int ClientWaitSeconds() const override { return 5; }
};

// The program's threads on one core, with two loops beside them, while it lives.
class TOneLoadedCore {
public:
    explicit TOneLoadedCore(qint64 pid)
    {
        cpu_set_t all;
        if (sched_getaffinity(0, sizeof all, &all) != 0) return;
        int core = -1;
        for (int c = CPU_SETSIZE - 1; c >= 0 && core < 0; --c)
            if (CPU_ISSET(c, &all)) core = c;
        CPU_ZERO(&FOne);
        CPU_SET(core, &FOne);
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (sched_setaffinity(pid_t(task.toInt()), sizeof FOne, &FOne) != 0) return;
        for (int i = 0; i < 2; ++i)
            FLoops.emplace_back([this] {
                sched_setaffinity(0, sizeof FOne, &FOne);
                while (FLoading.load(std::memory_order_relaxed)) {
                }
            });
        FPinned = true;
    }
    ~TOneLoadedCore()
    {
        FLoading = false;
        for (std::thread& t : FLoops) t.join();
    }
    bool Pinned() const { return FPinned; }

private:
    cpu_set_t FOne;
    std::atomic<bool> FLoading{true};
    std::vector<std::thread> FLoops;
    bool FPinned = false;
};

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
    for (int i = 0; i < kCalls; ++i)
        calls.push_back(Send(QStringLiteral(":Zooms:AddZone;:Zooms:DelAllZones"), ClientWaitsMs()));
    TTally tally;
    for (QDBusPendingCall& c : calls) tally.Add(c);
    EXPECT_EQ(tally.All(), kCalls);
    EXPECT_GT(tally.Done, 0);
    const double growth = StatusMb("VmHWM") - before;
    EXPECT_LT(growth, 100.0) << "the program grew by " << growth << " MB for " << kCalls << " waiting rebuilds";
    EXPECT_EQ(Ask(QStringLiteral(":Header?")), QStringLiteral("OFF"));
}

// One call of 120 rebuilds: what each command lets go of is freed before the
// next runs (before, the program grew by 2 MB a rebuild until the call
// ended, past 3.5 GB for two thousand), another client's queries are answered
// between its commands, the call is answered before its client gives up,
// and a SIGTERM in the middle of a second such call ends the program by its
// close steps, answering the call. The clients wait long enough for the
// queries to come while the call runs however slow the machine (before, the
// bound of 20 s ended it before the other client's fourth query at a load of
// 35; at 38 the call now ran 113 of its commands in the 480 s it may run).
TEST_F(RemoteFloodPatientTest, OneLongCallHoldsNeitherTheMemoryNorTheProgram)
{
    WaitAnswering();
    const QString chain = Joined(":Zooms:AddZone;:Zooms:DelAllZones", 60);
    ASSERT_TRUE(ResetPeak());
    const double before = StatusMb("VmRSS");
    QDBusPendingCall longCall = Send(chain, ClientWaitsMs());
    QDBusConnection other = Client(QStringLiteral("asker"));
    for (int i = 0; i < 5; ++i) {
        QDBusPendingCall query = other.asyncCall(Call(QStringLiteral(":Header?")), ClientWaitsMs());
        query.waitForFinished();
        EXPECT_FALSE(query.isError()) << query.error().message().toStdString();
        EXPECT_FALSE(longCall.isFinished()) << "the long call was over before the other client's query " << i;
    }
    // Done, or, on a machine that takes more than 480 s for it, ended there
    // saying how much of it was done.
    longCall.waitForFinished();
    if (longCall.isError()) {
        const QString error = longCall.error().message();
        EXPECT_TRUE(StartsWith(longCall, "Not finished: the call ran for 480 s")) << error.toStdString();
        EXPECT_TRUE(error.contains(QRegularExpression(QStringLiteral("\nThe first \\d+ commands of the call were done\\.$"))))
            << error.toStdString();
    }
    const double growth = StatusMb("VmHWM") - before;
    EXPECT_LT(growth, 60.0) << "the program grew by " << growth << " MB during one call";

    ASSERT_TRUE(PowerOffSetups().isEmpty());
    QDBusPendingCall second = Send(chain, ClientWaitsMs());
    // Under way: a query of another client is answered after some of its commands.
    QDBusPendingCall query = other.asyncCall(Call(QStringLiteral(":Header?")), ClientWaitsMs());
    query.waitForFinished();
    ASSERT_FALSE(second.isFinished());
    FProcess.terminate();
    ASSERT_TRUE(FProcess.waitForFinished(testsupport::kGuardMs));
    EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FProcess.exitCode(), 0);
    EXPECT_EQ(PowerOffSetups().size(), 1);
    second.waitForFinished();
    EXPECT_TRUE(StartsWith(second, kEnding)) << second.error().message().toStdString();
}

// A client that floods the program cannot lock another out: each client has
// its share, so the other's queries, asked one after another, are all run
// (before, the shared queue answered them "busy" 17 times out of 18), while
// the flooding client's calls beyond its share are refused at once.
TEST_F(RemoteFloodTest, AFloodingClientLeavesAnotherItsTurns)
{
    WaitAnswering();
    std::vector<QDBusPendingCall> flood;
    for (int i = 0; i < 600; ++i) flood.push_back(Send(QStringLiteral(":Zooms:AddZone;:Zooms:DelAllZones"), ClientWaitsMs()));
    QDBusConnection other = Client(QStringLiteral("other"));
    for (int i = 0; i < 10; ++i) {
        QDBusPendingCall query = other.asyncCall(Call(QStringLiteral(":Header?")), ClientWaitsMs());
        query.waitForFinished();
        EXPECT_FALSE(query.isError()) << i << ": " << query.error().message().toStdString();
    }
    TTally tally;
    for (QDBusPendingCall& c : flood) tally.Add(c);
    EXPECT_EQ(tally.All(), int(flood.size()));
    EXPECT_GT(tally.Busy, 0) << "the flood was not refused beyond its share";
}

// While one call runs a procedure that takes acquisitions (autoscale), the
// calls its client sends behind it wait, as many as can start in time: the
// next ones are answered busy at once. The program is then held (SIGSTOP)
// longer than a call may wait for its turn, as a loaded machine might hold
// it: the waiting calls are answered as not run, and the setting among them
// is not made.
TEST_F(RemoteFloodTest, CallsBehindALongCommandAreRefusedAtOnceAndStaleCallsAreNotRun)
{
    constexpr int kSent = 256;
    WaitAnswering();
    const QString trigPos = Ask(QStringLiteral(":TB:TrigPos?"));
    ASSERT_NE(trigPos, QStringLiteral("33 %"));
    QDBusPendingCall autoscale = Send(QStringLiteral(":*Autoscale"));
    std::vector<QDBusPendingCall> held;
    for (int i = 0; i < kSent - 1; ++i) held.push_back(Send(QStringLiteral(":Header?")));
    held.push_back(Send(QStringLiteral(":TB:TrigPos 33")));
    QDBusPendingCall over = Send(QStringLiteral(":Header?"));
    over.waitForFinished();
    ASSERT_NO_FATAL_FAILURE(Stop());
    EXPECT_TRUE(StartsWith(over, kBusy)) << "the call behind the others was not refused: " << over.error().message().toStdString();
    // Longer than the 20 s a call may wait and run together.
    QThread::sleep(21);
    ASSERT_NO_FATAL_FAILURE(Continue());

    autoscale.waitForFinished();
    int stale = 0, busy = 0;
    for (QDBusPendingCall& c : held) {
        c.waitForFinished();
        if (StartsWith(c, kStale)) ++stale;
        else if (StartsWith(c, kBusy)) ++busy;
    }
    // A few may have run before the hold; the setting, the last in the
    // queue, was refused or still waiting.
    EXPECT_GT(stale, 0);
    EXPECT_GT(stale + busy, kSent - 16);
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
        QDBusPendingCall set = leaving.asyncCall(Call(QStringLiteral(":TB:TrigPos 33")), ClientWaitsMs());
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
// program stays on the bus. An answer just inside the bound comes whole. A
// call too long to hold is refused as such. The clients wait long enough for
// the answers to be made and carried however slow the machine (before, a
// loaded machine ended the calls at 20 s, after 22 and 28 of their commands).
TEST_F(RemoteFloodPatientTest, AnAnswerBeyondTheBusBoundIsRefusedAndTheProgramStaysOnTheBus)
{
    WaitAnswering();
    // One text of 700,000 characters of three bytes each as the bus carries
    // them (2.1 MB), asked 70 times: 147 MB, though only 49 million
    // characters.
    const QString text(700000, QChar(0x20AC));
    Ask(QStringLiteral(":Label:Ch1:Text ") + text);
    ASSERT_EQ(Ask(QStringLiteral(":Label:Ch1:Text?")).size(), text.size());
    // A client of its own takes the big answers (after one, Qt's side of its
    // connection takes no further answer); it leaves with the test.
    QDBusConnection reader = Client(QStringLiteral("reader"));
    QDBusPendingCall big = reader.asyncCall(Call(Joined(":Label:Ch1:Text?", 70)), ClientWaitsMs());
    big.waitForFinished();
    EXPECT_TRUE(StartsWith(big, "Not answered: the answer would be longer than the 128 MiB one bus message carries"))
        << big.error().name().toStdString() << ": " << big.error().message().left(300).toStdString();
    EXPECT_EQ(Ask(QStringLiteral(":Header?")), QStringLiteral("OFF"));
    // Just inside the bound, the answer comes whole.
    QDBusPendingCall inside = reader.asyncCall(Call(Joined(":Label:Ch1:Text?", 60)), ClientWaitsMs());
    inside.waitForFinished();
    ASSERT_FALSE(inside.isError()) << inside.error().message().toStdString();
    EXPECT_EQ(inside.reply().arguments().value(0).toString().size(), 60 * text.size() + 59);
    EXPECT_EQ(Ask(QStringLiteral(":Header?")), QStringLiteral("OFF"));
    // A call longer than one call may hold is told so, not to try again.
    QDBusPendingCall tooLong = Client(QStringLiteral("writer")).asyncCall(Call(QStringLiteral(":Label:Ch1:Text ") + QString(16 * 1024 * 1024, QLatin1Char('y'))),
                                                ClientWaitsMs());
    tooLong.waitForFinished();
    EXPECT_TRUE(StartsWith(tooLong, "Not run: the call is longer than 16777216 characters")) << tooLong.error().message().toStdString();
    EXPECT_EQ(Ask(QStringLiteral(":Label:Ch1:Text?")).size(), text.size());
}

// An answer the program could make but not get to its client before the
// client stops waiting (five seconds here; 126 MB take longer than that to
// make and carry through the bus): the client gets the program's error
// saying so, not its own time-out (before, the answer was sent after the
// client had given up), and the program stays on the bus. The answer comes
// whole instead where the machine is fast enough to carry it in time.
TEST_F(RemoteFloodHastyTest, AnAnswerThatCannotReachItsClientInTimeEndsTheCallWithAnError)
{
    WaitAnswering();
    const QString text(700000, QChar(0x20AC));
    Ask(QStringLiteral(":Label:Ch1:Text ") + text);
    QDBusConnection reader = Client(QStringLiteral("reader"));
    QDBusPendingCall big = reader.asyncCall(Call(Joined(":Label:Ch1:Text?", 60)), ClientWaitsMs());
    big.waitForFinished();
    if (big.isError()) {
        EXPECT_TRUE(IsProgramError(big)) << big.error().name().toStdString() << ": " << big.error().message().left(300).toStdString();
        EXPECT_TRUE(StartsWith(big, "Not answered: the answer of ") || StartsWith(big, "Not finished: the call ran for 4 s"))
            << big.error().message().left(300).toStdString();
    } else {
        EXPECT_EQ(big.reply().arguments().value(0).toString().size(), 60 * text.size() + 59);
    }
    EXPECT_EQ(Ask(QStringLiteral(":Header?")), QStringLiteral("OFF"));
}

// SIGTERM while rebuilds wait: the program ends by its close steps (the
// power-off setup is written, the exit is the program's own), answers every
// call still waiting with an error, and leaves no call to the bus's time-out.
TEST_F(RemoteFloodPatientTest, SigtermDuringAFloodEndsWithTheCloseStepsAndAnswersEveryCall)
{
    WaitAnswering();
    ASSERT_TRUE(PowerOffSetups().isEmpty());
    // One call of many rebuilds, surely under way at the signal, and many
    // calls behind it.
    std::vector<QDBusPendingCall> calls;
    calls.push_back(Send(Joined(":Displ:Format CombYTXY;:Displ:Format YT", 200), ClientWaitsMs()));
    for (int i = 0; i < 120; ++i) calls.push_back(Send(QStringLiteral(":Displ:Format CombYTXY;:Displ:Format YT"), ClientWaitsMs()));
    // Answered between two of its commands.
    QDBusPendingCall query = Client(QStringLiteral("asker")).asyncCall(Call(QStringLiteral(":Header?")), ClientWaitsMs());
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
            EXPECT_TRUE(StartsWith(c, kEnding)) << c.error().message().toStdString();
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
// client sends rebuilds faster than the program can run them, for seconds on
// end. Every call the program takes runs (before, most calls taken waited
// until they could no longer run: 66 of 80 here), every other is turned away
// busy at once (its answer comes before that of a call sent before it and
// taken), each answer comes from the program before the client's own
// time-out, the memory stays bounded, and a SIGTERM afterwards ends the
// program by its close steps.
TEST_F(RemoteFloodTest, UnderASustainedFloodEveryCallTakenRunsAndTheRestAreTurnedAwayAtOnce)
{
    constexpr int kCalls = 1000;
    WaitAnswering();
    ASSERT_TRUE(PowerOffSetups().isEmpty());
    ASSERT_TRUE(ResetPeak());
    const double before = StatusMb("VmRSS");
    std::vector<QDBusPendingCall> calls;
    // The order in which the answers came, by the order the calls were sent.
    std::vector<int> answeredAs(kCalls, -1);
    int answered = 0;
    QObject watching;
    {
        const TOneLoadedCore load(FProcess.processId());
        ASSERT_TRUE(load.Pinned());
        for (int i = 0; i < kCalls; ++i) {
            calls.push_back(Send(QStringLiteral(":Zooms:AddZone;:Zooms:DelAllZones"), ClientWaitsMs()));
            auto* watch = new QDBusPendingCallWatcher(calls.back(), &watching);
            QObject::connect(watch, &QDBusPendingCallWatcher::finished, &watching,
                             [&answeredAs, &answered, i] { answeredAs[std::size_t(i)] = answered++; });
            // Two hundred calls a second, sent as the client's own loop would,
            // taking the answers as they come.
            if (i % 10 == 9) {
                const QDeadlineTimer pace(50);
                while (!pace.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        }
        ASSERT_TRUE(testsupport::WaitFor([&answered] { return answered == kCalls; }));
    }
    TTally tally;
    for (QDBusPendingCall& c : calls) tally.Add(c);
    // The figures, for a look at how a machine fared (--gtest_output).
    RecordProperty("done", tally.Done);
    RecordProperty("busy", tally.Busy);
    RecordProperty("notRun", tally.Stale);
    EXPECT_EQ(tally.All(), kCalls) << "done " << tally.Done << ", busy " << tally.Busy << ", not run " << tally.Stale;
    EXPECT_EQ(tally.Stale, 0) << "calls taken and not run";
    EXPECT_GT(tally.Done, 0);
    EXPECT_GT(tally.Busy, 0) << "the flood was never turned away";
    // A call turned away did not wait behind the calls taken before it.
    int lastTakenAnswer = -1;
    int overtaking = 0;
    for (int i = 0; i < kCalls; ++i) {
        if (StartsWith(calls[std::size_t(i)], kBusy)) {
            if (answeredAs[std::size_t(i)] < lastTakenAnswer) ++overtaking;
            else ADD_FAILURE() << "call " << i << " was turned away only after every call taken before it was answered";
        } else {
            lastTakenAnswer = std::max(lastTakenAnswer, answeredAs[std::size_t(i)]);
        }
    }
    EXPECT_EQ(overtaking, tally.Busy);
    const double growth = StatusMb("VmHWM") - before;
    EXPECT_LT(growth, 100.0) << "the program grew by " << growth << " MB during the flood";
    FProcess.terminate();
    ASSERT_TRUE(FProcess.waitForFinished(testsupport::kGuardMs));
    EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FProcess.exitCode(), 0);
    EXPECT_EQ(PowerOffSetups().size(), 1);
}
