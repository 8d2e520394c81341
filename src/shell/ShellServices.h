#pragma once
// What the instrument link and the waveform objects need of the application
// shell: the instrument identity with its firmware predicates, the start-phase
// and program-ready flags, the per-instrument initialization, and the main
// window's few entry points. Until the shell's main window and start sequence
// are built these are the least stand-ins; the names and effects are those the
// callers rely on.
#include <QString>
#include <array>
#include <functional>

// ---- versions and firmware predicates -----------------------------------------------
// A software or firmware version.
// Numbers are the version parts and YMD the date; -1 marks a part that is
// not present.
struct TSHW_Ver {
    QString Name;
    std::array<int, 4> Numbers{0, 0, 0, 0};
    std::array<int, 3> YMD{-1, -1, -1};
    QString Date;
    QString Comment;
    QString Target;
};

// True when version is at least the given numbers, compared number by number
// up to lastIndex (0..3).
bool VersionAtLeast(const TSHW_Ver& version, const std::array<int, 4>& numbers, int lastIndex);

// The connected instrument's firmware ("Info:GetVer:SW?") and FPGA firmware
// ("Info:GetVer:FPGAFW?"), read at start and after a reconnect.
TSHW_Ver& InstrumentFirmwareVersion();
TSHW_Ver& InstrumentFpgaVersion();
// The instrument's definition marks ("VER2" = hardware version 2).
QString InstrumentDefinition();
void SetInstrumentDefinition(const QString& text);

bool FWHasHoldoffTime();        // at least 3.1.0.0
bool FWHasFeatureValue();       // the firmware reports hardware feature values
void SetFWHasFeatureValue(bool value);
bool FWHasFrontPanelAlarm();    // at least 3.4
bool FWHasProbeInterrupt();     // at least 3.4.1

// ---- start-up flags --------------------------------------------------------------------------
// Set once the main window exists ("All done."); colours come from their handlers afterwards.
bool ProgramReady();
void SetProgramReady(bool value);
// The main window exists (its one global reference is set).
bool MainWindowExists();
// The unit start phase (every after-change action runs even for unchanged values).
bool ForceChangeActionsFlag();
void SetForceChangeActionsFlag(bool value);
bool IsUnitStartPhase();

// ---- instrument start ---------------------------------------------------------------------
// Every feature's per-instrument initialization, in its fixed order: the
// sent-value cache is cleared first and the setters' force flag is set while
// the steps run.
void InitAllUnitsForInstrument();
// Steps added here run after the fixed ones, in the order added.
void AddInstrumentInitStep(std::function<void()> step);
void ClearInstrumentInitSteps();
int InstrumentInitRunCount();
// Re-reads the instrument identity (model, firmware versions, definition);
// the full form is in shell/InstrumentStart.h.
void ReadInstrumentIdentity();
// Writes the demo instrument's model flash code into its identity file,
// keeping the other identity keys.
void WriteDemoUnitIdentity(int modelFlashCode);
int LastWrittenDemoModelCode();
// Recalls the factory setup (the snapshot taken at the first showing).
void RecallFactorySetup();
int FactorySetupRecallCount();

// The instrument start sequence, as far as it exists: a fresh enabled undo
// buffer, the start phase around the per-instrument initialization, and the
// run control set to Run.
// A failed identity reading shows its error and leaves the instrument stopped.
void StartWorkWithCurrentUnit();
int InstrumentStartCount();
// Before the current instrument is released: empty undo buffer, run control
// Stop, start phase set again.
void StoptWorkWithCurrentUnit();
// From the end of a start to the next stop.
bool UnitRunning();
// While StoptWorkWithCurrentUnit switches the run control to Stop.
bool StoppingUnit();

// ---- main window -----------------------------------------------------------------------------
// The main window itself is TMorda_fr (shell/MainWindow.h).
// Asks the main window to close (as its close button would).
void RequestMainWindowClose();
int MainWindowCloseRequests();
// Refreshes the instrument information window when it is open.
class TSysInfoFrm {
public:
    static void UpdateInfo();
};

// ---- message texts ------------------------------------------------------------------------
// The text of a message identifier in the current language.
QString ShellMessageText(const QString& id);
