#include "shell/ExceptionDialog.h"

#include "acquisition/AcquisitionLoop.h"
#include "shell/MainLoop.h"
#include "shell/ProgramVersion.h"
#include "platform/Errors.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "platform/ThrowFrames.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <execinfo.h>
#include <cstdlib>
#include <memory>

namespace {
// The main loop's own flag: while it is set the 1 ms tick runs no acquisition step.
bool& PauseFlag() { return AcqStepsSuspended; }

QString TitleOfApplication()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Kestra IV") : name;
}

// Prefers the active window, which may itself be another dialog, then a visible main window found
// by its object name. With neither the result is null, and the dialog opens unowned and is not
// centred.
QWidget* MainWindowOf()
{
    QWidget* active = QApplication::activeWindow();
    if (active) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String("Morda_fr")) return w;
    return nullptr;
}
} // namespace

bool IsMainLoopPaused() { return PauseFlag(); }
void SetMainLoopPaused(bool value) { PauseFlag() = value; }

QString ExceptionDialogMessage(const QString& message)
{
    QString text = message;
    // Code 46 is the period itself, so "Done." stays as it is, and so does "Failed!" (33). Letters
    // and digits lie higher: "Disk full" becomes "Disk full.".
    if (!text.isEmpty() && text.back().unicode() > 46) text += QLatin1Char('.');
    return text;
}

QString ExceptionDialogDetails(const QString& stackTrace)
{
    return QStringLiteral("Lumeral 4 SW ver. ") + GetProgramFileVersion() + QStringLiteral("\r\n") + stackTrace;
}

namespace {
// One line per frame, from frame `first` on.
QString FramesText(void* const* frames, int count, int first)
{
    QString out;
    // backtrace_symbols returns one allocated block that holds both the array and its strings, so
    // freeing the array pointer is enough and the single strings must not be freed. It is null
    // when memory is short, and the loop then prints bare hexadecimal addresses.
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    for (int i = first; i < count; ++i) {
        out += symbols ? QString::fromLocal8Bit(symbols.get()[i])
                       : QStringLiteral("0x") + QString::number(quintptr(frames[i]), 16);
        out += QStringLiteral("\r\n");
    }
    return out;
}
} // namespace

QString CurrentStackTrace()
{
    // A deeper stack is cut after 64 frames, which loses the outermost callers and keeps the ones
    // nearest the error.
    void* frames[64];
    // The first frame is this function.
    return FramesText(frames, backtrace(frames, 64), 1);
}

namespace {
// The stack of the throw of the object at `thrown`, or the current one when
// that throw is not known.
QString ThrowStackTrace(const void* thrown)
{
    const platform::TThrowFrames t = platform::ThrowFramesOf(thrown);
    return t.Count > 0 ? FramesText(t.Frames, t.Count, 0) : CurrentStackTrace();
}
} // namespace

// ---- the dialog -----------------------------------------------------------------------

TExceptionDialog::TExceptionDialog(const QString& message, const QString& details, QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("ExceptionDialog"));
    setWindowTitle(TitleOfApplication());
    // The caller's unique_ptr deletes the dialog; deletion on close as well would free it twice.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* layout = new QVBoxLayout(this);
    pnlMain = new QWidget(this);
    // The fixed height keeps the message part unchanged when the details open, so the added height
    // goes to the trace.
    pnlMain->setFixedHeight(129);
    auto* top = new QHBoxLayout(pnlMain);
    imgIcon = new QLabel(pnlMain);
    imgIcon->setFixedSize(32, 32);
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    top->addWidget(imgIcon, 0, Qt::AlignTop);
    Message = new QPlainTextEdit(ExceptionDialogMessage(message), pnlMain);
    Message->setReadOnly(true);
    Message->setFrameShape(QFrame::NoFrame);
    top->addWidget(Message, 1);
    auto* buttons = new QVBoxLayout();
    btnOk = new QPushButton(QStringLiteral("Continue"), pnlMain);
    btnOk->setDefault(true);
    bntTerminate = new QPushButton(QStringLiteral("Terminate Application"), pnlMain);
    btnDetails = new QPushButton(QStringLiteral("Details..."), pnlMain);
    buttons->addWidget(btnOk);
    buttons->addWidget(bntTerminate);
    buttons->addWidget(btnDetails);
    buttons->addStretch();
    top->addLayout(buttons);
    layout->addWidget(pnlMain);

    pnlDetails = new QWidget(this);
    auto* dl = new QVBoxLayout(pnlDetails);
    mmDetails = new QPlainTextEdit(details, pnlDetails);
    mmDetails->setReadOnly(true);
    mmDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dl->addWidget(mmDetails);
    pnlDetails->hide();
    layout->addWidget(pnlDetails, 1);

    // The details are still hidden, so the height counts only the message part and the layout
    // margins. The centring below uses this size and has to follow it.
    resize(903, pnlMain->height() + layout->contentsMargins().top() + layout->contentsMargins().bottom());
    if (owner) move(owner->geometry().center() - rect().center());

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bntTerminate, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(btnDetails, &QPushButton::clicked, this, [this] { ShowDetails(); });
}

