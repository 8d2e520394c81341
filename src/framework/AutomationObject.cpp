#include "framework/AutomationObject.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

#include "common/IniFileDot.h"
#include "framework/Interpreter.h"
#include "framework/LanguageStrings.h"
#include "platform/Errors.h"
#include "platform/FileAccess.h"
#include "platform/Retire.h"
#include "platform/Services.h"
#include "platform/UserPaths.h"

namespace {

// The server the program's close stops. One still held when the process
// exits without that close (exit() called from elsewhere, as the display
// platform does when its connection broke) is left to the end of the
// process: its bus objects, destroyed in the exit handlers, would wait for
// the bus's thread, which is gone by then.
struct TServerHolder {
    std::unique_ptr<TAutomationServer> Server;
    ~TServerHolder() { Abandoned = Server.release(); }
    static inline TAutomationServer* Abandoned = nullptr;
};

std::unique_ptr<TAutomationServer>& ServerHolder()
{
    static TServerHolder holder;
    return holder.Server;
}

QString Str(const char* s) { return QString::fromLatin1(s); }

} // namespace

// ---- the object --------------------------------------------------------------------------

namespace {
// How long the program's clients wait for an answer: the variable's whole
// seconds, or the bus's default. A value the program cannot take is said on
// the error stream, and the default holds.
qint64 ClientWaitsMs()
{
    const QByteArray text = qgetenv("KESTRA_REMOTE_REPLY_TIMEOUT").trimmed();
    if (text.isEmpty()) return TCOMRC::kDefaultClientWaitsMs;
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (ok && seconds >= 5 && seconds <= 3600) return qint64(seconds) * 1000;
    std::fprintf(stderr,
                 "KESTRA_REMOTE_REPLY_TIMEOUT=%s is not a whole number of seconds from 5 to 3600; remote calls are "
                 "bounded for clients that wait %lld s\n",
                 text.constData(), static_cast<long long>(TCOMRC::kDefaultClientWaitsMs / 1000));
    return TCOMRC::kDefaultClientWaitsMs;
}
} // namespace

TCOMRC::TBounds TCOMRC::BoundsFor(qint64 clientWaitsMs)
{
    return {clientWaitsMs, clientWaitsMs / 5, clientWaitsMs * 4 / 5};
}

TCOMRC::TCOMRC(QObject* parent)
    : QObject(parent), FBounds(BoundsFor(ClientWaitsMs())), FServed(std::make_unique<TServed>(double(FBounds.StartWithinMs)))
{
    FStartHold.emplace(TLineHolder::Start);
}

bool TCOMRC::Execute(const QString& command, QString& respond, QString& error)
{
    respond.clear();
    try {
        respond = ExecuteRemoteCommandString(command);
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

namespace {
// Through the message table, with its "%s" or "%d" filled in.
template <class... A>
QString Message(const char* id, const A&... values)
{
    return FillPercentS(GetS(QString::fromLatin1(id)), {TFormatArg(values)...});
}

} // namespace

namespace {
// Bytes of the text in UTF-8, as the bus carries it (a lone surrogate goes
// as the replacement character), counted without building the bytes: an
// answer near the bound is measured after every command.
qsizetype Utf8Bytes(QStringView s)
{
    qsizetype bytes = s.size();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) continue;
        if (c < 0x800) bytes += 1;
        else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
            bytes += 2;
            ++i;
        } else bytes += 2;
    }
    return bytes;
}

// The refusal of an answer that would not fit in one bus message.
QString AnswerTooLarge()
{
    return Message("RemoteAnswerTooLarge_d", TCOMRC::kBusMessageBytes / (1024 * 1024));
}

// A refusal in the middle of a call says what of it was done.
QString WithCommandsDone(const QString& error, int done)
{
    return done > 0 ? error + QLatin1Char('\n') + Message("RemoteCallPartlyDone_d", done) : error;
}
} // namespace

