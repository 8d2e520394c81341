#pragma once
// Remote control: one object on the D-Bus session bus whose one method runs a
// command string through the command interpreter and returns the joined
// answers. Path /COMRC, interface org.carrow.Kestra4.ICOMRC, method
// ExecCommand(in s Command, out s Respond); a failure is the error
// org.carrow.Kestra4.Error carrying the message. Beside it, the server
// support: bus names, the registration switches and the activation file.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>

#include <optional>

#include "framework/RemoteAdmission.h"

class QDBusServiceWatcher;
class QTimer;

namespace automation {
inline constexpr const char* ServiceName = "org.carrow.Kestra4";
inline constexpr const char* InterfaceName = "org.carrow.Kestra4.ICOMRC";
inline constexpr const char* ObjectPath = "/COMRC";
inline constexpr const char* ErrorName = "org.carrow.Kestra4.Error";
}

// What held the line (the start, a step under way: RemoteAdmission.h) let go:
// the calls held get their turn. A call is asked about again only then, or
// when one of them is due to expire.
void ResumeHeldRemoteCalls();
// The window is about to act on the whole state (save or recall a setup, the
// default setup, print): a client's call that has run some of its commands is
// run to its end first, so that the action sees the state between two calls,
// never inside one. Inside a remote command it does nothing.
void FinishRemoteCallUnderWay();

class TRemoteCommandRun;

class TCOMRC : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.carrow.Kestra4.ICOMRC")

public:
    explicit TCOMRC(QObject* parent = nullptr);
    ~TCOMRC() override;

    // The call itself, without the bus: the answer, or false with the error
    // message in error.
    static bool Execute(const QString& command, QString& respond, QString& error);

    // Calls from the bus are held, unanswered, until the program's start has
    // finished: a command run before would be undone by the start's own
    // setup recall, yet answered as done. Answering releases the held calls
    // in the order they came (each gets its own answer) and runs every later
    // call at once.
    void StartAnswering();
    bool Answering() const { return !FStartHold; }

    // Every call from the bus waits in its client's queue, and runs one
    // command per turn of the event loop: between two commands the loop frees
    // what a command let go of, serves the window, and takes a signal to end,
    // so neither many calls nor one long call hold the program or its memory.
    // The clients take turns a command each, so one client cannot lock out
    // another; a client's calls run in the order it sent them, and a call
    // that sets something runs whole before another client's setting starts
    // (queries of other clients may run between its commands).
    //
    // Every call is answered before its client stops waiting (the bus's
    // reply time-out, 25 s unless the client chose another). Whether a call
    // is taken is decided when it comes, from what the queues hold and how
    // fast the program served them of late: it is taken when the turns of
    // the loop before its first command are no more than half of those
    // served in the last StartWithin, and the time of a turn of late says
    // they fit in half of it, so that it starts in time even if the turns
    // then take twice as long (after a quiet spell, a few turns are taken at
    // once). Any other call is answered busy at once. A call taken runs: it
    // is answered unrun only
    // when its turn would come too late to run a command before AnswerWithin
    // after it could start (the program was held meanwhile). A call still
    // running AnswerWithin after it could start is ended there, the rest of
    // its commands not run, and so is one whose answer, by how fast answers
    // reached their clients of late, would not reach its client before it
    // stops waiting.
    //
    // The bounds follow how long the clients wait: 25 s by default, or the
    // whole seconds in the environment variable KESTRA_REMOTE_REPLY_TIMEOUT
    // (5 to 3600) for clients that wait longer or less. StartWithin is a
    // fifth of it, AnswerWithin four fifths.
    struct TBounds {
        qint64 ClientWaitsMs = 25000;
        qint64 StartWithinMs = 5000;
        qint64 AnswerWithinMs = 20000;
    };
    static constexpr qint64 kDefaultClientWaitsMs = 25000;

    // A client's queue holds at most kMaxHeldCallsPerClient calls, all queues
    // kMaxHeldChars of text, and one call no more than that. An answer that
    // would not fit in one bus message (kMaxAnswerBytes of UTF-8) is refused
    // with an error. The calls of a client that left the bus are dropped
    // unrun, unless it asked for no answer.
    static constexpr int kMaxHeldCallsPerClient = 256;
    static constexpr qsizetype kMaxHeldChars = 16 * 1024 * 1024;
    static constexpr qsizetype kBusMessageBytes = 128 * 1024 * 1024;
    static constexpr qsizetype kMaxAnswerBytes = kBusMessageBytes - 64 * 1024;
    // The calls waiting or running are answered with an error and dropped
    // (the program ends, or its bus connection went).
    void AnswerHeldCallsWithError(const QString& error);
    int HeldCallCount() const;
    // The clients that called and have not left the bus: the one registry
    // of them, each with its calls.
    int ClientCount() const;
    QStringList ClientNames() const;
    // The client has left the bus: nobody waits for the answers of its
    // calls. False when it was not known, or gone already.
    bool DropClient(const QString& busName);
    // A new client (ClientNew) is not yet known to be on the bus.
    bool Unconfirmed(const QString& busName);
    void ConfirmClient(const QString& busName);
    // What made the calls wait may have let go.
    void ResumeHeldCalls();
    // Runs the rest of the call under way that sets something, at once.
    void FinishCallUnderWay();

