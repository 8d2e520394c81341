#include "framework/AutomationObject.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <exception>
#include <memory>

#include "framework/Interpreter.h"
#include "framework/LanguageStrings.h"
#include "platform/Errors.h"
#include "platform/FileAccess.h"
#include "platform/Retire.h"
#include "platform/Services.h"
#include "platform/UserPaths.h"

namespace {

// The interpreter of the global command tree, as a remote client's string
// arrives: not an undo or setup replay.
constexpr TAutomationExecutor DefaultExecutor = &ExecuteRemoteCommandString;

TAutomationExecutor& Executor()
{
    static TAutomationExecutor executor = DefaultExecutor;
    return executor;
}

std::unique_ptr<TAutomationServer>& ServerHolder()
{
    static std::unique_ptr<TAutomationServer> server;
    return server;
}

QString Str(const char* s) { return QString::fromLatin1(s); }

} // namespace

void SetAutomationExecutor(TAutomationExecutor executor) { Executor() = executor ? executor : DefaultExecutor; }
TAutomationExecutor AutomationExecutor() { return Executor(); }

// ---- the object --------------------------------------------------------------------------

TCOMRC::TCOMRC(QObject* parent) : QObject(parent) {}

bool TCOMRC::Execute(const QString& command, QString& respond, QString& error)
{
    respond.clear();
    try {
        respond = Executor()(command);
        return true;
    } catch (const EKestraError& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QStringLiteral("Unknown exception");
    }
    respond.clear();
    return false;
}

THook<TRemoteCallGate()> RemoteCallGateHook{"RemoteCallGate"};

bool IsQueryOnlyCommandString(const QString& command)
{
    bool any = false;
    for (const QStringView part : QStringView(command).split(QLatin1Char(';'))) {
        const QStringView c = part.trimmed();
        if (c.isEmpty()) continue;
        qsizetype end = 0;
        while (end < c.size() && !c[end].isSpace()) ++end;
        if (!c.first(end).endsWith(QLatin1Char('?'))) return false;
        any = true;
    }
    return any;
}

namespace {
// Through the message table, with the "%s" or "%d" filled in.
QString Message(const char* id, const QString& value = QString())
{
    QString text = GetS(QString::fromLatin1(id));
    for (const char* mark : {"%s", "%d"}) {
        const qsizetype at = text.indexOf(QLatin1String(mark));
        if (at >= 0) text.replace(at, 2, value);
    }
    return text;
}

// The window a person is to answer: the modal one, else the active one.
QString OpenWindowTitle()
{
    const QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    const QString title = w ? w->windowTitle() : QString();
    return title.isEmpty() ? GetS(QStringLiteral("ADialog")) : title;
}
} // namespace

void TCOMRC::ExecCommand(const QString& Command, QString& Respond)
{
    if (!calledFromDBus()) {
        QString error;
        Execute(Command, Respond, error);
        return;
    }
    Q_EMIT ClientSeen(message().service());
    if (int(FHeld.size()) >= kMaxHeldCalls || FHeldBytes + Command.size() > kMaxHeldBytes) {
        sendErrorReply(Str(automation::ErrorName), Message("RemoteBusy_d", QString::number(FHeld.size())));
        return;
    }
    setDelayedReply(true);
    FHeld.push_back({connection(), message(), Command, MonotonicMs()});
    FHeldBytes += Command.size();
    ScheduleNextCall();
}

void TCOMRC::Answer(const THeldCall& call, bool ok, const QString& respond, const QString& error)
{
    call.Connection.send(ok ? call.Message.createReply(respond)
                            : call.Message.createErrorReply(Str(automation::ErrorName), error));
}

void TCOMRC::StartAnswering()
{
    if (FAnswering) return;
    FAnswering = true;
    ScheduleNextCall();
}

void TCOMRC::ScheduleNextCall()
{
    // One turn at a time: what the last call retired is freed, and timers,
    // the window and a signal to end are served before the next call runs.
    if (FRunScheduled || FHeld.empty()) return;
    FRunScheduled = true;
    platform::PostToEventLoop(this, [this] {
        FRunScheduled = false;
        RunNextHeldCall();
    });
}

