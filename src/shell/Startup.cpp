#include "shell/Startup.h"

#include "acquisition/AcquisitionCommands.h"
#include "acquisition/AcquisitionServices.h"
#include "acquisition/AcquisitionLoop.h"
#include "acquisition/AcquisitionPages.h"
#include "acquisition/Autoscale.h"
#include "instrument/NetworkSettingsDialogs.h"
#include "instrument/SelectModelDialog.h"
#include "masks_eye_jitter/MaskPage.h"
#include "acquisition/AwgOutput.h"
#include "waveforms/BitRateValues.h"
#include "acquisition/CalibratorOut.h"
#include "acquisition/ChannelCommands.h"
#include "acquisition/LowJitter.h"
#include "acquisition/PatternLength.h"
#include "acquisition/PulsePatternGen.h"
#include "acquisition/TimeBaser.h"
#include "acquisition/TimebaseCommands.h"
#include "acquisition/TriggerCommands.h"
#include "calibration/AccessLock.h"
#include "calibration/CalibrationConstants.h"
#include "calibration/CalibrationSchedule.h"
#include "calibration/CalibrationServices.h"
#include "calibration/FlashStorage.h"
#include "calibration/HardwareFeatures.h"
#include "calibration/OEConverter.h"
#include "calibration/OEConverterPage.h"
#include "calibration/AdjustmentPage.h"
#include "calibration/UtilityPage.h"
#include "calibration/ServiceTests.h"
#include "display/DisplayCommands.h"
#include "display/MarkerLayers.h"
#include "display/Markers.h"
#include "display/Monitors.h"
#include "display/ScreenContainer.h"
#include "display/SignalLabels.h"
#include "display/ZoomZones.h"
#include "framework/EditHandlers.h"
#include "framework/Hooks.h"
#include "framework/SelectorHandlers.h"
#include "framework/AutomationObject.h"
#include "framework/CommandTree.h"
#include "framework/ControlBinding.h"
#include "framework/KeypadPage.h"
#include "framework/SideMenuPage.h"
#include "framework/UndoBuffer.h"
#include "instrument/CommandProtocol.h"
#include "instrument/InstrumentConnection.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/ReceiveBuffer.h"
#include "instrument/demo/GssCommands.h"
#include "instrument/demo/GssSimulator.h"
#include "measurements/MeasurementServices.h"
#include "waveforms/MathFunctions.h"
#include "waveforms/MathSettings.h"
#include "waveforms/ScreenElements.h"
#include "waveforms/SetupFiles.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"
#include "waveforms/SignalStatus.h"
#include "waveforms/WaveformDatabase.h"
#include "waveforms/WaveformQueries.h"
#include "waveforms/WaveformSave.h"
#include "waveforms/FormulaEditor.h"
#include "waveforms/WaveformPages.h"
#include "shell/AboutWindow.h"
#include "shell/Application.h"
#include "shell/CalibrationLinks.h"
#include "shell/CommandLineHelp.h"
#include "shell/HelpViewer.h"
#include "shell/InstrumentInfo.h"
#include "shell/Printing.h"
#include "framework/DataFolders.h"
#include "shell/ExceptionDialog.h"
#include "shell/GuiControl.h"
#include "framework/LanguageStrings.h"
#include "framework/Languages.h"
#include "shell/MainWindow.h"
#include "shell/ServiceLinks.h"
#include "shell/SessionEnd.h"
#include "shell/ShellHooks.h"
#include "shell/Shutdown.h"
#include "shell/Splash.h"
#include "shell/StyledControlsLanguage.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/EyeMeasure.h"
#include "masks_eye_jitter/JitterCommands.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskFiles.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "masks_eye_jitter/MaskServices.h"
#include "calibration/CalibrationServices.h"
#include "display/DisplayServices.h"
#include "shell/DisplayOverlays.h"
#include "framework/TreeLookup.h"
#include "tdr/TdrSettings.h"
#include "tdr/TdrUnit.h"
#include "shell/TopCommands.h"
#include "platform/FileAccess.h"
#include "platform/Retire.h"
#include "platform/Services.h"

