#pragma once
// The entry point for whole remote command strings, for callers outside the
// framework (the automation object). Setup lines and undo reach the same
// interpreter through the command tree.
#include <QString>

// Executes a remote command string on the root and returns the joined answers.
// Failures (an empty command in the string, a handler's conversion or range
// error) propagate as EKestraError; without a command tree it is an assertion.
QString ExecuteRemoteCommandString(const QString& Command);

// True while a remote command string runs (nested strings included): the
// changes it makes are the remote client's, whatever window is open. No
// window that waits for a person may open then: it would wait inside the
// call for no one, and the client would never get its answer.
bool RemoteCommandRunning();

// For a window that cannot be done without a person: while a remote command
// runs, raises the command's error "<what> needs a user at the window ...";
// otherwise nothing.
void RefuseWindowInRemoteCommand(const QString& what);
