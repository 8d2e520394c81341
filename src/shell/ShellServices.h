#pragma once
// The shell's lifecycle services: the per-instrument initialization, the
// instrument start and stop, and the main window's few entry points. Lower
// layers reach them through the hooks of framework/ProgramState.h, which
// shell/ShellHooks.h fills at start-up; the program flags live there too, and
// the firmware versions in instrument/FirmwareVersions.h.
#include <QString>
#include <functional>

#include "framework/ProgramState.h"
#include "instrument/FirmwareVersions.h"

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

// The instrument start sequence: identity, model checks, the start phase
// around the restored setup and the per-instrument initialization, then the
// run control set to Run. A failed identity reading shows its error and
// leaves the instrument stopped.
void StartWorkWithCurrentUnit();
// The setup an instrument start restores: the factory setup with Shift held
// at program start, else the user's default setup. A default setup file that
// cannot be taken whole is refused with a message and the factory setup used;
// without one the factory setup comes silently.
void RestoreSetupAtStart();
int InstrumentStartCount();

// ---- main window -----------------------------------------------------------------------------
// The main window itself is TMorda_fr (shell/MainWindow.h).
// Asks the main window to close (as its close button would): shell/MainLoop.h.

