#pragma once
// The one application-wide handler of errors that no caller handled: it pauses
// the main loop and shows the error with Continue, Terminate Application and
// the expandable stack trace. Beside it, the debug-log sinks (silent here).
#include <QDialog>
#include <QString>
#include <exception>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The main loop's pause flag: while set, no acquisition step runs.
bool IsMainLoopPaused();
void SetMainLoopPaused(bool value);

// The text shown for an error: its message, with a period appended when the
// message is not empty and its last character's code is above 46.
QString ExceptionDialogMessage(const QString& message);
// The details: the program version line, then the stack trace, one frame per line.
QString ExceptionDialogDetails(const QString& stackTrace);
// The current call stack as text, one frame per line.
QString CurrentStackTrace();

class TExceptionDialog : public QDialog {
public:
    // The dialog for one error; owned by the caller.
    static TExceptionDialog* CreateExcForm(const QString& message, const QString& details, QWidget* owner = nullptr);

    QWidget* pnlMain = nullptr;
    QPushButton* btnOk = nullptr;
    QLabel* imgIcon = nullptr;
    QPlainTextEdit* Message = nullptr;
    QWidget* pnlDetails = nullptr;
    QPlainTextEdit* mmDetails = nullptr;
    QPushButton* bntTerminate = nullptr;
    QPushButton* btnDetails = nullptr;

    // "Details...": shows the trace, 300 pixels more, once.
    void ShowDetails();

private:
    TExceptionDialog(const QString& message, const QString& details, QWidget* owner);
};

class TApplicationExceptionHandler {
public:
    TApplicationExceptionHandler();
    ~TApplicationExceptionHandler();
    // Shows the dialog for one error with the main loop paused; returns true
    // when the user continues. "Terminate Application" asks the program to end.
    bool HandleApplicationException(const QString& message, const QString& details);
    int ShownCount() const { return FShown; }

private:
    int FShown = 0;
};

// The process-wide handler (created on first use).
TApplicationExceptionHandler& ApplicationExceptionHandler();

// Shows an escaped exception through the handler.
void HandleEscapedException(const std::exception& e);
void HandleEscapedUnknownException();

// Runs work and shows any exception that escapes it; returns work's result,
// or false when it threw. Every event of the program passes here, so the
// work is not wrapped in a heap-allocated function object.
template <class TWork>
bool RunGuarded(TWork&& work)
{
    try {
        return work();
    } catch (const std::exception& e) {
        HandleEscapedException(e);
    } catch (...) {
        HandleEscapedUnknownException();
    }
    return false;
}

// ---- debug-log sinks: the callers' trace texts go nowhere in this build ----
void DebugLogLine(const QString& text, int level);
void DebugLogDetail(const QString& text, int level);
void DebugLogMark();
void DebugLogTB();
void DebugLogEvent(const QString& text);
