#pragma once
// The end of the desktop session: SIGTERM (logout, shutdown) and SIGINT end
// the program as the window's own close does, so the close query's saving
// steps run; a question that would need a person is answered as without one.
// The signals are caught on the event loop through a pipe, never handled in
// the signal handler itself.
//
// The main routine holds them off until the program has loaded, and the
// program catches them as its first step and until the process ends, so
// that no signal finds their default action, which would end the process at
// once whatever it was doing. A signal that comes while the program is still
// starting only notes that the session ends; the start looks at the note at
// the points where it may stop (SessionEndRequested, EndStartIfSessionEnded)
// and ends the program there, with the close steps that make sense so far.
// Until the start has finished a close saves neither the power-off setup nor
// the window position (see UserSetupInPlace in Shutdown.h). A signal that
// comes while the program closes or ends lets that go on to its exit.
//
// The close a signal asks for is never cut while it works, however long it
// takes; a process whose main thread has done no work for 20 s since the
// signal (it waits on something that does not come, as exit handlers waiting
// for a thread that is gone) is ended by the signal's default action.

// Catches SIGTERM and SIGINT for the rest of the process, and lets through
// those the main routine held off: the program's first step, before the
// application object exists.
void CatchSessionEndSignals();
// Serves the signals on the event loop from now on (the application object
// exists); a signal that came before is served as one that comes now.
// Catches them as well for a start without that first step (a start inside
// another program, as the in-process suites make).
void InstallSessionEndHandler();
// Serves them no more. The signals stay caught when the program caught them
// for the whole process; otherwise both get their default action back.
void RemoveSessionEndHandler();

// A signal asked for the end of the program (also one still in the pipe,
// which the event loop has not served yet).
bool SessionEndRequested();
// At a point of the post-show start where the program may end: when the
// session ends, ends the program (closing the main window as the user's
// close does once the instrument runs) and answers true; the start goes no
// further then.
bool EndStartIfSessionEnded();
// The start is over: from now on a signal closes the main window at once.
void SetStartFinished(bool value);

// What a caught signal does once the program runs: closes the main window
// with the close query's questions answered unattended. Without a window the
// event loop just ends. False when the window stayed open.
bool EndSessionByClose();
