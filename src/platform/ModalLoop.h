#pragma once
// Windows that wait for a person: the one local modal loop of the program,
// the modal run of a dialog, and the count of such windows open now. A caller
// that runs a window some other way (a static dialog function) holds a
// TWindowWaitsForPerson while it is open. Whoever runs work that may open
// such a window (the acquisition step) reads the count before and after: a
// larger count means a person, not the program, is to act next.
class QDialog;
class QWidget;

namespace platform {

// Shows the window application-modal and serves events, timers and the
// acquisition steps among them, until the window is hidden or gone.
void ShowModalOnLocalLoop(QWidget* window);
// The dialog's own modal run; returns its result.
int ExecModal(QDialog& dialog);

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
