#pragma once
// Whether a remote client's command may run now: one answer, asked once
// before each command's turn. What holds the line registers here for as long
// as it does, as a scope token released by its destructor: the program's
// start (until it has finished), an acquisition step under way, a procedure
// holding its frame. A window that waits for a person holds a
// platform::TWindowWaitsForPerson (src/platform/ModalLoop.h), which the
// admission reads: the platform lies below.
#include <QString>
#include <functional>

enum class TAdmission {
    // The command runs.
    Run,
    // Nothing runs: the start has not finished, or a step's exchange with
    // the instrument is under way. The calls keep their places and are asked
    // again when the holder lets go.
    Wait,
    // A window waits for a person: queries run, a setting is refused with an
    // error naming the window (Reason: its title).
    QueriesOnly,
    // A procedure holds the settings: queries run, a setting is refused with
    // Reason, which names the procedure.
    Refuse,
};

struct TAdmissionAnswer {
    TAdmission Kind = TAdmission::Run;
    QString Reason;
    // Whether a setting is refused now, and the error it gets.
    bool RefusesSettings() const { return Kind == TAdmission::QueriesOnly || Kind == TAdmission::Refuse; }
    QString SettingRefusal() const;
};

// The one question.
TAdmissionAnswer AskRemoteAdmission();

// What holds the line while its token lives.
enum class TLineHolder {
    // Calls are held unanswered until the program's start has finished: a
    // command run earlier would be undone by the start's own setup recall.
    Start,
    // An acquisition step serves events while it waits for the instrument:
    // a command would cut into its exchange. A window a person is to answer
    // that opens during the step (one more than when the step began) lets
    // queries in, since nothing is exchanged while it waits.
    Step,
    // A procedure that puts back at its end what it set: a setting made
    // meanwhile could be taken back by that end.
    Procedure,
};

class TAdmissionToken {
public:
    // Reason gives a Procedure's refusal, worded when a setting asks.
    explicit TAdmissionToken(TLineHolder holder, std::function<QString()> reason = {});
    // The line is let go; calls that waited for a step get their turn.
    ~TAdmissionToken();
    TAdmissionToken(const TAdmissionToken&) = delete;
    TAdmissionToken& operator=(const TAdmissionToken&) = delete;

private:
    friend TAdmissionAnswer AskRemoteAdmission();
    TLineHolder FHolder;
    std::function<QString()> FReason;
    // The windows waiting for a person when the token was taken.
    int FWindowsBefore;
};
