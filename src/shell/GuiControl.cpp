/*
 * Lets the value of one radio command decide whether the main window is shown and usable. A change
 * through the command updates both the remote-controlled flag and the window, while
 * ApplyGuiControl only repeats the window part, for a window that did not exist when the value was
 * set.
 */
#include "shell/GuiControl.h"

#include "framework/CommandTree.h"
#include "framework/SelectorHandlers.h"
#include "framework/ProgramState.h"
#include "shell/MainWindow.h"
#include "framework/TreeLookup.h"

namespace {

void GuiControlChanged(TAppleHandler* handler)
{
    auto* radio = static_cast<TRadioSwApplHandler*>(handler);
    const int mode = radio->GetValueForProgram();
    SetRemoteControlled(mode != gcmRemoteLocal);
    ApplyGuiControlMode(mode);
}
} // namespace

void RegisterGuiControlHandler()
{
    // The order of the names gives the mode numbers, so it must match TGuiControlMode. The command
    // tree has to exist by now.
    TRadioSwApplHandler* h = RootTreeSpider->AddRadioSwCommand(gcmRemoteLocal, QStringLiteral("Gui:Control"),
                                                               QStringLiteral("RemoteLocal,RemoteOnly,Invisible"),
                                                               &GuiControlChanged);
    if (h) h->SetUndoDisabled(true);
    SetRemoteControlled(false);
}

void ApplyGuiControlMode(int mode)
{
    TMorda_fr* window = Morda_fr();
    if (!window) return;
    switch (mode) {
    case gcmRemoteLocal:
        window->setEnabled(true);
        window->show();
        break;
    case gcmRemoteOnly:
        window->setEnabled(false);
        window->show();
        break;
    // Any value other than the first two hides the window.
    default:
        window->hide();
        break;
    }
}

void ApplyGuiControl()
{
    if (!RootTreeSpider) return;
    if (auto* h = HandlerAt<TRadioSwApplHandler>("Gui:Control"))
        ApplyGuiControlMode(h->GetValueForProgram());
}
