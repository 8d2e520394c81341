// Drives the real program over the session bus, as a remote client would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include "ProgramProcess.h"
#include "TestSupport.h"

#include <csignal>
#include <sys/types.h>

namespace {

class RemoteControlTest : public ProgramProcessTest {
protected:
    QDBusMessage Exec(const QString& command)
    {
        return QDBusConnection::sessionBus().call(Call(command), QDBus::Block, testsupport::kGuardMs);
    }
    static QString Answer(const QDBusMessage& reply)
    {
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString() << " " << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QStringLiteral("<none>") : reply.arguments().front().toString();
    }
};

} // namespace

TEST_F(RemoteControlTest, CommandStringsRunThroughTheInterpreter)
{
    const QString withHeader = Answer(Exec(QStringLiteral(":Header?")));
    EXPECT_TRUE(withHeader.contains(QStringLiteral("HEADER"))) << withHeader.toStdString();
    EXPECT_TRUE(withHeader.endsWith(QStringLiteral("ON")));
    EXPECT_EQ(Answer(Exec(QStringLiteral(":Header OFF"))), QString());
    EXPECT_EQ(Answer(Exec(QStringLiteral(":Header?"))), QStringLiteral("OFF"));
    EXPECT_EQ(Answer(Exec(QString())), QString());
    EXPECT_EQ(Answer(Exec(QStringLiteral("NoSuchCommand?"))), QStringLiteral("ERROR"));

    const QDBusMessage failed = Exec(QStringLiteral(":Header?;"));
    EXPECT_EQ(failed.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(failed.errorName(), QStringLiteral("org.carrow.Kestra4.Error"));
    EXPECT_EQ(failed.errorMessage(), QStringLiteral("ERROR!  Mnemonics is Absent"));
    // The program goes on serving after a failed call.
    EXPECT_EQ(Answer(Exec(QStringLiteral(":Header?"))), QStringLiteral("OFF"));

    // The per-user data folders exist under the program's data location.
    EXPECT_TRUE(QFile::exists(FDir.File(QStringLiteral("data/Carrow SW/DRVL_1k-2k/Others"))));
}

// Commands that come while the program is still starting wait for the end of
// the start and are then run in the order they came: the power-off setup
// recalled by a client the moment the program's bus name appears stays
// recalled, rather than being undone by the start's own setup recall, and a
// second client that calls meanwhile gets its answer too.
TEST_F(RemoteControlTest, ACommandSentAsTheNameAppearsRunsAfterTheStart)
{
    // The first session leaves an averaging power-off setup behind.
    EXPECT_EQ(Answer(Exec(QStringLiteral(":Header OFF;:Acq:Mode Average;:Acq:Mode?"))), QStringLiteral("AVERAGE"));
    TearDown();
    SetUp();  // the program again, on the same data folder, called as soon as its name appears
    auto call = [this](const QString& command) {
        QDBusMessage m = QDBusMessage::createMethodCall(FService, QStringLiteral("/COMRC"),
                                                        QStringLiteral("org.carrow.Kestra4.ICOMRC"),
                                                        QStringLiteral("ExecCommand"));
        m << command;
        return m;
    };
    const QDBusMessage recall = call(QStringLiteral(":Header OFF;:*DefSetup PowerOff;:Acq:Mode?"));
    const QDBusMessage query = call(QStringLiteral(":Header OFF;:Acq:Mode?"));
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second client"));
    QDBusPendingCall first = QDBusConnection::sessionBus().asyncCall(recall, testsupport::kGuardMs);
    QDBusPendingCall second = other.asyncCall(query, testsupport::kGuardMs);
    first.waitForFinished();
    second.waitForFinished();
    EXPECT_EQ(Answer(first.reply()), QStringLiteral("AVERAGE"));
    EXPECT_EQ(second.reply().type(), QDBusMessage::ReplyMessage) << second.reply().errorMessage().toStdString();
    QDBusConnection::disconnectFromBus(QStringLiteral("second client"));
    // Later, the setup is still the recalled one.
    EXPECT_EQ(Answer(Exec(QStringLiteral(":Acq:Mode?"))), QStringLiteral("AVERAGE"));
}

TEST(RemoteControlSwitchTest, ProgramRegistersAndUnregistersItselfPerUser)
{
    if (!QFile::exists(ProgramFile())) GTEST_SKIP() << "the program is not built";
    testsupport::TTempDir dir;
    const QString file = dir.File(QStringLiteral("data/dbus-1/services/org.carrow.Kestra4.service"));
    QProcess p;
    p.setProcessEnvironment(ProgramEnvironment(dir));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(ProgramFile(), {QStringLiteral("-RegServerPerUser")});
    ASSERT_TRUE(p.waitForFinished(testsupport::kGuardMs));
    EXPECT_EQ(p.exitCode(), 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Name=org.carrow.Kestra4\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=") + ProgramFile() + QStringLiteral(" -Embedding\n")));
    f.close();
    p.start(ProgramFile(), {QStringLiteral("UNREGSERVERPERUSER")});
    ASSERT_TRUE(p.waitForFinished(testsupport::kGuardMs));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(file));
}

TEST(RemoteControlSwitchTest, WithoutSessionBusTheProgramRunsAndSaysSoOnce)
{
    if (!QFile::exists(ProgramFile())) GTEST_SKIP() << "the program is not built";
    testsupport::TTempDir dir;
    QProcess p;
    QProcessEnvironment env = ProgramEnvironment(dir);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir.File(QStringLiteral("no-bus")));
    env.insert(QStringLiteral("KESTRA_EXIT_AFTER_START"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(ProgramFile(), {QStringLiteral("Demo")});
    ASSERT_TRUE(p.waitForFinished(testsupport::kGuardMs));
    EXPECT_EQ(p.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(errors.count(QStringLiteral("Remote control is unavailable")), 1) << errors.toStdString();
}

// A bus of our own: the system's session configuration, listening on a
// socket of a temporary folder and reading services from that folder's
// per-user data folder only. Its clients are separate processes (the bus's
// own command-line client), so that a client's exit is a client leaving.
struct TPrivateBus {
    QProcess Daemon;
    QString Address;
    const char* SkipReason = nullptr;

    const char* Skipped() const { return SkipReason; }
    void Start(const testsupport::TTempDir& dir, const QProcessEnvironment& env)
    {
        QFile sessionConf(QStringLiteral("/usr/share/dbus-1/session.conf"));
        if (!sessionConf.open(QIODevice::ReadOnly)) {
            SkipReason = "no session bus configuration";
            return;
        }
        QString conf = QString::fromUtf8(sessionConf.readAll());
        conf.replace(QRegularExpression(QStringLiteral("<listen>[^<]*</listen>")),
                     QStringLiteral("<listen>unix:path=") + dir.File(QStringLiteral("bus")) + QStringLiteral("</listen>"));
        conf.replace(QStringLiteral("<standard_session_servicedirs />"),
                     QStringLiteral("<servicedir>") + dir.File(QStringLiteral("data/dbus-1/services")) +
                         QStringLiteral("</servicedir>"));
        // The bus gives an activated program as long to start as the test waits.
        conf.replace(QRegularExpression(QStringLiteral("<limit name=\"service_start_timeout\">[^<]*</limit>")), QString());
        conf.replace(QStringLiteral("</busconfig>"), QStringLiteral("<limit name=\"service_start_timeout\">%1</limit>\n</busconfig>")
                                                         .arg(testsupport::kGuardMs));
        const QString config = dir.File(QStringLiteral("bus.conf"));
        {
            QFile f(config);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(conf.toUtf8());
        }
        Daemon.setProcessEnvironment(env);
        Daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!Daemon.waitForStarted(testsupport::kGuardMs)) {
            SkipReason = "no dbus-daemon";
            return;
        }
        ASSERT_TRUE(Daemon.waitForReadyRead(testsupport::kGuardMs))
            << "the bus's address; it said: " << Daemon.readAllStandardError().toStdString();
        Address = QString::fromUtf8(Daemon.readLine()).trimmed();
        const QString owner = HasOwner();
        if (owner == QLatin1String("<no answer>") || !owner.startsWith(QLatin1Char('('))) SkipReason = "no bus client program";
    }
    ~TPrivateBus()
    {
        if (Daemon.state() == QProcess::NotRunning) return;
        Daemon.terminate();
        Daemon.waitForFinished(testsupport::kGuardMs);
    }
    QString Call(const QStringList& args) const
    {
        QProcess p;
        // The client's own 25 s for an answer is less than a sanitizer build
        // takes to start on a loaded machine: the call waits as long as the test.
        p.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--timeout"),
                                                     QString::number(testsupport::kGuardMs / 1000), QStringLiteral("--address"),
                                                     Address} + args);
        if (!p.waitForFinished(testsupport::kGuardMs)) return QStringLiteral("<no answer>");
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    }
    QString Bus(const char* method, const QString& argument) const
    {
        return Call({QStringLiteral("--dest"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                     QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                     QStringLiteral("org.freedesktop.DBus.") + QLatin1String(method), argument});
    }
    QString HasOwner() const { return Bus("NameHasOwner", QStringLiteral("org.carrow.Kestra4")); }
    // Until the program's own name is on this bus.
    void WaitForNameOf(const QProcess& p) const
    {
        const QString own = QStringLiteral("org.carrow.Kestra4.pid") + QString::number(p.processId());
        QDeadlineTimer deadline(testsupport::kGuardMs);
        while (Bus("NameHasOwner", own) != QLatin1String("(true,)")) {
            ASSERT_FALSE(deadline.hasExpired()) << "the program did not register " << own.toStdString();
            ASSERT_EQ(p.state(), QProcess::Running);
            QThread::msleep(50);
        }
    }
    QString Exec(const QString& command) const
    {
        return Call({QStringLiteral("--dest"), QStringLiteral("org.carrow.Kestra4"), QStringLiteral("--object-path"),
                     QStringLiteral("/COMRC"), QStringLiteral("--method"), QStringLiteral("org.carrow.Kestra4.ICOMRC.ExecCommand"),
                     command});
    }
    // The process that answers to the common name, 0 for none.
    qlonglong CommonNameProcess() const
    {
        const QString pid = Bus("GetConnectionUnixProcessID", QStringLiteral("org.carrow.Kestra4"));
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("uint32 (\\d+)")).match(pid);
        return m.hasMatch() ? m.captured(1).toLongLong() : 0LL;
    }
};

