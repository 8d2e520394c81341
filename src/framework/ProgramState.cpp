/*
 * Keeps the process-wide flags in one struct behind plain getters and setters, and defines the
 * hook objects through which lower layers reach the shell. The flag setters only store a value and
 * trigger nothing, so whoever changes a flag also starts whatever should follow from it. The
 * force-change flag is kept apart: its accessors read and write the global ForceChangeActions,
 * which IsUnitStartPhase combines with the struct's InitRunning.
 */
#include "framework/ProgramState.h"

#include <QString>

#include "framework/Handlers.h"

namespace {
struct TProgramState {
    bool ProgramReady = false;
    QWidget* MainWindow = nullptr;
    bool InitRunning = false;
    bool UnitRunning = false;
    bool StoppingUnit = false;
    bool RemoteControlled = false;
};
// Built on the first call, so a static initializer in another source file can use a flag before
// this file's own statics are constructed.
TProgramState& ProgramFlags()
{
    static TProgramState s;
    return s;
}
} // namespace

bool ProgramReady() { return ProgramFlags().ProgramReady; }
void SetProgramReady(bool value) { ProgramFlags().ProgramReady = value; }
QWidget* MainWindowWidget() { return ProgramFlags().MainWindow; }
void SetMainWindowWidget(QWidget* window) { ProgramFlags().MainWindow = window; }
bool MainWindowExists() { return ProgramFlags().MainWindow != nullptr; }
bool ForceChangeActionsFlag() { return ForceChangeActions; }
void SetForceChangeActionsFlag(bool value) { ForceChangeActions = value; }
// With ForceChangeActions true throughout, this answers false from SetUnitInitRunning(true) until
// SetUnitInitRunning(false), while ForceChangeActionsFlag still answers true.
bool IsUnitStartPhase() { return ForceChangeActions && !ProgramFlags().InitRunning; }
void SetUnitInitRunning(bool value) { ProgramFlags().InitRunning = value; }
bool UnitRunning() { return ProgramFlags().UnitRunning; }
void SetUnitRunning(bool value) { ProgramFlags().UnitRunning = value; }
bool StoppingUnit() { return ProgramFlags().StoppingUnit; }
void SetStoppingUnit(bool value) { ProgramFlags().StoppingUnit = value; }
bool IsRemoteControlled() { return ProgramFlags().RemoteControlled; }
void SetRemoteControlled(bool value) { ProgramFlags().RemoteControlled = value; }

THook<void()> InitAllUnitsForInstrumentHook{"InitAllUnitsForInstrument"};
THook<void()> StartWorkWithCurrentUnitHook{"StartWorkWithCurrentUnit"};
THook<void(int)> SetTopRunControlHook{"SetTopRunControl"};
THook<void()> ReadInstrumentIdentityHook{"ReadInstrumentIdentity"};
THook<void(int)> WriteDemoUnitIdentityHook{"WriteDemoUnitIdentity"};
THook<void()> RecallFactorySetupHook{"RecallFactorySetup"};
THook<void()> RequestMainWindowCloseHook{"RequestMainWindowClose"};
THook<void()> UpdateSysInfoHook{"UpdateSysInfo"};
THook<void(const QString&)> SetSplashStatusHook{"SetSplashStatus"};
THook<void()> SetHourGlassCursorHook{"SetHourGlassCursor"};
THook<void()> SetDefaultCursorHook{"SetDefaultCursor"};
THook<void(int, bool)> SetMenuSourcesItemsEnablityHook{"SetMenuSourcesItemsEnablity"};
THook<void()> MainWindowFormResizeHook{"MainWindowFormResize"};
