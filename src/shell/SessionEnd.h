#pragma once
// The end of the desktop session: SIGTERM (logout, shutdown) and SIGINT end
// the program as the window's own close does, so the close query's saving
// steps run; a question that would need a person is answered as without one.
// The signals are caught on the event loop through a pipe, never handled in
// the signal handler itself.

// Catches SIGTERM and SIGINT from now on (once the main window exists).
void InstallSessionEndHandler();
// Gives both signals back to their default action.
void RemoveSessionEndHandler();
// What a caught signal does: closes the main window with the close query's
// questions answered unattended. Without a window the event loop just ends.
void EndSessionByClose();