// The program registers itself for activation, per user.
void RegisterPerUser(const QProcessEnvironment& env)
{
    QProcess reg;
    reg.setProcessEnvironment(env);
    reg.start(ProgramFile(), {QStringLiteral("-RegServerPerUser")});
    ASSERT_TRUE(reg.waitForFinished(testsupport::kGuardMs));
    ASSERT_EQ(reg.exitCode(), 0);
}

// The bus's service folder is the per-user one of the temporary data folder,
// so that the activation file the program writes is the one the bus reads.
TEST(RemoteControlActivationTest, BusStartsTheRegisteredProgramWhichEndsWithItsLastClient)
{
    if (!QFile::exists(ProgramFile())) GTEST_SKIP() << "the program is not built";
    testsupport::TTempDir dir;
    QProcessEnvironment env = ProgramEnvironment(dir);
    // The grace after the last client, shortened from its 30 s.
    constexpr int kGraceMs = 3000;
    env.insert(QStringLiteral("KESTRA_LAST_CLIENT_GRACE_MS"), QString::number(kGraceMs));

    ASSERT_NO_FATAL_FAILURE(RegisterPerUser(env));

    TPrivateBus bus;
    ASSERT_NO_FATAL_FAILURE(bus.Start(dir, env));  // the activated program inherits the environment
    if (bus.Skipped()) GTEST_SKIP() << bus.Skipped();
    ASSERT_FALSE(bus.Address.isEmpty());
    auto& daemon = bus.Daemon;
    auto hasOwner = [&] { return bus.HasOwner(); };
    auto exec = [&](const QString& command) { return bus.Exec(command); };
    auto programId = [&] { return bus.CommonNameProcess(); };
    EXPECT_EQ(exec(QStringLiteral(":Header OFF;:Header?")), QStringLiteral("('OFF',)"));

    // A script that sends each command from a client process of its own
    // talks to the same program, which keeps its settings between calls.
    const qlonglong started = programId();
    EXPECT_NE(started, 0);
    EXPECT_EQ(exec(QStringLiteral(":Header?")), QStringLiteral("('OFF',)"));
    EXPECT_EQ(programId(), started);

    // With its only client gone the program ends by itself once the grace is over.
    QElapsedTimer sinceLastClient;
    sinceLastClient.start();
    QDeadlineTimer deadline(testsupport::kGuardMs);
    bool ended = false;
    while (!deadline.hasExpired()) {
        if (hasOwner() == QLatin1String("(false,)")) {
            ended = true;
            break;
        }
        QThread::msleep(20);
    }
    if (!ended) {
        // Leave no program behind: end the one the bus started, by its id.
        if (const qlonglong pid = programId()) ::kill(pid_t(pid), SIGTERM);
    }
    EXPECT_TRUE(ended);
    EXPECT_GE(sinceLastClient.elapsed(), kGraceMs - 500) << "ended before the grace was over";
    daemon.terminate();
    daemon.waitForFinished(testsupport::kGuardMs);
}