TExceptionDialog* TExceptionDialog::CreateExcForm(const QString& message, const QString& details, QWidget* owner)
{
    return new TExceptionDialog(message, details, owner);
}

// The disabled button doubles as the record that the trace is already open, so a second call
// cannot add the 300 pixels again.
void TExceptionDialog::ShowDetails()
{
    if (!btnDetails->isEnabled()) return;
    btnDetails->setEnabled(false);
    pnlDetails->show();
    resize(width(), height() + 300);
}

// ---- the handler ------------------------------------------------------------------------

TApplicationExceptionHandler::TApplicationExceptionHandler() = default;
TApplicationExceptionHandler::~TApplicationExceptionHandler() = default;

// Blocks until the user answers. Ending the loop is only requested here; the call still returns
// false to its caller, which carries on until control is back in the loop.
bool TApplicationExceptionHandler::HandleApplicationException(const QString& message, const QString& details)
{
    ++FShown;
    // The earlier state is restored instead of plain false, so an error raised while the loop was
    // already paused, for example during another error dialog, does not start acquisition again.
    const bool wasPaused = IsMainLoopPaused();
    SetMainLoopPaused(true);
    bool goOn = true;
    if (platform::IsHeadless()) {
        // The message gets its period here because this path bypasses the dialog's constructor,
        // which otherwise adds it.
        goOn = platform::Dialogs().ExceptionDialog(ExceptionDialogMessage(message), details);
    } else {
        std::unique_ptr<TExceptionDialog> dialog(TExceptionDialog::CreateExcForm(message, details, MainWindowOf()));
        // Only Continue gives Accepted. QDialog reports Rejected for Escape and for closing the
        // window too, so these count as Terminate Application.
        goOn = platform::ExecModal(*dialog) == QDialog::Accepted;
    }
    SetMainLoopPaused(wasPaused);
    // The loop ends once the dialog has closed; the main window's close
    // query does not run.
    if (!goOn) EndMessageLoop();
    return goOn;
}

TApplicationExceptionHandler& ApplicationExceptionHandler()
{
    static TApplicationExceptionHandler handler;
    return handler;
}

void HandleEscapedException(const std::exception& e)
{
    QString message;
    QString trace;
    if (auto* k = dynamic_cast<const EKestraError*>(&e)) {
        message = k->Message();
        // The place of the assertion goes in front of the frames, as the first line after the
        // version.
        if (auto* a = dynamic_cast<const EAssertionFailed*>(&e))
            trace = QStringLiteral("Assertion failed at ") + a->File() + QStringLiteral(", line ")
                    + QString::number(a->Line()) + QStringLiteral("\r\n");
    } else {
        message = QString::fromLocal8Bit(e.what());
    }
    // The stack where the exception was raised: our own errors carry it
    // (its first frame is the error's constructor; such an error may also be
    // handed here without being thrown), every other exception has it from
    // its throw. Only an exception whose throw was not seen shows the
    // handler's stack.
    const auto* raised = dynamic_cast<const EKestraError*>(&e);
    // A count of 1 would leave nothing after the constructor's frame is skipped, so such an error
    // falls through to the throw lookup. That lookup casts to const void*, which yields the
    // address of the complete thrown object even when the std::exception part lies elsewhere
    // inside it.
    if (raised && raised->RaiseFrameCount() > 1)
        trace += FramesText(raised->RaiseFrames(), raised->RaiseFrameCount(), 1);
    else
        trace += ThrowStackTrace(dynamic_cast<const void*>(&e));
    ApplicationExceptionHandler().HandleApplicationException(message, ExceptionDialogDetails(trace));
}

// Must be called from inside the catch block, because the object is found through the exception
// being handled at that moment.
void HandleEscapedUnknownException()
{
    ApplicationExceptionHandler().HandleApplicationException(
        QStringLiteral("Unknown exception"), ExceptionDialogDetails(ThrowStackTrace(platform::CurrentExceptionObject())));
}

// The bodies are empty, yet callers still evaluate their arguments, so a text that is costly to
// build costs the same although it is dropped.
void DebugLogLine(const QString&, int) {}
void DebugLogDetail(const QString&, int) {}
void DebugLogMark() {}
void DebugLogTB() {}
void DebugLogEvent(const QString&) {}
