// The program binary started twice on one home, driven over the session bus
// as a remote client would, and ended by SIGTERM as a desktop session ends it:
// what the user kept before the end is there after the new start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <csignal>
#include <sys/types.h>

#include "InstallLayout.h"
#include "TestSupport.h"
#include "instrument/ModelCatalogue.h"

namespace {

QString ProgramFile() { return QCoreApplication::applicationDirPath() + QStringLiteral("/kestra4"); }

// Every entry below a folder with its kind, size, time and contents.
QStringList TreeState(const QString& root)
{
    QStringList state;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QFile f(info.filePath());
        const QByteArray hash = info.isFile() && f.open(QIODevice::ReadOnly)
                                    ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex()
                                    : QByteArray("-");
        state << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(info.filePath().mid(root.size()))
                     .arg(info.isDir() ? 'd' : 'f')
                     .arg(info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch())
                     .arg(QString::fromLatin1(hash));
    }
    state.sort();
    return state;
}

void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

// The Demo instrument's default and power-off setups below a home.
struct TUserSetups {
    QString Folder, Default, PowerOff;
};
TUserSetups UserSetups(const QString& root)
{
    const QString folder = root + QStringLiteral("/data/Carrow SW/DRVL_1k-2k/Setup Files/");
    const QString model = GetModelNameStr(tou_ModelB03, false).remove(QLatin1Char(' '));
    return {folder, folder + QStringLiteral("~SetpDefaultForDemo_") + model + QStringLiteral(".set"),
            folder + QStringLiteral("~SetpPwrOffForDemo_") + model + QStringLiteral(".set")};
}

// One line of a process's status ("SigCgt", ...) as a number.
quint64 ProcessStatusMask(qint64 pid, const QByteArray& key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray prefix = key + QByteArray(":");
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().toULongLong(nullptr, 16);
    return 0;
}

class SessionRestartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(ProgramFile())) GTEST_SKIP() << "the program is not built";
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
        FRoot = FDir.Path();
    }
    void TearDown() override
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(testsupport::kGuardMs);
        }
        TakeErrorOutput();
    }

    // `kestra4 Demo` (the program file given, or the one built) on the
    // private home below FRoot, started; FService is the name it is to take
    // on the bus.
    void Launch(const QString& program = ProgramFile())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), FRoot + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), FRoot + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FRoot + QStringLiteral("/config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("KESTRA_EXIT_AFTER_START"));
        // Once a second the program reports on its error output how many
        // waveforms it completed: what it did while the test looked away.
        env.insert(QStringLiteral("KESTRA_SCREEN_STATS"), QStringLiteral("1"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        FReports.clear();
        FProcess.start(program, {QStringLiteral("Demo")});
        ASSERT_TRUE(FProcess.waitForStarted(testsupport::kGuardMs));
        FProcess.setReadChannel(QProcess::StandardError);
        FService = QStringLiteral("org.carrow.Kestra4.pid") + QString::number(FProcess.processId());
    }
    // The same, until its instrument runs.
    void Start(const QString& program = ProgramFile())
    {
        ASSERT_NO_FATAL_FAILURE(Launch(program));
        // Deadlines only keep a broken start from hanging the suite.
        QDeadlineTimer deadline(testsupport::kGuardMs);
        auto* bus = QDBusConnection::sessionBus().interface();
        while (!bus->isServiceRegistered(FService).value()) {
            ASSERT_FALSE(deadline.hasExpired()) << "the program did not register " << FService.toStdString();
            ASSERT_EQ(FProcess.state(), QProcess::Running);
            FProcess.waitForReadyRead(20);
            TakeErrorOutput();
        }
        // Commands are served from the start; the instrument start (which
        // restores the default setup) comes with the window's first showing.
        Ask(QStringLiteral(":Header OFF"));
        while (Ask(QStringLiteral("*RunControl?")) != QLatin1String("RUN")) {
            ASSERT_FALSE(deadline.hasExpired()) << "the instrument did not start";
            QThread::msleep(50);
        }
    }
    // The program's error output read so far: its reports of completed
    // waveforms are kept, everything else is passed on.
    void TakeErrorOutput()
    {
        FErrorText += FProcess.readAllStandardError();
        qsizetype end;
        while ((end = FErrorText.indexOf('\n')) >= 0) {
            const QByteArray line = FErrorText.left(end + 1);
            FErrorText.remove(0, end + 1);
            const qsizetype at = line.indexOf(" ms, ");
            if (line.startsWith("screens drawn ") && at > 0 && line.contains(" acquisitions completed"))
                FReports.push_back(line.mid(at + 5).split(' ').value(0).toLongLong());
            else
                std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        }
    }
    // The completed waveforms of the program's next n reports.
    std::vector<qlonglong> NextReports(int n)
    {
        // What the program wrote so far may still wait in the pipe (a blocking
        // bus call reads nothing of it): all of it is old.
        TakeErrorOutput();
        while (FProcess.waitForReadyRead(0)) TakeErrorOutput();
        const size_t from = FReports.size();
        while (FReports.size() < from + size_t(n) && FProcess.state() == QProcess::Running &&
               FProcess.waitForReadyRead(testsupport::kGuardMs))
            TakeErrorOutput();
        TakeErrorOutput();
        return {FReports.begin() + qsizetype(from), FReports.end()};
    }
    // The end of the desktop session.
    void Terminate()
    {
        FProcess.terminate();
        ASSERT_NO_FATAL_FAILURE(ExpectOwnExit());
    }
    // The program ends by its own exit with status 0, not by a signal. It may
    // have ended already: waiting for the end of an ended process fails.
    void ExpectOwnExit()
    {
        if (FProcess.state() != QProcess::NotRunning) ASSERT_TRUE(FProcess.waitForFinished(testsupport::kGuardMs));
        TakeErrorOutput();
        EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit) << "ended by signal " << FProcess.exitCode();
        EXPECT_EQ(FProcess.exitCode(), 0);
    }
    void Signal(int signal) { ASSERT_EQ(::kill(pid_t(FProcess.processId()), signal), 0); }
    // A point of the program's life that can be seen from outside.
    struct TPoint {
        const char* Name;
        std::function<bool()> Reached;
    };
    // Sends the signal as soon as the program has reached the point.
    void SignalAt(const TPoint& point, int signal)
    {
        ASSERT_TRUE(testsupport::WaitFor([&] { return FProcess.state() != QProcess::Running || point.Reached(); }));
        ASSERT_EQ(FProcess.state(), QProcess::Running) << "the program ended before " << point.Name;
        ASSERT_NO_FATAL_FAILURE(Signal(signal));
    }
    // The body, runs times for each point: each run on a home of its own
    // (FRoot, below the test's folder) and with SIGTERM and SIGINT by turns.
    void ForEachRun(const std::vector<TPoint>& points, int runs, const QString& homes,
                    const std::function<void(const TPoint&, int)>& body)
    {
        int run = 0;
        for (const TPoint& point : points) {
            for (int i = 0; i < runs && !HasFatalFailure(); ++i, ++run) {
                const int signal = run % 2 ? SIGINT : SIGTERM;
                SCOPED_TRACE(std::string(point.Name) + ", run " + std::to_string(i) + ", signal " + std::to_string(signal));
                FRoot = FDir.File(homes + QString::number(run));
                body(point, signal);
            }
        }
    }
    // The program holds SIGTERM and SIGINT off or catches them, as its
    // signal state shows.
    bool HandlesSessionEnd() const
    {
        const quint64 both = (quint64(1) << (SIGTERM - 1)) | (quint64(1) << (SIGINT - 1));
        const qint64 pid = FProcess.processId();
        return ((ProcessStatusMask(pid, "SigBlk") | ProcessStatusMask(pid, "SigCgt")) & both) == both;
    }
    // A library whose file name holds the text is loaded into the program.
    bool HasLoaded(const QByteArray& text) const
    {
        QFile f(QStringLiteral("/proc/%1/maps").arg(FProcess.processId()));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
    }
    bool OnTheBus() const { return QDBusConnection::sessionBus().interface()->isServiceRegistered(FService).value(); }
    // The default and the power-off setup below FRoot both hold a setting
    // the factory setup does not have.
    TUserSetups WriteUserSetups()
    {
        const TUserSetups setups = UserSetups(FRoot);
        QDir().mkpath(setups.Folder);
        for (const QString& file : {setups.PowerOff, setups.Default}) {
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
            f.write(kUserSetup);
        }
        return setups;
    }
    static constexpr const char* kUserSetup = "Signature = 2.2.5\r\nAcq:Mode AVERAGE\r\n";
    static QByteArray Contents(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString Ask(const QString& command)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(FService, QStringLiteral("/COMRC"),
                                                           QStringLiteral("org.carrow.Kestra4.ICOMRC"),
                                                           QStringLiteral("ExecCommand"));
        call << command;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, testsupport::kGuardMs);
        TakeErrorOutput();
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << command.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString();
    }
    // Asks until the answer differs from the one given (or the time is up).
    QString AskForAnother(const QString& command, const QString& than, int ms = testsupport::kGuardMs)
    {
        QDeadlineTimer deadline(ms);
        QString answer = Ask(command);
        while (answer == than && !deadline.hasExpired()) {
            QThread::msleep(50);
            answer = Ask(command);
        }
        return answer;
    }

    testsupport::TTempDir FDir;
    // The folder below which the program has its home, data and configuration.
    QString FRoot;
    QProcess FProcess;
    QString FService;
    QByteArray FErrorText;
    std::vector<qlonglong> FReports;
};