#include <QCoreApplication>
#include <QFile>
#include <QtGlobal>
#include <cstdio>

namespace {

QStringList& RunLog()
{
    static QStringList log;
    return log;
}

void RunCreateRootTreeSpider() { CreateRootTreeSpider(); }

// The display's commands, with what it asks of the window and of the features above it.
void RegisterDisplayHandlers()
{
    DisplayWindowHooks().Relayout = [] {
        if (TMorda_fr* w = Morda_fr()) w->FormResize();
    };
    DisplayWindowHooks().ScreenColor = [](uint32_t colour) {
        if (TMorda_fr* w = Morda_fr()) w->SetScreenElementColor(colour);
    };
    TDisplayQueryHooks& q = DisplayQueryHooks();
    q.MaskDefined = [] { return CurrentMask().MaskDefined(); };
    q.HistogramSource = [] { return GetHistAxis() == 0 ? -1 : GetHistSource(); };
    q.StartHistogramFromScreenWindow = &StartHistogramFromScreenWindow;
    q.MaskTopText = [] {
        auto* on = FindHandlerAt<TOnOffAppleHandler>(QStringLiteral("Mask:TestOn"));
        if (!on || !on->GetValueForProgram() || !MaskImage()) return QString();
        switch (CurrentMask().FKindOfMask) {
        case komStdEye:
        case komStdPulse: return CurrentMask().FStdMskName;
        case komAutoMask: return GetS(QStringLiteral("Automask"));
        case komUserMask: return GetS(QStringLiteral("Usermask"));
        default: return QString();
        }
    };
    // A dragged histogram window edge changes the window command of the histogram's axis.
    MarkerDragHooks().HistWindowEdge = [](int edge, int quanta) {
        static const char* const names[4] = {"Left", "Right", "Top", "Bottom"};
        const QString path = (GetHistAxisKind() == 2 ? QStringLiteral("Hist:WHor:") : QStringLiteral("Hist:WVert:")) +
                             QLatin1String(names[edge & 3]);
        HistWindowDragged = true;
        if (auto* h = HandlerAt<TIntEditApplHandler>(path)) h->ChangeValueFromProgram(quanta);
        HistWindowDragged = false;
    };
    // The copy commands put the screens on the clipboard in the chosen mode.
    if (!OnCopyRequest)
        OnCopyRequest = [](int mode, int) {
            TMorda_fr* w = Morda_fr();
            TScopeCRT* crt = ScopeCRT();
            if (!w || !crt) return;
            CopyScreenShotToClipboard(w, QRect(crt->mapTo(w, QPoint(0, 0)), crt->size()), mode);
        };
    CreateDisplayHandlers();
}

QString CurrentModelName() { return GetModelNameStr(CurrentModel(), false); }

// The windows the English language file records beside the main window and
// its pages, in their fixed order.
QWidget* CreateSplashForLanguageFile() { return new TSplashForm(); }
QWidget* CreateAboutForLanguageFile() { return new TAboutForm(Morda_fr()); }
QWidget* CreateDialog1ForLanguageFile() { return new TConnectionRetryDialog(1, true, Morda_fr()); }
QWidget* CreateDialog2ForLanguageFile() { return new TConnectionRetryDialog(2, true, Morda_fr()); }
QWidget* CreateDialog3ForLanguageFile() { return new TConnectionRetryDialog(3, true, Morda_fr()); }
QWidget* CreateSysInfoForLanguageFile() { return new TSysInfoFrm(Morda_fr()); }
QWidget* CreateSelectModelForLanguageFile() { return new TSelectModelofInstruments(Morda_fr()); }
QWidget* CreateStdMaskStoreForLanguageFile() { return new TfrmStdMaskStoreDlg(Morda_fr()); }
QWidget* CreateTcpIpForLanguageFile() { return new TTcpIpFrm(Morda_fr()); }
QWidget* CreateAutoscaleForLanguageFile() { return new TAutoScalFrm(Morda_fr()); }
QWidget* CreateMacAddressForLanguageFile() { return new TfrmMAC_Address(Morda_fr()); }
QWidget* CreateFormulaEditorForLanguageFile() { return new TFormulaEditor_SmA(); }

} // namespace