public Q_SLOTS:
    void ExecCommand(const QString& Command, QString& Respond);

Q_SIGNALS:
    // A client called for the first time: its leaving is to be watched and
    // its presence confirmed.
    void ClientNew(const QString& busName);

private:
    struct THeldCall {
        QDBusConnection Connection;
        QDBusMessage Message;
        QString Command;
        double ArrivedMs = 0;
        int Commands = 1;
        bool Setting = true;
        // The turns before its first command when it was taken.
        qint64 TurnsAhead = 0;
    };
    struct TRunningCall;
    struct TClientCalls;
    // The bounds for clients that wait clientWaitsMs.
    static TBounds BoundsFor(qint64 clientWaitsMs);
    TClientCalls* ClientOf(const QString& busName, bool add);
    bool AnyCalls() const;
    void ForgetGoneClients();
    void EndRunningCall(TClientCalls& client);
    // The turns of the loop before a new call of client's gets its first.
    qint64 TurnsAhead(const TClientCalls* client, bool setting) const;
    bool CanStartInTime(qint64 turns, double now) const;
    // The answer so far, sent now, would not reach the client in time.
    bool AnswerTooLate(TRunningCall& call, double now) const;
    void NoteDelivery(const THeldCall& call, qsizetype bytes, double sentMs);
    // After this a call waiting is answered, not run.
    double LatestStartMs(const THeldCall& call) const;
    void ExpireCalls(double now);
    void ExpireWhileHeld(double now);
    bool CanStep(const TClientCalls& client) const;
    void StepClient(TClientCalls& client, const TAdmissionAnswer& admission);
    void FinishCall(TClientCalls& client, bool ok, const QString& respond, const QString& error);
    void ScheduleNextTurn();
    void RunTurn();
    static void Answer(const THeldCall& call, bool ok, const QString& respond, const QString& error);
    // Clients on the bus, in the order of their next turn.
    std::deque<std::unique_ptr<TClientCalls>> FClients;
    TClientCalls* FSettingClient = nullptr;  // whose call that sets something runs
    TClientCalls* FStepping = nullptr;       // whose command runs now
    qsizetype FHeldChars = 0;
    // From the environment when the object was made.
    TBounds FBounds;
    struct TServed;
    std::unique_ptr<TServed> FServed;
    // How long one byte of an answer took to reach its client of late, in
    // ms; negative until an answer large enough to tell was measured.
    double FDeliveryMsPerByte = -1;
    double FAnsweringSinceMs = 0;
    // Runs a turn when the first held call is due to expire.
    QTimer* FExpiryTimer = nullptr;
    bool FTurnScheduled = false;
    // The last turn found the admission saying Wait.
    bool FHeldAtGate = false;
    // Calls are taken only once the start has finished.
    std::optional<TAdmissionToken> FStartHold;
};

