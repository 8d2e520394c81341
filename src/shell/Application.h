#pragma once
// The program's application object: every exception that escapes an event
// handler, a timer or a posted message ends in the exception dialog instead of
// ending the program.
#include <QApplication>

class TKestraApplication : public QApplication {
public:
    TKestraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The headless choice: Qt's offscreen or minimal platform, or the
// KESTRA_HEADLESS environment switch, means nobody can answer a modal window.
bool WantsHeadlessServices();