// How fast the commands waiting are served: the time from one command's end
// to the next one's while commands waited (the turns of the loop between
// them, with what the window, the acquisition and the calls coming in cost,
// are part of every wait), and when each command of late ended.
struct TCOMRC::TServed {
    // Turns measured for the mean, and for the mean of the last few, which
    // a spell of slow turns raises at once. A call is taken when the mean
    // says it can start in time, so the mean must not follow the noise of
    // single turns: taken just when a noisy mean dips, calls would be taken
    // that the program then cannot serve.
    static constexpr std::size_t kTurns = 64;
    static constexpr std::size_t kRecentTurns = 8;
    // Before anything was measured.
    static constexpr double kFirstTurnMs = 10;
    // Ends are kept for this long.
    explicit TServed(double windowMs) : WindowMs(windowMs) {}
    const double WindowMs;
    std::deque<double> Turns;
    double Sum = 0;
    std::deque<double> Ends;
    double LastEnd = -1;
    // How long calls waited of late for each turn that was before them when
    // they were taken: what the turns measured leave out (the turns other
    // clients took meanwhile, a loop slowed by what came after) shows here.
    double WaitPerTurn = 0;

    void Note(double startedMs, double endedMs, double longestTurnMs)
    {
        double turn = endedMs - startedMs;
        if (LastEnd >= 0) turn = std::max(turn, endedMs - LastEnd);
        // One command that ran a procedure of its own (an autoscale) says
        // little of the next.
        turn = std::clamp(turn, 0.0, longestTurnMs);
        Turns.push_back(turn);
        Sum += turn;
        if (Turns.size() > kTurns) {
            Sum -= Turns.front();
            Turns.pop_front();
        }
        Ends.push_back(endedMs);
        EndedAfter(endedMs - WindowMs);
        LastEnd = endedMs;
    }
    // Nothing waits: the time until the next command comes is no turn.
    void Idle() { LastEnd = -1; }
    void NoteStart(double waitedMs, qint64 turnsAhead)
    {
        // A call with few turns before it says more of the noise of one turn.
        if (turnsAhead < 4) return;
        WaitPerTurn += (waitedMs / double(turnsAhead) - WaitPerTurn) / 8;
    }
    double MsPerTurn() const
    {
        if (Turns.empty()) return kFirstTurnMs;
        const std::size_t recent = std::min(kRecentTurns, Turns.size());
        double recentSum = 0;
        for (std::size_t i = Turns.size() - recent; i < Turns.size(); ++i) recentSum += Turns[i];
        return std::max({Sum / double(Turns.size()), recentSum / double(recent), WaitPerTurn, 0.01});
    }
    // Commands that ended after since, which lies at most WindowMs back.
    qint64 EndedAfter(double since)
    {
        while (!Ends.empty() && Ends.front() <= since) Ends.pop_front();
        return qint64(Ends.size());
    }
};

struct TCOMRC::TRunningCall {
    explicit TRunningCall(THeldCall call) : Call(std::move(call)) {}
    THeldCall Call;
    std::unique_ptr<TRemoteCommandRun> Run;
    double StartedMs = 0;
    qsizetype AnswerChars = 0;
    qsizetype AnswerBytes = 0;
    // ms a byte of this answer takes to convert for the bus, measured once
    // the answer is large enough to take long to deliver.
    double ConversionMsPerByte = -1;
    // Answered or given up while its command ran: it ends when the command
    // returns, without another answer.
    bool Abandoned = false;
    // Commands not yet run.
    qint64 Remaining() const { return Run ? std::max<qint64>(Call.Commands - Run->Done(), 0) : Call.Commands; }
};

struct TCOMRC::TClientCalls {
    QString Name;
    std::deque<THeldCall> Waiting;
    std::unique_ptr<TRunningCall> Running;
    // Commands still to run: the rest of the running call and the calls waiting.
    qint64 Steps = 0;
    // Known to be on the bus (a new client's calls wait until it is).
    bool Confirmed = true;
    // Left the bus: forgotten once its last command has returned.
    bool Gone = false;
    bool Idle() const { return Waiting.empty() && !Running; }
};

TCOMRC::~TCOMRC() = default;

int TCOMRC::ClientCount() const
{
    return int(std::count_if(FClients.begin(), FClients.end(), [](const auto& c) { return !c->Gone; }));
}