void TCOMRC::RunNextHeldCall()
{
    // A call may run a modal procedure whose loop turns while it runs: the
    // calls behind it keep their order and wait for its end.
    if (FRunningHeld) return;
    // Calls whose clients gave up waiting are not run: a client told its
    // save failed must not find the file written afterwards.
    const qint64 now = MonotonicMs();
    while (!FHeld.empty() && now - FHeld.front().ArrivedMs > kHeldCallLifeMs) {
        Answer(FHeld.front(), false, QString(), Message("RemoteCallExpired_d", QString::number(kHeldCallLifeMs / 1000)));
        FHeldBytes -= FHeld.front().Command.size();
        FHeld.pop_front();
    }
    if (FHeld.empty()) return;
    const TRemoteCallGate gate = FAnswering ? RemoteCallGateHook() : TRemoteCallGate::Wait;
    if (gate == TRemoteCallGate::Wait) {
        // Asked again shortly; the wait costs no turn of the loop meanwhile.
        if (!FRetryTimer) {
            FRetryTimer = new QTimer(this);
            FRetryTimer->setSingleShot(true);
            FRetryTimer->setInterval(10);
            connect(FRetryTimer, &QTimer::timeout, this, &TCOMRC::RunNextHeldCall);
        }
        if (!FRetryTimer->isActive()) FRetryTimer->start();
        return;
    }
    THeldCall call = std::move(FHeld.front());
    FHeld.pop_front();
    FHeldBytes -= call.Command.size();
    if (gate == TRemoteCallGate::QueriesOnly && !IsQueryOnlyCommandString(call.Command)) {
        Answer(call, false, QString(), Message("RemoteDialogOpen_s", OpenWindowTitle()));
    } else {
        FRunningHeld = true;
        QString respond, error;
        const bool ok = Execute(call.Command, respond, error);
        FRunningHeld = false;
        Answer(call, ok, respond, error);
    }
    ScheduleNextCall();
}

void TCOMRC::AnswerHeldCallsWithError(const QString& error)
{
    while (!FHeld.empty()) {
        Answer(FHeld.front(), false, QString(), error);
        FHeld.pop_front();
    }
    FHeldBytes = 0;
}

// ---- the server ------------------------------------------------------------------------

TAutomationServer::TAutomationServer() = default;