void InstallLayerHooks()
{
    InstallInstrumentHooks();
    InstallAcquisitionHooks();
    InstallDisplayHooks();
    InstallMeasurementHooks();
    InstallDisplayOverlays();
    InstallMaskHooks();
    InstallJitterHooks();
    InstallTdrHooks();
    InstallCalibrationHooks();
    InstallShellHooks();
}

// The pictures of resources/pictures.qrc. Their object file lies in a static
// library of the release build, where only a call to it brings it into the
// program (the call may not stand inside a namespace).
static void RegisterPictures()
{
    Q_INIT_RESOURCE(pictures);
}

namespace {

// Process-wide objects that need no instrument, in their fixed order.
void InitializeUnits()
{
    RegisterPictures();
    InstallLayerHooks();
    LanguageStrings();
    SetCurrentModelNameProc(&CurrentModelName);
    InitSignalSources();
    InitSignalStatusTables();
    InitSignalObjects();
    InitDataBaseObj();
    InitializeUndoBuffer();
    InitPriborInterface();
    InitializeAcquisition();
    InitializeGetSingalBuffer();
    InitializeControlBinding();
    InitializeKeypadPage();
    InitMeasurements();
    InitCurrentMask();
    InitMaskLists();
    InitSetupFiles();
    InitWaveformSave();
    InitTdrUnit();
    ApplicationExceptionHandler();
    OnSetupCompleted = &AfterSetupExecuted;
    OnAutoscaleRequest = &RunAutoscaleFromCommand;
    RegisterStyledControlsLanguage();
    RegisterWaveformPages();
    RegisterAcquisitionPages();
    RegisterUtilityPage();
    RegisterAdjustmentPage();
    RegisterOEConverterPage();
    InstallCalibrationLinks();
    InstallServiceLinks();
    InstallPrintServices();
    InstallHelpViewer();
    InstallAboutServices();
    static bool dialogsRegistered = false;
    if (!dialogsRegistered) {
        RegisterLanguageDialogFactory(&CreateSplashForLanguageFile);
        RegisterLanguageDialogFactory(&CreateAboutForLanguageFile);
        RegisterLanguageDialogFactory(&CreateAutocalTBForLanguageFile);
        RegisterLanguageDialogFactory(&CreateDialog1ForLanguageFile);
        RegisterLanguageDialogFactory(&CreateDialog2ForLanguageFile);
        RegisterLanguageDialogFactory(&CreateDialog3ForLanguageFile);
        RegisterLanguageDialogFactory(&CreateSysInfoForLanguageFile);
        RegisterLanguageDialogFactory(&CreateSelectModelForLanguageFile);
        RegisterLanguageDialogFactory(&CreateStdMaskStoreForLanguageFile);
        RegisterLanguageDialogFactory(&CreateTcpIpForLanguageFile);
        RegisterLanguageDialogFactory(&CreateAutoscaleForLanguageFile);
        RegisterLanguageDialogFactory(&CreateAutocalChsForLanguageFile);
        RegisterLanguageDialogFactory(&CreateMacAddressForLanguageFile);
        RegisterLanguageDialogFactory(&CreateFormulaEditorForLanguageFile);
        RegisterLanguageDialogFactory(&CreateAddGenParamsForLanguageFile);
    }
    dialogsRegistered = true;
    InstallServiceAccess();
}

// The same in reverse, once the windows are gone.
void FreeProcessObjects()
{
    RemoveSessionEndHandler();
    // No instrument runs and no window exists any more: a later start in the
    // same process begins from the start-up state.
    SetUnitRunning(false);
    SetProgramReady(false);
    SetClosingFlag(false);
    SetUserSetupInPlace(false);
    CloseSplash();
    SetLanguageMainWindow(nullptr);
    FinalizePrinting();
    FreeMainWindow();
    ForgetSideMenuPageClasses();
    FinalizeCalibration();
    FinalizeMyMonitors();
    StopAutomationServer();
    FinalizeInstrumentConnection();
    FinalizeEyeHandlers();
    FinalizeZoomZones();
    DestroyRootTreeSpider();
    FinalizeMathFunctions();
    UnregisterGssCommands();
    // The demo instrument is switched off with the program: a start again in
    // the same process finds it as powered on, not with the last one's pattern.
    gss::FinalizeGss();
    FinalizeScrElementColorTable();
    OnSetupCompleted = nullptr;
    FinalizeTdrUnit();
    FinalizeMaskLists();
    FinalizeCurrentMask();
    FinalizeWaveformSave();
    FinalizeSetupFiles();
    FinalizeMeasurements();
    FinalizeKeypadPage();
    FinalizeControlBinding();
    FinalizeAcquisition();
    FinalizePriborInterface();
    FinalizeUndoBuffer();
    FinalizeFlagOfScalesChange();
    FinalizeDataBaseObj();
    FinalizeSignalObjects();
    FinalizeSignalStatusTables();
    FinalizeSignalSources();
    TBitRateValues::Reset();
    FinalizeHelpViewer();
    FinalizeLanguages();
    // Last: the steps above may still call into the layers' hooks.
    ResetAllHooks();
}

} // namespace