QStringList TCOMRC::ClientNames() const
{
    QStringList names;
    for (const auto& c : FClients)
        if (!c->Gone) names << c->Name;
    return names;
}

bool TCOMRC::AnyCalls() const
{
    return std::any_of(FClients.begin(), FClients.end(), [](const auto& c) { return !c->Idle(); });
}

int TCOMRC::HeldCallCount() const
{
    int n = 0;
    for (const auto& c : FClients) n += int(c->Waiting.size()) + (c->Running ? 1 : 0);
    return n;
}

TCOMRC::TClientCalls* TCOMRC::ClientOf(const QString& busName, bool add)
{
    for (const auto& c : FClients)
        if (c->Name == busName) return c.get();
    if (!add) return nullptr;
    FClients.push_back(std::make_unique<TClientCalls>());
    FClients.back()->Name = busName;
    return FClients.back().get();
}

qint64 TCOMRC::TurnsAhead(const TClientCalls* client, bool setting) const
{
    // The clients take turns a command each: before this call's first
    // command, every other client runs at most as many commands as this
    // client still has before it, plus one.
    const qint64 ahead = client ? client->Steps : 0;
    qint64 turns = ahead;
    for (const auto& c : FClients)
        if (c.get() != client) turns += std::min(c->Steps, ahead + 1);
    // A setting waits, besides, for the end of another client's setting.
    if (setting && FSettingClient && FSettingClient != client && FSettingClient->Running)
        turns += FSettingClient->Running->Remaining();
    return turns;
}

namespace {
// Turns taken at once after a quiet spell.
constexpr double kQuietTurns = 32;
} // namespace

bool TCOMRC::CanStartInTime(qint64 turns, double now) const
{
    if (turns == 0) return true;
    // On a loaded machine the turns of the loop slow down and speed up
    // severalfold within seconds (and a flood that stops changes what a
    // turn costs): a call taken is to start within StartWithin even if its
    // turns take twice as long as they did of late.
    const double within = double(FBounds.StartWithinMs) / 2;
    const double ms = FServed->MsPerTurn();
    // What was served of late is what the program has shown it serves: a
    // flood that sets in after a quiet spell slows every turn many times
    // over (its calls come in between), and the turns measured before it
    // would promise too much. A few turns are taken at once.
    const double served = double(FServed->EndedAfter(now - 2 * within)) / 2;
    const double shown = std::max(served, std::min(within / 4 / ms, kQuietTurns));
    return double(turns) <= shown && double(turns) * ms <= within;
}

void TCOMRC::ExecCommand(const QString& Command, QString& Respond)
{
    if (!calledFromDBus()) {
        QString error;
        Execute(Command, Respond, error);
        return;
    }
    const QString client = message().service();
    // A client new to the server: its calls wait until it is known to be
    // still on the bus (ConfirmClient) or gone (DropClient).
    TClientCalls* own = ClientOf(client, false);
    if ((!own || own->Gone) && !client.isEmpty()) {
        own = ClientOf(client, true);
        own->Gone = false;
        own->Confirmed = false;
        Q_EMIT ClientNew(client);
    }
    // Too long to hold is too long to run: trying again does not help.
    if (Command.size() > kMaxHeldChars) {
        sendErrorReply(Str(automation::ErrorName), Message("RemoteCallTooLong_d", kMaxHeldChars));
        return;
    }
    // Read as its run will read it: what it costs, and whether it sets something.
    const TRemoteCommandRun::TShape shape = TRemoteCommandRun::ShapeOf(Command);
    const qint64 ahead = TurnsAhead(own, shape.Setting);
    if ((own && int(own->Waiting.size()) >= kMaxHeldCallsPerClient) || FHeldChars + Command.size() > kMaxHeldChars ||
        (Answering() && !CanStartInTime(ahead, MonotonicMs()))) {
        sendErrorReply(Str(automation::ErrorName), Message("RemoteBusy_d", FBounds.StartWithinMs / 1000));
        return;
    }
    setDelayedReply(true);
    own = ClientOf(client, true);
    own->Waiting.push_back({connection(), message(), Command, MonotonicMs(), shape.Commands, shape.Setting, ahead});
    own->Steps += shape.Commands;
    FHeldChars += Command.size();
    ScheduleNextTurn();
}

