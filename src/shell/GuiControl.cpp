#include "shell/GuiControl.h"

#include "framework/CommandTree.h"
#include "shell/MainWindow.h"

namespace {
bool gRemoteControlled = false;

void GuiControlChanged(TAppleHandler* handler)
{
    auto* radio = static_cast<TRadioSwApplHandler*>(handler);
    const int mode = radio->GetValueForProgram();
    gRemoteControlled = mode != gcmRemoteLocal;
    ApplyGuiControlMode(mode);
}
} // namespace

void RegisterGuiControlHandler()
{
    TRadioSwApplHandler* h = RootTreeSpider->AddRadioSwCommand(gcmRemoteLocal, QStringLiteral("Gui:Control"),
                                                               QStringLiteral("RemoteLocal,RemoteOnly,Invisible"),
                                                               &GuiControlChanged);
    if (h) h->SetUndoDisabled(true);
    gRemoteControlled = false;
}

bool IsRemoteControlled() { return gRemoteControlled; }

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
    default:
        window->hide();
        break;
    }
}