TEST_F(SessionRestartTest, SetupsAndMemoriesSurviveASessionEndAndTheRunControlStopsAndRestartsTheTrace)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Ask(QStringLiteral(":Acq:Mode?")), QStringLiteral("SAMPLE"));

    // The trace stands still while stopped and moves again with Run (the
    // demo's signal carries noise, so every acquisition differs).
    const QString trace = QStringLiteral(":Wfm:Source Ch1;:Wfm:Data?");
    const QString running = Ask(trace);
    ASSERT_GT(running.size(), 100);
    EXPECT_NE(AskForAnother(trace, running), running) << "the trace does not move while running";
    Ask(QStringLiteral("*RunControl Stop"));
    EXPECT_EQ(Ask(QStringLiteral("*RunControl?")), QStringLiteral("STOP"));
    const QString stopped = Ask(trace);
    // Three reports of the program later it has run its main loop for two
    // whole seconds since the trace was read: in them no waveform was
    // completed, and the trace is the same.
    const std::vector<qlonglong> completed = NextReports(3);
    ASSERT_EQ(completed.size(), 3u) << "the program's reports of completed waveforms";
    EXPECT_EQ(completed[2], completed[1]) << "waveforms completed while stopped";
    EXPECT_EQ(Ask(trace), stopped) << "the trace moved after Stop";
    Ask(QStringLiteral("*RunControl Run"));
    EXPECT_NE(AskForAnother(trace, stopped), stopped) << "the trace did not move again after Run";

    // A default setup, other settings at the end, a memory.
    // The second mask standard shipped beside the program is chosen too: the
    // new start must know the standards before it restores the choice.
    Ask(QStringLiteral(":Mask:Std:StdIndex 1"));
    ASSERT_EQ(Ask(QStringLiteral(":Mask:Std:StdIndex?")), QStringLiteral("1"));
    Ask(QStringLiteral(":Acq:Mode Average;:*DefSetup SaveAsDef;:Acq:Mode EnvMinMax"));
    Ask(QStringLiteral(":Save:Memo:Source Ch1;:Save:M2:Save"));
    ASSERT_EQ(AskForAnother(QStringLiteral(":Wfm:Source M2;:Wfm:Source?"), QStringLiteral("Ch1")), QStringLiteral("M2"));
    const QString memory = Ask(QStringLiteral(":Wfm:Data?"));
    ASSERT_GT(memory.size(), 100);
    ASSERT_NO_FATAL_FAILURE(Terminate());

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Ask(QStringLiteral(":Acq:Mode?")), QStringLiteral("AVERAGE")) << "the default setup at the start";
    EXPECT_EQ(Ask(QStringLiteral(":Mask:Std:StdIndex?")), QStringLiteral("1")) << "the standard of the default setup";
    EXPECT_EQ(Ask(QStringLiteral(":Wfm:Source M2;:Wfm:Source?")), QStringLiteral("M2"));
    EXPECT_EQ(Ask(QStringLiteral(":Wfm:Data?")), memory);
    Ask(QStringLiteral("*DefSetup PowerOff"));
    EXPECT_EQ(Ask(QStringLiteral(":Acq:Mode?")), QStringLiteral("ENVMINMAX")) << "the settings at the end";
    Ask(QStringLiteral("*DefSetup Factory"));
    EXPECT_EQ(Ask(QStringLiteral(":Acq:Mode?")), QStringLiteral("SAMPLE")) << "the factory settings";
    ASSERT_NO_FATAL_FAILURE(Terminate());
}