void TCOMRC::Answer(const THeldCall& call, bool ok, const QString& respond, const QString& error)
{
    if (!call.Message.isReplyRequired()) return;
    call.Connection.send(ok ? call.Message.createReply(respond)
                            : call.Message.createErrorReply(Str(automation::ErrorName), error));
}

void TCOMRC::StartAnswering()
{
    if (Answering()) return;
    FStartHold.reset();
    FAnsweringSinceMs = MonotonicMs();
    ScheduleNextTurn();
}

void TCOMRC::ScheduleNextTurn()
{
    // One command a turn: what the last one retired is freed, and timers,
    // the window and a signal to end are served before the next runs.
    if (FTurnScheduled || !AnyCalls()) return;
    FTurnScheduled = true;
    platform::PostToEventLoop(this, [this] {
        FTurnScheduled = false;
        RunTurn();
    });
}

double TCOMRC::LatestStartMs(const THeldCall& call) const
{
    // Until the start has finished, a call waits as long as its client does.
    const double latest = call.ArrivedMs + double(FBounds.ClientWaitsMs);
    if (!Answering()) return latest;
    // Once answering, a call that can still run a round of the clients'
    // turns before it must be answered starts; a long one is then ended
    // there, saying how much of it was done.
    const double could = std::max(call.ArrivedMs, FAnsweringSinceMs);
    const auto calling = std::count_if(FClients.begin(), FClients.end(), [](const auto& c) { return !c->Idle(); });
    const double round = FServed->MsPerTurn() * double(std::max<std::ptrdiff_t>(calling, 1));
    return std::min(latest, could + double(FBounds.AnswerWithinMs) - round);
}

void TCOMRC::ExpireCalls(double now)
{
    // Calls whose turn did not come in time are answered so, and not run: a
    // client told its save failed must not find the file written afterwards.
    for (const auto& c : FClients) {
        while (!c->Waiting.empty()) {
            const THeldCall& call = c->Waiting.front();
            if (now <= LatestStartMs(call)) break;
            const double could = Answering() ? std::max(call.ArrivedMs, FAnsweringSinceMs) : call.ArrivedMs;
            Answer(call, false, QString(), Message("RemoteCallExpired_d", qint64(std::max(now - could, 0.0) / 1000)));
            FHeldChars -= call.Command.size();
            c->Steps -= call.Commands;
            c->Waiting.pop_front();
        }
    }
    ForgetGoneClients();
}

void TCOMRC::ExpireWhileHeld(double now)
{
    // Each client's first call waits longest.
    double due = -1;
    for (const auto& c : FClients) {
        if (c->Waiting.empty()) continue;
        const double expires = LatestStartMs(c->Waiting.front());
        if (due < 0 || expires < due) due = expires;
    }
    if (due < 0) return;
    if (!FExpiryTimer) {
        FExpiryTimer = new QTimer(this);
        FExpiryTimer->setSingleShot(true);
        connect(FExpiryTimer, &QTimer::timeout, this, &TCOMRC::RunTurn);
    }
    // Just past the bound, which ExpireCalls checks with a strict comparison.
    FExpiryTimer->start(int(std::clamp(std::ceil(due - now) + 1, 0.0, double(FBounds.ClientWaitsMs + 1))));
}

void TCOMRC::ResumeHeldCalls()
{
    if (!FHeldAtGate) return;
    FHeldAtGate = false;
    ScheduleNextTurn();
}

void TCOMRC::FinishCallUnderWay()
{
    // From inside a command (a procedure's own loop) the call cannot go on
    // here; only one call that sets something runs at a time.
    if (FStepping || RemoteCommandRunning()) return;
    TClientCalls* client = FSettingClient;
    if (!client || !client->Running || !client->Running->Run || client->Running->Run->Done() == 0) return;
    // A step's exchange with the instrument is not cut into for it either;
    // the window acts between steps.
    while (client->Running && !FStepping) {
        const TAdmissionAnswer admission = AskRemoteAdmission();
        if (admission.Kind == TAdmission::Wait) break;
        StepClient(*client, admission);
    }
    ForgetGoneClients();
    ScheduleNextTurn();
}

