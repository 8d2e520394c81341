#include "shell/CalibrationLinks.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "calibration/AutocalChannels.h"
#include "calibration/AutocalTB.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationHost.h"
#include "calibration/CalibrationSchedule.h"
#include "calibration/CalibrationServices.h"
#include "calibration/FlashStorage.h"
#include "display/ScreenContainer.h"
#include "display/SignalScreen.h"
#include "display/TopTexts.h"
#include "framework/Buttons.h"
#include "framework/Languages.h"
#include "framework/ProgramState.h"
#include "shell/MainMenus.h"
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

// The full time-base procedure is asked for while the Utility menu's
// "Adjustment" item is checked (the Adjustment page is shown).
bool AdjustmentItemChecked()
{
    TMorda_fr* w = Morda_fr();
    QAction* a = w && w->Menus() ? w->Menus()->Action(QStringLiteral("actAdjustment")) : nullptr;
    return a && a->isChecked();
}

void ShowChannelTopTexts(bool visible)
{
    if (TMorda_fr* w = Morda_fr()) w->Set_TTZ_Chs_Invisible(!visible);
}

// Every screen's picture is copied to its window again.
void CopyScreensToWindows()
{
    TScopeCRT* crt = ScopeCRT();
    if (!crt) return;
    for (int n = 1; n <= 4; ++n)
        if (TSignalScreen* s = crt->Screen(n)) s->update();
    crt->update();
}

int LanguageCount() { return MultiLanguages() ? MultiLanguages()->Quantity() : 0; }
QString LanguageName(int i) { return MultiLanguages() ? MultiLanguages()->GetLanguageName(i) : QString(); }
int CurrentLanguage() { return MultiLanguages() ? MultiLanguages()->CurrentLanguage() : 0; }

void ChangeLanguage(int index)
{
    TMultiLanguages* m = MultiLanguages();
    if (!m || index == m->CurrentLanguage()) return;
    // The file holds the trigger sources as the window was built; those of
    // the model come back once it is applied.
    TMorda_fr* w = Morda_fr();
    if (w) w->SetDesignTrigSourceItems();
    m->MakeChangeOfLanguage(index);
    if (w) {
        w->SetPermanentTrigSourceItems();
        // The file holds every toolbar caption; the pages this instrument
        // does not offer stay without theirs.
        w->Menus()->KeepToolbarCaptions();
        w->HideUnavailableToolbars();
    }
    MarkTopTextsStale();
}

bool CalibrationChangedAtClose()
{
    // A calibration still open is cancelled: its constants go back to the
    // flash's before anything is offered for storing.
    CancelCalibrationProcedures();
    return SmFlashChange().GetChange(camAll);
}

void StoreChangedCalibration() { StoreCalibrationModules(camAll, kCopyCalibre); }

// A calibration window under the main window, as the language file knows it.
QWidget* UnderMainWindow(QWidget* w)
{
    w->setParent(MainWindowWidget(), w->windowFlags());
    return w;
}

} // namespace

void InstallCalibrationLinks()
{
    TCalibrationHost& h = CalibrationHost();
    h.MainWindow = [] { return MainWindowWidget(); };
    h.MainWindowActive = &MainWindowIsActive;
    h.SetChannelTopTextsVisible = &ShowChannelTopTexts;
    h.AdjustmentMenuChecked = &AdjustmentItemChecked;
    h.RefreshScreens = &CopyScreensToWindows;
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

QWidget* CreateAutocalTBForLanguageFile() { return UnderMainWindow(new TAutocalTBF()); }
QWidget* CreateAutocalChsForLanguageFile() { return UnderMainWindow(new TAutocalChs()); }
