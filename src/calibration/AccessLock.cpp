/*
 * Keeps two independent locks, one for adjustment and one for the probe test, each a granted flag
 * and an attempt counter in one state shared by the whole process. A request either grants at once
 * through a build switch, runs the modal dialog, or beeps; in the dialog, the OK handler alone
 * moves the counters and sets the flags. Nothing returns the outcome directly: callers read the
 * granted flags after the request, as the registered menu services do. InstallServiceAccess puts
 * the shared state back to locked, so it belongs at program start, before any request.
 */
#include "calibration/AccessLock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "calibration/CalibrationHost.h"
#include "framework/LanguageForm.h"
#include "framework/Languages.h"
#include "framework/ProgramState.h"
#include "framework/WindowServices.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"

namespace {

// Build switches that would open the functions without a code; off in this build.
constexpr bool kDemoVersion = false;
constexpr bool kOpenAdjustment = false;
constexpr bool kDeveloperMode = false;

// Checked before a dialog opens and again after each OK, so attempts add up across dialogs: after
// two wrong codes and a Cancel, the next dialog closes at its first OK.
constexpr int kAttemptsAllowed = 3;

struct TAccessState {
    bool AdjustmentGranted = false;
    bool ProbeTestGranted = false;
    int AdjustmentAttempts = 0;
    int ProbeTestAttempts = 0;
};
TAccessState& AccessLockState()
{
    // Built at the first call, so use during static initialisation of another source file would
    // still find it ready.
    static TAccessState s;
    return s;
}

// Adjustment accepts either of two codes and the probe test a single one; a code of one function
// does not open the other.
bool CodeAccepted(const QString& typed, bool probeTest)
{
    if (probeTest) return typed == QLatin1String("Tarvok");
    return typed == QLatin1String("ZX7-11Q") || typed == QLatin1String("Plendrix");
}

void ShowAccessDialog(bool probeTest)
{
    QWidget* owner = MainWindowWidget();
    TPasswordAccess dialog(owner, probeTest);
    if (owner) dialog.move(owner->geometry().left() + 120, owner->geometry().top() + 100);
    // The modal result is dropped on purpose: what the dialog achieved is already in the shared
    // state.
    dialog.Run();
}

// A build switch that grants access without a code, else the dialog while
// attempts are left, else only the beep.
void RequestAccess(bool probeTest, bool grantedByBuild)
{
    TAccessState& s = AccessLockState();
    // This way uses up no attempt and shows no dialog.
    if (grantedByBuild) {
        (probeTest ? s.ProbeTestGranted : s.AdjustmentGranted) = true;
        return;
    }
    if ((probeTest ? s.ProbeTestAttempts : s.AdjustmentAttempts) < kAttemptsAllowed) ShowAccessDialog(probeTest);
    else DefaultBeep();
}

// Only builds the dialog with its captions; it is not run here, so no attempt is counted.
QWidget* CreatePasswordAccessForLanguageFile() { return new TPasswordAccess(MainWindowWidget()); }

} // namespace

TPasswordAccess::TPasswordAccess(QWidget* parent, bool ProbeTestMode) : QDialog(parent), FProbeTestMode(ProbeTestMode)
{
    setObjectName(QStringLiteral("PasswordAccess"));
    setWindowTitle(QStringLiteral("Adjustment Access"));
    Label1 = new QLabel(QStringLiteral("Enter Password"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 12, 180, 16);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setGeometry(16, 32, 180, 22);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(16, 66, 85, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(111, 66, 85, 25);
    setFixedSize(212, 103);
    // OK counts an attempt; Cancel (and Escape) closes without counting one.
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(platform::mrCancel); });
    ApplyCurrentLanguage(*this);
}

void TPasswordAccess::OKBtnClick()
{
    TAccessState& s = AccessLockState();
    int& attempts = FProbeTestMode ? s.ProbeTestAttempts : s.AdjustmentAttempts;
    bool& granted = FProbeTestMode ? s.ProbeTestGranted : s.AdjustmentGranted;
    // The ceiling keeps the count bounded when the handler is called directly, without the check
    // that RequestAccess makes first.
    if (attempts < 255) ++attempts;
    // Access is only ever set here, never withdrawn, so a wrong code typed after a right one
    // changes nothing.
    if (CodeAccepted(Edit1->text(), FProbeTestMode)) granted = true;
    Edit1->clear();
    // mrOk means that the dialog is finished, not that access was granted: a third wrong code
    // closes it with the same result.
    if (granted || attempts >= kAttemptsAllowed) done(platform::mrOk);
}

int TPasswordAccess::Run()
{
    if (!platform::IsHeadless()) return platform::ExecModal(*this);
    platform::THeadlessDialogs* dialogs = platform::HeadlessDialogs();
    // Clears the result of an earlier run, because the loop takes any value other than mrNone as a
    // sign that done() was called.
    setResult(platform::mrNone);
    // Each round is one attempt typed and confirmed; the dialog closes itself
    // through done() when access is granted or the attempts are used up.
    for (;;) {
        bool typed = false;
        const QString code = dialogs->TakeText(typed);
        const int answer = dialogs->AskForm(QStringLiteral("access"), windowTitle(), Label1->text(),
                                            {OKBtn->text(), CancelBtn->text()},
                                            typed ? platform::mrOk : platform::mrCancel);
        // A scripted answer other than OK closes the dialog without counting, even when a code was
        // already taken for this round.
        if (answer != platform::mrOk) {
            done(platform::mrCancel);
            return result();
        }
        Edit1->setText(code);
        OKBtnClick();
        if (result() != platform::mrNone) return result();
    }
}

void RequestAdjustmentAccess() { RequestAccess(false, kDemoVersion || kOpenAdjustment); }
void RequestProbeTestAccess() { RequestAccess(true, kDemoVersion || kDeveloperMode); }

bool AdjustmentAccessGranted() { return AccessLockState().AdjustmentGranted; }
bool ProbeTestAccessGranted() { return AccessLockState().ProbeTestGranted; }
bool AdjustmentAccessClosed() { return !AccessLockState().AdjustmentGranted && AccessLockState().AdjustmentAttempts >= kAttemptsAllowed; }
bool ProbeTestAccessClosed() { return AccessLockState().ProbeTestAttempts >= kAttemptsAllowed; }

void InstallServiceAccess()
{
    // A new start in the same process begins locked.
    AccessLockState() = TAccessState();
    RegisterMenuService(QStringLiteral("AdjustmentAccess"), [] {
        // The request returns only after the dialog has closed, so the flag read next is its
        // outcome.
        if (!AdjustmentAccessGranted()) RequestAdjustmentAccess();
        return AdjustmentAccessGranted();
    });
    RegisterMenuService(QStringLiteral("ProbeTestAccess"), [] {
        if (!ProbeTestAccessGranted()) RequestProbeTestAccess();
        return ProbeTestAccessGranted();
    });
    CalibrationHost().AdjustmentAccessGranted = &AdjustmentAccessGranted;
    // Survives repeated calls: the lock is reset each time, but the dialog factory is registered
    // once per process.
    static bool registered = false;
    if (!registered) RegisterLanguageDialogFactory(&CreatePasswordAccessForLanguageFile);
    registered = true;
}