const std::vector<TRegistrationStep>& RegistrationSequence()
{
    // Routines of features that do not exist yet stay null until their own
    // work adds them, each at its fixed place.
    static const std::vector<TRegistrationStep> steps = {
        {"InstallUndoHooks", &InstallShellUndoHooks},
        {"CreateRootTreeSpider", &RunCreateRootTreeSpider},
        {"RegisterCurrentMaskHandler", &RegisterCurrentMaskHandler},
        {"CreateTimeBaser", &CreateTimeBaser},
        {"CreateTimeBaserHandlers", &CreateTimeBaserHandlers},
        {"RegisterTopCommands", &RegisterTopCommands},
        {"CreateChannelHandlers", &CreateChannelHandlers},
        {"CreateOEConvHandlers", &CreateOEConvHandlers},
        {"CreateTBHandlers", &CreateTBHandlers},
        {"CreateAcqHandlers", &CreateAcqHandlers},
        {"CreateTrigHandlers", &CreateTrigHandlers},
        {"InitScrElementColorTable", &InitScrElementColorTable},
        {"CreateDisplayHandlers", &RegisterDisplayHandlers},
        {"CreateTransparencyColorHandlers", &CreateTransparencyColorHandlers},
        {"RegisterSaveCommands", &RegisterSaveCommands},
        {"CreateMarkerHandlers", &CreateMarkerHandlers},
        {"RegisterMeasHandlers", &RegisterMeasHandlers},
        {"RegisterLimitHandlers", &RegisterLimitHandlers},
        {"RegisterMathFunctionCommands", &RegisterMathFunctionCommands},
        {"RegisterHistHandlers", &RegisterHistHandlers},
        {"RegisterEyeHandlers", &RegisterEyeHandlers},
        {"CreateCalibratorOutHandlers", &CreateCalibratorOutHandlers},
        {"RegisterMaskHandlers", &RegisterMaskHandlers},
        {"CreateLowJitterHandlers", &CreateLowJitterHandlers},
        {"CreatePpgHandlers", &CreatePpgHandlers},
        {"CreateAwgHandlers", &CreateAwgHandlers},
        {"CreateTdrHandlers", &CreateTdrHandlers},
        {"CreateAdjustExtraHandlers", &CreateAdjustExtraHandlers},
        {"RegisterJitterHandlers", &RegisterJitterHandlers},
        {"RegisterWfmQueryCommands", &RegisterWfmQueryCommands},
        {"CreateCalibrWhenHandlers", &CreateCalibrWhenHandlers},
        {"CreateFeatureSelectHandler", &CreateFeatureSelectHandler},
        {"RegisterGssCommands", &RegisterGssCommands},
        {"CreateCalibrationHandlers", &CreateCalibrationHandlers},
        {"AddCalcKeypadHandlers", &AddCalcKeypadHandlers},
        {"RegisterFormulaEditorCommands", &RegisterFormulaEditorCommands},
        {"CreateZoomHandlers", &CreateZoomHandlers},
        {"CreateRampTestHandlers", &CreateRampTestHandlers},
        {"CreateRampDACHandlers", &CreateRampDACHandlers},
        {"RegisterGuiControlHandler", &RegisterGuiControlHandler},
        {"AddSideMenuHandlers", &AddSideMenuHandlers},
        {"RegisterInstrumentCommands", &RegisterInstrumentCommands},
        {"CreateLabelHandlers", &CreateLabelHandlers},
        {"RegisterPrintHandlers", &RegisterPrintHandlers},
        {"RegisterInfoQuery", &RegisterInfoQuery},
    };
    return steps;
}

