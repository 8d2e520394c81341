/*
 * Passes event delivery through RunGuarded, so that exceptions are caught around each handler, and
 * works out from Qt's platform name and two environment variables whether the program runs
 * headless.
 */
#include "shell/Application.h"

#include "shell/ExceptionDialog.h"

TKestraApplication::TKestraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKestraApplication::notify(QObject* receiver, QEvent* event)
{
    return RunGuarded([&] { return QApplication::notify(receiver, event); });
}

bool WantsHeadlessServices()
{
    const QString platformName = QGuiApplication::platformName();
    if (platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal")) return true;
    const QByteArray env = qgetenv("QT_QPA_PLATFORM");
    // Tests prefixes because the variable may carry options after the platform's name, separated
    // by a colon.
    if (env.startsWith("offscreen") || env.startsWith("minimal")) return true;
    const QByteArray sw = qgetenv("KESTRA_HEADLESS");
    return !sw.isEmpty() && sw != "0";
}