void TCOMRC::ForgetGoneClients()
{
    std::erase_if(FClients, [this](const std::unique_ptr<TClientCalls>& c) {
        if (!c->Gone || !c->Idle() || c.get() == FStepping) return false;
        if (FSettingClient == c.get()) FSettingClient = nullptr;
        return true;
    });
}

void TCOMRC::EndRunningCall(TClientCalls& client)
{
    if (!client.Running) return;
    client.Steps -= client.Running->Remaining();
    client.Running.reset();
    if (FSettingClient == &client) FSettingClient = nullptr;
}

bool TCOMRC::CanStep(const TClientCalls& client) const
{
    if (client.Running) return true;
    if (!client.Confirmed) return false;
    if (client.Waiting.empty()) return false;
    // A setting starts once no other client's setting runs.
    return !client.Waiting.front().Setting || !FSettingClient || FSettingClient == &client;
}

void TCOMRC::RunTurn()
{
    const double now = MonotonicMs();
    ExpireCalls(now);
    if (!AnyCalls()) return;
    // A command may run a procedure whose loop turns while it runs: the
    // commands behind it wait for its end, and a call whose turn cannot
    // come in time is answered meanwhile, when it is due.
    if (FStepping) {
        ExpireWhileHeld(now);
        return;
    }
    const TAdmissionAnswer admission = AskRemoteAdmission();
    FHeldAtGate = admission.Kind == TAdmission::Wait;
    if (FHeldAtGate) {
        // Asked again when the start or the step ends (ResumeHeldCalls), or
        // when a call is due to expire; the wait costs no turn of the loop.
        ExpireWhileHeld(now);
        return;
    }
    if (FExpiryTimer) FExpiryTimer->stop();
    for (std::size_t i = 0; i < FClients.size(); ++i) {
        if (!CanStep(*FClients[i])) continue;
        // The client served goes to the back of the line.
        std::unique_ptr<TClientCalls> served = std::move(FClients[i]);
        FClients.erase(FClients.begin() + std::ptrdiff_t(i));
        FClients.push_back(std::move(served));
        TClientCalls* client = FClients.back().get();
        StepClient(*client, admission);
        ForgetGoneClients();
        break;
    }
    if (!AnyCalls()) FServed->Idle();
    ScheduleNextTurn();
}

void TCOMRC::StepClient(TClientCalls& client, const TAdmissionAnswer& admission)
{
    if (!client.Running) {
        auto running = std::make_unique<TRunningCall>(std::move(client.Waiting.front()));
        client.Waiting.pop_front();
        FHeldChars -= running->Call.Command.size();
        running->StartedMs = std::max(running->Call.ArrivedMs, FAnsweringSinceMs);
        FServed->NoteStart(MonotonicMs() - running->StartedMs, running->Call.TurnsAhead);
        client.Running = std::move(running);
        if (client.Running->Call.Setting) FSettingClient = &client;
        try {
            client.Running->Run = std::make_unique<TRemoteCommandRun>(client.Running->Call.Command);
        } catch (const EKestraError& e) {
            FinishCall(client, false, QString(), e.Message());
            return;
        }
    }
    TRunningCall& call = *client.Running;
    TRemoteCommandRun& run = *call.Run;
    const double started = MonotonicMs();
    if (started - call.StartedMs > FBounds.AnswerWithinMs) {
        FinishCall(client, false, QString(),
                   WithCommandsDone(Message("RemoteCallCut_d", FBounds.AnswerWithinMs / 1000), run.Done()));
        return;
    }
    if (!run.NextIsQuery() && admission.RefusesSettings()) {
        FinishCall(client, false, QString(), WithCommandsDone(admission.SettingRefusal(), run.Done()));
        return;
    }
    bool ok = true;
    QString error;
    const qint64 before = call.Remaining();
    FStepping = &client;
    try {
        run.RunNext();
    } catch (const EKestraError& e) {
        ok = false;
        error = e.Message();
    } catch (const std::exception& e) {
        ok = false;
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        ok = false;
        error = QStringLiteral("Unknown exception");
    }
    FStepping = nullptr;
    client.Steps -= before - call.Remaining();
    const double ended = MonotonicMs();
    FServed->Note(started, ended, double(FBounds.StartWithinMs) / 4);
    if (call.Abandoned) {
        EndRunningCall(client);
        return;
    }
    if (!ok) {
        FinishCall(client, false, QString(), error);
        return;
    }
    // The answer is measured as it grows: one that would not fit in a bus
    // message is refused before the program builds the rest of it.
    const QString& answer = run.Answer();
    call.AnswerBytes += Utf8Bytes(QStringView(answer).sliced(std::min(call.AnswerChars, answer.size())));
    call.AnswerChars = answer.size();
    if (call.AnswerBytes > kMaxAnswerBytes) {
        FinishCall(client, false, QString(), WithCommandsDone(AnswerTooLarge(), run.Done()));
        return;
    }
    if (AnswerTooLate(call, ended)) {
        FinishCall(client, false, QString(),
                   WithCommandsDone(Message("RemoteAnswerTooLate_d_d", (call.AnswerBytes + (1 << 20) - 1) >> 20,
                                            FBounds.ClientWaitsMs / 1000),
                                    run.Done()));
        return;
    }
    if (!run.AtEnd()) return;
    const qsizetype bytes = call.AnswerBytes;
    const THeldCall held = call.Call;
    const double sent = MonotonicMs();
    FinishCall(client, true, run.TakeAnswer(), QString());
    NoteDelivery(held, bytes, sent);
}