void CreateAllCommandHandlers()
{
    RunLog().clear();
    for (const TRegistrationStep& step : RegistrationSequence()) {
        if (!step.Routine) continue;
        step.Routine();
        RunLog().push_back(QString::fromLatin1(step.Name));
    }
    // The finished tree hears of every source that comes or goes. It is not
    // told now which sources are offered: before the instrument starts only
    // Ch1 is, and the selectors would leave the sources they were registered
    // with in the settings the window's start keeps as the factory setup.
    ConnectSourceRegistryCallbacks();
}

const QStringList& RegistrationRunLog() { return RunLog(); }

namespace {
// The commands exist only once the top commands are registered; until then
// there is nothing to enable.
void SetCommandAvailable(const char* path, bool available)
{
    if (TAppleHandler* h = FindHandlerAt(path)) h->SetDisabled(!available);
}
void UndoAvailable(bool available) { SetCommandAvailable("*Undo", available); }
void RedoAvailable(bool available) { SetCommandAvailable("*Redo", available); }

// A save killed half-way leaves its temporary file beside the file it would
// have replaced (which stays whole); the next start removes such leftovers
// from the user's data folders and from every folder where a save noted that
// it wrote one (a print into the home folder, say). The installed standard
// masks are not the user's and are left alone.
void RemoveLeftoversOfKilledSaves()
{
    platform::SetTemporaryFolderRecord(GetDataFolder(TDataFolder::Others) + QStringLiteral("SaveFolders.lst"));
    QStringList dataFolders;
    for (int i = 0; i < DataFolderCount; ++i)
        if (TDataFolder(i) != TDataFolder::StandardMasks) dataFolders << GetDataFolder(TDataFolder(i));
    platform::RemoveRecordedLeftoverTemporaryFiles(dataFolders);
    RemoveLeftoverCalibrImitCopy();
}
} // namespace

void InstallShellUndoHooks()
{
    InstallUndoHooks();
    OnUndoAvailable = &UndoAvailable;
    OnRedoAvailable = &RedoAvailable;
}

void AfterSetupExecuted()
{
    // The math functions' and TDR's post-setup steps, in that order.
    ClearEmptyFormulaFunctions();
    ResetTdrAfterSetupLoad();
    // The setup sets the low-jitter mode before its reference values and the channels.
    LowJitterAfterSetup();
}

QString StartupInstrumentChoice(const QStringList& params)
{
    for (const QString& p : params) {
        if (p == QLatin1String("-")) continue;
        if (p.compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0
            || p.compare(QLatin1String("Demo"), Qt::CaseInsensitive) == 0
            || p.startsWith(QLatin1String("LAN_IP="), Qt::CaseInsensitive))
            return p;
    }
    return QString();
}

