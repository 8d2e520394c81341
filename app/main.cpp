// The program's main routine.
#include <QApplication>
#include <QTimer>

#include "platform/Services.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestra IV"));
    platform::UseInteractiveServices();
    // Until the shell exists the program only proves it starts and ends cleanly.
    if (qEnvironmentVariableIsSet("KESTRA_EXIT_AFTER_START"))
        QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