// Programs on a bus of their own, started by the test.
class RemoteControlNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(ProgramFile())) GTEST_SKIP() << "the program is not built";
        env = ProgramEnvironment(dir);
        ASSERT_NO_FATAL_FAILURE(bus.Start(dir, env));
        if (bus.Skipped()) GTEST_SKIP() << bus.Skipped();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address);
    }
    testsupport::TTempDir dir;
    QProcessEnvironment env;
    TPrivateBus bus;
};

// Two programs on one bus: each answers to its own name; the first started
// answers to the common one, and when it ends the second takes that over.
TEST_F(RemoteControlNameTest, TheCommonNamePassesToAProgramStillRunning)
{
    QProcess first, second;
    auto start = [&](QProcess& p) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(ProgramFile(), {QStringLiteral("Demo")});
        ASSERT_TRUE(p.waitForStarted(testsupport::kGuardMs));
        ASSERT_NO_FATAL_FAILURE(bus.WaitForNameOf(p));
    };
    auto stop = [](QProcess& p) {
        if (p.state() == QProcess::NotRunning) return;
        p.terminate();
        if (!p.waitForFinished(testsupport::kGuardMs)) p.kill();
        p.waitForFinished(testsupport::kGuardMs);
    };
    ASSERT_NO_FATAL_FAILURE(start(first));
    ASSERT_NO_FATAL_FAILURE(start(second));
    EXPECT_EQ(bus.CommonNameProcess(), first.processId());
    EXPECT_EQ(bus.Exec(QStringLiteral(":Header OFF;:Header?")), QStringLiteral("('OFF',)"));
    stop(first);
    QDeadlineTimer deadline(testsupport::kGuardMs);
    while (bus.CommonNameProcess() != second.processId() && !deadline.hasExpired()) QThread::msleep(50);
    ASSERT_EQ(bus.CommonNameProcess(), second.processId()) << "the common name passed on";
    // The second program has its own settings: its header is still on.
    const QString header = bus.Exec(QStringLiteral(":Header?"));
    EXPECT_TRUE(header.contains(QStringLiteral("HEADER")) && header.contains(QStringLiteral("ON'")))
        << header.toStdString();
    stop(second);
}

