#pragma once
// Windows that wait for a person: the one local modal loop of the program,
// the modal run of a dialog, and the count of such windows open now. A caller
// that runs a window some other way (a static dialog function) holds a
// TWindowWaitsForPerson while it is open. Whoever runs work that may open
// such a window (the acquisition step) reads the count before and after: a
// larger count means a person, not the program, is to act next; outside such
// work, any count above zero means the same (the remote admission refuses
// settings while a person decides, framework/RemoteAdmission.h).
class QDialog;
class QWidget;

namespace platform {

// Shows the window application-modal and serves events, timers and the
// acquisition steps among them, until the window is hidden or gone.
void ShowModalOnLocalLoop(QWidget* window);
// What a modal dialog is to the rest of the program while it is open.
enum class TModalKind {
    // It waits for a person to decide (a question, a file or print dialog):
    // it counts among the windows that wait for a person.
    WaitsForPerson,
    // A tool that edits one setting (the keypad), each of its changes a step
    // of its own, so that a change made meanwhile from elsewhere is kept
    // apart: it does not count.
    EditsOneSetting,
};
// The dialog's own modal run; returns its result.
int ExecModal(QDialog& dialog, TModalKind kind = TModalKind::WaitsForPerson);

// While it lives, a window waits for a person.
class TWindowWaitsForPerson {
public:
    TWindowWaitsForPerson();
    ~TWindowWaitsForPerson();
    TWindowWaitsForPerson(const TWindowWaitsForPerson&) = delete;
    TWindowWaitsForPerson& operator=(const TWindowWaitsForPerson&) = delete;
};
// How many windows wait for a person now (nested ones each count).
int WindowsWaitingForPerson();

} // namespace platform
