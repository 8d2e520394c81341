#include "shell/ShellServices.h"

#include <QDir>
#include <vector>

#include "display/DisplayCommands.h"

#include "acquisition/AcquisitionCommands.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TimebaseCommands.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationSchedule.h"
#include "calibration/CalibrationServices.h"
#include "common/EngNumber.h"
#include "common/IniFileDot.h"
#include "shell/DataFolders.h"
#include "shell/InstrumentStart.h"
#include "framework/Handlers.h"
#include "framework/SideMenuPage.h"
#include "framework/UndoBuffer.h"
#include "instrument/TypedSetters.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "measurements/HistFunction.h"
#include "measurements/LimitTest.h"
#include "measurements/MeasCommands.h"
#include "instrument/demo/GssCommands.h"
#include "shell/LanguageStrings.h"
#include "shell/MainWindow.h"
#include "shell/TopCommands.h"
#include "platform/Services.h"
#include "waveforms/MathSettings.h"
#include "waveforms/WaveformSave.h"

namespace {
struct TShellState {
    TSHW_Ver Firmware;
    TSHW_Ver Fpga;
    QString Definition;
    bool HasFeatureValue = false;
    bool ProgramReady = false;
    bool InitRunning = false;
    int Starts = 0;
    std::vector<std::function<void()>> InitSteps;
    int InitRuns = 0;
    int DemoModelCode = -1;
    int FactoryRecalls = 0;
    int CloseRequests = 0;
    bool UnitRunning = false;
    bool StoppingUnit = false;
};
TShellState& S()
{
    static TShellState s;
    return s;
}
} // namespace

bool VersionAtLeast(const TSHW_Ver& version, const std::array<int, 4>& numbers, int lastIndex)
{
    if (lastIndex > 3) lastIndex = 3;
    for (int i = 0; i <= lastIndex; ++i) {
        if (version.Numbers[size_t(i)] > numbers[size_t(i)]) return true;
        if (version.Numbers[size_t(i)] < numbers[size_t(i)]) return false;
    }
    return true;
}

TSHW_Ver& InstrumentFirmwareVersion() { return S().Firmware; }
TSHW_Ver& InstrumentFpgaVersion() { return S().Fpga; }
QString InstrumentDefinition() { return S().Definition; }
void SetInstrumentDefinition(const QString& text) { S().Definition = text; }

bool FWHasHoldoffTime() { return VersionAtLeast(S().Firmware, {3, 1, 0, 0}, 3); }
bool FWHasFeatureValue() { return S().HasFeatureValue; }
void SetFWHasFeatureValue(bool value) { S().HasFeatureValue = value; }
bool FWHasFrontPanelAlarm() { return VersionAtLeast(S().Firmware, {3, 4, 0, 0}, 1); }
bool FWHasProbeInterrupt() { return VersionAtLeast(S().Firmware, {3, 4, 1, 0}, 2); }

bool ProgramReady() { return S().ProgramReady; }
void SetProgramReady(bool value) { S().ProgramReady = value; }
bool MainWindowExists() { return Morda_fr() != nullptr; }
bool ForceChangeActionsFlag() { return ForceChangeActions; }
void SetForceChangeActionsFlag(bool value) { ForceChangeActions = value; }
bool IsUnitStartPhase() { return ForceChangeActions && !S().InitRunning; }

void InitAllUnitsForInstrument()
{
    TShellState& s = S();
    OldValueOfPriborParameters().ClearAll();
    SetSettersForceFlag(true);
    s.InitRunning = true;
    ++s.InitRuns;
    // A step that fails must not leave the start phase or the force flag
    // behind: later settings would all be sent again.
    struct TEnd {
        TShellState& s;
        ~TEnd()
        {
            s.InitRunning = false;
            SetSettersForceFlag(false);
        }
    } end{s};
    // The features' own initializations, in their fixed order: later ones
    // read what earlier ones set.
    RefreshTopCommands();
    RefreshChannelHandlers();
    RefreshTBHandlers();
    RefreshAcqHandlers();
    ApplyDisplaySettings();
    RefreshSavePageHandlers();
    RefreshMeasHandlers();
    RefreshLimitHandlers();
    RefreshMathFunctionHandlers();
    ApplyHistSettingsAfterInit();
    RefreshMaskHandlers();
    InitCalibrWhenHandlers();
    ResetGssOutputs();
    InitCalibrationHandlers();
    RefreshTimeBaser();
    UpdateBothSideMenus();
    SetAbsentValueText(QStringLiteral("  ") + GetS(QStringLiteral("Undefined")));
    for (const auto& step : s.InitSteps)
        if (step) step();
}

void StartWorkWithCurrentUnit()
{
    ++S().Starts;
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
    if (TMorda_fr* window = Morda_fr()) window->setWindowTitle(BuildMainCaption(true));
    if (!UndoBuffer) InitializeUndoBuffer();
    S().UnitRunning = false;
    ForceChangeActions = true;
    struct TEnd {
        ~TEnd() { ForceChangeActions = false; }
    } end;
    ReadAdcInfoAllChannels(false);
    ReadAllCalibrationFromFlash();
    InitAllUnitsForInstrument();
    ForceChangeActions = false;
    S().UnitRunning = true;
    ForceResendInstrumentSettings();
    RunControlRun();
    if (UndoBuffer) UndoBuffer->SetEnabled(true);
}

void StoptWorkWithCurrentUnit()
{
    InitializeUndoBuffer();
    S().StoppingUnit = true;
    struct TEnd {
        ~TEnd() { S().StoppingUnit = false; }
    } end;
    SetTopRunControl(0);
    S().StoppingUnit = false;
    ForceChangeActions = true;
    S().UnitRunning = false;
}

bool UnitRunning() { return S().UnitRunning; }
bool StoppingUnit() { return S().StoppingUnit; }

int InstrumentStartCount() { return S().Starts; }

void AddInstrumentInitStep(std::function<void()> step) { S().InitSteps.push_back(std::move(step)); }
void ClearInstrumentInitSteps() { S().InitSteps.clear(); }
int InstrumentInitRunCount() { return S().InitRuns; }
void ReadInstrumentIdentity()
{
    bool terminate = false;
    ReadInstrumentIdentity(terminate);
}
void WriteDemoUnitIdentity(int modelFlashCode)
{
    S().DemoModelCode = modelFlashCode;
    // Only into an existing data tree: the other identity keys stay as they are.
    if (!QDir(GetDataFolder(TDataFolder::Others)).exists()) return;
    TIniFile_Dot ini(DemoUnitsFileName());
    ini.WriteInteger(QStringLiteral("Demo Instrument"), QStringLiteral("Individual_Info_ModelFlashCode"), modelFlashCode);
}
int LastWrittenDemoModelCode() { return S().DemoModelCode; }
void RecallFactorySetup() { ++S().FactoryRecalls; }
int FactorySetupRecallCount() { return S().FactoryRecalls; }

void TSysInfoFrm::UpdateInfo() {}
void RequestMainWindowClose() { ++S().CloseRequests; }
int MainWindowCloseRequests() { return S().CloseRequests; }

QString ShellMessageText(const QString& id) { return GetS(id); }