namespace {
// An answer below this many bytes reaches its client in no time.
constexpr qsizetype kQuickAnswerBytes = 1 << 20;
// Until an answer's delivery was measured: how many times as long as the
// program takes to convert an answer for the bus it takes to reach the
// client (the program's conversion and sending, the bus's reading, checking
// and passing on, the client's reading and converting), with room for a
// loaded machine.
constexpr double kDeliveryPerConversion = 32;
} // namespace

bool TCOMRC::AnswerTooLate(TRunningCall& call, double now) const
{
    if (call.AnswerBytes < kQuickAnswerBytes) return false;
    double msPerByte = FDeliveryMsPerByte;
    if (msPerByte < 0) {
        if (call.ConversionMsPerByte < 0) {
            const QString& answer = call.Run->Answer();
            const QStringView tail = QStringView(answer).last(std::min<qsizetype>(answer.size(), 256 * 1024));
            const double from = MonotonicMs();
            const qsizetype bytes = tail.toUtf8().size();
            call.ConversionMsPerByte = (MonotonicMs() - from) / double(std::max<qsizetype>(bytes, 1));
        }
        msPerByte = kDeliveryPerConversion * call.ConversionMsPerByte;
    }
    // The client's wait began before the call came; a tenth of it is left
    // for that and for the estimate's error.
    return now + msPerByte * double(call.AnswerBytes) > call.StartedMs + 0.9 * double(FBounds.ClientWaitsMs);
}

void TCOMRC::NoteDelivery(const THeldCall& call, qsizetype bytes, double sentMs)
{
    if (bytes < kQuickAnswerBytes || !call.Message.isReplyRequired()) return;
    // The bus answers a ping only once it has read and passed on what this
    // connection sent before it: the answer. The client then reads it as the
    // bus did, in about as long again.
    const QDBusMessage ping =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusConnection connection = call.Connection;
    const QDBusPendingCall pending = connection.asyncCall(ping, int(FBounds.ClientWaitsMs));
    auto* watch = new QDBusPendingCallWatcher(pending, this);
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this, bytes, sentMs](QDBusPendingCallWatcher* w) {
        if (!w->isError()) FDeliveryMsPerByte = 2 * (MonotonicMs() - sentMs) / double(bytes);
        platform::RetireObject(w);
    });
}

void TCOMRC::FinishCall(TClientCalls& client, bool ok, const QString& respond, const QString& error)
{
    if (!client.Running) return;
    Answer(client.Running->Call, ok, respond, error);
    EndRunningCall(client);
}

