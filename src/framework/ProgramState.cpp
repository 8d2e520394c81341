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
TProgramState& P()
{
    static TProgramState s;
    return s;
}
} // namespace

bool ProgramReady() { return P().ProgramReady; }
void SetProgramReady(bool value) { P().ProgramReady = value; }
QWidget* MainWindowWidget() { return P().MainWindow; }
void SetMainWindowWidget(QWidget* window) { P().MainWindow = window; }
bool MainWindowExists() { return P().MainWindow != nullptr; }
bool ForceChangeActionsFlag() { return ForceChangeActions; }
void SetForceChangeActionsFlag(bool value) { ForceChangeActions = value; }
bool IsUnitStartPhase() { return ForceChangeActions && !P().InitRunning; }
void SetUnitInitRunning(bool value) { P().InitRunning = value; }
bool UnitRunning() { return P().UnitRunning; }
void SetUnitRunning(bool value) { P().UnitRunning = value; }
bool StoppingUnit() { return P().StoppingUnit; }
void SetStoppingUnit(bool value) { P().StoppingUnit = value; }
bool IsRemoteControlled() { return P().RemoteControlled; }
void SetRemoteControlled(bool value) { P().RemoteControlled = value; }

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