// The server of one program process.
class TAutomationServer : public QObject {
    Q_OBJECT

public:
    TAutomationServer();
    ~TAutomationServer() override;

    // Connects to the session bus, registers /COMRC, takes the per-process
    // name, and the common name whenever it is free (at once, or later from
    // the bus's queue). False when remote control is unavailable (no session
    // bus); then the reason is in LastError.
    bool Start();
    bool IsRunning() const { return FRunning; }
    bool OwnsCommonName() const { return FOwnsCommonName; }
    QString ProcessServiceName() const;
    const QString& LastError() const { return FLastError; }
    // The start has finished: calls held until now are run and answered.
    void StartAnswering();
    void ResumeHeldCalls();
    void FinishCallUnderWay();
    // The program ends: the calls still waiting are answered with an error.
    void AnswerHeldCallsWithError(const QString& error);

    // Clients that called and are still on the bus.
    int ClientCount() const { return FObject ? FObject->ClientCount() : 0; }
    // A process started by activation ends its message loop when its last
    // client has left the bus and no new one has called within the grace
    // time: a script that sends each command from a process of its own (and
    // so leaves after every call) keeps talking to the same program.
    void SetEndWhenLastClientLeaves(bool value) { FEndWhenLastClientLeaves = value; }
    static constexpr int kDefaultLastClientGraceMs = 30000;
    void SetLastClientGraceMs(int ms) { FLastClientGraceMs = ms < 0 ? 0 : ms; }
    int LastClientGraceMs() const { return FLastClientGraceMs; }
    // The grace after the last client is over and none came back: the
    // process is to end (also when that happened before its message loop ran).
    bool GraceOver() const { return FGraceOver; }

    // How often the program looks whether its bus connection still stands.
    static constexpr int kBusCheckMs = 1000;
    bool IsConnected() const { return FConnected; }

private:
    bool JoinBus();
    void LeaveBus();
    void CheckBus();
    QDBusConnection Bus() const;
    void OnClientNew(const QString& busName);
    void OnClientGone(const QString& busName);
    void OnGraceOver();

    QString FConnectionName;
    int FConnectionCount = 0;
    bool FConnected = false;
    QTimer* FHealthTimer = nullptr;
    TCOMRC* FObject = nullptr;
    QDBusServiceWatcher* FWatcher = nullptr;
    QTimer* FGraceTimer = nullptr;
    int FLastClientGraceMs = kDefaultLastClientGraceMs;
    bool FGraceOver = false;
    bool FRunning = false;
    bool FOwnsCommonName = false;
    bool FEndWhenLastClientLeaves = false;
    QString FLastError;
};

// The process-wide server (null until StartAutomationServer).
TAutomationServer* AutomationServer();
// Starts the server once; says once on the error stream when remote control is
// unavailable. Returns whether it runs.
bool StartAutomationServer();
void StopAutomationServer();

// ---- registration switches ----
enum class TRegistrationSwitch { None, RegServer, UnregServer, RegServerPerUser, UnregServerPerUser };
// The switch on the command line ("REGSERVER" and the others, with or without
// a leading '-' or '/', without regard to case).
TRegistrationSwitch FindRegistrationSwitch(const QStringList& params);
// "-Embedding" or "AUTOMATION": the program was started by activation.
bool IsAutomationStart(const QStringList& params);
// The activation file: per user under the XDG data folder, or system-wide.
QString ActivationFilePath(bool perUser);
// The file's text for a program file.
QString ActivationFileText(const QString& programFile);
// Writes or removes the activation file; false with a reason on failure.
bool ApplyRegistrationSwitch(TRegistrationSwitch sw, const QString& programFile, QString& error);
