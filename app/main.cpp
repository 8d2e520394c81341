// The program's main routine.
#include <QGuiApplication>

#include "shell/Startup.h"

int main(int argc, char** argv)
{
    // Desktops match the windows to the installed desktop entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.carrow.Kestra4"));
    return RunProgram(argc, argv);
}
