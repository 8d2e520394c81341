#include "shell/ShellServices.h"

#include <QDir>
#include <vector>

#include "display/DisplayCommands.h"
#include "display/Markers.h"
#include "display/ZoomZones.h"

#include "acquisition/AcquisitionCommands.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/AwgOutput.h"
#include "acquisition/CalibratorOut.h"
#include "acquisition/ChannelAccess.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/LowJitter.h"
#include "acquisition/PulsePatternGen.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TimebaseCommands.h"
#include "acquisition/TriggerCommands.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationSchedule.h"
#include "calibration/CalibrationServices.h"
#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "framework/DataFolders.h"
#include "shell/InstrumentStart.h"
#include "framework/Handlers.h"
#include "framework/SideMenuPage.h"
#include "framework/UndoBuffer.h"
#include "instrument/FrontPanel.h"
#include "instrument/CalibrationState.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "masks_eye_jitter/EyeMeasure.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "measurements/MeasurementServices.h"
#include "tdr/TdrSettings.h"
#include "instrument/demo/GssCommands.h"
#include "framework/LanguageStrings.h"
#include "shell/MainWindow.h"
#include "shell/Shutdown.h"
#include "shell/TopCommands.h"
#include "waveforms/AcquisitionState.h"
#include "platform/Services.h"
#include "waveforms/MathSettings.h"
#include "waveforms/SetupFiles.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"
#include "shell/MainLoop.h"
#include "waveforms/WaveformSave.h"

namespace {
struct TShellState {
    int Starts = 0;
    std::vector<std::function<void()>> InitSteps;
    int InitRuns = 0;
    int DemoModelCode = -1;
    int FactoryRecalls = 0;
};
TShellState& ShellState()
{
    static TShellState s;
    return s;
}
} // namespace

void InitAllUnitsForInstrument()
{
    TShellState& s = ShellState();
    // The Utility page's calibrator panel needs an instrument (or a demo
    // model with its own calibrator input); its demo panel needs none.
    const bool link = IsInstrumentConnected();
    SetSideMenuDisabledPanels(SMUtility, std::uint8_t((!link && !IsFourChannelWithoutExtInput() ? 4 : 0) | (link ? 2 : 0)));
    if (TMorda_fr* window = Morda_fr()) window->ShowHideEnableDisableModelSensitiveMenu();
    OldValueOfPriborParameters().ClearAll();
    SetSettersForceFlag(true);
    SetUnitInitRunning(true);
    ++s.InitRuns;
    // A step that fails must not leave the start phase or the force flag
    // behind: later settings would all be sent again.
    struct TEnd {
        TShellState& s;
        ~TEnd()
        {
            SetUnitInitRunning(false);
            SetSettersForceFlag(false);
        }
    } end{s};
    // The features' own initializations, in their fixed order: later ones
    // read what earlier ones set.
    RefreshTopCommands();
    RefreshChannelHandlers();
    RefreshTBHandlers();
    RefreshTrigHandlers();
    RefreshAcqHandlers();
    ApplyDisplaySettings();
    RefreshSavePageHandlers();
    ApplyMarkerType();
    RefreshMeasHandlers();
    RefreshLimitHandlers();
    RefreshMathFunctionHandlers();
    InitZoomZones();
    ApplyHistSettingsAfterInit();
    RefreshMaskHandlers();
    RefreshLowJitterHandlers();
    RefreshPpgHandlers();
    RefreshAwgHandlers();
    RefreshEyeHandlers();
    RefreshCalibratorOutHandlers();
    if (HasStepGenerator()) ApplyTdrSettings();
    InitCalibrWhenHandlers();
    ResetGssOutputs();
    InitCalibrationHandlers();
    // The zones again, once every setting they read has its value.
    InitZoomZones();
    RefreshTimeBaser();
    UpdateBothSideMenus();
    InstallSourceRegistryCallbacks();
    SetAbsentValueText(QStringLiteral("  ") + GetS(QStringLiteral("Undefined")));
    InitFrontPanelForInstrument();
    for (const auto& step : s.InitSteps)
        if (step) step();
}

void StartWorkWithCurrentUnit()
{
    ++ShellState().Starts;
    if (TMorda_fr* window = Morda_fr()) window->Hide_ShowAnyMenusAndToolbars(true);
    // The identity first: a start without one would put settings into an
    // instrument whose model is not known.
    bool terminate = false;
    if (!ReadInstrumentIdentity(terminate)) {
        if (terminate) {
            RequestMainWindowClose();
        } else {
            platform::Dialogs().MessageDlg(QStringLiteral("Error Reading the Individual Information from the Instruments."),
                                           platform::TMsgDlgType::mtError, platform::mbYes);
        }
        return;
    }
    if (IsOneChannelModel() && QueryPllInitialized() != 1)
        platform::Dialogs().MessageDlg(QStringLiteral("Crash PLL"), platform::TMsgDlgType::mtError, platform::mbOK);
    ApplyModelBandwidthTable();
    if (IsInstrumentConnected()) ReportRespondingEquipment();
    DetectFrontPanelAtStart();
    if (TMorda_fr* window = Morda_fr()) window->setWindowTitle(BuildMainCaption(true));
    // The standards on disk before the setup is restored: a setup that
    // chooses a standard needs the list to choose from.
    RefreshStandardSelection();
    ApplyNumberOfChannels();
    if (!UndoBuffer) InitializeUndoBuffer();
    MarkAllSignalsAbsent();
    SetUnitRunning(false);
    ForceChangeActions = true;
    struct TEnd {
        ~TEnd() { ForceChangeActions = false; }
    } end;
    ReadAdcInfoAllChannels(false);
    ReadAllCalibrationFromFlashHook();
    SendRunDebug(false);
    TrigHandlersInitHook();
    SetTrigSourceItems();
    RestoreSetupAtStart();
    // From here on a close keeps what the user has: the settings are the user's.
    SetUserSetupInPlace(true);
    InitAllUnitsForInstrument();
    ForceChangeActions = false;
    SetUnitRunning(true);
    ForceResendInstrumentSettings();
    RunControlRun();
    if (UndoBuffer) UndoBuffer->SetEnabled(true);
    if (TMorda_fr* window = Morda_fr()) window->HideUnavailableToolbars();
}

void RestoreSetupAtStart()
{
    // Shift held at start: the factory settings, whatever the user saved.
    // Otherwise the user's default setup, replayed as any recall replays it;
    // a missing, unreadable or unsigned one gives the factory setup silently.
    RecallSetupOfKind(ShiftAtStart() ? skFactory : skDefault);
}

int InstrumentStartCount() { return ShellState().Starts; }

void AddInstrumentInitStep(std::function<void()> step) { ShellState().InitSteps.push_back(std::move(step)); }
void ClearInstrumentInitSteps() { ShellState().InitSteps.clear(); }
int InstrumentInitRunCount() { return ShellState().InitRuns; }
void ReadInstrumentIdentity()
{
    bool terminate = false;
    ReadInstrumentIdentity(terminate);
}
void WriteDemoUnitIdentity(int modelFlashCode)
{
    ShellState().DemoModelCode = modelFlashCode;
    // Only into an existing data tree: the other identity keys stay as they are.
    if (!QDir(GetDataFolder(TDataFolder::Others)).exists()) return;
    TIniFile_Dot ini(DemoUnitsFileName());
    ini.WriteInteger(QStringLiteral("Demo Instrument"), QStringLiteral("Individual_Info_ModelFlashCode"), modelFlashCode);
}
int LastWrittenDemoModelCode() { return ShellState().DemoModelCode; }
void RecallFactorySetup()
{
    ++ShellState().FactoryRecalls;
    RecallSetupOfKind(skFactory);
}
int FactorySetupRecallCount() { return ShellState().FactoryRecalls; }