// A client that calls and gives up before the program took its call (the
// program held, as a busy one is, while the client's one-second time-out ran
// out and it left) does not count as attached: its call is not run, and the
// program the bus started still ends once the grace after its last client is
// over (before, the client counted for good and the program never ended). A
// call that ran is a client that counted: the test ends there at once
// instead of waiting for an end that cannot come.
TEST(RemoteControlActivationTest, AClientThatLeftBeforeItsCallWasTakenDoesNotKeepTheProgram)
{
    if (!QFile::exists(ProgramFile())) GTEST_SKIP() << "the program is not built";
    testsupport::TTempDir dir;
    QProcessEnvironment env = ProgramEnvironment(dir);
    env.insert(QStringLiteral("KESTRA_LAST_CLIENT_GRACE_MS"), QStringLiteral("3000"));
    ASSERT_NO_FATAL_FAILURE(RegisterPerUser(env));
    TPrivateBus bus;
    ASSERT_NO_FATAL_FAILURE(bus.Start(dir, env));
    if (bus.Skipped()) GTEST_SKIP() << bus.Skipped();
    ASSERT_EQ(bus.Exec(QStringLiteral(":Header OFF;:Header?")), QStringLiteral("('OFF',)"));
    const qlonglong program = bus.CommonNameProcess();
    ASSERT_NE(program, 0);

    ASSERT_EQ(::kill(pid_t(program), SIGSTOP), 0);
    QProcess impatient;
    impatient.start(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--timeout"), QStringLiteral("1"),
                                              QStringLiteral("--address"), bus.Address, QStringLiteral("--dest"),
                                              QStringLiteral("org.carrow.Kestra4"), QStringLiteral("--object-path"),
                                              QStringLiteral("/COMRC"), QStringLiteral("--method"),
                                              QStringLiteral("org.carrow.Kestra4.ICOMRC.ExecCommand"),
                                              QStringLiteral(":Acq:Mode Average")});
    const bool gaveUp = impatient.waitForFinished(testsupport::kGuardMs) && impatient.exitCode() != 0;
    ASSERT_EQ(::kill(pid_t(program), SIGCONT), 0);
    ASSERT_TRUE(gaveUp) << impatient.readAllStandardOutput().toStdString();
    // Asked after it, and answered once the program has decided about it.
    const QString mode = bus.Exec(QStringLiteral(":Acq:Mode?"));
    const bool counted = mode != QLatin1String("('SAMPLE',)");
    EXPECT_FALSE(counted) << "the call of the client that left was run (" << mode.toStdString()
                          << "): the client counts for good";

    QDeadlineTimer deadline(testsupport::kGuardMs);
    bool ended = false;
    while (!counted && !deadline.hasExpired() && !(ended = bus.HasOwner() == QLatin1String("(false,)")))
        QThread::msleep(50);
    // Leave no program behind: end the one the bus started, by its id.
    if (!ended) ::kill(pid_t(program), SIGTERM);
    EXPECT_TRUE(ended || counted) << "the program waits for a client that left";
}