// The desktop session may end at any moment of the start. At each point of
// the start that can be seen from outside, in several runs, SIGTERM or
// SIGINT ends the program by its own exit with status 0, and the user's
// power-off setup is not replaced by the factory settings the program has
// before the start restores the user's. The points, in the order the start
// passes them: the program holds the signals off (its first step); the
// libraries of its framework are being loaded; its display platform is
// loaded (its application object is being made); its data folders exist;
// its name is on the bus.
TEST_F(SessionRestartTest, ASessionEndAtAnyPointOfTheStartEndsTheProgramAndKeepsThePowerOffSetup)
{
    const std::vector<TPoint> points = {
        {"the signals are held off", [this] { return HandlesSessionEnd(); }},
        {"the framework's libraries are being loaded", [this] { return HasLoaded("libQt6Core"); }},
        {"the display platform is loaded", [this] { return HasLoaded("libqoffscreen"); }},
        {"the data folders exist",
         [this] { return QFileInfo::exists(FRoot + QStringLiteral("/data/Carrow SW/DRVL_1k-2k/Others")); }},
        {"the name is on the bus", [this] { return OnTheBus(); }},
    };
    ForEachRun(points, 4, QStringLiteral("start"), [this](const TPoint& point, int signal) {
        // Whether the signal is served before the start restored the
        // default setup (the power-off setup stays as it is) or after (the
        // close saves the restored settings), the setting stays.
        const TUserSetups setups = WriteUserSetups();
        ASSERT_NO_FATAL_FAILURE(Launch());
        ASSERT_NO_FATAL_FAILURE(SignalAt(point, signal));
        ASSERT_NO_FATAL_FAILURE(ExpectOwnExit());
        EXPECT_TRUE(Contents(setups.PowerOff).contains("\r\nAcq:Mode AVERAGE\r\n"));
        EXPECT_EQ(QDir(setups.Folder).entryList({QStringLiteral("~SetpPwrOffFor*")}, QDir::Files),
                  QStringList{QFileInfo(setups.PowerOff).fileName()})
            << "no power-off setup under another instrument's name either";
    });
}

// A second signal while the program closes after the first (Ctrl+C pressed
// again, a session that follows SIGTERM with SIGINT): the close goes on and
// the program ends by its own exit with status 0, its saving steps done: the
// power-off setup holds the settings at the end and the window position is
// kept. The second signal comes right after the first, once the close has
// written the power-off setup, and once the program has left the bus while
// it ends its objects. A close can end before the test sees the later
// points (it is fast on an idle machine): such a run proves only the single
// signal, so runs go on until three of each point caught the program still
// closing.
TEST_F(SessionRestartTest, ASecondSignalDuringTheCloseLetsTheCloseFinish)
{
    const std::vector<TPoint> points = {
        {"right after the first", [] { return true; }},
        {"the power-off setup is written", [this] { return QFile::exists(UserSetups(FRoot).PowerOff); }},
        {"the program has left the bus", [this] { return !OnTheBus(); }},
    };
    constexpr int kCaught = 3, kMostRuns = 12;
    int run = 0;
    for (const TPoint& point : points) {
        int caught = 0;
        for (int tries = 0; caught < kCaught && tries < kMostRuns && !HasFatalFailure(); ++tries, ++run) {
            const int signal = run % 2 ? SIGINT : SIGTERM;
            SCOPED_TRACE(std::string(point.Name) + ", run " + std::to_string(tries) + ", signal " + std::to_string(signal));
            FRoot = FDir.File(QStringLiteral("close") + QString::number(run));
            ASSERT_NO_FATAL_FAILURE(Start());
            Ask(QStringLiteral(":Acq:Mode Average"));
            const QString powerOff = UserSetups(FRoot).PowerOff;
            const QString windowPosition = FRoot + QStringLiteral("/data/Carrow SW/DRVL_1k-2k/Others/DRVL_1k-2k_SW.ini");
            ASSERT_FALSE(QFile::exists(powerOff));
            ASSERT_FALSE(QFile::exists(windowPosition));
            ASSERT_NO_FATAL_FAILURE(Signal(signal));
            ASSERT_TRUE(testsupport::WaitFor([&] { return FProcess.state() != QProcess::Running || point.Reached(); }));
            // The process may end between the look and the signal: a signal
            // that finds no process is a run that caught nothing.
            if (FProcess.state() == QProcess::Running && ::kill(pid_t(FProcess.processId()), signal) == 0)
                ++caught;
            ASSERT_NO_FATAL_FAILURE(ExpectOwnExit());
            EXPECT_TRUE(Contents(powerOff).contains("\r\nAcq:Mode AVERAGE\r\n"));
            EXPECT_TRUE(QFile::exists(windowPosition));
        }
        EXPECT_EQ(caught, kCaught) << "the close ended before \"" << point.Name << "\" could be seen in most runs";
    }
}

