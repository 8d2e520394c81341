#pragma once
// The lock in front of the two service functions: the Adjustment page and the
// probe test window open only after the access dialog accepted its code. The
// dialog counts every OK press; access, once granted, lasts for the program
// run, and after three presses without access the road is closed for the run
// (the main menu disables its item and a further request only beeps). Codes
// are compared exactly, letter case included, and a wrong code is answered
// with nothing but a cleared field.
//
// Headless, the dialog takes each attempt's code from the scripted texts of
// the headless dialogs (an attempt is confirmed with OK unless a scripted
// answer says otherwise) and is cancelled when no text is left, so nothing
// waits for a person.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordAccess : public QDialog {
public:
    // ProbeTestMode selects the probe-test code and counter.
    explicit TPasswordAccess(QWidget* parent = nullptr, bool ProbeTestMode = false);

    // One attempt with the text of the edit field: counts it, compares, clears
    // the field, and closes the dialog (OK) on success or after the third attempt.
    void OKBtnClick();
    // Runs the dialog modally (scripted when headless); its modal result.
    int Run();

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    bool FProbeTestMode;
};

// Asks for the adjustment code unless a build switch opens the page without
// one; after three attempts only beeps.
void RequestAdjustmentAccess();
// The same for the probe test window.
void RequestProbeTestAccess();

bool AdjustmentAccessGranted();
bool ProbeTestAccessGranted();
// The menu items of the two functions are disabled for the rest of the run:
// three attempts without adjustment access, or three probe-test attempts
// (right or not).
bool AdjustmentAccessClosed();
bool ProbeTestAccessClosed();

// At every program start: the lock in its start-up state, the menu services
// "AdjustmentAccess" and "ProbeTestAccess" registered (each asks when access
// is not yet granted and answers whether it is), and the access known to the
// calibration's closing warning.
void InstallServiceAccess();
