#include "framework/AutomationObject.h"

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
#include <cstdio>
#include <exception>
#include <memory>

#include "framework/Interpreter.h"
#include "platform/Errors.h"
#include "platform/FileAccess.h"
#include "platform/Retire.h"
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

THook<bool()> RemoteCallsMustWaitHook{"RemoteCallsMustWait"};

void TCOMRC::ExecCommand(const QString& Command, QString& Respond)
{
    if (calledFromDBus()) {
        Q_EMIT ClientSeen(message().service());
        // Behind calls already held or running from the hold, too: calls
        // run and answer in the order they came.
        if (!FAnswering || !FHeld.empty() || FRunningHeld || RemoteCallsMustWaitHook()) {
            setDelayedReply(true);
            FHeld.push_back({connection(), message(), Command});
            if (!FHeldTimer) {
                FHeldTimer = new QTimer(this);
                FHeldTimer->setInterval(10);
                connect(FHeldTimer, &QTimer::timeout, this, &TCOMRC::RunHeldCalls);
            }
            // Not restarted by each new call: a steady stream of calls must
            // not keep putting off the first.
            if (!FHeldTimer->isActive()) FHeldTimer->start();
            return;
        }
    }
    QString error;
    if (!Execute(Command, Respond, error) && calledFromDBus())
        sendErrorReply(Str(automation::ErrorName), error);
}

void TCOMRC::StartAnswering()
{
    if (FAnswering) return;
    FAnswering = true;
    // Not inside the step that finished the start: from the message loop.
    if (!FHeld.empty()) platform::PostToEventLoop(this, [this] { RunHeldCalls(); });
}

void TCOMRC::RunHeldCalls()
{
    // A held call may run a modal procedure whose loop fires this timer again.
    if (FRunningHeld) return;
    FRunningHeld = true;
    while (!FHeld.empty() && FAnswering && !RemoteCallsMustWaitHook()) {
        THeldCall call = std::move(FHeld.front());
        FHeld.pop_front();
        QString respond, error;
        const bool ok = Execute(call.Command, respond, error);
        call.Connection.send(ok ? call.Message.createReply(respond)
                                : call.Message.createErrorReply(Str(automation::ErrorName), error));
    }
    if (FHeld.empty()) FHeldTimer->stop();
    FRunningHeld = false;
}

// ---- the server ------------------------------------------------------------------------

TAutomationServer::TAutomationServer() = default;

TAutomationServer::~TAutomationServer()
{
    if (!FRunning) return;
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