// The bus goes and comes back at the same address (its daemon restarted):
// the program says so on its error stream and offers its names again, with
// its settings as they were (before, it went on without its names, silently).
TEST_F(RemoteControlNameTest, TheProgramComesBackOnARestartedBus)
{
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(ProgramFile(), {QStringLiteral("Demo")});
    ASSERT_TRUE(program.waitForStarted(testsupport::kGuardMs));
    ASSERT_NO_FATAL_FAILURE(bus.WaitForNameOf(program));
    EXPECT_EQ(bus.Exec(QStringLiteral(":Header OFF;:Header?")), QStringLiteral("('OFF',)"));

    bus.Daemon.terminate();
    ASSERT_TRUE(bus.Daemon.waitForFinished(testsupport::kGuardMs));
    ASSERT_NO_FATAL_FAILURE(bus.Start(dir, env));
    ASSERT_NO_FATAL_FAILURE(bus.WaitForNameOf(program));
    EXPECT_EQ(bus.Exec(QStringLiteral(":Header?")), QStringLiteral("('OFF',)"));
    EXPECT_EQ(bus.CommonNameProcess(), program.processId());

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(testsupport::kGuardMs));
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("Remote control lost its connection to the session bus"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Remote control is connected to the session bus again"))) << said.toStdString();
}
