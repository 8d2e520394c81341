#pragma once
// Base of every translated window: once the derived window has built its
// controls it calls ApplyLanguage, which applies the current language file;
// a side-menu page is given it when it is created (ShowSideMenuPage).
// A window or page leaves through Retire (platform::RetireObject).
#include <QWidget>

// Applies the current language file to a window that is not a TLanguageForm
// (a dialog), as TLanguageForm does to itself.
void ApplyCurrentLanguage(QWidget& form);

class TLanguageForm : public QWidget {
public:
    explicit TLanguageForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // The window or page is let go of, possibly from one of its own events:
    // hidden and silent at once, freed once the event loop turns. Whoever
    // holds it clears its pointer first.
    void Retire();
    // True from Retire until the window is gone.
    bool Retired() const;
    // Applies the current language file unless the window already took it
    // while it was built: a page is translated once, when it is created.
    void ApplyLanguageOnce();

protected:
    // Applies the current language file when one is in use and it is not the
    // case that language files exist without an English one.
    void ApplyLanguage();

private:
    bool FLanguageApplied = false;
};
