#include "shell/CalibrationLinks.h"

#include <QApplication>

#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationHost.h"
#include "calibration/CalibrationSchedule.h"
#include "calibration/CalibrationServices.h"
#include "calibration/FlashStorage.h"
#include "framework/Languages.h"
#include "framework/ProgramState.h"
#include "shell/MainWindow.h"
#include "shell/Shutdown.h"
#include "shell/TopCommands.h"
#include "waveforms/SetupFiles.h"

namespace {

bool MainWindowIsActive()
{
    TMorda_fr* w = Morda_fr();
    if (!w || !w->isVisible()) return false;
    // Another window of the program in front (a dialog) counts as inactive.
    QWidget* active = QApplication::activeWindow();
    return active == nullptr || active == w;
}

int LanguageCount() { return MultiLanguages() ? MultiLanguages()->Quantity() : 0; }
QString LanguageName(int i) { return MultiLanguages() ? MultiLanguages()->GetLanguageName(i) : QString(); }
int CurrentLanguage() { return MultiLanguages() ? MultiLanguages()->CurrentLanguage() : 0; }

void ChangeLanguage(int index)
{
    if (TMultiLanguages* m = MultiLanguages()) m->MakeChangeOfLanguage(index);
}

bool CalibrationChangedAtClose()
{
    // A calibration still open is cancelled: its constants go back to the
    // flash's before anything is offered for storing.
    CancelCalibrationProcedures();
    return SmFlashChange().GetChange(camAll);
}

void StoreChangedCalibration() { StoreCalibrationModules(camAll, kCopyCalibre); }

} // namespace

void InstallCalibrationLinks()
{
    TCalibrationHost& h = CalibrationHost();
    h.MainWindow = [] { return MainWindowWidget(); };
    h.MainWindowActive = &MainWindowIsActive;
    h.PerformUndoRedo = &PerformUndoRedo;
    h.SetRunControl = &SetTopRunControl;
    h.ChangeLanguage = &ChangeLanguage;
    h.LanguageCount = &LanguageCount;
    h.LanguageName = &LanguageName;
    h.CurrentLanguage = &CurrentLanguage;
    OnWarnAdjustmentChangesLost = &WarnAdjustmentChangesLost;
    OnCalibrationChanged = &CalibrationChangedAtClose;
    OnStoreCalibration = &StoreChangedCalibration;
    SetupRecallHooks().ResetGeneratorsOrCalibrWhen = &ResetGeneratorsOrCalibrWhen;
}
