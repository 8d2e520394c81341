// The program's main routine.
#include "shell/Startup.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }
