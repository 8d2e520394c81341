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
// changes it makes are the remote client's, whatever window is open.
bool RemoteCommandRunning();
