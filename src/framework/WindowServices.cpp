/*
 * Places dialogs over the main window, finds its controls by object name, and keeps one
 * process-wide table of named functions behind menu items. The window helpers ask for the main
 * window anew on each call, so without one they return null or leave the form where it is.
 * Registering a name again replaces its function, and an empty function counts as not registered.
 */
#include "framework/WindowServices.h"
#include "framework/Hooks.h"
#include "framework/TreeLookup.h"

#include <QWidget>
#include <map>

#include "framework/CommandTree.h"
#include "framework/ProgramState.h"
#include "framework/SelectorHandlers.h"
#include "framework/TopTextZone.h"

bool (*OnShowHelpContext)(int Context) = nullptr;
KESTRA_SLOT_VIEW(gShowHelpContextView, "WindowServices.ShowHelpContext", OnShowHelpContext);

namespace {
std::map<QString, TMenuService>& Services()
{
    static std::map<QString, TMenuService> services;
    return services;
}
} // namespace

void CenterFormOnMainForm(QWidget* Form)
{
    QWidget* main = MainWindowWidget();
    if (!Form || !main) return;
    const QRect w = main->frameGeometry();
    // With the main window at left 100 and 1000 wide, a form 401 wide goes to 100 + 599 / 2 = 399.
    const QRect f = Form->frameGeometry();
    // Halves round toward zero, as integer division does.
    Form->move(w.left() + (w.width() - f.width()) / 2, w.top() + (w.height() - f.height()) / 2);
}

QWidget* FindMainFormControl(const QString& Name)
{
    QWidget* main = MainWindowWidget();
    return main ? main->findChild<QWidget*>(Name) : nullptr;
}

TTopTextZone* MainTopTextZone(int Index)
{
    // The order is the contract with callers, who pass the index; the bound 6 below must follow
    // the length of this list.
    static const char* const names[] = {"ttzCh1", "ttzCh2", "ttzCh3", "ttzCh4", "ttzAcqTB", "ttzTrig", "ttzDisplay"};
    if (Index < 0 || Index > 6) return nullptr;
    return dynamic_cast<TTopTextZone*>(FindMainFormControl(QString::fromLatin1(names[Index])));
}

void SwitchOffTDRMeasure(int Requester)
{
    if (Requester == 13) return;
    // The TDR feature's switch: a tree without that feature has nothing to switch off.
    TAppleHandler* h = FindHandlerAt("TDR:Measure");
    // A missing handler is null and fails both casts. Testing the value first avoids a program
    // change when the switch is already off.
    if (auto* onOff = dynamic_cast<TOnOffAppleHandler*>(h)) {
        if (onOff->GetValueForProgram()) onOff->ChangeValueFromProgram(false);
    } else if (auto* radio = dynamic_cast<TRadioSwApplHandler*>(h)) {
        if (radio->GetValueForProgram() != 0) radio->ChangeValueFromProgram(0);
    }
}

void RegisterMenuService(const QString& Name, TMenuService Service) { Services()[Name] = std::move(Service); }
void UnregisterMenuService(const QString& Name) { Services().erase(Name); }
bool HasMenuService(const QString& Name)
{
    const auto it = Services().find(Name);
    return it != Services().end() && it->second;
}
bool RunMenuService(const QString& Name)
{
    const auto it = Services().find(Name);
    if (it == Services().end() || !it->second) return false;
    const TMenuService service = it->second;  // the service may re-register itself
    return service();
}
