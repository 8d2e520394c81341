/*
 * Fills the hooks through which other parts of the program reach the shell: saving, instrument
 * start, run control, splash status and the steps after a language change. Apart from
 * InstallMainWindowHooks, which is called at once, the functions are only stored here and run when
 * their hook is called.
 */
#include "shell/ShellHooks.h"

#include "acquisition/AcquisitionServices.h"
#include "framework/Languages.h"
#include "framework/ProgramState.h"
#include "masks_eye_jitter/EyeResults.h"
#include "measurements/MeasurementServices.h"
#include "shell/InstrumentInfo.h"
#include "shell/InstrumentStart.h"
#include "shell/MainLoop.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"
#include "shell/Shutdown.h"
#include "shell/Splash.h"
#include "shell/TopCommands.h"
#include "waveforms/AcquisitionState.h"
#include "waveforms/SetupFiles.h"

namespace {
// This and the next two adapt shell functions to the signatures their hooks call, fixing the
// arguments a caller does not give.
void ReadIdentityAgain() { ReadInstrumentIdentity(); }
void WriteDemoModelCode(int modelFlashCode) { WriteDemoUnitIdentity(modelFlashCode); }
void SavePowerOffSetup() { SaveSetupOfKind(skPowerOff, true); }
} // namespace

void InstallShellHooks()
{
    OnSavePowerOffSetup = &SavePowerOffSetup;
    OnSaveMainWindowPosition = &SaveMainWindowPositionNow;
    OnCopyRequest = &RequestScreenCopy;
    InitAllUnitsForInstrumentHook.Set(&InitAllUnitsForInstrument);
    StartWorkWithCurrentUnitHook.Set(&StartWorkWithCurrentUnit);
    SetTopRunControlHook.Set(&SetTopRunControl);
    ReadInstrumentIdentityHook.Set(&ReadIdentityAgain);
    WriteDemoUnitIdentityHook.Set(&WriteDemoModelCode);
    RecallFactorySetupHook.Set(&RecallFactorySetup);
    RequestMainWindowCloseHook.Set(&RequestMainWindowClose);
    UpdateSysInfoHook.Set(&TSysInfoFrm::UpdateInfo);
    SetSplashStatusHook.Set(&SetSplashStatus);
    // The same function as in SetTopRunControlHook, so both hooks have one effect.
    ChangeRunControlHook.Set(&SetTopRunControl);
    RunControlValueChangedHook.Set(&MirrorRunControlOnButtons);
    InstallMainWindowHooks();
    LanguageChangedSteps.Fill("MainCaption", [] {
        // The window is looked up when the language changes, not now, so the step may be filled
        // before a window exists and does nothing without one.
        if (TMorda_fr* window = Morda_fr()) window->setWindowTitle(BuildMainCaption(true));
    });
    LanguageChangedSteps.Fill("MeasAnnotations", &ReannotateMeasAfterLanguageChange);
    LanguageChangedSteps.Fill("EyeAnnotations", &ReannotateEyeAfterLanguageChange);
    LanguageChangedSteps.Fill("LanguageMenu", [] {
        // The menus are checked apart from the window, which may be there without them.
        if (TMorda_fr* window = Morda_fr(); window && window->Menus()) window->Menus()->RefreshLanguageMenu();
    });
}
