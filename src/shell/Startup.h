#pragma once
// The program's spine from process start to the message loop: the order in
// which process-wide objects come into existence, the data folders, the
// language, the command tree, the remote-control server, the splash, the
// instrument choice and the main window.
#include <QString>
#include <QStringList>
#include <vector>

// One step of the command-tree build. Features register in this fixed order,
// which is also the order of setup files; a step whose feature is not built
// yet has no routine and is skipped.
struct TRegistrationStep {
    const char* Name;
    void (*Routine)();
};
// Every layer fills the hooks and step slots it offers to the layers below it,
// in layer order; the first thing the start-up does, before anything runs
// that could call one.
void InstallLayerHooks();

const std::vector<TRegistrationStep>& RegistrationSequence();
// Builds the whole command tree once, in the order above.
void CreateAllCommandHandlers();
// Names of the steps run by the last CreateAllCommandHandlers, in order.
const QStringList& RegistrationRunLog();

// First step of the build: the framework's undo hooks to the global undo
// buffer, and "*Undo" / "*Redo" enabled exactly while a step is available.
void InstallShellUndoHooks();
// Run after every replayed setup: the post-setup steps of the math functions
// and of TDR.
void AfterSetupExecuted();

// The start-up instrument named on the command line ("USB", "LAN_IP=<address>",
// "Demo"; case ignored; a lone "-" may stand in front); empty when none.
QString StartupInstrumentChoice(const QStringList& params);

enum class TStartResult {
    RunLoop,     // the main window exists; run the message loop
    EndProgram,  // a registration switch was handled, or the connection given up
};

// The main block up to the message loop. params are the command-line
// parameters without the program name. exitCode is set for EndProgram.
TStartResult StartProgram(const QStringList& params, int& exitCode);
// After the message loop: the terminated flag and the end of the process-wide objects.
void FinishProgram();

// The whole program: application object, start, loop, end; or, asked for
// the usage or the version, that answer alone.
int RunProgram(int argc, char** argv);
