// The program, as the main routine (main.cpp) runs it once it has loaded it.
#include <QGuiApplication>

#include "shell/Startup.h"

extern "C" __attribute__((visibility("default"))) int KestraProgramMain(int argc, char** argv)
{
    // Desktops match the windows to the installed desktop entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.carrow.Kestra4"));
    return RunProgram(argc, argv);
}