bool TCOMRC::DropClient(const QString& busName)
{
    TClientCalls* client = ClientOf(busName, false);
    if (!client || client->Gone) return false;
    client->Gone = true;
    // Nobody waits for the answers; calls sent without wanting one still run.
    for (auto it = client->Waiting.begin(); it != client->Waiting.end();) {
        if (!it->Message.isReplyRequired()) {
            ++it;
            continue;
        }
        FHeldChars -= it->Command.size();
        client->Steps -= it->Commands;
        it = client->Waiting.erase(it);
    }
    if (client->Running && client->Running->Call.Message.isReplyRequired()) {
        if (FStepping == client) client->Running->Abandoned = true;
        else EndRunningCall(*client);
    }
    ForgetGoneClients();
    return true;
}

bool TCOMRC::Unconfirmed(const QString& busName)
{
    const TClientCalls* client = ClientOf(busName, false);
    return client && !client->Gone && !client->Confirmed;
}

void TCOMRC::ConfirmClient(const QString& busName)
{
    if (TClientCalls* client = ClientOf(busName, false)) client->Confirmed = true;
    ScheduleNextTurn();
}

void TCOMRC::AnswerHeldCallsWithError(const QString& error)
{
    for (const auto& c : FClients) {
        for (const THeldCall& call : c->Waiting) {
            Answer(call, false, QString(), error);
            FHeldChars -= call.Command.size();
            c->Steps -= call.Commands;
        }
        c->Waiting.clear();
        if (!c->Running || c->Running->Abandoned) continue;
        const int done = c->Running->Run ? c->Running->Run->Done() : 0;
        Answer(c->Running->Call, false, QString(), WithCommandsDone(error, done));
        // A command under way ends first; its call goes then.
        if (c.get() == FStepping) c->Running->Abandoned = true;
        else EndRunningCall(*c);
    }
    ForgetGoneClients();
}

// ---- the server ------------------------------------------------------------------------

TAutomationServer::TAutomationServer() = default;

TAutomationServer::~TAutomationServer()
{
    if (!FRunning) return;
    // The replies go out before the names are given up: giving them up waits
    // for the bus, which takes what this connection sent before.
    AnswerHeldCallsWithError(Message("RemoteCallProgramEnding"));
    LeaveBus();
}

QString TAutomationServer::ProcessServiceName() const
{
    return Str(automation::ServiceName) + QStringLiteral(".pid") + QString::number(QCoreApplication::applicationPid());
}

QDBusConnection TAutomationServer::Bus() const { return QDBusConnection(FConnectionName); }

bool TAutomationServer::Start()
{
    if (FRunning) return true;
    if (!JoinBus()) return false;
    FRunning = true;
    // The bus may go (its daemon restarted, or it dropped the connection):
    // the program says so and offers its names again once it can.
    FHealthTimer = new QTimer(this);
    FHealthTimer->setInterval(kBusCheckMs);
    connect(FHealthTimer, &QTimer::timeout, this, &TAutomationServer::CheckBus);
    FHealthTimer->start();
    return true;
}

