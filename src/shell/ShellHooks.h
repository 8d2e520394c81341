#pragma once
// The shell's registration routine: fills the lifecycle hooks of
// framework/ProgramState.h, the shell's own service pointers and its
// language-change steps with the services of the shell's files. It sits
// above all of them, so that none of them needs another to register itself.

// Called once at start-up, among the layers' installers.
void InstallShellHooks();