TAutomationServer::~TAutomationServer()
{
    if (!FRunning) return;
    // The replies go out before the names are given up: giving them up waits
    // for the bus, which takes what this connection sent before.
    AnswerHeldCallsWithError(Message("RemoteCallProgramEnding"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(Str(automation::ObjectPath));
    // Held or waited for: either way this process gives it up.
    bus.unregisterService(Str(automation::ServiceName));
    bus.unregisterService(ProcessServiceName());
}

QString TAutomationServer::ProcessServiceName() const
{
    return Str(automation::ServiceName) + QStringLiteral(".pid") + QString::number(QCoreApplication::applicationPid());
}

bool TAutomationServer::Start()
{
    if (FRunning) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        FLastError = bus.lastError().message();
        if (FLastError.isEmpty()) FLastError = QStringLiteral("no session bus");
        return false;
    }
    FObject = new TCOMRC(this);
    connect(FObject, &TCOMRC::ClientSeen, this, &TAutomationServer::OnClientSeen);
    if (!bus.registerObject(Str(automation::ObjectPath), FObject, QDBusConnection::ExportAllSlots)) {
        FLastError = QStringLiteral("the object path is taken");
        return false;
    }
    if (!bus.registerService(ProcessServiceName())) {
        FLastError = bus.lastError().message();
        bus.unregisterObject(Str(automation::ObjectPath));
        return false;
    }
    // The common name reaches the program that holds it; the others wait in
    // the bus's queue for it, so that one of them answers to it as soon as
    // its holder ends (and the bus starts no new program meanwhile).
    QDBusConnectionInterface* names = bus.interface();
    connect(names, &QDBusConnectionInterface::serviceRegistered, this, [this](const QString& name) {
        if (name == Str(automation::ServiceName)) FOwnsCommonName = true;
    });
    connect(names, &QDBusConnectionInterface::serviceUnregistered, this, [this](const QString& name) {
        if (name == Str(automation::ServiceName)) FOwnsCommonName = false;
    });
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> common = names->registerService(
        Str(automation::ServiceName), QDBusConnectionInterface::QueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    FOwnsCommonName = common.isValid() && common.value() == QDBusConnectionInterface::ServiceRegistered;
    FWatcher = new QDBusServiceWatcher(this);
    FWatcher->setConnection(bus);
    FWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(FWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &TAutomationServer::OnClientGone);
    FRunning = true;
    return true;
}

void TAutomationServer::OnClientSeen(const QString& busName)
{
    if (busName.isEmpty() || FClients.contains(busName)) return;
    if (FGraceTimer) FGraceTimer->stop();
    FGraceOver = false;
    FClients.insert(busName);
    FWatcher->addWatchedService(busName);
}

void TAutomationServer::OnClientGone(const QString& busName)
{
    if (!FClients.remove(busName)) return;
    FWatcher->removeWatchedService(busName);
    if (!FClients.isEmpty() || !FEndWhenLastClientLeaves) return;
    if (!FGraceTimer) {
        FGraceTimer = new QTimer(this);
        FGraceTimer->setSingleShot(true);
        connect(FGraceTimer, &QTimer::timeout, this, &TAutomationServer::OnGraceOver);
    }
    FGraceTimer->start(FLastClientGraceMs);
}

void TAutomationServer::OnGraceOver()
{
    if (!FClients.isEmpty() || !FEndWhenLastClientLeaves) return;
    FGraceOver = true;
    QCoreApplication::quit();
}

void TAutomationServer::StartAnswering()
{
    if (FObject) FObject->StartAnswering();
}

void TAutomationServer::AnswerHeldCallsWithError(const QString& error)
{
    if (FObject) FObject->AnswerHeldCallsWithError(error);
}

TAutomationServer* AutomationServer() { return ServerHolder().get(); }

bool StartAutomationServer()
{
    auto& server = ServerHolder();
    if (server) return server->IsRunning();
    server = std::make_unique<TAutomationServer>();
    if (server->Start()) return true;
    std::fprintf(stderr, "Remote control is unavailable: %s\n", server->LastError().toLocal8Bit().constData());
    return false;
}

void StopAutomationServer() { ServerHolder().reset(); }

// ---- switches and the activation file --------------------------------------------------

namespace {
QString SwitchName(QString p)
{
    while (p.startsWith(QLatin1Char('-')) || p.startsWith(QLatin1Char('/'))) p.remove(0, 1);
    return p.toUpper();
}
} // namespace

TRegistrationSwitch FindRegistrationSwitch(const QStringList& params)
{
    for (const QString& p : params) {
        const QString s = SwitchName(p);
        if (s == QLatin1String("REGSERVER")) return TRegistrationSwitch::RegServer;
        if (s == QLatin1String("UNREGSERVER")) return TRegistrationSwitch::UnregServer;
        if (s == QLatin1String("REGSERVERPERUSER")) return TRegistrationSwitch::RegServerPerUser;
        if (s == QLatin1String("UNREGSERVERPERUSER")) return TRegistrationSwitch::UnregServerPerUser;
    }
    return TRegistrationSwitch::None;
}

bool IsAutomationStart(const QStringList& params)
{
    for (const QString& p : params) {
        const QString s = SwitchName(p);
        if (s == QLatin1String("EMBEDDING") || s == QLatin1String("AUTOMATION")) return true;
    }
    return false;
}

QString ActivationFilePath(bool perUser)
{
    const QString name = Str(automation::ServiceName) + QStringLiteral(".service");
    if (perUser) {
        QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
        return platform::ReachableUserPath(data) + QStringLiteral("/dbus-1/services/") + name;
    }
    return QStringLiteral("/usr/share/dbus-1/services/") + name;
}

QString ActivationFileText(const QString& programFile)
{
    QString exec = programFile;
    // The bus splits the Exec line like a shell does.
    if (exec.contains(QLatin1Char(' ')) || exec.contains(QLatin1Char('"')) || exec.contains(QLatin1Char('\''))) {
        exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        exec.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        exec = QLatin1Char('"') + exec + QLatin1Char('"');
    }
    return QStringLiteral("[D-BUS Service]\nName=") + Str(automation::ServiceName) + QStringLiteral("\nExec=") + exec
           + QStringLiteral(" -Embedding\n");
}

bool ApplyRegistrationSwitch(TRegistrationSwitch sw, const QString& programFile, QString& error)
{
    if (sw == TRegistrationSwitch::None) return true;
    const bool perUser = sw == TRegistrationSwitch::RegServerPerUser || sw == TRegistrationSwitch::UnregServerPerUser;
    const bool reg = sw == TRegistrationSwitch::RegServer || sw == TRegistrationSwitch::RegServerPerUser;
    const QString path = ActivationFilePath(perUser);
    if (!reg) {
        if (!QFile::exists(path) || QFile::remove(path)) return true;
        error = QStringLiteral("Cannot remove ") + path;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QStringLiteral("Cannot create the folder of ") + path;
        return false;
    }
    if (!platform::WriteWholeFile(path, ActivationFileText(programFile).toUtf8())) {
        error = QStringLiteral("Cannot write ") + path;
        return false;
    }
    return true;
}