TStartResult StartProgram(const QStringList& params, int& exitCode)
{
    exitCode = 0;
    // The event loop serves a session end from here; one that came earlier,
    // or comes during the start, ends the program at the next point where
    // that is safe.
    InstallSessionEndHandler();
    SetCommandLineParams(params);
    InitializeUnits();

    // 1..4: Shift, data folders, language, command tree.
    NoteShiftAtStart();
    CreateDataFolders();
    RemoveLeftoversOfKilledSaves();
    ChooseStartupLanguage();
    CreateAllCommandHandlers();

    // 5: the remote-control switches; a registration ends the program.
    const TRegistrationSwitch sw = FindRegistrationSwitch(params);
    if (sw != TRegistrationSwitch::None) {
        QString error;
        const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                             : QStringLiteral("kestra4");
        if (!ApplyRegistrationSwitch(sw, program, error)) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            exitCode = 1;
        }
        FreeProcessObjects();
        return TStartResult::EndProgram;
    }
    const bool byActivation = IsAutomationStart(params);
    StartAutomationServer();
    if (TAutomationServer* server = AutomationServer(); server && byActivation) {
        server->SetEndWhenLastClientLeaves(true);
        // The grace after the last client, in ms, may be set from outside
        // (the tests shorten it).
        bool ok = false;
        const int grace = qEnvironmentVariableIntValue("KESTRA_LAST_CLIENT_GRACE_MS", &ok);
        if (ok) server->SetLastClientGraceMs(grace);
    }

    // 6, 7: title and splash.
    QCoreApplication::setApplicationName(QStringLiteral("Kestra IV"));
    ShowSplash();

    // 8, 9: the instrument list, the start-up choice and its connection; when
    // the connection is given up the program ends before the main window exists.
    // A session that ended meanwhile ends the program here, as a close at
    // this point would: nothing was started that needs stopping or saving.
    if (!ConnectStartupInstrument() || SessionEndRequested()) {
        FreeProcessObjects();
        return TStartResult::EndProgram;
    }

    // 10..13.
    SetSplashStatus(IsInstrumentConnected() ? QStringLiteral("Start in Main Mode...") : QStringLiteral("Start in Demo Mode..."));
    SplashDelay(500);
    SetSplashStatus(QStringLiteral("Creating forms..."));
    TMorda_fr* window = CreateMainWindow();
    SetLanguageMainWindow(window);
    SetSplashStatus(QStringLiteral("Initialization Of All Vars And Handlers..."));
    SetInitializationDone(true);
    SetSplashStatus(QStringLiteral("All done."));
    SetProgramReady(true);
    SplashDelay(100);
    CloseSplash();

    // 14: the list files of the setup folder, then the window. Its first
    // showing posts the post-show start, which starts the instrument.
    TBitRateValues::LoadBitRateListFromFile();
    LoadPatternLengthList();
    window->show();
    // The same once the window exists: the instrument has not started, and
    // nothing is the user's yet that a close would keep.
    if (SessionEndRequested()) {
        FreeProcessObjects();
        return TStartResult::EndProgram;
    }
    // The last client may have left, and its grace ended, while the program
    // was starting, when the message loop could not be ended yet.
    if (TAutomationServer* server = AutomationServer(); server && server->GraceOver())
        platform::PostToEventLoop(QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    return TStartResult::RunLoop;
}

void FinishProgram()
{
    SetApplicationTerminated(true);
    FreeProcessObjects();
}

int RunProgram(int argc, char** argv)
{
    // Before anything else: a session that ends at any moment of the
    // program's life ends it by its own exit, never by the signal.
    CatchSessionEndSignals();
    // The usage and the version need no display and start nothing.
    if (int exitCode = 0; AnswerInformationSwitch(argc, argv, exitCode)) return exitCode;
    TKestraApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestra IV"));
    if (WantsHeadlessServices())
        platform::UseHeadlessServices();
    else
        platform::UseInteractiveServices();

    int exitCode = 0;
    if (StartProgram(QCoreApplication::arguments().mid(1), exitCode) == TStartResult::EndProgram) return exitCode;
    // Proves that the program starts and ends cleanly without a person.
    if (qEnvironmentVariableIsSet("KESTRA_EXIT_AFTER_START"))
        platform::PostToEventLoop(&app, [] { QCoreApplication::quit(); });
    exitCode = app.exec();
    FinishProgram();
    return exitCode;
}
