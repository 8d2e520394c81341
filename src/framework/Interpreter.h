#pragma once
// The entry point for whole remote command strings, for callers outside the
// framework (the automation object), and the error of a setup replay that
// failed on a line. Setup lines and undo reach the same interpreter through
// the command tree.
#include <QString>
#include <memory>

#include "platform/Errors.h"

class TCommandStringRun;

// Executes a remote command string on the root and returns the joined answers.
// Failures (an empty command in the string, a handler's conversion or range
// error) propagate as EKestraError; without a command tree it is an assertion.
QString ExecuteRemoteCommandString(const QString& Command);

// A remote client's command string run one command at a time on the root,
// each command as the whole string would run it (RemoteCommandRunning is true
// during the command, and nobody at the window is asked). Between two
// commands the event loop may turn; a run whose tree was replaced meanwhile
// fails on its next command.
class TRemoteCommandRun {
public:
    explicit TRemoteCommandRun(const QString& Command);
    ~TRemoteCommandRun();
    TRemoteCommandRun(const TRemoteCommandRun&) = delete;
    TRemoteCommandRun& operator=(const TRemoteCommandRun&) = delete;
    // What a string asks for, read as its run reads it: how many commands
    // it holds (what it costs in turns) and whether any of them sets
    // something (a string without a query counts as a setting).
    struct TShape {
        int Commands = 0;
        bool Setting = true;
    };
    static TShape ShapeOf(const QString& Command);
    bool AtEnd() const;
    bool NextIsQuery() const;
    // Runs the next command; failures propagate as EKestraError.
    void RunNext();
    int Done() const;
    const QString& Answer() const;
    QString TakeAnswer();

private:
    std::unique_ptr<TCommandStringRun> FRun;
    int FGeneration;
};

// True while a remote command string runs (nested strings included): the
// changes it makes are the remote client's, whatever window is open. No
// window that waits for a person may open then: it would wait inside the
// call for no one, and the client would never get its answer.
bool RemoteCommandRunning();

// For a window that cannot be done without a person: while a remote command
// runs, raises the command's error "<what> needs a user at the window ...";
// otherwise nothing.
void RefuseWindowInRemoteCommand(const QString& what);

// A setup replay that failed on a line: the message names the line (its
// number in the replayed list, counted from 1, and its text, cut when long)
// and the reason. Before it was raised, the settings in force before the
// replay were set again; Restored tells whether every one of them took.
class ESetupLineFailed : public EKestraError {
public:
    ESetupLineFailed(const QString& message, bool restored) : EKestraError(message), FRestored(restored) {}
    bool Restored() const { return FRestored; }

private:
    bool FRestored;
};