// Installed, the program finds its data in the installation's data folder
// (bin/../share/kestra4), which is the installation's and not the user's:
// scanning the standards, even one without "Standard.ini" whose mask has no
// "Mask Name", writes nothing there and reports nothing, and the standard
// and its mask are still listed under the names the files would have got.
TEST_F(SessionRestartTest, TheInstalledStandardMasksAreNeverWritten)
{
    const QString bin = FDir.File(QStringLiteral("install/bin"));
    const QString data = FDir.File(QStringLiteral("install/share/kestra4"));
    QDir().mkpath(bin);
    const QString program = bin + QStringLiteral("/kestra4");
    ASSERT_TRUE(QFile::copy(ProgramFile(), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(ProgramFile())));
    // The program's library in the installed libraries' folder.
    const QString libraries = bin + QStringLiteral("/" KESTRA_LIBS_FROM_PROGRAM);
    QDir().mkpath(libraries);
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/libkestra4_program.so"),
                            libraries + QStringLiteral("/libkestra4_program.so")));
    CopyTree(QCoreApplication::applicationDirPath() + QStringLiteral("/Masks"), data + QStringLiteral("/Masks"));
    const QString custom = data + QStringLiteral("/Masks/Standard/Custom");
    QDir().mkpath(custom);
    {
        QFile f(custom + QStringLiteral("/plain eye.msk"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[COMMON]\r\nSignature=Standard Mask\r\nBit Rate=1 Gbps\r\nType of Mask=Eye\r\n"
                "List of Polygons=1\r\n[Polygon 1]\r\nNumber of Vertex=3\r\nVertex 1=0.25, 0.5\r\n"
                "Vertex 2=0.5, 0.75\r\nVertex 3=0.75, 0.5\r\n");
    }
    const QStringList before = TreeState(data);
    ASSERT_GT(before.size(), 5);

    ASSERT_NO_FATAL_FAILURE(Start(program));
    const QString standards = Ask(QStringLiteral(":Mask:Std:StdsList?"));
    EXPECT_TRUE(standards.endsWith(QStringLiteral("\r\n2: Custom"))) << standards.toStdString();
    Ask(QStringLiteral(":Mask:Std:StdIndex 2"));
    EXPECT_EQ(Ask(QStringLiteral(":Mask:Std:MasksList?")), QStringLiteral(" =\r\n0: plain eye;   1 Gbps"));
    // Storing a user mask scans the standards again.
    Ask(QStringLiteral(":Mask:MaskFile ") + FDir.File(QStringLiteral("mine")) + QStringLiteral(";:Mask:SaveUser"));
    ASSERT_NO_FATAL_FAILURE(Terminate());
    EXPECT_EQ(TreeState(data), before);
    EXPECT_FALSE(QFile::exists(custom + QStringLiteral("/Standard.ini")));
}

} // namespace
