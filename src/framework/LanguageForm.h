#pragma once
// Base of every translated window: once the derived window has built its
// controls it calls ApplyLanguage, which applies the current language file.
#include <QWidget>

// Applies the current language file to a window that is not a TLanguageForm
// (a dialog), as TLanguageForm does to itself.
void ApplyCurrentLanguage(QWidget& form);

class TLanguageForm : public QWidget {
public:
    explicit TLanguageForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

protected:
    // Applies the current language file when one is in use and it is not the
    // case that language files exist without an English one.
    void ApplyLanguage();
};
