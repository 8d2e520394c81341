#include "framework/RemoteAdmission.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "common/IniFileDot.h"
#include "framework/AutomationObject.h"
#include "framework/LanguageStrings.h"
#include "platform/ModalLoop.h"

namespace {
// The tokens alive now, oldest first. Never destroyed: a token in a
// procedure's static state may end after the other statics are gone.
std::vector<const TAdmissionToken*>& Tokens()
{
    static auto* tokens = new std::vector<const TAdmissionToken*>;
    return *tokens;
}

// The window a person is to answer: the modal one, else the active one.
QString OpenWindowTitle()
{
    const QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    const QString title = w ? w->windowTitle() : QString();
    return title.isEmpty() ? GetS(QStringLiteral("ADialog")) : title;
}
} // namespace

TAdmissionToken::TAdmissionToken(TLineHolder holder, std::function<QString()> reason)
    : FHolder(holder), FReason(std::move(reason)), FWindowsBefore(platform::WindowsWaitingForPerson())
{
    Tokens().push_back(this);
}

TAdmissionToken::~TAdmissionToken()
{
    auto& tokens = Tokens();
    tokens.erase(std::remove(tokens.begin(), tokens.end(), this), tokens.end());
    // The start's end schedules the first turn itself.
    if (FHolder == TLineHolder::Step) ResumeHeldRemoteCalls();
}

TAdmissionAnswer AskRemoteAdmission()
{
    const auto& tokens = Tokens();
    const TAdmissionToken* step = nullptr;
    const TAdmissionToken* procedure = nullptr;
    for (const TAdmissionToken* t : tokens) {
        if (t->FHolder == TLineHolder::Start) return {TAdmission::Wait, {}};
        if (t->FHolder == TLineHolder::Step) step = t;
        if (t->FHolder == TLineHolder::Procedure) procedure = t;
    }
    // A window that waits for a person holds settings back however it came:
    // opened by the step under way, or by the user between steps (the steps
    // then run inside its loop). Only a step's own exchange makes a query
    // wait: a window open since before the step began says nothing of where
    // the step stands.
    const int windows = platform::WindowsWaitingForPerson();
    if (step && windows <= step->FWindowsBefore) return {TAdmission::Wait, {}};
    // A procedure's own window (autoscale's) is open while it runs: the
    // procedure, not the window, is what a setting would upset.
    if (procedure) return {TAdmission::Refuse, procedure->FReason ? procedure->FReason() : QString()};
    if (windows > 0) return {TAdmission::QueriesOnly, OpenWindowTitle()};
    return {TAdmission::Run, {}};
}

QString TAdmissionAnswer::SettingRefusal() const
{
    if (Kind == TAdmission::QueriesOnly) return FillPercentS(GetS(QStringLiteral("RemoteDialogOpen_s")), {Reason});
    return Kind == TAdmission::Refuse ? Reason : QString();
}