namespace {
// The session bus's address for a bus that was restarted: the same, without
// the identity of the bus that went, which a new bus at the same place does
// not have.
QString RestartedBusAddress()
{
    QStringList parts;
    for (const QString& part : qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").split(QLatin1Char(',')))
        if (!part.startsWith(QLatin1String("guid="))) parts << part;
    return parts.join(QLatin1Char(','));
}
} // namespace

bool TAutomationServer::JoinBus()
{
    // A connection of its own, so that one that was lost can be given up
    // and made again.
    FConnectionName = QStringLiteral("kestra4-remote-%1").arg(++FConnectionCount);
    QDBusConnection bus = FConnectionCount == 1 ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, FConnectionName)
                                                : QDBusConnection::connectToBus(RestartedBusAddress(), FConnectionName);
    if (!bus.isConnected()) {
        FLastError = bus.lastError().message();
        if (FLastError.isEmpty()) FLastError = QStringLiteral("no session bus");
        QDBusConnection::disconnectFromBus(FConnectionName);
        return false;
    }
    if (!FObject) {
        FObject = new TCOMRC(this);
        connect(FObject, &TCOMRC::ClientNew, this, &TAutomationServer::OnClientNew);
    }
    if (!bus.registerObject(Str(automation::ObjectPath), FObject, QDBusConnection::ExportAllSlots)) {
        FLastError = QStringLiteral("the object path is taken");
        QDBusConnection::disconnectFromBus(FConnectionName);
        return false;
    }
    if (!bus.registerService(ProcessServiceName())) {
        FLastError = bus.lastError().message();
        bus.unregisterObject(Str(automation::ObjectPath));
        QDBusConnection::disconnectFromBus(FConnectionName);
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
    if (!FWatcher) {
        FWatcher = new QDBusServiceWatcher(this);
        FWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(FWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &TAutomationServer::OnClientGone);
    }
    FWatcher->setWatchedServices({});
    FWatcher->setConnection(bus);
    FConnected = true;
    return true;
}

void TAutomationServer::LeaveBus()
{
    QDBusConnection bus = Bus();
    if (bus.isConnected()) {
        bus.unregisterObject(Str(automation::ObjectPath));
        // Held or waited for: either way this process gives it up.
        bus.unregisterService(Str(automation::ServiceName));
        bus.unregisterService(ProcessServiceName());
    }
    QDBusConnection::disconnectFromBus(FConnectionName);
    FConnected = false;
    FOwnsCommonName = false;
}

void TAutomationServer::CheckBus()
{
    if (FConnected) {
        if (Bus().isConnected()) return;
        std::fprintf(stderr, "%s\n", Message("RemoteBusLost").toLocal8Bit().constData());
        // Nobody can be answered on the connection that went; its clients
        // are gone with it.
        AnswerHeldCallsWithError(Message("RemoteBusLost"));
        LeaveBus();
        if (FObject)
            for (const QString& c : FObject->ClientNames()) OnClientGone(c);
    }
    if (JoinBus()) std::fprintf(stderr, "%s\n", Message("RemoteBusBack").toLocal8Bit().constData());
}

void TAutomationServer::OnClientNew(const QString& busName)
{
    if (FGraceTimer) FGraceTimer->stop();
    FGraceOver = false;
    FWatcher->addWatchedService(busName);
    // The call may have waited in the program's input while its client left
    // the bus: the client counts, and its calls run, only once it is known to
    // be there now that its leaving is watched.
    QDBusPendingCall pending = Bus().interface()->asyncCall(QStringLiteral("NameHasOwner"), busName);
    auto* watch = new QDBusPendingCallWatcher(pending, this);
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this, busName](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<bool> reply = *w;
        platform::RetireObject(w);
        if (!FObject || !FObject->Unconfirmed(busName)) return;
        if (!reply.isError() && !reply.value()) OnClientGone(busName);
        else FObject->ConfirmClient(busName);
    });
}

void TAutomationServer::OnClientGone(const QString& busName)
{
    if (!FObject || !FObject->DropClient(busName)) return;
    if (FWatcher) FWatcher->removeWatchedService(busName);
    if (ClientCount() > 0 || !FEndWhenLastClientLeaves) return;
    if (!FGraceTimer) {
        FGraceTimer = new QTimer(this);
        FGraceTimer->setSingleShot(true);
        connect(FGraceTimer, &QTimer::timeout, this, &TAutomationServer::OnGraceOver);
    }
    FGraceTimer->start(FLastClientGraceMs);
}

void TAutomationServer::OnGraceOver()
{
    if (ClientCount() > 0 || !FEndWhenLastClientLeaves) return;
    FGraceOver = true;
    QCoreApplication::quit();
}

void TAutomationServer::StartAnswering()
{
    if (FObject) FObject->StartAnswering();
}

void TAutomationServer::ResumeHeldCalls()
{
    if (FObject) FObject->ResumeHeldCalls();
}

void ResumeHeldRemoteCalls()
{
    if (TAutomationServer* server = AutomationServer()) server->ResumeHeldCalls();
}

void TAutomationServer::FinishCallUnderWay()
{
    if (FObject) FObject->FinishCallUnderWay();
}

void FinishRemoteCallUnderWay()
{
    if (TAutomationServer* server = AutomationServer()) server->FinishCallUnderWay();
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
