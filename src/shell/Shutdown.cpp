/*
 * Decides whether the main window may close and brings acquisition to rest before it does.
 * FormCloseQuery may refuse, by returning false or by throwing; FormClose is the later step and
 * writes only the window position. Work owned by other features comes in through function pointers
 * that may be null, so each is tested before its call. The user-setup flag gates both saves, and
 * the session-ending flag overrides attached remote clients.
 */
#include "shell/Shutdown.h"

#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionServices.h"
#include "framework/AutomationObject.h"
#include "framework/Hooks.h"
#include "instrument/CommandProtocol.h"
#include "instrument/FrontPanel.h"
#include "instrument/ReceiveBuffer.h"
#include "instrument/TypedSetters.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "framework/LanguageStrings.h"
#include "framework/ProgramState.h"
#include "instrument/FirmwareVersions.h"
#include "shell/TopCommands.h"

void (*OnWarnAdjustmentChangesLost)() = nullptr;
bool (*OnCalibrationChanged)() = nullptr;
void (*OnStoreCalibration)() = nullptr;
void (*OnSavePowerOffSetup)() = nullptr;
void (*OnSaveMainWindowPosition)() = nullptr;

namespace {
bool gSessionEnding = false;
bool gUserSetupInPlace = false;

// The close query's pieces in the list of slots, for the start-up check.
KESTRA_SLOT_VIEW(gWarnAdjustmentView, "Shutdown.WarnAdjustmentChangesLost", OnWarnAdjustmentChangesLost);
KESTRA_SLOT_VIEW(gCalibrationChangedView, "Shutdown.CalibrationChanged", OnCalibrationChanged);
KESTRA_SLOT_VIEW(gStoreCalibrationView, "Shutdown.StoreCalibration", OnStoreCalibration);
KESTRA_SLOT_VIEW(gPowerOffSetupView, "Shutdown.SavePowerOffSetup", OnSavePowerOffSetup);
KESTRA_SLOT_VIEW(gWindowPositionView, "Shutdown.SaveMainWindowPosition", OnSaveMainWindowPosition);
} // namespace

// The closing switch also limits the acquisition break's drain.
bool ClosingFlag() { return DrainClosingSwitch(); }
bool SessionEnding() { return gSessionEnding; }
void SetSessionEnding(bool value) { gSessionEnding = value; }
bool UserSetupInPlace() { return gUserSetupInPlace; }
void SetUserSetupInPlace(bool value) { gUserSetupInPlace = value; }
void SetClosingFlag(bool value) { SetDrainClosingSwitch(value); }

bool FormCloseQuery()
{
    // A lost instrument cannot be stopped or asked anything: let the window go.
    if (IsConnectionLost()) return true;
    // Tested before the closing flag is set or acquisition is broken, so the throw leaves a
    // running instrument running. One attached client is enough to refuse.
    if (TAutomationServer* server = AutomationServer(); server && server->ClientCount() > 0 && !gSessionEnding)
        throw EKestraError(GetS(QStringLiteral("ActiveCOMclient")));
    if (OnWarnAdjustmentChangesLost) OnWarnAdjustmentChangesLost();
    // Has to come before both breaks, whose drain it limits.
    SetClosingFlag(true);
    BreakAcquisition(false);
    SetTopRunControl(0);
    if (IsFrontPanelAvailable() && FWHasProbeInterrupt()) SendProbeInterruptEnable(false);
    BreakAcquisition(true);
    if (OnCalibrationChanged && OnCalibrationChanged()) {
        const int answer = platform::Dialogs().MessageDlg(GetS(QStringLiteral("QueSaveCalibration")),
                                                          platform::TMsgDlgType::mtConfirmation,
                                                          platform::mbYes | platform::mbNo | platform::mbCancel);
        // Cancel is the only answer that returns false. It is handled before the power-off setup
        // is saved and the acquisition steps are suspended, so neither has to be undone. No goes
        // on closing with nothing stored.
        if (answer == platform::mrCancel) {
            SetClosingFlag(false);
            return false;
        }
        if (answer == platform::mrYes && OnStoreCalibration) OnStoreCalibration();
    }
    if (OnSavePowerOffSetup && gUserSetupInPlace) OnSavePowerOffSetup();
    // Left to the end, where nothing can refuse the close any more.
    SuspendAcquisitionSteps();
    return true;
}

void FormClose()
{
    if (OnSaveMainWindowPosition && gUserSetupInPlace) OnSaveMainWindowPosition();
}
